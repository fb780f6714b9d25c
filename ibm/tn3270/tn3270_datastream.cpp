// The 3270 data stream from the host: one record at a time, with its TN3270E
// header, command, write control character (WCC), orders and data, into the
// screen buffers; and the field model the whole engine shares (where fields
// start, which field holds an address, how a cell changes).
//
// Every address this file computes is checked against `BufferSize` before a
// cell is touched: a host may send 14-bit addresses up to 16,383, and a
// record may end in the middle of an order.
#include <cstdio>
#include <cstring>
#include <string>

#include "ibm/tn3270.h"
#include "support/trace.h"

namespace {

// Field attribute bits (the stored byte has bits 6 and 7 set as well).
constexpr int kAttrProtected = 0x20;
constexpr int kAttrMdt = 0x01;
constexpr int kAttrBits = 0xC0;

// Character attribute word: background in bits 0-3, foreground in 8-11,
// highlighting in 12-15.
constexpr uint32_t kHighlightMask = 0xF000;
constexpr uint32_t kForegroundMask = 0x0F00;
constexpr uint32_t kBackgroundMask = 0x000F;
constexpr uint32_t kHighlightDefault = 0x1000;
constexpr uint32_t kHighlightGraphicEscape = 0x2000;
constexpr uint32_t kHighlightUnderscore = 0x8000;
// Default highlighting with the default colour (11) in front and behind.
constexpr uint32_t kDefaultAttrWord = kHighlightDefault | 0x0B00 | 0x000B;

constexpr uint8_t kCellFieldAttribute = 1;
constexpr uint8_t kCellGraphicEscape = 2;

enum : uint8_t {
    ORDER_PT = 0x05,
    ORDER_GE = 0x08,
    ORDER_SBA = 0x11,
    ORDER_EUA = 0x12,
    ORDER_IC = 0x13,
    ORDER_SF = 0x1D,
    ORDER_SA = 0x28,
    ORDER_SFE = 0x29,
    ORDER_YALE = 0x2B,
    ORDER_MF = 0x2C,
    ORDER_RA = 0x3C,
};

// The 3270-DATA type of a TN3270E header; the header is five bytes.
constexpr uint8_t kTn3270eDataType = 0x00;
constexpr int kTn3270eHeaderBytes = 5;

bool tracingStream()
{
    return (TE_Trace_Mask() & TRACE_BLOCK_HASH) != 0;
}

// Colour numbers from the host's colour values.
uint32_t colourNumber(int value)
{
    switch (value) {
    case 0xF1: return 2;
    case 0xF2: return 3;
    case 0xF3: return 4;
    case 0xF4: return 5;
    case 0xF5: return 6;
    case 0xF6: return 7;
    case 0xF0:
    case 0xF8: return 8;
    case 0xF7:
    case 0xFF: return 9;
    default: return 11;
    }
}

// Highlighting from the host's highlighting values, shifted into place.
uint32_t highlighting(int value)
{
    switch (value) {
    case 0xF1: return 0xC000;
    case 0xF2: return 0x4000;
    case 0xF4: return kHighlightUnderscore;
    default: return kHighlightDefault;
    }
}

int decodeAddress(uint8_t b1, uint8_t b2)
{
    if (b1 & 0x40)
        return (b1 & 0x3F) * 64 + (b2 & 0x3F);
    return (b1 & 0x3F) * 256 + b2;
}

bool inScreen(const te3270 *te, int address)
{
    return address >= 0 && address < te->BufferSize;
}

int nextAddress(const te3270 *te, int address)
{
    return address + 1 >= te->BufferSize ? 0 : address + 1;
}

// "row,col", 1-based, for the order traces.
const char *position(const te3270 *te, int address, char (&text)[24])
{
    const int cols = te->ScreenCols > 0 ? te->ScreenCols : 1;
    std::snprintf(text, sizeof text, "%d,%d", address / cols + 1, address % cols + 1);
    return text;
}

void markChanged(te3270 *te, int address)
{
    if (!inScreen(te, address))
        return;
    if (address < te->LowestChanged)
        te->LowestChanged = address;
    if (address > te->HighestChanged)
        te->HighestChanged = address;
    const int row = te->ScreenCols > 0 ? address / te->ScreenCols : 0;
    if (row >= 0 && row < kTe3270MaxScreenRows)
        te->RowChanged[row] = 1;
}

void markScreenChanged(te3270 *te)
{
    te->LowestChanged = 0;
    te->HighestChanged = te->BufferSize - 1;
    for (int row = 0; row < te->ScreenRows && row < kTe3270MaxScreenRows; ++row)
        te->RowChanged[row] = 1;
}

bool unprotected(int attribute)
{
    return (attribute & kAttrProtected) == 0;
}

void storeFieldAttribute(te3270 *te, int address, int attribute)
{
    te->HostBuffer[address] = static_cast<uint8_t>(attribute | kAttrBits);
    te->CellFlags[address] = kCellFieldAttribute;
}

void setHighlighting(te3270 *te, int address, uint32_t value)
{
    te->CellAttrs[address] = (te->CellAttrs[address] & ~kHighlightMask) | value;
}

// AddHost steps 2 and 3 with the graphic-escape mark; the caller widens the
// changed range.
void storeCharacter(te3270 *te, int address, int character, bool graphicEscape)
{
    if (IsFieldAttribute(te, address)) {
        te->HostBuffer[address] = 0;
        te->CellFlags[address] = 0;
        markScreenChanged(te);
    }
    te->HostBuffer[address] = static_cast<uint8_t>(character);
    te->CellFlags[address] = 0;
    te->CellAttrs[address] = te->CharAttr;
    if (graphicEscape) {
        te->CellFlags[address] = kCellGraphicEscape;
        setHighlighting(te, address, kHighlightGraphicEscape);
    }
}

void restoreKeyboard(te3270 *te)
{
    OnUnlock(te);
    te->AID = 0;
    te->SystemLockIndicator = 0;
    StatusLine(te, 1);
    TerminalIn(te);
}

bool isWriteCommand(int command)
{
    switch (command) {
    case 0x01:
    case 0xF1:
    case 0x05:
    case 0xF5:
    case 0x0D:
    case 0x7E:
    case 0x0F:
    case 0x6F: return true;
    default: return false;
    }
}

// The type/value pairs of SFE and MF at `address`, which already holds a
// field attribute.
void applyPairs(te3270 *te, int address, const uint8_t *pairs, int count)
{
    te->CellAttrs[address] = kDefaultAttrWord;
    for (int i = 0; i < count; ++i) {
        const int type = pairs[2 * i];
        const int value = pairs[2 * i + 1];
        switch (type) {
        case 0x00: te->CharAttr = 0; break;
        case 0x41: setHighlighting(te, address, highlighting(value)); break;
        case 0x42:
            te->CellAttrs[address] = (te->CellAttrs[address] & ~kForegroundMask) | (colourNumber(value) << 8);
            break;
        case 0x45: te->CellAttrs[address] = (te->CellAttrs[address] & ~kBackgroundMask) | colourNumber(value); break;
        case 0xC0:
            storeFieldAttribute(te, address, value);
            if (unprotected(value) && te->UnderlineFields)
                setHighlighting(te, address, kHighlightUnderscore);
            break;
        case 0xC2:
            if (value == 0x01)
                setHighlighting(te, address, kHighlightUnderscore);
            break;
        default: break;
        }
    }
}

void traceFieldAttribute(const te3270 *te, int address, int attribute)
{
    if (!tracingStream())
        return;
    char where[24];
    std::string words;
    if ((attribute & 0x3F) == 0) {
        words = "DISPLAY, NO SELECT";
    } else {
        words = (attribute & kAttrProtected) ? "PROTECTED," : "UNPROTECTED,";
        words += (attribute & 0x10) ? "NUMERIC" : "ALPHA";
        if ((attribute & 0x0C) == 0x04)
            words += ",DISPLAY,SELECT";
        if ((attribute & 0x0C) == 0x08)
            words += ",HIGHLIGHT,SELECT";
        if (attribute & kAttrMdt)
            words += ",MDT";
    }
    TE_Trace(TRACE_BLOCK_HASH, "Received ORDER_SF at %s: %s\n", position(te, address, where), words.c_str());
}

// Each order step below takes the record from the order byte at `p`, with
// `left` bytes to its end, and returns where the next order starts, or null
// when the order is cut short or points outside the screen.

// A run of data bytes, stored without re-dispatching each one.
const uint8_t *storeDataRun(te3270 *te, const uint8_t *p, const uint8_t *end)
{
    char where[24];
    te->OrdersSinceData = 0;
    int address = te->BufferAddress;
    markChanged(te, address);
    while (p < end && !te->OrderTable[*p]) {
        const int character = EbcdicToDisplay(te, *p);
        storeCharacter(te, address, character, false);
        if (tracingStream())
            TE_Trace(TRACE_BLOCK_HASH, "  Data at %d(%s): %c\n", address, position(te, address, where),
                     DisplayToAscii(te, character));
        address = nextAddress(te, address);
        if (address == 0)
            markChanged(te, te->BufferSize - 1);
        ++p;
    }
    markChanged(te, address == 0 ? te->BufferSize - 1 : address - 1);
    te->BufferAddress = address;
    return p;
}

const uint8_t *orderSetBufferAddress(te3270 *te, const uint8_t *p, int left)
{
    if (left < 3)
        return nullptr;
    char where[24];
    const int address = decodeAddress(p[1], p[2]);
    te->OrdersSinceData = 1;
    if (!inScreen(te, address)) {
        TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork: ORDER_SBA to %d outside the screen of %d\n", address,
                 te->BufferSize);
        return nullptr;
    }
    te->BufferAddress = address;
    TE_Trace(TRACE_BLOCK_HASH, "Received ORDER_SBA, Buffer Address set to %d(%s)\n", address,
             position(te, address, where));
    return p + 3;
}

