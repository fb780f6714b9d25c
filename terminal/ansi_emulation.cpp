// The ANSI/VT family: VT52 to VT420, ANSI, SCO, AT386, Linux and Mac forms.
#include "terminal/te.h"

void vt2control(te_s *te) {}
