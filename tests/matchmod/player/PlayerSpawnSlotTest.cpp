// A player is spawned only in a client's slot (0-31) or as the demo viewer at 4095; any other
// entity number is the game error, and nothing of the player is left behind.
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/TestServices.h"

#include <string>

namespace {

class PlayerSpawnSlotTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
    }
};

TEST_F(PlayerSpawnSlotTest, OnlyClientSlotsAndTheViewerSlotTakeAPlayer) {
    const struct {
        int number;
        bool spawns;
    } cases[] = {
        {0, true}, {31, true}, {NO_ENTITY_NUM, true}, {MAX_CLIENTS, false}, {33, false}, {1000, false}, {4093, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        TestCommon().Clear();
        const std::string number = std::to_string(c.number);
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", number.c_str()}});
        EXPECT_EQ(player != nullptr, c.spawns);
        if (player != nullptr) {
            EXPECT_EQ(player->entityNumber, c.number);
            EXPECT_EQ(player->health, 100);
            delete player;
        } else {
            EXPECT_NE(std::string(TestCommon().LastErrorText()).find(
                          "entityNum > MAX_CLIENTS for player.  Player may only be spawned with a client."),
                      std::string::npos);
        }
        EXPECT_EQ(gameLocal.entities[c.number], nullptr);
    }
}

}  // namespace
