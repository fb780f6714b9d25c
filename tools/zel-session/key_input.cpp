/*
 * Turns text and key names into Qt key events for a widget, and logs the key values that terminal
 * views derive from the events they get. typeText and pressKey send through QTest, so the events
 * pass the application's event filters before they reach the view. KeyLog sits there as such a
 * filter: it asks the view to translate the event, writes the values and lets the event go on.
 */
#include "tools/zel-session/key_input.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>
#include <QWidget>

#include "src/exe/zel/key_translation.h"
#include "src/exe/zel/tavtewidget.h"

namespace {

void click(QWidget *view, int key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    QTest::sendKeyEvent(QTest::Click, view, static_cast<Qt::Key>(key), text, modifiers);
}

}  // namespace

void typeText(QWidget *view, const std::string &utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        switch (c) {
        case '\r': click(view, Qt::Key_Return, one, Qt::NoModifier); continue;
        case '\t': click(view, Qt::Key_Tab, one, Qt::NoModifier); continue;
        case '\b': click(view, Qt::Key_Backspace, one, Qt::NoModifier); continue;
        case 0x1B: click(view, Qt::Key_Escape, one, Qt::NoModifier); continue;
        default: break;
        }
        // Adding 0x40 gives the letter's key: 0x03 becomes 0x43, Key_C, with Ctrl held, while the
        // text stays the control character.
        if (c < 0x20)
            click(view, static_cast<int>(c) + 0x40, one, Qt::ControlModifier);
        else if (c >= 'a' && c <= 'z')
            click(view, static_cast<int>(c - 'a' + 'A'), one, Qt::NoModifier);
        else if (c >= 'A' && c <= 'Z')
            click(view, static_cast<int>(c), one, Qt::ShiftModifier);
        else if (c < 0x7F)
            click(view, static_cast<int>(c), one, Qt::NoModifier);
        else if (c > 0x7F && c <= 0xFFFF)
            click(view, QChar(static_cast<char16_t>(c)).toUpper().unicode(), one, Qt::NoModifier);
        else
            click(view, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

bool parseKeyName(const char *name, QKeyCombination *key)
{
    QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(name), QKeySequence::PortableText);
    // "Ctrl+A, Ctrl+B" has count 2 and is refused; *key stays untouched on a false return.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return false;
    *key = sequence[0];
    return true;
}

void pressKey(QWidget *view, QKeyCombination key)
{
    QTest::keyClick(view, key.key(), key.keyboardModifiers());
}

bool KeyLog::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<TavTeWidget *>(watched);
    if (!view)
        return false;
    // Stays empty for other event types, so the loop below then writes nothing.
    std::vector<uint32_t> values;
    if (event->type() == QEvent::KeyPress)
        values = view->keyValues(static_cast<QKeyEvent *>(event));
    else if (event->type() == QEvent::InputMethod)
        values = textKeyValues(static_cast<QInputMethodEvent *>(event)->commitString());
    for (uint32_t value : values)
        std::fprintf(m_out, "key 0x%x\n", value);
    std::fflush(m_out);
    return false;
}
