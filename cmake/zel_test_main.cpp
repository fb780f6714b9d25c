// The main of every test program: GoogleTest's own, with a watch on each
// case (support/tests/case_bound.h). CTest runs a whole suite as one process
// under one time-out; a case that hangs (a dialog nobody answers, a peer that
// never replies) would hold the run until then and fail without naming
// itself. The watch ends the program once a case runs past its bound: it
// names the case, ends the programs the case started (a peer, an X server)
// so that nothing is left holding a port or CTest's output pipe, and exits.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tests/case_bound.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processes below this one, children first: read from /proc, since a
// test's peers may have started programs of their own (telnetd a log-in).
std::vector<pid_t> descendants()
{
    std::multimap<pid_t, pid_t> children;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            char *end = nullptr;
            long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end)
                continue;
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            // "PID (COMMAND) STATE PPID ...": the command may hold spaces
            // and parentheses, so the fields are counted from its last ')'.
            size_t close = line.rfind(')');
            if (close == std::string::npos || close + 4 >= line.size())
                continue;
            long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
            children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue = {getpid()};
    while (!queue.empty()) {
        pid_t parent = queue.back();
        queue.pop_back();
        auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

// Whether the process still runs (a zombie has ended: this program, which
// will not wait for it, is about to exit).
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Asks the case's programs to end, and makes them after a few seconds.
void endStartedPrograms()
{
    std::vector<pid_t> pids = descendants();
    for (pid_t pid : pids) {
        std::fprintf(stderr, "[  TIMEOUT ] ending process %d the case started\n", static_cast<int>(pid));
        kill(pid, SIGTERM);
    }
    Clock::time_point until = Clock::now() + std::chrono::seconds(3);
    for (pid_t pid : pids) {
        while (running(pid) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (running(pid))
            kill(pid, SIGKILL);
    }
}

int boundFromEnvironment()
{
    const char *text = std::getenv("ZEL_TEST_CASE_SECONDS");
    if (!text || !*text)
        return -1;
    char *end = nullptr;
    long seconds = std::strtol(text, &end, 10);
    if (*end || seconds < 0 || seconds > 1000000) {
        std::fprintf(stderr, "ZEL_TEST_CASE_SECONDS=%s is no number of seconds; the bound stays %d s\n", text,
                     zeltest::kZelCaseSeconds);
        return -1;
    }
    return static_cast<int>(seconds);
}

class CaseWatch : public testing::EmptyTestEventListener {
public:
    CaseWatch() : m_fromEnvironment(boundFromEnvironment()), m_thread([this] { watch(); }) {}
    ~CaseWatch() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    static CaseWatch *instance;

    // A suite's own set-up and tear-down are watched as well as its cases.
    void OnTestSuiteStart(const testing::TestSuite &suite) override
    {
        arm(std::string(suite.name()) + " (its set-up)");
    }
    void OnTestStart(const testing::TestInfo &info) override
    {
        arm(std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const testing::TestInfo &info) override
    {
        arm(std::string(info.test_suite_name()) + " (after " + info.name() + ")");
    }
    void OnTestSuiteEnd(const testing::TestSuite &) override { disarm(); }

    void setBound(int seconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fromEnvironment < 0)
            m_bound = seconds;
        m_wake.notify_all();
    }

private:
    void arm(const std::string &what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_what = what;
        m_start = Clock::now();
        m_bound = m_fromEnvironment >= 0 ? m_fromEnvironment : zeltest::kZelCaseSeconds;
        m_armed = m_bound > 0;
        m_wake.notify_all();
    }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        m_wake.notify_all();
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            Clock::time_point deadline = m_start + std::chrono::seconds(m_bound);
            if (Clock::now() < deadline) {
                m_wake.wait_until(lock, deadline);
                continue;
            }
            std::fprintf(stderr,
                         "\n[  TIMEOUT ] %s ran past its bound of %d s and is ended "
                         "(ZEL_TEST_CASE_SECONDS, support/tests/case_bound.h)\n",
                         m_what.c_str(), m_bound);
            std::fflush(stdout);
            endStartedPrograms();
            std::fflush(stderr);
            std::_Exit(124);
        }
    }

    const int m_fromEnvironment;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what;
    Clock::time_point m_start;
    int m_bound = 0;
    bool m_armed = false;
    bool m_quit = false;
    std::thread m_thread;
};

CaseWatch *CaseWatch::instance = nullptr;

}  // namespace

void zeltest::setCaseBound(int seconds)
{
    if (CaseWatch::instance)
        CaseWatch::instance->setBound(seconds);
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the cases runs none: no watch, and no thread.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    CaseWatch::instance = new CaseWatch;
    // GoogleTest owns the listener from here and deletes it at exit.
    testing::UnitTest::GetInstance()->listeners().Append(CaseWatch::instance);
    return RUN_ALL_TESTS();
}
