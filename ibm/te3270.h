// The block-mode context `te3270`: the one record behind a 3270 or 5250
// session window. Its first group is the text-cell window through which both
// engines draw (fws_*.cpp); the rest is the 3270 engine's state. A 5250
// control makes a context of its own and uses only the window group, the
// screen size, the status text and the colour tables.
//
// The record is a C++ object created value-initialised (`new te3270()`), so
// every field starts at zero; nothing depends on its layout or size. It owns
// its buffers, nodes, fonts, record buffer and keymap tree; everything else is
// held by value. GUI thread only.
#pragma once

#include <cstdint>

#include "ibm/ibm_host.h"
#include "src/lib/pgl/pgl.h"

// Cells of the largest screen the 3270 buffers hold.
constexpr int kTe3270Capacity = 10560;
// Every text-cell row is this many cells wide, whatever the screen width.
constexpr int kFwsRowCells = 160;
// Rows (bottom-up) whose changed columns are kept one by one; rows above
// take the columns of the whole changed span. Every block-mode screen fits.
constexpr int kFwsTrackedRows = 64;
constexpr int kTe3270KeyQueueSlots = 201;
constexpr int kTe3270ReplyBytes = 2048;
constexpr int kTe3270OutBytes = 2048;
constexpr int kTe3270KeyBufferBytes = 100;
constexpr int kTe3270MaxScreenRows = 68;

// Attribute byte of a text-cell cell; bits 0-6 are the cell's attribute,
// bit 7 marks the cell where a node of the row's list starts.
enum : uint8_t {
    FWS_ATTR_UNDERLINE = 0x01,
    FWS_ATTR_BOLD = 0x02,
    FWS_ATTR_ITALIC = 0x04,
    FWS_ATTR_REVERSE = 0x08,
    FWS_ATTR_SHOW_BLANKS = 0x10,
    FWS_ATTR_APL = 0x20,
    FWS_ATTR_UNUSED = 0x40,
    FWS_ATTR_NODE = 0x80,
};

// Font variant (0..7) that an attribute byte picks from a fontlist_node.
constexpr int fws_font_variant(uint8_t attr)
{
    return ((attr >> 1) & 1) * 4 + (attr & 1) * 2 + ((attr >> 2) & 1);
}

// Flags of an extattr_node.
enum : uint32_t {
    EXTATTR_HAS_FONT = 0x0001,            // holds a counted reference to `font`
    EXTATTR_CHARSET_BITS = 0x00FE,        // the font's character set, with bit 0 the low byte
    EXTATTR_COLOR_RANGE = 0x1000,         // carries a colour range
    EXTATTR_KEEP_ON_LINE_CLEAR = 0x0EFE,  // bits that keep a node when a row is cleared
};

struct fontlist_variant {
    pgltagGDIOBJ *font;
    int width;
    int height;
};

// One face and height of the window's font list, in eight variants (bold,
// underline, italic); shared by reference count between `default_attr` and
// the nodes.
struct fontlist_node {
    char name[32];
    int height;
    int width;
    uint8_t reserved[8];
    fontlist_variant variants[8];
    int refs;
    fontlist_node *next;
};

// Attributes in force from a column on: a font, and optionally colours for a
// number of cells.
struct extattr_node {
    int16_t col;
    uint32_t flags;
    fontlist_node *font;
    int32_t bitmap_len;
    int32_t color_len;
    uint32_t fg;
    uint32_t bg;
    extattr_node *next;
};

struct extattr_row {
    extattr_node *first;
    extattr_node *last;
};

// Highlight state of the window; nothing fills it in this system.
struct fws_hilite {
    int count;
    pgltagRECT rects[4];
};

// A screen position of the 3270 output layer: row from the top, column.
struct te3270_point {
    int32_t row;
    int32_t col;
};

