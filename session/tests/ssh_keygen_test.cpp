// The SSH key-pair generator: file names, the files OpenSSH's ssh-keygen
// reads back, the public-key blob, modes, and failures that leave no file and
// an existing pair as it was.
#include "session/ssh_keygen.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "session/tests/platform_test_support.h"
#include "support/tests/missing_peer.h"

namespace {

using platformtest::modeOf;
using platformtest::readFile;
using platformtest::writeFile;

constexpr const char *kSshKeygen = "/usr/bin/ssh-keygen";

// The standard output of a shell command and its exit status.
int run(const std::string &command, std::string *out)
{
    out->clear();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < line.size()) {
        size_t space = line.find_first_of(" \n", start);
        if (space == std::string::npos)
            space = line.size();
        if (space > start)
            out.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

std::string decodeBase64(const std::string &text)
{
    std::vector<unsigned char> out(text.size());
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0)
        return std::string();
    // EVP_DecodeBlock counts the "=" padding as zero bytes.
    size_t pad = text.size() >= 2 && text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    return std::string(reinterpret_cast<char *>(out.data()), static_cast<size_t>(n) - pad);
}

// Splits an SSH blob into its length-prefixed fields; false when a field runs
// past the end, so a blob that parses fully has nothing missing or extra.
bool splitBlob(const std::string &blob, std::vector<std::string> *parts)
{
    size_t at = 0;
    while (at < blob.size()) {
        if (blob.size() - at < 4)
            return false;
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(blob[at + i]);
        at += 4;
        if (length > blob.size() - at)
            return false;
        parts->push_back(blob.substr(at, length));
        at += length;
    }
    return true;
}

class SshKeygen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        base = root.path().toStdString();
        // Other users (the unprivileged child below) may pass through.
        chmod(base.c_str(), 0755);
        if (access(kSshKeygen, X_OK) != 0)
            ZEL_MISSING_PEER("ssh-keygen is not installed");
    }

    // Runs the generation in a child process changed by prepare (limits,
    // another user); its result number, or -1 when it did not end normally.
    template <typename Prepare>
    int generateInChild(Prepare prepare, bool rsa, const std::string &folder, const char *name, int bits)
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (!prepare())
                _exit(100);
            int result = rsa ? genRSAKeyWithSize(folder.c_str(), name, bits, "pw")
                             : genDSAKeyWithSize(folder.c_str(), name, bits, "pw");
            _exit(result);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    QTemporaryDir root;
    std::string base;
};

TEST(SshKeygenPaths, NamesAndErrorTexts)
{
    struct Case {
        const char *folder;
        const char *name;
        const char *suffix;
        const char *privatePath;
    };
    const Case cases[] = {
        {"/u/.ssh", "work", "_rsa", "/u/.ssh/work_rsa"}, {"/u/.ssh/", "work", "_rsa", "/u/.ssh/work_rsa"},
        {"/u/.ssh", "work", "_dsa", "/u/.ssh/work_dsa"}, {"/u/.ssh", nullptr, "_rsa", "/u/.ssh/id_rsa"},
        {"/u/.ssh", "", "_dsa", "/u/.ssh/id_dsa"},       {"/", "k", "_rsa", "/k_rsa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + (c.name ? c.name : "(null)") + c.suffix);
        char *privatePath = nullptr;
        char *publicPath = nullptr;
        keygenErrno = -1;
        ASSERT_EQ(genKeyPaths(c.folder, c.name, c.suffix, &privatePath, &publicPath), 0);
        EXPECT_EQ(keygenErrno, -1) << "success leaves the number as it was";
        EXPECT_STREQ(privatePath, c.privatePath);
        EXPECT_EQ(std::string(publicPath), std::string(c.privatePath) + ".pub");
        std::free(privatePath);
        std::free(publicPath);
    }
    char *path = nullptr;
    EXPECT_EQ(genKeyPaths("/u", "k", "_rsa", &path, nullptr), KEYGEN_NO_PATH_PLACE);
    EXPECT_EQ(keygenErrno, KEYGEN_NO_PATH_PLACE);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(genKeyPaths("/u", "k", "_rsa", nullptr, &path), KEYGEN_NO_PATH_PLACE);

    const std::pair<int, const char *> texts[] = {
        {0, "no error"},
        {1, "the key file could not be written"},
        {2, "no memory for the key paths or the key blob"},
        {3, "the RSA private key could not be written"},
        {4, "the DSA private key could not be written"},
        {5, "no place for a key path"},
        {6, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto &text : texts)
        EXPECT_STREQ(keygen_error_text(text.first), text.second) << text.first;
}

TEST_F(SshKeygen, RsaPairIsReadByOpenSSH)
{
    // The folder is missing and is made, for the owner alone.
    std::string folder = base + "/keys/.ssh";
    ASSERT_EQ(genRSAKeyWithSize(folder.c_str(), "work", 2048, "pass word"), 0) << keygenFailure;
    EXPECT_EQ(keygenErrno, 0);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"work_rsa", "work_rsa.pub"})) << "no temporaries left";
    EXPECT_EQ(modeOf(folder + "/work_rsa"), 0600);
    EXPECT_EQ(modeOf(folder + "/work_rsa.pub"), 0644);

    std::string pem = readFile(folder + "/work_rsa");
    EXPECT_EQ(pem.rfind("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CBC,", 0), 0u)
        << pem.substr(0, 120);

    std::string line = readFile(folder + "/work_rsa.pub");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, ending in a line feed";
    std::vector<std::string> parts = fields(line);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "ssh-rsa");
    EXPECT_EQ(parts[2], "Quillon-Generated-Key");
    std::string blob = decodeBase64(parts[1]);
    const std::string start("\0\0\0\7ssh-rsa\0\0\0\3\1\0\1\0\0\1\1\0", 23);
    EXPECT_EQ(blob.substr(0, start.size()), start);
    EXPECT_EQ(blob.size(), 11u + 7 + (4 + 257));

    std::string out;
    ASSERT_EQ(run(std::string(kSshKeygen) + " -y -P 'pass word' -f " + folder + "/work_rsa", &out), 0);
    EXPECT_EQ(fields(out).size(), 2u);
    EXPECT_EQ(out, parts[0] + " " + parts[1] + "\n");
    ASSERT_EQ(run(std::string(kSshKeygen) + " -l -f " + folder + "/work_rsa.pub", &out), 0);
    EXPECT_EQ(out.rfind("2048 SHA256:", 0), 0u) << out;
    // The pass phrase protects it.
    EXPECT_NE(run(std::string(kSshKeygen) + " -y -P wrong -f " + folder + "/work_rsa 2>/dev/null", &out), 0);
}

