#include "session/qt_settings_file.h"

#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "session/app_process.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "support/file_lock.h"
#include "support/trace.h"
#include "support/user_file.h"

namespace {

const char kFileName[] = "Quillon-ZEL.conf";

UserFileRules settingsRules()
{
    UserFileRules rules;
    rules.maxBytes = kQtSettingsFileLimit;
    // A link is refused as such: it is never read through, and what it
    // points to is never replaced.
    rules.followLinks = false;
    return rules;
}

// The private copy Qt's settings class reads and writes, in a folder of
// this process only.
struct Copy {
    QTemporaryDir folder;
    std::string path;
    std::string bytes;
    bool made = false;
    time_t stamp = 1000000000;
};

Copy &copy()
{
    static Copy held;
    if (!held.path.empty())
        return held;
    if (held.folder.isValid())
        held.path = held.folder.path().toStdString() + "/" + kFileName;
    return held;
}

bool writeCopy(Copy &held, const std::string &bytes)
{
    int fd = open(held.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    // Qt reads the file again only when its size or time changed: a copy of
    // the same size made in the same millisecond would otherwise be missed.
    struct timespec times[2] = {{++held.stamp, 0}, {held.stamp, 0}};
    futimens(fd, times);
    close(fd);
    return done == bytes.size();
}

std::string readCopy(const Copy &held)
{
    std::string bytes;
    UserFileCheck check;
    UserFileRules rules;
    UserFileRead(held.path.c_str(), rules, bytes, check);
    return bytes;
}

void tellRefused(const std::string &path, const UserFileCheck &check)
{
    static std::set<std::string> told;
    std::string why = check.problem == UserFileProblem::TooLarge ? "it is " + std::to_string(check.size) +
            " bytes, more than the settings file may be (" + std::to_string(kQtSettingsFileLimit) + ")"
        : check.problem == UserFileProblem::Grew
        ? "it grew beyond what the settings file may be (" + std::to_string(kQtSettingsFileLimit) + " bytes)"
        : UserFileWhy(check);
    TE_Trace(TRACE_ERRORS, "app_qt_settings: %s not used: %s\n", path.c_str(), why.c_str());
    if (!told.insert(path).second)
        return;
    app_show_warning_later("Settings file not used",
                           "The settings file " + path + " was not read: " + why +
                               ". The program runs with its default settings (trace options, window place, "
                               "SSH folder) and does not write that file.\n\nRemove it or make it a regular file "
                               "of yours, then start the program again.");
}

// A change the file did not take is lost at the next start (a Debug tick,
// the window's place, the SSH folder): the user hears of it once per run,
// with the file and the reason, wherever the save came from.
void tellNotSaved(const std::string &path, const std::string &why)
{
    if (app_process_state().reported_unsaved_settings)
        return;
    app_process_state().reported_unsaved_settings = true;
    app_show_warning_later("Settings not saved",
                           "A settings change could not be saved to " + path + ": " + why +
                               ".\n\nIt holds while the program runs, but the next start goes back to what the "
                               "file holds (trace options, window place, SSH folder). Changes are saved again once "
                               "the cause is mended; this box is shown once per run.");
}

// Brings the private copy up to the file's bytes; false when the file is
// refused (the copy then holds the defaults).
bool refresh(Copy &held, const std::string &path)
{
    std::string bytes;
    UserFileCheck check;
    bool usable = UserFileRead(path.c_str(), settingsRules(), bytes, check);
    if (!usable && check.problem != UserFileProblem::Missing)
        tellRefused(path, check);
    if (!usable) {
        // The defaults, and what this run changed since, stay in the copy.
        if (check.problem != UserFileProblem::Missing) {
            if (!held.made) {
                held.made = writeCopy(held, std::string());
                held.bytes.clear();
            }
            return false;
        }
        bytes.clear();
    }
    if (!held.made || bytes != held.bytes) {
        held.made = writeCopy(held, bytes);
        held.bytes = bytes;
    }
    return usable || check.problem == UserFileProblem::Missing;
}

template <typename Use> auto withSettings(Use use)
{
    Copy &held = copy();
    refresh(held, app_qt_settings_path());
    QSettings settings(QString::fromStdString(held.path), QSettings::IniFormat);
    return use(settings);
}

// Writes the copy's new bytes back to the file, replacing it (never what a
// link there points to); nothing when the file is refused.
bool change(const char *caller, void (*edit)(QSettings &, const QString &, const QVariant &), const QString &key,
            const QVariant &value)
{
    Copy &held = copy();
    const std::string path = app_qt_settings_path();
    if (held.path.empty() || path.empty()) {
        TE_Trace(TRACE_ERRORS, "%s: no place for the settings file\n", caller);
        return false;
    }
    // Another running program may change the file between this read and the
    // replacement below; the lock the configuration writers share keeps the
    // two steps together, so neither program's change is lost.
    FileLock lock(app_settings_lock_path(), FileLock::Failures::LeftToCaller);
    std::string lockFailure;
    if (lock.error() != 0) {
        lockFailure = "the lock file " + app_settings_lock_path() + " " + lock.failure();
        TE_Trace(TRACE_ERRORS, "%s: %s\n", caller, lockFailure.c_str());
    }
    // A refused file was told of when it was read; a box here would only
    // say it again.
    const bool fileUsable = refresh(held, path);
    {
        QSettings settings(QString::fromStdString(held.path), QSettings::IniFormat);
        edit(settings, key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            TE_Trace(TRACE_ERRORS, "%s: the settings could not be stored\n", caller);
            if (fileUsable)
                tellNotSaved(path, "the program's working copy of it could not be written");
            return false;
        }
    }
    held.bytes = readCopy(held);
    if (!fileUsable)
        return false;
    if (!lockFailure.empty()) {
        tellNotSaved(path, lockFailure);
        return false;
    }
    UserFileCheck check;
    if (!UserFileReplace(path.c_str(), held.bytes.data(), held.bytes.size(), settingsRules(), check)) {
        const std::string why = UserFileWriteWhy(check);
        TE_Trace(TRACE_ERRORS, "%s: %s not written: %s\n", caller, path.c_str(), why.c_str());
        tellNotSaved(path, why);
        return false;
    }
    return true;
}

}  // namespace

std::string app_qt_settings_path()
{
    std::string folder = app_get_config_directory();
    return folder.empty() ? folder : folder + "/" + kFileName;
}

QVariant app_setting(const QString &key, const QVariant &fallback)
{
    return withSettings([&](QSettings &settings) { return settings.value(key, fallback); });
}

bool app_has_setting(const QString &key)
{
    return withSettings([&](QSettings &settings) { return settings.contains(key); });
}

bool app_set_setting(const QString &key, const QVariant &value)
{
    return change(
        "app_set_setting",
        [](QSettings &settings, const QString &name, const QVariant &stored) { settings.setValue(name, stored); }, key,
        value);
}

bool app_remove_setting(const QString &key)
{
    return change(
        "app_remove_setting", [](QSettings &settings, const QString &name, const QVariant &) { settings.remove(name); },
        key, QVariant());
}

bool app_set_setting_bits(const QString &key, int bits, bool on)
{
    return change(
        "app_set_setting_bits",
        [](QSettings &settings, const QString &name, const QVariant &change) {
            const QVariantList parts = change.toList();
            const int stored = settings.value(name, 0).toInt();
            const int bits = parts.value(0).toInt();
            settings.setValue(name, parts.value(1).toBool() ? stored | bits : stored & ~bits);
        },
        key, QVariantList{bits, on});
}
