// TavRewriteList: the rewrite map of one engine. Every host cell a rewrite
// item copied into the mirror is recorded with the mirror cell it went to, so
// that the mirror's cursor can be shown where the host's cursor stands.
//
// An entry packs four 0-based positions of 8 bits each (source column,
// source row, mirror column, mirror row, from the least significant byte), so
// only cells at positions 0-255 are recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TavRewriteList {
public:
    // Entries are added in steps of this many.
    static constexpr size_t kGrowth = 100;

    TavRewriteList() = default;

    // Appends (duplicates included); a position outside 0-255 records nothing.
    void insert(int column, int row, int mirrorColumn, int mirrorRow);
    // The first entry for the source cell; false (and -1, -1) when none.
    bool map(int column, int row, int *mirrorColumn, int *mirrorRow) const;
    // Empties the map; the room stays for the next pass.
    void clear() { m_count = 0; }

    size_t count() const { return m_count; }
    size_t capacity() const { return m_entries.size(); }

private:
    void _increaseSize();

    std::vector<uint32_t> m_entries;
    size_t m_count = 0;
};
