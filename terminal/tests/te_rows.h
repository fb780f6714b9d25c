// A terminal row's text as the tests compare it.
#pragma once

#include <string>

#include "terminal/te.h"

namespace tetest {

// Row r's characters (the low byte of each cell), trailing blanks dropped.
inline std::string rowText(const te_s *te, int r)
{
    std::string text;
    for (int c = 0; c < te->cols; ++c)
        text += static_cast<char>(te->rowp[r][c] & 0xff);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace tetest
