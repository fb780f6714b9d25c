// A macro as a user's file or a bookmark's text holds it: the line reader,
// the compilation of its dialog lines, and its playback in a session.
//
// Input: byte 0 chooses the session (even: a character terminal, odd: a
// 3270), how often a record end with a screen hash resumes a waiting macro
// (bits 1-3) and whether the macro is played as a file (bit 4) or as text;
// the rest is the macro's text.
//
// Checks: the text and the file reader give the same lines, and the lines
// with their line ends are the text again (a line past the limit is
// reported with its length and cut to the limit); the compiled dialog script
// starts with its time-out and reads back from its escaped notation as the
// same bytes; a line starting with "t", "w" or "n" makes a dialog macro.
// The check made before playback finds the first line past the limit and
// the first line whose letter is no command where the reader puts them, and
// a macro with a line past the limit sends nothing at all, as a file as
// well as as text.
// Played in a session (its host a connection that keeps what it is sent),
// the secure item of the store is never traced and reaches the host only
// from a macro that names its handle, and after the playback is
// stopped nothing of it is left: no file, no dialog, no wait. The warning
// boxes a macro shows are closed after each input.
//
// What it relies on: app_macro_read_line, app_macro_check,
// app_macro_known_letter, MacroScript, kMacroLineLimit,
// app_macro_playback, app_macro_playback_continue_with_hash,
// app_macro_stop_playback and the app_macro state they keep.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>

#include "fuzz/fuzz_support.h"
#include "fuzz/kept_connection.h"
#include "session/app_core.h"
#include "session/app_macro.h"
#include "session/app_session.h"
#include "session/secret_store.h"
#include "support/escaped_strings.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "macro_fuzz: %s\n", what);
    std::abort();
}

// The secure item the store holds for the handle below.
const char kSecret[] = "Zq7-secure-item-Xv";
const char kHandle[] = "fuzzhandle";

using fuzz::KeptConnection;

struct Session {
    app_s *app = nullptr;
    KeptConnection *host = nullptr;
};

Session makeSession(int emulate)
{
    auto *dict = new TavDict();
    dict->setIntForKey("emulate", emulate);
    Session session;
    session.app = app_create(nullptr, dict, 0, 0);
    if (!session.app)
        fail("no session");
    session.host = new KeptConnection();
    session.app->connection = session.host;
    return session;
}

// Both sessions, made once: a session per input would cost most of the time.
Session &sessionFor(int which)
{
    static std::vector<Session> sessions = [] {
        const std::string &folder = fuzz::scratchFolder();
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        mkdir((folder + "/Quillon-ZEL").c_str(), 0700);
        app_window_startup();
        if (!app_macro_write_secure(nullptr, kSecret, kHandle))
            fail("the secure item cannot be stored");
        return std::vector<Session>{makeSession(12), makeSession(24)};
    }();
    return sessions[static_cast<size_t>(which) % sessions.size()];
}

// The trace, in a memory file that each input empties.
fuzz::MemoryFile &traceFile()
{
    static fuzz::MemoryFile file("macro_trace");
    return file;
}

std::string traced()
{
    // A change of route closes the trace file, so all of it is written.
    TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    std::string text;
    std::FILE *in = std::fopen(traceFile().path(), "rb");
    if (in) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            text.append(chunk, got);
        std::fclose(in);
    }
    return text;
}

// A line as the reader gives it: cut to the limit when it was longer.
struct Line {
    std::string text;
    bool tooLong = false;
    bool operator==(const Line &other) const { return text == other.text && tooLong == other.tooLong; }
    bool operator!=(const Line &other) const { return !(*this == other); }
};

// The lines of text through the text reader, checked against the text.
std::vector<Line> readLines(const std::string &text, int limit)
{
    std::vector<Line> lines;
    size_t position = 0;
    for (;;) {
        const size_t start = position;
        std::string line;
        size_t length = 0;
        MacroRead read = app_macro_read_line(nullptr, text, &position, limit, &line, &length);
        if (read == MacroRead::End) {
            if (start != text.size())
                fail("the reader ended before the end of the text");
            return lines;
        }
        if (length > text.size() - start || text.compare(start, line.size(), line) != 0)
            fail("a line that is not the text at its place");
        if (text.find_first_of("\r\n", start) < start + length)
            fail("a line that holds a line end");
        if ((read == MacroRead::TooLong) != (length > static_cast<size_t>(limit)))
            fail("a line reported too long that is not, or the other way round");
        if (line.size() != (length > static_cast<size_t>(limit) ? static_cast<size_t>(limit) : length))
            fail("a line not cut to the limit");
        // The line end: LF, CR, CR LF, or the end of the text.
        size_t end = start + length;
        size_t after = end;
        if (end < text.size())
            after = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        if (position != after)
            fail("the reader is not just past the line end");
        lines.push_back({line, read == MacroRead::TooLong});
        if (position == start)
            fail("the reader does not move on");
    }
}

