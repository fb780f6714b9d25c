// A terminal of the Wyse 50 family or the Wyse 60 fed host bytes through
// the dispatch, with rows read back as text, cells and replies.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "support/utf8.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/families/wyse.h"

namespace {

// Drives a terminal with host bytes and reads the outcome back from its cell grid. A test calls
// use() first, which selects an emulation and clears the screen, cursor position and pending
// replies, so one fixture can run several emulations in turn. It then calls feed() and checks
// rows, cells or replies. The free functions turn terminfo notation into bytes that can be fed.
struct WyseFixture : TerminalFixture {
    void use(int id)
    {
        ASSERT_EQ(TESetEmulation(te, id), 0);
        ASSERT_EQ(te->emulation, id);
        vclear(te);
        cpos(te, 0, 0);
        hostBytes().clear();
    }

    void feed(const std::string &bytes)
    {
        // Unsigned bytes keep values from 0x80 up from turning negative where char is signed.
        for (unsigned char b : bytes)
            ttyout(te, b);
    }

    chattr cell(int r, int c) const { return te->rowp[r][c]; }

    // The row as Unicode text, trailing blanks left out.
    std::string text(int r) const
    {
        std::string out;
        for (int c = 0; c < te->cols; ++c) {
            // A cell without a Unicode value counts as a blank, so later columns keep their place.
            uint16_t u = chattr_to_unicode(te, te->rowp[r][c]);
            out += tavUnicodeToUTF8String(u ? u : ' ');
        }
        size_t end = out.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : out.substr(0, end + 1);
    }

    // Drains the host bytes: a second call returns only what arrived since the first.
    std::string replies()
    {
        std::string out = hostBytes();
        hostBytes().clear();
        return out;
    }
};

// terminfo string notation to bytes.
inline std::string terminfoBytes(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            if (n == 'E' || n == 'e')
                out += '\033';
            else if (n == 'r')
                out += '\r';
            else if (n == 'n')
                out += '\n';
            else
                out += n;
        } else if (c == '^' && i + 1 < text.size()) {
            // Masking gives the control code: ^[ is 0x5B & 0x1F = 0x1B. ^? needs its own case, as
            // the mask would give 0x1F, not DEL.
            char n = text[++i];
            out += n == '?' ? '\177' : static_cast<char>(n & 0x1F);
        } else
            out += c;
    }
    return out;
}

inline std::map<std::string, std::string> readTerminfo(const std::string &name)
{
    std::map<std::string, std::string> caps;
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/data/vtx/terminfo-" + name + ".txt");
    std::string line;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        size_t equals = line.find('=');
        if (start == std::string::npos || equals == std::string::npos || line.back() != ',')
            continue;
        // The value stops before the closing comma: a tab and el=\EK, has size 8 and '=' at 3, so
        // 8 - 3 - 2 = 3 characters remain.
        caps[line.substr(start, equals - start)] = terminfoBytes(line.substr(equals + 1, line.size() - equals - 2));
    }
    return caps;
}

}  // namespace
