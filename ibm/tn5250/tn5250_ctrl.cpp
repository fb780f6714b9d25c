// The 5250 control classes: construction, creation for a window, the text-cell
// window they draw through, and destruction; the 5250 control's entry points
// for the session, the engine's events that draw into the window, local
// output, selection text, the screen hash and the control's settings.
#include "ibm/tn5250_ctrl.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ibm/fws.h"
#include "ibm/ibm_host.h"
#include "src/lib/tcs/tcs_tables.h"
#include "support/md5.h"
#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_objects.h"
#include "src/lib/pgl/pgl_window.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"
#include "support/user_file.h"

#include <unistd.h>

namespace {
// Hosts a 5250 terminal in a text-cell window, in three layers: CIteControl owns the te3270
// context, CFwsCtrl sizes, colours and paints the window, and CTe5250Ctrl adds the session, data
// stream and input objects. Host bytes enter through GotData, collect in the session's record
// buffer and go to the data stream by DoReadMessage; OnData writes cells and queues colour runs,
// which OnRefresh applies. The window numbers its rows from the bottom and the session from the
// top, so methods convert between them. OnCreate needs a window set first; until it has run with
// one, drawing calls return early.
constexpr int kTraceControls = 0x10;

// The user's selection belongs to the screen it was made on: a new screen,
// or new cells from the host, take it off (a drag in progress too) before
// any cell is drawn again, so the inversion never lands on the new text.
void dropSelection(te3270 *te)
{
    // With nothing selected this returns at once, so OnData can afford to call it for every
    // changed cell.
    if (!te->sel_active && !te->tracking)
        return;
    clear_tracking(te);
    TN3270_ClearSelection(te);
}
}  // namespace

// Starting values for a font request. ChangeITEFont replaces only the character set and the face
// name, so height, width, weight and pitch given here also apply to the fonts it picks.
CFontData::CFontData() : flag(1), font{}
{
    TE_Trace(kTraceControls, "CFontData::CFontData()\n");
    font.lfHeight = 15;
    font.lfWidth = 7;
    font.lfWeight = 400;
    font.lfCharSet = 0x80;
    font.lfOutPrecision = 1;
    font.lfClipPrecision = 2;
    font.lfQuality = 3;
    font.lfPitchAndFamily = 0x31;  // fixed pitch, modern family
    std::strcpy(font.lfFaceName, "lucon");
}

CIteControl::CIteControl() : m_pTE(new te3270()) {}

CIteControl::~CIteControl()
{
    // Base destructors run last, so CFwsCtrl's destructor can still pass m_pTE to freestdio before
    // the context goes away here.
    delete m_pTE;
    m_pTE = nullptr;
}

void CIteControl::OnSize(int type, int width, int height) {}

int CIteControl::OnCreate(void *create_record)
{
    return 0;
}

CFwsCtrl::CFwsCtrl()
{
    TE_Trace(kTraceControls, "CFwsCtrl::CFwsCtrl()\n");
}

CFwsCtrl::~CFwsCtrl()
{
    // OnDestroy clears this flag after its own freestdio, so the destructor frees the window text
    // only when OnDestroy has not run.
    if (m_bStdioReady) {
        freestdio(m_pTE);
        m_bStdioReady = false;
    }
    TE_Trace(kTraceControls, "CFwsCtrl::~CFwsCtrl()\n");
}

void CFwsCtrl::OnDestroy()
{
    TE_Trace(kTraceControls, "CFwsCtrl::OnDestroy()\n");
    freestdio(m_pTE);
    m_bStdioReady = false;
}

void CFwsCtrl::OnSetFocus()
{
    fws_do_focus(m_pTE);
}

void CFwsCtrl::OnKillFocus()
{
    fws_undo_focus(m_pTE);
}

// The font that fits the window, when auto-sizing is on.
static void FitFont(te3270 *te)
{
    if (!te->autosize)
        return;
    const int changed = change_to_newfont(te, &te->font_desc, te->font_desc.lfCharSet, 0, 1, te->size_table,
                                          te->autosize_cols, te->enum_proc, te->size_proc);
    // A repaint is asked for only when the font really changed, bit 2 of the state is set and
    // there is a window to invalidate.
    if (changed && (te->state & 2) && te->hwnd)
        PGL_InvalidateRect(te->hwnd, nullptr, 1);
}

// Types 2 and -3 fit the font and hide scroll bars that are no longer needed; the remaining types
// other than 1 just refit the font. Both paths clear suspended before calling sizewnd, which also
// ends the suspension a minimise may have left.
void CFwsCtrl::OnSize(int type, int width, int height)
{
    te3270 *te = m_pTE;
    if (type == 1) {
        // Minimised: nothing is drawn until a size change of another type.
        if (te->suspend_when_iconic)
            te->suspended = 1;
    } else if (type == 2 || type == -3) {
        FitFont(te);
        te->suspended = 1;
        // A visible scroll bar has already been taken out of the client size, so its width is
        // added back to learn the room there would be without it. With a width of 784, no margin
        // and a 16-pixel bar, 800 pixels are available.
        const int available_w = width - te->right_margin + (te->vscroll_on ? te->vscroll_width : 0);
        const int available_h = height - te->top_margin + (te->hscroll_on ? te->hscroll_height : 0);
        // The vertical bar stays while sb_lines is not 0, even if the rows fit. Otherwise 24 rows
        // (last_buf_row 23) of 15 pixels need 360, and the bar goes when available_h is at least
        // that.
        if (te->vscroll_on && te->sb_lines == 0 && (te->last_buf_row + 1) * te->cell_h <= available_h) {
            te->vscroll_on = 0;
            if (te->hwnd)
                PGL_ShowScrollBar(te->hwnd, 1, 0);
        }
        if (te->hscroll_on && (te->last_buf_col + 1) * te->cell_w <= available_w) {
            te->hscroll_on = 0;
            if (te->hwnd)
                PGL_ShowScrollBar(te->hwnd, 0, 0);
        }
        te->suspended = 0;
        sizewnd(te, 0, 0);
    } else {
        te->suspended = 1;
        // If changing the font brings another OnSize before this one returns, the counter is
        // already above 0 and the inner call leaves the font alone, which stops the two from
        // calling each other without end. It goes back to 0 once the layout is done.
        if (te->size_events++ == 0)
            FitFont(te);
        te->suspended = 0;
        sizewnd(te, 0, 0);
        te->size_events = 0;
    }
    if (te->hwnd)
        PGL_UpdateWindow(te->hwnd);
}

