// The settings editor on a configuration folder of fixture files: the list,
// what each way of leaving a row or the dialog writes, adding, deleting,
// marking the default, and the result the session core acts on.
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "session/platform_paths.h"
#include "src/exe/zel/tavtpxedit.h"
#include "src/exe/zel/tests/frame_test_support.h"

namespace {

using frametest::BoxAnswerer;
using frametest::FrameTest;
using sessiontest::readFile;
using sessiontest::writeFile;

class EditorTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeConfigDir();
    }

    std::string path(const std::string &name) const { return configDir() + "/" + name; }

    // A fixture file in the form the editor writes back: its own "Filename"
    // and "configured" lines included.
    void fixture(const std::string &name, const std::string &lines)
    {
        writeFile(path(name), "[Session]\n" + lines + "configured=1\nFilename=" + path(name) + "\n");
    }

    // The default, a TLS, a STARTTLS and an SSH host with its key, and one in
    // a sub-folder, which is no saved configuration. Written after the test's
    // session started, which would connect to a configured default.
    void hosts()
    {
        fixture("default.tpx",
                "default=1\nConfigTitle=Black on White\nnode=\ncommtype=7\nemulate=24\n"
                "passwordHash=0123456789abcdef0123456789abcdef\npassphraseHash=feed\n"
                "mqttpasswdHash=beef\ncolorfg0=3\n");
        fixture("ssh.tpx",
                "ConfigTitle=Shell\nnode=ssh.example\ncommtype=5\nsshport=2222\n"
                "sshPublicKey=/elsewhere/id_rsa.pub\nemulate=12\n");
        fixture("starttls.tpx", "ConfigTitle=Mainframe\nnode=mvs.example\ncommtype=4\nport=992\nemulate=25\n");
        fixture("tls.tpx", "ConfigTitle=Secure\nnode=tls.example\ncommtype=8\nport=992\nemulate=12\n");
        QDir().mkpath(QString::fromStdString(path("sub")));
        fixture("sub/nested.tpx", "ConfigTitle=Nested\nnode=nested.example\n");
    }

    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> texts;
        for (const QString &name : QDir(QString::fromStdString(configDir())).entryList(QDir::Files))
            texts[name.toStdString()] = readFile(path(name.toStdString()));
        return texts;
    }

    std::string value(const std::string &name, const char *key)
    {
        TavDict dict(path(name).c_str());
        return dict.stringValueForKey(key);
    }

    static QString labelText(TavTPXEdit &editor, int row)
    {
        QListWidget *list = editor.form()->listWidget;
        auto *label = qobject_cast<QLabel *>(list->itemWidget(list->item(row)));
        return label ? label->text() : QString();
    }

    static std::vector<std::string> rowFiles(TavTPXEdit &editor)
    {
        std::vector<std::string> names;
        for (int row = 0; row < editor.form()->listWidget->count(); ++row) {
            std::string p = editor.configPath(row);
            names.push_back(p.substr(p.rfind('/') + 1));
        }
        return names;
    }
};

TEST_F(EditorTest, ListsTheFolderSortedWithTheDefaultOnTopAndNoSubFolder)
{
    app_s *app = newWindow();
    hosts();
    TavTPXEdit editor(app, nullptr);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Connection Settings");
    EXPECT_EQ(rowFiles(editor), (std::vector<std::string>{"default.tpx", "ssh.tpx", "starttls.tpx", "tls.tpx"}));
    EXPECT_EQ(editor.form()->listWidget->currentRow(), 0);
    EXPECT_EQ(editor.form()->confignameEdit->text().toStdString(), "Black on White");
    // The selected row's second line is white, the others gray; TLS and
    // STARTTLS hosts name their host like Telnet and SSH ones.
    EXPECT_TRUE(labelText(editor, 0).contains("color=\"white\">&nbsp;&nbsp;&nbsp;Local&nbsp;&nbsp;(Default)"));
    EXPECT_TRUE(labelText(editor, 2).contains("Mainframe<br><font size=\"-2\" color=\"gray\">"
                                              "&nbsp;&nbsp;&nbsp;mvs.example</font>"));
    EXPECT_TRUE(labelText(editor, 3).contains("&nbsp;&nbsp;&nbsp;tls.example</font>"));
    QStringList pages;
    for (int i = 0; i < editor.form()->tabWidget->count(); ++i)
        pages << editor.form()->tabWidget->tabText(i);
    EXPECT_EQ(pages.join(",").toStdString(), "Connection,Emulation,Attributes,Printing,SSH Files,SSH Keys");
}

