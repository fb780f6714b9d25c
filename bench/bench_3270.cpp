// One 3270 Erase/Write record parsed and drawn: a 27 x 132 screen (Erase/Write
// Alternate on a 3278-5) of 108 fields and a 24 x 80 one of 96 fields, beside
// s3270 taking the same records from a loopback TN3270 host that this program
// starts on 127.0.0.1 (s3270 keeps the screen in memory and draws nothing).
//
// Each record alternates between two screens that share their labels and
// differ in the data of every input field, as consecutive answers of one
// application do.
//
// BM_Zel3270Drawn: the record through the engine's entry as the session
// hands it on, then the flush point (the render step) over the window
// layer's offscreen frame. BM_Zel3270Parsed: the same engine without a
// window, so nothing is drawn. BM_S3270: batches of 16 records, then a
// Telnet timing mark whose answer says s3270 has taken them all; the time
// reported is the batch's divided by 16.
//
// BM_Zel3270DrawnPlain: drawn with the text pictures off, every glyph
// through the font driver as before they were kept (graphics/text_pictures.h).
//
// With --records N [--size 24x80|27x132] [--no-draw|--s3270|--plain-text] the program
// only plays N records (after one first record that sizes the screen) and
// exits: bench_3270_instructions.sh runs that under callgrind for the
// instruction counts. ZEL_S3270_PREFIX, when set, is put before the s3270
// command (blank-separated words), so that callgrind can run it too.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/text_pictures.h"
#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "src/lib/pgl/pgl_window.h"
#include "tools/ibm-tool/ibm_tool_frame.h"
#include "tools/ibm-tool/ibm_tool_script.h"

namespace {

// The 6-bit codes of 12-bit buffer addresses and of field attributes.
constexpr uint8_t kCode[64] = {0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C,
                               0x4D, 0x4E, 0x4F, 0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
                               0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
                               0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0xF0, 0xF1, 0xF2, 0xF3,
                               0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};

constexpr uint8_t kProtected = 0x60, kUnprotected = 0x40;

uint8_t ebcdic(char c)
{
    if (c >= 'A' && c <= 'I')
        return static_cast<uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R')
        return static_cast<uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z')
        return static_cast<uint8_t>(0xE2 + (c - 'S'));
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(0xF0 + (c - '0'));
    return c == '.' ? 0x4B : c == ':' ? 0x7A : 0x40;
}

struct Shape {
    const char *name;
    int rows, cols, model;  // the engine's model number (s3270's 3278-(model+1))
};
constexpr Shape kShapes[] = {{"24x80", 24, 80, 1}, {"27x132", 27, 132, 4}};

// Two fields per half row: a protected label, then an input field with data
// up to the next label.
std::vector<uint8_t> eraseWrite(const Shape &shape, int variant)
{
    std::vector<uint8_t> r{static_cast<uint8_t>(shape.model == 1 ? 0xF5 : 0x7E), 0xC3};
    const int half = shape.cols / 2, label = shape.cols == 80 ? 12 : 20;
    for (int row = 0; row < shape.rows; ++row) {
        for (int h = 0; h < 2; ++h) {
            const int at = row * shape.cols + h * half;
            r.push_back(0x11);
            r.push_back(kCode[(at >> 6) & 63]);
            r.push_back(kCode[at & 63]);
            r.push_back(0x1D);
            r.push_back(kProtected);
            char text[64];
            std::snprintf(text, sizeof text, "FIELD %02d.%d:", row, h);
            for (int i = 0; i < label - 2 && text[i]; ++i)
                r.push_back(ebcdic(text[i]));
            const int input = at + label;
            r.push_back(0x11);
            r.push_back(kCode[(input >> 6) & 63]);
            r.push_back(kCode[input & 63]);
            r.push_back(0x1D);
            r.push_back(kUnprotected);
            if (row == 0 && h == 0)
                r.push_back(0x13);
            const int data = half - label - 2;
            for (int i = 0; i < data; ++i)
                r.push_back(ebcdic(static_cast<char>('0' + (row * 7 + h * 3 + i + variant * 5) % 10 +
                                                     (i % 4 == 3 ? 'A' - '0' + variant : 0))));
        }
    }
    return r;
}

// The 3270 engine as zel-3270 runs it, with or without the offscreen frame.
struct Engine {
    ibmtool::Frame frame;
    ibmtool::RecordingHost host;
    te3270 *te = nullptr;
    std::vector<uint8_t> records[2];
    int next = 0;