const uint8_t *orderStartField(te3270 *te, const uint8_t *p, int left)
{
    if (left < 2)
        return nullptr;
    te->OrdersSinceData = 1;
    const int address = te->BufferAddress;
    const int attribute = p[1] | kAttrBits;
    // The same attribute sent again leaves the row unchanged for the redraw.
    if (!(IsFieldAttribute(te, address) && te->HostBuffer[address] == attribute)) {
        markChanged(te, address);
        storeFieldAttribute(te, address, attribute);
    }
    setHighlighting(te, address, unprotected(attribute) && te->UnderlineFields ? kHighlightUnderscore : 0);
    traceFieldAttribute(te, address, p[1]);
    te->BufferAddress = nextAddress(te, address);
    return p + 2;
}

// Start Field Extended and Modify Field: both carry type/value pairs.
const uint8_t *orderFieldPairs(te3270 *te, const uint8_t *p, int left)
{
    if (left < 2)
        return nullptr;
    const int pairs = p[1];
    if (left < 2 + 2 * pairs)
        return nullptr;
    te->OrdersSinceData = 1;
    const int address = te->BufferAddress;
    if (p[0] == ORDER_SFE) {
        markChanged(te, address);
        storeFieldAttribute(te, address, kAttrBits);
    } else {
        TE_Trace(TRACE_BLOCK_HASH, "Received ORDER_MF: SFE Follows\n");
        // Modify Field changes a field that is there: at a character
        // cell it would start a new unprotected field and open the
        // protected text after it to typing, so it is skipped and
        // the buffer address stays. A field keeps its protection
        // unless the order sets the attribute itself.
        if (!IsFieldAttribute(te, address))
            return p + 2 + 2 * pairs;
        // The field is shown anew: its attribute changed in place.
        markChanged(te, address);
    }
    applyPairs(te, address, p + 2, pairs);
    te->BufferAddress = nextAddress(te, address);
    return p + 2 + 2 * pairs;
}

