// The player's lives: the low-skill health floor, a map without weapons, the spawn effect at
// most once a second, where a spectator and a player are placed, a spectator leaving the player
// it follows at most once in 500 ms, and the match's respawn check.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "matchmod/script/Event.h"
#include "tests/support/AFFigures.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestSkeleton.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture shared by these tests. They write straight into global game state, so SetUp and TearDown
// bracket each test: the base fixture comes up first and goes down last, and what a test changed
// in the skill, the world entity and the client count is put back in between.
class PlayerSpawnTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A low ceiling over one corner of the floor, away from where the other tests stand.
        Floor(cmtest::SOLID, {{hxVec3(-700, -100, 80), hxVec3(-500, 100, 96)}});
        // Read after the base SetUp, so TearDown returns to the fixture's own count and not to one
        // raised by InPlay.
        savedNumClients = gameLocal.numClients;
    }
    void TearDown() override {
        // The skill goes back to the fixed value 1, whatever a test's last case left in it. This
        // has to happen here because a failed ASSERT leaves the test body early.
        g_skill.SetInteger(1);
        gameLocal.world = savedWorld;
        gameLocal.numClients = savedNumClients;
        PlayerFixture::TearDown();
    }
    // Becomes the world entity for the test, with the keys.
    void World(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        // Call this at most once in a test: a second call would save the first call's entity as
        // the world, and TearDown would then put that one back.
        savedWorld = gameLocal.world;
        gameLocal.world = Spawn<hxStaticEntity>(pairs);
    }
    // A match server's player of the slot, put into play (no spawn spots: it stays put).
    hxPlayer* InPlay(int slot, const hxVec3& origin) {
        // The match flags must be set before the spawn, because the player reads them while
        // spawning. They stay set when this returns, so later spawns in the same test are match
        // spawns too.
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        hxPlayer* player = SpawnPlayer(origin, slot);
        // A failed spawn is handed on as null. Callers check it with ASSERT_NE, which ends their
        // test before the pointer is used.
        if (player == nullptr) return nullptr;
        // A match spawn leaves the player spectating, hidden and waiting to respawn. This clears
        // the first of these by hand and nothing else, so a test that needs a full life calls
        // SpawnAt afterwards.
        player->spectating = false;
        // The count is raised and never lowered, so slots may be filled in any order: slot 1 first
        // makes it at least 2, and slot 0 after that leaves it alone.
        if (gameLocal.numClients <= slot) gameLocal.numClients = slot + 1;
        return player;
    }

    hxEntity* savedWorld = nullptr;
    int savedNumClients = 0;
};

}  // namespace

// Spawns one player per row and reads the health it starts with. At skill 0 and 1 a health below
// 25 is lifted to 25, so "10" and "24" both give 25; at skill 2 the "10" stays 10. Values of 25
// and above pass unchanged.
TEST_F(PlayerSpawnTest, LowSkillRaisesALowHealthOutsideAMatch) {
    struct Case {
        int skill;
        const char* health;
        int expected;
    };
    const Case cases[] = {{1, "10", 25}, {0, "24", 25}, {2, "10", 10}, {1, "40", 40}, {1, "25", 25}};
    for (const Case& c : cases) {
        g_skill.SetInteger(c.skill);
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"health", c.health}});
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->health, c.expected) << "skill " << c.skill << " health " << c.health;
        EXPECT_FALSE(player->spectating);
        // The rows all spawn into slot 0, so each player has to go before the next one comes.
        delete player;
    }
}

TEST_F(PlayerSpawnTest, AMapWithoutWeaponsAsksOnlyForTheBlasterSlot) {
    World({{"no_Weapons", "1"}});
    // Slot 0 holds a weapon, but not the blaster. On a map without weapons that counts as nothing
    // to ask for, so the ideal weapon stays at -1.
    hxPlayer* none = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"def_weapon0", "weapon_gauntlet"}});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->idealWeapon, -1);
    EXPECT_TRUE(none->weaponsDisabled);
    EXPECT_FALSE(none->weaponEnabled);
    delete none;

    // Two slots carry the blaster, 3 and 5, with another weapon in slot 1. The expected 3 shows
    // that slots are matched by weapon class and that the lowest match wins.
    hxPlayer* blaster = Spawn<hxPlayer>(
        {{"spawn_entnum", "0"}, {"def_weapon1", "weapon_gauntlet"}, {"def_weapon3", "weapon_blaster"}, {"def_weapon5", "weapon_blaster"}});
    ASSERT_NE(blaster, nullptr);
    EXPECT_EQ(blaster->idealWeapon, 3);
    delete blaster;

    // The same world entity is switched back to allowing weapons, so the next spawn differs from
    // the first two by the map's key. A value of "0" must count the same as having no key.
    gameLocal.world->spawnArgs.Set("no_Weapons", "0");
    hxPlayer* armed = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(armed, nullptr);
    EXPECT_FALSE(armed->weaponsDisabled);
    EXPECT_TRUE(armed->weaponEnabled);
    delete armed;
}

TEST_F(PlayerSpawnTest, AClientsCopyOfAMatchPlayerStartsAmongTheSpectatorsToo) {
    // Until the server tells of a switch the copy looks on: it neither falls nor shows a body.
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "3"}});
    // Client mode covers just the spawn. It ends before the first ASSERT, which could return from
    // the test, and before the player is deleted.
    gameLocal.isClient = false;
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->spectating);
    EXPECT_TRUE(player->IsConcealed());
    delete player;
}

