#include "session/app_macro.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/app_core.h"
#include "session/app_hooks.h"
#include "session/app_keys.h"
#include "session/app_view_calls.h"
#include "session/app_screens.h"
#include "session/platform_paths.h"
#include "session/secret_store.h"
#include "session/tav_dialog_zel.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"
#include "support/user_file.h"

namespace {

constexpr char kCtrlK = '\x0b';
constexpr char kCtrlP = '\x10';
constexpr char kCtrlS = '\x13';
constexpr char kCtrlU = '\x15';
constexpr char kCtrlW = '\x17';
// Every dialog script of a macro starts with a 30-second wait time-out.
const char kScriptStart[] = "\x14"
                            "30";
// The largest key code: the last Unicode code point.
constexpr long kLastKeyCode = 0x10FFFF;

void releaseMacroState(app_s *app)
{
    delete app->macro_state;
    app->macro_state = nullptr;
}

app_macro *stateOf(app_s *app)
{
    if (!app->macro_state) {
        app->macro_state = new app_macro;
        // Whoever made a playback state also frees it with the session.
        app->env.release.macro = releaseMacroState;
    }
    return app->macro_state;
}

std::FILE *macroFile(app_s *app)
{
    return static_cast<std::FILE *>(app->macro_file);
}

bool hasSource(app_s *app)
{
    return app->macro_file || (app->macro_state && app->macro_state->has_text);
}

// The words of a macro line after its command letter.
class Words {
public:
    explicit Words(const std::string &line) : m_line(line), m_at(line.empty() ? 0 : 1) { skipSpaces(); }
    // Up to the next space or the end of the line.
    std::string word()
    {
        size_t start = m_at;
        while (m_at < m_line.size() && m_line[m_at] != ' ')
            ++m_at;
        std::string out = m_line.substr(start, m_at - start);
        skipSpaces();
        return out;
    }
    // The rest of the line, spaces included.
    std::string rest()
    {
        std::string out = m_line.substr(m_at);
        m_at = m_line.size();
        return out;
    }

private:
    void skipSpaces()
    {
        while (m_at < m_line.size() && m_line[m_at] == ' ')
            ++m_at;
    }
    const std::string &m_line;
    size_t m_at;
};

// A number word as the macro writes it (decimal, optional sign, anything
// after the digits ignored), saturated to the long range; 0 for no number.
long numberOf(const std::string &word)
{
    errno = 0;
    long value = std::strtol(word.c_str(), nullptr, 10);
    return value;
}

int clampInt(long value)
{
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Script text from a macro text: the notation stands as written, but a byte
// that is a script command, or a '|' of a wait (which would split it into
// cases), is taken literally.
std::string literal(const std::string &text, bool wait)
{
    std::string out;
    for (char c : text) {
        if (c == '\0')
            continue;
        if (TavDialog::isCommand(static_cast<unsigned char>(c)) || (wait && c == '|'))
            out += kCtrlK;
        out += c;
    }
    return out;
}

// Types text as keys, one per character (UTF-8 code points).
void typeText(app_s *app, const std::string &text)
{
    if (!text.empty())
        app_send_utf8(app, text.c_str());
}

// The first letters of the lines the reader knows: its commands, and the
// header lines ("T", "H", "K", "L") it skips.
constexpr char kKnownLetters[] = "EtwnupkcshaeTHKL";

// A macro the user must hear about: traced, and in the warning box over the
// session's window, which holds nothing up (the automatic log-in plays from
// inside the host's data).
void warnUser(app_s *app, const std::string &message)
{
    TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: %s\n", "app_macro_playback", message.c_str());
    winwarn(app->window, message.c_str());
}

// The macro as the user knows it: its file, or the first word of its text
// (a file name that was not found, most often). What follows it may be a
// text typed at a password prompt, which no box or trace shows.
std::string macroName(const std::string &path, const std::string &text)
{
    if (!path.empty())
        return path;
    constexpr size_t kShown = 40;
    std::string shown = text.substr(0, std::min(text.find_first_of(" \r\n"), kShown));
    return "text \"" + shown + (shown.size() < text.size() ? "...\"" : "\"");
}

std::string letterText(unsigned char letter)
{
    if (letter == ' ')
        return "a space";
    if (letter > ' ' && letter < 0x7f)
        return std::string("\"") + static_cast<char>(letter) + "\"";
    char code[16];
    std::snprintf(code, sizeof code, "the byte 0x%02X", letter);
    return code;
}

}  // namespace

MacroRead app_macro_read_line(std::FILE *file, const std::string &text, size_t *position, int limit, std::string *line,
                              size_t *length)
{
    line->clear();
    size_t count = 0;
    bool any = false;
    int c = 0;
    auto next = [&]() -> int {
        if (file)
            return std::getc(file);
        return *position < text.size() ? static_cast<unsigned char>(text[(*position)++]) : EOF;
    };
    for (;;) {
        c = next();
        if (c == EOF || c == '\n' || c == '\r')
            break;
        any = true;
        if (count < static_cast<size_t>(limit))
            *line += static_cast<char>(c);
        if (count < SIZE_MAX)
            ++count;
    }
    if (c == '\r') {
        // CR LF is one line end.
        int after = next();
        if (after == '\n') {
        } else if (after != EOF) {
            if (file)
                std::ungetc(after, file);
            else
                --*position;
        }
    }
    *length = count;
    if (c == EOF && !any)
        return MacroRead::End;
    return count > static_cast<size_t>(limit) ? MacroRead::TooLong : MacroRead::Line;
}

MacroScript::MacroScript(bool dialog) : m_script(kScriptStart), m_dialog(dialog) {}

bool MacroScript::hasSteps() const
{
    return m_script.size() > sizeof kScriptStart - 1;
}

MacroScript::Kind MacroScript::add(const std::string &line)
{
    if (line.empty())
        return Ignored;
    Words words(line);
    switch (line[0]) {
    case 'E':
        if (numberOf(words.word()) != 0)
            m_dialog = true;
        return Dialog;
    case 't':
        m_dialog = true;
        m_script += literal(words.rest(), false);
        return Dialog;
    case 'w':
        m_dialog = true;
        m_script += kCtrlS + literal(words.rest(), true) + kCtrlS;
        return Dialog;
    case 'n': {
        m_dialog = true;
        std::string word = words.word();
        long count = numberOf(word);
        if (count > kMacroPauseLimit) {
            TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: pause of %s seconds cut to %ld\n", "app_macro_continue",
                     word.c_str(), kMacroPauseLimit);
            count = kMacroPauseLimit;
        }
        if (count > 0)
            m_script.append(static_cast<size_t>(count), kCtrlW);
        return Dialog;
    }
    case 'u':
    case 'p':
        if (!m_dialog)
            return Action;
        m_script += line[0] == 'u' ? kCtrlU : kCtrlP;
        return Dialog;
    case 'k':
    case 'c':
    case 's': return Action;
    case 'h':
    case 'a': return Wait;
    default: return Ignored;
    }
}

