// The sample cache over files in the test file system: one sample per name whatever its case,
// slashes or extension, the WAV/Ogg choice, the default beep for every refused file, the 22 kHz
// down-sample, the fetch window, voice-over folders and level-load purging.
#include "sound/SoundCache.h"

#include "framework/MemInfo.h"
#include "sound/SampleDecoder.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/OggMaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the sample cache against files placed in the test file system, then inspects the samples it
// hands back, along with the recorded warnings and printed text. The fixture builds a cache after
// the base set-up and destroys it before the base tear-down. The cache owns its samples, so their
// pointers last no longer than it does. Tests whose cases reuse a file name replace the cache
// between cases, because a sample already loaded would otherwise answer for the next one. Tests
// that expand Ogg data start and shut down the decoder themselves.
class SoundCacheTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        cache = std::make_unique<hxSoundCache>();
    }
    void TearDown() override {
        cache.reset();
        SoundFilesTest::TearDown();
    }
    // Valid for PCM samples that are not purged: a compressed sample's data is Ogg bytes, and a
    // purged one has none. The pointer must be fetched again after a purge, reload or expansion.
    static const int16_t* Values(const hxSoundSample* s) { return static_cast<const int16_t*>(s->data); }
    std::unique_ptr<hxSoundCache> cache;
};

TEST_F(SoundCacheTest, OneLowerCaseSamplePerNameWhateverItsExtension) {
    TestFileSystem().Put("sound/doors/a.wav", MakeWave(1, 22050, 16, Ramp(10)));
    hxSoundSample* s = cache->FindSound("SOUND\\Doors\\A.WAV");
    EXPECT_STREQ(s->name.Text(), "sound/doors/a.wav");
    EXPECT_FALSE(s->defaultSound);
    EXPECT_EQ(s->numSamples, 10);
    EXPECT_EQ(cache->FindSound("sound/doors/a.ogg"), s);
    EXPECT_EQ(cache->FindSound("sound/doors/a"), s);
    EXPECT_EQ(cache->NumSamples(), 1);
    EXPECT_EQ(cache->GetObject(0), s);
    // Valid indices run from 0 to Num() - 1, so these two lookups sit just outside either end and
    // must give null.
    EXPECT_EQ(cache->GetObject(-1), nullptr);
    EXPECT_EQ(cache->GetObject(cache->Num()), nullptr);
    EXPECT_TRUE(TestCommon().warnings.empty());

    // A purged sample is loaded again when it is asked for.
    s->Purge();
    // Purging drops the data but keeps the sample object, so s remains usable and the next lookup
    // refills that same object.
    EXPECT_EQ(s->data, nullptr);
    EXPECT_EQ(cache->FindSound("sound/doors/a.wav"), s);
    ASSERT_NE(s->data, nullptr);
    EXPECT_EQ(Values(s)[9], 9);
}

TEST_F(SoundCacheTest, NewerOggWinsAndEqualTimesKeepTheWave) {
    struct Case {
        int wavTime, oggTime;   // -1: no such file
        bool loadsOgg;
    };
    // With both files present, the Ogg must be strictly newer to win: times 5 and 9 load it, 9 and
    // 9 do not. With one file present, that file is loaded whatever extension was asked for.
    const Case cases[] = {{5, 9, true}, {9, 9, false}, {9, 5, false}, {-1, 5, true}, {5, -1, false}};
    const std::string ogg = MakeOggTone(1, 22050, 2205);
    for (const Case& c : cases) {
        // Both the files and the cache start afresh, so neither a leftover file nor a loaded
        // sample can decide the next case.
        TestFileSystem().Clear();
        cache = std::make_unique<hxSoundCache>();
        if (c.wavTime >= 0) TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(100)), uint32_t(c.wavTime));
        if (c.oggTime >= 0) TestFileSystem().Put("sound/a.ogg", ogg, uint32_t(c.oggTime));
        const hxSoundSample* s = cache->FindSound("sound/a.wav");
        EXPECT_STREQ(s->name.Text(), c.loadsOgg ? "sound/a.ogg" : "sound/a.wav") << c.wavTime << "/" << c.oggTime;
        EXPECT_EQ(s->timestamp, c.loadsOgg ? c.oggTime : c.wavTime);
        // The two files differ in length, so the count proves which contents were read,
        // independently of the name.
        EXPECT_EQ(s->numSamples, c.loadsOgg ? 2205 : 100);
        EXPECT_FALSE(s->defaultSound);
    }
}

