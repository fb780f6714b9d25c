// JSON text: the whole-text parse and the incremental parse of the same text
// agree, and a parsed value written with to_json reads back as an equal value
// whose text is the same again.
#include "support/js_value.h"
#include "support/json_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, const std::string &a, const std::string &b)
{
    std::fprintf(stderr, "json_fuzz: %s\n  first:  %.400s\n  second: %.400s\n", what, a.c_str(), b.c_str());
    std::abort();
}

std::string textOf(const js_value_s *value)
{
    if (!value)
        return "(none)";
    char *text = to_json(value);
    std::string copy = text ? text : "(no text)";
    std::free(text);
    return copy;
}

bool isNumber(const js_value_s *v)
{
    return v->kind == JS_VALUE_INT || v->kind == JS_VALUE_FLOAT;
}

double numberOf(const js_value_s *v)
{
    return v->kind == JS_VALUE_INT ? double(v->value.integer) : double(v->value.real);
}

struct Members {
    std::vector<std::pair<std::string, const js_value_s *>> list;
};

void collect(const char *name, js_value_s *value, void *context)
{
    static_cast<Members *>(context)->list.emplace_back(name, value);
}

// Equal as a reader sees them. The writer keeps six significant digits of a
// float and writes a whole float without a point, so numbers compare by value
// within that precision, an integer may stand for a float, and the sign of a
// zero must survive. A non-finite float is written as null.
bool equal(const js_value_s *a, const js_value_s *b, int depth)
{
    if (a->kind == JS_VALUE_FLOAT && !std::isfinite(a->value.real)) {
        if (b->kind == JS_VALUE_NULL)
            return true;
        return b->kind == JS_VALUE_FLOAT && std::isinf(a->value.real) == std::isinf(b->value.real) &&
            std::signbit(a->value.real) == std::signbit(b->value.real);
    }
    if (isNumber(a) && isNumber(b)) {
        double x = numberOf(a), y = numberOf(b);
        if (std::signbit(x) != std::signbit(y))
            return false;
        return std::fabs(x - y) <= 1e-5 * std::fmax(std::fabs(x), std::fabs(y)) + 1e-44;
    }
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case JS_VALUE_NULL: return true;
    case JS_VALUE_BOOL: return js_value_bool(a) == js_value_bool(b);
    case JS_VALUE_STRING: return std::strcmp(js_value_string(a), js_value_string(b)) == 0;
    case JS_VALUE_ARRAY: {
        // Written as null past the nesting limit.
        if (depth >= kJsonMaxDepth)
            return true;
        if (js_value_array_length(a) != js_value_array_length(b))
            return false;
        for (int i = 0; i < js_value_array_length(a); ++i)
            if (!equal(js_value_get_element(a, i), js_value_get_element(b, i), depth + 1))
                return false;
        return true;
    }
    case JS_VALUE_OBJECT: {
        if (depth >= kJsonMaxDepth)
            return true;
        Members ma, mb;
        js_value_iterate_members(a, collect, &ma);
        js_value_iterate_members(b, collect, &mb);
        if (ma.list.size() != mb.list.size())
            return false;
        for (size_t i = 0; i < ma.list.size(); ++i)
            if (ma.list[i].first != mb.list[i].first || !equal(ma.list[i].second, mb.list[i].second, depth + 1))
                return false;
        return true;
    }
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The parser reads zero-terminated text: it sees the input up to its
    // first NUL.
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(std::strlen(text.c_str()));

    js_value_s *whole = parse_json(text.c_str());
    std::string wholeError = whole ? "" : get_json_error();

    // The same text in pieces of 1, 2, 3, ... bytes.
    if (!json_start())
        std::abort();
    size_t at = 0;
    for (size_t piece = 1; at < text.size(); ++piece) {
        std::string part = text.substr(at, piece);
        if (!json_add(part.c_str()))
            std::abort();
        at += part.size();
    }
    js_value_s *pieces = json_end();
    if (!whole != !pieces)
        fail("whole and incremental parse differ", whole ? textOf(whole) : wholeError, textOf(pieces));
    if (whole && !equal(whole, pieces, 0))
        fail("whole and incremental values differ", textOf(whole), textOf(pieces));
    if (!whole) {
        if (std::strcmp(wholeError.c_str(), get_json_error()) != 0)
            fail("whole and incremental errors differ", wholeError, get_json_error());
        return 0;
    }

    char *written = to_json(whole);
    if (!written)
        fail("no text for a parsed value", text, "");
    js_value_s *again = parse_json(written);
    if (!again)
        fail("written text does not parse", written, get_json_error());
    if (!equal(whole, again, 0))
        fail("value changed through to_json", written, textOf(again));
    std::string rewritten = textOf(again);
    if (rewritten != written)
        fail("text changed on the second round", written, rewritten);

    std::free(written);
    js_value_release(again);
    js_value_release(pieces);
    js_value_release(whole);
    return 0;
}
