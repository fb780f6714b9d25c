#!/usr/bin/env python3
"""A window made shorter and taller again as a user meets it: zel, the
program a user starts, on a virtual X server, a VT220 session to a Telnet
host this script plays, Edit > Extend Lines/Columns on Resize on (the screen
gains and loses rows with the window). The host clears the screen and writes
two lines and a prompt "$ " at its top. The window is made 600 -> 300 pixels
tall with xdotool: the cursor report (CSI 6 n) must still give row 3, and
once the host has written "more", a grab of the window (xwd) must show the
two lines and "$ more" on the view's top rows and nothing below them. The
screen used to go blank, its text sent into the scrollback with the blank
rows below it kept, and the cursor went to the last row. Back at 600 pixels
the cursor must still be on row 3, and the host's " again" must follow
"more" there; it used to land on the last row.
Prints "shorter screen xvfb ok"; exits 77 when Xvfb, xdotool or xwd is
missing.
Usage: shorter_screen_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, ink_x, view_of, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

WIDTH = 900
TALL, SHORT = 600, 300
TEXT = b"\x1b[H\x1b[2Jline1\r\nline2\r\n$ "

home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output = xvfb_script.start_zel_on_host(
        program, display, home, "emulate=12\nlines=24\ncol=80\nvextend=1\n", started, (WIDTH, TALL))
    grab = os.path.join(home, "view.xwd")

    def ink(view, rows, first, last):
        """The pixel columns left of the scroll bar where the view's text
        rows first to last (from 0, last excluded) hold ink."""
        width, height, lines = view
        cell = height / float(rows)
        return ink_x(lines, int(first * cell), int(last * cell), width * 9 // 10)

    def prompt_shown(name, rows, cols, letters):
        """Waits until a grab of the window shows ink on the two lines above
        the prompt's row, ink over at least letters cells on the prompt's
        row (the host's last text drawn) and none below it; fails naming
        name when that does not come (the last grab stays in home)."""
        def shown():
            picture = xvfb_script.window_grab(display, window, grab)
            view = view_of(picture) if picture else None
            if not view:
                return None
            prompt = ink(view, rows, 2, 3)
            return (ink(view, rows, 0, 2) and prompt and max(prompt) - min(prompt) >= letters * view[0] / cols
                    and not ink(view, rows, 3, rows))
        if not wait_for(shown, 300):
            fail("%s: the view does not show the text on its top rows and nothing below (grab %s)" % (name, grab),
                 output)

    def resized(name, height, awaited):
        """The window sized to height; the host's (rows, columns) once the
        screen's rows meet awaited(rows)."""
        xvfb_script.size_window(display, window, WIDTH, height, output)
        size = wait_for(lambda: (lambda size: size if awaited(size[0]) else None)(host.screen_size(output)), 300)
        if not size:
            fail("%s: the screen did not take the window's new height" % name, output)
        return size

    def cursor_at(name, wanted):
        at = host.cursor(output)
        if at != wanted:
            fail("%s: the cursor is at %s, not %s" % (name, at, wanted), output)

    tall_rows, cols = host.screen_size(output)
    host.writes(TEXT, output)
    cursor_at("the prompt", (3, 3))

    short_rows, _ = resized("shorter", SHORT, lambda rows: rows < tall_rows)
    cursor_at("shorter", (3, 3))
    host.writes(b"more", output)
    cursor_at("shorter, after \"more\"", (3, 7))
    prompt_shown("shorter", short_rows, cols, 5)

    back_rows, _ = resized("taller", TALL, lambda rows: rows == tall_rows)
    cursor_at("taller", (3, 7))
    host.writes(b" again", output)
    cursor_at("taller, after \" again\"", (3, 13))
    prompt_shown("taller", back_rows, cols, 11)
    xvfb_script.end_zel(zel)
    print("shorter screen xvfb ok")
finally:
    xvfb_script.end_all(started, home)