TEST_F(SoundCacheTest, RealTimeDecodingKeepsTheOggBytes) {
    const std::string ogg = MakeOggTone(2, 44100, 3000);
    TestFileSystem().Put("sound/b.ogg", ogg);
    for (const bool realTime : {false, true}) {
        TestCVars().Set("s_realTimeDecoding", realTime ? "1" : "0");
        cache = std::make_unique<hxSoundCache>();
        const hxSoundSample* s = cache->FindSound("sound/b.ogg");
        EXPECT_EQ(s->compressed, realTime);
        EXPECT_EQ(s->IsOgg(), realTime);
        EXPECT_EQ(s->formatTag, realTime ? hxSoundSample::FORMAT_OGG : hxSoundSample::FORMAT_PCM);
        // The count is of decoded values over both channels, 3000 frames * 2 = 6000, even while
        // the data is still compressed. The memory size follows what is really held: the Ogg
        // file's bytes, or 6000 * 2 = 12000 bytes of PCM.
        EXPECT_EQ(s->numSamples, 6000);
        EXPECT_EQ(s->memSize, realTime ? int(ogg.size()) : 12000);
        EXPECT_EQ(s->channels, 2);
        // 6000 values over 2 channels are 3000 frames, and 3000 / 44100 s is 68.03 ms, cut to 68.
        EXPECT_EQ(s->LengthInMsec(), 68);
    }
}

TEST_F(SoundCacheTest, ExpandingAnOggSampleGivesItsDecodedValues) {
    // Expansion takes its stream memory from the decoder pool, so the pool must exist before
    // ExpandOgg runs.
    hxSampleDecoder::Init();
    const std::string ogg = MakeOggTone(1, 22050, 4000);
    TestFileSystem().Put("sound/c.ogg", ogg);
    TestCVars().Set("s_realTimeDecoding", "0");
    std::vector<int16_t> decoded;
    {
        // This cache decodes the file at load to give reference values. They are copied out
        // because the sample goes away with the cache at the end of the block.
        hxSoundCache plain;
        const hxSoundSample* s = plain.FindSound("sound/c.ogg");
        decoded.assign(Values(s), Values(s) + s->numSamples);
    }
    TestCVars().Set("s_realTimeDecoding", "1");
    hxSoundSample* s = cache->FindSound("sound/c.ogg");
    ASSERT_TRUE(s->compressed);
    // The sample is converted in place: the same object changes from Ogg to PCM, its count stays
    // 4000 and its size becomes 4000 * 2 = 8000 bytes.
    s->ExpandOgg(false);
    EXPECT_FALSE(s->compressed);
    EXPECT_EQ(s->formatTag, hxSoundSample::FORMAT_PCM);
    ASSERT_EQ(s->numSamples, 4000);
    EXPECT_EQ(s->memSize, 8000);
    // vorbisfile's integer output truncates where the expansion rounds.
    for (int i = 0; i < 4000; ++i) ASSERT_NEAR(Values(s)[i], decoded[size_t(i)], 1) << i;
    hxSampleDecoder::Shutdown();
}

