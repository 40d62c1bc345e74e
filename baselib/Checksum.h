// CRC-32 (ISO 3309 / IEEE 802.3), MD4 (RFC 1320) and MD5 (RFC 1321) as streams over a caller-held
// context, plus one-call block forms; the MD4/MD5 block forms fold the digest into 32 bits.
#pragma once

#include <cstdint>

// Running digest A..D, bit count (low word first) and the pending partial block.
struct hxMD4Context {
    uint32_t state[4];
    uint32_t count[2];
    uint8_t buffer[64];
};

struct hxMD5Context {
    uint32_t state[4];
    uint32_t count[2];
    uint8_t buffer[64];
};

static_assert(sizeof(hxMD4Context) == 88);
static_assert(sizeof(hxMD5Context) == 88);

void Crc32Init(uint32_t& crc);
void Crc32UpdateByte(uint32_t& crc, uint8_t byte);
void Crc32Update(uint32_t& crc, const void* data, uint32_t length);
// The same step through the library's own tables.
void Crc32UpdateSliced(uint32_t& crc, const void* data, uint32_t length);
void Crc32Final(uint32_t& crc);
uint32_t Crc32Block(const void* data, uint32_t length);

void MD4Init(hxMD4Context* context);
void MD4Update(hxMD4Context* context, const void* data, uint32_t length);
void MD4Final(hxMD4Context* context, uint8_t digest[16]);
uint32_t BlockChecksumMD4(const void* data, uint32_t length);

void MD5Init(hxMD5Context* context);
void MD5Update(hxMD5Context* context, const void* data, uint32_t length);
// Brings the block's words into little-endian order in place, then compresses it into the state.
void MD5Transform(hxMD5Context* context, uint32_t block[16]);
void MD5Final(hxMD5Context* context, uint8_t digest[16]);
uint32_t BlockChecksumMD5(const void* data, uint32_t length);
