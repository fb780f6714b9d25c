// A host's print stream in printer-controller mode, from the host bytes
// through the terminal's printer filter and print channel to where the
// channel prints: the session's print job, a text or binary file, or the
// capture (into the job, as text, raw, or as character names).
//
// Input: byte 0 chooses the destination (bits 0-1), the emulation (bits
// 2-3: VT220, VT220 7-bit, VT100, VT52), the file's binary flag or the
// capture's mode (bits 4-5) and the 7-bit mask of the capture (bit 6); the
// rest is what the host sends after it started controller mode (ESC [ 5 i,
// on the VT52 ESC W).
//
// Checks: controller mode ends at exactly the byte where a small decoder of
// the harness sees its end (ESC [ 4 i, 6 i or 8 i, with CSI for ESC [ on an
// 8-bit VT, ESC X on the VT52), or stays on to the end of the input; nothing
// of it reaches the screen; and the destination receives every other byte in
// order, a started end sequence that did not end replayed as received (not to
// the capture, which takes single bytes only), with only what the
// destination drops taken out: carriage returns of a text file, CR, NUL and
// DEL of a text capture (7 bits when masked), or each byte as its name.
//
// One terminal record serves every input, its emulation set again before
// each; files are written in the harness's scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "support/escaped_strings.h"
#include "support/key_names.h"
#include "terminal/te.h"
#include "terminal/te_geometry.h"
#include "terminal/te_host.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

