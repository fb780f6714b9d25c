// The 5250 engine's classes behind CTe5250Ctrl: the session record with its
// screen and error line (CSesStruct), the field table (CFieldTable), the data
// stream reader and writer (CDataStream) and the keyboard handler (CInput).
// Their members grow with the engine; the operations the control and each
// other call are declared here, with neutral bodies until built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTe5250Ctrl;

// One field of a 5250 screen, or the error line while it takes input.
struct FieldDescriptor {
    int m_Start = 0;  // address of the first cell; the attribute sits before it
    int m_Length = 0;
    unsigned short m_FFW = 0;  // field format word, first byte in the high half
    int m_NextReseq = 0;       // index of the next field in resequence order
    signed char m_Transparent = 0, m_EdgeTrigger = 0, m_SelectorField = 0;
    int m_Row = -1;  // the error line's row; -1 for a field
};

// Field format word bits.
enum : unsigned short {
    kFfwPresent = 0x4000,
    kFfwBypass = 0x2000,
    kFfwDup = 0x1000,
    kFfwMdt = 0x0800,
    kFfwShiftEdit = 0x0700,
    kFfwAutoEnter = 0x0080,
    kFfwFieldExit = 0x0040,
    kFfwMonocase = 0x0020,
    kFfwMandatoryEnter = 0x0008,
    kFfwAdjust = 0x0007,
};

// What a 5250 attribute byte means for drawing.
struct ATTRIBDATA {
    uint32_t fg = 0, bg = 0;
    int flags = 0;
};

// A run of cells the control draws: 1-based column and row of the first
// cell, the colours, and one 16-bit character per cell.
struct EVENTDATA {
    static constexpr int kMaxChars = 16 * 1024 / 2;  // 16 KiB of characters
    int col = 0, row = 0;
    ATTRIBDATA attr;
    int count = 0;
    uint16_t chars[kMaxChars];
};

// One key echoed locally: the character, its 1-based column and row, the
// attribute flags, whether it is a double-byte character, and its kind (4: a
// wide character shown between shift-out and shift-in).
struct KEYDATA {
    uint16_t ch = 0;
    int col = 0, row = 0;
    int flags = 0;
    bool dbcs = false;
    int kind = 0;
};

struct ScreenSize {
    int columns, rows;
};
extern const ScreenSize SizeTable[3];
extern const ScreenSize IBM_normal_size;
extern const ScreenSize IBM_large_size;

class CSesStruct;

class CFieldTable {
public:
    static constexpr int kMaxFields = 256;
    static constexpr int kGrowth = 32;

    CFieldTable(CSesStruct *pSession, int rows, int columns);
    ~CFieldTable();
    FieldDescriptor *ChangeErrorLine(int row, int columns);
    void ClearTable(int rows);
    // -1 with the 4-byte negative response in `error`, else 0 (leading and
    // trailing attribute), 1 (trailing only: the field starts at 0) or 2
    // (leading only: a redefinition, or the field ends on the last cell).
    int AddField(std::string &error, unsigned short ffw, int length, int reseq, signed char transparent,
                 signed char edgeTrigger, signed char selector);
    void SetMDT(FieldDescriptor *field, signed char on);
    FieldDescriptor *GetField(int address);
    FieldDescriptor *GetNextField(int address, signed char resetMdt, signed char skipBypass);
    FieldDescriptor *GetPreviousField(int address, signed char skipBypass);
    void InitReseqGetNext();
    FieldDescriptor *ReseqGetNextField(signed char resetMdt, signed char nonBypassOnly);
    FieldDescriptor *ReseqGetNextMDTField(signed char resetMdt, signed char nonBypassOnly);
    static std::string BuildParamError(int b1, int b2, int b3, int b4);

    int Count() const { return m_Count; }
    int MdtCount() const { return m_MdtCount; }
    int Capacity() const { return m_Capacity; }
    FieldDescriptor *Field(int index) { return index >= 0 && index < m_Count ? &m_Fields[index] : nullptr; }
    FieldDescriptor *ErrorLine() { return m_pErrorLine; }
    // Checks the table's invariants; false names a fault of this class.
    bool Sound() const;

    int m_ErrorRow;
    int m_ResequenceStart = 0;
    uint32_t m_CommandKeyMask = 0;
    unsigned char m_CursorInFieldsOnly = 0;

    CFieldTable(const CFieldTable &) = delete;
    CFieldTable &operator=(const CFieldTable &) = delete;

private:
    FieldDescriptor *ReseqWalk(signed char resetMdt, signed char nonBypassOnly, bool mdtOnly);
    void CheckSound() const;

    FieldDescriptor *m_pErrorLine = nullptr;
    FieldDescriptor *m_Fields = nullptr;
    int m_Count = 0;
    int m_Cursor = 0;
    int m_ReseqCursor = 0;
    int m_ReseqSteps = 0;
    int m_Capacity = 0;
    int m_MdtCount = 0;
    CSesStruct *m_pSessionRecord;
};

