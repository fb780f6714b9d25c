#include "support/trace.h"

#include "support/tests/filling_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <vector>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TE_Trace_SetMask(0);
        TE_Trace_SetRoute(0);
        TE_Trace_SetShowTraceTime(1);
        // Leave the line-start flag set for every case.
        TE_Trace_Output("\n");
    }
    void TearDown() override
    {
        TE_Trace_SetMask(0);
        TE_Trace_SetRoute(0);
        TE_Trace_SetShowTraceTime(1);
        if (!filePath.empty())
            std::remove(filePath.c_str());
    }
    std::string tempFile()
    {
        char name[] = "/tmp/zel-trace-XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        filePath = name;
        return filePath;
    }
    static std::string readFile(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string filePath;
};

const std::regex kStampedLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (.*))");

TEST_F(TraceTest, MaskMustShareABit)
{
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_DEBUGGER);
    TE_Trace_SetShowTraceTime(0);
    testing::internal::CaptureStderr();
    TE_Trace(0x200000, "hidden\n");
    TE_Trace(0x200040, "shown %d\n", 7);
    TE_Trace(0, "never\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown 7\n");
}

TEST_F(TraceTest, NoRouteWritesNothing)
{
    TE_Trace_SetMask(-1);
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "x\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TraceTest, PiecesOfALineShareOneStamp)
{
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "a");
    TE_Trace(0x40, "b\n");
    TE_Trace(0x40, "c\n");
    std::string out = testing::internal::GetCapturedStderr();
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> bodies;
    while (std::getline(lines, line)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kStampedLine)) << line;
        bodies.push_back(match[1]);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"ab", "c"}));
}

TEST_F(TraceTest, FileAndStderrEachGetTheirOwnStamp)
{
    std::string path = tempFile();
    TE_Trace_SetOutputFile(path.c_str());
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_FILE | TRACE_ROUTE_DEBUGGER);
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "both\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::smatch match;
    std::string fileText = readFile(path);
    ASSERT_FALSE(fileText.empty());
    fileText.pop_back();
    err.pop_back();
    ASSERT_TRUE(std::regex_match(err, match, kStampedLine));
    EXPECT_EQ(match[1], "both");
    ASSERT_TRUE(std::regex_match(fileText, match, kStampedLine));
    EXPECT_EQ(match[1], "both");
}

TEST_F(TraceTest, ChangingTheMaskReopensAndAppends)
{
    std::string path = tempFile();
    TE_Trace_SetOutputFile(path.c_str());
    TE_Trace_SetShowTraceTime(0);
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    TE_Trace(0x40, "one\n");
    TE_Trace_SetMask(0x41);
    TE_Trace(0x1, "two\n");
    TE_Trace_SetOutputFile(nullptr);  // ignored: path and file stay
    TE_Trace(0x1, "three\n");
    EXPECT_EQ(readFile(path), "one\ntwo\nthree\n");
}

TEST_F(TraceTest, LongTextsAreNotCut)
{
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_DEBUGGER);
    TE_Trace_SetShowTraceTime(0);
    std::string longText(5000, 'x');
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "%s|\n", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), longText + "|\n");
}

