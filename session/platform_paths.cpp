/*
 * Works out where the program's files lie and prepares the user's configuration folder. Paths
 * under that folder go through app_get_config_directory, which makes the folder when it is missing
 * and copies the bundled files into it; a marker file stays there until the copying has succeeded.
 * Bundled files are looked up in the order of pglResourceFolders, the first match winning.
 * Bookmarks are absolute paths kept in the settings, handed out as malloc'd strings the caller has
 * to free. Failures come back as an empty string, null or false.
 */
#include "session/platform_paths.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "session/app_process.h"
#include "session/app_session.h"
#include "session/qt_settings_file.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/md5.h"
#include "support/trace.h"
#include "support/user_file.h"

#ifndef PROJECT_VERSION
#define PROJECT_VERSION "0.0.0"
#endif
#ifndef ZEL_BUILD_DIR
#define ZEL_BUILD_DIR ""
#endif
#ifndef ZEL_BUILD_RESOURCE_DIR
#define ZEL_BUILD_RESOURCE_DIR ""
#endif

namespace {

const char kProductFolder[] = "Quillon-ZEL";
const char kKeyboardFile[] = "zel.qnkeyboard";
// Why the configuration folder cannot be made where a file stands at its name.
const char kNotAFolder[] = "something that is not a folder stands at its name";
// Left in the configuration folder while its first seeding is not complete.
const char kSeedingMarker[] = ".seeding";

// Copies the seed files that are missing; true when every one is there.
bool seedFolder(const std::string &folder);

// The POSIX calls below take bytes, so Qt paths pass through here first; fromLocal8 is the way
// back.
std::string local8(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromLocal8(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// stat follows links, so a link to a regular file counts; a path that cannot be reached counts as
// no file.
bool isRegularFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the missing folders of path, each 0700: the folders made here hold
// the user's settings and keys, which nobody else needs to list. True when the
// last folder was created by this call, false when it was there or failed
// (errno then says which; EEXIST for there).
bool makeFolders(const std::string &path)
{
    // The search starts after the leading slash. For "/home/u/.config/X" the loop makes "/home",
    // "/home/u" and "/home/u/.config"; X itself is made below, where "already there" has to be
    // told apart.
    std::string::size_type slash = 0;
    while ((slash = path.find('/', slash + 1)) != std::string::npos) {
        std::string parent = path.substr(0, slash);
        // A parent that exists is passed over. If it is a file, the next mkdir fails with ENOTDIR.
        if (!parent.empty() && mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), 0700) != 0)
        return false;
    // The umask may have taken bits; the owner keeps full access.
    chmod(path.c_str(), 0700);
    return true;
}

std::string configFolder()
{
    // The generic location holds no application name, so the folder does not depend on what the
    // running program calls itself to Qt.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return std::string();
    return local8(base) + "/" + kProductFolder;
}

// Copies source to a file that must not exist yet: a user's own file is never
// replaced, and a half-written copy is removed again. On failure *why says
// what failed, in words.
bool copyNewFile(const std::string &source, const std::string &target, std::string *why = nullptr)
{
    // Takes the error as an argument because close and unlink may change errno before the message
    // is built.
    auto failed = [why](const char *what, int error) {
        if (why)
            *why = std::string(what) + " (" + std::strerror(error) + ")";
        return false;
    };
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed("the program's own copy cannot be read", errno);
    // O_EXCL makes the test and the creation one step: a file that appears in the meantime is not
    // overwritten. Only the owner can read the copy.
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int error = errno;
        close(in);
        // A file already there is the user's and stays; for seeding it counts as done.
        return error == EEXIST || failed("it cannot be made", error);
    }
    bool ok = true;
    int error = 0;
    char buffer[16384];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero bytes is the end of the file and the only good way out of the loop.
            ok = got == 0;
            error = errno;
            break;
        }
        // write may take less than it is given: if 10000 of 16384 bytes go out, the next round
        // writes the remaining 6384 from buffer + 10000.
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                // A write of zero bytes sets no errno, so it is reported as a full disk.
                error = put < 0 ? errno : ENOSPC;
            } else {
                done += put;
            }
        }
        if (!ok)
            break;
    }
    close(in);
    // Some file systems report a failed write only at close. An earlier error keeps its own
    // reason.
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // A partial file left here would meet the next seeding as EEXIST and be taken for the user's
    // finished file.
    if (!ok)
        unlink(target.c_str());
    return ok || failed("it could not be written whole", error);
}

