#!/usr/bin/env python3
"""Double-width characters as a user sees them: zel-session on a virtual X
server, a VT220 session to a Telnet host on 127.0.0.1 that sends two bars
thirty columns apart (they give the cell width) and a reverse-video block,
then a row of ideographs, kana and Hangul, each followed by two blank cells,
two rows below it accented capitals beside their base letters (Ä A, Ö O ...)
and g beside q, and two rows below that another block and "end" (the two
blocks give the cell height and where the rows start).

The view is grabbed at the window's first size (800x600) and at 1180x900.
Every glyph's ink must span more than one cell, as a wide character takes
two, and about as many cells as zel-replay --png gives the same glyph. Each
glyph lies whole inside its cell row, as zel-replay --png draws it too: its
ink reaches the top quarter of the row and is at least 60 % of the row's
height, and the ideographs' and kana's topmost ink is the narrow tip of their
top stroke, not a cut through the strokes below it. Every glyph, the
letters' too, is as tall on the grab as the font draws it alone at that cell
size (zel-probe cell-glyphs), within one pixel: no row of it is cut. Each
accented capital has ink above the top of its base letter.
Prints "wide glyphs xvfb ok"; exits 77 when Xvfb is missing.
Usage: wide_glyphs_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER ZEL-REPLAY ZEL-PROBE
"""
import os
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import pixels, background, ink_bands  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script, replay, probe = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
xvfb_script.require("Xvfb")

BAR_SPAN = 30  # columns between the two bars
# name, character, whether its topmost stroke ends in a narrow tip (the stem
# of 中, the dots of 文 and 字, the first strokes of あ and カ): each stands at
# a multiple of four columns.
GLYPHS = [("ideograph 中", "\u4e2d", True), ("hiragana あ", "\u3042", True), ("katakana カ", "\u30ab", True),
          ("ideograph 漢", "\u6f22", False), ("Hangul 한", "\ud55c", False), ("ideograph 文", "\u6587", True),
          ("ideograph 字", "\u5b57", True)]
GLYPH_ROW = 2
# (accented, base): each pair at a multiple of four columns, the accented
# letter first, two columns apart.
PAIRS = [("\u00c4", "A"), ("\u00d6", "O"), ("\u00dc", "U"), ("\u00c9", "E"), ("\u00c5", "A"), ("\u00d1", "N"),
         ("\u0130", "I"), ("g", "q")]
PAIR_ROW = 4
BLOCK = "\x1b[7m \x1b[m"
TEXT = ("|" + " " * (BAR_SPAN - 1) + "|  " + BLOCK + "\r\n\r\n" + "".join(c + "  " for _, c, _ in GLYPHS)
        + "\r\n\r\n" + "".join(a + " " + b + " " for a, b in PAIRS) + "\r\n\r\n" + BLOCK + "end\r\n")
# The faces the terminal draws these with: its own, the ideograph fallback
# face (asked two cells wide) and the installed face it finds for Hangul.
LATIN_FACE, WIDE_FACE, HANGUL_FACE = ("DroidSansMono", 1), ("DroidSansFallback", 2), ("Apl385", 1)
# The widest a glyph's topmost row of ink may be, as a share of its ink
# width, where that row is the tip of a stroke: a glyph cut at the top shows
# the full width of a crossing stroke there.
TIP_SHARE = 0.4
# How far, in cells, the window's ink width of a glyph may stand from
# zel-replay's: the two draw at different cell sizes, so the pixels round
# differently, but a glyph squeezed into one cell is a whole cell narrower.
TOLERANCE = 0.45
home = tempfile.mkdtemp()
started = []


def ink_width(picture, top, bottom, left, right):
    """The width in pixels of the ink in the box; 0 when there is none."""
    width, height, rows = picture
    back = background(picture)
    xs = [x for y in range(top, bottom + 1) for x in range(left, min(right, width)) if rows[y][x] != back]
    return max(xs) - min(xs) + 1 if xs else 0


