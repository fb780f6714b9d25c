// Creating and destroying the block-mode context, the engine's start-up
// steps, models and default colours.
#include <cstdlib>
#include <cstring>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"

// Drawing-layer colours: red in the low byte, opaque.
const uint32_t ulDefFGColors[13] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFFFFFF00, 0xFFFF0000, 0xFF0000FF,
                                    0xFFFF00FF, 0xFF00FF00, 0xFFFFFF00, 0xFF00FFFF, 0xFF808080, 0xFFFFFFFF};
const uint32_t ulDefBGColors[13] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                                    0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
// The 16 standard colours, black to white, then three unused entries.
const uint32_t default_TNRGBMap[19] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080,
                                       0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000,
                                       0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF,
                                       0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000};
// The model number is the index, so model 1 announces IBM-3278-2 and model 4 IBM-3278-5. get_ttype
// sends other models to entry 1, so it does not return entry 0.
const char *const tl32_emulate[5] = {"UNKNOWN", "IBM-3278-2", "IBM-3278-3", "IBM-3278-4", "IBM-3278-5"};

namespace {

struct ModelSize {
    int rows, cols;
};
// The alternate screen of each model; every model's primary screen is 24 x 80.
constexpr ModelSize kAlternateSize[5] = {{24, 80}, {24, 80}, {32, 80}, {43, 80}, {27, 132}};

// The orders of the 3270 data stream: SBA, SF, SFE, MF, SA, IC, PT, RA, EUA,
// GE and the Yale order.
constexpr uint8_t kOrderCodes[] = {0x11, 0x1D, 0x29, 0x2C, 0x28, 0x13, 0x05, 0x3C, 0x12, 0x08, 0x2B};

bool validModel(int model)
{
    return model >= 1 && model <= 4;
}

}  // namespace

void loadDefaultColors(te3270 *te)
{
    // The destination's size sets the length copied, so FGColors must not outgrow the 13-entry
    // table; the same holds for BGColors.
    std::memcpy(te->FGColors, ulDefFGColors, sizeof te->FGColors);
    std::memcpy(te->BGColors, ulDefBGColors, sizeof te->BGColors);
}

void tnRGBFillDefault(te3270 *te)
{
    std::memcpy(te->RGBMap, default_TNRGBMap, sizeof te->RGBMap);
}

void UpdateDefColors(te3270 *te)
{
    // Slot 4 supplies the defaults: 0xFFFFFF00 in front, which is cyan with red in the low byte,
    // on opaque black.
    te->fg_color = te->FGColors[4];
    te->bg_color = te->BGColors[4];
    te->ws_color = te->BGColors[4];
    te->ws_pen_color = te->BGColors[4];
    te->ws_pattern = 103;
}

uint32_t GetFGColor(te3270 *te, int slot)
{
    // A null context or a slot outside 0 to 12 gives 0, which no default entry equals because
    // their top byte is 0xFF.
    return te && slot >= 0 && slot < 13 ? te->FGColors[slot] : 0;
}

uint32_t GetBGColor(te3270 *te, int slot)
{
    return te && slot >= 0 && slot < 13 ? te->BGColors[slot] : 0;
}

void set_emulation_screen_sizes(te3270 *te)
{
    // Any model but 2 to 4 uses entry 1, which keeps the index inside the table. Model 4 gives 27
    // x 132, so BufferSize becomes 3564; every address check in the data stream relies on that
    // product.
    const ModelSize size = kAlternateSize[te->ModelNumber >= 2 && te->ModelNumber <= 4 ? te->ModelNumber : 1];
    te->AltRows = size.rows;
    te->AltCols = size.cols;
    te->ScreenRows = size.rows;
    te->ScreenCols = size.cols;
    te->BufferSize = size.rows * size.cols;
}

