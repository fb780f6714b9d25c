// Growable zero-terminated text buffer used to build JSON text and to collect
// incremental parser input.
#pragma once

#include <cstddef>

struct strbuf {
    char *chars;    // zero-terminated text, owned
    size_t size;    // bytes allocated for chars
    size_t length;  // bytes of text in use, without the terminator
};

// A buffer holding the empty text in a block of size bytes (16 when 0).
strbuf *strbuf_new(size_t size);
bool strbuf_append(strbuf *buffer, const char *text);
// Appends length bytes of text (which need not be terminated).
bool strbuf_append_len(strbuf *buffer, const char *text, size_t length);
bool strbuf_appendf(strbuf *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void strbuf_chomp(strbuf *buffer, char character);
char *strbuf_get_chars(strbuf *buffer);
void strbuf_free(strbuf *buffer);
