// Capture in step with recorded frames and the WAV it ends with, and the level meter's bars.
#include "sound/SoundSystemLocal.h"

#include "tests/sound/TestShader.h"
#include "tests/support/TestAudioHardware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs the shared soundSystemLocal on a two-speaker test output and drives capture by hand: a test
// sets game44kHz, starts a capture, then moves it on with listener poses or WriteCaptureBlock. The
// capture's own clock is aviTime; starts and fades are checked against it, and blocks are counted
// by its steps. Stopping turns the raw files into one WAV in the test file system, and its header
// is read back through U32At. The last two tests leave capture alone and check the meter and the
// write-block state. Because the system outlives a test, SetUp sets the fields the tests rely on
// and TearDown stops capture before it shuts the system down.
constexpr int BLOCK = 4096;

// Copies the four bytes instead of casting the pointer, so the offset need not be aligned. There
// is no bounds check: the caller must know that at + 4 is within the string.
uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class SoundCaptureTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        world.forcedSoundTime = 100000;
        world.Init();
        world.isInitialized = true;
        world.shutdown = false;
        world.pauseTime = -1;
        world.muted = false;
        world.currentWorld = 1;
        world.listenerArea = 0;
        delete world.hardware;
        // The system takes over this output, and StopHardware deletes it in TearDown; the
        // fixture's own pointer must not be used after that.
        world.hardware = output = new hxTestAudioHardware(2, false);
        for (const char* name : {"s_volume", "s_globalFraction", "s_frequencyShift"}) TestCVars().Set(name, "1");
    }
    void TearDown() override {
        world.StopCaptureAndWriteWav(1);
        // The level meter test leaves this false, so it is set back before the hardware is
        // stopped.
        world.isInitialized = true;
        world.StopHardware();
        world.Shutdown();
        world.forcedSoundTime = -1;
        world.pauseTime = -1;
        world.muted = false;
        SoundFilesTest::TearDown();
    }
    hxSoundSystemLocal& world = soundSystemLocal;
    hxTestAudioHardware* output = nullptr;
};

TEST_F(SoundCaptureTest, CaptureStartsOnABlockAndFramesAdvanceBy735) {
    world.game44kHz = 10000;
    world.StartCaptureToRaw(1, "capture/", ".avi");
    ASSERT_TRUE(world.Capturing());
    // The start is rounded down to a whole block: 10000 / 4096 is 2, and 2 * 4096 is 8192.
    EXPECT_EQ(world.aviTime, 8192);
    EXPECT_TRUE(world.muted);
    EXPECT_TRUE(TestFileSystem().Has("capture/channel_left.raw"));
    world.lastGameMs = 1000;
    world.SetListenerPose(hxVec3(0, 0, 0), hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, 1000, "");
    const int first = world.game44kHz;
    world.SetListenerPose(hxVec3(0, 0, 0), hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, 1016, "");
    // 735 is 44100 / 60, one frame's worth of samples at 60 frames a second. The 16 ms between the
    // two poses would give about 705.
    EXPECT_EQ(world.game44kHz - first, 735);
}

// While capture runs, starts and fades count from the capture's time, not the device clock's,
// and a sample loaded at the start does not move a captured start.
TEST_F(SoundCaptureTest, StartsAndFadesFollowTheCaptureTime) {
    TestShader tone("capturedtone", {1000});
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    world.game44kHz = 10000;
    world.StartCaptureToRaw(1, "capture/", ".avi");
    ASSERT_TRUE(world.Capturing());
    ASSERT_NE(world.aviTime, world.Current44kHzTime());
    // A start takes effect one block after the capture's time: 8192 + 4096 = 12288. The one-second
    // fade then ends at 56388, and the half-second class fade at 34338.
    const int start = world.aviTime + BLOCK;
    tone.samples[0]->purged = true;
    e->StartSound(&tone.shader, 1, 0.0f, 0);
    ASSERT_TRUE(e->channels[0].triggerState);
    EXPECT_EQ(e->channels[0].trigger44kHzTime, start);
    e->FadeSound(1, -6.0f, 1.0f);
    EXPECT_EQ(e->channels[0].channelFade.fadeStart44kHz, start);
    EXPECT_EQ(e->channels[0].channelFade.fadeEnd44kHz, start + 44100);
    world.FadeSoundClasses(1, 2, -10.0f, 0.5f);
    EXPECT_EQ(world.classFades[2].fadeStart44kHz, start);
    EXPECT_EQ(world.classFades[2].fadeEnd44kHz, start + 22050);

    // Once capture ends, the device clock rules again.
    world.StopCaptureAndWriteWav(1);
    world.FadeSoundClasses(1, 2, -20.0f, 0.5f);
    EXPECT_EQ(world.classFades[2].fadeStart44kHz, world.Current44kHzTime() + BLOCK);
}

