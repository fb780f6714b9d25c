#!/usr/bin/env python3
"""zel-replay --blink-ticks N ticks the text blink N times after the input:
with the start-up maps blinking text shows in the picture after an even
number of ticks and is blank after an odd one, whatever the host bytes left
waiting for their flush; text that does not blink stays.
Usage: blink_ticks_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from png_read import load  # noqa: E402

replay = sys.argv[1]
CELL_W, CELL_H = 8, 13  # zel-replay's cell in pixels
ROWS, COLS = 2, 10

# name, host bytes, the row that blinks.
CASES = [
    ('blinking row first', b'\x1b[5mBLINK\x1b[25m\r\nSTILL', 0),
    ('blinking row last', b'STILL\r\n\x1b[5mBLINK', 1),
]


def cells(path):
    """{(row, col): True when the cell holds only the background}."""
    width, _, step, rows = load(path)
    background = tuple(rows[0][(COLS - 1) * CELL_W * step:(COLS - 1) * CELL_W * step + step])
    blank = {}
    for r in range(ROWS):
        for c in range(COLS):
            blank[(r, c)] = all(tuple(rows[r * CELL_H + y][x * step:x * step + step]) == background
                                for y in range(CELL_H) for x in range(c * CELL_W, (c + 1) * CELL_W))
    return blank


failures = []
with tempfile.TemporaryDirectory() as folder:
    png = os.path.join(folder, 'blink.png')
    for name, host, blinking in CASES:
        for ticks in range(4):
            run = subprocess.run([replay, '--emu', 'vt220', '--rows', str(ROWS), '--cols', str(COLS), '--png', png,
                                  '--blink-ticks', str(ticks)], input=host, capture_output=True)
            if run.returncode != 0 or 'BLINK' not in run.stdout.decode():
                failures.append('%s, %d ticks: exit %d, output %r' % (name, ticks, run.returncode, run.stdout))
                continue
            blank = cells(png)
            for r in range(ROWS):
                want_blank = r == blinking and ticks % 2 == 1
                for c in range(5):
                    if blank[(r, c)] != want_blank:
                        failures.append('%s, %d ticks: cell %d,%d is %s' %
                                        (name, ticks, r, c, 'blank' if blank[(r, c)] else 'drawn'))
    run = subprocess.run([replay, '--emu', 'vt220', '--rows', '1', '--cols', '4', '--blink-ticks', '-1'],
                         input=b'x', capture_output=True)
    if run.returncode != 2 or b'--blink-ticks wants 0-100000' not in run.stderr:
        failures.append('--blink-ticks -1: exit %d, stderr %r' % (run.returncode, run.stderr))

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('blink ticks ok')