// Ending the editor, leaving a row or showing another printer without an
// edit writes no file: not the program's own first configuration (whose
// connection type 7, 3270 size of 25 rows and SSH folder the pages cannot
// show), and not the fixtures; "configured" stays as the file has it.
TEST_F(EditorTest, NoEditWritesNoFile)
{
    struct Case {
        const char *name;
        bool fixtures;  // the fixture folder, else only the first start's file
        std::function<void(Ui_TavTPXEdit *)> steps;
    } cases[] = {
        {"the first configuration, Apply", false, [](Ui_TavTPXEdit *ui) { ui->applyButton->click(); }},
        {"the first configuration, Connect", false, [](Ui_TavTPXEdit *ui) { ui->connectButton->click(); }},
        {"the first configuration, another printer shown, Apply", false,
         [](Ui_TavTPXEdit *ui) {
             ui->printerelectionBox->setCurrentIndex(2);
             ui->applyButton->click();
         }},
        {"the fixtures, every row visited, Apply", true,
         [](Ui_TavTPXEdit *ui) {
             for (int row : {1, 2, 3, 0})
                 ui->listWidget->setCurrentRow(row);
             ui->applyButton->click();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(configDir())).removeRecursively();
        makeConfigDir();
        app_s *app = newWindow();
        if (c.fixtures)
            hosts();
        const auto before = files();
        ASSERT_EQ(before.count("default.tpx"), 1u);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            TavTPXEdit editor(app, nullptr);
            c.steps(editor.form());
            EXPECT_NE(editor.result(), 0);
            EXPECT_EQ(files(), before);
        }
    }
}

