/*
 * Runs a dialog script as a state machine that the caller resumes through Run. runCommands gathers
 * text in m_pending and performs commands until one has to wait, pause, ask a question or end the
 * script, and then control returns to the caller. Host characters that arrive during a pause or a
 * question go to m_stash, and the next wait examines them ahead of newer ones. dmatch compares the
 * received tail with m_cases, and a match moves m_position to the entry in m_targets. finish
 * latches the result, which later calls of Run only return again.
 */
#include "session/tav_dialog.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "support/escaped_strings.h"
#include "support/field_scramble.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_print.h"

namespace {

// Script command characters (^X is X - 64).
constexpr unsigned char kCtrlB = 2;
constexpr unsigned char kCtrlC = 3;
constexpr unsigned char kCtrlE = 5;
constexpr unsigned char kCtrlF = 6;
constexpr unsigned char kCtrlH = 8;
constexpr unsigned char kCtrlK = 11;
constexpr unsigned char kCtrlL = 12;
constexpr unsigned char kCtrlN = 14;
constexpr unsigned char kCtrlP = 16;
constexpr unsigned char kCtrlR = 18;
constexpr unsigned char kCtrlS = 19;
constexpr unsigned char kCtrlT = 20;
constexpr unsigned char kCtrlU = 21;
constexpr unsigned char kCtrlW = 23;
constexpr unsigned char kCtrlZ = 26;

// The time-out call that lets a wait notice its deadline with a silent host,
// and the length of one ^W pause.
constexpr int kTimeoutCallMs = 1000;

// A wait's cwaitstr mode: the examined characters go to the trace.
constexpr int kWaitModeView = 2;

// The capture statuses of the terminal.
constexpr int kCapturePaused = 1;
constexpr int kCapturing = 2;

}  // namespace

// These are the characters runCommands has a case for, plus 0, which ends the script there. A
// command added to that switch belongs here too.
bool TavDialog::isCommand(unsigned char c)
{
    switch (c) {
    case 0:
    case kCtrlB:
    case kCtrlC:
    case kCtrlE:
    case kCtrlF:
    case kCtrlH:
    case kCtrlK:
    case kCtrlL:
    case kCtrlN:
    case kCtrlP:
    case kCtrlR:
    case kCtrlS:
    case kCtrlT:
    case kCtrlU:
    case kCtrlW:
    case kCtrlZ: return true;
    default: return false;
    }
}

TavDialog::TavDialog(te_s *terminal, std::string script) : m_terminal(terminal), m_script(std::move(script)) {}

TavDialog::~TavDialog() = default;

// Called by the first Run and not by the constructor, because _tickCount is pure virtual and can't
// be called before the subclass exists. The script deadline therefore counts from the first Run.
void TavDialog::_initialize()
{
    m_position = 0;
    m_caseSeparator = true;
    m_returnDigit = 0;
    m_cases.clear();
    m_targets.clear();
    m_loopCount = 0;
    m_state = kRunning;
    m_hasLoopStart = false;
    m_keepCapture = false;
    m_matchedCase = 0;
    m_timedOut = false;
    m_waitTimeout = 30;
    m_pending.clear();
    m_scriptDeadline = _tickCount() + kScriptDeadlineMs;
    m_hasWaitDeadline = false;
    m_view = true;
    m_stash.clear();
    m_match.clear();
    m_matchLength = 0;
}

// Keeps arrival order: with A and B stashed, a new C goes to the back and A is returned. A c of 0
// or -1 adds nothing and only takes the oldest. With an empty stash c itself comes back, so -1
// then tells the wait that nothing is left to examine.
int TavDialog::_getChar(int c)
{
    if (!m_stash.empty()) {
        if (c > 0)
            _stashChar(c);
        int oldest = m_stash.front();
        m_stash.pop_front();
        return oldest;
    }
    _flush();
    return c;
}

