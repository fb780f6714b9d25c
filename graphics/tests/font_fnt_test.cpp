// The FNT reader: fixtures from the generator load to the glyphs they were
// made from, plain and gzip; cut and damaged files are declined cleanly.
#include "graphics/font_engine.h"
#include "graphics/tests/font_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Picture = std::vector<std::string>;

// Three glyphs of different widths, the last wider than one 16-bit word.
const std::vector<Picture> kThreeGlyphs = {
    {"#.#", ".#.", "#.#", "..."},
    {"#####", "#...#", "#####", "....."},
    {"#..................#", ".##################.", "#..................#", "####################"},
};

// An FNT file described by its fields, with what the reader must make of it. The glyph list may be
// a sample: the cases with over 200 codes check only the last one.
struct FntCase {
    const char *name;
    FntFile file;
    int expectedEncoding;
    // Code, and the picture its glyph must show.
    std::vector<std::pair<int, Picture>> glyphs;
};

// Builds well-formed files, each using a different part of the format. The loading, truncation and
// random damage tests all start from them, so a case added here must be one that fnt_parse
// accepts.
std::vector<FntCase> validCases()
{
    std::vector<FntCase> cases;

    cases.push_back({"offsets and widths",
                     fntFromPictures(65, 3, kThreeGlyphs),
                     ZQTEXT_8BIT,
                     {{65, kThreeGlyphs[0]}, {66, kThreeGlyphs[1]}, {67, kThreeGlyphs[2]}}});

    // Without offsets every image is one word wide, cell_height words apart.
    FntFile noOffsets;
    noOffsets.firstCode = 48;
    noOffsets.codeCount = 2;
    noOffsets.maxWidth = 4;
    noOffsets.cellHeight = 2;
    noOffsets.ascent = 2;
    // One word is one row, with the leftmost pixel in the top bit: 0x9000 starts with 1001, or
    // "#..#", and 0x6000 with 0110, or ".##.". The second glyph starts at word 2, one cell height
    // further on.
    noOffsets.bits = {0x9000, 0x6000, 0xF000, 0x0000};
    // The second glyph is narrower than the maximum, so only the first two pixels of 0xF000 belong
    // to it.
    noOffsets.widths = {4, 2};
    cases.push_back({"no offset table", noOffsets, ZQTEXT_8BIT, {{48, {"#..#", ".##."}}, {49, {"##", ".."}}}});

    // Without widths every glyph is max_width wide.
    FntFile noWidths = noOffsets;
    noWidths.widths.clear();
    // Three columns cut the same words shorter: 1001 shows as "#..", 0110 as ".##" and 1111 as
    // "###".
    noWidths.maxWidth = 3;
    cases.push_back({"no width table", noWidths, ZQTEXT_8BIT, {{48, {"#..", ".##"}}, {49, {"###", "..."}}}});

    // An odd word count puts a padding word before the offsets.
    FntFile odd = fntFromPictures(97, 2, {{"#.", ".#", "##"}});
    // Three rows of one word each make the odd count.
    cases.push_back({"odd glyph-bit count", odd, ZQTEXT_8BIT, {{97, {"#.", ".#", "##"}}}});

    // Codes 32..254 fit 8-bit text; reaching 255 takes 16-bit text.
    FntFile narrow;
    narrow.firstCode = 32;
    // The last code is 32 + 223 - 1 = 254. One code more, in the next case, reaches 255 and
    // changes the encoding.
    narrow.codeCount = 223;
    narrow.maxWidth = 1;
    narrow.cellHeight = 1;
    narrow.bits.assign(223, 0x8000);
    cases.push_back({"codes 32 to 254", narrow, ZQTEXT_8BIT, {{254, {"#"}}}});
    FntFile wide = narrow;
    wide.codeCount = 224;
    wide.bits.assign(224, 0x8000);
    cases.push_back({"codes 32 to 255", wide, ZQTEXT_16BIT, {{255, {"#"}}}});
    return cases;
}

