// The settings editor's SSH Files and SSH Keys pages: the SSH folder (the Qt
// setting "ssh/ssh_folder" and the bookmark "ssh_folder"), the keys found
// there, copying a public key, and generating a key pair with TavKeyGen.
#include "src/exe/zel/tavtpxedit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>

#include "session/app_hooks.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "session/qt_settings_file.h"
#include "session/ssh_keygen.h"
#include "src/exe/zel/tavkeygen.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/user_file.h"

namespace {

// A folder saved under this setting takes precedence in getSSHConfigDir; the path from
// app_get_ssh_path is used only while the setting is empty or absent.
const char *const kSshFolderSetting = "ssh/ssh_folder";
const char *const kSshFolderBookmark = "ssh_folder";
// The names under which SSH keys are usually kept.
const char *const kKeyPatterns[] = {"*.pub", "id_*", "identity*", "*rsa*", "*ed25519*", "*.pem"};
// Order and spelling both matter: setupSshPages preselects a size by its index in this list, and
// generate() turns the chosen text back into a number with toInt(), so an entry must be a plain
// decimal number.
const char *const kKeySizes[] = {"512", "768", "1024", "2048", "4096"};
// The interval at which genTimer looks whether the key generation has ended.
constexpr int kPollMilliseconds = 100;

// The context must be the one the translations are filed under; Qt returns the English text
// unchanged when it finds no entry for it.
QString translated(const char *text)
{
    return QCoreApplication::translate("TavTPXEdit", text);
}

// The parent widget owns the control and deletes it, so no caller frees what this returns.
// Positions are fixed pixels within the parent page, with no layout to move the controls apart
// when a text grows.
template <typename T> T *make(QWidget *parent, const char *name, int x, int y, int width, int height)
{
    T *control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(x, y, width, height);
    return control;
}

QLabel *makeLabel(QWidget *parent, const char *name, int x, int y, int width, int height, Qt::Alignment alignment,
                  bool wrap)
{
    auto *label = make<QLabel>(parent, name, x, y, width, height);
    label->setAlignment(alignment);
    label->setWordWrap(wrap);
    return label;
}

// Goes by the name alone and minds the case. An empty path gives false, which is how the first row
// of the key list, having no file, ends up with nothing to copy.
bool isPublicKeyFile(const QString &path)
{
    return path.endsWith(QLatin1String(".pub"));
}

// What the generation reported, for the user: its lines without the name of
// the routine that wrote them.
QString failureReason(const std::string &failure)
{
    // For example "genkey: disk full" has its colon at 6, so mid(8) leaves "disk full". A line
    // that doesn't start with "gen" is kept whole, even with a colon in it. An empty report gives
    // an empty string, which genTimer tests before adding it to its message.
    QStringList reasons;
    for (QString line : QString::fromUtf8(failure.c_str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        int colon = line.indexOf(QLatin1String(": "));
        if (line.startsWith(QLatin1String("gen")) && colon > 0)
            line = line.mid(colon + 2);
        reasons << line;
    }
    return reasons.join(QLatin1Char('\n'));
}

}  // namespace

// Builds the controls without their texts, which retranslateSshPages supplies. It has to run
// before that method and before TavTPXEdit::setupSshPages, since both use these pointers
// unchecked.
void Ui_TavTPXEdit::setupSshPages()
{
    const Qt::Alignment leftCentred = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment rightCentred = Qt::AlignRight | Qt::AlignVCenter;
    label_22 = makeLabel(tab_6, "label_22", 40, 10, 231, 21, leftCentred, true);
    sshConfigEdit = make<QLineEdit>(tab_6, "sshConfigEdit", 40, 40, 391, 22);
    sshConfigEdit->setReadOnly(true);
    sshDirButton = make<QPushButton>(tab_6, "sshDirButton", 40, 70, 114, 30);
    sshDirResetButton = make<QPushButton>(tab_6, "sshDirResetButton", 160, 70, 112, 32);
    label_21 = makeLabel(tab_6, "label_21", 40, 120, 231, 21, leftCentred, true);
    sshPubKey = make<QComboBox>(tab_6, "sshPubKey", 30, 140, 411, 32);
    copyKeyButton = make<QPushButton>(tab_6, "copyKeyButton", 40, 170, 114, 32);
    useAuth = make<QCheckBox>(tab_6, "useAuth", 40, 230, 291, 20);

    rsaButton = make<QRadioButton>(tab_7, "rsaButton", 30, 10, 102, 20);
    dsaButton = make<QRadioButton>(tab_7, "dsaButton", 160, 10, 102, 20);
    keyNameLabel = make<QLabel>(tab_7, "keyNameLabel", 50, 50, 61, 16);
    keyName = make<QLineEdit>(tab_7, "keyName", 120, 50, 331, 21);
    // Two lines across the page: an SSH folder's path is longer than the
    // field beside "Key Name", and the label must show all of it.
    storeAsLabel = makeLabel(tab_7, "storeAsLabel", 50, 72, 451, 36, Qt::AlignLeft | Qt::AlignVCenter, true);
    label_23 = make<QLabel>(tab_7, "label_23", 50, 110, 62, 20);
    keysizeBox = make<QComboBox>(tab_7, "keysizeBox", 120, 110, 151, 26);
    for (const char *size : kKeySizes)
        keysizeBox->addItem(QLatin1String(size));
    label_24 = makeLabel(tab_7, "label_24", 20, 150, 81, 20, rightCentred, false);
    passphraseEdit = make<QLineEdit>(tab_7, "passphraseEdit", 120, 150, 331, 22);
    label_25 = makeLabel(tab_7, "label_25", 20, 180, 81, 31, rightCentred, true);
    passphraseEdit2 = make<QLineEdit>(tab_7, "passphraseEdit2", 120, 190, 331, 22);
    // A pass phrase never shows on the screen, where a screen share or a
    // screenshot would carry it off.
    for (QLineEdit *edit : {passphraseEdit, passphraseEdit2})
        edit->setEchoMode(QLineEdit::Password);
    generateButton = make<QPushButton>(tab_7, "generateButton", 340, 230, 114, 32);
    generationProgress = make<QProgressBar>(tab_7, "generationProgress", 40, 270, 411, 23);
    generationProgress->setValue(24);
    dsaNote = makeLabel(tab_7, "dsaNote", 40, 300, 411, 72, Qt::AlignLeft | Qt::AlignTop, true);
    // Hidden until updateStoreAs finds DSA chosen.
    dsaNote->hide();
}

// Can be run again to change the language, but it puts the bare "Will store as" in storeAsLabel;
// updateStoreAs must follow to bring back the folder and file name.
void Ui_TavTPXEdit::retranslateSshPages()
{
    label_22->setText(translated("SSH Configuration Location"));
    sshDirButton->setText(translated("Locate..."));
    sshDirResetButton->setText(translated("Reset"));
    label_21->setText(translated("SSH Public Key File"));
    copyKeyButton->setToolTip(translated("Copy selected public key to pasteboard"));
    copyKeyButton->setText(translated("Copy Key"));
    useAuth->setText(translated("Use system SSH Authorization Daemon"));
    rsaButton->setText(translated("RSA v2"));
    dsaButton->setText(translated("DSA"));
    keyNameLabel->setText(translated("Key Name"));
    storeAsLabel->setText(translated("Will store as"));
    label_23->setText(translated("Key Size"));
    label_24->setText(translated("Passphrase"));
    label_25->setText(translated("Passphrase (again)"));
    generateButton->setText(translated("Generate"));
    dsaNote->setText(translated("OpenSSH 7.0 and later (Debian 12's too) refuse DSA (ssh-dss) keys unless the "
                                "host allows them: the log-in then fails with \"Public key rejected\". "
                                "Choose RSA for such a host."));
}

// Connects the controls first, then gives them their starting state. clicked and textEdited come
// only from the user's actions, not from setChecked or setText, so the code that sets a control
// here must call updateStoreAs itself.
void TavTPXEdit::setupSshPages()
{
    connect(ui->sshDirButton, &QPushButton::clicked, this, &TavTPXEdit::selectSSHDir);
    connect(ui->sshDirResetButton, &QPushButton::clicked, this, &TavTPXEdit::resetSSHDir);
    // currentIndexChanged also fires when code moves the selection, whereas activated below fires
    // only for the user, even when the row picked is the one already shown. That difference lets
    // the user confirm the first row in place of an unlisted key.
    connect(ui->sshPubKey, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TavTPXEdit::selectedKeyChanged);
    // A row the user picks ends the keeping of a stored key the list lacks.
    connect(ui->sshPubKey, QOverload<int>::of(&QComboBox::activated), this, [this] { m_sshKeyUnlisted = false; });
    connect(ui->copyKeyButton, &QPushButton::clicked, this, &TavTPXEdit::copyKey);
    connect(ui->keyName, &QLineEdit::textEdited, this, &TavTPXEdit::keyNameChanged);
    connect(ui->rsaButton, &QRadioButton::clicked, this, &TavTPXEdit::updateStoreAs);
    connect(ui->dsaButton, &QRadioButton::clicked, this, &TavTPXEdit::updateStoreAs);
    connect(ui->generateButton, &QPushButton::clicked, this, &TavTPXEdit::generate);

    updateSSHPubKeys();
    ui->rsaButton->setChecked(true);
    // Index 2 of kKeySizes is "1024".
    ui->keysizeBox->setCurrentIndex(2);
    ui->generationProgress->hide();
    updateStoreAs();
}

bool TavTPXEdit::keyGenerationRunning() const
{
    // From Generate until the result has been reported: the buttons that
    // end the dialog are disabled meanwhile, and the dialog stays.
    return m_keyGen != nullptr;
}

// Reads the setting afresh on each call, so a change made by selectSSHDir or resetSSHDir counts
// from the next call on. The result may be empty, when there is neither a setting nor a path, and
// callers that list the folder must check for that.
QString TavTPXEdit::getSSHConfigDir()
{
    QString folder = app_setting(QLatin1String(kSshFolderSetting)).toString();
    if (!folder.isEmpty())
        return folder;
    // The caller owns the returned string and releases it with free(). A null result becomes an
    // empty folder name.
    char *path = app_get_ssh_path(m_session, nullptr);
    folder = QString::fromUtf8(path ? path : "");
    std::free(path);
    return folder;
}

// Rebuilds three structures that must stay in step: m_keyNames and m_keyFiles share the combo
// box's row numbers, and m_keyFileRows leads from a file's path to its row. With id_rsa and
// id_rsa.pub in the folder there is one row, "id_rsa", whose file is id_rsa.pub, and both paths
// lead to that row.
void TavTPXEdit::updateSSHPubKeys()
{
    // Taken before the lists are cleared, and kept as a path because row numbers may shift with
    // the folder's contents. While the box is still empty its index is -1 and value() gives an
    // empty string.
    QString selected = m_keyFiles.value(ui->sshPubKey->currentIndex());
    QStringList patterns;
    for (const char *pattern : kKeyPatterns)
        patterns << QLatin1String(pattern);
    QDir folder(getSSHConfigDir());
    // A QDir made from an empty path means the current directory, so without this test an unknown
    // SSH folder would list whatever lies there.
    const QStringList found = getSSHConfigDir().isEmpty()
        ? QStringList()
        : folder.entryList(patterns, QDir::Files | QDir::Hidden, QDir::Unsorted);

    m_keyNames.clear();
    m_keyFiles.clear();
    m_keyFileRows.clear();
    // Row 0 stands for no particular key and has an empty path; saveSSHKey turns that into the
    // automatic choice.
    m_keyNames << (found.isEmpty() ? translated("<no keys currently available>") : QStringLiteral("<auto>"));
    m_keyFiles << QString();
    for (const QString &file : found) {
        QString path = folder.filePath(file);
        // Only the last suffix goes: "id_ed25519.pub" becomes "id_ed25519" and "work.rsa.pem"
        // becomes "work.rsa". A dot at position 0 marks a hidden file, not a suffix, so ".my_rsa"
        // keeps its whole name.
        int dot = file.lastIndexOf(QLatin1Char('.'));
        QString name = dot > 0 ? file.left(dot) : file;
        int row = m_keyNames.indexOf(name);
        if (row < 0) {
            row = m_keyNames.size();
            m_keyNames << name;
            m_keyFiles << path;
        }
        // A name stands for its public key when there is one, so that
        // copying never reaches a private key; the connection finds the
        // private key beside it.
        if (path == folder.filePath(name + QLatin1String(".pub")))
            m_keyFiles[row] = path;
        // Every file found is entered, including a private key whose row now names the public one,
        // so a stored path to either half finds the row.
        m_keyFileRows.insert(path, row);
    }

    // Clearing and refilling would send currentIndexChanged for passing states. The signals stay
    // blocked until the final row is set, and selectedKeyChanged is then called once by hand.
    bool blocked = ui->sshPubKey->blockSignals(true);
    ui->sshPubKey->clear();
    ui->sshPubKey->addItems(m_keyNames);
    // A selected file that has since gone from the folder falls back to row 0.
    int row = selected.isEmpty() ? 0 : m_keyFileRows.value(selected, 0);
    ui->sshPubKey->setCurrentIndex(row);
    ui->sshPubKey->blockSignals(blocked);
    selectedKeyChanged(row);
}

// Must follow any change of folder, key name or key type. With folder "/home/me/.ssh", name "work"
// and RSA chosen, the label ends in "/home/me/.ssh/work_rsa(.pub)".
void TavTPXEdit::updateStoreAs()
{
    // The path the generator writes: no second "/" after a folder that ends
    // in one.
    QString folder = getSSHConfigDir();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    ui->storeAsLabel->setText(translated("Will store as ") + folder + ui->keyName->text() +
                              (ui->rsaButton->isChecked() ? QLatin1String("_rsa(.pub)") : QLatin1String("_dsa(.pub)")));
    ui->dsaNote->setVisible(ui->dsaButton->isChecked());
}

void TavTPXEdit::keyNameChanged(const QString &)
{
    updateStoreAs();
}

// Copying is offered only for a row that holds a public key. Qt passes -1 when no row is selected;
// such an index leaves the button as it was.
void TavTPXEdit::selectedKeyChanged(int row)
{
    if (row < 0 || row >= m_keyFiles.size())
        return;
    ui->copyKeyButton->setEnabled(isPublicKeyFile(m_keyFiles[row]));
}

void TavTPXEdit::copyKey()
{
    QString path = m_keyFiles.value(ui->sshPubKey->currentIndex());
    if (!isPublicKeyFile(path))
        return;
    // A public key line is a few KiB; only a regular file is read, and a
    // named pipe in the SSH folder cannot hold the window in its open.
    UserFileRules rules;
    rules.maxBytes = 1024 * 1024;
    UserFileCheck check;
    std::string bytes;
    if (!UserFileRead(path.toUtf8().constData(), rules, bytes, check)) {
        // The exact reason goes to the trace, while the message box gives only the general
        // failure.
        TE_Trace(TRACE_ERRORS, "%s: %s: %s\n", "copyKey", path.toUtf8().constData(), UserFileWhy(check).c_str());
        tavSshMessageBox(this, QMessageBox::Warning, translated("Error copying key"),
                         translated("Couldn't access key file"), QMessageBox::Ok);
        return;
    }
    QByteArray text(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!QGuiApplication::clipboard()) {
        tavSshMessageBox(this, QMessageBox::Warning, translated("Error copying key"),
                         translated("Couldn't access system pasteboard"), QMessageBox::Ok);
        return;
    }
    app_copy_to_pasteboard(text.constData());
}

// Stores the folder first and refreshes the pages afterwards, because the key list and the "Will
// store as" line both get it through getSSHConfigDir. Cancelling the dialog changes nothing.
void TavTPXEdit::selectSSHDir()
{
    QFileDialog dialog(nullptr, translated("Locate SSH Configuration"), ui->sshConfigEdit->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString folder = dialog.selectedFiles().first();
    app_set_setting(QLatin1String(kSshFolderSetting), folder);
    // Later sessions open the bookmark; this one gets it now.
    char *slot = nullptr;
    // With a session the handle lands in the session's own field and is left open for it. Without
    // one it lands in slot, which is closed below.
    char **handle = m_session ? &m_session->ssh_folder_bookmark : &slot;
    app_save_bookmark(kSshFolderBookmark, folder.toUtf8().constData(), handle);
    app_close_bookmark(slot);
    updateSSHPubKeys();
    // Set before the commit because saveSSHFolder takes the folder from this field, not from the
    // setting.
    ui->sshConfigEdit->setText(folder);
    commitPages(m_current);
    updateStoreAs();
}

// The setting has to go before getSSHConfigDir is asked, or the folder being reset would come
// straight back.
void TavTPXEdit::resetSSHDir()
{
    app_remove_setting(QLatin1String(kSshFolderSetting));
    char *slot = nullptr;
    app_del_bookmark(kSshFolderBookmark, m_session ? &m_session->ssh_folder_bookmark : &slot);
    QString folder = getSSHConfigDir();
    ui->sshConfigEdit->setText(folder);
    // Only a real difference is written and marked, so resetting a configuration that already has
    // this folder doesn't count as a change here.
    if (m_current && m_current->isValid() &&
        m_current->stringValueForKey("sshConfigDir") != folder.toUtf8().constData()) {
        m_current->setStringForKey("sshConfigDir", folder.toUtf8().constData());
        markChanged(m_current);
    }
    updateSSHPubKeys();
    updateStoreAs();
    commitPages(m_current);
    if (m_current)
        showConfig(m_current);
}

// Checks the input, starts the generator and returns while it works; genTimer picks up the result.
// Each refusal before the buttons are disabled leaves the page, pass phrases included, as the user
// filled it in.
void TavTPXEdit::generate()
{
    updateStoreAs();
    int size = ui->keysizeBox->currentText().toInt();
    bool rsa = ui->rsaButton->isChecked();
    if (ui->keyName->text().isEmpty()) {
        tavSshMessageBox(this, QMessageBox::Warning, translated("Key Name Required"),
                         translated("A name for the key file is required."), QMessageBox::Ok);
        return;
    }
    if (ui->passphraseEdit->text().isEmpty() || ui->passphraseEdit->text() != ui->passphraseEdit2->text()) {
        tavSshMessageBox(this, QMessageBox::Warning, translated("Passphrases Required"),
                         translated("A passphrase protecting the key must be entered, and both password fields "
                                    "need to match."),
                         QMessageBox::Ok);
        return;
    }
    // A size the generator refuses is refused here, before any question: a
    // question whose Yes could only end in a failure asks for nothing.
    if (rsa && size < KEYGEN_SMALLEST_RSA_BITS) {
        tavSshMessageBox(this, QMessageBox::Warning, translated("Key Generation Failed"),
                         translated("A %1-bit RSA key is too small to be used: OpenSSH and this program's SSH "
                                    "client refuse RSA keys of fewer than %2 bits.")
                             .arg(size)
                             .arg(KEYGEN_SMALLEST_RSA_BITS),
                         QMessageBox::Ok);
        return;
    }
    // Only DSA at 2048 or 4096 bits brings up the question; at 1024 or less the condition fails
    // before the box is opened.
    if (!rsa && size > 1024 &&
        tavSshMessageBox(this, QMessageBox::Warning, translated("Key Length Warning"),
                         translated("DSA keys with lengths greater than 1024 are not supported by most hosts. In "
                                    "addition, they can take a very long time to generate.\n\nDo you wish to "
                                    "continue?"),
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;

    // From here each way out must enable the buttons again: the declined start below does so, and
    // genTimer does after a run.
    setEndButtonsEnabled(false);
    // A non-null m_keyGen is what keyGenerationRunning reports as a run in progress, so it must be
    // reset to null whenever the generator is deleted.
    m_keyGen = new TavKeyGen(this);
    QString passphrase = ui->passphraseEdit->text();
    // The pass phrase lives only in the generator from here on.
    ui->passphraseEdit->clear();
    ui->passphraseEdit2->clear();
    bool started = rsa ? m_keyGen->generateRSAKey(size, passphrase, getSSHConfigDir(), ui->keyName->text())
                       : m_keyGen->generateDSAKey(size, passphrase, getSSHConfigDir(), ui->keyName->text());
    passphrase.fill(QLatin1Char('\0'));
    if (!started) {
        // An overwrite declined: nothing ran and there is nothing to report.
        delete m_keyGen;
        m_keyGen = nullptr;
        setEndButtonsEnabled(true);
        return;
    }
    m_genTimer = new QTimer(this);
    connect(m_genTimer, &QTimer::timeout, this, &TavTPXEdit::genTimer);
    m_genTimer->start(kPollMilliseconds);
}

// Called on every tick and does nothing until the generator has stopped. It then reports the
// result once and undoes what generate() set up.
void TavTPXEdit::genTimer()
{
    if (!m_keyGen || !m_genTimer || m_keyGen->isRunning())
        return;
    // The timer goes before any message box opens: the box handles events while it waits for the
    // user, and a further tick would report the same result again.
    delete m_genTimer;
    m_genTimer = nullptr;
    int result = m_keyGen->result();
    if (!m_keyGen->failure().empty())
        TE_Trace(TRACE_ERRORS, "%s", m_keyGen->failure().c_str());
    // Zero means the pair was written, and any other value but kNotRun is a failure. After kNotRun
    // no box appears, and only the cleanup below is done.
    if (result != 0 && result != TavKeyGen::kNotRun) {
        // Which file and why stand in the box's own text: folded away
        // beneath it, the user was left to guess what to mend.
        QString text = translated("The generated key was unable to be written to the specified file.");
        const QString reason = failureReason(m_keyGen->failure());
        if (!reason.isEmpty())
            text += QLatin1String("\n\n") + reason;
        tavSshMessageBox(this, QMessageBox::Warning, translated("Key Generation Failed"), text, QMessageBox::Ok);
    } else if (result == 0) {
        // The user is told which two files now hold the pair.
        tavSshMessageBox(this, QMessageBox::Information, translated("Key Generation Completed"),
                         translated("The generated key was written to the specified file."), QMessageBox::Ok,
                         m_keyGen->privateFile() + QLatin1Char('\n') + m_keyGen->publicFile());
        // Lists the folder again so that the new pair can be chosen at once.
        updateSSHPubKeys();
    }
    setEndButtonsEnabled(true);
    // Deleted last, since the messages above still read the failure text and file names from it.
    delete m_keyGen;
    m_keyGen = nullptr;
}

// Generate is among them because a second run would overwrite m_keyGen while the first is still in
// use.
void TavTPXEdit::setEndButtonsEnabled(bool on)
{
    for (QPushButton *button : {ui->generateButton, ui->cancelButton, ui->applyButton, ui->connectButton})
        button->setEnabled(on);
}

// A null dictionary or a missing entry shows the box unchecked. saveSSHAuthorization, in contrast,
// needs a real dictionary.
void TavTPXEdit::showSSHAuthorization(TavDict *dict)
{
    ui->useAuth->setChecked(dict && dict->intValueForKey("useAuth", 0) != 0);
}

void TavTPXEdit::saveSSHAuthorization(TavDict *dict)
{
    dict->setIntForKey("useAuth", ui->useAuth->isChecked() ? 1 : 0);
}

// Shows the folder in force for the program, not the "sshConfigDir" entry that saveSSHFolder
// writes to a configuration.
void TavTPXEdit::showSSHFolder()
{
    ui->sshConfigEdit->setText(getSSHConfigDir());
}

void TavTPXEdit::saveSSHFolder(TavDict *dict)
{
    dict->setStringForKey("sshConfigDir", ui->sshConfigEdit->text().toUtf8().constData());
}

// Finds the row for the stored path: no path means row 0, and a path missing from m_keyFileRows
// gives -1. In that case the box also shows row 0, and m_sshKeyUnlisted keeps saveSSHKey from
// replacing the stored key with the automatic choice.
void TavTPXEdit::showSSHKey(TavDict *dict)
{
    QString key = QString::fromUtf8(dict ? dict->stringValueForKey("sshPublicKey").c_str() : "");
    int row = key.isEmpty() ? 0 : m_keyFileRows.value(key, -1);
    // A key outside the folder shown is kept as stored until the user picks
    // a row.
    m_sshKeyUnlisted = row < 0;
    // Setting the row it already has would send no signal, so the copy button is updated by the
    // direct call below in either case.
    bool blocked = ui->sshPubKey->blockSignals(true);
    ui->sshPubKey->setCurrentIndex(row < 0 ? 0 : row);
    ui->sshPubKey->blockSignals(blocked);
    selectedKeyChanged(ui->sshPubKey->currentIndex());
}

// Writes the row's file, which may differ from the path loaded: a stored ".ssh/id_rsa" path is
// saved as its ".pub" neighbour when the folder has one.
void TavTPXEdit::saveSSHKey(TavDict *dict)
{
    if (m_sshKeyUnlisted)
        return;
    QString key = m_keyFiles.value(ui->sshPubKey->currentIndex());
    dict->setStringForKey("sshPublicKey", key.toUtf8().constData());
    // The two entries are written together so that they agree: row 0 stores an empty key with
    // sshAutoKey true, any other row its path with sshAutoKey false.
    dict->setBoolForKey("sshAutoKey", key.isEmpty());
}