def glyph_widths(picture, cell_width, top, bottom):
    """Each glyph's ink width in cells, by name."""
    return {name: ink_width(picture, top, bottom, 4 * i * cell_width, (4 * i + 4) * cell_width) / cell_width
            for i, (name, _, _) in enumerate(GLYPHS)}


def glyph_boxes(picture, cell_width, top, cell_height):
    """Each glyph's ink in its cell row, by name: (top and bottom row of ink
    from the row's top, the topmost ink row's width, the ink width), all in
    pixels; None where the row holds no ink. Ink here is a pixel well apart
    from the background, so that antialiasing's faint edges do not count."""
    width, height, rows = picture
    back = background(picture)
    boxes = {}
    for i, (name, _, _) in enumerate(GLYPHS):
        left, right = 4 * i * cell_width, min((4 * i + 4) * cell_width, width)
        inked = [(y - top, x) for y in range(top, top + cell_height) for x in range(left, right)
                 if max(abs(a - b) for a, b in zip(rows[y][x], back)) > 96]
        if not inked:
            boxes[name] = None
            continue
        first = min(y for y, _ in inked)
        top_xs = [x for y, x in inked if y == first]
        xs = [x for _, x in inked]
        boxes[name] = (first, max(y for y, _ in inked), max(top_xs) - min(top_xs) + 1, max(xs) - min(xs) + 1)
    return boxes


def whole_glyph_failures(where, boxes, cell_height, slack):
    """What shows a glyph cut or shrunk in its cell row."""
    failures = []
    for name, _, tip in GLYPHS:
        box = boxes[name]
        if box is None:
            failures.append("%s: the %s is not drawn" % (where, name))
            continue
        first, last, top_width, ink = box
        if first > cell_height / 4 + slack:
            failures.append("%s: the %s's ink starts %d pixel rows into a row of %d" % (where, name, first, cell_height))
        if last - first + 1 + slack < 0.6 * cell_height:
            failures.append("%s: the %s's ink is %d pixel rows high in a row of %d"
                            % (where, name, last - first + 1, cell_height))
        if tip and top_width > TIP_SHARE * ink:
            failures.append("%s: the %s's top row of ink is %d of its %d pixels wide: cut at the top"
                            % (where, name, top_width, ink))
    return failures


def face_of(character):
    if character == "\ud55c":
        return HANGUL_FACE
    return WIDE_FACE if ord(character) >= 0x3000 else LATIN_FACE


