// The session tests that need the program's own main windows and views: the
// session tests' fixture with the front end registered before it starts.
#pragma once

#include "session/tests/session_test_support.h"
#include "src/exe/zel/tavteframe.h"

namespace frontendtest {

class SessionTest : public sessiontest::SessionTest {
protected:
    void SetUp() override
    {
        TavTeFrame::registerWithSession();
        sessiontest::SessionTest::SetUp();
    }
};

}  // namespace frontendtest
