// The sample decoder over PCM samples built here and Ogg streams encoded here: offsets at each
// rate, silence past the end, the open stream carried between ranges, the pool's low-memory
// rule, and vorbisfile's own float output as the oracle.
#include "sound/SampleDecoder.h"

#include "framework/files/File.h"
#include "sound/SoundCache.h"
#include "sound/WaveFile.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/OggMaker.h"

#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include "sys/Platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class SampleDecoderTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        hxSampleDecoder::Init();   // real-time decoding off here: one 1 MB pool block
    }
    void TearDown() override {
        for (hxSampleDecoder* d : decoders) hxSampleDecoder::Free(d);
        hxSampleDecoder::Shutdown();
        SoundFilesTest::TearDown();
    }
    hxSampleDecoder* NewDecoder() {
        decoders.push_back(hxSampleDecoder::Alloc());
        return decoders.back();
    }
    // A PCM sample over the caller's values.
    static void PointAt(hxSoundSample& s, std::vector<int16_t>& values, int rate, int channels) {
        s.formatTag = hxSoundSample::FORMAT_PCM;
        s.samplesPerSec = rate;
        s.channels = channels;
        s.numSamples = static_cast<int>(values.size());
        s.memSize = s.numSamples * 2;
        s.data = values.data();
        s.purged = false;
    }
    // A compressed sample over the caller's Ogg bytes.
    static void PointAt(hxSoundSample& s, std::string& ogg, int rate, int channels, int values) {
        s.formatTag = hxSoundSample::FORMAT_OGG;
        s.compressed = true;
        s.samplesPerSec = rate;
        s.channels = channels;
        s.numSamples = values;
        s.memSize = static_cast<int>(ogg.size());
        s.data = ogg.data();
        s.purged = false;
    }
    // Every value of the stream as vorbisfile gives it, interleaved, in the 16-bit range.
    static std::vector<float> Oracle(const std::string& ogg) {
        hxFile_Memory file;
        file.SetData(ogg.data(), static_cast<int>(ogg.size()));
        OggVorbis_File vf;
        std::vector<float> out;
        if (OpenOggStream(&file, &vf) < 0) return out;
        const int channels = ov_info(&vf, -1)->channels;
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            const long n = ov_read_float(&vf, &pcm, 4096, &section);
            if (n <= 0) break;
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) out.push_back(pcm[c][i] * 32768.0f);
        }
        ov_clear(&vf);
        return out;
    }
    std::vector<hxSampleDecoder*> decoders;
};

TEST_F(SampleDecoderTest, PcmOffsetsCountAtTheMixerRate) {
    struct Case {
        int rate, channels, offset44k, count44k;
        int firstValue;   // the sample's value that dest[0] holds
        int repeat;       // how often each frame is written
    };
    const Case cases[] = {
        {22050, 1, 1000, 500, 500, 2},
        {11025, 1, 1000, 400, 250, 4},
        {44100, 1, 1000, 300, 1000, 1},
        {22050, 2, 1000, 400, 500, 2},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> values = Ramp(4000);
        hxSoundSample sample;
        PointAt(sample, values, c.rate, c.channels);
        std::vector<float> dest(static_cast<size_t>(c.count44k), -7.0f);
        NewDecoder()->Decode(&sample, c.offset44k, c.count44k, dest.data());
        const int frame = c.channels;
        for (int i = 0; i < c.count44k; ++i) {
            const int f = i / frame / c.repeat;
            const int expected = c.firstValue + f * frame + i % frame;
            ASSERT_EQ(dest[static_cast<size_t>(i)], static_cast<float>(expected)) << c.rate << " ch" << c.channels << " at " << i;
        }
        sample.data = nullptr;
    }
}

