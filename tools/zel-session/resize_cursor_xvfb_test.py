#!/usr/bin/env python3
"""The cursor through a window resize as a user meets it: zel, the program a
user starts, on a virtual X server, a VT220 session to a Telnet host this
script plays, Edit > Extend Lines/Columns on Resize on (the screen gains and
loses columns with the window). The window is made wide; the host writes a
prompt "$ " and 80 digits on the last row, the cursor after them. The window
is narrowed with xdotool so the line re-flows over two rows; once the
cursor report (CSI 6 n) tells the new place has come, the host writes "@@".
A drag of the window system's pointer over the view and Copy put the screen
on the clipboard (xclip): the prompt, the 80 digits whole and "@@" after
them. The cursor used to go to the row where the line begins, its column
cut to the width, and "@@" overwrote two digits. The window is then made
wide again, the line joins, and the host's "##" follows "@@".
Prints "resize cursor xvfb ok"; exits 77 when Xvfb, xdotool, xwd or xclip is
missing.
Usage: resize_cursor_xvfb_test.py ZEL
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
xvfb_script.require("Xvfb", "xdotool", "xwd", "xclip")

LINE = "$ " + "0123456789" * 8
STATUS_REQUEST, STATUS_REPORT = b"\x1b[5n", b"\x1b[0n"
HEIGHT = 760
WIDE = 1100


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    # "vextend=1": Extend Lines/Columns on Resize on.
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=12\nlines=24\ncol=80\nvextend=1\n", started, (WIDE, HEIGHT))

    def copy_view(name, awaited):
        """The view after a drag of the window system's pointer over all of
        it and Copy, once the clipboard holds awaited."""
        xvfb_script.window_png(display, window, os.path.join(home, name + ".png"))
        picture = xvfb_script.drawn_grab(display, window, os.path.join(home, "view.xwd"), output)
        width, height = picture[0], picture[1]
        top = picture[1] - xvfb_script.view_of(picture)[1]
        # The drag ends right of the last column, short of the scroll bar:
        # the first pixel from the right, in the view's middle, of the ground
        # there.
        middle = picture[2][top + (picture[1] - top) // 2]
        right = width - 1
        while right > width // 2 and middle[right] != middle[width // 4]:
            right -= 1
        xvfb_script.drag_and_copy(display, window, (4, top + 4), (right, height - 4), output)
        copied = wait_for(lambda: awaited in clipboard(display) and clipboard(display), 120)
        if not copied:
            fail("%s: the clipboard did not receive the screen" % name, output)
        return copied

    def resize_then_write(name, width, mark, expected):
        """The window sized to width; once the screen has its new number of
        columns, the host writes mark: the copied view must hold expected."""
        xvfb_script.resize_screen(display, window, host, name, width, HEIGHT, output)
        before = host.cursor(output)
        host.connection.sendall(mark + STATUS_REQUEST)
        if not wait_for(lambda: host.got().count(STATUS_REPORT) >= marks_sent[0] + 1, 300):
            fail("%s: the terminal did not report after the host's output" % name, output)
        marks_sent[0] += 1
        # Awaited: the mark's first character, which the screen shows even
        # where the mark overwrote digits or wrapped.
        copied = copy_view(name, mark.decode()[0])
        if expected not in "".join(row.rstrip() for row in copied.splitlines()):
            fail("%s (cursor %s): the host's %s did not follow the digits: the screen holds\n%s"
                 % (name, before, mark.decode(), copied), output)

    marks_sent = [0]
    # The screen takes the window's width once the window has it.
    wide = xvfb_script.grown_screen(host, len(LINE) + 1, output)
    if not wide:
        fail("the screen did not grow past %d columns with the window" % len(LINE), output)
    rows, cols = wide
    host.connection.sendall(b"\x1b[H\x1b[2J\x1b[%d;1H" % rows + LINE.encode())
    at = host.cursor(output)
    if at != (rows, len(LINE) + 1):
        fail("the cursor stands at %s after the line, not at %s" % (at, (rows, len(LINE) + 1)), output)
    # Narrowed to about 60 of the 82 characters' width, the line takes two
    # rows; wide again, it joins.
    resize_then_write("narrower", WIDE * 60 // cols, b"@@", LINE + "@@")
    resize_then_write("wider", WIDE, b"##", LINE + "@@##")
    xvfb_script.end_zel(zel)
    print("resize cursor xvfb ok")
finally:
    xvfb_script.end_all(started, home)
