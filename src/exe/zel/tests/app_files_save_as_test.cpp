// Saving a session's settings where the main window's save dialog points.
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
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

// A password the secret store could not take stays in the configuration, and
// Export copies it: a copy put outside the configuration folder is the
// user's alone, while one saved in the folder, which is the user's alone,
// takes its mode as the folder's own files do.
TEST_F(AppFilesTest, AnExportOutsideTheConfigurationFolderIsReadableByTheUserAlone)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app->dict->setStringForKey("password", "left-in-clear");
    app->dict->keepSecretInFile("password", "left-in-clear");
    QTemporaryDir elsewhere;
    struct Case {
        const char *name;
        std::string path;
        mode_t mode;
    } cases[] = {
        {"outside", elsewhere.path().toStdString() + "/exported.tpx", 0600},
        {"in the configuration folder", configDir() + "/saved here.tpx", 0644},
    };
    const mode_t umaskBefore = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        whenShown<QFileDialog>(
            [&](QFileDialog *dialog) { sessiontest::chooseFile(dialog, QString::fromStdString(c.path)); });
        app_do_save_as(app);
        struct stat info;
        ASSERT_EQ(stat(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        TavDict copy(c.path.c_str());
        EXPECT_EQ(copy.stringValueForKey("password"), "left-in-clear");
    }
    umask(umaskBefore);
}

// Export writes a copy: the session's own file stays the one its later saves
// compare, so a change another program makes there after an export is asked
// about, not overwritten. Before, the exported file took its place, and the
// next save of the own file replaced the other program's change unasked.
TEST_F(AppFilesTest, AnExportLeavesTheOwnFileTheOneLaterSavesCompare)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    const std::string own = app->dict->stringValueForKey("Filename");
    ASSERT_FALSE(own.empty());
    app_do_save(app);
    QTemporaryDir elsewhere;
    const std::string exported = elsewhere.path().toStdString() + "/exported.tpx";
    whenShown<QFileDialog>(
        [&](QFileDialog *dialog) { sessiontest::chooseFile(dialog, QString::fromStdString(exported)); });
    app_do_save_as(app);
    ASSERT_TRUE(TavDict(exported.c_str()).isValid());
    std::ofstream(own, std::ios::app) << "otherProgram=kept\n";
    std::string asked;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        asked = box->text().toStdString();
        box->button(QMessageBox::No)->click();
    });
    app_do_save(app);
    EXPECT_NE(asked.find(own + " was changed by another program"), std::string::npos) << asked;
    EXPECT_EQ(TavDict(own.c_str()).stringValueForKey("otherProgram"), "kept");
}

}  // namespace
