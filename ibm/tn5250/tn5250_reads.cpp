// The 5250 inbound replies: the cursor and AID byte of an attention key,
// with the input fields as the pending read command asks, and the key
// classes the keyboard dispatches on.
#include <algorithm>
#include <vector>

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"

using namespace tn5250key;

namespace {

constexpr int kTraceInternal = 0x10;

enum : int {
    kCmdReadInputFields = 0x42,
    kCmdReadMdtFields = 0x52,
    kCmdReadImmediate = 0x72,
    kCmdReadMdtFieldsAlternate = 0x82,
    kCmdReadImmediateAlternate = 0x83,
};

// The first two kinds begin with cursor row, column and AID byte; an immediate reply carries field
// data alone, as no key caused it.
enum class Reply {
    kAidOnly,
    kAidWithFields,
    kImmediate
};

// Decides from the pending read and the key whether field data goes along. A set mask bit
// withholds data for its PF key, bit 0 being PF1: with mask 0x4, PF3 sends only its AID.
Reply ChooseReply(int read, int key, uint32_t mask)
{
    // The PF test comes first so that the shift count stays between 0 and 23.
    const bool pf_with_data = IsPfKeys(key) && !(mask & (1u << (key - kPf1)));
    const bool data_key = IsEnterRec(key) || IsRollUD(key) || pf_with_data;
    switch (read) {
    case kCmdReadInputFields:
    case kCmdReadMdtFields:
        return data_key || key == kAuto || key == kEdgeTrigger ? Reply::kAidWithFields : Reply::kAidOnly;
    case kCmdReadMdtFieldsAlternate: return data_key ? Reply::kAidWithFields : Reply::kAidOnly;
    case kCmdReadImmediate:
    case kCmdReadImmediateAlternate: return Reply::kImmediate;
    // DoRead resets the read command to 0, so a key pressed with no read pending ends up here.
    default: return Reply::kAidOnly;
    }
}

}  // namespace

bool IsEnterRec(int key)
{
    return key == kEnterRec;
}
bool IsRollUD(int key)
{
    return key == kRollUp || key == kRollDown;
}
// This and the range tests below depend on the order of the key codes; a code inserted into a
// range changes its class.
bool IsPfKeys(int key)
{
    return key >= kPf1 && key <= kPf24;
}

// Ctrl-print is left out: it has no AID byte, so the keyboard sounds the
// alarm for it instead of sending an empty attention.
bool IsAidKey(int key)
{
    return (key >= kPf1 && key <= kPa3) || key == kClear || key == kAttn || key == kTestRequest || key == kSysReq ||
        (key >= kEnterRec && key <= kRollDown) || key == kRecordBackspace || key == kAidPrint || key == kHelp;
}

// Adds the field exit keys, which are local but finish a field like an AID key; ProcessKey ends
// insert mode for this class.
bool IsAidAndAbove(int key)
{
    return IsAidKey(key) || (key >= kFieldPlus && key <= kFieldExit);
}

// Keys that carry no text. ProcessKey lets them through outside input fields, where a text key
// gets an operator error.
bool IsTnKey(int key)
{
    return (key >= kPf1 && key <= kAidPrint) || (key >= kUp && key <= kHome) || key == kDelete ||
        key == kControlPrint || key == kBackspace || key == kHelpKey || key == kTab;
}

// PF keys map in two blocks: PF1 to PF12 give 0x31 to 0x3C and PF13 to PF24 give 0xB1 to 0xBC, so
// PF5 is 0x35. A key without an AID code is traced and gives 0.
unsigned char CDataStream::TnKeyToAid(unsigned int key)
{
    const int k = static_cast<int>(key);
    if (k >= kPf1 && k <= kPf12)
        return static_cast<unsigned char>(0x31 + (k - kPf1));
    if (k >= kPf13 && k <= kPf24)
        return static_cast<unsigned char>(0xB1 + (k - kPf13));
    switch (k) {
    case kPa1: return 0x6C;
    case kPa2: return 0x6E;
    case kPa3: return 0x6B;
    case kClear: return 0xBD;
    case kEnterRec: return 0xF1;
    case kAuto: return 0x3F;
    case kEdgeTrigger: return 0x50;
    case kRollUp: return 0xF5;
    case kRollDown: return 0xF4;
    case kRecordBackspace: return 0xF8;
    case kAidPrint: return 0xF6;
    case kHelp: return 0xF3;
    case kAttn:
    case kTestRequest:
    case kSysReq: TE_Trace(kTraceInternal, "TnKeyToAID() AID key: %x does not have an AID code.\n", key); return 0x00;
    default: TE_Trace(kTraceInternal, "TnKeyToAID() nKey: %x is not an AID key\n", key); return 0x00;
    }
}

