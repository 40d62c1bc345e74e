// The match beyond the game's own clients: a relay's viewer that connects gets the players, the
// settings and the match state as a client does; a client's demo records the match as the client
// had it, and a fresh game playing the demo shows the same scores, state and players.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MessageSenders.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/LoadedMapFixture.h"

#include <string>
#include <vector>

// A player the snapshots carry.
class MatchDemoPlayer : public hxPlayer {
    HX_CLASS_PROTOTYPE(MatchDemoPlayer)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
};
HX_CLASS_DECLARATION(hxPlayer, MatchDemoPlayer)

namespace {

constexpr int DEMO_RECORDING = 1;
constexpr int DEMO_PLAYING = 2;

hxBitMsg Reader(const std::vector<uint8_t>& bytes) {
    hxBitMsg msg;
    msg.Init(const_cast<uint8_t*>(bytes.data()), int(bytes.size()));
    msg.curSize = int(bytes.size());
    msg.BeginReading();
    return msg;
}

// The client numbers message 16 lists.
std::vector<int> Listed(const std::vector<uint8_t>& bytes) {
    hxBitMsg msg = Reader(bytes);
    msg.ReadBits(8);
    msg.ReadBits(32);
    std::vector<int> out;
    for (int i = 0; i < 40; i++) {
        const int client = msg.ReadBits(-16);
        if (client == hxMultiplayerGame::PLAYER_STATES_END) break;
        out.push_back(client);
        msg.ReadBits(-16);
        msg.ReadBits(4);
        msg.ReadBits(1);
    }
    return out;
}

class MatchRelayDemoTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        decls.DefineEntity("player_marine_mp", {{"spawnclass", "MatchDemoPlayer"}});
    }
    void TearDown() override {
        gameLocal.demoState = 0;
        gameLocal.serverDemo = false;
        gameLocal.isRepeater = false;
        Match().Shutdown();
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        LoadedMapFixture::TearDown();
    }
    static hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

    // The small map as a deathmatch server or client, the match in warmup.
    void Deathmatch(bool server) {
        gameLocal.isMultiplayer = true;
        ASSERT_EQ(LoadSmallMap(server), "");
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = server;
        gameLocal.isClient = !server;
        gameLocal.serverInfo.Set("si_gameType", "DM");
        Match().SetGameType();
    }
    // Two players in game, alpha with 7 frags and bravo spectating with -2.
    void ServerPlayers() {
        for (int i = 0; i < 2; i++) {
            gameLocal.SpawnPlayer(i);
            ASSERT_NE(gameLocal.entities[i], nullptr);
            Match().EnterGame(i);
        }
        gameLocal.numClients = 2;
        Player(0)->spectating = false;
        Player(1)->spectating = true;
        Match().playerState[0].fragCount = 7;
        Match().playerState[1].fragCount = -2;
        Match().matchStartTime = 4321;
    }
    static hxPlayer* Player(int i) { return static_cast<hxPlayer*>(gameLocal.entities[i]); }
    // The message numbers recorded for the kind and target, in order.
    std::vector<int> Numbers(const char* kind, int target) const {
        std::vector<int> out;
        for (const auto& sent : net.sent) {
            if (sent.kind == kind && sent.target == target && !sent.bytes.empty()) out.push_back(sent.bytes[0]);
        }
        return out;
    }
    const std::vector<uint8_t>* Message(const char* kind, int number) const {
        for (const auto& sent : net.sent) {
            if (sent.kind == kind && !sent.bytes.empty() && sent.bytes[0] == number) return &sent.bytes;
        }
        return nullptr;
    }
    std::string Written(int clientNum) {
        hxFile* out = TestFileSystem().OpenFileWrite("match.bin", "fs_savepath", false);
        gameLocal.WriteDemoNetworkState(out, clientNum);
        TestFileSystem().CloseFile(out);
        return TestFileSystem().Get("match.bin");
    }
    void Read(const std::string& bytes, int gameTime, int clientNum) {
        TestFileSystem().Put("match.bin", bytes);
        hxFile* in = TestFileSystem().OpenFileRead("match.bin", true, nullptr);
        gameLocal.ReadDemoNetworkState(gameTime, in, clientNum);
        TestFileSystem().CloseFile(in);
    }
};

}  // namespace

