// What the terminal relies on of the foundation, the window layer and the
// session core, pinned where it differs from what the names suggest.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_tables.h"
#include "support/byte_strings.h"
#include "support/utf8.h"
#include "terminal/tests/te_test_support.h"

namespace {

// Sizes are in bytes and depend on the kind. The caller frees a loaded table with TCSFreeTbl,
// which answers 0 for a table and for null alike.
TEST(TerminalFoundationServices, CharacterTablesByKind)
{
    const struct {
        int kind;
        size_t bytes;
    } cases[] = {{0, 512}, {1, 608}, {2, 512}, {3, 512}, {4, 512}, {8, 131072}, {16, 8192}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(TCSTableSize(c.kind), c.bytes);
        void *table = TCSLoadTbl(c.kind, "", "");
        ASSERT_NE(table, nullptr);  // an empty path gives the built-in default
        EXPECT_EQ(TCSFreeTbl(table), 0);
    }
    // The kinds are not a continuous range: 5 lies between the valid 4 and 8 and gives null, so a
    // kind cannot be checked by its limits alone.
    EXPECT_EQ(TCSLoadTbl(5, "", ""), nullptr);
    EXPECT_EQ(TCSFreeTbl(nullptr), 0);
}

TEST(TerminalFoundationServices, CodeSpaceAndWidths)
{
    EXPECT_FALSE(isTCS(511));
    EXPECT_TRUE(isTCS(TCS_BLANK));
    // The upper end is pinned from both sides: 1119 is the last code accepted, 1120 the first
    // refused.
    EXPECT_TRUE(isTCS(1119));
    EXPECT_FALSE(isTCS(1120));
    // A width can be negative: a control such as ESC gives -1, so code that adds up widths has to
    // leave it out. The combining accent 0x301 takes no column of its own and the CJK character
    // 0x4e2d takes two.
    EXPECT_EQ(cell_wcwidth(0x1b), -1);
    EXPECT_EQ(cell_wcwidth('A'), 1);
    EXPECT_EQ(cell_wcwidth(0x4e2d), 2);
    EXPECT_EQ(cell_wcwidth(0x301), 0);
}

TEST(TerminalFoundationServices, Utf8ContextReportsNothingUntilComplete)
{
    // Passing null makes a new context, which the caller deletes.
    UnicodeContext *context = tavInitializeUnicodeContext(nullptr);
    ASSERT_NE(context, nullptr);
    // The result 0 stands for "not finished", and expected_bytes tells whether more is due. For e2
    // 82 ac the payload bits are 2, 2 and 0x2c, and 0x2000 + 0x80 + 0x2c gives 0x20ac.
    EXPECT_EQ(tavDecodeUTF8(context, 0xe2), 0);
    EXPECT_NE(context->expected_bytes, 0);
    EXPECT_EQ(tavDecodeUTF8(context, 0x82), 0);
    EXPECT_EQ(tavDecodeUTF8(context, 0xac), 0x20ac);
    EXPECT_EQ(context->expected_bytes, 0);
    delete context;
}

TEST(TerminalFoundationServices, DecimalTextReadsAsFarAsItsDigits)
{
    // Leading blanks are skipped and reading stops at the ';'. Text without digits gives 0, which
    // a caller cannot tell from a real "0".
    EXPECT_EQ(_tavatoi("  42;7", "test", 1), 42);
    EXPECT_EQ(_tavatoi("-3", "test", 1), -3);
    EXPECT_EQ(_tavatoi("x", "test", 1), 0);
}

// The fixed answers differ in sense: the print and capture calls report 1, while PGL_WritePrinter,
// PGL_SendMessage and PGL_GetClientRect report 0. A caller that branches on one of them takes the
// same path each time.
TEST(TerminalWindowServices, CallsWithoutEffectAnswerFixedValues)
{
    EXPECT_EQ(PGL_GetStockObject(7), nullptr);
    EXPECT_EQ(PGL_GetStockObject(16), nullptr);
    EXPECT_EQ(PGL_GetSysColor(5), 0u);
    EXPECT_EQ(PGL_GetSysColor(8), 0u);
    EXPECT_EQ(PGL_GetSystemMetrics(0), 16384);
    EXPECT_EQ(PGL_GetSystemMetrics(1), 16384);
    EXPECT_EQ(PGL_GetSystemMetrics(2), 0);
    EXPECT_EQ(PGL_IsIconic(nullptr), 0);
    EXPECT_EQ(PGL_IsZoomed(nullptr), 0);
    EXPECT_EQ(PGL_SendMessage(nullptr, 15, 0, 0), 0);
    uint32_t written = 99;
    EXPECT_EQ(PGL_WritePrinter(nullptr, "x", 1, &written), 0);
    EXPECT_EQ(EPrint(), 1);
    EXPECT_EQ(EPrintStop(), 1);
    EXPECT_EQ(ECapture(nullptr, 1, 7), 1);
    pgltagRECT rect = {1, 2, 3, 4};
    EXPECT_EQ(PGL_GetClientRect(nullptr, &rect), 0);
}

TEST(TerminalWindowServices, MemoryBlocksAreZeroFilled)
{
    // The handle is the address itself, so locking returns the same pointer. Null from
    // PGL_LocalFree is the normal answer.
    auto *block = static_cast<unsigned char *>(PGL_LocalAlloc(0x42, 300));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PGL_LocalLock(block), block);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(PGL_LocalUnlock(block), 1);
    EXPECT_EQ(PGL_LocalFree(block), nullptr);
}