const uint8_t *orderSetAttribute(te3270 *te, const uint8_t *p, int left)
{
    if (left < 3)
        return nullptr;
    te->OrdersSinceData = 1;
    const int value = p[2];
    switch (p[1]) {
    case 0x00: te->CharAttr = 0; break;
    case 0x41: te->CharAttr = (te->CharAttr & ~kHighlightMask) | highlighting(value); break;
    case 0x42: te->CharAttr = (te->CharAttr & ~kForegroundMask) | (colourNumber(value) << 8); break;
    case 0x45: te->CharAttr = (te->CharAttr & ~kBackgroundMask) | colourNumber(value); break;
    default: break;
    }
    return p + 3;
}

const uint8_t *orderProgramTab(te3270 *te, const uint8_t *p)
{
    int address = te->BufferAddress;
    int found = -1;
    while (address < te->BufferSize - 1) {
        if (IsFieldAttribute(te, address)) {
            const int next = address + 1;
            if (unprotected(te->HostBuffer[address]) && !IsFieldAttribute(te, next)) {
                found = next;
                break;
            }
            te->OrdersSinceData = 1;
        } else if (!te->OrdersSinceData) {
            AddHost(te, address, 0);
        }
        ++address;
    }
    te->BufferAddress = found >= 0 ? found : 0;
    te->OrdersSinceData = 1;
    return p + 1;
}

