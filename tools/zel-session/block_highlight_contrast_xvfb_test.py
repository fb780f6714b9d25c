#!/usr/bin/env python3
"""The 3270 caret and a mouse selection on a grey screen, as a user meets
them: zel, the program a user starts, on a virtual X server, to a loopback
TN3270 host, its Background the grey swatch (128, 128, 128) and its Cursor
colour yellow; its main window grabbed from outside (xwd), the selection
dragged with the X pointer (xdotool).

The host's Erase/Write puts "TOP" and "END" on row 1 (columns 2 and 72),
"ROW10" at the start of row 10, and the cursor at row 5, column 10, where
nothing else is drawn. Measured on the pixels:
- the caret, once a grab shows it, is drawn in the Cursor colour, and stands
  out from the grey by 3:1 at least;
- a drag from row 1, column 1 to row 3, column 12 shows a selection whose
  colour stands out from the grey by 3:1, with "TOP" under it standing out
  from the selection by 3:1.
Both inverted pixels before: (127, 127, 127) on (128, 128, 128), 1.01:1.
Prints "block highlight contrast xvfb ok"; exits 77 when Xvfb, xdotool or
xwd is missing.
Usage: block_highlight_contrast_xvfb_test.py ZEL LOOPBACK-HOST
"""
import os
import sys
import tempfile
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, loopback_host = sys.argv[1:3]
xvfb_script.require("Xvfb", "xdotool", "xwd")

COLUMNS = 80
GREY = (128, 128, 128)
YELLOW = (255, 255, 0)
# The 3270 buffer address codes of 6-bit values.
CODES = ([0x40] + list(range(0xC1, 0xCA)) + list(range(0x4A, 0x51)) + list(range(0xD1, 0xDA))
         + list(range(0x5A, 0x62)) + list(range(0xE2, 0xEA)) + list(range(0x6A, 0x70)) + list(range(0xF0, 0xFA))
         + list(range(0x7A, 0x80)))
# "TOP", "END" and "ROW10" in code page 037.
TOP, END, ROW10 = [0xE3, 0xD6, 0xD7], [0xC5, 0xD5, 0xC4], [0xD9, 0xD6, 0xE6, 0xF1, 0xF0]


def sba(row, column):
    """Set Buffer Address to a row and column (from 1) of 80."""
    address = (row - 1) * COLUMNS + column - 1
    return [0x11, CODES[address >> 6], CODES[address & 63]]


# Erase/Write: protected "TOP", "END" and "ROW10", the cursor at row 5,
# column 10.
SCREEN = " ".join("%02x" % b for b in [0xF5, 0xC3] + sba(1, 1) + [0x1D, 0x60] + TOP + [0x1D, 0x60] + sba(1, 71)
                  + [0x1D, 0x60] + END + [0x1D, 0x60] + sba(10, 1) + [0x1D, 0x60] + ROW10 + [0x1D, 0x60]
                  + sba(5, 10) + [0x13])
home = tempfile.mkdtemp()
started = []


def rgb(pixel):
    """A pixel of the server (blue, green, red) as (red, green, blue)."""
    return tuple(pixel[::-1])


