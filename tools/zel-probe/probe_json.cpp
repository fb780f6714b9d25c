// zel-probe json-fmt FILE: the document written back compactly, or its error.
// zel-probe json-get FILE PATH: the value at a dotted path.
// zel-probe json-set FILE PATH JSON: the document with JSON stored at PATH
// (printed; the file is left as it is).
#include "tools/zel-probe/probe_registry.h"

#include "support/json_text.h"
#include "support/tav_js_value.h"

#include <cstdio>
#include <cstdlib>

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
    if (document.setWithPath(argv[2], value).isNull() && !value.isNull())
        return fail(argv[0], std::string("nothing stored at ") + argv[2]);
    std::printf("%s\n", document.jsonString().c_str());
    return 0;
}

} // namespace

ZEL_PROBE_COMMAND("json-fmt", "FILE", jsonFormat);
ZEL_PROBE_COMMAND("json-get", "FILE PATH", jsonGet);
ZEL_PROBE_COMMAND("json-set", "FILE PATH JSON", jsonSet);
