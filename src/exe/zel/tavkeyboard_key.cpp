// One key of an on-screen keyboard: its definition's options and the
// notation of its labels and key strings.
#include "src/exe/zel/tavkeyboard_model.h"
#include "support/byte_strings.h"

#include <cstring>
#include <string>

#include "session/app_core.h"
#include "session/app_hooks.h"
#include "session/app_keys.h"
#include "session/platform_paths.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"

namespace {

// The feature switch that drops restricted keys (the session core's key
// entry reads the same one).
constexpr int kFeatureRestrictedKeys = 33;

// The key value of a print-screen key.
constexpr uint32_t kPrintScreenKey = 63278;

// A code point an escape produced. A NUL would end the text where the label
// is a C string, so it is left out here as it always was.
void appendCodePoint(std::string &out, int32_t cp)
{
    if (cp == 0)
        return;
    out += tavUnicodeToUTF8String(cp);
}

}  // namespace

// The code goes in after initialize(), which zeroes m_keyChar, and before the restricted check,
// which reads it. Label and key string stay empty, so the code point is what identifies such a
// key.
TavKeyModel::TavKeyModel(TavKeyboardModel *keyboard, uint32_t code)
{
    initialize(keyboard);
    m_keyChar = code;
    checkAndSetRestrictedKeyType();
}

// Defaults from the keyboard come first so that the definition's options override them; the other
// way round they would wipe what was parsed. The restricted check comes last because a keyChar or
// printScreen option may still change the key value.
TavKeyModel::TavKeyModel(TavKeyboardModel *keyboard, const char *start, const char *end)
{
    initialize(keyboard);
    parseOptions(start, end);
    checkAndSetRestrictedKeyType();
}

// Fields missing from the list (owner, key string, remapped flag, override, widget) take the
// member initialisers of the class. As the copy is not marked remapped, its own label is what
// getLabel() returns for it, and no chain of overrides can form.
TavKeyModel::TavKeyModel(const TavKeyModel &other)
    : m_spacing(other.m_spacing), m_margin(other.m_margin), m_fontSize(other.m_fontSize),
      m_shiftFontSize(other.m_shiftFontSize), m_keyHeight(other.m_keyHeight), m_labelPosition(other.m_labelPosition),
      m_shiftLabelPosition(other.m_shiftLabelPosition), m_lineJustification(other.m_lineJustification),
      m_shiftId(other.m_shiftId), m_keyChar(other.m_keyChar), m_label(other.m_label), m_shiftLabel(other.m_shiftLabel),
      m_shiftTo(other.m_shiftTo), m_shiftType(other.m_shiftType), m_size(other.m_size), m_blank(other.m_blank),
      m_ctrlKey(other.m_ctrlKey), m_printScreen(other.m_printScreen), m_scanBarcode(other.m_scanBarcode),
      m_hideKey(other.m_hideKey), m_capsKey(other.m_capsKey), m_restricted(other.m_restricted), m_x(other.m_x),
      m_y(other.m_y), m_width(other.m_width), m_height(other.m_height), m_bgColor(other.m_bgColor),
      m_fgColor(other.m_fgColor), m_selBgColor(other.m_selBgColor), m_selFgColor(other.m_selFgColor),
      m_labelMaxWidth(other.m_labelMaxWidth), m_labelVerticalOffset(other.m_labelVerticalOffset)
{
    // The widget belongs to the key copied; a copy gets none of its own.
}

// The body runs before the members are destroyed, so the key is still whole during the call. An
// override held in m_remappedKey is destroyed afterwards and makes the same call with its own
// address.
TavKeyModel::~TavKeyModel()
{
    app_delete_key_model(this);
}

// The reset has to come first: it sets m_keyboard to null and would undo everything
// assignProperties() takes from the keyboard.
void TavKeyModel::initialize(TavKeyboardModel *keyboard)
{
    emptyInitialize();
    assignProperties(keyboard);
}

