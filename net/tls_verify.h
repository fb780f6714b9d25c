// Verification of a TLS server: the system's trusted certificates and the
// server's name. Every TLS client of the tree sets its context and its
// connection up through these two calls, so they check servers alike.
#pragma once

#include <openssl/ssl.h>

#include <string>

// Trusts the system store (OpenSSL's default paths, which honour the
// SSL_CERT_FILE and SSL_CERT_DIR environment variables) and makes the
// handshake fail when the server's chain does not verify. False when the
// store could not be loaded; the context then trusts nothing.
bool tavTlsVerifyContext(SSL_CTX *context);

// Asks the handshake to check that the server's certificate is for host:
// a DNS name (also sent as SNI) or an IPv4/IPv6 address literal (matched
// against the certificate's IP addresses; no SNI, which may not carry one).
// False when the name cannot be set.
bool tavTlsVerifyPeerName(SSL *ssl, const std::string &host);

// Why the last handshake's verification failed, as OpenSSL words it; empty
// when it passed.
std::string tavTlsVerifyResultText(const SSL *ssl);
