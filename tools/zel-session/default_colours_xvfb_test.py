#!/usr/bin/env python3
"""The default colours (SGR 39 and 49) as a user sees them: zel-session on a
virtual X server, a VT220 session to a Telnet host on 127.0.0.1 that sets a
red background (and red text), asks for the default colours back, clears
the screen and writes a line, as curses programs such as top do on leaving.

Each configuration (black on white, as the program's first one, and a dark
one) runs once per way back: SGR 0, SGR 49 and SGR 39;49. The window grabs
after 39 and 49 must show the same background and the same text colour as
the grab after SGR 0: the colours of the configuration.
Prints "default colours xvfb ok"; exits 77 when Xvfb is missing.
Usage: default_colours_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
"""
import os
import subprocess
import sys
import tempfile
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script = sys.argv[1], sys.argv[2]
xvfb_script.require("Xvfb")

# name, colour keys of the configuration, its background and text as drawn.
CONFIGURATIONS = [
    ("black on white", "colorfg0=1\ncolorbg0=16\ncolorfg4=15\n", (255, 255, 255), (0, 0, 0)),
    ("green on black", "colorfg0=11\ncolorbg0=1\ncolorfg4=15\n", (0, 0, 0), (0, 255, 0)),
]
# name, the colours set, the way back to the default colours, whether the
# text colour is the configuration's after it (49 alone keeps the red text).
WAYS_BACK = [("SGR 0", "\033[31;41m", "\033[0m", True), ("SGR 49", "\033[41m", "\033[49m", False),
             ("SGR 39;49", "\033[31;41m", "\033[39;49m", True)]
MARK = "back to the defaults"
# Rows of text enough that their ink outnumbers the caret's.
LINES = "".join("%d the quick brown fox jumps over the lazy dog, then back again\r\n" % n for n in range(6))
home = tempfile.mkdtemp()
started = []


def colours(path):
    """The grab's colours, most common first, as (r, g, b)."""
    width, height, step, rows = load(path)
    return Counter(tuple(line[x:x + 3]) for line in rows for x in range(0, width * step, step)).most_common()


try:
    display = xvfb_script.start_x(home, started)
    failures = []
    seen = {}
    # One program at a time: a grab takes the screen's pixels, where a
    # window of another run could stand in front.
    for name, keys, ground, ink in CONFIGURATIONS:
        for way, opening, sequence, configured_text in WAYS_BACK:
            folder = os.path.join(home, "%d" % len(seen))
            config = os.path.join(folder, "config", "Quillon-ZEL")
            os.makedirs(config)
            text = opening + "red\r\n" + sequence + "\033[2J\033[H" + LINES + MARK
            port = xvfb_script.start_peer(peer_script, os.path.join(folder, "received"), started, "--text", text)
            with open(os.path.join(config, "colours.tpx"), "w") as tpx:
                tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                          "lines=24\ncol=80\n%s" % (port, keys))
            grab, errors = os.path.join(folder, "grab.png"), os.path.join(folder, "errors.txt")
            env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=os.path.join(folder, "config"),
                       # libxkbcommon-x11 reads names without a terminating
                       # zero through strndup, which strict string checks report.
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
            env.pop("ZEL_RESOURCE_DIR", None)
            session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--wait-for", MARK,
                                        "--grab", grab], env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
            started.append(session)
            if not wait_for(lambda: os.path.exists(grab) or session.poll() is not None, 300):
                fail("%s, %s: no grab" % (name, way), errors)
            if not os.path.exists(grab):
                fail("%s, %s: the program ended without a grab" % (name, way), errors)
            session.terminate()
            session.wait(60)
            found = colours(grab)
            background = found[0][0]
            # The text's colour: the most common one besides the background.
            text = found[1][0] if len(found) > 1 else None
            seen[(name, way)] = (background, text)
            if background != ground:
                failures.append("%s, %s: the background is #%02x%02x%02x, not the configuration's #%02x%02x%02x"
                                % ((name, way) + background + ground))
            if configured_text and text != ink:
                failures.append("%s, %s: the text is %s, not the configuration's #%02x%02x%02x"
                                % ((name, way, text and "#%02x%02x%02x" % text) + ink))
    for name, _, _, _ in CONFIGURATIONS:
        for way, _, _, configured_text in WAYS_BACK[1:]:
            compared = 2 if configured_text else 1
            if seen[(name, way)][:compared] != seen[(name, "SGR 0")][:compared]:
                failures.append("%s: %s leaves %s, SGR 0 %s" % (name, way, seen[(name, way)], seen[(name, "SGR 0")]))
    if failures:
        fail("\n".join(failures))
    print("default colours xvfb ok")
finally:
    xvfb_script.end_all(started, home)
