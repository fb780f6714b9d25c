// Start-up: feature switches and the trace options from the Qt settings.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "session/app_core.h"
#include "session/qt_settings_file.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

namespace {

TEST(AppStartupTest, DefaultFeatures)
{
    app_set_default_features();
    for (int entry = 0; entry < kTavFeatureCount; ++entry) {
        bool on = entry == 1 || entry == 2 || entry == 5;
        EXPECT_EQ(g_TavFeatureList[entry], on ? 1 : 0) << entry;
    }
}

TEST(AppStartupTest, ASavedMaskOfZeroStillPassesStartUpLines)
{
    QTemporaryDir folder;
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    app_set_setting(QStringLiteral("debug/mask"), 0);
    app_set_setting(QStringLiteral("debug/route"), 8);
    int mask = TE_Trace_Mask();
    int route = TE_Trace_SetRoute(0);
    int stamps = TE_Trace_ShowTraceTime();

    app_set_debug_options(nullptr);
    testing::internal::CaptureStderr();
    TE_Trace(TRACE_NOT_IMPLEMENTED, "start-up line\n");
    TE_Trace(TRACE_ERRORS, "error line\n");
    std::string out = testing::internal::GetCapturedStderr();

    EXPECT_EQ(TE_Trace_Mask(), TRACE_NOT_IMPLEMENTED);
    EXPECT_EQ(TE_Trace_ShowTraceTime(), 1);
    EXPECT_NE(out.find("start-up line"), std::string::npos) << out;
    EXPECT_EQ(out.find("error line"), std::string::npos) << out;

    TE_Trace_SetMask(mask);
    TE_Trace_SetRoute(route);
    TE_Trace_SetShowTraceTime(stamps);
    if (savedConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

class AppShutdownTest : public sessiontest::SessionTest {};

// Closing the last main window ends the event loop, and the end of the
// program destroys every session left: nothing stays in the table.
TEST_F(AppShutdownTest, ClosingTheWindowEndsTheLoopAndTheSessions)
{
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    app_s *second = app_create(nullptr, nullptr, 0, 0);
    QWidget *frame = first->frame;
    QWidget *other = second->frame;
    QTimer::singleShot(0, frame, [frame, other] {
        other->close();
        frame->close();
    });
    // Should the loop not end by itself, the test fails instead of hanging.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(10000);
    winmainloop(first->window);
    EXPECT_FALSE(timedOut);
    // A closed window goes with its sessions once its deletion comes round;
    // whatever is left when the loop ends, the shutdown takes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sessionsInTable(), 0);
    app_shutdown();
    EXPECT_EQ(sessionsInTable(), 0);
}

}  // namespace
