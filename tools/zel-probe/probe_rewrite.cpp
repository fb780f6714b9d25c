// zel-probe loc JSON [--width N] [--contains C,R ...]: the location a rule's
// JSON reads as ("X Y W H block|stream", or "undefined"), then "yes" or "no"
// for each 1-based point, measured against a screen N columns wide (80).
// zel-probe attr JSON [--default HEX] CELLHEX: whether the cell word matches
// the attribute selection ("match yes|no") and the cell with the selection
// applied ("set HEX"); --default is the cell whose colours "DEFAULT" takes.
#include "tools/zel-probe/probe_registry.h"

#include "rewrite/tav_location.h"
#include "rewrite/tav_rewrite_attribute.h"
#include "support/tav_js_value.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool loadJson(const char *command, const char *text, TavJSValue &value)
{
    // The error text decides, not what loadString returns: a text that leaves no error behind
    // counts as loaded. Otherwise the reason goes to standard error under the command's name, and
    // the caller exits with 1.
    value.loadString(text);
    if (value.errorString().empty())
        return true;
    std::fprintf(stderr, "%s: %s\n", command, value.errorString().c_str());
    return false;
}

bool parseHex64(const char *text, uint64_t *out)
{
    // An empty text is refused here because strtoull would read it as 0 and leave end on the
    // terminating zero, just as for a valid number.
    if (!text || !*text)
        return false;
    // strtoull reports overflow through errno and does not clear it on success, so an old value
    // would make a good number fail.
    errno = 0;
    char *end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 16);
    // The whole text must be a number: "1fz" stops at z and fails. A leading minus is refused
    // because strtoull would wrap it, turning "-1" into ffffffffffffffff. On failure *out keeps
    // its value.
    if (errno || *end || text[0] == '-')
        return false;
    *out = value;
    return true;
}

bool parseInt(const char *text, int *out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char *end = nullptr;
    // Read as a 64-bit value first, so that a number such as 3000000000 reaches the range test
    // below instead of being cut down to an int.
    long long value = std::strtoll(text, &end, 10);
    if (errno || *end || value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}

int runLocation(int argc, char **argv)
{
    const char *json = nullptr;
    int width = 80;
    std::vector<std::pair<int, int>> points;
    for (int i = 1; i < argc; ++i) {
        // An option is recognised when a value follows it, and ++i consumes that value so the loop
        // does not take it for the JSON text.
        if (!std::strcmp(argv[i], "--width") && i + 1 < argc) {
            if (!parseInt(argv[++i], &width)) {
                std::fprintf(stderr, "loc: --width wants a number, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--contains") && i + 1 < argc) {
            const char *point = argv[++i];
            const char *comma = std::strchr(point, ',');
            int column = 0, row = 0;
            // "10,5" splits into "10" and "5" at the first comma. "1,2,3" fails because the second
            // part, "2,3", is not a whole number.
            if (!comma || !parseInt(std::string(point, comma).c_str(), &column) || !parseInt(comma + 1, &row)) {
                std::fprintf(stderr, "loc: --contains wants C,R, not \"%s\"\n", point);
                return 2;
            }
            // Points are kept until the arguments are read, so a --width given after --contains
            // still applies to them.
            points.emplace_back(column, row);
        } else if (!json) {
            json = argv[i];
        } else {
            std::fprintf(stderr, "loc: unexpected \"%s\"\n", argv[i]);
            return 2;
        }
    }
    // Bad arguments exit with 2, while JSON that does not load exits with 1.
    if (!json) {
        std::fprintf(stderr, "loc: a JSON location is needed\n");
        return 2;
    }
    TavJSValue value;
    if (!loadJson("loc", json, value))
        return 1;
    TavLocation location(value);
    if (location.isUndefined())
        std::printf("undefined\n");
    else
        std::printf("%d %d %d %d %s\n", location.x(), location.y(), location.w(), location.h(),
                    location.isBlock() ? "block" : "stream");
    // Points are answered in the order given, one line per point, even when the location above
    // printed as undefined.
    for (const auto &[column, row] : points)
        std::printf("%s\n", location.contains(width, column, row) ? "yes" : "no");
    return 0;
}

int runAttribute(int argc, char **argv)
{
    const char *json = nullptr;
    const char *cellText = nullptr;
    // Stays 0 without --default, and that cell is then what initialize receives.
    uint64_t defaultCell = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--default") && i + 1 < argc) {
            if (!parseHex64(argv[++i], &defaultCell)) {
                std::fprintf(stderr, "attr: --default wants a hexadecimal cell, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (!json) {
            json = argv[i];
        } else if (!cellText) {
            cellText = argv[i];
        } else {
            std::fprintf(stderr, "attr: unexpected \"%s\"\n", argv[i]);
            return 2;
        }
    }
    uint64_t cell = 0;
    // The two free arguments are told apart by order alone: the first is the JSON selection, the
    // second the cell. The cell is parsed here, after the loop, so a missing one and a malformed
    // one give the same message.
    if (!json || !cellText || !parseHex64(cellText, &cell)) {
        std::fprintf(stderr, "attr: a JSON selection and a hexadecimal cell are needed\n");
        return 2;
    }
    TavJSValue value;
    if (!loadJson("attr", json, value))
        return 1;
    TavRewriteAttribute attribute;
    // Must come before the match and the set below, which both work from the selection and the
    // default cell given here.
    attribute.initialize(value, defaultCell);
    std::printf("match %s\n", attribute.matchesChattr(cell) ? "yes" : "no");
    std::printf("set %" PRIx64 "\n", attribute.setChattr(cell));
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("loc", "JSON [--width N] [--contains C,R ...]", runLocation);
ZEL_PROBE_COMMAND("attr", "JSON [--default HEX] CELLHEX", runAttribute);
