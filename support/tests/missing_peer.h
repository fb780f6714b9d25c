// A test that needs a program the machine may lack (a server such as telnetd,
// sshd or mosquitto, a reference such as s3270 or tmux, Xvfb) skips without
// it, so that a developer's machine need not hold every one. CI installs them
// all (tools/install-deps.sh) and tools/run-tests.sh sets ZEL_REQUIRE_PEERS=1:
// there the same test fails and names what is missing, since a skip counts as
// a pass and a machine that lost a package would stop testing that protocol
// unseen. The tool tests' scripts do the same through tools/missing_peer.sh
// and tools/missing_peer.py.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool peersRequired()
{
    const char *value = std::getenv("ZEL_REQUIRE_PEERS");
    return value && std::strcmp(value, "1") == 0;
}

inline ::testing::TestPartResult::Type missingPeerResult()
{
    return peersRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char *missingPeerHeading()
{
    return peersRequired() ? "missing peer (ZEL_REQUIRE_PEERS=1 wants every one)" : "";
}

}  // namespace testsupport

// ZEL_MISSING_PEER(why): `why` names the missing program and the package
// that brings it. Returns from the calling test body or SetUp, as
// GTEST_SKIP and GTEST_FAIL do, and is one statement as they are (no if and
// else of its own to dangle under an unbraced if).
#define ZEL_MISSING_PEER(why)                                                                                          \
    return GTEST_MESSAGE_(::testsupport::missingPeerHeading(), ::testsupport::missingPeerResult()) << (why)
