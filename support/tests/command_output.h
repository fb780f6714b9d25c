// A shell command's standard output, for tests that compare with another
// program (tput, iconv, the replay tool, a reference emulator).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

// `status`, when given: the command's exit status, -1 when it could not be
// run or did not exit.
inline std::string commandOutput(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        out.append(block, got);
    int result = pclose(pipe);
    if (status)
        *status = result != -1 && WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

}  // namespace testsupport
