// The compressors: exact encodings of small inputs, round trips over memory and bit-message
// files, block and buffer boundaries, reads past the end, ratios, and damaged streams.
#include "framework/Compressor.h"

#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/files/File.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Names the five coders so that one loop can run the same check over them. Alloc turns a value
// into a compressor and KindName labels a failure with it, so a new value needs a case in both
// switches.
enum class Kind { None, ZeroRun, Huffman, LZSS, LZW };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::None: return "None";
        case Kind::ZeroRun: return "ZeroRun";
        case Kind::Huffman: return "Huffman";
        case Kind::LZSS: return "LZSS";
        case Kind::LZW: return "LZW";
    }
    return "?";
}

// The factories return raw pointers; wrapping them here gives each test sole ownership. A kind
// outside the switch gives null, which the callers use without a check.
std::unique_ptr<hxCompressor> Alloc(Kind kind) {
    switch (kind) {
        case Kind::None: return std::unique_ptr<hxCompressor>(hxCompressor::AllocNone());
        case Kind::ZeroRun: return std::unique_ptr<hxCompressor>(hxCompressor::AllocRunLength_ZeroBased());
        case Kind::Huffman: return std::unique_ptr<hxCompressor>(hxCompressor::AllocHuffman());
        case Kind::LZSS: return std::unique_ptr<hxCompressor>(hxCompressor::AllocLZSS());
        case Kind::LZW: return std::unique_ptr<hxCompressor>(hxCompressor::AllocLZW());
    }
    return nullptr;
}

// A memory file that has received nothing may have a null data pointer. It becomes an empty
// vector, so the cases with no output compare like the others.
Bytes FileBytes(hxFile_Memory& file) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return p ? Bytes(p, p + file.Length()) : Bytes();
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Calls of the sizes in chunks, cycling; an empty list is one call for everything.
template <typename Fn>
void InChunks(int total, const std::vector<int>& chunks, Fn&& fn) {
    // This branch also keeps the modulo below from dividing by zero. It calls fn once even for a
    // total of 0, so an empty input still gets a Write of no bytes, while with a chunk list a
    // total of 0 makes no call.
    if (chunks.empty()) {
        fn(0, total);
        return;
    }
    for (int at = 0, i = 0; at < total; i++) {
        // The last call is cut to what is left. With chunks 1, 2, 3, 4093 and a total of 10 the
        // calls are (0,1), (1,2), (3,3) and (6,4). The sizes must be positive, or the position
        // would not advance.
        const int n = std::min(chunks[i % chunks.size()], total - at);
        fn(at, n);
        at += n;
    }
}

// The order matters: Init ties the coder to the file, and FinishCompress must come before the
// bytes are taken, because bits and blocks still pending reach the file only then. Each Write must
// report the full count it was given.
Bytes Compress(Kind kind, int wordLength, const Bytes& in, const std::vector<int>& chunks = {}) {
    hxFile_Memory file;
    auto c = Alloc(kind);
    c->Init(&file, true, wordLength);
    InChunks(int(in.size()), chunks, [&](int at, int n) { EXPECT_EQ(c->Write(in.data() + at, n), n); });
    c->FinishCompress();
    return FileBytes(file);
}

// The output vector has exactly the size asked for, so a write past it is caught.
Bytes Decompress(Kind kind, int wordLength, const Bytes& z, int size, const std::vector<int>& chunks = {}) {
    hxFile_Memory file;
    file.SetData(reinterpret_cast<const char*>(z.data()), int(z.size()));
    auto c = Alloc(kind);
    c->Init(&file, false, wordLength);
    Bytes out(size);
    InChunks(size, chunks, [&](int at, int n) {
        // Each read gets its own buffer of exactly n zeroed bytes, so bytes the decoder does not
        // store come out as zero. The returned count is ignored, since a zero-run read can report
        // more than n and a damaged stream may deliver less.
        Bytes part(n);
        c->Read(part.data(), n);
        std::copy(part.begin(), part.end(), out.begin() + at);
    });
    return out;
}

