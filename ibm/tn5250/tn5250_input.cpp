// The 5250 keyboard: keys by keyboard state, system request, attention keys,
// cursor movement with the cursor-restriction flag, the editing keys and the
// four-digit operator errors of the error line. Every edit stays inside the
// current field (the error line during a system request).
#include <algorithm>
#include <cstring>
#include <vector>

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"

using namespace tn5250key;

namespace {

constexpr int kTraceInternal = 0x10;
constexpr int kTraceData = 0x100000;
// In the character buffer these two bytes bracket a run of double-byte characters; StartOfDBCS,
// Align and DoDelete rely on the pair staying balanced.
constexpr unsigned char kShiftOut = 0x0E, kShiftIn = 0x0F;

// A null field, meaning the cursor stands in no field, counts as not input, so callers can pass
// m_CurrentField unchecked.
bool IsInput(const FieldDescriptor *f)
{
    return f && !(f->m_FFW & kFfwBypass);
}
// The adjust bits of the field format word hold a small number rather than separate flags, so they
// are compared as a whole: 7 is mandatory fill.
bool MandatoryFill(const FieldDescriptor *f)
{
    return f && (f->m_FFW & kFfwAdjust) == 7;
}

}  // namespace

// The session is dereferenced without a null check throughout, so it must be valid and outlive
// this object.
CInput::CInput(CSesStruct *session, CDataStream &stream) : m_pSession(session), m_Stream(stream) {}

// The target can be null, so each caller here tests it before raising an event.
CTe5250Ctrl *CInput::GetEventTarget() const
{
    return m_pSession->GetEventTarget();
}

// Gives the field's cells as a half-open range, clipped to the screen. With a last address of
// 1919, a field at 1910 of length 20 gives 1910 to 1920, ten cells. On false there is no cell to
// touch, and for a null field first and end are left unset.
bool CInput::Cells(FieldDescriptor *field, int &first, int &end) const
{
    if (!field)
        return false;
    first = std::max(field->m_Start, 0);
    end = std::min(field->m_Start + field->m_Length, m_pSession->m_LastAddress + 1);
    return first < end;
}

// The one place where the cursor moves: it clamps the address, looks the current field up again
// and ends the typed stretch. Code that wants another current field must set it after this call,
// as StartSystemRequest does.
void CInput::SetCursor(int address)
{
    CSesStruct &s = *m_pSession;
    address = std::clamp(address, 0, std::max(s.m_LastAddress, 0));
    s.m_BufferAddress = address;
    s.m_CurrentField = s.GetField(address);
    s.m_TypedEnd = -1;
    if (CTe5250Ctrl *target = GetEventTarget()) {
        target->OnMoveCursor(address);
        target->OnRefresh();
    }
}

// A field with no cell on the screen reports no null, so it cannot hold the cursor back.
bool CInput::HoldsNull(const FieldDescriptor *field) const
{
    int first, end;
    if (!Cells(const_cast<FieldDescriptor *>(field), first, end))
        return false;
    return std::memchr(m_pSession->m_CharBuffer + first, 0x00, static_cast<size_t>(end - first)) != nullptr;
}

// A mandatory-fill field the cursor leaves with a null in it: operator
// error 0014, and the key does nothing else.
bool CInput::FillBlocked()
{
    // On true the keyboard is already in the operator error state, so the caller must return at
    // once without moving the cursor or sending anything.
    FieldDescriptor *f = m_pSession->m_CurrentField;
    if (!MandatoryFill(f) || !HoldsNull(f))
        return false;
    OperatorError('0', '0', '1', '4');
    return true;
}

// A move within the current field is never blocked. For a field at 100 of length 5, targets 100 to
// 104 pass, and 105 runs the mandatory-fill check.
bool CInput::LeavingBlocked(int target)
{
    FieldDescriptor *f = m_pSession->m_CurrentField;
    if (f && target >= f->m_Start && target < f->m_Start + f->m_Length)
        return false;
    return FillBlocked();
}

