// The 5250 host data stream: records in (header, opcode, orders, commands),
// records out (header and trace), and the negative responses that answer a
// malformed record. One negative response per record, and nothing of the
// record is processed after it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"

namespace {

// The sending side tests this bit before it builds its hex dump, so an outgoing record costs no
// formatting work when the trace is off.
constexpr int kTraceData = 0x100000;
constexpr int kTraceDataError = 0x100040;
// Introduces a command. Inside the data of a write command it also marks the end of that data, and
// in an error message the end of the text.
constexpr unsigned char kEscape = 0x04;

// Orders and data bytes of a payload.
enum : unsigned char {
    kSOH = 0x01,
    kRA = 0x02,
    kEA = 0x03,
    kTD = 0x10,
    kSBA = 0x11,
    kIC = 0x13,
    kMC = 0x14,
    kSF = 0x1D,
};

// True for a byte that goes into the character buffer as it stands: 0x20 to 0xFE and five low
// codes. The low codes must not overlap the order values below 0x20, because ProcessData asks this
// first and would store an order as text.
bool IsDataByte(unsigned char b)
{
    return b >= 0x20 ? b != 0xFF : (b == 0x00 || b == 0x0E || b == 0x0F || b == 0x1C || b == 0x1E);
}

// Reads a big-endian 16-bit value, so 0x01 0x2C gives 300. The caller must already know that both
// bytes are inside the record.
int Word(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

}  // namespace

// The session must not be null, since it is asked for its target here. The target is fetched once
// and may be null, so each use of it is guarded.
CDataStream::CDataStream(CSesStruct *session) : m_pSession(session), m_pTarget(session->GetEventTarget()) {}

// Neither the session nor the target is deleted here; this object only borrows them.
CDataStream::~CDataStream()
{
    m_pTarget = nullptr;
}

// Puts a header before the payload and hands the record to the target in one call. The result is 0
// on every path, so a caller cannot tell a record that was sent from one that was suppressed.
int CDataStream::WriteTelapi(DataFlags flags, Opcodes opcode, int length, const unsigned char *data)
{
    if (length < 0 || (length > 0 && !data))
        return 0;
    // Nothing goes out while m_Invited is zero, and that covers negative responses too. Code that
    // must answer sets m_Invited first, as the cancel-invite case does.
    if ((m_pTarget && m_pTarget->IsNotAnEmulator()) || !m_pSession->m_Invited)
        return 0;
    // The vector starts zeroed, so the header bytes not assigned below (4, 5 and 8) go out as
    // zero.
    std::vector<unsigned char> record(static_cast<size_t>(length) + kHeaderSize);
    // The length field counts the header as well as the payload, high byte first. DoReadMessage
    // reads the same offsets: flags at 7 and opcode at 9.
    const int total = length + kHeaderSize;
    record[0] = static_cast<unsigned char>(total >> 8);
    record[1] = static_cast<unsigned char>(total);
    record[2] = 0x12;
    record[3] = 0xA0;
    record[6] = 0x04;
    record[7] = static_cast<unsigned char>(flags);
    record[9] = static_cast<unsigned char>(opcode);
    if (length)
        std::memcpy(record.data() + kHeaderSize, data, static_cast<size_t>(length));
    if (TE_Trace_Mask() & kTraceData) {
        TE_Trace(kTraceData, "\n\nSENDING PACKET\n");
        TE_Trace(kTraceData, "Flag: %x\n", flags);
        TE_Trace(kTraceData, "Opcode: %x\n", opcode);
        TE_Trace(kTraceData, "Length: %i\n", length);
        TE_Trace(kTraceData, "----------------------------\n");
        // Dumps 16 bytes a line. A short last line is padded with blanks so that its text column
        // stays aligned with the lines above.
        for (int line = 0; line < length; line += 16) {
            // Each byte takes three characters, and the terminator written after it is overwritten
            // by the next byte. The last one starts at 45 and ends with its terminator at 48,
            // which fills the 49 characters exactly.
            char hex[16 * 3 + 1] = {}, text[17] = {};
            for (int i = 0; i < 16; ++i) {
                if (line + i < length) {
                    std::snprintf(hex + i * 3, 4, "%.2X ", data[line + i]);
                    int c = ebc_asc(data[line + i]);
                    text[i] = static_cast<char>(c >= 0x20 && c < 0x7F ? c : '.');
                } else {
                    // Four bytes are copied so that the literal's terminator comes along with the
                    // three blanks.
                    std::memcpy(hex + i * 3, "   ", 4);
                    text[i] = ' ';
                }
            }
            TE_Trace(kTraceData, "%s ; %s\n", hex, text);
        }
        TE_Trace(kTraceData, "--------------------------\n\n");
    }
    if (m_pTarget)
        m_pTarget->SendOut(record.data(), total);
    return 0;
}

// Always returns false, which lets a handler refuse the record and stop in one statement; the
// false then travels up through ProcessData and ends the parsing.
bool CDataStream::NegativeResponse(int b1, int b2, int b3, int b4)
{
    return NegativeResponse(CFieldTable::BuildParamError(b1, b2, b3, b4));
}

bool CDataStream::NegativeResponse(const std::string &bytes)
{
    // DoReadMessage clears this flag for each record, so a second error found while the first
    // unwinds sends nothing.
    if (!m_Replied) {
        m_Replied = true;
        WriteTelapi(kFlagError, kNoOperation, static_cast<int>(bytes.size()),
                    reinterpret_cast<const unsigned char *>(bytes.data()));
    }
    return false;
}

// Tells whether count bytes follow the one under the cursor, which is not itself counted. With
// three bytes left including the current one, Holds(2) is true and Holds(3) is false.
bool CDataStream::Holds(int count) const
{
    return m_pSession->m_RecordEnd - m_pSession->m_RecordCursor > count;
}

// Takes one complete record from the buffer and dispatches on its opcode. On entry m_RecordCursor
// is the receiver's write position, one past the last byte; from here on it becomes the read
// position, and it is back at the start of the buffer on return.
void CDataStream::DoReadMessage(signed char endOfRecord)
{
    CSesStruct &s = *m_pSession;
    if (!endOfRecord || !s.m_RecordBuffer || !s.m_CharBuffer)
        return;
    unsigned char *start = s.m_RecordBuffer;
    // A cursor never set counts as an empty record, which the header check below then drops.
    if (!s.m_RecordCursor)
        s.m_RecordCursor = start;
    const long actual = s.m_RecordCursor - start;
    // Rewound before the length check, so that a record dropped as too short still leaves the
    // buffer ready for the next one.
    s.m_RecordCursor = start;
    if (actual < kHeaderSize) {
        TE_Trace(kTraceDataError, "%s: a record of %ld bytes has no header; dropped\n", "DoReadMessage", actual);
        return;
    }
    const int header_length = Word(start);
    const int opcode = start[9];
    TE_Trace(kTraceData, "\n\nRECEIVED A PACKET\n");
    TE_Trace(kTraceData, "HEADER == \n");
    TE_Trace(kTraceData, "\tm_length: %d\n", header_length);
    TE_Trace(kTraceData, "\tm_RecordType: %4x\n", Word(start + 2));
    TE_Trace(kTraceData, "\tm_res1: %4x\n", Word(start + 4));
    TE_Trace(kTraceData, "\tm_varLength: %4x\n", start[6]);
    TE_Trace(kTraceData, "\tm_flags: %4x\n", start[7]);
    TE_Trace(kTraceData, "\tm_Opcode: %4x\n", opcode);
    // A mismatch is only traced. Parsing goes by the bytes actually received, so a wrong header
    // length cannot move m_RecordEnd.
    if (header_length != actual)
        TE_Trace(kTraceDataError, "%s: headerLength (0x%04x) != actualLength (0x%04x)\n", "DoReadMessage",
                 header_length, static_cast<int>(actual));
    s.m_RecordEnd = start + actual;
    s.m_RecordCursor = start + kHeaderSize;
    TE_Trace_Data_EBC(kTraceData, "EBCDIC Record Dump", start, static_cast<unsigned long>(actual));
    m_Replied = false;
    // Locked before any opcode is looked at. The opcodes that invite input unlock again below; the
    // others leave it to the control characters in the data.
    s.Lock(true);
    switch (opcode) {
    case kNoOperation: break;
    case kInvite:
    case kPutGet:
    case kSaveScreen:
    case kRestoreScreen:
    case kReadImmediate:
    case kReadScreen:
        s.m_Invited = 1;
        // The unlock comes before the data is processed, so an order or command in the data that
        // locks again has the last word.
        s.Unlock();
        ProcessData(0);
        break;
    case kOutputOnly:
        s.Lock(true);
        // The length is tested first because a record of only a header has no byte at this offset.
        if (actual > kHeaderSize && start[kHeaderSize] == kEscape)
            ProcessData(0);
        else
            TE_Trace(0x8040, "%s: Received OPCODE_OUTPUT with no following ORDER_COMMAND. Ignoring.\n",
                     "DoReadMessage");
        break;
    case kCancelInvite:
        // Raised just for the reply, since WriteTelapi sends nothing while it is zero, and cleared
        // again once the outstanding read command has been forgotten.
        s.m_Invited = 1;
        WriteTelapi(kFlagNone, kCancelInvite, 0, nullptr);
        s.m_ReadCommand = 0;
        s.m_ReadCC1 = s.m_ReadCC2 = 0;
        s.m_Invited = 0;
        s.Lock(true);
        break;
    case kMessageLightOn:
    case kMessageLightOff:
        if (m_pTarget) {
            if (opcode == kMessageLightOn)
                m_pTarget->OnMessageLightOn();
            else
                m_pTarget->OnMessageLightOff();
        }
        // A message light record may carry ordinary data as well, which is handled like that of
        // any other record.
        ProcessData(0);
        break;
    default: TE_Trace(kTraceData, "Got Unsupported Opcode: %d\n", opcode); break;
    }
    // Start and end now coincide, so whatever a refused record still held is discarded and the
    // next one is received from the start of the buffer.
    s.m_RecordCursor = start;
    s.m_RecordEnd = start;
    // The display is updated at most once per record, after all its orders. This also runs after a
    // negative response, so that cells written before the error are shown.
    if (s.m_ScreenChanged) {
        s.m_ScreenChanged = 0;
        s.ProcessCharBuffer(0, s.m_LastAddress);
        if (m_pTarget)
            m_pTarget->OnRefresh();
    }
}

// Walks the payload, storing data bytes and calling a handler for each order or command. A handler
// must leave the cursor on the last byte it used, because the loop steps over that byte.
// ProcessWTD calls this again with nested set to read its own data, so the cursor and buffer
// address are shared between both levels.
bool CDataStream::ProcessData(signed char nested)
{
    CSesStruct &s = *m_pSession;
    // First byte of the current stretch of data, kept only so that the trace shows the stretch in
    // one piece.
    const unsigned char *run = nullptr;
    auto flush_run = [&](const unsigned char *end) {
        if (run && end > run)
            TE_Trace_Data_EBC(kTraceData, "ProcessData", run, static_cast<unsigned long>(end - run));
        run = nullptr;
    };
    for (; s.m_RecordCursor < s.m_RecordEnd; ++s.m_RecordCursor) {
        const unsigned char b = *s.m_RecordCursor;
        if (IsDataByte(b)) {
            // Filling the last cell leaves the address one past the screen, which is legal until
            // another data byte arrives. If m_LastAddress is 1919, an address of 1920 is refused
            // here and not when it is set.
            if (s.m_BufferAddress < 0 || s.m_BufferAddress > s.m_LastAddress) {
                TE_Trace(kTraceData, "Bad byte was %x\n", b);
                return NegativeResponse(0x10, 0x05, 0x01, 0x28);
            }
            if (!run)
                run = s.m_RecordCursor;
            s.m_CharBuffer[s.m_BufferAddress++] = b;
            s.m_ScreenChanged = 1;
            continue;
        }
        flush_run(s.m_RecordCursor);
        // Skipped without storing anything or moving the buffer address.
        if (b == 0xFF) {
            TE_Trace(kTraceData, "ENTERED 0xFF\n");
            continue;
        }
        bool ok;
        switch (b) {
        case kSOH: ok = ProcessSOH(); break;
        case kRA: ok = ProcessRA(); break;
        case kEA: ok = ProcessEA(); break;
        case kTD: ok = ProcessTD(); break;
        case kSBA: ok = ProcessSBA(); break;
        case kIC: ok = ProcessIC(); break;
        case kMC: ok = ProcessMC(); break;
        case kSF: ok = ProcessStartOfField(); break;
        case kEscape:
            // Returns with the cursor still on the escape, so that the outer level can read the
            // command that follows it.
            if (nested)
                return true;
            if (!Holds(1))
                return NegativeResponse(0x10, 0x05, 0x01, 0x21);
            // ProcessCommand expects the cursor on the command byte, not on the escape.
            ++s.m_RecordCursor;
            ok = ProcessCommand();
            break;
        default:
            TE_Trace(kTraceData, "Got Unsupported order byte %x at %x\n", b,
                     static_cast<unsigned>(s.m_RecordCursor - s.m_RecordBuffer));
            return NegativeResponse(0x10, 0x03, 0x01, 0x01);
        }
        // The handler has already sent the negative response, so there is nothing to add here.
        if (!ok)
            return false;
        s.m_LastOrder = b;
    }
    flush_run(s.m_RecordEnd);
    s.m_LastOrder = 0;
    return true;
}

// Reads the row and column after the order byte and turns them from 1-based into a buffer offset:
// on 80 columns, row 2 column 5 gives 84. The cursor ends on the column byte. The address is set
// only on success.
bool CDataStream::ReadAddress(const char *name, int &address)
{
    CSesStruct &s = *m_pSession;
    if (!Holds(2))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const int row = s.m_RecordCursor[1], col = s.m_RecordCursor[2];
    s.m_RecordCursor += 2;
    if (row < 1 || row > s.m_CurSize.rows || col < 1 || col > s.m_CurSize.columns) {
        TE_Trace(kTraceData, "%s: SBA error row = %d col = %d session->m_CurSize = {%d,%d}\n", name, row, col,
                 s.m_CurSize.rows, s.m_CurSize.columns);
        return NegativeResponse(0x10, 0x05, 0x01, 0x22);
    }
    address = (row - 1) * s.m_CurSize.columns + col - 1;
    return true;
}

bool CDataStream::ProcessSBA()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(2))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const int row = s.m_RecordCursor[1], col = s.m_RecordCursor[2];
    TE_Trace(kTraceData, "%s: SBA to %d %d\n", "ProcessSBA", row, col);
    // Column 0 would be refused by ReadAddress. It is let through only when a start of field comes
    // next, which is why a third byte must be present.
    if (row == 1 && col == 0 && Holds(3) && s.m_RecordCursor[3] == kSF) {
        // The field defined next starts at address 0, its attribute before the screen.
        s.m_BufferAddress = -1;
        s.m_RecordCursor += 2;
        return true;
    }
    int address;
    if (!ReadAddress("ProcessSBA", address))
        return false;
    s.m_BufferAddress = address;
    return true;
}

