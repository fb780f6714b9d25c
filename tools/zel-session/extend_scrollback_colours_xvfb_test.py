#!/usr/bin/env python3
"""The scrollback's colours with Extend Lines/Columns on Resize, as a user
meets them: zel, the program a user starts, on a virtual X server, a session
to a Telnet host this script plays. Extend is turned on either from the Edit
menu after the session has connected (Alt+E, then E, as a user types it) or
by "vextend=1" in the session's file before the start. The host writes 80
plain lines, then "LAST LINE", then turns red on magenta on (CSI 31;45 m) and
writes an X.

The user turns the mouse wheel back 10 notches. The history was written in
the session's own colours and must be drawn so: in the top quarter of the
view, where the history stands, the cells under the lines' text have the
ground the blanks beside them have, not the magenta the host put in force
after them.
Prints "extend scrollback colours xvfb ok"; exits 77 when Xvfb, xdotool or
xwd is missing.
Usage: extend_scrollback_colours_xvfb_test.py ZEL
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
xvfb_script.require("Xvfb", "xdotool", "xwd")

SETTINGS = "emulate=12\nlines=24\ncol=80\n"
LINES = b"".join(b"ext %03d abcdefghijklmnopqrstuvwxyz 0123456789\r\n" % i for i in range(1, 81))

# name, what the settings file adds, whether Extend is turned on from the menu
CASES = [
    ("Extend from the Edit menu", "", True),
    ("Extend from the settings file", "vextend=1\n", False),
]


def scroll_back(settings, from_menu, problems):
    host, zel, window, output = xvfb_script.start_zel_on_host(program, display, home, SETTINGS + settings, started,
                                                              (1000, 700))
    if from_menu:
        host.writes(b"", output)
        if xdotool(display, "windowfocus", "--sync", window) is None or \
                xdotool(display, "key", "--clearmodifiers", "alt+e", "e") is None:
            fail("xdotool could not choose Edit > Extend Lines/Columns on Resize", output)

    def extended():
        """The screen has left 24 by 80 for the window's size: the cursor
        sent far down and right reports where it stops."""
        return host.screen_size(output) != (24, 80)

    if not wait_for(extended, 120):
        fail("the screen kept 24 by 80 with Extend on", output)
    host.writes(LINES + b"LAST LINE\x1b[31;45mX", output)

    grab = os.path.join(home, "view.xwd")
    _, _, view_width, _ = xvfb_script.wheel_back(display, window, 10, grab, output)

    # The first columns of the lines' text ("ext NNN abcdefg") and blanks
    # beyond the longest line (45 cells), at the widest screen of 132 columns.
    text = (0, view_width * 14 // 132)
    blanks = (view_width * 60 // 132, view_width * 120 // 132)
    history = [0, 0]

    def scrolled(view):
        """The view shows rows with text in the top quarter: the history."""
        rows = view[2][:view[1] // 4]
        history[0] = sum(1 for row in rows if len(set(row[text[0]:text[1]])) > 1)
        return history[0] > 0

    _, _, rows = xvfb_script.settled_view(display, window, grab, scrolled, output, 120)
    xvfb_script.window_png(display, window, os.path.join(home, "view.png"))
    rows = rows[:len(rows) // 4]
    ground = xvfb_script.ground(rows, *blanks)
    under = xvfb_script.ground(rows, *text)
    if under != ground:
        problems.append("the history's text stands on %s, its blanks on %s" % (under.hex(), ground.hex()))
    xvfb_script.end_zel(zel)


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    xvfb_script.run_cases(CASES, scroll_back, "extend scrollback colours xvfb ok")
finally:
    xvfb_script.end_all(started, home)