// Scans back for the shift-out that opens the double-byte run around this address and returns its
// address, or 0 for none. On a shift-in it still returns the start of the run being closed, which
// is why Align tests for that byte itself.
int CInput::StartOfDBCS(int address)
{
    CSesStruct &s = *m_pSession;
    if (!s.m_CharBuffer || address <= 0 || address > s.m_LastAddress)
        return 0;
    if (s.m_CharBuffer[address] == kShiftOut)
        return 0;
    // A shift-in or a display attribute met first means that any earlier run has ended, so the
    // address is in single-byte text.
    for (int a = address - 1; a >= 0; --a) {
        const unsigned char b = s.m_CharBuffer[a];
        if (b == kShiftOut)
            return a;
        if (b == kShiftIn || IsDisplayAttribute(b))
            return 0;
    }
    return 0;
}

// Moves an address off the second half of a double-byte pair. With the shift-out at 100 the pairs
// are 101-102 and 103-104: address 102 is an even distance away and becomes 103 going forward or
// 101 going back, while 103 stays. At the last cell there is no next cell, so even a forward move
// goes back.
int CInput::Align(int address, bool forward)
{
    CSesStruct &s = *m_pSession;
    const int so = StartOfDBCS(address);
    if (!so || s.m_CharBuffer[address] == kShiftIn)
        return address;
    // Pairs start one cell after the shift-out.
    if ((address - so) % 2 == 0)
        return forward && address < s.m_LastAddress ? address + 1 : address - 1;
    return address;
}

// A negative insert cursor address means that none is set; address 0 is a valid home.
int CInput::Home()
{
    CSesStruct &s = *m_pSession;
    if (s.m_InsertCursorAddress >= 0)
        return s.m_InsertCursorAddress;
    // No home yet: the first input field, else the first cell.
    FieldDescriptor *f = s.m_FieldTable->GetNextField(-1, 0, 1);
    return f ? f->m_Start : 0;
}

// Puts the keyboard in the operator error state and shows the four digits on the error line.
// Arguments '0','0','1','4' become F0 F0 F1 F4 in cells 1 to 4, where DoErrorHelp reads them back.
// ProcessKey then takes only Help and Error Reset, apart from Attention and Test Request.
void CInput::OperatorError(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4)
{
    CSesStruct &s = *m_pSession;
    TE_Trace(kTraceInternal, "OperatorError %c%c%c%c\n", b1, b2, b3, b4);
    s.m_KeyboardState = CSesStruct::kOperatorError;
    s.Lock(false);
    unsigned char line[6] = {0x28,
                             static_cast<unsigned char>(asc_ebc(b1)),
                             static_cast<unsigned char>(asc_ebc(b2)),
                             static_cast<unsigned char>(asc_ebc(b3)),
                             static_cast<unsigned char>(asc_ebc(b4)),
                             0x20};
    // The line must be saved before it is overwritten, because DoErrorReset brings the old content
    // back from that copy.
    s.SaveErrorLine();
    s.WriteErrorLine(line, 6);
    if (CTe5250Ctrl *target = GetEventTarget())
        target->OnBeep();
}

// The early return keeps the target from hearing that insert mode ended when it was not on, so
// callers need not test first.
void CInput::InsertOff()
{
    if (!m_pSession->m_InsertMode)
        return;
    m_pSession->m_InsertMode = 0;
    if (CTe5250Ctrl *target = GetEventTarget())
        target->OnInsertModeEnded();
}

// Only switching off raises an event; switching on just sets the flag.
void CInput::ToggleInsert()
{
    if (m_pSession->m_InsertMode)
        InsertOff();
    else
        m_pSession->m_InsertMode = 1;
}

// While a system request is typed the keyboard edits the error line only;
// AID keys other than Enter and Error Reset are refused.
int CInput::SystemRequestKey(unsigned int key)
{
    TE_Trace(kTraceData, "%s, state is sysreq\n", "ProcessKey");
    const int k = static_cast<int>(key);
    // IsAidAndAbove also covers the field exit keys, so Field Plus, Field Minus and Field Exit are
    // refused with 0006 as well.
    if (IsAidAndAbove(k) && k != kEnterRec && k != kErrorReset) {
        OperatorError('0', '0', '0', '6');
        return 1;
    }
    switch (k) {
    case kTab: DoTab(); return 1;
    case kUp: DoCursorUp(); return 1;
    case kDown: DoCursorDown(); return 1;
    case kRight: DoCursorRight(); return 1;
    case kLeft: DoCursorLeft(); return 1;
    case kHome: DoHome(); return 1;
    case kInsert: ToggleInsert(); return 1;
    case kDelete: DoDelete(); return 1;
    case kBackspace: DoBackspace(); return 1;
    case kBackTab: DoBackTab(); return 1;
    case kEraseEOF: DoEraseEOF(); return 1;
    case kLastFieldPosition: GoLastFieldPosition(); return 1;
    case kEnterRec:
        // The text must go out first: EndSystemRequest restores the error line over it and moves
        // the cursor, which changes the field that SendSystemRequest reads.
        SendSystemRequest();
        EndSystemRequest();
        return 1;
    case kErrorReset: EndSystemRequest(); return 1;
    default:
        // A function or cursor key with no case above only beeps; what remains is taken as text
        // for the line.
        if (IsTnKey(k)) {
            if (CTe5250Ctrl *target = GetEventTarget())
                target->OnBeep();
        } else {
            DoTextKey(key);
        }
        return 1;
    }
}

