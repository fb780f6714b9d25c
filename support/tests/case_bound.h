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

// Measured on a loaded 8-core machine (load average 30), the front end's
// cases took up to 92 s in the sanitizer build (a window grab at each scale),
// 25 s in the release build, but for two that set their own bound: 600 s is
// over six times the one and leaves room for a slower machine, while a hang
// fails in ten minutes instead of the suite's twenty-five.
constexpr int kZelCaseSeconds = 600;

// Gives the running case `seconds` from its start instead, for a case that
// is slow by design; the environment's value, when set, still rules.
void setCaseBound(int seconds);

}  // namespace zeltest
