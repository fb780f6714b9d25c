#include "session/ssh_keygen.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/user_file.h"

namespace {

constexpr int kPublicExponent = 65537;
constexpr int kSeedBytes = 32;
constexpr const char *kComment = " Quillon-Generated-Key";

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BnFree {
    void operator()(BIGNUM *bn) const { BN_free(bn); }
};
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

int fail(int error)
{
    keygenErrno = error;
    return error;
}

// printf into keygenFailure; the thread that started the generation traces
// it, since tracing is the main thread's.
void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note(const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    keygenFailure += buffer;
}

// OpenSSL's reason for the last failure, for the trace; the queue is emptied
// so the next caller on this thread starts clean.
std::string opensslReason()
{
    unsigned long code = ERR_get_error();
    std::string text = "unknown";
    if (code) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    }
    ERR_clear_error();
    return text;
}

// The generator's seeding on top of OpenSSL's own: 32 bytes of the system's
// random source.
void seedRandom()
{
    unsigned char seed[kSeedBytes];
    arc4random_buf(seed, sizeof seed);
    RAND_seed(seed, sizeof seed);
    OPENSSL_cleanse(seed, sizeof seed);
}

Pkey generateRsa(int bits)
{
    Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Bn exponent(BN_new());
    if (!ctx || !exponent || !BN_set_word(exponent.get(), kPublicExponent))
        return nullptr;
    seedRandom();
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) <= 0 || EVP_PKEY_generate(ctx.get(), &key) <= 0)
        return nullptr;
    return Pkey(key);
}

Pkey generateDsa(int bits)
{
    Ctx paramCtx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    if (!paramCtx || EVP_PKEY_paramgen_init(paramCtx.get()) <= 0 ||
        EVP_PKEY_CTX_set_dsa_paramgen_bits(paramCtx.get(), bits) <= 0)
        return nullptr;
    // Below 2048 bits the parameters are the FIPS 186-2 kind with a 160-bit q,
    // the only DSA keys SSH peers take; larger ones follow FIPS 186-4.
    if (bits < 2048 &&
        (EVP_PKEY_CTX_set_dsa_paramgen_type(paramCtx.get(), "fips186_2") <= 0 ||
         EVP_PKEY_CTX_set_dsa_paramgen_q_bits(paramCtx.get(), 160) <= 0))
        return nullptr;
    seedRandom();
    EVP_PKEY *params = nullptr;
    if (EVP_PKEY_paramgen(paramCtx.get(), &params) <= 0)
        return nullptr;
    Pkey parameters(params);
    Ctx keyCtx(EVP_PKEY_CTX_new_from_pkey(nullptr, parameters.get(), nullptr));
    EVP_PKEY *key = nullptr;
    if (!keyCtx || EVP_PKEY_keygen_init(keyCtx.get()) <= 0 || EVP_PKEY_generate(keyCtx.get(), &key) <= 0)
        return nullptr;
    return Pkey(key);
}

void appendString(std::string &blob, const char *text)
{
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    for (int shift = 24; shift >= 0; shift -= 8)
        blob.push_back(static_cast<char>((length >> shift) & 0xff));
    blob += text;
}

// One mpint of the key: BN_bn2mpi writes the SSH form (length, two's
// complement, a leading zero byte for a set top bit). False when the key has
// no such number.
bool appendMpint(std::string &blob, const EVP_PKEY *key, const char *name)
{
    BIGNUM *value = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &value))
        return false;
    Bn owned(value);
    int length = BN_bn2mpi(value, nullptr);
    if (length <= 0)
        return false;
    size_t start = blob.size();
    blob.resize(start + static_cast<size_t>(length));
    BN_bn2mpi(value, reinterpret_cast<unsigned char *>(&blob[start]));
    return true;
}

