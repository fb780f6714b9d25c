// The SSH Keys page's generator: asks about key files that would be
// overwritten, then generates one key pair on a thread of its own with the
// session library's routine (session/ssh_keygen.h). The editor polls
// isRunning() and reads result() once the thread has ended.
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QThread>

#include <string>

class QWidget;

// A message box of the SSH pages: parented to the editor, window-modal, a
// fixed-size dialog, run to completion; the button pressed. The details, when
// given, show below the text.
int tavSshMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, const QString &details = QString());

class TavKeyGen : public QThread {
    Q_OBJECT

public:
    // result() of a generation whose thread never ran (an overwrite
    // declined): nothing to report.
    static constexpr int kNotRun = -1;

    explicit TavKeyGen(QWidget *widget);
    ~TavKeyGen() override;

    // Record the key to make, ask about existing files, and start the thread
    // when allowed; true when it was started.
    bool generateRSAKey(int size, const QString &passphrase, const QString &folder, const QString &name);
    bool generateDSAKey(int size, const QString &passphrase, const QString &folder, const QString &name);
    // True when the files may be written: none exists, or Yes was answered
    // to each question.
    bool checkOverwrite();
    void generateKeyPaths();
    QString privateFile();
    QString publicFile();
    // The error number of the generation (0: both files written), or kNotRun.
    int result() const { return m_result; }
    // What the routine reported of a failure, for the caller to trace.
    const std::string &failure() const { return m_failure; }

protected:
    void run() override;

private:
    bool start(bool rsa, int size, const QString &passphrase, const QString &folder, const QString &name);

    QString m_folder;
    QString m_name;
    // UTF-8, wiped once the key is written.
    QByteArray m_passphrase;
    QWidget *m_widget;
    QString m_privatePath;
    QString m_publicPath;
    bool m_pathsMade = false;
    int m_size = 0;
    bool m_rsa = true;
    int m_result = kNotRun;
    std::string m_failure;
};
