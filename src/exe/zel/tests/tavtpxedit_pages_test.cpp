// The settings editor's pages: every key's round trip from the table that
// zel-session's --edit-script test runs too, what a configuration shows, the
// controls each emulation class shows, the keyboard focus order, the colour
// lists and swatches of the Attributes page and the print file of the
// Printing page.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFrame>
#include <QTimer>
#include <QtTest/QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "session/qt_settings_file.h"
#include "src/exe/zel/tavtpxedit.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "session/platform_paths.h"

namespace {

using frametest::FrameTest;
using sessiontest::readFile;
using sessiontest::writeFile;

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// One case of the table: the steps run in order on a fresh copy of the named fixture, and
// "expected" holds only the keys that differ afterwards. A key not listed there must keep the
// fixture's value, so a control that writes a second key by the way fails the case.
struct RoundTrip {
    std::string name;
    // The key into RoundTripTable::fixtures; it is looked up with at(), so a name the table does
    // not have throws.
    std::string fixture;
    std::vector<std::string> steps;
    KeyValues expected;
};

// The parsed table. Cases name their fixture instead of holding a copy, so several can share one,
// and they keep the order of the file because "step" and "expect" lines attach to the case read
// last.
struct RoundTripTable {
    std::map<std::string, KeyValues> fixtures;
    std::vector<RoundTrip> cases;
};

// Sets a key in place or adds it at the end, so that a key occurs once in the list. An empty value
// is stored, not taken as a removal: a change such as {"port", ""} leaves "port" in the list with
// nothing in it.
void put(KeyValues &keys, const std::string &key, const std::string &value)
{
    for (auto &entry : keys) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    keys.emplace_back(key, value);
}

// Splits at the first '=' only, so "a=b=c" gives "a" and "b=c". Text without '=' is a key with an
// empty value, the same result as "a=".
std::pair<std::string, std::string> splitKey(const std::string &text)
{
    size_t equals = text.find('=');
    return {text.substr(0, equals), equals == std::string::npos ? std::string() : text.substr(equals + 1)};
}

// Reads the table line by line as a kind, a name and the rest. The order of the lines matters:
// "like" copies a fixture as it stands at that point, and "step" and "expect" go to the last case,
// so a "case" line has to come before them.
RoundTripTable readTable()
{
    RoundTripTable table;
    std::ifstream in(ZEL_TEST_DATA_DIR "/page_round_trip.txt");
    // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
    // that returns the table. When the file does not open, the loop reads nothing and an empty
    // table is returned.
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        // Only a '#' in the first column makes a comment; an indented one would be read as a kind
        // and reported below.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        // Declared inside the loop so that each line starts with empty words: when nothing follows
        // the name, getline fails and "rest" stays empty instead of keeping the text of the line
        // before.
        std::string kind, name, rest;
        words >> kind >> name;
        // The blanks before the rest are skipped but those inside it are kept, which values such
        // as "IBM TN3270" need.
        std::getline(words >> std::ws, rest);
        if (kind == "fixture") {
            auto key = splitKey(rest);
            // A fixture comes into being with its first key. Through put(), a key given again
            // replaces the earlier value, so lines after a "like" can change what was copied.
            put(table.fixtures[name], key.first, key.second);
        } else if (kind == "like") {
            // A copy of the whole key list: later lines for either fixture leave the other alone.
            // The base must already have been read, or at() throws.
            table.fixtures[name] = table.fixtures.at(rest);
        } else if (kind == "case") {
            // Here the rest is the name of the fixture, which is looked up only when the case
            // runs.
            table.cases.push_back(RoundTrip{name, rest, {}, {}});
        } else if (kind == "step") {
            // The second word of a "step" or "expect" line is read but not compared with the
            // case's name; only the position in the file ties the line to its case.
            table.cases.back().steps.push_back(rest);
        } else if (kind == "expect") {
            auto key = splitKey(rest);
            // Appended without put(), so a key listed twice stays twice; the test lays the list
            // over a map in order and the later value wins.
            table.cases.back().expected.push_back(key);
        } else {
            // Reading goes on after a bad line, so one run reports all of them.
            ADD_FAILURE() << "no table line: " << line;
        }
    }
    return table;
}

