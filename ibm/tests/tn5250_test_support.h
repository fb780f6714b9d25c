// A 5250 control over a real window linked to a recording host, for tests
// that replay host records in hexadecimal, press keys and compare what the
// engine sent byte for byte.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "src/lib/pgl/pgl_window.h"

namespace tn5250test {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string part;
    while (in >> part)
        out.push_back(static_cast<uint8_t>(std::stoul(part, nullptr, 16)));
    return out;
}

inline std::string DataPath(const char *name)
{
    const char *top = std::getenv("ZEL_SOURCE_DIR");
    return std::string(top ? top : ZEL_SOURCE_DIR) + "/ibm/tests/data/5250/" + name;
}

// The hexadecimal lines of a fixture file (lines starting with # skipped).
inline Bytes HexFile(const char *name)
{
    std::ifstream file(DataPath(name));
    std::string line, hex;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#')
            hex += line + " ";
    return Hex(hex);
}

// A payload with its 10-byte header: length, record type, variable length 4, opcode.
inline Bytes Record(const Bytes &payload, int opcode = 3)
{
    const int length = static_cast<int>(payload.size()) + 10;
    Bytes r = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x12, 0xA0, 0, 0, 4, 0, 0,
               static_cast<uint8_t>(opcode)};
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

// A record as the engine sends it: header with flags and opcode, payload, IAC EOR.
inline Bytes Sent(const Bytes &payload, int opcode = 3, int flags = 0)
{
    Bytes r = Record(payload, opcode);
    r[7] = static_cast<uint8_t>(flags);
    r.push_back(0xFF);
    r.push_back(0xEF);
    return r;
}

inline Bytes Ebcdic(const std::string &text)
{
    Bytes out;
    for (unsigned char c : text)
        out.push_back(static_cast<uint8_t>(asc_ebc(c)));
    return out;
}

// Counts the alarms of the window layer while it lives, in place of the Qt
// toolkit table, which it installs again at its end. Made after the windows
// of a test (their frames need no toolkit calls meanwhile).
struct BeepCounter {
    static int &count()
    {
        static int n = 0;
        return n;
    }
    pgl_toolkit mine{};
    BeepCounter()
    {
        ibmtest::ensureApplication();
        mine.beep = [] { ++count(); };
        count() = 0;
        winsettoolkit(&mine);
    }
    ~BeepCounter() { pgl_qt_install(); }
    BeepCounter(const BeepCounter &) = delete;
    BeepCounter &operator=(const BeepCounter &) = delete;
};

struct Terminal {
    ibmtest::FrameWindow frame{1300, 700};
    ibmtest::RecordingHost host;
    CTe5250Ctrl *ctrl;
    explicit Terminal(int model = 2)
    {
        te3270 *te = TE5250Init(nullptr, frame.hwnd);
        ctrl = static_cast<CTe5250Ctrl *>(te->owner);
        host.attach(te);
        ctrl->m_ModelIndex = model;
        ctrl->OnConnect();
    }
    ~Terminal()
    {
        ctrl->GetTE()->owner = ctrl;
        delete static_cast<CIteControl *>(ctrl);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    CSesStruct &s() { return *ctrl->Session(); }
    CFieldTable &table() { return *s().m_FieldTable; }
    void send(const Bytes &record) { ctrl->GotData(record.data(), static_cast<int>(record.size()), true); }
    // A payload of put/get records.
    void host_sends(const std::string &payload, int opcode = 3) { send(Record(Hex(payload), opcode)); }
    int key(int code) { return ctrl->ProcessKey(code); }
    void type(const std::string &text)
    {
        for (unsigned char c : text)
            key(512 + c);
    }
    // What was sent since the last call, records with their IAC EOR.
    Bytes take()
    {
        Bytes out;
        size_t d = 0, r = 0;
        // The host table gets each record's bytes, then its two-byte end mark.
        while (d < host.data.size()) {
            const size_t length = host.data.size() - d >= 2 ? ((host.data[d] << 8) | host.data[d + 1]) : 0;
            const size_t take = length && d + length <= host.data.size() ? length : host.data.size() - d;
            out.insert(out.end(), host.data.begin() + static_cast<long>(d),
                       host.data.begin() + static_cast<long>(d + take));
            d += take;
            if (r + 2 <= host.raw.size()) {
                out.insert(out.end(), host.raw.begin() + static_cast<long>(r),
                           host.raw.begin() + static_cast<long>(r + 2));
                r += 2;
            }
        }
        host.data.clear();
        host.raw.clear();
        return out;
    }
    int columns() { return s().m_CurSize.columns; }
    int address(int row, int col) { return (row - 1) * columns() + col - 1; }
    unsigned char &cell(int row, int col) { return s().m_CharBuffer[address(row, col)]; }
    Bytes cells(int row, int col, int count)
    {
        const unsigned char *p = &cell(row, col);
        return Bytes(p, p + count);
    }
    // The cursor as 1-based row and column.
    std::pair<int, int> cursor() { return {s().m_BufferAddress / columns() + 1, s().m_BufferAddress % columns() + 1}; }
    Bytes error_line()
    {
        const int row = table().m_ErrorRow;
        return cells(row, 1, columns());
    }
};

}  // namespace tn5250test