int CFwsCtrl::OnCreate(void *create_record)
{
    TE_Trace(kTraceControls, "CFwsCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)\n");
    // No window is not an error: the answer is still 0, but the context stays unprepared and
    // m_bStdioReady is not set, which the drawing methods test.
    if (!m_pWindow)
        return 0;
    te3270 *te = m_pTE;
    tnRGBFillDefault(te);
    te->owner = this;
    te->use_palette = 1;
    te->dc_text_color = 0xFFFFFFFFu;
    te->dc_bk_color = 0xFFFFFFFFu;
    te->hwnd = m_pWindow;
    BlockCaret(0, 0);
    SetColorMode(1);
    CBaseLock(true);
    CaretPos(0, 0, 1);
    PGL_ShowCaret(true);
    SetScrl(24, 80);
    ScrSize(24, 80);
    StdInit(te, m_pWindow);
    // Readiness is taken from the text buffer and not from a result of StdInit; when the buffer is
    // null, OnData, OnRefresh and the other guarded calls do nothing.
    m_bStdioReady = te->text_buf != nullptr;
    te->sel_point.x = -1;
    return 0;
}

void CFwsCtrl::OnSysColorChange()
{
    te3270 *te = m_pTE;
    // Colour mode 1 does not follow the system colours, so a change of them leaves the pens, the
    // brush and the screen as they are.
    if (te->color_mode == 1)
        return;
    te->bg_color = PGL_GetSysColor(5);
    te->fg_color = PGL_GetSysColor(8);
    // The drawing context may be null. Pens and brush are rebuilt all the same, and only the calls
    // that select them or set colours on the context are skipped. fws_release below ends what
    // fws_prime begins here.
    pgltagHWND *dc = fws_prime(te);
    if (te->gap || te->gap_pen_fg || te->gap_pen_bg) {
        if (te->gap_pen_fg)
            PGL_DeleteObject(te->gap_pen_fg);
        if (te->gap_pen_bg)
            PGL_DeleteObject(te->gap_pen_bg);
        te->gap_pen_fg = te->gap ? PGL_CreatePen(0, te->gap, te->fg_color) : nullptr;
        te->gap_pen_bg = te->gap ? PGL_CreatePen(0, te->gap, te->bg_color) : nullptr;
        // The gap is drawn with both pens or not at all: if either could not be made, or the gap
        // is 0, the other is deleted and both pointers and the gap are cleared, so no later call
        // meets half a pair.
        if (te->gap_pen_fg && te->gap_pen_bg) {
            if (dc) {
                PGL_SelectObject(dc, te->gap_pen_fg);
                PGL_SelectObject(dc, te->gap_pen_bg);
            }
            te->gap_pen_is_bg = 1;
        } else {
            if (te->gap_pen_fg)
                PGL_DeleteObject(te->gap_pen_fg);
            if (te->gap_pen_bg)
                PGL_DeleteObject(te->gap_pen_bg);
            te->gap = 0;
            te->gap_pen_fg = te->gap_pen_bg = nullptr;
        }
    }
    te->dc_text_color = te->fg_color;
    te->dc_bk_color = te->bg_color;
    if (te->bk_brush)
        PGL_DeleteObject(te->bk_brush);
    // The brush is built from dc_bk_color, so it has to follow the assignment above; the old one
    // is deleted first because the pointer is its only record here.
    te->bk_brush = PGL_CreateSolidBrush(te->dc_bk_color);
    if (dc) {
        PGL_SetTextColor(dc, te->dc_text_color);
        PGL_SetBkColor(dc, te->dc_bk_color);
    }
    fws_release(te);
    update_screen_now(te);
}

void CFwsCtrl::GetCellSize(int *width, int *height)
{
    if (width)
        *width = m_pTE->cell_w;
    if (height)
        *height = m_pTE->cell_h;
}

void CFwsCtrl::OnPaint(pgltagHWND *dc)
{
    stdiopaint(m_pTE, dc, nullptr);
}

int CFwsCtrl::GetColumns()
{
    return m_pTE ? m_pTE->scr_cols : 0;
}

int CFwsCtrl::GetRows()
{
    return m_pTE ? m_pTE->scr_rows : 0;
}

void CFwsCtrl::Redraw()
{
    if (m_pTE->hwnd)
        PGL_InvalidateRect(m_pTE->hwnd, nullptr, 1);
}

void CFwsCtrl::EraseAttrColors()
{
    // Prime and Release bracket the loop, so the colour resets of all rows share one preparation
    // of the window instead of one per row.
    Prime();
    for (int row = 0; row < m_pTE->scr_rows; ++row)
        ResetColor(row, 0, m_pTE->scr_cols);
    Release();
}

CTe5250Ctrl::CTe5250Ctrl()
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::CTe5250Ctrl()\n");
}

CTe5250Ctrl::~CTe5250Ctrl()
{
    _cleanup();
    TE_Trace(kTraceControls, "CTe5250Ctrl::~CTe5250Ctrl()\n");
}

// Input goes before the data stream and the stream before the session, the reverse of the order in
// OnCreate, because each was constructed with the ones before it. The code-page tables come last,
// as the session holds plain pointers to them.
void CTe5250Ctrl::_cleanup()
{
    // Runs from OnDestroy and again from the destructor: each pointer is
    // released once and then null.
    delete m_pInput;
    delete m_pDataStream;
    delete m_pSession;
    m_pSession = nullptr;
    m_pDataStream = nullptr;
    m_pInput = nullptr;
    if (m_pCodePage)
        TCSFreeTbl(m_pCodePage);
    delete[] m_pReverseCodePage;
    m_pCodePage = nullptr;
    m_pReverseCodePage = nullptr;
}

