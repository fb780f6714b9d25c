#!/usr/bin/env python3
"""Copy beside a double-width row as a user meets it: zel, the program a user
starts, on a virtual X server, a VT220 session of 24 by 80 to a Telnet host
this script plays. The host first writes three X's that tell where the cells
stand in the window (row 1 columns 1 and 71, row 21 column 1), then 24 rows
of 80 letters (no letter twice on a row), gives row 8 a line attribute
(ESC # 6 double width, ESC # 3 double height) and leaves its cursor on that
row or on another one.

The user drags the window system's pointer (xdotool) over cells of normal
rows, or over cells of the double-width row itself (twice as wide as the
others), and copies with Ctrl+Shift+C: the window's grab shows those cells
inverted and no other, and the clipboard (xclip) holds their letters,
wherever the host's cursor stands.
Prints "double width copy xvfb ok"; exits 77 when Xvfb, xdotool, xwd or
xclip is missing.
Usage: double_width_copy_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd", "xclip")

LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<=>"
assert len(LETTERS) == 80
MARKED = 8  # the row given the line attribute, from 1

# name, ESC # n for the marked row, the cursor's row, the cells dragged over
# (first row, last row, first column, last column; all from 1)
CASES = [
    ("double width, cursor on it, normal rows", b"6", MARKED, (10, 12, 9, 20)),
    ("double width, cursor elsewhere, the double row", b"6", 16, (MARKED, MARKED, 3, 6)),
    ("double height, cursor on it, normal rows", b"3", MARKED, (10, 12, 9, 20)),
]


def letter(column, row):
    return LETTERS[(column + row) % 80]


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output, grab, geometry = xvfb_script.start_zel_on_cells(
        program, display, home, "emulate=12\nlines=24\ncol=80\n", started)
    cell_w, cell_h, x1, y1 = geometry["cell_w"], geometry["cell_h"], geometry["x1"], geometry["y1"]

    def inverted_share(before, after, column, row, wide):
        """The share of the inner half of a cell (from 1) whose pixels are
        the inverse of what they were before."""
        width = cell_w * (2 if wide else 1)
        left = x1 - cell_w / 2 + (column - 1) * width
        top = y1 - cell_h / 2 + (row - 1) * cell_h
        xs = range(int(left + width / 4), int(left + 3 * width / 4))
        ys = range(int(top + cell_h / 4), int(top + 3 * cell_h / 4))
        flipped = sum(1 for y in ys for x in xs if after[y][x] == bytes(b ^ 0xff for b in before[y][x]))
        return flipped / float(max(1, len(xs) * len(ys)))

    screen = b"\x1b[H\x1b[2J" + b"".join(b"\x1b[%d;1H" % row + "".join(letter(c, row) for c in range(80)).encode()
                                         for row in range(1, 25))
    def copy_case(attribute, cursor_row, dragged, problems):
        top, bottom, left, right_column = dragged
        host.writes(screen + b"\x1b[%d;1H\x1b#" % MARKED + attribute + b"\x1b[%d;10H" % cursor_row, output)
        wide = top == MARKED
        before = xvfb_script.settled_view(display, window, grab, lambda view: True, output, 120)[2]
        copied = xvfb_script.copy_cells(display, window, geometry, (left, top), (right_column, bottom), wide, output)
        # The highlight inverts the cells the copy takes and no other.
        shares = {}

        def highlighted():
            picture = xvfb_script.window_grab(display, window, grab)
            view = xvfb_script.view_of(picture) if picture else None
            if not view:
                return False
            for row in range(top, bottom + 1):
                for column in range(max(1, left - 1), right_column + 2):
                    shares[(column, row)] = inverted_share(before, view[2], column, row, wide)
            return all((share > 0.9) == (left <= column <= right_column) and (share > 0.9 or share < 0.1)
                       for (column, row), share in shares.items())

        if not wait_for(highlighted, 60):
            problems.append("the highlight's share of each cell (column, row: share) is %s" % (
                ", ".join("%d,%d: %.2f" % (c, r, v) for (c, r), v in sorted(shares.items()))))
        want = "\n".join("".join(letter(c - 1, r) for c in range(left, right_column + 1))
                         for r in range(top, bottom + 1))
        if copied != want:
            problems.append("the clipboard holds %r, not %r" % (copied, want))

    xvfb_script.run_cases(CASES, copy_case, "double width copy xvfb ok")
finally:
    xvfb_script.end_all(started, home)
