// The SDL output: its ring and block sizes, and a tone mixed in software reaching SDL's disk
// driver's file at its own pitch.
#include "sound/AudioHardwareSDL.h"

#include "sound/SoundSystemLocal.h"
#include "sys/Platform.h"
#include "tests/sound/TestShader.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The frequency in [low, high] Hz with the most energy, in 0.5 Hz steps.
double PeakFrequency(const std::vector<float>& values, double rate, double low, double high) {
    // Each candidate is correlated with a cosine and a sine, and the sum of the two squares gives
    // its energy whatever the phase of the tone. A range of 300 to 600 Hz tries 601 candidates.
    // Empty or silent input never passes the strict comparison, so the result stays 0.
    double best = 0.0, bestF = 0.0;
    for (double f = low; f <= high; f += 0.5) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < values.size(); ++i) {
            const double a = 2.0 * M_PI * f * static_cast<double>(i) / rate;
            re += values[i] * std::cos(a);
            im += values[i] * std::sin(a);
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            bestF = f;
        }
    }
    return bestF;
}

class AudioHardwareSDLTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        // SDL reads these when audio is opened, so they have to be set before a test calls
        // Initialize or StartHardware. The last is the disk driver's wait between writes, in
        // milliseconds.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", folder.Path("out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "5", 1);
    }
    void TearDown() override {
        // The dummy driver discards what it is given, so a test that runs later in the same
        // process neither opens a real device nor writes into this folder.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        SoundFilesTest::TearDown();
    }
    hxTestTempFolder folder{"sdlaudio"};
};

TEST_F(AudioHardwareSDLTest, RingOfTenBlocksInSixteenBitFrames) {
    hxAudioHardwareSDL out;
    ASSERT_TRUE(out.Initialize());
    ASSERT_EQ(out.GetNumberOfSpeakers(), 2);
    // 4096 frames of 2 channels at 2 bytes each make 16384 bytes; the ring locked below is ten
    // such blocks, 163840 bytes.
    EXPECT_EQ(out.GetMixBufferSize(), 16384);
    EXPECT_EQ(out.GetMixBuffer(), nullptr);
    void* pointer = nullptr;
    unsigned bytes = 0;
    ASSERT_TRUE(out.Lock(&pointer, &bytes));
    EXPECT_NE(pointer, nullptr);
    EXPECT_EQ(bytes, 163840u);
    EXPECT_TRUE(out.Unlock(pointer, bytes));
    // Starting at 1 means a call that left the value alone would fail the whole-frame check below.
    unsigned position = 1;
    ASSERT_TRUE(out.GetCurrentPosition(&position));
    EXPECT_LT(position, bytes);
    EXPECT_EQ(position % 4, 0u);   // whole frames
}

TEST_F(AudioHardwareSDLTest, SixSpeakersWhenAskedFor) {
    TestCVars().Set("s_numberOfSpeakers", "6");
    hxAudioHardwareSDL out;
    ASSERT_TRUE(out.Initialize());
    ASSERT_EQ(out.GetNumberOfSpeakers(), 6);
    // The block stays at 4096 frames and only the frame grows: 6 channels of 2 bytes are 12 bytes,
    // and 4096 * 12 = 49152.
    EXPECT_EQ(out.GetMixBufferSize(), 49152);
    void* pointer = nullptr;
    unsigned bytes = 0;
    ASSERT_TRUE(out.Lock(&pointer, &bytes));
    EXPECT_EQ(bytes, 6u * 10u * 8192u);
    out.Unlock(pointer, bytes);
    EXPECT_NE(TestCommon().printed.find("sound: MULTICHANNEL\n"), std::string::npos);
}

TEST_F(AudioHardwareSDLTest, RingPlaysAroundFromItsPosition) {
    // Sizes and positions are in bytes, so these 16 bytes hold eight 16-bit values, numbered 1 to
    // 8 to make their order visible.
    hxAudioBufferSDL ring(16);
    int16_t* values = ring.Data();
    for (int i = 0; i < 8; ++i) values[i] = static_cast<int16_t>(i + 1);
    uint8_t out[24];
    // Takes values 1 to 6 and leaves the position at byte 12, with only 7 and 8 before the end.
    ring.Play(out, 12);
    EXPECT_EQ(ring.PlayPosition(), 12u);
    ring.Play(out, 12);   // 4 bytes to the end, then 8 from the start
    int16_t got[6];
    std::memcpy(got, out, sizeof(got));
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(got[2], 1);
    // 12 + 12 = 24, which wraps around the 16-byte ring to 8.
    EXPECT_EQ(ring.PlayPosition(), 8u);
}

TEST_F(AudioHardwareSDLTest, SoftwareMixOfAToneReachesTheDevice) {
    hxSoundSystemLocal& world = soundSystemLocal;
    for (const char* name : {"s_volume", "s_globalFraction", "s_frequencyShift"}) TestCVars().Set(name, "1");
    TestCVars().Set("s_numberOfSpeakers", "2");
    world.Init();
    ASSERT_TRUE(world.StartHardware());
    world.currentWorld = 1;
    world.listenerArea = 0;
    // At 44100 Hz these 88200 samples last two seconds and hold exactly 880 cycles of 440 Hz, so
    // the loop joins without a click or a jump in phase.
    TestShader tone("tone", {88200}, SSF_GLOBAL | SSF_LOOPING);
    for (size_t i = 0; i < tone.values[0].size(); ++i)
        tone.values[0][i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    ASSERT_NE(e, nullptr);
    e->StartSound(&tone.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    // The device takes its data in real time on its own, so the test has to keep mixing against
    // the wall clock rather than step a made-up time.
    const int start = Sys_ElapsedMs();
    while (Sys_ElapsedMs() - start < 700) {
        world.MixSamples(Sys_ElapsedMs());
        Sys_SleepMs(5);
    }
    EXPECT_GT(world.soundStats.runs, 2);
    // The output is shut down before the file is read, so nothing is still being written while its
    // size and last frames are taken.
    world.Shutdown();

    const std::string raw = folder.Contents("out.raw");
    // A stereo 16-bit frame is 4 bytes, so this asks for more than 24000 frames. It also keeps the
    // unsigned subtraction of 8192 below from wrapping.
    ASSERT_GT(raw.size(), 4u * 24000u);
    // The left channel of the last 8192 frames written.
    std::vector<float> left;
    const size_t frames = raw.size() / 4;
    for (size_t f = frames - 8192; f < frames; ++f) {
        int16_t v = 0;
        std::memcpy(&v, raw.data() + f * 4, 2);
        left.push_back(static_cast<float>(v));
    }
    const double peak = PeakFrequency(left, 44100.0, 300.0, 600.0);
    // 8192 frames resolve about 44100 / 8192 = 5.4 Hz, and the 2% allowed is 8.8 Hz, so a wrong
    // playback rate shows while the blur of the short window does not.
    EXPECT_NEAR(peak, 440.0, 440.0 * 0.02);
    float loudest = 0.0f;
    for (float v : left) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 7000.0f);
}

}  // namespace