class CSesStruct {
public:
    static constexpr int kRecordBufferSize = 8192;
    enum KeyboardState : int {
        kLocked = 0,
        kUnlocked = 1,
        kOperatorError = 2,
        kErrorHelp = 3,
        kSystemRequest = 4
    };

    explicit CSesStruct(CTe5250Ctrl *control);
    ~CSesStruct();
    void InitSession();
    void ClearSession();
    void ChangeEmulation();
    void InitCharBuffer();
    void Lock(bool flag);
    void Unlock();
    FieldDescriptor *GetField(int address);
    void SaveErrorLine();
    void RestoreErrorLine();
    void WriteErrorLine(unsigned char *text, int length);
    void ProcessCharBuffer(int first, int last);
    void ConvertAttribute(unsigned char attribute, ATTRIBDATA &data);
    CTe5250Ctrl *GetEventTarget() const { return m_pEventTarget; }
    // The first cell of the error line, or -1 before the buffers exist.
    int ErrorLineAddress() const;

    CSesStruct(const CSesStruct &) = delete;
    CSesStruct &operator=(const CSesStruct &) = delete;

    ScreenSize m_CurSize{};
    int m_LastOrder = 0;
    int m_BufferAddress = 0;
    int m_InsertCursorAddress = -1;
    int m_CursorAddress = -1;
    int m_PendingAid = 0;
    int m_ReadCommand = 0;
    unsigned char m_ReadCC1 = 0, m_ReadCC2 = 0;
    unsigned char m_Invited = 1;
    int m_KeyboardState = kLocked;
    int m_SavedKeyboardState = 0;
    unsigned char m_InsertMode = 0;
    unsigned char m_ScreenChanged = 0;
    // The cell where typing stopped at a field's end with the cursor kept on
    // the last character: a field exit there treats the cursor as past the
    // character instead of erasing it. -1 once the cursor moves.
    int m_TypedEnd = -1;
    unsigned char *m_CharBuffer = nullptr;
    int m_LastAddress = -1;
    unsigned char *m_RecordEnd = nullptr;
    unsigned char *m_SavedErrorLine = nullptr;
    unsigned char *m_RecordBuffer = nullptr;
    unsigned char *m_RecordCursor = nullptr;
    CFieldTable *m_FieldTable = nullptr;
    FieldDescriptor *m_CurrentField = nullptr;
    int m_NetPort = 23;
    std::string m_Node;
    const uint16_t *m_UnicodeTable = nullptr;
    const uint16_t *m_ReverseTable = nullptr;

private:
    void DrawRun(EVENTDATA &run);
    CTe5250Ctrl *m_pEventTarget;
};

// The attribute that governs a cell: the nearest attribute byte at or
// before it, 0x20 when there is none.
unsigned char FindScreenAttribute(CSesStruct *session, int address);
inline bool IsDisplayAttribute(unsigned char c)
{
    return c >= 0x20 && c <= 0x3F;
}
inline bool IsHiddenAttribute(unsigned char c)
{
    return c == 0x27 || c == 0x2F || c == 0x37 || c == 0x3F;
}

class CDataStream {
public:
    enum DataFlags : int {
        kFlagNone = 0,
        kFlagHelp = 0x01,
        kFlagTestRequest = 0x02,
        kFlagSysRequest = 0x04,
        kFlagAttention = 0x40,
        kFlagError = 0x80
    };
    enum Opcodes : int {
        kNoOperation = 0,
        kInvite = 1,
        kOutputOnly = 2,
        kPutGet = 3,
        kSaveScreen = 4,
        kRestoreScreen = 5,
        kReadImmediate = 6,
        kReadScreen = 8,
        kCancelInvite = 10,
        kMessageLightOn = 11,
        kMessageLightOff = 12
    };
    static constexpr int kHeaderSize = 10;

    explicit CDataStream(CSesStruct *session);
    ~CDataStream();
    int WriteTelapi(DataFlags flags, Opcodes opcode, int length, const unsigned char *data);
    void DoReadMessage(signed char endOfRecord);
    bool ProcessData(signed char nested);
    bool ProcessCommand();
    bool DoRead();
    static unsigned char TnKeyToAid(unsigned int key);
    bool ProcessSaveScreen();
    bool ProcessRestoreScreen();
    static void Compress(unsigned char *readbuffer, int first, int last, unsigned char *writebuffer, int &count);
    CTe5250Ctrl *GetEventTarget() const { return m_pTarget; }

    bool ProcessSOH();
    bool ProcessRA();
    bool ProcessEA();
    bool ProcessTD();
    bool ProcessSBA();
    bool ProcessIC();
    bool ProcessMC();
    bool ProcessStartOfField();
    bool ProcessWTD();
    bool ProcessCU();
    bool ProcessCUAlt();
    bool ProcessCFT();
    bool ProcessWriteError();
    bool ProcessROLL();
    bool ProcessWSF();
    void ProcessCC1(unsigned char cc1);
    void ProcessCC2(unsigned char cc2);
    // Sends the negative response 10 05 01 code (or the four bytes given) and returns false.
    bool NegativeResponse(int b1, int b2, int b3, int b4);
    bool NegativeResponse(const std::string &bytes);

