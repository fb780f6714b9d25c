// Generation of an SSH key pair into the SSH folder: an RSA or DSA private
// key, encrypted under a pass phrase in OpenSSL's traditional PEM form, and
// its OpenSSH public-key line. The settings editor runs it on a thread of its
// own (TavKeyGen); zel-probe runs it directly. No Qt here.
//
// Files: FOLDER/NAME_rsa (or _dsa), mode 0600, and the same name + ".pub",
// mode 0644. Both are written to temporaries in the folder and renamed into
// place only when both are complete, so a failure leaves no half pair and an
// existing pair as it was. A missing folder is created 0700.
#pragma once

#include <string>

// The error numbers of the generation routines.
enum {
    KEYGEN_OK = 0,
    KEYGEN_CANNOT_OPEN = 1,      // a key file could not be created or written
    KEYGEN_NO_MEMORY = 2,        // memory for the paths or the key blob
    KEYGEN_RSA_NOT_WRITTEN = 3,  // the RSA key was not generated or not written
    KEYGEN_DSA_NOT_WRITTEN = 4,  // the DSA key was not generated or not written
    KEYGEN_NO_PATH_PLACE = 5,    // genKeyPaths was given no place for a path
};

// The smallest RSA key this generator makes. OpenSSH refuses smaller ones
// ("Invalid key length"), and so does libssh, this program's SSH client: a
// smaller pair could log in nowhere, so the editor refuses such a size before
// asking anything.
constexpr int KEYGEN_SMALLEST_RSA_BITS = 1024;

// The error number of the last generation, process-wide (the process record
// holds it, session/app_process.h). Only one generation
// runs at a time; its caller reads this once the generation has returned.
extern int &keygenErrno;
// What the last generation reports, one line per event ending in a line
// feed: why it failed, or that it fell back to another cipher; "" when all
// went to plan. For the caller to trace on its own thread.
// It never holds the pass phrase.
extern std::string &keygenFailure;

// What an error number means, for traces and tools.
const char *keygen_error_text(int error);

// The private path FOLDER + "/" + NAME + SUFFIX (no "/" added when the folder
// ends in one; "id" for a missing name) and the same + ".pub", as new texts
// the caller frees. 0, or 5 for a missing place, 2 for no memory; the error
// is left in keygenErrno too.
int genKeyPaths(const char *folder, const char *name, const char *suffix, char **privatePath, char **publicPath);

// Generate and write one key pair of the given bits, the private key
// encrypted under passphrase. RSA below 1024 bits, which no SSH peer loads,
// is refused (3) without a key being made or a file touched. The error number (0 when both files are in
// place), also left in keygenErrno. The pass phrase is only used here; it is
// never traced or kept.
int genRSAKeyWithSize(const char *folder, const char *name, int bits, const char *passphrase);
int genDSAKeyWithSize(const char *folder, const char *name, int bits, const char *passphrase);
