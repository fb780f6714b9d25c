// The screen hash: a fingerprint of where the fields of a 3270 screen start,
// by which macros and screen processing recognise a screen layout.
#include <cstdio>
#include <cstring>

#include "ibm/te3270.h"
#include "support/md5.h"
#include "support/trace.h"

bool IsFieldAttribute(const te3270 *te, int address) {
    return te && address >= 0 && address < te->BufferSize && address < kTe3270Capacity &&
           te->HostBuffer[address] >= 0xC0 && (te->CellFlags[address] & 1);
}

int FieldAttributes(te3270 *te, int address) {
    if (!te || te->BufferSize <= 0) return 0;
    // The field holding an address starts at the nearest attribute at or
    // before it, wrapping from address 0 to the last.
    for (int step = 0; step < te->BufferSize; ++step) {
        int at = address - step;
        at = ((at % te->BufferSize) + te->BufferSize) % te->BufferSize;
        if (IsFieldAttribute(te, at)) return te->HostBuffer[at];
    }
    return 0;
}

const char *ScreenHash(te3270 *te) {
    static char digest_text[33];
    if (!te) return "";
    TAV_MD5_CTX context;
    Tav_MD5_Init(&context);
    int found = 0;
    const int size = te->BufferSize < kTe3270Capacity ? te->BufferSize : kTe3270Capacity;
    for (int address = 0; address < size; ++address) {
        if (!IsFieldAttribute(te, address)) continue;
        TE_Trace(0x8000, "ScreenHash: Found field at %d\n", address);
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%d %d", found, address);
        Tav_MD5_Update(&context, text, static_cast<size_t>(length));
        ++found;
    }
    Tav_MD5_Final(&context);
    return Tav_MD5_Hexstring(&context, digest_text);
}
