// The on-screen keyboard file: keyboards, option lines, key definitions and
// their notation, as a hand-edited file gives them; the user key map reader.
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/tests/session_test_support.h"
#include "src/exe/zel/tavkeyboard_model.h"
#include "src/exe/zel/tests/window_test_support.h"
#include "support/trace.h"

namespace {

// Feeds small hand-written keyboard texts through real files in a temporary folder and compares
// the parsed keyboards, options and keys with expected values. Most cases go through read(), which
// writes the text and parses it into m_file; keys() and onlyKey() then flatten the result for
// comparison. The model belongs to m_file, so pointers to keyboards and keys last only until the
// next read(). The user key map is static state outside the fixture, so the case that loads one
// must free it itself.
class KeyboardFileTest : public ::testing::Test {
protected:
    // Characters named in "keyChar" read through the build's character
    // tables, as the program reads them through its own.
    void SetUp() override { setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1); }
    // The boxes a file with problems shows do not wait for anyone: they go
    // with the case, before another looks for its own.
    void TearDown() override { sessiontest::warningBoxes(); }
    // The file's keyboards read from `text`.
    TavKeyboardFile &read(const std::string &text)
    {
        // The path is the same for every read() of a case, so a later text replaces the earlier
        // one, and a test can show what happens when the same file is read again.
        std::string path = write("zel.qnkeyboard", text);
        // The new object is built first, then the previous one is destroyed. References and key
        // pointers taken from an earlier read() dangle from here on.
        m_file.reset(new TavKeyboardFile(path));
        return *m_file;
    }
    // Binary mode keeps "\r\n" and stray bytes exactly as the case spells them. The stream is a
    // temporary, so it is flushed and closed at the end of its statement, before a caller opens
    // the path.
    std::string write(const char *name, const std::string &text)
    {
        std::string path = m_dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Every key of the keyboard, in file order.
    static std::vector<const TavKeyModel *> keys(const TavKeyboardModel *keyboard)
    {
        // A null keyboard gives an empty list, so a failed lookup shows up as a wrong key count
        // and not as a crash. The pointers are borrowed from the model.
        std::vector<const TavKeyModel *> all;
        if (!keyboard)
            return all;
        for (const TavKeyLine &line : keyboard->keyboardLines())
            for (const auto &key : line)
                all.push_back(key.get());
        return all;
    }
    // The only key of the first keyboard of a file holding that line.
    const TavKeyModel *onlyKey(const std::string &line)
    {
        // The line is placed under a keyboard named "K", a name that some results pick up. EXPECT
        // is used because ASSERT cannot return from a function with a result; callers therefore
        // have to check for null themselves.
        TavKeyboardFile &file = read("+K\n" + line + "\n");
        std::vector<const TavKeyModel *> all = keys(file.getKeyboard("K"));
        EXPECT_EQ(all.size(), 1u) << line;
        return all.empty() ? nullptr : all.front();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<TavKeyboardFile> m_file;
};

// Traces of the errors and keyboard categories into a file while it lives.
class Traces {
public:
    // Each setter returns the value it replaces, and these are kept so that the destructor can put
    // them back. Create the object before the file under test is read, since the traces are
    // written during parsing.
    explicit Traces(const std::string &path) : m_path(path)
    {
        m_mask = TE_Trace_SetMask(TRACE_ERRORS | TRACE_OSK_LAYOUT);
        m_route = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        m_stamps = TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetOutputFile(path.c_str());
    }
    ~Traces()
    {
        TE_Trace_SetRoute(m_route);
        TE_Trace_SetMask(m_mask);
        TE_Trace_SetShowTraceTime(m_stamps);
    }
    std::string text()
    {
        // The inner call runs first and returns the route in force, which the outer call sets
        // again. The route is thus switched and restored before the file is read, and ends up
        // unchanged.
        TE_Trace_SetRoute(TE_Trace_SetRoute(TRACE_ROUTE_FILE));
        std::ifstream in(m_path, std::ios::binary);
        // A trace file that does not exist reads as an empty string, the same as one with nothing
        // in it.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
    int m_mask, m_route, m_stamps;
};

// Keys belong to the last "+" line above them, and keys before the first one are dropped:
// "[A]\n+One\n[B][C]" gives One two keys. A byte order mark before "+" means the line no longer
// begins with it, so "Lost" is no keyboard and its [A] goes too.
TEST_F(KeyboardFileTest, KeyboardsBeginAtPlusLinesOnly)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> keyboards;
        size_t keysOfFirst;
    } cases[] = {
        {"no plus lines", "[A][B]\n-spacing 3\n# comment\n", {}, 0},
        {"keys before the first keyboard", "[A]\n+One\n[B][C]\n", {"One"}, 2},
        {"mark before plus", "\xEF\xBB\xBF+Lost\n[A]\n+Kept\n[B]\n", {"Kept"}, 1},
        {"names lose CR", "+Win\r\n[A]\r\n+Two\n", {"Win", "Two"}, 1},
        {"empty lines and comments", "\n\r\n#+Not\n+K\n\n[A]\n", {"K"}, 1},
    };
    for (const Case &c : cases) {
        TavKeyboardFile &file = read(c.text);
        std::vector<std::string> names;
        for (const TavKeyboardModel *keyboard : file.getKeyboards())
            names.push_back(keyboard->name());
        EXPECT_EQ(names, c.keyboards) << c.name;
        // The row without keyboards must skip this, because front() of an empty list is undefined.
        if (!c.keyboards.empty()) {
            EXPECT_EQ(keys(file.getKeyboards().front()).size(), c.keysOfFirst) << c.name;
        }
    }
}

// The whole name has to match, including case and spaces; a prefix such as "Function" finds
// nothing. A null name gives null.
TEST_F(KeyboardFileTest, LookupIsExactAndToleratesNoName)
{
    TavKeyboardFile &file = read("+Function Keys\n[A]\n+default\n[B]\n");
    EXPECT_NE(file.getKeyboard("Function Keys"), nullptr);
    EXPECT_EQ(file.getKeyboard("function keys"), nullptr);
    EXPECT_EQ(file.getKeyboard("Function"), nullptr);
    EXPECT_EQ(file.getKeyboard(nullptr), nullptr);
    EXPECT_EQ(file.getKeyboard("default"), file.getKeyboards()[1]);
}

// parseOption() takes the line without its leading "-". It returns -1 when a known option has no
// value or a bad one, and 0 when the name is not an option: "spacingX" does not pass for
// "spacing".
TEST_F(KeyboardFileTest, OptionLinesWithoutValueOrNameChangeNothing)
{
    TavKeyboardFile &file = read("");
    struct Case {
        const char *line;
        int result;
    } cases[] = {
        {"spacing", -1}, {"spacing    ", -1}, {" 5", 0}, {"spacingX 5", 0}, {"Spacing 5", 0}, {"keyBgColor #fff", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(file.parseOption(c.line), c.result) << c.line;
        // All rows run on the same object, so these checks after each row also prove that no
        // earlier row left a value behind. The expected values are the defaults.
        EXPECT_EQ(file.options().spacing, 0.0f) << c.line;
        EXPECT_EQ(file.options().keyBgColor, 0xFFFFFFFFu) << c.line;
    }
    // The same lines in a file, the mark before one of them.
    TavKeyboardFile &again = read("-spacing\n-spacing   \n- 5\n\xEF\xBB\xBF-margin 7\n+K\n[A]\n");
    // This read() has destroyed the object behind `file`; only `again` may be used now.
    ASSERT_EQ(again.getKeyboards().size(), 1u);
    EXPECT_EQ(again.getKeyboards()[0]->options().spacing, 0.0f);
    // The mark that hides a "+" line does not hide this "-" line: the margin arrives as 7.
    EXPECT_EQ(again.getKeyboards()[0]->options().margin, 7.0f);
}

// Colours are packed as RRGGBBAA, and six digits get an opaque alpha: "#ff0000" becomes
// 0xFF0000FF. Eight or more characters are taken as one number without an added alpha, of which
// the low 32 bits stay: "#123456789" becomes 0x23456789. That is also why "#0x00ff00", eight
// characters after the "#", gives 0x0000FF00.
TEST_F(KeyboardFileTest, ColourValues)
{
    struct Case {
        const char *text;
        bool valid;
        uint32_t colour;
    } cases[] = {
        {"#ff0000", true, 0xFF0000FF},   {"#ff000080", true, 0xFF000080},  {"#fff", false, 0x12345678},
        {"ff0000", false, 0x12345678},   {"#", false, 0x12345678},         {"#ff00zz00", false, 0x12345678},
        {"#0x00ff00", true, 0x0000FF00}, {"#123456789", true, 0x23456789}, {"#FFFFFFFFFFFFFFFFFFFF", true, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        // Preset to a value that no valid row produces, so a refused text that still wrote to its
        // target would be noticed.
        uint32_t colour = 0x12345678;
        EXPECT_EQ(_parse_rgba_hex_value(c.text, &colour), c.valid) << c.text;
        EXPECT_EQ(colour, c.colour) << c.text;
    }
    uint32_t colour = 0;
    EXPECT_FALSE(_parse_rgba_hex_value(nullptr, &colour));
    EXPECT_FALSE(_parse_rgba_hex_value("#ff0000", nullptr));
}

// A size such as fontSize, once set, holds for the keyboards that follow, even when it was set
// inside one. Colours and keyboardWidth set inside a keyboard end with it, and the next keyboard
// starts from what stood before the first "+" line.
TEST_F(KeyboardFileTest, OptionsCarryOverButColoursStayWithTheirKeyboard)
{
    TavKeyboardFile &file = read("-keyBgColor #ff0000\n"
                                 "+A\n[a1]\n-fontSize 30\n-keyBgColor #00ff00\n-keyboardWidth 300\n[a2]\n"
                                 "+B\n[b1]\n");
    const TavKeyboardModel *a = file.getKeyboard("A");
    const TavKeyboardModel *b = file.getKeyboard("B");
    ASSERT_TRUE(a && b);
    std::vector<const TavKeyModel *> aKeys = keys(a), bKeys = keys(b);
    ASSERT_EQ(aKeys.size(), 2u);
    ASSERT_EQ(bKeys.size(), 1u);
    // A key takes the font size in force where it is defined, so a1 keeps the default of 20
    // although "-fontSize 30" follows in the same keyboard.
    EXPECT_EQ(aKeys[0]->getFontSize(), 20.0f);
    EXPECT_EQ(aKeys[1]->getFontSize(), 30.0f);
    // The keyboard itself keeps the last value given, here 30, even though its first key uses 20.
    EXPECT_EQ(a->options().fontSize, 30.0f);
    EXPECT_EQ(b->options().fontSize, 30.0f);
    EXPECT_EQ(bKeys[0]->getFontSize(), 30.0f);
    // Before the first keyboard: every keyboard; inside one: its later keys.
    EXPECT_EQ(aKeys[0]->bgColor(), 0xFF0000FFu);
    EXPECT_EQ(aKeys[1]->bgColor(), 0x00FF00FFu);
    EXPECT_EQ(bKeys[0]->bgColor(), 0xFF0000FFu);
    EXPECT_EQ(a->options().keyboardWidth, 300);
    EXPECT_EQ(b->options().keyboardWidth, 0);
    // Neither position was set: both are the default position.
    EXPECT_EQ(bKeys[0]->getLabelPosition(), TavLabelDefault);
    EXPECT_EQ(bKeys[0]->getShiftLabelPosition(), TavLabelDefault);
}

// The text before the first ";;" is the label and also the key string until "keyString" replaces
// it. Option names are not matched alike: "label =y" is ignored, while "size =2" and "sizeX=2.5"
// both set the size. A piece without "=", such as "size2", or a size without a value leaves the
// default of 1.
TEST_F(KeyboardFileTest, KeyDefinitionOptions)
{
    struct Case {
        const char *line;
        std::string label, keyString;
        // A number is taken as the code itself, so 300 stays 300. Other text gives the code of its
        // first character: "A" is 65 and "junk" is 'j'. printScreen sets its code even when its
        // value is 0.
        uint32_t keyChar;
        // 1 comes from shiftLock, 4 from shiftTo or ctrlKey, and 0 means the key does not shift.
        int shiftType;
        // shiftId follows shiftTo unless it is given, in either order. "shiftLock=1" names no
        // target, but any other value does, even "12". The "K" for ctrlKey is the name onlyKey()
        // gives the keyboard.
        std::string shiftTo, shiftId;
        float size;
    } cases[] = {
        {"[Esc;;keyChar=27]", "Esc", "Esc", 27, 0, "", "", 1},
        {"[abc]", "abc", "abc", 0, 0, "", "", 1},
        {"[A;;shiftLock=1]", "A", "A", 0, 1, "", "", 1},
        {"[A;;shiftLock=Shifted]", "A", "A", 0, 1, "Shifted", "Shifted", 1},
        {"[A;;shiftLock=12]", "A", "A", 0, 1, "12", "12", 1},
        {"[A;;shiftTo=Other;;shiftId=Mine]", "A", "A", 0, 4, "Other", "Mine", 1},
        {"[A;;shiftId=Mine;;shiftTo=Other]", "A", "A", 0, 4, "Other", "Mine", 1},
        {"[A;;ctrlKey=1]", "A", "A", 0, 4, "K", "K", 1},
        {"[x;;label =y]", "x", "x", 0, 0, "", "", 1},
        {"[x;;size =2]", "x", "x", 0, 0, "", "", 2},
        {"[x;;sizeX=2.5]", "x", "x", 0, 0, "", "", 2.5f},
        {"[x;;size=]", "x", "x", 0, 0, "", "", 1},
        {"[x;;size=   3]", "x", "x", 0, 0, "", "", 3},
        {"[x;;size2]", "x", "x", 0, 0, "", "", 1},
        {"[x;;label=Shown;;keyString=sent]", "Shown", "sent", 0, 0, "", "", 1},
        {"[x;;keyString=a;;b]", "x", "a", 0, 0, "", "", 1},
        {"[K;;keyChar=A]", "K", "K", 65, 0, "", "", 1},
        {"[K;;keyChar=300]", "K", "K", 300, 0, "", "", 1},
        {"[K;;keyChar=128772]", "K", "K", 128772, 0, "", "", 1},
        {"[K;;printScreen=0]", "K", "K", 63278, 0, "", "", 1},
        {"[K;;keyChar=junk]", "K", "K", 'j', 0, "", "", 1},
        {"[]", "", "", 0, 0, "", "", 1},
    };
    for (const Case &c : cases) {
        // Each row reads a new file, so the key of the row before is already gone.
        const TavKeyModel *key = onlyKey(c.line);
        ASSERT_NE(key, nullptr) << c.line;
        EXPECT_EQ(key->label(), c.label) << c.line;
        EXPECT_EQ(key->keyString(), c.keyString) << c.line;
        EXPECT_EQ(key->keyChar(), c.keyChar) << c.line;
        EXPECT_EQ(key->shiftType(), c.shiftType) << c.line;
        EXPECT_EQ(key->shiftTo(), c.shiftTo) << c.line;
        EXPECT_EQ(key->shiftId(), c.shiftId) << c.line;
        EXPECT_EQ(key->size(), c.size) << c.line;
    }
}

// All options sit on one key to show that they do not disturb each other. Flags count as set for
// values other than 1 too, as "hideKey=2" shows.
TEST_F(KeyboardFileTest, RecordedKeyOptions)
{
    const TavKeyModel *key =
        onlyKey("[K;;scanBarcode=1;;hideKey=2;;capsKey=1;;remapped=1;;blank=1;;keyHeight=1.5;;fontSize=33;;"
                "shiftFontSize=12.5;;shiftLabel=S;;labelPosition=4;;shiftLabelPosition=2;;labelMaxWidth=-3;;"
                "labelVerticalOffset=7;;bgColor=#010203;;fgColor=#fff;;selBgColor=#04050607;;selFgColor=#080808]");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->isScanBarcode());
    EXPECT_TRUE(key->isHideKey());
    EXPECT_TRUE(key->isCapsKey());
    EXPECT_TRUE(key->isRemapped());
    EXPECT_TRUE(key->isBlank());
    EXPECT_FALSE(key->isPrintScreen());
    EXPECT_EQ(key->keyHeight(), 1.5f);
    EXPECT_EQ(key->getFontSize(), 33.0f);
    // The shift font size is read as a whole number, so 12.5 is cut to 12, while keyHeight above
    // keeps its fraction.
    EXPECT_EQ(key->getShiftFontSize(), 12.0f);
    EXPECT_EQ(key->shiftLabel(), "S");
    EXPECT_EQ(key->getLabelPosition(), 4);
    EXPECT_EQ(key->getShiftLabelPosition(), 2);
    // A negative width is raised to 0.
    EXPECT_EQ(key->labelMaxWidth(), 0);
    EXPECT_EQ(key->labelVerticalOffset(), 7);
    EXPECT_EQ(key->bgColor(), 0x010203FFu);
    EXPECT_EQ(key->fgColor(), 0x000000FFu);  // #fff is refused
    EXPECT_EQ(key->selBgColor(), 0x04050607u);
    EXPECT_EQ(key->selFgColor(), 0x080808FFu);
    EXPECT_FALSE(key->isRestricted());
}

// Text that does not start with a number gives 0, and values out of range stop at the limits of
// the type. Only plain decimal notation counts: "inf" gives 0, and "0x10" stops after its first
// digit.
TEST_F(KeyboardFileTest, NumbersSaturate)
{
    struct Case {
        const char *text;
        float number;
        // The integer reader stops at the first character that is not a digit, so the exponent is
        // not applied: "2e3" is 2000 as a float but 2 here, and "1e99" is 1.
        int integer;
    } cases[] = {
        {"12.5", 12.5f, 12},
        {"-3", -3, -3},
        {"+4", 4, 4},
        {"x1", 0, 0},
        {".5", 0.5f, 0},
        {"2e3", 2000, 2},
        {"1e99", FLT_MAX, 1},
        {"-1e99", -FLT_MAX, -1},
        {"99999999999", 1e11f, INT_MAX},
        {"-99999999999", -1e11f, INT_MIN},
        {"inf", 0, 0},
        {"0x10", 0, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tavKeyboardFloat(c.text), c.number) << c.text;
        EXPECT_EQ(tavKeyboardInt(c.text), c.integer) << c.text;
    }
}

// "\x" takes four hex digits and a backslash alone up to three octal ones: "\101" is 65, the
// letter A. A digit that does not fit ends the escape and is swallowed with it, so "\x00g9" leaves
// only "9". Escapes cut off by the end of the text and those for code 0 add nothing, and a lone
// surrogate becomes U+FFFD.
TEST_F(KeyboardFileTest, LabelNotation)
{
    struct Case {
        const char *text;
        std::string decoded;
    } cases[] = {
        {"\\x00e9", "\xC3\xA9"},
        {"\\x00g9", "9"},
        {"\\x2191", "\xE2\x86\x91"},
        {"\\x00E9", "\xC3\xA9"},
        {"\\101\\142", "Ab"},
        {"\\1a", ""},
        {"\\18", ""},
        {"\\e[A\\r\\n\\t\\b", "\x1b[A\r\n\t\b"},
        {"\\\\ \\] \\; \\q", "\\ ] ; q"},
        {"cut\\x12", "cut"},
        {"cut\\", "cut"},
        {"nul\\000\\x0000", "nul"},
        {"\\xd800", "\xEF\xBF\xBD"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TavKeyModel::decodeString(c.text), c.decoded) << c.text;
}

// A character outside brackets is a key with its code and no label; a bracketed key has a label,
// and code 0 unless keyChar is given. Characters are decoded from UTF-8, so the four bytes of
// U+1F704 make one key and an invalid byte makes U+FFFD. The line end makes no key, but the space
// before it does. Labels keep their escapes here.
TEST_F(KeyboardFileTest, LinesOfKeys)
{
    TavKeyboardFile &file = read("+K\n");
    TavKeyboardModel *keyboard = file.getKeyboard("K");
    ASSERT_NE(keyboard, nullptr);
    struct Case {
        const char *text;
        int result;
        std::vector<uint32_t> keyChars;
        std::vector<std::string> labels;
    } cases[] = {
        {"ab[c", -1, {'a', 'b'}, {"", ""}},
        {"[a\\]b]", 0, {0}, {"a\\]b"}},
        {"[a\\\\]b", 0, {0, 'b'}, {"a\\\\", ""}},
        {"[x\\", -1, {}, {}},
        {"a \r\n", 0, {'a', ' '}, {"", ""}},
        {"\xF0\x9F\x9C\x84", 0, {0x1F704}, {""}},
        {"\xC3\xA9[Tab;;keyChar=9]", 0, {0xE9, 9}, {"", "Tab"}},
        {"\xFF", 0, {0xFFFD}, {""}},
        {"\xEF\xBB\xBF[A]", 0, {0xFEFF, 0}, {"", "A"}},
    };
    for (const Case &c : cases) {
        size_t before = keyboard->keyboardLines().size();
        EXPECT_EQ(keyboard->parseLine(c.text), c.result) << c.text;
        // Exactly one line is added per call, even when parsing fails. "ab[c" returns -1 but
        // leaves its first two keys in the new line.
        ASSERT_EQ(keyboard->keyboardLines().size(), before + 1) << c.text;
        const TavKeyLine &line = keyboard->keyboardLines().back();
        std::vector<uint32_t> keyChars;
        std::vector<std::string> labels;
        for (const auto &key : line) {
            keyChars.push_back(key->keyChar());
            labels.push_back(key->label());
        }
        EXPECT_EQ(keyChars, c.keyChars) << c.text;
        EXPECT_EQ(labels, c.labels) << c.text;
    }
    // The decoded form of an escaped bracket is the bracket.
    EXPECT_EQ(TavKeyModel::decodeString(keyboard->keyboardLines()[1].front()->getLabel()), "a]b");
}

TEST_F(KeyboardFileTest, OverlongLinesAreSkippedWhole)
{
    Traces traces(m_dir.path().toStdString() + "/trace.txt");
    // Longer than the limit by ten characters. The replacements below swap equal lengths, so the
    // length stays the same.
    std::string longLine(TavKeyboardFile::kMaxLine + 10, 'x');
    // Pieces that, cut off, would start a keyboard and an option line.
    longLine.replace(2048, 2, "+X");
    // 2048 and 4096 are where a reader working in pieces of 2048 would start a new piece. The
    // option text has exactly the ten characters it replaces.
    longLine.replace(4096, 10, "-spacing 5");
    TavKeyboardFile &file = read("+K\n[A]\n" + longLine + "\n[B]\n");
    std::vector<std::string> names;
    for (const TavKeyboardModel *keyboard : file.getKeyboards())
        names.push_back(keyboard->name());
    EXPECT_EQ(names, std::vector<std::string>{"K"});
    std::vector<const TavKeyModel *> all = keys(file.getKeyboard("K"));
    ASSERT_EQ(all.size(), 2u);
    // Reading picks up again after the long line, still inside the same keyboard.
    EXPECT_EQ(all[1]->label(), "B");
    EXPECT_EQ(file.getKeyboard("K")->options().spacing, 0.0f);
    EXPECT_NE(traces.text().find("line 3 of ["), std::string::npos) << traces.text();
}

TEST_F(KeyboardFileTest, UnreadableFileIsTracedAndHasNoKeyboards)
{
    Traces traces(m_dir.path().toStdString() + "/trace.txt");
    const std::string missing = m_dir.path().toStdString() + "/missing.qnkeyboard";
    // Construction does not fail on a missing file; it leaves an object without keyboards, on
    // which lookups give null. Calling parseFile() directly reports the failure as -1.
    TavKeyboardFile file(missing);
    EXPECT_TRUE(file.getKeyboards().empty());
    EXPECT_EQ(file.getKeyboard("default"), nullptr);
    EXPECT_EQ(file.parseFile(missing), -1);
    EXPECT_NE(traces.text().find("parseFile: Could not open file [" + missing + "]\n"), std::string::npos)
        << traces.text();
    TavKeyboardFile none("");
    EXPECT_TRUE(none.getKeyboards().empty());
}

// Option values the layout cannot use (no room for the keys, no number at
// all) used to leave an empty strip with nothing said. Each is named with its
// line, in a box that names the file.
TEST_F(KeyboardFileTest, UnusableOptionsAreNamedWithTheirLines)
{
    // The boxes are widgets, so the application has to exist before the file is read.
    windowtest::ensureApplication();
    const std::string text = "-keyHeight 0\n"
                             "-margin 5000\n"
                             "-spacing wide\n"
                             "-fontSize\n"
                             "-keyBgColor #12\n"
                             "-keyHieght 2\n"
                             "-spacing 3\n"
                             "+K\n"
                             "[A][B]\n";
    TavKeyboardFile &file = read(text);
    const std::vector<std::string> expected = {
        "line 1: option \"keyHeight\": 0 is outside 0.01 to 100",
        "line 2: option \"margin\": 5000 is outside 0 to 1000",
        "line 3: option \"spacing\": \"wide\" is not a number",
        "line 4: option \"fontSize\" has no value",
        "line 5: option \"keyBgColor\": \"#12\" is not a colour (write #RRGGBB or #RRGGBBAA)",
        "line 6: \"keyHieght\" is not an option",
    };
    EXPECT_EQ(file.problems(), expected);
    // The values are read as they always were: what the box names is what
    // empties the strip.
    TavKeyboardModel *keyboard = file.getKeyboard("K");
    ASSERT_NE(keyboard, nullptr);
    // A number out of range is reported but still stored, so the layout later works with 0 and
    // 5000. Code that uses the options cannot rely on them being within the stated ranges.
    EXPECT_EQ(keyboard->options().keyHeight, 0.0f);
    EXPECT_EQ(keyboard->options().margin, 5000.0f);
    EXPECT_EQ(keyboard->options().spacing, 3.0f);
    std::string box = "Fatal error: Error loading " + file.path() + "\n\n";
    for (const std::string &line : expected)
        box += line + "\n";
    // One box carries all the problems, each on its own line. The call also clears the boxes away,
    // so the next one sees only what came after.
    EXPECT_EQ(sessiontest::warningBoxes(), std::vector<std::string>{box});
    // The same file again says nothing more.
    read(text);
    // The second read() made a new object for the same path, so the memory of what was already
    // told outlives a single TavKeyboardFile. `file` and `keyboard` are no longer valid here.
    EXPECT_TRUE(sessiontest::warningBoxes().empty());
}

// A file past the bound is not read: the box names the file and the bound.
TEST_F(KeyboardFileTest, AFileLargerThanTheBoundIsNotRead)
{
    windowtest::ensureApplication();
    std::string text = "+K\n";
    // Stops at the first size over the bound. Each round adds 25 bytes, so the text is between 1
    // and 25 bytes too long.
    while (text.size() <= static_cast<size_t>(TavKeyboardFile::kMaxFileBytes))
        text += "[A][B][C][D][E][F][G][H]\n";
    TavKeyboardFile &file = read(text);
    EXPECT_TRUE(file.getKeyboards().empty());
    // The sizes are spelled out here (1024 * 1024 = 1048576), so a change to kMaxFileBytes has to
    // change this text as well.
    EXPECT_EQ(sessiontest::warningBoxes(),
              std::vector<std::string>{"Fatal error: Error loading " + file.path() +
                                       "\n\nThe file is larger than 1048576 bytes (1024 KiB), the "
                                       "most that is read.\n"});
    // One hand-written size reads.
    TavKeyboardFile &small = read("+K\n[A]\n");
    // The refusal does not stick to the path: the same name with a short text is read as usual.
    EXPECT_EQ(small.getKeyboards().size(), 1u);
}

// A user's keyboard file that gives no keyboard used to leave a grey strip
// without keys and nothing said. The box names the file and why, and the
// program's own keyboards are read in its place; the same file again says
// nothing more.
TEST_F(KeyboardFileTest, AUserFileWithoutKeyboardsIsToldAndTheProgramsOwnIsRead)
{
    windowtest::ensureApplication();
    const std::string own = std::string(ZEL_SOURCE_DIR) + "/src/lib/pgl/zel.qnkeyboard";
    const std::string folder = m_dir.path().toStdString();
    // The user's rights: a mode stops no superuser, whose file system user
    // becomes nobody while the file is read.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    // QTemporaryDir creates its folder for the owner alone. Without this, the other user would be
    // stopped at the folder and not by the mode of the file itself.
    struct Case {
        const char *name;
        std::string path;
        std::string why;
        bool asNobody;
    };
    const std::string unreadable = write("unreadable.qnkeyboard", "+Function Keys\n[A]\n");
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    const std::string aFolder = folder + "/folder.qnkeyboard";
    ASSERT_EQ(mkdir(aFolder.c_str(), 0755), 0);
    // The files in this table are written while it is built, still with the test's own rights. The
    // reason for the first row uses strerror(), so that it matches the wording of the system the
    // test runs on.
    const Case cases[] = {
        {"a file the user may not read", unreadable,
         std::string("It cannot be opened (") + std::strerror(EACCES) + ").", true},
        {"a folder", aFolder, "It is a folder, not a regular file.", false},
        {"an empty file", write("empty.qnkeyboard", ""), "It is empty.", false},
        {"no keyboard line", write("nokeyboard.qnkeyboard", "-fontSize 12\n[A][B]\n\x01\x02\n"),
         "It holds no keyboard: no line begins with \"+\".", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first round expects the box and the second expects none, while the fallback has to
        // work in both.
        for (int time = 0; time < 2; ++time) {
            // setfsuid() changes only the user for file access and leaves geteuid() at 0, so the
            // same condition below still holds and undoes it. It has to be undone right after
            // construction, because nobody may not write into this folder later on. An ordinary
            // user needs no switch: mode 0 already stops them.
            if (c.asNobody && geteuid() == 0)
                setfsuid(65534);
            TavKeyboardFile file(c.path, own);
            if (c.asNobody && geteuid() == 0)
                setfsuid(0);
            // path() tells which file was really read, so it gives the fallback here, while the
            // box names the file that was asked for.
            EXPECT_EQ(file.path(), own);
            EXPECT_NE(file.getKeyboard("Function Keys"), nullptr);
            EXPECT_NE(file.getKeyboard("default"), nullptr);
            const std::vector<std::string> told = {"Fatal error: Error loading " + c.path + "\n\n" + c.why +
                                                   "\nThe program's own keyboards are shown instead.\n"};
            EXPECT_EQ(sessiontest::warningBoxes(), time == 0 ? told : std::vector<std::string>());
        }
    }
    // Without a file of the program's own to fall back on, the box still
    // says why; a file with a keyboard is read without a word.
    TavKeyboardFile alone(folder + "/empty.qnkeyboard", folder + "/empty.qnkeyboard");
    EXPECT_TRUE(alone.getKeyboards().empty());
    // This path was already told in the loop, yet a box appears again; its text differs by lacking
    // the line about the program's own keyboards, since none could be shown.
    EXPECT_EQ(sessiontest::warningBoxes(),
              std::vector<std::string>{"Fatal error: Error loading " + folder + "/empty.qnkeyboard\n\nIt is empty.\n"});
    TavKeyboardFile users(write("users.qnkeyboard", "+Mine\n[A]\n"), own);
    EXPECT_EQ(users.path(), folder + "/users.qnkeyboard");
    EXPECT_NE(users.getKeyboard("Mine"), nullptr);
    // The fallback is used only in place of a file without keyboards. It is not merged into one
    // that has some.
    EXPECT_EQ(users.getKeyboard("Function Keys"), nullptr);
    EXPECT_TRUE(sessiontest::warningBoxes().empty());
    rmdir(aFolder.c_str());
}

TEST_F(KeyboardFileTest, UserKeymapOverridesOnlyValidEntries)
{
    // Only the entries under "[user.keyboard]" may count, and of those only 65 is valid. The
    // others have a code out of range, no "=", no code, or a letter before the number; 66 and 68
    // stand in other sections.
    std::string map = write("user.keymap",
                            "[other]\n66=[Other]\n"
                            "[user.keyboard]\n"
                            "65=[Alpha;;keyString=zz]\r\n"
                            "70000=[Far]\n-1=[Negative]\nabc\n=[NoCode]\nx67=[Letter]\n"
                            "[later]\n68=[Later]\n");
    // The map is the process's: no other test may find it.
    struct Free {
        // A failed ASSERT returns from the test at once, so the map is freed by a destructor and
        // not by a last statement.
        ~Free() { TavKeyboardFile::freeUserKeymap(); }
    } freeAtEnd;
    TavKeyboardFile::loadUserKeymap(map);
    ASSERT_TRUE(TavKeyboardFile::hasUserKeymap());
    EXPECT_NE(TavKeyboardFile::userKeymapEntry(65), nullptr);
    // 70000 & 0xFFFF is 4464, where entry 70000 would land if its code were cut to 16 bits. 0 is
    // where "abc" or the entry without a code would land if missing numbers were read as zero.
    for (int code : {-1, 66, 67, 68, 0, 70000 & 0xFFFF, 65536, INT_MAX})
        EXPECT_EQ(TavKeyboardFile::userKeymapEntry(code), nullptr) << code;

    // Three ways to meet the map: A has code 65 and is remapped, B has 66 and is not, and the last
    // key matches through its key string "A".
    TavKeyboardFile &file = read("+K\nAB[x;;keyString=A;;shiftLabel=s]\n");
    std::vector<const TavKeyModel *> all = keys(file.getKeyboard("K"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0]->isRemapped());
    EXPECT_EQ(all[0]->getLabel(), "Alpha");
    EXPECT_EQ(all[0]->getKeyString(), "zz");
    EXPECT_FALSE(all[1]->isRemapped());
    // A one-byte key string names the key for the map.
    EXPECT_TRUE(all[2]->isRemapped());
    // The map's definition has no shift label, so the effective one is empty, while shiftLabel()
    // still returns what the keyboard file said. The two kinds of getter are not interchangeable
    // on a remapped key.
    EXPECT_EQ(all[2]->getShiftLabel(), "");
    EXPECT_EQ(all[2]->shiftLabel(), "s");

    // No user section, or no path: no map.
    TavKeyboardFile::loadUserKeymap(write("plain.keymap", "65=[A]\n"));
    // Loading a file without a user section also drops the map that was loaded before.
    EXPECT_FALSE(TavKeyboardFile::hasUserKeymap());
    // Loaded again so that the next call has a map to drop.
    TavKeyboardFile::loadUserKeymap(map);
    TavKeyboardFile::loadUserKeymap(std::string());
    EXPECT_FALSE(TavKeyboardFile::hasUserKeymap());

    // A map read after another holds only its own definitions, as a fresh one
    // does, whether the first was freed or is read over.
    const std::string other = write("other.keymap", "[user]\n66=[Bee]\n");
    // Both orders must end the same: loading replaces the map and does not add to it, so entry 65
    // of the first map may not survive.
    for (bool freeFirst : {true, false}) {
        SCOPED_TRACE(freeFirst);
        TavKeyboardFile::loadUserKeymap(map);
        ASSERT_NE(TavKeyboardFile::userKeymapEntry(65), nullptr);
        if (freeFirst)
            TavKeyboardFile::freeUserKeymap();
        TavKeyboardFile::loadUserKeymap(other);
        ASSERT_TRUE(TavKeyboardFile::hasUserKeymap());
        EXPECT_EQ(TavKeyboardFile::userKeymapEntry(65), nullptr);
        ASSERT_NE(TavKeyboardFile::userKeymapEntry(66), nullptr);
        // An entry is kept as the raw definition after "=", brackets included. The section here is
        // "[user]", which is accepted as "[user.keyboard]" is.
        EXPECT_EQ(*TavKeyboardFile::userKeymapEntry(66), "[Bee]");
    }
}

TEST_F(KeyboardFileTest, ShippedFileReadsWithoutATrace)
{
    // Set up before the file is read, so that a complaint during parsing would be caught.
    Traces traces(m_dir.path().toStdString() + "/trace.txt");
    TavKeyboardFile file(std::string(ZEL_SOURCE_DIR) + "/src/lib/pgl/zel.qnkeyboard");
    EXPECT_EQ(traces.text(), "");
    const TavKeyboardModel *functionKeys = file.getKeyboard("Function Keys");
    ASSERT_NE(functionKeys, nullptr);
    ASSERT_NE(file.getKeyboard("default"), nullptr);
    std::vector<uint32_t> sent;
    std::string switches;
    for (const TavKeyModel *key : keys(functionKeys)) {
        // Keys that switch keyboards are kept apart by their target, and blank ones are left out
        // because they only fill space. The codes of the rest are gathered in file order.
        if (!key->shiftTo().empty())
            switches = key->shiftTo();
        else if (!key->isBlank())
            sent.push_back(key->keyChar());
    }
    // The order matters as much as the codes: moving a key in the shipped file has to be followed
    // here. The list comes to 18 codes, 1 + 6 + 1 + 1 + 6 + 3.
    std::vector<uint32_t> expected = {27};
    for (uint32_t f = 0xF704; f <= 0xF709; ++f)
        expected.push_back(f);
    expected.push_back(9);
    expected.push_back(0xF700);
    for (uint32_t f = 0xF70A; f <= 0xF70F; ++f)
        expected.push_back(f);
    for (uint32_t arrow : {0xF702u, 0xF701u, 0xF703u})
        expected.push_back(arrow);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(switches, "default");
    // Every key of the other keyboard sends something or switches back.
    for (const TavKeyModel *key : keys(file.getKeyboard("default"))) {
        // A key may have code 0 if it has a key string instead; with neither, it has to lead back
        // to the function keys, or pressing it would do nothing.
        EXPECT_TRUE(key->keyChar() != 0 || !key->keyString().empty() || key->shiftTo() == "Function Keys")
            << key->label();
    }
}

}  // namespace
