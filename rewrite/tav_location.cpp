/*
 * Does the arithmetic that turns a location, whatever its numbers, into cells of a real screen. A
 * location comes from JSON, from plain numbers, or from a pair of snapshot indexes that convert
 * splits into columns and rows, and it is kept uncut as x, y, w and h. clampTo then makes a
 * TavScreenArea of it, whose begin and end give the half-open stretch to index.
 * TavLocation::contains answers for a single cell without that cut. Sums are done in 64 bits
 * before they are narrowed, so extreme values do not wrap on the way.
 */
#include "rewrite/tav_location.h"

#include <algorithm>

#include "support/trace.h"

namespace {

constexpr int kTraceScreens = 0x200000;

TavScreenIndex heldIndex(int64_t value)
{
    return TavScreenIndex(static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
}

}  // namespace

// ---- TavScreenArea ----

TavScreenIndex TavScreenArea::begin(int64_t lineSize) const
{
    if (empty)
        return TavScreenIndex(0);
    // Cells count from 1 and indexes from 0: with a line size of 80, column 5 of row 2 gives 1 *
    // 80 + 5 - 1 = 84.
    return heldIndex((static_cast<int64_t>(top) - 1) * lineSize + left - 1);
}

TavScreenIndex TavScreenArea::end(int64_t lineSize) const
{
    if (empty)
        return TavScreenIndex(0);
    // No 1 is taken off the column, which makes the end exclusive: column 10 of row 2 gives 80 +
    // 10 = 90, so 84 to 90 holds six cells.
    return heldIndex((static_cast<int64_t>(bottom) - 1) * lineSize + right);
}

bool TavScreenArea::contains(int column, int row) const
{
    if (empty || row < top || row > bottom)
        return false;
    if (block)
        return column >= left && column <= right;
    // In a stream, left bounds only the first row and right only the last; rows between are
    // covered whole, so right may be smaller than left.
    if (row == top && column < left)
        return false;
    if (row == bottom && column > right)
        return false;
    return true;
}

// ---- TavLocation ----

TavLocation::TavLocation() = default;

TavLocation::TavLocation(int x, int y, int w, int h, bool block) : m_x(x), m_y(y), m_w(w), m_h(h), m_block(block) {}

TavLocation::TavLocation(const TavJSValue &value) : TavRewriteBase(value)
{
    initialize(value);
}

TavLocation::TavLocation(int64_t lineSize, const TavScreenIndex &start, const TavScreenIndex &end)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    convert(lineSize, start, x1, y1);
    convert(lineSize, end, x2, y2);
    m_x = x1;
    m_y = y1;
    // x2 is already one past the last column, so the width needs no + 1, while the height counts
    // both rows. With lines of 80, indexes 84 to 90 give x 5, y 2, w 6, h 1. An end of 160
    // converts to column 1 of row 3, giving w -4 and h 2; right() is then 0, which clampTo moves
    // back to the end of row 2.
    m_w = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(x2) - x1, INT32_MIN, INT32_MAX));
    m_h = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(y2) - y1 + 1, INT32_MIN, INT32_MAX));
    m_block = false;
}

bool TavLocation::initialize(const TavJSValue &value)
{
    // The old region goes first, so a value of another kind, or an array of fewer than two
    // elements, leaves the location undefined.
    m_x = m_y = m_w = m_h = -1;
    m_block = false;
    _initialize(value);
    auto held = [](int64_t number) { return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX)); };
    if (value.isObject()) {
        // A "top" member selects the form with corners; x, y, w and h are then not read.
        TavJSValue top = value["top"];
        if (!top.isNull()) {
            // Inclusive cell coordinates; a missing or non-integer member is 0.
            int64_t left = value["left"].intValue();
            int64_t right = value["right"].intValue();
            int64_t bottom = value["bottom"].intValue();
            m_x = held(left);
            m_y = top.intValue();
            // Both corners belong to the region, hence the + 1: left 5 and right 10 make a width
            // of 6.
            m_w = held(right - left + 1);
            m_h = held(bottom - top.intValue() + 1);
        } else {
            m_x = value["x"].intValue();
            m_y = value["y"].intValue();
            m_w = value["w"].intValue();
            m_h = value["h"].intValue();
        }
        TavJSValue block = value["block"];
        m_block = block.isBool() && block.boolValue();
    } else if (value.isArray()) {
        int count = value.count();
        if (count > 3) {
            m_x = value[0].intValue();
            m_y = value[1].intValue();
            m_w = value[2].intValue();
            m_h = value[3].intValue();
            // The flag is read only from an array of exactly five; a longer one stays a stream.
            if (count == 5)
                m_block = value[4].isBool() && value[4].boolValue();
        } else if (count >= 2) {
            // A point: the size stays undefined.
            m_x = value[0].intValue();
            m_y = value[1].intValue();
            if (count == 3)
                m_block = value[2].isBool() && value[2].boolValue();
        }
    }
    // False for a point too, whose w and h are still -1; clampTo takes such a location as the
    // whole screen.
    return isValid();
}

