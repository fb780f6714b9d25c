#!/usr/bin/env python3
"""What an Apply of the settings editor leaves of the choices made from the
menus, as a user meets it: zel, the program a user starts, on a virtual X
server, a VT220 session over Telnet to a host this script plays.

Edit > Extend Lines/Columns on Resize (Alt+E, then E, as a user types it):
the screen leaves 24 by 80 for the window's size. Ctrl+Shift+K shows the
on-screen keyboard, which takes rows from the screen. Then File >
Preferences, on the Attributes page a Background colour, Apply. The screen
keeps the size it had (where the cursor stops when the host sends it far
down and right): still extended, and still short of the keyboard's rows.
An Apply that undid the menus' choices gave 24 by 80 again, or the rows of
a window without the keyboard.
Prints "apply keeps menu choices xvfb ok"; exits 77 when Xvfb or xdotool is
missing.
Usage: apply_keeps_menu_choices_xvfb_test.py ZEL
"""
import os
import re
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool")

EDITOR = "Connection Settings"
# In the editor, which has a fixed size: the Attributes page's tab, the
# fifth swatch of its colours, for the Background it lists first (the page
# starts at 212, 35; its swatches at 100, 100 of it, eight of 41 by 25
# pixels to a row), and Apply.
ATTRIBUTES_TAB = (429, 22)
SWATCH_5 = (312 + 4 * 41 + 20, 135 + 12)
APPLY = (680, 456)

home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    host, zel, window, output = xvfb_script.start_zel_on_host(program, display, home,
                                                              "emulate=12\nlines=24\ncol=80\nvextend=0\n", started,
                                                              (1000, 700))
    host.writes(b"", output)

    xvfb_script.focus_and_press(display, window, "alt+e", "Edit menu", output)
    if xdotool(display, "key", "--clearmodifiers", "e") is None:
        fail("xdotool could not choose Edit > Extend Lines/Columns on Resize", output)
    def settled(size, wanted):
        """Whether the screen's size, reported twice in a row alike, is one
        wanted; size[0] holds the last report."""
        before, size[0] = size[0], host.screen_size(output)
        return size[0] == before and wanted(size[0])
    extended = [None]
    if not wait_for(lambda: settled(extended, lambda size: size != (24, 80)), 120):
        fail("the screen kept 24 by 80 with Extend on", output)

    xvfb_script.focus_and_press(display, window, "ctrl+shift+k", "on-screen keyboard", output)
    with_keyboard = [None]
    if not wait_for(lambda: settled(with_keyboard, lambda size: size[0] < extended[0][0]), 120):
        fail("the keyboard took no rows from the extended screen %r" % (extended[0],), output)
    xvfb_script.window_png(display, window, os.path.join(home, "before-apply.png"))

    # File > Preferences, clicked: the third entry from the File menu's end,
    # two entries and two separators above its bottom (keys sent to a menu
    # just opened may come before it takes them, and Return then chose
    # another entry).
    xvfb_script.open_file_menu(display, window, output)
    menu = sorted(xvfb_script.menu_open(display))
    geometry = re.search(r"Geometry: (\d+)x(\d+)", xdotool(display, "getwindowgeometry", menu[0]) or "") if menu else None
    if not geometry:
        fail("no File menu to click in", output)
    if xdotool(display, "mousemove", "--window", menu[0], "60", str(int(geometry.group(2)) - 60), "click", "1") is None:
        fail("xdotool could not click File > Preferences", output)
    editor = wait_for(lambda: xvfb_script.windows(display, "^%s$" % re.escape(EDITOR)))
    if not editor:
        fail("no settings editor", output)
    editor = editor[0]
    xdotool(display, "windowfocus", "--sync", editor)
    xdotool(display, "mousemove", "--window", editor, str(ATTRIBUTES_TAB[0]), str(ATTRIBUTES_TAB[1]), "click", "1")
    if not wait_for(lambda: xvfb_script.window_png(display, editor, os.path.join(home, "attributes.png"))):
        fail("no grab of the editor", output)
    for place in (SWATCH_5, APPLY):
        if xdotool(display, "mousemove", "--window", editor, str(place[0]), str(place[1]), "click", "1") is None:
            fail("xdotool could not click in the editor", output)
    if not wait_for(lambda: not xvfb_script.windows(display, "^%s$" % re.escape(EDITOR))):
        fail("the editor stayed after Apply", output)
    config = os.path.join(home, "config", "Quillon-ZEL", "default.tpx")
    if not wait_for(lambda: re.search(rb"^colorbg0=5$", xvfb_script.read(config), re.M)):
        fail("Apply did not write the Background colour", config, output)

    after = host.screen_size(output)
    xvfb_script.window_png(display, window, os.path.join(home, "after-apply.png"))
    if after != with_keyboard[0]:
        fail("Apply of a colour changed the screen from %r (extended, with the keyboard) to %r" %
             (with_keyboard[0], after), output)
    xvfb_script.end_zel(zel)
    print("apply keeps menu choices xvfb ok")
finally:
    xvfb_script.end_all(started, home)
