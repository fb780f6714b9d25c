#include "src/exe/zel/tavtpxedit.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "src/exe/zel/tavkeyboard_model.h"
#include "src/exe/zel/tavkeygen.h"
#include "support/tav_dict.h"
#include "support/trace.h"

int TavTPXEdit::lastPage = 0;

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("TavTPXEdit", text);
}

QString dictText(TavDict *dict, const char *key)
{
    return QString::fromUtf8(settings_string(dict, key).c_str());
}

// Handles of secrets in the keychain: a copy made for a new configuration
// must not log in to its host with another host's saved password.
const char *const kSecretHandleKeys[] = {"passwordHash", "passphraseHash", "mqttpasswdHash"};

// The controls over which the mouse wheel would change a value the user did
// not mean to change.
const char *const kWheelGuarded[] = {"emulation",          "ibmEmulation", "codepage", "auxKeyboard",
                                     "printerelectionBox", "keysizeBox",   "fontSize"};

// The control that takes the focus when a page is shown, by page.
const char *const kPageFocus[] = {"confignameEdit",     "emulation",     "colorSelectFrame",
                                  "printerelectionBox", "sshConfigEdit", "rsaButton"};

// Connection types whose second label line is the host: Telnet, Telnet with
// STARTTLS, SSH and Telnet over TLS all connect to "node".
bool connectsToHost(int commtype)
{
    return commtype == 1 || commtype == 4 || commtype == 5 || commtype == 8;
}

constexpr int kLocalShell = 7;

bool isConfigName(const QString &name)
{
    return name.endsWith(QLatin1String(".tpx"), Qt::CaseInsensitive);
}

// Whether two paths name one file: a path written as another spelling of
// the folder (a link, "//", "./") is the same file all the same.
bool sameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    const QString canonical = QFileInfo(QString::fromUtf8(a.c_str())).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(QString::fromUtf8(b.c_str())).canonicalFilePath();
}

}  // namespace

TavTabBar::TavTabBar(QWidget *parent) : QTabBar(parent) {}

void TavTabBar::wheelEvent(QWheelEvent *) {}

TavTabWidget::TavTabWidget(QWidget *parent) : QTabWidget(parent), m_bar(new TavTabBar(this))
{
    setTabBar(m_bar);
}

void Ui_TavTPXEdit::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("TavTPXEdit"));
    dialog->resize(740, 480);
    dialog->setMinimumSize(740, 480);
    dialog->setMaximumSize(740, 480);
    dialog->setSizeGripEnabled(false);
    dialog->setContextMenuPolicy(Qt::NoContextMenu);
    dialog->setWindowModality(Qt::ApplicationModal);

    tabWidget = new TavTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setGeometry(210, 10, 521, 421);
    QWidget **pages[] = {&tab, &tab_3, &tab_2, &tab_4, &tab_6, &tab_7};
    const char *pageNames[] = {"tab", "tab_3", "tab_2", "tab_4", "tab_6", "tab_7"};
    for (int i = 0; i < 6; ++i) {
        *pages[i] = new QWidget();
        (*pages[i])->setObjectName(QLatin1String(pageNames[i]));
        tabWidget->addTab(*pages[i], QString());
    }

    setupConnectionPage(dialog);
    setupEmulationPage();
    setupAttributesPage();
    setupPrintingPage(dialog);
    setupSshPages();

    listWidget = new QListWidget(dialog);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setGeometry(10, 20, 191, 411);

    connectButton = new QPushButton(dialog);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setGeometry(340, 440, 101, 32);
    cancelButton = new QPushButton(dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(510, 440, 101, 32);
    applyButton = new QPushButton(dialog);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setGeometry(630, 440, 101, 32);
    // Return presses Apply wherever the focus is.
    connectButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    applyButton->setDefault(true);

    listAdd = new QToolButton(dialog);
    listAdd->setObjectName(QStringLiteral("listAdd"));
    listAdd->setGeometry(10, 440, 26, 22);
    QFont font = listAdd->font();
    font.setPointSize(11);
    font.setWeight(QFont::Normal);
    listAdd->setFont(font);
    listDelete = new QToolButton(dialog);
    listDelete->setObjectName(QStringLiteral("listDelete"));
    listDelete->setGeometry(40, 440, 26, 22);
    defaultButton = new QToolButton(dialog);
    defaultButton->setObjectName(QStringLiteral("defaultButton"));
    defaultButton->setGeometry(70, 440, 61, 22);

    QWidget *previous = nullptr;
    for (int i = 0; i < kTavFocusOrderCount; ++i) {
        auto *next = dialog->findChild<QWidget *>(QLatin1String(kTavFocusOrder[i]));
        if (!next)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }

    retranslateUi(dialog);
    tabWidget->setCurrentIndex(1);
}

