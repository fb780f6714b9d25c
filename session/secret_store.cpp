#include "session/secret_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "session/app_process.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "support/user_file.h"
#include "support/file_lock.h"
#include "support/trace.h"

namespace {

const char kService[] = "Quillon";
const char kStoreFolder[] = "Quillon-ZEL";
const char kStoreFile[] = "secrets";
const char kLockFile[] = "secrets.lock";

// Lookups are traced under the mask that passes even when the saved trace mask
// is 0, as the keychain's were.
constexpr int kLookupTrace = TRACE_NOT_IMPLEMENTED;

// Why the last change of the store failed, in words for the user (the
// process's, as the store is).
std::string &lastFailure()
{
    return app_process_state().secret_last_failure;
}

// Overwrites a buffer that held secrets before its memory goes back to the
// allocator.
void wipe(std::string &text)
{
    if (!text.empty())
        explicit_bzero(&text[0], text.size());
    text.clear();
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

std::string storeFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return std::string();
    return base.toLocal8Bit().toStdString() + "/" + kStoreFolder;
}

// A handle names one line of the file: a blank or a line break in it would
// split or forge a line.
bool plainHandle(const char *handle)
{
    for (const char *p = handle; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return *handle != '\0';
}

void traceFailure(const char *function, const char *action, const std::string &path, int error)
{
    TE_Trace(TRACE_ERRORS, "%s: cannot %s %s: %s\n", function, action, path.c_str(), std::strerror(error));
}

// The folder must be ours and closed to others. With create, a missing folder
// is made (0700). Returns 0 or the errno that refuses the store.
int checkFolder(const char *function, const std::string &folder, bool create)
{
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT || !create) {
            int error = errno;
            if (error != ENOENT)
                traceFailure(function, "examine", folder, error);
            return error;
        }
        std::string::size_type slash = 0;
        while ((slash = folder.find('/', slash + 1)) != std::string::npos)
            mkdir(folder.substr(0, slash).c_str(), 0700);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            int error = errno;
            traceFailure(function, "create", folder, error);
            return error;
        }
        if (stat(folder.c_str(), &info) != 0) {
            int error = errno;
            traceFailure(function, "examine", folder, error);
            return error;
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        TE_Trace(TRACE_ERRORS, "%s: %s is not a folder\n", function, folder.c_str());
        return ENOTDIR;
    }
    if (info.st_uid != geteuid()) {
        TE_Trace(TRACE_ERRORS, "%s: %s belongs to another user; it is not used\n", function, folder.c_str());
        return EPERM;
    }
    if ((info.st_mode & 077) != 0) {
        mode_t narrowed = info.st_mode & 0700;
        if (chmod(folder.c_str(), narrowed) != 0) {
            int error = errno;
            traceFailure(function, "close to others", folder, error);
            return error;
        }
        TE_Trace(TRACE_ERRORS, "%s: %s was open to others (mode %03o); set back to %03o\n", function, folder.c_str(),
                 static_cast<unsigned>(info.st_mode & 0777), static_cast<unsigned>(narrowed));
    }
    return 0;
}

// A store too large to use costs the user every kept secret. A lookup has no
// way to tell its caller why it found nothing (a change has
// app_secret_store_failure), so it says so in a box, once per run: every
// connect looks the secrets up again. The box waits for the event loop, so
// none runs while a session is being made.
void reportTooLarge(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return;
    const long long size = static_cast<long long>(info.st_size);
    if (!app_process_state().reported_large_stores.insert(path).second)
        return;
    std::string message = "The secret store " + path + " holds " + std::to_string(size) +
        " bytes, more than a secret store may hold (" + std::to_string(kSecretStoreLimit) +
        " bytes, 4 MiB), so it was neither read nor changed.\n\nThe session goes on without the stored passwords and "
        "pass phrases, and none is kept. Move that file away (a store holds one short line per secret), then start "
        "the program again.";
    app_show_warning_later("Secrets not read", message);
}

