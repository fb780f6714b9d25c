// The settings editor's Connection, Emulation, Attributes and Printing pages:
// their controls, the emulation, IBM model and colour tables, and the moves
// of a whole configuration between the pages and its dictionary (showConfig,
// saveDict), with the page behaviour that follows the connection type, the
// emulation class, the printer shown and the print destination.
#include "src/exe/zel/tavtpxedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "session/app_colors.h"
#include "session/app_session.h"
#include "session/app_settings.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "support/ini_file.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "src/exe/zel/tavcolorbutton.h"

// clang-format off
// Row i of the "emulation" list; the rows are the character terminals, then
// one row for each block-mode class. The "emulate" values 21, 22, 24, 26 and
// 27 have no row of their own (see familyRow). The last column: the
// terminal's parser decodes UTF-8 host text (the ANSI/VT parser); the
// Wyse, TeleVideo, ADM, ADDS, IBM 3101/3151, PC TERM and TTY parsers read
// every host byte through the code page, whatever "MBMode" says.
const TavEmulationRow kTavEmulations[] = {
    {"ADM1", 0, EM_TYPE_CHARACTER, false},
    {"ANSI", 1, EM_TYPE_CHARACTER, true},
    {"AT386", 2, EM_TYPE_CHARACTER, true},
    {"Linux Console", 11, EM_TYPE_CHARACTER, true},
    {"PCTERM", 4, EM_TYPE_CHARACTER, false},
    {"SCOANSI", 5, EM_TYPE_CHARACTER, true},
    {"TTY", 6, EM_TYPE_CHARACTER, false},
    {"TV912", 7, EM_TYPE_CHARACTER, false},
    {"TV925", 8, EM_TYPE_CHARACTER, false},
    {"TV950", 9, EM_TYPE_CHARACTER, false},
    {"VT100", 10, EM_TYPE_CHARACTER, true},
    {"VT220", 12, EM_TYPE_CHARACTER, true},
    {"VT220-7", 13, EM_TYPE_CHARACTER, true},
    {"VT320", 14, EM_TYPE_CHARACTER, true},
    {"VT320-7", 15, EM_TYPE_CHARACTER, true},
    {"VT420", 16, EM_TYPE_CHARACTER, true},
    {"ADDS Viewpoint", 28, EM_TYPE_CHARACTER, false},
    {"WYCOL", 29, EM_TYPE_CHARACTER, false},
    {"WYSE50", 17, EM_TYPE_CHARACTER, false},
    {"WYSE60", 18, EM_TYPE_CHARACTER, false},
    {"WYSE60-25", 19, EM_TYPE_CHARACTER, false},
    {"IBM3101", 3, EM_TYPE_CHARACTER, false},
    {"IBM3151", 20, EM_TYPE_CHARACTER, false},
    {"Mac Console", 30, EM_TYPE_CHARACTER, true},
    {"IBM TN3270", 25, EM_TYPE_3270, false},
    {"IBM TN5250", 23, EM_TYPE_5250, false},
};
const int kTavEmulationCount = sizeof kTavEmulations / sizeof kTavEmulations[0];

// "em3270idx" is the row; a row writes its size into "lines" and "col".
const TavIbm3270Model kTav3270Models[] = {
    {"IBM 3278-2 (24 x 80)", 24, 80},
    {"IBM 3278-3 (32 x 80)", 32, 80},
    {"IBM 3278-4 (43 x 80)", 43, 80},
    {"IBM 3278-5 (27 x 132)", 27, 132},
};
const int kTav3270ModelCount = sizeof kTav3270Models / sizeof kTav3270Models[0];

// "em5250idx" is the row.
const char *const kTav5250Models[] = {"IBM 5555-C01", "IBM 3477-FC", "IBM 3179-2"};
const int kTav5250ModelCount = sizeof kTav5250Models / sizeof kTav5250Models[0];

const char *const kTavFocusOrder[] = {
    "confignameEdit", "localButton", "telnetButton", "sslButton", "sshButton", "hostnameEdit", "portEdit",
    "usernameEdit", "keyCheckbox", "closeOnDisconnect", "listWidget", "connectButton", "cancelButton",
    "applyButton", "emulation", "ibmEmulation", "extendedCheckbox", "linesEdit", "vextendCheckbox", "colsEdit",
    "fontSize", "terminalEdit", "codepage", "auxKeyboard", "mbmode", "checkBox", "showAuxKeyboard",
    "printerelectionBox", "printerButton", "fileButton", "ignoreButton", "fileEdit", "printBrowseButton",
    "appendButton", "overwriteButton", "pageRowsEdit", "pageColumnsEdit", "spoolCheckBox", "keypressButton",
    "timeoutButton", "timeoutEdit", "sshConfigEdit", "sshDirButton", "useAuth", "rsaButton", "dsaButton",
    "keysizeBox", "passphraseEdit", "passphraseEdit2", "generateButton", "tabWidget",
};
const int kTavFocusOrderCount = sizeof kTavFocusOrder / sizeof kTavFocusOrder[0];

// The list of a class is its rows in this order.
const TavColorAttr kTavColorAttrs[] = {
    {EM_TYPE_CHARACTER, "colorbg0", "Background"},
    {EM_TYPE_3270, "colorbg0", "Background"},
    {EM_TYPE_5250, "colorbg0", "Background"},
    {EM_TYPE_CHARACTER, "colorfg0", "Foreground"},
    {EM_TYPE_CHARACTER, "colorfg4", "Bold"},
    {EM_TYPE_ALL, "CursorColor", "Cursor"},
    {EM_TYPE_3270, "colorfg5", "Protected"},
    {EM_TYPE_3270, "colorfg6", "Protected Hilight"},
    {EM_TYPE_3270, "colorfg7", "Unprotected"},
    {EM_TYPE_3270, "colorfg8", "Unprotected Hilight"},
    {EM_TYPE_5250, "5250colfg0", "Green"},
    {EM_TYPE_5250, "5250colfg18", "Yellow"},
    {EM_TYPE_5250, "5250colfg24", "Pink"},
    {EM_TYPE_5250, "5250colfg2", "White"},
    {EM_TYPE_5250, "5250colfg8", "Red"},
    {EM_TYPE_5250, "5250colfg16", "Turquoise"},
    {EM_TYPE_5250, "5250colfg26", "Blue"},
};
const int kTavColorAttrCount = sizeof kTavColorAttrs / sizeof kTavColorAttrs[0];
// clang-format on

