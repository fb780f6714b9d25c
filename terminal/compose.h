// Characters of width zero (combining marks, zero-width spaces and joiners)
// take no cell of their own: a mark joins the character before it where
// Unicode has one precomposed character for the pair.
#pragma once
#include <cstddef>
#include <cstdint>

struct ComposePair {
    uint32_t base;
    uint32_t mark;
    uint32_t composed;
};

// Sorted by base, then mark (generated at build time by data/gen_compose.py).
extern const ComposePair kComposePairs[];
extern const size_t kComposePairCount;

// The precomposed character of base and mark, or 0 where there is none.
uint32_t cell_compose(uint32_t base, uint32_t mark);
