// What a seated player brings about: the stall effect crawling over the vehicle on an electrical
// hit, the weapon's view shake and recoil for a player driver only, and the debug HUD's vehicle
// page following the local player's vehicle.
#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleWeapon.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a player or an AI aboard a one-seat vehicle and reads back what that changes: played
// effects, the player's view, GUI events and state, seat records. A test picks a seat definition,
// spawns the vehicle through the fixture's helper, fills seat 0, triggers one action and compares
// the recorded result. Definitions must exist before the vehicle that names them is spawned, since
// the seat and its weapon come from those keys. Tests share gameLocal, declManager, the GUI
// registry, aiRegistry and the played-effects list, so a test that changes one of these sets it
// back or clears it at its end or in TearDown.
class VehiclePlayerEffectsTest : public PlayerFixture {
protected:
    // The base fixture goes first because the definitions and the floor are added on top of what
    // it sets up. Each seat names its weapon through def_part, so a test chooses a gun by choosing
    // a seat. The effects list is static and outlives a test, so it is emptied here to let counts
    // start at zero.
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        decls.DefineEntity("seat_plain", {});
        decls.DefineEntity("gun_shaking", {{"spawnclass", "wzVehicleWeapon"}, {"shakeTime", "300"},
                                           {"shakeMagnitude", "2.5"}, {"recoilTime", "100"}});
        decls.DefineEntity("seat_gun", {{"def_part", "gun_shaking"}});
        decls.DefineEntity("gun_guided", {{"spawnclass", "wzVehicleWeapon"}, {"lockScanning", "1"},
                                          {"fx_guide", "guide_mark"}});
        decls.DefineEntity("seat_guided", {{"def_part", "gun_guided"}});
        wzClientEffect::Played().Clear();
    }
    // Several tests point declManager at decls. It goes back to playerDecls before the base
    // fixture tears down.
    void TearDown() override {
        wzClientEffect::Played().Clear();
        declManager = &playerDecls;
        PlayerFixture::TearDown();
    }
    // Writes the common keys into gameLocal.spawnArgs and leaves the rest to Spawn with the extra
    // pairs. A test that needs two vehicles passes another name in more, as with buggy_2. The
    // result can be null, so callers assert on it before use.
    wzVehicle* Vehicle(const char* seat, std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("def_position", seat);
        gameLocal.spawnArgs.Set("name", "buggy");
        gameLocal.spawnArgs.Set("health", "100");
        return Spawn<wzVehicle>(more);
    }
    // Adds up exact name matches over the whole list, so the number covers everything played since
    // the last Clear, not just the latest action.
    int PlayedNamed(const char* name) const {
        int n = 0;
        for (int i = 0; i < wzClientEffect::Played().Num(); i++) {
            n += hxStr::Compare(wzClientEffect::Played()[i].name.Text(), name) == 0 ? 1 : 0;
        }
        return n;
    }
};

