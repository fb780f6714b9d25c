#!/usr/bin/env python3
"""Connection > Connect in zel, the program a user starts, on a virtual X
server: its configuration, a VT220 Telnet session to the text host peer
written by hand without "configured" (so the start leaves the tab
unconnected), is opened in a new window by the command, once by its key
Ctrl+Alt+Shift+C and once through the menu. The new window connects: its
title says so, it shows the peer's "hello world" (grabbed for a person to
look at, kept where ZEL_KEEP_GRABS says) and what is typed into it reaches
the peer's log. The first window stays "Disconnected".
Prints "connect command xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: connect_command_xvfb_test.py ZEL TEXT-HOST-PEER
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, windows, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, text_peer = sys.argv[1:3]
xvfb_script.require("Xvfb", "xdotool")
home = tempfile.mkdtemp()
started = []

DISCONNECTED = "^Quillon - Disconnected$"
CONNECTED = "^Quillon - Connected to 127\\.0\\.0\\.1$"


def by_key(display, main, output):
    if xdotool(display, "windowfocus", "--sync", main) is None or \
            xdotool(display, "key", "--clearmodifiers", "ctrl+alt+shift+c") is None:
        fail("xdotool could not type Ctrl+Alt+Shift+C", output)


def by_menu(display, main, output):
    """From the File menu, Right moves to Edit, then to Connection, whose
    first entry, Connect, is then the active one."""
    xvfb_script.open_file_menu(display, main, output)
    xdotool(display, "key", "Right", "Right", "Return")


try:
    display = xvfb_script.start_x(home, started)
    for name, command in (("Ctrl+Alt+Shift+C", by_key), ("the menu", by_menu)):
        folder = os.path.join(home, name.replace(" ", "-").replace("+", "-"))
        os.makedirs(folder)
        log = os.path.join(folder, "peer.log")
        port = xvfb_script.start_peer(text_peer, log, started)
        # As a user writes it: no "configured", which counts as 0.
        zel, main, output = xvfb_script.start_zel(
            program, display, folder, "node=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\n" % port,
            started)
        if not wait_for(lambda: main in windows(display, DISCONNECTED)):
            fail("%s: the start's window is not \"Disconnected\"" % name, output)
        command(display, main, output)
        connected = wait_for(lambda: windows(display, CONNECTED))
        if not connected:
            fail("%s: Connect opened no connected window (windows: %s)"
                 % (name, xdotool(display, "search", "--onlyvisible", "--name", "^Quillon") or "none"), output)
        window = connected[0]
        if window == main:
            fail("%s: Connect connected the current window instead of a new one" % name, output)
        if not xvfb_script.window_png(display, window, os.path.join(folder, "connected.png")):
            fail("%s: no grab of the new window" % name, output)
        if xdotool(display, "windowfocus", "--sync", window) is None or \
                xdotool(display, "type", "--delay", "20", "typed42") is None or \
                xdotool(display, "key", "Return") is None:
            fail("%s: xdotool could not type into the new window" % name, output)
        if not wait_for(lambda: b"typed42\r" in read(log)):
            fail("%s: what was typed into the new window did not reach the host" % name, log, output)
        if main not in windows(display, DISCONNECTED):
            fail("%s: the first window did not stay \"Disconnected\"" % name, output)
        xvfb_script.end_zel(zel)
    print("connect command xvfb ok")
finally:
    xvfb_script.end_all(started, home)
