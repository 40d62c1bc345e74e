// CRC-32, MD4 and MD5: the published algorithms; the only step of our own is the 32-bit fold
// of the block checksums (XOR of the four little-endian digest words).
#include "baselib/Checksum.h"

#include "baselib/Lib.h"

#include <array>
#include <bit>
#include <cstring>

#include <zlib.h>

namespace {

// crcTables[0] is the standard byte-wise table of the reflected polynomial 0xEDB88320;
// table s advances a byte through s further zero bytes, for slicing-by-16.
constexpr std::array<std::array<uint32_t, 256>, 16> MakeCrcTables() {
    std::array<std::array<uint32_t, 256>, 16> t{};
    // Each entry is the register after eight single-bit steps starting from its index. Index 128
    // shifts right seven times to reach 1, then the last step drops that bit and leaves
    // 0xEDB88320.
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        t[0][i] = c;
    }
    // Needs the whole of t[0] filled first: the lookup index is the low byte of an earlier entry
    // and may lie beyond i, so this loop cannot be merged with the one above.
    for (uint32_t i = 0; i < 256; i++) {
        for (int s = 1; s < 16; s++) {
            t[s][i] = t[0][t[s - 1][i] & 0xFF] ^ (t[s - 1][i] >> 8);
        }
    }
    return t;
}

constexpr auto crcTables = MakeCrcTables();
// A change to the polynomial or to the shift direction fails the build here.
static_assert(crcTables[0][1] == 0x77073096u && crcTables[0][255] == 0x2D02EF8Du);

// Reads byte by byte, so p needs no alignment and the host's byte order has no effect: the bytes
// 78 56 34 12 (hex) give 0x12345678. The casts come before the shifts so that a top byte of 0x80
// or more does not land in the sign bit of an int.
inline uint32_t LoadLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLittle32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t RotateLeft(uint32_t x, int n) { return std::rotl(x, n); }

// ---- MD4 (RFC 1320) -------------------------------------------------------------------

inline uint32_t MD4F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Majority: a result bit is set when at least two of the three inputs have it set.
inline uint32_t MD4G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t MD4H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

