// zel-probe keyboard FILE: the keyboards of an on-screen keyboard file, each as
// "keyboard NAME" and one line per key:
//   key LABEL keyChar=N keyString=HEX size=F shiftType=N shiftTo=NAME
// LABEL and the key string decoded as drawn and sent; in LABEL, blanks,
// control bytes and backslashes are written \xHH, and an empty label is "".
// What the reader traces about the file goes to standard error.
// zel-probe kblayout FILE NAME W H: the keyboard NAME laid out for a strip of
// W by H pixels: "keysize N", then "key LABEL X Y W H" per key (blank keys
// too), in file order.
#include "tools/zel-probe/probe_registry.h"

#include "session/platform_paths.h"
#include "src/exe/zel/tavkeyboard_model.h"
#include "support/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string shownLabel(const std::string &raw)
{
    std::string decoded = TavKeyModel::decodeString(raw);
    if (decoded.empty())
        return "\"\"";
    std::string out;
    for (unsigned char c : decoded) {
        if (c <= 0x20 || c == 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The file's keyboards, or null with a message when it cannot be read.
TavKeyboardFile *readFile(const char *command, const char *path)
{
    // Keys named by character read through the character tables, the
    // build's for a probe of the build tree, as the program finds them.
    app_use_build_resources();
    TE_Trace_SetShowTraceTime(0);
    TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    TE_Trace_SetMask(TRACE_ERRORS | TRACE_OSK_LAYOUT);
    FILE *probe = std::fopen(path, "rb");
    if (!probe) {
        std::fprintf(stderr, "%s: cannot open %s\n", command, path);
        return nullptr;
    }
    std::fclose(probe);
    auto *file = new TavKeyboardFile(path);
    // The layout traces every step; only the file's own problems are shown.
    TE_Trace_SetMask(TRACE_ERRORS);
    return file;
}

int keyboard(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: keyboard FILE\n");
        return 2;
    }
    TavKeyboardFile *file = readFile("keyboard", argv[1]);
    if (!file)
        return 1;
    for (const TavKeyboardModel *model : file->getKeyboards()) {
        std::printf("keyboard %s\n", model->name().c_str());
        for (const TavKeyLine &line : model->keyboardLines()) {
            for (const auto &key : line) {
                std::string sent = TavKeyModel::decodeString(key->getKeyString()), hex;
                for (unsigned char c : sent) {
                    char digits[4];
                    std::snprintf(digits, sizeof digits, "%02x", c);
                    hex += digits;
                }
                std::printf("key %s keyChar=%u keyString=%s size=%g shiftType=%d shiftTo=%s\n",
                            shownLabel(key->getLabel()).c_str(), unsigned(key->keyChar()), hex.c_str(),
                            double(key->size()), key->shiftType(), key->shiftTo().c_str());
            }
        }
    }
    delete file;
    return 0;
}

int kblayout(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: kblayout FILE NAME W H\n");
        return 2;
    }
    char *end = nullptr;
    long width = std::strtol(argv[3], &end, 10);
    bool bad = !*argv[3] || *end;
    long height = std::strtol(argv[4], &end, 10);
    bad = bad || !*argv[4] || *end || width < 0 || height < 0 || width > 100000 || height > 100000;
    if (bad) {
        std::fprintf(stderr, "kblayout: W and H are pixel counts from 0 to 100000\n");
        return 2;
    }
    TavKeyboardFile *file = readFile("kblayout", argv[1]);
    if (!file)
        return 1;
    TavKeyboardModel *model = file->getKeyboard(argv[2]);
    if (!model) {
        std::fprintf(stderr, "kblayout: no keyboard %s in %s\n", argv[2], argv[1]);
        delete file;
        return 1;
    }
    model->layout(int(width), int(height));
    std::printf("keysize %g\n", double(model->keySize()));
    for (const TavKeyLine &line : model->keyboardLines()) {
        for (const auto &key : line)
            std::printf("key %s %g %g %g %g\n", shownLabel(key->getLabel()).c_str(), double(key->x()), double(key->y()),
                        double(key->width()), double(key->height()));
    }
    delete file;
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("keyboard", "FILE", keyboard);
ZEL_PROBE_COMMAND("kblayout", "FILE NAME W H", kblayout);
