/*
 * Tests the engine's regular-expression matching: how JSON selects options, syntax and trims, what
 * a scan reports, and how it gives up when it costs too much. A small subclass of the match
 * records each group it is handed, with its text and offsets, so the results can be compared as
 * strings. In these tests a scan returns the number of matches, 0 also when there is no usable
 * expression, and -1 when the search itself failed. The later tests cover matches on expanded
 * variable text and on the cursor, which need the fake session. The last one checks the C
 * library's own regex calls in the same program.
 */
#include "rewrite/tav_match.h"

#include "rewrite/tav_variable_match.h"
#include "rewrite/tests/rewrite_test_session.h"

#include <gtest/gtest.h>

#include <regex.h>

#include <chrono>
#include <string>
#include <vector>

using rewritetest::json;
using rewritetest::TraceCapture;

namespace {

// A match that records each group of each match as "name=text@start-end"
// (unit offsets), the way a screen match would read them.
class RecordingMatch : public TavMatch {
public:
    using TavMatch::TavMatch;

    // Keeps its own copy of the text, because scanCallback gets offsets alone and cuts the group
    // texts out of m_subject. Returns what searchRegex returns: the number of matches or -1.
    int run(const std::u16string &text)
    {
        m_subject = text;
        groups.clear();
        // Taken after the assignment above, which may move the buffer.
        const char16_t *start = m_subject.data();
        return searchRegex(start, start + m_subject.size());
    }

    std::vector<std::string> groups;

protected:
    // Called for each match. Returning 0 lets the scan go on to the next one, so a single run
    // collects the groups of them all.
    int scanCallback(int, int position, const TavRegexRegion &region) override
    {
        // A negative position brings no match to record.
        if (position < 0)
            return 0;
        for (int i = 0; i < region.count; ++i) {
            // A group that took no part in the match has a negative offset; it is left out rather
            // than cut from a position before the text.
            if (region.begin[i] < 0)
                continue;
            // The region counts bytes and a UTF-16 unit has two: bytes 6 to 14 are units 3 to 7.
            // The end is exclusive.
            int start = region.begin[i] / 2;
            int end = region.end[i] / 2;
            // Group 0, the whole match, and unnamed groups give an empty name, which is why their
            // records start with "=". The size check covers groups beyond the end of the name
            // list.
            std::string name = static_cast<size_t>(i) < groupNames().size() ? groupNames()[i] : "";
            groups.push_back(name + "=" + _getRegionString(m_subject.data(), start, end) + "@" + std::to_string(start) +
                             "-" + std::to_string(end));
        }
        return 0;
    }

private:
    std::u16string m_subject;
};

std::u16string u16(const char *utf8)
{
    return TavScreens::utf8ToWideString(utf8);
}

// An 80 x 24 screen of one character as the snapshot holds it.
std::u16string screenOf(char16_t character)
{
    // 80 characters and a line feed make 81 units a row, so the screen has 24 * 81 = 1944 units.
    std::u16string row(80, character);
    row += u'\n';
    std::u16string screen;
    for (int i = 0; i < 24; ++i)
        screen += row;
    return screen;
}

// For the tests that expand templates or need an engine over a session; the pure expression tests
// use plain TEST.
class MatchTest : public rewritetest::SessionTest {};

}  // namespace

// The option bits are 1 for IGNORECASE, 2 for EXTEND and 4 for MULTILINE, and a syntax name adds
// no bit. Names are compared with their case, so "ignorecase" is skipped like "BOGUS". With EXTEND
// the blank in the pattern "a b" is ignored: it matches the "ab" of "ab a b" and not the "a b",
// hence one match.
TEST(TavMatchOptions, NamesSelectOptionsAndTheLastSyntax)
{
    struct Case {
        const char *name;
        const char *json;
        unsigned options;
        const char *syntax;
        const char *subject;
        int matches;
    } cases[] = {
        {"a plain string", "\"abc\"", 0u, "", "ABC abc", 1},
        {"ignore case with Perl", R"({"regex": "abc", "regexOptions": ["IGNORECASE", "PERL"]})", 1u, "PERL", "ABC abc",
         2},
        {"the last syntax wins", R"({"regex": "abc", "regexOptions": ["PERL", "GREP"]})", 0u, "GREP", "abc", 1},
        {"unknown names and other kinds are ignored",
         R"({"regex": "a b", "regexOptions": ["ignorecase", "BOGUS", 4, "EXTEND"]})", 2u, "", "ab a b", 1},
        {"multiline lets a dot match a line feed", R"({"regex": "a.b", "regexOptions": ["MULTILINE"]})", 4u, "", "a\nb",
         1},
        {"not an array", R"({"regex": "abc", "regexOptions": "IGNORECASE"})", 0u, "", "ABC", 0},
    };
    for (const Case &c : cases) {
        RecordingMatch match(json(c.json));
        EXPECT_TRUE(match.isValid()) << c.name;
        EXPECT_EQ(match.options(), c.options) << c.name;
        EXPECT_STREQ(match.syntaxName(), c.syntax) << c.name;
        EXPECT_EQ(match.run(u16(c.subject)), c.matches) << c.name;
    }
}