// These values repeat the member initialisers of the class. Change both together: the public
// constructors that parse or take a code start from here, while the copy constructor relies on the
// initialisers for the fields it skips.
void TavKeyModel::emptyInitialize()
{
    m_spacing = 0;
    m_margin = 0;
    m_fontSize = 20;
    m_shiftFontSize = 10;
    m_keyHeight = 1.0f;
    m_labelPosition = TavLabelDefault;
    m_shiftLabelPosition = TavLabelDefault;
    m_lineJustification = 0;
    m_remappedKey.reset();
    m_keyboard = nullptr;
    m_shiftId.clear();
    m_keyChar = 0;
    m_keyString.clear();
    m_label.clear();
    m_shiftLabel.clear();
    m_shiftTo.clear();
    m_shiftType = 0;
    m_size = 1.0f;
    m_blank = m_ctrlKey = m_printScreen = m_scanBarcode = m_hideKey = m_capsKey = false;
    m_remapped = m_restricted = false;
    m_x = m_y = m_width = m_height = 0;
    // The pointer is dropped without a delete: the key does not own its widget.
    m_visual = nullptr;
    m_bgColor = 0xFFFFFFFF;
    m_fgColor = 0x000000FF;
    m_selBgColor = 0x555555FF;
    m_selFgColor = 0x000000FF;
    m_labelMaxWidth = 0;
    m_labelVerticalOffset = 0;
}

// Copies the keyboard's options by value, so a later change to them does not reach keys that
// already exist. The key colours come from keyBgColor and its siblings; the options' bgColor is
// not taken over.
void TavKeyModel::assignProperties(TavKeyboardModel *keyboard)
{
    m_keyboard = keyboard;
    m_size = 1.0f;
    // A key without a keyboard keeps the defaults emptyInitialize() set.
    if (!keyboard)
        return;
    const TavKeyboardOptions &options = keyboard->options();
    m_spacing = options.spacing;
    m_margin = options.margin;
    m_fontSize = options.fontSize;
    m_shiftFontSize = options.shiftFontSize;
    m_keyHeight = options.keyHeight;
    m_labelPosition = options.labelPosition;
    m_shiftLabelPosition = options.shiftLabelPosition;
    m_lineJustification = options.lineJustification;
    m_bgColor = options.keyBgColor;
    m_fgColor = options.keyFgColor;
    m_selBgColor = options.selKeyBgColor;
    m_selFgColor = options.selKeyFgColor;
}

// Splits [start, end) at each ";;": the first piece is the label, the others go to handleOption()
// in order, so a later option overrides an earlier one. "[Esc;;keyChar=27" gives the label "Esc"
// and the option "keyChar=27". On an override made by remapKey(), options the definition leaves
// out keep the values copied from the original key.
void TavKeyModel::parseOptions(const char *start, const char *end)
{
    if (!start || !end || start >= end)
        return;
    if (*start == '[')
        ++start;
    // A single ";" is ordinary text. The test p + 1 < end keeps the look at the second byte inside
    // the range, which need not be followed by a NUL.
    auto nextSeparator = [end](const char *from) {
        for (const char *p = from; p + 1 < end; ++p)
            if (p[0] == ';' && p[1] == ';')
                return p;
        return end;
    };
    const char *piece = nextSeparator(start);
    m_label.assign(start, size_t(piece - start));
    // Set before the options are read, so that "label=" changes just the text shown and
    // "keyString=" just the text sent.
    m_keyString = m_label;
    while (piece < end) {
        // Skips both semicolons. After a trailing ";;" this equals end, and handleOption() ignores
        // the empty piece.
        const char *from = piece + 2;
        piece = nextSeparator(from);
        handleOption(from, piece);
    }
}

