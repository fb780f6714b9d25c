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

// Every expression is compiled for, and searches, UTF-16LE text: the screen
// snapshot is 16-bit text and is searched in place.
#define TAV_REGEX_ENCODING ONIG_ENCODING_UTF16_LE

// Initialises the library with that encoding and sets the bounds; the first
// call does the work, later calls return at once. Every compile calls it.
void tavRegexInitialize();
