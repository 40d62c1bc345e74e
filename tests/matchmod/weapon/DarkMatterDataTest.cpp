// The default data's dark matter ball, as the match uses it: striking a wall it bursts there
// instead of sliding along it until its removal time, and an actor (a player) in its way does not stop it.
#include "matchmod/actor/Actor.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/matchmod/weapon/DefaultDefinition.h"

namespace {

class DarkMatterDataTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
};

}  // namespace

TEST_F(DarkMatterDataTest, TheDefaultBallBurstsOnAWallAndFliesOnPastAnActor) {
    DefinitionPairs pairs = DefaultDefinition("weapons.def", "projectile_darkmatter");
    ASSERT_FALSE(pairs.empty()) << "no projectile_darkmatter in the default data";
    // The fixture's projectile class, with the ball's own keys.
    for (auto it = pairs.begin(); it != pairs.end();) {
        it = it->first == "spawnclass" ? pairs.erase(it) : it + 1;
    }
    struct Case {
        const char* what;
        int entityNumber;   // what the contact names
        bool stops;
        int state;
    };
    auto* other = BodyAt<hxActor>(hxVec3(200, 0, 64));
    ASSERT_NE(other, nullptr);
    other->SetFlag(EF_TAKEDAMAGE, true);
    const Case cases[] = {
        {"a wall", WORLD_ENTITY_NUM, true, hxProjectile::Exploded},
        {"an actor in the way", other->entityNumber, false, hxProjectile::Launched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* ball = Fire(pairs, hxVec3(0, 0, 64), hxVec3(1, 0, 0));
        ASSERT_NE(ball, nullptr);
        bool touched = true;
        EXPECT_EQ(ball->HandleImpactEx(Contact(hxVec3(WALL_X - 2.0f, 0, 64), c.entityNumber), hxVec3(200, 0, 0), touched),
                  c.stops);
        EXPECT_EQ(ball->flightState, c.state);
        delete ball;
    }
}