TEST_F(PlayerSpawnTest, TheBodyWeighsWhatItsMassKeySays) {
    // Both a missing mass and a mass of 0 give the default of 100, so a zero key never reaches the
    // physics as a weightless body.
    const struct {
        const char* mass;
        float expected;
    } cases[] = {{"250", 250.0f}, {"", 100.0f}, {"0", 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        // The empty string in the table stands for leaving the key out altogether, not for
        // spawning with an empty value.
        hxPlayer* player = c.mass[0] != '\0' ? Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"mass", c.mass}})
                                             : Spawn<hxPlayer>({{"spawn_entnum", "0"}});
        ASSERT_NE(player, nullptr);
        EXPECT_FLOAT_EQ(player->physicsObj.MassOf(), c.expected);
        delete player;
    }
}

// On a client the copy of a player in another arena than the local player's passes through.
TEST_F(PlayerSpawnTest, AClientsCopyOfAPlayerInAnotherInstanceIsNotSolid) {
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    // The local player has to exist before the others spawn, since their copies are compared with
    // its instance. It and the player in slot 1 carry no "instance" key and so share one; slot 2
    // is put into instance 1.
    hxPlayer* local = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(local, nullptr);
    hxPlayer* near = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    hxPlayer* elsewhere = Spawn<hxPlayer>({{"spawn_entnum", "2"}, {"instance", "1"}});
    gameLocal.isClient = false;
    ASSERT_NE(near, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    // The player in the same instance is the control: it is a client's copy too, so the empty
    // contents and the other clip mask below come from the instance and not from client mode.
    EXPECT_NE(near->physicsObj.ContentsOf(), 0);
    EXPECT_NE(near->physicsObj.ClipMaskOf(), 9);
    EXPECT_EQ(elsewhere->physicsObj.ContentsOf(), 0);
    EXPECT_EQ(elsewhere->physicsObj.ClipMaskOf(), 9);
    EXPECT_EQ(elsewhere->physicsObj.State().moveType, PLAYER_MOVE_SPECTATOR);
    delete elsewhere;
    delete near;
    delete local;
}

TEST_F(PlayerSpawnTest, AMatchPlayerStartsAsASpectatorWaitingToRespawn) {
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0), 2);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->spectating);
    EXPECT_TRUE(player->respawnPending);
    // A spectator whose followed client is its own slot follows nobody; here that is slot 2 for
    // the player in slot 2.
    EXPECT_EQ(player->followedClient, 2);
    EXPECT_TRUE(player->IsConcealed());
    delete player;
}

TEST_F(PlayerSpawnTest, TwoSpawnsWithinASecondShowOneSpawnEffect) {
    hxPlayer* player = InPlay(0, hxVec3(0, 0, 0));
    ASSERT_NE(player, nullptr);
    // The clock moves only where the test sets it, so the effect times can be compared exactly. At
    // 999 ms after the first effect the stored time must not change; at 1001 ms it must.
    const int first = gameLocal.gameTime;
    player->SpawnAt(hxVec3(100, 0, 0), hxAngles(0, 90, 0));
    EXPECT_EQ(player->lastSpawnEffectTime, first);
    EXPECT_TRUE(player->HasStateBit(PLAYER_STATEBIT_TELEPORT_IN));

    gameLocal.gameTime = first + 999;
    player->SpawnAt(hxVec3(200, 0, 0), hxAngles(0, 0, 0));
    EXPECT_EQ(player->lastSpawnEffectTime, first);

    gameLocal.gameTime = first + 1001;
    player->SpawnAt(hxVec3(300, 0, 0), hxAngles(0, 0, 0));
    EXPECT_EQ(player->lastSpawnEffectTime, first + 1001);
    delete player;
}

// An actor spawns unpushable, a death makes the body so again, and each life at a spawn spot
// takes pushes: before, one death left every later life unpushable.
TEST_F(PlayerSpawnTest, OnlyALifeAtASpawnSpotIsPushedByDamage) {
    // The push does no damage, so it can be repeated without ending the life, while 500 damage
    // kills a player of 100 health in one hit. Both act along +y, so that axis of the velocity
    // tells whether a push took effect.
    decls.DefineEntity("damage_push", {{"damage", "0"}, {"knockback", "10"}});
    decls.DefineEntity("damage_kill", {{"damage", "500"}});
    hxPlayer* player = InPlay(0, hxVec3(0, 0, 0));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->HasFlag(EF_NOKNOCKBACK));
    // The second round is the one that matters: it starts from a body that a death has made
    // unpushable, and SpawnAt must clear the flag again.
    for (int life = 0; life < 2; life++) {
        SCOPED_TRACE(life);
        player->SpawnAt(hxVec3(0, 0, 0), hxAngles(0, 0, 0));
        EXPECT_FALSE(player->HasFlag(EF_NOKNOCKBACK));
        player->ReceiveDamage(nullptr, nullptr, hxVec3(0.0f, 1.0f, 0.0f), "damage_push", 1.0f, -1);
        EXPECT_GT(player->physicsObj.LinearVelocityOf().y, 0.0f);
        player->ReceiveDamage(nullptr, nullptr, hxVec3(0.0f, 1.0f, 0.0f), "damage_kill", 1.0f, -1);
        ASSERT_LE(player->health, 0);
        EXPECT_TRUE(player->HasFlag(EF_NOKNOCKBACK));
        // The earlier hits left the body moving along y. Without this reset the check for exactly
        // zero below would see that old speed instead of the effect of the last push.
        player->physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
        player->ReceiveDamage(nullptr, nullptr, hxVec3(0.0f, 1.0f, 0.0f), "damage_push", 1.0f, -1);
        EXPECT_EQ(player->physicsObj.LinearVelocityOf().y, 0.0f);
    }
    delete player;
}

