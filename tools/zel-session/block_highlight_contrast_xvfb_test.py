#!/usr/bin/env python3
"""The 3270 caret and a mouse selection on a grey screen, and a VT220
selection over grey, red and fuchsia grounds, as a user meets them: zel,
the program a user starts, on a virtual X server, its Background the grey
swatch (128, 128, 128); its main window grabbed from outside (xwd), the
selection dragged with the X pointer (xdotool).

A 3270 session to a loopback TN3270 host, its Cursor colour yellow: the
host's Erase/Write puts "TOP" and "END" on row 1 (columns 2 and 72),
"ROW10" at the start of row 10, and the cursor at row 5, column 10, where
nothing else is drawn. Measured on the pixels:
- the caret, once a grab shows it, is drawn in the Cursor colour, and stands
  out from the grey by 3:1 at least;
- a drag from row 1, column 1 to row 3, column 12 shows a selection whose
  colour stands out from the grey by 3:1, with "TOP" under it standing out
  from the selection by 3:1.
A VT220 session to a Telnet host the script plays, the same text, and on
row 3 letters on red, fuchsia, bright red and bright fuchsia grounds
(SGR 41, 45, 101, 105): a drag over rows 1 to 3 shows the selection 3:1
from each ground it covers, the letters 3:1 from the selection.
Inverted pixels were (127, 127, 127) on (128, 128, 128), 1.01:1, and the
letters on red or fuchsia 1.25 to 1.37:1 from theirs.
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
    that starts in the view's first tenth and row 10 the next ("TOP" and
    "ROW10" both start in column 2; other ink starts further right); the
    column pitch from "TOP" (column 2) to "END" (column 72)."""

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


def drag(display, window, cells, menu, last_row, last_column, output):
    """Drags the X pointer from row 1, column 1 to a cell, past a cell
    halfway."""
    if xdotool(display, "windowfocus", "--sync", window) is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(1)), str(menu + cells.y(1)),
                    "mousedown", "1") is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(last_column // 2)),
                    str(menu + cells.y(2))) is None or \
            xdotool(display, "mousemove", "--sync", "--window", window, str(cells.x(last_column)),
                    str(menu + cells.y(last_row)), "mouseup", "1") is None:
        fail("xdotool could not drag over the view", output)


def box_of(cells, row, first, last):
    """The pixels of a row's cells from column first to last, clear of the
    cells' edges: (top, bottom, left, right)."""
    return (cells.y(row) - int(cells.cell_h) // 3, cells.y(row) + int(cells.cell_h) // 3,
            cells.x(first) - int(cells.cell_w) // 3, cells.x(last) + int(cells.cell_w) // 3)


def colours(view, box):
    top, bottom, left, right = box
    return [rgb(view[2][y][x]) for y in range(top, bottom) for x in range(left, right)]


def selection_problems(where, before, after, box, letters):
    """What is wrong with the selection over box: its colour (what most of
    box has) 3:1 from the ground the box had before, and, with letters, the
    strongest other pixel 3:1 from it."""
    ground = Counter(colours(before, box)).most_common(1)[0][0]
    shown = colours(after, box)
    selection = Counter(shown).most_common(1)[0][0]
    problems = []
    if contrast(selection, ground) < 3:
        problems.append("%s: the selection is drawn in %s on the ground %s, %.2f:1" % (
            where, selection, ground, contrast(selection, ground)))
    elif letters:
        strongest = max(contrast(p, selection) for p in shown)
        if strongest < 3:
            problems.append("%s: the letters under the selection stand out from its %s by %.2f:1 only" % (
                where, selection, strongest))
    return problems


def block_mode(loopback_host, display):
    """The 3270 part; its failures."""
    host = xvfb_script.LoopbackHost(loopback_host, SCREEN + "\n", home, started)
    # Background 9 and Cursor 15 of the 16 swatches: grey and yellow.
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=24\ncolorbg0=9\nCursorColor=15\n" % (
        host.port)
    zel, window, output = xvfb_script.start_zel(program, display, os.path.join(home, "3270"), settings, started)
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
        ink = [p for p in colours(v, box) if p != GREY]
        return Counter(ink).most_common(1)[0][0] if len(ink) >= cells.cell_w else None

    colour = wait_for(caret, 300)
    if not colour:
        fail("no grab showed the caret at row 5, column 10 (last grab %s)" % path, output)
    if colour != YELLOW or contrast(colour, GREY) < 3:
        failures.append("3270: the caret is drawn in %s on the grey ground, %.2f:1; the Cursor colour is %s" % (
            colour, contrast(colour, GREY), YELLOW))

    drag(display, window, cells, 700 - view[1], 3, 12, output)
    row2 = box_of(cells, 2, 1, 12)
    after = grab(display, window, "selected",
                 lambda v: shown(v) and Counter(colours(v, row2)).most_common(1)[0][0] != GREY, output)
    failures += selection_problems("3270, row 2", view, after, row2, False)
    failures += selection_problems("3270, \"TOP\"", view, after, box_of(cells, 1, 2, 4), True)
    xvfb_script.end_zel(zel)
    return failures


def character(display):
    """The VT220 part; its failures."""
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, os.path.join(home, "vt"),
        "emulate=12\nlines=24\ncol=80\nvextend=0\ncolorbg0=9\n", started, (900, 700))
    grounds = "".join("\x1b[3;%dH\x1b[%dmHW\x1b[m" % (20 + 4 * i, sgr) for i, sgr in enumerate((41, 45, 101, 105)))
    host.writes(("\x1b[H\x1b[2J\x1b[1;2HTOP\x1b[1;72HEND\x1b[10;2HROW10" + grounds + "\x1b[5;60H").encode(), output)
    view = grab(display, window, "vt-screen", shown, output)
    cells = Geometry(view)
    drag(display, window, cells, 700 - view[1], 3, 36, output)
    row2 = box_of(cells, 2, 1, 36)
    after = grab(display, window, "vt-selected",
                 lambda v: shown(v) and Counter(colours(v, row2)).most_common(1)[0][0] != GREY, output)
    failures = selection_problems("VT220, row 2", view, after, row2, False)
    failures += selection_problems("VT220, \"TOP\"", view, after, box_of(cells, 1, 2, 4), True)
    for i, sgr in enumerate((41, 45, 101, 105)):
        failures += selection_problems("VT220, SGR %d" % sgr, view, after, box_of(cells, 3, 20 + 4 * i, 21 + 4 * i),
                                       True)
    xvfb_script.end_zel(zel)
    return failures


try:
    display = xvfb_script.start_x(home, started)
    failures = block_mode(loopback_host, display) + character(display)
    if failures:
        fail("\n".join(failures))
    print("block highlight contrast xvfb ok")
finally:
    xvfb_script.end_all(started, home)
