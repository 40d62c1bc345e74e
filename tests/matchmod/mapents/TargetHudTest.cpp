// The HUD targets: the tip's retry and walk-away, the objective's default text, secret areas, the
// boss bar's maximum and the shield bar events, the seated player's HUD, and the tip's record.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/TargetHud.h"
#include "matchmod/vehicle/Vehicle.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Checks the targets that write to the local player's HUD: tips, objectives, secret counts and the
// boss bars. SetUp spawns a player, makes him the local client and gives him a state GUI that
// keeps the values set and the named events in the order they were sent. Tests activate a target
// or send it a script event and read that GUI; timed behaviour is reached by ticking with Until.
// For a seated player the same output is expected on the vehicle's GUI instead.
class TargetHudTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        player = SpawnPlayer(hxVec3(0, 0, 0));
        ASSERT_NE(player, nullptr);
        gameLocal.localClientNum = 0;
        player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
        // Looked up by the same name as the player's HUD, so the tests read the very object the
        // targets write to.
        hud = guis.Gui("guis/hud.gui");
    }
    void TearDown() override {
        // One test sets this flag with no vehicle behind it, so it is taken back before the player
        // is torn down.
        if (player != nullptr) player->vehicleSeat.seated = false;
        TriggerFixture::TearDown();
    }
    template <typename T>
    T* Target(const Pairs& pairs) {
        T* target = Make<T>(pairs);
        if (target != nullptr) target->ResolveTargets();
        return target;
    }
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    // Moves in whole ticks, so the clock may end a little past the time asked for. The tests leave
    // a margin of 16 ms around exact moments.
    void Until(int time) {
        while (gameLocal.gameTime < time) Tick();
    }

    hxPlayer* player = nullptr;
    hxStateGui* hud = nullptr;
};

TEST_F(TargetHudTest, ATipWaitsForTheWindowAndGoesWhenThePlayerWalksAway) {
    player->ShowTip("other", "busy", false);
    // Showing the other tip sent events of its own; they are dropped so that the check below sees
    // only the activation.
    hud->namedEvents.clear();
    auto* tip = Target<hxTarget_Tip>({{"name", "tip"}, {"text_title", "Hint"}, {"text_tip", "Press jump"}});
    const int start = gameLocal.gameTime;
    Activate(tip);
    // The window is taken, so the target shows nothing yet and posts a retry for itself.
    EXPECT_TRUE(hud->namedEvents.empty());
    // The other tip goes; the retry at 5.1 s shows this one.
    player->HideTip();
    Until(start + 5100 - 16);
    EXPECT_STRNE(hud->StateText("tip"), "Press jump");
    Until(start + 5100 + 16);
    EXPECT_STREQ(hud->StateText("tip"), "Press jump");
    EXPECT_STREQ(hud->StateText("tiptitle"), "Hint");
    const int shown = gameLocal.gameTime;
    // Sampled 2 s later; standing within 96 units keeps it up.
    Until(shown + 2000);
    // The position is sampled while the player still stands at the origin, so he may move only
    // now. 90 units is within the limit of 96; the 97 used below is beyond it.
    player->physicsObj.PlaceOrigin(hxVec3(90, 0, 0));
    Until(shown + 3000);
    EXPECT_TRUE(player->tipShown);
    player->physicsObj.PlaceOrigin(hxVec3(97, 0, 0));
    // The distance is polled, not watched, so the 200 ms give the next poll time to run.
    Until(shown + 3200);
    EXPECT_FALSE(player->tipShown);
    EXPECT_EQ(hud->namedEvents.back(), "tipWindowDown");
    // Polling has stopped.
    EXPECT_FALSE(tip->EventIsPosted(&EV_TipOff));
}

TEST_F(TargetHudTest, TheTipComesBackFromItsRecordAndAShortOneFails) {
    auto* tip = Target<hxTarget_Tip>({{"name", "tip"}});
    // These values have exact binary forms, so the restored number can be compared without a
    // tolerance.
    tip->tipPlayerOrigin = hxVec3(1.5f, -2.0f, 3.25f);
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        tip->Save(&save);
    }
    ASSERT_GE(out.Length(), 12);
    auto* copy = Target<hxTarget_Tip>({{"name", "copy"}});
    // The record is three floats, 12 bytes. 11 is the longest cut that must fail and 0 is an empty
    // file.
    for (int length : {11, 0}) {
        hxFile_Memory in("save");
        in.SetData(out.GetDataPtr(), length);
        hxRestoreGame restore(&in);
        // An exception leaves this true, so both ways of reporting a short record count as
        // failure.
        bool failed = true;
        try {
            copy->Restore(&restore);
            failed = restore.Failed();
        } catch (const hxException&) {
        }
        EXPECT_EQ(failed, length < 12) << length;
    }
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    copy->Restore(&restore);
    // Exactly 12 bytes are taken; the rest belongs to whatever the save wrote after the record.
    EXPECT_EQ(restore.Remaining(), out.Length() - 12);
    EXPECT_EQ(copy->tipPlayerOrigin.z, 3.25f);
}

TEST_F(TargetHudTest, TheObjectiveFallsBackToTheLocalizedText) {
    player->wristcommGui = guis.LookupGui("guis/objectives.gui", true, false, false);
    hxStateGui* objectives = guis.Gui("guis/objectives.gui");
    // The target below has no "text" key, so it has to look up this string by its id.
    TestCommon().languageStrings["#str_104253"] = "Find the exit";
    Activate(Target<hxTarget_SetPrimaryObjective>({{"name", "plain"}}));
    EXPECT_STREQ(objectives->StateText("missionobjective"), "Find the exit");
    Activate(Target<hxTarget_SetPrimaryObjective>({{"name", "own"}, {"text", "Reach the tower"}}));
    EXPECT_STREQ(objectives->StateText("missionobjective"), "Reach the tower");
    player->wristcommGui = nullptr;
}