std::string app_macro_find_file(const char *name)
{
    auto readable = [](const std::string &path) {
        struct stat info;
        // A folder opens for reading too, but holds no lines.
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
    };
    if (!name || !*name)
        return std::string();
    if (readable(name))
        return name;
    std::string inFolder = app_get_macro_directory() + "/" + name;
    return readable(inFolder) ? inFolder : std::string();
}

bool app_macro_known_letter(unsigned char letter)
{
    return letter != '\0' && std::strchr(kKnownLetters, letter) != nullptr;
}

MacroCheck app_macro_check(std::FILE *file, const std::string &text)
{
    MacroCheck check;
    if (file)
        std::rewind(file);
    size_t position = 0, number = 0, length = 0;
    std::string line;
    for (;;) {
        MacroRead read = app_macro_read_line(file, text, &position, kMacroLineLimit, &line, &length);
        if (read == MacroRead::End)
            break;
        ++number;
        if (read == MacroRead::TooLong) {
            // Nothing of the macro plays: the rest need not be read.
            check.long_line = number;
            check.long_length = length;
            break;
        }
        if (line.empty() || app_macro_known_letter(static_cast<unsigned char>(line[0])))
            continue;
        if (!check.unknown_count++) {
            check.unknown_line = number;
            check.unknown_letter = static_cast<unsigned char>(line[0]);
        }
    }
    if (file)
        std::rewind(file);
    return check;
}

