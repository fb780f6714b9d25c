// Keystrokes of the 3270 keyboard: TCS keys become byte sequences, the
// keyboard map turns the bytes into key-table entries, and each entry's
// keyboard function acts on the screen buffers under the field rules.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "ibm/tn3270_inbound.h"
#include "ibm/tn3270.h"
#include "ibm/tn3270/tn3270_key_tables.h"
#include "ibm/tn3270_keymap.h"
#include "support/trace.h"

namespace {

// Protected and numeric together mark a field that OneCharacter skips when the cursor runs into
// it.
constexpr int kAttrProtected = 0x20;
constexpr int kAttrNumeric = 0x10;
constexpr int kDisplayNull = 0x00;
constexpr int kDisplaySpace = 0x10;
constexpr int kDisplayDup = 0xC0;
constexpr int kDisplayFieldMark = 0xC1;
constexpr int kAidClear = 0x6D;
// Room that must remain in the key buffer after a stored byte.
constexpr int kKeyBufferReserve = 5;

// TCS key codes of the table of keys.
constexpr int kTcsCharacterFirst = 512;
// Codes in this range are typed by their low eight bits: 577 is 0x241 and types 0x41, 'A'.
constexpr int kTcsCharacterLast = 1119;

void alarm(te3270 *te, const char *why)
{
    RingBell(te, why);
}

// At least 1, so that wrap() cannot divide by zero before a screen size is set.
int size(const te3270 *te)
{
    return te->BufferSize > 0 ? te->BufferSize : 1;
}
// Brings an address into the buffer from either side. The remainder of a negative number is
// negative in C++, hence the added size: on 1920 cells -1 becomes 1919 and 1920 becomes 0.
int wrap(const te3270 *te, int address)
{
    return ((address % size(te)) + size(te)) % size(te);
}

bool formatted(te3270 *te)
{
    return IsFieldAttribute(te, 0) || FieldInc(te, 0) != 0;
}

// The field attribute governing `address` (the attribute cell itself
// included); -1 on an unformatted screen.
int fieldOf(te3270 *te, int address)
{
    if (IsFieldAttribute(te, address))
        return address;
    const int field = FieldDec(te, address);
    return IsFieldAttribute(te, field) ? field : -1;
}

// The attribute cell itself counts as protected, so no caller that tests this first can type over
// or erase a field's start. On an unformatted screen nothing is protected.
bool protectedAt(te3270 *te, int address)
{
    if (IsFieldAttribute(te, address))
        return true;
    const int field = fieldOf(te, address);
    return field >= 0 && (te->HostBuffer[field] & kAttrProtected);
}

// An unprotected character position: not an attribute, in an unprotected field.
bool unprotectedCharacter(te3270 *te, int address)
{
    return !protectedAt(te, address);
}

// First character position of an unprotected field whose attribute comes
// after `from` going forward, stopping before `stop`; -1 when none.
int nextUnprotectedField(te3270 *te, int from, int stop)
{
    for (int step = 1; step < size(te); ++step) {
        const int at = wrap(te, from + step);
        if (at == stop)
            return -1;
        if (!IsFieldAttribute(te, at) || (te->HostBuffer[at] & kAttrProtected))
            continue;
        const int first = wrap(te, at + 1);
        // An attribute directly followed by another has no character position, so the search goes
        // on past such an empty field.
        if (!IsFieldAttribute(te, first))
            return first;
    }
    return -1;
}

void setNull(te3270 *te, int address)
{
    AddHost(te, address, kDisplayNull);
}

// Accepts an entry only if at least kKeyBufferReserve bytes stay free behind it. A pair with 7
// bytes left is stored and leaves 5; with 6 left it is refused, and the bell sounds.
bool queueEntry(te3270 *te, const uint8_t *bytes, int count)
{
    const long room = (te->KeyBuffer + kTe3270KeyBufferBytes) - te->KeyWrite;
    // The pair 0x7F, b is stored whole or not at all.
    if (room - (count - 1) <= kKeyBufferReserve) {
        alarm(te, "key buffer full");
        return false;
    }
    for (int i = 0; i < count; ++i)
        *te->KeyWrite++ = bytes[i];
    return true;
}

void queueIndex(te3270 *te, int index)
{
    if (index < 0 || index >= kKeyTableEntries) {
        alarm(te, "key not bound");
        return;
    }
    // Entries below 0x7F are their own byte; 0x7F is taken as the lead byte of a pair. Entry 150
    // becomes 0x7F, 0xD3, the second byte being -45, and TerminalIn gets 195 - 45 = 150 back.
    if (index < 0x7F) {
        const uint8_t byte = static_cast<uint8_t>(index);
        queueEntry(te, &byte, 1);
        return;
    }
    // The second byte is signed: 0x7F, b stands for entry 195 + b, which
    // reaches the named functions below 195 as well as the alternate plane.
    const uint8_t pair[2] = {0x7F, static_cast<uint8_t>(static_cast<int8_t>(index - kAlternateBase))};
    queueEntry(te, pair, 2);
}

// Empties each unprotected field and clears its modified flag, so that a later Read Modified
// leaves it out; protected fields keep both text and flag. The cursor ends at the home position.
void erase_input(te3270 *te)
{
    if (!formatted(te)) {
        for (int at = 0; at < size(te); ++at)
            setNull(te, at);
    } else {
        const int own = fieldOf(te, te->CursorAddress);
        int field = own;
        // Starts with the field after the cursor's own and handles that one last, which ends the
        // loop. Should FieldInc land on something other than an attribute, going back to `own`
        // ends it too.
        do {
            field = FieldInc(te, field);
            if (!IsFieldAttribute(te, field))
                field = own;
            if (!(te->HostBuffer[field] & kAttrProtected)) {
                ModifyMdt(te, field, 0);
                for (int at = wrap(te, field + 1); !IsFieldAttribute(te, at); at = wrap(te, at + 1))
                    setNull(te, at);
            }
        } while (field != own);
    }
    Home(te);
}

// Looks for the first unprotected position from the start of the next row on, going round the end
// of the screen; address 0 is the result when none is found. With 80 columns a cursor at 85 starts
// the search at 160.
void new_line(te3270 *te)
{
    const int cols = te->ScreenCols > 0 ? te->ScreenCols : 1;
    const int cursor = te->CursorAddress;
    const int ownField = fieldOf(te, cursor);
    const int ownFirst = ownField < 0 ? -1 : wrap(te, ownField + 1);
    int at = wrap(te, (cursor / cols + 1) * cols);
    int result = 0;
    for (int guard = 0; guard < size(te); ++guard) {
        if (unprotectedCharacter(te, at)) {
            result = at;
            break;
        }
        // Back at the start of the cursor's own field without having found a place: the search has
        // gone round, and the result stays 0.
        if (at == ownFirst)
            break;
        if (IsFieldAttribute(te, at)) {
            at = wrap(te, at + 1);
        } else {
            // A protected field is skipped whole.
            const int next = FieldInc(te, at);
            if (!IsFieldAttribute(te, next))
                break;
            // The jump to the next attribute must not leap over the start of the cursor's own
            // field, or the test that ends the search would miss it. The wrapped distances from
            // `at` tell which of the two comes first.
            if (ownFirst >= 0 && wrap(te, ownFirst - at) <= wrap(te, next - at)) {
                at = ownFirst;
                continue;
            }
            at = next;
        }
    }
    // The left margin counts only if the cursor was at or right of it, and only if that column is
    // unprotected in the row found: result 160 with margin 5 becomes 165.
    if (cursor % cols >= te->LeftMargin && te->LeftMargin >= 0 && te->LeftMargin < cols) {
        const int margin = wrap(te, result / cols * cols + te->LeftMargin);
        if (unprotectedCharacter(te, margin))
            result = margin;
    }
    te->CursorAddress = result;
}

// The order matters. The AID and AidPending must be set before SendToIBM, which does nothing
// without a pending AID and opens the answer with te->AID. Clear wipes the screen before the
// answer is built.
void attention(te3270 *te, int aid)
{
    if (aid == kAidClear)
        Clear3270(te);
    te->WaitIndicator = 1;
    StatusLine(te, 2);
    te->InsertMode = 0;
    te->InsertIndicator = 0;
    StatusLine(te, 3);
    te->SystemLockIndicator = 1;
    StatusLine(te, 1);
    OnLock(te);
    te->AID = aid;
    te->AidPending = 1;
    SendToIBM(te);
}

// Goes by the pointers, not by the ReplyWaiting flag: any byte built but not yet handed on counts.
bool replyWaiting(const te3270 *te)
{
    return te->ReplySend && te->ReplyWrite && te->ReplyWrite > te->ReplySend;
}

}  // namespace

