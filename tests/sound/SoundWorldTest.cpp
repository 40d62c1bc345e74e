// The sound system as a world, with no output hardware and a sound time the tests set: emitters
// by index, starting shaders on channels, fades, the listener's time jumps, the pause, shakes
// and amplitudes, the gathering of a channel's values and the listing commands.
#include "sound/SoundSystemLocal.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/math/Math.h"
#include "framework/GameBinding.h"
#include "framework/console/CmdSystem.h"
#include "framework/session/Session.h"
#include "sound/QAL.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/sound/TestShader.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullGame.h"
#include "tests/support/PortalWorld.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The fixture drives the one global sound system. Sound time stands still unless a test moves
// forcedSoundTime, counted in 44.1 kHz samples, so trigger times and fades can be checked exactly.
// Tests start sounds through emitters of world 1, then read the channels and world fields
// directly. What a test changes in the system outlives it unless TearDown or the test itself puts
// it back.
class SoundWorldTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        // At 0 or above this setting replaces the measured amplitude and silences shakes, as
        // AmplitudesAndShakes shows; -1 turns that off.
        TestCVars().Set("s_constantAmplitude", "-1");
        world.forcedSoundTime = 100000;
        world.Init();
        ASSERT_TRUE(world.StartHardware());
        // The first SetListenerPose of a test measures its time jump from here, so a pose at 1000
        // ms counts as a jump of a whole second.
        world.lastGameMs = 0;
        world.currentWorld = 1;
        for (hxSoundFade& fade : world.classFades) fade.Clear();
    }
    // The system is a global shared with later tests, so the forced clock, the pause and the mute
    // are put back by hand. The base class is torn down last because the system was started on top
    // of it.
    void TearDown() override {
        world.Shutdown();
        world.forcedSoundTime = -1;
        world.pauseTime = -1;
        world.muted = false;
        SoundFilesTest::TearDown();
    }
    // Allocates in world 1 and turns the index into the local type, whose channels and distances
    // the tests read. With the hardware stopped the allocation gives -1, so this is for a running
    // system.
    hxSoundEmitterLocal* NewEmitter() {
        return static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
    }
    static int InUse(const hxSoundEmitterLocal* e) {
        int n = 0;
        for (const hxSoundChannel& c : e->channels) n += c.triggerState ? 1 : 0;
        return n;
    }
    // Searches by the channel number the sound was started on, not by its slot in the array. Gives
    // null when nothing plays there, so a test that expects a sound should check before it
    // dereferences.
    static const hxSoundChannel* OnChannel(const hxSoundEmitterLocal* e, int channel) {
        for (const hxSoundChannel& c : e->channels)
            if (c.triggerState && c.triggerChannel == channel) return &c;
        return nullptr;
    }
    hxSoundSystemLocal& world = soundSystemLocal;
};

