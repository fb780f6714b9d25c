// The window layer's dialogs over a session's main window: the text entry,
// the yes/no question and the fatal error, and each of them when the main
// window or the context goes away while it is open.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "src/exe/zel/tests/window_test_support.h"
#include "src/lib/pgl/taventry.h"

namespace {

using windowtest::whenShown;

// One run of the text entry. The password and save_text values go straight into wingetentry,
// typed, tick_save and finish drive the open dialog, and expected with expected_flags judge what
// the call hands back.
struct EntryCase {
    const char *name;
    int password;
    const char *save_text;
    const char *typed;  // UTF-8
    bool tick_save;
    enum {
        Ok,
        Cancel,
        Escape,
        CloseWindow
    } finish;
    const char *expected;  // nullptr: not accepted
    // 0 when the entry was not accepted, 1 when it was, and 3 when it was accepted with an offered
    // save box ticked.
    int expected_flags;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the struct's raw bytes, so it has to stay in the same namespace as EntryCase.
void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.name;
}

class DialogsEntry : public ::testing::TestWithParam<EntryCase> {};

// The handler is set up before wingetentry because that call returns only after the dialog has
// finished; everything the user would do happens inside the handler while the call is still
// waiting.
TEST_P(DialogsEntry, ReturnsWhatTheUserAccepted)
{
    const EntryCase &c = GetParam();
    windowtest::Session session(320, 200);
    // Shows that the handler ran. Without it, the checks inside the handler would be skipped
    // silently if the dialog never appeared.
    bool saw_dialog = false;
    whenShown<TavEntry>([&](TavEntry *entry) {
        saw_dialog = true;
        EXPECT_EQ(entry->windowTitle(), QStringLiteral("Title"));
        EXPECT_EQ(entry->ui->promptText->text(), QStringLiteral("Prompt"));
        EXPECT_EQ(entry->ui->editBox->echoMode(), c.password ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(entry->ui->saveCheckbox->isVisible(), c.save_text != nullptr);
        EXPECT_EQ(entry->parentWidget(), session.app.frame);
        // Window modality blocks the parent main window but leaves other top-level windows of the
        // application usable.
        EXPECT_EQ(entry->windowModality(), Qt::WindowModal);
        if (c.save_text) {
            EXPECT_EQ(entry->ui->saveCheckbox->text(), QString::fromUtf8(c.save_text));
        }
        // QTest types ASCII only; other text arrives as an input-method commit.
        QString typed = QString::fromUtf8(c.typed);
        // An empty text counts as ASCII, and keyClicks then sends nothing. A single character at
        // or above 0x80 sends the whole text through insert instead.
        bool ascii = true;
        for (QChar ch : typed)
            ascii = ascii && ch.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(entry->ui->editBox, typed);
        } else {
            entry->ui->editBox->insert(typed);
        }
        EXPECT_EQ(entry->ui->editBox->text(), QString::fromUtf8(c.typed));
        // Empty input is left out because its display text is empty too, in either echo mode, so
        // the two strings could not differ.
        if (c.password && *c.typed) {
            EXPECT_NE(entry->ui->editBox->displayText(), QString::fromUtf8(c.typed));
        }
        // NoSaveBoxNeverFlagsThree ticks the box while it is hidden and still expects flags 1, so
        // the result has to depend on the box being offered and not just on its check state.
        if (c.tick_save)
            entry->ui->saveCheckbox->setChecked(true);  // even a hidden one
        // Escape goes to the dialog itself and not to the edit field, while close() takes the path
        // of the window's close button. Both must end like Cancel, with a null result.
        switch (c.finish) {
        case EntryCase::Ok: QTest::mouseClick(entry->ui->okButton, Qt::LeftButton); break;
        case EntryCase::Cancel: QTest::mouseClick(entry->ui->cancelButton, Qt::LeftButton); break;
        case EntryCase::Escape: QTest::keyClick(entry, Qt::Key_Escape); break;
        case EntryCase::CloseWindow: entry->close(); break;
        }
    });
    // No case expects -1, so a call that returns without writing the flags fails here, including
    // the cancelled cases that expect 0.
    int flags = -1;
    char *text = wingetentry(session.pgl, "Title", c.password, "Prompt", c.save_text, &flags);
    EXPECT_TRUE(saw_dialog);
    // Accepted empty text comes back as an empty string and not as null, which is how a caller
    // tells it from a cancel. The assertion stops the test before std::string could be built from
    // a null pointer.
    if (c.expected) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
    } else {
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(flags, c.expected_flags);
    // The returned text belongs to the caller and is released with free, which does nothing for
    // the null of an unaccepted entry.
    std::free(text);
}

// The non-ASCII literals are split because a hex escape takes every hex digit that follows it: an
// e directly after \x9f would be read as part of the escape. The case names become test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogsEntry,
    ::testing::Values(EntryCase{"PlainOk", 0, nullptr, "answer", false, EntryCase::Ok, "answer", 1},
                      EntryCase{"PasswordEchoHidden", 1, nullptr, "s3cret", false, EntryCase::Ok, "s3cret", 1},
                      EntryCase{"EmptyOkIsEmptyNotNull", 0, nullptr, "", false, EntryCase::Ok, "", 1},
                      EntryCase{"NoSaveBoxNeverFlagsThree", 1, nullptr, "pw", true, EntryCase::Ok, "pw", 1},
                      EntryCase{"SaveBoxTicked", 1, "Save password", "pw", true, EntryCase::Ok, "pw", 3},
                      EntryCase{"SaveBoxLeft", 1, "Save password", "pw", false, EntryCase::Ok, "pw", 1},
                      EntryCase{"CancelDropsTyping", 0, "Save", "typed", true, EntryCase::Cancel, nullptr, 0},
                      EntryCase{"EscapeIsNotAccepted", 0, nullptr, "typed", false, EntryCase::Escape, nullptr, 0},
                      EntryCase{"WindowCloseIsNotAccepted", 0, nullptr, "typed", false, EntryCase::CloseWindow, nullptr,
                                0},
                      EntryCase{"NonAsciiComesBackAsUtf8", 0, nullptr,
                                "Gr\xc3\xbc\xc3\x9f"
                                "e \xe2\x82\xac",
                                false, EntryCase::Ok,
                                "Gr\xc3\xbc\xc3\x9f"
                                "e \xe2\x82\xac",
                                1}),
    [](const ::testing::TestParamInfo<EntryCase> &info) { return std::string(info.param.name); });

