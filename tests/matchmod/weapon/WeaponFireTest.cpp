// Weapon firing on a server: the ammunition a volley takes, the kick, the hitscan spreads and the
// message clients replay them from, projectile launches, the muzzle, the blood splat and brass.
#include "baselib/geometry/Plane.h"
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mp/StatManager.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/weapon/DefaultDefinition.h"
#include "tests/matchmod/weapon/WeaponFixture.h"
#include "tests/support/TestSkeleton.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records the overlays projected onto render entities.
class OverlayWorld : public hxRenderWorld {
public:
    // The planes are held by value, because the pointer passed to ProjectOverlay need not be valid
    // after the call.
    struct Overlay {
        int handle;
        hxPlane planes[2];
        const hxMaterial* material;
    };
    // Expects two planes at the pointer, one for each texture direction.
    void ProjectOverlay(int handle, const hxPlane* planes, const hxMaterial* material) override {
        overlays.push_back({handle, {planes[0], planes[1]}, material});
    }
    std::vector<Overlay> overlays;
};

// The hitscan message as a client reads it field by field.
struct HitscanMessage {
    int number = -1;
    // -1 is a value a message can carry: the weapon has no primary hitscan.
    int defIndex = 0;
    int owner = -1;
    hxVec3 origin;
    hxVec3 effectOrigin;
    std::vector<hxVec3> directions;
    // Length as queued, in whole bytes, so it can be held against the message limit.
    int bytes = 0;
};

// The firing player's statistics are read at slot 0, so the viewer needs another one.
constexpr int VIEWER_SLOT = 1;

}  // namespace

// Makes a multiplayer server with a shooter and a watching client. A test gets a weapon from
// Ready, fires it with FireShots and looks at the results: Messages for hitscans, Projectiles for
// launched entities, and the weapon, inventory and statistics directly.
class WeaponFireTest : public WeaponFixture {
protected:
    // The base fixture comes first, then the server flags, so the viewer is spawned into a
    // multiplayer server. The PVS system must be initialised before a handle can be allocated from
    // it.
    void SetUp() override {
        WeaponFixture::SetUp();
        gameLocal.ResetNetworkState();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.isListenServer = false;
        gameLocal.gamePVS.Init(nullptr);
        // A second client that sees everything receives the hitscan messages.
        viewer = SpawnPlayer(hxVec3(-500, 0, 0.25f), VIEWER_SLOT);
        gameLocal.clientPVS[VIEWER_SLOT] = gameLocal.gamePVS.AllocCurrentPVS(0, PVS_DEFAULT);
        // Covers slots 0 and 1, the shooter and the viewer.
        gameLocal.numClients = 2;
        decls.DefineEntity("hitscan_test", {{"range", "64"}});
        // As a parsed definition, it names itself; a box 2 each way.
        decls.DefineEntity("projectile_test", {{"classname", "projectile_test"},
                                               {"spawnclass", "hxProjectile"},
                                               {"mins", "-2 -2 -2"},
                                               {"maxs", "2 2 2"}});
        player->inventory.ammo[1] = 10;
        // Launched projectiles carry this number as their statWeaponIndex, which the projectile
        // test compares with 3.
        player->currentWeapon = 3;
        statManagerLocal.Shutdown();
        // A fixed seed gives the same spreads on each run; the tests read the current seed to
        // predict the draws.
        gameLocal.random.SetSeed(12345);
        developer.SetInteger(1);
    }
    void TearDown() override {
        developer.SetInteger(0);
        // Some tests point this at an OverlayWorld on their own stack, which is gone by now, so
        // the pointer is dropped before anything else is torn down.
        gameLocal.renderWorld = nullptr;
        gameLocal.gamePVS.Release();
        gameLocal.FreeNetworkState();
        gameLocal.numClients = 0;
        WeaponFixture::TearDown();
    }

    // A weapon of the keys, ready in hand, its view from the eye at (0, 0, 64) along the axis.
    wzTestWeapon* Ready(Pairs keys, const hxMat3& viewAxis = hxMat3::IDENTITY) {
        // A failed spawn is passed on as null, which is why callers assert the result before using
        // it.
        wzTestWeapon* test = MakeTest(std::move(keys));
        if (test == nullptr) return nullptr;
        // A concealed view model refuses to fire, so it is shown here; a test of the refusal
        // conceals it again afterwards.
        view->Reveal();
        // Set by hand because no frame runs before the shot. View and view model start at the same
        // point, and a test that must tell them apart moves one of them.
        test->playerViewOrigin = hxVec3(0, 0, 64);
        test->playerViewAxis = viewAxis;
        test->viewModelOrigin = hxVec3(0, 0, 64);
        test->viewModelAxis = viewAxis;
        return test;
    }
    // The messages queued for the viewer, read and removed.
    std::vector<HitscanMessage> Messages() {
        std::vector<HitscanMessage> out;
        uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
        int32_t length = 0;
        // Runs until the queue is empty, so a second call returns just what was fired in between.
        while (gameSnapshots.Slot(VIEWER_SLOT).unreliableMessages.Get(buffer, sizeof(buffer), length, false)) {
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            // The bytes were put into the buffer from outside, so the message has to be told its
            // size; the count of remaining bits that ends the direction loop depends on it.
            msg.curSize = length;
            msg.BeginReading();
            HitscanMessage m;
            m.bytes = length;
            // Order and widths must match the sender's: 8 + 32 + 6 bits, then six floats of 32,
            // which makes 238 bits before the first direction.
            m.number = msg.ReadBits(8);
            m.defIndex = msg.ReadBits(32);
            m.owner = msg.ReadBits(6);
            // The floats travel as their raw bits, so nothing is rounded and tests may compare
            // origins exactly.
            for (int i = 0; i < 3; i++) m.origin[i] = std::bit_cast<float>(msg.ReadBits(32));
            for (int i = 0; i < 3; i++) m.effectOrigin[i] = std::bit_cast<float>(msg.ReadBits(32));
            // No count is sent. Directions are read while 24 bits remain; the padding of the last
            // byte is at most 7 bits and cannot be taken for another one.
            while (msg.GetRemainingReadBits() >= 24) {
                m.directions.push_back(hxBitMsg::UnpackDirection(msg.ReadBits(24), 24));
            }
            out.push_back(m);
        }
        return out;
    }
    std::vector<hxProjectile*> Projectiles() const {
        std::vector<hxProjectile*> out;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            // The type check comes first, so the static cast is valid.
            if (e->IsType(hxProjectile::Type)) out.push_back(static_cast<hxProjectile*>(e));
        }
        return out;
    }
    // The name has to be defined already, since the result is used without a null check.
    int DefIndex(const char* name) const { return gameLocal.FindEntityDef(name, false)->Index(); }

    hxPlayer* viewer = nullptr;
};

