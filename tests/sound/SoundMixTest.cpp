// The mix over a test output: which block each tic mixes, the loudest channels first, pitch,
// speaker gains for global and spatialised channels, and where blocks land in the ring.
#include "sound/SoundSystemLocal.h"

#include "sound/SampleDecoder.h"
#include "tests/sound/TestShader.h"
#include "tests/support/PortalWorld.h"
#include "tests/support/TestAudioHardware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Calls the mixer at several depths: whole tics through TickAndWriteSound, position-driven mixing
// through MixSamples, one block through MixLoop, and the volume, portal and speaker-gain steps by
// themselves. The fixture puts a test output into the shared soundSystemLocal, and NewEmitter and
// Start supply a playing channel whose first block lies at FirstBlockTime. A test calls UseOutput
// before it starts sounds, mixes, and then reads the ring, the mix buffers or the gains stored in
// the channel. Time is fixed by forcedSoundTime, so block numbers and sample positions can be
// worked out in advance.
constexpr int BLOCK = 4096;

class SoundMixTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        world.forcedSoundTime = 100000;
        world.Init();
        world.isInitialized = true;
        world.shutdown = false;
        world.currentWorld = 1;
        world.listenerArea = 0;
        world.listenerId = 0;
        world.nextWriteBlock = -1;
        // The system is one object for all tests, so block counters, statistics and class fades
        // left by an earlier test are cleared here.
        world.bufferWraps = world.oldWritePos = 0;
        world.soundStats = hxSoundStats{};
        for (hxSoundFade& fade : world.classFades) fade.Clear();
        for (const char* name : {"s_volume", "s_globalFraction", "s_frequencyShift", "s_clipVolumes"})
            TestCVars().Set(name, "1");
        TestCVars().Set("s_subFraction", "0.5");
    }
    void TearDown() override {
        world.Shutdown();
        world.forcedSoundTime = -1;
        SoundFilesTest::TearDown();
    }
    // The test output becomes the system's; StopHardware deletes it.
    hxTestAudioHardware* UseOutput(int speakers, bool ownMixBuffer) {
        auto* out = new hxTestAudioHardware(speakers, ownMixBuffer);
        // The output held so far is deleted before it is replaced, so a pointer from an earlier
        // call must not be used after this one.
        delete world.hardware;
        world.hardware = out;
        return out;
    }
    hxSoundEmitterLocal* NewEmitter() {
        // The emitter is made in sound world 1, the same one SetUp makes current.
        // AllocSoundEmitter gives an index, which EmitterForIndex turns into the object.
        return static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    }
    // A started channel and the sound time of its first block.
    hxSoundChannel* Start(hxSoundEmitterLocal* e, TestShader& s, int channel = 1) {
        e->StartSound(&s.shader, channel, 0.0f, 0);
        // StartSound does not tell which slot it took, so the slot is found by its trigger state
        // and channel number. Null means that nothing started, and callers assert on it before
        // they use the result.
        for (hxSoundChannel& c : e->channels)
            if (c.triggerState && c.triggerChannel == channel) return &c;
        return nullptr;
    }
    // Starts are put one block ahead of the current time: 100000 + 4096 = 104096.
    int FirstBlockTime() const { return world.forcedSoundTime + BLOCK; }
    hxSoundSystemLocal& world = soundSystemLocal;
};

TEST_F(SoundMixTest, TicksMixTheBlockOfTheirTimeOnce) {
    hxTestAudioHardware* out = UseOutput(2, true);
    struct Tic {
        int ms;
        int block;   // -1: nothing mixed
    };
    // 1000 ms is block 10.77; 1500 ms skips 12 to 15.
    const Tic tics[] = {{1000, 10}, {1100, 11}, {1500, 16}, {1510, -1}, {1600, 17}};
    int writes = 0;
    for (const Tic& t : tics) {
        const int before = world.currentSoundTime;
        // The message about missed blocks goes to standard output, so the output of each tic is
        // captured by itself. At 1500 ms the block jumps from 11 to 16, which skips 16 - 11 - 1 =
        // 4.
        testing::internal::CaptureStdout();
        world.TickAndWriteSound(t.ms);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said, t.ms == 1500 ? "missed 4 sound updates\n" : "") << t.ms;
        // 1510 ms is still in block 16, which the tic before has mixed, so neither the sound time
        // nor the write count may move.
        if (t.block < 0) {
            EXPECT_EQ(world.currentSoundTime, before) << t.ms;
            EXPECT_EQ(out->writes, writes) << t.ms;
        } else {
            EXPECT_EQ(world.currentSoundTime, t.block * BLOCK) << t.ms;
            EXPECT_EQ(out->writes, ++writes) << t.ms;
            EXPECT_EQ(world.nextWriteBlock, t.block + 1);
        }
    }
    // Not running: nothing.
    world.isInitialized = false;
    EXPECT_EQ(world.TickAndWriteSound(5000), 0);
    EXPECT_EQ(out->writes, writes);
}

