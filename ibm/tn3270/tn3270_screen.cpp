// Screen presentation of the 3270 engine: the screen buffers drawn into the
// window through the output layer (only what changed since the last
// repaint), fields and character runs coloured from their attributes, the
// screen cursor, the alarm, the stop report and the status indicators.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "ibm/fws.h"
#include "ibm/tn3270.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "support/trace.h"

namespace {

constexpr int kTraceScreen = 0x8000;
constexpr int kAttrProtected = 0x20;
constexpr int kAttrDisplayMask = 0x0C;
constexpr int kAttrIntensified = 0x08;
constexpr int kAttrNonDisplay = 0x0C;
constexpr uint8_t kCellGraphicEscape = 2;
constexpr int kExtendedKind = 13;
constexpr int kHighlightGraphicEscape = 2;

int highlighting(uint32_t word)
{
    return static_cast<int>((word >> 12) & 0xF);
}

te3270_point pointOf(const te3270 *te, int address)
{
    return {address / te->ScreenCols, address % te->ScreenCols};
}

int fieldKind(int attribute)
{
    const bool intensified = (attribute & kAttrDisplayMask) == kAttrIntensified;
    if (attribute & kAttrProtected)
        return intensified ? 0 : 1;
    return intensified ? 2 : 3;
}

bool nonDisplay(int attribute)
{
    return (attribute & kAttrDisplayMask) == kAttrNonDisplay;
}

// The address of the field attribute in force at `address` (searching back
// and round the end of the buffer), -1 on an unformatted screen.
int fieldInForce(const te3270 *te, int address)
{
    for (int i = 0; i < te->BufferSize; ++i) {
        const int at = ((address - i) % te->BufferSize + te->BufferSize) % te->BufferSize;
        if (IsFieldAttribute(te, at))
            return at;
    }
    return -1;
}

// What the repaint needs to know of the field being drawn.
struct DrawState {
    int field = -1;  // address of its attribute, -1 on an unformatted screen
    bool hidden = false;
    uint32_t fieldWord = 0;
    uint32_t prevCharWord = 0;
    uint32_t prevFieldWord = 0;
    te3270_point last{0, 0};
};

void startFieldAt(te3270 *te, DrawState &state, int attributeAddress, int drawnFrom)
{
    state.field = attributeAddress;
    if (attributeAddress < 0) {
        state.hidden = false;
        state.fieldWord = 0;
        return;
    }
    const int attribute = te->HostBuffer[attributeAddress];
    state.hidden = nonDisplay(attribute);
    state.fieldWord = te->CellAttrs[attributeAddress];
    // A field carried over from the end of the buffer has its attribute
    // after the cells being drawn: it is coloured from the first of them.
    te3270_point at = pointOf(te, attributeAddress);
    if (attributeAddress > drawnFrom)
        at = {0, -1};
    StartField(te, fieldKind(attribute), &at);
    if (!state.hidden && state.fieldWord != 0 && at.col >= 0)
        DoExtendedAttributes(te, attributeAddress, static_cast<int>(state.fieldWord),
                             (attribute & kAttrDisplayMask) == kAttrIntensified);
}

int cellCharacter(te3270 *te, const DrawState &state, int address, bool partial)
{
    const int code = te->HostBuffer[address];
    if (state.hidden) {
        if (!partial || code == 0)
            return ' ';
        return te->blank_char ? te->blank_char & 0xFF : ' ';
    }
    if ((te->CellFlags[address] & kCellGraphicEscape) ||
        highlighting(te->CellAttrs[address]) == kHighlightGraphicEscape)
        return code;
    const int ascii = DisplayToAscii(te, code);
    return ascii > 0 && ascii < 256 ? ascii : ' ';
}

// Draws the cells `from`..`to` (one screen row at most) at the caret.
void drawCells(te3270 *te, DrawState &state, int from, int to, bool partial)
{
    for (int address = from; address <= to; ++address) {
        state.last = pointOf(te, address);
        if (IsFieldAttribute(te, address)) {
            startFieldAt(te, state, address, address);
            addch(te, ' ', 0);
            continue;
        }
        const uint32_t word = te->CellAttrs[address];
        if (word != state.prevCharWord || state.fieldWord != state.prevFieldWord) {
            refresh(te);
            DoCharAttribute(te, address, static_cast<int>(word), static_cast<int>(state.fieldWord));
        }
        state.prevCharWord = word;
        state.prevFieldWord = state.fieldWord;
        addch(te, cellCharacter(te, state, address, partial), 0);
    }
    refresh(te);
}

void colourCells(te3270 *te, int from, int to, uint32_t fg, uint32_t bg)
{
    const int cols = te->ScreenCols;
    for (int row = from / cols; row <= to / cols; ++row) {
        const int first = row == from / cols ? from % cols : 0;
        const int last = row == to / cols ? to % cols : cols - 1;
        tn3270_setcolor(te, te->ScreenRows - 1 - row, first, last - first + 1, fg, bg);
    }
}

// The first cell after the run of cells sharing `address`'s attribute word.
int findEndCharAttr(const te3270 *te, int address)
{
    for (int at = address + 1; at < te->BufferSize; ++at)
        if (IsFieldAttribute(te, at) || te->CellAttrs[at] != te->CellAttrs[address])
            return at;
    return te->BufferSize - 1;
}

bool inColourRange(int number)
{
    return number >= 1 && number <= 10;
}

void markNothingChanged(te3270 *te)
{
    te->LowestChanged = te->BufferSize;
    te->HighestChanged = -1;
    std::fill(std::begin(te->RowChanged), std::end(te->RowChanged), 0);
}

void markScreenChanged(te3270 *te)
{
    te->LowestChanged = 0;
    te->HighestChanged = te->BufferSize - 1;
    for (int row = 0; row < te->ScreenRows && row < kTe3270MaxScreenRows; ++row)
        te->RowChanged[row] = 1;
}

}  // namespace

