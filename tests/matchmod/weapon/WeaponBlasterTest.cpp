// The blaster through its owner's buttons and the fake clock: a tap fires normal, a hold
// charges (the glow ramping between the two "chargeGlow" values) and fires charged, the charge
// delay and time at 0, the local player's GUI focus and a server without a local player.
#include "matchmod/weapon/WeaponBlaster.h"
#include "tests/matchmod/weapon/GunFixture.h"

#include <string>

namespace {

class BlasterTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({}, {{"raise", 4}, {"idle", 20}, {"charging", 20}, {"fire", 20}, {"chargedfire", 8}, {"putaway", 4},
                   {"flashlight", 6}});
    }
    wzWeaponBlaster* Gun(const char* chargeTime = "0.5", const char* chargeDelay = "0.2") {
        return MakeGun<wzWeaponBlaster>("wzWeaponBlaster", {{"ammoType", "ammo_none"},
                                                            {"ammoRequired", "0"},
                                                            {"fireRate", "0.3"},
                                                            {"chargeTime", chargeTime},
                                                            {"chargeDelay", chargeDelay},
                                                            {"chargeGlow", "0.2 0.8"},
                                                            {"fx_normalflash", "fx/normal"},
                                                            {"fx_chargedflash", "fx/charged"}});
    }
    float Glow() const { return view->renderEntity.shaderParms[wzWeaponBlaster::GLOW_PARM]; }
    int Normal() const { return PlayedCount("fx/normal"); }
    int Charged() const { return PlayedCount("fx/charged"); }
};

TEST_F(BlasterTest, SpawnReadsTheChargeKeysAndNeverReportsEmpty) {
    wzWeaponBlaster* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->chargeTime, 500);
    EXPECT_EQ(gun->chargeDelay, 200);
    EXPECT_FLOAT_EQ(gun->chargeGlow[0], 0.2f);
    EXPECT_FLOAT_EQ(gun->chargeGlow[1], 0.8f);
    EXPECT_EQ(gun->status, WP_READY);
    EXPECT_EQ(Glow(), 0.0f);
    EXPECT_FALSE(Warned("missing '"));
}

TEST_F(BlasterTest, ATapFiresNormalAndAHoldFiresCharged) {
    struct Case {
        int holdMs;
        bool charged;
    };
    // Released before the delay, in the charge, and after the charge time.
    for (const Case& c : {Case{100, false}, Case{350, false}, Case{700, true}}) {
        SCOPED_TRACE(c.holdMs);
        wzWeaponBlaster* gun = Gun();
        ASSERT_NE(gun, nullptr);
        const int normal = Normal();
        const int charged = Charged();
        Press();
        Frame();
        EXPECT_FLOAT_EQ(Glow(), 0.2f);
        EXPECT_EQ(gun->fireHeldTime, gameLocal.gameTime);
        for (int t = FRAME_MSEC; t < c.holdMs; t += FRAME_MSEC) Frame();
        Release();
        Frame();
        EXPECT_TRUE(In("Fire"));
        EXPECT_EQ(Normal() - normal, c.charged ? 0 : 1);
        EXPECT_EQ(Charged() - charged, c.charged ? 1 : 0);
        EXPECT_EQ(Glow(), 0.0f);
        EXPECT_EQ(gun->fireHeldTime, 0);
        // The charged release's forced flag lasts only while attack stays released: gone already.
        EXPECT_FALSE(gun->fireForced);
        EXPECT_TRUE(RunUntil("Idle"));
    }
}

TEST_F(BlasterTest, TheGlowRampsBetweenTheTwoValuesWhileCharging) {
    wzWeaponBlaster* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    Frame();
    const int pressed = gun->fireHeldTime;
    ASSERT_TRUE(RunUntil("Charge"));
    float last = 0.2f;
    while (In("Charge")) {
        Frame();
        if (!In("Charge")) break;
        const float f = float(gameLocal.gameTime - pressed) / 500.0f;
        EXPECT_NEAR(Glow(), 0.2f + f * 0.6f, 1e-5f);
        EXPECT_GE(Glow(), last);
        EXPECT_LE(Glow(), 0.8f);
        last = Glow();
    }
    EXPECT_TRUE(In("Charged"));
    EXPECT_GE(gameLocal.gameTime - pressed, 500);
    EXPECT_FLOAT_EQ(Glow(), 1.0f);
}

TEST_F(BlasterTest, ZeroDelayAndZeroChargeTime) {
    struct Case {
        const char* chargeTime;
        const char* chargeDelay;
        int releaseAfterMs;   // of game time after the press frame
        const char* stateBeforeRelease;
        bool charged;
    };
    const Case cases[] = {
        // A press held one frame charges; a tap released with no game time passed fires normal.
        {"0.5", "0", 16, "Charge", false},
        {"0.5", "0", 0, "Idle", false},
        // No charge time: charged at once, but the shot only when time passed since the press.
        {"0", "0", 32, "Charged", true},
        {"0", "0", 0, "Idle", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chargeTime) + " " + c.chargeDelay + " " + std::to_string(c.releaseAfterMs));
        wzWeaponBlaster* gun = Gun(c.chargeTime, c.chargeDelay);
        ASSERT_NE(gun, nullptr);
        const int normal = Normal();
        const int charged = Charged();
        Press();
        Frame();
        for (int t = 0; t < c.releaseAfterMs; t += FRAME_MSEC) Frame();
        EXPECT_TRUE(In(c.stateBeforeRelease));
        Release();
        Frame(0);
        Frame(0);
        EXPECT_EQ(Normal() - normal, c.charged ? 0 : 1);
        EXPECT_EQ(Charged() - charged, c.charged ? 1 : 0);
    }
}

TEST_F(BlasterTest, ANewPressDuringTheFireAnimationStartsAgainOnceTheIntervalCame) {
    wzWeaponBlaster* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    Frame();
    const int pressed = gameLocal.gameTime;
    Release();
    Frame();
    ASSERT_TRUE(In("Fire"));
    // Held again before the 300 ms interval: no new press yet.
    Press();
    Frame();
    EXPECT_EQ(gun->fireHeldTime, 0);
    while (gameLocal.gameTime < pressed + 300) Frame();
    Frame();
    EXPECT_GE(gun->fireHeldTime, pressed + 300);
}

TEST_F(BlasterTest, TheLocalPlayersFocusAndTheDedicatedServer) {
    struct Case {
        int localClient;
        int focus;
        bool weaponEnabled;
        const char* after;
        int normalShots;
    };
    const Case cases[] = {
        {0, 0, true, "Fire", 1},
        {0, wzWeaponBlaster::FOCUS_GUI, true, "Lower", 0},
        {0, 0, false, "Idle", 0},
        // No local player on a dedicated server: the tap fires.
        {-1, wzWeaponBlaster::FOCUS_GUI, false, "Fire", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localClient * 100 + c.focus * 10 + int(c.weaponEnabled));
        gameLocal.localClientNum = 0;
        wzWeaponBlaster* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gameLocal.localClientNum = c.localClient;
        player->focusType = c.focus;
        player->weaponEnabled = c.weaponEnabled;
        const int normal = Normal();
        Press();
        Frame();
        Release();
        Frame();
        EXPECT_TRUE(In(c.after));
        EXPECT_EQ(Normal() - normal, c.normalShots);
        player->focusType = 0;
        player->weaponEnabled = true;
    }
    gameLocal.localClientNum = 0;
}

}  // namespace