// The same lines through the file reader.
std::vector<Line> readFileLines(const std::string &text, int limit)
{
    static fuzz::MemoryFile memory("macro_file");
    std::vector<Line> lines;
    std::FILE *file = std::fopen(memory.fill(text.data(), text.size()), "rb");
    if (!file)
        fail("the macro file does not open");
    size_t position = 0;
    for (;;) {
        std::string line;
        size_t length = 0;
        MacroRead read = app_macro_read_line(file, std::string(), &position, limit, &line, &length);
        if (read == MacroRead::End)
            break;
        lines.push_back({line, read == MacroRead::TooLong});
    }
    std::fclose(file);
    return lines;
}

// The check before playback against the lines the reader gives.
void checkCheck(const std::vector<Line> &lines, const MacroCheck &check)
{
    size_t longLine = 0, unknownLine = 0, unknownCount = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i].text;
        if (lines[i].tooLong) {
            // The check ends there: nothing of the macro plays.
            longLine = i + 1;
            break;
        }
        if (!line.empty() && !app_macro_known_letter(static_cast<unsigned char>(line[0]))) {
            if (!unknownCount++)
                unknownLine = i + 1;
        }
    }
    if (check.long_line != longLine)
        fail("the check found another first line past the limit");
    if (longLine && check.long_length <= static_cast<size_t>(kMacroLineLimit))
        fail("a line past the limit with a length within it");
    if (check.unknown_line != unknownLine || check.unknown_count != unknownCount)
        fail("the check found other lines without a command");
    if (unknownLine && static_cast<unsigned char>(lines[unknownLine - 1].text[0]) != check.unknown_letter)
        fail("the check names another letter");
}

void checkScript(const std::vector<Line> &lines)
{
    MacroScript script;
    bool dialogLine = false;
    for (const Line &read : lines) {
        const std::string &line = read.text;
        if (read.tooLong)
            break;  // playback ends at a line past the limit
        script.add(line);
        if (!line.empty() && (line[0] == 't' || line[0] == 'w' || line[0] == 'n'))
            dialogLine = true;
    }
    const std::string &compiled = script.script();
    if (compiled.compare(0, 3,
                         "\x14"
                         "30") != 0)
        fail("a script without its time-out");
    if (expstr(strconv(compiled, 2), 2) != compiled)
        fail("a script that does not read back from its notation");
    if (dialogLine && !script.isDialog())
        fail("a dialog line that did not make a dialog macro");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    bool tooLong = false;
    for (int limit : {kMacroLineLimit, 7}) {
        std::vector<Line> lines = readLines(text, limit);
        if (readFileLines(text, limit) != lines)
            fail("the file reader and the text reader give other lines");
        if (limit == kMacroLineLimit) {
            checkScript(lines);
            checkCheck(lines, app_macro_check(nullptr, text));
            for (const Line &line : lines)
                tooLong = tooLong || line.tooLong;
        }
    }

    Session &session = sessionFor(data[0] & 1);
    app_s *app = session.app;
    session.host->sent.clear();
    traceFile().fill(nullptr, 0);
    TE_Trace_SetOutputFile(traceFile().path());
    // Not the keyboard's trace: it holds what is typed, as a user who turns
    // it on asks.
    TE_Trace_SetMask(TRACE_MACROS | TRACE_ERRORS | TRACE_DIALOG);
    TE_Trace_SetRoute(TRACE_ROUTE_FILE);

    // As a file, the whole text; else the text up to its first zero byte, as
    // a bookmark holds it, where a text that names a file would be played
    // from that file.
    static fuzz::MemoryFile played("macro_played");
    const bool asFile = (data[0] & 0x10) != 0;
    const std::string macro = asFile ? text : text.substr(0, text.find('\0'));
    const bool longLine = asFile ? tooLong : app_macro_check(nullptr, macro).long_line != 0;
    struct stat info;
    bool started = false;
    if (asFile) {
        started = true;
        app_macro_playback(app, played.fill(text.data(), text.size()));
    } else if (!macro.empty() && stat(macro.c_str(), &info) != 0) {
        started = true;
        app_macro_playback(app, macro.c_str());
    }
    if (started && longLine && (app->macro_playing || !session.host->sent.empty()))
        fail("a macro with a line past the limit played");
    if (started) {
        for (int resume = 0; resume < ((data[0] >> 1) & 7) && app->macro_playing; ++resume)
            app_macro_playback_continue_with_hash(app, resume % 2 ? "" : "0123456789abcdef");
    }
    app_macro_stop_playback(app);
    // The warning boxes a macro shows stay open until closed, as a user
    // would close them; left open, a run would pile up thousands.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(window))
            delete window;
    if (app->macro_playing || app->macro_file || app->dialog)
        fail("a stopped playback left its file, its dialog or its flag");
    if (app->macro_state && (app->macro_state->waiting || app->macro_state->wait || app->macro_state->has_text))
        fail("a stopped playback left its wait or its text");

    // A macro that holds the item's text itself may send and trace it.
    const std::string trace = traced();
    TE_Trace_SetRoute(0);
    const bool namesSecret = macro.find(kSecret) != std::string::npos;
    if (!namesSecret && trace.find(kSecret) != std::string::npos)
        fail("the secure item was traced");
    if (!namesSecret && macro.find(kHandle) == std::string::npos &&
        session.host->sent.find(kSecret) != std::string::npos)
        fail("the secure item was sent by a macro that does not name it");
    return 0;
}
