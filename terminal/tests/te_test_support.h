// A terminal record for the tests: made the way the session core makes one,
// with the generated code-page file, bytes for the host recorded, and screen
// rows read back as text.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "terminal/te.h"
#include "terminal/tests/te_rows.h"
#include "terminal/te_screen.h"

namespace {

std::string &hostBytes()
{
    static std::string bytes;
    return bytes;
}

void recordHostBytes(te_s *, const unsigned char *bytes, int count)
{
    hostBytes().append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
}

// A headless host: what the terminal sends is recorded, nothing else is done.
const te_host &recordingHost()
{
    static te_host host = [] {
        te_host h{};
        h.send = recordHostBytes;
        return h;
    }();
    return host;
}

struct TerminalFixture : ::testing::Test {
    te_s *te = nullptr;

    void SetUp() override
    {
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        hostBytes().clear();
        te = TECreate(&recordingHost(), nullptr);
        ASSERT_NE(te, nullptr);
    }

    void TearDown() override
    {
        TEDestroy(te);
        unsetenv("ZEL_RESOURCE_DIR");
    }

    // The screen as 24 x 80 (capability 0x2 resets to 24 rows).
    void make24x80()
    {
        te->capab = 0x2;
        EmReset(te, te->emulation);
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
    }

    // Switches the record to another emulation and resets it under that
    // emulation's own name, as a session does when the user picks one.
    void useEmulation(int id)
    {
        te->wantemul = id;
        FixMyEmulator(te);
        ASSERT_EQ(te->emulation, id);
        EmReset(te, id);
    }

    // Writes a character the way the emulations do: a pending wrap is taken
    // first, the cell is stored and drawn, and the last column leaves the
    // cursor in place with a wrap pending.
    void put(char c)
    {
        if (te_pendwrap(te) && te->autowrap)
            dowrap(te, 0);
        chattr cell = te->attr | static_cast<unsigned char>(c);
        te->rowp[te->crow][te->ccol] = cell;
        EmOutChar(te, cell);
        if (te->ccol + 1 >= fvcols(te))
            te_pendwrap(te) = 1;
        else
            te->ccol++;
    }

    void put(const std::string &text)
    {
        for (char c : text)
            put(c);
    }

    std::string row(int r) const { return tetest::rowText(te, r); }
};

}  // namespace