TEST_F(PlayerSpawnTest, ASpawnForgetsTheLastPushSoTheWorldsKillsAreNobodysFrags) {
    hxPlayer* victim = InPlay(0, hxVec3(0, 0, 0));
    hxPlayer* pusher = InPlay(1, hxVec3(300, 0, 0));
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(pusher, nullptr);
    victim->ApplyImpulseAt(pusher, 0, victim->physicsObj.OriginOf(), hxVec3(0, 0, 10));
    // Confirms that the push was credited at all; otherwise the null after the respawn would prove
    // nothing.
    EXPECT_EQ(victim->ImpulseCreditNow(), pusher);
    victim->SpawnAt(hxVec3(100, 0, 0), hxAngles(0, 0, 0));
    EXPECT_EQ(victim->ImpulseCreditNow(), nullptr);
    delete pusher;
    delete victim;
}

// A spot dresses the player only with the keys it gives a value: an empty one (as a map's
// "def_head" "") leaves the player's own.
TEST_F(PlayerSpawnTest, ASpawnSpotCopiesOnlyTheKeysItGivesAValue) {
    gameLocal.isMultiplayer = true;
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->spectating);
    using Pairs = std::vector<std::pair<const char*, const char*>>;
    // The spot's keys do not all share the player's names: its "skin" lands in the player's
    // "spawn_skin" and its "spawn_model" in "model", while "def_head" keeps its name. In the
    // second row the skin is taken from the spot, but the empty "spawn_model" leaves "models/own".
    const struct {
        Pairs spot;
        const char* skin;
        const char* model;
        const char* head;
    } cases[] = {
        {{}, "skins/own", "models/own", "head_own"},
        {{{"skin", "skins/spot"}, {"spawn_model", ""}}, "skins/spot", "models/own", "head_own"},
        {{{"skin", ""}, {"spawn_model", "models/spot"}, {"def_head", ""}}, "skins/own", "models/spot", "head_own"},
        {{{"def_head", "head_spot"}}, "skins/own", "models/own", "head_spot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin + std::string(" ") + c.model + " " + c.head);
        // The player is reused for all rows, and a spot overwrites its keys, so its own values are
        // written afresh each time.
        player->spawnArgs.Set("spawn_skin", "skins/own");
        player->spawnArgs.Set("model", "models/own");
        player->spawnArgs.Set("def_head", "head_own");
        hxPlayerStart* spot = Spawn<hxPlayerStart>({{"origin", "100 0 0"}});
        ASSERT_NE(spot, nullptr);
        // The keys are set after the spot has spawned, so its own spawn sees the origin alone and
        // the player's selection is what reads them.
        for (const auto& [key, value] : c.spot) spot->spawnArgs.Set(key, value);
        // With this spot alone in the list the choice is forced, however spots are ranked.
        gameLocal.spawnSpots.Clear();
        gameLocal.spawnSpots.Append(spot);
        hxVec3 origin;
        hxAngles angles;
        EXPECT_TRUE(player->SelectInitialSpawnPoint(origin, angles));
        EXPECT_STREQ(player->spawnArgs.GetString("spawn_skin"), c.skin);
        EXPECT_STREQ(player->spawnArgs.GetString("model"), c.model);
        EXPECT_STREQ(player->spawnArgs.GetString("def_head"), c.head);
        // The list holds bare pointers, so it is emptied before the spot is deleted.
        gameLocal.spawnSpots.Clear();
        delete spot;
    }
    delete player;
}

TEST_F(PlayerSpawnTest, APlayerStandsAtTheOriginAndASpectatorFloatsAboveIt) {
    hxPlayer* player = InPlay(0, hxVec3(0, 0, 0));
    ASSERT_NE(player, nullptr);
    // Command angles are 16-bit turns: 65536 is a full circle, so 16384 is 90 degrees.
    player->usercmd.angles[1] = 16384;   // the command looks 90 degrees round
    player->respawnPending = true;
    player->SpawnAt(hxVec3(64, 32, 5), hxAngles(0, 45, 0));
    EXPECT_EQ(player->physicsObj.OriginOf(), hxVec3(64, 32, 5));
    EXPECT_FLOAT_EQ(player->viewAngles.yaw, 45.0f);
    EXPECT_FLOAT_EQ(player->spawnAngles.yaw, 45.0f);
    // The delta is what must be added to the command's angle to get the view: 45 - 90 = -45, so a
    // command still looking at 90 shows 45. Without it the view would snap back to where the mouse
    // pointed.
    EXPECT_FLOAT_EQ(player->deltaViewAngles.yaw, 45.0f - 90.0f);
    EXPECT_FALSE(player->respawnPending);
    EXPECT_FALSE(player->IsConcealed());
    EXPECT_EQ(player->health, 100);
    EXPECT_FALSE(player->spawning);

    player->spectating = true;
    player->respawnPending = true;
    player->SpawnAt(hxVec3(64, 32, 5), hxAngles(0, 45, 0));
    // The spectator starts from the same spot at z 5, raised by the standing height and 25 units
    // more, while the player above stood exactly at 5.
    EXPECT_FLOAT_EQ(player->physicsObj.OriginOf().z, 5.0f + pm_normalheight.FloatValue() + 25.0f);
    EXPECT_TRUE(player->respawnPending);   // a spectator's respawn is still due
    EXPECT_TRUE(player->IsConcealed());
    delete player;
}