TEST(FntReader, FixturesLoadPlainAndGzip)
{
    TempDir dir;
    for (const FntCase &c : validCases()) {
        for (bool gzip : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gzip ? " (gzip)" : ""));
            // The compressed file also ends in .fnt, so the reader cannot tell gzip by the name.
            // Each case overwrites the files of the one before, which is why the font is destroyed
            // before the next round.
            std::string path = dir.write(std::string("f") + (gzip ? "z" : "p") + ".fnt", fntBytes(c.file), gzip);
            ZQFONTREC *pf = fnt_createfont(path.c_str(), 0, 0, 0);
            ASSERT_NE(pf, nullptr);
            EXPECT_STREQ(pf->name, "FNT");
            EXPECT_EQ(pf->driver->encoding, uint32_t(c.expectedEncoding));
            const auto *set = static_cast<const ZQBITMAPFONT *>(pf->glyphs);
            // The name stored in the file ends up in the glyph set, while the font record itself
            // is called "FNT".
            EXPECT_STREQ(set->name, c.file.name.c_str());
            EXPECT_EQ(set->cell_height, c.file.cellHeight);
            EXPECT_EQ(set->first_code, c.file.firstCode);
            EXPECT_EQ(set->code_count, c.file.codeCount);
            for (const auto &[code, picture] : c.glyphs)
                EXPECT_EQ(glyphPicture(pf, code), picture) << "code " << code;
            GdDestroyFont(pf);
        }
    }
}

TEST(FntReader, MeasuresByGlyphWidthsAndTakesFirstCodeOutsideRange)
{
    FntFile f = fntFromPictures(65, 3, kThreeGlyphs);
    Bytes bytes = fntBytes(f);
    ZQFONTREC *pf = fnt_parse(bytes.data(), bytes.size(), "test");
    ASSERT_NE(pf, nullptr);
    // The glyphs are 3, 5 and 20 columns wide, so "ABC" measures 3 + 5 + 20 = 28 and "CCA" 20 + 20
    // + 3 = 43.
    struct {
        const char *text;
        int width;
    } cases[] = {
        {"A", 3}, {"ABC", 28}, {"CCA", 43}, {"\x01", 3},  // below the range: the first code
        {"Z", 3},                                         // above the range: the first code
    };
    for (const auto &c : cases) {
        int32_t w = -1, h = -1, b = -1;
        GdGetTextSize(pf, c.text, int(std::strlen(c.text)), &w, &h, &b, ZQTEXT_8BIT);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, 4);
        EXPECT_EQ(b, 3);
    }
    // Drawing follows the same rule as measuring: 0x7A lies above the last code, 67, and shows the
    // glyph of 65.
    EXPECT_EQ(glyphPicture(pf, 0x7A), kThreeGlyphs[0]);
    GdDestroyFont(pf);
}

// Every prefix of a fixture is short of its own tables, and is declined
// without reading past what it has.
TEST(FntReader, EveryTruncationIsRejected)
{
    for (const FntCase &c : validCases()) {
        SCOPED_TRACE(c.name);
        Bytes whole = fntBytes(c.file);
        for (size_t length = 0; length < whole.size(); ++length) {
            // The copy holds just the shortened bytes, so a read past the cut leaves the buffer
            // and does not quietly find the rest of the file.
            Bytes cut(whole.begin(), whole.begin() + long(length));
            testing::internal::CaptureStderr();
            ZQFONTREC *pf = fnt_parse(cut.data(), cut.size(), "cut");
            std::string messages = testing::internal::GetCapturedStderr();
            EXPECT_EQ(pf, nullptr) << "length " << length;
            // A cut signature is not recognised and declined silently.
            if (length < 4) {
                EXPECT_EQ(messages, "");
            } else {
                EXPECT_NE(messages.find("damaged FNT file"), std::string::npos);
            }
        }
    }
}