// The standard fixes the sequence mt19937 gives for a seed, so a failing input can be made again
// from its size and seed alone.
Bytes Random(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// Text with long repeats and a few changed letters.
Bytes Repetitive(int n, uint32_t seed) {
    static const char phrase[] = "the player picks up the shotgun; the player fires the shotgun at the imp\n";
    std::mt19937 rng(seed);
    Bytes b(n);
    // The 73 characters repeat without the terminating zero, which the -1 leaves out. About one
    // byte in 97 has bit 0x20 flipped, turning 'a' (0x61) into 'A' (0x41) and a space into a zero
    // byte, so the matches break now and then.
    for (int i = 0; i < n; i++) b[i] = uint8_t(phrase[i % (sizeof(phrase) - 1)] ^ (rng() % 97 == 0 ? 0x20 : 0));
    return b;
}

// Mostly zeros with a few small values, like a delta-coded network payload.
Bytes Sparse(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    // The nonzero bytes are 1 to 7, so they fit in three bits; about ten bytes in eleven are zero.
    for (auto& x : b) x = rng() % 11 == 0 ? uint8_t(rng() % 7 + 1) : 0;
    return b;
}

// Exposes the bit stream's cursors and coders to the tests.
class BitStreamProbe : public hxCompressor_BitStream {
public:
    using hxCompressor_BitStream::InitCompress;
    using hxCompressor_BitStream::InitDecompress;
    using hxCompressor_BitStream::ReadBits;
    using hxCompressor_BitStream::UnreadBits;
    using hxCompressor_BitStream::WriteBits;
    using hxCompressor_BitStream::readByte;
    using hxCompressor_BitStream::readBit;
    using hxCompressor_BitStream::readTotalBytes;
    using hxCompressor_BitStream::writeByte;
    using hxCompressor_BitStream::writeTotalBytes;
};

// Opens the count of input bytes taken so far, which shows when a block is compressed as opposed
// to merely buffered.
class LZSSProbe : public hxCompressor_LZSS {
public:
    using hxCompressor_LZSS::readTotalBytes;
};

// Reads LZSS tokens independently of the decoder: literals and (distance, length field) pairs.
struct LZSSToken {
    bool match;
    int value;     // the literal, or the distance
    // The match length in words less the shortest match allowed, so 0 stands for three words when
    // words are 8 bits. It stays 0 for a literal.
    int lengthField;
};

// The stream has no end mark, and its padding bits would parse as further literals. The loop
// therefore stops by words: numWords must be the number of words that were compressed.
std::vector<LZSSToken> ParseLZSS(const Bytes& z, int wordLength, int numWords) {
    std::vector<LZSSToken> tokens;
    size_t bit = 0;
    // Takes n bits, least significant first, and moves the shared bit position on. Bits past the
    // end read as zero, so a stream that is too short gives wrong tokens and not a read out of
    // range.
    auto get = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; i++, bit++) {
            if (bit / 8 < z.size() && (z[bit / 8] >> (bit % 8)) & 1) v |= 1 << i;
        }
        return v;
    };
    // This is the smallest number of words that holds more than 16 bits. A match costs 1 + 11 + 5
    // = 17 bits. Eight-bit words give 24 / 8 = 3, three-bit words 19 / 3 = 6, twelve-bit words 28
    // / 12 = 2.
    const int minMatch = (wordLength + 16) / wordLength;
    for (int words = 0; words < numWords;) {
        LZSSToken t{};
        t.match = get(1) != 0;
        if (t.match) {
            // Eleven bits put the furthest distance at 2047 words.
            t.value = get(11);
            t.lengthField = get(5);
            words += t.lengthField + minMatch;
        } else {
            t.value = get(wordLength);
            words++;
        }
        tokens.push_back(t);
    }
    return tokens;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(CompressorTest, KnownEncodings) {
    // The streams are spelled out as bytes because a round trip cannot notice a change made to
    // both the encoder and the decoder. A failure here means that data stored earlier would no
    // longer decode.
    Bytes zeros256(256, 0);
    struct Case {
        Kind kind;
        int wordLength;
        Bytes in;
        Bytes out;
    } cases[] = {
        // A run of three zeros is 00 02; ending on a word boundary adds the final run 00 FF.
        {Kind::ZeroRun, 8, {0x41, 0, 0, 0, 0x42}, {0x41, 0x00, 0x02, 0x42, 0x00, 0xFF}},
        {Kind::ZeroRun, 8, zeros256, {0x00, 0xFF, 0x00, 0xFF}},
        // Words 7, 7, 3 (two real bits and a zero): no final run.
        {Kind::ZeroRun, 3, {0xFF}, {0xFF, 0x00}},
        {Kind::ZeroRun, 8, {}, {}},
        // The first byte goes raw, most significant bit first; then one bit for the leaf.
        {Kind::Huffman, 8, {0x41}, {0x82}},
        {Kind::Huffman, 8, {0x41, 0x41}, {0x82, 0x01}},
        {Kind::Huffman, 8, {}, {}},
        // Three literals, then two matches of distance 3 and three words.
        {Kind::LZSS, 8, Text("abcabcabc"), {0xC2, 0x88, 0x19, 0x3B, 0x00, 0x70, 0x00, 0x00}},
        {Kind::LZSS, 8, {}, {}},
        // Codes 97, 256, 97 in 9 bits.
        {Kind::LZW, 8, Text("aaaa"), {0x61, 0x00, 0x86, 0x01}},
        // Nothing written: the pending code is -1, nine one bits.
        {Kind::LZW, 8, {}, {0xFF, 0x01}},
        {Kind::None, 8, Text("abc"), Text("abc")},
    };
    // The trace for "aaaa" under LZW: the first 'a' is held, the second sends 97 and defines 256
    // as "aa", the third extends the held string to 256, the fourth sends 256 and holds 97, and
    // FinishCompress sends that 97.
    for (const Case& c : cases) {
        EXPECT_EQ(Compress(c.kind, c.wordLength, c.in), c.out) << KindName(c.kind) << " of " << c.in.size();
    }
}

TEST(CompressorTest, LZSSTokensOfAbcabcabc) {
    const Bytes z = Compress(Kind::LZSS, 8, Text("abcabcabc"));
    const auto tokens = ParseLZSS(z, 8, 9);
    ASSERT_EQ(tokens.size(), 5u);
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(tokens[i].match);
        EXPECT_EQ(tokens[i].value, "abc"[i]);
    }
    // Six letters remain after the literals, all at distance 3. One match of six would read words
    // it is itself producing, so the coder sends two matches of three.
    for (int i = 3; i < 5; i++) {
        EXPECT_TRUE(tokens[i].match);
        EXPECT_EQ(tokens[i].value, 3);
        EXPECT_EQ(tokens[i].lengthField, 0);
    }
}

