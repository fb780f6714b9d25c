#include "src/exe/zel/key_translation.h"

#include <QList>

#include "session/app_session.h"

namespace {

constexpr uint32_t K(int code)
{
    return terminalKeyValue(code);
}

// Keys named by their toolkit code (or by the control character a text may
// carry). A block-mode value of 0 means the key acts as in a character-cell
// session; a keypad-only row gives its values only with the keypad modifier.
struct KeyRow {
    int key;
    uint32_t blockMode;
    uint32_t withControl;
    uint32_t withoutControl;
    bool keypadOnly;
};

// Terminal key codes from the TCS key-name table: backspace 319 (Control 308),
// five 324 (325), enter 309, esc 310, the keypad operators 291-316, delete 301
// (323), pse 275, c-print 304, home 280 (297), end 298 (299), the arrows'
// Control variants 302/303/320/321, pgup 296 (306), pgdn 295 (307), scrlock
// 318, ins 300 (322); block mode: attn 1151, eeof 1150, pa1 1144, pa2 1145,
// clear 1148.
constexpr KeyRow kKeyRows[] = {
    {8, 0, K(308), K(319), false},
    {Qt::Key_Backspace, 0, K(308), K(319), false},
    {12, 0, K(325), K(324), false},
    {13, 0, K(309), 13, false},
    {Qt::Key_Return, 0, K(309), 13, false},
    {Qt::Key_Enter, 0, K(309), 13, false},
    {27, K(1151), K(310), 27, false},
    {Qt::Key_Escape, K(1151), K(310), 27, false},
    {'*', 0, K(313), K(314), true},
    {'+', 0, K(312), K(315), true},
    {'-', 0, K(311), K(291), true},
    {'.', 0, K(293), K(293), true},
    {'/', 0, K(327), K(316), true},
    {Qt::Key_Delete, 0, K(323), K(301), false},
    {Qt::Key_Pause, 0, K(275), K(275), false},
    {Qt::Key_Print, 0, K(304), K(304), false},
    {Qt::Key_Home, 0, K(297), K(280), false},
    {Qt::Key_End, K(1150), K(299), K(298), false},
    {Qt::Key_Left, 0, K(303), kArrowLeftValue, false},
    {Qt::Key_Up, 0, K(320), kArrowUpValue, false},
    {Qt::Key_Right, 0, K(302), kArrowRightValue, false},
    {Qt::Key_Down, 0, K(321), kArrowDownValue, false},
    {Qt::Key_PageUp, K(1144), K(306), K(296), false},
    {Qt::Key_PageDown, K(1145), K(307), K(295), false},
    {Qt::Key_ScrollLock, 0, K(318), K(318), false},
    {Qt::Key_F15, K(1148), 0, 0, false},
    {Qt::Key_Help, 0, K(322), K(300), false},
    // A PC keyboard's Insert is the key a Mac keyboard calls Help.
    {Qt::Key_Insert, 0, K(322), K(300), false},
};

bool isTab(int key)
{
    return key == 9 || key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

}  // namespace

uint32_t transkeydown(int key, Qt::KeyboardModifiers modifiers, int family)
{
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;
    // The block-mode keyboards have PF and PA keys where a character
    // terminal has function keys.
    const bool blockMode = family != APP_FAMILY_CHARACTER;
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F12;
    const int f = key - Qt::Key_F1;

    if (blockMode && functionKey)
        return shift ? K(1132 + f) : K(1120 + f);  // pf13-pf24, pf1-pf12
    if (control && !shift && !keypad && key >= 64 && key <= 95)
        return static_cast<uint32_t>(key & ~0x40);
    if (functionKey) {
        if (shift && control)
            return K(389 + f);
        if (control)
            return K(349 + f);
        if (shift)
            return K(329 + f);
        return kFunctionKey1Value + static_cast<uint32_t>(f);
    }
    if (keypad && key >= '0' && key <= '9')
        return K(281 + (key - '0'));  // kp0-kp9
    if (isTab(key)) {
        if (blockMode && shift)
            return K(1147);  // backtab
        if (control)
            return K(326);
        return shift ? K(305) : 9;  // s-tab
    }
    for (const KeyRow &row : kKeyRows) {
        if (row.key != key)
            continue;
        if (blockMode && row.blockMode)
            return row.blockMode;
        if (row.keypadOnly && !keypad)
            return 0;
        return control ? row.withControl : row.withoutControl;
    }
    return 0;
}

uint32_t transchar(int key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_Shift && key <= Qt::Key_CapsLock)
        return 0;
    if ((modifiers & Qt::ControlModifier) && (key & ~0x20) >= 64 && (key & ~0x20) <= 95)
        return static_cast<uint32_t>(key & ~0x60);
    if ((modifiers & Qt::ShiftModifier) && key >= 'a' && key <= 'z')
        return static_cast<uint32_t>(key - 'a' + 'A');
    // NumLock, Super, Menu, AltGr, media keys...: toolkit codes, not characters
    // (their low bits would reach the host as a control character).
    if (key < 0 || key >= Qt::Key_Escape)
        return 0;
    return static_cast<uint32_t>(key);
}

namespace {

uint32_t keyValue(int key, Qt::KeyboardModifiers modifiers, int family, const KeyBound &bound)
{
    const uint32_t value = transkeydown(key, modifiers, family);
    if (!value || family == APP_FAMILY_CHARACTER || !bound)
        return value;
    const uint32_t plain = transkeydown(key, modifiers, APP_FAMILY_CHARACTER);
    return plain && plain != value && bound(plain) ? plain : value;
}

}  // namespace

std::vector<uint32_t> translateKeyPress(int key, const QString &text, Qt::KeyboardModifiers modifiers, int family,
                                        const KeyBound &bound)
{
    if (uint32_t value = keyValue(key, modifiers, family, bound))
        return {value};
    std::vector<uint32_t> values;
    if (text.isEmpty()) {
        if (uint32_t value = transchar(key, modifiers))
            values.push_back(value);
        return values;
    }
    for (char32_t point : text.toUcs4()) {
        uint32_t value = keyValue(static_cast<int>(point), modifiers, family, bound);
        if (!value)
            value = transchar(static_cast<int>(point), modifiers);
        if (value)
            values.push_back(value);
    }
    return values;
}

std::vector<uint32_t> textKeyValues(const QString &text)
{
    std::vector<uint32_t> values;
    for (char32_t point : text.toUcs4()) {
        if (point)
            values.push_back(point);
    }
    return values;
}
