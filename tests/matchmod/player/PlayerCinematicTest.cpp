// A player in a camera cinematic (hidden, still, weaponless, with the overlay the camera or the
// player names) and under an influence level, which ends the projectiles in flight.
#include "matchmod/mapents/Camera.h"
#include "matchmod/weapon/Projectile.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/StateGui.h"
#include "tests/matchmod/weapon/TestWeapon.h"

#include <string>
#include <vector>

namespace {

// Gives a player a test weapon that records the last state it was sent, so the tests can tell
// whether entering or leaving a cinematic reached the weapon. The camera, the cinematic flag and
// the aspect ratio are global, and TearDown resets them.
class PlayerCinematicTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        // The weapon is a member of the fixture and not owned by the player, so TearDown takes the
        // pointer away before the base class tears the player down.
        player->weapon = &weapon;
        gameLocal.localClientNum = 0;
    }
    void TearDown() override {
        gameLocal.camera = nullptr;
        gameLocal.inCinematic = false;
        player->weapon = nullptr;
        cvarSystem->SetCVarInteger("r_aspectRatio", 0);
        PlayerFixture::TearDown();
    }
    hxPlayer* player = nullptr;
    wzTestWeapon weapon;
};

// One way of choosing the overlay. The camera's GUI comes first; with no camera or an empty name
// the player's own is used, and with neither there is no overlay. The events must match in order
// and number.
struct OverlayCase {
    const char* what;
    const char* cameraGui;     // null: no camera
    const char* playerGui;     // null: no key
    int aspect;
    const char* loaded;        // null: none
    std::vector<std::string> events;
};

TEST_F(PlayerCinematicTest, EnteringHidesFreezesAndShowsAnOverlay) {
    const OverlayCase cases[] = {
        {"the camera's GUI", "guis/camera.gui", "guis/player.gui", 0, "guis/camera.gui", {"cinematicStart"}},
        {"an empty camera GUI falls back", "", "guis/player.gui", 1, "guis/player.gui",
         {"cinematicStart", "hideLetterbox"}},
        {"no camera", nullptr, "guis/player.gui", 0, "guis/player.gui", {"cinematicStart"}},
        {"neither", "", nullptr, 2, nullptr, {}},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        hxCameraView* camera = nullptr;
        if (c.cameraGui != nullptr) camera = Spawn<hxCameraView>({{"guiCinematic", c.cameraGui}});
        // The camera has to be in place before EnterCinematic, which picks the overlay.
        gameLocal.camera = camera;
        if (c.playerGui != nullptr) {
            player->spawnArgs.Set("cinematicHud", c.playerGui);
        } else {
            player->spawnArgs.Delete("cinematicHud");
        }
        cvarSystem->SetCVarInteger("r_aspectRatio", c.aspect);
        // The player starts out moving and with flags set, so the zeros checked after entering are
        // the work of EnterCinematic.
        player->physicsObj.AssignLinearVelocity(hxVec3(50, 0, 0));
        player->movementFlags = PLAYER_MOVEMENT_FORWARD;
        player->stateFlags = PLAYER_STATE_SOFT_LANDING;
        player->thirdFlags = PLAYER_THIRD_NO_FALL_DAMAGE;
        // Clears the recorded state and the flags, so a state seen afterwards was sent in this
        // round.
        weapon.Forget();
        weapon.flagsB = 0;

        player->EnterCinematic();
        EXPECT_TRUE(player->IsConcealed());
        EXPECT_TRUE(r_fixedHorizFOV.BoolValue());
        EXPECT_EQ(player->physicsObj.LinearVelocityOf(), hxVec3(0, 0, 0));
        EXPECT_STREQ(weapon.LastState(), "EnterCinematic");
        EXPECT_TRUE(weapon.InCinematic());
        EXPECT_EQ(player->movementFlags, 0);
        // The state flags are rebuilt, not kept: the soft landing is gone and the ground flag is
        // set. The third set of flags comes through unchanged.
        EXPECT_EQ(player->stateFlags, PLAYER_STATE_ON_GROUND);
        EXPECT_EQ(player->thirdFlags, PLAYER_THIRD_NO_FALL_DAMAGE);
        if (c.loaded == nullptr) {
            EXPECT_EQ(player->cinematicHud, nullptr);
        } else {
            hxStateGui* overlay = guis.Gui(c.loaded);
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(player->cinematicHud, overlay);
            EXPECT_EQ(overlay->namedEvents, c.events);
            ASSERT_FALSE(overlay->activations.empty());
            EXPECT_EQ(overlay->activations.back(), std::to_string(gameLocal.gameTime) + " redraw");
            // guis/player.gui is the overlay of two successive cases. Without this the second
            // would also find the events of the first.
            overlay->namedEvents.clear();
        }

        player->ExitCinematic();
        EXPECT_FALSE(player->IsConcealed());
        EXPECT_FALSE(r_fixedHorizFOV.BoolValue());
        EXPECT_STREQ(weapon.LastState(), "Idle");
        EXPECT_FALSE(weapon.InCinematic());
        // The global pointer is cleared before the camera it points to is deleted.
        gameLocal.camera = nullptr;
        delete camera;
    }
}

