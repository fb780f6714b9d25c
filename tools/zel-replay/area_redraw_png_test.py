#!/usr/bin/env python3
"""zel-replay --png: a sequence that changes a row or an area of cells at
once draws every cell it changes, to the last row and column: the picture
drawn as the bytes arrive is the picture of the same screen redrawn whole.
Usage: area_redraw_png_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile

replay = sys.argv[1]
ROWS, COLS = 6, 20
CASES = [
    ('vt420_fill_one_row', 'VT420', b'\x1b[88;2;3;2;10$x'),
    ('vt420_fill_area', 'VT420', b'\x1b[88;2;3;4;10$x'),
    ('vt420_copy_rectangle', 'VT420', b'abcdef\r\nghijkl\x1b[1;1;2;6;1;4;3;1$v'),
    ('wyse50_attribute_spread', 'WYSE50', b'abcdef\r\n\x1b="(\x1bG4xy\r\nnext'),
    ('wyse50_clear_unprotected', 'WYSE50', b'abcdef\x1b)PROT\x1b(ghij\r\nklm\x1b&\x1b:'),
]


def draw(folder, name, emulation, host, options=()):
    png = os.path.join(folder, name + '.png')
    run = subprocess.run([replay, '--emu', emulation, '--rows', str(ROWS), '--cols', str(COLS), '--png', png]
                         + list(options), input=host, capture_output=True)
    if run.returncode != 0:
        print('%s: exit %d: %s' % (name, run.returncode, run.stderr.decode('utf-8', 'replace')))
        sys.exit(1)
    with open(png, 'rb') as picture:
        return picture.read()


failures = []
with tempfile.TemporaryDirectory() as folder:
    blank = draw(folder, 'blank', 'VT420', b'')
    for name, emulation, host in CASES:
        arrived = draw(folder, name, emulation, host)
        # A resize to the same size draws the whole screen again.
        whole = draw(folder, name + '-whole', emulation, host, ['--resize', '%dx%d' % (ROWS, COLS)])
        if whole == blank:
            failures.append('%s: the sequence changed nothing on the screen' % name)
        elif arrived != whole:
            failures.append('%s: cells the sequence changed are not drawn as it arrives' % name)

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('area redraw png ok')
