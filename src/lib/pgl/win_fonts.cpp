// Window fonts: creating engine fonts for a window, fitting a scalable font to
// a cell by measuring a sample text, measuring and drawing text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "graphics/font_freetype2.h"
#include "graphics/screen.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

namespace {

// "Alg$^|()" and the same with accented capitals: tall, deep and wide glyphs
// that decide the cell a font needs.
constexpr uint16_t kSampleShort[] = {'A', 'l', 'g', '$', '^', '|', '(', ')'};
constexpr uint16_t kSampleLong[] = {'A', 'l', 'g', '$', '^', '|', '(', ')', 0xC4, 0xCF, 0xD6};

// Ideographs and kana that tell a face of them: one that has them and no
// Latin letters is fitted by its own glyphs, not by the samples.
constexpr uint16_t kSampleWide[] = {0x4E2D, 0x5B57, 0x3042, 0x30AB};

// The glyphs that rise highest above the baseline or sink lowest below it:
// accented capitals (Ä Å É Ñ Ö Ü İ), the Vietnamese capitals with two marks
// one above the other (Ấ Ầ Ẩ Ẫ Ắ Ẳ Ẵ Ể Ễ Ổ Ỗ, the tallest glyphs a language
// writes), a cedilla, descenders and the bar, and the ideographs, kana and
// Hangul of a face that has them. The samples measure letters without
// accents, and text is drawn with its baseline the face's descender above
// the cell's bottom; fitted by the samples alone, the accents stood above
// the cell and were cut by the row's clip, so that Ä read as A and Ẫ as Â,
// and the tops of Hangul went with them.
constexpr uint16_t kTallAndDeep[] = {0xC4,   0xC5,   0xC9,   0xD1,   0xD6,   0xDC,   0x130,  0x1EA4,
                                     0x1EA6, 0x1EA8, 0x1EAA, 0x1EAE, 0x1EB2, 0x1EB4, 0x1EC2, 0x1EC4,
                                     0x1ED4, 0x1ED6, 0xC7,   'g',    'j',    'p',    'q',    'y',
                                     '|',    '_',    0x4E2D, 0x6587, 0x5B57, 0x3042, 0x30AB, 0xD55C};

constexpr uint32_t kEncodingMask = 0xF;
constexpr int kLargestFontSize = 1024;
// Text longer than this is converted on the heap instead of the stack.
constexpr int kStackConversion = 512;

ZQDEVICE *fontDevice(pgl_s *pgl)
{
    return pgl->screen ? pgl->screen : &scrdev;
}

ZQFONTREC *createOne(pgl_s *pgl, const char *face, int height, int width, int flags)
{
    TE_Trace(TRACE_FONTS, "%s: loading w=%d h=%d flags=%x '%s'\n", "font_createfont_internal", width, height, flags,
             face ? face : "");
    int found_height = 0;
    char *path = font_findfont(face, height, width, &found_height);
    if (!path)
        return nullptr;
    ZQFONTREC *font = pgl_create_engine_font(fontDevice(pgl), path, height, width, nullptr);
    if (font)
        GdSetFontAttr(font, flags, 0);
    std::free(path);
    return font;
}

ZQFONTREC *replace(pgl_s *pgl, ZQFONTREC *previous, const char *face, int height, int width, int flags)
{
    if (previous)
        GdDestroyFont(previous);
    return createOne(pgl, face, height, width, flags);
}

void measure(pgl_s *pgl, ZQFONTREC *font, int count, int *width, int *height)
{
    ZQFONTREC *kept = pgl->font;
    pgl->font = font;
    int base = 0;
    font_gettextsize(pgl, pgl->sample_text, count, pgl->sample_flags, width, height, &base);
    pgl->font = kept;
}

bool hasCapability(const ZQFONTREC *font, uint32_t capability)
{
    return font && font->driver && (font->driver->capabilities & capability);
}

// Whether the face has none of the sample's characters: measuring the sample
// would measure the box drawn for a missing character, not the face's glyphs.
bool lacksSample(pgl_s *pgl, ZQFONTREC *font)
{
    const uint16_t *sample = pgl->sample_text ? pgl->sample_text : kSampleShort;
    const int length = pgl->sample_text ? pgl->sample_length : static_cast<int>(std::size(kSampleShort));
    for (int i = 0; i < length; ++i)
        if (freetype2_has_char(font, sample[i]))
            return false;
    return true;
}

// Whether every tall or deep glyph the face has, drawn as text in a cell is
// (its bottom line on the cell's bottom), leaves its ink inside `height`
// rows; true as well when it cannot be told.
bool wholeInsideCell(pgl_s *pgl, ZQFONTREC *font, int height)
{
    for (uint16_t ch : kTallAndDeep) {
        if (!freetype2_has_char(font, ch))
            continue;
        FREETYPE2_GLYPHPLACE place{};
        if (!freetype2_glyph_place(font, fontDevice(pgl), ch, ZQTEXT_BOTTOM, &place))
            return true;
        if (place.ink_top < place.ink_bottom && (place.ink_top < -height || place.ink_bottom > 0))
            return false;
    }
    return true;
}

bool hasWideSample(ZQFONTREC *font)
{
    for (uint16_t ch : kSampleWide)
        if (freetype2_has_char(font, ch))
            return true;
    return false;
}

// The largest size, from `size` down, at which the face's tall and deep
// glyphs lie whole inside a cell `wanted` rows high, at the width asked: a
// glyph is made smaller rather than cut. A face whose glyphs reach outside
// the cell even at half its height is left at that size: the search is
// bounded.
ZQFONTREC *fitWhole(pgl_s *pgl, ZQFONTREC *font, const char *face, int *size, int wanted, int width, int flags)
{
    for (; font && *size > wanted / 2 && *size > 1; --*size) {
        if (wholeInsideCell(pgl, font, wanted))
            return font;
        font = replace(pgl, font, face, *size - 1, width, flags);
    }
    return font;
}

// Text in the font's encoding: 8-bit characters widen to 16 bits, 16-bit ones
// keep their low byte.
class Converted {
public:
    Converted(const void *text, int count, uint32_t flags, uint32_t encoding)
    {
        data_ = text;
        flags_ = flags;
        if ((flags & kEncodingMask) == encoding)
            return;
        flags_ = (flags & ~kEncodingMask) | encoding;
        size_t bytes = static_cast<size_t>(count) * (encoding == ZQTEXT_16BIT ? 2 : 1);
        uint8_t *out = bytes <= sizeof(stack_) ? stack_ : (heap_.resize(bytes), heap_.data());
        if (encoding == ZQTEXT_16BIT) {
            auto *in = static_cast<const uint8_t *>(text);
            for (int i = 0; i < count; ++i) {
                uint16_t ch = in[i];
                std::memcpy(out + 2 * i, &ch, 2);
            }
        } else {
            auto *in = static_cast<const uint8_t *>(text);
            for (int i = 0; i < count; ++i) {
                uint16_t ch;
                std::memcpy(&ch, in + 2 * i, 2);
                out[i] = static_cast<uint8_t>(ch & 0xFF);
            }
        }
        data_ = out;
    }
    const void *data() const { return data_; }
    uint32_t flags() const { return flags_; }

private:
    const void *data_;
    uint32_t flags_;
    uint8_t stack_[2 * kStackConversion];
    std::vector<uint8_t> heap_;
};

}  // namespace

