#!/usr/bin/env python3
"""A Wyse-family session's text as a user sees it: zel-session on a virtual
X server, a session to a Telnet host on 127.0.0.1 that sends a row of text
and a row with a horizontal and a vertical line character, then moves the
cursor far below them and writes "end" there.

The same host text is shown in a VT220 session and in each emulation of the
Wyse 50 family and the Wyse 60; the view is grabbed once "end" shows. The
text row must be drawn pixel for pixel as the VT220 draws it (antialiasing's
last bits aside), and so must the line row where the emulation's graphics set
has those lines.
Prints "wyse text xvfb ok"; exits 77 when Xvfb is missing.
Usage: wyse_text_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
"""
import os
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script = sys.argv[1], sys.argv[2]
xvfb_script.require("Xvfb")

TEXT = "hello world 123 WYSE ~!@#"
# Row 21, column 1: far below the rows compared, so the cursor is never among them.
WYSE_END = "\x1b=" + chr(32 + 20) + chr(32 + 0) + "end"
# name, the setting's emulation number, the line row's bytes (None: not
# compared), the cursor move and "end". Each starts with its clear.
SESSIONS = [
    ("VT220", 12, "a\x1b(0qx\x1b(Bb", "\x1b[21;1Hend"),
    ("WYSE50", 17, "a\x1bH:\x1bH6b", WYSE_END),
    ("WYSE60", 18, "a\x1bH:\x1bH6b", WYSE_END),
    ("WYSE60-25", 19, "a\x1bH:\x1bH6b", WYSE_END),
    ("ADDSVP", 28, "a\x1bH:\x1bH6b", WYSE_END),
    ("TVI950", 9, "a\x1b$kj\x1b%b", WYSE_END),
    ("TVI925", 8, "a\x1b$kj\x1b%b", WYSE_END),
    ("TVI912", 7, None, WYSE_END),
    ("ADM1", 0, None, WYSE_END),
    ("WYCOL", 29, None, WYSE_END),
]
home = tempfile.mkdtemp()
started = []


def grab(display, name, emulate, lines, end):
    """The rows of pixels of the view with the session's text."""
    folder = os.path.join(home, name)
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    clear = "\x1b[H\x1b[2J" if name == "VT220" else "\x1b*"
    text = clear + TEXT + "\r\n" + (lines or "ab") + "\r\n" + end
    # No --clear: the VT220's clear would be text or another command to a Wyse;
    # each session's text starts with its own.
    peer = subprocess.Popen([sys.executable, peer_script, "--log", os.path.join(folder, "received"),
                             "--text", text], stdout=subprocess.PIPE)
    started.append(peer)
    announced = peer.stdout.readline().decode()
    if not announced.startswith("PORT "):
        fail("%s: the host peer did not start: %s" % (name, announced))
    with open(os.path.join(config, "wyse.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=%d\n"
                  "lines=24\ncol=80\n" % (announced.split()[1], emulate))
    errors = os.path.join(folder, "errors.txt")
    picture = os.path.join(folder, "view.png")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--wait-for", "end",
                                "--grab", picture], env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: os.path.exists(picture) or session.poll() is not None, 300) \
            or not os.path.exists(picture):
        fail("%s: no grab of the view" % name, errors)
    # The grab is written whole before the next step; the program then ends.
    session.terminate()
    session.wait(60)
    peer.terminate()
    peer.wait(60)
    width, height, step, rows = load(picture)
    return [[bytes(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows]


def row_differs(line, other):
    """Whether a pixel of the row differs by more than the last bits of
    antialiasing: where two neighbouring glyphs' soft edges meet, the order
    in which runs of cells are blended may round a pixel one level apart."""
    return line != other and any(abs(a - b) > 8 for p, q in zip(line, other) for a, b in zip(p, q))


def ink_rows(picture):
    """The pixel rows that hold anything but the top left pixel's colour."""
    back = picture[0][-40]
    return [y for y, line in enumerate(picture) if any(p != back for p in line[:-40])]


try:
    display = xvfb_script.start_x(home, started)
    reference = None
    failures = []
    for name, emulate, lines, end in SESSIONS:
        picture = grab(display, name, emulate, lines, end)
        if reference is None:
            reference = picture
            inked = ink_rows(picture)
            # The text row's ink, then the line row, whose vertical line
            # spans its cell: the first gap in the ink ends the text row.
            text_bottom = next(y for y, after in zip(inked, inked[1:]) if after > y + 1)
            line_top = inked[inked.index(text_bottom) + 1]
            # Rows start at the view's top: the line row ends as far below
            # its top as its top lies below the view's.
            compared = 2 * line_top
            if compared * 3 > len(picture):
                fail("VT220: the rows reach too far down the view (%d of %d pixel rows)" % (compared, len(picture)))
            continue
        if len(picture) != len(reference) or len(picture[0]) != len(reference[0]):
            failures.append("%s: the view is %dx%d, the VT220's %dx%d" % (name, len(picture[0]), len(picture),
                                                                        len(reference[0]), len(reference)))
            continue
        bottom = compared if lines else line_top
        differing = [y for y in range(bottom) if row_differs(picture[y], reference[y])]
        if any(y < line_top for y in differing):
            failures.append("%s: the text row is drawn other than the VT220 draws it" % name)
        elif differing:
            failures.append("%s: the line characters are drawn other than the VT220 draws them" % name)
    if failures:
        fail("\n".join(failures))
    print("wyse text xvfb ok")
finally:
    xvfb_script.end_all(started, home)
