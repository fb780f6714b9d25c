#!/usr/bin/env python3
"""The main window opens again at the size the user left it, also after a
session that had a rewrite window: zel-session on a virtual X server with the
README's rule document (saved as macros/matching-login.json, its
"rewriteOptions" open the "Quillon - Rewrite" window), a Telnet host on
127.0.0.1, the main window resized to 900x700, then File > Exit
(Ctrl+Alt+Shift+Q typed with xdotool). The next start's main window is
900x700 again.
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
    print("main window size xvfb ok")
finally:
    xvfb_script.end_all(started, home)
