// The 3270 data stream from the host: commands, orders and the field model.
// Not built yet: a record is taken whole and changes nothing.
#include "ibm/tn3270.h"

// Finds field boundaries by scanning the buffer as a ring for attribute cells, forwards in
// FieldInc and backwards in FieldDec; both answer -1 without a buffer or a field. The calls around
// them return fixed answers or the count given.
int DataFromNetwork(te3270 *te, const uint8_t *data, int count, int control) { return count > 0 ? count : 0; }

int FieldInc(te3270 *te, int address) {
    if (!te || te->BufferSize <= 0) return -1;
    // The last step lands on the starting address itself, so a screen with one field finds that
    // field again.
    for (int step = 1; step <= te->BufferSize; ++step) {
        const int at = (address + step) % te->BufferSize;
        if (IsFieldAttribute(te, at)) return at;
    }
    return -1;
}

int FieldDec(te3270 *te, int address) {
    if (!te || te->BufferSize <= 0) return -1;
    for (int step = 1; step <= te->BufferSize; ++step) {
        // The % operator keeps the sign: one step back from address 0 in 1920 cells is -1, and
        // adding 1920 makes it 1919.
        const int at = ((address - step) % te->BufferSize + te->BufferSize) % te->BufferSize;
        if (IsFieldAttribute(te, at)) return at;
    }
    return -1;
}

int ModifyMdt(te3270 *te, int address, int on) { return -1; }
void AddHost(te3270 *te, int address, int character) {}
void HandleWCC(te3270 *te, int command, int wcc) {}
int OptOrder(te3270 *te, const uint8_t *data, int count, int control) { return count > 0 ? count : 0; }
const uint8_t *memNSchr(te3270 *te, const uint8_t *cells, int value, int count, int mask, int step) { return nullptr; }
void DumpDataBuffer(te3270 *te, const uint8_t *cells, int count, const uint8_t *table) {}
void DumpAttrBuffer(te3270 *te, const uint32_t *words, int count) {}