    Engine(const Shape &shape, bool drawn)
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static bool app = (winfreepgl(wininit(nullptr)), true);
        (void)app;
        if (drawn) {
            ibmtool::openFrame(&frame);
            font_setFontSizeCalc(frame.pgl, 1);
            winsetsize(frame.pgl, 80 * 8, 26 * 16);
        }
        te = TE3270Init(nullptr, frame.hwnd);
        frame.te = te;
        te->owner = &host;
        te->host = &host.table;
        te->ModelNumber = shape.model;
        get_ttype(te, shape.model, 0);
        init_screen(te);
        initscr(te, 0);
        records[0] = eraseWrite(shape, 0);
        records[1] = eraseWrite(shape, 1);
        play();
        if (frame.pgl) {
            winsetsize(frame.pgl, te->ScreenCols * te->cell_w, (te->ScreenRows + 2) * te->cell_h);
            sizewnd(te, 0, 0);
            update_screen_now(te);
        }
        play();
    }
    ~Engine()
    {
        frame.te = nullptr;
        TE3270Destroy(te);
        if (frame.pgl)
            winfreepgl(frame.pgl);
    }
    void play()
    {
        const std::vector<uint8_t> &record = records[next];
        next ^= 1;
        te->RecordComplete = 1;
        int sent = 0;
        emu_output(te, te->EngineModel, record.data(), static_cast<int>(record.size()), nullptr, &sent);
        if (frame.pgl)
            fws_render(te);
    }
};

// s3270 connected to a loopback TN3270 host (TTYPE, EOR and BINARY agreed).
class S3270Peer {
public:
    explicit S3270Peer(const Shape &shape)
    {
        for (int variant = 0; variant < 2; ++variant) {
            for (uint8_t byte : eraseWrite(shape, variant)) {
                framed_[variant].push_back(byte);
                if (byte == 0xFF)
                    framed_[variant].push_back(0xFF);
            }
            framed_[variant].push_back(0xFF);
            framed_[variant].push_back(0xEF);
        }
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listen_, 1) != 0 || getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        const std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        const std::string model = "3278-" + std::to_string(shape.model + 1);
        std::vector<std::string> words;
        if (const char *prefix = std::getenv("ZEL_S3270_PREFIX")) {
            std::istringstream in(prefix);
            for (std::string word; in >> word;)
                words.push_back(word);
        }
        for (const char *word : {"s3270", "-model", model.c_str(), target.c_str()})
            words.emplace_back(word);
        int input[2];
        if (pipe(input) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], 0);
            close(input[1]);
            std::vector<char *> argv;
            for (std::string &word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        stdin_ = input[1];
        pollfd wait{listen_, POLLIN, 0};
        if (pid_ < 0 || poll(&wait, 1, 60000) != 1)
            return;
        conn_ = accept(listen_, nullptr, nullptr);
        ready_ = conn_ >= 0 && negotiate();
    }
    ~S3270Peer()
    {
        if (stdin_ >= 0) {
            // s3270 ends at the end of its script input.
            close(stdin_);
        }
        if (conn_ >= 0)
            close(conn_);
        if (listen_ >= 0)
            close(listen_);
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                usleep(50000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGTERM);
                waitpid(pid_, &status, 0);
            }
        }
    }
    S3270Peer(const S3270Peer &) = delete;
    S3270Peer &operator=(const S3270Peer &) = delete;

    bool ready() const { return ready_; }

    // Sends `count` records and waits until s3270 has taken them.
    bool play(int count)
    {
        std::vector<uint8_t> batch;
        for (int i = 0; i < count; ++i) {
            batch.insert(batch.end(), framed_[next_].begin(), framed_[next_].end());
            next_ ^= 1;
        }
        const uint8_t mark[] = {0xFF, 0xFD, 0x06};
        batch.insert(batch.end(), mark, mark + 3);
        if (!sendAll(batch))
            return false;
        return await({{0xFF, 0xFB, 0x06}, {0xFF, 0xFC, 0x06}}, true);
    }

