// The fade and field-of-view targets: the colour blend at half time and its end, light fades and
// the non-light message, sound-class fades and their restore, the field-of-view blend with and
// without a player, and the restores of both saved records.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Sound.h"
#include "matchmod/mapents/TargetFade.h"
#include "framework/files/File.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Exercises the targets that fade entity colours, lights, sound classes and the field of view.
// Target spawns one and resolves its names, so the entities it points at have to be spawned
// earlier. Activate starts a blend at the present game time; At then moves the clock, serves the
// posted events and runs the target's frame while it still thinks. Sound fades land in a recording
// sound system that replaces the global one for the length of a test. The last test saves two
// targets and restores them from whole and from shortened data.
class TargetFadeTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The global pointer is kept so that TearDown can put it back; otherwise it would point at
        // a member of a fixture that no longer exists.
        savedSound = soundSystem;
        soundSystem = &sound;
    }
    void TearDown() override {
        soundSystem = savedSound;
        TriggerFixture::TearDown();
    }
    // A failed spawn comes back as null without resolving, so the caller can decide what to do
    // with it.
    template <typename T>
    T* Target(const Pairs& pairs) {
        T* target = Make<T>(pairs);
        if (target != nullptr) target->ResolveTargets();
        return target;
    }
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    // Game time moves to the moment and the target runs its frame.
    static void At(int time, hxEntity* target) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime = time;
        hxEvent::ServiceEvents();
        // A target that has stopped thinking gets no frame, as in the game. Null is allowed for
        // tests that only wait for posted events.
        if (target != nullptr && (target->thinkFlags & TH_THINK) != 0) target->FrameUpdate();
    }

    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = nullptr;
};

