#!/usr/bin/env python3
"""A window made shorter and taller again as a user meets it: zel, the
program a user starts, on a virtual X server, a VT220 session to a Telnet
host this script plays, Edit > Extend Lines/Columns on Resize on (the screen
gains and loses rows with the window). The host clears the screen and writes
two lines and a prompt "$ " at its top. The window is made 600 -> 300 pixels
tall with xdotool: the cursor report (CSI 6 n) must still give row 3, and a
grab of the window (xwd) must show the text on the view's top rows. The screen used to go blank, its text sent into the scrollback with the
blank rows below it kept. Back at 600 pixels the cursor must still be on row
3, and the host's "more" must land after the prompt: the grab shows no ink
below the third row. It used to land on the last row.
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
    grabs = [0]

    def window_view(name):
        """zel's view as a grab of its main window shows it (kept in home);
        None before it is drawn."""
        grabs[0] += 1
        picture = xvfb_script.window_grab(display, window, os.path.join(home, "%s-%d.xwd" % (name, grabs[0])))
        return view_of(picture) if picture else None

    def settled_view(name):
        """The view once it is drawn and a later grab shows a picture seen
        before: a paint begun is over (the caret's blink alone changes it)."""
        seen = set()

        def settled():
            view = window_view(name)
            if not view:
                return None
            key = hash(tuple(tuple(line) for line in view[2]))
            if key not in seen:
                seen.add(key)
                return None
            return view
        view = wait_for(settled, 300)
        if not view:
            fail("%s: no settled grab of the window's view" % name, output)
        return view

    def ink(view, rows, first, last):
        """The pixel columns left of the scroll bar where the view's text
        rows first to last (from 0, last excluded) hold ink."""
        width, height, lines = view
        cell = height / float(rows)
        return ink_x(lines, int(first * cell), int(last * cell), width * 9 // 10)

    def resized(name, height, awaited):
        """The window sized to height; the host's (rows, columns) once the
        screen's rows meet awaited(rows)."""
        xvfb_script.size_window(display, window, WIDTH, height, output)
        size = wait_for(lambda: (lambda size: size if awaited(size[0]) else None)(host.screen_size(output)), 300)
        if not size:
            fail("%s: the screen did not take the window's new height" % name, output)
        return size

    tall_rows, cols = host.screen_size(output)
    host.writes(TEXT, output)
    if host.cursor(output) != (3, 3):
        fail("the prompt's cursor is at %s, not (3, 3)" % (host.cursor(output),), output)

    short_rows, _ = resized("shorter", SHORT, lambda rows: rows < tall_rows)
    at = host.cursor(output)
    if at != (3, 3):
        fail("shorter: the cursor went from (3, 3) to %s of %d rows" % (at, short_rows), output)
    view = settled_view("shorter")
    cell_width = view[0] * 0.9 / cols
    text = ink(view, short_rows, 0, 3)
    if not text or max(text) - min(text) < 3 * cell_width:
        fail("shorter: the view's top rows do not show the text (ink at %s)" % (text[:1] + text[-1:],), output)

    back_rows, _ = resized("taller", TALL, lambda rows: rows == tall_rows)
    at = host.cursor(output)
    if at != (3, 3):
        fail("taller: the cursor went to %s of %d rows, not (3, 3)" % (at, back_rows), output)
    host.writes(b"more", output)
    at = host.cursor(output)
    if at != (3, 7):
        fail("taller: after \"more\" the cursor is at %s, not (3, 7)" % (at,), output)
    view = settled_view("taller")
    if not ink(view, back_rows, 0, 3):
        fail("taller: the view's top rows show no text", output)
    below = ink(view, back_rows, 3, back_rows)
    if below:
        fail("taller: the view shows ink below the prompt's row (pixel columns %d-%d)" % (below[0], below[-1]),
             output)
    xvfb_script.end_zel(zel)
    print("shorter screen xvfb ok")
finally:
    xvfb_script.end_all(started, home)