ZQFONTREC *(*pgl_create_engine_font)(ZQDEVICE *psd, const char *name, int32_t height, int32_t width,
                                     const void *request) = GdCreateFont;

void font_setFontSizeCalc(pgl_s *pgl, int flag)
{
    if (!pgl)
        return;
    if (flag != pgl->font_size_calc || !pgl->sample_text) {
        if (flag) {
            pgl->sample_text = kSampleLong;
            pgl->sample_length = static_cast<int>(sizeof kSampleLong / sizeof kSampleLong[0]);
        } else {
            pgl->sample_text = kSampleShort;
            pgl->sample_length = static_cast<int>(sizeof kSampleShort / sizeof kSampleShort[0]);
        }
        pgl->sample_flags = ZQTEXT_16BIT;
    }
    pgl->font_size_calc = flag;
}

namespace {

ZQFONTREC *createFitted(pgl_s *pgl, const char *face, int height, int width, int flags)
{
    const int wanted = height < 0 ? -height : height;
    ZQFONTREC *font = createOne(pgl, face, wanted, width, flags);
    if (!font || height >= 0 || !hasCapability(font, ZQFONTCAP_FIT_HEIGHT))
        return font;
    int size = wanted;
    // A face of ideographs and kana without Latin letters (Droid Sans
    // Fallback) is fitted by its glyphs alone: its missing-glyph box, which
    // the sample would measure, is taller than its ideographs are.
    if (lacksSample(pgl, font) && hasWideSample(font))
        return fitWhole(pgl, font, face, &size, wanted, width, flags);
    int measured_width = 0, measured = 0;
    measure(pgl, font, pgl->sample_length, &measured_width, &measured);
    if (measured > wanted) {
        size = wanted - 1;
        font = replace(pgl, font, face, size, width, flags);
    } else if (measured < wanted) {
        // A font whose sample never grows to the wanted height would make this
        // search endless: it stops near twice the height and keeps the size
        // that came nearest.
        const int limit = 2 * wanted + 1;
        int best_size = size, best_gap = wanted - measured;
        bool settled = false;
        while (font && size < limit) {
            ++size;
            font = replace(pgl, font, face, size, width, flags);
            if (!font)
                return nullptr;
            measure(pgl, font, pgl->sample_length, &measured_width, &measured);
            if (measured == wanted) {
                settled = true;
                break;
            }
            if (measured > wanted) {
                --size;
                font = replace(pgl, font, face, size, width, flags);
                settled = true;
                break;
            }
            if (wanted - measured < best_gap) {
                best_gap = wanted - measured;
                best_size = size;
            }
        }
        if (!settled && font && best_size != size) {
            size = best_size;
            font = replace(pgl, font, face, size, width, flags);
        }
    }
    font = fitWhole(pgl, font, face, &size, wanted, width, flags);
    if (!font || !hasCapability(font, ZQFONTCAP_FIT_WIDTH))
        return font;

    const int target = width;
    int width_size = target, last_small = target, repeats = 0, previous = -1;
    // Widths grow with the size; a font that stops growing ends the search
    // through the repeat count, one that grows very slowly through this bound.
    const int width_limit = 2 * (target > 0 ? target : 0) + 16;
    for (;;) {
        int m = 0, h = 0;
        measure(pgl, font, 1, &m, &h);
        if (m == previous) {
            if (repeats > 4)
                return replace(pgl, font, face, size, m, flags);
            ++repeats;
        } else {
            repeats = 0;
        }
        previous = m;
        if (target == 0 || m == target)
            return font;
        if (m > target)
            return replace(pgl, font, face, size, last_small, flags);
        if (width_size >= width_limit)
            return font;
        last_small = width_size;
        ++width_size;
        font = replace(pgl, font, face, size, width_size, flags);
        if (!font)
            return nullptr;
    }
}

}  // namespace

