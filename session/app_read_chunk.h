// How much host data the session takes from its connection at a time. Tools
// and benchmarks that replay host streams cut them the same way, so that a
// held repaint (a full chunk) falls where it falls in a session.
#pragma once

#include <cstddef>

constexpr size_t kAppReadChunk = 1024;
