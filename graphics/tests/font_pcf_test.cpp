// The PCF reader: the same three glyphs compiled by bdftopcf in every bit
// order, byte order, scan unit and glyph padding, plain and gzip, load to the
// glyphs FreeType renders from the same files; two-byte codes land on their
// own glyphs; damaged files are declined cleanly.
#include "graphics/font_engine.h"
#include "graphics/tests/font_test_support.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Picture = std::vector<std::string>;

// The fixtures are found by their name prefix, which leaves out the folder's other entries such as
// rows.pcf. A folder that cannot be opened gives an empty list, so a caller that depends on the
// files has to check the count itself.
std::vector<std::string> threeGlyphFixtures()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(dataPath("pcf").c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.rfind("three-", 0) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir returns entries in no set order. Sorting fixes which file comes first, and the
    // layout test takes its reference pictures from that first file.
    std::sort(names.begin(), names.end());
    return names;
}

// Reference: FreeType's monochrome rendering of code c of the same file,
// placed in a cell as wide as the engine's glyph and as high as its cell, on
// the engine's baseline. Empty when FreeType has no glyph for c.
class FreeTypeReference {
public:
    // A bitmap font has fixed strikes instead of scalable outlines, so the first strike is
    // selected rather than a pixel size set. If the file does not open, face_ stays null and
    // loaded() returns false; check that before asking for glyphs.
    explicit FreeTypeReference(const std::string &path)
    {
        FT_Init_FreeType(&library_);
        if (FT_New_Face(library_, path.c_str(), 0, &face_) == 0 && face_->num_fixed_sizes > 0)
            FT_Select_Size(face_, 0);
    }
    ~FreeTypeReference()
    {
        // The face goes before the library, because FT_Done_FreeType also destroys the faces still
        // open in it, and closing one afterwards would free it twice.
        if (face_)
            FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    bool loaded() const { return face_ != nullptr; }
    bool hasGlyph(unsigned c) const { return FT_Get_Char_Index(face_, c) != 0; }
    // Loading a character overwrites the face's single glyph slot, so the bearing is copied out
    // here rather than handed back as a pointer into the slot.
    int left(unsigned c)
    {
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        return face_->glyph->bitmap_left;
    }
    // Starts from a cell full of dots and marks the inked pixels with '#', the form glyphPicture
    // results are compared in. A failed load gives an empty picture, which cannot equal a cell
    // that has rows.
    Picture picture(unsigned c, int width, int height, int ascent)
    {
        Picture rows(size_t(height), std::string(size_t(width), '.'));
        if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
            return {};
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x) {
                // Monochrome bitmaps pack eight pixels to a byte with the leftmost in the top bit:
                // x = 10 reads byte 1 with mask 0x20. The pitch is used to step between rows
                // because rows may be padded.
                bool ink = bitmap.buffer[y * unsigned(bitmap.pitch) + x / 8] & (0x80 >> (x % 8));
                int column = slot->bitmap_left + int(x);
                // bitmap_top counts upwards from the baseline while rows count downwards from the
                // top of the cell. With ascent 10 and bitmap_top 9, the bitmap's first line lands
                // in row 1.
                int row = ascent - slot->bitmap_top + int(y);
                // Ink outside the cell is dropped, so a glyph with a negative left bearing loses
                // its leftmost columns here.
                if (ink && column >= 0 && column < width && row >= 0 && row < height)
                    rows[size_t(row)][size_t(column)] = '#';
            }
        return rows;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Hides the progress lines that a successful load prints to stderr. GoogleTest allows one stderr
// capture at a time, so this must not be called while a test holds its own. The caller destroys
// the returned font.
ZQFONTREC *loadQuietly(const std::string &path)
{
    testing::internal::CaptureStderr();
    ZQFONTREC *pf = pcf_createfont(path.c_str(), 0, 0, 0);
    testing::internal::GetCapturedStderr();
    return pf;
}

// The glyphs pointer is untyped, and the cast holds for fonts made by the PCF reader, which are
// the ones passed here.
const ZQBITMAPFONT *glyphSet(ZQFONTREC *pf)
{
    return static_cast<const ZQBITMAPFONT *>(pf->glyphs);
}

TEST(PcfReader, EveryLayoutLoadsToFreeTypesGlyphs)
{
    std::vector<std::string> fixtures = threeGlyphFixtures();
    ASSERT_EQ(fixtures.size(), 36u) << "run make_pcf_fixtures.sh";
    TempDir dir;
    // One picture for each of the codes 65, 66 and 68, in that order, kept across all fixtures so
    // that layouts can be compared with each other as well as with FreeType.
    Picture reference[3];
    for (const std::string &name : fixtures) {
        std::string plain = dataPath("pcf/" + name);
        // The compressed copy holds the same font, so both paths are checked against one FreeType
        // reading of the plain file.
        std::string gzipped = dir.write(name + ".gz", readFile(plain), true);
        // Names read three-pad<P>-unit<U>-...
        int padding = name[9] - '0';
        // "three-pad" fills indexes 0 to 8 and "-unit" indexes 10 to 14, which puts the two digits
        // at 9 and 15. This works for one-digit values in names of exactly this form.
        int unit = name[15] - '0';
        FreeTypeReference freetype(plain);
        ASSERT_TRUE(freetype.loaded()) << name;
        for (const std::string &path : {plain, gzipped}) {
            SCOPED_TRACE(path);
            ZQFONTREC *pf = loadQuietly(path);
            ASSERT_NE(pf, nullptr);
            EXPECT_STREQ(pf->name, "PCF");
            const ZQBITMAPFONT *set = glyphSet(pf);
            EXPECT_EQ(set->cell_height, 13);
            EXPECT_EQ(set->ascent, 10);
            EXPECT_EQ(set->max_width, 20);
            EXPECT_EQ(set->first_code, 65);
            // The count spans the whole range 65 to 68, including the gap at 67, not just the
            // three codes that have glyphs.
            EXPECT_EQ(set->code_count, 4);
            EXPECT_EQ(pf->driver->encoding, uint32_t(ZQTEXT_8BIT));
            const unsigned codes[3] = {65, 66, 68};
            for (int i = 0; i < 3; ++i) {
                Picture ours = glyphPicture(pf, int(codes[i]));
                ASSERT_FALSE(ours.empty());
                EXPECT_EQ(ours, freetype.picture(codes[i], int(ours[0].size()), 13, 10)) << "code " << codes[i];
                // Every layout gives the same glyphs as the first one, except
                // where bdftopcf pads rows to less than a scan unit: its
                // files then lose bits, for FreeType as for the engine.
                if (reference[i].empty())
                    reference[i] = ours;
                if (padding >= unit) {
                    EXPECT_EQ(ours, reference[i]);
                }
            }
            // Code 67 has no glyph: it takes the default character's.
            EXPECT_EQ(glyphPicture(pf, 67), glyphPicture(pf, 65));
            GdDestroyFont(pf);
        }
    }
    // Widths are the larger of right bearing and advance.
    EXPECT_EQ(reference[0][0].size(), 8u);
    EXPECT_EQ(reference[1][0].size(), 20u);
    EXPECT_EQ(reference[2][0].size(), 6u);
    // The positive left bearing of 'A' shifts its ink to column 1.
    EXPECT_EQ(reference[0][0], "...##...");
}

TEST(PcfReader, TwoByteCodesLandOnTheirOwnGlyphs)
{
    std::string path = dataPath("pcf/rows.pcf");
    ZQFONTREC *pf = loadQuietly(path);
    ASSERT_NE(pf, nullptr);
    const ZQBITMAPFONT *set = glyphSet(pf);
    EXPECT_EQ(set->first_code, 0x2121);
    // The set is dense from the first code to the last: 0x2222 - 0x2121 + 1 = 258 places, though
    // the encoding table has only two rows of two columns. The places in between take the default
    // glyph.
    EXPECT_EQ(set->code_count, 0x2222 - 0x2121 + 1);
    EXPECT_EQ(pf->driver->encoding, uint32_t(ZQTEXT_16BIT));
    FreeTypeReference freetype(path);
    ASSERT_TRUE(freetype.loaded());
    const Picture diagonal = {"#.......", ".#......", "..#.....", "...#....",
                              "....#...", ".....#..", "......#.", ".......#"};
    const Picture bars = {"########", "........", "########", "........",
                          "########", "........", "########", "........"};
    const Picture antiDiagonal = {".......#", "......#.", ".....#..", "....#...",
                                  "...#....", "..#.....", ".#......", "#......."};
    // The picture member is a reference, so the cases point at the three pictures above instead of
    // copying them.
    struct {
        unsigned code;
        const Picture &picture;
    } cases[] = {
        {0x2121, diagonal}, {0x2122, bars}, {0x2221, antiDiagonal},  // second row: (0x22 - 0x21) * 2 columns + 0
        {0x2222, diagonal},                                          // no glyph: the default character 0x2121
        {0x2150, diagonal},                                          // second byte outside the columns: the default
    };
    for (const auto &c : cases) {
        EXPECT_EQ(glyphPicture(pf, int(c.code)), c.picture) << std::hex << c.code;
        // Codes that FreeType does not map are judged by the hand-drawn picture alone. The others
        // are also compared in an 8 by 8 cell with seven rows above the baseline.
        if (freetype.hasGlyph(c.code)) {
            EXPECT_EQ(glyphPicture(pf, int(c.code)), freetype.picture(c.code, 8, 8, 7));
        }
    }
    GdDestroyFont(pf);
}

TEST(PcfReader, SystemFontLoadsToFreeTypesGlyphs)
{
    const std::string path = "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz";
    ZQFONTREC *pf = loadQuietly(path);
    ASSERT_NE(pf, nullptr);
    const ZQBITMAPFONT *set = glyphSet(pf);
    EXPECT_EQ(set->cell_height, 13);
    EXPECT_EQ(set->max_width, 6);
    FreeTypeReference freetype(path);
    ASSERT_TRUE(freetype.loaded());
    int compared = 0;
    for (unsigned c = 0; c < 256; ++c) {
        // Glyphs with a negative left bearing are passed over: the engine draws them from the
        // first column while picture() cuts off what lies left of it, so the two would differ by
        // design.
        if (!freetype.hasGlyph(c) || freetype.left(c) < 0)
            continue;
        Picture ours = glyphPicture(pf, int(c));
        // The empty check keeps ours[0] from being read when there is no picture. The comparison
        // then fails with a message, since 13 rows of no width still differ from no rows.
        EXPECT_EQ(ours, freetype.picture(c, int(ours.empty() ? 0 : ours[0].size()), 13, set->ascent)) << "code " << c;
        ++compared;
    }
    // Without this count the test would pass even if the loop had skipped nearly all codes.
    EXPECT_GT(compared, 180);
    GdDestroyFont(pf);
}

TEST(PcfReader, PrintsItsProgressAndDeclinesOtherFormatsSilently)
{
    testing::internal::CaptureStderr();
    ZQFONTREC *pf = pcf_createfont(dataPath("pcf/three-pad1-unit1-msbit-msbyte.pcf").c_str(), 0, 0, 0);
    std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(pf, nullptr);
    GdDestroyFont(pf);
    // The whole text is compared, so any change to the wording or order of the messages fails
    // here. The range 65,68 gives the size 4, and 41 is 65 in hexadecimal.
    EXPECT_EQ(messages,
              "glyph_count = 3 (3)\n"
              "size 4 byte1 0,0 byte2 65,68\n"
              "firstchar 65\n"
              "default char 65 (41)\n");
    // A font of another format, a path that does not exist and a folder must all give null without
    // a message. Damaged PCF data, by contrast, is reported.
    for (const char *path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/nonexistent/font.pcf", "/tmp"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcf_createfont(path, 12, 0, 0), nullptr) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
    }
}

// Gives 0 when four bytes do not fit at the offset, so reading a short file yields zeros instead
// of running past its end. The bytes 01 02 00 00 give 513.
uint32_t le32(const Bytes &b, size_t at)
{
    return at + 4 <= b.size()
        ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
        : 0;
}

// Offset of the first table of a type, from the table of contents.
size_t tableOffset(const Bytes &b, uint32_t type)
{
    // The count follows the four-byte signature, and 16-byte entries start at offset 8 with type,
    // format, size and offset. The second entry thus begins at 24 and its offset field at 36.
    uint32_t count = le32(b, 4);
    for (uint32_t i = 0; i < count; ++i)
        if (le32(b, 8 + 16 * i) == type)
            return le32(b, 8 + 16 * i + 12);
    return 0;
}

TEST(PcfReader, TruncatedFilesAreRejectedOrStayInBounds)
{
    std::vector<std::string> names = threeGlyphFixtures();
    names.push_back("rows.pcf");
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        Bytes whole = readFile(dataPath("pcf/" + name));
        ASSERT_GT(whole.size(), 100u);
        // Past the start of the last table the reader uses, the tail holds
        // tables it ignores.
        size_t needed = std::max({tableOffset(whole, 4), tableOffset(whole, 8), tableOffset(whole, 32)});
        testing::internal::CaptureStderr();
        for (size_t length = 0; length < whole.size(); ++length) {
            // The cut is a copy of its own length, so a read past it leaves the buffer instead of
            // landing in the rest of the file.
            Bytes cut(whole.begin(), whole.begin() + long(length));
            ZQFONTREC *pf = pcf_parse(cut.data(), cut.size(), "cut");
            // Longer cuts may be declined or loaded. A font that does load must survive having all
            // its glyphs touched.
            if (length <= needed) {
                EXPECT_EQ(pf, nullptr) << "length " << length;
            }
            if (pf) {
                touchEveryGlyph(pf);
                GdDestroyFont(pf);
            }
        }
        testing::internal::GetCapturedStderr();
    }
}

// Builds a small PCF by hand so single fields can be made inconsistent.
struct PcfParts {
    // The defaults form a valid font: code 65 maps to glyph 0, eight pixels wide and two rows high
    // (ascent 1 plus descent 1), with one byte of ink per row.
    uint32_t glyphCount = 1;
    std::vector<uint32_t> glyphOffsets = {0};
    // Kept apart from data so that a test can claim more bytes than the file holds.
    uint32_t dataSize = 2;
    Bytes data = {0xFF, 0xFF};                                 // written up to dataSize, at most 64 bytes
    // The order is lowest and highest second byte, lowest and highest first byte, then the default
    // character.
    std::vector<uint16_t> encodingRange = {65, 65, 0, 0, 65};  // second, first, default
    // Glyph indexes, one for each code in the range above.
    std::vector<uint16_t> encoding = {0};
    uint32_t metricsCount = 1;
    std::vector<int16_t> metrics = {0, 8, 8, 1, 1, 0};  // left, right, width, ascent, descent
    bool dropBitmaps = false;
    bool dropEncodings = false;
};

// Writes the three table bodies first, because the table of contents needs their sizes. With the
// defaults they take 20, 30 and 16 bytes, start at 56, 76 and 106, and the file ends at 122.
Bytes buildPcf(const PcfParts &p)
{
    Bytes metrics, bitmaps, encodings;
    putLe(metrics, 0, 4);
    putLe(metrics, p.metricsCount, 4);
    for (int16_t v : p.metrics)
        putLe(metrics, uint16_t(v), 2);
    // Format 0: little-endian numbers, bits least significant first.
    putLe(bitmaps, 0x0, 4);
    putLe(bitmaps, p.glyphCount, 4);
    for (uint32_t o : p.glyphOffsets)
        putLe(bitmaps, o, 4);
    // A PCF stores the data size once for each of four row paddings. All four get the same value,
    // so it does not matter which one the format selects.
    for (int i = 0; i < 4; ++i)
        putLe(bitmaps, p.dataSize, 4);
    // The cap lets a test declare 0x10000000 bytes without building a file of that size. Bytes
    // beyond p.data are filled with ink.
    for (uint32_t i = 0; i < p.dataSize && i < 64; ++i)
        bitmaps.push_back(i < p.data.size() ? p.data[i] : 0xFF);
    putLe(encodings, 0, 4);
    for (uint16_t v : p.encodingRange)
        putLe(encodings, v, 2);
    for (uint16_t v : p.encoding)
        putLe(encodings, v, 2);

    std::vector<std::pair<uint32_t, Bytes *>> tables = {{4, &metrics}};
    if (!p.dropBitmaps)
        tables.push_back({8, &bitmaps});
    if (!p.dropEncodings)
        tables.push_back({32, &encodings});
    Bytes out = {1, 'f', 'c', 'p'};
    putLe(out, uint32_t(tables.size()), 4);
    uint32_t offset = uint32_t(8 + 16 * tables.size());
    for (auto &[type, body] : tables) {
        putLe(out, type, 4);
        putLe(out, 0, 4);
        putLe(out, uint32_t(body->size()), 4);
        putLe(out, offset, 4);
        offset += uint32_t(body->size());
    }
    // The bodies must follow in the same order in which the offsets were handed out above.
    for (auto &[type, body] : tables)
        out.insert(out.end(), body->begin(), body->end());
    return out;
}

TEST(PcfReader, InconsistentTablesAreRejectedWithAMessage)
{
    // The undamaged file has to load first. Otherwise the rejections below could come from a fault
    // in the builder instead of the field each case changes.
    Bytes good = buildPcf({});
    testing::internal::CaptureStderr();
    ZQFONTREC *pf = pcf_parse(good.data(), good.size(), "good");
    testing::internal::GetCapturedStderr();
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(glyphPicture(pf, 65), Picture({"########", "########"}));
    GdDestroyFont(pf);
    // Each case changes one inconsistency into the valid defaults; for example, 60 rows of one
    // byte are claimed against two bytes of data.
    struct Damage {
        const char *name;
        void (*apply)(PcfParts &);
    } damages[] = {
        {"no bitmaps table", [](PcfParts &p) { p.dropBitmaps = true; }},
        {"no encodings table", [](PcfParts &p) { p.dropEncodings = true; }},
        {"glyph count beyond the file", [](PcfParts &p) { p.glyphCount = 0x40000000; }},
        {"glyph count of all ones", [](PcfParts &p) { p.glyphCount = 0xFFFFFFFF; }},
        {"fewer metrics than glyphs",
         [](PcfParts &p) {
             // Both glyphs have an offset within the data, but there is still a single metrics
             // record.
             p.glyphCount = 2;
             p.glyphOffsets = {0, 1};
         }},
        {"metrics count beyond the file", [](PcfParts &p) { p.metricsCount = 100000; }},
        {"glyph offset beyond the data", [](PcfParts &p) { p.glyphOffsets = {0x7FFFFFF0}; }},
        {"glyph rows beyond the data", [](PcfParts &p) { p.metrics = {0, 8, 8, 60, 0, 0}; }},
        {"data size beyond the file", [](PcfParts &p) { p.dataSize = 0x10000000; }},
        {"encoding names a missing glyph", [](PcfParts &p) { p.encoding = {7}; }},
        {"encoding range reversed",
         [](PcfParts &p) {
             // Highest minus lowest plus one gives 65 - 66 + 1 = 0 columns.
             p.encodingRange = {66, 65, 0, 0, 65};
         }},
        {"encoding entries beyond the file",
         [](PcfParts &p) {
             // The range asks for 256 * 256 = 65,536 entries while the table holds one.
             p.encodingRange = {0, 255, 0, 255, 65};
         }},
        {"glyph wider than a byte", [](PcfParts &p) { p.metrics = {0, 300, 300, 1, 1, 0}; }},
        // No ink, so no bitmap bytes, yet a cell of 52,955 rows.
        {"cell taller than 255 rows", [](PcfParts &p) { p.metrics = {0, 0, 8, 30000, 22955, 0}; }},
        {"cell of 256 rows", [](PcfParts &p) { p.metrics = {0, 0, 8, 200, 56, 0}; }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // Fresh parts for each case keep one damage from carrying over into the next.
        PcfParts parts;
        d.apply(parts);
        Bytes bytes = buildPcf(parts);
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcf_parse(bytes.data(), bytes.size(), "bad.pcf"), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("bad.pcf: damaged PCF file"), std::string::npos);
    }
}

TEST(PcfReader, NegativeLeftBearingDrawsFromTheFirstColumnAndIsReported)
{
    PcfParts parts;
    // The ink width is right minus left bearing, 3 - (-1) = 4, and the cell height is ascent plus
    // descent, 1 + 0.
    parts.metrics = {-1, 3, 4, 1, 0, 0};  // ink 4 pixels wide, one row
    parts.dataSize = 1;
    parts.data = {0x0F};  // bits least significant first: the four leftmost pixels
    Bytes bytes = buildPcf(parts);
    testing::internal::CaptureStderr();
    ZQFONTREC *pf = pcf_parse(bytes.data(), bytes.size(), "negative");
    std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(pf, nullptr);
    EXPECT_NE(messages.find("glyph 0 (?) left bearing -1, right bearing 3, width 4\n"), std::string::npos);
    EXPECT_EQ(glyphPicture(pf, 65), Picture({"####"}));
    GdDestroyFont(pf);
}

TEST(PcfReader, RandomDamageNeverReadsOutOfBounds)
{
    std::vector<Bytes> sources = {readFile(dataPath("pcf/rows.pcf")), buildPcf({})};
    for (const std::string &name : threeGlyphFixtures())
        sources.push_back(readFile(dataPath("pcf/" + name)));
    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    Lcg random(777);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 5000; ++round) {
        Bytes bytes = sources[random.next() % sources.size()];
        int flips = 1 + int(random.next() % 6);
        for (int i = 0; i < flips; ++i) {
            size_t at = random.next() % bytes.size();
            // Numbers are small in these files: damage the low bytes often.
            bytes[at] = static_cast<unsigned char>(random.next() % 3 ? random.next() : 0xFF);
        }
        ZQFONTREC *pf = pcf_parse(bytes.data(), bytes.size(), "fuzz");
        // Both outcomes are accepted. The test is about memory access: parsing, and then touching
        // all glyphs of whatever loads, must stay within the data.
        if (pf) {
            touchEveryGlyph(pf);
            GdDestroyFont(pf);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

// Damaged gzip streams end the data where they break; what the reader then
// sees is a cut file, declined or loaded whole, never read past.
TEST(PcfReader, DamagedGzipStreamsAreHandledLikeCutFiles)
{
    TempDir dir;
    std::string plain = dataPath("pcf/three-pad2-unit2-msbit-lsbyte.pcf");
    Bytes compressed = readFile(dir.write("whole.pcf.gz", readFile(plain), true));
    ASSERT_GT(compressed.size(), 40u);
    Lcg random(99);
    testing::internal::CaptureStderr();
    // Steps of three make the lengths alternate between even and odd: even ones are plain cuts,
    // odd ones also get a changed byte.
    for (size_t length = 0; length < compressed.size(); length += 3) {
        Bytes cut(compressed.begin(), compressed.begin() + long(length));
        // An odd length is at least 1, so the modulo below never divides by zero. The XOR value
        // lies between 1 and 255, so the chosen byte really changes.
        if (length % 2)
            cut[random.next() % cut.size()] ^= uint8_t(1 + random.next() % 255);
        std::string path = dir.write("cut" + std::to_string(length) + ".pcf.gz", cut);
        // The damaged stream goes through the file-loading entry point, since pcf_parse takes
        // bytes already in memory.
        if (ZQFONTREC *pf = pcf_createfont(path.c_str(), 0, 0, 0)) {
            touchEveryGlyph(pf);
            GdDestroyFont(pf);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
