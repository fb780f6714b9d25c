// The 3270 screen read back as text (see the header).
#include "ibm/tn3270_screen_text.h"

#include "ibm/tn3270.h"

namespace {

// Turns a 3270 screen buffer into plain strings and a list of field starts. tn3270_screen_rows
// walks the cells in address order, carrying the current field attribute from row to row, and
// hands visible characters to appendLatin1, which writes them as UTF-8; tn3270_screen_fields
// reports the attribute cells.
void appendLatin1(std::string &out, int code)
{
    // Control codes have no picture: they show as blanks.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0))
        code = ' ';
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        // Two UTF-8 bytes cover codes up to 0x7FF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
        // 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::vector<std::string> tn3270_screen_rows(te3270 *te)
{
    std::vector<std::string> rows;
    if (!te || te->ScreenCols <= 0 || te->BufferSize <= 0)
        return rows;
    // The field in force at address 0 is the last one on the screen.
    int attribute = FieldAttributes(te, 0);
    for (int row = 0; row < te->ScreenRows; ++row) {
        std::string text;
        for (int col = 0; col < te->ScreenCols; ++col) {
            const int address = row * te->ScreenCols + col;
            // A buffer smaller than rows times columns ends the row early, yet each row still
            // yields a string.
            if (address >= te->BufferSize)
                break;
            if (IsFieldAttribute(te, address)) {
                attribute = te->HostBuffer[address];
                // The attribute occupies a column of its own, so the text after it keeps its
                // screen position.
                text += ' ';
            } else if ((attribute & 0x0C) == 0x0C) {
                text += ' ';
            } else if (te->CellFlags[address] == 2) {
                appendLatin1(text, te->HostBuffer[address]);
            } else {
                appendLatin1(text, DisplayToAscii(te, te->HostBuffer[address]));
            }
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::pair<int, int>> tn3270_screen_fields(te3270 *te)
{
    std::vector<std::pair<int, int>> fields;
    if (!te)
        return fields;
    for (int address = 0; address < te->BufferSize && address < kTe3270Capacity; ++address)
        if (IsFieldAttribute(te, address))
            fields.emplace_back(address, te->HostBuffer[address]);
    return fields;
}
