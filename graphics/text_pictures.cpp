// Finished pictures of filled text boxes, looked up by everything that
// decides their pixels and copied row by row into the frame. A picture is
// made by the same fill and text call the plain drawing makes, on a small
// screen of its own, so a copy cannot differ from what the plain drawing
// would have left. A glyph reaching out of its box would change pixels the
// picture does not hold (a neighbour's, the row above): such a picture is
// only taken where the clip hides whatever lies outside the box.
#include "graphics/text_pictures.h"

#include "graphics/clipping.h"
#include "graphics/font_freetype2.h"
#include "graphics/primitives.h"
#include "graphics/regions.h"
#include "graphics/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A terminal shows a few hundred characters in a handful of colour pairs;
// these bounds hold that many times over (a 240x67 screen of different
// letters and colours) and keep the whole at about 9 MiB.
constexpr size_t kSlotBits = 14;
constexpr size_t kSlots = size_t(1) << kSlotBits;
constexpr size_t kMaxPictures = kSlots / 2;  // keeps probe runs short
// The table starts with room for this and doubles as pictures come, up to
// kSlots: the whole table (1.4 MiB, every slot written when it is made)
// would otherwise be resident from the first text call, for the few hundred
// pictures an ordinary screen needs.
constexpr size_t kFirstSlotBits = 10;
constexpr size_t kMaxPixels = size_t(2) << 20;
// Larger boxes (a font for a huge window) are drawn plainly: they would
// crowd out the rest and gain little.
constexpr int32_t kMaxSide = 256;
// Runs are screen rows; a longer one is drawn plainly.
constexpr int kMaxRun = 1024;

struct Key {
    // Font serial; character, box width, box height and text position;
    // colours; fill, background mode and alignment; the character before
    // when its pixels reach into this box (else 0).
    uint64_t word[5];
    bool operator==(const Key &other) const { return std::memcmp(word, other.word, sizeof word) == 0; }
};

struct Slot {
    Key key;
    uint32_t offset;  // of the picture's first pixel
    int32_t advance;  // the glyph's own pen move
    // The glyph's pixels that change the frame, from the top left of the
    // character's box; empty when none.
    int32_t left, top, right, bottom;
    // The glyph image's box, which the plain drawing reports as changed.
    int32_t imageLeft, imageTop, imageRight, imageBottom;
    uint64_t hash;  // where the table, grown, places it again
    bool used;
};

class Pictures {
public:
    ~Pictures()
    {
        if (scratch_)
            scratch_->Close(scratch_);
    }

    bool on = true;

    void clear()
    {
        if (count_ == 0 && runs_ == 0)
            return;
        std::fill(slots_.begin(), slots_.end(), Slot{});
        pixels_.clear();
        count_ = 0;
        runs_ = 0;
    }

    ZQTEXTPICTURES usage() const { return ZQTEXTPICTURES{runs_, count_, pixels_.size(), kMaxPictures, kMaxPixels}; }

    bool draw(ZQDEVICE *psd, const ZQTEXTRUN &run);

private:
    enum class Found {
        Picture,
        Full,    // no room left: forget them all and start again
        Failed,  // the driver could not tell
    };

    void reserve(size_t more);
    Found find(ZQDEVICE *psd, const ZQTEXTRUN &run, const Key &key, uint64_t hash, const Slot **slot);
    bool render(ZQDEVICE *psd, const ZQTEXTRUN &run, const Key &key, Slot *slot);
    ZQDEVICE *scratch(ZQDEVICE *psd, int32_t width, int32_t height);

    size_t slotBits_ = kFirstSlotBits;
    std::vector<Slot> slots_ = std::vector<Slot>(size_t(1) << kFirstSlotBits);
    std::vector<uint32_t> pixels_;
    size_t count_ = 0;
    size_t runs_ = 0;
    ZQDEVICE *scratch_ = nullptr;
    uint32_t offsets_[kMaxRun] = {};
    ZQRECT extra_[kMaxRun] = {};
    int extras_ = 0;
};

Pictures &pictures()
{
    static Pictures instance;
    return instance;
}

