/*
 * Expands a template byte by byte with a state machine whose current mode decides whether a byte
 * is output, joins a name or changes the mode. Finished names are looked up in the session's
 * global context, group names in the match context; the text found goes to the result or, inside a
 * reference, into the name being collected. With a feed, text is buffered and flushed before a
 * group's cells are copied and at the end, which keeps both in order.
 */
#include "rewrite/tav_template.h"

#include "rewrite/tav_session_calls.h"
#include "support/trace.h"
#include "support/utf8.h"

#include <array>

namespace {

enum class Mode {
    Plain,
    Escape,           // after "\"
    Dollar,           // after "$"
    DollarPlus,       // after "$+"
    GroupName,        // inside "$+{"
    Reference,        // inside "<"
    ReferenceEscape,  // after "\" inside a reference
};

class Expansion {
public:
    Expansion(app_s *session, TavTextFeed *item, const TavJSValue &context)
        : m_session(session), m_item(item), m_context(context)
    {}

    std::string run(const std::string &text)
    {
        // The syntax characters are all ASCII, so stepping through single bytes never mistakes
        // part of a multi-byte UTF-8 character for one.
        for (unsigned char byte : text)
            step(static_cast<char>(byte));
        // Whatever is unfinished at the end (a reference, a group name, a lone
        // "$", "$+" or "\") is dropped.
        flushFeed();
        return m_result;
    }

private:
    void step(char byte)
    {
        switch (m_mode) {
        case Mode::Plain:
            if (byte == '$')
                enterDollar(Mode::Plain);
            else if (byte == '\\')
                m_mode = Mode::Escape;
            else if (byte == '<')
                openFirstReference();
            else
                emitText(std::string(1, byte));
            break;
        case Mode::Escape:
            // The mode is still Escape here, so the character goes straight to the output: "\<"
            // gives a plain "<" and opens no reference.
            emitText(std::string(1, byte == 'n' ? '\n' : byte == 'r' ? '\r' : byte));
            m_mode = Mode::Plain;
            break;
        // "$$" gives one "$". A byte that starts no form is dropped with its "$", so "a$xb" gives
        // "ab".
        case Mode::Dollar:
            if (byte == '$')
                emitText("$");
            else if (byte == '&')
                emitGroup("");
            if (byte == '+')
                m_mode = Mode::DollarPlus;
            else if (m_mode == Mode::Dollar)
                m_mode = m_dollarReturn;
            break;
        case Mode::DollarPlus:
            if (byte == '{') {
                m_groupName.clear();
                m_mode = Mode::GroupName;
            } else {
                m_mode = m_dollarReturn;
            }
            break;
        case Mode::GroupName:
            if (byte == '}') {
                m_mode = m_dollarReturn;
                emitGroup(m_groupName);
            } else {
                m_groupName += byte;
            }
            break;
        case Mode::Reference:
            if (byte == '<')
                openNestedReference();
            else if (byte == '\\')
                m_mode = Mode::ReferenceEscape;
            else if (byte == '>')
                closeReference();
            else if (byte == '$')
                enterDollar(Mode::Reference);
            else
                m_names[m_level] += byte;
            break;
        case Mode::ReferenceEscape:
            // No letter is special here: "\n" adds an "n" to the name, and "\>" adds a ">" without
            // closing the reference.
            m_names[m_level] += byte;
            m_mode = Mode::Reference;
            break;
        }
    }

    void enterDollar(Mode returnTo)
    {
        m_dollarReturn = returnTo;
        m_mode = Mode::Dollar;
    }

    void openFirstReference()
    {
        m_level = 0;
        m_names[0].clear();
        m_mode = Mode::Reference;
    }

    void openNestedReference()
    {
        // At the deepest level the "<" is dropped and m_level stays, so it never indexes past
        // m_names; what follows continues the current name.
        if (m_level < TavTemplate::kMaxNesting - 1) {
            ++m_level;
            m_names[m_level].clear();
            return;
        }
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: Max variable nesting (%d) exceeded\n", "insertTextString",
                 TavTemplate::kMaxNesting);
    }