namespace {

// Connection types as stored in "commtype".
constexpr int kTelnet = 1;
constexpr int kStartTls = 4;
constexpr int kSsh = 5;
constexpr int kTls = 8;

// The session's ranges of "emulate": 22 and 23 a 5250 terminal, 24 to 27 a
// 3270 terminal, every other value a character terminal.
EM_TYPE familyOf(int emulate)
{
    if (emulate == 22 || emulate == 23)
        return EM_TYPE_5250;
    if (emulate >= 24 && emulate <= 27)
        return EM_TYPE_3270;
    return EM_TYPE_CHARACTER;
}

// The row that shows an "emulate" value: its own row, else the row of its
// block-mode class (the default configuration's 24 is a 3270 terminal like
// 25), else none.
int familyRow(int emulate)
{
    for (int row = 0; row < kTavEmulationCount; ++row) {
        if (kTavEmulations[row].emulate == emulate)
            return row;
    }
    EM_TYPE family = familyOf(emulate);
    for (int row = 0; family != EM_TYPE_CHARACTER && row < kTavEmulationCount; ++row) {
        if (kTavEmulations[row].type == family)
            return row;
    }
    return -1;
}

// What "MBMode" does for the terminal, which the box's text says: it decodes
// the host's text and encodes what is typed; it encodes only what is typed
// (the host's bytes go through the code page); or nothing reads it (the
// IBM hosts send EBCDIC both ways through the IBM code page). An unlisted
// value is left without a note.
enum class Utf8Use {
    DecodesHostText,
    TypedTextOnly,
    Unused
};

Utf8Use utf8UseOf(int emulate)
{
    int row = familyRow(emulate);
    if (row < 0)
        return Utf8Use::DecodesHostText;
    if (kTavEmulations[row].type != EM_TYPE_CHARACTER)
        return Utf8Use::Unused;
    return kTavEmulations[row].decodesUtf8 ? Utf8Use::DecodesHostText : Utf8Use::TypedTextOnly;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("TavTPXEdit", text);
}

// A text as the file holds it: a missing key shows as an empty field (the
// port fields then show their connection's default port), not as the value
// the session reads for it.
QString dictText(TavDict *dict, const char *key)
{
    return dict ? QString::fromUtf8(dict->stringValueForKey(key).c_str()) : QString();
}

void setText(TavDict *dict, const char *key, const QString &text)
{
    dict->setStringForKey(key, text.toUtf8().constData());
}

template <typename T> T *make(QWidget *parent, const char *name, int x, int y, int width, int height)
{
    T *control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(x, y, width, height);
    return control;
}

bool inClass(const TavColorAttr &row, EM_TYPE type)
{
    return row.type == EM_TYPE_ALL || row.type == type;
}

// The configuration holds a colour number under the key.
bool storedColour(TavDict *dict, const char *key)
{
    const char *stored = dict ? dict->charValueForKey(key) : nullptr;
    return stored && *stored;
}

// The leading decimal digits of a text, 0 when there are none; an input mask
// leaves no other characters in the fields this reads.
int leadingNumber(const QString &text)
{
    long long value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > 1000000000)
            break;
    }
    return static_cast<int>(value);
}

// The eight keys of a printer, 0 for the plain keys, 1 to 5 for the keys
// with the digit 2 to 6.
struct PrinterKeys {
    explicit PrinterKeys(int printer)
        : prnopt(settings_channel_key("prnopt", printer + 1)), prnfllst(settings_channel_key("prnfllst", printer + 1)),
          prnftype(settings_channel_key("prnftype", printer + 1)),
          ignorePrintStop(settings_channel_key("IgnorePrintStop", printer + 1)),
          printStop(settings_channel_key("PrintStop", printer + 1)),
          printpause(settings_channel_key("printpause", printer + 1)),
          printlines(settings_channel_key("printlines", printer + 1)),
          printcols(settings_channel_key("printcols", printer + 1))
    {}
    std::string prnopt, prnfllst, prnftype, ignorePrintStop, printStop, printpause, printlines, printcols;
};

// The page reads what the file holds: a missing key is an empty text and a
// missing or empty number 0, not the value the session takes for it.
QString pageText(TavDict *dict, const std::string &key)
{
    return dict ? QString::fromUtf8(dict->stringValueForKey(key.c_str()).c_str()) : QString();
}

int pageInt(TavDict *dict, const std::string &key)
{
    return dict ? dict->intValueForKey(key.c_str(), 0) : 0;
}

