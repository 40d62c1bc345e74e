// The influence target: what it gathers, the delayed and the alternating activations, the view
// blend, the flash, the GUI swap by slot, and its record (counts checked against what remains).
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Sound.h"
#include "matchmod/mapents/StaticEntity.h"
#include "matchmod/mapents/TargetInfluence.h"
#include "tests/support/StateGui.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the influence target, which gathers entities after spawning and on activation changes
// them, the sound and the local player's view until it restores them. Influence resolves the names
// and serves the posted gathering, so the lists are filled when a test gets the target. At then
// advances the clock frame by frame, so delays, blends and restores happen in their order. Sound
// fades are read from a recording sound system that stands in for the global one. The last test
// follows the target's record through a save and a restore.
class TargetInfluenceTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        savedSound = soundSystem;
        soundSystem = &sound;
        // The view blends below expect to start from 90, so the console value is fixed for each
        // test.
        g_fov.SetFloat(90.0f);
    }
    void TearDown() override {
        soundSystem = savedSound;
        TriggerFixture::TearDown();
    }
    hxTarget_SetInfluence* Influence(const Pairs& pairs) {
        auto* target = Make<hxTarget_SetInfluence>(pairs);
        if (target != nullptr) {
            // Must come before the events are served: with "targetsOnly" the gathering picks from
            // the resolved targets and would otherwise find none.
            target->ResolveTargets();
            hxEvent::ServiceEvents();   // the gathering posted at spawn
        }
        return target;
    }
    hxPlayer* LocalPlayer() {
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0));
        gameLocal.localClientNum = 0;
        return player;
    }
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    // Events are served before the thinker's frame in each step. The last step is shortened so the
    // clock stops exactly at the time asked for; a time already reached does nothing.
    void At(int time, hxEntity* thinker = nullptr) {
        while (gameLocal.gameTime < time) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime = std::min(time, gameLocal.gameTime + FRAME_MSEC);
            hxEvent::ServiceEvents();
            if (thinker != nullptr && (thinker->thinkFlags & TH_THINK) != 0) thinker->FrameUpdate();
        }
    }
    int Fades() const {
        int count = 0;
        // Only the beginning of the call is compared, so the fade counts whatever duration it was
        // sent with.
        for (const std::string& call : sound.calls) count += call.rfind("fade 1 0 -40", 0) == 0 ? 1 : 0;
        return count;
    }

    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = nullptr;
};

TEST_F(TargetInfluenceTest, StaticsAreGatheredWhateverTheSwitchesSay) {
    Spawn<hxLight>({{"name", "lamp"}, {"color_demonic", "1 0 0"}});
    Spawn<hxStaticEntity>({{"name", "statue"}, {"color_demonic", "1 0 0"}});
    // Has no "snd_demonic" key, so it is never gathered. That is why the count of sounds reaches 1
    // and not 2.
    Spawn<hxSound>({{"name", "quiet"}});
    Spawn<hxSound>({{"name", "loud"}, {"snd_demonic", "growl"}});
    const Pairs targets = {{"targetsOnly", "1"}, {"target", "lamp"}, {"target2", "statue"}, {"target3", "quiet"}, {"target4", "loud"}};
    const struct {
        const char* effect;
        int lights, sounds, statics;
    } cases[] = {{"effect_none", 0, 0, 1}, {"effect_lights", 1, 0, 1}, {"effect_all", 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        Pairs pairs = targets;
        pairs.emplace_back("name", "influence");
        pairs.emplace_back(c.effect, "1");
        hxTarget_SetInfluence* influence = Influence(pairs);
        EXPECT_EQ(influence->influencedLights.Num(), c.lights);
        EXPECT_EQ(influence->influencedSounds.Num(), c.sounds);
        EXPECT_EQ(influence->influencedStatics.Num(), c.statics);
        EXPECT_EQ(influence->influencedGuis.Num(), 0);
        // Deleted before the next pass, which spawns another target under the same name.
        delete influence;
    }
}

TEST_F(TargetInfluenceTest, TheDelayFadesTheWorldAtOnceAndAppliesLater) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    auto* influence = Influence({{"name", "influence"}, {"delay", "2"}, {"fadeWorldSounds", "1"}, {"influenceLevel", "2"}, {"time", "10"}});
    const int start = gameLocal.gameTime;
    Activate(influence);
    // The world sounds go down with the trigger itself, while the influence level below still
    // waits for the delay.
    EXPECT_EQ(Fades(), 1);
    EXPECT_EQ(player->influenceLevel, 0);
    // This is 16 ms before the 2 s are over, so the level must not have changed.
    At(start + 1984);
    EXPECT_EQ(player->influenceLevel, 0);
    At(start + 2000);
    EXPECT_EQ(player->influenceLevel, 2);
    // The world sounds are not faded twice; the restore raises them to 0 dB over half the time.
    At(start + 12000);
    EXPECT_EQ(player->influenceLevel, 0);
    EXPECT_EQ(Fades(), 1);
    EXPECT_EQ(sound.calls.back(), "fade 1 0 0 0.5");
    // Later activations apply at once.
    Activate(influence);
    // The delay is used up by the first activation, so the level changes with no time passing.
    EXPECT_EQ(player->influenceLevel, 2);
    EXPECT_EQ(Fades(), 1);
}