void TavDialog::_stashChar(int c)
{
    // The size stays at kStashLimit from here on, one out for one in. The trace comes once per
    // overflow, until _flush resets the flag, so a flooding host can't flood the trace as well.
    if (m_stash.size() >= kStashLimit) {
        m_stash.pop_front();
        if (!m_stashOverflowTraced) {
            TE_Trace(TRACE_DIALOG | TRACE_ERRORS, "%s: more than %zu characters held, the oldest are dropped\n",
                     "_stashChar", kStashLimit);
            m_stashOverflowTraced = true;
        }
    }
    m_stash.push_back(c);
}

void TavDialog::_logText(const char *text)
{
    TE_Trace(TRACE_DIALOG, "%s\n", text);
}

void TavDialog::_logString(const std::string &text)
{
    _logText(text.c_str());
}

// With this default ^H sends nothing, since _sendString skips empty text.
std::string TavDialog::_hostText()
{
    return std::string();
}

void TavDialog::_sendString(const std::string &bytes)
{
    if (!bytes.empty())
        _writeBytes(bytes.data(), bytes.size());
}

void TavDialog::_flush()
{
    m_stash.clear();
    m_stashOverflowTraced = false;
}

void TavDialog::_ctrlB() {}

std::string TavDialog::_userNameAnswer()
{
    return m_userNameAnswer;
}

std::string TavDialog::_passwordAnswer()
{
    return m_passwordAnswer;
}

// The answer is sent by Run(0), which also goes on with the script. The result is therefore that
// of the commands behind ^U, and can be kWantsPassword when a ^P follows.
int TavDialog::setUserNameAnswer(const std::string &answer)
{
    if (m_state != kAwaitingUserName)
        return kGoesOn;
    m_userNameAnswer = answer;
    m_state = kUserNameGiven;
    return Run(0);
}

int TavDialog::setPasswordAnswer(const std::string &answer)
{
    if (m_state != kAwaitingPassword)
        return kGoesOn;
    m_passwordAnswer = answer;
    m_state = kPasswordGiven;
    return Run(0);
}

std::string TavDialog::decrypt(const char *text)
{
    if (!text || static_cast<unsigned char>(text[0]) != kCtrlE)
        return text ? std::string(text) : std::string();
    const char *scrambled = text + 1;
    int length = static_cast<int>(std::strlen(scrambled));
    // Room for any text the decoder accepts; longer fields are refused before
    // they get here.
    std::vector<char> out(static_cast<size_t>(length) * 3 / 4 + 2);
    // The buffer has 3 bytes for every 4 characters plus 2, so 8 characters get 8 * 3 / 4 + 2 = 8
    // bytes.
    int decoded = tsldecrypt(scrambled, out.data(), length, out.size());
    if (decoded < 0) {
        TE_Trace(TRACE_ERRORS, "%s:%d error %d\n", "decrypt", 367, 816);
        return std::string();
    }
    return std::string(out.data(), static_cast<size_t>(decoded));
}

// False ends the script with an error, whereas a field of allowed length that fails to decode
// sends nothing and the script goes on. The size is at least 1 because of the ^E, so the
// subtraction can't wrap.
bool TavDialog::chkdecrypt(const std::string &field)
{
    // The field holds its opening ^E.
    if (field.size() - 1 > static_cast<size_t>(FIELD_SCRAMBLE_MAX_TEXT)) {
        TE_Trace(TRACE_DIALOG | TRACE_ERRORS, "%s: scrambled field of %zu characters is longer than %d\n", "chkdecrypt",
                 field.size() - 1, FIELD_SCRAMBLE_MAX_TEXT);
        return false;
    }
    // Sent directly and not through m_pending, which chkout writes to the trace and decodes as
    // notation.
    _sendString(decrypt(field.c_str()));
    return true;
}

