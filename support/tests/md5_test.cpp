/*
 * Checks the MD5 code against fixed digests, against itself and against the md5sum program. The
 * context calls run in the order Init, Update any number of times, Final, then a hex form, and
 * hashInChunks wraps that sequence with random cuts so that its result can be compared with a
 * one-call hash or md5sum's answer. Random messages and cuts come from generators with fixed
 * seeds, so a failing round can be repeated.
 */
#include "support/md5.h"
#include "support/tests/command_output.h"
#include "support/tests/missing_peer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Draws the cuts from the caller's generator, so repeated calls on one message split it
// differently. Chunks run from 0 to 69 bytes: some stay inside a 64-byte block, others cross its
// end.
std::string hashInChunks(const std::string &message, std::mt19937 &random)
{
    TAV_MD5_CTX ctx;
    Tav_MD5_Init(&ctx);
    size_t position = 0;
    while (position < message.size()) {
        // Chunks of 0 bytes included: an empty update must change nothing.
        size_t chunk = std::min<size_t>(random() % 70, message.size() - position);
        Tav_MD5_Update(&ctx, message.data() + position, chunk);
        position += chunk;
    }
    // For an empty message the loop never runs, and this is the only update before Final.
    Tav_MD5_Update(&ctx, message.data(), 0);
    Tav_MD5_Final(&ctx);
    return Tav_MD5_Hexstring(&static_cast<const TAV_MD5_CTX &>(ctx));
}

// Runs a command and returns the first word of its output.
std::string firstWordOf(const std::string &command)
{
    std::string output = testsupport::commandOutput(command);
    return output.substr(0, output.find_first_of(" \n"));
}

TEST(Md5Digest, KnownVectors)
{
    // RFC 1321, appendix A.5.
    struct Case {
        // A std::string carries its length, so the case "a\0b" is hashed as 3 bytes; a plain C
        // string would end after the "a".
        std::string message;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
        // Around the padding boundaries: one or two final blocks (digests from
        // python3's hashlib.md5 of the same runs of 'a').
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Tav_MD5_Hash_String(c.message), c.digest) << c.message;
        EXPECT_EQ(Tav_MD5_Hash_Buffer(c.message.data(), c.message.size()), c.digest) << c.message;
    }
}

TEST(Md5Digest, ContextAndHexForms)
{
    TAV_MD5_CTX ctx;
    Tav_MD5_Init(&ctx);
    EXPECT_EQ(ctx.state[0], 0x67452301u);
    EXPECT_EQ(ctx.state[3], 0x10325476u);
    Tav_MD5_Update(&ctx, "abc", 3);
    // Three bytes are 24 bits. The count is kept in two words with the low one first, so the
    // second stays 0 here.
    EXPECT_EQ(ctx.bit_count[0], 24u);
    EXPECT_EQ(ctx.bit_count[1], 0u);
    // The result points into ctx itself, so it is usable only while ctx lives and there is nothing
    // to free.
    unsigned char *digest = Tav_MD5_Final(&ctx);
    ASSERT_EQ(digest, ctx.digest);
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);

    // 32 hex digits fill bytes 0 to 31 and the NUL byte 32; byte 33 must keep its 'Z', or the
    // writer went one too far.
    char text[34];
    std::memset(text, 'Z', sizeof text);
    EXPECT_EQ(Tav_MD5_Hexstring(&ctx, text), text);
    EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(text[33], 'Z');
    EXPECT_EQ(Tav_MD5_Hexstring(digest), "900150983cd24fb0d6963f7d28e17f72");
    // Bytes such as 0x00 and 0x0f show that each byte gives two digits, leading zero included.
    const unsigned char bytes[16] = {0x00, 0x0f, 0xf0, 0xff, 0x12, 0x34, 0x56, 0x78,
                                     0x9a, 0xbc, 0xde, 0xf1, 0x23, 0x45, 0x67, 0x89};
    EXPECT_STREQ(Tav_MD5_Hexstring_Ptr(bytes, text), "000ff0ff123456789abcdef123456789");
}

TEST(Md5Digest, ChunkedEqualsWholeAcrossBlockBoundaries)
{
    std::mt19937 random(1321);
    // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 bytes fill one block
    // exactly and 56 need two, just as 119 fill two and 120 need three.
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        std::string message(size, '\0');
        for (char &c : message)
            c = static_cast<char>(random());
        std::string whole = Tav_MD5_Hash_String(message);
        for (int round = 0; round < 20; ++round)
            ASSERT_EQ(hashInChunks(message, random), whole) << size;
    }
}

TEST(Md5Digest, AgreesWithMd5sumInRandomChunks)
{
    if (std::system("command -v md5sum >/dev/null 2>&1") != 0)
        ZEL_MISSING_PEER("md5sum not installed");
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folderTemplate[] = "/tmp/zel-md5-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
    const bool haveProbe = access(probe.c_str(), X_OK) == 0;
    if (!haveProbe)
        std::printf("zel-probe not built: only the library is compared\n");

    // One file per message size; md5sum reads them all in one run.
    constexpr size_t kLargest = 200;
    std::mt19937 random(4242);
    std::vector<std::string> messages;
    for (size_t size = 0; size <= kLargest; ++size) {
        std::string message(size, '\0');
        for (char &c : message)
            c = static_cast<char>(random());
        FILE *file = std::fopen((folder + "/" + std::to_string(size)).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(message.data(), 1, message.size(), file), message.size());
        std::fclose(file);
        messages.push_back(message);
    }
    std::map<size_t, std::string> expected;
    // The cd keeps folder names out of md5sum's output. The shell sorts the names as text (0, 1,
    // 10, 100), so results are stored by size and not by line order.
    FILE *pipe = popen(("cd " + folder + " && md5sum *").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        size_t blank = text.find("  ");
        // The digest takes 32 characters and two blanks follow, so the file name, which is the
        // message size, starts at 34.
        if (blank == 32)
            expected[std::stoul(text.substr(34))] = text.substr(0, 32);
    }
    pclose(pipe);
    // Without all 201 entries, expected[size] below would quietly insert an empty string for a
    // missing size.
    ASSERT_EQ(expected.size(), kLargest + 1);

    for (size_t size = 0; size <= kLargest; ++size) {
        EXPECT_EQ(hashInChunks(messages[size], random), expected[size]) << size;
        // Each probe check starts a process, so only sizes 0, 25, 50 and so on up to 200 get one.
        if (haveProbe && size % 25 == 0) {
            std::string path = folder + "/" + std::to_string(size);
            EXPECT_EQ(firstWordOf(probe + " md5 " + path), expected[size]) << size;
        }
    }
    // rmdir removes only an empty folder, so the files go first.
    for (size_t size = 0; size <= kLargest; ++size)
        std::remove((folder + "/" + std::to_string(size)).c_str());
    rmdir(folder.c_str());
}

TEST(Md5Fuzz, RandomUpdatesUnderSanitizers)
{
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        std::string message(random() % 300, '\0');
        for (char &c : message)
            c = static_cast<char>(random());
        ASSERT_EQ(hashInChunks(message, random), Tav_MD5_Hash_String(message)) << round;
    }
    // Null data with a length adds nothing instead of reading through null.
    TAV_MD5_CTX ctx;
    Tav_MD5_Init(&ctx);
    Tav_MD5_Update(&ctx, nullptr, 10);
    Tav_MD5_Final(&ctx);
    // This is the digest of the empty message, so the 10 was not added to the bit count either.
    EXPECT_EQ(Tav_MD5_Hexstring(&static_cast<const TAV_MD5_CTX &>(ctx)), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
