// Landings against the closed form of the fall (the impact speed is -sqrt(v^2 - 2 g d)), the
// thresholds' bands, and falls of a player on a real floor: damage, bits, view dip and sounds;
// and the movement flags the animation states read.
#include "matchmod/player/PlayerRules.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <cmath>

namespace {

// A landing at the impact speed, nothing of the last move left to reconstruct.
hxLandingFall ImpactAt(float speed, int waterLevel = 0) {
    hxLandingFall fall;
    fall.speedBefore = -speed;
    fall.gravity = 800.0f;
    fall.waterLevel = waterLevel;
    return fall;
}

struct BandCase {
    const char* what;
    hxLandingFall fall;
    hxLandingThresholds thresholds;
    float delta;
    hxLandingBand band;
    int offset;
    bool hard;
    const char* damage;   // null for none
};

TEST(PlayerLandingRules, DeltasFallInTheThresholdsBands) {
    hxLandingThresholds noHard;
    noHard.hard = 0.0f;
    hxLandingFall ledge;   // from rest 320 units down in one move
    ledge.distance = -320.0f;
    ledge.gravity = 800.0f;
    hxLandingFall weightless = ImpactAt(700.0f);
    weightless.gravity = 0.0f;
    weightless.distance = -11.0f;
    hxLandingFall rising;
    rising.speedBefore = 0.0f;
    rising.distance = 10.0f;
    rising.gravity = 800.0f;
    const BandCase cases[] = {
        {"600", ImpactAt(600.0f), {}, 36.0f, hxLandingBand::Soft, -16, false, "damage_softfall"},
        {"900", ImpactAt(900.0f), {}, 81.0f, hxLandingBand::Fatal, -32, true, "damage_fatalfall"},
        {"900 at water level 1", ImpactAt(900.0f, 1), {}, 40.5f, hxLandingBand::Soft, -16, false, "damage_softfall"},
        {"900 at water level 2", ImpactAt(900.0f, 2), {}, 20.25f, hxLandingBand::Noise, -8, false, nullptr},
        {"delta 50", ImpactAt(std::sqrt(500000.0f)), {}, 50.0f, hxLandingBand::Hard, -24, true, "damage_hardfall"},
        {"delta 50 without the hard band", ImpactAt(std::sqrt(500000.0f)), noHard, 50.0f, hxLandingBand::Soft, -16,
         false, "damage_softfall"},
        {"a step down", ImpactAt(90.0f), {}, 0.81f, hxLandingBand::None, 0, false, nullptr},
        {"320 units from rest", ledge, {}, 51.2f, hxLandingBand::Hard, -24, true, "damage_hardfall"},
        {"zero gravity", weightless, {}, 49.0f, hxLandingBand::Hard, -24, true, "damage_hardfall"},
        {"no real root", rising, {}, 0.0f, hxLandingBand::None, 0, false, nullptr},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const hxLandingJudgement judged = JudgeLanding(c.fall, c.thresholds);
        EXPECT_NEAR(judged.delta, c.delta, 1e-3f);
        EXPECT_EQ(judged.band, c.band);
        EXPECT_EQ(judged.offset, c.offset);
        EXPECT_EQ(judged.hard, c.hard);
        if (c.damage == nullptr) {
            EXPECT_EQ(judged.damageDef, nullptr);
        } else {
            ASSERT_NE(judged.damageDef, nullptr);
            EXPECT_STREQ(judged.damageDef, c.damage);
        }
    }
}

TEST(PlayerLandingRules, AMultiplayerMoveStillFallingFastIsNoLanding) {
    hxLandingFall fall = ImpactAt(900.0f);
    fall.multiplayer = true;
    fall.distance = -10.0f;
    fall.speedAfter = 0.0f;   // stopped by the floor
    EXPECT_EQ(JudgeLanding(fall, {}).band, hxLandingBand::Fatal);
    fall.speedAfter = -800.0f;   // delta 64 after the contact: still falling
    EXPECT_EQ(JudgeLanding(fall, {}).band, hxLandingBand::None);
}

class PlayerLandingTest : public PlayerFixture {};

struct DropCase {
    const char* what;
    float height;
    bool multiplayer;
    int health;
    uint8_t landingBit;
    int offset;
    const char* sound;
};

// Falls onto the floor: the 320-unit ledge hurts in a hard landing, the 100-unit drop is only a
// dip; the impact is reconstructed from the last move, which the floor cut short.
TEST_F(PlayerLandingTest, DropsOntoTheFloor) {
    Floor();
    const DropCase cases[] = {
        // Alone, dynamic protection takes 5% off the first hit: 25 x 0.95, truncated.
        {"320 units", 320.25f, false, 77, PLAYER_STATE_HARD_LANDING, -24, "land_hard"},
        {"320 units in multiplayer", 320.25f, true, 75, PLAYER_STATE_HARD_LANDING, -24, "land_hard"},
        {"100 units", 100.25f, true, 100, PLAYER_STATE_SOFT_LANDING, -8, "land_soft"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        playerDecls.sounds.clear();
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, c.height));
        ASSERT_NE(player, nullptr);
        player->inventory.armor = 0;   // the damage here is the body's alone
        ASSERT_TRUE(FallUntilGround(player));
        EXPECT_EQ(player->health, c.health);
        EXPECT_EQ(player->stateFlags & (PLAYER_STATE_HARD_LANDING | PLAYER_STATE_SOFT_LANDING), c.landingBit);
        EXPECT_EQ(player->landingOffset, c.offset);
        EXPECT_EQ(player->landingTime, gameLocal.gameTime);
        EXPECT_EQ(SoundsNamed(c.sound), 1);
        // The bits last one move; standing, nothing lands again.
        Frame(player);
        EXPECT_EQ(player->stateFlags & (PLAYER_STATE_HARD_LANDING | PLAYER_STATE_SOFT_LANDING), 0);
        EXPECT_EQ(player->health, c.health);
        delete player;
    }
}

