// CRC-32, MD4 and MD5 against the published test suites and against zlib and nettle.
#include "baselib/Checksum.h"

#include <gtest/gtest.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks CRC-32, MD4 and MD5 in one-shot and in incremental use. The helpers run a whole Init,
// Update, Final sequence and turn the 16-byte digest into hex text, or fold a reference digest to
// 32 bits for comparison with the block checksums. Fixed texts come first, then random data with
// fixed seeds is cut into pieces and compared with zlib and nettle. The last tests look at the
// context itself: input left unmodified and the carry in the bit count.
std::string Hex(const uint8_t* digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; i++) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// Hashes the text in a single Update, so splitting plays no part here; the split test further down
// covers that.
std::string MD4Hex(const std::string& text) {
    hxMD4Context context;
    MD4Init(&context);
    MD4Update(&context, text.data(), uint32_t(text.size()));
    uint8_t digest[16];
    MD4Final(&context, digest);
    return Hex(digest);
}

std::string MD5Hex(const std::string& text) {
    hxMD5Context context;
    MD5Init(&context);
    MD5Update(&context, text.data(), uint32_t(text.size()));
    uint8_t digest[16];
    MD5Final(&context, digest);
    return Hex(digest);
}

// Reads the digest as four little-endian words and XORs them. For the empty MD4 digest that is
// 0xE0CFD631 ^ 0x31E96AD1 ^ 0xD7593CB7 ^ 0xC089C0E0 = 0xC6F640B7, the value expected from
// BlockChecksumMD4. Each byte is widened to unsigned before its shift, so << 24 can't run into a
// sign bit.
uint32_t Fold(const uint8_t* d) {
    uint32_t r = 0;
    for (int w = 0; w < 4; w++) {
        r ^= uint32_t(d[w * 4]) | uint32_t(d[w * 4 + 1]) << 8 | uint32_t(d[w * 4 + 2]) << 16 |
             uint32_t(d[w * 4 + 3]) << 24;
    }
    return r;
}

// Keeps the low byte of each generator output. The generator is passed by reference, so successive
// calls continue one sequence, and changing the number of draws changes all data after it.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = uint8_t(rng());
    return bytes;
}

// At 80 bytes this is longer than one 64-byte block, so it makes the digests carry state from one
// block to the next.
const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

}  // namespace

TEST(ChecksumTest, MD4MatchesRfc1320Suite) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {kDigits80.c_str(), "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [text, hex] : cases) {
        EXPECT_EQ(MD4Hex(text), hex) << text;
    }
}

TEST(ChecksumTest, MD5MatchesRfc1321Suite) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {kDigits80.c_str(), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : cases) {
        EXPECT_EQ(MD5Hex(text), hex) << text;
    }
}

TEST(ChecksumTest, PublishedCheckValuesAndFolds) {
    EXPECT_EQ(Crc32Block("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Block("abc", 3), 0x352441C2u);
    // With no data the register keeps its initial 0xFFFFFFFF, and the final inversion turns that
    // into 0.
    EXPECT_EQ(Crc32Block("", 0), 0u);
    uint32_t crc;
    Crc32Init(crc);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    Crc32Update(crc, "x", 0);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    Crc32Final(crc);
    EXPECT_EQ(crc, 0u);

    EXPECT_EQ(BlockChecksumMD4("", 0), 0xC6F640B7u);
    EXPECT_EQ(BlockChecksumMD4("abc", 3), 0x5DA10E2Eu);
    EXPECT_EQ(BlockChecksumMD5("", 0), 0x3B75655Eu);
    EXPECT_EQ(BlockChecksumMD5("abc", 3), 0x275FA452u);
}

TEST(ChecksumTest, CrcMatchesZlibAndByteStepOnRandomSplits) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 200; trial++) {
        // The length may be 0. The vector's data pointer can then be null, for which zlib returns
        // its initial value, 0.
        const auto bytes = RandomBytes(rng, rng() % 5000);
        const uint32_t expected = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
        EXPECT_EQ(bytes.empty() ? 0u : expected, Crc32Block(bytes.data(), uint32_t(bytes.size())));

        uint32_t pieces, bytewise;
        Crc32Init(pieces);
        Crc32Init(bytewise);
        size_t at = 0;
        while (at < bytes.size()) {
            // A piece can be 0 bytes long; the loop then makes no progress for that round, and the
            // empty update must leave the register as it was.
            const size_t n = std::min<size_t>(bytes.size() - at, rng() % 80);
            Crc32Update(pieces, bytes.data() + at, uint32_t(n));
            at += n;
        }
        for (uint8_t b : bytes) Crc32UpdateByte(bytewise, b);
        Crc32Final(pieces);
        Crc32Final(bytewise);
        EXPECT_EQ(pieces, expected);
        EXPECT_EQ(bytewise, expected);
    }
}