// Writes the name into the context's own buffer, or into one static buffer shared by all calls
// without a context, where the next such call overwrites it. Model 2 with `extended` gives
// "IBM-3278-3-E".
const char *get_ttype(te3270 *te, int model, int extended)
{
    static char fallback[128];
    char *type = te ? te->TerminalType : fallback;
    // Asking for the type also permits 3270 mode, which SetIn3270 checks.
    if (te)
        te->Allow3270 = 1;
    const char *name = tl32_emulate[model >= 2 && model <= 4 ? model : 1];
    std::strncpy(type, name, 127);
    type[127] = '\0';
    if (extended)
        std::strncat(type, "-E", 127 - std::strlen(type));
    return type;
}

void kybdlock_set(te3270 *te)
{
    te->KeyboardLocked = 1;
}

void kybdlock_clr(te3270 *te)
{
    // Clearing the lock does not replay queued keys; emu_flush_char_queue does that when it next
    // runs.
    te->KeyboardLocked = 0;
}

void OptInit(te3270 *te)
{
    // Sets a stop at every eighth column from 0 to 152.
    for (int col = 0; col < 160; ++col)
        te->TabStops[col] = col % 8 == 0 ? 1 : 0;
    te->HomeRow = 0;
    te->LeftMargin = 0;
    std::memset(te->YaleOptions, 0, sizeof te->YaleOptions);
}

void Init3270(te3270 *te)
{
    OptInit(te);
    std::memset(te->HostBuffer, 0, sizeof te->HostBuffer);
    std::memset(te->CellFlags, 0, sizeof te->CellFlags);
    std::memset(te->CellAttrs, 0, sizeof te->CellAttrs);
    std::memset(te->OrderTable, 0, sizeof te->OrderTable);
    // parseOrders treats a byte as an order only when its entry is 1; a code left out here would
    // be stored on the screen as text.
    for (uint8_t code : kOrderCodes)
        te->OrderTable[code] = 1;
    // Lowest above highest means nothing has changed, so the first markChanged sets both ends.
    // BufferSize must be set before this runs.
    te->LowestChanged = te->BufferSize;
    te->HighestChanged = -1;
    te->CursorAddress = 0;
    te->BufferAddress = 0;
    kybdlock_clr(te);
}

void init_ctlr(te3270 *te)
{
    te->OrdersSinceData = 0;
    te->ReplyWrite = te->ReplySend = te->ReplyBuffer;
    te->AidPending = 0;
    te->InsertMode = 0;
}

void init_keyboard(te3270 *te)
{
    te->KeyRead = te->KeyBuffer;
    te->KeyWrite = te->KeyBuffer;
    te->KeySequence = 0;
    InitMapping(te);
    // Read after InitMapping, so matching starts at the root that call leaves in place.
    te->KeyMapNode = te->KeyMapRoot;
}

// The window takes the model's size too, not only the engine's buffers.
void init_screen(te3270 *te)
{
    initscr(te, 1);
}

// Clears buffers, addresses and lock, but not the order table or the tab stops; those are filled
// by Init3270.
void init_system(te3270 *te)
{
    te->HomeRow = 0;
    te->LeftMargin = 0;
    std::memset(te->YaleOptions, 0, sizeof te->YaleOptions);
    te->NumericOverride = 0;
    std::memset(te->HostBuffer, 0, sizeof te->HostBuffer);
    std::memset(te->CellFlags, 0, sizeof te->CellFlags);
    std::memset(te->CellAttrs, 0, sizeof te->CellAttrs);
    te->CursorAddress = 0;
    te->BufferAddress = 0;
    te->LowestChanged = 0;
    te->HighestChanged = 0;
    std::memset(te->RowChanged, 0, sizeof te->RowChanged);
    kybdlock_clr(te);
    te->AID = 0;
}

// init_system follows init_screen, so the cells are cleared after the window has taken its size.
void init_3270(te3270 *te)
{
    init_ctlr(te);
    init_keyboard(te);
    init_screen(te);
    init_system(te);
}