void CTe5250Ctrl::OnDestroy()
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::OnDestroy()\n");
    CFwsCtrl::OnDestroy();
    _cleanup();
}

int CTe5250Ctrl::OnCreate(void *create_record)
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::OnCreate(LPCREATESTRUCT lpCreateStruct)\n");
    // Only -1 from the base class is a failure. A return of 0 can also mean that there was no
    // window, hence the separate test of m_pWindow before the session is built.
    if (CFwsCtrl::OnCreate(create_record) == -1)
        return -1;
    if (!m_pWindow)
        return 0;
    m_bLastEOR = 0;
    // The order is fixed by the constructors: the data stream takes the session, and the input
    // takes both.
    m_pSession = new CSesStruct(this);
    m_pDataStream = new CDataStream(m_pSession);
    m_pInput = new CInput(m_pSession, *m_pDataStream);
    assert(m_pSession->GetEventTarget() == this && m_pDataStream->GetEventTarget() == this &&
           m_pInput->GetEventTarget() == this);
    m_pSession->ChangeEmulation();
    OnNewfont(&m_DisplayFont);
    NewFgc(0xFFFFFFFFu);
    NewBgc(0xFF000000u);
    BlockCaret(1, 0);
    PGL_ShowCaret(true);
    // The base class has set the window to 24 by 80; this brings it to the size the session holds
    // after ChangeEmulation.
    OnResizeTE();
    return 0;
}

void CTe5250Ctrl::OnLock(bool system)
{
    // The system holds the keyboard, or an operator error does until reset.
    std::snprintf(m_pTE->StatusText, sizeof m_pTE->StatusText, "%s", system ? "X SYSTEM" : "X II");
    _paintStatus();
}

void CTe5250Ctrl::OnUnlock()
{
    m_pTE->StatusText[0] = 0;
    _paintStatus();
}

void CTe5250Ctrl::_paintStatus()
{
    te3270 *te = m_pTE;
    if (!m_bStdioReady || te->suspended)
        return;
    if (te->hwnd) {
        // The status area, the two cell rows at the client's bottom, is
        // painted again now and at the next paint.
        pgltagRECT area{};
        PGL_GetClientRect(te->hwnd, &area);
        // The area is measured up from the client's bottom edge: with a bottom of 390 and cells 15
        // pixels high, it starts at 360.
        area.top = area.bottom - 2 * te->cell_h;
        PGL_InvalidateRect(te->hwnd, &area, 1);
    }
    ::_paintStatus(te);
}
int CTe5250Ctrl::ProcessKey(int key)
{
    return m_pInput ? m_pInput->ProcessKey(static_cast<unsigned>(key)) : 0;
}

// The hash covers only where the attributes are, not the text or the attribute values, so two
// screens with the same field layout hash alike. Attributes at 0 and 81 feed "0 0" and then "1
// 81". Without a session the result is the hash of no data.
const char *CTe5250Ctrl::ScreenHash()
{
    // Every attribute cell in order, as "count address"; the text lives in
    // the control until the next call.
    TAV_MD5_CTX md5;
    Tav_MD5_Init(&md5);
    if (m_pSession && m_pSession->m_CharBuffer) {
        int found = 0;
        // m_LastAddress is itself a valid cell, so the loop includes it.
        for (int a = 0; a <= m_pSession->m_LastAddress; ++a) {
            if (!IsDisplayAttribute(m_pSession->m_CharBuffer[a]))
                continue;
            TE_Trace(0x8000, "ScreenHash: Found field at %d\n", a);
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%d %d", found++, a);
            Tav_MD5_Update(&md5, text, static_cast<size_t>(n));
        }
    }
    Tav_MD5_Final(&md5);
    Tav_MD5_Hexstring(&md5, m_Hash);
    return m_Hash;
}

// Feeds a stored capture through the same path as host data: the bytes are appended at the record
// cursor and handed on as one complete record. The answer is 0 whether or not the file could be
// read.
int CTe5250Ctrl::_ReplayCapture(const char *path)
{
    if (!path || !m_pSession || !m_pDataStream || !m_pSession->m_RecordBuffer)
        return 0;
    // A regular file only: a named pipe given as the capture cannot hold the
    // window's thread in its open.
    UserFileCheck check;
    int fd = UserFileOpenRead(path, UserFileRules(), check);
    FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        // When fdopen fails it does not take over the descriptor, so it must be closed here; after
        // success fclose closes both.
        if (fd >= 0)
            close(fd);
        return 0;
    }
    CSesStruct &s = *m_pSession;
    if (!s.m_RecordCursor)
        s.m_RecordCursor = s.m_RecordBuffer;
    // At most what the record buffer holds.
    const size_t room = static_cast<size_t>(s.m_RecordBuffer + CSesStruct::kRecordBufferSize - s.m_RecordCursor);
    s.m_RecordCursor += std::fread(s.m_RecordCursor, 1, room, f);
    std::fclose(f);
    m_bLastEOR = 1;
    DoReadMessage(true);
    return 0;
}
void CTe5250Ctrl::SetITEScreenSize(int rows, int cols)
{
    // The size can be set through this call only while SetNotAnEmulator is on; otherwise the
    // request is ignored.
    if (m_bNotAnEmulator)
        SetEmulatorSize(rows, cols);
}

void CTe5250Ctrl::SetEmulatorSize(int rows, int cols)
{
    // A size the screen buffers cannot hold is refused.
    if (rows < 1 || cols < 1 || rows > 255 || cols > 255)
        return;
    // The context keeps the size even when there is no session yet. With one, the session's size
    // is set before ChangeEmulation and the window is resized last, because OnResizeTE reads
    // m_CurSize.
    m_pTE->ScreenRows = rows;
    m_pTE->ScreenCols = cols;
    if (!m_pSession)
        return;
    m_pSession->m_CurSize = {cols, rows};
    m_pSession->ChangeEmulation();
    OnResizeTE();
}

