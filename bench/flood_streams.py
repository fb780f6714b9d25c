#!/usr/bin/env python3
"""Writes one of the flood benchmarks' host streams, SIZE MB long.

ascii: dense 80-column rows, every row full to the last column, then CR LF.
sgr: coloured words, a rendition change every few characters, as `ls --color`
     or a highlighting pager gives.
cjk: UTF-8 rows of 30 Chinese characters (two cells each) and a Latin word.
short: short rows of 1 to 12 characters, as `seq` or `ls -1` gives.
Each begins by clearing the screen, the same bytes for every terminal.
Usage: flood_streams.py ascii|sgr|cjk|short SIZE_MB FILE
"""
import sys


def ascii_rows(i):
    line = ("%d " % i).encode()
    return line + bytes(65 + (len(line) + j + i) % 26 for j in range(80 - len(line))) + b"\r\n"


def sgr_rows(i):
    out = bytearray()
    for word in range(8):
        colour = i * 8 + word
        out += b"\x1b[1;3%dmword\x1b[0m \x1b[4;4%dmtext\x1b[m " % (1 + colour % 7, colour % 8)
    return bytes(out) + b"\r\n"


def cjk_rows(i):
    # Some 3,000 characters, about what running Chinese text uses.
    text = "".join(chr(0x4E00 + (i * 31 + k * 7) % 3000) for k in range(30))
    return (text + " text \r\n").encode("utf-8")


def short_rows(i):
    return (("%d" % (i * 7919)) * 3)[: 1 + i % 12].encode() + b"\r\n"


ROWS = {"ascii": ascii_rows, "sgr": sgr_rows, "cjk": cjk_rows, "short": short_rows}

kind, megabytes, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = megabytes << 20
rows = ROWS[kind]
out = bytearray(b"\x1b[H\x1b[2J")
i = 0
while len(out) < size:
    out += rows(i)
    i += 1
# Cut at a row's end, so that no stream ends inside a sequence or a character.
end = out.rfind(b"\n", 0, size) + 1
out = out[:end]
out += b" " * (size - len(out))
with open(path, "wb") as stream:
    stream.write(out[:size])