TEST_F(SoundWorldTest, EmittersAreHandedOutFromOneAndReused) {
    EXPECT_TRUE(world.HasSampleCache());
    const int first = world.AllocSoundEmitter(1);
    const int second = world.AllocSoundEmitter(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // Freed at once, with true as the last argument, the index can be reused by the very next
    // allocation. Without it the emitter waits for its sounds, as SoundsEndAndFreedEmittersFollow
    // shows.
    world.FreeSoundEmitter(1, first, true);
    EXPECT_EQ(world.AllocSoundEmitter(1), first);
    // Index 0 is not an error but gives no emitter, which fits the first index handed out being 1.
    EXPECT_EQ(world.EmitterForIndex(1, 0), nullptr);
    // The limit is exclusive: an index equal to the count already throws, although the message
    // words it as one number greater than the same number.
    EXPECT_THROW(world.EmitterForIndex(1, world.EmitterCount()), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(),
              "hxSoundWorldLocal::EmitterForIndex: " + std::to_string(world.EmitterCount()) + " > " +
                  std::to_string(world.EmitterCount()));
    hxSoundEmitter* e = world.EmitterForIndex(1, second);
    EXPECT_EQ(e->EmitterIndex(), second);
    EXPECT_TRUE(e->BelongsToWorld(1));
    EXPECT_TRUE(e->BelongsToWorld(-1));
    EXPECT_FALSE(e->BelongsToWorld(2));

    // Without a running system nothing is handed out.
    world.StopHardware();
    EXPECT_EQ(world.AllocSoundEmitter(1), -1);
}

TEST_F(SoundWorldTest, DiversityPicksTheEntry) {
    TestShader three("three", {100, 200, 300});
    // The diversity is scaled by the number of entries and truncated: 0.999 * 3 = 2.997 gives
    // entry 2 and 0.5 * 3 = 1.5 gives entry 1. 1.0 would give 3, one past the end, and falls back
    // to entry 0, as do 40 and the negative value.
    const std::pair<float, int> cases[] = {{0.999f, 2}, {1.0f, 0}, {0.0f, 0}, {0.5f, 1}, {-0.25f, 0}, {40.0f, 0}};
    hxSoundEmitterLocal* e = NewEmitter();
    for (const auto& [diversity, entry] : cases) {
        e->StopSound(0);
        // Starting the same shader again at the same sound time is refused, so the clock moves a
        // few samples before each start.
        world.forcedSoundTime += 10;
        EXPECT_GT(e->StartSound(&three.shader, 1, diversity, 0), -1);
        const hxSoundChannel* c = OnChannel(e, 1);
        ASSERT_NE(c, nullptr) << diversity;
        EXPECT_EQ(c->sampleChoice, entry) << diversity;
        EXPECT_EQ(c->leadinSample, three.shader.entries[entry]);
    }
    EXPECT_EQ(three.shader.playCount, 6);
}

// A purged sample is loaded as its sound starts; the session's game clock is told of the stall.
TEST_F(SoundWorldTest, LoadingAPurgedSampleAtTheStartTellsTheSessionOfTheStall) {
    struct hxOffsetSession final : hxSession {
        std::vector<int> offsets;
        bool IsNetworkGame() const override { return false; }
        void AddTimeOffset(int ms) override { offsets.push_back(ms); }
    } offsets;
    hxSession* saved = session;
    session = &offsets;
    TestShader one("purgedone", {100});
    hxSoundEmitterLocal* e = NewEmitter();
    e->StartSound(&one.shader, 1, 0.0f, 0);
    // The first start found its sample loaded, so there was no stall to report.
    EXPECT_TRUE(offsets.offsets.empty());
    e->StopSound(0);
    world.forcedSoundTime += 10;
    one.samples[0]->purged = true;
    e->StartSound(&one.shader, 1, 0.0f, 0);
    // The session is restored before the checks, since a failing ASSERT leaves the function and
    // would leave the global pointing at a dead local object.
    session = saved;
    ASSERT_EQ(offsets.offsets.size(), 1u);
    // The load may take less than a millisecond, so only the single report and its sign are fixed.
    EXPECT_GE(offsets.offsets[0], 0);
}

TEST_F(SoundWorldTest, NoDupsPlayOnceAndRefusals) {
    TestShader two("two", {100, 100}, SSF_NO_DUPS);
    hxSoundEmitterLocal* e = NewEmitter();
    e->StartSound(&two.shader, 1, 0.0f, 0);
    world.forcedSoundTime += 10;
    // Diversity 0 would pick entry 0 again. As that entry is already playing on channel 1, the
    // flag moves the choice on to entry 1.
    e->StartSound(&two.shader, 2, 0.0f, 0);
    ASSERT_NE(OnChannel(e, 2), nullptr);
    EXPECT_EQ(OnChannel(e, 2)->sampleChoice, 1);

    TestShader once("once", {100}, SSF_PLAY_ONCE);
    EXPECT_GE(e->StartSound(&once.shader, 3, 0.0f, 0), 0);
    EXPECT_TRUE(e->IsChannelPlaying(3));
    // With the clock moved on, the refusal below comes from the play-once flag and not from the
    // rule against equal start times.
    world.forcedSoundTime += 10;
    EXPECT_EQ(e->StartSound(&once.shader, 4, 0.0f, 0), 0);
    EXPECT_FALSE(e->IsChannelPlaying(4));

    // The same shader twice at the same start time.
    TestShader plain("plain", {44100});
    // The result is the length in milliseconds: 44100 samples at 44.1 kHz are 1000 ms. A refused
    // start gives 0, as the next line does even though it asks for another channel.
    EXPECT_EQ(e->StartSound(&plain.shader, 5, 0.0f, 0), 1000);
    EXPECT_EQ(e->StartSound(&plain.shader, 6, 0.0f, 0), 0);

    TestShader empty("empty", {});
    // The reason for a refused start is looked for in the console output, so start messages are
    // switched on first.
    TestCVars().Set("s_showStartSound", "1");
    TestCommon().Clear();
    EXPECT_EQ(e->StartSound(&empty.shader, 1, 0.0f, 0), 0);
    EXPECT_NE(TestCommon().printed.find("no samples in sound shader\n"), std::string::npos);
}

TEST_F(SoundWorldTest, ChannelsAreEightAndANumberedOneIsReplaced) {
    TestShader a("a", {1000});
    TestShader b("b", {1000});
    hxSoundEmitterLocal* e = NewEmitter();
    // A numbered channel holds one sound per emitter, so the second start on channel 3 takes the
    // place of the first instead of using another slot.
    e->StartSound(&a.shader, 3, 0.0f, 0);
    world.forcedSoundTime += 10;
    e->StartSound(&b.shader, 3, 0.0f, 0);
    EXPECT_EQ(InUse(e), 1);
    EXPECT_EQ(OnChannel(e, 3)->soundShader, &b.shader);

    e->StopSound(0);
    TestCVars().Set("s_showStartSound", "1");
    // Channel 0 asks for any free slot. The eight starts lie 10 samples apart, 70 from first to
    // last, so none of the 1000-sample sounds has run out when the ninth start is refused.
    for (int i = 0; i < 8; ++i) {
        world.forcedSoundTime += 10;
        EXPECT_GT(e->StartSound(&a.shader, 0, 0.0f, 0), 0) << i;
    }
    TestCommon().Clear();
    world.forcedSoundTime += 10;
    EXPECT_EQ(e->StartSound(&a.shader, 0, 0.0f, 0), 0);
    EXPECT_NE(TestCommon().printed.find("no channels available\n"), std::string::npos);
    EXPECT_EQ(InUse(e), 8);
    // For StopSound, 0 means every channel of the emitter.
    e->StopSound(0);
    EXPECT_FALSE(e->IsChannelPlaying());
}

TEST_F(SoundWorldTest, ALoopStartsAtARandomPointOfItsSample) {
    TestShader loop("loop", {44100}, SSF_LOOPING);
    hxSoundEmitterLocal* e = NewEmitter();
    // A new sound is scheduled one mix buffer ahead of the current sound time, so the expected
    // trigger times are counted from there.
    const int start = world.forcedSoundTime + MIXBUFFER_SAMPLES;
    EXPECT_EQ(e->StartSound(&loop.shader, 1, 0.5f, 0), 1000);
    const hxSoundChannel* c = OnChannel(e, 1);
    // Diversity 0.5 of 44100 samples is 22050, rounded down to a multiple of eight: 22048. The
    // trigger time is moved back by the same half sample and rounded the same way, so the loop
    // acts as if it had begun earlier. The returned length stays the full 1000 ms.
    EXPECT_EQ(c->openalStreamingOffset, 22048);
    EXPECT_EQ(c->trigger44kHzTime, (start - 22050) & ~7);
    // Without the random start it begins at its first value.
    e->StopSound(1);
    world.forcedSoundTime += 10;
    e->StartSound(&loop.shader, 1, 0.5f, SSF_NO_RANDOMSTART);
    EXPECT_EQ(OnChannel(e, 1)->trigger44kHzTime, world.forcedSoundTime + MIXBUFFER_SAMPLES);
}

TEST_F(SoundWorldTest, FadesOfChannelsAndClasses) {
    TestShader a("a", {1000});
    hxSoundEmitterLocal* local = world.AllocLocalSoundEmitter(0);
    local->StartSound(&a.shader, 1, 0.0f, 0);
    local->FadeSound(1, -6.0f, 1.0f);
    // The end volume keeps its starting value of 1, so the request was dropped.
    EXPECT_EQ(local->channels[0].channelFade.fadeEndVolume, 1.0f);   // world 0 does not fade

    hxSoundEmitterLocal* e = NewEmitter();
    e->StartSound(&a.shader, 1, 0.0f, 0);
    const int now = world.forcedSoundTime;
    // Decibels and seconds go in; a linear scale and sample times come out. One second is 44100
    // samples, counted from one mix buffer ahead, where new sounds also start.
    e->FadeSound(1, -6.0f, 1.0f);
    const hxSoundFade& fade = OnChannel(e, 1)->channelFade;
    EXPECT_EQ(fade.fadeStart44kHz, now + MIXBUFFER_SAMPLES);
    EXPECT_EQ(fade.fadeEnd44kHz, now + MIXBUFFER_SAMPLES + 44100);
    EXPECT_FLOAT_EQ(fade.fadeEndVolume, DecibelsToScale(-6.0f));
    // Halfway, at 22050 samples, the volume is the plain average of the two scales: the fade is
    // linear in volume, not in decibels.
    EXPECT_FLOAT_EQ(fade.FadeVolumeAt44kHz(now + MIXBUFFER_SAMPLES + 22050), (1.0f + DecibelsToScale(-6.0f)) / 2);

    world.FadeSoundClasses(1, 1, -10.0f, 0.0f);
    // A copy, not a reference, so that the start time can be compared after the second call.
    const hxSoundFade before = world.classFades[1];
    EXPECT_EQ(before.fadeStart44kHz, now + MIXBUFFER_SAMPLES);
    EXPECT_EQ(before.fadeEnd44kHz, before.fadeStart44kHz);
    EXPECT_FLOAT_EQ(before.fadeEndVolume, DecibelsToScale(-10.0f));
    world.forcedSoundTime += 5000;
    // The clock has moved by 5000 samples, so a restarted fade would show a later start. Repeating
    // a request is therefore harmless to a fade already set.
    world.FadeSoundClasses(1, 1, -10.0f, 0.0f);   // the same fade again does not restart
    EXPECT_EQ(world.classFades[1].fadeStart44kHz, before.fadeStart44kHz);
    // There are four sound classes, 0 to 3; the numbers just outside that range throw.
    for (int bad : {-1, 4}) EXPECT_THROW(world.FadeSoundClasses(1, bad, 0.0f, 0.0f), hxException);

    // A fade time that is no number fades at once, on a channel and on a class.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    e->FadeSound(1, -12.0f, nan);
    EXPECT_EQ(OnChannel(e, 1)->channelFade.fadeEnd44kHz, OnChannel(e, 1)->channelFade.fadeStart44kHz);
    EXPECT_FLOAT_EQ(OnChannel(e, 1)->channelFade.fadeEndVolume, DecibelsToScale(-12.0f));
    world.FadeSoundClasses(1, 2, -10.0f, nan);
    EXPECT_EQ(world.classFades[2].fadeEnd44kHz, world.classFades[2].fadeStart44kHz);
}

TEST_F(SoundWorldTest, ListenerJumpsAndPausesShiftPlainSounds) {
    // Ten million samples last almost four minutes, so neither sound can run out during the jumps
    // and the pause.
    TestShader plain("plain", {10000000}, 0, false);
    TestShader loop("loop", {10000000}, SSF_LOOPING, false);
    hxSoundEmitterLocal* e = NewEmitter();
    e->StartSound(&plain.shader, 1, 0.0f, 0);
    e->StartSound(&loop.shader, 2, 0.0f, SSF_NO_RANDOMSTART);
    const int plainStart = OnChannel(e, 1)->trigger44kHzTime;
    const int loopStart = OnChannel(e, 2)->trigger44kHzTime;
    const hxVec3 origin(0, 0, 0);
    const hxMat3 axis = hxMat3::IDENTITY;
    struct Step {
        int gameMs, shift;
    };
    int expected = plainStart;
    // A large jump in game time moves plain sounds back by the samples it skipped, so they
    // continue further in. From 0 to 1000 ms is 44100 samples, from 1000 to 1600 ms is 26460. The
    // 500 ms step to 2100 is small enough to shift nothing, and neither does a repeated time.
    // Loops keep their start throughout.
    for (const Step s : {Step{1000, -44100}, Step{1600, -26460}, Step{2100, 0}, Step{2100, 0}}) {
        world.SetListenerPose(origin, axis, 1, s.gameMs, "");
        expected += s.shift;
        EXPECT_EQ(OnChannel(e, 1)->trigger44kHzTime, expected) << s.gameMs;
        EXPECT_EQ(OnChannel(e, 2)->trigger44kHzTime, loopStart);
    }
    // The game clock in samples follows the game time whether or not sounds were shifted: 2100 ms
    // * 44.1 = 92610.
    EXPECT_EQ(world.game44kHz, 92610);

    world.SetMute(true);
    const int paused = world.pauseTime;
    EXPECT_EQ(paused, world.forcedSoundTime);
    // The 777 samples that pass while muted are added to the plain sound's start when the mute
    // ends, so it goes on from where it stopped. The second SetMute must not move pauseTime, or
    // part of that span would be lost.
    world.forcedSoundTime += 777;
    world.SetMute(true);   // already muted: nothing, not even a warning
    EXPECT_EQ(world.pauseTime, paused);
    EXPECT_TRUE(TestCommon().warnings.empty());
    world.SetMute(false);
    EXPECT_EQ(world.pauseTime, -1);
    EXPECT_EQ(OnChannel(e, 1)->trigger44kHzTime, expected + 777);
    EXPECT_EQ(OnChannel(e, 2)->trigger44kHzTime, loopStart);
}

TEST_F(SoundWorldTest, SoundsEndAndFreedEmittersFollow) {
    TestShader plain("plain", {1000});
    TestShader loop("loop", {1000}, SSF_LOOPING);
    hxSoundEmitterLocal* e = NewEmitter();
    e->StartSound(&plain.shader, 1, 0.0f, 0);
    e->StartSound(&loop.shader, 2, 0.0f, 0);
    // Freed without the immediate flag, the emitter is only marked: status 1 means it still plays
    // and its index is not yet free.
    world.FreeSoundEmitter(1, e->index, false);
    EXPECT_EQ(e->removeStatus, 1);
    world.FreeSoundEmitter(1, e->index, true);   // already freed: nothing
    EXPECT_EQ(e->removeStatus, 1);
    const int start = OnChannel(e, 1)->trigger44kHzTime;
    // The sample is 1000 values long, so at 999 it still plays and at 1001 it is over.
    e->CheckForCompletion(start + 999);
    EXPECT_TRUE(e->IsChannelPlaying(1));
    EXPECT_EQ(e->removeStatus, 1);
    e->CheckForCompletion(start + 1001);
    // The plain sound ended, so the freed emitter's loop goes with it.
    EXPECT_FALSE(e->IsChannelPlaying());
    // A loop has no end of its own and would hold a freed emitter for good, so it is stopped once
    // no plain sound is left. Status 2 then makes the index available again.
    EXPECT_EQ(e->removeStatus, 2);
    EXPECT_EQ(world.AllocSoundEmitter(1), e->index);
}

TEST_F(SoundWorldTest, StoppingPlainSoundsKeepsLoopingEmitters) {
    TestShader plain("plain", {1000});
    TestShader loop("loop", {1000}, SSF_LOOPING);
    hxSoundEmitterLocal* a = NewEmitter();
    hxSoundEmitterLocal* b = NewEmitter();
    a->StartSound(&plain.shader, 1, 0.0f, 0);
    b->StartSound(&loop.shader, 1, 0.0f, 0);
    world.StopAllEmitterSounds();
    EXPECT_FALSE(a->IsChannelPlaying());
    EXPECT_TRUE(b->IsChannelPlaying());
    // The argument is the world, not an emitter: b was allocated second and has index 2, yet it
    // falls silent. Unlike the call above, this one stops loops too.
    world.StopEmittersByIndex(1);
    EXPECT_FALSE(b->IsChannelPlaying());
}

TEST_F(SoundWorldTest, AmplitudesAndShakes) {
    TestShader loud("loud", {4410}, SSF_LOOPING);
    loud.shader.parms.shakes = 1.0f;
    // 4410 values at 44.1 kHz: three letters a tenth of a second each.
    loud.shader.shakeData.Append(hxStr("zzz"));
    hxSoundEmitterLocal* e = NewEmitter();
    e->StartSound(&loud.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    // The sound starts one mix buffer after the call, so this lands 100 samples into it.
    world.forcedSoundTime += MIXBUFFER_SAMPLES + 100;
    const float full = e->CurrentAmplitude(-1, false);
    // Works out as atan(2.136) / 0.785, about 1.44, so a full shake is not capped at 1.
    EXPECT_NEAR(full, std::atan(25.0f * 2800.0f / 32767.0f) / (3.14159265f / 4.0f), 1e-5);
    // The listener's distance scales the amplitude linearly only when the second argument asks for
    // it: at 50 of 100 half is left, and beyond the reach it is 0.
    e->maxDistance = 100.0f;
    e->distance = 50.0f;
    EXPECT_FLOAT_EQ(e->CurrentAmplitude(-1, true), full / 2);
    e->distance = 150.0f;
    EXPECT_EQ(e->CurrentAmplitude(-1, true), 0.0f);
    EXPECT_TRUE(TestCommon().warnings.empty());

    // The world update sets hasShakes from the playing channels; the shake at a position is asked
    // for after it.
    world.UpdateWorld();
    EXPECT_TRUE(e->hasShakes);
    const hxVec3 near(0, 0, 0);
    EXPECT_GT(world.ShakeAtPosition(1, 0, &near), 0.0f);
    // Both a zero and a positive constant override the measured amplitude, and either one turns
    // the shake off altogether.
    for (const char* constant : {"0", "0.5"}) {
        TestCVars().Set("s_constantAmplitude", constant);
        EXPECT_EQ(world.ShakeAtPosition(1, 0, &near), 0.0f) << constant;
        EXPECT_FLOAT_EQ(e->CurrentAmplitude(-1, false), std::strtof(constant, nullptr));
    }
}

TEST_F(SoundWorldTest, GatheringPlaysTheLeadInThenLoopsTheFirstEntry) {
    TestShader loop("loop", {10, 20}, SSF_LOOPING);
    hxSoundEmitterLocal* e = NewEmitter();
    // Two entries and diversity 0.75 give 1.5, truncated to 1.
    e->StartSound(&loop.shader, 1, 0.75f, SSF_NO_RANDOMSTART);   // plays entry 1 first
    const hxSoundChannel* c = OnChannel(e, 1);
    ASSERT_EQ(c->sampleChoice, 1);
    std::vector<float> out(40, -1.0f);
    // The offset counts from the start of the sound, so -5 means five values before it. The 40
    // values are 5 of silence, 20 of the lead-in and 15 of entry 0, which wraps after 10. The
    // result, 35, leaves out the leading silence.
    EXPECT_EQ(c->GatherChannelSamples(-5, 40, out.data()), 35);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[size_t(i)], 0.0f);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[size_t(5 + i)], float(1 + i)) << i;      // the lead-in
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[size_t(25 + i)], float(1 + i % 10)) << i;   // entry 0, looped

    // A loop of no values is silence, not a division by zero.
    loop.samples[0]->numSamples = 0;
    std::fill(out.begin(), out.end(), -1.0f);
    // Offset 20 lies just past the lead-in, so these values could only come from the emptied loop
    // entry.
    EXPECT_EQ(c->GatherChannelSamples(20, 10, out.data()), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 10, [](float v) { return v == 0.0f; }));

    // A plain sound is silence after its sample.
    TestShader plain("plain", {10});
    e->StartSound(&plain.shader, 2, 0.0f, 0);
    std::fill(out.begin(), out.end(), -1.0f);
    // Of the ten values asked for, the sample has five left, 6 to 10. The rest is zeroed and not
    // counted in the result.
    EXPECT_EQ(OnChannel(e, 2)->GatherChannelSamples(5, 10, out.data()), 5);
    EXPECT_EQ(out[4], 10.0f);
    EXPECT_EQ(out[5], 0.0f);
}

