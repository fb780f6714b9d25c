#!/usr/bin/env python3
"""The main window opens again at the size the user left it, also after a
session that had a rewrite window: zel-session on a virtual X server with the
README's rule document (saved as macros/matching-login.json, its
"rewriteOptions" open the "Quillon - Rewrite" window), a Telnet host on
127.0.0.1, the main window resized to 900x700, then File > Exit
(Ctrl+Alt+Shift+Q typed with xdotool). The next start's main window is
900x700 again.
Then a size stored under "mainwindow/rect" that runs past the 1280x1024
screen where the window opens, or is larger than the screen: the whole
window lies on the screen, at the stored size where that fits, as large as
the screen where it does not.
Prints "main window size xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: main_window_size_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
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

program, peer_script = sys.argv[1], sys.argv[2]
xvfb_script.require("Xvfb", "xdotool")

RULES = ('{"rewriteOptions": {"w": 40, "h": 5},\n'
         ' "screenOptions": {"dataThreshold": 0},\n'
         ' "screens": [{"description": "log-in prompt",\n'
         '              "matches": [{"regex": "login: *(?:\\\\n *)*\\\\z", "location": "all"}],\n'
         '              "destinations": [{"proc": "SendUTF8String", "args": "zeltest\\r"},\n'
         '                               {"rewrite": [{"text": "Log-in name sent", "location": [1, 1]}]}]}]}\n')
WIDTH, HEIGHT = 900, 700
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
# A stored size, and the size the window must open at on the screen.
STORED_SIZES = [
    ((1170, 900), (1170, 900)),
    ((1250, 1000), (1250, 1000)),
    ((1400, 1100), (SCREEN_WIDTH, SCREEN_HEIGHT)),
]
home = tempfile.mkdtemp()
started = []


def main_window(display):
    """The shown window titled "Quillon..." that is not the rewrite window."""
    found = xdotool(display, "search", "--onlyvisible", "--name", "Quillon") or ""
    for window in found.split():
        name = xdotool(display, "getwindowname", window) or ""
        if name.startswith("Quillon") and "Rewrite" not in name:
            return window
    return None


def window_geometry(display, window):
    """(x, y, width, height) of the window, or None."""
    geometry = xdotool(display, "getwindowgeometry", window) or ""
    at = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
    size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
    return tuple(int(v) for v in at.groups() + size.groups()) if at and size else None


def window_size(display, window):
    geometry = xdotool(display, "getwindowgeometry", window) or ""
    size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
    return (int(size.group(1)), int(size.group(2))) if size else None


def start_session(display, config, name, steps):
    dump, errors = os.path.join(home, name + "-dump.txt"), os.path.join(home, name + "-errors.txt")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.dirname(config),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    session = subprocess.Popen([program, "--dump", dump, "--quit-after", "300"] + steps, env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    return session, dump, errors


def start_host():
    return xvfb_script.start_peer(peer_script, os.path.join(home, "received"), started, "--text", "login: ")


try:
    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(os.path.join(config, "macros"))
    open(os.path.join(config, "macros", "matching-login.json"), "w").write(RULES)

    def write_tpx(port):
        with open(os.path.join(config, "login.tpx"), "w") as tpx:
            tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                      "lines=24\ncol=80\nMBMode=1\n" % port)

    write_tpx(start_host())
    session, dump, errors = start_session(display, config, "first",
                                          ["--resize", "%dx%d" % (WIDTH, HEIGHT), "--wait-for", "login:",
                                           "--mirror"])
    if not wait_for(lambda: re.search(rb"^windows 2$", read(dump), re.M)):
        fail("the rewrite window never opened", dump, errors)
    window = wait_for(lambda: main_window(display) if window_size(display, main_window(display) or "0") ==
                      (WIDTH, HEIGHT) else None)
    if not window:
        fail("the main window was never %dx%d" % (WIDTH, HEIGHT), dump, errors)
    # File > Exit from the main window's keyboard.
    if xdotool(display, "windowfocus", "--sync", window) is None or \
            xdotool(display, "mousemove", "--window", window, "200", "200", "click", "1") is None or \
            xdotool(display, "key", "ctrl+alt+shift+q") is None:
        fail("xdotool could not type into the main window", errors)
    try:
        session.wait(120)
    except subprocess.TimeoutExpired:
        fail("File > Exit did not end the program", dump, errors)
    # The next start: the main window as the user left it.
    write_tpx(start_host())
    session, dump, errors = start_session(display, config, "second", ["--wait-for", "login:"])
    window = wait_for(lambda: main_window(display))
    if not window:
        fail("no main window at the next start", dump, errors)
    size = wait_for(lambda: window_size(display, window))
    if size != (WIDTH, HEIGHT):
        fail("the main window opened at %s, not %dx%d" % (size, WIDTH, HEIGHT), os.path.join(config, "Quillon-ZEL.conf"))
    session.terminate()
    session.wait(60)

    # Stored sizes that the place the window opens at cannot hold.
    for stored, expected in STORED_SIZES:
        placed_config = os.path.join(home, "placed-%dx%d" % stored, "Quillon-ZEL")
        os.makedirs(placed_config)
        with open(os.path.join(placed_config, "Quillon-ZEL.conf"), "w") as conf:
            conf.write("[mainwindow]\nrect=@Rect(0 0 %d %d)\n" % stored)
        session, dump, errors = start_session(display, placed_config, "placed-%dx%d" % stored, [])
        window = wait_for(lambda: main_window(display))
        if not window:
            fail("no main window with the stored size %dx%d" % stored, dump, errors)

        def placed():
            geometry = window_geometry(display, window)
            if not geometry:
                return None
            x, y, width, height = geometry
            inside = x >= 0 and y >= 0 and x + width <= SCREEN_WIDTH and y + height <= SCREEN_HEIGHT
            return geometry if inside and (width, height) == expected else None

        if not wait_for(placed, 30):
            fail("with the stored size %dx%d the main window is at x %s, y %s, %sx%s, not %dx%d inside the %dx%d "
                 "screen" % (stored + tuple(window_geometry(display, window) or (None,) * 4) + expected +
                             (SCREEN_WIDTH, SCREEN_HEIGHT)), dump, errors)
        session.terminate()
        session.wait(60)
    print("main window size xvfb ok")
finally:
    xvfb_script.end_all(started, home)
