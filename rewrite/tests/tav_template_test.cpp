/*
 * Checks how a template string is expanded against the session's global values and a match
 * context, both as returned text and as calls on a feed item. The fixture loads one set of globals
 * and match groups, and most tests run a table of cases through its expand helper. The globals are
 * chosen so that text read a second time as a template would give a visibly different answer. A
 * recording feed turns each call into a line of text, so a whole feed compares as a list of
 * strings.
 */
#include "rewrite/tav_template.h"

#include "rewrite/tests/rewrite_test_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rewritetest::json;
using rewritetest::TraceCapture;

namespace {

// Records what an item would be fed, one line per call.
class RecordingFeed : public TavTextFeed {
public:
    // Pads to at least four hex digits, so '!' is recorded as "char U+0021". charsOf must use the
    // same format or the lists never match.
    void _insertText(int32_t character) override
    {
        char line[32];
        snprintf(line, sizeof line, "char U+%04X", static_cast<unsigned>(character));
        calls.push_back(line);
    }
    void _insertTextFrom(const TavJSValue &location) override
    {
        calls.push_back("copy " + std::to_string(location["x"].intValue()) + " " +
                        std::to_string(location["y"].intValue()) + " " + std::to_string(location["w"].intValue()) +
                        " " + std::to_string(location["h"].intValue()));
    }
    std::vector<std::string> calls;
};

// Takes UTF-32 so that one element is one code point: U"é€" gives two lines, however many bytes
// the same text has in UTF-8.
std::vector<std::string> charsOf(const std::u32string &text)
{
    std::vector<std::string> calls;
    for (char32_t c : text) {
        char line[32];
        snprintf(line, sizeof line, "char U+%04X", static_cast<unsigned>(c));
        calls.push_back(line);
    }
    return calls;
}

class TemplateTest : public rewritetest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // "v" holds "<k>" while "k" and "x.K" also exist, so expanding a resolved value again
        // would show "K" or "injected". The list has two elements and "n" is a number, not a
        // string.
        session.global = json(R"({"user": {"id": "7", "name": "ann"}, "list": ["a", "b"], "n": 5,
                                  "x>y": "angle", "v": "<k>", "k": "K", "x": {"K": "injected"},
                                  "host": "$& and $+{acct} and \\n", "café": "crème"})");
        // The empty key is the whole match, which "$&" reads. The other keys are named groups;
        // "idx" has text but no location.
        context = json(R"({"": {"matchedString": "ACCT 123", "location": {"x": 1, "y": 2, "w": 8, "h": 1}},
                           "acct": {"matchedString": "123", "location": {"x": 6, "y": 2, "w": 3, "h": 1}},
                           "idx": {"matchedString": "1"}})");
    }
    // With no item only the returned string is checked; a test that passes one also sees the feed
    // calls.
    std::string expand(const std::string &text, TavTextFeed *item = nullptr)
    {
        return TavTemplate::insertTextString(app(), item, text, context);
    }
    TavJSValue context;
};

}  // namespace