// Closes a gap by copying cells from `from` to `to`, forward to the end of the field, and fills
// the tail with nulls. It does not test for protection; callers must. With A B C D in cells 11 to
// 14 and an attribute at 15, a pull from 13 to 12 leaves A C D null.
void PullFieldLeft(te3270 *te, int to, int from)
{
    if (!te || te->BufferSize <= 0)
        return;
    to = wrap(te, to);
    from = wrap(te, from);
    ModifyMdt(te, to, 1);
    // Without fields the gap closes up to the end of the row, as on a real
    // terminal; going round the whole buffer would shift every row before.
    const int cols = te->ScreenCols > 0 ? te->ScreenCols : 1;
    // With fields the limit is -1, which no wrapped address equals, so only an attribute or the
    // full circle ends the loop. Without fields it is the start of the next row: 160 for a cell at
    // 85 in 80 columns, and 0 for the last row.
    const int limit = formatted(te) ? -1 : wrap(te, (to / cols + 1) * cols);
    bool sourceEnded = false;
    int at = to;
    do {
        if (IsFieldAttribute(te, at) || at == limit)
            break;
        // The source ends at a field attribute, at the row's end without
        // fields, or when it comes round to the cells already overwritten.
        if (!sourceEnded && (IsFieldAttribute(te, from) || from == limit || (from == to && at != to)))
            sourceEnded = true;
        // Once the source has ended it stays ended, although `from` moves on; otherwise text from
        // the next field or row would be pulled in.
        AddHost(te, at, sourceEnded ? kDisplayNull : te->HostBuffer[from]);
        from = wrap(te, from + 1);
        at = wrap(te, at + 1);
    } while (at != to);
}