// Reads the store into text; a missing file is an empty store. Returns 0 or
// the errno that refuses it, with why in words. The file must be a plain
// file of ours; a mode wider than 0600 is set back. Anything else is never
// read, nor opened where it can be helped: opening a named pipe waits for a
// writer, on the window's thread at start-up.
int readStore(const char *function, const std::string &path, std::string &text, std::string *why = nullptr)
{
    text.clear();
    std::string reason;
    auto refuse = [&](int error, const std::string &what) {
        TE_Trace(TRACE_ERRORS, "%s: %s %s; it is not used\n", function, path.c_str(), what.c_str());
        reason = what;
        return error;
    };
    // The name and the file opened are both looked at, a link is never
    // followed, and the open never waits on a pipe.
    UserFileRules rules;
    rules.maxBytes = kSecretStoreLimit;
    rules.followLinks = false;
    rules.ownOnly = true;
    rules.privateMode = true;
    UserFileCheck check;
    int error = 0;
    if (!UserFileRead(path.c_str(), rules, text, check)) {
        switch (check.problem) {
        case UserFileProblem::Missing: return 0;
        case UserFileProblem::Link:
        case UserFileProblem::NotRegular:
            error = refuse(EINVAL, std::string("is ") + UserFileKindText(check.mode) + ", not a regular file");
            break;
        case UserFileProblem::Foreign: error = refuse(EPERM, "belongs to another user"); break;
        case UserFileProblem::TooLarge:
            error = refuse(EFBIG,
                           "holds " + std::to_string(check.size) + " bytes, more than a secret store may hold (" +
                               std::to_string(kSecretStoreLimit) + " bytes)");
            break;
        case UserFileProblem::Grew:
            error = refuse(
                EFBIG, "grew beyond what a secret store may hold (" + std::to_string(kSecretStoreLimit) + " bytes)");
            break;
        default:
            error = check.error;
            traceFailure(function, check.opened ? "read" : "open", path, error);
            reason = std::string(check.opened ? "cannot be read (" : "cannot be opened (") + std::strerror(error) + ")";
            break;
        }
    } else if (check.narrowed) {
        TE_Trace(TRACE_ERRORS, "%s: %s was open to others (mode %03o); set back to %03o\n", function, path.c_str(),
                 static_cast<unsigned>(check.modeBefore & 0777), static_cast<unsigned>(check.mode & 0777));
    }
    if (error != 0)
        wipe(text);
    if (why)
        *why = reason;
    return error;
}

// One line of the store, as views into its text.
struct Item {
    std::string::size_type start = 0;  // of the line
    std::string::size_type end = 0;    // past its line break
    std::string service;
    std::string handle;
    std::string secret;  // base64
};

bool nextItem(const std::string &text, std::string::size_type &position, Item &item)
{
    if (position >= text.size())
        return false;
    std::string::size_type lineEnd = text.find('\n', position);
    item.start = position;
    item.end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    std::string line = text.substr(position, (lineEnd == std::string::npos ? text.size() : lineEnd) - position);
    position = item.end;
    std::string::size_type first = line.find(' ');
    std::string::size_type second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) {
        item.service.clear();
        item.handle.clear();
        item.secret.clear();
    } else {
        item.service = line.substr(0, first);
        item.handle = line.substr(first + 1, second - first - 1);
        item.secret = line.substr(second + 1);
    }
    wipe(line);
    return true;
}

bool sameItem(const Item &item, const std::string &handle)
{
    return item.service == kService && item.handle == handle;
}

std::string newHandle()
{
    std::string date =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")).toStdString();
    return hashString(date + " " + std::to_string(++app_process_state().secret_handles));
}

// Replaces (or adds) one item under the lock, or removes it when data is
// null. With makeHandle, handle is chosen here: a new one that no item of the
// file holds, so two programs that make a handle in the same second cannot
// overwrite each other's item.
bool changeStore(const char *function, const char *data, std::string &handle, bool makeHandle)
{
    lastFailure().clear();
    std::string folder = storeFolder();
    if (folder.empty()) {
        TE_Trace(TRACE_ERRORS, "%s: no home folder to keep secrets in\n", function);
        lastFailure() = "there is no home folder to keep secrets in";
        return false;
    }
    if (int error = checkFolder(function, folder, true); error != 0) {
        lastFailure() = "the folder " + folder + " cannot be used: " + std::strerror(error);
        return false;
    }
    const std::string lockPath = folder + "/" + kLockFile;
    FileLock lock(lockPath, FileLock::Failures::LeftToCaller);
    if (lock.error() != 0) {
        TE_Trace(TRACE_ERRORS, "%s: %s %s\n", function, lockPath.c_str(), lock.failure().c_str());
        lastFailure() = "the secret store cannot be locked: its lock file " + lockPath + " " + lock.failure();
        return false;
    }
    const std::string path = folder + "/" + kStoreFile;
    std::string text;
    std::string why;
    if (readStore(function, path, text, &why) != 0) {
        lastFailure() = path + " " + why;
        return false;
    }

    for (bool taken = true; makeHandle && taken;) {
        handle = newHandle();
        taken = false;
        Item item;
        for (std::string::size_type at = 0; !taken && nextItem(text, at, item);)
            taken = sameItem(item, handle);
        wipe(item.secret);
    }

    std::string changed;
    changed.reserve(text.size() + (data ? std::strlen(data) * 2 : 0) + 64);
    Item item;
    for (std::string::size_type at = 0; nextItem(text, at, item);) {
        if (!sameItem(item, handle))
            changed.append(text, item.start, item.end - item.start);
        wipe(item.secret);
    }
    if (!changed.empty() && changed.back() != '\n')
        changed += '\n';
    if (data) {
        QByteArray encoded = QByteArray(data).toBase64();
        changed += std::string(kService) + " " + handle + " ";
        changed.append(encoded.constData(), static_cast<size_t>(encoded.size()));
        changed += '\n';
        wipe(encoded);
    }
    const size_t heldBefore = text.size();
    wipe(text);

    // A store past the bound is never read again: written so, it would cost
    // this secret and every one kept before it. The change is refused, and
    // the caller keeps the secret where it stands.
    if (changed.size() > static_cast<size_t>(kSecretStoreLimit)) {
        lastFailure() = path + " is full: it holds " + std::to_string(heldBefore) + " bytes, and with this secret " +
            "it would hold " + std::to_string(changed.size()) + ", more than a secret store may hold (" +
            std::to_string(kSecretStoreLimit) + " bytes, 4 MiB)";
        TE_Trace(TRACE_ERRORS, "%s: the secret store %s\n", function, lastFailure().c_str());
        wipe(changed);
        return false;
    }

    // Whatever stands at the name by now is replaced, never written through:
    // a link put there since the look above would otherwise receive every
    // secret, in a file that keeps its own mode and owner.
    UserFileRules rules;
    rules.followLinks = false;
    rules.ownOnly = true;
    rules.privateMode = true;
    UserFileCheck check;
    bool written = UserFileReplace(path.c_str(), changed.data(), changed.size(), rules, check, 0600);
    int error = check.error ? check.error : errno;
    wipe(changed);
    if (!written) {
        lastFailure() = path + " was not changed: " + std::strerror(error);
        TE_Trace(TRACE_ERRORS, "%s: the secret store %s\n", function, lastFailure().c_str());
    }
    return written;
}

