// Radius damage and push: reach and falloff, the push a definition implies, walls, entities
// with several clip models, the inflictor, the ignored entity and the attacker, hit statistics
// and other instances' clip worlds; the telefrag of what overlaps a materializing actor.
#include "collision/CollisionModel.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Clip.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/game/GameFixture.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// Records what reaches it.
class Target : public hxEntity {
public:
    // The point at which the impulse acts is not kept, only who pushed, which clip model was meant
    // and how hard.
    struct Push {
        hxEntity* pusher;
        int id;
        hxVec3 impulse;
    };
    struct Hit {
        hxEntity* inflictor;
        hxEntity* attacker;
        hxVec3 direction;
        std::string def;
        float scale;
        // The joint that was hit, or -1 when the clip model stands for none.
        int location;
    };
    // Neither override calls the base class, so a target is not moved or hurt by a blast and can
    // be hit again at the same distance.
    void ApplyImpulseAt(hxEntity* pusher, int id, const hxVec3&, const hxVec3& impulse) override {
        pushes.push_back({pusher, id, impulse});
    }
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* def,
                       float scale, int location) override {
        hits.push_back({inflictor, attacker, direction, def, scale, location});
    }
    std::vector<Push> pushes;
    std::vector<Hit> hits;
};

// The world has a wall in the plane x = 100.
class WalledWorld : public hxRenderWorld {
public:
    bool TraceWorldAreas(const hxVec3& start, const hxVec3& end) const override {
        // True means that the line is blocked, which is the case when its ends lie on different
        // sides of the plane. A point at exactly x = 100 counts as beyond the wall.
        return (start.x < 100.0f) != (end.x < 100.0f);
    }
};

class GameRadiusDamageTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Two clip worlds, so that a target can stand in the same place but in another instance.
        gameLocal.AddClipWorld(0);
        gameLocal.AddClipWorld(1);
        gameLocal.renderWorld = &walls;
        // Has no "push" and no "attackerDamageScale", so both defaults are used: a push worked out
        // from the damage, and half damage for the attacker.
        decls.DefineEntity("damage_blast", {{"damage", "30"}, {"radius", "60"}});
        decls.DefineEntity("damage_pointblank", {{"damage", "7"}, {"radius", "0"}, {"attackerDamageScale", "1"}});
        decls.DefineEntity("damage_shove", {{"damage", "10"}, {"radius", "60"}, {"push", "55"}});
    }
    void TearDown() override {
        // The wall world is a member of the fixture, so the global game object must let go of it
        // before the fixture is gone.
        gameLocal.renderWorld = nullptr;
        GameFixture::TearDown();
    }
    // An entity whose 10-unit linked box (the clip margin included) has its near face `x` units
    // along x from the origin.
    template <typename T = Target>
    T* At(float x, int clipWorld = 0) {
        T* entity = Spawn<T>();
        entity->AssignClipWorld(clipWorld);
        // Linking widens a box by the margin on each side, so the margin is taken off first. The
        // linked box then runs from x to x + 10, and distances in the tests come out as plain
        // numbers.
        PlaceBox(entity, hxBounds(hxVec3(0, -5, -5) + CLIP_BOUNDS_MARGIN, hxVec3(10, 5, 5) - CLIP_BOUNDS_MARGIN),
                 CONTENTS_BODY, hxVec3(x, 0, 0));
        return entity;
    }
    WalledWorld walls;
    const hxVec3 origin{0.0f, 0.0f, 0.0f};
};

