// The trust file of TLS hosts as anything may have left it: parsing stays in
// bounds, every entry it keeps is well formed, and what it keeps survives
// being written out and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/tls_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<TavTlsTrustedHost> hosts = tavTlsParseTrustedHosts(text);
    for (const TavTlsTrustedHost &host : hosts) {
        if (host.hostPort.empty() || host.fingerprint.size() != 95)
            std::abort();
    }
    std::vector<TavTlsTrustedHost> again = tavTlsParseTrustedHosts(tavTlsFormatTrustedHosts(hosts));
    if (again.size() != hosts.size())
        std::abort();
    for (size_t i = 0; i < hosts.size(); ++i)
        if (again[i].hostPort != hosts[i].hostPort || again[i].fingerprint != hosts[i].fingerprint)
            std::abort();
    return 0;
}
