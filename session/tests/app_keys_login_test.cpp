// A user logs in: zel-session on a virtual X server, connected to inetutils
// telnetd on 127.0.0.1, with xdotool typing into its window. Only the child
// programs see the X server; this test program stays offscreen.
#include "session/tests/xvfb_session_support.h"
#include "support/tests/missing_peer.h"

namespace {

using xsession::XSessionTest;

class KeysLoginTest : public XSessionTest {};

TEST_F(KeysLoginTest, TypedLoginReachesTelnetdAndTheTerminalSizeAndTypeArrive)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    start("emulate=12\nlines=30\ncol=100\nMBMode=1\n");
    logIn();
    if (HasFatalFailure())
        return;
    std::vector<std::string> out = runCommand("stty size; echo $TERM");
    EXPECT_EQ(out, (std::vector<std::string>{"30 100", "vt220"}));
}

}  // namespace
