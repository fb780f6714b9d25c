#!/usr/bin/env python3
"""zel-replay --png writes the screen the host bytes leave: every cell that
holds a character shows a glyph, the same character the same glyph, and every
blank cell only the background; a PNG that cannot be written is exit status 1.
Usage: png_test.py PATH-TO-ZEL-REPLAY"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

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
    """Rows of (r, g, b, a) tuples of an 8-bit RGB or RGBA PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit('%s is not a PNG file' % path)
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6):
        sys.exit('unexpected PNG form: depth %d colour type %d' % (depth, colour))
    step = 4 if colour == 6 else 3
    stride = width * step
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + step]) + ((255,) if step == 3 else ()) for x in range(0, stride, step)])
        previous = line
    return rows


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
