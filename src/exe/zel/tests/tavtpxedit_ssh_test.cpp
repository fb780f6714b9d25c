// The settings editor's SSH Files and SSH Keys pages on a folder of key files:
// the key list, copying only public keys, the store-as text, the folder
// chosen and reset, and generating a key pair with its questions and
// results.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <set>

#include "session/app_core.h"
#include "session/platform_paths.h"
#include "session/qt_settings_file.h"
#include "src/exe/zel/tavtpxedit.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "support/tav_dict.h"

namespace {

using frametest::FrameTest;
using sessiontest::readFile;
using sessiontest::writeFile;

// Answers the message boxes and folder dialogs that open while it lives:
// questions from a list of answers (No when it is empty), notices with OK;
// every box's title and text is kept.
class Answerer {
public:
    // The tests read titles right after a click, so a box must open and close inside that click,
    // while the box runs its own event loop. The timer still fires in that loop, every 5 ms, and
    // can press the button while the test's own code is blocked.
    Answerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    // Taken from the front, one for each box that has no OK button; a notice with OK leaves the
    // list alone. What is not used stays for later boxes until a test assigns a new list.
    std::deque<QMessageBox::StandardButton> answers;
    // One entry for each folder dialog, used in order. With none left the dialog is cancelled.
    std::deque<QString> folders;
    // The three lists grow together, so one index means the same box in all of them unless a test
    // clears one without the others.
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    std::vector<std::string> details;

private:
    void answer()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // A box can still be visible at a later tick, so m_seen keeps it from being recorded
            // twice and from using up a second answer.
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && !m_seen.contains(box)) {
                m_seen.append(box);
                titles.push_back(box->windowTitle().toStdString());
                texts.push_back(box->text().toStdString());
                details.push_back(box->informativeText().toStdString());
                // An OK button marks a notice, which needs no choice; without one the box is taken
                // as a question.
                QAbstractButton *button = box->button(QMessageBox::Ok);
                if (!button) {
                    QMessageBox::StandardButton choice = QMessageBox::No;
                    if (!answers.empty()) {
                        choice = answers.front();
                        answers.pop_front();
                    }
                    button = box->button(choice);
                }
                // button() gives null when the box lacks the chosen button. The box is then left
                // open and is not tried again, since it is already in m_seen, so queued answers
                // must match the buttons offered.
                if (button)
                    button->click();
            }
            if (auto *dialog = qobject_cast<QFileDialog *>(w);
                dialog && dialog->isVisible() && !m_seen.contains(dialog)) {
                m_seen.append(dialog);
                if (folders.empty()) {
                    dialog->reject();
                    continue;
                }
                // The dialog goes to the folder and also has it selected, so that accepting
                // returns this folder.
                dialog->setDirectory(folders.front());
                dialog->selectFile(folders.front());
                folders.pop_front();
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        }
    }
    QTimer m_timer;
    // QPointer turns null when its widget is destroyed, so a new box that happens to get the same
    // address is not taken for one already answered.
    QList<QPointer<QWidget>> m_seen;
};

