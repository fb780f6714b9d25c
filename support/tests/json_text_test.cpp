/*
 * Checks the JSON parser and writer from both sides: text goes in and values come out, then those
 * values are written and parsed again. The error text is state shared by the calls; a successful
 * parse empties it, so tests parse a harmless document first when they need a known start. A
 * parsed value is given back with js_value_release, and written text with free. Besides tables of
 * small documents, the tests cover input added in pieces, files, a corpus with expected output, a
 * locale with a decimal comma, and random damage to valid documents.
 */
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string dataDir()
{
    return std::string(ZEL_TEST_DATA_DIR) + "/data/json";
}

// Binary mode keeps line ends and other bytes as they are in the file. A file that cannot be
// opened gives an empty string and no error, so callers have to cope with one.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The written form of a parse, or "error: <message>".
std::string roundTrip(const std::string &text)
{
    // The text is passed as a C string, so it would end at a NUL byte inside it.
    js_value_s *value = parse_json(text.c_str());
    if (!value)
        return std::string("error: ") + get_json_error();
    char *written = to_json(value);
    // A failed write becomes a marker text, so the comparison in the test fails instead of
    // building a string from a null pointer. Calling free on that null pointer is harmless.
    std::string result = written ? written : "<write failed>";
    std::free(written);
    js_value_release(value);
    return result;
}

// The writer's text parses, and writing that again changes nothing.
void expectWrittenTextReadsBack(const std::string &written, const std::string &source)
{
    std::string again = roundTrip(written);
    // Searching backwards from position 0 can match just at the very start, so this asks whether
    // the result begins with the error prefix. Checking it apart from the comparison below puts
    // the parser's message into the failure output.
    EXPECT_EQ(again.rfind("error: ", 0), std::string::npos) << again << " from " << source;
    EXPECT_EQ(again, written) << source;
}

// One input with the kind it must get and the text the writer makes of it. The last differs from
// the input where the writer normalises: "007" is written as "7" and "1e5" as "100000".
struct KindCase {
    const char *name;
    const char *text;
    int kind;
    const char *written;
};

}  // namespace

TEST(JsonTextParse, TokenFormsGiveTheirKindAndValue)
{
    // Sixty nines are about 1e60, far above the largest float of about 3.4e38, so the number is
    // read as an infinite float and written as null. The string must outlive the table, which
    // holds a pointer into it.
    static const std::string sixtyNines(60, '9');
    // An integer outside 32 bits becomes a float: 2147483647 keeps its kind, 2147483648 does not.
    // The rounding edge rows sit around the midpoint between the largest float and 2 to the power
    // of 128. Just below it a number still rounds down to the largest float; at the midpoint it
    // rounds to infinity, which JSON cannot express and the writer turns into null. Finite floats
    // are written with six significant digits.
    const KindCase cases[] = {
        {"plus sign", "+5", JS_VALUE_INT, "5"},
        {"leading zeros", "007", JS_VALUE_INT, "7"},
        {"smallest int", "-2147483648", JS_VALUE_INT, "-2147483648"},
        {"largest int", "2147483647", JS_VALUE_INT, "2147483647"},
        {"int too large reads as float", "2147483648", JS_VALUE_FLOAT, "2.14748e+09"},
        {"int too small reads as float", "-2147483649", JS_VALUE_FLOAT, "-2.14748e+09"},
        {"huge int", "123456789012345678901234567890", JS_VALUE_FLOAT, "1.23457e+29"},
        {"int beyond float range", sixtyNines.c_str(), JS_VALUE_FLOAT, "null"},
        {"trailing point", "5.", JS_VALUE_FLOAT, "5"},
        {"suffix f", "5f", JS_VALUE_FLOAT, "5"},
        {"leading point", ".5", JS_VALUE_FLOAT, "0.5"},
        {"plus leading point", "+.5", JS_VALUE_FLOAT, "0.5"},
        {"exponent", "1e5", JS_VALUE_FLOAT, "100000"},
        {"suffix after fraction", "2.5f", JS_VALUE_FLOAT, "2.5"},
        {"everything", "-.5e-3F", JS_VALUE_FLOAT, "-0.0005"},
        {"six digits", "3.14159265", JS_VALUE_FLOAT, "3.14159"},
        {"exponent form", "1000000.0", JS_VALUE_FLOAT, "1e+06"},
        {"largest float as tools print it", "3.4028235e38", JS_VALUE_FLOAT, "3.40282e+38"},
        {"largest float negative", "-3.4028235e38", JS_VALUE_FLOAT, "-3.40282e+38"},
        {"just below the rounding edge", "3.40282356779733e38", JS_VALUE_FLOAT, "3.40282e+38"},
        {"at the rounding edge", "3.4028235677973366e38", JS_VALUE_FLOAT, "null"},
        {"beyond single range", "1e39", JS_VALUE_FLOAT, "null"},
        {"beyond double range", "-1e400", JS_VALUE_FLOAT, "null"},
        {"below single range", "1e-50", JS_VALUE_FLOAT, "0"},
        {"pi", "\xCF\x80", JS_VALUE_FLOAT, "3.14159"},
        {"e", "e", JS_VALUE_FLOAT, "2.71828"},
        {"beer", "\xF0\x9F\x8D\xBA", JS_VALUE_STRING, "\"Stay thirsty my friend \xF0\x9F\x8D\xBB\""},
        {"true", "true", JS_VALUE_BOOL, "true"},
        {"false", " false ", JS_VALUE_BOOL, "false"},
        {"null", "null", JS_VALUE_NULL, "null"},
        {"string", "\"a b\"", JS_VALUE_STRING, "\"a b\""},
        {"array", "[1,[2]]", JS_VALUE_ARRAY, "[1,[2]]"},
        {"object", "{ }", JS_VALUE_OBJECT, "{}"},
    };
    for (const KindCase &c : cases) {
        js_value_s *value = parse_json(c.text);
        ASSERT_NE(value, nullptr) << c.name << ": " << get_json_error();
        // An empty error text is part of success, not just a value that is not null.
        EXPECT_STREQ(get_json_error(), "") << c.name;
        EXPECT_EQ(value->kind, c.kind) << c.name;
        char *written = to_json(value);
        EXPECT_STREQ(written, c.written) << c.name;
        std::free(written);
        js_value_release(value);
    }
    js_value_s *null = parse_json("null");
    // The parser hands out the one shared null, so the pointers themselves are equal. It is not
    // counted, and nothing has to be released here.
    EXPECT_EQ(null, js_value_null());
}

