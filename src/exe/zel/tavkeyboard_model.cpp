// One keyboard of the keyboard file: its lines of keys and their layout.
#include "src/exe/zel/tavkeyboard_model.h"

#include <cmath>
#include <cstring>

#include "support/trace.h"
#include "support/utf8.h"

TavKeyboardModel::TavKeyboardModel(TavKeyboardFile *file, const char *name)
{
    // Line-end bytes are left out, so a name taken straight from a line of text still compares
    // equal to a clean one. A null name gives an empty one.
    for (const char *p = name ? name : ""; *p; ++p) {
        if (*p != '\r' && *p != '\n')
            m_name += *p;
    }
    if (file)
        assignProperties(file);
}

// Takes a snapshot of the file's current options; keys made later copy theirs from it. A keyboard
// without a height of its own is laid out from the top, the others are centred vertically.
void TavKeyboardModel::assignProperties(TavKeyboardFile *file)
{
    m_options = file->options();
    m_topAligned = m_options.keyboardHeight == 0;
}

// Adds one line per call. "ab[Esc]" makes three keys: two from bare characters, one from the
// bracket. An unclosed "[" returns -1, but the line and the keys read before it stay.
int TavKeyboardModel::parseLine(const char *text)
{
    m_lines.emplace_back();
    TavKeyLine &line = m_lines.back();
    const char *p = text ? text : "";
    while (*p) {
        if (*p == '[') {
            const char *close = p + 1;
            while (*close && *close != ']') {
                // A backslash hides the next byte from the search, unless
                // the text ends there.
                if (*close == '\\' && close[1])
                    ++close;
                ++close;
            }
            if (!*close)
                return -1;
            // The range includes the "[", which parseOptions() skips, and stops before the "]". In
            // "[\]]" the backslash hides the first "]", so the label is "\]"; decodeString() later
            // makes that "]".
            line.emplace_back(new TavKeyModel(this, p, close));
            p = close + 1;
        } else if (*p == '\r' || *p == '\n') {
            ++p;
        } else {
            int32_t cp = 0;
            int used = tavDecodeUTF8_Buffer(p, std::strlen(p), &cp);
            // Input the decoder cannot use still advances one byte, or the loop would not end.
            if (used <= 0)
                used = 1;
            line.emplace_back(new TavKeyModel(this, uint32_t(cp)));
            p += used;
        }
    }
    return 0;
}

// The sum is in key units without the gaps: sizes 1, 1 and 1.5 make 3.5.
float TavKeyboardModel::lineSize(const TavKeyLine &line) const
{
    float units = 0;
    for (const auto &key : line)
        units += key->size();
    return units;
}

// Of equally wide lines the first wins. The result is null when no line adds up to more than 0,
// and it points into m_lines, so adding a line may invalidate it.
const TavKeyLine *TavKeyboardModel::maxLineSize() const
{
    const TavKeyLine *widest = nullptr;
    float widestUnits = 0;
    for (const TavKeyLine &line : m_lines) {
        float units = lineSize(line);
        if (units > widestUnits) {
            widest = &line;
            widestUnits = units;
        }
    }
    return widest;
}

// The first key speaks for its line, just as when layout() steps to the next row; the two must
// agree or the fit to the height would be wrong.
float TavKeyboardModel::totalKeyHeight() const
{
    float total = 0;
    for (const TavKeyLine &line : m_lines) {
        if (!line.empty())
            total += line.front()->keyHeight();
    }
    return total;
}

void TavKeyboardModel::reloadKeymap()
{
    for (TavKeyLine &line : m_lines) {
        for (auto &key : line) {
            const std::string *entry = TavKeyboardFile::userKeymapEntry(key->getRealKeyValue());
            // The definition ends before the entry's last byte. Empty entries come back as null,
            // so the size is at least 1 here.
            if (entry)
                key->remapKey(entry->data(), entry->data() + entry->size() - 1);
            else
                key->setRemapped(false);
        }
    }
}

