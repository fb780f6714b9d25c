// Write Structured Field: the structured fields after the command, the 3270
// data streams they carry, and the query replies that describe this terminal
// to the host.
//
// A structured field never reaches past the record: a length that does ends
// the walk there, and a field too short for the bytes its kind needs is
// skipped.
#include <cstring>

#include "ibm/tn3270.h"
#include "ibm/tn3270_inbound.h"
#include "support/trace.h"

namespace {

// Walks the fields of a host record one after another and hands each to a handler chosen by its
// type byte. A handler either feeds an embedded data stream back through DataFromNetwork, or turns
// a query into a mask of selection bits that DoWSFQueryList expands into reply bytes. Those bytes
// are queued with AddChar and go out in a single tn3270_send_reply at the end. Handlers index from
// the start of the field, length bytes included, so the type is at offset 2 and the partition at
// offset 3.
enum : int {
    SF_READ_PARTITION = 0x01,
    SF_ERASE_RESET = 0x03,
    SF_3270DS = 0x40,
};

// Selection bits of the replies.
enum : int {
    kSelImplicitPartition = 0x01,
    kSelColor = 0x02,
    kSelHighlight = 0x04,
    kSelReplyModes = 0x08,
    kSelUsableArea = 0x10,
    kSelSummary = 0x20,
    kSelCharsets = 0x40,
    kSelAlphaPartitions = 0x80,
    kSelAll = 0xFF,
};

void add(te3270 *te, const uint8_t *bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        AddChar(te, bytes[i]);
}

// High byte first, as the data stream expects: 1920 goes out as 0x07 0x80. Only the low 16 bits of
// the value are sent.
void add16(te3270 *te, int value)
{
    AddChar(te, (value >> 8) & 0xFF);
    AddChar(te, value & 0xFF);
}

// In this and the tables below, the first two bytes hold the length of the whole reply, themselves
// included: 0x0C here for 12 bytes. They are sent verbatim, so adding or removing an entry means
// changing that length too.
constexpr uint8_t kSummary[] = {0x00, 0x0C, 0x81, 0x80, 0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0xA6};
constexpr uint8_t kCharsets[] = {0x00, 0x1B, 0x81, 0x85, 0x82, 0x00, 0x09, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00,
                                 0x10, 0x00, 0x02, 0xB9, 0x00, 0x25, 0x01, 0x10, 0xF1, 0x03, 0xC3, 0x01, 0x36};
constexpr uint8_t kColor[] = {0x00, 0x26, 0x81, 0x86, 0x00, 0x10, 0x00, 0xF4, 0xF1, 0xF1, 0xF2, 0xF2, 0xF3,
                              0xF3, 0xF4, 0xF4, 0xF5, 0xF5, 0xF6, 0xF6, 0xF7, 0xF7, 0xF8, 0xF8, 0xF9, 0xF9,
                              0xFA, 0xFA, 0xFB, 0xFB, 0xFC, 0xFC, 0xFD, 0xFD, 0xFE, 0xFE, 0xFF, 0xFF};
constexpr uint8_t kHighlight[] = {0x00, 0x0D, 0x81, 0x87, 0x04, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4};
constexpr uint8_t kReplyModes[] = {0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x02};

// A code of a query list: its selection bit and its trace; 0 adds nothing.
int querySelection(int code)
{
    // Each known code has a bit of its own, so a code repeated in a list still yields one reply.
    switch (code) {
    case 0x80: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_SUMMARY\n"); return kSelSummary;
    case 0x81: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_USABLE_AREA\n"); return kSelUsableArea;
    case 0x85: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_CHARSET\n"); return kSelCharsets;
    case 0x86: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_COLOR\n"); return kSelColor;
    case 0x87: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_HIGHLIGHT\n"); return kSelHighlight;
    case 0x88: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_REPLY_MODES\n"); return kSelReplyModes;
    case 0xA6: TE_Trace(TRACE_BLOCK_STREAM, "      QUERY_REPLY_BYTE_IMPL_PART\n"); return kSelImplicitPartition;
    default: return 0;
    }
}

// An outbound 3270 data stream: Write, Erase/Write and Erase/Write Alternate
// for partition 0 run as a record of their own.
void run3270DataStream(te3270 *te, const uint8_t *field, int length)
{
    TE_Trace(TRACE_BLOCK_STREAM, "  SF_3270DS\n");
    // The command at offset 4 is read below, so five bytes are the least that will do.
    if (length < 5)
        return;
    const int partition = field[3];
    const int command = field[4];
    if (partition != 0 || (command != 0xF1 && command != 0xF5 && command != 0x7E))
        return;
    // The embedded record has no TN3270E header of its own, even on a
    // session whose records do.
    const uint8_t header = te->TN3270EHeader;
    te->TN3270EHeader = 0;
    // The stream starts at the command byte itself: a field of 12 bytes passes on 8.
    DataFromNetwork(te, field + 4, length - 4, 1);
    te->TN3270EHeader = header;
}

void readPartition(te3270 *te, const uint8_t *field, int length)
{
    TE_Trace(TRACE_BLOCK_STREAM, "  SF_READ_PARTITION\n");
    if (length < 5)
        return;
    const int type = field[4];
    if (type == 0x02) {
        TE_Trace(TRACE_BLOCK_STREAM, "    CMD_WSF_QUERY_ALL\n");
        DoWSFQueryList(te, kSelAll);
    } else if (type == 0x03) {
        TE_Trace(TRACE_BLOCK_STREAM, "    CMD_WSF_QUERY_LIST\n");
        int selection = 0;
        // The byte at offset 5 says how to read the list; with either of these values the codes
        // after it are ignored.
        if (length > 5 && (field[5] == 0x40 || field[5] == 0x80)) {
            TE_Trace(TRACE_BLOCK_STREAM, "      CMD_WSF_QUERY_TYPE_ALL\n");
            selection = kSelAll;
        } else {
            // Codes start at offset 6: a field of length 8 ending in 0x81 0x86 gives 0x10 | 0x02 =
            // 0x12. With no known code the selection stays 0, and a reply is still sent.
            for (int i = 6; i < length; ++i)
                selection |= querySelection(field[i]);
        }
        DoWSFQueryList(te, selection);
    }
}

}  // namespace

