// The 5250 colour table as the session's colour settings change it, and the
// built-in ASCII-EBCDIC conversion compared with the system's iconv.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "support/tests/command_output.h"

namespace {

// Colours are packed as alpha, blue, green, red from the top byte down: yellow is 0xFF00FFFF
// because green and red are full and blue is zero.
constexpr uint32_t kYellow = 0xFF00FFFF, kWhite = 0xFFFFFFFF, kGreen = 0xFF00FF00;

// Owns a control made without a window, as the colour steps need none.
struct Control {
    // TE5250Init hands back the engine, and the control is reached through its owner field; the
    // tests then work on the control and get the engine from GetTE.
    CTe5250Ctrl *ctrl = static_cast<CTe5250Ctrl *>(TE5250Init(nullptr, nullptr)->owner);
    ~Control() { delete static_cast<CIteControl *>(ctrl); }
};

TEST(Tn5250Colors, DefaultAttributeTable)
{
    // Each pair is {foreground index, flags} for code 0x1F plus its position: 0x22 is entry 3,
    // {15, 0}, and 0x3F is entry 32, the last. The background is 0 for all of them.
    const int expected[33][2] = {{0, 0x10}, {10, 0}, {10, 1}, {15, 0}, {15, 1}, {10, 2}, {10, 3}, {15, 2}, {0, 0},
                                 {12, 0},   {12, 1}, {12, 4}, {12, 5}, {12, 2}, {12, 3}, {12, 6}, {0, 0},  {11, 8},
                                 {11, 9},   {14, 8}, {14, 9}, {11, 2}, {11, 3}, {14, 2}, {0, 0},  {13, 0}, {13, 1},
                                 {9, 0},    {9, 1},  {13, 2}, {13, 3}, {9, 2},  {0, 0}};
    CColor colours;
    for (int code = 0x1F; code <= 0x3F; ++code) {
        // No expected value is -1, so an output that the call leaves unwritten fails its check.
        int fg = -1, bg = -1, flags = -1;
        ASSERT_TRUE(colours.Get5250Attribute(code, &fg, &bg, &flags));
        EXPECT_EQ(fg, expected[code - 0x1F][0]) << std::hex << code;
        EXPECT_EQ(bg, 0) << std::hex << code;
        EXPECT_EQ(flags, expected[code - 0x1F][1]) << std::hex << code;
    }
    // The three refused queries are one code below the range, one above it, and a valid code with
    // a null output; 7 + 7 + 7 = 21 holds only if none of them wrote.
    int fg = 7, bg = 7, flags = 7;
    EXPECT_FALSE(colours.Get5250Attribute(0x1E, &fg, &bg, &flags));
    EXPECT_FALSE(colours.Get5250Attribute(0x40, &fg, &bg, &flags));
    EXPECT_FALSE(colours.Get5250Attribute(0x20, &fg, nullptr, &flags));
    EXPECT_EQ(fg + bg + flags, 21) << "a refused query writes nothing";
    EXPECT_EQ(colours.GetRGBEntry(14), kYellow);
    EXPECT_EQ(colours.GetRGBEntry(18), 0xFF000000u);
}

TEST(Tn5250Colors, IndexesOutsideThePaletteChangeNothing)
{
    Control c;
    // The palette ends at index 18, so 19 and -1 are the nearest indexes outside it. Reading 19
    // gives plain 0, unlike entry 18, whose opaque black has its alpha set.
    c.ctrl->SetRGBEntry(19, 0x12345678);
    c.ctrl->SetRGBEntry(-1, 0x12345678);
    EXPECT_EQ(c.ctrl->GetRGBEntry(19), 0u);
    EXPECT_EQ(c.ctrl->SetFGColor(0x20, 19), -1);
    EXPECT_EQ(c.ctrl->GetFGColor(0x20), 10);
    // Unlike SetFGColor, which answers -1, this call answers 0 for a colour outside the palette,
    // so the result alone does not tell whether anything changed.
    EXPECT_EQ(c.ctrl->SetFGColorWithColor(10, 19), 0);
    EXPECT_EQ(c.ctrl->GetFGColor(0x20), 10);
    ATTRIBDATA data{};
    c.ctrl->Colors().ConvertAttribute(0x20, data);
    EXPECT_EQ(data.fg, kGreen);
}

TEST(Tn5250Colors, ColourClassFollowsTheDefaultTable)
{
    Control c;
    // After the first round these codes already hold 14, yet asking for class 10 must still find
    // them in the second: membership comes from the default foreground, not the current one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(c.ctrl->SetFGColorWithColor(10, 14), 0);
        // These are the four codes whose default foreground is 10; 0x22 defaults to 15 and must
        // stay white.
        for (int code : {0x20, 0x21, 0x24, 0x25}) {
            ATTRIBDATA data{};
            c.ctrl->Colors().ConvertAttribute(code, data);
            EXPECT_EQ(data.fg, kYellow) << std::hex << code;
        }
        ATTRIBDATA white{};
        c.ctrl->Colors().ConvertAttribute(0x22, white);
        EXPECT_EQ(white.fg, kWhite);
        EXPECT_EQ(c.ctrl->GetTE()->FGColors[0], 14u);
    }
}