TEST_F(SshKeygen, EverySizeWritesOneLineAndAWholeBlob)
{
    struct Case {
        bool rsa;
        int bits;
        size_t numbers;  // mpints after the type
        const char *type;
        const char *header;
    };
    const Case cases[] = {
        {true, 1024, 2, "ssh-rsa", "-----BEGIN RSA PRIVATE KEY-----"},
        {true, 4096, 2, "ssh-rsa", "-----BEGIN RSA PRIVATE KEY-----"},
        {false, 1024, 4, "ssh-dss", "-----BEGIN DSA PRIVATE KEY-----"},
        {false, 2048, 4, "ssh-dss", "-----BEGIN DSA PRIVATE KEY-----"},
    };
    for (const Case &c : cases) {
        std::string name = std::to_string(c.bits);
        SCOPED_TRACE(std::string(c.type) + " " + name);
        int result = c.rsa ? genRSAKeyWithSize(base.c_str(), name.c_str(), c.bits, "pw")
                           : genDSAKeyWithSize(base.c_str(), name.c_str(), c.bits, "pw");
        ASSERT_EQ(result, 0) << keygenFailure;
        std::string path = base + "/" + name + (c.rsa ? "_rsa" : "_dsa");
        EXPECT_EQ(readFile(path).rfind(c.header, 0), 0u);
        std::string line = readFile(path + ".pub");
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        std::vector<std::string> parts = fields(line);
        ASSERT_EQ(parts.size(), 3u);
        std::vector<std::string> blob;
        ASSERT_TRUE(splitBlob(decodeBase64(parts[1]), &blob));
        ASSERT_EQ(blob.size(), 1 + c.numbers);
        EXPECT_EQ(blob[0], c.type);
        for (size_t i = 1; i < blob.size(); ++i) {
            // An mpint of a positive number: no needless leading zero, and a
            // zero byte wherever the top bit would be set.
            ASSERT_FALSE(blob[i].empty());
            unsigned char first = static_cast<unsigned char>(blob[i][0]);
            if (first == 0)
                EXPECT_TRUE(blob[i].size() > 1 && (static_cast<unsigned char>(blob[i][1]) & 0x80)) << i;
            else
                EXPECT_FALSE(first & 0x80) << i;
        }
        // OpenSSH loads both halves, and they are one pair.
        std::string out;
        ASSERT_EQ(run(std::string(kSshKeygen) + " -y -P pw -f " + path, &out), 0);
        EXPECT_EQ(out, parts[0] + " " + parts[1] + "\n");
        ASSERT_EQ(run(std::string(kSshKeygen) + " -l -f " + path + ".pub", &out), 0);
        EXPECT_EQ(out.rfind(name + " SHA256:", 0), 0u) << out;
    }
}