// While playing streams leave too little of the decoder pool free, an expansion cannot open its
// stream: the sample stays compressed and whole, and expands once the pool has room.
TEST_F(SoundCacheTest, AnExpansionHeldBackByAFullDecoderPoolKeepsTheSampleCompressed) {
    hxSampleDecoder::Init();
    const std::string ogg = MakeOggTone(1, 22050, 4000);
    TestFileSystem().Put("sound/d.ogg", ogg);
    TestCVars().Set("s_realTimeDecoding", "1");
    hxSoundSample* s = cache->FindSound("sound/d.ogg");
    ASSERT_TRUE(s->compressed);
    const int freeBytes = hxSampleDecoder::GetFreeBlockMemory();
    // Leaves at most 0xC0000 - 4096 bytes free, 4 KB under the amount the decoder wants free
    // before it opens a stream.
    void* streams = DecoderPoolAlloc(freeBytes - 0xC0000 + 4096);
    ASSERT_NE(streams, nullptr);
    s->ExpandOgg(false);
    EXPECT_TRUE(s->compressed);
    EXPECT_EQ(s->formatTag, hxSoundSample::FORMAT_OGG);
    EXPECT_EQ(s->memSize, int(ogg.size()));
    // The length is passed explicitly because Ogg data contains zero bytes, which would end a
    // plain C string early.
    EXPECT_EQ(std::string(static_cast<const char*>(s->data), size_t(s->memSize)), ogg);
    DecoderPoolFree(streams);
    s->ExpandOgg(false);
    EXPECT_FALSE(s->compressed);
    ASSERT_EQ(s->numSamples, 4000);
    // A silent result would also have 4000 values, so the count alone proves nothing. More than a
    // quarter of them must exceed 1000 in magnitude to show that the tone was decoded.
    int loud = 0;
    for (int i = 0; i < 4000; ++i) loud += std::abs(Values(s)[i]) > 1000;
    EXPECT_GT(loud, 1000);
    hxSampleDecoder::Shutdown();
}

TEST_F(SoundCacheTest, RefusedFilesGiveTheDefaultBeepAndOneWarning) {
    struct Case {
        const char* name;
        std::string bytes;   // empty: no file
        const char* warning;
    };
    const Case cases[] = {
        {"sound/eight.wav", MakeWave(1, 22050, 8, Ramp(50)),
         "hxSoundSample: sound/eight.wav is 8bits, expected 16bits using default"},
        {"sound/three.wav", MakeWave(3, 22050, 16, Ramp(60)), "hxSoundSample: sound/three.wav has 3 channels, using default"},
        {"sound/fast.wav", MakeWave(1, 48000, 16, Ramp(50)),
         "hxSoundCache: sound/fast.wav is 48000Hz, expected 11025, 22050 or 44100 Hz. Using default"},
        {"sound/missing.wav", "", "Couldn't load sound 'sound/missing.wav' using default"},
        {"sound/broken.wav", "RIFF\x04\0\0\0WAVX", "Couldn't load sound 'sound/broken.wav' using default"},
    };
    for (const Case& c : cases) {
        // Drops the previous row's warning, so the count of one below belongs to this file alone.
        TestCommon().Clear();
        if (!c.bytes.empty()) TestFileSystem().Put(c.name, c.bytes);
        const hxSoundSample* s = cache->FindSound(c.name);
        EXPECT_TRUE(s->defaultSound) << c.name;
        EXPECT_EQ(s->numSamples, hxSoundSample::DEFAULT_SAMPLES);
        // 16384 bytes are 8192 values of 16 bits, which are the 4096 equal pairs checked below.
        EXPECT_EQ(s->memSize, 16384);
        EXPECT_EQ(s->samplesPerSec, 44100);
        EXPECT_EQ(s->channels, 1);
        ASSERT_EQ(TestCommon().warnings.size(), 1u) << c.name;
        EXPECT_EQ(TestCommon().warnings[0], c.warning);
    }
    // The beep: values 2i and 2i+1 both 16384 sin(i pi / 32), truncated.
    const int16_t* beep = Values(cache->FindSound("sound/missing.wav"));
    // The sine repeats after 64 pairs. These indices cover the zero at the start, the first step,
    // an eighth and a quarter of the period, the negative peak at 48 and the very last pair.
    for (int i : {0, 1, 8, 16, 48, 4095}) {
        const int16_t expected = static_cast<int16_t>(16384.0f * std::sin(static_cast<float>(i) * 3.14159265f / 32.0f));
        EXPECT_EQ(beep[2 * i], expected) << i;
        EXPECT_EQ(beep[2 * i + 1], expected) << i;
    }
    // Fixed numbers that do not lean on the formula above: sin(pi / 2) gives the full 16384, and
    // 16384 * sin(pi / 4) = 11585.2 is truncated to 11585.
    EXPECT_EQ(beep[16 * 2], 16384);
    EXPECT_EQ(beep[8 * 2], 11585);
}

