#!/usr/bin/python3
"""Writes the ANSI/VT screen corpus: for each stream NAME.bin the screen and
cursor that python3-pyte (package python3-pyte) shows for it on a 24 x 80 VT
screen, as NAME.screen ("cursor ROW COL", then the 24 rows, trailing blanks
trimmed). Run it from anywhere after changing a stream:

    /usr/bin/python3 terminal/tests/data/vt/make_corpus.py
"""
import os

import pyte

ROWS, COLS = 24, 80
HERE = os.path.dirname(os.path.abspath(__file__))

ESC = "\x1b"
CSI = ESC + "["


def fill(rows=24, width=60):
    """Numbered text rows, so that every move of a line shows."""
    return CSI + "H" + "\r\n".join(
        ("%02d " % r + "abcdefghijklmnopqrstuvwxyz0123456789" * 2)[:width] for r in range(rows))


# Streams where this terminal and pyte part ways are cases of
# terminal/tests/vt_controls_test.cpp (VtControls.WhereOtherEmulatorsDiffer)
# instead: a cursor address below a scrolling region, NEL, a refused margin
# pair, and HT while a wrap is pending.
STREAMS = {
    "cup_and_text": CSI + "5;10Hhello" + CSI + "12;70Hworld",
    "cup_clamped": CSI + "99;999HX" + CSI + "0;0HY",
    "cuu_cud_cuf_cub": CSI + "10;10H" + CSI + "3A" + "a" + CSI + "5B" + "b" + CSI + "7C" + "c" + CSI + "4D" + "d",
    "cuu_past_top": CSI + "3;3H" + CSI + "50AX",
    "cud_past_bottom": CSI + "3;3H" + CSI + "500BX",
    "cuf_past_right": CSI + "3;3H" + CSI + "500CX",
    "cud_stops_at_bottom_margin": CSI + "5;10r" + CSI + "6;1H" + CSI + "20BX",
    "cnl_cpl_cha": CSI + "5;5H" + CSI + "2Ea" + CSI + "F" + "b" + CSI + "30Gc",
    "vpa_vpr_hpr": CSI + "5;5H" + CSI + "10da" + CSI + "3eb" + CSI + "4ac",
    "el_variants": fill(6) + CSI + "1;20H" + CSI + "K" + CSI + "2;20H" + CSI + "1K" + CSI + "3;20H" + CSI + "2K",
    "ed_below": fill(10) + CSI + "5;20H" + CSI + "J",
    "ed_above": fill(10) + CSI + "5;20H" + CSI + "1J",
    "ed_all": fill(10) + CSI + "5;20H" + CSI + "2J" + "X",
    "ich": fill(3) + CSI + "2;5H" + CSI + "4@",
    "ich_huge": fill(3) + CSI + "2;5H" + CSI + "2147483647@",
    "dch": fill(3) + CSI + "2;5H" + CSI + "4P",
    "dch_huge": fill(3) + CSI + "2;5H" + CSI + "99999P",
    "ech": fill(3) + CSI + "2;5H" + CSI + "6X",
    "ech_past_end": fill(3) + CSI + "2;75H" + CSI + "60X",
    "il_full_screen": fill(12) + CSI + "4;1H" + CSI + "3L",
    "dl_full_screen": fill(12) + CSI + "4;1H" + CSI + "3M",
    "il_huge": fill(12) + CSI + "4;1H" + CSI + "2147483647L",
    "dl_huge": fill(12) + CSI + "4;1H" + CSI + "2147483647M",
    "il_in_region": fill(12) + CSI + "3;8r" + CSI + "4;1H" + CSI + "2L",
    "dl_in_region": fill(12) + CSI + "3;8r" + CSI + "4;1H" + CSI + "2M",
    "il_in_region_huge": fill(12) + CSI + "3;8r" + CSI + "4;1H" + CSI + "2147483647L",
    "lf_scrolls_region": fill(12) + CSI + "3;8r" + CSI + "8;5H" + "\n\n\nX",
    "ri_at_top_margin": fill(12) + CSI + "3;8r" + CSI + "3;5H" + ESC + "M" + ESC + "MX",
    "ri_at_top_of_screen": fill(12) + CSI + "1;5H" + ESC + "MX",
    "scroll_whole_screen": "".join("line %d\r\n" % i for i in range(40)),
    "region_set_homes": CSI + "10;10H" + CSI + "5;15rX",
    "deferred_wrap": CSI + "1;75H" + "abcdefghij",
    "deferred_wrap_then_cr": CSI + "1;75H" + "abcdef\rX",
    "deferred_wrap_then_cup": CSI + "1;75H" + "abcdef" + CSI + "5;5HX",
    "deferred_wrap_bottom_scrolls": fill(24) + CSI + "24;79Habcd",
    "deferred_wrap_in_region": fill(12) + CSI + "3;8r" + CSI + "8;78Habcdef",
    "bs_after_wrap_pending": CSI + "1;78Habc\x08X",
    "tabs_set_and_clear": ESC + "[3g" + CSI + "1;5H" + ESC + "H" + CSI + "1;12H" + ESC + "H\r\ta\tb\tc",
    "tab_clear_one": CSI + "1;9H" + CSI + "0g\r\ta",
    "cr_lf_bs": "abc\rX\nY\x08\x08Z",
    "sgr_does_not_move": CSI + "1;31;44mred" + CSI + "0m plain" + CSI + "38;5;200m idx" + CSI + "m",
    "save_restore": CSI + "5;5H" + ESC + "7" + CSI + "10;10Hx" + ESC + "8y",
    "insert_mode": "abcdef" + CSI + "3G" + CSI + "4hXY" + CSI + "4lZ",
    "controls_inside_sequence": "abc" + CSI + "2\rJ" + "def" + CSI + "\x081K",
    "can_inside_sequence": CSI + "5\x18" + "A",
    "utf8_text": "gr\u00fc\u00dfe \u20ac \u4e2d\u6587 ok",
    # Combining marks take no cell: each joins the character before it into
    # one precomposed character (streams where pyte keeps a mark that has no
    # precomposed form are cases of vt_parser_test.cpp instead).
    "combining_marks_compose": "cafe\u0301 na\u0308ive \u00c5\u0301 e\u0323\u0302x",
    "combining_mark_at_last_column": CSI + "1;79Hae\u0301X" + CSI + "3;80He\u0301Y",
    "combining_mark_at_row_start": "ab\r\u0301x",
    "erase_in_region_lines": fill(12) + CSI + "3;8r" + CSI + "5;10H" + CSI + "2K" + CSI + "J",
    "cuu_stops_at_top_margin": CSI + "5;10r" + CSI + "7;3H" + CSI + "20AX",
    "il_above_region": fill(12) + CSI + "3;8r" + CSI + "1;5H" + CSI + "2LX",
    "dl_below_region": fill(12) + CSI + "3;8r" + CSI + "10;5H" + CSI + "2MX",
    "origin_mode_homes": CSI + "5;10r" + CSI + "12;7H" + CSI + "?6hX" + CSI + "20;20H" + CSI + "?6lY",
    "sgr_bright_colours": CSI + "101mbg" + CSI + "91mfg" + CSI + "0m plain",
}


def run(stream):
    screen = pyte.Screen(COLS, ROWS)
    pyte.ByteStream(screen).feed(stream.encode("utf-8"))
    lines = ["cursor %d %d" % (screen.cursor.y, min(screen.cursor.x, COLS - 1))]
    for row in screen.display:
        # pyte keeps a wide character's right half as an empty cell.
        lines.append(row.replace("\x00", "").rstrip())
    return "\n".join(lines) + "\n"


def main():
    for name, stream in STREAMS.items():
        with open(os.path.join(HERE, name + ".bin"), "wb") as f:
            f.write(stream.encode("utf-8"))
        with open(os.path.join(HERE, name + ".screen"), "w", encoding="utf-8") as f:
            f.write(run(stream))
    print("%d streams" % len(STREAMS))


if __name__ == "__main__":
    main()