// "ssh-rsa BASE64 Quillon-Generated-Key\n" (or "ssh-dss"); false when the
// key's numbers cannot be had.
bool publicLine(const EVP_PKEY *key, bool rsa, std::string *line)
{
    const char *type = rsa ? "ssh-rsa" : "ssh-dss";
    std::string blob;
    appendString(blob, type);
    const char *const rsaNumbers[] = {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N};
    const char *const dsaNumbers[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                      OSSL_PKEY_PARAM_PUB_KEY};
    if (rsa) {
        for (const char *name : rsaNumbers)
            if (!appendMpint(blob, key, name))
                return false;
    } else {
        for (const char *name : dsaNumbers)
            if (!appendMpint(blob, key, name))
                return false;
    }
    // EVP_EncodeBlock writes one line without breaks, plus a terminating zero.
    std::vector<unsigned char> base64(4 * ((blob.size() + 2) / 3) + 1);
    int written = EVP_EncodeBlock(base64.data(), reinterpret_cast<const unsigned char *>(blob.data()),
                                  static_cast<int>(blob.size()));
    if (written <= 0)
        return false;
    *line = std::string(type) + " " + std::string(reinterpret_cast<char *>(base64.data()), written) + kComment + "\n";
    return true;
}

// The private key in OpenSSL's traditional PEM form (PKCS#1 for RSA, the DSA
// form), encrypted with DES-EDE3-CBC under the pass phrase; AES-256-CBC in
// the same form where this OpenSSL refuses the older cipher.
bool privatePem(EVP_PKEY *key, const char *passphrase, std::string *pem)
{
    const EVP_CIPHER *cipher = EVP_des_ede3_cbc();
    EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
    if (!fetched) {
        ERR_clear_error();
        note("%s: DES-EDE3-CBC is not available, the key is encrypted with AES-256-CBC\n", "ssh_keygen");
        cipher = EVP_aes_256_cbc();
    }
    EVP_CIPHER_free(fetched);
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return false;
    // Never a null pass phrase: OpenSSL would then ask on the terminal.
    const char *phrase = passphrase ? passphrase : "";
    if (!PEM_write_bio_PrivateKey_traditional(bio.get(), key, cipher, reinterpret_cast<const unsigned char *>(phrase),
                                              static_cast<int>(std::strlen(phrase)), nullptr, nullptr))
        return false;
    char *data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0 || !data)
        return false;
    pem->assign(data, static_cast<size_t>(length));
    // The memory BIO's buffer held the encrypted key only, but it is wiped
    // all the same before it goes back to the allocator.
    OPENSSL_cleanse(data, static_cast<size_t>(length));
    return true;
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder and its missing parents; the folder itself 0700, since it holds
// private keys.
bool makeFolder(const std::string &folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    std::string parent = folderOf(folder);
    if (parent != folder && parent != "." && !makeFolder(parent))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// A complete, synced temporary beside the final path, or "" (nothing left
// behind) when it could not be made.
std::string writeTemporary(const std::string &finalPath, const std::string &content, mode_t mode)
{
    std::string name = finalPath + ".XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    std::string path(pattern.data());
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        unlink(path.c_str());
        return std::string();
    }
    return path;
}

