// Print channels, capture and the auxiliary port: where host output meant
// for a printer goes. Names and commands come from the settings only; the
// host chooses neither.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "support/file_utils.h"
#include "support/key_names.h"
#include "support/line_file.h"
#include "support/trace.h"
#include "support/user_file.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

prchannel &current(te_s *te)
{
    return te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
}

int64_t nowMs(te_s *te)
{
    if (te->host.now_ms)
        return te->host.now_ms(te);
    return PGL_GetTickCount();
}

void finishPrintJob(te_s *te)
{
    te->prjob_opening = false;
    if (!EPrint())
        return;
    auto *job = static_cast<printjob *>(te->prjob);
    te->prjob = nullptr;
    if (job)
        te_print_close(te, job);
}

// The folder relative names are taken in: the host's, else the home folder.
std::string filesFolder(te_s *te)
{
    const char *folder = te->host.files_folder ? te->host.files_folder(te) : nullptr;
    if (folder && *folder)
        return folder;
    const char *home = std::getenv("HOME");
    return home && *home ? home : "/";
}

struct Speed {
    int baud;
    speed_t constant;
};

constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::string auxDevice(const te_s *te)
{
    if (te->auxpath && *te->auxpath)
        return te->auxpath;
    if (te->auxport > 0)
        return "/dev/ttyS" + std::to_string(te->auxport - 1);
    return std::string();
}

void configurePort(te_s *te, int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        TE_Trace(TRACE_CAPTURE, "te_aux_open_port: %s is not a serial line (%s): written as it is\n",
                 auxDevice(te).c_str(), std::strerror(errno));
        return;
    }
    cfmakeraw(&tio);
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_cflag = 0;
    switch (te->auxbits) {
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    if (te->auxdsrdtr)
        TE_Trace(TRACE_CAPTURE, "te_aux_open_port: DSR/DTR flow control is not supported here: skipped\n");
    if (te->auxrtscts)
        tio.c_cflag |= CRTSCTS;
    if (te->auxxon)
        tio.c_iflag |= IXON | IXOFF;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 3;
    bool known = false;
    for (const Speed &speed : kSpeeds)
        if (speed.baud == te->auxbaud) {
            cfsetospeed(&tio, speed.constant);
            known = true;
        }
    if (!known)
        TE_Trace(TRACE_CAPTURE, "te_aux_open_port: speed %d is not supported: skipped\n", te->auxbaud);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        TE_Trace(TRACE_ERRORS, "te_aux_open_port: %s cannot be configured: %s\n", auxDevice(te).c_str(),
                 std::strerror(errno));
}

// One byte to the port; a byte that cannot be written is counted.
void auxPut(te_s *te, int byte)
{
    if (te_aux_open_port(te) >= 0 && te_aux_write_char(te, byte))
        return;
    te->auxlost++;
    TE_Trace(TRACE_ERRORS, "te_aux_send_char: %ld bytes not written to %s\n", te->auxlost, auxDevice(te).c_str());
}

// Why a print or capture file is not written: what it is, and what the user
// can do about it.
struct Refusal {
    std::string why;
    std::string remedy;
};

// What stands at a print or capture path, when it is no regular file of
// this user; empty when it is one.
Refusal refusalOf(const struct stat &info, const std::string &path, bool isprint)
{
    const std::string choose = isprint ? " on the Printing page of File > Preferences" : "";
    if (S_ISLNK(info.st_mode))
        return {"it is a symbolic link, and a link is not followed, so that printing never overwrites the file it "
                "points to",
                "Name the file itself" + choose + ", or remove the link."};
    if (S_ISDIR(info.st_mode))
        return {"it is a folder", "Name a file in that folder" + choose + "."};
    if (!S_ISREG(info.st_mode)) {
        return {std::string("it is ") + UserFileKindText(info.st_mode) + ", and only regular files are written",
                "Name a regular file" + choose + ", or remove " + path + " so that the next print makes a new file."};
    }
    if (info.st_uid != geteuid())
        return {"it belongs to another user", "Name a file of your own" + choose + "."};
    return {};
}

