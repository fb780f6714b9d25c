/*
 * Looks up a base and mark by binary search over the sorted pair table.
 */
#include "terminal/compose.h"

#include <algorithm>

uint32_t cell_compose(uint32_t base, uint32_t mark)
{
    const ComposePair *end = kComposePairs + kComposePairCount;
    const ComposePair *at = std::lower_bound(kComposePairs, end, ComposePair{base, mark, 0},
                                             [](const ComposePair &a, const ComposePair &b) {
                                                 return a.base != b.base ? a.base < b.base : a.mark < b.mark;
                                             });
    // The search yields the first entry not below the key, which may be the end or another pair.
    return at != end && at->base == base && at->mark == mark ? at->composed : 0;
}