TEST(Tn5250Colors, AttributeOperationsByCode)
{
    Control c;
    EXPECT_EQ(c.ctrl->GetTextAttribute(0x40), -1);
    EXPECT_EQ(c.ctrl->GetTextAttribute(0x1F), 0x10);
    EXPECT_EQ(c.ctrl->SetTextAttribute(0x40, 1), -1);
    EXPECT_EQ(c.ctrl->SetTextAttribute(0x22, CColor::kUnderline), 0);
    EXPECT_EQ(c.ctrl->GetTextAttribute(0x22), CColor::kUnderline);
    EXPECT_EQ(c.ctrl->GetFGColor(0x1E), -1);
    EXPECT_EQ(c.ctrl->GetBGColor(0x40), -1);
    // The background of 0x20 is also the window's default background.
    EXPECT_EQ(c.ctrl->SetBGColor(0x20, 1), 0);
    EXPECT_EQ(c.ctrl->GetBGColor(0x20), 1);
    EXPECT_EQ(c.ctrl->GetBGColor(0x1F), 1);
    EXPECT_EQ(c.ctrl->GetBGColor(0x22), 0);
    // Takes no attribute code: the one call sets the background of the whole table, including 0x20
    // and 0x1F, which were 1 just before.
    EXPECT_EQ(c.ctrl->SetBGColorWithColor(4), 0);
    for (int code = 0x1F; code <= 0x3F; ++code)
        EXPECT_EQ(c.ctrl->GetBGColor(code), 4) << std::hex << code;
    EXPECT_TRUE(CTe5250Ctrl::Is5250Attribute(31));
    EXPECT_TRUE(CTe5250Ctrl::Is5250Attribute(63));
    EXPECT_FALSE(CTe5250Ctrl::Is5250Attribute(64));
}

TEST(Tn5250Convert, ConversionWithoutACodePage)
{
    // With a null table the built-in conversion runs. Control code 0x01 becomes the EBCDIC blank
    // 0x40 here, while asc_ebc in the next test gives 0x00 for it.
    EXPECT_EQ(uni_cp(nullptr, 'A'), 0xC1);
    EXPECT_EQ(uni_cp(nullptr, 0x01), 0x40);
    EXPECT_EQ(cp_uni(nullptr, 0x4B), '.');
    EXPECT_EQ(cp_uni(nullptr, 0x00), 0x20);
    EXPECT_EQ(cp_uni(nullptr, 0x0E), 0x0E);
    EXPECT_EQ(cp_uni(nullptr, 0x1C), '*');
}

// Runs iconv over the 256 byte values; empty when iconv cannot.
std::string Iconv(const char *from, const char *to, const std::string &bytes)
{
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char in[] = "/tmp/zel5250-iconv-XXXXXX";
    int fd = mkstemp(in);
    if (fd < 0)
        return {};
    FILE *f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes to disk, so this has to come before iconv opens the file.
    fclose(f);
    std::string command = std::string("iconv -f ") + from + " -t " + to + " " + in;
    std::string out = testsupport::commandOutput(command);
    std::remove(in);
    return out;
}

TEST(Tn5250Convert, TablesFollowCodePage037)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    std::string to_ebcdic = Iconv("ISO-8859-1", "IBM037", all);
    std::string to_ascii = Iconv("IBM037", "ISO-8859-1", all);
    // The loops below index these strings by byte value; an iconv that failed gives an empty
    // string and must stop the test here.
    ASSERT_EQ(to_ebcdic.size(), 256u);
    ASSERT_EQ(to_ascii.size(), 256u);
    // Codes where the built-in tables depart from iconv's are left out of the comparison; a
    // selection of them is pinned to exact values further down.
    auto ascii_differs = [](int c) { return (c >= 0x01 && c <= 0x1F) || (c >= 0x7F && c <= 0xA0) || c == 0xAD; };
    auto ebcdic_differs = [](int c) { return c <= 0x3F || c == 0x41 || c == 0xCA || c == 0xFF; };
    for (int c = 0; c < 256; ++c) {
        if (!ascii_differs(c)) {
            // The cast matters where char is signed: byte 0xC1 would otherwise compare as -63.
            EXPECT_EQ(asc_ebc(c), static_cast<uint8_t>(to_ebcdic[c])) << std::hex << c;
        }
        if (!ebcdic_differs(c)) {
            EXPECT_EQ(ebc_asc(c), static_cast<uint8_t>(to_ascii[c])) << std::hex << c;
        }
    }
    struct Case {
        int ascii, ebcdic;
    } differences[] = {{0x01, 0x00}, {0x7F, 0x00}, {0x82, 0x6B}, {0x84, 0x7F}, {0x88, 0xB0}, {0x91, 0x7D},
                       {0x94, 0x7F}, {0x95, 0xB3}, {0x96, 0xCA}, {0x98, 0xA1}, {0xAD, 0x60}, {0xA0, 0x00}};
    for (const Case &k : differences)
        EXPECT_EQ(asc_ebc(k.ascii), k.ebcdic) << std::hex << k.ascii;
    struct Back {
        int ebcdic, ascii;
    } back[] = {{0x00, 0x20}, {0x0E, 0x0E}, {0x0F, 0x0F}, {0x1C, 0x2A},
                {0x25, 0x20}, {0x41, 0x20}, {0xCA, 0x2D}, {0xFF, 0x20}};
    for (const Back &k : back)
        EXPECT_EQ(ebc_asc(k.ebcdic), k.ascii) << std::hex << k.ebcdic;
}

}  // namespace
