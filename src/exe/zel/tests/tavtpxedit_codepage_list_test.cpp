// The settings editor's code-page list follows the terminal class: the host
// pages of the IBM code-page file for a 3270 or 5250 row, the character
// terminals' pages for the others; a stored name the list lacks is kept.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "src/exe/zel/tavtpxedit.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "support/tav_dict.h"

namespace {

using frametest::FrameTest;
using sessiontest::writeFile;

class CodePageListTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeConfigDir();
    }

    std::string path(const std::string &name) const { return configDir() + "/" + name; }

    // The default (a character terminal) and the configuration of the case.
    void files(const std::string &lines)
    {
        writeFile(path("default.tpx"), "[Session]\ndefault=1\nConfigTitle=Home\ncommtype=7\nemulate=12\n");
        writeFile(path("case.tpx"), "[Session]\ndefault=0\nConfigTitle=Case\ncommtype=1\nnode=h.example\n" + lines);
    }

    static QStringList pages(TavTPXEdit &editor)
    {
        QStringList names;
        for (int i = 0; i < editor.form()->codepage->count(); ++i)
            names << editor.form()->codepage->itemText(i);
        return names;
    }

    static bool allHostPages(const QStringList &names)
    {
        for (const QString &name : names) {
            if (!name.contains(QLatin1String("EBCDIC")))
                return false;
        }
        return !names.isEmpty();
    }
};

// What a row shows, and what the file holds after Apply without a change
// (the name as stored), by class and stored name.
TEST_F(CodePageListTest, EachClassListsThePagesItsTerminalUses)
{
    struct Case {
        const char *name;
        const char *lines;
        bool hostPages;
        const char *shown;
        const char *written;
    } cases[] = {
        {"5250 with the first configuration's page", "emulate=23\ncptrxin=STD 437 MS-DOS Latin US\n", true, "",
         "STD 437 MS-DOS Latin US"},
        {"5250 with a host page", "emulate=22\ncptrxin=STD 273\n", true, "STD 273 EBCDIC Germany Austria", "STD 273"},
        {"3270 with a host page", "emulate=24\ncptrxin=STD 285 EBCDIC United Kingdom\n", true,
         "STD 285 EBCDIC United Kingdom", "STD 285 EBCDIC United Kingdom"},
        {"3270 with a locale name", "emulate=25\ncptrxin=German\n", true, "", "German"},
        {"VT220 with a character page", "emulate=12\ncptrxin=STD 850\n", false, "STD 850 MS-DOS Latin 1", "STD 850"},
    };
    app_s *app = newWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        files(c.lines);
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        ASSERT_EQ(editor.configPath(1), path("case.tpx"));
        const QStringList names = pages(editor);
        EXPECT_EQ(allHostPages(names), c.hostPages) << names.join(",").toStdString();
        if (c.hostPages)
            EXPECT_TRUE(names.contains(QLatin1String("STD 037 EBCDIC US Canada")));
        else
            EXPECT_TRUE(names.contains(QLatin1String("STD 437 MS-DOS Latin US")));
        EXPECT_EQ(editor.form()->codepage->currentText().toStdString(), c.shown);
        editor.form()->applyButton->click();
        TavDict saved(path("case.tpx").c_str());
        EXPECT_EQ(saved.stringValueForKey("cptrxin"), c.written);
    }
}

// A character row switched to IBM TN5250 and back: the list follows, a page
// picked among the host pages is written, and the stored name stays where
// the list shown has no such page.
TEST_F(CodePageListTest, SwitchingTheEmulationSwitchesTheList)
{
    app_s *app = newWindow();
    files("emulate=12\ncptrxin=STD 850 MS-DOS Latin 1\n");
    {
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        QComboBox *emulation = editor.form()->emulation;
        emulation->setCurrentIndex(emulation->findText(QStringLiteral("IBM TN5250")));
        EXPECT_TRUE(allHostPages(pages(editor)));
        EXPECT_EQ(editor.form()->codepage->currentText().toStdString(), "");
        emulation->setCurrentIndex(emulation->findText(QStringLiteral("VT220")));
        EXPECT_FALSE(allHostPages(pages(editor)));
        EXPECT_EQ(editor.form()->codepage->currentText().toStdString(), "STD 850 MS-DOS Latin 1");
        emulation->setCurrentIndex(emulation->findText(QStringLiteral("IBM TN5250")));
        editor.form()->applyButton->click();
    }
    EXPECT_EQ(TavDict(path("case.tpx").c_str()).stringValueForKey("cptrxin"), "STD 850 MS-DOS Latin 1");
    {
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        QComboBox *codepage = editor.form()->codepage;
        codepage->setCurrentIndex(codepage->findText(QStringLiteral("STD 273 EBCDIC Germany Austria")));
        editor.form()->applyButton->click();
    }
    TavDict saved(path("case.tpx").c_str());
    EXPECT_EQ(saved.stringValueForKey("cptrxin"), "STD 273 EBCDIC Germany Austria");
    EXPECT_EQ(saved.stringValueForKey("cptrxout"), "STD 273 EBCDIC Germany Austria");
}

}  // namespace
