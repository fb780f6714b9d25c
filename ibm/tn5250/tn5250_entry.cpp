// 5250 character entry under a field's format word, the field exit keys with
// their right adjustment and signs, Cursor Select and the redrawing of one
// field.
#include <QChar>
#include <algorithm>
#include <cstring>

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"

using namespace tn5250key;

namespace {

constexpr int kTraceInternal = 0x10;
constexpr unsigned char kShiftOut = 0x0E, kShiftIn = 0x0F;
constexpr unsigned char kBlank = 0x40, kZero = 0xF0, kMinus = 0x60, kPlus = 0x4E, kPeriod = 0x4B;

enum : unsigned short {
    kAlphabetic = 0x0100,
    kNumeric = 0x0300,
    kDigits = 0x0500,
    kInputOutput = 0x0600,
    kSignedNumeric = 0x0700,
};

unsigned short ShiftEdit(const FieldDescriptor *f)
{
    return f->m_FFW & kFfwShiftEdit;
}
bool IsDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

// The character a key stands for; 0 for keys that are not characters.
unsigned Decode(unsigned key)
{
    if (key & 0x4000)
        return key & 0x3FFF;
    if (key >= 512 && key <= 1119)
        return key & ~0x200u;
    // Control codes, terminal and virtual keys and block-mode keys type nothing.
    if (key < 0x20 || key >= 256)
        return 0;
    return key;
}

// The operator error (four digits) for a character the field's shift edit
// refuses at `a`, or null when the character may go in.
const char *editError(unsigned short edit, unsigned c, int a, int end)
{
    if (edit == kAlphabetic && !(QChar::isLetter(c) || c == ' ' || c == ',' || c == '-' || c == '.'))
        return "0008";
    if ((edit == kDigits || edit == kSignedNumeric) && !IsDigit(c))
        return "0010";
    // The last cell of a signed numeric field holds its sign.
    if (edit == kSignedNumeric && a >= end - 1)
        return "0011";
    if (edit == kNumeric && !(IsDigit(c) || c == '+' || c == ',' || c == '-' || c == '.' || c == ' '))
        return "0009";
    return nullptr;
}

// The host code of a typed character; 0 when the host's code page has none.
unsigned hostCode(const CSesStruct &s, const FieldDescriptor *f, unsigned c)
{
    if ((f->m_FFW & kFfwMonocase) && c <= 127 && c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    if (s.m_ReverseTable)
        return s.m_ReverseTable[c & 0xFFFF];
    return c < 256 ? static_cast<unsigned>(asc_ebc(static_cast<int>(c))) : 0;
}

constexpr int kNoRunNearby = -2;

// On the shift-in that closes a run, or just after it, a double-byte
// character extends the run instead of opening a new one beside it.
// Returns the cursor's new cell, -1 to leave it, or kNoRunNearby when there
// is no run to extend.
int extendRun(CInput &in, CSesStruct &s, FieldDescriptor *f, int a, int first, int end, unsigned code)
{
    const unsigned char *buffer = s.m_CharBuffer;
    int p = -1;
    if (buffer[a] == kShiftIn && in.StartOfDBCS(a) >= first)
        p = a;
    else if (a > first && buffer[a - 1] == kShiftIn && in.StartOfDBCS(a - 1) >= first)
        p = a - 1;
    if (p < 0)
        return kNoRunNearby;
    // A run opening right behind this one (its shift-out within the
    // shift-in's cell and the next two) takes the character after
    // its shift-out: writing over the shift-in here would leave that
    // run's shift-out unbalanced.
    int so = -1;
    for (int i = p; i <= p + 2 && i < end && so < 0; ++i)
        if (buffer[i] == kShiftOut)
            so = i;
    if (so >= 0) {
        const int at = so + 1;
        // Into an empty run the pair goes over its shift-in, with a
        // new shift-in after it; into a run with text, over its first pair.
        const bool empty = at < end && buffer[at] == kShiftIn;
        if (at + (empty ? 3 : 2) > end)
            return -1;
        in.InsertCharacterIntoField(1, empty ? 3 : 2, static_cast<unsigned short>(code), at);
        in.ProcessField(f);
        return std::min(at + 2, end - 1);
    }
    if (p + 3 > end)
        return -1;
    in.InsertCharacterIntoField(1, 3, static_cast<unsigned short>(code), p);
    in.ProcessField(f);
    return std::min(p + 3, end - 1);
}

// Insert mode: the field's text moves right to make room. Returns the
// cursor's new cell, or -1 when the field's end holds no room.
int insertTyped(CInput &in, CSesStruct &s, FieldDescriptor *f, int a, int first, int end, unsigned code, bool in_run,
                int width)
{
    unsigned char *buffer = s.m_CharBuffer;
    bool room = a + width <= end;
    for (int i = end - width; room && i < end; ++i)
        room = buffer[i] == 0x00;
    if (!room) {
        in.OperatorError('0', '0', '1', '2');
        return -1;
    }
    TE_Trace_Data_EBC(kTraceInternal, "Field Before", buffer + first, static_cast<unsigned long>(end - first));
    std::memmove(buffer + a + width, buffer + a, static_cast<size_t>(end - a - width));
    in.InsertCharacterIntoField(in_run ? 1 : 0, width, static_cast<unsigned short>(code), a);
    TE_Trace_Data_EBC(kTraceInternal, "Field After", buffer + first, static_cast<unsigned long>(end - first));
    in.ProcessField(f);
    return a + (width == 2 ? 2 : 1);
}

// The control is told of the character that filled the field, as it shows
// it (a hidden field shows a blank).
void echoLastCharacter(CInput &in, CSesStruct &s, const FieldDescriptor *f, int at, unsigned code, int width)
{
    CTe5250Ctrl *target = in.GetEventTarget();
    if (!target)
        return;
    KEYDATA echo;
    const unsigned char attribute = FindScreenAttribute(&s, at);
    echo.ch = IsHiddenAttribute(attribute) && f->m_Start != 0
        ? ' '
        : static_cast<uint16_t>(cp_uni(s.m_UnicodeTable, static_cast<int>(code)));
    echo.col = at % s.m_CurSize.columns + 1;
    echo.row = at / s.m_CurSize.columns + 1;
    ATTRIBDATA colours;
    s.ConvertAttribute(attribute, colours);
    echo.flags = colours.flags;
    echo.dbcs = width > 1;
    target->OnKeypress(echo);
}

}  // namespace

void CInput::ProcessField(FieldDescriptor *field)
{
    CSesStruct &s = *m_pSession;
    int first, end;
    if (!s.m_CharBuffer || !Cells(field, first, end))
        return;
    int last = end;
    while (last <= s.m_LastAddress && !IsDisplayAttribute(s.m_CharBuffer[last]))
        ++last;
    s.ProcessCharBuffer(first, last - 1);
    if (CTe5250Ctrl *target = GetEventTarget())
        target->OnRefresh();
}

void CInput::InsertCharacterIntoField(int inRun, int width, unsigned short code, int address)
{
    unsigned char *buffer = m_pSession->m_CharBuffer;
    const unsigned char high = static_cast<unsigned char>(code >> 8), low = static_cast<unsigned char>(code);
    if (inRun) {
        buffer[address] = high;
        buffer[address + 1] = low;
        if (width == 3)
            buffer[address + 2] = kShiftIn;
    } else if (width == 4) {
        buffer[address] = kShiftOut;
        buffer[address + 1] = high;
        buffer[address + 2] = low;
        buffer[address + 3] = kShiftIn;
    } else {
        buffer[address] = low;
    }
}

void CInput::EnterField(int key)
{
    CSesStruct &s = *m_pSession;
    if (!s.m_ReadCommand) {
        // The host asked for nothing: the field goes as a Read MDT Fields reply.
        s.m_ReadCommand = 0x52;
        s.m_ReadCC1 = 0x40;
        s.m_ReadCC2 = 0x00;
    }
    DoAid(static_cast<unsigned>(key));
}

void CInput::DoTextKey(unsigned int key)
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    const int a = s.m_BufferAddress;
    const bool system_request = s.m_KeyboardState == CSesStruct::kSystemRequest;
    int first, end;
    if (system_request) {
        if (f != s.m_FieldTable->ErrorLine() || !Cells(f, first, end) || a < first || a >= end) {
            OperatorError('0', '0', '0', '5');
            return;
        }
    } else {
        if (!f || !Cells(f, first, end) || a < first) {
            OperatorError('0', '0', '0', '5');
            return;
        }
        if (a >= end) {
            TE_Trace(kTraceInternal, "Entered eof for fer\n");
            OperatorError('0', '0', '1', '8');
            return;
        }
    }
    const unsigned short edit = ShiftEdit(f);
    if (edit == kInputOutput) {
        OperatorError('0', '0', '0', '4');
        return;
    }
    const unsigned c = Decode(key);
    if (!c)
        return;
    if (const char *error = editError(edit, c, a, end)) {
        OperatorError(error[0], error[1], error[2], error[3]);
        return;
    }
    s.m_FieldTable->SetMDT(f, 1);
    const unsigned code = hostCode(s, f, c);
    if (!code)
        return;
    unsigned char *buffer = s.m_CharBuffer;
    const bool in_run = StartOfDBCS(a) >= first && StartOfDBCS(a) != 0 && buffer[a] != kShiftIn;
    const int width = code < 0x100 ? 1 : (in_run ? 2 : 4);

