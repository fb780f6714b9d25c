/*
 * Computes MD5 digests over data supplied in pieces and renders them as lower-case hexadecimal
 * text. A context goes through Init, then Update for each piece, then Final; between calls it
 * carries four chaining words, the message length in bits and a partly filled 64-byte block. Final
 * feeds its padding through Update and so alters that state, which means another message needs a
 * new Init.
 */
#include "support/md5.h"

#include <cstring>

namespace {

// Per-step left rotations, four per round (RFC 1321, section 3.4).
constexpr int kShifts[4][4] = {
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
};

// The sine table T[i] = floor(2^32 * abs(sin(i + 1))) of RFC 1321.
constexpr uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// bits must lie between 1 and 31, since a shift by 32 is undefined; kShifts holds 4 to 23.
inline uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// Which message word each of the 64 steps adds (RFC 1321, section 3.4).
constexpr uint8_t kWordOrder[64] = {
    0, 1, 2,  3,  4, 5, 6, 7,  8,  9, 10, 11, 12, 13, 14, 15, 1, 6, 11, 0, 5,  10, 15, 4, 9, 14, 3, 8,  13, 2,  7, 12,
    5, 8, 11, 14, 1, 4, 7, 10, 13, 0, 3,  6,  9,  12, 15, 2,  0, 7, 14, 5, 12, 3,  10, 1, 8, 15, 6, 13, 4,  11, 2, 9,
};

// One step: the round's function of b, c, d is passed in already computed.
inline void step(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t mixed, uint32_t word, int index)
{
    // Computed before the registers move, because it needs the old a and b. Index 17 uses row 1,
    // column 1 of kShifts, a rotation by 9.
    uint32_t next = b + rotateLeft(a + mixed + kSineTable[index] + word, kShifts[index / 16][index % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
}

void compress(uint32_t state[4], const unsigned char block[64])
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, lowest first, so host byte order and the alignment of block do
        // not matter: 01 02 03 04 gives 0x04030201.
        words[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
            static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Fully unrolled, each step's shift and constant become immediates; the
    // rolled loops hash about a third slower.
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        step(a, b, c, d, (b & c) | (~b & d), words[kWordOrder[i]], i);
#pragma GCC unroll 16
    // Here d chooses between b and c, bit by bit; in the first round b chose between c and d.
    for (int i = 16; i < 32; ++i)
        step(a, b, c, d, (b & d) | (c & ~d), words[kWordOrder[i]], i);
#pragma GCC unroll 16
    for (int i = 32; i < 48; ++i)
        step(a, b, c, d, b ^ c ^ d, words[kWordOrder[i]], i);
#pragma GCC unroll 16
    for (int i = 48; i < 64; ++i)
        step(a, b, c, d, c ^ (b | ~d), words[kWordOrder[i]], i);
    // Adding to the old state, modulo 2^32, chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Bytes waiting in ctx->block, 0 to 63. The low count word is enough, as its overflow drops a
// multiple of 64 bytes.
size_t blockFill(const TAV_MD5_CTX *ctx)
{
    return (ctx->bit_count[0] >> 3) & 0x3F;
}

}  // namespace

void Tav_MD5_Init(TAV_MD5_CTX *ctx)
{
    if (!ctx)
        return;
    std::memset(ctx, 0, sizeof *ctx);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void Tav_MD5_Update(TAV_MD5_CTX *ctx, const void *data, size_t len)
{
    if (!ctx || !data || len == 0)
        return;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    // Must be read before the count below moves on.
    size_t fill = blockFill(ctx);

    // Joined into 64 bits so that a carry out of the low word reaches the high one.
    uint64_t bits =
        (static_cast<uint64_t>(ctx->bit_count[1]) << 32 | ctx->bit_count[0]) + (static_cast<uint64_t>(len) << 3);
    ctx->bit_count[0] = static_cast<uint32_t>(bits);
    ctx->bit_count[1] = static_cast<uint32_t>(bits >> 32);

    size_t room = 64 - fill;
    if (len < room) {
        std::memcpy(ctx->block + fill, bytes, len);
        return;
    }
    // With 60 bytes waiting and 200 arriving, 4 complete the block, three blocks are hashed
    // straight from the input, and 4 bytes are kept.
    std::memcpy(ctx->block + fill, bytes, room);
    compress(ctx->state, ctx->block);
    size_t used = room;
    for (; used + 64 <= len; used += 64)
        compress(ctx->state, bytes + used);
    std::memcpy(ctx->block, bytes + used, len - used);
}

unsigned char *Tav_MD5_Final(TAV_MD5_CTX *ctx)
{
    if (!ctx)
        return nullptr;
    // Taken before padding, because Update counts the padding bytes too.
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(ctx->bit_count[i / 4] >> (8 * (i % 4)));

    static const unsigned char kPadding[64] = {0x80};
    size_t fill = blockFill(ctx);
    // Fills up to byte 56 of a block, leaving 8 for the length. A fill of 55 takes 1 byte; a fill
    // of 56 takes 64 and runs into another block.
    Tav_MD5_Update(ctx, kPadding, fill < 56 ? 56 - fill : 120 - fill);
    Tav_MD5_Update(ctx, length, sizeof length);

    for (int i = 0; i < 16; ++i)
        ctx->digest[i] = static_cast<unsigned char>(ctx->state[i / 4] >> (8 * (i % 4)));
    return ctx->digest;
}

// out needs room for 33 characters; a null digest gives an empty string.
char *Tav_MD5_Hexstring_Ptr(const unsigned char *digest, char *out)
{
    if (!out)
        return out;
    static const char kDigits[] = "0123456789abcdef";
    if (!digest) {
        out[0] = '\0';
        return out;
    }
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    out[32] = '\0';
    return out;
}

char *Tav_MD5_Hexstring(const TAV_MD5_CTX *ctx, char *out)
{
    return Tav_MD5_Hexstring_Ptr(ctx ? ctx->digest : nullptr, out);
}

std::string Tav_MD5_Hexstring(const unsigned char *digest)
{
    char text[33];
    // The returned string copies text before the local array goes away.
    return Tav_MD5_Hexstring_Ptr(digest, text);
}

// Meaningful after Final: until then the digest still holds the zeros set by Init.
std::string Tav_MD5_Hexstring(const TAV_MD5_CTX *ctx)
{
    char text[33];
    return Tav_MD5_Hexstring(ctx, text);
}

// Empty input, or null data whatever len says, yields the digest of the empty message.
std::string Tav_MD5_Hash_Buffer(const void *data, size_t len)
{
    TAV_MD5_CTX ctx;
    Tav_MD5_Init(&ctx);
    Tav_MD5_Update(&ctx, data, len);
    return Tav_MD5_Hexstring(Tav_MD5_Final(&ctx));
}

std::string Tav_MD5_Hash_String(const std::string &s)
{
    // Goes by size, so embedded NUL bytes are hashed as well.
    return Tav_MD5_Hash_Buffer(s.data(), s.size());
}
