#!/usr/bin/env python3
"""Wide letters through a re-flow to an odd width as a user meets them: zel,
the program a user starts, on a virtual X server, a VT220 session in UTF-8
to a Telnet host this script plays, Edit > Extend Lines/Columns on Resize on
(the screen gains and loses columns with the window). The host writes 45
wide letters (U+4E2D) on a cleared screen; the window is narrowed with
xdotool until the screen has an odd number of columns. A wide letter that
does not fit at a row's end goes whole to the next row, as the host's own
output puts it, so the cursor report (CSI 6 n) must give where that output
leaves the cursor: a re-flow used to split the letter over the two rows and
left the cursor a column short. Made wide again, the letters join and the
cursor is back after the 45th.
Prints "wide reflow xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: wide_reflow_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool")

LETTERS = 45
HEIGHT = 500
WIDE = 1000


def written_cursor(columns):
    """Where the host's own output of the letters leaves the cursor (row,
    column, from 1) on a screen of that many columns: each row takes as
    many whole letters as its columns hold."""
    per_row = columns // 2
    full, rest = divmod(LETTERS, per_row)
    if rest == 0:
        return full, 2 * per_row + 1
    return full + 1, 2 * rest + 1


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=12\nlines=24\ncol=80\nvextend=1\nMBMode=1\n", started, (WIDE, HEIGHT))
    rows, wide_cols = host.screen_size(output)
    if wide_cols // 2 * 2 < LETTERS + 1:
        fail("the screen has %d columns, too few for the letters on two rows" % wide_cols, output)
    host.writes(b"\x1b[H\x1b[2J" + "\u4e2d".encode() * LETTERS, output)
    before = host.cursor(output)
    if before != written_cursor(wide_cols):
        fail("the letters left the cursor at %s, not %s" % (before, written_cursor(wide_cols)), output)

    # About three quarters of the width; one column more or less where that
    # gives an even number.
    cell = WIDE / float(wide_cols)
    width = WIDE * 3 // 4
    _, cols = xvfb_script.resize_screen(display, window, host, "narrower", width, HEIGHT, output)
    if cols % 2 == 0:
        _, cols = xvfb_script.resize_screen(display, window, host, "one column more", int(width + cell), HEIGHT,
                                            output)
    if cols % 2 == 0:
        fail("no odd number of columns came (%d)" % cols, output)
    at = host.cursor(output)
    if at != written_cursor(cols):
        fail("at %d columns the cursor is at %s, not %s where the host's own output leaves it"
             % (cols, at, written_cursor(cols)), output)

    xvfb_script.resize_screen(display, window, host, "wide again", WIDE, HEIGHT, output)
    at = host.cursor(output)
    if at != before:
        fail("wide again the cursor is at %s, not %s" % (at, before), output)
    xvfb_script.end_zel(zel)
    print("wide reflow xvfb ok")
finally:
    xvfb_script.end_all(started, home)
