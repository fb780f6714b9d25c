// The inbound data stream: the records the terminal sends to the host (the
// answers to attention keys and to the host's read commands), built in
// `ReplyBuffer` and handed to `OutBuffer`, from where the send path frames
// them (tn3270_send.cpp).
//
// Neither buffer is ever written past its end: a reply byte that cannot be
// placed once the reply buffer is full and cannot be handed on is reported
// ("Buffer Full") and dropped.
#include <cstring>

#include "ibm/tn3270.h"
#include "ibm/tn3270_inbound.h"
#include "support/trace.h"

namespace {

constexpr int kAttrMdt = 0x01;
constexpr int kNoAid = 0x60;
constexpr int kOrderSba = 0x11;
constexpr int kOrderSf = 0x1D;
constexpr int kReadModifiedAll = 0x6E;

// The 3270 code of each 6-bit value (addresses, field attributes).
constexpr uint8_t kAddressCodes[64] = {
    0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
};

// The four AIDs that DoReadModified answers with the AID byte alone, without cursor address or
// fields, unless the command is Read Modified All.
bool shortRead(int aid)
{
    return aid == 0x6C || aid == 0x6E || aid == 0x6B || aid == 0x6D;
}

int openingByte(const te3270 *te)
{
    return te->AID ? (te->AID & 0xFF) : kNoAid;
}

void addAddress(te3270 *te, int address)
{
    uint8_t bytes[2];
    tn3270_encode_address(te, address, bytes);
    AddChar(te, bytes[0]);
    AddChar(te, bytes[1]);
}

bool formatted(const te3270 *te)
{
    for (int address = 0; address < te->BufferSize; ++address)
        if (IsFieldAttribute(te, address))
            return true;
    return false;
}

int nextAddress(const te3270 *te, int address)
{
    return address + 1 >= te->BufferSize ? 0 : address + 1;
}

bool screenUsable(const te3270 *te)
{
    return te->BufferSize > 0 && te->BufferSize <= kTe3270Capacity;
}

}  // namespace

// Masking to six bits keeps the index inside the table, so a caller may pass a whole address or a
// raw attribute byte and gets the code of its low six bits.
uint8_t tn3270_address_code(int value)
{
    return kAddressCodes[value & 0x3F];
}

// Above 4096 positions 12 bits no longer suffice, so the address goes out as plain 14-bit binary;
// smaller screens get two coded 6-bit halves. Address 80 on a 1920-cell screen splits into 1 and
// 16 and becomes 0xC1 0x50; address 5000 (0x1388) on a larger one becomes 0x13 0x88.
void tn3270_encode_address(const te3270 *te, int address, uint8_t out[2])
{
    if (te->BufferSize > 4096) {
        out[0] = static_cast<uint8_t>((address >> 8) & 0x3F);
        out[1] = static_cast<uint8_t>(address & 0xFF);
    } else {
        out[0] = tn3270_address_code(address >> 6);
        out[1] = tn3270_address_code(address);
    }
}

void AddChar(te3270 *te, int byte)
{
    // A full buffer is handed on as an unfinished piece of the record (done = 0), and writing
    // restarts at the front only if all of it was taken. After a partial hand-on ReplySend stands
    // past what went, so those bytes are not handed on twice.
    if (te->ReplyWrite >= te->ReplyBuffer + kTe3270ReplyBytes) {
        const size_t unsent = static_cast<size_t>(te->ReplyWrite - te->ReplySend);
        const int taken = DataToNetwork(te, te->ReplySend, unsent, 0);
        te->ReplySend += taken;
        if (te->ReplySend == te->ReplyWrite) {
            te->ReplyWrite = te->ReplySend = te->ReplyBuffer;
        } else {
            ExitString(te, "Buffer Full", 1);
            TE_Trace(TRACE_BLOCK_STREAM, "AddChar: reply buffer full, byte 0x%02X dropped\n", byte & 0xFF);
            return;
        }
    }
    *te->ReplyWrite++ = static_cast<uint8_t>(byte);
}

void tn3270_send_reply(te3270 *te)
{
    // Cleared first: handing on sends, and the send path hands on a waiting
    // reply once a record has gone, which must not be this one again.
    te->ReplyWaiting = 0;
    const size_t unsent = static_cast<size_t>(te->ReplyWrite - te->ReplySend);
    // DataToNetwork closes the record only while copying its last byte, so at least one unsent
    // byte must be here; the AID byte that opens each answer provides it.
    const int taken = DataToNetwork(te, te->ReplySend, unsent, 1);
    te->ReplySend += taken;
    if (te->ReplySend == te->ReplyWrite) {
        te->ReplyWrite = te->ReplySend = te->ReplyBuffer;
        // The attention key is settled only once the whole reply is taken; until then AidPending
        // stays set and SendToIBM continues from ReplySend.
        te->AidPending = 0;
    } else {
        te->ReplyWaiting = 1;
    }
}

