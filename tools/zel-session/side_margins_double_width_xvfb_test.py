#!/usr/bin/env python3
"""Left/right margins over double-width rows as a user meets them: zel, the
program a user starts, on a virtual X server, a VT420 session of 24 by 80 to
a Telnet host this script plays. The host writes 24 numbered rows of 80
letters (each row its own), sets left/right margins 11-70 and a region of
rows 5-15, makes rows 10 and 13 double width, hides its cursor, and then
scrolls the margins' block up twice from a normal row, or erases a rectangle
from the double-width row.

The window's grab must equal the grab after the host reverses the screen and
back (a repaint of every cell): what is drawn is what the screen holds. Then
the user drags the window system's pointer (xdotool) over rows 9 to 11,
columns 31 to 50, and copies with Ctrl+Shift+C: the clipboard (xclip) holds
what those cells show, which on the double-width row 10 are its columns 31
to 40 alone.
Prints "side margins double width xvfb ok"; exits 77 when Xvfb, xdotool, xwd
or xclip is missing.
Usage: side_margins_double_width_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd", "xclip")

ROWS, COLUMNS = 24, 80
DOUBLE = (10, 13)  # the double-width rows, from 1
TOP, BOTTOM, LEFT, RIGHT = 5, 15, 11, 70  # the region and the margins, from 1


def row_text(row):
    """Row `row` (from 1): its number, then letters shifted by the row, a
    digit at every tenth column."""
    text = "%02d" % row
    for c in range(2, COLUMNS):
        text += str(c // 10) if c % 10 == 0 else chr(ord("a") + (c + row - 1) % 26)
    return text


def screen():
    """The cells the host's screen leaves: a double-width row's right half is
    blank."""
    cells = [None] + [[None] + list(row_text(r)) for r in range(1, ROWS + 1)]
    for r in DOUBLE:
        for c in range(COLUMNS // 2 + 1, COLUMNS + 1):
            cells[r][c] = " "
    return cells


def scrolled_up(cells, times):
    for _ in range(times):
        for r in range(TOP, BOTTOM):
            cells[r][LEFT:RIGHT + 1] = cells[r + 1][LEFT:RIGHT + 1]
        cells[BOTTOM][LEFT:RIGHT + 1] = [" "] * (RIGHT - LEFT + 1)
    return cells


def erased(cells, top, left, bottom, right):
    for r in range(top, bottom + 1):
        cells[r][left:right + 1] = [" "] * (right - left + 1)
    return cells


SETUP = b"\x1b[H\x1b[2J" + b"".join(b"\x1b[%d;1H" % r + row_text(r).encode() for r in range(1, ROWS + 1)) + \
    b"\x1b[?69h\x1b[%d;%ds\x1b[%d;%dr" % (LEFT, RIGHT, TOP, BOTTOM) + \
    b"".join(b"\x1b[%d;1H\x1b#6" % r for r in DOUBLE) + b"\x1b[?25l"
# name, the host's bytes after the set-up, the cells they leave
CASES = [
    ("two scrolls up, the cursor on a normal row", b"\x1b[7;20H\x1b[S\x1b[S", scrolled_up(screen(), 2)),
    ("a rectangle erased, the cursor on the double-width row", b"\x1b[10;5H\x1b[6;12;9;30$z",
     erased(screen(), 6, 12, 9, 30)),
]
DRAGGED = (9, 11, 31, 50)  # first row, last row, first column, last column, from 1

home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output, grab, geometry = xvfb_script.start_zel_on_cells(
        program, display, home, "emulate=16\nlines=24\ncol=80\n", started)

    def host_writes(data):
        host.writes(data, output)

    def check_case(index, operation, cells, problems):
        # The operation comes on its own, onto a screen already drawn.
        host_writes(b"\x1b[?69l\x1b[r" + SETUP)
        xvfb_script.settled_view(display, window, grab, lambda view: True, output, 120)
        host_writes(operation)
        drawn = xvfb_script.settled_view(display, window, grab, lambda view: True, output, 120)[2]
        xvfb_script.window_png(display, window, os.path.join(home, "drawn-%d.png" % index))
        # A repaint of every cell from the screen.
        host_writes(b"\x1b[?5h\x1b[?5l")
        repainted = xvfb_script.settled_view(display, window, grab, lambda view: True, output, 120)[2]
        # Cells by cells: a glyph's edge that reaches into the next cell is
        # drawn with a run of cells and clipped at its end, so a few pixels at
        # a cell's edge may differ where a run ended; a misdrawn cell differs
        # in far more of its pixels.
        cell_w, cell_h = geometry["cell_w"], geometry["cell_h"]
        counts = {}
        for y, (a, b) in enumerate(zip(drawn, repainted)):
            for x, (p, q) in enumerate(zip(a, b)):
                if p != q:
                    cell = (int((y - geometry["y1"] + cell_h / 2) // cell_h) + 1,
                            int((x - geometry["x1"] + cell_w / 2) // cell_w) + 1)
                    counts[cell] = counts.get(cell, 0) + 1
        misdrawn = sorted(cell for cell, count in counts.items() if count * 8 > cell_w * cell_h)
        if misdrawn:
            problems.append("%d cells of the view differ from a repaint of the screen's cells (row, column: %s); "
                            "the grab is drawn-%d.png" % (len(misdrawn), ", ".join(
                                "%d,%d" % cell for cell in misdrawn[:12]), index))
        top, bottom, left, right = DRAGGED
        copied = xvfb_script.copy_cells(display, window, geometry, (left, top), (right, bottom), False, output)
        want = "\n".join("".join(cells[r][c] for c in range(left, min(right, COLUMNS // 2 if r in DOUBLE else COLUMNS)
                                                               + 1)) for r in range(top, bottom + 1))
        if copied != want:
            problems.append("the clipboard holds %r, not %r" % (copied, want))

    xvfb_script.run_cases([(name, index, operation, cells) for index, (name, operation, cells) in enumerate(CASES)],
                          check_case, "side margins double width xvfb ok")
finally:
    xvfb_script.end_all(started, home)