// Switching on resets the session to its model's size, drops any partly collected record and
// blanks the screen, but only on the change from off to on. Switching off clears the flag and
// leaves size and screen alone.
void CTe5250Ctrl::SetNotAnEmulator(bool on)
{
    if (!on) {
        m_bNotAnEmulator = 0;
        return;
    }
    if (m_bNotAnEmulator)
        return;
    if (m_pSession) {
        m_pSession->m_CurSize = SizeTable[m_ModelIndex >= 0 && m_ModelIndex < 3 ? m_ModelIndex : 2];
        m_pSession->ChangeEmulation();
        m_pSession->m_RecordCursor = m_pSession->m_RecordBuffer;
    }
    OnEraseScreen();
    m_bNotAnEmulator = 1;
}
// Only the first byte of each string is used, and a null pointer leaves that character as it was.
// An empty string sets the character to 0.
void CTe5250Ctrl::SetIBMChars(const char *dbcsStart, const char *dbcsEnd, const char *blank)
{
    if (dbcsStart)
        m_pTE->dbcs_start_char = static_cast<unsigned char>(dbcsStart[0]);
    if (dbcsEnd)
        m_pTE->dbcs_end_char = static_cast<unsigned char>(dbcsEnd[0]);
    if (blank)
        m_pTE->blank_char = static_cast<unsigned char>(blank[0]);
}

// Kind 0 sets the text font, 1 the APL font and 2 the Asian font; another kind stores nothing.
// Whatever the kind, the window font is then requested again with the text font's name, so a null
// name can be passed just to reapply the current fonts.
int CTe5250Ctrl::ChangeITEFont(const char *name, int kind)
{
    te3270 *te = m_pTE;
    if (name) {
        if (kind == 0)
            set_system_font_name(te, name);
        else if (kind == 1)
            set_apl_font_name(te, name);
        else if (kind == 2)
            set_asian_font_name(te, name);
    }
    if (!te->text_font_name)
        set_system_font_name(te, "Lucida Console");
    CFontData data;
    data.font.lfCharSet = 0;
    std::snprintf(data.font.lfFaceName, sizeof data.font.lfFaceName < 64 ? sizeof data.font.lfFaceName : 64, "%s",
                  te->text_font_name ? te->text_font_name : "");
    OnNewfont(&data);
    return 0;
}

void CTe5250Ctrl::OnNewfont(const CFontData *data)
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::OnNewfont(CFontData *data)\n");
    if (!data || !m_bStdioReady)
        return;
    // The column count comes from the session when there is one, since the window may not have
    // taken the session's size yet.
    const int columns = m_pSession ? m_pSession->m_CurSize.columns : m_pTE->scr_cols;
    fws_newfontIndirectBasicEx(m_pTE, &data->font, data->font.lfCharSet, data->flag, m_pTE->autosize, m_pTE->size_table,
                               columns, m_pTE->enum_proc, m_pTE->size_proc);
}
int CTe5250Ctrl::GetFontSmoothing()
{
    return m_pTE->font_smoothing;
}
void CTe5250Ctrl::SetFontSmoothing(int smoothing)
{
    m_pTE->font_smoothing = smoothing;
    if (smoothing >= 0 && smoothing <= 2)
        m_pTE->font_desc.lfQuality = 3;
}
void CTe5250Ctrl::SelectionUp(int x, int y)
{
    EndSelection(x, y);
}
// Finds the run of non-space cells around a column and gives its first and last column, both
// inclusive. With "ABC" in columns 2 to 4, column 3 gives 2 and 4. On false, which a blank or
// invalid cell gives, the outputs are not written.
bool CTe5250Ctrl::WordAt(int buffer_row, int col, int *first, int *last)
{
    te3270 *te = m_pTE;
    const int last_col = te->scr_cols - 1;
    if (!fws_cell_valid(te, buffer_row, col) || col > last_col)
        return false;
    auto blank = [&](int c) { return *fws_text_cell(te, buffer_row, c) == ' '; };
    if (blank(col))
        return false;
    int start = col;
    while (start > 0 && !blank(start - 1))
        --start;
    // To the screen's last column, so that words on wide screens come whole.
    int end = col;
    while (end < last_col && !blank(end + 1))
        ++end;
    *first = start;
    *last = end;
    return true;
}

void CTe5250Ctrl::SelectWord(unsigned flags, int x, int y)
{
    te3270 *te = m_pTE;
    if (!m_bStdioReady)
        return;
    const int col = fws_x_to_cp(te, x), row = fws_y_to_cp(te, y);
    int first, last;
    if (!WordAt(row, col, &first, &last))
        return;
    // The cells' own pixels: the view may be scrolled sideways.
    const int left = cp_to_x(te, first), after = cp_to_x(te, last + 1);
    fws_startselection(te, pgltagPOINT{left, y}, 0);
    fws_updateselection(te, pgltagPOINT{after, y});
    fws_endselection(te, pgltagPOINT{after, y});
}

void CTe5250Ctrl::UpdateDefaultBackground()
{
    if (!m_pSession)
        return;
    auto run = std::make_unique<EVENTDATA>();
    const int columns = m_pSession->m_CurSize.columns;
    // A negative buffer address counts as 0, which becomes column 1, row 1 in the 1-based run.
    const int address = std::max(m_pSession->m_BufferAddress, 0);
    pgltagPOINT at{};
    internal_address_to_tn5250ex(&at, columns, address);
    run->col = at.x;
    run->row = at.y;
    m_Color.GetBackground(run->attr);
    // The flags are assigned, not added to, so the run carries the default-background flag alone;
    // OnData sees it and passes the background to NewBgc.
    run->attr.flags = CColor::kDefaultBackground;
    OnData(*run);
}
// An address for which the session finds no field counts as protected, and so does every address
// before there is a session.
bool CTe5250Ctrl::IsProtectedField(int address)
{
    return !m_pSession || !m_pSession->GetField(address);
}
int CTe5250Ctrl::GetCurrentAddress()
{
    return m_pSession ? m_pSession->m_BufferAddress : -1;
}
void CTe5250Ctrl::OnFireRowColChanged()
{
    _paintStatus();
}
void CTe5250Ctrl::CursorBlink()
{
    caret_blink(m_pTE);
}
void CTe5250Ctrl::OnDestructiveBackspaceChanged()
{
    m_pTE->BackspaceErases = m_bDestructiveBackspace;
}
// Emulation numbers 24, 23, 22 stand for model indexes 0, 1, 2.
int CTe5250Ctrl::GetEmulation()
{
    return 24 - m_ModelIndex;
}

