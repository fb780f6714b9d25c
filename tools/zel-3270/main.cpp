// zel-3270: runs the 3270 engine headless on host records, typed text and
// keys, and prints the screen, the cursor, the fields and what the engine
// sent (see --help).
#include <QImage>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn3270_screen_text.h"
#include "rewrite/screen_host.h"
#include "rewrite/tav_screens.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/key_names.h"
#include "support/utf8.h"
#include "tools/ibm-tool/ibm_tool_frame.h"
#include "tools/ibm-tool/ibm_tool_script.h"
#include "tools/rewrite-tool/rewrite_tool.h"
#include "tools/image_file.h"

namespace {

// Goes to standard output for --help, and to standard error with exit status 2 when main's
// argument loop meets something it cannot take.
const char kUsage[] = "usage: zel-3270 [--model 1-4] [--ext] [--locale us|uk|de|fr] [--fields] [--hash]\n"
                      "                [--status] [--png FILE] [--png-full FILE] [--snapshot]\n"
                      "                [--rewrite DOC.json [--spy NAME]... [--trace]] [SCRIPT]\n"
                      "\n"
                      "Runs a 3270 engine over a headless text-cell window, linked to a host\n"
                      "that records what the engine sends, on the lines of SCRIPT (standard\n"
                      "input when SCRIPT is absent or \"-\"); blank lines and lines starting\n"
                      "with # are skipped.\n"
                      "\n"
                      "  < HEX        a host record as the host sends it, in hexadecimal (blanks\n"
                      "               allowed), with its TN3270E header when one is used; the end\n"
                      "               of the record is implied\n"
                      "  type TEXT    types the rest of the line (UTF-8), character by character\n"
                      "  key NAME     presses the key of that name (the names of zel-probe keyname)\n"
                      "\n"
                      "  --model N    the 3270 model: 1 IBM-3278-2 (24x80), 2 -3 (32x80),\n"
                      "               3 -4 (43x80), 4 -5 (27x132); 1 by default\n"
                      "  --ext        extended attributes (terminal type ending in \"-E\")\n"
                      "  --locale L   the EBCDIC locale: us (default), uk, de, fr\n"
                      "  --fields     after the rows, one line \"ADDR ATTR\" per field attribute\n"
                      "               (address in decimal, attribute byte in hexadecimal)\n"
                      "  --hash       then the screen hash\n"
                      "  --status     then \"status TEXT\", the status line's text\n"
                      "  --snapshot   the rewrite engine's snapshot of the screen in place of the\n"
                      "               rows: each line in full, top row first (cells below U+0020\n"
                      "               as blanks), then \"snapshot UNITS BYTES\" (units written,\n"
                      "               bytes of its buffer)\n"
                      "  --rewrite DOC.json  after the script, one matching pass of a rewrite engine\n"
                      "               made from the document (its \"screens\" array, or a bare array\n"
                      "               of screens) over the final screen, rows counted from the top;\n"
                      "               prints what its spies print in place of the cursor line and\n"
                      "               the rows\n"
                      "  --spy NAME   registers a procedure NAME that prints \"proc NAME CALLVALUE\"\n"
                      "               (compact JSON) for each call and returns 0; up to 8\n"
                      "  --trace      the pass's trace lines (mask 0x200000) on standard error,\n"
                      "               without time stamps\n"
                      "  --png FILE   draws the window (screen and status line) as the records\n"
                      "               left it, each drawn at its own flush point, into FILE\n"
                      "  --png-full FILE  the same after a fresh full repaint of the screen\n"
                      "               (the window cleared, every cell written and painted again)\n"
                      "\n"
                      "At the end it prints \"cursor ROW COL\" (0-based), the screen rows from the\n"
                      "top (UTF-8, trailing blanks trimmed; field attribute cells and the cells of\n"
                      "non-display fields blank), the fields and hash when asked, and \"> HEX\"\n"
                      "for every record the engine sent, as it goes on the wire (0xFF doubled,\n"
                      "ending in IAC EOR).\n"
                      "\n"
                      "Exit status: 0 done, 1 the script or the rewrite document could not be\n"
                      "read or the script has a bad line,\n"
                      "2 bad arguments.\n";

using ibmtool::Frame;

// Made only when pixels are asked for (the text output does not need one).
void openPixelFrame(Frame *frame)
{
    ibmtool::openFrame(frame);
    font_setFontSizeCalc(frame->pgl, 1);
    // A starting size of 640 by 416 pixels; fitFrame replaces it once the engine knows its cell
    // size.
    winsetsize(frame->pgl, 80 * 8, 26 * 16);
}

// Fits the frame to the screen and its status line.
void fitFrame(Frame *frame)
{
    te3270 *te = frame->te;
    // Without a positive cell size the product below would be an empty window, so the old size is
    // kept.
    if (te->cell_w <= 0 || te->cell_h <= 0)
        return;
    // Two rows are added to make room for the status line: 24 rows by 80 columns of 8 by 16 pixel
    // cells need 640 by 416 pixels.
    winsetsize(frame->pgl, te->ScreenCols * te->cell_w, (te->ScreenRows + 2) * te->cell_h);
    sizewnd(te, 0, 0);
    // A frame of a new size is painted whole; after that the render step
    // draws what changes.
    update_screen_now(te);
}

// The frame as the render step left it: no paint of the whole window, which
// would hide cells the render step failed to draw.
bool savePng(Frame *frame, const char *file)
{
    fws_render(frame->te);
    // A window without an image counts as a failed write, which main reports with exit status 1.
    return frame->pgl->image && saveImageFile(*frame->pgl->image, file);
}

// A fresh full repaint of the final screen: the window's cells and colours
// cleared, every cell written again and the whole frame painted from them.
bool saveFullPng(Frame *frame, const char *file)
{
    te3270 *te = frame->te;
    // Whatever the repaint fails to cover stays magenta in the picture.
    frame->pgl->image->fill(Qt::magenta);
    clear(te);
    InvalidateScreen(te);
    RefreshScreen(te);
    update_screen_now(te);
    return frame->pgl->image && saveImageFile(*frame->pgl->image, file);
}

// The rewrite engine's view of the final screen, as a matching pass takes it.
void printSnapshot(te3270 *te)
{
    // Needs no rewrite document: this engine is built from the screen table alone, and only to
    // take the snapshot.
    TavScreens screens(tav_block_screen_host(te));
    screens.takeSnapshot();
    std::string text;
    // Unit 10 is a line break and is kept; other units below 0x20 become blanks, so the units
    // 0x41, 0x00, 10 print as an A, a blank and a new line. A null buffer prints no rows.
    for (const char16_t *p = screens.screenBuffer(); p && p < screens.screenBufferEnd(); ++p)
        text += *p == 10 ? std::string("\n") : tavUnicodeToUTF8String(*p < 0x20 ? 0x20 : *p);
    std::printf("%ssnapshot %lld %zu\n", text.c_str(), static_cast<long long>(screens.screenBufferUsed()),
                screens.screenBufferCapacity());
}

// Runs one script line and returns false for a line it cannot use. The prefixes include their
// blank, so "type" or "key" alone is a bad line, as is any unknown word.
bool runLine(te3270 *te, const std::string &line)
{
    if (line.empty() || line[0] == '#')
        return true;
    if (line[0] == '<') {
        std::vector<uint8_t> record;
        // The engine takes no empty record: "<" alone is a bad line.
        // The engine takes no empty record: "<" alone is a bad line.
        if (!ibmtool::parseHex(line.substr(1), &record) || record.empty())
            return false;
        te->RecordComplete = 1;
        int sent = 0;
        // Each line holds one whole record, marked complete before the call. sent is filled for
        // the call's sake and not read here; what the engine answers is collected by the recording
        // host and printed at the end.
        emu_output(te, te->EngineModel, record.data(), static_cast<int>(record.size()), nullptr, &sent);
        return true;
    }
    if (line.compare(0, 5, "type ") == 0) {
        // Characters, not bytes: "î" is one key, as the session types it.
        std::vector<int> keys;
        // The whole text is converted before the first key goes in, so a line that fails here
        // types nothing. Blanks after the first one belong to the text.
        if (!ibmtool::typedKeys(line.substr(5), &keys))
            return false;
        for (const int key : keys)
            emu_input(te, key);
        return true;
    }
    if (line.compare(0, 4, "key ") == 0) {
        // The name is the rest of the line as it stands, trailing blanks included; a negative code
        // means there is no such key.
        const int code = keyid(line.c_str() + 4);
        if (code < 0)
            return false;
        emu_input(te, code);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    int model = 1;
    int extended = 0;
    int locale = 0;
    bool fields = false;
    bool hash = false;
    bool status_text = false;
    bool snapshot = false;
    const char *png = nullptr;
    const char *png_full = nullptr;
    const char *script = nullptr;
    rewritetool::Options rewrite;
    for (int i = 1; i < argc; ++i) {
        // The shared options are tried first. parseOption moves i past their values itself, so a
        // taken option only needs the loop's own step.
        if (int taken = rewritetool::parseOption("zel-3270", argc, argv, i, rewrite)) {
            if (taken < 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            continue;
        }
        // The branches for options with a value also test that one follows. An option given last
        // without its value therefore matches none of them, cannot be the script because it starts
        // with a dash, and ends in the usage message.
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--model" && i + 1 < argc) {
            const std::string value = argv[++i];
            // The length test comes first, so 12 is refused rather than read as model 1.
            if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
                std::fputs(kUsage, stderr);
                return 2;
            }
            model = value[0] - '0';
        } else if (arg == "--ext") {
            extended = 1;
        } else if (arg == "--locale" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value == "us")
                locale = 0;
            else if (value == "uk")
                locale = 7;
            else if (value == "de")
                locale = 3;
            else if (value == "fr")
                locale = 2;
            else {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (arg == "--fields") {
            fields = true;
        } else if (arg == "--hash") {
            hash = true;
        } else if (arg == "--snapshot") {
            snapshot = true;
        } else if (arg == "--status") {
            status_text = true;
        } else if ((arg == "--png" || arg == "--png-full") && i + 1 < argc) {
            (arg == "--png" ? png : png_full) = argv[++i];
        } else if (!script && (arg == "-" || arg[0] != '-')) {
            // Only the first plain argument is the script; a second one falls through to the usage
            // message.
            script = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    if (!rewritetool::checkOptions("zel-3270", rewrite))
        return 2;
    TavJSValue document;
    // Loaded before the script is opened, so a bad document ends the run before standard input is
    // touched.
    if (rewrite.document && !rewritetool::loadDocument("zel-3270", rewrite, document))
        return 1;

    // The stream returned below may be this one, so it is declared in main and lives until the
    // script has run.
    std::ifstream file;
    std::istream *in = ibmtool::openScript("zel-3270", script, file);
    if (!in)
        return 1;

    // The window layer's application object: the alarm and the fonts need it.
    winfreepgl(wininit(nullptr));
    Frame frame;
    // The snapshot reads the text-cell window, which follows the screen's
    // size (an Erase/Write Alternate) only when it has a window, as in a
    // session.
    if (png || png_full || snapshot || rewrite.document)
        openPixelFrame(&frame);
    // The engine is given the frame's window, so the frame has to be opened before this call.
    // Without a pixel frame, frame.pgl is null, and the later tests of it skip all drawing.
    te3270 *te = TE3270Init(nullptr, frame.hwnd);
    frame.te = te;
    // The engine keeps pointers to this object as owner and host, so it must outlive the engine;
    // TE3270Destroy runs before main's locals go away.
    ibmtool::RecordingHost host;
    te->owner = &host;
    te->host = &host.table;
    // Locale, model and attributes are stored before init_screen and initscr set the screen up.
    te->IBMLocale = locale;
    te->ModelNumber = model;
    te->ExtendedAttributes = extended;
    get_ttype(te, model, extended);
    init_screen(te);
    initscr(te, 0);
    if (frame.pgl)
        fitFrame(&frame);

    int status = ibmtool::runScript("zel-3270", *in, [te, &frame](const std::string &line) {
        // A record can switch the screen size, for example from 24x80 to 27x132. The size is noted
        // before the line runs so that the frame is refitted only on a change, and the drawing
        // after each line goes into a window that is already large enough.
        const int rows = te->ScreenRows, cols = te->ScreenCols;
        const bool ran = runLine(te, line);
        if (frame.pgl && (rows != te->ScreenRows || cols != te->ScreenCols))
            fitFrame(&frame);
        if (frame.pgl)
            fws_render(te);
        return ran;
    });

    // Keeps the divisions below from dividing by zero if the engine has no screen width. Address
    // 165 on 80 columns is row 2, column 5.
    const int cols = te->ScreenCols > 0 ? te->ScreenCols : 1;
    if (rewrite.document) {
        // No terminal is passed, so during the pass the session calls give a null terminal and an
        // emulator size of 0 by 0.
        rewritetool::runPass(rewrite, document, tav_block_screen_host(te));
    } else {
        std::printf("cursor %d %d\n", te->CursorAddress / cols, te->CursorAddress % cols);
        if (snapshot)
            printSnapshot(te);
        else
            for (const std::string &row : tn3270_screen_rows(te))
                std::printf("%s\n", row.c_str());
    }
    // The fields, hash, status and sent records are printed after a rewrite pass as well, and also
    // after a script that stopped on a bad line; status keeps that result for the exit.
    if (fields)
        for (const auto &field : tn3270_screen_fields(te))
            std::printf("%d %02x\n", field.first, field.second);
    if (hash)
        std::printf("%s\n", ScreenHash(te));
    if (status_text) {
        char text[36] = "";
        // On failure the text is emptied, so the line "status " is still printed, with nothing
        // after it.
        if (!fws_status_text(te, text))
            text[0] = '\0';
        std::printf("status %s\n", text);
    }
    ibmtool::printSent(host);
    if (png && !savePng(&frame, png)) {
        std::fprintf(stderr, "zel-3270: cannot write %s\n", png);
        status = 1;
    }
    // Comes after savePng because it wipes the image and repaints it; the other way round, --png
    // would show the full repaint and not the frame the script left.
    if (png_full) {
        if (!saveFullPng(&frame, png_full)) {
            std::fprintf(stderr, "zel-3270: cannot write %s\n", png_full);
            status = 1;
        }
    }
    // The frame drops its pointer before the engine is freed, and the window goes last because the
    // engine was made on it.
    frame.te = nullptr;
    TE3270Destroy(te);
    if (frame.pgl)
        winfreepgl(frame.pgl);
    return status;
}
