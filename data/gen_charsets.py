#!/usr/bin/env python3
"""Writes the character-table files "codepage.dat", "ibmcodepage.dat" and
"keyboard.dat" (INI text) from standard sources on the build machine:

- Python's codecs for the single-byte code pages of character sessions;
- glibc's charmaps (package "locales") for the EBCDIC pages and for GB2312,
  Shift-JIS and Big5;
- the font coverage tool (FreeType) for the ".unf" maps of the two fonts;
- the terminal character repertoire below, checked as it is built.

The output is reproducible: the same sources give the same bytes. Never edit
the output; change this script.

usage: gen_charsets.py OUTPUT-DIR COVERAGE-TOOL MONO-FONT FALLBACK-FONT
"""
import codecs
import gzip
import os
import subprocess
import sys

CHARMAPS = "/usr/share/i18n/charmaps"
QUESTION_MARK = 512 + 0x3F  # shown for a byte whose character has no code

# --- The terminal character repertoire: TCS code -> Unicode ---------------

# Codes 512 to 767 are code page 437 (TCS 512 + n is position n). Positions
# 0x01-0x1F and 0x7F are the page's graphic characters, which the terminals
# show for control bytes; position 0 has no character.
CP437_GRAPHICS = [
    None, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]

# Codes from 768 on, each fixed by a table of the terminal engines that maps
# a byte of known standard meaning to it. Codes that no table fixes stay
# unassigned.
EXTENDED = {
    # DEC multinational (supplemental) set, byte -> character of the DEC
    # standard; the built-in multinational table maps these bytes here.
    768: 0x00C0,  # 0xC0 A grave
    769: 0x00C1,  # 0xC1 A acute
    770: 0x00C2,  # 0xC2 A circumflex
    779: 0x00C3,  # 0xC3 A tilde
    780: 0x00C8,  # 0xC8 E grave
    781: 0x00CA,  # 0xCA E circumflex
    782: 0x00CB,  # 0xCB E diaeresis
    783: 0x00CC,  # 0xCC I grave
    784: 0x00CD,  # 0xCD I acute
    785: 0x00CE,  # 0xCE I circumflex
    786: 0x00CF,  # 0xCF I diaeresis
    788: 0x00D2,  # 0xD2 O grave
    789: 0x00D3,  # 0xD3 O acute
    790: 0x00D4,  # 0xD4 O circumflex
    791: 0x00D5,  # 0xD5 O tilde
    792: 0x00D8,  # 0xD8 O stroke
    793: 0x00D9,  # 0xD9 U grave
    794: 0x00DB,  # 0xDB U circumflex
    803: 0x00DA,  # 0xDA U acute
    797: 0x00E3,  # 0xE3 a tilde
    798: 0x00F5,  # 0xF5 o tilde
    834: 0x00F8,  # 0xF8 o stroke
    772: 0x00A9,  # 0xA9 copyright
    774: 0x00B3,  # 0xB3 superscript three
    777: 0x00B9,  # 0xB9 superscript one
    804: 0x00A4,  # 0xA8 currency sign
    805: 0x0152,  # 0xD7 OE ligature
    806: 0x0178,  # 0xDD Y diaeresis
    807: 0x0153,  # 0xF7 oe ligature
    # DEC special graphics (VT100 and VT220 graphics sets), byte -> symbol.
    811: 0x2409,  # 0x62 HT symbol
    812: 0x240C,  # 0x63 FF symbol
    813: 0x240D,  # 0x64 CR symbol
    814: 0x240A,  # 0x65 LF symbol
    815: 0x2424,  # 0x68 NL symbol
    816: 0x240B,  # 0x69 VT symbol
    817: 0x23BA,  # 0x6F scan line 1
    818: 0x23BB,  # 0x70 scan line 3
    820: 0x23BC,  # 0x72 scan line 7
    821: 0x23BD,  # 0x73 scan line 9
    822: 0x2260,  # 0x7C not equal
}


def build_repertoire():
    repertoire = {}
    for n in range(256):
        if n < 0x20:
            u = CP437_GRAPHICS[n]
        elif n == 0x7F:
            u = 0x2302
        else:
            u = ord(bytes([n]).decode("cp437"))
        if u is not None:
            repertoire[512 + n] = u
    for code, u in EXTENDED.items():
        assert 768 <= code <= 1119 and code not in repertoire, code
        repertoire[code] = u
    # Each character has exactly one code, so that code -> Unicode -> code
    # gives the code back.
    seen = {}
    for code, u in sorted(repertoire.items()):
        assert u not in seen, "U+%04X at %d and %d" % (u, seen.get(u), code)
        seen[u] = code
    return repertoire