void EraseEndOfField(te3270 *te)
{
    if (!te || te->BufferSize <= 0)
        return;
    const int cursor = te->CursorAddress;
    if (protectedAt(te, cursor)) {
        alarm(te, "protected");
        return;
    }
    ModifyMdt(te, cursor, 1);
    // Without fields the erasing stops at the end of the buffer; within a field it goes on round
    // the end to the next attribute.
    if (!formatted(te)) {
        for (int at = cursor; at < te->BufferSize; ++at)
            setNull(te, at);
        return;
    }
    for (int at = cursor; !IsFieldAttribute(te, at); at = wrap(te, at + 1))
        setNull(te, at);
}

void Tab(te3270 *te)
{
    if (!te || te->BufferSize <= 0)
        return;
    const int own = fieldOf(te, te->CursorAddress);
    if (own < 0) {
        te->CursorAddress = 0;
        return;
    }
    // Starting and stopping at the cursor's own attribute leaves that field out, so Tab moves to
    // another field if there is one to type in.
    const int first = nextUnprotectedField(te, own, own);
    if (first >= 0) {
        te->CursorAddress = first;
        return;
    }
    // The cursor's own field is the last choice: if it is the only unprotected one, Tab returns to
    // its first position. With no unprotected field at all the cursor goes to 0.
    const int ownFirst = wrap(te, own + 1);
    te->CursorAddress = unprotectedCharacter(te, ownFirst) ? ownFirst : 0;
}

void BackTab(te3270 *te)
{
    if (!te || te->BufferSize <= 0)
        return;
    const int cursor = te->CursorAddress;
    // Begins one cell before the cursor: from inside an unprotected field it finds that field's
    // first position, and from the first position an earlier field's. On an unformatted screen
    // nothing matches and the cursor goes to 0.
    for (int step = 1; step < te->BufferSize; ++step) {
        const int at = wrap(te, cursor - step);
        const int before = wrap(te, at - 1);
        if (!IsFieldAttribute(te, at) && IsFieldAttribute(te, before) && !(te->HostBuffer[before] & kAttrProtected)) {
            te->CursorAddress = at;
            return;
        }
    }
    te->CursorAddress = 0;
}

