// The time a test case may run before its program ends it. Every test
// program's main (cmake/zel_test_main.cpp) watches each case: one that runs
// past its bound is named on standard error, the programs it started are
// ended, and the program exits with status 124, so that a hang fails in
// minutes and names the case instead of holding CTest until the suite's own
// time-out.
//
// The bound is kZelCaseSeconds, or ZEL_TEST_CASE_SECONDS from the
// environment (0 turns the watch off, as under a debugger).
#pragma once

namespace zeltest {

// The slowest case measured took 95 s (a log-in under Xvfb in the sanitizer
// build on a loaded machine); four times that leaves room for a slower
// machine without letting a hang hold CI for long.
constexpr int kZelCaseSeconds = 400;

// Gives the running case `seconds` from its start instead, for a case that
// is slow by design; the environment's value, when set, still rules.
void setCaseBound(int seconds);

}  // namespace zeltest
