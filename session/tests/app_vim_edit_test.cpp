// A user edits a file with vim over inetutils telnetd in a VT220 session with
// UTF-8: zel-session on a virtual X server, xdotool as the keyboard. vim asks
// the terminal where the cursor is while it starts; the answer must reach vim
// as a sequence it parses, never as keys typed into the file.
#include "session/tests/xvfb_session_support.h"
#include "support/tests/missing_peer.h"

namespace {

using xsession::XSessionTest;

class VimEditTest : public XSessionTest {};

TEST_F(VimEditTest, VimSavesAnUnchangedFileByteForByte)
{
    std::string lacking = missing();
    if (lacking.empty() && !xsession::onPath("vim"))
        lacking = "vim is not installed (tools/install-deps.sh)";
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    start("emulate=12\nMBMode=1\n");
    logIn();
    if (HasFatalFailure())
        return;
    // The typed line never holds the file's words whole (al''pha), so the
    // screen shows them only once vim has drawn the file.
    std::vector<std::string> made = runCommand("export LANG=C.UTF-8; f=$(mktemp ~/zel-vim-XXXXXX) && "
                                               "printf '%s\\n' al''pha be''ta > \"$f\" && cp \"$f\" \"$f.orig\" && "
                                               "echo made");
    ASSERT_EQ(made, std::vector<std::string>{"made"});
    typeLine("vim -i NONE \"$f\"");
    std::string dump = waitForDump(
        [](const std::string &text) { return xsession::hasLine(text, "alpha") && xsession::hasLine(text, "beta"); });
    EXPECT_TRUE(xsession::hasLine(dump, "alpha")) << dump;
    // Escape first: a vim that took an answer for keys would be in Replace
    // mode, and :wq then saves what it typed, which the comparison shows.
    ASSERT_NE(xdotool({"key", "Escape"}), "(failed)");
    typeLine(":wq");
    dump = waitForText("written");
    EXPECT_NE(dump.find("written"), std::string::npos) << dump;
    std::vector<std::string> out =
        runCommand("cmp -s \"$f\" \"$f.orig\" && echo unchanged || od -c \"$f\"; rm -f \"$f\" \"$f.orig\"");
    EXPECT_EQ(out, std::vector<std::string>{"unchanged"}) << m_lastDump;
}

}  // namespace
