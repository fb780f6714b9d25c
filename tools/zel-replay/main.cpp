// zel-replay: runs a character terminal headless over the window layer with
// an offscreen frame, feeds it host bytes from a file or standard input, and
// prints the cursor and the screen rows (see --help).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "graphics/png_writer.h"
#include "rewrite/screen_host.h"
#include "rewrite/tav_screens.h"
#include "session/app_read_chunk.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/key_names.h"
#include "support/utf8.h"
#include "terminal/cell_text.h"
#include "tools/rewrite-tool/rewrite_tool.h"
#include "terminal/overlay.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// The pixels of one cell; the frame has a small margin beyond the cells.
constexpr int kCellWidth = 8;
// The window, the packed size and the fonts are all derived from these two values, so changing one
// also changes the PNG: 24 rows by 80 columns ask for a window of 80*8+10 = 650 by 24*13+4 = 316
// pixels.
constexpr int kCellHeight = 13;

// The row and column limits are written out in this text, while the argument checks use TE_MAXROWS
// and TE_MAXCOLS; a change to those has to be repeated here.
const char kUsage[] =
    "usage: zel-replay --emu NAME --rows R --cols C [--attrs] [--replies] [--title] [--png FILE] [--key NAME]...\n"
    "                  [--bursts] [--colors FG,BG] [--charset NAME] [--resize RxC]... [--scrollback]\n"
    "                  [--blink-ticks N] [--overlay SPEC]...\n"
    "                  [--print-file PATTERN [--print-binary]] [--capture FILE] [--aux PATH] [--snapshot]\n"
    "                  [--rewrite DOC.json [--spy NAME]... [--trace] [--mirror] [--click C R]...\n"
    "                  [--barcode TYPE VALUE]...] [FILE]\n"
    "\n"
    "Runs a character terminal of emulation NAME (VT100, ANSI, TTY, WYSE50, ... or its\n"
    "number) with R rows (1-250) and C columns (1-132), feeds it the host bytes of FILE\n"
    "(standard input when FILE is absent or \"-\") and prints:\n"
    "\n"
    "  cursor ROW COL          the cursor, 0-based\n"
    "  the R screen rows       as UTF-8, trailing blanks trimmed\n"
    "\n"
    "  --attrs     after each row a line of attribute codes, one hexadecimal digit per\n"
    "              cell (BOLD 1, UNDERLINE 2, BLINK 4, REVERSE 8 added up), trailing\n"
    "              zeros trimmed\n"
    "  --replies   a last line \"replies\" followed by what the terminal sent to the\n"
    "              host, each byte as two lower-case hexadecimal digits after a space\n"
    "  --title     after that a line \"title\" followed by a space and the last window\n"
    "              title the host set, as UTF-8 (\"title\" alone when it set none)\n"
    "  --png FILE  writes the frame the terminal drew into as a PNG file\n"
    "  --colors FG,BG  the colours of plain text as a session's settings give them\n"
    "              (\"colorfg0\", \"colorbg0\": 1-16 a colour index + 1, 0,0 the\n"
    "              program's own black on white); without it, yellow on blue\n"
    "  --resize RxC  after the input, resizes the screen to R rows and C columns as a\n"
    "              window resize does (text re-flowed); repeatable, applied in order\n"
    "  --blink-ticks N  N text-blink ticks after the input (before printing and --png)\n"
    "  --overlay X,Y,W,H,FLAGS,TITLE,TEXT  an overlay window under the root (repeatable);\n"
    "              FLAGS any of b bordered, c centred, w wrapped, h hidden, or -; TEXT is\n"
    "              the rest of the argument, with C escapes (\\n, \\t, \\xHH, \\\\); the rows\n"
    "              then print what the screen shows, overlay cells included\n"
    "  --print-file PATTERN  the current print channel is a text file of that name\n"
    "              pattern (runs of # numbered, a \"(comment)\" cut), replacing it\n"
    "  --print-binary  the same channel writes a binary file (CR kept)\n"
    "  --capture FILE  host output is captured to FILE in text mode\n"
    "  --aux PATH  the auxiliary port is the device PATH, 9600 8N1\n"
    "              (relative file names are taken in the working folder)\n"
    "  --scrollback  before the cursor line, the rows held in the scrollback ring,\n"
    "              oldest first, each as \"sb|\" and its text (with --attrs, then\n"
    "              \"sa|\" and its attribute digits)\n"
    "  --key NAME  after the screen (and the replies) a line \"key NAME\" followed by the\n"
    "              bytes the emulation sends for that key, in hexadecimal as above;\n"
    "              NAME as zel-probe keyname prints it; may be given more than once\n"
    "  --snapshot  the rewrite engine's snapshot of the screen in place of the rows:\n"
    "              each snapshot line in full (cells below U+0020 as blanks), then\n"
    "              \"snapshot UNITS BYTES\" (units written, bytes of its buffer)\n"
    "  --rewrite DOC.json  after the input, one matching pass of a rewrite engine made\n"
    "              from the document (its \"screens\" array, or a bare array of\n"
    "              screens) over the final screen; prints what its spies print in\n"
    "              place of the cursor line and the rows\n"
    "  --spy NAME  registers a procedure NAME that prints \"proc NAME CALLVALUE\"\n"
    "              (compact JSON) for each call and returns 0; up to 8\n"
    "  --trace     the pass's trace lines (mask 0x200000) on standard error,\n"
    "              without time stamps\n"
    "  --mirror    a headless mirror terminal of the document's rewrite size (else the\n"
    "              screen's) takes the rewrite items; after the pass a line \"mirror\"\n"
    "              and its rows\n"
    "  --click C R  after the pass, a press at the 1-based cell: overlay windows, then\n"
    "              hotspots; prints the spy calls, then \"click C R taken\" or \"not taken\"\n"
    "  --barcode TYPE VALUE  after the presses, a scan offered to the armed barcode\n"
    "              matches; \"barcode TYPE VALUE taken\" or \"not taken\"\n"
    "  --bursts    draws every 4096 bytes as they come (no held screen), as for a host\n"
    "              that sends less than a chunk at a time\n"
    "  --charset NAME  reads the host bytes in the 8-bit code page NAME instead of\n"
    "              UTF-8: a section of codepage.dat (\"STD 437 MS-DOS Latin US\") or\n"
    "              its short form (CP437, 437, 1252, ISO-8859-1)\n"
    "\n"
    "The bytes go in as a session reads them, in chunks of 1024 bytes: a full chunk\n"
    "holds the drawing, and the held screen is repainted once at the end.\n"
    "\n"
    "What the terminal tells its user (a print or capture file refused, or one that\n"
    "could not be written) is written to standard error.\n"
    "\n"
    "Exit status: 0 done, 1 the input, the PNG file or the rewrite document could not be\n"
    "used, or a print or capture file was refused or did not take all that was meant\n"
    "for it, 2 bad arguments.\n";