// Computes one whole-pixel key unit that suits both width and height, then places the keys line by
// line. Returns false if the size is unchanged or there are no keys to size, true once rectangles
// are set, even when the unit came out as 0.
bool TavKeyboardModel::layout(int width, int height)
{
    const float W = float(width), H = float(height);
    if (W == m_lastWidth && H == m_lastHeight) {
        TE_Trace(TRACE_OSK_LAYOUT, "%s: %s w/h (%d/%d) same, ignoring layout request\n", "layout", m_name.c_str(),
                 width, height);
        return false;
    }
    m_lastWidth = W;
    m_lastHeight = H;
    const float spacing = m_options.spacing, margin = m_options.margin;
    TE_Trace(TRACE_OSK_LAYOUT, "%s: laying out keyboard %s in %.1f x %.1f sized view\n", "layout", m_name.c_str(),
             double(W), double(H));
    TE_Trace(TRACE_OSK_LAYOUT, "  spacing = %.2f\n", double(spacing));
    TE_Trace(TRACE_OSK_LAYOUT, "  margin = %.2f\n", double(margin));
    TE_Trace(TRACE_OSK_LAYOUT, "  keyHeight = %.2f\n", double(m_options.keyHeight));

    const TavKeyLine *widest = maxLineSize();
    // Also keeps the division by units below from dividing by zero.
    if (!widest)
        return false;
    const float units = lineSize(*widest);
    const float keys = float(widest->size());
    // A line whose "[" was never closed may hold no key: it takes no room.
    int lines = 0;
    for (const TavKeyLine &line : m_lines)
        lines += line.empty() ? 0 : 1;
    const float available = W - 2 * margin;

    float keySize = (available - (keys - 1) * spacing) / units;
    // Converting a float outside the int range is undefined, hence the test before the cast.
    TE_Trace(TRACE_OSK_LAYOUT, "  keySize = %2.2f (%d)\n", double(keySize),
             std::isfinite(keySize) && std::fabs(keySize) < 2e9f ? int(keySize) : 0);
    // Leaves at least half a pixel per unit spare. With W 320, margin 5, spacing 2 and ten keys of
    // size 1, (310 - 18) / 10 = 29.2 becomes 28.
    keySize = float(std::trunc(double(keySize) - 0.5));

    // The largest whole key size, at most the one the width allows, whose
    // rows fit the height. Counted down one by one this could run for ever
    // (heights summing to 0) or for billions of steps (a huge widget), so
    // the answer is computed and checked; keys below one pixel are none.
    const float total = totalKeyHeight();
    // Counts a gap for each line with keys, one more than lies between them.
    const float extra = float(lines) * spacing + 2 * margin;
    if (!std::isfinite(keySize) || !(total > 0) || !std::isfinite(total)) {
        keySize = 0;
    } else if (keySize * total + extra > H) {
        // With H 100, extra 20 and total 4, a unit of 28 needs 132, so it drops to 80 / 4 = 20.
        double fits = std::floor((double(H) - double(extra)) / double(total));
        if (fits < double(keySize))
            keySize = float(fits);
        // Float rounding may leave the result slightly too large; a few steps down correct that,
        // and what still does not fit becomes 0.
        for (int step = 0; step < 4 && keySize >= 1 && keySize * total + extra > H; ++step)
            keySize -= 1;
        if (keySize * total + extra > H)
            keySize = 0;
    }
    if (keySize < 1)
        keySize = 0;
    m_keySize = keySize;
    TE_Trace(TRACE_OSK_LAYOUT, "  Adjusted keySize = %2.2f %2.2f (%2.2f)\n", double(keySize), double(total),
             double(keySize * total));
    TE_Trace(TRACE_OSK_LAYOUT, "  Margin = %2.2f(%2.2f)\n", double(margin), double(2 * margin));

    // Centred example: H 200, unit 28, total 4, four lines, spacing 2 give (200 - 118) / 2 = 41.
    float y = m_topAligned ? margin : (H - (keySize * total + float(lines - 1) * spacing)) / 2;
    for (TavKeyLine &line : m_lines) {
        if (line.empty())
            continue;
        float lineWidth = 0;
        for (const auto &key : line)
            lineWidth += key->size() * keySize + key->spacing();
        // The loop added a gap after the last key as well.
        lineWidth -= spacing;
        const TavKeyModel &first = *line.front();
        const float m = first.margin();
        float lineMargin = 0;
        // 0 centres the line, 2 pushes it right, other values start it at the margin. In the width
        // example above the line is 298 wide, so centring gives 6 and x starts at 11.
        switch (first.lineJustification()) {
        case 0: lineMargin = (available - lineWidth) / 2; break;
        case 2: lineMargin = W - 2 * m - lineWidth; break;
        default: lineMargin = 0; break;
        }
        TE_Trace(TRACE_OSK_LAYOUT, "%2d Keys lineMargin = %3.2f, lineSize = %3.2f (%2.2f)\n", int(line.size()),
                 double(lineMargin), double(lineWidth), double(lineSize(line)));
        float x = lineMargin + m;
        for (auto &key : line) {
            // A key's own height sets its rectangle, but the row step below uses the first key's,
            // so a taller key reaches into the next row without moving it.
            key->setRect(x, y, keySize * key->size(), keySize * key->keyHeight());
            x += key->size() * keySize + spacing;
        }
        y += keySize * first.keyHeight() + spacing;
    }
    return true;
}