// The default shader's sample is the built-in beep at every level load, with no file looked for.
TEST_F(SoundCacheTest, TheDefaultShadersSampleIsTheBeepWithoutAWarning) {
    // The second pass meets a sample whose data the first pass left purged, so the beep has to be
    // rebuilt, again without a warning.
    for (int level = 0; level < 2; level++) {
        cache->BeginLevelLoad();
        TestCommon().Clear();
        const hxSoundSample* s = cache->FindSound("sound/_default.wav");
        EXPECT_TRUE(s->defaultSound);
        EXPECT_EQ(s->numSamples, hxSoundSample::DEFAULT_SAMPLES);
        EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
        cache->ReloadSounds(false);
        EXPECT_TRUE(TestCommon().warnings.empty());
        cache->EndLevelLoad();
        // The next level finds it purged and builds it again.
        cache->BeginLevelLoad();
        // Nothing was asked for during this load, so its end purges the beep that the previous
        // load had kept.
        cache->EndLevelLoad();
    }
}

TEST_F(SoundCacheTest, QuickLoadWithoutSoundsDefaultsSilently) {
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(10)));
    TestCVars().Set("com_QuickLoad", "3");
    const hxSoundSample* s = cache->FindSound("sound/a.wav");
    // The file is present and well formed, so the beep comes from the setting alone. Unlike a
    // refused file, it leaves no warning.
    EXPECT_TRUE(s->defaultSound);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(SoundCacheTest, Force22kHzHalvesOnly44kHzWaves) {
    struct Case {
        int channels, rate, values;
        int rateAfter, valuesAfter;
    };
    const Case cases[] = {{1, 44100, 1000, 22050, 500}, {2, 44100, 1000, 22050, 500}, {1, 22050, 1000, 22050, 1000}};
    TestCVars().Set("s_force22kHz", "1");
    int n = 0;
    for (const Case& c : cases) {
        // The cache is kept across the cases, so each wave needs its own name; a repeated one
        // would return the earlier sample.
        const std::string name = "sound/r" + std::to_string(n++) + ".wav";
        TestFileSystem().Put(name, MakeWave(c.channels, c.rate, 16, Ramp(c.values)));
        const hxSoundSample* s = cache->FindSound(name.c_str());
        EXPECT_EQ(s->samplesPerSec, c.rateAfter) << name;
        ASSERT_EQ(s->numSamples, c.valuesAfter) << name;
        EXPECT_EQ(s->memSize, c.valuesAfter * 2);
        // The source is a ramp, so a value is also its source index. In stereo, i = 5 is the
        // second value of frame 2, which comes from source frame 4 (values 8 and 9): 4 * 2 + 1 =
        // 9.
        for (int i = 0; i < c.valuesAfter; ++i) {
            // Mono keeps every other value, stereo every other frame.
            const int expected = c.rate == c.rateAfter ? i : c.channels == 1 ? 2 * i : 4 * (i / 2) + i % 2;
            ASSERT_EQ(Values(s)[i], expected) << name << " at " << i;
        }
    }
}

TEST_F(SoundCacheTest, FetchWindowStartsOnAValueAndIsBounded) {
    TestFileSystem().Put("sound/long.wav", MakeWave(1, 44100, 16, Ramp(50000)));
    const hxSoundSample* s = cache->FindSound("sound/long.wav");
    struct Case {
        int offset;
        bool ok;
        int start, size;
    };
    // The sample holds 50000 * 2 = 100000 bytes. An odd offset is rounded down to a whole value, 5
    // to 4, and a window is capped at 81920 bytes. Near the end it shrinks to what is left, 10
    // bytes at 99990. An offset exactly at the end still succeeds with size 0, while one beyond it
    // or below zero fails.
    const Case cases[] = {{5, true, 4, 81920}, {0, true, 0, 81920}, {99990, true, 99990, 10},
                          {100000, true, 100000, 0}, {100002, false, 0, 0}, {-1, false, 0, 0}};
    for (const Case& c : cases) {
        const uint8_t* out = nullptr;
        // Starting from -1, an output that the fetch left unwritten would fail the checks below.
        int position = -1;
        int size = -1;
        ASSERT_EQ(s->FetchFromCache(c.offset, &out, &position, &size), c.ok) << c.offset;
        if (!c.ok) continue;
        EXPECT_EQ(out, static_cast<const uint8_t*>(s->data) + c.start) << c.offset;
        // The returned pointer already stands at the requested place, so the position within the
        // window is 0.
        EXPECT_EQ(position, 0);
        EXPECT_EQ(size, c.size) << c.offset;
    }
    hxSoundSample empty;
    EXPECT_FALSE(empty.FetchFromCache(0, nullptr, nullptr, nullptr));
}

