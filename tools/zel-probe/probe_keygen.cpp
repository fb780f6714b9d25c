// zel-probe keygen rsa|dsa BITS PASSPHRASE FOLDER NAME: generates one SSH key
// pair with the settings editor's routine and prints "result N" (the error
// number and its meaning), then "private PATH" and "public PATH". The
// routine's reports of what went wrong go to standard error. Exit status 0 when the pair
// was written, 1 when it was not, 2 for bad arguments.
#include "tools/zel-probe/probe_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/ssh_keygen.h"

namespace {

int keygen(int argc, char **argv)
{
    char *end = nullptr;
    long bits = argc == 6 ? std::strtol(argv[2], &end, 10) : 0;
    bool rsa = argc == 6 && !std::strcmp(argv[1], "rsa");
    bool dsa = argc == 6 && !std::strcmp(argv[1], "dsa");
    if ((!rsa && !dsa) || !end || *end || bits < 1 || bits > 16384) {
        std::fprintf(stderr, "keygen: rsa|dsa BITS PASSPHRASE FOLDER NAME (BITS 1 to 16384)\n");
        return 2;
    }
    int result = rsa ? genRSAKeyWithSize(argv[4], argv[5], static_cast<int>(bits), argv[3])
                     : genDSAKeyWithSize(argv[4], argv[5], static_cast<int>(bits), argv[3]);
    std::fputs(keygenFailure.c_str(), stderr);
    char *privatePath = nullptr;
    char *publicPath = nullptr;
    genKeyPaths(argv[4], argv[5], rsa ? "_rsa" : "_dsa", &privatePath, &publicPath);
    std::printf("result %d %s\nprivate %s\npublic %s\n", result, keygen_error_text(result),
                privatePath ? privatePath : "", publicPath ? publicPath : "");
    std::free(privatePath);
    std::free(publicPath);
    return result == 0 ? 0 : 1;
}

}  // namespace

ZEL_PROBE_COMMAND("keygen", "rsa|dsa BITS PASSPHRASE FOLDER NAME", keygen);
