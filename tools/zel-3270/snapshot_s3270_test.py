#!/usr/bin/env python3
"""zel-3270 --snapshot against s3270: for some cases of the 3270 record
corpus, the rewrite engine's snapshot lines (cells below U+0020 blank,
trailing blanks removed) must be the rows s3270 shows for the same records
(ibm/tests/data/3270/s3270_view.py), top row first.

usage: snapshot_s3270_test.py ZEL_3270 CORPUS_DIR
Skipped (tools/missing_peer.py) when s3270 is not installed.
"""
import os
import shutil
import subprocess
import sys

# The helper beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from missing_peer import missing_peer  # noqa: E402

CASES = ["hello", "data_wraps", "sba_14bit_model4", "erase_write_alternate", "ra_whole_buffer", "sf_kinds",
         "hello_tn3270e"]


def load(path):
    model, ext, tn3270e, records = 1, False, False, []
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("#! model "):
            model = int(line[9:])
        elif line == "#! ext":
            ext = True
        elif line == "#! tn3270e":
            tn3270e = True
        elif line and not line.startswith("#"):
            records.append(line)
    return model, ext, tn3270e, records


def snapshot_rows(program, model, ext, tn3270e, records):
    script = "".join("< " + ("00 00 00 00 00 " if tn3270e else "") + r + "\n" for r in records)
    command = [program, "--model", str(model), "--snapshot"] + (["--ext"] if ext else [])
    out = subprocess.run(command, input=script.encode(), stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode("utf-8").split("\n")
    end = next(i for i, l in enumerate(lines) if l.startswith("snapshot "))
    return [l.rstrip(" ") for l in lines[1:end]], lines[end]


def s3270_rows(view, path, model, ext, tn3270e):
    command = [sys.executable, view, path, "--model", str(model + 1)]
    command += (["--ext"] if ext else []) + (["--tn3270e"] if tn3270e else [])
    out = subprocess.run(command, stdout=subprocess.PIPE, check=True, timeout=60).stdout
    lines = out.decode("utf-8").split("\n")
    return lines[1:lines.index("fields")]


def main():
    program, corpus = sys.argv[1], sys.argv[2]
    if not shutil.which("s3270"):
        missing_peer("s3270 is not installed (package s3270)")
    view = os.path.join(os.path.dirname(corpus.rstrip("/")), "s3270_view.py")
    failed = 0
    for name in CASES:
        path = os.path.join(corpus, name + ".hex")
        model, ext, tn3270e, records = load(path)
        got, summary = snapshot_rows(program, model, ext, tn3270e, records)
        want = s3270_rows(view, path, model, ext, tn3270e)
        rows = len(want)
        columns = 132 if model == 4 else 80
        expected = "snapshot %d %d" % (rows * (columns + 1), rows * (columns + 2) * 2)
        if summary != expected:
            print("%s: %r, expected %r" % (name, summary, expected))
            failed += 1
        if got != want:
            failed += 1
            print("%s:" % name)
            for row in range(max(len(got), len(want))):
                g = got[row] if row < len(got) else None
                w = want[row] if row < len(want) else None
                if g != w:
                    print("  row %d snapshot %r\n         s3270    %r" % (row, g, w))
    print("%d cases, %d differ" % (len(CASES), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
