// Voice chat without a device: recorded samples injected, the latency before sending, the
// states after the talk key, three playback channels, the received ring's bound and the
// resampling to the mix's rate; the microphone volume and its variable.
#include "sound/VoiceChat.h"

#include "sound/SoundSystemLocal.h"
#include "sys/Platform.h"
#include "tests/support/RealCVars.h"
#include "tests/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class VoiceChatTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        ASSERT_TRUE(chat.Init(false));
    }
    void TearDown() override {
        chat.Shutdown();
        SoundFilesTest::TearDown();
    }
    void Record(int samples) {
        std::vector<int16_t> tone(static_cast<size_t>(samples));
        for (int i = 0; i < samples; ++i) tone[size_t(i)] = static_cast<int16_t>(3000.0 * std::sin(i * 0.3));
        chat.AppendRecorded(tone.data(), samples);
    }
    hxVoiceChat chat;
};

TEST_F(VoiceChatTest, NothingIsSentWithinTheLatency) {
    TestCVars().Set("s_voiceLatency", "100");
    chat.UpdateRecording(true, false);
    EXPECT_EQ(chat.State(), 1);
    Record(720);
    uint8_t out[64];
    EXPECT_EQ(chat.ReadEncoded(out, sizeof(out)), 0);
    Sys_SleepMs(120);
    EXPECT_EQ(chat.ReadEncoded(out, sizeof(out)), 4 * VOICE_FRAME_BYTES);
}

TEST_F(VoiceChatTest, ReleasingTheKeySendsTheRestThenIdles) {
    TestCVars().Set("s_voiceLatency", "0");
    chat.UpdateRecording(true, false);
    Record(90);   // half a frame: with the flush's silence it goes out
    chat.UpdateRecording(false, false);
    EXPECT_EQ(chat.State(), 3);
    uint8_t out[64];
    // 180 + 2160 bytes: six whole frames, 180 bytes left.
    EXPECT_EQ(chat.ReadEncoded(out, sizeof(out)), 6 * VOICE_FRAME_BYTES);
    EXPECT_EQ(chat.State(), 0);
    // The buffer's size bounds one read.
    chat.UpdateRecording(true, false);
    Record(1800);
    EXPECT_EQ(chat.ReadEncoded(out, 20), 2 * VOICE_FRAME_BYTES);
}

TEST_F(VoiceChatTest, AFourthSenderWaitsForAFreeChannel) {
    const char data[VOICE_FRAME_BYTES * 4] = {};
    for (int client : {4, 5, 6, 7}) chat.QueueReceived(client, data, sizeof(data));
    EXPECT_EQ(chat.ChannelClient(0), 4);
    EXPECT_EQ(chat.ChannelClient(1), 5);
    EXPECT_EQ(chat.ChannelClient(2), 6);
    for (int k = 0; k < 3; ++k) EXPECT_NE(chat.ChannelClient(k), 7);
    // A client outside the server's slots is dropped whatever channel is free.
    chat.QueueReceived(-1, data, sizeof(data));
    chat.QueueReceived(32, data, sizeof(data));
    // Four frames decode, three resample (the last waits for its following sample): less than
    // the 4096 values of a block, so each channel has run dry and frees itself.
    chat.DecodeReceived();
    chat.ResampleToFloat();
    EXPECT_EQ(chat.floatRing[0].Available(), 3 * 1024 * 4);
    alignas(16) static float mix[2 * 4096];
    chat.MixVoice(mix, 2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(chat.ChannelClient(k), -1) << k;
    chat.QueueReceived(7, data, sizeof(data));
    EXPECT_EQ(chat.ChannelClient(0), 7);
}

TEST_F(VoiceChatTest, ReceivedVoiceIsKeptOnlyAsFarAsTheRingHoldsIt) {
    std::vector<char> flood(5000, 1);
    chat.QueueReceived(3, flood.data(), static_cast<int>(flood.size()));
    EXPECT_EQ(chat.encodedRing[0].Available(), VOICE_ENCODED_RING_BYTES);
    chat.QueueReceived(3, flood.data(), 9);
    EXPECT_EQ(chat.encodedRing[0].Available(), VOICE_ENCODED_RING_BYTES);
}

TEST_F(VoiceChatTest, OneFrameBecomes1024SamplesAt44kHz) {
    std::vector<int16_t> ramp(181);
    for (int i = 0; i < 181; ++i) ramp[size_t(i)] = static_cast<int16_t>(i * 100);
    chat.pcmRing[1].Write(ramp.data(), 181 * 2);
    chat.ResampleToFloat();
    EXPECT_EQ(chat.floatRing[1].Available(), 1024 * 4);
    EXPECT_EQ(chat.pcmRing[1].Available(), 2);   // the following sample stays for the next frame
    std::vector<float> out(1024);
    ASSERT_TRUE(chat.floatRing[1].Read(out.data(), 1024 * 4));
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // Sample n sits at n * 719 / 4096 of the 7751 Hz samples.
    for (int n : {1, 100, 1023}) {
        const double at = n * 719 / 4096.0;
        EXPECT_NEAR(out[size_t(n)], at * 100.0, 0.5) << n;
    }
}

TEST_F(VoiceChatTest, TheMicrophoneVolumeScalesWhatIsRecorded) {
    const struct {
        float level;
        float volume;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.75f, 0.75f}, {6.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    const int16_t samples[4] = {32767, -32768, 1000, -2};
    for (const auto& c : cases) {
        chat.micRing.Clear();
        chat.SetMicVolume(c.level);
        EXPECT_EQ(chat.MicVolume(), c.volume) << c.level;
        chat.AppendRecorded(samples, 4);
        int16_t got[4] = {};
        ASSERT_TRUE(chat.micRing.Read(got, sizeof(got))) << c.level;
        for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], samples[i] * c.volume, 1.0f) << c.level << " " << i;
    }
    // A run longer than one scaling block keeps its length.
    chat.micRing.Clear();
    chat.SetMicVolume(0.5f);
    std::vector<int16_t> loud(3000, 2000);
    chat.AppendRecorded(loud.data(), 3000);
    EXPECT_EQ(chat.micRing.Available(), 6000);
    std::vector<int16_t> got(3000);
    ASSERT_TRUE(chat.micRing.Read(got.data(), 6000));
    EXPECT_EQ(got[2999], 1000);
}