private:
    bool sendAll(const std::vector<uint8_t> &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(conn_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until one of `any` (or, with any == false, all of them) has come.
    bool await(const std::vector<std::vector<uint8_t>> &wanted, bool any)
    {
        const auto seen = [&](const std::vector<uint8_t> &what) {
            return std::search(in_.begin(), in_.end(), what.begin(), what.end()) != in_.end();
        };
        for (;;) {
            size_t found = 0;
            for (const auto &what : wanted)
                found += seen(what) ? 1 : 0;
            if (any ? found > 0 : found == wanted.size()) {
                in_.clear();
                return true;
            }
            pollfd wait{conn_, POLLIN, 0};
            if (poll(&wait, 1, 60000) != 1)
                return false;
            uint8_t buffer[4096];
            const ssize_t n = recv(conn_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            in_.insert(in_.end(), buffer, buffer + n);
        }
    }
    bool negotiate()
    {
        if (!sendAll({0xFF, 0xFD, 0x18}) || !await({{0xFF, 0xFB, 0x18}}, true))
            return false;
        if (!sendAll({0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0}) || !await({{0xFF, 0xFA, 0x18, 0x00}}, true))
            return false;
        return sendAll({0xFF, 0xFD, 0x19, 0xFF, 0xFB, 0x19, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00}) &&
            await({{0xFF, 0xFB, 0x19}, {0xFF, 0xFD, 0x19}, {0xFF, 0xFB, 0x00}, {0xFF, 0xFD, 0x00}}, false) && play(2);
    }

    std::vector<uint8_t> framed_[2];
    std::vector<uint8_t> in_;
    int listen_ = -1, conn_ = -1, stdin_ = -1, next_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

constexpr int kBatch = 16;

void BM_Zel3270Drawn(benchmark::State &state)
{
    Engine engine(kShapes[state.range(0)], true);
    for (auto _ : state)
        engine.play();
    state.SetLabel(kShapes[state.range(0)].name);
}

void BM_Zel3270DrawnPlain(benchmark::State &state)
{
    GdUseTextPictures(false);
    {
        Engine engine(kShapes[state.range(0)], true);
        for (auto _ : state)
            engine.play();
    }
    GdUseTextPictures(true);
    state.SetLabel(kShapes[state.range(0)].name);
}

void BM_Zel3270Parsed(benchmark::State &state)
{
    Engine engine(kShapes[state.range(0)], false);
    for (auto _ : state)
        engine.play();
    state.SetLabel(kShapes[state.range(0)].name);
}

void BM_S3270(benchmark::State &state)
{
    S3270Peer peer(kShapes[state.range(0)]);
    if (!peer.ready()) {
        state.SkipWithError("s3270 did not connect to the loopback host");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!peer.play(kBatch)) {
            state.SkipWithError("s3270 left");
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / kBatch);
    }
    state.SetLabel(kShapes[state.range(0)].name);
}

BENCHMARK(BM_Zel3270Drawn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zel3270DrawnPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zel3270Parsed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_S3270)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --records N: N records on one side, nothing measured, for callgrind.
int playOnly(int argc, char **argv)
{
    int records = 0;
    const Shape *shape = &kShapes[1];
    enum {
        Drawn,
        Parsed,
        Peer
    } side = Drawn;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--records" && i + 1 < argc)
            records = std::atoi(argv[++i]);
        else if (arg == "--size" && i + 1 < argc)
            shape = std::string(argv[++i]) == "24x80" ? &kShapes[0] : &kShapes[1];
        else if (arg == "--no-draw")
            side = Parsed;
        else if (arg == "--s3270")
            side = Peer;
        else if (arg == "--plain-text")
            GdUseTextPictures(false);
    }
    if (side == Peer) {
        S3270Peer peer(*shape);
        return peer.ready() && (records == 0 || peer.play(records)) ? 0 : 1;
    }
    Engine engine(*shape, side == Drawn);
    for (int i = 0; i < records; ++i)
        engine.play();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0)
            return playOnly(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
