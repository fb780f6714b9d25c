// Where the SSH connection looks for its folder and key files.
#include "net/ssh_connection.h"
#include "net/tests/ssh_sshd_fixture.h"
#include "support/tav_dict.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sshtest::TempDir;

// One row of the table: the files that exist, the key chosen in the settings, and the paths the
// connection should answer.
struct PathCase {
    const char *name;
    std::vector<std::string> files;  // made in the key folder
    // Empty leaves the setting out of the dictionary altogether.
    std::string publicKeyFile;       // "sshPublicKey", relative to the key folder
    std::string expectedPublic;      // relative to the key folder
    std::string expectedPrivate;     // relative; empty: none found
};

TEST(SshKeyPaths, PublicAndPrivateKeyFiles)
{
    // The private key is the named file without ".pub", then the named file itself, then a key of
    // the folder. A named public path is kept even when no such file exists: "gone.pub" stays the
    // public path while `id_rsa` serves as the private key. In an empty folder the public path
    // still defaults to `id_rsa.pub`, but the private one is empty.
    const PathCase cases[] = {
        {"named .pub beside its private key", {"work.pub", "work"}, "work.pub", "work.pub", "work"},
        {"named .pub alone is its own private key", {"work.pub"}, "work.pub", "work.pub", "work.pub"},
        {"named key that exists nowhere, folder keys used", {"id_rsa"}, "gone.pub", "gone.pub", "id_rsa"},
        {"id_rsa comes before id_dsa", {"id_dsa", "id_dsa.pub", "id_rsa", "id_rsa.pub"}, "", "id_rsa.pub", "id_rsa"},
        {"id_rsa alone", {"id_rsa", "id_rsa.pub"}, "", "id_rsa.pub", "id_rsa"},
        {"id_ed25519 alone", {"id_ed25519", "id_ed25519.pub"}, "", "id_ed25519.pub", "id_ed25519"},
        {"id_ecdsa alone", {"id_ecdsa", "id_ecdsa.pub"}, "", "id_ecdsa.pub", "id_ecdsa"},
        {"every type: ed25519 first",
         {"id_dsa", "id_dsa.pub", "id_rsa", "id_rsa.pub", "id_ecdsa", "id_ecdsa.pub", "id_ed25519", "id_ed25519.pub"},
         "",
         "id_ed25519.pub",
         "id_ed25519"},
        {"empty folder", {}, "", "id_rsa.pub", ""},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so files of an earlier row cannot be found by a later one.
        TempDir folder("ssh-paths");
        // The content is no real key: these paths are chosen by which files exist, not by what is
        // in them.
        for (const std::string &file : c.files)
            ASSERT_TRUE(sshtest::writeFile(folder.file(file), "x"));
        TavDict dict;
        dict.setStringForKey("sshConfigDir", folder.path());
        if (!c.publicKeyFile.empty())
            dict.setStringForKey("sshPublicKey", folder.file(c.publicKeyFile));
        TavSSHConnection ssh;
        ssh.UseDictionary(&dict);
        EXPECT_EQ(ssh.KeyDirectory(), folder.path());
        EXPECT_EQ(ssh.PublicKeyPath(), folder.file(c.expectedPublic));
        // "None found" is an empty string, not a path inside the folder.
        EXPECT_EQ(ssh.PrivateKeyPath(), c.expectedPrivate.empty() ? "" : folder.file(c.expectedPrivate));
        // No row creates this file; the path is answered whether or not it exists.
        EXPECT_EQ(ssh.KnownHostsPath(), folder.file("known_hosts"));
    }
}

// The keys the public-key method offers, in turn: the one chosen, then the
// folder's of every type ssh-keygen makes, each once.
TEST(SshKeyPaths, EveryKeyOfferedInTurn)
{
    // `expected` lists private keys in the order they are offered. "other" is left out because its
    // name is no standard one, and a lone `id_rsa.pub` yields nothing. Choosing `id_rsa.pub` moves
    // `id_rsa` ahead of `id_ed25519` without listing it a second time.
    struct Case {
        const char *name;
        std::vector<std::string> files;
        std::string publicKeyFile;
        std::vector<std::string> expected;
    } cases[] = {
        {"the folder's keys of every type",
         {"id_dsa", "id_rsa", "id_ecdsa", "id_ed25519", "id_ed25519.pub", "other"},
         "",
         {"id_ed25519", "id_ecdsa", "id_rsa", "id_dsa"}},
        {"the chosen key first", {"id_rsa", "work", "work.pub"}, "work.pub", {"work", "id_rsa"}},
        {"a chosen folder key once", {"id_ed25519", "id_rsa", "id_rsa.pub"}, "id_rsa.pub", {"id_rsa", "id_ed25519"}},
        {"no key", {"id_rsa.pub"}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder("ssh-paths");
        for (const std::string &file : c.files)
            ASSERT_TRUE(sshtest::writeFile(folder.file(file), "x"));
        TavDict dict;
        dict.setStringForKey("sshConfigDir", folder.path());
        if (!c.publicKeyFile.empty())
            dict.setStringForKey("sshPublicKey", folder.file(c.publicKeyFile));
        TavSSHConnection ssh;
        ssh.UseDictionary(&dict);
        std::vector<std::string> expected;
        for (const std::string &name : c.expected)
            expected.push_back(folder.file(name));
        // Comparing whole vectors checks order and length too, so a key offered twice fails.
        EXPECT_EQ(ssh.PrivateKeyPaths(), expected);
    }
}

// Restores HOME when the test ends.
class HomeGuard {
public:
    HomeGuard()
    {
        // The value is copied at once, because a later setenv may invalidate the pointer getenv
        // returned.
        const char *home = std::getenv("HOME");
        m_had = home != nullptr;
        if (home)
            m_home = home;
    }
    // Runs also when an ASSERT leaves the test early, so a changed HOME does not reach the tests
    // that follow in this process.
    ~HomeGuard()
    {
        if (m_had)
            setenv("HOME", m_home.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    // Tells an unset HOME from an empty one, which `m_home` alone could not.
    bool m_had = false;
    std::string m_home;
};

TEST(SshKeyPaths, FolderWithoutSshConfigDir)
{
    // Must come before the first change of HOME, or the guard would save the test's value.
    HomeGuard guard;
    TavDict dict;
    TavSSHConnection ssh;
    ssh.UseDictionary(&dict);

    // HOME changes after UseDictionary, and again below with the same connection, so the folder
    // has to be worked out at each call and not remembered.
    setenv("HOME", "/srv/someone", 1);
    EXPECT_EQ(ssh.KeyDirectory(), "/srv/someone/.ssh");

    // Without HOME the account's home folder from the password database.
    unsetenv("HOME");
    const struct passwd *account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(ssh.KeyDirectory(), std::string(account->pw_dir) + "/.ssh");
    // An empty HOME counts as unset; taken literally it would give "/.ssh" at the root.
    setenv("HOME", "", 1);
    EXPECT_EQ(ssh.KeyDirectory(), std::string(account->pw_dir) + "/.ssh");
}

}  // namespace
