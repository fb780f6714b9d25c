// The regular-expression library's process-wide set-up, in one place: the
// encoding every expression and subject uses, and the bounds that keep a
// search over host text from running for seconds.
#pragma once

#include <oniguruma.h>

// Backtracking bounds. Screen text is chosen by the host, and an expression
// such as "(a|aa)+$" over a screen of "a"s backtracks exponentially: with the
// library's defaults one search over an 80 x 24 screen takes 100-200 ms before
// it gives up, with these bounds about a millisecond. Ordinary expressions
// stay far below them (a full screen scanned with ".*" retries a few thousand
// times). A search that reaches a bound fails like any other search error.
constexpr unsigned long kTavRegexRetryLimitInMatch = 100000;
constexpr unsigned long kTavRegexRetryLimitInSearch = 1000000;
constexpr unsigned int kTavRegexMatchStackLimit = 1000000;

// The bounds above hold per search, and a scan searches again after every
// match; nor do they bound every expression's time ("\w*\w*\w*b|." stays
// under them). Over a screen built for it, such an expression matched at
// each of its 1,920 cells after 0.4-0.9 ms of work per cell: 0.8-1.7 s per
// scan. So a scan also stops, between two matches, once the library has
// searched this long (the time the caller spends on each match is not
// counted), and fails like a search that reached a bound. An ordinary scan
// of a whole screen takes well under a millisecond; under the address
// sanitizer each search of the library costs about 0.1 ms more (1,920 matches
// of "." took 180-300 ms), so those builds allow ten times as much.
#if defined(__SANITIZE_ADDRESS__)
#define TAV_REGEX_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_REGEX_SANITIZED_BUILD 1
#endif
#endif
#ifdef TAV_REGEX_SANITIZED_BUILD
constexpr int kTavRegexScanTimeLimitMs = 1000;
#else
constexpr int kTavRegexScanTimeLimitMs = 100;
#endif

// Every expression is compiled for, and searches, UTF-16LE text: the screen
// snapshot is 16-bit text and is searched in place.
#define TAV_REGEX_ENCODING ONIG_ENCODING_UTF16_LE

// Initialises the library with that encoding and sets the bounds; the first
// call does the work, later calls return at once. Every compile calls it.
void tavRegexInitialize();
