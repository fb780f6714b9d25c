// Helpers of the session tests: a fresh configuration folder per test, the
// build's character tables, real sessions that are destroyed at the end of a
// test, and the trace lines a test provokes.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/secret_store.h"
#include "session/tests/test_front_end.h"
#include "src/lib/pgl/tests/pgl_test_support.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace sessiontest {

// Runs the event loop until `done` holds; false after `timeoutMs`.
using pgltest::waitFor;

inline std::string readFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

// Host bytes as one read from the connection brings them, handed to the
// session's terminal through the engine interface: a block-mode terminal
// takes them as one record.
inline void engineReads(app_s *app, const std::string &bytes)
{
    app_engine &engine = app_engine_of(app);
    const long count = static_cast<long>(bytes.size());
    engine.feed(reinterpret_cast<const unsigned char *>(bytes.data()), count, true);
    engine.flush_host_data(count);
    engine.after_host_data(count, true);
}

inline void writeFile(const std::string &path, const std::string &text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Every trace line under the given mask while it lives, read back by text().
class TraceCapture {
public:
    explicit TraceCapture(int mask = TRACE_ERRORS)
    {
        m_path = m_dir.path().toStdString() + "/trace.txt";
        m_mask = TE_Trace_SetMask(mask);
        m_route = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        m_stamps = TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetOutputFile(m_path.c_str());
    }
    ~TraceCapture()
    {
        TE_Trace_SetRoute(m_route);
        TE_Trace_SetMask(m_mask);
        TE_Trace_SetShowTraceTime(m_stamps);
    }
    std::string text()
    {
        // Changing the route closes the file, so what was traced is on disk.
        TE_Trace_SetRoute(TE_Trace_SetRoute(TRACE_ROUTE_FILE));
        return readFile(m_path);
    }

private:
    QTemporaryDir m_dir;
    std::string m_path;
    int m_mask, m_route, m_stamps;
};

// Modal dialogs are answered as in the window-layer tests.
using pgltest::Answerer;
using pgltest::chooseFile;
using pgltest::describeScreen;
using pgltest::whenShown;

// Cancels every settings editor that opens while it lives, as a user who
// only looks would (importing a file ends in the editor).
class EditorCanceller {
    Answerer<QDialog> m_answerer{[](QDialog *dialog) {
        if (dialog->objectName() == QLatin1String("TavTPXEdit"))
            dialog->reject();
    }};
};

// Fills the environment that sessions made while it lives start with (those
// that app_start makes among them), and puts the old one back at its end.
class DefaultEnvironment {
public:
    DefaultEnvironment() : m_saved(app_default_env()) {}
    ~DefaultEnvironment() { app_default_env() = m_saved; }
    DefaultEnvironment(const DefaultEnvironment &) = delete;
    DefaultEnvironment &operator=(const DefaultEnvironment &) = delete;
    app_env &operator*() { return app_default_env(); }
    app_env *operator->() { return &app_default_env(); }

private:
    app_env m_saved;
};

// Ends a session by the session core itself, then its main window, which
// the session core leaves to the front end. A main window left open keeps
// the program's event loop from ending when the last other window closes.
inline void destroySession(app_s *app)
{
    QWidget *frame = app ? app->frame : nullptr;
    app_destroy(app);
    delete frame;
}

// The windows that keep the event loop running (visible, top level, quitting
// the program when closed), by class and title.
inline std::vector<QWidget *> windowsKeepingTheLoop()
{
    std::vector<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->testAttribute(Qt::WA_QuitOnClose))
            found.push_back(widget);
    return found;
}

// Each test gets an empty configuration folder ($XDG_CONFIG_HOME) and the
// character tables of the build; sessions it made and left are destroyed,
// their main windows with them. A window the test leaves open besides fails
// it and is hidden: all the suite's tests run in one process, and a window
// left open kept a later test's event loop from ending when its own closed.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        qputenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR);
        // As the program starts: a front end and the window services first.
        // The tests' own front end unless one is registered already (the
        // front end's tests register the program's).
        static bool started = false;
        if (!started) {
            started = true;
            if (!app_get_frontend())
                app_set_frontend(&kTestFrontEnd);
            app_window_startup();
        }
        for (QWidget *widget : windowsKeepingTheLoop())
            m_windowsBefore.emplace_back(widget);
    }
    // A session with the given "emulate" (12 VT220, 22 5250, 24 3270) and
    // settings; not connected.
    app_s *session(int emulate = 12, const std::vector<std::pair<const char *, std::string>> &settings = {})
    {
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", emulate);
        for (const auto &setting : settings)
            dict->setStringForKey(setting.first, setting.second.c_str());
        app_s *app = app_create(nullptr, dict, 0, 0);
        EXPECT_NE(app, nullptr);
        return app;
    }
    void TearDown() override
    {
        std::set<QWidget *> frames;
        for (int i = 0; i < app_list_size; ++i) {
            if (app_list[i] && app_list[i]->frame)
                frames.insert(app_list[i]->frame);
        }
        for (QWidget *frame : frames)
            delete frame;
        for (int i = 0; i < app_list_size; ++i) {
            if (app_list[i])
                app_destroy(app_list[i]);
        }
        for (QWidget *widget : windowsKeepingTheLoop()) {
            // Held by QPointer: a window made at the address of one gone is
            // still told.
            if (std::find(m_windowsBefore.begin(), m_windowsBefore.end(), widget) != m_windowsBefore.end())
                continue;
            ADD_FAILURE() << "a window stays open after the test: " << widget->metaObject()->className() << " \""
                          << widget->windowTitle().toStdString() << "\"";
            widget->hide();
        }
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    }
    std::string configDir() const { return m_home.path().toStdString() + "/Quillon-ZEL"; }
    void makeConfigDir() const { QDir().mkpath(QString::fromStdString(configDir())); }
    int sessionsInTable() const
    {
        int n = 0;
        for (int i = 0; i < app_list_size; ++i)
            n += app_list[i] != nullptr;
        return n;
    }

    QTemporaryDir m_home;
    QByteArray m_savedConfigHome;
    std::vector<QPointer<QWidget>> m_windowsBefore;
};

// A known user and home folder ("tester", "/home/tester") while a case runs,
// so that names made from them are known; the configuration folder's ".tpx"
// files by name.
template <class Base = SessionTest> class AsTester : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_user = qgetenv("USER");
        m_homeVar = qgetenv("HOME");
        qputenv("USER", "tester");
        qputenv("HOME", "/home/tester");
    }
    void TearDown() override
    {
        qputenv("USER", m_user);
        qputenv("HOME", m_homeVar);
        Base::TearDown();
    }
    std::vector<std::string> tpxFiles() const
    {
        QStringList names =
            QDir(QString::fromStdString(this->configDir())).entryList({"*.tpx"}, QDir::Files, QDir::Name);
        std::vector<std::string> out;
        for (const QString &name : names)
            out.push_back(name.toStdString());
        return out;
    }

private:
    QByteArray m_user, m_homeVar;
};

// The secret the store holds under `handle`, "<none>" where it holds none.
inline std::string storedSecret(const std::string &handle)
{
    char *text = app_macro_get_secure(nullptr, handle.c_str());
    std::string out = text ? text : "<none>";
    std::free(text);
    return out;
}

// The warning boxes on screen as "TITLE: TEXT", closed once read.
inline std::vector<std::string> warningBoxes()
{
    std::vector<std::string> shown;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (!box || !box->isVisible())
            continue;
        shown.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
        box->close();
    }
    return shown;
}

}  // namespace sessiontest