void Home(te3270 *te)
{
    if (!te || te->BufferSize <= 0)
        return;
    const int cols = te->ScreenCols > 0 ? te->ScreenCols : 1;
    const int start = wrap(te, te->HomeRow * cols);
    const int own = fieldOf(te, start);
    if (own < 0) {
        te->CursorAddress = start;
        return;
    }
    if (IsFieldAttribute(te, start)) {
        // The field beginning at the home row is the first one looked at.
        const int first = wrap(te, start + 1);
        if (!(te->HostBuffer[start] & kAttrProtected) && !IsFieldAttribute(te, first)) {
            te->CursorAddress = first;
            return;
        }
    }
    // A field that began before the home row is not itself a candidate; the search takes the next
    // unprotected field after it, or 0 if there is none.
    const int first = nextUnprotectedField(te, own, own);
    te->CursorAddress = first >= 0 ? first : 0;
}

// Puts a display code at the cursor, marks the field modified and moves on. On a protected cell,
// or when inserting into a field with no free last cell, it sounds the alarm and changes nothing.
void OneCharacter(te3270 *te, int code, int insert)
{
    if (!te || te->BufferSize <= 0)
        return;
    const int cursor = wrap(te, te->CursorAddress);
    if (protectedAt(te, cursor)) {
        alarm(te, "protected");
        return;
    }
    if (insert) {
        // Inserting pushes the last cell of the field out, so that cell must be null or a space;
        // this is tested before anything moves.
        const int last = wrap(te, FieldInc(te, cursor) - 1);
        const int held = te->HostBuffer[last];
        if (held != kDisplayNull && held != kDisplaySpace) {
            alarm(te, "field full");
            return;
        }
        // Works backwards from the end so that each cell is read before it is overwritten. With
        // the cursor at 12 and the last cell 14, 13 goes to 14, then 12 to 13, and 12 is free for
        // the new code.
        for (int at = last; at != cursor; at = wrap(te, at - 1))
            AddHost(te, at, te->HostBuffer[wrap(te, at - 1)]);
    }
    AddHost(te, cursor, code);
    ModifyMdt(te, cursor, 1);
    te->CursorAddress = wrap(te, cursor + 1);
    if (IsFieldAttribute(te, te->CursorAddress)) {
        const int attribute = te->HostBuffer[te->CursorAddress];
        // The cursor stands on the attribute here, so Tab takes that field as its own and searches
        // beyond it. Any other attribute is merely stepped over, even if the field behind it is
        // protected.
        if ((attribute & kAttrProtected) && (attribute & kAttrNumeric))
            Tab(te);
        else
            te->CursorAddress = wrap(te, te->CursorAddress + 1);
    }
}