// Drives the editor through its controls' object names. A test writes files with home() and
// writeFixture(), opens an editor on row 1, acts with step() and reads back with text() and
// shown(). As step() and text() share one notation for values, the cases can be plain strings.
class PagesTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeConfigDir();
        // Every save writes the SSH folder the editor shows into
        // "sshConfigDir": the folder of the fixtures.
        app_set_setting(QStringLiteral("ssh/ssh_folder"), QStringLiteral("/home/alice/.ssh"));
    }
    // The setting belongs to the application and not to the fixture's folder, so it is taken away
    // again before the base class cleans up; otherwise it could reach tests that do not expect it.
    void TearDown() override
    {
        app_remove_setting(QStringLiteral("ssh/ssh_folder"));
        FrameTest::TearDown();
    }

    std::string path(const std::string &name) const { return configDir() + "/" + name; }

    // The default configuration on row 0 (over the one the session's start
    // wrote), so that a fixture is row 1.
    void home() { writeFile(path("default.tpx"), "[Session]\ndefault=1\nConfigTitle=Home\ncommtype=7\nemulate=12\n"); }

    // A fixture as zel-probe tpx-set writes it: key by key into an empty
    // dictionary.
    void writeFixture(const KeyValues &keys, const std::string &name = "case.tpx")
    {
        // The ASSERTs below leave only this helper, not the test that called it; the failure is
        // recorded and the test runs on.
        TavDict dict;
        for (const auto &key : keys)
            ASSERT_TRUE(dict.setStringForKey(key.first, key.second)) << key.first;
        ASSERT_TRUE(dict.setStringForKey("Filename", path(name)));
        ASSERT_TRUE(dict.setStringForKey("configured", "1"));
        // "default" 0 leaves default.tpx as the default, which is listed first; the fixture then
        // stands on row 1, the row the tests select.
        ASSERT_TRUE(dict.setStringForKey("default", "0"));
        ASSERT_TRUE(dict.saveDict(path(name).c_str()));
    }

    // A fixture given as a base fixture of the table with some keys changed.
    void writeFixture(const std::string &base, const KeyValues &changes, const std::string &name = "case.tpx")
    {
        // Taken by value on purpose: the table is shared by the tests of the process, and the
        // changes must stay in this one file.
        KeyValues keys = table().fixtures.at(base);
        for (const auto &change : changes)
            put(keys, change.first, change.second);
        writeFixture(keys, name);
    }

    // The table is read once, at the first call, and shared from then on. A fault in the table
    // file is therefore reported in whichever test asks first, not in each one.
    static const RoundTripTable &table()
    {
        static const RoundTripTable read = readTable();
        return read;
    }

    // The page a control lies on, for the visibility a user would see.
    static QWidget *pageOf(TavTPXEdit &editor, QWidget *control)
    {
        TavTabWidget *tabs = editor.form()->tabWidget;
        // Climbs from the control through its parents until one is a tab page; indexOf() gives -1
        // for the widgets in between. A page passed in gives itself, and a control outside the
        // tabs gives the editor.
        for (QWidget *w = control; w; w = w->parentWidget()) {
            if (tabs->indexOf(w) >= 0)
                return w;
        }
        return &editor;
    }

    // Tells whether the control would be seen if its page were in front. isVisibleTo() asks only
    // about the widgets up to the page, so the answer holds while another tab is current or the
    // editor was never shown, where isVisible() would be false. A name that is not found fails the
    // test and counts as hidden.
    static bool shown(TavTPXEdit &editor, const char *name)
    {
        auto *control = editor.findChild<QWidget *>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control && control->isVisibleTo(pageOf(editor, control));
    }

    // One --edit-script step, as a user would take it: a control hidden, on
    // another page or disabled fails.
    static void step(TavTPXEdit &editor, const std::string &text)
    {
        std::istringstream words(text);
        std::string verb, object, value;
        words >> verb >> object;
        // The rest of the text is the value, blanks included: "set emulation IBM TN3270" gives
        // "set", "emulation" and "IBM TN3270".
        std::getline(words >> std::ws, value);
        if (verb == "page") {
            // For "page" the second word is the tab's index, counted from 0, and not an object
            // name; this branch must come before the search for a control.
            editor.form()->tabWidget->setCurrentIndex(std::stoi(object));
            return;
        }
        auto *control = editor.findChild<QWidget *>(QString::fromStdString(object));
        ASSERT_NE(control, nullptr) << text;
        QWidget *page = pageOf(editor, control);
        // A step never changes the page by itself, so a "page" step has to come before the first
        // control of another tab. A control outside the tabs fails here too, as pageOf() then
        // returns the editor.
        ASSERT_EQ(page, editor.form()->tabWidget->currentWidget()) << text;
        ASSERT_TRUE(control->isVisibleTo(page) && control->isEnabled()) << text;
        auto *button = qobject_cast<QAbstractButton *>(control);
        // "click" presses a button whatever its state. Any other verb sets a value, in the way
        // that suits the control's type.
        if (verb == "click") {
            ASSERT_NE(button, nullptr) << text;
            button->click();
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            // setText() passes by the field's validator and sends no textEdited signal. What a
            // field accepts from the keyboard therefore needs real key events, as the printing
            // test sends them.
            edit->setText(QString::fromStdString(value));
        } else if (button) {
            // Clicks only when the state differs, so that the handlers of a user's click run, and
            // run once. Setting a button that is already on does nothing. "0" suits check boxes: a
            // radio button of an exclusive group is not turned off by clicking it, only by
            // choosing another.
            if (button->isChecked() != (value == "1"))
                button->click();
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            int row = combo->findText(QString::fromStdString(value), Qt::MatchExactly);
            // findText() gives -1 for a text not in the list, and setCurrentIndex(-1) would
            // quietly clear the choice.
            ASSERT_GE(row, 0) << text;
            combo->setCurrentIndex(row);
        } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            // A spin box limits the number to its own range, so the value it holds afterwards can
            // differ from the one in the step.
            spin->setValue(std::stoi(value));
        } else if (control == editor.form()->colorSelectFrame) {
            // The frame takes no value itself; the number is the id of a swatch in the editor's
            // colour group, and button() gives null for an id without one.
            QAbstractButton *swatch = editor.colorGroup()->button(std::stoi(value));
            ASSERT_NE(swatch, nullptr) << text;
            swatch->click();
        } else {
            FAIL() << text;
        }
    }

    // The swatch checked, 0 for none.
    static int swatch(TavTPXEdit &editor) { return std::max(editor.colorGroup()->checkedId(), 0); }

    static QStringList items(QComboBox *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }

    // Reads a control as the string that step() would set it with: "1" or "0" for a button, the
    // number for a spin box, the checked swatch for the colour frame. Unlike step() it does not
    // mind a hidden control or one on another page. An unknown name gives a null control, which
    // every cast passes on, down to the failure at the end.
    static std::string text(TavTPXEdit &editor, const char *name)
    {
        QWidget *control = editor.findChild<QWidget *>(QLatin1String(name));
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            return edit->text().toStdString();
        // With no row chosen this is an empty string, which is how the cases write that a stored
        // value has no row in the list.
        if (auto *combo = qobject_cast<QComboBox *>(control))
            return combo->currentText().toStdString();
        if (auto *spin = qobject_cast<QSpinBox *>(control))
            return std::to_string(spin->value());
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            return button->isChecked() ? "1" : "0";
        if (control == editor.form()->colorSelectFrame)
            return std::to_string(swatch(editor));
        if (auto *label = qobject_cast<QLabel *>(control))
            return label->text().toStdString();
        ADD_FAILURE() << "no control " << name;
        return std::string();
    }
};

