#!/usr/bin/env python3
"""Characters past U+FFFF after a window resize, as a user sees them:
zel-session on a virtual X server, a VT220 session in UTF-8 (24 by 80,
"vextend" off, so the cells follow the window) to a Telnet host on
127.0.0.1 that sends a row of box drawing, "emoji: " U+1F600 U+1F44D " end"
and another row of box drawing. The window is grabbed at 800x600, then
resized to 1180x900 and back to 800x600 and grabbed again each time.

The same session with "??" sent in place of the two characters is grabbed
the same way: at every size the two pictures differ at most inside the cell
row that holds the characters. The '?' standing for a character no face of
the terminal has was drawn in a font of the first size after a resize: at
its old pixels, over the row standing there now, its own cells blank.
With --zel the program is zel, the one a user starts: the script sizes its
main window with xdotool and grabs it from outside (xwd) once the rows of
box drawing stand in the first and the fifth cell row of the new size.
Prints "stand-in resize xvfb ok"; exits 77 when Xvfb (or, with --zel,
xdotool or xwd) is missing.
Usage: stand_in_resize_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
       stand_in_resize_xvfb_test.py ZEL TEXT-HOST-PEER --zel
"""
import os
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script, zel = sys.argv[1], sys.argv[2], "--zel" in sys.argv[3:]
xvfb_script.require("Xvfb", *(["xdotool", "xwd"] if zel else []))

ROWS = 24
BOX = "\u2500" * 10 + "\u253c" + "\u2500" * 10
STAND_IN_ROW = 2  # "above" on the first row, "below" on the fifth
# The caret is hidden ("CSI ? 25 l") and, should it blink on all the same,
# stands in the characters' row: the host's CR LF after the text takes it
# there from the second row.
TEXTS = {
    "characters": "\x1b[?25labove " + BOX + "\r\n\r\nemoji: \U0001F600\U0001F44D end\r\n\r\nbelow " + BOX
    + "\x1b[2;1H",
    "question marks": "\x1b[?25labove " + BOX + "\r\n\r\nemoji: ?? end\r\n\r\nbelow " + BOX + "\x1b[2;1H",
}
SIZES = ["800x600", "1180x900", "800x600"]
home = tempfile.mkdtemp()
started = []


def settings(port):
    return "configured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=%d\ncol=80\nvextend=0\nMBMode=1\n" % (
        port, ROWS)


def zel_grabs_of(display, name, text):
    """zel's view at each size, in order, as (width, height, pixel rows):
    grabbed once the rows of box drawing stand in the first and the fifth
    cell row of that size and nothing is drawn below them (the view drawn
    in the font of that size) and it no longer changes
    (xvfb_script.settled_view)."""
    folder = os.path.join(home, name)
    port = xvfb_script.start_peer(peer_script, os.path.join(folder, "received"), started, "--text", text)
    zel_, window, output = xvfb_script.start_zel(program, display, folder, settings(port), started)
    views = []
    for i, size in enumerate(SIZES):
        xvfb_script.size_window(display, window, *(int(n) for n in size.split("x")), output)

        def drawn(view):
            width, height, rows = view
            cell_height = height // ROWS
            ground = rows[height // 2][width // 2]
            ink = [y for y in range(height) if any(p != ground for p in rows[y][:width * 3 // 4])]
            return ink and ink[0] < cell_height and ink[-1] < 5 * cell_height and \
                any(4 * cell_height <= y for y in ink)
        views.append(xvfb_script.settled_view(display, window, os.path.join(folder, "%d-%s.xwd" % (i, size)), drawn,
                                              output))
    xvfb_script.end_zel(zel_)
    return views


def grabs_of(display, name, text):
    """zel-session's grabs of one session at each size, in order, as (width,
    height, pixel rows)."""
    folder = os.path.join(home, name)
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    port = xvfb_script.start_peer(peer_script, os.path.join(folder, "received"), started, "--text", text)
    with open(os.path.join(config, "stand-in.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\n" + settings(port))
    errors = os.path.join(folder, "errors.txt")
    grabs = [os.path.join(folder, "%d-%s.png" % (i, size)) for i, size in enumerate(SIZES)]
    steps = ["--quit-after", "600", "--resize", SIZES[0], "--wait-for", "below"]
    for size, grab in zip(SIZES, grabs):
        steps += ["--resize", size, "--grab", grab]
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program] + steps, env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: os.path.exists(grabs[-1]) or session.poll() is not None, 300):
        fail("%s: no last grab" % name, errors)
    session.terminate()
    session.wait(60)
    for grab in grabs:
        if not os.path.exists(grab):
            fail("%s: the program ended without the grab %s" % (name, grab), errors)
    return [(width, height, rows) for width, height, _, rows in (load(grab) for grab in grabs)]


def stray_rows(characters, marks, size):
    """The pixel rows, outside the cell row of the characters, where the two
    grabs differ (up to five), and how many there are."""
    width, height, rows = characters
    if marks[:2] != (width, height):
        return ["grabs of %dx%d and %dx%d" % (width, height, marks[0], marks[1])], 1
    cell_height = height // ROWS
    inside = range(STAND_IN_ROW * cell_height, (STAND_IN_ROW + 1) * cell_height)
    stray = [y for y in range(height) if y not in inside and rows[y] != marks[2][y]]
    return stray[:5], len(stray)


try:
    display = xvfb_script.start_x(home, started)
    # One program at a time: a grab takes the screen's pixels, where a
    # window of another run could stand in front.
    grabs = {name: (zel_grabs_of if zel else grabs_of)(display, name, text) for name, text in TEXTS.items()}
    failures = []
    for i, size in enumerate(SIZES):
        stray, count = stray_rows(grabs["characters"][i], grabs["question marks"][i], size)
        if count:
            failures.append("grab %d at %s: %d pixel rows outside cell row %d differ, first %s"
                            % (i + 1, size, count, STAND_IN_ROW, stray))
    if failures:
        fail("\n".join(failures))
    print("stand-in resize xvfb ok")
finally:
    xvfb_script.end_all(started, home)