TEST_F(TargetHudTest, EverySecretActivationCounts) {
    // The target doesn't remember that it was counted; whoever triggers it twice gets two secrets.
    auto* secret = Target<wzTarget_SecretArea>({{"name", "secret"}});
    Activate(secret);
    Activate(secret);
    EXPECT_EQ(player->inventory.secretAreasFound, 2);
}

TEST_F(TargetHudTest, TheBossBarTakesTheBossHealthAndTheScriptsMaximum) {
    hxTestWitness* boss = Witness("boss");
    boss->health = 400;
    auto* battle = Target<wzTarget_BossBattle>({{"name", "battle"}, {"target", "boss"}});
    Activate(battle);
    // The maximum is the boss's health at the moment of activation, so the health has to be set
    // first.
    EXPECT_EQ(hud->State().GetInt("boss_maxhealth"), 400);
    EXPECT_EQ(hud->namedEvents.back(), "showBossBar");
    battle->ProcessEvent(&EV_SetMaxBossHealth, 750.9f);
    // The script's value replaces the 400 taken from the boss and loses its fraction: 750.9
    // becomes 750.
    EXPECT_EQ(hud->State().GetInt("boss_maxhealth"), 750);
    // A target naming nothing shows no bar.
    hud->namedEvents.clear();
    Activate(Target<wzTarget_BossBattle>({{"name", "nobody"}, {"target", "absent"}}));
    EXPECT_TRUE(hud->namedEvents.empty());
}

// Switching the shield bar or its warning on sends the show event and then an update; switching it
// off sends only the hide event.
TEST_F(TargetHudTest, TheShieldBarsSendTheirEventsInOrder) {
    auto* battle = Target<wzTarget_BossBattle>({{"name", "battle"}});
    const struct {
        const hxEventDef* event;
        float value;
        Events sent;
    } cases[] = {
        {&EV_AllowShieldBar, 0.0f, {"hideBossShieldBar"}},
        {&EV_AllowShieldBar, 1.0f, {"showBossShieldBar", "updateBossShield"}},
        {&EV_AllowShieldWarnBar, 0.0f, {"hideBossShieldWarn"}},
        {&EV_AllowShieldWarnBar, 0.5f, {"showBossShieldWarn", "updateBossShield"}},
        {&EV_SetShieldPercent, 0.25f, {"updateBossShield"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event->GetName());
        hud->namedEvents.clear();
        battle->ProcessEvent(c.event, c.value);
        EXPECT_EQ(hud->namedEvents, c.sent);
    }
    // Relies on the last row, which set the percentage to 0.25.
    EXPECT_FLOAT_EQ(hud->State().GetFloat("boss_shield_percent"), 0.25f);
    // A seated player's bars go to his vehicle's HUD, never his own.
    player->vehicleSeat.seated = true;
    hud->namedEvents.clear();
    battle->ProcessEvent(&EV_AllowShieldBar, 1.0f);
    hxTestWitness* boss = Witness("boss");
    boss->health = 300;
    Activate(Target<wzTarget_BossBattle>({{"name", "seated"}, {"target", "boss"}}));
    EXPECT_TRUE(hud->namedEvents.empty());
}

TEST_F(TargetHudTest, ASeatedPlayersBarsGoToHisVehiclesHud) {
    decls.DefineEntity("seat_plain", {{"eyeOffset", "0 0 40"}});
    gameLocal.spawnArgs.Set("def_position", "seat_plain");
    gameLocal.spawnArgs.Set("gui_hud", "guis/vehicle.gui");
    auto* vehicle = Make<wzVehicle>({{"name", "buggy"}, {"origin", "400 0 0"}});
    ASSERT_NE(vehicle, nullptr);
    hxStateGui* vehicleHud = guis.Gui("guis/vehicle.gui");
    ASSERT_NE(vehicleHud, nullptr);
    // The player is properly seated here, unlike in the test above, so the vehicle's HUD can be
    // reached through the seat.
    ASSERT_TRUE(player->vehicleSeat.SeatIn(vehicle, player));
    hxTestWitness* boss = Witness("boss");
    boss->health = 300;
    hud->namedEvents.clear();
    Activate(Target<wzTarget_BossBattle>({{"name", "battle"}, {"target", "boss"}}));
    EXPECT_EQ(vehicleHud->State().GetInt("boss_maxhealth"), 300);
    ASSERT_FALSE(vehicleHud->namedEvents.empty());
    EXPECT_EQ(vehicleHud->namedEvents.back(), "showBossBar");
    EXPECT_TRUE(hud->namedEvents.empty());
}

TEST_F(TargetHudTest, WithoutALocalPlayerNothingChanges) {
    // The player still exists but is nobody's local client. His HUD and counters can therefore
    // show a target that wrote to him by mistake.
    gameLocal.localClientNum = -1;
    hxTestWitness* boss = Witness("boss");
    boss->health = 400;
    for (hxEntity* target : std::vector<hxEntity*>{Target<hxTarget_Tip>({{"name", "tip"}}),
                                                   Target<wzTarget_SecretArea>({{"name", "secret"}}),
                                                   Target<wzTarget_BossBattle>({{"name", "battle"}, {"target", "boss"}}),
                                                   Target<hxTarget_SetPrimaryObjective>({{"name", "objective"}})}) {
        Activate(target);
    }
    // Also gives events that an activation may have posted the chance to run before the checks.
    Tick(200);
    EXPECT_TRUE(hud->namedEvents.empty());
    EXPECT_EQ(player->inventory.secretAreasFound, 0);
    EXPECT_FALSE(player->tipShown);
}

}  // namespace
