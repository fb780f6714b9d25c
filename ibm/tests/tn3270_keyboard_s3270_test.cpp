// Field editing against s3270: the cases of ibm/tests/data/3270/keys are host
// records followed by keyboard actions ("#> ACTION", in s3270's names); the
// engine, fed the same records and the matching keys, must show the same
// screen, cursor and field attributes (MDT bits included) as s3270.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ibm/tests/tn3270_test_support.h"

namespace {

const std::string kDataDir = std::string(ZEL_TEST_DATA_DIR) + "/data/3270";

// The engine's key for an s3270 action; String("...") types its text.
void act(te3270 *te, const std::string &action) {
    if (action.rfind("String(\"", 0) == 0) {
        for (size_t i = 8; i < action.size() && action[i] != '"'; ++i)
            emu_input(te, 512 + static_cast<unsigned char>(action[i]));
        return;
    }
    struct Key {
        const char *name;
        int code;
        int erases;
    };
    static const Key keys[] = {{"Tab", 9, 0},         {"BackTab", 1147, 0},     {"Home", 280, 0},
                               {"Newline", 1153, 0},  {"Delete", 301, 0},       {"BackSpace", 319, 0},
                               {"Erase", 319, 1},     {"EraseEOF", 1150, 0},    {"EraseInput", 1149, 0},
                               {"Insert", 300, 0},    {"Reset", 1174, 0},       {"Dup", 1163, 0},
                               {"FieldMark", 1162, 0}, {"Left", 279, 0},        {"Right", 278, 0},
                               {"Up", 276, 0},        {"Down", 277, 0}};
    for (const Key &key : keys) {
        if (action == key.name) {
            te->BackspaceErases = static_cast<uint8_t>(key.erases);
            emu_input(te, key.code);
            return;
        }
    }
    ADD_FAILURE() << "no key for " << action;
}

std::string engineView(const std::string &path) {
    tn3270test::Screen screen(1, 0);
    screen.te->SilenceBell = 1;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> actions;
    while (std::getline(in, line)) {
        if (line.rfind("#> ", 0) == 0)
            actions.push_back(line.substr(3));
        else if (!line.empty() && line[0] != '#')
            screen.hostRecord(tn3270test::fromHex(line));
    }
    for (const std::string &action : actions) act(screen.te, action);
    return tn3270test::view(screen.te);
}

std::string s3270View(const std::string &path, int *status) {
    const std::string command = "python3 '" + kDataDir + "/s3270_view.py' '" + path + "' --model 2 2>&1";
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

TEST(Tn3270KeyboardS3270, FieldEditingIsThatOfS3270) {
    if (std::system("command -v s3270 >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "s3270 or python3 is not installed";
    int cases = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kDataDir + "/keys")) {
        if (entry.path().extension() != ".hex") continue;
        ++cases;
        SCOPED_TRACE(entry.path().filename().string());
        int status = -1;
        const std::string reference = s3270View(entry.path().string(), &status);
        ASSERT_EQ(status, 0) << reference;
        EXPECT_EQ(engineView(entry.path().string()), reference);
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
