// The 5250 format table: the fields a host defines with Start of Field, in
// address order, with the walks the keyboard and the reads use.
#include <cassert>
#include <cstdint>

#include "ibm/tn5250_session.h"
#include "support/trace.h"

namespace {

constexpr int kTraceFields = 0x100000;

// Wraps a code in a four-byte error whose first three bytes are fixed, so AddField's refusals
// differ in the last byte alone.
std::string NegativeResponse(int code)
{
    return CFieldTable::BuildParamError(0x10, 0x05, 0x01, code);
}

bool IsBypass(const FieldDescriptor &f)
{
    return (f.m_FFW & kFfwBypass) != 0;
}

}  // namespace

CFieldTable::CFieldTable(CSesStruct *pSession, int rows, int columns)
    : m_ErrorRow(rows), m_Fields(new FieldDescriptor[kGrowth]), m_Capacity(kGrowth), m_pSessionRecord(pSession)
{
    assert(pSession);
    ChangeErrorLine(rows, columns);
}

CFieldTable::~CFieldTable()
{
    delete[] m_Fields;
    delete m_pErrorLine;
}

// Frees the old descriptor and builds a new one, so a pointer to the former error line is invalid
// after this call. The line's first cell stays outside the field: row 24 of 80 columns gives start
// 1841 and length 79, that is cells 1841 to 1919.
FieldDescriptor *CFieldTable::ChangeErrorLine(int row, int columns)
{
    m_ErrorRow = row;
    delete m_pErrorLine;
    m_pErrorLine = new FieldDescriptor();
    m_pErrorLine->m_Row = row;
    m_pErrorLine->m_Start = columns * (row - 1) + 1;
    m_pErrorLine->m_Length = columns - 1;
    return m_pErrorLine;
}

// Keeps the allocated array and its capacity. Old descriptors stay in memory, but a zero count
// hides them from the walks, and AddField resets a slot before reusing it.
void CFieldTable::ClearTable(int rows)
{
    m_Count = 0;
    m_MdtCount = 0;
    m_Cursor = 0;
    m_ReseqCursor = 0;
    m_ResequenceStart = 0;
    m_CommandKeyMask = 0;
    m_CursorInFieldsOnly = 0;
    m_ErrorRow = rows;
}

