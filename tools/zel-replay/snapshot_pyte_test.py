#!/usr/bin/python3
"""zel-replay --snapshot against python3-pyte: for each stream the rewrite
engine's snapshot of a 24 x 80 VT220 screen must hold, cell for cell, what
pyte's screen holds for the same bytes. One snapshot unit per cell: a wide
character's right half reads as a blank (pyte keeps it empty), a combining
mark is joined to its character (pyte keeps the pair in one cell), and a
character past U+FFFF reads as U+FFFD.

usage: snapshot_pyte_test.py ZEL_REPLAY
"""
import subprocess
import sys
import unicodedata

import pyte

ROWS, COLS = 24, 80
CSI = "\x1b["

STREAMS = {
    "text_and_moves": "hello" + CSI + "5;10Hworld" + CSI + "24;75Hlast!",
    "erase_and_scroll": "".join("line %d\r\n" % i for i in range(30)) + CSI + "3;1H" + CSI + "K",
    "wide_characters": CSI + "2;1H\u4e2d\u6587 ok" + CSI + "3;79H\u4e2dX",
    "combining_marks": "cafe\u0301 na\u0308ive e\u0323\u0302x",
    "beyond_bmp": CSI + "4;1Ha\U0001D400b\U00010348c",
    "last_column": CSI + "1;80HZ" + CSI + "24;80HQ",
}


def expected_rows(stream):
    screen = pyte.Screen(COLS, ROWS)
    pyte.ByteStream(screen).feed(stream.encode("utf-8"))
    rows = []
    for y in range(ROWS):
        cells = []
        for x in range(COLS):
            data = screen.buffer[y][x].data
            if data == "":
                data = " "
            data = unicodedata.normalize("NFC", data)
            if ord(data[0]) > 0xFFFF:
                data = "\ufffd"
            cells.append(data[0])
        rows.append("".join(cells))
    return rows


def snapshot_rows(program, stream):
    out = subprocess.run([program, "--emu", "VT220", "--rows", str(ROWS), "--cols", str(COLS), "--snapshot"],
                         input=stream.encode("utf-8"), stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode("utf-8").split("\n")
    if not lines[0].startswith("cursor "):
        raise AssertionError("no cursor line: %r" % lines[0])
    return lines[1:1 + ROWS], lines[1 + ROWS]


def main():
    program = sys.argv[1]
    failed = 0
    summary = "snapshot %d %d" % (ROWS * (COLS + 1), ROWS * (COLS + 2) * 2)
    for name, stream in STREAMS.items():
        got, last = snapshot_rows(program, stream)
        want = expected_rows(stream)
        if last != summary:
            print("%s: %r, expected %r" % (name, last, summary))
            failed += 1
        for row, (g, w) in enumerate(zip(got, want)):
            if g != w:
                print("%s row %d:\n  snapshot %r\n  pyte     %r" % (name, row, g, w))
                failed += 1
    print("%d streams, %d differences" % (len(STREAMS), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
