// The replies of ibm/tests/data/3270/replies against s3270: each case is a
// series of host records ending in read commands; the engine must send the
// records s3270 sends to the same loopback host, byte for byte.
//
// Case files: "# " comments, "#! model N" (the engine's model number, s3270
// gets 3278-(N+1)), "#! tn3270e", then one record per line in hexadecimal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/tests/tn3270_reply_support.h"
#include "ibm/tests/tn3270_test_support.h"

namespace {

const std::string kDataDir = std::string(ZEL_TEST_DATA_DIR) + "/data/3270";

struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> records;
    int model = 1;
    bool tn3270e = false;
};

std::vector<Case> loadCases() {
    std::vector<Case> cases;
    for (const auto &entry : std::filesystem::directory_iterator(kDataDir + "/replies")) {
        if (entry.path().extension() != ".hex") continue;
        Case c;
        c.name = entry.path().stem().string();
        c.path = entry.path().string();
        std::ifstream in(c.path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#! model ", 0) == 0) c.model = std::atoi(line.c_str() + 9);
            else if (line == "#! tn3270e") c.tn3270e = true;
            else if (!line.empty() && line[0] != '#') c.records.push_back(line);
        }
        cases.push_back(c);
    }
    std::sort(cases.begin(), cases.end(), [](const Case &a, const Case &b) { return a.name < b.name; });
    return cases;
}

std::string hexLine(const std::vector<uint8_t> &bytes) {
    std::string out = ">";
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, " %02x", b);
        out += part;
    }
    return out;
}

std::string engineReplies(const Case &c) {
    tn3270test::Screen screen(c.model);
    tn3270test::Recorder recorder;
    IbmHost table;
    table.send = &tn3270test::Recorder::send;
    table.send_raw = &tn3270test::Recorder::sendRaw;
    table.is_connected = &tn3270test::Recorder::isConnected;
    screen.te->owner = &recorder;
    screen.te->host = &table;
    screen.te->In3270 = 1;
    for (const std::string &record : c.records) {
        std::vector<uint8_t> bytes = tn3270test::fromHex(record);
        if (c.tn3270e) bytes.insert(bytes.begin(), 5, 0x00);
        screen.hostRecord(bytes);
    }
    std::string out;
    for (const auto &record : recorder.records()) out += hexLine(record) + "\n";
    return out;
}

std::string s3270Replies(const Case &c, int *status) {
    std::string command = "python3 '" + kDataDir + "/s3270_view.py' '" + c.path + "' --replies --model " +
                          std::to_string(c.model + 1) + (c.tn3270e ? " --tn3270e" : "") + " 2>&1";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    if (*status != 0) return output;
    std::string replies;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("> ", 0) == 0) replies += line + "\n";
    return replies;
}

TEST(Tn3270Replies, EqualToWhatS3270Sends) {
    if (std::system("command -v s3270 >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "s3270 or python3 is not installed";
    const std::vector<Case> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::string reference = s3270Replies(c, &status);
        ASSERT_EQ(status, 0) << reference;
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(engineReplies(c), reference);
    }
}

}  // namespace