// ---- Spreads --------------------------------------------------------------------------------------

TEST_F(WeaponFireTest, ShotgunRingsOfElevenShots) {
    // Eleven shots: six on the outer ring at 60 degree steps, five twice round the inner one.
    struct Case {
        float spread;
        int outer;
        int inner;
    };
    // The radii are the spread times 14 and times 6, cut to whole numbers: 0.3 gives 4.2 and 1.8,
    // so 4 and 1. At 0.05 both fall below 1 and the rings shrink to the centre.
    const Case cases[] = {{0.3f, 4, 1}, {0.05f, 0, 0}, {1.0f, 14, 6}};
    for (const Case& c : cases) {
        wzTestWeapon* test = Ready({{"shotgunSpreadStyle", "1"}});
        ASSERT_NE(test, nullptr);
        int radii[2];
        wzWeapon::ShotgunRingRadii(c.spread, radii);
        EXPECT_EQ(radii[0], c.outer) << c.spread;
        EXPECT_EQ(radii[1], c.inner) << c.spread;

        // A second generator started from the same seed repeats the draws the weapon is about to
        // make, so the random offsets can be computed here.
        hxRandom expected(gameLocal.random.GetSeed());
        for (int i = 0; i < 11; i++) {
            const hxVec3 dir = test->HitscanShotDirection(hxVec3(0, 0, 64), i, 11, c.spread, radii);
            // Two draws for each shot, first across and then up. Swapping them would pair the
            // offsets with the wrong axes.
            const float r1 = expected.RandomFloat();
            const float r2 = expected.RandomFloat();
            const float radius = float(i < 6 ? c.outer : c.inner);
            // Shots 0 to 5 stand at 0, 60 and so on to 300 degrees. The inner step is 720 / 11,
            // about 65.45 degrees, so shot 8 stands at about 130.9.
            const double degrees = i < 6 ? 60.0 * i : 720.0 / 11.0 * (i - 6);
            const double angle = degrees * 3.14159265358979 / 180.0;
            ASSERT_GT(dir.x, 0.99f);
            if (radius == 0.0f) {
                // Straight along the view, the draws still taken.
                EXPECT_EQ(dir, hxVec3(1, 0, 0)) << i;
                continue;
            }
            // The aim point's offsets across the view, 131072 ahead.
            const double across = double(dir.y) / double(dir.x) * 131072.0;
            const double up = double(dir.z) / double(dir.x) * 131072.0;
            // The random part is up to a fifth of the radius either way: with radius 14 a shot
            // lies within 2.8 of its place on the ring. The tolerance allows for the rounding of a
            // float direction, which the factor 131072 magnifies.
            EXPECT_NEAR(across, (std::cos(angle) + (2.0 * r1 - 1.0) * 0.2) * radius, 0.05) << c.spread << " " << i;
            EXPECT_NEAR(up, (std::sin(angle) + (2.0 * r2 - 1.0) * 0.2) * radius, 0.05) << c.spread << " " << i;
        }
        // Equal seeds mean exactly two draws a shot, for a radius of 0 too.
        EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed()) << c.spread;
    }
}

TEST_F(WeaponFireTest, RingRadiiClampBeforeTheyBecomeIntegers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float spread;
        int outer;
        int inner;
    };
    // Negative values are cut towards zero: -4.2 becomes -4 and -1.8 becomes -1. For 2e8 the outer
    // product, 2.8e9, is past the int range and clamps, while the inner 1.2e9 still fits.
    // Converting an out-of-range float or a NaN to int is undefined in C++, so the limits have to
    // be applied to the float.
    const Case cases[] = {
        {-0.3f, -4, -1},
        {1e30f, INT32_MAX, INT32_MAX},
        {-inf, INT32_MIN, INT32_MIN},
        {nan, 0, 0},
        {2e8f, INT32_MAX, 1200000000},
    };
    for (const Case& c : cases) {
        int radii[2];
        wzWeapon::ShotgunRingRadii(c.spread, radii);
        EXPECT_EQ(radii[0], c.outer) << c.spread;
        EXPECT_EQ(radii[1], c.inner) << c.spread;
    }
}