TEST_F(TemplateTest, ExpandsReferencesGroupsAndEscapes)
{
    struct Case {
        const char *name;
        const char *text;
        const char *expected;
    } cases[] = {
        {"plain text", "no forms here", "no forms here"},
        {"a global value", "Hello <user.name>", "Hello ann"},
        {"an object as compact JSON", "<user>", R"({"id":"7","name":"ann"})"},
        {"an array element", "<list.1>", "b"},
        {"a number gives nothing", "<n>", ""},
        {"a missing name without a dot stays", "<nobody>", "<nobody>"},
        {"a missing path with a dot is empty", "<no.body>", ""},
        {"the empty reference stays", "<>", "<>"},
        {"a computed index", "<list.<user.id>>", ""},
        {"a group selects an element", "<list.$+{idx}>", "b"},
        {"a group inside a reference", "<user.$+{acct}>", ""},
        {"the whole match", "$&", "ACCT 123"},
        {"a named group", "$+{acct}", "123"},
        {"a missing group", "$+{zip}", ""},
        {"an unknown dollar form is dropped", "$x", ""},
        {"a doubled dollar", "$$5", "$5"},
        {"a line feed escape", "a\\nb", "a\nb"},
        {"a carriage return escape", "a\\rb", "a\rb"},
        {"an escaped backslash", "a\\\\b", "a\\b"},
        {"any other escape", "a\\qb", "aqb"},
        {"an escaped angle inside a name", "<x\\>y>", "angle"},
        {"a reference cut by the end", "before <user.na", "before "},
        {"a group name cut by the end", "a$+{acc", "a"},
        {"a dollar at the end", "a$", "a"},
        {"a dollar plus at the end", "a$+", "a"},
        {"a backslash at the end", "a\\", "a"},
        {"multi-byte text passes through", "é <café>", "é crème"},
        {"a doubled dollar inside a name", "<a$$b>", "<a$b>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.text), c.expected) << c.name << ": " << c.text;
}

TEST_F(TemplateTest, ResolvedTextIsNeverReadAsATemplate)
{
    struct Case {
        const char *name;
        const char *text;
        const char *expected;
    } cases[] = {
        // v holds "<k>": the inner reference resolves to that text, which is
        // part of the name "x.<k>", not a reference to k.
        {"a nested reference's text", "<x.<v>>", ""},
        {"a variable holding reference text", "<v>", "<k>"},
        {"a variable holding group and escape forms", "<host>", "$& and $+{acct} and \\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.text), c.expected) << c.name;

    // This context replaces the fixture's: the matched text itself holds a reference and a group
    // that would both resolve if it were scanned again.
    TavJSValue hostContext = json(R"({"": {"matchedString": "<user.name> $+{a}"}, "a": {"matchedString": "A"}})");
    EXPECT_EQ(TavTemplate::insertTextString(app(), nullptr, "[$&]", hostContext), "[<user.name> $+{a}]");
}

// The dot rule holds with no session too: "<user.name>" vanishes, "<nobody>" stays and both groups
// are empty, leaving only the separators around it.
TEST_F(TemplateTest, WithoutSessionOrContextNothingResolves)
{
    EXPECT_EQ(TavTemplate::insertTextString(nullptr, nullptr, "<user.name>|<nobody>|$&|$+{acct}", TavJSValue()),
              "|<nobody>||");
}

// Ten levels leave nine pairs of brackets, since only the innermost reference resolves. With
// eleven, the ten accepted levels use ten of the closing brackets and the eleventh is left over,
// giving nine opening and ten closing.
TEST_F(TemplateTest, NestingStopsAtTenLevels)
{
    session.global = json(R"({"k": "deep"})");
    struct Case {
        const char *name;
        std::string text;
        const char *expected;
        int traces;
    } cases[] = {
        // Ten levels: the innermost "<k>" resolves and each outer level
        // looks up a name that does not exist and has no dot.
        {"ten levels", std::string(10, '<') + "k" + std::string(10, '>'), "<<<<<<<<<deep>>>>>>>>>", 0},
        // The eleventh "<" is dropped, so the last ">" is plain text.
        {"eleven levels", std::string(11, '<') + "k" + std::string(11, '>'), "<<<<<<<<<deep>>>>>>>>>>", 1},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so the count below belongs to that case alone.
        TraceCapture trace;
        EXPECT_EQ(expand(c.text), c.expected) << c.name;
        EXPECT_EQ(TraceCapture::count(trace.text(), "insertTextString: Max variable nesting (10) exceeded\n"), c.traces)
            << c.name;
    }
}

TEST_F(TemplateTest, FeedsTheItemCodePointsAndGroupCopies)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<std::string> feed;
    } cases[] = {
        {"a group copies its cells", "Acct: $+{acct}",
         [] {
             // Six typed characters come first, then one copy with x, y, w and h in that order;
             // the group's "123" is not typed as well.
             std::vector<std::string> calls = charsOf(U"Acct: ");
             calls.push_back("copy 6 2 3 1");
             return calls;
         }()},
        {"the whole match copies its cells", "$&!",
         [] {
             std::vector<std::string> calls{"copy 1 2 8 1"};
             calls.push_back("char U+0021");
             return calls;
         }()},
        {"a reference is typed", "Name: <user.name>", charsOf(U"Name: ann")},
        {"multi-byte characters arrive whole", "é€<café>", charsOf(U"é€crème")},
        {"a missing group feeds nothing", "$+{zip}", {}},
    };
    for (const Case &c : cases) {
        RecordingFeed feed;
        // The item changes only how the text is delivered: a copied group still appears as its
        // matched text in the returned string.
        std::string withItem = expand(c.text, &feed);
        EXPECT_EQ(feed.calls, c.feed) << c.name;
        EXPECT_EQ(withItem, expand(c.text)) << c.name << ": the result does not depend on the item";
    }
}
