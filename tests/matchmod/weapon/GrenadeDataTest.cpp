// The default data's grenade, as the match uses it: its blast hurts what is near it when the fuse
// runs out, a grenade that strikes a player hurts that player, and a grenade fired level falls,
// bounces off the floor and comes to rest before its fuse ends it.
#include "matchmod/actor/Actor.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/matchmod/weapon/DefaultDefinition.h"

#include <algorithm>
#include <string>

namespace {

class GrenadeDataTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        gameLocal.gravity = hxVec3(0, 0, 0);
        // The match looks up the "_mp" damage of the names the grenade gives.
        gameLocal.isMultiplayer = true;
        for (const char* name : {"damage_grenade_splash_mp"}) {
            DefinitionPairs pairs = DefaultDefinition("weapons_classes.def", name);
            ASSERT_FALSE(pairs.empty()) << name;
            decls.DefineEntity(name, pairs);
        }
        grenade = DefaultDefinition("weapons_classes.def", "projectile_grenade");
        ASSERT_FALSE(grenade.empty()) << "no projectile_grenade in the default data";
        // The fixture's projectile class, with the grenade's own keys.
        for (auto it = grenade.begin(); it != grenade.end();) {
            it = it->first == "spawnclass" ? grenade.erase(it) : it + 1;
        }
    }
    DefinitionPairs grenade;
};

}  // namespace

TEST_F(GrenadeDataTest, TheFuseBlastHurtsWhatIsNearIt) {
    auto* near = BodyAt<DamageRecorder<hxEntity>>(hxVec3(0, 60, 64));
    near->SetFlag(EF_TAKEDAMAGE, true);
    const int fired = gameLocal.gameTime;
    hxProjectile* p = Fire(grenade, hxVec3(0, 0, 64), hxVec3(1, 0, 0));
    ASSERT_NE(p, nullptr);
    const hxEntityHandle handle(p);
    // Nothing flies it here: the fuse alone decides, where it was fired.
    ServiceAt(fired + 2400);
    EXPECT_EQ(p->flightState, hxProjectile::Launched);
    EXPECT_TRUE(near->hits.empty());
    ServiceAt(fired + 2500);
    // An explosion removes it at once; a fizzle would keep it for its removal time.
    EXPECT_EQ(handle.GetEntity(), nullptr) << "the fuse fizzled it";
    ASSERT_EQ(near->hits.size(), 1u) << "the blast hurt nothing near it";
    EXPECT_EQ(near->hits[0].def, "damage_grenade_splash");
    EXPECT_EQ(near->hits[0].inflictor, p);
    // The blast falls off over its 150-unit reach; the body's box is some 44 units away.
    const float dist = near->physics->ClipModelAt(0)->absoluteBounds.ShortestDistance(hxVec3(0, 0, 72));
    EXPECT_NEAR(dist, 44.0f, 1.5f);
    EXPECT_NEAR(near->hits[0].scale, 1.0f - dist / 150.0f, 1e-4f);
}

TEST_F(GrenadeDataTest, AGrenadeThatStrikesAnActorHurtsIt) {
    auto* actor = BodyAt<DamageRecorder<hxActor>>(hxVec3(200, 0, 64));
    ASSERT_NE(actor, nullptr);
    actor->SetFlag(EF_TAKEDAMAGE, true);
    hxProjectile* p = Fire(grenade, hxVec3(0, 0, 64), hxVec3(1, 0, 0));
    ASSERT_NE(p, nullptr);
    const hxEntityHandle handle(p);
    p->flightPhysics.PlaceOrigin(hxVec3(182, 0, 64));
    bool touched = true;
    EXPECT_TRUE(p->HandleImpactEx(Contact(hxVec3(184, 0, 64), actor->entityNumber), hxVec3(700, 0, 0), touched));
    EXPECT_EQ(p->flightState, hxProjectile::Exploded);
    // The struck actor takes the direct hit; the blast passes it by, as it does for every projectile.
    ASSERT_EQ(actor->hits.size(), 1u) << "the grenade struck the actor and hurt it not";
    EXPECT_FALSE(actor->hits[0].def.empty());
    EXPECT_EQ(actor->hits[0].inflictor, p);
    EXPECT_FLOAT_EQ(actor->hits[0].scale, 1.0f);
    ServiceAt(gameLocal.gameTime + 100);
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(GrenadeDataTest, FiredLevelItFallsBouncesAndSettlesOnTheFloor) {
    gameLocal.gravity = hxVec3(0, 0, -1066);
    // Along y: the fixture's walls stand across x.
    hxProjectile* p = Fire(grenade, hxVec3(0, 0, 64), hxVec3(0, 1, 0));
    ASSERT_NE(p, nullptr);
    const hxEntityHandle handle(p);
    const int fired = gameLocal.gameTime;
    int bounces = 0;
    float lowest = 64.0f;
    float lastUp = 0.0f;
    float peakAfterBounce = 0.0f;
    hxVec3 last = p->flightPhysics.OriginOf();
    while (gameLocal.gameTime < fired + 2400 && Step(handle)) {
        const hxVec3& origin = p->flightPhysics.OriginOf();
        const float up = p->flightPhysics.LinearVelocityOf().z;
        lowest = std::min(lowest, origin.z);
        if (lastUp < -10.0f && up > 10.0f) bounces++;
        if (bounces > 0) peakAfterBounce = std::max(peakAfterBounce, origin.z);
        lastUp = up;
        last = origin;
    }
    ASSERT_NE(handle.GetEntity(), nullptr) << "it ended before its fuse";
    EXPECT_GE(bounces, 1) << "it never bounced off the floor";
    EXPECT_GE(lowest, -0.01f) << "it went through the floor";
    // Half the speed off the floor: it rises again, though not back to where it was fired.
    EXPECT_GT(peakAfterBounce, lowest + 4.0f);
    EXPECT_LT(peakAfterBounce, 64.0f);
    // Well before the fuse it lies on the floor, its roll all but stopped, short of where a
    // straight flight would be.
    EXPECT_FLOAT_EQ(last.z, lowest);
    EXPECT_LT(lowest, 16.0f);
    EXPECT_EQ(p->flightPhysics.LinearVelocityOf().z, 0.0f);
    EXPECT_LT(p->flightPhysics.LinearVelocityOf().Length(), 20.0f);
    EXPECT_GT(last.y, 100.0f);
    EXPECT_LT(last.y, 700.0f * 2.4f * 0.5f);
    EXPECT_EQ(p->flightState, hxProjectile::Launched);
}
