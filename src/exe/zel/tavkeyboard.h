// The on-screen keyboard as the terminal view sees it, before the keyboard
// files and their key strips exist: a file with no keyboards and a strip of
// height 0 that finds none and never shows.
#pragma once

#include <QWidget>
#include <string>

class TavTeWidget;
class TavKeyModel;

class TavKeyboardFile {
public:
    explicit TavKeyboardFile(const std::string &path);
    explicit TavKeyboardFile(const char *path);
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

class TavKeyboardWidget : public QWidget {
    Q_OBJECT

public:
    TavKeyboardWidget(TavTeWidget *view, TavKeyboardFile *file);
    // 0 when the file has the keyboard, -1 when it has not (always, for now).
    int useKeyboard(const char *name);
    void showLayout(const char *name);
    const std::string &keyboardName() const { return m_keyboardName; }
    TavKeyboardFile *file() const { return m_file; }
    void setVisible(bool visible) override;

private:
    TavKeyboardFile *m_file;
    std::string m_keyboardName;
};
