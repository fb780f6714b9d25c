// Host bytes per second through the ANSI/VT engine with drawing (the terminal
// of zel-replay: a VT220 of 24 x 80 over the window layer's offscreen frame),
// beside libvterm (package libvterm-dev) on the same streams in the same run,
// 80 columns wide: dense
// ASCII text, SGR-heavy colour text, cursor motion, line feeds scrolling a
// region with lines inserted and deleted, and UTF-8 text with CJK.
//
// BM_ZelVt follows the session's host-data path: the host is read in chunks
// of 1024 bytes, a full chunk holds the screen's drawing, and the update tick
// (every 10 ms) repaints the held screen once; the stream's end is drawn
// before the clock stops. BM_ZelVtDrawnPerBurst draws every 4 KiB burst as it
// comes, the path of a host that sends less than a chunk at a time.
//
// BM_LibVTerm is libvterm parsing into its cell screen and nothing more: no
// damage callback, nothing read back, nothing drawn. BM_LibVTermReadBack adds
// what a drawer of libvterm pays before its first pixel: the damage of each
// 4 KiB burst, merged, and every damaged cell read back.
//
// The program needs the terminal, window-layer and libvterm libraries; it is
// built as that when ZEL_BENCH_VT is defined (see the README), else it only
// says so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifdef ZEL_BENCH_VT

#include <algorithm>
#include <chrono>
#include <cstdlib>

extern "C" {
#include <vterm.h>
}

#include "session/app_read_chunk.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;
constexpr size_t kStreamBytes = 1 << 20;
constexpr size_t kBurst = 4096;
constexpr size_t kChunk = kAppReadChunk;
constexpr auto kTick = std::chrono::milliseconds(10);

std::string denseAscii()
{
    std::string s;
    const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789 !\"#$%&'()*+,-./:<=>?@[]";
    // Full rows: the last character of each stands in the last column
    // (deferred wrap) before the line's end.
    while (s.size() < kStreamBytes)
        s += line.substr(0, kCols) + "\r\n";
    return s;
}

std::string sgrHeavy()
{
    std::string s;
    int colour = 0;
    while (s.size() < kStreamBytes) {
        for (int word = 0; word < 8; ++word) {
            s += "\x1b[1;3" + std::to_string(1 + colour % 7) + "mword\x1b[0m \x1b[4;4" + std::to_string(colour % 8) +
                "mtext\x1b[m ";
            ++colour;
        }
        s += "\r\n";
    }
    return s;
}

std::string regionScroll()
{
    std::string s = "\x1b[2;23r\x1b[23;1H";
    int n = 0;
    while (s.size() < kStreamBytes) {
        s += "scrolling inside the region, one line at a time\r\n";
        // Lines inserted and deleted inside the region, as an editor does.
        if (++n % 8 == 0)
            s += "\x1b[5;1H\x1b[2L\x1b[12;1H\x1b[2M\x1b[23;1H";
    }
    return s;
}

// A full-screen program's updates: short texts at addressed positions.
std::string cursorMotion()
{
    std::string s;
    int n = 0;
    while (s.size() < kStreamBytes) {
        int row = 1 + (n * 7) % kRows, col = 1 + (n * 13) % (kCols - 10);
        s += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + std::to_string(n % 1000) + " ";
        ++n;
    }
    return s;
}