TEST_F(SoundWorldTest, ParametersOverrideFieldByField) {
    hxSoundParms base;
    base.minDistance = 1;
    base.maxDistance = 2;
    base.volume = 3;
    base.shakes = 4;
    base.soundClass = 2;
    base.frequencyShift = 5;
    base.soundShaderFlags = SSF_LOOPING;
    base.reserved[0] = 9;
    // Fields left at their defaults count as not given, so minDistance, volume, shakes and
    // frequencyShift come from the base.
    hxSoundParms over;
    over.maxDistance = 20;
    over.soundClass = 3;
    over.soundShaderFlags = SSF_GLOBAL;
    over.reserved[0] = 7;
    hxSoundParms out = base;
    // The same object serves as base and result, so the merge must work in place. Given fields
    // replace the base's, flags are combined, and the reserved field stays the base's even where
    // the override sets one.
    hxSoundEmitterLocal::OverrideParms(&out, &over, &out);
    EXPECT_EQ(out.minDistance, 1);
    EXPECT_EQ(out.maxDistance, 20);
    EXPECT_EQ(out.volume, 3);
    EXPECT_EQ(out.shakes, 4);
    EXPECT_EQ(out.soundClass, 3);
    EXPECT_EQ(out.frequencyShift, 5);
    EXPECT_EQ(out.soundShaderFlags, SSF_LOOPING | SSF_GLOBAL);
    EXPECT_EQ(out.reserved[0], 9);
    // A null override is allowed here and yields the base unchanged, whereas the emitter calls
    // below throw on null parameters.
    hxSoundEmitterLocal::OverrideParms(&base, nullptr, &out);
    EXPECT_EQ(out.maxDistance, 2);
    hxSoundEmitterLocal e;
    EXPECT_THROW(e.UpdateEmitter(hxVec3(), hxVec3(), 0, nullptr), hxException);
    EXPECT_THROW(e.ModifySound(0, nullptr), hxException);
}