inline uint64_t mix(uint64_t value)
{
    value ^= value >> 31;
    value *= 0x9E3779B97F4A7C15ull;
    value ^= value >> 29;
    return value;
}

// Copies `rows` rows of `width` pixels: a picture's columns into the frame.
// Boxes are a few pixels wide, where a call of memcpy per row costs more than
// the copy; these fixed-size copies become a few vector moves each.
inline void copyColumns(uint8_t *target, int32_t pitch, const uint32_t *source, size_t source_pitch, size_t width,
                        int rows)
{
    const auto *from = reinterpret_cast<const uint8_t *>(source);
    const size_t bytes = width * 4, step = source_pitch * 4;
    if (bytes >= 32) {
        for (int row = 0; row < rows; ++row, target += pitch, from += step) {
            size_t done = 0;
            for (; done + 32 <= bytes; done += 32)
                std::memcpy(target + done, from + done, 32);
            if (done < bytes)
                std::memcpy(target + bytes - 32, from + bytes - 32, 32);
        }
    } else if (bytes >= 16) {
        for (int row = 0; row < rows; ++row, target += pitch, from += step) {
            std::memcpy(target, from, 16);
            std::memcpy(target + bytes - 16, from + bytes - 16, 16);
        }
    } else {
        for (int row = 0; row < rows; ++row, target += pitch, from += step)
            std::memcpy(target, from, bytes);
    }
}

ZQDEVICE *Pictures::scratch(ZQDEVICE *psd, int32_t width, int32_t height)
{
    if (scratch_ && scratch_->xres >= width && scratch_->yres >= height)
        return scratch_->subdriver == psd->subdriver ? scratch_ : nullptr;
    if (scratch_) {
        width = std::max(width, scratch_->xres);
        height = std::max(height, scratch_->yres);
        scratch_->Close(scratch_);
        scratch_ = nullptr;
    }
    ZQDEVICE templ = scrdev;
    templ.xres = templ.fb_width = width;
    templ.yres = templ.fb_height = height;
    templ.pixel_type = ZQPF_TRUECOLOR8888;
    ZQDEVICE *device = templ.Open ? templ.Open(&templ) : nullptr;
    if (!device)
        return nullptr;
    ZQREGION *whole = GdAllocRectRegion(0, 0, width, height);
    if (!whole || device->subdriver != psd->subdriver) {
        GdDestroyRegion(whole);
        device->Close(device);
        return nullptr;
    }
    GdSetClipRegion(device, whole);
    // What is drawn here is never shown.
    device->Update = nullptr;
    scratch_ = device;
    return scratch_;
}