// A key of an unlocked keyboard that sends no AID byte.
void CInput::EditingKey(unsigned int key)
{
    // The keypad operators reach DoTextKey as 512 plus the character code, so keypad minus arrives
    // as 557 where a plain minus is 45.
    switch (static_cast<int>(key)) {
    case kKeypadMinus: DoTextKey(512 + '-'); return;
    case kKeypadTimes: DoTextKey(512 + '*'); return;
    case kKeypadPlus: DoTextKey(512 + '+'); return;
    case kKeypadDivide: DoTextKey(512 + '/'); return;
    default: break;
    }
    TE_Trace(kTraceData, "%s, executing key at line %d\n", "ProcessKey", __LINE__);
    switch (static_cast<int>(key)) {
    case kTab: DoTab(); break;
    case kUp: DoCursorUp(); break;
    case kDown: DoCursorDown(); break;
    case kRight: DoCursorRight(); break;
    case kLeft: DoCursorLeft(); break;
    case kHome: DoHome(); break;
    case kInsert: ToggleInsert(); break;
    case kDelete: DoDelete(); break;
    case kBackspace: DoBackspace(); break;
    case kBackTab: DoBackTab(); break;
    case kEraseInput: DoEraseInput(); break;
    case kEraseEOF: DoEraseEOF(); break;
    case kCursorSelect: DoCursorSelect(); break;
    case kFieldPlus:
    case kFieldMinus:
    case kFieldExit: DoFieldExits(key); break;
    case kFieldMark:
    case kDup: DoDuplicates(key); break;
    case kErrorReset: DoErrorReset(); break;
    case kLastFieldPosition: GoLastFieldPosition(); break;
    // Ctrl-print has no AID byte to send.
    case kControlPrint:
        if (CTe5250Ctrl *target = GetEventTarget())
            target->OnBeep();
        break;
    // Text gets here only with the cursor in an input field, since ProcessKey has already answered
    // the other case with error 0005.
    default: DoTextKey(key); break;
    }
}

// Entry point for each key. The checks run from the most special state to the ordinary one: system
// request, the keys that work in spite of a lock, the locked and error states, then AID keys and
// editing. Returns 0 when there is no screen or field table or the state is out of range, and 1
// when the key was dealt with, even if only by a beep.
int CInput::ProcessKey(unsigned int key)
{
    CSesStruct &s = *m_pSession;
    TE_Trace(kTraceData, "%s, key: %u\n", "ProcessKey", key);
    if (!s.m_CharBuffer || !s.m_FieldTable)
        return 0;
    CTe5250Ctrl *target = GetEventTarget();
    const int k = static_cast<int>(key);
    auto beep = [target] {
        if (target)
            target->OnBeep();
    };
    // This comes before the Attention and Test Request check, so during a system request those two
    // keys go to SystemRequestKey and are refused there.
    if (s.m_KeyboardState == CSesStruct::kSystemRequest)
        return SystemRequestKey(key);
    if (s.m_KeyboardState < 0 || s.m_KeyboardState > CSesStruct::kSystemRequest) {
        TE_Trace(kTraceInternal, "Got Past switch\n");
        return 0;
    }
    // These two go out in any remaining state, locked or in error included. They have no AID byte:
    // the header flag alone tells the host which key it was, and no data follows.
    if (k == kAttn || k == kTestRequest) {
        m_Stream.WriteTelapi(k == kAttn ? CDataStream::kFlagAttention : CDataStream::kFlagTestRequest,
                             CDataStream::kNoOperation, 0, nullptr);
        return 1;
    }
    // In the operator error and error help states the key falls through to the switch below and
    // beeps.
    if (k == kSysReq && (s.m_KeyboardState == CSesStruct::kLocked || s.m_KeyboardState == CSesStruct::kUnlocked)) {
        TE_Trace(kTraceData, "%s, state is locked or unlocked with sysreq key\n", "ProcessKey");
        StartSystemRequest();
        return 1;
    }
    switch (s.m_KeyboardState) {
    case CSesStruct::kLocked:
    // Keys pressed while locked are dropped with a beep, not queued.
    case CSesStruct::kErrorHelp: beep(); return 1;
    case CSesStruct::kOperatorError:
        // The error must be cleared or explained before any other key has an effect.
        if (k == kHelp)
            DoErrorHelp();
        else if (k == kErrorReset)
            DoErrorReset();
        else
            beep();
        return 1;
    default: break;
    }
    TE_Trace(kTraceData, "%s, state is unlocked\n", "ProcessKey");
    // Insert mode lasts only while editing one field: an AID key or a field exit key ends it
    // before the key itself runs.
    if (s.m_InsertMode && IsAidAndAbove(k))
        InsertOff();
    // Outside an input field only text is refused. Cursor and function keys pass, or the operator
    // could not leave a protected area.
    if (!IsInput(s.m_CurrentField) && !IsTnKey(k)) {
        OperatorError('0', '0', '0', '5');
        return 1;
    }
    if (IsAidKey(k)) {
        DoAid(key);
        return 1;
    }
    EditingKey(key);
    return 1;
}