TEST_F(SoundWorldTest, SamplesToMilliseconds) {
    // The conversion truncates: 440 samples are 9.98 ms and give 9.
    const std::pair<int, int> cases[] = {{44100, 1000}, {441, 10}, {440, 9}, {0, 0}};
    for (const auto& [samples, ms] : cases) EXPECT_EQ(world.SamplesToMilliseconds(samples), ms) << samples;
    EXPECT_EQ(hxSoundSystemLocal::MillisecondsToSamples(1000), 44100);
}

TEST_F(SoundWorldTest, ListSoundsPrintsEverySampleAndTheTotals) {
    // The card's memory is listed only while the OpenAL library is loaded.
    const bool wasLoaded = QAL_Loaded();
    if (wasLoaded) QAL_Shutdown();
    TestFileSystem().Put("sound/tone.wav", MakeWave(2, 22050, 16, Ramp(44100)));
    world.FindSample("sound/tone.wav");
    // No such file was put in place, so a default sample of 8192 values stands in: 185 ms at 44.1
    // kHz and 16 kB. With the 44100 values of the other file that makes the 52292 in the totals.
    world.FindSample("sound/none.wav");
    TestCommon().Clear();
    world.ListSounds(nullptr);
    EXPECT_EQ(TestCommon().printed,
              "ST 22kHz   2000ms    86kB  WAV sound/tone.wav\n"
              "   44kHz    185ms    16kB  WAV sound/none.wav(DEFAULTED)\n"
              "       2 total sounds\n"
              "   52292 total samples loaded\n"
              "       0 kB OGG samples loaded\n"
              "     102 kB PCM samples loaded\n"
              "     102 kB total system memory used\n"
              "       0 kB total openal memory used\n");
    TestCommon().Clear();
    world.ListSounds("*none*");
    EXPECT_NE(TestCommon().printed.find("       1 total sounds\n"), std::string::npos);

    // With the OpenAL library loaded the card's own memory follows.
    ASSERT_TRUE(QAL_Init());
    TestCommon().Clear();
    world.ListSounds("*none*");
    const std::string& printed = TestCommon().printed;
    const std::string tail = " kB total openal memory used\n";
    const size_t at = printed.find(tail);
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string last = printed.substr(at + tail.size());
    // The figure depends on the sound card, so only its padded width and the wording are compared.
    // The equal length also shows that nothing follows this line.
    EXPECT_EQ(last.size(), std::string("       0 kB total onboard memory used\n").size()) << last;
    EXPECT_NE(last.find(" kB total onboard memory used\n"), std::string::npos) << last;
    if (!wasLoaded) QAL_Shutdown();
}

