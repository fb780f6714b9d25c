// The one way the program reads and writes the files a user keeps (settings,
// secrets, macros, traces, prints): what may stand at the name, how much is
// read, an open that never blocks, no write through a link, and the owner
// and mode of a file that can hold a secret. Each caller words a refusal in
// its own messages; the checks themselves live here only.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

struct UserFileRules {
    // Most bytes read; 0 sets no bound.
    long long maxBytes = 0;
    // False: a symbolic link at the name is refused instead of followed.
    bool followLinks = true;
    // Another user's file is refused.
    bool ownOnly = false;
    // The file can hold a secret: only its owner may read it. An opened file
    // open to others is narrowed to its owner's bits (a new one is 0600).
    bool privateMode = false;
};

enum class UserFileProblem {
    None,
    Missing,     // nothing stands at the name
    System,      // the system refused (error holds why)
    Link,        // a link, and links are not followed
    NotRegular,  // a folder, a named pipe, a device or a socket
    Foreign,     // another user's file
    TooLarge,    // larger than the bound (size holds its size)
    Grew,        // grew past the bound while it was read
};

// What was found at the name; problem None when the file was accepted.
struct UserFileCheck {
    UserFileProblem problem = UserFileProblem::None;
    int error = 0;          // errno for System (and a matching one for the others)
    mode_t mode = 0;        // type and permission bits of what was found
    long long size = 0;     // its size
    struct stat info {};    // all the system said of it, where it was examined
    bool narrowed = false;  // its mode was narrowed to its owner's bits
    mode_t modeBefore = 0;  // the permission bits before they were narrowed
    bool opened = false;    // the open itself succeeded (a System problem came after it)
    bool ok() const { return problem == UserFileProblem::None; }
};

// "a folder", "a named pipe", "a device", "a socket", "a link", "not a file".
const char *UserFileKindText(mode_t mode);

// The refusal in plain words, beginning with "it ": "it is a named pipe, not
// a regular file", "it belongs to another user", "it is 5000000 bytes, more
// than the 4194304 this file may be"... Empty for an accepted file.
std::string UserFileWhy(const UserFileCheck &check);
// The same for a replace that failed: a system failure (a full disk, a
// folder that may not be written) is "it could not be written (REASON)",
// not one of opening the file.
std::string UserFileWriteWhy(const UserFileCheck &check);

// Opens path for reading, without blocking on a pipe and without taking a
// controlling terminal; the name and the opened file both pass the rules.
// The descriptor is left non-blocking (a regular file never blocks). -1 on
// a refusal, with check saying why.
int UserFileOpenRead(const char *path, const UserFileRules &rules, UserFileCheck &check);

// Reads the whole file within rules.maxBytes, also when it grows meanwhile.
// False on a refusal (bytes then empty).
bool UserFileRead(const char *path, const UserFileRules &rules, std::string &bytes, UserFileCheck &check);

// Opens path for writing in place, appending or emptied once it is known to
// be a regular file: a link is never followed, nothing but a regular file (or
// a new one, made 0600) is written, and a pipe cannot hold the open. created
// says whether the file was made now. The descriptor is blocking again.
int UserFileOpenWrite(const char *path, const UserFileRules &rules, bool append, UserFileCheck &check,
                      bool *created = nullptr);

// Looks at what stands at the name before it is replaced as a whole: a
// missing name or a file the rules accept passes; a link passes only when
// rules.followLinks (its target is looked at then). Reads nothing.
UserFileCheck UserFileLook(const char *path, const UserFileRules &rules);

// Replaces the file whole (a temporary file and a rename, see atomic_file.h)
// after UserFileLook: a folder, a pipe, a device or (rules.ownOnly) another
// user's file is never replaced. With rules.followLinks false a link at the
// name is replaced by the new file, never written through; callers that
// refuse a link read the file first. newFileMode as for AtomicWriteFile;
// 0600 when rules.privateMode, which also leaves a file that stood there only
// its owner's permission bits. False with check (System: errno) on a failure.
bool UserFileReplace(const char *path, const void *data, size_t size, const UserFileRules &rules, UserFileCheck &check,
                     int newFileMode = -1);
