#!/usr/bin/env python3
"""The caret as a user sees it in zel, the program a user starts: a VT220
session of 24 by 80 ("vextend" off) to a Telnet host on 127.0.0.1 that this
script plays, its main window sized and grabbed from outside (xwd).

The host writes "HELLO world" and a blinking "CLOCKCLOCK" on row 20: the
text blinks on the same tick as the caret, so grabs that have caught the
clock both drawn and blank have caught both of the caret's phases. Each
step ends with a mark on the last row (one "I" more for each step) and
the cursor where the step wants it; the
script grabs until it has seen both clock phases twice over. At the
cursor's cell:
- a normal screen, the cursor on the "H": the caret shows, and the letter
  stays readable under it (the pixels that stand out from the cell's ground
  are the same in both phases);
- reversed (CSI ? 5 h), on the "H": the same;
- reversed, on a blank cell: the caret shows;
- CSI ? 25 l: no grab shows a caret, nor after the window is resized, nor
  after the host redraws the screen (CSI ? 5 h, CSI ? 5 l) and writes more,
  nor after a new tab (Ctrl+Shift+T) and back (Ctrl+Shift+[);
- CSI ? 25 h: the caret shows again;
- on a letter of a navy (SGR 44) or a maroon (SGR 41) ground, the caret in
  the colour the settings leave (black): its block stands out from the
  cell's ground by 3:1 at least, the rule of text colours.
Prints "caret xvfb ok"; exits 77 when Xvfb, xdotool or xwd is missing.
Usage: caret_xvfb_test.py ZEL
"""
import os
import socket
import sys
import tempfile
import threading
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

ROWS, COLUMNS = 24, 80
CLOCK_ROW = 19  # counted from 0
HIDDEN, SHOWN, READABLE, LEGIBLE = "hidden", "shown", "readable", "legible"
# name, the host's bytes, the cursor's cell (row, column, from 0), what the
# caret's cell must show, and the window's size for the step.
STEPS = [
    ("normal screen, on a letter", "\x1b[H\x1b[2JHELLO world\x1b[20;1H\x1b[5mCLOCKCLOCK\x1b[m", (0, 0), READABLE,
     (800, 600)),
    ("reversed screen, on a letter", "\x1b[?5h", (0, 0), READABLE, (800, 600)),
    ("reversed screen, on a blank cell", "", (0, 5), SHOWN, (800, 600)),
    ("cursor turned off", "\x1b[?5l\x1b[?25l", (0, 0), HIDDEN, (800, 600)),
    ("cursor off, the window resized", "", (0, 0), HIDDEN, (720, 540)),
    ("cursor off, the screen redrawn", "\x1b[?5h\x1b[?5l\x1b[3;1Hmore text", (0, 0), HIDDEN, (720, 540)),
    ("cursor off, back from another tab", "", (0, 0), HIDDEN, (720, 540)),
    ("cursor turned on again", "\x1b[?25h", (0, 0), SHOWN, (720, 540)),
    ("on a navy ground", "\x1b[5;1H\x1b[44mNAVY\x1b[m", (4, 0), LEGIBLE, (720, 540)),
    ("on a maroon ground", "\x1b[5;8H\x1b[41mMAROON\x1b[m", (4, 7), LEGIBLE, (720, 540)),
]
home = tempfile.mkdtemp()
started = []


def step_bytes(number):
    """A step's bytes, its mark alone in the last row (n + 1 letters "I"
    with spaces between for step n, so a grab tells the steps apart by the
    runs of ink in its lowest band of ink, wherever the cells end), then
    the cursor on its cell."""
    _, text, (row, column), _, _ = STEPS[number]
    return (text + "\x1b[%d;1H\x1b[2K" % ROWS + " ".join(["I"] * (number + 1)) +
            "\x1b[%d;%dH" % (row + 1, column + 1))