QLabel *makeLabel(QWidget *parent, const char *name, int x, int y, int width, int height, bool wrap = false)
{
    auto *label = make<QLabel>(parent, name, x, y, width, height);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

void Ui_TavTPXEdit::setupConnectionPage(QDialog *dialog)
{
    label_15 = makeLabel(tab, "label_15", 10, 20, 131, 41, true);
    confignameEdit = make<QLineEdit>(tab, "confignameEdit", 160, 30, 261, 22);
    localButton = make<QRadioButton>(tab, "localButton", 70, 80, 71, 20);
    telnetButton = make<QRadioButton>(tab, "telnetButton", 160, 80, 102, 20);
    // "sshButton" and "sslButton" share one place; the class layout shows
    // one of them.
    sshButton = make<QRadioButton>(tab, "sshButton", 250, 80, 102, 20);
    sslButton = make<QRadioButton>(tab, "sslButton", 250, 80, 102, 20);
    starttlsButton = make<QRadioButton>(tab, "starttlsButton", 350, 80, 102, 20);
    connectionType = new QButtonGroup(dialog);
    connectionType->setObjectName(QStringLiteral("connectionType"));
    for (QRadioButton *choice : {localButton, telnetButton, sshButton, sslButton, starttlsButton})
        connectionType->addButton(choice);
    label = makeLabel(tab, "label", 61, 110, 81, 20);
    hostnameEdit = make<QLineEdit>(tab, "hostnameEdit", 160, 110, 261, 22);
    label_2 = makeLabel(tab, "label_2", 60, 140, 81, 20);
    portEdit = make<QLineEdit>(tab, "portEdit", 160, 140, 81, 22);
    label_6 = makeLabel(tab, "label_6", 60, 180, 81, 20);
    usernameEdit = make<QLineEdit>(tab, "usernameEdit", 160, 180, 211, 22);
    keyCheckbox = make<QCheckBox>(tab, "keyCheckbox", 160, 210, 221, 20);
    closeOnDisconnect = make<QCheckBox>(tab, "closeOnDisconnect", 160, 240, 161, 20);
    preventDisconnect = make<QCheckBox>(tab, "preventDisconnect", 160, 270, 271, 20);
}

void Ui_TavTPXEdit::setupEmulationPage()
{
    QWidget *page = tab_3;
    label_5 = makeLabel(page, "label_5", 60, 20, 81, 20);
    emulation = make<QComboBox>(page, "emulation", 160, 20, 261, 26);
    emulation->setFocusPolicy(Qt::StrongFocus);
    ibmTerminalLabel = makeLabel(page, "ibmTerminalLabel", 10, 40, 131, 41, true);
    ibmEmulation = make<QComboBox>(page, "ibmEmulation", 160, 50, 261, 26);
    ibmEmulation->setFocusPolicy(Qt::StrongFocus);
    vextendCheckbox = make<QCheckBox>(page, "vextendCheckbox", 90, 45, 251, 41);
    fontSizeLabel = makeLabel(page, "fontSizeLabel", 350, 55, 81, 20);
    fontSize = make<QSpinBox>(page, "fontSize", 440, 50, 57, 25);
    fontSize->setRange(4, 50);
    fontSize->setValue(10);
    extendedCheckbox = make<QCheckBox>(page, "extendedCheckbox", 160, 70, 251, 41);
    lineLabel = makeLabel(page, "lineLabel", 60, 84, 81, 20);
    linesEdit = make<QLineEdit>(page, "linesEdit", 160, 85, 61, 22);
    columnLabel = makeLabel(page, "columnLabel", 231, 85, 81, 20);
    colsEdit = make<QLineEdit>(page, "colsEdit", 330, 85, 61, 22);
    terminalTypeLabel = makeLabel(page, "terminalTypeLabel", 0, 120, 141, 41, true);
    terminalTypeLabel->setLayoutDirection(Qt::LeftToRight);
    terminalEdit = make<QLineEdit>(page, "terminalEdit", 160, 130, 211, 22);
    label_14 = makeLabel(page, "label_14", 60, 170, 81, 20);
    codepage = make<QComboBox>(page, "codepage", 160, 170, 261, 26);
    label_61 = makeLabel(page, "label_61", 10, 200, 131, 40, true);
    auxKeyboard = make<QComboBox>(page, "auxKeyboard", 160, 210, 261, 26);
    showAuxKeyboard = make<QCheckBox>(page, "showAuxKeyboard", 435, 213, 81, 20);
    mbmode = make<QCheckBox>(page, "mbmode", 50, 250, 191, 20);
    cleartosb = make<QCheckBox>(page, "cleartosb", 230, 250, 241, 20);
    checkBox = make<QCheckBox>(page, "checkBox", 50, 280, 161, 20);
    maskpar = make<QCheckBox>(page, "maskpar", 230, 280, 210, 20);
    label_16 = makeLabel(page, "label_16", 20, 310, 121, 16);
    // The only radio buttons of their page: exclusive among themselves.
    cursorBlinkBlock = make<QRadioButton>(page, "cursorBlinkBlock", 50, 334, 161, 20);
    cursorBlinkUnderline = make<QRadioButton>(page, "cursorBlinkUnderline", 230, 334, 161, 20);
    cursorBlock = make<QRadioButton>(page, "cursorBlock", 50, 364, 161, 20);
    cursorUnderline = make<QRadioButton>(page, "cursorUnderline", 230, 364, 161, 20);
}

void Ui_TavTPXEdit::setupAttributesPage()
{
    QWidget *page = tab_2;
    label_8 = makeLabel(page, "label_8", 100, 60, 131, 30);
    label_8->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    colorAttribute = make<QComboBox>(page, "colorAttribute", 200, 60, 211, 32);
    colorSelectFrame = make<QFrame>(page, "colorSelectFrame", 100, 100, 331, 51);
    colorSelectFrame->setFrameShape(QFrame::StyledPanel);
    colorSelectFrame->setFocusPolicy(Qt::StrongFocus);
}

void Ui_TavTPXEdit::setupPrintingPage(QDialog *dialog)
{
    QWidget *page = tab_4;
    printerelectionBox = make<QComboBox>(page, "printerelectionBox", 30, 0, 291, 26);
    printerelectionBox->setFocusPolicy(Qt::StrongFocus);
    label_3 = make<QLabel>(page, "label_3", 31, 30, 191, 20);
    printerButton = make<QRadioButton>(page, "printerButton", 60, 60, 102, 20);
    fileButton = make<QRadioButton>(page, "fileButton", 170, 60, 102, 20);
    ignoreButton = make<QRadioButton>(page, "ignoreButton", 280, 60, 102, 20);
    destinationGroup = new QButtonGroup(dialog);
    destinationGroup->setObjectName(QStringLiteral("destinationGroup"));
    for (QRadioButton *choice : {printerButton, fileButton, ignoreButton})
        destinationGroup->addButton(choice);
    fileLabel = makeLabel(page, "fileLabel", 60, 90, 31, 20);
    fileEdit = make<QLineEdit>(page, "fileEdit", 100, 90, 291, 22);
    fileEdit->setReadOnly(true);
    printBrowseButton = make<QPushButton>(page, "printBrowseButton", 394, 85, 114, 32);
    printBrowseButton->setAutoDefault(false);
    appendButton = make<QRadioButton>(page, "appendButton", 100, 120, 102, 20);
    overwriteButton = make<QRadioButton>(page, "overwriteButton", 210, 120, 102, 20);
    fileGroup = new QButtonGroup(dialog);
    fileGroup->setObjectName(QStringLiteral("fileGroup"));
    fileGroup->addButton(appendButton);
    fileGroup->addButton(overwriteButton);
    label_4 = make<QLabel>(page, "label_4", 30, 151, 81, 16);
    pageRowsEdit = make<QLineEdit>(page, "pageRowsEdit", 110, 151, 41, 22);
    pageRowsEdit->setInputMask(QStringLiteral("999"));
    label_7 = make<QLabel>(page, "label_7", 170, 150, 101, 16);
    pageColumnsEdit = make<QLineEdit>(page, "pageColumnsEdit", 280, 150, 41, 22);
    pageColumnsEdit->setInputMask(QStringLiteral("999"));
    spoolCheckBox = make<QCheckBox>(page, "spoolCheckBox", 30, 178, 131, 20);
    keypressButton = make<QRadioButton>(page, "keypressButton", 70, 208, 141, 20);
    timeoutButton = make<QRadioButton>(page, "timeoutButton", 70, 238, 141, 20);
    spoolGroup = new QButtonGroup(dialog);
    spoolGroup->setObjectName(QStringLiteral("spoolGroup"));
    spoolGroup->addButton(keypressButton);
    spoolGroup->addButton(timeoutButton);
    timeoutEdit = make<QLineEdit>(page, "timeoutEdit", 210, 238, 41, 22);
    timeoutEdit->setMaxLength(3);
    timeoutEdit->setInputMask(QStringLiteral("999"));
    timeoutLabel = make<QLabel>(page, "timeoutLabel", 260, 240, 62, 16);
}

void Ui_TavTPXEdit::retranslatePages()
{
    label_15->setText(translated("Configuration Name"));
    localButton->setText(translated("Local"));
    telnetButton->setText(translated("Telnet"));
    sshButton->setText(translated("SSH"));
    sslButton->setText(translated("SSL/TLS"));
    starttlsButton->setText(translated("STARTTLS"));
    label->setText(translated("Hostname"));
    label_2->setText(translated("Port"));
    label_6->setText(translated("Username"));
    keyCheckbox->setText(translated("Use public key for SSH"));
    closeOnDisconnect->setText(translated("Close on Disconnect"));
    preventDisconnect->setText(translated("Prevent Disconnect While Logged In"));

    label_5->setText(translated("Emulation"));
    ibmTerminalLabel->setText(translated("IBM Terminal Type"));
    vextendCheckbox->setText(translated("Extend lines/columns when resizing"));
    fontSizeLabel->setText(translated("Font Size"));
    extendedCheckbox->setText(translated("Enable Extended Attributes"));
    lineLabel->setText(translated("Lines"));
    columnLabel->setText(translated("Columns"));
    terminalTypeLabel->setText(translated("Terminal Type String"));
    label_14->setText(translated("Code Page"));
    label_61->setText(translated("On-Screen Keyboard"));
    showAuxKeyboard->setText(translated("Show"));
    mbmode->setText(translated("Decode UTF-8"));
    cleartosb->setText(translated("Clear screen to scrollback buffer"));
    checkBox->setText(translated("Backspace Sends DEL"));
    maskpar->setText(translated("Ignore graphics parity bit"));
    label_16->setText(translated("Default cursor type"));
    cursorBlinkBlock->setText(translated("Blinking block"));
    cursorBlinkUnderline->setText(translated("Blinking underline"));
    cursorBlock->setText(translated("Block"));
    cursorUnderline->setText(translated("Underline"));

    label_8->setText(translated("Color Attribute:"));

    int printer = printerelectionBox->currentIndex();
    bool blocked = printerelectionBox->blockSignals(true);
    printerelectionBox->clear();
    printerelectionBox->addItem(translated("Printer 1 (Default)"));
    for (int n = 2; n <= 6; ++n)
        printerelectionBox->addItem(translated("Printer %1").arg(n));
    printerelectionBox->setCurrentIndex(printer < 0 ? 0 : printer);
    printerelectionBox->blockSignals(blocked);
    label_3->setText(translated("Transparent Print Destination"));
    printerButton->setText(translated("Printer"));
    fileButton->setText(translated("File"));
    ignoreButton->setText(translated("Ignore"));
    fileLabel->setText(translated("File:"));
    printBrowseButton->setText(translated("Browse..."));
    appendButton->setText(translated("Append"));
    overwriteButton->setText(translated("Overwrite"));
    label_4->setText(translated("Page Rows:"));
    label_7->setText(translated("Page Columns:"));
    spoolCheckBox->setText(translated("Spool Print Jobs"));
    keypressButton->setText(translated("Print on Key Press"));
    timeoutButton->setText(translated("Print on Timeout"));
    timeoutLabel->setText(translated("Seconds"));
}

void TavTPXEdit::loadCodepages()
{
    const bool ibm = m_codepagesIbm;
    // Copied: the path's text is replaced by the next look-up.
    std::string path = app_codepage_path(ibm ? 1 : 0);
    if (path.empty())
        return;
    static const std::string kUnicode = ".unicode";
    for (const std::string &section : IniGetSectionNames(path)) {
        if (ibm) {
            // The IBM terminals take host pages only: the 5250 loads the
            // page's ".unicode" table by the page's name.
            if (section.size() > kUnicode.size() &&
                section.compare(section.size() - kUnicode.size(), kUnicode.size(), kUnicode) == 0)
                ui->codepage->addItem(QString::fromUtf8(section.substr(0, section.size() - kUnicode.size()).c_str()));
            continue;
        }
        // The input tables name the code pages; the terminal's own table is
        // no code page a user chooses.
        size_t cpi = section.find(".cpi");
        if (cpi == std::string::npos || section.find("STD TERM TCS") != std::string::npos)
            continue;
        ui->codepage->addItem(QString::fromUtf8(section.substr(0, cpi).c_str()));
    }
}

void TavTPXEdit::showCodepagesOf(bool ibm)
{
    if (ibm == m_codepagesIbm)
        return;
    // The name shown, or the stored one the list lacked, stays chosen where
    // the other list has it, and stays kept where it has not.
    const QString name = m_codepageUnlisted ? dictText(m_current, "cptrxin") : ui->codepage->currentText();
    const bool blocked = ui->codepage->blockSignals(true);
    ui->codepage->clear();
    m_codepagesIbm = ibm;
    loadCodepages();
    int row = -1;
    for (int i = 0; i < ui->codepage->count() && row < 0 && !name.isEmpty(); ++i) {
        if (ui->codepage->itemText(i).startsWith(name, Qt::CaseInsensitive))
            row = i;
    }
    m_codepageUnlisted = row < 0;
    ui->codepage->setCurrentIndex(row);
    ui->codepage->blockSignals(blocked);
}

void TavTPXEdit::setEmulation(int value)
{
    int row = familyRow(value);
    // A value without a row of its own is shown by its class's row and kept
    // until the user picks a row.
    if (row < 0 || kTavEmulations[row].emulate != value)
        m_unlistedEmulation = value;
    else
        m_unlistedEmulation.reset();
    ui->emulation->setCurrentIndex(row);
}

int TavTPXEdit::getEmulation()
{
    if (m_unlistedEmulation)
        return *m_unlistedEmulation;
    int row = ui->emulation->currentIndex();
    return row >= 0 && row < kTavEmulationCount ? kTavEmulations[row].emulate : -1;
}

void TavTPXEdit::updateIbmEmulationTypeList()
{
    ui->ibmEmulation->clear();
    m_ibmModelNames.clear();
    if (familyOf(getEmulation()) == EM_TYPE_3270) {
        for (int i = 0; i < kTav3270ModelCount; ++i)
            m_ibmModelNames << QLatin1String(kTav3270Models[i].name);
    } else {
        for (int i = 0; i < kTav5250ModelCount; ++i)
            m_ibmModelNames << QLatin1String(kTav5250Models[i]);
    }
    ui->ibmEmulation->addItems(m_ibmModelNames);
}

void TavTPXEdit::connectionChosen()
{
    m_connectionChosen = true;
    conntypeChanged();
}

void TavTPXEdit::conntypeChanged()
{
    ui->hostnameEdit->setEnabled(true);
    ui->portEdit->setEnabled(true);
    const char *key = "port";
    const char *empty = "23";
    if (ui->sslButton->isChecked() || ui->starttlsButton->isChecked()) {
        empty = "992";
    } else if (ui->sshButton->isChecked()) {
        key = "sshport";
        empty = "22";
    } else if (!ui->telnetButton->isChecked()) {
        return;
    }
    // From the stored configuration, not the field: switching back and forth
    // drops a port typed but not saved.
    QString port = dictText(m_current, key);
    ui->portEdit->setText(port.isEmpty() ? QLatin1String(empty) : port);
}

void TavTPXEdit::emulationChanged(int)
{
    // A row the user picks replaces a stored value that has none.
    if (!m_showing)
        m_unlistedEmulation.reset();
    EM_TYPE family = familyOf(getEmulation());
    bool ibm = family != EM_TYPE_CHARACTER;
    showCodepagesOf(ibm);
    ui->ibmTerminalLabel->setVisible(ibm);
    ui->ibmEmulation->setVisible(ibm);
    for (QWidget *control :
         std::initializer_list<QWidget *>{ui->lineLabel, ui->columnLabel, ui->linesEdit, ui->colsEdit,
                                          ui->vextendCheckbox, ui->fontSize, ui->fontSizeLabel})
        control->setVisible(!ibm);
    int stored = settings_int(m_current, "commtype");
    if (ibm) {
        ui->sshButton->hide();
        ui->localButton->hide();
        ui->starttlsButton->show();
        ui->sslButton->show();
        // A TLS or STARTTLS type kept from the file shows as its choice here,
        // where the choice exists.
        if (!m_connectionChosen && stored == kTls)
            ui->sslButton->setChecked(true);
        else if (!m_connectionChosen && stored == kStartTls)
            ui->starttlsButton->setChecked(true);
        if (!ui->sslButton->isChecked() && !ui->telnetButton->isChecked() && !ui->starttlsButton->isChecked())
            ui->telnetButton->setChecked(true);
        ui->terminalTypeLabel->setText(translated("LU Name"));
        updateIbmEmulationTypeList();
        ui->extendedCheckbox->setVisible(family == EM_TYPE_3270);
        m_colorClass = family;
    } else {
        ui->sshButton->setEnabled(true);
        ui->sshButton->show();
        ui->starttlsButton->hide();
        ui->sslButton->hide();
        // No local shell here: the Local choice stays hidden.
        if (!ui->localButton->isChecked() && !ui->telnetButton->isChecked() && !ui->sshButton->isChecked())
            ui->telnetButton->setChecked(true);
        ui->extendedCheckbox->hide();
        ui->terminalTypeLabel->setText(translated("Terminal Type String"));
        m_colorClass = EM_TYPE_CHARACTER;
    }
    // The box keeps its value, which still sets the encoding of what is
    // typed; where the terminal does not decode host text, or does not read
    // the box at all, it says so.
    switch (utf8UseOf(getEmulation())) {
    case Utf8Use::DecodesHostText:
        ui->mbmode->setText(translated("Decode UTF-8"));
        ui->mbmode->setToolTip(QString());
        break;
    case Utf8Use::TypedTextOnly:
        ui->mbmode->setText(translated("Type UTF-8"));
        ui->mbmode->setToolTip(translated("This terminal reads what the host sends through its code page; the box "
                                          "sets only the encoding of what you type."));
        break;
    case Utf8Use::Unused:
        ui->mbmode->setText(translated("UTF-8 (not used)"));
        ui->mbmode->setToolTip(translated("IBM hosts send EBCDIC: this terminal reads what the host sends and what "
                                          "you type through its code page, and the box has no effect."));
        break;
    }
    populateColorAttrs(m_colorClass);
    updateColorAttrsFromConfig();
    updateSelectedColorAttr();
}

void TavTPXEdit::vextend()
{
    bool on = ui->vextendCheckbox->isChecked();
    ui->fontSize->setEnabled(on);
    ui->fontSizeLabel->setEnabled(on);
    for (QWidget *control :
         std::initializer_list<QWidget *>{ui->lineLabel, ui->columnLabel, ui->linesEdit, ui->colsEdit})
        control->setEnabled(!on);
}

void TavTPXEdit::showConfig(TavDict *dict)
{
    m_showing = true;
    m_connectionChosen = false;

    // 1. Connection: a stored 4 has its own choice, shown on the IBM rows.
    ui->localButton->hide();
    ui->localButton->setEnabled(false);
    int commtype = settings_int(dict, "commtype");
    QRadioButton *choice = ui->telnetButton;
    if (commtype == kTls)
        choice = ui->sslButton;
    else if (commtype == kSsh)
        choice = ui->sshButton;
    else if (commtype == kStartTls)
        choice = ui->starttlsButton;
    choice->setChecked(true);
    conntypeChanged();

    // 2. The cursor shape.
    QRadioButton *cursors[] = {ui->cursorBlinkBlock, ui->cursorBlock, ui->cursorBlinkUnderline, ui->cursorUnderline};
    int cursor = settings_int(dict, "cursor");
    cursors[cursor >= 0 && cursor <= 3 ? cursor : 0]->setChecked(true);

    // 3. Texts.
    ui->confignameEdit->setText(dictText(dict, "ConfigTitle"));
    ui->hostnameEdit->setText(dictText(dict, "node"));
    ui->usernameEdit->setText(dictText(dict, "user"));
    ui->linesEdit->setText(dictText(dict, "lines"));
    ui->colsEdit->setText(dictText(dict, "col"));
    ui->terminalEdit->setText(dictText(dict, "teltermtype"));

    // 4. Check boxes.
    ui->checkBox->setChecked(settings_int(dict, "bsdel") != 0);
    ui->mbmode->setChecked(settings_int(dict, "MBMode") != 0);
    ui->showAuxKeyboard->setChecked(settings_int(dict, "ShowAuxKeyboard") != 0);
    ui->closeOnDisconnect->setChecked(settings_int(dict, "closedisc") != 0);
    ui->preventDisconnect->setChecked(settings_int(dict, "preventDisconnect") != 0);
    ui->cleartosb->setChecked(settings_int(dict, "cleartosb") != 0);
    ui->maskpar->setChecked(settings_int(dict, "maskpar") != 0);

    // 5. The on-screen keyboard, by its exact name; a name the list lacks is
    // kept.
    int keyboard = ui->auxKeyboard->findText(dictText(dict, "AuxKeyboard"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_auxKeyboardUnlisted = keyboard < 0;
    ui->auxKeyboard->setCurrentIndex(keyboard);

    // 6.
    ui->keyCheckbox->setChecked(settings_int(dict, "usePub") != 0);
    showSSHAuthorization(dict);

    // 7. The emulation and the layout of its class. Extended attributes are
    // shown for every class: saving writes them for every class, and a
    // check box left from the configuration shown before would overwrite
    // this one's.
    int emulate = settings_int(dict, "emulate");
    setEmulation(emulate);
    emulationChanged(ui->emulation->currentIndex());
    ui->extendedCheckbox->setChecked(settings_int(dict, "TE3270EnExAtt") != 0);
    EM_TYPE family = familyOf(emulate);
    if (family == EM_TYPE_3270)
        ui->ibmEmulation->setCurrentIndex(settings_int(dict, "em3270idx"));
    else if (family == EM_TYPE_5250)
        ui->ibmEmulation->setCurrentIndex(settings_int(dict, "em5250idx"));
    m_colorClass = family;
    updateColorAttrsFromConfig();
    updateSelectedColorAttr();

    // 8. The first code page that starts with the stored name; a name no row
    // starts with is kept.
    QString page = dictText(dict, "cptrxin");
    int pageRow = -1;
    for (int row = 0; row < ui->codepage->count() && pageRow < 0; ++row) {
        if (ui->codepage->itemText(row).startsWith(page, Qt::CaseInsensitive))
            pageRow = row;
    }
    m_codepageUnlisted = pageRow < 0;
    ui->codepage->setCurrentIndex(pageRow);

    // 9.
    showSSHFolder();

    // 10. Sizes below the spin box's range are no font size: 8 stands in.
    ui->vextendCheckbox->setChecked(settings_int(dict, "vextend") != 0);
    int size = settings_int(dict, "vextendFontSize");
    ui->fontSize->setValue(size < 4 ? 8 : size);
    vextend();

    // 11, 12.
    updatePrinterPage(-1);
    showSSHKey(dict);
    m_showing = false;
    takeShownPages(dict);
}

void TavTPXEdit::saveDict(TavDict *dict)
{
    if (!dict || !dict->isValid())
        return;

    // 1. Connection. A stored TLS or STARTTLS type stays until the user
    // clicks a connection choice: the character rows have no choice for it,
    // and Telnet checked by the layout must not turn the host into plain
    // text.
    int stored = settings_int(dict, "commtype");
    QString port = ui->portEdit->text();
    if (!m_connectionChosen && (stored == kTls || stored == kStartTls)) {
        setText(dict, "port", port);
    } else if (ui->telnetButton->isChecked()) {
        dict->setIntForKey("commtype", kTelnet);
        setText(dict, "port", port);
    } else if (ui->sslButton->isChecked()) {
        dict->setIntForKey("commtype", kTls);
        setText(dict, "port", port);
    } else if (ui->sshButton->isChecked()) {
        dict->setIntForKey("commtype", kSsh);
        setText(dict, "sshport", port);
    } else if (ui->starttlsButton->isChecked()) {
        dict->setIntForKey("commtype", kStartTls);
        setText(dict, "port", port);
    }

    // 2. The cursor shape; none checked leaves the key.
    QRadioButton *cursors[] = {ui->cursorBlinkBlock, ui->cursorBlock, ui->cursorBlinkUnderline, ui->cursorUnderline};
    for (int shape = 0; shape < 4; ++shape) {
        if (cursors[shape]->isChecked())
            dict->setIntForKey("cursor", shape);
    }

    // 3, 4.
    dict->setIntForKey("usePub", ui->keyCheckbox->isChecked() ? 1 : 0);
    saveSSHAuthorization(dict);
    setText(dict, "node", ui->hostnameEdit->text());
    setText(dict, "user", ui->usernameEdit->text());

    // 5. Size: a 3270 model has its own; a 5250 configuration keeps its keys.
    int emulate = getEmulation();
    int model = ui->ibmEmulation->currentIndex();
    switch (familyOf(emulate)) {
    case EM_TYPE_3270: {
        bool listed = model >= 0 && model < kTav3270ModelCount;
        dict->setIntForKey("lines", listed ? kTav3270Models[model].lines : 24);
        dict->setIntForKey("col", listed ? kTav3270Models[model].columns : 80);
        if (model >= 0)
            dict->setIntForKey("em3270idx", model);
        break;
    }
    case EM_TYPE_5250:
        if (model >= 0)
            dict->setIntForKey("em5250idx", model);
        break;
    default:
        // An empty field is no size: the key is left out, and the session
        // takes its usual size, rather than an empty key being written.
        for (auto [key, edit] : {std::pair<const char *, QLineEdit *>{"lines", ui->linesEdit}, {"col", ui->colsEdit}}) {
            if (edit->text().trimmed().isEmpty())
                dict->setStringForKey(key, nullptr);
            else
                setText(dict, key, edit->text());
        }
        break;
    }

    // 6, 7.
    setText(dict, "teltermtype", ui->terminalEdit->text());
    dict->setIntForKey("emulate", emulate);
    dict->setIntForKey("TE3270EnExAtt", ui->extendedCheckbox->isChecked() ? 1 : 0);
    saveColorAttrsToConfig(dict);

    // 8.
    dict->setIntForKey("bsdel", ui->checkBox->isChecked() ? 1 : 0);
    dict->setIntForKey("MBMode", ui->mbmode->isChecked() ? 1 : 0);
    if (!m_auxKeyboardUnlisted)
        setText(dict, "AuxKeyboard", ui->auxKeyboard->currentText());
    dict->setIntForKey("ShowAuxKeyboard", ui->showAuxKeyboard->isChecked() ? 1 : 0);
    dict->setIntForKey("closedisc", ui->closeOnDisconnect->isChecked() ? 1 : 0);
    dict->setIntForKey("preventDisconnect", ui->preventDisconnect->isChecked() ? 1 : 0);
    dict->setIntForKey("cleartosb", ui->cleartosb->isChecked() ? 1 : 0);
    dict->setIntForKey("maskpar", ui->maskpar->isChecked() ? 1 : 0);

    // 9. One code page for both directions.
    if (!m_codepageUnlisted) {
        setText(dict, "cptrxin", ui->codepage->currentText());
        setText(dict, "cptrxout", ui->codepage->currentText());
    }

    // 10 to 13.
    setText(dict, "ConfigTitle", ui->confignameEdit->text());
    saveSSHFolder(dict);
    dict->setIntForKey("vextend", ui->vextendCheckbox->isChecked() ? 1 : 0);
    dict->setIntForKey("vextendFontSize", ui->fontSize->value());
    savePrinterPage(dict);
    saveSSHKey(dict);
}

QButtonGroup *TavTPXEdit::fillColorFrame(QFrame *frame)
{
    auto *group = new QButtonGroup(frame);
    group->setExclusive(true);
    int cellWidth = frame->width() / 8;
    int cellHeight = frame->height() / 2;
    for (int i = 0; i < 16; ++i) {
        auto *swatch = new TavColorButton(frame, app_default_palette()[i]);
        swatch->setGeometry((i % 8) * cellWidth, (i / 8) * cellHeight, cellWidth, cellHeight);
        group->addButton(swatch, i + 1);
    }
    frame->setFrameShape(QFrame::NoFrame);
    return group;
}

void TavTPXEdit::populateColorAttrs(EM_TYPE type)
{
    // The class first: the list's text changes as rows are added, and each
    // change looks its label up in the class.
    m_colorClass = type;
    ui->colorAttribute->clear();
    for (int row = 0; row < kTavColorAttrCount; ++row) {
        if (inClass(kTavColorAttrs[row], type))
            ui->colorAttribute->addItem(translated(kTavColorAttrs[row].label));
    }
    updateSelectedColorAttr();
}

int TavTPXEdit::indexOfAttr(const QString &label) const
{
    for (int row = 0; row < kTavColorAttrCount; ++row) {
        if (inClass(kTavColorAttrs[row], m_colorClass) && translated(kTavColorAttrs[row].label) == label)
            return row;
    }
    return -1;
}

void TavTPXEdit::setGroupColor(QButtonGroup *group, int number)
{
    QAbstractButton *swatch = group ? group->button(number < 1 ? 1 : number > 16 ? 16 : number) : nullptr;
    if (swatch)
        swatch->setChecked(true);
}

namespace {

int colourFamily(EM_TYPE type)
{
    return type == EM_TYPE_3270 ? APP_FAMILY_3270 : type == EM_TYPE_5250 ? APP_FAMILY_5250 : APP_FAMILY_CHARACTER;
}

}  // namespace

void TavTPXEdit::updateColorAttrsFromConfig()
{
    // A key the file lacks shows the colour the session draws without it,
    // so the page shows what the tab shows.
    for (int row = 0; row < kTavColorAttrCount; ++row) {
        const TavColorAttr &attr = kTavColorAttrs[row];
        if (!inClass(attr, m_colorClass))
            continue;
        const int missing = app_colour_number_when_missing(colourFamily(m_colorClass), attr.key, m_current);
        m_colorValues[row] = storedColour(m_current, attr.key) ? m_current->intValueForKey(attr.key, missing) : missing;
        m_colorShown[row] = m_colorValues[row];
    }
}

void TavTPXEdit::followChosenColours()
{
    if (!m_current || !m_current->isValid())
        return;
    // A missing bold colour is drawn as the foreground: once that is chosen
    // the page shows bold in it too, still unwritten.
    TavDict chosen(m_current);
    for (int row = 0; row < kTavColorAttrCount; ++row) {
        if (inClass(kTavColorAttrs[row], m_colorClass) && m_colorValues[row] != m_colorShown[row])
            chosen.setIntForKey(kTavColorAttrs[row].key, m_colorValues[row]);
    }
    for (int row = 0; row < kTavColorAttrCount; ++row) {
        const TavColorAttr &attr = kTavColorAttrs[row];
        if (!inClass(attr, m_colorClass) || storedColour(m_current, attr.key) ||
            m_colorValues[row] != m_colorShown[row])
            continue;
        m_colorValues[row] = m_colorShown[row] =
            app_colour_number_when_missing(colourFamily(m_colorClass), attr.key, &chosen);
    }
}

void TavTPXEdit::updateSelectedColorAttr()
{
    colorAttrChanged(ui->colorAttribute->currentText());
}

void TavTPXEdit::colorAttrChanged(const QString &label)
{
    int row = indexOfAttr(label);
    if (row >= 0)
        setGroupColor(m_colorGroup, m_colorValues[row]);
}

void TavTPXEdit::colorSelected(int id)
{
    int row = indexOfAttr(ui->colorAttribute->currentText());
    if (row < 0)
        return;
    m_colorValues[row] = id;
    followChosenColours();
}

void TavTPXEdit::saveColorAttrsToConfig(TavDict *dict)
{
    // A number outside 1 to 16 shows as the nearest swatch and is written
    // back as stored until a swatch is clicked. A key the file lacks is
    // written only once its colour is chosen: the session draws a missing
    // key as the page shows it, also beside a colour chosen alone.
    for (int row = 0; row < kTavColorAttrCount; ++row) {
        const TavColorAttr &attr = kTavColorAttrs[row];
        if (inClass(attr, m_colorClass) && (m_colorValues[row] != m_colorShown[row] || storedColour(dict, attr.key)))
            dict->setIntForKey(attr.key, m_colorValues[row]);
    }
}

void TavTPXEdit::updatePrinterPage(int printer)
{
    if (printer != -1) {
        bool blocked = ui->printerelectionBox->blockSignals(true);
        ui->printerelectionBox->setCurrentIndex(printer);
        ui->printerelectionBox->blockSignals(blocked);
    }
    int row = ui->printerelectionBox->currentIndex();
    m_printerIndex = row >= 0 && row < 6 ? row : 0;
    PrinterKeys keys(m_printerIndex);
    TavDict *dict = m_current;

    int destination = pageInt(dict, keys.prnopt);
    bool toFile = destination == 2;
    (destination == 0 || destination == 1 ? ui->printerButton
         : toFile                         ? ui->fileButton
                                          : ui->ignoreButton)
        ->setChecked(true);
    setupPrinterFileSelection(toFile);
    ui->fileEdit->setText(pageText(dict, keys.prnfllst));
    (pageInt(dict, keys.prnftype) != 0 ? ui->overwriteButton : ui->appendButton)->setChecked(true);
    ui->spoolCheckBox->setChecked(pageInt(dict, keys.ignorePrintStop) != 0);
    setupSpoolSelection(ui->spoolCheckBox->isChecked());
    (pageInt(dict, keys.printStop) != 0 ? ui->timeoutButton : ui->keypressButton)->setChecked(true);
    ui->timeoutEdit->setText(pageText(dict, keys.printpause));
    QString lines = pageText(dict, keys.printlines);
    QString columns = pageText(dict, keys.printcols);
    bool sized = !lines.isEmpty() && !columns.isEmpty();
    ui->pageRowsEdit->setText(sized ? lines : QString::number(kDefaultPrintLines));
    ui->pageColumnsEdit->setText(sized ? columns : QString::number(kDefaultPrintColumns));
}

void TavTPXEdit::savePrinterPage(TavDict *dict)
{
    if (!dict)
        dict = m_current;
    if (!dict || !dict->isValid())
        return;
    PrinterKeys keys(m_printerIndex);
    if (ui->printerButton->isChecked())
        dict->setIntForKey(keys.prnopt.c_str(), 0);
    else if (ui->fileButton->isChecked())
        dict->setIntForKey(keys.prnopt.c_str(), 2);
    else if (ui->ignoreButton->isChecked())
        dict->setIntForKey(keys.prnopt.c_str(), 3);
    setText(dict, keys.prnfllst.c_str(), ui->fileEdit->text());
    dict->setIntForKey(keys.prnftype.c_str(), ui->appendButton->isChecked() ? 0 : 1);
    dict->setIntForKey(keys.ignorePrintStop.c_str(), ui->spoolCheckBox->isChecked() ? 1 : 0);
    dict->setIntForKey(keys.printStop.c_str(), ui->keypressButton->isChecked() ? 0 : 1);
    dict->setIntForKey(keys.printpause.c_str(), leadingNumber(ui->timeoutEdit->text()));
    dict->setIntForKey(keys.printlines.c_str(), leadingNumber(ui->pageRowsEdit->text()));
    dict->setIntForKey(keys.printcols.c_str(), leadingNumber(ui->pageColumnsEdit->text()));
    updatePrinterFileBookmark(dict);
}

void TavTPXEdit::printerSelected(int)
{
    // Still under the keys of the printer left: the printer index changes
    // only when the page shows the printer chosen.
    commitPages(m_current, &TavTPXEdit::savePrinterPage);
    updatePrinterPage(-1);
    // The printer now shown counts as unchanged as it is shown.
    if (m_shownPages)
        savePrinterPage(m_shownPages.get());
}

void TavTPXEdit::destinationSelected(QAbstractButton *button)
{
    if (button == ui->fileButton)
        setupPrinterFileSelection(true);
    else if (button == ui->printerButton || button == ui->ignoreButton)
        setupPrinterFileSelection(false);
}

void TavTPXEdit::spoolSelected(bool on)
{
    setupSpoolSelection(on);
}

void TavTPXEdit::setupPrinterFileSelection(bool on)
{
    for (QWidget *control : std::initializer_list<QWidget *>{ui->fileLabel, ui->fileEdit, ui->printBrowseButton,
                                                             ui->appendButton, ui->overwriteButton})
        control->setEnabled(on);
}

void TavTPXEdit::setupSpoolSelection(bool on)
{
    for (QWidget *control :
         std::initializer_list<QWidget *>{ui->keypressButton, ui->timeoutButton, ui->timeoutEdit, ui->timeoutLabel})
        control->setEnabled(on);
}

void TavTPXEdit::selectPrintFile()
{
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    ui->fileEdit->setText(chosen.first());
    m_printFileChosen = true;
}

void TavTPXEdit::updatePrinterFileBookmark(TavDict *dict)
{
    if (!m_printFileChosen)
        return;
    m_printFileChosen = false;
    QString file = ui->fileEdit->text();
    if (m_printerIndex < 0 || m_printerIndex > 5 || file.isEmpty())
        return;
    QByteArray path = file.toUtf8();
    // Created empty for the user alone: print output may hold anything the
    // host sends. An existing file is left as it is.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        TE_Trace(TRACE_ERRORS, "%s: cannot create %s: %s\n", "TavTPXEdit", path.constData(), std::strerror(errno));
    // The session core names the bookmark in the dictionary and keeps its
    // handle on the channel; an editor opened without a session records
    // only the path.
    if (m_session)
        app_save_prf_bookmark(m_session, dict, path.constData(), m_printerIndex);
}
