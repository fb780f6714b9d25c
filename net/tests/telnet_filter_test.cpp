// The input filter as a session meets it through Read: each case is fed in
// two reads split at every position, and read back in 1-byte and 1024-byte
// chunks, so a command cut between reads and a result buffer smaller than
// the input both show.
#include <gtest/gtest.h>

#include "net/tests/telnet_test_support.h"

using namespace telnettest;

namespace {

struct FilterCase {
    const char *name;
    std::string input;
    const char *data;     // hex, "EOR" where a record ends
    std::string answers;  // hex the host receives
};

std::string repeat(const char *hexByte, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(hexByte) + " ";
    return out;
}

TEST(TelnetFilter, EveryCaseAtEverySplitAndReadSize)
{
    const FilterCase cases[] = {
        {"doubled IAC is one data byte", unhex("41 ff ff 42"), "41 ff 42", ""},
        {"record end", unhex("ff ef"), "EOR", ""},
        {"no-operation is dropped", unhex("ff f1"), "", ""},
        {"data ff ef is data, no record end", unhex("ff ff ef"), "ff ef", ""},
        {"records split the data", unhex("41 ff ef 42 43 ff ef 44"), "41 EOR 42 43 EOR 44", ""},
        {"a record ending in data 255", unhex("ff ff ff ef"), "ff EOR", ""},
        {"stray SE and GA are dropped", unhex("41 ff f0 ff f9 42"), "41 42", ""},
        {"START_TLS FOLLOWS after our refusal is ignored", unhex("ff fd 2e ff fa 2e 01 ff f0 41"), "41", "ff fc 2e"},
        {"negotiation between data", unhex("41 ff fb 01 42"), "41 42", "ff fd 01"},
        {"long sub-negotiation for an option not agreed", unhex(("ff fa 18 " + repeat("01", 300) + "ff f0 43").c_str()),
         "43", ""},
        {"long terminal-type request is still answered",
         unhex(("ff fd 18 ff fa 18 01 " + repeat("41", 299) + "ff f0 44").c_str()), "44",
         "ff fb 18 ff fa 18 00 76 74 32 32 30 ff f0"},
        {"IAC in a sub-negotiation followed by a command", unhex("ff fd 18 ff fa 18 01 ff fb 01 45"), "45",
         "ff fb 18 ff fd 01"},
        {"IAC in a sub-negotiation followed by neither SE nor IAC", unhex("ff fd 18 ff fa 18 01 ff 41 42"), "42",
         "ff fb 18"},
        {"a function list longer than is kept still gets its answer",
         unhex(("ff fd 28 ff fa 28 03 07 " + repeat("02", 200) + "ff f0").c_str()), "",
         "ff fb 28 ff fa 28 03 07 ff f0"},
        // A list of one data 255: not empty, so a counter-request, not IS.
        {"IAC IAC inside a sub-negotiation is a data 255", unhex("ff fd 28 ff fa 28 03 07 ff ff ff f0"), "",
         "ff fb 28 ff fa 28 03 07 ff f0"},
        // A host's bare carriage return is CR NUL on the wire.
        {"CR NUL is a bare CR", unhex("61 62 0d 00 58"), "61 62 0d 58", ""},
        {"CR LF stays", unhex("0d 0a 0d 00 0d 0a"), "0d 0a 0d 0d 0a", ""},
        {"a NUL after anything but CR stays", unhex("00 41 00 0a 00"), "00 41 00 0a 00", ""},
        {"only the first NUL after CR goes", unhex("0d 00 00 0d 0d 00"), "0d 00 0d 0d", ""},
        {"a command between CR and NUL", unhex("0d ff f1 ff fb 03 00 41"), "0d 41", "ff fd 03"},
        {"a data 255 between CR and NUL", unhex("0d ff ff 00"), "0d ff 00", ""},
        {"CR NUL in binary is two data bytes", unhex("ff fb 00 0d 00 41"), "0d 00 41", "ff fd 00"},
        {"binary withdrawn: CR NUL is a CR again", unhex("ff fb 00 0d 00 ff fc 00 0d 00 41"), "0d 00 0d 41",
         "ff fd 00 ff fe 00"},
    };
    for (const FilterCase &c : cases) {
        for (unsigned long readSize : {1ul, 1024ul}) {
            for (size_t split = 0; split <= c.input.size(); ++split) {
                SCOPED_TRACE(std::string(c.name) + ", read size " + std::to_string(readSize) + ", split at " +
                             std::to_string(split));
                TavDict dict;
                dict.setIntForKey("emulate", 12);
                AttachedTelnet telnet(&dict);
                std::string shown;
                telnet.hostSends(c.input.substr(0, split));
                ASSERT_TRUE(telnet.drain(shown, readSize));
                telnet.hostSends(c.input.substr(split));
                ASSERT_TRUE(telnet.drain(shown, readSize));
                EXPECT_EQ(shown, c.data);
                EXPECT_EQ(hex(telnet.hostReceives()), c.answers);
                EXPECT_EQ(telnet.HasData(), 0);
            }
        }
    }
}

// The bytes after a record end wait inside the connection: the session sees
// them through HasData, not on the socket.
TEST(TelnetFilter, BytesAfterARecordEndWaitForTheNextRead)
{
    AttachedTelnet telnet;
    telnet.hostSends(unhex("41 42 ff ef 43 44"));
    unsigned char buffer[1024];
    EXPECT_EQ(telnet.Read(buffer, sizeof buffer), 2);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(buffer), 2)), "41 42");
    EXPECT_TRUE(telnet.recordEndSeen());
    EXPECT_EQ(telnet.HasData(), 2);
    EXPECT_EQ(telnet.Read(buffer, sizeof buffer), 2);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(buffer), 2)), "43 44");
    EXPECT_FALSE(telnet.recordEndSeen());
    EXPECT_EQ(telnet.HasData(), 0);
}

}  // namespace