bool CDataStream::ProcessIC()
{
    CSesStruct &s = *m_pSession;
    int address;
    if (!ReadAddress("ProcessIC", address))
        return false;
    // Unlike ProcessMC this also sets the insert cursor address, so ProcessCC2 will not replace it
    // with the first input field.
    s.m_BufferAddress = s.m_CursorAddress = s.m_InsertCursorAddress = address;
    return true;
}

bool CDataStream::ProcessMC()
{
    CSesStruct &s = *m_pSession;
    int address;
    if (!ReadAddress("ProcessMC", address))
        return false;
    // The insert cursor address is left alone; if it is still -1, ProcessCC2 gives it the first
    // input field while the cursor itself goes to this address.
    s.m_BufferAddress = s.m_CursorAddress = address;
    return true;
}

// Fills from the current address through the target, both included. From 10 to 19 that is 10
// cells, and the buffer address becomes 20. A target equal to the current address writes one cell.
bool CDataStream::ProcessRA()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(3))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    s.m_ScreenChanged = 1;
    int target;
    if (!ReadAddress("ProcessRA", target))
        return false;
    // ReadAddress left the cursor on the column byte, so one step more reaches the character to
    // repeat.
    const unsigned char c = *++s.m_RecordCursor;
    if (target < s.m_BufferAddress)
        return NegativeResponse(0x10, 0x05, 0x01, 0x23);
    // The negative address is the one ProcessSBA sets for a field at the start of the screen; it
    // is no place to write data and must be refused before the memset.
    if (target > s.m_LastAddress || s.m_BufferAddress < 0)
        return NegativeResponse(0x10, 0x05, 0x01, 0x2A);
    const int count = target - s.m_BufferAddress + 1;
    TE_Trace(kTraceData, "%s: Repeating 0x%02x at %d (%d %d) %d times \n", "ProcessRA", c, s.m_BufferAddress,
             s.m_BufferAddress / s.m_CurSize.columns + 1, s.m_BufferAddress % s.m_CurSize.columns, count);
    std::memset(s.m_CharBuffer + s.m_BufferAddress, c, static_cast<size_t>(count));
    s.m_BufferAddress = target + 1;
    return true;
}

