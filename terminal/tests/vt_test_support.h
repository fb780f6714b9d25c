// A terminal of one of the ANSI/VT names fed host bytes through the
// emulation's output entry, with its rows read back as UTF-8 text.
#pragma once

#include <cstring>
#include <string>

#include "support/utf8.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/vt.h"
#include "terminal/te_screen.h"

namespace {

struct VtFixture : TerminalFixture {
    // Binds one of the family's emulations (EM_VT220, EM_SCOANSI, ...).
    void use(int id)
    {
        te->emulation = id;
        te->proc = &ansiproc;
        te->tsub = 0;
        te->mbmode = 0;
        EmReset(te, id);
        vclear(te);
        hostBytes().clear();
    }

    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ansiemout(te, b);
    }

    std::string text(int r) const
    {
        std::string out;
        for (int c = 0; c < te->cols; ++c) {
            chattr cell = te->rowp[r][c];
            uint32_t cp = chattr_unicode(cell);
            if (cp)
                out += tavUnicodeToUTF8String(static_cast<int32_t>(cp));
            else if (cell == 0)
                continue;  // right half of a wide character
            else
                out += static_cast<char>(cell & 0xff);
        }
        size_t end = out.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : out.substr(0, end + 1);
    }
};

}  // namespace