// Returns 0 only when the key must wait, so that TerminalIn keeps it in the key buffer. A key that
// merely sounds the alarm counts as used and returns 1, or it would block those behind it.
int AcceptKeystroke(te3270 *te, int scancode, int shiftstate)
{
    if (!te)
        return 0;
    if (scancode < 0 || scancode >= kScanCodes) {
        alarm(te, "no such key");
        return 1;
    }
    // The low two shift bits count as one, the third adds 2: shift state 5 selects slot 1 + 2 = 3.
    const int slot = ((shiftstate & 3) ? 1 : 0) + ((shiftstate & 4) ? 2 : 0);
    const HitSlot hit = hits[scancode][slot];
    // Before the key is looked at, an answer still in the reply buffer is handed on; if some of it
    // remains, even Reset has to wait. After that Reset may lift the lock, and other keys are
    // refused while it holds.
    if (te->KeyboardLocked || te->AidPending) {
        if (replyWaiting(te)) {
            // The waiting answer goes first; it is not built again.
            SendToIBM(te);
            if (replyWaiting(te))
                return 0;
        }
        if (hit.function == kFnReset)
            kybdlock_clr(te);
        if (te->KeyboardLocked)
            return 0;
    }
    if (te->BufferSize <= 0)
        return 1;
    const int cursor = wrap(te, te->CursorAddress);
    te->CursorAddress = cursor;
    const int cols = te->ScreenCols > 0 ? te->ScreenCols : 1;
    switch (hit.function) {
    // Reset reaches this point after any lock has been lifted above, so a single press both
    // unlocks and leaves insert mode.
    case kFnReset:
        if (te->InsertMode) {
            te->InsertMode = 0;
            te->InsertIndicator = 0;
            StatusLine(te, 3);
        }
        break;
    // The table holds an ASCII character while the screen holds display codes, so it is converted
    // by way of EBCDIC; the space below is stored as a display code already and is passed as it
    // is.
    case kFnCharacter: OneCharacter(te, EbcdicToDisplay(te, AsciiToEbcdic(te, hit.code)), te->InsertMode); break;
    case kFnSpace: OneCharacter(te, hit.code, te->InsertMode); break;
    case kFnDup:
        // Tested here as well as in OneCharacter, which would only sound the alarm and leave Tab
        // to move the cursor out of the protected field.
        if (protectedAt(te, cursor)) {
            alarm(te, "protected");
            break;
        }
        OneCharacter(te, kDisplayDup, te->InsertMode);
        Tab(te);
        break;
    case kFnFieldMark: OneCharacter(te, kDisplayFieldMark, te->InsertMode); break;
    case kFnAttention: attention(te, hit.code); break;
    case kFnEraseInput: erase_input(te); break;
    case kFnEraseEof: EraseEndOfField(te); break;
    case kFnDelete:
        if (protectedAt(te, cursor)) {
            alarm(te, "protected");
            break;
        }
        PullFieldLeft(te, cursor, cursor + 1);
        break;
    case kFnInsert:
        te->InsertMode = !te->InsertMode;
        te->InsertIndicator = te->InsertMode;
        StatusLine(te, 3);
        break;
    case kFnTab: Tab(te); break;
    case kFnBackTab: BackTab(te); break;
    case kFnNewLine: new_line(te); break;
    case kFnUp: te->CursorAddress = wrap(te, cursor - cols); break;
    case kFnDown: te->CursorAddress = wrap(te, cursor + cols); break;
    case kFnRight: te->CursorAddress = wrap(te, cursor + 1); break;
    case kFnLeft: te->CursorAddress = wrap(te, cursor - 1); break;
    // Moves back one cell and closes the gap from the old cursor position: at 12 the text from 12
    // on is pulled to 11. The protection test is on the cell before, so an attribute there stops
    // the key.
    case kFnErase: {
        const int before = wrap(te, cursor - 1);
        if (protectedAt(te, before)) {
            alarm(te, "protected");
            break;
        }
        te->CursorAddress = before;
        PullFieldLeft(te, before, cursor);
        break;
    }
    default: alarm(te, "key without a function"); break;
    }
    return 1;
}

// Works through the queued keys in order until one is refused, and returns 1 if at least one was
// accepted.
int TerminalIn(te3270 *te)
{
    if (!te || !te->KeyRead || !te->KeyWrite)
        return 0;
    int accepted = 0;
    while (te->KeyRead < te->KeyWrite) {
        const uint8_t byte = *te->KeyRead;
        int length = 1;
        int entry = byte;
        if (byte == 0x7F) {
            // A lead byte without its partner stays queued until the second byte arrives.
            if (te->KeyRead + 1 >= te->KeyWrite)
                break;
            // The second byte is read as signed: 0x7F, 0x05 is entry 200 and 0x7F, 0xFF is entry
            // 194.
            entry = kAlternateBase + static_cast<int8_t>(te->KeyRead[1]);
            length = 2;
        } else if (byte == ' ' && te->SpaceKey) {
            entry = static_cast<int>(static_cast<const KeyTableEntry *>(te->SpaceKey) - astosc);
        }
        if (entry >= 0 && entry < kKeyTableEntries) {
            if (!AcceptKeystroke(te, astosc[entry].scancode, astosc[entry].shiftstate))
                break;
            accepted = 1;
        }
        // Reached only for a key that was used or has no table entry; a refused key leaves the
        // loop before this and is tried again on the next call.
        te->KeyRead += length;
    }
    // What is left (a refused key and those after it) moves to the front.
    const long left = te->KeyWrite - te->KeyRead;
    // The old and the new place may overlap, hence memmove. Starting again at the front gives the
    // room behind the used keys back to queueEntry.
    if (left > 0 && te->KeyRead != te->KeyBuffer)
        std::memmove(te->KeyBuffer, te->KeyRead, static_cast<size_t>(left));
    te->KeyRead = te->KeyBuffer;
    te->KeyWrite = te->KeyBuffer + (left > 0 ? left : 0);
    return accepted;
}