TEST_F(SoundMixTest, TickIntoARingOnlyOutputWritesTheBlockAtItsPlace) {
    hxTestAudioHardware* out = UseOutput(2, false);
    TestShader tone("tone", {5 * BLOCK}, SSF_GLOBAL);
    hxSoundEmitterLocal* e = NewEmitter();
    hxSoundChannel* c = Start(e, tone);
    ASSERT_NE(c, nullptr);
    // The tic of the block that starts at the channel's trigger time.
    const int block = FirstBlockTime() / BLOCK;
    c->trigger44kHzTime = block * BLOCK;
    // Rounded up, since a tic picks the block its time lies in: block 25 starts at 2321.995 ms, so
    // 2322 gives 25 while 2321 would still give 24.
    const int ms = static_cast<int>(std::ceil(block / 0.010766602));
    world.TickAndWriteSound(ms);
    ASSERT_EQ(world.currentSoundTime, block * BLOCK);
    EXPECT_EQ(out->locks, 1);
    EXPECT_EQ(out->unlocks, 1);
    const int place = block % SOUND_RING_BLOCKS;
    // The tone's values count up from 1, so frame 0 holds 1 and frame 99 holds 100. At full volume
    // they reach the ring unchanged.
    EXPECT_EQ(out->RingValue(place * BLOCK, 0), 1);
    EXPECT_EQ(out->RingValue(place * BLOCK + 99, 1), 100);
    // The block after it is still silent, so one tic has written one block.
    EXPECT_EQ(out->RingValue(((place + 1) % SOUND_RING_BLOCKS) * BLOCK, 0), 0);
}

TEST_F(SoundMixTest, PositionDrivenMixFillsTheBlockAheadAndCountsWraps) {
    hxTestAudioHardware* out = UseOutput(2, false);
    // The play position is in bytes: two speakers of 16-bit values make 4 bytes a frame, or 16384
    // a block.
    const unsigned blockBytes = 2 * 2 * BLOCK;
    out->position = 100;   // inside block 0
    world.MixSamples(0);
    EXPECT_EQ(world.currentSoundTime, BLOCK);
    EXPECT_EQ(world.nextWriteBlock, 1);
    EXPECT_EQ(out->locks, 1);
    // Still playing block 0: the next block is already written.
    world.MixSamples(0);
    EXPECT_EQ(out->locks, 1);
    // Moves the position through blocks 1 to 9, and each step lets one more block be mixed. With
    // the first mix that makes ten runs.
    for (unsigned b = 1; b < 10; ++b) {
        out->position = b * blockBytes + 8;
        world.MixSamples(0);
    }
    // With the position in block 9, the block ahead is block 0 of the next round. The sound time
    // goes on counting across the wrap, to 10 * 4096 = 40960, instead of falling back to 0.
    EXPECT_EQ(world.nextWriteBlock, 0);
    EXPECT_EQ(world.bufferWraps, 1);
    EXPECT_EQ(world.currentSoundTime, 10 * BLOCK);
    EXPECT_EQ(world.soundStats.runs, 10);
    // An output that cannot tell its position mixes nothing.
    out->positionKnown = false;
    out->position = 0;
    EXPECT_EQ(world.MixSamples(0), 0);
    EXPECT_EQ(world.soundStats.runs, 10);
}

