// A host for harnesses that drive a whole session: always connected, it
// keeps every byte the session sends, in order, for the harness to check.
#pragma once

#include <string>

#include "net/tav_connection.h"

namespace fuzz {

class KeptConnection : public TavConnection {
public:
    // No harness connects it; a descriptor above 0 says "connected".
    int MakeConnection() override { return 3; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *data, unsigned long length) override
    {
        sent.append(reinterpret_cast<const char *>(data), length);
    }
    void ComoutRaw(const unsigned char *data, unsigned long length) override { Comout(data, length); }
    void Comout(unsigned char byte) override { sent += static_cast<char>(byte); }
    long Read(unsigned char *, unsigned long) override { return 0; }
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    std::string sent;
};

}  // namespace fuzz
