// A host connection for the reply tests: it records the wire as a Telnet
// connection carries what the engine sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ibm/ibm_host.h"
#include "ibm/te3270.h"

namespace tn3270test {

// A host connection that records the wire: data bytes 0xFF doubled as a
// Telnet connection doubles them, commands as they are; and each call.
struct Recorder {
    bool connected = true;
    std::vector<uint8_t> wire;
    std::vector<std::string> calls;  // "data N" / "raw N"

    // The records on the wire, IAC EOR taken off and 0xFF undoubled.
    std::vector<std::vector<uint8_t>> records() const
    {
        std::vector<std::vector<uint8_t>> out(1);
        for (size_t i = 0; i < wire.size(); ++i) {
            if (wire[i] == 0xFF && i + 1 < wire.size()) {
                ++i;
                if (wire[i] == 0xEF) {
                    out.emplace_back();
                    continue;
                }
            }
            out.back().push_back(wire[i]);
        }
        out.pop_back();
        return out;
    }

    // Links a context to this connection, in 3270 mode.
    void attach(te3270 *te)
    {
        table.send = &send;
        table.send_raw = &sendRaw;
        table.is_connected = &isConnected;
        te->owner = this;
        te->host = &table;
        te->In3270 = 1;
    }
    IbmHost table;

    static Recorder *of(void *owner) { return static_cast<Recorder *>(owner); }
    static void send(void *owner, const uint8_t *bytes, int count)
    {
        for (int i = 0; i < count; ++i) {
            of(owner)->wire.push_back(bytes[i]);
            if (bytes[i] == 0xFF)
                of(owner)->wire.push_back(0xFF);
        }
        of(owner)->calls.push_back("data " + std::to_string(count));
    }
    static void sendRaw(void *owner, const uint8_t *bytes, int count)
    {
        of(owner)->wire.insert(of(owner)->wire.end(), bytes, bytes + count);
        of(owner)->calls.push_back("raw " + std::to_string(count));
    }
    static bool isConnected(void *owner) { return of(owner)->connected; }
};

}  // namespace tn3270test