struct te3270 {
    // 1. Text-cell window state.
    pgltagHWND *hwnd;
    void *owner;          // the 5250 control that made the context, then the session
    const IbmHost *host;  // how the owner is reached; held per context
    uint8_t use_palette;
    int hscroll_height, vscroll_width;
    uint8_t sel_active;
    pgltagRECT sel_rect;
    pgltagPOINT sel_anchor, sel_point;
    int font_points;
    uint8_t out_attr;
    fontlist_node *font_list;
    extattr_node default_attr;
    uint8_t autosize;
    int *size_table;
    int autosize_cols;
    void (*enum_proc)();
    void (*size_proc)();
    void (*scroll_proc)(te3270 *te, int bar, int code);
    LOGFONT font_desc;
    LOGFONT apl_font_desc, asian_font_desc;
    int font_smoothing;
    char face_name[64];
    int caret_col, caret_row;
    uint8_t view_pending;
    uint8_t caret_block, caret_enabled, has_focus;
    uint8_t caret_steady, caret_drawn, caret_shown;
    pgltagRECT caret_rect;
    fws_hilite hilite;
    int32_t tracking;
    pgltagHWND *dc;
    void *mem_dc, *mem_bitmap;
    pgltagGDIOBJ *fallback_font;
    uint8_t state;  // bit 0 initialised, bit 1 drawing enabled
    int cell_w, cell_h;
    int font_w, font_h;
    pgltagGDIOBJ *gap_pen_fg, *gap_pen_bg;
    uint8_t gap_pen_is_bg;
    int gap;
    pgltagGDIOBJ *cur_font;
    pgltagGDIOBJ *text_font, *apl_font, *asian_font;
    char *text_font_name, *apl_font_name, *asian_font_name;
    int color_mode;
    uint32_t fg_color, bg_color;
    uint32_t ws_color, ws_pen_color;
    int ws_pattern;
    uint32_t dc_text_color, dc_bk_color;
    pgltagGDIOBJ *bk_brush, *text_pen, *bk_pen;
    unsigned dc_depth;
    uint8_t painted;
    int caret_moved;
    int wrap_pending;
    int org_x, org_y;
    uint8_t interpret;
    int top_margin, right_margin;
    uint16_t dbcs_start_char, dbcs_end_char;  // "DBCSStartChar", "DBCSEndChar"
    uint16_t blank_char;                      // "IBMBlankChar" (the engine's BlankChar)
    uint8_t suspend_when_iconic;
    uint8_t suspended;
    uint8_t initialising;
    uint8_t size_events;
    int win_width, win_height;
    int scr_cols, scr_rows;
    int buf_cols;
    int buf_rows;
    int last_buf_col, last_buf_row;
    uint16_t *text_buf;
    uint8_t *attr_buf;
    extattr_row *extattr_rows;
    int sb_lines;
    int scroll_region[4];  // top row, left column, bottom row, right column
    int default_region[4];
    uint8_t vscroll_on, hscroll_on;
    int vscroll_range, vscroll_pos, hscroll_range, hscroll_pos;
    uint8_t wrap;
    int top_excess, right_excess;
    int max_view_col, max_view_row;
    int view[4];  // top row, left column, bottom row, right column
    int last_col, last_row;
    int view_cols_m1, view_rows_m1;
    // Cells whose pixels are out of date since the render step last drew:
    // top row, left column, bottom row, right column (rows bottom-up);
    // `changed` is 0 when nothing is.
    uint8_t changed;
    int changed_rect[4];
    // Within that span, the columns changed in each tracked row (first >
    // last when none): a record that changes a field here and there draws
    // those cells, not the rectangle around them.
    int16_t changed_first[kFwsTrackedRows], changed_last[kFwsTrackedRows];
    // Whether each character below 256 stays inside its cell in the font
    // and cell width they were asked for (0 not asked yet, 1 yes, 2 no):
    // the row drawing sends runs of such characters in one text call.
    const void *glyph_fit_font;
    int glyph_fit_width;
    uint8_t glyph_fit[256];