TEST_F(PlayerSpawnTest, StoppingFollowingTwiceWithinHalfASecondMovesTheViewOnce) {
    hxPlayer* followed = InPlay(1, hxVec3(300, 0, 0));
    hxPlayer* spectator = InPlay(0, hxVec3(0, 0, 0));
    ASSERT_NE(followed, nullptr);
    ASSERT_NE(spectator, nullptr);
    // The roll of 5 is there to be dropped: the spectator takes over pitch 10 and yaw 70, but its
    // roll must be 0.
    followed->viewAngles = hxAngles(10, 70, 5);
    spectator->spectating = true;
    spectator->followedClient = 1;

    spectator->StopFollowing(false);
    // The free view begins at the followed player's eye height plus 25, measured from that
    // player's origin.
    const float above = pm_normalviewheight.FloatValue() + 25.0f;
    EXPECT_EQ(spectator->physicsObj.OriginOf(), hxVec3(300, 0, above));
    EXPECT_EQ(spectator->viewAngles, hxAngles(10, 70, 0));
    EXPECT_EQ(spectator->followedClient, 0);   // free view

    // Within 500 ms an unforced stop does nothing, even when following again.
    spectator->followedClient = 1;
    // The followed player moves away, so a stop that did take effect would show as a jump from x
    // 300 to x -300.
    followed->PlaceAt(hxVec3(-300, 0, 0));
    gameLocal.gameTime += 400;
    spectator->StopFollowing(false);
    EXPECT_EQ(spectator->physicsObj.OriginOf(), hxVec3(300, 0, above));
    EXPECT_EQ(spectator->followedClient, 1);

    // This makes exactly 500 ms since the first stop, and the stop works again: the limit itself
    // is already late enough. The refused call at 400 ms must not have restarted the wait.
    gameLocal.gameTime += 100;
    spectator->StopFollowing(false);
    EXPECT_EQ(spectator->physicsObj.OriginOf(), hxVec3(-300, 0, above));
    delete spectator;
    delete followed;
}

// Three players cover the choices. One waiting to respawn comes into play, one in play who wants
// to spectate is taken out, and one who is waiting but also wants to spectate stays out, so the
// wish to spectate outweighs a pending respawn.
TEST_F(PlayerSpawnTest, TheRespawnCheckMovesPlayersBetweenTheSpectatorsAndPlay) {
    hxPlayer* waiting = InPlay(0, hxVec3(0, 0, 0));
    hxPlayer* leaving = InPlay(1, hxVec3(100, 0, 0));
    hxPlayer* watching = InPlay(2, hxVec3(200, 0, 0));
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(leaving, nullptr);
    ASSERT_NE(watching, nullptr);
    waiting->spectating = true;
    waiting->respawnPending = true;
    leaving->wantSpectate = true;
    watching->spectating = true;
    watching->wantSpectate = true;
    watching->respawnPending = true;

    MatchUnderway(3);
    gameLocal.multiplayerGame.CheckRespawns();
    EXPECT_FALSE(waiting->spectating);
    EXPECT_TRUE(leaving->spectating);
    // Its own slot number again, so the player who left play starts with a free view.
    EXPECT_EQ(leaving->followedClient, 1);
    EXPECT_TRUE(watching->spectating);
    delete waiting;
    delete leaving;
    delete watching;
}

TEST_F(PlayerSpawnTest, AFreeViewLeavingAPlayerUnderACeilingStaysBelowIt) {
    // This x lies in the middle of the low ceiling that SetUp puts over -700 to -500, with its
    // underside at 80.
    hxPlayer* followed = InPlay(1, hxVec3(-600, 0, 0));
    hxPlayer* spectator = InPlay(0, hxVec3(0, 0, 0));
    ASSERT_NE(followed, nullptr);
    ASSERT_NE(spectator, nullptr);
    spectator->spectating = true;
    spectator->followedClient = 1;
    // A forced stop, so the half-second limit plays no part.
    spectator->StopFollowing(true);
    // The spectator's box is centred on its origin, so its top touches the ceiling when the origin
    // is half a box below 80. The half unit of tolerance leaves room for the gap a trace keeps
    // from a surface.
    const float half = pm_spectatebbox.FloatValue() * 0.5f;
    // Guards the test itself: if the height settings were lowered enough, the eye would fit under
    // the ceiling and the result would say nothing about the clamping.
    ASSERT_LT(80.0f, pm_normalviewheight.FloatValue() + 25.0f);   // the eye would be above the ceiling
    EXPECT_NEAR(spectator->physicsObj.OriginOf().z, 80.0f - half, 0.5f);
    EXPECT_FLOAT_EQ(spectator->physicsObj.OriginOf().x, -600.0f);
    delete spectator;
    delete followed;
}

