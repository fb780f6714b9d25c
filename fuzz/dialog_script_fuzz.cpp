// A dialog script against host text, both from one input: the first two bytes
// give the script's length (big-endian, cut to what is there), the script
// follows, then the host's bytes, each fed as one character; a byte 0xFF and
// the byte after it advance the fake clock by that many 40 ms steps instead,
// delivering the time-out calls that fall due. The script never holds more
// of the host's text than its longest case asks for or more stashed
// characters than its limit, and every result is one the session knows.
#include "session/tav_dialog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FuzzDialog : public TavDialog {
public:
    explicit FuzzDialog(const std::string &script) : TavDialog(nullptr, script) {}

    int step(int c)
    {
        int result = Run(c);
        // A script asks its questions one after the other; each answer moves
        // it on, so this ends.
        for (int guard = 0; (result == kWantsUserName || result == kWantsPassword) && guard < 1 << 20; ++guard)
            result = result == kWantsPassword ? setPasswordAnswer("pw") : setUserNameAnswer("user");
        check(result);
        return result;
    }
    void tick(unsigned ms)
    {
        const unsigned until = m_now + ms;
        while (m_armed && m_due <= until) {
            m_now = m_due;
            m_armed = false;
            step(-1);
        }
        m_now = until;
    }
    void check(int result)
    {
        size_t longest = 0;
        for (const std::string &text : caseTexts())
            longest = text.size() > longest ? text.size() : longest;
        bool known = result == kEnded || result == kGoesOn || result == kTimedOut || result == kError ||
            result == kWantsUserName || result == kWantsPassword;
        if (!known || matchBufferSize() > longest || stashCount() > kStashLimit) {
            std::fprintf(stderr, "dialog_script_fuzz: result %d, match buffer %zu (longest case %zu), stash %zu\n",
                         result, matchBufferSize(), longest, stashCount());
            std::abort();
        }
    }
    size_t sent = 0;

protected:
    void _writeBytes(const char *, size_t length) override { sent += length; }
    unsigned _tickCount() override { return m_now; }
    int _portNumber() override { return 23; }
    void _scheduleTimeout(int milliseconds) override
    {
        m_armed = true;
        m_due = m_now + static_cast<unsigned>(milliseconds);
    }
    void _cancelTimeout() override { m_armed = false; }

private:
    unsigned m_now = 0;
    bool m_armed = false;
    unsigned m_due = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    size_t length = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    if (length > size)
        length = size;
    FuzzDialog dialog(std::string(reinterpret_cast<const char *>(data), length));
    dialog.step(0);
    for (size_t i = length; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            dialog.tick(40u * data[++i]);
            continue;
        }
        dialog.step(data[i]);
    }
    return 0;
}