TEST_F(PlayerCinematicTest, EnteringDeadAndWithoutAWeaponToHold) {
    hxStateGui hud;
    // The HUD lives on this function's stack, so the player must drop it before the test returns.
    player->hud = &hud;
    player->health = 0;
    // With the weapon disabled, neither entering nor leaving sends it a state, so LastState stays
    // empty throughout.
    player->weaponEnabled = false;
    player->EnterCinematic();
    EXPECT_EQ(player->stateFlags, PLAYER_STATE_ON_GROUND | PLAYER_STATE_DEAD);
    EXPECT_EQ(hud.namedEvents, std::vector<std::string>{"radioChatterDown"});
    EXPECT_STREQ(weapon.LastState(), "");
    player->ExitCinematic();
    EXPECT_STREQ(weapon.LastState(), "");
    player->hud = nullptr;
}

TEST_F(PlayerCinematicTest, SkippingPlaysItsSoundOnlyInACinematic) {
    EXPECT_FALSE(player->SkipCinematicIfActive());
    EXPECT_EQ(SoundsNamed("skipcinematic"), 0);
    EXPECT_FALSE(gameLocal.skipCinematic);

    gameLocal.inCinematic = true;
    gameLocal.gameTime = 4000;
    EXPECT_TRUE(player->SkipCinematicIfActive());
    EXPECT_EQ(SoundsNamed("skipcinematic"), 1);
    EXPECT_TRUE(gameLocal.skipCinematic);
    // The skip may last 600 seconds of game time: 4000 + 600000 = 604000 ms.
    EXPECT_EQ(gameLocal.cinematicMaxSkipTime, 4000 + 600 * 1000);

    // A camera that ends the cinematic itself answers false.
    hxCameraView* camera = Spawn<hxCameraView>({{"instantSkip", "1"}});
    gameLocal.camera = camera;
    // SkipCinematic is called directly here. With instantSkip set on the camera it answers false.
    EXPECT_FALSE(player->SkipCinematic());
    gameLocal.camera = nullptr;
}

TEST_F(PlayerCinematicTest, InfluenceLevelsEndProjectilesAndTakeTheWeapon) {
    hxProjectile* first = Spawn<hxProjectile>({{"name", "first"}});
    player->SetInfluenceLevel(1);
    EXPECT_EQ(player->influenceLevel, 1);
    // The projectile is not deleted on the spot. Its removal is posted as an event, and it is gone
    // once the events have been serviced.
    EXPECT_TRUE(first->EventIsPosted(&EV_Remove));
    EXPECT_STREQ(weapon.LastState(), "EnterCinematic");
    EXPECT_TRUE(weapon.InCinematic());
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.FindEntity("first"), nullptr);

    // The same level again does nothing; a new one ends the new projectiles and enters again.
    hxProjectile* second = Spawn<hxProjectile>({{"name", "second"}});
    // Wipes the weapon's record, so a repeated level that does nothing can be told from one that
    // enters again.
    weapon.Forget();
    weapon.flagsB = 0;
    player->SetInfluenceLevel(1);
    EXPECT_FALSE(second->EventIsPosted(&EV_Remove));
    EXPECT_STREQ(weapon.LastState(), "");
    player->SetInfluenceLevel(2);
    EXPECT_TRUE(second->EventIsPosted(&EV_Remove));
    EXPECT_STREQ(weapon.LastState(), "EnterCinematic");
    EXPECT_TRUE(weapon.InCinematic());
    hxEvent::ServiceEvents();

    player->physicsObj.AssignLinearVelocity(hxVec3(10, 0, 0));
    // Going back to 0 also stops the player, and it returns the weapon to Idle.
    player->SetInfluenceLevel(0);
    EXPECT_EQ(player->influenceLevel, 0);
    EXPECT_EQ(player->physicsObj.LinearVelocityOf(), hxVec3(0, 0, 0));
    EXPECT_STREQ(weapon.LastState(), "Idle");
    EXPECT_FALSE(weapon.InCinematic());

    // A disabled weapon gets no state from influence levels either, on the way in or out.
    player->weaponEnabled = false;
    weapon.Forget();
    weapon.flagsB = 0;
    player->SetInfluenceLevel(3);
    player->SetInfluenceLevel(0);
    EXPECT_STREQ(weapon.LastState(), "");
}

}  // namespace