std::string app_macro_unplayable(const char *name, std::string *path)
{
    if (!name || !*name)
        return std::string();
    for (const std::string &candidate : {std::string(name), app_get_macro_directory() + "/" + name}) {
        struct stat info;
        // A link is followed: what it points to is what would be read.
        if (stat(candidate.c_str(), &info) != 0)
            continue;
        if (path)
            *path = candidate;
        if (S_ISDIR(info.st_mode))
            return "it is a folder";
        if (!S_ISREG(info.st_mode)) {
            // Reading a pipe or a device could wait for ever, on the window's
            // thread.
            return std::string("it is ") + UserFileKindText(info.st_mode) +
                ", and only a regular file is played as a macro";
        }
        if (access(candidate.c_str(), R_OK) != 0)
            return std::string("it cannot be read (") + std::strerror(errno) + ")";
    }
    return std::string();
}

char *app_macro_fgets(app_s *app, char *buffer, int size)
{
    if (!app || !buffer || size < 1 || !hasSource(app))
        return nullptr;
    app_macro *macro = stateOf(app);
    std::string line;
    size_t length = 0;
    MacroRead read = app_macro_read_line(macroFile(app), macro->text, &macro->text_position, size - 1, &line, &length);
    if (read == MacroRead::End)
        return nullptr;
    ++macro->line_number;
    if (read == MacroRead::TooLong) {
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: Line size (%d) too small to hold line of size (%d)\n",
                 "app_macro_fgets", size, clampInt(static_cast<long>(length > LONG_MAX ? LONG_MAX : length)));
        macro->line_too_long = true;
        return nullptr;
    }
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
    return buffer;
}

void app_macro_stop_playback(app_s *app)
{
    if (!app)
        return;
    app_macro *macro = app->macro_state;
    if (std::FILE *file = macroFile(app)) {
        app->macro_file = nullptr;
        std::fclose(file);
        std::string path = macro ? macro->path : std::string();
        app_macro_did_finish_playback(app, path.c_str());
    } else if (macro && macro->has_text) {
        macro->has_text = false;
        macro->text.clear();
        app_macro_did_finish_playback(app, "");
    }
    app_dialog_release(app);
    app->macro_playing = false;
    if (macro) {
        macro->path.clear();
        macro->text_position = 0;
        macro->waiting = false;
        macro->expected_hash.clear();
        macro->wait.reset();
        macro->line_too_long = false;
        macro->line_number = 0;
        macro->dialog = false;
        macro->held_line.clear();
        ++macro->generation;
    }
}

namespace {

// Runs one action line; false when the playback it belongs to has ended
// meanwhile.
bool runAction(app_s *app, const std::string &line, uint64_t generation)
{
    Words words(line);
    switch (line[0]) {
    case 'k': {
        long code = numberOf(words.word());
        if (code < 0 || code > kLastKeyCode) {
            TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: key code %ld is no key, ignored\n", "app_macro_continue", code);
            break;
        }
        TE_Trace(TRACE_MACROS, "%s: sending key %04lx\n", "app_macro_continue", code);
        app_onkey(app, static_cast<uint32_t>(code));
        break;
    }
    case 'c': {
        long column = numberOf(words.word());
        long row = numberOf(words.word());
        int columns = 0, rows = 0;
        app_get_emu_size(app, &columns, &rows);
        if (column < 0 || row < 0 || column >= columns || row >= rows) {
            TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: cell %ld %ld is off the screen, ignored\n", "app_macro_continue",
                     column, row);
            break;
        }
        TE_Trace(TRACE_MACROS, "%s: cursor to %d %d\n", "app_macro_continue", static_cast<int>(column),
                 static_cast<int>(row));
        app_mouse_press(app, -1, static_cast<int>(column), static_cast<int>(row));
        app_mouse_release(app, -1, static_cast<int>(column), static_cast<int>(row));
        break;
    }
    case 's': {
        std::string handle = words.word();
        // The handle only: the secret itself never reaches the trace.
        TE_Trace(TRACE_MACROS, "%s: sending secure item %s\n", "app_macro_continue", handle.c_str());
        char *secret = app_macro_get_secure(app, handle.c_str());
        if (secret) {
            std::string text = secret;
            std::memset(secret, 0, std::strlen(secret));
            std::free(secret);
            typeText(app, text);
            std::fill(text.begin(), text.end(), '\0');
        }
        break;
    }
    case 'u':
        TE_Trace(TRACE_MACROS, "%s: sending username\n", "app_macro_continue");
        typeText(app, app_macro_get_username(app));
        break;
    case 'p':
        TE_Trace(TRACE_MACROS, "%s: sending password\n", "app_macro_continue");
        typeText(app, app_macro_get_password(app));
        break;
    default: break;
    }
    return app->macro_state && app->macro_state->generation == generation;
}

