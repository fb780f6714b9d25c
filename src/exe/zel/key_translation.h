// Key presses to the key values the session core takes (app_onkey): a
// character, a control character, U+F000 + n for terminal key n, or one of the
// platform's arrow and function-key code points. Pure functions of the press
// (toolkit key code, its text, the modifiers the event carried) and the
// session's emulation family, so that the whole keyboard can be checked
// without a window.
//
// On Linux the terminal's Control is the Ctrl key (Qt::ControlModifier); the
// Meta (Super) key plays no part.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>
#include <vector>

// Key values the session core understands beside characters.
constexpr uint32_t kTerminalKeyBase = 0xF000;  // + terminal key code n
constexpr uint32_t kArrowUpValue = 0xF700;
constexpr uint32_t kArrowDownValue = 0xF701;
constexpr uint32_t kArrowLeftValue = 0xF702;
constexpr uint32_t kArrowRightValue = 0xF703;
constexpr uint32_t kFunctionKey1Value = 0xF704;  // F1; F12 is 0xF70F

constexpr uint32_t terminalKeyValue(int code)
{
    return kTerminalKeyBase + static_cast<uint32_t>(code);
}

// The key value a toolkit key code names on its own, or 0 when the code is not
// a key this terminal knows (then the press's text decides).
uint32_t transkeydown(int key, Qt::KeyboardModifiers modifiers, int family);

// The character a key code stands for once transkeydown gave nothing: Control
// turns letters and their neighbours into control characters, Shift makes a
// letter upper-case. Modifier keys and toolkit key codes no rule names give 0.
uint32_t transchar(int key, Qt::KeyboardModifiers modifiers);

// Whether the session's key map binds a key value.
using KeyBound = std::function<bool(uint32_t)>;

// Everything one key press sends, in order: the key's own value when it has
// one, else one value for each code point of its text (surrogate pairs
// combined), else the key code as a character. Empty: the press sends nothing.
// In a block-mode session a key the key map binds under its character-cell
// value (F11, Escape, End...) keeps that value, so that the binding, named
// as in any other session, takes it before it becomes a PF or PA key.
std::vector<uint32_t> translateKeyPress(int key, const QString &text, Qt::KeyboardModifiers modifiers, int family,
                                        const KeyBound &bound = KeyBound());

// The code points of a text an input method committed, one value each.
std::vector<uint32_t> textKeyValues(const QString &text);