// An edit on the first configuration writes the key edited and marks the
// configuration "configured"; the values the pages cannot show stay as the
// file holds them, but for the connection type 7, which the page shows as
// Telnet and the file then holds as Telnet.
TEST_F(EditorTest, AnEditWritesWhatWasEditedAndKeepsWhatThePagesCannotShow)
{
    struct Case {
        const char *name;
        std::function<void(Ui_TavTPXEdit *)> edit;
        std::map<std::string, std::string> written;
    } cases[] = {
        {"the host name",
         [](Ui_TavTPXEdit *ui) { ui->hostnameEdit->setText("host.example"); },
         {{"node", "host.example"}, {"commtype", "1"}}},
        {"the 3270 model",
         [](Ui_TavTPXEdit *ui) { ui->ibmEmulation->setCurrentIndex(1); },
         {{"lines", "32"}, {"col", "80"}, {"em3270idx", "1"}, {"commtype", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(configDir())).removeRecursively();
        makeConfigDir();
        app_s *app = newWindow();
        const std::string file = path("default.tpx");
        std::map<std::string, std::string> want = TavDict(file.c_str()).getMap();
        ASSERT_EQ(want["commtype"], "7");
        ASSERT_EQ(want["lines"], "25");
        ASSERT_FALSE(want["sshConfigDir"].empty());
        for (const auto &key : c.written)
            want[key.first] = key.second;
        want["configured"] = "1";
        want["Filename"] = file;
        TavTPXEdit editor(app, nullptr);
        c.edit(editor.form());
        editor.form()->applyButton->click();
        EXPECT_EQ(TavDict(file.c_str()).getMap(), want);
    }
}

// Secrets written by hand into a configuration the session has not taken
// stay in its file through the editor's writes, the broker password as a
// log-in password does, until a session takes that configuration and the
// store holds them.
TEST_F(EditorTest, SecretsWrittenByHandStayThroughTheEditorsWrites)
{
    app_s *app = newWindow();
    fixture("broker.tpx",
            "ConfigTitle=Broker\nnode=old.example\nmqttbroker=mqtt://127.0.0.1:1883\n"
            "mqttpasswd=brokerPw1\npassword=pw-Hand-1\n");
    TavTPXEdit editor(app, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    ASSERT_EQ(rowFiles(editor), (std::vector<std::string>{"default.tpx", "broker.tpx"}));
    ui->listWidget->setCurrentRow(1);
    ui->hostnameEdit->setText("new.example");
    // Leaving the row writes it.
    ui->listWidget->setCurrentRow(0);
    EXPECT_EQ(value("broker.tpx", "node"), "new.example");
    EXPECT_EQ(value("broker.tpx", "mqttpasswd"), "brokerPw1");
    EXPECT_EQ(value("broker.tpx", "password"), "pw-Hand-1");
}

TEST_F(EditorTest, VisitingRowsKeepsTheirConnectionTypeAndKey)
{
    app_s *app = newWindow();
    hosts();
    TavTPXEdit editor(app, nullptr);
    for (int row : {1, 2, 3, 0})
        editor.form()->listWidget->setCurrentRow(row);
    editor.form()->cancelButton->click();
    EXPECT_EQ(value("tls.tpx", "commtype"), "8");
    EXPECT_EQ(value("starttls.tpx", "commtype"), "4");
    EXPECT_EQ(value("ssh.tpx", "commtype"), "5");
    EXPECT_EQ(value("ssh.tpx", "sshPublicKey"), "/elsewhere/id_rsa.pub");
}

TEST_F(EditorTest, CancelKeepsTheRowsLeftAndDropsTheEditsOfTheRowShown)
{
    app_s *app = newWindow();
    hosts();
    TavTPXEdit editor(app, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    ui->listWidget->setCurrentRow(1);
    ui->hostnameEdit->setText("moved.example");
    ui->listWidget->setCurrentRow(3);
    ui->hostnameEdit->setText("dropped.example");
    ui->cancelButton->click();
    EXPECT_EQ(editor.result(), 0);
    EXPECT_EQ(value("ssh.tpx", "node"), "moved.example");
    EXPECT_EQ(value("tls.tpx", "node"), "tls.example");
}

TEST_F(EditorTest, ApplyAndConnectMarkTheSelectedFileConfigured)
{
    struct Case {
        const char *button;
        int result;
    };
    app_s *app = newWindow();
    for (const Case &c : {Case{"applyButton", 1}, Case{"connectButton", -1}}) {
        SCOPED_TRACE(c.button);
        hosts();
        writeFile(path("tls.tpx"), "[Session]\nConfigTitle=Secure\nnode=tls.example\ncommtype=8\n");
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(3);
        editor.form()->hostnameEdit->setText("edited.example");
        editor.findChild<QPushButton *>(c.button)->click();
        EXPECT_EQ(editor.result(), c.result);
        EXPECT_EQ(value("tls.tpx", "configured"), "1");
        EXPECT_EQ(value("tls.tpx", "node"), "edited.example");
        EXPECT_EQ(value("tls.tpx", "commtype"), "8");
        EXPECT_EQ(value("tls.tpx", "Filename"), path("tls.tpx"));
    }
}

// Apply, Connect and Return mark a configuration the user changed
// "configured" whatever wrote the change to its file first: Set Default
// (which rebuilds the list), leaving the row, or both, in any order. One left
// unchanged keeps "configured" as its file holds it, whatever was pressed.
// Steps: E edits the host of the row, D presses Set Default, O selects the
// other row, T the row again; A, C and R end with Apply, Connect, Return.
TEST_F(EditorTest, AChangeCountsForApplyAndConnectWhateverWroteTheRowFirst)
{
    const struct {
        const char *steps;
        bool configured;
    } cases[] = {
        {"EDC", true}, {"EDA", true},  {"EDR", true},  {"EDOTC", true}, {"EOTDC", true}, {"EODTA", true},
        {"DEC", true}, {"EOTA", true}, {"EOTR", true}, {"EC", true},    {"EA", true},    {"ER", true},
        {"DC", false}, {"DA", false},  {"DR", false},  {"OTC", false},  {"ODTA", false}, {"DOTR", false},
    };
    app_s *app = newWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps);
        writeFile(path("default.tpx"), "[Session]\ndefault=1\nConfigTitle=Black on White\ncommtype=7\nemulate=24\n");
        writeFile(path("host.tpx"), "[Session]\nConfigTitle=Host\nnode=host.example\ncommtype=1\nemulate=12\n");
        TavTPXEdit editor(app, nullptr);
        editor.show();
        Ui_TavTPXEdit *ui = editor.form();
        auto select = [&](const std::string &name) {
            const std::vector<std::string> rows = rowFiles(editor);
            auto at = std::find(rows.begin(), rows.end(), name);
            ASSERT_NE(at, rows.end()) << name;
            ui->listWidget->setCurrentRow(static_cast<int>(at - rows.begin()));
        };
        select("host.tpx");
        int expected = 0;
        for (const char *step = c.steps; *step; ++step) {
            switch (*step) {
            case 'E': ui->hostnameEdit->setText("edited.example"); break;
            case 'D': ui->defaultButton->click(); break;
            case 'O': select("default.tpx"); break;
            case 'T': select("host.tpx"); break;
            case 'A':
                ui->applyButton->click();
                expected = 1;
                break;
            case 'C':
                ui->connectButton->click();
                expected = -1;
                break;
            case 'R': {
                ui->hostnameEdit->setFocus();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(ui->hostnameEdit, &press);
                expected = 1;
                break;
            }
            }
        }
        EXPECT_EQ(editor.result(), expected);
        EXPECT_EQ(value("host.tpx", "configured"), c.configured ? "1" : "");
        EXPECT_EQ(value("host.tpx", "node"), std::strchr(c.steps, 'E') ? "edited.example" : "host.example");
        EXPECT_EQ(value("default.tpx", "configured"), "");
    }
}

TEST_F(EditorTest, AddCopiesTheDefaultRowUnderNewNamesWithoutSecretHandles)
{
    app_s *app = newWindow();
    hosts();
    TavTPXEdit editor(app, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    ui->listWidget->setCurrentRow(1);
    ui->listAdd->click();
    ui->listAdd->click();
    ASSERT_EQ(ui->listWidget->count(), 6);
    EXPECT_EQ(ui->listWidget->currentRow(), 1);
    const char *titles[] = {"New Connection", "New Connection 1"};
    for (int i = 0; i < 2; ++i) {
        std::string file = editor.configPath(4 + i);
        SCOPED_TRACE(file);
        TavDict dict(file.c_str());
        ASSERT_TRUE(dict.isValid());
        EXPECT_EQ(dict.stringValueForKey("ConfigTitle"), titles[i]);
        EXPECT_EQ(dict.stringValueForKey("default"), "0");
        EXPECT_EQ(dict.stringValueForKey("Filename"), file);
        // Row 0's settings, not the selected row's; row 0 was left without
        // an edit, its local shell kept.
        EXPECT_EQ(dict.stringValueForKey("colorfg0"), "3");
        EXPECT_EQ(dict.stringValueForKey("commtype"), "7");
        for (const char *handle : {"passwordHash", "passphraseHash", "mqttpasswdHash"})
            EXPECT_EQ(dict.charValueForKey(handle), nullptr) << handle;
        EXPECT_TRUE(labelText(editor, 4 + i).contains(titles[i]));
    }
}

TEST_F(EditorTest, DeleteRemovesTheRowAndItsFileButNeverTheFirstRow)
{
    app_s *app = newWindow();
    hosts();
    TavTPXEdit editor(app, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    ui->listDelete->click();
    EXPECT_EQ(ui->listWidget->count(), 4);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("default.tpx"))));

    ui->listWidget->setCurrentRow(1);
    ui->listDelete->click();
    EXPECT_EQ(rowFiles(editor), (std::vector<std::string>{"default.tpx", "starttls.tpx", "tls.tpx"}));
    EXPECT_EQ(ui->listWidget->currentRow(), 0);
    EXPECT_EQ(ui->confignameEdit->text().toStdString(), "Black on White");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("ssh.tpx"))));
}

