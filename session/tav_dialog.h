// The dialog-script interpreter: an expect/send program for character-cell
// hosts whose commands are control characters (^S text ^S waits for a text,
// ^U sends the user name, ^W pauses a second, ...). It is driven one received
// host character at a time through Run() and knows nothing of a session: a
// subclass supplies the host output, the clock, the time-out calls and the
// answers (TavDialogZEL binds it to a session; zel-probe drives it on a fake
// clock).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

struct te_s;

class TavDialog {
public:
    // Results of Run().
    enum Result {
        kEnded = 0,
        kGoesOn = 1,
        kTimedOut = 2,
        kError = -1,
        kWantsUserName = 1000,
        kWantsPassword = 1001,
    };
    // The interpreter's states.
    enum State {
        kRunning = 0,
        kWaiting = 1,
        kPaused = 2,
        kMatched = 3,
        kAwaitingUserName = 4,
        kUserNameGiven = 5,
        kAwaitingPassword = 6,
        kPasswordGiven = 7,
    };
    // Texts of one wait: more than this many cases is a script error.
    static constexpr int kMaxCases = 10;
    // Characters received while no wait runs, kept for the next wait. A host
    // that floods during a pause loses the oldest ones past this many.
    static constexpr size_t kStashLimit = 64 * 1024;
    // A whole script must have found its last text within this time.
    static constexpr unsigned kScriptDeadlineMs = 60000;

    // Whether a script character is a command rather than text to send
    // (^K before it makes it text).
    static bool isCommand(unsigned char c);

    // terminal may be null (no mask parity, no capture to pause).
    TavDialog(te_s *terminal, std::string script);
    virtual ~TavDialog();
    TavDialog(const TavDialog &) = delete;
    TavDialog &operator=(const TavDialog &) = delete;

    // Feeds one host character (a byte), 0 to start or go on, or -1 for the
    // time-out call asked for by _scheduleTimeout.
    int Run(int c);
    // Answers a question of Run (1000, 1001); 1 and nothing done in any
    // other state.
    virtual int setUserNameAnswer(const std::string &answer);
    virtual int setPasswordAnswer(const std::string &answer);
    // A field that begins with ^E decoded; other text unchanged. A field that
    // cannot be decoded gives the empty text (nothing is sent).
    virtual std::string decrypt(const char *text);

    int state() const { return m_state; }
    bool timedOut() const { return m_timedOut; }
    int matchedCase() const { return m_matchedCase; }
    // What the current or last wait waits for, as the script writes it.
    const std::vector<std::string> &caseTexts() const { return m_cases; }
    size_t stashCount() const { return m_stash.size(); }
    // Characters of notation held by the matcher.
    size_t matchBufferSize() const { return m_matchLength; }
    size_t pendingOutputSize() const { return m_pending.size(); }

protected:
    virtual void _initialize();
    virtual int _getChar(int c);
    virtual void _sendString(const std::string &bytes);
    virtual void _writeBytes(const char *data, size_t length) = 0;
    virtual void _flush();
    virtual void _stashChar(int c);
    virtual std::string _hostText();
    virtual void _logString(const std::string &text);
    virtual void _logText(const char *text);
    virtual unsigned _tickCount() = 0;
    virtual int _portNumber() = 0;
    virtual void _ctrlB();
    virtual std::string _userNameAnswer();
    virtual std::string _passwordAnswer();
    virtual void _scheduleTimeout(int milliseconds) = 0;
    virtual void _cancelTimeout() = 0;

    te_s *m_terminal;

private:
    int runCommands();
    int finish(int result);
    void chkout();
    void chkview(int c);
    size_t setentry(size_t position, std::string *text);
    int startWait();
    void cwaitstr(int mode, int seconds);
    int cwaitstrContinue(int c);
    int dmatch(int c, bool withList);
    bool chkdecrypt(const std::string &field);
    int twoDigits(const char *label);
    bool pastDeadline(unsigned deadline);
    void pauseCapture();
    void restoreCapture();

    std::string m_script;
    size_t m_position = 0;
    bool m_started = false;
    bool m_ended = false;
    int m_endResult = kEnded;
    int m_loopCount = 0;
    bool m_keepCapture = false;
    bool m_view = true;
    std::vector<std::string> m_cases;
    std::vector<size_t> m_targets;
    bool m_hasWaitDeadline = false;
    unsigned m_waitDeadline = 0;
    int m_waitMode = 0;
    int m_matchedCase = 0;
    // Script characters to send at the next send point, in the escaped
    // notation; ^Z puts a raw 0 byte in, which separates the notation's runs.
    std::string m_pending;
    bool m_timedOut = false;
    int m_waitTimeout = 30;
    int m_returnDigit = 0;
    unsigned m_scriptDeadline = 0;
    bool m_hasLoopStart = false;
    size_t m_loopStart = 0;
    // The received tail, in escaped notation, one entry per character, that
    // may still become one of the case texts; never longer than the longest
    // case text.
    std::deque<std::string> m_match;
    size_t m_matchLength = 0;
    std::string m_userNameAnswer;
    std::string m_passwordAnswer;
    std::deque<int> m_stash;
    bool m_stashOverflowTraced = false;
    int m_state = kRunning;
    bool m_caseSeparator = true;
    bool m_capturePaused = false;
};
