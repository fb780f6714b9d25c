// The user's own TLS trust: the trust file read line by line, entries written
// whole and replaced per host, the CA file found in the configuration folder,
// and the question's text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "net/tests/tls_test_support.h"

using namespace telnettest;

namespace {

// Thirty-two colon-separated byte pairs in upper case, 95 characters. The tests compare
// fingerprints as text, so case and colons count.
const std::string kPrintA =
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";
const std::string kPrintB =
    "FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00";

// Turns a fingerprint constant into its lower-case form. The cast to unsigned char matters because
// std::tolower is undefined for negative char values.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(TlsTrustFile, LinesAreKeptOnlyWhenWellFormed)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> kept;  // "HOST:PORT FINGERPRINT"
    };
    // Each bad fingerprint breaks one rule: substr(3) cuts "00:" and leaves 31 pairs, while "ZZ"
    // keeps the length and spoils only the digits. The last text needs its explicit length 5,
    // since it begins with a NUL and would otherwise be an empty string.
    const Case cases[] = {
        {"two hosts", "a:1 " + kPrintA + "\nb:2 " + kPrintB + "\n", {"a:1 " + kPrintA, "b:2 " + kPrintB}},
        {"CRLF, no final newline, blank lines",
         "\r\na:1 " + kPrintA + "\r\n\n  \nb:2 " + kPrintB,
         {"a:1 " + kPrintA, "b:2 " + kPrintB}},
        {"lower-case fingerprint", "a:1 " + lower(kPrintA) + "\n", {"a:1 " + kPrintA}},
        {"host alone", "a:1\n", {}},
        {"a third word", "a:1 " + kPrintA + " extra\n", {}},
        {"short fingerprint", "a:1 " + kPrintA.substr(3) + "\n", {}},
        {"not hex", "a:1 " + std::string(kPrintA).replace(0, 2, "ZZ") + "\n", {}},
        {"bad line between good ones",
         "a:1 " + kPrintA + "\nnonsense\nb:2 " + kPrintB + "\n",
         {"a:1 " + kPrintA, "b:2 " + kPrintB}},
        {"bytes of any kind", std::string("\0\xff\x01 :", 5), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> kept;
        // Host and fingerprint are joined again with one space, so a lower-case input has to come
        // back in upper case to match.
        for (const TavTlsTrustedHost &host : tavTlsParseTrustedHosts(c.text))
            kept.push_back(host.hostPort + " " + host.fingerprint);
        // Comparing whole vectors also checks the order and catches an extra entry.
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(TlsTrustFile, TrustingAHostReplacesOnlyItsOwnEntryAndTheFileStaysPrivate)
{
    TempFolder folder;
    std::string file = folder.file("tls_trusted_hosts");
    // a:1 and b:2 first share a fingerprint, so replacing by fingerprint instead of by host would
    // lose b:2. The new a:1 entry is expected after b:2, not in its old place.
    ASSERT_TRUE(tavTlsTrustPeer(file, "a:1", kPrintA));
    ASSERT_TRUE(tavTlsTrustPeer(file, "b:2", kPrintA));
    ASSERT_TRUE(tavTlsTrustPeer(file, "a:1", kPrintB));
    EXPECT_EQ(readFile(file), "b:2 " + kPrintA + "\na:1 " + kPrintB + "\n");
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A line the reader cannot use is dropped on the next write, traced.
    std::ofstream(file, std::ios::app) << "garbage line\n";
    // The temporary stream above closes at the end of its statement, so the garbage line is on
    // disk before this call reads the file.
    ASSERT_TRUE(tavTlsTrustPeer(file, "c:3", kPrintA));
    EXPECT_EQ(readFile(file), "b:2 " + kPrintA + "\na:1 " + kPrintB + "\nc:3 " + kPrintA + "\n");

    // Without a configuration folder, or with one that cannot be written, nothing is kept.
    EXPECT_FALSE(tavTlsTrustPeer("", "a:1", kPrintA));
    // The folder "missing" was never made, and the call is expected to fail rather than create it.
    EXPECT_FALSE(tavTlsTrustPeer(folder.file("missing/tls_trusted_hosts"), "a:1", kPrintA));
}

// The context must point to a std::string that outlives the places using it; the caller gets a
// copy.
std::string folderOf(void *context)
{
    return *static_cast<std::string *>(context);
}

TEST(TlsTrustFile, PlacesComeFromTheConfigurationFolder)
{
    TempFolder temp;
    std::string config = temp.file("config");
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    TavTlsPlaces places;
    EXPECT_EQ(tavTlsTrustFilePath(places), "") << "no folder, no trust file";
    EXPECT_EQ(tavTlsCaCertsPath(places), "");

    places.context = &config;
    places.configDirectory = folderOf;
    EXPECT_EQ(tavTlsTrustFilePath(places), config + "/tls_trusted_hosts");
    EXPECT_EQ(tavTlsCaCertsPath(places), "") << "cacerts.pem does not exist yet";
    // A directory under the expected name shows that existence alone is not enough. It has to go
    // again before a file can be created at that path.
    ASSERT_EQ(mkdir((config + "/cacerts.pem").c_str(), 0700), 0);
    EXPECT_EQ(tavTlsCaCertsPath(places), "") << "a folder is no CA file";
    ASSERT_EQ(rmdir((config + "/cacerts.pem").c_str()), 0);
    // An empty file is enough here: the lookup is expected to find the path, not to judge the
    // contents.
    std::ofstream(config + "/cacerts.pem") << "";
    EXPECT_EQ(tavTlsCaCertsPath(places), config + "/cacerts.pem");

    // The session may name its own file.
    places.caCertsPath = [](void *) { return std::string("/elsewhere/ca.pem"); };
    // cacerts.pem still exists in the folder, so this shows that the session's own file takes
    // precedence.
    EXPECT_EQ(tavTlsCaCertsPath(places), "/elsewhere/ca.pem");
}

TEST(TlsTrustFile, TheQuestionSaysWhatFailedAndWhetherTheCertificateChanged)
{
    TavTlsPeerCheck check;
    check.verdict = TavTlsVerdict::Unverified;
    check.reason = "self-signed certificate";
    check.subject = "CN=host.example";
    check.issuer = "CN=host.example";
    check.fingerprint = kPrintA;
    EXPECT_EQ(tavTlsQuestion(check, "host.example:992"),
              "The certificate of host.example:992 cannot be verified: self-signed certificate.\n"
              "Subject: CN=host.example\nIssuer: CN=host.example\nSHA-256 fingerprint: " +
                  kPrintA + "\n\nConnect anyway and trust this certificate for host.example:992?");
    // Only the verdict changes, the other fields stay. Position 0 means the text must open with
    // this sentence; what follows it is not compared.
    check.verdict = TavTlsVerdict::Changed;
    EXPECT_EQ(tavTlsQuestion(check, "host.example:992")
                  .find("The certificate of host.example:992 has changed since you trusted it, and it cannot be "
                        "verified: self-signed certificate.\n"),
              0u);
}

}  // namespace