# Key codes carried as private-use characters: U+F000 + n is key n; the
# platform's arrow and function-key code points name keys too.
def key_characters():
    keys = {}
    for n in list(range(256, 487)) + list(range(1120, 1208)):
        keys[0xF000 + n] = n
    for offset, key in enumerate((276, 277, 279, 278)):  # up, down, left, right
        keys[0xF700 + offset] = key
    for offset in range(12):  # F1 to F12
        keys[0xF704 + offset] = 256 + offset
    return keys


# --- Sources --------------------------------------------------------------

def read_charmap(name):
    """(bytes, Unicode, reversible) from a glibc charmap, in file order.
    Irreversible entries decode to the character but are not written for it."""
    entries = []
    with gzip.open(os.path.join(CHARMAPS, name + ".gz"), "rt", encoding="latin-1") as f:
        in_map = False
        for line in f:
            if line.startswith("CHARMAP"):
                in_map = True
                continue
            if line.startswith("END CHARMAP"):
                break
            reversible = not line.startswith("%IRREVERSIBLE%")
            if not reversible:
                line = line[len("%IRREVERSIBLE%"):]
            if not in_map or not line.startswith("<U") or ".." in line.split()[0]:
                continue
            fields = line.split()
            u = int(fields[0][2:-1], 16)
            raw = bytes(int(x, 16) for x in fields[1].split("/x")[1:])
            entries.append((raw, u, reversible))
    return entries


# Single-byte pages of character sessions: section name, Python codec.
ASCII_PAGES = [
    ("STD 437 MS-DOS Latin US", "cp437"),
    ("STD 850 MS-DOS Latin 1", "cp850"),
    ("STD 852 MS-DOS Latin 2", "cp852"),
    ("STD 860 MS-DOS Portuguese", "cp860"),
    ("STD 863 MS-DOS Canadian French", "cp863"),
    ("STD 865 MS-DOS Nordic", "cp865"),
    ("STD 1250 Windows Central European", "cp1250"),
    ("STD 1251 Windows Cyrillic", "cp1251"),
    ("STD 1252 Windows Latin 1", "cp1252"),
    ("STD 1253 Windows Greek", "cp1253"),
    ("STD 1254 Windows Turkish", "cp1254"),
    ("STD 1255 Windows Hebrew", "cp1255"),
    ("STD 1256 Windows Arabic", "cp1256"),
    ("STD 1257 Windows Baltic", "cp1257"),
    ("STD 1258 Windows Vietnamese", "cp1258"),
] + [("STD ISO 8859-%d" % n, "iso8859_%d" % n) for n in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16)]

# EBCDIC pages of the block-mode sessions: section name, glibc charmap.
EBCDIC_PAGES = [
    ("STD 037 EBCDIC US Canada", "IBM037"),
    ("STD 273 EBCDIC Germany Austria", "IBM273"),
    ("STD 277 EBCDIC Denmark Norway", "IBM277"),
    ("STD 278 EBCDIC Finland Sweden", "IBM278"),
    ("STD 280 EBCDIC Italy", "IBM280"),
    ("STD 284 EBCDIC Spain", "IBM284"),
    ("STD 285 EBCDIC United Kingdom", "IBM285"),
    ("STD 297 EBCDIC France", "IBM297"),
    ("STD 500 EBCDIC International", "IBM500"),
    ("STD 871 EBCDIC Iceland", "IBM871"),
]


def python_page(codec):
    page = {}
    for b in range(256):
        try:
            page[b] = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            pass
    return page


def charmap_page(name):
    return {raw[0]: u for raw, u, _ in read_charmap(name) if len(raw) == 1}


# --- Sections -------------------------------------------------------------

def byte_to_tcs(u, unicode2tcs):
    if u < 0x20:
        return 512 + u  # a control byte shows its code page 437 graphic
    if u == 0x7F:
        return 512 + 0x7F
    return unicode2tcs.get(u, QUESTION_MARK)


def page_sections(name, page, repertoire, unicode2tcs):
    lines = ["[%s.cpi]" % name]
    for b in range(256):
        lines.append("0x%02X=%d" % (b, byte_to_tcs(page[b], unicode2tcs) if b in page else QUESTION_MARK))
    to_byte = {}
    for b, u in sorted(page.items(), reverse=True):
        to_byte[u] = b  # the lowest byte of a character wins
    question = to_byte.get(0x3F, 0x3F)
    lines.append("")
    lines.append("[%s.cpo]" % name)
    for code in range(512, 1120):
        n = code - 512
        u = repertoire.get(code)
        if (n < 0x20 or n == 0x7F) and u not in to_byte:
            # A graphic the page lacks goes out as the control byte it
            # stands for on code page 437.
            byte = to_byte.get(n, question)
        else:
            byte = to_byte.get(u, question) if u is not None else question
        lines.append("%d=0x%02X" % (code, byte))
    lines.append("")
    return lines


