// An emote is kept by the player and told, as entity event 10 with the emote in one byte, by the
// machine whose own player it is: a client to the server, a listen server to its clients.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class PlayerEmoteTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedNet = networkSystem;
        networkSystem = &net;
        gameLocal.isMultiplayer = true;
        gameLocal.newFrame = true;
        gameLocal.gameTime = 5000;
    }
    void TearDown() override {
        gameLocal.isServer = gameLocal.isClient = gameLocal.isMultiplayer = false;
        gameLocal.localClientNum = 0;
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        networkSystem = savedNet;
        EntityFixture::TearDown();
    }
    hxPlayer* Client(int number) { return Spawn<hxPlayer>({{"spawn_entnum", std::to_string(number).c_str()}}); }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
};

TEST_F(PlayerEmoteTest, TheOwnPlayersEmoteIsToldAsEventTen) {
    struct Case {
        bool server;
        int local;   // the machine's own client, -1 for a dedicated server
        const char* kind;   // how the event goes; empty: not at all
    } cases[] = {{false, 1, "client"}, {true, 1, "server"}, {true, -1, ""}, {false, 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.server << " " << c.local);
        gameLocal.isServer = c.server;
        gameLocal.isClient = !c.server;
        gameLocal.localClientNum = c.local;
        hxPlayer* player = Client(1);
        net.Clear();
        player->StartEmote(3);
        EXPECT_EQ(player->emote, 3);
        if (c.kind[0] == '\0') {
            EXPECT_TRUE(net.sent.empty());
        } else {
            ASSERT_FALSE(net.sent.empty());
            EXPECT_EQ(net.sent[0].kind, c.kind);
            std::vector<uint8_t> bytes = net.sent[0].bytes;
            hxBitMsg msg;
            msg.Init(bytes.data(), int(bytes.size()));
            msg.curSize = int(bytes.size());
            msg.BeginReading();
            EXPECT_EQ(msg.ReadBits(8), GAMEMSG_ENTITY_EVENT);
            EXPECT_EQ(msg.ReadBits(32), gameLocal.GetSpawnId(player));
            EXPECT_EQ(msg.ReadBits(8), hxPlayer::PLAYER_EVENT_EMOTE);
            EXPECT_EQ(msg.ReadBits(32), 5000);
            EXPECT_EQ(msg.ReadBits(8), 1);   // payload bytes
            EXPECT_EQ(msg.ReadBits(8), 3);
        }
        delete player;
    }
}

}  // namespace
