#!/usr/bin/env python3
"""Descenders, the underscore and accents on 3270 and 5250 screens as a user
sees them: zel-session on a virtual X server, a session to the loopback host
whose screen holds two bars twenty columns apart (line-drawn, as high as the
cell row: they give the row and the cell width) with g j p q y _ m A Ä
between them, each in a cell of its own, then "gypq my_user Ärger", and an
input field the user types "typed_id" into. The view is grabbed at 800x600
and at 1180x900; zel-3270 --png and zel-5250 --png draw the same screens.

On each picture every one of these glyphs is as tall as the font draws it
alone at that cell height (zel-probe cell-glyphs), within one pixel: no row
of it is cut by its cell row; each of g j p q y _ reaches as far below the
bottom of m as the font draws it; _ has ink in its cell; Ä has ink above the
top of A.
Prints "block glyphs xvfb ok"; exits 77 when Xvfb is missing.
Usage: block_glyphs_xvfb_test.py ZEL-SESSION LOOPBACK-HOST ZEL-3270 ZEL-5250 ZEL-PROBE
"""
import os
import subprocess
import sys
import tempfile
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import pixels  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

session_program, host_script, zel3270, zel5250, probe = sys.argv[1:6]
xvfb_script.require("Xvfb")

# The glyphs in code page 037, each two columns after the one before, the
# first two columns after the first bar; the second bar BAR_SPAN columns
# after the first.
GLYPHS = [("g", 0x87), ("j", 0x91), ("p", 0x97), ("q", 0x98), ("y", 0xA8), ("_", 0x6D), ("m", 0x94), ("A", 0xC1),
          ("\u00c4", 0x63)]
DEEP = "gjpqy_"
BAR, SPACE = 0x4F, 0x40
BAR_SPAN = 2 * len(GLYPHS) + 2
# "gypq my_user Ärger"
WORDS = [0x87, 0xA8, 0x97, 0x98, SPACE, 0x94, 0xA8, 0x6D, 0xA4, 0xA2, 0x85, 0x99, SPACE, 0x63, 0x99, 0x87, 0x85, 0x99]
ROW = [BAR] + [b for _, code in GLYPHS for b in (SPACE, code)] + [SPACE, BAR, SPACE, SPACE] + WORDS
TYPED = "typed_id"
# Ink is a pixel well apart from the background, as zel-probe counts the
# coverage above 96 of 255.
LEVEL = 96


def hexes(data):
    return " ".join("%02x" % b for b in data)


# 3270 Erase/Write: a protected field with the row from the first cell, an
# input field at the third row, the cursor in it.
RECORD_3270 = hexes([0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60] + ROW + [0x11, 0xC2, 0x60, 0x1D, 0x40, 0x13])


def record_5250():
    """5250 Clear Unit and Write to Display: the row at row 1, column 2, an
    input field of 20 cells at row 2, then Read MDT Fields."""
    body = ([0x04, 0x40, 0x04, 0x11, 0x00, 0x08, 0x11, 0x01, 0x02] + ROW
            + [0x11, 0x02, 0x01, 0x1D, 0x40, 0x00, 0x20, 0x00, 0x14, 0x04, 0x52, 0x00, 0x00])
    header = [0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03]
    length = 2 + len(header) + len(body)
    return hexes([length >> 8, length & 0xFF] + header + body)


RECORD_5250 = record_5250()
home = tempfile.mkdtemp()
started = []


def ink_mask(picture):
    width, height, rows = picture
    back = Counter(p for line in rows for p in line).most_common(1)[0][0]
    return [[max(abs(a - b) for a, b in zip(p, back)) > LEVEL for p in line] for line in rows]


