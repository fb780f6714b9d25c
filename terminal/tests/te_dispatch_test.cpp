/*
 * Checks how bytes and keys pass between the host, the session calls and the emulation's function
 * table. The fixture swaps in a table of recording functions, so what reaches the emulation lands
 * in one string, while what leaves for the host lands in the string kept by the support header.
 * The remaining tests read the static emulation tables and exercise the owned-string helpers
 * without a terminal record. Both strings are static and outlive a test, so they must be emptied
 * before a new comparison.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"

namespace {

std::string &emulatedBytes()
{
    static std::string bytes;
    return bytes;
}

void recordEmulated(te_s *, int byte)
{
    emulatedBytes() += static_cast<char>(byte);
}

const char *recorderKey(te_s *, int key)
{
    // Key 256 alone has a string; the null for other keys lets the function-key test see that
    // nothing is sent.
    return key == 256 ? "\x1bOP" : nullptr;
}

int recorderInit(te_s *, const char *)
{
    return 0;
}

const emproc kRecorder = {recordEmulated, recorderKey, nullptr, recorderInit};

struct TerminalDispatchTest : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        emulatedBytes().clear();
        // The base SetUp creates the record with the ANSI table already bound, so the recorder can
        // only replace it afterwards.
        te->proc = &kRecorder;
    }
};

TEST(TerminalDispatchTables, EveryBoundIdHasItsNameAndOnlyOneRow)
{
    int rows = 0;
    // The row with id 0 ends the table. The inner loop looks at later rows only, which still
    // compares each pair once.
    for (const telistrow *row = telist; row->id != 0; ++row, ++rows) {
        ASSERT_GT(row->id, 0);
        ASSERT_LT(row->id, EM_IDCOUNT);
        EXPECT_STRNE(tl_emulate[row->id], "") << row->id;
        for (const telistrow *other = row + 1; other->id != 0; ++other)
            EXPECT_NE(other->id, row->id);
    }
    // The table is a fixed list, not one that grows with the emulations: one
    // row per emulation the terminal binds, 26 in a set order (the search
    // takes the first row of an id).
    EXPECT_EQ(rows, 26);
    EXPECT_EQ(telist[0].id, EM_ADM1);
    EXPECT_STREQ(tl_emulate[22], "VT102");
    EXPECT_STREQ(tl_emulate[23], "IB3101");
    for (int id : {0, 24, 25, 26, 27, 28, 29, 30})
        EXPECT_STREQ(tl_emulate[id], "") << id;
}

TEST(TerminalDispatchTables, SessionSettingIndexesGiveIds)
{
    ASSERT_EQ(terminal_count, 31);
    // A session stores a position in this list and not an id: position 0 gives id 17, and position
    // 22 gives id 0.
    const struct {
        int index;
        int id;
    } cases[] = {{0, 17}, {1, 7},   {6, 21},  {10, 5},  {11, 32}, {16, 31},
                 {22, 0}, {24, 31}, {28, 34}, {29, 33}, {30, 35}};
    for (const auto &c : cases)
        EXPECT_EQ(terminals[c.index], c.id) << c.index;
}

TEST_F(TerminalDispatchTest, HostBytesReachTheEmulation)
{
    for (int b : {0x41, 0x1b, 0xff})
        ttyout(te, b);
    EXPECT_EQ(emulatedBytes(), std::string("A\x1b\xff"));
}

TEST_F(TerminalDispatchTest, AuxiliaryRoutingKeepsBytesFromTheEmulation)
{
    // The two bits are tried alone and together. The string needs no clearing between rounds
    // because it has to stay empty throughout.
    for (int route : {0x1, 0x4, 0x5}) {
        te->auxroute = route;
        ttyout(te, 'x');
        EXPECT_EQ(emulatedBytes(), "") << route;
    }
}

TEST_F(TerminalDispatchTest, AnswerbackTrigger)
{
    // Byte 5 is the record's default trigger, and it is swallowed only when there is a non-empty
    // answerback to send. In the last case 0xc1 loses its top bit and arrives as 0x41, 'A',
    // whereas ttyout above hands 0xff on whole.
    const struct {
        const char *name;
        const char *answerback;
        int byte;
        const char *toHost;
        const char *toEmulation;
    } cases[] = {
        {"no_answerback_passes_on", nullptr, 5, "", "\x05"}, {"empty_answerback_passes_on", "", 5, "", "\x05"},
        {"answerback_sent", "hello", 5, "hello", ""},        {"other_byte_passes_on", "hello", 'q', "", "q"},
        {"eighth_bit_stripped", nullptr, 0xc1, "", "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hostBytes().clear();
        emulatedBytes().clear();
        lsetstr(&te->answerback, c.answerback);
        dispcapt(te, c.byte);
        EXPECT_EQ(hostBytes(), c.toHost);
        EXPECT_EQ(emulatedBytes(), c.toEmulation);
    }
}

TEST_F(TerminalDispatchTest, RepliesLeaveThroughTheSession)
{
    dcomout(te, 0x1b);
    svcmd(te, "[0n");
    EXPECT_EQ(hostBytes(), "\x1b[0n");
}

TEST_F(TerminalDispatchTest, FunctionKeysSendTheEmulationsString)
{
    fnkey(te, 256);
    fnkey(te, 257);  // no string: nothing sent
    EXPECT_EQ(hostBytes(), "\x1bOP");
    EXPECT_EQ(emulatedBytes(), "");
    // With local echo on, the string sent to the host is also fed to the emulation.
    te->localecho = 1;
    fnkey(te, 256);
    EXPECT_EQ(emulatedBytes(), "\x1bOP");
}

TEST(TerminalOwnedStrings, SetGetFree)
{
    char *slot = nullptr;
    EXPECT_STREQ(lgetstr(slot), "");
    EXPECT_EQ(lsetstr(&slot, "abc"), 0);
    EXPECT_STREQ(lgetstr(slot), "abc");
    char *same = slot;
    EXPECT_EQ(lsetstr(&slot, slot), 0);  // its own pointer: kept, not freed
    EXPECT_EQ(slot, same);
    EXPECT_STREQ(slot, "abc");
    std::string longer(5000, 'z');
    EXPECT_EQ(lsetstr(&slot, longer.c_str()), 0);
    EXPECT_EQ(std::string(slot), longer);
    // Null empties the slot and is answered with 1, where storing a string is answered with 0.
    EXPECT_EQ(lsetstr(&slot, nullptr), 1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(lfreestr(&slot), 1);
}

TEST(TerminalOwnedStrings, SettingFromInsideTheOldString)
{
    char *slot = nullptr;
    // "prefix-" is seven characters long, so slot + 7 is the "tail" inside the very block the next
    // call replaces.
    lsetstr(&slot, "prefix-tail");
    // The copy is made before the old string is freed.
    EXPECT_EQ(lsetstr(&slot, slot + 7), 0);
    EXPECT_STREQ(slot, "tail");
    lfreestr(&slot);
}

}  // namespace
