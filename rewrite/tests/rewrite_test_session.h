// A headless session for the engine's tests: the session-calls table answers
// with a global context, a screen size and a cursor that each test sets, and
// traces of the engine's masks are captured from standard error.
#pragma once

#include "rewrite/screen_host.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "support/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rewritetest {

struct FakeSession {
    TavJSValue global;
    TavScreens *screens = nullptr;
    // The screen its engine sees: rows of ASCII text, padded with blanks.
    std::vector<std::string> rows;
    // Cell words by row, one letter per cell: 'R' a reverse cell (0x800000),
    // anything else (or nothing) a plain one.
    std::vector<std::string> attributes;
    int columns = 80;
    int cursorColumn = -1;  // 0-based; -1: no cursor
    int cursorRow = -1;
};

inline FakeSession *fake(app_s *app)
{
    return reinterpret_cast<FakeSession *>(app);
}

// An engine host over a fake session.
inline tav_screen_host fakeHost(FakeSession *session)
{
    tav_screen_host host{};
    host.context = session;
    host.session = reinterpret_cast<app_s *>(session);
    host.screen_size = [](void *context, int *columns, int *rows) {
        *columns = static_cast<FakeSession *>(context)->columns;
        *rows = static_cast<int>(static_cast<FakeSession *>(context)->rows.size());
    };
    host.cell_char = [](void *context, int column, int row) -> uint32_t {
        const std::string &text = static_cast<FakeSession *>(context)->rows[static_cast<size_t>(row)];
        return static_cast<size_t>(column) < text.size() ? static_cast<unsigned char>(text[static_cast<size_t>(column)])
                                                         : ' ';
    };
    host.cell_attr = [](void *context, int column, int row) -> uint64_t {
        const auto &marks = static_cast<FakeSession *>(context)->attributes;
        if (static_cast<size_t>(row) >= marks.size() ||
            static_cast<size_t>(column) >= marks[static_cast<size_t>(row)].size())
            return 0;
        return marks[static_cast<size_t>(row)][static_cast<size_t>(column)] == 'R' ? 0x800000u : 0u;
    };
    host.cursor = [](void *context, int *column, int *row) {
        *column = static_cast<FakeSession *>(context)->cursorColumn;
        *row = static_cast<FakeSession *>(context)->cursorRow;
    };
    host.global_context = [](void *context) { return static_cast<FakeSession *>(context)->global; };
    return host;
}

inline void installSessionCalls()
{
    TavSessionCalls calls;
    calls.globalContext = [](app_s *app) { return fake(app)->global; };
    calls.screens = [](app_s *app) { return fake(app)->screens; };
    tavSetSessionCalls(calls);
}

inline TavJSValue json(const char *text)
{
    TavJSValue value;
    EXPECT_TRUE(value.loadString(text)) << text << ": " << value.errorString();
    return value;
}

// Captures what the engine traces under its masks while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        TE_Trace_SetMask(TRACE_MACROS | TRACE_ERRORS);
        TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
        // Lines without time stamps, so that whole lines can be compared.
        m_showedTime = TE_Trace_SetShowTraceTime(0);
        ::testing::internal::CaptureStderr();
    }
    std::string text()
    {
        if (!m_done) {
            m_text = ::testing::internal::GetCapturedStderr();
            TE_Trace_SetMask(0);
            TE_Trace_SetRoute(0);
            TE_Trace_SetShowTraceTime(m_showedTime);
            m_done = true;
        }
        return m_text;
    }
    ~TraceCapture() { text(); }

    static int count(const std::string &text, const std::string &needle)
    {
        int found = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++found;
        return found;
    }

private:
    bool m_done = false;
    int m_showedTime = 0;
    std::string m_text;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { installSessionCalls(); }
    app_s *app() { return reinterpret_cast<app_s *>(&session); }
    FakeSession session;
};

}  // namespace rewritetest