// The scale is one minus distance over radius, times the scale passed in: at 30 of 60 units that
// is 0.5 times 2, or 1. The attacker stands in the same place and gets half of it. At 60 units
// nothing is left, so the far target is not touched at all.
TEST_F(GameRadiusDamageTest, DamageFallsOffWithDistanceAndTheAttackerTakesItsShare) {
    Target* near = At(30.0f);
    Target* attacker = At(30.0f);
    Target* far = At(60.0f);
    gameLocal.RadiusDamage(origin, nullptr, attacker, nullptr, nullptr, "damage_blast", 2.0f);
    ASSERT_EQ(near->hits.size(), 1u);
    EXPECT_FLOAT_EQ(near->hits[0].scale, 1.0f);
    EXPECT_EQ(near->hits[0].def, "damage_blast");
    EXPECT_EQ(near->hits[0].attacker, attacker);
    EXPECT_EQ(near->hits[0].location, -1);
    // Aimed at the origin of its physics, lifted by 24.
    hxVec3 expected(30.0f, 0.0f, 24.0f);
    expected.Normalize();
    EXPECT_NEAR(near->hits[0].direction.x, expected.x, 1e-5f);
    EXPECT_NEAR(near->hits[0].direction.z, expected.z, 1e-5f);
    ASSERT_EQ(attacker->hits.size(), 1u);
    EXPECT_FLOAT_EQ(attacker->hits[0].scale, 0.5f);
    EXPECT_TRUE(far->hits.empty());
    EXPECT_TRUE(far->pushes.empty());
    // No "push": 100 times the damage, away from the origin towards the box centre.
    ASSERT_EQ(near->pushes.size(), 1u);
    // Damage 30 times 100 gives 3000. The damage scale of 2 and the distance do not enter into it.
    EXPECT_NEAR(near->pushes[0].impulse.x, 3000.0f, 1e-2f);
    EXPECT_NEAR(near->pushes[0].impulse.y, 0.0f, 1e-3f);
}

TEST_F(GameRadiusDamageTest, MultiplayerAimsAtTheChest) {
    gameLocal.isMultiplayer = true;
    Target* target = At(30.0f);
    gameLocal.RadiusDamage(origin, nullptr, nullptr, nullptr, nullptr, "damage_blast");
    ASSERT_EQ(target->hits.size(), 1u);
    // The aim point is 31.875 above the target's origin here, and the usual lift of 24 comes on
    // top, which makes 55.875 in all.
    hxVec3 expected(30.0f, 0.0f, 31.875f + 24.0f);
    expected.Normalize();
    EXPECT_NEAR(target->hits[0].direction.z, expected.z, 1e-5f);
}

// A radius of 0 is taken as 1. At 0.5 units half the damage is left, while a target at exactly 1
// unit is already out of reach.
TEST_F(GameRadiusDamageTest, RadiusZeroReachesOneUnitAndAnExplicitPushIsUsed) {
    Target* inside = At(0.5f);
    Target* outside = At(1.0f);
    gameLocal.RadiusDamage(origin, nullptr, nullptr, nullptr, nullptr, "damage_pointblank");
    ASSERT_EQ(inside->hits.size(), 1u);
    EXPECT_FLOAT_EQ(inside->hits[0].scale, 0.5f);
    ASSERT_EQ(inside->pushes.size(), 1u);
    // The push is 7 times 100, in full, though the damage at this distance is halved.
    EXPECT_NEAR(inside->pushes[0].impulse.Length(), 700.0f, 1e-2f);
    EXPECT_TRUE(outside->hits.empty());

    Target* shoved = At(0.0f);
    gameLocal.RadiusDamage(origin, nullptr, nullptr, nullptr, nullptr, "damage_shove");
    ASSERT_EQ(shoved->pushes.size(), 1u);
    // The definition's own push of 55 is used, where its damage of 10 would have given 1000.
    EXPECT_NEAR(shoved->pushes[0].impulse.Length(), 55.0f, 1e-3f);
}

// All four targets are within the radius of 60, so distance spares none of them. One is behind the
// wall, one is the inflictor, one is the ignored entity, and the last shows that the blast does
// reach this far.
TEST_F(GameRadiusDamageTest, WallsInflictorAndIgnoredEntityAreSpared) {
    Target* behindWall = At(85.0f);   // 15 units from the blast, across the wall
    Target* inflictor = At(120.0f);
    Target* ignored = At(125.0f);
    Target* hit = At(130.0f);
    const hxVec3 blast(110.0f, 0.0f, 0.0f);
    gameLocal.RadiusDamage(blast, inflictor, nullptr, ignored, nullptr, "damage_blast");
    EXPECT_TRUE(behindWall->hits.empty());
    EXPECT_TRUE(behindWall->pushes.empty());
    EXPECT_TRUE(inflictor->hits.empty());
    EXPECT_TRUE(inflictor->pushes.empty());
    EXPECT_TRUE(ignored->hits.empty());
    EXPECT_TRUE(ignored->pushes.empty());
    ASSERT_EQ(hit->hits.size(), 1u);
    EXPECT_EQ(hit->hits[0].inflictor, inflictor);
    ASSERT_EQ(hit->pushes.size(), 1u);
    EXPECT_EQ(hit->pushes[0].pusher, inflictor);
}

