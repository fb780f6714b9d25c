#!/usr/bin/env python3
"""The window's margin beside and below the cells as a user sees it:
zel-session on a virtual X server, a VT220 session of 24 by 80 ("vextend"
off) in a window larger than its cells, to a Telnet host on 127.0.0.1 that
this script plays.

The host first fills the screen with a coloured background (blue: an erase
of the whole screen, or of each row to its end, as full-screen programs
such as mc and htop draw), and, once the screen shows it, goes back to the
configuration's colours (SGR 0) and clears the screen as "clear" does for a
VT220, or as others do, or writes blanks over every row. The grab of the
view then shows the configuration's background everywhere but the last
mark's cells and the scroll bar: margin included.
Prints "margin xvfb ok"; exits 77 when Xvfb is missing.
Usage: margin_xvfb_test.py ZEL-SESSION
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, read, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb")

ROWS, COLUMNS = 24, 80
BLUE = (0, 0, 255)
# name, the colour keys of the configuration, its background as drawn.
CONFIGURATIONS = [
    ("black on white", "colorfg0=1\ncolorbg0=16\n", (255, 255, 255)),
    ("green on black", "colorfg0=11\ncolorbg0=1\n", (0, 0, 0)),
]
# The first rows only: the blanks over them stay within one read of the
# session, which a longer text would make a repaint of the whole window.
ERASE_ROWS = "".join("\033[%d;1H\033[K" % (row + 1) for row in range(8))
BLANK_ROWS = "".join("\033[%d;1H%s" % (row + 1, " " * COLUMNS) for row in range(8))
# name, the blue screen, the way back to the configuration's colours.
CASES = [
    ("erase the screen", "\033[44m\033[2J", "\033[0m\033[2J"),
    ("erase from the top left", "\033[44m\033[2J", "\033[0m\033[H\033[J"),
    ("blanks over rows erased to their ends", "\033[2J\033[44m" + ERASE_ROWS, "\033[0m" + BLANK_ROWS),
]
home = tempfile.mkdtemp()
started = []


def host(listener, steps, dump, sized):
    """Once the window has its size (the file sized is there), sends each
    step and a mark "M<n>" after it, the next step once the dump shows the
    mark: a resize, which repaints the whole window, comes before them."""
    listener.settimeout(300)
    try:
        connection, _ = listener.accept()
    except OSError:
        return
    with connection:
        if not wait_for(lambda: os.path.exists(sized), 300):
            return
        for number, step in enumerate(steps):
            connection.sendall(("\033[H" + step + "\033[0m\033[HM%d" % number).encode())
            if not wait_for(lambda: ("M%d" % number).encode() in read(dump), 300):
                return
        # Kept open until the script ends: a closed connection changes the
        # window's title and may repaint it.
        wait_for(lambda: False, 600)


def stray_pixels(path, ground):
    """The pixels of the grab, left of the scroll bar and outside the mark's
    first cells, that are not the configuration's background: (x, y, colour)
    of up to five, and how many there are."""
    width, height, step, rows = load(path)

    def pixel(x, y):
        return tuple(rows[y][x * step:x * step + 3])
    # The scroll bar: the columns at the right edge that are neither the
    # background nor the blue of the host.
    bar = width
    while bar > 0 and pixel(bar - 1, height // 2) not in (ground, BLUE):
        bar -= 1
    cell_width, cell_height = bar // COLUMNS, height // ROWS
    stray = []
    for y in range(height):
        for x in range(bar):
            if x < 4 * cell_width and y < cell_height:
                continue
            colour = pixel(x, y)
            if colour != ground:
                stray.append((x, y, colour))
    return stray[:5], len(stray), (width, height, bar)


try:
    display = xvfb_script.start_x(home, started)
    failures = []
    # One program at a time: a grab takes the screen's pixels, where a
    # window of another run could stand in front.
    for name, keys, ground in CONFIGURATIONS:
        for case, blue, back in CASES:
            folder = os.path.join(home, "%s, %s" % (name, case))
            config = os.path.join(folder, "config", "Quillon-ZEL")
            os.makedirs(config)
            dump, grab = os.path.join(folder, "dump.txt"), os.path.join(folder, "grab.png")
            sized = os.path.join(folder, "sized.png")
            errors = os.path.join(folder, "errors.txt")
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            threading.Thread(target=host, args=(listener, [blue, back], dump, sized), daemon=True).start()
            with open(os.path.join(config, "margin.tpx"), "w") as tpx:
                tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\n"
                          "lines=%d\ncol=%d\nvextend=0\n%s" % (listener.getsockname()[1], ROWS, COLUMNS, keys))
            env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=os.path.join(folder, "config"),
                       # libxkbcommon-x11 reads names without a terminating
                       # zero through strndup, which strict string checks report.
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
            env.pop("ZEL_RESOURCE_DIR", None)
            # 1000 by 760: the cells fill neither the width nor the height.
            session = subprocess.Popen([program, "--quit-after", "600", "--dump", dump, "--resize", "1000x760",
                                        "--grab", sized, "--wait-for", "M1", "--grab", grab], env=env,
                                       stdout=open(errors, "w"), stderr=subprocess.STDOUT)
            started.append(session)
            if not wait_for(lambda: os.path.exists(grab) or session.poll() is not None, 300):
                fail("%s, %s: no grab" % (name, case), errors, dump)
            session.terminate()
            session.wait(60)
            listener.close()
            if not os.path.exists(grab):
                fail("%s, %s: the program ended without a grab" % (name, case), errors, dump)
            stray, count, size = stray_pixels(grab, ground)
            if count:
                failures.append("%s, %s: %d pixels of the %dx%d grab (scroll bar from x %d) are not the "
                                "background #%02x%02x%02x, first %s" % ((name, case, count) + size + ground + (stray,)))
    if failures:
        fail("\n".join(failures))
    print("margin xvfb ok")
finally:
    xvfb_script.end_all(started, home)