// The open failed with `error`: what stands at the path says why, where
// there is something.
Refusal refusalOfOpen(const std::string &path, int error, bool isprint)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        Refusal refusal = refusalOf(info, path, isprint);
        if (!refusal.why.empty())
            return refusal;
    }
    return {std::string("it cannot be opened (") + std::strerror(error) + ")",
            std::string("Check the permissions of the file and its folder, or name another file") +
                (isprint ? " on the Printing page of File > Preferences" : "") + "."};
}

// Each refusal is shown once, until the file opens again: a host that asks
// for the printer again and again gets a trace line each time, not a box.
std::set<std::string> &shownRefusals()
{
    static std::set<std::string> shown;
    return shown;
}

void refuse(te_s *te, const std::string &path, const Refusal &refusal, bool isprint)
{
    const char *what = isprint ? "print file" : "capture file";
    TE_Trace(TRACE_ERRORS, "%s: %s %s not written: %s\n", "cpopen", what, path.c_str(), refusal.why.c_str());
    std::string message = std::string("The ") + what + " " + path + " was not written: " + refusal.why + ". " +
        (isprint ? "No print job started." : "Nothing is captured.") + "\n\n" + refusal.remedy;
    if (!shownRefusals().insert(message).second)
        return;
    te_report(te, isprint ? "Printing not started" : "Capture not started", message.c_str());
}

// A file channel with no file named: the editor's file field is filled by
// "Browse..." only, so a user who typed into it may not know it stayed empty.
constexpr char kUnnamedPrintFile[] =
    "No print file is named for this printer, so no print job started and what the host sent for the printer is not "
    "shown either.\n\nChoose the file with \"Browse...\" on the Printing page of File > Preferences.";

void refuseUnnamed(te_s *te)
{
    TE_Trace(TRACE_ERRORS, "cpopen: no print file is named\n");
    if (shownRefusals().insert(kUnnamedPrintFile).second)
        te_report(te, "Printing not started", kUnnamedPrintFile);
}

void forgetRefusals(const std::string &path)
{
    shownRefusals().erase(kUnnamedPrintFile);
    for (auto it = shownRefusals().begin(); it != shownRefusals().end();)
        it = it->find(" " + path + " was not written: ") != std::string::npos ? shownRefusals().erase(it) : ++it;
}

// Where a print or capture went, for the user: the file's path, or the
// command a pipe runs.
std::string destinationOf(te_s *te, bool isprint, int type)
{
    const char *name = type == 3 ? te->captcmd : isprint ? te->prfilename : te->captfile;
    return name && *name ? name : "(unnamed)";
}

// What the user can do about a file whose write failed: it follows the
// system's reason, since only a full disk wants room on it.
std::string fileRemedy(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return "Make room on the disk the file is on, or name another file";
    if (error == EFBIG)
        return "The file reached the largest size this program may write; raise that limit, or name another file";
    return "Check the file and the disk it is on, or name another file";
}

// A write or the close of a print or capture file failed (a full disk, a
// file past its size limit, a command that stopped reading): what the host
// sent from there on is not in the file, and the user is told so, not only
// the trace. The caller has let go of the file, so this is said once a job.
// replaced: the job was to replace the file, which is left as it was.
void reportLost(te_s *te, bool isprint, int type, int error, bool replaced)
{
    const bool pipe = type == 3;
    const std::string what = std::string(isprint ? "print" : "capture") + (pipe ? " command" : " file");
    const std::string name = destinationOf(te, isprint, type);
    const char *reason = std::strerror(error);
    const char *failed = pipe ? "did not take all of the output" : "could not be written";
    TE_Trace(TRACE_ERRORS, "%s: %s %s %s: %s\n", isprint ? "tprint" : "capture", what.c_str(), name.c_str(), failed,
             reason);
    const char *choose = isprint ? " on the Printing page of File > Preferences" : "";
    std::string message = "The " + what + " " + name + " " + failed + ": " + reason + ". " +
        (isprint ? "Printing stopped" : "Capture stopped") +
        (replaced ? std::string("; the file is left as it was before the job.")
                  : std::string("; what the host sent from there on ") +
                 (pipe ? "did not reach the command." : "is not in the file.")) +
        "\n\n" +
        (pipe ? std::string("Check that the command reads all it is given, or name a file") + choose + "."
              : fileRemedy(error) + choose + ".");
    te_report(te, isprint ? "Printing stopped" : "Capture stopped", message.c_str());
}

