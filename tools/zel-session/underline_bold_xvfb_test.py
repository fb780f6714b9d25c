#!/usr/bin/env python3
"""Underlined wide text and bold accented letters as a user sees them:
zel-session on a virtual X server, a VT220 session in UTF-8 to a Telnet host
on 127.0.0.1 that sends two bars thirty columns apart (they give the cell
width) beside a reverse-video block, an underlined row of ideographs, kana
and Hangul, a row of bold letters with marks above them (Ä Ö Ü ä ö ü Ñ), the
same letters plain on the row below, and a last block with "end" (the blocks
give the cell height, where the rows start and the grid's left edge).

The view is grabbed at 640x480 and 800x600 (the first size, cells 7 to 9
pixels wide) and at 1180x900; zel-replay --png draws the same text.
- The underline's pixel row, the last of its cell row, is ink under every
  cell of the underlined text: a wide character takes two cells and both are
  underlined.
- A bold letter keeps its mark apart wherever the plain letter has it
  apart: a pixel row of the mark holds two separate runs of ink (the two
  dots of Ä, the two humps of the tilde of Ñ), in the bold letter as in the
  plain one. Drawn twice one pixel apart, bold filled the one-pixel gap
  between the dots and Ä read as a macron.
Prints "underline bold xvfb ok"; exits 77 when Xvfb is missing.
Usage: underline_bold_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER ZEL-REPLAY
"""
import os
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import pixels, background  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script, replay = sys.argv[1], sys.argv[2], sys.argv[3]
xvfb_script.require("Xvfb")

BAR_SPAN = 30  # columns between the two bars
BLOCK = "\x1b[7m \x1b[m"
UNDERLINED = "_ \u6587\u5b57 \u4e2d\u6587 \u3042\u30ab \ud55c\uad6d"
UNDERLINED_CELLS = 21  # display width: each ideograph, kana and syllable takes two cells
UNDERLINE_ROW = 2
MARKED = ["\u00c4", "\u00d6", "\u00dc", "\u00e4", "\u00f6", "\u00fc", "\u00d1"]
BOLD_ROW, PLAIN_ROW = 4, 5
LAST_ROW = 7
LETTERS = " ".join(MARKED)
# The caret is hidden ("CSI ? 25 l"): it would stand below the last block.
TEXT = ("\x1b[?25l|" + " " * (BAR_SPAN - 1) + "|  " + BLOCK + "\r\n\r\n\x1b[4m" + UNDERLINED + "\x1b[m\r\n\r\n\x1b[1m"
        + LETTERS + "\x1b[m\r\n" + LETTERS + "\r\n\r\n" + BLOCK + "end\r\n")
# Ink is a pixel well apart from the background: antialiasing's faint edges
# do not count.
INK_DISTANCE = 96
home = tempfile.mkdtemp()
started = []


def is_ink(pixel, back):
    return max(abs(a - b) for a, b in zip(pixel, back)) > INK_DISTANCE


def underline_failures(where, picture, left, top, cell_width, cell_height):
    """The cells of the underlined text with no ink in the row's last pixel row."""
    width, height, rows = picture
    back = background(picture)
    y = top + UNDERLINE_ROW * cell_height + cell_height - 1
    bare = [c for c in range(UNDERLINED_CELLS)
            if not all(is_ink(rows[y][x], back) for x in range(left + c * cell_width, left + (c + 1) * cell_width))]
    if bare:
        return ["%s: the underline misses cells %s of %d (cells of %dx%d pixels)"
                % (where, bare, UNDERLINED_CELLS, cell_width, cell_height)]
    return []


def mark_runs(picture, left, top, cell_width, cell_height):
    """In the letter's box (its cell and the blank one after it, where bold
    may spill), the rows of ink above the letter's body (those before the
    first row without ink from the top): the most separate runs of ink one of
    them holds, 1 for a bar; None when the mark does not stand apart from the
    body."""
    width, height, rows = picture
    back = background(picture)
    inked = [[is_ink(rows[y][x], back) for x in range(left, left + 2 * cell_width)]
             for y in range(top, top + cell_height)]
    first = next((y for y, line in enumerate(inked) if any(line)), None)
    if first is None:
        return None
    end = next((y for y in range(first, cell_height) if not any(inked[y])), None)
    if end is None or not any(any(line) for line in inked[end:]):
        return None
    return max(sum(1 for x, ink in enumerate(line) if ink and (x == 0 or not line[x - 1])) for line in inked[first:end])


