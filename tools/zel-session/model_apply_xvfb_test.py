#!/usr/bin/env python3
"""A 3270 model changed in the settings editor while connected, in zel (the
program a user starts) on a virtual X server, to a loopback TN3270 host.

The session is a model 3 (32 by 80, em3270idx 1); the host's Erase/Write
Alternate writes "AAAA" at the start of row 1 and "BBBB" at the start of
row 2 (buffer address 80), the cursor away from both. File > Preferences, Emulation, IBM Terminal Type
"IBM 3278-5 (27 x 132)", Apply: the file keeps the choice, the tab stays
connected, and the screen stays the host's. Enter; the host answers with an
Erase/Write Alternate of "CCCC" at row 1 and "DDDD" at buffer address 160,
the start of row 3 of the 80 columns it agreed to: the window shows both at
the left edge (drawn across 132 columns, "DDDD" would stand in row 2,
column 29). The grabs are kept where ZEL_KEEP_GRABS says.
Prints "model apply xvfb ok"; exits 77 when Xvfb, xdotool or xwd is missing.
Usage: model_apply_xvfb_test.py ZEL LOOPBACK-HOST
"""
import os
import re
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, ink_bands, menu_open, read, wait_for, windows, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, loopback_host = sys.argv[1:3]
xvfb_script.require("Xvfb", "xdotool", "xwd")

# "AAAA" to "DDDD" in code page 037; Set Buffer Address to 0, 80 and 160.
A, B, C, D = [0xC1] * 4, [0xC2] * 4, [0xC3] * 4, [0xC4] * 4
AT_0, AT_80, AT_160 = [0x11, 0x40, 0x40], [0x11, 0xC1, 0x50], [0x11, 0xC2, 0x60]
# The cursor at buffer address 1000, away from the text: the caret's ink
# stays out of the text's rows.
CURSOR = [0x11, 0x4F, 0xE8, 0x13]
# Places in the editor, which has a fixed size.
EMULATION_TAB = (344, 22)
IBM_TERMINAL_TYPE = (502, 98)
APPLY = (680, 456)
CONNECTED = "Quillon - Connected to 127.0.0.1"

home = tempfile.mkdtemp()
started = []


def alternate(*parts):
    """An Erase/Write Alternate that restores the keyboard, of the orders
    and text given."""
    return " ".join("%02x" % b for b in [0x7E, 0xC3] + [b for part in parts for b in part])


def at_left(view):
    """The first two runs of ink, each no wider than its four letters at the
    view's left edge."""
    found = ink_bands(view)
    return len(found) >= 2 and all(band[3] < view[0] // 10 for band in found[:2])


def click(display, window, place, output):
    if xdotool(display, "mousemove", "--sync", "--window", window, str(place[0]), str(place[1]), "click",
               "1") is None:
        fail("xdotool could not click at %s" % (place,), output)


try:
    display = xvfb_script.start_x(home, started)
    records = alternate(AT_0, A, AT_80, B, CURSOR) + "\n#< " + alternate(AT_0, C, AT_160, D, CURSOR) + "\n"
    host = xvfb_script.LoopbackHost(loopback_host, records, home, started)
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=24\nem3270idx=1\n" % host.port
    zel, main, output = xvfb_script.start_zel(program, display, home, settings, started)
    xvfb_script.size_window(display, main, 1000, 800, output)
    if not wait_for(lambda: "sent" in host.lines, 300):
        fail("the host's screen did not reach the program", output)
    first = xvfb_script.settled_view(display, main, os.path.join(home, "first.xwd"), at_left, output)
    first_bands = ink_bands(first)[:2]

    # File > Preferences (the third entry from the File menu's end), the
    # Emulation page, the last IBM terminal type, Apply.
    xvfb_script.open_file_menu(display, main, output)
    xdotool(display, "key", "End", "Up", "Up", "Return")
    editor = wait_for(lambda: windows(display, "^Connection Settings$"))
    if not editor:
        fail("no settings editor", output)
    editor = editor[0]
    click(display, editor, EMULATION_TAB, output)
    click(display, editor, IBM_TERMINAL_TYPE, output)
    if not wait_for(lambda: menu_open(display)):
        fail("the IBM Terminal Type list did not open", output)
    xdotool(display, "key", "End", "Return")
    if not wait_for(lambda: not menu_open(display)):
        fail("the IBM Terminal Type list stayed open", output)
    if not xvfb_script.window_png(display, editor, os.path.join(home, "editor.png")):
        fail("no grab of the editor", output)
    click(display, editor, APPLY, output)
    if not wait_for(lambda: not windows(display, "^Connection Settings$")):
        fail("the editor stayed after Apply", output)
    tpx = os.path.join(home, "config", "Quillon-ZEL", "default.tpx")
    if not wait_for(lambda: re.search(rb"^em3270idx=3$", read(tpx), re.M)):
        fail("Apply did not keep the model chosen:\n" + read(tpx).decode("utf-8", "replace"), output)
    if xdotool(display, "getwindowname", main) != CONNECTED:
        fail("after Apply the tab is %r" % xdotool(display, "getwindowname", main), output)
    failures = []
    view = xvfb_script.settled_view(display, main, os.path.join(home, "applied.xwd"), ink_bands, output)
    if ink_bands(view)[:2] != first_bands:
        failures.append("Apply changed the host's screen: ink from %s to %s" % (first_bands, ink_bands(view)[:2]))

    # Enter; the host's next screen.
    if xdotool(display, "windowfocus", "--sync", main) is None or xdotool(display, "key", "Return") is None:
        fail("xdotool could not press Enter", output)
    if not wait_for(lambda: "after" in host.lines, 300):
        fail("the host's next screen did not reach the program (host: %s)" % host.lines, output)
    view = xvfb_script.settled_view(display, main, os.path.join(home, "next.xwd"),
                                    lambda v: len(ink_bands(v)) >= 2 and ink_bands(v)[:2] != first_bands, output)
    xvfb_script.window_png(display, main, os.path.join(home, "next.png"))
    found = ink_bands(view)
    if not at_left(view):
        failures.append("the host's next 32 by 80 screen is not drawn in 80 columns: its first two rows of text "
                        "stand at pixel rows %d-%d (x %d-%d) and %d-%d (x %d-%d) of the %d-pixel-wide view"
                        % (found[0] + found[1] + (view[0],)))
    elif found[1][0] - found[0][0] < 1.5 * (first_bands[1][0] - first_bands[0][0]):
        failures.append("\"DDDD\", on row 3, stands at pixel row %d, \"CCCC\" on row 1 at %d: rows %d pixels apart"
                        % (found[1][0], found[0][0], first_bands[1][0] - first_bands[0][0]))
    if xdotool(display, "getwindowname", main) != CONNECTED:
        failures.append("the tab is %r" % xdotool(display, "getwindowname", main))
    if failures:
        fail("\n".join(failures), output)
    xvfb_script.end_zel(zel)
    print("model apply xvfb ok")
finally:
    xvfb_script.end_all(started, home)