// Splits at the first "=", so a value may contain more of them. A piece without "=" or with
// nothing but spaces after it is ignored, which means an option cannot be used to empty a label.
void TavKeyModel::handleOption(const char *start, const char *end)
{
    if (!start || !end || start >= end)
        return;
    const char *equals = static_cast<const char *>(std::memchr(start, '=', size_t(end - start)));
    if (!equals)
        return;
    std::string name(start, size_t(equals - start));
    const char *from = equals + 1;
    // Spaces are skipped just in front of the value. Those around the name stay, so " size=2"
    // matches no option.
    while (from < end && *from == ' ')
        ++from;
    if (from >= end)
        return;
    // The copy supplies the terminating NUL the number and colour readers need; the piece itself
    // ends at ";;" or at the closing bracket.
    std::string value(from, size_t(end - from));
    const char *text = value.c_str();

    // Matches by prefix, so "sizeX" counts as "size". "label" and "shiftLabel" are compared whole
    // instead, because as prefixes they would also catch labelPosition, labelMaxWidth and
    // shiftLabelPosition further down.
    auto is = [&name](const char *word) { return name.compare(0, std::strlen(word), word) == 0; };
    auto flag = [text] { return tavKeyboardInt(text) != 0; };
    auto atLeastZero = [text] {
        int number = tavKeyboardInt(text);
        return number < 0 ? 0 : number;
    };

    // In this order: the first word the name begins with wins.
    if (is("size")) {
        m_size = tavKeyboardFloat(text);
    } else if (is("ctrlKey")) {
        m_ctrlKey = flag();
        m_shiftType = 4;
        // The key shifts to the keyboard it belongs to; a key without an owner gets an empty
        // target.
        m_shiftTo = m_keyboard ? m_keyboard->name() : std::string();
        m_shiftId = m_shiftTo;
    } else if (is("printScreen")) {
        m_printScreen = flag();
        m_keyChar = kPrintScreenKey;
    } else if (is("scanBarcode")) {
        m_scanBarcode = flag();
    } else if (is("keyHeight")) {
        m_keyHeight = tavKeyboardFloat(text);
    } else if (is("fontSize")) {
        m_fontSize = tavKeyboardFloat(text);
    } else if (is("shiftFontSize")) {
        m_shiftFontSize = float(tavKeyboardInt(text));
    } else if (is("hideKey")) {
        m_hideKey = flag();
    } else if (is("remapped")) {
        m_remapped = flag();
    } else if (name == "label") {
        m_label = value;
    } else if (is("shiftTo")) {
        m_shiftType = 4;
        m_shiftTo = value;
        // An id given earlier is kept and the target stands in otherwise. As shiftId= overwrites
        // without asking, the two options may come in either order.
        if (m_shiftId.empty())
            m_shiftId = value;
    } else if (is("shiftLock")) {
        m_shiftType = 4;
        // One digit is the shift type itself and leaves the target alone: "shiftLock=2" gives type
        // 2. Other values name the target: "shiftLock=upper" gives type 1 and the target "upper".
        if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
            m_shiftType = value[0] - '0';
        } else {
            m_shiftType = 1;
            m_shiftTo = value;
        }
        if (m_shiftId.empty())
            m_shiftId = m_shiftTo;
    } else if (is("shiftId")) {
        m_shiftId = value;
    } else if (name == "shiftLabel") {
        m_shiftLabel = value;
    } else if (is("shiftLabelPosition")) {
        m_shiftLabelPosition = tavKeyboardInt(text);
    } else if (is("labelPosition")) {
        m_labelPosition = tavKeyboardInt(text);
    } else if (is("labelMaxWidth")) {
        m_labelMaxWidth = atLeastZero();
    } else if (is("labelVerticalOffset")) {
        m_labelVerticalOffset = atLeastZero();
    } else if (is("keyString")) {
        m_keyString = value;
    } else if (is("blank")) {
        m_blank = flag();
    } else if (is("capsKey")) {
        m_capsKey = flag();
    } else if (is("keyChar")) {
        // For example 65 stays 65, while 1114177 (0x110041) lies above 0x10FFFF and keeps its low
        // 16 bits, again 65.
        int number = tavKeyboardInt(text);
        // A key value is a whole code point; a number outside Unicode keeps
        // the 16 bits older files were read with.
        uint32_t code = number >= 0 && number <= 0x10FFFF ? uint32_t(number) : uint32_t(number) & 0xFFFF;
        if (code == 0) {
            // Not a number: a character or a key name such as <F1>. The
            // terminal codes of characters read through the Unicode table,
            // which a keyboard read before the first session's code pages
            // would otherwise find missing (every letter reading 0).
            if (!TCS_IsUnicodeInitialized())
                TCS_UnicodeInit(app_codepage_path(0));
            TCSString codes = TCSConvert(value);
            // One key has one value, so just the first converted code counts.
            if (!codes.empty())
                code = TCSToUnicode(codes[0]);
        }
        m_keyChar = code;
        // The counterpart of the printScreen option: whichever of the two a file uses, both the
        // flag and the key value are set.
        if (m_keyChar == kPrintScreenKey)
            m_printScreen = true;
    } else if (is("bgColor")) {
        _parse_rgba_hex_value(text, &m_bgColor);
    } else if (is("fgColor")) {
        _parse_rgba_hex_value(text, &m_fgColor);
    } else if (is("selBgColor")) {
        _parse_rgba_hex_value(text, &m_selBgColor);
    } else if (is("selFgColor")) {
        _parse_rgba_hex_value(text, &m_selFgColor);
    }
}

