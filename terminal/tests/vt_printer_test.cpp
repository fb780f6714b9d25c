// Printer-controller mode of the VT family: host bytes in, what the host's
// print job receives out.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/te.h"
#include "terminal/te_print.h"

namespace {

// A terminal whose print jobs are recorded, one string per job.
struct ControllerHost {
    std::vector<std::string> jobs;
    int handle = 0;
    te_s *te = nullptr;

    static ControllerHost &of(te_s *t) { return *static_cast<ControllerHost *>(t->host.context); }

    ControllerHost()
    {
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        te_host host{};
        host.context = this;
        host.print_open = [](te_s *t) -> printjob * {
            of(t).jobs.emplace_back();
            return reinterpret_cast<printjob *>(&of(t).handle);
        };
        host.print_write = [](te_s *t, printjob *, int byte) {
            of(t).jobs.back() += static_cast<char>(byte);
            return true;
        };
        host.print_close = [](te_s *, printjob *) {};
        te = TECreate(&host, nullptr);
        TESetEmulation(te, EM_VT220);
        te->prcur = 0;
        te->prch[0].type = 4;  // the host's print job
    }
    ~ControllerHost() { TEDestroy(te); }
    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
    }
};

// An escape that only looks like the start of CSI 4 i reaches the printer as
// the host sent it.
TEST(PrinterController, UnfinishedStopSequencesReachThePrinterAsSent)
{
    struct Case {
        const char *name;
        std::string bytes, printed;
    } cases[] = {
        {"CSI 6 z", "\x1b[5iA\x1b[6zB\x1b[4i", "A\x1b[6zB"},
        {"CSI 8 m", "\x1b[5iA\x1b[8mB\x1b[4i", "A\x1b[8mB"},
        {"CSI 4 m", "\x1b[5iA\x1b[4mB\x1b[4i", "A\x1b[4mB"},
        {"CSI 5 m", "\x1b[5iA\x1b[5mB\x1b[4i", "A\x1b[5mB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHost h;
        h.feed(c.bytes);
        ASSERT_EQ(h.jobs.size(), 1u);
        EXPECT_EQ(h.jobs[0], c.printed);
    }
}

// A stop begun in one job and cut off by closing the channel is not carried
// into the next job.
TEST(PrinterController, ANewJobStartsWithAnEmptyFilter)
{
    ControllerHost h;
    h.feed("\x1b[5iA\x1b[4");
    setprint(h.te, 0);
    h.feed("\x1b[5iB\x1b[4i");
    ASSERT_EQ(h.jobs.size(), 2u);
    EXPECT_EQ(h.jobs[1], "B");
}

}  // namespace