    if (s.m_InsertMode) {
        const int cursor = insertTyped(*this, s, f, a, first, end, code, in_run, width);
        if (cursor >= 0)
            SetCursor(cursor);
        return;
    }
    if (width == 4) {
        const int cursor = extendRun(*this, s, f, a, first, end, code);
        if (cursor != kNoRunNearby) {
            if (cursor >= 0)
                SetCursor(cursor);
            return;
        }
    }
    int at = a;
    // A single byte steps over a shift code rather than breaking a run open.
    if (width == 1)
        while (at < end && (buffer[at] == kShiftOut || buffer[at] == kShiftIn))
            ++at;
    if (at + width > end) {
        ProcessField(f);
        return;
    }
    InsertCharacterIntoField(in_run ? 1 : 0, width, static_cast<unsigned short>(code), at);
    ProcessField(f);
    const int next = at + width;
    const bool at_end = next >= end || (edit == kSignedNumeric && next == end - 1);
    if (!at_end) {
        SetCursor(next);
        return;
    }
    const int adjust = f->m_FFW & kFfwAdjust;
    const bool stays =
        edit == kSignedNumeric || (f->m_FFW & kFfwFieldExit) || adjust == 5 || adjust == 6 || system_request;
    if ((f->m_FFW & kFfwAutoEnter) || f->m_EdgeTrigger || stays) {
        SetCursor(at + width - 1);
        s.m_CurrentField = f;
        s.m_TypedEnd = at + width - 1;
        echoLastCharacter(*this, s, f, at, code, width);
        if (f->m_FFW & kFfwAutoEnter)
            EnterField(f->m_SelectorField ? kAuto : kEnterRec);
        else if (f->m_EdgeTrigger)
            EnterField(kEdgeTrigger);
        return;
    }
    FieldDescriptor *following = s.m_FieldTable->GetNextField(a, 0, 1);
    SetCursor(following ? following->m_Start : next - 1);
}