TEST_F(EditorTest, ALaterFileMarkedDefaultIsAnOrdinaryRowAndSetDefaultLeavesOne)
{
    app_s *app = newWindow();
    hosts();
    // After "default.tpx" by name, so a new session never opens it: it is
    // listed as any other file.
    fixture("later.tpx", "default=1\nConfigTitle=Later\nnode=later.example\ncommtype=1\n");
    TavTPXEdit editor(app, nullptr);
    Ui_TavTPXEdit *ui = editor.form();
    EXPECT_EQ(rowFiles(editor),
              (std::vector<std::string>{"default.tpx", "later.tpx", "ssh.tpx", "starttls.tpx", "tls.tpx"}));

    ui->listWidget->setCurrentRow(3);
    ui->defaultButton->click();
    EXPECT_EQ(rowFiles(editor),
              (std::vector<std::string>{"starttls.tpx", "default.tpx", "later.tpx", "ssh.tpx", "tls.tpx"}));
    EXPECT_EQ(ui->listWidget->currentRow(), 0);
    int defaults = 0;
    for (const auto &file : files())
        defaults += value(file.first, "default") == "1";
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(value("starttls.tpx", "default"), "1");
    // The button shows its whole label in the system's font.
    EXPECT_GE(ui->defaultButton->width(), ui->defaultButton->sizeHint().width());
}

