// zel-fws: runs a script of text-cell window calls on a headless block-mode
// window and prints what the window holds (see --help).
#include <QImage>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "src/lib/pgl/pgl_window.h"
#include "tools/image_file.h"

namespace {

const char kUsage[] = "usage: zel-fws [--nodes] [--attrs] [--cell] [--statusline] [--png FILE] [SCRIPT]\n"
                      "\n"
                      "Makes a text-cell window of 80 columns and 24 rows over an offscreen frame\n"
                      "of its cells (and two rows for the status line), green on black, paints it\n"
                      "and runs the\n"
                      "window calls of SCRIPT (standard input when SCRIPT is\n"
                      "absent or \"-\"), one per line; blank lines and lines starting with # are\n"
                      "skipped. Rows are the window's own: 0 is the bottom screen row.\n"
                      "\n"
                      "  size COLS ROWS               a new window of COLS (1-160) by ROWS (1-250)\n"
                      "  history N                    a new window of the same size with N (0-250)\n"
                      "                               history rows above the screen\n"
                      "  range ROW COL COUNT FG BG    a colour range of COUNT cells from ROW, COL;\n"
                      "                               colours 0xAABBGGRR, decimal or 0x hexadecimal\n"
                      "  font ROW COL FACE            a font node: FACE, height 10, from ROW, COL on\n"
                      "  remove ROW COL               takes the node at ROW, COL away\n"
                      "  puts TEXT                    writes the rest of the line at the caret, with\n"
                      "                               C escapes (\\n \\r \\t \\a \\b \\e \\\\ \\xHH \\ooo)\n"
                      "  puts16 HEX...                writes 16-bit characters given in hexadecimal\n"
                      "  caret COL ROW                places the caret (-1 keeps a coordinate)\n"
                      "  attr N, addattr N, subattr N sets, adds or takes away attribute bits\n"
                      "  clear                        clears the screen rows\n"
                      "  interpret 0|1                control characters acted on or stored\n"
                      "  deffont FACE HEIGHT          a new default font\n"
                      "  autosize 0|1 COLS            font auto-sizing off or on, fitting COLS columns\n"
                      "  status TEXT                  the status line's text (the rest of the line)\n"
                      "  conntype N                   the connection type (4 and 8 show the lock)\n"
                      "  paint                        a full paint of the window\n"
                      "  suspend 0|1                  drawing suspended (1) or on again (0)\n"
                      "  caretshow 0|1                the caret hidden or shown\n"
                      "  blockcaret B S               the caret a block (B 1) or a bar, steady (S 1)\n"
                      "  blink                        one blink tick\n"
                      "  color ROW COL COUNT FG BG    a colour range through the window's colour call\n"
                      "  resetcolor ROW COL COUNT     takes the colour off COUNT cells\n"
                      "  setscrl TOP LEFT BOTTOM RIGHT  the scrolling region (rows bottom-up)\n"
                      "  lf                           a line feed at the caret\n"
                      "  press COL ROW, drag COL ROW, release COL ROW\n"
                      "                               the mouse at the cell's centre pixel, rows\n"
                      "                               counted from the top\n"
                      "  paintrect X0 Y0 X1 Y1        a paint of that pixel rectangle\n"
                      "  selection                    prints \"selection TOP LEFT BOTTOM RIGHT\": the\n"
                      "                               selected cells, rows from the top\n"
                      "\n"
                      "At the end it prints \"caret COL ROW\" and the screen rows, top row first,\n"
                      "trailing blanks trimmed (UTF-8; control characters as \".\").\n"
                      "\n"
                      "  --nodes   before them, for each row that has nodes, from the top row down,\n"
                      "            \"row R\" and \"COL:LEN\" for each node (LEN 0 without a colour range)\n"
                      "  --cell    after the caret, \"cell WIDTH HEIGHT\": the cell size in pixels\n"
                      "  --attrs   under each row its attribute bytes, two hexadecimal digits a\n"
                      "            cell, trailing zeros trimmed\n"
                      "  --statusline  after the rows, \"position P\" and \"status TEXT\": the\n"
                      "            status line's fields as painted\n"
                      "  --png FILE  writes the window's pixels, as a user sees them after the\n"
                      "            script's last flush, to FILE\n"
                      "\n"
                      "Output is drawn at the flush points: a paint, and the end of the script.\n"
                      "\n"
                      "Exit status: 0 done, 1 the script could not be read or has a bad line,\n"
                      "2 bad arguments.\n";

// The window over an offscreen frame the size of its cells, with the status
// line's two rows below the screen; it paints through its own paint handler
// as a session's window does.
constexpr int kFrameCellW = 8;
// These two only size the frame before a window's real cell is known; make() sizes it again from
// te->cell_w and te->cell_h.
constexpr int kFrameCellH = 16;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;

void paintHandler(app_s *app);
// Slots other than onpaint stay zero from the value initialisation. The table has static storage
// because the pgl keeps a pointer to it, not a copy.
const pgl_services kServices = [] {
    pgl_services table{};
    table.onpaint = paintHandler;
    return table;
}();

// Ties three objects together: the pgl that holds the pixels, the hwnd that points to it, and the
// te that holds the cells. The first two stay the same for the Window's life, while make()
// replaces te, so read te afresh after a call that may do that.
struct Window {
    pgl_s *pgl = wininit(nullptr);
    pgltagHWND *hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
    te3270 *te = new te3270();
    // The links must be in place before make(), which sizes and paints through them. The app
    // pointer is this object's own address; paintHandler() casts it back.
    Window()
    {
        hwnd->dc_pgl = pgl;
        hwnd->wnd_pgl = pgl;
        pgl->hwnd = hwnd;
        pgl->services = &kServices;
        pgl->app = reinterpret_cast<app_s *>(this);
        font_setFontSizeCalc(pgl, 1);
        make(80, 24, 0);
    }
    ~Window()
    {
        freestdio(te);
        delete te;
        winfreepgl(pgl);
    }
    // Builds the cell window anew; the text and nodes of the old one go with its te. If the
    // buffers can't be made it returns early with te->text_buf null, and run() tests that field to
    // report the failure. On the first call the te closed here is the empty one from the member
    // initialiser.
    void make(int cols, int rows, int history)
    {
        freestdio(te);
        delete te;
        te = new te3270();
        // The two extra rows are for the status line. At 80 by 24 this asks for 640 by 416 pixels,
        // a provisional size until the cell size is read from te below.
        winsetsize(pgl, cols * kFrameCellW, (rows + 2) * kFrameCellH);
        te->hwnd = hwnd;
        newstdio(te, rows, cols, history);
        InitStdio(te);
        if (!te->text_buf)
            return;
        // A 3270 screen's colours: green on black, the status line alike.
        fws_setcolormode(te, 1);
        fws_newfgc(te, kGreen);
        fws_newbgc(te, kBlack);
        fws_newwc(te, kBlack);
        fws_newwpc(te, kGreen);
        te->FGColors[2] = kGreen;
        te->BGColors[4] = kBlack;
        // Now cell_w and cell_h are known, so the frame is set to whole cells. sizewnd() and the
        // first paint come after it so that they meet the final size.
        winsetsize(pgl, cols * te->cell_w, (rows + 2) * te->cell_h);
        sizewnd(te, 0, 0);
        update_screen_now(te);
    }
    // A copy would close the same te and pgl twice, and pgl->app would still hold the address of
    // the first object.
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
};

// Reached through kServices when the pgl wants painting. It reads window->te at that moment, so a
// te that make() has just put in place is the one painted.
void paintHandler(app_s *app)
{
    auto *window = reinterpret_cast<Window *>(app);
    stdiopaint(window->te, nullptr, nullptr);
}

// Accepts text only if all of it is a number from low to high, both included; on failure *out
// keeps its old value. Base 0 lets the prefix choose: "0x1F" is 31, "010" is octal 8, "12" is
// twelve.
bool number(const std::string &text, long low, long high, long *out)
{
    if (text.empty())
        return false;
    // strtol() sets errno on overflow but does not clear it, so an old error would otherwise
    // refuse a good number.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    // *end is the first character not used: "12x" stops at the x and is refused, and a bare "0x"
    // stops at its x too.
    if (errno || *end || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Separate from number() because a colour with alpha FF, such as 0xFF00FF00, needs all 32 bits and
// may not fit a signed long. The upper check matters where unsigned long is 64 bits wide.
bool colour(const std::string &text, uint32_t *out)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (errno || *end || value > 0xFFFFFFFFul)
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// C escapes: \n \r \t \a \b \f \v \e \\ \xHH and up to three octal digits.
bool unescape(const std::string &in, std::string *out)
{
    // Text is appended to *out as it goes, so a false return can leave a part behind; run() then
    // drops the whole line.
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        if (++i >= in.size())
            return false;
        const char c = in[i];
        switch (c) {
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'a': *out += '\a'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'v': *out += '\v'; break;
        case 'e': *out += '\x1b'; break;
        case '\\': *out += '\\'; break;
        case 'x': {
            size_t used = 0;
            int value = 0;
            // Takes at most two digits, so \x41B is the letter A and then a plain B. The cast is
            // there because isxdigit() is undefined for most negative values.
            while (used < 2 && i + 1 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1]))) {
                value = value * 16 + std::stoi(std::string(1, in[++i]), nullptr, 16);
                ++used;
            }
            if (!used)
                return false;
            *out += static_cast<char>(value);
            break;
        }
        default:
            if (c < '0' || c > '7')
                return false;
            int value = c - '0';
            // One digit is in hand, so at most two more follow: \101 is 1*64 + 0*8 + 1 = 65, an A.
            // The mask below cuts \777, which is 511, to 255.
            for (int n = 0; n < 2 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7'; ++n)
                value = value * 8 + (in[++i] - '0');
            *out += static_cast<char>(value & 0xFF);
        }
    }
    return true;
}

