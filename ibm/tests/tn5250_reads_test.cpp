// 5250 replies to attention keys and read commands, byte for byte: the
// reply table by read command and key, the field data per read, transparent
// and signed-numeric fields, and a reply longer than the usual 4,000 bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "ibm/tests/tn5250_test_support.h"

namespace {

using namespace tn5250test;
using namespace tn5250key;

// Four fields at rows 2 to 5, column 2: input (5 cells), bypass (5),
// input (5), signed numeric (3). The header's command-key byte is patched in.
std::string Form(int mask)
{
    char soh[40];
    std::snprintf(soh, sizeof soh, "01 07 00 00 00 00 00 00 %02x", mask);
    return std::string("04 11 00 00 ") + soh +
        " 11 02 01 1d 40 00 20 00 05 11 03 01 1d 60 00 20 00 05"
        " 11 04 01 1d 40 00 20 00 05 11 05 01 1d 47 00 20 00 03";
}

struct Reader : Terminal {
    explicit Reader(int mask = 0)
    {
        host_sends(Form(mask));
        std::memcpy(&cell(2, 2), "\xc1\x00\xc2\x00\x00", 5);
        std::memcpy(&cell(4, 2), "\xc3\xc3\x00\x00\x00", 5);
        table().SetMDT(table().Field(0), 1);
        table().SetMDT(table().Field(2), 1);
        s().m_BufferAddress = address(2, 3);
        take();
    }
    // The host's read command, then the key as the keyboard hands it on.
    Bytes read(int command, int key)
    {
        if (command == 0x72 || command == 0x83) {
            // Answered at once; straight to the reply, so that the state the
            // host's record sets does not hide what the reply does.
            s().m_ReadCommand = command;
            ctrl->DataStream()->DoRead();
        } else if (command) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "04 %02x 00 00", command);
            host_sends(hex);
        }
        s().m_BufferAddress = address(2, 3);
        if (key) {
            s().m_PendingAid = key;
            ctrl->DataStream()->DoRead();
        }
        return take();
    }
};

