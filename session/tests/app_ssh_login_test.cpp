// SSH log-ins of real sessions against an sshd each case starts on
// 127.0.0.1, with the user's boxes answered as a user would: Cancel in a
// log-in box ends the connect quietly, and a kept pass phrase that belongs to
// another key is asked for again and replaced under the same handle.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "net/tests/ssh_sshd_fixture.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_hostdata.h"
#include "session/app_keys.h"
#include "src/lib/pgl/pgl_window.h"
#include "session/secret_store.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/taventry.h"
#include "support/tav_dict.h"
#include "support/tests/missing_peer.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

// The session's boxes as the user meets them: each noted once, as "entry:
// TITLE" or "message: TITLE: TEXT". An entry box with a scripted answer gets
// it typed, "Save" ticked as scripted, and OK; any other entry box is
// cancelled with its Cancel button; a message box is closed.
class LogInBoxes {
public:
    struct Answer {
        std::string title;
        std::string text;
        bool save = false;
    };
    std::vector<Answer> answers;
    std::vector<std::string> shown;

private:
    void answer(QDialog *dialog)
    {
        // The answerer may hand the same box over again while it closes.
        if (dialog->property("zelAnswered").toBool())
            return;
        dialog->setProperty("zelAnswered", true);
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            shown.push_back("message: " + box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->close();
            return;
        }
        auto *entry = qobject_cast<TavEntry *>(dialog);
        if (!entry) {
            shown.push_back("dialog: " + dialog->windowTitle().toStdString());
            dialog->reject();
            return;
        }
        std::string title = entry->windowTitle().toStdString();
        shown.push_back("entry: " + title);
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (it->title != title)
                continue;
            entry->ui->editBox->setText(QString::fromStdString(it->text));
            entry->ui->saveCheckbox->setChecked(it->save);
            answers.erase(it);
            entry->ui->okButton->click();
            return;
        }
        entry->ui->cancelButton->click();
    }

    sessiontest::Answerer<QDialog> m_answerer{[this](QDialog *dialog) { answer(dialog); }};
};

class SshLogInTest : public sessiontest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        std::string reason = sshtest::sshdUnavailable();
        if (!reason.empty())
            ZEL_MISSING_PEER(reason);
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_sshFolder.isValid());
        // The secret store of the case's own.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // An SSH session to the server as the test user, the host key taken
    // without a question; no password kept.
    app_s *sshSession(const sshtest::Sshd &server)
    {
        auto *dict = new TavDict();
        dict->setStringForKey("node", "127.0.0.1");
        dict->setIntForKey("sshport", server.port());
        dict->setIntForKey("commtype", 5);
        dict->setIntForKey("emulate", 12);
        dict->setStringForKey("user", sshtest::kUser);
        dict->setStringForKey("sshConfigDir", m_sshFolder.path().toStdString().c_str());
        dict->setStringForKey("AcceptSSHFingerprints", "1");
        dict->setIntForKey("sshTimeout", 20);
        dict->setIntForKey("connTimeout", 60);
        dict->setStringForKey("usePub", "0");
        dict->setStringForKey("useAuth", "0");
        return app_create(nullptr, dict, 0, 0);
    }
    // Connects as the view's tick would, until the connect is decided.
    static bool connectDecided(app_s *app)
    {
        app_connect(app);
        return sessiontest::waitFor(
            [app] {
                app_continue_connection(app);
                QThread::msleep(2);
                return app->fd != -2;
            },
            60000);
    }
    static std::string title(app_s *app) { return app->frame->windowTitle().toStdString(); }
    static std::string secret(const std::string &handle) { return sessiontest::storedSecret(handle); }

    QTemporaryDir m_data;
    QTemporaryDir m_sshFolder;
    QByteArray m_savedDataHome;
};

