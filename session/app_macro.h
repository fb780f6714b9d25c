// Macro playback: a small line-oriented text that types keys, clicks cells,
// types secure items, waits for block-mode screens (by hash or by a text at a
// position) and, for character-cell hosts, compiles its dialog lines into a
// dialog script that answers the host's prompts. The automatic log-in plays
// the macro named by "autologinMacroHash" at the first host data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "session/app_session.h"

// A block-mode screen must show text at row and column (from 1 at the top
// left; 0 and 0 accept it anywhere).
struct MacroWait {
    int row = 0;
    int column = 0;
    std::string text;
};

// The playback state of a session beyond app_s::macro_file and
// macro_playing; made on first use, freed with the session.
struct app_macro {
    std::string path;       // of the open macro file
    bool has_text = false;  // the macro is the text itself, not a file
    std::string text;
    size_t text_position = 0;
    bool waiting = false;
    std::string expected_hash;  // compared whole, of any length
    std::unique_ptr<MacroWait> wait;
    bool line_too_long = false;  // the reader met a line past its limit
    size_t line_number = 0;      // of the line read last, from 1
    // The macro's dialog lines have made it a dialog macro; the lines after
    // a held line keep compiling as such.
    bool dialog = false;
    // A key, cell, secret or screen wait read after dialog lines: it waits
    // for the script before it to end, so that it acts after the texts that
    // script waits for and sends.
    std::string held_line;
    // Counts the playbacks stopped: an action that ends the playback it
    // runs in (a key that starts another macro) ends the line loop too.
    uint64_t generation = 0;
};

// Starts playing name: a file (as it stands, else in the macros folder) or,
// when none opens, the text itself. A macro already playing is stopped first.
void app_macro_playback(app_s *app, const char *name);
// A record end of a block-mode session with its screen hash: resumes a
// waiting macro whose wait is met.
void app_macro_playback_continue_with_hash(app_s *app, const char *hash);
// Ends playback: the file closed, the dialog script and its time-out deleted.
void app_macro_stop_playback(app_s *app);
// Reads and runs lines until a wait or the end.
void app_macro_continue(app_s *app);
// The session's dialog script has ended: the line held behind it and the
// lines after it run now. True when the macro goes on (another script or a
// screen wait); false when playback is over.
bool app_macro_script_ended(app_s *app);
// The next line of the macro without its line end, in buffer of size bytes;
// null at the end, and also for a line that does not fit, which ends the
// macro (traced).
char *app_macro_fgets(app_s *app, char *buffer, int size);
// The path a macro name opens as, or "" when it names no readable file.
std::string app_macro_find_file(const char *name);
// Why the name, which names no readable file, is not played as macro text
// either: it names something that is no regular file (a named pipe, a
// device, a folder) or a file that cannot be read; `path` is then where.
// Empty when nothing stands at the name, which makes it macro text.
std::string app_macro_unplayable(const char *name, std::string *path);

// The longest macro line (characters without its line end).
constexpr int kMacroLineLimit = 1023;
// The largest macro file played, in bytes. The whole file is looked at on
// the window's thread before any of it plays, so the bound keeps that look
// short; a macro is a few lines a person wrote.
constexpr long long kMacroFileLimit = 4LL << 20;
// "n" pauses at most this many seconds (an hour).
constexpr long kMacroPauseLimit = 3600;

// Reading a macro: a line ends at LF, CR or CR LF.
enum class MacroRead {
    Line,
    End,
    TooLong
};
// The next line of file (when not null) or of text from *position. A line
// longer than limit gives TooLong with its length in *length; the reader
// is then past it.
MacroRead app_macro_read_line(std::FILE *file, const std::string &text, size_t *position, int limit, std::string *line,
                              size_t *length);

// What a macro holds that playback cannot do as written, found before any
// of it plays. Line numbers count from 1; 0 is none.
struct MacroCheck {
    size_t long_line = 0;  // the first line past kMacroLineLimit
    size_t long_length = 0;
    size_t unknown_line = 0;  // the first line whose first byte is no command (before a long line)
    unsigned char unknown_letter = 0;
    size_t unknown_count = 0;  // how many such lines there are
};
// Reads file (from its start, and back to it after) or else text through,
// or up to the first line past kMacroLineLimit, which ends the check.
MacroCheck app_macro_check(std::FILE *file, const std::string &text);
// The first byte of a line that the reader knows: a command, or a header
// line it skips on purpose.
bool app_macro_known_letter(unsigned char letter);

// The compilation of a macro's dialog lines ("E", "t", "w", "n", and "u" and
// "p" once the macro is a dialog macro) into a dialog script; zel-probe
// shows it without a session.
class MacroScript {
public:
    // dialog: the macro is a dialog macro already (lines held behind an
    // earlier script).
    explicit MacroScript(bool dialog = false);
    // What a line is to playback.
    enum Kind {
        Dialog,
        Wait,
        Action,
        Ignored
    };
    // Adds a dialog line to the script, or tells what else the line is.
    Kind add(const std::string &line);
    bool isDialog() const { return m_dialog; }
    // The script does something: sends, waits or pauses.
    bool hasSteps() const;
    const std::string &script() const { return m_script; }

private:
    std::string m_script;
    bool m_dialog = false;
};
