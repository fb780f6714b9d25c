// Text search over a block-mode screen for macros: does a text stand at a
// row and column, or anywhere?
#include <cstring>

#include "ibm/te3270.h"

namespace {

// Rows are stored bottom-up; `index` is the stored row. A match never runs
// on into the next row.
bool matchesAt(unsigned short (*cells)[160], int index, int col, int cols, const unsigned char *text, int length)
{
    if (col < 0 || col + length > cols)
        return false;
    for (int i = 0; i < length; ++i)
        if ((cells[index][col + i] & 0xFF) != text[i])
            return false;
    return true;
}

}  // namespace

int IBM_MatchString(int rows, int cols, unsigned short (*cells)[160], int row, int col, const char *text, int row2,
                    int col2)
{
    (void)row2;
    (void)col2;
    if (!cells || !text || rows <= 0 || cols <= 0)
        return 0;
    if (cols > 160)
        cols = 160;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const int length = static_cast<int>(std::strlen(text));
    if (row == 0 && col == 0) {
        for (int index = rows - 1; index >= 0; --index)
            for (int start = 0; start + length <= cols; ++start)
                if (matchesAt(cells, index, start, cols, bytes, length))
                    return 1;
        return 0;
    }
    if (row < 1 || row > rows || col < 1 || col > cols)
        return 0;
    return matchesAt(cells, rows - row, col - 1, cols, bytes, length) ? 1 : 0;
}
