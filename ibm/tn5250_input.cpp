// The 5250 keyboard handler: made and released with the control, reports the
// control as its event target, and otherwise answers neutrally until built.
#include "ibm/tn5250_session.h"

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
CTe5250Ctrl *CInput::GetEventTarget() const { return m_pSession->GetEventTarget(); }