// An existing pair, and what a failed generation must leave of it.
class SshKeygenFailure : public SshKeygen {
protected:
    void SetUp() override
    {
        SshKeygen::SetUp();
        if (IsSkipped())
            return;
        folder = base + "/ssh";
        mkdir(folder.c_str(), 0755);
        ASSERT_TRUE(writeFile(folder + "/old_rsa", "old private\n"));
        ASSERT_TRUE(writeFile(folder + "/old_rsa.pub", "old public\n"));
        ASSERT_TRUE(writeFile(folder + "/old_dsa", "old dsa private\n"));
        ASSERT_TRUE(writeFile(folder + "/old_dsa.pub", "old dsa public\n"));
    }

    void expectUntouched()
    {
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"old_dsa", "old_dsa.pub", "old_rsa", "old_rsa.pub"}));
        EXPECT_EQ(readFile(folder + "/old_rsa"), "old private\n");
        EXPECT_EQ(readFile(folder + "/old_rsa.pub"), "old public\n");
        EXPECT_EQ(readFile(folder + "/old_dsa"), "old dsa private\n");
        EXPECT_EQ(readFile(folder + "/old_dsa.pub"), "old dsa public\n");
    }

    std::string folder;
};

TEST_F(SshKeygenFailure, KeyNotGeneratedWritesNothing)
{
    // Sizes no SSH peer loads (OpenSSH: "Invalid key length") and sizes
    // OpenSSL refuses to generate: refused with the reason, no file written
    // and an existing pair of the same name kept.
    struct Case {
        bool rsa;
        int bits;
        int error;
        const char *reason;
    };
    const Case cases[] = {
        {true, 512, KEYGEN_RSA_NOT_WRITTEN, "RSA keys of fewer than 1024 bits are refused"},
        {true, 768, KEYGEN_RSA_NOT_WRITTEN, "RSA keys of fewer than 1024 bits are refused"},
        {true, 100, KEYGEN_RSA_NOT_WRITTEN, "RSA keys of fewer than 1024 bits are refused"},
        {false, 512, KEYGEN_DSA_NOT_WRITTEN, "no 512-bit key was generated"},
        {false, 768, KEYGEN_DSA_NOT_WRITTEN, "no 768-bit key was generated"},
        {false, 100, KEYGEN_DSA_NOT_WRITTEN, "no 100-bit key was generated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rsa ? "RSA " : "DSA ") + std::to_string(c.bits));
        for (const char *name : {"old", "new"}) {
            EXPECT_EQ(c.rsa ? genRSAKeyWithSize(folder.c_str(), name, c.bits, "pw")
                            : genDSAKeyWithSize(folder.c_str(), name, c.bits, "pw"),
                      c.error);
            EXPECT_EQ(keygenErrno, c.error);
            EXPECT_NE(keygenFailure.find(c.reason), std::string::npos) << keygenFailure;
            expectUntouched();
        }
    }
    // No folder (the platform could not find one): never the root folder.
    EXPECT_EQ(genRSAKeyWithSize("", "old", 1024, "pw"), KEYGEN_CANNOT_OPEN);
    EXPECT_EQ(genRSAKeyWithSize(nullptr, "old", 1024, "pw"), KEYGEN_CANNOT_OPEN);
    // A later generation succeeds and says so.
    EXPECT_EQ(genRSAKeyWithSize(folder.c_str(), "new", 1024, "pw"), 0);
    EXPECT_EQ(keygenErrno, 0);
    EXPECT_EQ(keygenFailure, "");
}

TEST_F(SshKeygenFailure, FilesThatCannotBeWrittenLeaveNoFile)
{
    // Writes fail with the file size limit at 0 (the signal it raises
    // ignored): temporaries are made and must go again.
    auto noWrites = [] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {0, 0};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    EXPECT_EQ(generateInChild(noWrites, true, folder, "old", 1024), KEYGEN_RSA_NOT_WRITTEN);
    expectUntouched();
    EXPECT_EQ(generateInChild(noWrites, false, folder, "old", 1024), KEYGEN_DSA_NOT_WRITTEN);
    expectUntouched();

    // A folder the user may not write to; root writes anywhere, so the
    // child then runs as nobody.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    auto readOnly = [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); };
    EXPECT_EQ(generateInChild(readOnly, true, folder, "old", 1024), KEYGEN_RSA_NOT_WRITTEN);
    EXPECT_EQ(generateInChild(readOnly, false, folder, "new", 1024), KEYGEN_DSA_NOT_WRITTEN);
    chmod(folder.c_str(), 0755);
    expectUntouched();

    // Writable again: the same names are replaced by a whole new pair.
    ASSERT_EQ(genRSAKeyWithSize(folder.c_str(), "old", 1024, "pw"), 0) << keygenFailure;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"old_dsa", "old_dsa.pub", "old_rsa", "old_rsa.pub"}));
    EXPECT_EQ(modeOf(folder + "/old_rsa"), 0600);
    std::string out;
    ASSERT_EQ(run(std::string(kSshKeygen) + " -y -P pw -f " + folder + "/old_rsa", &out), 0);
    EXPECT_EQ(fields(out)[1], fields(readFile(folder + "/old_rsa.pub"))[1]);
}

}  // namespace