void Ui_TavTPXEdit::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(translated("Connection Settings"));
    const char *pageTitles[] = {"Connection", "Emulation", "Attributes", "Printing", "SSH Files", "SSH Keys"};
    for (int i = 0; i < 6; ++i)
        tabWidget->setTabText(i, translated(pageTitles[i]));
    retranslatePages();
    retranslateSshPages();
    connectButton->setText(translated("Connect"));
    cancelButton->setText(translated("Cancel"));
    applyButton->setText(translated("Apply"));
    listAdd->setText(translated("\xef\xbc\x8b"));     // full-width plus
    listDelete->setText(translated("\xef\xbc\x8d"));  // full-width minus
    defaultButton->setText(translated("Set Default"));
    // The laid-out width holds the label only in the font the layout was
    // drawn with; a wider system font would cut it, so it grows to fit.
    defaultButton->resize(std::max(defaultButton->width(), defaultButton->sizeHint().width()), defaultButton->height());
}

TavTPXEdit::TavTPXEdit(app_s *session, QWidget *parent)
    : QDialog(parent), m_configFolder(app_get_config_directory()), m_session(session), ui(new Ui_TavTPXEdit)
{
    ui->setupUi(this);

    for (int i = 0; i < kTavEmulationCount; ++i) {
        if (*kTavEmulations[i].name)
            m_emulationNames << QLatin1String(kTavEmulations[i].name);
    }
    ui->emulation->addItems(m_emulationNames);
    for (int i = 0; i < kTav3270ModelCount; ++i)
        m_ibmModelNames << QLatin1String(kTav3270Models[i].name);
    ui->ibmEmulation->addItems(m_ibmModelNames);
    loadCodepages();
    setupSshPages();

    m_colorValues.assign(kTavColorAttrCount, 1);
    m_colorShown.assign(kTavColorAttrCount, 1);
    m_colorGroup = fillColorFrame(ui->colorSelectFrame);
    connect(ui->colorAttribute, &QComboBox::currentTextChanged, this, &TavTPXEdit::colorAttrChanged);
    connect(m_colorGroup, &QButtonGroup::idClicked, this, &TavTPXEdit::colorSelected);
    connect(ui->printerelectionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TavTPXEdit::printerSelected);
    connect(ui->destinationGroup, &QButtonGroup::buttonClicked, this, &TavTPXEdit::destinationSelected);
    connect(ui->spoolCheckBox, &QCheckBox::toggled, this, &TavTPXEdit::spoolSelected);
    connect(ui->printBrowseButton, &QPushButton::clicked, this, &TavTPXEdit::selectPrintFile);

    for (QAbstractButton *choice : ui->connectionType->buttons())
        connect(choice, &QAbstractButton::clicked, this, &TavTPXEdit::connectionChosen);
    connect(ui->connectButton, &QPushButton::clicked, this, &TavTPXEdit::connectAndClose);
    connect(ui->applyButton, &QPushButton::clicked, this, &TavTPXEdit::applyAndClose);
    connect(ui->cancelButton, &QPushButton::clicked, this, &TavTPXEdit::cancelAndClose);
    connect(ui->listWidget, &QListWidget::currentItemChanged, this, &TavTPXEdit::configChanged);
    connect(ui->emulation, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TavTPXEdit::emulationChanged);
    connect(ui->listAdd, &QToolButton::clicked, this, &TavTPXEdit::addConfig);
    connect(ui->listDelete, &QToolButton::clicked, this, &TavTPXEdit::deleteConfig);
    connect(ui->defaultButton, &QToolButton::clicked, this, &TavTPXEdit::defaultConfig);
    connect(ui->vextendCheckbox, &QCheckBox::clicked, this, &TavTPXEdit::vextend);
    // A row the user picks ends the keeping of a stored name the list lacks.
    connect(ui->codepage, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        if (!m_showing)
            m_codepageUnlisted = false;
    });
    connect(ui->auxKeyboard, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        if (!m_showing)
            m_auxKeyboardUnlisted = false;
    });

    // The on-screen keyboards the session can show, in file order.
    m_keyboardFile = std::make_unique<TavKeyboardFile>(app_keyboard_path(), app_bundled_keyboard_path());
    for (const TavKeyboardModel *keyboard : m_keyboardFile->getKeyboards())
        ui->auxKeyboard->addItem(QString::fromStdString(keyboard->name()));

    loadAllConfigs(session ? session->dict : nullptr);

    for (const char *name : kWheelGuarded) {
        if (QWidget *control = findChild<QWidget *>(QLatin1String(name)))
            control->installEventFilter(this);
    }

    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &TavTPXEdit::tabChanged);
    ui->tabWidget->setCurrentIndex(lastPage);
}

