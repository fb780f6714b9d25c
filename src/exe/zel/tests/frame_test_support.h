// Helpers of the main-window tests: real sessions in real main windows
// (offscreen), a connection on a socket pair that counts as connected, and
// answering the modal boxes a command opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include "net/tav_connection.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtetabwidget.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"

namespace frametest {

// A connection whose host is the other end of a socket pair: connected from
// the start, until it is disconnected.
class PairConnection : public TavConnection {
public:
    PairConnection()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair) != 0)
            m_pair[0] = m_pair[1] = -1;
    }
    ~PairConnection() override
    {
        for (int fd : m_pair) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    int MakeConnection() override { return m_pair[0]; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *, unsigned long) override {}
    using TavConnection::Comout;
    long Read(unsigned char *, unsigned long) override { return 0; }
    void Disconnect() override { m_connected = false; }
    bool IsConnected() override { return m_connected && m_pair[0] >= 0; }

    int hostEnd() const { return m_pair[1]; }

private:
    int m_pair[2] = {-1, -1};
    bool m_connected = true;
};

// Gives the session a connection that is up, and the flag that says only its
// host may end it.
inline void connectMustStay(app_s *app)
{
    delete app->connection;
    app->connection = new PairConnection();
    app->prevent_disconnect = true;
}

inline TavTeFrame *mainOf(app_s *app)
{
    return qobject_cast<TavTeFrame *>(app ? app->frame : nullptr);
}

// Every message box shown while it lives: its text, and closed with OK.
class BoxAnswerer {
public:
    std::vector<std::string> texts;
    std::vector<std::string> titles;

private:
    QList<QPointer<QMessageBox>> m_answered;
    // Last, so that it goes first: its answers use the lists above.
    pgltest::Answerer<QMessageBox> m_answerer{[this](QMessageBox *box) {
        // A box answered again (it did not close at once) is noted once.
        if (!m_answered.contains(box)) {
            m_answered.append(box);
            texts.push_back(box->text().toStdString());
            titles.push_back(box->windowTitle().toStdString());
        }
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->close();
    }};
};

class FrameTest : public frontendtest::SessionTest {
protected:
    void SetUp() override
    {
        frontendtest::SessionTest::SetUp();
        lastWindowPos = QPoint();
        if (!QCoreApplication::instance()) {
            // The first window context brings the application, as at start-up.
            app_s probe;
            winfreepgl(wininit(&probe));
        }
    }
    void TearDown() override
    {
        frontendtest::SessionTest::TearDown();
        // Windows closed by a test go on the next turn of the event loop.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A fresh session in a new main window, shown as the program shows it.
    app_s *newWindow()
    {
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        EXPECT_NE(mainOf(app), nullptr);
        return app;
    }
    app_s *newTabIn(app_s *first)
    {
        app_s *app = app_create(first->frame, nullptr, 0, 0);
        EXPECT_EQ(app->frame, first->frame);
        return app;
    }
};

}  // namespace frametest