namespace {

[[noreturn]] void fail(const char *what, size_t at)
{
    std::fprintf(stderr, "print_fuzz: %s (byte %zu of the stream)\n", what, at);
    std::abort();
}

std::string g_printed;
int g_jobs = 0;
int g_jobHandle = 0;

const char *filesFolder(te_s *)
{
    return fuzz::scratchFolder().c_str();
}

te_s *terminal()
{
    static te_s *te = [] {
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        te_host host{};
        host.print_open = [](te_s *) -> printjob * {
            ++g_jobs;
            return reinterpret_cast<printjob *>(&g_jobHandle);
        };
        host.print_write = [](te_s *, printjob *, int byte) {
            g_printed += static_cast<char>(byte);
            return true;
        };
        host.print_close = [](te_s *, printjob *) {};
        host.files_folder = filesFolder;
        host.now_ms = [](te_s *) -> int64_t { return 1000; };
        te_s *made = TECreate(&host, nullptr);
        if (!made)
            std::abort();
        return made;
    }();
    return te;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string screenText(te_s *te)
{
    std::string text;
    for (int r = 0; r < te->rows; ++r)
        for (int c = 0; c < te->cols; ++c)
            text += static_cast<char>(te->rowp[r][c] & 0xff);
    return text;
}

// What the printer-controller filter passes on, and where the mode ends
// (the index of its last byte, or the stream's size when it does not).
struct Decoded {
    std::vector<std::string> pieces;  // single bytes, and replays as one piece
    size_t end;
};

Decoded decode(const std::string &stream, bool vt52, bool eightBit)
{
    Decoded out{{}, stream.size()};
    int state = 0;
    std::string pending;
    for (size_t i = 0; i < stream.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(stream[i]);
        for (bool again = true; again;) {
            again = false;
            switch (state) {
            case 0:
                if (b == 0x1b) {
                    state = 1;
                } else if (b == 0x9b && eightBit && !vt52) {
                    state = 2;
                    pending = "\x1b[";
                } else {
                    out.pieces.emplace_back(1, static_cast<char>(b));
                }
                break;
            case 1:
                if (vt52 && b == 'X') {
                    out.end = i;
                    return out;
                }
                if (!vt52 && b == '[') {
                    state = 2;
                    pending = "\x1b[";
                    break;
                }
                state = 0;
                out.pieces.emplace_back("\x1b");
                out.pieces.emplace_back(1, static_cast<char>(b));
                break;
            case 2:
                if (b == '4' || b == '6' || b == '8') {
                    state = 3;
                    pending += static_cast<char>(b);
                    break;
                }
                state = 0;
                out.pieces.push_back(pending);
                again = true;
                break;
            case 3:
                if (b == 'i') {
                    out.end = i;
                    return out;
                }
                state = 0;
                out.pieces.push_back(pending);
                again = true;
                break;
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    te_s *te = terminal();
    static const int kEmulations[4] = {EM_VT220, EM_VT220_7, EM_VT100, EM_VT52};
    const int destination = data[0] & 3;
    const int variant = (data[0] >> 4) & 3;
    const bool masked = (data[0] & 0x40) != 0;

    // Routing to the auxiliary port off and the printer filter idle, as in a
    // new record. (Neither the reset nor the end of a channel clears the
    // filter: an end sequence begun before a reset would be replayed into
    // the next controller mode's output.)
    setaux(te, 10);
    TESetEmulation(te, kEmulations[(data[0] >> 2) & 3]);
    te->rqsbuf[0] = 0;
    te->mbmode = 0;
    te->mask7 = 0;
    const bool vt52 = isSubtype(te, VT_SUB_VT52);
    const bool eightBit = te->vtlevel == 2;

    const std::string file = fuzz::scratchFolder() + "/printed";
    std::remove(file.c_str());
    g_printed.clear();
    g_jobs = 0;
    te->prcur = 0;
    prchannel &channel = te->prch[0];
    channel.options = 0;
    channel.holdstop = 0;
    channel.stopmode = 0;
    channel.fileflags = 0x2;
    lsetstr(&channel.name, "printed");
    te->camode = 0;
    te->captflags = 0;
    te->mask7def = 0;
    switch (destination) {
    case 0: channel.type = 4; break;
    case 1:
    case 2:
        channel.type = destination;
        if (variant & 1)
            channel.fileflags |= 0x10;
        break;
    default:
        channel.type = 6;
        te->camode = 4;
        te->captflags = variant == 1 ? 0x10 : variant == 2 ? 0x20 : 0;
        te->mask7def = masked;
        break;
    }

    for (unsigned char b : std::string(vt52 ? "\x1bW" : "\x1b[5i"))
        ttyout(te, b);
    if (!(channel.state & 4))
        fail("controller mode did not start", 0);
    const std::string before = screenText(te);

    const std::string stream(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t ended = stream.size();
    for (size_t i = 0; i < stream.size(); ++i) {
        ttyout(te, static_cast<unsigned char>(stream[i]));
        if (!(channel.state & 4)) {
            ended = i;
            break;
        }
    }
    if (screenText(te) != before)
        fail("controller mode showed something", ended);
    setprint(te, 0);
    setcapt(te, 0);

    const Decoded expected = decode(stream, vt52, eightBit);
    if (ended != expected.end)
        fail("controller mode ended elsewhere than its end sequence", ended);
    std::string wanted;
    for (const std::string &piece : expected.pieces) {
        if (channel.type == 6) {
            if (piece.size() > 1)
                continue;  // the capture takes no replays
            unsigned char b = static_cast<unsigned char>(piece[0]);
            if (te->captflags & 0x20) {
                wanted += chname(b, 3);
            } else if (te->captflags & 0x10) {
                wanted += piece;
            } else if (b != 13 && b != 0 && b != 127) {
                wanted += static_cast<char>(masked ? b & 0x7f : b);
            }
        } else if (channel.type == 4 || (channel.fileflags & 0x10)) {
            wanted += piece;
        } else {
            for (char c : piece)
                if (c != '\r')
                    wanted += c;
        }
    }
    const std::string got = channel.type == 1 || channel.type == 2 ? readFile(file) : g_printed;
    if (got != wanted) {
        size_t at = 0;
        while (at < got.size() && at < wanted.size() && got[at] == wanted[at])
            ++at;
        std::fprintf(stderr, "print_fuzz: %zu bytes printed, %zu expected, first difference at %zu\n", got.size(),
                     wanted.size(), at);
        std::fprintf(stderr, "printed:  %s\nexpected: %s\n", strconv(got, 2).c_str(), strconv(wanted, 2).c_str());
        fail("the destination did not receive the stream", ended);
    }
    return 0;
}