TEST(FntReader, DamagedHeadersAreRejectedWithAMessage)
{
    // Each entry spoils one field of a good file, so that a rejection can be put down to that
    // field. The lambdas capture nothing, which lets them be stored as plain function pointers.
    struct Damage {
        const char *name;
        void (*apply)(FntFile &);
    } damages[] = {
        {"negative first code", [](FntFile &f) { f.firstCode = -5; }},
        {"negative code count", [](FntFile &f) { f.codeCount = -1; }},
        {"codes beyond 16 bits", [](FntFile &f) { f.firstCode = 0xFFFF; }},
        {"code count larger than the tables", [](FntFile &f) { f.codeCount = 0x7FFF; }},
        {"offset beyond the glyph bits", [](FntFile &f) { f.offsets[1] = 1000; }},
        {"offset near 2^32", [](FntFile &f) { f.offsets[2] = 0xFFFFFFF0u; }},
        {"width beyond the glyph bits", [](FntFile &f) { f.widths[2] = 255; }},
        {"cell height beyond the glyph bits", [](FntFile &f) { f.cellHeight = 200; }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // The fixture is built anew for each entry so that damage does not add up. Its images take
        // 4 + 4 + 8 = 16 words; a width of 255 alone would need 16 words a row, or 64 for the four
        // rows.
        FntFile f = fntFromPictures(65, 3, kThreeGlyphs);
        d.apply(f);
        Bytes bytes = fntBytes(f);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fnt_parse(bytes.data(), bytes.size(), "bad.fnt"), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("bad.fnt: damaged FNT file"), std::string::npos);
    }
    // Without offsets, a max width over 16 makes images overlap past the end.
    FntFile f;
    f.codeCount = 2;
    // At 40 columns a row takes three words and an image six. The second image starts at word 2
    // and would end at word 8, but there are only four words.
    f.maxWidth = 40;
    f.cellHeight = 2;
    f.bits.assign(4, 0xFFFF);
    Bytes bytes = fntBytes(f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fnt_parse(bytes.data(), bytes.size(), "wide"), nullptr);
    testing::internal::GetCapturedStderr();
}

