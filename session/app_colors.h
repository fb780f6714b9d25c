// A session's colours from its settings: palette entries given as RGB text,
// colour numbers that index the active terminal's palette, and the caret colour.
#pragma once

#include <cstdint>

#include "session/app_session.h"
#include "support/colour_contrast.h"

class TavDict;

// 0x00BBGGRR from hexadecimal text; 0 for null or empty text.
uint32_t app_colorref_from_string(const char *text);
// Stores every non-empty "RGBMap%d" entry in the active terminal's palette;
// true when any was given.
bool app_set_rgb_colors(app_s *app, TavDict *dict);
// Applies the colour settings to the active terminal; a character screen is
// cleared when the colours changed and clear_when_changed is set.
void app_set_color(app_s *app, int fg, int bg, TavDict *dict, bool clear_when_changed);

// The palettes: the block-mode terminals' 19 entries, the character
// terminal's 16; an "RGBMap" colour is stored opaque.
constexpr int kAppBlockPaletteSize = 19;
constexpr int kAppCharPaletteSize = 16;
constexpr uint32_t kAppOpaque = 0xFF000000u;
// A colour number indexes a palette directly: true and the entry for 1..size;
// any other number is traced under the errors flag and selects nothing.
bool app_palette_entry(const uint32_t *palette, int size, int number, const char *what, uint32_t *out);

// The contrast ratio of two colours (0x00BBGGRR, alpha ignored) as their
// relative luminances give it: 1 for equal colours, 21 for black on white.
double app_contrast(uint32_t a, uint32_t b);
// Text of a block-mode attribute is legible against its background from
// this ratio on.
constexpr double kAppLegibleContrast = kLegibleContrast;
// The index of the first `size` palette entries to draw text of entry `fg`
// with on entry `bg`: `fg` itself when it is legible there; otherwise the
// entry nearest to it (by RGB distance) that is, or the one that contrasts
// most when none is.
int app_legible_entry(const uint32_t *palette, int size, int fg, int bg);
// The same for text of `colour` on `bg` given as colours (a slot that names
// no palette entry): -1 when `colour` is legible there as it is, else the
// entry to draw with.
int app_legible_entry_for(const uint32_t *palette, int size, uint32_t colour, uint32_t bg);
// For a colour slot that is no palette entry: `colour` itself when it is
// legible on `bg`, else `colour` mixed towards black or white (whichever
// stands out more) just as far as it must; its alpha stays.
uint32_t app_legible_colour(uint32_t colour, uint32_t bg);

// The 16 colours a colour number 1 to 16 names (the settings editor's
// swatches).
const uint32_t *app_default_palette();

// The 5250 colour keys, each with the colour class it sets: the 5250
// control's palette index of that class's own colour.
struct AppColourKey5250 {
    int attribute;
    const char *key;
};
extern const AppColourKey5250 kApp5250ColourKeys[7];

// The colour number a new session of the family (APP_FAMILY_*) draws a
// colour key in when its settings lack the key (the settings editor shows it
// for such a key). Bold without a number of its own is drawn as normal text:
// it takes the foreground's number.
int app_colour_number_when_missing(int family, const char *key, TavDict *dict);