// Appends one cell's character as UTF-8. Codes are taken to be 16-bit, so three bytes are the
// longest form: E9 becomes C3 A9 and 20AC becomes E2 82 AC. Halves of surrogate pairs (D800-DFFF)
// have no UTF-8 form of their own and print as a dot.
void putUtf8(std::string *out, unsigned code)
{
    if (code < 0x20 || code == 0x7F) {
        *out += '.';
    } else if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code >= 0xD800 && code < 0xE000) {
        *out += '.';
    } else {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Row 0 is the bottom row, so the count runs down to print the top row first. A blank row leaves
// last at -1 and prints as an empty line, which keeps the number of lines fixed.
void printScreen(te3270 *te, bool attrs, bool cell)
{
    std::printf("caret %d %d\n", fws_getx(te), fws_gety(te));
    if (cell)
        std::printf("cell %d %d\n", te->cell_w, te->cell_h);
    for (int row = te->scr_rows - 1; row >= 0; --row) {
        int last = te->last_col;
        while (last >= 0 && *fws_text_cell(te, row, last) == ' ')
            --last;
        std::string text;
        for (int col = 0; col <= last; ++col)
            putUtf8(&text, *fws_text_cell(te, row, col));
        std::printf("%s\n", text.c_str());
        if (!attrs)
            continue;
        // Bit 0x80 is masked both in the search for the end and in the print. Cells 00 81 80 give
        // "0001": the last counts as zero and is cut. A row with no attributes still prints its
        // empty line.
        int last_attr = te->last_col;
        while (last_attr >= 0 && (*fws_attr_cell(te, row, last_attr) & 0x7F) == 0)
            --last_attr;
        for (int col = 0; col <= last_attr; ++col)
            std::printf("%02x", *fws_attr_cell(te, row, col) & 0x7F);
        std::printf("\n");
    }
}

// The font entry of a face at the window's height, made once and then shared.
fontlist_node *faceFont(te3270 *te, const std::string &face)
{
    // The stored name is compared with no more of the face than fits its field, so a longer face
    // still finds an entry with the shortened name. The height must match too, since the list
    // could hold the face in another size.
    for (fontlist_node *entry = te->font_list; entry; entry = entry->next)
        if (face.compare(0, sizeof entry->name - 1, entry->name) == 0 && entry->height == 10)
            return entry;
    return newfont(te, face.c_str(), 10, 0, nullptr);
}

extattr_node *newNode(int col)
{
    auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    if (node)
        node->col = static_cast<int16_t>(col);
    return node;
}

// Runs one line; an empty return is success, anything else says what is wrong.
std::string run(Window &w, const std::string &line)
{
    // Words are split at blanks for every call, but puts and status go back to the raw line, since
    // splitting would lose the spacing.
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<std::string> args;
    for (std::string arg; in >> arg;)
        args.push_back(arg);
    // This copy is stale once make() has run, so size and history read w.te for their result.
    te3270 *te = w.te;
    long row = 0, col = 0;
    // Reads args[0] and args[1] unchecked, so callers test the argument count first in the same
    // condition. The row limit is buf_rows, not scr_rows, so that rows beyond the screen can carry
    // nodes too.
    auto place = [&]() {
        return number(args[0], 0, te->buf_rows - 1, &row) && number(args[1], 0, kFwsRowCells - 1, &col);
    };
    if (word == "size") {
        long cols, rows;
        if (args.size() != 2 || !number(args[0], 1, kFwsRowCells, &cols) || !number(args[1], 1, 250, &rows))
            return "size takes COLS (1-160) and ROWS (1-250)";
        w.make(static_cast<int>(cols), static_cast<int>(rows), 0);
        return w.te->text_buf ? "" : "the window's buffers could not be made";
    }
    if (word == "history") {
        long lines;
        if (args.size() != 1 || !number(args[0], 0, 250, &lines))
            return "history takes N (0-250)";
        // The sizes are copied into the arguments before make() deletes the te they come from.
        w.make(te->scr_cols, te->scr_rows, static_cast<int>(lines));
        return w.te->text_buf ? "" : "the window's buffers could not be made";
    }
    if (word == "puts") {
        // The text is the rest of the line after one blank.
        const size_t start = line.find("puts") + 4;
        std::string text;
        // start is the index just after the word, and one blank is skipped, so a second blank
        // becomes part of the text. A bare "puts" ends at start and gives empty text; without the
        // test, substr() would get a position past the end and throw.
        if (!unescape(start < line.size() ? line.substr(start + 1) : std::string(), &text))
            return "bad escape in the text";
        fws_puts(te, text.data(), static_cast<int>(text.size()), 0);
        return "";
    }
    if (word == "puts16") {
        std::vector<uint16_t> text;
        for (const std::string &arg : args) {
            long code;
            // The prefix is added here, so 41 means 0x41; a code already written with 0x fails,
            // since strtol() stops at the second x.
            if (!number("0x" + arg, 0, 0xFFFF, &code))
                return "puts16 takes hexadecimal codes 0-FFFF";
            text.push_back(static_cast<uint16_t>(code));
        }
        fws_puts_uc16(te, text.data(), static_cast<int>(text.size() * 2), 0);
        return "";
    }
    if (word == "caret") {
        long col, row;
        if (args.size() != 2 || !number(args[0], -1, kFwsRowCells, &col) || !number(args[1], -1, 250, &row))
            return "caret takes COL ROW";
        fws_caretpos(te, static_cast<int>(col), static_cast<int>(row), 0);
        return "";
    }
    if (word == "attr" || word == "addattr" || word == "subattr") {
        long bits;
        if (args.size() != 1 || !number(args[0], 0, 255, &bits))
            return word + " takes N (0-255)";
        const auto value = static_cast<uint8_t>(bits);
        if (word == "attr")
            fws_setattr(te, value);
        else if (word == "addattr")
            fws_addattr(te, value);
        else
            fws_subattr(te, value);
        return "";
    }
    if (word == "clear") {
        fws_clearscreen(te);
        return "";
    }
    if (word == "interpret") {
        long on;
        if (args.size() != 1 || !number(args[0], 0, 1, &on))
            return "interpret takes 0 or 1";
        te->interpret = static_cast<uint8_t>(on);
        return "";
    }
    if (word == "deffont") {
        long height;
        if (args.size() != 2 || !number(args[1], 1, 500, &height))
            return "deffont takes FACE HEIGHT (1-500)";
        LOGFONT desc{};
        desc.lfHeight = static_cast<int32_t>(height);
        desc.lfWeight = 400;
        desc.lfQuality = 3;
        std::strncpy(desc.lfFaceName, args[0].c_str(), sizeof desc.lfFaceName - 1);
        return fws_newfontIndirectBasic(te, &desc, 0, 0) ? "" : "the font could not be made";
    }
    if (word == "autosize") {
        long on, cols;
        if (args.size() != 2 || !number(args[0], 0, 1, &on) || !number(args[1], 0, kFwsRowCells, &cols))
            return "autosize takes 0|1 COLS";
        fws_autosize(te, 1, static_cast<int>(on), nullptr, static_cast<int>(cols), nullptr, nullptr);
        return "";
    }
    if (word == "range") {
        long count;
        uint32_t fg, bg;
        if (args.size() != 5 || !place() || !number(args[2], 0, kFwsRowCells, &count) || !colour(args[3], &fg) ||
            !colour(args[4], &bg))
            return "range takes ROW COL COUNT FG BG inside the window";
        extattr_node *node = newNode(static_cast<int>(col));
        if (!node)
            return "out of memory";
        node->flags = EXTATTR_COLOR_RANGE;
        node->color_len = static_cast<int32_t>(count);
        node->fg = fg;
        node->bg = bg;
        add_extattr(te, static_cast<int>(row), node);
        return "";
    }
    if (word == "font") {
        if (args.size() != 3 || !place())
            return "font takes ROW COL FACE inside the window";
        fontlist_node *font = faceFont(te, args[2]);
        if (!font)
            return "the font could not be made";
        extattr_node *node = newNode(static_cast<int>(col));
        if (!node)
            return "out of memory";
        node->font = font;
        node->flags = EXTATTR_HAS_FONT;
        // One entry may serve several nodes, so each takes a reference of its own before it is
        // linked.
        fws_font_addref(font);
        add_extattr(te, static_cast<int>(row), node);
        return "";
    }
    if (word == "remove") {
        if (args.size() != 2 || !place())
            return "remove takes ROW COL inside the window";
        // The node is unlinked first and what comes back is freed, so that the row's list isn't
        // left pointing to it.
        free_extattr_node(te, remove_extattr(te, static_cast<int>(row), static_cast<int>(col), 0));
        return "";
    }
    if (word == "status") {
        const size_t start = line.find("status") + 6;
        const std::string text = start < line.size() ? line.substr(start + 1) : std::string();
        std::snprintf(te->StatusText, sizeof te->StatusText, "%s", text.c_str());
        return "";
    }
    if (word == "conntype") {
        long type;
        if (args.size() != 1 || !number(args[0], 0, 8, &type))
            return "conntype takes N (0-8)";
        te->ConnectionType = static_cast<int32_t>(type);
        return "";
    }
    if (word == "paint") {
        update_screen_now(te);
        return "";
    }
    if (word == "suspend") {
        long on;
        if (args.size() != 1 || !number(args[0], 0, 1, &on))
            return "suspend takes 0 or 1";
        fws_setredraw(te, on ? 0 : 1);
        // No event loop here: the paint it posts is delivered now.
        if (!on)
            winsendpaint(w.pgl);
        return "";
    }
    std::vector<long> n;
    for (const std::string &arg : args) {
        long value;
        // The calls below take numbers only, so the arguments are read here, before the word is
        // matched: an unknown call with a text argument reports a bad number. The wide upper limit
        // lets the colours of color through.
        if (!number(arg, -100000, 0xFFFFFFFFL, &value))
            return word + ": bad number " + arg;
        n.push_back(value);
    }
    // Guards the n[...] reads below. A known word with the wrong count matches no branch and ends
    // at the last return.
    auto need = [&](size_t count) { return n.size() == count; };
    if (word == "caretshow" && need(1)) {
        fws_showcaret(te, static_cast<int>(n[0]));
        return "";
    }
    if (word == "blockcaret" && need(2)) {
        fws_blockcaret(te, static_cast<int>(n[0]), static_cast<int>(n[1]));
        return "";
    }
    if (word == "blink" && need(0)) {
        caret_blink(te);
        return "";
    }
    if (word == "color" && args.size() == 5) {
        uint32_t fg, bg;
        if (!colour(args[3], &fg) || !colour(args[4], &bg))
            return "color takes ROW COL COUNT FG BG";
        fws_setcolor(te, static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), fg, bg);
        return "";
    }
    if (word == "resetcolor" && need(3)) {
        fws_resetcolor(te, static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]));
        return "";
    }
    if (word == "setscrl" && need(4)) {
        const int region[4] = {static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]),
                               static_cast<int>(n[3])};
        return fws_setscrl(te, region) ? "" : "the region was refused";
    }
    if (word == "lf" && need(0)) {
        fws_puts(te, "\n", 1, 0);
        return "";
    }
    if ((word == "press" || word == "drag" || word == "release") && need(2)) {
        // Script rows count from the top and the window's from the bottom: with 24 rows, row 2
        // becomes 24 - 1 - 2 = 21. Half a cell is added each way to hit the centre, clear of the
        // borders between cells.
        const pgltagPOINT point{cp_to_x(te, static_cast<int>(n[0])) + te->cell_w / 2,
                                cp_to_y(te, te->scr_rows - 1 - static_cast<int>(n[1])) + te->cell_h / 2};
        if (word == "press")
            fws_startselection(te, point, 0);
        else if (word == "drag")
            fws_updateselection(te, point);
        else
            fws_endselection(te, point);
        return "";
    }
    if (word == "paintrect" && need(4)) {
        // The rectangle takes each y before its x: paintrect 0 16 80 32 fills it with 16, 0, 32,
        // 80.
        const pgltagRECT rect{static_cast<int>(n[1]), static_cast<int>(n[0]), static_cast<int>(n[3]),
                              static_cast<int>(n[2])};
        PGL_InvalidateRect(te->hwnd, &rect, 1);
        PGL_SendMessage(te->hwnd, 15, 0, 0);
        return "";
    }
    if (word == "selection" && need(0)) {
        int cells[4];
        TN3270_GetNormalizedSelection(te, cells);
        std::printf("selection %d %d %d %d\n", cells[0], cells[1], cells[2], cells[3]);
        return "";
    }
    return "unknown call \"" + word + "\" or bad arguments";
}