TEST_F(SoundMixTest, OnlyTheLoudestChannelsAreMixed) {
    UseOutput(2, false);
    TestCVars().Set("s_maxChannelsMixed", "2");
    // The quietest starts first, so taking channels in the order they started would give the wrong
    // two.
    const float volumes[] = {0.5f, 0.9f, 0.7f};
    std::vector<std::unique_ptr<TestShader>> shaders;
    std::vector<hxSoundChannel*> channels;
    for (float v : volumes) {
        shaders.push_back(std::make_unique<TestShader>("v", std::vector<int>{2 * BLOCK}, SSF_GLOBAL));
        shaders.back()->shader.parms.volume = v;
        channels.push_back(Start(NewEmitter(), *shaders.back()));
        ASSERT_NE(channels.back(), nullptr);
    }
    world.MixLoop(FirstBlockTime(), 2, world.finalMixBuffer);
    EXPECT_EQ(world.soundStats.activeSounds, 2);
    EXPECT_EQ(channels[0]->lastSpeakerGains[0], 0.0f);   // only advanced
    EXPECT_FLOAT_EQ(channels[1]->lastSpeakerGains[0], 0.9f);
    EXPECT_FLOAT_EQ(channels[2]->lastSpeakerGains[0], 0.7f);

    // No limit below 1.
    TestCVars().Set("s_maxChannelsMixed", "0");
    // Set back to 0 so that the count below is that of the second pass alone.
    world.soundStats.activeSounds = 0;
    world.MixLoop(FirstBlockTime(), 2, world.finalMixBuffer);
    EXPECT_EQ(world.soundStats.activeSounds, 3);
}

TEST_F(SoundMixTest, PitchTwoKeepsEverySecondValue) {
    UseOutput(2, false);
    // Three blocks are enough for both passes: pitch 2 uses up 8192 values and half pitch 2048
    // more, 10240 of 12288.
    TestShader tone("tone", {3 * BLOCK}, SSF_GLOBAL);
    hxSoundEmitterLocal* e = NewEmitter();
    hxSoundChannel* c = Start(e, tone);
    ASSERT_NE(c, nullptr);
    c->parms.frequencyShift = 2.0f;
    std::fill(world.mixBuffer, world.mixBuffer + 2 * BLOCK, 0.0f);
    world.MixLoop(FirstBlockTime(), 2, world.finalMixBuffer);
    for (int i : {0, 1, 2, 1000, 4095}) {
        // Frame i takes the value at position 2 * i, which is 2 * i + 1 because the tone counts
        // from 1: frame 1000 holds 2001 and frame 4095 holds 8191.
        EXPECT_EQ(world.finalMixBuffer[2 * i], static_cast<float>(2 * i + 1)) << i;
        EXPECT_EQ(world.finalMixBuffer[2 * i + 1], static_cast<float>(2 * i + 1)) << i;
    }
    EXPECT_EQ(c->freqShiftTime, FirstBlockTime());
    EXPECT_EQ(c->freqShiftRate, 2.0f);

    // Half pitch holds each value twice; the next block goes on from the stored position.
    c->parms.frequencyShift = 0.5f;
    std::fill(world.mixBuffer, world.mixBuffer + 2 * BLOCK, 0.0f);
    world.MixLoop(FirstBlockTime() + BLOCK, 2, world.finalMixBuffer);
    // The first pass ended at position 8192, so this one begins with 8193. Frames 0 and 1 both
    // hold it, and frame 2 moves on to 8194. Had the position been worked out from the time and
    // the new pitch, the sound would jump.
    EXPECT_EQ(world.finalMixBuffer[0], static_cast<float>(2 * BLOCK + 1));
    EXPECT_EQ(world.finalMixBuffer[2], static_cast<float>(2 * BLOCK + 1));
    EXPECT_EQ(world.finalMixBuffer[4], static_cast<float>(2 * BLOCK + 2));
}

TEST_F(SoundMixTest, GlobalChannelTakesTheGlobalFractionOnEverySpeaker) {
    UseOutput(6, false);
    TestCVars().Set("s_globalFraction", "0.8");
    TestShader tone("tone", {2 * BLOCK}, SSF_GLOBAL);
    tone.shader.parms.volume = 0.5f;
    hxSoundChannel* c = Start(NewEmitter(), tone);
    ASSERT_NE(c, nullptr);
    world.MixLoop(FirstBlockTime(), 6, world.finalMixBuffer);
    // Five speakers get 0.5 * 0.8 = 0.4. Index 3 takes s_subFraction instead, which SetUp makes
    // 0.5, and so gets 0.25.
    const float expected[6] = {0.4f, 0.4f, 0.4f, 0.25f, 0.4f, 0.4f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c->lastSpeakerGains[i], expected[i]) << i;
}