// Sets the cells from the current address through the target to zero. After the row and column
// comes a list whose first byte is its length, counting itself, followed by the attribute types.
bool CDataStream::ProcessEA()
{
    CSesStruct &s = *m_pSession;
    s.m_ScreenChanged = 1;
    if (!Holds(3))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const int list = s.m_RecordCursor[3];
    // The list length counts its own byte, so the order needs the row, the column and that many
    // bytes more. With a length of 2 that is four bytes after the order.
    if (list < 2 || list > 5 || !Holds(2 + list))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    int target;
    if (!ReadAddress("ProcessEA", target))
        return false;
    s.m_RecordCursor += list;  // the attribute types are not used
    if (target < s.m_BufferAddress)
        return NegativeResponse(0x10, 0x05, 0x01, 0x23);
    if (target > s.m_LastAddress || s.m_BufferAddress < 0)
        return NegativeResponse(0x10, 0x05, 0x01, 0x2A);
    std::memset(s.m_CharBuffer + s.m_BufferAddress, 0, static_cast<size_t>(target - s.m_BufferAddress + 1));
    s.m_BufferAddress = target + 1;
    return true;
}

// Copies a counted block without looking for orders in it, so bytes that would otherwise be orders
// or escapes reach the buffer unchanged.
bool CDataStream::ProcessTD()
{
    CSesStruct &s = *m_pSession;
    s.m_ScreenChanged = 1;
    if (!Holds(2))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const int length = Word(s.m_RecordCursor + 1);
    if (!Holds(2 + length))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    // The whole block must fit before any of it is written. With m_LastAddress at 1919 and the
    // address at 1915, 5 bytes fit and 6 are refused. An empty block passes at any address.
    if (length > 0 && (s.m_BufferAddress < 0 || static_cast<long>(s.m_BufferAddress) + length - 1 > s.m_LastAddress))
        return NegativeResponse(0x10, 0x05, 0x01, 0x2A);
    const unsigned char *bytes = s.m_RecordCursor + 3;
    TE_Trace(kTraceData, "%s: Transparent Data %d bytes at %d %d ", "ProcessTD", length,
             s.m_BufferAddress / s.m_CurSize.columns + 1, s.m_BufferAddress % s.m_CurSize.columns + 1);
    TE_Trace_Data_EBC(kTraceData, "", bytes, static_cast<unsigned long>(length));
    // A 0xFF byte leaves its cell as it was but still uses up a position.
    for (int i = 0; i < length; ++i, ++s.m_BufferAddress)
        if (bytes[i] != 0xFF)
            s.m_CharBuffer[s.m_BufferAddress] = bytes[i];
    s.m_RecordCursor += 2 + length;
    return true;
}