TEST(TavMatchRegex, NonAsciiPatternsTextsAndGroupNames)
{
    RecordingMatch accent(json(R"({"regex": "caf(?<accent>é)+"})"));
    ASSERT_TRUE(accent.isValid());
    // Offsets count UTF-16 units, not UTF-8 bytes: "é" is one unit, so the first "café" is 3-7 and
    // the second, after the comma and "deux", is 14-18.
    EXPECT_EQ(accent.run(u16("un café, deux cafés")), 2);
    EXPECT_EQ(accent.groups, (std::vector<std::string>{"=café@3-7", "accent=é@6-7", "=café@14-18", "accent=é@17-18"}));

    // A name outside ASCII arrives as 16-bit units and is converted whole.
    RecordingMatch named(json(R"j({"regex": "(?<größe>\\d+)(?<名>€)"})j"));
    ASSERT_TRUE(named.isValid()) << named.errorText();
    // Names are indexed by group number, so entry 0 belongs to the whole match and two named
    // groups make three entries.
    ASSERT_EQ(named.groupNames().size(), 3u);
    EXPECT_EQ(named.groupNames()[1], "größe");
    EXPECT_EQ(named.groupNames()[2], "名");
    EXPECT_EQ(named.run(u16("12€")), 1);
    EXPECT_EQ(named.groups, (std::vector<std::string>{"=12€@0-3", "größe=12@0-2", "名=€@2-3"}));

    // A character past U+FFFF is one character to the expression.
    RecordingMatch astral(json(R"({"regex": "^.x$"})"));
    // The emoji is a surrogate pair, two units. Were the dot to take one unit, "^.x$" would not
    // match.
    EXPECT_EQ(astral.run(u16("😀x")), 1);
}

// Trimming changes the text of a group, not its place: the offsets stay 1-7 in each case. Both
// flags count as booleans alone; 1 and "yes" leave the text as it is.
TEST(TavMatchRegex, TrimsCutBlanksAndTabsFromGroupTexts)
{
    struct Case {
        const char *name;
        const char *json;
        const char *group;
    } cases[] = {
        {"no trims", R"({"regex": "\\[(.*)\\]"})", "=  ab \t@1-7"},
        {"trim beginning", R"({"regex": "\\[(.*)\\]", "trimBeginning": true})", "=ab \t@1-7"},
        {"trim end", R"({"regex": "\\[(.*)\\]", "trimEnd": true})", "=  ab@1-7"},
        {"both", R"({"regex": "\\[(.*)\\]", "trimBeginning": true, "trimEnd": true})", "=ab@1-7"},
        {"not booleans", R"({"regex": "\\[(.*)\\]", "trimBeginning": 1, "trimEnd": "yes"})", "=  ab \t@1-7"},
    };
    for (const Case &c : cases) {
        RecordingMatch match(json(c.json));
        ASSERT_EQ(match.run(u16("[  ab \t]")), 1) << c.name;
        // Group 0 is the match with its brackets and group 1 the text between them, which is the
        // one compared below.
        ASSERT_EQ(match.groups.size(), 2u) << c.name;
        EXPECT_EQ(match.groups[1], c.group) << c.name;
    }
    // A match of nothing but blanks, trimmed from both sides, must end as an empty text and not
    // run past its own bounds.
    RecordingMatch blanks(json(R"({"regex": " +", "trimBeginning": true, "trimEnd": true})"));
    EXPECT_EQ(blanks.run(u16("a   b")), 1);
    EXPECT_EQ(blanks.groups, (std::vector<std::string>{"=@1-4"}));
}