// Lets go of a file whose write failed; its close may fail again, which
// says nothing new.
void dropFile(FILE *file, int type)
{
    if (!file)
        return;
    if (type == 3)
        pclose(file);
    else
        std::fclose(file);
}

// The print file failed: the job ends. The channel keeps its state, so what
// the host still sends for the printer is dropped, not shown, until the
// host's own stop, which then closes the channel.
void losePrintFile(te_s *te, int error)
{
    FILE *file = te->prfile;
    te->prfile = nullptr;
    te->prlost = true;
    const int type = current(te).type;
    dropFile(file, type);
    reportLost(te, true, type, error, type != 3 && te->prreplaces);
}

void loseCaptureFile(te_s *te, int error)
{
    FILE *file = te->captfp;
    te->captfp = nullptr;
    const int type = te->camode;
    dropFile(file, type);
    reportLost(te, false, type, error, type != 3 && te->captreplaces);
    // A capture channel in a printer-only mode keeps that mode, dropping
    // what comes, until the host's stop: the rest is not the screen's.
    prchannel &channel = current(te);
    const int printerOnly = channel.type == 6 && (channel.state & 0x4) && !(channel.state & 0x2) ? channel.state : 0;
    setcapt(te, 0);
    if (printerOnly) {
        channel.state = printerOnly;
        te->prlost = true;
    }
}

// One byte to the print file, whose failure ends the job.
void putToPrintFile(te_s *te, int byte)
{
    if (te->prfile && std::fputc(byte, te->prfile) == EOF)
        losePrintFile(te, errno);
}

// The temporary file a replacing job writes beside path, made readable by
// the user alone; -1, with errno, when none can be made there.
int openBeside(const std::string &path, std::string &temporary)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    temporary = folder + "." + base + ".XXXXXX";
    return mkostemp(&temporary[0], O_CLOEXEC);
}

// Opens a print or capture file: a regular file of this user or a new one,
// made readable by the user alone (what is printed can be what the host
// showed). A link at the path is not followed and a pipe does not hold the
// window's thread: nothing but a regular file is written. A file appended
// to, or a new one, is written in place; a file a job replaces is written
// beside its name and renamed over it when the job ends whole, so that a
// job a full disk cuts leaves the old file as it was. Either way a failed
// write leaves no cut line behind. fresh: the file was made just now for
// this print (a numbered name), empty.
FILE *openOwnFile(te_s *te, const std::string &path, bool append, bool isprint, bool fresh)
{
    UserFileRules rules;
    rules.ownOnly = true;
    UserFileCheck check;
    bool created = false;
    bool replace = false;
    if (!append && !fresh) {
        rules.followLinks = false;
        check = UserFileLook(path.c_str(), rules);
        replace = check.ok();
        if (check.problem == UserFileProblem::Missing)
            check = UserFileCheck();
    }
    std::string temporary;
    int fd = -1;
    if (replace) {
        fd = openBeside(path, temporary);
        if (fd < 0)
            check.problem = UserFileProblem::System, check.error = errno;
    } else if (check.ok()) {
        fd = UserFileOpenWrite(path.c_str(), rules, append, check, &created);
    }
    if (fd < 0) {
        Refusal refusal;
        if (check.problem == UserFileProblem::System) {
            refusal = refusalOfOpen(path, check.error, isprint);
        } else {
            refusal = refusalOf(check.info, path, isprint);
        }
        refuse(te, path, refusal, isprint);
        return nullptr;
    }
    // A file made for this print as a numbered name just before is the
    // user's alone whatever the umask, as one made here is; a file of the
    // user's that a job replaces keeps the permissions the user gave it.
    if (((fresh && !created) || replace) && fchmod(fd, replace ? (check.info.st_mode & 07777) : 0600) != 0) {
        Refusal refusal = {std::string("its permissions cannot be set (") + std::strerror(errno) + ")",
                           "Name another file."};
        close(fd);
        if (replace)
            unlink(temporary.c_str());
        refuse(te, path, refusal, isprint);
        return nullptr;
    }
    FILE *file = replace ? LineFileOpen(fd, temporary, path) : LineFileOpen(fd);
    if (!file) {
        refuse(te, path, {std::string("it cannot be opened (") + std::strerror(errno) + ")", "Name another file."},
               isprint);
        return nullptr;
    }
    (isprint ? te->prreplaces : te->captreplaces) = replace;
    forgetRefusals(path);
    return file;
}