// Builds and sends the reply for the pending read and AID, then clears both. Without a screen or
// field table it returns true and leaves them pending.
bool CDataStream::DoRead()
{
    CSesStruct &s = *m_pSession;
    if (!s.m_CharBuffer || !s.m_FieldTable)
        return true;
    CFieldTable &table = *s.m_FieldTable;
    const int columns = s.m_CurSize.columns;
    const int read = s.m_ReadCommand;
    const Reply kind = ChooseReply(read, s.m_PendingAid, table.m_CommandKeyMask);
    // The reply grows with the fields: a 132-column screen full of fields
    // with their addresses does not fit a fixed buffer.
    std::vector<unsigned char> reply;
    reply.reserve(4000);
    if (kind != Reply::kImmediate) {
        // The buffer address can stand one past the last cell after data up to the end, so it is
        // clamped before it becomes a position.
        const int cursor = std::clamp(s.m_BufferAddress, 0, std::max(s.m_LastAddress, 0));
        // Row and column count from 1: address 85 on an 80-column screen goes out as row 2, column
        // 6.
        reply.push_back(static_cast<unsigned char>(cursor / columns + 1));
        reply.push_back(static_cast<unsigned char>(cursor % columns + 1));
        reply.push_back(TnKeyToAid(static_cast<unsigned>(s.m_PendingAid)));
    }
    if (kind != Reply::kAidOnly) {
        // Reads of every field send the cells without addresses, so the host finds fields by
        // position; the others send only modified fields, each with its address.
        const bool every_field = read == kCmdReadInputFields || read == kCmdReadImmediate;
        const bool keep_nulls = read == kCmdReadMdtFieldsAlternate || read == kCmdReadImmediateAlternate;
        const unsigned char minus = static_cast<unsigned char>(asc_ebc('-'));
        table.InitReseqGetNext();
        while (FieldDescriptor *f = table.ReseqGetNextField(0, 0)) {
            const bool modified = (f->m_FFW & kFfwMdt) != 0;
            if (!every_field && !modified)
                continue;
            // The flag was read above, before it is cleared here; the next read reports only what
            // is changed from now on.
            table.SetMDT(f, 0);
            const int first = std::max(f->m_Start, 0);
            const int last = std::min(f->m_Start + f->m_Length - 1, s.m_LastAddress);
            if (last < first)
                continue;
            const unsigned char *cells = s.m_CharBuffer;
            // 0x11 is the set buffer address order; row and column of the field's first cell
            // follow, counted from 1.
            if (!every_field) {
                reply.push_back(0x11);
                reply.push_back(static_cast<unsigned char>(first / columns + 1));
                reply.push_back(static_cast<unsigned char>(first % columns + 1));
            }
            // Transparent data goes out unchanged, with nulls and trailing bytes kept. The
            // two-byte length, high byte first, tells the host where it ends: 300 cells give 01
            // 2C.
            if (f->m_Transparent) {
                const int length = last - first + 1;
                if (!every_field) {
                    reply.push_back(0x10);
                    reply.push_back(static_cast<unsigned char>(length >> 8));
                    reply.push_back(static_cast<unsigned char>(length));
                }
                reply.insert(reply.end(), cells + first, cells + last + 1);
                continue;
            }
            int end = last;
            // Trailing nulls stay home; the scan never leaves the field.
            if (!every_field)
                while (end >= first && cells[end] == 0x00)
                    --end;
            // Marks where this field's data starts, so the sign step below cannot touch the
            // address bytes or the previous field.
            const size_t placed = reply.size();
            // If trailing nulls were not cut above, they become blanks too, which keeps each field
            // at its full length.
            for (int a = first; a <= end; ++a)
                reply.push_back(cells[a] == 0x00 && !keep_nulls ? 0x40 : cells[a]);
            // In a field with this shift edit, a trailing minus is folded into the last digit: F1
            // F2 60 becomes F1 D2. A lone minus is just dropped, and the field goes out empty.
            if ((f->m_FFW & kFfwShiftEdit) == 0x0700 && reply.size() > placed && reply.back() == minus) {
                reply.pop_back();
                if (reply.size() > placed)
                    reply.back() = static_cast<unsigned char>((reply.back() & 0x0F) | 0xD0);
            }
        }
    }
    const unsigned char cc1 = s.m_ReadCC1, cc2 = s.m_ReadCC2;
    WriteTelapi(kFlagNone, kind == Reply::kImmediate ? kReadImmediate : kPutGet, static_cast<int>(reply.size()),
                reply.data());
    // The control characters that came with the read act only after the reply has gone out; an
    // immediate read does not run them.
    if (kind != Reply::kImmediate) {
        ProcessCC1(cc1);
        ProcessCC2(cc2);
    }
    // With the read command back at 0, a further AID key sends only cursor and AID until the host
    // issues a new read.
    s.m_ReadCC1 = s.m_ReadCC2 = 0;
    s.m_PendingAid = 0;
    s.m_ReadCommand = 0;
    return true;
}
