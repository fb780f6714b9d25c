// Key presses to key values, as a Linux keyboard delivers them through Qt:
// the key code, the text the platform composed and the event's modifiers.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <sstream>
#include <vector>

#include "session/app_session.h"
#include "src/exe/zel/key_translation.h"

namespace {

// Feeds tables of simulated key presses and committed texts through the key translation and
// compares the resulting lists of 32-bit values with the expected ones. Each row of a press table
// carries what one key event offers (key code, composed text, modifiers) plus the session family,
// since the same press can give different values in character, 3270 and 5250 sessions. The first
// test translates without a key map, the second passes a predicate that tells which values are
// bound, and the third converts text that comes without any key. Rows share no state, so their
// order does not matter.
constexpr uint32_t K(int code)
{
    // Expected values go through the same encoding function as the program's terminal keys, so the
    // tables name plain key numbers and do not depend on how they are encoded. Character values
    // and the 0xF700 range are written out as literals instead, which pins them exactly.
    return terminalKeyValue(code);
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// Qt reports the same key code for a keypad digit and for the digit on the main keyboard, so this
// flag is all that separates them: Key_7 with text "7" gives K(288) with the flag and 55 without
// it.
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;
constexpr Qt::KeyboardModifiers kCtrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;

constexpr int kChar = APP_FAMILY_CHARACTER;
constexpr int k3270 = APP_FAMILY_3270;
constexpr int k5250 = APP_FAMILY_5250;

// Rows are filled by position, so a change in the order of these fields must be carried through
// the whole table.
struct Press {
    const char *name;
    // A plain int and not Qt::Key, so that a row can use 0 for a press that has text but no key
    // code.
    int key;
    // Ends at its first zero unit, because the tests convert it without giving a length; a NUL
    // character therefore cannot be part of a row's text.
    const char16_t *text;
    Qt::KeyboardModifiers modifiers;
    int family;
    // Compared as a whole, in length and order: two values mean that one press sends both in that
    // sequence, and an empty list means that the press sends nothing.
    std::vector<uint32_t> expected;
};

// Puts a space before each value, so the result can follow "got" or "expected" directly: {0xB4,
// 0x65} becomes " 0xb4 0x65", and an empty list adds nothing.
std::string hex(const std::vector<uint32_t> &values)
{
    std::ostringstream out;
    // The base stays set on the stream, so setting it once covers every value of the loop.
    out << std::hex;
    for (uint32_t v : values)
        out << " 0x" << v;
    return out.str();
}

// Function keys count up from a base, which helps when adding rows. In a character session F1 is
// 0xF704 and F12 is eleven higher, 0xF70F. In a block-mode session F1 is K(1120) and F12 is
// K(1131), while Shift starts the next dozen at K(1132). Control leaves F1 in 3270 at K(1120),
// although it changes the value in a character session.
const Press kPresses[] = {
    // Letters: the text decides, Control turns the key code into a control
    // character before any text is read.
    {"a", Qt::Key_A, u"a", kNone, kChar, {97}},
    {"Shift+a", Qt::Key_A, u"A", kShift, kChar, {65}},
    {"Ctrl+a", Qt::Key_A, u"\x01", kCtrl, kChar, {1}},
    {"Ctrl+Shift+a", Qt::Key_A, u"\x01", kCtrlShift, kChar, {1}},
    {"Ctrl+Shift+a without text", Qt::Key_A, u"", kCtrlShift, kChar, {1}},
    {"Ctrl+c", Qt::Key_C, u"\x03", kCtrl, kChar, {3}},
    {"Ctrl+[", Qt::Key_BracketLeft, u"\x1b", kCtrl, kChar, {27}},
    {"Ctrl+Shift+_", Qt::Key_Underscore, u"\x1f", kCtrlShift, kChar, {0x1F}},
    {"Ctrl+@ sends nothing", Qt::Key_At, u"", kCtrlShift, kChar, {}},
    {"Ctrl+a in a 3270 session", Qt::Key_A, u"\x01", kCtrl, k3270, {1}},
    // Meta is the Super key on Linux and Alt is not consulted: neither makes a
    // control character.
    {"Super+a", Qt::Key_A, u"a", Qt::MetaModifier, kChar, {97}},
    {"Alt+x", Qt::Key_X, u"x", Qt::AltModifier, kChar, {120}},

    // Function keys.
    {"F1", Qt::Key_F1, u"", kNone, kChar, {0xF704}},
    {"F12", Qt::Key_F12, u"", kNone, kChar, {0xF70F}},
    {"F1 in 3270", Qt::Key_F1, u"", kNone, k3270, {K(1120)}},
    {"F12 in 5250", Qt::Key_F12, u"", kNone, k5250, {K(1131)}},
    {"Shift+F1", Qt::Key_F1, u"", kShift, kChar, {K(329)}},
    {"Shift+F1 in 3270", Qt::Key_F1, u"", kShift, k3270, {K(1132)}},
    {"Ctrl+F1", Qt::Key_F1, u"", kCtrl, kChar, {K(349)}},
    {"Ctrl+F1 in 3270", Qt::Key_F1, u"", kCtrl, k3270, {K(1120)}},
    {"Ctrl+Shift+F12", Qt::Key_F12, u"", kCtrlShift, kChar, {K(400)}},
    {"F13 is no key", Qt::Key_F13, u"", kNone, kChar, {}},
    {"F15", Qt::Key_F15, u"", kNone, kChar, {}},
    {"F15 in 3270 is clear", Qt::Key_F15, u"", kNone, k3270, {K(1148)}},

    // Escape, Return, Backspace, Tab.
    {"Escape", Qt::Key_Escape, u"\x1b", kNone, kChar, {27}},
    {"Escape in 5250 is attn", Qt::Key_Escape, u"\x1b", kNone, k5250, {K(1151)}},
    {"Ctrl+Escape", Qt::Key_Escape, u"\x1b", kCtrl, kChar, {K(310)}},
    {"Ctrl+Escape in 3270", Qt::Key_Escape, u"\x1b", kCtrl, k3270, {K(1151)}},
    {"Return", Qt::Key_Return, u"\r", kNone, kChar, {13}},
    {"keypad Enter", Qt::Key_Enter, u"\r", kKeypad, kChar, {13}},
    {"Ctrl+Return", Qt::Key_Return, u"\r", kCtrl, kChar, {K(309)}},
    {"Backspace", Qt::Key_Backspace, u"\b", kNone, kChar, {K(319)}},
    {"Ctrl+Backspace", Qt::Key_Backspace, u"\b", kCtrl, kChar, {K(308)}},
    {"Tab", Qt::Key_Tab, u"\t", kNone, kChar, {9}},
    {"Shift+Tab", Qt::Key_Backtab, u"", kShift, kChar, {K(305)}},
    {"Ctrl+Tab", Qt::Key_Tab, u"\t", kCtrl, kChar, {K(326)}},
    {"Shift+Tab in 3270 is backtab", Qt::Key_Backtab, u"", kShift, k3270, {K(1147)}},
    {"Tab in 3270", Qt::Key_Tab, u"\t", kNone, k3270, {9}},
    {"Ctrl+Shift+Tab in 5250", Qt::Key_Backtab, u"", kCtrlShift, k5250, {K(1147)}},

    // Editing and cursor keys.
    {"Up", Qt::Key_Up, u"", kNone, kChar, {0xF700}},
    {"Down", Qt::Key_Down, u"", kNone, kChar, {0xF701}},
    {"Left", Qt::Key_Left, u"", kNone, kChar, {0xF702}},
    {"Right", Qt::Key_Right, u"", kNone, kChar, {0xF703}},
    {"Ctrl+Up", Qt::Key_Up, u"", kCtrl, kChar, {K(320)}},
    {"Ctrl+Left", Qt::Key_Left, u"", kCtrl, kChar, {K(303)}},
    {"Home", Qt::Key_Home, u"", kNone, kChar, {K(280)}},
    {"Ctrl+Home", Qt::Key_Home, u"", kCtrl, kChar, {K(297)}},
    {"End", Qt::Key_End, u"", kNone, kChar, {K(298)}},
    {"End in 3270 is eeof", Qt::Key_End, u"", kCtrl, k3270, {K(1150)}},
    {"Page Up", Qt::Key_PageUp, u"", kNone, kChar, {K(296)}},
    {"Page Up in 5250 is pa1", Qt::Key_PageUp, u"", kNone, k5250, {K(1144)}},
    {"Ctrl+Page Down", Qt::Key_PageDown, u"", kCtrl, kChar, {K(307)}},
    {"Page Down in 3270 is pa2", Qt::Key_PageDown, u"", kNone, k3270, {K(1145)}},
    {"Delete", Qt::Key_Delete, u"\x7f", kNone, kChar, {K(301)}},
    {"Ctrl+Delete", Qt::Key_Delete, u"", kCtrl, kChar, {K(323)}},
    {"Insert", Qt::Key_Insert, u"", kNone, kChar, {K(300)}},
    {"Ctrl+Insert", Qt::Key_Insert, u"", kCtrl, kChar, {K(322)}},
    {"Help", Qt::Key_Help, u"", kNone, kChar, {K(300)}},
    {"Pause", Qt::Key_Pause, u"", kCtrl, kChar, {K(275)}},
    {"Print", Qt::Key_Print, u"", kNone, kChar, {K(304)}},
    {"Scroll Lock", Qt::Key_ScrollLock, u"", kNone, kChar, {K(318)}},

    // The keypad: digits and operators are terminal keys only with the keypad
    // modifier; the main keyboard's are characters.
    {"keypad 7", Qt::Key_7, u"7", kKeypad, kChar, {K(288)}},
    {"Ctrl+keypad 0", Qt::Key_0, u"0", kCtrlKeypad, kChar, {K(281)}},
    {"main 7", Qt::Key_7, u"7", kNone, kChar, {55}},
    {"keypad .", Qt::Key_Period, u".", kKeypad, kChar, {K(293)}},
    {"Ctrl+keypad .", Qt::Key_Period, u".", kCtrlKeypad, kChar, {K(293)}},
    {"main .", Qt::Key_Period, u".", kNone, kChar, {46}},
    {"keypad *", Qt::Key_Asterisk, u"*", kKeypad, kChar, {K(314)}},
    {"Ctrl+keypad *", Qt::Key_Asterisk, u"*", kCtrlKeypad, kChar, {K(313)}},
    {"keypad +", Qt::Key_Plus, u"+", kKeypad, kChar, {K(315)}},
    {"keypad -", Qt::Key_Minus, u"-", kKeypad, kChar, {K(291)}},
    {"keypad /", Qt::Key_Slash, u"/", kKeypad, kChar, {K(316)}},
    {"Ctrl+keypad /", Qt::Key_Slash, u"/", kCtrlKeypad, kChar, {K(327)}},
    {"main *", Qt::Key_Asterisk, u"*", kShift, kChar, {42}},

    // Keys that are not characters send nothing, whatever their code's low
    // bits are.
    {"Shift alone", Qt::Key_Shift, u"", kShift, kChar, {}},
    {"Ctrl alone", Qt::Key_Control, u"", kCtrl, kChar, {}},
    {"Alt alone", Qt::Key_Alt, u"", Qt::AltModifier, kChar, {}},
    {"Caps Lock", Qt::Key_CapsLock, u"", kNone, kChar, {}},
    {"Meta alone in 3270", Qt::Key_Meta, u"", Qt::MetaModifier, k3270, {}},
    {"NumLock", Qt::Key_NumLock, u"", kNone, kChar, {}},
    {"Super", Qt::Key_Super_L, u"", kNone, kChar, {}},
    {"Menu", Qt::Key_Menu, u"", kNone, kChar, {}},
    {"AltGr", Qt::Key_AltGr, u"", kNone, kChar, {}},
    {"volume up", Qt::Key_VolumeUp, u"", kNone, kChar, {}},
    {"unknown key", Qt::Key_unknown, u"", kNone, kChar, {}},

    // Text beyond one UTF-16 unit: every code point, pairs combined.
    {"é", Qt::Key_Eacute, u"\u00e9", kNone, kChar, {0xE9}},
    {"an emoji", Qt::Key_unknown, u"\U0001F600", kNone, kChar, {0x1F600}},
    {"two characters of one press", 0, u"\u00b4e", kNone, kChar, {0xB4, 0x65}},
    {"Shift with a composed text", Qt::Key_unknown, u"\u00c9", kShift, kChar, {0xC9}},
};

// Calls the translation with four arguments, without a predicate for bound keys, so the block-mode
// rows expect the block-mode values.
TEST(KeyTranslation, EachPressGivesItsKeyValues)
{
    // The check in the loop does not stop the test, so one run reports every row that fails.
    for (const Press &p : kPresses) {
        // The conversion keeps UTF-16 units as they are: the emoji arrives as two surrogate units,
        // and the translation has to join them into the single value 0x1F600.
        std::vector<uint32_t> got = translateKeyPress(p.key, QString::fromUtf16(p.text), p.modifiers, p.family);
        // The row's name is the only thing in the message that tells which press failed, so names
        // should stay distinct.
        EXPECT_EQ(got, p.expected) << p.name << ": got" << hex(got) << ", expected" << hex(p.expected);
    }
}

// A block-mode session's key map names keys as any other session does
// ("<F11>", "<ESC>"): a key it binds keeps that value instead of becoming
// a PF or PA key, and a key it does not bind stays the block-mode key.
TEST(KeyTranslation, ABlockModeKeyBoundInTheKeyMapKeepsItsCharacterValue)
{
    // F11 as a character session sends it: ten above F1, which makes 0xF70E.
    const uint32_t f11 = 0xF704 + 10;
    // Answers for values in their character-session form. In a 5250 session F11 must therefore be
    // looked up as 0xF70E, before it is turned into a PF key; a lookup with the PF value would
    // find nothing bound, and the "bound F11" rows would fail. F10, Shift+F11 and Page Up have
    // other values and keep their block-mode meaning.
    const KeyBound boundF11AndEscape = [f11](uint32_t value) { return value == f11 || value == 27; };
    struct Case {
        const char *name;
        int key;
        const char16_t *text;
        Qt::KeyboardModifiers modifiers;
        int family;
        // For the unbound rows the numbers follow from pf1 at K(1120): pf10 is nine higher,
        // K(1129), and pf23 is twenty-two higher, K(1142).
        std::vector<uint32_t> expected;
    } cases[] = {
        {"bound F11 in 5250", Qt::Key_F11, u"", kNone, k5250, {f11}},
        {"bound F11 in 3270", Qt::Key_F11, u"", kNone, k3270, {f11}},
        {"bound Escape in 5250", Qt::Key_Escape, u"\x1b", kNone, k5250, {27}},
        {"unbound F10 in 5250 stays pf10", Qt::Key_F10, u"", kNone, k5250, {K(1129)}},
        {"unbound Shift+F11 in 5250 stays pf23", Qt::Key_F11, u"", kShift, k5250, {K(1142)}},
        {"unbound Page Up in 3270 stays pa1", Qt::Key_PageUp, u"", kNone, k3270, {K(1144)}},
        {"bound F11 in a character session", Qt::Key_F11, u"", kNone, kChar, {f11}},
        {"a letter", Qt::Key_A, u"a", kNone, k5250, {'a'}},
    };
    for (const Case &c : cases) {
        // The predicate is passed for each family, the character session included, where a bound
        // F11 gives the same value as an unbound one.
        std::vector<uint32_t> got =
            translateKeyPress(c.key, QString::fromUtf16(c.text), c.modifiers, c.family, boundF11AndEscape);
        EXPECT_EQ(got, c.expected) << c.name << ": got" << hex(got) << ", expected" << hex(c.expected);
    }
}

// Covers text that arrives without a key code, modifiers or family, so nothing but the characters
// can decide the values.
TEST(KeyTranslation, CommittedTextSendsEveryCodePoint)
{
    // The third case is three UTF-16 units but two values: the "x" after the surrogate pair shows
    // that reading goes on behind the pair and does not take its second half as a character. Empty
    // text has to give an empty list.
    struct Case {
        const char16_t *text;
        std::vector<uint32_t> expected;
    } cases[] = {
        {u"\u00e9", {0xE9}},
        {u"\u65e5\u672c", {0x65E5, 0x672C}},
        {u"\U0001F600x", {0x1F600, 'x'}},
        {u"", {}},
    };
    // These cases have no names, so a failure is identified by its expected values; for the empty
    // text that part of the message is blank.
    for (const Case &c : cases)
        EXPECT_EQ(textKeyValues(QString::fromUtf16(c.text)), c.expected) << hex(c.expected);
}

}  // namespace
