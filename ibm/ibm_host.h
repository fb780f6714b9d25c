// What the block-mode engines ask of the session that owns them.
//
// ibm/ sits below the session core and may not call it. Each block-mode
// context (the 3270 context and the context of each 5250 control) holds a
// pointer to one of these tables, filled by the session when it links the
// context; every call gets the context's `owner` back, so it knows which
// session it serves. Tests and tools install a headless table that records
// what is sent. A missing table, or a missing entry, means "not connected":
// nothing is sent and nothing fails.
#pragma once

#include <cstdint>
#include <string>

struct IbmHost {
    // Data bytes to the host; a Telnet connection doubles 0xFF.
    void (*send)(void *owner, const uint8_t *bytes, int count) = nullptr;
    // Bytes to the host unchanged, for Telnet commands (IAC EOR, IAC BRK).
    void (*send_raw)(void *owner, const uint8_t *bytes, int count) = nullptr;
    // The session has a connection object that reports itself connected.
    bool (*is_connected)(void *owner) = nullptr;
    // Path of the code-page file ("codepage.dat", or "ibmcodepage.dat" for a
    // non-zero `ibm`); empty when there is none.
    std::string (*codepage_path)(void *owner, int ibm) = nullptr;
};

struct te3270;

// The calls an engine makes through its context's table; each does nothing
// (or answers "no") when the context has no table or the table lacks it.
void ibm_host_send(te3270 *te, const uint8_t *bytes, int count);
void ibm_host_send_raw(te3270 *te, const uint8_t *bytes, int count);
bool ibm_host_is_connected(const te3270 *te);
std::string ibm_host_codepage_path(const te3270 *te, int ibm);