TEST_F(EditorTest, TitlesAndHostsShowAsTextNotMarkup)
{
    app_s *app = newWindow();
    fixture("default.tpx", "default=1\nConfigTitle=<b>x</b>\nnode=a&b\ncommtype=1\n");
    TavTPXEdit editor(app, nullptr);
    QString label = labelText(editor, 0);
    EXPECT_TRUE(label.contains("&lt;b&gt;x&lt;/b&gt;")) << label.toStdString();
    EXPECT_TRUE(label.contains("a&amp;b")) << label.toStdString();
    EXPECT_FALSE(label.contains("<b>x"));
}

// A configuration folder that takes no default configuration (here the
// settings lock is a folder, which stops root too): the list says why in
// place of rows, and the buttons that would add, delete or mark a row are off
// with the pages. Once the cause is gone, the next editor lists the default.
TEST_F(EditorTest, WithNoConfigurationSavedTheListSaysWhy)
{
    app_s *app = newWindow();
    QDir(QString::fromStdString(configDir())).removeRecursively();
    makeConfigDir();
    const std::string lock = path("settings.lock");
    QDir().mkpath(QString::fromStdString(lock));
    BoxAnswerer boxes;
    {
        TavTPXEdit editor(app, nullptr);
        Ui_TavTPXEdit *ui = editor.form();
        ASSERT_EQ(ui->listWidget->count(), 1);
        EXPECT_EQ(editor.configPath(0), "");
        auto *notice = editor.findChild<QLabel *>(QStringLiteral("listNotice"));
        ASSERT_NE(notice, nullptr);
        const std::string text = notice->text().remove(QChar(0x200B)).toStdString();
        EXPECT_EQ(text,
                  "No configuration can be added or changed here.\n\nThe default configuration could not be saved "
                  "to " +
                      path("default.tpx") + ": the lock file " + lock +
                      " cannot be used: Is a directory.\n\nMend that, then open File > Preferences again.");
        for (QWidget *off : std::initializer_list<QWidget *>{ui->listAdd, ui->listDelete, ui->defaultButton,
                                                             ui->tabWidget, ui->connectButton, ui->applyButton})
            EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
        ui->listAdd->click();
        EXPECT_TRUE(QDir(QString::fromStdString(configDir())).entryList({"*.tpx"}, QDir::Files).isEmpty());
    }
    // The start's box, queued, is shown once.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.titles, std::vector<std::string>{"Configuration not saved"});

    QDir().rmdir(QString::fromStdString(lock));
    TavTPXEdit editor(app, nullptr);
    EXPECT_EQ(rowFiles(editor), std::vector<std::string>{"default.tpx"});
    EXPECT_EQ(editor.findChild<QLabel *>(QStringLiteral("listNotice")), nullptr);
    EXPECT_TRUE(editor.form()->listAdd->isEnabled());
}

