#!/usr/bin/env python3
"""A host's print jobs and the user's Cancel, as a user meets them in zel
(the program a user starts) on a virtual X server: a VT220 session whose
printer is a print job ("prnopt=0", the default), to a Telnet host on
127.0.0.1 that this script plays.

The host starts ten jobs one after the other (CSI 5 i, a line, CSI 4 i),
then writes a line and asks for a status report. The "Print Setup" dialog
of the first job shows (modal: it holds the window's keys, menus and close
button) and the user cancels it with Escape. That is the answer for the
host's printing on this connection: no further dialog shows, the host's
line after the jobs comes through (the status report arrives), and the
user can choose Connection > Disconnect by its key, after which the title
says "Disconnected".
Prints "print cancel xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: print_cancel_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool")

JOBS = b"".join(b"\x1b[5iPRINTED %d\r\n\x1b[4i" % job for job in range(1, 11))
REPORT = b"\x1b[0n"
home = tempfile.mkdtemp()
started = []
# No print server (a socket nothing serves): the dialog offers Qt's PDF file
# alone, whatever the machine serves.
os.environ["CUPS_SERVER"] = os.path.join(home, "no-print-server")


def dialogs(display):
    return (xdotool(display, "search", "--onlyvisible", "--name", "^Print Setup$") or "").split()


try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=12\nlines=24\ncol=80\nvextend=0\nprnopt=0\n", started)
    host.writes(b"", output)
    before = host.got().count(REPORT)
    host.connection.sendall(b"\x1b[H\x1b[2J" + JOBS + b"AFTER THE JOBS\r\n\x1b[5n")
    first = wait_for(lambda: dialogs(display), 300)
    if not first:
        fail("no Print Setup dialog for the host's first job", output)
    xvfb_script.window_png(display, first[0], os.path.join(home, "dialog.png"))
    if xdotool(display, "windowfocus", "--sync", first[0]) is None or \
            xdotool(display, "key", "--clearmodifiers", "Escape") is None:
        fail("xdotool could not cancel the Print Setup dialog", output)

    # Either the host's report comes, or another dialog holds the window.
    def settled():
        return host.got().count(REPORT) > before or [d for d in dialogs(display) if d not in first]
    if not wait_for(settled, 300):
        fail("neither the host's report nor another dialog came after Cancel", output)
    others = [d for d in dialogs(display) if d not in first]
    if others:
        xvfb_script.window_png(display, others[0], os.path.join(home, "second-dialog.png"))
        fail("after Cancel the host's next job showed another Print Setup dialog", output)

    xvfb_script.window_png(display, window, os.path.join(home, "after-cancel.png"))
    # Connection > Disconnect by its key.
    xvfb_script.focus_and_press(display, window, "ctrl+alt+shift+d", "Disconnect", output)
    xvfb_script.await_title(display, window, "Disconnected", "Disconnect", output)
    if dialogs(display):
        fail("a Print Setup dialog showed after Disconnect", output)
    xvfb_script.end_zel(zel)
    print("print cancel xvfb ok")
finally:
    xvfb_script.end_all(started, home)
