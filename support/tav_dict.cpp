#include "support/tav_dict.h"

#include "support/byte_strings.h"
#include "support/file_lock.h"
#include "support/file_utils.h"
#include "support/md5.h"
#include "support/trace.h"
#include "support/user_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A number is taken from at most this many bytes of the value (sign
// included); what does not fit an int saturates.
constexpr int kNumberBytes = 19;

int leadingNumber(const char *text)
{
    const char *p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long number = 0;
    // Beyond the int range the value only saturates, so stop growing there
    // (19 nines would not fit even in 64 bits).
    const long long ceiling = static_cast<long long>(INT_MAX) + 1;
    for (; ISdigit(static_cast<unsigned char>(*p)) && p - text < kNumberBytes; ++p) {
        if (number <= ceiling)
            number = number * 10 + (*p - '0');
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

// Calls visit with every key=value entry after the header: spaces dropped
// from keys, values as written, in the order of the text.
template <typename Visit> void forEachEntry(Dict store, Visit visit)
{
    if (!store)
        return;
    // Each line gives at most one entry of its own bytes and a zero, and the
    // list ends in one more zero: the text's length and two bytes hold it.
    size_t size = DictTextLength(store) + 2u;
    std::vector<char> list(size);
    int length = DictGetValue(store, nullptr, nullptr, nullptr, list.data(), static_cast<int>(size));
    const char *p = list.data();
    const char *end = p + length;
    while (p < end && *p) {
        const char *entry = p;
        while (p < end && *p)
            ++p;
        const char *entryEnd = p;
        ++p;  // the entry's zero byte
        const char *sign = entry;
        while (sign < entryEnd && *sign != '=')
            ++sign;
        if (sign == entryEnd)
            continue;
        std::string key;
        for (const char *k = entry; k < sign; ++k) {
            if (*k != ' ')
                key.push_back(*k);
        }
        if (key.empty())
            continue;
        visit(key, std::string(sign + 1, entryEnd));
    }
}

// Keys that may hold a secret while a session connects, or a broker password
// a rule gave while the session runs. A settings file never keeps their
// values: the secret store holds them under handles.
constexpr const char *kSecretKeys[] = {"password", "sshPassphrase", "sslPrivateKeyPassword", "mqttpasswd"};

bool isSecretKey(const std::string &key)
{
    for (const char *secret : kSecretKeys) {
        if (strcasecmp(key.c_str(), secret) == 0)
            return true;
    }
    return false;
}

bool holdsSecret(Dict store)
{
    bool found = false;
    forEachEntry(store, [&](const std::string &key, const std::string &value) {
        // A lookup skips blanks after '='; so does this.
        if (isSecretKey(key) && value.find_first_not_of(" \t") != std::string::npos)
            found = true;
    });
    return found;
}

void wipe(std::string &text)
{
    if (!text.empty())
        explicit_bzero(&text[0], text.size());
    text.clear();
}

// Leaves each secret key once, with an empty value, in place of every line it
// had; a key kept in the file keeps its line and the value it had there.
// False when the store refuses a change.
bool emptySecretKeys(Dict store, const std::map<std::string, std::string> &keptInFile)
{
    char value[DICT_MAX_VALUE + 1];
    bool refused = false;
    for (const auto &[key, kept] : keptInFile) {
        int length = DictGetValue(store, nullptr, key.c_str(), "", value, sizeof value);
        if ((length == 0 || kept != value) && !DictSetValue(store, nullptr, key.c_str(), kept.c_str()))
            refused = true;
    }
    explicit_bzero(value, sizeof value);
    if (refused)
        return false;
    for (const char *key : kSecretKeys) {
        bool kept = false;
        for (const auto &entry : keptInFile)
            kept = kept || strcasecmp(entry.first.c_str(), key) == 0;
        if (kept)
            continue;
        bool had = false;
        while (DictGetValue(store, nullptr, key, "", value, sizeof value) != 0) {
            had = true;
            if (!DictSetValue(store, nullptr, key, nullptr))
                return false;
        }
        if (had && !DictSetValue(store, nullptr, key, ""))
            return false;
    }
    return true;
}

// The file at a path as a check before a write sees it.
struct DiskFile {
    // A symbolic link stands at the path.
    bool link = false;
    // Something stands at the path, the link's target when it is a link.
    bool present = false;
    // A regular file, which a write would replace.
    bool regular = false;
    // One within the size the reader takes: digest holds its bytes'.
    bool comparable = false;
    std::string digest;
    // What two looks compare: the link's target, the digest, or the file's
    // identity, size and time where there is no digest.
    std::string state;
};

DiskFile lookAt(const char *path)
{
    DiskFile file;
    struct stat info;
    if (lstat(path, &info) != 0) {
        file.present = errno != ENOENT;
        file.state = file.present ? std::string("unexaminable ") + std::strerror(errno) : std::string();
        return file;
    }
    file.link = S_ISLNK(info.st_mode);
    std::string linkTo;
    if (file.link) {
        char target[4096];
        ssize_t length = readlink(path, target, sizeof target);
        linkTo = "link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0u) + " ";
    }
    file.state = linkTo;
    // A FIFO put in the file's place must not hang the check; only a regular
    // file within the bound is read for its digest.
    UserFileRules rules;
    rules.maxBytes = DICT_MAX_FILE_SIZE;
    UserFileCheck check;
    int fd = UserFileOpenRead(path, rules, check);
    if (fd < 0 && check.problem != UserFileProblem::NotRegular && check.problem != UserFileProblem::TooLarge) {
        file.present = check.problem != UserFileProblem::Missing;
        file.state += std::string(check.opened ? "unexaminable " : "unreadable ") + std::strerror(check.error);
        return file;
    }
    file.present = true;
    info = check.info;
    file.state += "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + " " +
        std::to_string(static_cast<long long>(info.st_size)) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
        std::to_string(info.st_mtim.tv_nsec);
    file.regular = S_ISREG(info.st_mode);
    if (fd < 0)
        return file;
    TAV_MD5_CTX context;
    Tav_MD5_Init(&context);
    char chunk[16384];
    size_t total = 0;
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && (total += static_cast<size_t>(got)) > DICT_MAX_FILE_SIZE)) {
            close(fd);
            return file;
        }
        if (got == 0)
            break;
        Tav_MD5_Update(&context, chunk, static_cast<size_t>(got));
    }
    close(fd);
    file.comparable = true;
    file.digest = Tav_MD5_Hexstring(Tav_MD5_Final(&context));
    file.state = linkTo + "md5 " + file.digest;
    return file;
}

