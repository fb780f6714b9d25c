#!/usr/bin/env python3
"""The screen a host leaves when it closes, as a user sees it in zel (the
program a user starts) on a virtual X server: a VT220 session of 24 by 80
("vextend" off) to a Telnet host on 127.0.0.1 that this script plays.

The host sends 100 numbered lines, far more than one read of the session
takes, and closes. Once the window's title says "Disconnected", the view
(grabbed from outside with xwd) shows the last 23 lines: it is the view of a
second run whose host sends the same lines and stays connected, grabbed once
the host has the answer to a status request sent after them (every line is
in the cells then) and the first row holds text (the lines are drawn). The
cursor's row at the bottom is left out of the comparison: the caret blinks
there.
Prints "last screen xvfb ok"; exits 77 when Xvfb, xdotool or xwd is missing.
Usage: last_screen_xvfb_test.py ZEL
"""
import os
import socket
import sys
import tempfile
import threading

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

ROWS, COLUMNS = 24, 80
LINES = b"".join(b"line %03d of the host's last screen, then it closes\r\n" % n for n in range(1, 101))
STATUS_REQUEST, STATUS_ANSWER = b"\x1b[5n", b"\x1b[0n"
home = tempfile.mkdtemp()
started = []


def host(listener, closes, done):
    """Sends the lines; then closes, or asks for the terminal's status and
    stays connected once it has the answer. The done file says it is over."""
    listener.settimeout(300)
    try:
        connection, _ = listener.accept()
    except OSError:
        return
    with connection:
        connection.sendall(LINES)
        if closes:
            connection.shutdown(socket.SHUT_RDWR)
            open(done, "w").close()
            return
        connection.sendall(STATUS_REQUEST)
        received = b""
        connection.settimeout(300)
        while STATUS_ANSWER not in received:
            try:
                got = connection.recv(4096)
            except OSError:
                return
            if not got:
                return
            received += got
        open(done, "w").close()
        # Kept open until the script ends: a closed connection is the other
        # run's case.
        wait_for(lambda: False, 600)


def first_row_drawn(view):
    """The first cell row holds text: the last lines are drawn, not only
    the start banner in the rows further down."""
    width, height, rows = view
    return bool(xvfb_script.ink_x(rows, 0, height // ROWS, width * 9 // 10))


def grab(name, closes):
    """zel's view once its host is done and the screen is drawn."""
    folder = os.path.join(home, name)
    done = os.path.join(folder, "host-done")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    threading.Thread(target=host, args=(listener, closes, done), daemon=True).start()
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\nlines=%d\ncol=%d\nvextend=0\n" % (
        listener.getsockname()[1], ROWS, COLUMNS)
    zel, window, output = xvfb_script.start_zel(program, display, folder, settings, started)
    xvfb_script.size_window(display, window, 800, 600, output)
    if not wait_for(lambda: os.path.exists(done), 300):
        fail("%s: the host did not get through its lines" % name, output)
    if closes and not wait_for(lambda: "Disconnected" in (xdotool(display, "getwindowname", window) or ""), 300):
        fail("%s: the window's title never said Disconnected" % name, output)
    # A closed connection's screen is drawn by then or never: a bounded wait.
    view = xvfb_script.settled_view(display, window, os.path.join(folder, "view.xwd"), first_row_drawn, output,
                                    120 if closes else 300)
    xvfb_script.end_zel(zel)
    listener.close()
    return view


try:
    display = xvfb_script.start_x(home, started)
    # One program at a time: a grab takes the screen's pixels, where a
    # window of another run could stand in front.
    connected = grab("connected", False)
    closed = grab("closed", True)
    width, height, rows = closed
    if (width, height) != connected[:2]:
        fail("the views differ in size: %dx%d closed, %dx%d connected" % (width, height, *connected[:2]))
    # Every row but the cursor's, the last. The cells are whole pixels tall
    # from the view's top, and the view may be a few pixels taller than its
    # rows: the cursor's row begins at the last whole cell height.
    top = (ROWS - 1) * (height // ROWS)
    differ = [y for y in range(top) if rows[y] != connected[2][y]]
    if differ:
        fail("closed, %d pixel rows above the cursor's row differ from the connected run's, first %s"
             % (len(differ), differ[:5]))
    print("last screen xvfb ok")
finally:
    xvfb_script.end_all(started, home)