TEST_F(SoundWorldTest, TheConsoleCommands) {
    world.Shutdown();
    SoundStartup();
    ASSERT_TRUE(world.StartHardware());
    // CMDMODE_NOW runs the command before the call returns, so the text printed since the Clear is
    // that command's whole output.
    auto run = [](const char* line) {
        TestCommon().Clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, line);
        return TestCommon().printed;
    };
    // The class is read as a decimal and truncated; the fade is at once.
    run("fadeSoundClass 1.9 -10");
    EXPECT_FLOAT_EQ(world.classFades[1].fadeEndVolume, DecibelsToScale(-10.0f));
    EXPECT_EQ(world.classFades[1].fadeEnd44kHz, world.classFades[1].fadeStart44kHz);
    EXPECT_EQ(world.classFades[2].fadeEndVolume, 1.0f);
    for (const char* line : {"fadeSoundClass 1", "fadeSoundClass 1 2 3"})
        EXPECT_EQ(run(line), "Usage: fadeSoundClass <classnum> <dB>\n") << line;
    for (const char* line : {"testSound", "testSound a b"}) EXPECT_EQ(run(line), "Usage: testSound <file>\n") << line;

    TestShader hum("hum", {441000}, SSF_LOOPING);
    NewEmitter()->StartSound(&hum.shader, 1, 0.0f, 0);
    const std::string active = run("listActiveSounds");
    EXPECT_NE(active.find("hum: (0, 0, 0) "), std::string::npos) << active;
    // The looping field prints as 32 for a looping sound, not as 1.
    EXPECT_NE(active.find("looping = 32, channels = 1"), std::string::npos) << active;
    EXPECT_NE(active.find("Using 0 mono OpenAL source(s)\n"), std::string::npos);
    const std::string decoders = run("listSoundDecoders");
    // The started sound already has a decoder, named after the shader's first sample, but nothing
    // has been decoded yet, so it counts as waiting.
    EXPECT_NE(decoders.find("0 waiting WAV: sound/hum0.wav\n"), std::string::npos) << decoders;
    EXPECT_NE(decoders.find("1 decoders\n1 waiting decoders\n0 active decoders\n"), std::string::npos) << decoders;
}