// Borrows the error line as a one-line input field. The previous state goes to
// m_SavedKeyboardState, and EndSystemRequest returns to it.
void CInput::StartSystemRequest()
{
    CSesStruct &s = *m_pSession;
    const int was = s.m_KeyboardState;
    s.m_SavedKeyboardState = was;
    s.m_KeyboardState = CSesStruct::kSystemRequest;
    // A locked keyboard has to be opened for typing; EndSystemRequest locks it again when the
    // saved state was locked.
    if (was == CSesStruct::kLocked)
        s.Unlock();
    FieldDescriptor *line = s.m_FieldTable->ErrorLine();
    // Saving must precede the write, which replaces the host's content of the line.
    s.SaveErrorLine();
    unsigned char attribute = 0x34;
    s.WriteErrorLine(&attribute, 1);
    SetCursor(line->m_Start);
    // SetCursor has just chosen the current field by address, so the error line is set after it to
    // make the editing keys work on this line.
    s.m_CurrentField = line;
}

// Sends the typed line without its trailing nulls and with inner nulls as EBCDIC blanks: F1 00 F2
// 00 00 goes out as F1 40 F2. An empty line sends the request with no data.
void CInput::SendSystemRequest()
{
    CSesStruct &s = *m_pSession;
    int first, end;
    std::vector<unsigned char> text;
    if (Cells(s.m_CurrentField, first, end)) {
        while (end > first && s.m_CharBuffer[end - 1] == 0x00)
            --end;
        for (int a = first; a < end; ++a)
            text.push_back(s.m_CharBuffer[a] ? s.m_CharBuffer[a] : 0x40);
    }
    m_Stream.WriteTelapi(CDataStream::kFlagSysRequest, CDataStream::kNoOperation, static_cast<int>(text.size()),
                         text.data());
}

// Used for both sending and cancelling. It puts back the keyboard state and the error line, then
// moves the cursor home, not to where it stood before the request.
void CInput::EndSystemRequest()
{
    CSesStruct &s = *m_pSession;
    s.m_KeyboardState = s.m_SavedKeyboardState;
    if (s.m_KeyboardState == CSesStruct::kLocked)
        s.Lock(true);
    s.RestoreErrorLine();
    SetCursor(Home());
}