// Every write fails (each file has become a folder of the same name, which
// even the superuser cannot replace by a file): one warning naming the file
// per failed write of an edited row, and the dialog goes on.
TEST_F(EditorTest, FailedWritesWarnOnceEachAndTheDialogStaysUsable)
{
    app_s *app = newWindow();
    hosts();
    TavTPXEdit editor(app, nullptr);
    for (const char *name : {"default.tpx", "ssh.tpx"}) {
        QFile::remove(QString::fromStdString(path(name)));
        QDir().mkpath(QString::fromStdString(path(name) + "/blocked"));
    }
    BoxAnswerer boxes;
    Ui_TavTPXEdit *ui = editor.form();
    // A row is written when it is left with an edit.
    auto edit = [ui] { ui->usernameEdit->setText(ui->usernameEdit->text() + "x"); };
    edit();
    ui->listWidget->setCurrentRow(1);  // writes default.tpx
    edit();
    ui->listWidget->setCurrentRow(2);  // writes ssh.tpx
    edit();
    ui->listWidget->setCurrentRow(1);  // writes starttls.tpx, which works
    edit();
    ui->listDelete->click();  // writes ssh.tpx, deletes it
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_EQ(boxes.texts[0], "The settings could not be saved to " + path("default.tpx") + ": Is a directory.");
    EXPECT_EQ(boxes.texts[1], "The settings could not be saved to " + path("ssh.tpx") + ": Is a directory.");
    EXPECT_EQ(boxes.texts[2], "The settings could not be saved to " + path("ssh.tpx") + ": Is a directory.");
    EXPECT_EQ(boxes.texts[3], "The file " + path("ssh.tpx") + " could not be deleted.");
    EXPECT_EQ(ui->listWidget->count(), 3);
    EXPECT_EQ(ui->listWidget->currentRow(), 0);
    ui->applyButton->click();
    EXPECT_EQ(boxes.texts.size(), 5u);
    EXPECT_EQ(editor.result(), 1);
}

TEST_F(EditorTest, EscapeAndTheCloseButtonEndWithZeroAndSaveNothing)
{
    app_s *app = newWindow();
    hosts();
    auto before = files();
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "close");
        TavTPXEdit editor(app, nullptr);
        editor.form()->hostnameEdit->setText("unsaved.example");
        sessiontest::whenShown<TavTPXEdit>([escape](TavTPXEdit *shown) {
            if (escape)
                QTest::keyClick(shown->form()->hostnameEdit, Qt::Key_Escape);
            else
                shown->close();
        });
        EXPECT_EQ(editor.exec(), 0);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(EditorTest, TheNextEditorOpensOnThePageLastShownAndTheWheelKeepsThePage)
{
    app_s *app = newWindow();
    hosts();
    {
        TavTPXEdit editor(app, nullptr);
        editor.form()->tabWidget->setCurrentIndex(3);
        editor.close();
    }
    TavTPXEdit editor(app, nullptr);
    TavTabWidget *tabs = editor.form()->tabWidget;
    EXPECT_EQ(tabs->currentIndex(), 3);
    QWheelEvent wheel(QPointF(10, 5), QPointF(10, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs->bar(), &wheel);
    EXPECT_EQ(tabs->currentIndex(), 3);
}

// Edit Settings: the session takes a copy of the configuration the editor
// ended on, or keeps its own when it was cancelled.
TEST_F(EditorTest, EditSettingsGivesTheSessionTheConfigurationAppliedOnly)
{
    app_s *app = newWindow();
    hosts();
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "apply" : "cancel");
        sessiontest::whenShown<TavTPXEdit>([apply](TavTPXEdit *editor) {
            editor->form()->listWidget->setCurrentRow(3);
            (apply ? editor->form()->applyButton : editor->form()->cancelButton)->click();
        });
        app_do_edit(app);
        EXPECT_EQ(app->dict->stringValueForKey("ConfigTitle"), apply ? "Secure" : "Black on White");
    }
    EXPECT_EQ(app->dict->stringValueForKey("commtype"), "8");
    EXPECT_EQ(app->dict->stringValueForKey("Filename"), path("tls.tpx"));
}

}  // namespace

