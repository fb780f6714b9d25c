// zel-probe macro-compile FILE: the dialog script a macro compiles to, in the
// escaped notation (a caret that stands for itself as \^), or "no dialog"
// when the macro has no dialog lines; then "waits N" and "actions N" for the
// lines that wait for a block-mode screen and those that act on the session
// (keys, clicks, secure items, and user name or password outside a dialog).
#include "tools/zel-probe/probe_registry.h"

#include "session/app_macro.h"
#include "support/escaped_strings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int compileMacro(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "%s: give FILE\n", argv[0]);
        return 2;
    }
    std::FILE *file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    MacroScript script;
    int waits = 0, actions = 0;
    std::string line;
    size_t length = 0;
    size_t position = 0;
    const std::string noText;
    for (;;) {
        MacroRead read = app_macro_read_line(file, noText, &position, kMacroLineLimit, &line, &length);
        if (read == MacroRead::End)
            break;
        if (read == MacroRead::TooLong) {
            std::fclose(file);
            std::fprintf(stderr, "%s: a line of %zu characters, longer than %d: the macro ends there\n", argv[0],
                         length, kMacroLineLimit);
            return 1;
        }
        switch (script.add(line)) {
        case MacroScript::Wait: ++waits; break;
        case MacroScript::Action: ++actions; break;
        default: break;
        }
    }
    std::fclose(file);
    std::printf("%s\nwaits %d\nactions %d\n", script.isDialog() ? strconv(script.script(), 2).c_str() : "no dialog",
                waits, actions);
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("macro-compile",
                  "FILE  (the dialog script in the escaped notation, then \"waits N\" and "
                  "\"actions N\")",
                  compileMacro);
