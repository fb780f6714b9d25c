// The 5250 display station as a small window-control hierarchy:
// CObject <- CWnd <- CIteControl (owns a block-mode context) <- CFwsCtrl
// (draws through the text-cell window) <- CTe5250Ctrl.
//
// The session core creates one CTe5250Ctrl per session through TE5250Init
// and drives it through its virtual operations. Their declaration order is
// the slot order the session core relies on (slot 0 and 1 are the
// destructors), so a new operation goes at the end, never between two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"

class CSesStruct;
class CDataStream;
class CInput;

// A font description with its flag byte, as the control keeps two.
struct CFontData {
    CFontData();
    uint8_t flag;
    LOGFONT font;
};

struct ATTRIBDATA;

// The 5250 palette and the table that gives each screen attribute 0x1F to
// 0x3F its foreground and background palette indexes and highlight flags.
struct CColor {
    static constexpr int NUMBEROFATTRIBUTES = 32;  // highest entry index
    static constexpr int kPaletteSize = 19;
    // Highlight flags of an attribute entry.
    enum : int {
        kReverse = 1,
        kUnderline = 2,
        kBlink = 4,
        kColumnSeparator = 8,
        kDefaultBackground = 0x10
    };

    CColor();
    uint32_t m_RGB[kPaletteSize];
    int m_Indexes[NUMBEROFATTRIBUTES + 1][2];  // foreground, background
    int m_Flags[NUMBEROFATTRIBUTES + 1];

    static bool IsValidCode(int code) { return code >= 0x1F && code <= 0x3F; }
    uint32_t GetRGBEntry(int index) const;
    void SetRGBEntry(int index, uint32_t rgb);
    bool Get5250Attribute(int code, int *fg, int *bg, int *flags) const;
    bool SetAttrFGColor(int code, int index);
    bool SetAttrBGColor(int code, int index);
    bool SetAttribute(int code, int flags);
    bool SetFGColorWithColor(int colour, int index);
    bool SetBGColorWithColor(int index);
    void GetBackground(ATTRIBDATA &data) const;
    void ConvertAttribute(int code, ATTRIBDATA &data) const;
};

// Code conversion of the 5250 engine (tn5250_colors.cpp).
int asc_ebc(int c);
int ebc_asc(int c);
int uni_cp(const uint16_t *reverse, int u);
int cp_uni(const uint16_t *table, int c);

// One coloured stretch written since the last erase: 1-based column and row
// from the top, length, colours and attribute flags.
struct CColorRun {
    int32_t col, row, length;
    uint32_t fg, bg;
    int32_t flags;
};

class CObject {};

class CWnd : public CObject {
public:
    void SetHwnd(pgltagHWND *window) { m_pWindow = window; }

protected:
    pgltagHWND *m_pWindow = nullptr;
};

class CIteControl : public CWnd {
public:
    CIteControl();
    virtual ~CIteControl();                                // slots 0, 1
    virtual void OnDestroy() {}                            // 2
    virtual void OnSetFocus() {}                           // 3
    virtual void OnKillFocus() {}                          // 4
    virtual void OnSize(int type, int width, int height);  // 5
    virtual int OnCreate(void *create_record);             // 6
    virtual void OnSysColorChange() {}                     // 7
    virtual void OnLock(bool system) {}                    // 8
    virtual void OnUnlock() {}                             // 9
    virtual void OnRecordSent() {}                         // 10: after each record sent
    virtual void OnHook11() {}                             // 11
    virtual void OnMessageLightOn() {}                     // 12
    virtual void OnMessageLightOff() {}                    // 13
    virtual void OnHook14() {}                             // 14
    virtual void OnInsertModeEnded() {}                    // 15
    virtual int ProcessKey(int key) = 0;                   // 16

    void SetFieldDots(bool on) { m_bFieldDots = on; }
    te3270 *GetTE() const { return m_pTE; }

    CIteControl(const CIteControl &) = delete;
    CIteControl &operator=(const CIteControl &) = delete;

protected:
    uint8_t m_bDestructiveBackspace = 0;
    te3270 *m_pTE = nullptr;
    bool m_bFieldDots = true;
};

class CFwsCtrl : public CIteControl {
public:
    CFwsCtrl();
    ~CFwsCtrl() override;
    void OnDestroy() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnSize(int type, int width, int height) override;
    int OnCreate(void *create_record) override;
    void OnSysColorChange() override;
    virtual void GetCellSize(int *width, int *height);  // 17
    virtual void OnPaint(pgltagHWND *dc);               // 18
    virtual int GetColumns();                           // 19
    virtual int GetRows();                              // 20
    virtual void AddMousePress(int x, int y) {}         // 21

    // Invalidates the whole client area with erase.
    void Redraw();
    void EraseAttrColors();