// Trailing slashes are dropped first: "/a/key/" gives "key". A bare "/" gives an empty string,
// which the caller has to reject.
std::string lastComponent(std::string name)
{
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Uses malloc because app_close_bookmark releases these strings with free. Null when memory runs
// out.
char *copyText(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The name must not be null; callers test it before they come here.
QString bookmarkKey(const char *name)
{
    return QStringLiteral("bookmarks/") + QString::fromUtf8(name);
}

}  // namespace

// Lets a program started from inside its build folder find the resources of that build, by setting
// ZEL_RESOURCE_DIR for the rest of the process.
void app_use_build_resources()
{
    const char *own = std::getenv("ZEL_RESOURCE_DIR");
    // A folder named in the environment wins, and without both build paths there is nothing to
    // point to.
    if ((own && *own) || !*ZEL_BUILD_DIR || !*ZEL_BUILD_RESOURCE_DIR)
        return;
    char program[PATH_MAX];
    // readlink adds no terminator; the byte held back here takes it below.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return;
    program[length] = '\0';
    char build[PATH_MAX];
    // The link in /proc gives a resolved path, so the build folder has to be resolved too before
    // the two are compared.
    if (!realpath(ZEL_BUILD_DIR, build))
        return;
    // The closing slash keeps "/work/build2/zel" from matching a build folder "/work/build".
    std::string under = std::string(build) + "/";
    if (std::strncmp(program, under.c_str(), under.size()) == 0)
        setenv("ZEL_RESOURCE_DIR", ZEL_BUILD_RESOURCE_DIR, 0);
}

std::string app_resource_path()
{
    for (const QString &folder : pglResourceFolders()) {
        std::string path = local8(folder);
        if (isFolder(path))
            return path;
    }
    return std::string();
}

// The pointer refers to a string in the process state that the next call overwrites: copy it to
// keep it. When no candidate exists the result is an empty string, not null.
const char *app_codepage_path(int ibm)
{
    std::string &found = app_process_state().codepage_path;
    const std::string name = ibm ? "ibmcodepage" : "codepage";
    std::vector<std::string> candidates;
    for (const QString &folder : pglResourceFolders())
        candidates.push_back(local8(folder) + "/" + name + ".dat");
    // Order is priority: the resource folders above, then these paths relative to the current
    // folder, then the tree named by RDROOT.
    candidates.push_back("../tcs/" + name);
    candidates.push_back("../../../../../tcs/" + name);
    const char *root = std::getenv("RDROOT");
    if (root && *root) {
        candidates.push_back(std::string(root) + "/src/lib/tcs/" + name);
        candidates.push_back(std::string(root) + "/src/lib/tcs/" + name + ".dat");
    }
    // Without this, a failed search would hand out the path an earlier call found.
    found.clear();
    for (const std::string &candidate : candidates) {
        if (isRegularFile(candidate)) {
            found = candidate;
            break;
        }
    }
    return found.c_str();
}

// The user's copy goes before the bundled one. Asking for it may itself create and seed the
// configuration folder.
std::string app_keyboard_path()
{
    std::string config = app_get_config_directory();
    if (!config.empty() && isRegularFile(config + "/" + kKeyboardFile))
        return config + "/" + kKeyboardFile;
    return app_bundled_keyboard_path();
}

std::string app_bundled_keyboard_path()
{
    for (const QString &folder : pglResourceFolders()) {
        std::string candidate = local8(folder) + "/" + kKeyboardFile;
        if (isRegularFile(candidate))
            return candidate;
    }
    return std::string();
}

// The path comes back even when the folder could not be made; it is empty only when there is no
// home folder. app_config_folder_problem puts the reason into words.
std::string app_get_config_directory()
{
    std::string folder = configFolder();
    if (folder.empty()) {
        TE_Trace(TRACE_ERRORS, "app_get_config_directory: no home folder to put the settings in\n");
        return folder;
    }
    // Present while the seeding the folder's first call began is not done:
    // a first start on a full disk leaves it, and the next start finishes
    // the copies (files already there stay as they are).
    const std::string unfinished = folder + "/" + kSeedingMarker;
    if (isFolder(folder)) {
        // No marker means nothing is owed, so files the user deleted are not brought back. While
        // the marker stands, a call goes through the seed files again.
        if (isRegularFile(unfinished) && seedFolder(folder))
            unlink(unfinished.c_str());
        return folder;
    }
    // Only the call that made the folder seeds it: two programs starting at
    // once copy the seed files once, and a folder the user emptied stays empty.
    if (makeFolders(folder)) {
        UserFileCheck check;
        // Written before the first copy, so a program stopped halfway leaves it behind too.
        // Seeding goes on even if the marker cannot be made.
        int marker = UserFileOpenWrite(unfinished.c_str(), UserFileRules(), true, check);
        if (marker >= 0)
            close(marker);
        if (seedFolder(folder))
            unlink(unfinished.c_str());
        else
            TE_Trace(TRACE_ERRORS, "app_get_config_directory: %s is not fully seeded; the next start goes on\n",
                     folder.c_str());
    } else {
        // Saved first, since isFolder calls stat and may change errno. EEXIST with a folder in
        // place means another program made it just now, which is no error.
        int error = errno;
        if (error != EEXIST || !isFolder(folder))
            TE_Trace(TRACE_ERRORS, "app_get_config_directory: cannot create %s: %s\n", folder.c_str(),
                     std::strerror(error));
    }
    return folder;
}

// Only looks and creates nothing. An empty string means the folder is there and can be written.
std::string app_config_folder_problem()
{
    const std::string folder = configFolder();
    if (folder.empty())
        return "There is no home folder to keep the configuration in";
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return "The configuration folder " + folder + " cannot be made: " + kNotAFolder;
        // Making a file in a folder takes both write and search permission.
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            return "The configuration folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
        return std::string();
    }
    // A missing folder could not be made: the nearest folder above it that
    // exists says why.
    int error = errno;
    std::string above = folder;
    // With only "/home/u" present, the path "/home/u/.config/X" is cut to "/home/u/.config", still
    // ENOENT, and then to "/home/u", whose type and permissions decide the message. The root
    // itself is not examined.
    while (error == ENOENT) {
        const std::string::size_type slash = above.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        above.resize(slash);
        if (stat(above.c_str(), &info) != 0) {
            error = errno;
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            error = ENOTDIR;
        else if (access(above.c_str(), W_OK | X_OK) != 0)
            error = errno;
        break;
    }
    return "The configuration folder " + folder + " could not be made (" + std::strerror(error) + ")";
}

std::string app_get_macro_directory()
{
    return app_get_config_directory() + "/macros";
}

// An empty folder stays empty, so that no lock file is sought in the root folder.
std::string app_settings_lock_path()
{
    std::string folder = app_get_config_directory();
    return folder.empty() ? folder : folder + "/settings.lock";
}

// Only picks a free name; the file is left for the caller to create.
std::string app_create_unique_config_path()
{
    std::string folder = app_get_config_directory();
    if (folder.empty())
        return folder;
    // The name is a fingerprint of the time and a counter; a file that
    // already holds the name (another program's, the same second) is
    // stepped over, so a new configuration never replaces one.
    for (;;) {
        time_t now = time(nullptr);
        char date[64] = "";
        if (!ctime_r(&now, date))
            date[0] = '\0';
        // The date changes once a second, but the counter moves on each round, so a taken name is
        // followed by a different one.
        std::string text = std::string(" ") + date + " " + std::to_string(++app_process_state().unique_config_paths);
        std::string path = folder + "/" + Tav_MD5_Hash_String(text) + ".tpx";
        struct stat info;
        // lstat does not follow links, so a link that leads nowhere also holds its name.
        if (lstat(path.c_str(), &info) != 0)
            return path;
    }
}

std::string app_user_keyboard_path()
{
    return std::string();
}

// Copies the keyboard file as well as the .tpx files, and neither sets nor clears the seeding
// marker.
void app_copy_default_tpx(const std::string &folder)
{
    seedFolder(folder);
}

namespace {

bool seedFolder(const std::string &folder)
{
    if (folder.empty())
        return false;
    const QString target = fromLocal8(folder);
    bool keyboardCopied = false;
    bool allCopied = true;
    // A file copied from an earlier folder counts as present, so the same relative path in a later
    // folder does not replace it.
    for (const QString &resources : pglResourceFolders()) {
        QDir base(resources);
        if (!base.exists())
            continue;
        QDirIterator walk(resources, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            QString source = walk.next();
            if (walk.fileInfo().suffix().compare(QStringLiteral("tpx"), Qt::CaseInsensitive) != 0)
                continue;
            // Subfolders are kept: "hosts/a.tpx" below the resources becomes "hosts/a.tpx" below
            // the target.
            QString relative = base.relativeFilePath(source);
            QString destination = target + "/" + relative;
            QString destinationFolder = QFileInfo(destination).path();
            // The result can be ignored: if the folder is missing, the copy below fails and tells
            // the user.
            if (!isFolder(local8(destinationFolder)))
                makeFolders(local8(destinationFolder));
            std::string why;
            if (!copyNewFile(local8(source), local8(destination), &why)) {
                // One failure does not stop the rest, but it keeps the seeding marker in place.
                allCopied = false;
                app_tell_start_not_saved(local8(destination),
                                         "The configuration " + local8(destination) + " was not copied from " +
                                             local8(source) + ": " + why + ".\n\nThe next start copies it again.");
            }
        }
        std::string keyboard = local8(resources) + "/" + kKeyboardFile;
        if (!keyboardCopied && isRegularFile(keyboard)) {
            const std::string copy = folder + "/" + kKeyboardFile;
            std::string why;
            // After a failed copy the next resource folder that has the file gets a try, though
            // the seeding still counts as incomplete.
            keyboardCopied = copyNewFile(keyboard, copy, &why);
            if (!keyboardCopied) {
                allCopied = false;
                // Without it the on-screen keyboards come from the program's
                // own file, and the user looks in vain for the one to edit.
                app_tell_start_not_saved(copy,
                                         "The keyboard file " + copy + " was not copied from " + keyboard + ": " + why +
                                             ".\n\nThe on-screen keyboards come from the program's own file "
                                             "meanwhile; the next start copies it again.");
            }
        }
    }
    return allCopied;
}

}  // namespace

// The line end is part of the result, and app_get_banner_line passes it on.
std::string app_get_version_number()
{
    return std::string(PROJECT_VERSION) + "\r\n";
}

std::string app_get_banner_line()
{
    return "Quillon for Linux v" + app_get_version_number();
}

std::string app_get_user_default_string(const std::string &)
{
    return std::string();
}

int app_get_user_default_int(const std::string &)
{
    return 0;
}

std::string hashData(const std::string &text)
{
    TAV_MD5_CTX context;
    Tav_MD5_Init(&context);
    Tav_MD5_Update(&context, text.data(), text.size());
    const unsigned char *digest = Tav_MD5_Final(&context);
    // The digest is 16 raw bytes that may include zeros, so the length is given explicitly and
    // callers must not treat the result as a C string.
    return std::string(reinterpret_cast<const char *>(digest), 16);
}

std::string hashString(const std::string &text)
{
    return Tav_MD5_Hash_String(text);
}

// Null means no such bookmark or one that is not an absolute path. Otherwise the caller owns the
// string and releases it with app_close_bookmark.
char *app_get_url_from_bookmark(const char *name, bool *stale)
{
    if (stale)
        *stale = false;
    if (!name || !*name)
        return nullptr;
    const QVariant value = app_setting(bookmarkKey(name));
    if (!value.isValid())
        return nullptr;
    // A path that is empty or relative would name whatever file lies in the
    // current folder: it no longer resolves.
    QString path = value.toString();
    if (!path.startsWith(QLatin1Char('/'))) {
        TE_Trace(TRACE_ERRORS, "%s: Failed to load bookmark [%s] with error [%s]\n", "app_get_url_from_bookmark", name,
                 "not an absolute path");
        return nullptr;
    }
    return copyText(path.toStdString());
}

bool _app_save_bookmark(const char *name, const char *path)
{
    if (!name || !*name || !path || path[0] != '/') {
        // A null name or path may get this far, and %s needs a string.
        TE_Trace(TRACE_ERRORS, "%s: Failed to create bookmark [%s] to path [%s] with error [%s]\n",
                 "_app_save_bookmark", name ? name : "", path ? path : "", "no name or no absolute path");
        return false;
    }
    if (!app_set_setting(bookmarkKey(name), QString::fromStdString(path))) {
        TE_Trace(TRACE_ERRORS, "%s: Failed to create bookmark [%s] to path [%s] with error [%s]\n",
                 "_app_save_bookmark", name, path, "the settings file cannot be written");
        return false;
    }
    return true;
}

bool app_save_bookmark(const char *name, const char *path, char **slot)
{
    // Saving comes before opening because path may be the very string held in *slot, which opening
    // frees.
    if (!_app_save_bookmark(name, path))
        return false;
    return app_open_bookmark(name, slot, nullptr);
}

// *slot must be null or a string from this family of calls, because its old value is freed first.
bool app_open_bookmark(const char *name, char **slot, char **path_out)
{
    if (slot) {
        app_close_bookmark(*slot);
        *slot = nullptr;
    }
    bool stale = false;
    char *path = app_get_url_from_bookmark(name, &stale);
    if (!path) {
        // A bookmark that does not resolve is also removed from the settings.
        app_del_bookmark(name, slot);
        return false;
    }
    // The slot takes ownership. Without one the call only answers whether the bookmark resolves.
    if (slot)
        *slot = path;
    else
        std::free(path);
    return true;
}

// The slot is emptied even when there is no name to remove.
void app_del_bookmark(const char *name, char **slot)
{
    if (slot) {
        app_close_bookmark(*slot);
        *slot = nullptr;
    }
    if (!name || !*name)
        return;
    if (app_has_setting(bookmarkKey(name)))
        app_remove_setting(bookmarkKey(name));
}

void app_close_bookmark(char *handle)
{
    std::free(handle);
}

// A folder set in the session is used as it stands; otherwise ".ssh" in the configuration folder
// is made when missing. Without a file name the folder itself is returned. The caller frees the
// result.
char *app_get_ssh_path(app_s *session, const char *file)
{
    std::string folder;
    if (session && session->ssh_folder_bookmark && *session->ssh_folder_bookmark) {
        folder = session->ssh_folder_bookmark;
    } else {
        std::string config = app_get_config_directory();
        if (config.empty()) {
            TE_Trace(TRACE_ERRORS, "%s: Error [%d:%s]\n", "app_get_ssh_path", ENOENT, std::strerror(ENOENT));
            return nullptr;
        }
        folder = config + "/.ssh";
        struct stat info;
        if (stat(folder.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                TE_Trace(TRACE_ERRORS, "%s: Error [.ssh found but is not a directory]\n", "app_get_ssh_path");
                return nullptr;
            }
        } else if (errno != ENOENT || (!makeFolders(folder) && errno != EEXIST)) {
            // Set by stat or by the mkdir in makeFolders. EEXIST does not get here, as another
            // program may have made the folder in between.
            int error = errno;
            TE_Trace(TRACE_ERRORS, "%s: Error [%d:%s]\n", "app_get_ssh_path", error, std::strerror(error));
            return nullptr;
        }
    }
    if (file && *file) {
        // Only the last part of the name counts: "/tmp/id_key" becomes "id_key" in the ssh folder.
        std::string name = lastComponent(file);
        // "." or ".." would name the folder or its parent, not a key file.
        if (name.empty() || name == "/" || name == "." || name == "..") {
            TE_Trace(TRACE_ERRORS, "%s: Error [%d:%s]\n", "app_get_ssh_path", EINVAL, std::strerror(EINVAL));
            return nullptr;
        }
        folder += "/" + name;
    }
    return copyText(folder);
}

// Answers false without a GUI application, since a plain QCoreApplication has no palette.
bool app_appearance_style_is_dark()
{
    // Qt 6.4 cannot ask the desktop for its colour scheme; the palette the
    // style hands out follows it.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255: a window background of 40 is dark, one of 128 is not.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
