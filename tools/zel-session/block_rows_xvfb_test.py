#!/usr/bin/env python3
"""The last row of a session window as whole as the first at every window
height: zel-session on a virtual X server, "my_user gypq_" on the first and
on the last row of a 3270 and a 5250 screen (from the loopback host) and of
a VT220 screen (from the text host peer), the window grabbed at heights from
600 to 1100 pixels. Some of these heights leave a remainder that makes the
fitted cell taller than the status line's share of the window.

On each grab the ink of the last row's text, the underscore and the
descenders included, is that of the first row's, pixel row for pixel row.
The 5250 and VT220 windows lay out their rows their own way and are held
to the same.
Prints "block rows xvfb ok"; exits 77 when Xvfb is missing.
Usage: block_rows_xvfb_test.py ZEL-SESSION LOOPBACK-HOST TEXT-HOST-PEER
"""
import os
import subprocess
import sys
import tempfile
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import pixels  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

session_program, loopback_host, text_peer = sys.argv[1:4]
xvfb_script.require("Xvfb")

# Window heights; under the menu bar 641, 745, 875, 901, 979, 1005 and
# 1083 leave the remainder that makes a fitted 3270 cell taller than the
# status line's share.
HEIGHTS = [600, 641, 700, 745, 800, 875, 901, 979, 1005, 1024, 1083, 1100]
WIDTH = 1280
TEXT = "my_user gypq_"
# "my_user gypq_" in code page 037.
EBCDIC = [0x94, 0xA8, 0x6D, 0xA4, 0xA2, 0x85, 0x99, 0x40, 0x87, 0xA8, 0x97, 0x98, 0x6D]
# Ink is a pixel well apart from the background.
LEVEL = 96


def hexes(data):
    return " ".join("%02x" % b for b in data)


# The text stands from column 41 on; the cursor, the input field and the
# scroll bar stay out of the columns looked at.
COLUMN = 41
# The 3270 buffer address codes of 6-bit values.
CODES = ([0x40] + list(range(0xC1, 0xCA)) + list(range(0x4A, 0x51)) + list(range(0xD1, 0xDA))
         + list(range(0x5A, 0x62)) + list(range(0xE2, 0xEA)) + list(range(0x6A, 0x70)) + list(range(0xF0, 0xFA))
         + list(range(0x7A, 0x80)))


def sba(row, column):
    """3270 Set Buffer Address to a row and column (from 1) of 80."""
    address = (row - 1) * 80 + column - 1
    return [0x11, CODES[address >> 6], CODES[address & 63]]


# 3270 Erase/Write: the text in a protected field on row 1 and on row 24,
# the cursor in an input field at row 12, column 2.
RECORD_3270 = hexes([0xF5, 0xC3] + sba(1, COLUMN - 1) + [0x1D, 0x60] + EBCDIC + sba(24, COLUMN - 1) + [0x1D, 0x60]
                    + EBCDIC + sba(12, 1) + [0x1D, 0x40, 0x13])


def record_5250():
    """5250 Clear Unit and Write to Display: the text at row 1 and at row 24,
    an input field at row 12, column 2, then Read MDT Fields."""
    body = ([0x04, 0x40, 0x04, 0x11, 0x00, 0x08, 0x11, 0x01, COLUMN] + EBCDIC + [0x11, 0x18, COLUMN] + EBCDIC
            + [0x11, 0x0C, 0x01, 0x1D, 0x40, 0x00, 0x20, 0x00, 0x14, 0x04, 0x52, 0x00, 0x00])
    header = [0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03]
    length = 2 + len(header) + len(body)
    return hexes([length >> 8, length & 0xFF] + header + body)


# The VT220 screen: the text on the first and the last row; the peer's line
# end leaves the cursor at the start of row 13.
VT_TEXT = "\x1b[H\x1b[2J\x1b[1;%dH%s\x1b[99;%dH%s\x1b[12;1H" % (COLUMN, TEXT, COLUMN, TEXT)
home = tempfile.mkdtemp()
started = []


