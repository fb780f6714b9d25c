/*
 * Checks how procedures are registered by name and then called through objects that pair a name
 * with JSON arguments. Two handlers with different results record what they receive, so a test can
 * tell which one ran and with which value. A call that finds no usable handler gives -1. The
 * registry is shared by all tests here, while the record of calls is emptied before each one.
 */
#include "rewrite/tav_proc.h"

#include "rewrite/tests/rewrite_test_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rewritetest::json;

namespace {

// What the handlers saw, one "handler: call value" line per call. The
// registry lives as long as the process, so each test registers names of
// its own.
std::vector<std::string> g_calls;

// The results 11 and 22 differ from each other and from the -1 of a failed call, so a result alone
// identifies the handler.
int firstHandler(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("first: " + value.jsonString());
    return 11;
}

int secondHandler(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("second: " + value.jsonString());
    return 22;
}

class ProcTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
};

}  // namespace

TEST_F(ProcTest, FirstRegistrationOfANameStaysInForce)
{
    EXPECT_EQ(TavProc::registerProc("SetVariable", firstHandler), 1);
    // A repeated name is refused with 0 and the first handler stays.
    EXPECT_EQ(TavProc::registerProc("SetVariable", secondHandler), 0);
    TavProc proc("SetVariable", json(R"({"name": "a"})"));
    EXPECT_EQ(proc.call(nullptr, nullptr), 11);
    EXPECT_EQ(g_calls, (std::vector<std::string>{R"(first: {"name":"a"})"}));

    // Names are compared with their case.
    EXPECT_EQ(TavProc::findProcByName("setvariable"), nullptr);
    EXPECT_EQ(TavProc::findProcByName("SetVariable")->callback, firstHandler);
    EXPECT_EQ(TavProc::call(nullptr, nullptr, nullptr, TavJSValue()), -1);
    TavRegisteredProc noCallback{"NoCallback", nullptr};
    EXPECT_EQ(TavProc::call(&noCallback, nullptr, nullptr, TavJSValue()), -1);
}

TEST_F(ProcTest, UnknownNameWorksOnceRegistered)
{
    // The cast picks the constructor that takes a JSON value, since a bare nullptr would fit the
    // one for text as well.
    TavProc proc("LateProcedure", static_cast<js_value_s *>(nullptr));
    EXPECT_TRUE(proc.arguments().isNull());
    EXPECT_EQ(proc.call(nullptr, nullptr), -1);
    EXPECT_EQ(proc.call(nullptr, nullptr, TavJSValue("x")), -1);
    ASSERT_EQ(TavProc::registerProc("LateProcedure", secondHandler), 1);
    // The same object that just failed now succeeds, so the name is looked up at each call and not
    // fixed at construction. The value passed replaces the object's own arguments, which are null
    // in the next call.
    EXPECT_EQ(proc.call(nullptr, nullptr, TavJSValue("x")), 22);
    EXPECT_EQ(proc.call(nullptr, nullptr), 22);
    EXPECT_EQ(g_calls, (std::vector<std::string>{R"(second: "x")", "second: null"}));
}

TEST_F(ProcTest, DescriptionsGiveNameAndArguments)
{
    // Either 1 or 0 will do: the name may already be registered if the test is repeated in one
    // process.
    ASSERT_GE(TavProc::registerProc("LoadJSON", firstHandler), 0);
    struct Case {
        const char *name;
        const char *description;
        bool valid;
        const char *arguments;
        int result;
    } cases[] = {
        {"arguments null, args an object", R"({"proc": "LoadJSON", "arguments": null, "args": {"f": 1}})", true,
         R"({"f":1})", 11},
        {"both objects: arguments wins", R"({"proc": "LoadJSON", "arguments": {"a": 1}, "args": {"f": 1}})", true,
         R"({"a":1})", 11},
        {"only args", R"({"proc": "LoadJSON", "args": "text"})", true, R"("text")", 11},
        {"no proc", R"({"args": {"f": 1}})", false, R"({"f":1})", -1},
        {"a number as proc", R"({"proc": 7})", false, "null", -1},
        {"not an object", R"("LoadJSON")", false, "null", -1},
    };
    for (const Case &c : cases) {
        TavProc proc(json(c.description));
        EXPECT_EQ(proc.isValid(), c.valid) << c.name;
        EXPECT_EQ(proc.arguments().jsonString(), c.arguments) << c.name;
        EXPECT_EQ(proc.call(nullptr, nullptr), c.result) << c.name;
        // The same description given as text has to yield the same name and arguments as the
        // parsed value.
        TavProc fromText(c.description);
        EXPECT_EQ(fromText.name(), proc.name()) << c.name;
        EXPECT_EQ(fromText.arguments().jsonString(), c.arguments) << c.name;
    }
    // Text that is cut off and cannot be parsed leaves an invalid object whose call fails with -1.
    TavProc unparsed("{\"proc\": ");
    EXPECT_FALSE(unparsed.isValid());
    EXPECT_EQ(unparsed.call(nullptr, nullptr), -1);
}