ZQFONTREC *font_createfont(pgl_s *pgl, const char *face, int height, int width, int flags)
{
    if (!pgl)
        return nullptr;
    // No cell is taller or wider than this; a larger request (a bad setting or
    // host report) would have the fitting create fonts by the thousand.
    height = std::clamp(height, -kLargestFontSize, kLargestFontSize);
    width = std::clamp(width, 0, kLargestFontSize);
    ZQFONTREC *font = createFitted(pgl, face, height, width, flags);
    // The fitting stops at half the cell's height: a glyph that still
    // reaches outside the cell there is drawn smaller by the driver instead
    // of being cut by the row.
    if (font && height < 0 && hasCapability(font, ZQFONTCAP_FIT_HEIGHT))
        freetype2_set_cell_height(font, -height);
    return font;
}

void font_gettextsize(pgl_s *pgl, const void *text, int count, int flags, int *width, int *height, int *baseline)
{
    int32_t w = 0, h = 0, b = 0;
    if (pgl) {
        ZQFONTREC *font = pgl->font;
        if (font && font->driver && text && count > 0) {
            Converted converted(text, count, static_cast<uint32_t>(flags), font->driver->encoding);
            GdGetTextSize(font, converted.data(), count, &w, &h, &b, converted.flags());
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (baseline)
        *baseline = b;
}

void font_drawtext(pgl_s *pgl, int x, int y, const void *text, int count, const int *advances, int flags)
{
    if (!pgl)
        return;
    if (TE_Trace_Mask() & TRACE_TEXT_DRAWING) {
        TE_Trace(TRACE_TEXT_DRAWING, "%s: %d %d [", "font_drawtext", x, y);
        int shown = TE_Trace_SetShowTraceTime(0);
        auto *bytes = static_cast<const unsigned char *>(text);
        for (int i = 0; bytes && i < count; ++i)
            TE_Trace(TRACE_TEXT_DRAWING, "%c", bytes[i]);
        TE_Trace(TRACE_TEXT_DRAWING, "] %d 0x%08x\n", count, static_cast<unsigned>(flags));
        TE_Trace_SetShowTraceTime(shown);
    }
    ZQFONTREC *font = pgl->font;
    if (!font || !font->driver || !text || count <= 0 || !pgl->screen)
        return;
    Converted converted(text, count, static_cast<uint32_t>(flags), font->driver->encoding);
    TE_Trace(TRACE_TEXT_DRAWING, "font_drawtext: using font 0x%p %d %d\n", static_cast<void *>(font), font->height,
             font->width);
    GdTextEx(pgl->screen, font, pgl_clamp_coordinate(x), pgl_clamp_coordinate(y), converted.data(), count,
             reinterpret_cast<const int32_t *>(advances), converted.flags());
}

int font_unloadfont(pgl_s *pgl, ZQFONTREC *font)
{
    if (!font)
        return 0;
    // A window must not keep drawing with a font that is gone.
    if (pgl && pgl->font == font)
        pgl->font = nullptr;
    GdDestroyFont(font);
    return 1;
}