// The host callbacks receive the terminal but no pointer to data of the caller, so what they
// gather is kept in globals and printed by main once the input is done.
std::string g_replies;
std::string g_title;
// Tells an empty title set by the host from none set at all: the first prints "title" and a space,
// the second "title" alone.
bool g_titleSet = false;

void recordReply(te_s *, const unsigned char *bytes, int count)
{
    // Appended by count, not as a C string, so zero bytes in a reply are kept.
    g_replies.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
}

void recordTitle(te_s *, const char *text)
{
    g_title = text;
    g_titleSet = true;
}

// A print or capture file that was refused or could not be written (a full
// disk) leaves the run's output incomplete: the run fails with it.
bool g_outputLost = false;

// Each message is shown, but the run goes on; a lost file shows up in the exit status, which main
// works out at the end. The decision rests on the wording of the title, so a changed title in the
// terminal code would change the exit status here.
void reportToUser(te_s *, const char *title, const char *message)
{
    std::fprintf(stderr, "zel-replay: %s: %s\n", title, message);
    // "Printing stopped", "Capture stopped": a job lost what followed.
    // "Printing not started", "Capture not started": the file was refused,
    // and what the host sent for it is in no file.
    if (std::strstr(title, "stopped") || std::strstr(title, "not started"))
        g_outputLost = true;
}

