// A player's death in a match: when the body gibs, who gets the frag and with which method (push
// credit, telefrag), the respawn window of "respawn_delay" at death and after a delayed suicide,
// the frame update's respawn with the attack button or by itself, and the suicide forms.
#include "matchmod/game/GameCvars.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

constexpr int BUTTON_ATTACK = 0x01;

// Fixture for deaths and their scores. The match in gameLocal is global, so the counts are cleared
// before and after each test, and tests that loop over cases and read absolute counts clear them
// again for each case.
class PlayerDeathTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.gameType = 1;
        gameLocal.multiplayerGame.ResetFrags();
        decls.DefineEntity("damage_hit", {{"damage", "10"}});
        decls.DefineEntity("damage_blast", {{"damage", "35"}});
        decls.DefineEntity("damage_fall", {{"damage", "1000"}});
        decls.DefineEntity("damage_suicide", {{"damage", "1000"}, {"noArmor", "1"}});
        decls.DefineEntity("damage_telefrag", {{"damage", "1000"}, {"telefrag", "1"}});
        decls.DefineEntity("weapon_test", {});
        // A powerup held at death is dropped as an item of its definition.
        decls.DefineEntity("powerup_types", {{"powerup_quad", "0"}});
        decls.DefineEntity("powerup_quad", {{"classname", "powerup_quad"}, {"spawnclass", "hxItemPowerup"}});
        // The frame update reads its buttons through this pointer, here from the fixture's own
        // array. TearDown sets it back to null before the array goes away with the fixture.
        gameLocal.frameUserCmds = cmds;
    }
    void TearDown() override {
        gameLocal.frameUserCmds = nullptr;
        gameLocal.multiplayerGame.ResetFrags();
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    hxPlayer* Player(int slot, int health = 100) {
        hxPlayer* player = SpawnPlayer(hxVec3(float(slot) * 100.0f, 0.0f, 0.0f), slot);
        if (player == nullptr) return nullptr;
        player->health = health;
        // Without armour the whole damage reaches the health, so the cases can work out the health
        // at death by plain subtraction.
        player->inventory.armor = 0;
        return player;
    }
    const hxMultiplayerGame& Match() const { return gameLocal.multiplayerGame; }

    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
};

// Each piece of a gibbed body counts its material's fade from the gibbing and fades out later.
TEST_F(PlayerDeathTest, GibPiecesTakeTheGibbingTimeAsTheirFadeReference) {
    decls.DefineEntity("gib_piece", {{"clipmodel", "simpletri"}});
    hxPlayer* player = Player(0);
    ASSERT_NE(player, nullptr);
    player->spawnArgs.Set("gib", "1");
    player->spawnArgs.Set("def_clientgib_a", "gib_piece");
    player->spawnArgs.Set("def_clientgib_b", "gib_piece");
    // The fade reference is kept in seconds: 3500 ms must appear as 3.5 in shader parameter 7 of
    // each piece.
    gameLocal.gameTime = 3500;
    player->GibBody(hxVec3(1.0f, 0.0f, 0.0f));
    int pieces = 0;
    hxLinkNode<wzClientEntity>& spawned = gameLocal.clientSpawnedEntities;
    // The list is a ring whose head is a node of its own, so the walk ends on coming back to the
    // head. Other client entities may be in it and are passed over by type before the cast.
    for (hxLinkNode<wzClientEntity>* node = spawned.Next(); node != &spawned; node = node->Next()) {
        wzClientEntity* entity = node->Owner();
        if (entity == nullptr || !entity->IsType(wzClientMoveable::Type)) continue;
        pieces++;
        EXPECT_TRUE(static_cast<wzClientMoveable*>(entity)->fading);
        EXPECT_FLOAT_EQ(static_cast<wzClientMoveable*>(entity)->renderEntity.shaderParms[7], 3.5f);
    }
    // Two "def_clientgib" keys make two pieces. The count also keeps the test from passing when
    // the loop finds no piece at all.
    EXPECT_EQ(pieces, 2);
}

