// Streams of cursor motion, erasing, insertion and deletion, regions, wrap,
// tabs and renditions replayed on a VT220 of 24 x 80: the screen and cursor
// must be those that python3-pyte shows for the same bytes (data/vt/*.screen,
// written by data/vt/make_corpus.py), whether the bytes are fed here or to
// the zel-replay program.
#include <dirent.h>

#include <cstdio>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "terminal/tests/vt_test_support.h"
#include "support/tests/command_output.h"

namespace {

std::string corpusDir()
{
    return std::string(ZEL_TEST_DATA_DIR) + "/data/vt";
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> streamNames()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(corpusDir().c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

using VtCorpus = VtFixture;

TEST_F(VtCorpus, SameScreenAsPyte)
{
    std::vector<std::string> names = streamNames();
    ASSERT_FALSE(names.empty()) << corpusDir();
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        use(EM_VT220);
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
        te->mbmode = 1;
        feed(readFile(corpusDir() + "/" + name + ".bin"));
        std::ostringstream got;
        got << "cursor " << te->crow << " " << te->ccol << "\n";
        for (int r = 0; r < te->rows; ++r)
            got << text(r) << "\n";
        EXPECT_EQ(got.str(), readFile(corpusDir() + "/" + name + ".screen"));
    }
}

#ifdef ZEL_REPLAY_PROGRAM
// The program runs a terminal of its own from scratch: sizing, clearing and
// the cursor's start are its own, so this catches what the direct feed
// cannot.
std::string replayOutput(const std::string &stream)
{
    std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + ZEL_REPLAY_PROGRAM +
        "' --emu VT220 --rows 24 --cols 80 '" + stream + "' 2>/dev/null";
    int status = -1;
    std::string out = testsupport::commandOutput(command, &status);
    EXPECT_EQ(status, 0) << command;
    return out;
}

TEST(VtCorpusReplay, SameScreenAsPyteThroughZelReplay)
{
    std::vector<std::string> names = streamNames();
    ASSERT_FALSE(names.empty()) << corpusDir();
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(replayOutput(corpusDir() + "/" + name + ".bin"), readFile(corpusDir() + "/" + name + ".screen"));
    }
}
#endif

}  // namespace