// Returns -1 with error set on refusal, 1 when the field starts at address 0, 2 when it ends
// exactly at the screen's end or starts where a field already does, and otherwise 0. Fields must
// arrive in ascending address order, because new ones are appended and the searches rely on that
// order.
int CFieldTable::AddField(std::string &error, unsigned short ffw, int length, int reseq, signed char transparent,
                          signed char edgeTrigger, signed char selector)
{
    CSesStruct &session = *m_pSessionRecord;
    // A signed numeric field gives its last cell to the sign, so a length of 1 would leave no room
    // for a digit.
    if (length <= 0 || (length == 1 && (ffw & kFfwShiftEdit) == 0x0700)) {
        error = NegativeResponse(0x25);
        return -1;
    }
    // Growing moves the descriptors to a new array, so pointers handed out earlier by the lookups
    // do not survive it.
    if (m_Count == m_Capacity) {
        auto *grown = new FieldDescriptor[m_Capacity + kGrowth];
        for (int i = 0; i < m_Count; ++i)
            grown[i] = m_Fields[i];
        delete[] m_Fields;
        m_Fields = grown;
        m_Capacity += kGrowth;
    }
    // Sums in 64 bits: a length near the int range must not wrap past the screen check.
    const int64_t cells = static_cast<int64_t>(session.m_CurSize.columns) * session.m_CurSize.rows;
    int64_t s;
    if (session.m_LastOrder == 0x11) {
        if (session.m_BufferAddress == -1) {
            session.m_BufferAddress = 0;
            s = 0;
            if (ffw == 0)
                return 1;
        } else {
            s = static_cast<int64_t>(session.m_BufferAddress) + 1;
        }
    } else {
        // Without a preceding 0x11 order the field follows the last one with a one-cell gap. After
        // a field at 10 of length 5, which covers 10 to 14, the buffer address becomes 15 and the
        // new start 16.
        s = m_Count ? static_cast<int64_t>(m_Fields[m_Count - 1].m_Start) + m_Fields[m_Count - 1].m_Length + 1 : 1;
        if (s - 1 > INT32_MAX)
            s = INT32_MAX;
        session.m_BufferAddress = static_cast<int>(s - 1);
    }
    const int64_t end = s + length;
    // A zero format word defines no input field: the position is worked out and checked, but the
    // table stays as it was.
    if (ffw == 0) {
        if (s == 0)
            return 1;
        if (end > cells) {
            error = NegativeResponse(0x25);
            return -1;
        }
        return end == cells ? 2 : 0;
    }
    for (int i = 0; i < m_Count; ++i) {
        FieldDescriptor &f = m_Fields[i];
        // Redefining a field at the same start replaces its format word and leaves its length and
        // other settings alone. The word is written directly, not through SetMDT, so the modified
        // count is corrected here.
        if (f.m_Start == s) {
            if (f.m_FFW & kFfwMdt)
                --m_MdtCount;
            if (ffw & kFfwMdt)
                ++m_MdtCount;
            f.m_FFW = ffw;
            CheckSound();
            return 2;
        }
        // Besides a start inside a field, this refuses one that lies before an existing field:
        // with a field at 10, a start of 5 fails since 15 > 5. Passing the loop means the new
        // field belongs at the end.
        if (static_cast<int64_t>(f.m_Start) + f.m_Length > s) {
            error = NegativeResponse(0x26);
            return -1;
        }
    }
    if (m_Count >= kMaxFields) {
        error = NegativeResponse(0x29);
        return -1;
    }
    int result;
    if (s == 0) {
        result = 1;
    } else if (end > cells) {
        error = NegativeResponse(0x28);
        return -1;
    } else {
        result = end == cells ? 2 : 0;
    }
    if (end > cells) {  // a field at address 0 must still fit the screen
        error = NegativeResponse(0x28);
        return -1;
    }
    FieldDescriptor &f = m_Fields[m_Count];
    f = FieldDescriptor();
    f.m_Start = static_cast<int>(s);
    f.m_Length = length;
    f.m_FFW = ffw;
    f.m_Transparent = transparent;
    f.m_EdgeTrigger = edgeTrigger;
    f.m_SelectorField = selector;
    // The host numbers fields from 1 and the links are table indexes, so 5 becomes 4. A reseq of 0
    // becomes -1, which ends the walk.
    f.m_NextReseq = (m_ResequenceStart != 0 && reseq != 0x81) ? reseq - 1 : m_Count + 1;
    if (ffw & kFfwMdt)
        ++m_MdtCount;
    ++m_Count;
    TE_Trace(kTraceFields, "AddField: %d at %d length %d ffw %04x\n", m_Count, f.m_Start, length, ffw);
    CheckSound();
    return result;
}

void CFieldTable::SetMDT(FieldDescriptor *field, signed char on)
{
    // The error line lives outside m_Fields, and counting it would break the match that Sound
    // checks.
    if (!field || field == m_pErrorLine)
        return;
    bool was = (field->m_FFW & kFfwMdt) != 0;
    if (on && !was) {
        field->m_FFW |= kFfwMdt;
        ++m_MdtCount;
    } else if (!on && was) {
        field->m_FFW &= static_cast<unsigned short>(~kFfwMdt);
        --m_MdtCount;
    }
    CheckSound();
}

FieldDescriptor *CFieldTable::GetField(int address)
{
    for (int i = 0; i < m_Count; ++i) {
        FieldDescriptor &f = m_Fields[i];
        if (f.m_Start > address)
            break;
        if (address < static_cast<int64_t>(f.m_Start) + f.m_Length)
            return &f;
    }
    return nullptr;
}

// Finds the first field starting after the address, wrapping to the top of the table. A lone field
// can therefore be its own successor; null means the table is empty or bypass fields were all it
// held.
FieldDescriptor *CFieldTable::GetNextField(int address, signed char resetMdt, signed char skipBypass)
{
    if (m_Count == 0)
        return nullptr;
    int first = 0;
    while (first < m_Count && m_Fields[first].m_Start <= address)
        ++first;
    if (first == m_Count)
        first = 0;
    for (int step = 0; step < m_Count; ++step) {
        int i = (first + step) % m_Count;
        FieldDescriptor &f = m_Fields[i];
        if (skipBypass && IsBypass(f))
            continue;
        if (resetMdt)
            SetMDT(&f, 0);
        m_Cursor = i + 1;
        return &f;
    }
    return nullptr;
}