// Every key of both pages: open a fixture in the form the pages write, change
// one control, Apply; the file differs in exactly the keys expected.
TEST_F(PagesTest, EveryKeyRoundTripsThroughThePages)
{
    app_s *app = newWindow();
    home();
    // Guards against a table that was not read or was cut short, with which the loop below would
    // pass while testing next to nothing.
    ASSERT_GT(table().cases.size(), 40u);
    for (const RoundTrip &c : table().cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that no case starts from what the one before saved.
        writeFixture(table().fixtures.at(c.fixture));
        std::string before = readFile(path("case.tpx"));
        // The starting point is read back from the file and not taken from the fixture's list, so
        // it also holds the keys that writeFixture() adds.
        TavDict fixture(path("case.tpx").c_str());
        {
            TavTPXEdit editor(app, nullptr);
            editor.form()->listWidget->setCurrentRow(1);
            // Every case starts on the first tab, so the steps of a case need a "page" step only
            // for controls on the others.
            editor.form()->tabWidget->setCurrentIndex(0);
            // Stops here when row 1 is another file, since the steps would then edit the wrong
            // configuration.
            ASSERT_EQ(editor.configPath(1), path("case.tpx"));
            for (const std::string &s : c.steps)
                step(editor, s);
            editor.form()->applyButton->click();
            EXPECT_EQ(editor.result(), 1);
        }
        // A case with no steps and no expected keys applies an untouched configuration. It is
        // compared byte for byte, which also catches a changed order of lines that two equal maps
        // would not show.
        if (c.steps.empty() && c.expected.empty()) {
            EXPECT_EQ(readFile(path("case.tpx")), before);
            continue;
        }
        // The expected keys are laid over the fixture's and the whole maps are compared. A case
        // that lists only "port" thus also fails when Apply adds, drops or alters any other key.
        std::map<std::string, std::string> wanted = fixture.getMap();
        for (const auto &key : c.expected)
            wanted[key.first] = key.second;
        TavDict after(path("case.tpx").c_str());
        EXPECT_EQ(after.getMap(), wanted);
    }
}

// What a configuration shows: the page's controls after opening it.
TEST_F(PagesTest, AConfigurationShowsAsThePagesRead)
{
    struct Case {
        const char *name;
        const char *base;
        // Laid over the base fixture with put(); an empty list opens the base as it is.
        KeyValues changes;
        std::vector<std::pair<const char *, const char *>> shows;
    };
    // An empty port shows the usual one of the connection: 23 for Telnet, 22 for SSH and 992 for
    // "commtype" 4 or 8. Font sizes are held between 8 and 50, so 3 and a missing size show 8 and
    // 60 shows 50. A stored value without a row, such as "emulate" 21 or "em3270idx" 9, leaves its
    // list empty instead of choosing a neighbour.
    const Case cases[] = {
        {"local shell", "vt220", {{"commtype", "7"}}, {{"telnetButton", "1"}, {"portEdit", "23"}}},
        {"TLS on a character row",
         "vt220",
         {{"commtype", "8"}, {"port", ""}},
         {{"telnetButton", "1"}, {"sslButton", "0"}, {"portEdit", "992"}}},
        {"TLS on a 3270 row",
         "tn3270",
         {{"commtype", "8"}, {"port", "9923"}},
         {{"sslButton", "1"}, {"portEdit", "9923"}}},
        {"STARTTLS on a 3270 row",
         "tn3270",
         {{"commtype", "4"}, {"port", ""}},
         {{"starttlsButton", "1"}, {"telnetButton", "0"}, {"portEdit", "992"}}},
        {"empty Telnet port", "vt220", {{"port", ""}}, {{"portEdit", "23"}}},
        {"empty SSH port", "ssh", {{"sshport", ""}}, {{"sshButton", "1"}, {"portEdit", "22"}}},
        {"font size 3", "vt220", {{"vextendFontSize", "3"}}, {{"fontSize", "8"}}},
        {"font size missing", "vt220", {{"vextendFontSize", ""}}, {{"fontSize", "8"}}},
        {"font size 60", "vt220", {{"vextendFontSize", "60"}}, {{"fontSize", "50"}}},
        {"emulate 3", "vt220", {{"emulate", "3"}}, {{"emulation", "IBM3101"}}},
        {"emulate 23", "tn5250", {}, {{"emulation", "IBM TN5250"}, {"ibmEmulation", "IBM 3477-FC"}}},
        {"emulate 24",
         "tn3270",
         {{"emulate", "24"}},
         {{"emulation", "IBM TN3270"}, {"ibmEmulation", "IBM 3278-3 (32 x 80)"}}},
        {"emulate 26", "tn3270", {{"emulate", "26"}}, {{"emulation", "IBM TN3270"}}},
        {"emulate 22", "tn5250", {{"emulate", "22"}}, {{"emulation", "IBM TN5250"}}},
        {"emulate 21",
         "vt220",
         {{"emulate", "21"}},
         {{"emulation", ""}, {"terminalTypeLabel", "Terminal Type String"}}},
        {"code page prefix", "vt220", {{"cptrxin", "STD 437"}}, {{"codepage", "STD 437 MS-DOS Latin US"}}},
        {"code page letter case", "vt220", {{"cptrxin", "std 850"}}, {{"codepage", "STD 850 MS-DOS Latin 1"}}},
        {"code page not listed", "vt220", {{"cptrxin", "KOI8-R Cyrillic"}}, {{"codepage", ""}}},
        {"cursor 3", "vt220", {{"cursor", "3"}}, {{"cursorUnderline", "1"}}},
        {"cursor 7", "vt220", {{"cursor", "7"}}, {{"cursorBlinkBlock", "1"}}},
        {"vextend", "vt220", {{"vextend", "1"}}, {{"vextendCheckbox", "1"}}},
        {"LU name", "tn3270", {}, {{"terminalTypeLabel", "LU Name"}, {"terminalEdit", "LU0001"}}},
        {"no such 3270 model", "tn3270", {{"em3270idx", "9"}}, {{"ibmEmulation", ""}}},
    };
    app_s *app = newWindow();
    home();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFixture(c.base, c.changes);
        // A new editor for each case, so that nothing shown for one configuration can stand in for
        // the next.
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        for (const auto &shows : c.shows)
            EXPECT_EQ(text(editor, shows.first), shows.second) << shows.first;
    }
}

// A session's SSH host switched to a 3270 row: Telnet with the port field
// still the SSH port, and that port saved as the Telnet port.
TEST_F(PagesTest, AnSshHostSwitchedToThe3270RowKeepsThePortShown)
{
    app_s *app = newWindow();
    home();
    writeFixture("ssh", {});
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    EXPECT_EQ(text(editor, "portEdit"), "22");
    step(editor, "page 1");
    step(editor, "set emulation IBM TN3270");
    // The 3270 row has no SSH choice, so Telnet takes its place, but the port field is left alone
    // and does not jump to 23.
    EXPECT_EQ(text(editor, "telnetButton"), "1");
    EXPECT_EQ(text(editor, "portEdit"), "22");
    // The button lies on page 0 while page 1 is in front; shown() judges it against its own page,
    // so this false means hidden by the emulation and not merely behind a tab.
    EXPECT_FALSE(shown(editor, "sshButton"));
    // Back and forth between the choices: the port comes from the file.
    step(editor, "page 0");
    // A number found neither in the file nor among the defaults, so that the final 23 can only
    // come from filling the field again.
    step(editor, "set portEdit 2000");
    // The detour over TLS is needed: Telnet is already chosen, and step() does not click a button
    // that is in the wanted state.
    step(editor, "set sslButton 1");
    step(editor, "set telnetButton 1");
    EXPECT_EQ(text(editor, "portEdit"), "23");
}

