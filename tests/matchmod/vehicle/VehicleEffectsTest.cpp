// What a vehicle shows and runs besides its damage numbers: the crash effect that lives only
// while impacts refresh it, damage over time, the debug arrows, and the enter and exit scripts.
#include "matchmod/game/GameCvars.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleDamage.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/matchmod/SavedBytes.h"
#include "matchmod/game/SaveGame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Spawns a simple vehicle at a hand-set game time and checks what impacts, damage, the debug cvar
// and riders set off around it. The list of played effects is reached through a static call and
// outlives a single test, so it is cleared before and after each one. The crash effect depends on
// whether HandleImpact has run since the clock last moved, so the order of impacts, time steps and
// FrameUpdate calls matters. VehicleScriptTest builds on the same fixture and adds compiled script
// functions whose counters show which scripts ran.
class VehicleEffectsTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("seat_plain", {});
        gameLocal.gameTime = 10000;
        gameLocal.newFrame = true;
        wzClientEffect::Played().Clear();
    }
    void TearDown() override {
        g_debugVehicle.SetInteger(0);
        // The display test points this at a recorder local to its body, which is gone by now, so
        // the pointer is dropped before the base class tears down.
        gameLocal.renderWorld = nullptr;
        wzClientEffect::Played().Clear();
        ActorFixture::TearDown();
    }
    wzVehicle* Vehicle(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("def_position", "seat_plain");
        gameLocal.spawnArgs.Set("name", "buggy");
        gameLocal.spawnArgs.Set("health", "100");
        gameLocal.spawnArgs.Set("remove_on_death", "0");
        return Spawn<wzVehicle>(more);
    }
    // The normal points straight up while the velocities used with it run along x, so their dot
    // product is 0 and the hit counts as glancing.
    static hxTrace WorldContact(const hxVec3& point) {
        hxTrace trace{};
        trace.fraction = 0.5f;
        trace.endPosition = point;
        trace.contact.point = point;
        trace.contact.normal.Set(0.0f, 0.0f, 1.0f);   // glancing: no sound, no self damage
        trace.contact.entityNumber = WORLD_ENTITY_NUM;
        return trace;
    }
};

