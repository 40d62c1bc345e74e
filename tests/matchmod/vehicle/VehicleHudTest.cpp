// What a vehicle tells its occupants: the HUD states of the vehicle and its seat, and the
// cockpit GUI's hazard, locked-exit and stall events.
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test writes spawn keys into gameLocal.spawnArgs, spawns a wzVehicle from them and reads
// what reached a recording GUI: state keys for the HUD, named events for the cockpit. The clock
// starts at 10000 so that a hazard time such as 9000 lies in the past and is still not zero.
class VehicleHudTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.gameTime = 10000;
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("seat_plain", {});
    }
    // "health" 200 is the full value that the HUD's health fraction is measured against. Keys in
    // `more` go to Spawn after these defaults are set, so a test can pass its own "name".
    wzVehicle* Vehicle(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("def_position", "seat_plain");
        gameLocal.spawnArgs.Set("name", "buggy");
        gameLocal.spawnArgs.Set("health", "200");
        return Spawn<wzVehicle>(more);
    }
    hxStateGui gui;
    hxStateGui cockpit;
};

TEST_F(VehicleHudTest, TheHudStatesOfVehicleAndSeat) {
    struct Case {
        float shieldHealth;
        int hazardTime;
        float eyeYaw;
        float shield;
        int haz;
        float rotate;
    };
    // No shield reads as an empty one; an eye 90 degrees left of the vehicle reads -90, 270 reads 90.
    const Case cases[] = {{0.0f, 0, 90.0f, 0.0f, 0, -90.0f}, {50.0f, 9000, 270.0f, 1.0f, 1, 90.0f}};
    for (const Case& c : cases) {
        char shieldText[16];
        // Spawn keys are text, so 50.0 is handed over as "50".
        std::snprintf(shieldText, sizeof(shieldText), "%d", static_cast<int>(c.shieldHealth));
        wzVehicle* v = Vehicle({{"shieldHealth", shieldText}});
        ASSERT_NE(v, nullptr);
        // Set after the spawn, so the full health stays 200 and the HUD reads 100 / 200 = 0.5.
        v->health = 100;
        v->hazardTime = c.hazardTime;
        // Multiplying by the vehicle's axis makes the yaw relative to the vehicle, so the expected
        // angles don't depend on which way it faces. The HUD negates and wraps: 270 becomes -270,
        // which is 90.
        v->Position(0).eyeAxis = hxAngles(0.0f, c.eyeYaw, 0.0f).ToMat3() * v->VehicleAxis();
        v->UpdateHud(0, &gui);
        EXPECT_FLOAT_EQ(gui.state.GetFloat("vehicle_health"), 0.5f);
        EXPECT_EQ(gui.state.GetInt("vehicle_armor"), 0);
        EXPECT_EQ(gui.state.GetInt("vehicle_position"), 0);
        EXPECT_FLOAT_EQ(gui.state.GetFloat("vehicle_shield"), c.shield);
        EXPECT_EQ(gui.state.GetInt("vehicle_haz"), c.haz);
        EXPECT_EQ(gui.state.GetInt("vehicle_locked"), c.haz);
        EXPECT_EQ(gui.state.GetInt("vehicle_weapon"), -1);
        EXPECT_EQ(gui.state.GetInt("vehicle_weaponcount"), 0);
        EXPECT_NEAR(gui.state.GetFloat("vehicle_rotate"), c.rotate, 0.01f);
        delete v;
    }
}

TEST_F(VehicleHudTest, EveryVehicleOfAHudFileSharesOneGuiActivatedAtSpawn) {
    hxStateGuiManager guis;
    // The global manager is swapped only while the vehicles spawn. It is put back before the first
    // ASSERT, since a failed ASSERT leaves the test and the global would still point at the dead
    // local.
    hxUserInterfaceManager* savedGuis = uiManager;
    uiManager = &guis;
    wzVehicle* first = Vehicle({{"gui_hud", "guis/vehicles/buggy.gui"}, {"hudid", "3"}});
    // Without a "hudid" the id is 0. The GUI is shared, so this replaces the 3 that the first
    // vehicle wrote.
    wzVehicle* second = Vehicle({{"name", "buggy_2"}, {"gui_hud", "guis/vehicles/buggy.gui"}});
    wzVehicle* bare = Vehicle({{"name", "buggy_3"}});
    uiManager = savedGuis;
    ASSERT_TRUE(first && second && bare);
    ASSERT_NE(first->GetHud(), nullptr);
    EXPECT_EQ(second->GetHud(), first->GetHud());
    // One entry for each GUI request, both for a shared copy. The vehicle without "gui_hud" adds
    // none.
    EXPECT_EQ(guis.privateCopies, std::vector<bool>({false, false}));
    EXPECT_TRUE(first->GetHud()->IsActivated());
    // The last one spawned wrote its id.
    EXPECT_EQ(first->GetHud()->StateInteger("vehicle_id"), 0);
    EXPECT_EQ(bare->GetHud(), nullptr);
    delete bare;
    delete second;
    delete first;
}

TEST_F(VehicleHudTest, TheCockpitHearsHazardsLockedExitsAndStalls) {
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    // Two GUIs show who is told: the warnings and info_safe arrive only in slot 0, the stall
    // restart in both.
    v->renderEntity.guis[0] = &cockpit;
    v->renderEntity.guis[1] = &gui;
    v->WarnHazard();
    v->WarnHazard();   // a second hazard while one is up says nothing new
    // With the time cleared the first call speaks. The second comes at the same game time and is
    // held back, which leaves one warning_locked in the list.
    v->lockedWarningTime = 0;
    v->WarnLocked();
    v->WarnLocked();
    gameLocal.gameTime = 15001;
    v->ClearHazard();
    v->statusFlags |= wzVehicle::VT_STALLED;
    ASSERT_TRUE(v->ProcessEvent(hxEventDef::FindEvent("<StalledRestart>"), 10, 0));
    EXPECT_EQ(cockpit.namedEvents,
              (std::vector<std::string>{"warning_hazard", "warning_locked", "info_safe", "shock_stall_restart"}));
    EXPECT_EQ(gui.namedEvents, (std::vector<std::string>{"shock_stall_restart"}));
    // The GUIs belong to the fixture, so the vehicle must not keep pointers to them after the
    // test.
    v->renderEntity.guis[0] = nullptr;
    v->renderEntity.guis[1] = nullptr;
}

}  // namespace