TEST(CompressorTest, BitStreamPacksLeastSignificantFirst) {
    hxFile_Memory file;
    BitStreamProbe bits;
    bits.Init(&file, true, 8);
    const uint8_t none = 0;
    // The values go straight to WriteBits, so the stream needs no input of its own and a length of
    // 0 will do.
    bits.InitCompress(&none, 0);
    // The 5 (101) fills bits 0 to 2 and the 1 lands in bit 3, giving 1101, or 0x0D. The four
    // unused high bits of the byte are zero.
    bits.WriteBits(5, 3);
    bits.WriteBits(1, 1);
    bits.FinishCompress();
    EXPECT_EQ(FileBytes(file), (Bytes{0x0D}));

    // Values of every width come back, across the buffer's refill.
    hxFile_Memory many;
    BitStreamProbe out;
    out.Init(&many, true, 8);
    out.InitCompress(&none, 0);
    std::mt19937 rng(3);
    std::vector<std::pair<int, int>> written;
    for (int i = 0; i < 40000; i++) {
        const int n = 1 + int(rng() % 32);
        // Width 32 has its own branch because shifting a 32-bit value by 32 is undefined. Such
        // values may be negative as int, and ReadBits has to return the same int.
        const int v = int(n == 32 ? rng() : rng() & ((1u << n) - 1));
        out.WriteBits(v, n);
        written.push_back({v, n});
    }
    out.FinishCompress();
    // Makes sure the stream really outgrew one buffer; without it a larger buffer would leave the
    // refill untested. The widths average 16.5 bits, so 40000 values take about 82500 bytes.
    ASSERT_GT(many.Length(), hxCompressor_BitStream::BUFFER_SIZE);
    many.MakeReadOnly();
    BitStreamProbe in;
    in.Init(&many, false, 8);
    uint8_t sink[1];
    // ReadBits hands its values back as results, so the decompressing side needs only a token
    // output buffer.
    in.InitDecompress(sink, 1);
    for (size_t i = 0; i < written.size(); i++) ASSERT_EQ(in.ReadBits(written[i].second), written[i].first) << i;
}

TEST(CompressorTest, BitStreamReadsZerosPastTheEndAndUnreadsToTheStart) {
    BitStreamProbe bits;
    bits.Init(nullptr, true, 8);
    // The second byte is 0xFF and lies outside the stated length, so a read that ignores the
    // length would show ones where zeros are expected.
    const uint8_t in[2] = {0xA5, 0xFF};
    bits.InitCompress(in, 1);  // only the first byte is input
    EXPECT_EQ(bits.ReadBits(4), 0x5);
    EXPECT_EQ(bits.ReadBits(12), 0xA);  // four real bits, eight zeros past the end
    EXPECT_EQ(bits.readByte, 2);
    EXPECT_EQ(bits.readBit, 0);
    EXPECT_EQ(bits.ReadBits(8), 0);
    EXPECT_EQ(bits.ReadBits(3), 0);
    // readByte also counts the byte in progress. After 4 + 12 + 8 + 3 = 27 bits, three bytes are
    // used up and three bits of a fourth are taken, hence 4 and 3. The cursor moves on past the
    // end as it does inside the input.
    EXPECT_EQ(bits.readByte, 4);
    EXPECT_EQ(bits.readBit, 3);
    EXPECT_EQ(bits.ReadBits(0), 0);

    // Only 27 bits were read, so stepping back 1000 has to stop at the start and not go negative.
    // The next read then sees the first byte again.
    bits.UnreadBits(1000);
    EXPECT_EQ(bits.readByte, 0);
    EXPECT_EQ(bits.readBit, 0);
    EXPECT_EQ(bits.ReadBits(8), 0xA5);
    // Stepping back three bits inside a byte leaves its top three to be read again: 0xA5 is
    // 10100101, whose top three bits are 101, or 5.
    bits.UnreadBits(3);
    EXPECT_EQ(bits.ReadBits(3), 0x5);
}

TEST(CompressorTest, BitStreamNeverStoresPastTheCallersOutput) {
    BitStreamProbe bits;
    bits.Init(nullptr, false, 8);
    // The array is larger than the length passed to InitDecompress. The two 0xEE bytes are guards:
    // a store past the limit changes one of them and stays inside the array.
    uint8_t out[4] = {0, 0, 0xEE, 0xEE};
    bits.InitDecompress(out, 2);
    bits.WriteBits(0x3FF, 10);
    bits.WriteBits(0x7F, 7);   // one bit more than the two bytes hold
    bits.WriteBits(0xFF, 8);
    bits.WriteBits(0x1, 1);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(out[3], 0xEE);
    // 26 bits were written: the counters went on as if they had been stored.
    EXPECT_EQ(bits.writeByte, 4);
}

