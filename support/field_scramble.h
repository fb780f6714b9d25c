// Turns a scrambled dialog-script field back into its text.
#pragma once

#include <cstddef>

// Longest scrambled text accepted (characters); its text is at most three
// quarters as long.
constexpr int FIELD_SCRAMBLE_MAX_TEXT = 384;

// Decodes the first len characters of the scrambled text into out, which holds
// out_size bytes (len * 3 / 4 + 1 is always enough). Returns the length of the
// decoded text up to its first NUL byte, or -1 when the scrambled text is
// malformed, longer than FIELD_SCRAMBLE_MAX_TEXT, or its text would not fit
// out; out then holds the empty string (when it has room for one).
int tsldecrypt(const char *text, char *out, int len, size_t out_size);