TEST_F(WeaponFireTest, WithoutSpreadEveryStyleShootsAlongTheViewAndStillDraws) {
    // Turned in both pitch and yaw, so a direction that ignored the view axis could not pass.
    const hxMat3 turned = hxAngles(-20, 135, 0).ToMat3();
    struct Case {
        Pairs keys;
        int draws;
    };
    // The machinegun style draws three numbers a shot, the other two styles two.
    const std::vector<Case> cases = {
        {{{"machinegunSpreadStyle", "1"}}, 3},
        {{{"shotgunSpreadStyle", "1"}}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        wzTestWeapon* test = Ready(c.keys, turned);
        ASSERT_NE(test, nullptr);
        int radii[2];
        wzWeapon::ShotgunRingRadii(0.0f, radii);
        hxRandom expected(gameLocal.random.GetSeed());
        for (int i = 0; i < 5; i++) {
            const hxVec3 dir = test->HitscanShotDirection(hxVec3(10, -20, 64), i, 5, 0.0f, radii);
            // The values do not matter here, just how far the generator moves on.
            for (int k = 0; k < c.draws; k++) expected.RandomInt();
            EXPECT_NEAR((dir - turned[0]).Length(), 0.0f, 1e-5f) << c.draws << " " << i;
        }
        // Zero spread takes no shortcut past the generator, so later random results do not depend
        // on whether the spread was 0.
        EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed()) << c.draws;
    }
}

// ---- Ammunition, refusals, kick -------------------------------------------------------------------

TEST_F(WeaponFireTest, WhatAVolleyTakesAndWhenItIsRefused) {
    struct Case {
        const char* what;
        Pairs keys;
        int clip;            // ammoClip before the volley
        int inventory;       // shells before
        bool concealed;
        bool fires;
        int clipAfter;
        int inventoryAfter;
    };
    const Pairs shells = {{"def_hitscan", "hitscan_test"}, {"ammoType", "ammo_shells"}, {"ammoRequired", "1"}};
    Pairs clipped = shells;
    clipped.emplace_back("clipSize", "5");
    // The volley is charged once, not by the shot: three shots take one round from the clip and
    // one from the inventory. An empty clip refuses even with 10 shells in the inventory, but a
    // weapon without a clip fires straight from it.
    const std::vector<Case> cases = {
        {"empty clip, full inventory", clipped, 0, 10, false, false, 0, 10},
        {"one round a volley of three shots", clipped, 3, 10, false, true, 2, 9},
        {"the last round", clipped, 1, 1, false, true, 0, 0},
        {"no clip", shells, 0, 10, false, true, 0, 9},
        {"no ammunition", shells, 0, 0, false, false, 0, 0},
        {"needs none", {{"def_hitscan", "hitscan_test"}, {"clipSize", "5"}}, 4, 10, false, true, 4, 10},
        {"hidden view model", shells, 0, 10, true, false, 0, 10},
    };
    for (const Case& c : cases) {
        player->inventory.ammo[1] = c.inventory;
        wzTestWeapon* test = Ready(c.keys);
        ASSERT_NE(test, nullptr) << c.what;
        // Written after the spawn, which chose its own starting clip from the inventory.
        test->ammoClip = c.clip;
        test->kickEndTime = 0;
        // Has to follow Ready, which reveals the view model.
        if (c.concealed) view->Conceal();
        // A time other than 0, so a recorded shot time can be told from one that was not set.
        gameLocal.gameTime = 5000;
        view->pendingGuiEvents.Clear();
        test->FireShots(false, 3, 0.0f, 0.0f, 1.0f);
        std::vector<std::string> events;
        for (int i = 0; i < view->pendingGuiEvents.Num(); i++) events.emplace_back(view->pendingGuiEvents[i].Text());
        // The HUD hears of every volley, and of the empty weapon after the last round.
        std::vector<std::string> expectedEvents;
        if (c.fires) expectedEvents.emplace_back("weapon_ammo");
        if (c.fires && c.clipAfter == 0 && c.inventoryAfter == 0) expectedEvents.emplace_back("weapon_noammo");
        EXPECT_EQ(events, expectedEvents) << c.what;
        const std::vector<HitscanMessage> sent = Messages();
        // A refused volley sends nothing, and a fired one sends one message for all its shots.
        EXPECT_EQ(sent.size(), c.fires ? 1u : 0u) << c.what;
        EXPECT_EQ(test->ammoClip, c.clipAfter) << c.what;
        EXPECT_EQ(player->inventory.ammo[1], c.inventoryAfter) << c.what;
        // The time is noted only when the clip loses a round. The weapon without a clip and the
        // one that needs no ammunition both fire and leave it at 0.
        EXPECT_EQ(test->lastClipShotTime, c.fires && c.clip != c.clipAfter ? 5000 : 0) << c.what;
        // Statistics count shots, so one round spent still adds 3.
        EXPECT_EQ(statManagerLocal.playerStats[0].weaponShots[0], c.fires ? 3 : 0) << c.what;
        // Clears the counts, or the next case would add to them.
        statManagerLocal.Shutdown();
    }
}