bool isLink(const char *path)
{
    struct stat info;
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

// The file a link at path names, with every link on the way resolved; empty
// when no link stands there or it leads nowhere.
std::string linkTarget(const char *path)
{
    if (!isLink(path))
        return std::string();
    char *resolved = realpath(path, nullptr);
    std::string target = resolved ? resolved : "";
    std::free(resolved);
    return target;
}

// Two spellings of one file (a link, "//", "./") are the same file.
bool samePath(const std::string &a, const char *b)
{
    return samefile(a.c_str(), b) != 0;
}

}  // namespace

TavDict::TavDict() : m_store(DictCreate(0))
{
    m_scratch[0] = '\0';
}

TavDict::TavDict(const TavDict *other) : m_store(other && other->m_store ? DictCopy(other->m_store) : nullptr)
{
    m_scratch[0] = '\0';
    // A copy writes back to the file the original came from, as the original
    // would.
    if (m_store) {
        m_filePath = other->m_filePath;
        m_fileDigest = other->m_fileDigest;
        m_fileWasLink = other->m_fileWasLink;
        m_linkTarget = other->m_linkTarget;
        m_secretsInFile = other->m_secretsInFile;
    }
}

TavDict::TavDict(const char *path) : m_store(DictCreate(0))
{
    m_scratch[0] = '\0';
    if (m_store && !DictReadFile(m_store, path, &m_readError)) {
        DictClose(m_store);
        m_store = nullptr;
    }
    if (m_store) {
        // The text read is the file's bytes.
        m_filePath = path;
        m_fileDigest = Tav_MD5_Hash_Buffer(DictText(m_store), DictTextLength(m_store));
        m_fileWasLink = isLink(path);
        m_linkTarget = linkTarget(path);
    }
}

