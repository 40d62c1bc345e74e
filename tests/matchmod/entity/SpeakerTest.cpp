// The speaker: its repeat timer with the random spread kept below the wait, "activate", "On"
// and "Off", the jitter of each start, the emitter it shares with the lights it targets, its
// save record, and the start events a server sends about once per "wait".
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Sound.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/SoundEntityFixture.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The tests spawn a speaker named "spk", drive it with events or by letting frames run, and judge
// it mostly by how many starts its recording emitter has counted. Timing rests on the fixed 50 ms
// frame set here, since time passes only in whole frames. Each test deletes its speaker before it
// ends, and the machine roles some of them set are cleared by the base fixture.
class SpeakerTest : public SoundEntityFixture {
protected:
    void SetUp() override {
        SoundEntityFixture::SetUp();
        gameLocal.frameMsec = 50;
        renderDecls.DefineSound("hum", false);
    }
    hxSound* Speaker(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        gameLocal.spawnArgs.Set("name", "spk");
        return Spawn<hxSound>(pairs);
    }
    // A speaker without an emitter counts as zero starts, so this can be asked before anything has
    // played.
    int Starts(const hxEntity* entity) const {
        const hxRecordingSoundEmitter* emitter = EmitterOf(entity);
        return emitter != nullptr ? emitter->starts : 0;
    }
    // Game time passing by whole frames.
    static void Seconds(float seconds) { Frames(static_cast<int>(seconds * 1000.0f) / gameLocal.frameMsec); }
};

TEST_F(SpeakerTest, ARandomSpreadAtOrAboveTheWaitIsReportedAndKeptBelowIt) {
    const struct {
        const char* wait;
        const char* random;
        // A spread equal to the wait is already too large. It is cut to a thousandth of a second
        // below it: with a wait of 2, both 3 and 2 become 1.999.
        float expected;
        bool warns;
    } cases[] = {
        {"2", "3", 1.999f, true},
        {"2", "2", 1.999f, true},
        {"5", "0", 0.0f, false},
        {"5", "4.5", 4.5f, false},
        {"0", "3", 3.0f, false},   // no timer, nothing to keep apart
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wait) + " " + c.random);
        // The number of warnings is checked exactly, so those of the previous case must go first.
        TestCommon().Clear();
        hxSound* speaker = Speaker({{"wait", c.wait}, {"random", c.random}, {"origin", "8 -4 2.4"}});
        ASSERT_NE(speaker, nullptr);
        EXPECT_FLOAT_EQ(speaker->random, c.expected);
        ASSERT_EQ(TestCommon().warnings.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_NE(TestCommon().warnings[0].find("speaker 'spk' at (8 -4 2) has random >= wait"), std::string::npos)
                << TestCommon().warnings[0];
        }
        delete speaker;
    }
}

TEST_F(SpeakerTest, TheTimerRepeatsEveryWaitAfterTheSpawnStart) {
    hxSound* speaker = Speaker({{"s_shader", "hum"}, {"wait", "5"}});
    ASSERT_NE(speaker, nullptr);
    EXPECT_TRUE(speaker->timerOn);
    EXPECT_EQ(Starts(speaker), 1);   // the entity's own start at spawn
    // 4.9 s is 98 frames of 50 ms, just short of the wait; the 0.1 s that follows adds 2 frames
    // and reaches 5 s, where the first repeat is due.
    Seconds(4.9f);
    EXPECT_EQ(Starts(speaker), 1);
    Seconds(0.1f);
    EXPECT_EQ(Starts(speaker), 2);
    Seconds(5.0f);
    EXPECT_EQ(Starts(speaker), 3);
    delete speaker;
}

TEST_F(SpeakerTest, WaitingForTriggerPlaysOnActivateAndASecondActivateStopsTheRepeats) {
    hxSound* speaker = Speaker({{"s_shader", "hum"}, {"wait", "5"}, {"s_waitfortrigger", "1"}});
    ASSERT_NE(speaker, nullptr);
    EXPECT_FALSE(speaker->timerOn);
    Seconds(6.0f);
    EXPECT_EQ(Starts(speaker), 0);

    // The cast gives the null activator the type of an entity pointer, which a bare nullptr does
    // not have.
    speaker->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_TRUE(speaker->timerOn);
    EXPECT_EQ(Starts(speaker), 1);
    Seconds(5.0f);
    EXPECT_EQ(Starts(speaker), 2);

    speaker->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_FALSE(speaker->timerOn);
    // The current sound is not cut.
    EXPECT_TRUE(EmitterOf(speaker)->IsChannelPlaying(0));
    // Three full waits pass without a new start, so the pending repeat was really cancelled.
    Seconds(15.0f);
    EXPECT_EQ(Starts(speaker), 2);
    delete speaker;
}