// Locks the keyboard, checks the fields for Enter and the PF keys, then has DoRead build the
// reply. A failed check replaces the locked state with an operator error, and nothing is sent.
void CInput::DoAid(unsigned int key)
{
    CSesStruct &s = *m_pSession;
    const int k = static_cast<int>(key);
    s.m_KeyboardState = CSesStruct::kLocked;
    s.Lock(true);
    // Other AID keys, such as the roll keys, PA keys and Clear, skip these checks, so incomplete
    // fields do not hold them back.
    if (IsEnterRec(k) || IsPfKeys(k)) {
        if (FillBlocked())
            return;
        if (CTe5250Ctrl *target = GetEventTarget())
            target->TakeHistorySnapShot();
        CFieldTable &table = *s.m_FieldTable;
        // The walk keeps its position in the table, so it has to be restarted before each loop.
        table.InitReseqGetNext();
        while (FieldDescriptor *f = table.ReseqGetNextField(0, 0)) {
            // A mandatory-enter field counts as entered once its modified flag is set. The cursor
            // goes to the first field that lacks it, so the operator sees which one error 0021 is
            // about.
            if ((f->m_FFW & kFfwMandatoryEnter) && !(f->m_FFW & kFfwMdt)) {
                SetCursor(f->m_Start);
                OperatorError('0', '0', '2', '1');
                return;
            }
        }
    }
    // Must be set before DoRead, which takes both the AID byte and the kind of reply from it and
    // then clears it.
    s.m_PendingAid = k;
    TE_Trace(kTraceInternal, "Got Aid key %x\n", key);
    m_Stream.DoRead();
}

// One cursor step of `step` cells (a row's worth for up and down): the
// cursor wraps around the screen; with the cursor held to input fields it
// goes to the nearest input field in the step's direction instead.
void CInput::StepCursor(int step, bool by_row)
{
    CSesStruct &s = *m_pSession;
    CFieldTable &table = *s.m_FieldTable;
    const int cells = s.m_LastAddress + 1, a = s.m_BufferAddress;
    const bool forward = step > 0;
    // The remainder of a negative number is negative in C++, so the screen size is added and the
    // remainder taken again. Up from address 10 with 80 columns and 1920 cells: -70, then 1850,
    // the same column in the last row.
    int target = ((a + step) % cells + cells) % cells;
    FieldDescriptor *f = s.m_CurrentField;
    // Across a row a mandatory field is left only over its edge cell.
    const bool on_edge = f && a == (forward ? f->m_Start + f->m_Length - 1 : f->m_Start);
    // On the edge cell, a + step always lies outside the field, so the fill check runs. The
    // unwrapped value is passed, because a wrapped one could fall inside a field again.
    if ((by_row || on_edge) && LeavingBlocked(by_row ? target : a + step))
        return;
    const bool restricted =
        table.m_CursorInFieldsOnly && (by_row ? !IsInput(s.GetField(target)) : !IsInput(f) || on_edge);
    if (restricted) {
        // A row step searches from the cell it would have landed on, a column step from where the
        // cursor is now.
        const int from = by_row ? target : a;
        FieldDescriptor *field = forward ? table.GetNextField(from, 0, 1) : table.GetPreviousField(from, 1);
        // Stepping left enters the previous field at its last cell; the other directions enter at
        // the first. If no field is found, a column step stays put and a row step keeps its
        // wrapped target.
        if (field)
            target = forward || by_row ? field->m_Start : field->m_Start + field->m_Length - 1;
        else if (!by_row)
            target = a;
    }
    // Moving left lands on the first cell of a double-byte pair even when held
    // to the fields.
    if (!restricted || (!by_row && !forward))
        target = Align(target, !by_row && forward);
    SetCursor(target);
}

void CInput::DoCursorUp()
{
    StepCursor(-m_pSession->m_CurSize.columns, true);
}

void CInput::DoCursorDown()
{
    StepCursor(m_pSession->m_CurSize.columns, true);
}

void CInput::DoCursorRight()
{
    StepCursor(1, false);
}

void CInput::DoCursorLeft()
{
    StepCursor(-1, false);
}

// With no field to go to, the cursor stays where it is but the current field is cleared.
void CInput::TabTo(FieldDescriptor *f)
{
    if (!f) {
        m_pSession->m_CurrentField = nullptr;
        return;
    }
    SetCursor(f->m_Start);
}

// The fill check runs before the next field is looked up, so an unfilled field blocks Tab even if
// it is the only field.
void CInput::DoTab()
{
    CSesStruct &s = *m_pSession;
    if (!FillBlocked())
        TabTo(s.m_FieldTable->GetNextField(s.m_BufferAddress, 0, 1));
}

void CInput::DoBackTab()
{
    CSesStruct &s = *m_pSession;
    if (!FillBlocked())
        TabTo(s.m_FieldTable->GetPreviousField(s.m_BufferAddress, 1));
}

