#!/usr/bin/env python3
"""A font size changed in the settings editor while the view is scrolled
back, as a user meets it on a virtual X server: a VT220 session with Extend
lines/columns on to a Telnet host this script plays, which writes 80 lines
("ext 000" to "ext 079", the cursor left on the last). The user turns the
mouse wheel up over the view (xdotool) until the first line shows, then the
editor's Emulation page gets another Font Size and Apply. The user turns the
wheel down as far as it goes: the view shows the live screen again, its
last line "ext 079" with the cursor on it, without any output of the host.
Prints "font size scrollback xvfb ok"; exits 77 when Xvfb or xdotool is
missing.
Usage: font_size_scrollback_xvfb_test.py ZEL-SESSION
"""
import os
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

# name, the font size before, the one the editor applies
CASES = [("font size 10 to 16", 10, 16), ("font size 8 to 14", 8, 14)]
LINES = 80


def dump_of(path):
    """The dump's rows and cursor: (rows, cursor row) or None before it has both."""
    lines = read(path).decode("utf-8", "replace").split("\n")
    cursor = [line for line in lines if line.startswith("cursor ")]
    sizes = [line for line in lines if line.startswith("size ")]
    if not cursor or not sizes:
        return None
    rows = int(sizes[0].split()[1])
    at = lines.index(cursor[0])
    return lines[at + 1:at + 1 + rows], int(cursor[0].split()[1]), sizes[0]


def run(name, before, after, home, started, display, problems):
    folder = os.path.join(home, "%d-%d" % (before, after))
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    host = xvfb_script.RecordingHost()
    host.start()
    with open(os.path.join(config, "default.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\n"
                  "vextend=1\nvextendFontSize=%d\n" % (host.port, before))
    script = os.path.join(folder, "apply.txt")
    with open(script, "w") as f:
        f.write("page 1\nset fontSize %d\nend apply\n" % after)
    dump, output = os.path.join(folder, "dump.txt"), os.path.join(folder, "out.txt")
    edit_now, end_now = os.path.join(folder, "edit-now"), os.path.join(folder, "end-now")
    session = subprocess.Popen([program, "--messages", "--dump", dump, "--wait-file", edit_now, "--edit-script",
                                script, "--wait-file", end_now], env=xvfb_script.program_env(display, folder),
                               stdout=open(output, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: host.connection is not None or session.poll() is not None, 300) \
            or session.poll() is not None:
        fail("%s: the session did not connect to the host" % name, output)
    window = xvfb_script.main_window(display, session, output)
    xvfb_script.size_window(display, window, 1000, 700, output)
    host.writes(b"\x1b[H\x1b[2J" + b"\r\n".join(b"ext %03d" % i for i in range(LINES)), output)
    last = "ext %03d" % (LINES - 1)
    if not wait_for(lambda: (lambda shown: shown and last in shown[0])(dump_of(dump)), 120):
        fail("%s: the host's lines did not show" % name, output, dump)

    def wheel(button):
        """Far more turns of the wheel over the view than the history has rows."""
        geometry = xdotool(display, "getwindowgeometry", window) or ""
        size = geometry.split("Geometry: ")[-1].split()[0].split("x") if "Geometry: " in geometry else ["600", "400"]
        if xdotool(display, "mousemove", "--window", window, str(int(size[0]) // 2), str(int(size[1]) // 2),
                   "click", "--repeat", "40", "--delay", "20", button) is None:
            fail("%s: xdotool could not turn the wheel" % name, output)

    wheel("4")
    if not wait_for(lambda: (lambda shown: shown and "ext 000" in shown[0])(dump_of(dump)), 120):
        fail("%s: the wheel did not scroll the view back to the first line" % name, output, dump)
    size_before = dump_of(dump)[2]
    open(edit_now, "w").close()
    if not wait_for(lambda: (lambda shown: shown and shown[2] != size_before)(dump_of(dump)), 120):
        fail("%s: Apply of the font size %d did not change the rows (%s)" % (name, after, size_before), output, dump)
    wheel("5")

    def live():
        shown = dump_of(dump)
        return shown and 0 <= shown[1] < len(shown[0]) and shown[0][shown[1]] == last

    if not wait_for(live, 60):
        shown = dump_of(dump)
        problems.append("%s: the wheel down as far as it goes shows the rows %s ... %s, the cursor's row %r, "
                        "not the live screen's last line %r with the cursor on it" % (
                            name, shown[0][0].strip(), shown[0][-1].strip(),
                            shown[0][shown[1]] if 0 <= shown[1] < len(shown[0]) else None, last))
        print("FAIL: " + problems[-1])
    xvfb_script.window_png(display, window, os.path.join(folder, "after.png"))
    open(end_now, "w").close()
    try:
        session.wait(120)
    except subprocess.TimeoutExpired:
        fail("%s: the session did not end after its last step" % name, output)


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    problems = []
    for name, before, after in CASES:
        run(name, before, after, home, started, display, problems)
    if problems:
        sys.exit(1)
    print("font size scrollback xvfb ok")
finally:
    xvfb_script.end_all(started, home)