def unicode_section(name, mapping, comment):
    lines = ["[%s.uni]" % name, "; " + comment]
    for key in sorted(mapping):
        if 0 < key < 65536 and 0 < mapping[key] < 65536:
            lines.append("%d=%d" % (key, mapping[key]))
    lines.append("")
    return lines


def cjk_sections(label, charmap, code_of):
    to_unicode, from_unicode = {}, {}
    for raw, u, reversible in read_charmap(charmap):
        code = code_of(raw)
        if code is None or u > 0xFFFF:
            continue
        to_unicode.setdefault(code, u)
        if reversible:
            from_unicode.setdefault(u, code)  # the first code of a character in the charmap
    return (unicode_section("Unicode To " + label, from_unicode, "from glibc charmap " + charmap)
            + unicode_section(label + " To Unicode", to_unicode, "from glibc charmap " + charmap))


def gb2312_code(raw):
    # Stored in the 7-bit row and cell form: the EUC bytes without bit 7.
    if len(raw) == 2 and raw[0] >= 0xA1 and raw[1] >= 0xA1:
        return ((raw[0] & 0x7F) << 8) | (raw[1] & 0x7F)
    return None


def sjis_code(raw):
    if len(raw) == 2:
        return (raw[0] << 8) | raw[1]
    if len(raw) == 1 and 0xA1 <= raw[0] <= 0xDF:
        return raw[0]  # half-width katakana
    return None


def big5_code(raw):
    return (raw[0] << 8) | raw[1] if len(raw) == 2 else None


def coverage_section(name, tool, font):
    result = subprocess.run([tool, font], check=True, capture_output=True, text=True)
    return ["[%s]" % name, "; coverage of " + os.path.basename(font)] + result.stdout.splitlines() + [""]


HEADER = [
    "; Generated by data/gen_charsets.py from the standard tables of the build",
    "; machine; do not edit. Sections: <page>.cpi (byte=TCS code), <page>.cpo",
    "; (TCS code=byte), *.uni (Unicode=value, decimal), *.unf (block=coverage bits).",
    "",
]


def write(path, lines):
    text = "\n".join(lines) + "\n"
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    out, tool, mono, fallback = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    repertoire = build_repertoire()
    unicode2tcs = {u: code for code, u in repertoire.items()}
    keys = key_characters()
    assert not set(keys) & set(unicode2tcs)
    unicode2tcs_section = dict(unicode2tcs)
    unicode2tcs_section.update(keys)

    lines = list(HEADER)
    for name, codec in ASCII_PAGES:
        lines += page_sections(name, python_page(codec), repertoire, unicode2tcs)
    lines += unicode_section("Unicode2TCS", unicode2tcs_section,
                             "terminal characters, and key codes at U+F000 + code")
    lines += cjk_sections("GB2312", "GB2312", gb2312_code)
    lines += cjk_sections("SJIS", "SHIFT_JIS", sjis_code)
    lines += cjk_sections("Big5", "BIG5", big5_code)
    lines += coverage_section("DroidSansMono.unf", tool, mono)
    lines += coverage_section("DroidSansFallback.unf", tool, fallback)
    write(os.path.join(out, "codepage.dat"), lines)

    lines = list(HEADER)
    for name, charmap in EBCDIC_PAGES:
        page = charmap_page(charmap)
        lines += page_sections(name, page, repertoire, unicode2tcs)
        lines += ["[%s.unicode]" % name, "; EBCDIC byte=Unicode, from glibc charmap " + charmap]
        lines += ["%d=%d" % (b, u) for b, u in sorted(page.items()) if 0 < u < 65536]
        lines.append("")
    lines += unicode_section("Unicode2TCS", unicode2tcs_section,
                             "terminal characters, and key codes at U+F000 + code")
    write(os.path.join(out, "ibmcodepage.dat"), lines)

    write(os.path.join(out, "keyboard.dat"), [
        "; Keyboard schemes: one section per scheme, key=codes in the key notation",
        "; (characters, <name> for keys, <^X> for controls, <number> for codes).",
        "; Generated by data/gen_charsets.py; do not edit.",
        "",
        "[default.keyboard]",
        "; Every key already sends what its terminal emulation defines; the default",
        "; scheme adds no binding of its own.",
        "",
    ])


if __name__ == "__main__":
    main()