// The zlib step and the library's own table step agree with the byte step from any register
// value, for every short length at every start offset and for a few long odd ones.
TEST(ChecksumTest, CrcStepsAgreeAtEveryOffsetAndLength) {
    std::mt19937 rng(77);
    // Must cover the largest read: offset 7 plus length 65537 is 65544 bytes.
    const auto bytes = RandomBytes(rng, 70000);
    // The first value is what Crc32Init sets; the others stand for a register in the middle of a
    // stream, so a step may not assume a fresh start.
    const uint32_t starts[] = {0xFFFFFFFFu, 0u, 0x12345678u};
    const size_t longLengths[] = {255, 4097, 65537};
    for (uint32_t start : starts) {
        // Eight consecutive start addresses cover each alignment modulo 8, which matters to code
        // that reads several bytes at once.
        for (size_t offset = 0; offset < 8; offset++) {
            std::vector<size_t> lengths;
            for (size_t n = 0; n <= 70; n++) lengths.push_back(n);
            for (size_t n : longLengths) lengths.push_back(n);
            for (size_t n : lengths) {
                // All three registers begin equal, and the byte-by-byte one serves as the
                // reference for the other two.
                uint32_t viaZlib = start, sliced = start, bytewise = start;
                Crc32Update(viaZlib, bytes.data() + offset, uint32_t(n));
                Crc32UpdateSliced(sliced, bytes.data() + offset, uint32_t(n));
                for (size_t i = 0; i < n; i++) Crc32UpdateByte(bytewise, bytes[offset + i]);
                ASSERT_EQ(viaZlib, bytewise) << "start " << start << " offset " << offset << " length " << n;
                ASSERT_EQ(sliced, bytewise) << "start " << start << " offset " << offset << " length " << n;
            }
        }
    }
    uint32_t crc = 0xABCDEF01u;
    Crc32Update(crc, nullptr, 0);   // nothing to read: the register is left alone
    EXPECT_EQ(crc, 0xABCDEF01u);
}

// Lengths around the one- and two-block finishes, fed in pieces of the sizes that cross block edges.
TEST(ChecksumTest, DigestsMatchNettleForEveryLengthAndSplit) {
    std::mt19937 rng(99);
    // MD4 and MD5 padding needs one marker byte and eight length bytes, so 55 bytes still finish
    // in one 64-byte block (55 + 1 + 8) while 56 need a second. 63, 64 and 65 lie around the block
    // edge, and 0 selects random piece sizes.
    const uint32_t pieceSizes[] = {0, 1, 55, 56, 63, 64, 65};
    for (uint32_t length = 0; length <= 300; length++) {
        const auto bytes = RandomBytes(rng, length);
        uint8_t want4[16], want5[16];
        md4_ctx n4;
        md4_init(&n4);
        // In this nettle interface the length comes before the data pointer.
        md4_update(&n4, length, bytes.data());
        md4_digest(&n4, 16, want4);
        md5_ctx n5;
        md5_init(&n5);
        md5_update(&n5, length, bytes.data());
        md5_digest(&n5, 16, want5);

        EXPECT_EQ(BlockChecksumMD4(bytes.data(), length), Fold(want4)) << length;
        EXPECT_EQ(BlockChecksumMD5(bytes.data(), length), Fold(want5)) << length;

        for (uint32_t step : pieceSizes) {
            hxMD4Context c4;
            hxMD5Context c5;
            MD4Init(&c4);
            MD5Init(&c5);
            uint32_t at = 0;
            while (at < length) {
                // The last piece is cut to what remains. Step 0 draws 1 to 130 bytes each time,
                // never 0, so the loop always advances. For length 0 the loop is skipped and Final
                // directly follows Init.
                const uint32_t n = std::min(length - at, step == 0 ? 1 + uint32_t(rng() % 130) : step);
                MD4Update(&c4, bytes.data() + at, n);
                MD5Update(&c5, bytes.data() + at, n);
                // An empty update between two pieces must not disturb a partly filled block.
                MD4Update(&c4, bytes.data(), 0);
                at += n;
            }
            uint8_t got4[16], got5[16];
            MD4Final(&c4, got4);
            MD5Final(&c5, got5);
            EXPECT_EQ(Hex(got4), Hex(want4)) << length << " step " << step;
            EXPECT_EQ(Hex(got5), Hex(want5)) << length << " step " << step;

            // Final must leave the whole context zeroed, so it can't be used again without a new
            // Init. That is why the contexts are set up afresh for each step.
            const hxMD4Context zero4{};
            const hxMD5Context zero5{};
            EXPECT_EQ(std::memcmp(&c4, &zero4, sizeof(c4)), 0);
            EXPECT_EQ(std::memcmp(&c5, &zero5, sizeof(c5)), 0);
        }
    }
}

TEST(ChecksumTest, MD5LeavesCallersBytesUntouched) {
    std::mt19937 rng(7);
    // 1000 bytes are 15 whole blocks and 40 more, so both the block path and the buffered
    // remainder are run. The one-shot call and the incremental one are checked together by the
    // comparison at the end.
    const auto bytes = RandomBytes(rng, 1000);
    auto copy = bytes;
    BlockChecksumMD5(copy.data(), uint32_t(copy.size()));
    hxMD5Context c;
    MD5Init(&c);
    MD5Update(&c, copy.data(), uint32_t(copy.size()));
    EXPECT_EQ(copy, bytes);
}

// The bit count carries into the high word (wrapping low word, plus length >> 29).
TEST(ChecksumTest, BitCountCarriesIntoHighWord) {
    hxMD5Context c;
    MD5Init(&c);
    // Writing the counter directly reaches the wrap without hashing the 512 MB that 2^32 bits
    // would take.
    c.count[0] = 0xFFFFFFF8u;  // one byte short of wrapping
    MD5Update(&c, "ab", 2);
    // Two bytes add 16 bits: 0xFFFFFFF8 + 16 is 2^32 + 8, so 8 stays in the low word and 1 moves
    // to the high word.
    EXPECT_EQ(c.count[0], 8u);
    EXPECT_EQ(c.count[1], 1u);
    hxMD4Context d;
    MD4Init(&d);
    d.count[0] = 0xFFFFFF00u;
    MD4Update(&d, "abcdefghijklmnopqrstuvwxyzabcdefghijk", 37);
    // 37 bytes are 296 bits, and the low word started 256 below the wrap, which leaves 40.
    EXPECT_EQ(d.count[0], 37u * 8 - 256);
    EXPECT_EQ(d.count[1], 1u);
}
