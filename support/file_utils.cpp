#include "support/file_utils.h"

#include "support/printf_engine.h"
#include "support/trace.h"
#include "support/user_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

int filexists(const char *path)
{
    struct stat status;
    if (!path || stat(path, &status) != 0)
        return 0;
    return S_ISDIR(status.st_mode) ? 0 : 1;
}

int isdir(const char *path)
{
    struct stat status;
    if (!path || stat(path, &status) != 0)
        return 0;
    return S_ISDIR(status.st_mode) ? 1 : 0;
}

int samefile(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    if (std::strcmp(a, b) == 0)
        return 1;
    char *first = realpath(a, nullptr);
    char *second = realpath(b, nullptr);
    const bool same = first && second && std::strcmp(first, second) == 0;
    std::free(first);
    std::free(second);
    return same ? 1 : 0;
}

int macsub(const char *templ, char *out, size_t size, int width, int counter)
{
    size_t stored = 0;
    long long current = counter;
    for (const char *p = templ ? templ : ""; *p;) {
        if (*p != '#') {
            if (size - stored >= 2)
                out[stored++] = *p;
            ++p;
            continue;
        }
        long run = 0;
        while (*p == '#') {
            ++run;
            ++p;
        }
        int runWidth = run == 1 ? width : static_cast<int>(run > INT_MAX ? INT_MAX : run);
        if (stored < size)
            stored += static_cast<size_t>(
                csprintf(out + stored, size - stored, "%0*.*d", runWidth, runWidth, static_cast<int>(current)));
        if (current < INT_MAX)
            ++current;  // saturates rather than overflows; funiq stops long before
    }
    if (stored < size)
        out[stored] = '\0';
    return static_cast<int>(current);
}