te3270_point FindEndCoord(te3270 *te, int address)
{
    for (int at = address + 1; at < te->BufferSize; ++at)
        if (IsFieldAttribute(te, at))
            return pointOf(te, at);
    return {0, 0};
}

te3270_point FindEndCharAttrCoord(te3270 *te, int address)
{
    const int end = findEndCharAttr(te, address);
    return end == te->BufferSize - 1 && !IsFieldAttribute(te, end) && te->CellAttrs[end] == te->CellAttrs[address]
        ? te3270_point{0, 0}
        : pointOf(te, end);
}

int GetAttributeColor(uint32_t word)
{
    switch (word & 0xF) {
    case 1: return 11;
    case 2: return 5;
    case 3: return 6;
    case 4: return 7;
    case 5: return 8;
    case 6: return 9;
    case 7: return 10;
    case 8: return 11;
    case 9:
    case 10: return 12;
    default: return 4;
    }
}

int DoTerminalOutput(te3270 *te)
{
    if (!te || !te->TerminalReady || te->ScreenHeld)
        return 1;
    if (te->LowestChanged <= te->HighestChanged || _x_CorrectTerminalCursor(te) != te->ShownCursor)
        FastScreen(te);
    return te->LowestChanged > te->HighestChanged ? 1 : 0;
}

// The cursor is shown where the engine has it, locked keyboard or not (the
// lock shows on the status line), as s3270 shows it: parked on the last
// cell after Enter it stayed at 24/80 for as long as the host kept the
// keyboard locked, which a host that never answers does for good.
int _x_CorrectTerminalCursor(te3270 *te)
{
    if (!te)
        return 0;
    return te->CursorAddress;
}