// One character alone on the scratch screen, as the plain drawing does it in
// the frame: the box filled, the text colours and background mode of the
// frame set, the glyph drawn by the font's driver.
bool Pictures::render(ZQDEVICE *psd, const ZQTEXTRUN &run, const Key &key, Slot *slot)
{
    const uint16_t unit = static_cast<uint16_t>(key.word[1] & 0xFFFF);
    const int32_t span = static_cast<int32_t>((key.word[1] >> 16) & 0xFFFF);
    const uint16_t before = static_cast<uint16_t>(key.word[4] & 0xFFFF);
    const int32_t beforeSpan = key.word[4] ? static_cast<int32_t>((key.word[4] >> 16) & 0xFFFF) : 0;
    const ZQDRAWSTATE state = GdDrawingState(psd);
    FREETYPE2_GLYPHPLACE place;
    if (!freetype2_glyph_place(run.font, psd, unit, run.flags, &place))
        return false;
    const int32_t dy = run.text_y - run.top;
    slot->advance = place.advance;
    // Without the background drawn, pixels of no coverage change nothing.
    const bool inkOnly = !state.usebg;
    const int32_t left = inkOnly ? place.ink_left : place.left, right = inkOnly ? place.ink_right : place.right;
    const int32_t top = inkOnly ? place.ink_top : place.top, bottom = inkOnly ? place.ink_bottom : place.bottom;
    slot->left = slot->top = slot->right = slot->bottom = 0;
    if (left < right && top < bottom) {
        slot->left = left;
        slot->top = dy + top;
        slot->right = right;
        slot->bottom = dy + bottom;
    }
    slot->imageLeft = slot->imageTop = slot->imageRight = slot->imageBottom = 0;
    if (place.left < place.right && place.top < place.bottom) {
        slot->imageLeft = place.left;
        slot->imageTop = dy + place.top;
        slot->imageRight = place.right;
        slot->imageBottom = dy + place.bottom;
    }
    ZQDEVICE *device = scratch(psd, beforeSpan + span, run.height);
    if (!device)
        return false;
    GdSetForegroundColor(device, run.fill_colour);
    GdFillRect(device, 0, 0, beforeSpan + span, run.height);
    GdSetForegroundColor(device, state.foreground_rgb);
    GdSetBackgroundColor(device, state.background_rgb);
    GdSetScreenUseBackground(device, state.usebg);
    // The character before, whose pixels reach into this box, is drawn
    // first, as the plain call draws it.
    const uint16_t units[2] = {before, unit};
    const int32_t advances[2] = {beforeSpan, span};
    if (key.word[4])
        GdTextEx(device, run.font, 0, dy, units, 2, advances, ZQTEXT_16BIT | run.flags);
    else
        GdTextEx(device, run.font, 0, dy, &unit, 1, &span, ZQTEXT_16BIT | run.flags);
    slot->offset = static_cast<uint32_t>(pixels_.size());
    for (int32_t row = 0; row < run.height; ++row) {
        const auto *from =
            reinterpret_cast<const uint32_t *>(device->addr + static_cast<size_t>(row) * device->pitch) + beforeSpan;
        pixels_.insert(pixels_.end(), from, from + span);
    }
    return true;
}

// Grows the table before a run looks anything up, so that the run's new
// pictures leave it at most half full: no slot moves while a run holds one.
void Pictures::reserve(size_t more)
{
    const size_t wanted = std::min(count_ + more, kMaxPictures);
    size_t bits = slotBits_;
    while (bits < kSlotBits && (size_t(1) << bits) / 2 < wanted)
        ++bits;
    if (bits == slotBits_)
        return;
    std::vector<Slot> grown(size_t(1) << bits);
    const size_t mask = grown.size() - 1;
    for (const Slot &slot : slots_) {
        if (!slot.used)
            continue;
        size_t index = static_cast<size_t>(slot.hash >> (64 - bits));
        while (grown[index].used)
            index = (index + 1) & mask;
        grown[index] = slot;
    }
    slots_.swap(grown);
    slotBits_ = bits;
}

Pictures::Found Pictures::find(ZQDEVICE *psd, const ZQTEXTRUN &run, const Key &key, uint64_t hash, const Slot **found)
{
    const size_t mask = slots_.size() - 1;
    size_t index = static_cast<size_t>(hash >> (64 - slotBits_));
    for (;; index = (index + 1) & mask) {
        Slot &slot = slots_[index];
        if (!slot.used)
            break;
        if (slot.key == key) {
            *found = &slot;
            return Found::Picture;
        }
    }
    const int32_t span = static_cast<int32_t>((key.word[1] >> 16) & 0xFFFF);
    if (count_ >= kMaxPictures || pixels_.size() + static_cast<size_t>(span) * run.height > kMaxPixels)
        return Found::Full;
    Slot &slot = slots_[index];
    if (!render(psd, run, key, &slot)) {
        slot = Slot{};
        return Found::Failed;
    }
    slot.key = key;
    slot.hash = hash;
    slot.used = true;
    ++count_;
    *found = &slot;
    return Found::Picture;
}

