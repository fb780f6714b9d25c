// The record corpus of ibm/tests/data/3270/corpus against s3270: each case
// is a series of host records; the engine must show the screen text, cursor
// and field attributes that s3270 shows for the same records, sent by the
// loopback TN3270 host, except where a case says it differs ("#! differs:
// WHY"); then its "#=" lines pin what the engine shows instead.
//
// Case files: "# " comments, "#! model N" (the engine's model number, s3270
// gets 3278-(N+1)), "#! ext" (extended attributes), "#! tn3270e" (the host
// agrees TN3270E and puts a header before each record), "#= cursor R C",
// "#= row N TEXT", "#= fields [ADDR ATTR]...", then one record per line in
// hexadecimal.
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

#include "ibm/tests/tn3270_test_support.h"
#include "support/tests/command_output.h"
#include "support/tests/missing_peer.h"

namespace {

// Plays recorded host data streams into the engine's screen and checks the resulting text, cursor
// and field attributes. Case files are parsed into records, flags and pins; one path renders a
// case through the engine, the other runs a Python script that drives s3270, and both yield the
// same line-based text, so plain string comparison suffices. Pins are checked without s3270, while
// the corpus comparison needs it.
const std::string kDataDir = std::string(ZEL_TEST_DATA_DIR) + "/data/3270";

struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> records;
    int model = 1;
    // Passed to both sides, as the second argument of the engine's screen and as --ext for s3270,
    // so that the two views stay comparable.
    bool extended = false;
    bool tn3270e = false;
    // A non-empty reason turns the comparison with s3270 from "must be equal" into "must not be
    // equal".
    std::string differs;
    std::vector<std::string> pins;
};

// Directives are matched before the general '#' test, which drops every other line starting with
// '#' as a comment. Records stay as hexadecimal text here and become bytes only when the engine
// plays them.
Case loadCase(const std::filesystem::path &path)
{
    Case c;
    c.name = path.stem().string();
    c.path = path.string();
    std::ifstream in(c.path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#! model ", 0) == 0)
            c.model = std::atoi(line.c_str() + 9);
        else if (line == "#! ext")
            c.extended = true;
        else if (line == "#! tn3270e")
            c.tn3270e = true;
        else if (line.rfind("#! differs: ", 0) == 0)
            c.differs = line.substr(12);
        else if (line.rfind("#= ", 0) == 0)
            c.pins.push_back(line.substr(3));
        else if (!line.empty() && line[0] != '#')
            c.records.push_back(line);
    }
    return c;
}

std::vector<Case> loadCorpus()
{
    std::vector<Case> cases;
    for (const auto &entry : std::filesystem::directory_iterator(kDataDir + "/corpus"))
        if (entry.path().extension() == ".hex")
            cases.push_back(loadCase(entry.path()));
    // Directory iteration has no specified order; sorting by name keeps the order of runs and
    // failures stable.
    std::sort(cases.begin(), cases.end(), [](const Case &a, const Case &b) { return a.name < b.name; });
    return cases;
}

std::string engineView(const Case &c)
{
    tn3270test::Screen screen(c.model, c.extended ? 1 : 0);
    for (const std::string &record : c.records) {
        std::vector<uint8_t> bytes = tn3270test::fromHex(record);
        // Five zero bytes stand in front as the TN3270E header, matching the --tn3270e run of
        // s3270.
        if (c.tn3270e)
            bytes.insert(bytes.begin(), 5, 0x00);
        screen.hostRecord(bytes);
    }
    return tn3270test::view(screen.te);
}

struct Reference {
    // Starts as a failure value, so only a command that reports 0 counts as an answer.
    int status = -1;
    std::string view;
};