// Gives each test an empty key folder, a default session file and no folder choice in the
// settings. A test that wants the key folder used calls chooseFolder itself.
class SshPagesTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeConfigDir();
        // A choice left in the settings would become the next test's starting folder, so it is
        // removed both before and after a test.
        clearChoice();
        keys = configDir() + "/keys";
        QDir().mkpath(QString::fromStdString(keys));
        writeFile(configDir() + "/default.tpx",
                  "[Session]\ndefault=1\nConfigTitle=Host\nnode=h\ncommtype=5\nemulate=12\nFilename=" + configDir() +
                      "/default.tpx\n");
    }
    void TearDown() override
    {
        clearChoice();
        FrameTest::TearDown();
    }
    // Choosing a folder may leave a path and a bookmark, under two settings, and both have to go.
    static void clearChoice()
    {
        app_remove_setting(QStringLiteral("ssh/ssh_folder"));
        app_remove_setting(QStringLiteral("bookmarks/ssh_folder"));
    }
    // Sets the path alone, with no bookmark. An editor shows the folder that is set when it is
    // constructed, so the call normally comes first.
    void chooseFolder(const std::string &folder)
    {
        app_set_setting(QStringLiteral("ssh/ssh_folder"), QString::fromStdString(folder));
    }
    static std::set<std::string> listed(TavTPXEdit &editor)
    {
        std::set<std::string> names;
        // Row 0 is a placeholder, "<auto>" or the text for no keys, so names start at row 1. A set
        // makes the comparison independent of the order of the rows.
        for (int row = 1; row < editor.form()->sshPubKey->count(); ++row)
            names.insert(editor.form()->sshPubKey->itemText(row).toStdString());
        return names;
    }
    static void select(TavTPXEdit &editor, const QString &name)
    {
        QComboBox *box = editor.form()->sshPubKey;
        int row = box->findText(name);
        // A fatal failure here returns from this helper, not from the test that called it.
        ASSERT_GE(row, 0) << name.toStdString();
        box->setCurrentIndex(row);
        // Setting the index from code does not emit activated, which Qt sends when a user picks a
        // row, so it is emitted by hand.
        emit box->activated(row);
    }
    // Generate with the fields given, then waits until the result is
    // reported (generous: a key of 4096 bits under the sanitizers).
    static void generate(TavTPXEdit &editor, const QString &name, const QString &size, bool rsa = true)
    {
        Ui_TavTPXEdit *ui = editor.form();
        (rsa ? ui->rsaButton : ui->dsaButton)->click();
        ui->keyName->setText(name);
        ui->keysizeBox->setCurrentText(size);
        // Both fields are filled on every call because a generation that starts empties them, and
        // they are equal because differing ones are refused.
        ui->passphraseEdit->setText(QStringLiteral("pass phrase"));
        ui->passphraseEdit2->setText(QStringLiteral("pass phrase"));
        ui->generateButton->click();
        // At most 6000 waits of 20 ms, about two minutes. qWait runs the event loop, which lets
        // the result arrive and the Answerer press its button. If the editor refused to start, the
        // loop ends at once.
        for (int i = 0; i < 6000 && editor.keyGenerationRunning(); ++i)
            QTest::qWait(20);
        // Callers compare titles straight after this, so they rely on the result box having been
        // answered by the time the running state ends.
        EXPECT_FALSE(editor.keyGenerationRunning());
    }

    // Path of the key folder without a trailing slash; tests append "/name" to it.
    std::string keys;
};