TEST_F(SampleDecoderTest, PastTheEndIsSilenceAndAMissingSampleFails) {
    std::vector<int16_t> values = Ramp(100, 1);
    hxSoundSample sample;
    PointAt(sample, values, 44100, 1);
    hxSampleDecoder* decoder = NewDecoder();
    std::vector<float> dest(50, -7.0f);
    decoder->Decode(&sample, 80, 50, dest.data());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(dest[static_cast<size_t>(i)], 81.0f + i);
    for (int i = 20; i < 50; ++i) EXPECT_EQ(dest[static_cast<size_t>(i)], 0.0f) << i;

    // Wholly past the end: the fetch fails and the decoder stays silent until cleared.
    std::fill(dest.begin(), dest.end(), -7.0f);
    decoder->Decode(&sample, 400, 50, dest.data());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](float v) { return v == 0.0f; }));
    decoder->Decode(&sample, 0, 10, dest.data());
    EXPECT_EQ(dest[1], 0.0f);
    decoder->ClearDecoder();
    decoder->Decode(&sample, 0, 10, dest.data());
    EXPECT_EQ(dest[1], 2.0f);
    sample.data = nullptr;
}

// The mixer's PCM channels must not wait while a stream is opened on another thread.
TEST_F(SampleDecoderTest, PcmDecodesWhileAnotherThreadHoldsTheDecoderSection) {
    std::vector<int16_t> values = Ramp(4000);
    hxSoundSample sample;
    PointAt(sample, values, 22050, 1);
    hxSampleDecoder* decoder = NewDecoder();
    std::atomic<bool> held{false}, release{false}, gaveUp{false};
    std::thread holder([&] {
        Sys_LockSection(1);
        held = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gaveUp = !release;
        Sys_UnlockSection(1);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(held.load());
    std::vector<float> dest(400, -7.0f);
    decoder->Decode(&sample, 1000, 400, dest.data());
    // Clearing a PCM decoder has no stream to close either.
    decoder->ClearDecoder();
    release = true;
    holder.join();
    EXPECT_FALSE(gaveUp.load());
    EXPECT_EQ(dest[0], 500.0f);
    EXPECT_EQ(dest[399], 699.0f);
    sample.data = nullptr;
}

// The decode time is the clock given, or without one the elapsed time at 44.1 samples per ms.
TEST_F(SampleDecoderTest, DecodeTimeFollowsTheClock) {
    std::vector<int16_t> values = Ramp(100);
    hxSoundSample sample;
    PointAt(sample, values, 44100, 1);
    hxSampleDecoder* decoder = NewDecoder();
    std::vector<float> dest(10);
    const int64_t before = static_cast<int64_t>(Sys_ElapsedMs()) * 441 / 10;
    decoder->Decode(&sample, 0, 10, dest.data());
    const int64_t after = static_cast<int64_t>(Sys_ElapsedMs()) * 441 / 10;
    // The default clock may lag the fine one by a scheduler tick; 50 ms is far inside any idle span.
    EXPECT_GE(decoder->GetLastDecodeTime(), before - 2205);
    EXPECT_LE(decoder->GetLastDecodeTime(), after);

    SetSampleDecoderClock([] { return 123456; });
    decoder->Decode(&sample, 0, 10, dest.data());
    EXPECT_EQ(decoder->GetLastDecodeTime(), 123456);
    SetSampleDecoderClock(nullptr);
    sample.data = nullptr;
}

TEST_F(SampleDecoderTest, OggMatchesVorbisfileAndContinuesWithoutSeeking) {
    struct Case {
        int channels, rate;
    };
    for (const Case c : {Case{1, 44100}, Case{2, 44100}, Case{1, 22050}}) {
        std::string ogg = MakeOggTone(c.channels, c.rate, 6000);
        const std::vector<float> oracle = Oracle(ogg);
        ASSERT_EQ(static_cast<int>(oracle.size()), 6000 * c.channels);
        hxSoundSample sample;
        PointAt(sample, ogg, c.rate, c.channels, 6000 * c.channels);
        const int repeat = 44100 / c.rate;
        const int range = 2000 * c.channels * repeat;
        std::vector<float> dest(static_cast<size_t>(range * 2));
        hxSampleDecoder* decoder = NewDecoder();
        const int seeksBefore = hxSampleDecoder::SeekCount();
        decoder->Decode(&sample, 0, range, dest.data());
        decoder->Decode(&sample, range, range, dest.data() + range);
        EXPECT_EQ(hxSampleDecoder::SeekCount(), seeksBefore);
        EXPECT_EQ(decoder->GetSample(), &sample);
        for (int i = 0; i < range * 2; ++i) {
            const int frame = i / c.channels / repeat;
            const float expected = oracle[static_cast<size_t>(frame * c.channels + i % c.channels)];
            ASSERT_NEAR(dest[static_cast<size_t>(i)] / 32768.0f, expected / 32768.0f, 1e-6) << i;
        }
        // A range elsewhere seeks once and still agrees.
        const int at = 1000 * c.channels * repeat;
        decoder->Decode(&sample, at, 64, dest.data());
        EXPECT_EQ(hxSampleDecoder::SeekCount(), seeksBefore + 1);
        EXPECT_NEAR(dest[0], oracle[1000 * static_cast<size_t>(c.channels)], 1e-6 * 32768);
        hxSampleDecoder::Free(decoder);
        decoders.pop_back();
    }
}

TEST_F(SampleDecoderTest, OggEndsInSilenceUntilCleared) {
    std::string ogg = MakeOggTone(1, 44100, 1000);
    hxSoundSample sample;
    PointAt(sample, ogg, 44100, 1, 1000);
    hxSampleDecoder* decoder = NewDecoder();
    std::vector<float> dest(2000, -7.0f);
    decoder->Decode(&sample, 0, 2000, dest.data());
    EXPECT_NE(dest[100], 0.0f);
    EXPECT_TRUE(std::all_of(dest.begin() + 1000, dest.end(), [](float v) { return v == 0.0f; }));
    decoder->Decode(&sample, 0, 200, dest.data());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.begin() + 200, [](float v) { return v == 0.0f; }));
    decoder->ClearDecoder();
    EXPECT_EQ(decoder->GetSample(), nullptr);
    decoder->Decode(&sample, 0, 200, dest.data());
    EXPECT_NE(dest[100], 0.0f);
}