void syncFolder(const std::string &folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int generatePair(const char *folder, const char *name, int bits, const char *passphrase, bool rsa)
{
    keygenErrno = KEYGEN_OK;
    keygenFailure.clear();
    const int notWritten = rsa ? KEYGEN_RSA_NOT_WRITTEN : KEYGEN_DSA_NOT_WRITTEN;
    const char *routine = rsa ? "genRSAKeyWithSize" : "genDSAKeyWithSize";
    // An empty folder is a platform lookup that failed; the keys would land
    // in the root folder.
    if (!folder || !*folder) {
        note("%s: no SSH folder to write the keys into\n", routine);
        return fail(KEYGEN_CANNOT_OPEN);
    }
    if (rsa && bits < KEYGEN_SMALLEST_RSA_BITS) {
        note("%s: RSA keys of fewer than %d bits are refused by OpenSSH and by this program's SSH client\n", routine,
             KEYGEN_SMALLEST_RSA_BITS);
        return fail(notWritten);
    }
    char *privateName = nullptr;
    char *publicName = nullptr;
    int error = genKeyPaths(folder, name, rsa ? "_rsa" : "_dsa", &privateName, &publicName);
    if (error)
        return error;
    std::string privatePath(privateName);
    std::string publicPath(publicName);
    std::free(privateName);
    std::free(publicName);

    Pkey key = rsa ? generateRsa(bits) : generateDsa(bits);
    if (!key) {
        note("%s: no %d-bit key was generated: %s\n", routine, bits, opensslReason().c_str());
        return fail(notWritten);
    }
    std::string line;
    if (!publicLine(key.get(), rsa, &line)) {
        note("%s: the public key cannot be encoded: %s\n", routine, opensslReason().c_str());
        return fail(KEYGEN_NO_MEMORY);
    }
    std::string pem;
    if (!privatePem(key.get(), passphrase, &pem)) {
        note("%s: the private key cannot be encoded: %s\n", routine, opensslReason().c_str());
        return fail(notWritten);
    }

    std::string where = folderOf(privatePath);
    if (!makeFolder(where)) {
        int why = errno;
        note("%s: the folder %s cannot be made: %s\n", routine, where.c_str(), std::strerror(why));
        return fail(notWritten);
    }
    // The renames below replace what stands at each name, a link included
    // (never what it points to); a folder, a pipe or a device there is no
    // key file and is left alone.
    UserFileRules keyRules;
    keyRules.followLinks = false;
    for (const std::string *path : {&privatePath, &publicPath}) {
        UserFileCheck check = UserFileLook(path->c_str(), keyRules);
        if (check.problem == UserFileProblem::NotRegular) {
            note("%s: %s cannot be replaced: %s\n", routine, path->c_str(), UserFileWhy(check).c_str());
            return fail(path == &privatePath ? notWritten : KEYGEN_CANNOT_OPEN);
        }
    }
    // The private key first: a folder that takes no file fails as the
    // private key not written.
    std::string privateTemporary = writeTemporary(privatePath, pem, 0600);
    if (privateTemporary.empty()) {
        int why = errno;
        note("%s: %s cannot be written: %s\n", routine, privatePath.c_str(), std::strerror(why));
        return fail(notWritten);
    }
    std::string publicTemporary = writeTemporary(publicPath, line, 0644);
    if (publicTemporary.empty()) {
        int why = errno;
        unlink(privateTemporary.c_str());
        note("%s: %s cannot be written: %s\n", routine, publicPath.c_str(), std::strerror(why));
        return fail(KEYGEN_CANNOT_OPEN);
    }
    if (rename(privateTemporary.c_str(), privatePath.c_str()) != 0) {
        int why = errno;
        unlink(privateTemporary.c_str());
        unlink(publicTemporary.c_str());
        note("%s: %s cannot be replaced: %s\n", routine, privatePath.c_str(), std::strerror(why));
        return fail(notWritten);
    }
    if (rename(publicTemporary.c_str(), publicPath.c_str()) != 0) {
        int why = errno;
        unlink(publicTemporary.c_str());
        note("%s: %s cannot be replaced: %s\n", routine, publicPath.c_str(), std::strerror(why));
        return fail(KEYGEN_CANNOT_OPEN);
    }
    syncFolder(where);
    return KEYGEN_OK;
}

}  // namespace

const char *keygen_error_text(int error)
{
    switch (error) {
    case KEYGEN_OK: return "no error";
    case KEYGEN_CANNOT_OPEN: return "the key file could not be written";
    case KEYGEN_NO_MEMORY: return "no memory for the key paths or the key blob";
    case KEYGEN_RSA_NOT_WRITTEN: return "the RSA private key could not be written";
    case KEYGEN_DSA_NOT_WRITTEN: return "the DSA private key could not be written";
    case KEYGEN_NO_PATH_PLACE: return "no place for a key path";
    default: return "unknown error";
    }
}

int genKeyPaths(const char *folder, const char *name, const char *suffix, char **privatePath, char **publicPath)
{
    if (!privatePath || !publicPath)
        return fail(KEYGEN_NO_PATH_PLACE);
    *privatePath = nullptr;
    *publicPath = nullptr;
    std::string path = folder ? folder : "";
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name && *name ? name : "id";
    path += suffix ? suffix : "";
    *privatePath = strdup(path.c_str());
    *publicPath = strdup((path + ".pub").c_str());
    if (!*privatePath || !*publicPath) {
        std::free(*privatePath);
        std::free(*publicPath);
        *privatePath = nullptr;
        *publicPath = nullptr;
        return fail(KEYGEN_NO_MEMORY);
    }
    return KEYGEN_OK;
}

int genRSAKeyWithSize(const char *folder, const char *name, int bits, const char *passphrase)
{
    return generatePair(folder, name, bits, passphrase, true);
}

int genDSAKeyWithSize(const char *folder, const char *name, int bits, const char *passphrase)
{
    return generatePair(folder, name, bits, passphrase, false);
}
