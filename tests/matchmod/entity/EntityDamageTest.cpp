// Entity damage: health lost and its floor, pain and death, forwarding, the attacker's say in the
// amount, unknown definitions, the team rule, the explosion's line of sight and the push.
#include "collision/CollisionModel.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Notes what damage makes of it and, as an attacker, may change the amount.
class Victim : public hxEntity {
public:
    // Without this flag ReceiveDamage ends early, before the attacker is told, unless the damage
    // is forwarded elsewhere.
    Victim() { SetFlag(EF_TAKEDAMAGE, true); }
    // Called on the attacker, with the amount by reference, so the change reaches the victim: a
    // factor of 1 keeps it, 3 triples it and 0 cancels it.
    void NoteDamageDealt(hxEntity* victim, hxEntity*, int& damage) override {
        told.push_back(victim);
        damage *= damageFactor;
    }
    // Records the amount after the attacker has had its say. It is reached when the victim
    // survives the blow.
    bool ReactToPain(hxEntity*, hxEntity*, int damage, const hxVec3&, int) override {
        pains.push_back(damage);
        return false;
    }
    // Notes the death and does nothing more, so the victim can be examined afterwards and the test
    // deletes it itself.
    void OnKilled(hxEntity*, hxEntity*, int damage, const hxVec3&, int location) override {
        kills.push_back(damage);
        killLocation = location;
    }
    // Records the push without passing it to physics, so no clip model or mass is needed to check
    // it.
    void ApplyImpulseAt(hxEntity*, int id, const hxVec3&, const hxVec3& impulse) override {
        impulses.push_back(impulse);
        impulseIds.push_back(id);
    }
    std::vector<hxEntity*> told;
    std::vector<int> pains;
    std::vector<int> kills;
    std::vector<hxVec3> impulses;
    std::vector<int> impulseIds;
    int damageFactor = 1;
    int killLocation = 0;
};

class EntityDamageTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        decls.DefineEntity("damage_ten", {{"damage", "10"}});
        decls.DefineEntity("damage_huge", {{"damage", "5000"}});
        // Has a push but no "damage" key, which serves both the blow that does nothing and the
        // push test.
        decls.DefineEntity("damage_none", {{"push", "20"}});
        // This and the next are as large as a 32-bit amount goes with either sign, for blows that
        // would overflow when taken from the health.
        decls.DefineEntity("damage_max", {{"damage", "2147483647"}});
        decls.DefineEntity("damage_heal_max", {{"damage", "-2147483647"}});
    }
    void TearDown() override {
        // Game mode and team damage are global and changed by the team test, so they are put back
        // whichever test ran.
        gameLocal.isMultiplayer = false;
        gameLocal.gameType = 0;
        cvarSystem->SetCVarBool("si_teamDamage", false);
        EntityFixture::TearDown();
    }
    Victim* Make(int health) {
        Victim* victim = Spawn<Victim>();
        // Set after Spawn, so that nothing done during the spawn can replace it.
        victim->health = health;
        return victim;
    }
    const hxVec3 up{0.0f, 0.0f, 1.0f};
};

TEST_F(EntityDamageTest, HealthFallsToItsFloorWithPainOrDeath) {
    // The floor is -999: 10 - 5000 would be -4990. From -100 the largest blow would give
    // -2147483747, which is 99 below what 32 bits hold. The healing row would reach 2147483657 and
    // stops at INT_MAX.
    struct Case {
        int health;
        const char* def;
        int health_after;
        bool killed;
    } cases[] = {
        {10, "damage_ten", 0, true},        // exactly to 0 kills
        {11, "damage_ten", 1, false},       // one left: pain
        {10, "damage_huge", -999, true},    // far below: the floor
        {-100, "damage_max", -999, true},   // in 32 bits this wrapped to a large health
        {INT_MIN + 5, "damage_ten", -999, true},
        {10, "damage_heal_max", INT_MAX, false},   // a healing blow stops at the largest health
    };
    for (const Case& c : cases) {
        Victim* victim = Make(c.health);
        victim->ReceiveDamage(nullptr, victim, up, c.def, 1.0f, 7);
        EXPECT_EQ(victim->health, c.health_after) << c.health << " " << c.def;
        // A blow leads to death or to pain and never both; the healing one counts as pain too.
        EXPECT_EQ(victim->kills.size(), c.killed ? 1u : 0u) << c.health << " " << c.def;
        EXPECT_EQ(victim->pains.size(), c.killed ? 0u : 1u) << c.health << " " << c.def;
        if (c.killed) {
            // The location given as the last argument has to arrive unchanged in OnKilled.
            EXPECT_EQ(victim->killLocation, 7);
        }
        delete victim;
    }
}

