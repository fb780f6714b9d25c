// zel-5250: runs the 5250 control and engine headless on host records, typed
// text and keys, and prints the cursor, the keyboard state, the screen, the
// fields and what the engine sent (see --help).
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/ibm_host.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/key_names.h"
#include "support/utf8.h"
#include "tools/ibm-tool/ibm_tool_frame.h"
#include "tools/ibm-tool/ibm_tool_script.h"
#include "tools/image_file.h"

namespace {

const char kUsage[] = "usage: zel-5250 [--model 0-2] [--fields] [--hash] [--select COL ROW WIDTH HEIGHT]\n"
                      "                [--png FILE] [SCRIPT]\n"
                      "\n"
                      "Runs a 5250 control over an offscreen window, linked to a host that\n"
                      "records what the engine sends, on the lines of SCRIPT (standard input\n"
                      "when SCRIPT is absent or \"-\"); blank lines and lines starting with #\n"
                      "are skipped.\n"
                      "\n"
                      "  < HEX        a host record as the host sends it, in hexadecimal (blanks\n"
                      "               allowed), its 10-byte header included; the record end is\n"
                      "               implied\n"
                      "  type TEXT    types the rest of the line (UTF-8), character by character\n"
                      "  key NAME     presses the key of that name (the names of zel-probe\n"
                      "               keyname; Enter is the record-enter key)\n"
                      "\n"
                      "  --model N    the model: 0 IBM-5555-C01 (80x24), 1 IBM-3477-FC (132x27),\n"
                      "               2 IBM-3179-2 (80x24, the default)\n"
                      "  --fields     after the error line, one line \"START LENGTH FFW FLAGS\" per\n"
                      "               field (decimal, decimal, hexadecimal, hexadecimal; FLAGS 1\n"
                      "               transparent, 2 edge trigger, 4 selector)\n"
                      "  --hash       then the screen hash\n"
                      "  --select C R W H\n"
                      "               then the window's text of that rectangle (1-based column\n"
                      "               and row; -1 -1 for width and height: the whole window)\n"
                      "               between lines \"select\" and \"end\"\n"
                      "  --png FILE   draws the window (screen, colours, caret and status line)\n"
                      "               as the records come and writes it to FILE as PNG\n"
                      "\n"
                      "At the end it prints \"cursor ROW COL\" (1-based), \"state N\" (the keyboard\n"
                      "state), the screen rows from the top without the error line (UTF-8, trailing\n"
                      "blanks trimmed; attribute cells and non-display text blank), \"error TEXT\"\n"
                      "for the error line, the fields when asked, and \"> HEX\" for every record\n"
                      "sent, header included and IAC EOR last.\n"
                      "\n"
                      "Exit status: 0 done, 1 the script could not be read or has a bad line\n"
                      "or the picture could not be written,\n"
                      "2 bad arguments.\n";

// The code that runLine sends for the key named Enter in place of 13.
constexpr int kEnterRecord = 1169;

using ibmtool::Frame;

// The frame the size of the screen and its status line.
void fitFrame(Frame *frame)
{
    te3270 *te = frame->te;
    // Until the cell size is known the window keeps the size it has.
    if (te->cell_w <= 0 || te->cell_h <= 0)
        return;
    // Two rows more than the screen leave room for the status line: 24 rows by 80 columns of 10 by
    // 20 pixel cells give 800 by 520 pixels.
    winsetsize(frame->pgl, te->scr_cols * te->cell_w, (te->scr_rows + 2) * te->cell_h);
    sizewnd(te, 0, 0);
}

bool savePng(Frame *frame, const char *file)
{
    // Brings the window up to date first, so the picture shows the final state even when no script
    // line ran.
    just_update_screen_now(frame->te);
    return frame->pgl->image && saveImageFile(*frame->pgl->image, file);
}

// Lines go to the control and not straight to the engine, so records and keys both pass through
// its GotData and ProcessKey. False means a bad line: broken hexadecimal, text that cannot be
// typed, an unknown key name or an unknown word.
bool runLine(CTe5250Ctrl *control, const std::string &line)
{
    if (line.empty() || line[0] == '#')
        return true;
    if (line[0] == '<') {
        std::vector<uint8_t> record;
        if (!ibmtool::parseHex(line.substr(1), &record))
            return false;
        control->GotData(record.data(), static_cast<int>(record.size()), true);
        return true;
    }
    if (line.compare(0, 5, "type ") == 0) {
        // Characters, not bytes: "î" is one key, as the session types it.
        std::vector<int> keys;
        // Converted as a whole before the first key is processed, so a line refused here leaves
        // the screen as it was.
        if (!ibmtool::typedKeys(line.substr(5), &keys))
            return false;
        for (const int key : keys)
            control->ProcessKey(key);
        return true;
    }
    if (line.compare(0, 4, "key ") == 0) {
        int code = keyid(line.c_str() + 4);
        if (code < 0)
            return false;
        // Only key lines are changed this way; codes from a type line reach ProcessKey as they
        // are.
        if (code == 13)
            code = kEnterRecord;
        control->ProcessKey(code);
        return true;
    }
    return false;
}

// A row of the character buffer as text: attributes and hidden text blank.
std::string rowText(CSesStruct &s, int row)
{
    std::string text;
    const int columns = s.m_CurSize.columns;
    // row counts from 1, so row 2 of an 80-column screen starts at offset 80. An attribute stays
    // in force across row ends, so the one that governs the first cell has to be looked up;
    // starting without it would show hidden text that began on an earlier row.
    unsigned char attribute = FindScreenAttribute(&s, (row - 1) * columns);
    for (int col = 0; col < columns; ++col) {
        const unsigned char b = s.m_CharBuffer[(row - 1) * columns + col];
        // An attribute takes up a cell of its own, printed as a blank to keep the columns aligned,
        // and governs the cells after it until the next attribute.
        if (IsDisplayAttribute(b)) {
            attribute = b;
            text += ' ';
        } else if (IsHiddenAttribute(attribute) || b == 0) {
            text += ' ';
        } else {
            const int u = cp_uni(s.m_UnicodeTable, b);
            // Control characters, 0x00 to 0x1F and 0x7F to 0x9F, become blanks, so every cell
            // yields exactly one character and none can break the line.
            text += u >= 0x20 && (u < 0x7F || u >= 0xA0) ? tavUnicodeToUTF8String(u) : std::string(" ");
        }
    }
    // A row of nothing but blanks ends up empty and is still printed as an empty line, so row
    // positions hold.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    int model = 2;
    bool fields = false;
    bool hash = false;
    int select[4] = {0, 0, 0, 0};
    bool selecting = false;
    const char *png = nullptr;
    const char *script = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option whose values are missing fails the count test in its branch, and its dash
        // keeps it from being taken as the script, so it ends in the usage message with status 2.
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--model" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value.size() != 1 || value[0] < '0' || value[0] > '2') {
                std::fputs(kUsage, stderr);
                return 2;
            }
            model = value[0] - '0';
        } else if (arg == "--fields") {
            fields = true;
        } else if (arg == "--hash") {
            hash = true;
        } else if (arg == "--select" && i + 4 < argc) {
            // The four values are taken without a look at their first character, so -1 is not
            // mistaken for an option. atoi turns anything that is not a number into 0.
            for (int k = 0; k < 4; ++k)
                select[k] = std::atoi(argv[++i]);
            selecting = true;
        } else if (arg == "--png" && i + 1 < argc) {
            png = argv[++i];
        } else if (!script && (arg == "-" || arg[0] != '-')) {
            script = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::ifstream file;
    std::istream *in = ibmtool::openScript("zel-5250", script, file);
    if (!in)
        return 1;

    // An offscreen window for the control's text cells.
    pgl_qt_install();
    winfreepgl(wininit(nullptr));
    Frame frame;
    ibmtool::openFrame(&frame);
    pgl_s *pgl = frame.pgl;
    pgltagHWND *hwnd = frame.hwnd;
    // Without --png the tool never refits the window, so it keeps this size for the whole run.
    winsetsize(pgl, 1100, 600);

    te3270 *te = TE5250Init(nullptr, hwnd);
    frame.te = te;
    // The control is reachable only through te->owner, which is about to be replaced by the
    // recording host, so the pointer is saved first. It is needed for the script, the output and
    // the teardown.
    auto *control = static_cast<CTe5250Ctrl *>(te->owner);
    ibmtool::RecordingHost host;
    te->owner = &host;
    te->host = &host.table;
    // Model and colours are set before OnConnect, so the control starts up with them.
    control->m_ModelIndex = model;
    // The colours a session with default settings gives the control: the
    // green class (and with it the status line) green, the background black.
    control->SetFGColorWithColor(10, 10);
    control->SetBGColorWithColor(0);
    control->OnConnect();
    if (png)
        fitFrame(&frame);

    int status = ibmtool::runScript("zel-5250", *in, [&](const std::string &line) {
        // The size before the line tells whether a record changed the screen; if so the window is
        // refitted before it is drawn. Drawing after each line makes the picture build up record
        // by record, and all of it is skipped without --png.
        const int rows = te->scr_rows, cols = te->scr_cols;
        const bool ran = runLine(control, line);
        if (png && (rows != te->scr_rows || cols != te->scr_cols))
            fitFrame(&frame);
        if (png)
            just_update_screen_now(te);
        return ran;
    });

    CSesStruct &s = *control->Session();
    const int columns = s.m_CurSize.columns;
    // A negative buffer address is shown as the first cell. Both numbers count from 1: address 165
    // on 80 columns prints as 3 6.
    const int address = s.m_BufferAddress < 0 ? 0 : s.m_BufferAddress;
    std::printf("cursor %d %d\n", address / columns + 1, address % columns + 1);
    std::printf("state %d\n", s.m_KeyboardState);
    // The error row is left out of the rows and printed on its own line below. If it lies outside
    // the screen, no row is left out and the error text is empty.
    const int error_row = s.m_FieldTable->m_ErrorRow;
    for (int row = 1; row <= s.m_CurSize.rows; ++row)
        if (row != error_row)
            std::printf("%s\n", rowText(s, row).c_str());
    // The temporary string from rowText lives until printf returns, so its c_str() is valid for
    // the call.
    std::printf("error %s\n", error_row >= 1 && error_row <= s.m_CurSize.rows ? rowText(s, error_row).c_str() : "");
    if (fields) {
        for (int i = 0; i < s.m_FieldTable->Count(); ++i) {
            const FieldDescriptor &f = *s.m_FieldTable->Field(i);
            // The bits add up: a transparent selector field without edge trigger prints 5.
            const int flags = (f.m_Transparent ? 1 : 0) | (f.m_EdgeTrigger ? 2 : 0) | (f.m_SelectorField ? 4 : 0);
            std::printf("%d %d %04x %x\n", f.m_Start, f.m_Length, f.m_FFW, flags);
        }
    }
    if (hash)
        std::printf("%s\n", control->ScreenHash());
    // Uses the values in the order they were given: column, row, width, height.
    if (selecting)
        std::printf("select\n%s\nend\n", control->GetSelection(select[0], select[1], select[2], select[3], 0));
    ibmtool::printSent(host);
    if (png && !savePng(&frame, png)) {
        std::fprintf(stderr, "zel-5250: cannot write %s\n", png);
        status = 1;
    }
    // Gives the engine back the owner that TE5250Init set, so that teardown does not meet the
    // recording host in its place. Then the frame drops its pointer, the control is deleted, and
    // the window it was made on is freed last.
    te->owner = control;
    frame.te = nullptr;
    delete static_cast<CIteControl *>(control);
    winfreepgl(pgl);  // frees the window record too
    return status;
}
