#!/usr/bin/env python3
"""The scrollback after an 80/132-column switch as a user meets it: zel, the
program a user starts, on a virtual X server, a VT220 session of 24 by 80 to
a Telnet host this script plays. The host clears the screen, writes 21
lines of which three wrap at 80 columns (the first so that its first half
scrolls off the screen), or 23 lines that do not wrap, turns reverse video
(or a blue ground) on and switches to 132 columns (CSI ? 3 h), which moves the screen's lines into
the scrollback and clears the screen.

The user scrolls the window back to the top with the mouse wheel. The grab
must show every blank after the lines' text uncoloured: the rendition in
force at the switch paints no row of the history. Then the user drags the
window system's pointer over the view (xdotool) and copies with Ctrl+Shift+C:
the clipboard (xclip) holds the host's lines, each once and whole, in order,
the last one too.
Prints "width switch scrollback xvfb ok"; exits 77 when Xvfb, xdotool, xwd or
xclip is missing.
Usage: width_switch_scrollback_xvfb_test.py ZEL
"""
import os
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import clipboard, fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd", "xclip")

def line(i, length):
    """Line i of `length` letters, numbered at both ends."""
    return ("L%02d-" % i + "abcdefghijklmnopqrstuvwxyz" * 4)[:length - 4] + "-E%02d" % i


# name, the host's lines, the rendition in force at the switch
CASES = [
    # 23 lines and the cursor's row fill the screen at either width, and
    # the history holds no more rows than the view shows.
    ("no line wrapped", [line(i, 20) for i in range(1, 24)], b"\x1b[7m"),
    ("three lines wrapped", [line(i, 100 if i in (1, 8, 15) else 20) for i in range(1, 22)], b"\x1b[7m"),
    # A colour rendition remaps the terminal's colours: the cells the
    # history rows gain at 132 columns are no more the host's than under
    # reverse video.
    ("blue in force", [line(i, 20) for i in range(1, 24)], b"\x1b[44m"),
]


def bands(rows, left, right):
    """The bands of pixel rows with text between the pixel columns left and
    right (more than one colour: a row of one colour is a blank, whatever
    its colour), apart by at least three rows without."""
    count, gap = 0, 3
    for row in rows:
        ink = len(set(row[left:right])) > 1
        if ink and gap >= 3:
            count += 1
        gap = 0 if ink else gap + 1
    return count


def switch_and_scroll_back(lines, rendition, problems):
    """A zel session through the host's lines, reverse video and the switch,
    scrolled back and copied; what went wrong is added to problems."""
    host, zel, window, output = xvfb_script.start_zel_on_host(program, display, home, "emulate=12\nlines=24\ncol=80\n",
                                                              started, (1240, 760))
    host.writes(b"\x1b[H\x1b[2J" + b"".join(text.encode() + b"\r\n" for text in lines) + rendition + b"\x1b[?3h",
                output)

    grab = os.path.join(home, "view.xwd")
    # The scroll bar has the history's size once the report is sent: the
    # wheel over the view, far more turns than the history has rows.
    _, height, view_width, top = xvfb_script.wheel_back(display, window, 40, grab, output)

    # The first four columns, where each line's number stands.
    strip = view_width * 4 // 132

    shown = [0]

    def history_shown(view):
        """The view shows every line: as many bands of text in those columns.
        Without the last line, or with a line twice, that never comes."""
        shown[0] = bands(view[2], 0, strip)
        return shown[0] == len(lines)

    try:
        _, _, rows = xvfb_script.settled_view(display, window, grab, history_shown, output, 120)
    except SystemExit:
        print("FAIL: scrolled back to its top, the view shows %d lines, not the host's %d" % (shown[0], len(lines)))
        raise
    # No line's text reaches past 100 of the 132 columns: from there to the
    # scroll bar every pixel of every row of the history (down to its last
    # line's text; the screen the switch cleared is below) is the ground the
    # lines' numbers were written on, the most common colour where they stand.
    history = max(y for y, row in enumerate(rows) if len(set(row[:strip])) > 1) + 1
    ground = xvfb_script.ground(rows[:history], 0, strip)
    left, right = view_width * 80 // 100, view_width * 92 // 100
    painted = [y for y, row in enumerate(rows[:history]) if any(p != ground for p in row[left:right])]
    if painted:
        problems.append("the blanks after the history's text are painted in pixel rows %d to %d" %
                        (painted[0], painted[-1]))

    # A drag of the window system's pointer from the view's top left to its
    # bottom right, then Copy.
    xvfb_script.drag_and_copy(display, window, (4, top + 4), (right, height - 4), output)
    copied = wait_for(lambda: "L01-" in clipboard(display) and clipboard(display), 120)
    if not copied:
        fail("the clipboard did not receive the scrolled-back rows", output)
    held = [text.rstrip() for text in copied.splitlines() if text.strip()]
    if held != lines:
        problems.append("the copied history is\n  %s\nnot\n  %s" % ("\n  ".join(held), "\n  ".join(lines)))
    xvfb_script.end_zel(zel)


home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    xvfb_script.run_cases(CASES, switch_and_scroll_back, "width switch scrollback xvfb ok")
finally:
    xvfb_script.end_all(started, home)
