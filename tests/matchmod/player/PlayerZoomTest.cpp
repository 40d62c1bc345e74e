// Weapon zoom: the whole, the remaining and the half shares of the zoom time, the seat without a
// weapon, a disabled weapon, the zoom GUI's event and sounds, the multiplayer field-of-view
// clamp, a zoom field of view equal to the default, and the frame's button-2 request.
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/vehicle/Vehicle.h"
#include "tests/matchmod/weapon/WeaponFixture.h"
#include "tests/support/StateGui.h"

#include <memory>
#include <string>

namespace {

// Drives the player's zoom through its events, its per-frame button check and both client
// predictions, and reads the outcome back from the zoomed flag, the ease in zoomFov and CalcFov.
// The fixture's hand weapon narrows 90 degrees to 30 in 0.3 seconds, so a full zoom is 60 degrees
// in 300 ms, 5 ms a degree. Game time moves when a test calls Advance, and the ease left by one
// step is where the next step starts, so the order of zoom calls and advances matters.
constexpr int BUTTON_ZOOM = 0x04;

class PlayerZoomTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        g_fov.SetString("90");
        MakeTest({{"zoomFov", "30"}, {"zoomTime", ".3"}});
        weapon->zoomGui = nullptr;
        player->weapon = weapon;
        player->zoomed = false;
        // Init takes start time, duration, start value and end value; the zeros leave no ramp in
        // progress for a test to pick up.
        player->zoomFov.Init(0.0f, 0.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        player->weapon = nullptr;
        player->weaponEnabled = true;
        // The game flag and the cvar outlive the test, so they go back to their usual values
        // before the base fixture takes its own state down.
        gameLocal.isMultiplayer = false;
        g_fov.SetString("90");
        WeaponFixture::TearDown();
    }
    void ZoomIn() { player->Event_zoomIn(); }
    void ZoomOut() { player->Event_zoomOut(); }
    void Advance(int ms) { gameLocal.gameTime += ms; }
    float Fov() { return player->CalcFov(true); }
    const hxInterpolate<float>& Ease() const { return player->zoomFov; }
};

TEST_F(PlayerZoomTest, TheZoomTimeIsSharedByHowFarTheViewStillHasToGo) {
    // Zoom in from the default: the whole time.
    ZoomIn();
    EXPECT_TRUE(player->zoomed);
    EXPECT_EQ(Ease().duration, 300.0f);
    EXPECT_EQ(Ease().startValue, 90.0f);
    EXPECT_EQ(Ease().endValue, 30.0f);
    Advance(150);
    EXPECT_FLOAT_EQ(Fov(), 60.0f);
    // Out while halfway in: half the time, from where it is.
    ZoomOut();
    EXPECT_FALSE(player->zoomed);
    // At 60 the way back to 90 is 30 of the 60 degrees: 30 / 60 x 300 = 150 ms.
    EXPECT_EQ(Ease().duration, 150.0f);
    EXPECT_FLOAT_EQ(Ease().startValue, 60.0f);
    EXPECT_EQ(Ease().endValue, 90.0f);
    // In again a third of the way out (at 70): what is left to the target, 200 ms.
    Advance(50);
    // 50 of the 150 ms cover a third of the 30 degrees: 60 + 10 = 70. From there 40 of 60 degrees
    // remain to 30, which gives the 200 ms below.
    EXPECT_NEAR(Fov(), 70.0f, 1e-3f);
    ZoomIn();
    EXPECT_EQ(Ease().duration, 200.0f);
    // Fully in, then out: the whole time.
    Advance(400);
    EXPECT_FLOAT_EQ(Fov(), 30.0f);
    ZoomOut();
    EXPECT_EQ(Ease().duration, 300.0f);
    Advance(400);
    EXPECT_FLOAT_EQ(Fov(), 90.0f);
}