    // The text-cell window, reached only through these.
    void ClearScreen() { fws_clearscreen(m_pTE); }
    int Puts(const uint16_t *text, int bytes, int mode) { return fws_puts_uc16(m_pTE, text, bytes, mode); }
    int SetScrollBackLines(int lines) { return fws_set_scrollbacklines(m_pTE, lines); }
    int SetScrl(int rows, int cols)
    {
        const int region[4] = {rows - 1, 0, 0, cols - 1};
        return fws_setscrl(m_pTE, region) & 0xFF;
    }
    int ScrSize(int rows, int cols)
    {
        int size[2] = {cols, rows};
        return fws_scrsize(m_pTE, size);
    }
    int CBaseLock(bool on) { return fws_cbaselock(m_pTE, on ? 1 : 0); }
    void SetColor(int row, int col, int count, uint32_t fg, uint32_t bg)
    {
        m_pTE->painted = 1;
        // A record's runs are coloured again whether or not they changed:
        // cells that keep their pair are not drawn again.
        fws_setcolor_changed(m_pTE, row, col, count, fg, bg);
    }
    void ResetColor(int row, int col, int count) { fws_resetcolor(m_pTE, row, col, count); }
    void NewFgc(uint32_t colour) { fws_newfgc(m_pTE, colour); }
    void NewBgc(uint32_t colour)
    {
        fws_newbgc(m_pTE, colour);
        fws_newwc(m_pTE, colour);
        fws_newwpc(m_pTE, colour);
        fws_newwpattern(m_pTE, 103);
    }
    void SetColorMode(int mode) { fws_setcolormode(m_pTE, mode); }
    int PGL_ShowCaret(bool on) { return fws_showcaret(m_pTE, on ? 1 : 0); }
    void CaretPos(int col, int row, int flag) { fws_caretpos(m_pTE, col, row, flag); }
    int BlockCaret(int block, int noBlink) { return fws_blockcaret(m_pTE, block, noBlink); }
    pgltagHWND *Prime() { return fws_prime(m_pTE); }
    void Release() { fws_release(m_pTE); }
    void Focus() { fws_do_focus(m_pTE); }
    void Unfocus() { fws_undo_focus(m_pTE); }
    void EndSelection(int x, int y) { fws_endselection(m_pTE, pgltagPOINT{x, y}); }

protected:
    bool m_bStdioReady = false;
    int m_CaretCol = 0;
    int m_CaretRow = 0;
    std::vector<CColorRun> m_ColorRuns;
};

class CTe5250Ctrl : public CFwsCtrl {
public:
    CTe5250Ctrl();
    ~CTe5250Ctrl() override;
    void OnDestroy() override;
    int OnCreate(void *create_record) override;
    void OnLock(bool system) override;
    void OnUnlock() override;
    int ProcessKey(int key) override;

    virtual void OnDraw() {}                                                                    // 22
    virtual const char *ScreenHash();                                                           // 23
    virtual int _ReplayCapture(const char *path);                                               // 24
    virtual void _ReplayCapture_Post() {}                                                       // 25
    virtual int GetCurrentFont() { return 0; }                                                  // 26
    virtual void TakeHistorySnapShot() {}                                                       // 27
    virtual int IsHistoryPending() { return 0; }                                                // 28
    virtual void SetITEScreenSize(int rows, int cols);                                          // 29
    virtual void SetEmulatorSize(int rows, int cols);                                           // 30
    virtual void SetNotAnEmulator(bool on);                                                     // 31
    virtual void SetIBMChars(const char *dbcsStart, const char *dbcsEnd, const char *blank);    // 32
    virtual bool IsNotAnEmulator() { return m_bNotAnEmulator != 0; }                            // 33
    virtual int ChangeITEFont(const char *name, int kind);                                      // 34
    virtual int GetFontSmoothing();                                                             // 35
    virtual void SetFontSmoothing(int smoothing);                                               // 36
    virtual void SelectionUp(int x, int y);                                                     // 37
    virtual void SelectionDown(int x, int y) {}                                                 // 38
    virtual void SendMouseString(int x, int y) {}                                               // 39
    virtual void SelectWord(unsigned flags, int x, int y);                                      // 40
    virtual bool LastBlockEndedRecord() { return m_bLastEOR != 0; }                             // 41
    virtual bool IsProtectedField(int address);                                                 // 42
    virtual int GetCurrentAddress();                                                            // 43
    virtual void OnFireRowColChanged();                                                         // 44
    virtual void KeepAliveTimer() {}                                                            // 45
    virtual void CursorBlink();                                                                 // 46
    virtual void OnDestructiveBackspaceChanged();                                               // 47
    virtual int GetEmulation();                                                                 // 48
    virtual void SetEmulation(int model);                                                       // 49
    virtual void SetCommLink(void *link) {}                                                     // 50
    virtual int GetNetPort();                                                                   // 51
    virtual void SetNetPort(int port);                                                          // 52
    virtual const char *GetNode();                                                              // 53
    virtual void SetNode(const char *node);                                                     // 54
    virtual bool GetIsConnected() { return false; }                                             // 55
    virtual int GetConnectionType();                                                            // 56
    virtual void SetConnectionType(int type);                                                   // 57
    virtual int GetLastError() { return m_LastError; }                                          // 58
    virtual void SetLastError(int error) { m_LastError = error; }                               // 59
    virtual bool GetShowAttributes();                                                           // 60
    virtual void SetShowAttributes(bool on);                                                    // 61
    virtual int Connect();                                                                      // 62
    virtual int Disconnect() { return -1; }                                                     // 63
    virtual int SetFGColor(int code, int index);                                                // 64
    virtual int SetFGColorWithColor(int colour, int index);                                     // 65
    virtual int SetBGColorWithColor(int index);                                                 // 66
    virtual int SetBGColor(int code, int index);                                                // 67
    virtual int SetTextAttribute(int code, int flags);                                          // 68
    virtual int GetTextAttribute(int code);                                                     // 69
    virtual void Cls();                                                                         // 70
    virtual void Display(const char *text);                                                     // 71
    virtual int SetEmInCP(const char *file, const char *name);                                  // 72
    virtual void DisplayNL(const char *text);                                                   // 73
    virtual void Redraw();                                                                      // 74
    virtual const char *GetSelection(int column, int row, int width, int height, int unused);   // 75
    virtual std::string GetSelection_(int column, int row, int width, int height, int unused);  // 76
    virtual void DisplayAttr(int attribute, int row, int column, const char *text);             // 77
    virtual uint32_t GetRGBEntry(int entry);                                                    // 78
    virtual void SetRGBEntry(int entry, uint32_t colour);                                       // 79
    virtual int GetFGColor(int code);                                                           // 80
    virtual int GetBGColor(int code);                                                           // 81
    virtual void DebugOut(const char *text) {}                                                  // 82
    virtual void DebugPrintBuffer();                                                            // 83
    virtual int GetCaretRow();                                                                  // 84
    virtual int GetCaretCol();                                                                  // 85