bool isWyseFamily(int id)
{
    switch (id) {
    case EM_WYSE60:
    case EM_WYSE60_25:
    case EM_TVI950:
    case EM_WYSE50:
    case EM_TVI925:
    case EM_TVI912:
    case EM_WYCOL: return true;
    default: return false;
    }
}

}  // namespace

const char *getCaptureName(int pr)
{
    if (pr == 0)
        return "Capture";
    if (pr == 1)
        return "Printer";
    TE_Trace(TRACE_ERRORS, "%s: pr of %d is invalid\n", "getCaptureName", pr);
    return "Invalid";
}

int setprint(te_s *te, int kind)
{
    prchannel &channel = current(te);
    // A sequence under way is looked at again by the parser's general path.
    te->plainseq = 0;
    int s = channel.state, t = channel.type;
    if (kind == s || t == 0)
        return 0;
    if (kind == 0) {
        channel.state = 0;
        te->prlost = false;
        if (t == 4) {
            finishPrintJob(te);
            return 0;
        }
        int result = cpclose(te, te->prfile, t, 1);
        te->prfile = nullptr;
        return result;
    }
    if (kind == 1 || kind == 16) {
        if (s == 0 || (s == 8 && kind == 1))
            return 0;
        if (channel.holdstop && kind == 1) {
            channel.state = 8;
            return 0;
        }
        // A stop that closes the file leaves the channel closed: the next
        // print opens a new file.
        // So does a printer that failed or never opened.
        if ((channel.fileflags & 0x2) || te->prlost || (t >= 1 && t <= 3 && te->prclose))
            return setprint(te, 0);
        switch (t) {
        case 4:
            finishPrintJob(te);
            channel.state = 0;
            return 0;
        case 6: setcapt(te, 1); break;
        case 1:
        case 2:
        case 3:
            if (te->prfile && std::fflush(te->prfile) != 0) {
                losePrintFile(te, errno);
                return setprint(te, 0);
            }
            break;
        default: break;
        }
        channel.state = 1;
        return 0;
    }
    // What the host sends for the printer alone (controller and transparent
    // modes) can be what it never meant to show: when the printer does not
    // open, the mode still starts and its bytes are dropped until the host's
    // stop, as after a failed write. The user was told why where it failed.
    auto notOpened = [&]() {
        if (!(kind & 0x2)) {
            te->prlost = true;
            channel.state = kind;
        }
        return 1;
    };
    if (t >= 1 && t <= 4 && s == 0) {
        te->prlost = false;
        if (channel.options & 0x20) {
            TE_Trace(TRACE_ERRORS,
                     "setprint: channel %d writes to a printer device, which this system does not drive\n", te->prcur);
            return notOpened();
        }
        if (t == 4) {
            TE_Trace(0, "setprint calling pmopen()\n");
            // Only while this terminal's own dialog is open, which holds
            // the host's data: no host bytes come meanwhile.
            if (te->prjob_opening) {
                EPrintStop();
                return 1;
            }
            te->prjob_opening = true;
            te->prjob = pmopen(te);
            if (!te->prjob) {
                // Failed or cancelled: other jobs may open again.
                te->prjob_opening = false;
                return notOpened();
            }
        } else {
            if (te->prfile) {
                // A file another channel left open is not lost.
                cpclose(te, te->prfile, 1, 1);
                te->prfile = nullptr;
            }
            te->prfile = cpopen(te, channel.name, t, 1);
            if (!te->prfile)
                return notOpened();
        }
    }
    if (t == 6 && s != 8) {
        te->prlost = false;
        if (setcapt(te, 2))
            return notOpened();
    }
    channel.state = kind;
    return 0;
}

int chprint(te_s *te, int n)
{
    if (n < 0 || n >= TE_PRCHANNELS)
        return n;
    prchannel &channel = current(te);
    if (channel.type == 1 && channel.state == 1 && !(channel.fileflags & 0x2))
        setprint(te, 0);
    te->prcur = n;
    return n;
}

