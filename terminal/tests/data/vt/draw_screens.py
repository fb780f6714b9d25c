#!/usr/bin/python3
"""Captures what real programs send to a terminal: `draw_screens.py PROGRAM
TERM OUTFILE` runs PROGRAM ("tput", "curses", "curses-box", which also
draws a box with the line-drawing characters, or "box": text and a box with
tees and a cross drawn through curses) on a 24 x 80 pseudo-terminal
with TERM set, writes every byte it sent to OUTFILE and the screen rows it
drew to OUTFILE.screen."""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import termios

ROWS, COLS = 24, 80

# (row, column, text); no text repeats a character run, so that no program
# needs a repeat-character sequence to draw it.
PLACES = [
    (0, 0, "top left"),
    (2, 5, "Hello from a program"),
    (10, 30, "middle of the screen"),
    (15, 72, "right"),
    (20, 1, "near the bottom"),
]


def tput(term):
    env = dict(os.environ, TERM=term)
    out = b""
    run = lambda *args: subprocess.run(["tput"] + list(args), env=env, capture_output=True, check=True).stdout
    out += run("clear")
    for row, col, text in PLACES:
        out += run("cup", str(row), str(col)) + text.encode()
    # A line written, then erased to its end and overwritten in part.
    out += run("cup", "12", "0") + b"to be erased"
    out += run("cup", "12", "0") + run("el")
    out += run("cup", "13", "0") + b"abcdefgh" + run("cup", "13", "3") + run("el")
    return out


# The box of "curses-box": top row, left column, height and width.
BOX = (5, 40, 4, 12)


def curses_child(box):
    import curses
    if box:
        # A terminal of 8-bit bytes: the line-drawing bytes go out as they
        # are, not as UTF-8.
        import locale
        locale.setlocale(locale.LC_ALL, "C")
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))

    def draw(window):
        for row, col, text in PLACES:
            window.addstr(row, col, text)
        window.addstr(12, 0, "to be erased")
        window.addstr(13, 0, "abcdefgh")
        if box:
            top, left, height, width = BOX
            window.derwin(height, width, top, left).box()
        window.refresh()
        window.move(12, 0)
        window.clrtoeol()
        window.move(13, 3)
        window.clrtoeol()
        window.refresh()
        window.move(0, 0)
        window.refresh()

    curses.wrapper(draw)


# The box of the "box" program: corners, sides, a cross bar with its tees
# and a middle post that crosses it.
BOX_TOP, BOX_LEFT, BOX_BOTTOM, BOX_RIGHT, BOX_BAR, BOX_POST = 4, 40, 8, 60, 6, 50


def box_child():
    # A byte locale, so the lines are drawn with the terminal's own
    # alternate character set and not as UTF-8.
    import locale
    locale.setlocale(locale.LC_ALL, "C")
    import curses
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))

    def draw(window):
        for row, col, text in PLACES:
            window.addstr(row, col, text)
        window.addch(BOX_TOP, BOX_LEFT, curses.ACS_ULCORNER)
        window.addch(BOX_TOP, BOX_RIGHT, curses.ACS_URCORNER)
        window.addch(BOX_BOTTOM, BOX_LEFT, curses.ACS_LLCORNER)
        window.insch(BOX_BOTTOM, BOX_RIGHT, curses.ACS_LRCORNER)
        for col in range(BOX_LEFT + 1, BOX_RIGHT):
            for row in (BOX_TOP, BOX_BAR, BOX_BOTTOM):
                window.addch(row, col, curses.ACS_HLINE)
        for row in range(BOX_TOP + 1, BOX_BOTTOM):
            window.addch(row, BOX_LEFT, curses.ACS_VLINE)
            window.addch(row, BOX_RIGHT, curses.ACS_VLINE)
            window.addch(row, BOX_POST, curses.ACS_VLINE)
        window.addch(BOX_BAR, BOX_LEFT, curses.ACS_LTEE)
        window.addch(BOX_BAR, BOX_RIGHT, curses.ACS_RTEE)
        window.addch(BOX_TOP, BOX_POST, curses.ACS_TTEE)
        window.addch(BOX_BOTTOM, BOX_POST, curses.ACS_BTEE)
        window.addch(BOX_BAR, BOX_POST, curses.ACS_PLUS)
        window.refresh()
        window.move(0, 0)
        window.refresh()

    curses.wrapper(draw)


def box_rows():
    rows = [[" "] * COLS for _ in range(ROWS)]
    for row, col, text in PLACES:
        rows[row][col:col + len(text)] = list(text)
    for col in range(BOX_LEFT + 1, BOX_RIGHT):
        for row in (BOX_TOP, BOX_BAR, BOX_BOTTOM):
            rows[row][col] = "\u2500"
    for row in range(BOX_TOP + 1, BOX_BOTTOM):
        for col in (BOX_LEFT, BOX_RIGHT, BOX_POST):
            rows[row][col] = "\u2502"
    rows[BOX_TOP][BOX_LEFT] = "\u250c"
    rows[BOX_TOP][BOX_RIGHT] = "\u2510"
    rows[BOX_BOTTOM][BOX_LEFT] = "\u2514"
    rows[BOX_BOTTOM][BOX_RIGHT] = "\u2518"
    rows[BOX_BAR][BOX_LEFT] = "\u251c"
    rows[BOX_BAR][BOX_RIGHT] = "\u2524"
    rows[BOX_TOP][BOX_POST] = "\u252c"
    rows[BOX_BOTTOM][BOX_POST] = "\u2534"
    rows[BOX_BAR][BOX_POST] = "\u253c"
    return rows


def curses_capture(term, box=False, child=None):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = term
        os.environ.pop("LINES", None)
        os.environ.pop("COLUMNS", None)
        try:
            child() if child else curses_child(box)
        finally:
            os._exit(0)
    out = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.waitpid(pid, 0)
    return out


def main():
    program, term, path = sys.argv[1:4]
    if program == "box":
        with open(path, "wb") as f:
            f.write(curses_capture(term, child=box_child))
        with open(path + ".screen", "w", encoding="utf-8") as f:
            f.write("".join("".join(r).rstrip() + "\n" for r in box_rows()))
        return
    data = tput(term) if program == "tput" else curses_capture(term, program == "curses-box")
    with open(path, "wb") as f:
        f.write(data)
    # The screen the drawing leaves: its rows, trailing blanks trimmed.
    rows = [[" "] * COLS for _ in range(ROWS)]
    for row, col, text in PLACES + [(13, 0, "abc")]:
        rows[row][col:col + len(text)] = list(text)
    if program == "curses-box":
        top, left, height, width = BOX
        inner = width - 2
        rows[top][left:left + width] = list("\u250c" + "\u2500" * inner + "\u2510")
        for r in range(top + 1, top + height - 1):
            rows[r][left] = rows[r][left + width - 1] = "\u2502"
        rows[top + height - 1][left:left + width] = list("\u2514" + "\u2500" * inner + "\u2518")
    with open(path + ".screen", "w", encoding="utf-8") as f:
        f.write("".join("".join(r).rstrip() + "\n" for r in rows))


if __name__ == "__main__":
    main()