TavDict::~TavDict()
{
    forgetSecretsKeptInFile();
    DictClose(m_store);
    m_scratch[0] = '\0';
}

bool TavDict::saveDict(const char *path, const char *target, bool followLinks, bool exported)
{
    m_writeError.clear();
    if (!m_store || !path || !target) {
        m_writeError = "there are no settings to write";
        return false;
    }
    // The dictionary itself keeps what a connect in progress still needs: a
    // secret is left out of a copy, which is written instead.
    Dict copy = nullptr;
    Dict written = m_store;
    if (holdsSecret(m_store) || !m_secretsInFile.empty()) {
        copy = DictCopy(m_store);
        if (!copy || !emptySecretKeys(copy, m_secretsInFile)) {
            TE_Trace(TRACE_ERRORS, "%s: %s not written: a secret could not be left out\n", "TavDict::saveDict", path);
            m_writeError = "a password could not be left out of it";
            DictClose(copy);
            return false;
        }
        written = copy;
    }
    errno = 0;
    std::string why;
    // The configuration's own files keep their modes: their folder is the
    // user's alone.
    const int newFileMode = exported ? 0600 : -1;
    const bool ownerOnly = exported && holdsSecret(written);
    bool saved = DictWriteFile(written, target, followLinks, &why, newFileMode, ownerOnly);
    if (saved) {
        m_filePath = path;
        m_fileDigest = Tav_MD5_Hash_Buffer(DictText(written), DictTextLength(written));
        // Written through a link, the file compared next time is the one
        // written, wherever the link may point by then.
        const bool throughLink = std::strcmp(target, path) != 0;
        m_fileWasLink = throughLink || isLink(path);
        m_linkTarget = throughLink ? std::string(target) : linkTarget(path);
    } else {
        m_writeError = why.empty() ? (errno ? std::strerror(errno) : "reason unknown") : why;
    }
    DictClose(copy);
    return saved;
}

void TavDict::keepSecretInFile(const char *key, const char *value)
{
    if (!key || !isSecretKey(key))
        return;
    // One entry per key, whatever its letter case: the lookup ignores it.
    for (auto entry = m_secretsInFile.begin(); entry != m_secretsInFile.end(); ++entry) {
        if (strcasecmp(entry->first.c_str(), key) == 0) {
            wipe(entry->second);
            m_secretsInFile.erase(entry);
            break;
        }
    }
    if (value)
        m_secretsInFile[key] = value;
}

bool TavDict::keepsSecretInFile(const char *key) const
{
    if (!key)
        return false;
    for (const auto &entry : m_secretsInFile) {
        if (strcasecmp(entry.first.c_str(), key) == 0)
            return true;
    }
    return false;
}

void TavDict::forgetSecretsKeptInFile()
{
    for (auto &entry : m_secretsInFile)
        wipe(entry.second);
    m_secretsInFile.clear();
}

bool TavDict::changedOnDisk(const char *path) const
{
    std::string state;
    return diskCheck(path, &state) != CheckedWrite::Written;
}

TavDict::CheckedWrite TavDict::diskCheck(const char *path, std::string *state) const
{
    if (!path || m_filePath.empty() || !samePath(m_filePath, path))
        return CheckedWrite::Written;
    DiskFile now = lookAt(path);
    *state = now.state;
    // Written through, the link would change a file this dictionary never
    // read, wherever it points; so would a link now pointing elsewhere.
    if (now.link && (!m_fileWasLink || linkTarget(path) != m_linkTarget || m_linkTarget.empty()))
        return CheckedWrite::BecameLink;
    // A folder or a device in the file's place is no file the write would
    // replace: the write fails and says so.
    if (!now.present || !now.regular)
        return CheckedWrite::Written;
    // What cannot be compared may hold another program's change: it is not
    // overwritten without a question.
    if (!now.comparable)
        return CheckedWrite::NotComparable;
    return now.digest == m_fileDigest ? CheckedWrite::Written : CheckedWrite::Changed;
}

