// The printable escaped notation in which macro files, dialog scripts and
// settings hold text with control characters: carets for control characters
// (^[ for ESC), backslash escapes (\r, \x41, \101, \\), optional quoting.
#pragma once

#include <string>

// Notation of text. Mode 1: control characters as carets. Mode 2 also writes
// the characters the script syntax reserves as escapes: " as \x22, $ as \x24,
// ' as \x27, \ as \\ and ^ as \^, so that expstr(strconv(x, 2), 2) == x.
// Mode 0 decodes instead: expstr(text, 2). Other modes encode as mode 1.
std::string strconv(const char *text, int mode);
std::string strconv(char c, int mode);
std::string strconv(const std::string &s, int mode);

// Decoded bytes of text up to the first decoded NUL; "" for empty text or
// notation that cannot be decoded. Mode 0 decodes one item (quoted, or up to
// a blank); any other mode the whole text.
std::string expstr(const char *text, int mode);
std::string expstr(const std::string &s, int mode);

// The decoder proper. out receives the count of decoded bytes (low 8 bits),
// the bytes and a terminator, and needs strlen(text) + 2 bytes. Returns the
// position in text after the item (past its closing quote or ending blank),
// or null when the notation cannot be decoded.
const char *expstr(const char *text, unsigned char *out, int mode);

// The control characters visibleText leaves as they are.
enum : int {
    kVisibleNoControls = 0,
    kVisibleLineBreaks = 1,  // LF, and CR right before LF
    kVisibleTabs = 2,
};

// Text as it may be written where a person reads it: every other control
// character (C0, DEL, and C1 written in UTF-8) as a visible escape, "\x1B" or
// "\u009B", and every byte that is not part of valid UTF-8 (a lone C1 byte
// such as 0x9B among them) as "\x9B", so text from a host cannot command the
// terminal or the box that shows it. Trace output passes through it with line
// breaks and tabs kept.
std::string visibleText(const char *text, int kept);