// A changed s_micInputLevel reaches the voice microphone: an eighth of it while voice is
// normalised, as it stands otherwise, and only once per change.
class MicVolumeFromCvarTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        voiceChat.SetMicVolume(1.0f);
        hxRealCVars::Stop();
    }
};

TEST_F(MicVolumeFromCvarTest, TheLevelSetsTheMicrophoneOncePerChange) {
    const struct {
        const char* level;
        const char* normalize;
        float volume;
    } cases[] = {{"6", "1", 0.75f}, {"4", "1", 0.5f}, {"0.5", "0", 0.5f}, {"6", "0", 1.0f}, {"0", "1", 0.0f}};
    for (const auto& c : cases) {
        cvarSystem->SetCVarString("s_normalizeVoice", c.normalize, 0);
        cvarSystem->SetCVarString("s_micInputLevel", c.level, 0);
        soundSystemLocal.RefreshVolumeFromCvar();
        EXPECT_FLOAT_EQ(voiceChat.MicVolume(), c.volume) << c.level << " " << c.normalize;
    }
    voiceChat.SetMicVolume(0.25f);
    soundSystemLocal.RefreshVolumeFromCvar();
    EXPECT_FLOAT_EQ(voiceChat.MicVolume(), 0.25f);
    cvarSystem->SetCVarString("s_micInputLevel", "6", 0);
    cvarSystem->SetCVarString("s_normalizeVoice", "1", 0);
}

// SDL's disk driver records from a file: one that is not there is a microphone that fails to open.
class VoiceChatWithoutMicrophoneTest : public SoundFilesTest {};

TEST_F(VoiceChatWithoutMicrophoneTest, OthersAreStillHeard) {
    const char* oldDriver = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = oldDriver != nullptr ? oldDriver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/nonexistent/orvan-voice-in.raw", 1);
    hxVoiceChat chat;
    EXPECT_TRUE(chat.Init(true));
    ASSERT_EQ(TestCommon().warnings, (std::vector<std::string>{"Error: Failed to open voice recorder"}));
    uint8_t data[VOICE_FRAME_BYTES * 4] = {};
    chat.QueueReceived(5, reinterpret_cast<const char*>(data), sizeof(data));
    EXPECT_EQ(chat.ChannelClient(0), 5);
    chat.DecodeReceived();
    EXPECT_GT(chat.pcmRing[0].Available(), 0);
    // Talking sends nothing, and nothing fails.
    chat.UpdateRecording(true, false);
    uint8_t out[64];
    EXPECT_EQ(chat.ReadEncoded(out, sizeof(out)), 0);
    chat.UpdateRecording(false, false);
    chat.Shutdown();
    unsetenv("SDL_DISKAUDIOFILEIN");
    if (oldDriver != nullptr) setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}

TEST(VoiceRingTest, ReadsAllOrNothingAndWritesWrap) {
    hxVoiceRing ring;
    ring.Allocate(8);
    const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    ring.Write(a, 6);
    uint8_t out[8] = {};
    EXPECT_FALSE(ring.Read(out, 7));
    EXPECT_TRUE(ring.Read(out, 4));
    ring.Write(a, 6);   // wraps
    EXPECT_EQ(ring.Available(), 8);
    EXPECT_TRUE(ring.Read(out, 8));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[7], 6);
}

}  // namespace