// Accepts the text only if all of it is a decimal number from low to high; otherwise *out keeps
// its value, which lets main use 0 for "not given".
bool parseNumber(const char *text, long low, long high, int *out)
{
    if (!text || !*text)
        return false;
    // strtol leaves errno alone on success, so it has to be cleared for the overflow test to mean
    // this call.
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

int emulationByName(const char *name)
{
    int id = 0;
    // An empty table entry is an unused number. Such a number is not accepted here and falls
    // through to the comparison by name.
    if (parseNumber(name, 1, EM_IDCOUNT - 1, &id) && *tl_emulate[id])
        return id;
    // Starts at 1 and ignores case; the first entry with the name wins, and -1 reports an unknown
    // name.
    for (int i = 1; i < EM_IDCOUNT; ++i)
        if (*tl_emulate[i] && strcasecmp(tl_emulate[i], name) == 0)
            return i;
    return -1;
}

// The colours a session gives a character terminal from its settings: plain
// text FG on BG for every attribute combination (0 the map's own colours) and
// as the attribute of every page, and bold in a fresh configuration's
// "colorfg4" (13) on BG.
void applyColours(te_s *te, int fg, int bg)
{
    // Packs two 1-based colours into one byte, background in the high half, and takes the
    // background first. Foreground 15 on background 5 gives 4*16+14 = 78. The mask wraps a 0 to
    // index 15, so a background of 0 with foreground 13 gives 15*16+12 = 252.
    auto pair = [](int b, int f) { return ((b - 1) & 0xF) * 16 + ((f - 1) & 0xF); };
    for (int i = 0; i < TE_COLORSETTINGS; ++i) {
        // The array holds the foregrounds in its first TE_COLORSETTINGS entries and the
        // backgrounds in the next.
        te->colorset[i] = fg;
        te->colorset[TE_COLORSETTINGS + i] = bg;
        // A pair is mapped only when both colours are given. If either is 0 the entry gets -1
        // instead, apart from index 5, which is left as it was.
        if (fg && bg)
            EmMapColor(te, numattr[i], pair(bg, fg), 1);
        else if (i != 5)
            EmMapColor(te, numattr[i], -1, 1);
    }
    // Pages carry an attribute of their own, so the ones that exist take the default again after
    // the map has changed.
    for (pagerec *page : te->pages)
        if (page)
            page->attr = EmGetDefaultAttr(te);
    // Has to follow the loop, which has just written plain colours into this same entry.
    EmMapColor(te, numattr[4], pair(bg, 13), 1);
}

// X,Y,W,H,FLAGS,TITLE,TEXT: a window under the root; false when malformed.
bool addOverlay(te_s *te, const std::string &spec)
{
    std::vector<std::string> parts;
    size_t at = 0;
    // Splits at the first six commas only, so the last field keeps its own: "2,3,20,4,bc,Note,a,b"
    // has the title "Note" and the text "a,b". Fewer than six commas make the argument malformed.
    for (int i = 0; i < 6; ++i) {
        size_t comma = spec.find(',', at);
        if (comma == std::string::npos)
            return false;
        parts.push_back(spec.substr(at, comma - at));
        at = comma + 1;
    }
    parts.push_back(spec.substr(at));
    int v[4];
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        long value = std::strtol(parts[static_cast<size_t>(i)].c_str(), &end, 10);
        // The empty test is needed because strtol reads an empty field as 0 without leaving
        // anything behind in end.
        if (parts[static_cast<size_t>(i)].empty() || *end || value < -100000 || value > 100000)
            return false;
        v[i] = static_cast<int>(value);
    }
    // The dash is accepted so that the field can say "no flags"; it sets nothing below.
    for (char f : parts[4])
        if (!std::strchr("bcwh-", f))
            return false;
    // Created after the checks are done, so a malformed argument leaves no window behind. No
    // pointer to it is kept here; it is reached through te->overlay, its parent.
    auto *win = new voWindow(te->overlay, v[0], v[1], v[2], v[3]);
    win->setBordered(parts[4].find('b') != std::string::npos);
    win->setCentered(parts[4].find('c') != std::string::npos);
    win->setWrapped(parts[4].find('w') != std::string::npos);
    // The one inverted flag: h hides the window, so its absence makes it visible.
    win->setVisible(parts[4].find('h') == std::string::npos);
    win->setTitle(parts[5]);
    win->setText(sl_wru_bytes(parts[6].c_str()));
    return true;
}

