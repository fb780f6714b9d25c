#!/usr/bin/env python3
"""A new user's first Apply, as the README tells it, on a virtual X server:
from an empty home, start, File > Preferences, Apply with nothing changed,
end, and start twice more. Every start after the first shows no box, opens
the same unconnected 3270 screen as the first, and leaves "default.tpx" byte
for byte as the first start wrote it. Then Connect in the editor, still with
nothing changed: a box says that the host name is missing and where to give
it, and the file stays as it was.
Prints "first apply xvfb ok"; exits 77 when Xvfb is missing.
Usage: first_apply_xvfb_test.py ZEL-SESSION
"""
import os
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb")
home = tempfile.mkdtemp()
started = []


def start(display, name, *steps):
    """One start of the program with its --dump and --messages, ending after
    its last step; its dump and what it printed."""
    dump, out = os.path.join(home, name + ".dump"), os.path.join(home, name + ".out")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=os.path.join(home, "user"),
               XDG_CONFIG_HOME=os.path.join(home, "user", ".config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    with open(out, "w") as log:
        # Without --quit-after the program ends after its last step.
        session = subprocess.Popen([program, "--messages", "--dump", dump] + list(steps), env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        started.append(session)
        try:
            status = session.wait(300)
        except subprocess.TimeoutExpired:
            fail("%s: still running after 300 s" % name, out, dump)
    if status != 0:
        fail("%s: exit %d" % (name, status), out, dump)
    return read(dump).decode("utf-8", "replace"), read(out).decode("utf-8", "replace")


def script(name, text):
    path = os.path.join(home, name)
    with open(path, "w") as f:
        f.write(text)
    return path


try:
    os.makedirs(os.path.join(home, "user"))
    display = xvfb_script.start_x(home, started)
    tpx = os.path.join(home, "user", ".config", "Quillon-ZEL", "default.tpx")
    first_dump, said = start(display, "first", "--grab", os.path.join(home, "first.png"))
    written = read(tpx)
    if not written or "message:" in said:
        fail("the first start wrote no default.tpx or showed a box", os.path.join(home, "first.out"))
    if "title Quillon - Disconnected" not in first_dump.split("\n"):
        fail("the first start connected", os.path.join(home, "first.dump"))

    _, said = start(display, "apply", "--edit-script", script("apply.txt", "end apply\n"))
    if "message:" in said:
        fail("Apply showed a box", os.path.join(home, "apply.out"))
    if read(tpx) != written:
        fail("Apply with nothing changed rewrote default.tpx", tpx)

    for name in ("second", "third"):
        dump, said = start(display, name, "--grab", os.path.join(home, name + ".png"))
        if "message:" in said:
            fail("the %s start showed a box" % name, os.path.join(home, name + ".out"))
        if dump != first_dump:
            fail("the %s start's screen is not the first start's" % name, os.path.join(home, "first.dump"),
                 os.path.join(home, name + ".dump"))
        if read(tpx) != written:
            fail("the %s start rewrote default.tpx" % name, tpx)

    _, said = start(display, "connect", "--edit-script", script("connect.txt", "end connect\n"))
    boxes = [line for line in said.split("\n") if line.startswith("message:")]
    if len(boxes) != 1 or "No host name is set" not in boxes[0] or '"Hostname"' not in boxes[0] \
            or "File > Preferences" not in boxes[0]:
        fail("Connect without a host name did not say what is missing", os.path.join(home, "connect.out"))
    if read(tpx) != written:
        fail("Connect with nothing changed rewrote default.tpx", tpx)
    print("first apply xvfb ok")
finally:
    xvfb_script.end_all(started, home)