TEST(CompressorTest, CompareBitsAgreesWithBitByBit) {
    std::mt19937 rng(11);
    Bytes a = Random(300, 1);
    Bytes b = a;
    // At most 40 of the 2400 bits differ, so comparisons of a and b at equal offsets usually run
    // over many bytes before they stop.
    for (int i = 0; i < 40; i++) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
    auto bit = [](const Bytes& s, int i) { return (s[i >> 3] >> (i & 7)) & 1; };
    for (int trial = 0; trial < 3000; trial++) {
        const int o1 = int(rng() % 1200);
        // On odd trials both offsets lie in the same byte, and about one time in eight they are
        // equal. Two unrelated random offsets would mostly differ within a few bits and seldom
        // reach long comparisons.
        const int o2 = trial % 2 ? (o1 & ~7) | int(rng() % 8) : int(rng() % 1200);  // aligned pairs too
        // Offsets stay below 1200 and maxBits below 600, so the furthest bit touched is 1199 + 599
        // - 1 = 1797, well within the 2400 bits of either array. The result can be 0, which must
        // give 0.
        const int maxBits = int(rng() % std::min<size_t>(2400 - std::max(o1, o2), 600));
        const Bytes& second = trial % 3 ? b : a;
        int expected = 0;
        while (expected < maxBits && bit(a, o1 + expected) == bit(second, o2 + expected)) expected++;
        // The result is the number of equal bits before the first difference, or maxBits when
        // there is none.
        ASSERT_EQ(hxCompressor_BitStream::CompareBits(a.data(), o1, second.data(), o2, maxBits), expected)
            << o1 << " " << o2 << " " << maxBits;
    }
    EXPECT_EQ(hxCompressor_BitStream::CompareBits(a.data(), 5, a.data(), 5, 0), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(CompressorTest, ZeroRunDecoderCountsTheCutFinalRun) {
    const Bytes z{0x41, 0x00, 0x02, 0x42, 0x00, 0xFF};
    hxFile_Memory file;
    file.SetData(reinterpret_cast<const char*>(z.data()), int(z.size()));
    auto c = Alloc(Kind::ZeroRun);
    c->Init(&file, false, 8);
    Bytes out(5);
    EXPECT_EQ(c->Read(out.data(), 5), 261);  // the five bytes and the 256 dropped zeros
    EXPECT_EQ(out, (Bytes{0x41, 0, 0, 0, 0x42}));
}

TEST(CompressorTest, RoundTrips) {
    struct Input {
        const char* name;
        Bytes bytes;
    };
    const Input inputs[] = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"one zero", {0}},
        {"zeros", Bytes(70000, 0)},
        {"random", Random(70000, 7)},
        {"text", Repetitive(70000, 8)},
        {"sparse", Sparse(70000, 9)},
    };
    // The last three sizes lie just below, at and just above 65536, and the 70000-byte inputs are
    // long enough to need a second call for each. The empty list moves everything in one call.
    const std::vector<int> chunkings[] = {{}, {1, 2, 3, 4093}, {65535}, {65536}, {65537}};
    for (Kind kind : {Kind::None, Kind::ZeroRun, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
        for (const Input& input : inputs) {
            for (const auto& chunks : chunkings) {
                SCOPED_TRACE(testing::Message() << KindName(kind) << " " << input.name << " in chunks of "
                                                << (chunks.empty() ? 0 : chunks[0]));
                const Bytes z = Compress(kind, 8, input.bytes, chunks);
                // Zero-run streams end each Write with a run the matching Read consumes.
                const std::vector<int> reads = kind == Kind::ZeroRun ? chunks : std::vector<int>{4096, 1, 65535};
                // For the other kinds the read sizes have nothing to do with the write sizes, so a
                // decoder must be able to stop inside a match, string or block and carry on in the
                // next call.
                ASSERT_EQ(Decompress(kind, 8, z, int(input.bytes.size()), reads), input.bytes);
            }
        }
    }
}

TEST(CompressorTest, RoundTripsAcrossBlockSizes) {
    // These sizes sit around 32768, around 65535 and 65536, and around 131070, which is twice
    // 65535. At them a block or buffer is exactly full, one short, or one over.
    for (int size : {32767, 32768, 65534, 65535, 65536, 65537, 131070, 131071, 200000}) {
        const Bytes text = Repetitive(size, uint32_t(size));
        const Bytes noise = Random(size, uint32_t(size));
        for (Kind kind : {Kind::Huffman, Kind::LZSS, Kind::LZW}) {
            SCOPED_TRACE(testing::Message() << KindName(kind) << " " << size);
            ASSERT_EQ(Decompress(kind, 8, Compress(kind, 8, text), size), text);
            // Noise hardly compresses, so the output fills its buffer about as fast as the input.
            // With 1000 bytes a write and 777 a read, block ends fall in the middle of calls, at
            // different places on each side.
            ASSERT_EQ(Decompress(kind, 8, Compress(kind, 8, noise, {1000}), size, {777}), noise);
        }
        ASSERT_EQ(Decompress(Kind::ZeroRun, 8, Compress(Kind::ZeroRun, 8, noise), size), noise);
    }
}

// Words that do not fill the last byte of the input: every bit of it must come back.
TEST(CompressorTest, WordCodersKeepTheLastByteForAnyWordLength) {
    // With 3-bit words a single byte splits into words of 3, 3 and 2 real bits, so the last word
    // is partly past the end. Lengths 12 and 16 have words larger than the whole one-byte input.
    for (int wordLength : {1, 2, 3, 4, 5, 7, 8, 12, 16}) {
        for (int size : {1, 2, 3, 9, 100, 4099}) {
            SCOPED_TRACE(testing::Message() << "word length " << wordLength << ", " << size << " bytes");
            const Bytes data = size < 100 ? Random(size, 3) : Repetitive(size, 4);
            // One-bit words make two hash chains: slow by design.
            if (wordLength > 1 || size <= 100) {
                ASSERT_EQ(Decompress(Kind::LZSS, wordLength, Compress(Kind::LZSS, wordLength, data), size), data);
            }
            // Sparse returns the same bytes for the same size and seed, so the second call serves
            // as the expected value.
            ASSERT_EQ(Decompress(Kind::ZeroRun, wordLength, Compress(Kind::ZeroRun, wordLength, Sparse(size, 5)), size),
                      Sparse(size, 5));
        }
    }
}

TEST(CompressorTest, ZeroRunOverBitMessageFiles) {
    // As the network channel does: one payload per message, three-bit words.
    for (int size : {1, 17, 400, 1200}) {
        const Bytes payload = Sparse(size, uint32_t(size));
        uint8_t storage[2000];
        hxBitMsg msg;
        msg.Init(storage, sizeof(storage));
        msg.BeginWriting();
        {
            // This scope ends the writing file and its compressor before the message is switched
            // to reading.
            hxFile_BitMsg file(msg);
            auto c = Alloc(Kind::ZeroRun);
            c->Init(&file, true, 3);
            ASSERT_EQ(c->Write(payload.data(), size), size);
            c->FinishCompress();
        }
        // A single byte cannot shrink: any output at all takes at least one byte of the message.
        if (size > 1) {
            EXPECT_LT(msg.curSize, size);
        }
        msg.BeginReading();
        // The cast selects the constructor for a const message, the one used here for reading.
        hxFile_BitMsg file(static_cast<const hxBitMsg&>(msg));
        auto c = Alloc(Kind::ZeroRun);
        c->Init(&file, false, 3);
        Bytes out(size);
        // The decoder counts the words it decoded beyond the size, so the result can exceed size;
        // only size bytes are compared.
        EXPECT_GE(c->Read(out.data(), size), size);
        EXPECT_EQ(out, payload);
    }
}

// The zero-run coder written bit by bit from its rules, without any fast path: a stream of
// tokens over bit positions, input bits past the end reading as zero.
struct ZeroRunModel {
    // The word length in bits. It is also the width of a run's count, so one token covers at most
    // 1 << w zero words.
    int w;
    std::vector<int> bits;   // the output stream, one entry a bit
    // Input bytes consumed over all Write calls, including imagined zero bytes past the end of
    // each.
    int readTotal = 0;

    static int Bit(const Bytes& in, int64_t p) { return p < int64_t(in.size()) * 8 ? (in[size_t(p >> 3)] >> (p & 7)) & 1 : 0; }
    static int Word(const Bytes& in, int64_t p, int w) {
        int v = 0;
        for (int k = 0; k < w; k++) v |= Bit(in, p + k) << k;
        return v;
    }
    void Put(int value, int n) {
        for (int k = 0; k < n; k++) bits.push_back((value >> k) & 1);
    }
    // The loop body runs before its condition is tested, so an empty input would still produce a
    // run; callers have to skip empty pieces. It repeats while the position, rounded up to bytes,
    // has not passed the end. Stopping exactly on the end therefore takes one more pass, which
    // finds only zeros and writes a full run.
    void Write(const Bytes& in) {
        const int64_t end = int64_t(in.size()) * 8;
        int64_t pos = 0;
        do {
            const int word = Word(in, pos, w);
            pos += w;
            if (word != 0) {
                Put(word, w);
                continue;
            }
            int n = 0;
            // The count is stored less one in w bits, so a run stops at 1 << w words: 8 for
            // three-bit words, 256 for eight-bit words. Longer stretches of zeros become several
            // runs.
            while (n < (1 << w)) {
                n++;
                const int next = Word(in, pos, w);
                pos += w;
                if (next != 0) break;
            }
            Put(0, w);
            Put(n - 1, w);
            // The search reads one word too far: the nonzero word that ended the run, or the word
            // after a full run. Stepping back leaves it for the next token. For 41 00 00 00 42 the
            // run stores 3 - 1 = 2 and 42 is read again.
            pos -= w;
        } while ((pos + 7) / 8 <= int64_t(in.size()));
        (void)end;
        // For those five bytes the position stops at 40 bits, still within the input, so a final
        // run of 256 words follows and 5 + 256 = 261 bytes are counted. One 0xFF byte in three-bit
        // words ends at bit 9 and counts as 2.
        readTotal += int((pos + 7) / 8);
    }
    Bytes Finish() const {
        Bytes out((bits.size() + 7) / 8);
        for (size_t i = 0; i < bits.size(); i++) out[i >> 3] |= uint8_t(bits[i] << (i & 7));
        return out;
    }
    // Decodes reads of the given sizes in turn; the returned counts of each read.
    static std::vector<int> Read(const Bytes& z, int w, const std::vector<int>& sizes, Bytes& out) {
        std::vector<int> counts;
        int64_t pos = 0;
        for (int size : sizes) {
            // Starts empty for each read: what one read decodes beyond its size is dropped and not
            // passed to the next. Reads of other sizes than the writes can therefore lose or shift
            // data.
            std::vector<int> got;
            // Mirrors the condition in Write: decoding goes on until the output has passed the
            // requested size. That is how a read consumes the final run of the matching write and
            // leaves the position at the start of the next one.
            do {
                const int word = Word(z, pos, w);
                pos += w;
                if (word != 0) {
                    for (int k = 0; k < w; k++) got.push_back((word >> k) & 1);
                } else {
                    const int count = Word(z, pos, w) + 1;
                    pos += w;
                    got.insert(got.end(), size_t(count * w), 0);
                }
            } while ((int64_t(got.size()) + 7) / 8 <= size);
            Bytes piece(size_t(size), 0);
            for (size_t i = 0; i < got.size() && i < size_t(size) * 8; i++) piece[i >> 3] |= uint8_t(got[i] << (i & 7));
            out.insert(out.end(), piece.begin(), piece.end());
            // Counts everything decoded, including the bits cut from the piece, so it is larger
            // than the size asked for.
            counts.push_back(int((got.size() + 7) / 8));
        }
        return counts;
    }
};

TEST(CompressorTest, ZeroRunAgreesWithABitByBitModel) {
    std::mt19937 rng(77);
    for (int round = 0; round < 300; round++) {
        const int w = 1 + int(rng() % 5);
        const int pieces = 1 + int(rng() % 3);
        std::vector<Bytes> inputs;
        ZeroRunModel model{w, {}};
        hxFile_Memory file;
        auto c = Alloc(Kind::ZeroRun);
        c->Init(&file, true, w);
        int total = 0;
        for (int i = 0; i < pieces; i++) {
            const int size = int(rng() % (round < 200 ? 80 : 3000));
            Bytes in(size_t(size), 0);
            const unsigned density = 1 + rng() % 8;   // from all set to nearly all zero
            for (auto& b : in) b = rng() % density == 0 ? uint8_t(rng()) : 0;
            // The model would write a run for an empty piece, while the coder writes nothing for a
            // Write of no bytes, so such pieces go to neither.
            if (size == 0) continue;
            model.Write(in);
            ASSERT_EQ(c->Write(in.data(), size), size);
            inputs.push_back(in);
            total += size;
        }
        c->FinishCompress();
        SCOPED_TRACE(testing::Message() << "round " << round << ", word length " << w << ", " << total << " bytes");
        const Bytes z = FileBytes(file);
        ASSERT_EQ(z, model.Finish());
        // With no input the ratio would be a division of zero by zero, and there is nothing to
        // read back.
        if (total == 0) continue;
        const double outBytes = double(z.size());
        // The ratio is the share of the input saved, in percent, and goes negative when the output
        // is larger. The model's count is used because the coder includes the words past the end
        // of each piece.
        EXPECT_FLOAT_EQ(c->GetCompressionRatio(), float((model.readTotal - outBytes) * 100.0 / model.readTotal));

        // Read back in one piece and in a few.
        Bytes plain;
        for (const Bytes& in : inputs) plain.insert(plain.end(), in.begin(), in.end());
        // The second list halves the total, whatever the sizes of the writes were. A total of 1
        // would give a first read of 0 bytes and is skipped.
        for (const std::vector<int>& sizes : {std::vector<int>{total}, std::vector<int>{total / 2, total - total / 2}}) {
            if (sizes.front() == 0) continue;
            Bytes expected;
            const std::vector<int> counts = ZeroRunModel::Read(z, w, sizes, expected);
            hxFile_Memory source;
            source.SetData(reinterpret_cast<const char*>(z.data()), int(z.size()));
            auto d = Alloc(Kind::ZeroRun);
            d->Init(&source, false, w);
            Bytes got;
            for (size_t i = 0; i < sizes.size(); i++) {
                Bytes part(size_t(sizes[i]));
                ASSERT_EQ(d->Read(part.data(), sizes[i]), counts[i]) << "read " << i;
                got.insert(got.end(), part.begin(), part.end());
            }
            ASSERT_EQ(got, expected);
            // Only one read over one write must return the input itself. With several writes, or a
            // split read, final runs and dropped words shift the data, so the decoder is compared
            // with the model alone.
            if (sizes.size() == 1 && pieces == 1) {
                EXPECT_EQ(got, plain);
            }
        }
    }
}

TEST(CompressorTest, LZSSMatchesStayInTheWindowAndUnderTheLengthCap) {
    Bytes data(3000, 'a');
    const Bytes text = Repetitive(5000, 2);
    data.insert(data.end(), text.begin(), text.end());
    const Bytes z = Compress(Kind::LZSS, 8, data);
    // The position in the input. Words are 8 bits here, so it also indexes bytes.
    int words = 0;
    int longest = 0;
    for (const LZSSToken& t : ParseLZSS(z, 8, int(data.size()))) {
        if (t.match) {
            const int length = t.lengthField + 3;
            ASSERT_GE(t.value, length) << "a match copies only words before it";
            ASSERT_LE(t.value, 2047);
            // Five bits could hold 31, but the encoder stops at 30, which makes the longest match
            // 30 + 3 = 33 words.
            ASSERT_LE(t.lengthField, 30);
            for (int j = 0; j < length; j++) ASSERT_EQ(data[words + j], data[words + j - t.value]);
            words += length;
            longest = std::max(longest, length);
        } else {
            ASSERT_EQ(t.value, data[words]);
            words++;
        }
    }
    EXPECT_EQ(words, int(data.size()));
    // The 3000 equal letters offer far longer matches, so the cap must be reached exactly.
    EXPECT_EQ(longest, 33);
}

TEST(CompressorTest, LZSSCompressesWholeBlocksAsTheyFill) {
    for (int size : {65534, 65535, 65536}) {
        hxFile_Memory file;
        auto c = std::make_unique<LZSSProbe>();  // too large for the stack
        c->Init(&file, true, 8);
        const Bytes data = Random(size, 1);
        c->Write(data.data(), size);
        // A block is 65535 bytes. With 65534 written nothing has been compressed yet; with 65536
        // one block is done and a single byte waits for FinishCompress, which brings the count to
        // the full size.
        EXPECT_EQ(c->readTotalBytes, size >= 65535 ? 65535 : 0) << size;
        c->FinishCompress();
        EXPECT_EQ(c->readTotalBytes, size);
    }
}

// Independent model of the code stream: string table in a map, widths as the rules give them.
TEST(CompressorTest, LZWCodeWidthsAndRestartAgainstAModel) {
    // Random bytes seldom repeat a known string, so nearly each one sends a code and the table
    // fills quickly, forcing the restart. The long stretches of 'x' then build long strings.
    Bytes data = Random(30000, 12);
    for (int i = 0; i < 30000; i++) data.push_back(uint8_t(i % 200 < 150 ? 'x' : i));  // long strings
    std::vector<std::pair<int, int>> codes;  // (code, width)
    std::map<std::pair<int, int>, int> table;
    int nextCode = 256, bits = 9, w = -1, restarts = 0;
    for (uint8_t k : data) {
        if (w == -1) {
            w = k;
            continue;
        }
        auto it = table.find({w, k});
        if (it != table.end()) {
            w = it->second;
            continue;
        }
        codes.push_back({w, bits});
        // The code above is recorded with its width before this test may widen it. At nextCode 512
        // the width goes from 9 to 10 and the new entry is still added. At 4096 it would become
        // 13, so the table is emptied, the width returns to 9 and that entry is not added.
        if (nextCode == (1 << bits) && ++bits > 12) {
            table.clear();
            nextCode = 256;
            bits = 9;
            restarts++;
        } else {
            table[{w, k}] = nextCode++;
        }
        w = k;
    }
    codes.push_back({w, bits});
    ASSERT_GE(restarts, 1);
    // Code number i is sent while nextCode is 256 + i. Number 256 thus meets nextCode 512 and
    // still goes out in 9 bits; the next is the first with 10.
    EXPECT_EQ(codes[256].second, 9);
    EXPECT_EQ(codes[257].second, 10);

    Bytes expected;
    int bit = 0;
    for (auto [code, width] : codes) {
        for (int i = 0; i < width; i++, bit++) {
            if (bit % 8 == 0) expected.push_back(0);
            expected.back() |= uint8_t(((code >> i) & 1) << (bit % 8));
        }
    }
    // Alternating writes of 1 and 999 bytes cut strings in two, so the held string has to survive
    // from one Write to the next.
    const Bytes z = Compress(Kind::LZW, 8, data, {1, 999});
    EXPECT_EQ(z, expected);
    EXPECT_EQ(Decompress(Kind::LZW, 8, z, int(data.size()), {5000}), data);
}

TEST(CompressorTest, HuffmanSendsWholeBytesOncePastHalfTheBuffer) {
    hxFile_Memory file;
    auto c = Alloc(Kind::Huffman);
    c->Init(&file, true, 8);
    const uint8_t zero = 0;
    c->Write(&zero, 1);
    // Every further zero costs one bit: the 32769th whole byte triggers the first transfer.
    int writes = 0;
    // The limit on writes ends the loop if the file never grows.
    while (file.Length() == 0 && writes < 300000) {
        c->Write(&zero, 1);
        writes++;
    }
    EXPECT_EQ(file.Length(), 32769);
    // The first zero took 8 bits raw and the others one bit each, so 32769 whole bytes need 32769
    // * 8 - 8 = 262144 further writes.
    EXPECT_EQ(writes, 32769 * 8 - 8);
    c->Write(&zero, 1);
    c->FinishCompress();  // the one bit left over fills one more byte
    EXPECT_EQ(file.Length(), 32770);
}

// ---------------------------------------------------------------------------------------------

TEST(CompressorTest, ReadsPastTheEnd) {
    const Bytes data = Repetitive(1000, 6);
    Bytes more(5000);
    // LZW stops where the codes stop.
    {
        const Bytes z = Compress(Kind::LZW, 8, data);
        hxFile_Memory file;
        file.SetData(reinterpret_cast<const char*>(z.data()), int(z.size()));
        auto c = Alloc(Kind::LZW);
        c->Init(&file, false, 8);
        EXPECT_EQ(c->Read(more.data(), 5000), 1000);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), more.begin()));
        // Once the codes have run out, a later read keeps returning 0 and does not start over.
        EXPECT_EQ(c->Read(more.data(), 10), 0);
    }
    // LZSS and zero-run fill up with what zero bits decode to; Huffman stops a byte past the end.
    for (Kind kind : {Kind::LZSS, Kind::ZeroRun, Kind::Huffman}) {
        const Bytes z = Compress(kind, 8, data);
        hxFile_Memory file;
        file.SetData(reinterpret_cast<const char*>(z.data()), int(z.size()));
        auto c = Alloc(kind);
        c->Init(&file, false, 8);
        const int got = c->Read(more.data(), 5000);
        if (kind == Kind::Huffman) {
            EXPECT_GE(got, 1000);
            // Up to 7 padding bits and 8 bits past the end may still decode. At one bit or more
            // for each byte that is at most 15 extra bytes, inside this bound.
            EXPECT_LE(got, 1016);
        } else {
            EXPECT_GE(got, 5000) << KindName(kind);
        }
        EXPECT_TRUE(std::equal(data.begin(), data.end(), more.begin())) << KindName(kind);
    }
}

