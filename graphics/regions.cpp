// Banded regions: allocation, one-rectangle regions and union by band walk.
// Union works in place: the sources are read from their own arrays and the
// destination gets a new array, so the destination may be one of them.
#include "graphics/regions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Rectangles are half-open: right and bottom lie just outside. So left 5, right 5 is empty, while
// left 5, right 6 is one column wide.
bool isEmptyRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // An inverted rectangle covers nothing either; letting it in would break
    // the band order and make every later union wrong.
    return left >= right || top >= bottom;
}

// Makes rgn hold exactly this rectangle, or nothing when it is empty. It writes rects[0] without a
// capacity check, so it relies on every region owning at least one slot, which GdAllocRegion sets
// up and the trimming in unionBandWalk keeps. The array is neither grown nor shrunk, so this
// cannot fail.
void setRect(ZQREGION *rgn, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (isEmptyRect(left, top, right, bottom)) {
        rgn->count = 0;
        rgn->kind = ZQREGION_EMPTY;
        // An empty region must carry zero extents; GdRegionCheck reports anything else.
        rgn->extents = ZQRECT{0, 0, 0, 0};
        return;
    }
    rgn->rects[0] = ZQRECT{left, top, right, bottom};
    rgn->count = 1;
    rgn->kind = ZQREGION_SIMPLE;
    rgn->extents = rgn->rects[0];
}

// Copies src into dst (dst != src); on a failed allocation dst stays as it was.
void copyRegion(ZQREGION *dst, const ZQREGION *src)
{
    if (dst == src)
        return;
    // Growing comes before any field is changed, so an early return leaves count, extents and kind
    // matching the old rectangles. A larger array is kept as it is.
    if (dst->capacity < src->count) {
        auto *grown = static_cast<ZQRECT *>(std::realloc(dst->rects, sizeof(ZQRECT) * static_cast<size_t>(src->count)));
        if (!grown)
            return;
        dst->rects = grown;
        dst->capacity = src->count;
    }
    dst->count = src->count;
    dst->extents = src->extents;
    dst->kind = src->kind;
    if (src->count > 0)
        std::memmove(dst->rects, src->rects, sizeof(ZQRECT) * static_cast<size_t>(src->count));
}

// The destination being built by one band walk.
struct BandBuilder {
    ZQREGION *dst;
    // Once set it stays set: append, mergeOne and coalesce then do nothing, so the walk can run to
    // its end without a check after each step, and unionBandWalk looks at the flag once.
    bool failed = false;

    // Adds one rectangle, doubling the array when at most one slot is free: with capacity 2 and
    // count 1 it grows to 4 first. Growing may move the array, so no pointer or reference into
    // dst->rects may be held across a call.
    bool append(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        if (failed)
            return false;
        if (dst->count >= dst->capacity - 1) {
            // Doubling a capacity above half the 32-bit maximum would overflow, so that counts as
            // a failure too.
            if (dst->capacity > std::numeric_limits<int32_t>::max() / 2) {
                failed = true;
                return false;
            }
            int32_t capacity = std::max(dst->capacity * 2, 2);
            auto *grown =
                static_cast<ZQRECT *>(std::realloc(dst->rects, sizeof(ZQRECT) * static_cast<size_t>(capacity)));
            // A failed realloc leaves the old block allocated and still in dst->rects;
            // unionBandWalk frees it when it rolls back.
            if (!grown) {
                failed = true;
                return false;
            }
            dst->rects = grown;
            dst->capacity = capacity;
        }
        dst->rects[dst->count++] = ZQRECT{left, top, right, bottom};
        return true;
    }

    // Band copy: the non-overlap step of union.
    void copyBand(const ZQRECT *r, const ZQRECT *end, int32_t top, int32_t bottom)
    {
        for (; r != end; ++r)
            append(r->left, top, r->right, bottom);
    }

