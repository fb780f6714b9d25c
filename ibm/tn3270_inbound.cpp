// Structured fields, query replies and the inbound data stream towards the
// host. Not built yet: nothing is read, queried or sent.
#include "ibm/tn3270.h"

int DoWriteStructuredField(te3270 *te, const uint8_t *data, int count) { return count > 0 ? count : 0; }
void DoWSFQueryList(te3270 *te, int selection) {}
void DoReadBuffer(te3270 *te) {}
void DoReadModified(te3270 *te, int command) {}
void init_inbound(te3270 *te) {}
int DataToNetwork(te3270 *te, const uint8_t *bytes, size_t count, int done) { return 0; }
void SendToIBM(te3270 *te) {}
void tx_send(te3270 *te) {}
