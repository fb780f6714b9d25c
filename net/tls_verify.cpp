// Server verification shared by the TLS clients.
#include "net/tls_verify.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace {

bool isAddressLiteral(const std::string &host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

bool tavTlsVerifyContext(SSL_CTX *context)
{
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return SSL_CTX_set_default_verify_paths(context) == 1;
}

bool tavTlsVerifyPeerName(SSL *ssl, const std::string &host)
{
    if (host.empty())
        return false;
    if (isAddressLiteral(host)) {
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
        return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    }
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host.c_str()) == 1 &&
           SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::string tavTlsVerifyResultText(const SSL *ssl)
{
    long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK)
        return std::string();
    return X509_verify_cert_error_string(result);
}