TEST_F(WeaponFireTest, TwoVolleysInAFrameKickUpToTheMaximum) {
    wzTestWeapon* test =
        Ready({{"def_hitscan", "hitscan_test"}, {"muzzle_kick_time", "0.1"}, {"muzzle_kick_maxtime", "0.15"}});
    ASSERT_NE(test, nullptr);
    gameLocal.gameTime = 4000;
    test->FireShots(false, 1, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(test->kickEndTime, 4100);
    test->FireShots(false, 1, 0.0f, 0.0f, 1.0f);
    // The second volley would extend the kick to 4200, but the maximum is 150 ms from the frame's
    // time, so it stops at 4150.
    EXPECT_EQ(test->kickEndTime, 4150);
    // Long after, the kick starts again from the frame's time.
    gameLocal.gameTime = 9000;
    test->FireShots(false, 1, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(test->kickEndTime, 9100);
    // The look of the shot: a random value in [-1, 1) and the frame's time in seconds, negated.
    EXPECT_FLOAT_EQ(view->renderEntity.shaderParms[4], -9.0f);
    EXPECT_GE(view->renderEntity.shaderParms[5], -1.0f);
    EXPECT_LT(view->renderEntity.shaderParms[5], 1.0f);
    // The world model gets the same random value as the view model, not a draw of its own.
    EXPECT_FLOAT_EQ(world->renderEntity.shaderParms[5], view->renderEntity.shaderParms[5]);
}

TEST_F(WeaponFireTest, AClientOnlyPresentsTheVolley) {
    wzTestWeapon* test = Ready({{"def_projectile", "projectile_test"},
                                {"ammoType", "ammo_shells"},
                                {"ammoRequired", "1"},
                                {"muzzle_kick_time", "0.1"},
                                {"muzzle_kick_maxtime", "0.15"}});
    ASSERT_NE(test, nullptr);
    // Switched after the weapon was made, so the spawn itself still ran as on a server.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.gameTime = 3000;
    gameLocal.realClientTime = 3048;
    view->pendingGuiEvents.Clear();
    // The volley is shown, but no projectile is spawned and no shell is taken.
    test->FireShots(false, 2, 5.0f, 0.0f, 1.0f);
    EXPECT_TRUE(Projectiles().empty());
    EXPECT_EQ(player->inventory.ammo[1], 10);
    // The kick runs from the newest frame, not from the frame being re-run.
    EXPECT_EQ(test->kickEndTime, 3148);
    ASSERT_GT(view->pendingGuiEvents.Num(), 0);
    EXPECT_STREQ(view->pendingGuiEvents[view->pendingGuiEvents.Num() - 1].Text(), "weapon_ammo");
    // SetUp and TearDown here leave this value alone, so the test clears it itself.
    gameLocal.realClientTime = 0;
}

// ---- The hitscan message --------------------------------------------------------------------------

TEST_F(WeaponFireTest, TheMessageNamesThePrimaryHitscanForEitherFire) {
    decls.DefineEntity("hitscan_alt", {{"range", "64"}, {"hitscans", "4"}});
    struct Case {
        Pairs keys;
        bool alt;
        const char* named;   // the definition in the message; null: -1
    };
    // The alternate fire still names the primary definition, "hitscan_test". When the primary
    // attack is a projectile there is no such index, and -1 is sent even though the alternate
    // attack is a hitscan.
    const std::vector<Case> cases = {
        {{{"def_hitscan", "hitscan_test"}, {"def_althitscan", "hitscan_alt"}}, true, "hitscan_test"},
        {{{"def_hitscan", "hitscan_test"}, {"def_althitscan", "hitscan_alt"}}, false, "hitscan_test"},
        {{{"def_projectile", "projectile_test"}, {"def_althitscan", "hitscan_alt"}}, true, nullptr},
    };
    for (const Case& c : cases) {
        // A quarter turn to +y, so an origin or direction taken along a fixed world axis would
        // fail.
        wzTestWeapon* test = Ready(c.keys, hxAngles(0, 90, 0).ToMat3());
        ASSERT_NE(test, nullptr);
        test->FireShots(c.alt, 4, 2.0f, 0.0f, 1.0f);
        const std::vector<HitscanMessage> sent = Messages();
        ASSERT_EQ(sent.size(), 1u);
        const HitscanMessage& m = sent[0];
        EXPECT_EQ(m.number, UNRELIABLE_HITSCAN);
        EXPECT_EQ(m.defIndex, c.named != nullptr ? DefIndex(c.named) : -1);
        EXPECT_EQ(m.owner, player->entityNumber);
        // The eye 14 ahead along the view (here +y); the effects from the view model without joints.
        EXPECT_NEAR((m.origin - hxVec3(0, 14, 64)).Length(), 0.0f, 1e-4f);
        EXPECT_EQ(m.effectOrigin, hxVec3(0, 0, 64));
        ASSERT_EQ(m.directions.size(), 4u);
        for (const hxVec3& dir : m.directions) EXPECT_GT(dir.y, 0.97f);
    }
}

TEST_F(WeaponFireTest, TheClientReaderReplaysTheDirectionsSent) {
    decls.DefineEntity("hitscan_five", {{"range", "64"}, {"hitscans", "5"}});
    wzTestWeapon* test = Ready({{"def_hitscan", "hitscan_five"}, {"shotgunSpreadStyle", "1"}});
    ASSERT_NE(test, nullptr);
    // The spread is exaggerated to make the ring visible: the outer radius is 14 * 2000 = 28000 at
    // 131072 ahead, a slope of about 0.21. The random part is 5600 at most, about 0.04, so the
    // bounds of 0.1 below hold for any seed.
    test->FireShots(false, 5, 2000.0f, 0.0f, 1.0f);
    uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
    int32_t length = 0;
    ASSERT_TRUE(gameSnapshots.Slot(VIEWER_SLOT).unreliableMessages.Get(buffer, sizeof(buffer), length, false));
    // Header bits and five directions of 24 bits, rounded up to bytes.
    EXPECT_EQ(length, (wzWeapon::HITSCAN_HEADER_BITS + 5 * 24 + 7) / 8);
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.curSize = length;
    msg.BeginReading();
    // ReadClientHitScan begins after the message number, so the caller has to consume these 8 bits
    // first.
    ASSERT_EQ(msg.ReadBits(8), UNRELIABLE_HITSCAN);
    hxHitScanRecord record;
    ASSERT_TRUE(ReadClientHitScan(msg, record));
    EXPECT_EQ(record.defIndex, DefIndex("hitscan_five"));
    // The message carries the owner's entity number, and the reader turns it back into the player.
    EXPECT_EQ(record.owner, player);
    EXPECT_EQ(record.origin, hxVec3(14, 0, 64));
    ASSERT_EQ(record.directions.Num(), 5);
    // The first shot lies on the outer ring (radius 28000) straight across the view: it leans +y.
    EXPECT_GT(record.directions[0].y, 0.1f);
    EXPECT_LT(std::fabs(record.directions[0].z), 0.1f);
}

// The client replays as many shots as the hitscan definition counts: each shipped hitscan weapon's
// volley, as many shots as the weapon fires, must all reach it.
TEST_F(WeaponFireTest, EveryShotOfADefaultVolleyReachesTheClient) {
    for (const char* weaponName : {"weapon_machinegun", "weapon_shotgun", "weapon_railgun"}) {
        SCOPED_TRACE(weaponName);
        std::string file = "weapons.def";
        DefinitionPairs weaponPairs = DefaultDefinition(file, weaponName);
        // The assignment in the argument also changes file, so the hitscan below is looked up in
        // the file where its weapon was found.
        if (weaponPairs.empty()) weaponPairs = DefaultDefinition(file = "weapons_classes.def", weaponName);
        ASSERT_FALSE(weaponPairs.empty());
        std::string hitscanName;
        // A weapon without a "hitscans" key fires a single shot.
        int shots = 1;
        for (const auto& [key, value] : weaponPairs) {
            if (key == "def_hitscan") hitscanName = value;
            if (key == "hitscans") shots = std::stoi(value);
        }
        const DefinitionPairs hitscanPairs = DefaultDefinition(file, hitscanName);
        ASSERT_FALSE(hitscanPairs.empty()) << hitscanName;
        decls.DefineEntity(hitscanName, hitscanPairs);
        wzTestWeapon* test = Ready({{"def_hitscan", hitscanName}});
        ASSERT_NE(test, nullptr);
        test->FireShots(false, shots, 2.0f, 0.0f, 1.0f);
        uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
        int32_t length = 0;
        ASSERT_TRUE(gameSnapshots.Slot(VIEWER_SLOT).unreliableMessages.Get(buffer, sizeof(buffer), length, false));
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.curSize = length;
        msg.BeginReading();
        ASSERT_EQ(msg.ReadBits(8), UNRELIABLE_HITSCAN);
        hxHitScanRecord record;
        ASSERT_TRUE(ReadClientHitScan(msg, record));
        EXPECT_EQ(record.directions.Num(), shots);
    }
}

TEST_F(WeaponFireTest, AVolleyTooLargeForTheMessageIsCutToWhatFits) {
    wzTestWeapon* test = Ready({{"def_hitscan", "hitscan_test"}});
    ASSERT_NE(test, nullptr);
    // Whole directions that fit after the header; the remainder of the division is lost, as part
    // of a direction is of no use.
    const int fit = (MAX_UNRELIABLE_MESSAGE * 8 - wzWeapon::HITSCAN_HEADER_BITS) / 24;
    ASSERT_EQ(fit, 2720);
    // The draws a volley takes, counted from the seed before it: the same for every shot traced.
    auto drawsOf = [test](int shots) {
        const int seed = gameLocal.random.GetSeed();
        test->FireShots(false, shots, 1.0f, 0.0f, 1.0f);
        hxRandom probe(seed);
        int draws = 0;
        // The limit ends the search if the seeds do not meet, so a failure shows as a wrong count
        // and not as an endless loop.
        while (probe.GetSeed() != gameLocal.random.GetSeed() && draws < 1000000) {
            probe.RandomInt();
            draws++;
        }
        return draws;
    };
    TestCommon().Clear();
    // A full volley that just fits is the measure for the larger ones. It must not warn, which
    // puts the limit at 2720 inclusive.
    const int fitting = drawsOf(fit);
    // Reading also empties the queue, so each later pass finds just its own message.
    std::vector<HitscanMessage> sent = Messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int(sent[0].directions.size()), fit);
    EXPECT_FALSE(Warned("cut to the 2720"));
    // One shot too many, and far too many: both must take the same draws, send 2720 directions and
    // warn.
    for (const int shots : {fit + 1, 5000}) {
        TestCommon().Clear();
        // Only the shots the message holds are traced.
        EXPECT_EQ(drawsOf(shots), fitting) << shots;
        sent = Messages();
        ASSERT_EQ(sent.size(), 1u) << shots;
        EXPECT_EQ(int(sent[0].directions.size()), fit) << shots;
        EXPECT_LE(sent[0].bytes, MAX_UNRELIABLE_MESSAGE);
        EXPECT_TRUE(Warned("cut to the 2720")) << shots;
    }
}

// ---- Projectiles ----------------------------------------------------------------------------------

TEST_F(WeaponFireTest, ThreeProjectilesLeaveFromOneLaunchPointInTheirOwnDirections) {
    wzTestWeapon* test = Ready({{"def_projectile", "projectile_test"}, {"muzzleOffset", "30"}});
    ASSERT_NE(test, nullptr);
    // The last argument is passed on to the projectiles, which report it as a damageScale of 2.
    test->FireShots(false, 3, 10.0f, 0.0f, 2.0f);
    const std::vector<hxProjectile*> fired = Projectiles();
    ASSERT_EQ(fired.size(), 3u);
    // The muzzle 30 ahead and two more: nothing between the body and that point.
    for (hxProjectile* projectile : fired) {
        EXPECT_NEAR((projectile->launchOrigin - hxVec3(32, 0, 64)).Length(), 0.0f, 0.01f);
        EXPECT_EQ(projectile->flightState, 2);
        EXPECT_EQ(projectile->owner.GetEntity(), player);
        EXPECT_EQ(projectile->statWeaponIndex, 3);
        EXPECT_FLOAT_EQ(projectile->damageScale, 2.0f);
        EXPECT_NEAR(projectile->launchDir.Length(), 1.0f, 1e-5f);
        // Spread is the half angle of the cone in degrees: at 10 the forward part of a unit
        // direction is at least cos 10, about 0.985. The small allowance covers rounding.
        EXPECT_GE(projectile->launchDir.x, std::cos(10.0f * 3.14159265f / 180.0f) - 1e-5f);
    }
    EXPECT_NE(fired[0]->launchDir, fired[1]->launchDir);
    EXPECT_NE(fired[1]->launchDir, fired[2]->launchDir);
    EXPECT_EQ(player->projectileShots, 3);
    EXPECT_EQ(statManagerLocal.playerStats[0].weaponShots[0], 3);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WeaponFireTest, AWallBeforeTheMuzzleStopsTheLaunchPoint) {
    // A wall 20 to 24 ahead of the body. The projectile's box is swept towards the point 32 ahead
    // of the eye: from where the view line meets the body's box shrunk by the projectile's, or
    // from the body's centre when the line passes above it; it stops with its face at the wall.
    BoxThing(hxBounds(hxVec3(0, -64, 0), hxVec3(4, 64, 1024)), hxVec3(20, 0, 0));
    // The checks below guard the test's geometry: an eye at 64 lies within the body's height, and
    // the body ends before x = 18, where the projectile is to stop. A change of the player's box
    // would fail here first.
    const hxBounds body = player->physics->WorldBoundsOf(-1);
    ASSERT_LT(body[0].z, 64.0f);
    ASSERT_GT(body[1].z, 64.0f);
    ASSERT_LT(body[1].x, 18.0f);
    // The first eye looks out through the body's box. The second is 200 above its top, so that
    // view line misses the box.
    const float eyes[] = {64.0f, body[1].z + 200.0f};
    for (const float eye : eyes) {
        wzTestWeapon* test = Ready({{"def_projectile", "projectile_test"}, {"muzzleOffset", "30"}});
        ASSERT_NE(test, nullptr);
        test->playerViewOrigin = hxVec3(0, 0, eye);
        test->FireShots(false, 2, 0.0f, 0.0f, 1.0f);
        const std::vector<hxProjectile*> fired = Projectiles();
        ASSERT_EQ(fired.size(), 2u) << eye;
        // The muzzle offset of 30 and two more, as in the open.
        const hxVec3 p(32, 0, eye);
        // Shrinking the body's front by the projectile's half width of 2 keeps the starting box
        // inside the body.
        const hxVec3 from = eye < body[1].z ? hxVec3(body[1].x - 2.0f, 0, eye) : body.GetCenter();
        const hxVec3 start = fired[0]->launchOrigin;
        // The wall's face is at 20 and the box reaches 2 ahead of its centre, so the centre can
        // come no further than 18.
        EXPECT_LE(start.x, 18.0f) << eye;
        EXPECT_GT(start.x, 17.0f) << eye;
        // The fraction of the sweep is taken from x alone; the whole point is then compared with
        // the line at that fraction, which also checks y and z.
        const float along = (start.x - from.x) / (p.x - from.x);
        EXPECT_NEAR((from + along * (p - from) - start).Length(), 0.0f, 0.05f) << eye;
        EXPECT_EQ(fired[1]->launchOrigin, start) << eye;
        // Otherwise the next pass would find these two as well and its count of 2 would fail.
        for (hxProjectile* projectile : fired) delete projectile;
    }
}

TEST_F(WeaponFireTest, ADefinitionThatMakesNoProjectileEndsTheMap) {
    wzTestWeapon* test = Ready({{"def_projectile", "projectile_test"}});
    ASSERT_NE(test, nullptr);
    // An entity of another class, and no entity at all.
    for (const char* spawnClass : {"hxAnimatedEntity", "noSuchClass"}) {
        // Changed in the dictionary the weapon has already loaded, because a definition with a
        // wrong class is turned down at the spawn and would not get as far as a launch.
        test->projectileDict.Set("spawnclass", spawnClass);
        TestCommon().Clear();
        EXPECT_THROW(test->FireShots(false, 1, 0.0f, 0.0f, 1.0f), hxException) << spawnClass;
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find("failed to spawn projectile for weapon 'weapon_test'"),
                  std::string::npos)
            << spawnClass;
        EXPECT_TRUE(Projectiles().empty());
    }
}