    // Adds a span to the band top..bottom, joining it to the last rectangle where they overlap or
    // touch: 0..10 followed by 10..20 becomes 0..20. Spans must arrive in order of their left
    // edges, because only the last rectangle is looked at.
    void mergeOne(const ZQRECT *r, int32_t top, int32_t bottom)
    {
        if (failed)
            return;
        if (dst->count != 0) {
            ZQRECT &last = dst->rects[dst->count - 1];
            // Top and bottom are compared so that the first span of a new band is not joined to
            // the last rectangle of the band above.
            if (last.top == top && last.bottom == bottom && last.right >= r->left) {
                // A span that ends inside the last one adds nothing, and the right edge must not
                // move back.
                if (last.right < r->right)
                    last.right = r->right;
                return;
            }
        }
        append(r->left, top, r->right, bottom);
    }

    // Band merge: the overlap step of union; on equal left edges b's comes first.
    void mergeBands(const ZQRECT *r1, const ZQRECT *r1End, const ZQRECT *r2, const ZQRECT *r2End, int32_t top,
                    int32_t bottom)
    {
        while (r1 != r1End && r2 != r2End) {
            if (r1->left < r2->left)
                mergeOne(r1++, top, bottom);
            else
                mergeOne(r2++, top, bottom);
        }
        // The leftovers still go through mergeOne, since they may overlap what is already there.
        // With 0..20 in one band and 5..8, 10..25 in the other, the first list runs out at once,
        // 5..8 is absorbed and 10..25 stretches the result to 0..25.
        while (r1 != r1End)
            mergeOne(r1++, top, bottom);
        while (r2 != r2End)
            mergeOne(r2++, top, bottom);
    }

    // Merges the band at curStart into the one at prevStart when they touch
    // and have the same spans; answers the start of the band to compare
    // against next.
    int32_t coalesce(int32_t prevStart, int32_t curStart)
    {
        if (failed)
            return curStart;
        ZQRECT *rects = dst->rects;
        const int32_t end = dst->count;
        // On the first band both starts are 0, so this length is 0, differs from the current one,
        // and nothing is merged.
        const int32_t prevLength = curStart - prevStart;
        int32_t i = curStart;
        while (i < end && rects[i].top == rects[curStart].top)
            ++i;
        const int32_t curLength = i - curStart;
        const int32_t bandStart = curStart;
        int32_t answer = curStart;
        if (i != end) {
            // Several bands were added at once: compare against the last.
            int32_t j = end - 1;
            while (j > 0 && rects[j - 1].top == rects[j].top)
                --j;
            answer = j;
        }
        if (curLength != prevLength || curLength == 0)
            return answer;
        // Bands with a gap between them must stay apart, even with equal spans.
        if (rects[prevStart].bottom != rects[bandStart].top)
            return answer;
        for (int32_t k = 0; k < curLength; ++k) {
            if (rects[prevStart + k].left != rects[bandStart + k].left ||
                rects[prevStart + k].right != rects[bandStart + k].right)
                return answer;
        }
        // Stretch the upper band down over the lower one and drop the lower: 0..10 and 10..20 with
        // the same spans become 0..20. The stretched band stays the one to compare against next.
        for (int32_t k = 0; k < curLength; ++k)
            rects[prevStart + k].bottom = rects[bandStart + k].bottom;
        dst->count -= curLength;
        if (i == end)
            return prevStart;
        // Close the hole left by the merged band. The end was read before count was lowered, so it
        // still marks the old last rectangle, and the answer moves down by the same number of
        // slots.
        std::memmove(rects + bandStart, rects + i, sizeof(ZQRECT) * static_cast<size_t>(end - i));
        return answer - curLength;
    }
};

// Finds the end of the band that starts at r. Equal tops identify a band, which holds because
// bands never overlap in a valid region.
const ZQRECT *bandEnd(const ZQRECT *r, const ZQRECT *end)
{
    const ZQRECT *e = r;
    while (e != end && e->top == r->top)
        ++e;
    return e;
}