void tprint(te_s *te, int byte)
{
    prchannel &channel = current(te);
    if (channel.state <= 1 || te->prlost)
        return;
    byte &= 0xff;
    if (channel.stopmode & 0x2)
        te->prtime = nowMs(te);
    switch (channel.type) {
    case 1:
    case 2:
        // Text files end their lines with LF alone; binary files keep every byte.
        if (byte == 13 && !(channel.fileflags & 0x10))
            return;
        putToPrintFile(te, byte);
        return;
    case 3: putToPrintFile(te, byte); return;
    case 4:
        if (!te_print_write(te, static_cast<printjob *>(te->prjob), byte)) {
            TeError("tprint", 608, TE_ERR_FILEOPEN);
            // The job ends; as after a failed file write, the rest of a
            // printer-only mode is dropped until the host's stop.
            if (channel.state & 0x2) {
                setprint(te, 0);
            } else {
                finishPrintJob(te);
                te->prlost = true;
            }
        }
        return;
    case 5:
        if (!(channel.state & 0x2))
            VidOutChar(te, te->incp ? te->incp[byte] : static_cast<chattr>(byte));
        return;
    case 6: capture(te, byte); return;
    default: return;
    }
}

namespace {

bool waitsForPause(te_s *te)
{
    const prchannel &channel = current(te);
    return channel.state == 8 && (channel.stopmode & 0x2);
}

}  // namespace

void prcheckpause(te_s *te)
{
    if (!te || !waitsForPause(te))
        return;
    if (nowMs(te) - te->prtime >= current(te).pause * 1000)
        setprint(te, 16);
}

void prendconnection(te_s *te)
{
    if (!te)
        return;
    // Every printing state ends, the host's stop held pending included: the
    // job is complete with what came, and the file on disk whole.
    if (current(te).state > 1)
        setprint(te, 16);
    // Auto print would send each line of the next host to this printer.
    te->autoprint = 0;
    // Host output routed to the auxiliary port goes to the screen again; a
    // half-seen end sequence held by the filter belonged to this host.
    setaux(te, 0xA);
    te->auxstate = 0;
    te_aux_close_port(te);
}

int setcapt(te_s *te, int mode)
{
    if (mode == te->castat || te->camode == 0)
        return 0;
    if (mode == 0) {
        prchannel &channel = current(te);
        if (channel.type == 6)
            channel.state = 0;
        te->castat = 0;
        if (te->camode == 4) {
            finishPrintJob(te);
            return 0;
        }
        int result = 0;
        if (te->captfp)
            result = cpclose(te, te->captfp, te->camode, 0);
        te->captfp = nullptr;
        return result;
    }
    if (mode == 1) {
        if (te->castat == 2) {
            if (te->camode == 4)
                finishPrintJob(te);
            else if (te->camode >= 1 && te->camode <= 3 && te->captfp && std::fflush(te->captfp) != 0) {
                loseCaptureFile(te, errno);
                return 0;
            }
        }
    } else if (mode == 2) {
        if (te->camode >= 1 && te->camode <= 4)
            TE_Trace(TRACE_CAPTURE, "setcapt camode = %d, castat = %d\n", te->camode, te->castat);
        if (te->castat != 2) {
            if (te->camode == 4) {
                if (!te->prjob) {
                    TE_Trace(0, "setcapt calling pmopen()\n");
                    te->prjob = pmopen(te);
                    if (!te->prjob)
                        return 1;
                }
            } else if (te->camode >= 1 && te->camode <= 3 && !te->captfp) {
                te->captfp = cpopen(te, te->captname, te->camode, 0);
                if (!te->captfp)
                    return 1;
            }
        }
    }
    te->castat = mode;
    return 0;
}