TEST(CompressorTest, CompressionRatios) {
    const Bytes data = Sparse(100000, 3);
    for (Kind kind : {Kind::ZeroRun, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
        hxFile_Memory file;
        auto c = Alloc(kind);
        c->Init(&file, true, 8);
        // Both byte counts are still 0, so the percentage is 0 divided by 0.
        EXPECT_TRUE(std::isnan(c->GetCompressionRatio())) << "nothing moved yet";
        c->Write(data.data(), int(data.size()));
        c->FinishCompress();
        const int out = file.Length();
        if (kind != Kind::ZeroRun) {  // its read count includes the words past the end
            EXPECT_NEAR(c->GetCompressionRatio(), (100000.0 - out) * 100.0 / 100000.0, 1e-3) << KindName(kind);
        }

        file.MakeReadOnly();
        auto d = Alloc(kind);
        d->Init(&file, false, 8);
        Bytes back(data.size());
        d->Read(back.data(), int(back.size()));
        const float ratio = d->GetCompressionRatio();
        // Only loose limits are checked on this side, because a decoder's counts may include bytes
        // beyond the data, as with zero runs.
        EXPECT_GT(ratio, 0.0f) << KindName(kind);
        EXPECT_LT(ratio, 100.0f) << KindName(kind);
    }
    auto none = Alloc(Kind::None);
    EXPECT_EQ(none->GetCompressionRatio(), 0.0f);

    // Byte counts of large streams do not overflow on the way to a percentage.
    BitStreamProbe big;
    big.Init(nullptr, true, 8);
    // Multiplying the 27000000 bytes saved by 100 gives 2.7 billion, more than a 32-bit int holds,
    // so the multiplication must be done in a wider or floating type.
    big.readTotalBytes = 30000000;
    big.writeTotalBytes = 3000000;
    EXPECT_FLOAT_EQ(big.GetCompressionRatio(), 90.0f);
}

TEST(CompressorTest, WrongDirectionMovesNothing) {
    for (Kind kind : {Kind::None, Kind::ZeroRun, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
        SCOPED_TRACE(KindName(kind));
        hxFile_Memory file;
        auto c = Alloc(kind);
        c->Init(&file, true, 8);
        uint8_t buffer[16] = {1, 2, 3};
        EXPECT_EQ(c->Read(buffer, 16), 0);
        EXPECT_EQ(c->Write(buffer, 0), 0);
        EXPECT_EQ(c->Write(buffer, -1), 0);
        // Finishing an unused stream can still produce output: LZW sends its pending code as two
        // bytes. The decompressing half below therefore starts from a valid, possibly empty
        // stream.
        c->FinishCompress();
        const Bytes written = FileBytes(file);

        hxFile_Memory source;
        source.SetData(reinterpret_cast<const char*>(written.data()), int(written.size()));
        auto d = Alloc(kind);
        d->Init(&source, false, 8);
        EXPECT_EQ(d->Write(buffer, 16), 0);
        EXPECT_EQ(d->Read(buffer, 0), 0);
        d->FinishCompress();  // a decompressing stream has nothing to finish
        // A position of 0 shows that neither Init nor the calls above took anything from the
        // source.
        EXPECT_EQ(source.Tell(), 0);
    }
}

TEST(CompressorTest, FileOperationsForwardToTheWrappedFile) {
    auto c = Alloc(Kind::LZW);
    // Before Init there is no file to forward to: names come back as empty strings, numbers as 0,
    // and the flush calls do nothing.
    EXPECT_STREQ(c->GetName(), "");
    EXPECT_STREQ(c->GetFullPath(), "");
    EXPECT_EQ(c->Length(), 0);
    EXPECT_EQ(c->Tell(), 0);
    EXPECT_EQ(c->Timestamp(), 0u);
    EXPECT_EQ(c->GetFile(), nullptr);
    c->Flush();
    c->ForceFlush();

    hxFile_Memory file("demos/one.demo");
    c->Init(&file, true, 8);
    EXPECT_EQ(c->GetFile(), &file);
    EXPECT_STREQ(c->GetName(), "demos/one.demo");
    EXPECT_STREQ(c->GetFullPath(), file.GetFullPath());
    const Bytes data = Random(70000, 2);
    c->Write(data.data(), int(data.size()));
    // Asked before FinishCompress, so both numbers cover only what the coder has already handed to
    // the file, not what it still holds.
    EXPECT_EQ(c->Length(), file.Length());
    EXPECT_EQ(c->Tell(), file.Tell());

    // Clears earlier messages, so the last error found below must come from these two calls.
    TestCommon().Clear();
    EXPECT_THROW(c->Seek(0, FS_SEEK_SET), hxException);
    EXPECT_THROW(c->Rewind(), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "cannot seek on hxCompressor");
}

TEST(CompressorTest, TypedValuesThroughACompressor) {
    // ZeroRun is not in this list: its reads must match the sizes of its writes, and here the
    // typed calls choose those sizes.
    for (Kind kind : {Kind::None, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
        hxFile_Memory file;
        auto c = Alloc(kind);
        c->Init(&file, true, 8);
        for (int i = 0; i < 2000; i++) {
            c->WriteInt(i * 977);
            c->WriteString("frame");
            c->WriteFloat(float(i) * 0.25f);
        }
        c->FinishCompress();
        file.MakeReadOnly();
        auto d = Alloc(kind);
        d->Init(&file, false, 8);
        for (int i = 0; i < 2000; i++) {
            int value = 0;
            hxStr text;
            float f = 0;
            d->ReadInt(value);
            d->ReadString(text);
            d->ReadFloat(f);
            ASSERT_EQ(value, i * 977) << KindName(kind);
            ASSERT_STREQ(text.Text(), "frame");
            // Quarter steps in this range are exact in a float, so the values can be compared for
            // equality.
            ASSERT_EQ(f, float(i) * 0.25f);
        }
    }
}

// What is pending goes out once; a second FinishCompress adds nothing.
TEST(CompressorTest, SecondFinishCompressWritesNothing) {
    const Bytes data = Repetitive(3001, 5);
    // LZW, which sends a pending code even when nothing was written, is not in this list.
    for (Kind kind : {Kind::ZeroRun, Kind::Huffman, Kind::LZSS}) {
        hxFile_Memory file;
        auto c = Alloc(kind);
        c->Init(&file, true, 8);
        c->Write(data.data(), int(data.size()));
        c->FinishCompress();
        const int length = file.Length();
        c->FinishCompress();
        EXPECT_EQ(file.Length(), length) << KindName(kind);
    }
}

// A factory's object without Init has no file: writes go nowhere, and nothing breaks.
TEST(CompressorTest, FactoryObjectsWorkBeforeInit) {
    const Bytes data = Repetitive(5000, 4);
    for (Kind kind : {Kind::None, Kind::ZeroRun, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
        auto c = Alloc(kind);
        // Without a file, None has nowhere to put the bytes and reports 0, while the coders report
        // the input they have taken in.
        const int expected = kind == Kind::None ? 0 : 5000;
        EXPECT_EQ(c->Write(data.data(), 5000), expected) << KindName(kind);
        c->FinishCompress();
        EXPECT_EQ(c->GetFile(), nullptr);
    }
}

TEST(CompressorTest, InitStartsAFreshStream) {
    const Bytes a = Repetitive(3000, 1);
    const Bytes b = Random(3000, 2);
    for (Kind kind : {Kind::ZeroRun, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
        auto c = Alloc(kind);
        hxFile_Memory first;
        c->Init(&first, true, 8);
        c->Write(a.data(), int(a.size()));
        c->FinishCompress();
        hxFile_Memory second;
        // The same object is used again, so strings, code statistics or bits left from the first
        // stream would show up in the second. The comparison is with a compressor that has never
        // seen other data.
        c->Init(&second, true, 8);
        c->Write(b.data(), int(b.size()));
        c->FinishCompress();
        EXPECT_EQ(FileBytes(second), Compress(kind, 8, b)) << KindName(kind);
    }
}

// Arbitrary bytes decode to something without touching memory outside the output.
TEST(CompressorTest, DamagedStreamsStayInBounds) {
    std::mt19937 rng(21);
    for (int trial = 0; trial < 60; trial++) {
        // One trial in three keeps these random bytes, which may be none at all. The others
        // replace them with a real LZW or LZSS stream, so the damage hits data that decodes well
        // up to that point.
        Bytes z = Random(int(rng() % 3000), uint32_t(trial));
        if (trial % 3 == 0) z = Compress(Kind::LZW, 8, Repetitive(20000, trial));
        if (trial % 3 == 1) z = Compress(Kind::LZSS, 8, Repetitive(20000, trial));
        for (int i = 0; i < 20 && !z.empty(); i++) z[rng() % z.size()] ^= uint8_t(rng());
        // Each decoder gets each stream, including those another coder made. Zero-run also goes
        // through word lengths 1 to 16 as the trials advance.
        for (Kind kind : {Kind::ZeroRun, Kind::Huffman, Kind::LZSS, Kind::LZW}) {
            const int wordLength = kind == Kind::ZeroRun ? 1 + trial % 16 : 8;
            const int size = 1 + int(rng() % 70000);
            const Bytes out = Decompress(kind, wordLength, z, size, {int(1 + rng() % 40000)});
            // Decompress fixes this size before decoding, so what is really exercised is that each
            // read ends and keeps within its exactly sized buffer.
            ASSERT_EQ(int(out.size()), size);
        }
    }
}