TEST_F(SoundCacheTest, ADataSizePastTheFileIsCutToWhatItHolds) {
    // The header claims nearly 2 GB of data, but the file holds 10 values, or 20 bytes.
    TestFileSystem().Put("sound/liar.wav", MakeWave(1, 22050, 16, Ramp(10), 0x7FFFFFF0));
    const hxSoundSample* s = cache->FindSound("sound/liar.wav");
    EXPECT_FALSE(s->defaultSound);
    EXPECT_EQ(s->numSamples, 10);
    EXPECT_EQ(s->memSize, 20);
    // Shows that the allocation followed the real size and not the claimed one.
    EXPECT_LT(cache->UsedPoolMemory(), 1024);
}

TEST_F(SoundCacheTest, VoiceOverComesFromTheLanguageFolder) {
    struct Case {
        int current;
        const char* asked;
        const char* loaded;
    };
    // French has no voice-over: its players hear language 0's.
    const Case cases[] = {
        {1, "sound/vo/intro/a.wav", "sound/vo_english/intro/a.wav"},
        {2, "sound/vo/intro/a.wav", "sound/vo_german/intro/a.wav"},
        {2, "sound/vo_french/intro/a.wav", "sound/vo_german/intro/a.wav"},
    };
    for (const Case& c : cases) {
        // The flag says whether a language has voice-over, and the current language is an index
        // into this list. Index 1, French, falls back to English; index 2 is German. In the last
        // row the request names the French folder outright and still ends in the German one, so
        // the current language decides and not the folder in the request.
        TestCommon().languages = {{"english", true}, {"french", false}, {"german", true}};
        TestCommon().currentLanguage = c.current;
        // Both folders hold the file, so the choice cannot come from one of them being absent.
        TestFileSystem().Put("sound/vo_english/intro/a.wav", MakeWave(1, 22050, 16, Ramp(10)));
        TestFileSystem().Put("sound/vo_german/intro/a.wav", MakeWave(1, 22050, 16, Ramp(12)));
        cache = std::make_unique<hxSoundCache>();
        const hxSoundSample* s = cache->FindSound(c.asked);
        EXPECT_STREQ(s->name.Text(), c.loaded) << c.asked;
        EXPECT_FALSE(s->defaultSound);
    }
}

