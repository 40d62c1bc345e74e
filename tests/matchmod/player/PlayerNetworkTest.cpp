// The player's network traffic besides its snapshot: an impulse from entity event 5 and the
// acknowledgement it draws, the impulse a client sends, the powerup grant with its event 8, and
// the client's prediction running the server's move.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads a recorded message field by field.
class Recorded {
public:
    explicit Recorded(const std::vector<uint8_t>& bytes) : data(bytes) {
        msg.Init(data.data(), int(data.size()));
        msg.curSize = int(data.size());
        msg.BeginReading();
    }
    int Bits(int n) { return msg.ReadBits(n); }
    int BitsLeft() const { return msg.GetRemainingReadBits(); }

private:
    std::vector<uint8_t> data;
    hxBitMsg msg;
};

class PlayerNetworkTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedNet = networkSystem;
        networkSystem = &net;
        gameLocal.isMultiplayer = true;
        gameLocal.newFrame = true;
        gameLocal.gameTime = 5000;
        gameLocal.frameNum = 312;
    }
    void TearDown() override {
        gameLocal.isServer = gameLocal.isClient = gameLocal.isMultiplayer = false;
        gameLocal.frameUserCmds = nullptr;
        gameLocal.clientUserCmds = nullptr;
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        networkSystem = savedNet;
        EntityFixture::TearDown();
    }
    // A player in play whose every slot holds a weapon that needs no ammunition.
    hxPlayer* Client(int number) {
        decls.DefineEntity("weapon_test", {});
        for (int i = 0; i < MAX_WEAPONS; i++) gameLocal.spawnArgs.Set(("def_weapon" + std::to_string(i)).c_str(), "weapon_test");
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(number).c_str()}});
        if (player != nullptr) {
            player->spectating = false;
            player->idealWeapon = -1;
        }
        return player;
    }
    // An event payload as the server's queue hands it over: a reader over the payload's bytes.
    static hxBitMsg Payload(uint8_t* bytes, int size, int value, int bits) {
        hxBitMsg msg;
        msg.Init(bytes, size);
        msg.BeginWriting();
        if (bits > 0) msg.WriteBits(value, bits);
        msg.BeginReading();
        return msg;
    }
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w == text) return true;
        }
        return false;
    }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
};

}  // namespace

TEST_F(PlayerNetworkTest, AnImpulseFromEventFiveIsAcknowledgedWithTheFrame) {
    gameLocal.isServer = true;
    hxPlayer* player = Client(3);
    player->inventory.weapons = 1 << 2;
    uint8_t bytes[4];
    hxBitMsg payload = Payload(bytes, sizeof(bytes), 2, 8);
    EXPECT_TRUE(player->HandleServerEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 4990, payload));
    EXPECT_FALSE(player->impulseFromClient);
    EXPECT_EQ(player->idealWeapon, 2);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "server");
    EXPECT_EQ(net.sent[0].target, 3);
    Recorded ack(net.sent[0].bytes);
    EXPECT_EQ(ack.Bits(8), GAMEMSG_EVENT_ACK);
    EXPECT_EQ(ack.Bits(32), 312);
    EXPECT_EQ(ack.BitsLeft(), 0);

    // A slot it does not carry is still acknowledged, and not taken.
    net.Clear();
    payload = Payload(bytes, sizeof(bytes), 5, 8);
    EXPECT_TRUE(player->HandleServerEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 4990, payload));
    EXPECT_EQ(player->idealWeapon, 2);
    EXPECT_EQ(net.sent.size(), 1u);
}

TEST_F(PlayerNetworkTest, OnlyTheClientsOwnImpulsesAreAcknowledged) {
    gameLocal.isServer = true;
    hxPlayer* player = Client(0);
    player->inventory.weapons = 0xFFFF;
    // The server's own call (a GUI command, the frame's impulse) draws no acknowledgement.
    player->PerformImpulse(4);
    EXPECT_EQ(player->idealWeapon, 4);
    // Impulses beyond the weapon slots select nothing and acknowledge nothing here.
    uint8_t bytes[4];
    hxBitMsg payload = Payload(bytes, sizeof(bytes), 40, 8);
    EXPECT_TRUE(player->HandleServerEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 0, payload));
    EXPECT_EQ(player->idealWeapon, 4);
    // A payload too short for an impulse is dropped; other events are not the player's.
    hxBitMsg empty = Payload(bytes, sizeof(bytes), 0, 0);
    EXPECT_TRUE(player->HandleServerEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 0, empty));
    hxBitMsg other = Payload(bytes, sizeof(bytes), 1, 8);
    EXPECT_FALSE(player->HandleServerEvent(hxPlayer::PLAYER_EVENT_POWERUP, 0, other));
    // Dead or spectating, no switch is asked for, so none is acknowledged.
    player->spectating = true;
    payload = Payload(bytes, sizeof(bytes), 1, 8);
    EXPECT_TRUE(player->HandleServerEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 0, payload));
    EXPECT_EQ(player->idealWeapon, 4);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(PlayerNetworkTest, AClientSendsItsImpulseAsEventFiveAndPredictsOnlyItsOwnSwitch) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 1;
    hxPlayer* own = Client(1);
    hxPlayer* other = Client(2);
    own->inventory.weapons = other->inventory.weapons = 1 << 6;
    own->PerformImpulse(6);
    EXPECT_EQ(own->idealWeapon, 6);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "client");
    Recorded event(net.sent[0].bytes);
    EXPECT_EQ(event.Bits(8), GAMEMSG_ENTITY_EVENT);
    EXPECT_EQ(event.Bits(32), gameLocal.GetSpawnId(own));
    EXPECT_EQ(event.Bits(8), hxPlayer::PLAYER_EVENT_IMPULSE);
    EXPECT_EQ(event.Bits(32), 5000);
    EXPECT_EQ(event.Bits(8), 1);   // payload bytes
    EXPECT_EQ(event.Bits(8), 6);
    other->PerformImpulse(6);
    EXPECT_EQ(other->idealWeapon, -1);
    // A re-predicted frame sends nothing again.
    net.Clear();
    gameLocal.newFrame = false;
    own->PerformImpulse(6);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(PlayerNetworkTest, AClientVotesOnlyWithItsOwnPlayersKeys) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 1;
    hxPlayer* own = Client(1);
    // Another player this client predicts: the one its spectator follows.
    hxPlayer* followed = Client(2);
    auto votesSent = [&]() {
        int n = 0;
        for (const auto& sent : net.sent) {
            if (sent.kind == "client" && !sent.bytes.empty() && sent.bytes[0] == GAMEMSG_CAST_VOTE) n++;
        }
        return n;
    };
    for (int impulse : {28, 29}) {
        net.Clear();
        followed->PerformImpulse(impulse);
        // Neither a vote nor the followed player's impulse again: that one is its own client's.
        EXPECT_TRUE(net.sent.empty()) << impulse;
        own->PerformImpulse(impulse);
        EXPECT_EQ(votesSent(), 1) << impulse;
    }
}

