// The default data's dark matter ball, as the match uses it: striking a wall it bursts there
// instead of sliding along it until its removal time, and an actor (a player) in its way does not stop it.
#include "matchmod/Actor.h"
#include "tests/matchmod/ProjectileFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The key/value pairs of one entity definition in the staged default data's weapons.def.
Pairs DefaultDefinition(const std::string& name) {
    const std::filesystem::path pak = std::filesystem::path(ORVAN_DEFAULT_MAP).parent_path().parent_path().parent_path();
    std::ifstream in(pak / "def" / "weapons.def");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    Pairs pairs;
    const size_t at = all.find("entityDef " + name + "\n");
    if (at == std::string::npos) return pairs;
    const size_t open = all.find('{', at);
    const size_t close = all.find('}', open);
    std::vector<std::string> quoted;
    for (size_t i = open; i < close; i++) {
        if (all[i] != '"') continue;
        const size_t end = all.find('"', i + 1);
        quoted.push_back(all.substr(i + 1, end - i - 1));
        i = end;
    }
    for (size_t i = 0; i + 1 < quoted.size(); i += 2) pairs.emplace_back(quoted[i], quoted[i + 1]);
    return pairs;
}

class DarkMatterDataTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
};

}  // namespace

TEST_F(DarkMatterDataTest, TheDefaultBallBurstsOnAWallAndFliesOnPastAnActor) {
    Pairs pairs = DefaultDefinition("projectile_darkmatter");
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
