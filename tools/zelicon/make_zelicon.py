#!/usr/bin/env python3
"""Writes zelicon.png, the program's icon: a 128 by 128 terminal window with a
prompt and a caret, drawn here so the picture is the project's own.

    python3 tools/zelicon/make_zelicon.py src/lib/pgl/zelicon.png
"""
import struct
import sys
import zlib

SIZE = 128


def pixel_at(x, y):
    # Rounded dark screen on a transparent ground, a light frame, a green
    # "> _" prompt.
    r = 14
    inside = r <= x < SIZE - r or r <= y < SIZE - r
    if not inside:
        cx = r if x < r else SIZE - 1 - r
        cy = r if y < r else SIZE - 1 - r
        inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if not inside:
        return (0, 0, 0, 0)
    if x < 6 or y < 6 or x >= SIZE - 6 or y >= SIZE - 6:
        return (200, 206, 214, 255)
    if 6 <= y < 22:
        return (200, 206, 214, 255)  # title bar
    # the ">" of the prompt
    if 30 <= x < 58 and 44 <= y < 84:
        dy = abs(y - 64)
        if abs((x - 30) - (20 - dy)) < 5 and dy <= 20:
            return (64, 224, 112, 255)
    # the caret
    if 66 <= x < 98 and 76 <= y < 84:
        return (64, 224, 112, 255)
    return (24, 28, 36, 255)


def png(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(png(SIZE, SIZE, pixel_at))