// Starts a new format: clears the field table, then applies the header values. The first byte
// gives the number of header bytes after it, 1 to 7, and the later ones may be missing.
bool CDataStream::ProcessSOH()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(1))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const int n = s.m_RecordCursor[1];
    if (n < 1 || n > 7)
        return NegativeResponse(0x10, 0x05, 0x01, 0x2B);
    if (!Holds(1 + n))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const unsigned char *h = s.m_RecordCursor + 2;
    // Checked before anything is changed, so a refused header leaves the screen and field table as
    // they were.
    if (n >= 4 && h[3] > s.m_CurSize.rows)
        return NegativeResponse(0x10, 0x05, 0x01, 0x22);
    s.Lock(true);
    s.m_BufferAddress = 0;
    s.m_InsertCursorAddress = s.m_CursorAddress = -1;
    s.m_CurrentField = nullptr;
    s.m_KeyboardState = CSesStruct::kLocked;
    // Must run before the header values are applied, because it clears the table and puts the
    // error line back on the last row.
    ProcessCFT();
    CFieldTable &t = *s.m_FieldTable;
    if (n >= 1 && (h[0] & 0x10))
        t.m_CursorInFieldsOnly = 1;
    if (n >= 3)
        t.m_ResequenceStart = h[2];
    // A missing or zero row keeps the last row that ProcessCFT has just chosen.
    if (n >= 4 && h[3] != 0)
        t.ChangeErrorLine(h[3], s.m_CurSize.columns);
    // Missing bytes count as zero but keep their place. With n at 5 and h[4] at 0x80 the mask is
    // 0x800000, not 0x80.
    uint32_t mask = 0;
    for (int i = 4; i < 7; ++i)
        mask = (mask << 8) | (i < n ? h[i] : 0);
    t.m_CommandKeyMask = mask;
    s.m_RecordCursor += 1 + n;
    return true;
}