namespace {

// The editor opens on the session's own file whatever its "default" says:
// also when the session's copy still calls itself the default after another
// file was made so.
TEST_F(EditorTest, OpensOnTheSessionsOwnConfiguration)
{
    app_s *app = newWindow();
    hosts();
    struct Case {
        const char *name;
        const char *file;  // the session's "Filename", in the folder
        const char *isDefault;
        int row;
    } cases[] = {
        {"the default's own file", "default.tpx", "1", 0},
        {"another file", "tls.tpx", "0", 3},
        {"another file the session still takes for the default", "tls.tpx", "1", 3},
        {"a file no longer listed", "gone.tpx", "0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict *dict = new TavDict(path(c.file == std::string("gone.tpx") ? "tls.tpx" : c.file).c_str());
        dict->setStringForKey("Filename", path(c.file).c_str());
        dict->setStringForKey("default", c.isDefault);
        app_set_dict(app, dict);
        TavTPXEdit editor(app, nullptr);
        EXPECT_EQ(editor.form()->listWidget->currentRow(), c.row);
    }
}

// Apply on a connected tab: settings of the same terminal and host keep the
// connection; another kind of terminal or another host ends it first, as
// Connect does, so no live connection is read by a terminal it was not made
// for.
TEST_F(EditorTest, ApplyEndsTheConnectionOnlyForAnotherTerminalOrHost)
{
    app_s *app = newWindow();
    hosts();
    struct Case {
        const char *name;
        int row;           // the row chosen; -1 the row the editor opened on
        const char *host;  // typed as the host, or null
        int colour;        // a background swatch clicked, or 0
        bool connected;
        int family;
    } cases[] = {
        {"a colour", -1, nullptr, 5, true, APP_FAMILY_CHARACTER},
        {"a 3270 configuration", 2, nullptr, 0, false, APP_FAMILY_3270},
        {"another host", -1, "other.example", 0, false, APP_FAMILY_CHARACTER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The session runs the TLS host's character terminal, connected.
        app_set_te_using_dictionary(app, new TavDict(path("tls.tpx").c_str()));
        ASSERT_EQ(app->family, APP_FAMILY_CHARACTER);
        delete app->connection;
        app->connection = new frametest::PairConnection();
        ASSERT_TRUE(app_is_connected(app));
        sessiontest::whenShown<TavTPXEdit>([&c](TavTPXEdit *editor) {
            if (c.row >= 0)
                editor->form()->listWidget->setCurrentRow(c.row);
            if (c.host)
                editor->form()->hostnameEdit->setText(QString::fromUtf8(c.host));
            if (c.colour)
                editor->colorGroup()->button(c.colour)->click();
            editor->form()->applyButton->click();
        });
        app_do_edit(app);
        EXPECT_EQ(app_is_connected(app), c.connected);
        EXPECT_EQ(app->family, c.family);
        delete app->connection;
        app->connection = nullptr;
        hosts();
    }
}

// Edit > Show On-Screen Keyboard and Edit > Extend Lines/Columns on Resize
// chosen on a tab, then the settings editor: Apply of a colour, or of
// nothing at all, changes what the pages changed and leaves the menus'
// choices; a choice the pages make of the same key is theirs.
TEST_F(EditorTest, ApplyKeepsWhatTheMenusChoseSince)
{
    struct Case {
        const char *name;
        int colour;               // a background swatch clicked, or 0
        const char *pageControl;  // a check box of the pages ticked, or null
        bool keyboardOnPage;      // the keyboard as the file says after Apply
    } cases[] = {
        {"a colour", 5, nullptr, false},
        {"nothing changed", 0, nullptr, false},
        {"the keyboard ticked on the page", 0, "showAuxKeyboard", true},
    };
    app_s *app = newWindow();
    hosts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_set_te_using_dictionary(app, new TavDict(path("tls.tpx").c_str()));
        TavTeFrame *frame = frametest::mainOf(app);
        TavTeWidget *view = frame->tabs->teWidget();
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(view->extend());
        ASSERT_FALSE(view->auxShown());
        // The keyboard first: Extend applies the settings again, which then
        // hid it.
        frame->auxKeyboardAct->trigger();
        frame->extendAct->trigger();
        EXPECT_TRUE(view->extend());
        EXPECT_TRUE(view->auxShown());
        sessiontest::whenShown<TavTPXEdit>([&c](TavTPXEdit *editor) {
            if (c.colour)
                editor->colorGroup()->button(c.colour)->click();
            if (c.pageControl)
                editor->findChild<QAbstractButton *>(QLatin1String(c.pageControl))->click();
            editor->form()->applyButton->click();
        });
        app_do_edit(app);
        EXPECT_TRUE(view->extend());
        EXPECT_TRUE(view->auxShown());
        frame->updateMenus();
        EXPECT_TRUE(frame->extendAct->isChecked());
        EXPECT_TRUE(frame->auxKeyboardAct->isChecked());
        // The configuration keeps what its pages say.
        EXPECT_EQ(TavDict(path("tls.tpx").c_str()).intValueForKey("ShowAuxKeyboard"), c.keyboardOnPage ? 1 : 0);
        EXPECT_EQ(TavDict(path("tls.tpx").c_str()).intValueForKey("vextend"), 0);
        // Unticked from the menus again, as the user chooses.
        frame->extendAct->trigger();
        frame->auxKeyboardAct->trigger();
        EXPECT_FALSE(view->extend());
        EXPECT_FALSE(view->auxShown());
        hosts();
    }
}

// Two programs edit one configuration: the one that applies second is asked
// before it overwrites what the first wrote. Cancel leaves the first one's
// file; Overwrite writes its own.
TEST_F(EditorTest, ApplyAsksBeforeOverwritingAFileAnotherProgramChanged)
{
    app_s *app = newWindow();
    hosts();
    struct Case {
        const char *name;
        QMessageBox::StandardButton answer;
        bool secondKept;
    } cases[] = {
        {"Cancel", QMessageBox::Cancel, false},
        {"Overwrite", QMessageBox::Yes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string firstTitle = std::string("First ") + c.name;
        const std::string secondTitle = std::string("Second ") + c.name;
        TavTPXEdit first(app, nullptr);
        TavTPXEdit second(app, nullptr);
        first.form()->confignameEdit->setText(QString::fromStdString(firstTitle));
        first.form()->applyButton->click();
        ASSERT_EQ(value("default.tpx", "ConfigTitle"), firstTitle);

        std::vector<std::string> texts, buttons;
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                texts.push_back(box->text().toStdString());
                for (QAbstractButton *button : box->buttons())
                    buttons.push_back(button->text().toStdString());
                if (QAbstractButton *button = box->button(c.answer))
                    button->click();
                else
                    box->close();
            }
        });
        answerer.start();
        second.form()->confignameEdit->setText(QString::fromStdString(secondTitle));
        second.form()->applyButton->click();
        answerer.stop();

        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0],
                  "The file " + path("default.tpx") +
                      " was changed by another program after it was read here.\n\nOverwrite replaces it with "
                      "these settings, and the other change is lost; Cancel leaves the file as it is now.");
        std::sort(buttons.begin(), buttons.end());
        EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Overwrite"}));
        EXPECT_EQ(value("default.tpx", "ConfigTitle"), c.secondKept ? secondTitle : firstTitle);
    }
}

