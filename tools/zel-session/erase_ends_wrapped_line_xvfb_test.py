#!/usr/bin/env python3
"""A line the window's re-flow cut between the scrollback and the screen, as
a user meets it: zel, the program a user starts, on a virtual X server, a
VT220 session to a Telnet host this script plays, Extend Lines/Columns on
Resize on (the screen gains and loses columns with the window).

The host fills the screen with lines numbered 00 on: lines 05 to 10 as wide
as the screen, the others of 40 letters. The window is narrowed with xdotool:
each wide line takes two rows, so line 05's first row goes into the
scrollback and its last letters stay on the screen's first row. The host
clears the screen (CSI H CSI 2 J) and writes 45 lines "text NN the quick
brown fox"; the window is made wide again. The erase ended line 05: the
user scrolls back with the mouse wheel, drags the window system's pointer
over the view and copies (Ctrl+Shift+C): the clipboard (xclip) holds
"text 01 the quick brown fox" as a line of its own, not joined to line 05.
Prints "erase ends wrapped line xvfb ok"; exits 77 when Xvfb, xdotool, xwd or
xclip is missing.

With "colour-end", an ANSI session (it wraps at once) instead: the host
writes a red line that fills the narrowed screen's row, ends the colour with
an erase to the end of the line where the wrap left the cursor (as coloured
grep output does) and writes the line's tail; the window is made wide again.
The erase took no text, so the line stays whole: Copy gives it on one row.
Prints "erase keeps unwritten row xvfb ok".
Usage: erase_ends_wrapped_line_xvfb_test.py ZEL [colour-end]
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import clipboard, fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
colour_end = sys.argv[2:] == ["colour-end"]
xvfb_script.require("Xvfb", "xdotool", "xwd", "xclip")

HEIGHT = 700
WIDE = 1240
FIRST_TEXT = "text 01 the quick brown fox"


def numbered(i, length):
    return ("%02d" % i + "abcdefghijklmnopqrstuvwxyz" * 6)[:length]


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    # "emulate" 1 is ANSI, 12 VT220.
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=%d\nlines=24\ncol=80\nvextend=1\n" % (1 if colour_end else 12), started,
        (WIDE, HEIGHT))

    rows, cols = xvfb_script.grown_screen(host, 80, output) or (0, 0)
    if cols < 80 or rows < 14:
        fail("the screen did not grow to 80 columns and 14 rows with the window", output)
    if colour_end:
        narrow = xvfb_script.resize_screen(display, window, host, "narrower", WIDE * 80 // 100, HEIGHT, output)[1]
        head, tail = numbered(0, narrow), " the tail"
        host.writes(b"\x1b[H\x1b[2J\x1b[31m" + head.encode() + b"\x1b[m\x1b[K" + tail.encode() + b"\r\nlast line\r\n",
                    output)
        if xvfb_script.resize_screen(display, window, host, "wider", WIDE, HEIGHT, output)[1] < len(head + tail):
            fail("the wider screen cannot hold the line on one row", output)
        picture = xvfb_script.drawn_grab(display, window, os.path.join(home, "view.xwd"), output)
        top = picture[1] - xvfb_script.view_of(picture)[1]
        xvfb_script.window_png(display, window, os.path.join(home, "wide.png"))
        xvfb_script.drag_and_copy(display, window, (4, top + 4), (picture[0] * 95 // 100, picture[1] - 4), output)
        copied = wait_for(lambda: "last line" in clipboard(display) and clipboard(display), 120)
        if not copied:
            fail("the clipboard did not receive the view's rows", output)
        held = [row.rstrip() for row in copied.splitlines()]
        if head + tail not in held:
            fail("the line the host wrote on after its erase is cut: the view copies\n  %s" % "\n  ".join(held),
                 output)
        xvfb_script.end_zel(zel)
        print("erase keeps unwritten row xvfb ok")
        sys.exit(0)
    # Below line 05 the lines and the cursor's row take rows - 1 rows at any
    # width from 60 to cols - 1: line 05's first row is the last to leave
    # the screen.
    lines = [numbered(i, cols if 5 <= i <= 10 else 40) for i in range(rows - 1)]
    host.connection.sendall(b"\x1b[H\x1b[2J" + "\r\n".join(lines).encode() + b"\r\n")
    narrow = xvfb_script.resize_screen(display, window, host, "narrower", WIDE * 80 // 100, HEIGHT, output)
    if not 60 <= narrow[1] < cols:
        fail("the narrower screen has %d columns, not 60 to %d" % (narrow[1], cols - 1), output)
    text = b"".join(b"text %02d the quick brown fox\r\n" % i for i in range(1, 46))
    host.writes(b"\x1b[H\x1b[2J" + text, output)
    xvfb_script.resize_screen(display, window, host, "wider", WIDE, HEIGHT, output)

    # Back to the scrollback's top: line 05 and the host's first text line
    # are the view's first rows.
    width, height, _, top = xvfb_script.wheel_back(display, window, 40, os.path.join(home, "view.xwd"), output)
    xvfb_script.window_png(display, window, os.path.join(home, "history.png"))
    right = width * 95 // 100
    xvfb_script.drag_and_copy(display, window, (4, top + 4), (right, height - 4), output)
    copied = wait_for(lambda: "quick brown fox" in clipboard(display) and clipboard(display), 120)
    if not copied:
        fail("the clipboard did not receive the scrolled-back rows", output)
    held = [row.rstrip() for row in copied.splitlines()]
    if FIRST_TEXT not in held:
        fail("the host's first line after the erase is not a line of its own: the view copies\n  %s"
             % "\n  ".join(held), output)
    if not any(row.startswith(numbered(5, 40)) for row in held):
        fail("line 05 is not in the copied view:\n  %s" % "\n  ".join(held), output)
    xvfb_script.end_zel(zel)
    print("erase ends wrapped line xvfb ok")
finally:
    xvfb_script.end_all(started, home)