TEST(TerminalWindowServices, BrushColoursAreMadeOpaque)
{
    pgltagGDIOBJ *brush = PGL_CreateSolidBrush(0x00123456);
    ASSERT_NE(brush, nullptr);
    // The top byte passed in is 0 and comes back as 0xff, so a brush's colour does not compare
    // equal to the value it was made from.
    EXPECT_EQ(brush->brush_color, 0xff123456u);
    PGL_DeleteObject(brush);
    EXPECT_EQ(PGL_DeleteObject(nullptr), nullptr);
    EXPECT_EQ(PGL_SelectObject(nullptr, nullptr), nullptr);
}

// The terminal's program runs no session and no widget toolkit: a window
// opens with a frame buffer alone, and what it would ask a person is answered
// without asking.
TEST(TerminalWindowServices, HeadlessWindowHasFrameButNoMainWindowViewOrDialogs)
{
    // wininit makes only the record; winopen adds the frame buffer, whose size is the 40 x 30
    // asked for.
    pgl_s *pgl = wininit(nullptr);
    ASSERT_NE(pgl, nullptr);
    winopen(pgl, nullptr, 40, 30);
    EXPECT_EQ(pgl->frame, nullptr);
    EXPECT_EQ(pgl->view, nullptr);
    ASSERT_NE(pgl->screen, nullptr);
    EXPECT_EQ(pgl->screen->xres, 40);
    EXPECT_EQ(pgl->screen->yres, 30);
    winsettitle(pgl, "title");
    winresize(pgl, 50, 20);
    EXPECT_FALSE(winshowyesno(pgl, "title", "question"));
    // A value other than 0 goes in, so the check below shows that the call clears it even though
    // it returns no text.
    int flags = 7;
    EXPECT_EQ(wingetentry(pgl, "title", 1, "password", "save", &flags), nullptr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(wingetcopytext(pgl), nullptr);
    winfreepgl(pgl);
}

using TerminalSessionServices = TerminalFixture;

TEST_F(TerminalSessionServices, BytesForTheHostLeaveInOrder)
{
    comout(te, 0x1b);
    bcomout(te, "[c", 2);
    bcomout(te, "\xff\x00", 2);  // bytes pass as they are; a Telnet connection doubles 0xFF itself
    bcomout(te, "ignored", 0);
    bcomout(te, nullptr, 3);
    // The length is given because the literal would otherwise end at its zero byte: 1 + 2 + 2
    // bytes make 5, and the two calls after them add nothing.
    EXPECT_EQ(hostBytes(), std::string("\x1b[c\xff\x00", 5));
}

TEST_F(TerminalSessionServices, WithoutAConnectionBytesAreDropped)
{
    // The record has a host table of its own, so clearing the entry here leaves the shared
    // recording host intact for other tests.
    te->host.send = nullptr;
    comout(te, 'x');
    EXPECT_EQ(hostBytes(), "");
}

// A host that fills nothing but the bytes: the other calls do nothing and
// no print job opens.
TEST_F(TerminalSessionServices, EntriesTheHostLeftEmptyDoNothing)
{
    // The null job is what later print calls are handed, so writing and closing must both accept
    // it.
    EXPECT_EQ(pmopen(te), nullptr);
    EXPECT_FALSE(te_print_write(te, nullptr, 'x'));
    te_print_close(te, nullptr);
    te_set_title(te, "title");
    app_screen_update_cursor(te, 1, 2);
    windowSizeChanged(te, 80, 24);
    EXPECT_EQ(hostBytes(), "");
}

// Two sessions' terminals, each with its own host, fed their hosts' bytes in
// turn: each answers its own host, in the order it was asked.
TEST(TerminalHosts, EachTerminalAnswersItsOwnHost)
{
    setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
    // Each table's context points at its own array element, so a Host must stay where it is once
    // its terminal exists.
    struct Host {
        std::string replies;
        te_host table{};
        te_s *te = nullptr;
    } hosts[2];
    for (Host &h : hosts) {
        h.table.context = &h;
        // The lambda captures nothing; it finds the right Host through the context of the record
        // it is called with.
        h.table.send = [](te_s *te, const unsigned char *bytes, int count) {
            static_cast<Host *>(te->host.context)->replies.append(reinterpret_cast<const char *>(bytes), count);
        };
        h.te = TECreate(&h.table, nullptr);
        ASSERT_NE(h.te, nullptr);
        TESetEmulation(h.te, EM_VT220);
    }
    auto feed = [](te_s *te, const std::string &bytes) {
        for (unsigned char b : bytes)
            TEemout(te, b);
    };
    // What one terminal alone answers to each request.
    std::string da, status;
    {
        // This terminal borrows the first host's table, so its answers land in hosts[0].replies
        // and must be taken out before the real comparison starts.
        te_s *alone = TECreate(&hosts[0].table, nullptr);
        ASSERT_NE(alone, nullptr);
        TESetEmulation(alone, EM_VT220);
        feed(alone, "\x1b[c");
        da = hosts[0].replies;
        hosts[0].replies.clear();
        feed(alone, "\x1b[5n");
        status = hosts[0].replies;
        hosts[0].replies.clear();
        TEDestroy(alone);
    }
    ASSERT_FALSE(da.empty());
    ASSERT_FALSE(status.empty());
    // If both answers were the same text, a wrong order could not be noticed.
    ASSERT_NE(da, status);

    // The requests cross: host 0 asks for da and then status, host 1 the other way round. Parser
    // state or replies shared between the records would show up as mixed or swapped text.
    feed(hosts[0].te, "\x1b[c");
    feed(hosts[1].te, "\x1b[5n");
    feed(hosts[1].te, "\x1b[c");
    feed(hosts[0].te, "\x1b[5n");
    EXPECT_EQ(hosts[0].replies, da + status);
    EXPECT_EQ(hosts[1].replies, status + da);
    for (Host &h : hosts)
        TEDestroy(h.te);
    unsetenv("ZEL_RESOURCE_DIR");
}

}  // namespace