// Another program (a second instance stopped in a debugger, say) holds the
// settings lock while Apply writes: the window waits a few seconds, not for
// as long as that program keeps it, then a box says another program is
// writing the settings, and the file is left as it was. A lock file that is
// a link is named as one.
TEST_F(EditorTest, ApplyWhileAnotherProgramHoldsTheSettingsLockWritesNothingAndSaysSo)
{
    app_s *app = newWindow();
    hosts();
    const std::string lock = app_settings_lock_path();
    // flock(1) holds the lock until the test closes its input.
    QProcess holder;
    holder.start("flock", {QString::fromStdString(lock), "-c", "echo held; exec cat"});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray said;
    while (!said.contains("held") && holder.waitForReadyRead(30000))
        said += holder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("held")) << "flock did not take the lock";
    // The lock file itself is no settings file.
    auto settingsFiles = [this] {
        std::map<std::string, std::string> texts = files();
        texts.erase("settings.lock");
        return texts;
    };
    const std::map<std::string, std::string> before = settingsFiles();
    {
        TavTPXEdit editor(app, nullptr);
        BoxAnswerer boxes;
        editor.form()->hostnameEdit->setText("locked.example");
        editor.form()->applyButton->click();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0],
                  "The settings could not be saved to " + path("default.tpx") +
                      ": another program is writing the settings (it holds the lock file " + lock +
                      "); nothing was written, try again later.");
        EXPECT_EQ(settingsFiles(), before);
    }
    EXPECT_EQ(holder.state(), QProcess::Running);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());

    ASSERT_TRUE(QFile::remove(QString::fromStdString(lock)));
    ASSERT_TRUE(QFile::link(QString::fromStdString(path("elsewhere.lock")), QString::fromStdString(lock)));
    TavTPXEdit editor(app, nullptr);
    BoxAnswerer boxes;
    editor.form()->hostnameEdit->setText("linked.example");
    editor.form()->applyButton->click();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "The settings could not be saved to " + path("default.tpx") + ": the lock file " + lock + " is a link.");
    EXPECT_EQ(settingsFiles(), before);
}

}  // namespace