// A spawned player has its combat model, but shots hit its body box: the combat model stays out of
// the clip world (switched off too in a match), also in the life after a death that dropped it.
TEST_F(PlayerSpawnTest, APlayerSpawnsWithTheBoxesShotsHit) {
    hxPlayer* single = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single->combatModel, nullptr);
    EXPECT_EQ(single->combatModel->contents, CONTENTS_RENDERMODEL_CLIP);
    EXPECT_FALSE(single->disableCombatModel);
    EXPECT_FALSE(single->combatModel->IsLinked());
    Frame(single);
    EXPECT_EQ(single->physicsObj.ContentsOf(), 257);
    delete single;

    hxPlayer* player = InPlay(1, hxVec3(0, 0, 1));
    ASSERT_NE(player, nullptr);
    player->SpawnAt(hxVec3(0, 0, 1), hxAngles(0, 0, 0));
    ASSERT_NE(player->combatModel, nullptr);
    EXPECT_TRUE(player->disableCombatModel);
    EXPECT_FALSE(player->combatModel->IsLinked());
    Frame(player);
    EXPECT_EQ(player->physicsObj.ContentsOf(), 257);

    // Sets up a death whose removal time has already passed once the clock moves on by 10.
    // UpdateDeathSkin then empties the combat model's contents but keeps the object, which is why
    // the next line can still read it.
    player->health = 0;
    player->combatModelRemovalTime = 1;
    gameLocal.gameTime += 10;
    player->UpdateDeathSkin(false);
    EXPECT_EQ(player->combatModel->contents, 0);
    player->health = 100;
    player->SpawnAt(hxVec3(0, 0, 1), hxAngles(0, 0, 0));
    Frame(player);
    // The body's contents must match those of the first life, although the combat model was
    // dropped in between.
    EXPECT_EQ(player->physicsObj.ContentsOf(), 257);
    delete player;
}

// A box axis left over from before (a restore, a script) does not survive a new life: the gravity
// is the same, so only the spawn's own alignment puts the box upright again.
TEST_F(PlayerSpawnTest, ARespawnLinksTheBoxAlongGravity) {
    // Reaches a protected member without changing the class. Naming it through a derived struct
    // satisfies the access rule, and the result is a pointer to a member of the base, so it can be
    // applied to any hxPhysics_Actor. No ActorAxis object is ever made.
    struct ActorAxis : hxPhysics_Actor {
        static hxMat3 hxPhysics_Actor::*Field() { return &ActorAxis::clipModelAxis; }
    };
    hxPlayer* player = InPlay(0, hxVec3(0, 0, 1));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->physicsObj.GravityDirection(), hxVec3(0.0f, 0.0f, -1.0f));
    const hxMat3 tilted = hxAngles(30.0f, 0.0f, 0.0f).ToMat3();
    player->physicsObj.*ActorAxis::Field() = tilted;
    // Writing the field alone does not move the box; setting the clip model again links it with
    // the tilted axis. The assertion after it proves the tilt is really there before the respawn.
    player->physicsObj.SetClipModel(player->physicsObj.ClipModelAt(), 1.0f, 0, false);
    ASSERT_EQ(player->physicsObj.AxisOf(), tilted);

    player->SpawnAt(hxVec3(0, 0, 1), hxAngles(0, 0, 0));
    EXPECT_EQ(player->physicsObj.GravityAxis(), hxMat3::IDENTITY);
    EXPECT_EQ(player->physicsObj.AxisOf(), hxMat3::IDENTITY);
    delete player;
}

// Each body joint the definition names must be in the model; the neck falls back to "neckcontrol".
TEST_F(PlayerSpawnTest, EachBodyJointMustBeInTheModel) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    hxTestSkeleton skeleton({{"origin"}, {"Hips", 0}, {"Chest", 1}, {"Head", 2}, {"neckcontrol", 2}});
    hxAnimator* animator = player->AnimatorOf();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(skeleton.Bind(*animator), nullptr);
    player->spawnArgs.Set("joint_hips", "Hips");
    player->spawnArgs.Set("joint_chest", "Chest");
    player->spawnArgs.Set("joint_head", "Head");
    // With the key gone the neck has to come from the fallback joint, which the skeleton above
    // provides.
    player->spawnArgs.Delete("joint_neckLean");
    player->Init();
    EXPECT_EQ(player->hipsJoint, animator->FindJoint("Hips"));
    EXPECT_EQ(player->chestJoint, animator->FindJoint("Chest"));
    EXPECT_EQ(player->headJoint, animator->FindJoint("Head"));
    EXPECT_EQ(player->neckJoint, animator->FindJoint("neckcontrol"));

    const struct {
        const char* key;
        // The key that is set and the key named in the message differ for the neck: a bad
        // "joint_neckLean" is reported as "joint_neck".
        const char* errorKey;
    } cases[] = {{"joint_hips", "joint_hips"},
                 {"joint_chest", "joint_chest"},
                 {"joint_head", "joint_head"},
                 {"joint_neckLean", "joint_neck"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A full copy, put back after the throw, so each row has exactly one bad joint and the
        // message can be tied to it.
        const hxDict kept = player->spawnArgs;
        player->spawnArgs.Set(c.key, "Pelvis");
        TestCommon().Clear();
        EXPECT_THROW(player->Init(), hxException);
        EXPECT_EQ(TestCommon().LastErrorText(),
                  std::string("Joint 'Pelvis' not found for '") + c.errorKey + "' on '" + player->name.Text() + "'");
        player->spawnArgs = kept;
    }
    // The skeleton is local to this test, so the animator lets go of its model before the player
    // is destroyed.
    animator->BindModelDef(nullptr);
    delete player;
}

