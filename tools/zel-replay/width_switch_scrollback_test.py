#!/usr/bin/env python3
"""An 80/132-column switch moves every line of the screen into the
scrollback once, in order, and paints nothing into it: zel-replay
--scrollback --attrs after a VT220 host's listing with reverse video in
force at the switch. Entering 132 columns after 21 lines, three of them
wrapped, the screen's first row the second half of a line whose first half
has scrolled off; leaving 132 columns after lines of 100 letters, which wrap
at 80. The listing is plain text: any attribute digit in the scrollback is
one the switch painted.
Prints "width switch scrollback ok".
Usage: width_switch_scrollback_test.py PATH-TO-ZEL-REPLAY"""
import subprocess
import sys

replay = sys.argv[1]


def line(i, length):
    """Line i of `length` letters, numbered at both ends."""
    return ("L%02d-" % i + "abcdefghijklmnopqrstuvwxyz" * 4)[:length - 4] + "-E%02d" % i


def listing(lines):
    return b"".join(text.encode() + b"\r\n" for text in lines)


entering = [line(i, 100 if i in (1, 8, 15) else 20) for i in range(1, 22)]
leaving = [line(i, 100) for i in range(1, 41)]
# name, host bytes, the rows the scrollback must end with (blank rows left out)
CASES = [
    ("entering 132 columns", listing(entering) + b"\x1b[7m\x1b[?3h", entering),
    ("leaving 132 columns", b"\x1b[?3h" + listing(leaving) + b"\x1b[7m\x1b[?3l",
     [part for text in leaving for part in (text[:80], text[80:])]),
]

failures = []
for name, data, want in CASES:
    run = subprocess.run([replay, "--emu", "vt220", "--rows", "24", "--cols", "80", "--scrollback", "--attrs"],
                         input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if run.returncode != 0:
        failures.append("%s: zel-replay exited %d: %s" % (name, run.returncode, run.stderr.decode()[-2000:]))
        continue
    out = run.stdout.decode().splitlines()
    rows = [text[3:] for text in out if text.startswith("sb|")]
    painted = [text for text in out if text.startswith("sa|") and text != "sa|"]
    held = [text for text in rows if text]
    tail = held[-len(want):]
    if tail != want:
        at = next((i for i, (got, wanted) in enumerate(zip(tail, want)) if got != wanted), min(len(tail), len(want)))
        failures.append("%s: the scrollback's last %d rows differ from row %d: %r, not %r" %
                        (name, len(want), at, tail[at:at + 2], want[at:at + 2]))
    if any(held.count(text) != 1 for text in want):
        failures.append("%s: rows held twice or not at all: %s" % (name, [t for t in want if held.count(t) != 1]))
    if painted:
        failures.append("%s: %d scrollback rows painted, first %s" % (name, len(painted), painted[0]))

if failures:
    print("FAIL:\n" + "\n".join(failures))
    sys.exit(1)
print("width switch scrollback ok")
