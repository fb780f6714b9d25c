// Keys from a real X keyboard: xdotool types into zel-session's view on a
// virtual X server, and the view's key log shows what the session receives.
// The X server and zel-session are children with their own environment; this
// program stays on the offscreen platform.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "session/tests/xvfb_session_support.h"

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Runs xdotool on the display; its standard output.
QString xdotool(const QString &display, const QStringList &arguments, int *status = nullptr)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    run.setProcessEnvironment(env);
    run.start("xdotool", arguments);
    run.waitForFinished(10000);
    if (status)
        *status = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

class XServer {
public:
    // An X server on a display it picks itself; empty display when it did not
    // start.
    XServer()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        const std::vector<std::string> command = xsession::xvfbCommand("1024x768x24");
        QStringList arguments;
        for (size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        m_server.start(QString::fromStdString(command[0]), arguments);
        if (!m_server.waitForStarted(5000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && !m_server.canReadLine())
            m_server.waitForReadyRead(200);
        QByteArray line = m_server.readLine().trimmed();
        if (!line.isEmpty())
            display = ":" + QString::fromLatin1(line);
    }
    ~XServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
    QString display;
    // Whether the server still runs and what it wrote to standard error, for
    // a failure that needs to tell a server that went away from a client
    // that could not reach it.
    std::string describe()
    {
        std::string text = m_server.state() == QProcess::Running ? "Xvfb runs" : "Xvfb has ended";
        text += " on display " + display.toStdString() + "; its standard error: ";
        return text + m_server.readAllStandardError().toStdString();
    }

private:
    QProcess m_server;
};

TEST(ViewXKeys, TypedKeysReachTheSessionAsKeyValues)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb (tools/install-deps.sh)";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool (tools/install-deps.sh)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A VT220 session, not connected.
    const QString folder = home.path() + "/Quillon-ZEL";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile config(folder + "/default.tpx");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Session]\ndefault=1\nemulate=12\nlines=24\ncol=80\n");
    }
    XServer x;
    ASSERT_FALSE(x.display.isEmpty()) << "Xvfb did not start";

    const QString keylog = home.path() + "/keys.txt";
    QProcess session;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", home.path());
    // libxkbcommon-x11 (the xcb platform's keymap) takes names with strndup
    // from buffers without a terminating zero, which strict string checks
    // report.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session.start(ZEL_SESSION_PROGRAM, {"--keylog", keylog, "--dump", home.path() + "/dump.txt", "--quit-after", "60"});
    ASSERT_TRUE(session.waitForStarted(5000));

    QString window;
    QElapsedTimer clock;
    clock.start();
    while (window.isEmpty() && clock.elapsed() < 30000 && session.state() == QProcess::Running) {
        window = xdotool(x.display, {"search", "--onlyvisible", "--name", "Quillon"}).section('\n', 0, 0);
        if (window.isEmpty())
            QTest::qWait(100);
    }
    ASSERT_FALSE(window.isEmpty()) << "no main window appeared; zel-session "
                                   << (session.state() == QProcess::Running ? "runs" : "has ended") << "; "
                                   << x.describe();
    int status = -1;
    // Focus to the window, then a click into the terminal, as a user does.
    xdotool(x.display, {"windowfocus", "--sync", window, "mousemove", "--window", window, "100", "100", "click", "1"},
            &status);
    EXPECT_EQ(status, 0);
    // Qt takes the focus change before the first key: a probe key, sent again
    // until one reaches the key log, shows it has. The X server delivers keys
    // in order, so probes still on their way land before the keys checked.
    const QString probe = "key 0x62\n";
    clock.restart();
    while (readAll(keylog).isEmpty() && clock.elapsed() < 30000) {
        xdotool(x.display, {"key", "b"});
        QElapsedTimer probeClock;
        probeClock.start();
        while (readAll(keylog).isEmpty() && probeClock.elapsed() < 1000)
            QTest::qWait(20);
    }
    ASSERT_FALSE(readAll(keylog).isEmpty()) << "no key reached the terminal";
    xdotool(x.display, {"key", "--delay", "50", "a", "ctrl+a", "Up", "F1", "ctrl+c"}, &status);
    EXPECT_EQ(status, 0);

    const QString want = "key 0x61\nkey 0x1\nkey 0xf700\nkey 0xf704\nkey 0x3\n";
    auto afterProbes = [&] {
        QString log = readAll(keylog);
        while (log.startsWith(probe))
            log.remove(0, probe.size());
        return log;
    };
    clock.restart();
    while (afterProbes().size() < want.size() && clock.elapsed() < 10000)
        QTest::qWait(50);
    EXPECT_EQ(afterProbes(), want);

    session.terminate();
    if (!session.waitForFinished(10000))
        session.kill();
    session.waitForFinished(2000);
}

}  // namespace