// ---- Joints, blood splat, brass -------------------------------------------------------------------

TEST_F(WeaponFireTest, JointsFollowTheForeshortenedViewModelAndFallBackToIt) {
    hxTestSkeleton skeleton({{"barrel", -1, {20, 0, 4}}, {"flash", -1, {10, 2, 0}}}, "view_gun");
    struct Case {
        const char* launchFromBarrel;
        hxVec3 muzzle;
    };
    // Foreshortening 0.5 halves how far ahead a joint is; without the key the eye and 14 ahead.
    const Case cases[] = {{"1", hxVec3(110, 0, 54)}, {"0", hxVec3(14, 0, 64)}};
    for (const Case& c : cases) {
        wzTestWeapon* test = Ready({{"def_hitscan", "hitscan_test"},
                                    {"model_view", "view_gun"},
                                    {"foreshorten", "0.5"},
                                    {"launchFromBarrel", c.launchFromBarrel}});
        ASSERT_NE(test, nullptr);
        ASSERT_NE(test->barrelJointView, -1);
        test->viewModelOrigin = hxVec3(100, 0, 50);
        hxVec3 origin;
        hxMat3 axis;
        EXPECT_TRUE(
            test->JointTransform(wzWeapon::JOINT_VIEW_MODEL, test->barrelJointView, origin, axis, hxVec3(2, 0, 0)));
        // The offset is added before the shortening: (20 + 2) * 0.5 = 11.
        EXPECT_EQ(origin, hxVec3(111, 0, 54));
        EXPECT_FALSE(test->JointTransform(wzWeapon::JOINT_VIEW_MODEL, -1, origin, axis, hxVec3(2, 3, 4)));
        // Without a joint the offset is applied in full to the view model's origin, with no
        // shortening, and the result is false though the origin is usable.
        EXPECT_EQ(origin, hxVec3(102, 3, 54));
        EXPECT_FALSE(test->JointTransform(wzWeapon::JOINT_WORLD_MODEL, 0, origin, axis, hxVec3(0, 0, 0)));
        // The world model has no joint to give here, and the fallback is again the view model's
        // origin.
        EXPECT_EQ(origin, hxVec3(100, 0, 50));

        // The message carries the muzzle, and the flash joint with the definition's offset.
        test->projectileDict.Set("fxOriginOffset", "2 0 0");
        test->FireShots(false, 1, 0.0f, 0.0f, 1.0f);
        const std::vector<HitscanMessage> sent = Messages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].origin, c.muzzle) << c.launchFromBarrel;
        // The flash joint with its offset: (10 + 2) * 0.5 = 6 ahead, 2 to the side. It is the same
        // in both cases, so launchFromBarrel moves the muzzle and not the effects.
        EXPECT_EQ(sent[0].effectOrigin, hxVec3(106, 2, 50)) << c.launchFromBarrel;
    }
}