// The main window is closed while a dialog is open: the call must come back
// without touching the dialog or the window again.
TEST(DialogsLifetime, MainWindowDestroyedWhileOpen)
{
    // These tests build the app_s and the context by hand instead of using a Session, so that they
    // decide in which order window and context go away.
    windowtest::ensureApplication();
    enum Kind {
        Entry,
        YesNo,
        Fatal
    };
    for (Kind kind : {Entry, YesNo, Fatal}) {
        SCOPED_TRACE(kind);
        app_s app;
        pgl_s *pgl = wininit(&app);
        app.window = pgl;
        winopen(pgl, nullptr, 300, 200);
        // Both pointers are cleared before the delete, so nothing that runs during destruction can
        // reach the dying window through them. The entry dialog is a child of the frame and is
        // destroyed along with it, while wingetentry is still waiting on it.
        auto closeWindow = [&] {
            QWidget *frame = app.frame;
            app.frame = nullptr;
            pgl->frame = nullptr;
            delete frame;
        };
        if (kind == Entry) {
            whenShown<TavEntry>([&](TavEntry *) { closeWindow(); });
            int flags = -1;
            // Losing the window must look like a cancel to the caller: null text and flags 0,
            // although a save box was offered.
            char *text = wingetentry(pgl, "Title", 0, "Prompt", "Save", &flags);
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(flags, 0);
        } else {
            whenShown<QMessageBox>([&](QMessageBox *) { closeWindow(); });
            if (kind == YesNo) {
                EXPECT_FALSE(winshowyesno(pgl, "Title", "Question"));
            } else {
                winshowfatalerror(pgl, 1, "Message");
            }
        }
        // A modal widget left behind would go on blocking input to other windows, in later rounds
        // and tests too.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        winfreepgl(pgl);
    }
}

// The main window is destroyed while a dialog is open, by Qt and not by the
// session: the layer notices by itself, and its calls after the dialog never
// reach the window that is gone.
TEST(DialogsLifetime, LayerForgetsAMainWindowDestroyedBehindIt)
{
    windowtest::ensureApplication();
    enum Kind {
        Entry,
        YesNo,
        Fatal
    };
    for (Kind kind : {Entry, YesNo, Fatal}) {
        SCOPED_TRACE(kind);
        app_s app;
        pgl_s *pgl = wininit(&app);
        app.window = pgl;
        winopen(pgl, nullptr, 300, 200);
        // Unlike a close by the session, this leaves pgl->frame set, so the layer has to notice
        // the destruction and clear the pointer itself, which is checked after the dialog returns.
        auto destroyWindow = [&] {
            QWidget *frame = app.frame;
            app.frame = nullptr;  // the session's own pointer is the session's business
            delete frame;
        };
        if (kind == Entry) {
            whenShown<TavEntry>([&](TavEntry *) { destroyWindow(); });
            int flags = -1;
            EXPECT_EQ(wingetentry(pgl, "Title", 0, "Prompt", "Save", &flags), nullptr);
        } else {
            whenShown<QMessageBox>([&](QMessageBox *) { destroyWindow(); });
            if (kind == YesNo) {
                EXPECT_FALSE(winshowyesno(pgl, "Title", "Question"));
            } else {
                winshowfatalerror(pgl, 1, "Message");
            }
        }
        EXPECT_EQ(pgl->frame, nullptr);
        // Everything that reads the main window, after the loop has returned.
        winsettitle(pgl, "After");
        // The starting values differ from the expected ones, so an untouched output shows up.
        // Without a window the origin must be 0, 0 and the width that of the context's screen.
        int x = -1, y = -1, width = 0, height = 0;
        wingetclientrect(pgl, &x, &y, &width, &height);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(width, pgl->screen->xres);
        winresize(pgl, 300, 200);
        // With no main window left, the question must still open and return; closing it counts as
        // not answering yes.
        whenShown<QMessageBox>([](QMessageBox *box) { box->close(); });
        EXPECT_FALSE(winshowyesno(pgl, "Again", "No parent now"));
        winfreepgl(pgl);
    }
}