TEST_F(PlayerDeathTest, ViolentDeathsAndQuadKillsMarkTheBodyForGibbing) {
    struct Case {
        const char* what;
        int health;
        const char* damage;
        bool self;
        bool quad;
        bool gibbed;
    };
    // A body gibs when the killing blow leaves the health below -20, whoever dealt it: 10 - 35 =
    // -25 does, 15 - 35 = -20 does not. A killer holding quad gibs the body at any health, here 10
    // - 10 = 0.
    const Case cases[] = {
        {"-25 by its own hand", 10, "damage_blast", true, false, true},
        {"-25 by another", 10, "damage_blast", false, false, true},
        {"0 by another", 10, "damage_hit", false, false, false},
        {"-20 is not below -20", 15, "damage_blast", false, false, false},
        {"0 by a quad holder", 10, "damage_hit", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.multiplayerGame.ResetFrags();
        hxPlayer* victim = Player(0, c.health);
        hxPlayer* other = Player(1);
        // Bit 0 is the quad powerup, matching the "0" that powerup_types gives it in SetUp.
        if (c.quad) other->inventory.powerups |= 1;
        other->currentWeapon = 2;
        hxPlayer* killer = c.self ? victim : other;
        victim->ReceiveDamage(killer, killer, hxVec3(1.0f, 0.0f, 0.0f), c.damage, 1.0f, -1);
        EXPECT_TRUE(victim->HasStateBit(PLAYER_STATEBIT_DEAD));
        EXPECT_EQ(victim->gibDeath, c.gibbed);
        if (c.self) {
            // A death by one's own hand leaves no last killer and counts as a suicide, without
            // touching the frags.
            EXPECT_EQ(victim->lastKiller.GetEntity(), nullptr);
            EXPECT_EQ(Match().suicides[0], 1);
            EXPECT_EQ(Match().frags[0], 0);
        } else {
            EXPECT_EQ(victim->lastKiller.GetEntity(), other);
            EXPECT_EQ(Match().frags[1], 1);
            EXPECT_EQ(Match().fragsByMethod[1][2], 1);   // the killer's weapon slot
        }
        EXPECT_EQ(Match().deaths[0], 1);
        delete other;
        delete victim;
    }
}

TEST_F(PlayerDeathTest, AWorldDeathSoonAfterAPushCreditsThePusher) {
    struct Case {
        const char* what;
        int after;
        int pusherFrags;
    };
    // The push is remembered for less than a second: at 800 ms the pusher gets the frag, at
    // exactly 1000 ms the credit has run out and the death is the victim's suicide. The credited
    // frag is filed under method 16, not under a weapon of the pusher.
    const Case cases[] = {
        {"800 ms after", 800, 1},
        {"1000 ms after", 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.multiplayerGame.ResetFrags();
        hxPlayer* victim = Player(0);
        hxPlayer* pusher = Player(1);
        victim->ApplyImpulseAt(pusher, 0, victim->physicsObj.OriginOf(), hxVec3(100.0f, 0.0f, 0.0f));
        gameLocal.gameTime += c.after;
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(0.0f, 0.0f, -1.0f), "damage_fall", 1.0f, -1);
        EXPECT_LE(victim->health, 0);
        EXPECT_EQ(Match().frags[1], c.pusherFrags);
        EXPECT_EQ(Match().fragsByMethod[1][16], c.pusherFrags);
        EXPECT_EQ(Match().suicides[0], 1 - c.pusherFrags);
        delete pusher;
        delete victim;
    }
}

TEST_F(PlayerDeathTest, ATelefragScoresMethod17EvenFromAProjectile) {
    struct Case {
        const char* what;
        const char* damage;
        int method;
    };
    // The attacker gets the frag, but the method comes from the inflictor, here weapon 3 of the
    // projectile. A "telefrag" definition overrides that with 17 and marks the victim as
    // telefragged.
    const Case cases[] = {
        {"telefrag", "damage_telefrag", 17},
        {"an ordinary hit: the projectile's weapon", "damage_fall", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.multiplayerGame.ResetFrags();
        hxPlayer* victim = Player(0);
        hxPlayer* killer = Player(1);
        hxProjectile* projectile = Spawn<hxProjectile>();
        ASSERT_NE(projectile, nullptr);
        projectile->statWeaponIndex = 3;
        projectile->owner.Set(killer);
        victim->ReceiveDamage(projectile, killer, hxVec3(1.0f, 0.0f, 0.0f), c.damage, 1.0f, -1);
        EXPECT_EQ(Match().fragsByMethod[1][c.method], 1);
        EXPECT_EQ(Match().lastFrag.method, c.method);
        EXPECT_EQ(Match().lastFrag.killer, 1);
        EXPECT_EQ(victim->telefragged, c.method == 17);
        delete projectile;
        delete killer;
        delete victim;
    }
}

TEST_F(PlayerDeathTest, TheRespawnWindowFollowsRespawnDelay) {
    struct Case {
        const char* what;
        const char* delay;
        bool suicide;   // KillSelf with a delayed respawn, else killed by another
        int64_t min;    // from now
        int64_t max;
    };
    // The window opens "respawn_delay" after the death and closes 10 seconds later: 2.5 gives 2500
    // and 12500 ms. A delayed suicide cuts the delay to whole seconds, so 2.5 counts as 2 and
    // gives 2000 and 12000.
    const Case cases[] = {
        {"2.5 at death", "2.5", false, 2500, 12500},
        {"2.5 after a delayed suicide: whole seconds", "2.5", true, 2000, 12000},
        {"past the int range", "1e12", false, INT32_MAX - 1000, INT32_MAX - 1000},
        {"past it the other way", "-1e12", false, int64_t(INT32_MIN), int64_t(INT32_MIN) + 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* victim = Player(0);
        hxPlayer* other = Player(1);
        victim->spawnArgs.Set("respawn_delay", c.delay);
        // The time is held in 64 bits so that adding an offset near the int limits cannot overflow
        // in the expectation itself before it is clamped.
        const int64_t now = gameLocal.gameTime;
        if (c.suicide) {
            victim->KillSelf(true, false);
            EXPECT_FALSE(victim->respawnPending);
        } else {
            victim->ReceiveDamage(other, other, hxVec3(1.0f, 0.0f, 0.0f), "damage_fall", 1.0f, -1);
        }
        EXPECT_LE(victim->health, 0);
        // The int-range cases saturate: the expectations are offsets from now clamped the same way.
        EXPECT_EQ(victim->minRespawnTime, std::clamp<int64_t>(now + c.min, INT32_MIN, INT32_MAX));
        EXPECT_EQ(victim->maxRespawnTime, std::clamp<int64_t>(now + c.max, INT32_MIN, INT32_MAX));
        delete other;
        delete victim;
    }
}

TEST_F(PlayerDeathTest, TheFrameUpdateAsksForTheRespawnWithAttackAfterTheFirstTimeOrAloneAfterTheSecond) {
    struct Case {
        const char* what;
        int wait;   // ms after death
        bool attack;
        bool pending;
    };
    // With a delay of 1.5 the window runs from 1500 to 11500 ms after death. At 1000 the attack
    // button is too early, at 2000 it brings the respawn and its absence does not, and at 12000
    // the respawn comes without it.
    const Case cases[] = {
        {"attack before the earliest respawn", 1000, true, false},
        {"attack after it", 2000, true, true},
        {"no attack after it", 2000, false, false},
        {"no attack after the latest", 12000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* victim = Player(0);
        victim->spawnArgs.Set("respawn_delay", "1.5");
        // A player back in play raises its first weapon.
        victim->spawnArgs.Set("def_weapon0", "weapon_test");
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_fall", 1.0f, -1);
        ASSERT_TRUE(victim->HasStateBit(PLAYER_STATEBIT_DEAD));
        // Cleared here so that only the frame update below can set it.
        victim->respawnPending = false;
        gameLocal.gameTime += c.wait;
        cmds[0].buttons = c.attack ? BUTTON_ATTACK : 0;
        victim->FrameUpdate();
        EXPECT_EQ(victim->respawnPending, c.pending);
        if (c.pending) {
            // The match puts a player with a respawn due back into play, healthy, at the spot.
            hxPlayerStart* spot = Spawn<hxPlayerStart>({{"origin", "300 0 0"}});
            ASSERT_NE(spot, nullptr);
            // The list holds just this one spot, so the respawn can only end at x = 300. It is
            // emptied again before the spot is deleted, so that no pointer to it stays behind.
            gameLocal.spawnSpots.Clear();
            gameLocal.spawnSpots.Append(spot);
            MatchUnderway(1);
            gameLocal.multiplayerGame.CheckRespawns();
            gameLocal.spawnSpots.Clear();
            EXPECT_NEAR(victim->physicsObj.OriginOf().x, 300.0f, 1.0f);
            delete spot;
            EXPECT_EQ(victim->health, 100);
            EXPECT_FALSE(victim->HasStateBit(PLAYER_STATEBIT_DEAD));
        }
        cmds[0] = hxUserCmd{};
        delete victim;
    }
}

TEST_F(PlayerDeathTest, SuicideKillsOnceAndTheSpectatorFormDoesNotKill) {
    hxPlayer* player = Player(0);
    // "damage_suicide" has no "noGod", so god mode would swallow it. KillSelf has to switch god
    // mode off before it deals the damage.
    player->godmode = true;
    player->inventory.armor = 100;
    player->KillSelf();
    EXPECT_LE(player->health, 0);
    EXPECT_FALSE(player->godmode);
    EXPECT_EQ(player->inventory.armor, 100);   // "noArmor"
    EXPECT_EQ(Match().suicides[0], 1);
    EXPECT_EQ(Match().lastFrag.killer, -1);
    EXPECT_EQ(Match().lastFrag.method, 16);
    // Dead already: nothing more.
    player->KillSelf();
    EXPECT_EQ(Match().deaths[0], 1);
    delete player;

    hxPlayer* leaving = Player(0);
    leaving->inventory.powerups = 1;
    // With the second argument true the player goes over to spectating without dying: the health
    // stays and the powerups are lost.
    leaving->KillSelf(true, true);
    EXPECT_EQ(leaving->health, 100);
    EXPECT_TRUE(leaving->spectating);
    EXPECT_TRUE(leaving->respawnPending);
    EXPECT_EQ(leaving->inventory.powerups, 0);
    // The one death is still that of the first player, who had the same slot; the counts were not
    // cleared in between.
    EXPECT_EQ(Match().deaths[0], 1);
    delete leaving;
}

TEST_F(PlayerDeathTest, ACorpseHitAgainOnlyGoesInPain) {
    hxPlayer* victim = Player(0);
    hxPlayer* killer = Player(1);
    // 10 scaled by 10 takes exactly 100, so the player dies at 0 and is not gibbed. The next hit
    // brings the body to -35, past the gib limit, which a living player would not survive whole.
    victim->ReceiveDamage(killer, killer, hxVec3(1.0f, 0.0f, 0.0f), "damage_hit", 10.0f, -1);
    ASSERT_TRUE(victim->HasStateBit(PLAYER_STATEBIT_DEAD));
    EXPECT_TRUE(victim->HasFlag(EF_NOKNOCKBACK));
    // The pain bit is cleared so that finding it set afterwards can be put down to the second hit.
    victim->SetStateBit(PLAYER_STATEBIT_PAIN, false);
    victim->ReceiveDamage(killer, killer, hxVec3(1.0f, 0.0f, 0.0f), "damage_blast", 1.0f, -1);
    EXPECT_EQ(victim->health, -35);
    EXPECT_TRUE(victim->HasStateBit(PLAYER_STATEBIT_PAIN));
    EXPECT_EQ(Match().frags[1], 1);
    EXPECT_FALSE(victim->gibDeath);   // the killing blow alone decides
    delete killer;
    delete victim;
}

}  // namespace
