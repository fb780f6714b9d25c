// Keys typed into a character terminal as the bytes its host gets: the
// key-code keymap's string, the emulation's key string (a C1 control in its
// 7-bit form under UTF-8), else the character in the terminal's encoding
// ("MBMode": UTF-8, a double-byte set, or the output code page with the
// national replacement set). The session sends what these give.
#pragma once

#include <cstdint>
#include <string>

struct te_s;
struct TCSKeymap;

// The bytes a key value (a code point, a control character, or U+F000 plus
// a TCS key code) sends; empty when it sends nothing (a terminal key the
// emulation has no string for, a character the encoding cannot carry). A key
// ends a print channel's spooling that stops on a key press.
std::string te_key_bytes(te_s *te, uint32_t key, TCSKeymap *keymap);

// The bytes of the key-code keymap's string for a TCS code; false when the
// keymap maps nothing there.
bool te_keymap_bytes(te_s *te, TCSKeymap *keymap, int code, std::string *bytes);

// The TCS code of a key value through the shared Unicode table; 0 when the
// table does not know it. Values beyond the 16-bit table have no code: they
// are never cut to their low 16 bits (U+1F704 is not F1).
int te_unicode_to_tcs(uint32_t key);