int DoWriteStructuredField(te3270 *te, const uint8_t *data, int count)
{
    if (!te || !data || count <= 0)
        return 0;
    int consumed = 0;
    while (consumed < count) {
        if (count - consumed < 2) {
            TE_Trace(TRACE_BLOCK_STREAM, "DoWriteStructuredField: %d byte(s) left, no length\n", count - consumed);
            return count;
        }
        const uint8_t *field = data + consumed;
        const int length = (field[0] << 8) | field[1];
        if (length == 0)
            return count;
        // A length of at least 3 makes the type byte readable and moves the walk forward on every
        // pass; the upper bound keeps handlers inside the record.
        if (length < 3 || length > count - consumed) {
            TE_Trace(TRACE_BLOCK_STREAM, "DoWriteStructuredField: field length %d with %d bytes left, walk ended\n",
                     length, count - consumed);
            return count;
        }
        switch (field[2]) {
        case SF_3270DS: run3270DataStream(te, field, length); break;
        case SF_READ_PARTITION: readPartition(te, field, length); break;
        case SF_ERASE_RESET: TE_Trace(TRACE_BLOCK_STREAM, "  SF_ERASE_RESET\n"); break;
        default: break;
        }
        consumed += length;
    }
    // Accepted lengths never overshoot, so this equals count, the same value the early exits
    // return.
    return consumed;
}

void DoWSFQueryList(te3270 *te, int selection)
{
    if (!te)
        return;
    // Sizes come from the alternate screen, whichever size is in use now.
    const int h = te->AltRows;
    const int w = te->AltCols;
    const int n = h * w;
    AddChar(te, 0x88);
    if (selection & kSelSummary)
        add(te, kSummary, sizeof kSummary);
    if (selection & kSelUsableArea) {
        // The length 0x17 covers all the pieces up to the cell count: 6 + 2 + 2 + 11 + 2 = 23
        // bytes.
        static constexpr uint8_t head[] = {0x00, 0x17, 0x81, 0x81, 0x03, 0x00};
        add(te, head, sizeof head);
        add16(te, w);
        add16(te, h);
        static constexpr uint8_t ratios[] = {0x00, 0x00, 0x01, 0x00, 0x60, 0x00, 0x01, 0x00, 0x60, 0x0C, 0x1A};
        add(te, ratios, sizeof ratios);
        add16(te, n);
    }
    // Tests for the full mask, not a single bit: the codes of a list combine to 0x7F at most, so
    // this reply goes out only when everything is asked for.
    if (selection == kSelAll) {
        static constexpr uint8_t head[] = {0x00, 0x08, 0x81, 0x84, 0x00};
        add(te, head, sizeof head);
        add16(te, n);
        AddChar(te, 0x00);
    }
    if (selection & kSelCharsets)
        add(te, kCharsets, sizeof kCharsets);
    if (selection & kSelColor)
        add(te, kColor, sizeof kColor);
    if (selection & kSelHighlight)
        add(te, kHighlight, sizeof kHighlight);
    if (selection & kSelReplyModes)
        add(te, kReplyModes, sizeof kReplyModes);
    if (selection & kSelImplicitPartition) {
        static constexpr uint8_t head[] = {0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B,
                                           0x01, 0x00, 0x00, 0x50, 0x00, 0x18};
        add(te, head, sizeof head);
        add16(te, w);
        add16(te, h);
    }
    tn3270_send_reply(te);
}
