// zel-probe dialog SCRIPT: runs a dialog script on a fake clock. SCRIPT is in
// caret notation (^S is the control character, \^ a caret, \\ a backslash).
// Standard input lines: "< TEXT" feeds host text (C escapes: \r \n \t \e
// \\ \xHH and octal) one character at a time; "tick MS" advances the clock and
// delivers the time-out calls that fall due, in order. Prints "> HEX" for
// each send and "= N" with the last result after the start and after each
// line; a user-name or password question prints its "= 1000" or "= 1001" and
// is answered with the empty text, as a session answers it.
#include "tools/zel-probe/probe_registry.h"
#include "support/byte_strings.h"

#include "session/tav_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

class ProbeDialog : public TavDialog {
public:
    explicit ProbeDialog(const std::string &script) : TavDialog(nullptr, script) {}

    // Runs c through the script, answering its questions; prints every
    // result but the last, which the caller prints.
    int step(int c)
    {
        int result = Run(c);
        while (result == kWantsUserName || result == kWantsPassword) {
            std::printf("= %d\n", result);
            result = result == kWantsPassword ? setPasswordAnswer("") : setUserNameAnswer("");
        }
        return result;
    }

    // Advances the clock by ms, delivering due time-out calls.
    int tick(unsigned ms, int last)
    {
        const unsigned until = m_now + ms;
        while (m_armed && m_due <= until) {
            m_now = m_due;
            m_armed = false;
            last = step(-1);
        }
        m_now = until;
        return last;
    }

protected:
    void _writeBytes(const char *data, size_t length) override
    {
        std::printf(">");
        for (size_t i = 0; i < length; ++i)
            std::printf(" %02x", static_cast<unsigned char>(data[i]));
        std::printf("\n");
    }
    unsigned _tickCount() override { return m_now; }
    int _portNumber() override { return 23; }
    void _scheduleTimeout(int milliseconds) override
    {
        m_armed = true;
        m_due = m_now + static_cast<unsigned>(milliseconds < 0 ? 0 : milliseconds);
    }
    void _cancelTimeout() override { m_armed = false; }

private:
    unsigned m_now = 0;
    bool m_armed = false;
    unsigned m_due = 0;
};

std::string caretNotation(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' && (p[1] == '^' || p[1] == '\\')) {
            out += *++p;
        } else if (*p == '^' && p[1]) {
            out += static_cast<char>(*++p & 0x1F);
        } else {
            out += *p;
        }
    }
    return out;
}

bool cUnescaped(const std::string &text, std::string &out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        c = text[i];
        switch (c) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < text.size() && hexDigitValue(text[i + 1]) >= 0)
                value = value * 16 + hexDigitValue(text[++i]), ++digits;
            if (!digits)
                return false;
            out += static_cast<char>(value);
            break;
        }
        default:
            if (c < '0' || c > '7')
                return false;
            int value = c - '0', digits = 1;
            while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7')
                value = value * 8 + (text[++i] - '0'), ++digits;
            out += static_cast<char>(value & 0xFF);
            break;
        }
    }
    return true;
}

int runDialog(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "%s: give SCRIPT (caret notation)\n", argv[0]);
        return 2;
    }
    ProbeDialog dialog(caretNotation(argv[1]));
    int last = dialog.step(0);
    std::printf("= %d\n", last);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.compare(0, 2, "< ") == 0) {
            std::string text;
            if (!cUnescaped(line.substr(2), text)) {
                std::fprintf(stderr, "%s: bad escape in \"%s\"\n", argv[0], line.c_str());
                return 2;
            }
            for (unsigned char c : text)
                last = dialog.step(c);
        } else if (line.compare(0, 5, "tick ") == 0) {
            char *end = nullptr;
            long ms = std::strtol(line.c_str() + 5, &end, 10);
            if (end == line.c_str() + 5 || *end || ms < 0 || ms > 86400000L) {
                std::fprintf(stderr, "%s: bad tick \"%s\"\n", argv[0], line.c_str());
                return 2;
            }
            last = dialog.tick(static_cast<unsigned>(ms), last);
        } else if (!line.empty()) {
            std::fprintf(stderr, "%s: unknown line \"%s\" (\"< TEXT\" or \"tick MS\")\n", argv[0], line.c_str());
            return 2;
        }
        std::printf("= %d\n", last);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("dialog",
                  "SCRIPT  (caret notation; reads \"< TEXT\" and \"tick MS\" lines: prints \"> HEX\" "
                  "per send and \"= N\" per result)",
                  runDialog);
