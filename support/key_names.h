// Names of the terminal's key and character codes (the TCS code space): PF1,
// C-HOME, SF3, ^A... as they are written in key notation, keymaps, escaped
// strings, captures and dialog scripts.
#pragma once

#include <cstdint>

struct keytrans_s {
    const char *name;  // lower case; null ends the table
    int16_t key;       // the key's code
    int16_t control;   // the code of the key with Control, 0 when it has none
};

// In a fixed order: the first record that names a code wins (aliases follow
// the preferred name).
extern const keytrans_s keytrans[];

// The 32 names of the control characters 0 to 31 ("NUL" ... "US").
extern const char *const control_character_names[32];

// The name of a code, in a 30-byte buffer that the next call overwrites.
// Unnamed codes give "NONE", "^X", the bare character or "<hex>".
char *keyname(int code);

// The code of a key name, case ignored; -1 for "none", -2 for a name that is
// not known. Never 0: a code 0 would end the TCS string it is stored in.
int keyid(const char *name);

// Display name of a code: mode 2 "%02x " of the low byte; mode 3 "+" for the
// high half, then "<ESC>" style control names, "<DEL>" or the character;
// mode 4 "+" for the high half, then "^[" style carets or the key name; mode 5
// keyname. Any other mode gives "". A 30-byte buffer overwritten by the next
// call (mode 5 returns keyname's).
char *chname(int code, int mode);
