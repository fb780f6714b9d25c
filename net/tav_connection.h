// The one interface through which a session talks to its host: Telnet and SSH
// derive from it. The base keeps the settings every connection shares, shows
// the user dialogs a connect may need, decides whether a size change goes to
// the host, and names the terminal type. Main thread only; never blocks except
// inside a modal dialog.
#pragma once

#include <string>

#include "net/host_lookup.h"

class TavDict;
struct pgl_s;

// The three user dialogs a connection shows. Each connection holds its own
// table: by default the window layer's boxes; tests and headless tools put
// their own answers here instead of modal boxes.
struct TavConnectionDialogs {
    void *context;
    // A critical box titled "Fatal error".
    void (*showError)(void *context, pgl_s *pgl, const char *message);
    // True for Yes.
    bool (*askYesNo)(void *context, pgl_s *pgl, const char *title, const char *message);
    // The entered text (malloc'ed, released by the caller with free) or null;
    // *flags: 1 a text was accepted, 2 the save box was ticked.
    char *(*getEntry)(void *context, pgl_s *pgl, const char *title, int password, const char *message,
                      const char *saveText, int *flags);
    // A warning box under its own title; null: showError's box.
    void (*showWarning)(void *context, pgl_s *pgl, const char *title, const char *message) = nullptr;
};

// The window layer's boxes.
const TavConnectionDialogs &tavWindowDialogs();

// Makes a write to a socket the peer has closed an error return instead of
// the end of the process (SIGPIPE only traced). Every connection does this
// when it is made; other socket users (the MQTT side) call it themselves.
void tavInstallPipeHandler();

class TavConnection {
public:
    TavConnection();
    TavConnection(const TavConnection &) = delete;
    TavConnection &operator=(const TavConnection &) = delete;

    // Virtual operations; their order is the order of the class's table.
    virtual bool _PtySizeChanging(int &rows, int &cols);
    virtual bool _SetNodelay(int fd);
    virtual int _comm_errno();
    virtual std::string _comm_strerror(int error);
    virtual ~TavConnection();
    virtual void Log(const char *format, ...) __attribute__((format(printf, 2, 3)));
    virtual void ShowError(int fatal, const char *format, ...) __attribute__((format(printf, 3, 4)));
    virtual std::string Entry(const char *title, bool password, const char *saveText, const char *format, ...)
        __attribute__((format(printf, 5, 6)));
    void ShowWarning(const char *title, const std::string &message);
    // A file the connection was to keep (a trusted host key or certificate)
    // that could not be written: the warning box, once per file in a run,
    // however many connects meet it. Traced every time.
    void ShowFileNotKept(const char *title, const std::string &path, const std::string &message);
    virtual bool AlertYesNo(const char *title, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // Results of MakeConnection and ContinueConnection: a descriptor above 0
    // when connected, -2 while in progress, anything else when the attempt
    // failed and the connection has already shown its message.
    virtual int MakeConnection() = 0;
    virtual int ContinueConnection();
    virtual void ChangePtySize(int rows, int cols) = 0;
    virtual void Comout(const unsigned char *data, unsigned long length) = 0;
    virtual void ComoutRaw(const unsigned char *data, unsigned long length);
    // Bytes placed in buffer; 0 when nothing can be read now; -1 when the
    // connection is closed or failed.
    virtual long Read(unsigned char *buffer, unsigned long size) = 0;
    virtual void Disconnect() = 0;
    virtual void UseDictionary(TavDict *dict);
    virtual void Comout(unsigned char byte);
    virtual bool IsConnected();
    virtual bool IsReady();
    virtual int HasData();
    virtual std::string GetEmName();
    virtual int KeepAliveCheck();
    // Whether the data the last Read returned ended a record (Telnet's end of
    // record, which the block-mode terminals cut their records at); every
    // Read first clears it. Connections without records never set it.
    virtual bool recordEndSeen();
    virtual void setRecordEndSeen(bool seen);
    // The system error of the last failure: 0 when the host closed in order,
    // and for connections that keep no error number.
    virtual int LastError() const;

    void setPGL(pgl_s *pgl) { m_pgl = pgl; }
    void setDialogs(const TavConnectionDialogs &dialogs) { m_dialogs = dialogs; }
    // The host name is the session's to derive from the dictionary (it
    // expands placeholders in "node"); UseDictionary asks this function when
    // one is set, else takes "node" as it stands.
    using HostNameSource = std::string (*)(void *context, TavDict *dict);
    void setHostNameSource(HostNameSource source, void *context)
    {
        m_hostNameSource = source;
        m_hostNameContext = context;
    }

    // Who looks host names up for this connection; the system's resolver
    // unless a test or tool gives its own.
    void setResolver(const TavResolver &resolver) { m_resolver = resolver; }

    bool NeedToSavePassword() const { return m_needToSavePassword; }
    bool NeedToSaveUsername() const { return m_needToSaveUsername; }
    bool NeedToSavePassphrase() const { return m_needToSavePassphrase; }
    void setNeedToSavePassword(bool value) { m_needToSavePassword = value; }
    void setNeedToSaveUsername(bool value) { m_needToSaveUsername = value; }
    void setNeedToSavePassphrase(bool value) { m_needToSavePassphrase = value; }

    // State of the last dialog.
    bool EntryCancelled() const { return m_entryCancelled; }
    bool SaveBoxChecked() const { return m_saveBoxChecked; }
    bool DialogInProgress() const { return m_dialogInProgress; }

    // Calls of the owner into the connection that may run a dialog's event
    // loop, in which the owner may let the connection go: the object then
    // outlives that until the last such call has returned. leaveCall is true
    // when the object was let go meanwhile and the caller is to delete it.
    void enterCall() { ++m_runningCalls; }
    bool leaveCall() { return --m_runningCalls <= 0 && m_releasedWhileCalled; }
    bool callRunning() const { return m_runningCalls > 0; }
    void releaseWhenIdle() { m_releasedWhileCalled = true; }

    // The terminal-type name of an emulation index as the table holds it
    // (not lower-cased); null for the block-mode indexes and any index
    // without a name.
    static const char *emulationTableName(int emulation);

protected:
    std::string m_user;
    std::string m_hostName;
    std::string m_password;
    std::string m_termTypeOverride;
    std::string m_language;
    int m_emulation = 1;
    int m_rows = 0;
    int m_cols = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    int m_port = 0;
    int m_fd = 0;
    pgl_s *m_pgl = nullptr;
    TavDict *m_dict = nullptr;
    bool m_entryCancelled = false;
    bool m_saveBoxChecked = false;
    bool m_dialogInProgress = false;
    bool m_entryDontSave = false;
    bool m_needToSavePassword = false;
    bool m_needToSaveUsername = false;
    bool m_needToSavePassphrase = false;
    bool m_noPtySizing = false;
    bool m_recordEndSeen = false;

    TavConnectionDialogs m_dialogs;
    TavResolver m_resolver = tavSystemResolver();
    HostNameSource m_hostNameSource = nullptr;
    void *m_hostNameContext = nullptr;

private:
    int m_runningCalls = 0;
    bool m_releasedWhileCalled = false;
};