TEST(Tn5250Reads, ReplyByReadAndKey)
{
    const char *modified = "11 02 02 c1 40 c2 11 04 02 c3 c3";
    struct Case {
        const char *what;
        int mask, command, key;
        std::string payload;
        int opcode;
    } cases[] = {
        {"enter, Read MDT Fields: modified fields, inner nulls as blanks", 0, 0x52, kEnterRec,
         std::string("02 03 f1 ") + modified, 3},
        {"enter, Read Input Fields: every field whole", 0, 0x42, kEnterRec,
         "02 03 f1 c1 40 c2 40 40 40 40 40 40 40 c3 c3 40 40 40 40 40 40", 3},
        {"pf3 with its command-key bit: no data", 0x04, 0x42, kPf1 + 2, "02 03 33", 3},
        {"pf3 without its bit, Read MDT Fields Alternate: nulls kept", 0, 0x82, kPf1 + 2,
         "02 03 33 11 02 02 c1 00 c2 11 04 02 c3 c3", 3},
        {"pf24 with bit 23 clear", 0, 0x52, kPf24, std::string("02 03 bc ") + modified, 3},
        {"roll up, Read MDT Fields", 0, 0x52, kRollUp, std::string("02 03 f5 ") + modified, 3},
        {"auto, Read MDT Fields: data", 0, 0x52, kAuto, std::string("02 03 3f ") + modified, 3},
        {"auto, Read MDT Fields Alternate: no data", 0, 0x82, kAuto, "02 03 3f", 3},
        {"edge trigger, Read Input Fields: data", 0, 0x42, kEdgeTrigger,
         "02 03 50 c1 40 c2 40 40 40 40 40 40 40 c3 c3 40 40 40 40 40 40", 3},
        {"clear with Read Input Fields: no data", 0, 0x42, kClear, "02 03 bd", 3},
        {"pa1", 0, 0x52, kPa1, "02 03 6c", 3},
        {"pa2", 0, 0x52, kPa2, "02 03 6e", 3},
        {"pa3", 0, 0x52, kPa3, "02 03 6b", 3},
        {"help", 0, 0x52, kHelp, "02 03 f3", 3},
        {"record backspace", 0, 0x52, kRecordBackspace, "02 03 f8", 3},
        {"print", 0, 0x52, kAidPrint, "02 03 f6", 3},
        {"roll down, no read pending", 0, 0, kRollDown, "02 03 f4", 3},
        {"pf13, no read pending", 0, 0, kPf13, "02 03 b1", 3},
        {"Read Immediate: every field, no header", 0, 0x72, 0, "c1 40 c2 40 40 40 40 40 40 40 c3 c3 40 40 40 40 40 40",
         6},
        {"Read Immediate Alternate: modified fields with addresses, nulls kept", 0, 0x83, 0,
         "11 02 02 c1 00 c2 11 04 02 c3 c3", 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Reader t(k.mask);
        const int state = t.s().m_KeyboardState;
        EXPECT_EQ(t.read(k.command, k.key), Sent(Hex(k.payload), k.opcode));
        EXPECT_EQ(t.s().m_PendingAid, 0);
        EXPECT_EQ(t.s().m_ReadCommand, 0);
        const bool data = Hex(k.payload).size() > 3 || k.opcode == 6;
        EXPECT_EQ(t.table().MdtCount(), data ? 0 : 2) << "every field sent has its MDT bit cleared";
        if (k.opcode == 6) {
            EXPECT_EQ(t.s().m_KeyboardState, state) << "no control characters after a read immediate";
        }
    }
}

TEST(Tn5250Reads, ControlCharactersOfTheReadAfterTheReply)
{
    Reader t;
    t.host_sends("04 52 00 08");  // CC2 0x08: unlock and place the cursor
    t.s().m_KeyboardState = 0;
    t.s().m_PendingAid = kEnterRec;
    t.ctrl->DataStream()->DoRead();
    EXPECT_EQ(t.s().m_KeyboardState, 1);
    EXPECT_EQ(t.s().m_BufferAddress, t.address(2, 2)) << "the first input field";
    EXPECT_EQ(t.s().m_ReadCC2, 0);
    // A read arriving while an AID key is pending is answered at once.
    Reader u;
    u.s().m_PendingAid = kPf1 + 4;
    u.host_sends("04 52 00 00");
    EXPECT_EQ(u.take(), Sent(Hex(std::string("02 03 35 11 02 02 c1 40 c2 11 04 02 c3 c3")), 3));
    // Not invited: nothing leaves, but the pending state is cleared and the
    // control characters applied.
    Reader v;
    v.host_sends("04 52 00 08");
    v.s().m_Invited = 0;
    v.s().m_KeyboardState = 0;
    v.s().m_PendingAid = kEnterRec;
    v.ctrl->DataStream()->DoRead();
    EXPECT_TRUE(v.take().empty());
    EXPECT_EQ(v.s().m_KeyboardState, 1);
    EXPECT_EQ(v.s().m_ReadCommand, 0);
}

TEST(Tn5250Reads, SignedNumericTransparentAndFirstCellFields)
{
    {
        Reader t;  // "12-" in the signed-numeric field: 1, then 2 with the negative zone
        std::memcpy(&t.cell(5, 2), "\xf1\xf2\x60", 3);
        t.table().SetMDT(t.table().Field(3), 1);
        t.table().SetMDT(t.table().Field(0), 0);
        t.table().SetMDT(t.table().Field(2), 0);
        EXPECT_EQ(t.read(0x52, kEnterRec), Sent(Hex("02 03 f1 11 05 02 f1 d2")));
        std::memcpy(&t.cell(5, 2), "\xf1\xf2\x40", 3);  // a plus sign stays as it is
        t.table().SetMDT(t.table().Field(3), 1);
        EXPECT_EQ(t.read(0x52, kEnterRec), Sent(Hex("02 03 f1 11 05 02 f1 f2 40")));
    }
    {
        Terminal t;  // a transparent field: SBA, TD and every byte, nulls too
        t.host_sends("04 11 00 00 11 02 01 1d 48 00 84 00 20 00 04 c1 00 c2 00 04 52 00 00");
        EXPECT_EQ(t.table().Field(0)->m_Transparent, 1);
        t.s().m_BufferAddress = 0;
        t.s().m_PendingAid = kEnterRec;
        t.ctrl->DataStream()->DoRead();
        EXPECT_EQ(t.take(), Sent(Hex("01 01 f1 11 02 02 10 00 04 c1 00 c2 00")));
        // Read Input Fields sends it bare.
        t.host_sends("04 42 00 00");
        t.s().m_PendingAid = kEnterRec;
        t.ctrl->DataStream()->DoRead();
        EXPECT_EQ(t.take(), Sent(Hex("01 01 f1 c1 00 c2 00")));
    }
    {
        Terminal t;  // a field at address 0 holding only nulls: its address and nothing else
        t.host_sends("04 11 00 00 11 01 00 1d 48 00 20 00 04 04 52 00 00");
        ASSERT_EQ(t.table().Field(0)->m_Start, 0);
        t.cell(1, 1) = 0x00;
        t.s().m_PendingAid = kEnterRec;
        t.ctrl->DataStream()->DoRead();
        EXPECT_EQ(t.take(), Sent(Hex("01 01 f1 11 01 01")));
    }
}

TEST(Tn5250Reads, ReplyLongerThanFourThousandBytes)
{
    // 254 modified fields of 13 letters on 132x27: 3 + 254 x 16 bytes.
    Terminal t(1);
    std::string payload = "04 11 00 00";
    for (int i = 0; i < 254; ++i)
        payload += " 1d 48 00 20 00 0d c1 c1 c1 c1 c1 c1 c1 c1 c1 c1 c1 c1 c1";
    payload += " 04 52 00 00";
    t.host_sends(payload);
    ASSERT_EQ(t.table().Count(), 254);
    t.s().m_BufferAddress = 0;
    t.s().m_PendingAid = kEnterRec;
    t.ctrl->DataStream()->DoRead();
    const Bytes sent = t.take();
    ASSERT_EQ(sent.size(), 10u + 3u + 254u * 16u + 2u);
    EXPECT_EQ((sent[0] << 8) | sent[1], 10 + 3 + 254 * 16);
    const FieldDescriptor &last = *t.table().Field(253);
    const size_t at = 10 + 3 + 253 * 16;
    EXPECT_EQ(Bytes(sent.begin() + at, sent.begin() + at + 4),
              (Bytes{0x11, static_cast<uint8_t>(last.m_Start / 132 + 1), static_cast<uint8_t>(last.m_Start % 132 + 1),
                     0xC1}));
}

TEST(Tn5250Reads, HelloFixture)
{
    Terminal t;
    t.send(HexFile("hello.hex"));
    t.send(Hex("00 0c 12 a0 00 00 04 00 00 03 04 72"));
    EXPECT_EQ(t.take(), Hex("00 14 12 a0 00 00 04 00 00 06 40 40 40 40 40 40 40 40 40 40 ff ef"));
    Terminal u;
    u.send(HexFile("hello.hex"));
    u.cell(2, 2) = 0xC1;
    u.cell(2, 3) = 0xC2;
    u.table().SetMDT(u.table().Field(0), 1);
    u.s().m_BufferAddress = u.address(2, 4);
    u.s().m_PendingAid = kEnterRec;
    u.ctrl->DataStream()->DoRead();
    EXPECT_EQ(u.take(), Hex("00 12 12 a0 00 00 04 00 00 03 02 04 f1 11 02 02 c1 c2 ff ef"));
}

TEST(Tn5250Reads, AidBytesAndKeyClasses)
{
    for (int k = kPf1; k <= kPf12; ++k)
        EXPECT_EQ(CDataStream::TnKeyToAid(k), 0x31 + k - kPf1);
    for (int k = kPf13; k <= kPf24; ++k)
        EXPECT_EQ(CDataStream::TnKeyToAid(k), 0xB1 + k - kPf13);
    for (int k : {kAttn, kTestRequest, kSysReq}) {
        EXPECT_EQ(CDataStream::TnKeyToAid(k), 0);
        EXPECT_TRUE(IsAidKey(k));
    }
    EXPECT_FALSE(IsAidKey(kControlPrint)) << "no AID byte: the keyboard beeps instead";
    EXPECT_TRUE(IsTnKey(kControlPrint));
    for (int k : {kFieldPlus, kFieldMinus, kFieldExit})
        EXPECT_TRUE(IsAidAndAbove(k) && !IsAidKey(k));
    for (int k : {kTab, kUp, kHome, kDelete, kBackspace, kHelpKey, kAidPrint})
        EXPECT_TRUE(IsTnKey(k)) << k;
    for (int k : {static_cast<int>(kInsert), 512 + 'a', kPf24 + 100})
        EXPECT_FALSE(IsTnKey(k)) << k;
}

}  // namespace
