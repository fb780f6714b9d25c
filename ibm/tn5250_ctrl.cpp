// The 5250 control classes: construction, creation for a window, the text-cell
// window they draw through, and destruction. The 5250 operations reached
// through the virtual slots answer neutrally until the engine is built.
#include "ibm/tn5250_ctrl.h"

#include <cstring>

#include "ibm/fws.h"
#include "ibm/tn5250_session.h"
#include "support/trace.h"

namespace {
// Builds a control around a te3270 context, attaches it to a window and takes it apart again.
// _TE5250Init makes the control, gives it the window and calls OnCreate, which prepares the
// text-cell window and then creates the session, data stream and input, each built on the ones
// before. Key and cursor calls are passed to the input object and do nothing while it is absent.
// Colour entries, font smoothing and focus are kept in the context, which outlives OnDestroy and
// goes only with the control.
constexpr int kTraceControls = 0x10;
}

// The font is zeroed first, so any field not assigned below stays 0.
CFontData::CFontData() : flag(1), font{} {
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

// The context is made in the base constructor and deleted in the base destructor, which runs last,
// so derived constructors and destructors can rely on m_pTE.
CIteControl::CIteControl() : m_pTE(new te3270()) {}

CIteControl::~CIteControl() {
    delete m_pTE;
    m_pTE = nullptr;
}

void CIteControl::OnSize(int type, int width, int height) {}

int CIteControl::OnCreate(void *create_record) { return 0; }

CFwsCtrl::CFwsCtrl() { TE_Trace(kTraceControls, "CFwsCtrl::CFwsCtrl()\n"); }

CFwsCtrl::~CFwsCtrl() {
    // Covers a control deleted without OnDestroy. After OnDestroy the flag is false, and freestdio
    // is not called a second time.
    if (m_bStdioReady) {
        freestdio(m_pTE);
        m_bStdioReady = false;
    }
    TE_Trace(kTraceControls, "CFwsCtrl::~CFwsCtrl()\n");
}

void CFwsCtrl::OnDestroy() {
    TE_Trace(kTraceControls, "CFwsCtrl::OnDestroy()\n");
    freestdio(m_pTE);
    m_bStdioReady = false;
}

void CFwsCtrl::OnSetFocus() { m_pTE->has_focus = 1; }

void CFwsCtrl::OnKillFocus() { m_pTE->has_focus = 0; }

void CFwsCtrl::OnSize(int type, int width, int height) {
    if (m_pTE->hwnd) PGL_UpdateWindow(m_pTE->hwnd);
}

int CFwsCtrl::OnCreate(void *create_record) {
    TE_Trace(kTraceControls, "CFwsCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)\n");
    // Having no window is not an error: the result is 0 and the context is left as constructed.
    // The derived OnCreate therefore tests m_pWindow again before building the engine.
    if (!m_pWindow) return 0;
    te3270 *te = m_pTE;
    tnRGBFillDefault(te);
    te->owner = this;
    te->use_palette = 1;
    te->dc_text_color = 0xFFFFFFFFu;
    te->dc_bk_color = 0xFFFFFFFFu;
    te->hwnd = m_pWindow;
    te->caret_block = 0;
    te->color_mode = 1;
    te->caret_col = 0;
    te->caret_row = 0;
    te->caret_shown = 1;
    StdInit(te, m_pWindow);
    // Readiness is judged by the text buffer. If it is null the flag stays false and the
    // destructor skips freestdio, though OnCreate still returns 0.
    m_bStdioReady = te->text_buf != nullptr;
    te->sel_point.x = -1;
    return 0;
}

void CFwsCtrl::OnSysColorChange() {}

// Either pointer may be null when the caller wants only one of the sizes.
void CFwsCtrl::GetCellSize(int *width, int *height) {
    if (width) *width = m_pTE->cell_w;
    if (height) *height = m_pTE->cell_h;
}

void CFwsCtrl::OnPaint(pgltagHWND *dc) {}

int CFwsCtrl::GetColumns() { return m_pTE ? m_pTE->scr_cols : 0; }

int CFwsCtrl::GetRows() { return m_pTE ? m_pTE->scr_rows : 0; }

void CFwsCtrl::Redraw() {
    // hwnd is set in OnCreate, so a redraw requested for a control without a window is ignored.
    if (m_pTE->hwnd) PGL_InvalidateRect(m_pTE->hwnd, nullptr, 1);
}

void CFwsCtrl::EraseAttrColors() { m_ColorRuns.clear(); }

CTe5250Ctrl::CTe5250Ctrl() { TE_Trace(kTraceControls, "CTe5250Ctrl::CTe5250Ctrl()\n"); }

CTe5250Ctrl::~CTe5250Ctrl() {
    _cleanup();
    TE_Trace(kTraceControls, "CTe5250Ctrl::~CTe5250Ctrl()\n");
}

void CTe5250Ctrl::_cleanup() {
    // Runs from OnDestroy and again from the destructor: each pointer is
    // released once and then null.
    delete m_pInput;
    delete m_pDataStream;
    delete m_pSession;
    m_pSession = nullptr;
    m_pDataStream = nullptr;
    m_pInput = nullptr;
    delete[] m_pCodePage;
    delete[] m_pReverseCodePage;
    m_pCodePage = nullptr;
    m_pReverseCodePage = nullptr;
}

void CTe5250Ctrl::OnDestroy() {
    TE_Trace(kTraceControls, "CTe5250Ctrl::OnDestroy()\n");
    // The text-cell window goes first, then the engine. The context itself remains, so GetTE still
    // returns it until the control is deleted.
    CFwsCtrl::OnDestroy();
    _cleanup();
}

int CTe5250Ctrl::OnCreate(void *create_record) {
    TE_Trace(kTraceControls, "CTe5250Ctrl::OnCreate(LPCREATESTRUCT lpCreateStruct)\n");
    if (CFwsCtrl::OnCreate(create_record) == -1) return -1;
    if (!m_pWindow) return 0;
    m_bLastEOR = 0;
    // The session constructor reads m_ModelIndex through this pointer, so the model must be set
    // before this point to decide the screen size. With the default of 2 the screen is 80 by 24.
    m_pSession = new CSesStruct(this);
    m_pDataStream = new CDataStream(m_pSession);
    m_pInput = new CInput(m_pSession, *m_pDataStream);
    // Allocates the cell buffer and field table and locks the keyboard, which calls back into
    // OnLock on this control.
    m_pSession->ChangeEmulation();
    // Has to follow the base OnCreate, which sets caret_block to 0.
    m_pTE->caret_block = 1;
    return 0;
}

void CTe5250Ctrl::OnLock() {}
void CTe5250Ctrl::OnUnlock() {}
int CTe5250Ctrl::ProcessKey(int key) { return m_pInput ? m_pInput->ProcessKey(static_cast<unsigned>(key)) : 0; }

const char *CTe5250Ctrl::ScreenHash() {
    // No field has been read yet: the hash of an unformatted screen.
    static const char kNoFields[] = "d41d8cd98f00b204e9800998ecf8427e";
    // The array is static, so the pointer stays valid after the call and must not be freed.
    return kNoFields;
}

int CTe5250Ctrl::_ReplayCapture(const char *path) { return 0; }
void CTe5250Ctrl::SetITEScreenSize(int rows, int cols) {}
void CTe5250Ctrl::SetEmulatorSize(int rows, int cols) {}
void CTe5250Ctrl::SetNotAnEmulator(bool on) { m_bNotAnEmulator = on ? 1 : 0; }
void CTe5250Ctrl::SetIBMChars(int on) {}
void CTe5250Ctrl::ChangeITEFont(const LOGFONT *font) {}
int CTe5250Ctrl::GetFontSmoothing() { return m_pTE->font_smoothing; }
void CTe5250Ctrl::SetFontSmoothing(int smoothing) { m_pTE->font_smoothing = smoothing; }
void CTe5250Ctrl::SelectionUp(int x, int y) {}
void CTe5250Ctrl::SelectWord(int x, int y) {}
bool CTe5250Ctrl::IsProtectedField(int address) { return false; }
int CTe5250Ctrl::GetCurrentAddress() { return 0; }
void CTe5250Ctrl::OnFireRowColChanged() {}
void CTe5250Ctrl::CursorBlink() {}
// The context holds its own copy of the flag, so a change to m_bDestructiveBackspace reaches it
// only through this call.
void CTe5250Ctrl::OnDestructiveBackspaceChanged() { m_pTE->BackspaceErases = m_bDestructiveBackspace; }
int CTe5250Ctrl::GetEmulation() { return m_ModelIndex; }
// Stores the index only. A live session keeps its size until InitSession reads the model again,
// for example through ClearSession followed by ChangeEmulation.
void CTe5250Ctrl::SetEmulation(int model) { m_ModelIndex = model; }
int CTe5250Ctrl::GetNetPort() { return 0; }
void CTe5250Ctrl::SetNetPort(int port) {}
const char *CTe5250Ctrl::GetNode() { return ""; }
void CTe5250Ctrl::SetNode(const char *node) {}
int CTe5250Ctrl::GetConnectionType() { return m_ConnectionType; }

void CTe5250Ctrl::SetConnectionType(int type) {
    // Any other value, such as 5, is ignored and leaves both the control's and the context's copy
    // as they were.
    if (type != 0 && type != 4 && type != 8) return;
    m_ConnectionType = type;
    m_pTE->ConnectionType = type;
}

bool CTe5250Ctrl::GetShowAttributes() { return m_bShowAttributes != 0; }
// The session asks for this flag each time it processes cells, so cells already drawn change only
// when they are processed again.
void CTe5250Ctrl::SetShowAttributes(bool on) { m_bShowAttributes = on ? 1 : 0; }

int CTe5250Ctrl::Connect() {
    TE_Trace(kTraceControls, "CTe5250Ctrl::Connect()\n");
    return -1;
}

void CTe5250Ctrl::SetFGColor(uint32_t colour) {}
void CTe5250Ctrl::SetFGColorWithColor(int attribute, int colour) {}
void CTe5250Ctrl::SetBGColorWithColor(int colour) {}
void CTe5250Ctrl::SetBGColor(uint32_t colour) {}
void CTe5250Ctrl::SetTextAttribute(int attribute) {}
int CTe5250Ctrl::GetTextAttribute() { return 0; }
void CTe5250Ctrl::Cls() { fws_clearscreen(m_pTE); }
void CTe5250Ctrl::Display(const char *text) {}
int CTe5250Ctrl::SetEmInCP(const char *file, const char *name) { return 0; }
void CTe5250Ctrl::DisplayNL(const char *text) {}
// The base Redraw is not virtual; this one fills the slot and hides it. Without the qualified name
// the call would recurse forever.
void CTe5250Ctrl::Redraw() { CFwsCtrl::Redraw(); }
int CTe5250Ctrl::GetSelection(char *buffer, int size) { return 0; }
int CTe5250Ctrl::GetSelection_(char *buffer, int size) { return 0; }
void CTe5250Ctrl::DisplayAttr(const char *text, int attribute) {}

// Valid entries are 0 to 18. Entry 19 reads as 0, the same value as a black entry, so the result
// alone does not reveal a bad index.
uint32_t CTe5250Ctrl::GetRGBEntry(int entry) { return entry >= 0 && entry < 19 ? m_pTE->RGBMap[entry] : 0; }

void CTe5250Ctrl::SetRGBEntry(int entry, uint32_t colour) {
    if (entry >= 0 && entry < 19) m_pTE->RGBMap[entry] = colour;
}

uint32_t CTe5250Ctrl::GetFGColor(int attribute) { return 0; }
uint32_t CTe5250Ctrl::GetBGColor(int attribute) { return 0; }
void CTe5250Ctrl::DebugPrintBuffer() { TE_Trace(kTraceControls, "CTe5250Ctrl::DebugPrintBuffer()\n"); }
int CTe5250Ctrl::GetCaretRow() { return m_CaretRow; }
int CTe5250Ctrl::GetCaretCol() { return m_CaretCol; }

void CTe5250Ctrl::GotData(const uint8_t *bytes, int length, bool end_of_record) { m_bLastEOR = end_of_record ? 1 : 0; }

void CTe5250Ctrl::OnConnect() {}

void CTe5250Ctrl::MoveCursor(int col, int row) {
    if (m_pInput) m_pInput->MoveCursor(col, row);
}

// Ownership stays with the control, whose destructor deletes the returned context. A caller must
// therefore delete the control and never the context.
te3270 *_TE5250Init(te3270 *unused, void *window) {
    auto *control = new CTe5250Ctrl();
    // The window must be set before OnCreate, which otherwise returns early without building the
    // engine.
    control->SetHwnd(static_cast<pgltagHWND *>(window));
    control->OnCreate(nullptr);
    te3270 *te = control->GetTE();
    // OnCreate sets the owner only when there is a window; repeating it here lets the control be
    // found from the context in both cases.
    te->owner = control;
    te->has_focus = 1;
    return te;
}

te3270 *TE5250Init(te3270 *unused, void *window) { return _TE5250Init(unused, window); }

uint32_t CColor::GetRGBEntry(int index) const { return index >= 0 && index < 19 ? palette[index] : 0; }
void CColor::SetRGBEntry(int index, uint32_t rgb) {
    if (index >= 0 && index < 19) palette[index] = rgb;
}
// Returns false without writing to fg, bg or flags, so a caller must test the result before using
// them.
bool CColor::Get5250Attribute(int code, int *fg, int *bg, int *flags) const { return false; }
bool CColor::SetAttrFGColor(int code, int index) { return false; }
bool CColor::SetAttrBGColor(int code, int index) { return false; }
bool CColor::SetAttribute(int code, int flags) { return false; }
bool CColor::SetFGColorWithColor(int colour, int index) { return true; }
bool CColor::SetBGColorWithColor(int index) { return true; }
void CColor::GetBackground(ATTRIBDATA &data) const { data = ATTRIBDATA{}; }
void CColor::ConvertAttribute(int code, ATTRIBDATA &data) const { data = ATTRIBDATA{}; }

int asc_ebc(int c) { return 0; }
int ebc_asc(int c) { return 0; }
int uni_cp(const uint16_t *reverse, int u) { return reverse && u >= 0 && u < 65536 ? reverse[u] : 0; }
// The table must have 65536 entries, as every code from 0 to 0xFFFF is looked up directly: the
// byte pair 0x42, 0x41 arrives as 0x4241. With a null table, which is what a new session has, each
// character converts to 0.
int cp_uni(const uint16_t *table, int c) { return table && c >= 0 && c < 65536 ? table[c] : 0; }

const char *GetNameByIndex(int index) {
    switch (index) {
    case 0: return "IBM-5555-C01";
    case 1: return "IBM-3477-FC";
    case 2: return "IBM-3179-2";
    default: return "UNKNOWN";
    }
}