// Runs body as a user other than root when the test runs as root: a folder
// or a file mode stops no superuser. What body returns comes back.
std::string asPlainUser(const std::function<std::string()> &body)
{
    if (geteuid() != 0)
        return body();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const std::string out = body();
        for (size_t done = 0; done < out.size();) {
            ssize_t wrote = write(pipeEnds[1], out.data() + done, out.size() - done);
            if (wrote <= 0)
                _exit(4);
            done += static_cast<size_t>(wrote);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        out.append(chunk, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return out;
}

std::vector<std::string> g_refusals;

// A trace file that cannot be opened (its folder is gone, or the user may not
// write the folder or the file) used to drop every trace without a word. It
// is told once, on standard error and in the session's box, the traces go to
// standard error, and the Debug menu's folder question finds the same reason
// before anything is traced.
TEST_F(TraceTest, AnUnopenableTraceFileIsToldOnceAndTheTracesGoToStandardError)
{
    char made[] = "/tmp/zel-trace-open-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/read-only").c_str(), 0555), 0);
    const std::string closed = folder + "/closed.txt";
    std::ofstream(closed) << "";
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    // The file is the user's own: another user's is refused as such.
    if (geteuid() == 0)
        ASSERT_EQ(chown(closed.c_str(), 65534, 65534), 0);
    struct Case {
        const char *name;
        std::string path;
        std::string why;
    };
    const std::string denied = std::string("it cannot be opened (") + std::strerror(EACCES) + ")";
    const Case cases[] = {
        {"no such folder", folder + "/gone/debug.txt",
         std::string("it cannot be opened (") + std::strerror(ENOENT) + ")"},
        {"a folder the user may not write", folder + "/read-only/debug.txt", denied},
        {"a file of mode 0000", closed, denied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = asPlainUser([&] {
            g_refusals.clear();
            TE_Trace_SetFileRefusedHandler([](const char *title, const char *message) {
                g_refusals.push_back(std::string(title) + ": " + message);
            });
            TE_Trace_SetOutputFile(c.path.c_str());
            TE_Trace_SetMask(0x40);
            TE_Trace_SetRoute(TRACE_ROUTE_FILE);
            TE_Trace_SetShowTraceTime(0);
            testing::internal::CaptureStderr();
            TE_Trace(0x40, "first line\n");
            TE_Trace(0x40, "second line\n");
            std::string err = testing::internal::GetCapturedStderr();
            TE_Trace_SetRoute(0);
            TE_Trace_SetFileRefusedHandler(nullptr);
            std::string boxes;
            for (const std::string &refusal : g_refusals)
                boxes += refusal + "\x02";
            return err + "\x01" + boxes + "\x01" + TE_Trace_FileProblem(c.path.c_str());
        });
        const size_t first = out.find('\x01');
        const size_t second = out.find('\x01', first + 1);
        ASSERT_NE(second, std::string::npos) << out;
        const std::string err = out.substr(0, first);
        const std::string boxes = out.substr(first + 1, second - first - 1);
        const std::string problem = out.substr(second + 1);
        EXPECT_NE(err.find("first line\nsecond line\n"), std::string::npos) << err;
        const std::string told =
            "The trace file " + c.path + " was not written: " + c.why + ". Traces go to standard error instead.";
        EXPECT_NE(err.find(told), std::string::npos) << err;
        EXPECT_EQ(err.find(told), err.rfind(told)) << err;
        EXPECT_EQ(boxes.rfind("Trace file not used: " + told, 0), 0u) << boxes;
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\x02'), 1) << boxes;
        EXPECT_EQ(problem, c.why);
    }
    // Nothing was made, and the closed file was not opened up.
    struct stat info;
    EXPECT_NE(lstat((folder + "/gone").c_str(), &info), 0);
    EXPECT_NE(lstat((folder + "/read-only/debug.txt").c_str(), &info), 0);
    ASSERT_EQ(stat(closed.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0u);
    EXPECT_EQ(info.st_size, 0);

    // A folder the user may write, and a file of theirs there, pass the
    // question; nothing is made by asking.
    const std::string fine = folder + "/fine";
    ASSERT_EQ(mkdir(fine.c_str(), 0777), 0);
    ASSERT_EQ(chmod(fine.c_str(), 0777), 0);
    EXPECT_EQ(asPlainUser([&] {
                  std::string answers = TE_Trace_FileProblem((fine + "/debug.txt").c_str());
                  std::ofstream(fine + "/own.txt") << "";
                  return answers + "|" + TE_Trace_FileProblem((fine + "/own.txt").c_str());
              }),
              "|");
    EXPECT_NE(lstat((fine + "/debug.txt").c_str(), &info), 0);
    unlink((fine + "/own.txt").c_str());
    rmdir(fine.c_str());
    unlink(closed.c_str());
    rmdir((folder + "/read-only").c_str());
    rmdir(folder.c_str());
}

struct DumpCase {
    const char *name;
    std::vector<unsigned char> bytes;
    bool ebcdic;
    std::string expected;  // without the header's time stamp
};

// The case's name stands for it in test listings, which would otherwise show
// its raw bytes, pointers included, and so differ from one run to the next.
void PrintTo(const DumpCase &c, std::ostream *out)
{
    *out << c.name;
}

class TraceDumpTest : public TraceTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(TraceDumpTest, WritesHeaderAndLines)
{
    const DumpCase &c = GetParam();
    TE_Trace_SetMask(0x100000);
    TE_Trace_SetRoute(TRACE_ROUTE_DEBUGGER);
    TE_Trace_SetShowTraceTime(0);
    testing::internal::CaptureStderr();
    if (c.ebcdic)
        TE_Trace_Data_EBC(0x100000, "rec", c.bytes.data(), c.bytes.size());
    else
        TE_Trace_Data(0x100000, "rec", c.bytes.data(), c.bytes.size());
    std::string out = testing::internal::GetCapturedStderr();
    // The header is stamped even with stamps off (it starts a line).
    std::smatch match;
    std::string firstLine = out.substr(0, out.find('\n'));
    ASSERT_TRUE(std::regex_match(firstLine, match, kStampedLine)) << firstLine;
    EXPECT_EQ(match[1].str() + out.substr(out.find('\n')), c.expected);
    EXPECT_EQ(TE_Trace_ShowTraceTime(), 0);
}

std::string pad(const std::string &hex)
{
    return hex + std::string(48 - hex.size(), ' ');
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, TraceDumpTest,
    ::testing::Values(
        DumpCase{"Empty", {}, false, "rec: 0 Bytes\n"},
        DumpCase{"ThreeBytes", {0x41, 0x42, 0x0D}, false, "rec: 3 Bytes\n" + pad("41 42 0D ") + " AB.\n"},
        DumpCase{"SeventeenBytes",
                 {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x80},
                 false,
                 "rec: 17 Bytes\n30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n" + pad("80 ") +
                     " .\n"},
        DumpCase{"Ebcdic", {0xC1, 0xC2, 0x40, 0x1C}, true, "rec: 4 Bytes\n" + pad("C1 C2 40 1C ") + " AB *\n"},
        DumpCase{"EbcdicShiftsAndRequiredSpace",
                 {0x0E, 0x41, 0x0F, 0xFF},
                 true,
                 "rec: 4 Bytes\n" + pad("0E 41 0F FF ") + " . . \n"}),
    [](const ::testing::TestParamInfo<DumpCase> &info) { return std::string(info.param.name); });

// Traced text may carry a host's bytes: on standard error and in the file,
// its control characters, and bytes that are no UTF-8, are written as
// escapes, so a banner cannot retitle or clear the terminal the program was
// started from. Line ends (LF, CR LF) and tabs stay as the trace's own layout.
TEST_F(TraceTest, ControlCharactersAreWrittenAsEscapes)
{
    struct Case {
        const char *name;
        std::string traced;
        std::string written;
    } cases[] = {
        {"a banner", "SSH-1.0-\x1b]0;PWNED\x07\x1b[2J\n", "SSH-1.0-\\x1B]0;PWNED\\x07\\x1B[2J\n"},
        {"line ends and tabs kept", "\tRECV: do Echo (1)\r\n", "\tRECV: do Echo (1)\r\n"},
        {"a lone CR, DEL and C1", "a\rb\x7f\xc2\x9b[2J\n", "a\\x0Db\\x7F\\u009B[2J\n"},
        {"other UTF-8 kept", "caf\xc3\xa9 \xc2\xa0\n", "caf\xc3\xa9 \xc2\xa0\n"},
        // A terminal with 8-bit controls takes 0x9B for CSI and 0x9D ... 0x9C
        // for an OSC: bytes that are no UTF-8 are written as escapes.
        {"bare C1 bytes",
         "SSH-1.0-C1\x9b"
         "2J\x9b"
         "31mRED\x9d"
         "0;T\x9c\n",
         "SSH-1.0-C1\\x9B2J\\x9B31mRED\\x9D0;T\\x9C\n"},
        {"other bytes that are no UTF-8",
         "caf\xe9 \xff cut \xe2\x82 overlong \xc0\xaf surrogate \xed\xa0\x80 end \xf0\x9f\n",
         "caf\\xE9 \\xFF cut \\xE2\\x82 overlong \\xC0\\xAF surrogate \\xED\\xA0\\x80 end \\xF0\\x9F\n"},
        {"a replacement character and an emoji kept", "\xef\xbf\xbd \xf0\x9f\x98\x80\n",
         "\xef\xbf\xbd \xf0\x9f\x98\x80\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempFile();
        TE_Trace_SetMask(0x40);
        TE_Trace_SetRoute(TRACE_ROUTE_STDERR | TRACE_ROUTE_FILE);
        TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetOutputFile(path.c_str());
        testing::internal::CaptureStderr();
        TE_Trace(0x40, "%s", c.traced.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
        EXPECT_EQ(readFile(path), c.written);
        TE_Trace_SetMask(0);  // closes the file
        std::remove(path.c_str());
    }
}

// The trace file holds what was typed: what stands at its name is written
// only when it is a regular file of this user's, and its mode is made 0600.
// Anything else is left as it was, said once on standard error and in the
// session's box, and the traces go to standard error instead.
TEST_F(TraceTest, ATraceFileThatIsNoRegularFileOfTheUsersIsLeftAloneAndToldOnce)
{
    char made[] = "/tmp/zel-trace-door-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    const std::string victim = folder + "/notes.txt";
    const std::string victimText = "my notes\n";
    struct passwd *other = getpwnam("zeltest");
    struct Case {
        const char *name;
        std::function<bool(const std::string &debug)> make;  // false: cannot be made here
        const char *why;
    };
    const Case cases[] = {
        {"a link to another file",
         [&](const std::string &debug) { return symlink(victim.c_str(), debug.c_str()) == 0; }, "symbolic link"},
        {"a named pipe", [&](const std::string &debug) { return mkfifo(debug.c_str(), 0600) == 0; },
         "it is a named pipe, not a regular file"},
        {"another user's file",
         [&](const std::string &debug) {
             if (geteuid() != 0 || !other)
                 return false;
             std::ofstream(debug) << "theirs\n";
             return chown(debug.c_str(), other->pw_uid, other->pw_gid) == 0 && chmod(debug.c_str(), 0666) == 0;
         },
         "it belongs to another user"},
        {"a folder", [&](const std::string &debug) { return mkdir(debug.c_str(), 0700) == 0; },
         "it is a folder, not a regular file"},
    };
    TE_Trace_SetFileRefusedHandler(
        [](const char *title, const char *message) { g_refusals.push_back(std::string(title) + ": " + message); });
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(victim) << victimText;
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        // A refusal is told once per name, until that name opens.
        const std::string debug = folder + "/debug" + std::to_string(++number) + ".txt";
        if (!c.make(debug)) {
            std::cout << "not run here (needs root and the user zeltest): " << c.name << "\n";
            continue;
        }
        struct stat before;
        ASSERT_EQ(lstat(debug.c_str(), &before), 0);
        g_refusals.clear();
        TE_Trace_SetOutputFile(debug.c_str());
        TE_Trace_SetMask(0x40);
        TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        TE_Trace_SetShowTraceTime(0);
        testing::internal::CaptureStderr();
        TE_Trace(0x40, "_app_onkey: 0x70 0x77 0x0d\n");
        TE_Trace(0x40, "second line\n");
        const std::string err = testing::internal::GetCapturedStderr();
        TE_Trace_SetRoute(0);
        // The traces still reach standard error; the refusal is told once.
        EXPECT_NE(err.find("_app_onkey: 0x70 0x77 0x0d\nsecond line\n"), std::string::npos) << err;
        const std::string told = "The trace file " + debug + " was not written: ";
        EXPECT_NE(err.find(told), std::string::npos) << err;
        EXPECT_EQ(err.find(told), err.rfind(told)) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(g_refusals.size(), 1u);
        if (!g_refusals.empty())
            EXPECT_EQ(g_refusals[0].rfind("Trace file not used: " + told, 0), 0u) << g_refusals[0];
        // Nothing at the name, nor what a link names, changed.
        struct stat after;
        ASSERT_EQ(lstat(debug.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(readFile(victim), victimText);
        ASSERT_EQ(stat(victim.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 0777, 0644u);
        if (S_ISREG(before.st_mode))
            EXPECT_EQ(readFile(debug), "theirs\n");
        if (S_ISDIR(before.st_mode))
            rmdir(debug.c_str());
        else
            unlink(debug.c_str());
    }
    // A file of the user's open to others is written and closed to them.
    const std::string own = folder + "/debug.txt";
    std::ofstream(own) << "earlier\n";
    ASSERT_EQ(chmod(own.c_str(), 0644), 0);
    g_refusals.clear();
    TE_Trace_SetOutputFile(own.c_str());
    TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    TE_Trace(0x40, "kept\n");
    TE_Trace_SetRoute(0);
    EXPECT_EQ(readFile(own), "earlier\nkept\n");
    struct stat info;
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(g_refusals.empty());
    TE_Trace_SetFileRefusedHandler(nullptr);
    unlink(own.c_str());
    unlink(victim.c_str());
    rmdir(folder.c_str());
}

// A trace file that stops taking texts (a full disk; here the file size
// limit, which fails a write as a full disk does, without privileges) loses
// nothing without a word: the failure is told once, on standard error and
// in the session's box, and the traces go to standard error until the file
// takes them again.
TEST_F(TraceTest, ATraceFileThatCannotBeWrittenIsToldOnceAndTheTracesGoToStandardError)
{
    const std::string debug = tempFile();
    // The file already holds as much as the limit lets it: every write fails.
    constexpr off_t kLimit = 1 << 20;
    ASSERT_EQ(truncate(debug.c_str(), kLimit), 0);
    g_refusals.clear();
    TE_Trace_SetFileRefusedHandler(
        [](const char *title, const char *message) { g_refusals.push_back(std::string(title) + ": " + message); });
    TE_Trace_SetOutputFile(debug.c_str());
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    TE_Trace_SetShowTraceTime(0);
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = kLimit;
    void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "first line\n");
    TE_Trace(0x40, "second line\n");
    const std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    EXPECT_NE(err.find("first line\nsecond line\n"), std::string::npos) << err;
    const std::string told = "The trace file " + debug + " could not be written: " + std::strerror(EFBIG) +
        ". Traces go to standard error instead.";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << err;
    ASSERT_EQ(g_refusals.size(), 1u);
    EXPECT_EQ(g_refusals[0].rfind("Trace file not used: " + told, 0), 0u) << g_refusals[0];
    // Once the file takes texts again, they go there and nothing is told.
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "third line\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    TE_Trace_SetRoute(0);
    const std::string text = readFile(debug);
    EXPECT_EQ(text.size(), static_cast<size_t>(kLimit) + 11u);
    EXPECT_EQ(text.substr(kLimit), "third line\n");
    EXPECT_EQ(g_refusals.size(), 1u);
    TE_Trace_SetFileRefusedHandler(nullptr);
}

// A trace file on a disk that fills up: a text the file does not take whole
// is taken back, so the file ends where the last whole text ended and the
// next text, once there is room, starts its own line instead of joining a
// cut one. A text that writes nothing (a lone NUL traced as a character)
// is not the file taking texts again, so the failure is still told once.
TEST_F(TraceTest, ATraceFileOnAFullDiskKeepsWholeTextsAndIsToldOnce)
{
    constexpr size_t kRoom = 8192;
    testsupport::FillingFolder disk(kRoom);
    ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
    SCOPED_TRACE(disk.kind());
    const std::string debug = disk.path() + "/debug.txt";
    // Room for the old traces and a few bytes, not for the next text.
    const std::string old = std::string(kRoom - 6, 'o') + "\n";
    {
        std::ofstream(debug) << old;
    }
    ASSERT_EQ(readFile(debug), old);
    g_refusals.clear();
    TE_Trace_SetFileRefusedHandler(
        [](const char *title, const char *message) { g_refusals.push_back(std::string(title) + ": " + message); });
    TE_Trace_SetOutputFile(debug.c_str());
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    testing::internal::CaptureStderr();
    TE_Trace(0x40, "ignoring layout row ");
    TE_Trace(0x40, "%c", 0);
    TE_Trace(0x40, "%c", 0);
    TE_Trace(0x40, "of the keyboard\n");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string after = readFile(debug);
    EXPECT_TRUE(after == old) << "the file ends with a cut text: ..."
                              << after.substr(std::min(after.size(), old.size() - 8));
    const std::string told = "The trace file " + debug + " could not be written: " + disk.reason();
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << err;
    EXPECT_NE(err.find("ignoring layout row of the keyboard\n"), std::string::npos) << err;
    EXPECT_EQ(g_refusals.size(), 1u);
    // Room is made: the next text starts a line of its own.
    {
        std::ofstream(debug, std::ios::trunc) << "kept\n";
    }
    TE_Trace_SetShowTraceTime(0);
    TE_Trace(0x40, "next run\n");
    EXPECT_EQ(readFile(debug), "kept\nnext run\n");
    TE_Trace_SetRoute(0);
    TE_Trace_SetFileRefusedHandler(nullptr);
}

}  // namespace