def alone(cell_width, cell_height, sample, characters):
    """Each character's ink height drawn alone by the font the terminal
    makes for the cell (zel-probe cell-glyphs), by character."""
    heights = {}
    for face, cells in (LATIN_FACE, WIDE_FACE, HANGUL_FACE):
        mine = "".join(c for c in characters if face_of(c)[0] == face)
        run = subprocess.run([probe, "cell-glyphs", face, str(-cell_height), str(cells * cell_width), sample, mine],
                             capture_output=True)
        if run.returncode != 0:
            fail("zel-probe cell-glyphs: exit %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
        for line in run.stdout.decode().splitlines():
            parts = line.split()
            if parts[0].startswith("U+") and parts[1] != "none":
                heights[chr(int(parts[0][2:], 16))] = int(parts[2]) - int(parts[1])
    return heights


def ink_rows(picture, top, cell_height, left, right):
    """The first and last pixel row of ink in the box from the row's top,
    ink as in glyph_boxes; None without ink."""
    width, height, rows = picture
    back = background(picture)
    ys = [y - top for y in range(top, top + cell_height) for x in range(left, min(right, width))
          if max(abs(a - b) for a, b in zip(rows[y][x], back)) > 96]
    return (min(ys), max(ys)) if ys else None


def cut_failures(where, picture, cell_width, cell_height, first_row, sample):
    """What shows a glyph of the pair row or the glyph row shorter than the
    font draws it alone, or an accent missing above its base letter."""
    failures = []
    reference = alone(cell_width, cell_height, sample,
                      "".join(c for _, c, _ in GLYPHS) + "".join(a + b for a, b in PAIRS))
    boxes = []
    for i, (_, c, _) in enumerate(GLYPHS):
        boxes.append((c, GLYPH_ROW, 4 * i, 4 * i + 3))
    for i, (a, b) in enumerate(PAIRS):
        boxes += [(a, PAIR_ROW, 4 * i, 4 * i + 1), (b, PAIR_ROW, 4 * i + 2, 4 * i + 3)]
    tops = {}
    for c, row, left, right in boxes:
        rows = ink_rows(picture, first_row + row * cell_height, cell_height, left * cell_width, right * cell_width)
        if rows is None:
            failures.append("%s: %s (U+%04X) is not drawn" % (where, c, ord(c)))
            continue
        tops[c] = rows[0]
        drawn, wanted = rows[1] - rows[0] + 1, reference.get(c)
        if wanted is None or abs(drawn - wanted) > 1:
            failures.append("%s: %s (U+%04X) is %d pixel rows high in its cell; the font draws it %s high alone"
                            % (where, c, ord(c), drawn, wanted))
    for a, b in PAIRS[:-1]:
        if a in tops and b in tops and tops[a] >= tops[b]:
            failures.append("%s: %s has no ink above the top of %s" % (where, a, b))
    return failures


def rows_of(picture, size):
    """Where the cell rows start and how high they are, from the two blocks:
    the first in row 0, the second in row PAIR_ROW + 2."""
    bands = ink_bands(picture, picture[0] * 3 // 4)
    if len(bands) < 3:
        fail("%s: the bars, the glyphs and the blocks are not all drawn (ink bands %s)" % (size, bands), errors)
    first, last = bands[0][0], bands[-1][0]
    return first, (last - first) / (PAIR_ROW + 2), bands


def replay_glyphs():
    """The glyphs' ink widths in cells as zel-replay --png draws them, and
    what shows any of them cut or shrunk there."""
    cell_w, cell_h = 8, 13  # zel-replay's cell in pixels
    png = os.path.join(home, "replay.png")
    run = subprocess.run([replay, "--emu", "vt220", "--rows", "8", "--cols", "40", "--png", png],
                         input=TEXT.encode(), capture_output=True)
    if run.returncode != 0:
        fail("zel-replay: exit %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
    picture = pixels(png)
    top = GLYPH_ROW * cell_h
    # zel-replay's pixel rows are the window's at its scale: one of them is
    # the slack of the comparison.
    # zel-replay fits its fonts without a sample.
    return (glyph_widths(picture, cell_w, top, top + cell_h - 1),
            whole_glyph_failures("zel-replay", glyph_boxes(picture, cell_w, top, cell_h), cell_h, 1)
            + cut_failures("zel-replay", picture, cell_w, cell_h, 0, "none"))


def window_glyphs(path, size):
    """The glyphs' ink widths in cells on a grab of the view, the cell width,
    and what shows any glyph cut or shrunk there."""
    if not wait_for(lambda: os.path.exists(path), 120):
        fail("no grab at %s" % size, errors)
    picture = pixels(path)
    first_row, cell_height, bands = rows_of(picture, size)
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
    if cell_height < 8 or cell_height != int(cell_height):
        fail("%s: cell rows of %.1f pixels" % (size, cell_height))
    cell_height = int(cell_height)
    width = int(round(cell_width))
    boxes = glyph_boxes(picture, width, first_row + GLYPH_ROW * cell_height, cell_height)
    # A session fits its fonts with the short sample ("useNewFontCalc" 0).
    return (glyph_widths(picture, width, glyphs[0], glyphs[1]), cell_width,
            whole_glyph_failures(size, boxes, cell_height, 0)
            + cut_failures(size, picture, width, cell_height, first_row, "short"))


try:
    reference, cut = replay_glyphs()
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
    small, large = os.path.join(home, "800x600.png"), os.path.join(home, "1180x900.png")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--wait-for", "end",
                                "--grab", small, "--resize", "1180x900", "--grab", large], env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    failures = list(cut)
    for size, path in (("800x600", small), ("1180x900", large)):
        widths, cell_width, cut = window_glyphs(path, size)
        failures += cut
        for name, _, _ in GLYPHS:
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