TEST_F(MatchRelayDemoTest, AViewerAndAClientThatEnterGetPlayersSettingsAndStateLast) {
    Deathmatch(true);
    ServerPlayers();
    gameLocal.isRepeater = true;
    gameLocal.UpdateRepeaterInfo(false);
    const struct {
        const char* kind;
        int target;
        void (*enter)();
        std::vector<int> listed;
    } cases[] = {
        // The viewer is nobody's client: every player is listed.
        {"repeater", 3, [] { gameLocal.RepeaterSendInitialMessages(3); }, {0, 1}},
        // A client is not listed to itself.
        {"server", 1, [] { gameLocal.ServerSendInitialMessages(1); }, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        net.Clear();
        c.enter();
        const std::vector<int> numbers = Numbers(c.kind, c.target);
        ASSERT_GE(numbers.size(), 3u);
        const std::vector<int> last(numbers.end() - 3, numbers.end());
        EXPECT_EQ(last, (std::vector<int>{GAMEMSG_PLAYER_STATES, GAMEMSG_SERVER_INFO, GAMEMSG_MATCH_STATE}));
        const std::vector<uint8_t>* states = Message(c.kind, GAMEMSG_PLAYER_STATES);
        ASSERT_NE(states, nullptr);
        EXPECT_EQ(Listed(*states), c.listed);
        hxBitMsg info = Reader(*Message(c.kind, GAMEMSG_SERVER_INFO));
        info.ReadBits(8);
        hxDict dict;
        info.ReadDictDelta(dict, nullptr);
        EXPECT_STREQ(dict.GetString("si_gameType"), "DM");
        // The relay's viewers learn the relay's own settings.
        EXPECT_STREQ(dict.GetString("si_tv"), std::string(c.kind) == "repeater" ? "1" : "");
    }
}

TEST_F(MatchRelayDemoTest, APlayedClientDemoShowsTheScoresStateAndPlayersTheClientHad) {
    // The server: the snapshot with the scores and the messages of an entering client.
    Deathmatch(true);
    ServerPlayers();
    Match().GameState()->currentState = GAMESTATE_GAMEON;
    ServerWritesSnapshot(1);
    net.Clear();
    gameLocal.ServerSendInitialMessages(0);
    std::vector<std::vector<uint8_t>> received;
    for (const auto& sent : net.sent) {
        if (sent.target == 0 && !sent.bytes.empty()) received.push_back(sent.bytes);
    }
    gameLocal.ShutdownMap();

    // Client 0 reads them, then records.
    Deathmatch(false);
    ClientReadsSnapshot(1);
    ASSERT_TRUE(game->ClientAckSnapshot(0, 1));
    for (const auto& bytes : received) {
        hxBitMsg msg = Reader(bytes);
        gameLocal.ClientHandleReliableMessage(0, &msg);
    }
    ASSERT_EQ(Match().playerState[0].fragCount, 7);
    ASSERT_EQ(Match().playerState[1].fragCount, -2);
    ASSERT_EQ(Match().GameState()->currentState, GAMESTATE_GAMEON);
    gameLocal.demoState = DEMO_RECORDING;
    const std::string demo = Written(0);
    gameLocal.demoState = 0;
    gameLocal.ShutdownMap();

    // A fresh client game plays the demo.
    Deathmatch(false);
    Match().playerState[0].fragCount = 0;
    Match().playerState[1].fragCount = 0;
    gameLocal.SetDemoState(DEMO_PLAYING, false, false);
    Read(demo, 2000, 0);
    EXPECT_FALSE(Printed("network demo refused"));
    EXPECT_EQ(Match().playerState[0].fragCount, 7);
    EXPECT_EQ(Match().playerState[1].fragCount, -2);
    ASSERT_NE(Match().GameState(), nullptr);
    EXPECT_EQ(Match().GameState()->currentState, GAMESTATE_GAMEON);
    EXPECT_EQ(Match().matchStartTime, 4321);
    ASSERT_NE(Player(1), nullptr);
    EXPECT_TRUE(Player(1)->spectating);
}