TEST_F(SoundWorldTest, WithoutSoundNothingIsCachedOrHandedOut) {
    world.Shutdown();
    TestCVars().Set("net_serverDedicated", "1");
    // A dedicated server initialises without a sample cache and then refuses to start hardware, so
    // no emitter is handed out.
    world.Init();
    EXPECT_FALSE(world.HasSampleCache());
    EXPECT_FALSE(world.StartHardware());
    EXPECT_EQ(world.AllocSoundEmitter(1), -1);
    TestCommon().Clear();
    world.ListSounds(nullptr);
    EXPECT_EQ(TestCommon().printed, "No sound.\n");

    // Turning client restarts the system with its cache before the hardware starts.
    TestCVars().Set("net_serverDedicated", "0");
    EXPECT_TRUE(world.StartForClient());
    EXPECT_TRUE(world.HasSampleCache());
    EXPECT_EQ(world.AllocSoundEmitter(1), 1);
}

}  // namespace

namespace {

// A session that names the world to make current and records what it was asked.
class ChoosingSession : public hxSession {
public:
    // The flag for the main menu is optional for the caller, and is set here only when world 2 is
    // the answer.
    int ChooseSoundWorld(bool wanted, bool* mainMenuActive) override {
        asked.push_back(wanted);
        if (mainMenuActive != nullptr) *mainMenuActive = answer == 2;
        return answer;
    }
    int answer = 1;
    bool IsNetworkGame() const override { return false; }
    std::vector<bool> asked;
};

}  // namespace

TEST_F(SoundWorldTest, TheSessionNamesTheCurrentWorld) {
    // Without a session the game's world plays while wanted.
    hxSession* const saved = session;
    session = nullptr;
    // The result is the world that was current before the call, here the 1 from SetUp, not the one
    // just chosen.
    EXPECT_EQ(world.ActivateSoundWorld(false), 1);
    EXPECT_EQ(world.currentWorld, 0);
    world.ActivateSoundWorld(true);
    EXPECT_EQ(world.currentWorld, 1);

    ChoosingSession chooser;
    session = &chooser;
    struct Case {
        bool wanted;
        int answer;
        int current;
    };
    // With a session its answer counts whatever was wanted: 1 is taken even when no world is
    // wanted. Answers outside the known worlds, 7 and -1, give world 0.
    for (const Case& c : {Case{true, 2, 2}, Case{false, 0, 0}, Case{false, 1, 1}, Case{true, 3, 3},
                          Case{true, 7, 0}, Case{true, -1, 0}}) {
        const int before = world.currentWorld;
        chooser.answer = c.answer;
        EXPECT_EQ(world.ActivateSoundWorld(c.wanted), before);
        EXPECT_EQ(world.currentWorld, c.current) << c.answer;
        ASSERT_FALSE(chooser.asked.empty());
        EXPECT_EQ(chooser.asked.back(), c.wanted);
    }
    EXPECT_EQ(world.ActiveSoundWorld(), 0);
    session = saved;
}