    CDataStream(const CDataStream &) = delete;
    CDataStream &operator=(const CDataStream &) = delete;

private:
    // True when `count` bytes after the record cursor lie inside the record.
    bool Holds(int count) const;
    // Reads a 1-based row and column after the cursor into an address; false
    // after the negative response.
    bool ReadAddress(const char *name, int &address);
    bool ClearUnit(ScreenSize size, bool resizeAlways);
    bool m_Replied = false;  // one negative response per record
    CSesStruct *m_pSession;
    CTe5250Ctrl *m_pTarget;
};

// TCS key codes the 5250 keyboard knows by name.
namespace tn5250key {
enum : int {
    kTab = 9,
    kHelp = 257,
    kUp = 276,
    kDown = 277,
    kRight = 278,
    kLeft = 279,
    kHome = 280,
    kKeypadMinus = 291,
    kInsert = 300,
    kDelete = 301,
    kControlPrint = 304,
    kKeypadTimes = 314,
    kKeypadPlus = 315,
    kKeypadDivide = 316,
    kBackspace = 319,
    kHelpKey = 457,
    kPf1 = 1120,
    kPf12 = 1131,
    kPf13 = 1132,
    kPf24 = 1143,
    kPa1 = 1144,
    kPa2 = 1145,
    kPa3 = 1146,
    kBackTab = 1147,
    kClear = 1148,
    kEraseInput = 1149,
    kEraseEOF = 1150,
    kAttn = 1151,
    kTestRequest = 1156,
    kSysReq = 1157,
    kCursorSelect = 1158,
    kFieldPlus = 1159,
    kFieldMinus = 1160,
    kFieldExit = 1161,
    kFieldMark = 1162,
    kDup = 1163,
    kEnterRec = 1169,
    kAuto = 1170,
    kEdgeTrigger = 1171,
    kRollUp = 1172,
    kRollDown = 1173,
    kErrorReset = 1175,
    kRecordBackspace = 1176,
    kLastFieldPosition = 1177,
    kAidPrint = 1178,
};
}  // namespace tn5250key

// Key classes of the 5250 keyboard, by TCS key code.
bool IsEnterRec(int key);
bool IsRollUD(int key);
bool IsPfKeys(int key);
// Keys that send an AID byte (every key of the AID table).
bool IsAidKey(int key);
// AID keys and the field exit keys.
bool IsAidAndAbove(int key);
// Keys the keyboard handles itself even outside an input field.
bool IsTnKey(int key);

class CInput {
public:
    CInput(CSesStruct *session, CDataStream &stream);
    int ProcessKey(unsigned int key);
    void MoveCursor(int column, int row);
    void OperatorError(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4);
    void DoCursorUp();
    void DoCursorDown();
    void DoCursorLeft();
    void DoCursorRight();
    void DoTab();
    void DoBackTab();
    void DoHome();
    void DoBackspace();
    void DoDelete();
    void DoEraseEOF();
    void DoEraseInput();
    void GoLastFieldPosition();
    void DoDuplicates(unsigned int key);
    void DoErrorReset();
    void DoErrorHelp();
    void DoAid(unsigned int key);
    void DoTextKey(unsigned int key);
    void DoFieldExits(unsigned int key);
    static void RightAdjust(unsigned char *buffer, unsigned int ffw, int first, int last, unsigned char fill);
    void DoCursorSelect();
    void ProcessField(FieldDescriptor *field);
    int StartOfDBCS(int address);
    void InsertCharacterIntoField(int inRun, int width, unsigned short code, int address);
    CTe5250Ctrl *GetEventTarget() const;

private:
    // The steps of ProcessKey: a key while a system request is typed, and
    // a key of the unlocked keyboard that sends no AID byte.
    int SystemRequestKey(unsigned int key);
    void EditingKey(unsigned int key);
    void StepCursor(int step, bool by_row);
    // The cursor to a cell: the current field follows and the caret moves.
    void SetCursor(int address);
    // A mandatory-fill field that still holds a null may not be left.
    bool HoldsNull(const FieldDescriptor *field) const;
    bool FillBlocked();
    bool LeavingBlocked(int target);
    void TabTo(FieldDescriptor *f);
    // A cell on the second byte of a double-byte pair moves to the pair's
    // first byte, or with `forward` to the next pair's.
    int Align(int address, bool forward);
    void StartSystemRequest();
    void EndSystemRequest();
    void SendSystemRequest();
    // The read a filled auto-enter or edge-trigger field answers, then its AID key.
    void EnterField(int key);
    void ToggleInsert();
    void InsertOff();
    int Home();
    bool Cells(FieldDescriptor *field, int &first, int &end) const;

    CSesStruct *m_pSession;
    CDataStream &m_Stream;
};