// An unknown number or the model already in use changes nothing. The index is stored even without
// a session, and OnConnect reads it again to choose the screen size.
void CTe5250Ctrl::SetEmulation(int emulation)
{
    if (emulation < 22 || emulation > 24 || 24 - emulation == m_ModelIndex)
        return;
    m_ModelIndex = 24 - emulation;
    if (m_pSession) {
        m_pSession->m_CurSize = SizeTable[m_ModelIndex];
        m_pSession->ChangeEmulation();
    }
    m_bLastEOR = 0;
}

int CTe5250Ctrl::GetNetPort()
{
    return m_pSession ? m_pSession->m_NetPort : 0;
}
void CTe5250Ctrl::SetNetPort(int port)
{
    if (m_pSession)
        m_pSession->m_NetPort = port;
}
const char *CTe5250Ctrl::GetNode()
{
    return m_pSession ? m_pSession->m_Node.c_str() : "";
}
void CTe5250Ctrl::SetNode(const char *node)
{
    if (m_pSession)
        m_pSession->m_Node = node ? node : "";
}
int CTe5250Ctrl::GetConnectionType()
{
    return m_ConnectionType;
}

// Accepts 0, 4 and 8; another value is traced and leaves the old type in place. The type is kept
// twice, in the control and in the context, and the two must change together.
void CTe5250Ctrl::SetConnectionType(int type)
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::SetConnectionType(int nNewValue) %d\n", type);
    if (type != 0 && type != 4 && type != 8) {
        TE_Trace(kTraceControls, "CTe5250Ctrl::SetConnectionType: %d refused\n", type);
        return;
    }
    m_ConnectionType = type;
    m_pTE->ConnectionType = type;
}

bool CTe5250Ctrl::GetShowAttributes()
{
    return m_bShowAttributes != 0;
}
void CTe5250Ctrl::SetShowAttributes(bool on)
{
    // The redraw sends the whole screen again, so it is skipped when the setting does not change.
    if ((m_bShowAttributes != 0) == on)
        return;
    m_bShowAttributes = on ? 1 : 0;
    Redraw();
}

int CTe5250Ctrl::Connect()
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::Connect()\n");
    return -1;
}

void CTe5250Ctrl::Cls()
{
    fws_clearscreen(m_pTE);
    OnEraseScreen();
    if (!m_pSession || !m_pDataStream || !m_pSession->m_RecordBuffer)
        return;
    // Clear Unit, then Write to Display unlocking the keyboard.
    static const uint8_t kClear[16] = {0x00, 0x10, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00,
                                       0x00, 0x03, 0x04, 0x40, 0x04, 0x11, 0x00, 0x18};
    // The record is built in place of anything collected so far, and the cursor is put behind its
    // 16 bytes as if they had just arrived. DoReadMessage(true) then treats them as a complete
    // host record.
    std::memcpy(m_pSession->m_RecordBuffer, kClear, sizeof kClear);
    m_pSession->m_RecordCursor = m_pSession->m_RecordBuffer + sizeof kClear;
    DoReadMessage(true);
}

void CTe5250Ctrl::Display(const char *text)
{
    if (!text || !*text || !m_bStdioReady)
        return;
    fws_puts(m_pTE, text, static_cast<int>(std::strlen(text)), 1);
}
std::string CTe5250Ctrl::GetCodepageFile()
{
    return ibm_host_codepage_path(m_pTE, 1);
}

int CTe5250Ctrl::SetEmInCP(const char *file, const char *name)
{
    const std::string table_name = name ? name : "";
    // The name must have something before the 8-character ending, so ".unicode" alone is not
    // accepted as a table name.
    const bool unicode = table_name.size() > 8 && table_name.compare(table_name.size() - 8, 8, ".unicode") == 0;
    auto forget = [this]() {
        // The session keeps bare pointers to both tables. They are cleared before the tables are
        // freed, so that the session cannot be left pointing at released memory.
        if (m_pSession)
            m_pSession->m_UnicodeTable = m_pSession->m_ReverseTable = nullptr;
    };
    if (file && !*file && !table_name.empty() && !unicode) {
        forget();
        TE_Trace(0x40, "%s: This platform cannot merge a codepage string\n", "SetEmInCP");
        return -1;
    }
    // Any other name without the ending is refused and the tables in use stay attached to the
    // session, unlike the case above, which detaches them.
    if (!unicode)
        return -1;
    const std::string path = file && *file ? std::string(file) : GetCodepageFile();
    // Loaded beside the table in use, which stays when the name is no table
    // of the file: the stand-in for a missing table maps every code to 0,
    // which would blank the screen and refuse every typed character. A
    // character session's page name ("STD 437 MS-DOS Latin US") reaches
    // here whenever a configuration is switched to 5250.
    auto *fresh = static_cast<uint16_t *>(std::malloc(TCSTableSize(TCS_UNICODE_TABLE)));
    if (!fresh || cpload(TCS_UNICODE_TABLE, path.c_str(), table_name.c_str(), fresh) != 0) {
        std::free(fresh);
        TE_Trace(TRACE_ERRORS, "SetEmInCP: no code page \"%s\" in %s; the code page in use stays\n", table_name.c_str(),
                 path.empty() ? "(no code-page file)" : path.c_str());
        return -1;
    }
    forget();
    if (m_pCodePage)
        TCSFreeTbl(m_pCodePage);
    m_pCodePage = fresh;
    delete[] m_pReverseCodePage;
    // Character to byte code: the first code that gives each character.
    m_pReverseCodePage = new uint16_t[65536]();
    // If codes 0x40 and 0x41 both gave U+0020, 0x40 would be stored and 0x41 skipped, since the
    // entry is no longer 0. An entry of 0 also marks a character that has no code, so a lookup
    // cannot tell that from code 0.
    for (int i = 0; i < 65536; ++i)
        if (m_pReverseCodePage[m_pCodePage[i]] == 0)
            m_pReverseCodePage[m_pCodePage[i]] = static_cast<uint16_t>(i);
    if (m_pSession) {
        m_pSession->m_UnicodeTable = m_pCodePage;
        m_pSession->m_ReverseTable = m_pReverseCodePage;
    }
    return 0;
}
void CTe5250Ctrl::DisplayNL(const char *text)
{
    Display(text);
    Display("\r\n");
}

