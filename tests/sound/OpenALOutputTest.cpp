// The OpenAL output over OpenAL Soft's loopback device: the loader, the source pool and its
// stereo share, taking sources, the device-name list, and a tone rendered through a source.
#include "sound/QAL.h"

#include "framework/session/Session.h"
#include "sound/AudioHardware.h"
#include "sound/SoundSystemLocal.h"
#include "sound/VoiceChat.h"
#include "sys/Platform.h"
#include "tests/sound/TestShader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Frames rendered in one go: 4096 at 44100 Hz is about 93 ms. The interleaved stereo buffers
// therefore hold 2 * BLOCK values.
constexpr int BLOCK = 4096;

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Measures the energy at each half-hertz step by correlating with a cosine and a sine, at the
// loopback device's fixed rate of 44100 Hz. Silence gives 0.
double PeakFrequency(const std::vector<float>& values, double low, double high) {
    double best = 0.0, bestF = 0.0;
    for (double f = low; f <= high; f += 0.5) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < values.size(); ++i) {
            const double a = 2.0 * M_PI * f * static_cast<double>(i) / 44100.0;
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

// The members are public because the free function TailEnergy drives the same loopback device from
// outside the class.
class OpenALOutputTest : public SoundFilesTest {
public:
    void SetUp() override {
        SoundFilesTest::SetUp();
        // The qal and qalc entry points are null until the library is loaded, so this comes before
        // any lookup through them.
        ASSERT_TRUE(QAL_Init());
        ASSERT_NE(qalcGetProcAddress, nullptr);
        // The lookups pass a null device because the loopback device cannot exist until the first
        // of these functions has opened it.
        openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            qalcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(qalcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        ASSERT_NE(openLoopback, nullptr);
        ASSERT_NE(render, nullptr);
        for (const char* name : {"s_volume", "s_globalFraction", "s_frequencyShift", "s_useOpenAL"})
            TestCVars().Set(name, "1");
        TestCVars().Set("s_minStereo", "12");
        TestCVars().Set("s_useEAXReverb", "1");
        world.Init();
    }
    void TearDown() override {
        world.Shutdown();
        SoundFilesTest::TearDown();
    }
    // The system's device: a loopback one rendered by the test, with this many of its 256
    // sources left (the test holds the others).
    void UseLoopback(int sourceCount) {
        // Call this before StartHardware, which then runs on the device and context placed in the
        // sound system here. Nothing is heard from a loopback device: it advances only when a test
        // calls render, which makes the timing repeatable.
        device = openLoopback(nullptr);
        ASSERT_NE(device, nullptr);
        // A loopback device has no format of its own, so rate, channels and sample type must all
        // be given. The list is pairs ended by a single 0.
        const ALCint attributes[] = {ALC_FREQUENCY, 44100, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, 0};
        world.alDevice = device;
        world.alContext = qalcCreateContext(device, attributes);
        ASSERT_NE(world.alContext, nullptr);
        ASSERT_EQ(qalcMakeContextCurrent(world.alContext), ALC_TRUE);
        // Asking for 64 leaves 256 - 64 = 192 sources held here, so the sound system's own attempt
        // to make sources runs out after 64.
        held.resize(static_cast<size_t>(SOUND_MAX_OPENAL_SOURCES - sourceCount));
        qalGenSources(static_cast<ALsizei>(held.size()), held.data());
        ASSERT_EQ(qalGetError(), AL_NO_ERROR);
    }
    std::vector<ALuint> held;
    hxSoundSystemLocal& world = soundSystemLocal;
    LPALCLOOPBACKOPENDEVICESOFT openLoopback = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    ALCdevice* device = nullptr;
};

TEST_F(OpenALOutputTest, SixtyFourSourcesGiveTwelveStereoAndThreeSpare) {
    UseLoopback(64);
    TestCommon().Clear();
    ASSERT_TRUE(world.StartHardware());
    ASSERT_TRUE(world.UsingOpenAL());
    // A reference, not a copy, taken after StartHardware so that it shows everything the start
    // printed.
    const std::string& said = TestCommon().printed;
    EXPECT_NE(said.find("OpenAL: found 64 hardware voices\n"), std::string::npos) << said;
    EXPECT_NE(said.find("OpenAL: found 37 mono voices\n"), std::string::npos);
    EXPECT_NE(said.find("OpenAL: found 12 stereo voices\n"), std::string::npos);
    EXPECT_NE(said.find("OpenAL: EAX 4.0 or 5.0 extension not found\n"), std::string::npos);
    // A stereo voice costs two of the sources found and a mono voice one: 12 * 2 + 37 + 3 spare =
    // 64. The pool itself has one entry per voice, 12 + 37 = 49.
    EXPECT_EQ(world.sourceCount, 49u);
    int stereo = 0;
    for (uint32_t i = 0; i < world.sourceCount; ++i) stereo += world.sources[i].stereo ? 1 : 0;
    EXPECT_EQ(stereo, 12);
    // Stereo entries come first in the pool, so 11 is the last of the twelve and 12 the first mono
    // one.
    EXPECT_TRUE(world.sources[11].stereo);
    EXPECT_FALSE(world.sources[12].stereo);
    // The hardware object exists and carries no mix.
    EXPECT_NE(world.hardware, nullptr);
}

TEST_F(OpenALOutputTest, NoSourceIsTakenFromAnAudibleLoop) {
    UseLoopback(16);
    ASSERT_TRUE(world.StartHardware());
    TestShader loop("loop", {BLOCK}, SSF_LOOPING);
    hxSoundChannel holders[SOUND_MAX_OPENAL_SOURCES];
    // Every source gets an owner that is audible and restartable, leaving none free. Allocation
    // times rise with the index, so the lowest entries are the oldest, yet age alone must not cost
    // an audible loop its source.
    for (uint32_t i = 0; i < world.sourceCount; ++i) {
        holders[i].volume = 1.0f;
        world.sources[i].inUse = true;
        world.sources[i].restartable = true;
        world.sources[i].owner = &holders[i];
        world.sources[i].allocTime = Sys_ElapsedMs() - 100 + static_cast<int>(i);
    }
    hxSoundChannel wanting;
    const int mono = 5;   // the first 3 of 16 are stereo
    wanting.soundShader = &loop.shader;
    TestCommon().Clear();
    EXPECT_EQ(world.AllocOpenALSource(&wanting, true, false), -1);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("AllocOpenALSource failed - loop"), std::string::npos);

    // A silent restartable owner gives its source up and is marked to start again.
    holders[mono].volume = 0.0f;
    // A channel keeps the OpenAL handle of its source, not the index into the pool, and the
    // allocation call returns a handle as well.
    holders[mono].openalSource = static_cast<int>(world.sources[mono].handle);
    // Entry 5 is not the oldest mono source, since 3 and 4 were allocated earlier; it is picked
    // because its owner is silent.
    EXPECT_EQ(world.AllocOpenALSource(&wanting, true, false), static_cast<int>(world.sources[mono].handle));
    EXPECT_TRUE(holders[mono].triggered);
    EXPECT_EQ(holders[mono].openalSource, -1);
    EXPECT_EQ(world.sources[mono].owner, &wanting);
    // The owners are locals of this test. The pointers are cleared before they go out of scope, so
    // the shutdown in TearDown cannot follow them.
    for (uint32_t i = 0; i < world.sourceCount; ++i) world.sources[i].owner = nullptr;
}

TEST_F(OpenALOutputTest, ToneStreamsThroughASource) {
    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    world.currentWorld = 1;
    world.listenerArea = 0;
    // Two seconds hold a whole number of cycles, 880, so the loop point adds no step that would
    // disturb the measured pitch.
    TestShader tone("tone", {88200}, SSF_GLOBAL | SSF_LOOPING);
    for (size_t i = 0; i < tone.values[0].size(); ++i)
        tone.values[0][i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    ASSERT_NE(e, nullptr);
    e->StartSound(&tone.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    std::vector<int16_t> rendered;
    std::vector<int16_t> block(2 * BLOCK);
    for (int b = 1; b <= 8; ++b) {
        // The time given is just past the end of the block about to be rendered. For b = 1, 4096 /
        // 44.1 is 92.9, rounded up to 93 and then 94 ms, or about 4145 frames. Rounding down would
        // ask for slightly less sound than is rendered.
        world.TickAndWriteSound(static_cast<int>(std::ceil(b * BLOCK / 44.1)) + 1);
        render(device, block.data(), BLOCK);
        rendered.insert(rendered.end(), block.begin(), block.end());
    }
    // -1 means the channel holds no source, so this shows that the sound really went through
    // OpenAL.
    EXPECT_NE(e->channels[0].openalSource, -1);
    std::vector<float> left;
    // 8 blocks are 32768 frames, and the last 8192 are judged, well after the start of the stream.
    // Samples are interleaved, so f * 2 is the left one.
    for (size_t f = rendered.size() / 2 - 8192; f < rendered.size() / 2; ++f) left.push_back(rendered[f * 2]);
    float loudest = 0.0f;
    for (float v : left) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 1000.0f);
    EXPECT_NEAR(PeakFrequency(left, 300.0, 600.0), 440.0, 440.0 * 0.02);
}

// With OpenAL running, a sample loaded from its file lives in an OpenAL buffer of its own: the
// pool lets its data go, the listing counts its bytes as OpenAL's, a one-shot plays by attaching
// that buffer (not looping), a loop of it loops on its own, and stopping the output purges it.
TEST_F(OpenALOutputTest, LoadedSamplesPlayFromTheirOwnBuffers) {
    // One second of mono 16-bit sound is 88200 bytes, which the listing below shows as 86 kB
    // (88200 / 1024 = 86.1).
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    TestFileSystem().Put("sound/tone.wav", MakeWave(1, 44100, 16, tone));
    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    ASSERT_TRUE(world.UsingOpenAL());
    // The output must already be running: a sample gets its OpenAL buffer while it is being
    // loaded.
    hxSoundSample* sample = world.soundCache->FindSound("sound/tone.wav");
    ASSERT_FALSE(sample->defaultSound);
    EXPECT_TRUE(sample->hardwareBuffer);
    EXPECT_EQ(sample->data, nullptr);
    ASSERT_TRUE(qalIsBuffer(sample->openalBuffer));
    TestCommon().Clear();
    world.ListSounds(nullptr);
    EXPECT_NE(TestCommon().printed.find("      86 kB total openal memory used\n"), std::string::npos) << TestCommon().printed;

    world.currentWorld = 1;
    world.listenerArea = 0;
    // Counts on through both passes, because the time handed to the sound system must keep rising
    // although a new emitter is made for each pass.
    int blocks = 0;
    for (const int flags : {0, SSF_LOOPING}) {
        SCOPED_TRACE(flags);
        TestShader shader("held", {44100}, SSF_GLOBAL | flags, false);
        // The sample the helper made is replaced by the cached one, since only that one has a
        // hardware buffer.
        shader.shader.entries[0] = sample;
        auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
        ASSERT_NE(e, nullptr);
        e->StartSound(&shader.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
        std::vector<int16_t> rendered;
        std::vector<int16_t> block(2 * BLOCK);
        // Four blocks are 16384 frames, about 0.37 s of a one-second tone, so the one-shot is
        // still playing when its source is examined.
        for (int i = 0; i < 4; ++i) {
            ++blocks;
            world.TickAndWriteSound(static_cast<int>(std::ceil(blocks * BLOCK / 44.1)) + 1);
            render(device, block.data(), BLOCK);
            rendered.insert(rendered.end(), block.begin(), block.end());
        }
        const int source = e->channels[0].openalSource;
        ASSERT_NE(source, -1);
        // Neither starting value is an expected answer: 0 is no buffer's name and -1 is neither
        // AL_TRUE nor AL_FALSE, so a query that wrote nothing would be caught.
        ALint attached = 0, looping = -1;
        qalGetSourcei(static_cast<ALuint>(source), AL_BUFFER, &attached);
        qalGetSourcei(static_cast<ALuint>(source), AL_LOOPING, &looping);
        EXPECT_EQ(static_cast<ALuint>(attached), sample->openalBuffer);
        EXPECT_EQ(looping, flags != 0 ? AL_TRUE : AL_FALSE);
        // A one-shot held whole cannot be given back and started again where it was.
        for (uint32_t i = 0; i < world.sourceCount; ++i) {
            // The pool is searched by handle, because the channel does not know the index of its
            // entry.
            if (world.sources[i].handle == static_cast<uint32_t>(source)) {
                EXPECT_EQ(world.sources[i].restartable, flags != 0);
            }
        }
        float loudest = 0.0f;
        for (size_t f = rendered.size() / 2 - BLOCK; f < rendered.size() / 2; ++f)
            loudest = std::max(loudest, std::fabs(static_cast<float>(rendered[f * 2])));
        EXPECT_GT(loudest, 1000.0f);
        // The shader lives only for this pass, so the sound is stopped and its emitter freed
        // before the next one begins.
        e->StopSound(0);
        world.FreeSoundEmitter(1, e->index, true);
    }

    // The buffer belongs to the context being closed, so the sample must drop its name too. Being
    // purged, it has to be loaded again before it can play.
    world.StopHardware();
    EXPECT_TRUE(sample->purged);
    EXPECT_FALSE(sample->hardwareBuffer);
    EXPECT_EQ(sample->openalBuffer, 0u);
}

namespace {

// OpenAL entry points that fail as a driver out of buffers would: each passes a bad count on.
LPALGENBUFFERS realGenBuffers = nullptr;
LPALBUFFERDATA realBufferData = nullptr;
LPALDELETEBUFFERS realDeleteBuffers = nullptr;
// A count of -1 makes the real library refuse the call and raise its own error, so the code under
// test sees a true OpenAL error state and not an imitated one. No buffer is made.
void FailingGenBuffers(ALsizei, ALuint* buffers) { realGenBuffers(-1, buffers); }
// The size is replaced in the same way, so the call fails and the buffer receives no data.
void FailingBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei, ALsizei rate) {
    realBufferData(buffer, format, data, -1, rate);
}
void FailingDeleteBuffers(ALsizei, const ALuint* buffers) { realDeleteBuffers(-1, buffers); }

// Looks through all the warnings since the last clear, not just the newest, because one load can
// give several.
bool Warned(const std::string& text) {
    for (const std::string& w : TestCommon().warnings)
        if (w.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// A buffer OpenAL refuses to make or fill leaves the sample playing from pool memory, and one it
// refuses to delete keeps its name; each says so.
TEST_F(OpenALOutputTest, RefusedBuffersLeaveTheSampleInThePool) {
    // Two files are needed because the cache keeps what it has loaded: the first is loaded while
    // OpenAL refuses, the second while it works.
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 22050, 16, Ramp(4000)));
    TestFileSystem().Put("sound/b.wav", MakeWave(1, 22050, 16, Ramp(4000)));
    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    // The loader's entry points are plain global pointers, so they can be swapped for a single
    // call. The real ones are saved first, since the failing versions call through them.
    realGenBuffers = qalGenBuffers;
    realBufferData = qalBufferData;
    realDeleteBuffers = qalDeleteBuffers;
    TestCommon().Clear();
    qalGenBuffers = FailingGenBuffers;
    qalBufferData = FailingBufferData;
    hxSoundSample* refused = world.soundCache->FindSound("sound/a.wav");
    // Put back before anything is checked, so that an assertion that leaves the test early cannot
    // leave a failing function in place for later tests.
    qalGenBuffers = realGenBuffers;
    qalBufferData = realBufferData;
    EXPECT_TRUE(Warned("hxSoundCache: error generating OpenAL hardware buffer"));
    EXPECT_TRUE(Warned("hxSoundCache: error loading data into OpenAL hardware buffer"));
    EXPECT_FALSE(refused->hardwareBuffer);
    ASSERT_NE(refused->data, nullptr);
    // The ramp's value at 100 is 100, so the data left in the pool is the sample itself, still in
    // 16 bits and in order.
    EXPECT_EQ(static_cast<const int16_t*>(refused->data)[100], 100);

    hxSoundSample* held = world.soundCache->FindSound("sound/b.wav");
    ASSERT_TRUE(held->hardwareBuffer);
    const uint32_t buffer = held->openalBuffer;
    TestCommon().Clear();
    qalDeleteBuffers = FailingDeleteBuffers;
    // The delete fails, so the sample keeps both its flag and the buffer's name. Without the name
    // the buffer could never be deleted later; the second Purge below shows that trying again
    // works.
    held->Purge();
    qalDeleteBuffers = realDeleteBuffers;
    EXPECT_TRUE(Warned("hxSoundCache: error unloading data from OpenAL hardware buffer"));
    EXPECT_TRUE(held->hardwareBuffer);
    EXPECT_EQ(held->openalBuffer, buffer);
    held->Purge();
    EXPECT_FALSE(held->hardwareBuffer);
}

namespace {

// Lets a test say which sound world is current by setting a field. The sound system asks the
// global session for it.
class FixedWorldSession : public hxSession {
public:
    int ChooseSoundWorld(bool, bool*) override { return world; }
    int world = 1;
    bool IsNetworkGame() const override { return false; }
};

ALint SourceState(int source) {
    // 0 is not one of OpenAL's source states, so a query that fails matches neither playing nor
    // paused.
    ALint state = 0;
    qalGetSourcei(static_cast<ALuint>(source), AL_SOURCE_STATE, &state);
    return state;
}

}  // namespace

// OpenAL plays on by itself: a world that stops being current has its sources paused, and
// they play again when it is current again or the sound is unmuted.
TEST_F(OpenALOutputTest, SourcesPauseWithTheirWorldAndPlayAgain) {
    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    world.currentWorld = 1;
    world.listenerArea = 0;
    TestShader tone("tone", {88200}, SSF_GLOBAL | SSF_LOOPING);
    for (size_t i = 0; i < tone.values[0].size(); ++i) tone.values[0][i] = static_cast<int16_t>((i % 100) * 100);
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    ASSERT_NE(e, nullptr);
    e->StartSound(&tone.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    std::vector<int16_t> block(2 * BLOCK);
    // Two ticks with rendering get the source attached and playing before anything is paused.
    for (int b = 1; b <= 2; ++b) {
        world.TickAndWriteSound(static_cast<int>(std::ceil(b * BLOCK / 44.1)) + 1);
        render(device, block.data(), BLOCK);
    }
    const int source = e->channels[0].openalSource;
    ASSERT_NE(source, -1);
    ASSERT_EQ(SourceState(source), AL_PLAYING);

    // The replacement is a local object, so the old pointer must be back in place before the test
    // returns.
    hxSession* const saved = session;
    FixedWorldSession chooser;
    session = &chooser;
    chooser.world = 2;
    // The return value is the world that was current before the call: 1 on the way to world 2, and
    // 2 on the way back.
    EXPECT_EQ(world.ActivateSoundWorld(true), 1);
    EXPECT_EQ(SourceState(source), AL_PAUSED);
    chooser.world = 1;
    EXPECT_EQ(world.ActivateSoundWorld(true), 2);
    EXPECT_EQ(SourceState(source), AL_PLAYING);

    // The source is paused behind the sound system's back, so when it plays again after the
    // unmute, SetMute must have started it.
    qalSourcePause(static_cast<ALuint>(source));
    world.SetMute(true);
    world.SetMute(false);
    EXPECT_EQ(SourceState(source), AL_PLAYING);
    // A mute pauses what plays; the unmute plays it again.
    world.SetMute(true);
    EXPECT_EQ(SourceState(source), AL_PAUSED);
    world.SetMute(false);
    EXPECT_EQ(SourceState(source), AL_PLAYING);
    session = saved;
}

// The energy of the rendered left channel after a click, from 0.25 s on, with or without the
// level's reverb.
double TailEnergy(OpenALOutputTest& t, bool reverb, bool reverbWanted = true);

TEST_F(OpenALOutputTest, AClickRingsLongerInAReverbArea) {
    // This run without reverb is the yardstick for the others. A negative result means the setup
    // failed, which real energy, a sum of squares, can never give.
    const double dry = TailEnergy(*this, false);
    ASSERT_GE(dry, 0.0) << "no EFX slots on the loopback device";
    // Each run needs a fresh sound system: an emitter or effect left from the run before would add
    // to the next tail.
    world.Shutdown();
    world.Init();
    const double wet = TailEnergy(*this, true);
    // The 1 added keeps the limit above zero when the dry tail is exactly silent; the wet one must
    // then still exceed 100.
    EXPECT_GT(wet, 100.0 * (dry + 1.0)) << dry << " " << wet;

    // The level's reverb is loaded, but the player has turned reverb off.
    world.Shutdown();
    world.Init();
    const double off = TailEnergy(*this, true, false);
    EXPECT_LT(off, 10.0 * (dry + 1.0)) << dry << " " << off;
}

double TailEnergy(OpenALOutputTest& t, bool reverb, bool reverbWanted) {
    hxSoundSystemLocal& world = soundSystemLocal;
    // A stopped output unloads the library: its entry points are looked up again.
    if (!QAL_Init()) return -1.0;
    // The fixture's pointers came from the library as it was loaded in SetUp and may not outlive
    // it, so they are fetched again before UseLoopback uses them.
    t.openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(qalcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    t.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(qalcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    t.UseLoopback(32);
    // A failed ASSERT inside UseLoopback returns only from that function, so the failure has to be
    // asked for here before going on.
    if (::testing::Test::HasFatalFailure() || !world.StartHardware() || !world.efxAvailable) return -1.0;
    world.currentWorld = 1;
    world.listenerArea = 0;
    // The decay time of 4 seconds is far longer than the 1.5 seconds rendered, so the reverb is
    // still ringing in every block that is measured.
    TestFileSystem().Put("efxs/hall.efx",
                         "Version 1 reverb hall { \"environment size\" 7.5 \"environment diffusion\" 1 \"room\" 0 "
                         "\"decay time\" 4 \"decay hf ratio\" 1 \"reflections\" 0 \"reverb\" 1000 "
                         "\"reverb delay\" 0.03 \"hf reference\" 5000 \"lf reference\" 250 \"echo time\" 0.25 "
                         "\"modulation time\" 0.25 }");
    world.efxFile.Clear();
    // When no reverb is wanted the file is not even read, and the flag says that the level has
    // none. The console variable below is separate: it is the player's choice, and both must be on
    // for the room to ring.
    world.efxLoaded = reverb && world.efxFile.LoadFile("efxs/hall.efx");
    TestCVars().Set("s_useEAXReverb", reverbWanted ? "1" : "0");
    TestShader click("click", {4096}, SSF_GLOBAL);
    // 64 samples are about 1.5 ms of sound; the rest of the one-shot is silence, so late energy
    // comes from the reverb and not from the click.
    for (size_t i = 0; i < click.values[0].size(); ++i) click.values[0][i] = i < 64 ? 20000 : 0;
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    // Puts the emitter in the same area as the listener set above.
    e->lastValidPortalArea = 0;
    e->StartSound(&click.shader, 1, 0.0f, 0);
    std::vector<int16_t> block(2 * BLOCK);
    double tail = 0.0;
    for (int b = 1; b <= 16; ++b) {
        world.TickAndWriteSound(static_cast<int>(std::ceil(b * BLOCK / 44.1)) + 1);
        t.render(t.device, block.data(), BLOCK);
        // The limit is 12288 + 11025 = 23313 frames. Block 5 ends at 20480 and is skipped, block 6
        // ends at 24576 and is the first counted, so 11 of the 16 blocks are added up. They are
        // still rendered when skipped, to keep the device moving.
        if (b * BLOCK < 3 * BLOCK + 11025) continue;   // from a quarter second after the click
        for (int f = 0; f < BLOCK; ++f) tail += double(block[size_t(2 * f)]) * block[size_t(2 * f)];
    }
    world.efxFile.Clear();
    world.efxLoaded = false;
    return tail;
}

TEST_F(OpenALOutputTest, ClosedDoorsDullTheDirectSound) {
    // Both settings are turned on before the output starts, so that closed portals can act on the
    // source's filter.
    TestCVars().Set("s_useEAXOcclusion", "1");
    TestCVars().Set("s_useOcclusion", "1");
    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    ASSERT_TRUE(world.efxAvailable);
    world.currentWorld = 1;
    world.listenerArea = 0;
    TestShader hiss("hiss", {88200}, SSF_GLOBAL | SSF_LOOPING);
    // A sign change at every sample is the highest pitch 44100 Hz can carry, so a low-pass filter
    // takes nearly all of it. The even length keeps the pattern unbroken at the loop point.
    for (size_t i = 0; i < hiss.values[0].size(); ++i) hiss.values[0][i] = (i & 1) ? 8000 : -8000;   // 22 kHz
    auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    e->StartSound(&hiss.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    std::vector<int16_t> block(2 * BLOCK);
    double energy[2] = {0.0, 0.0};
    for (int b = 1; b <= 8; ++b) {
        // Open for blocks 1 to 4, two closed portals for 5 to 8. It is set before each tick so
        // that the tick already works with it.
        e->closedPortals = b <= 4 ? 0 : 2;
        world.TickAndWriteSound(static_cast<int>(std::ceil(b * BLOCK / 44.1)) + 1);
        render(device, block.data(), BLOCK);
        // The comparison b == 8 serves as the index: block 4 adds to energy[0], the open case, and
        // block 8 to energy[1], the closed one.
        if (b == 4 || b == 8)   // a block after the change, once the queued buffers have played
            for (int f = 0; f < BLOCK; ++f) energy[b == 8] += double(block[size_t(2 * f)]) * block[size_t(2 * f)];
    }
    EXPECT_GT(energy[0], 0.0);
    EXPECT_LT(energy[1], energy[0] * 0.1) << energy[0] << " " << energy[1];
}

TEST_F(OpenALOutputTest, ReceivedVoicePlaysOnItsOwnSource) {
    TestCVars().Set("s_voiceVolume", "1");
    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    hxVoiceChat chat;
    ASSERT_TRUE(chat.Init(false));
    // Twelve frames of a 300 Hz buzz, encoded as a sender would.
    hxVoiceEncoder encoder;
    std::vector<char> wire;
    int16_t frame[VOICE_FRAME_SAMPLES];
    // The phase runs on from frame to frame through f * VOICE_FRAME_SAMPLES + i, and one encoder
    // takes all the frames in turn, so the buzz has no breaks at the frame edges.
    for (int f = 0; f < 12; ++f) {
        for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i)
            frame[i] = int16_t(6000.0 * std::sin(2.0 * M_PI * 300.0 * (f * VOICE_FRAME_SAMPLES + i) / VOICE_SAMPLE_RATE));
        uint8_t bytes[VOICE_FRAME_BYTES];
        encoder.EncodeFrame(frame, bytes);
        wire.insert(wire.end(), bytes, bytes + VOICE_FRAME_BYTES);
    }
    // The steps depend on their order: the received bytes are queued for client 4, decoding turns
    // them into samples, and only then is there something to stream to the source.
    chat.QueueReceived(4, wire.data(), static_cast<int>(wire.size()));
    chat.DecodeReceived();
    chat.StreamToOpenAL();
    chat.StreamToOpenAL();
    std::vector<int16_t> block(2 * BLOCK);
    render(device, block.data(), BLOCK);
    // The level is compared in int, which also holds the magnitude of the lowest 16-bit value,
    // 32768.
    int loudest = 0;
    for (int16_t v : block) loudest = std::max(loudest, std::abs(int(v)));
    EXPECT_GT(loudest, 500);
    // The first voice channel was free, so the first client heard takes it.
    EXPECT_EQ(chat.ChannelClient(0), 4);
    chat.Shutdown();
}

TEST_F(OpenALOutputTest, DeviceNamesSkipWrappersAndEndEmpty) {
    // The entries not listed are zero-filled, so they are empty strings.
    char names[8][128] = {"Generic Software", "SB Live Audio", "DirectSound", "MMSYSTEM", "Other"};
    // Three of the five names are dropped. The two left move to the front in their old order, and
    // the entry after them is empty, which marks the end of the list for a reader.
    EXPECT_EQ(hxSoundSystemLocal::DropHiddenDeviceNames(names, 5), 2);
    EXPECT_STREQ(names[0], "SB Live Audio");
    EXPECT_STREQ(names[1], "Other");
    EXPECT_STREQ(names[2], "");
    // An index with no device behind it gives an empty string, never a null pointer, so callers
    // can compare it directly.
    EXPECT_STREQ(world.AudioDeviceName(9), "");
    EXPECT_STREQ(world.AudioDeviceName(7), "");
    // A dedicated server asks no audio library for its devices.
    TestCVars().Set("net_serverDedicated", "1");
    TestCommon().Clear();
    EXPECT_STREQ(world.AudioDeviceName(0), "");
    EXPECT_STREQ(world.DefaultAudioDeviceName(), "");
    // Loading the library prints lines containing "QAL", so their absence shows that it was not
    // touched.
    EXPECT_EQ(TestCommon().printed.find("QAL"), std::string::npos);
    TestCVars().Set("net_serverDedicated", "0");
}

TEST_F(OpenALOutputTest, AnAudigyWithoutEAX3IsShownAsSBLive) {
    // Only the exact name without EAX 3 is replaced. The longer "Audigy 2" shows that a matching
    // beginning is not enough, and an empty name passes through unchanged.
    const struct {
        const char* name;
        bool eax3;
        const char* shown;
    } cases[] = {{"SoundBlaster Audigy", false, "SB Live Audio"},
                 {"SoundBlaster Audigy", true, "SoundBlaster Audigy"},
                 {"SoundBlaster Audigy 2", false, "SoundBlaster Audigy 2"},
                 {"OpenAL Soft", false, "OpenAL Soft"},
                 {"", false, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(hxSoundSystemLocal::ReportedDeviceName(c.name, c.eax3), c.shown) << c.name << " " << c.eax3;
}

// The child's exit status packs its checks into bits: 1 if the bad name loaded, 2 if the failure
// was not printed, 4 if a later load succeeded, 8 if that later attempt printed anything, 16 if an
// entry point was still set. 0 means all held, and any other status tells which did not.
TEST_F(OpenALOutputTest, LoaderLoadsOnceAndAFailureIsFinal) {
    TestCommon().Clear();
    // SetUp has already loaded the library, so this call succeeds at once and prints no second
    // start line.
    EXPECT_TRUE(QAL_Init());
    EXPECT_EQ(Count(TestCommon().printed, "...initializing QAL"), 0);
    EXPECT_NE(qalGenSources, nullptr);
    // A failed load is final for the process: it is tried in a child.
    EXPECT_EXIT(
        {
            QAL_Shutdown();
            TestCommon().Clear();
            const bool first = QAL_Init("libnonesuch-openal.so.9");
            const bool said = TestCommon().printed.find("...calling LoadLibrary( 'libnonesuch-openal.so.9' ): failed\n") !=
                              std::string::npos;
            TestCommon().Clear();
            const bool again = QAL_Init();
            QAL_Shutdown();
            const bool quiet = TestCommon().printed.empty();
            // No exit handlers: the parent's statics are not the child's to destroy.
            _exit((first ? 1 : 0) | (said ? 0 : 2) | (again ? 4 : 0) | (quiet ? 0 : 8) | (qalGenSources ? 16 : 0));
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Reports a network game and always chooses world 1, so voice is allowed and its world is the
// current one.
class NetworkGameSession : public hxSession {
public:
    int ChooseSoundWorld(bool, bool*) override { return 1; }
    bool IsNetworkGame() const override { return true; }
};

}  // namespace

// A network game asks for voice before the output runs (a client's connect comes before its
// sound starts): voice waits for the output and then plays the others through its sources.
TEST_F(OpenALOutputTest, VoiceInputWaitsForTheOutputAndPlaysThroughIt) {
    hxSession* const saved = session;
    NetworkGameSession network;
    session = &network;
    TestCVars().Set("net_serverDedicated", "0");
    TestCVars().Set("s_voiceChatReceive", "1");
    // Nothing is running yet, so the request is only remembered. StartHardware below turns voice
    // on without being asked a second time.
    world.StartVoiceInput();
    EXPECT_FALSE(world.voiceChatActive);

    UseLoopback(32);
    ASSERT_TRUE(world.StartHardware());
    ASSERT_TRUE(world.UsingOpenAL());
    ASSERT_TRUE(world.voiceChatActive);
    // The content does not matter here, because only the amount of decoded sound is measured;
    // eight frames must decode to at least one OpenAL block.
    const char frames[VOICE_FRAME_BYTES * 8] = {};
    world.PlayVoiceData(5, frames, sizeof(frames));
    // Decodes what was received into the ring of the first voice channel, which sender 5 gets as
    // the first to be heard.
    world.UpdateVoice();
    const int decoded = voiceChat.pcmRing[0].Available();
    ASSERT_GE(decoded, VOICE_OPENAL_BLOCK_BYTES);
    world.FlushVoice();
    // One flush hands exactly one block to OpenAL and leaves the rest in the ring for later
    // flushes.
    EXPECT_EQ(voiceChat.pcmRing[0].Available(), decoded - VOICE_OPENAL_BLOCK_BYTES);
    // Voice is stopped while the network session is still in place, and only then is the old
    // session put back.
    world.StopVoiceInput();
    session = saved;
}
