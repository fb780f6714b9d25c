#!/usr/bin/env python3
"""Host text as a user sees it in zel, the program a user starts: a VT420
session of 24 by 80 ("vextend" off) to a Telnet host this script plays, its
main window grabbed from outside (xwd), its host text read as UTF-8.

- Insert mode: letters beyond ASCII written in insert mode (CSI 4 h) are
  drawn as the same letters written over blanks on another row: the two
  rows' pixels are equal.
- Colours: white (SGR 97) given before a navy ground (SGR 44) is drawn as
  the same white given after it, legible (4.5:1 at least) on the navy.
- The status line (CSI 1 $ }): its text shows on a row of its own below the
  screen's 24 rows, the screen's last row keeps its text, and a drag of the
  X pointer over the status line's letters highlights them, Copy gives
  them, and the caret
  shows after its text; after the window is resized the same holds. Back
  on the screen (CSI 0 $ }) the caret shows after the last row's text, not
  on the row above. With a screen that follows its window (Extend
  Lines/Columns on Resize), the status line takes the window's last whole
  row.
Prints "host text shown xvfb ok"; exits 77 when Xvfb, xdotool, xwd or
xclip is missing.
Usage: host_text_shown_xvfb_test.py ZEL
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

LETTERS = "A\u00f1\u00e9\u20ac\u0436B \u00f1\u00e9".encode()
SCREEN = b"\x1b[H\x1b[2Jrow1\x1b[23;1Hrow23-main\x1b[24;1Hrow24-main"
STATUS = b"\x1b[1$}\x1b[44mSTATUS-TEXT\x1b[m"


def luminance(pixel):
    """Relative luminance of a pixel as the server gives it (blue, green, red)."""
    def channel(value):
        value /= 255.0
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    return 0.0722 * channel(pixel[0]) + 0.7152 * channel(pixel[1]) + 0.2126 * channel(pixel[2])


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output, grab, geometry = xvfb_script.start_zel_on_cells(
        program, display, home, "emulate=16\nlines=24\ncol=80\nMBMode=1\n", started)
    cell_w, cell_h = geometry["cell_w"], int(round(geometry["cell_h"]))

    def strip(view, row, first, last):
        """The pixels of the cells first..last of row (all from 1)."""
        top = int(round(geometry["y1"] - cell_h / 2.0)) + (row - 1) * cell_h
        left = int(round(geometry["x1"] - cell_w / 2.0 + (first - 1) * cell_w))
        right = int(round(geometry["x1"] - cell_w / 2.0 + last * cell_w))
        return [line[left:right] for line in view[2][top:top + cell_h]]

    def insert_mode(problems):
        host.writes(b"\x1b[H\x1b[2J\x1b[4h" + LETTERS + b"\x1b[4l\x1b[3;1H" + LETTERS + b"\x1b[20;1H", output)
        view = xvfb_script.settled_view(display, window, grab, lambda view: True, output, 120)
        inserted, written = strip(view, 1, 1, 9), strip(view, 3, 1, 9)
        if inserted != written:
            problems.append("the letters written in insert mode are drawn otherwise than the same letters"
                            " written over blanks")

    def colour_order(problems):
        host.writes(b"\x1b[H\x1b[2J\x1b[97;44mWHITE\x1b[m\x1b[3;1H\x1b[44;97mWHITE\x1b[m\x1b[20;1H", output)
        view = xvfb_script.settled_view(display, window, grab, lambda view: True, output, 120)
        first, second = strip(view, 1, 1, 5), strip(view, 3, 1, 5)
        if first != second:
            problems.append("white given before the navy ground is drawn otherwise than white given after it")
        colours = sorted({p for line in first for p in line}, key=luminance)
        ground = xvfb_script.ground(first)
        ink = colours[-1] if luminance(colours[-1]) > luminance(ground) else colours[0]
        if contrast(ink, ground) < 4.5:
            problems.append("the letters stand out from their ground by %.2f:1 only" % contrast(ink, ground))

    def status_shown(view):
        """Four bands of ink: row1, row23-main, row24-main and the status
        line's navy band below them, each lower than the one before."""
        bands = xvfb_script.ink_bands(view)
        if len(bands) != 4:
            return False
        return bands[3][0] > bands[2][1] > bands[1][1]

    def cells_of(view):
        """(left edge, cell width) of the cells in view, from the status
        line's navy ground: eleven cells from the view's left edge."""
        top = xvfb_script.ink_bands(view)[3][0]
        line = view[2][top]
        navy = line[0]
        return 0, sum(1 for p in line if p == navy) / 11.0

    def caret_seen(view, band, column, elsewhere=None):
        """A grab shows the caret's dark block on the cell of column (from 1)
        across the pixel rows of band (top, bottom), and none on that cell in
        the band elsewhere; the caret blinks, so grabs are taken until one
        shows it. The cells stand as in view."""
        origin, width = cells_of(view)
        left = int(round(origin + (column - 1) * width + width / 4.0))
        right = int(round(left + width / 2.0))

        def dark(view, rows):
            pixels = [p for line in view[2][rows[0]:rows[1] + 1] for p in line[left:right]]
            return sum(1 for p in pixels if luminance(p) < 0.2) > 0.8 * max(1, len(pixels))

        def shown():
            picture = xvfb_script.window_grab(display, window, grab)
            view = xvfb_script.view_of(picture) if picture else None
            return bool(view) and dark(view, band) and not (elsewhere and dark(view, elsewhere))
        return wait_for(shown, 60)

    def status_line(problems):
        host.writes(SCREEN + STATUS, output)
        for size in (None, (1100, 700)):
            name = "the window resized" if size else "the first window"
            if size:
                xvfb_script.size_window(display, window, size[0], size[1], output)
            view = xvfb_script.settled_view(display, window, grab, status_shown, output, 120)
            bands = xvfb_script.ink_bands(view)
            if not caret_seen(view, bands[3][:2], 12):
                problems.append("%s: the caret does not show after the status line's text" % name)
            # The highlight of a drag over the status line's first letters
            # covers their cells: the ground takes the highlight's colour,
            # the letters the ground's.
            top, bottom = bands[3][0], bands[3][1]
            width = view[0]
            y = (window_height() - view[1]) + (top + bottom) // 2
            before = view[2][(top + bottom) // 2][:width // 4]
            xvfb_script.set_clipboard(display, "kept")
            xvfb_script.drag_and_copy(display, window, (3, y), (width // 8, y), output)
            copied = wait_for(lambda: (lambda text: text if text != "kept" else "")(xvfb_script.clipboard(display)), 60)
            if not copied.startswith("STATUS-"):
                problems.append("%s: Copy of the status line gives %r" % (name, copied))

            def highlighted():
                picture = xvfb_script.window_grab(display, window, grab)
                shown = xvfb_script.view_of(picture) if picture else None
                if not shown or len(shown[2]) != len(view[2]):
                    return False
                after = shown[2][(top + bottom) // 2][:width // 4]
                changed = sum(1 for a, b in zip(before[:width // 10], after) if a != b)
                return changed > 0.9 * (width // 10)

            if not wait_for(highlighted, 60):
                problems.append("%s: a drag over the status line does not highlight it" % name)
            # A click elsewhere takes the highlight off again.
            xvfb_script.xdotool(display, "mousemove", "--window", window, str(width // 2), str(y - 200), "click", "1")
        # Back on the screen, the caret follows the last row's text.
        host.writes(b"\x1b[0$}", output)
        view = xvfb_script.settled_view(display, window, grab, status_shown, output, 120)
        bands = xvfb_script.ink_bands(view)
        if not caret_seen(view, bands[2][:2], 11, bands[1][:2]):
            problems.append("back from the status line, the caret does not show after the last row's text alone")

    def window_height():
        return xvfb_script.window_grab(display, window, grab)[1]

    def status_in_extended_window(problems):
        """A second zel whose screen follows its window (Extend Lines/Columns
        on Resize): the status line takes the window's last whole row, not a
        row past its bottom."""
        folder = os.path.join(home, "extended")
        os.makedirs(folder)
        # One main window at a time: the search for the new one finds it alone.
        xvfb_script.end_zel(zel)
        if not wait_for(lambda: not xvfb_script.windows(display, "^Quillon"), 120):
            problems.append("the first zel's window stayed")
            return
        other, _, other_window, other_output = xvfb_script.start_zel_on_host(
            program, display, folder, "emulate=16\nlines=24\ncol=80\nvextend=1\nMBMode=1\n", started, (1240, 760))
        other_grab = os.path.join(folder, "view.xwd")
        other.writes(SCREEN + STATUS, other_output)

        def navy(pixel):
            return pixel[0] > 100 and pixel[1] < 60 and pixel[2] < 60

        def drawn(view):
            bands = xvfb_script.ink_bands(view)
            return len(bands) >= 3 and navy(view[2][bands[-1][0]][0])

        view = xvfb_script.settled_view(display, other_window, other_grab, drawn, other_output, 120)
        bands = xvfb_script.ink_bands(view)
        cell = bands[-2][0] - bands[-3][0]  # row23-main to row24-main
        if bands[-1][1] - bands[-1][0] + 1 < cell - 1:
            problems.append("the status line shows %d of its %d pixel rows" % (bands[-1][1] - bands[-1][0] + 1, cell))

    CASES = [
        ("insert mode keeps letters", insert_mode),
        ("colour order", colour_order),
        ("status line", status_line),
        ("status line, the screen following the window", status_in_extended_window),
    ]
    xvfb_script.run_cases(CASES, lambda run, problems: run(problems), "host text shown xvfb ok")
finally:
    xvfb_script.end_all(started, home)
