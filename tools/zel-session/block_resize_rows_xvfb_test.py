#!/usr/bin/env python3
"""A 3270 model 4 window (43 by 80, em3270idx 2) resized as a user resizes
it: zel, the program a user starts, on a virtual X server, its main window
sized with xdotool and grabbed with xwd, to a loopback TN3270 host.

The host's Erase/Write (the default 24 by 80 screen) puts "TOP" and "END" on
row 1 (columns 2 and 72), "ROW10" at the start of row 10 with an input field
after it, "ROW24" on row 24, and the cursor at row 5, column 10. Once the
window shows it, it is resized: the 24 rows still fill the view, "TOP" on
its first row and "ROW24" on its last above the status line. A click in
row 10, column 31, where the grab shows row 10, then "Q" and Enter: the host
gets the cursor address of row 10 (within its 1,920 cells) and the "Q" in
that row's field.
The host answers with an Erase/Write Alternate of the model's 43 rows (the
same text and cursor); once the window is resized again, the caret stands
in row 5, where the host put the cursor.
Prints "block resize rows xvfb ok"; exits 77 when Xvfb, xdotool or xwd is
missing.
Usage: block_resize_rows_xvfb_test.py ZEL LOOPBACK-HOST
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, loopback_host = sys.argv[1:3]
xvfb_script.require("Xvfb", "xdotool", "xwd")

COLUMNS = 80
# The 3270 buffer address codes of 6-bit values.
CODES = ([0x40] + list(range(0xC1, 0xCA)) + list(range(0x4A, 0x51)) + list(range(0xD1, 0xDA))
         + list(range(0x5A, 0x62)) + list(range(0xE2, 0xEA)) + list(range(0x6A, 0x70)) + list(range(0xF0, 0xFA))
         + list(range(0x7A, 0x80)))
# "TOP", "END", "ROW10" and "ROW24" in code page 037.
TOP, END = [0xE3, 0xD6, 0xD7], [0xC5, 0xD5, 0xC4]
ROW10, ROW24 = [0xD9, 0xD6, 0xE6, 0xF1, 0xF0], [0xD9, 0xD6, 0xE6, 0xF2, 0xF4]


def sba(row, column):
    """Set Buffer Address to a row and column (from 1) of 80."""
    address = (row - 1) * COLUMNS + column - 1
    return [0x11, CODES[address >> 6], CODES[address & 63]]


def decode(code):
    return CODES.index(code[0]) << 6 | CODES.index(code[1])


def screen(command):
    """The screen of either Erase/Write: protected "TOP" and "END" on row 1,
    protected "ROW10" on row 10 with an input field after it, "ROW24" on
    row 24, the cursor at row 5, column 10."""
    return " ".join("%02x" % b for b in [command, 0xC3] + sba(1, 1) + [0x1D, 0x60] + TOP + [0x1D, 0x40]
                    + sba(1, 71) + [0x1D, 0x60] + END + [0x1D, 0x40] + sba(10, 1) + [0x1D, 0x60] + ROW10
                    + [0x1D, 0x40] + sba(24, 1) + [0x1D, 0x60] + ROW24 + [0x1D, 0x40] + sba(5, 10) + [0x13])


home = tempfile.mkdtemp()
started = []


def bands(view):
    """The runs of pixel rows left of the view's last tenth (the scroll bar)
    that hold ink, as (top, bottom, [ink columns])."""
    width, height, rows = view
    found, top = [], None
    for y in range(height + 1):
        ink = xvfb_script.ink_x(rows, y, y + 1, width * 9 // 10) if y < height else []
        if ink and top is None:
            top, columns = y, set()
        if ink:
            columns.update(ink)
        elif top is not None:
            found.append((top, y - 1, sorted(columns)))
            top = None
    return found


class Geometry:
    """Where the cells stand in a view showing the screen, from the ink of
    the text: rows 1 and 10 are the ink bands that start in column 2 ("TOP"
    and "ROW10"; the caret's, in column 10 or 31, does not), the column
    pitch from the first ink of "TOP" (column 2) and "END" (column 72)."""

    def __init__(self, view):
        width = view[0]
        found = bands(view)
        if not found:
            fail("no text in the view")
        self.left = found[0][2][0]
        text = [b for b in found if abs(b[2][0] - self.left) < width // 100 + 2]
        if len(text) < 2:
            fail("no text on rows 1 and 10 in the view (ink bands %s)" % [(b[0], b[1], b[2][0]) for b in found])
        self.row1, self.row10 = text[0][:2], text[1][:2]
        self.row24 = text[2][:2] if len(text) > 2 else None
        self.text_rows = [b[:2] for b in text]
        end = [x for x in text[0][2] if x > width // 2]
        if not end:
            fail("no \"END\" on row 1 (ink from x %d to %d)" % (text[0][2][0], text[0][2][-1]))
        self.cell_w = (end[0] - self.left) / 70.0
        self.cell_h = (self.row10[0] - self.row1[0]) / 9.0

    def x(self, column):
        """The middle of a column (from 1)."""
        return int(self.left + (column - 1.5) * self.cell_w)

    def y(self, row):
        """The middle of a row's text."""
        return int((self.row1[0] + self.row1[1]) / 2 + (row - 1) * self.cell_h)

    def row_of(self, y):
        """The row of a pixel row; a letter's top stands a little below its
        cell's top, a caret's middle above its cell's bottom."""
        return int((y - self.row1[0]) // self.cell_h) + 1


def grab(display, window, name, drawn, output):
    return xvfb_script.settled_view(display, window, os.path.join(home, name + ".xwd"), drawn, output)


def ink_in(view, y0, y1, x0, x1):
    width, height, rows = view
    ink = xvfb_script.ink_x(rows, max(0, y0), min(height, y1), width * 9 // 10)
    return [x for x in ink if x0 <= x < x1]


def resized_view(display, window, width, height, name, output):
    """The view once the window has the size and shows the screen laid out
    for it: "END", in columns 72 to 74 of 80, starts between 80 and 90 per
    cent of the view's width (a view still laid out for a window a fifth
    narrower or wider has it elsewhere)."""
    xvfb_script.size_window(display, window, width, height, output)

    def laid_out(v):
        found = bands(v)
        end = [x for x in found[0][2] if x > v[0] // 2] if found else []
        return v[0] > width * 9 // 10 and len(found) >= 2 and end and 0.8 * v[0] < end[0] < 0.9 * v[0]
    return grab(display, window, name, laid_out, output)


try:
    display = xvfb_script.start_x(home, started)
    host = xvfb_script.LoopbackHost(loopback_host, screen(0xF5) + "\n#< " + screen(0x7E) + "\n", home, started)
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=24\nem3270idx=2\n" % host.port
    zel, window, output = xvfb_script.start_zel(program, display, home, settings, started)
    xvfb_script.size_window(display, window, 900, 700, output)
    if not wait_for(lambda: "sent" in host.lines, 300):
        fail("the host's screen did not reach the program", output)
    grab(display, window, "first", lambda v: len(bands(v)) >= 2, output)

    # Resized: the host's first row stays the view's first.
    view = resized_view(display, window, 1100, 800, "resized", output)
    cells = Geometry(view)
    failures = []
    if cells.row1[0] > cells.cell_h:
        failures.append("after a resize the host's first row stands at pixel rows %d to %d of the view, cells "
                        "%.1f high" % (cells.row1[0], cells.row1[1], cells.cell_h))
    # Its last row is the view's last, above the status line's two rows: a
    # resize changes the scale, not the rows shown.
    if not cells.row24 or cells.row24[1] < view[1] - 3.5 * cells.cell_h:
        failures.append("after a resize the host's row 24 stands at pixel rows %s of the %d-pixel view, cells "
                        "%.1f high" % (cells.row24, view[1], cells.cell_h))

    # A click on row 10 where the view shows it, "Q" and Enter. The view
    # starts below the menu bar, at the window's pixel row 800 - its height.
    menu = 800 - view[1]
    if xdotool(display, "windowfocus", "--sync", window) is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(31)), str(menu + cells.y(10)),
                    "click", "1") is None:
        fail("xdotool could not click in the main window", output)

    # The click moved the caret there: ink in the cell at row 10, column 31.
    def caret_at_click(v):
        return ink_in(v, cells.y(10) - int(cells.cell_h) // 2, cells.y(10) + int(cells.cell_h) // 2,
                      cells.x(31) - int(cells.cell_w), cells.x(31) + int(cells.cell_w))
    grab(display, window, "clicked", caret_at_click, output)
    if xdotool(display, "type", "--delay", "50", "Q") is None or xdotool(display, "key", "Return") is None:
        fail("xdotool could not type", output)
    if not wait_for(lambda: any(line.startswith("< ") for line in host.lines), 300):
        fail("no Enter reached the host (%s)" % host.log(), output)
    record = bytes.fromhex([line for line in host.lines if line.startswith("< ")][0][2:])
    if len(record) < 3 or record[0] != 0x7D:
        fail("the host got %s, not Enter" % record.hex())
    cursor = decode(record[1:3])
    row, column = cursor // COLUMNS + 1, cursor % COLUMNS + 1
    # The field after "ROW10" starts at row 10, column 8.
    field = [0x11] + [CODES[(9 * COLUMNS + 7) >> 6], CODES[(9 * COLUMNS + 7) & 63]]
    if cursor >= 24 * COLUMNS or row != 10 or abs(column - 32) > 1 or list(record[3:]) != field + [0xD8]:
        failures.append("after a click on row 10, column 31, \"Q\" and Enter the host got %s: cursor address %d "
                        "(row %d, column %d) on its screen of 1,920 cells" % (record.hex(), cursor, row, column))

    # The host's Erase/Write Alternate: 43 rows, the cursor at row 5.
    if not wait_for(lambda: "after" in host.lines, 300):
        fail("the host's second screen did not reach the program", output)
    view = resized_view(display, window, 900, 820, "alternate", output)
    cells = Geometry(view)
    status_top = view[1] - 2 * cells.cell_h

    # The caret: ink outside the text's rows, above the status line.
    def caret(v):
        width, height, rows = v
        return [y for y in range(int(status_top - cells.cell_h))
                if not any(top <= y <= bottom for top, bottom in cells.text_rows)
                and xvfb_script.ink_x(rows, y, y + 1, width * 9 // 10)]
    view = grab(display, window, "caret", caret, output)
    ink = caret(view)
    if not (cells.row1[1] < ink[0] and ink[-1] < cells.row10[0]) or cells.row_of((ink[0] + ink[-1]) / 2) != 5:
        failures.append("after a resize the caret stands at pixel rows %d to %d, in row %d of the 43-row screen, "
                        "the host's cursor in row 5 (rows 1 and 10 at pixel rows %s and %s)"
                        % (ink[0], ink[-1], cells.row_of((ink[0] + ink[-1]) / 2), cells.row1, cells.row10))
    if failures:
        fail("\n".join(failures), output)
    xvfb_script.end_zel(zel)
    print("block resize rows xvfb ok")
finally:
    xvfb_script.end_all(started, home)
