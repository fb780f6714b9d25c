#!/usr/bin/env python3
"""A key typed into a 3270 session after a long silence reaches the loopback
host (ibm/tests/data/3270/loopback_host.py) the window tests use: the host
keeps its client for as long as its standard input stays open, as the
tests that grab a window for minutes on a loaded machine need.

zel-session (offscreen) connects to the host, whose Erase/Write puts a
protected "ABC" on row 1 and the cursor in an input field on row 2. Once
the host has seen the screen taken, nothing passes between them for 40
seconds, longer than the host used to wait for its client; then the test
gives zel-session the go-ahead to type "Q" and Enter, and the host must
print the Enter record with the "Q". Prints "block silent host ok".
Usage: block_silent_host_test.py ZEL-SESSION LOOPBACK-HOST
"""
import os
import subprocess
import sys
import tempfile
import time

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, loopback_host = sys.argv[1:3]

# Erase/Write: "ABC" protected at the screen's start, an input field from
# row 2 (address 80), the cursor after its attribute.
SCREEN = "f5 c3 11 40 40 1d 60 c1 c2 c3 11 c1 50 1d 40 13"
# The silence, in seconds: longer than the 30 s the host once waited.
SILENCE = 40

home = tempfile.mkdtemp()
started = []
try:
    host = xvfb_script.LoopbackHost(loopback_host, SCREEN + "\n", home, started)

    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(config)
    with open(os.path.join(config, "default.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=24\n"
                  % host.port)
    dump, errors, go = (os.path.join(home, name) for name in ("dump.txt", "errors.txt", "go"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(home, "config"))
    session = subprocess.Popen([program, "--dump", dump, "--wait-for", "ABC",
                                "--wait-file", go, "--type", "Q", "--key", "Return", "--wait-file", go + ".done"],
                               env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: "sent" in host.lines and b"ABC" in read(dump) or session.poll() is not None):
        fail("the host's screen did not reach zel-session (%s)" % host.log(), dump, errors)
    # The silence under test, not a wait for the program: nothing is asked
    # of either side meanwhile.
    time.sleep(SILENCE)
    open(go, "w").close()
    if not wait_for(lambda: host.records() or session.poll() is not None):
        fail("after %d s of silence the Enter did not reach the host (%s)" % (SILENCE, host.log()), dump, errors)
    record = host.records()
    # Enter (0x7D) with the field's "Q" (0xD8 in code page 037).
    if not record or not record[0].startswith("7d") or "d8" not in record[0]:
        fail("the host got %s, not Enter with the Q" % record, dump, errors)
    open(go + ".done", "w").close()
    session.wait(120)
    print("block silent host ok")
finally:
    xvfb_script.end_all(started, home)