void MD4Compress(uint32_t state[4], const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) {
        x[i] = LoadLittle32(block + i * 4);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

// Here a to d are macro parameters. The round macros pass the locals in rotated order, so
// successive steps overwrite a, d, c and b, and each step builds on the results before it; steps
// cannot be reordered.
#define HX_MD4_STEP(f, a, b, c, d, k, s, t) a = RotateLeft(a + f(b, c, d) + x[k] + (t), s)
#define HX_MD4_ROUND1(i)                                   \
    HX_MD4_STEP(MD4F, a, b, c, d, i + 0, 3, 0);            \
    HX_MD4_STEP(MD4F, d, a, b, c, i + 1, 7, 0);            \
    HX_MD4_STEP(MD4F, c, d, a, b, i + 2, 11, 0);           \
    HX_MD4_STEP(MD4F, b, c, d, a, i + 3, 19, 0)
// Walks the words by columns: i = 1 uses words 1, 5, 9 and 13.
#define HX_MD4_ROUND2(i)                                   \
    HX_MD4_STEP(MD4G, a, b, c, d, i + 0, 3, 0x5A827999u);  \
    HX_MD4_STEP(MD4G, d, a, b, c, i + 4, 5, 0x5A827999u);  \
    HX_MD4_STEP(MD4G, c, d, a, b, i + 8, 9, 0x5A827999u);  \
    HX_MD4_STEP(MD4G, b, c, d, a, i + 12, 13, 0x5A827999u)
#define HX_MD4_ROUND3(i)                                   \
    HX_MD4_STEP(MD4H, a, b, c, d, i + 0, 3, 0x6ED9EBA1u);  \
    HX_MD4_STEP(MD4H, d, a, b, c, i + 8, 9, 0x6ED9EBA1u);  \
    HX_MD4_STEP(MD4H, c, d, a, b, i + 4, 11, 0x6ED9EBA1u); \
    HX_MD4_STEP(MD4H, b, c, d, a, i + 12, 15, 0x6ED9EBA1u)
    HX_MD4_ROUND1(0);
    HX_MD4_ROUND1(4);
    HX_MD4_ROUND1(8);
    HX_MD4_ROUND1(12);
    HX_MD4_ROUND2(0);
    HX_MD4_ROUND2(1);
    HX_MD4_ROUND2(2);
    HX_MD4_ROUND2(3);
    // The argument order 0, 2, 1, 3 is required. With the macro's offsets 0, 8, 4, 12 it reads
    // words 0 8 4 12, 2 10 6 14, 1 9 5 13 and 3 11 7 15; sorting the calls would change the
    // digest.
    HX_MD4_ROUND3(0);
    HX_MD4_ROUND3(2);
    HX_MD4_ROUND3(1);
    HX_MD4_ROUND3(3);
#undef HX_MD4_ROUND1
#undef HX_MD4_ROUND2
#undef HX_MD4_ROUND3
#undef HX_MD4_STEP

    // The old state is added back rather than replaced, which is why the rounds work on copies.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---- MD5 (RFC 1321) -------------------------------------------------------------------

constexpr uint32_t md5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t MD5F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// The same selection as MD5F with z as the selector: x's bit where z is set, y's bit elsewhere.
inline uint32_t MD5G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t MD5H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t MD5I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// x holds the block's sixteen words already in host order.
void MD5Compress(uint32_t state[4], const uint32_t x[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

// Unlike the MD4 step, b is added after the rotation and the constant differs from step to step; i
// is the step number, 0 to 63, over the whole block.
#define HX_MD5_STEP(f, a, b, c, d, k, s, i) a = b + RotateLeft(a + f(b, c, d) + x[k] + md5Sines[i], s)
#define HX_MD5_ROUND1(i)                                         \
    HX_MD5_STEP(MD5F, a, b, c, d, i + 0, 7, i + 0);              \
    HX_MD5_STEP(MD5F, d, a, b, c, i + 1, 12, i + 1);             \
    HX_MD5_STEP(MD5F, c, d, a, b, i + 2, 17, i + 2);             \
    HX_MD5_STEP(MD5F, b, c, d, a, i + 3, 22, i + 3)
// i is the first of four steps within the round. The word number is (5 * step + 1) mod 16,
// expanded for each line: i = 4 takes words 5, 10, 15 and 4. The products do not parenthesise i,
// so the argument has to be a plain number, not a sum.
#define HX_MD5_ROUND2(i)                                         \
    HX_MD5_STEP(MD5G, a, b, c, d, (5 * i + 1) & 15, 5, 16 + i);  \
    HX_MD5_STEP(MD5G, d, a, b, c, (5 * i + 6) & 15, 9, 17 + i);  \
    HX_MD5_STEP(MD5G, c, d, a, b, (5 * i + 11) & 15, 14, 18 + i); \
    HX_MD5_STEP(MD5G, b, c, d, a, (5 * i + 16) & 15, 20, 19 + i)
// The word number is (3 * step + 5) mod 16: i = 4 takes words 1, 4, 7 and 10.
#define HX_MD5_ROUND3(i)                                         \
    HX_MD5_STEP(MD5H, a, b, c, d, (3 * i + 5) & 15, 4, 32 + i);  \
    HX_MD5_STEP(MD5H, d, a, b, c, (3 * i + 8) & 15, 11, 33 + i); \
    HX_MD5_STEP(MD5H, c, d, a, b, (3 * i + 11) & 15, 16, 34 + i); \
    HX_MD5_STEP(MD5H, b, c, d, a, (3 * i + 14) & 15, 23, 35 + i)
// The word number is (7 * step) mod 16: i = 4 takes words 12, 3, 10 and 1.
#define HX_MD5_ROUND4(i)                                         \
    HX_MD5_STEP(MD5I, a, b, c, d, (7 * i) & 15, 6, 48 + i);      \
    HX_MD5_STEP(MD5I, d, a, b, c, (7 * i + 7) & 15, 10, 49 + i); \
    HX_MD5_STEP(MD5I, c, d, a, b, (7 * i + 14) & 15, 15, 50 + i); \
    HX_MD5_STEP(MD5I, b, c, d, a, (7 * i + 21) & 15, 21, 51 + i)
    HX_MD5_ROUND1(0);
    HX_MD5_ROUND1(4);
    HX_MD5_ROUND1(8);
    HX_MD5_ROUND1(12);
    HX_MD5_ROUND2(0);
    HX_MD5_ROUND2(4);
    HX_MD5_ROUND2(8);
    HX_MD5_ROUND2(12);
    HX_MD5_ROUND3(0);
    HX_MD5_ROUND3(4);
    HX_MD5_ROUND3(8);
    HX_MD5_ROUND3(12);
    HX_MD5_ROUND4(0);
    HX_MD5_ROUND4(4);
    HX_MD5_ROUND4(8);
    HX_MD5_ROUND4(12);
#undef HX_MD5_ROUND1
#undef HX_MD5_ROUND2
#undef HX_MD5_ROUND3
#undef HX_MD5_ROUND4
#undef HX_MD5_STEP

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// MD5 compresses only blocks held in the context's buffer, so the caller's bytes stay untouched.
inline void MD5CompressBuffer(hxMD5Context* context) {
    uint32_t words[16];
    std::memcpy(words, context->buffer, 64);
    MD5Transform(context, words);
}

// Shared by MD4 and MD5: both contexts have the same layout.
template <typename Context>
void AddBitCount(Context* context, uint32_t length) {
    // The count is in bits, split over two words. The shift by 3 loses the top three bits of
    // length, which length >> 29 adds to the high word. A sum below the old low word means it
    // wrapped: from 0xFFFFFFF8, one more byte gives 0 and a carry.
    const uint32_t low = context->count[0];
    context->count[0] = low + (length << 3);
    if (context->count[0] < low) {
        context->count[1]++;
    }
    context->count[1] += length >> 29;
}

template <typename Context, typename Compress>
void FeedBytes(Context* context, const uint8_t* input, uint32_t length, Compress compress) {
    // The number of pending bytes is not stored but derived from the bit count, so it must be read
    // before AddBitCount moves the count on.
    uint32_t index = (context->count[0] >> 3) & 63;
    AddBitCount(context, length);
    uint32_t done = 0;
    const uint32_t room = 64 - index;
    // A buffer that becomes exactly full is compressed at once, so at most 63 bytes stay pending
    // between calls. With 60 pending and 100 new bytes, 4 complete the buffer, 64 are compressed
    // from the input and 32 are kept. A length of 0 is below room and copies nothing.
    if (length >= room) {
        std::memcpy(context->buffer + index, input, room);
        compress(context, context->buffer);
        for (done = room; length - done >= 64; done += 64) {
            compress(context, input + done);
        }
        index = 0;
    }
    // Has to follow the loop: md5Compress copies input blocks into this same buffer and would
    // overwrite a tail stored earlier.
    if (length > done) {
        std::memcpy(context->buffer + index, input + done, length - done);
    }
}

template <typename Context, typename Compress>
void FinishDigest(Context* context, uint8_t digest[16], Compress compress) {
    const uint32_t countLow = context->count[0];
    const uint32_t countHigh = context->count[1];
    uint32_t index = (countLow >> 3) & 63;
    context->buffer[index++] = 0x80;
    // The final block's last 8 bytes hold the bit count. With 55 bytes pending the marker still
    // fits before them; with 56 the index is 57, so this block is zero-filled and compressed, and
    // the count goes into one more block.
    if (index > 56) {
        std::memset(context->buffer + index, 0, 64 - index);
        compress(context, context->buffer);
        index = 0;
    }
    std::memset(context->buffer + index, 0, 56 - index);
    StoreLittle32(context->buffer + 56, countLow);
    StoreLittle32(context->buffer + 60, countHigh);
    compress(context, context->buffer);
    for (int i = 0; i < 4; i++) {
        StoreLittle32(digest + i * 4, context->state[i]);
    }
    // The state is now zero, not the start words, so the context must go through its Init before
    // it takes another message.
    std::memset(static_cast<void*>(context), 0, sizeof(*context));
}

// The block forms set the whole bit count at once and compress straight through the input.
template <typename Context, typename Compress>
uint32_t FoldedBlockDigest(Context* context, const uint8_t* input, uint32_t length, Compress compress) {
    // The caller supplies only the start state. FinishDigest later derives the tail length from
    // this count as length & 63, which matches the bytes copied into the buffer below.
    context->count[0] = length << 3;
    context->count[1] = length >> 29;
    uint32_t done = 0;
    for (; length - done >= 64; done += 64) {
        compress(context, input + done);
    }
    if (length > done) {
        std::memcpy(context->buffer, input + done, length - done);
    }
    uint8_t digest[16];
    FinishDigest(context, digest, compress);
    // Works from the digest bytes because FinishDigest has already cleared context->state.
    return LoadLittle32(digest) ^ LoadLittle32(digest + 4) ^ LoadLittle32(digest + 8) ^ LoadLittle32(digest + 12);
}

const auto md4Compress = [](hxMD4Context* context, const uint8_t* block) { MD4Compress(context->state, block); };

const auto md5Compress = [](hxMD5Context* context, const uint8_t* block) {
    // FeedBytes and FinishDigest also pass the buffer itself, and memcpy between overlapping
    // ranges is undefined.
    if (block != context->buffer) {
        std::memcpy(context->buffer, block, 64);
    }
    MD5CompressBuffer(context);
};

constexpr uint32_t startWords[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

}  // namespace

// ---- CRC-32 ---------------------------------------------------------------------------

void Crc32Init(uint32_t& crc) { crc = 0xFFFFFFFFu; }

// From the initial 0xFFFFFFFF, a zero byte looks up entry 255: 0x2D02EF8D ^ 0x00FFFFFF =
// 0x2DFD1072, which Crc32Final turns into 0xD202EF8D.
void Crc32UpdateByte(uint32_t& crc, uint8_t byte) { crc = crcTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8); }

// zlib's crc32 is the same polynomial with the conditioning folded in: it takes and returns the
// complemented register, so one complement on each side gives the raw register step.
void Crc32Update(uint32_t& crc, const void* data, uint32_t length) {
    // zlib answers a null buffer with its own initial value, which would reset the register;
    // leaving early keeps the register for an empty piece, null or not.
    if (length == 0) return;
    crc = ~static_cast<uint32_t>(::crc32(static_cast<uLong>(~crc), static_cast<const Bytef*>(data), length));
}

// The table form, kept as the reference the zlib step is tested against.
void Crc32UpdateSliced(uint32_t& crc, const void* data, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = crc;
    const auto& t = crcTables;
    while (length >= 16) {
        // The register is four bytes wide, so it enters the first word only.
        const uint32_t w0 = LoadLittle32(p) ^ c;
        const uint32_t w1 = LoadLittle32(p + 4);
        const uint32_t w2 = LoadLittle32(p + 8);
        const uint32_t w3 = LoadLittle32(p + 12);
        // Each byte uses the table numbered by how many bytes follow it in the group of 16: t[15]
        // for the first, t[0] for the last. The separate results can be XORed together because the
        // CRC step is linear.
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
            t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
            t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
            t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        length -= 16;
    }
    // At most 15 bytes are left for the byte-wise step.
    while (length-- > 0) {
        c = crcTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    }
    crc = c;
}

// Complements in place, so a second call would bring back the running register.
void Crc32Final(uint32_t& crc) { crc = ~crc; }

uint32_t Crc32Block(const void* data, uint32_t length) {
    // The same value that Init followed directly by Final gives: ~0xFFFFFFFF.
    if (length == 0) {
        return 0;
    }
    uint32_t crc;
    Crc32Init(crc);
    Crc32Update(crc, data, length);
    Crc32Final(crc);
    return crc;
}

// ---- MD4 ------------------------------------------------------------------------------

void MD4Init(hxMD4Context* context) {
    // A zero count also marks the buffer as empty, so its bytes need no clearing.
    context->count[0] = context->count[1] = 0;
    std::memcpy(context->state, startWords, sizeof(startWords));
}

// The message may come in pieces of differing sizes; the digest depends only on the bytes and
// their order.
void MD4Update(hxMD4Context* context, const void* data, uint32_t length) {
    FeedBytes(context, static_cast<const uint8_t*>(data), length, md4Compress);
}

void MD4Final(hxMD4Context* context, uint8_t digest[16]) { FinishDigest(context, digest, md4Compress); }

// The count is not set here because FoldedBlockDigest writes it. A length of 0 still compresses
// one block of padding, without reading data.
uint32_t BlockChecksumMD4(const void* data, uint32_t length) {
    hxMD4Context context;
    std::memcpy(context.state, startWords, sizeof(startWords));
    return FoldedBlockDigest(&context, static_cast<const uint8_t*>(data), length, md4Compress);
}

// ---- MD5 ------------------------------------------------------------------------------

void MD5Init(hxMD5Context* context) {
    std::memcpy(context->state, startWords, sizeof(startWords));
    context->count[0] = context->count[1] = 0;
}

void MD5Update(hxMD5Context* context, const void* data, uint32_t length) {
    FeedBytes(context, static_cast<const uint8_t*>(data), length, md5Compress);
}

// Advances the state alone. Blocks handed in here directly are absent from count, and so from the
// length that MD5Final appends.
void MD5Transform(hxMD5Context* context, uint32_t block[16]) {
    LittleEndianArray(block, 4, 16);
    MD5Compress(context->state, block);
}

void MD5Final(hxMD5Context* context, uint8_t digest[16]) { FinishDigest(context, digest, md5Compress); }

uint32_t BlockChecksumMD5(const void* data, uint32_t length) {
    hxMD5Context context;
    std::memcpy(context.state, startWords, sizeof(startWords));
    return FoldedBlockDigest(&context, static_cast<const uint8_t*>(data), length, md5Compress);
}