TEST_F(SoundMixTest, ChannelWithoutDecoderIsNotMixed) {
    UseOutput(2, false);
    TestShader tone("tone", {2 * BLOCK}, SSF_GLOBAL);
    hxSoundChannel* c = Start(NewEmitter(), tone);
    ASSERT_NE(c, nullptr);
    hxSampleDecoder::Free(c->decoder);
    // Cleared after the decoder is freed, so the channel does not keep a pointer to it.
    c->decoder = nullptr;
    // The scratch buffer is filled with a value that would stand out: if the channel were mixed
    // without being decoded, 777 would show in the mix.
    std::fill(world.scratchBuffer, world.scratchBuffer + BLOCK, 777.0f);
    std::fill(world.mixBuffer, world.mixBuffer + 2 * BLOCK, 0.0f);
    world.MixLoop(FirstBlockTime(), 2, world.finalMixBuffer);
    EXPECT_EQ(world.soundStats.activeSounds, 0);
    EXPECT_TRUE(std::all_of(world.mixBuffer, world.mixBuffer + 2 * BLOCK, [](float v) { return v == 0.0f; }));
}

TEST_F(SoundMixTest, DistanceFallsOffBetweenMinimumAndMaximum) {
    UseOutput(2, false);
    TestCVars().Set("s_speakerFraction", "1");
    TestShader tone("tone", {2 * BLOCK});   // min 10, max 100
    hxSoundEmitterLocal* e = NewEmitter();
    // Differs from the world's listener, which is 0. That makes no difference to the distance
    // cases and matters once the sound is private.
    e->listenerId = 5;
    hxSoundChannel* c = Start(e, tone);
    ASSERT_NE(c, nullptr);
    const struct {
        float distance;
        float volume;
    } cases[] = {{5.0f, 1.0f}, {55.0f, 0.5f}, {100.0f, 0.0f}};
    for (const auto& k : cases) {
        e->realDistance = e->distance = k.distance;
        // Set again for each case so that the result of the case before is not carried over.
        c->volume = 1.0f;
        world.UpdateChannelVolume(e, c, FirstBlockTime());
        EXPECT_NEAR(c->volume, k.volume, 1e-6f) << k.distance;
    }
    // A private sound of another listener is silent.
    c->parms.soundShaderFlags |= SSF_PRIVATE_SOUND;
    e->realDistance = 5.0f;
    world.UpdateChannelVolume(e, c, FirstBlockTime());
    EXPECT_EQ(c->volume, 0.0f);
}

// A square portal of side 2 around a point, in the plane x = centre.x.
hxWinding PortalAt(const hxVec3& centre) {
    hxWinding w(4);
    w.SetNumPoints(4);
    // The two tables are read together and give the corners in order around the square, so its
    // edges do not cross.
    const float dy[4] = {-1, 1, 1, -1};
    const float dz[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        w[i].x = centre.x;
        w[i].y = centre.y + dy[i];
        w[i].z = centre.z + dz[i];
    }
    return w;
}

TEST_F(SoundMixTest, SoundGoesAroundThroughTheNearestPointOfAPortal) {
    hxPortalWorld areas(3);
    areas.AddPortal(1, 0, PortalAt(hxVec3(10, 0, 0)));
    areas.AddPortal(0, 1, PortalAt(hxVec3(10, 0, 0)));
    // The areas are a local object, so renderWorld is set back to null at the end; otherwise the
    // shared system would keep a pointer to it.
    world.renderWorld = &areas;
    world.listenerArea = 0;
    world.listenerPos = hxVec3(20, 0, 0);
    TestCVars().Set("s_doorDistanceAdd", "150");
    hxSoundEmitterLocal* e = NewEmitter();
    e->origin = hxVec3(0, 5, 0);
    // The distance goes in as the limit of the search and comes out as the length of the shortest
    // way found, so it has to be set again before each flood.
    e->distance = 1000.0f;
    world.FloodPortalDistance(0, nullptr, 1, 0.0f, 0, e->origin, e);
    // The straight line meets the portal's plane at y 2.5, outside it: the sound passes at its edge.
    const float expected = std::sqrt(100.0f + 16.0f) + std::sqrt(100.0f + 1.0f);
    EXPECT_NEAR(e->distance, expected, 0.05f);
    EXPECT_NEAR(e->spatializedOrigin.y, 1.0f, 1e-4f);
    EXPECT_EQ(e->closedPortals, 0);
    EXPECT_GT(e->portalChecks, 0);

    // A closed door on the way costs the door distance.
    hxPortalWorld doors(3);
    // One direction is enough here, as the flood starts in the emitter's area 1 and looks for the
    // listener in area 0. The last argument closes the portal.
    doors.AddPortal(1, 0, PortalAt(hxVec3(10, 0, 0)), 1);
    world.renderWorld = &doors;
    e->distance = 1000.0f;
    world.FloodPortalDistance(0, nullptr, 1, 0.0f, 0, e->origin, e);
    EXPECT_NEAR(e->distance, expected + 150.0f, 0.05f);
    EXPECT_EQ(e->closedPortals, 1);
    // Out of reach within the maximum distance: nothing found, the maximum stays.
    e->distance = 100.0f;
    world.FloodPortalDistance(0, nullptr, 1, 0.0f, 0, e->origin, e);
    EXPECT_EQ(e->distance, 100.0f);
    world.renderWorld = nullptr;
}