// Defines a field at the current address. After the order come an optional format word, any number
// of two-byte control words, the attribute and a two-byte length. The attribute takes the current
// cell and the field begins in the next.
bool CDataStream::ProcessStartOfField()
{
    CSesStruct &s = *m_pSession;
    TE_Trace(kTraceData, "%s\n", "ProcessStartOfField");
    s.Lock(true);
    if (!Holds(3))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    s.m_ScreenChanged = 1;
    const unsigned char *p = s.m_RecordCursor + 1;
    unsigned short ffw = 0;
    int reseq = 0x81;
    signed char transparent = 0, edge = 0, selector = 0;
    // The 0x40 bit tells a format word from an attribute. The word needs two bytes, and the
    // attribute and length three more, hence the five.
    if (*p & 0x40) {
        if (!Holds(5))
            return NegativeResponse(0x10, 0x05, 0x01, 0x21);
        ffw = static_cast<unsigned short>(Word(p));
        p += 2;
        // Bytes with the top bit set open a control word. Pairs that match no case are skipped,
        // and a repeated resequence word replaces the earlier one.
        while (*p & 0x80) {
            // Five bytes must remain: this pair, the attribute and the length. That also makes it
            // certain that the next turn of the loop can read *p.
            if (s.m_RecordEnd - p <= 4)
                return NegativeResponse(0x10, 0x05, 0x01, 0x21);
            if (p[0] == 0x80)
                reseq = p[1];
            else if (p[0] == 0x84)
                transparent = 1;
            else if (p[0] == 0x85 && p[1] == 0x01)
                edge = 1;
            else if (p[0] == 0x81 && (p[1] == 0x02 || p[1] == 0x03))
                selector = 1;
            p += 2;
        }
    }
    if (s.m_RecordEnd - p < 3)
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const unsigned char attribute = p[0];
    if (!(attribute & 0x20))
        return NegativeResponse(0x10, 0x05, 0x01, 0x30);
    const int length = Word(p + 1);
    // Leaves the cursor on the second length byte, the last one of the order.
    s.m_RecordCursor = const_cast<unsigned char *>(p + 2);
    std::string error;
    // A negative result comes with the response bytes in error. The other results decide which
    // attributes are written below.
    const int result = s.m_FieldTable->AddField(error, ffw, length, reseq, transparent, edge, selector);
    if (result < 0)
        return NegativeResponse(error);
    const long start = s.m_BufferAddress + 1L;
    // Here the field starts at address 0, so its length is also the address just after it: a field
    // of 10 cells covers 0 to 9 and the attribute goes to 10.
    if (result == 1) {
        // The attribute would fall before the screen: only the trailing one.
        if (length <= s.m_LastAddress)
            s.m_CharBuffer[length] = 0x20;
        s.m_BufferAddress = 0;
        return true;
    }
    // Has to follow the case above, the one place where an address of -1 is accepted.
    if (s.m_BufferAddress < 0 || s.m_BufferAddress > s.m_LastAddress)
        return NegativeResponse(0x10, 0x05, 0x01, 0x28);
    s.m_CharBuffer[s.m_BufferAddress] = attribute;
    // Data bytes that follow the order now go into the field's first cell and not over the
    // attribute.
    s.m_BufferAddress = static_cast<int>(start);
    TE_Trace(kTraceData, "\tAdding Field Length: %d FFW: %8x Field Start Address: %d, Field End Address: %d \n", length,
             ffw, static_cast<int>(start), static_cast<int>(start + length - 1));
    // Result 2: a redefinition, or a field ending on the last cell; neither gets a trailing attribute.
    if (result == 0 && start + length <= s.m_LastAddress)
        s.m_CharBuffer[start + length] = 0x20;
    return true;
}