void TavKeyModel::checkAndSetRestrictedKeyType()
{
    if (g_TavFeatureList[kFeatureRestrictedKeys] && app_is_restricted_key(m_keyChar))
        setRestrictedKeyType();
}

// The value is cleared, so the flag is what still tells this key from one that had no key value.
void TavKeyModel::setRestrictedKeyType()
{
    m_restricted = true;
    m_keyChar = 0;
}

// Runs a small state machine over the bytes; bytes of a UTF-8 sequence pass through the plain
// state unchanged. Octal needs exactly three digits and hex exactly four: "\101" is 1*64 + 0*8 + 1
// = 65, "A", and so is "\x0041".
std::string TavKeyModel::decodeString(const std::string &text)
{
    enum class State {
        Plain,
        Escape,
        Octal,
        Hex
    };
    State state = State::Plain;
    std::string out;
    int32_t value = 0;
    int digits = 0;
    for (char c : text) {
        switch (state) {
        case State::Plain:
            if (c == '\\')
                state = State::Escape;
            else
                out += c;
            break;
        case State::Escape:
            // One-letter escapes end here; the octal and hex branches below replace this state
            // with their own.
            state = State::Plain;
            // The digit that opens an octal escape is already its first. Limiting it to 3 keeps
            // the largest value, \377, at 255.
            if (c >= '0' && c <= '3') {
                value = c - '0';
                digits = 1;
                state = State::Octal;
            } else if (c == 'x') {
                value = 0;
                digits = 0;
                state = State::Hex;
            } else if (c == 'b') {
                out += '\b';
            } else if (c == 'e') {
                out += '\x1b';
            } else if (c == 'n') {
                out += '\n';
            } else if (c == 'r') {
                out += '\r';
            } else if (c == 't') {
                out += '\t';
            } else {
                out += c;
            }
            break;
        case State::Octal:
            if (c < '0' || c > '7') {
                state = State::Plain;
                break;
            }
            value = value * 8 + (c - '0');
            if (++digits == 3) {
                appendCodePoint(out, value);
                state = State::Plain;
            }
            break;
        case State::Hex: {
            int digit = hexDigitValue(c);
            if (digit < 0) {
                state = State::Plain;
                break;
            }
            value = value * 16 + digit;
            if (++digits == 4) {
                appendCodePoint(out, value);
                state = State::Plain;
            }
            break;
        }
        }
    }
    // An escape still open at the end of the text adds nothing: "abc\" decodes to "abc".
    return out;
}

// Both tests are needed: the "remapped" option sets the flag without creating an override. The
// reference may point into the override, so it is valid just until the key is remapped again or
// its remapping is taken back.
const std::string &TavKeyModel::getLabel() const
{
    return m_remapped && m_remappedKey ? m_remappedKey->m_label : m_label;
}

const std::string &TavKeyModel::getShiftLabel() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string none;
    return m_remapped ? none : m_shiftLabel;
}

const std::string &TavKeyModel::getKeyString() const
{
    return m_remapped && m_remappedKey ? m_remappedKey->m_keyString : m_keyString;
}

// Reads the key's own fields even while it is remapped, so reloadKeymap() finds the map entry by
// the original key. The key value wins over the key string, which counts when it is a single byte:
// "a" gives 97. A byte from 0x80 up comes out negative, 0xE9 as -23.
int TavKeyModel::getRealKeyValue() const
{
    if (m_keyChar)
        return int(m_keyChar);
    if (m_keyString.size() == 1)
        return static_cast<signed char>(m_keyString[0]);
    return 0;
}

void TavKeyModel::setRect(float x, float y, float width, float height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

// Turning it on builds a new override from the key's own fields each time, so nothing of an
// earlier override carries over into the next one.
void TavKeyModel::setRemapped(bool on)
{
    m_remapped = on;
    if (on)
        m_remappedKey.reset(new TavKeyModel(*this));
    else
        m_remappedKey.reset();
}

// setRemapped() must run first, as it creates the object parsed into. The definition changes the
// override alone: a size given there does not alter the layout, which reads the outer key.
void TavKeyModel::remapKey(const char *start, const char *end)
{
    setRemapped(true);
    m_remappedKey->parseOptions(start, end);
}