// The session goes over all its cells first, then OnRefresh applies the colour runs queued by
// OnData, and only then is the window invalidated, so the repaint finds both text and colours in
// place.
void CTe5250Ctrl::Redraw()
{
    if (m_pSession && m_pSession->m_CharBuffer)
        m_pSession->ProcessCharBuffer(0, m_pSession->m_LastAddress);
    OnRefresh();
    CFwsCtrl::Redraw();
}
// Width and height choose the source: both -1 take the whole screen, either being 0 takes the
// user's selection rectangle, and other values take a block at the 1-based column and row. Rows
// are counted from the top here and turned into the window's bottom-up rows when cells are read.
std::string CTe5250Ctrl::GetSelection_(int column, int row, int width, int height, int unused)
{
    te3270 *te = m_pTE;
    if (!te->text_buf)
        return {};
    const int last_row = te->scr_rows - 1, last_col = te->scr_cols - 1;
    int start_row, start_col;
    if (width == -1 && height == -1) {
        start_row = start_col = 0;
        height = last_row + 1;
        width = last_col + 1;
    } else if (width == 0 || height == 0) {
        const pgltagRECT &r = te->sel_rect;
        start_row = last_row - fws_y_to_cp(te, r.top);
        // The bottom edge is exclusive. On 24 rows, a top in window row 23 and a bottom in window
        // row 20 give start row 0 and a height of 3.
        height = last_row - fws_y_to_cp(te, r.bottom) - start_row;
        start_col = fws_x_to_cp(te, r.left);
        width = fws_x_to_cp(te, r.right) - start_col;
    } else {
        start_row = row - 1;
        start_col = column - 1;
    }
    if (height <= 0 || width <= 0 || start_row < 0 || start_col < 0 || start_row > last_row || start_col > last_col)
        return {};
    // A block reaching past the screen is cut to what is left: 10 rows from row index 22 of 24
    // become 2.
    height = std::min(height, last_row - start_row + 1);
    width = std::min(width, last_col - start_col + 1);
    std::string text;
    for (int r = start_row; r < start_row + height; ++r) {
        for (int c = start_col; c < start_col + width; ++c) {
            const int buffer_row = last_row - r;
            text.push_back(
                fws_cell_valid(te, buffer_row, c) ? static_cast<char>(*fws_text_cell(te, buffer_row, c) & 0xFF) : ' ');
        }
        // With two or more rows each one ends in a line break, the last included; a single row
        // gets none, so a word can be pasted without a trailing break.
        if (height >= 2)
            text += "\r\n";
    }
    return text;
}

const char *CTe5250Ctrl::GetSelection(int column, int row, int width, int height, int unused)
{
    // The string is kept in the control because the caller gets only a pointer; the next call
    // replaces the text and the old pointer must no longer be used.
    m_Selection = GetSelection_(column, row, width, height, unused);
    return m_Selection.c_str();
}
void CTe5250Ctrl::DisplayAttr(int attribute, int row, int column, const char *text)
{
    if (!m_pSession || !m_pDataStream || !m_pSession->m_RecordBuffer)
        return;
    uint8_t *r = m_pSession->m_RecordBuffer;
    static const uint8_t kHead[16] = {0,    0,    0x12, 0xA0, 0x00, 0x00, 0x04, 0x00,
                                      0x00, 0x03, 0x04, 0x11, 0x00, 0x18, 0x11};
    // Only 15 of the 16 bytes are copied; the row, column and attribute follow directly, so the
    // text starts at offset 18.
    std::memcpy(r, kHead, 15);
    int n = 15;
    r[n++] = static_cast<uint8_t>(row);
    r[n++] = static_cast<uint8_t>(column);
    r[n++] = static_cast<uint8_t>(attribute);
    // Text that would not fit the record buffer is cut.
    for (const char *p = text ? text : ""; *p && n < CSesStruct::kRecordBufferSize; ++p)
        r[n++] = static_cast<uint8_t>(asc_ebc(static_cast<unsigned char>(*p)));
    // The total length goes in front, high byte first, once the text is known. "HELLO" makes 23
    // bytes, stored as 0 and 23; a record of 300 bytes would store 1 and 44.
    r[0] = static_cast<uint8_t>(n >> 8);
    r[1] = static_cast<uint8_t>(n);
    m_pSession->m_RecordCursor = r + n;
    DoReadMessage(true);
}

void CTe5250Ctrl::DebugPrintBuffer()
{
    TE_Trace(kTraceControls, "CTe5250Ctrl::DebugPrintBuffer()\n");
}
// 1-based, rows from the top, from the window's caret.
int CTe5250Ctrl::GetCaretRow()
{
    // The caret's row counts from the bottom: on 24 rows, 23 is the top line and gives 1.
    return m_pTE ? m_pTE->scr_rows - fws_gety(m_pTE) : 0;
}
int CTe5250Ctrl::GetCaretCol()
{
    return m_pTE ? fws_getx(m_pTE) + 1 : 1;
}