// The controls each class shows: rows 0 (character), 24 (3270) and 25
// (5250), and the connection choices that go with them.
TEST_F(PagesTest, EachEmulationClassShowsItsControls)
{
    // The order counts: "seen" is gathered in this order and compared as a list, so the names in
    // each case's "shown" must follow it, and a control added here belongs at the matching place
    // there.
    const char *const controls[] = {"ibmTerminalLabel", "ibmEmulation",     "lineLabel",       "columnLabel",
                                    "linesEdit",        "colsEdit",         "vextendCheckbox", "fontSize",
                                    "fontSizeLabel",    "extendedCheckbox", "localButton",     "telnetButton",
                                    "sshButton",        "sslButton",        "starttlsButton"};
    struct Case {
        // The index serves both the list in the editor and kTavEmulations, which is why the two
        // counts are compared before the loop.
        int row;
        std::vector<std::string> shown;
        // The texts of the model list joined with commas; an empty string means the list is hidden
        // for this class and its content is not checked.
        const char *models;
        const char *terminalLabel;
    };
    const Case cases[] = {
        {0,
         {"lineLabel", "columnLabel", "linesEdit", "colsEdit", "vextendCheckbox", "fontSize", "fontSizeLabel",
          "telnetButton", "sshButton"},
         "",
         "Terminal Type String"},
        {24,
         {"ibmTerminalLabel", "ibmEmulation", "extendedCheckbox", "telnetButton", "sslButton", "starttlsButton"},
         "IBM 3278-2 (24 x 80),IBM 3278-3 (32 x 80),IBM 3278-4 (43 x 80),IBM 3278-5 (27 x 132)",
         "LU Name"},
        {25,
         {"ibmTerminalLabel", "ibmEmulation", "telnetButton", "sslButton", "starttlsButton"},
         "IBM 5555-C01,IBM 3477-FC,IBM 3179-2",
         "LU Name"},
    };
    app_s *app = newWindow();
    home();
    writeFixture("vt220", {});
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    ASSERT_EQ(editor.form()->emulation->count(), kTavEmulationCount);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // One editor goes through all three classes, so each pass also proves that the controls of
        // the class before were hidden again.
        editor.form()->emulation->setCurrentIndex(c.row);
        std::vector<std::string> seen;
        for (const char *name : controls) {
            if (shown(editor, name))
                seen.push_back(name);
        }
        EXPECT_EQ(seen, c.shown);
        if (*c.models) {
            QStringList models;
            for (int i = 0; i < editor.form()->ibmEmulation->count(); ++i)
                models << editor.form()->ibmEmulation->itemText(i);
            EXPECT_EQ(models.join(",").toStdString(), c.models);
        }
        EXPECT_EQ(text(editor, "terminalTypeLabel"), c.terminalLabel);
        EXPECT_EQ(editor.getEmulation(), kTavEmulations[c.row].emulate);
        EXPECT_EQ(editor.colorClass(), kTavEmulations[c.row].type);
    }
    // "vextend" trades the size fields for the font size.
    editor.form()->emulation->setCurrentIndex(0);
    // The fixture has "vextend" off, so the font size starts disabled. After the click the two
    // size fields are disabled in its place, which shows that the one excludes the other.
    EXPECT_FALSE(editor.form()->fontSize->isEnabled());
    editor.form()->vextendCheckbox->click();
    EXPECT_TRUE(editor.form()->fontSize->isEnabled());
    EXPECT_FALSE(editor.form()->linesEdit->isEnabled());
    EXPECT_FALSE(editor.form()->colsEdit->isEnabled());
}

// Only the ANSI/VT terminals decode UTF-8 host text; for the other
// character terminals the box says that it sets only what is typed, and for
// the IBM terminals, whose hosts send EBCDIC, that it is not used. The box
// keeps the stored value, which leaving the row leaves as it is.
TEST_F(PagesTest, DecodeUtf8SaysWhereTheHostIsReadThroughTheCodePage)
{
    // The names have to match those of kTavEmulations letter for letter. An emulation added to the
    // table but to neither set is expected to read "Type UTF-8".
    const std::set<std::string> decoding = {"VT100", "VT220", "VT220-7", "VT320",         "VT320-7",    "VT420",
                                            "ANSI",  "AT386", "SCOANSI", "Linux Console", "Mac Console"};
    const std::set<std::string> ibm = {"IBM TN3270", "IBM TN5250"};
    app_s *app = newWindow();
    home();
    for (int row = 0; row < kTavEmulationCount; ++row) {
        const std::string name = kTavEmulations[row].name;
        SCOPED_TRACE(name);
        // Both values are tried, because a box that ignored the file would still agree with one of
        // them.
        for (const char *stored : {"1", "0"}) {
            writeFixture("vt220", {{"emulate", std::to_string(kTavEmulations[row].emulate)}, {"MBMode", stored}});
            TavTPXEdit editor(app, nullptr);
            editor.form()->listWidget->setCurrentRow(1);
            QCheckBox *box = editor.form()->mbmode;
            // The number written from the table must lead back to the same row, so two rows with
            // one "emulate" value would fail here.
            EXPECT_EQ(text(editor, "emulation"), name);
            EXPECT_TRUE(box->isEnabled());
            EXPECT_EQ(text(editor, "mbmode"), stored);
            if (decoding.count(name)) {
                EXPECT_EQ(box->text().toStdString(), "Decode UTF-8");
                EXPECT_TRUE(box->toolTip().isEmpty());
            } else if (ibm.count(name)) {
                EXPECT_EQ(box->text().toStdString(), "UTF-8 (not used)");
                EXPECT_NE(box->toolTip().toStdString().find("EBCDIC"), std::string::npos);
            } else {
                EXPECT_EQ(box->text().toStdString(), "Type UTF-8");
                EXPECT_NE(box->toolTip().toStdString().find("through its code page"), std::string::npos);
            }
            // Going to another row is the moment at which the editor could write the configuration
            // it leaves; the file is looked at right after that, without Apply.
            editor.form()->listWidget->setCurrentRow(0);
            // The line breaks on both sides make this a match of a whole line: neither a longer
            // key that ends in "MBMode" nor a longer number passes for it.
            EXPECT_NE(readFile(path("case.tpx")).find("\nMBMode=" + std::string(stored) + "\n"), std::string::npos);
        }
    }
}