// With no timer to switch, activate acts on the sound itself: the first starts it, the second
// stops it and zeroes its end time, and the third starts it again, for two starts in all.
TEST_F(SpeakerTest, WithoutWaitActivateToggles) {
    hxSound* speaker = Speaker({{"s_shader", "hum"}, {"s_waitfortrigger", "1"}});
    ASSERT_NE(speaker, nullptr);
    const hxEntity* none = nullptr;
    speaker->ProcessEvent(&EV_Activate, none);
    ASSERT_NE(EmitterOf(speaker), nullptr);
    EXPECT_TRUE(EmitterOf(speaker)->IsChannelPlaying(0));
    speaker->ProcessEvent(&EV_Activate, none);
    EXPECT_FALSE(EmitterOf(speaker)->IsChannelPlaying(0));
    EXPECT_EQ(speaker->playingUntilTime, 0);
    speaker->ProcessEvent(&EV_Activate, none);
    EXPECT_EQ(Starts(speaker), 2);

    // In a multiplayer game only the time the sound was started for counts: its length is 0
    // here, so the next activate starts it again although the channel still plays.
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    gameLocal.isListenServer = true;
    // Moves the clock beyond the third activate, so a sound of length 0 counts as finished and the
    // fourth activate starts instead of stopping.
    gameLocal.gameTime += 100;
    speaker->ProcessEvent(&EV_Activate, none);
    EXPECT_EQ(Starts(speaker), 3);
    EXPECT_TRUE(EmitterOf(speaker)->IsChannelPlaying(0));
    delete speaker;
}

TEST_F(SpeakerTest, OffCancelsTheTimerAndHaltsOnStartsBothAgain) {
    hxSound* speaker = Speaker({{"s_shader", "hum"}, {"wait", "5"}});
    ASSERT_NE(speaker, nullptr);
    // Unlike a second activate, "Off" also silences the sound that is playing. "On" plays at once
    // and counts the next wait from there, hence 2 starts immediately and 3 after five more
    // seconds.
    speaker->ProcessEvent(hxEventDef::FindEvent("Off"));
    EXPECT_FALSE(speaker->timerOn);
    EXPECT_FALSE(EmitterOf(speaker)->IsChannelPlaying(0));
    Seconds(11.0f);
    EXPECT_EQ(Starts(speaker), 1);

    speaker->ProcessEvent(hxEventDef::FindEvent("On"));
    EXPECT_TRUE(speaker->timerOn);
    EXPECT_EQ(Starts(speaker), 2);
    Seconds(5.0f);
    EXPECT_EQ(Starts(speaker), 3);
    delete speaker;
}

TEST_F(SpeakerTest, EachStartIsJitteredAlongTheMoveOffsetAndOnlyAMovingSpeakerThinks) {
    hxSound* speaker = Speaker({{"s_shader", "hum"}, {"move", "0 0 16"}, {"move_random_delta", "0 0 0.5"},
                                {"origin", "100 0 0"}, {"s_waitfortrigger", "1"}});
    ASSERT_NE(speaker, nullptr);
    EXPECT_TRUE(speaker->thinkFlags & TH_THINK);
    std::set<float> heights;
    // The offset of 16 varies by half of itself, so heights lie between 16 - 8 = 8 and 16 + 8 =
    // 24, while x and y have no offset and stay put. Asking for more than 10 different heights in
    // 60 starts rules out a fixed offset without depending on exact random values.
    for (int i = 0; i < 60; i++) {
        speaker->DoSound(true);
        const hxRecordingSoundEmitter* emitter = EmitterOf(speaker);
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->origin.x, 100.0f);
        EXPECT_EQ(emitter->origin.y, 0.0f);
        EXPECT_GE(emitter->origin.z, 8.0f);
        EXPECT_LE(emitter->origin.z, 24.0f);
        heights.insert(emitter->origin.z);
    }
    EXPECT_GT(heights.size(), 10u);
    delete speaker;

    hxSound* still = Speaker({{"s_shader", "hum"}});
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->thinkFlags & TH_THINK);
    delete still;
}