TEST_F(SoundCacheTest, EndLevelLoadPurgesWhatTheLevelDidNotReference) {
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(2048)));
    TestFileSystem().Put("sound/b.wav", MakeWave(1, 22050, 16, Ramp(4096)));
    hxSoundSample* a = cache->FindSound("sound/a.wav");
    hxSoundSample* b = cache->FindSound("sound/b.wav");
    // 2048 and 4096 values of 2 bytes make 4096 + 8192 = 12288 bytes, the 12k reported as purged
    // below.
    EXPECT_EQ(cache->TotalSampleMemory(), 12288);

    // Starting a level load forgets earlier references: both samples were asked for before it, yet
    // both are purged at its end because nothing asks for them in between.
    cache->BeginLevelLoad();
    EXPECT_TRUE(cache->IsInsideLevelLoad());
    TestCommon().Clear();
    cache->EndLevelLoad();
    EXPECT_FALSE(cache->IsInsideLevelLoad());
    EXPECT_TRUE(a->purged);
    EXPECT_TRUE(b->purged);
    EXPECT_EQ(a->data, nullptr);
    EXPECT_EQ(cache->TotalSampleMemory(), 0);
    EXPECT_EQ(cache->UsedPoolMemory(), 0);
    // The emptied pinned blocks go back to the system.
    EXPECT_EQ(hxSoundCache::PoolBaseBlocks(), 0);
    EXPECT_NE(TestCommon().printed.find("    0k referenced\n   12k purged\n"), std::string::npos) << TestCommon().printed;

    // A level that asks for one keeps it.
    cache->BeginLevelLoad();
    // Asking for a purged sample during the load both refills it and marks it as referenced, so
    // the end of the load spares it.
    EXPECT_EQ(cache->FindSound("sound/b.wav"), b);
    EXPECT_FALSE(b->purged);
    TestCommon().Clear();
    cache->EndLevelLoad();
    EXPECT_FALSE(b->purged);
    EXPECT_TRUE(a->purged);
    EXPECT_EQ(hxSoundCache::PoolBaseBlocks(), 1);
    // Sample b accounts for 4096 * 2 bytes, or 8k. Sample a was already purged and holds no
    // memory, so it adds nothing to the purged figure.
    EXPECT_NE(TestCommon().printed.find("    8k referenced\n    0k purged\n"), std::string::npos) << TestCommon().printed;
}

TEST_F(SoundCacheTest, ReloadFollowsTheFileTime) {
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(10)), 3);
    hxSoundSample* s = cache->FindSound("sound/a.wav");
    // The file time is still 3, so an unforced reload leaves the sample alone and prints nothing.
    s->Reload(false);
    EXPECT_EQ(TestCommon().printed.find("reloading"), std::string::npos);
    // Newer time, different length and a ramp starting at 100: the count and the first value both
    // tell the new contents from the old.
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(20, 100)), 4);
    cache->ReloadSounds(false);
    EXPECT_NE(TestCommon().printed.find("reloading sound/a.wav\n"), std::string::npos);
    EXPECT_EQ(s->numSamples, 20);
    EXPECT_EQ(Values(s)[0], 100);
    TestFileSystem().Clear();
    // With its file gone, the sample turns into the default beep in place, and this gives the
    // test's single warning.
    s->Reload(false);
    EXPECT_TRUE(s->defaultSound);
    EXPECT_EQ(TestCommon().warnings.size(), 1u);
}

}  // namespace

namespace {

TEST_F(SoundCacheTest, MemoryReportListsSamplesLargestFirst) {
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(10)));
    TestFileSystem().Put("sound/b.wav", MakeWave(1, 22050, 16, Ramp(20)));
    TestFileSystem().Put("sound/c.wav", MakeWave(1, 22050, 16, Ramp(20)));
    TestFileSystem().Put("sound/gone.wav", MakeWave(1, 22050, 16, Ramp(500)));
    cache->FindSound("sound/a.wav");
    cache->FindSound("sound/b.wav");
    cache->FindSound("sound/c.wav");
    // A purged sample has no line in the report and adds no bytes, but it is still counted, hence
    // 4 items against three lines.
    cache->FindSound("sound/gone.wav")->Purge();
    hxMemInfo info;
    info.fileName = "maps/mp/boxroom";
    cache->PrintMemInfo(&info);
    // Sizes as the library formats numbers; the report is a text file, lines end in CR LF.
    auto n = [](int v) { return std::string(hxStr::FormatNumber(v).Text()); };
    // The report's name is the given file name with _sounds.txt appended. The bytes add up as 40 +
    // 40 + 20 = 100.
    EXPECT_EQ(TestFileSystem().Get("maps/mp/boxroom_sounds.txt"),
              n(40) + " sound/b.wav\r\n" + n(40) + " sound/c.wav\r\n" + n(20) + " sound/a.wav\r\n\r\n" +
                  "Total sound bytes allocated: " + n(100) + " (" + n(4) + " items)\r\n");
    // The same totals are handed back to the caller through the structure, besides being written
    // to the file.
    EXPECT_EQ(info.soundBytes, 100);
    EXPECT_EQ(info.soundItemCount, 4);
}

}  // namespace