TEST_F(SshPagesTest, KeyListStandsForPublicKeysAndCopiesOnlyThem)
{
    // The folder holds a full pair, a private key alone, a file that is no key and a directory
    // named like a key. The first two give one row each, and the pair does not give two.
    writeFile(keys + "/id_rsa", "PRIVATE id_rsa\n");
    writeFile(keys + "/id_rsa.pub", "ssh-rsa AAAA id\n");
    writeFile(keys + "/work_rsa", "PRIVATE work\n");
    writeFile(keys + "/notes.txt", "not a key\n");
    QDir().mkpath(QString::fromStdString(keys + "/id_folder"));
    chooseFolder(keys);
    TavTPXEdit editor(nullptr, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    EXPECT_EQ(ui->sshConfigEdit->text().toStdString(), keys);
    EXPECT_EQ(ui->sshPubKey->itemText(0).toStdString(), "<auto>");
    EXPECT_EQ(listed(editor), (std::set<std::string>{"id_rsa", "work_rsa"}));
    ASSERT_EQ(editor.keyFiles().size(), editor.keyNames().size()) << "one file for each name";
    EXPECT_FALSE(ui->copyKeyButton->isEnabled()) << "row 0";

    // A known text in the clipboard shows later whether a copy took place.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    select(editor, QStringLiteral("id_rsa"));
    EXPECT_TRUE(ui->copyKeyButton->isEnabled());
    ui->copyKeyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "ssh-rsa AAAA id\n");

    // A private key without its public half is never copied.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    select(editor, QStringLiteral("work_rsa"));
    EXPECT_FALSE(ui->copyKeyButton->isEnabled());
    // Called directly, because a click on a disabled button does nothing: the method itself must
    // refuse, whatever the button's state.
    editor.copyKey();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
    // No activated signal is sent here, so the button has to follow the change of index and not
    // just a user's pick.
    ui->sshPubKey->setCurrentIndex(0);
    EXPECT_FALSE(ui->copyKeyButton->isEnabled());
    editor.copyKey();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");

    // The key chosen is the public file, which the connection reads; no
    // key chosen is the automatic one.
    select(editor, QStringLiteral("id_rsa"));
    editor.saveDict(editor.selectedConfig());
    EXPECT_EQ(editor.selectedConfig()->stringValueForKey("sshPublicKey"), keys + "/id_rsa.pub");
    // The second argument is the opposite of the expected value, here and in the check for true
    // below, so a result that merely echoed it would fail.
    EXPECT_FALSE(editor.selectedConfig()->boolValueForKey("sshAutoKey", true));
    EXPECT_EQ(editor.selectedConfig()->stringValueForKey("sshConfigDir"), keys);
    ui->sshPubKey->setCurrentIndex(0);
    editor.saveDict(editor.selectedConfig());
    EXPECT_EQ(editor.selectedConfig()->stringValueForKey("sshPublicKey"), "");
    EXPECT_TRUE(editor.selectedConfig()->boolValueForKey("sshAutoKey", false));

    // A stored key shows its row; the private key's name shows the same row.
    for (const std::string &stored : {keys + "/id_rsa.pub", keys + "/id_rsa"}) {
        editor.selectedConfig()->setStringForKey("sshPublicKey", stored.c_str());
        editor.showConfig(editor.selectedConfig());
        EXPECT_EQ(ui->sshPubKey->currentText().toStdString(), "id_rsa") << stored;
    }
    // A key outside the folder is kept as stored until a row is picked.
    editor.selectedConfig()->setStringForKey("sshPublicKey", "/elsewhere/k.pub");
    editor.showConfig(editor.selectedConfig());
    EXPECT_EQ(ui->sshPubKey->currentIndex(), 0);
    editor.saveDict(editor.selectedConfig());
    EXPECT_EQ(editor.selectedConfig()->stringValueForKey("sshPublicKey"), "/elsewhere/k.pub");

    // A public key that cannot be read.
    select(editor, QStringLiteral("id_rsa"));
    // The file is removed after its row was picked, so the row is still selected when the copy
    // tries to read it.
    QFile::remove(QString::fromStdString(keys + "/id_rsa.pub"));
    Answerer answerer;
    editor.copyKey();
    // Fatal, because the next line indexes texts, which is empty if no box came.
    ASSERT_EQ(answerer.titles, (std::vector<std::string>{"Error copying key"}));
    EXPECT_EQ(answerer.texts[0], "Couldn't access key file");
}

