#include "src/exe/zel/tavkeyboard_model.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <set>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "session/platform_paths.h"
#include "support/trace.h"
#include "support/user_file.h"

namespace {

constexpr int kTraceFile = TRACE_OSK_LAYOUT | TRACE_ERRORS;
constexpr size_t kUserKeymapSize = 65536;

// The user key map; null while none is loaded. Its 65536 definitions are
// made once and kept through a free, which empties only the codes a file
// gave (making and freeing them was most of the cost of reading a file).
std::vector<std::string> *g_userKeymap = nullptr;
std::vector<std::string> *g_userKeymapStorage = nullptr;
std::vector<size_t> g_userKeymapCodes;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one line (without its line feed) of at most `limit` bytes, NUL bytes
// included; a longer line is read to its end and reported as too long. False
// at the end of the file.
bool readLine(FILE *file, std::string &line, size_t limit, bool &tooLong)
{
    line.clear();
    tooLong = false;
    int c = getc_unlocked(file);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = getc_unlocked(file)) {
        if (line.size() >= limit)
            tooLong = true;
        else
            line.push_back(char(c));
    }
    return true;
}

// A value a number option reads: an optional sign, then a digit (or a point
// and a digit). Anything else reads as 0, which for a size empties the strip.
bool startsWithNumber(const char *text)
{
    if (*text == '+' || *text == '-')
        ++text;
    if (*text == '.')
        ++text;
    return isDigit(*text);
}

// The bounds of the options whose values change the layout; outside them
// the keys get no room (a key height of 0, a margin wider than the view) or
// the labels none. Recorded-only options take any number.
struct OptionRange {
    const char *name;
    double low, high;
};
constexpr OptionRange kOptionRanges[] = {
    {"spacing", 0, 1000},    {"margin", 0, 1000},          {"keyHeight", 0.01, 100},
    {"fontSize", 1, 1000},   {"shiftFontSize", 0, 1000},   {"keyboardHeight", 0, 10000},
    {"labelPosition", 0, 9}, {"shiftLabelPosition", 0, 9}, {"lineJustification", 0, 2},
};
constexpr const char *kRecordedOptions[] = {"orientation", "layout", "keyboardWidth"};
constexpr const char *kColourOptions[] = {"bgColor", "keyBgColor", "keyFgColor", "selKeyBgColor", "selKeyFgColor"};

// Why an option line (without its "-") is not taken, or empty when it is.
std::string optionProblem(const char *text)
{
    const char *space = std::strchr(text, ' ');
    std::string name(text, space ? size_t(space - text) : std::strlen(text));
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n'))
        name.pop_back();
    if (name.empty())
        return "names no option";
    const char *value = space ? space : "";
    while (*value == ' ')
        ++value;
    bool known = false;
    for (const char *colour : kColourOptions) {
        if (name != colour)
            continue;
        uint32_t ignored = 0;
        if (*value == '\0' || *value == '\r' || *value == '\n')
            return "option \"" + name + "\" has no value";
        if (!_parse_rgba_hex_value(value, &ignored))
            return "option \"" + name + "\": \"" + value + "\" is not a colour (write #RRGGBB or #RRGGBBAA)";
        return std::string();
    }
    for (const char *recorded : kRecordedOptions)
        known = known || name == recorded;
    const OptionRange *range = nullptr;
    for (const OptionRange &entry : kOptionRanges)
        if (name == entry.name)
            range = &entry;
    if (!known && !range)
        return "\"" + name + "\" is not an option";
    if (*value == '\0' || *value == '\r' || *value == '\n')
        return "option \"" + name + "\" has no value";
    std::string shown(value);
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n'))
        shown.pop_back();
    if (!startsWithNumber(value))
        return "option \"" + name + "\": \"" + shown + "\" is not a number";
    if (range) {
        const double number = tavKeyboardFloat(value);
        if (number < range->low || number > range->high) {
            char bounds[96];
            std::snprintf(bounds, sizeof bounds, "%g to %g", range->low, range->high);
            return "option \"" + name + "\": " + shown + " is outside " + bounds;
        }
    }
    return std::string();
}