// A context freed before its main window leaves nothing behind on it.
TEST(DialogsLifetime, MainWindowOutlivesItsContext)
{
    windowtest::ensureApplication();
    app_s app;
    pgl_s *pgl = wininit(&app);
    app.window = pgl;
    winopen(pgl, nullptr, 300, 200);
    QWidget *frame = app.frame;
    ASSERT_NE(frame, nullptr);
    winfreepgl(pgl);
    // Runs deletions queued with deleteLater, which would otherwise wait for an event loop, so the
    // search below sees just the widgets that really remain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No view on the window still names the freed context.
    QList<QWidget *> widgets = frame->findChildren<QWidget *>();
    // findChildren returns descendants and not the frame itself, which could be a view as well.
    widgets.append(frame);
    for (QWidget *widget : widgets)
        if (auto *view = dynamic_cast<PglView *>(widget))
            EXPECT_EQ(view->context, nullptr) << widget->metaObject()->className();
    delete frame;  // must not write into the freed context
}

// The session's context is freed while its question is open (the session was
// closed from another window): the call returns without touching it.
TEST(DialogsLifetime, ContextFreedWhileOpen)
{
    windowtest::ensureApplication();
    app_s app;
    pgl_s *pgl = wininit(&app);
    app.window = pgl;
    winopen(pgl, nullptr, 300, 200);
    QWidget *frame = app.frame;
    // The context is freed first and the typing comes after, so the dialog has to finish without
    // it. The text is still accepted and returned, with flags 1 because no save box was offered.
    whenShown<TavEntry>([&](TavEntry *entry) {
        winfreepgl(pgl);
        QTest::keyClicks(entry->ui->editBox, "late");
        QTest::mouseClick(entry->ui->okButton, Qt::LeftButton);
    });
    int flags = -1;
    char *text = wingetentry(pgl, "Title", 1, "Prompt", nullptr, &flags);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "late");
    EXPECT_EQ(flags, 1);
    std::free(text);
    // Freeing the context leaves the main window alive, so the test deletes it through the pointer
    // it kept.
    delete frame;
}

struct YesNoCase {
    const char *name;
    enum {
        Yes,
        No,
        Close,
        Escape
    } finish;
    bool expected;
};

void PrintTo(const YesNoCase &c, std::ostream *out)
{
    *out << c.name;
}

class DialogsYesNo : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(DialogsYesNo, TrueOnlyForYes)
{
    const YesNoCase &c = GetParam();
    windowtest::Session session(320, 200);
    whenShown<QMessageBox>([&](QMessageBox *box) {
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Host key"));
        EXPECT_EQ(box->text(), QStringLiteral("Accept the key?"));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // QMessageBox takes the No button as its escape button when there is no reject button, so
        // Escape and closing the window both end as No.
        switch (c.finish) {
        case YesNoCase::Yes: box->button(QMessageBox::Yes)->click(); break;
        case YesNoCase::No: box->button(QMessageBox::No)->click(); break;
        case YesNoCase::Close: box->close(); break;
        case YesNoCase::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        }
    });
    EXPECT_EQ(winshowyesno(session.pgl, "Host key", "Accept the key?"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogsYesNo,
                         ::testing::Values(YesNoCase{"Yes", YesNoCase::Yes, true},
                                           YesNoCase{"No", YesNoCase::No, false},
                                           YesNoCase{"WindowClose", YesNoCase::Close, false},
                                           YesNoCase{"Escape", YesNoCase::Escape, false}),
                         [](const ::testing::TestParamInfo<YesNoCase> &info) { return std::string(info.param.name); });

TEST(DialogsFatalError, CriticalBoxWithOk)
{
    windowtest::Session session(320, 200);
    bool saw = false;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        saw = true;
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Fatal error"));
        EXPECT_EQ(box->text(), QString::fromUtf8("Verbindung verloren \xe2\x80\x94 bye"));
        // Equality, and not a test for one bit, shows that Ok is the sole standard button.
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    // The box must show the message decoded as UTF-8, and the number 7 appears in neither title
    // nor text. The call also has to return, since the check after it needs the process to go on.
    winshowfatalerror(session.pgl, 7, "Verbindung verloren \xe2\x80\x94 bye");
    EXPECT_TRUE(saw);
}

}  // namespace
