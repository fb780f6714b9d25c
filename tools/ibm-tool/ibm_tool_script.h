// What zel-3270 and zel-5250 share: a host that records what the engine
// sends as it goes on the wire, the "< HEX" record lines, the script reading
// and the "> HEX" lines of what was sent.
#pragma once

#include <cstdint>
#include <functional>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "ibm/ibm_host.h"

namespace ibmtool {

// TCS codes of the printable characters start at 512 + the character.
constexpr int kTcsCharacterBase = 512;

// The keys that type `text` (UTF-8), one per character, as the session's key
// path gives them: a Latin-1 character as its TCS code (kTcsCharacterBase +
// the character), any other as the character with bit 0x4000. False, with
// nothing typed, for text that is not UTF-8 or a character past 0x3FFF.
bool typedKeys(const std::string &text, std::vector<int> *keys);

// The wire as a Telnet connection would carry what the engine sends: data
// bytes with 0xFF doubled, commands as they are; a record ends with IAC EOR.
struct RecordingHost {
    std::vector<uint8_t> wire;
    std::vector<std::vector<uint8_t>> records;
    IbmHost table;
    RecordingHost();
};

// Hexadecimal bytes, blanks allowed; false on any other character or an odd
// digit count.
bool parseHex(const std::string &text, std::vector<uint8_t> *out);

// "xx xx ...", lower case.
std::string hex(const std::vector<uint8_t> &bytes);

// The script named on the command line, or standard input when it is absent
// or "-"; null, after a message naming the tool, when it cannot be read.
std::istream *openScript(const char *tool, const char *script, std::ifstream &file);

// Runs every line (a trailing CR dropped) until runLine refuses one; 0, or 1
// after a message naming the tool and the line.
int runScript(const char *tool, std::istream &in, const std::function<bool(const std::string &)> &runLine);

// One "> HEX" line per record sent, then one for what is still unfinished.
void printSent(const RecordingHost &host);

}  // namespace ibmtool