// Pins the lists that the other tests rely on by position. The emulation rows are checked at a few
// fixed indexes, including the last, so that a row put in or moved shows up here first; the code
// pages are those of the default configuration, a character terminal.
TEST_F(PagesTest, TheEmulationListIsTheTableAndTheCodePagesTheInputTables)
{
    app_s *app = newWindow();
    home();
    TavTPXEdit editor(app, nullptr);
    QComboBox *emulation = editor.form()->emulation;
    // Fixed as a number and not taken from kTavEmulationCount, so that a changed table is noticed.
    // It is an ASSERT because the rows up to 25 are read below.
    ASSERT_EQ(emulation->count(), 26);
    EXPECT_EQ(emulation->itemText(3).toStdString(), "Linux Console");
    EXPECT_EQ(emulation->itemText(21).toStdString(), "IBM3101");
    EXPECT_EQ(emulation->itemText(25).toStdString(), "IBM TN5250");
    QComboBox *pages = editor.form()->codepage;
    ASSERT_GT(pages->count(), 10);
    EXPECT_EQ(pages->itemText(0).toStdString(), "STD 437 MS-DOS Latin US");
    // The list shows names of pages only: no entry may contain ".cp" or the "STD TERM TCS" name.
    for (int i = 0; i < pages->count(); ++i) {
        EXPECT_FALSE(pages->itemText(i).contains(".cp")) << pages->itemText(i).toStdString();
        EXPECT_FALSE(pages->itemText(i).contains("STD TERM TCS"));
    }
    // The on-screen keyboards of the keyboard file, in its order.
    QComboBox *keyboards = editor.form()->auxKeyboard;
    ASSERT_EQ(keyboards->count(), 2);
    EXPECT_EQ(keyboards->itemText(0).toStdString(), "Function Keys");
    EXPECT_EQ(keyboards->itemText(1).toStdString(), "default");
}

// Compares the order of the Tab key with kTavFocusOrder by walking Qt's focus chain once around.
// Both sides are reduced to the same names first, so that the lists can be compared whole.
TEST_F(PagesTest, FocusMovesInTheFormsOrder)
{
    app_s *app = newWindow();
    home();
    TavTPXEdit editor(app, nullptr);
    std::vector<std::string> wanted;
    for (int i = 0; i < kTavFocusOrderCount; ++i) {
        // A name in the table for which the editor has no widget is left out, as the chain could
        // never contain it.
        if (editor.findChild<QWidget *>(QLatin1String(kTavFocusOrder[i])))
            wanted.push_back(kTavFocusOrder[i]);
    }
    ASSERT_EQ(wanted.front(), "confignameEdit");
    // Keeps the test from passing on a short list when many widgets are missing or renamed.
    ASSERT_GE(wanted.size(), 28u);
    std::vector<std::string> chain;
    QWidget *first = editor.form()->confignameEdit;
    QWidget *w = first;
    // The chain is a ring, so the walk ends where it began. The test stands at the end of the loop
    // because the walk starts on "first" and would otherwise stop before recording it.
    do {
        std::string name = w->objectName().toStdString();
        // The chain also holds widgets outside the table, such as labels and the inner parts of
        // controls; those are passed over, and a name met twice counts at its first place.
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end() &&
            std::find(chain.begin(), chain.end(), name) == chain.end())
            chain.push_back(name);
        w = w->nextInFocusChain();
    } while (w && w != first);
    EXPECT_EQ(chain, wanted);
}

// A connection choice the user clicked ends the keeping of a TLS type, and a
// row picked ends the keeping of an "emulate" value without a row.
TEST_F(PagesTest, KeptValuesGiveWayToTheUsersChoice)
{
    app_s *app = newWindow();
    home();
    writeFixture("e24", {{"commtype", "8"}});
    {
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        EXPECT_EQ(text(editor, "sslButton"), "1");
        // The row's own value is 25, as the check further down shows; until a row is picked the
        // stored 24 is kept.
        EXPECT_EQ(editor.getEmulation(), 24);
        step(editor, "page 1");
        step(editor, "set emulation VT220");
        // Telnet is what the character row shows; the TLS type stays.
        EXPECT_EQ(text(editor, "telnetButton"), "1");
        // Coming back brings TLS again, since changing the emulation is not a click on a
        // connection choice. The emulation was picked, however, so its value is now the row's 25
        // and no longer the stored 24.
        step(editor, "set emulation IBM TN3270");
        EXPECT_EQ(text(editor, "sslButton"), "1");
        EXPECT_EQ(editor.getEmulation(), 25);
        editor.form()->applyButton->click();
    }
    TavDict kept(path("case.tpx").c_str());
    // The file agrees with what was shown: of the two kept values, only the one the user chose
    // anew has changed.
    EXPECT_EQ(kept.stringValueForKey("commtype"), "8");
    EXPECT_EQ(kept.stringValueForKey("emulate"), "25");
}

// What the pages show of one row never leaks into the next: visiting rows of
// every kind in turn and applying leaves each file as it was.
TEST_F(PagesTest, VisitingEveryKindOfRowLeavesEachFileAsItWas)
{
    app_s *app = newWindow();
    home();
    // The letters fix the rows: after the default the files follow by name, so a.tpx is row 1 and
    // e.tpx row 5.
    writeFixture("tn3270", {}, "a.tpx");
    // Holds an "emulate" value that has no row in the list, so this file survives only if the
    // editor keeps what its controls cannot show.
    writeFixture("koi8", {{"commtype", "8"}, {"emulate", "21"}}, "b.tpx");
    writeFixture("starttls", {{"em3270idx", "3"}, {"lines", "27"}, {"col", "132"}}, "c.tpx");
    writeFixture("tn5250", {{"vextendFontSize", "20"}, {"cursor", "2"}}, "d.tpx");
    writeFixture("ssh", {{"TE3270EnExAtt", "1"}, {"vextend", "1"}}, "e.tpx");
    std::map<std::string, std::string> before;
    for (const char *name : {"a.tpx", "b.tpx", "c.tpx", "d.tpx", "e.tpx"})
        before[name] = readFile(path(name));
    TavTPXEdit editor(app, nullptr);
    // Each row is visited twice, the second time coming from a different one: row 2 first after 1
    // and then after 5, row 4 after 3 and then after 2. Something left over from one kind of row
    // thus has two chances to show up in another file.
    for (int row : {1, 2, 3, 4, 5, 1, 5, 2, 4, 3})
        editor.form()->listWidget->setCurrentRow(row);
    // Apply acts with row 3 selected, the last one visited; the files of the other rows must have
    // come through the visits alone.
    editor.form()->applyButton->click();
    for (const auto &file : before)
        EXPECT_EQ(readFile(path(file.first)), file.second) << file.first;
}