TEST_F(SampleDecoderTest, LowPoolMemoryDelaysAStreamWithoutFailingIt) {
    std::string ogg = MakeOggTone(1, 44100, 4000);
    hxSoundSample sample;
    PointAt(sample, ogg, 44100, 1, 4000);
    const int freeBytes = hxSampleDecoder::GetFreeBlockMemory();
    ASSERT_GE(freeBytes, 0xC0000);
    void* hog = DecoderPoolAlloc(freeBytes - 0xC0000 + 4096);
    ASSERT_NE(hog, nullptr);
    ASSERT_LT(hxSampleDecoder::GetFreeBlockMemory(), 0xC0000);
    hxSampleDecoder* decoder = NewDecoder();
    std::vector<float> dest(500, -7.0f);
    decoder->Decode(&sample, 0, 500, dest.data());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(decoder->GetSample(), nullptr);   // nothing opened, nothing failed
    DecoderPoolFree(hog);
    decoder->Decode(&sample, 0, 500, dest.data());
    EXPECT_EQ(decoder->GetSample(), &sample);
    EXPECT_NE(dest[200], 0.0f);
}

// The vorbis libraries take their memory from the decoder pool, for the mixer's streams and the
// wave reader's alike, and give all of it back when the stream closes.
TEST_F(SampleDecoderTest, AnOpenStreamHoldsPoolBlocksUntilItCloses) {
    std::string ogg = MakeOggTone(2, 44100, 6000);
    ASSERT_EQ(hxSampleDecoder::GetNumUsedBlocks(), 0);
    const int freeBefore = hxSampleDecoder::GetFreeBlockMemory();
    hxSoundSample sample;
    PointAt(sample, ogg, 44100, 2, 12000);
    hxSampleDecoder* decoder = NewDecoder();
    std::vector<float> dest(1000);
    decoder->Decode(&sample, 0, 1000, dest.data());
    ASSERT_EQ(decoder->GetSample(), &sample);
    EXPECT_GT(hxSampleDecoder::GetNumUsedBlocks(), 0);
    EXPECT_GT(hxSampleDecoder::GetUsedBlockMemory(), 0);
    EXPECT_LT(hxSampleDecoder::GetFreeBlockMemory(), freeBefore);
    decoder->ClearDecoder();
    EXPECT_EQ(hxSampleDecoder::GetNumUsedBlocks(), 0);
    EXPECT_EQ(hxSampleDecoder::GetUsedBlockMemory(), 0);
    EXPECT_EQ(hxSampleDecoder::GetFreeBlockMemory(), freeBefore);

    // Without real-time decoding the wave reader keeps its stream open while the caller reads.
    TestFileSystem().Put("sound/kept.ogg", ogg);
    hxWaveFile wave;
    hxWaveFormat format;
    ASSERT_EQ(wave.Open("sound/kept.ogg", &format, true), 0);
    EXPECT_EQ(format.formatTag, hxWaveFile::FORMAT_PCM);
    EXPECT_GT(hxSampleDecoder::GetNumUsedBlocks(), 0);
    std::vector<int16_t> values(12000);
    EXPECT_EQ(wave.Read(values.data(), 24000), 24000);
    wave.Close();
    EXPECT_EQ(hxSampleDecoder::GetNumUsedBlocks(), 0);
    EXPECT_EQ(hxSampleDecoder::GetFreeBlockMemory(), freeBefore);
    sample.data = nullptr;
}