TEST_F(EntityDamageTest, TheAttackerIsToldFirstAndMayChangeTheAmount) {
    Victim* victim = Make(100);
    Victim* attacker = Make(100);
    // Triples the 10 of the definition: the victim loses 30 and goes from 100 to 70, and its pain
    // reports 30, not 10.
    attacker->damageFactor = 3;
    victim->ReceiveDamage(attacker, attacker, up, "damage_ten", 1.0f, -1);
    ASSERT_EQ(attacker->told.size(), 1u);
    EXPECT_EQ(attacker->told[0], victim);
    EXPECT_EQ(victim->health, 70);
    ASSERT_EQ(victim->pains.size(), 1u);
    EXPECT_EQ(victim->pains[0], 30);

    // Without "damage" the attacker still hears of it, then nothing happens.
    victim->ReceiveDamage(attacker, attacker, up, "damage_none", 1.0f, -1);
    // The attacker is told before the amount is looked at, so a definition without damage still
    // raises this count.
    EXPECT_EQ(attacker->told.size(), 2u);
    EXPECT_EQ(victim->health, 70);
    EXPECT_EQ(victim->pains.size(), 1u);

    // An attacker that cancels the damage leaves the victim untouched.
    attacker->damageFactor = 0;
    victim->ReceiveDamage(attacker, attacker, up, "damage_huge", 1.0f, -1);
    EXPECT_EQ(victim->health, 70);
    EXPECT_TRUE(victim->kills.empty());
}

TEST_F(EntityDamageTest, ForwardingComesBeforeTheForwardersOwnState) {
    Victim* whole = Make(10);
    Victim* part = Make(1);
    // The part itself refuses damage, yet the blow must reach the whole. Testing the flag before
    // forwarding would lose it.
    part->SetFlag(EF_TAKEDAMAGE, false);
    part->forwardDamageEnt.Set(whole);
    EXPECT_EQ(part->DamageForwardTarget(), whole);
    part->ReceiveDamage(nullptr, nullptr, up, "damage_ten", 1.0f, -1);
    EXPECT_EQ(whole->health, 0);
    EXPECT_EQ(whole->kills.size(), 1u);
    EXPECT_EQ(part->health, 1);

    Victim* alone = Make(5);
    // With no entity to forward to, the target is the entity itself, never null.
    EXPECT_EQ(alone->DamageForwardTarget(), alone);
    alone->SetFlag(EF_TAKEDAMAGE, false);
    Victim* attacker = Make(1);
    alone->ReceiveDamage(attacker, attacker, up, "damage_ten", 1.0f, -1);
    EXPECT_EQ(alone->health, 5);
    // Refused damage ends before the attacker hears of it, unlike a blow without an amount.
    EXPECT_TRUE(attacker->told.empty());
}

TEST_F(EntityDamageTest, AnUnknownDefinitionIsAGameErrorAndNothingIsApplied) {
    Victim* victim = Make(10);
    // The lookup fails before any health is touched, which the last line of this test confirms.
    EXPECT_ANY_THROW(victim->ReceiveDamage(nullptr, victim, up, "damage_missing", 1.0f, -1));
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("Unknown damageDef 'damage_missing'"), std::string::npos);
    EXPECT_EQ(victim->health, 10);
}

