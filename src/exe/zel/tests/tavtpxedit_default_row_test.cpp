// The settings editor's default row: the one file a new session opens is
// marked "(Default)" and listed first, whatever other files say of
// themselves.
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

#include "session/app_core.h"
#include "src/exe/zel/tavtpxedit.h"
#include "src/exe/zel/tests/frame_test_support.h"

namespace {

using frametest::FrameTest;
using sessiontest::writeFile;

class DefaultRowTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeConfigDir();
    }

    std::string path(const std::string &name) const { return configDir() + "/" + name; }

    // The folder holds only these files, each "[Session]" and its lines.
    void folder(const std::vector<std::pair<std::string, std::string>> &files)
    {
        QDir dir(QString::fromStdString(configDir()));
        for (const QString &name : dir.entryList({"*.tpx"}, QDir::Files))
            dir.remove(name);
        for (const auto &file : files)
            writeFile(path(file.first), "[Session]\n" + file.second);
    }

    static std::string fileOf(TavTPXEdit &editor, int row)
    {
        std::string p = editor.configPath(row);
        return p.substr(p.rfind('/') + 1);
    }

    // The files of the rows whose label says "(Default)".
    static std::vector<std::string> marked(TavTPXEdit &editor)
    {
        std::vector<std::string> files;
        QListWidget *list = editor.form()->listWidget;
        for (int row = 0; row < list->count(); ++row) {
            auto *label = qobject_cast<QLabel *>(list->itemWidget(list->item(row)));
            if (label && label->text().contains(QLatin1String("(Default)")))
                files.push_back(fileOf(editor, row));
        }
        return files;
    }
};

// A hand-written file that calls itself the default beside another that
// does too: only the first by name opens, and only it is marked and on top;
// a "default" other than 0 and 1 counts as the program counts it.
TEST_F(DefaultRowTest, OnlyTheFileANewSessionOpensIsMarked)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        const char *opened;
        std::vector<std::string> rows;
    } cases[] = {
        {"the editor's default before a hand-written one",
         {{"default.tpx", "default=1\nConfigTitle=Black on White\n"},
          {"mine.tpx", "default=1\nConfigTitle=Mine\nnode=mine.example\ncommtype=1\n"}},
         "default.tpx",
         {"default.tpx", "mine.tpx"}},
        {"a hand-written one first by name",
         {{"default.tpx", "default=1\nConfigTitle=Black on White\n"},
          {"aaa.tpx", "default=1\nConfigTitle=First\nnode=first.example\ncommtype=1\n"},
          {"zzz.tpx", "ConfigTitle=Last\n"}},
         "aaa.tpx",
         {"aaa.tpx", "default.tpx", "zzz.tpx"}},
        {"a default of 2",
         {{"b.tpx", "default=2\nConfigTitle=Two\n"}, {"c.tpx", "default=1\nConfigTitle=One\n"}},
         "b.tpx",
         {"b.tpx", "c.tpx"}},
    };
    app_s *app = newWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder(c.files);
        std::unique_ptr<TavDict> opened(app_load_default_config());
        ASSERT_EQ(opened->stringValueForKey("Filename"), path(c.opened)) << "the program opens another file";
        TavTPXEdit editor(app, nullptr);
        EXPECT_EQ(marked(editor), std::vector<std::string>{c.opened});
        std::vector<std::string> rows;
        for (int row = 0; row < editor.form()->listWidget->count(); ++row)
            rows.push_back(fileOf(editor, row));
        EXPECT_EQ(rows, c.rows);
    }
}

// "Set Default" on another row: it alone is marked from then on, and it is
// the file the program opens.
TEST_F(DefaultRowTest, SetDefaultMovesTheOneMark)
{
    app_s *app = newWindow();
    folder({{"default.tpx", "default=1\nConfigTitle=Black on White\n"},
            {"mine.tpx", "default=1\nConfigTitle=Mine\nnode=mine.example\ncommtype=1\n"},
            {"other.tpx", "ConfigTitle=Other\n"}});
    TavTPXEdit editor(app, nullptr);
    ASSERT_EQ(fileOf(editor, 2), "other.tpx");
    editor.form()->listWidget->setCurrentRow(2);
    editor.form()->defaultButton->click();
    EXPECT_EQ(marked(editor), std::vector<std::string>{"other.tpx"});
    EXPECT_EQ(fileOf(editor, 0), "other.tpx");
    std::unique_ptr<TavDict> opened(app_load_default_config());
    EXPECT_EQ(opened->stringValueForKey("Filename"), path("other.tpx"));
}

}  // namespace