// The first press goes home; a press when already there sends Record Backspace to the host. During
// a system request home is the start of the error line and no AID is sent.
void CInput::DoHome()
{
    CSesStruct &s = *m_pSession;
    if (s.m_KeyboardState != CSesStruct::kSystemRequest && s.m_BufferAddress == s.m_InsertCursorAddress) {
        DoAid(kRecordBackspace);
        return;
    }
    const int home = s.m_KeyboardState == CSesStruct::kSystemRequest ? s.m_FieldTable->ErrorLine()->m_Start : Home();
    if (LeavingBlocked(home))
        return;
    SetCursor(home);
}

// Goes to the last cell of the field on the screen, not to the end of the typed text. If that cell
// is the second half of a pair, the cursor backs up to the first half.
void CInput::GoLastFieldPosition()
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    int first, end;
    if (!IsInput(f) || !Cells(f, first, end)) {
        OperatorError('0', '0', '0', '5');
        return;
    }
    SetCursor(Align(end - 1, false));
}

// Takes a column from 0 and a row counted from 1 at the bottom. With 24 rows, row 1 is screen row
// 23 and row 24 is screen row 0; a row below 1 gives the last row. Out-of-range values are
// clamped.
void CInput::MoveCursor(int column, int row)
{
    CSesStruct &s = *m_pSession;
    if (!s.m_CharBuffer)
        return;
    const int columns = s.m_CurSize.columns, rows = s.m_CurSize.rows;
    column = std::clamp(column, 0, columns - 1);
    // Window rows count from the bottom; a row above the screen gives the first row.
    const int top_row = std::clamp(row >= 1 ? rows - row : rows - 1, 0, rows - 1);
    SetCursor(Align(top_row * columns + column, false));
}

// Removes the character at the cursor, closes the gap within the field and fills the freed end
// with nulls. Cells beyond the field do not move.
void CInput::DoDelete()
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    int first, end;
    if (!IsInput(f) || !Cells(f, first, end)) {
        OperatorError('0', '0', '0', '5');
        return;
    }
    const int a = s.m_BufferAddress;
    if (a < first || a >= end)
        return;
    // The modified flag is set before the shift byte test, so a press that removes nothing still
    // marks the field.
    s.m_FieldTable->SetMDT(f, 1);
    unsigned char *buffer = s.m_CharBuffer;
    // Removing one shift byte alone would leave the run unbalanced and turn its pairs into
    // single-byte text.
    if (buffer[a] == kShiftOut || buffer[a] == kShiftIn)
        return;
    TE_Trace_Data_EBC(kTraceInternal, "DoDelete Before", buffer + first, static_cast<unsigned long>(end - first));
    const int so = StartOfDBCS(a);
    // Both halves go together, so the cursor is expected on the first one, where Align puts it. SO
    // A1 A2 B1 B2 SI with the cursor on A1 becomes SO B1 B2 SI 00 00.
    if (so && so >= first && a + 1 < end) {
        // A pair goes; a run left empty goes with it.
        std::memmove(buffer + a, buffer + a + 2, static_cast<size_t>(end - a - 2));
        std::memset(buffer + end - 2, 0, 2);
        // After the last pair is gone, the shift-out is directly followed by the shift-in; both
        // are removed as well and two more nulls come in at the end.
        if (buffer[so + 1] == kShiftIn && so + 2 <= end) {
            std::memmove(buffer + so, buffer + so + 2, static_cast<size_t>(end - so - 2));
            std::memset(buffer + end - 2, 0, 2);
        }
    } else {
        std::memmove(buffer + a, buffer + a + 1, static_cast<size_t>(end - a - 1));
        buffer[end - 1] = 0x00;
    }
    TE_Trace_Data_EBC(kTraceInternal, "DoDelete After", buffer + first, static_cast<unsigned long>(end - first));
    ProcessField(f);
}

// Steps back one character and lets DoDelete remove it there. From the first cell of a field it
// goes on to the last cell of the previous field, unless mandatory fill holds the cursor.
void CInput::DoBackspace()
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    const int a = s.m_BufferAddress;
    const bool inside = f && a >= f->m_Start && a < f->m_Start + f->m_Length;
    if (inside && a == f->m_Start && LeavingBlocked(a - 1))
        return;
    if (inside && a > f->m_Start) {
        // Aligning back lets DoDelete take the whole pair. Stepping onto a shift byte only moves
        // the cursor, since DoDelete leaves that byte in place.
        SetCursor(Align(a - 1, false));
    } else if (s.m_KeyboardState == CSesStruct::kSystemRequest) {
        return;  // the system request line is the only field to edit
    } else {
        FieldDescriptor *previous = s.m_FieldTable->GetPreviousField(a, 1);
        if (!previous)
            return;
        SetCursor(Align(previous->m_Start + previous->m_Length - 1, false));
    }
    DoDelete();
}