void init_term(te3270 *te)
{
    te->wrap = 1;
    if (validModel(te->EngineModel))
        init_3270(te);
    te->caret_shown = 1;
}

// Returns 1 on entering 3270 mode, 2 on leaving it and 0 when nothing changes. A request to turn
// it on without permission counts as a request to leave.
int SetIn3270(te3270 *te, int on, int allowed)
{
    if (!te)
        return 0;
    if (te->Allow3270 && allowed && on) {
        if (te->In3270)
            return 0;
        te->In3270 = 1;
        Init3270(te);
        InitTerminal(te);
        return 1;
    }
    if (!te->In3270)
        return 0;
    te->In3270 = 0;
    return 2;
}

void Finish3270(te3270 *te)
{
    // Each repaint empties the changed range; the bound only guards a screen
    // held by the session, which reports "done" at once anyway.
    for (int round = 0; round < 4 && !DoTerminalOutput(te); ++round) {
    }
}

// With a null `record` a new context is allocated. TE3270Destroy deletes either kind, so a record
// passed in must come from `new`.
te3270 *TE3270Init(te3270 *record, pgltagHWND *window)
{
    te3270 *te = record ? record : new te3270();
    if (window)
        PGL_SetFocus(window);

    tnRGBFillDefault(te);
    StdInit(te, window);
    std::strcpy(te->StatusText, "DISCONNECTED");
    te->hwnd = window;
    te->AutoSize = 1;

    loadDefaultColors(te);

    te->ModelNumber = 1;
    te->ExtendedAttributes = 0;
    // A valid model here is what makes init_term run init_3270.
    te->EngineModel = 1;
    te->In3270 = 0;
    te->Allow3270 = 0;
    te->RecordComplete = 0;
    te->OutRecordComplete = 0;
    te->OutWrite = te->OutBuffer;
    te->ReplyWrite = te->ReplySend = te->ReplyBuffer;
    te->TN3270EHeader = 0;
    te->TN3270EHeaderDue = 1;
    te->SilenceBell = 0;
    te->has_focus = 1;

    // Model 1 gives 24 x 80, 1920 cells. This must precede init_screen and Init3270, which work
    // from these sizes.
    set_emulation_screen_sizes(te);

    te->color_mode = 1;
    UpdateDefColors(te);

    te->CaretWasShown = 1;
    te->Standout = 0;
    te->RowBufferCount = 0;
    te->RedrawLock = 0;
    te->FieldPending = 0;
    init_screen(te);
    fws_clearscreen(te);
    fws_autosize(te, 1, te->AutoSize, nullptr, te->ScreenCols, nullptr, nullptr);

    te->ScanAtAttribute = 0;
    te->ScanProtected = 0;
    te->OrdersSinceData = 0;
    te->OutCols = 80;
    te->OutRows = 24;
    te->OutLastCol = 79;
    te->OutLastRow = 23;
    te->CursorErrorShown = 0;
    te->SpaceKey = nullptr;
    // Cleared before init_term, which reaches InitMapping through init_keyboard.
    te->KeyMapRoot = nullptr;

    init_term(te);

    te->Allow3270 = 1;
    // In3270 must be 0 here, or SetIn3270 would return early and skip Init3270, leaving the order
    // table unfilled.
    te->In3270 = 0;
    SetIn3270(te, 1, 1);
    return te;
}

void TE3270Destroy(te3270 *record)
{
    if (!record)
        return;
    freestdio(record);
    // Runs the last repaint while the context and its buffers still exist.
    emu_end(record, record->EngineModel);
    FreeKeyMap(static_cast<KeyMapNode *>(record->KeyMapRoot));
    record->KeyMapRoot = record->KeyMapNode = nullptr;
    // The buffer grows through realloc in tn3270_output, so it goes back through free, before the
    // context that points to it is deleted.
    std::free(record->RecordBuffer);
    record->RecordBuffer = nullptr;
    delete record;
}
