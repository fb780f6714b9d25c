// The window layer's dialogs without a main window: the text entry's layout,
// the warning line and the clipboard.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "src/lib/pgl/taventry.h"
#include "src/lib/pgl/tests/pgl_test_support.h"

namespace {

TEST(DialogsEntryLayout, WidgetsNamedAndPlaced)
{
    pgltest::ensureApplication();
    TavEntry entry;
    EXPECT_EQ(entry.objectName(), QStringLiteral("TavEntry"));
    EXPECT_EQ(entry.size(), QSize(479, 155));
    EXPECT_EQ(entry.ui->okButton->geometry(), QRect(240, 120, 114, 32));
    EXPECT_EQ(entry.ui->cancelButton->geometry(), QRect(360, 120, 114, 32));
    EXPECT_EQ(entry.ui->promptText->geometry(), QRect(30, 20, 431, 31));
    EXPECT_EQ(entry.ui->editBox->geometry(), QRect(30, 60, 421, 22));
    EXPECT_EQ(entry.ui->saveCheckbox->geometry(), QRect(30, 90, 421, 18));
    EXPECT_EQ(entry.ui->promptText->textFormat(), Qt::PlainText);
    EXPECT_EQ(entry.ui->editBox->focusPolicy(), Qt::ClickFocus);
    EXPECT_FALSE(entry.ui->saveCheckbox->isChecked());
    EXPECT_TRUE(entry.ui->saveCheckbox->isHidden());
    EXPECT_FALSE(entry.isTextValid());
}

TEST(DialogsWarn, WritesLineToStandardError)
{
    testing::internal::CaptureStderr();
    int written = winwarn(nullptr, "Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error\n");
    EXPECT_EQ(written, 6);
}

TEST(DialogsClipboard, TextComesBackAsUtf8)
{
    pgltest::ensureApplication();
    struct {
        QString put;
        const char *expected;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("plain"), "plain"},
        {QString::fromUtf8("\xc3\x84rger \xe2\x9c\x93 \xf0\x9f\x98\x80"), "\xc3\x84rger \xe2\x9c\x93 \xf0\x9f\x98\x80"},
    };
    for (const auto &c : cases) {
        QGuiApplication::clipboard()->setText(c.put, QClipboard::Clipboard);
        char *text = wingetcopytext(nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
        std::free(text);
    }
}

}  // namespace