void capture(te_s *te, int byte)
{
    byte &= 0xff;
    auto emit = [te](int b, int jobLine) {
        if (te->camode == 4) {
            if (!te_print_write(te, static_cast<printjob *>(te->prjob), b)) {
                TeError("capture", jobLine, TE_ERR_FILEOPEN);
                setcapt(te, 0);
                return false;
            }
        } else if (te->captfp && std::fputc(b, te->captfp) == EOF) {
            loseCaptureFile(te, errno);
            return false;
        }
        return true;
    };
    if (te->captflags & 0x20) {
        std::string name = chname(byte, 3);
        for (char c : name)
            if (!emit(static_cast<unsigned char>(c), 136))
                return;
        return;
    }
    if (!(te->captflags & 0x10)) {
        if (byte == 13 || byte == 0 || byte == 127)
            return;
        if (te->mask7def)
            byte &= 0x7f;
    }
    emit(byte, 201);
}

FILE *cpopen(te_s *te, const char *name, int type, int isprint)
{
    if (!isprint)
        lfreestr(&te->captfile);
    int flags = isprint ? current(te).fileflags : te->captflags;
    te->prclose = (flags & 0x8) ? 1 : 0;
    TE_Trace(TRACE_CAPTURE, "%s: Capturing to %s\n", "cpopen", getCaptureName(isprint ? 1 : 0));
    if (type == 3) {
        if (!isprint && te->captcmd)
            lsetstr(&te->captfile, te->captcmd);
        if (!te->captcmd || !*te->captcmd) {
            TeError("cpopen", 295, TE_ERR_PIPESTART);
            return nullptr;
        }
        // A printer command that ends early must not end the program with it.
        std::signal(SIGPIPE, SIG_IGN);
        FILE *pipe = popen(te->captcmd, "w");
        if (!pipe)
            TeError("cpopen", 295, TE_ERR_PIPESTART);
        return pipe;
    }
    if (type != 1 && type != 2)
        return nullptr;
    if (!name || !*name) {
        TeError("cpopen", 271, TE_ERR_FILEOPEN);
        if (isprint)
            refuseUnnamed(te);
        return nullptr;
    }
    // The comment in parentheses is cut before the name is made unique, so
    // the file is made once, under its final name.
    std::string path = name;
    size_t paren = path.find('(');
    if (paren != std::string::npos)
        path.resize(paren);
    if (path.empty()) {
        TeError("cpopen", 271, TE_ERR_FILEOPEN);
        if (isprint)
            refuseUnnamed(te);
        return nullptr;
    }
    if (path[0] != '/')
        path = filesFolder(te) + "/" + path;
    bool numbered = path.find('#') != std::string::npos;
    bool existed = !numbered && filexists(path.c_str());
    if (numbered) {
        // funiq picks the first numbered name no file holds and makes that
        // file; openOwnFile then takes it as any other.
        std::string buffer = path;
        buffer.resize(path.size() + FUNIQ_NAME_MAX + 16, '\0');
        const char *unique = funiq(&buffer[0], buffer.size(), 2);
        if (!unique || !*unique) {
            refuse(te, path,
                   {"no numbered name of it is free, or its folder cannot be written",
                    "Check the folder's permissions, or name another file."},
                   isprint != 0);
            TeError("cpopen", (flags & 0x10) ? 266 : 271, TE_ERR_FILEOPEN);
            return nullptr;
        }
        path = unique;
    } else if (path.size() > FUNIQ_NAME_MAX) {
        // A plain name is used as it stands, made where it is opened; names
        // are bound as the numbered ones are.
        TeError("cpopen", (flags & 0x10) ? 266 : 271, TE_ERR_FILEOPEN);
        return nullptr;
    }
    bool append = (flags & 0x1) != 0;
    if (existed && !(flags & 0x3)) {
        TeError("cpopen", 253, TE_ERR_FILEEXISTS);
        append = true;
    }
    if (!isprint)
        lsetstr(&te->captfile, path.c_str());
    else
        lsetstr(&te->prfilename, path.c_str());
    FILE *file = openOwnFile(te, path, append, isprint != 0, numbered);
    if (!file) {
        TeError("cpopen", (flags & 0x10) ? 266 : 271, TE_ERR_FILEOPEN);
        return nullptr;
    }
    size_t size = te->captbufk < 0 ? 1024 : static_cast<size_t>(EmClamp(te->captbufk, 1, 65536)) * 1024;
    std::setvbuf(file, nullptr, _IOFBF, size);
    return file;
}