TEST_F(EntityDamageTest, TeamMatesAreSparedOnlyInTeamGamesWithoutTeamDamage) {
    hxPlayer* a = Spawn<hxPlayer>();
    hxPlayer* b = Spawn<hxPlayer>();
    Victim* thing = Make(10);
    // Types 3, 4, 6 and 8 spare team mates, 7 and 2 do not. The last three rows each lift the
    // protection of type 3 in one way: team damage on, different teams, or no multiplayer.
    struct Case {
        bool multiplayer;
        int gameType;
        bool teamDamage;
        bool sameTeam;
        bool allowed;
    } cases[] = {
        {true, 3, false, true, false}, {true, 4, false, true, false}, {true, 6, false, true, false},
        {true, 8, false, true, false}, {true, 7, false, true, true},  {true, 2, false, true, true},
        {true, 3, true, true, true},   {true, 3, false, false, true}, {false, 3, false, true, true},
    };
    for (const Case& c : cases) {
        gameLocal.isMultiplayer = c.multiplayer;
        gameLocal.gameType = c.gameType;
        cvarSystem->SetCVarBool("si_teamDamage", c.teamDamage);
        a->team = 0;
        b->team = c.sameTeam ? 0 : 1;
        EXPECT_EQ(b->DamageAllowedBetween(a, b), c.allowed)
            << c.multiplayer << " type " << c.gameType << " teamDamage " << c.teamDamage << " same " << c.sameTeam;
        // Only players are team mates.
        EXPECT_TRUE(thing->DamageAllowedBetween(a, thing));
    }
}

TEST_F(EntityDamageTest, AnExplosionReachesThroughTheFirstClearTrial) {
    // The target's box is centred at (55, 0, 0); it is a body, which the traces pass through.
    Victim* target = Make(10);
    PlaceBox(target, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)), CONTENTS_BODY, hxVec3(55, 0, 0));
    // A value no trial would return, so it shows whether the call wrote the point.
    hxVec3 point(-1.0f, -1.0f, -1.0f);
    ASSERT_TRUE(target->ReachableForDamage(hxVec3(0, 0, 0), point, nullptr));
    EXPECT_EQ(point, hxVec3(55, 0, 0));

    // A pillar in front of the centre: the second trial, (+15, +15, 0), passes beside it.
    hxStaticEntity* pillar = Thing();
    // Spans x 24 to 26 and y -3 to 3, so it blocks the line to the centre. The line to (70, 15, 0)
    // is already at y 5.1 when x is 24 and passes.
    PlaceBox(pillar, hxBounds(hxVec3(-1, -3, -3), hxVec3(1, 3, 3)), CONTENTS_SOLID, hxVec3(25, 0, 0));
    ASSERT_TRUE(target->ReachableForDamage(hxVec3(0, 0, 0), point, nullptr));
    EXPECT_EQ(point, hxVec3(70, 15, 0));
    // The first five trials ignore the given entity: with the pillar ignored the centre is clear.
    ASSERT_TRUE(target->ReachableForDamage(hxVec3(0, 0, 0), point, pillar));
    EXPECT_EQ(point, hxVec3(55, 0, 0));

    // A wall across everything: no trial gets through and the point is left alone.
    hxStaticEntity* wall = Thing();
    // Reaches 100 units to each side at x 20, far wider than the spread of the trials, so no
    // offset gets round it.
    PlaceBox(wall, hxBounds(hxVec3(-1, -100, -100), hxVec3(1, 100, 100)), CONTENTS_SOLID, hxVec3(20, 0, 0));
    point = hxVec3(-1.0f, -1.0f, -1.0f);
    EXPECT_FALSE(target->ReachableForDamage(hxVec3(0, 0, 0), point, nullptr));
    EXPECT_EQ(point, hxVec3(-1.0f, -1.0f, -1.0f));

    // A solid target hit by the trace is reached, at the face the trace stopped on.
    Victim* solid = Make(10);
    // Placed on the other side of the origin, away from the pillar and the wall. Its near face is
    // at x -50.
    PlaceBox(solid, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)), CONTENTS_SOLID, hxVec3(-55, 0, 0));
    ASSERT_TRUE(solid->ReachableForDamage(hxVec3(0, 0, 0), point, nullptr));
    // The trace stops a quarter unit short of the face, as every collision trace does.
    EXPECT_NEAR(point.x, -50.0f, 0.3f);
}