TEST_F(TargetFadeTest, TheColourBlendIsHalfWayAtHalfTimeAndStopsAtTheEnd) {
    hxTestWitness* a = Witness("a");
    hxTestWitness* b = Witness("b", "0 200 16");
    a->AssignColorVec4(hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    b->AssignColorVec4(hxVec4(0.2f, 0.4f, 0.6f, 1.0f));
    auto* fade = Target<hxTarget_FadeEntity>({{"name", "fade"}, {"target", "a"}, {"target2", "b"}, {"fadetime", "2"}});
    fade->AssignColorVec4(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    gameLocal.gameTime = 10000;
    Activate(fade);
    EXPECT_TRUE(fade->cinematic);
    // A "fadetime" of 2 s from 10000 ms gives 12000.
    EXPECT_EQ(fade->fadeEndTime, 12000);
    At(11000, fade);
    // Both start from the first target's colour.
    for (hxEntity* target : {static_cast<hxEntity*>(a), static_cast<hxEntity*>(b)}) {
        const hxVec4 color = target->ColorVec4();
        // Halfway from a's black to white is 0.5. Had b started from its own red of 0.2, it would
        // read 0.6 here.
        EXPECT_FLOAT_EQ(color.x, 0.5f);
        EXPECT_FLOAT_EQ(color.z, 0.5f);
        EXPECT_FLOAT_EQ(color.w, 1.0f);
    }
    EXPECT_EQ(fade->thinkFlags & TH_THINK, TH_THINK);
    At(12000, fade);
    EXPECT_FLOAT_EQ(b->ColorVec4().y, 1.0f);
    EXPECT_EQ(fade->thinkFlags & TH_THINK, 0u);
}

TEST_F(TargetFadeTest, WithoutTargetsOrTimeTheBlendDoesNotLinger) {
    auto* lonely = Target<hxTarget_FadeEntity>({{"name", "lonely"}, {"fadetime", "2"}});
    Activate(lonely);
    // With nobody to colour, the target doesn't stay active for its 2 s.
    EXPECT_EQ(lonely->thinkFlags & TH_THINK, 0u);
    // A time of 0 reaches the destination on the first frame.
    hxTestWitness* a = Witness("a");
    a->AssignColorVec4(hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    auto* snap = Target<hxTarget_FadeEntity>({{"name", "snap"}, {"target", "a"}});
    snap->AssignColorVec4(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    Activate(snap);
    // The clock is left where it is; the frame alone has to finish the blend.
    At(gameLocal.gameTime, snap);
    EXPECT_FLOAT_EQ(a->ColorVec4().x, 1.0f);
    EXPECT_EQ(snap->thinkFlags & TH_THINK, 0u);
    // A time beyond the clock's range never ends, rather than wrapping into the past.
    auto* endless = Target<hxTarget_FadeEntity>({{"name", "endless"}, {"target", "a"}, {"fadetime", "1e12"}});
    Activate(endless);
    // 1e12 s is 1e15 ms, far above the largest 32-bit value, so the end time is held at that
    // limit.
    EXPECT_EQ(endless->fadeEndTime, INT32_MAX);
    At(gameLocal.gameTime + 1000, endless);
    EXPECT_EQ(endless->thinkFlags & TH_THINK, TH_THINK);
}

TEST_F(TargetFadeTest, ALightFadesAndASpeakerIsNamed) {
    hxLight* lamp = Spawn<hxLight>({{"name", "lamp"}});
    ASSERT_NE(lamp, nullptr);
    Spawn<hxSound>({{"name", "speaker"}});
    auto* out = Target<hxTarget_LightFadeOut>({{"name", "out"}, {"target", "lamp"}, {"target2", "speaker"}, {"fadetime", "3"}});
    // Messages from spawning are dropped, so the search below finds only what the activation
    // printed.
    TestCommon().Clear();
    Activate(out);
    EXPECT_EQ(lamp->fadeEndColor.x, 0.0f);
    // The lamp fades in full although the second target is no light: a wrong entry in the list is
    // reported and skipped.
    EXPECT_EQ(lamp->fadeEndTime, gameLocal.gameTime + 3000);
    EXPECT_NE(TestCommon().printed.find("'out' targets non-light 'speaker'"), std::string::npos) << TestCommon().printed;
    auto* in = Target<hxTarget_LightFadeIn>({{"name", "in"}, {"target", "lamp"}, {"fadetime", "1"}});
    Activate(in);
    // The fade to black is still running when this one starts, and its end colour is replaced.
    EXPECT_EQ(lamp->fadeEndColor.x, 1.0f);
}

TEST_F(TargetFadeTest, ASoundClassFadesAndClassZeroComesBackLater) {
    auto* quiet = Target<hxTarget_FadeSoundClass>(
        {{"name", "quiet"}, {"fadeClass", "2"}, {"fadeDB", "10"}, {"fadeTime", "1"}, {"fadeDuration", "5"}});
    gameLocal.gameTime = 1000;
    Activate(quiet);
    ASSERT_EQ(sound.calls.size(), 1u);
    // The level of 10 is sent as -10, followed by the fade time of 1 s.
    EXPECT_EQ(sound.calls[0], "fade 1 2 -10 1");
    // The second call is due at 1000 + 5000 = 6000 ms, so 8 ms earlier only the first has been
    // made.
    At(5992, nullptr);
    EXPECT_EQ(sound.calls.size(), 1u);
    At(6000, nullptr);
    ASSERT_EQ(sound.calls.size(), 2u);
    EXPECT_EQ(sound.calls[1], "fade 1 0 10 1");
    // A fade time of 0 does nothing at all.
    auto* none = Target<hxTarget_FadeSoundClass>({{"name", "none"}, {"fadeClass", "2"}, {"fadeDB", "10"}, {"fadeDuration", "5"}});
    Activate(none);
    // Running on to 20000 ms shows that no later call was posted either, although "fadeDuration"
    // is set.
    At(20000, nullptr);
    EXPECT_EQ(sound.calls.size(), 2u);
}

TEST_F(TargetFadeTest, TheViewNarrowsOverTheTimeAndComesBack) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0));
    ASSERT_NE(player, nullptr);
    gameLocal.localClientNum = 0;
    g_fov.SetFloat(90.0f);
    auto* fov = Target<hxTarget_SetFov>({{"name", "fov"}, {"fov", "60"}, {"time", "1"}});
    gameLocal.gameTime = 10000;
    Activate(fov);
    const struct {
        int time;
        float fixed;
        bool thinking;
    } steps[] = {{10000, 90.0f, true}, {10500, 75.0f, true}, {10999, 60.03f, true}, {11000, 0.0f, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        At(step.time, fov);
        // Start and end are whole degrees here, so the tolerance of half a degree leaves room for
        // a blended value that is cut to an integer.
        EXPECT_NEAR(player->fixedFov, step.fixed, 0.5f);
        EXPECT_EQ((fov->thinkFlags & TH_THINK) != 0, step.thinking);
    }
    // An override of 0 means none, so the player's view comes from g_fov again.
    EXPECT_EQ(player->CalcFov(false), 90.0f);
}

TEST_F(TargetFadeTest, WithoutAPlayerTheViewBlendStartsFromTheConsoleValue) {
    gameLocal.localClientNum = -1;
    g_fov.SetFloat(100.0f);
    auto* fov = Target<hxTarget_SetFov>({{"name", "fov"}, {"fov", "60.9"}, {"time", "1"}});
    Activate(fov);
    EXPECT_EQ(fov->fovBlend.startValue, 100);
    // The key says 60.9; the blend holds integers, so the fraction is cut, not rounded.
    EXPECT_EQ(fov->fovBlend.endValue, 60);
    At(gameLocal.gameTime + 1000, fov);
    // The blend ends on time even with no player to receive the values.
    EXPECT_EQ(fov->thinkFlags & TH_THINK, 0u);
    // The console variable is global and outlives the test, so the 100 set above must not stay.
    g_fov.SetFloat(90.0f);
}

TEST_F(TargetFadeTest, BothBlendsComeBackFromTheirRecordsAndShortOnesFail) {
    auto* fade = Target<hxTarget_FadeEntity>({{"name", "fade"}});
    fade->fadeFromColor = hxVec4(0.1f, 0.2f, 0.3f, 0.4f);
    fade->fadeStartTime = 1234;
    // A negative time shows that the sign survives the record.
    fade->fadeEndTime = -5;
    auto* fov = Target<hxTarget_SetFov>({{"name", "fov"}});
    // The blend starts at 500 ms, lasts 250 ms and goes from 90 to 60.
    fov->fovBlend.Init(500.0f, 250.0f, 90, 60);
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        fade->Save(&save);
        fov->Save(&save);
    }
    // Four floats and two ints, then four floats; the save's own trailer follows.
    constexpr int RECORD = 4 * 4 + 2 * 4 + 4 * 4;
    ASSERT_GE(out.Length(), RECORD);
    auto* fadeCopy = Target<hxTarget_FadeEntity>({{"name", "fadeCopy"}});
    auto* fovCopy = Target<hxTarget_SetFov>({{"name", "fovCopy"}});
    // Has to be set before the restore, which evaluates the blend at this time: (625 - 500) / 250
    // is one half, and halfway from 90 to 60 is 75.
    gameLocal.gameTime = 625;
    {
        hxFile_Memory in("save");
        in.SetData(out.GetDataPtr(), out.Length());
        hxRestoreGame restore(&in);
        fadeCopy->Restore(&restore);
        // The restores run in the order of the saves, because the records carry no names to find
        // them by.
        fovCopy->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
        // What remains proves that the two restores together took exactly the 40 bytes and didn't
        // touch what follows.
        EXPECT_EQ(restore.Remaining(), out.Length() - RECORD);
    }
    EXPECT_EQ(fadeCopy->fadeFromColor.w, 0.4f);
    EXPECT_EQ(fadeCopy->fadeStartTime, 1234);
    EXPECT_EQ(fadeCopy->fadeEndTime, -5);
    EXPECT_EQ(fovCopy->fovBlend.startValue, 90);
    EXPECT_EQ(fovCopy->fovBlend.endValue, 60);
    // The cache was refilled at the restore's game time.
    EXPECT_EQ(fovCopy->fovBlend.currentTime, 625.0f);
    EXPECT_EQ(fovCopy->fovBlend.currentValue, 75);
    // Every cut of the record reads as a failure, never past its end.
    for (int length = 0; length < RECORD; length++) {
        hxFile_Memory in("save");
        in.SetData(out.GetDataPtr(), length);
        hxRestoreGame restore(&in);
        // Starts as true so that an exception, which skips the assignment below, counts as a
        // failure too.
        bool failed = true;
        try {
            fadeCopy->Restore(&restore);
            fovCopy->Restore(&restore);
            failed = restore.Failed();
        } catch (const hxException&) {
        }
        EXPECT_TRUE(failed) << length;
    }
}

}  // namespace