// The mouse wheel over the page's lists and the font size changes nothing.
TEST_F(PagesTest, TheWheelLeavesTheListsAndTheFontSize)
{
    app_s *app = newWindow();
    home();
    // With "vextend" on the font size is enabled. A disabled spin box would not react to the wheel
    // in any case, and the test would prove nothing about it.
    writeFixture("vt220", {{"vextend", "1"}});
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    editor.form()->tabWidget->setCurrentIndex(1);
    for (const char *name : {"emulation", "codepage", "fontSize"}) {
        SCOPED_TRACE(name);
        std::string shown = text(editor, name);
        auto *control = editor.findChild<QWidget *>(QLatin1String(name));
        // Both directions are needed: a list on its first or last row could not move one way even
        // if it did follow the wheel.
        for (int delta : {-120, 120}) {
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // Sent straight to the control and handled before the call returns, so neither a real
            // pointer nor a wait is needed.
            QApplication::sendEvent(control, &wheel);
        }
        EXPECT_EQ(text(editor, name), shown);
    }
}

// The three attribute lists, each class's defaults for keys the file lacks,
// and the swatch of each attribute.
TEST_F(PagesTest, EachClassOffersItsAttributesWithTheirColours)
{
    struct Case {
        const char *name;
        const char *emulation;
        const char *labels;
        // One number for each label, in the order of the labels; it is the swatch that must be
        // checked when the key is missing.
        std::vector<int> swatches;
    };
    // The same attribute has different defaults by class: a missing background shows swatch 16 on
    // a character terminal but 1 on the 3270 and 5250 rows.
    const Case cases[] = {
        {"character", "VT220", "Background,Foreground,Bold,Cursor", {16, 1, 1, 1}},
        {"3270",
         "IBM TN3270",
         "Background,Cursor,Protected,Protected Hilight,Unprotected,Unprotected Hilight",
         {1, 1, 12, 8, 16, 11}},
        {"5250",
         "IBM TN5250",
         "Background,Cursor,Green,Yellow,Pink,White,Red,Turquoise,Blue",
         {1, 1, 11, 15, 14, 16, 13, 12, 10}},
    };
    app_s *app = newWindow();
    home();
    // No colour key at all: every attribute shows the colour a session of
    // its class draws.
    KeyValues keys;
    for (const auto &key : table().fixtures.at("vt220")) {
        // rfind() with position 0 tests for a prefix, so "colorbg0", "colorfg4" and "5250colfg18"
        // are all caught. "CursorColor" starts differently and is named in full.
        bool colour =
            key.first.rfind("color", 0) == 0 || key.first.rfind("5250col", 0) == 0 || key.first == "CursorColor";
        if (!colour)
            keys.push_back(key);
    }
    writeFixture(keys);
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    QComboBox *attribute = editor.form()->colorAttribute;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same editor is switched from class to class while the file stays as it is, so both
        // the list and the defaults must follow the emulation shown and not the one stored.
        editor.form()->emulation->setCurrentIndex(editor.form()->emulation->findText(c.emulation));
        EXPECT_EQ(items(attribute).join(",").toStdString(), c.labels);
        // An ASSERT, because the loop uses the same index for the list and for the expected
        // swatches.
        ASSERT_EQ(attribute->count(), static_cast<int>(c.swatches.size()));
        for (int i = 0; i < attribute->count(); ++i) {
            // Choosing an attribute is what moves the check mark to that attribute's colour; the
            // swatches show one attribute at a time.
            attribute->setCurrentIndex(i);
            EXPECT_EQ(swatch(editor), c.swatches[i]) << attribute->itemText(i).toStdString();
        }
        // "Bold" is in the character list alone, so the lookup must follow the current class; an
        // attribute that is not listed gives -1.
        EXPECT_EQ(editor.indexOfAttr("Bold") >= 0, std::string(c.name) == "character");
        EXPECT_EQ(editor.indexOfAttr("No such attribute"), -1);
    }
}

