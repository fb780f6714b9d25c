#!/usr/bin/env python3
"""Double-width characters as a user sees them: zel-session on a virtual X
server, a VT220 session to a Telnet host on 127.0.0.1 that sends two bars
thirty columns apart (they give the cell width), then a row of ideographs,
kana and Hangul, each followed by two blank cells.

The view is grabbed at the window's first size (800x600) and at 1170x900.
Every glyph's ink must span more than one cell, as a wide character takes
two, and about as many cells as zel-replay --png gives the same glyph.
Prints "wide glyphs xvfb ok"; exits 77 when Xvfb is missing.
Usage: wide_glyphs_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER ZEL-REPLAY
"""
import os
import subprocess
import sys
import tempfile
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script, replay = sys.argv[1], sys.argv[2], sys.argv[3]
xvfb_script.require("Xvfb")

BAR_SPAN = 30  # columns between the two bars
# name, character: each stands at a multiple of four columns.
GLYPHS = [("ideograph 中", "\u4e2d"), ("hiragana あ", "\u3042"), ("katakana カ", "\u30ab"),
          ("ideograph 漢", "\u6f22"), ("Hangul 한", "\ud55c")]
GLYPH_ROW = 2
TEXT = ("|" + " " * (BAR_SPAN - 1) + "|\r\n\r\n" + "".join(c + "  " for _, c in GLYPHS) + "\r\n")
# How far, in cells, the window's ink width of a glyph may stand from
# zel-replay's: the two draw at different cell sizes, so the pixels round
# differently, but a glyph squeezed into one cell is a whole cell narrower.
TOLERANCE = 0.45
home = tempfile.mkdtemp()
started = []


def pixels(path):
    """(width, height, rows of (r, g, b))."""
    width, height, step, rows = load(path)
    return width, height, [[tuple(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows]


def background(picture):
    width, height, rows = picture
    return Counter(p for line in rows for p in line).most_common(1)[0][0]


def ink_bands(picture, right):
    """The runs of pixel rows (top, bottom) that hold ink left of x = right."""
    width, height, rows = picture
    back = background(picture)
    inked = [any(p != back for p in rows[y][:right]) for y in range(height)]
    bands, top = [], None
    for y, has in enumerate(inked + [False]):
        if has and top is None:
            top = y
        elif not has and top is not None:
            bands.append((top, y - 1))
            top = None
    return bands


def ink_width(picture, top, bottom, left, right):
    """The width in pixels of the ink in the box; 0 when there is none."""
    width, height, rows = picture
    back = background(picture)
    xs = [x for y in range(top, bottom + 1) for x in range(left, min(right, width)) if rows[y][x] != back]
    return max(xs) - min(xs) + 1 if xs else 0


def glyph_widths(picture, cell_width, top, bottom):
    """Each glyph's ink width in cells, by name."""
    return {name: ink_width(picture, top, bottom, 4 * i * cell_width, (4 * i + 4) * cell_width) / cell_width
            for i, (name, _) in enumerate(GLYPHS)}


def replay_widths():
    """The glyphs' ink widths in cells as zel-replay --png draws them."""
    cell_w, cell_h = 8, 13  # zel-replay's cell in pixels
    png = os.path.join(home, "replay.png")
    run = subprocess.run([replay, "--emu", "vt220", "--rows", "4", "--cols", "40", "--png", png],
                         input=TEXT.encode(), capture_output=True)
    if run.returncode != 0:
        fail("zel-replay: exit %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
    picture = pixels(png)
    return glyph_widths(picture, cell_w, GLYPH_ROW * cell_h, (GLYPH_ROW + 1) * cell_h - 1)


def window_widths(path, size):
    """The glyphs' ink widths in cells on a grab of the view."""
    if not wait_for(lambda: os.path.exists(path), 120):
        fail("no grab at %s" % size, errors)
    picture = pixels(path)
    bands = ink_bands(picture, picture[0] * 3 // 4)
    if len(bands) < 2:
        fail("%s: the bars and the glyphs are not both drawn (ink bands %s)" % (size, bands), errors)
    bars, glyphs = bands[0], bands[1]
    back = background(picture)
    row = picture[2][(bars[0] + bars[1]) // 2]
    inked = [x for x, p in enumerate(row) if p != back]
    # The two bars are the same glyph: their left edges stand BAR_SPAN cells apart.
    second = [x for x in inked if x > inked[0] + 2]
    if not second:
        fail("%s: only one bar is drawn" % size, errors)
    cell_width = (second[0] - inked[0]) / BAR_SPAN
    if cell_width < 4:
        fail("%s: a cell %.1f pixels wide" % (size, cell_width))
    return glyph_widths(picture, int(round(cell_width)), glyphs[0], glyphs[1]), cell_width


try:
    reference = replay_widths()
    for name, cells in reference.items():
        if cells <= 1:
            fail("zel-replay draws the %s %.2f cells wide" % (name, cells))

    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(config)
    port = xvfb_script.start_peer(peer_script, os.path.join(home, "received"), started, "--text", TEXT[:-2])
    with open(os.path.join(config, "wide.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                  "lines=24\ncol=80\nMBMode=1\n" % port)
    errors = os.path.join(home, "errors.txt")
    small, large = os.path.join(home, "800x600.png"), os.path.join(home, "1170x900.png")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--wait-for", GLYPHS[-1][1],
                                "--grab", small, "--resize", "1170x900", "--grab", large], env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    failures = []
    for size, path in (("800x600", small), ("1170x900", large)):
        widths, cell_width = window_widths(path, size)
        for name, _ in GLYPHS:
            cells, wanted = widths[name], reference[name]
            if cells <= 1 or abs(cells - wanted) > TOLERANCE:
                failures.append("%s: the %s is %.2f cells wide (cells of %.1f pixels); zel-replay draws it %.2f"
                                % (size, name, cells, cell_width, wanted))
    if failures:
        fail("\n".join(failures), errors)
    session.terminate()
    session.wait(60)
    print("wide glyphs xvfb ok")
finally:
    xvfb_script.end_all(started, home)
