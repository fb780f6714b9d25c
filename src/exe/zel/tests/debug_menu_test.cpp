// The Debug menu: what it traces, where the trace goes, and what a later
// window and a later start take from the stored choices.
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

#include "net/tests/telnet_test_support.h"
#include "session/qt_settings_file.h"
#include "src/exe/zel/tavabout.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "support/tests/missing_peer.h"

namespace {

using frametest::FrameTest;
using frametest::mainOf;
using sessiontest::whenShown;

const std::map<std::string, int> kCategoryBits = {
    {"Communications", 0x803}, {"Errors", 0x40},      {"Macros", 0x200000}, {"Keyboard", 0x300}, {"Fonts", 0x80},
    {"Internal", 0x10},        {"Graphics", 0x30000}, {"Window", 0x40000},  {"Mouse", 0x400},    {"Printer", 0x2000},
};
const char *const kDebugKeys[] = {"debug/mask", "debug/route", "debug/trace_output_dir", "debug/trace_output"};

class DebugMenuTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_mask = TE_Trace_SetMask(0);
        m_route = TE_Trace_SetRoute(0);
        for (const char *key : kDebugKeys)
            app_remove_setting(QLatin1String(key));
    }
    void TearDown() override
    {
        TE_Trace_SetMask(m_mask);
        TE_Trace_SetRoute(m_route);
        FrameTest::TearDown();
    }
    QAction *category(TavTeFrame *main, const char *name)
    {
        for (QAction *action : main->categoryActs) {
            if (action->text() == QLatin1String(name))
                return action;
        }
        return nullptr;
    }
    static std::map<std::string, QVariant> stored()
    {
        std::map<std::string, QVariant> values;
        for (const char *key : kDebugKeys)
            values[key] = app_setting(QLatin1String(key));
        return values;
    }
    // Answers the next folder dialog with the folder, or cancels it when the
    // folder is empty; counts the dialogs seen (a dialog answered again once).
    void answerFolder(const QString &folder)
    {
        auto counted = std::make_shared<bool>(false);
        whenShown<QFileDialog>([this, folder, counted](QFileDialog *dialog) {
            if (!*counted) {
                *counted = true;
                ++m_dialogs;
            }
            if (folder.isEmpty()) {
                dialog->reject();
                return;
            }
            sessiontest::chooseFile(dialog, folder);
        });
    }

    int m_mask = 0, m_route = 0;
    int m_dialogs = 0;
};

TEST_F(DebugMenuTest, CategoriesMakeTheMaskAtOnceAndForTheNextStart)
{
    TavTeFrame *main = mainOf(newWindow());
    ASSERT_EQ(main->debugMenu->actions().value(0), main->debugOutputAct);
    ASSERT_EQ(main->helpMenu->actions().value(0), main->debugMenu->menuAction());
    struct Step {
        const char *name;
        bool check;
        int mask;
    } steps[] = {
        {"Communications", true, 0x803}, {"Errors", true, 0x843},
        {"Graphics", true, 0x30843},     {"Graphics", false, 0x843},
        {"Communications", false, 0x40}, {"Errors", false, 0},  // none checked: nothing traced
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.name) + (s.check ? " checked" : " unchecked"));
        QAction *action = category(main, s.name);
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_EQ(action->isChecked(), s.check);
        EXPECT_EQ(g_dwTraceMask, s.mask);
        EXPECT_EQ(app_setting(QStringLiteral("debug/mask")).toInt(), s.mask);
    }
}

TEST_F(DebugMenuTest, TheOutputFileAsksForAFolderOnlyOnce)
{
    TavTeFrame *main = mainOf(newWindow());
    QTemporaryDir folder;
    QAction *file = main->routeActs[0];
    ASSERT_EQ(file->text(), QStringLiteral("Output File"));
    answerFolder(folder.path());
    file->trigger();
    EXPECT_EQ(m_dialogs, 1);
    auto values = stored();
    EXPECT_EQ(values["debug/route"].toInt(), 4);
    EXPECT_EQ(values["debug/trace_output_dir"].toString(), folder.path());
    EXPECT_EQ(values["debug/trace_output"].toString(), folder.path() + QStringLiteral("/debug.txt"));
    EXPECT_EQ(g_nTraceRoute, 4);

    // Off and on again: the folder is known, no dialog.
    file->trigger();
    file->trigger();
    QTest::qWait(50);
    EXPECT_EQ(m_dialogs, 1);

    // The Debugger route joins the file.
    main->routeActs[1]->trigger();
    EXPECT_EQ(app_setting(QStringLiteral("debug/route")).toInt(), 4 | 8);
}

