// Monsters spawned from the definition files of the tests' own data folder: the keys reach the
// classes as the in-code tests give them, read by the game's spawn from real declaration text.
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/monster/MonsterConvoyHover.h"
#include "matchmod/monster/MonsterSentry.h"
#include "matchmod/monster/MonsterTurret.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SetUp reads the whole definition file into text once per test. FromFile then cuts out one
// entityDef, copies its quoted pairs into the spawn arguments and spawns the monster from them, so
// a test sees the values as they stand in the file.
class MonsterDataTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        std::ifstream file(std::string(ORVAN_TEST_DATA) + "/monsters/monsters.def", std::ios::binary);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty text.
        ASSERT_TRUE(file) << "the monsters' test definitions";
        std::stringstream bytes;
        bytes << file.rdbuf();
        text = bytes.str();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("ai_vehicle_driver", {{"spawnclass", "wzVehicleAI"}});
        decls.DefineEntity("damage_hit25", {{"damage", "25"}});
        gameLocal.newFrame = true;
        // The list of played effects is shared by all tests, so what earlier ones left in it is
        // dropped here.
        wzClientEffect::Played().Clear();
    }
    // The monster of one definition of the file, spawned under the given name.
    template <typename T>
    T* FromFile(const char* def, const char* name) {
        const TestMapPairs pairs = QuotedPairs(DeclBody(text, std::string("entityDef ") + def));
        EXPECT_FALSE(pairs.empty()) << def;
        // These go in before Monster sets the name and the model. The test character's model is
        // therefore used whatever the definition says.
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
        T* monster = Monster<T>({{"name", name}});
        EXPECT_NE(monster, nullptr) << def;
        return monster;
    }
    std::string text;
};

// The shield's 40 points are added to 100 health, giving 140. The first hit of 25 leaves the
// shield 15 and plays shieldhit, the second breaks it, and the third plays neither effect. All
// three hits come off the health: 140 - 75 = 65.
TEST_F(MonsterDataTest, TheShieldedTurretCarriesItsShieldInItsHealthAndBreaksIt) {
    wzMonsterTurret* turret = FromFile<wzMonsterTurret>("test_turret_shielded", "turret_1");
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->shieldHealth, 40);
    EXPECT_EQ(turret->health, 140);
    EXPECT_EQ(turret->minShots, 3);
    EXPECT_EQ(turret->maxShots, 5);
    std::vector<std::string> played;
    for (int hit = 0; hit < 3; hit++) {
        turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
        for (int i = 0; i < wzClientEffect::Played().Num(); i++) played.emplace_back(wzClientEffect::Played()[i].name.Text());
        // Emptied after each hit, or the next pass would copy the same effects again and spoil the
        // order compared below.
        wzClientEffect::Played().Clear();
    }
    EXPECT_EQ(played, (std::vector<std::string>{"fx/shieldhit", "fx/shieldbreak"}));
    EXPECT_EQ(turret->health, 140 - 75);
}

TEST_F(MonsterDataTest, TheSentriesTurnKamikazeAtHalfTheirHealthOrFromTheStart) {
    wzMonsterSentry* sentry = FromFile<wzMonsterSentry>("test_sentry", "sentry_1");
    wzMonsterSentry* born = FromFile<wzMonsterSentry>("test_sentry_kamikaze", "sentry_2");
    ASSERT_NE(sentry, nullptr);
    ASSERT_NE(born, nullptr);
    EXPECT_EQ(sentry->kamakaziHealth, 50);
    EXPECT_FALSE(sentry->IsKamakazi());
    EXPECT_TRUE(born->IsKamakazi());
    // One point under the limit of 50. The health is set by hand, so the pain reaction is called
    // directly to let the sentry act on it.
    sentry->health = 49;
    sentry->ReactToPain(nullptr, nullptr, 11, hxVec3(1, 0, 0), -1);
    EXPECT_TRUE(sentry->IsKamakazi());
    EXPECT_FLOAT_EQ(sentry->move.fly_speed, 350.0f);
}

// The same range check as in the hover craft's own tests, here with the 30 and 90 taken from the
// file.
TEST_F(MonsterDataTest, TheHoverCraftKeepsToItsBearingRange) {
    wzMonsterConvoyHover* craft = FromFile<wzMonsterConvoyHover>("test_convoy_hover", "hover_1");
    ASSERT_NE(craft, nullptr);
    EXPECT_FLOAT_EQ(craft->minYaw, 30.0f);
    EXPECT_FLOAT_EQ(craft->maxYaw, 90.0f);
    for (int i = 0; i < 50; i++) {
        craft->PickYaw();
        EXPECT_GE(craft->desiredYaw, 30.0f);
        EXPECT_LE(craft->desiredYaw, 90.0f);
    }
}

}  // namespace