TEST(JsonTextParse, StringEscapesDecode)
{
    // The rows use raw string literals where the backslashes must reach the parser undecoded. A
    // null in bytes means that the text must be refused. For the surrogate pair, 0xD83D gives 0x3D
    // times 0x400 and 0xDE00 gives 0x200; added to 0x10000 that is 0x1F600, the four bytes F0 9F
    // 98 80. A half without its partner becomes U+FFFD, the bytes EF BF BD, and must not swallow
    // the escape after it: a high half followed by a full pair gives U+FFFD and then the pair's
    // character.
    struct Case {
        const char *name;
        const char *text;
        const char *bytes;
    } cases[] = {
        {"simple escapes", R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {"quote backslash slash", R"("\"\\\/")", "\"\\/"},
        {"unknown escape keeps the byte", R"("a\qb")", "aqb"},
        {"two-byte", R"("\u00e9")", "\xC3\xA9"},
        {"upper-case hex", R"("\u00C9\u20AC")", "\xC3\x89\xE2\x82\xAC"},
        {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"lone high half", R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {"high half at the end", R"("\ud83d")", "\xEF\xBF\xBD"},
        {"lone low half", R"("\ude00!")", "\xEF\xBF\xBD!"},
        {"halves reversed", R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high then plain escape", R"("\ud83d\u0041")",
         "\xEF\xBF\xBD"
         "A"},
        {"high then a pair", R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"high then short escape", R"("\ud83d\u00")", nullptr},
        {"raw utf-8 passes", "\"\xC3\xA9\xF0\x9F\x8D\xBA\"", "\xC3\xA9\xF0\x9F\x8D\xBA"},
        {"bytes fe ff pass in values", "\"\xFE\xFF\"", "\xFE\xFF"},
    };
    for (const auto &c : cases) {
        js_value_s *value = parse_json(c.text);
        if (!c.bytes) {
            EXPECT_EQ(value, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(value, nullptr) << c.name << ": " << get_json_error();
        // Comparing as std::string makes a mismatch print the bytes of both sides.
        EXPECT_EQ(std::string(js_value_string(value)), std::string(c.bytes)) << c.name;
        js_value_release(value);
    }
}

TEST(JsonTextParse, NumberedErrorsWithLineAndColumn)
{
    struct Case {
        const char *name;
        const char *text;
        const char *error;
    } cases[] = {
        {"1 trailing comma in array", "[1,]", "Syntax error [1:4]: Illegal token \"]\"."},
        {"1 comment", "/* no */", "Syntax error [1:1]: Illegal token \"/\"."},
        {"2 bad literal", "[tru]", "Syntax error [1:2]: Illegal literal [tru]."},
        {"2 lone minus", "-", "Syntax error [1:1]: Illegal literal [-]."},
        {"2 raw tab in string", "[\"a\tb\"]", "Syntax error [1:2]: Illegal literal [\"a]."},
        {"2 letters after string", "\"x\"y", "Syntax error [1:1]: Illegal literal [\"x\"y]."},
        {"2 missing exponent", "1e", "Syntax error [1:1]: Illegal literal [1e]."},
        {"2 two points", "1.2.3", "Syntax error [1:1]: Illegal literal [1.2.3]."},
        {"2 hex", "0x10", "Syntax error [1:1]: Illegal literal [0x10]."},
        {"2 unclosed string", "[\"abc", "Syntax error [1:2]: Illegal literal [\"abc]."},
        {"2 backslash at end", "\"ab\\", "Syntax error [1:1]: Illegal literal [\"ab\\]."},
        {"2 infinity", "Infinity", "Syntax error [1:1]: Illegal literal [Infinity]."},
        {"3 missing colon", "{\"a\" 1}", "Syntax error [1:6]: Unexpected token \"1\", expected \":\"."},
        {"4 array", "[1 2]", "Syntax error [1:4]: Unexpected token \"2\", expected \",\" or \"]\"."},
        {"4 object", "{\"a\":1 \"b\":2}", "Syntax error [1:8]: Unexpected token \"\"\", expected \",\" or \"}\"."},
        {"5 bare name", "{a:1}", "Syntax error [1:2]: Object member names must be strings."},
        {"5 unclosed name", "{ \"abc", "Syntax error [1:3]: Object member names must be strings."},
        {"5 second name bare", "{\"a\":1, b:2}", "Syntax error [1:9]: Object member names must be strings."},
        {"6 short escape", "[\"\\u12\"]", "Syntax error [1:3]: Malformed UTF-16 character escape sequence."},
        {"6 escape in name", "{\"ab\\uzzzz\":1}", "Syntax error [1:5]: Malformed UTF-16 character escape sequence."},
        {"7 zero escape", "[\"\\u0000\"]",
         "Decode Error [1:3]: Illegal character specified in UTF-16 character escape sequence."},
        {"8 trailing comma in object", "{\"a\":1,}",
         "Syntax error [1:8]: Expected data structure member, possible trailing comma."},
        {"9 two values", "1 2", "Syntax error [1:3]: Illegal trailing characters at token \"2\"."},
        {"9 after object", "{} x", "Syntax error [1:4]: Illegal trailing characters at token \"x\"."},
        {"10 empty", "", "Syntax error [1:1]: Unexpected EOF."},
        {"10 blanks", "   ", "Syntax error [1:4]: Unexpected EOF."},
        {"10 after comma", "[1,", "Syntax error [1:4]: Unexpected EOF."},
        {"10 unclosed array", "[1", "Syntax error [1:3]: Unexpected EOF."},
        {"10 unclosed object", "{\"a\":1", "Syntax error [1:7]: Unexpected EOF."},
        {"10 no value", "{\"a\":", "Syntax error [1:6]: Unexpected EOF."},
        {"10 no member", "{", "Syntax error [1:2]: Unexpected EOF."},
        {"10 no member after comma", "{\"a\":1, ", "Syntax error [1:9]: Unexpected EOF."},
        {"10 no colon", "{\"a\"", "Syntax error [1:5]: Unexpected EOF."},
        {"line 3", "{\n  \"a\": 1,\n  \"b\" x\n}", "Syntax error [3:7]: Unexpected token \"x\", expected \":\"."},
        {"line after blank lines", "\r\n\n  [1,\n\n   ?]", "Syntax error [5:4]: Illegal token \"?\"."},
        {"name bytes fe", "{\"ok\":1,\n \"a\xFE\":2}",
         "Syntax error [2:2]: Object member names must not hold the bytes 0xFE or 0xFF."},
    };
    // Both halves matter: no value may come back, and the message must match in full, position
    // included.
    for (const auto &c : cases) {
        EXPECT_EQ(parse_json(c.text), nullptr) << c.name;
        EXPECT_STREQ(get_json_error(), c.error) << c.name;
    }
}

TEST(JsonTextParse, AcceptedOddities)
{
    // Member names are read more loosely than string values: a raw tab is accepted in a name,
    // though in a value it is an illegal literal. What was accepted raw is written escaped, so the
    // output is stricter than the input.
    struct Case {
        const char *name;
        const char *text;
        const char *written;
    } cases[] = {
        {"raw tab in a name", "{\"a\tb\":1}", "{\"a\\tb\":1}"},
        {"raw line feed in a name", "{\"a\nb\":1}", "{\"a\\nb\":1}"},
        {"later duplicate wins", "{\"k\":1,\"k\":[2]}", "{\"k\":[2]}"},
        {"trailing blanks", "5 \r\n\t ", "5"},
        {"escaped quote in name", "{\"a\\\"b\":1}", "{\"a\\\"b\":1}"},
        {"empty name", "{\"\":1,\"a\":2}", "{\"a\":2,\"\":1}"},
        {"512 levels", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // The row without text just names the depth limit, which is checked after the loop with
        // strings built to length.
        if (!c.text)
            continue;
        EXPECT_EQ(roundTrip(c.text), c.written) << c.name;
    }
    // The limit is inclusive: 512 open brackets parse, and the 513th is refused at its own column.
    // Both lengths come from kJsonMaxDepth, but the message below spells out 512 and 513, so
    // changing the constant means changing that text too.
    std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    EXPECT_EQ(roundTrip(deepest), deepest);
    std::string tooDeep = std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']');
    EXPECT_EQ(roundTrip(tooDeep), "error: Syntax error [1:513]: Nesting deeper than 512 levels.");
}

TEST(JsonTextParse, FirstErrorIsKeptAndClearedByTheNextParse)
{
    // the error deep inside is reported, not the unwinding of the outer levels
    EXPECT_EQ(parse_json("{\"a\":[{\"b\":[1,}]}"), nullptr);
    // Column 15 is the closing brace right after "[1,". The three containers around it are also
    // left unfinished, yet none of them may replace this message with one of its own.
    EXPECT_STREQ(get_json_error(), "Syntax error [1:15]: Illegal token \"}\".");
    js_value_s *value = parse_json("[]");
    EXPECT_STREQ(get_json_error(), "");
    js_value_release(value);

    std::string longToken = "[" + std::string(5000, 'x') + "]";
    EXPECT_EQ(parse_json(longToken.c_str()), nullptr);
    // The token has 5000 characters, but the message is cut to 1023. The test then looks at the
    // beginning, which shows that position and wording come before the part that is lost.
    EXPECT_EQ(std::strlen(get_json_error()), 1023u);
    EXPECT_EQ(std::string(get_json_error()).rfind("Syntax error [1:2]: Illegal literal [xxx", 0), 0u);
}

TEST(JsonTextIncremental, StartAddEndAndMisuse)
{
    js_value_release(parse_json("0"));  // clears the error text
    js_value_s *value = json_end();     // nothing pending
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(get_json_error(), "Error: Illegal call to function [json_end] without calling [json_begin] first.");
    js_value_release(parse_json("0"));  // clears the error text
    // A parse of a whole text in between does not count as a start, so adding is still refused.
    EXPECT_FALSE(json_add("1"));
    EXPECT_STREQ(get_json_error(), "Error: Illegal call to function [json_add] without calling [json_begin] first.");

    ASSERT_TRUE(json_start());
    EXPECT_TRUE(json_add("{\"a\":[1,"));
    // A refused null piece must leave the pending input intact: the pieces before and after it
    // join to {"a":[1,2]}.
    EXPECT_FALSE(json_add(nullptr));
    EXPECT_TRUE(json_add("2]}"));
    value = json_end();
    ASSERT_NE(value, nullptr);
    char *written = to_json(value);
    EXPECT_STREQ(written, "{\"a\":[1,2]}");
    std::free(written);
    js_value_release(value);
    // Ending hands over the pending input, so a second end without a new start finds nothing.
    EXPECT_EQ(json_end(), nullptr) << "the input is gone after json_end";

    ASSERT_TRUE(json_start());
    json_add("[1,2");
    ASSERT_TRUE(json_start());  // drops the first pending input
    json_add("3");
    value = json_end();
    // Had the first input survived, the joined text would be "[1,23", which is unclosed and gives
    // no value; the plain 3 shows that the second start began afresh.
    EXPECT_EQ(js_value_int(value), 3);
    js_value_release(value);
}

TEST(JsonTextFile, ReadsFilesInBlocksAndReportsOpenFailures)
{
    js_value_release(parse_json("0"));  // clears the error text
    EXPECT_EQ(json_read_file((dataDir() + "/no-such-file.json").c_str()), nullptr);
    EXPECT_STREQ(get_json_error(), "Error: No such file or directory");

    // only plain files are read: a folder or a device would read as an
    // empty document (or never end, as /dev/zero), a FIFO would hang
    char folder[] = "/tmp/zel-json-dir-XXXXXX";
    // The call writes the chosen name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string fifo = std::string(folder) + "/pipe.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // On Linux, opening a FIFO for reading and writing at once does not wait for a partner. While
    // this descriptor stays open, a reader that tried to read the FIFO would get neither data nor
    // an end of file, so a missing check would show as a hang.
    int heldOpen = open(fifo.c_str(), O_RDWR);  // a writer that never writes
    ASSERT_GE(heldOpen, 0);
    const struct {
        const char *name;
        std::string path;
        const char *error;
    } notFiles[] = {
        {"folder", folder, "Error: Is a directory"},
        {"device", "/dev/null", "Error: Not a regular file"},
        {"FIFO", fifo, "Error: Not a regular file"},
    };
    for (const auto &c : notFiles) {
        // Emptying the text each time keeps a message of the row before from passing for this
        // row's.
        js_value_release(parse_json("0"));  // clears the error text
        EXPECT_EQ(json_read_file(c.path.c_str()), nullptr) << c.name;
        EXPECT_STREQ(get_json_error(), c.error) << c.name;
    }
    close(heldOpen);
    // The FIFO has to go first, as rmdir removes only an empty folder.
    std::remove(fifo.c_str());
    rmdir(folder);

    // a document longer than one read block, with its error on a late line
    std::string path = dataDir() + "/errors/late_error.json";
    EXPECT_EQ(json_read_file(path.c_str()), nullptr);
    EXPECT_STREQ(get_json_error(), "Syntax error [403:3]: Unexpected token \"}\", expected \",\" or \"]\".");
}

// What a hand-edited file may hold that the text parser never sees: a
// byte-order mark is skipped, a NUL byte is named with its place, and a file
// past the caller's bound is refused unread.
TEST(JsonTextFile, AByteOrderMarkIsSkippedANulIsNamedAndTheBoundHolds)
{
    const struct {
        const char *name;
        std::string bytes;
        long long bound;
        int first;          // the first element read, when it reads
        const char *error;  // or the error
    } cases[] = {
        {"a byte-order mark", std::string("\xEF\xBB\xBF[7]"), 0, 7, nullptr},
        {"a mark and blanks", std::string("\xEF\xBB\xBF\n  [8]\n"), 0, 8, nullptr},
        {"a mark alone is no document", std::string("\xEF\xBB\xBF"), 0, 0, "Syntax error [1:1]: Unexpected EOF."},
        {"a mark past the start", std::string("[\xEF\xBB\xBF]"), 0, 0, "Syntax error [1:2]: Illegal literal"},
        {"a NUL after the document", std::string("[1]\0garbage", 11), 0, 0,
         "Syntax error [1:4]: Illegal byte 0x00 (NUL) at byte offset 3 of the file."},
        {"a NUL on a later line, after a mark", std::string("\xEF\xBB\xBF[1,\n 2\0]", 10), 0, 0,
         "Syntax error [2:3]: Illegal byte 0x00 (NUL) at byte offset 9 of the file."},
        {"within the bound", "[5]", 3, 5, nullptr},
        {"past the bound", "[55]", 3, 0, "Error: The file is larger than 3 bytes (0 KiB), the most that is read."},
    };
    for (const auto &c : cases) {
        // Declared inside the loop because mkstemp overwrites the X characters, and each row needs
        // a fresh template.
        char templ[] = "/tmp/zel-json-XXXXXX";
        int fd = mkstemp(templ);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        close(fd);
        // With an older message in place, a failing read that set none would be noticed by the
        // comparison below.
        js_value_release(parse_json("["));  // leaves an error of its own behind
        js_value_s *value = json_read_file(templ, c.bound);
        // Deleted before the assertions, since a failing ASSERT leaves the test at once and would
        // leave the file behind.
        std::remove(templ);
        if (!c.error) {
            ASSERT_NE(value, nullptr) << c.name << ": " << get_json_error();
            EXPECT_EQ(js_value_int(js_value_get_element(value, 0)), c.first) << c.name;
            js_value_release(value);
        } else {
            EXPECT_EQ(value, nullptr) << c.name;
            // Only the beginning is compared, as the row with a mark past the start leaves out the
            // rest of its message, which would repeat the odd bytes.
            EXPECT_EQ(std::string(get_json_error()).rfind(c.error, 0), 0u) << c.name << ": " << get_json_error();
        }
    }
}

TEST(JsonTextCorpus, ParsesLikePythonJsonWithinOurValueModel)
{
    // Each corpus/NAME.expected was written by make_expected.py beside the
    // corpus from python3's json reading of NAME.json.
    std::string corpus = dataDir() + "/corpus";
    DIR *dir = opendir(corpus.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The length test comes first so that the subtraction cannot wrap around on short names;
        // it also passes over a file called just ".json".
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
            names.push_back(name.substr(0, name.size() - 5));
    }
    closedir(dir);
    // Guards against an emptied folder, with which the loop below would pass without checking a
    // document.
    ASSERT_GE(names.size(), 5u);
    for (const std::string &name : names) {
        js_value_s *value = json_read_file((corpus + "/" + name + ".json").c_str());
        ASSERT_NE(value, nullptr) << name << ": " << get_json_error();
        char *written = to_json(value);
        // A missing expected file reads as empty and fails the comparison, because the text
        // compared with it ends in at least a line feed.
        std::string expected = readFile(corpus + "/" + name + ".expected");
        EXPECT_EQ(std::string(written) + "\n", expected) << name;
        expectWrittenTextReadsBack(written, name);
        std::free(written);
        js_value_release(value);
    }
}

TEST(JsonTextCorpus, WhereWeDifferFromPythonJson)
{
    // Documents python3's json reads one way (or refuses) and we another.
    struct Case {
        const char *name;
        const char *text;
        // What roundTrip returns: either our written text or the error with its prefix. The 64-bit
        // row shows where precision goes: 4294967296 is 2 to the power of 32, which a float holds
        // exactly, and the digits are lost when six of them are written.
        const char *ours;
        const char *python;  // python3 -c 'import json; print(repr(json.loads(TEXT)))'
    } cases[] = {
        {"64-bit integer", "[4294967296]", "[4.29497e+09]", "[4294967296]"},
        {"double precision", "[0.1234567891]", "[0.123457]", "[0.1234567891]"},
        {"member order", "{\"b\":1,\"a\":2,\"ab\":3}", "{\"ab\":3,\"a\":2,\"b\":1}", "{'b': 1, 'a': 2, 'ab': 3}"},
        {"integral float", "[5.0]", "[5]", "[5.0]"},
        {"zero escape", "\"a\\u0000b\"",
         "error: Decode Error [1:3]: Illegal character specified in UTF-16 character escape "
         "sequence.",
         "'a\\x00b'"},
        {"lone surrogate", "\"\\ud800\"", "\"\xEF\xBF\xBD\"", "'\\ud800'"},
        {"plus sign", "+1", "1", "error"},
        {"bare pi", "\xCF\x80", "3.14159", "error"},
        {"escaped letter", "\"\\q\"", "\"q\"", "error"},
        {"raw tab in name", "{\"\t\":1}", "{\"\\t\":1}", "error"},
        {"NaN", "NaN", "error: Syntax error [1:1]: Illegal literal [NaN].", "nan"},
        {"overflowing float", "1e39", "null", "inf"},
    };
    // Python's answer is not compared with anything; it appears in the failure output so that a
    // changed row can be judged against it.
    for (const auto &c : cases)
        EXPECT_EQ(roundTrip(c.text), c.ours) << c.name << " (python3: " << c.python << ")";
}

TEST(JsonTextWrite, CompactTextInTrieOrderWithEscapes)
{
    // The members are put as b, ab, a and must be written as ab, a, b, so the text follows the
    // object's own order and not that of the puts.
    js_value_s *object = js_value_new_object();
    js_value_put(object, "b", js_value_new_int(1));
    js_value_s *array = js_value_new_array(10);
    js_value_append_array(array, js_value_new_bool(1));
    js_value_append_array(array, js_value_null());
    js_value_put(object, "ab", array);
    js_value_put(object, "a", js_value_new_string("x\ny"));
    char *written = to_json(object);
    EXPECT_STREQ(written, "{\"ab\":[true,null],\"a\":\"x\\ny\",\"b\":1}");
    std::free(written);
    js_value_release(object);

    struct Case {
        const char *name;
        js_value_s *value;
        const char *written;
    } cases[] = {
        {"control bytes", js_value_new_string("\x1b\x01\x1f\x7f"), "\"\\u001b\\u0001\\u001f\x7f\""},
        {"short escapes", js_value_new_string("\b\t\n\f\r\"\\/"), "\"\\b\\t\\n\\f\\r\\\"\\\\/\""},
        {"utf-8 unchanged", js_value_new_string("\xC3\xA9"), "\"\xC3\xA9\""},
        {"float 5", js_value_new_float(5.0f), "5"},
        {"float 1000000", js_value_new_float(1000000.0f), "1e+06"},
        {"float pi", js_value_new_float(3.14159265f), "3.14159"},
        {"small float", js_value_new_float(0.0001f), "0.0001"},
        {"smaller float", js_value_new_float(0.00001f), "1e-05"},
        {"infinity", js_value_new_float(HUGE_VALF), "null"},
        {"not a number", js_value_new_float(std::nanf("")), "null"},
        {"negative int", js_value_new_int(-12), "-12"},
        {"empty array", js_value_new_array(1), "[]"},
        {"empty object", js_value_new_object(), "{}"},
    };
    for (const Case &c : cases) {
        char *text = to_json(c.value);
        EXPECT_STREQ(text, c.written) << c.name;
        std::free(text);
        js_value_release(c.value);
    }
    EXPECT_EQ(to_json(nullptr), nullptr);

    // float 5.0 comes back as the integer 5
    js_value_s *five = parse_json("5");
    EXPECT_EQ(five->kind, JS_VALUE_INT);
    js_value_release(five);
}

TEST(JsonTextWrite, NegativeZeroKeepsItsSign)
{
    // Written as -0 it would read back as the integer 0 and lose the sign.
    js_value_s *zero = js_value_new_float(-0.0f);
    char *text = to_json(zero);
    EXPECT_STREQ(text, "-0.0");
    js_value_s *back = parse_json(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, JS_VALUE_FLOAT);
    // The sign bit is asked for directly because -0.0 and 0.0 compare as equal, so a plain
    // comparison would miss a lost sign.
    EXPECT_TRUE(std::signbit(js_value_float(back)));
    std::free(text);
    js_value_release(back);
    js_value_release(zero);

    // In a document, beside a positive zero and an integer zero.
    EXPECT_EQ(roundTrip("[-0.0,0.0,-0,-0e5,{\"z\":-.0f}]"), "[-0.0,0,0,-0.0,{\"z\":-0.0}]");
    // A second trip must reproduce the first, so the sign survives any number of them.
    EXPECT_EQ(roundTrip(roundTrip("[-0.0,-0e5]")), "[-0.0,-0.0]");
}

TEST(JsonTextWrite, SelfHoldingAndOverDeepContainersWriteNull)
{
    js_value_s *array = js_value_new_array(2);
    // The append takes over one reference, so this extra one leaves the test with its own. The
    // count is then 2: one for the test and one for the array's slot that holds itself.
    js_value_addref(array);
    js_value_append_array(array, array);  // holds itself
    char *text = to_json(array);
    EXPECT_STREQ(text, "[null]");
    std::free(text);
    // Without this the release would bring the count from 2 to 1 and the array would keep itself
    // alive for good.
    js_value_remove_element_at_index(array, 0);  // break the cycle before the release
    js_value_release(array);

    js_value_s *outer = js_value_new_array(1);
    js_value_s *inner = outer;
    // Together with the outermost one this makes 523 nested arrays, 11 more than the writer goes
    // down.
    for (int i = 0; i < kJsonMaxDepth + 10; ++i) {
        js_value_s *next = js_value_new_array(1);
        js_value_append_array(inner, next);
        inner = next;
    }
    text = to_json(outer);
    // The writer opens 512 arrays and puts null where the 513th would begin. The brackets still
    // balance, and the depth is just what the parser accepts, so the shortened text can be read
    // back.
    std::string expected = std::string(kJsonMaxDepth, '[') + "null" + std::string(kJsonMaxDepth, ']');
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(roundTrip(text), expected) << "the parser reads what the writer writes";
    std::free(text);
    js_value_release(outer);
}

TEST(JsonTextLocale, NumbersIgnoreTheUserLocale)
{
    // Puts back the locale, and removes a locale folder made for the test.
    struct Restore {
        // Called with a null locale, setlocale reports the current setting without changing it.
        // The copy is needed because later calls may overwrite the returned text.
        std::string locale = std::setlocale(LC_ALL, nullptr);
        std::string madeFolder;
        // A destructor does this so that it also happens when the test is skipped or an assertion
        // returns early. LOCPATH is removed before the folder it points to is deleted.
        ~Restore()
        {
            std::setlocale(LC_ALL, locale.c_str());
            if (!madeFolder.empty()) {
                unsetenv("LOCPATH");
                std::system(("rm -rf '" + madeFolder + "'").c_str());
            }
        }
    } restore;
    const char *german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // If LOCPATH is already set, the user's choice is left alone and the test is skipped instead
    // of replacing it.
    if (!german && !getenv("LOCPATH")) {
        // build the locale into a private folder when the system has none
        char folder[] = "/tmp/zel-locale-XXXXXX";
        if (mkdtemp(folder)) {
            // Noted before localedef runs, so the folder is also removed if building the locale
            // fails.
            restore.madeFolder = folder;
            std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                // LOCPATH tells the C library where to look for locales, so it must be set before
                // setlocale is tried again.
                setenv("LOCPATH", folder, 1);
                german = std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
    }
    if (!german)
        GTEST_SKIP() << "no de_DE.UTF-8 locale can be made here";
    char probe[16];
    // Proves that the comma is in force for the C library; if it were not, the checks below would
    // pass without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5") << "the locale is active";
    // Number functions that follow the locale would go wrong both ways here: reading would stop at
    // the point and give 2 for 2.5, and writing would give "2,5", which a JSON array takes for two
    // elements.
    EXPECT_EQ(roundTrip("[2.5,1e-3,-0.75f,1234567.0]"), "[2.5,0.001,-0.75,1.23457e+06]");
    js_value_s *value = parse_json("2.5");
    EXPECT_FLOAT_EQ(js_value_float(value), 2.5f);
    js_value_release(value);
}

TEST(JsonTextFuzz, RandomAndMutatedDocumentsNeverBreakTheParser)
{
    std::mt19937 random(12345);
    const std::string seeds[] = {
        readFile(dataDir() + "/corpus/sessions.json"),
        readFile(dataDir() + "/corpus/names.json"),
        readFile(dataDir() + "/corpus/strings.json"),
        "{\"a\":[1,2.5,-3e4,\"x\\u00e9\\ud83d\\ude00\"],\"b\":{\"c\":null,\"d\":true}}",
    };
    // Mostly characters with a meaning in JSON, so that random text gets past the first token
    // often enough. The bytes CF 80 can form the pi token, and FE and FF are those refused in
    // member names.
    const char alphabet[] = "{}[],:\"\\u0123456789abcdefE.+-tfn \n\t\xCF\x80\xFE\xFF";
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // One round in three strings together random characters; the others damage a valid
        // document, which reaches deeper into the parser.
        if (round % 3 == 0) {
            int length = static_cast<int>(random() % 200);
            // The draw excludes the terminator at the end of the array, since a NUL would cut the
            // text short when it is passed as a C string.
            for (int i = 0; i < length; ++i)
                text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        } else {
            text = seeds[random() % std::size(seeds)];
            int edits = 1 + static_cast<int>(random() % 8);
            // Earlier edits may erase the whole text, and a seed file that could not be read is
            // empty from the start; taking a remainder by size 0 would then be undefined.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                size_t at = random() % text.size();
                switch (random() % 4) {
                // The values run from 1 to 255, which keeps NUL out here as well.
                case 0: text[at] = static_cast<char>(random() % 255 + 1); break;
                // The erased length may reach past the end, as the string clips it; the same goes
                // for the piece copied in the last case.
                case 1: text.erase(at, 1 + random() % 8); break;
                case 2: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
                case 3: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
                }
            }
        }
        js_value_s *value = parse_json(text.c_str());
        if (!value) {
            // A refusal must come with a message, whatever the damage was.
            EXPECT_NE(get_json_error()[0], '\0') << text;
            continue;
        }
        ++parsed;
        // whatever the parser accepts, the writer writes in a form it reads back
        char *written = to_json(value);
        ASSERT_NE(written, nullptr);
        expectWrittenTextReadsBack(written, text);
        std::free(written);
        js_value_release(value);
    }
    // Guards against a parser that refuses everything, with which the read-back check would not
    // have run once.
    EXPECT_GT(parsed, 0);

    for (const char *open : {"[", "{\"a\":"}) {
        std::string nested;
        for (int i = 0; i < 100000; ++i)
            nested += open;
        // With 100000 levels a parser that recursed without a limit would run out of stack. The
        // second opening takes five characters a level, so 512 levels fill 2560 columns and the
        // brace that goes too deep stands in column 2561.
        EXPECT_EQ(parse_json(nested.c_str()), nullptr);
        EXPECT_STREQ(get_json_error(),
                     open[0] == '[' ? "Syntax error [1:513]: Nesting deeper than 512 levels."
                                    : "Syntax error [1:2561]: Nesting deeper than 512 levels.");
    }
}