TEST_F(SshPagesTest, EmptyFolderAndStoreAsText)
{
    struct Case {
        const char *folder;
        const char *name;
        bool rsa;
        const char *text;
    };
    // The label is folder, slash, name, then _rsa or _dsa. "/u/.ssh" and "/u/.ssh/" with "work"
    // both give /u/.ssh/work_dsa, so a trailing slash is not doubled. An empty name still gives a
    // path, /u/.ssh/_rsa.
    const Case cases[] = {
        {"/u/.ssh", "work", false, "Will store as /u/.ssh/work_dsa(.pub)"},
        {"/u/.ssh/", "work", false, "Will store as /u/.ssh/work_dsa(.pub)"},
        {"/u/.ssh", "k", true, "Will store as /u/.ssh/k_rsa(.pub)"},
        {"/u/.ssh/", "", true, "Will store as /u/.ssh/_rsa(.pub)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        chooseFolder(c.folder);
        TavTPXEdit editor(nullptr, nullptr);
        Ui_TavTPXEdit *ui = editor.form();
        EXPECT_EQ(ui->sshPubKey->count(), 1);
        EXPECT_EQ(ui->sshPubKey->itemText(0).toStdString(), "<no keys currently available>");
        EXPECT_FALSE(ui->copyKeyButton->isEnabled());
        EXPECT_TRUE(ui->rsaButton->isChecked());
        EXPECT_EQ(ui->keysizeBox->currentText().toStdString(), "1024");
        // The editor is not shown in this loop, so isVisible() would be false for every widget.
        // isHidden() and isVisibleTo() tell what would appear once the page is.
        EXPECT_TRUE(ui->generationProgress->isHidden());
        EXPECT_FALSE(ui->dsaNote->isVisibleTo(ui->tab_7));
        (c.rsa ? ui->rsaButton : ui->dsaButton)->click();
        // Types key by key as a user would. In the case with the empty name nothing is typed and
        // RSA is already checked, so the label has to be right without any change of the fields.
        QTest::keyClicks(ui->keyName, QString::fromLatin1(c.name));
        EXPECT_EQ(ui->storeAsLabel->text().toStdString(), c.text);
        // Where DSA is chosen the page says that current OpenSSH servers
        // refuse such keys.
        EXPECT_EQ(ui->dsaNote->isVisibleTo(ui->tab_7), !c.rsa);
        EXPECT_NE(ui->dsaNote->text().toStdString().find("refuse DSA (ssh-dss) keys"), std::string::npos);
    }

    // A folder as long as a user's usually is: the label shows the whole
    // path, inside the page.
    const std::string folder = "/home/a-user-with-a-long-name/.config/Quillon-ZEL/.ssh";
    chooseFolder(folder);
    TavTPXEdit editor(nullptr, nullptr);
    // The size checks below need real geometry, which the layout gives once the dialog is shown
    // and this page is the current one.
    editor.show();
    Ui_TavTPXEdit *ui = editor.form();
    ui->tabWidget->setCurrentWidget(ui->tab_7);
    QTest::keyClicks(ui->keyName, QStringLiteral("work_station_key"));
    QLabel *label = ui->storeAsLabel;
    EXPECT_EQ(label->text().toStdString(), "Will store as " + folder + "/work_station_key_rsa(.pub)");
    EXPECT_LE(label->geometry().right(), ui->tab_7->width()) << "the label passes the page's edge";
    EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "a part of the text is wider than the label";
    // heightForWidth is the height the wrapped text needs at the label's present width; more than
    // the label has would cut off lines.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the text has more lines than the label";
    // The DSA note inside the page, below the progress bar, all its lines shown.
    ui->dsaButton->click();
    QLabel *note = ui->dsaNote;
    EXPECT_TRUE(note->isVisible());
    EXPECT_LE(note->geometry().right(), ui->tab_7->width());
    EXPECT_LE(note->geometry().bottom(), ui->tab_7->height());
    EXPECT_GE(note->geometry().top(), ui->generationProgress->geometry().bottom());
    EXPECT_LE(note->heightForWidth(note->width()), note->height()) << "the note has more lines than the label";
}

TEST_F(SshPagesTest, PassPhraseFieldsAreMasked)
{
    TavTPXEdit editor(nullptr, nullptr);
    editor.show();
    Ui_TavTPXEdit *ui = editor.form();
    ui->tabWidget->setCurrentWidget(ui->tab_7);
    for (QLineEdit *edit : {ui->passphraseEdit, ui->passphraseEdit2}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        QTest::keyClicks(edit, QStringLiteral("secret phrase"));
        EXPECT_EQ(edit->text().toStdString(), "secret phrase");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // What the field draws: one mask character a character typed.
        const QString shown = edit->displayText();
        // "secret phrase" is 6 + 1 + 6 = 13 characters, the space included. The letters s and e
        // both occur in it, so either one in the drawn text would mean part of the phrase shows.
        EXPECT_EQ(shown.size(), 13);
        EXPECT_FALSE(shown.contains(QLatin1Char('s')) || shown.contains(QLatin1Char('e'))) << shown.toStdString();
    }
}

TEST_F(SshPagesTest, GenerateAsksWhatItMustAndReportsTheResult)
{
    chooseFolder(keys);
    TavTPXEdit editor(nullptr, nullptr);
    // Shown because the test later checks that the dialog stays visible while a key is generated.
    editor.show();
    Ui_TavTPXEdit *ui = editor.form();
    Answerer answerer;

    // Fields missing, then the size questions: the first that applies, and
    // No ends there.
    struct Case {
        const char *name;
        const char *pass1;
        const char *pass2;
        bool rsa;
        const char *size;
        const char *title;
        const char *textStart;
    };
    // Each row has one thing wrong: no name, no pass phrase, two that differ, or a DSA size above
    // 1024. The last is a question, and it gets No because no answers are queued.
    const Case refused[] = {
        {"", "a", "a", true, "1024", "Key Name Required", "A name for the key file is required."},
        {"k", "", "", true, "1024", "Passphrases Required", "A passphrase protecting the key must be entered"},
        {"k", "a", "b", true, "1024", "Passphrases Required", "A passphrase protecting the key must be entered"},
        {"k", "a", "a", false, "2048", "Key Length Warning", "DSA keys with lengths greater than 1024"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(std::string(c.title) + " " + c.size);
        answerer.titles.clear();
        answerer.texts.clear();
        (c.rsa ? ui->rsaButton : ui->dsaButton)->click();
        ui->keyName->setText(QString::fromLatin1(c.name));
        ui->passphraseEdit->setText(QString::fromLatin1(c.pass1));
        ui->passphraseEdit2->setText(QString::fromLatin1(c.pass2));
        ui->keysizeBox->setCurrentText(QString::fromLatin1(c.size));
        ui->generateButton->click();
        ASSERT_EQ(answerer.titles, (std::vector<std::string>{c.title}));
        // rfind from position 0 can match only at the start, so a result of 0 means the text
        // begins with the expected words.
        EXPECT_EQ(answerer.texts[0].rfind(c.textStart, 0), 0u) << answerer.texts[0];
        EXPECT_FALSE(editor.keyGenerationRunning());
        EXPECT_TRUE(ui->generateButton->isEnabled());
    }
    // The key folder starts empty in this test, so any file would come from a refused generation.
    EXPECT_EQ(QDir(QString::fromStdString(keys)).entryList(QDir::Files).size(), 0);

    // RSA 512 and 768, which no SSH peer loads, are refused at once: no
    // question whose Yes could only fail, and a box that says why and only
    // that. The pass phrase stays for another size, and nothing is written.
    for (const char *size : {"512", "768"}) {
        SCOPED_TRACE(size);
        answerer.titles.clear();
        answerer.texts.clear();
        answerer.details.clear();
        // A Yes is queued so that a question about the size, if one came, would be passed instead
        // of ended by the default No. Its title would then stand in the list before the failure.
        answerer.answers = {QMessageBox::Yes};
        generate(editor, QStringLiteral("tiny"), QString::fromLatin1(size));
        ASSERT_EQ(answerer.titles, (std::vector<std::string>{"Key Generation Failed"}));
        EXPECT_EQ(answerer.texts[0],
                  "A " + std::string(size) +
                      "-bit RSA key is too small to be used: OpenSSH and this program's SSH "
                      "client refuse RSA keys of fewer than 1024 bits.");
        EXPECT_EQ(answerer.details[0], "");
        EXPECT_EQ(ui->passphraseEdit->text(), QStringLiteral("pass phrase"));
        EXPECT_FALSE(editor.keyGenerationRunning());
        EXPECT_TRUE(ui->generateButton->isEnabled());
    }
    EXPECT_EQ(QDir(QString::fromStdString(keys)).entryList(QDir::Files).size(), 0);

    // RSA 1024 asks nothing.
    answerer.titles.clear();
    answerer.details.clear();
    // The steps are done by hand because generate() waits for the end, and the checks after the
    // click concern the time while the key is being made.
    ui->keyName->setText(QStringLiteral("small"));
    ui->rsaButton->click();
    ui->keysizeBox->setCurrentText(QStringLiteral("1024"));
    ui->passphraseEdit->setText(QStringLiteral("pw"));
    ui->passphraseEdit2->setText(QStringLiteral("pw"));
    ui->generateButton->click();
    // The pass phrase is gone from the page, and the dialog stays while the
    // generation runs.
    EXPECT_TRUE(ui->passphraseEdit->text().isEmpty());
    EXPECT_TRUE(ui->passphraseEdit2->text().isEmpty());
    EXPECT_TRUE(editor.keyGenerationRunning());
    EXPECT_FALSE(ui->applyButton->isEnabled());
    EXPECT_FALSE(ui->cancelButton->isEnabled());
    EXPECT_FALSE(ui->connectButton->isEnabled());
    // Two ways out are tried: done(), which a dialog's accept and reject go through, and close(),
    // as from the window's frame.
    editor.done(0);
    editor.close();
    EXPECT_TRUE(editor.isVisible()) << "closing while generating is refused";
    for (int i = 0; i < 6000 && editor.keyGenerationRunning(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(answerer.titles, (std::vector<std::string>{"Key Generation Completed"}));
    // The notice names the two files written, whole.
    EXPECT_EQ(answerer.details.back(), keys + "/small_rsa\n" + keys + "/small_rsa.pub");
    EXPECT_TRUE(ui->applyButton->isEnabled());
    EXPECT_TRUE(ui->generateButton->isEnabled());
    // The list was refreshed without reopening the editor, and the two new files make one row.
    EXPECT_EQ(listed(editor), (std::set<std::string>{"small_rsa"}));
    EXPECT_EQ(readFile(keys + "/small_rsa.pub").rfind("ssh-rsa ", 0), 0u);

    // DSA 1024 asks nothing.
    answerer.titles.clear();
    generate(editor, QStringLiteral("d"), QStringLiteral("1024"), false);
    EXPECT_EQ(answerer.titles, (std::vector<std::string>{"Key Generation Completed"}));
    EXPECT_EQ(listed(editor), (std::set<std::string>{"small_rsa", "d_dsa"}));

    // No to an overwrite question: both files as they were, no result.
    std::string privateKey = readFile(keys + "/small_rsa");
    std::string publicKey = readFile(keys + "/small_rsa.pub");
    // The first round answers No to the first question, the second Yes and then No. Titles are cut
    // to the number of answers, so one and then two questions are expected. In the second round
    // the private file must be unchanged although its overwrite was agreed to, so nothing may be
    // written before both questions are answered.
    for (auto answers : {std::deque<QMessageBox::StandardButton>{QMessageBox::No},
                         std::deque<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}}) {
        answerer.titles.clear();
        answerer.answers = answers;
        generate(editor, QStringLiteral("small"), QStringLiteral("1024"));
        std::vector<std::string> asked = {"Private Key Exists", "Public Key Exists"};
        asked.resize(answers.size());
        EXPECT_EQ(answerer.titles, asked);
        EXPECT_EQ(readFile(keys + "/small_rsa"), privateKey);
        EXPECT_EQ(readFile(keys + "/small_rsa.pub"), publicKey);
        EXPECT_TRUE(ui->applyButton->isEnabled());
    }
    // Yes to both replaces the pair.
    answerer.titles.clear();
    answerer.answers = {QMessageBox::Yes, QMessageBox::Yes};
    generate(editor, QStringLiteral("small"), QStringLiteral("1024"));
    EXPECT_EQ(answerer.titles,
              (std::vector<std::string>{"Private Key Exists", "Public Key Exists", "Key Generation Completed"}));
    // A new pair has new random numbers, so the same public file would mean that the old one was
    // kept.
    EXPECT_NE(readFile(keys + "/small_rsa.pub"), publicKey);
    // The same call that was refused during generation now closes the dialog.
    editor.done(0);
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(SshPagesTest, GenerationThatCannotWriteFailsAndLeavesNoFile)
{
    // No one, root included, makes files in /proc.
    chooseFolder("/proc");
    TavTPXEdit editor(nullptr, nullptr);
    Answerer answerer;
    generate(editor, QStringLiteral("k"), QStringLiteral("1024"));
    ASSERT_EQ(answerer.titles, (std::vector<std::string>{"Key Generation Failed"}));
    // The box's own text names the file and why it was not written.
    EXPECT_EQ(answerer.texts[0].rfind("The generated key was unable to be written to the specified file.\n\n", 0), 0u)
        << answerer.texts[0];
    EXPECT_NE(answerer.texts[0].find("/proc/k_rsa"), std::string::npos) << answerer.texts[0];
    // Looks for a colon and a space after the file name, where the reason follows. If the name is
    // not there the inner find gives npos, and a search from npos finds nothing, so this fails
    // too.
    EXPECT_NE(answerer.texts[0].find(": ", answerer.texts[0].find("/proc/k_rsa")), std::string::npos)
        << answerer.texts[0];
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/k_rsa")));
    EXPECT_TRUE(editor.form()->generateButton->isEnabled());

    // The same editor then generates into a folder that takes files.
    chooseFolder(keys);
    answerer.titles.clear();
    generate(editor, QStringLiteral("k"), QStringLiteral("1024"));
    EXPECT_EQ(answerer.titles, (std::vector<std::string>{"Key Generation Completed"}));
}

TEST_F(SshPagesTest, ChosenFolderReachesNewSessionsAndResetForgetsIt)
{
    // A public key without its private file; it is expected in the list under its name without
    // .pub.
    writeFile(keys + "/id_ed25519.pub", "ssh-ed25519 AAAA k\n");
    app_s *app = newWindow();
    TavTPXEdit editor(app, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    // The returned string belongs to the caller, so it is copied and then freed. The null check
    // must come first, since a std::string cannot be built from null.
    char *standard = app_get_ssh_path(nullptr, nullptr);
    ASSERT_NE(standard, nullptr);
    std::string defaultFolder = standard;
    std::free(standard);
    EXPECT_EQ(ui->sshConfigEdit->text().toStdString(), defaultFolder);

    Answerer answerer;
    // Cancelling the folder dialog changes nothing.
    ui->sshDirButton->click();
    EXPECT_EQ(ui->sshConfigEdit->text().toStdString(), defaultFolder);
    EXPECT_FALSE(app_has_setting(QStringLiteral("ssh/ssh_folder")));

    answerer.folders = {QString::fromStdString(keys)};
    // One choice has to reach the field, the settings, the selected session's configuration, the
    // key list and the running window's bookmark; the checks below take them in turn.
    ui->sshDirButton->click();
    EXPECT_EQ(ui->sshConfigEdit->text().toStdString(), keys);
    EXPECT_EQ(app_setting(QStringLiteral("ssh/ssh_folder")).toString().toStdString(), keys);
    EXPECT_EQ(editor.selectedConfig()->stringValueForKey("sshConfigDir"), keys);
    EXPECT_EQ(listed(editor), (std::set<std::string>{"id_ed25519"}));
    ASSERT_NE(app->ssh_folder_bookmark, nullptr);
    EXPECT_EQ(std::string(app->ssh_folder_bookmark), keys);
    // A session made now opens the bookmark and reads keys from there.
    app_s *later = newWindow();
    char *path = app_get_ssh_path(later, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), keys);
    std::free(path);

    ui->sshDirResetButton->click();
    EXPECT_EQ(ui->sshConfigEdit->text().toStdString(), defaultFolder);
    // Reset stores the standard folder's path in the session instead of leaving the entry empty,
    // while both settings are removed and the window's bookmark becomes null.
    EXPECT_EQ(editor.selectedConfig()->stringValueForKey("sshConfigDir"), defaultFolder);
    EXPECT_FALSE(app_has_setting(QStringLiteral("ssh/ssh_folder")));
    EXPECT_FALSE(app_has_setting(QStringLiteral("bookmarks/ssh_folder")));
    EXPECT_EQ(app->ssh_folder_bookmark, nullptr);
    // The list is read again from the standard folder, which is expected to hold no keys where the
    // tests run.
    EXPECT_EQ(listed(editor), (std::set<std::string>{}));
}

}  // namespace