// Commands: the cursor is on the command byte.

bool CDataStream::ProcessCommand()
{
    CSesStruct &s = *m_pSession;
    const unsigned char command = *s.m_RecordCursor;
    switch (command) {
    case 0x02: return ProcessSaveScreen();
    case 0x11: return ProcessWTD();
    case 0x12: return ProcessRestoreScreen();
    case 0x20: return ProcessCUAlt();
    case 0x21: return ProcessWriteError();
    case 0x23: return ProcessROLL();
    case 0x40: return ProcessCU();
    case 0x50: return ProcessCFT();
    case 0xF3: return ProcessWSF();
    // These reads are remembered with their two control bytes and answered at once only if an aid
    // key is already pending.
    case 0x42:
    case 0x52:
    case 0x82:
        if (!Holds(2))
            return NegativeResponse(0x10, 0x05, 0x01, 0x21);
        s.m_ReadCommand = command;
        s.m_ReadCC1 = s.m_RecordCursor[1];
        s.m_ReadCC2 = s.m_RecordCursor[2];
        s.m_RecordCursor += 2;
        if (s.m_PendingAid)
            return DoRead();
        return true;
    // These take no control bytes and are answered at once, pending aid or not.
    case 0x72:
    case 0x83:
        s.m_ReadCommand = command;
        s.m_ReadCC1 = s.m_ReadCC2 = 0;
        return DoRead();
    // Both send the whole character buffer as it stands, which is m_LastAddress + 1 cells.
    case 0x62:
    case 0x66: WriteTelapi(kFlagNone, kReadScreen, s.m_LastAddress + 1, s.m_CharBuffer); return true;
    default:
        TE_Trace(kTraceData, "Got unsupported command %x\n", command);
        return NegativeResponse(0x10, 0x03, 0x01, 0x01);
    }
}

// The first control character takes effect before the data and the second after it, so fields are
// reset before they are rewritten, and the keyboard is unlocked only when the new screen is
// complete.
bool CDataStream::ProcessWTD()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(2))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const unsigned char cc1 = s.m_RecordCursor[1], cc2 = s.m_RecordCursor[2];
    // Steps past the command and both control characters, since ProcessData begins with the byte
    // under the cursor.
    s.m_RecordCursor += 3;
    s.m_ScreenChanged = 1;
    ProcessCC1(cc1);
    if (!ProcessData(1))
        return false;
    ProcessCC2(cc2);
    --s.m_RecordCursor;  // the outer loop goes on with the escape that ended the data
    return true;
}

// Any nonzero value locks the keyboard and drops a pending aid. The top three bits then choose
// which fields have their modified tag reset and which are set to nulls; below 0x40 no field is
// touched.
void CDataStream::ProcessCC1(unsigned char cc1)
{
    CSesStruct &s = *m_pSession;
    if (!cc1)
        return;
    s.m_PendingAid = 0;
    s.Lock(true);
    const int action = cc1 & 0xE0;
    if (action < 0x40)
        return;
    // For example, 0x40 resets the tags of the non-bypass fields, 0xA0 also nulls those fields,
    // and 0xC0 nulls and resets only the non-bypass fields that were modified. Bypass fields keep
    // their contents under every action; 0x60 and 0xE0 reset their tags too.
    const bool reset_non_bypass = action == 0x40 || action == 0xA0;
    const bool reset_all = action == 0x60 || action == 0xE0;
    const bool null_mdt = action == 0x80 || action == 0xC0;
    const bool null_all = action == 0xA0 || action == 0xE0;
    CFieldTable &t = *s.m_FieldTable;
    t.InitReseqGetNext();
    while (FieldDescriptor *f = t.ReseqGetNextField(0, 0)) {
        const bool bypass = (f->m_FFW & kFfwBypass) != 0;
        const bool mdt = (f->m_FFW & kFfwMdt) != 0;
        // Clipped to the screen: with m_LastAddress at 1919, a field at 1900 of length 30 is
        // cleared only up to 1919.
        const long end = std::min<long>(static_cast<long>(f->m_Start) + f->m_Length - 1, s.m_LastAddress);
        if (!bypass && (null_all || (null_mdt && mdt)) && f->m_Start >= 0 && end >= f->m_Start)
            std::memset(s.m_CharBuffer + f->m_Start, 0, static_cast<size_t>(end - f->m_Start + 1));
        if (reset_all || (reset_non_bypass && !bypass) || (action == 0xC0 && !bypass && mdt))
            t.SetMDT(f, 0);
    }
    s.m_ScreenChanged = 1;
}

