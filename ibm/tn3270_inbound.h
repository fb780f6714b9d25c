// The parts of the inbound data stream and the send path that the engine's
// other files, the session and the tools share.
#pragma once

#include <cstdint>

#include "ibm/te3270.h"

// Appends one byte to the reply being built.
void AddChar(te3270 *te, int byte);
// Hands the reply built so far on as a complete record.
void tn3270_send_reply(te3270 *te);
// The 3270 code of a 6-bit value.
uint8_t tn3270_address_code(int value);
// A buffer address as a reply carries it: 14 bits on a screen of more than
// 4,096 cells, else two 6-bit codes.
void tn3270_encode_address(const te3270 *te, int address, uint8_t out[2]);

// The record framing on the wire, written once for every block-mode sender:
// the TN3270E header before the first bytes of a record when the host uses
// it, the data (0xFF doubled by the connection), then IAC EOR; IAC EOR and
// IAC BRK go out as Telnet commands, never doubled.
void tn3270_send_attempt(te3270 *te);
void ibm_send_eor(te3270 *te);
void ibm_send_break(te3270 *te);