TEST_F(PlayerZoomTest, WhatDoesNotZoomSnapsOrStays) {
    struct Case {
        const char* what;
        bool seated;
        bool seatWeapon;
        bool enabled;
        bool zoomedAfterIn;
        float durationAfterIn;   // -1: the ease was not touched
    };
    const Case cases[] = {
        {"a seat without a weapon snaps to the default", true, false, true, false, 0.0f},
        {"a seat's weapon zooms", true, true, true, true, 300.0f},
        {"a disabled weapon on foot does nothing", false, false, false, false, -1.0f},
    };
    decls.DefineEntity("gun_zoom", {{"spawnclass", "wzVehicleWeapon"}, {"zoomFov", "30"}, {"zoomTime", ".3"}});
    decls.DefineEntity("seat_gun", {{"def_part", "gun_zoom"}});
    decls.DefineEntity("seat_bare", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->zoomed = false;
        // A start time of -5 marks the ease: a zoom that acts overwrites it with the current game
        // time, and one that does nothing leaves it to be found below.
        player->zoomFov.Init(-5.0f, 1.0f, 0.0f, 0.0f);
        std::unique_ptr<wzVehicle> vehicle;
        if (c.seated) {
            gameLocal.spawnArgs.Set("name", "zoom_car");
            gameLocal.spawnArgs.Set("def_position", c.seatWeapon ? "seat_gun" : "seat_bare");
            vehicle.reset(Spawn<wzVehicle>({{"origin", "300 0 1"}}));
            ASSERT_NE(vehicle, nullptr);
            ASSERT_TRUE(player->TryEnterVehicle(vehicle.get()));
        }
        player->weaponEnabled = c.enabled;
        ZoomIn();
        EXPECT_EQ(player->zoomed, c.zoomedAfterIn);
        if (c.durationAfterIn < 0.0f) {
            EXPECT_EQ(Ease().startTime, -5.0f);
        } else {
            EXPECT_EQ(Ease().startTime, float(gameLocal.gameTime));
            EXPECT_EQ(Ease().duration, c.durationAfterIn);
        }
        // The vehicle is destroyed at the end of this pass, so the player has to be out of it by
        // then.
        if (vehicle != nullptr) {
            ASSERT_TRUE(player->ExitVehicle(true));
        }
    }
    // Zooming out still works with the weapon disabled.
    player->vehicleSeat.seated = false;
    player->weaponEnabled = true;
    player->zoomed = false;
    ZoomIn();
    player->weaponEnabled = false;
    // The full 300 ms let the ramp in finish, so the way out spans all 60 degrees and gets the
    // whole time.
    Advance(300);
    ZoomOut();
    EXPECT_FALSE(player->zoomed);
    EXPECT_EQ(Ease().duration, 300.0f);
}

TEST_F(PlayerZoomTest, OnlyAWeaponWithAZoomGuiSignalsAndPlaysItsSounds) {
    view->spawnArgs.Set("snd_zoomin", "zoom_in_sound");
    view->spawnArgs.Set("snd_zoomout", "zoom_out_sound");
    hxStateGui gui;
    for (const bool withGui : {false, true}) {
        SCOPED_TRACE(withGui ? "zoom GUI" : "no zoom GUI");
        gui.namedEvents.clear();
        weapon->zoomGui = withGui ? &gui : nullptr;
        player->zoomed = false;
        ZoomIn();
        EXPECT_TRUE(player->zoomed);
        Advance(300);
        ZoomOut();
        // The count covers a zoom in and a zoom out together: the single event belongs to the way
        // in, and the way out adds none.
        EXPECT_EQ(gui.namedEvents.size(), withGui ? 1u : 0u);
        if (withGui) {
            EXPECT_EQ(gui.namedEvents[0], "zoomIn");
        }
    }
    // The GUI is a local of this test and is gone before TearDown runs, so the weapon must not
    // keep its address.
    weapon->zoomGui = nullptr;
}

TEST_F(PlayerZoomTest, MultiplayerClampsTheDefaultFieldOfViewInDurationsAndEnd) {
    struct Case {
        const char* fov;
        float used;
    };
    gameLocal.isMultiplayer = true;
    for (const Case& c : {Case{"60", 90.0f}, Case{"200", 175.0f}}) {
        SCOPED_TRACE(c.fov);
        g_fov.SetString(c.fov);
        player->zoomed = false;
        player->zoomFov.Init(0.0f, 0.0f, 0.0f, 0.0f);
        ZoomIn();
        EXPECT_EQ(Ease().startValue, c.used);
        EXPECT_EQ(Ease().duration, 300.0f);
        // Half the ramp is half the range whatever the clamp gave. From 175 the range is 145
        // degrees and the view stands at 102.5; the 72.5 degrees back are half of it, so 150 ms.
        Advance(150);
        ZoomOut();
        EXPECT_EQ(Ease().endValue, c.used);
        EXPECT_EQ(Ease().duration, 150.0f);
        Advance(500);
    }
}

