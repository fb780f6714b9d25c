// The 5250 session record: the host's screen one byte per cell, the record
// buffer, the addresses the orders and keys move, the keyboard state and the
// error line.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"

// Holds the host's screen as one byte per cell and turns stretches of it into runs of characters
// that share one attribute, which go to the control for drawing. Construction leaves every buffer
// null; ChangeEmulation allocates them, and until then the screen methods return early. The
// error-line methods change one row of the cell buffer, pass just that row through
// ProcessCharBuffer and then ask the control to refresh. Work without a control is allowed:
// notifications are skipped and default colours are used.
const ScreenSize SizeTable[3] = {{80, 24}, {132, 27}, {80, 24}};
const ScreenSize IBM_normal_size = {80, 25};
const ScreenSize IBM_large_size = {132, 28};

CSesStruct::CSesStruct(CTe5250Ctrl *control) : m_pEventTarget(control)
{
    InitSession();
}

CSesStruct::~CSesStruct()
{
    // The control may be going already: free without reading it.
    delete[] m_CharBuffer;
    delete m_FieldTable;
    delete[] m_RecordBuffer;
    delete[] m_SavedErrorLine;
}

void CSesStruct::InitSession()
{
    // An index outside 0 to 2, or no control, falls back to entry 2: model 1 gives 132 by 27,
    // model 7 gives 80 by 24.
    int model = m_pEventTarget ? m_pEventTarget->m_ModelIndex : 2;
    m_CurSize = SizeTable[model >= 0 && model < 3 ? model : 2];
    m_LastOrder = 0;
    m_BufferAddress = 0;
    m_InsertCursorAddress = -1;
    m_CursorAddress = -1;
    m_PendingAid = 0;
    m_ReadCommand = 0;
    m_ReadCC1 = m_ReadCC2 = 0;
    m_Invited = 1;
    m_KeyboardState = kLocked;
    m_SavedKeyboardState = 0;
    m_InsertMode = 0;
    m_ScreenChanged = 0;
    m_TypedEnd = -1;
    // The pointers are overwritten, not freed, so a session that already owns buffers must delete
    // them first, as ClearSession does.
    m_CharBuffer = nullptr;
    m_LastAddress = -1;
    m_RecordEnd = nullptr;
    m_SavedErrorLine = nullptr;
    m_RecordBuffer = nullptr;
    m_RecordCursor = nullptr;
    m_FieldTable = nullptr;
    m_CurrentField = nullptr;
    m_NetPort = 23;
    m_UnicodeTable = nullptr;
    m_ReverseTable = nullptr;
}

// Leaves the session without buffers, with the size read afresh from the control's model;
// ChangeEmulation has to run before cells can be stored again.
void CSesStruct::ClearSession()
{
    delete[] m_CharBuffer;
    delete m_FieldTable;
    delete[] m_RecordBuffer;
    delete[] m_SavedErrorLine;
    InitSession();
}

// Rebuilds everything that depends on the screen size, using m_CurSize as it stands. The control's
// model is not read again here.
void CSesStruct::ChangeEmulation()
{
    assert(m_CurSize.columns > 0 && m_CurSize.rows > 0);
    delete m_FieldTable;
    delete[] m_CharBuffer;
    delete[] m_SavedErrorLine;
    // The saved row has the old width, and SaveErrorLine takes a non-null pointer to mean that a
    // copy is held.
    m_SavedErrorLine = nullptr;
    m_FieldTable = new CFieldTable(this, m_CurSize.rows, m_CurSize.columns);
    const int cells = m_CurSize.columns * m_CurSize.rows;
    m_CharBuffer = new unsigned char[cells];
    // The last valid address, not the count: 80 by 24 gives 1920 cells and 1919 here.
    m_LastAddress = cells - 1;
    InitCharBuffer();
    // The record buffer survives size changes; its fill pointer stays unset
    // until the control connects.
    if (!m_RecordBuffer)
        m_RecordBuffer = new unsigned char[kRecordBufferSize]();
    m_InsertMode = 0;
    m_ScreenChanged = 0;
    m_TypedEnd = -1;
    m_PendingAid = 0;
    m_ReadCommand = 0;
    m_ReadCC1 = m_ReadCC2 = 0;
    m_CurrentField = nullptr;
    m_Invited = 1;
    m_LastOrder = 0;
    m_BufferAddress = 0;
    m_InsertCursorAddress = -1;
    m_CursorAddress = -1;
    Lock(true);
}