// The rewrite engine's view of the final screen, as a matching pass takes it.
void printSnapshot(te_s *te)
{
    TavScreens screens(tav_terminal_screen_host(te));
    // Fills the buffer that the loop below reads, so it has to come first.
    screens.takeSnapshot();
    std::string text;
    // A null buffer yields no text. Line breaks are kept, and other units below U+0020 become
    // blanks so that such a cell still fills its column.
    for (const char16_t *p = screens.screenBuffer(); p && p < screens.screenBufferEnd(); ++p)
        text += *p == 10 ? std::string("\n") : tavUnicodeToUTF8String(*p < 0x20 ? 0x20 : *p);
    std::printf("%ssnapshot %lld %zu\n", text.c_str(), static_cast<long long>(screens.screenBufferUsed()),
                screens.screenBufferCapacity());
}

// The attribute digits of `count` cells, trailing zeros left out.
std::string cellAttributes(const chattr *cells, int count)
{
    std::string codes;
    // The length up to the last digit that is not zero. Zeros between others stay: combinations 1,
    // 0, 8, 0 build "1080", which is cut to "108".
    size_t kept = 0;
    for (int c = 0; c < count; ++c) {
        int combination = chattr_combination(cells[c]);
        // Picks one digit from a 16-character string, so the combination has to lie in 0 to 15.
        codes += "0123456789abcdef"[combination];
        if (combination)
            kept = codes.size();
    }
    codes.resize(kept);
    return codes;
}

std::string rowAttributes(te_s *te, int row)
{
    // Takes the smaller of the two widths, so no cell beyond the screen or beyond the row's buffer
    // is read.
    return cellAttributes(te->rowp[row], std::min(te->cols, te->bufcols));
}

// The codepage.dat section a --charset name stands for, or "" when the file
// has none. The short forms name the number after "STD" (CP437, 437) or the
// ISO part (ISO-8859-1, ISO8859-1).
std::string codePageSection(const std::string &file, const char *name)
{
    // The steps bring short forms to the spelling used after "STD ", and their order matters:
    // "CP437" becomes "437", while "ISO8859-1" first becomes "ISO-8859-1" and then "ISO 8859-1".
    std::string wanted = name;
    if (wanted.size() > 2 && strncasecmp(wanted.c_str(), "CP", 2) == 0)
        wanted.erase(0, 2);
    if (strncasecmp(wanted.c_str(), "ISO8859", 7) == 0)
        wanted.insert(3, "-");
    if (strncasecmp(wanted.c_str(), "ISO-", 4) == 0)
        wanted = "ISO " + wanted.substr(4);
    FILE *in = std::fopen(file.c_str(), "r");
    if (!in)
        return "";
    std::string found;
    char line[512];
    // Stops at the first match, so the order of the file decides between two sections that both
    // fit.
    while (found.empty() && std::fgets(line, sizeof line, in)) {
        const char *end = std::strstr(line, ".cpi]");
        if (line[0] != '[' || !end)
            continue;
        // The name lies between the bracket and ".cpi]": "[STD 437 MS-DOS Latin US.cpi]" gives
        // "STD 437 MS-DOS Latin US".
        std::string section(line + 1, static_cast<size_t>(end - line - 1));
        // A full section name is compared with the argument as typed, not with the rewritten form.
        if (strcasecmp(section.c_str(), name) == 0) {
            found = section;
        } else if (section.compare(0, 4, "STD ") == 0) {
            std::string rest = section.substr(4);
            // The match must end at a blank or at the end of the name: "437" fits "437 MS-DOS
            // Latin US", but "43" does not.
            if (strncasecmp(rest.c_str(), wanted.c_str(), wanted.size()) == 0 &&
                (rest.size() == wanted.size() || rest[wanted.size()] == ' '))
                found = section;
        }
    }
    std::fclose(in);
    return found;
}

}  // namespace

