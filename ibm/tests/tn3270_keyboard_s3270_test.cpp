// Field editing against s3270: the cases of ibm/tests/data/3270/keys are host
// records followed by keyboard actions ("#> ACTION", in s3270's names); the
// engine, fed the same records and the matching keys, must show the same
// screen, cursor and field attributes (MDT bits included) as s3270, except
// where a case says it differs ("#! differs: WHY"); its "#= cursor R C" and
// "#= row N TEXT" lines pin what the engine shows instead.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/tests/tn3270_s3270_case.h"
#include "ibm/tests/tn3270_test_support.h"
#include "support/tests/command_output.h"
#include "support/tests/missing_peer.h"

namespace {

// Holds the keys directory with the cases and the s3270_view.py script that runs them through
// s3270.
const std::string kDataDir = std::string(ZEL_TEST_DATA_DIR) + "/data/3270";

// Plays a case on a fresh screen and returns the result as text: the cursor line first, then the
// rows. The bell is silenced because cases may press keys that are refused.
std::string engineView(const std::string &path)
{
    tn3270test::Screen screen(1, 0);
    screen.te->SilenceBell = 1;
    tn3270test::Recorder recorder;
    tn3270test::play(screen, recorder, tn3270test::S3270Case::load(path), false);
    return tn3270test::view(screen.te);
}

// Standard error is folded into the output so that a failed run can print its reason.
std::string s3270View(const std::string &path, int *status)
{
    const std::string command = "python3 '" + kDataDir + "/s3270_view.py' '" + path + "' --model 2 2>&1";
    return testsupport::commandOutput(command, status);
}

struct Pins {
    std::string differs;
    std::vector<std::string> lines;
};

// Collects the marks that start a line; the same text further in is ignored. Pins keep their file
// order, and a repeated differs line replaces the earlier one. An empty differs means the case
// must match s3270.
Pins pinsOf(const std::string &path)
{
    Pins pins;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#! differs: ", 0) == 0)
            pins.differs = line.substr(12);
        else if (line.rfind("#= ", 0) == 0)
            pins.lines.push_back(line.substr(3));
    }
    return pins;
}

// Takes .hex files directly in the directory, in no fixed order. A missing directory throws.
std::vector<std::string> caseFiles()
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(kDataDir + "/keys"))
        if (entry.path().extension() == ".hex")
            files.push_back(entry.path().string());
    return files;
}

// Needs neither s3270 nor python3, so the known differences are checked on machines without them
// too.
TEST(Tn3270KeyboardS3270, PinnedDifferencesShowWhatTheEngineShows)
{
    for (const std::string &path : caseFiles()) {
        const Pins pins = pinsOf(path);
        if (pins.differs.empty())
            continue;
        SCOPED_TRACE(path);
        ASSERT_FALSE(pins.lines.empty()) << "a difference without pins";
        std::istringstream shown(engineView(path));
        std::vector<std::string> lines;
        for (std::string line; std::getline(shown, line);)
            lines.push_back(line);
        for (const std::string &pin : pins.lines) {
            if (pin.rfind("cursor ", 0) == 0) {
                EXPECT_EQ(lines.at(0), pin);
            } else if (pin.rfind("row ", 0) == 0) {
                // The search starts behind "row ", so it finds the space after the number. For
                // "row 3 AB" the number is 3 and the text AB; "row 3" alone expects an empty row.
                const size_t space = pin.find(' ', 4);
                const size_t row = static_cast<size_t>(std::atoi(pin.c_str() + 4));
                ASSERT_LT(row + 1, lines.size());
                EXPECT_EQ(lines[row + 1], space == std::string::npos ? "" : pin.substr(space + 1)) << pin;
            } else {
                ADD_FAILURE() << "unknown pin " << pin;
            }
        }
    }
}

TEST(Tn3270KeyboardS3270, FieldEditingIsThatOfS3270)
{
    if (std::system("command -v s3270 >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        ZEL_MISSING_PEER("s3270 or python3 is not installed");
    const std::vector<std::string> files = caseFiles();
    // Without this an empty directory would let the test pass with nothing compared.
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        int status = -1;
        const std::string reference = s3270View(path, &status);
        // Checked before comparing, since the output of a failed run is an error text, which would
        // count as a difference.
        ASSERT_EQ(status, 0) << reference;
        const Pins pins = pinsOf(path);
        if (pins.differs.empty()) {
            EXPECT_EQ(engineView(path), reference);
        } else {
            // A case marked as differing must still differ: once the engine agrees with s3270 this
            // fails, and the mark and its pins have to go.
            EXPECT_NE(engineView(path), reference) << "no longer differs: " << pins.differs;
        }
    }
}

}  // namespace