TEST_F(WeaponFireTest, OneBloodSplatUntilTheWeaponIsPutAway) {
    hxTestSkeleton skeleton({{"eject", -1, {4, 2, 1}}}, "view_splat");
    OverlayWorld overlays;
    gameLocal.renderWorld = &overlays;
    wzTestWeapon* test = Ready({{"model_view", "view_splat"}});
    ASSERT_NE(test, nullptr);
    ASSERT_NE(test->ejectJointView, -1);
    test->viewModelOrigin = hxVec3(100, 0, 50);
    // The splat needs the view model to be in the render world, which a handle of -1 denies; the
    // overlay must be projected onto this very handle.
    view->modelDefHandle = 7;

    hxRandom draws(gameLocal.random.GetSeed());
    EXPECT_TRUE(test->BloodSplat(2.0f));
    ASSERT_EQ(overlays.overlays.size(), 1u);
    const OverlayWorld::Overlay& splat = overlays.overlays[0];
    EXPECT_EQ(splat.handle, 7);
    // The splat's centre, the eject joint moved by the first three draws, is the planes' middle.
    const float r1 = draws.RandomFloat();
    const float r2 = draws.RandomFloat();
    const float r3 = draws.RandomFloat();
    // The joint stands at (104, 2, 51). The draws move it back by up to 10, sideways by up to 1
    // and down by up to 2.
    const hxVec3 centre(104 - 10 * r1, 2 + r2, 51 - 2 * r3);
    // A distance of 0.5 on both planes puts the centre in the middle of a texture that runs from 0
    // to 1.
    EXPECT_NEAR(splat.planes[0].Distance(centre), 0.5f, 1e-3f);
    EXPECT_NEAR(splat.planes[1].Distance(centre), 0.5f, 1e-3f);
    // Two perpendicular planes, each scaled by one over the size.
    const hxVec3 s(splat.planes[0].a, splat.planes[0].b, splat.planes[0].c);
    const hxVec3 t(splat.planes[1].a, splat.planes[1].b, splat.planes[1].c);
    EXPECT_NEAR(s.Length(), 0.5f, 1e-3f);
    EXPECT_NEAR(t.Length(), 0.5f, 1e-3f);
    EXPECT_NEAR(s * t, 0.0f, 1e-3f);

    // Three more draws follow the placement, six in all for one splat.
    for (int k = 0; k < 3; k++) draws.RandomInt();
    EXPECT_EQ(gameLocal.random.GetSeed(), draws.GetSeed());
    // A second splat projects nothing.
    EXPECT_TRUE(test->BloodSplat(2.0f));
    EXPECT_EQ(overlays.overlays.size(), 1u);
    EXPECT_EQ(gameLocal.random.GetSeed(), draws.GetSeed());
    // Putting the weapon away clears the mark, so the next call projects again.
    test->PutAway();
    EXPECT_TRUE(test->BloodSplat(2.0f));
    EXPECT_EQ(overlays.overlays.size(), 2u);
}