def text_runs(where, path):
    """The ink of the grab's columns from a third of its width to the scroll
    bar, where only the text and the status line are drawn: the first two
    runs of pixel rows holding ink, each as (top, the rows' ink masks)."""
    width, height, rows = pixels(path)
    back = Counter(p for line in rows for p in line).most_common(1)[0][0]
    masks = ["".join("#" if max(abs(a - b) for a, b in zip(p, back)) > LEVEL else "."
                     for p in line[width // 3:width - 40]) for line in rows]
    runs, top = [], None
    for y, mask in enumerate(masks + [""]):
        if "#" in mask and top is None:
            top = y
        elif "#" not in mask and top is not None:
            runs.append((top, masks[top:y]))
            top = None
    # The status line's rule is one pixel row; the text is taller.
    runs = [run for run in runs if len(run[1]) > 2]
    if len(runs) < 2 or runs[1][0] < height * 3 // 4:
        fail("%s: no text on the first and the last row (ink from pixel rows %s)" % (where, [r[0] for r in runs]))
    return runs[0], runs[1]


def failures_of(where, path):
    (first_top, first), (last_top, last) = text_runs(where, path)
    if len(last) != len(first):
        return ["%s: the last row's text is %d pixel rows high (from y %d), the first row's %d (from y %d)"
                % (where, len(last), last_top, len(first), first_top)]
    for y, (a, b) in enumerate(zip(first, last)):
        if a != b:
            return ["%s: pixel row %d of the last row's text differs from the first row's:\n%s\n%s"
                    % (where, y, b.rstrip("."), a.rstrip("."))]
    return []


def session_failures(name, emulate, port):
    """The screen in a session window grabbed at every height."""
    config = os.path.join(home, name, "config", "Quillon-ZEL")
    os.makedirs(config)
    with open(os.path.join(config, "a.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=%d\n"
                  % (port, emulate))
    errors = os.path.join(home, name + "-errors.txt")
    grabs = [(h, os.path.join(home, "%s-%dx%d.png" % (name, WIDTH, h))) for h in HEIGHTS]
    steps = []
    for h, path in grabs:
        steps += ["--resize", "%dx%d" % (WIDTH, h), "--grab", path]
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, name, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([session_program, "--quit-after", "900", "--wait-for", "my_user"] + steps, env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    failures = []
    for h, path in grabs:
        # A grab is written whole under another name, then renamed.
        if not wait_for(lambda: os.path.exists(path) or session.poll() is not None, 300) or not os.path.exists(path):
            fail("%s: no grab at %dx%d" % (name, WIDTH, h), errors)
        failures += failures_of("%s %dx%d" % (name, WIDTH, h), path)
    session.terminate()
    session.wait(60)
    return failures


def block_host(name, record):
    records = os.path.join(home, name + ".records")
    with open(records, "w") as f:
        f.write(record + "\n")
    host = subprocess.Popen([sys.executable, loopback_host, records], stdout=subprocess.PIPE, stdin=subprocess.PIPE)
    started.append(host)
    announced = host.stdout.readline().decode()
    if not announced.startswith("port "):
        fail("the loopback host did not start: " + announced)
    return announced.split()[1]


try:
    # Room for the tallest window below where the window system puts it.
    display = xvfb_script.start_x(home, started, "1400x1400")
    failures = session_failures("3270", 24, block_host("3270", RECORD_3270))
    failures += session_failures("5250", 22, block_host("5250", record_5250()))
    vt_port = xvfb_script.start_peer(text_peer, os.path.join(home, "received"), started, "--text", VT_TEXT)
    failures += session_failures("vt220", 12, vt_port)
    if failures:
        fail("\n".join(failures))
    print("block rows xvfb ok")
finally:
    xvfb_script.end_all(started, home)
