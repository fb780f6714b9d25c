#!/usr/bin/env python3
"""Blinking text and characters of other scripts in the view, as a user sees
them: zel-session on a virtual X server, a VT220 session to a Telnet host on
127.0.0.1 that sends a blinking "?" on the first row, then a row of Hangul,
kana, ideographs and box-drawing characters.

Window grabs taken one after the other catch the blink on an even tick (the
"?" drawn) and on an odd one (its cell blank). The pixels that differ between
the two are the "?" glyph itself; it must appear nowhere else in the window,
so no character of the second row is drawn as "?", and that row must be
drawn. Prints "glyphs blink xvfb ok"; exits 77 when Xvfb or xdotool is
missing.
Usage: glyphs_blink_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time

# The helper beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script = sys.argv[1], sys.argv[2]
xvfb_script.require("Xvfb", "xdotool")
x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

SCRIPTS = "\ud55c\uae00\uc758 \u30ab\u30ca \u6f22\u5b57 \u2500\u2502\u253c\u2500"
TEXT = "\x1b[5m?\x1b[25m\r\n" + SCRIPTS
home = tempfile.mkdtemp()
started = []


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def screenshot(display, window):
    """(width, height, rows of 4-byte pixels) of the window, read from the X
    server as a window grab (XGetImage of the window)."""
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay((":" + display).encode())
    if not connection:
        fail("cannot open display :" + display)
    try:
        root, border, depth = ctypes.c_ulong(), ctypes.c_uint(), ctypes.c_uint()
        x, y, width, height = ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint()
        if not x11.XGetGeometry(connection, int(window), ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
            fail("no geometry for window " + window)
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = x11.XGetImage(connection, int(window), 0, 0, width.value, height.value, all_planes, z_pixmap)
        if not image or image.contents.bits_per_pixel != 32:
            fail("the window cannot be grabbed as 32-bit pixels")
        line = image.contents.bytes_per_line
        data = ctypes.string_at(image.contents.data, line * height.value)
        x11.XFree(image.contents.data)
        x11.XFree(image)
    finally:
        x11.XCloseDisplay(connection)
    return width.value, height.value, [data[y * line:y * line + width.value * 4] for y in range(height.value)]


def pixel(rows, x, y):
    return rows[y][x * 4:x * 4 + 3]


try:
    display = xvfb_script.start_x(home, started)
    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(config)
    port = xvfb_script.start_peer(peer_script, os.path.join(home, "received"), started, "--text", TEXT)
    with open(os.path.join(config, "glyphs.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                  "lines=24\ncol=80\nMBMode=1\n" % port)
    dump = os.path.join(home, "dump.txt")
    errors = os.path.join(home, "errors.txt")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--dump", dump, "--quit-after", "600"], env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: SCRIPTS[:2] in read(dump).decode("utf-8", "replace")):
        fail("the host's rows never reached the screen", dump, errors)
    code = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Quillon"],
                          env=dict(os.environ, DISPLAY=":" + display), stdout=subprocess.PIPE, timeout=60)
    window = code.stdout.decode().split()
    if code.returncode != 0 or not window:
        fail("no main window", errors)
    window = window[0]

    # Grabs until two that follow each other differ in the first row: one on
    # each kind of tick (the blink, and the cursor's own blink on the third
    # row, are all that change once the window has settled on what the host
    # drew). The changes taken are those down to the first row of pixels
    # without any.
    def changes(one, two):
        rows = [y for y in range(one[1]) if one[2][y] != two[2][y]]
        taken = [y for n, y in enumerate(rows) if y - rows[0] == n]
        return [(x, y) for y in taken for x in range(one[0]) if pixel(one[2], x, y) != pixel(two[2], x, y)]
    first = screenshot(display, window)
    other = None
    seen = []
    deadline = time.monotonic() + 60
    while other is None and time.monotonic() < deadline:
        time.sleep(0.1)
        grab = screenshot(display, window)
        changed = changes(first, grab) if grab[:2] == first[:2] else None
        if changed:
            left, right = min(x for x, _ in changed), max(x for x, _ in changed)
            top, bottom = min(y for _, y in changed), max(y for _, y in changed)
            seen.append("%dx%d at %d,%d" % (right - left + 1, bottom - top + 1, left, top))
            if right - left < 40 and bottom - top < 60:
                other = grab
                break
        first = grab
    if other is None:
        fail("the blinking text never changed alone in 60 s of grabs; changes seen: %s" % seen[-10:], errors)
    width, height = first[0], first[1]
    box = [(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1)]

    # The grab whose changed box is one colour is the odd tick: the "?" blank.
    def plain(grab):
        return len({pixel(grab[2], x, y) for x, y in box}) == 1
    if plain(first) == plain(other):
        fail("no grab shows the blinking cell blank and the other drawn")
    shown, blank = (other, first) if plain(first) else (first, other)
    background = pixel(blank[2], left, top)
    glyph = {(x - left, y - top): pixel(shown[2], x, y) for x, y in box}

    # The "?" glyph (its ink and the blank around it in its box) is found only
    # where the blinking one stands.
    rows = shown[2]
    found = []
    for y in range(0, height - (bottom - top)):
        for x in range(0, width - (right - left)):
            if all(pixel(rows, x + dx, y + dy) == colour for (dx, dy), colour in glyph.items()):
                found.append((x, y))
    if found != [(left, top)]:
        fail("the \"?\" glyph is drawn at %s, not only at %d,%d" % (found, left, top))

    # The second row is drawn: ink on the rows of pixels below the "?".
    cell_height = bottom - top + 1
    ink = sum(1 for y in range(bottom + 1, min(height, bottom + 3 * cell_height)) for x in range(left, width)
              if pixel(rows, x, y) != background)
    if ink < 100:
        fail("the row of Hangul, kana, ideographs and lines is not drawn (%d pixels)" % ink)
    session.terminate()
    session.wait(60)
    print("glyphs blink xvfb ok")
finally:
    xvfb_script.end_all(started, home)