void CSesStruct::InitCharBuffer()
{
    if (!m_CharBuffer)
        return;
    std::memset(m_CharBuffer, 0, static_cast<size_t>(m_LastAddress) + 1);
    // 0x20 is also the attribute FindScreenAttribute falls back on when it finds none.
    m_CharBuffer[0] = 0x20;
}

void CSesStruct::Lock(bool flag)
{
    // Only an unlocked keyboard becomes locked; a state such as kSystemRequest is kept, yet the
    // control is notified either way.
    if (m_KeyboardState == kUnlocked)
        m_KeyboardState = kLocked;
    if (m_pEventTarget)
        m_pEventTarget->OnLock(flag);
}

void CSesStruct::Unlock()
{
    // The mirror of Lock: any state other than kLocked survives, so an unlock does not end a
    // system request.
    if (m_KeyboardState == kLocked)
        m_KeyboardState = kUnlocked;
    if (m_pEventTarget)
        m_pEventTarget->OnUnlock();
}

FieldDescriptor *CSesStruct::GetField(int address)
{
    if (!m_FieldTable)
        return nullptr;
    FieldDescriptor *error_line = m_FieldTable->ErrorLine();
    // During a system request the error line hides any ordinary field beneath it. The end is
    // exclusive: start 1840 and length 80 match 1840 to 1919.
    if (m_KeyboardState == kSystemRequest && error_line && address >= error_line->m_Start &&
        address < error_line->m_Start + error_line->m_Length)
        return error_line;
    return m_FieldTable->GetField(address);
}

int CSesStruct::ErrorLineAddress() const
{
    if (!m_CharBuffer || !m_FieldTable)
        return -1;
    // Rows count from 1. On 80 by 24, row 24 gives 23 * 80 = 1840, row 0 is raised to 1 and gives
    // 0, and row 30 is lowered to 24.
    int row = std::clamp(m_FieldTable->m_ErrorRow, 1, m_CurSize.rows);
    return (row - 1) * m_CurSize.columns;
}

void CSesStruct::SaveErrorLine()
{
    int first = ErrorLineAddress();
    if (first < 0)
        return;
    const int columns = m_CurSize.columns;
    // Only the first save copies the row. A second call before RestoreErrorLine still blanks the
    // row but keeps the host's original text, not the message now shown there.
    if (!m_SavedErrorLine) {
        m_SavedErrorLine = new unsigned char[columns];
        std::memcpy(m_SavedErrorLine, m_CharBuffer + first, columns);
    }
    std::memset(m_CharBuffer + first, 0, columns);
    ProcessCharBuffer(first, first + columns - 1);
    if (m_pEventTarget)
        m_pEventTarget->OnRefresh();
}

void CSesStruct::RestoreErrorLine()
{
    int first = ErrorLineAddress();
    if (first < 0 || !m_SavedErrorLine)
        return;
    const int columns = m_CurSize.columns;
    std::memcpy(m_CharBuffer + first, m_SavedErrorLine, columns);
    // Dropping the copy lets the next SaveErrorLine take a new one and makes a repeated restore do
    // nothing.
    delete[] m_SavedErrorLine;
    m_SavedErrorLine = nullptr;
    ProcessCharBuffer(first, first + columns - 1);
    if (m_pEventTarget)
        m_pEventTarget->OnRefresh();
}

// Overwrites the row without saving it, so SaveErrorLine must come first if the old content is to
// return. Text past the row width is cut, and a shorter text leaves zeros behind it.
void CSesStruct::WriteErrorLine(unsigned char *text, int length)
{
    int first = ErrorLineAddress();
    if (first < 0)
        return;
    const int columns = m_CurSize.columns;
    std::memset(m_CharBuffer + first, 0, columns);
    if (text && length > 0)
        std::memcpy(m_CharBuffer + first, text, std::min(length, columns));
    ProcessCharBuffer(first, first + columns - 1);
    if (m_pEventTarget)
        m_pEventTarget->OnRefresh();
}