bool TavLocation::contains(int width, int column, int row) const
{
    if (m_block || m_h == 1)
        return column >= left() && column <= right() && row >= top() && row <= bottom();
    // A stream of no rows covers no cell; the row rules below would give it
    // cells of row y and of the row above it.
    if (m_h <= 0)
        return false;
    // Here h is at least 2, so the first row runs on to width even where right() is smaller: x 70,
    // w -59, h 2 has right() 10, yet column 75 of the first row is inside at width 80.
    if (row == m_y && column >= m_x)
        return (bottom() > top() && column <= width) || column <= right();
    if (row > m_y && row < bottom())
        return true;
    if (row == bottom() && column <= right())
        return true;
    return false;
}

TavScreenIndex TavLocation::beginning(int64_t lineSize) const
{
    return heldIndex((top() - 1) * lineSize + left() - 1);
}

TavScreenIndex TavLocation::end(int64_t lineSize) const
{
    return heldIndex((bottom() - 1) * lineSize + right());
}

void TavLocation::convert(int64_t lineSize, const TavScreenIndex &index, int &x, int &y)
{
    if (lineSize <= 0) {
        // No snapshot yet: every index is the first cell.
        x = y = 1;
        return;
    }
    // Index 84 with lines of 80 is row 84 / 80 + 1 = 2 and column 84 - 80 + 1 = 5.
    int64_t row = static_cast<int64_t>(static_cast<int>(index)) / lineSize + 1;
    int64_t column = static_cast<int64_t>(static_cast<int>(index)) - lineSize * (row - 1) + 1;
    y = static_cast<int>(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX));
    x = static_cast<int>(std::clamp<int64_t>(column, INT32_MIN, INT32_MAX));
}

TavScreenArea TavLocation::clampTo(int columns, int rows) const
{
    TavScreenArea area;
    if (columns <= 0 || rows <= 0)
        return area;
    area.block = m_block;
    if (isUndefined()) {
        // Always a block, whatever m_block says.
        area = TavScreenArea{false, true, 1, 1, columns, rows};
        return area;
    }
    int64_t firstColumn = left(), firstRow = top(), lastColumn = right(), lastRow = bottom();
    if (m_block || m_h == 1) {
        // A rectangle (a one-row stream is one too): each side cut on its own.
        firstColumn = std::max<int64_t>(firstColumn, 1);
        firstRow = std::max<int64_t>(firstRow, 1);
        // Columns 78 to 87 on a screen of 80 become 78 to 80.
        lastColumn = std::min<int64_t>(lastColumn, columns);
        lastRow = std::min<int64_t>(lastRow, rows);
        if (firstColumn > lastColumn || firstRow > lastRow)
            return area;
    } else {
        // A stream: its first and last cells move along reading order onto
        // the screen. A first cell left of column 1 starts its row, right of
        // the last column starts the next row; a last cell left of column 1
        // ends the row before, right of the last column ends its row.
        if (firstRow < 1) {
            firstRow = 1;
            firstColumn = 1;
        } else if (firstColumn < 1) {
            firstColumn = 1;
        } else if (firstColumn > columns) {
            // This can step below the last row; the test after the moves then finds the area
            // empty.
            ++firstRow;
            firstColumn = 1;
        }
        if (lastRow > rows) {
            lastRow = rows;
            lastColumn = columns;
        } else if (lastColumn > columns) {
            lastColumn = columns;
        } else if (lastColumn < 1) {
            --lastRow;
            lastColumn = columns;
        }
        // Column order matters only when both ends share a row.
        if (firstRow > rows || lastRow < 1 || firstRow > lastRow || (firstRow == lastRow && firstColumn > lastColumn))
            return area;
    }
    area.empty = false;
    area.left = static_cast<int>(firstColumn);
    area.top = static_cast<int>(firstRow);
    area.right = static_cast<int>(lastColumn);
    area.bottom = static_cast<int>(lastRow);
    return area;
}

std::string TavLocation::description() const
{
    TE_Trace(kTraceScreens, "x = %d, y = %d, w = %d, h = %d block - %s\n", m_x, m_y, m_w, m_h, m_block ? "yes" : "no");
    return m_description;
}

TavJSValue TavLocation::jsonValue()
{
    TavJSValueObject object;
    jsonValue(object);
    return object;
}

// Writes the x, y, w, h form even for a location read from corners; initialize reads it back, and
// an undefined one stays undefined.
void TavLocation::jsonValue(TavJSValue &object)
{
    object.checkForObject();
    object.add("x", TavJSValue(static_cast<int>(m_x)));
    object.add("y", TavJSValue(static_cast<int>(m_y)));
    object.add("w", TavJSValue(static_cast<int>(m_w)));
    object.add("h", TavJSValue(static_cast<int>(m_h)));
    object.add("block", TavJSValue(m_block));
    TavRewriteBase::jsonValue(object);
}