// At s_drawSounds 2 every sound started in a world marks its start with a green box for 5 s.
TEST_F(SoundWorldTest, AtTwoEveryStartedSoundLeavesABoxWhereItStarted) {
    TestShader hum("hum", {44100}, 0);
    hxRecordingRenderWorld drawn;
    world.SetRenderWorld(&drawn);
    for (const char* level : {"1", "2"}) {
        SCOPED_TRACE(level);
        // A new emitter each round lets the same shader start again although the sound clock has
        // not moved.
        hxSoundEmitterLocal* emitter = NewEmitter();
        emitter->origin = hxVec3(50.0f, 0.0f, 0.0f);
        drawn.calls.clear();
        TestCVars().Set("s_drawSounds", level);
        emitter->StartSound(&hum.shader, 1, 0.0f, 0);
        int boxes = 0;
        for (const std::string& call : drawn.calls) {
            boxes += call.rfind("bounds 0 1 0 1 |", 0) == 0 && call.find("| 5000 nodepth") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(boxes, level[0] == '2' ? 1 : 0);
    }
    world.SetRenderWorld(nullptr);
    TestCVars().Set("s_drawSounds", "0");
}

TEST_F(SoundWorldTest, EveryListenerUpdateTellsTheToolsItsArea) {
    hxToolsRecorder tools;
    hxPortalWorld areas{8};
    world.SetRenderWorld(&areas);
    // Each update reports its area, even -1 for a point in no area and even if nothing changed.
    // The last call has no render world to ask and reports 0.
    for (int area : {5, -1, 0}) {
        areas.pointArea = area;
        world.SetListenerPose(hxVec3(0, 0, 0), hxMat3::IDENTITY, 1, 100, "");
    }
    world.SetRenderWorld(nullptr);
    world.SetListenerPose(hxVec3(0, 0, 0), hxMat3::IDENTITY, 1, 100, "");
    EXPECT_EQ(tools.calls, (std::vector<std::string>{"SetListenerArea 5", "SetListenerArea -1", "SetListenerArea 0",
                                                      "SetListenerArea 0"}));
}

TEST_F(SoundWorldTest, AStartedDeviceBeginsWithAFreshListenerClockAndFades) {
    // Each value set here differs from its default, so a field that survived the restart would
    // show below.
    world.SetListenerPose(hxVec3(10, 20, 30), hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), 7, 5000, "");
    world.listenerArea = 3;
    world.FadeSoundClasses(1, 2, -20.0f, 1.0f);
    ASSERT_LT(world.classFades[2].fadeEndVolume, 0.5f);
    world.StopHardware();
    ASSERT_TRUE(world.StartHardware());
    EXPECT_EQ(world.listenerPos, hxVec3(0, 0, 0));
    EXPECT_EQ(world.listenerAxis, hxMat3::IDENTITY);
    EXPECT_EQ(world.listenerId, 0);
    EXPECT_EQ(world.listenerArea, 0);
    EXPECT_EQ(world.lastGameMs, 0);
    EXPECT_EQ(world.game44kHz, 0);
    EXPECT_EQ(world.pauseTime, -1);
    EXPECT_EQ(world.classFades[2].fadeEndVolume, 1.0f);
    EXPECT_EQ(world.classFades[2].fadeEnd44kHz, 0);
}

TEST_F(SoundWorldTest, DebugDrawingShowsAudibleEmittersOrAllOfThem) {
    TestShader hum("hum", {44100}, SSF_LOOPING);
    hxSoundEmitterLocal* near = NewEmitter();
    hxSoundEmitterLocal* far = NewEmitter();
    near->origin = hxVec3(50.0f, 0.0f, 0.0f);
    far->origin = hxVec3(150.0f, 0.0f, 0.0f);
    near->StartSound(&hum.shader, 1, 0.0f, 0);
    far->StartSound(&hum.shader, 1, 0.0f, 0);
    hxRecordingRenderWorld drawn;
    world.listenerPos = hxVec3(0.0f, 0.0f, 0.0f);
    // Listener position and area are set by hand because no SetListenerPose is called. The first
    // UpdateWorld must come before the expected calls are built, as they read the emitters'
    // distances.
    world.listenerArea = 0;
    world.SetRenderWorld(&drawn);
    world.UpdateWorld();   // the distances the drawing shows
    // The box where the emitter is heard from, grey as its nearness; its shader; one line per
    // playing channel with distance/reach and volume/fade.
    auto calls = [](const hxSoundEmitterLocal* e, float f, const char* origin, const char* line) {
        using recorders::F;
        const std::string colour = F(f) + " " + F(f) + " " + F(f) + " 0.25";
        const std::string tail = " | " + F(0.1f) + " | " + colour + " | 1 0 0 / 0 1 0 / 0 0 1 | 1 0 depth";
        return std::vector<std::string>{
            "box " + colour + " | " + origin + " 0 0 | 10 10 10 | 0",
            std::string("text hum | ") + origin + " 0 -8" + tail,
            "text hum (" + std::to_string(int(e->distance)) + line + " | " + origin + " 0 -16" + tail,
        };
    };
    // The grey is one minus distance over reach, so it fades to black at the edge; the far
    // emitter, out of reach, is drawn with 0.
    const std::vector<std::string> nearCalls = calls(near, 1.0f - near->distance / 100.0f, "50", "/100 0/1)");
    std::vector<std::string> both = nearCalls;
    for (const std::string& call : calls(far, 0.0f, "150", "/100 0/1)")) both.push_back(call);
    struct Case {
        const char* drawSounds;
        bool withWorld;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"0", true, {}},
        {"1", true, nearCalls},   // only what can be heard
        {"2", true, both},
        {"2", false, {}},         // nowhere to draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drawSounds) + (c.withWorld ? " with a world" : " without"));
        drawn.calls.clear();
        world.SetRenderWorld(c.withWorld ? &drawn : nullptr);
        // The debug texts are turned to face along the listener's axis, and the expected calls
        // contain the identity matrix.
        world.listenerAxis = hxMat3::IDENTITY;
        TestCVars().Set("s_drawSounds", c.drawSounds);
        world.UpdateWorld();
        EXPECT_EQ(drawn.calls, c.calls);
    }
    world.SetRenderWorld(nullptr);
    TestCVars().Set("s_drawSounds", "0");
}

