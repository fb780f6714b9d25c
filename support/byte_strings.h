// Byte-string helpers used instead of the locale-dependent C library
// functions: ASCII tests and case, bounded copy and append, search, a traced
// decimal reader, and the final component and extension of file names.
#pragma once

int ISdigit(int c);
int ISxdigit(int c);
int ISblank(int c);
int TOupper(int c);
int TOlower(int c);
int digitTOint(int c);
// A hexadecimal digit's value; -1 for any other byte.
int hexDigitValue(int c);

// Upper- or lower-case copy of s into out, or in place when out is null.
void convup(char *s, char *out);
void convdn(char *s, char *out);

inline int min(int a, int b)
{
    return a < b ? a : b;
}
inline int max(int a, int b)
{
    return a > b ? a : b;
}

char *lright(const char *s, int c);
char *lleft(const char *s, int c);
char *left(const char *s, int c);
int prefix(const char *p, const char *s);

// Copies at most n-1 bytes and always terminates (n = 0 writes nothing).
void lstrzcpy(char *dst, const char *src, unsigned long n);
// Appends within size bytes; returns the length it tried to create.
unsigned long tavstrlcat(char *dst, const char *src, unsigned long size);

long _tavatoi(const char *text, const char *where, int line);
#define tavatoi(text) _tavatoi((text), __func__, __LINE__)

// Final component and its extension; each result lives in a static 256-byte
// buffer overwritten by the next call (fext overwrites fname's too).
char *fname(const char *path);
char *fext(const char *path);