// UTF-8 text of Chinese characters (two cells each) and Latin words.
std::string cjkText()
{
    std::string s;
    int n = 0;
    while (s.size() < kStreamBytes) {
        for (int i = 0; i < 30; ++i) {
            // Some 3,000 characters, about what running Chinese text uses.
            unsigned cp = 0x4e00 + static_cast<unsigned>((n * 31 + i * 7) % 3000);
            s += static_cast<char>(0xe0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            s += static_cast<char>(0x80 | (cp & 0x3f));
        }
        s += " text \r\n";
        ++n;
    }
    return s;
}

struct ZelTerminal {
    te_s *te = nullptr;
    std::string replies;  // what the terminal sent to its headless host

    static void recordReply(te_s *te, const unsigned char *bytes, int count)
    {
        auto *self = static_cast<ZelTerminal *>(te->host.context);
        // Kept short: the streams ask nothing, and a long run must not grow it.
        if (self->replies.size() < 4096)
            self->replies.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
    }

    ZelTerminal()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 0);
        static char name[] = "bench_vt";
        static char *argv[] = {name, nullptr};
        winsetargs(1, argv);
        // Headless: a window without a session, main window or view, and a
        // host that records the terminal's replies.
        pgl_s *pgl = wininit(nullptr);
        winopen(pgl, nullptr, kCols * 8 + 10, kRows * 13 + 4);
        te_host host{};
        host.context = this;
        host.send = recordReply;
        te = TECreate(&host, wingethwnd(pgl));
        TESetEmulation(te, EM_VT220);
        vsetsize(te, kRows, kCols, 1);
        te->mbmode = 1;  // UTF-8 host bytes
    }

    // The update tick: a held screen is released and repainted once.
    void tick()
    {
        if (!te->vidhold)
            return;
        vidsethold(te, 0);
        vredraw(te);
        vidsync(te);
    }

    void feed(const std::string &stream)
    {
        auto lastTick = std::chrono::steady_clock::now();
        for (size_t at = 0; at < stream.size(); at += kChunk) {
            size_t end = std::min(stream.size(), at + kChunk);
            if (end - at == kChunk)
                vidsethold(te, 1);
            for (size_t i = at; i < end; ++i)
                ttyout(te, static_cast<unsigned char>(stream[i]));
            auto now = std::chrono::steady_clock::now();
            if (now - lastTick >= kTick) {
                tick();
                lastTick = now;
            }
        }
        ttflush(te);
        vidsync(te);
        tick();
    }

    void feedDrawingEachBurst(const std::string &stream)
    {
        for (size_t at = 0; at < stream.size(); at += kBurst) {
            size_t end = std::min(stream.size(), at + kBurst);
            for (size_t i = at; i < end; ++i)
                ttyout(te, static_cast<unsigned char>(stream[i]));
            vidsync(te);
        }
    }
};

ZelTerminal &zelTerminal()
{
    static ZelTerminal terminal;
    return terminal;
}

// libvterm's damaged cells are read back as a drawer would read them.
int vtermDamage(VTermRect rect, void *user)
{
    VTermScreen *screen = static_cast<VTermScreen *>(user);
    VTermScreenCell cell;
    for (int r = rect.start_row; r < rect.end_row; ++r)
        for (int c = rect.start_col; c < rect.end_col; ++c)
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    return 1;
}

struct LibVTerm {
    VTerm *vt;
    VTermScreen *screen;
    VTermScreenCallbacks callbacks{};
    bool readBack;

    explicit LibVTerm(bool readBackDamage) : readBack(readBackDamage)
    {
        vt = vterm_new(kRows, kCols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        if (readBack) {
            callbacks.damage = vtermDamage;
            vterm_screen_set_callbacks(screen, &callbacks, screen);
            // Damage is collected per burst, as a drawer that flushes would.
            vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        }
        vterm_screen_reset(screen, 1);
    }
    ~LibVTerm() { vterm_free(vt); }

    void feed(const std::string &stream)
    {
        for (size_t at = 0; at < stream.size(); at += kBurst) {
            size_t end = std::min(stream.size(), at + kBurst);
            vterm_input_write(vt, stream.data() + at, end - at);
            if (readBack)
                vterm_screen_flush_damage(screen);
        }
    }
};

const std::string &streamOf(int which)
{
    static const std::string streams[] = {denseAscii(), sgrHeavy(), cursorMotion(), regionScroll(), cjkText()};
    return streams[which];
}

// Feeds the stream of the benchmark's argument once per iteration.
template <typename Feed> void runStream(benchmark::State &state, Feed feed)
{
    const std::string &stream = streamOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        feed(stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void BM_ZelVt(benchmark::State &state)
{
    runStream(state, [](const std::string &s) { zelTerminal().feed(s); });
}

void BM_ZelVtDrawnPerBurst(benchmark::State &state)
{
    runStream(state, [](const std::string &s) { zelTerminal().feedDrawingEachBurst(s); });
}

void BM_LibVTerm(benchmark::State &state)
{
    LibVTerm terminal(false);
    runStream(state, [&terminal](const std::string &s) { terminal.feed(s); });
}

void BM_LibVTermReadBack(benchmark::State &state)
{
    LibVTerm terminal(true);
    runStream(state, [&terminal](const std::string &s) { terminal.feed(s); });
}

// Stream 0 dense ASCII, 1 SGR-heavy colour text, 2 cursor motion, 3 region
// scrolling with IL/DL, 4 UTF-8 with CJK; all 80 columns wide.
BENCHMARK(BM_ZelVt)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZelVtDrawnPerBurst)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibVTerm)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibVTermReadBack)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The width change of a full scrollback: 10,000 ring rows of a listing,
// switched between 132 and 80 columns as a resize does; a host's DECCOLM
// (CSI ? 3 h / l) pays the same re-layout. The argument is the listing's
// longest line: 120 (lines of 12 to 120 characters, the longer ones wrapped
// at 80 columns, so every switch lays the ring out again) or 80 (every line
// fits both widths, so a switch leaves the ring rows where they lie). The
// peer is the same pass as a plain copy: the ring's rows copied one by one
// into a new block of the same size.
te_s *ringTerminal(int longest)
{
    static int fed = -1;
    ZelTerminal &terminal = zelTerminal();
    te_s *te = terminal.te;
    if (fed != longest) {
        vsetsize(te, kRows, 132, 1);
        std::string listing;
        for (int i = 0; listing.size() < 4u << 20; ++i) {
            int length = (i * 37) % (longest + 1);
            std::string line = "-rw-r--r-- 1 user user " + std::to_string(i * 977) + " Dec 15 file" + std::to_string(i);
            while (static_cast<int>(line.size()) < length)
                line += " and more text of the listing";
            listing += line.substr(0, static_cast<size_t>(std::max(length, 12))) + "\r\n";
        }
        terminal.feed(listing);
        fed = longest;
    }
    return te;
}