// Walks both sources from top to bottom, band by band, copying the parts only one covers and
// merging the parts both cover. For a at y 0..10 and b at y 5..15 it copies 0..5 from a, merges
// 5..10, and copies 10..15 from b in the tail. Both sources must have rectangles, as the final
// extents are taken from both.
void unionBandWalk(ZQREGION *dst, const ZQREGION *a, const ZQREGION *b)
{
    // Pointers, ends and extents are all taken before dst is reset, because dst may be a or b and
    // its rects and count are about to be replaced.
    const ZQRECT *r1 = a->rects;
    const ZQRECT *r1End = r1 + a->count;
    const ZQRECT *r2 = b->rects;
    const ZQRECT *r2End = r2 + b->count;
    const ZQRECT aExtents = a->extents;
    const ZQRECT bExtents = b->extents;

    // Keep the destination as it was until the walk is done, so that a failed
    // allocation leaves it a valid (unchanged) region.
    const ZQREGION saved = *dst;
    // Only a first guess at the size, with a source that is also the destination left out; append
    // grows the array when it is too small.
    const int32_t countA = a == dst ? 0 : a->count;
    const int32_t countB = b == dst ? 0 : b->count;
    int64_t capacity64 = 2 * static_cast<int64_t>(std::max(countA, countB));
    if (capacity64 < 2)
        capacity64 = 2;
    if (capacity64 > std::numeric_limits<int32_t>::max())
        return;
    auto *fresh = static_cast<ZQRECT *>(std::malloc(sizeof(ZQRECT) * static_cast<size_t>(capacity64)));
    if (!fresh)
        return;
    dst->rects = fresh;
    dst->capacity = static_cast<int32_t>(capacity64);
    dst->count = 0;

    BandBuilder out{dst};
    int32_t ybot = std::min(aExtents.top, bExtents.top);  // built-to line
    int32_t prevBand = 0;
    while (r1 != r1End && r2 != r2End) {
        // Remembers where new output starts. Calling coalesce with nothing added would answer this
        // position, and the band before it would be lost for later merging.
        int32_t mark = dst->count;
        const ZQRECT *r1BandEnd = bandEnd(r1, r1End);
        const ZQRECT *r2BandEnd = bandEnd(r2, r2End);
        int32_t ytop;
        if (r1->top < r2->top) {
            // The part of this band above the built-to line is already written, so start below it.
            // If the other source's band begins right there, top equals bot and nothing is left to
            // copy.
            int32_t top = std::max(r1->top, ybot);
            int32_t bot = std::min(r1->bottom, r2->top);
            if (top != bot)
                out.copyBand(r1, r1BandEnd, top, bot);
            ytop = r2->top;
        } else if (r2->top < r1->top) {
            int32_t top = std::max(r2->top, ybot);
            int32_t bot = std::min(r2->bottom, r1->top);
            if (top != bot)
                out.copyBand(r2, r2BandEnd, top, bot);
            ytop = r1->top;
        } else {
            ytop = r1->top;
        }
        if (dst->count != mark)
            prevBand = out.coalesce(prevBand, mark);

        ybot = std::min(r1->bottom, r2->bottom);
        mark = dst->count;
        // Without a common part this is false: for bands 0..5 and 10..20, ytop is 10 and ybot is
        // 5.
        if (ybot > ytop)
            out.mergeBands(r1, r1BandEnd, r2, r2BandEnd, ytop, ybot);
        if (dst->count != mark)
            prevBand = out.coalesce(prevBand, mark);

        // A source moves on only when its band is used up. The band reaching further down stays,
        // and its rest is cut at ybot next time; with equal bottoms both move on.
        if (r1->bottom == ybot)
            r1 = r1BandEnd;
        if (r2->bottom == ybot)
            r2 = r2BandEnd;
    }
    // At most one source still has bands. The first may be partly written, so its top is held to
    // ybot. One coalesce call is enough for the whole tail, since only its first band can newly
    // match the output above; the others come from one source that is already merged.
    const int32_t mark = dst->count;
    if (r1 != r1End) {
        while (r1 != r1End) {
            const ZQRECT *r1BandEnd = bandEnd(r1, r1End);
            out.copyBand(r1, r1BandEnd, std::max(r1->top, ybot), r1->bottom);
            r1 = r1BandEnd;
        }
    } else {
        while (r2 != r2End) {
            const ZQRECT *r2BandEnd = bandEnd(r2, r2End);
            out.copyBand(r2, r2BandEnd, std::max(r2->top, ybot), r2->bottom);
            r2 = r2BandEnd;
        }
    }
    if (dst->count != mark)
        out.coalesce(prevBand, mark);

    if (out.failed) {
        // Drop the partial result and put back the old record, whose array has not been touched or
        // freed.
        std::free(dst->rects);
        *dst = saved;
        return;
    }

    // Trim an array that is less than half used.
    if (dst->count < dst->capacity / 2) {
        if (dst->count > 0) {
            auto *trimmed =
                static_cast<ZQRECT *>(std::realloc(dst->rects, sizeof(ZQRECT) * static_cast<size_t>(dst->count)));
            // A failed trim does no harm: the larger array is still valid and stays in use.
            if (trimmed) {
                dst->rects = trimmed;
                dst->capacity = dst->count;
            }
        } else {
            // An array of one slot rather than a realloc to zero bytes, which may return null; the
            // region must keep a usable array.
            auto *one = static_cast<ZQRECT *>(std::calloc(1, sizeof(ZQRECT)));
            if (one) {
                std::free(dst->rects);
                dst->rects = one;
                dst->capacity = 1;
            }
        }
    }
    dst->extents.left = std::min(aExtents.left, bExtents.left);
    dst->extents.top = std::min(aExtents.top, bExtents.top);
    dst->extents.right = std::max(aExtents.right, bExtents.right);
    dst->extents.bottom = std::max(aExtents.bottom, bExtents.bottom);
    // The kind is complex even if the walk ended with one rectangle, as for two stacked ones of
    // equal width; GdRegionCheck accepts that.
    dst->kind = dst->count ? ZQREGION_COMPLEX : ZQREGION_EMPTY;
    // Freed last, because when dst is a source the walk reads from this old array until its end.
    std::free(saved.rects);
}