TavDict::CheckedWrite TavDict::saveDictChecked(const char *path, const std::string &lockPath,
                                               const std::string &accepted, std::string *found, bool exported)
{
    m_writeError.clear();
    if (!m_store || !path)
        return saveDict(path) ? CheckedWrite::Written : CheckedWrite::Failed;
    // Without the lock another program could write between the check and
    // the rename, and its change would be lost without a word.
    std::unique_ptr<FileLock> lock;
    if (!lockPath.empty()) {
        lock = std::make_unique<FileLock>(lockPath);
        if (lock->error() == EWOULDBLOCK && lock->opened()) {
            // A program that holds it this long is stopped or hung: waiting
            // on would freeze the window with it.
            m_writeError = "another program is writing the settings (it holds the lock file " + lockPath +
                "); nothing was written, try again later";
            return CheckedWrite::Failed;
        }
        if (lock->error() != 0) {
            m_writeError = "the lock file " + lockPath + " " + lock->failure();
            return CheckedWrite::Failed;
        }
    }
    std::string state;
    CheckedWrite check = diskCheck(path, &state);
    if (check != CheckedWrite::Written && state != accepted) {
        if (found)
            *found = state;
        return check;
    }
    // The name is not looked up again for the write: what stands there by
    // now (a link put in the file's place since the check, a link that leads
    // nowhere) is replaced, never written through. Only a file read through
    // a link is written there, into the very file the link named then, and
    // only while the link still names it.
    bool throughLink = check != CheckedWrite::BecameLink && m_fileWasLink && !m_linkTarget.empty() &&
        samePath(m_filePath, path) && linkTarget(path) == m_linkTarget;
    const std::string target = throughLink ? m_linkTarget : std::string(path);
    return saveDict(path, target.c_str(), false, exported) ? CheckedWrite::Written : CheckedWrite::Failed;
}

int TavDict::intValueForKey(const char *key, int defaultValue)
{
    if (!m_store)
        return 0;
    if (!key)
        return defaultValue;  // a null key would ask the store for its entry list
    // 19 digits and the terminator.
    char number[kNumberBytes + 1];
    if (DictGetValue(m_store, nullptr, key, "0", number, sizeof number) == 0)
        return defaultValue;
    return leadingNumber(number);
}

bool TavDict::boolValueForKey(const char *key, bool defaultValue)
{
    if (!m_store)
        return false;
    return intValueForKey(key, defaultValue ? 1 : 0) != 0;
}

const char *TavDict::charValueForKey(const char *key)
{
    m_scratch[0] = '\0';
    if (!m_store || !key)
        return nullptr;
    if (DictGetValue(m_store, nullptr, key, "", m_scratch, kScratchSize) == 0)
        return nullptr;
    return m_scratch;
}

std::string TavDict::stringValueForKey(const char *key, const char *defaultValue)
{
    const char *value = charValueForKey(key);
    std::string result = value ? value : (defaultValue ? defaultValue : "");
    m_scratch[0] = '\0';
    return result;
}

std::map<std::string, std::string> TavDict::getMap()
{
    std::map<std::string, std::string> entries;
    forEachEntry(m_store, [&](const std::string &key, const std::string &value) { entries[key] = value; });
    return entries;
}

bool TavDict::setStringForKey(const char *key, const char *value)
{
    return m_store && DictSetValue(m_store, nullptr, key, value);
}

bool TavDict::setStringForKey(const std::string &key, const std::string &value)
{
    return setStringForKey(key.c_str(), value.c_str());
}

void TavDict::setIntForKey(const char *key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    setStringForKey(key, text);
}

bool TavDict::setBoolForKey(const char *key, bool value)
{
    return setStringForKey(key, value ? "1" : "0");
}