def contrast(a, b):
    """The contrast ratio of two (red, green, blue) colours as their relative
    luminances give it: 1 for equal colours, 21 for black on white."""
    def luminance(colour):
        def channel(value):
            c = value / 255.0
            return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
        return 0.2126 * channel(colour[0]) + 0.7152 * channel(colour[1]) + 0.0722 * channel(colour[2])
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def bands(view):
    """The runs of pixel rows left of the view's last tenth (the scroll bar)
    that hold a pixel other than the grey ground, as (top, bottom, [those
    pixels' columns])."""
    width, height, rows = view
    found, top = [], None
    for y in range(height + 1):
        ink = [x for x in range(width * 9 // 10) if rgb(rows[y][x]) != GREY] if y < height else []
        if ink and top is None:
            top, columns = y, set()
        if ink:
            columns.update(ink)
        elif top is not None:
            found.append((top, y - 1, sorted(columns)))
            top = None
    return found


class Geometry:
    """Where the cells stand, from the text: row 1 is the first band of ink
    and row 10 the next that starts where it does ("TOP" and "ROW10" in
    column 2 and 1... both start at their field's first cell after the
    attribute); the column pitch from "TOP" (column 2) to "END" (column 72)."""

    def __init__(self, view):
        width = view[0]
        found = bands(view)
        text = [b for b in found if b[2][0] < width // 10 and b[1] - b[0] >= 4]
        if len(text) < 2:
            fail("no text on rows 1 and 10 (bands of ink %s)" % [(b[0], b[1], b[2][0]) for b in found])
        self.row1, self.row10 = text[0], text[1]
        end = [x for x in self.row1[2] if x > width // 2]
        if not end:
            fail("no \"END\" on row 1")
        self.left = self.row1[2][0]
        self.cell_w = (end[0] - self.left) / 70.0
        self.cell_h = (self.row10[0] - self.row1[0]) / 9.0

    def x(self, column):
        """The middle of a column (from 1)."""
        return int(self.left + (column - 1.5) * self.cell_w)

    def y(self, row):
        """The middle of a row's text."""
        return int((self.row1[0] + self.row1[1]) / 2 + (row - 1) * self.cell_h)


def grab(display, window, name, drawn, output):
    return xvfb_script.settled_view(display, window, os.path.join(home, name + ".xwd"), drawn, output)


def shown(view):
    """The view shows the host's screen on the grey ground."""
    found = bands(view)
    return len([b for b in found if b[2][0] < view[0] // 10 and b[1] - b[0] >= 4]) >= 2 and \
        Counter(rgb(p) for line in view[2] for p in line).most_common(1)[0][0] == GREY


try:
    display = xvfb_script.start_x(home, started)
    host = xvfb_script.LoopbackHost(loopback_host, SCREEN + "\n", home, started)
    # Background 9 and Cursor 15 of the 16 swatches: grey and yellow.
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=24\ncolorbg0=9\nCursorColor=15\n" % (
        host.port)
    zel, window, output = xvfb_script.start_zel(program, display, home, settings, started)
    xvfb_script.size_window(display, window, 900, 700, output)
    if not wait_for(lambda: "sent" in host.lines, 300):
        fail("the host's screen did not reach the program", output)
    view = grab(display, window, "screen", shown, output)
    cells = Geometry(view)
    failures = []

    # The caret: pixels other than the grey around row 5, column 10, where
    # nothing else is drawn; it blinks, so a grab that shows it is awaited.
    box = (cells.y(5) - int(cells.cell_h), cells.y(5) + int(cells.cell_h),
           cells.x(10) - int(cells.cell_w), cells.x(10) + int(cells.cell_w))
    path = os.path.join(home, "caret.xwd")

    def caret():
        picture = xvfb_script.window_grab(display, window, path)
        v = picture and xvfb_script.view_of(picture)
        if not v or not shown(v):
            return None
        top, bottom, left, right = box
        ink = [rgb(v[2][y][x]) for y in range(top, bottom) for x in range(left, right) if rgb(v[2][y][x]) != GREY]
        return Counter(ink).most_common(1)[0][0] if len(ink) >= cells.cell_w else None

    colour = wait_for(caret, 300)
    if not colour:
        fail("no grab showed the caret at row 5, column 10 (last grab %s)" % path, output)
    if colour != YELLOW or contrast(colour, GREY) < 3:
        failures.append("the caret is drawn in %s on the grey ground, %.2f:1; the Cursor colour is %s" % (
            colour, contrast(colour, GREY), YELLOW))

    # A drag from row 1, column 1 to row 3, column 12 with the X pointer.
    menu = 700 - view[1]
    if xdotool(display, "windowfocus", "--sync", window) is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(1)), str(menu + cells.y(1)),
                    "mousedown", "1") is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(6)), str(menu + cells.y(2))) \
            is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(12)), str(menu + cells.y(3)),
                    "mouseup", "1") is None:
        fail("xdotool could not drag over the view", output)
    # Inside the selection, clear of its edges: row 2 holds no text, so the
    # selection's colour is what most of it has.
    top, bottom = cells.y(1) - int(cells.cell_h) // 3, cells.y(3) + int(cells.cell_h) // 3
    left, right = cells.x(1) - int(cells.cell_w) // 3, cells.x(12) + int(cells.cell_w) // 3

    def selected(v):
        return shown(v) and Counter(rgb(v[2][cells.y(2)][x]) for x in range(left, right)).most_common(1)[0][0] \
            != GREY

    view = grab(display, window, "selected", selected, output)
    rows = view[2]
    band = Counter(rgb(rows[y][x]) for y in range(top, bottom) for x in range(left, right))
    selection = band.most_common(1)[0][0]
    if contrast(selection, GREY) < 3:
        failures.append("the selection is drawn in %s on the grey ground, %.2f:1" % (
            selection, contrast(selection, GREY)))
    # "TOP", columns 2 to 4 of row 1: its letters stand out from the selection.
    letters = [rgb(rows[y][x]) for y in range(cells.row1[0], cells.row1[1] + 1)
               for x in range(cells.x(2) - int(cells.cell_w) // 2, cells.x(4) + int(cells.cell_w) // 2)]
    strongest = max(contrast(p, selection) for p in letters)
    if strongest < 3:
        failures.append("\"TOP\" under the selection stands out from it by %.2f:1 only" % strongest)
    if failures:
        fail("\n".join(failures), output)
    xvfb_script.end_zel(zel)
    print("block highlight contrast xvfb ok")
finally:
    xvfb_script.end_all(started, home)
