// The default data's grenade, as the match uses it: its blast hurts what is near it when the fuse
// runs out, and a grenade that strikes a player hurts that player.
#include "matchmod/Actor.h"
#include "tests/matchmod/ProjectileFixture.h"
#include "tests/matchmod/weapon/DefaultDefinition.h"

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