void startWait(app_s *app, const std::string &line)
{
    app_macro *macro = stateOf(app);
    Words words(line);
    macro->waiting = true;
    macro->wait.reset();
    if (line[0] == 'h') {
        macro->expected_hash = words.word();
        TE_Trace(TRACE_MACROS, "%s: waiting for hash %s\n", "app_macro_continue", macro->expected_hash.c_str());
        return;
    }
    auto wait = std::make_unique<MacroWait>();
    wait->row = clampInt(numberOf(words.word()));
    wait->column = clampInt(numberOf(words.word()));
    wait->text = words.rest();
    macro->expected_hash.clear();
    TE_Trace(TRACE_MACROS, "%s: waiting for [%s] at %d %d\n", "app_macro_continue", wait->text.c_str(), wait->row,
             wait->column);
    if (app_macro_match_string(app, wait->row, wait->column, wait->text.c_str())) {
        macro->waiting = false;
        return;
    }
    macro->wait = std::move(wait);
}

}  // namespace

void app_macro_continue(app_s *app)
{
    if (!app)
        return;
    app_macro *macro = stateOf(app);
    if (!hasSource(app)) {
        macro->waiting = false;
        app->macro_playing = false;
        return;
    }
    const uint64_t generation = macro->generation;
    MacroScript script(macro->dialog);
    // The line held behind the script that has just ended comes first.
    std::string held;
    held.swap(macro->held_line);
    char buffer[kMacroLineLimit + 1];
    while (!macro->waiting) {
        std::string line;
        if (!held.empty()) {
            line.swap(held);
        } else if (app_macro_fgets(app, buffer, sizeof buffer)) {
            line = buffer;
        } else {
            if (macro->line_too_long) {
                // The file grew such a line after it was checked at the
                // start. What the lines before it would have done is not
                // done half.
                warnUser(app,
                         "The macro " + macroName(macro->path, macro->text) + " stopped at line " +
                             std::to_string(macro->line_number) + ": a macro line holds at most " +
                             std::to_string(kMacroLineLimit) + " characters.");
                app_macro_stop_playback(app);
                return;
            }
            break;
        }
        MacroScript::Kind kind = script.add(line);
        if ((kind == MacroScript::Action || kind == MacroScript::Wait) && script.hasSteps()) {
            // A key or a secret typed now would reach the host before the
            // prompts the script waits for (a password at the log-in
            // prompt): the line acts once the script before it has ended.
            macro->held_line = line;
            break;
        }
        switch (kind) {
        case MacroScript::Wait: startWait(app, line); break;
        case MacroScript::Action:
            if (!runAction(app, line, generation))
                return;
            break;
        default: break;
        }
    }
    macro->dialog = script.isDialog();
    if (script.isDialog()) {
        int result = app_dialog_start(app, script.script().c_str());
        if (result != 1) {
            if (result == -1)
                TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: The macro encountered an unexpected error\n",
                         "app_macro_continue");
            app_macro_stop_playback(app);
        }
    } else if (!macro->waiting) {
        TE_Trace(TRACE_MACROS, "%s: macro playback done\n", "app_macro_continue");
        app_macro_stop_playback(app);
    }
}

bool app_macro_script_ended(app_s *app)
{
    if (!app || !app->macro_playing || !app->macro_state || app->macro_state->held_line.empty())
        return false;
    TE_Trace(TRACE_MACROS, "%s: script done, the macro goes on\n", "app_macro_script_ended");
    app_macro_continue(app);
    return app->macro_playing;
}

