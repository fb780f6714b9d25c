/*
 * Holds the behaviour every connection inherits: reading the settings, showing dialogs, deciding
 * the terminal size and naming the terminal type. UseDictionary fills the members that
 * _PtySizeChanging, Entry and GetEmName later read, so it has to run before them for the session's
 * settings to count. Each dialog goes through the connection's own function table and raises
 * m_dialogInProgress while it is open. Entry leaves its outcome in members that describe the last
 * entry dialog only. The remaining virtuals are neutral defaults for derived classes to replace.
 */
#include "net/tav_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

// Dialog texts are formatted into this many bytes; longer texts are cut.
// Room for a certificate question: reason, subject, issuer and fingerprint.
constexpr size_t kDialogTextSize = 4096;

// Terminal-type names by emulation index. The block-mode emulations (22 to 27)
// take their names from the IBM terminal name of the Telnet connection.
constexpr const char *kEmulationNames[] = {
    "ADM1",  "ANSI",  "AT386", "IBM3101", "PCTERM",    "ANSI",       "TTY",         "TV912",
    "TV925", "TV950", "VT100", "linux",   "VT220",     "VT220-7",    "VT320",       "VT320-7",
    "VT420", "WY50",  "WY60",  "WY60-25", "IBM3151",   "IBM3151-25", nullptr,       nullptr,
    nullptr, nullptr, nullptr, nullptr,   "viewpoint", "wycol",      "xterm-color",
};
constexpr int kEmulationNameCount = static_cast<int>(sizeof kEmulationNames / sizeof kEmulationNames[0]);
// Lookup is by position, so an entry added or dropped in the middle would shift the later names;
// this stops the build when the count changes, though not when two names are swapped.
static_assert(kEmulationNameCount == 31, "one name per emulation index 0 to 30");

// The four functions here fit the window layer's boxes to the dialog table's signatures. Their
// context is ignored, as the default table passes null for it.
void windowShowError(void *, pgl_s *pgl, const char *message)
{
    winshowfatalerror(pgl, 1, message);
}

void windowShowWarning(void *, pgl_s *pgl, const char *title, const char *message)
{
    winshowwarning(pgl, title, message);
}

bool windowAskYesNo(void *, pgl_s *pgl, const char *title, const char *message)
{
    return winshowyesno(pgl, title, message);
}

char *windowGetEntry(void *, pgl_s *pgl, const char *title, int password, const char *message, const char *saveText,
                     int *flags)
{
    return wingetentry(pgl, title, password, message, saveText, flags);
}

// Writing to a socket the peer has closed must come back as an error return,
// not end the process.
void nullPipeHandler(int)
{
    TE_Trace(TRACE_ERRORS, "%s: SIGPIPE received\n", "nullPipeHandler");
}

void installPipeHandlerOnce()
{
    static bool installed = false;
    // Later connections stop here, so a SIGPIPE handler set elsewhere after the first call is not
    // replaced.
    if (installed)
        return;
    installed = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // With a handler in place, a write to a closed peer returns -1 with EPIPE. The zeroed
    // structure leaves sa_flags at 0, so SA_RESTART is not set.
    action.sa_handler = nullPipeHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

void tavInstallPipeHandler()
{
    installPipeHandlerOnce();
}

const TavConnectionDialogs &tavWindowDialogs()
{
    // Initialised by position: context, showError, askYesNo, getEntry, showWarning. A change of
    // order in the struct has to be repeated here.
    static const TavConnectionDialogs dialogs = {nullptr, windowShowError, windowAskYesNo, windowGetEntry,
                                                 windowShowWarning};
    return dialogs;
}

// The table is copied, so setDialogs on one connection leaves the others with their boxes.
TavConnection::TavConnection() : m_dialogs(tavWindowDialogs())
{
    installPipeHandlerOnce();
}

TavConnection::~TavConnection() = default;

// Gives false when the host must not be told of the change. Otherwise rows and cols hold the size
// to send: with a fixed 24 by 80, a request for 50 by 132 comes back as 24 by 80. The fixed size
// needs both numbers; with one of them 0 the request stands.
bool TavConnection::_PtySizeChanging(int &rows, int &cols)
{
    TE_Trace(0x4002, "%s: rows = %d cols = %d\n", "_PtySizeChanging", rows, cols);
    if (m_noPtySizing) {
        TE_Trace(0x4002, "%s: noPtySizing set, returning false.\n", "_PtySizeChanging");
        return false;
    }
    if (m_fixedRows != 0 && m_fixedCols != 0) {
        rows = m_fixedRows;
        cols = m_fixedCols;
        TE_Trace(0x4002, "%s: fixed rows = %d cols = %d\n", "_PtySizeChanging", rows, cols);
    }
    return true;
}

bool TavConnection::_SetNodelay(int fd)
{
    if (fd <= 0)
        return false;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int value = 0;
    socklen_t length = sizeof value;
    // The result of setsockopt is not looked at; reading the option back decides.
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0 || value != 1) {
        // Fetched before tracing, since later library calls may overwrite errno.
        int error = _comm_errno();
        TE_Trace(0x43, "%s: TCP_NODELAY not enabled on the socket, errno = %d (%s)\n", "_SetNodelay", error,
                 _comm_strerror(error).c_str());
        return false;
    }
    return true;
}

int TavConnection::_comm_errno()
{
    return errno;
}

std::string TavConnection::_comm_strerror(int error)
{
    return std::strerror(error);
}

void TavConnection::Log(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TE_Trace_VA(TRACE_CONNECTION, format, args);
    va_end(args);
}

