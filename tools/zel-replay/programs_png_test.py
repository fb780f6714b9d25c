#!/usr/bin/env python3
"""zel-replay --png of full-screen programs (top, less, vi as captured under
the terminal names the README gives) in the colours of a fresh
configuration: the first row reads as the program wrote it, and every blank
cell shows only the background of the colours in force.
Usage: programs_png_test.py PATH-TO-ZEL-REPLAY PROGRAMS-FOLDER"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from png_read import load  # noqa: E402

replay, folder = sys.argv[1], sys.argv[2]
CELL_W, CELL_H = 8, 13  # zel-replay's cell in pixels
WHITE, BLACK = (255, 255, 255), (0, 0, 0)

# name, emulation, rows, fixture, cut before (b'' none), typed after,
# the first row's start, the background of every blank cell that is not
# reversed, from the row given on. --bursts draws as the bytes come, so what
# clears and scrolls paint stays. The Wyse 50's rows after top's are checked
# (its column header is protected text, shown reversed); top's first row on
# the AT386 is written before its first ESC [ 37 ; 40 m.
CASES = [
    ('wyse50 top then prompt', 'WYSE50', 24, 'top-wy50.bin', b'', b'$ ls\r\nbin\r\n$ \r\n\r\n$ ', None, WHITE, 18),
    ('adds viewpoint top, second frame', 'ADDSVP', 24, 'top-regent25.bin', b'\x1bY8 ', b'', 'top - ', WHITE, 0),
    ('at386 top', 'AT386', 25, 'top-at386.bin', b'\x1b[26;1H', b'', 'top - ', BLACK, 1),
    ('at386 top then clear', 'AT386', 25, 'top-at386.bin', b'', b'\x1b[2J\x1b[H$ ', '$', BLACK, 0),
    ('mac console less', 'MAC', 24, 'less-nsterm-16color.bin', b'\x1b[2J\x1b[?47l', b'',
     '# Network services, Internet style', WHITE, 0),
    ('mac console vi', 'MAC', 24, 'vi-nsterm-16color.bin', b'\x1b[2J\x1b[?47l', b'',
     '# Network services, Internet style', WHITE, 0),
    ('mac console after vi', 'MAC', 24, 'vi-nsterm-16color.bin', b'', b'\x1b[H\x1b[J$ ', '$', WHITE, 0),
]

failures = []
with tempfile.TemporaryDirectory() as work:
    for name, emulation, rows, fixture, cut, after, first, background, checked in CASES:
        with open(os.path.join(folder, fixture), 'rb') as source:
            host = source.read()
        if cut:
            host = host[:host.index(cut)]
        png = os.path.join(work, 'screen.png')
        run = subprocess.run([replay, '--emu', emulation, '--rows', str(rows), '--cols', '80', '--colors', '0,0',
                              '--bursts', '--attrs', '--png', png], input=host + after, capture_output=True)
        if run.returncode != 0:
            failures.append('%s: exit %d: %s' % (name, run.returncode, run.stderr.decode('utf-8', 'replace')))
            continue
        lines = run.stdout.decode('utf-8', 'replace').split('\n')
        cursor = [int(n) for n in lines[0].split()[1:3]]
        texts = lines[1:2 * rows + 1:2]
        attrs = lines[2:2 * rows + 2:2]
        if first is not None and not texts[0].startswith(first):
            failures.append('%s: the first row reads %r, not %r...' % (name, texts[0], first))
        width, _, step, pixels = load(png)
        off = None
        for r in range(checked, rows):
            for c in range(80):
                if [r, c] == cursor or (c < len(texts[r]) and texts[r][c] != ' '):
                    continue
                if c < len(attrs[r]) and int(attrs[r][c], 16) & 8:
                    continue
                for y in range(r * CELL_H, (r + 1) * CELL_H):
                    line = pixels[y]
                    # A bold glyph may reach a pixel into its neighbour.
                    for x in range(c * CELL_W + 2, (c + 1) * CELL_W - 2):
                        if tuple(line[x * step:x * step + 3]) != background:
                            off = (r, c, tuple(line[x * step:x * step + 3]))
                            break
                    if off:
                        break
                if off:
                    break
            if off:
                break
        if off:
            failures.append('%s: the blank cell at row %d, column %d is drawn in %r, not %r'
                            % (name, off[0], off[1], off[2], background))

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('programs png ok')
