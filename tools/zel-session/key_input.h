// Key input for zel-session: typed text and named keys sent to a view as a
// keyboard would send them (shortcuts see them first), and a log of every key
// a terminal view receives as the key values it sends.
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <cstdio>
#include <string>

class QWidget;

// Each character of UTF-8 text as one key press: control characters as their
// keys (Return, Tab, Backspace, Escape) or Ctrl with a letter.
void typeText(QWidget *view, const std::string &utf8);

// "Up", "F1", "Ctrl+C"...; false for a name that is not one key.
bool parseKeyName(const char *name, QKeyCombination *key);
void pressKey(QWidget *view, QKeyCombination key);

// Writes "key 0x%x" for every key value each terminal view's key presses and
// composed text send, in order, as the view translates them.
class KeyLog : public QObject {
public:
    explicit KeyLog(std::FILE *out) : m_out(out) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::FILE *m_out;
};
