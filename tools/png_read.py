"""Reads the 8-bit RGB and RGBA PNG pictures Qt writes, with nothing but
zlib: the test scripts' one PNG reader."""
import struct
from collections import Counter
import zlib


def load(path):
    """(width, height, bytes per pixel, rows of pixel bytes); ValueError or
    zlib.error on a file it cannot read."""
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


def pixels(path):
    """(width, height, rows of (r, g, b))."""
    width, height, step, rows = load(path)
    return width, height, [[tuple(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows]


def background(picture):
    """The colour most pixels of a picture from pixels() have."""
    width, height, rows = picture
    return Counter(p for line in rows for p in line).most_common(1)[0][0]


def ink_bands(picture, right):
    """The runs of pixel rows (top, bottom) that hold a pixel other than the
    background left of x = right, top to bottom."""
    width, height, rows = picture
    back = background(picture)
    inked = [any(p != back for p in rows[y][:right]) for y in range(height)]
    bands, top = [], None
    for y, has in enumerate(inked + [False]):
        if has and top is None:
            top = y
        elif not has and top is not None:
            bands.append((top, y - 1))
            top = None
    return bands
