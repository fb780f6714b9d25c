// Colours of a session: palette entries, colour numbers and the caret colour,
// applied to whichever terminal is active.
#include "session/app_colors.h"

#include <cstdio>
#include <cstring>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn5250_ctrl.h"
#include "src/lib/pgl/pgl_window.h"
#include "session/settings_vocabulary.h"
#include "support/byte_strings.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kBlockPaletteSize = 19;
constexpr int kCharPaletteSize = 16;
constexpr uint32_t kOpaque = 0xFF000000u;

// A colour number indexes a palette directly: one outside 1..size selects no
// entry, so the caller keeps what it had (a missing key reads as 0).
bool paletteEntry(const uint32_t *palette, int size, int number, const char *what, uint32_t *out)
{
    if (number < 1 || number > size) {
        TE_Trace(TRACE_ERRORS, "colour %d of %s is outside 1..%d; left as it was\n", number, what, size);
        return false;
    }
    *out = palette[number - 1];
    return true;
}

// A colour number as a 0-based index, computed wide: a number read from a
// file may be any int, and INT_MIN - 1 does not exist.
int zeroBased(int number)
{
    return number > 0 ? number - 1 : -1;
}

// The colour byte of a background and foreground number pair of the
// character terminal's 16-entry palette.
int colourPair(int bg, int fg)
{
    return static_cast<int>(((bg - 1LL) & 0xF) * 16 + ((fg - 1LL) & 0xF));
}

// The colour byte each attribute combination is drawn in, as the terminal
// resolves it when a cell is written.
struct ColourMap {
    uint64_t colour[TE_MAPENTRIES];
};

ColourMap inUseColours(te_s *te)
{
    ColourMap map;
    for (int i = 0; i < TE_MAPENTRIES; ++i)
        map.colour[i] = EmGetInuseColor(te, static_cast<chattr>(i) << 20);
    return map;
}

// A cell keeps the colour byte it was written in. Cells still in the old
// colours of their attribute combination take the new ones, so text already
// on the screen shows in the colours now set; a host colour that happens to
// equal the old one follows too. True when any cell changed.
bool recolourScreen(te_s *te, const ColourMap &before, const ColourMap &after)
{
    bool any = false;
    for (int row = 0; row < te->rows; ++row) {
        for (int col = 0; col < te->cols; ++col) {
            const chattr cell = get_vscreen(te, col, row);
            const int combination = chattr_combination(cell);
            if (!cell || (cell & CA_COLOR) != before.colour[combination] ||
                before.colour[combination] == after.colour[combination])
                continue;
            set_vscreen(te, col, row, (cell & ~static_cast<chattr>(CA_COLOR)) | after.colour[combination]);
            any = true;
        }
    }
    return any;
}

}  // namespace

uint32_t app_colorref_from_string(const char *text)
{
    if (!text || !*text)
        return 0;
    const size_t len = std::strlen(text);
    size_t skip = 0;
    if (len >= 2 && text[1] == 'x') {
        if (len >= 10)
            skip = 4;
    } else if (len >= 8) {
        skip = 2;
    }
    // Positions past the end of the text read as 0.
    auto digitAt = [&](size_t pos) { return pos < len ? digitTOint(static_cast<unsigned char>(text[pos])) : 0; };
    uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t pos = skip + 2 * static_cast<size_t>(i);
        const uint32_t byte = static_cast<uint32_t>(digitAt(pos) * 16 + digitAt(pos + 1));
        result |= byte << (8 * i);
    }
    return result;
}

bool app_set_rgb_colors(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return false;
    bool any = false;
    bool charChanged = false;
    for (int entry = 0; entry < kBlockPaletteSize; ++entry) {
        char key[32];
        std::snprintf(key, sizeof key, "RGBMap%d", entry);
        const std::string value = settings_string(dict, key);
        if (value.empty())
            continue;
        any = true;
        const uint32_t colour = app_colorref_from_string(value.c_str());
        // Each terminal keeps its own palette.
        if (app->family == APP_FAMILY_5250) {
            if (app->ctrl5250)
                app->ctrl5250->SetRGBEntry(entry, colour);
        } else if (app->family == APP_FAMILY_3270) {
            if (app->te3270_context)
                app->te3270_context->RGBMap[entry] = colour | kOpaque;
        } else if (entry < kCharPaletteSize && app->te) {
            app->te->rgbmap[entry] = colour | kOpaque;
            charChanged = true;
        }
    }
    if (charChanged)
        PhysSetColor(app->te, app->te->physcolors);
    return any;
}