// Collects host bytes in the session's record buffer and lets the data stream work on them after
// each piece. A record may come in several pieces, with end_of_record true on the last, and a
// piece of length 0 can still end a record.
void CTe5250Ctrl::GotData(const uint8_t *bytes, int length, bool end_of_record)
{
    m_bLastEOR = end_of_record ? 1 : 0;
    if (!m_pSession || !m_pDataStream || !m_pSession->m_RecordBuffer)
        return;
    CSesStruct &s = *m_pSession;
    // Data before any connect: the screen is cleared first.
    if (length > 0 && !s.m_RecordCursor)
        Cls();
    unsigned char *start = s.m_RecordBuffer;
    // A cursor that is null or outside the buffer is set back to the start, because the room left
    // and the copy below are both worked out from it.
    if (!s.m_RecordCursor || s.m_RecordCursor < start || s.m_RecordCursor > start + CSesStruct::kRecordBufferSize)
        s.m_RecordCursor = start;
    if (m_bDroppingRecord) {
        // The rest of a record that did not fit: a cut record would be misread.
        if (end_of_record)
            m_bDroppingRecord = false;
        s.m_RecordCursor = start;
        return;
    }
    const long room = start + CSesStruct::kRecordBufferSize - s.m_RecordCursor;
    if (length < 0 || length > room) {
        TE_Trace(0x100040, "GotData: a record longer than %d bytes is dropped\n", CSesStruct::kRecordBufferSize);
        // If the piece that did not fit also ended its record, nothing of it is still to come and
        // the next call starts a new record. Otherwise the pieces up to the next end of record are
        // skipped too. A negative length is handled the same way.
        m_bDroppingRecord = !end_of_record;
        s.m_RecordCursor = start;
        return;
    }
    if (length > 0)
        std::memcpy(s.m_RecordCursor, bytes, static_cast<size_t>(length));
    s.m_RecordCursor += length;
    DoReadMessage(end_of_record);
}

void CTe5250Ctrl::DoReadMessage(bool end_of_record)
{
    if (m_pDataStream)
        m_pDataStream->DoReadMessage(end_of_record ? 1 : 0);
}

// Sends one piece of a record and then reports it through OnRecordSent. The answer is 0 in every
// case, so it says nothing about delivery.
int CTe5250Ctrl::SendOut(const uint8_t *bytes, int length, bool end_of_record)
{
    bcomout(bytes, length, end_of_record);
    OnRecordSent();
    return 0;
}

void CTe5250Ctrl::bcomout(const uint8_t *bytes, int length, bool end_of_record)
{
    static const uint8_t kEndOfRecord[2] = {0xFF, 0xEF};  // IAC EOR
    ibm_host_send(m_pTE, bytes, length);
    // The marker goes out raw because its 0xFF has to reach the host as a Telnet command; the data
    // takes the ordinary send, where a 0xFF byte is doubled.
    if (end_of_record)
        ibm_host_send_raw(m_pTE, kEndOfRecord, 2);
}

void CTe5250Ctrl::OnMoveCursor(int address)
{
    if (!m_pSession || address < 0)
        return;
    // The caret itself moves at the next refresh.
    const int columns = m_pSession->m_CurSize.columns;
    // On 80 columns and 24 rows, address 85 gives column 5 and row 24 - (85 / 80 + 1) = 22,
    // counted from the bottom.
    m_CaretCol = address % columns;
    m_CaretRow = m_pSession->m_CurSize.rows - (address / columns + 1);
}

void CTe5250Ctrl::OnEraseScreen()
{
    if (m_bStdioReady) {
        // The selection is taken off while its cells are still there, before colours and text are
        // cleared.
        dropSelection(m_pTE);
        EraseAttrColors();
        fws_clearscreen(m_pTE);
        fws_setattr(m_pTE, 0);
    }
    // Runs queued for the old text would otherwise colour the blank screen at the next refresh.
    // They are dropped even when the window has no text buffer.
    m_ColorRuns.clear();
}

void CTe5250Ctrl::OnBeep()
{
    if (!m_pTE->SilenceBell)
        winmessagebeep();
}

void CTe5250Ctrl::OnResizeTE()
{
    if (!m_pSession || !m_bStdioReady)
        return;
    const int columns = m_pSession->m_CurSize.columns, rows = m_pSession->m_CurSize.rows;
    // With the size unchanged the history and scroll settings are left alone, so this can be
    // called on every connect.
    if (GetColumns() == columns && GetRows() == rows)
        return;
    // The window grows its history by the rows beyond 24, then takes the size.
    ScrSize(24, 80);
    // A model of 27 rows adds 3 lines of history.
    SetScrollBackLines(rows - 24);
    ScrSize(rows, columns);
    SetScrl(rows, columns);
}

void CTe5250Ctrl::OnConnect()
{
    if (!m_pSession)
        return;
    m_pSession->m_CurSize = SizeTable[m_ModelIndex >= 0 && m_ModelIndex < 3 ? m_ModelIndex : 2];
    // The keyboard waits for the new host, as in a new session: an operator
    // error or a system request the last host left would keep the new
    // host's unlock from freeing it.
    m_pSession->m_KeyboardState = CSesStruct::kLocked;
    m_pSession->m_SavedKeyboardState = 0;
    m_pSession->ChangeEmulation();
    m_pSession->m_RecordCursor = m_pSession->m_RecordBuffer;
    // A record half dropped on the old connection would otherwise swallow the first record of the
    // new host.
    m_bDroppingRecord = false;
    OnEraseScreen();
    OnResizeTE();
}

