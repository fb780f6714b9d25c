#include "src/exe/zel/tavkeyboard.h"

#include "src/exe/zel/tavtewidget.h"

TavKeyboardFile::TavKeyboardFile(const std::string &path) : m_path(path) {}

TavKeyboardFile::TavKeyboardFile(const char *path) : m_path(path ? path : "") {}

TavKeyboardWidget::TavKeyboardWidget(TavTeWidget *view, TavKeyboardFile *file) : QWidget(view), m_file(file)
{
    resize(0, 0);
    QWidget::setVisible(false);
}

int TavKeyboardWidget::useKeyboard(const char *name)
{
    m_keyboardName = name ? name : "";
    return -1;
}

void TavKeyboardWidget::showLayout(const char *name)
{
    useKeyboard(name);
}

// With no keyboard to show, a shown strip would only cover the terminal.
void TavKeyboardWidget::setVisible(bool)
{
    QWidget::setVisible(false);
}
