#!/usr/bin/env python3
"""The on-screen keyboard under a virtual X server, as a user meets it.

A VT220 session ("ShowAuxKeyboard" 1, "AuxKeyboard" "Function Keys") to a
Telnet host on 127.0.0.1 that logs what it receives: a screenshot of the main
window shows the strip below the terminal with its keys where the dump's
"key" lines say; a click on F1 sends what `tput -T vt220 kf1` gives; the
switching key shows the second keyboard and sends nothing. The "default"
keyboard's small keys, at windows 1100 and 800 pixels wide, show each label
whole ("Esc" as wide for its height as on the big keys of the first
keyboard) and each digit apart from its shifted sign; its "Fn" shows the
function keys, which stay through two resizes of the window. With
"AuxKeyboard" empty the "default" keyboard shows. Prints "osk xvfb ok"; skipped
(tools/missing_peer.py) when Xvfb, xdotool or xwd is missing.
Usage: osk_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER [SCREENSHOT.png]
"""
import math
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
keep_png = sys.argv[3] if len(sys.argv) > 3 else None
xvfb_script.require("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng", "tput")

home = tempfile.mkdtemp()
started = []


def run_session(display, name, keyboard):
    """The host peer and zel-session for one configuration; (peer log, dump,
    errors, process)."""
    folder = os.path.join(home, name)
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    log = os.path.join(folder, "received")
    port = xvfb_script.start_peer(peer_script, log, started)
    with open(os.path.join(config, "osk.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                  "MBMode=1\nShowAuxKeyboard=1\nAuxKeyboard=%s\n" % (port, keyboard))
    dump = os.path.join(folder, "dump.txt")
    errors = os.path.join(folder, "errors.txt")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--dump", dump, "--quit-after", "600"], env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    return log, dump, errors, session


def key_lines(dump):
    """{label: (x, y, w, h)} of the dump's key lines."""
    keys = {}
    for line in read(dump).decode("utf-8", "replace").splitlines():
        parts = line.split(" ")
        if parts[0] == "key" and len(parts) >= 6:
            keys[" ".join(parts[1:-4])] = tuple(int(v) for v in parts[-4:])
    return keys


def xdotool(display, *arguments):
    done = subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=":" + display),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode, done.stdout.decode().strip()


def screenshot(display, window):
    """(width, height, rows of RGB bytes) of the window, and its PNG."""
    env = dict(os.environ, DISPLAY=":" + display)
    xwd = subprocess.run(["xwd", "-id", window, "-silent"], env=env, stdout=subprocess.PIPE, check=True, timeout=60)
    ppm = subprocess.run(["xwdtopnm"], input=xwd.stdout, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=True).stdout
    if keep_png:
        with open(keep_png, "wb") as png:
            subprocess.run(["pnmtopng"], input=ppm, stdout=png, stderr=subprocess.DEVNULL, check=True)
    # P6 WIDTH HEIGHT 255, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    width, height = int(fields[1]), int(fields[2])
    pixels = ppm[at + 1:]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def pixel(rows, x, y):
    return tuple(rows[y][x * 3:x * 3 + 3])


def within_outline(key, px, py):
    """Whether a pixel lies inside a key's rounded outline, clear of its
    2-pixel stroke and the smoothing beside it."""
    x, y, w, h = key
    left, top, right, bottom = x + 1, y + 1, x + w - 1, y + h - 1
    if px < left + 3 or px >= right - 3 or py < top + 3 or py >= bottom - 3:
        return False
    radius = min(w // 7, 20)
    cx = left + radius if px < left + radius else right - radius if px >= right - radius else None
    cy = top + radius if py < top + radius else bottom - radius if py >= bottom - radius else None
    return cx is None or cy is None or math.hypot(px + 0.5 - cx, py + 0.5 - cy) <= radius - 3


def ink_box(rows, key, region=None):
    """(left, top, right, bottom) of the dark pixels (a label's ink) inside
    a key's outline, or of those inside region (in the same form, window
    coordinates); None without any."""
    x, y, w, h = key
    left, top, right, bottom = region or (x, y, x + w - 1, y + h - 1)
    found = [(px, py) for py in range(top, bottom + 1) for px in range(left, right + 1)
             if within_outline(key, px, py) and max(pixel(rows, px, py)) < 0x80]
    if not found:
        return None
    return (min(p[0] for p in found), min(p[1] for p in found), max(p[0] for p in found), max(p[1] for p in found))


def apart(rows, key):
    """Whether a key's ink falls into two parts that a blank column or a
    blank row of the key's face parts: its two labels' ink boxes do not
    overlap."""
    box = ink_box(rows, key)
    if not box:
        return False
    left, top, right, bottom = box
    for split in range(left + 1, right):
        if not ink_box(rows, key, (split, top, split, bottom)):
            return True
    for split in range(top + 1, bottom):
        if not ink_box(rows, key, (left, split, right, split)):
            return True
    return False


def aspect(box):
    return (box[2] - box[0] + 1) / (box[3] - box[1] + 1)


try:
    display = xvfb_script.start_x(home, started)

    log, dump, errors, session = run_session(display, "function-keys", "Function Keys")
    keys = wait_for(lambda: "hello world" in read(dump).decode("utf-8", "replace") and key_lines(dump))
    if not keys or "F1" not in keys:
        fail("no function keys in the dump", dump, errors)
    code, window = xdotool(display, "search", "--sync", "--onlyvisible", "--name", "Quillon")
    if code != 0 or not window:
        fail("no main window: " + window, errors)
    window = window.splitlines()[0]

    # The picture: the strip's edge and grey below the terminal, each key's
    # outline and shading where its line says. The dump lists the keys once
    # the strip is laid out; the X server shows it once the window has drawn
    # it, so the picture is taken again until its edge shows, the rest of
    # the checks then made on that picture.
    def strip_drawn():
        shot = screenshot(display, window)
        edge = shot[1] - 150
        if pixel(shot[2], 3, edge) == (0, 0, 0) and pixel(shot[2], 3, edge + 1) == (0x88, 0x88, 0x88):
            return shot
        return None
    shot = wait_for(strip_drawn, 60)
    if not shot:
        width, height, rows = screenshot(display, window)
        fail("no strip edge at row %d within 60 s: %s %s" % (height - 150, pixel(rows, 3, height - 150),
                                                             pixel(rows, 3, height - 149)))
    width, height, rows = shot
    top = min(y for (x, y, w, h) in keys.values())
    strip_top = height - 150
    if not strip_top < top < height:
        fail("keys at %d outside the strip from %d of %d" % (top, strip_top, height), dump)
    if pixel(rows, 3, strip_top + 5) != (0xCC, 0xCC, 0xCC) or pixel(rows, 3, strip_top - 3) == (0xCC, 0xCC, 0xCC):
        fail("the strip's grey is not below the terminal only")
    for label, (x, y, w, h) in keys.items():
        outline = pixel(rows, x + w // 2, y + 1)
        shade = pixel(rows, x + w // 2, y + 5)
        gap = pixel(rows, x - 2, y + h // 2)
        if max(outline) > 0x40 or min(shade) < 0xD8 or gap != (0xCC, 0xCC, 0xCC):
            fail("key %s at %d,%d: outline %s, shading %s, beside it %s" % (label, x, y, outline, shade, gap))

    # "Esc" as the big keys of this keyboard show it whole: the measure of
    # the smaller keys of the other keyboard.
    whole_esc = ink_box(rows, keys["Esc"])
    if not whole_esc:
        fail("no ink on the function keys' Esc")

    # F1 sends what terminfo says a VT220's F1 sends.
    kf1 = subprocess.run(["tput", "-T", "vt220", "kf1"], stdout=subprocess.PIPE, check=True).stdout
    x, y, w, h = keys["F1"]
    before = read(log)
    xdotool(display, "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
    if not wait_for(lambda: read(log) == before + kf1, 60):
        fail("F1 sent %r, expected %r" % (read(log)[len(before):], kf1))

    # The switching key shows the other keyboard and sends nothing: the host
    # then gets only the "q" of that keyboard.
    x, y, w, h = keys["abc"]
    xdotool(display, "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
    switched = wait_for(lambda: "q" in key_lines(dump) and "F1" not in key_lines(dump) and key_lines(dump), 60)
    if not switched:
        fail("the switching key did not show the second keyboard", dump)
    x, y, w, h = switched["q"]
    xdotool(display, "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
    if not wait_for(lambda: read(log) == before + kf1 + b"q", 60):
        fail("after the switch the host got %r" % read(log)[len(before + kf1):])
    session.terminate()
    session.wait(60)

    # The second keyboard's small keys at two window widths: every label
    # whole inside its key ("Esc" as wide for its height as on the big key,
    # not cut at both sides) and each digit apart from its shifted sign.
    log, dump, errors, session = run_session(display, "labels", "default")
    if not wait_for(lambda: "Esc" in key_lines(dump)):
        fail("no keys of the second keyboard in the dump", dump, errors)
    code, window = xdotool(display, "search", "--sync", "--onlyvisible", "--name", "Quillon")
    if code != 0 or not window:
        fail("no main window: " + window, errors)
    window = window.splitlines()[0]
    for width in (1100, 800):
        xdotool(display, "windowsize", window, str(width), "700")

        def laid_out():
            lines = key_lines(dump)
            if "Esc" not in lines or "Bksp" not in lines:
                return None
            # The rows are centred in the strip, which spans the window.
            middle = (lines["Esc"][0] + lines["Bksp"][0] + lines["Bksp"][2]) / 2
            return lines if abs(middle - width / 2) <= 8 else None
        small = wait_for(laid_out, 60)
        if not small:
            fail("the keyboard was not laid out again for %d pixels" % width, dump)

        def labels_drawn():
            shot = screenshot(display, window)
            if shot[0] != width:
                return None
            for label in ("Esc", "1", "0"):
                x, y, w, h = small[label]
                if max(pixel(shot[2], x + w // 2, y + 1)) > 0x40 or not ink_box(shot[2], small[label]):
                    return None
            return shot
        shot = wait_for(labels_drawn, 60)
        if not shot:
            fail("the keys were not drawn at %d pixels" % width, dump)
        rows = shot[2]
        esc = ink_box(rows, small["Esc"])
        if abs(aspect(esc) / aspect(whole_esc) - 1) > 0.2:
            fail("at %d pixels \"Esc\" is %d by %d pixels, cut: whole it is %d by %d" %
                 (width, esc[2] - esc[0] + 1, esc[3] - esc[1] + 1, whole_esc[2] - whole_esc[0] + 1,
                  whole_esc[3] - whole_esc[1] + 1))
        for digit in "1234567890":
            if not apart(rows, small[digit]):
                fail("at %d pixels the key %s's labels overlap" % (width, digit))
        for label, key in small.items():
            if not ink_box(rows, key):
                fail("at %d pixels the key %s shows no label" % (width, label))

    # "Fn" shows the function keys, and they stay through two resizes of
    # the window: laid out across each new width and drawn.
    x, y, w, h = small["Fn"]
    xdotool(display, "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
    if not wait_for(lambda: "F1" in key_lines(dump) and "q" not in key_lines(dump), 60):
        fail("\"Fn\" did not show the function keys", dump)
    for width in (1000, 900):
        xdotool(display, "windowsize", window, str(width), "700")

        def centred():
            lines = key_lines(dump)
            if not lines:
                return None
            left = min(x for (x, y, w, h) in lines.values())
            right = max(x + w for (x, y, w, h) in lines.values())
            return lines if abs((left + right) / 2 - width / 2) <= 8 else None
        lines = wait_for(centred, 60)
        if not lines:
            fail("the keyboard was not laid out again for %d pixels" % width, dump)
        if "F1" not in lines or "q" in lines:
            fail("at %d pixels the strip shows %s, not the function keys chosen with \"Fn\""
                 % (width, " ".join(sorted(lines))), dump)

        def function_keys_drawn():
            shot = screenshot(display, window)
            if shot[0] != width:
                return None
            for label in ("F1", "F12"):
                x, y, w, h = lines[label]
                if max(pixel(shot[2], x + w // 2, y + 1)) > 0x40 or not ink_box(shot[2], lines[label]):
                    return None
            return shot
        if not wait_for(function_keys_drawn, 60):
            fail("the function keys were not drawn at %d pixels" % width, dump)
    session.terminate()
    session.wait(60)

    # "AuxKeyboard" empty: the "default" keyboard.
    log, dump, errors, session = run_session(display, "empty-setting", "")
    keys = wait_for(lambda: "hello world" in read(dump).decode("utf-8", "replace") and key_lines(dump))
    if not keys or "q" not in keys or "F1" in keys:
        fail("an empty setting did not show the default keyboard", dump, errors)
    session.terminate()
    session.wait(60)
    print("osk xvfb ok")
finally:
    xvfb_script.end_all(started, home)
