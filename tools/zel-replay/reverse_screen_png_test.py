#!/usr/bin/env python3
"""zel-replay --png draws a reverse screen (CSI ? 5 h) whole: letters,
the spaces between words and every erased cell alike, and the screen set
back (CSI ? 5 l) as the same text shows on a screen never reversed.

For each case, the text written with the screen reversed keeps the plain
picture's background in at most a tenth of the picture's pixels, and the
text with the screen set back is the plain picture pixel for pixel.
Prints "reverse screen png ok".
Usage: reverse_screen_png_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile
from collections import Counter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from png_read import load  # noqa: E402

replay = sys.argv[1]
HIDE = b'\x1b[?25l'
# name, emulation, --colors (None: zel-replay's own), the text before the
# screen is reversed, the text written while it is.
CASES = [
    ('vt100 text and spaces', 'vt100', None, b'line one gypq_\r\n', b' after\r\n'),
    ('vt220 text and spaces', 'vt220', None, b'line one gypq_\r\n', b' after\r\n'),
    ('vt220 black on white', 'vt220', '0,0', b'line one gypq_\r\n', b' after\r\n'),
    ('erased screen and line', 'vt220', None, b'line one gypq_', b'\x1b[2J\x1b[2;3Hx\x1b[1K\x1b[4;1Hy\x1b[K'),
    ('scrolled lines', 'vt220', None, b'top\r\n', b'\x1b[6;1Hlast\r\n\r\nz'),
    ('ansi colours', 'ansi', None, b'\x1b[31mred\x1b[0m ', b'\x1b[7m rev \x1b[0m\r\n'),
]


def picture(folder, emulation, colours, text):
    png = os.path.join(folder, 'screen.png')
    command = [replay, '--emu', emulation, '--rows', '6', '--cols', '30', '--png', png]
    if colours:
        command += ['--colors', colours]
    run = subprocess.run(command, input=HIDE + text, capture_output=True)
    if run.returncode != 0:
        raise SystemExit('FAIL: zel-replay exit %d: %s' % (run.returncode, run.stderr.decode('utf-8', 'replace')))
    width, height, step, rows = load(png)
    return [bytes(line[x:x + 3]) for line in rows for x in range(0, width * step, step)]


failures = []
with tempfile.TemporaryDirectory() as folder:
    for name, emulation, colours, before, under in CASES:
        plain = picture(folder, emulation, colours, before + under)
        reversed_ = picture(folder, emulation, colours, before + b'\x1b[?5h' + under)
        back = picture(folder, emulation, colours, before + b'\x1b[?5h' + under + b'\x1b[?5l')
        ground = Counter(plain).most_common(1)[0][0]
        kept = sum(1 for pixel in reversed_ if pixel == ground)
        if kept * 10 > len(reversed_):
            failures.append('%s: reversed, %d of %d pixels keep the background #%s'
                            % (name, kept, len(reversed_), ground.hex()))
        differ = sum(1 for a, b in zip(back, plain) if a != b)
        if differ or len(back) != len(plain):
            failures.append('%s: set back, %d pixels differ from the screen never reversed' % (name, differ))
if failures:
    print('FAIL: ' + '\n'.join(failures))
    sys.exit(1)
print('reverse screen png ok')
