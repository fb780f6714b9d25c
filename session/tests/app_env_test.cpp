// A session's environment: what a test or tool puts into one session's
// reaches no other session, and new sessions start from the default one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/tav_connection.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_hostdata.h"
#include "session/app_keys.h"
#include "session/tests/session_test_support.h"

namespace {

using sessiontest::SessionTest;

// A TCS key carried as a private-use code point.
constexpr uint32_t kTerminalKey = 0xF000;

// Connected as far as the key path and the tick ask; takes what is sent.
class OpenConnection : public TavConnection {
public:
    int MakeConnection() override { return 1; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *data, unsigned long length) override
    {
        sent.append(reinterpret_cast<const char *>(data), length);
    }
    long Read(unsigned char *, unsigned long) override { return 0; }
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    std::string sent;
};

std::vector<std::string> g_seen;

app_s *g_watched = nullptr;

std::string nameOf(app_s *app)
{
    return app == g_watched ? "watched" : "other";
}

class EnvTest : public SessionTest {};

TEST_F(EnvTest, WhatOneSessionsEnvironmentHoldsReachesNoOther)
{
    app_s *watched = session(24);
    app_s *other = session(24);
    for (app_s *app : {watched, other})
        app->connection = new OpenConnection();
    g_watched = watched;
    g_seen.clear();
    app_set_event_observer(
        watched,
        [](void *, app_s *app, const char *name, const TavJSValue &) {
            g_seen.push_back(nameOf(app) + " event " + name);
        },
        nullptr);
    app_set_tick_observer(watched, [](app_s *app) { g_seen.push_back(nameOf(app) + " tick"); });
    watched->env.block_keys.key3270 = [](app_s *app, int code) {
        g_seen.push_back(nameOf(app) + " key " + std::to_string(code));
    };

    // The other session's event, tick and key go their usual ways.
    for (app_s *app : {other, watched}) {
        app_run_event(app, "readInput", TavJSValue());
        app_update_timer(app);
        app_onkey(app, kTerminalKey + 256);
    }
    EXPECT_EQ(g_seen, (std::vector<std::string>{"watched event readInput", "watched tick", "watched key 1120"}));
    g_watched = nullptr;
}

TEST_F(EnvTest, NewSessionsStartFromTheDefaultEnvironment)
{
    static std::vector<std::string> ticks;
    ticks.clear();
    app_s *before = session();
    app_s *made = nullptr;
    app_s *changed = nullptr;
    {
        sessiontest::DefaultEnvironment environment;
        environment->tick_observer = [](app_s *) { ticks.push_back("default"); };
        changed = session();
        // A session's own copy: changing it leaves the default as it was.
        app_set_tick_observer(changed, [](app_s *) { ticks.push_back("changed"); });
        made = session();
    }
    app_s *after = session();
    for (app_s *app : {before, made, changed, after})
        app_update_timer(app);
    EXPECT_EQ(ticks, (std::vector<std::string>{"default", "changed"}));
    // The front end every session of these tests opens its window through.
    EXPECT_NE(after->frame, nullptr);
}

}  // namespace