TavTPXEdit::~TavTPXEdit()
{
    // A generation still running is waited for.
    delete m_keyGen;
    lastPage = ui->tabWidget->currentIndex();
    delete ui;
}

std::string TavTPXEdit::configPath(int row) const
{
    return row >= 0 && row < static_cast<int>(m_configs.size()) ? m_configs[row].path : std::string();
}

int TavTPXEdit::rowOf(TavDict *dict) const
{
    for (size_t i = 0; i < m_configs.size(); ++i) {
        if (m_configs[i].dict.get() == dict)
            return static_cast<int>(i);
    }
    return -1;
}

void TavTPXEdit::clearAllConfigs()
{
    // Rows go without a row change: there is nothing to save from a list
    // being rebuilt.
    bool blocked = ui->listWidget->blockSignals(true);
    ui->listWidget->clear();
    ui->listWidget->blockSignals(blocked);
    m_current = nullptr;
    m_configs.clear();
}

void TavTPXEdit::loadAllConfigs(TavDict *sessionDict)
{
    clearAllConfigs();
    // The default row is the file a new session opens, chosen as the session
    // core chooses it: a hand-written "default=1" beside it is no default.
    // The call also makes sure a default configuration file exists, so the
    // list is never empty.
    std::unique_ptr<TavDict> opened(app_load_default_config());
    m_defaultPath = opened ? settings_string(opened.get(), "Filename") : std::string();
    int selected = -1;
    // Sorted by name, so that the same folder always lists the same way.
    QDir folder(QString::fromUtf8(m_configFolder.c_str()));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (!isConfigName(name))
            continue;
        std::string path = folder.filePath(name).toUtf8().toStdString();
        // Read, it would show as an empty configuration, and leaving its row
        // would write defaults below the user's own lines. The session core
        // names it in a box (app_load_default_config above).
        if (!app_config_without_section(path).empty()) {
            TE_Trace(TRACE_ERRORS, "%s: %s has no section line and is not listed\n", "TavTPXEdit::loadAllConfigs",
                     path.c_str());
            continue;
        }
        // A file the start cannot read either (too large, not the user's to
        // read): listed, it would show as an empty configuration whose edits
        // could never be written.
        auto dict = std::make_unique<TavDict>(path.c_str());
        if (!dict->isValid()) {
            TE_Trace(TRACE_ERRORS, "%s: %s cannot be read (%s) and is not listed\n", "TavTPXEdit::loadAllConfigs",
                     path.c_str(), dict->readError().c_str());
            continue;
        }
        dict->setStringForKey("Filename", path.c_str());
        // The editor has no control for a password, and moves none into the
        // secret store: one written into the file by hand stays there
        // through the writes below. The session core moves it once the
        // configuration is applied, when the store takes it.
        app_keep_hand_written_secrets(dict.get());
        bool isDefault = isDefaultFile(path);
        if (isDefault && selected != -1)
            ++selected;
        addToList(std::move(dict), path);
        // The editor opens on the session's own file whatever its "default"
        // says: the session's copy may still call itself the default after
        // another file was made so, and Apply would then hand the session
        // another configuration.
        if (sessionDict && sameFile(settings_string(sessionDict, "Filename"), path))
            selected = isDefault ? 0 : ui->listWidget->count() - 1;
    }
    // With no configuration that can be read and written (a folder the
    // user cannot write, every file unreadable), nothing typed could be
    // kept: the pages, Connect and Apply take no edit at all.
    const bool editable = !m_configs.empty();
    ui->tabWidget->setEnabled(editable);
    ui->connectButton->setEnabled(editable);
    ui->applyButton->setEnabled(editable);
    for (QToolButton *button : {ui->listAdd, ui->listDelete, ui->defaultButton})
        button->setEnabled(editable);
    if (!editable) {
        showWhyNothingIsListed();
        return;
    }
    if (selected == -1) {
        selected = 0;
        m_configs[0].dict->setIntForKey("default", 1);
    }
    bool blocked = ui->listWidget->blockSignals(true);
    ui->listWidget->setCurrentRow(selected);
    ui->listWidget->blockSignals(blocked);
    configChanged(ui->listWidget->item(selected), nullptr);
}

