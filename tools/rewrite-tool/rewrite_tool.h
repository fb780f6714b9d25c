// What zel-replay and zel-3270 share for --rewrite: reading a rewrite
// document, spy procedures that print their calls, and one matching pass of
// an engine over the tool's screen, through a headless engine table (the
// tools link no session core).
#pragma once

#include "rewrite/screen_host.h"
#include "support/tav_js_value.h"

#include <string>
#include <utility>
#include <vector>

struct te_s;

namespace rewritetool {

struct Options {
    const char *document = nullptr;  // --rewrite DOC.json
    std::vector<std::string> spies;  // --spy NAME, in order
    bool trace = false;              // --trace
    // After the pass: the mirror's rows, presses and scans, in that order.
    bool mirror = false;                                        // --mirror
    std::vector<std::pair<int, int>> clicks;                    // --click C R
    std::vector<std::pair<std::string, std::string>> barcodes;  // --barcode TYPE VALUE
};

// At most this many spies: handlers are plain functions, one per slot.
constexpr size_t kMaxSpies = 8;

// Takes argv[i] (and its values) when it is one of the options above: 1
// taken, 0 not one of them, -1 wrong (a message printed; exit status 2).
int parseOption(const char *tool, int argc, char **argv, int &i, Options &options);

// --spy, --trace, --mirror, --click and --barcode need --rewrite; false with
// a message (exit status 2).
bool checkOptions(const char *tool, const Options &options);

// Reads and parses the document; false with a message (exit status 1) when
// it cannot be read, is not JSON, or holds no screens.
bool loadDocument(const char *tool, const Options &options, TavJSValue &document);

// Registers the spies, makes an engine from the document over the screen the
// table reads, and runs one matching pass; every spy call prints
// "proc NAME CALLVALUE" on standard output, and with --trace the pass's
// trace lines (mask 0x200000, without time stamps) go to standard error.
// terminal is the session's own character terminal (rewrite items with
// "mainScreen" write into it, presses test its overlay windows). With
// --mirror a second headless terminal of the engine's rewrite size stands
// for the mirror session and its rows print after the pass (a line "mirror",
// then the rows, trailing blanks trimmed). Each --click prints
// "click C R taken" or "not taken", each --barcode "barcode TYPE VALUE taken"
// or "not taken", after the spy calls they made.
void runPass(const Options &options, const TavJSValue &document, tav_screen_host host, te_s *terminal = nullptr);

}  // namespace rewritetool
