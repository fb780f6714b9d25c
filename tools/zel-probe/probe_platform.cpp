// zel-probe paths: where this program finds its folders and files, one
// "NAME VALUE" line each. secret-store TEXT / secret-get HANDLE: the secret
// store, as the session core uses it.
#include "tools/zel-probe/probe_registry.h"

#include "session/platform_paths.h"
#include "session/secret_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The version ends in CR LF for the terminal; a line here ends in LF only.
std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

int paths(int, char **)
{
    app_use_build_resources();
    char *ssh = app_get_ssh_path(nullptr, nullptr);
    const std::pair<const char *, std::string> lines[] = {
        {"config", app_get_config_directory()},
        {"macros", app_get_macro_directory()},
        {"resources", app_resource_path()},
        {"codepage", app_codepage_path(0)},
        {"ibmcodepage", app_codepage_path(1)},
        {"ssh", ssh ? ssh : ""},
        {"version", withoutLineEnd(app_get_version_number())},
        {"banner", withoutLineEnd(app_get_banner_line())},
    };
    std::free(ssh);
    for (const auto &line : lines)
        std::printf("%s %s\n", line.first, line.second.c_str());
    return 0;
}

int secretStore(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "secret-store: TEXT\n");
        return 2;
    }
    char *handle = app_macro_store_secure(nullptr, argv[1]);
    if (!handle) {
        std::fprintf(stderr, "secret-store: not stored: %s\n", app_secret_store_failure().c_str());
        return 1;
    }
    std::printf("%s\n", handle);
    std::free(handle);
    return 0;
}

int secretGet(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "secret-get: HANDLE\n");
        return 2;
    }
    char *secret = app_macro_get_secure(nullptr, argv[1]);
    if (!secret) {
        std::fprintf(stderr, "secret-get: nothing stored under %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", secret);
    std::free(secret);
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("paths", "", paths);
ZEL_PROBE_COMMAND("secret-store", "TEXT", secretStore);
ZEL_PROBE_COMMAND("secret-get", "HANDLE", secretGet);