// With every emitter drawn, each start of a world's sound leaves a green box at the emitter for
// five seconds; the engine's own local sounds and the lower setting leave none.
TEST_F(SoundWorldTest, StartedSoundsLeaveABoxWhenAllEmittersAreDrawn) {
    TestShader click("click", {1000});
    hxRecordingRenderWorld drawn;
    world.SetRenderWorld(&drawn);
    hxSoundEmitterLocal* e = NewEmitter();
    e->origin = hxVec3(10.0f, 20.0f, 30.0f);
    hxSoundEmitterLocal* local = world.AllocLocalSoundEmitter(0);
    const std::vector<std::string> box = {"bounds 0 1 0 1 | -8 -8 -8 | 8 8 8 | 10 20 30 | 5000 nodepth"};
    struct Case {
        const char* drawSounds;
        hxSoundEmitterLocal* emitter;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{"0", e, {}}, {"1", e, {}}, {"2", e, box}, {"2", local, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drawSounds) + (c.emitter == local ? " local" : " world"));
        TestCVars().Set("s_drawSounds", c.drawSounds);
        drawn.calls.clear();
        c.emitter->StopSound(0);
        // Stopping the sound and moving the clock let each case start it afresh. The result above
        // 0 below shows that a missing box is not due to a refused start.
        world.forcedSoundTime += 10;
        EXPECT_GT(c.emitter->StartSound(&click.shader, 1, 0.0f, 0), 0);
        EXPECT_EQ(drawn.calls, c.calls);
    }
    // The render world is a local of this test while the sound system is global, so it is taken
    // out before it goes out of scope.
    world.SetRenderWorld(nullptr);
    TestCVars().Set("s_drawSounds", "0");
}

namespace {

// The game's debug display as the sound system fills it.
class HudGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    // Kept in order of arrival, so the comparison also fixes the order in which the counters are
    // handed over.
    void DebugHudSetFloat(const char* key, float value) override { hud.emplace_back(key, value); }
    std::vector<std::pair<std::string, float>> hud;
};

class SpawnedSession : public hxSession {
public:
    bool IsMapSpawned() const override { return spawned; }
    bool IsNetworkGame() const override { return false; }
    bool spawned = true;
};

}  // namespace

// While a map runs in a render world, every world update hands the game the sound counters; the
// portal checks are those of this update alone.
TEST_F(SoundWorldTest, TheGamesDebugDisplayGetsTheSoundCounters) {
    TestFileSystem().Put("sound/a.wav", MakeWave(1, 44100, 16, Ramp(2048)));
    TestFileSystem().Put("sound/b.wav", MakeWave(1, 44100, 16, Ramp(1024)));
    world.soundCache->FindSound("sound/a.wav");
    world.soundCache->FindSound("sound/b.wav");
    HudGame hudGame;
    hxGame* const savedGame = game;
    hxSession* const savedSession = session;
    SpawnedSession running;
    game = &hudGame;
    session = &running;
    hxRecordingRenderWorld rendered;
    world.SetRenderWorld(&rendered);
    // Both counters are planted by hand. The update passes activeSounds on as it stands, but
    // clears portalChecks first, so the 9 must arrive as 0.
    world.soundStats.activeSounds = 3;
    world.soundStats.portalChecks = 9;
    // Whole kilobytes, divided as integers before the conversion to float, to match what the
    // display gets.
    const int kilobytes = world.soundCache->TotalSampleMemory() / 1024;
    world.UpdateWorld();
    const std::vector<std::pair<std::string, float>> expected = {
        {"snd_num_loaded_sounds", 2.0f},
        {"snd_sound_memory", static_cast<float>(kilobytes)},
        {"snd_active_sounds", 3.0f},
        {"snd_num_portal_checks", 0.0f},
    };
    EXPECT_EQ(hudGame.hud, expected);
    // Without a running map, or without its render world, nothing is handed over.
    hudGame.hud.clear();
    // The two conditions are dropped one at a time, so each alone must be enough to stop the
    // counters.
    running.spawned = false;
    world.UpdateWorld();
    running.spawned = true;
    world.SetRenderWorld(nullptr);
    world.UpdateWorld();
    EXPECT_TRUE(hudGame.hud.empty());
    game = savedGame;
    session = savedSession;
}
