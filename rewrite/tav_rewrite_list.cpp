/*
 * Packs source and mirror positions into 32-bit entries and finds them again by a linear scan over
 * the source half.
 */
#include "rewrite/tav_rewrite_list.h"

namespace {

bool fitsEntry(int position)
{
    return position >= 0 && position <= 255;
}

}  // namespace

void TavRewriteList::insert(int column, int row, int mirrorColumn, int mirrorRow)
{
    if (!fitsEntry(column) || !fitsEntry(row) || !fitsEntry(mirrorColumn) || !fitsEntry(mirrorRow))
        return;
    // The vector's size is the room and m_count the used part, so growth is needed only when they
    // meet.
    if (m_count == m_entries.size())
        _increaseSize();
    // Source (5, 2) copied to mirror (10, 3) gives 0x030A0205.
    m_entries[m_count++] = static_cast<uint32_t>(column) | static_cast<uint32_t>(row) << 8 |
        static_cast<uint32_t>(mirrorColumn) << 16 | static_cast<uint32_t>(mirrorRow) << 24;
}

bool TavRewriteList::map(int column, int row, int *mirrorColumn, int *mirrorRow) const
{
    *mirrorColumn = *mirrorRow = -1;
    if (!fitsEntry(column) || !fitsEntry(row))
        return false;
    const uint32_t source = static_cast<uint32_t>(column) | static_cast<uint32_t>(row) << 8;
    // Bounded by m_count, since entries past it may be left from before a clear.
    for (size_t i = 0; i < m_count; ++i) {
        if ((m_entries[i] & 0xffff) == source) {
            *mirrorColumn = static_cast<int>((m_entries[i] >> 16) & 0xff);
            *mirrorRow = static_cast<int>(m_entries[i] >> 24);
            return true;
        }
    }
    return false;
}

void TavRewriteList::_increaseSize()
{
    m_entries.resize(m_entries.size() + kGrowth);
}