// Streams that leave too little of the pool free hold back the next one: it stays silent, not
// failed, and opens once a stream has closed.
TEST_F(SampleDecoderTest, StreamsFillingThePoolHoldBackTheNext) {
    std::string ogg = MakeOggTone(2, 44100, 6000);
    std::vector<hxSoundSample> samples(65);
    std::vector<float> dest(1000, -7.0f);
    size_t opened = 0;
    while (opened < samples.size() - 1 && hxSampleDecoder::GetFreeBlockMemory() >= 0xC0000) {
        PointAt(samples[opened], ogg, 44100, 2, 12000);
        NewDecoder()->Decode(&samples[opened], 0, 1000, dest.data());
        ASSERT_EQ(decoders.back()->GetSample(), &samples[opened]) << opened;
        opened++;
    }
    ASSERT_LT(hxSampleDecoder::GetFreeBlockMemory(), 0xC0000) << "the streams never filled the pool";
    hxSoundSample& next = samples.back();
    PointAt(next, ogg, 44100, 2, 12000);
    hxSampleDecoder* waiting = NewDecoder();
    std::fill(dest.begin(), dest.end(), -7.0f);
    waiting->Decode(&next, 0, 1000, dest.data());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(waiting->GetSample(), nullptr);
    // The last stream to open found enough free, so closing it gives that back.
    decoders[opened - 1]->ClearDecoder();
    ASSERT_GE(hxSampleDecoder::GetFreeBlockMemory(), 0xC0000);
    waiting->Decode(&next, 0, 1000, dest.data());
    EXPECT_EQ(waiting->GetSample(), &next);
    EXPECT_NE(dest[200], 0.0f);
    for (hxSoundSample& s : samples) s.data = nullptr;
}