void FastScreen(te3270 *te)
{
    if (!te || te->ScreenCols <= 0 || te->BufferSize <= 0)
        return;
    TE_Trace(kTraceScreen, "%s: lowest = %d highest= %d\n", "FastScreen", te->LowestChanged, te->HighestChanged);
    const int last = te->BufferSize - 1;
    const int lowest = std::max(0, te->LowestChanged);
    int highest = std::min(last, te->HighestChanged);
    DrawState state;
    bool drew = false;
    // The window would scroll after a write to the last cell of the screen.
    const int wrapped = fws_setwrapline(te, 0);
    const bool optimized = lowest == 0 && highest == last;
    if (optimized) {
        BeginOptimizedOutput(te);
        move(te, 0, 0);
        if (!IsFieldAttribute(te, 0))
            startFieldAt(te, state, fieldInForce(te, 0), 0);
        for (int row = 0; row < te->ScreenRows; ++row) {
            move(te, row, 0);
            drawCells(te, state, row * te->ScreenCols, row * te->ScreenCols + te->ScreenCols - 1, false);
        }
        drew = true;
    } else if (lowest <= highest) {
        // A field attribute changed in place (Modify Field) recolours its
        // whole field: the field's cells are drawn again with it.
        for (int address = lowest; address <= highest; ++address) {
            if (!IsFieldAttribute(te, address))
                continue;
            int end = address + 1;
            while (end < te->BufferSize && !IsFieldAttribute(te, end))
                ++end;
            for (int cell = address; cell < end; cell += te->ScreenCols)
                if (cell / te->ScreenCols < kTe3270MaxScreenRows)
                    te->RowChanged[cell / te->ScreenCols] = 1;
            if ((end - 1) / te->ScreenCols < kTe3270MaxScreenRows)
                te->RowChanged[(end - 1) / te->ScreenCols] = 1;
            highest = std::max(highest, end - 1);
        }
        if (!IsFieldAttribute(te, lowest))
            startFieldAt(te, state, fieldInForce(te, lowest), lowest);
        const int cols = te->ScreenCols;
        for (int row = lowest / cols; row <= highest / cols; ++row) {
            if (row >= kTe3270MaxScreenRows || !te->RowChanged[row])
                continue;
            const int first = std::max(lowest, row * cols);
            const int end = std::min(highest, row * cols + cols - 1);
            move(te, row, first % cols);
            drawCells(te, state, first, end, true);
        }
        drew = true;
    }
    fws_setwrapline(te, wrapped);
    if (drew)
        EndField(te, &state.last);
    markNothingChanged(te);
    UpdateTerminalCursor(te);
    refresh(te);
    ResetFWSAttrs(te);
    // The caret comes back where the cursor belongs, not at the last cell
    // drawn: optimized output ends after the cursor is placed, and draws.
    // A partial repaint (a typed character, the cursor moved) is drawn here
    // too: no paint of the window follows a key, so what it marked would
    // otherwise stay undrawn until the next resize or host record.
    if (optimized)
        EndOptimizedOutput(te);
    else
        tn3270_render(te);
}

void UpdateTerminalCursor(te3270 *te)
{
    if (!te || te->ScreenCols <= 0)
        return;
    te->ShownCursor = _x_CorrectTerminalCursor(te);
    const int row = te->ShownCursor / te->ScreenCols;
    const int col = te->ShownCursor % te->ScreenCols;
    if (row < 0 || row > te->OutLastRow || col < 0 || col > te->OutLastCol) {
        if (!te->CursorErrorShown) {
            te->CursorErrorShown = 1;
            char text[96];
            std::snprintf(text, sizeof text, "Err from %s at %d ( %d, %d)\n", "move", te->ShownCursor, row, col);
            ExitString(te, text, 0);
        }
        return;
    }
    move(te, row, col);
}

void DoExtendedAttributes(te3270 *te, int address, int word, int intensified)
{
    if (!te || address < 0 || address >= te->BufferSize)
        return;
    te->FieldIntensity = intensified ? 1 : 0;
    te3270_point at = pointOf(te, address);
    StartField(te, kExtendedKind, &at);
    const te3270_point end = FindEndCoord(te, address);
    const int endAddress = end.row == 0 && end.col == 0 ? te->BufferSize - 1 : end.row * te->ScreenCols + end.col;
    // The field's background comes from the background table, unlike a
    // character run's (below).
    const uint32_t fg = te->FGColors[GetAttributeColor(static_cast<uint32_t>(word) >> 8)];
    const uint32_t bg = te->BGColors[GetAttributeColor(static_cast<uint32_t>(word))];
    colourCells(te, address, endAddress, fg, bg);
    SetFieldAttr(te, word);
}