// The two definitions sit on either side of the limit: 19 must do nothing and 20 must stall.
// Together they take at most 39 of the vehicle's 100 health, so the second hit still meets a
// living vehicle.
TEST_F(VehiclePlayerEffectsTest, AnElectricalStallCrawlsOverTheVehicleFromTheStallDamageUp) {
    decls.DefineEntity("damage_shock_19", {{"damage", "19"}, {"filter", "electrical"}});
    decls.DefineEntity("damage_shock_20", {{"damage", "20"}, {"filter", "electrical"}});
    wzVehicle* v = Vehicle("seat_plain", {{"fx_electrical_stall", "stall_crawl"}});
    ASSERT_NE(v, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    // AddDriver returns the seat number it filled, so 0 means success here.
    ASSERT_EQ(v->AddDriver(0, player), 0);
    declManager = &decls;   // the definitions that make effects on their first lookup
    v->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_shock_19", 1.0f, 0);
    EXPECT_EQ(v->statusFlags & wzVehicle::VT_STALLED, 0);
    EXPECT_EQ(PlayedNamed("stall_crawl"), 0);
    v->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_shock_20", 1.0f, 0);
    EXPECT_NE(v->statusFlags & wzVehicle::VT_STALLED, 0);
    ASSERT_EQ(PlayedNamed("stall_crawl"), 1);
    // The newest record is read by index Num() - 1. The assertion before it guarantees that the
    // list is not empty.
    EXPECT_FALSE(wzClientEffect::Played()[wzClientEffect::Played().Num() - 1].loop);
}

// Fires the same gun twice at the same game time, first with the seat empty and then with the
// player in it, so the driver is the one difference between the two shots.
TEST_F(VehiclePlayerEffectsTest, ThePlayerDriverFeelsTheShotAndAnEmptySeatNothing) {
    wzVehicle* v = Vehicle("seat_gun");
    ASSERT_NE(v, nullptr);
    wzVehicleWeapon* gun = v->Position(0).CurrentWeapon();
    ASSERT_NE(gun, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    // Known starting values make any change visible. A scale of 1 can't be mistaken for the
    // weapon's 2.5, and a finish time of 0 can't be mistaken for gameTime + 300.
    player->playerView.shakeFinishTime = 0.0f;
    player->playerView.shakeScale = 1.0f;
    player->playerView.kickFinishTime = 0;
    gun->Fire();   // nobody aboard
    EXPECT_EQ(player->playerView.shakeFinishTime, 0.0f);
    EXPECT_EQ(player->playerView.kickFinishTime, 0);
    ASSERT_EQ(v->AddDriver(0, player), 0);
    gun->Fire();
    // The weapon's shakeTime of 300 is a length in milliseconds, while the view stores an end
    // time, so the expected value is the current time plus 300. The field is a float, hence the
    // cast.
    EXPECT_EQ(player->playerView.shakeFinishTime, static_cast<float>(gameLocal.gameTime + 300));
    EXPECT_FLOAT_EQ(player->playerView.shakeScale, 2.5f);
    EXPECT_GT(player->playerView.kickFinishTime, gameLocal.gameTime);   // the recoil of the weapon's keys
}

// One shot is fired along the x axis past an AI in single player, then past a second AI with the
// multiplayer flag set. The first must record the time, the angle and the driver as its enemy; the
// second must record nothing.
TEST_F(VehiclePlayerEffectsTest, AnAIBesideTheLineOfAVehiclesShotTakesTheDriverAsItsAttacker) {
    decls.DefineEntity("bolt", {{"classname", "bolt"}, {"spawnclass", "hxProjectile"}, {"mins", "-1 -1 -1"},
                                {"maxs", "1 1 1"}, {"speed", "500"}});
    decls.DefineEntity("gun_bolt", {{"spawnclass", "wzVehicleWeapon"}, {"def_projectile", "bolt"}});
    decls.DefineEntity("seat_bolt", {{"def_part", "gun_bolt"}});
    wzVehicle* v = Vehicle("seat_bolt");
    ASSERT_NE(v, nullptr);
    wzVehicleWeapon* gun = v->Position(0).CurrentWeapon();
    ASSERT_NE(gun, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(v->AddDriver(0, player), 0);
    // An AI of the other side 300 ahead whose body starts 8 to the left of the shot's line:
    // missed, but within its reaction margin.
    hxAI* ai = Spawn<hxAI>({{"name", "grunt"}});
    ASSERT_NE(ai, nullptr);
    // The box reaches 16 to each side, so with the origin at y = 24 the body spans y 8 to 40. The
    // bolt flies along y = 0 with a half width of 1 and passes without touching it.
    ai->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
    ai->physics->PlaceOrigin(hxVec3(300, 24, 0));
    // Turns team 0 into 1 and 1 into 0, which puts the AI on the side opposing the player.
    ai->team = 1 - player->team;
    aiRegistry.AddToTeam(ai);
    // Sets the line of the shot by hand: the identity axis looks along +x, and a height of 32 lies
    // halfway up the AI's 64-unit body.
    v->Position(0).eyeOrigin = hxVec3(0, 0, 32);
    v->Position(0).eyeAxis = hxMat3::IDENTITY;

    // Moves the clock on, so the recorded time must come from this shot and not from the spawning
    // before it.
    gameLocal.gameTime += 1000;
    gun->Fire();
    EXPECT_EQ(ai->combat.shotAtTime, static_cast<float>(gameLocal.gameTime));
    // The line of fire lies on the -y side of the AI, which is world yaw -90. Subtracting the AI's
    // own yaw makes the angle relative to where it faces, and the normalizing keeps it in the
    // half-turn range.
    EXPECT_FLOAT_EQ(ai->combat.shotAtAngle, AI_NormalizeYaw180(-90.0f - ai->move.yaw_current));
    EXPECT_EQ(ai->enemy.ent.GetEntity(), player) << "the actor who fired, not the vehicle";

    // Outside single player a seated player's shot tells nobody.
    hxAI* other = Spawn<hxAI>({{"name", "other"}});
    ASSERT_NE(other, nullptr);
    other->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
    // Mirrors the first AI: its body spans y -40 to -8, the same 8 units from the line. Distance
    // therefore can't explain why it does not react.
    other->physics->PlaceOrigin(hxVec3(300, -24, 0));
    other->team = ai->team;
    aiRegistry.AddToTeam(other);
    gameLocal.isMultiplayer = true;
    gun->Fire();
    // Reset right after the shot, so the flag is back before any expectation is evaluated.
    gameLocal.isMultiplayer = false;
    EXPECT_EQ(other->combat.shotAtTime, 0.0f);
    EXPECT_EQ(other->enemy.ent.GetEntity(), nullptr);
    // Both AIs were put into the registry by hand, so the lists are emptied before the test ends.
    aiRegistry.Clear();
}

// Follows one seat from entry to exit through the named events that the HUD records in order.
TEST_F(VehiclePlayerEffectsTest, ASeatedPlayerSeesTheWayOutUntilHeLeaves) {
    wzVehicle* v = Vehicle("seat_plain", {{"gui_hud", "guis/vehicles/buggy.gui"}});
    ASSERT_NE(v, nullptr);
    hxStateGui* hud = guis.Gui("guis/vehicles/buggy.gui");
    ASSERT_NE(hud, nullptr);
    // The vehicle must hold the very object that the registry returns for this path. Otherwise the
    // events read from hud below would belong to another GUI.
    ASSERT_EQ(v->GetHud(), hud);
    hud->namedEvents.clear();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->TryEnterVehicle(v));
    EXPECT_EQ(hud->namedEvents, std::vector<std::string>({"showExitmessage"}));
    EXPECT_TRUE(hud->IsActivated());
    // The argument forces the exit. The event list is not cleared in between, so the last
    // comparison checks the order of both messages as well as their presence.
    player->vehicleSeat.ExitVehicle(true);
    EXPECT_EQ(hud->namedEvents, std::vector<std::string>({"showExitmessage", "hideExitmessage"}));
}

// Tries to leave a locked vehicle first unforced, then forced, then once more when already out.
// The return value, the seat record, the vehicle's driver and both GUIs are checked along the way.
TEST_F(VehiclePlayerEffectsTest, ALockedVehicleRefusesAnUnforcedExitButHidesTheWayOutAndWarns) {
    wzVehicle* v = Vehicle("seat_plain", {{"gui_hud", "guis/vehicles/buggy.gui"}});
    ASSERT_NE(v, nullptr);
    hxStateGui* hud = guis.Gui("guis/vehicles/buggy.gui");
    ASSERT_NE(hud, nullptr);
    hxStateGui cockpit;
    // The vehicle gets a pointer to a local object. It has to be taken out again at the end of the
    // test, before cockpit goes out of scope.
    v->renderEntity.guis[0] = &cockpit;
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->TryEnterVehicle(v));
    hud->namedEvents.clear();
    v->Lock();
    // The locked warning repeats only after more than 5000 ms. A last time of 0 and a clock moved
    // on by 6000 make sure that it is due.
    v->lockedWarningTime = 0;
    gameLocal.gameTime += 6000;

    wzVehicleSeatRef& seat = player->vehicleSeat;
    // The refusal comes back as false and the player stays seated, yet the HUD has already been
    // told to hide its exit message and the cockpit GUI has received the warning.
    EXPECT_FALSE(seat.ExitVehicle(false));
    EXPECT_EQ(hud->namedEvents, std::vector<std::string>({"hideExitmessage"}));
    EXPECT_EQ(cockpit.namedEvents, std::vector<std::string>({"warning_locked"}));
    EXPECT_TRUE(seat.IsInVehicle());
    EXPECT_EQ(seat.Vehicle(), v);
    EXPECT_EQ(v->Position(0).Driver(), player);
    EXPECT_FALSE(v->exitScriptDone);

    // Forced, he leaves; the record keeps the seat's number.
    EXPECT_TRUE(seat.ExitVehicle(true));
    EXPECT_FALSE(seat.IsInVehicle());
    EXPECT_EQ(seat.Vehicle(), nullptr);
    EXPECT_EQ(seat.position, 0);
    EXPECT_EQ(v->Position(0).Driver(), nullptr);
    EXPECT_TRUE(v->exitScriptDone);
    // Not seated: nothing to leave.
    EXPECT_TRUE(seat.ExitVehicle(false));
    v->renderEntity.guis[0] = nullptr;
}

// Runs the same death twice, with the lock as the only difference. The cleanup must act like an
// unforced exit: the lock holds the body in its seat, and an open vehicle lets it go.
TEST_F(VehiclePlayerEffectsTest, ADeadAIStaysInALockedVehicleAndLeavesAnOpenOne) {
    for (const bool locked : {true, false}) {
        wzVehicle* v = Vehicle("seat_plain");
        ASSERT_NE(v, nullptr);
        hxAI* ai = Spawn<hxAI>({{"name", locked ? "locked_pilot" : "open_pilot"}});
        ASSERT_NE(ai, nullptr);
        ASSERT_TRUE(ai->TryEnterVehicle(v));
        if (locked) v->Lock();
        ai->OnDeathCleanup();
        EXPECT_EQ(ai->vehicleSeat.IsInVehicle(), locked) << locked;
        EXPECT_EQ(v->Position(0).Driver(), locked ? ai : nullptr) << locked;
        // In the locked round the pilot is still seated, so he is taken out before both objects
        // are deleted. Each round thus ends with an empty vehicle.
        if (locked) {
            v->Unlock();
            ai->vehicleSeat.ExitVehicle(true);
        }
        delete ai;
        delete v;
    }
}

// Calls the chatter once on foot and once seated, with the HUD's event list emptied before each,
// so that the events can be tied to the seat.
TEST_F(VehiclePlayerEffectsTest, ASeatedPlayersRadioChatterAlsoReachesTheVehiclesHud) {
    wzVehicle* v = Vehicle("seat_plain", {{"gui_hud", "guis/vehicles/buggy.gui"}});
    ASSERT_NE(v, nullptr);
    hxStateGui* hud = guis.Gui("guis/vehicles/buggy.gui");
    ASSERT_NE(hud, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    // On foot the vehicle hears nothing.
    hud->namedEvents.clear();
    player->RadioChatterUp();
    EXPECT_TRUE(hud->namedEvents.empty());
    ASSERT_TRUE(player->TryEnterVehicle(v));
    // Entering has itself sent an event to this HUD, which would otherwise stand in front of the
    // two chatter events in the exact comparison.
    hud->namedEvents.clear();
    player->RadioChatterUp();
    player->RadioChatterDown();
    EXPECT_EQ(hud->namedEvents, std::vector<std::string>({"radioChatterUp", "radioChatterDown"}));
    player->vehicleSeat.ExitVehicle(true);
}

// Kills an AI that carries failure texts and checks that they reach both the local player's
// objectives GUI and the session command.
TEST_F(VehiclePlayerEffectsTest, AnAIsDeathFailsTheLocalPlayersObjective) {
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = 0;
    // The player's GUI and the one read below are fetched by the same path, so what is written
    // through wristcommGui shows up in objectives->state.
    player->wristcommGui = guis.LookupGui("guis/objectives.gui", true, false, false);
    hxStateGui* objectives = guis.Gui("guis/objectives.gui");
    ASSERT_NE(objectives, nullptr);
    hxAI* ai = Spawn<hxAI>({{"name", "pilot"}, {"objectivetitle_failed", "Pilot lost"},
                            {"objectivetext_failed", "The pilot fell"}});
    ASSERT_NE(ai, nullptr);
    // Sends the kill event directly, so no damage definition or attacker takes part in the death.
    ai->ProcessEvent(hxEventDef::FindEvent("<kill>"));
    ASSERT_TRUE(ai->aifl.dead);
    EXPECT_STREQ(objectives->state.GetString("objective"), "2");
    EXPECT_STREQ(objectives->state.GetString("objectivetitle"), "Pilot lost");
    EXPECT_STREQ(objectives->state.GetString("objectivetext"), "The pilot fell");
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "objectiveFailed Pilot lost");
    gameLocal.localClientNum = savedLocal;
    player->wristcommGui = nullptr;
    aiRegistry.Clear();
}

// Steps one weapon through four states: locked while another client is viewed, locked for the
// local driver, locked again, and lock lost. A guideEffect of 0 stands for no running effect.
TEST_F(VehiclePlayerEffectsTest, TheGuideMarksTheLockedActorForTheLocalDriverOnly) {
    wzVehicle* v = Vehicle("seat_guided");
    ASSERT_NE(v, nullptr);
    wzVehicleWeapon* gun = v->Position(0).CurrentWeapon();
    ASSERT_NE(gun, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    hxPlayer* target = SpawnPlayer(hxVec3(300.0f, 0.0f, 0.0f), 1);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(v->AddDriver(0, player), 0);
    declManager = &decls;
    const int savedLocal = gameLocal.localClientNum;
    // Writes the lock fields directly instead of letting the weapon scan for a target, stamps them
    // with the current time and runs the update. Each call therefore offers the same fresh lock,
    // and only the viewer or the running effect differs.
    const auto lockOn = [&] {
        gun->lockTarget = hxEntityHandle(target);
        gun->lockJoint = -1;
        gun->lockTime = gameLocal.gameTime;
        gun->UpdateGuide();
    };
    // The driver is client 0, so viewing as client 1 must suppress the mark although the lock
    // itself is complete.
    gameLocal.localClientNum = 1;   // someone else's view: no guide
    lockOn();
    EXPECT_EQ(gun->guideEffect, 0);
    gameLocal.localClientNum = 0;
    lockOn();
    ASSERT_NE(gun->guideEffect, 0);
    // Keeps the handle so that the next update can be shown to reuse it. An unchanged count of 1
    // rules out a second effect started beside it.
    const int running = gun->guideEffect;
    EXPECT_EQ(PlayedNamed("guide_mark"), 1);
    lockOn();   // the same effect follows the target
    EXPECT_EQ(gun->guideEffect, running);
    EXPECT_EQ(PlayedNamed("guide_mark"), 1);
    // A default handle refers to no entity, so the next update has to end the effect and reset its
    // number to 0.
    gun->lockTarget = hxEntityHandle();
    gun->UpdateGuide();
    EXPECT_EQ(gun->guideEffect, 0);
    gameLocal.localClientNum = savedLocal;
}

// Destroys one vehicle without failure texts and then one with them. The first must leave the GUI
// untouched, which also proves that the later values come from the second.
TEST_F(VehiclePlayerEffectsTest, ADestroyedVehicleFailsTheLocalPlayersObjective) {
    decls.DefineEntity("damage_lethal", {{"damage", "500"}});
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = 0;
    player->wristcommGui = guis.LookupGui("guis/objectives.gui", true, false, false);
    hxStateGui* objectives = guis.Gui("guis/objectives.gui");
    ASSERT_NE(objectives, nullptr);
    // With remove_on_death at 0 the wreck stays, and its health can still be read after the lethal
    // hit of 500 against 100.
    wzVehicle* plain = Vehicle("seat_plain", {{"remove_on_death", "0"}});
    ASSERT_NE(plain, nullptr);
    plain->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_lethal", 1.0f, 0);
    ASSERT_LE(plain->health, 0);
    // The default "unset" comes back only when the key is absent, which tells a key that was never
    // written from one holding an empty string.
    EXPECT_STREQ(objectives->state.GetString("objective", "unset"), "unset");
    wzVehicle* v = Vehicle("seat_plain", {{"remove_on_death", "0"}, {"name", "escort"},
                                          {"objectivetitle_failed", "Escort lost"},
                                          {"objectivetext_failed", "The buggy burned"}});
    ASSERT_NE(v, nullptr);
    v->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_lethal", 1.0f, 0);
    ASSERT_LE(v->health, 0);
    EXPECT_STREQ(objectives->state.GetString("objective"), "2");
    EXPECT_STREQ(objectives->state.GetString("objectivetitle"), "Escort lost");
    EXPECT_STREQ(objectives->state.GetString("objectivetext"), "The buggy burned");
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "objectiveFailed Escort lost");
    gameLocal.localClientNum = savedLocal;
    player->wristcommGui = nullptr;
}

// Runs one frame for each combination of page and viewed client. Page 4 with the driver's own
// client is the one case in which the HUD must follow the vehicle.
TEST_F(VehiclePlayerEffectsTest, TheDebugPageFollowsTheVehicleTheLocalPlayerDrives) {
    // Off to the side: the player's own view falls on neither vehicle.
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 500.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    wzVehicle* v = Vehicle("seat_plain", {{"shieldHealth", "50"}});
    wzVehicle* other = Vehicle("seat_plain", {{"name", "buggy_2"}});
    ASSERT_NE(v, nullptr);
    ASSERT_NE(other, nullptr) << TestCommon().LastErrorText();
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = 0;
    debugHud.Reset();
    ASSERT_EQ(v->AddDriver(0, player), 0);
    const struct {
        int page;
        int localClient;
        bool follows;
    } cases[] = {{4, 0, true}, {3, 0, false}, {4, 1, false}};   // another page; someone else's view
    for (const auto& c : cases) {
        // Packs page and client into one number for failure messages: 40, 30 and 41 for the three
        // cases.
        SCOPED_TRACE(c.page * 10 + c.localClient);
        g_showDebugHud.SetInteger(c.page);
        gameLocal.localClientNum = c.localClient;
        // The order within the frame matters: the seat takes its input, the HUD's update then
        // settles which entity is shown, the vehicles' updates write their values, and EndFrame
        // closes the frame.
        v->Position(0).SetInput(hxUserCmd{}, hxAngles(0.0f, 0.0f, 0.0f));
        debugHud.Update();
        EXPECT_EQ(debugHud.ShownEntity() == v, c.follows);
        // The second vehicle updates too. It has no shieldHealth key, so the 50 expected on the
        // page can only come from the driven one.
        other->FrameUpdate();
        v->FrameUpdate();
        hxStateGui* page = guis.Gui("guis/debug/hud" + std::to_string(c.page) + ".gui");
        ASSERT_NE(page, nullptr);
        if (c.follows) {
            EXPECT_EQ(page->state.GetInt("vehicle"), 1);
            EXPECT_EQ(page->state.GetInt("shields"), 50);
            EXPECT_EQ(page->state.GetInt("positions"), 1);
            EXPECT_EQ(page->state.GetInt("drivers"), 1);
        } else {
            // The third case opens the page that the first one filled, so a missing key also shows
            // that values from an earlier frame do not linger.
            EXPECT_EQ(page->state.FindKey("vehicle"), nullptr);
        }
        debugHud.EndFrame();
    }
    g_showDebugHud.SetInteger(0);
    debugHud.Reset();
    gameLocal.localClientNum = savedLocal;
}

// Sends an ordinary hit and a hazard hit to a seated player who can't be hurt. Only the hazard may
// stamp the vehicle, and the stamp makes it refuse an exit.
TEST_F(VehiclePlayerEffectsTest, AHazardThatCannotHurtTheSeatedPlayerWarnsHisVehicle) {
    decls.DefineEntity("damage_gas", {{"damage", "5"}, {"hazard", "1"}});
    decls.DefineEntity("damage_bullet", {{"damage", "5"}});
    wzVehicle* v = Vehicle("seat_plain");
    ASSERT_NE(v, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->vehicleSeat.SeatIn(v, player));
    ASSERT_EQ(player->vehicleSeat.Vehicle(), v);
    // With the flag off neither hit can cost health, so the vehicle's reaction can't depend on the
    // player actually being hurt.
    player->SetFlag(EF_TAKEDAMAGE, false);
    declManager = &decls;
    // A fixed time other than 0 keeps a fresh stamp apart from the resting value of 0.
    gameLocal.gameTime = 5000;
    player->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_bullet", 1.0f, -1);
    EXPECT_EQ(v->hazardTime, 0);
    player->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_gas", 1.0f, -1);
    EXPECT_EQ(v->hazardTime, 5000);
    EXPECT_TRUE(v->RefusesExit());
}

}  // namespace