// Sends the gathered text in one piece. For "ab", 0, "cd" the 0 is found at 2, start becomes 3,
// and the bytes are the decoded "ab", a 0 and the decoded "cd". A run that can't be decoded is
// left out while the others are still sent.
void TavDialog::chkout()
{
    if (m_pending.empty())
        return;
    TE_Trace_Data(TRACE_MACROS, "chkout", m_pending.data(), m_pending.size());
    // Each run between the 0 bytes of ^Z is in the notation; the 0 bytes
    // themselves are sent as they stand.
    std::string bytes;
    size_t start = 0;
    for (;;) {
        size_t zero = m_pending.find('\0', start);
        std::string run = m_pending.substr(start, zero == std::string::npos ? std::string::npos : zero - start);
        if (!run.empty()) {
            std::string decoded = strconv(run, 0);
            if (decoded.empty())
                TE_Trace(TRACE_DIALOG | TRACE_ERRORS, "%s: output [%s] is not in the escaped notation, not sent\n",
                         "chkout", strconv(run, 1).c_str());
            bytes += decoded;
        }
        if (zero == std::string::npos)
            break;
        bytes += '\0';
        start = zero + 1;
    }
    m_pending.clear();
    _sendString(bytes);
}

void TavDialog::chkview(int c)
{
    if (!m_view || c <= 0)
        return;
    _logString(strconv(static_cast<char>(c), 1));
}

// With 32-bit values, a deadline of 0x10 and a clock at 0xFFFFFFF0 differ by -32, so the deadline
// is still ahead; at 0x10 the difference is 0 and it has passed. This holds for spans below 2^31
// ms, about 24 days.
bool TavDialog::pastDeadline(unsigned deadline)
{
    // The clock wraps; a difference read as signed stays right across it.
    return static_cast<int>(_tickCount() - deadline) >= 0;
}

// m_capturePaused records that the pause was made here, so restoreCapture leaves alone a capture
// that was already paused before the wait.
void TavDialog::pauseCapture()
{
    if (m_keepCapture || !m_terminal || m_terminal->castat != kCapturing)
        return;
    setcapt(m_terminal, kCapturePaused);
    m_capturePaused = true;
}

void TavDialog::restoreCapture()
{
    if (!m_capturePaused || !m_terminal)
        return;
    m_capturePaused = false;
    // Resumes only if the capture is still paused; a status changed during the wait is kept.
    if (m_terminal->castat == kCapturePaused)
        setcapt(m_terminal, kCapturing);
}

// "07" gives 0 * 10 + 0, then 0 * 10 + 7 = 7. A character that is no digit is still consumed, so
// "x5" gives 5; past the end of the script the missing digits count 0.
int TavDialog::twoDigits(const char *label)
{
    // Two characters, each taken as a digit; what is not a digit counts 0,
    // so no script makes a count outside 0..99.
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        int digit = 0;
        if (m_position < m_script.size()) {
            char c = m_script[m_position++];
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else
                TE_Trace(TRACE_DIALOG, "%s: %s wants two digits\n", "Run", label);
        }
        value = value * 10 + digit;
    }
    return value;
}

// Returns the position of the character that ended the text, not the one after it, so the caller
// can tell ^S from '|'. A ^K that is the script's last character has nothing to protect and is
// added itself.
size_t TavDialog::setentry(size_t position, std::string *text)
{
    // A case text ends at ^S, at the end of the script or, with the case
    // separator on, at '|'. ^K takes the next character as it stands, so a
    // case can hold a '|' or a ^S.
    const size_t n = m_script.size();
    while (position < n) {
        unsigned char c = static_cast<unsigned char>(m_script[position]);
        if (c == kCtrlS || (c == '|' && m_caseSeparator))
            break;
        if (c == kCtrlK && position + 1 < n) {
            *text += m_script[position + 1];
            position += 2;
            continue;
        }
        *text += static_cast<char>(c);
        ++position;
    }
    return position;
}

