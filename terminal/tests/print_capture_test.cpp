// Print channels, capture and the auxiliary port: host bytes in, what files,
// pipes, the host's print jobs and a pseudo-terminal receive out.
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <set>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/te.h"
#include "terminal/tests/te_rows.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> filesIn(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A terminal with a headless host: print jobs are recorded (or refused),
// relative file names land in a fresh folder, and the clock is the test's.
struct PrintHost {
    std::string folder;
    std::string printed;
    int jobsOpened = 0, jobsClosed = 0;
    std::vector<std::string> reports;  // "TITLE: MESSAGE" of each report to the user
    bool refuseJobs = false, failWrites = false;
    int64_t clock = 1000;
    te_s *te = nullptr;
    int job = 0;  // the job handle's storage
    // Runs inside the opening of a job, as the events of its dialog would.
    std::function<void(te_s *)> whileOpening;

    static PrintHost &of(te_s *te) { return *static_cast<PrintHost *>(te->host.context); }

    PrintHost()
    {
        char dir[] = "/tmp/zel-print-XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        te_host host{};
        host.context = this;
        host.print_open = [](te_s *t) -> printjob * {
            PrintHost &h = of(t);
            if (h.whileOpening)
                h.whileOpening(t);
            if (h.refuseJobs)
                return nullptr;
            h.jobsOpened++;
            return reinterpret_cast<printjob *>(&h.job);
        };
        host.print_write = [](te_s *t, printjob *, int byte) {
            PrintHost &h = of(t);
            if (h.failWrites)
                return false;
            h.printed += static_cast<char>(byte);
            return true;
        };
        host.print_close = [](te_s *t, printjob *) { of(t).jobsClosed++; };
        host.files_folder = [](te_s *t) { return of(t).folder.c_str(); };
        host.report = [](te_s *t, const char *title, const char *message) {
            of(t).reports.push_back(std::string(title) + ": " + message);
        };
        host.now_ms = [](te_s *t) { return of(t).clock; };
        te = TECreate(&host, nullptr);
    }
    ~PrintHost()
    {
        if (te)
            TEDestroy(te);
        for (const std::string &name : filesIn(folder))
            std::remove((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }

    // Channel 0 made current with these settings.
    prchannel &channel(int type, int fileflags, const char *name = "out.txt")
    {
        te->prcur = 0;
        prchannel &ch = te->prch[0];
        ch.type = type;
        ch.fileflags = fileflags;
        lsetstr(&ch.name, name);
        return ch;
    }
    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
    }
    void print(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            tprint(te, b);
    }
    std::string row(int r) const { return tetest::rowText(te, r); }
    // The emulation on a blank screen of 24 rows of 80 columns.
    void emulate(int emulation)
    {
        TESetEmulation(te, emulation);
        vsetsize(te, 24, 80, 1);
        vclear(te);
    }
};

// Each family's printer-only mode: the bytes that start it and the bytes
// that end it.
struct PrinterMode {
    const char *name;
    int emulation;
    std::string start, end;
};
const PrinterMode printerModes[] = {
    {"VT220 CSI 5 i", EM_VT220, "\x1b[5i", "\x1b[4i"},
    {"SCO ANSI CSI 5 i", EM_SCOANSI, "\x1b[5i", "\x1b[4i"},
    {"ANSI CSI 5 i", EM_ANSI, "\x1b[5i", "\x1b[4i"},
    {"VT52 ESC W", EM_VT52, "\x1bW", "\x1bX"},
    {"Wyse 50 CAN", EM_WYSE50, "\x18", "\x14"},
    {"Wyse 60 ESC d #", EM_WYSE60,
     "\x1b"
     "d#",
     "\x14"},
    {"TVI 950 ESC `", EM_TVI950, "\x1b`",
     "\x1b"
     "a"},
    {"ADM 1 ESC A", EM_ADM1,
     "\x1b"
     "A",
     "\x1b"
     "B"},
    {"PC TERM ESC `", EM_PCTERM, "\x1b`",
     "\x1b"
     "a"},
    {"IBM 3151 DLE DC2", EM_IBM3151, "\x10\x12", "\x10\x14"},
};

TEST(PrintChannel, PrinterControllerModeWritesTheFileAndNotTheScreen)
{
    struct Case {
        const char *name;
        int fileflags;
        std::string file;
    } cases[] = {
        {"text file drops CR", 0x2, "PRINTED\n"},
        {"binary file keeps every byte", 0x2 | 0x10, "PRINTED\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost h;
        ASSERT_NE(h.te, nullptr);
        h.channel(1, c.fileflags);
        h.feed("\x1b[2J\x1b[Ha\x1b[5iPRINTED\r\n\x1b[4ib");
        EXPECT_EQ(h.row(0), "ab");
        EXPECT_EQ(readFile(h.folder + "/out.txt"), c.file);
        EXPECT_EQ(h.te->prch[0].state, 0);  // replace mode closes at the stop
        EXPECT_EQ(h.te->prfile, nullptr);
    }
}

// Text beyond ASCII sent for the printer reaches the print file as the host
// encoded it, and none of it the screen: UTF-8 in a UTF-8 session (where a
// byte of a character may be 0x9B, the 8-bit CSI), the code page's bytes in
// a code-page session.
TEST(PrintChannel, ControllerModePrintsTextBeyondAsciiInTheSessionsEncoding)
{
    struct Case {
        const char *name;
        int mbmode;
        std::string text;
    } cases[] = {
        {"UTF-8 session", 1, "PRINT-\xc3\xbc\xc3\x9f-\xe2\x98\x83-\xc3\xa9-END"},
        {"UTF-8 character ending in 0x9B", 1, "PRINT-\xc3\x9b-END"},
        {"code-page session", 0, "PRINT-\xfc\xdf-\xe9-END"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost h;
        ASSERT_NE(h.te, nullptr);
        // An 8-bit terminal: the start-up VT100 keeps seven bits of each byte.
        TESetEmulation(h.te, EM_VT220);
        h.te->mbmode = c.mbmode;
        h.channel(1, 0x2 | 0x10);
        h.feed("\x1b[2J\x1b[Ha\x1b[5i" + c.text + "\r\n\x1b[4ib");
        EXPECT_EQ(h.row(0), "ab");
        EXPECT_EQ(h.row(1), "");
        EXPECT_EQ(readFile(h.folder + "/out.txt"), c.text + "\r\n");
    }
}

// A file channel with no file named (the file field is filled by Browse
// only): the job does not start, one box says why, and what came for the
// printer reaches neither the screen nor a file.
TEST(PrintChannel, AFileChannelWithNoNameSaysSoAndShowsNothing)
{
    struct Case {
        const char *name;
        const char *file;
    } cases[] = {
        {"empty", ""},
        {"a comment only", "(the report)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost h;
        h.channel(1, 0x2, c.file);
        h.feed("\x1b[2J\x1b[Ha\x1b[5iPRINTED\r\n\x1b[4ib");
        h.feed("\x1b[5iAGAIN\r\n\x1b[4ic");
        EXPECT_EQ(h.row(0), "abc");
        EXPECT_EQ(h.row(1), "");
        EXPECT_EQ(h.te->prch[0].state, 0);
        EXPECT_EQ(h.te->prfile, nullptr);
        EXPECT_TRUE(filesIn(h.folder).empty());
        ASSERT_EQ(h.reports.size(), 1u);
        EXPECT_EQ(h.reports[0].rfind("Printing not started: No print file is named", 0), 0u) << h.reports[0];
        EXPECT_NE(h.reports[0].find("\"Browse...\""), std::string::npos) << h.reports[0];
        // Once a file is named and opens, a channel without one says so again.
        h.channel(1, 0x2, "out.txt");
        h.feed("\x1b[5iNAMED\r\n\x1b[4i");
        EXPECT_EQ(readFile(h.folder + "/out.txt"), "NAMED\n");
    }
}

TEST(PrintChannel, ScreenPrintToATextFileEndsRowsWithLineFeeds)
{
    PrintHost h;
    h.channel(1, 0x2);
    h.te->prff = 0;
    h.feed("\x1b[2J\x1b[Hone\r\ntwo");
    EXPECT_EQ(prscreen(h.te), 0);
    setprint(h.te, 0);
    std::string file = readFile(h.folder + "/out.txt");
    EXPECT_EQ(file.substr(0, 4), "one" + std::string(1, ' '));
    EXPECT_EQ(file.find('\r'), std::string::npos);
    EXPECT_EQ(file.find("two"), static_cast<size_t>(h.te->cols + 1));
}

TEST(PrintChannel, NamesAreMadeUniqueAfterTheCommentIsCut)
{
    PrintHost h;
    h.channel(1, 0x2, "pr#.fil");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(setprint(h.te, 4), 0);
        h.print(std::string(1, static_cast<char>('A' + i)));
        ASSERT_EQ(setprint(h.te, 0), 0);
    }
    std::set<std::string> files = filesIn(h.folder);
    ASSERT_EQ(files.size(), 2u);
    std::set<std::string> contents;
    for (const std::string &name : files)
        contents.insert(readFile(h.folder + "/" + name));
    EXPECT_EQ(contents, (std::set<std::string>{"A", "B"}));

    PrintHost g;
    g.channel(1, 0x2, "out.txt (daily log)");
    ASSERT_EQ(setprint(g.te, 4), 0);
    g.print("x");
    setprint(g.te, 0);
    EXPECT_EQ(filesIn(g.folder), (std::set<std::string>{"out.txt "}));
    EXPECT_EQ(readFile(g.folder + "/out.txt "), "x");
}

TEST(PrintChannel, ExistingFileIsAppendedWithoutAppendOrReplace)
{
    PrintHost h;
    std::ofstream(h.folder + "/out.txt") << "old;";
    h.channel(1, 0);
    ASSERT_EQ(setprint(h.te, 4), 0);
    h.print("new");
    setprint(h.te, 0);
    EXPECT_EQ(readFile(h.folder + "/out.txt"), "old;new");
}

// Only a regular file of the user is written: a named pipe neither takes the
// print nor holds the thread, a link is not followed, a folder and another
// user's file are left as they are. Each refusal is told once, naming the
// file and why, and no channel opens.
TEST(PrintChannel, OnlyARegularFileOfTheUserIsWritten)
{
    enum Kind {
        PipeWithReader,
        PipeWithoutReader,
        Link,
        Folder,
        OtherOwner
    };
    struct Case {
        const char *name;
        Kind kind;
        std::string why;
    } cases[] = {
        {"a named pipe someone reads", PipeWithReader, "it is a named pipe"},
        {"a named pipe nobody reads", PipeWithoutReader, "it is a named pipe"},
        {"a link to a file of the test", Link, "it is a symbolic link"},
        {"a folder", Folder, "it is a folder"},
        {"a file of another user", OtherOwner, "it belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost h;
        const std::string path = h.folder + "/out.txt", target = h.folder + "/target.txt";
        int reader = -1;
        switch (c.kind) {
        case PipeWithReader:
        case PipeWithoutReader:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            if (c.kind == PipeWithReader)
                reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            break;
        case Link:
            std::ofstream(target) << "KEEP\n";
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
            break;
        case Folder: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
        case OtherOwner:
            if (geteuid() != 0) {
                // Only root can give a file away.
                continue;
            }
            std::ofstream(path) << "KEEP\n";
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            break;
        }
        // A print that waited for a reader would hold the test: after a
        // while a reader comes, and the test fails.
        std::atomic<bool> done{false}, released{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 500 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done && c.kind == PipeWithoutReader) {
                released = true;
                int late = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                while (!done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                close(late);
            }
        });
        h.channel(1, 0x2);
        // What came for the printer is the printer's or nobody's: never the
        // screen's.
        h.feed("\x1b[2J\x1b[Ha\x1b[5iPRINTED-SECRET\r\n\x1b[4ib");
        // Asked again, the channel stays closed and says nothing more.
        h.feed("\x1b[5iAGAIN\x1b[4ic");
        done = true;
        watchdog.join();
        EXPECT_FALSE(released);
        EXPECT_EQ(h.row(0), "abc");
        EXPECT_EQ(h.row(1), "");
        EXPECT_EQ(h.te->prch[0].state, 0);
        EXPECT_EQ(h.te->prfile, nullptr);
        EXPECT_EQ(h.reports.size(), 1u);
        if (!h.reports.empty())
            EXPECT_EQ(
                h.reports[0].rfind("Printing not started: The print file " + path + " was not written: " + c.why, 0),
                0u)
                << h.reports[0];
        if (reader >= 0) {
            char bytes[64];
            EXPECT_LE(read(reader, bytes, sizeof bytes), 0);
            close(reader);
        }
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        if (c.kind == Link) {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_EQ(readFile(target), "KEEP\n");
        }
        if (c.kind == OtherOwner) {
            EXPECT_EQ(readFile(path), "KEEP\n");
            EXPECT_EQ(info.st_uid, 65534u);
        }
    }
}

// Every family's printer-only mode, with a printer that opens and with each
// way a printer is refused: the text for the printer reaches the printer or
// nobody, never the screen, and the mode still ends where the host ends it.
TEST(PrintChannel, PrinterOnlyTextOfARefusedPrinterIsNotShown)
{
    enum Printer {
        FileThatOpens,
        FileThatIsAFolder,
        PipeWithoutCommand,
        CancelledJob,
        CaptureThatIsAFolder,
    };
    const Printer printers[] = {FileThatOpens, FileThatIsAFolder, PipeWithoutCommand, CancelledJob,
                                CaptureThatIsAFolder};
    for (const PrinterMode &family : printerModes) {
        for (Printer printer : printers) {
            SCOPED_TRACE(std::string(family.name) + ", printer " + std::to_string(printer));
            PrintHost h;
            h.emulate(family.emulation);
            switch (printer) {
            case FileThatOpens: h.channel(1, 0x2 | 0x10); break;
            case FileThatIsAFolder:
                ASSERT_EQ(mkdir((h.folder + "/out.txt").c_str(), 0700), 0);
                h.channel(1, 0x2);
                break;
            case PipeWithoutCommand: h.channel(3, 0); break;
            case CancelledJob:
                h.refuseJobs = true;
                h.channel(4, 0);
                break;
            case CaptureThatIsAFolder:
                ASSERT_EQ(mkdir((h.folder + "/cap.log").c_str(), 0700), 0);
                h.channel(6, 0);
                h.te->camode = 1;
                h.te->captflags = 0x2;
                lsetstr(&h.te->captname, "cap.log");
                break;
            }
            h.feed("a" + family.start + "PRINTED-SECRET\r\n" + family.end + "b");
            EXPECT_EQ(h.row(0), "ab");
            EXPECT_EQ(h.row(1), "");
            EXPECT_EQ(h.te->prch[0].state & 0x4, 0) << "the host's stop ends the mode";
            EXPECT_EQ(h.te->prfile, nullptr);
            EXPECT_EQ(h.te->castat, 0);
            if (printer == FileThatOpens)
                EXPECT_EQ(readFile(h.folder + "/out.txt"), "PRINTED-SECRET\r\n");
            EXPECT_EQ(h.printed, "");
        }
    }
}

// The connection ends while the host's printer-only mode is on, with no stop
// from the host: each family's mode ends, what came is in the file (on disk,
// also where the file stays open for the next job), the job or the capture,
// and the next connection's text is shown.
TEST(PrintChannel, TheConnectionsEndEndsEachFamilysPrinterMode)
{
    enum Printer {
        FileKeptOpen,
        FileReplaced,
        Job,
        Capture,
    };
    for (const PrinterMode &family : printerModes) {
        for (Printer printer : {FileKeptOpen, FileReplaced, Job, Capture}) {
            SCOPED_TRACE(std::string(family.name) + ", printer " + std::to_string(printer));
            PrintHost h;
            h.emulate(family.emulation);
            switch (printer) {
            case FileKeptOpen: h.channel(1, 0x1 | 0x10); break;
            case FileReplaced: h.channel(1, 0x2 | 0x10); break;
            case Job: h.channel(4, 0); break;
            case Capture:
                h.channel(6, 0);
                h.te->camode = 1;
                h.te->captflags = 0x2 | 0x10;
                lsetstr(&h.te->captname, "cap.log");
                break;
            }
            h.feed("a" + family.start + "PRINTED\r\n");
            ASSERT_NE(h.te->prch[0].state & 0x4, 0) << "the mode did not start";
            prendconnection(h.te);
            EXPECT_EQ(h.te->prch[0].state & 0x6, 0);
            h.feed("NEXT");
            EXPECT_EQ(h.row(0), "aNEXT");
            if (printer == Job) {
                EXPECT_EQ(h.printed, "PRINTED\r\n");
                EXPECT_EQ(h.jobsClosed, 1);
            } else {
                EXPECT_EQ(readFile(h.folder + (printer == Capture ? "/cap.log" : "/out.txt")), "PRINTED\r\n");
            }
        }
    }
}

// A mode cut by the connection's end in the middle of its end sequence: the
// next host's job starts with an empty filter, so its first bytes are
// printed, not taken for the rest of that sequence.
TEST(PrintChannel, TheNextJobDoesNotFinishAnEndSequenceTheConnectionCut)
{
    for (const PrinterMode &family : printerModes) {
        // An end of one byte cannot be cut.
        if (family.end.size() < 2)
            continue;
        SCOPED_TRACE(family.name);
        PrintHost h;
        h.emulate(family.emulation);
        h.channel(4, 0);
        h.feed(family.start + "FIRST" + family.end.substr(0, family.end.size() - 1));
        prendconnection(h.te);
        // The end sequence's last byte first: it ends nothing now.
        h.feed(family.start + family.end.substr(family.end.size() - 1) + "SECOND" + family.end + "shown");
        EXPECT_EQ(h.row(0), "shown");
        EXPECT_EQ(h.printed.substr(0, 5), "FIRST");
        EXPECT_NE(h.printed.find("SECOND"), std::string::npos) << h.printed;
        EXPECT_EQ(h.jobsClosed, 2);
    }
}

// The connection ends with host output routed to the auxiliary port: the
// next connection's text is shown, and the port is closed.
TEST(AuxiliaryPort, TheConnectionsEndRoutesHostOutputToTheScreenAgain)
{
    struct Case {
        const char *name;
        int emulation;
        std::string route;
    } cases[] = {
        {"VT220 printer-controller mode to the port", EM_VT220, "\x1b[5i"},
        {"Wyse 60 host output to the port", EM_WYSE60,
         "\x1b"
         "d!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost h;
        h.emulate(c.emulation);
        const std::string port = h.folder + "/port";
        std::ofstream(port).close();
        lsetstr(&h.te->auxpath, port.c_str());
        h.te->auxbaud = 9600;
        h.te->auxbits = 8;
        h.feed("a" + c.route + "PORT\x1b[4");
        ASSERT_NE(h.te->auxroute, 0);
        prendconnection(h.te);
        EXPECT_EQ(h.te->auxroute, 0);
        EXPECT_LT(h.te->auxfd, 0);
        h.feed("NEXT");
        EXPECT_EQ(h.row(0), "aNEXT");
        EXPECT_EQ(readFile(port), "PORT");
    }
}

// Printer-controller output routed to an auxiliary port that does not open
// is lost there, not shown.
TEST(AuxiliaryPort, PrinterTextForAPortThatCannotOpenIsNotShown)
{
    PrintHost h;
    TESetEmulation(h.te, EM_VT220);
    lsetstr(&h.te->auxpath, h.folder.c_str());  // a folder: no device opens there
    h.te->auxbaud = 9600;
    h.te->auxbits = 8;
    h.feed("\x1b[2J\x1b[Ha\x1b[5iPRINTED-SECRET\r\n\x1b[4ib");
    EXPECT_EQ(h.row(0), "ab");
    EXPECT_EQ(h.te->auxroute, 0);
    EXPECT_GT(h.te->auxlost, 0);
}

// Print and capture files the terminal makes are readable by the user
// alone: what is printed can be what the host showed.
TEST(PrintChannel, NewPrintAndCaptureFilesAreTheUsersAlone)
{
    mode_t saved = umask(022);
    PrintHost h;
    h.channel(1, 0x2, "new.txt");
    h.feed("\x1b[5iPRINTED\x1b[4i");
    h.te->camode = 1;
    h.te->captflags = 0x2;
    lsetstr(&h.te->captname, "new.log");
    ASSERT_EQ(setcapt(h.te, 2), 0);
    capture(h.te, 'x');
    EXPECT_EQ(setcapt(h.te, 0), 0);
    umask(saved);
    EXPECT_EQ(readFile(h.folder + "/new.txt"), "PRINTED");
    EXPECT_EQ(readFile(h.folder + "/new.log"), "x");
    EXPECT_TRUE(h.reports.empty());
    for (const char *name : {"new.txt", "new.log"}) {
        struct stat info;
        ASSERT_EQ(stat((h.folder + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

// A capture file is held to the same rules, and says so as a capture.
TEST(Capture, ALinkIsNotFollowed)
{
    PrintHost h;
    const std::string target = h.folder + "/target.txt";
    std::ofstream(target) << "KEEP\n";
    ASSERT_EQ(symlink(target.c_str(), (h.folder + "/cap.log").c_str()), 0);
    h.te->camode = 1;
    h.te->captflags = 0x2;
    lsetstr(&h.te->captname, "cap.log");
    EXPECT_EQ(setcapt(h.te, 2), 1);
    EXPECT_EQ(h.te->captfp, nullptr);
    EXPECT_EQ(readFile(target), "KEEP\n");
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].rfind("Capture not started: The capture file " + h.folder + "/cap.log was not written", 0),
              0u)
        << h.reports[0];
}

TEST(PrintChannel, AStopThatClosesLeavesTheChannelClosed)
{
    PrintHost h;
    h.channel(1, 0x2, "pr#.fil");
    ASSERT_EQ(setprint(h.te, 4), 0);
    h.print("A");
    EXPECT_EQ(setprint(h.te, 1), 0);
    EXPECT_EQ(h.te->prch[0].state, 0);
    EXPECT_EQ(h.te->prfile, nullptr);
    h.print("lost");  // nothing is open: nothing is written anywhere
    EXPECT_EQ(setprint(h.te, 1), 0);
    ASSERT_EQ(setprint(h.te, 4), 0);
    h.print("C");
    EXPECT_EQ(setprint(h.te, 1), 0);
    std::set<std::string> contents;
    for (const std::string &name : filesIn(h.folder))
        contents.insert(readFile(h.folder + "/" + name));
    EXPECT_EQ(contents, (std::set<std::string>{"A", "C"}));
}

TEST(PrintChannel, PendingChannelClosesAfterItsPause)
{
    PrintHost h;
    prchannel &ch = h.channel(1, 0x8);
    ch.holdstop = 1;
    ch.stopmode = 0x2;
    ch.pause = 5;
    ASSERT_EQ(setprint(h.te, 4), 0);
    h.clock = 10000;
    h.print("late");
    EXPECT_EQ(setprint(h.te, 1), 0);
    EXPECT_EQ(ch.state, 8);
    h.clock = 14999;
    prcheckpause(h.te);
    EXPECT_EQ(ch.state, 8);
    h.clock = 15000;
    prcheckpause(h.te);
    EXPECT_EQ(ch.state, 0);
    EXPECT_EQ(readFile(h.folder + "/out.txt"), "late");
}

TEST(PrintChannel, AFailedJobDoesNotBlockOtherTerminals)
{
    PrintHost a, b;
    a.channel(4, 0);
    b.channel(4, 0);
    a.refuseJobs = true;
    EXPECT_EQ(setprint(a.te, 4), 1);
    EXPECT_EQ(setprint(b.te, 4), 0);
    EXPECT_EQ(b.jobsOpened, 1);
    b.print("job");
    EXPECT_EQ(b.printed, "job");
    setprint(b.te, 0);
}

TEST(PrintChannel, EachTerminalOpensItsOwnJobOnce)
{
    PrintHost a, b;
    a.channel(4, 0);
    b.channel(4, 0);
    // Host bytes that reach the terminal while its job's dialog is open ask
    // for the job again: refused, and the first opening goes on.
    int nested = -1;
    a.whileOpening = [&nested](te_s *t) { nested = setprint(t, 4); };
    ASSERT_EQ(setprint(a.te, 4), 0);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(a.jobsOpened, 1);
    a.whileOpening = nullptr;
    // Another tab's terminal prints on its own job meanwhile.
    ASSERT_EQ(setprint(b.te, 4), 0);
    EXPECT_EQ(b.jobsOpened, 1);
    a.print("A");
    b.print("B");
    EXPECT_EQ(a.printed, "A");
    EXPECT_EQ(b.printed, "B");
    // Closed, the terminal opens a job again.
    setprint(a.te, 0);
    EXPECT_EQ(a.jobsClosed, 1);
    EXPECT_EQ(setprint(a.te, 4), 0);
    EXPECT_EQ(a.jobsOpened, 2);
    setprint(a.te, 0);
    setprint(b.te, 0);
}

// A failed write ends the job; the rest of a printer-only mode is dropped,
// not shown, and the host's stop closes the channel.
TEST(PrintChannel, AFailedJobWriteEndsTheJob)
{
    PrintHost h;
    h.channel(4, 0);
    h.feed("\x1b[2J\x1b[Ha\x1b[5ip");
    ASSERT_EQ(h.jobsOpened, 1);
    h.failWrites = true;
    h.feed("rinted");
    EXPECT_EQ(h.jobsClosed, 1);
    h.failWrites = false;
    h.feed("-secret\x1b[4ib");
    EXPECT_EQ(h.printed, "p");
    EXPECT_EQ(h.row(0), "ab");
    EXPECT_EQ(h.te->prch[0].state, 0);
    EXPECT_EQ(h.jobsOpened, 1);
}

TEST(PrintChannel, PipeReceivesThePrintedBytesAndNeedsACommand)
{
    PrintHost h;
    h.channel(3, 0);
    EXPECT_EQ(setprint(h.te, 4), 1);  // no command configured
    EXPECT_EQ(setprint(h.te, 1), 0);  // the host's stop ends what was dropped
    EXPECT_EQ(h.te->prch[0].state, 0);
    std::string target = h.folder + "/piped";
    lsetstr(&h.te->captcmd, ("cat > '" + target + "'").c_str());
    ASSERT_EQ(setprint(h.te, 4), 0);
    h.print("through\r\nthe pipe");
    EXPECT_EQ(setprint(h.te, 0), 0);
    EXPECT_EQ(readFile(target), "through\r\nthe pipe");
}

TEST(Capture, ModesWriteWhatTheyKeep)
{
    struct Case {
        const char *name;
        int flags;
        std::string want;
    } cases[] = {
        {"key names", 0x20 | 0x2, "<ESC><CR>a"},
        {"text drops CR, NUL and DEL", 0x2, "ab"},
        {"binary keeps them", 0x10 | 0x2, std::string("\x1b\r", 2) + "a" + std::string("\0\x7f", 2) + "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost h;
        h.te->camode = 1;
        h.te->captflags = c.flags;
        lsetstr(&h.te->captname, "cap.log");
        ASSERT_EQ(setcapt(h.te, 2), 0);
        std::string bytes = c.flags & 0x20 ? std::string("\x1b\ra")
                                           : std::string("\x1b\ra\0\x7f"
                                                         "b",
                                                         6);
        if (!(c.flags & 0x20) && !(c.flags & 0x10))
            bytes = std::string("\ra\0\x7f"
                                "b",
                                5);
        for (unsigned char b : bytes)
            capture(h.te, b);
        EXPECT_EQ(setcapt(h.te, 0), 0);
        EXPECT_EQ(h.te->captfp, nullptr);
        EXPECT_EQ(readFile(h.folder + "/cap.log"), c.want);
        ASSERT_NE(h.te->captfile, nullptr);
        EXPECT_EQ(std::string(h.te->captfile), h.folder + "/cap.log");
    }
}

TEST(Capture, HostBytesReachTheCaptureAndTheScreen)
{
    PrintHost h;
    h.te->camode = 1;
    h.te->captflags = 0x2;
    lsetstr(&h.te->captname, "cap.log");
    ASSERT_EQ(setcapt(h.te, 2), 0);
    h.feed("\x1b[2J\x1b[Hseen\r\n");
    setcapt(h.te, 0);
    EXPECT_EQ(h.row(0), "seen");
    EXPECT_EQ(readFile(h.folder + "/cap.log"), "\x1b[2J\x1b[Hseen\n");
}

TEST(Capture, NamesOfTheTrace)
{
    EXPECT_STREQ(getCaptureName(0), "Capture");
    EXPECT_STREQ(getCaptureName(1), "Printer");
    EXPECT_STREQ(getCaptureName(7), "Invalid");
}

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty()
    {
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            fcntl(master, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pty()
    {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    std::string drain() const
    {
        std::string out;
        char buf[256];
        for (int tries = 0; tries < 50; ++tries) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                tries = 0;
            } else {
                usleep(2000);
            }
        }
        return out;
    }
};

TEST(AuxiliaryPort, HostOutputArrivesRawAndEndsAtTheEndOfPrinterMode)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    PrintHost h;
    ASSERT_EQ(h.te->auxfd, -1);
    lsetstr(&h.te->auxpath, pty.path.c_str());
    h.feed("\x1b[2J\x1b[H");
    setaux(h.te, 4);
    h.feed(std::string("raw\r\n\x01\x1b[5ix\x1b[1m", 15));
    EXPECT_GE(h.te->auxfd, 0);
    h.feed("\x1b[4iafter");
    EXPECT_EQ(h.te->auxfd, -1);
    EXPECT_EQ(h.te->auxroute, 0);
    EXPECT_EQ(pty.drain(), std::string("raw\r\n\x01\x1b[5ix\x1b[1m", 15));
    EXPECT_EQ(h.row(0), "after");
}

TEST(AuxiliaryPort, DeviceControlFourEndsPrintingOnlyForWyseTerminals)
{
    struct Case {
        int emulation;
        bool ends;
    } cases[] = {{EM_WYSE50, true}, {EM_WYSE60, true}, {EM_WYCOL, true}, {EM_VT100, false}, {EM_ANSI, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.emulation);
        Pty pty;
        PrintHost h;
        h.te->wantemul = c.emulation;
        FixMyEmulator(h.te);
        lsetstr(&h.te->auxpath, pty.path.c_str());
        setaux(h.te, 4);
        te_aux_send_char(h.te, 'p');
        te_aux_send_char(h.te, 20);
        EXPECT_EQ(h.te->auxroute == 0, c.ends);
        EXPECT_EQ(pty.drain(), c.ends ? "p" : "p\x14");
    }
}

TEST(AuxiliaryPort, APortThatCannotOpenIsTracedAndTriedAgain)
{
    Pty pty;
    PrintHost h;
    lsetstr(&h.te->auxpath, (h.folder + "/no/such/device").c_str());
    setaux(h.te, 4);
    EXPECT_EQ(te_aux_send_char(h.te, 'a'), 0);
    EXPECT_EQ(h.te->auxfd, -1);
    EXPECT_EQ(h.te->auxlost, 1);
    lsetstr(&h.te->auxpath, pty.path.c_str());
    EXPECT_EQ(te_aux_send_char(h.te, 'b'), 1);
    EXPECT_EQ(pty.drain(), "b");
}

}  // namespace

// Wyse 50: ESC d # hands host output raw to the auxiliary port until DC4;
// what follows reaches the screen again.
TEST(AuxiliaryPort, WyseTransparentPrintGoesToThePortUntilDc4)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    PrintHost h;
    h.emulate(EM_WYSE50);
    lsetstr(&h.te->auxpath, pty.path.c_str());
    h.feed("\x1b"
           "d#raw\x1b"
           "x\x14"
           "after");
    EXPECT_EQ(pty.drain(),
              std::string("raw\x1b"
                          "x",
                          5));
    EXPECT_EQ(h.row(0), "after");
}
