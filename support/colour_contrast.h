// How far two colours stand apart as a reader sees them: the contrast ratio
// of their relative luminances. Text and the caret are held to one rule.
#pragma once

#include <cstdint>

// The contrast ratio of two colours (0x00BBGGRR, alpha ignored): 1 for equal
// colours, 21 for black on white.
double colourContrast(uint32_t a, uint32_t b);

// Text (and the caret over it) is legible against its background from this
// ratio on.
constexpr double kLegibleContrast = 3.0;