TEST(TavMatchRegex, FailedCompileIsTracedAndFindsNothing)
{
    // The error is traced while the expression is compiled, in the constructor, so the capture has
    // to start before the match is built.
    TraceCapture trace;
    RecordingMatch match(json(R"({"regex": "a(b"})"));
    EXPECT_FALSE(match.isValid());
    EXPECT_FALSE(match.hasRegex());
    // Without a compiled expression the result is 0, not -1: nothing was searched, so no search
    // failed.
    EXPECT_EQ(match.run(u16("a(b ab")), 0);
    std::string text = trace.text();
    EXPECT_NE(text.find("_compileRegex ERROR: end pattern with unmatched parenthesis\n"), std::string::npos) << text;

    // Leaving the expression out is no error: the match is valid, unlike one whose expression
    // failed to compile, and still finds nothing.
    RecordingMatch none(json(R"({"description": "no expression"})"));
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.run(u16("anything")), 0);
    EXPECT_EQ(none.description(), "no expression");
}

// A high surrogate announces a pair. At the end of the text its partner would lie outside, so it
// is dropped and "A" alone matches. Before a letter it takes that letter as its second half, so
// the two units count as one character. A low surrogate alone counts as a character, giving two
// matches with "A".
TEST(TavMatchRegex, LoneSurrogatesAreSearchedSafely)
{
    struct Case {
        const char *name;
        std::u16string subject;
        int matches;
    } cases[] = {
        {"a high surrogate at the end is left out", std::u16string(u"A") + char16_t(0xD800), 1},
        {"a low surrogate alone", std::u16string(u"A") + char16_t(0xDC00), 2},
        {"a high surrogate before a letter", std::u16string(1, char16_t(0xD800)) + u"A", 1},
    };
    for (const Case &c : cases) {
        RecordingMatch match(json(R"("[^\\n]")"));
        EXPECT_EQ(match.run(c.subject), c.matches) << c.name;
    }
}

// Expressions that backtrack exponentially over host text: each search must
// give up with an error within a second rather than hold the window.
TEST(TavMatchRegex, CatastrophicPatternsEndWithAnError)
{
    // The text has no "b" or "c", and a line feed follows every run of "a", so none of these can
    // match. The engine would try each way of dividing the run among the nested repeats before it
    // could say so.
    const char *patterns[] = {
        "(a|aa)+b", "^(a+)+b", "((a+)+)+c", "(a|aa)+\\z", "(.*a){12}b",
    };
    std::u16string screen = screenOf(u'a');
    for (const char *pattern : patterns) {
        RecordingMatch match{TavJSValue(pattern)};
        // The pattern must compile, so that the -1 below can come from nothing but the search.
        ASSERT_TRUE(match.isValid()) << pattern;
        auto start = std::chrono::steady_clock::now();
        int result = match.run(screen);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, -1) << pattern;
        EXPECT_FALSE(match.errorText().empty()) << pattern;
        EXPECT_LT(elapsed, std::chrono::seconds(1)) << pattern;
    }
}