    // The name was collected with its group forms and inner references already
    // resolved, so it is looked up as it stands.
    void closeReference()
    {
        const std::string &name = m_names[m_level];
        // Resolved before the slot is cleared, because name refers to that slot. In
        // "<list.<index>>" with index 2, the inner close appends "2" to "list.", and the outer
        // close looks up "list.2".
        std::string resolved = resolve(name);
        m_names[m_level].clear();
        if (m_level > 0) {
            --m_level;
            m_names[m_level] += resolved;
            return;
        }
        // Set before emitText, which would otherwise add the value to the collected name instead
        // of the output.
        m_mode = Mode::Plain;
        emitText(resolved);
    }

    std::string resolve(const std::string &name)
    {
        if (!m_globalRead) {
            m_global = tavSessionGlobalContext(m_session);
            m_globalRead = true;
        }
        TavJSValue value = name.empty() ? TavJSValue() : m_global.getWithPath(name);
        // A null value under a name without a dot comes back in its brackets, so "<user>" stays
        // visible as typed; a dotted path goes on to the conversions below.
        if (value.isNull() && name.find('.') == std::string::npos)
            return "<" + name + ">";
        if (value.isObject() || value.isArray())
            return value.jsonString();
        return value.stringValue();
    }

    // Text of the result: inside a reference it continues the name being
    // collected, otherwise it is output.
    void emitText(const std::string &text)
    {
        if (m_mode == Mode::Reference || (m_mode == Mode::Dollar && m_dollarReturn == Mode::Reference)) {
            m_names[m_level] += text;
            return;
        }
        m_result += text;
        if (m_item)
            m_feedRun += text;
    }

    void emitGroup(const std::string &name)
    {
        TavJSValue group = m_context.isObject() ? m_context[name] : TavJSValue();
        std::string text = group["matchedString"].stringValue();
        // Inside a reference only the group's text counts: it extends the name, and no cells are
        // copied.
        if (m_dollarReturn == Mode::Reference) {
            m_names[m_level] += text;
            return;
        }
        m_result += text;
        if (m_item) {
            TavJSValue location = group["location"];
            if (location.isObject() || location.isArray()) {
                // Text still waiting from before the group must reach the feed first, or the
                // copied cells would overtake it.
                flushFeed();
                m_item->_insertTextFrom(location);
            } else {
                m_feedRun += text;
            }
        }
    }

    // The feed takes whole code points, so plain text is decoded in runs:
    // a multi-byte character never reaches it as separate bytes.
    void flushFeed()
    {
        if (!m_item || m_feedRun.empty())
            return;
        const char *bytes = m_feedRun.data();
        size_t left = m_feedRun.size();
        while (left > 0) {
            int32_t codePoint = 0;
            int used = tavDecodeUTF8_Buffer(bytes, left, &codePoint);
            // Without progress the loop would not end, so the rest of the run is given up.
            if (used <= 0)
                break;
            m_item->_insertText(codePoint);
            bytes += used;
            left -= static_cast<size_t>(used);
        }
        m_feedRun.clear();
    }

    app_s *m_session;
    TavTextFeed *m_item;
    const TavJSValue &m_context;
    TavJSValue m_global;
    bool m_globalRead = false;
    Mode m_mode = Mode::Plain;
    Mode m_dollarReturn = Mode::Plain;
    std::array<std::string, TavTemplate::kMaxNesting> m_names;
    int m_level = 0;
    std::string m_groupName;
    std::string m_result;
    std::string m_feedRun;
};

}  // namespace

std::string TavTemplate::insertTextString(app_s *session, TavTextFeed *item, const std::string &text,
                                          const TavJSValue &context)
{
    Expansion expansion(session, item, context);
    return expansion.run(text);
}