// A configuration of each class without colour keys, applied with no colour
// changed (nothing, or only a printer's page rows), keeps them missing, so
// the session draws as before; each attribute chosen alone writes its own
// key and no other, of its class or another.
TEST_F(PagesTest, AConfigurationWithoutColoursWritesOnlyTheColourChosen)
{
    app_s *app = newWindow();
    home();
    const struct {
        const char *fixture;
        std::vector<std::pair<const char *, const char *>> attributes;  // label, key
    } classes[] = {
        {"vt220",
         {{"Background", "colorbg0"}, {"Foreground", "colorfg0"}, {"Bold", "colorfg4"}, {"Cursor", "CursorColor"}}},
        {"tn3270",
         {{"Background", "colorbg0"},
          {"Cursor", "CursorColor"},
          {"Protected", "colorfg5"},
          {"Protected Hilight", "colorfg6"},
          {"Unprotected", "colorfg7"},
          {"Unprotected Hilight", "colorfg8"}}},
        {"tn5250",
         {{"Background", "colorbg0"},
          {"Cursor", "CursorColor"},
          {"Green", "5250colfg0"},
          {"Yellow", "5250colfg18"},
          {"Pink", "5250colfg24"},
          {"White", "5250colfg2"},
          {"Red", "5250colfg8"},
          {"Turquoise", "5250colfg16"},
          {"Blue", "5250colfg26"}}},
    };
    struct Case {
        std::string name;
        std::vector<std::string> steps;
        // The only colour keys that Apply may add; empty for the cases in which no colour was
        // touched.
        std::map<std::string, std::string> colours;
    };
    for (const auto &c : classes) {
        KeyValues keys;
        // The same prefix filter as in the test above takes out the colour keys of every class, so
        // that any one appearing in the saved file was written by the editor.
        for (const auto &key : table().fixtures.at(c.fixture)) {
            bool colour =
                key.first.rfind("color", 0) == 0 || key.first.rfind("5250col", 0) == 0 || key.first == "CursorColor";
            if (!colour)
                keys.push_back(key);
        }
        // Each class runs two cases that choose no colour, then one case for each attribute; the
        // nine attributes of the 5250 give eleven cases.
        std::vector<Case> cases = {
            {"nothing changed", {}, {}},
            {"a printer's page rows", {"page 3", "set pageRowsEdit 66"}, {}},
        };
        // A colour no attribute shows for a missing key: swatch 7.
        for (const auto &attribute : c.attributes)
            cases.push_back({std::string(attribute.first) + " chosen",
                             {"page 2", std::string("set colorAttribute ") + attribute.first, "set colorSelectFrame 7"},
                             {{attribute.second, "7"}}});
        for (const Case &each : cases) {
            SCOPED_TRACE(std::string(c.fixture) + ": " + each.name);
            writeFixture(keys);
            TavDict fixture(path("case.tpx").c_str());
            {
                TavTPXEdit editor(app, nullptr);
                editor.form()->listWidget->setCurrentRow(1);
                for (const std::string &text : each.steps)
                    step(editor, text);
                editor.form()->applyButton->click();
            }
            std::map<std::string, std::string> wanted = fixture.getMap();
            std::map<std::string, std::string> saved = TavDict(path("case.tpx").c_str()).getMap();
            // The page-rows case changes "printlines" on purpose, and this test is about colours,
            // so the key is taken out of both maps. Every other key still has to match.
            saved.erase("printlines");
            wanted.erase("printlines");
            // Added on top of the fixture, where the key does not exist: "Bold" chosen on the
            // character row must add "colorfg4" with 7 and leave "colorfg0" missing.
            for (const auto &colour : each.colours)
                wanted[colour.first] = colour.second;
            EXPECT_EQ(saved, wanted);
        }
    }
}

// A foreground chosen for a character configuration without a bold colour
// shows bold in it too, as the session draws it, and still writes only the
// foreground.
TEST_F(PagesTest, AMissingBoldColourFollowsTheForegroundChosen)
{
    app_s *app = newWindow();
    home();
    // Empty values stand for missing colours here, so "Bold" has neither a colour of its own nor a
    // foreground to follow and starts on swatch 1.
    writeFixture("vt220", {{"colorfg0", ""}, {"colorbg0", ""}, {"colorfg4", ""}});
    {
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        step(editor, "page 2");
        step(editor, "set colorAttribute Bold");
        EXPECT_EQ(swatch(editor), 1);
        step(editor, "set colorAttribute Foreground");
        step(editor, "set colorSelectFrame 5");
        step(editor, "set colorAttribute Bold");
        // Swatch 5 was chosen for the foreground only; "Bold" shows it because its own key is
        // still empty.
        EXPECT_EQ(swatch(editor), 5);
        editor.form()->applyButton->click();
    }
    TavDict saved(path("case.tpx").c_str());
    EXPECT_EQ(saved.stringValueForKey("colorfg0"), "5");
    // The colour shown for "Bold" must not be written: with "5" stored here, bold would stay at 5
    // when the foreground is changed later.
    EXPECT_EQ(saved.stringValueForKey("colorfg4"), "");
    EXPECT_EQ(saved.stringValueForKey("colorbg0"), "");
}

// Stored numbers outside 1 to 16 check the nearest swatch; a character row
// switched to the 5250 row re-reads "colorbg0" with the 5250 default.
TEST_F(PagesTest, StoredColoursShowOnTheNearestSwatch)
{
    app_s *app = newWindow();
    home();
    // 0 lies below the range and shows as 1, 20 lies above it and shows as 16.
    writeFixture("vt220", {{"colorbg0", "0"}, {"colorfg0", "20"}, {"CursorColor", ""}});
    {
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        step(editor, "page 2");
        step(editor, "set colorAttribute Background");
        EXPECT_EQ(swatch(editor), 1);
        step(editor, "set colorAttribute Foreground");
        EXPECT_EQ(swatch(editor), 16);
        step(editor, "set colorAttribute Cursor");
        EXPECT_EQ(swatch(editor), 1);
        TavDict saved(path("case.tpx").c_str());
        // Saves into a dictionary read from the file, so the outcome can be checked without
        // writing the file. Looking at the attributes is no choice: the stored 0 and 20 stay, and
        // are not replaced by the 1 and 16 shown.
        editor.saveDict(&saved);
        EXPECT_EQ(saved.stringValueForKey("colorbg0"), "0");
        EXPECT_EQ(saved.stringValueForKey("colorfg0"), "20");
        EXPECT_EQ(saved.stringValueForKey("CursorColor"), "");
    }
    writeFixture("vt220", {{"colorbg0", ""}});
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    step(editor, "page 2");
    // "Background" is the first attribute and needs no step to be shown; its missing key gives the
    // character default.
    EXPECT_EQ(swatch(editor), 16);
    step(editor, "page 1");
    step(editor, "set emulation IBM TN5250");
    step(editor, "page 2");
    EXPECT_EQ(editor.form()->colorAttribute->count(), 9);
    step(editor, "set colorAttribute Background");
    // The key is still empty, but the default is now that of the 5250 class, 1 instead of 16.
    EXPECT_EQ(swatch(editor), 1);
}