// What a keyboard file holds that cannot be used is shown, once per file and
// text in a run: the keyboards are built by every view, which must not wait
// for the box (it shows without a nested event loop).
void showProblems(const std::string &path, const std::vector<std::string> &problems)
{
    if (problems.empty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    constexpr size_t kShown = 20;
    std::string text = "Error loading " + path + "\n\n";
    for (size_t i = 0; i < problems.size() && i < kShown; ++i)
        text += problems[i] + "\n";
    if (problems.size() > kShown)
        text += "and " + std::to_string(problems.size() - kShown) + " more\n";
    static std::set<std::string> shown;
    if (!shown.insert(text).second)
        return;
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Fatal error"), QString::fromStdString(text),
                                QMessageBox::Ok, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Left open, it does not keep the program running once the last main
    // window has closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->show();
}

// The C locale, in which "1.5" reads as one and a half whatever language the
// program runs in.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Only a regular file within the bound is read; a named pipe put at the
// name cannot hold the window's thread in the open.
FILE *openChecked(const std::string &path, const UserFileRules &rules, UserFileCheck &check)
{
    int fd = UserFileOpenRead(path.c_str(), rules, check);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

}  // namespace

float tavKeyboardFloat(const char *text)
{
    if (!text)
        return 0;
    // [sign] digits [. digits] [e [sign] digits]: no hexadecimal, no "inf"
    // or "nan", which the C library would also take.
    const char *p = text;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    for (; isDigit(*p); ++p)
        digits = true;
    if (*p == '.')
        for (++p; isDigit(*p); ++p)
            digits = true;
    if (!digits)
        return 0;
    if (*p == 'e' || *p == 'E') {
        const char *exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (isDigit(*exponent))
            for (p = exponent; isDigit(*p); ++p) {
            }
    }
    std::string number(text, size_t(p - text));
    double value = strtod_l(number.c_str(), nullptr, cLocale());
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

int tavKeyboardInt(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    while (isDigit(*p)) {
        if (value <= (long long)INT_MAX + 1)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

bool _parse_rgba_hex_value(const char *text, uint32_t *out)
{
    if (!text || !out || text[0] != '#')
        return false;
    const char *digits = text + 1;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(digits, &end, 16);
    long count = end ? long(end - digits) : 0;
    if (count < 6)
        return false;
    if (count == 6)
        *out = uint32_t(value << 8) | 0xFF;
    else
        *out = uint32_t(value);
    return true;
}

TavKeyboardFile::TavKeyboardFile(const std::string &path)
{
    _init(path);
}

TavKeyboardFile::TavKeyboardFile(const char *path)
{
    _init(path ? path : "");
}

TavKeyboardFile::TavKeyboardFile(const std::string &path, const std::string &fallback)
{
    _init(path, fallback);
}

TavKeyboardFile::~TavKeyboardFile()
{
    for (TavKeyboardModel *keyboard : m_keyboards)
        delete keyboard;
}

void TavKeyboardFile::resetOptions()
{
    m_options = TavKeyboardOptions();
    m_fileColours = TavKeyboardOptions();
}

void TavKeyboardFile::_init(const std::string &path, const std::string &fallback)
{
    m_path = path;
    resetOptions();
    if (!hasUserKeymap())
        loadUserKeymap();
    parseFile(path);
    if (!fallback.empty() && !path.empty() && m_keyboards.empty()) {
        if (!m_noKeyboards.empty())
            m_problems.push_back(m_noKeyboards);
        if (fallback != path) {
            m_problems.push_back("The program's own keyboards are shown instead.");
            showProblems(path, m_problems);
            m_problems.clear();
            m_path = fallback;
            resetOptions();
            parseFile(fallback);
        }
    }
    reloadKeymap();
    showProblems(m_path, m_problems);
}

int TavKeyboardFile::parseFile(const std::string &path)
{
    UserFileRules rules;
    rules.maxBytes = kMaxFileBytes;
    UserFileCheck check;
    m_noKeyboards.clear();
    FILE *file = openChecked(path, rules, check);
    if (!file && check.problem != UserFileProblem::TooLarge) {
        TE_Trace(kTraceFile, "%s: Could not open file [%s]\n", "parseFile", path.c_str());
        // "it cannot be opened (Permission denied)" begins a sentence here.
        m_noKeyboards = UserFileWhy(check);
        if (!m_noKeyboards.empty())
            m_noKeyboards[0] = 'I';
        m_noKeyboards += ".";
        return -1;
    }
    if (!file) {
        std::string why = "The file is larger than " + std::to_string(kMaxFileBytes) + " bytes (" +
            std::to_string(kMaxFileBytes / 1024) + " KiB), the most that is read.";
        TE_Trace(kTraceFile, "%s: [%s]: %s\n", "parseFile", path.c_str(), why.c_str());
        m_problems.push_back(why);
        return -1;
    }
    TavKeyboardModel *current = nullptr;
    std::string line;
    bool tooLong = false;
    long number = 0;
    while (readLine(file, line, kMaxLine, tooLong)) {
        ++number;
        if (tooLong) {
            TE_Trace(kTraceFile, "%s: line %ld of [%s] is longer than %zu bytes, skipped\n", "parseFile", number,
                     path.c_str(), kMaxLine);
            continue;
        }
        const char *text = line.c_str();
        if (text[0] == '\0' || text[0] == '#' || text[0] == '\r' || text[0] == '\n')
            continue;
        if (text[0] == '+') {
            m_options.keyboardWidth = 0;
            m_options.orientation = 0;
            m_options.layout = 0;
            m_options.bgColor = m_fileColours.bgColor;
            m_options.keyBgColor = m_fileColours.keyBgColor;
            m_options.keyFgColor = m_fileColours.keyFgColor;
            m_options.selKeyBgColor = m_fileColours.selKeyBgColor;
            m_options.selKeyFgColor = m_fileColours.selKeyFgColor;
            current = new TavKeyboardModel(this, text + 1);
            m_keyboards.push_back(current);
            continue;
        }
        const char *option = nullptr;
        if (text[0] == '-')
            option = text + 1;
        else if (std::strncmp(text, "\xEF\xBB\xBF-", 4) == 0)
            option = text + 4;
        if (option) {
            // A value the layout cannot use (it leaves the strip empty) or
            // that is no value at all is said, with its line; it is read
            // as before.
            const std::string problem = optionProblem(option);
            if (!problem.empty()) {
                m_problems.push_back("line " + std::to_string(number) + ": " + problem);
                TE_Trace(kTraceFile, "%s: [%s] line %ld: %s\n", "parseFile", path.c_str(), number, problem.c_str());
            }
            parseOption(option);
            if (current) {
                current->assignProperties(this);
            } else {
                m_fileColours.bgColor = m_options.bgColor;
                m_fileColours.keyBgColor = m_options.keyBgColor;
                m_fileColours.keyFgColor = m_options.keyFgColor;
                m_fileColours.selKeyBgColor = m_options.selKeyBgColor;
                m_fileColours.selKeyFgColor = m_options.selKeyFgColor;
            }
            continue;
        }
        if (current)
            current->parseLine(text);
    }
    std::fclose(file);
    if (m_keyboards.empty())
        m_noKeyboards = number == 0 ? "It is empty." : "It holds no keyboard: no line begins with \"+\".";
    return 0;
}

int TavKeyboardFile::parseOption(const char *text)
{
    if (!text)
        return -1;
    const char *space = std::strchr(text, ' ');
    if (!space)
        return -1;
    std::string name(text, size_t(space - text));
    const char *value = space;
    while (*value == ' ')
        ++value;
    // The line's CR stays in the text; it ends no value that a number or a
    // colour reads.
    if (*value == '\0' || *value == '\r' || *value == '\n')
        return -1;

    struct FloatOption {
        const char *name;
        float TavKeyboardOptions::*field;
    };
    static const FloatOption kFloats[] = {
        {"spacing", &TavKeyboardOptions::spacing},
        {"margin", &TavKeyboardOptions::margin},
        {"keyHeight", &TavKeyboardOptions::keyHeight},
        {"fontSize", &TavKeyboardOptions::fontSize},
        {"shiftFontSize", &TavKeyboardOptions::shiftFontSize},
    };
    struct IntOption {
        const char *name;
        int TavKeyboardOptions::*field;
    };
    static const IntOption kInts[] = {
        {"orientation", &TavKeyboardOptions::orientation},
        {"layout", &TavKeyboardOptions::layout},
        {"labelPosition", &TavKeyboardOptions::labelPosition},
        {"shiftLabelPosition", &TavKeyboardOptions::shiftLabelPosition},
        {"lineJustification", &TavKeyboardOptions::lineJustification},
        {"keyboardHeight", &TavKeyboardOptions::keyboardHeight},
        {"keyboardWidth", &TavKeyboardOptions::keyboardWidth},
    };
    struct ColourOption {
        const char *name;
        uint32_t TavKeyboardOptions::*field;
    };
    static const ColourOption kColours[] = {
        {"bgColor", &TavKeyboardOptions::bgColor},
        {"keyBgColor", &TavKeyboardOptions::keyBgColor},
        {"keyFgColor", &TavKeyboardOptions::keyFgColor},
        {"selKeyBgColor", &TavKeyboardOptions::selKeyBgColor},
        {"selKeyFgColor", &TavKeyboardOptions::selKeyFgColor},
    };
    for (const FloatOption &option : kFloats) {
        if (name == option.name) {
            m_options.*option.field = tavKeyboardFloat(value);
            return 0;
        }
    }
    for (const IntOption &option : kInts) {
        if (name == option.name) {
            m_options.*option.field = tavKeyboardInt(value);
            return 0;
        }
    }
    for (const ColourOption &option : kColours) {
        if (name == option.name)
            return _parse_rgba_hex_value(value, &(m_options.*option.field)) ? 0 : -1;
    }
    return 0;
}

TavKeyboardModel *TavKeyboardFile::getKeyboard(const char *name) const
{
    if (!name)
        return nullptr;
    for (TavKeyboardModel *keyboard : m_keyboards) {
        if (keyboard->name() == name)
            return keyboard;
    }
    return nullptr;
}

void TavKeyboardFile::reloadKeymap()
{
    if (!hasUserKeymap())
        return;
    for (TavKeyboardModel *keyboard : m_keyboards)
        keyboard->reloadKeymap();
}

void TavKeyboardFile::loadUserKeymap()
{
    loadUserKeymap(app_user_keyboard_path());
}

void TavKeyboardFile::loadUserKeymap(const std::string &path)
{
    if (path.empty()) {
        freeUserKeymap();
        return;
    }
    UserFileRules rules;
    rules.maxBytes = kMaxFileBytes;
    UserFileCheck check;
    FILE *file = openChecked(path, rules, check);
    if (!file) {
        TE_Trace(kTraceFile, "%s: Could not open file [%s]\n", "loadUserKeymap", path.c_str());
        return;
    }
    allocateUserKeymap();
    bool inUser = false, foundUser = false;
    std::string line;
    bool tooLong = false;
    while (readLine(file, line, 1023, tooLong)) {
        if (tooLong)
            continue;
        const char *text = line.c_str();
        if (text[0] == '\0' || text[0] == '\r' || text[0] == '\n')
            continue;
        if (text[0] == '[') {
            if (foundUser)
                break;
            inUser = std::strncmp(text + 1, "user", 4) == 0;
            foundUser = inUser;
            continue;
        }
        if (!inUser)
            continue;
        // "CODE=DEFINITION": a code that is no decimal number from 0 to
        // 65535, or a line without "=", would index outside the map or put a
        // definition on a key nobody named.
        const char *equals = std::strchr(text, '=');
        if (!equals || equals == text) {
            TE_Trace(kTraceFile, "%s: no key code and \"=\" in [%s], ignored\n", "loadUserKeymap", text);
            continue;
        }
        long code = 0;
        bool valid = true;
        for (const char *p = text; p < equals; ++p) {
            if (!isDigit(*p)) {
                valid = false;
                break;
            }
            code = code * 10 + (*p - '0');
            if (code >= long(kUserKeymapSize)) {
                valid = false;
                break;
            }
        }
        if (!valid) {
            TE_Trace(kTraceFile, "%s: key code outside 0-65535 in [%s], ignored\n", "loadUserKeymap", text);
            continue;
        }
        const char *definition = equals + 1;
        size_t length = std::strcspn(definition, "\r\n");
        (*g_userKeymap)[size_t(code)].assign(definition, length);
        g_userKeymapCodes.push_back(size_t(code));
    }
    std::fclose(file);
    if (!foundUser)
        freeUserKeymap();
}

void TavKeyboardFile::allocateUserKeymap()
{
    freeUserKeymap();
    if (!g_userKeymapStorage)
        g_userKeymapStorage = new std::vector<std::string>(kUserKeymapSize);
    g_userKeymap = g_userKeymapStorage;
}

void TavKeyboardFile::freeUserKeymap()
{
    if (g_userKeymapStorage) {
        for (size_t code : g_userKeymapCodes)
            std::string().swap((*g_userKeymapStorage)[code]);
    }
    g_userKeymapCodes.clear();
    g_userKeymap = nullptr;
}

bool TavKeyboardFile::hasUserKeymap()
{
    return g_userKeymap != nullptr;
}

const std::string *TavKeyboardFile::userKeymapEntry(int code)
{
    if (!g_userKeymap || code < 0 || size_t(code) >= kUserKeymapSize)
        return nullptr;
    const std::string &entry = (*g_userKeymap)[size_t(code)];
    return entry.empty() ? nullptr : &entry;
}