int TavDialog::startWait()
{
    // The text gathered so far must go out before the wait, as it may be what the host replies to.
    chkout();
    m_cases.clear();
    m_targets.clear();
    const size_t n = m_script.size();
    size_t position = m_position + 1;  // after the ^S
    for (;;) {
        std::string text;
        position = setentry(position, &text);
        if (position < n && static_cast<unsigned char>(m_script[position]) == kCtrlS)
            ++position;  // the closing ^S
        m_cases.push_back(text);
        // For ^S A B ^S x, the text is read from 1 to 3, the closing ^S is skipped, and the target
        // is 4, the x. m_targets runs parallel to m_cases.
        m_targets.push_back(position);
        // Further cases follow right after this one as '|' ^S text; a '|'
        // elsewhere in the script is ordinary text to send.
        if (!m_caseSeparator || position >= n || m_script[position] != '|')
            break;
        if (position + 1 >= n || static_cast<unsigned char>(m_script[position + 1]) != kCtrlS) {
            TE_Trace(TRACE_DIALOG | TRACE_ERRORS, "%s: Bad multiple case syntax\n", "Run");
            return kError;
        }
        // Reached only when another case follows, so ten cases pass and an eleventh is the error.
        if (static_cast<int>(m_cases.size()) >= kMaxCases) {
            TE_Trace(TRACE_DIALOG | TRACE_ERRORS, "%s: Too many cases %d\n", "Run",
                     static_cast<int>(m_cases.size()) + 1);
            return kError;
        }
        position += 2;
    }
    if (m_view)
        _logText("^S");
    pauseCapture();
    m_timedOut = false;
    cwaitstr(kWaitModeView, m_waitTimeout);
    return kGoesOn;
}

// Seconds of 0 set no deadline, so ^T00 waits without limit. The time-out call is asked for even
// then, because it also gets stashed characters examined when the host stays silent.
void TavDialog::cwaitstr(int mode, int seconds)
{
    _scheduleTimeout(kTimeoutCallMs);
    // Empties the received tail, so characters examined by an earlier wait can't complete a text
    // of this one.
    dmatch(0, false);
    m_hasWaitDeadline = seconds != 0;
    m_waitDeadline = m_hasWaitDeadline ? _tickCount() + static_cast<unsigned>(seconds) * 1000u : 0;
    m_waitMode = mode;
    m_state = kWaiting;
}

// Returns 0 for a match, 1 for a character that completed no case, 2 for a passed deadline and 3
// when there was nothing to examine. The deadline comes first, so a text completed after it no
// longer counts.
int TavDialog::cwaitstrContinue(int c)
{
    if (m_hasWaitDeadline && pastDeadline(m_waitDeadline))
        return 2;
    // Each time-out call asks for the next one; without this a silent host would leave the
    // deadline unnoticed.
    if (c == -1) {
        _scheduleTimeout(kTimeoutCallMs);
        return 3;
    }
    if (m_waitMode == kWaitModeView)
        chkview(c);
    else if (m_waitMode && m_terminal)
        dispcapt(m_terminal, c);
    return dmatch(c, true) ? 0 : 1;
}

// Without the list it only resets the matcher. Otherwise it adds one character and drops
// characters from the front until the rest equals a case or begins one. Waiting for "AAB", the
// input A A A B goes "A", "AA", "AAA" cut to "AA", then "AAB", which matches.
int TavDialog::dmatch(int c, bool withList)
{
    if (!withList) {
        m_match.clear();
        m_matchLength = 0;
        m_matchedCase = 0;
        return 0;
    }
    // Removes the parity bit, so a received 0xC1 is compared as 0x41, 'A'.
    if (m_terminal && m_terminal->mask7)
        c &= 0x7F;
    c &= 0xFF;
    if (c == 0)
        return 0;
    std::string unit = strconv(static_cast<char>(c), 2);
    m_match.push_back(unit);
    m_matchLength += unit.size();
    std::string buffer;
    for (const std::string &part : m_match)
        buffer += part;
    while (!buffer.empty()) {
        bool prefix = false;
        for (size_t i = 0; i < m_cases.size(); ++i) {
            const std::string &text = m_cases[i];
            TE_Trace(TRACE_DIALOG, "Comparing [%s] with [%s]\n", text.c_str(), buffer.c_str());
            // Equality wins at once: with the cases "A" and "AB", a received A matches the first
            // without waiting for a B. The buffer is not empty here, so an empty case never
            // matches.
            if (text == buffer) {
                TE_Trace(TRACE_DIALOG, "** Found %s\n", text.c_str());
                m_match.clear();
                m_matchLength = 0;
                m_matchedCase = static_cast<int>(i);
                return 1;
            }
            if (!text.empty() && text.compare(0, buffer.size(), buffer) == 0 && buffer.size() < text.size())
                prefix = true;
        }
        if (prefix)
            return 0;
        // Whole received characters leave the front: dropping part of a
        // character's notation would match text the host never sent.
        size_t first = m_match.front().size();
        m_match.pop_front();
        m_matchLength -= first;
        buffer.erase(0, first);
    }
    return 0;
}

