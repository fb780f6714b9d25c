// The window layer's dialogs without a main window: the text entry's layout,
// the warning line and the clipboard.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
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
    // isHidden() is asked because the dialog is never shown: a child of an unshown parent is
    // invisible either way, but counts as hidden only after an explicit hide.
    EXPECT_TRUE(entry.ui->saveCheckbox->isHidden());
    EXPECT_FALSE(entry.isTextValid());
}

TEST(DialogsWarn, WritesLineToStandardError)
{
    testing::internal::CaptureStderr();
    int written = winwarn(nullptr, "Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error\n");
    // The count covers the newline winwarn adds: five letters and one line break make 6.
    EXPECT_EQ(written, 6);
}

// Standard error may be the terminal the program was started from: a host's
// escape sequence in a warning reaches it as text.
TEST(DialogsWarn, ControlCharactersReachStandardErrorAsText)
{
    testing::internal::CaptureStderr();
    winwarn(nullptr, "host \x1b]0;PWNED\x07\x1b[2J said\r\nno\rmore");
    // A CR directly before LF stays as part of the line break, while the lone CR between "no" and
    // "more" turns into the four characters \x0D. The final newline is the one winwarn adds.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "host \\x1B]0;PWNED\\x07\\x1B[2J said\r\nno\\x0Dmore\n");
}

// A box shows its title and text with control characters as visible escapes
// (the text's own line breaks kept, a title has none) and at most 4,096
// characters of the text, cut with an ellipsis and never inside a character.
TEST(DialogsBoxText, ControlsEscapedAndLongTextCut)
{
    pgltest::ensureApplication();
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string smile = "\xf0\x9f\x98\x80";  // two UTF-16 units
    struct Case {
        const char *name;
        std::string title, text;
        // Escaping comes before the cut at 4,096 UTF-16 units. After 4,094 letters ESC grows to
        // four characters, so two of them fit before the ellipsis. After 4,095 letters an emoji
        // needs units 4,096 and 4,097, so it is dropped whole.
        std::string shownTitle, shownText;
    } cases[] = {
        {"escape sequences", "Host \x1b]0;x\x07 says\nthis", "SSH-1.0-\x1b]0;PWNED\x07\x1b[2J\nline two\x7f\xc2\x9b",
         "Host \\x1B]0;x\\x07 says\\x0Athis", "SSH-1.0-\\x1B]0;PWNED\\x07\\x1B[2J\nline two\\x7F\\u009B"},
        {"bare C1 bytes",
         "Host \x9b"
         "2J",
         "SSH-1.0-C1\x9b"
         "2J\x9d"
         "0;T\x9c\nLatin-1 caf\xe9",
         "Host \\x9B2J", "SSH-1.0-C1\\x9B2J\\x9D0;T\\x9C\nLatin-1 caf\\xE9"},
        {"plain text stays", "Title", "caf\xc3\xa9\n\nend", "Title", "caf\xc3\xa9\n\nend"},
        {"at the limit", "T", std::string(4096, 'x'), "T", std::string(4096, 'x')},
        {"past the limit", "T", std::string(5000, 'x'), "T", std::string(4096, 'x') + ellipsis},
        {"a character across the limit", "T", std::string(4095, 'x') + smile + "tail", "T",
         std::string(4095, 'x') + ellipsis},
        {"escapes count as they show", "T", std::string(4094, 'x') + "\x1b", "T",
         std::string(4094, 'x') + "\\x" + ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string title, text;
        bool seen = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks may come before the box is up or again after it was answered; both are
            // ignored, so title and text are read once.
            if (!box || seen)
                return;
            seen = true;
            title = box->windowTitle().toStdString();
            text = box->text().toStdString();
            box->accept();
        });
        // The timer has to run before winshowwarning, which does not return until the box is
        // closed: a tick inside the box's own event loop reads it and accepts it.
        answer.start(10);
        winshowwarning(nullptr, c.title.c_str(), c.text.c_str());
        answer.stop();
        ASSERT_TRUE(seen);
        EXPECT_EQ(title, c.shownTitle);
        EXPECT_EQ(text, c.shownText);
    }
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
        // An empty clipboard must still give a string, since building std::string from null is
        // undefined. The caller owns the result and releases it with free().
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
        std::free(text);
    }
}

}  // namespace