Reference s3270View(const Case &c)
{
    // The engine's model number is one lower than s3270's: the default 1 becomes --model 2.
    std::string command =
        "python3 '" + kDataDir + "/s3270_view.py' '" + c.path + "' --model " + std::to_string(c.model + 1);
    if (c.extended)
        command += " --ext";
    if (c.tn3270e)
        command += " --tn3270e";
    // Error output joins the view, so a failed run prints its cause in the assertion message.
    command += " 2>&1";
    Reference reference;
    reference.view = testsupport::commandOutput(command, &reference.status);
    return reference;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

TEST(Tn3270Corpus, PinnedDifferencesShowWhatTheEngineShows)
{
    for (const Case &c : loadCorpus()) {
        if (c.pins.empty())
            continue;
        SCOPED_TRACE(c.name);
        const std::vector<std::string> shown = lines(engineView(c));
        ASSERT_GE(shown.size(), 2u);
        const auto fieldsAt = std::find(shown.begin(), shown.end(), "fields");
        for (const std::string &pin : c.pins) {
            if (pin.rfind("cursor ", 0) == 0) {
                EXPECT_EQ(shown[0], pin);
            } else if (pin.rfind("row ", 0) == 0) {
                // For "row 3 ABC" the number starts at index 4 and the space is found at 5,
                // leaving "ABC". Further leading spaces belong to the text, and a pin with no text
                // expects an empty row.
                const size_t space = pin.find(' ', 4);
                const int row = std::atoi(pin.c_str() + 4);
                const std::string text = space == std::string::npos ? "" : pin.substr(space + 1);
                ASSERT_LT(static_cast<size_t>(row + 1), shown.size());
                EXPECT_EQ(shown[static_cast<size_t>(row) + 1], text) << "row " << row;
            } else if (pin.rfind("fields", 0) == 0) {
                std::string listed;
                // The view lists one field per line after "fields"; joined with spaces, "0 e0" and
                // "80 c0" match the pin "fields 0 e0 80 c0".
                for (auto it = fieldsAt + 1; it < shown.end(); ++it)
                    listed += (listed.empty() ? "" : " ") + *it;
                EXPECT_EQ(listed, pin.size() > 7 ? pin.substr(7) : "");
            } else {
                ADD_FAILURE() << "unknown pin " << pin;
            }
        }
    }
}

TEST(Tn3270Corpus, ScreensAreThoseS3270Shows)
{
    if (std::system("command -v s3270 >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        ZEL_MISSING_PEER("s3270 or python3 is not installed");
    const std::vector<Case> cases = loadCorpus();
    ASSERT_FALSE(cases.empty());
    // Four at a time: each runs a host and an s3270 of its own.
    std::vector<Reference> references(cases.size());
    // Collecting all four results before the next batch bounds the running processes. The threads
    // hold references into cases, which outlives them.
    for (size_t first = 0; first < cases.size(); first += 4) {
        std::vector<std::future<Reference>> running;
        for (size_t i = first; i < cases.size() && i < first + 4; ++i)
            running.push_back(std::async(std::launch::async, s3270View, std::cref(cases[i])));
        for (size_t i = first; i < cases.size() && i < first + 4; ++i)
            references[i] = running[i - first].get();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string ours = engineView(c);
        if (!c.differs.empty()) {
            // The difference is real: s3270, where it answers, shows otherwise.
            if (references[i].status == 0) {
                EXPECT_NE(ours, references[i].view) << "no longer differs: " << c.differs;
            }
            continue;
        }
        ASSERT_EQ(references[i].status, 0) << references[i].view;
        EXPECT_EQ(ours, references[i].view);
    }
}

TEST(Tn3270Corpus, HelloIsShownAsS3270ShowsIt)
{
    const std::string record = "f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c1 50 1d 40 13";
    tn3270test::Screen screen;
    screen.hostRecord(tn3270test::fromHex(record));
    // The field attribute at address 0 takes a blank position, so the text starts in column 1.
    EXPECT_EQ(screen.row(0), " HELLO");
    EXPECT_EQ(screen.te->CursorAddress, 81);  // row 1, column 1
    EXPECT_EQ(tn3270_screen_fields(screen.te), (std::vector<std::pair<int, int>>{{0, 0xE0}, {80, 0xC0}}));

    if (std::system("command -v s3270 >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        ZEL_MISSING_PEER("s3270 or python3 is not installed");
    for (bool tn3270e : {false, true}) {
        SCOPED_TRACE(tn3270e ? "TN3270E" : "TN3270");
        Case c = loadCase(kDataDir + "/corpus/hello.hex");
        c.tn3270e = tn3270e;
        const Reference reference = s3270View(c);
        ASSERT_EQ(reference.status, 0) << reference.view;
        const std::vector<std::string> shown = lines(reference.view);
        // One cursor line, 24 rows, the "fields" line and two fields make 28.
        ASSERT_GE(shown.size(), 28u);
        EXPECT_EQ(shown[0], "cursor 1 1");
        EXPECT_EQ(shown[1], " HELLO");
        EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()), (std::vector<std::string>{"0 e0", "80 c0"}));
        EXPECT_EQ(engineView(c), reference.view);
    }
}

}  // namespace