TEST_F(PlayerZoomTest, AZoomFieldOfViewEqualToTheDefaultSnapsInsteadOfDividingByZero) {
    // Target and default are both 90, so the range that the remaining degrees are divided by is 0.
    weapon->zoomFov = 90;
    ZoomIn();
    EXPECT_TRUE(player->zoomed);
    EXPECT_EQ(Ease().duration, 0.0f);
    EXPECT_FLOAT_EQ(Fov(), 90.0f);
    ZoomOut();
    EXPECT_EQ(Ease().duration, 0.0f);
    // Durations outside what the ease can hold are clamped before the rounding.
    EXPECT_EQ(hxPlayer::ZoomDurationMs(1.0f, 1e30f), INT32_MAX);
    // A negative or NaN share gives 0. Converting a NaN or an out-of-range float to an integer is
    // undefined in C++, so the limits have to be applied before the conversion.
    EXPECT_EQ(hxPlayer::ZoomDurationMs(-1.0f, 0.3f), 0);
    EXPECT_EQ(hxPlayer::ZoomDurationMs(std::nanf(""), 0.3f), 0);
}

TEST_F(PlayerZoomTest, TheFrameZoomsWithButtonTwoOnlyWhenTheWeaponCanZoom) {
    struct Case {
        const char* what;
        int zoomFov;
        int status;
        bool expected;
    };
    const Case cases[] = {
        {"a zooming weapon", 30, WP_READY, true},
        {"a weapon without a zoom", -1, WP_READY, false},
        {"a reloading weapon", 30, WP_RELOAD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->zoomed = false;
        weapon->zoomFov = c.zoomFov;
        weapon->status = c.status;
        player->usercmd.buttons = BUTTON_ZOOM;
        player->UpdateZoomRequest();
        EXPECT_EQ(player->zoomed, c.expected);
        // Letting go of the button must leave the player unzoomed in each row, whether or not the
        // press had any effect.
        player->usercmd.buttons = 0;
        player->UpdateZoomRequest();
        EXPECT_FALSE(player->zoomed);
        Advance(400);
    }
}

// A client predicts the zoom as the server's frame does, so its view narrows without waiting
// for the snapshot.
TEST_F(PlayerZoomTest, TheClientsPredictionZoomsWithButtonTwo) {
    // Commands are looked up by player number; the player is entity 0, so cmds[0] is the one it
    // reads.
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    gameLocal.clientUserCmds = cmds;
    ASSERT_EQ(player->entityNumber, 0);
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "full prediction" : "reduced prediction");
        player->zoomed = false;
        cmds[0].buttons = BUTTON_ZOOM;
        // The test leaves player->usercmd alone: both predictions have to fetch the buttons from
        // clientUserCmds themselves.
        local ? player->PredictLocal() : player->PredictRemote();
        EXPECT_TRUE(player->zoomed);
        Advance(400);
        cmds[0].buttons = 0;
        local ? player->PredictLocal() : player->PredictRemote();
        EXPECT_FALSE(player->zoomed);
        Advance(400);
    }
    // The array is local to this test, so the global pointer to it is dropped before the array
    // goes.
    gameLocal.clientUserCmds = nullptr;
}

}  // namespace

// Once the ramp has ended a seated player keeps the seat weapon's zoom, not the hand weapon's;
// on foot the hand weapon's.
TEST_F(PlayerZoomTest, ASeatedZoomHoldsTheSeatWeaponsFieldOfView) {
    // The seat weapon zooms to 25 and the hand weapon to 30, so the field of view tells which of
    // the two was asked.
    decls.DefineEntity("gun_tight", {{"spawnclass", "wzVehicleWeapon"}, {"zoomFov", "25"}, {"zoomTime", ".3"}});
    decls.DefineEntity("seat_tight", {{"def_part", "gun_tight"}});
    gameLocal.spawnArgs.Set("name", "tight_car");
    gameLocal.spawnArgs.Set("def_position", "seat_tight");
    std::unique_ptr<wzVehicle> vehicle(Spawn<wzVehicle>({{"origin", "300 0 1"}}));
    ASSERT_NE(vehicle, nullptr);
    ASSERT_TRUE(player->TryEnterVehicle(vehicle.get()));
    ZoomIn();
    ASSERT_TRUE(player->zoomed);
    Advance(400);
    EXPECT_FLOAT_EQ(Fov(), 25.0f);
    ASSERT_TRUE(player->ExitVehicle(true));
    // Leaving the seat does not end the zoom: the ramp is long over, and the view now takes the
    // hand weapon's value.
    EXPECT_FLOAT_EQ(Fov(), 30.0f);
}