const uint8_t *orderRepeatToAddress(te3270 *te, const uint8_t *p, int left)
{
    if (left < 4)
        return nullptr;
    const int stop = decodeAddress(p[1], p[2]);
    const bool graphicEscape = p[3] == ORDER_GE;
    if (graphicEscape && left < 5)
        return nullptr;
    const int character = graphicEscape ? p[4] : EbcdicToDisplay(te, p[3]);
    te->OrdersSinceData = 1;
    // A stop equal to the buffer address fills the whole buffer; one
    // beyond the screen fills to the last cell.
    int address = te->BufferAddress;
    do {
        AddHost(te, address, character);
        if (graphicEscape) {
            te->CellFlags[address] = kCellGraphicEscape;
            setHighlighting(te, address, kHighlightGraphicEscape);
        }
        address = nextAddress(te, address);
    } while (address != stop && !(address == 0 && !inScreen(te, stop)));
    te->BufferAddress = address;
    return p + (graphicEscape ? 5 : 4);
}

const uint8_t *orderEraseUnprotected(te3270 *te, const uint8_t *p, int left)
{
    if (left < 3)
        return nullptr;
    const int stop = decodeAddress(p[1], p[2]);
    te->OrdersSinceData = 1;
    if (!inScreen(te, stop)) {
        TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork: ORDER_EUA to %d outside the screen of %d\n", stop,
                 te->BufferSize);
        return nullptr;
    }
    int address = te->BufferAddress;
    bool open = unprotected(FieldAttributes(te, address));
    do {
        if (IsFieldAttribute(te, address))
            open = unprotected(te->HostBuffer[address]);
        else if (open)
            AddHost(te, address, 0);
        address = nextAddress(te, address);
    } while (address != stop);
    te->BufferAddress = stop;
    return p + 3;
}

const uint8_t *orderGraphicEscape(te3270 *te, const uint8_t *p, int left)
{
    if (left < 2)
        return nullptr;
    te->OrdersSinceData = 1;
    te->GraphicEscape = 1;
    const int address = te->BufferAddress;
    markChanged(te, address);
    storeCharacter(te, address, p[1], true);
    te->GraphicEscape = 0;
    te->OrdersSinceData = 0;
    te->BufferAddress = nextAddress(te, address);
    return p + 2;
}

const uint8_t *orderYale(te3270 *te, const uint8_t *p, int left)
{
    if (left < 2)
        return nullptr;
    te->OrdersSinceData = 1;
    if (p[1] != 0x5B)
        return p + 1;
    const int consumed = OptOrder(te, p + 2, left - 2, 1);
    if (consumed <= 0)
        return nullptr;
    return p + 2 + consumed;
}

