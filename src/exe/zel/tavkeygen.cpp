/*
 * Runs one RSA or DSA key generation at a time on a worker thread. start() records the request,
 * asks on the caller's thread about files in the way, then launches run(), which hands the
 * recorded values to the session library and leaves its error number and text in members. Those
 * members have no lock, so the caller reads them after the thread has finished.
 */
#include "src/exe/zel/tavkeygen.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>

#include "session/ssh_keygen.h"

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("TavKeyGen", text);
}

// Overwrites the bytes before letting go of them; clear() alone would release the buffer with its
// contents in place.
void wipe(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

}  // namespace

int tavSshMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, const QString &details)
{
    QMessageBox box(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setInformativeText(details);
    box.setWindowModality(Qt::WindowModal);
    return box.exec();
}

TavKeyGen::TavKeyGen(QWidget *widget) : QThread(nullptr), m_widget(widget) {}

TavKeyGen::~TavKeyGen()
{
    // A thread object must not go while its thread runs.
    wait();
    // run() reads the passphrase, so this comes after the wait.
    wipe(m_passphrase);
}

bool TavKeyGen::generateRSAKey(int size, const QString &passphrase, const QString &folder, const QString &name)
{
    return start(true, size, passphrase, folder, name);
}

bool TavKeyGen::generateDSAKey(int size, const QString &passphrase, const QString &folder, const QString &name)
{
    return start(false, size, passphrase, folder, name);
}

bool TavKeyGen::start(bool rsa, int size, const QString &passphrase, const QString &folder, const QString &name)
{
    // A running thread still reads the members set below, so a second request is turned down
    // before touching them.
    if (isRunning())
        return false;
    m_rsa = rsa;
    m_size = size;
    m_folder = folder;
    m_name = name;
    // Folder, name or key type may have changed, so the overwrite questions need paths worked out
    // afresh.
    m_pathsMade = false;
    m_result = kNotRun;
    m_failure.clear();
    if (!checkOverwrite())
        return false;
    // Stored once the questions are passed, so a declined request leaves no new passphrase here.
    m_passphrase = passphrase.toUtf8();
    // Qualified, as this class's own start() hides the base one.
    QThread::start(QThread::InheritPriority);
    return true;
}

bool TavKeyGen::checkOverwrite()
{
    if (QFileInfo::exists(privateFile()) &&
        tavSshMessageBox(m_widget, QMessageBox::Warning, translated("Private Key Exists"),
                         translated("If you continue, your existing private key will be overwritten. Do you wish "
                                    "to continue?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (QFileInfo::exists(publicFile()) &&
        tavSshMessageBox(m_widget, QMessageBox::Warning, translated("Public Key Exists"),
                         translated("If you continue, your existing public key will be overwritten. Do you wish "
                                    "to continue?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    return true;
}

void TavKeyGen::generateKeyPaths()
{
    if (m_pathsMade)
        return;
    char *privatePath = nullptr;
    char *publicPath = nullptr;
    // Zero means both paths were made; otherwise m_pathsMade stays false and the next call tries
    // again.
    if (genKeyPaths(m_folder.toUtf8().constData(), m_name.toUtf8().constData(), m_rsa ? "_rsa" : "_dsa", &privatePath,
                    &publicPath) == 0) {
        m_privatePath = QString::fromUtf8(privatePath);
        m_publicPath = QString::fromUtf8(publicPath);
        m_pathsMade = true;
    }
    // free() accepts null, so this also serves a call that set neither path.
    std::free(privatePath);
    std::free(publicPath);
}

QString TavKeyGen::privateFile()
{
    generateKeyPaths();
    return m_privatePath;
}

QString TavKeyGen::publicFile()
{
    generateKeyPaths();
    return m_publicPath;
}

void TavKeyGen::run()
{
    keygenErrno = 0;
    QByteArray folder = m_folder.toUtf8();
    QByteArray name = m_name.toUtf8();
    if (m_rsa)
        genRSAKeyWithSize(folder.constData(), name.constData(), m_size, m_passphrase.constData());
    else
        genDSAKeyWithSize(folder.constData(), name.constData(), m_size, m_passphrase.constData());
    wipe(m_passphrase);
    m_failure = keygenFailure;
    m_result = keygenErrno;
}
