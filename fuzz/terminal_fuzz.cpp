// The character terminal fed host bytes. The first byte picks the emulation
// (low five bits, over the emulations a session offers) and the host encoding
// (high three bits: UTF-8, three single-byte code pages, GB2312, Big5,
// Shift-JIS, Shift-JIS decoded at drawing); the rest is what the host sends,
// fed as a session reads it: in chunks of 1024 bytes, a full chunk holding
// the drawing until the chunk after it. The cursor stays on the screen.
//
// One terminal record serves every input, reset to the emulation's power-on
// state, 24 x 80 (or the emulation's 25 lines), an empty scrollback ring and
// a clear screen before each: making a record reads its tables and fonts,
// which costs more than most inputs. So a finding may need what earlier
// inputs left (pages, titles); when its input alone runs clean, run the
// corpus it came from in one process (terminal_fuzz -runs=0 DIR runs every
// input of DIR once).
#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

size_t g_replyBytes = 0;
constexpr int kRingRows = 64;

void countReplies(te_s *, const unsigned char *, int count)
{
    if (count < 0) {
        std::fprintf(stderr, "terminal_fuzz: reply of %d bytes\n", count);
        std::abort();
    }
    g_replyBytes += size_t(count);
}

// A new terminal record reads its tables from the code-page file, a scan of a
// megabyte for each: without the file it takes the built-in ones, and the
// harness sets the host code page itself.
const char *noCodePageFile(te_s *, int)
{
    return "";
}

// Every distinct emulation a session can be set to.
std::vector<int> emulations()
{
    std::vector<int> ids;
    for (int i = 0; i < terminal_count; ++i)
        if (terminals[i] && std::find(ids.begin(), ids.end(), terminals[i]) == ids.end())
            ids.push_back(terminals[i]);
    return ids;
}

struct Encoding {
    int mbmode;
    const char *codePage;  // the host code page of a single-byte encoding
};
const Encoding kEncodings[8] = {
    {1, nullptr},
    {0, "STD 437 MS-DOS Latin US"},
    {0, "STD 1252 Windows Latin 1"},
    {0, "STD ISO 8859-5"},
    {2, nullptr},
    {3, nullptr},
    {4, nullptr},
    {0x14, nullptr},
};

// The cursor may stand on a status line below the screen's rows (a Wyse host
// message in progress writes there), never beyond it.
void check(te_s *te, const char *when)
{
    bool badStatus =
        te->statrows < 0 || te->statrows > 1 || (te->statrows && (te->rows >= TE_MAXROWS || !te->rowp[te->rows]));
    bool bad = te->rows < 1 || te->rows > TE_MAXROWS || te->cols < 1 || te->cols > TE_MAXCOLS || te->crow < 0 ||
        te->crow >= te->rows + (badStatus ? 0 : te->statrows) || te->ccol < 0 || te->ccol >= te->cols;
    if (bad) {
        std::fprintf(stderr, "terminal_fuzz: %s: %d x %d screen, cursor %d,%d\n", when, te->rows, te->cols, te->crow,
                     te->ccol);
        std::abort();
    }
}

void emptyRing(te_s *te)
{
    te->sbcount = 0;
    te->sbhead = -1;
}

// The host code pages, loaded once from the generated file.
struct CodePages {
    uint16_t *tables[8] = {};
};

const CodePages &codePages()
{
    static CodePages pages = [] {
        CodePages loaded;
        const char *path = ZEL_TCS_DATA_DIR "/codepage.dat";
        // The double-byte and Unicode tables are shared by every terminal.
        if (TCS_UnicodeInit(path) != 0)
            std::abort();
        for (int i = 0; i < 8; ++i)
            if (kEncodings[i].codePage)
                loaded.tables[i] = static_cast<uint16_t *>(TCSLoadTbl(TCS_CP_TO_TCS, path, kEncodings[i].codePage));
        return loaded;
    }();
    return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<int> ids = [] {
        codePages();
        return emulations();
    }();
    if (size < 1)
        return 0;
    int id = ids[size_t(data[0] & 0x1f) % ids.size()];
    int encoding = data[0] >> 5;

    // One record for every input: a new one costs more than the bytes of a
    // typical input. The reset a host or a user can ask for brings it back.
    static te_s *te = [] {
        te_host host = {};
        host.send = countReplies;
        host.codepage_path = noCodePageFile;
        te_s *made = TECreate(&host, nullptr);
        // A short ring: scrolling into it and re-flowing it are still
        // explored, without copying thousands of rows for every input.
        if (made && made->sbrowp) {
            sbrelease(made);
            sbinit(made, kRingRows);
        }
        return made;
    }();
    if (!te)
        std::abort();
    if (te->vidhold)
        vidsethold(te, 0);
    // A Wyse host can route its bytes to the auxiliary port (ESC d !), and
    // no reset turns that off: left on, every later input would reach no
    // emulation. Routing off is the state of a new record.
    setaux(te, 10);
    // The ring starts empty, as in a new record, so that a reset out of 132
    // columns or a status line re-flows only the screen, and an input finds
    // no rows that an earlier one scrolled off.
    emptyRing(te);
    TESetEmulation(te, id);
    emptyRing(te);
    // An emulation with a fixed number of lines (24 or 25) is at its own size
    // after the reset; the others keep the lines the last input set and go
    // back to 24 x 80, without re-flowing what that input left: the host's
    // own size changes (DECCOLM, DECSLPP) re-flow as they do in use. Forcing
    // 24 lines on a 25-line emulation would cost two re-layouts per input.
    if (!(te->capab & 0x3) || te->cols != 80)
        _vsetsize(te, 24, 80, 0, 0);
    vclear(te);
    te->mbmode = kEncodings[encoding].mbmode;
    if (const uint16_t *table = codePages().tables[encoding])
        std::memcpy(te->incp, table, TCSTableSize(TCS_CP_TO_TCS));
    check(te, "after set-up");

    constexpr size_t kChunk = 1024;
    for (size_t at = 1; at < size; at += kChunk) {
        size_t end = std::min(size, at + kChunk);
        if (end - at == kChunk)
            vidsethold(te, 1);
        else if (te->vidhold)
            vidsethold(te, 0);
        for (size_t i = at; i < end; ++i)
            ttyout(te, data[i]);
        check(te, "after host bytes");
    }
    if (te->vidhold) {
        vidsethold(te, 0);
        vredraw(te);
    }
    vidsync(te);
    return 0;
}
