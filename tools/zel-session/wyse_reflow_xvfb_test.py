#!/usr/bin/env python3
"""A Wyse-family screen through a window resize, as a user meets it: zel, the
program a user starts, on a virtual X server, a TVI 950 session to a Telnet
host this script plays, Edit > Extend Lines/Columns on Resize on (the screen
gains and loses columns with the window). The TVI 950 wraps as it writes the
last column: its cursor never waits past it. On a wide screen the host writes
twice as many letters as the narrow screen has columns; the window is
narrowed, the line re-flows over two full rows, and the cursor must stand at
the start of the next row, where the terminal's own output would have put it
(it used to stand on the last letter, which the host's next output then
overwrote). The host then writes "@@": the window must show what the same
letters and "@@" written on the narrow screen show. The caret is hidden
(ESC . 0) so that grabs compare whole. Grabs for a person to look at:
reflowed.png, reference.png.
Prints "wyse reflow xvfb ok"; exits 77 when Xvfb, xdotool or xwd is missing.
Usage: wyse_reflow_xvfb_test.py ZEL
"""
import os
import string
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

HEIGHT = 760
WIDE = 1100
CLEAR, HOME, RIGHT, READ_CURSOR = b"\x1b*", b"\x1e", b"\x0c", b"\x1b?"
TEXT_ROW = 5


def address(row, column):
    return b"\x1b=" + bytes([32 + row, 32 + column])


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    # "emulate=9": the TVI 950; "vextend=1": Extend Lines/Columns on Resize on.
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=9\nlines=24\ncol=80\nvextend=1\n", started)

    def cursor(data=b""):
        """Sends data, then reads the cursor (row, column, 0-based): the
        reply of ESC ? is the row and column, each plus 32, and CR."""
        start = len(host.got())
        host.connection.sendall(data + READ_CURSOR)
        found = wait_for(lambda: (lambda got: got if len(got) >= 3 and got.endswith(b"\r") else None)(
            host.got()[start:]), 300)
        if not found:
            fail("the terminal did not report its cursor", output)
        return found[-3] - 32, found[-2] - 32

    def columns():
        """The screen's columns: where 200 steps right from home end (a step
        past the last column goes on at the next row's start)."""
        row, column = cursor(HOME + RIGHT * 200)
        return (200 - column) // row

    def size_to(width, settled):
        """The window sized to width; the screen's columns once settled()
        takes them."""
        xvfb_script.size_window(display, window, width, HEIGHT, output)
        found = wait_for(lambda: (lambda n: n if settled(n) else None)(columns()), 300)
        if not found:
            fail("the screen's columns did not follow the window to %d pixels" % width, output)
        return found

    def view(name, drawn):
        return xvfb_script.settled_view(display, window, os.path.join(home, name + ".xwd"), drawn, output)

    cursor(b"\x1b.0")  # the caret hidden
    wide = size_to(WIDE, lambda n: n > 100)
    narrow_width = WIDE * 70 // wide
    narrow = size_to(narrow_width, lambda n: n < wide)
    if size_to(WIDE, lambda n: n >= wide) != wide:
        fail("the wide window gave another number of columns", output)
    # Two rows at the wide width, the second not full; two full rows at the
    # narrow one.
    letters = ((string.ascii_lowercase * 12)[:2 * narrow]).encode()
    before = cursor(CLEAR + address(TEXT_ROW, 0) + letters)
    if before != (TEXT_ROW + 1, len(letters) - wide):
        fail("the letters left the cursor at %s on the wide screen of %d columns" % (before, wide), output)
    problems = []
    xvfb_script.size_window(display, window, narrow_width, HEIGHT, output)
    after = wait_for(lambda: (lambda at: at if at != before else None)(cursor()), 300)
    if not after:
        fail("the cursor did not move with the re-flow", output)
    if after[1] != 0:
        problems.append("after the re-flow the cursor stands at %s, on the last letter, not at the next row's start"
                        % (after,))
    written = cursor(b"@@")
    reflowed = view("reflowed", lambda v: True)
    xvfb_script.window_png(display, window, os.path.join(home, "reflowed.png"))

    # The same letters and "@@" written on the narrow screen, on the rows the
    # re-flow gave them.
    cursor(CLEAR)
    bar = xvfb_script.bar_left(view("blank", lambda v: True))
    if cursor(address(written[0] - 2, 0) + letters + b"@@") != written:
        problems.append("written on the narrow screen, the letters and @@ leave the cursor elsewhere")
    reference = view("reference", lambda v: True)
    xvfb_script.window_png(display, window, os.path.join(home, "reference.png"))

    def cells(picture):
        return [b"".join(line[:bar]) for line in picture[2]]

    if cells(reflowed) != cells(reference):
        problems.append("the window after the re-flow and @@ differs from the letters and @@ written at that width")
    for problem in problems:
        print("FAIL: " + problem)
    if problems:
        sys.exit(1)
    xvfb_script.end_zel(zel)
    print("wyse reflow xvfb ok")
finally:
    xvfb_script.end_all(started, home)
