// The session's services to its character terminal, reached through the
// terminal's host table.
#include <string>

#include <gtest/gtest.h>

#include "session/app_session.h"
#include "session/terminal_services.h"
#include "terminal/te.h"

namespace {

struct SessionTerminal : ::testing::Test {
    app_s app;
    te_s *te = nullptr;
    void SetUp() override
    {
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        te_host host = app_terminal_host(&app);
        te = TECreate(&host, nullptr);
        ASSERT_NE(te, nullptr);
        te->session = &app;
    }
    void TearDown() override
    {
        TEDestroy(te);
        unsetenv("ZEL_RESOURCE_DIR");
    }
};

// Print jobs are app_print_test's; without one nothing is written.
TEST_F(SessionTerminal, ReportsWithoutEffectAndNoPrintJob)
{
    EXPECT_FALSE(te_print_write(te, nullptr, 'x'));
    te_print_close(te, nullptr);
    // A session without a window takes a title and reports without effect.
    app_set_te_title(nullptr, "title");
    te_set_title(te, "title");
    app_screen_update_cursor(te, 1, 2);
    windowSizeChanged(te, 80, 24);
}

TEST_F(SessionTerminal, CodePageFileIsTheSessionsResource)
{
    EXPECT_EQ(std::string(te_codepage_path(te, 0)), std::string(ZEL_TCS_DATA_DIR) + "/codepage.dat");
    EXPECT_EQ(std::string(app_codepage_path(1)), std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat");
}

}  // namespace