TEST_F(DebugMenuTest, ACancelledFolderQuestionLeavesTheFileRouteOff)
{
    TavTeFrame *main = mainOf(newWindow());
    main->routeActs[1]->trigger();  // standard error, before the file is asked for
    auto before = stored();
    answerFolder(QString());
    main->routeActs[0]->trigger();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(app_setting(QStringLiteral("debug/route")).toInt(), 8);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(g_nTraceRoute, 8);
    EXPECT_FALSE(main->routeActs[0]->isChecked());

    answerFolder(QString());
    main->debugOutputAct->trigger();
    EXPECT_EQ(m_dialogs, 2);
    EXPECT_EQ(stored(), before);

    // The next tick asks again, and a folder chosen then is written to.
    QTemporaryDir folder;
    answerFolder(folder.path());
    main->routeActs[0]->trigger();
    EXPECT_EQ(m_dialogs, 3);
    EXPECT_EQ(g_nTraceRoute, 4 | 8);
    EXPECT_EQ(app_setting(QStringLiteral("debug/route")).toInt(), 4 | 8);
}

// A file route stored without a file (as a cancelled question left it) is not
// taken at the next start, and the menu shows it off.
TEST_F(DebugMenuTest, AStoredFileRouteWithoutAFileIsNotUsed)
{
    app_set_setting(QStringLiteral("debug/route"), 4 | 8);
    app_set_debug_options(nullptr);
    EXPECT_EQ(g_nTraceRoute, 8);
    TavTeFrame *main = mainOf(newWindow());
    EXPECT_FALSE(main->routeActs[0]->isChecked());
    EXPECT_TRUE(main->routeActs[1]->isChecked());
}

// Another running program changes the stored choices between this window's
// ticks: a tick changes only its own bits there, and this program traces what
// its menu shows.
TEST_F(DebugMenuTest, ATickKeepsWhatAnotherProgramStored)
{
    TavTeFrame *main = mainOf(newWindow());
    struct Step {
        const char *name;
        int storedByOther;  // -1: nothing
        int stored, traced;
    } steps[] = {
        {"Macros", -1, 0x200000, 0x200000},
        {"Keyboard", 0x200000 | 0x40, 0x200000 | 0x40 | 0x300, 0x200000 | 0x300},
        {"Macros", 0x200000 | 0x40 | 0x300 | 0x80, 0x40 | 0x300 | 0x80, 0x300},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.storedByOther >= 0)
            std::ofstream(app_qt_settings_path()) << "[debug]\nmask=" << s.storedByOther << "\n";
        main->debugMenu->aboutToShow();
        category(main, s.name)->trigger();
        EXPECT_EQ(app_setting(QStringLiteral("debug/mask")).toInt(), s.stored);
        EXPECT_EQ(g_dwTraceMask, s.traced);
        for (QAction *action : main->categoryActs) {
            EXPECT_EQ(action->isChecked(), (s.traced & kCategoryBits.at(action->text().toStdString())) != 0)
                << action->text().toStdString();
        }
    }
    // The routes alike.
    std::ofstream(app_qt_settings_path()) << "[debug]\nroute=8\ntrace_output=/nowhere/debug.txt\n";
    main->debugMenu->aboutToShow();
    int asked = 0;  // the file is known: no question
    pgltest::Answerer<QFileDialog> cancel([&asked](QFileDialog *dialog) {
        ++asked;
        dialog->reject();
    });
    main->routeActs[0]->trigger();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(app_setting(QStringLiteral("debug/route")).toInt(), 4 | 8);
    EXPECT_EQ(g_nTraceRoute, 4);
}

TEST_F(DebugMenuTest, EveryWindowShowsWhatIsTraced)
{
    TavTeFrame *before = mainOf(newWindow());
    category(before, "Errors")->trigger();
    category(before, "Mouse")->trigger();
    TavTeFrame *after = mainOf(newWindow());
    for (QAction *action : after->categoryActs) {
        bool want = action->text() == QStringLiteral("Errors") || action->text() == QStringLiteral("Mouse");
        EXPECT_EQ(action->isChecked(), want) << action->text().toStdString();
    }
    // A choice in the later window shows in the earlier one's menu, and a
    // tick there keeps it.
    category(after, "Printer")->trigger();
    before->debugMenu->aboutToShow();
    EXPECT_TRUE(category(before, "Printer")->isChecked());
    category(before, "Errors")->trigger();
    EXPECT_EQ(g_dwTraceMask, 0x400 | 0x2000);
    EXPECT_EQ(app_setting(QStringLiteral("debug/mask")).toInt(), 0x400 | 0x2000);
}