// Edges may coincide, so a rectangle contains itself.
bool contains(const ZQRECT &outer, const ZQRECT &inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
        outer.bottom >= inner.bottom;
}

}  // namespace

// Returns an empty region with room for one rectangle, or null with nothing left allocated. The
// zeroed record already has the zero extents an empty region needs. The caller releases it with
// GdDestroyRegion.
ZQREGION *GdAllocRegion()
{
    auto *rgn = static_cast<ZQREGION *>(std::calloc(1, sizeof(ZQREGION)));
    if (!rgn)
        return nullptr;
    rgn->rects = static_cast<ZQRECT *>(std::calloc(1, sizeof(ZQRECT)));
    if (!rgn->rects) {
        std::free(rgn);
        return nullptr;
    }
    rgn->capacity = 1;
    rgn->count = 0;
    rgn->kind = ZQREGION_EMPTY;
    return rgn;
}

ZQREGION *GdAllocRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    ZQREGION *rgn = GdAllocRegion();
    if (rgn)
        setRect(rgn, left, top, right, bottom);
    return rgn;
}

void GdSetRectRegion(ZQREGION *rgn, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (rgn)
        setRect(rgn, left, top, right, bottom);
}

void GdDestroyRegion(ZQREGION *rgn)
{
    if (!rgn)
        return;
    std::free(rgn->rects);
    std::free(rgn);
}

