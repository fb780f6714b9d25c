#!/usr/bin/env python3
"""A shortcut's key held on after its modifiers are let go types nothing:
zel, the program a user starts, on a virtual X server, a VT220 session to a
host on 127.0.0.1 that keeps what it receives, the on-screen keyboard
("Function Keys") shown.

A click on the strip's F1 (the host gets its sequence), then Ctrl+Shift+K
with xdotool: K pressed with Ctrl and Shift, Ctrl and Shift let go, and K
held until the X server has repeated it as a plain K (xev, watching the
window, sees such a press). Then K is let go and "x" typed: the host gets
the "x" and no "k" before it, and the strip is shown after an even number
of Ctrl+Shift+K presses (the X server repeats those too while Ctrl and
Shift are held on a loaded machine) and hidden after an odd one.
Prints "shortcut repeat xvfb ok"; exits 77 when Xvfb, xdotool, xwd or xev
is missing.
Usage: shortcut_repeat_xvfb_test.py ZEL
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
xvfb_script.require("Xvfb", "xdotool", "xwd", "xev")

home = tempfile.mkdtemp()
started = []
# The strip's ground, in the server's pixel order.
STRIP = b"\xcc\xcc\xcc"
# The centre of the strip's F1 key in a window of 900 by 700; a VT220 sends
# ESC O P for it.
F1 = (173, 590)


def key_presses(log):
    """The key presses xev saw, in order: (state, keycode, keysym name)."""
    return [(int(state, 16), int(code), name) for state, code, name in
            re.findall(rb"KeyPress event,.*?state 0x([0-9a-f]+), keycode (\d+) \(keysym 0x[0-9a-f]+, ([^)]*)\)",
                       read(log), re.S)]


try:
    display = xvfb_script.start_x(home, started)
    host = xvfb_script.RecordingHost()
    host.start()
    settings = ("configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\n"
                "ShowAuxKeyboard=1\nAuxKeyboard=Function Keys\n" % host.port)
    zel, window, output = xvfb_script.start_zel(program, display, home, settings, started)
    xvfb_script.size_window(display, window, 900, 700, output)
    if not wait_for(lambda: host.connection is not None, 300):
        fail("the session did not connect", output)

    def strip_shown():
        picture = xvfb_script.window_grab(display, window, os.path.join(home, "grab.xwd"))
        return picture is not None and picture[2][-1][2] == STRIP

    if not wait_for(strip_shown, 300):
        fail("the on-screen keyboard did not show", output)

    # xev sees the key events the window gets; Shift, which sends nothing,
    # is typed until it shows one, so that xev watches before the keys
    # that count.
    xev_log = os.path.join(home, "xev.txt")
    xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", window, "-event", "keyboard"],
                           env=dict(os.environ, DISPLAY=":" + display), stdout=open(xev_log, "w"),
                           stderr=subprocess.STDOUT)
    started.append(xev)
    if xdotool(display, "windowfocus", "--sync", window) is None:
        fail("xdotool could not focus the main window", output)

    def xev_watches():
        xdotool(display, "key", "shift")
        return wait_for(lambda: key_presses(xev_log), 1)

    if not wait_for(xev_watches, 120):
        fail("xev saw no key of the window", xev_log)

    # The last input before the shortcut is a click on the strip.
    if xdotool(display, "mousemove", "--sync", "--window", window, str(F1[0]), str(F1[1]), "click", "1") is None:
        fail("xdotool could not click the strip", output)
    if not wait_for(lambda: host.got().endswith(b"\x1bOP"), 300):
        fail("the click on F1 sent nothing to the host", output)
    clicked = len(host.got())
    seen = len(key_presses(xev_log))

    if xdotool(display, "keydown", "ctrl+shift+k", "keyup", "ctrl+shift") is None:
        fail("xdotool could not press Ctrl+Shift+K", output)

    def plain_k_repeated():
        presses = key_presses(xev_log)[seen:]
        shortcut = [p for p in presses if p[0] & 5 == 5 and p[2] == b"K"]
        return shortcut and any(p[0] & 5 == 0 and p[1] == shortcut[0][1] for p in presses)

    if not wait_for(plain_k_repeated, 300):
        fail("the X server did not repeat K after Ctrl and Shift were let go", xev_log)
    if xdotool(display, "keyup", "k") is None or xdotool(display, "key", "x") is None:
        fail("xdotool could not let K go or type x", output)
    if not wait_for(lambda: b"x" in host.got()[clicked:], 300):
        fail("the typed x did not reach the host (it got %r)" % host.got(), output)
    typed = host.got()[clicked:]
    presses = key_presses(xev_log)[seen:]
    shortcuts = len([p for p in presses if p[0] & 5 == 5 and p[2] == b"K"])
    repeats = len([p for p in presses if p[0] & 5 == 0 and p[2] == b"k"])
    if typed != b"x":
        fail("after Ctrl+Shift+K (%d presses, then %d of a plain K) the host got %r, not only the x"
             % (shortcuts, repeats, typed), output)
    hidden = shortcuts % 2 == 1
    if not wait_for(lambda: strip_shown() != hidden, 300):
        fail("after %d presses of Ctrl+Shift+K the on-screen keyboard is %s" %
             (shortcuts, "shown" if hidden else "hidden"), output)
    xvfb_script.end_zel(zel)
    print("shortcut repeat xvfb ok")
finally:
    xvfb_script.end_all(started, home)
