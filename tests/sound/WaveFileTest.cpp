// The wave reader over small RIFF files built here: the formats it hands out, the chunk walk, and
// files whose sizes lie.
#include "sound/WaveFile.h"

#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Low byte first, as RIFF stores its numbers, and the shifts make this hold whatever the host's
// own byte order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
// A negative claimedSize means the body's true length. The parameter is 64 bits wide so that a
// claim of 0xFFFFFFFF stays positive and is written as given instead of being taken for the
// default. No pad byte is added after an odd body; the caller appends it.
std::string Chunk(const char* id, const std::string& body, int64_t claimedSize = -1) {
    std::string s(id, 4);
    Put32(s, claimedSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimedSize));
    return s + body;
}
// The fields fill 16 bytes, and size then pads or cuts the record: 18 leaves two bytes of 7 after
// the fields, 14 drops the bits per sample.
std::string FormatBody(int tag, int channels, int rate, int bits, int size = 16) {
    std::string s;
    Put16(s, static_cast<uint16_t>(tag));
    Put16(s, static_cast<uint16_t>(channels));
    Put32(s, static_cast<uint32_t>(rate));
    Put32(s, static_cast<uint32_t>(rate * channels * bits / 8));
    Put16(s, static_cast<uint16_t>(channels * bits / 8));
    Put16(s, static_cast<uint16_t>(bits));
    s.resize(static_cast<size_t>(size), '\x07');   // extra bytes, or a cut record
    return s;
}
// Sample values 0, 1, -2, 3, -4 ... as 16-bit little-endian.
std::string Samples(int count) {
    // Odd positions are positive and even ones negative, so a lost sign, swapped bytes or a
    // shifted start shows up. Value 2 is -2, stored as FE FF.
    std::string s;
    for (int i = 0; i < count; ++i) Put16(s, static_cast<uint16_t>(static_cast<int16_t>(i % 2 ? i : -i)));
    return s;
}
std::string Riff(const std::string& chunks) {
    std::string s = "RIFF";
    // The RIFF size counts the four bytes of "WAVE" and the chunks, but not the eight bytes before
    // them.
    Put32(s, static_cast<uint32_t>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}
// values counts 16-bit numbers over all channels together, not per channel, and the data stays
// 16-bit even when bits says 8.
std::string Wave(int channels, int rate, int bits, int values) {
    return Riff(Chunk("fmt ", FormatBody(1, channels, rate, bits)) + Chunk("data", Samples(values)));
}

class WaveFileTest : public ::testing::Test {
protected:
    void SetUp() override { TestFileSystem().Clear(); }
    // A test's local readers are destroyed before this runs, so a reader whose destructor left its
    // file open fails here.
    void TearDown() override { EXPECT_EQ(TestFileSystem().openFiles, 0); }
};

TEST_F(WaveFileTest, OpensPcmFormatsAndReadsTheirSamples) {
    struct Case {
        int channels, rate, bits, values;
    };
    const Case cases[] = {{1, 11025, 16, 10}, {2, 22050, 16, 8}, {1, 44100, 16, 6}, {2, 44100, 16, 4},
                          {1, 22050, 8, 6},   {3, 22050, 16, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.rate << "Hz " << c.bits << "bit");
        TestFileSystem().Put("sound/t.wav", Wave(c.channels, c.rate, c.bits, c.values), 77);
        hxWaveFile wave;
        hxWaveFormat format;
        // Filled with a non-zero pattern first, so the zero expected in reserved below must have
        // been written by Open.
        std::memset(format.reserved, 0x55, sizeof(format.reserved));
        ASSERT_EQ(wave.Open("sound/t.wav", &format), 0);
        EXPECT_EQ(format.formatTag, 1);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.samplesPerSec, c.rate);
        EXPECT_EQ(format.bitsPerSample, c.bits);
        EXPECT_EQ(format.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(format.extraSize, 0);
        EXPECT_EQ(format.reserved[9], 0);
        // Samples are counted as two-byte values across the channels: three channels with 9 values
        // give 9, not 3, and the 8-bit case still gives 6 for its 12 bytes.
        EXPECT_EQ(wave.SampleCount(), c.values);
        EXPECT_EQ(wave.ByteSize(), 2 * c.values);
        // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header put the first
        // sample at 44.
        EXPECT_EQ(wave.DataStart(), 44);
        EXPECT_EQ(wave.Timestamp(), 77u);
        // Four more values than the file holds, preset to 99: the read asks for all of them, and
        // the first spare one must come back untouched.
        std::vector<int16_t> got(static_cast<size_t>(c.values) + 4, 99);
        int bytesRead = -5;
        EXPECT_EQ(wave.Read(got.data(), 2 * (c.values + 4), &bytesRead), 2 * c.values);
        EXPECT_EQ(bytesRead, 2 * c.values);
        for (int i = 0; i < c.values; ++i) EXPECT_EQ(got[i], i % 2 ? i : -i);
        EXPECT_EQ(got[c.values], 99);
        // Back to the first sample.
        ASSERT_EQ(wave.ResetFile(), 0);
        int16_t first[2] = {};
        // The read above left the cursor at the end, so four bytes holding values 0 and 1 can only
        // come after a real rewind.
        EXPECT_EQ(wave.Read(first, 4), 4);
        EXPECT_EQ(first[1], 1);
    }
}

TEST_F(WaveFileTest, ChunkWalkAndLyingSizes) {
    const std::string fmt = Chunk("fmt ", FormatBody(1, 1, 22050, 16));
    const std::string data = Chunk("data", Samples(8));
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        // Zero in the rows that fail to open, where it is not looked at.
        int byteSize;   // when opened
    };
    std::string cutData = Riff(fmt + Chunk("data", Samples(8), 0xFFFFFFF0u));
    // An overlong size is treated differently by chunk: for the data chunk it is cut to the bytes
    // present, for the format chunk or one skipped ahead of it the open fails. 0x80000004 would be
    // negative as a signed 32-bit number, so it checks that such a size cannot move the walk
    // backwards.
    const Case cases[] = {
        {"list chunk before and after the format", Riff(Chunk("LIST", "abcdef") + fmt + Chunk("LIST", "xy") + data), 0,
         16},
        {"format chunk with extra bytes", Riff(Chunk("fmt ", FormatBody(1, 1, 22050, 16, 18)) + data), 0, 16},
        {"data size past the end is cut", cutData, 0, 16},
        {"data size all ones is cut", Riff(fmt + Chunk("data", Samples(3), 0xFFFFFFFFu)), 0, 6},
        {"format chunk of 14 bytes", Riff(Chunk("fmt ", FormatBody(1, 1, 22050, 16, 14)) + data), -1, 0},
        {"format tag 3", Riff(Chunk("fmt ", FormatBody(3, 1, 22050, 32)) + data), -1, 0},
        {"no format chunk", Riff(Chunk("LIST", "abcd") + data), -1, 0},
        {"header chunk size past the end", Riff(Chunk("LIST", "abcd", 0x7FFFFFF0) + fmt + data), -1, 0},
        {"header chunk size with the top bit", Riff(Chunk("LIST", "abcd", 0x80000004u) + fmt + data), -1, 0},
        {"format size past the end", Riff(Chunk("fmt ", FormatBody(1, 1, 22050, 16), 0xFFFFFFFFu)), -1, 0},
        {"no data chunk", Riff(fmt + Chunk("LIST", "abcd")), -1, 0},
        {"data size cut off", Riff(fmt) + "data\x10", -1, 0},
        {"not RIFF", "RIFX" + Riff(fmt + data).substr(4), -1, 0},
        {"not WAVE", Riff(fmt + data).replace(8, 4, "AVI "), -1, 0},
        {"truncated header", "RIFF\x10\0\0", -1, 0},
        {"format record cut short", Riff(Chunk("fmt ", FormatBody(1, 1, 22050, 16)).substr(0, 18)), -1, 0},
        {"empty file", "", -1, 0},
        {"Ogg bytes read as RIFF", "OggS\0\x02\0\0\0\0\0\0\0\0", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFileSystem().Put("sound/c.wav", c.bytes);
        hxWaveFile wave;
        EXPECT_EQ(wave.Open("sound/c.wav"), c.result);
        // A successful open holds the file until the reader goes; a refused one must have closed
        // it already.
        EXPECT_EQ(TestFileSystem().openFiles, c.result == 0 ? 1 : 0);
        if (c.result != 0) continue;
        EXPECT_EQ(wave.ByteSize(), c.byteSize);
        std::vector<uint8_t> buffer(64, 0xEE);
        EXPECT_EQ(wave.Read(buffer.data(), 64), c.byteSize);   // never reads past the data chunk
    }
    hxWaveFile missing;
    EXPECT_EQ(missing.Open("sound/none.wav"), -1);
    EXPECT_EQ(missing.Open(nullptr), -1);
}

// A tool that writes metadata (a LIST/INFO title "door sound data") puts it before the samples;
// odd-sized chunks carry a pad byte. The samples are found by the chunk walk, not by the text.
TEST_F(WaveFileTest, TheSamplesAreTheDataChunksWhateverOtherChunksHold) {
    const std::string fmt = Chunk("fmt ", FormatBody(1, 1, 22050, 16));
    std::string info = "INFO";
    // The explicit length keeps the terminating zero, making 16 bytes, an even body without
    // padding.
    info += Chunk("INAM", std::string("door sound data\0", 16));
    // The pad byte follows the chunk but is not in its size of 5. With it the list body is 4 + 24
    // + 14 = 42 bytes, so the LIST chunk itself needs none.
    info += Chunk("ISFT", std::string("tool\0", 5)) + '\0';   // odd: padded
    std::string piped = Riff(fmt + Chunk("LIST", info) + Chunk("data", Samples(6), 0xFFFFFFFFu));
    // Offset 4 is the RIFF size, which Open must not rely on; the data chunk's size is all ones
    // too, so the end of the file decides that there are 6 values.
    piped.replace(4, 4, "\xFF\xFF\xFF\xFF");   // a pipe's writer knows no sizes
    struct Case {
        const char* what;
        std::string bytes;
        int values;
    };
    // In the second row the 3-byte chunk and its pad end at 12 + 8 + 3 + 1 = 24; a walk that
    // forgot the pad would look for the format chunk one byte early.
    const Case cases[] = {
        {"title holding the word data", Riff(fmt + Chunk("LIST", info) + Chunk("data", Samples(6))), 6},
        {"odd chunk before the format", Riff(Chunk("junk", "abc") + '\0' + fmt + Chunk("data", Samples(5))), 5},
        {"odd chunk with data in its bytes", Riff(fmt + Chunk("note", "data\x04\0\0\0xyzzy") + '\0' +
                                                  Chunk("data", Samples(4))), 4},
        {"written to a pipe", piped, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFileSystem().Put("sound/m.wav", c.bytes);
        hxWaveFile wave;
        ASSERT_EQ(wave.Open("sound/m.wav"), 0);
        EXPECT_EQ(wave.SampleCount(), c.values);
        std::vector<int16_t> got(static_cast<size_t>(c.values) + 2, 99);
        EXPECT_EQ(wave.Read(got.data(), 2 * (c.values + 2)), 2 * c.values);
        for (int i = 0; i < c.values; ++i) EXPECT_EQ(got[i], i % 2 ? i : -i) << i;
    }
    // The word alone, with no chunk of that name, is no data.
    TestFileSystem().Put("sound/n.wav", Riff(fmt + Chunk("LIST", info)));
    hxWaveFile none;
    EXPECT_EQ(none.Open("sound/n.wav"), -1);
}

TEST_F(WaveFileTest, OggNameIsReadAsRiffUnlessAllowed) {
    TestFileSystem().Put("sound/o.ogg", Wave(1, 22050, 16, 4));
    hxWaveFile wave;
    EXPECT_EQ(wave.Open("sound/o.ogg", nullptr, false), 0);   // RIFF bytes behind an Ogg name
    wave.Close();
    // The same name now holds bytes that begin like an Ogg stream. With the last argument false
    // they are still read as RIFF, and so refused.
    TestFileSystem().Put("sound/o.ogg", std::string("OggS\0\x02", 6) + std::string(40, '\0'));
    EXPECT_EQ(wave.Open("sound/o.ogg", nullptr, false), -1);
}

TEST_F(WaveFileTest, MemoryReadsStopAtTheEnd) {
    std::vector<uint8_t> pcm(2000);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so a small slip of the cursor changes the
    // byte compared.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
    hxWaveFormat format;
    format.channels = 2;
    format.samplesPerSec = 44100;
    hxWaveFile wave;
    ASSERT_EQ(wave.OpenFromMemory(pcm.data(), 2000, &format), 0);
    EXPECT_TRUE(wave.FromMemory());
    EXPECT_EQ(wave.Format().channels, 2);
    EXPECT_EQ(wave.SampleCount(), 1000);
    std::vector<uint8_t> out(1400);
    EXPECT_EQ(wave.Read(out.data(), 1400), 1400);
    int bytesRead = 0;
    // 1400 of the 2000 bytes are gone, so a request for 1000 yields the last 600, and out[599] is
    // byte 1999.
    EXPECT_EQ(wave.Read(out.data(), 1000, &bytesRead), 600);
    EXPECT_EQ(bytesRead, 600);
    EXPECT_EQ(out[599], pcm[1999]);
    // Reading at the end gives 0, which callers can tell from the -1 for a null buffer or a closed
    // reader below.
    EXPECT_EQ(wave.Read(out.data(), 10), 0);   // the cursor sits at the end
    ASSERT_EQ(wave.ResetFile(), 0);
    EXPECT_EQ(wave.Read(out.data(), 3), 3);
    EXPECT_EQ(out[2], pcm[2]);
    EXPECT_EQ(wave.Read(nullptr, 3), -1);
    wave.Close();
    EXPECT_EQ(wave.Read(out.data(), 3), -1);
}

}  // namespace