int DataFromTerminal(te3270 *te, const uint8_t *bytes, int count)
{
    if (!te || !bytes || count <= 0)
        return count > 0 ? count : 0;
    if (!te->KeyRead || !te->KeyWrite)
        te->KeyRead = te->KeyWrite = te->KeyBuffer;
    if (!te->KeyMapRoot)
        InitMapping(te);
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        // These two bytes skip the keyboard map, even in the middle of a sequence, whose state
        // they leave as it was.
        if (byte == 0x1C || byte == 0x1E) {
            queueEntry(te, &byte, 1);
            continue;
        }
        // Only outside a sequence does a printable byte stand for itself; after an opening such as
        // ESC it must be matched in the map. Bytes from 0x80 up become a pair: 0x80 gives 0x7F,
        // 0x00, which is entry 195.
        if (!te->KeySequence) {
            if (byte >= 0x20 && byte < 0x7F) {
                queueEntry(te, &byte, 1);
                continue;
            }
            if (byte >= 0x80) {
                const uint8_t pair[2] = {0x7F, static_cast<uint8_t>(byte - 0x80)};
                queueEntry(te, pair, 2);
                continue;
            }
        }
        const int match = static_cast<int8_t>(byte);
        auto *node = static_cast<KeyMapNode *>(te->KeySequence ? te->KeyMapNode : te->KeyMapRoot);
        // The byte is compared as signed, from -128 to 127, so it cannot equal 255 by itself; that
        // leaves 255 free as the match for any byte.
        while (node && node->match != match && node->match != 255)
            node = node->next;
        // An unknown sequence drops the remaining bytes of this call; keys queued before it are
        // still processed below.
        if (!node) {
            alarm(te, "no such key sequence");
            te->KeySequence = 0;
            te->KeyMapNode = te->KeyMapRoot;
            break;
        }
        // -2 marks a node with further bytes below it. The place in the map is kept in `te`, so a
        // sequence may be spread over several calls.
        if (node->result == -2) {
            te->KeyMapNode = node->child;
            te->KeySequence = 1;
            continue;
        }
        te->KeySequence = 0;
        te->KeyMapNode = te->KeyMapRoot;
        // A leaf without a key is unbound: nothing is queued.
        queueIndex(te, node->result);
    }
    TerminalIn(te);
    return count;
}

