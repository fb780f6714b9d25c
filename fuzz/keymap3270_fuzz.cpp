// The 3270 keyboard map's language: the input is the map's text, cut into
// lines at line feeds. The parse must end, and the tree it builds must be one
// the keystroke code can walk: every node is a key (an index the name lookup
// gave), a sequence that goes on (with a next level) or nothing; no level
// holds the same byte twice, which would make a typed byte ambiguous; and no
// sequence is longer than the parser's own bound on one sequence.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ibm/tn3270_keymap.h"

namespace {

std::set<int> g_indexes;  // every index the lookup gave in this run

int lookup(char *name)
{
    int index = ascii_to_index(name);
    if (index >= 0)
        g_indexes.insert(index);
    return index;
}

[[noreturn]] void fail(const char *what, int depth, int value)
{
    std::fprintf(stderr, "keymap3270_fuzz: %s (depth %d, %d)\n", what, depth, value);
    std::abort();
}

void check(const KeyMapNode *level, int depth)
{
    if (depth > CKeyTermCap::kStringBytes)
        fail("a sequence longer than the parser takes", depth, 0);
    std::set<int32_t> seen;
    for (const KeyMapNode *node = level; node; node = node->next) {
        if (!seen.insert(node->match).second)
            fail("the same byte twice on one level", depth, node->match);
        if (node->result == -2) {
            if (!node->child)
                fail("a sequence that goes on without a next level", depth, node->match);
            check(node->child, depth + 1);
        } else if (node->result != -1 && !g_indexes.count(node->result)) {
            fail("a key the lookup never gave", depth, node->result);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    g_indexes.clear();
    CKeyTermCap parser(lines);
    KeyMapNode *root = parser.InitControl(nullptr, 0, lookup);
    check(root, 1);
    return 0;
}