void app_macro_playback(app_s *app, const char *name)
{
    if (!app || !name) {
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: Invalid args passed, app = %p string = %p\n", "app_macro_playback",
                 static_cast<void *>(app), static_cast<const void *>(name));
        return;
    }
    // The running macro ends first, its file closed and its script gone.
    if (app->macro_playing || hasSource(app) || app->dialog)
        app_macro_stop_playback(app);
    app_macro *macro = stateOf(app);
    std::string path = app_macro_find_file(name);
    if (path.empty()) {
        std::string where;
        std::string why = app_macro_unplayable(name, &where);
        if (!why.empty()) {
            warnUser(app, "The macro " + where + " was not played: " + why + ".");
            return;
        }
    }
    std::FILE *file = nullptr;
    if (!path.empty()) {
        // What the look above found may have been replaced since: the open
        // itself never blocks and takes only a regular file within the bound.
        UserFileRules rules;
        rules.maxBytes = kMacroFileLimit;
        UserFileCheck check;
        int fd = UserFileOpenRead(path.c_str(), rules, check);
        file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (fd >= 0 && !file) {
            check.problem = UserFileProblem::System;
            check.error = errno;
            close(fd);
        }
        if (check.problem == UserFileProblem::TooLarge) {
            warnUser(app,
                     "The macro " + path + " was not played: it holds " + std::to_string(check.size) +
                         " bytes, and a macro file holds at most " + std::to_string(kMacroFileLimit) +
                         " bytes (4 MiB).");
            return;
        }
        if (check.problem == UserFileProblem::NotRegular) {
            warnUser(app,
                     "The macro " + path + " was not played: it is " + UserFileKindText(check.mode) +
                         ", and only a regular file is played as a macro.");
            return;
        }
        if (!file) {
            warnUser(app,
                     "The macro " + path + " was not played: it cannot be opened (" + std::strerror(check.error) +
                         ").");
            return;
        }
    } else if (!*name) {
        app_macro_stop_playback(app);
        return;
    }
    // The whole macro is looked at before any of it acts: a line the reader
    // cannot hold would otherwise end it half-way, with keys typed and a
    // log-in half done.
    const std::string text = file ? std::string() : std::string(name);
    MacroCheck check = app_macro_check(file, text);
    const std::string shown = macroName(path, text);
    if (check.long_line) {
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: Line size (%d) too small to hold line of size (%d)\n",
                 "app_macro_fgets", kMacroLineLimit + 1,
                 clampInt(static_cast<long>(std::min<size_t>(check.long_length, LONG_MAX))));
        warnUser(app,
                 "The macro " + shown + " was not played: line " + std::to_string(check.long_line) + " has " +
                     std::to_string(check.long_length) + " characters, and a macro line holds at most " +
                     std::to_string(kMacroLineLimit) + ".");
        if (file)
            std::fclose(file);
        return;
    }
    if (check.unknown_line) {
        std::string message = "Line " + std::to_string(check.unknown_line) + " of the macro " + shown +
            " begins with " + letterText(check.unknown_letter) + ", which is no macro command: the line is skipped";
        if (check.unknown_count > 1)
            message += ", and so are " + std::to_string(check.unknown_count - 1) + " more such lines";
        message += ".";
        if (!file)
            message += " No macro file of that name was found, as named or in the macros folder, so the name is "
                       "played as the macro's text.";
        warnUser(app, message);
    }
    if (file) {
        app->macro_file = file;
        macro->path = path;
        app_macro_will_start_playback(app, path.c_str());
    } else {
        macro->has_text = true;
        macro->text = text;
        macro->text_position = 0;
        app_macro_will_start_playback(app, "");
    }
    macro->line_number = 0;
    macro->expected_hash.clear();
    app->macro_playing = true;
    macro->waiting = false;
    macro->wait.reset();
    macro->dialog = false;
    macro->held_line.clear();
    app_macro_continue(app);
}

void app_macro_playback_continue_with_hash(app_s *app, const char *hash)
{
    if (!app)
        return;
    if (!hasSource(app)) {
        if (app->macro_state)
            app->macro_state->waiting = false;
        app->macro_playing = false;
        return;
    }
    if (!hash)
        return;
    app_macro *macro = stateOf(app);
    if (!macro->expected_hash.empty()) {
        TE_Trace(TRACE_MACROS, "%s: Received screenhash of %s (looking for %s)\n",
                 "app_macro_playback_continue_with_hash", hash, macro->expected_hash.c_str());
        if (macro->expected_hash != hash)
            return;
        macro->waiting = false;
        macro->expected_hash.clear();
        app_macro_continue(app);
        return;
    }
    MacroWait *wait = macro->wait.get();
    if (wait && app_macro_match_string(app, wait->row, wait->column, wait->text.c_str())) {
        macro->waiting = false;
        macro->expected_hash.clear();
        macro->wait.reset();
        app_macro_continue(app);
    }
}
