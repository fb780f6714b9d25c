#!/usr/bin/env python3
"""zel-replay --png writes the screen the host bytes leave: every cell that
holds a character shows a glyph, the same character the same glyph, and every
blank cell only the background; a character only an installed face has is
drawn from it; a PNG that cannot be written is exit status 1.
Usage: png_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from png_read import load  # noqa: E402

replay = sys.argv[1]
CELL_W, CELL_H = 8, 13  # zel-replay's cell in pixels
ROWS, COLS = 2, 10

# name, host bytes, the text of each row, the cursor line zel-replay prints.
CASES = [
    ('drawn as it comes', b'HELLO', ['HELLO', ''], 'cursor 0 5'),
    # More than one read chunk: the screen is held undrawn and repainted once
    # at the end.
    ('held and repainted', b'\r\n' * 600 + b'HELLO', ['', 'HELLO'], 'cursor 1 5'),
]


def decode_png(path):
    """Rows of (r, g, b, a) tuples."""
    width, _, step, rows = load(path)
    return [[tuple(line[x:x + step]) + ((255,) if step == 3 else ()) for x in range(0, width * step, step)]
            for line in rows]


def cell(pixels, row, col):
    return tuple(tuple(pixels[row * CELL_H + y][col * CELL_W:(col + 1) * CELL_W]) for y in range(CELL_H))


failures = []
with tempfile.TemporaryDirectory() as folder:
    for name, host, texts, cursor in CASES:
        png = os.path.join(folder, 'screen.png')
        run = subprocess.run([replay, '--emu', 'vt220', '--rows', str(ROWS), '--cols', str(COLS), '--png', png],
                             input=host, capture_output=True)
        want = cursor + '\n' + ''.join(text + '\n' for text in texts)
        if run.returncode != 0 or run.stdout.decode() != want:
            failures.append('%s: exit %d, output %r, want %r' % (name, run.returncode, run.stdout.decode(), want))
            continue
        pixels = decode_png(png)
        # The last cell of the first row is blank in every case.
        background = pixels[0][(COLS - 1) * CELL_W]
        if background[3] != 255:
            failures.append('%s: the frame is not painted (alpha %d)' % (name, background[3]))
            continue
        glyphs = {}
        for r, text in enumerate(texts):
            for c in range(COLS):
                shown = cell(pixels, r, c)
                blank = all(p == background for line in shown for p in line)
                character = text[c] if c < len(text) else ' '
                if character == ' ':
                    if not blank:
                        failures.append('%s: blank cell %d,%d is drawn on' % (name, r, c))
                    continue
                if blank:
                    failures.append('%s: %r at %d,%d is not drawn' % (name, character, r, c))
                glyphs.setdefault(character, set()).add(shown)
        for character, shapes in glyphs.items():
            if len(shapes) != 1:
                failures.append('%s: %r is drawn in %d different ways' % (name, character, len(shapes)))
        distinct = {next(iter(shapes)) for shapes in glyphs.values()}
        if len(distinct) != len(glyphs):
            failures.append('%s: different characters share a glyph' % name)

    # Characters none of the terminal's own faces has (Hangul) are drawn from
    # an installed face that has them, not as the "?" of the first row; so
    # are kana, ideographs and box drawing. Each wide character takes two
    # cells.
    png = os.path.join(folder, 'scripts.png')
    scripts = '\ud55c\uae00\u30ab\u6f22\u2500\u2502'
    run = subprocess.run([replay, '--emu', 'vt220', '--rows', str(ROWS), '--cols', str(COLS), '--png', png],
                         input=('?\r\n' + scripts).encode(), capture_output=True)
    if run.returncode != 0 or run.stdout.decode() != 'cursor 1 9\n?\n' + scripts + '\n':
        failures.append('scripts: exit %d, output %r' % (run.returncode, run.stdout.decode()))
    else:
        pixels = decode_png(png)
        background = pixels[0][(COLS - 1) * CELL_W]
        question = cell(pixels, 0, 0)
        for name, col in (('first syllable', 0), ('second syllable', 2), ('kana', 4), ('ideograph', 6),
                          ('line', 8), ('bar', 9)):
            shown = cell(pixels, 1, col)
            if shown == question:
                failures.append('scripts: the %s is drawn as "?"' % name)
            elif all(p == background for line in shown for p in line):
                failures.append('scripts: the %s is not drawn' % name)

    # A PNG that cannot be written: exit status 1 and a message, after the screen.
    run = subprocess.run([replay, '--emu', 'vt220', '--rows', '1', '--cols', '4', '--png',
                          os.path.join(folder, 'missing', 'screen.png')], input=b'x', capture_output=True)
    if run.returncode != 1 or b'cannot write' not in run.stderr or run.stdout != b'cursor 0 1\nx\n':
        failures.append('unwritable PNG: exit %d, stdout %r, stderr %r' % (run.returncode, run.stdout, run.stderr))

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('png ok')
