/*
 * A strbuf is a heap record owning a second heap block for its text, and every append ends in
 * strbuf_append_len, the one place that grows this block. Between calls length stays below size
 * and chars[length] is zero, so the text can be read as a C string. A failed append leaves the old
 * text intact.
 */
#include "support/strbuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

strbuf *strbuf_new(size_t size)
{
    // The block needs at least one byte for the terminator, and doubling a size of 0 would never
    // end.
    if (size == 0)
        size = 16;
    strbuf *buffer = static_cast<strbuf *>(std::malloc(sizeof(strbuf)));
    if (!buffer)
        return nullptr;
    buffer->chars = static_cast<char *>(std::malloc(size));
    if (!buffer->chars) {
        std::free(buffer);
        return nullptr;
    }
    buffer->chars[0] = '\0';
    buffer->size = size;
    buffer->length = 0;
    return buffer;
}

bool strbuf_append_len(strbuf *buffer, const char *text, size_t length)
{
    if (!buffer || !text)
        return false;
    if (length > static_cast<size_t>(-1) / 4 - buffer->length)
        return false;  // the doubling below would wrap
    size_t needed = buffer->length + length + 1;
    if (needed > buffer->size) {
        size_t size = buffer->size;
        // With size 16 and 10 bytes in use, adding 30 needs 41, so size goes to 32 and then 64.
        while (size < needed)
            size *= 2;
        char *grown = static_cast<char *>(std::realloc(buffer->chars, size));
        if (!grown)
            return false;  // the buffer keeps its old text and size
        buffer->chars = grown;
        buffer->size = size;
    }
    std::memcpy(buffer->chars + buffer->length, text, length);
    buffer->length += length;
    buffer->chars[buffer->length] = '\0';
    return true;
}

bool strbuf_append(strbuf *buffer, const char *text)
{
    if (!buffer || !text)
        return false;
    return strbuf_append_len(buffer, text, std::strlen(text));
}

bool strbuf_appendf(strbuf *buffer, const char *format, ...)
{
    if (!buffer || !format)
        return false;
    va_list args;
    va_start(args, format);
    va_list again;
    // A va_list can be walked only once, so the measuring pass uses args and the writing pass its
    // copy.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return false;
    }
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(needed) + 1));
    if (!text) {
        va_end(again);
        return false;
    }
    std::vsnprintf(text, static_cast<size_t>(needed) + 1, format, again);
    va_end(again);
    bool appended = strbuf_append_len(buffer, text, static_cast<size_t>(needed));
    std::free(text);
    return appended;
}

void strbuf_chomp(strbuf *buffer, char character)
{
    if (!buffer || buffer->length == 0)
        return;
    // At most one character goes: chomping a comma from "a,," leaves "a,".
    if (buffer->chars[buffer->length - 1] == character)
        buffer->chars[--buffer->length] = '\0';
}

char *strbuf_get_chars(strbuf *buffer)
{
    // The buffer still owns this pointer, and it can go stale at the next append because realloc
    // may move the block.
    return buffer ? buffer->chars : nullptr;
}

void strbuf_free(strbuf *buffer)
{
    if (!buffer)
        return;
    std::free(buffer->chars);
    std::free(buffer);
}
