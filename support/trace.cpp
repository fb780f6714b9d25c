// Tracing under a category mask to standard error and an output file.
#include "support/trace.h"

#include "support/escaped_strings.h"
#include "support/line_file.h"
#include "support/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

int32_t g_dwTraceMask = 0;
int32_t g_nTraceRoute = 0;

namespace {

struct TraceFileState {
    char *path = nullptr;
    int fd = -1;
    ~TraceFileState()
    {
        // Each text is written whole as it comes, so nothing waits for the
        // exit; the descriptor goes with the process, the path is ours.
        std::free(path);
        path = nullptr;
    }
};

TraceFileState g_traceFile;
unsigned char g_bTraceTime = 1;
unsigned char g_bRequireTime = 1;

void closeOutputFile()
{
    if (g_traceFile.fd >= 0) {
        close(g_traceFile.fd);
        g_traceFile.fd = -1;
    }
}

bool traceWanted(int mask)
{
    return g_nTraceRoute != 0 && (mask & g_dwTraceMask) != 0;
}

// "2023-04-05 06:07:08 " in local time, whole seconds.
void formatTimeStamp(char *out, size_t size)
{
    time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::snprintf(out, size, "%d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

// Formats into a growable buffer; false when the formatter fails.
bool formatText(std::string &out, const char *format, va_list args)
{
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return false;
    if (static_cast<size_t>(length) < sizeof small) {
        out.assign(small, static_cast<size_t>(length));
        return true;
    }
    out.resize(static_cast<size_t>(length) + 1);
    va_copy(copy, args);
    length = std::vsnprintf(&out[0], out.size(), format, copy);
    va_end(copy);
    if (length < 0)
        return false;
    out.resize(static_cast<size_t>(length));
    return true;
}

constexpr unsigned char kEbcdicToText[256] = {
    // EBCDIC code page 037 to ISO 8859-1 (Python's cp037 codec); the controls
    // 0x00-0x3F, 0xFF and the required space 0x41 read as blanks, SO/SI keep
    // their values and DUP (0x1C) reads as '*', as the 5250 dumps show them.
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x0E, 0x0F,  // 0x00
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x2A, 0x20, 0x20, 0x20,  // 0x10
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 0x20
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 0x30
    0x20, 0x20, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,  // 0x40
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0xAC,  // 0x50
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,  // 0x60
    0xF8, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,  // 0x70
    0xD8, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,  // 0x80
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4,  // 0x90
    0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0xDD, 0xDE, 0xAE,  // 0xA0
    0x5E, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0x5B, 0x5D, 0xAF, 0xA8, 0xB4, 0xD7,  // 0xB0
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,  // 0xC0
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF,  // 0xD0
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,  // 0xE0
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x20,  // 0xF0
};

// The trace file holds what the user typed, passwords at a log-in prompt
// included: it is written only as a regular file of this user's (a link is
// not followed, another user's file is not taken), and only its owner may
// read it, also when it was there before.
const UserFileRules kTraceFileRules = [] {
    UserFileRules rules;
    rules.ownOnly = true;
    rules.privateMode = true;
    return rules;
}();

void (*g_fileRefusedHandler)(const char *title, const char *message) = nullptr;
// The path last refused, or whose write failed: told once, until a text is
// written to a file again.
std::string g_refusedPath;

// Says on standard error and in the session's box why the trace file is not
// used, once for a path.
void tellNotUsed(const char *path, const char *happened, const std::string &why, const char *remedy)
{
    if (g_refusedPath == path)
        return;
    g_refusedPath = path;
    const std::string message = std::string("The trace file ") + visibleText(path, 0) + " " + happened + ": " + why +
        ". Traces go to standard error instead.\n\n" + remedy;
    std::fputs(("Quillon-ZEL: " + message + "\n").c_str(), stderr);
    if (g_fileRefusedHandler)
        g_fileRefusedHandler("Trace file not used", message.c_str());
}

int openTraceFile(const char *path)
{
    UserFileCheck check;
    int fd = UserFileOpenWrite(path, kTraceFileRules, true, check);
    if (fd >= 0)
        return fd;
    // A name that cannot be opened (no such folder, a folder or a file the
    // user may not write) loses the traces as surely as a refused file: it
    // is told the same way, and tried again with the next text.
    std::string why = UserFileWhy(check);
    if (check.problem == UserFileProblem::System || check.problem == UserFileProblem::Missing) {
        tellNotUsed(path, "was not written", why,
                    "Choose a folder you can write in with Help > Debug > Select Output File.");
        return -1;
    }
    if (check.problem == UserFileProblem::Link)
        why =
            "it is a symbolic link, and a link is not followed, so that tracing never writes to the file it points to";
    tellNotUsed(path, "was not written", why,
                "Choose another folder with Help > Debug > Select Output File, or remove that file.");
    return -1;
}

// Writes one text, with its time stamp, to the open trace file; false, with
// errno, when the file did not take all of it (a full disk). A text is
// written whole or not at all, so the next one, or the next run's, starts
// where a text ended and not inside a cut one.
bool writeTraceFile(const char *timeStamp, const char *text)
{
    const std::string whole = std::string(timeStamp) + text;
    errno = 0;
    return AppendWhole(g_traceFile.fd, whole.data(), whole.size());
}

// The trace file did not take a text: it is let go and opened again with
// the next text, whose traces go to standard error for as long as writing
// fails.
void loseTraceFile(const char *path, int error)
{
    close(g_traceFile.fd);
    g_traceFile.fd = -1;
    tellNotUsed(path, "could not be written", error ? std::strerror(error) : "the write failed",
                "Make room on the disk it is on, or choose another folder with Help > Debug > Select Output File.");
}

bool traceFileRefused(const char *path)
{
    return path && !g_refusedPath.empty() && g_refusedPath == path;
}

}  // namespace

std::string TE_Trace_FileProblem(const char *path)
{
    UserFileRules rules = kTraceFileRules;
    // The file is opened without following a link: one is looked at as such.
    rules.followLinks = false;
    UserFileCheck check = UserFileLook(path, rules);
    if (check.problem == UserFileProblem::Link)
        return "it is a symbolic link, which tracing does not follow";
    if (check.problem != UserFileProblem::None && check.problem != UserFileProblem::Missing)
        return UserFileWhy(check);
    // The rights of the user the program runs as (root may write anywhere):
    // the file's own, or the folder's where a new file is to be made.
    std::string target = path ? path : "";
    if (check.problem == UserFileProblem::Missing) {
        const size_t slash = target.rfind('/');
        target = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    }
    const int wanted = check.problem == UserFileProblem::Missing ? W_OK | X_OK : W_OK;
    if (faccessat(AT_FDCWD, target.c_str(), wanted, AT_EACCESS) != 0) {
        check.problem = UserFileProblem::System;
        check.error = errno;
        return UserFileWhy(check);
    }
    return std::string();
}

unsigned char TE_Trace_EbcdicToText(unsigned char byte)
{
    return kEbcdicToText[byte];
}

void TE_Trace_Debugger(const char *text)
{
    std::fputs(text, stderr);
}

void TE_Trace_Output(const char *text)
{
    if (!text)
        return;
    // Traced text may carry a host's bytes (a banner, a prompt, a name): on
    // standard error they would reach the terminal the program was started
    // from, where an escape sequence retitles or clears it.
    const std::string visible = visibleText(text, kVisibleLineBreaks | kVisibleTabs);
    text = visible.c_str();
    // An empty text (a lone NUL traced as a character, say) writes nothing,
    // not even a time stamp: nor does it count as the file taking text again,
    // which would tell a failing file's trouble anew at every such text.
    if (!*text)
        return;
    const bool stamp = g_bTraceTime && g_bRequireTime;
    char timeStamp[64] = "";
    if (stamp)
        formatTimeStamp(timeStamp, sizeof timeStamp);

    if (g_nTraceRoute & (TRACE_ROUTE_STDERR | TRACE_ROUTE_DEBUGGER)) {
        if (stamp)
            TE_Trace_Debugger(timeStamp);
        TE_Trace_Debugger(text);
    }
    if (g_nTraceRoute & TRACE_ROUTE_FILE) {
        if (g_traceFile.fd < 0 && g_traceFile.path && *g_traceFile.path)
            g_traceFile.fd = openTraceFile(g_traceFile.path);
        if (g_traceFile.fd >= 0) {
            if (writeTraceFile(stamp ? timeStamp : "", text))
                g_refusedPath.clear();
            else
                loseTraceFile(g_traceFile.path, errno);
        }
        if (g_traceFile.fd < 0 && traceFileRefused(g_traceFile.path) &&
            !(g_nTraceRoute & (TRACE_ROUTE_STDERR | TRACE_ROUTE_DEBUGGER))) {
            // The traces asked for are not lost with the file.
            if (stamp)
                TE_Trace_Debugger(timeStamp);
            TE_Trace_Debugger(text);
        }
    }
    g_bRequireTime = text[std::strlen(text) - 1] == '\n';
}

void TE_Trace_VA(int mask, const char *format, va_list args)
{
    if (!traceWanted(mask))
        return;
    if (!format) {
        TE_Trace_Output("Trace exception in TE_Trace_VA\n");
        return;
    }
    std::string text;
    if (formatText(text, format, args)) {
        TE_Trace_Output(text.c_str());
        return;
    }
    // The formatter refused the format (for example an invalid multibyte
    // sequence under a UTF-8 locale): write the format itself, cut to 7 bits.
    std::string ascii(format);
    for (char &c : ascii)
        c = static_cast<char>(c & 0x7F);
    TE_Trace_Output(ascii.c_str());
}

void TE_Trace(int mask, const char *format, ...)
{
    if (!traceWanted(mask))
        return;
    va_list args;
    va_start(args, format);
    TE_Trace_VA(mask, format, args);
    va_end(args);
}

void _TE_Trace_Nolock(int mask, const char *format, ...)
{
    if (!traceWanted(mask) || !format)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length >= 0 && static_cast<size_t>(length) < sizeof buffer) {
        TE_Trace_Output(buffer);
    } else if (length >= 0) {
        char *large = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (large) {
            std::vsnprintf(large, static_cast<size_t>(length) + 1, format, args);
            TE_Trace_Output(large);
            std::free(large);
        }
    }
    va_end(args);
}

void TE_Trace_FormatDump(const void *data, unsigned long length, bool ebcdic,
                         void (*sink)(const char *line, void *context), void *context)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    char hexColumn[48 + 1];
    char textColumn[16 + 1];
    char line[48 + 1 + 16 + 2];
    static const char hexDigits[] = "0123456789ABCDEF";
    size_t used = 0;
    for (unsigned long i = 0; i < length; ++i) {
        unsigned char byte = bytes[i];
        hexColumn[used * 3] = hexDigits[byte >> 4];
        hexColumn[used * 3 + 1] = hexDigits[byte & 0xF];
        hexColumn[used * 3 + 2] = ' ';
        unsigned char shown = ebcdic ? kEbcdicToText[byte] : byte;
        textColumn[used] = (shown >= 0x20 && shown <= 0x7E) ? static_cast<char>(shown) : '.';
        ++used;
        if (used == 16 || i + 1 == length) {
            std::memset(hexColumn + used * 3, ' ', (16 - used) * 3);
            hexColumn[48] = '\0';
            textColumn[used] = '\0';
            std::snprintf(line, sizeof line, "%s %s\n", hexColumn, textColumn);
            sink(line, context);
            used = 0;
        }
    }
}