namespace {

// Decimal digits of a non-negative counter.
int digitCount(long long value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Widths of the template's runs of '#', as macsub uses them.
std::vector<int> runWidths(const char *templ, int width)
{
    std::vector<int> widths;
    for (const char *p = templ; *p;) {
        if (*p != '#') {
            ++p;
            continue;
        }
        long run = 0;
        for (; *p == '#'; ++p)
            ++run;
        widths.push_back(run == 1 ? width : static_cast<int>(run > INT_MAX ? INT_MAX : run));
    }
    return widths;
}

// True when a candidate starting at counter would print a number wider than
// its run: the number would be cut and repeat a name already tried.
bool beyondWidths(const std::vector<int> &widths, long long counter)
{
    for (size_t i = 0; i < widths.size(); ++i) {
        long long value = counter + static_cast<long long>(i);
        if (value > INT_MAX)
            return true;
        if (widths[i] > 0 && digitCount(value) > widths[i])
            return true;
    }
    return false;
}

char empty_result[1] = "";

}  // namespace

const char *funiq(char *path, size_t size, int width)
{
    empty_result[0] = '\0';
    if (!path || size == 0 || memchr(path, '\0', size) == nullptr) {
        TE_Trace(TRACE_ERRORS, "funiq: no terminated template\n");
        return empty_result;
    }
    std::vector<int> widths = runWidths(path, width);
    // Room for the whole candidate, so that a name too long is seen as such
    // instead of being cut into a name that repeats.
    size_t room = std::strlen(path) + 1;
    for (int w : widths)
        room += static_cast<size_t>(w > 11 ? w : 11);
    if (room > 64 * 1024) {
        TE_Trace(TRACE_ERRORS, "funiq: template too long: %.64s...\n", path);
        return empty_result;
    }
    std::vector<char> candidate(room);
    long long next = macsub(path, candidate.data(), room, width, 0);
    if (!widths.empty()) {
        while (filexists(candidate.data())) {
            if (beyondWidths(widths, next)) {
                TE_Trace(TRACE_ERRORS, "funiq: every name of %s exists\n", path);
                return empty_result;
            }
            next = macsub(path, candidate.data(), room, width, static_cast<int>(next));
        }
    }
    size_t length = std::strlen(candidate.data());
    if (length > FUNIQ_NAME_MAX || length >= size) {
        TE_Trace(TRACE_ERRORS, "funiq: name too long for its buffer: %.64s\n", candidate.data());
        return empty_result;
    }
    std::memcpy(path, candidate.data(), length + 1);
    // Never through a link or into a pipe put at the free name meanwhile.
    UserFileCheck check;
    int fd = UserFileOpenWrite(path, UserFileRules(), true, check);
    if (fd < 0) {
        TE_Trace(TRACE_ERRORS, "funiq: cannot create %s: %s\n", path, UserFileWhy(check).c_str());
        return empty_result;
    }
    close(fd);
    return path;
}

std::set<std::string> expand(const char *pattern, const char *dir)
{
    std::set<std::string> names;
    if (!pattern || !dir)
        return names;
    DIR *folder = opendir(dir);
    if (!folder) {
        TE_Trace(TRACE_ERRORS, "expand: cannot open %s: %s\n", dir, std::strerror(errno));
        return names;
    }
    while (const struct dirent *entry = readdir(folder)) {
        if (entry->d_ino == 0)
            continue;  // a deleted entry some file systems still list
        if (smatch(pattern, entry->d_name))
            names.insert(entry->d_name);
    }
    closedir(folder);
    return names;
}

namespace {

// Matches one name character against the set whose '{' is at pattern;
// advances pattern past the closing '}'. False when no member matches or the
// set is not closed.
bool matchSet(const char *&pattern, char c)
{
    const char *p = pattern + 1;
    bool matched = false;
    bool haveMember = false;
    char member = 0;
    if (*p == '-') {
        ++p;  // a '-' that opens the set is ignored
        if (!*p)
            return false;
        member = *p++;
        haveMember = true;
        matched = member == c;
    }
    while (*p && *p != '}') {
        if (*p == '-' && haveMember && p[1] && p[1] != '}') {
            // Ranges compare as signed bytes and start at the last plain
            // member, so {a-c-e} is a-c and a-e.
            signed char low = static_cast<signed char>(member);
            signed char high = static_cast<signed char>(p[1]);
            signed char value = static_cast<signed char>(c);
            if (low <= value && value <= high)
                matched = true;
            p += 2;
            continue;
        }
        member = *p++;
        haveMember = true;
        if (member == c)
            matched = true;
    }
    if (*p != '}')
        return false;
    pattern = p + 1;
    return matched;
}

struct Matcher {
    const char *pattern;
    const char *name;
    // States (pattern offset after a star, name offset) already known to
    // fail, so that patterns with many stars stay linear per star.
    std::unordered_set<unsigned long long> failed;

    bool match(const char *p, const char *n)
    {
        for (;;) {
            char pc = *p;
            if (pc == '\0')
                return *n == '\0';
            if (pc == '?') {
                if (!*n)
                    return false;
                ++p;
                ++n;
            } else if (pc == '{') {
                if (!*n || !matchSet(p, *n))
                    return false;
                ++n;
            } else if (pc == '*') {
                if (p[1] == '\0')
                    return true;
                unsigned long long key =
                    (static_cast<unsigned long long>(p - pattern) << 32) | static_cast<unsigned long long>(n - name);
                if (failed.count(key))
                    return false;
                // The rest of the pattern is tried while a character of the
                // name remains, so a star that is not last needs one.
                for (const char *at = n; *at; ++at)
                    if (match(p + 1, at))
                        return true;
                failed.insert(key);
                return false;
            } else {
                if (pc != *n)
                    return false;
                ++p;
                ++n;
            }
        }
    }
};

}  // namespace

int smatch(const char *pattern, const char *name)
{
    if (!pattern || !name)
        return 0;
    if (name[0] == '.' && pattern[0] != '.')
        return 0;
    if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return 0;
    Matcher matcher{pattern, name, {}};
    return matcher.match(pattern, name) ? 1 : 0;
}

int64_t tavClockMono()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void dodelay(int ms)
{
    if (ms <= 0)
        return;
    struct timespec wanted;
    wanted.tv_sec = ms / 1000;
    wanted.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // A signal must not cut the wait short.
    while (nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}