void CInput::RightAdjust(unsigned char *buffer, unsigned int ffw, int first, int last, unsigned char fill)
{
    TE_Trace(kTraceInternal, "%s\n", "RightAdjust");
    if ((ffw & kFfwShiftEdit) == kSignedNumeric)
        --last;
    if (!buffer || last < first)
        return;
    int k = last;
    while (k >= first && (buffer[k] == 0x00 || buffer[k] == kBlank))
        --k;
    if (k < first) {
        std::memset(buffer + first, fill, static_cast<size_t>(last - first + 1));
        return;
    }
    if (k != last) {
        const int distance = last - k;
        TE_Trace(kTraceInternal, "%s - length: %d\n", "RightAdjust", distance);
        std::memmove(buffer + first + distance, buffer + first, static_cast<size_t>(k - first + 1));
        std::memset(buffer + first, 0x00, static_cast<size_t>(distance));
    }
    for (int i = first; i <= last && (buffer[i] == 0x00 || buffer[i] == kBlank); ++i)
        buffer[i] = fill;
}

void CInput::DoFieldExits(unsigned int key)
{
    CSesStruct &s = *m_pSession;
    TE_Trace(kTraceInternal, "%s\n", "DoFieldExits");
    FieldDescriptor *f = s.m_CurrentField;
    int first, end;
    if (!f || (f->m_FFW & kFfwBypass) || !Cells(f, first, end) || f == s.m_FieldTable->ErrorLine()) {
        OperatorError('0', '0', '0', '5');
        return;
    }
    const unsigned short edit = ShiftEdit(f);
    const bool minus = static_cast<int>(key) == kFieldMinus;
    if (minus && edit != kNumeric && edit != kSignedNumeric && edit != kDigits) {
        OperatorError('0', '0', '1', '6');
        return;
    }
    if ((f->m_FFW & kFfwMandatoryEnter) && !(f->m_FFW & kFfwMdt)) {
        SetCursor(first);
        OperatorError('0', '0', '2', '1');
        return;
    }
    // Typing that stopped on a field's last character leaves the cursor on
    // it; the exit acts as from the cell after it, so the character stays.
    const int a = s.m_BufferAddress == s.m_TypedEnd ? s.m_TypedEnd + 1 : s.m_BufferAddress;
    const bool mandatory_fill = (f->m_FFW & kFfwAdjust) == 7;
    if (mandatory_fill && a != first && a < end) {
        OperatorError('0', '0', '1', '7');
        return;
    }
    unsigned char *buffer = s.m_CharBuffer;
    const int erase_from = std::clamp(a, first, end);
    // The negative zone goes on the number's last character, the one the
    // erase keeps: on a cell the erase clears the sign would be lost and the
    // amount sent positive.
    const bool zone = minus && (edit == kDigits || edit == kNumeric);
    if (zone) {
        int last = erase_from - 1;
        while (last >= first && buffer[last] == 0x00)
            --last;
        const unsigned char c = last >= first ? buffer[last] : 0x00;
        if (last < first || c == kPlus || c == kMinus || c == kPeriod || c == kBlank) {
            OperatorError('0', '0', '2', '6');
            return;
        }
    }
    s.m_FieldTable->SetMDT(f, 1);
    if (erase_from < end)
        std::memset(buffer + erase_from, 0x00, static_cast<size_t>(end - erase_from));
    const int adjust = f->m_FFW & kFfwAdjust;
    if (adjust == 5)
        RightAdjust(buffer, f->m_FFW, first, end - 1, kZero);
    else if (adjust == 6)
        RightAdjust(buffer, f->m_FFW, first, end - 1, kBlank);
    if (zone) {
        int last = end - 1;
        while (last > first && buffer[last] == 0x00)
            --last;
        buffer[last] = static_cast<unsigned char>((buffer[last] & 0x0F) | 0xD0);
    }
    if (edit == kSignedNumeric) {
        RightAdjust(buffer, f->m_FFW, first, end - 1, kBlank);
        buffer[end - 1] = minus ? kMinus : kBlank;
    }
    ProcessField(f);
    if (f->m_FFW & kFfwAutoEnter)
        EnterField(f->m_SelectorField ? kAuto : kEnterRec);
    else if (f->m_EdgeTrigger)
        EnterField(kEdgeTrigger);
    else if (FieldDescriptor *next = s.m_FieldTable->GetNextField(s.m_BufferAddress, 0, 1))
        SetCursor(next->m_Start);
}

void CInput::DoCursorSelect()
{
    CSesStruct &s = *m_pSession;
    FieldDescriptor *f = s.m_CurrentField;
    int first, end;
    if (!f || (f->m_FFW & kFfwBypass) || !Cells(f, first, end) || f == s.m_FieldTable->ErrorLine()) {
        OperatorError('0', '0', '0', '5');
        return;
    }
    if (f->m_FFW & kFfwFieldExit) {
        OperatorError('0', '0', '3', '6');
        return;
    }
    if (!f->m_SelectorField) {
        OperatorError('0', '0', '3', '7');
        return;
    }
    const unsigned char mark = static_cast<unsigned char>(asc_ebc('>'));
    s.m_CharBuffer[first] = s.m_CharBuffer[first] == mark ? static_cast<unsigned char>(asc_ebc('?')) : mark;
    s.ProcessCharBuffer(first, first);
    if (CTe5250Ctrl *target = GetEventTarget())
        target->OnRefresh();
}