TEST_F(TargetInfluenceTest, TriggerActivateAlternatesApplyingAndRestoring) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    auto* influence = Influence({{"name", "influence"}, {"triggerActivate", "1"}, {"influenceLevel", "3"}});
    Activate(influence);
    EXPECT_EQ(player->influenceLevel, 3);
    // In this mode the next trigger does the restoring, so no timed restore may be waiting as
    // well.
    EXPECT_FALSE(influence->EventIsPosted(&EV_RestoreInfluece));
    Activate(influence);
    EXPECT_EQ(player->influenceLevel, 0);
    EXPECT_FALSE(influence->restoreOnNextTrigger);

    // With a delay the posted activation finds the flag set and restores: nothing is applied.
    auto* delayed = Influence({{"name", "delayed"}, {"triggerActivate", "1"}, {"delay", "1"}, {"influenceLevel", "4"}});
    const int start = gameLocal.gameTime;
    // This activation sets the flag and posts a second one for 1 s later, which takes the flag as
    // a request to restore. The level therefore stays 0 and the flag is clear again.
    Activate(delayed);
    At(start + 1000);
    EXPECT_EQ(player->influenceLevel, 0);
    EXPECT_FALSE(delayed->restoreOnNextTrigger);
    Activate(delayed);
    // The delay is spent by now, so this trigger applies at once and the one after it restores.
    EXPECT_EQ(player->influenceLevel, 4);
    Activate(delayed);
    EXPECT_EQ(player->influenceLevel, 0);
}

TEST_F(TargetInfluenceTest, TheViewBlendsToTheKeyAndTheOverrideGoes) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    for (const char* leave : {"0", "1"}) {
        SCOPED_TRACE(leave);
        auto* influence = Influence({{"name", "influence"}, {"fov", "60"}, {"fov_initial", "0"}, {"fovTime", "1"}, {"time", "5"}, {"leaveFOV", leave}});
        const int start = gameLocal.gameTime;
        Activate(influence);
        // A "fov_initial" of 0 isn't taken as an angle; the blend starts from the view in force,
        // 90.
        EXPECT_EQ(influence->fovBlend.startValue, 90.0f);
        EXPECT_EQ(influence->fovBlend.endValue, 60.0f);
        At(start + 496, influence);
        // After 496 of 1000 ms the view is 90 - 30 * 0.496, about 75.1.
        EXPECT_NEAR(player->fixedFov, 75.0f, 0.5f);
        At(start + 1008, influence);
        // The blend's own end decides this, as the restore is due only after 5 s: with "leaveFOV"
        // the 60 stays, without it the override goes back to 0.
        EXPECT_EQ(player->fixedFov, leave[0] == '1' ? 60.0f : 0.0f);
        EXPECT_EQ(influence->thinkFlags & TH_THINK, 0u);
        delete influence;
        // Takes off the view that "leaveFOV" may have left, so no pass hands its override to the
        // next.
        player->SetFixedFov(0.0f);
    }
}

TEST_F(TargetInfluenceTest, TheFlashIsWhiteAtOnceAndClearsAfterItsTime) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    auto* influence = Influence({{"name", "influence"}, {"flashIn", "0.5"}, {"time", "10"}});
    const int start = gameLocal.gameTime;
    Activate(influence);
    At(start + 16);
    EXPECT_EQ(player->playerView.fadeToColor.x, 1.0f);
    EXPECT_EQ(player->playerView.fadeToColor.w, 1.0f);
    // With a rate of 0 the white is held at full strength instead of fading away, which is why it
    // is unchanged at 496 ms.
    EXPECT_EQ(player->playerView.fadeRate, 0.0f);
    At(start + 496);
    EXPECT_EQ(player->playerView.fadeToColor.w, 1.0f);
    // Just past the 0.5 s the colour and its alpha are both 0 at once. The restore after 10 s has
    // no part in it.
    At(start + 528);
    EXPECT_EQ(player->playerView.fadeToColor.w, 0.0f);
    EXPECT_EQ(player->playerView.fadeToColor.x, 0.0f);
}