// Writes a run of characters into the window's cells and queues its colours. Only text and
// attribute bits are stored here; the colours wait in m_ColorRuns until OnRefresh calls
// SetAttrColors.
void CTe5250Ctrl::OnData(const EVENTDATA &data)
{
    te3270 *te = m_pTE;
    if (!m_bStdioReady || !te->text_buf)
        return;
    // The background is handled before the tests for an empty run, so a run without characters can
    // still change the default background.
    if (data.attr.flags & CColor::kDefaultBackground)
        NewBgc(data.attr.bg);
    if (data.count == 0 || data.row < 1 || data.col < 1)
        return;
    const int columns = m_pSession ? m_pSession->m_CurSize.columns : te->scr_cols;
    // A run goes on over row ends, as the cells of the session record do;
    // cells the window does not have are left out.
    const long first = static_cast<long>(data.row - 1) * columns + data.col - 1;
    const uint8_t attr = WindowAttribute(data.attr.flags, m_bFieldDots);
    for (int i = 0; i < data.count; ++i) {
        const long address = first + i;
        const int row = static_cast<int>(address / columns) + 1;
        const int col = static_cast<int>(address % columns);
        const int window_row = te->scr_rows - row;  // the window keeps its rows bottom-up
        // Later addresses lie further down still, so the run ends here; a cell too far to the
        // right is only skipped, because the run may go on in the next row.
        if (window_row < 0)
            break;
        if (col >= te->scr_cols || !fws_cell_valid(te, window_row, col))
            continue;
        // The engine sends the whole screen after most records; only the
        // cells that change are drawn again.
        uint16_t *cell_text = fws_text_cell(te, window_row, col);
        uint8_t *cell_attr = fws_attr_cell(te, window_row, col);
        // The FWS_ATTR_NODE bit belongs to the cell and not to the host's run, so it is kept from
        // the old attribute; the other bits are replaced.
        const auto now = static_cast<uint8_t>((*cell_attr & FWS_ATTR_NODE) | attr);
        if (*cell_text == data.chars[i] && *cell_attr == now)
            continue;
        dropSelection(te);
        *cell_text = data.chars[i];
        *cell_attr = now;
        fws_mark_changed(te, window_row, col, window_row, col);
    }
    // The run is queued even if no character changed, since its colours may differ from those
    // shown.
    m_ColorRuns.push_back({data.col, data.row, data.count, data.attr.fg, data.attr.bg, data.attr.flags});
}

// Maps the engine's flags to the window's attribute bits. Blink is shown as italic, and the column
// separator needs dots as well: OnData passes the m_bFieldDots setting, while OnKeypress passes
// true.
uint8_t CTe5250Ctrl::WindowAttribute(int flags, bool dots)
{
    uint8_t attr = 0;
    if (flags & CColor::kReverse)
        attr |= FWS_ATTR_REVERSE;
    if (flags & CColor::kUnderline)
        attr |= FWS_ATTR_UNDERLINE;
    if (flags & CColor::kBlink)
        attr |= FWS_ATTR_ITALIC;
    if ((flags & CColor::kColumnSeparator) && dots)
        attr |= FWS_ATTR_SHOW_BLANKS;
    return attr;
}

void CTe5250Ctrl::OnKeypress(const KEYDATA &key)
{
    if (!m_bStdioReady || !m_pSession || key.row < 1 || key.col < 1)
        return;
    fws_setattr(m_pTE, WindowAttribute(key.flags, true));
    m_CaretCol = key.col - 1;
    m_CaretRow = m_pSession->m_CurSize.rows - key.row;
    if (m_CaretRow < 0)
        return;
    // The caret is set before the write because the text goes to where the caret stands, and set
    // again afterwards so that it ends on the key's own cell.
    CaretPos(m_CaretCol, m_CaretRow, 0);
    // One 16-bit code per key; a wide character between the shift codes.
    uint16_t text[3];
    int count = 0;
    if (key.dbcs || (key.ch >= 256 && key.kind == 4)) {
        text[count++] = 0x0E;
        text[count++] = key.ch;
        text[count++] = 0x0F;
    } else {
        text[count++] = static_cast<uint16_t>(key.ch & 0xFF);
    }
    // The length is given in bytes, so the number of 16-bit codes is doubled: 2 for a plain key, 6
    // for a wide one.
    fws_puts_uc16(m_pTE, text, count * 2, 0);
    CaretPos(m_CaretCol, m_CaretRow, 0);
    PGL_ShowCaret(true);
}

void CTe5250Ctrl::SetAttrColors()
{
    te3270 *te = m_pTE;
    const int columns = te->scr_cols, rows = te->scr_rows;
    for (const CColorRun &run : m_ColorRuns) {
        int start = run.col, row = run.row, length = run.length;
        while (length > 0 && row <= rows) {
            // A run is split at row ends: 10 cells from column 75 of 80 give 6 in this row and 4
            // from column 1 of the next. If the run starts to the right of the window, the count
            // is not positive and the run is dropped.
            const int here = std::min(length, columns - start + 1);
            if (here <= 0)
                break;
            if (rows - row >= 0)
                SetColor(rows - row, start - 1, here, run.fg, run.bg);
            length -= here;
            start = 1;
            ++row;
        }
    }
    // The list is emptied after use, so a refresh without new data does not set old colours again.
    m_ColorRuns.clear();
}

void CTe5250Ctrl::OnRefresh()
{
    if (!m_bStdioReady)
        return;
    // OnMoveCursor only records the caret's place; this is where the window's caret catches up
    // with it.
    CaretPos(m_CaretCol, m_CaretRow, 0);
    PGL_ShowCaret(true);
    SetAttrColors();
}

void CTe5250Ctrl::MoveCursor(int col, int row)
{
    if (m_pInput)
        m_pInput->MoveCursor(col, row);
}

te3270 *_TE5250Init(te3270 *unused, void *window)
{
    auto *control = new CTe5250Ctrl();
    // The window has to be set before OnCreate, which builds no session without one.
    control->SetHwnd(static_cast<pgltagHWND *>(window));
    control->OnCreate(nullptr);
    te3270 *te = control->GetTE();
    // OnCreate sets the owner only when there is a window, so it is set here for both cases. The
    // control is not deleted here: the owner pointer is the caller's way back to it from the
    // returned context.
    te->owner = control;
    te->has_focus = 1;
    return te;
}

te3270 *TE5250Init(te3270 *unused, void *window)
{
    return _TE5250Init(unused, window);
}

// Turns a linear cell address into a 1-based column (x) and row (y): 85 on 80 columns gives 6 and
// 2. A null point or a column count below 1 returns without writing anything, so the caller should
// set the point beforehand.
void internal_address_to_tn5250ex(pgltagPOINT *point, int columns, int address)
{
    if (!point || columns <= 0)
        return;
    point->x = address % columns + 1;
    point->y = address / columns + 1;
}

const char *GetNameByIndex(int index)
{
    // The names are string literals, which the caller must not free. An index outside 0 to 2 gives
    // a printable name too, never null.
    switch (index) {
    case 0: return "IBM-5555-C01";
    case 1: return "IBM-3477-FC";
    case 2: return "IBM-3179-2";
    default: return "UNKNOWN";
    }
}
