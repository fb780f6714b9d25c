#!/usr/bin/env python3
"""A host's output that crosses a row's end at a burst boundary, as a user
meets it: zel, the program a user starts, on a virtual X server, a VT220
session (24 x 80) to a Telnet host this script plays. The host sends 4,096
bytes that end on a full row (numbered lines, then 46 rows of 80 letters);
once the window shows that screen drawn, it sends "XYZ" and a new line. The
window must then show what the same text written in one go shows: the full
row whole and "XYZ" on the next row. The repaint at the end of the burst used
to drop the cursor's wait to wrap, and "X" overwrote the row's last letter.
The caret is hidden (CSI ? 25 l) so that grabs compare whole. Grabs for a
person to look at: burst.png, reference.png.
Prints "full row burst xvfb ok"; exits 77 when Xvfb, xdotool or xwd is
missing.
Usage: full_row_burst_xvfb_test.py ZEL
"""
import os
import string
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

ROW = (string.ascii_lowercase + string.digits + string.ascii_uppercase + string.ascii_lowercase)[:80].encode()
BURST = b"".join(b"line %03d\r\n" % i for i in range(40)) + b"p" * 14 + b"\r\n" + ROW * 46
assert len(BURST) == 4096
CLEAR = b"\x1b[H\x1b[2J"
STATUS_REQUEST, STATUS_REPORT = b"\x1b[5n", b"\x1b[0n"


def pixels(view):
    """The view's pixels left of the scroll bar (whose slider stands
    otherwise after more rows went into the scrollback)."""
    return b"".join(b"".join(line[:bar[0]]) for line in view[2])


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=12\nlines=24\ncol=80\nvextend=0\n", started)
    reports = [0]
    bar = [None]

    def send(data, name):
        """Sends data and a status request; returns once the terminal has
        answered, that is, has taken every byte before it."""
        host.connection.sendall(data + STATUS_REQUEST)
        reports[0] += 1
        if not wait_for(lambda: host.got().count(STATUS_REPORT) >= reports[0], 300):
            fail("%s: the terminal did not answer the status request" % name, output)

    def shown(name, drawn):
        """The view once it settles showing what drawn() looks for; a
        failure names the step by its last grab's file."""
        return xvfb_script.settled_view(display, window, os.path.join(home, name.replace(" ", "-") + ".xwd"),
                                        drawn, output)

    # The screens the text must come to, written where no burst ends on a
    # full row: the full rows, then the row after them and "XYZ".
    send(b"\x1b[?25l" + CLEAR, "blank")
    blank_view = shown("blank", lambda view: True)
    bar[0] = xvfb_script.bar_left(blank_view)
    blank = pixels(blank_view)
    send(ROW * 24, "full rows")
    full = pixels(shown("full rows", lambda view: pixels(view) != blank))
    send(CLEAR + ROW * 22 + b"\r\nXYZ\r\n", "reference")
    reference = pixels(shown("reference", lambda view: pixels(view) not in (blank, full)))
    xvfb_script.window_png(display, window, os.path.join(home, "reference.png"))

    # The burst, drawn once it has come, then the next output.
    send(CLEAR, "blank again")
    shown("blank again", lambda view: pixels(view) == blank)
    send(BURST, "burst")
    shown("burst", lambda view: pixels(view) == full)
    send(b"XYZ\r\n", "after the burst")
    after = pixels(shown("after the burst", lambda view: pixels(view) != full))
    xvfb_script.window_png(display, window, os.path.join(home, "burst.png"))
    if after != reference:
        keep = os.environ.get("ZEL_KEEP_GRABS")
        fail("the window after the burst and XYZ differs from the same text written in one go "
             "(the full row's last letter overwritten?)%s" % (" (grabs in %s)" % keep if keep else ""), output)
    xvfb_script.end_zel(zel)
    print("full row burst xvfb ok")
finally:
    xvfb_script.end_all(started, home)