TEST_F(TargetInfluenceTest, ASecondGuiKeyAloneLeavesTheFirstSlot) {
    hxTestWitness* screen = Witness("screen");
    // Both entities show the same GUI at first, so whichever slot is swapped stands out against
    // it.
    hxUserInterface* original = guis.LookupGui("guis/plain.gui", true, false, false);
    screen->renderEntity.guis[0] = original;
    screen->spawnArgs.Set("gui_demonic", "guis/evil.gui");
    hxTestWitness* other = Witness("other", "0 200 16");
    other->renderEntity.guis[0] = original;
    other->spawnArgs.Set("gui_demonic2", "guis/evil.gui");
    auto* influence = Influence({{"name", "influence"}, {"effect_guis", "1"}, {"targetsOnly", "1"}, {"target", "screen"}, {"target2", "other"}, {"time", "1"}});
    // Only "screen" is gathered: "gui_demonic" belongs to the first slot, and "gui_demonic2" alone
    // doesn't bring "other" in.
    ASSERT_EQ(influence->influencedGuis.Num(), 1);
    // The lists hold entity numbers, not pointers.
    EXPECT_EQ(influence->influencedGuis[0], screen->entityNumber);
    Activate(influence);
    EXPECT_EQ(screen->renderEntity.guis[0], guis.Gui("guis/evil.gui"));
    EXPECT_EQ(other->renderEntity.guis[0], original);
    // The GUIs belong to the test's GUI manager, so the slots are emptied before the entities are
    // torn down.
    screen->renderEntity.guis[0] = nullptr;
    other->renderEntity.guis[0] = nullptr;
}

TEST_F(TargetInfluenceTest, WithoutAPlayerTheWorldStillChanges) {
    gameLocal.localClientNum = -1;
    hxStaticEntity* statue = Spawn<hxStaticEntity>({{"name", "statue"}, {"color_demonic", "1 0 0"}});
    ASSERT_NE(statue, nullptr);
    auto* influence = Influence({{"name", "influence"}, {"targetsOnly", "1"}, {"target", "statue"}, {"flashIn", "0.5"}, {"fov", "60"}, {"fovTime", "1"}, {"time", "2"}});
    const int start = gameLocal.gameTime;
    Activate(influence);
    EXPECT_EQ(influence->fovBlend.startValue, 90.0f);
    // Green tells the two states apart: it is 0 in the demonic colour and 1 in the statue's own,
    // while red is 1 in both.
    EXPECT_EQ(statue->fadeColorTo.y, 0.0f);
    At(start + 2000, influence);
    EXPECT_EQ(statue->fadeColorTo.y, 1.0f);
    // The view blend has no player to write to but must still end, or the target would go on
    // thinking.
    EXPECT_EQ(influence->thinkFlags & TH_THINK, 0u);
}

TEST_F(TargetInfluenceTest, TheRecordComesBackAndCountsBeyondTheFileAreRefused) {
    hxTestWitness* camera = Witness("camera");
    auto* influence = Influence({{"name", "influence"}, {"switchToView", "camera"}, {"snd_flashin", "in"}, {"flashIn", "0.25"}});
    // The numbers are put in directly and need not belong to real entities, since the record only
    // has to carry them.
    influence->influencedLights.Append(7);
    influence->influencedLights.Append(9);
    influence->influencedStatics.Append(11);
    influence->fovBlend.Init(100.0f, 50.0f, 90.0f, 60.0f);
    influence->worldSoundsFaded = true;
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        // The camera is saved as a reference to a registered object, so both objects are added
        // before Save. The restore adds its own in the same order, with the copy in the place of
        // the original.
        save.AddObject(influence);
        save.AddObject(camera);
        influence->Save(&save);
    }
    // Spawned without the keys of the original, so the values checked below can only come from the
    // record.
    auto* copy = Influence({{"name", "copy"}});
    {
        hxFile_Memory in("save");
        in.SetData(out.GetDataPtr(), out.Length());
        hxRestoreGame restore(&in);
        restore.AddObject(copy);
        restore.AddObject(camera);
        copy->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
        // Counts and numbers, three floats, two strings, a reference, four floats, two bools.
        const int record = (4 + 2 * 4) + 4 + 4 + (4 + 1 * 4) + 3 * 4 + (4 + 2) + (4 + 0) + 4 + 4 * 4 + 2;
        EXPECT_EQ(restore.Remaining(), out.Length() - record);
    }
    ASSERT_EQ(copy->influencedLights.Num(), 2);
    EXPECT_EQ(copy->influencedLights[1], 9);
    ASSERT_EQ(copy->influencedStatics.Num(), 1);
    EXPECT_EQ(copy->flashInTime, 0.25f);
    EXPECT_STREQ(copy->flashInSoundName.Text(), "in");
    EXPECT_EQ(copy->viewCamera.GetEntity(), camera);
    EXPECT_EQ(copy->fovBlend.endValue, 60.0f);
    EXPECT_TRUE(copy->worldSoundsFaded);
    EXPECT_FALSE(copy->restoreOnNextTrigger);

    // A count larger than the bytes left is refused before anything is appended.
    const uint8_t broken[] = {0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00};
    hxFile_Memory bad("save");
    bad.SetData(reinterpret_cast<const char*>(broken), sizeof(broken));
    hxRestoreGame restore(&bad);
    // The restore may throw or return; either way the failure has to be marked on the restore
    // object.
    try {
        copy->Restore(&restore);
    } catch (const hxException&) {
    }
    EXPECT_TRUE(restore.Failed());
    // The copy held two lights from the good restore, so an empty list shows that the old entries
    // were dropped too.
    EXPECT_EQ(copy->influencedLights.Num(), 0);
}

}  // namespace
