// The 5250 engine's classes. Not built yet: they are made and released with
// the control, report the control as their event target, and otherwise
// answer neutrally.
#include "ibm/tn5250_session.h"

// The error line starts on row `rows`: a table made with 24 rows begins with m_ErrorRow at 24,
// until ChangeErrorLine replaces it.
CFieldTable::CFieldTable(CSesStruct *pSession, int rows, int columns)
    : m_pSession(pSession), m_Rows(rows), m_Columns(columns), m_ErrorRow(rows) {}
CFieldTable::~CFieldTable() = default;
void CFieldTable::ChangeErrorLine(int row, int columns) { m_ErrorRow = row; }
// Both counts drop together, so the MDT count cannot outlast the fields it refers to. With m_Count
// at 0, Field() returns null for every index. The error row keeps its value.
void CFieldTable::ClearTable(int rows) { m_Count = m_MdtCount = 0; }
int CFieldTable::AddField(std::string &error, unsigned short ffw, int length, int reseq, signed char transparent,
                          signed char edgeTrigger, signed char selector) {
    return 0;
}
void CFieldTable::SetMDT(FieldDescriptor *field, signed char on) {}
FieldDescriptor *CFieldTable::GetField(int address) { return nullptr; }
FieldDescriptor *CFieldTable::GetNextField(int address, signed char resetMdt, signed char skipBypass) { return nullptr; }
FieldDescriptor *CFieldTable::GetPreviousField(int address, signed char skipBypass) { return nullptr; }
void CFieldTable::InitReseqGetNext() {}
FieldDescriptor *CFieldTable::ReseqGetNextField(signed char resetMdt, signed char nonBypassOnly) { return nullptr; }
FieldDescriptor *CFieldTable::ReseqGetNextMDTField(signed char resetMdt, signed char nonBypassOnly) { return nullptr; }

// The braces choose the initializer-list constructor, so the string holds exactly four bytes even
// when one is zero: 0x10, 0x05, 0x01, 0x00 gives size() 4, where building from a C string would
// stop at the zero. Each int keeps only its low byte, and the casts are needed because braces
// reject narrowing from int.
std::string CFieldTable::BuildParamError(int b1, int b2, int b3, int b4) {
    return std::string{static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(b4)};
}

CSesStruct::CSesStruct(CTe5250Ctrl *control) : m_pControl(control) { InitSession(); }
// Teardown takes the same path as a reset: ClearSession, then InitSession. The control is not
// deleted, as the session only points to it.
CSesStruct::~CSesStruct() { ClearSession(); }
void CSesStruct::InitSession() { m_State = 0; }
void CSesStruct::ClearSession() { InitSession(); }
void CSesStruct::ChangeEmulation() {}
void CSesStruct::InitCharBuffer() {}
void CSesStruct::Lock(bool flag) {}
void CSesStruct::Unlock() {}
FieldDescriptor *CSesStruct::GetField(int address) { return nullptr; }
void CSesStruct::SaveErrorLine() {}
void CSesStruct::RestoreErrorLine() {}
void CSesStruct::WriteErrorLine(unsigned char *text, int length) {}
void CSesStruct::ProcessCharBuffer(int first, int last) {}
// Assigning a fresh ATTRIBDATA overwrites the whole struct, so colours left from an earlier run
// cannot leak through; every attribute gives fg, bg and flags of 0.
void CSesStruct::ConvertAttribute(unsigned char attribute, ATTRIBDATA &data) { data = ATTRIBDATA{}; }

// The session is dereferenced here, so it must not be null. The target is copied once, and a later
// change in the session would not reach this copy.
CDataStream::CDataStream(CSesStruct *session) : m_pSession(session), m_pTarget(session->GetEventTarget()) {}
CDataStream::~CDataStream() { m_pTarget = nullptr; }
void CDataStream::WriteTelapi(DataFlags flags, Opcodes opcode, int length, unsigned char *data) {}
void CDataStream::DoReadMessage(signed char endOfRecord) {}
bool CDataStream::ProcessData(signed char nested) { return true; }
bool CDataStream::ProcessCommand() { return true; }
bool CDataStream::DoRead() { return true; }
unsigned char CDataStream::TnKeyToAid(unsigned int key) { return 0; }
bool CDataStream::ProcessSaveScreen() { return true; }
bool CDataStream::ProcessRestoreScreen() { return true; }
// The caller's previous count is discarded, not added to: 0 reports that nothing was put in
// writebuffer.
void CDataStream::Compress(unsigned char *readbuffer, int first, int last, unsigned char *writebuffer, int &count) {
    count = 0;
}

// The stream is held by reference, so it must outlive this object.
CInput::CInput(CSesStruct *session, CDataStream &stream) : m_pSession(session), m_Stream(stream) {}
int CInput::ProcessKey(unsigned int key) { return 0; }
void CInput::MoveCursor(int column, int row) {}
void CInput::OperatorError(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4) {}
void CInput::DoTextKey(unsigned int key) {}
void CInput::DoFieldExits(unsigned int key) {}
void CInput::RightAdjust(unsigned char *buffer, unsigned int ffw, int first, int last, unsigned char fill) {}
void CInput::DoCursorSelect() {}
void CInput::ProcessField(FieldDescriptor *field) {}
int CInput::StartOfDBCS(int address) { return 0; }
void CInput::InsertCharacterIntoField(int inRun, int width, unsigned short code, int address) {}
// Asks the session on each call, where CDataStream keeps a copy, so the session must still be
// alive.
CTe5250Ctrl *CInput::GetEventTarget() const { return m_pSession->GetEventTarget(); }