void DoCharAttribute(te3270 *te, int address, int charword, int fieldword)
{
    if (!te || address < 0 || address >= te->BufferSize)
        return;
    const te3270_point end = FindEndCharAttrCoord(te, address);
    const int endAddress = end.row == 0 && end.col == 0 ? te->BufferSize - 1 : end.row * te->ScreenCols + end.col;
    const int charFg = (charword >> 8) & 0xF, fieldFg = (fieldword >> 8) & 0xF;
    const int charBg = charword & 0xF, fieldBg = fieldword & 0xF;
    int fgSlot = 4;
    if (inColourRange(charFg))
        fgSlot = GetAttributeColor(charFg);
    else if ((charFg == 0 || charFg == 11) && inColourRange(fieldFg))
        fgSlot = GetAttributeColor(fieldFg);
    // A run's background is looked up in the foreground table: hosts that
    // rely on it see the colour they always saw.
    uint32_t bg = te->BGColors[4];
    if (inColourRange(charBg))
        bg = te->FGColors[GetAttributeColor(charBg)];
    else if ((charBg == 0 || charBg == 11) && inColourRange(fieldBg))
        bg = te->FGColors[GetAttributeColor(fieldBg)];
    colourCells(te, address, endAddress, te->FGColors[fgSlot], bg);
    const int mine = highlighting(static_cast<uint32_t>(charword));
    if (mine == 2 || mine == 4 || mine == 8 || mine == 0xC)
        SetFieldAttr(te, charword);
    else
        SetFieldAttr(te, fieldword);
}

void SetFieldAttr(te3270 *te, int word)
{
    if (!te)
        return;
    uint8_t bits = 0;
    switch (highlighting(static_cast<uint32_t>(word))) {
    case 2:
        TE_Trace(kTraceScreen, "SetFieldAttr: ATTR_HIGHLIGHT_GE\n");
        bits = 0x20;
        break;
    case 4: bits = 0x08; break;
    case 8:
        TE_Trace(kTraceScreen, "SetFieldAttr: ATTR_HIGHLIGHT_UNDERSCORE\n");
        bits = 0x01;
        break;
    case 0xC: bits = 0x04; break;
    default: break;
    }
    if (bits) {
        te->TextAttrs |= bits;
        fws_addattr(te, bits);
    } else if (te->TextAttrs) {
        ResetFWSAttrs(te);
    }
}

void ResetFWSAttrs(te3270 *te)
{
    if (!te)
        return;
    fws_subattr(te, static_cast<uint8_t>(te->TextAttrs | 0x2D));
    te->TextAttrs = 0;
}

void InitTerminal(te3270 *te)
{
    if (!te)
        return;
    InitMapping(te);
    if (te->TerminalReady)
        return;
    initscr(te, 1);
    te->ShownCursor = 0;
    refresh(te);
    te->TerminalReady = 1;
    te->ScreenHeld = 0;
}

void StopScreen(te3270 *te)
{
    if (!te || !te->TerminalReady || te->ScreenHeld)
        return;
    move(te, te->ScreenRows - 1, 1);
    te3270_point at{te->ScreenRows - 1, 1};
    EndField(te, &at);
    refresh(te);
    endwin();
    te->ScreenHeld = 1;
}

void ConnectScreen(te3270 *te)
{
    if (!te || !te->TerminalReady)
        return;
    FastScreen(te);
    te->ScreenHeld = 0;
}

void LocalClearScreen(te3270 *te)
{
    if (!te)
        return;
    clear(te);
    Clear3270(te);
    markScreenChanged(te);
    FastScreen(te);
}

void InvalidateScreen(te3270 *te)
{
    if (te)
        markScreenChanged(te);
}

void RefreshScreen(te3270 *te)
{
    if (te)
        FastScreen(te);
}

void RingBell(te3270 *te, const char *text)
{
    (void)text;
    if (te && !te->SilenceBell)
        PGL_MessageBeep(0);
}

void StatusLine(te3270 *te, int kind)
{
    if (!te)
        return;
    switch (kind) {
    case 1: FireEvents(te, 1, te->SystemLockIndicator != 0); break;
    case 2: FireEvents(te, 2, te->WaitIndicator != 0); break;
    case 3: FireEvents(te, 3, te->InsertMode != 0); break;
    case 4: FireEvents(te, 4, te->KeyboardLocked != 0); break;
    default: break;
    }
}

void ExitString(te3270 *te, const char *message, int code)
{
    if (!te)
        return;
    if (te->In3270) {
        for (int round = 0; round < 4 && !DoTerminalOutput(te); ++round) {
        }
        StopScreen(te);
    }
    TE_Trace(kTraceScreen, "%s: (%d) %s\n", "ExitString", code, message ? message : "");
}