// Each log-in box cancelled: that box only, no box that blames the server,
// and the session disconnected.
TEST_F(SshLogInTest, CancelInAnyLogInBoxEndsTheConnectQuietly)
{
    struct Case {
        const char *name;
        std::vector<std::string> serverOptions;
        bool withKey;
        bool withUser;
        const char *box;
    };
    const Case cases[] = {
        {"password, keyboard-interactive offered too", {}, false, true, "entry: Password entry"},
        {"keyboard-interactive", {"PasswordAuthentication=no"}, false, true, "entry: Password: "},
        {"pass phrase, password offered too", {}, true, true, "entry: Private key passphrase"},
        {"user name", {}, false, false, "entry: Username required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sshtest::Sshd server;
        ASSERT_TRUE(server.start(c.serverOptions));
        app_s *app = sshSession(server);
        if (c.withKey) {
            app->dict->setStringForKey("usePub", "1");
            app->dict->setStringForKey("sshPublicKey", (sshtest::userKeys().encrypted + ".pub").c_str());
        }
        if (!c.withUser)
            app->dict->setStringForKey("user", "");
        LogInBoxes boxes;
        ASSERT_TRUE(connectDecided(app));
        EXPECT_LE(app->fd, 0);
        // A late box, if any, comes up meanwhile.
        sessiontest::waitFor([] { return false; }, 200);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{c.box});
        EXPECT_EQ(title(app), "Quillon - Disconnected");
        EXPECT_EQ(app->connection, nullptr);
    }
}

// The pass phrase kept for one key, another key chosen since: the
// pass-phrase box comes (the kept one is not tried for ever), the right
// answer logs in, and, saved, it replaces the old one under the
// configuration's handle.
TEST_F(SshLogInTest, AKeptPassPhraseOfAnotherKeyIsAskedAgainAndReplaced)
{
    sshtest::Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no", "KbdInteractiveAuthentication=no"}));
    app_s *app = sshSession(server);
    char *made = app_macro_store_secure(app, "pass phrase of key A");
    ASSERT_NE(made, nullptr);
    const std::string handle = made;
    std::free(made);
    app->dict->setStringForKey("passphraseHash", handle.c_str());
    app->dict->setStringForKey("usePub", "1");
    app->dict->setStringForKey("sshPublicKey", (sshtest::userKeys().encrypted + ".pub").c_str());
    LogInBoxes boxes;
    boxes.answers = {{"Private key passphrase", sshtest::kKeyPassphrase, true}};
    ASSERT_TRUE(connectDecided(app));
    EXPECT_GT(app->fd, 0) << server.log();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"entry: Private key passphrase"});
    EXPECT_EQ(title(app), "Quillon - Connected to 127.0.0.1");
    EXPECT_EQ(app->dict->stringValueForKey("passphraseHash"), handle);
    EXPECT_EQ(secret(handle), sshtest::kKeyPassphrase);
    EXPECT_EQ(app->dict->stringValueForKey("sshPassphrase"), "");
    app_disconnect(app, 0);
}

// A shell that prints far more than one read takes and exits: the session
// disconnects, and its window shows the last lines, as a repaint of the
// cells draws them, with no repaint left held.
TEST_F(SshLogInTest, TheLastScreenOfAShellThatExitsIsDrawn)
{
    sshtest::Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no", "KbdInteractiveAuthentication=no"}));
    app_s *app = sshSession(server);
    app->dict->setStringForKey("usePub", "1");
    app->dict->setStringForKey("sshPublicKey", (sshtest::userKeys().ed25519 + ".pub").c_str());
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0) << server.log();
    // The pseudo-terminal keeps the line until the shell reads it.
    const std::string command = "seq 1 3000; exit\r";
    app_bcomout(app, command.data(), static_cast<int>(command.size()));
    ASSERT_TRUE(sessiontest::waitFor([app] { return app->connection == nullptr; }, 60000)) << title(app);
    EXPECT_EQ(title(app), "Quillon - Disconnected");
    EXPECT_FALSE(app_is_holding_data(app));
    te_s *te = app_te(app);
    bool last = false;
    for (int r = 0; r < te->rows; ++r)
        last = last || rowText(te, r) == "3000";
    EXPECT_TRUE(last);
    const QImage shown = app->window->image->copy();
    app_set_holding_data(app, false);
    app_onpaint(app);
    app_onsync(app);
    // The caret's cell may blink; every row above the cursor's is compared.
    const QRect above(0, 0, shown.width(), te->crow * te->cellh);
    EXPECT_TRUE(app->window->image->copy(above) == shown.copy(above));
}

}  // namespace