TEST_F(VehicleEffectsTest, TheCrashEffectLivesOnlyWhileImpactsRefreshItEveryFrame) {
    wzVehicle* v = Vehicle({{"fx_crash", "crash_sparks"}});
    ASSERT_NE(v, nullptr);
    hxTrace onThing = WorldContact(hxVec3(0.0f, 0.0f, 0.0f));
    // Any number other than WORLD_ENTITY_NUM would do to make this a contact with something else.
    onThing.contact.entityNumber = -1;
    v->HandleImpact(onThing, hxVec3(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(v->crashEffect, 0);   // only an impact on the world starts it
    v->HandleImpact(WorldContact(hxVec3(5.0f, 0.0f, 0.0f)), hxVec3(100.0f, 0.0f, 0.0f));
    ASSERT_NE(v->crashEffect, 0);
    wzClientEffect* effect = VehicleClientEffect(v->crashEffect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(wzClientEffect::Played().Num(), 1);
    EXPECT_STREQ(wzClientEffect::Played()[0].name.Text(), "crash_sparks");
    EXPECT_TRUE(wzClientEffect::Played()[0].loop);
    EXPECT_FLOAT_EQ(effect->renderEffect.attenuation, 0.5f);   // 100 of the large speed 200
    // Runs at the same game time as the impact, which is what counts as refreshed.
    v->FrameUpdate();   // refreshed this frame: kept
    const int kept = v->crashEffect;
    EXPECT_NE(kept, 0);
    // The next frame's impact moves and rescales the same effect; clamped to 1.
    gameLocal.gameTime += 16;
    // 900 against the large speed of 200 would give 4.5, hence the clamp. The unchanged handle and
    // play count show that the running effect was updated and not started again.
    v->HandleImpact(WorldContact(hxVec3(9.0f, 0.0f, 0.0f)), hxVec3(900.0f, 0.0f, 0.0f));
    EXPECT_EQ(v->crashEffect, kept);
    EXPECT_EQ(wzClientEffect::Played().Num(), 1);
    EXPECT_FLOAT_EQ(effect->renderEffect.attenuation, 1.0f);
    // A frame without an impact lets it go; the next impact starts a fresh one.
    gameLocal.gameTime += 16;
    v->FrameUpdate();
    EXPECT_EQ(v->crashEffect, 0);
    gameLocal.gameTime += 16;
    v->HandleImpact(WorldContact(hxVec3(9.0f, 0.0f, 0.0f)), hxVec3(60.0f, 0.0f, 0.0f));
    EXPECT_NE(v->crashEffect, 0);
    // The list records each start and keeps its old entries, so 2 means that a second effect was
    // begun. Its strength is 60 / 200 = 0.3.
    EXPECT_EQ(wzClientEffect::Played().Num(), 2);
    EXPECT_FLOAT_EQ(VehicleClientEffect(v->crashEffect)->renderEffect.attenuation, 0.3f);
}

TEST_F(VehicleEffectsTest, DamageOverTimeRepeatsUntilItsDurationEnds) {
    decls.DefineEntity("damage_burn", {{"damage", "10"}, {"dot_duration", "1"}, {"dot_interval", "0.25"}});
    decls.DefineEntity("damage_once", {{"damage", "10"}});
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    hxEvent::ServiceEvents();
    // Moves in steps of 50 ms and services events at each, so a repeat that schedules the next one
    // runs close to its due time. An interval of 0.25 s is five steps.
    const auto advance = [](int ms) {
        for (int t = 0; t < ms; t += 50) {
            gameLocal.gameTime += 50;
            hxEvent::ServiceEvents();
        }
    };
    v->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_once", 1.0f, 0);
    advance(1000);
    EXPECT_EQ(v->health, 90);   // a plain hit does not repeat
    v->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_burn", 1.0f, 0);
    EXPECT_EQ(v->health, 80);
    // 300 ms goes past the first repeat at 250 but not the second at 500, so exactly one more hit
    // of 10 lands.
    advance(300);
    EXPECT_EQ(v->health, 70);
    advance(2000);
    // The first hit left 80, and one second holds at most four intervals of 0.25 s, so the floor
    // is 80 - 4 * 10 = 40. A value below 70 shows that the damage repeated more than once.
    const int settled = v->health;
    EXPECT_LT(settled, 70);
    EXPECT_GE(settled, 40);   // at most one repeat per interval within the second
    advance(2000);
    EXPECT_EQ(v->health, settled);
}

TEST_F(VehicleEffectsTest, TheDebugDisplayDrawsSixAxisArrowsOnlyWhenAsked) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    // Counts over everything recorded so far. The list is not cleared between frames, so the final
    // 6 also relies on the two earlier frames having drawn no arrows.
    const auto arrows = [&world] {
        int n = 0;
        for (const std::string& call : world.calls) n += call.rfind("arrow ", 0) == 0 ? 1 : 0;
        return n;
    };
    v->FrameUpdate();
    EXPECT_EQ(arrows(), 0);
    // The arrows belong to the value 1 alone, not to every nonzero setting.
    g_debugVehicle.SetInteger(2);
    v->FrameUpdate();
    EXPECT_EQ(arrows(), 0);
    g_debugVehicle.SetInteger(1);
    v->FrameUpdate();
    ASSERT_EQ(arrows(), 6);
    // The third arrow points straight down, 50 units.
    EXPECT_NE(world.calls[2].find("| 0 0 -50 |"), std::string::npos) << world.calls[2];
}

// Each script function adds one to its own global, so a test can read how often it ran. The
// functions for the first entry and last exit take the vehicle as an argument, while the plain
// enter and exit scripts take none.
class VehicleScriptTest : public VehicleEffectsTest {
protected:
    void SetUp() override {
        VehicleEffectsTest::SetUp();
        const char* text =
            "float entered; float left; float first; float last;\n"
            "void onEnter() { entered = entered + 1; }\n"
            "void onExit() { left = left + 1; }\n"
            "void onFirst(entity v) { first = first + 1; }\n"
            "void onLast(entity v) { last = last + 1; }\n";
        // Compiled before a test spawns its vehicle, because the spawn keys name these functions
        // and the vehicle binds them by the time Spawn returns.
        ASSERT_TRUE(gameLocal.program.CompileText("vehicle_scripts", text, false));
    }
    void TearDown() override {
        // Threads and queued events may still refer to script functions, so both are dropped
        // before the program is cleared.
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        VehicleEffectsTest::TearDown();
    }
    // The name must be a global of the compiled text, since the lookup result is used without a
    // check.
    static float Global(const char* name) {
        return gameLocal.program.LookupDef(nullptr, name, &defNamespace)->ReadFloat();
    }
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        return Spawn<hxActor>();
    }
};

TEST_F(VehicleScriptTest, EnterRunsOnEachEntryExitOnceAfterItAndTheCallsOnTheFirstAndLast) {
    decls.DefineEntity("seat_two", {});
    wzVehicle* v = Vehicle({{"def_position2", "seat_two"}, {"enter_script", "onEnter"}, {"exit_script", "onExit"},
                            {"call_enter", "onFirst"}, {"call_exit", "onLast"}});
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->NumPositions(), 2);
    hxActor* a = Rider("a");
    hxActor* b = Rider("b");
    ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
    ASSERT_TRUE(b->vehicleSeat.SeatIn(v, b));
    // Both riders count as entries, but only the first found the vehicle empty.
    EXPECT_EQ(Global("entered"), 2.0f);
    EXPECT_EQ(Global("first"), 1.0f);
    a->vehicleSeat.ExitVehicle(true);
    b->vehicleSeat.ExitVehicle(true);
    // The exit script ran for the first rider out and then waits for another entry, so the second
    // exit leaves it at 1. The last-exit call ran when the second rider emptied the vehicle.
    EXPECT_EQ(Global("left"), 1.0f);   // the first exit after the last entry only
    EXPECT_EQ(Global("last"), 1.0f);
    // A lone rider is both first in and last out, so this round raises all four counters by one.
    ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
    a->vehicleSeat.ExitVehicle(true);
    EXPECT_EQ(Global("entered"), 3.0f);
    EXPECT_EQ(Global("left"), 2.0f);
    EXPECT_EQ(Global("first"), 2.0f);
    EXPECT_EQ(Global("last"), 2.0f);
}

TEST_F(VehicleScriptTest, TheBoundScriptsAreSavedAsFunctionsAndRestoredReadyToRun) {
    wzVehicle* v = Vehicle({{"enter_script", "onEnter"}, {"exit_script", "onExit"}});
    ASSERT_NE(v, nullptr);
    ASSERT_STREQ(v->enterScript.FunctionName(), "onEnter");
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });
    wzVehicle* copy = Vehicle({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    // The copy is spawned without script keys and checked to be unbound, so the names found after
    // Restore can come only from the saved bytes.
    ASSERT_EQ(copy->enterScript.BoundFunction(), nullptr);
    {
        // The file and its reader end with this block, so the restored scripts below have to run
        // without them.
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        copy->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    EXPECT_STREQ(copy->enterScript.FunctionName(), "onEnter");
    EXPECT_STREQ(copy->exitScript.FunctionName(), "onExit");
    // Entry goes before exit because an exit script runs once after an entry.
    copy->RunEnterScript();
    copy->RunExitScript();
    EXPECT_EQ(Global("entered"), 1.0f);
    EXPECT_EQ(Global("left"), 1.0f);
}

}  // namespace
