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
#include <vector>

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

// The 5250 palette and attribute colour table. Not built yet: the palette
// holds its entries, the attribute operations answer neutrally.
struct CColor {
    uint32_t palette[19];
    int attribute_fg[33];
    int attribute_bg[33];
    int attribute_flags[33];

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
    virtual ~CIteControl();                                   // slots 0, 1
    virtual void OnDestroy() {}                               // 2
    virtual void OnSetFocus() {}                              // 3
    virtual void OnKillFocus() {}                             // 4
    virtual void OnSize(int type, int width, int height);     // 5
    virtual int OnCreate(void *create_record);                // 6
    virtual void OnSysColorChange() {}                        // 7
    virtual void OnLock() {}                                  // 8
    virtual void OnUnlock() {}                                // 9
    virtual void OnRecordSent() {}                            // 10: after each record sent
    virtual void OnHook11() {}                                // 11
    virtual void OnMessageLightOn() {}                        // 12
    virtual void OnMessageLightOff() {}                       // 13
    virtual void OnHook14() {}                                // 14
    virtual void OnInsertModeEnded() {}                       // 15
    virtual int ProcessKey(int key) = 0;                      // 16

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
    virtual void GetCellSize(int *width, int *height);       // 17
    virtual void OnPaint(pgltagHWND *dc);                     // 18
    virtual int GetColumns();                                 // 19
    virtual int GetRows();                                    // 20
    virtual void AddMousePress(int x, int y) {}               // 21

    // Invalidates the whole client area with erase.
    void Redraw();
    void EraseAttrColors();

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
    void OnLock() override;
    void OnUnlock() override;
    int ProcessKey(int key) override;

    virtual void OnDraw() {}                                          // 22
    virtual const char *ScreenHash();                                 // 23
    virtual int _ReplayCapture(const char *path);                     // 24
    virtual void _ReplayCapture_Post() {}                             // 25
    virtual int GetCurrentFont() { return 0; }                        // 26
    virtual void TakeHistorySnapShot() {}                             // 27
    virtual int IsHistoryPending() { return 0; }                      // 28
    virtual void SetITEScreenSize(int rows, int cols);                // 29
    virtual void SetEmulatorSize(int rows, int cols);                 // 30
    virtual void SetNotAnEmulator(bool on);                           // 31
    virtual void SetIBMChars(int on);                                 // 32
    virtual bool IsNotAnEmulator() { return m_bNotAnEmulator != 0; }  // 33
    virtual void ChangeITEFont(const LOGFONT *font);                  // 34
    virtual int GetFontSmoothing();                                   // 35
    virtual void SetFontSmoothing(int smoothing);                     // 36
    virtual void SelectionUp(int x, int y);                           // 37
    virtual void SelectionDown(int x, int y) {}                       // 38
    virtual void SendMouseString(int x, int y) {}                     // 39
    virtual void SelectWord(int x, int y);                            // 40
    virtual bool LastBlockEndedRecord() { return m_bLastEOR != 0; }   // 41
    virtual bool IsProtectedField(int address);                       // 42
    virtual int GetCurrentAddress();                                  // 43
    virtual void OnFireRowColChanged();                               // 44
    virtual void KeepAliveTimer() {}                                  // 45
    virtual void CursorBlink();                                       // 46
    virtual void OnDestructiveBackspaceChanged();                     // 47
    virtual int GetEmulation();                                       // 48
    virtual void SetEmulation(int model);                             // 49
    virtual void SetCommLink(void *link) {}                           // 50
    virtual int GetNetPort();                                         // 51
    virtual void SetNetPort(int port);                                // 52
    virtual const char *GetNode();                                    // 53
    virtual void SetNode(const char *node);                           // 54
    virtual bool GetIsConnected() { return false; }                   // 55
    virtual int GetConnectionType();                                  // 56
    virtual void SetConnectionType(int type);                         // 57
    virtual int GetLastError() { return m_LastError; }                // 58
    virtual void SetLastError(int error) { m_LastError = error; }     // 59
    virtual bool GetShowAttributes();                                 // 60
    virtual void SetShowAttributes(bool on);                          // 61
    virtual int Connect();                                            // 62
    virtual int Disconnect() { return -1; }                           // 63
    virtual void SetFGColor(uint32_t colour);                         // 64
    virtual void SetFGColorWithColor(int attribute, int colour);      // 65
    virtual void SetBGColorWithColor(int colour);                     // 66
    virtual void SetBGColor(uint32_t colour);                         // 67
    virtual void SetTextAttribute(int attribute);                     // 68
    virtual int GetTextAttribute();                                   // 69
    virtual void Cls();                                               // 70
    virtual void Display(const char *text);                           // 71
    virtual int SetEmInCP(const char *file, const char *name);        // 72
    virtual void DisplayNL(const char *text);                         // 73
    virtual void Redraw();                                            // 74
    virtual int GetSelection(char *buffer, int size);                 // 75
    virtual int GetSelection_(char *buffer, int size);                // 76
    virtual void DisplayAttr(const char *text, int attribute);        // 77
    virtual uint32_t GetRGBEntry(int entry);                          // 78
    virtual void SetRGBEntry(int entry, uint32_t colour);             // 79
    virtual uint32_t GetFGColor(int attribute);                       // 80
    virtual uint32_t GetBGColor(int attribute);                       // 81
    virtual void DebugOut(const char *text) {}                        // 82
    virtual void DebugPrintBuffer();                                  // 83
    virtual int GetCaretRow();                                        // 84
    virtual int GetCaretCol();                                        // 85

    // Host bytes in; `end_of_record` when they end a Telnet record.
    void GotData(const uint8_t *bytes, int length, bool end_of_record);
    void OnConnect();
    void MoveCursor(int col, int row);
    // The engine's parts, made when the control is created for a window.
    CSesStruct *Session() const { return m_pSession; }
    CDataStream *DataStream() const { return m_pDataStream; }
    CInput *Input() const { return m_pInput; }

    int m_ModelIndex = 2;  // the session stores "em5250idx" here

private:
    void _cleanup();

    CSesStruct *m_pSession = nullptr;
    CDataStream *m_pDataStream = nullptr;
    CInput *m_pInput = nullptr;
    int m_LastError = 0;
    int m_ConnectionType = 0;
    CColor m_Color{};
    CFontData m_SystemFont, m_DisplayFont;
    uint8_t m_bShowAttributes = 0;
    uint16_t *m_pCodePage = nullptr;
    uint16_t *m_pReverseCodePage = nullptr;
    uint8_t m_bNotAnEmulator = 0;
    uint8_t m_bLastEOR = 0;
};

// The session core's entry: a new control, created for the window; returns
// the control's context, whose `owner` holds the control until the session
// puts itself there.
te3270 *TE5250Init(te3270 *unused, void *window);
te3270 *_TE5250Init(te3270 *unused, void *window);

// The 5250 terminal type of a model index: 0 "IBM-5555-C01", 1
// "IBM-3477-FC", 2 "IBM-3179-2", any other "UNKNOWN".
const char *GetNameByIndex(int index);