// The orders and data of one record from `p` to `end`. Returns false when
// the record's processing ended early (an order cut short, an address
// outside the screen).
bool parseOrders(te3270 *te, const uint8_t *p, const uint8_t *end)
{
    while (p < end) {
        const uint8_t byte = *p;
        if (!te->OrderTable[byte]) {
            p = storeDataRun(te, p, end);
            continue;
        }
        const int left = static_cast<int>(end - p);
        switch (byte) {
        case ORDER_SBA: p = orderSetBufferAddress(te, p, left); break;
        case ORDER_SF: p = orderStartField(te, p, left); break;
        case ORDER_SFE:
        case ORDER_MF: p = orderFieldPairs(te, p, left); break;
        case ORDER_SA: p = orderSetAttribute(te, p, left); break;
        case ORDER_IC:
            te->OrdersSinceData = 1;
            te->CursorAddress = te->BufferAddress;
            p += 1;
            break;
        case ORDER_PT: p = orderProgramTab(te, p); break;
        case ORDER_RA: p = orderRepeatToAddress(te, p, left); break;
        case ORDER_EUA: p = orderEraseUnprotected(te, p, left); break;
        case ORDER_GE: p = orderGraphicEscape(te, p, left); break;
        case ORDER_YALE: p = orderYale(te, p, left); break;
        default: p += 1; break;
        }
        if (!p)
            return false;
    }
    return true;
}

}  // namespace

int FieldInc(te3270 *te, int address)
{
    if (!te || te->BufferSize <= 0)
        return 0;
    for (int step = 1; step < te->BufferSize; ++step) {
        const int at = (address + step) % te->BufferSize;
        if (IsFieldAttribute(te, at))
            return at;
    }
    return 0;
}

int FieldDec(te3270 *te, int address)
{
    if (!te || te->BufferSize <= 0)
        return 0;
    for (int step = 1; step < te->BufferSize; ++step) {
        const int at = ((address - step) % te->BufferSize + te->BufferSize) % te->BufferSize;
        if (IsFieldAttribute(te, at))
            return at;
    }
    return 0;
}

const uint8_t *memNSchr(te3270 *te, const uint8_t *cells, int value, int count, int mask, int step)
{
    if (!te || !cells || cells < te->HostBuffer || cells >= te->HostBuffer + kTe3270Capacity)
        return nullptr;
    const int start = static_cast<int>(cells - te->HostBuffer);
    for (int i = 0; i < count; ++i) {
        const long at = start + static_cast<long>(i) * step;
        if (at < 0 || at >= te->BufferSize || at >= kTe3270Capacity)
            return nullptr;
        if ((te->HostBuffer[at] & mask) == (value & mask) && (te->CellFlags[at] & kCellFieldAttribute))
            return te->HostBuffer + at;
    }
    return nullptr;
}

int ModifyMdt(te3270 *te, int address, int on)
{
    if (!te || !inScreen(te, address))
        return 0;
    const int field = IsFieldAttribute(te, address) ? address : FieldDec(te, address);
    if (!IsFieldAttribute(te, field))
        return field;
    if (on)
        te->HostBuffer[field] |= kAttrMdt;
    else
        te->HostBuffer[field] &= static_cast<uint8_t>(~kAttrMdt);
    return field;
}

void AddHost(te3270 *te, int address, int character)
{
    if (!te || !inScreen(te, address))
        return;
    if (te->HostBuffer[address] != static_cast<uint8_t>(character))
        markChanged(te, address);
    storeCharacter(te, address, character, false);
}

void Clear3270(te3270 *te)
{
    if (!te)
        return;
    UnsetRedraw(te);
    std::memset(te->HostBuffer, 0, sizeof te->HostBuffer);
    std::memset(te->CellAttrs, 0, sizeof te->CellAttrs);
    std::memset(te->CellFlags, 0, sizeof te->CellFlags);
    te->CharAttr = 0;
    te->BufferAddress = 0;
    te->CursorAddress = 0;
    markScreenChanged(te);
    ResetAllColorRanges(te);
    SetRedraw(te);
}

