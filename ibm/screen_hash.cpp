// The screen hash: a fingerprint of where the fields of a 3270 screen start,
// by which macros and screen processing recognise a screen layout; and the
// trace dumps of the screen buffers.
#include <cstdio>
#include <cstring>

#include "ibm/tn3270.h"
#include "support/md5.h"
#include "support/trace.h"

// Byte and flag must agree, since a value of 0xC0 or above alone does not make a cell an
// attribute. The range tests come first, so callers may pass whatever address a field search
// returned.
bool IsFieldAttribute(const te3270 *te, int address)
{
    return te && address >= 0 && address < te->BufferSize && address < kTe3270Capacity &&
        te->HostBuffer[address] >= 0xC0 && (te->CellFlags[address] & 1);
}

// Gives the attribute byte in force at an address: the cell's own if it holds one, else that of
// the field FieldDec finds. The result is 0 when there is no such field.
int FieldAttributes(te3270 *te, int address)
{
    if (!te || address < 0 || address >= te->BufferSize)
        return 0;
    if (IsFieldAttribute(te, address))
        return te->HostBuffer[address];
    const int field = FieldDec(te, address);
    return IsFieldAttribute(te, field) ? te->HostBuffer[field] : 0;
}

const char *ScreenHash(te3270 *te)
{
    // One buffer serves all contexts, so the next call overwrites the text; 32 hex digits and the
    // terminator fill it.
    static char digest_text[33];
    if (!te)
        return "";
    TAV_MD5_CTX context;
    Tav_MD5_Init(&context);
    // Field by field from address 0, as long as the next field lies further
    // on: each adds "n address" to the digest.
    int address = IsFieldAttribute(te, 0) ? 0 : FieldInc(te, 0);
    for (int found = 0; IsFieldAttribute(te, address); ++found) {
        TE_Trace(TRACE_BLOCK_HASH, "ScreenHash: Found field at %d\n", address);
        char text[32];
        // Fields at 0 and 80 feed "0 0" and then "1 80". Attribute values and field contents stay
        // out of the digest.
        const int length = std::snprintf(text, sizeof text, "%d %d", found, address);
        Tav_MD5_Update(&context, text, static_cast<size_t>(length));
        const int next = FieldInc(te, address);
        // Addresses must rise strictly; a search that came round to an earlier field would
        // otherwise keep the loop running.
        if (next <= address)
            break;
        address = next;
    }
    Tav_MD5_Final(&context);
    return Tav_MD5_Hexstring(&context, digest_text);
}

namespace {

bool dumping()
{
    return (TE_Trace_Mask() & TRACE_3270_DUMPS) != 0;
}

}  // namespace

void DumpDataBuffer(te3270 *te, const uint8_t *cells, int count, const uint8_t *table)
{
    if (!te || !cells || !table || count <= 0 || !dumping())
        return;
    TE_Trace(TRACE_3270_DUMPS, "Host buffer:\n");
    for (int offset = 0; offset < count; offset += 16) {
        const int n = count - offset < 16 ? count - offset : 16;
        // Each byte takes three characters in hex and one as text; the spare 16 hold the offset,
        // the separator and the terminator.
        char line[16 * 4 + 16];
        int used = std::snprintf(line, sizeof line, "%.4X: ", offset);
        for (int i = 0; i < n; ++i)
            used += std::snprintf(line + used, sizeof line - used, "%.2X ", cells[offset + i]);
        used += std::snprintf(line + used, sizeof line - used, " ; ");
        for (int i = 0; i < n; ++i) {
            // The table translates for display only; unprintable results become dots, keeping one
            // character per cell.
            const uint8_t shown = table[cells[offset + i]];
            line[used++] = shown >= 0x20 && shown < 0x7F ? static_cast<char>(shown) : '.';
        }
        line[used] = '\0';
        TE_Trace(TRACE_3270_DUMPS, "%s\n", line);
    }
    TE_Trace(TRACE_3270_DUMPS, "---------\n");
}

void DumpAttrBuffer(te3270 *te, const uint32_t *words, int count)
{
    if (!te || !words || count <= 0 || !dumping())
        return;
    TE_Trace(TRACE_3270_DUMPS, "Attr buffer:\n");
    for (int offset = 0; offset < count; offset += 16) {
        const int n = count - offset < 16 ? count - offset : 16;
        char line[16 * 5 + 16];
        int used = std::snprintf(line, sizeof line, "%.4X: ", offset);
        // Only the low 16 bits are printed, which holds each word to the five characters the line
        // allows.
        for (int i = 0; i < n; ++i)
            used += std::snprintf(line + used, sizeof line - used, "%.4X ", words[offset + i] & 0xFFFFu);
        TE_Trace(TRACE_3270_DUMPS, "%s ;\n", line);
    }
    TE_Trace(TRACE_3270_DUMPS, "---------\n");
}
