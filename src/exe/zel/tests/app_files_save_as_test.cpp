// Saving a session's settings where the main window's save dialog points.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/app_core.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "support/tav_dict.h"

namespace {

using frontendtest::SessionTest;
using sessiontest::whenShown;

class AppFilesTest : public sessiontest::AsTester<SessionTest> {};

TEST_F(AppFilesTest, SaveWithoutAFileNameWritesNothingWhenSaveAsIsCancelled)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app->dict->setStringForKey("filename", "");
    std::vector<std::string> before = tpxFiles();
    // Save without a file name asks where, as Save As does; both cancelled.
    int asked = 0;
    for (void (*save)(app_s *) : {app_do_save, app_do_save_as}) {
        whenShown<QFileDialog>([&asked](QFileDialog *dialog) {
            ++asked;
            dialog->reject();
        });
        save(app);
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(tpxFiles(), before);
}

TEST_F(AppFilesTest, SaveAsWritesWhereTheDialogWasPointed)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app->dict->setStringForKey("node", "exported.example");
    QTemporaryDir elsewhere;
    std::string chosen = elsewhere.path().toStdString() + "/exported";
    std::string offered;
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        if (offered.empty())  // what it offered before the first answer
            offered = dialog->selectedFiles().value(0).toStdString();
        sessiontest::chooseFile(dialog, QString::fromStdString(chosen));  // as OK does, suffix and all
    });
    app_do_save_as(app);
    EXPECT_EQ(QFileInfo(QString::fromStdString(offered)).fileName(), QStringLiteral("Untitled.tpx"));
    // The dialog adds the settings files' suffix.
    TavDict copy((chosen + ".tpx").c_str());
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.stringValueForKey("node"), "exported.example");
}

}  // namespace