void HandleWCC(te3270 *te, int command, int wcc)
{
    if (!te)
        return;
    if ((wcc & 0x40) && command != 0x01 && command != 0xF1)
        ResetAllColorRanges(te);
    if (wcc & 0x01) {
        int address = IsFieldAttribute(te, 0) ? 0 : FieldDec(te, 0);
        if (!IsFieldAttribute(te, address))
            return;
        const int first = address;
        do {
            te->HostBuffer[address] &= static_cast<uint8_t>(~kAttrMdt);
            address = FieldInc(te, address);
        } while (address != first && IsFieldAttribute(te, address));
    }
}

int OptOrder(te3270 *te, const uint8_t *data, int count, int control)
{
    (void)control;
    if (!te || !data || count <= 0)
        return 0;
    // The seven option flags besides numeric override: the first code of
    // each pair sets, the second clears.
    static const uint8_t kOptionCodes[7][2] = {{0xA0, 0x61}, {0x83, 0xC3}, {0x85, 0xC5}, {0xD5, 0x95},
                                               {0xD7, 0x97}, {0xA6, 0xE6}, {0xA9, 0xE9}};
    const uint8_t code = data[0];
    if (code == 0xA5 || code == 0xE5) {
        te->NumericOverride = code == 0xA5;
        return 1;
    }
    for (int option = 0; option < 7; ++option) {
        if (code == kOptionCodes[option][0])
            te->YaleOptions[option] = 1;
        if (code == kOptionCodes[option][1])
            te->YaleOptions[option] = 0;
    }
    if (code != 0xE3)
        return 1;
    // Format set: home row, left margin, then up to 28 tab stops.
    std::memset(te->TabStops, 0, sizeof te->TabStops);
    int used = 1;
    if (used >= count)
        return used;
    const uint8_t home = data[used++];
    if (home < 0x40 || home > 0x57)
        return used;
    te->HomeRow = home - 0x40;
    if (used >= count)
        return used;
    const uint8_t margin = data[used++];
    if (margin < 0x40 || margin > 0x8F)
        return used;
    te->LeftMargin = margin - 0x40;
    for (int stops = 0; stops < 28 && used < count; ++stops) {
        const uint8_t column = data[used];
        if (column < 0x40 || column > 0xDF)
            break;
        te->TabStops[column - 0x40] = 1;
        ++used;
    }
    return used;
}

namespace {

// The TN3270E header in front of a record, when the session uses one.
// Returns its length, or -1 when the record is to be dropped.
int tn3270eHeaderLength(te3270 *te, const uint8_t *data, int count)
{
    if (!te->TN3270EHeader && data[0] != kTn3270eDataType)
        return 0;
    // A TN3270E record: five header bytes and then at least a command.
    if (count <= kTn3270eHeaderBytes) {
        TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork: record of %d bytes is a TN3270E header at most, dropped\n",
                 count);
        return -1;
    }
    if (data[0] != kTn3270eDataType) {
        TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork: TN3270E data type 0x%02X is not 3270-DATA, dropped\n", data[0]);
        return -1;
    }
    te->TN3270EHeader = 1;
    return kTn3270eHeaderBytes;
}

// Erase/Write and Erase/Write Alternate: the screen takes the default or
// the alternate size before it is cleared.
void eraseWrite(te3270 *te, int command)
{
    const bool alternate = command == 0x0D || command == 0x7E;
    const int rows = alternate ? te->AltRows : 24;
    const int cols = alternate ? te->AltCols : 80;
    if ((rows != te->ScreenRows || cols != te->ScreenCols) && rows > 0 && cols > 0 && rows <= kTe3270MaxScreenRows &&
        rows * cols <= kTe3270Capacity) {
        LocalClearScreen(te);
        te->ScreenRows = rows;
        te->ScreenCols = cols;
        te->BufferSize = rows * cols;
        // Flags of rows the new screen lacks would point past it.
        std::memset(te->RowChanged, 0, sizeof te->RowChanged);
        initscr(te, 0);
    }
    Clear3270(te);
}