    // 2.
    uint8_t BackspaceErases;
    // 3.
    int32_t ScreenRows, ScreenCols;
    // 4.
    char StatusText[64];
    int32_t ConnectionType;
    // 5. Colours, 0xAABBGGRR.
    uint32_t FGColors[13];
    uint32_t BGColors[13];
    uint32_t RGBMap[19];
    // 6.
    uint8_t AutoSize;
    // 7. Model settings.
    int32_t ModelNumber;
    int32_t ExtendedAttributes;
    int32_t EngineModel;
    uint8_t UnderlineFields;
    int32_t AltRows, AltCols;
    int32_t BufferSize;
    // 8. Output-layer state.
    uint8_t CaretWasShown;
    uint8_t Standout;
    uint8_t RowBuffer[142];
    int32_t RowBufferCount;
    int32_t RedrawLock;
    // Nonzero while a host record (and the keys queued behind it) is being
    // taken: the render step waits for its end, so a record draws once.
    int32_t RenderHold;
    int32_t PendingFieldKind;
    te3270_point PendingFieldStart;
    uint8_t FieldPending;
    int32_t FieldIntensity;
    int32_t TextAttrs;
    // 9. Typewriter format state.
    int32_t HomeRow, LeftMargin;
    uint8_t TabStops[160];
    int32_t YaleOptions[7];
    int32_t NumericOverride;
    // 10.
    uint8_t OrderTable[256];
    // 11.
    uint8_t GraphicEscape;
    // 12. Operator indicators.
    int32_t InsertIndicator, SystemLockIndicator, WaitIndicator;
    uint8_t KeyboardLocked;
    // 13. Type-ahead queue.
    int32_t KeyQueue[kTe3270KeyQueueSlots];
    int32_t KeyQueueHead, KeyQueueTail;
    int32_t TypeAheadDisabled;
    // 14. Screen buffers.
    uint8_t HostBuffer[kTe3270Capacity];
    uint8_t CellFlags[kTe3270Capacity];
    uint32_t CellAttrs[kTe3270Capacity];
    // 15. Addresses and change tracking.
    int32_t CursorAddress, BufferAddress;
    int32_t LowestChanged, HighestChanged;
    int32_t AID;
    uint8_t RowChanged[kTe3270MaxScreenRows];
    uint32_t CharAttr;
    int32_t ShownCursor;
    int32_t TerminalReady, ScreenHeld;
    // 16. Keyboard input state.
    uint8_t KeyBuffer[kTe3270KeyBufferBytes];
    uint8_t *KeyRead, *KeyWrite;
    int32_t KeySequence;
    int32_t SpecialRingBell;
    // 17. Host record assembly.
    uint8_t *RecordBuffer;
    int32_t RecordCapacity, RecordFill, RecordConsumed;
    // 18. Mode.
    int32_t In3270, Allow3270;
    // 19. Reply assembly.
    uint8_t ReplyBuffer[kTe3270ReplyBytes];
    uint8_t *ReplyWrite, *ReplySend;
    int32_t AidPending;
    // A complete reply waits in `ReplyBuffer` for room in `OutBuffer`.
    uint8_t ReplyWaiting;
    int32_t InsertMode;
    int32_t RecordComplete;
    int32_t RecordDropping;  // an oversized record is being skipped to its end
    uint8_t OutBuffer[kTe3270OutBytes];
    uint8_t *OutWrite;
    int32_t OutRecordComplete;
    // 20. Keystroke scan state.
    int32_t ScanAtAttribute, ScanProtected;
    // 21.
    uint8_t OrdersSinceData;
    // 22. Output-layer screen size.
    int32_t OutCols, OutRows, OutLastCol, OutLastRow;
    // 23.
    uint8_t CursorErrorShown;
    char TerminalType[128];
    // 24. Keymap state; the tree is owned by the record.
    void *SpaceKey;
    void *KeyMapRoot;
    void *KeyMapNode;
    // 25.
    uint8_t TN3270EHeader;
    uint8_t TN3270EHeaderDue;
    uint8_t SilenceBell;
    // The EBCDIC locale of the conversions: 0 US English, 2 French, 3 German,
    // 7 UK English. Per context, so two sessions convert each with its own.
    int32_t IBMLocale;
};

// Life of the context (te3270_life.cpp).
te3270 *TE3270Init(te3270 *record, pgltagHWND *window);
void TE3270Destroy(te3270 *record);

// Engine entry points (te3270_engine.cpp).
int emu_output(te3270 *te, int model, const uint8_t *data, int count, uint8_t *output, int *sent);
int emu_input(te3270 *te, int key);
void emu_flush_char_queue(te3270 *te);
int emu_changeto(te3270 *te, int model);
void emu_end(te3270 *te, int model);
// A new connection: what the last host left of the keyboard and of the
// records between them goes, so the next host starts as in a new context.
void emu_new_connection(te3270 *te);
int tn3270_output(te3270 *te, const uint8_t *data, int count, int *sent);
int tn3270_input(te3270 *te, int key);
int DataFromNetwork(te3270 *te, const uint8_t *data, int count, int control);
const char *get_ttype(te3270 *te, int model, int extended);
int SetIn3270(te3270 *te, int on, int allowed);
void Init3270(te3270 *te);
void Finish3270(te3270 *te);
void OptInit(te3270 *te);
void set_emulation_screen_sizes(te3270 *te);
void init_term(te3270 *te);
void init_3270(te3270 *te);
void init_ctlr(te3270 *te);
void init_keyboard(te3270 *te);
void init_screen(te3270 *te);
void init_system(te3270 *te);
void loadDefaultColors(te3270 *te);
void tnRGBFillDefault(te3270 *te);
void UpdateDefColors(te3270 *te);
uint32_t GetFGColor(te3270 *te, int slot);
uint32_t GetBGColor(te3270 *te, int slot);
// Keyboard lock of the output layer; the queue waits while it is set.
void kybdlock_set(te3270 *te);
void kybdlock_clr(te3270 *te);

extern const uint32_t ulDefFGColors[13];
extern const uint32_t ulDefBGColors[13];
extern const uint32_t default_TNRGBMap[19];
// Terminal-type names by model number; 0 is "UNKNOWN".
extern const char *const tl32_emulate[5];

// Screen layout (screen_hash.cpp).
const char *ScreenHash(te3270 *te);
int FieldAttributes(te3270 *te, int address);
// A cell holds a field attribute: the byte and the flag both say so.
bool IsFieldAttribute(const te3270 *te, int address);

// Text search over a block-mode screen (ibm_match.cpp).
int IBM_MatchString(int rows, int cols, unsigned short (*cells)[160], int row, int col, const char *text, int row2,
                    int col2);