void BM_ScrollbackRelayout(benchmark::State &state)
{
    te_s *te = ringTerminal(static_cast<int>(state.range(0)));
    int width = 132;
    for (auto _ : state) {
        width = width == 132 ? 80 : 132;
        vsetsize(te, kRows, width, 1);
    }
    vsetsize(te, kRows, 132, 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["ring rows"] = te->sbcount;
}

void BM_ScrollbackPlainCopy(benchmark::State &state)
{
    te_s *te = ringTerminal(static_cast<int>(state.range(0)));
    const size_t rowCells = 132;
    for (auto _ : state) {
        auto *block = static_cast<chattr *>(std::malloc(static_cast<size_t>(te->sbrows) * rowCells * sizeof(chattr)));
        for (int i = 0; i < te->sbcount; ++i)
            std::memcpy(block + static_cast<size_t>(i) * rowCells, te->sbrowp[i],
                        static_cast<size_t>(te->sbwidth) * sizeof(chattr));
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["ring rows"] = te->sbcount;
}

// DECCOLM from the host, set and reset in turn, after the listing.
void BM_DeccolmSwitch(benchmark::State &state)
{
    te_s *te = ringTerminal(static_cast<int>(state.range(0)));
    bool wide = te->cols == 132;
    for (auto _ : state) {
        wide = !wide;
        for (unsigned char byte : std::string(wide ? "\x1b[?3h" : "\x1b[?3l"))
            ttyout(te, byte);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["ring rows"] = te->sbcount;
}

BENCHMARK(BM_ScrollbackRelayout)->Arg(120)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollbackPlainCopy)->Arg(120)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeccolmSwitch)->Arg(120)->Arg(80)->Unit(benchmark::kMillisecond);

// Writes the three streams as dense.bin, sgr.bin and region.bin into a
// folder, for measuring instructions per byte with zel-replay under valgrind
// (tools/vt-instructions.sh).
int writeStreams(const char *folder)
{
    const char *names[] = {"dense.bin", "sgr.bin", "cursor.bin", "region.bin", "cjk.bin"};
    for (int i = 0; i < 5; ++i) {
        std::string path = std::string(folder) + "/" + names[i];
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return 1;
        const std::string &stream = streamOf(i);
        std::fwrite(stream.data(), 1, stream.size(), file);
        if (std::fclose(file))
            return 1;
    }
    return 0;
}

// Feeds one file through libvterm once, in 4 KiB bursts, for counting its
// instructions under callgrind beside zel-replay's (a run over an empty file
// is the base to subtract).
int vtermFeedFile(const char *path, bool readBack)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return 1;
    std::string stream;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        stream.append(buffer, n);
    std::fclose(file);
    LibVTerm terminal(readBack);
    terminal.feed(stream);
    return 0;
}

}  // namespace

#else

namespace {

void BM_VtNotLinked(benchmark::State &state)
{
    for (auto _ : state) {
    }
    state.SetLabel("built without the terminal and libvterm: define ZEL_BENCH_VT and link them");
}
BENCHMARK(BM_VtNotLinked);

}  // namespace

#endif

int main(int argc, char **argv)
{
#ifdef ZEL_BENCH_VT
    if (argc == 3 && !std::strcmp(argv[1], "--write-streams"))
        return writeStreams(argv[2]);
    if (argc >= 3 && !std::strcmp(argv[1], "--vterm-feed"))
        return vtermFeedFile(argv[2], argc == 4 && !std::strcmp(argv[3], "--read-back"));
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