// Turns a key code into the one or two bytes a terminal would send and passes them to
// DataFromTerminal. The return value is 0 in all cases, also for a refused key.
int tn3270_input(te3270 *te, int key)
{
    if (!te)
        return 0;
    if (te->SpecialRingBell && (key == 10 || key == 13 || key == 1169 || (key >= 1120 && key <= 1145) || key == 1148))
        alarm(te, "attention key");
    uint8_t bytes[2];
    int count = 1;
    switch (key) {
    case 276: bytes[0] = 0x0B; break;
    case 277: bytes[0] = 0x0A; break;
    case 278: bytes[0] = 0x0C; break;
    case 279: bytes[0] = 0x08; break;
    case 280:
        Home(te);
        RefreshScreen(te);
        return 0;
    case 300:
        bytes[0] = 0x1B;
        bytes[1] = 0x20;
        count = 2;
        break;
    case 301: bytes[0] = 0x7F; break;
    case 291: bytes[0] = '-'; break;
    case 314: bytes[0] = '*'; break;
    case 315: bytes[0] = '+'; break;
    case 316: bytes[0] = '/'; break;
    case 319: bytes[0] = te->BackspaceErases ? 0x15 : 0x08; break;
    case 1147: bytes[0] = 0x02; break;
    case 1148: bytes[0] = 0x1A; break;
    case 1149: bytes[0] = 0x17; break;
    case 1150: bytes[0] = 0x05; break;
    case 1151: DoInterruptProcess(te); return 0;
    case 1152: bytes[0] = 0x16; break;
    case 1153: bytes[0] = 0x0E; break;
    case 1162: bytes[0] = 0x1E; break;
    case 1163: bytes[0] = 0x1C; break;
    case 1164: bytes[0] = 0x07; break;
    case 1166: return 0;
    case 1167:
        bytes[0] = 0x01;
        bytes[1] = 't';
        count = 2;
        break;
    case 1174: bytes[0] = 0x14; break;
    case 13: bytes[0] = 0x0D; break;
    case 10: bytes[0] = 0x0A; break;
    case 9: bytes[0] = 0x09; break;
    default: {
        static const uint8_t kPfLast[] = {'1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  '-',  '=',
                                          0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29, 0x5F, 0x2B};
        // Two bytes, ESC and a character picked by position: 1120 gives ESC '1', 1130 gives ESC
        // '-', and 1132 gives ESC 0x21.
        if (key >= 1120 && key <= 1143) {
            bytes[0] = 0x1B;
            bytes[1] = kPfLast[key - 1120];
            count = 2;
            break;
        }
        if (key >= 1144 && key <= 1146) {
            bytes[0] = 0x10;
            bytes[1] = static_cast<uint8_t>('1' + key - 1144);
            count = 2;
            break;
        }
        // Terminal, virtual and block-mode keys the table does not name
        // have no 3270 meaning; only characters are typed.
        if (!((key >= 0 && key <= 255) || (key >= kTcsCharacterFirst && key <= kTcsCharacterLast))) {
            alarm(te, "key without a 3270 function");
            return 0;
        }
        const int character = key & 0xFF;
        bytes[0] = static_cast<uint8_t>(character);
        // Only printable characters are held to the numeric rule, and only where a field governs
        // the cursor: 'A' in a numeric field is refused with the alarm, '5' goes through.
        if (!te->NumericOverride && character >= 0x20 && character < 0x7F && te->BufferSize > 0) {
            const int field = fieldOf(te, wrap(te, te->CursorAddress));
            const bool numeric = field >= 0 && (te->HostBuffer[field] & kAttrNumeric);
            const bool allowed = (character >= '0' && character <= '9') || character == '$' || character == ',' ||
                character == '-' || character == '.';
            if (numeric && !allowed) {
                alarm(te, "numeric field");
                return 0;
            }
        }
        break;
    }
    }
    if (!te->In3270)
        return 0;
    DataFromTerminal(te, bytes, count);
    RefreshScreen(te);
    return 0;
}

// Builds the map once and does nothing while one exists; DataFromTerminal calls it on the first
// input. Map names are resolved through ascii_to_index.
void InitMapping(te3270 *te)
{
    if (!te || te->KeyMapRoot)
        return;
    te->KeyMapRoot = InitKeyTermCapControl(nullptr, 0, 0, [](char *name) { return ascii_to_index(name); });
    te->KeyMapNode = te->KeyMapRoot;
    te->KeySequence = 0;
    if (!te->KeyMapRoot)
        TE_Trace(0x100000, "3270 keyboard map could not be built; keys are not taken\n");
    te->SpaceKey = nullptr;
    // Runs through the whole table, so the last entry with the space function is the one
    // TerminalIn uses for a typed blank.
    for (int entry = 0; entry < kKeyTableEntries; ++entry)
        if (astosc[entry].function == kFnSpace)
            te->SpaceKey = const_cast<KeyTableEntry *>(&astosc[entry]);
}

void CleanUpMapping(te3270 *te)
{
    if (!te)
        return;
    FreeKeyMap(static_cast<KeyMapNode *>(te->KeyMapRoot));
    // KeyMapNode points into the freed map, so it is cleared with the root; the null root also
    // lets InitMapping build a new map.
    te->KeyMapRoot = te->KeyMapNode = nullptr;
    te->KeySequence = 0;
}

// The Attention key: a Telnet break, sent as a command, never as data.
void DoInterruptProcess(te3270 *te)
{
    ibm_send_break(te);
}

// Ignores case and returns the first match when a name occurs twice. An unknown or null name gives
// -1, an index queueIndex refuses.
int ascii_to_index(const char *name)
{
    if (!name)
        return -1;
    for (int entry = 0; entry < kKeyTableEntries; ++entry) {
        const char *own = astosc[entry].name;
        if (own && strcasecmp(own, name) == 0)
            return entry;
    }
    return -1;
}