void TavTPXEdit::showWhyNothingIsListed()
{
    std::string reason = app_default_config_not_saved();
    if (reason.empty())
        reason = "No configuration file of the folder " + m_configFolder + " can be read";
    QString text = translated("No configuration can be added or changed here.\n\n%1.\n\nMend that, then open "
                              "File > Preferences again.")
                       .arg(QString::fromUtf8(reason.c_str()));
    // A path is one long word: it may break after each of its slashes.
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("listNotice"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(4);
    auto *item = new QListWidgetItem();
    item->setFlags(Qt::NoItemFlags);
    const int width = ui->listWidget->viewport()->width();
    item->setSizeHint(QSize(width, label->heightForWidth(width)));
    bool blocked = ui->listWidget->blockSignals(true);
    ui->listWidget->addItem(item);
    ui->listWidget->setItemWidget(item, label);
    ui->listWidget->blockSignals(blocked);
}

void TavTPXEdit::loadDefaultConfig()
{
    loadAllConfigs(nullptr);
}

void TavTPXEdit::addDictToList(TavDict *dict)
{
    std::string path = settings_string(dict, "Filename");
    addToList(std::unique_ptr<TavDict>(dict), path);
}

void TavTPXEdit::addToList(std::unique_ptr<TavDict> dict, const std::string &path)
{
    auto *label = new QLabel(getFancyConfigName(dict.get(), false));
    label->setTextFormat(Qt::RichText);
    auto *item = new QListWidgetItem();
    item->setSizeHint(label->sizeHint());
    std::map<std::string, std::string> entries = dict->getMap();
    if (isDefaultFile(path)) {
        ui->listWidget->insertItem(0, item);
        m_configs.insert(m_configs.begin(), Config{std::move(dict), path, std::move(entries)});
    } else {
        ui->listWidget->addItem(item);
        m_configs.push_back(Config{std::move(dict), path, std::move(entries)});
    }
    ui->listWidget->setItemWidget(item, label);
}

bool TavTPXEdit::isDefaultFile(const std::string &path) const
{
    return sameFile(path, m_defaultPath);
}

void TavTPXEdit::labelRow(int row, bool selected)
{
    QListWidgetItem *item = ui->listWidget->item(row);
    auto *label = item ? qobject_cast<QLabel *>(ui->listWidget->itemWidget(item)) : nullptr;
    if (!label || row >= static_cast<int>(m_configs.size()))
        return;
    label->setText(getFancyConfigName(m_configs[row].dict.get(), selected));
    item->setSizeHint(label->sizeHint());
}

QString TavTPXEdit::getConfigName(TavDict *dict)
{
    QString title = dictText(dict, "ConfigTitle");
    if (!title.isEmpty())
        return title;
    int commtype = settings_int(dict, "commtype");
    QString node = dictText(dict, "node");
    if (connectsToHost(commtype) && !node.isEmpty())
        return node;
    if (commtype == kLocalShell)
        return QStringLiteral("Local");
    return QStringLiteral("Unnamed connection");
}

QString TavTPXEdit::getFancyConfigName(TavDict *dict, bool selected)
{
    bool connected =
        m_session && m_session->dict && app_is_connected(m_session) && dictsAreEqual(m_session->dict, dict);
    QString text;
    if (connected && selected)
        text = QStringLiteral("<font color=white size=+1><bold>&bull;</bold></font>&nbsp;");
    else if (connected)
        text = QStringLiteral("<font color=green size=+1><bold>&bull;</bold></font>&nbsp;");
    else
        text = QStringLiteral("<font color=green size=+1><bold>&nbsp;</bold></font>&nbsp;");
    // Titles and host names are the user's text, not markup.
    text += getConfigName(dict).toHtmlEscaped();
    text += QStringLiteral("<br><font size=\"-2\" color=\"%1\">&nbsp;&nbsp;&nbsp;")
                .arg(selected ? QStringLiteral("white") : QStringLiteral("gray"));
    int commtype = settings_int(dict, "commtype");
    if (connectsToHost(commtype)) {
        QString node = dictText(dict, "node");
        text += node.isEmpty() ? QStringLiteral("(Hostname Required)") : node.toHtmlEscaped();
    } else if (commtype == kLocalShell) {
        text += QStringLiteral("Local");
    }
    if (isDefaultFile(settings_string(dict, "Filename")))
        text += QStringLiteral("&nbsp;&nbsp;(Default)");
    text += QStringLiteral("</font>");
    return text;
}

bool TavTPXEdit::dictsAreEqual(TavDict *a, TavDict *b)
{
    return a && b && settings_string(a, "ConfigTitle") == settings_string(b, "ConfigTitle");
}

QString TavTPXEdit::getUniqueConnectionName()
{
    auto taken = [this](const QString &title) {
        for (const Config &config : m_configs) {
            if (dictText(config.dict.get(), "ConfigTitle") == title)
                return true;
        }
        return false;
    };
    QString name = QStringLiteral("New Connection");
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("New Connection %1").arg(n);
    return name;
}

bool TavTPXEdit::writeConfig(const Config &config)
{
    // A file that could not be read is left as it is.
    if (!config.dict->isValid())
        return false;
    const QString path = QString::fromUtf8(config.path.c_str());
    const std::string lock = app_settings_lock_path();
    std::string accepted;
    for (;;) {
        std::string found;
        TavDict::CheckedWrite result = config.dict->saveDictChecked(config.path.c_str(), lock, accepted, &found);
        if (result == TavDict::CheckedWrite::Written)
            return true;
        if (result == TavDict::CheckedWrite::Failed)
            break;
        // Another program (or another window) wrote the file after it was
        // read here: writing now would silently lose what it wrote. The
        // question is asked without the lock, which would hold every other
        // writer until it is answered.
        QMessageBox question(QMessageBox::Warning, translated("Connection Settings"),
                             translated("The file %1 was changed by another program after it was read here%2.\n\n"
                                        "Overwrite replaces it with these settings, and the other change is lost; "
                                        "Cancel leaves the file as it is now.")
                                 .arg(path, QString::fromStdString(app_settings_change_detail(result))),
                             QMessageBox::Yes | QMessageBox::Cancel, this);
        question.button(QMessageBox::Yes)->setText(translated("Overwrite"));
        question.setDefaultButton(QMessageBox::Cancel);
        question.setEscapeButton(QMessageBox::Cancel);
        if (question.exec() != QMessageBox::Yes) {
            TE_Trace(TRACE_ERRORS, "%s: %s was changed elsewhere and is left as it is\n", "TavTPXEdit",
                     config.path.c_str());
            return false;
        }
        // Overwritten only as it was when the user was asked; a further
        // change asks again.
        accepted = found;
    }
    TE_Trace(TRACE_ERRORS, "%s: cannot write %s: %s\n", "TavTPXEdit", config.path.c_str(),
             config.dict->writeError().c_str());
    QMessageBox::warning(this, translated("Connection Settings"),
                         translated("The settings could not be saved to %1: %2.")
                             .arg(path, QString::fromUtf8(config.dict->writeError().c_str())));
    return false;
}

void TavTPXEdit::writeIfChanged(Config &config)
{
    if (!config.dict->isValid())
        return;
    std::map<std::string, std::string> entries = config.dict->getMap();
    if (entries == config.onDisk)
        return;
    if (writeConfig(config)) {
        config.onDisk = std::move(entries);
        config.written = true;
    }
}

namespace {

std::optional<std::string> lookUp(TavDict *dict, const std::string &key)
{
    const char *value = dict->charValueForKey(key.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void TavTPXEdit::takeShownPages(TavDict *dict)
{
    if (!dict || !dict->isValid()) {
        m_shownPages.reset();
        return;
    }
    m_shownPages = std::make_unique<TavDict>(dict);
    // Only the pages: a print file chosen is the next real save's to record.
    const bool chosen = std::exchange(m_printFileChosen, false);
    saveDict(m_shownPages.get());
    m_printFileChosen = chosen;
}

void TavTPXEdit::markChanged(TavDict *dict)
{
    int row = rowOf(dict);
    if (row >= 0)
        m_changedFiles.insert(m_configs[row].path);
}

void TavTPXEdit::commitPages(TavDict *dict, void (TavTPXEdit::*write)(TavDict *))
{
    if (!dict || !dict->isValid())
        return;
    const std::map<std::string, std::string> before = dict->getMap();
    commitChangedKeys(dict, write);
    if (dict->getMap() != before)
        markChanged(dict);
}

void TavTPXEdit::commitChangedKeys(TavDict *dict, void (TavTPXEdit::*write)(TavDict *))
{
    TavDict edited(dict);
    (this->*write)(&edited);
    if (!m_shownPages || !m_shownPages->isValid()) {
        (this->*write)(dict);
        return;
    }
    // Every key either side holds, once whatever its letter case: lookups
    // ignore it.
    std::map<std::string, std::string> keys;
    for (TavDict *side : {&edited, m_shownPages.get()}) {
        for (const auto &entry : side->getMap()) {
            std::string folded = entry.first;
            std::transform(folded.begin(), folded.end(), folded.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            keys.emplace(folded, entry.first);
        }
    }
    // The keys one choice writes together, all of them once one changed even
    // where a part equals what was shown: a 3270 model gives the whole size,
    // an SSH key chosen names the folder it was chosen in.
    static const std::vector<std::set<std::string>> kTogether = {
        {"lines", "col", "em3270idx"},
        {"sshpublickey", "sshautokey", "sshconfigdir"},
    };
    std::set<std::string> changed;
    for (const auto &key : keys) {
        if (lookUp(&edited, key.second) != lookUp(m_shownPages.get(), key.second))
            changed.insert(key.first);
    }
    for (const std::set<std::string> &group : kTogether) {
        if (std::any_of(group.begin(), group.end(), [&changed](const std::string &key) { return changed.count(key); }))
            changed.insert(group.begin(), group.end());
    }
    bool written = false;
    for (const auto &key : keys) {
        const std::optional<std::string> now = lookUp(&edited, key.second);
        if (!changed.count(key.first) || now == lookUp(dict, key.second))
            continue;
        dict->setStringForKey(key.second.c_str(), now ? now->c_str() : nullptr);
        written = true;
    }
    // A stored type the pages have no choice for (the default's 7) shows as
    // the Telnet choice, and so counts as unchanged above. Once the user
    // clicked a choice, or changed anything else of the row, the file takes
    // the choice shown, with its port: left as it was, the row read "Local"
    // though the page said Telnet.
    if (!m_connectionChosen && (!written || connectsToHost(settings_int(dict, "commtype"))))
        return;
    for (const char *key : {"commtype", "port", "sshport"}) {
        const std::optional<std::string> now = lookUp(&edited, key);
        if (now != lookUp(dict, key))
            dict->setStringForKey(key, now ? now->c_str() : nullptr);
    }
}

void TavTPXEdit::configChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    if (!current)
        return;
    int row = ui->listWidget->row(current);
    if (row < 0 || row >= static_cast<int>(m_configs.size()))
        return;
    labelRow(row, true);
    int left = previous ? ui->listWidget->row(previous) : -1;
    if (left >= 0 && left < static_cast<int>(m_configs.size())) {
        commitPages(m_configs[left].dict.get());
        writeIfChanged(m_configs[left]);
        labelRow(left, false);
    }
    m_current = m_configs[row].dict.get();
    showConfig(m_current);
}

void TavTPXEdit::addConfig()
{
    if (m_configs.empty())
        return;
    // A copy of the default configuration, the first row, not of the row
    // shown.
    auto dict = std::make_unique<TavDict>(m_configs[0].dict.get());
    if (!dict->isValid())
        dict.reset(app_create_default_dictionary());
    for (const char *key : kSecretHandleKeys)
        dict->setStringForKey(key, nullptr);
    dict->forgetSecretsKeptInFile();
    dict->setIntForKey("default", 0);
    std::string path = app_create_unique_config_path();
    dict->setStringForKey("Filename", path.c_str());
    dict->setStringForKey("ConfigTitle", getUniqueConnectionName().toUtf8().constData());
    Config config{std::move(dict), path};
    writeConfig(config);
    // Appended: not the default, so the selection stays where it is.
    addToList(std::move(config.dict), path);
}

void TavTPXEdit::deleteConfig()
{
    int row = ui->listWidget->currentRow();
    // The first row is the default configuration, which stays.
    if (row <= 0 || row >= static_cast<int>(m_configs.size()))
        return;
    if (!m_configs[row].dict->isValid()) {
        TE_Trace(TRACE_ERRORS, "%s: %s could not be read and is kept\n", "TavTPXEdit::deleteConfig",
                 m_configs[row].path.c_str());
        return;
    }
    ui->listWidget->setCurrentRow(row - 1);
    bool blocked = ui->listWidget->blockSignals(true);
    delete ui->listWidget->takeItem(row);
    ui->listWidget->blockSignals(blocked);
    Config gone = std::move(m_configs[row]);
    m_configs.erase(m_configs.begin() + row);
    QFile file(QString::fromUtf8(gone.path.c_str()));
    if (file.exists() && !file.remove()) {
        TE_Trace(TRACE_ERRORS, "%s: cannot delete %s\n", "TavTPXEdit::deleteConfig", gone.path.c_str());
        QMessageBox::warning(this, translated("Connection Settings"),
                             translated("The file %1 could not be deleted.").arg(QString::fromUtf8(gone.path.c_str())));
    }
}

void TavTPXEdit::defaultConfig()
{
    commitPages(m_current);
    int selected = ui->listWidget->currentRow();
    for (size_t i = 0; i < m_configs.size(); ++i) {
        if (!m_configs[i].dict->isValid())
            continue;
        m_configs[i].dict->setIntForKey("default", static_cast<int>(i) == selected ? 1 : 0);
        writeConfig(m_configs[i]);
    }
    loadAllConfigs(nullptr);
}

void TavTPXEdit::connectAndClose()
{
    commitPages(m_current);
    done(-1);
}

void TavTPXEdit::applyAndClose()
{
    done(1);
}

void TavTPXEdit::cancelAndClose()
{
    done(0);
}

void TavTPXEdit::done(int result)
{
    if (keyGenerationRunning())
        return;
    QDialog::done(result);
    int row = rowOf(m_current);
    if (result == 0 || row < 0 || !m_current->isValid())
        return;
    commitPages(m_current);
    // A configuration nothing was changed in stays as its file holds it,
    // "configured" included: a first start's configuration marked so would
    // try to connect at every start. One the user changed is marked even
    // when Set Default or leaving the row wrote the change already.
    Config &config = m_configs[row];
    if (!config.written && !m_changedFiles.count(config.path) && m_current->getMap() == config.onDisk)
        return;
    m_current->setIntForKey("configured", 1);
    writeIfChanged(config);
}

void TavTPXEdit::closeEvent(QCloseEvent *event)
{
    lastPage = ui->tabWidget->currentIndex();
    if (keyGenerationRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TavTPXEdit::tabChanged(int page)
{
    if (page < 0 || page >= static_cast<int>(std::size(kPageFocus)))
        return;
    if (QWidget *control = findChild<QWidget *>(QLatin1String(kPageFocus[page])))
        control->setFocus();
}

bool TavTPXEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        for (const char *name : kWheelGuarded) {
            if (watched->objectName() == QLatin1String(name))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int tavRunSettingsEditor(app_s *session, TavDict **selected)
{
    if (selected)
        *selected = nullptr;
    TavTPXEdit editor(session, session ? session->frame : nullptr);
    int result = editor.exec();
    if (result != 0 && selected && editor.selectedConfig())
        *selected = new TavDict(editor.selectedConfig());
    return result;
}