// Each way the script ends goes through here, so no time-out call stays scheduled and Run keeps
// giving the same result.
int TavDialog::finish(int result)
{
    m_ended = true;
    m_endResult = result;
    _cancelTimeout();
    return result;
}

// Commands that send something of their own call chkout first, which keeps the bytes in script
// order: "abc" followed by ^C sends abc and then the port number.
int TavDialog::runCommands()
{
    const size_t n = m_script.size();
    for (;;) {
        if (m_position >= n || m_script[m_position] == '\0') {
            chkout();
            return finish(kEnded);
        }
        unsigned char c = static_cast<unsigned char>(m_script[m_position]);
        switch (c) {
        case kCtrlB:
            chkout();
            chkview(c);
            _ctrlB();
            ++m_position;
            break;
        case kCtrlC: {
            chkout();
            chkview(c);
            _sendString(std::to_string(_portNumber()));
            ++m_position;
            break;
        }
        case kCtrlE: {
            chkout();
            chkview(c);
            size_t close = m_script.find(static_cast<char>(kCtrlE), m_position + 1);
            if (close == std::string::npos) {
                TE_Trace(TRACE_DIALOG | TRACE_ERRORS, "%s: Decrypt field must be enclosed by ^E\n", "Run");
                return finish(kError);
            }
            if (!chkdecrypt(m_script.substr(m_position, close - m_position)))
                return finish(kError);
            m_position = close + 1;
            break;
        }
        case kCtrlF:
            chkout();
            chkview(c);
            _flush();
            ++m_position;
            break;
        case kCtrlH:
            chkout();
            chkview(c);
            _sendString(_hostText());
            ++m_position;
            break;
        case kCtrlK:
            if (m_position + 1 < n)
                m_pending += m_script[m_position + 1];
            // This can step past the end when ^K is the last character, which is why the end test
            // above uses >=.
            m_position += 2;
            break;
        case kCtrlL: {
            ++m_position;
            m_loopCount = twoDigits("^L");
            m_hasLoopStart = true;
            // The start lies behind the two digits, so a retry does not read the count again and
            // reset it. Text gathered before ^L is sent once, at the first send point, and is not
            // repeated by a retry.
            m_loopStart = m_position;
            if (m_view) {
                char text[16];
                std::snprintf(text, sizeof text, "^L%02d", m_loopCount);
                _logText(text);
            }
            break;
        }
        case kCtrlN:
            chkview(c);
            m_caseSeparator = false;
            ++m_position;
            break;
        case kCtrlP:
            // In the awaiting states Run takes -1 as the signal to go on, so a call left over from
            // a wait or pause would resume the script without the answer. ^U cancels it for the
            // same reason.
            _cancelTimeout();
            chkout();
            chkview(c);
            m_state = kAwaitingPassword;
            ++m_position;
            return kWantsPassword;
        case kCtrlR: {
            chkout();
            ++m_position;
            // Unlike twoDigits, this leaves a character that is no digit unread: "7x" gives 7 and
            // 0.
            int digits[2] = {0, 0};
            for (int &digit : digits) {
                if (m_position < n && m_script[m_position] >= '0' && m_script[m_position] <= '9')
                    digit = m_script[m_position++] - '0';
            }
            m_matchedCase = digits[0];
            m_returnDigit = digits[1];
            if (m_view) {
                char text[16];
                std::snprintf(text, sizeof text, "^R%d%d", digits[0], digits[1]);
                _logText(text);
            }
            return finish(kEnded);
        }
        case kCtrlS: {
            // m_position stays on the ^S during the wait; a match or a loop retry sets it anew.
            int result = startWait();
            if (result == kError)
                return finish(kError);
            return result;
        }
        case kCtrlT: {
            ++m_position;
            m_waitTimeout = twoDigits("^T");
            if (m_view) {
                char text[16];
                std::snprintf(text, sizeof text, "^T%02d", m_waitTimeout);
                _logText(text);
            }
            break;
        }
        case kCtrlU:
            _cancelTimeout();
            chkout();
            chkview(c);
            m_state = kAwaitingUserName;
            ++m_position;
            return kWantsUserName;
        case kCtrlW:
            chkout();
            chkview(c);
            m_state = kPaused;
            _scheduleTimeout(kTimeoutCallMs);
            ++m_position;
            return kGoesOn;
        case kCtrlZ:
            chkview(c);
            m_pending += '\0';
            ++m_position;
            break;
        default:
            m_pending += static_cast<char>(c);
            ++m_position;
            break;
        }
    }
}

