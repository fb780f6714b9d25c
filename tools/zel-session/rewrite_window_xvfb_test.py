#!/usr/bin/env python3
"""The rewrite window opens inside the screen: zel-session on a virtual X
server of 1280x1024 with a rule document whose "rewriteOptions" ask for an
80x24 rewrite, beside an 800x600 main window. Placed to the right of and
below the main window it would reach past the screen's right and bottom
edges; the whole window, as xdotool reports it, lies on the screen.
Prints "rewrite window xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: rewrite_window_xvfb_test.py ZEL-SESSION
"""
import os
import re
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool")

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
RULES = ('{"rewriteOptions": {"w": 80, "h": 24},\n'
         ' "screens": [{"description": "never seen",\n'
         '              "matches": [{"regex": "no such text", "location": "all"}],\n'
         '              "destinations": [{"rewrite": [{"text": "MIRROR", "location": [1, 1]}]}]}]}\n')
home = tempfile.mkdtemp()
started = []


def rewrite_geometry(display):
    """(x, y, width, height) of the shown "Quillon - Rewrite" window."""
    found = xdotool(display, "search", "--onlyvisible", "--name", "Rewrite") or ""
    for window in found.split():
        geometry = xdotool(display, "getwindowgeometry", window) or ""
        at = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if at and size:
            return tuple(int(v) for v in (at.group(1), at.group(2), size.group(1), size.group(2)))
    return None


def on_screen(geometry):
    x, y, width, height = geometry
    return x >= 0 and y >= 0 and x + width <= SCREEN_WIDTH and y + height <= SCREEN_HEIGHT


try:
    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(os.path.join(config, "macros"))
    open(os.path.join(config, "macros", "matching-rewrite.json"), "w").write(RULES)
    open(os.path.join(config, "default.tpx"), "w").write("[Session]\ndefault=1\nemulate=12\n")
    dump, mirror, errors = (os.path.join(home, name) for name in ("dump.txt", "mirror.txt", "errors.txt"))
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.dirname(config),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    session = subprocess.Popen([program, "--messages", "--dump", dump, "--dump-mirror", mirror, "--quit-after", "300",
                                "--mirror"],
                               env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: re.search(rb"^size 24 80$", read(mirror), re.M)):
        fail("no 80x24 rewrite window", mirror, dump, errors)
    geometry = wait_for(lambda: rewrite_geometry(display))
    if not geometry:
        fail("the rewrite window is not on the X server", mirror, errors)
    # Large enough that the place beside the main window cannot hold it.
    if geometry[2] < SCREEN_WIDTH - 820 + 1 and geometry[3] < SCREEN_HEIGHT - 600 + 1:
        fail("the rewrite window (%s) would fit beside the main window anyway" % (geometry,))
    placed = wait_for(lambda: (lambda g: g if g and on_screen(g) else None)(rewrite_geometry(display)), 30)
    if not placed:
        fail("the rewrite window at x %d, y %d, %dx%d reaches past the %dx%d screen" %
             (geometry + (SCREEN_WIDTH, SCREEN_HEIGHT)), mirror, errors)
    session.terminate()
    session.wait(60)
    print("rewrite window xvfb ok")
finally:
    xvfb_script.end_all(started, home)