void DoReadModified(te3270 *te, int command)
{
    if (!te)
        return;
    const int opening = openingByte(te);
    AddChar(te, opening);
    if (command != kReadModifiedAll && shortRead(opening)) {
        tn3270_send_reply(te);
        return;
    }
    if (!screenUsable(te)) {
        tn3270_send_reply(te);
        return;
    }
    addAddress(te, te->CursorAddress);
    // An unformatted screen has no modified flags to go by, so all its non-null characters follow
    // from address 0, with no SBA order.
    if (!formatted(te)) {
        for (int address = 0; address < te->BufferSize; ++address)
            if (te->HostBuffer[address])
                AddChar(te, DisplayToEbcdic(te, te->HostBuffer[address]));
        tn3270_send_reply(te);
        return;
    }
    int first = 0;
    // Needs no bound: formatted() has just found an attribute.
    while (!IsFieldAttribute(te, first))
        ++first;
    int field = first;
    // Goes once round the buffer from attribute to attribute, wrapping at the end, until it is
    // back at the first; a single field wraps onto itself. A modified field with its attribute at
    // 100 sends 0x11, then address 101 as 0xC1 0xE5, then its characters without the nulls.
    do {
        const int attribute = te->HostBuffer[field];
        int address = nextAddress(te, field);
        if (attribute & kAttrMdt) {
            AddChar(te, kOrderSba);
            addAddress(te, address);
            for (; !IsFieldAttribute(te, address); address = nextAddress(te, address))
                if (te->HostBuffer[address])
                    AddChar(te, DisplayToEbcdic(te, te->HostBuffer[address]));
        } else {
            while (!IsFieldAttribute(te, address))
                address = nextAddress(te, address);
        }
        field = address;
    } while (field != first);
    tn3270_send_reply(te);
}

void DoReadBuffer(te3270 *te)
{
    if (!te)
        return;
    AddChar(te, openingByte(te));
    if (screenUsable(te)) {
        addAddress(te, te->CursorAddress);
        // Unlike DoReadModified this sends every position, nulls included, since the host derives
        // each address from the position in the stream.
        for (int address = 0; address < te->BufferSize; ++address) {
            if (IsFieldAttribute(te, address)) {
                AddChar(te, kOrderSf);
                AddChar(te, tn3270_address_code(te->HostBuffer[address]));
            } else {
                AddChar(te, DisplayToEbcdic(te, te->HostBuffer[address]));
            }
        }
    }
    tn3270_send_reply(te);
}

void SendToIBM(te3270 *te)
{
    if (!te || !te->AidPending)
        return;
    // The answer already built goes on as it is, never built a second time.
    if (te->ReplyWaiting)
        tn3270_send_reply(te);
    else
        DoReadModified(te, 0x06);
}

void init_inbound(te3270 *te)
{
    if (!te)
        return;
    te->ReplyWrite = te->ReplySend = te->ReplyBuffer;
    te->AidPending = 0;
    te->InsertMode = 0;
    te->ReplyWaiting = 0;
}

// Returns how many bytes OutBuffer took, which may be fewer than `count`; the caller keeps the
// rest. It stops while a complete record still occupies the buffer, or when tx_send has made no
// room.
int DataToNetwork(te3270 *te, const uint8_t *bytes, size_t count, int done)
{
    if (!te || !bytes)
        return 0;
    uint8_t *const end = te->OutBuffer + kTe3270OutBytes;
    TE_Trace(TRACE_BLOCK_STREAM, "%s: trying to send %d bytes with room for %d\n", "DataToNetwork",
             static_cast<int>(count), static_cast<int>(end - te->OutWrite));
    size_t copied = 0;
    while (copied < count) {
        if (te->OutRecordComplete || te->OutWrite >= end)
            break;
        const size_t room = static_cast<size_t>(end - te->OutWrite);
        const size_t piece = count - copied < room ? count - copied : room;
        std::memcpy(te->OutWrite, bytes + copied, piece);
        te->OutWrite += piece;
        copied += piece;
        // Tested before the buffer-full case, so that a last byte which also fills the buffer
        // still goes out as the end of the record.
        if (done && copied == count) {
            te->OutRecordComplete = 1;
            tx_send(te);
        } else if (te->OutWrite >= end) {
            te->OutRecordComplete = 0;
            tx_send(te);
        }
    }
    return static_cast<int>(copied);
}