def bold_failures(where, picture, left, top, cell_width, cell_height):
    """The bold letters whose marks run together where the plain ones' do not."""
    failures = []
    for i, letter in enumerate(MARKED):
        x = left + 2 * i * cell_width
        bold = mark_runs(picture, x, top + BOLD_ROW * cell_height, cell_width, cell_height)
        plain = mark_runs(picture, x, top + PLAIN_ROW * cell_height, cell_width, cell_height)
        if plain is None or plain < 2:
            failures.append("%s: the plain %s shows no mark in two parts (%s) in cells of %dx%d pixels"
                            % (where, letter, plain, cell_width, cell_height))
        elif bold is None or bold < 2:
            failures.append("%s: the bold %s's mark is one bar of ink (%s), the plain one's in %d parts "
                            "(cells of %dx%d pixels)" % (where, letter, bold, plain, cell_width, cell_height))
    return failures


def replay_failures():
    """What zel-replay --png shows wrong: its cell is 8x13 pixels, from the
    picture's top left corner."""
    png = os.path.join(home, "replay.png")
    run = subprocess.run([replay, "--emu", "vt220", "--rows", "10", "--cols", "40", "--png", png],
                         input=TEXT.encode(), capture_output=True)
    if run.returncode != 0:
        fail("zel-replay: exit %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
    picture = pixels(png)
    failures = underline_failures("zel-replay", picture, 0, 0, 8, 13)
    # At zel-replay's small cell the plain letters' marks may run together
    # too; the bold ones must not be worse.
    for i, letter in enumerate(MARKED):
        bold = mark_runs(picture, 16 * i, BOLD_ROW * 13, 8, 13)
        plain = mark_runs(picture, 16 * i, PLAIN_ROW * 13, 8, 13)
        if plain is not None and (bold is None or bold < plain):
            failures.append("zel-replay: the bold %s's mark is %s runs of ink, the plain one's %d" % (letter, bold, plain))
    return failures


def grid_of(picture, size):
    """The grid's left edge, first row's top, cell width and cell height,
    from the bars and the two blocks."""
    width, height, rows = picture
    back = background(picture)
    right = width * 3 // 4  # clear of the scroll bar
    inked = [any(p != back for p in rows[y][:right]) for y in range(height)]
    bands, start = [], None
    for y, has in enumerate(inked + [False]):
        if has and start is None:
            start = y
        elif not has and start is not None:
            bands.append((start, y - 1))
            start = None
    if len(bands) < 3:
        fail("%s: the bars, the text and the blocks are not all drawn (ink bands %s)" % (size, bands), errors)
    # The caret, on the row below the last block, may join that block's band:
    # the cell height comes from how far apart the blocks' tops stand.
    first, last = bands[0], bands[-1]
    cell_height = (last[0] - first[0]) // LAST_ROW
    if last[0] - first[0] != LAST_ROW * cell_height or cell_height < 8:
        fail("%s: the blocks' tops stand %d pixel rows apart, %d rows" % (size, last[0] - first[0], LAST_ROW),
             errors)
    middle = rows[(first[0] + first[1]) // 2]
    bars = [x for x, p in enumerate(middle[:right]) if p != back]
    second = [x for x in bars if x > bars[0] + 2]
    if not second:
        fail("%s: only one bar is drawn" % size, errors)
    cell_width = (second[0] - bars[0]) / BAR_SPAN
    if cell_width != int(cell_width) or cell_width < 4:
        fail("%s: cells of %.2f pixels" % (size, cell_width), errors)
    left = min(x for y in range(last[0], last[0] + cell_height) for x in range(right) if rows[y][x] != back)
    return left, first[0], int(cell_width), cell_height


try:
    failures = replay_failures()

    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(config)
    port = xvfb_script.start_peer(peer_script, os.path.join(home, "received"), started, "--text", TEXT[:-2])
    with open(os.path.join(config, "marks.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                  "lines=24\ncol=80\nMBMode=1\n" % port)
    errors = os.path.join(home, "errors.txt")
    sizes = ["800x600", "640x480", "1180x900"]
    grabs = {size: os.path.join(home, size + ".png") for size in sizes}
    steps = ["--quit-after", "600", "--resize", sizes[0], "--wait-for", "end"]
    for size in sizes:
        steps += ["--resize", size, "--grab", grabs[size]]
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program] + steps, env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    for size in sizes:
        if not wait_for(lambda: os.path.exists(grabs[size]), 120):
            fail("no grab at %s" % size, errors)
        picture = pixels(grabs[size])
        grid = grid_of(picture, size)
        failures += underline_failures(size, picture, *grid)
        failures += bold_failures(size, picture, *grid)
    if failures:
        fail("\n".join(failures), errors)
    session.terminate()
    session.wait(60)
    print("underline bold xvfb ok")
finally:
    xvfb_script.end_all(started, home)
