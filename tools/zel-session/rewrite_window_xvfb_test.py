#!/usr/bin/env python3
"""The rewrite window opens inside the screen: zel-session on a virtual X
server of 1280x1024 with a rule document whose "rewriteOptions" ask for an
80x24 rewrite, beside an 800x600 main window. Placed to the right of and
below the main window it would reach past the screen's right and bottom
edges; the whole window, as xdotool reports it, lies on the screen.
Then Connection > Connect (Ctrl+Alt+Shift+C) opens a second session in a
window of its own with its own rewrite window, and closing that session's
window (Ctrl+Shift+W) closes its rewrite window with it: the shown windows
are the two of the first session again, each one a session's.
Connect needs a host name, so the configuration names the text host peer
(the first session opens unconnected, the second connects to it).
Prints "rewrite window xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: rewrite_window_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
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

program, text_peer = sys.argv[1:3]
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


def shown_windows(display):
    """The ids of the shown windows titled "Quillon...", as a set."""
    found = xdotool(display, "search", "--onlyvisible", "--name", "Quillon") or ""
    return set(found.split())


def windows_in_dump(dump):
    """The number of main windows the sessions have, as the dump says."""
    found = re.search(rb"^windows (\d+)$", read(dump), re.M)
    return int(found.group(1)) if found else None


def type_into(display, window, keys):
    """Focuses the window, clicks into its terminal and types the keys."""
    return xdotool(display, "windowfocus", "--sync", window) is not None and \
        xdotool(display, "mousemove", "--window", window, "200", "200", "click", "1") is not None and \
        xdotool(display, "key", keys) is not None


def on_screen(geometry):
    x, y, width, height = geometry
    return x >= 0 and y >= 0 and x + width <= SCREEN_WIDTH and y + height <= SCREEN_HEIGHT


try:
    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(os.path.join(config, "macros"))
    open(os.path.join(config, "macros", "matching-rewrite.json"), "w").write(RULES)
    port = xvfb_script.start_peer(text_peer, os.path.join(home, "received"), started)
    open(os.path.join(config, "default.tpx"), "w").write(
        "[Session]\ndefault=1\nemulate=12\nnode=127.0.0.1\nport=%s\ncommtype=1\n" % port)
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

    # A second session through Connection > Connect, typed into the first
    # session's main window: its window and its rewrite window open.
    before = wait_for(lambda: (lambda w: w if len(w) == 2 else None)(shown_windows(display)))
    if not before:
        fail("not two windows before Connect: %s" % shown_windows(display), dump, errors)
    main = [w for w in before if "Rewrite" not in (xdotool(display, "getwindowname", w) or "")]
    if len(main) != 1 or not type_into(display, main[0], "ctrl+alt+shift+c"):
        fail("xdotool could not type Connect into the main window", errors)
    after = wait_for(lambda: (lambda w: w if len(w) == 4 else None)(shown_windows(display)))
    if not after or not wait_for(lambda: windows_in_dump(dump) == 4):
        fail("Connect did not open a window and its rewrite window: %s" % shown_windows(display), dump, errors)
    opened = [w for w in after - before if "Rewrite" not in (xdotool(display, "getwindowname", w) or "")]
    if len(opened) != 1:
        fail("no new main window among %s" % (after - before,), errors)
    # Its window closed from its own keyboard: its rewrite window goes too.
    if not type_into(display, opened[0], "ctrl+shift+w"):
        fail("xdotool could not type Close Window into the new window", errors)
    if not wait_for(lambda: shown_windows(display) == before, 60):
        fail("after closing the new session's window the windows are %s, not %s" % (shown_windows(display), before),
             dump, errors)
    if not wait_for(lambda: windows_in_dump(dump) == 2, 60):
        fail("the sessions keep %s main windows, not 2" % windows_in_dump(dump), dump, errors)
    session.terminate()
    session.wait(60)
    print("rewrite window xvfb ok")
finally:
    xvfb_script.end_all(started, home)