TEST_F(PlayerNetworkTest, GrantingAPowerupSetsItsBitAndEndTimeAndAnnouncesItAsEventEight) {
    gameLocal.isServer = true;
    hxPlayer* player = Client(0);
    const struct {
        int kind;
        int time;
        int32_t end;
    } cases[] = {{3, 30000, 35000}, {15, -1, -1}, {0, 0, 5000}, {1, 2147483000, 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        net.Clear();
        player->GrantPowerup(c.kind, c.time);
        EXPECT_NE(player->inventory.powerups & (1 << c.kind), 0);
        EXPECT_EQ(player->inventory.powerupEndTime[c.kind], c.end);
        // To the instance's clients and the relay, one message each.
        ASSERT_FALSE(net.sent.empty());
        Recorded event(net.sent[0].bytes);
        EXPECT_EQ(event.Bits(8), GAMEMSG_ENTITY_EVENT);
        event.Bits(32);
        EXPECT_EQ(event.Bits(8), hxPlayer::PLAYER_EVENT_POWERUP);
        EXPECT_EQ(event.Bits(32), 5000);
        EXPECT_EQ(event.Bits(8), 3);
        EXPECT_EQ(event.Bits(-16), c.kind);
        EXPECT_EQ(event.Bits(1), 1);
        EXPECT_EQ(event.Bits(1), 0);
    }
    const int held = player->inventory.powerups;
    for (int kind : {16, -1}) {
        TestCommon().Clear();
        net.Clear();
        player->GrantPowerup(kind, 1000);
        EXPECT_TRUE(Warned("Player given power up " + std::to_string(kind) + "\n which is out of range"));
        EXPECT_EQ(player->inventory.powerups, held);
        EXPECT_TRUE(net.sent.empty());
    }
    // A client mirrors the grant without sending anything.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    player->GrantPowerup(9, 0);
    EXPECT_NE(player->inventory.powerups & (1 << 9), 0);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(PlayerNetworkTest, TheClientPredictsItsPlayerWithTheServersMove) {
    gameLocal.frameMsec = 16;
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    for (hxUserCmd& cmd : cmds) {
        cmd.forwardmove = 127;
        cmd.angles[1] = 8192;   // 45 degrees
    }
    // The server's frames for one player; then, from the same spot, a client's predicted frames
    // for another.
    const int start = gameLocal.gameTime;
    hxPlayer* onServer = Client(0);
    onServer->PlaceAt(hxVec3(0, 0, 0));
    gameLocal.frameUserCmds = cmds;
    for (int i = 0; i < 20; i++) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += gameLocal.frameMsec;
        onServer->FrameUpdate();
    }
    gameLocal.frameUserCmds = nullptr;
    const hxVec3 served = onServer->physicsObj.OriginOf(0);
    delete onServer;

    gameLocal.gameTime = start;
    gameLocal.realClientTime = start;
    hxPlayer* onClient = Client(1);
    onClient->PlaceAt(hxVec3(0, 0, 0));
    onClient->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    hxPlayer* unsent = Client(2);
    unsent->PlaceAt(hxVec3(0, 1000, 0));
    for (int i = 0; i < 20; i++) gameLocal.ClientRunFrame(1, cmds, i == 19, 0);

    EXPECT_GT(served.x, 1.0f);
    EXPECT_GT(served.y, 1.0f);
    EXPECT_EQ(onClient->physicsObj.OriginOf(0), served);
    // Only the snapshot's entities predict, and the server's commands are left as they were.
    EXPECT_EQ(unsent->physicsObj.OriginOf(0), hxVec3(0, 1000, 0));
    EXPECT_EQ(gameLocal.frameUserCmds, nullptr);
}
