// The 5250 engine's classes behind CTe5250Ctrl: the session record with its
// screen and error line (CSesStruct), the field table (CFieldTable), the data
// stream reader and writer (CDataStream) and the keyboard handler (CInput).
// Their members grow with the engine; the operations the control and each
// other call are declared here, with neutral bodies until built.
#pragma once

#include <cstdint>
#include <string>

class CTe5250Ctrl;

// One input field of a 5250 screen.
struct FieldDescriptor {
    int start;               // address of the field's first cell
    int length;
    unsigned short ffw;      // field format word; 0x0800 is the modified data tag
    unsigned short fcw;
    int reseq;
    signed char transparent, edge_trigger, selector;
};

// What a 5250 attribute byte means for drawing.
struct ATTRIBDATA {
    uint32_t fg, bg;
    int flags;
};

class CSesStruct;

class CFieldTable {
public:
    CFieldTable(CSesStruct *pSession, int rows, int columns);
    ~CFieldTable();
    void ChangeErrorLine(int row, int columns);
    void ClearTable(int rows);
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

private:
    CSesStruct *m_pSession;
    int m_Rows, m_Columns;
    int m_ErrorRow;
    int m_Count = 0;
    int m_MdtCount = 0;
};

class CSesStruct {
public:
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
    CTe5250Ctrl *GetEventTarget() const { return m_pControl; }

    CSesStruct(const CSesStruct &) = delete;
    CSesStruct &operator=(const CSesStruct &) = delete;

private:
    CTe5250Ctrl *m_pControl;
    int m_State = 0;
};

class CDataStream {
public:
    enum DataFlags : int {};
    enum Opcodes : int {};

    explicit CDataStream(CSesStruct *session);
    ~CDataStream();
    void WriteTelapi(DataFlags flags, Opcodes opcode, int length, unsigned char *data);
    void DoReadMessage(signed char endOfRecord);
    bool ProcessData(signed char nested);
    bool ProcessCommand();
    bool DoRead();
    static unsigned char TnKeyToAid(unsigned int key);
    bool ProcessSaveScreen();
    bool ProcessRestoreScreen();
    static void Compress(unsigned char *readbuffer, int first, int last, unsigned char *writebuffer, int &count);
    CTe5250Ctrl *GetEventTarget() const { return m_pTarget; }

    CDataStream(const CDataStream &) = delete;
    CDataStream &operator=(const CDataStream &) = delete;

private:
    CSesStruct *m_pSession;
    CTe5250Ctrl *m_pTarget;
};

class CInput {
public:
    CInput(CSesStruct *session, CDataStream &stream);
    int ProcessKey(unsigned int key);
    void MoveCursor(int column, int row);
    void OperatorError(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4);
    void DoTextKey(unsigned int key);
    void DoFieldExits(unsigned int key);
    static void RightAdjust(unsigned char *buffer, unsigned int ffw, int first, int last, unsigned char fill);
    void DoCursorSelect();
    void ProcessField(FieldDescriptor *field);
    int StartOfDBCS(int address);
    void InsertCharacterIntoField(int inRun, int width, unsigned short code, int address);
    CTe5250Ctrl *GetEventTarget() const;

private:
    CSesStruct *m_pSession;
    CDataStream &m_Stream;
};