bool Pictures::draw(ZQDEVICE *psd, const ZQTEXTRUN &run)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!on || !s || !psd->addr || !psd->BlitBlendMaskAlphaByte || !run.font ||
        run.font->driver != &freetype2_fontprocs || run.font->height >= FREETYPE2_OUTLINE_HEIGHT || !run.text ||
        !run.spans || run.count <= 0 || run.count > kMaxRun || run.height <= 0 || run.height > kMaxSide)
        return false;
    const int64_t dy = static_cast<int64_t>(run.text_y) - run.top;
    if (dy < -4 * kMaxSide || dy > 4 * kMaxSide)
        return false;
    int64_t width = 0;
    for (int i = 0; i < run.count; ++i) {
        if (run.spans[i] <= 0 || run.spans[i] > kMaxSide)
            return false;
        // The plain call moves its pen by the advances given; the boxes
        // only line up with the glyphs when those are the spans.
        if (run.advances && i + 1 < run.count && run.advances[i] != run.spans[i])
            return false;
        width += run.spans[i];
    }

    // What the plain call changes: the boxes within the screen and within
    // the clip rectangle, which replaces the clip region for the call, or
    // else within the clip region, which must then show all of them.
    int64_t left = std::max<int64_t>(run.x, 0), top = std::max<int64_t>(run.top, 0);
    int64_t right = std::min<int64_t>(static_cast<int64_t>(run.x) + width, psd->xres);
    int64_t bottom = std::min<int64_t>(static_cast<int64_t>(run.top) + run.height, psd->yres);
    if (run.clip) {
        if (!s->clipregion)
            return false;
        left = std::max<int64_t>(left, run.clip->left);
        top = std::max<int64_t>(top, run.clip->top);
        right = std::min<int64_t>(right, run.clip->right);
        bottom = std::min<int64_t>(bottom, run.clip->bottom);
    }
    if (left >= right || top >= bottom)
        return false;
    // Where the plain call could change pixels at all: a glyph's pixels
    // outside its box must all fall outside this.
    int64_t shownLeft = 0, shownTop = 0, shownRight = psd->xres, shownBottom = psd->yres;
    if (run.clip) {
        shownLeft = std::max<int64_t>(shownLeft, run.clip->left);
        shownTop = std::max<int64_t>(shownTop, run.clip->top);
        shownRight = std::min<int64_t>(shownRight, run.clip->right);
        shownBottom = std::min<int64_t>(shownBottom, run.clip->bottom);
    }
    extras_ = 0;
    const bool aboveHidden = shownTop >= run.top;
    const bool belowHidden = shownBottom <= static_cast<int64_t>(run.top) + run.height;
    if (!run.clip &&
        GdClipArea(psd, static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - 1),
                   static_cast<int32_t>(bottom - 1)) != CLIP_VISIBLE)
        return false;

    const ZQDRAWSTATE state = GdDrawingState(psd);
    const uint64_t serial = reinterpret_cast<const ZQFREETYPEFONT *>(run.font)->serial;
    const uint64_t alignment = (run.flags & ZQTEXT_BOTTOM) ? 1 : (run.flags & ZQTEXT_BASELINE) ? 2 : 0;
    const uint64_t fixed = (static_cast<uint64_t>(static_cast<uint16_t>(run.height)) << 32) |
        (static_cast<uint64_t>(static_cast<uint16_t>(dy)) << 48);
    const uint64_t colours = state.foreground_rgb | (static_cast<uint64_t>(state.background_rgb) << 32);
    const uint64_t fill = run.fill_colour | (static_cast<uint64_t>(state.usebg ? 1 : 0) << 32) | (alignment << 33);
    const uint64_t base = mix(serial) ^ mix(colours * 0xC2B2AE3D27D4EB4Full) ^ mix(fill + 0x165667B19E3779F9ull);

    for (int attempt = 0;; ++attempt) {
        reserve(static_cast<size_t>(run.count));
        bool full = false;
        int64_t boxLeft = run.x;
        const Slot *previous = nullptr;
        for (int i = 0; i < run.count && !full; boxLeft += run.spans[i++]) {
            uint64_t before = 0;
            if (previous && previous->right > run.spans[i - 1]) {
                // Only into this box: its picture holds what reaches it.
                if (previous->right > run.spans[i - 1] + run.spans[i])
                    return false;
                before = run.text[i - 1] | (static_cast<uint64_t>(static_cast<uint16_t>(run.spans[i - 1])) << 16) |
                    (uint64_t{1} << 32);
            }
            const Key key{{serial,
                           run.text[i] | (static_cast<uint64_t>(static_cast<uint16_t>(run.spans[i])) << 16) | fixed,
                           colours, fill, before}};
            const Slot *slot = nullptr;
            switch (find(psd, run, key,
                         mix(base ^ (key.word[1] * 0x94D049BB133111EBull) ^ (before * 0xD6E8FEB86659FD93ull)), &slot)) {
            case Found::Picture: break;
            case Found::Full: full = true; continue;
            case Found::Failed: return false;
            }
            // Pixels past the right edge land in the next box, whose picture
            // is made with them; past the run's last box they must be hidden.
            if ((slot->top < 0 && !aboveHidden) || (slot->bottom > run.height && !belowHidden) ||
                (slot->left < 0 && shownLeft < boxLeft) ||
                (slot->right > run.spans[i] && i + 1 == run.count && shownRight > boxLeft + run.spans[i]))
                return false;
            previous = slot;
            // The plain drawing reports the glyph image as changed, also
            // where it reaches past the box with pixels that change nothing.
            if (slot->imageLeft < 0 || slot->imageTop < 0 || slot->imageRight > run.spans[i] ||
                slot->imageBottom > run.height) {
                const int64_t l = std::max(boxLeft + slot->imageLeft, shownLeft);
                const int64_t t = std::max(run.top + static_cast<int64_t>(slot->imageTop), shownTop);
                const int64_t r = std::min(boxLeft + slot->imageRight, shownRight);
                const int64_t b = std::min(run.top + static_cast<int64_t>(slot->imageBottom), shownBottom);
                if (l < r && t < b) {
                    if (extras_ == kMaxRun)
                        return false;
                    if (!run.clip &&
                        GdClipArea(psd, static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - 1),
                                   static_cast<int32_t>(b - 1)) != CLIP_VISIBLE)
                        return false;
                    extra_[extras_++] = ZQRECT{static_cast<int32_t>(l), static_cast<int32_t>(t),
                                               static_cast<int32_t>(r), static_cast<int32_t>(b)};
                }
            }
            // Without advances the pen moves by the glyph's own advance.
            if (!run.advances && i + 1 < run.count && slot->advance != run.spans[i])
                return false;
            offsets_[i] = slot->offset;
        }
        if (!full)
            break;
        // The run's own pictures must all be there at once.
        if (attempt > 0)
            return false;
        clear();
        extras_ = 0;
    }

    const uint32_t *picturesStart = pixels_.data();
    int64_t boxLeft = run.x;
    for (int i = 0; i < run.count && boxLeft < right; boxLeft += run.spans[i++]) {
        const int64_t from = std::max(boxLeft, left), to = std::min(boxLeft + run.spans[i], right);
        if (from >= to)
            continue;
        const size_t span = static_cast<size_t>(run.spans[i]);
        const uint32_t *source = picturesStart + offsets_[i] + static_cast<size_t>(top - run.top) * span +
            static_cast<size_t>(from - boxLeft);
        uint8_t *target = psd->addr + top * psd->pitch + from * 4;
        copyColumns(target, psd->pitch, source, span, static_cast<size_t>(to - from), static_cast<int>(bottom - top));
    }
    ++runs_;
    if (psd->Update) {
        psd->Update(psd, static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                    static_cast<int32_t>(bottom - top));
        for (int i = 0; i < extras_; ++i)
            psd->Update(psd, extra_[i].left, extra_[i].top, extra_[i].right - extra_[i].left,
                        extra_[i].bottom - extra_[i].top);
    }
    return true;
}

}  // namespace

bool GdDrawTextPictures(ZQDEVICE *psd, const ZQTEXTRUN &run)
{
    return pictures().draw(psd, run);
}

void GdClearTextPictures()
{
    pictures().clear();
}

void GdUseTextPictures(bool on)
{
    pictures().on = on;
}

ZQTEXTPICTURES GdTextPictureUsage()
{
    return pictures().usage();
}
