#!/usr/bin/env python3
"""Compares two PNG pictures of the same size pixel by pixel.

Prints "size W H" and then "same", or "diff LEFT TOP RIGHT BOTTOM", the
smallest box (right and bottom exclusive) holding every pixel that differs.
Reads the 8-bit RGB and RGBA pictures Qt writes, with nothing but zlib.
Exit status 1 when a file cannot be read or the sizes differ.
"""
import struct
import sys
import zlib


def load(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    at, idat = 8, b""
    width = height = depth = colour = None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or colour not in (2, 6):
        raise ValueError("%s: only 8-bit RGB and RGBA pictures are read" % path)
    step = 3 if colour == 2 else 4
    stride = width * step
    raw = zlib.decompress(idat)
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, step, rows


def main():
    try:
        first, second = load(sys.argv[1]), load(sys.argv[2])
    except (OSError, ValueError, IndexError, zlib.error) as error:
        sys.stderr.write("png_diff: %s\n" % error)
        return 1
    width, height, step, rows = first
    if (width, height) != second[:2]:
        sys.stderr.write("png_diff: the sizes differ\n")
        return 1
    print("size %d %d" % (width, height))
    box = None
    for y in range(height):
        a, b = rows[y], second[3][y]
        if a == b and step == second[2]:
            continue
        for x in range(width):
            if a[x * step:x * step + 3] != b[x * second[2]:x * second[2] + 3]:
                box = [x, y, x + 1, y + 1] if box is None else [
                    min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1)]
    print("same" if box is None else "diff %d %d %d %d" % tuple(box))
    return 0


if __name__ == "__main__":
    sys.exit(main())
