// A corpse lying in a blast keeps taking the damage down to the -999 floor: the death is scored
// once, by the killing blow, and later hits only mark the body as in pain.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerFlags.h"
#include "tests/matchmod/player/PlayerFixture.h"

namespace {

class PlayerCorpseDamageTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.gameType = 1;
        decls.DefineEntity("damage_blast", {{"damage", "60"}, {"radius", "200"}, {"noArmor", "1"}});
    }
    void TearDown() override {
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
};

TEST_F(PlayerCorpseDamageTest, ABodyInABlastKeepsFallingToTheFloorAndDiesOnce) {
    hxPlayer* victim = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f), 0);
    // The one who set the blasts off stands well outside them.
    hxPlayer* bomber = SpawnPlayer(hxVec3(600.0f, 0.0f, 0.0f), 1);
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(bomber, nullptr);
    victim->health = 40;
    victim->inventory.armor = 0;
    const hxVec3 blast(0.0f, 0.0f, 40.0f);
    const int deathsBefore = gameLocal.multiplayerGame.deaths[0];

    // Each blast deals ceil(60 x power); the first one kills.
    const struct {
        float power;
        int health;
    } blasts[] = {{1.0f, -20}, {1.0f, -80}, {1.0f, -140}, {10.0f, -740}, {10.0f, -999}, {1.0f, -999}};
    bool first = true;
    for (const auto& b : blasts) {
        SCOPED_TRACE(b.health);
        gameLocal.RadiusDamage(blast, bomber, bomber, nullptr, nullptr, "damage_blast", b.power);
        EXPECT_EQ(victim->health, b.health);
        EXPECT_TRUE(victim->HasStateBit(PLAYER_STATEBIT_DEAD));
        // Only the blows after the killing one find the body dead already.
        EXPECT_EQ(victim->HasStateBit(PLAYER_STATEBIT_PAIN), !first);
        first = false;
    }
    EXPECT_EQ(gameLocal.multiplayerGame.deaths[0] - deathsBefore, 1);
    EXPECT_EQ(gameLocal.multiplayerGame.frags[1], 1);
    EXPECT_EQ(bomber->health, 100);
    delete bomber;
    delete victim;
}

}  // namespace