FieldDescriptor *CFieldTable::GetPreviousField(int address, signed char skipBypass)
{
    if (m_Count == 0)
        return nullptr;
    // The field holding the address, or the last field starting before it.
    int at = -1;
    for (int i = 0; i < m_Count && m_Fields[i].m_Start <= address; ++i)
        at = i;
    int first;
    if (at == -1)
        first = 0;  // before the first field
    else if (address < static_cast<int64_t>(m_Fields[at].m_Start) + m_Fields[at].m_Length)
        first = at - 1;  // inside it
    else
        first = at;  // between fields or after the last
    if (first < 0)
        first = m_Count - 1;
    for (int step = 0; step < m_Count; ++step) {
        // The remainder of a negative number is negative in C++, hence the added count: with 5
        // fields, first 1 and step 3, -2 becomes 3.
        int i = ((first - step) % m_Count + m_Count) % m_Count;
        FieldDescriptor &f = m_Fields[i];
        if (skipBypass && IsBypass(f))
            continue;
        m_Cursor = i + 1;
        return &f;
    }
    return nullptr;
}

// Call this before a new walk: it also clears the step count, which carries over between ReseqWalk
// calls. A start of 0 means plain table order.
void CFieldTable::InitReseqGetNext()
{
    m_ReseqCursor = m_ResequenceStart ? m_ResequenceStart - 1 : 0;
    m_ReseqSteps = 0;
}

FieldDescriptor *CFieldTable::ReseqWalk(signed char resetMdt, signed char nonBypassOnly, bool mdtOnly)
{
    // A host's links may point back into the chain or outside the table:
    // the walk takes each entry at most once per table size and stops at
    // any link that leaves the table.
    while (m_ReseqCursor >= 0 && m_ReseqCursor < m_Count && m_ReseqSteps < m_Count) {
        FieldDescriptor &f = m_Fields[m_ReseqCursor];
        ++m_ReseqSteps;
        // The cursor moves on before the filters, so a skipped field cannot hold the walk in
        // place.
        m_ReseqCursor = m_ResequenceStart ? f.m_NextReseq : m_ReseqCursor + 1;
        if (nonBypassOnly && IsBypass(f))
            continue;
        if (mdtOnly && !(f.m_FFW & kFfwMdt))
            continue;
        if (resetMdt)
            SetMDT(&f, 0);
        return &f;
    }
    m_ReseqCursor = m_Count;
    return nullptr;
}

FieldDescriptor *CFieldTable::ReseqGetNextField(signed char resetMdt, signed char nonBypassOnly)
{
    return ReseqWalk(resetMdt, nonBypassOnly, false);
}

FieldDescriptor *CFieldTable::ReseqGetNextMDTField(signed char resetMdt, signed char nonBypassOnly)
{
    return ReseqWalk(resetMdt, nonBypassOnly, true);
}

std::string CFieldTable::BuildParamError(int b1, int b2, int b3, int b4)
{
    return std::string{static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(b4)};
}

// Checks that fields are ordered without overlap and that m_MdtCount equals the number of set
// flags. Touching fields pass.
bool CFieldTable::Sound() const
{
    if (m_Count < 0 || m_Count > kMaxFields || m_Count > m_Capacity)
        return false;
    int mdt = 0;
    for (int i = 0; i < m_Count; ++i) {
        const FieldDescriptor &f = m_Fields[i];
        if (f.m_Length <= 0 || f.m_Start < 0)
            return false;
        if (i > 0 && f.m_Start < static_cast<int64_t>(m_Fields[i - 1].m_Start) + m_Fields[i - 1].m_Length)
            return false;
        if (f.m_FFW & kFfwMdt)
            ++mdt;
    }
    return mdt == m_MdtCount;
}

void CFieldTable::CheckSound() const
{
    // With NDEBUG defined the assert does not evaluate its argument, so Sound must stay free of
    // side effects.
    assert(Sound());
}