// Works in fixed phases: read the arguments, make the window and then the terminal, set up its
// size, files and colours, feed the input, close the files, apply resizes, overlays and blink
// ticks, print, write the PNG. Later phases read the state left by earlier ones, so moving a step
// changes the output. Once the terminal exists, an early return first destroys it and then the
// window.
int main(int argc, char **argv)
{
    const char *emulation = nullptr;
    const char *input = nullptr;
    const char *png = nullptr;
    const char *charset = nullptr;
    int rows = 0, cols = 0;
    bool attrs = false, replies = false, title = false, bursts = false, scrollback = false, snapshot = false;
    std::vector<std::pair<int, int>> resizes;
    std::vector<std::string> overlays;
    int blinkTicks = 0;
    bool colours = false;
    int colourFg = 0, colourBg = 0;
    const char *printFile = nullptr, *captureFile = nullptr, *auxPath = nullptr;
    bool printBinary = false;
    std::vector<std::pair<const char *, int>> keys;
    rewritetool::Options rewrite;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // The rewrite options are offered to their own parser first: 0 means the argument is not
        // one of them, a negative result is an error, and a positive one means it has been dealt
        // with.
        if (int taken = rewritetool::parseOption("zel-replay", argc, argv, i, rewrite)) {
            if (taken < 0)
                return 2;
            continue;
        }
        // Takes the argument after the option and moves i past it. It ends the program with 2 when
        // there is none, so its callers never see null. The value may itself begin with a dash.
        auto value = [&](const char *option) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zel-replay: %s needs a value\n%s", option, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(arg, "--emu")) {
            emulation = value(arg);
        } else if (!std::strcmp(arg, "--rows")) {
            const char *text = value(arg);
            if (!parseNumber(text, 1, TE_MAXROWS, &rows)) {
                std::fprintf(stderr, "zel-replay: rows must be 1-%d, not \"%s\"\n", TE_MAXROWS, text);
                return 2;
            }
        } else if (!std::strcmp(arg, "--cols")) {
            const char *text = value(arg);
            if (!parseNumber(text, 1, TE_MAXCOLS, &cols)) {
                std::fprintf(stderr, "zel-replay: columns must be 1-%d, not \"%s\"\n", TE_MAXCOLS, text);
                return 2;
            }
        } else if (!std::strcmp(arg, "--attrs")) {
            attrs = true;
        } else if (!std::strcmp(arg, "--replies")) {
            replies = true;
        } else if (!std::strcmp(arg, "--title")) {
            title = true;
        } else if (!std::strcmp(arg, "--bursts")) {
            bursts = true;
        } else if (!std::strcmp(arg, "--charset")) {
            charset = value(arg);
        } else if (!std::strcmp(arg, "--colors")) {
            const char *text = value(arg);
            char extra = 0;
            // The extra %c detects trailing characters: "15,5" converts two items, "15,5x" three,
            // and the latter is refused.
            if (std::sscanf(text, "%d,%d%c", &colourFg, &colourBg, &extra) != 2 || colourFg < 0 || colourFg > 16 ||
                colourBg < 0 || colourBg > 16) {
                std::fprintf(stderr, "zel-replay: --colors wants FG,BG (0-16 each), not \"%s\"\n", text);
                return 2;
            }
            colours = true;
        } else if (!std::strcmp(arg, "--png")) {
            png = value(arg);
        } else if (!std::strcmp(arg, "--resize")) {
            const char *text = value(arg);
            int r = 0, c = 0;
            char extra = 0;
            // Trailing characters are caught as for --colors; the limits are the ones --rows and
            // --cols have.
            if (std::sscanf(text, "%dx%d%c", &r, &c, &extra) != 2 || r < 1 || r > TE_MAXROWS || c < 1 ||
                c > TE_MAXCOLS) {
                std::fprintf(stderr, "zel-replay: --resize wants RxC (1-%d x 1-%d), not \"%s\"\n", TE_MAXROWS,
                             TE_MAXCOLS, text);
                return 2;
            }
            resizes.emplace_back(r, c);
        } else if (!std::strcmp(arg, "--blink-ticks")) {
            const char *text = value(arg);
            if (!parseNumber(text, 0, 100000, &blinkTicks)) {
                std::fprintf(stderr, "zel-replay: --blink-ticks wants 0-100000, not \"%s\"\n", text);
                return 2;
            }
        } else if (!std::strcmp(arg, "--print-file")) {
            printFile = value(arg);
        } else if (!std::strcmp(arg, "--print-binary")) {
            printBinary = true;
        } else if (!std::strcmp(arg, "--capture")) {
            captureFile = value(arg);
        } else if (!std::strcmp(arg, "--aux")) {
            auxPath = value(arg);
        } else if (!std::strcmp(arg, "--overlay")) {
            overlays.emplace_back(value(arg));
        } else if (!std::strcmp(arg, "--snapshot")) {
            snapshot = true;
        } else if (!std::strcmp(arg, "--scrollback")) {
            scrollback = true;
        } else if (!std::strcmp(arg, "--key")) {
            const char *name = value(arg);
            // Names are checked before anything runs; the bytes are asked for at the end, from the
            // terminal as the input left it.
            int code = keyid(name);
            if (code <= 0) {
                std::fprintf(stderr, "zel-replay: unknown key \"%s\"\n", name);
                return 2;
            }
            keys.emplace_back(name, code);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "zel-replay: unknown option %s\n%s", arg, kUsage);
            return 2;
        } else if (!input) {
            input = arg;
        } else {
            std::fprintf(stderr, "zel-replay: one input file only\n%s", kUsage);
            return 2;
        }
    }
    // Tested after the loop, so the two options may come in either order.
    if (printBinary && !printFile) {
        std::fprintf(stderr, "zel-replay: --print-binary needs --print-file\n%s", kUsage);
        return 2;
    }
    // 0 rows or columns can only mean that the option was absent, since parseNumber refuses 0 for
    // them.
    if (!emulation || !rows || !cols) {
        std::fprintf(stderr, "zel-replay: --emu, --rows and --cols are required\n%s", kUsage);
        return 2;
    }
    int id = emulationByName(emulation);
    if (id < 0) {
        std::fprintf(stderr, "zel-replay: unknown emulation \"%s\"\n", emulation);
        return 2;
    }
    if (!rewritetool::checkOptions("zel-replay", rewrite))
        return 2;
    TavJSValue document;
    // Loaded before the input is opened, so a bad document ends the run without a byte being
    // consumed.
    if (rewrite.document && !rewritetool::loadDocument("zel-replay", rewrite, document))
        return 1;

    FILE *file = (!input || !std::strcmp(input, "-")) ? stdin : std::fopen(input, "rb");
    if (!file) {
        std::fprintf(stderr, "zel-replay: cannot open %s: %s\n", input, std::strerror(errno));
        return 1;
    }

    // The generated character tables of the build, unless the caller names others.
    setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 0);
    winsetargs(argc, argv);
    // A window without a session, main window or view: the frame buffer is
    // all that is drawn into, and nothing of Qt is loaded.
    pgl_s *pgl = winheadless(nullptr);
    if (!pgl) {
        std::fprintf(stderr, "zel-replay: no window layer\n");
        return 1;
    }
    winopen(pgl, nullptr, cols * kCellWidth + 10, rows * kCellHeight + 4);
    // The headless host: replies and the title are recorded, everything else
    // is dropped.
    te_host host{};
    host.send = recordReply;
    host.set_title = recordTitle;
    host.report = reportToUser;
    // A tool run in a folder: relative print and capture names land there.
    host.files_folder = [](te_s *) -> const char * {
        // Static because the pointer is used after this function returns. It is null when getcwd
        // fails, for instance on a path longer than the buffer.
        static char folder[4096];
        return getcwd(folder, sizeof folder) ? folder : nullptr;
    };
    // The terminal is given the address of host, which lives in main and so outlasts the TEDestroy
    // calls.
    te_s *te = TECreate(&host, wingethwnd(pgl));
    if (!te) {
        std::fprintf(stderr, "zel-replay: the terminal could not be made\n");
        return 1;
    }
    TESetEmulation(te, id);
    if (colours)
        applyColours(te, colourFg, colourBg);
    if (charset) {
        // Hides the input stream of the same name inside this block; here it is the path of the
        // code-page file.
        std::string file = te_default_codepage_path(0);
        std::string section = codePageSection(file, charset);
        // Counts as a bad argument, status 2, although it is found late: the path of the table is
        // asked for once the terminal exists.
        if (section.empty()) {
            std::fprintf(stderr, "zel-replay: unknown code page \"%s\"\n", charset);
            TEDestroy(te);
            winfreepgl(pgl);
            return 2;
        }
        // Single bytes through the code page, all eight bits of them: no UTF-8
        // decoding and no 7-bit mask.
        te->mbmode = 0;
        te->mask7 = te->mask7def = 0;
        TESetEmInCP(te, file.c_str(), section.c_str());
    }
    vsetsize(te, rows, cols, 1);
    // The fonts get their cell size as a session's view gives them when it
    // lays the terminal out: without one no font is made and no text drawn.
    te->winsize =
        static_cast<int>((static_cast<unsigned>(rows * kCellHeight) << 16) | static_cast<unsigned>(cols * kCellWidth));
    vidResizeFonts(te, kCellWidth, kCellHeight);
    vidcalc(te, 0);
    // A new screen starts blank with the cursor at home, as after the host's
    // reset; sizing alone leaves the cursor on the last row and the frame
    // undrawn.
    vclear(te);
    if (printFile) {
        // Selects channel 0 and then describes that same channel; both lines have to name the same
        // index.
        te->prcur = 0;
        te->prch[0].type = 1;
        te->prch[0].fileflags = 0x2 | (printBinary ? 0x10 : 0);
        lsetstr(&te->prch[0].name, printFile);
    }
    if (auxPath) {
        lsetstr(&te->auxpath, auxPath);
        te->auxbaud = 9600;
        te->auxbits = 8;
        te->auxparity = 0;
        te->auxstop = 1;
    }
    if (captureFile) {
        // The mode, flags and name are stored first because setcapt receives nothing but the
        // terminal and a number. A result other than 0 means the capture did not start.
        te->camode = 1;
        te->captflags = 0x2;
        lsetstr(&te->captname, captureFile);
        if (setcapt(te, 2)) {
            std::fprintf(stderr, "zel-replay: cannot capture to %s\n", captureFile);
            TEDestroy(te);
            winfreepgl(pgl);
            return 1;
        }
    }

    // The host-data path of a session: chunks of at most 1024 bytes; a full
    // chunk means the host sends faster than it is read, and the screen is
    // held undrawn until the next update tick repaints it once. Each chunk is
    // fed as soon as it is read, so a stream without end costs no more memory
    // than one chunk. With --bursts every 4096 bytes are drawn as they come.
    const size_t kChunk = bursts ? 4096 : kAppReadChunk;
    std::vector<unsigned char> chunk(kChunk);
    size_t got;
    // fread fills the chunk unless the input ends or fails, so even from a pipe only the last one
    // is short. 2500 bytes arrive as 1024, 1024 and 452: the first sets the hold, and the short
    // one does not lift it. An input of 1000 bytes is never held.
    while ((got = std::fread(chunk.data(), 1, kChunk, file)) > 0) {
        if (bursts) {
            for (size_t i = 0; i < got; ++i)
                ttyout(te, chunk[i]);
            vidsync(te);
            continue;
        }
        if (got == kChunk)
            vidsethold(te, 1);
        for (size_t i = 0; i < got; ++i)
            ttyout(te, chunk[i]);
    }
    // Read before the stream is closed. Standard input is left open, as it was not opened here.
    bool readFailed = std::ferror(file) != 0;
    if (file != stdin)
        std::fclose(file);
    if (readFailed) {
        std::fprintf(stderr, "zel-replay: cannot read %s\n", input ? input : "standard input");
        TEDestroy(te);
        winfreepgl(pgl);
        return 1;
    }
    // The hold has to be lifted before the repaint, since the screen stays undrawn while it is
    // set.
    if (te->vidhold) {
        vidsethold(te, 0);
        vredraw(te);
    }
    // Whatever is still open is closed, so files hold every byte.
    setprint(te, 0);
    // A message raised while closing still counts, because g_outputLost is read only when the
    // status is set near the end.
    setcapt(te, 0);
    te_aux_close_port(te);
    // Comes after the files are closed and before the overlays are made; each size is drawn before
    // the next is applied.
    for (auto [r, c] : resizes) {
        vsetsize(te, r, c, 0);
        vredraw(te);
    }
    for (const std::string &spec : overlays) {
        // The text is first examined here, as the windows need a terminal to belong to, so a
        // malformed one ends the run with 2 after the input has been processed.
        if (!addOverlay(te, spec)) {
            std::fprintf(stderr, "zel-replay: --overlay wants X,Y,W,H,FLAGS,TITLE,TEXT, not \"%s\"\n", spec.c_str());
            TEDestroy(te);
            winfreepgl(pgl);
            return 2;
        }
    }
    if (!overlays.empty()) {
        te->overlay->redraw();
        overlayRedraw(te);
    }
    for (int i = 0; i < blinkTicks; ++i)
        TimerCB(te);
    // Brings the frame up to date after the ticks and overlays, ahead of the PNG written from it
    // below.
    vidsync(te);

    // k counts back from the newest row, so starting at sbcount - 1 prints the oldest first. The
    // sbrows test keeps the remainder below from dividing by zero.
    if (scrollback)
        for (int k = te->sbcount - 1; k >= 0 && te->sbrows > 0; --k) {
            // The remainder of a negative number is negative in C++, hence the second step: with
            // 100 rows, head 2 and k 5, -3 becomes 97, a slot at the end of the ring.
            int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
            std::printf("sb|%s\n", cellsText(te, te->sbrowp[at], te->sbwidth).c_str());
            if (attrs)
                std::printf("sa|%s\n", cellAttributes(te->sbrowp[at], te->sbwidth).c_str());
        }
    // A rewrite document takes precedence: the cursor line, the snapshot and the rows are then
    // left out, even if --snapshot was given too.
    if (rewrite.document)
        rewritetool::runPass(rewrite, document, tav_terminal_screen_host(te), te);
    else
        std::printf("cursor %d %d\n", te->crow, te->ccol);
    if (snapshot && !rewrite.document)
        printSnapshot(te);
    for (int r = 0; r < te->rows && !snapshot && !rewrite.document; ++r) {
        std::printf("%s\n", rowText(te, r).c_str());
        if (attrs)
            std::printf("%s\n", rowAttributes(te, r).c_str());
    }
    if (replies) {
        std::printf("replies");
        // Read as unsigned so that bytes from 0x80 up print as two digits instead of a
        // sign-extended number.
        for (unsigned char b : g_replies)
            std::printf(" %02x", b);
        std::printf("\n");
    }
    // The format without a place for the text simply ignores the extra argument.
    if (title)
        std::printf(g_titleSet ? "title %s\n" : "title\n", g_title.c_str());
    for (const auto &[name, code] : keys) {
        std::printf("key %s", name);
        // The result may be null, which the loop treats as no bytes, leaving the line with the
        // name alone.
        const char *sent = TEemkey(te, code);
        for (const char *p = sent; p && *p; ++p)
            std::printf(" %02x", static_cast<unsigned char>(*p));
        std::printf("\n");
    }
    // Puts the text out before a PNG error can reach standard error.
    std::fflush(stdout);
    int status = g_outputLost ? 1 : 0;
    if (png) {
        // The frame is reached through the window, so it has to be written before winfreepgl. A
        // failure changes the status but does not skip the cleanup.
        const ZQDEVICE *frame = pgl->screen;
        if (!frame || !GdWritePng(png, frame->addr, frame->xres, frame->yres, frame->pitch)) {
            std::fprintf(stderr, "zel-replay: cannot write %s\n", png);
            status = 1;
        }
    }
    // The terminal goes first, as it was made on a handle of this window.
    TEDestroy(te);
    winfreepgl(pgl);
    return status;
}