// Runs after the data. Bit 0x08 unlocks the keyboard and, unless 0x40 is also set, places the
// cursor first.
void CDataStream::ProcessCC2(unsigned char cc2)
{
    CSesStruct &s = *m_pSession;
    if ((cc2 & 0x08) && !(cc2 & 0x40)) {
        CFieldTable &t = *s.m_FieldTable;
        // The start of the first field that accepts input, or address 0 if there is none.
        int first = 0;
        for (int i = 0; i < t.Count(); ++i)
            if (!(t.Field(i)->m_FFW & kFfwBypass)) {
                first = t.Field(i)->m_Start;
                break;
            }
        // With no cursor order given, both addresses go to the first input field. If only the
        // insert address is unset, the position from the order is kept for the cursor.
        if (s.m_CursorAddress == -1) {
            s.m_CursorAddress = s.m_InsertCursorAddress = first;
        } else if (s.m_InsertCursorAddress == -1) {
            s.m_InsertCursorAddress = first;
        }
        s.m_BufferAddress = s.m_CursorAddress;
        s.m_CurrentField = t.GetField(s.m_BufferAddress);
        if (m_pTarget)
            m_pTarget->OnMoveCursor(s.m_BufferAddress);
        // The position is used once; the next write without a cursor order falls back to the first
        // input field.
        s.m_CursorAddress = -1;
    }
    if ((cc2 & 0x04) && m_pTarget)
        m_pTarget->OnBeep();
    if (cc2 & 0x08) {
        s.m_PendingAid = 0;
        s.Unlock();
    }
    // Bit 0x02 says that the light is to change and 0x01 which way; without 0x02 the light stays
    // as it is.
    if ((cc2 & 0x02) && m_pTarget) {
        if (cc2 & 0x01)
            m_pTarget->OnMessageLightOn();
        else
            m_pTarget->OnMessageLightOff();
    }
}

// Clears the screen at the requested size. If the size is unchanged the session is reset in place,
// otherwise it is rebuilt. A target that is not an emulator keeps its size unless resizeAlways is
// set.
bool CDataStream::ClearUnit(ScreenSize size, bool resizeAlways)
{
    CSesStruct &s = *m_pSession;
    if (m_pTarget)
        m_pTarget->OnEraseScreen();
    if (s.m_CurSize.columns == size.columns && s.m_CurSize.rows == size.rows) {
        s.InitCharBuffer();
        s.m_BufferAddress = 0;
        s.m_InsertCursorAddress = s.m_CursorAddress = -1;
        s.m_CurrentField = nullptr;
        s.m_KeyboardState = CSesStruct::kLocked;
        ProcessCFT();
    } else if (resizeAlways || !m_pTarget || !m_pTarget->IsNotAnEmulator()) {
        // The record being read lives in the record buffer, which survives the rebuild.
        s.m_CurSize = size;
        if (m_pTarget)
            m_pTarget->OnResizeTE();
        s.ChangeEmulation();
    }
    s.m_ScreenChanged = 1;
    if (m_pTarget)
        m_pTarget->OnMoveCursor(0);
    return true;
}

bool CDataStream::ProcessCU()
{
    return ClearUnit(IBM_normal_size, false);
}

// Clears to the large size and resizes whatever the target is. The parameter byte must be zero.
bool CDataStream::ProcessCUAlt()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(1))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    if (*++s.m_RecordCursor != 0x00)
        return NegativeResponse(0x10, 0x03, 0x01, 0x05);
    return ClearUnit(IBM_large_size, true);
}

// Forgets the fields, the pending read and the cursor positions but leaves the characters in the
// buffer. ProcessSOH and ClearUnit use it too and ignore the result, which is always true.
bool CDataStream::ProcessCFT()
{
    CSesStruct &s = *m_pSession;
    s.Lock(true);
    if (s.m_InsertMode) {
        s.m_InsertMode = 0;
        if (m_pTarget)
            m_pTarget->OnInsertModeEnded();
    }
    s.m_LastOrder = 0;
    s.m_PendingAid = 0;
    s.m_ReadCommand = 0;
    s.m_ReadCC1 = s.m_ReadCC2 = 0;
    // The error line goes back to the last row, and the line saved under an old message is freed,
    // so it cannot be restored onto the new format.
    s.m_FieldTable->ChangeErrorLine(s.m_CurSize.rows, s.m_CurSize.columns);
    delete[] s.m_SavedErrorLine;
    s.m_SavedErrorLine = nullptr;
    s.m_FieldTable->ClearTable(s.m_CurSize.rows);
    s.m_InsertCursorAddress = s.m_CursorAddress = -1;
    s.m_ScreenChanged = 1;
    return true;
}