void TavConnection::ShowError(int fatal, const char *format, ...)
{
    char text[kDialogTextSize];
    va_list args;
    va_start(args, format);
    // Cuts the text at 4095 characters and ends it with a zero byte.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TE_Trace(TRACE_CONNECTION, "%s ERROR: %s\n", fatal ? "FATAL" : "", text);
    m_dialogInProgress = true;
    m_dialogs.showError(m_dialogs.context, m_pgl, text);
    m_dialogInProgress = false;
}

// An empty result can be an accepted empty text or a cancelled dialog; only EntryCancelled tells
// them apart.
std::string TavConnection::Entry(const char *title, bool password, const char *saveText, const char *format, ...)
{
    m_entryCancelled = false;
    m_saveBoxChecked = false;
    m_dialogInProgress = true;
    char text[kDialogTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A null save text goes to the dialog when this session must not store entries.
    const char *offeredSave = m_entryDontSave ? nullptr : saveText;
    int flags = 0;
    char *entered = m_dialogs.getEntry(m_dialogs.context, m_pgl, title, password ? 1 : 0, text, offeredSave, &flags);
    std::string result;
    // A text without a non-zero flags word was not accepted (the dialog was
    // closed some other way).
    if (entered && flags != 0) {
        // Flags 3 means accepted with the box ticked, 1 accepted without. The second test keeps
        // the box unchecked under m_entryDontSave, whatever the dialog reports.
        if ((flags & 2) && !m_entryDontSave)
            m_saveBoxChecked = true;
        result = entered;
    } else {
        m_entryCancelled = true;
    }
    // The text has been copied into result by now; free accepts the null of a cancelled dialog.
    std::free(entered);
    m_dialogInProgress = false;
    return result;
}

void TavConnection::ShowWarning(const char *title, const std::string &message)
{
    TE_Trace(TRACE_CONNECTION, "%s: %s\n", title, message.c_str());
    m_dialogInProgress = true;
    if (m_dialogs.showWarning)
        m_dialogs.showWarning(m_dialogs.context, m_pgl, title, message.c_str());
    else
        m_dialogs.showError(m_dialogs.context, m_pgl, message.c_str());
    m_dialogInProgress = false;
}

void TavConnection::ShowFileNotKept(const char *title, const std::string &path, const std::string &message)
{
    // Every later connect to any host meets the same cause: one box says it
    // for the run, the trace keeps each time.
    static std::set<std::string> told;
    // insert reports false for a path already in the set. Only the path counts, so a different
    // message about the same file is traced without a box.
    if (!told.insert(path).second) {
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %s\n", title, message.c_str());
        return;
    }
    ShowWarning(title, message);
}

bool TavConnection::AlertYesNo(const char *title, const char *format, ...)
{
    char text[kDialogTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_dialogInProgress = true;
    bool yes = m_dialogs.askYesNo(m_dialogs.context, m_pgl, title, text);
    m_dialogInProgress = false;
    return yes;
}

// 0 is neither a descriptor nor the -2 of a connect in progress, so callers take this default as a
// failed attempt.
int TavConnection::ContinueConnection()
{
    return 0;
}

void TavConnection::ComoutRaw(const unsigned char *data, unsigned long length)
{
    Comout(data, length);
}

void TavConnection::UseDictionary(TavDict *dict)
{
    // A null dictionary leaves the earlier settings untouched.
    if (!dict)
        return;
    m_user = dict->stringValueForKey("user");
    m_hostName = m_hostNameSource ? m_hostNameSource(m_hostNameContext, dict) : dict->stringValueForKey("node");
    m_port = dict->intValueForKey("port");
    m_rows = dict->intValueForKey("lines");
    m_cols = dict->intValueForKey("col");
    m_fixedRows = dict->intValueForKey("connFixedRows");
    m_fixedCols = dict->intValueForKey("connFixedCols");
    // The starting size follows the same both-or-neither rule as _PtySizeChanging.
    if (m_fixedRows != 0 && m_fixedCols != 0) {
        m_rows = m_fixedRows;
        m_cols = m_fixedCols;
    }
    m_noPtySizing = dict->boolValueForKey("connNoPtySizing");
    m_emulation = dict->intValueForKey("emulate");
    m_termTypeOverride = dict->stringValueForKey("teltermtype");
    m_language = dict->stringValueForKey("language");
    m_entryDontSave = dict->boolValueForKey("entryDontSave");
    m_password = dict->stringValueForKey("password");
    // Only the pointer is kept, so the dictionary must outlive its use through m_dict.
    m_dict = dict;
}

// Passes through the virtual block overload, so a derived class handles single bytes by
// implementing that one.
void TavConnection::Comout(unsigned char byte)
{
    Comout(&byte, 1);
}

bool TavConnection::IsConnected()
{
    return false;
}

bool TavConnection::IsReady()
{
    return true;
}

int TavConnection::HasData()
{
    return 0;
}

const char *TavConnection::emulationTableName(int emulation)
{
    if (emulation < 0 || emulation >= kEmulationNameCount)
        return nullptr;
    return kEmulationNames[emulation];
}

// The override is returned with its case unchanged, while table names are lower-cased: index 10
// gives "vt100". Index 22, whose entry is null, and index 31, past the end, both give "unknown".
std::string TavConnection::GetEmName()
{
    if (!m_termTypeOverride.empty())
        return m_termTypeOverride;
    const char *name = emulationTableName(m_emulation);
    if (!name)
        return "unknown";
    std::string lower(name);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

int TavConnection::KeepAliveCheck()
{
    return 0;
}

bool TavConnection::recordEndSeen()
{
    return m_recordEndSeen;
}

void TavConnection::setRecordEndSeen(bool seen)
{
    m_recordEndSeen = seen;
}

int TavConnection::LastError() const
{
    return 0;
}
