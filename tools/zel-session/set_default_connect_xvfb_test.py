#!/usr/bin/env python3
"""Reaching a host in the README's order, in the program on a virtual X
server, from an empty home: File > Preferences, "+", the new row, "VT220"
on the Emulation page (in one case), Telnet (already shown chosen), the
host and port of a listener of the test's own, "Set Default" (in the other
case), then "Connect" (the editor is grabbed before Connect, kept where
ZEL_KEEP_GRABS says). The tab connects, and the file holds the Telnet the
page showed ("commtype=1", not the default's 7, which the editor lists as
"Local"). After Set Default the next start connects too: the
configuration the user changed is marked configured though Set Default
wrote it first.
Prints "set default connect xvfb ok"; exits 77 when Xvfb or xdotool is
missing.
Usage: set_default_connect_xvfb_test.py ZEL
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = os.path.abspath(sys.argv[1])
xvfb_script.require("Xvfb", "xdotool")
home = tempfile.mkdtemp()
started = []

MAIN = "^Quillon - "
EDITOR = "Connection Settings"
# Places in the editor, which has a fixed size: the buttons below the list
# and the pages, and the Connection page's controls (the page starts at
# 212, 35 in the dialog).
ADD = (23, 451)
SET_DEFAULT = (100, 451)
EMULATION_TAB = (344, 22)
CONNECT = (390, 456)
FIRST_ROW = (100, 35)
TELNET = (380, 125)
HOSTNAME = (420, 156)
PORT = (400, 186)


class Listener:
    """A host that takes connections and holds them; counts them."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.held = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.held.append(connection)


def windows(display, pattern):
    found = xdotool(display, "search", "--onlyvisible", "--name", pattern)
    return found.split() if found else []


def start(display, name):
    out = os.path.join(home, name + ".out")
    user = os.path.join(home, "user")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=user,
               XDG_CONFIG_HOME=os.path.join(user, ".config"), XDG_DATA_HOME=os.path.join(user, ".local", "share"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    zel = subprocess.Popen([program], env=env, cwd=home, stdout=open(out, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    main = wait_for(lambda: windows(display, MAIN) or zel.poll() is not None)
    if not main or zel.poll() is not None:
        fail(name + ": no main window", out)
    return zel, main[0], out


def click(display, window, place, out):
    if xdotool(display, "mousemove", "--window", window, str(place[0]), str(place[1]), "click", "1") is None:
        fail("xdotool could not click in the editor", out)


def menu_open(display):
    """A menu is a window of the program's class without a WM_NAME."""
    ours = set((xdotool(display, "search", "--onlyvisible", "--class", "Quillon-ZEL") or "").split())
    return ours - set(windows(display, "."))


def configurations():
    folder = os.path.join(home, "user", ".config", "Quillon-ZEL")
    return {name: read(os.path.join(folder, name)).decode("utf-8", "replace")
            for name in os.listdir(folder) if name.endswith(".tpx")}


def reach_host(display, host, name, set_default):
    """One way through the editor, from an empty home of its own."""
    global home
    home = tempfile.mkdtemp(dir=scratch)
    zel, main, out = start(display, name + "-first")

    # File > Preferences: the menu opens with the mouse (the terminal view
    # takes keys as the host's); Preferences is the third entry from its end.
    def menu():
        xdotool(display, "mousemove", "--window", main, "20", "8", "click", "1")
        return wait_for(lambda: menu_open(display), 2)
    if not wait_for(menu, 120):
        fail("the File menu did not open", out)
    xdotool(display, "key", "End", "Up", "Up", "Return")
    editor = wait_for(lambda: windows(display, "^%s$" % re.escape(EDITOR)))
    if not editor:
        fail("no settings editor", out)
    editor = editor[0]
    xdotool(display, "windowfocus", "--sync", editor)

    # "+" adds "New Connection" below the default; the list then takes the
    # keyboard and Down selects the new row.
    before = set(configurations())
    click(display, editor, ADD, out)
    if not wait_for(lambda: len(configurations()) == len(before) + 1):
        fail("'+' wrote no configuration", out)
    added = (set(configurations()) - before).pop()
    click(display, editor, FIRST_ROW, out)
    xdotool(display, "key", "Down")
    if not wait_for(lambda: "ConfigTitle=New Connection\n" in configurations().get(added, "")
                    and xvfb_script.window_grab(display, editor, os.path.join(home, "editor.xwd"))):
        fail("the new row is not there", out)
    if not set_default:
        # The Emulation page gives its list the keyboard; typing picks the
        # row by its name. Back on the Connection page by Ctrl+Shift+Tab.
        click(display, editor, EMULATION_TAB, out)
        xdotool(display, "type", "--delay", "20", "VT220")
        xdotool(display, "key", "ctrl+shift+Tab")
    click(display, editor, TELNET, out)
    for place, text in ((HOSTNAME, "127.0.0.1"), (PORT, str(host.port))):
        click(display, editor, place, out)
        xdotool(display, "key", "ctrl+a", "BackSpace")
        xdotool(display, "type", "--delay", "20", text)
    if set_default:
        click(display, editor, SET_DEFAULT, out)
        # Set Default writes the row, the default mark and the host with it.
        if not wait_for(lambda: re.search(r"^default=1$", configurations().get(added, ""), re.M)
                        and re.search(r"^node=127\.0\.0\.1$", configurations()[added], re.M)):
            fail("Set Default did not write the new row as the default:\n" + configurations().get(added, ""), out)
    if not xvfb_script.window_png(display, editor, os.path.join(home, "before-connect.png")):
        fail("no grab of the editor", out)
    held = len(host.held)
    click(display, editor, CONNECT, out)
    if not wait_for(lambda: not windows(display, "^%s$" % re.escape(EDITOR))):
        fail("the editor stayed after Connect", out)
    if not wait_for(lambda: len(host.held) == held + 1):
        fail("Connect did not reach the host", out)
    text = configurations()[added]
    if not re.search(r"^configured=1$", text, re.M):
        fail("Connect left the configuration unconnected:\n" + text, out)
    if not re.search(r"^commtype=1$", text, re.M):
        fail("the page showed Telnet, the file holds another type:\n" + text, out)
    if not set_default and not re.search(r"^emulate=12$", text, re.M):
        fail("VT220 was not chosen:\n" + text, out)
    zel.terminate()
    zel.wait(60)
    if not set_default:
        return

    # The next start opens the default and connects it at once.
    zel, main, out = start(display, name + "-second")
    if not wait_for(lambda: len(host.held) == held + 2, 60):
        fail("the next start did not connect the configuration set up", out)
    zel.terminate()
    zel.wait(60)


scratch = home
try:
    display = xvfb_script.start_x(home, started)
    host = Listener()
    reach_host(display, host, "set-default", True)
    reach_host(display, host, "vt220", False)
    print("set default connect xvfb ok")
finally:
    xvfb_script.end_all(started, scratch)