// Clears from the cursor to the field's end and keeps what stands before it: in a field of cells
// 100 to 109 with the cursor at 104, cells 104 to 109 become null. The field is marked modified,
// so a read of modified fields reports the erasure.
void CInput::DoEraseEOF()
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    int first, end;
    if (!IsInput(f) || !Cells(f, first, end)) {
        OperatorError('0', '0', '0', '5');
        return;
    }
    const int a = s.m_BufferAddress;
    if (a >= first && a < end)
        std::memset(s.m_CharBuffer + a, 0, static_cast<size_t>(end - a));
    s.m_FieldTable->SetMDT(f, 1);
    ProcessField(f);
}

void CInput::DoEraseInput()
{
    CSesStruct &s = *m_pSession;
    CFieldTable &table = *s.m_FieldTable;
    table.InitReseqGetNext();
    while (FieldDescriptor *f = table.ReseqGetNextMDTField(0, 1)) {
        int first, end;
        if (!Cells(f, first, end))
            continue;
        std::memset(s.m_CharBuffer + first, 0, static_cast<size_t>(end - first));
        ProcessField(f);
    }
    SetCursor(Home());
}

// Fills from the cursor to the end of the field, with 0x1C for Dup and 0x1E for Field Mark, then
// moves to the next field if there is one. A field whose format word does not allow it gives error
// 0019 and stays unchanged.
void CInput::DoDuplicates(unsigned int key)
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    int first, end;
    if (!IsInput(f) || !Cells(f, first, end)) {
        OperatorError('0', '0', '0', '5');
        return;
    }
    if (!(f->m_FFW & kFfwDup)) {
        OperatorError('0', '0', '1', '9');
        return;
    }
    s.m_FieldTable->SetMDT(f, 1);
    const int a = std::max(s.m_BufferAddress, first);
    if (a < end)
        std::memset(s.m_CharBuffer + a, static_cast<int>(key) == kDup ? 0x1C : 0x1E, static_cast<size_t>(end - a));
    ProcessField(f);
    FieldDescriptor *next = s.m_FieldTable->GetNextField(s.m_BufferAddress, 0, 1);
    if (next)
        SetCursor(next->m_Start);
}

// Insert mode ends whatever the state; the rest applies only to an operator error.
void CInput::DoErrorReset()
{
    CSesStruct &s = *m_pSession;
    InsertOff();
    if (s.m_KeyboardState != CSesStruct::kOperatorError)
        return;
    s.m_KeyboardState = CSesStruct::kLocked;
    s.Unlock();
    s.RestoreErrorLine();
    // The address does not change, but the call looks the current field up again and refreshes the
    // target now that the old line is back.
    SetCursor(s.m_BufferAddress);
}

// Asks the host to explain the error whose digits OperatorError left on the line. Without an error
// line, or without a digit in cell 1, no request goes out and the state does not change.
void CInput::DoErrorHelp()
{
    CSesStruct &s = *m_pSession;
    const int line = s.ErrorLineAddress();
    if (line < 0)
        return;
    unsigned char *cells = s.m_CharBuffer + line;
    cells[0] = 0x22;
    s.ProcessCharBuffer(line, line + s.m_CurSize.columns - 1);
    if (CTe5250Ctrl *target = GetEventTarget())
        target->OnRefresh();
    auto digit = [](unsigned char b) { return b >= 0xF0 && b <= 0xF9; };
    if (s.m_CurSize.columns < 5 || !digit(cells[1]))
        return;
    s.m_KeyboardState = CSesStruct::kErrorHelp;
    // Packs the four EBCDIC digits two to a byte by their low halves: F0 F0 F1 F4 on the line is
    // sent as 00 14.
    const unsigned char code[2] = {static_cast<unsigned char>(((cells[1] & 0x0F) << 4) | (cells[2] & 0x0F)),
                                   static_cast<unsigned char>(((cells[3] & 0x0F) << 4) | (cells[4] & 0x0F))};
    m_Stream.WriteTelapi(CDataStream::kFlagHelp, CDataStream::kNoOperation, 2, code);
}