// The destination as the session reads "prnopt", the page size when either
// key is missing, and digits only in the number fields.
TEST_F(PagesTest, ThePrintingPageShowsWhatTheSessionReads)
{
    struct Case {
        const char *name;
        KeyValues changes;
        std::vector<std::pair<const char *, const char *>> shows;
        // What saveDict() gives for these keys when no control was touched; it can differ from the
        // stored value, as the page writes what it shows.
        KeyValues saves;
    };
    // "prnopt" 1 and a missing one show the printer and are saved as 0; 5 and -1 show "ignore" and
    // are saved as 3. The page size counts as a pair: 66 rows without columns fall back to 65 by
    // 80, while 0 rows with the fixture's columns stay 0. Text without digits leaves the field
    // empty and is saved as 0.
    const Case cases[] = {
        {"prnopt 1", {{"prnopt", "1"}}, {{"printerButton", "1"}}, {{"prnopt", "0"}}},
        {"prnopt 5", {{"prnopt", "5"}}, {{"ignoreButton", "1"}}, {{"prnopt", "3"}}},
        {"prnopt -1", {{"prnopt", "-1"}}, {{"ignoreButton", "1"}}, {{"prnopt", "3"}}},
        {"prnopt missing", {{"prnopt", ""}}, {{"printerButton", "1"}}, {{"prnopt", "0"}}},
        {"rows without columns",
         {{"printlines", "66"}, {"printcols", ""}},
         {{"pageRowsEdit", "65"}, {"pageColumnsEdit", "80"}},
         {{"printlines", "65"}, {"printcols", "80"}}},
        {"rows 0", {{"printlines", "0"}}, {{"pageRowsEdit", "0"}}, {{"printlines", "0"}}},
        {"no digits", {{"printpause", "abc"}}, {{"timeoutEdit", ""}}, {{"printpause", "0"}}},
        {"file shown",
         {{"prnopt", "2"}, {"prnftype", "7"}},
         {{"overwriteButton", "1"}, {"fileEdit", "/home/alice/print.txt"}},
         {{"prnopt", "2"}, {"prnftype", "1"}}},
    };
    app_s *app = newWindow();
    home();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFixture("vt220", c.changes);
        TavTPXEdit editor(app, nullptr);
        editor.form()->listWidget->setCurrentRow(1);
        for (const auto &shows : c.shows)
            EXPECT_EQ(text(editor, shows.first), shows.second) << shows.first;
        TavDict saved(path("case.tpx").c_str());
        editor.saveDict(&saved);
        for (const auto &key : c.saves)
            EXPECT_EQ(saved.stringValueForKey(key.first.c_str()), key.second) << key.first;
    }

    // What a user types: the fields take digits only, three at most.
    writeFixture("vt220", {{"IgnorePrintStop", "1"}});
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    editor.form()->tabWidget->setCurrentIndex(3);
    for (QLineEdit *field : {editor.form()->pageRowsEdit, editor.form()->pageColumnsEdit, editor.form()->timeoutEdit}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The old text is taken out first, as its digits would use up the three places the field
        // allows.
        field->selectAll();
        field->del();
        field->home(false);
        // Real key events pass through the field's own checks: the "a" and the "-" are refused, 1,
        // 2 and 3 go in, and the 4 finds no room.
        QTest::keyClicks(field, "1a2-34");
        EXPECT_EQ(field->text().toStdString(), "123");
    }
    // The file controls follow the destination, the spool controls the
    // check box.
    EXPECT_FALSE(editor.form()->printBrowseButton->isEnabled());
    editor.form()->fileButton->click();
    EXPECT_TRUE(editor.form()->printBrowseButton->isEnabled());
    EXPECT_TRUE(editor.form()->overwriteButton->isEnabled());
    editor.form()->ignoreButton->click();
    EXPECT_FALSE(editor.form()->fileEdit->isEnabled());
    // The timeout does not depend on the destination: it stays enabled with "ignore" chosen and
    // goes only with the spool box clicked below.
    EXPECT_TRUE(editor.form()->timeoutEdit->isEnabled());
    editor.form()->spoolCheckBox->click();
    EXPECT_FALSE(editor.form()->timeoutEdit->isEnabled());
    EXPECT_FALSE(editor.form()->keypressButton->isEnabled());
}

// "Browse..." with a new path: the file is made at the next save, for the
// user alone, and recorded for the printer shown; a later save records
// nothing.
TEST_F(PagesTest, BrowseCreatesThePrintFileAtTheSaveAndRecordsIt)
{
    app_s *app = newWindow();
    home();
    writeFixture("prn3", {});
    std::string chosen = configDir() + "/out/printer3.txt";
    // Only the folder is made here; the print file itself has to be missing until the save creates
    // it.
    ASSERT_EQ(::mkdir((configDir() + "/out").c_str(), 0700), 0);
    TavTPXEdit editor(app, nullptr);
    editor.form()->listWidget->setCurrentRow(1);
    step(editor, "page 3");
    // The printer is chosen before "Browse...", since the path and the bookmark go to the printer
    // shown at that time.
    step(editor, "set printerelectionBox Printer 3");
    bool answered = false;
    // Set up before the click, because it is the click that opens the dialog. The flag is checked
    // afterwards, so a dialog that never appeared does not pass unnoticed.
    pgltest::whenShown<QFileDialog>([&](QFileDialog *dialog) {
        answered = true;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        pgltest::chooseFile(dialog, QString::fromStdString(chosen));
    });
    step(editor, "click printBrowseButton");
    ASSERT_TRUE(answered);
    EXPECT_EQ(text(editor, "fileEdit"), chosen);
    struct stat info;
    EXPECT_NE(::stat(chosen.c_str(), &info), 0) << "made before the save";

    editor.form()->applyButton->click();
    // An ASSERT, because size and mode are read from "info", which stat() fills only when it
    // succeeds.
    ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // The mask removes the file type bits, leaving 0600: read and write for the owner, nothing for
    // anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TavDict saved(path("case.tpx").c_str());
    // The number at the end of the key is the printer's: the path and the bookmark of printer 3
    // are written, and printer 1 gets no bookmark.
    EXPECT_EQ(saved.stringValueForKey("prnfllst3"), chosen);
    std::string name = saved.stringValueForKey("prfile_bkm3");
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(saved.stringValueForKey("prfile_bkm1").empty());
    bool stale = true;
    char *recorded = app_get_url_from_bookmark(name.c_str(), &stale);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(std::string(recorded), chosen);
    // The path comes back as memory that the caller owns and releases with free().
    std::free(recorded);

    // A later save without "Browse...": no file made, no bookmark touched.
    ASSERT_EQ(::unlink(chosen.c_str()), 0);
    // The file and its record are both removed, so that either one made again by the next save
    // would be seen. The name in the configuration stays, which the last checks tell apart from
    // the record itself.
    app_del_bookmark(name.c_str(), nullptr);
    TavDict again(path("case.tpx").c_str());
    editor.saveDict(&again);
    EXPECT_NE(::stat(chosen.c_str(), &info), 0);
    EXPECT_EQ(again.stringValueForKey("prfile_bkm3"), name);
    EXPECT_EQ(app_get_url_from_bookmark(name.c_str(), &stale), nullptr);
}

}  // namespace