TEST_F(GameRadiusDamageTest, TwoClipModelsArePushedTwiceAndDamagedOnce) {
    Target* target = At(10.0f);
    // Joint numbers are stored as their complement, so ~3, which is -4, is a joint and comes back
    // as location 3. Plain ids from 0 upwards are not joints and give -1.
    target->physics->ClipModelAt(0)->clipId = ~3;   // the body's first model stands for joint 3
    hxClipModel limb(hxBounds(hxVec3(0, -2, -2), hxVec3(4, 2, 2)), CONTENTS_BODY);
    // A second model of the same target, farther away than the first. Pushes go to clip models and
    // damage goes to the entity, hence two pushes and a single hit.
    limb.Link(*gameLocal.clipWorlds[0], target, 1, hxVec3(20.0f, 0, 0));
    gameLocal.RadiusDamage(origin, nullptr, nullptr, nullptr, nullptr, "damage_blast");
    EXPECT_EQ(target->pushes.size(), 2u);
    ASSERT_EQ(target->hits.size(), 1u);
    EXPECT_EQ(target->hits[0].location, 3);
    // The limb is a local, so it has to leave the clip sectors before it is destroyed.
    limb.UnlinkFromSectors();
}

TEST_F(GameRadiusDamageTest, OtherInstancesAndUnknownDefinitionsAreUntouched) {
    Target* elsewhere = At(10.0f, 1);
    Target* here = At(10.0f, 0);
    // The blast takes place in the clip world of its inflictor, which is world 0. The target at
    // the same coordinates in world 1 is out of its reach.
    gameLocal.RadiusDamage(origin, here, nullptr, nullptr, nullptr, "damage_blast");
    EXPECT_TRUE(elsewhere->hits.empty());
    EXPECT_TRUE(elsewhere->pushes.empty());

    // Without an inflictor this target would now be hit if the definition existed, so the missing
    // hit is due to the unknown name alone.
    gameLocal.RadiusDamage(origin, nullptr, nullptr, nullptr, nullptr, "damage_missing");
    EXPECT_TRUE(here->hits.empty());
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("Unknown damageDef 'damage_missing'"), std::string::npos);
}

TEST_F(GameRadiusDamageTest, AMissingDefinitionWarnsOnceHoweverOftenItIsNamed) {
    // A walker's every step names its stomp: the warning is given the first time only, in any case.
    Target* here = At(10.0f, 0);
    // Counts warnings by the name in them. Each text is copied and turned to lower case first,
    // because the third call spells the name in capitals and a warning for it might do so too.
    const auto count = [] {
        int n = 0;
        for (std::string w : TestCommon().warnings) {
            for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            n += w.find("damage_stomp_missing") != std::string::npos;
        }
        return n;
    };
    for (const char* name : {"damage_stomp_missing", "damage_stomp_missing", "DAMAGE_STOMP_MISSING"}) {
        gameLocal.RadiusDamage(origin, here, nullptr, nullptr, nullptr, name);
    }
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(here->hits.empty());
}

TEST_F(GameRadiusDamageTest, ProjectileHitsOnPlayersAreCounted) {
    // The shooter and the rocket stand at 200 and 300, outside the radius of 60, so the two
    // players nearby are the only ones to count.
    hxPlayer* shooter = At<hxPlayer>(200.0f);
    hxPlayer* first = At<hxPlayer>(10.0f);
    hxPlayer* second = At<hxPlayer>(20.0f);
    hxProjectile* rocket = At<hxProjectile>(300.0f);
    rocket->statWeaponIndex = 4;
    int hitCount = 0;
    // The counter belongs to the global game object and may not start at 0, so the test looks at
    // the difference.
    const int hitsBefore = gameLocal.multiplayerGame.weaponHits;
    gameLocal.RadiusDamage(origin, rocket, shooter, nullptr, nullptr, "damage_blast", 1.0f, &hitCount);
    EXPECT_EQ(hitCount, 2);
    EXPECT_EQ(gameLocal.multiplayerGame.weaponHits - hitsBefore, 2);
    (void)first;
    (void)second;
}

