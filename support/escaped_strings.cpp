#include "support/escaped_strings.h"

#include "support/byte_strings.h"
#include "support/key_names.h"
#include "support/utf8.h"

#include <cstring>
#include <vector>

namespace {

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

int hexValue(char c)
{
    return ISxdigit(static_cast<unsigned char>(c)) ? digitTOint(static_cast<unsigned char>(c)) : -1;
}

// Decodes the escape after a backslash at p; returns false for an escape the
// notation does not have.
bool decodeBackslash(const char *&p, unsigned char &byte)
{
    char c = *p;
    if (octalValue(c) >= 0) {
        int value = 0;
        for (int digits = 0; digits < 3 && octalValue(*p) >= 0; ++digits, ++p)
            value = value * 8 + octalValue(*p);
        byte = static_cast<unsigned char>(value & 0xFF);
        return true;
    }
    if (c == 'x' || c == 'X') {
        ++p;
        if (hexValue(*p) < 0)
            return false;
        int value = 0;
        for (int digits = 0; digits < 2 && hexValue(*p) >= 0; ++digits, ++p)
            value = value * 16 + hexValue(*p);
        byte = static_cast<unsigned char>(value);
        return true;
    }
    static const struct {
        char letter;
        unsigned char byte;
    } letters[] = {{'b', 8}, {'e', 27}, {'f', 12}, {'n', 10}, {'r', 13}, {'t', 9}, {'v', 11}};
    for (const auto &l : letters) {
        if (c == l.letter || c == l.letter - 'a' + 'A') {
            byte = l.byte;
            ++p;
            return true;
        }
    }
    if (c == '"' || c == '$' || c == '\'' || c == '-' || c == '\\' || c == '^') {
        byte = static_cast<unsigned char>(c);
        ++p;
        return true;
    }
    return false;  // also the end of the text
}

std::string decodedBytes(const char *text, int mode)
{
    if (!text || !*text)
        return std::string();
    std::vector<unsigned char> out(std::strlen(text) + 2);
    if (!expstr(text, out.data(), mode))
        return std::string();
    return std::string(reinterpret_cast<const char *>(out.data() + 1));
}

}  // namespace

const char *expstr(const char *text, unsigned char *out, int mode)
{
    if (!text || !*text)
        return nullptr;
    const char *p = text;
    char endMark = '\0';
    bool quoted = false;
    if (mode == 0) {
        if (*p == '"' || *p == '\'') {
            endMark = *p++;
            quoted = true;
        } else {
            endMark = ' ';
        }
    }
    size_t count = 0;
    unsigned char *bytes = out + 1;
    // The raw character is compared with the end mark before each step, so
    // an escaped quote inside the item does not end it.
    while (*p && *p != endMark) {
        char c = *p++;
        unsigned char byte;
        if (c == '^') {
            if (!*p)
                return nullptr;
            byte = static_cast<unsigned char>(*p++ & 0x1F);
        } else if (c == '\\') {
            if (!decodeBackslash(p, byte))
                return nullptr;
        } else {
            byte = static_cast<unsigned char>(c);
        }
        bytes[count++] = byte;
    }
    if (quoted && *p != endMark)
        return nullptr;  // the closing quote is missing
    bytes[count] = '\0';
    out[0] = static_cast<unsigned char>(count & 0xFF);
    if (*p && *p == endMark)
        ++p;
    return p;
}

std::string expstr(const char *text, int mode)
{
    return decodedBytes(text, mode);
}

std::string expstr(const std::string &s, int mode)
{
    return decodedBytes(s.c_str(), mode);
}

std::string strconv(const char *text, int mode)
{
    if (!text)
        return std::string();
    if (mode == 0)
        return expstr(text, 2);
    std::string out;
    for (const char *p = text; *p; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        if (byte < 0x20) {
            out += chname(byte, 4);
            continue;
        }
        if (mode == 2) {
            switch (byte) {
            case '"': out += "\\x22"; continue;
            case '$': out += "\\x24"; continue;
            case '\'': out += "\\x27"; continue;
            case '\\': out += "\\\\"; continue;
            // A literal caret would read back as a caret letter: what a
            // macro recorded must play back as recorded.
            case '^': out += "\\^"; continue;
            default: break;
            }
        }
        out += static_cast<char>(byte);
    }
    return out;
}

std::string strconv(char c, int mode)
{
    const char text[2] = {c, '\0'};
    return strconv(text, mode);
}

std::string strconv(const std::string &s, int mode)
{
    return strconv(s.c_str(), mode);
}

std::string visibleText(const char *text, int kept)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // "\x" or "\u00", then the value's two hexadecimal digits.
    auto escape = [&out](const char *prefix, unsigned value) {
        out += prefix;
        out += kHex[(value >> 4) & 0xF];
        out += kHex[value & 0xF];
    };
    if (!text)
        return out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + std::strlen(text);
    while (p < end) {
        unsigned char c = *p;
        bool keep = ((kept & kVisibleLineBreaks) && (c == '\n' || (c == '\r' && p[1] == '\n'))) ||
            ((kept & kVisibleTabs) && c == '\t');
        if (c < 0x80) {
            if ((c < 0x20 && !keep) || c == 0x7F)
                escape("\\x", c);
            else
                out += static_cast<char>(c);
            ++p;
            continue;
        }
        int32_t cp = 0;
        int used = tavDecodeUTF8_Buffer(p, static_cast<size_t>(end - p), &cp);
        // A replacement character the text really holds is kept; one the
        // decoder made stands for bytes that are no UTF-8, a lone C1 byte
        // from a host among them, which a terminal with 8-bit controls would
        // obey: each of them is written as its escape.
        bool malformed = cp == UNICODE_REPLACEMENT_CHARACTER && !(used == 3 && !std::memcmp(p, "\xEF\xBF\xBD", 3));
        if (malformed) {
            for (int i = 0; i < used; ++i)
                escape("\\x", p[i]);
        } else if (cp >= 0x80 && cp <= 0x9F) {
            escape("\\u00", static_cast<unsigned>(cp));
        } else {
            out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(used));
        }
        p += used;
    }
    return out;
}