    // Host bytes in; `end_of_record` when they end a Telnet record.
    void GotData(const uint8_t *bytes, int length, bool end_of_record);
    // The data stream reads what the record buffer holds.
    void DoReadMessage(bool end_of_record);
    void OnConnect();
    void MoveCursor(int col, int row);
    // A run of cells from the session record, drawn into the window.
    void OnData(const struct EVENTDATA &data);
    // The caret and colours follow the session record after a change.
    void OnRefresh();
    // A record to the host: the bytes, then the Telnet end-of-record mark.
    int SendOut(const uint8_t *bytes, int length, bool end_of_record = true);
    void bcomout(const uint8_t *bytes, int length, bool end_of_record);
    void OnMoveCursor(int address);
    void OnEraseScreen();
    void OnBeep();
    std::string GetCodepageFile();
    void OnNewfont(const CFontData *data);
    // A key echoed at its cell before the field is drawn again.
    void OnKeypress(const struct KEYDATA &key);
    // The window attribute of the colour table's highlight flags.
    static uint8_t WindowAttribute(int flags, bool dots);
    // The word of the window row (from the bottom) around a column: false on
    // a blank, else its first and last columns.
    bool WordAt(int buffer_row, int col, int *first, int *last);
    // Makes the default background of the colour table the window's.
    void UpdateDefaultBackground();
    // The window follows the session record's screen size.
    void OnResizeTE();
    void SetAttrColors();
    void _paintStatus();
    // The engine's parts, made when the control is created for a window.
    CSesStruct *Session() const { return m_pSession; }
    CDataStream *DataStream() const { return m_pDataStream; }
    CInput *Input() const { return m_pInput; }
    const CColor &Colors() const { return m_Color; }
    static bool Is5250Attribute(int code) { return code >= 31 && code <= 63; }

    int m_ModelIndex = 2;  // the session stores "em5250idx" here

private:
    void _cleanup();

    CSesStruct *m_pSession = nullptr;
    CDataStream *m_pDataStream = nullptr;
    CInput *m_pInput = nullptr;
    int m_LastError = 0;
    int m_ConnectionType = 0;
    CColor m_Color;
    CFontData m_SystemFont, m_DisplayFont;
    uint8_t m_bShowAttributes = 0;
    uint16_t *m_pCodePage = nullptr;
    uint16_t *m_pReverseCodePage = nullptr;
    uint8_t m_bNotAnEmulator = 0;
    uint8_t m_bLastEOR = 0;
    bool m_bDroppingRecord = false;  // a record too long for the buffer, up to its end
    char m_Hash[33] = {};            // the last screen hash, kept until the next
    std::string m_Selection;         // the last GetSelection text, kept until the next
};

// The session core's entry: a new control, created for the window; returns
// the control's context, whose `owner` holds the control until the session
// puts itself there.
te3270 *TE5250Init(te3270 *unused, void *window);
te3270 *_TE5250Init(te3270 *unused, void *window);

// The 1-based column and row (from the top) of a cell address.
void internal_address_to_tn5250ex(pgltagPOINT *point, int columns, int address);

// The 5250 terminal type of a model index: 0 "IBM-5555-C01", 1
// "IBM-3477-FC", 2 "IBM-3179-2", any other "UNKNOWN".
const char *GetNameByIndex(int index);