// Outside a match the head is an entity of its own on the body's head joint. A map clear keeps
// the player's slot, so it keeps the head too: set up directly and at a new life alike.
TEST_F(PlayerSpawnTest, ASinglePlayersHeadIsKeptThroughAMapClear) {
    // Two definitions, so that the class name shows whether the head came from this row's set-up
    // or was left from the row before.
    decls.DefineEntity("head_plain", {{"spawnclass", "hxAFAttachment"}});
    decls.DefineEntity("head_other", {{"spawnclass", "hxAFAttachment"}});
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    hxTestSkeleton skeleton({{"origin"}, {"Hips", 0}, {"Head", 1}});
    hxAnimator* animator = player->AnimatorOf();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(skeleton.Bind(*animator), nullptr);
    player->spawnArgs.Set("joint_head", "Head");
    const struct {
        const char* what;
        const char* def;
        void (*setUp)(hxPlayer*, const char*);
    } cases[] = {
        {"set-up", "head_plain", [](hxPlayer* p, const char* def) { p->SetupHead(def, hxVec3(0, 0, 0)); }},
        {"new life", "head_other",
         [](hxPlayer* p, const char* def) {
             p->spawnArgs.Set("def_head", def);
             p->SetLifeModel();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous row's head, and any the spawn made; deleting null does nothing. The
        // handle is then reset so that the set-up starts without a head.
        delete player->head.GetEntity();
        player->head = hxEntityHandle();
        c.setUp(player, c.def);
        hxEntity* head = player->head.GetEntity();
        ASSERT_NE(head, nullptr);
        EXPECT_STREQ(head->spawnArgs.GetString("classname"), c.def);
        EXPECT_EQ(head->AttachMaster(), player);
        // The head must not take up a client's slot, as those numbers are reserved for players.
        EXPECT_GE(head->entityNumber, MAX_CLIENTS);
        EXPECT_TRUE(head->HasFlag(EF_KEEP_ON_CLEAR));
        // Drawn as the body is: not in the player's own view, no shadow on itself.
        EXPECT_EQ(head->renderEntity.viewSelectors[VIEW_SUPPRESS_SURFACE], player->entityNumber + 1);
        EXPECT_TRUE(head->renderEntity.noSelfShadow);
    }
    animator->BindModelDef(nullptr);
    delete player;
}

// A body that died in its figure and respawns straight into play (no spectating between) leaves
// the figure behind: its own physics move it again, and the next death can start a new figure.
TEST_F(PlayerSpawnTest, ARespawnStopsTheFigureTheLastLifeDiedIn) {
    hxPlayer* player = InPlay(0, hxVec3(0, 0, 1));
    ASSERT_NE(player, nullptr);
    // Builds a one-body figure by hand, and the assertion on IsActiveAF makes sure it was running
    // before the respawn has to stop it.
    player->GetAF()->AddBodyOnJoint(BoxBody("body", hxVec3(0, 0, 20)), -1);
    ASSERT_TRUE(player->GetAF()->LoadAssembled(player, "ragdoll"));
    player->GetAF()->Activate();
    ASSERT_TRUE(player->IsActiveAF());
    player->health = 0;
    player->SpawnAt(hxVec3(64, 0, 1), hxAngles(0, 0, 0));
    EXPECT_FALSE(player->IsActiveAF());
    // The entity's physics pointer must lead back to the player's own object; otherwise the
    // stopped figure would still decide where the player is.
    EXPECT_EQ(player->physics, &player->physicsObj);
    delete player;
}

// Outside a match a new player joins its team's actors, lets the map's "devmap" entity fire its
// targets when the map was started with "devmap", and takes new objectives five seconds on.
TEST_F(PlayerSpawnTest, AFirstSpawnJoinsTheTeamFiresTheDevmapEntityAndLaterTakesObjectives) {
    hxStaticEntity* plate = Spawn<hxStaticEntity>({{"name", "plate"}});
    ASSERT_NE(plate, nullptr);
    // The gui serves as a probe: activating the plate stamps it with the game time, so 2000 there
    // shows that the devmap entity fired its target when the player spawned.
    hxStateGui gui;
    plate->renderEntity.guis[1] = &gui;
    ASSERT_NE(Spawn<hxStaticEntity>({{"name", "devmap"}, {"target", "plate"}}), nullptr);
    // Runs the events the spawns have queued before the clock is set and the player arrives, so
    // the devmap entity is ready when it is fired.
    hxEvent::ServiceEvents();
    gameLocal.serverInfo.Set("devmap", "1");
    gameLocal.gameTime = 2000;
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(gui.stateTime, 2000);
    EXPECT_TRUE(player->teamNode.InList());
    EXPECT_TRUE(player->objectivesEnabled);
    EXPECT_FALSE(player->newObjectivesAllowed);
    // 2000 + 5000: the event that allows new objectives is due exactly now, and servicing the
    // queue delivers it.
    gameLocal.gameTime = 7000;
    hxEvent::ServiceEvents();
    EXPECT_TRUE(player->newObjectivesAllowed);
    gameLocal.serverInfo.Delete("devmap");
    // The gui lives on this function's stack while the plate stays in the game, so the plate must
    // not keep its address.
    plate->renderEntity.guis[1] = nullptr;
    delete player;
}

TEST_F(PlayerSpawnTest, AFirstSpawnStripsTheAnimationsTravelAndPricesFromItsCostTable) {
    // The price table is looked up during the first spawn, so it has to be defined before the
    // player.
    decls.DefineEntity("ItemCostConstants", {{"weapon_shotgun", "50"}});
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->AnimatorOf()->StripsOriginOffset());
    ASSERT_NE(player->itemCostConstants, nullptr);
    EXPECT_STREQ(player->itemCostConstants->GetString("weapon_shotgun"), "50");
    EXPECT_EQ(player->tourneyStatus, 0);
    EXPECT_EQ(player->respawnWeapon, player->currentWeapon);
    EXPECT_EQ(player->buyCarryOver, 0);
    delete player;
}

// A life that starts above its limits waits a second before the decay takes its first point.
TEST_F(PlayerSpawnTest, ALifeAboveItsLimitsDecaysFromASecondAfterTheSpawn) {
    // Both limits are 100, and only a value above its limit starts a decay: 150 health with 20
    // armor sets the health pulse alone, and 100 with 100 sets neither.
    const struct {
        const char* health;
        const char* armor;
        bool healthPulse;
        bool armorPulse;
    } cases[] = {{"150", "20", true, false}, {"80", "150", false, true}, {"150", "150", true, true}, {"100", "100", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.health) + " " + c.armor);
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"health", c.health}, {"armor", c.armor}});
        ASSERT_NE(player, nullptr);
        // The first spawn may already have set the pulses, so they are zeroed and a time found
        // later must come from SpawnAt.
        player->nextHealthPulse = 0;
        player->nextArmorPulse = 0;
        const int now = gameLocal.gameTime;
        player->SpawnAt(hxVec3(0, 0, 1), hxAngles(0, 0, 0));
        EXPECT_EQ(player->nextHealthPulse, c.healthPulse ? now + 1000 : 0);
        EXPECT_EQ(player->nextArmorPulse, c.armorPulse ? now + 1000 : 0);
        delete player;
    }
}

