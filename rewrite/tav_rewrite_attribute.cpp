/*
 * Turns a JSON selection of colours and flags into masks over the cell word. The virtual
 * _initialize gathers the flags first, then initialize lays the colour fields over them. m_named
 * holds the bits a match compares, m_value the state they must have, and m_keep the bits left
 * alone when the selection is applied to a cell.
 */
#include "rewrite/tav_rewrite_attribute.h"

#include <strings.h>

namespace {

// Colour names by the colour number of the cell word; "DEFAULT" stands for
// the emulation's default colour.
constexpr const char *kColorNames[] = {
    "BLACK",     "BLUE",          "GREEN",      "CYAN",        "RED",         "MAGENTA",
    "BROWN",     "WHITE",         "LIGHT GRAY", "LIGHT BLUE",  "LIGHT GREEN", "LIGHT CYAN",
    "LIGHT RED", "LIGHT MAGENTA", "YELLOW",     "LIGHT WHITE", "DEFAULT",
};
constexpr int kDefaultColor = 16;

// JSON member and the cell-word bit it names. "dim" shares the bold bit;
// "italic" has no bit of its own and is accepted for documents that name it.
struct FlagBit {
    const char *member;
    uint64_t bit;
};
constexpr FlagBit kFlags[] = {
    {"underline", 0x200000}, {"blink", 0x400000}, {"bold", 0x100000},  {"reverse", 0x800000},
    {"dim", 0x100000},       {"italic", 0},       {"hotspot", 0x8000},
};

constexpr uint64_t kForegroundField = 0x0F000000;
constexpr uint64_t kBackgroundField = 0xF0000000;

}  // namespace

int TavRewriteAttribute::colorValue(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i <= kDefaultColor; ++i)
        if (strcasecmp(kColorNames[i], name) == 0)
            return i;
    return -1;
}

void TavRewriteAttribute::_initialize(const TavJSValue &value)
{
    TavRewriteBase::_initialize(value);
    uint64_t clear = 0, on = 0;
    for (const FlagBit &flag : kFlags) {
        TavJSValue member = value[flag.member];
        // A member that is missing or not a boolean stays out of m_named, so a match ignores that
        // flag.
        if (!member.isBool())
            continue;
        if (member.boolValue())
            on |= flag.bit;
        else
            clear |= flag.bit;
    }
    // When two members share a bit and disagree, on wins: with "bold" true and "dim" false,
    // 0x100000 is cleared from m_keep but set in m_value.
    m_value |= on;
    m_named |= clear | on;
    m_keep &= ~clear;
}

bool TavRewriteAttribute::initialize(const TavJSValue &value, uint64_t defaultCell)
{
    // Reset before reading, because _initialize only adds to the masks.
    m_valid = false;
    m_keep = ~0ull;
    m_named = 0;
    m_value = 0;
    m_foreground = m_background = -1;
    if (!value.isObject())
        return false;
    _initialize(value);
    m_valid = true;

    struct ColorField {
        const char *member;
        uint64_t field;
        int shift;
        int *index;
    };
    const ColorField fields[] = {
        {"foreground", kForegroundField, 24, &m_foreground},
        {"background", kBackgroundField, 28, &m_background},
    };
    for (const ColorField &color : fields) {
        TavJSValue name = value[color.member];
        int index = name.isString() ? colorValue(name.stringValue()) : -1;
        // An unknown colour name leaves its field unnamed, so any colour matches.
        if (index < 0)
            continue;
        *color.index = index;
        m_keep &= ~color.field;
        m_named |= color.field;
        m_value &= ~color.field;
        // "RED" is index 4: 0x04000000 as foreground, 0x40000000 as background.
        m_value |= index == kDefaultColor ? (defaultCell & color.field) : (static_cast<uint64_t>(index) << color.shift);
    }
    return m_valid;
}

bool TavRewriteAttribute::matchesChattr(uint64_t cell) const
{
    // With nothing named both sides are 0, so such a selection matches any cell.
    return (cell & m_named) == m_value;
}
