// Byte-string helpers over 7-bit ASCII, independent of the locale.
#include "support/byte_strings.h"

#include "support/trace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int ISdigit(int c)
{
    return c >= '0' && c <= '9';
}
int ISxdigit(int c)
{
    return ISdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int ISblank(int c)
{
    return c == ' ' || c == '\t';
}
int TOupper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}
int TOlower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Any other byte gives 0, just as '0' does; hexDigitValue tests the byte first to tell the two
// apart.
int digitTOint(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

int hexDigitValue(int c)
{
    if (!ISxdigit(c))
        return -1;
    return digitTOint(c);
}

// A separate out needs room for all of s and its terminator, as no size is checked. Bytes above
// 127 pass through convert unchanged, as the cast keeps them from going negative.
static void convertCase(char *s, char *out, int (*convert)(int))
{
    char *target = out ? out : s;
    size_t i = 0;
    for (; s[i]; ++i)
        target[i] = static_cast<char>(convert(static_cast<unsigned char>(s[i])));
    target[i] = '\0';
}

void convup(char *s, char *out)
{
    convertCase(s, out, TOupper);
}
void convdn(char *s, char *out)
{
    convertCase(s, out, TOlower);
}

// Finds the last match. The scan stops before the terminator, so a search for 0 gives null, unlike
// strrchr.
char *lright(const char *s, int c)
{
    const char *found = nullptr;
    for (; *s; ++s)
        if (*s == static_cast<char>(c))
            found = s;
    return const_cast<char *>(found);
}

char *lleft(const char *s, int c)
{
    for (; *s; ++s)
        if (*s == static_cast<char>(c))
            return const_cast<char *>(s);
    return nullptr;
}

char *left(const char *s, int c)
{
    return lleft(s, c);
}

// An empty p matches every s, as zero bytes are compared.
int prefix(const char *p, const char *s)
{
    return std::strncmp(p, s, std::strlen(p)) == 0;
}

void lstrzcpy(char *dst, const char *src, unsigned long n)
{
    if (n == 0)
        return;
    unsigned long i = 0;
    for (; i + 1 < n && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

// A result of size or more means the text was cut: "abc" plus "defg" with size 6 leaves "abcde"
// and returns 7.
unsigned long tavstrlcat(char *dst, const char *src, unsigned long size)
{
    unsigned long dstLength = 0;
    while (dstLength < size && dst[dstLength])
        ++dstLength;
    unsigned long srcLength = std::strlen(src);
    // No terminator lies within size, so dst is left untouched.
    if (dstLength == size)
        return size + srcLength;
    unsigned long i = 0;
    for (; dstLength + i + 1 < size && src[i]; ++i)
        dst[dstLength + i] = src[i];
    dst[dstLength + i] = '\0';
    return dstLength + srcLength;
}

// A number outside int is traced but still returned as a long, so callers that narrow it must
// check. Trailing text is ignored without a trace: "12x" gives 12.
long _tavatoi(const char *text, const char *where, int line)
{
    if (!text || !*text)
        return 0;
    // strtol leaves errno alone on success, so an old ERANGE would look like a failure here.
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    bool failed = end == text || errno == ERANGE;
    if (failed || value < INT_MIN || value > INT_MAX)
        TE_Trace(TRACE_ERRORS, "_tavatoi %s:%d %s invalid int\n", where ? where : "", line, text);
    return end == text ? 0 : value;
}

namespace {
constexpr size_t kPathCopy = 260;    // working copy: 259 characters and the terminator
constexpr size_t kResultSize = 256;  // results are cut to 255 characters
char g_fnameBuffer[kResultSize];
char g_fextBuffer[kResultSize];
}  // namespace

// A path ending in '/' gives an empty name; without a slash, a drive prefix is dropped, so
// "C:a.txt" gives "a.txt".
char *fname(const char *path)
{
    // Paths longer than the working copy are cut to it, as the copy is all
    // that is looked at.
    char copy[kPathCopy];
    lstrzcpy(copy, path ? path : "", sizeof copy);
    const char *component = copy;
    if (const char *slash = lright(copy, '/'))
        component = slash + 1;
    else if (copy[0] && copy[1] == ':')
        component = copy + 2;
    lstrzcpy(g_fnameBuffer, component, sizeof g_fnameBuffer);
    return g_fnameBuffer;
}

char *fext(const char *path)
{
    const char *name = fname(path);
    // Searching only the final component keeps a dot in a folder name from counting: "a.b/c" has
    // no extension, "x.tar.gz" gives "gz".
    const char *dot = lright(name, '.');
    lstrzcpy(g_fextBuffer, dot ? dot + 1 : "", sizeof g_fextBuffer);
    return g_fextBuffer;
}