int cpclose(te_s *te, FILE *file, int type, int isprint)
{
    switch (type) {
    case 1:
    case 2: {
        if (!file)
            return 0;
        if (current(te).options & 0x80)
            std::fputc(12, file);
        // The close writes what the buffer still holds: on a full disk that
        // is where the end of a job is lost.
        if (std::fclose(file) != 0) {
            const int error = errno;
            TeError("cpclose", 328, TE_ERR_FILECLOSE);
            reportLost(te, isprint != 0, type, error, isprint ? te->prreplaces : te->captreplaces);
            return TE_ERR_FILECLOSE;
        }
        return 0;
    }
    case 3: {
        if (!file)
            return 0;
        // What the buffer still holds goes to the command before it is
        // waited for.
        const bool flushed = std::fflush(file) == 0;
        const int error = errno;
        if (pclose(file) == -1) {
            TeError("cpclose", 318, TE_ERR_PIPECLOSE);
            return TE_ERR_PIPECLOSE;
        }
        if (!flushed) {
            reportLost(te, isprint != 0, type, error, false);
            return TE_ERR_PIPECLOSE;
        }
        return 0;
    }
    case 6: return setcapt(te, 0);
    default: return 0;
    }
}

int setaux(te_s *te, int bits)
{
    if (bits & 0x2)
        te->auxroute &= ~0x1;
    if (bits & 0x1)
        te->auxroute |= 0x1;
    if (bits & 0x8)
        te->auxroute &= ~0x4;
    if (bits & 0x4)
        te->auxroute |= 0x4;
    return te->auxroute;
}

bool useAuxPort(te_s *te)
{
    return (te->auxport || (te->auxpath && *te->auxpath)) && te->auxbaud && te->auxbits;
}

int te_aux_send_char(te_s *te, int byte)
{
    if (!te || !useAuxPort(te) || !te->auxroute)
        return 0;
    byte &= 0xff;
    switch (te->auxstate) {
    case 1:
        te->auxstate = 0;
        if (byte == '[') {
            te->auxstate = 2;
            return 1;
        }
        auxPut(te, 0x1b);
        auxPut(te, byte);
        break;
    case 2:
        te->auxstate = 0;
        if (byte == '4') {
            te->auxstate = 3;
            return 1;
        }
        auxPut(te, 0x1b);
        auxPut(te, '[');
        auxPut(te, byte);
        break;
    case 3:
        te->auxstate = 0;
        if (byte == 'i') {
            // The end of printer-controller mode.
            setaux(te, 8);
            te_aux_close_port(te);
            return 1;
        }
        auxPut(te, 0x1b);
        auxPut(te, '[');
        auxPut(te, '4');
        auxPut(te, byte);
        break;
    default:
        if (byte == 20 && isWyseFamily(te->emulation)) {
            setaux(te, 8);
            return 1;
        }
        if (byte == 0x1b) {
            te->auxstate = 1;
            return 1;
        }
        auxPut(te, byte);
        break;
    }
    return te->auxfd >= 0 ? 1 : 0;
}

int te_aux_open_port(te_s *te)
{
    if (te->auxfd >= 0)
        return te->auxfd;
    std::string device = auxDevice(te);
    if (device.empty())
        return -1;
    int fd = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Tried again at the next byte.
        TE_Trace(TRACE_ERRORS, "te_aux_open_port: %s cannot be opened: %s\n", device.c_str(), std::strerror(errno));
        return -1;
    }
    configurePort(te, fd);
    te->auxfd = fd;
    te->auxstate = 0;
    return fd;
}

void te_aux_close_port(te_s *te)
{
    if (!te || te->auxfd < 0)
        return;
    close(te->auxfd);
    te->auxfd = -1;
    if (te->auxlost)
        TE_Trace(TRACE_ERRORS, "te_aux_close_port: %ld bytes were not written\n", te->auxlost);
}

int te_aux_write_char(te_s *te, int byte)
{
    if (te->auxfd < 0)
        return 0;
    unsigned char b = static_cast<unsigned char>(byte);
    ssize_t written;
    do
        written = write(te->auxfd, &b, 1);
    while (written < 0 && errno == EINTR);
    return written == 1 ? 1 : 0;
}