// Goes over buf_rows, so rows beyond the screen are listed as well, under the window's own
// numbers. A colour node of 10 cells at column 4 prints 4:10, a font node there 4:0.
void printNodes(te3270 *te)
{
    for (int row = te->buf_rows - 1; row >= 0; --row) {
        const extattr_node *node = te->extattr_rows[row].first;
        if (!node)
            continue;
        std::printf("row %d", row);
        for (; node; node = node->next)
            std::printf(" %d:%d", node->col, (node->flags & EXTATTR_COLOR_RANGE) ? node->color_len : 0);
        std::printf("\n");
    }
}

}  // namespace

// Arguments are read in order and the first that settles the matter ends the program, so --help
// after an unknown option is not reached. The window is made only once they are all accepted; then
// come the script, a last flush and the prints.
int main(int argc, char **argv)
{
    bool nodes = false, attrs = false, cell = false, statusline = false;
    const char *path = nullptr;
    const char *png = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--nodes")) {
            nodes = true;
        } else if (!std::strcmp(argv[i], "--attrs")) {
            attrs = true;
        } else if (!std::strcmp(argv[i], "--cell")) {
            cell = true;
        } else if (!std::strcmp(argv[i], "--statusline")) {
            statusline = true;
        } else if (!std::strcmp(argv[i], "--png")) {
            if (++i >= argc) {
                std::fprintf(stderr, "zel-fws: --png needs a FILE\n");
                return 2;
            }
            png = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "zel-fws: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "zel-fws: one script only\n");
            return 2;
        }
    }
    std::ifstream file;
    std::istream *in = &std::cin;
    if (path && std::strcmp(path, "-") != 0) {
        file.open(path);
        if (!file) {
            std::fprintf(stderr, "zel-fws: cannot read %s\n", path);
            return 1;
        }
        in = &file;
    }
    Window window;
    std::string line;
    for (int number = 1; std::getline(*in, line); ++number) {
        // \r is in the set so that an empty line from a file with CR LF line ends counts as blank.
        // The npos test must come before line[start] is read.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::string error = run(window, line);
        // The first bad line ends the run: nothing of the final screen is printed, though
        // selection lines already out remain.
        if (!error.empty()) {
            std::fprintf(stderr, "zel-fws: line %d: %s\n", number, error.c_str());
            return 1;
        }
    }
    // The last flush point: what a user sees now.
    just_update_screen_now(window.te);
    if (nodes)
        printNodes(window.te);
    printScreen(window.te, attrs, cell);
    if (statusline) {
        // The calls get no buffer size, so these arrays must hold the longest field plus its
        // terminator.
        char position[8], text[36];
        fws_status_position(window.te, position);
        fws_status_text(window.te, text);
        std::printf("position %s\nstatus %s\n", position, text);
    }
    if (png && !(window.pgl->image && saveImageFile(*window.pgl->image, png))) {
        std::fprintf(stderr, "zel-fws: cannot write %s\n", png);
        return 1;
    }
    return 0;
}
