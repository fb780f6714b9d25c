/*
 * Pins down the edge behaviour of the byte-string helpers, the number reader's trace and the ring
 * queue's storage. Most string cases are tables of input and expected result, with the input
 * printed on a failure where it helps. The copy and append cases also check the bytes that must
 * stay untouched. The number test switches the process-wide trace settings on and back to zero,
 * since it compares standard error text exactly.
 */
#include "support/byte_strings.h"
#include "support/ring_queue.h"
#include "support/trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FileNames, FinalComponentAndExtension)
{
    // A colon ends a drive prefix just as a slash ends a folder, a dot inside a folder name is no
    // extension, and only the part after the last dot counts, so "x.tar.gz" gives "gz".
    struct Case {
        const char *path;
        const char *name;
        const char *extension;
    } cases[] = {
        {"/usr/lib/x.so", "x.so", "so"},
        {"D:x.so", "x.so", "so"},
        {"x", "x", ""},
        {"dir/", "", ""},
        {"a.b/c", "c", ""},
        {"x.tar.gz", "x.tar.gz", "gz"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(fname(c.path), c.name) << c.path;
        EXPECT_STREQ(fext(c.path), c.extension) << c.path;
    }
}

TEST(FileNames, LongPathsAreCutNotOverrun)
{
    std::string longPath(1000, 'a');
    EXPECT_EQ(std::strlen(fname(longPath.c_str())), 255u);
    std::string longName = "d/" + std::string(600, 'b') + ".ext";
    EXPECT_LE(std::strlen(fname(longName.c_str())), 255u);
}

TEST(BoundedCopy, CutsAndTerminates)
{
    char buffer[8];
    // The fill makes a missing terminator visible. Size counts the terminator: 4 leaves three
    // characters, 1 only the empty string, and 0 writes nothing.
    std::memset(buffer, 'z', sizeof buffer);
    lstrzcpy(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");
    lstrzcpy(buffer, "abcdef", 1);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    lstrzcpy(buffer, "abcdef", 0);
    EXPECT_EQ(buffer[0], 'q');
}

TEST(BoundedAppend, ReportsTheLengthItTriedToCreate)
{
    // With size 5, "abc" has room for one more character, giving "abcd", yet 3 + 3 = 6 is
    // returned. A result of at least size therefore means the text was cut.
    struct Case {
        const char *start;
        const char *add;
        unsigned long size;
        const char *result;
        unsigned long returned;
    } cases[] = {
        {"abc", "def", 5, "abcd", 6},
        {"abc", "def", 10, "abcdef", 6},
        {"abc", "def", 4, "abc", 6},
        {"abc", "", 4, "abc", 3},
    };
    for (const Case &c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.start);
        EXPECT_EQ(tavstrlcat(buffer, c.add, c.size), c.returned);
        EXPECT_STREQ(buffer, c.result);
    }
    // No terminator within size: nothing written, size + length of src.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(tavstrlcat(unterminated, "xy", 4), 6u);
    EXPECT_EQ(std::memcmp(unterminated, "abcd", 4), 0);
    char zero[1] = {'k'};
    EXPECT_EQ(tavstrlcat(zero, "xy", 0), 2u);
    EXPECT_EQ(zero[0], 'k');
}

TEST(CharacterTests, AsciiOnly)
{
    // A non-digit gives 0, the same as '0', so ISxdigit is needed to tell them apart.
    EXPECT_EQ(digitTOint('G'), 0);
    EXPECT_EQ(digitTOint('b'), 11);
    EXPECT_EQ(digitTOint('F'), 15);
    EXPECT_EQ(digitTOint('7'), 7);
    EXPECT_TRUE(ISxdigit('f'));
    EXPECT_FALSE(ISxdigit('g'));
    EXPECT_TRUE(ISblank('\t'));
    EXPECT_FALSE(ISblank('\n'));
    EXPECT_EQ(TOupper(0xE9), 0xE9);  // no locale: é stays
    EXPECT_EQ(TOlower('Q'), 'q');
    char text[] = "MiXeD 1";
    char out[16];
    // With an output buffer the source stays as it was; the null output below converts in place.
    convdn(text, out);
    EXPECT_STREQ(out, "mixed 1");
    convup(text, nullptr);
    EXPECT_STREQ(text, "MIXED 1");
}

TEST(Search, FirstLastAndPrefix)
{
    const char *s = "a/b/c";
    EXPECT_EQ(lright(s, '/'), s + 3);
    EXPECT_EQ(lleft(s, '/'), s + 1);
    EXPECT_EQ(left(s, 'z'), nullptr);
    EXPECT_TRUE(prefix("", "x"));
    EXPECT_TRUE(prefix("a/", s));
    EXPECT_FALSE(prefix("a/bc", s));
}

TEST(Numbers, TracesBadInputAndKeepsTheValue)
{
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_DEBUGGER);
    // Without the time the traced line is the same on each run and can be compared whole.
    TE_Trace_SetShowTraceTime(0);
    struct Case {
        const char *text;
        long value;
        // 3000000000 is past the int range, so it is traced but still returned in full as a long;
        // empty text gives 0 without a trace.
        bool traced;
    } cases[] = {
        {"  -42x", -42, false}, {"3000000000", 3000000000L, true}, {"", 0, false}, {"x1", 0, true}, {"+7", 7, false},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(_tavatoi(c.text, "where", 12), c.value) << c.text;
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.traced ? std::string("_tavatoi where:12 ") + c.text + " invalid int\n" : "") << c.text;
    }
    TE_Trace_SetRoute(0);
    TE_Trace_SetMask(0);
}

TEST(RingQueue, SameCapacityKeepsStorage)
{
    QUEUE q{};
    ASSERT_EQ(qinit(&q, 4096), 0);
    int32_t *storage = q.storage;
    *q.put++ = 5;
    // The same capacity reuses the storage and rewinds put and get, which drops the 5 queued
    // above.
    ASSERT_EQ(qinit(&q, 4096), 0);
    EXPECT_EQ(q.storage, storage);
    EXPECT_EQ(q.put, storage);
    EXPECT_EQ(q.get, storage);
    ASSERT_EQ(qinit(&q, 16), 0);
    EXPECT_EQ(q.capacity, 16);
    qfree(&q);
    EXPECT_EQ(q.storage, nullptr);
    EXPECT_EQ(q.capacity, 0);
    qfree(&q);  // a freed record may be freed again
}

}  // namespace
