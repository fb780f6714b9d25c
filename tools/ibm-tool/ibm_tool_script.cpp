/*
 * Turns script text into bytes or key codes and bytes back into hex, and collects the host's
 * output. Both send callbacks append to one wire buffer, which send_raw moves to records when a
 * call ends in FF EF. They reach the buffer through the owner pointer, which must be the
 * RecordingHost itself.
 */
#include "tools/ibm-tool/ibm_tool_script.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "support/utf8.h"

namespace ibmtool {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

RecordingHost::RecordingHost()
{
    table.send = [](void *owner, const uint8_t *bytes, int count) {
        auto *self = static_cast<RecordingHost *>(owner);
        for (int i = 0; i < count; ++i) {
            self->wire.push_back(bytes[i]);
            if (bytes[i] == 0xFF)
                self->wire.push_back(0xFF);
        }
    };
    table.send_raw = [](void *owner, const uint8_t *bytes, int count) {
        auto *self = static_cast<RecordingHost *>(owner);
        self->wire.insert(self->wire.end(), bytes, bytes + count);
        // Both marker bytes must come at the end of one call to close a record; they stay in it.
        if (count >= 2 && bytes[count - 2] == 0xFF && bytes[count - 1] == 0xEF) {
            self->records.push_back(self->wire);
            self->wire.clear();
        }
    };
    table.is_connected = [](void *) { return true; };
}

bool parseHex(const std::string &text, std::vector<uint8_t> *out)
{
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        const int digit = hexDigit(c);
        // Bytes decoded before the bad character stay in out.
        if (digit < 0)
            return false;
        // A negative high means no digit is waiting. Blanks leave it alone, so "4 1" gives 4 * 16
        // + 1 = 0x41.
        if (high < 0) {
            high = digit;
        } else {
            out->push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return high < 0;
}

std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string text;
    char part[4];
    for (uint8_t byte : bytes) {
        // The blank goes before each byte but the first; part just holds blank, two digits and
        // terminator.
        std::snprintf(part, sizeof part, text.empty() ? "%02x" : " %02x", byte);
        text += part;
    }
    return text;
}

bool typedKeys(const std::string &text, std::vector<int> *keys)
{
    std::vector<int> out;
    size_t at = 0;
    while (at < text.size()) {
        int32_t cp = 0;
        const int used = tavDecodeUTF8_Buffer(text.data() + at, text.size() - at, &cp);
        // The 0x3FFF limit keeps the character clear of the 0x4000 flag.
        if (used <= 0 || cp == UNICODE_REPLACEMENT_CHARACTER || cp > 0x3FFF)
            return false;
        // 'A' (65) gives 512 + 65 = 577; U+20AC gives 0x60AC.
        out.push_back(cp <= 0xFF ? kTcsCharacterBase + cp : (0x4000 | cp));
        at += static_cast<size_t>(used);
    }
    *keys = out;
    return true;
}

// The result may point at the caller's file, which must outlive its use.
std::istream *openScript(const char *tool, const char *script, std::ifstream &file)
{
    if (!script || std::strcmp(script, "-") == 0)
        return &std::cin;
    file.open(script);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, script);
        return nullptr;
    }
    return &file;
}

int runScript(const char *tool, std::istream &in, const std::function<bool(const std::string &)> &runLine)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!runLine(line)) {
            std::fprintf(stderr, "%s: line %d not understood: %s\n", tool, number, line.c_str());
            return 1;
        }
    }
    return 0;
}

void printSent(const RecordingHost &host)
{
    for (const auto &record : host.records)
        std::printf("> %s\n", hex(record).c_str());
    if (!host.wire.empty())
        std::printf("> %s\n", hex(host.wire).c_str());
}

}  // namespace ibmtool
