// zel-probe json-fmt FILE: the document written back compactly, or its error.
// zel-probe json-get FILE PATH: the value at a dotted path; exit 1 when the
// path leads to nothing.
// zel-probe json-set FILE PATH JSON: the document with JSON stored at PATH
// (printed; the file is left as it is); exit 1 when nothing can be stored
// there, or when the stored value would sit deeper than the writer writes.
#include "tools/zel-probe/probe_registry.h"

#include "support/json_text.h"
#include "support/tav_js_value.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int fail(const char *command, const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", command, message.c_str());
    return 1;
}

// A document of null loads without an error; only a failure leaves one.
bool loadDocument(const char *command, const char *path, TavJSValue &document)
{
    document.loadFile(path);
    if (document.errorString().empty())
        return true;
    fail(command, document.errorString());
    return false;
}

// The record at a dotted path, walked as the dictionary's own path reads walk
// it (an all-digit segment indexes an array, any other names a member); none
// when a segment leads to nothing, which a stored null does not.
const js_value_s *recordAtPath(const js_value_s *document, const std::string &path)
{
    const js_value_s *here = document;
    size_t at = 0;
    for (;;) {
        size_t dot = path.find('.', at);
        std::string segment = path.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (segment.empty() || !here)
            return nullptr;
        bool index = segment.find_first_not_of("0123456789") == std::string::npos;
        if (index && here->kind == JS_VALUE_ARRAY) {
            // Indices beyond the int range exist in no array.
            here = segment.size() > 10 || std::stoll(segment) >= js_value_array_length(here)
                ? nullptr
                : js_value_get_element(here, int(std::stoll(segment)));
        } else if (!index && here->kind == JS_VALUE_OBJECT) {
            here = js_value_get(here, segment.c_str());
        } else {
            return nullptr;
        }
        if (dot == std::string::npos)
            return here;
        at = dot + 1;
    }
}

// Containers nested in value, itself included.
int nesting(const js_value_s *value)
{
    struct Deepest {
        static void member(const char *, js_value_s *child, void *context)
        {
            int *deepest = static_cast<int *>(context);
            int depth = nesting(child);
            if (depth > *deepest)
                *deepest = depth;
        }
    };
    if (!value)
        return 0;
    int deepest = 0;
    if (value->kind == JS_VALUE_ARRAY) {
        for (int i = 0; i < js_value_array_length(value); ++i) {
            int depth = nesting(js_value_get_element(value, i));
            if (depth > deepest)
                deepest = depth;
        }
    } else if (value->kind == JS_VALUE_OBJECT) {
        js_value_iterate_members(value, Deepest::member, &deepest);
    } else {
        return 0;
    }
    return deepest + 1;
}

int jsonFormat(int argc, char **argv)
{
    if (argc < 2)
        return fail(argv[0], "usage: json-fmt FILE");
    js_value_s *value = json_read_file(argv[1]);
    if (!value)
        return fail(argv[0], get_json_error());
    char *text = to_json(value);
    std::printf("%s\n", text ? text : "");
    std::free(text);
    js_value_release(value);
    return 0;
}

int jsonGet(int argc, char **argv)
{
    if (argc < 3)
        return fail(argv[0], "usage: json-get FILE PATH");
    TavJSValue document;
    if (!loadDocument(argv[0], argv[1], document))
        return 1;
    if (!recordAtPath(document.value(), argv[2]))
        return fail(argv[0], std::string("nothing at ") + argv[2]);
    std::printf("%s\n", document.getWithPath(argv[2]).jsonString().c_str());
    return 0;
}

int jsonSet(int argc, char **argv)
{
    if (argc < 4)
        return fail(argv[0], "usage: json-set FILE PATH JSON");
    TavJSValue document;
    if (!loadDocument(argv[0], argv[1], document))
        return 1;
    TavJSValue value;
    if (!value.loadString(argv[3]) && !value.errorString().empty())
        return fail(argv[0], value.errorString());
    // Where the path needs more containers than the writer writes, the value
    // would come out as null: refused before anything is stored.
    int segments = 1;
    for (const char *p = argv[2]; *p; ++p)
        segments += *p == '.';
    if (segments + nesting(value.value()) > kJsonMaxDepth)
        return fail(argv[0],
                    std::string(argv[2]) + " is deeper than the nesting limit of " + std::to_string(kJsonMaxDepth));
    if (document.setWithPath(argv[2], value).isNull() && !value.isNull())
        return fail(argv[0], std::string("nothing stored at ") + argv[2]);
    // A stored null cannot be told from a refusal by the result: look again.
    if (!recordAtPath(document.value(), argv[2]))
        return fail(argv[0], std::string("nothing stored at ") + argv[2]);
    std::printf("%s\n", document.jsonString().c_str());
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("json-fmt", "FILE", jsonFormat);
ZEL_PROBE_COMMAND("json-get", "FILE PATH", jsonGet);
ZEL_PROBE_COMMAND("json-set", "FILE PATH JSON", jsonSet);
