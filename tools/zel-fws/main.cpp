// zel-fws: runs a script of text-cell window calls on a headless block-mode
// window and prints what the window holds (see --help).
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

namespace {

const char kUsage[] =
    "usage: zel-fws [--nodes] [SCRIPT]\n"
    "\n"
    "Makes a text-cell window of 80 columns and 24 rows (its buffers only, no\n"
    "window) and runs the window calls of SCRIPT (standard input when SCRIPT is\n"
    "absent or \"-\"), one per line; blank lines and lines starting with # are\n"
    "skipped. Rows are the window's own: 0 is the bottom screen row.\n"
    "\n"
    "  size COLS ROWS               a new window of COLS (1-160) by ROWS (1-250)\n"
    "  range ROW COL COUNT FG BG    a colour range of COUNT cells from ROW, COL;\n"
    "                               colours 0xAABBGGRR, decimal or 0x hexadecimal\n"
    "  font ROW COL FACE            a font node: FACE, height 10, from ROW, COL on\n"
    "  remove ROW COL               takes the node at ROW, COL away\n"
    "\n"
    "  --nodes   prints, for each row that has nodes, from the top row down,\n"
    "            \"row R\" and \"COL:LEN\" for each node (LEN 0 without a colour range)\n"
    "\n"
    "Exit status: 0 done, 1 the script could not be read or has a bad line,\n"
    "2 bad arguments.\n";

struct Window {
    te3270 *te = new te3270();
    Window() { make(80, 24); }
    ~Window() {
        freestdio(te);
        delete te;
    }
    void make(int cols, int rows) {
        freestdio(te);
        delete te;
        te = new te3270();
        newstdio(te, rows, cols, 0);
        InitStdio(te);
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
};

bool number(const std::string &text, long low, long high, long *out) {
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (errno || *end || value < low || value > high) return false;
    *out = value;
    return true;
}

bool colour(const std::string &text, uint32_t *out) {
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (errno || *end || value > 0xFFFFFFFFul) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// The font entry of a face at the window's height, made once and then shared.
fontlist_node *faceFont(te3270 *te, const std::string &face) {
    for (fontlist_node *entry = te->font_list; entry; entry = entry->next)
        if (face.compare(0, sizeof entry->name - 1, entry->name) == 0 && entry->height == 10) return entry;
    return newfont(te, face.c_str(), 10, 0, nullptr);
}

extattr_node *newNode(int col) {
    auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    if (node) node->col = static_cast<int16_t>(col);
    return node;
}

// Runs one line; an empty return is success, anything else says what is wrong.
std::string run(Window &w, const std::string &line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<std::string> args;
    for (std::string arg; in >> arg;) args.push_back(arg);
    te3270 *te = w.te;
    long row = 0, col = 0;
    auto place = [&]() {
        return number(args[0], 0, te->buf_rows - 1, &row) && number(args[1], 0, kFwsRowCells - 1, &col);
    };
    if (word == "size") {
        long cols, rows;
        if (args.size() != 2 || !number(args[0], 1, kFwsRowCells, &cols) || !number(args[1], 1, 250, &rows))
            return "size takes COLS (1-160) and ROWS (1-250)";
        w.make(static_cast<int>(cols), static_cast<int>(rows));
        return w.te->text_buf ? "" : "the window's buffers could not be made";
    }
    if (word == "range") {
        long count;
        uint32_t fg, bg;
        if (args.size() != 5 || !place() || !number(args[2], 0, kFwsRowCells, &count) || !colour(args[3], &fg) ||
            !colour(args[4], &bg))
            return "range takes ROW COL COUNT FG BG inside the window";
        extattr_node *node = newNode(static_cast<int>(col));
        if (!node) return "out of memory";
        node->flags = EXTATTR_COLOR_RANGE;
        node->color_len = static_cast<int32_t>(count);
        node->fg = fg;
        node->bg = bg;
        add_extattr(te, static_cast<int>(row), node);
        return "";
    }
    if (word == "font") {
        if (args.size() != 3 || !place()) return "font takes ROW COL FACE inside the window";
        fontlist_node *font = faceFont(te, args[2]);
        if (!font) return "the font could not be made";
        extattr_node *node = newNode(static_cast<int>(col));
        if (!node) return "out of memory";
        node->font = font;
        node->flags = EXTATTR_HAS_FONT;
        fws_font_addref(font);
        add_extattr(te, static_cast<int>(row), node);
        return "";
    }
    if (word == "remove") {
        if (args.size() != 2 || !place()) return "remove takes ROW COL inside the window";
        free_extattr_node(te, remove_extattr(te, static_cast<int>(row), static_cast<int>(col), 0));
        return "";
    }
    return "unknown call \"" + word + "\"";
}

void printNodes(te3270 *te) {
    for (int row = te->buf_rows - 1; row >= 0; --row) {
        const extattr_node *node = te->extattr_rows[row].first;
        if (!node) continue;
        std::printf("row %d", row);
        for (; node; node = node->next)
            std::printf(" %d:%d", node->col, (node->flags & EXTATTR_COLOR_RANGE) ? node->color_len : 0);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv) {
    bool nodes = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--nodes")) {
            nodes = true;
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
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string error = run(window, line);
        if (!error.empty()) {
            std::fprintf(stderr, "zel-fws: line %d: %s\n", number, error.c_str());
            return 1;
        }
    }
    if (nodes) printNodes(window.te);
    return 0;
}
