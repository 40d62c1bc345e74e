// The nailgun's lock-on guide: acquiring and locking an actor under the crosshair with the zoom
// GUI's events once each, the remaining-time text and bearing, the lock dropped past its hold
// time and taken again in the same frame, team mates and non-actors never tracked, a range of 0
// switching everything off, and the nails' guide.
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/weapon/WeaponNailgun.h"
#include "tests/matchmod/weapon/GunFixture.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <string>

namespace {

class NailgunGuideTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({"drum", "pins", "steamR", "steamL"}, {{"raise", 4}, {"idle", 20}, {"putaway", 4}});
        target = SpawnPlayer(hxVec3(200, 0, 0.25f), 1);
        ASSERT_NE(target, nullptr);
        target->health = 100;
        // The other side: outside a match the shooter's own side is never tracked.
        target->team = 1;
    }
    void TearDown() override {
        gameLocal.gameType = savedGameType;
        GunFixture::TearDown();
    }
    wzWeaponNailgun* Gun(const char* range = "1000") {
        auto* gun = MakeGun<wzWeaponNailgun>("wzWeaponNailgun", {{"clipSize", "20"},
                                                                 {"lockRange", range},
                                                                 {"fx_guide", "fx/guide"},
                                                                 {"fx_guidestart", "fx/guidestart"}});
        if (gun != nullptr) gun->zoomGui = &gui;
        return gun;
    }
    int Events(const std::string& name) const {
        return int(std::count(gui.namedEvents.begin(), gui.namedEvents.end(), name));
    }

    hxPlayer* target = nullptr;
    hxStateGui gui;
    int savedGameType = gameLocal.gameType;
};

TEST_F(NailgunGuideTest, AcquiresThenLocksWithEachEventOnce) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Zoom(true);
    Frame();
    ASSERT_EQ(gun->guideEnt.GetEntity(), target);
    EXPECT_FALSE(gun->guideLocked);
    EXPECT_EQ(Events("lockStart"), 1);
    EXPECT_STREQ(gui.StateText("lockTime"), "01");
    // From the eye 40 up to the target's origin on the floor.
    EXPECT_STREQ(gui.StateText("lockRange"), "203.91");
    EXPECT_NEAR(gui.state.GetFloat("lockYaw"), 0.0f, 1e-4f);
    EXPECT_EQ(PlayedCount("fx/guidestart"), 1);
    for (int t = 0; t < 200; t += FRAME_MSEC) Frame();
    EXPECT_TRUE(gun->guideLocked);
    EXPECT_EQ(Events("lockStart"), 1);
    EXPECT_EQ(Events("lockAquired"), 1);
    EXPECT_EQ(gun->guideTime, 10000);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("lockStatus"), 1.0f);
    // The marker is made again for the lock.
    EXPECT_EQ(PlayedCount("fx/guide"), 1);
    // Whole seconds left plus one: "11" at the start of the hold, "01" in its last second.
    const int locked = gun->guideStartTime;
    EXPECT_STREQ(gui.StateText("lockTime"), std::to_string(int((locked + 10000 - gameLocal.gameTime) / 1000) + 1).c_str());
    while (gameLocal.gameTime < locked + 9500) Frame();
    EXPECT_STREQ(gui.StateText("lockTime"), "01");
    // Zoom let go: "lockStop" once, then nothing is tracked.
    Zoom(false);
    Frame();
    Frame();
    EXPECT_EQ(Events("lockStop"), 1);
    EXPECT_EQ(gun->guideEnt.GetEntity(), nullptr);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("lockStatus"), 0.0f);
}

TEST_F(NailgunGuideTest, TheLockDropsPastItsHoldTimeAndIsTakenAgainInTheSameFrame) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Zoom(true);
    for (int t = 0; t < 300; t += FRAME_MSEC) Frame();
    ASSERT_TRUE(gun->guideLocked);
    const int locked = gun->guideStartTime;
    while (gameLocal.gameTime <= locked + 10000) Frame();
    // The frame past the hold: dropped, and acquiring again at once.
    EXPECT_EQ(Events("lockStop"), 1);
    EXPECT_EQ(Events("lockStart"), 2);
    EXPECT_FALSE(gun->guideLocked);
    EXPECT_EQ(gun->guideEnt.GetEntity(), target);
    EXPECT_EQ(gun->guideStartTime, gameLocal.gameTime);
}