TEST_F(PlayerLandingTest, ANoDamageFloorKeepsTheLandingButNotTheDamage) {
    Floor(NO_DAMAGE);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 320.25f));
    ASSERT_TRUE(FallUntilGround(player));
    EXPECT_EQ(player->health, 100);
    EXPECT_NE(player->stateFlags & PLAYER_STATE_HARD_LANDING, 0);
    EXPECT_EQ(player->landingOffset, -24);
    EXPECT_EQ(SoundsNamed("land_hard"), 1);
    EXPECT_EQ(SoundsNamed("land_hard_pain"), 1);
}

TEST_F(PlayerLandingTest, WithoutFallDamageNoLandingIsProcessed) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 320.25f));
    // The spawn looks up its own sounds (the armour hit); the landing asks for none.
    const size_t spawnSounds = playerDecls.sounds.size();
    player->ProcessEvent(&EV_AllowFallDamage, 0);
    EXPECT_NE(player->thirdFlags & PLAYER_THIRD_NO_FALL_DAMAGE, 0);
    ASSERT_TRUE(FallUntilGround(player));
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(player->stateFlags & (PLAYER_STATE_HARD_LANDING | PLAYER_STATE_SOFT_LANDING), 0);
    EXPECT_EQ(player->landingOffset, 0);
    EXPECT_EQ(playerDecls.sounds.size(), spawnSounds);

    player->ProcessEvent(&EV_AllowFallDamage, 1);
    EXPECT_EQ(player->thirdFlags & PLAYER_THIRD_NO_FALL_DAMAGE, 0);
    player->physicsObj.PlaceOrigin(hxVec3(0, 0, 320.25f));
    ASSERT_TRUE(FallUntilGround(player));
    // The hard landing's 25, less the 5% of dynamic protection outside a match.
    EXPECT_EQ(player->health, 77);
}

TEST_F(PlayerLandingTest, TheFallDeltasComeFromTheDefinition) {
    Floor();
    gameLocal.spawnArgs.Set("hard_fall_delta", "0");
    gameLocal.spawnArgs.Set("soft_fall_delta", "60");
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 320.25f));
    EXPECT_EQ(player->fatalFallDelta, 65.0f);
    EXPECT_EQ(player->noFallDelta, 7.0f);
    // Delta 51.2: the hard band is off and the soft one starts above it.
    ASSERT_TRUE(FallUntilGround(player));
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(player->landingOffset, -8);
}

struct FlagCase {
    const char* what;
    int influence;
    bool hurtJustNow;
    bool onGround;
    float xySpeed;
    hxVec3 velocity;
    int forward;
    int right;
    uint8_t directions;
};

TEST_F(PlayerLandingTest, MovementFlagsFollowTheCommandOrTheBody) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    const FlagCase cases[] = {
        {"forward and left", 0, false, true, 100.0f, hxVec3(100, 0, 0), 127, -127,
         PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_STRAFE_LEFT},
        {"back and right", 0, false, true, 100.0f, hxVec3(-100, 0, 0), -127, 127,
         PLAYER_MOVEMENT_BACKWARD | PLAYER_MOVEMENT_STRAFE_RIGHT},
        {"too slow", 0, false, true, 5.0f, hxVec3(5, 0, 0), 127, 0, 0},
        {"in the air", 0, false, false, 100.0f, hxVec3(100, 0, 0), 127, 0, 0},
        {"under influence", 1, false, true, 100.0f, hxVec3(100, 0, 0), 127, 0, 0},
        {"knocked back pressing forward", 0, true, true, 100.0f, hxVec3(-100, 30, 0), 127, 0,
         PLAYER_MOVEMENT_BACKWARD | PLAYER_MOVEMENT_STRAFE_LEFT},
        {"knocked back in the air", 0, true, false, 100.0f, hxVec3(-100, 0, 0), 127, 0, 0},
        {"knocked slowly", 0, true, true, 100.0f, hxVec3(20, 0, 0), -127, 0, 0},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        player->influenceLevel = c.influence;
        player->lastDamageTime = c.hurtJustNow ? gameLocal.gameTime - 499 : gameLocal.gameTime - 500;
        SetPlayerFlag(player->stateFlags, PLAYER_STATE_ON_GROUND, c.onGround);
        player->xySpeed = c.xySpeed;
        player->physicsObj.AssignLinearVelocity(c.velocity);
        player->usercmd.forwardmove = int8_t(c.forward);
        player->usercmd.rightmove = int8_t(c.right);
        player->movementFlags = PLAYER_MOVEMENT_DIRECTIONS | PLAYER_MOVEMENT_CROUCHED;
        player->UpdateMovementFlags();
        EXPECT_EQ(player->movementFlags & PLAYER_MOVEMENT_DIRECTIONS, c.directions);
        EXPECT_NE(player->movementFlags & PLAYER_MOVEMENT_CROUCHED, 0);   // not a direction bit
        EXPECT_NE(player->stateFlags & PLAYER_STATE_RUN, 0);
        EXPECT_EQ(player->stateFlags & PLAYER_STATE_DEAD, 0);
    }
    player->health = 0;
    player->UpdateMovementFlags();
    EXPECT_NE(player->stateFlags & PLAYER_STATE_DEAD, 0);
}

}  // namespace
