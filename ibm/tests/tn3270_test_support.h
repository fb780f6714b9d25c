// A 3270 engine for the tests: a context made as a session makes it, fed
// host records, and read back as the text an operator sees.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn3270.h"
#include "ibm/tn3270_screen_text.h"

namespace tn3270test {

inline std::vector<uint8_t> fromHex(const std::string &text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string part;
    while (in >> part)
        for (size_t i = 0; i + 1 < part.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(part.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What is compared with other 3270 clients: "cursor ROW COL", the rows
// (trailing blanks trimmed), "fields" and one "ADDR ATTR" line per field.
inline std::string view(te3270 *te)
{
    std::string out = "cursor " + std::to_string(te->CursorAddress / te->ScreenCols) + " " +
        std::to_string(te->CursorAddress % te->ScreenCols) + "\n";
    for (const std::string &row : tn3270_screen_rows(te))
        out += row + "\n";
    out += "fields\n";
    char attribute[8];
    for (const auto &field : tn3270_screen_fields(te)) {
        std::snprintf(attribute, sizeof attribute, "%02x", field.second);
        out += std::to_string(field.first) + " " + attribute + "\n";
    }
    return out;
}

struct Screen {
    te3270 *te;
    explicit Screen(int model = 1, int extended = 0)
    {
        ibmtest::ensureApplication();
        te = TE3270Init(nullptr, nullptr);
        te->ModelNumber = model;
        te->ExtendedAttributes = extended;
        init_screen(te);
    }
    ~Screen() { TE3270Destroy(te); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // One whole record, straight to the data stream; returns its answer.
    int record(const std::vector<uint8_t> &bytes)
    {
        return DataFromNetwork(te, bytes.data(), static_cast<int>(bytes.size()), 1);
    }
    int record(const std::string &hex) { return record(fromHex(hex)); }
    // One record through the engine's entry, as the session hands it on.
    void hostRecord(const std::vector<uint8_t> &bytes)
    {
        te->RecordComplete = 1;
        int sent = 0;
        emu_output(te, te->EngineModel, bytes.data(), static_cast<int>(bytes.size()), nullptr, &sent);
    }
    std::string row(int r) const { return tn3270_screen_rows(te).at(static_cast<size_t>(r)); }
    int cell(int address) const { return te->HostBuffer[address]; }
};

}  // namespace tn3270test
