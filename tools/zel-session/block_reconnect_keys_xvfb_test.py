#!/usr/bin/env python3
"""Keys typed ahead for one 3270 host do not reach the next host of the same
tab, in zel (the program a user starts) on a virtual X server.

A 3270 session (24 by 80, "vextend" off) to the loopback TN3270 host
(ibm/tests/data/3270/loopback_host.py), whose screen has an input field
with the cursor in it. Enter locks the keyboard ("X SYSTEM") and the host
does not answer; "abc" typed then waits for the host. The first host
closes the connection, or the user chooses Connection > Disconnect (by its
key), and the user connects again in the same tab (F7, bound to the
connect procedure by the key map); the host takes the new connection as a
second host with the same screen. "Z" and Enter there: the second host gets the field with
"Z" alone, not "abcZ".

The keys reach the session in the order they were typed, but the first
host's close may come before them: the test waits until the session's
keyboard trace (a trace file named in the program's settings) shows the
three letters taken before it ends the first session.
Prints "block reconnect keys xvfb ok"; exits 77 when Xvfb or xdotool is
missing.
Usage: block_reconnect_keys_xvfb_test.py ZEL LOOPBACK-HOST
"""
import json
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, loopback_host = sys.argv[1:3]
xvfb_script.require("Xvfb", "xdotool")

# Erase/Write that restores the keyboard: "ABC" protected at the screen's
# start, an input field from row 2 (address 80), the cursor after its
# attribute.
SCREEN = "f5 c3 11 40 40 1d 60 c1 c2 c3 11 c1 50 1d 40 13\n"
# Enter with the field's "Z" (0xE9 in code page 037) after the Set Buffer
# Address of the field's first cell (81).
FIELD_Z = "11c1d1e9"
TRACE_MASK_KEYBOARD = 0x100
TRACE_ROUTE_FILE = 4

home = tempfile.mkdtemp()
started = []


def keys_taken(trace):
    """How many keys the 3270 session took, by its keyboard trace."""
    return read(trace).count(b"3270 key 0x")


def client_records(host, client):
    """The records the host's client (0 the first) sent, as hex."""
    found, clients = [], -1
    for line in host.lines:
        if line == "sent":
            clients += 1
        elif line.startswith("< ") and clients == client:
            found.append(line[2:])
    return found


def case(how, problems):
    folder = os.path.join(home, how)
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(os.path.join(config, "macros"))
    with open(os.path.join(config, "macros", "keymap.json"), "w") as keymap:
        json.dump({"<F7>": {"proc": "TAV_PROC_CONNECT"}}, keymap)
    trace = os.path.join(folder, "trace.txt")
    with open(os.path.join(config, "Quillon-ZEL.conf"), "w") as conf:
        conf.write("[debug]\nmask=%d\nroute=%d\ntrace_output=%s\n" % (TRACE_MASK_KEYBOARD, TRACE_ROUTE_FILE, trace))
    # One host for both connections, so the port stays its own between them.
    host = xvfb_script.LoopbackHost(loopback_host, SCREEN, folder, started, "--clients", "2")
    zel, window, output = xvfb_script.start_zel(
        program, display, folder, "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=24\nlines=24\ncol=80\n"
        "vextend=0\n" % host.port, started)
    if not wait_for(lambda: host.lines.count("sent") == 1, 300):
        problems.append("the first host's screen did not reach the program (%s)" % host.log())
        return
    xvfb_script.focus_and_press(display, window, "Return", how, output)
    if not wait_for(lambda: client_records(host, 0), 300):
        problems.append("Enter did not reach the first host (%s)" % host.log())
        return
    # The keyboard is locked now: the letters wait for the first host.
    if xdotool(display, "type", "--delay", "50", "abc") is None:
        problems.append("xdotool could not type")
        return
    if not wait_for(lambda: keys_taken(trace) >= 4, 300):
        problems.append("the session did not take the letters: %s" % read(trace)[-2000:])
        return

    if how == "disconnect":
        xvfb_script.focus_and_press(display, window, "ctrl+alt+shift+d", how, output)
    else:
        host.next_client()
    xvfb_script.await_title(display, window, "Disconnected", how, output)
    xvfb_script.focus_and_press(display, window, "F7", how, output)
    if not wait_for(lambda: host.lines.count("sent") == 2, 300):
        problems.append("the second host's screen did not reach the program (%s)" % host.log())
        return
    xvfb_script.await_title(display, window, "Connected", how, output)
    xvfb_script.focus_and_press(display, window, "Z", how, output)
    xvfb_script.focus_and_press(display, window, "Return", how, output)
    if not wait_for(lambda: client_records(host, 1), 300):
        problems.append("Enter did not reach the second host (%s)" % host.log())
        return
    record = client_records(host, 1)[0]
    if not record.startswith("7d") or not record.endswith(FIELD_Z):
        problems.append("the second host got %s, not Enter with the field's Z alone (...%s)" % (record, FIELD_Z))
    xvfb_script.end_zel(zel)


try:
    display = xvfb_script.start_x(home, started)
    xvfb_script.run_cases([("the host closes", "close"), ("Connection > Disconnect", "disconnect")], case,
                          "block reconnect keys xvfb ok")
finally:
    xvfb_script.end_all(started, home)