void app_set_color(app_s *app, int fg, int bg, TavDict *dict, bool clear_when_changed)
{
    if (!app || !dict)
        return;
    bool changed = app_set_rgb_colors(app, dict);
    const int bold = settings_int(dict, "colorfg4");
    const int cursorNumber = settings_int(dict, "CursorColor");

    // Each terminal takes its own colour keys (3270 base colours, 5250 attributes, character colour pairs).
    if (app->family == APP_FAMILY_3270 && app->te3270_context) {
        te3270 *ctx = app->te3270_context;
        int base[4];
        if (dict->charValueForKey("3270colfg0") || dict->charValueForKey("3270colfg1") ||
            dict->charValueForKey("3270colfg2") || dict->charValueForKey("3270colfg3")) {
            for (int i = 0; i < 4; ++i) {
                char key[32];
                std::snprintf(key, sizeof key, "3270colfg%d", i);
                base[i] = settings_int(dict, key);
            }
        } else {
            base[0] = settings_int(dict, "colorfg6");
            base[1] = settings_int(dict, "colorfg5");
            base[2] = settings_int(dict, "colorfg8");
            base[3] = settings_int(dict, "colorfg7");
        }
        auto setSlot = [&](uint32_t *slot, int number, const char *what) {
            uint32_t colour;
            if (!paletteEntry(ctx->RGBMap, kBlockPaletteSize, number, what, &colour))
                return;
            if (*slot != colour)
                changed = true;
            *slot = colour;
        };
        setSlot(&ctx->bg_color, bg, "the 3270 background");
        setSlot(&ctx->ws_color, bg, "the 3270 background");
        for (uint32_t &slot : ctx->BGColors)
            setSlot(&slot, bg, "the 3270 background");
        for (int i = 0; i < 4; ++i)
            setSlot(&ctx->FGColors[i], base[i], "a 3270 base colour");
        paletteEntry(ctx->RGBMap, kBlockPaletteSize, cursorNumber, "CursorColor", &app->cursor_color);
    } else if (app->family == APP_FAMILY_5250 && app->ctrl5250) {
        static const struct {
            int attribute;
            const char *key;
        } kAttributes[] = {
            {10, "5250colfg0"}, {14, "5250colfg18"}, {13, "5250colfg24"}, {15, "5250colfg2"},
            {12, "5250colfg8"}, {11, "5250colfg16"}, {9, "5250colfg26"},
        };
        for (const auto &a : kAttributes)
            app->ctrl5250->SetFGColorWithColor(a.attribute, zeroBased(settings_int(dict, a.key)));
        app->ctrl5250->SetBGColorWithColor(zeroBased(bg));
        // The control holds the 5250 palette the "RGBMap" entries went into.
        uint32_t palette[kBlockPaletteSize];
        for (int i = 0; i < kBlockPaletteSize; ++i)
            palette[i] = app->ctrl5250->GetRGBEntry(i);
        paletteEntry(palette, kBlockPaletteSize, cursorNumber, "CursorColor", &app->cursor_color);
    } else if (app->te) {
        te_s *te = app->te;
        const ColourMap before = inUseColours(te);
        if (te->colorset[0] != fg || te->colorset[TE_COLORSETTINGS] != bg)
            changed = true;
        for (int i = 0; i < TE_COLORSETTINGS; ++i) {
            te->colorset[i] = fg;
            te->colorset[TE_COLORSETTINGS + i] = bg;
        }
        for (int i = 0; i < TE_COLORSETTINGS; ++i) {
            if (fg && bg)
                EmMapColor(te, numattr[i], colourPair(bg, fg), 1);
            else if (i != 5)
                EmMapColor(te, numattr[i], -1, 1);
        }
        if (te->npages > 1) {
            for (int i = 0; i < TE_NPAGES; ++i)
                if (te->pages[i])
                    te->pages[i]->attr = EmGetDefaultAttr(te);
        }
        EmMapColor(te, numattr[4], colourPair(bg, bold), 1);
        paletteEntry(te->rgbmap, kCharPaletteSize, cursorNumber, "CursorColor", &app->cursor_color);
        if (recolourScreen(te, before, inUseColours(te)))
            vredraw(te);
    }

    if (app->window)
        winsetcurcolor(app->window, app->cursor_color);

    // Only the character terminal has blank cells in default colours to clear.
    if (clear_when_changed && changed && app->family == APP_FAMILY_CHARACTER && app->te) {
        // The blank cells take the new default colours.
        vclear(app->te);
        vredraw(app->te);
        return;
    }
    // The 3270 window's own colours changed: it is painted whole.
    if (app->family == APP_FAMILY_3270 && changed && app->te3270_context) {
        te3270 *ctx = app->te3270_context;
        ctx->ws_color = ctx->BGColors[0];
        InvalidateScreen(ctx);
        RefreshScreen(ctx);
        // A repaint draws only the cells it changed; the window's own
        // colours changed too, so the whole window is painted again.
        update_screen_now(ctx);
    }
}

const uint32_t *app_default_palette()
{
    return default_RGBMap;
}
