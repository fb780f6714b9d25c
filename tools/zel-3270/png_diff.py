#!/usr/bin/env python3
"""Compares two PNG pictures of the same size pixel by pixel.

Prints "size W H" and then "same", or "diff LEFT TOP RIGHT BOTTOM", the
smallest box (right and bottom exclusive) holding every pixel that differs.
With a third argument Y, only the rows from Y down are compared (a check of
what differs below a row the pictures are known to differ in).
Reads the 8-bit RGB and RGBA pictures Qt writes, with nothing but zlib.
Exit status 1 when a file cannot be read or the sizes differ.
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402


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
    first_row = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    for y in range(first_row, height):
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