def mark_of(view):
    """The number of the step whose mark the view shows: the runs of ink
    columns in the lowest band of pixel rows that holds ink, less one."""
    width, height, rows = view
    ground = Counter(p for line in rows for p in line).most_common(1)[0][0]
    inked = [y for y in range(height) if any(p != ground for p in rows[y][:width * 9 // 10])]
    if not inked:
        return None
    bottom = top = inked[-1]
    while top - 1 in inked:
        top -= 1
    columns = sorted({x for line in rows[top:bottom + 1] for x, p in enumerate(line[:width * 9 // 10]) if p != ground})
    return sum(1 for i, x in enumerate(columns) if i == 0 or x > columns[i - 1] + 1) - 1


def host(listener, done):
    """Sends each step once the script is done with the one before it."""
    listener.settimeout(300)
    try:
        connection, _ = listener.accept()
    except OSError:
        return
    with connection:
        for number in range(len(STEPS)):
            if number and not wait_for(lambda: done[number - 1].is_set(), 300):
                return
            connection.sendall(step_bytes(number).encode())
        # Kept open until the script ends: a closed connection changes the
        # window's title and may repaint it.
        wait_for(lambda: False, 600)


def left_of_bar(view):
    """The terminal's cells and margin: the view without the scroll bar (the
    columns at the right edge whose colour differs from the middle of the
    view's middle pixel row) and without a tab bar above it (the pixel rows
    before the first one nine tenths in the ground's colour: a tab bar is
    not, and a caret or a letter in the first row covers far less)."""
    width, height, rows = view
    bar = width
    while bar > 0 and rows[height // 2][bar - 1] != rows[height // 2][width // 2]:
        bar -= 1
    rows = [line[:bar] for line in rows]
    ground = Counter(p for line in rows for p in line).most_common(1)[0][0]
    top = next((y for y, line in enumerate(rows) if sum(p == ground for p in line) * 10 >= 9 * len(line)), 0)
    return bar, height - top, rows[top:]


def region(view, top, left, bottom, right):
    _, _, rows = view
    return tuple(b"".join(line[left:right]) for line in rows[top:bottom])


def cell_box(view, row, column, cells_wide=1, cells_high=1):
    """A cell's pixels (top, left, bottom, right), a cell of leeway around it:
    the cells need not fill the view."""
    width, height, _ = view
    cell_width, cell_height = width / COLUMNS, height / ROWS
    return (max(0, int((row - 1) * cell_height)), max(0, int((column - 1) * cell_width)),
            min(height, int((row + cells_high + 1) * cell_height)), min(width, int((column + cells_wide + 1) * cell_width)))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def contrast(a, b):
    """The contrast ratio of two of the server's pixels (blue, green, red) as
    their relative luminances give it: 1 for equal colours, 21 for black on
    white."""
    def luminance(pixel):
        def channel(value):
            c = value / 255.0
            return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
        return 0.2126 * channel(pixel[2]) + 0.7152 * channel(pixel[1]) + 0.0722 * channel(pixel[0])
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def check(view_looks, ground, kind):
    """What is wrong with the looks of the caret's surroundings, or None."""
    looks = list(view_looks)
    if kind == HIDDEN:
        return None if len(looks) == 1 else "the caret shows: %d looks of its cell" % len(looks)
    if len(looks) < 2:
        return "no caret: one look of its cell"
    # The caret's place: where the looks differ.
    first = looks[0]
    places = {(y, x // 3) for look in looks[1:] for y, (a, b) in enumerate(zip(first, look))
              for x in range(0, len(a), 3) if a[x:x + 3] != b[x:x + 3]}
    top, bottom = min(y for y, _ in places), max(y for y, _ in places) + 1
    left, right = min(x for _, x in places), max(x for _, x in places) + 1

    def pixels(look):
        return [look[y][3 * x:3 * x + 3] for y in range(top, bottom) for x in range(left, right)]

    def dominant(look):
        return Counter(pixels(look)).most_common(1)[0][0]

    if kind == LEGIBLE:
        # The caret's block and the cell's own ground, whichever look is
        # which: the letter under the block is drawn in the ground's colour.
        shades = sorted({dominant(look) for look in looks})
        ratio = min(contrast(a, b) for a in shades for b in shades if a != b) if len(shades) > 1 else 1.0
        return None if ratio >= 3 else "the caret stands out from its cell's ground by %.2f:1 only (%s)" % (
            ratio, ", ".join("#" + shade[::-1].hex() for shade in shades))
    off = [look for look in looks if distance(dominant(look), ground) < 64]
    on = [look for look in looks if distance(dominant(look), ground) >= 64]
    problems = []
    if not on:
        problems.append("the caret never stands out from the ground #%s" % ground.hex())
    if kind == READABLE:
        lettered = [look for look in off if any(p != dominant(look) for p in pixels(look))]
        if len(lettered) < len(off):
            problems.append("the letter vanishes: a look of its cell is the ground alone")
        if not lettered:
            problems.append("no look of the letter without the caret")
        else:
            ink = [p != dominant(lettered[0]) for p in pixels(lettered[0])]
            for look in on:
                block = dominant(look)
                differ = sum(1 for inked, p in zip(ink, pixels(look)) if inked != (p != block))
                if differ * 10 > sum(ink):
                    problems.append("the letter under the caret: %d of %d inked pixels differ" % (differ, sum(ink)))
    return "; ".join(problems) or None


def main():
    display = xvfb_script.start_x(home, started)
    done = [threading.Event() for _ in STEPS]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    threading.Thread(target=host, args=(listener, done), daemon=True).start()
    port = listener.getsockname()[1]
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\nlines=%d\ncol=%d\nvextend=0\n" % (
        port, ROWS, COLUMNS)
    zel, window, output = xvfb_script.start_zel(program, display, home, settings, started)
    grab = os.path.join(home, "grab.xwd")
    failures = []
    for number, (name, _, (row, column), kind, (width, height)) in enumerate(STEPS):
        xvfb_script.size_window(display, window, width, height, output)

        def drawn(view_):
            return mark_of(left_of_bar(view_)) == number

        xvfb_script.settled_view(display, window, grab, drawn, output)
        if name.endswith("another tab"):
            # New Emulator Tab, then Select Previous Tab back to this one.
            if xvfb_script.xdotool(display, "windowfocus", "--sync", window) is None or \
                    xvfb_script.xdotool(display, "key", "ctrl+shift+t") is None:
                fail("xdotool could not open a tab", output)

            def elsewhere():
                picture = xvfb_script.window_grab(display, window, grab)
                view = picture and xvfb_script.view_of(picture)
                return picture and not (view and drawn(view))

            if not wait_for(elsewhere, 300):
                fail("%s: no other tab came to the front" % name, output)
            if xvfb_script.xdotool(display, "key", "ctrl+shift+bracketleft") is None:
                fail("xdotool could not switch the tab", output)
            xvfb_script.settled_view(display, window, grab, drawn, output)
        phases, looks = Counter(), set()
        ground = [None]

        def both_phases_twice():
            picture = xvfb_script.window_grab(display, window, grab)
            view = picture and xvfb_script.view_of(picture)
            if not view or not drawn(view):
                return False
            view = left_of_bar(view)
            ground[0] = Counter(p for line in view[2] for p in line).most_common(1)[0][0]
            clock = region(view, *cell_box(view, CLOCK_ROW, 0, 10))
            phases[any(p != ground[0] for line in clock for p in (line[x:x + 3] for x in range(0, len(line), 3)))] += 1
            looks.add(region(view, *cell_box(view, row, column)))
            return phases[True] >= 2 and phases[False] >= 2

        if not wait_for(both_phases_twice, 300):
            fail("%s: the blinking text was not seen in both phases (%s)" % (name, dict(phases)), output)
        problem = check(looks, ground[0], kind)
        if problem:
            failures.append("%s: %s" % (name, problem))
        done[number].set()
    xvfb_script.end_zel(zel)
    listener.close()
    if failures:
        fail("\n".join(failures), output)
    print("caret xvfb ok")


try:
    main()
finally:
    xvfb_script.end_all(started, home)
