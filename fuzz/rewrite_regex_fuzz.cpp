// Regular expressions of a rewrite document over host text: random patterns,
// option names and subjects (UTF-8 text, or raw 16-bit units with lone
// surrogates). Every search ends (the library's bounds; libFuzzer's time-out
// catches one that does not), every group a match reports lies inside the
// subject, and the pattern read as a template expands without reading past
// its end.
//
// Input: byte 0 picks option names (bits 0-3) and a syntax (bits 4-6); bit 7
// gives the subject as raw little-endian 16-bit units instead of UTF-8. The
// pattern runs up to the first 0x00 byte, the subject is the rest.
#include "rewrite/tav_match.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "rewrite/tav_template.h"
#include "rewrite/tav_variable_match.h"
#include "support/tav_js_value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const kOptionNames[] = {"IGNORECASE", "EXTEND", "MULTILINE", "SINGLELINE"};
const char *const kSyntaxNames[] = {nullptr,   "POSIX_BASIC", "POSIX_EXTENDED", "PERL",
                                    "PERL_NG", "GNU_REGEX",   "GREP",           "RUBY_IS_NOT_A_NAME"};

// Checks each reported group against the subject it was given.
class CheckedMatch : public TavMatch {
public:
    using TavMatch::TavMatch;

    int run(const std::u16string &subject)
    {
        m_units = static_cast<int>(subject.size());
        m_subject = subject.data();
        return searchRegex(m_subject, m_subject + subject.size());
    }

protected:
    int scanCallback(int, int position, const TavRegexRegion &region) override
    {
        if (position < 0)
            return 0;
        for (int i = 0; i < region.count; ++i) {
            if (region.begin[i] < 0)
                continue;
            if (region.end[i] < region.begin[i] || region.end[i] > 2 * m_units) {
                std::fprintf(stderr, "rewrite_regex_fuzz: group %d at %d-%d outside %d units\n", i, region.begin[i],
                             region.end[i], m_units);
                std::abort();
            }
            _getRegionString(m_subject, region.begin[i] / 2, region.end[i] / 2);
        }
        return 0;
    }

private:
    const char16_t *m_subject = nullptr;
    int m_units = 0;
};

struct FuzzSession {
    TavJSValue global;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzSession session = [] {
        FuzzSession made;
        made.global.loadString(R"({"user": {"name": "ann"}, "list": ["a", "b"], "v": "<k>"})");
        TavSessionCalls calls;
        calls.globalContext = [](app_s *app) { return reinterpret_cast<FuzzSession *>(app)->global; };
        tavSetSessionCalls(calls);
        return made;
    }();
    app_s *app = reinterpret_cast<app_s *>(&session);

    uint8_t flags = data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;
    size_t split = 0;
    while (split < left && bytes[split] != 0)
        ++split;
    std::string pattern(bytes, split);
    std::string subjectBytes = split < left ? std::string(bytes + split + 1, left - split - 1) : std::string();

    TavJSValueObject description;
    description.add("regex", TavJSValue(pattern));
    TavJSValueArray options;
    for (int bit = 0; bit < 4; ++bit)
        if (flags & (1 << bit))
            options.add(TavJSValue(kOptionNames[bit]));
    if (const char *syntax = kSyntaxNames[(flags >> 4) & 7])
        options.add(TavJSValue(syntax));
    description.add("regexOptions", options);
    description.addBool("trimBeginning", flags & 1);
    description.addBool("trimEnd", flags & 2);

    std::u16string subject;
    if (flags & 0x80) {
        for (size_t i = 0; i + 1 < subjectBytes.size(); i += 2)
            subject.push_back(static_cast<char16_t>(static_cast<uint8_t>(subjectBytes[i]) |
                                                    (static_cast<uint8_t>(subjectBytes[i + 1]) << 8)));
    } else {
        subject = TavScreens::utf8ToWideString(subjectBytes);
    }

    CheckedMatch match(description);
    match.run(subject);

    // The same expression as a variable match over the subject's text, and
    // the pattern as a template with a match context from that run.
    TavJSValueObject variable;
    variable.add("regex", TavJSValue(pattern));
    variable.add("variable", TavJSValue(subjectBytes));
    TavVariableMatch variableMatch(variable);
    variableMatch.setTextExpanded((flags & 0x40) != 0);
    variableMatch.runMatch(app);
    TavTemplate::insertTextString(app, nullptr, pattern, variableMatch.groupMatches());
    return 0;
}
