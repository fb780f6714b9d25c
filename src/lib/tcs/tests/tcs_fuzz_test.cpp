// Random table files and notation texts: loading and converting them must
// never read or write out of bounds (the sanitizers watch) nor hang.
#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "src/lib/tcs/tests/tcs_test_files.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Text made mostly of the characters that mean something to the readers.
std::string randomText(std::mt19937 &random, size_t length)
{
    static const char kAlphabet[] = "[]=<>^#;x0123456789abcdefABCDEF-+ \t\r\n\xC3\xA9\xE2\x94\x80\xFF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        unsigned pick = random() % 8;
        text.push_back(pick == 0 ? static_cast<char>(random() % 256) : kAlphabet[random() % (sizeof kAlphabet - 1)]);
    }
    return text;
}

TEST(TcsFuzz, RandomSectionsLoadIntoEveryTableType)
{
    std::mt19937 random(1234);
    tcstest::TempFolder folder;
    for (int round = 0; round < 60; ++round) {
        std::string body = "[t.cpi]\n[t.cpo]\n[t.uni]\n[t.unf]\n";
        // The insertion point may fall inside a header, so the sections themselves get broken too;
        // whatever is left, each load must still give a table.
        body.insert(random() % body.size(), randomText(random, random() % 2000));
        std::string file = folder.write("f" + std::to_string(round % 5) + ".dat", body);
        // Only five file names are in use, so without this flush of the cache round 5 could load
        // round 0's text again.
        IniWriteString(nullptr, nullptr, nullptr, nullptr);
        for (int type : {0, 1, 2, 3, 4, 8, 16}) {
            void *table = TCSLoadTbl(type, file.c_str(), "t");
            ASSERT_NE(table, nullptr);
            TCSFreeTbl(table);
        }
    }
}

TEST(TcsFuzz, RandomNotationConvertsWithinBounds)
{
    ASSERT_EQ(TCS_UnicodeInit(tcstest::generatedFile("codepage.dat").c_str()), 0);
    std::mt19937 random(99);
    TCSKeymap *keymap = TCSAllocateKeymap();
    for (int round = 0; round < 3000; ++round) {
        std::string text = randomText(random, random() % 400);
        size_t capacity = 1 + random() % 16;
        // One element beyond the stated capacity holds 0xBEEF and shows a write past the end. With
        // capacity 1 only the closing zero fits, so count must be 0.
        std::vector<unsigned short> codes(capacity + 1, 0xBEEF);
        int count = TCSConvert(codes.data(), capacity, text.c_str(), 2);
        ASSERT_LT(static_cast<size_t>(count), capacity);
        ASSERT_EQ(codes[count], 0);
        ASSERT_EQ(codes[capacity], 0xBEEF);
        TCSString full = TCSConvert(text.c_str(), 0);
        ASSERT_GE(full.size(), static_cast<size_t>(count));
        TCSReadKeyboardsScheme(text.c_str(), text.c_str(), keymap);
        int status = 0;
        // Reaches past 16 bits, so lookups of unmappable codes are covered too.
        getkeyTCSString(keymap, random() % 70000, &status);
    }
    TCSFreeKeymap(keymap);
}

}  // namespace
