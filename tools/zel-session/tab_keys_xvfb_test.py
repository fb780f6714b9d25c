#!/usr/bin/env python3
"""Select Previous / Next Tab from a real X keyboard: zel-session on a virtual
X server with a local-echo session that shows a typed word, then a second tab
(New Emulator Tab), then Ctrl+Shift+[ and Ctrl+Shift+] typed with xdotool on
a US keyboard, which the Window menu shows as Ctrl+Shift+{ and Ctrl+Shift+}.
The dump's rows, those of the current tab, show which tab is current: the
word is back after Ctrl+Shift+[ and gone again after Ctrl+Shift+].
Prints "tab keys xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: tab_keys_xvfb_test.py ZEL-SESSION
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

WORD = b"zqxfirst"
home = tempfile.mkdtemp()
started = []


def dump_says(dump, pattern):
    return re.search(pattern, read(dump), re.M)


try:
    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(config)
    # Not connected; what is typed shows through the local echo ("mode").
    open(os.path.join(config, "default.tpx"), "w").write("[Session]\ndefault=1\nemulate=12\nmode=1\n")
    dump, keys, errors = (os.path.join(home, name) for name in ("dump.txt", "keys.txt", "errors.txt"))
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.dirname(config),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    session = subprocess.Popen([program, "--messages", "--dump", dump, "--keylog", keys, "--quit-after", "300",
                                "--type", WORD.decode(), "--wait-for", WORD.decode(), "--key", "Ctrl+Shift+T"],
                               env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    # The second tab is current: its rows do not hold the word.
    if not wait_for(lambda: dump_says(dump, rb"^tabs 2$") and WORD not in read(dump)):
        fail("no second tab became current", dump, errors)
    window = wait_for(lambda: (xdotool(display, "search", "--onlyvisible", "--name", "Quillon") or "").split()[:1])
    if not window:
        fail("no main window on the X server", errors)
    window = window[0]
    if xdotool(display, "windowfocus", "--sync", window) is None or \
            xdotool(display, "mousemove", "--window", window, "200", "200", "click", "1") is None:
        fail("xdotool could not reach the main window", errors)
    # The view has the keyboard once a key reaches the key log: a probe
    # (Shift, which sends nothing and switches nothing) would not show it,
    # so a space, typed into the second tab, is the probe.
    before = len(read(keys))

    def probe():
        xdotool(display, "key", "space")
        return wait_for(lambda: len(read(keys)) > before, 1)

    if not wait_for(probe, 60):
        fail("no key reached the view", keys, errors)
    # Each key, had it reached the terminal, would log its control character.
    steps = [("ctrl+shift+bracketleft", True, b"key 0x1b\n", "Ctrl+Shift+{ (Select Previous Tab)"),
             ("ctrl+shift+bracketright", False, b"key 0x1d\n", "Ctrl+Shift+} (Select Next Tab)")]
    for key, first_tab, as_terminal_key, name in steps:
        if xdotool(display, "key", key) is None:
            fail("xdotool could not type " + key, errors)
        if not wait_for(lambda: (WORD in read(dump)) == first_tab):
            fail("%s did not switch the tab" % name, dump, keys, errors)
        if as_terminal_key in read(keys):
            fail("%s also reached the terminal" % name, keys)
    session.terminate()
    session.wait(60)
    print("tab keys xvfb ok")
finally:
    xvfb_script.end_all(started, home)