TEST_F(GameRadiusDamageTest, PushSkipsPlayersAndProjectilesUnlessUpward) {
    Target* crate = At(10.0f);
    Target* inflictor = At(20.0f);
    hxProjectile* rocket = At<hxProjectile>(15.0f);
    hxPlayer* player = At<hxPlayer>(5.0f);
    // Unlike damage, a push does reach the inflictor, but with its own factor: 100 times 0.5 gives
    // 50. The crate gets the full 100, whatever its distance.
    gameLocal.RadiusPush(origin, 60.0f, 100.0f, inflictor, nullptr, 0.5f, false);
    ASSERT_EQ(crate->pushes.size(), 1u);
    EXPECT_NEAR(crate->pushes[0].impulse.Length(), 100.0f, 1e-3f);
    ASSERT_EQ(inflictor->pushes.size(), 1u);
    EXPECT_NEAR(inflictor->pushes[0].impulse.Length(), 50.0f, 1e-3f);

    // Upward: against gravity, pushed by the world.
    gameLocal.gravity.Set(0.0f, 0.0f, -800.0f);
    // The former inflictor is now passed as the ignored entity, and its count of pushes stays at
    // 1. The direction comes from gravity alone: it points down, so the impulse is 100 straight
    // up, wherever the crate stands.
    gameLocal.RadiusPush(origin, 60.0f, 100.0f, nullptr, inflictor, 1.0f, true);
    ASSERT_EQ(crate->pushes.size(), 2u);
    EXPECT_EQ(crate->pushes[1].impulse, hxVec3(0.0f, 0.0f, 100.0f));
    EXPECT_EQ(crate->pushes[1].pusher, gameLocal.world);
    EXPECT_EQ(inflictor->pushes.size(), 1u);
    (void)rocket;
    (void)player;
}

// The actor's unwidened shape runs from x = 1 to 9. The target at 6 begins at 7 and overlaps by 2,
// the one at 8 begins at 9 and only touches, and the one at 10.5 begins at 11.5. Others stand well
// inside but cannot take damage, are in another clip world, or are in the middle of a teleport.
TEST_F(GameRadiusDamageTest, TelefragDamagesWhatOverlapsTheActorOrMarksATeleportingPlayer) {
    hxPlayer* actor = At<hxPlayer>(0.0f);
    actor->physics->AssignClipMask(MASK_PLAYERSOLID, -1);
    actor->SetName("arriving");
    Target* overlapped = At(6.0f);   // its box reaches 2 units into the actor's
    overlapped->SetFlag(EF_TAKEDAMAGE, true);
    overlapped->SetName("standing");
    Target* beside = At(10.5f);   // within the search margin, not touching
    beside->SetFlag(EF_TAKEDAMAGE, true);
    Target* abutting = At(8.0f);   // linked boxes overlap, the shapes only meet face to face
    abutting->SetFlag(EF_TAKEDAMAGE, true);
    Target* invulnerable = At(5.0f);
    Target* elsewhere = At(5.0f, 1);
    elsewhere->SetFlag(EF_TAKEDAMAGE, true);
    hxPlayer* teleporting = At<hxPlayer>(3.0f);
    hxEntity* teleporter = Spawn<hxEntity>();
    // With a teleporter set, the player is not damaged but has the actor's number noted as its
    // killer.
    teleporting->teleportEntity.Set(teleporter);

    // Forbidding damage removes the hit but leaves the warnings and the killer mark. In
    // multiplayer the hit stays and the warnings go.
    struct Case {
        bool multiplayer;
        bool noDamage;
        size_t hits;
        size_t warnings;
    } cases[] = {{false, false, 1, 2}, {false, true, 0, 2}, {true, false, 1, 0}};
    for (const Case& c : cases) {
        gameLocal.isMultiplayer = c.multiplayer;
        overlapped->hits.clear();
        // Reset so that every pass has to set the mark itself.
        teleporting->teleportKiller = -1;
        TestCommon().Clear();
        gameLocal.Telefrag(actor, c.noDamage);
        // Stops the test on a wrong count, because the first hit is read right below.
        ASSERT_EQ(overlapped->hits.size(), c.hits) << c.multiplayer << c.noDamage;
        if (c.hits > 0) {
            const Target::Hit& hit = overlapped->hits[0];
            EXPECT_EQ(hit.inflictor, actor);
            EXPECT_EQ(hit.attacker, actor);
            EXPECT_EQ(hit.direction, hxVec3(0.0f, 0.0f, 0.0f));
            EXPECT_EQ(hit.def, "damage_telefrag");
            EXPECT_EQ(hit.scale, 1.0f);
            EXPECT_EQ(hit.location, -1);
        }
        EXPECT_EQ(teleporting->teleportKiller, actor->entityNumber);
        EXPECT_EQ(teleporting->health, 100);
        ASSERT_EQ(TestCommon().warnings.size(), c.warnings);
        if (c.warnings > 0) {
            EXPECT_NE(TestCommon().warnings[0].find("'arriving' telefragged '"), std::string::npos);
        }
    }
    // These targets are not cleared inside the loop, so one check here covers all three passes.
    EXPECT_TRUE(beside->hits.empty());
    EXPECT_TRUE(abutting->hits.empty());
    EXPECT_TRUE(invulnerable->hits.empty());
    EXPECT_TRUE(elsewhere->hits.empty());

    // Without a clip model the actor is nowhere.
    actor->physics->SetClipModel(nullptr, 1.0f, 0, true);
    overlapped->hits.clear();
    gameLocal.Telefrag(actor, false);
    EXPECT_TRUE(overlapped->hits.empty());
}