TEST_F(EntityDamageTest, DamagePushesAlongTheDirectionByItsPush) {
    Victim* target = Make(10);
    const hxDict* plain = gameLocal.FindEntityDefDict("damage_ten", false);
    const hxDict* pushing = gameLocal.FindEntityDefDict("damage_none", false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(pushing, nullptr);
    // This definition has no "push", so the default of 5000 applies along the given direction.
    target->ApplyDamagePush(nullptr, 2, hxVec3(0, 0, 0), hxVec3(0, 1, 0), *plain);
    target->ApplyDamagePush(nullptr, 0, hxVec3(0, 0, 0), hxVec3(1, 0, 0), *pushing);
    ASSERT_EQ(target->impulses.size(), 2u);
    EXPECT_EQ(target->impulses[0], hxVec3(0, 5000, 0));
    EXPECT_EQ(target->impulseIds[0], 2);
    // The definition's 20 replaces the default altogether; it is not added to it.
    EXPECT_EQ(target->impulses[1], hxVec3(20, 0, 0));
}

TEST_F(EntityDamageTest, RadiusDamageReachesHealthWhereTheBlastHasALine) {
    decls.DefineEntity("damage_blast", {{"damage", "30"}, {"radius", "60"}, {"push", "0"}});
    Victim* bomb = Make(1);
    PlaceBox(bomb, hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), CONTENTS_BODY, hxVec3(0, 0, 0));
    Victim* open = Make(100);
    // The box starts 25 units from the blast, well within the radius of 60, and takes the full 30:
    // 100 - 30 = 70.
    PlaceBox(open, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)), CONTENTS_BODY, hxVec3(30, 0, 0));
    Victim* covered = Make(100);
    PlaceBox(covered, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)), CONTENTS_BODY, hxVec3(-30, 0, 0));
    hxStaticEntity* wall = Thing();
    // Stands between the blast and the covered victim, which is at the same distance as the open
    // one, so the wall is the sole difference.
    PlaceBox(wall, hxBounds(hxVec3(-1, -100, -100), hxVec3(1, 100, 100)), CONTENTS_SOLID, hxVec3(-15, 0, 0));

    gameLocal.RadiusDamage(hxVec3(0, 0, 0), bomb, bomb, nullptr, nullptr, "damage_blast", 1.0f, nullptr);
    EXPECT_EQ(open->health, 70);
    EXPECT_EQ(open->pains.size(), 1u);
    EXPECT_EQ(covered->health, 100) << "the wall blocks every trial";
}

TEST_F(EntityDamageTest, TheDamageCommandHitsTheNamedEntityWithTheCrushDefinition) {
    gameLocal.InitConsoleCommands();
    // The cheat gate.
    cvarSystem->SetCVarInteger("developer", 1);
    // The player is given entity number 0 so that there is a local player, as the next check
    // requires.
    Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);
    struct Case {
        const char* amount;
        int health_after;
    } cases[] = {{"10", 0}, {"5000", -999}, {"3", 7}};
    for (const Case& c : cases) {
        // The definition is replaced in each round, so the amount taken from the crate shows which
        // definition the command used: 10 - 10 is 0, 10 - 5000 stops at -999 and 10 - 3 is 7.
        decls.DefineEntity("damage_moverCrush", {{"damage", c.amount}});
        Victim* crate = Spawn<Victim>({{"name", "crate"}});
        crate->health = 10;
        // Runs the command at once instead of queueing it, so the health can be read on the next
        // line.
        cmdSystem->BufferCommandText(CMDMODE_NOW, "damage crate 1");
        EXPECT_EQ(crate->health, c.health_after) << c.amount;
        EXPECT_EQ(crate->kills.size(), c.health_after <= 0 ? 1u : 0u) << c.amount;
        delete crate;
    }
    // The cheat gate and the commands are global, so both are undone before the next test.
    cvarSystem->SetCVarInteger("developer", 0);
    gameLocal.ShutdownConsoleCommands();
}

}  // namespace
