// The session settings files as whole files: the default configuration, the
// default dictionary, import, Save, Save As and the settings editor, and
// unique file names.
#include <QCoreApplication>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/app_process.h"
#include "session/app_settings.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/file_utils.h"
#include "support/md5.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/user_file.h"

namespace {

// Saved configurations: regular files directly in the folder whose names end
// in ".tpx" in any letter case.
bool isConfigName(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char &c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".tpx";
}

// The file at path would stand directly in the configuration folder, under
// any spelling of the folder's name.
bool inConfigFolder(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string config = app_get_config_directory();
    return !config.empty() && samefile(folder.c_str(), config.c_str());
}

bool writeDict(TavDict *dict, const std::string &path, const char *caller)
{
    return app_write_settings_file(nullptr, dict, path, caller);
}

struct UnreadableConfig {
    std::string path;
    std::string reason;
    // What the user can do about it, with "%s" for the files' names; the
    // usual advice when empty.
    std::string advice;
    // Skipped while the default was looked for: it may have been the
    // default. One skipped after the default was read was not.
    bool mayBeDefault = false;
};

const char kNoSectionLine[] = "it has no section line such as [Session] before its settings";

// Settings are read from the line after a file's first section line (one
// that starts with '['). A file written by hand without one is read as
// empty: the reason it was not read, or empty when the file has no setting
// before such a line. Only the file's start up to its section line is read.
std::string missingSectionReason(const std::string &path)
{
    // Non-blocking, and regular files only: a named pipe put in the folder
    // must not hold the start in its open or its read (the settings reader
    // refuses it with its own reason).
    UserFileCheck check;
    int fd = UserFileOpenRead(path.c_str(), UserFileRules(), check);
    if (fd < 0)
        return std::string();
    // Far more than any run of lines before a section line; a file that has
    // none within it is not a settings file written as such.
    constexpr size_t kLookAhead = 64 * 1024;
    QByteArray start;
    char chunk[16384];
    while (static_cast<size_t>(start.size()) < kLookAhead) {
        ssize_t got = read(fd, chunk, std::min(sizeof chunk, kLookAhead - static_cast<size_t>(start.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        start.append(chunk, static_cast<qsizetype>(got));
    }
    close(fd);
    // The settings reader passes over a byte-order mark; so does this.
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    bool settingFound = false;
    for (const QByteArray &raw : start.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            return settingFound ? "its settings come before its first section line such as [Session], and only "
                                  "what follows that line is read"
                                : std::string();
        if (!line.isEmpty() && !line.startsWith(';') && line.contains('='))
            settingFound = true;
    }
    return settingFound ? kNoSectionLine : std::string();
}

// A link at a configuration's name that the folder's walk passes over (it
// leads nowhere, or to a folder), in words for the user; empty for anything
// else.
std::string unusableLink(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::string();
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    std::string named = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string("?");
    struct stat reached;
    if (stat(path.c_str(), &reached) != 0) {
        if (errno == ENOENT)
            return "it is a link to " + named + ", which does not exist";
        return "it is a link to " + named + ", which cannot be reached (" + std::strerror(errno) + ")";
    }
    if (S_ISDIR(reached.st_mode))
        return "it is a link to " + named + ", a folder";
    return std::string();
}

// The advice names the skipped files: after "The session starts with" and
// the file that was read, "that file" read as the one that was.
const char kLinkAdvice[] = "%s is left as it is. If it should hold your settings, make it a file of yours or a link "
                           "to one that exists, then open a new session.";

const char kSectionAdvice[] = "If %s holds your settings, add the line [Session] at its top, then open a new session.";

const char kReadableAdvice[] = "If %s holds your settings, make it a readable file of your own (check its owner and "
                               "permissions, or replace it with a copy), then open a new session.";

// "a.tpx", "a.tpx or b.tpx", "a.tpx, b.tpx or c.tpx".
std::string oneOf(const std::vector<std::string> &names)
{
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return joined;
}

// Paths already told to the user in this run: every new session looks for
// the default again, and one box per file is enough.
std::set<std::string> &reportedUnreadable()
{
    return app_process_state().reported_unreadable;
}

// A configuration file that cannot be read is skipped, which can silently
// cost the user their own default: say which file, why, and what to do.
void reportUnreadable(const std::vector<UnreadableConfig> &files, const std::string &usedInstead)
{
    std::string message;
    int told = 0;
    bool defaultUnread = false;
    // Each advice once, naming the files it is for, in the order of the
    // files.
    std::vector<std::pair<std::string, std::vector<std::string>>> advice;
    for (const UnreadableConfig &file : files) {
        TE_Trace(TRACE_ERRORS, "app_load_default_config: %s skipped: %s\n", file.path.c_str(),
                 file.reason.empty() ? "it cannot be read" : file.reason.c_str());
        if (!reportedUnreadable().insert(file.path).second)
            continue;
        message += "The configuration file " + file.path + " cannot be read (" +
            (file.reason.empty() ? std::string("reason unknown") : file.reason) + ") and was skipped.\n";
        ++told;
        defaultUnread = defaultUnread || file.mayBeDefault;
        const std::string text = file.advice.empty() ? kReadableAdvice : file.advice;
        auto same = std::find_if(advice.begin(), advice.end(), [&](const auto &entry) { return entry.first == text; });
        if (same == advice.end())
            same = advice.insert(advice.end(), {text, {}});
        same->second.push_back(app_get_filename_from_path(file.path));
    }
    if (message.empty())
        return;
    message += "\nThe session starts with " + usedInstead + ".";
    for (const auto &entry : advice) {
        const std::string &text = entry.first;
        const size_t at = text.find("%s");
        message += "\n\n" + text.substr(0, at) + oneOf(entry.second) + text.substr(at + 2);
    }
    // The default is called unread only when it may have been among the
    // skipped files; those skipped after it was read are named as such.
    const char *title = defaultUnread ? "Default configuration not read"
        : told == 1                   ? "Configuration file not read"
                                      : "Configuration files not read";
    app_show_warning_later(title, message);
}

// Without its default configuration on disk the user can keep no setting:
// the settings editor lists nothing to change and can add nothing. Said
// once per run, naming the folder when it is the cause, else the file.
void reportDefaultNotSaved(const std::string &folder, const std::string &path, const std::string &writeError)
{
    const std::string folderProblem = app_config_folder_problem();
    std::string &reason = app_process_state().default_config_not_saved;
    if (!folderProblem.empty())
        reason = folderProblem;
    else if (!writeError.empty())
        reason = "The default configuration could not be saved to " + path + ": " + writeError;
    else
        return;
    app_tell_start_not_saved(
        folderProblem.empty() ? path : folder,
        reason +
            ".\n\nThe session runs with fresh default settings, which are not kept, and the "
            "settings editor (File > Preferences) can neither add nor change a configuration. " +
            (folderProblem.empty()
                 ? std::string("Mend that")
                 : std::string("Mend that (the configuration folder must be a folder of yours that you can write)")) +
            ", then start the program again.");
}

void adoptSecrets(app_s *app, TavDict *dict)
{
    SecretsLeftInFile left = app_adopt_connection_secrets(app, dict);
    app_tell_secrets_left(dict->stringValueForKey("Filename"), left);
}

TavDict *sessionDict(app_s *app)
{
    if (!app->dict)
        app_set_dict(app, app_load_default_config());
    return app->dict;
}

}  // namespace

// A password written into a settings file by hand that has to stay there can
// be read by anyone who can read the file: the user is told which, where and
// why, once per file in a run (every new session reads the default again).
void app_tell_secrets_left(const std::string &path, const SecretsLeftInFile &left)
{
    if (left.keys.empty() || path.empty())
        return;
    if (!app_process_state().reported_clear_secrets.insert(path).second)
        return;
    std::string what;
    for (const std::string &key : left.keys) {
        if (!what.empty())
            what += " and the ";
        what += key == "password" ? "password (password=)"
            : key == "mqttpasswd" ? "MQTT broker password (mqttpasswd=)"
                                  : "SSH pass phrase (" + key + "=)";
    }
    std::string message = "The " + what + " written in " + path + (left.keys.size() > 1 ? " stay" : " stays") +
        " there in clear, where anyone who can read that file can read it, because " + left.reason +
        ".\n\nIt still serves the connection, and the settings editor keeps that line as it is. Once the secret "
        "store can take it and the file can be written, the next start (or Apply of that configuration) moves it "
        "into the secret store; or delete that line and type it when asked.";
    app_show_warning_later("Password left in the settings file", message);
}

void app_show_warning_later(const std::string &title, const std::string &message, app_s *app)
{
    // Without an application there is no event loop and no box: standard
    // error it is.
    if (!QCoreApplication::instance()) {
        winwarn(nullptr, message.c_str());
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [title, message, app] {
            winshowwarning(app && app_validate(app) ? app->window : nullptr, title.c_str(), message.c_str());
        },
        Qt::QueuedConnection);
}

void app_tell_start_not_saved(const std::string &path, const std::string &message)
{
    app_process &state = app_process_state();
    if (!state.reported_start_not_saved.insert(path).second)
        return;
    TE_Trace(TRACE_ERRORS, "app_tell_start_not_saved: %s\n", message.c_str());
    // The start may come from a terminal; the box is for the desktop.
    std::fputs(("Quillon-ZEL: " + message + "\n").c_str(), stderr);
    if (!QCoreApplication::instance())
        return;
    // What the same start finds after this one goes into the same box: the
    // box runs from the event loop, once the start is done.
    const bool queued = !state.start_not_saved_pending.empty();
    state.start_not_saved_pending.push_back(message);
    if (queued)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            std::vector<std::string> told;
            told.swap(app_process_state().start_not_saved_pending);
            std::string text;
            for (const std::string &one : told)
                text += (text.empty() ? "" : "\n\n") + one;
            winshowwarning(nullptr, "Configuration not saved", text.c_str());
        },
        Qt::QueuedConnection);
}

std::string app_default_config_not_saved()
{
    return app_process_state().default_config_not_saved;
}

std::string app_config_without_section(const std::string &path)
{
    std::string reason = missingSectionReason(path);
    return reason == kNoSectionLine ? reason : std::string();
}

TavDict *app_load_default_config()
{
    std::string folder = app_get_config_directory();
    bool userDefaultExists = false;
    std::vector<UnreadableConfig> unreadable;
    TavDict *chosen = nullptr;
    std::string chosenPath;
    // Sorted by name, so the same folder always gives the same choice.
    for (const std::string &name : expand("*", folder.c_str())) {
        std::string path = folder + "/" + name;
        if (!isConfigName(name) || !filexists(path.c_str()))
            continue;
        if (chosen) {
            // Not read, yet a file without a section line is named all the
            // same: the settings editor does not list it either, and the
            // user would not learn why their settings are ignored.
            std::string noSection = app_config_without_section(path);
            if (!noSection.empty()) {
                unreadable.push_back({path, noSection, kSectionAdvice});
                continue;
            }
            // Nor is a file the reader refuses (its permissions, its size)
            // listed there: named wherever it sorts, not only before the
            // default.
            TavDict later(path.c_str());
            if (!later.isValid())
                unreadable.push_back({path, later.readError(), std::string()});
            continue;
        }
        if (name == "default.tpx")
            userDefaultExists = true;
        auto *dict = new TavDict(path.c_str());
        if (!dict->isValid()) {
            unreadable.push_back({path, dict->readError(), std::string(), true});
            delete dict;
            continue;
        }
        if (settings_int(dict, "default") != 0) {
            chosen = dict;
            chosenPath = path;
            continue;
        }
        std::string noSection = missingSectionReason(path);
        if (!noSection.empty())
            unreadable.push_back({path, noSection, kSectionAdvice, true});
        delete dict;
    }
    if (chosen) {
        app_process_state().default_config_not_saved.clear();
        // The session writes back where the file was read (a secret moved
        // to the secret store, Save). The name stored in the file is
        // another file's when it was copied, moved or written elsewhere.
        chosen->setStringForKey("Filename", chosenPath.c_str());
        adoptSecrets(nullptr, chosen);
        reportUnreadable(unreadable, "the configuration " + chosenPath);
        return chosen;
    }
    TavDict *dict = app_create_default_dictionary();
    // A "default.tpx" of the user's own that is not marked default stays as
    // it is: the fresh defaults go to a new name beside it. So does a link
    // there that leads nowhere (its target on a disk not mounted, say),
    // which a write would replace or, followed, create a file elsewhere.
    std::string path = folder + "/default.tpx";
    if (!userDefaultExists) {
        std::string standing = unusableLink(path);
        if (!standing.empty()) {
            userDefaultExists = true;
            unreadable.push_back({path, standing, kLinkAdvice, true});
        }
    }
    if (userDefaultExists)
        path = app_create_unique_config_path();
    // When the write fails the session still starts, with the defaults in
    // memory.
    bool written = writeDict(dict, path, "app_load_default_config");
    dict->setStringForKey("Filename", path.c_str());
    if (written)
        app_process_state().default_config_not_saved.clear();
    else
        reportDefaultNotSaved(folder, path, dict->writeError());
    reportUnreadable(unreadable, written ? "fresh default settings, saved as " + path : "fresh default settings");
    return dict;
}

TavDict *app_create_default_dictionary()
{
    auto *dict = new TavDict();
    const char *user = std::getenv("USER");
    const char *home = std::getenv("HOME");
    for (int i = 0; i < kDefaultSettingCount; ++i) {
        const DefaultSetting &setting = kDefaultSettings[i];
        switch (setting.source) {
        case DefaultSource::Literal: dict->setStringForKey(setting.name, setting.value); break;
        case DefaultSource::UserName:
            if (user)
                dict->setStringForKey(setting.name, user);
            break;
        case DefaultSource::SshFolder:
            dict->setStringForKey(setting.name, home ? (std::string(home) + "/.ssh").c_str() : "");
            break;
        }
    }
    return dict;
}

void app_import_tpx(app_s *app, const char *path)
{
    if (!app || !path)
        return;
    delete app_load_default_config();
    auto *dict = new TavDict(path);
    if (!dict->isValid()) {
        // The session keeps the settings it has rather than an empty store
        // that could be neither applied nor saved.
        std::string reason = dict->readError().empty() ? "it cannot be read" : dict->readError();
        TE_Trace(TRACE_ERRORS, "app_import_tpx: cannot read %s: %s\n", path, reason.c_str());
        app_show_warning_later("Settings not imported",
                               std::string("The file ") + path + " was not imported: " + reason +
                                   ".\n\nThe session keeps its settings. Choose a settings file (.tpx) of your "
                                   "own, then import it again.",
                               app);
        delete dict;
        return;
    }
    std::string noSection = missingSectionReason(path);
    if (!noSection.empty() && dict->getMap().empty()) {
        // Read as it stands it would be an empty configuration.
        TE_Trace(TRACE_ERRORS, "app_import_tpx: %s not imported: %s\n", path, noSection.c_str());
        app_show_warning_later("Settings not imported",
                               std::string("The file ") + path + " was not imported: " + noSection +
                                   ".\n\nThe session keeps its settings. Add the line [Session] "
                                   "at the top of that file, then import it again.");
        delete dict;
        return;
    }
    // The imported file is the copy's source only: it is never written, and
    // the name it may hold of itself or of another file is not used. From
    // here on the copy is the session's file, even for what is written while
    // the dictionary is given to the session (a secret moved into the store).
    std::string unique = app_create_unique_config_path();
    dict->setStringForKey("Filename", unique.c_str());
    adoptSecrets(app, dict);
    // The imported file's values are the session's settings now, the menus'
    // earlier choices included.
    app->menu_choices.clear();
    app_set_dict(app, dict);
    dict->setStringForKey("ConfigTitle", app_get_filename_from_path(path).c_str());
    if (settings_int(dict, "CursorColor") == 0)
        dict->setStringForKey("CursorColor", settings_string(dict, "colorfg0").c_str());
    if (settings_int(dict, "colorfg4") == 0)
        dict->setIntForKey("colorfg4", 13);
    app_set_te_using_dictionary(app, dict);
    if (!writeDict(dict, unique, "app_import_tpx") && !dict->writeError().empty()) {
        // The editor lists the files of the configuration folder: without
        // its copy there the import would seem to have done nothing.
        app_show_warning_later("Settings not saved",
                               "The imported settings are in use in this session, but their copy " + unique +
                                   " could not be written: " + dict->writeError() +
                                   ".\n\nThe settings editor does not list them. Make the configuration "
                                   "folder writable, then import the file again.",
                               app);
    }
    app_do_edit(app);
}

void app_do_save(app_s *app)
{
    _app_do_save(app);
}

void app_do_save_as(app_s *app)
{
    _app_do_save_as(app);
}

void app_do_edit(app_s *app)
{
    _app_do_edit(app);
}

void _app_do_save(app_s *app)
{
    if (!app)
        return;
    TavDict *dict = sessionDict(app);
    if (settings_bool(dict, "nosave"))
        return;
    std::string path = settings_string(dict, "filename");
    if (path.empty()) {
        _app_do_save_as(app);
        return;
    }
    app_write_settings_file(app, dict, path, "app_do_save");
}

void _app_do_save_as(app_s *app)
{
    if (!app)
        return;
    TavDict *dict = sessionDict(app);
    std::string path = app_save_as_dialog(app);
    if (path.empty())
        return;
    // A copy put outside the configuration folder, which alone is the
    // user's, is made readable by the user alone: it may keep a password the
    // secret store could not take.
    const bool exported = !inConfigFolder(path);
    // A file of another name gets a copy: the session's own file stays the
    // one its later saves compare, so that a change another program makes
    // there is still asked about instead of overwritten.
    std::unique_ptr<TavDict> copy;
    TavDict *written = dict;
    if (!samefile(dict->stringValueForKey("Filename").c_str(), path.c_str())) {
        copy = std::make_unique<TavDict>(dict);
        written = copy.get();
    }
    // False with no reason: the user chose to keep another program's change.
    if (!app_write_settings_file(app, written, path, "app_do_save_as", exported) && !written->writeError().empty())
        app_show_warning_later("Settings not exported",
                               "The settings could not be written to " + path + ": " + written->writeError() +
                                   ".\n\nNothing was written there. Choose another name or folder, then export "
                                   "again.",
                               app);
}

void _app_do_edit(app_s *app)
{
    if (!app)
        return;
    sessionDict(app);
    TavDict *selected = nullptr;
    int result = app_run_settings_editor(app, &selected);
    if (result == 0) {
        delete selected;
        return;
    }
    // A configuration whose file could not be read holds nothing: the session
    // keeps its own rather than an empty store.
    if (!selected || !selected->isValid()) {
        TE_Trace(TRACE_ERRORS, "app_do_edit: the editor ended on a configuration that could not be read\n");
        delete selected;
        return;
    }
    // Connect without a host name says so before it drops the connection
    // the session has; the settings are taken as by Apply.
    if (result == -1 && !app_connection_can_start(app, selected, "app_do_edit"))
        result = 1;
    if (result == -1 || app_settings_leave_connection(app, selected)) {
        app->connecting_or_editing = true;
        app_disconnect(app, 0);
        app->connecting_or_editing = false;
    }
    // The editor's configuration replaces the session's own. It was read
    // from its file, which may hold a secret written by hand.
    adoptSecrets(app, selected);
    app_keep_menu_choices(app, selected);
    app_set_dict(app, selected);
    app_set_te_using_dictionary(app, app->dict);
    if (result == -1)
        app_connect_using_dictionary(app, app->dict);
}

bool app_write_settings_file(app_s *app, TavDict *dict, const std::string &path, const char *caller, bool exported)
{
    if (!dict)
        return false;
    std::string lock = app_settings_lock_path();
    std::string accepted;
    for (;;) {
        std::string found;
        TavDict::CheckedWrite result = dict->saveDictChecked(path.c_str(), lock, accepted, &found, exported);
        if (result == TavDict::CheckedWrite::Written)
            return true;
        if (result == TavDict::CheckedWrite::Failed) {
            TE_Trace(TRACE_ERRORS, "%s: cannot write %s: %s\n", caller, path.c_str(), dict->writeError().c_str());
            return false;
        }
        // Written now, the file would silently lose what the other program
        // wrote there. The question is asked without the lock, which would
        // hold every other writer until it is answered.
        std::string message = "The settings file " + path + " was changed by another program after it was read here" +
            app_settings_change_detail(result) +
            ".\n\nOverwrite it with this session's settings? The other change is then lost; No leaves the file as it "
            "is now.";
        if (!winshowyesno(app_validate(app) ? app->window : nullptr, "Settings file changed", message.c_str())) {
            TE_Trace(TRACE_ERRORS, "%s: %s was changed elsewhere and is left as it is\n", caller, path.c_str());
            return false;
        }
        // Overwritten only as it was when the user was asked; a further
        // change asks again.
        accepted = found;
    }
}

std::string app_settings_change_detail(TavDict::CheckedWrite result)
{
    switch (result) {
    case TavDict::CheckedWrite::NotComparable:
        return " (it can no longer be compared with what was read: it is larger than a settings file may be, or "
               "cannot be read)";
    case TavDict::CheckedWrite::BecameLink:
        return " (a link now stands in its place; Overwrite replaces the link with a file of these settings and "
               "leaves the file it points to as it is)";
    default: return std::string();
    }
}

std::string app_create_unique_filename(const char *text)
{
    std::time_t now = std::time(nullptr);
    char stamp[64] = "";
    ctime_r(&now, stamp);
    std::string hashed =
        std::string(text ? text : "") + " " + stamp + " " + std::to_string(++app_process_state().unique_filenames);
    return Tav_MD5_Hash_String(hashed);
}

std::string app_get_filename_from_path(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