TEST_F(PlayerSpawnTest, ANewLifeForgetsTheLastLifesFocusInfluenceAndEffects) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = soundSystem;
    // The global sound system is swapped for a recorder on the stack. It has to be put back before
    // the function ends, or the pointer would outlive its object.
    soundSystem = &sound;
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    hxStaticEntity* thing = Spawn<hxStaticEntity>();
    ASSERT_NE(thing, nullptr);
    hxStateGui panel;
    // Each field gets a value unlike the one expected after Init, so a field that Init skips fails
    // its check. That is why undying is flipped instead of set, and legsWereOnGround starts false.
    player->godmodeDamage = 40;
    player->undying = !player->undying;
    player->fixedFov = 60.0f;
    player->influenceRadius = 128.0f;
    player->influenceEntity.Set(thing);
    player->influenceMaterial = declManager->FindMaterial(NO_DAMAGE, false);
    player->focusEndTime = 5000;
    player->focusGui = &panel;
    player->focusType = hxPlayer::FOCUS_USABLE;
    player->focusEntity.Set(thing);
    player->bracketGui = &panel;
    player->bracketFadeEndTime = 5000;
    player->talkPartner.Set(thing);
    player->talkCursor = true;
    player->lightningEffectTime = 900;
    player->lightningEffectCount = 3;
    player->painTime = 9000;
    player->painDebounceTime = 9500;   // a hard landing's, left by the last life
    player->lastKnownWeaponMask = 0x6;
    player->forcedReady = true;
    player->tipShown = true;
    player->objectiveShown = true;
    player->suddenDeathQualified = true;
    player->lastSnapshotSequenceRead = 77;
    player->aimedClient = 4;
    player->emote = 3;
    player->crawlEffectTime = 7000;
    player->crawlEffectKind = 2;
    player->legsHoldFrame = 12;
    player->legsWereOnGround = false;
    player->idealLegsYaw = 45.0f;
    player->vehicleCameraDistance = 0.5f;
    player->hasteEffect.SetSpawnId(0x10001);
    player->flagEffect.SetSpawnId(0x10002);
    player->arenaPowerupEffect.SetSpawnId(0x10003);
    // Forgets the sounds of the first spawn, so the fade found below was started by Init.
    sound.calls.clear();

    player->Init();
    EXPECT_EQ(player->godmodeDamage, 0);
    EXPECT_EQ(player->undying, g_forceUndying.BoolValue());
    EXPECT_EQ(player->fixedFov, 0.0f);
    EXPECT_EQ(player->influenceRadius, 0.0f);
    EXPECT_EQ(player->influenceEntity.GetEntity(), nullptr);
    EXPECT_EQ(player->influenceMaterial, nullptr);
    EXPECT_EQ(player->focusEndTime, 0);
    EXPECT_EQ(player->focusGui, nullptr);
    EXPECT_EQ(player->focusType, 0);
    EXPECT_EQ(player->focusEntity.GetEntity(), nullptr);
    EXPECT_EQ(player->bracketGui, nullptr);
    EXPECT_EQ(player->bracketFadeEndTime, 0);
    EXPECT_EQ(player->talkPartner.GetEntity(), nullptr);
    EXPECT_FALSE(player->talkCursor);
    EXPECT_EQ(player->lightningEffectTime, 0);
    EXPECT_EQ(player->lightningEffectCount, 0);
    EXPECT_EQ(player->painTime, 0);
    EXPECT_EQ(player->painDebounceTime, 0);
    EXPECT_EQ(player->lastKnownWeaponMask, 0);
    EXPECT_FALSE(player->forcedReady);
    EXPECT_FALSE(player->tipShown);
    EXPECT_FALSE(player->objectiveShown);
    EXPECT_FALSE(player->suddenDeathQualified);
    EXPECT_EQ(player->lastSnapshotSequenceRead, 0);
    // No target is -1 and not 0, because 0 is a valid client slot.
    EXPECT_EQ(player->aimedClient, -1);
    EXPECT_EQ(player->emote, 0);
    EXPECT_EQ(player->crawlEffectTime, 0);
    EXPECT_EQ(player->crawlEffectKind, 0);
    EXPECT_EQ(player->legsHoldFrame, 0);
    EXPECT_TRUE(player->legsWereOnGround);
    EXPECT_EQ(player->idealLegsYaw, 0.0f);
    EXPECT_EQ(player->vehicleCameraDistance, 0.0f);
    EXPECT_EQ(player->hasteEffect.GetSpawnId(), 0);
    EXPECT_EQ(player->flagEffect.GetSpawnId(), 0);
    EXPECT_EQ(player->arenaPowerupEffect.GetSpawnId(), 0);
    // A fade of the game's sounds that the last life started ends at once.
    EXPECT_NE(std::find(sound.calls.begin(), sound.calls.end(), "fade 1 0 0 0"), sound.calls.end());
    soundSystem = savedSound;
    delete player;
}