TEST_F(WeaponFireTest, ABloodSplatThatCannotBePlacedFails) {
    hxTestSkeleton skeleton({{"eject", -1, {4, 2, 1}}}, "view_splat");
    skeleton.Add("view_plain", {{"root", -1, {0, 0, 0}}});
    OverlayWorld overlays;
    gameLocal.renderWorld = &overlays;
    struct Case {
        const char* what;
        const char* model;
        int handle;
        float size;
    };
    // Each case takes away one condition: the render handle, the joint or a size above 0.
    const Case cases[] = {
        {"not in the render world", "view_splat", -1, 2.0f},
        {"no eject joint", "view_plain", 7, 2.0f},
        {"no size", "view_splat", 7, 0.0f},
    };
    for (const Case& c : cases) {
        wzTestWeapon* test = Ready({{"model_view", c.model}});
        ASSERT_NE(test, nullptr);
        view->modelDefHandle = c.handle;
        EXPECT_FALSE(test->BloodSplat(c.size)) << c.what;
        // The attempt counts as the splat until the put-away.
        EXPECT_TRUE(test->BloodSplat(2.0f)) << c.what;
        EXPECT_TRUE(overlays.overlays.empty()) << c.what;
    }
    // Without a view model: the warning and no splat.
    wzTestWeapon* test = Ready({});
    ASSERT_NE(test, nullptr);
    // The handle is cleared while the weapon lives on, to reach the branch without a view model;
    // it is set again at the end of the test.
    test->viewModel = hxEntityHandle();
    TestCommon().Clear();
    EXPECT_FALSE(test->BloodSplat(2.0f));
    EXPECT_TRUE(Warned("NULL viewmodel BloodSplat"));
    test->viewModel.Set(view);
}