TEST_F(SpeakerTest, ItSharesItsEmitterWithTheLightsItTargetsOnly) {
    hxLight* lampA = Spawn<hxLight>({{"name", "lampA"}});
    hxLight* lampB = Spawn<hxLight>({{"name", "lampB"}});
    hxEntity* mover = Thing({{"name", "mover"}});
    ASSERT_TRUE(lampA && lampB && mover);
    const int moverEmitter = mover->refSound.emitterHandle;
    // The mover stands between the two lamps, so the test also shows that a target which is no
    // light is skipped and does not end the pass over the list.
    hxSound* speaker = Speaker({{"target", "lampA"}, {"target1", "mover"}, {"target2", "lampB"}});
    ASSERT_NE(speaker, nullptr);
    speaker->ResolveTargets();
    ASSERT_EQ(speaker->targets.Num(), 3);
    ASSERT_NE(EmitterOf(speaker), nullptr);
    EXPECT_EQ(lampA->refSound.emitterHandle, speaker->refSound.emitterHandle);
    EXPECT_EQ(lampB->refSound.emitterHandle, speaker->refSound.emitterHandle);
    EXPECT_EQ(mover->refSound.emitterHandle, moverEmitter);
    // Resolving again keeps the shared emitter alive.
    speaker->ResolveTargets();
    // On the second pass the lights already hold the speaker's own handle, so releasing a light's
    // old emitter without regard to that would take the speaker's away.
    EXPECT_NE(EmitterOf(speaker), nullptr);
    EXPECT_EQ(lampA->refSound.emitterHandle, speaker->refSound.emitterHandle);
    delete speaker;
    delete mover;
    delete lampB;
    delete lampA;
}

TEST_F(SpeakerTest, ItsSaveRecordRoundTrips) {
    hxSound* speaker = Speaker({{"wait", "3"}, {"random", "1"}, {"move", "1 2 3"}, {"rotate", "10 20 30"}});
    ASSERT_NE(speaker, nullptr);
    speaker->playingUntilTime = 4567;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& s) { speaker->Save(&s); });
    // Taking an empty save's size as the base leaves the record itself: 16 + 1 + 12 + 12 + 4 = 45
    // bytes. Adding or widening a saved field changes this sum, and Restore has to read the same
    // layout.
    EXPECT_EQ(bytes.size(), Saved([](hxSaveGame&) {}).size() + 4 * 4 + 1 + 12 + 12 + 4);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // This speaker is never spawned, so the values checked below have to come from the record.
    hxSound copy;
    copy.Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(copy.wait, 3.0f);
    EXPECT_EQ(copy.random, 1.0f);
    EXPECT_TRUE(copy.timerOn);
    EXPECT_EQ(copy.shakeTranslate, hxVec3(1, 2, 3));
    EXPECT_EQ(copy.shakeRotate.yaw, 20.0f);
    EXPECT_EQ(copy.shakeRotate.roll, 30.0f);
    EXPECT_EQ(copy.playingUntilTime, 4567);
    delete speaker;
}

// A dedicated server with a speaker of "wait" 1: message 18 every second, event 0 with the
// game time, length 5, the shader's declaration index and channel 0.
TEST_F(SpeakerTest, ADedicatedServerSendsTheStartEveryWait) {
    // The listen server flag stays false, which makes this a dedicated server.
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    hxSound* speaker = Speaker({{"s_shader", "hum"}, {"wait", "1"}});
    ASSERT_NE(speaker, nullptr);
    // Drops whatever the spawn itself sent, leaving only the repeats to be checked.
    network.Clear();
    const int start = gameLocal.gameTime;
    Seconds(3.0f);
    const int index = renderDecls.FindSound("hum", true)->Index();
    std::vector<int> times;
    for (const auto& sent : network.sent) {
        // The reader is set up on a writable buffer, while the recorded bytes are const here, so
        // it works on a copy.
        std::vector<uint8_t> copy = sent.bytes;
        hxBitMsg msg;
        msg.Init(copy.data(), static_cast<int32_t>(copy.size()));
        msg.curSize = static_cast<int32_t>(copy.size());
        msg.BeginReading();
        // Fields must be read in the order and widths they were written; one wrong width would
        // shift every value after it.
        ASSERT_EQ(msg.ReadBits(8), GAMEMSG_ENTITY_EVENT);
        EXPECT_EQ(msg.ReadBits(32), gameLocal.GetSpawnId(speaker));
        EXPECT_EQ(msg.ReadBits(8), EVENT_STARTSOUNDSHADER);
        const int time = msg.ReadBits(32);
        EXPECT_EQ(msg.ReadBits(8), 5);
        EXPECT_EQ(msg.ReadBits(32), index);
        EXPECT_EQ(msg.ReadBits(8), 0);
        // Messages in a row with the same time count once, so the test pins the moments of the
        // starts and not the number of messages.
        if (times.empty() || times.back() != time) times.push_back(time);
    }
    EXPECT_EQ(times, (std::vector<int>{start + 1000, start + 2000, start + 3000}));
    delete speaker;
}

}  // namespace
