#!/usr/bin/env python3
"""The Wyse 60's code-page characters as a user sees them: zel-session on a
virtual X server, a session to a host on 127.0.0.1 that sends box drawing
and Greek letters as 8-bit bytes (CD CD ..., C4 ..., C9 CD CD CD BB, E1 E0
E2 E3: "═══ ─── ╔═══╗ ßαΓπ"), and a row of them in reverse and underline
followed by plain letters.

The host sends its rows only once the view has its size (the test types
"go!" after the first grab), so the first grab shows what the session drew
as the bytes came; the view is then made larger and brought back to its
size, which draws every row again from the screen's cells. In WYSE60 and
WYSE60-25 the rows as first drawn are the rows drawn again, and the plain
row is the WYSE50's (antialiasing's last bits aside).
Prints "wyse60 codepage xvfb ok"; exits 77 when Xvfb is missing.
Usage: wyse60_codepage_xvfb_test.py ZEL-SESSION
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb")

BOXES = b"\xcd" * 8 + b" " + b"\xc4" * 6 + b" \xc9\xcd\xcd\xcd\xbb \xe1\xe0\xe2\xe3"
# Reverse (ESC G 4) and underline (ESC G 8) go with each character written.
ATTRIBUTES = b"\x1bG4\xcd\xcd\xcd ab\x1bG8\xc4\xc4 cd\x1bG0 e"
# Row 21, column 1: far below the rows compared, so the cursor is never among them.
END = b"\x1b=" + bytes([32 + 20, 32]) + b"end"
# name, the setting's emulation number, the rows sent.
SESSIONS = [
    ("WYSE50", 17, BOXES),
    ("WYSE60", 18, BOXES + b"\r\n" + ATTRIBUTES),
    ("WYSE60-25", 19, BOXES + b"\r\n" + ATTRIBUTES),
]
home = tempfile.mkdtemp()
started = []


def host(listener, rows, problems):
    """Clears the screen and shows "wait"; sends the rows once "go!" comes."""
    try:
        listener.settimeout(300)
        connection, _ = listener.accept()
        connection.settimeout(300)
        connection.sendall(b"\x1b*wait")
        received = b""
        while b"go!" not in received:
            chunk = connection.recv(4096)
            if not chunk:
                problems.append("the session closed before its go-ahead")
                return
            received += chunk
        connection.sendall(b"\x1b*" + rows + b"\r\n" + END)
        # Open until the session ends.
        while connection.recv(4096):
            pass
    except OSError as error:
        problems.append("host: %s" % error)


def pixels(path):
    width, height, step, rows = load(path)
    return [[bytes(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows]


def grab(display, name, emulate, rows):
    """The view as first drawn and as drawn again after the size went and came back."""
    folder = os.path.join(home, name)
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    problems = []
    peer = threading.Thread(target=host, args=(listener, rows, problems), daemon=True)
    peer.start()
    with open(os.path.join(config, "wyse.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=%d\n"
                  "lines=24\ncol=80\n" % (listener.getsockname()[1], emulate))
    errors = os.path.join(folder, "errors.txt")
    first, again, ready = (os.path.join(folder, n + ".png") for n in ("first", "again", "ready"))
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    # Each grab also lets the window system take the resize before it.
    session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--wait-for", "wait",
                                "--grab", ready, "--type", "go!", "--wait-for", "end", "--grab", first,
                                "--resize", "1000x700", "--grab", os.path.join(folder, "larger.png"),
                                "--resize", "800x600", "--grab", again],
                               env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: os.path.exists(again) or session.poll() is not None, 300) \
            or not os.path.exists(again):
        fail("%s: no grab after the resize %s" % (name, "; ".join(problems)), errors)
    session.terminate()
    session.wait(60)
    listener.close()
    return pixels(first), pixels(again)


def row_differs(line, other):
    """Whether a pixel of the row differs by more than the last bits of
    antialiasing."""
    return line != other and any(abs(a - b) > 8 for p, q in zip(line, other) for a, b in zip(p, q))


def first_band(picture):
    """The pixel rows from the top to the first one without ink after ink:
    the first text row's, which the box corners reach down through."""
    back = picture[0][-40]
    inked = False
    for y, line in enumerate(picture):
        has_ink = any(p != back for p in line[:-40])
        if inked and not has_ink:
            return y
        inked = inked or has_ink
    return len(picture)


try:
    display = xvfb_script.start_x(home, started)
    failures = []
    reference = None
    for name, emulate, rows in SESSIONS:
        first, again = grab(display, name, emulate, rows)
        if reference is None:
            reference = first
            band = first_band(first)
            if band * 6 > len(first):
                fail("WYSE50: the first row reaches too far down the view (%d of %d pixel rows)"
                     % (band, len(first)))
            continue
        if len(first) != len(again) or len(first[0]) != len(again[0]):
            failures.append("%s: the view is %dx%d after the resize, %dx%d before"
                            % (name, len(again[0]), len(again), len(first[0]), len(first)))
            continue
        # The two rows sent, with room below them; the cursor is far lower.
        redrawn = [y for y in range(3 * band) if row_differs(first[y], again[y])]
        if redrawn:
            failures.append("%s: pixel rows %d-%d as first drawn differ from the same rows drawn again"
                            % (name, redrawn[0], redrawn[-1]))
        if any(row_differs(first[y], reference[y]) for y in range(band)):
            failures.append("%s: the box and Greek row is drawn other than the WYSE50 draws it" % name)
    if failures:
        fail("\n".join(failures))
    print("wyse60 codepage xvfb ok")
finally:
    xvfb_script.end_all(started, home)