// The actor's own clip mask chooses what it can land on, and only shapes that touch its own die:
// an octahedron whose bounds reach into the actor's box but whose faces stay clear lives.
TEST_F(GameRadiusDamageTest, TelefragKillsOnlyWhatTheActorsShapeTouchesWithinItsClipMask) {
    hxPlayer* actor = At<hxPlayer>(0.0f);
    // Builds a target with a radius of 5 along each axis. Its bounds are a full cube, but the
    // shape itself leaves the cube's corners empty.
    auto octahedron = [&](const hxVec3& centre) {
        Target* entity = Spawn<Target>();
        entity->AssignClipWorld(0);
        entity->SetFlag(EF_TAKEDAMAGE, true);
        hxTraceModel shape;
        shape.SetupOctahedron(hxBounds(hxVec3(-5.0f, -5.0f, -5.0f), hxVec3(5.0f, 5.0f, 5.0f)));
        entity->physics->SetClipModel(new hxClipModel(shape), 1.0f, 0, true);
        entity->physics->PlaceOrigin(centre, -1);
        return entity;
    };
    // The actor's nearest edge is at x = 9, y = 4. That is 5 and 4 units from this centre, and
    // their sum of 9 is more than the 5 an octahedron covers, so the shapes stay apart. The next
    // one reaches x = 7 and so lies 2 units inside.
    Target* clear = octahedron(hxVec3(14.0f, 8.0f, 0.0f));
    Target* touching = octahedron(hxVec3(12.0f, 0.0f, 0.0f));
    Target* body = At(5.0f);
    body->SetFlag(EF_TAKEDAMAGE, true);
    Target* monsterClip = At(5.0f);
    monsterClip->SetFlag(EF_TAKEDAMAGE, true);
    // Takes the place of the body contents, so that this target can be chosen by the mask
    // separately from the one beside it.
    monsterClip->physics->AssignContents(CONTENTS_MONSTERCLIP, -1);
    // Makes sure of the premise: if the bounds did not meet, the spared octahedron would show
    // nothing about the exact shapes.
    ASSERT_TRUE(actor->physics->WorldBoundsOf(-1).IntersectsBounds(clear->physics->WorldBoundsOf(-1)));

    // The masks select neither, one or both kinds of contents. The touching octahedron follows the
    // body column, since it is hit exactly when the plain box is.
    struct Case {
        int mask;
        bool body;
        bool monsterClip;
    } cases[] = {
        {MASK_PLAYERSOLID, true, false},
        {CONTENTS_SOLID, false, false},
        {CONTENTS_BODY | CONTENTS_MONSTERCLIP, true, true},
    };
    for (const Case& c : cases) {
        for (Target* t : {clear, touching, body, monsterClip}) t->hits.clear();
        actor->physics->AssignClipMask(c.mask, -1);
        gameLocal.Telefrag(actor, false);
        EXPECT_TRUE(clear->hits.empty()) << c.mask;
        EXPECT_EQ(touching->hits.size(), c.body ? 1u : 0u) << c.mask;
        EXPECT_EQ(body->hits.size(), c.body ? 1u : 0u) << c.mask;
        EXPECT_EQ(monsterClip->hits.size(), c.monsterClip ? 1u : 0u) << c.mask;
    }
}

}  // namespace