def bars(where, ink, width, height):
    """The two bars: the pixel column of each and the cell row they fill
    (its top pixel row and height). They are the tallest vertical runs of
    ink that stand in two places alike (a block caret is another)."""
    runs = []
    for x in range(width * 3 // 4):
        best, top, start = 0, 0, None
        for y in range(height // 2 + 1):
            if y < height // 2 and ink[y][x]:
                start = y if start is None else start
            elif start is not None:
                if y - start > best:
                    best, top = y - start, start
                start = None
        runs.append((best, top))
    places = {}
    for x, run in enumerate(runs):
        if run[0] >= 8:
            groups = places.setdefault(run, [])
            if not groups or x > groups[-1][-1] + 2:
                groups.append([x])
            else:
                groups[-1].append(x)
    pairs = sorted((run for run, groups in places.items() if len(groups) == 2), reverse=True)
    if not pairs:
        fail("%s: no two bars alike drawn (vertical runs of ink: %s)" % (where, sorted(places.items())[-4:]))
    groups = places[pairs[0]]
    return groups[0][0], groups[1][0], pairs[0][1], pairs[0][0]


def drawn(ink, left, right, top, height):
    """The first and last pixel row of ink in the box, from the row's top;
    None without ink."""
    ys = [y - top for y in range(top, top + height) for x in range(max(left, 0), right) if ink[y][x]]
    return (min(ys), max(ys)) if ys else None


def alone(cell_height, cell_width, sample):
    """Each glyph drawn alone by the font the window makes for the cell:
    (top, bottom) pixel rows from the cell's bottom line, bottom exclusive."""
    run = subprocess.run([probe, "cell-glyphs", "lucon", str(-cell_height), str(cell_width), sample,
                          "".join(c for c, _ in GLYPHS)], capture_output=True)
    if run.returncode != 0:
        fail("zel-probe cell-glyphs: exit %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
    places = {}
    for line in run.stdout.decode().splitlines():
        parts = line.split()
        if parts[0].startswith("U+") and parts[1] != "none":
            places[chr(int(parts[0][2:], 16))] = (int(parts[1]), int(parts[2]))
    return places


def failures_of(where, path, sample):
    """What shows a glyph of the row cut, missing or without its mark."""
    picture = pixels(path)
    width, height, _ = picture
    ink = ink_mask(picture)
    first, second, top, cell_height = bars(where, ink, width, height)
    cell = (second - first) / BAR_SPAN
    reference = alone(cell_height, int(round(cell)), sample)
    failures, rows = [], {}
    for i, (c, _) in enumerate(GLYPHS):
        centre = first + (2 + 2 * i) * cell
        rows[c] = drawn(ink, int(centre - cell), int(centre + cell), top, cell_height)
        if rows[c] is None:
            failures.append("%s: %s has no ink in its cell" % (where, c))
            continue
        wanted = reference.get(c)
        ink_height = rows[c][1] - rows[c][0] + 1
        if wanted is None or abs(ink_height - (wanted[1] - wanted[0])) > 1:
            failures.append("%s: %s is %d pixel rows high in a row of %d; the font draws it %s high alone"
                            % (where, c, ink_height, cell_height, wanted and wanted[1] - wanted[0]))
    if rows["m"] is not None and "m" in reference:
        for c in DEEP:
            if rows[c] is None or c not in reference:
                continue
            depth, wanted = rows[c][1] - rows["m"][1], reference[c][1] - reference["m"][1]
            if abs(depth - wanted) > 1:
                failures.append("%s: %s reaches %d pixel rows below the bottom of m; the font draws it %d"
                                % (where, c, depth, wanted))
    if rows["A"] is not None and rows["\u00c4"] is not None and rows["\u00c4"][0] >= rows["A"][0]:
        failures.append("%s: \u00c4 has no ink above the top of A" % where)
    return failures


def tool_failures(tool, record, name, sample):
    png = os.path.join(home, name + ".png")
    script = "< %s\ntype %s\n" % (record, TYPED)
    run = subprocess.run([tool, "--png", png], input=script.encode(), capture_output=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if run.returncode != 0 or TYPED not in run.stdout.decode("utf-8", "replace"):
        fail("%s: exit %d: %s%s" % (name, run.returncode, run.stdout.decode("utf-8", "replace"),
                                    run.stderr.decode("utf-8", "replace")))
    return failures_of(name + " --png", png, sample)


def session_failures(name, emulate, record):
    """The screen in a session window at two sizes."""
    records = os.path.join(home, name + ".records")
    with open(records, "w") as f:
        f.write(record + "\n")
    host = subprocess.Popen([sys.executable, host_script, records], stdout=subprocess.PIPE, stdin=subprocess.PIPE)
    started.append(host)
    announced = host.stdout.readline().decode()
    if not announced.startswith("port "):
        fail("the loopback host did not start: " + announced)
    config = os.path.join(home, name, "config", "Quillon-ZEL")
    os.makedirs(config)
    with open(os.path.join(config, "a.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=%d\n"
                  % (announced.split()[1], emulate))
    errors = os.path.join(home, name + "-errors.txt")
    small, large = os.path.join(home, name + "-800x600.png"), os.path.join(home, name + "-1180x900.png")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, name, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([session_program, "--quit-after", "600", "--resize", "800x600", "--wait-for", "my_user",
                                "--type", TYPED, "--wait-for", TYPED, "--grab", small, "--resize", "1180x900",
                                "--grab", large], env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    failures = []
    for size, path in (("800x600", small), ("1180x900", large)):
        # A grab is written whole under another name, then renamed.
        if not wait_for(lambda: os.path.exists(path) or session.poll() is not None, 300) or not os.path.exists(path):
            fail("%s: no grab at %s" % (name, size), errors)
        # A session fits its fonts with the short sample ("useNewFontCalc" 0).
        failures += failures_of("%s %s" % (name, size), path, "short")
    session.terminate()
    session.wait(60)
    return failures


try:
    # zel-3270 fits its fonts with the long sample, zel-5250 with none.
    failures = tool_failures(zel3270, RECORD_3270, "zel-3270", "long")
    failures += tool_failures(zel5250, RECORD_5250, "zel-5250", "none")
    display = xvfb_script.start_x(home, started)
    failures += session_failures("3270", 24, RECORD_3270)
    failures += session_failures("5250", 22, RECORD_5250)
    if failures:
        fail("\n".join(failures))
    print("block glyphs xvfb ok")
finally:
    xvfb_script.end_all(started, home)