TEST_F(NailgunGuideTest, TeamMatesNonActorsAndARangeOfZeroAreNeverTracked) {
    struct Case {
        int gameType;
        int targetTeam;
        const char* range;
        bool tracked;
    };
    const Case cases[] = {
        {1, 0, "1000", true},    // deathmatch: everyone else is fair
        {3, 1, "1000", true},    // team deathmatch, the other team
        {3, 0, "1000", false},   // a team mate, also with no local player to ask
        {1, 0, "150", false},    // out of range
        {1, 0, "0", false},      // guidance off
        {0, 0, "1000", false},   // outside a match: the player's own side
        {0, 1, "1000", true},    // outside a match: an enemy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gameType) + " " + std::to_string(c.targetTeam) + " " + c.range);
        gameLocal.gameType = c.gameType;
        gameLocal.isMultiplayer = c.gameType != 0;
        target->team = c.targetTeam;
        player->team = 0;
        gui.namedEvents.clear();
        gui.state.Clear();
        wzWeaponNailgun* gun = Gun(c.range);
        ASSERT_NE(gun, nullptr);
        // The team test asks the owner: on a dedicated server there is no local player.
        gameLocal.localClientNum = c.targetTeam == 0 && c.gameType == 3 ? -1 : 0;
        Zoom(true);
        Frame();
        Frame();
        gameLocal.localClientNum = 0;
        gameLocal.isMultiplayer = false;
        EXPECT_EQ(gun->guideEnt.GetEntity() == target, c.tracked);
        EXPECT_EQ(Events("lockStart"), c.tracked ? 1 : 0);
        if (std::string(c.range) == "0") {
            EXPECT_EQ(gui.state.Count(), 0) << "no GUI updates";
            EXPECT_TRUE(gui.namedEvents.empty());
        }
        Zoom(false);
    }
}

TEST_F(NailgunGuideTest, TheBearingOfATargetBehindStaysInsideTheHalfOpenRange) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    struct Case {
        hxVec3 at;
        float yaw;
    };
    // Straight ahead 0; behind, a hair to either side, near 180 from below or above -180.
    for (const Case& c : {Case{{200, 0, 0.25f}, 0.0f}, Case{{-200, 0.01f, 0.25f}, 180.0f},
                          Case{{-200, -0.01f, 0.25f}, -180.0f}, Case{{0, 200, 0.25f}, 90.0f}}) {
        SCOPED_TRACE(c.yaw);
        target->physicsObj.PlaceOrigin(c.at);
        gun->guideEnt.Set(target);
        gun->UpdateGuide(200.0f);
        const float yaw = gui.state.GetFloat("lockYaw");
        EXPECT_GT(yaw, -180.0f);
        EXPECT_LE(yaw, 180.0f);
        EXPECT_NEAR(yaw, c.yaw, 0.01f);
    }
}

TEST_F(NailgunGuideTest, NailsFollowTheTrackedEntityLockedOrNot) {
    for (const char* range : {"1000", "0"}) {
        SCOPED_TRACE(range);
        wzWeaponNailgun* gun = Gun(range);
        ASSERT_NE(gun, nullptr);
        Zoom(true);
        Frame();
        auto* nail = Spawn<hxGuidedProjectile>();
        ASSERT_NE(nail, nullptr);
        gun->OnProjectileLaunched(nail);
        EXPECT_EQ(nail->guideMode, hxGuidedProjectile::GuideEntity);
        EXPECT_EQ(nail->guideEntity.GetEntity(), std::string(range) == "0" ? nullptr : target);
        EXPECT_EQ(nail->guideJoint, -1);
        delete nail;
        Zoom(false);
    }
}

}  // namespace