void traceLookupFailure(int status)
{
    TE_Trace(kLookupTrace, "%s: Received status %d from SecKeychainFindGenericPassword\n", "app_macro_get_secure",
             status);
    TE_Trace(kLookupTrace, "%s: %s\n", "app_macro_get_secure", std::strerror(status));
}

}  // namespace

std::string app_secret_store_path()
{
    std::string folder = storeFolder();
    return folder.empty() ? folder : folder + "/" + kStoreFile;
}

char *app_macro_get_secure(app_s *, const char *handle)
{
    if (!handle || !*handle)
        return nullptr;
    TE_Trace(kLookupTrace, "%s: Fetching secure data with hash %s\n", "app_macro_get_secure", handle);
    std::string folder = storeFolder();
    if (folder.empty()) {
        traceLookupFailure(ENOENT);
        return nullptr;
    }
    int status = checkFolder("app_macro_get_secure", folder, false);
    std::string text;
    if (status == 0) {
        status = readStore("app_macro_get_secure", folder + "/" + kStoreFile, text);
        if (status == EFBIG)
            reportTooLarge(folder + "/" + kStoreFile);
    } else if (status == ENOENT)
        status = 0;  // no folder: an empty store

    QByteArray secret;
    bool found = false;
    if (status == 0) {
        Item item;
        for (std::string::size_type at = 0; !found && nextItem(text, at, item);) {
            if (sameItem(item, handle)) {
                found = true;
                secret = QByteArray::fromBase64(QByteArray::fromStdString(item.secret));
            }
            wipe(item.secret);
        }
        wipe(text);
        // The keychain reported an item without data as a failure too.
        status = !found ? ENOKEY : secret.isEmpty() ? ENODATA : 0;
    }
    if (status != 0) {
        traceLookupFailure(status);
        wipe(secret);
        return nullptr;
    }
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(secret.size()) + 1));
    if (copy) {
        std::memcpy(copy, secret.constData(), static_cast<size_t>(secret.size()));
        copy[secret.size()] = '\0';
        TE_Trace(kLookupTrace, "%s: Successfully retrieved secure data with length %d\n", "app_macro_get_secure",
                 static_cast<int>(secret.size()));
    }
    wipe(secret);
    return copy;
}

bool app_macro_write_secure(app_s *, const char *data, const char *handle)
{
    if (!data || !handle)
        return false;
    if (!plainHandle(handle)) {
        TE_Trace(TRACE_ERRORS, "%s: a handle must be one word of printable characters\n", "app_macro_write_secure");
        return false;
    }
    std::string name = handle;
    return changeStore("app_macro_write_secure", data, name, false);
}

char *app_macro_store_secure(app_s *, const char *data)
{
    if (!data)
        return nullptr;
    std::string handle;
    if (!changeStore("app_macro_store_secure", data, handle, true))
        return nullptr;
    char *copy = static_cast<char *>(std::malloc(handle.size() + 1));
    if (copy)
        std::memcpy(copy, handle.c_str(), handle.size() + 1);
    return copy;
}

bool app_macro_remove_secure(app_s *, const char *handle)
{
    if (!handle || !plainHandle(handle))
        return false;
    std::string name = handle;
    return changeStore("app_macro_remove_secure", nullptr, name, false);
}

std::string app_secret_store_failure()
{
    return lastFailure();
}
