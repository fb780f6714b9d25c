// Colours of a session: palette entries, colour numbers and the caret colour,
// applied to whichever terminal is active.
#include "session/app_colors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "session/app_engine.h"
#include "session/settings_vocabulary.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/byte_strings.h"
#include "support/colour_contrast.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te_screen.h"

bool app_palette_entry(const uint32_t *palette, int size, int number, const char *what, uint32_t *out)
{
    // One outside 1..size selects no entry, so the caller keeps what it had
    // (a missing key reads as 0).
    if (number < 1 || number > size) {
        TE_Trace(TRACE_ERRORS, "colour %d of %s is outside 1..%d; left as it was\n", number, what, size);
        return false;
    }
    *out = palette[number - 1];
    return true;
}

namespace {

double distance(uint32_t a, uint32_t b)
{
    double sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double d = static_cast<double>((a >> shift) & 0xFF) - static_cast<double>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// The entry for text of `colour` on `bg`: -1 when `colour` is legible as it
// is.
int legibleEntry(const uint32_t *palette, int size, uint32_t colour, uint32_t bg)
{
    if (!palette || size <= 0 || app_contrast(colour, bg) >= kAppLegibleContrast)
        return -1;
    // The nearest legible entry keeps what the colour stands for as far as
    // the palette can (green becomes dark green on white, not black).
    int nearest = -1, strongest = 0;
    for (int i = 0; i < size; ++i) {
        if (app_contrast(palette[i], bg) > app_contrast(palette[strongest], bg))
            strongest = i;
        if (app_contrast(palette[i], bg) >= kAppLegibleContrast &&
            (nearest < 0 || distance(palette[i], colour) < distance(palette[nearest], colour)))
            nearest = i;
    }
    return nearest >= 0 ? nearest : strongest;
}

}  // namespace

double app_contrast(uint32_t a, uint32_t b)
{
    return colourContrast(a, b);
}

int app_legible_entry_for(const uint32_t *palette, int size, uint32_t colour, uint32_t bg)
{
    return legibleEntry(palette, size, colour, bg);
}

int app_legible_entry(const uint32_t *palette, int size, int fg, int bg)
{
    if (!palette || fg < 0 || fg >= size || bg < 0 || bg >= size)
        return fg;
    const int entry = legibleEntry(palette, size, palette[fg], palette[bg]);
    return entry < 0 ? fg : entry;
}

uint32_t app_legible_colour(uint32_t colour, uint32_t bg)
{
    if (app_contrast(colour, bg) >= kAppLegibleContrast)
        return colour;
    // Mixed towards black or white, whichever stands out more from the
    // background, in small steps: the colour keeps its hue (green on white
    // becomes a darker green) and changes no more than it must.
    const uint32_t extreme = app_contrast(0x000000u, bg) >= app_contrast(0xFFFFFFu, bg) ? 0x000000u : 0xFFFFFFu;
    uint32_t mixed = colour;
    for (int step = 1; step <= 16; ++step) {
        mixed = colour & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int from = static_cast<int>((colour >> shift) & 0xFF),
                      to = static_cast<int>((extreme >> shift) & 0xFF);
            mixed |= static_cast<uint32_t>(from + (to - from) * step / 16) << shift;
        }
        if (app_contrast(mixed, bg) >= kAppLegibleContrast)
            break;
    }
    return mixed;
}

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
    app_engine &engine = app_engine_of(app);
    bool any = false;
    bool applyPalette = false;
    for (int entry = 0; entry < kAppBlockPaletteSize; ++entry) {
        char key[32];
        std::snprintf(key, sizeof key, "RGBMap%d", entry);
        const std::string value = settings_string(dict, key);
        if (value.empty())
            continue;
        any = true;
        const uint32_t colour = app_colorref_from_string(value.c_str());
        // Each terminal keeps its own palette.
        if (engine.set_palette_entry(entry, colour))
            applyPalette = true;
    }
    if (applyPalette)
        engine.apply_palette();
    return any;
}

void app_set_color(app_s *app, int fg, int bg, TavDict *dict, bool clear_when_changed)
{
    if (!app || !dict)
        return;
    bool changed = app_set_rgb_colors(app, dict);
    app_engine &engine = app_engine_of(app);
    // Each terminal takes its own colour keys (3270 base colours, 5250 attributes, character colour pairs).
    if (engine.set_colors(fg, bg, dict))
        changed = true;

    if (app->window)
        winsetcurcolor(app->window, app->cursor_color);

    if (changed)
        engine.colors_changed(clear_when_changed);
}

const uint32_t *app_default_palette()
{
    return default_RGBMap;
}

// Listed in the order the session applies them.
const AppColourKey5250 kApp5250ColourKeys[7] = {
    {10, "5250colfg0"}, {14, "5250colfg18"}, {13, "5250colfg24"}, {15, "5250colfg2"},
    {12, "5250colfg8"}, {11, "5250colfg16"}, {9, "5250colfg26"},
};

int app_colour_number_when_missing(int family, const char *key, TavDict *dict)
{
    if (!key)
        return 1;
    // A missing key leaves the colour the terminal starts with: the caret is
    // black, a block-mode screen black.
    if (!strcasecmp(key, "CursorColor"))
        return 1;
    if (family == APP_FAMILY_CHARACTER) {
        // The colour map's own colours: black text on white.
        if (!strcasecmp(key, "colorbg0"))
            return 16;
        if (!strcasecmp(key, "colorfg4")) {
            // A foreground given without a background is drawn on the
            // map's own background, bold with it.
            const int foreground = settings_int(dict, "colorfg0");
            const bool background = settings_int(dict, "colorbg0") > 0 || !settings_has_value(dict, "colorbg0");
            return foreground > 0 && background ? foreground : 1;
        }
        return 1;
    }
    if (!strcasecmp(key, "colorbg0"))
        return 1;
    if (family == APP_FAMILY_5250) {
        // Each colour class keeps its own colour.
        for (const AppColourKey5250 &each : kApp5250ColourKeys)
            if (!strcasecmp(key, each.key))
                return each.attribute + 1;
        return 1;
    }
    // The 3270 base colours read their own defaults.
    return settings_find(key) ? settings_int(nullptr, key) : 1;
}
