// The settings dictionary of one session: a ".tpx" text read and written with
// typed operations by key. Every key lives after the text's first header line;
// keys compare without ASCII case. Main thread only.
#pragma once

#include "support/dict_store.h"

#include <map>
#include <string>

class TavDict {
public:
    // A new empty dictionary.
    TavDict();
    // A copy of other's whole text; invalid when other is null or invalid.
    explicit TavDict(const TavDict *other);
    // Read from a ".tpx" file; invalid when it cannot be read.
    explicit TavDict(const char *path);
    ~TavDict();
    TavDict(const TavDict &) = delete;
    TavDict &operator=(const TavDict &) = delete;

    bool isValid() const { return m_store != nullptr; }
    // Why the file of the path constructor could not be read; empty otherwise.
    const std::string &readError() const { return m_readError; }
    // Replaces the file with the text as a whole (the old file stays when the
    // write fails); false for an invalid dictionary or a failed write.
    // A link at path is followed.
    bool saveDict(const char *path) { return saveDict(path, path, true); }
    // Why the last saveDict failed, in the system's words ("Permission
    // denied", "No space left on device"); empty after one that succeeded.
    const std::string &writeError() const { return m_writeError; }
    // Whether the file at path is no longer the one this dictionary (or the
    // one it was copied from) last read from or wrote to that path: another
    // program wrote it meanwhile, and writing now would lose that. A file
    // that can no longer be compared (beyond the size the reader takes, or
    // unreadable) and a file replaced by a link count as changed. False for a
    // path it never read nor wrote, for a file no longer there, and for a
    // folder or device in its place, which no write replaces.
    bool changedOnDisk(const char *path) const;

    // How a checked write ended.
    enum class CheckedWrite {
        Written,
        Failed,         // writeError() says why
        Changed,        // another program wrote the file
        NotComparable,  // the file cannot be compared with what was read
        BecameLink,     // a link now stands where the file was
    };
    // saveDict in one step with the changedOnDisk check: both run under an
    // exclusive lock on lockPath, which every writer of the settings folder
    // takes, so no other writer can come between the check and the rename.
    // A changed file is left as it is and *found receives its state; a
    // caller whose user chose to overwrite it calls again with that state as
    // accepted, and the file is written if it is still in that state. No
    // link is written through but the one the file was read through, and
    // only into the file it named then: a link put in the file's place (or
    // pointed elsewhere), a link that leads nowhere, is replaced itself. A
    // lock another program holds for longer than FileLock waits fails the
    // write, with writeError saying so. An export is a copy put anywhere,
    // where others may read it, of a text that may keep a password in clear:
    // a new file is made readable by the user alone, and a file that stood
    // there is left only its owner's permission bits when a secret is
    // written into it.
    CheckedWrite saveDictChecked(const char *path, const std::string &lockPath, const std::string &accepted,
                                 std::string *found, bool exported = false);

    // The leading decimal number (sign, digits) of the value; an empty or
    // non-numeric value gives 0, a missing key the default, an invalid
    // dictionary 0. Numbers beyond the int range saturate.
    int intValueForKey(const char *key, int defaultValue);
    int intValueForKey(const char *key) { return intValueForKey(key, 0); }
    // The number above is not 0: "1" is true, "true" is false.
    bool boolValueForKey(const char *key, bool defaultValue);
    bool boolValueForKey(const char *key) { return boolValueForKey(key, false); }
    // The value (at most 1023 bytes), or the default (the empty text for null).
    std::string stringValueForKey(const char *key, const char *defaultValue);
    std::string stringValueForKey(const char *key) { return stringValueForKey(key, nullptr); }
    // The value in the dictionary's own buffer, valid until the next read;
    // null when the key is missing or the dictionary invalid.
    const char *charValueForKey(const char *key);
    // Every key=value entry after the header: spaces dropped from keys, values
    // as written; a later entry with the same key wins. Lines without '='
    // (later header lines, continuation lines of brace values) are no entries.
    std::map<std::string, std::string> getMap();

    // A secret written into the file by hand that the secret store did not
    // take (password, sshPassphrase) stays in the file as written: every
    // later write of this dictionary, and of its copies, keeps value under
    // key, even once the dictionary's own value was emptied by a connect. A
    // null value ends that, once the store holds the secret.
    void keepSecretInFile(const char *key, const char *value);
    // keepSecretInFile keeps a value under key (in any letter case).
    bool keepsSecretInFile(const char *key) const;
    // No secret is kept in the file any more (a new configuration made from
    // this one takes none of them).
    void forgetSecretsKeptInFile();

    // Set, add, or delete (null value) the key's line. False, with the text
    // unchanged, for an invalid dictionary or a change the store refuses.
    bool setStringForKey(const char *key, const char *value);
    bool setStringForKey(const std::string &key, const std::string &value);
    void setIntForKey(const char *key, int value);
    bool setBoolForKey(const char *key, bool value);

private:
    // Larger than any value the store returns, so a read never cuts there.
    static constexpr int kScratchSize = 8192;

    // Writes the text to target (path, or the file a link at path named),
    // following a link at target only with followLinks; path is the name
    // later checks compare. exported as for saveDictChecked.
    bool saveDict(const char *path, const char *target, bool followLinks, bool exported = false);
    // The check of changedOnDisk; the file's state for saveDictChecked.
    CheckedWrite diskCheck(const char *path, std::string *state) const;

    Dict m_store;
    std::string m_readError;
    std::string m_writeError;
    // The file last read or written, and a digest of the bytes it then held.
    std::string m_filePath;
    std::string m_fileDigest;
    // A link stood at that path then: its target is the file compared.
    bool m_fileWasLink = false;
    // The file that link named, resolved then; empty without a link.
    std::string m_linkTarget;
    // The secrets keepSecretInFile keeps, by key.
    std::map<std::string, std::string> m_secretsInFile;
    char m_scratch[kScratchSize];
};