// Random damage to fixtures: whatever is accepted has every glyph inside
// its bits (the sanitizers check the reads).
TEST(FntReader, RandomDamageNeverReadsOutOfBounds)
{
    Lcg random(12345);
    std::vector<FntCase> cases = validCases();
    // One capture spans all the rounds and is thrown away at the end, since the rejected files
    // print messages that nothing here checks.
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3000; ++round) {
        const FntCase &c = cases[random.next() % cases.size()];
        Bytes bytes = fntBytes(c.file);
        int flips = 1 + int(random.next() % 4);
        for (int i = 0; i < flips; ++i) {
            // Most damage lands on the header numbers and the tables.
            size_t at = random.next() % 2 ? 324 + random.next() % 32 : random.next() % bytes.size();
            // The range used for the header can reach past the end of a small file; such a hit is
            // skipped, so a round may change fewer bytes than it drew.
            if (at < bytes.size())
                bytes[at] = static_cast<unsigned char>(random.next());
        }
        // One round in four also cuts the file, to any length from nothing up to its full size.
        if (random.next() % 4 == 0)
            bytes.resize(random.next() % (bytes.size() + 1));
        ZQFONTREC *pf = fnt_parse(bytes.data(), bytes.size(), "fuzz");
        // Both outcomes are allowed, since some damage leaves a usable file. An accepted font must
        // let all its glyphs be read.
        if (pf) {
            touchEveryGlyph(pf);
            GdDestroyFont(pf);
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(FntReader, OtherFormatsAndMissingFilesAreDeclinedSilently)
{
    TempDir dir;
    std::string empty = dir.write("empty.fnt", {});
    const char *paths[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz",
        "/nonexistent/folder/font.fnt",
        empty.c_str(),
        dir.path().c_str(),  // a folder opens but reads nothing
    };
    // Silence matters because font creation tries this reader before the PCF and TrueType ones; a
    // message here would appear each time one of those fonts is loaded.
    for (const char *path : paths) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(fnt_createfont(path, 12, 0, 0), nullptr) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
    }
}

TEST(FntReader, LongPathsAreUsedWhole)
{
    TempDir dir;
    dir.write("long.fnt", fntBytes(fntFromPictures(65, 3, kThreeGlyphs)));
    // Past 256 bytes: the same file through a run of "./" folders.
    std::string path = dir.path();
    // Each "/." names the same folder again, so the path grows to 600 bytes or more and still
    // leads to the file.
    while (path.size() < 600)
        path += "/.";
    path += "/long.fnt";
    ZQFONTREC *pf = fnt_createfont(path.c_str(), 0, 0, 0);
    ASSERT_NE(pf, nullptr);
    GdDestroyFont(pf);
    testing::internal::CaptureStderr();
    // A run of leading slashes counts as a single one, which keeps the path valid as long as
    // dataPath returns an absolute path. Output is captured because the PCF reader prints messages
    // even when it succeeds.
    pf = pcf_createfont((std::string(500, '/') + dataPath("pcf/rows.pcf")).c_str(), 0, 0, 0);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(pf, nullptr);
    GdDestroyFont(pf);
}

TEST(FntReader, LooksInTheFolderNamedByTheEnvironmentLast)
{
    TempDir dir;
    dir.write("envfont.fnt", fntBytes(fntFromPictures(65, 3, kThreeGlyphs)));
    const char *previous = std::getenv("ZQFONTDIR");
    // The value is copied because the pointer from getenv may no longer hold it after setenv.
    std::string saved = previous ? previous : "";
    setenv("ZQFONTDIR", dir.path().c_str(), 1);
    testing::internal::CaptureStderr();
    ZQFONTREC *pf = fnt_createfont("envfont.fnt", 0, 0, 0);
    std::string messages = testing::internal::GetCapturedStderr();
    // The variable is restored before the assertions: a failed ASSERT leaves the test at once and
    // would pass the changed folder on to later tests. One that was not set is removed, not set to
    // an empty value.
    if (previous)
        setenv("ZQFONTDIR", saved.c_str(), 1);
    else
        unsetenv("ZQFONTDIR");
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(messages, "Trying to get font from " + dir.path() + "/envfont.fnt\n");
    GdDestroyFont(pf);
}

}  // namespace

namespace {

TEST(FntReader, DamagedGzipStreamsAreHandledLikeCutFiles)
{
    TempDir dir;
    // The helper writes the file compressed, and reading it back gives the raw gzip bytes to cut
    // and damage.
    Bytes compressed = readFile(dir.write("whole.fnt.gz", fntBytes(fntFromPictures(65, 3, kThreeGlyphs)), true));
    Lcg random(5);
    testing::internal::CaptureStderr();
    // Lengths go up in twos. Those divisible by four are only cut; 2, 6, 10 and so on also get one
    // changed byte.
    for (size_t length = 0; length < compressed.size(); length += 2) {
        Bytes cut(compressed.begin(), compressed.begin() + long(length));
        // The length is at least 2 here, so the remainder by the size is defined, and the XOR
        // value is 1 to 255, so the byte always changes.
        if (length % 4 == 2)
            cut[random.next() % cut.size()] ^= uint8_t(1 + random.next() % 255);
        std::string path = dir.write("cut" + std::to_string(length) + ".fnt.gz", cut);
        // Damaged data may still unpack to a complete font, so loading is allowed but not
        // required. What is tested is that the glyphs of a loaded font can all be read.
        if (ZQFONTREC *pf = fnt_createfont(path.c_str(), 0, 0, 0)) {
            touchEveryGlyph(pf);
            GdDestroyFont(pf);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
