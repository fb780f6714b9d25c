// A test program with the tree's test main whose cases hang on purpose, each
// with a program of its own started: the main's watch must end each at its
// bound, name it and end the program it started (case_bound_test.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/tests/case_bound.h"

namespace {

// Starts a program that would outlive the case, says its process id, and
// waits on it for ever.
void startAChildAndHang()
{
    pid_t child = fork();
    if (child == 0) {
        execlp("sleep", "sleep", "600", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    std::printf("child %d\n", static_cast<int>(child));
    std::fflush(stdout);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
}

TEST(CaseBoundProbe, HangsWithAChild)
{
    startAChildAndHang();
}

TEST(CaseBoundProbe, SetsItsOwnBoundAndHangs)
{
    zeltest::setCaseBound(2);
    startAChildAndHang();
}

}  // namespace