// The Telnet negotiation of a real host lands in the trace file, which only
// its owner may read; the next start takes the stored choices.
TEST_F(DebugMenuTest, ATelnetNegotiationIsTracedToAPrivateFile)
{
    if (std::string why = telnettest::telnetdUnavailable(); !why.empty())
        ZEL_MISSING_PEER(why);
    telnettest::PeerProcess acceptor(telnettest::telnetdAcceptor());
    int port = acceptor.readPort();
    ASSERT_GT(port, 0);

    app_s *app = newWindow();
    TavTeFrame *main = mainOf(app);
    QTemporaryDir folder;
    category(main, "Communications")->trigger();
    answerFolder(folder.path());
    main->routeActs[0]->trigger();
    ASSERT_EQ(m_dialogs, 1);

    TavDict dict;
    dict.setStringForKey("node", "127.0.0.1");
    dict.setIntForKey("port", port);
    dict.setIntForKey("emulate", 12);
    TavTelnetConnection connection;
    connection.UseDictionary(&dict);
    int fd = connection.MakeConnection();
    std::string path = folder.path().toStdString() + "/debug.txt";
    std::string trace;
    for (int waited = 0; waited < 10000; waited += 10) {
        QTest::qWait(10);
        if (fd == -2)
            fd = connection.ContinueConnection();
        if (fd > 0) {
            unsigned char buffer[1024];
            connection.Read(buffer, sizeof buffer);
        }
        trace = sessiontest::readFile(path);
        if (trace.find("RECV: do Terminal Type (24)") != std::string::npos)
            break;
    }
    EXPECT_NE(trace.find("RECV: do Terminal Type (24)"), std::string::npos) << trace;
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    connection.Disconnect();

    // The next start.
    TE_Trace_SetMask(0);
    TE_Trace_SetRoute(0);
    app_set_debug_options(nullptr);
    EXPECT_EQ(g_dwTraceMask, 0x803 | 0x40000000);
    EXPECT_EQ(g_nTraceRoute, 4);
}

TEST_F(FrameTest, TheAboutBoxShowsTheVersionAndEndsEitherWay)
{
    TavTeFrame *main = mainOf(newWindow());
    struct Case {
        const char *name;
        std::function<void(TavAbout *)> end;
    } cases[] = {
        {"OK", [](TavAbout *about) { about->form()->buttonBox->button(QDialogButtonBox::Ok)->click(); }},
        {"the window's close", [](TavAbout *about) { about->close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        whenShown<TavAbout>([&](TavAbout *about) {
            seen = true;
            EXPECT_EQ(about->size(), QSize(411, 149));
            EXPECT_EQ(about->minimumSize(), about->maximumSize());
            EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quillon"));
            EXPECT_EQ(about->form()->versionLabel->text().trimmed(), QStringLiteral("Version " PROJECT_VERSION));
            EXPECT_FALSE(about->form()->iconLabel->pixmap().isNull());
            // Every text stands whole in its label, and the labels stand
            // apart, within the dialog and clear of the button.
            const Ui_TavAbout *form = about->form();
            const QLabel *column[] = {form->label, form->versionLabel, form->label_3};
            for (const QLabel *text : column) {
                EXPECT_LE(QFontMetrics(text->font()).height(), text->height()) << text->objectName().toStdString();
                EXPECT_LE(text->geometry().bottom(), about->rect().bottom()) << text->objectName().toStdString();
                EXPECT_FALSE(text->geometry().intersects(form->buttonBox->geometry()))
                    << text->objectName().toStdString();
            }
            EXPECT_LE(form->label->geometry().bottom(), form->versionLabel->y());
            EXPECT_LE(form->versionLabel->geometry().bottom(), form->label_3->y());
            c.end(about);
        });
        main->aboutAct->trigger();  // returns once the box has ended
        EXPECT_TRUE(seen);
    }
}

}  // namespace