// A stream opened when the pool has little or nothing left (the wave reader has no free-space
// test) still opens and decodes the same values; what the pool could not give came from the heap
// and goes back there (the leak checker sees it), and the pool keeps only its own blocks.
TEST_F(SampleDecoderTest, AStreamOpensWhenThePoolCannotHoldIt) {
    std::string ogg = MakeOggTone(2, 22050, 8000);
    TestFileSystem().Put("sound/late.ogg", ogg);
    std::vector<int16_t> expected(16000);
    {
        hxWaveFile wave;
        ASSERT_EQ(wave.Open("sound/late.ogg", nullptr, true), 0);
        ASSERT_EQ(wave.Read(expected.data(), 32000), 32000);
    }
    for (const int leftFree : {0, 4096, 40000}) {
        SCOPED_TRACE(leftFree);
        const int freeBytes = hxSampleDecoder::GetFreeBlockMemory();
        void* hog = DecoderPoolAlloc(leftFree == 0 ? freeBytes : freeBytes - leftFree - 64);
        ASSERT_NE(hog, nullptr);
        ASSERT_LE(hxSampleDecoder::GetFreeBlockMemory(), leftFree);
        {
            hxWaveFile wave;
            hxWaveFormat format;
            ASSERT_EQ(wave.Open("sound/late.ogg", &format, true), 0);
            EXPECT_EQ(format.channels, 2);
            EXPECT_EQ(format.samplesPerSec, 22050);
            std::vector<int16_t> values(16000);
            ASSERT_EQ(wave.Read(values.data(), 32000), 32000);
            EXPECT_EQ(values, expected);
        }
        EXPECT_EQ(hxSampleDecoder::GetNumUsedBlocks(), 1);
        DecoderPoolFree(hog);
        EXPECT_EQ(hxSampleDecoder::GetNumUsedBlocks(), 0);
        EXPECT_EQ(hxSampleDecoder::GetFreeBlockMemory(), freeBytes);
    }
}

TEST_F(SampleDecoderTest, GarbageBehindAnOggSampleIsSilence) {
    std::string bytes = "OggS" + std::string(200, '\x5a');
    hxSoundSample sample;
    PointAt(sample, bytes, 44100, 2, 1000);
    std::vector<float> dest(100, -7.0f);
    NewDecoder()->Decode(&sample, 0, 100, dest.data());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(SampleDecoderTest, PoolHooksCountAndKeepContents) {
    const int usedBefore = hxSampleDecoder::GetUsedBlockMemory();
    EXPECT_EQ(DecoderPoolAlloc(0), nullptr);
    EXPECT_EQ(DecoderPoolCalloc(-1, 8), nullptr);
    auto* zeroed = static_cast<uint8_t*>(DecoderPoolCalloc(10, 10));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 100, [](uint8_t b) { return b == 0; }));
    for (int i = 0; i < 100; ++i) zeroed[i] = static_cast<uint8_t>(i);
    auto* grown = static_cast<uint8_t*>(DecoderPoolRealloc(zeroed, 5000));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], i);
    EXPECT_GE(hxSampleDecoder::GetUsedBlockMemory(), usedBefore + 5000);
    EXPECT_EQ(DecoderPoolRealloc(grown, 0), nullptr);   // frees
    EXPECT_EQ(hxSampleDecoder::GetUsedBlockMemory(), usedBefore);
    EXPECT_EQ(hxSampleDecoder::GetNumUsedBlocks(), 0);
    // The pool never grows past its fixed blocks.
    EXPECT_EQ(DecoderPoolAlloc(4 << 20), nullptr);
}

TEST_F(SampleDecoderTest, DecodersComeInBlocksOf64) {
    const int before = hxSampleDecoder::GetNumActiveDecoders();
    for (int i = 0; i < 65; ++i) NewDecoder();
    EXPECT_EQ(hxSampleDecoder::GetNumActiveDecoders(), before + 65);
    EXPECT_EQ(hxSampleDecoder::GetNumTotalDecoders() % 64, 0);
    EXPECT_GE(hxSampleDecoder::GetNumTotalDecoders(), 128);
    for (hxSampleDecoder* d : decoders) hxSampleDecoder::Free(d);
    decoders.clear();
    EXPECT_EQ(hxSampleDecoder::GetNumActiveDecoders(), before);
    // A freed element is handed out again, reset.
    hxSampleDecoder* again = NewDecoder();
    EXPECT_EQ(again->GetSample(), nullptr);
    EXPECT_EQ(again->GetLastDecodeTime(), 0);
}

}  // namespace