int TavDialog::Run(int c)
{
    if (m_ended)
        return m_endResult;
    if (!m_started) {
        m_started = true;
        _initialize();
    }
    for (;;) {
        switch (m_state) {
        case kRunning: return runCommands();
        case kWaiting: {
            // A 0 carries nothing to examine, whether it comes from the host or from a caller that
            // just goes on.
            if (c <= 0 && c != -1)
                return kGoesOn;
            int examine = c;
            for (;;) {
                int result = cwaitstrContinue(_getChar(examine));
                if (result == 1) {
                    // The next stashed character, if any is left.
                    examine = -1;
                    continue;
                }
                if (result == 3)
                    return kGoesOn;
                if (result == 0) {
                    // Characters still stashed behind the match stay there for the next wait.
                    m_state = kMatched;
                    break;
                }
                // Timed out: a loop started by ^L tries again from its start.
                if (m_hasLoopStart && --m_loopCount != 0) {
                    m_position = m_loopStart;
                    m_state = kRunning;
                    if (m_view) {
                        char text[16];
                        std::snprintf(text, sizeof text, "^L%02d", m_loopCount);
                        _logText(text);
                    }
                    break;
                }
                m_timedOut = true;
                return finish(kTimedOut);
            }
            break;
        }
        case kPaused:
        case kAwaitingUserName:
        case kAwaitingPassword:
            // Only the time-out call ends a pause; host characters meanwhile are kept for the next
            // wait.
            if (c != -1) {
                if (c > 0)
                    _stashChar(c);
                return kGoesOn;
            }
            m_state = kRunning;
            break;
        case kMatched:
            restoreCapture();
            m_position = m_targets[static_cast<size_t>(m_matchedCase)];
            // A text found after the script's overall deadline ends the script as timed out, even
            // if its own wait was still in time.
            if (pastDeadline(m_scriptDeadline)) {
                m_timedOut = true;
                return finish(kTimedOut);
            }
            m_state = kRunning;
            break;
        case kUserNameGiven:
        // The answer bypasses m_pending, which chkout would trace and decode as notation, so its
        // bytes go out as given.
        case kPasswordGiven: {
            chkout();
            bool password = m_state == kPasswordGiven;
            // The answers are secrets: sent, never traced.
            _sendString(password ? _passwordAnswer() : _userNameAnswer());
            m_state = kRunning;
            break;
        }
        default: return finish(kError);
        }
    }
}