void eraseAllUnprotected(te3270 *te)
{
    int cursor = -1;
    bool open = unprotected(FieldAttributes(te, 0));
    for (int address = 0; address < te->BufferSize; ++address) {
        if (IsFieldAttribute(te, address)) {
            open = unprotected(te->HostBuffer[address]);
            te->HostBuffer[address] &= static_cast<uint8_t>(~kAttrMdt);
        } else if (open) {
            AddHost(te, address, 0);
            if (cursor < 0)
                cursor = address;
        }
    }
    te->CursorAddress = cursor >= 0 ? cursor : 0;
    restoreKeyboard(te);
}

// A write-type command and its WCC from `p`. Returns where the orders
// start; `wcc` and `writeCommand` tell the end of the record what to do.
const uint8_t *runCommand(te3270 *te, const uint8_t *p, const uint8_t *end, int &wcc, bool &writeCommand)
{
    const int command = *p;
    if (command == 0x11 || command == 0xF3) {
        ++p;
        const int consumed = DoWriteStructuredField(te, p, static_cast<int>(end - p));
        return p + (consumed > 0 && consumed <= end - p ? consumed : end - p);
    }
    // A command without its WCC (Erase All Unprotected is often sent
    // alone) still acts; it has no WCC actions.
    wcc = end - p > 1 ? p[1] : 0;
    HandleWCC(te, command, wcc);
    writeCommand = isWriteCommand(command);
    if (writeCommand) {
        te->OrdersSinceData = 1;
        te->WaitIndicator = 0;
        StatusLine(te, 2);
    }
    switch (command) {
    case 0x05:
    case 0xF5:
    case 0x0D:
    case 0x7E: eraseWrite(te, command); break;
    case 0x0F:
    case 0x6F: eraseAllUnprotected(te); break;
    default:
        if (!writeCommand)
            ExitString(te, "DataFromNetwork (1)", 1);
        break;
    }
    return p + (end - p > 1 ? 2 : 1);
}

void finishRecord(te3270 *te, int control, bool writeCommand, int wcc)
{
    if (control && writeCommand) {
        if (wcc & 0x02)
            restoreKeyboard(te);
        if (wcc & 0x04)
            RingBell(te, "WCC alarm");
    }
    const int cells = te->ScreenRows * te->ScreenCols;
    DumpDataBuffer(te, te->HostBuffer, cells, GetDispToAscTable());
    DumpAttrBuffer(te, te->CellAttrs, cells);
    DoTerminalOutput(te);
    SetRedraw(te);
}

}  // namespace

int DataFromNetwork(te3270 *te, const uint8_t *data, int count, int control)
{
    if (!te || !data || count <= 0)
        return 0;
    if (te->BufferSize <= 0 || te->BufferSize > kTe3270Capacity || te->ScreenCols <= 0) {
        TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork: no screen, record of %d bytes dropped\n", count);
        return count;
    }
    // Addresses kept from before a change of screen size start again at 0.
    if (!inScreen(te, te->BufferAddress))
        te->BufferAddress = 0;
    if (!inScreen(te, te->CursorAddress))
        te->CursorAddress = 0;

    const int header = tn3270eHeaderLength(te, data, count);
    if (header < 0)
        return count;
    const uint8_t *p = data + header;
    const uint8_t *const end = data + count;

    UnsetRedraw(te);
    te->OrdersSinceData = 0;
    const int command = *p;
    switch (command) {
    case 0x02:
    case 0xF2:
        DoReadBuffer(te);
        SetRedraw(te);
        return header + 1;
    case 0x06:
    case 0xF6:
    case 0x6E:
        DoReadModified(te, command);
        SetRedraw(te);
        return header + 1;
    default: break;
    }

    bool writeCommand = false;
    int wcc = 0;
    p = runCommand(te, p, end, wcc, writeCommand);
    if (!parseOrders(te, p, end))
        TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork: order cut short or outside the screen, rest dropped\n");
    finishRecord(te, control, writeCommand, wcc);
    TE_Trace(TRACE_BLOCK_STREAM, "DataFromNetwork %d returning %d\n", count, count);
    return count;
}
