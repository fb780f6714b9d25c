// The engine's own saved-screen format: Save Screen hands the host the whole
// session (size, addresses, pending read and AID, keyboard state, field table,
// error line and screen, the last two run-length coded), and Restore Screen
// takes it back. The host keeps the bytes without reading them, but they
// come back as host data: Restore Screen checks all of them before it
// changes anything.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"

namespace {

constexpr int kTraceData = 0x100000;
constexpr int kTraceDataError = 0x100040;
// Marks a coded run of three bytes: this marker, the repeated byte and the count.
constexpr unsigned char kRun = 0x11;
// Offsets in the header: escape and command 0, length 2, columns 4, rows 6, cursor 8, home 10, AID
// 12, read command 14, control characters 16, keyboard states 18, flags 20, error row 21,
// resequence start 22, key mask 23, field count 26. ProcessSaveScreen writes by order and the
// restore reads by number, so both must change together.
constexpr int kHeaderBytes = 27;  // up to the field count, inclusive
// Start, length and format word take two bytes each, then come one byte for the resequence link
// and one for flags.
constexpr int kFieldBytes = 8;

// Bits of the flag byte at offset 20. Their values are part of the saved format, so screens
// already held by the host depend on them.
enum : unsigned char {
    kScreenChanged = 0x01,
    kCursorInFieldsOnly = 0x02,
    kInvited = 0x04
};
// Bits of the last byte of a field entry.
enum : unsigned char {
    kTransparent = 0x01,
    kEdgeTrigger = 0x02,
    kSelector = 0x04
};

// High byte first: 1920 is written as 07 80. Bits above the sixteenth are lost, and -1 becomes FF
// FF, which GetAddress turns back.
void Put16(std::vector<unsigned char> &out, int value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

int Get16(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

// An address as saved: 16 bits, with 0xFFFF for "none" (-1).
int GetAddress(const unsigned char *p)
{
    const int value = Get16(p);
    return value == 0xFFFF ? -1 : value;
}

// Appends the run-length form of bytes [first, last].
void CompressInto(const unsigned char *bytes, int first, int last, std::vector<unsigned char> &out)
{
    // A stretch is coded only from four equal bytes up, since the code itself takes three, and it
    // ends at 255 because the count is one byte. 300 blanks become 11 40 FF and 11 40 2D. With
    // first above last nothing is appended.
    for (int i = first; i <= last;) {
        const unsigned char b = bytes[i];
        int stretch = 1;
        while (i + stretch <= last && stretch < 255 && bytes[i + stretch] == b)
            ++stretch;
        if (stretch >= 4) {
            out.insert(out.end(), {kRun, b, static_cast<unsigned char>(stretch)});
            i += stretch;
        } else {
            // A data byte equal to the marker cannot stand alone, or Expand would take it for the
            // start of a run; it is coded as a run of one, 11 11 01.
            if (b == kRun)
                out.insert(out.end(), {kRun, kRun, 1});
            else
                out.push_back(b);
            ++i;
        }
    }
}

// Expands `length` coded bytes into `out`, cut at its end.
void Expand(const unsigned char *coded, int length, unsigned char *out, int size)
{
    // Writing stops at `size` whatever the counts say. If the coded data is short, the rest of
    // `out` is left as it was, so callers pass a zeroed buffer.
    int at = 0;
    for (int i = 0; i < length && at < size; ++i) {
        // A marker without two bytes after it is copied as plain data, so the read stays within
        // the coded bytes.
        if (coded[i] == kRun && i + 2 < length) {
            // A count larger than the space left is cut to fit; a count of 0 writes nothing.
            const int count = std::min<int>(coded[i + 2], size - at);
            std::memset(out + at, coded[i + 1], static_cast<size_t>(count));
            at += count;
            i += 2;
        } else {
            out[at++] = coded[i];
        }
    }
}

// Only these sizes are accepted from a record, which also bounds the buffers that are allocated
// from its numbers.
bool KnownSize(int columns, int rows)
{
    for (const ScreenSize &size : {SizeTable[0], SizeTable[1], SizeTable[2], IBM_normal_size, IBM_large_size})
        if (size.columns == columns && size.rows == rows)
            return true;
    return false;
}

// Where the saved error line and the saved cells lie in a record of `size`
// bytes holding `fields` field entries.
struct SavedSections {
    // Offsets count from the escape byte at the start of the saved data, like those of the header.
    long line_at = 0;
    int line_length = 0;
    long screen_at = 0;
    int screen_length = 0;
};

// Walks the variable part: field entries, a one-byte length with the error line, then a two-byte
// length with the screen. Each length is checked to lie inside the record before it is read. With
// 2 fields the error line's length is at 27 + 2 * 8 = 43.
bool locateSections(const unsigned char *data, long size, int fields, SavedSections &out)
{
    long at = kHeaderBytes + static_cast<long>(fields) * kFieldBytes;
    if (at + 1 > size)
        return false;
    out.line_length = data[at];
    out.line_at = at + 1;
    at = out.line_at + out.line_length;
    if (at + 2 > size)
        return false;
    out.screen_length = Get16(data + at);
    out.screen_at = at + 2;
    // The error line needs no check of its own: the screen section starts behind it, so a line
    // that runs past the end has already failed above.
    return out.screen_at + out.screen_length <= size;
}

// Rebuilds the table by replaying each saved field through AddField. The caller has already
// checked that all entries lie inside the record.
void restoreFieldTable(CSesStruct &s, const unsigned char *data, ScreenSize size, int fields, int cursor, int error_row)
{
    CFieldTable &table = *s.m_FieldTable;
    // The old fields must go first, as AddField adds to what is there.
    table.ClearTable(size.rows);
    const unsigned char flags = data[20];
    s.m_ScreenChanged = (flags & kScreenChanged) ? 1 : 0;
    table.m_CursorInFieldsOnly = (flags & kCursorInFieldsOnly) ? 1 : 0;
    s.m_Invited = (flags & kInvited) ? 1 : 0;
    table.m_ResequenceStart = data[22];
    table.m_CommandKeyMask = (static_cast<uint32_t>(data[23]) << 16) | (data[24] << 8) | data[25];
    const int resequence = table.m_ResequenceStart;
    table.m_ResequenceStart = 0;  // the links are restored as saved, not derived again
    for (int i = 0; i < fields; ++i) {
        const unsigned char *f = data + kHeaderBytes + i * kFieldBytes;
        s.m_LastOrder = 0x11;
        // AddField gets no address as an argument; the position is handed over through the
        // session, as the cell before the field's first one.
        s.m_BufferAddress = Get16(f) - 1;
        std::string error;
        const int count = table.Count();
        table.AddField(error, static_cast<unsigned short>(Get16(f + 4)), Get16(f + 2), 0x81,
                       (f[7] & kTransparent) ? 1 : 0, (f[7] & kEdgeTrigger) ? 1 : 0, (f[7] & kSelector) ? 1 : 0);
        // The count shows whether AddField took the field. If it did not, there is no new entry to
        // link, and the rest of the fields are still restored.
        if (table.Count() > count)
            table.Field(count)->m_NextReseq = f[6];
    }
    // The real resequence start comes back only after the last field has been added, so that the
    // saved links stay as they are.
    table.m_ResequenceStart = resequence;
    // The loop used the last order and the buffer address to pass values to AddField; here they
    // are reset, the address to the restored cursor.
    s.m_LastOrder = 0;
    s.m_BufferAddress = cursor;
    table.ChangeErrorLine(error_row, size.columns);
}

// Replaces both buffers instead of reusing them, since the screen size may have changed.
void restoreCells(CSesStruct &s, const unsigned char *data, const SavedSections &sections, int columns, int cells)
{
    delete[] s.m_SavedErrorLine;
    s.m_SavedErrorLine = nullptr;
    // A length of 0 means that no error line was saved, and the pointer stays null to say so.
    if (sections.line_length) {
        // Zeroed on allocation, so a line that expands to fewer cells ends in nulls.
        s.m_SavedErrorLine = new unsigned char[columns]();
        Expand(data + sections.line_at, sections.line_length, s.m_SavedErrorLine, columns);
    }
    // Without saved cells the screen comes back cleared: a session without a
    // character buffer could take no further record.
    delete[] s.m_CharBuffer;
    s.m_CharBuffer = new unsigned char[cells]();
    if (sections.screen_length)
        Expand(data + sections.screen_at, sections.screen_length, s.m_CharBuffer, cells);
    else
        s.m_CharBuffer[0] = 0x20;
}

}  // namespace

// Appends at `count` and moves it on, so successive calls build one stream. The caller must
// provide the room: isolated marker bytes take three bytes each, so up to three times the input.
// Null buffers or an empty range leave `count` unchanged.
void CDataStream::Compress(unsigned char *readbuffer, int first, int last, unsigned char *writebuffer, int &count)
{
    if (!readbuffer || !writebuffer || first > last)
        return;
    std::vector<unsigned char> out;
    CompressInto(readbuffer, first, last, out);
    std::memcpy(writebuffer + count, out.data(), out.size());
    count += static_cast<int>(out.size());
}

// Writes the session as one record that starts with the escape and the Restore Screen command, so
// that the host brings it back simply by sending it. The two length bytes start as 0 and are
// filled in once the size is known.
bool CDataStream::ProcessSaveScreen()
{
    CSesStruct &s = *m_pSession;
    CFieldTable &table = *s.m_FieldTable;
    const int columns = s.m_CurSize.columns, rows = s.m_CurSize.rows;
    // The buffer grows as it is filled, so nothing is written past it.
    std::vector<unsigned char> out = {0x04, 0x12, 0x00, 0x00};
    Put16(out, columns);
    Put16(out, rows);
    // A cursor one past the last cell (after data up to the end) is kept on it.
    Put16(out, std::clamp(s.m_BufferAddress, 0, std::max(s.m_LastAddress, 0)));
    // A session without a home has -1 here, saved as FF FF.
    Put16(out, s.m_InsertCursorAddress);
    Put16(out, s.m_PendingAid);
    Put16(out, s.m_ReadCommand);
    out.push_back(s.m_ReadCC1);
    out.push_back(s.m_ReadCC2);
    out.push_back(static_cast<unsigned char>(s.m_KeyboardState));
    out.push_back(static_cast<unsigned char>(s.m_SavedKeyboardState));
    out.push_back(static_cast<unsigned char>((s.m_ScreenChanged ? kScreenChanged : 0) |
                                             (table.m_CursorInFieldsOnly ? kCursorInFieldsOnly : 0) |
                                             (s.m_Invited ? kInvited : 0)));
    out.push_back(static_cast<unsigned char>(table.m_ErrorRow));
    out.push_back(static_cast<unsigned char>(table.m_ResequenceStart));
    // Three bytes hold the 24 mask bits, one for each PF key.
    out.push_back(static_cast<unsigned char>(table.m_CommandKeyMask >> 16));
    out.push_back(static_cast<unsigned char>(table.m_CommandKeyMask >> 8));
    out.push_back(static_cast<unsigned char>(table.m_CommandKeyMask));
    // The count has one byte: a 256th field is left out rather than all of them.
    const int fields = std::min(table.Count(), 255);
    if (fields < table.Count())
        TE_Trace(kTraceDataError, "%s: the 256th field is not saved\n", "ProcessSaveScreen");
    out.push_back(static_cast<unsigned char>(fields));
    // Entries go out in table order and are added back in that order, so the links between fields
    // still point at the same entries.
    for (int i = 0; i < fields; ++i) {
        const FieldDescriptor &f = *table.Field(i);
        Put16(out, f.m_Start);
        Put16(out, f.m_Length);
        Put16(out, f.m_FFW);
        out.push_back(static_cast<unsigned char>(f.m_NextReseq));
        out.push_back(static_cast<unsigned char>((f.m_Transparent ? kTransparent : 0) |
                                                 (f.m_EdgeTrigger ? kEdgeTrigger : 0) |
                                                 (f.m_SelectorField ? kSelector : 0)));
    }
    std::vector<unsigned char> line;
    if (s.m_SavedErrorLine)
        CompressInto(s.m_SavedErrorLine, 0, columns - 1, line);
    // The length has one byte. Being absent is a valid form for the restore, while a cut length
    // would shift everything behind it.
    if (line.size() > 255) {
        TE_Trace(kTraceDataError, "%s: the saved error line takes %zu bytes coded; saved as absent\n",
                 "ProcessSaveScreen", line.size());
        line.clear();
    }
    out.push_back(static_cast<unsigned char>(line.size()));
    out.insert(out.end(), line.begin(), line.end());
    std::vector<unsigned char> screen;
    if (s.m_CharBuffer)
        CompressInto(s.m_CharBuffer, 0, s.m_LastAddress, screen);
    Put16(out, static_cast<int>(screen.size()));
    out.insert(out.end(), screen.begin(), screen.end());
    // The length leaves out the first four bytes, the command and the length itself; the restore
    // adds them back.
    const int total = static_cast<int>(out.size()) - 4;
    out[2] = static_cast<unsigned char>(total >> 8);
    out[3] = static_cast<unsigned char>(total);
    if (out.size() + kHeaderSize > static_cast<size_t>(CSesStruct::kRecordBufferSize))
        TE_Trace(kTraceDataError, "%s: the saved screen takes %zu bytes, more than a record can bring back\n",
                 "ProcessSaveScreen", out.size());
    WriteTelapi(kFlagNone, kSaveScreen, static_cast<int>(out.size()), out.data());
    // Puts the record cursor on the last byte, so the rest of the incoming record is not read as
    // further commands.
    s.m_RecordCursor = s.m_RecordEnd - 1;
    return true;
}

// Works in two halves: everything up to the size and range checks only reads the record and may
// refuse it, and from there on the session is overwritten with no way back. New checks belong in
// the first half.
bool CDataStream::ProcessRestoreScreen()
{
    CSesStruct &s = *m_pSession;
    // The saved data begins with the escape before the command byte.
    const unsigned char *data = s.m_RecordCursor - 1;
    const long available = s.m_RecordEnd - data;
    // Makes sure that the two length bytes have arrived before they are read.
    if (!Holds(2))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const long size = Get16(data + 2) + 4L;
    // The lower bound makes the fixed offsets up to 26 readable below; the upper bound keeps the
    // claimed size within what was received.
    if (size > available || size < kHeaderBytes)
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    const int columns = Get16(data + 4), rows = Get16(data + 6);
    const int cursor = GetAddress(data + 8), home = GetAddress(data + 10);
    const int state = data[18], saved_state = data[19];
    const int error_row = data[21];
    const int fields = data[26];
    SavedSections sections;
    if (!locateSections(data, size, fields, sections))
        return NegativeResponse(0x10, 0x05, 0x01, 0x21);
    // Values the session cannot hold are refused before anything changes.
    const long cells = static_cast<long>(columns) * rows;
    // A home of -1 passes, as it means none, but the cursor must lie on a cell. The last valid
    // address on a 24 by 80 screen is 1919.
    if (!KnownSize(columns, rows) || state > CSesStruct::kSystemRequest || saved_state > CSesStruct::kSystemRequest ||
        error_row < 1 || error_row > rows || cursor < 0 || cursor >= cells || home >= cells) {
        TE_Trace(kTraceDataError, "%s: saved screen %dx%d, state %d/%d, error row %d, cursor %d, home %d refused\n",
                 "ProcessRestoreScreen", columns, rows, state, saved_state, error_row, cursor, home);
        return NegativeResponse(0x10, 0x05, 0x01, 0x22);
    }

    // Compared before the size is overwritten below, as both the resize event and the new field
    // table depend on it.
    const bool resized = columns != s.m_CurSize.columns || rows != s.m_CurSize.rows;
    s.m_CurSize = {columns, rows};
    s.m_LastAddress = static_cast<int>(cells) - 1;
    if (m_pTarget && resized)
        m_pTarget->OnResizeTE();
    s.m_CursorAddress = cursor;
    if (m_pTarget)
        m_pTarget->OnMoveCursor(cursor);
    s.m_InsertCursorAddress = home;
    s.m_PendingAid = Get16(data + 12);
    s.m_ReadCommand = Get16(data + 14);
    s.m_ReadCC1 = data[16];
    s.m_ReadCC2 = data[17];
    s.m_KeyboardState = state;
    s.m_SavedKeyboardState = saved_state;
    if (state != CSesStruct::kUnlocked)
        s.Lock(true);

    // The table is built for given rows and columns, so a new size needs a new one; otherwise
    // restoreFieldTable clears the old table and fills it again.
    if (resized) {
        delete s.m_FieldTable;
        s.m_FieldTable = new CFieldTable(&s, rows, columns);
    }
    restoreFieldTable(s, data, {columns, rows}, fields, cursor, error_row);
    restoreCells(s, data, sections, columns, static_cast<int>(cells));
    // The field lookup needs the restored table, so it comes after restoreFieldTable; the old
    // pointer would refer to a field that is gone.
    s.m_CurrentField = s.GetField(cursor);
    TE_Trace(kTraceData, "%s: %dx%d, %d fields\n", "ProcessRestoreScreen", columns, rows, s.m_FieldTable->Count());

    s.m_RecordCursor = s.m_RecordEnd - 1;
    // The whole screen is processed before the refresh, so the target redraws from the restored
    // cells.
    s.ProcessCharBuffer(0, s.m_LastAddress);
    if (m_pTarget)
        m_pTarget->OnRefresh();
    return true;
}