TEST_F(SoundCaptureTest, StereoCaptureEndsInOneWavAndNoRawFiles) {
    TestShader tone("tone", {200000}, SSF_GLOBAL | SSF_LOOPING);
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    e->StartSound(&tone.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    world.game44kHz = 0;
    world.StartCaptureToRaw(1, "capture/", "_take");
    ASSERT_TRUE(world.Capturing());
    world.game44kHz = 88200;   // two seconds of game time
    int blocks = 0;
    // The -1 lets the first pass run. The loop ends when a call leaves aviTime where it was, so
    // that idle pass is counted too.
    for (int before = -1; before != world.aviTime; ++blocks) {
        before = world.aviTime;
        world.WriteCaptureBlock();
    }
    blocks -= 1;   // the last pass wrote nothing
    // 88200 / 4096 is 21.5, so 21 whole blocks fit and the remaining half block waits for the
    // stop.
    EXPECT_EQ(blocks, 88200 / BLOCK);
    world.StopCaptureAndWriteWav(1);
    EXPECT_FALSE(world.Capturing());
    EXPECT_FALSE(world.muted);
    EXPECT_FALSE(TestFileSystem().Has("capture/channel_left.raw"));
    EXPECT_FALSE(TestFileSystem().Has("capture/channel_right.raw"));
    const std::string wav = TestFileSystem().Get("capture/_take.wav");
    // An assertion and not an expectation, because the header reads below need these 44 bytes.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    const uint32_t data = U32At(wav, 40);
    // 22 blocks of 4096 stereo frames at 4 bytes a frame make 360448 bytes, enough to cover the
    // 352800 bytes of the two seconds.
    EXPECT_EQ(data, static_cast<uint32_t>(blocks + 1) * BLOCK * 4);   // and the flushed block
    EXPECT_GE(data, 352800u);
    EXPECT_EQ(U32At(wav, 4), data + 36);
    // Bytes per second: 44100 frames of two 16-bit values.
    EXPECT_EQ(U32At(wav, 28), 176400u);
    EXPECT_EQ(wav.size(), 44u + data);
}

TEST_F(SoundCaptureTest, CaptureNamesStayInsideTheSaveFolder) {
    // A step to the parent folder, an absolute path and a drive prefix are all refused before
    // anything is muted.
    for (const char* bad : {"../outside", "/abs/path", "c:evil"}) {
        world.StartCaptureToRaw(1, bad, ".avi");
        EXPECT_FALSE(world.Capturing()) << bad;
    }
    EXPECT_FALSE(world.muted);
}

TEST_F(SoundCaptureTest, AnotherInitStartsTheMeterAndTheBlocksAfresh) {
    // The first and last entries are made non-zero, so a reset that misses either end of the
    // arrays shows.
    world.meterLevels[0] = 127;
    world.meterLevels[255] = 40;
    world.meterPeakTimes[0] = 200000;
    world.meterPeakTimes[255] = 7;
    world.nextWriteBlock = 6;
    world.oldWritePos = 6 * BLOCK;
    world.bufferWraps = 3;
    world.Init();
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(world.meterLevels[i], 0) << i;
        EXPECT_EQ(world.meterPeakTimes[i], 0) << i;
    }
    EXPECT_EQ(world.nextWriteBlock, -1);
    EXPECT_EQ(world.oldWritePos, 0);
    EXPECT_EQ(world.bufferWraps, 0);
}

TEST_F(SoundCaptureTest, LevelBarsAndPeakMarkers) {
    hxSoundImageRecord image;
    std::fill(world.mixBuffer, world.mixBuffer + 2 * BLOCK, 0.0f);
    // The buffer holds left and right values in turn, so the even index 100 is the left value of
    // frame 50.
    world.mixBuffer[100] = 32767.0f;   // full scale on the left
    for (int& level : world.meterLevels) level = 0;
    ASSERT_EQ(world.WaveformImageForTime(&image, 0, false), &image);
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 128);
    ASSERT_NE(image.image, nullptr);
    EXPECT_EQ(world.meterLevels[0], 127);
    // Four bytes a pixel, rows of 256 from the top, red first and green second. The lambdas follow
    // image.image, so they are of use only while it is not null.
    auto red = [&](int x, int y) { return image.image[(y * 256 + x) * 4]; };
    auto green = [&](int x, int y) { return image.image[(y * 256 + x) * 4 + 1]; };
    EXPECT_EQ(green(10, 1), 255);   // the left bar fills the rows below its marker
    EXPECT_EQ(green(10, 127), 255);
    EXPECT_EQ(red(10, 0), 127);     // a loud peak's marker is red, in the top row
    EXPECT_EQ(green(10, 0), 0);
    EXPECT_EQ(green(72, 127), 0);   // between the bars
    // Silence on the right: its bottom row drawn, covered by its level-0 marker of 4 rows.
    EXPECT_EQ(green(130, 127), 127);
    EXPECT_EQ(green(130, 124), 127);
    EXPECT_EQ(green(130, 123), 0);

    // The record still holds the picture from above, so the empty result shows that a stopped
    // system clears it.
    world.isInitialized = false;
    world.WaveformImageForTime(&image, 0, false);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.image, nullptr);
}

}  // namespace