// Collects the text up to the next escape or the end of the record and shows it on the error line.
bool CDataStream::ProcessWriteError()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(1))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    s.m_ScreenChanged = 1;
    std::vector<unsigned char> message;
    const size_t columns = static_cast<size_t>(s.m_CurSize.columns);
    // Looks one byte ahead, so the cursor stops before the escape and the loop in ProcessData
    // steps onto it.
    while (s.m_RecordCursor + 1 < s.m_RecordEnd && s.m_RecordCursor[1] != kEscape) {
        ++s.m_RecordCursor;
        const unsigned char b = *s.m_RecordCursor;
        if (b == kIC) {
            if (!Holds(2))
                return NegativeResponse(0x10, 0x05, 0x01, 0x21);
            const int row = s.m_RecordCursor[1], col = s.m_RecordCursor[2];
            // Row and column are used up here, so a row of 4 is not taken for an escape. A
            // position off the screen is ignored and not answered with an error.
            s.m_RecordCursor += 2;
            TE_Trace(kTraceData, "%s: Received Insert Cursor at row %d, col %d\n", "ProcessWriteError", row, col);
            if (m_pTarget && row >= 1 && row <= s.m_CurSize.rows && col >= 1 && col <= s.m_CurSize.columns)
                m_pTarget->OnMoveCursor((row - 1) * s.m_CurSize.columns + col - 1);
            continue;
        }
        // Text beyond one screen row is read but dropped.
        if (message.size() < columns)
            message.push_back(b);
    }
    TE_Trace(kTraceData, "%s:", "ProcessWriteError");
    TE_Trace_Data_EBC(kTraceData, "  Received error message ", message.data(), message.size());
    // The old line has to be saved before the message overwrites it.
    s.SaveErrorLine();
    s.WriteErrorLine(message.data(), static_cast<int>(message.size()));
    s.m_KeyboardState = CSesStruct::kOperatorError;
    s.Lock(false);
    s.m_PendingAid = 0;
    return true;
}

// Moves rows inside the area from top to bottom, both 1-based and included. The low five bits of
// the control byte give the distance; 0x80 moves the text down, otherwise up.
bool CDataStream::ProcessROLL()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(3))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    s.m_ScreenChanged = 1;
    const int control = s.m_RecordCursor[1], top = s.m_RecordCursor[2], bottom = s.m_RecordCursor[3];
    s.m_RecordCursor += 3;
    const int n = control & 0x1F;
    if (top < 1 || bottom > s.m_CurSize.rows || top >= bottom || n > bottom - top)
        return NegativeResponse(0x10, 0x05, 0x01, 0x2C);
    const int columns = s.m_CurSize.columns;
    // Rows that stay inside the area. For rows 5 to 10 and a distance of 2 that is 4: moving up,
    // rows 7 to 10 go to 5 to 8, and rows 9 and 10 keep their old contents.
    const int rows = bottom - top - n + 1;
    unsigned char *base = s.m_CharBuffer;
    const int from = (control & 0x80) ? top : top + n;
    const int to = (control & 0x80) ? top + n : top;
    // The two ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(base + (to - 1) * columns, base + (from - 1) * columns, static_cast<size_t>(rows) * columns);
    return true;
}

// Accepts one structured field only, the five-byte query below, and answers it with a fixed-size
// reply. Anything else is refused.
bool CDataStream::ProcessWSF()
{
    CSesStruct &s = *m_pSession;
    if (!Holds(5))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    static const unsigned char kQuery[5] = {0x00, 0x05, 0xD9, 0x70, 0x00};
    if (std::memcmp(s.m_RecordCursor + 1, kQuery, 5) != 0)
        return NegativeResponse(0x10, 0x05, 0x01, 0x11);
    s.m_RecordCursor += 5;
    const bool wide = m_pTarget && m_pTarget->m_ModelIndex == 1;
    // Zeroed, so the offsets not assigned below are sent as zero.
    unsigned char reply[61] = {};
    const int columns = s.m_CurSize.columns;
    // The address may be -1 after ProcessSBA; it is raised to 0 so that the reply gives row 1,
    // column 1.
    const int address = std::max(s.m_BufferAddress, 0);
    reply[0] = static_cast<unsigned char>(address / columns + 1);
    reply[1] = static_cast<unsigned char>(address % columns + 1);
    reply[2] = 0x88;
    reply[3] = 0x00;
    reply[4] = 0x3A;
    reply[5] = 0xD9;
    reply[6] = 0x70;
    reply[7] = 0x80;
    reply[8] = 0x06;
    reply[29] = 0x01;
    reply[30] = 0x03;
    reply[31] = wide ? 0x04 : 0x01;
    reply[32] = 0x07;
    reply[33] = wide ? 0x07 : 0x09;
    reply[35] = wide ? 0x0F : 0x00;
    reply[36] = wide ? 0x0C : 0x02;
    reply[37] = 0x02;
    reply[44] = 0x01;
    reply[49] = 0x7F;
    reply[50] = wide ? 0x51 : 0x11;
    WriteTelapi(kFlagNone, kPutGet, sizeof reply, reply);
    return true;
}
