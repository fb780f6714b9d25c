// Code conversion of the 3270 engine: EBCDIC, ASCII and the display code the
// screen buffers hold, per context locale. Not built yet: every code
// converts to 0 (a null).
#include "ibm/tn3270.h"

int EbcdicToAscii(const te3270 *te, int code) { return 0; }
int AsciiToEbcdic(const te3270 *te, int code) { return 0; }
int EbcdicToDisplay(const te3270 *te, int code) { return 0; }
int DisplayToEbcdic(const te3270 *te, int code) { return 0; }
int DisplayToAscii(const te3270 *te, int code) { return 0; }