// Stores the union of a and b in dst, which may be either of them. Simple cases become a copy, and
// the rest goes to the band walk. Nothing is reported when memory runs out; dst then keeps its old
// contents.
void GdUnionRegion(ZQREGION *dst, ZQREGION *a, ZQREGION *b)
{
    if (!dst || !a || !b)
        return;
    if (a == b || a->count == 0) {
        copyRegion(dst, b);
        return;
    }
    if (b->count == 0) {
        copyRegion(dst, a);
        return;
    }
    // Extents stand for the covered area only when there is a single rectangle; with more there
    // may be gaps, so the count is tested first.
    if (a->count == 1 && contains(a->extents, b->extents)) {
        copyRegion(dst, a);
        return;
    }
    if (b->count == 1 && contains(b->extents, a->extents)) {
        copyRegion(dst, b);
        return;
    }
    unionBandWalk(dst, a, b);
}

void GdUnionRectWithRegion(const ZQRECT *rect, ZQREGION *rgn)
{
    if (!rect || !rgn || isEmptyRect(rect->left, rect->top, rect->right, rect->bottom))
        return;
    // The temporary region lives on the stack and borrows this copy as its array. That works
    // because it is passed only as a source, which is read and never grown or freed.
    ZQRECT one = *rect;
    ZQREGION single{1, 1, ZQREGION_SIMPLE, &one, one};
    GdUnionRegion(rgn, rgn, &single);
}

// Returns null for a well-formed region, otherwise a text naming the first broken rule found. It
// changes nothing.
const char *GdRegionCheck(const ZQREGION *rgn)
{
    if (!rgn)
        return "no region";
    if (rgn->capacity < 1 || !rgn->rects)
        return "no rectangle array";
    if (rgn->count < 0 || rgn->count > rgn->capacity)
        return "count outside the array";
    if (rgn->count == 0) {
        if (rgn->kind != ZQREGION_EMPTY)
            return "empty region not of the empty kind";
        if (rgn->extents.left || rgn->extents.top || rgn->extents.right || rgn->extents.bottom)
            return "empty region with extents";
        return nullptr;
    }
    if (rgn->kind == ZQREGION_EMPTY)
        return "region with rectangles of the empty kind";
    if (rgn->kind == ZQREGION_SIMPLE && rgn->count != 1)
        return "one-rectangle kind with several rectangles";
    // Starts inside out, so that the first rectangle replaces all four edges.
    ZQRECT box{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
               std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    int32_t bandStart = 0;
    for (int32_t i = 0; i < rgn->count; ++i) {
        const ZQRECT &r = rgn->rects[i];
        if (r.left >= r.right || r.top >= r.bottom)
            return "empty or inverted rectangle";
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
        if (i == 0)
            continue;
        const ZQRECT &p = rgn->rects[i - 1];
        if (r.top == p.top) {
            if (r.bottom != p.bottom)
                return "band with unequal bottoms";
            // Touching counts as an error too: 0..10 next to 10..20 should have been stored as
            // 0..20 by mergeOne.
            if (p.right >= r.left)
                return "rectangles of a band overlap or touch";
            continue;
        }
        if (r.top < p.bottom)
            return "bands overlap or are out of order";
        // A new band starts at i; the previous one ran from bandStart to i.
        if (r.top == p.bottom) {
            // Only touching bands are compared, since a gap keeps bands apart. With bandStart 0
            // and i 2 the upper band has two spans, so the lower one must have two with the same
            // edges to count as unmerged.
            int32_t prevLength = i - bandStart;
            int32_t j = i;
            while (j < rgn->count && rgn->rects[j].top == r.top)
                ++j;
            if (j - i == prevLength) {
                bool same = true;
                for (int32_t k = 0; k < prevLength && same; ++k)
                    same = rgn->rects[bandStart + k].left == rgn->rects[i + k].left &&
                        rgn->rects[bandStart + k].right == rgn->rects[i + k].right;
                if (same)
                    return "touching bands with equal spans not merged";
            }
        }
        bandStart = i;
    }
    // Extents must fit exactly, since GdUnionRegion uses them to decide whether one region covers
    // the other.
    const ZQRECT &e = rgn->extents;
    if (e.left != box.left || e.top != box.top || e.right != box.right || e.bottom != box.bottom)
        return "extents differ from the rectangles' bounding box";
    return nullptr;
}
