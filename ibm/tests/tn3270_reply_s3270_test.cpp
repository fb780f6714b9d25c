// The replies of ibm/tests/data/3270/replies against s3270: each case is a
// series of host records (read commands among them), keyboard actions and
// the host's later records; the engine must send the records s3270 sends to
// the same loopback host, byte for byte.
//
// Case files: "# " comments, "#! model N" (the engine's model number, s3270
// gets 3278-(N+1)), "#! tn3270e", one record per line in hexadecimal, "#>"
// actions and "#<" later records (ibm/tests/tn3270_s3270_case.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ibm/tests/tn3270_reply_support.h"
#include "ibm/tests/tn3270_s3270_case.h"
#include "ibm/tests/tn3270_test_support.h"
#include "support/tests/command_output.h"
#include "support/tests/missing_peer.h"

namespace {

const std::string kDataDir = std::string(ZEL_TEST_DATA_DIR) + "/data/3270";

struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> records;
    int model = 1;
    bool tn3270e = false;
};

std::vector<Case> loadCases()
{
    std::vector<Case> cases;
    for (const auto &entry : std::filesystem::directory_iterator(kDataDir + "/replies")) {
        if (entry.path().extension() != ".hex")
            continue;
        Case c;
        c.name = entry.path().stem().string();
        c.path = entry.path().string();
        std::ifstream in(c.path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#! model ", 0) == 0)
                c.model = std::atoi(line.c_str() + 9);
            else if (line == "#! tn3270e")
                c.tn3270e = true;
            else if (!line.empty() && line[0] != '#')
                c.records.push_back(line);
        }
        cases.push_back(c);
    }
    std::sort(cases.begin(), cases.end(), [](const Case &a, const Case &b) { return a.name < b.name; });
    return cases;
}

std::string hexLine(const std::vector<uint8_t> &bytes)
{
    std::string out = ">";
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, " %02x", b);
        out += part;
    }
    return out;
}

std::string engineReplies(const Case &c)
{
    tn3270test::Screen screen(c.model);
    screen.te->SilenceBell = 1;
    tn3270test::Recorder recorder;
    tn3270test::play(screen, recorder, tn3270test::S3270Case::load(c.path), c.tn3270e);
    std::string out;
    for (const auto &record : recorder.records())
        out += hexLine(record) + "\n";
    return out;
}

std::string s3270Replies(const Case &c, int *status)
{
    std::string command = "python3 '" + kDataDir + "/s3270_view.py' '" + c.path + "' --replies --model " +
        std::to_string(c.model + 1) + (c.tn3270e ? " --tn3270e" : "") + " 2>&1";
    std::string output = testsupport::commandOutput(command, status);
    if (*status != 0)
        return output;
    std::string replies;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("> ", 0) == 0)
            replies += line + "\n";
    return replies;
}

bool s3270Missing()
{
    return std::system("command -v s3270 >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0;
}

// Each case against s3270, four at a time (each runs a host and an s3270).
void compare(const std::vector<Case> &cases)
{
    std::vector<std::pair<int, std::string>> references(cases.size());
    for (size_t first = 0; first < cases.size(); first += 4) {
        std::vector<std::future<std::pair<int, std::string>>> running;
        for (size_t i = first; i < cases.size() && i < first + 4; ++i) {
            running.push_back(std::async(std::launch::async, [&cases, i] {
                int status = -1;
                std::string replies = s3270Replies(cases[i], &status);
                return std::make_pair(status, replies);
            }));
        }
        for (size_t i = first; i < cases.size() && i < first + 4; ++i)
            references[i] = running[i - first].get();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(references[i].first, 0) << references[i].second;
        ASSERT_FALSE(references[i].second.empty());
        EXPECT_EQ(engineReplies(cases[i]), references[i].second);
    }
}

TEST(Tn3270Replies, EqualToWhatS3270Sends)
{
    if (s3270Missing())
        ZEL_MISSING_PEER("s3270 or python3 is not installed");
    const std::vector<Case> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    compare(cases);
}

// Every attention key on a screen with a modified field: its own reply, then
// the host's Read Modified (short after PA keys and Clear) and Read Modified
// All (never short), then the keyboard restored.
TEST(Tn3270Replies, AttentionKeysAndTheReadsAfterThemAreThoseOfS3270)
{
    if (s3270Missing())
        ZEL_MISSING_PEER("s3270 or python3 is not installed");
    std::vector<std::string> keys = {"Enter", "Clear", "PA(1)", "PA(2)", "PA(3)"};
    for (int n = 1; n <= 24; ++n)
        keys.push_back("PF(" + std::to_string(n) + ")");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zel-aid-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Case> cases;
    for (const std::string &key : keys) {
        Case c;
        c.name = key;
        c.path = (folder / (std::to_string(cases.size()) + ".hex")).string();
        std::ofstream(c.path) << "# A field at 80 (cursor after it), another protected with text.\n"
                                 "f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c1 50 1d 40 11 c3 f0 1d 40 13\n"
                                 "#> String(\"AB\")\n#> Tab\n#> String(\"C\")\n#> Left\n#> "
                              << key << "\n#< f6\n#< 6e\n#< f1 c2\n";
        cases.push_back(c);
    }
    compare(cases);
    std::filesystem::remove_all(folder);
}

// HELLO, AB typed into its input field, Enter: the record of the 3270
// standard, and what s3270 sends for String(AB) and Enter(); the same behind
// a TN3270E header.
TEST(Tn3270Replies, HelloAbEnterIsTheRecordS3270Sends)
{
    const std::string hello = "f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c1 50 1d 40 13";
    const std::string wanted = "7d c1 d3 11 c1 d1 c1 c2";
    for (bool tn3270e : {false, true}) {
        SCOPED_TRACE(tn3270e ? "TN3270E" : "TN3270");
        tn3270test::Screen screen;
        tn3270test::Recorder recorder;
        tn3270test::S3270Case keys;
        keys.records.push_back(tn3270test::fromHex(hello));
        keys.actions = {"String(\"AB\")", "Enter"};
        tn3270test::play(screen, recorder, keys, tn3270e);
        const std::string header = tn3270e ? "00 00 00 00 00 " : "";
        std::vector<uint8_t> wire = tn3270test::fromHex(header + wanted + " ff ef");
        EXPECT_EQ(recorder.wire, wire);
    }
    if (s3270Missing())
        ZEL_MISSING_PEER("s3270 or python3 is not installed");
    Case c;
    c.name = "hello_enter";
    c.path = kDataDir + "/replies/hello_enter.hex";
    for (bool tn3270e : {false, true}) {
        SCOPED_TRACE(tn3270e ? "TN3270E" : "TN3270");
        c.tn3270e = tn3270e;
        int status = -1;
        const std::string reference = s3270Replies(c, &status);
        ASSERT_EQ(status, 0) << reference;
        EXPECT_EQ(reference, "> " + std::string(tn3270e ? "00 00 00 00 00 " : "") + wanted + "\n");
    }
}

}  // namespace