// One ear algorithm, as the text its variable is set to, with the gains expected for a sound to
// the left.
struct EarCase {
    const char* algo;
    float left;
    float right;
    float tolerance;   // algorithm 2 measures with the fast inverse square root
};

class EarSeparationTest : public SoundMixTest, public testing::WithParamInterface<EarCase> {};

TEST_P(EarSeparationTest, SoundStraightToTheLeft) {
    const EarCase& k = GetParam();
    TestCVars().Set("s_earSeperationAlgo", k.algo);
    TestCVars().Set("s_dotbias2", "1.1");
    TestCVars().Set("s_spatializationDecay", "2");
    TestCVars().Set("s_minVolume2", "0.25");
    TestCVars().Set("s_mp_minVolume", "0.15");
    TestCVars().Set("s_mp_maxWindow", "0.4");
    const hxMat3 axis(1, 0, 0, 0, 1, 0, 0, 0, 1);
    // Left unset on purpose of the check on gains[2]: a two-speaker call must itself write 0
    // there.
    float gains[6];
    hxSoundSystemLocal::CalcSpeakerGains(2, hxVec3(0.0f, 100.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f), axis, gains, 0.0f);
    EXPECT_NEAR(gains[0], k.left, k.tolerance);
    // The far ear falls to the floor of its algorithm: s_minVolume2, 0.25, for the first and
    // s_mp_minVolume, 0.15, for the second.
    EXPECT_NEAR(gains[1], k.right, k.tolerance);
    EXPECT_EQ(gains[2], 0.0f);
}

// 0 is 1 outside a network game; values past 2 are taken as 0.
INSTANTIATE_TEST_SUITE_P(Algorithms, EarSeparationTest,
                         testing::Values(EarCase{"1", 0.7f, 0.25f, 1e-6f}, EarCase{"0", 0.7f, 0.25f, 1e-6f},
                                         EarCase{"7", 0.7f, 0.25f, 1e-6f}, EarCase{"-3", 0.7f, 0.25f, 1e-6f},
                                         EarCase{"2", 1.0f, 0.15f, 5e-3f}));

TEST_F(SoundMixTest, SixSpeakersWeighEachDirection) {
    TestCVars().Set("s_dotbias6", "0.8");
    // With no floor, the small gain of the back speakers is seen as it was computed.
    TestCVars().Set("s_minVolume6", "0");
    const hxMat3 axis(1, 0, 0, 0, 1, 0, 0, 0, 1);
    float gains[6];
    hxSoundSystemLocal::CalcSpeakerGains(6, hxVec3(50.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f), axis, gains, 1.0f);
    // The sound is straight ahead, so a front speaker at 45 degrees has a dot product of 0.707 and
    // a back one -0.707. Adding the bias and dividing by 1 plus the bias gives 0.837 in front and
    // 0.052 behind. Index 3 has no direction and takes s_subFraction, 0.5.
    const float front = (0.707f + 0.8f) / 1.8f;
    const float back = (-0.707f + 0.8f) / 1.8f;
    const float expected[6] = {front, front, (0.707f + 0.8f) / 1.8f, 0.5f, back, back};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(gains[i], expected[i], 1e-5f) << i;
}

}  // namespace