// Just below the bounds at every position, but a match after each attempt:
// each search is cheap enough, the scan as a whole is not. The time is a
// hang bound well above the scan's own limit, not a benchmark.
TEST(TavMatchRegex, ScansThatBacktrackAtEveryPositionEndWithAnError)
{
    // A tall screen, so that the scan runs past the limit of every build.
    std::u16string screen;
    // Each row is 10 + 1 + 69 = 80 characters and a line feed, so 96 rows make 96 * 81 = 7776
    // units.
    for (int row = 0; row < 96; ++row) {
        std::u16string line = std::u16string(10, u'a') + u"X" + std::u16string(69, u'a') + u"\n";
        screen += line;
    }
    // There is no "b" in the text, so at each character the three repeats try their ways of
    // sharing the rest of the row, fail, and then the dot takes one character. The scan moves on
    // by one and the work begins again.
    RecordingMatch match{TavJSValue("\\w*\\w*\\w*b|.")};
    auto start = std::chrono::steady_clock::now();
    // The matches found before the limit don't count: a scan that is cut short reports -1, not a
    // partial number.
    EXPECT_EQ(match.run(screen), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The text tells this limit, on the scan as a whole, from the bounds on a single search.
    EXPECT_EQ(match.errorText(), "scan time limit over");

    // An ordinary expression with a match at every position finds them all.
    RecordingMatch every{TavJSValue(".")};
    // Without MULTILINE the dot skips line feeds, so 24 rows of 81 units give 24 * 80 = 1920
    // matches.
    EXPECT_EQ(every.run(screen.substr(0, 24 * 81)), 24 * 80) << every.errorText();
}

// "invert" turns round the outcome of an expression that was run. When it failed to compile or is
// missing, the result stays false, inverted or not. "variable" is preferred to "name", so the text
// tested there is "x". Options are not read, so "ann" does not match "ANN".
TEST_F(MatchTest, VariableMatchTestsTheExpandedTemplate)
{
    session.global = json(R"({"user": {"name": "ann"}})");
    struct Case {
        const char *name;
        const char *json;
        bool result;
    } cases[] = {
        {"matches", R"({"variable": "<user.name>", "regex": "^ann$"})", true},
        {"inverted", R"({"variable": "<user.name>", "regex": "^ann$", "invert": true})", false},
        {"invert as a string is ignored", R"({"variable": "<user.name>", "regex": "^ann$", "invert": "yes"})", true},
        {"no match", R"({"variable": "<user.name>", "regex": "^bob$"})", false},
        {"no match inverted", R"({"variable": "<user.name>", "regex": "^bob$", "invert": true})", true},
        {"failed compile, inverted", R"({"variable": "<user.name>", "regex": "(", "invert": true})", false},
        {"no expression, inverted", R"({"variable": "<user.name>", "invert": true})", false},
        {"the name member", R"({"name": "<user.name>", "regex": "^ann$"})", true},
        {"variable wins over name", R"({"variable": "x", "name": "<user.name>", "regex": "^ann$"})", false},
        {"options are not read", R"({"variable": "ANN", "regex": "ann", "regexOptions": ["IGNORECASE"]})", false},
    };
    for (const Case &c : cases) {
        TavVariableMatch match(json(c.json));
        EXPECT_EQ(match.runMatch(app()), c.result) << c.name;
    }
}

TEST_F(MatchTest, VariableMatchGroupResults)
{
    TavVariableMatch match(json(R"j({"variable": "12-34", "regex": "(?<a>\\d+)-(?<b>\\d+)"})j"));
    ASSERT_TRUE(match.runMatch(app()));
    // The count is of groups, the whole match included: "12-34", "a" and "b".
    EXPECT_EQ(match.matchCount(), 3);
    // Locations are 1-based and in one row: group "b" covers offsets 3 to 5 of "12-34", so x is 4
    // and w is 2. The expected text goes through the parser so that both sides have the library's
    // member order.
    EXPECT_EQ(match.groupMatches().jsonString(),
              json(R"({"":{"location":{"x":1,"y":1,"w":5,"h":1,"block":false,"description":"No Description"},)"
                   R"("matchedString":"12-34"},)"
                   R"("a":{"location":{"x":1,"y":1,"w":2,"h":1,"block":false,"description":"No Description"},)"
                   R"("matchedString":"12"},)"
                   R"("b":{"location":{"x":4,"y":1,"w":2,"h":1,"block":false,"description":"No Description"},)"
                   R"("matchedString":"34"}})")
                  .jsonString());

    // A group that took no part in the match gives no member.
    TavVariableMatch either(json(R"j({"variable": "b", "regex": "(?<x>a)|(?<y>b)"})j"));
    ASSERT_TRUE(either.runMatch(app()));
    // The whole match and "y" are counted; "x" was the branch not taken.
    EXPECT_EQ(either.matchCount(), 2);
    EXPECT_TRUE(either.groupMatches()["x"].isNull());
    EXPECT_STREQ(either.groupMatches()["y"]["matchedString"].stringValue(), "b");
}

// First "<k>" is expanded to "K", which fails against "^<k>$". Once the text is marked as expanded
// it is tested as written, and the same match succeeds.
TEST_F(MatchTest, ExpandedTextIsNotExpandedAgain)
{
    session.global = json(R"({"k": "K"})");
    TavVariableMatch match(json(R"({"variable": "<k>", "regex": "^<k>$"})"));
    EXPECT_FALSE(match.runMatch(app()));
    match.setTextExpanded(true);
    EXPECT_TRUE(match.runMatch(app()));
}

// An array of objects in "variables" comes first, then "variable" as an object or a string, then
// "cursor". An unusable form falls through to the next, and a cursor location is not read once a
// variable match was found. An empty string in the expected list stands for a variable match that
// has no regex.
TEST_F(MatchTest, MemberFormsOfTheExtraTests)
{
    struct Case {
        const char *name;
        const char *json;
        std::vector<std::string> variables;  // regex of each variable match
        bool cursor;
    } cases[] = {
        {"variables of objects",
         R"({"regex": "X", "variables": [{"variable": "a", "regex": "1"}, {"name": "b"}]})",
         {"1", ""},
         false},
        {"variables not of objects fall through",
         R"({"regex": "X", "variables": ["x"], "variable": {"variable": "v", "regex": "2"}})",
         {"2"},
         false},
        {"variable as a string: the one regex serves both", R"({"regex": "X", "variable": "<v>"})", {"X"}, false},
        {"cursor as an array", R"({"regex": "X", "cursor": [1, 24, 80, 1]})", {}, true},
        {"variables win over the cursor", R"({"variable": "a", "cursor": [1, 24, 80, 1]})", {""}, false},
        {"nothing", R"({"regex": "X", "cursor": "bottom"})", {}, false},
    };
    for (const Case &c : cases) {
        RecordingMatch match(json(c.json));
        std::vector<std::string> regexes;
        for (const auto &variable : match.variableMatches())
            regexes.push_back(variable->regexText());
        EXPECT_EQ(regexes, c.variables) << c.name;
        EXPECT_EQ(match.cursorLocation().isValid(), c.cursor) << c.name;
    }
}

// The first of the three fails and the other two hold, so a count of 2 shows that a failure
// doesn't end the run; the result is true all the same. Without screens there is no session to
// read variables from, and the result is false.
TEST_F(MatchTest, RunVariableMatchesRunsEveryOne)
{
    session.global = json(R"({"a": "yes", "b": "no"})");
    TavScreens screens(rewritetest::fakeHost(&session));
    RecordingMatch match(json(R"({"variables": [{"variable": "<a>", "regex": "no"}, {"variable": "<b>", "regex": "no"},
                                                {"variable": "<a>", "regex": "yes"}]})"));
    EXPECT_TRUE(match.runVariableMatches(&screens));
    EXPECT_EQ(match.matchCount(), 2);
    EXPECT_FALSE(match.runVariableMatches(nullptr));
}

TEST_F(MatchTest, CursorLocationOnTheLastRow)
{
    // The fake host takes the screen's height from the number of rows, so 24 empty strings make a
    // screen of 24 blank rows.
    session.rows.assign(24, std::string());
    TavScreens screens(rewritetest::fakeHost(&session));
    struct Case {
        const char *name;
        int column;  // 0-based, as the emulator reports it
        int row;
        bool inside;
    } cases[] = {
        {"first cell of row 24", 0, 23, true},
        {"last cell of row 24", 79, 23, true},
        {"row 23", 79, 22, false},
        {"no cursor", -1, -1, false},
    };
    for (const Case &c : cases) {
        // The host reads the cursor through its pointer to the session at each call, so a change
        // made after the screens were built still takes effect.
        session.cursorColumn = c.column;
        session.cursorRow = c.row;
        RecordingMatch match(json(R"({"cursor": [1, 24, 80, 1]})"));
        // One capture for each case: it ends with the loop's body, before the next begins, so the
        // traces of two cases don't mix.
        TraceCapture trace;
        EXPECT_EQ(match.runCursorMatch(&screens), c.inside) << c.name;
        EXPECT_EQ(match.matchCount(), c.inside ? 1 : 0) << c.name;
        // The emulator counts from 0 and locations from 1: 79, 23 is traced as "80 24" and lies in
        // [1, 24, 80, 1]. With no cursor, -1 becomes 0, which is outside every cell of the
        // location.
        std::string expected = "runCursorMatch: cursor at " + std::to_string(c.column + 1) + " " +
            std::to_string(c.row + 1) + (c.inside ? ", in location\n" : ", NOT in location\n");
        EXPECT_NE(trace.text().find(expected), std::string::npos) << c.name << ": " << trace.text();
    }
    // With no "cursor" member there is no location to be in, so the answer is false wherever the
    // cursor stands.
    RecordingMatch without(json(R"({"regex": "X"})"));
    EXPECT_FALSE(without.runCursorMatch(&screens));
}

// Oniguruma's library exports regcomp and regexec too. A program holding the
// engine must still get the C library's pair for both (GoogleTest's death
// tests and matchers use them): a pattern compiled by one and run by the
// other finds nothing, or waits for ever on a lock that was never a lock.
TEST(PosixRegexBeside, TheCLibrarysPairServesBothCalls)
{
    regex_t re;
    // Stops the test on failure, since running or freeing an expression that did not compile is
    // undefined. REG_NOSUB asks for no group positions, so the calls below pass none.
    ASSERT_EQ(regcomp(&re, "^ab+c$", REG_EXTENDED | REG_NOSUB), 0);
    EXPECT_EQ(regexec(&re, "abbbc", 0, nullptr, 0), 0);
    EXPECT_EQ(regexec(&re, "ac", 0, nullptr, 0), REG_NOMATCH);
    regfree(&re);
    // The empty pattern matches the empty text. The first expression was freed before its variable
    // is used again, as regcomp would otherwise overwrite and leak it.
    ASSERT_EQ(regcomp(&re, "", REG_EXTENDED | REG_NOSUB), 0);
    EXPECT_EQ(regexec(&re, "", 0, nullptr, 0), 0);
    regfree(&re);
}
