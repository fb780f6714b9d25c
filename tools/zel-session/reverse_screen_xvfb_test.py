#!/usr/bin/env python3
"""A reverse screen (CSI ? 5 h) as a user sees it: zel-session on a virtual
X server, a VT100 or VT220 session of 24 by 80 ("vextend" off) to a Telnet
host on 127.0.0.1 that this script plays, in the configuration's colours.

The host writes "line one gypq_", then, once the window is grabbed,
CSI ? 5 h and " after" on the next row, then, once that is grabbed,
CSI ? 5 l and erases that row again; a mark ("M0", "M1", "M2") on the last
row tells the program each step is drawn. Reversed, at most a tenth of the
view's pixels (scroll bar left out) keep the first grab's background: the
spaces and erased cells are reversed with the letters, the margin too. Set
back, the view is the first grab again but for the mark's row.
With --zel the program is zel, the one a user starts: the script sizes its
main window and grabs it from outside (xwd), each step's grab once the
mark shows in the last row, ten columns further right for each step.
Prints "reverse screen xvfb ok"; exits 77 when Xvfb (or, with --zel,
xdotool or xwd) is missing.
Usage: reverse_screen_xvfb_test.py ZEL-SESSION
       reverse_screen_xvfb_test.py ZEL --zel
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, read, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, zel = sys.argv[1], "--zel" in sys.argv[2:]
xvfb_script.require("Xvfb", *(["xdotool", "xwd"] if zel else []))

ROWS, COLUMNS = 24, 80
# Each step ends with its mark on the last row, where the caret stays: it
# is hidden, and should it show all the same it stands in the mark's row.
# The second step goes on under the first line, as the host's bytes would
# without the mark.
STEPS = [
    "\x1b[?25l\x1b[H\x1b[2Jline one gypq_\r\n",
    "\x1b[2;1H\x1b[?5h after\r\n",
    "\x1b[?5l\x1b[2;1H\x1b[K",
]
# name, the emulation's number in the configuration.
EMULATIONS = [("VT100", 10), ("VT220", 12)]
home = tempfile.mkdtemp()
started = []


def mark(number):
    """The mark of a step, alone in the last row: in column 10n + 1 for step
    n, so a grab of zel tells the steps apart by where the row's first ink
    is."""
    return "\x1b[%d;1H\x1b[2K\x1b[%d;%dHM%d" % (ROWS, ROWS, 10 * number + 1, number)


def host(listener, dump, grabs):
    """Sends each step with its mark once the grab of the step before it is
    written (the dump showing the mark tells the program's side)."""
    listener.settimeout(300)
    try:
        connection, _ = listener.accept()
    except OSError:
        return
    with connection:
        for number, step in enumerate(STEPS):
            if number and not wait_for(lambda: os.path.exists(grabs[number - 1]), 300):
                return
            connection.sendall((step + mark(number)).encode())
            if not zel and not wait_for(lambda: ("M%d" % number).encode() in read(dump), 300):
                return
        # Kept open until the script ends: a closed connection changes the
        # window's title and may repaint it.
        wait_for(lambda: False, 600)


def view(path):
    """The grab's pixels left of the scroll bar, as rows of (r, g, b), and
    the height of a cell row."""
    width, height, step, rows = load(path)
    return left_of_bar(width, height, [[bytes(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows])


def left_of_bar(width, height, pixels):
    # The scroll bar: the columns at the right edge whose colour differs from
    # the middle of the view's first pixel row.
    bar = width
    while bar > 0 and pixels[height // 2][bar - 1] != pixels[height // 2][width // 2]:
        bar -= 1
    return [line[:bar] for line in pixels], height // ROWS


def settings(port, emulation):
    return "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=%d\nlines=%d\ncol=%d\nvextend=0\n" % (
        port, emulation, ROWS, COLUMNS)


def session_grabs(display, name, folder, port, emulation, dump, grabs):
    """zel-session's grab of each step, as view() reads them."""
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    errors = os.path.join(folder, "errors.txt")
    with open(os.path.join(config, "reverse.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\n" + settings(port, emulation))
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    steps = ["--quit-after", "600", "--dump", dump, "--resize", "800x600"]
    for number, grab in enumerate(grabs):
        steps += ["--wait-for", "M%d" % number, "--grab", grab]
    session = subprocess.Popen([program] + steps, env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: os.path.exists(grabs[-1]) or session.poll() is not None, 300):
        fail("%s: no last grab" % name, errors, dump)
    session.terminate()
    session.wait(60)
    if not all(os.path.exists(grab) for grab in grabs):
        fail("%s: the program ended without every grab" % name, errors, dump)
    return [view(grab) for grab in grabs]


def zel_grabs(display, folder, port, emulation, grabs):
    """zel's view at each step, grabbed once the step's mark shows: the
    first ink of the last cell row in the mark's column. The file of each
    grab tells the host to go on."""
    zel_, window, output = xvfb_script.start_zel(program, display, folder, settings(port, emulation), started)
    xvfb_script.size_window(display, window, 800, 600, output)
    views = []
    for number, grab in enumerate(grabs):
        def drawn(view_):
            width, height, rows = view_
            cell_width, cell_height = width / COLUMNS, height // ROWS
            ink = xvfb_script.ink_x(rows, (ROWS - 1) * cell_height, ROWS * cell_height, width * 9 // 10)
            # The cells need not fill the view: a few cells' leeway, the
            # marks stand ten apart.
            return ink and abs(ink[0] - 10 * number * cell_width) < 3 * cell_width
        views.append(left_of_bar(*xvfb_script.settled_view(display, window, grab + ".xwd", drawn, output)))
        open(grab, "w").close()
    xvfb_script.end_zel(zel_)
    return views


try:
    display = xvfb_script.start_x(home, started)
    failures = []
    for name, emulation in EMULATIONS:
        folder = os.path.join(home, name)
        dump = os.path.join(folder, "dump.txt")
        grabs = [os.path.join(folder, "%d.png" % number) for number in range(len(STEPS))]
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        threading.Thread(target=host, args=(listener, dump, grabs), daemon=True).start()
        port = listener.getsockname()[1]
        # One program at a time: a grab takes the screen's pixels, where a
        # window of another run could stand in front.
        if zel:
            grabbed = zel_grabs(display, folder, port, emulation, grabs)
        else:
            grabbed = session_grabs(display, name, folder, port, emulation, dump, grabs)
        listener.close()
        (before, cell_height), (reversed_, _), (back, _) = grabbed
        ground = Counter(pixel for line in before for pixel in line).most_common(1)[0][0]
        total = sum(len(line) for line in reversed_)
        kept = sum(1 for line in reversed_ for pixel in line if pixel == ground)
        if kept * 10 > total:
            failures.append("%s: reversed, %d of %d pixels keep the background #%s" % (name, kept, total, ground.hex()))
        mark_rows = range((ROWS - 1) * cell_height, len(before))
        differ = [y for y in range(len(before)) if y not in mark_rows and (y >= len(back) or before[y] != back[y])]
        if differ:
            failures.append("%s: set back, %d pixel rows above the mark's row differ from the first grab, first %s"
                            % (name, len(differ), differ[:5]))
    if failures:
        fail("\n".join(failures))
    print("reverse screen xvfb ok")
finally:
    xvfb_script.end_all(started, home)