TEST_F(WeaponFireTest, BrassIsNotEjectedAndNoViewModelFiresNothing) {
    decls.DefineEntity("brass_test", {{"model", "models/brass"}});
    wzTestWeapon* test = Ready({{"def_hitscan", "hitscan_test"}, {"def_ejectBrass", "brass_test"}});
    ASSERT_NE(test, nullptr);
    const int entities = gameLocal.spawnedEntities.Num();
    const int clientEntities = gameLocal.clientSpawnedEntities.Num();
    // The state is run directly, with a brass definition present, and both the game's and the
    // client's entity lists must keep their length.
    test->ExecuteState("EjectBrass");
    EXPECT_EQ(gameLocal.spawnedEntities.Num(), entities);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), clientEntities);

    test->viewModel = hxEntityHandle();
    TestCommon().Clear();
    test->FireShots(false, 1, 0.0f, 0.0f, 1.0f);
    // The volley stops before any effect: no message goes out and the kick does not start.
    EXPECT_TRUE(Warned("NULL viewmodel Attack"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(test->kickEndTime, 0);
    test->viewModel.Set(view);
}

TEST_F(WeaponFireTest, WorldModelJointsAreCarriedByItsPlacementWithoutForeshortening) {
    hxTestSkeleton skeleton({{"flash", -1, {5, 0, 2}}}, "world_gun");
    wzTestWeapon* test = Ready({{"foreshorten", "0.5"}});
    ASSERT_NE(test, nullptr);
    // Assigned after the weapon was made, so the world animator has its joints before FindJoint is
    // asked.
    world->AssignModel("world_gun");
    ASSERT_NE(test->worldAnimator, nullptr);
    const int flash = test->worldAnimator->FindJoint("flash");
    ASSERT_NE(flash, -1);
    world->physics->PlaceOrigin(hxVec3(10, 20, 30));
    world->physics->PlaceAxis(hxAngles(0, 90, 0).ToMat3());
    hxVec3 origin;
    hxMat3 axis;
    // The weapon's "foreshorten" of 0.5 must have no effect here: joint and offset give 5 + 1 = 6
    // ahead, not 3.
    ASSERT_TRUE(test->JointTransform(wzWeapon::JOINT_WORLD_MODEL, flash, origin, axis, hxVec3(1, 0, 0)));
    // 6 ahead of the model turned to +y, 2 up.
    EXPECT_NEAR((origin - hxVec3(10, 26, 32)).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR((axis[0] - hxVec3(0, 1, 0)).Length(), 0.0f, 1e-5f);
}

TEST_F(WeaponFireTest, AHitscanMessageTooShortForItsHeaderIsDropped) {
    wzTestWeapon* test = Ready({{"def_hitscan", "hitscan_test"}});
    ASSERT_NE(test, nullptr);
    test->FireShots(false, 1, 0.0f, 0.0f, 1.0f);
    uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
    int32_t length = 0;
    ASSERT_TRUE(gameSnapshots.Slot(VIEWER_SLOT).unreliableMessages.Get(buffer, sizeof(buffer), length, false));
    // Cut at every byte before the end of the header: nothing is read past the end.
    const int headerBytes = (wzWeapon::HITSCAN_HEADER_BITS + 7) / 8;
    // Starts at 1 because the message number takes the first byte, and stops one byte short of a
    // whole header.
    for (int cut = 1; cut < headerBytes; cut++) {
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        // The buffer still holds the complete message and only the stated size shrinks, so a
        // reader that ignored the size would find believable values and wrongly succeed.
        msg.curSize = cut;
        msg.BeginReading();
        msg.ReadBits(8);
        hxHitScanRecord record;
        TestCommon().Clear();
        EXPECT_FALSE(ReadClientHitScan(msg, record)) << cut;
        EXPECT_TRUE(Warned("too short")) << cut;
        EXPECT_EQ(record.directions.Num(), 0) << cut;
    }
}