void CSesStruct::DrawRun(EVENTDATA &run)
{
    if (m_pEventTarget)
        m_pEventTarget->OnData(run);
}

// Both ends are inclusive and are clamped to the buffer. Runs break at attribute cells and when
// full, not at row ends, so one run can continue into the next row.
void CSesStruct::ProcessCharBuffer(int first, int last)
{
    if (!m_CharBuffer)
        return;
    const int columns = m_CurSize.columns;
    first = std::max(first, 0);
    last = std::min(last, m_LastAddress);
    auto run = std::make_unique<EVENTDATA>();
    auto start_run = [&](int address, unsigned char attribute) {
        run->col = address % columns + 1;
        run->row = address / columns + 1;
        run->count = 0;
        ConvertAttribute(attribute, run->attr);
    };
    auto add = [&](int address, uint16_t c) {
        // The continuation starts at the cell about to be added. start_run converts a dummy
        // attribute, so the colours are kept aside and put back afterwards.
        if (run->count == EVENTDATA::kMaxChars) {  // a full run goes out and the rest continues after it
            DrawRun(*run);
            unsigned char keep = 0;
            ATTRIBDATA attr = run->attr;
            start_run(address, keep);
            run->attr = attr;
        }
        run->chars[run->count++] = c;
    };
    // The attribute in force may sit before the range, even on an earlier row, so it is searched
    // for backwards.
    unsigned char attribute = FindScreenAttribute(this, first);
    start_run(first, attribute);
    int dbcs = 0;
    unsigned char high = 0;
    const bool show = m_pEventTarget && m_pEventTarget->GetShowAttributes();
    for (int a = first; a <= last; ++a) {
        unsigned char b = m_CharBuffer[a];
        if (IsDisplayAttribute(b)) {
            // This run is empty when two attribute cells are adjacent, so OnData has to accept a
            // count of 0.
            DrawRun(*run);
            start_run(a, 0x20);
            // The attribute takes a cell of its own, drawn as a one-cell run under 0x20. When
            // shown, 0x22 becomes 0x62, the letter b.
            run->chars[run->count++] = show ? static_cast<uint16_t>(b + 0x40) : ' ';
            DrawRun(*run);
            attribute = b;
            start_run(a + 1, attribute);
            dbcs = 0;
            continue;
        }
        // State 0 reads single bytes, 1 expects the first byte of a pair or the closing 0x0F, and
        // 2 expects the second byte.
        switch (dbcs) {
        case 0:
            if (b == 0x0E) {
                add(a, 0x0E);
                dbcs = 1;
            } else {
                add(a, IsHiddenAttribute(attribute) ? ' ' : static_cast<uint16_t>(cp_uni(m_UnicodeTable, b)));
            }
            break;
        case 1:
            if (b == 0x0F) {
                add(a, 0x0F);
                dbcs = 0;
            } else {
                high = b;
                dbcs = 2;
            }
            break;
        default: {
            int u = cp_uni(m_UnicodeTable, (high << 8) | b);
            // A pair fills two cells, one byte of the converted code in each: 0x3042 puts 0x30 at
            // a - 1 and 0x42 at a, which keeps run positions in step with addresses.
            add(a - 1, static_cast<uint16_t>((u >> 8) & 0xFF));
            add(a, static_cast<uint16_t>(u & 0xFF));
            dbcs = 1;
            break;
        }
        }
    }
    if (first <= last || run->count == 0)
        DrawRun(*run);
}

void CSesStruct::ConvertAttribute(unsigned char attribute, ATTRIBDATA &data)
{
    if (m_pEventTarget) {
        m_pEventTarget->Colors().ConvertAttribute(attribute, data);
    } else {
        CColor defaults;
        defaults.ConvertAttribute(attribute, data);
    }
}

unsigned char FindScreenAttribute(CSesStruct *session, int address)
{
    if (!session || !session->m_CharBuffer || address < 0)
        return 0x20;
    // The search starts at the address itself and stops at cell 0 without wrapping to the end of
    // the screen.
    for (int a = std::min(address, session->m_LastAddress); a >= 0; --a)
        if (IsDisplayAttribute(session->m_CharBuffer[a]))
            return session->m_CharBuffer[a];
    return 0x20;
}
