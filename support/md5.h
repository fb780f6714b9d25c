// The MD5 message digest (RFC 1321) with hexadecimal forms. Used as a
// fingerprint of screens, strings and file names, never for security.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TAV_MD5_CTX {
    uint32_t bit_count[2];     // message bits so far modulo 2^64, low word first
    uint32_t state[4];         // chaining values A, B, C, D
    unsigned char block[64];   // unprocessed tail of the message
    unsigned char digest[16];  // written by Tav_MD5_Final
};

void Tav_MD5_Init(TAV_MD5_CTX *ctx);
void Tav_MD5_Update(TAV_MD5_CTX *ctx, const void *data, size_t len);
// Pads, processes the last block and returns the 16-byte digest in ctx.
unsigned char *Tav_MD5_Final(TAV_MD5_CTX *ctx);

// 32 lower-case hexadecimal digits and a NUL into out (33 bytes); returns out.
char *Tav_MD5_Hexstring_Ptr(const unsigned char *digest, char *out);
char *Tav_MD5_Hexstring(const TAV_MD5_CTX *ctx, char *out);
std::string Tav_MD5_Hexstring(const unsigned char *digest);
std::string Tav_MD5_Hexstring(const TAV_MD5_CTX *ctx);

std::string Tav_MD5_Hash_Buffer(const void *data, size_t len);
std::string Tav_MD5_Hash_String(const std::string &s);
