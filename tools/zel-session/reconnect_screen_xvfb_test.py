#!/usr/bin/env python3
"""A new connection in the tab of an old one, as a user sees it in zel (the
program a user starts) on a virtual X server: a VT220 session of 24 by 80
("vextend" off) to a Telnet host on 127.0.0.1 that this script plays.

The first host fills the scrollback, then floods the session with width
switches and rows of W's, which cost the terminal more than one read's time
each chunk, so that bytes read but not yet shown wait in the session most of
the time. The user chooses Connection > Disconnect in the middle of it and
connects again in the same tab (F7, bound to the connect procedure by the
key map); the second host sends NEW-HOST-HELLO. The window then shows the
hello alone in its first row, from the first column and no wider than at 80
columns, and nothing below the cursor's row: none of the first host's bytes
(the W's the waiting bytes would draw stand before the hello). The first
host may have left 132 columns by the bytes it showed before the Disconnect,
so the check holds at either width.
Prints "reconnect screen xvfb ok"; exits 77 when Xvfb, xdotool or xwd is
missing.
Usage: reconnect_screen_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

ROWS, COLUMNS = 24, 80
STATUS_REQUEST, STATUS_ANSWER = b"\x1b[5n", b"\x1b[0n"
LISTING = b"".join(b"line %05d of a long listing, as ls -l shows one with its owner, group, size, date "
                   b"and name\r\n" % i for i in range(12000))
# Each switch lays the full scrollback out again; a read's chunk holds dozens.
FLOOD = (b"\x1b[?3l\x1b[?3h" + b"W" * 20) * 64
HELLO = b"NEW-HOST-HELLO\r\n"
home = tempfile.mkdtemp()
started = []


def wait_answer(connection):
    received = b""
    connection.settimeout(300)
    while STATUS_ANSWER not in received:
        got = connection.recv(4096)
        if not got:
            return False
        received += got
    return True


def old_host(listener, flooding):
    """The first connection: the listing, then the flood until the session
    goes; the flooding file says the listing is in."""
    connection, _ = listener.accept()
    with connection:
        connection.sendall(LISTING + STATUS_REQUEST)
        if not wait_answer(connection):
            return
        open(flooding, "w").close()
        connection.settimeout(300)
        while True:
            connection.sendall(FLOOD)


def new_host(listener, said):
    """A connection that says hello and stays; the said file says it is
    out."""
    connection, _ = listener.accept()
    with connection:
        connection.sendall(HELLO)
        open(said, "w").close()
        # Kept open until the script ends: a closed connection changes the
        # window's title and may repaint it.
        wait_for(lambda: False, 600)


def hosts(listener, folder):
    listener.settimeout(300)
    try:
        try:
            old_host(listener, os.path.join(folder, "flooding"))
        except OSError:
            pass  # the session went in the middle of the flood
        new_host(listener, os.path.join(folder, "said"))
    except OSError:
        return


def wrong_in(view):
    """What the view shows besides the hello alone in the first row, or None.
    The first host may have left 132 columns by the bytes it showed before
    the Disconnect: the hello starts in the first cell and is no wider than
    at 80 columns. Below the cursor's row, the second, there is nothing: the
    screen was cleared and nothing of the first host came after."""
    width, height, rows = view
    right = width * 9 // 10  # the scroll bar left out
    cell_height = height // ROWS
    hello = xvfb_script.ink_x(rows, 0, cell_height, right)
    if not hello or hello[0] > width // COLUMNS or hello[-1] > (len(HELLO) - 2 + 1) * width // COLUMNS:
        return "the first row's ink spans pixels %s to %s, not NEW-HOST-HELLO alone" % (hello[:1], hello[-1:])
    below = xvfb_script.ink_x(rows, 2 * cell_height + 2, height, right)
    if below:
        return "the rows below the cursor hold ink at pixels %s" % below[:10]
    return None


def reconnect(name):
    """zel's view comes to show the second host's hello alone after the
    reconnect."""
    folder = os.path.join(home, name)
    listener, zel, window, output = xvfb_script.start_zel_reconnecting(
        program, display, folder, "emulate=12\nlines=%d\ncol=%d\nvextend=0\n" % (ROWS, COLUMNS), started, hosts, folder)
    xvfb_script.size_window(display, window, 800, 600, output)
    if not wait_for(lambda: os.path.exists(os.path.join(folder, "flooding")), 300):
        fail("%s: the session did not take the listing" % name, output)
    # Connection > Disconnect by its key, while the flood goes on.
    xvfb_script.focus_and_press(display, window, "ctrl+alt+shift+d", name, output)
    xvfb_script.await_title(display, window, "Disconnected", name, output)
    xvfb_script.connect_again(display, window, os.path.join(folder, "said"), name, output)
    # The view before the reconnect's clear may still be on the X server
    # when the title changes: the hello alone is awaited, and what a view
    # held instead is told when it does not come.
    seen = []

    def hello_alone(view):
        seen[:] = [wrong_in(view)]
        return seen[0] is None

    try:
        xvfb_script.settled_view(display, window, os.path.join(folder, "view.xwd"), hello_alone, output, 120)
    except SystemExit:
        print("reconnected, %s" % (seen[0] if seen else "no view"))
        raise
    xvfb_script.end_zel(zel)
    listener.close()


try:
    display = xvfb_script.start_x(home, started)
    reconnect("again")
    print("reconnect screen xvfb ok")
finally:
    xvfb_script.end_all(started, home)