static void traceDumpLine(const char *line, void *context)
{
    _TE_Trace_Nolock(*static_cast<int *>(context), "%s", line);
}

static void traceDump(int mask, const char *label, const void *data, unsigned long length, bool ebcdic)
{
    if (!traceWanted(mask))
        return;
    unsigned char savedTime = g_bTraceTime;
    g_bTraceTime = 1;
    _TE_Trace_Nolock(mask, "%s: %d Bytes\n", label ? label : "", static_cast<int>(length));
    g_bTraceTime = 0;
    if (data)
        TE_Trace_FormatDump(data, length, ebcdic, traceDumpLine, &mask);
    g_bTraceTime = savedTime;
}

void TE_Trace_Data(int mask, const char *label, const void *data, unsigned long length)
{
    traceDump(mask, label, data, length, false);
}

void TE_Trace_Data_EBC(int mask, const char *label, const void *data, unsigned long length)
{
    traceDump(mask, label, data, length, true);
}

int TE_Trace_SetMask(int mask)
{
    int previous = g_dwTraceMask;
    g_dwTraceMask = mask;
    closeOutputFile();
    return previous;
}

int TE_Trace_Mask()
{
    return g_dwTraceMask;
}

int TE_Trace_SetRoute(int route)
{
    int previous = g_nTraceRoute;
    g_nTraceRoute = route;
    closeOutputFile();
    return previous;
}

void TE_Trace_SetFileRefusedHandler(void (*handler)(const char *title, const char *message))
{
    g_fileRefusedHandler = handler;
}

void TE_Trace_SetOutputFile(const char *path)
{
    if (!path)
        return;
    closeOutputFile();
    std::free(g_traceFile.path);
    g_traceFile.path = strdup(path);
}

int TE_Trace_SetShowTraceTime(int on)
{
    int previous = g_bTraceTime;
    g_bTraceTime = static_cast<unsigned char>(on);
    return previous;
}

int TE_Trace_ShowTraceTime()
{
    return g_bTraceTime;
}