// The definition's weapon list is given as any weapon is: a map without weapons lets only the
// fists through, and a class no slot carries is warned of.
TEST_F(PlayerSpawnTest, TheDefinitionsWeaponsAreGivenUnderTheMapsRules) {
    World({{"no_Weapons", "1"}});
    // The weapons field has one bit per slot: fists in slot 0 give 0x1, the blaster in slot 2
    // gives 0x4, both give 0x5. In the last row the unknown class is warned of and skipped, and
    // the blaster before it is still given.
    const struct {
        const char* noWeapons;
        const char* list;
        int32_t weapons;
        bool warns;
    } cases[] = {
        {"1", "weapon_fists,weapon_blaster", 0x1, false},
        {"0", "weapon_fists,weapon_blaster", 0x5, false},
        {"0", "weapon_blaster,weapon_nothing", 0x4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.noWeapons) + " " + c.list);
        // Set before the spawn, which already gives the list under the map's rule; the explicit
        // Init then gives it anew and must arrive at the same mask.
        gameLocal.world->spawnArgs.Set("no_Weapons", c.noWeapons);
        TestCommon().Clear();
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"},
                                            {"def_weapon0", "weapon_fists"},
                                            {"def_weapon2", "weapon_blaster"},
                                            {"weapon", c.list}});
        ASSERT_NE(player, nullptr);
        player->Init();
        EXPECT_EQ(player->inventory.weapons, c.weapons);
        EXPECT_EQ(player->currentWeapon, -1);
        bool warned = false;
        for (const std::string& w : TestCommon().warnings) warned |= w.find("Unknown weapon 'weapon_nothing'") != std::string::npos;
        EXPECT_EQ(warned, c.warns);
        delete player;
    }
}

// The player this machine views gets its cursor opened with its HUD.
TEST_F(PlayerSpawnTest, TheLocalPlayersCursorIsActivatedAtSpawn) {
    gameLocal.gameTime = 2500;
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"cursor", "guis/cursor.gui"}});
    ASSERT_NE(player, nullptr);
    hxStateGui* cursor = guis.Gui("guis/cursor.gui");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(player->CursorGui(), cursor);
    EXPECT_NE(std::find(cursor->activationLog.begin(), cursor->activationLog.end(), "on 2500"),
              cursor->activationLog.end());
    EXPECT_EQ(player->temporaryGui, nullptr);
    delete player;
}

// The match HUD's notices go with the life unless the match is in warmup or sudden death, or
// the game state keeps the main notice into the play.
TEST_F(PlayerSpawnTest, ANewLifeClearsTheMatchNoticesOutsideTheCountdownAndSuddenDeath) {
    MatchUnderway(1);
    gameLocal.localClientNum = 0;
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    player->mpHud = uiManager->LookupGui("guis/mphud.gui", true, true, false);
    hxStateGui* hud = guis.Gui("guis/mphud.gui");
    ASSERT_NE(hud, nullptr);
    // The notices are cleared in one row alone: normal play without the keep flag. In warmup and
    // sudden death they stay whether or not the flag is set.
    const struct {
        int state;
        bool keepFlag;
        bool cleared;
    } cases[] = {{GAMESTATE_GAMEON, false, true},       {GAMESTATE_GAMEON, true, false},       {GAMESTATE_WARMUP, false, false},
                 {GAMESTATE_WARMUP, true, false},        {GAMESTATE_SUDDENDEATH, false, false}, {GAMESTATE_SUDDENDEATH, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.keepFlag ? " kept" : ""));
        gameLocal.multiplayerGame.GameState()->currentState = c.state;
        player->keepMainNotice = c.keepFlag;
        hud->state.Set("main_notice_text", "Round two");
        hud->state.Set("frag_notice_text", "You fragged Yuri");
        // Emptied for each row so that the "aim_fade" event must come from this Init. It is
        // expected in all rows, cleared notices or not.
        hud->namedEvents.clear();
        player->Init();
        EXPECT_STREQ(hud->state.GetString("main_notice_text"), c.cleared ? "" : "Round two");
        EXPECT_STREQ(hud->state.GetString("frag_notice_text"), c.cleared ? "" : "You fragged Yuri");
        EXPECT_NE(std::find(hud->namedEvents.begin(), hud->namedEvents.end(), "aim_fade"), hud->namedEvents.end());
    }
    // The HUD was lent to the player by hand, so it is taken away again before the player is
    // deleted.
    player->mpHud = nullptr;
    delete player;
}
