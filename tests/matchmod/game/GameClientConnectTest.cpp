// The game's side of a client's connection: admission, entering the game with the client-slot
// message, the initial messages, dropping, GUIDs and friends.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/TourneyArena.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>

namespace {

class ClientConnectTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        networkSystem = &net;
        gameLocal.ResetNetworkState();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.serverInfo.SetInt("si_maxPlayers", 16);
        decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    }
    void TearDown() override {
        for (const char* name : {"g_password", "g_privatePassword", "si_numPrivatePlayers"}) cvarSystem->SetCVarString(name, "");
        gameLocal.FreeNetworkState();
        GameFixture::TearDown();
    }
    int Allow(int inUse, const char* password = "", const char* privatePassword = "", const char* guid = "guid") {
        reason[0] = '\0';
        return gameLocal.ServerAllowClient(1000 + inUse, inUse, "127.0.0.1:27000", guid, password, privatePassword,
                                           reason);
    }
    std::string Bytes(size_t i) const { return std::string(net.sent.at(i).bytes.begin(), net.sent.at(i).bytes.end()); }

    hxRecordingNetworkSystem net;
    char reason[1024] = {};
};

// Counts the frames it is stepped, as an effect or debris steps its animation and lifetime.
class SteppedClientEntity : public wzClientEntity {
    HX_CLASS_PROTOTYPE(SteppedClientEntity)

public:
    void FrameUpdate() override { steps++; }
    int steps = 0;
};
HX_CLASS_DECLARATION(wzClientEntity, SteppedClientEntity)

TEST_F(ClientConnectTest, PrivateSlotsKeepTheLastPlacesForThePrivatePassword) {
    gameLocal.serverInfo.SetInt("si_privatePlayers", 4);
    cvarSystem->SetCVarString("g_privatePassword", "inner");
    // Twelve public clients fit; the thirteenth is refused as the server being full.
    for (int inUse = 0; inUse < 12; inUse++) EXPECT_EQ(Allow(inUse), 0) << inUse;
    EXPECT_EQ(Allow(12), 2);
    EXPECT_STREQ(reason, "#str_107141");
    // With the private password up to 16.
    for (int inUse = 12; inUse < 16; inUse++) EXPECT_EQ(Allow(inUse, "", "inner"), 0) << inUse;
    EXPECT_EQ(Allow(16, "", "inner"), 2);
    EXPECT_TRUE(gameLocal.multiplayerGame.IsPrivateClient(1012));
    // Private players in use give public clients no more room than their share.
    cvarSystem->SetCVarString("si_numPrivatePlayers", "2");
    EXPECT_EQ(Allow(13), 0);
    EXPECT_EQ(Allow(14), 2);
    // A wrong case is a wrong password.
    EXPECT_EQ(Allow(14, "", "INNER"), 2);

    // Private slots without a private password refuse everybody.
    cvarSystem->SetCVarString("g_privatePassword", "");
    EXPECT_EQ(Allow(0, "", ""), 2);
    EXPECT_STREQ(reason, "#str_107142");
}

// A private client holds its slot from its admission, not only once it entered the game.
TEST_F(ClientConnectTest, APrivateClientStillLoadingKeepsItsSlotOutOfThePublicCount) {
    gameLocal.serverInfo.SetInt("si_maxPlayers", 4);
    gameLocal.serverInfo.SetInt("si_privatePlayers", 2);
    cvarSystem->SetCVarString("g_privatePassword", "inner");
    // One private client admitted and loading (slot 0), one public client playing.
    ASSERT_EQ(Allow(0, "", "inner"), 0);
    net.clientsByKey = {{1000, 0}};
    EXPECT_EQ(Allow(2), 0);
    // Once both public slots are taken the next is refused.
    EXPECT_EQ(Allow(3), 2);
    // A key whose client went is no private player.
    net.clientsByKey.clear();
    EXPECT_EQ(Allow(2), 2);
}

TEST_F(ClientConnectTest, ThePrivatePasswordStillNeedsTheServerPassword) {
    gameLocal.serverInfo.SetInt("si_privatePlayers", 4);
    gameLocal.serverInfo.SetBool("si_usePass", true);
    cvarSystem->SetCVarString("g_privatePassword", "inner");
    cvarSystem->SetCVarString("g_password", "door");
    EXPECT_EQ(Allow(0, "", "inner"), 1);
    EXPECT_STREQ(reason, "#str_107143");
    EXPECT_NE(TestCommon().printed.find("Rejecting client guid from IP 127.0.0.1:27000: invalid password\n"),
              std::string::npos);
    EXPECT_EQ(Allow(0, "door", "inner"), 0);
    EXPECT_EQ(Allow(0, "doo", "inner"), 1);
    EXPECT_EQ(Allow(0, "doors", "inner"), 1);
    cvarSystem->SetCVarString("g_password", "");
    EXPECT_EQ(Allow(0, "", "inner"), 2);
    EXPECT_STREQ(reason, "#str_107142");
}

// A client can send connects with wrong passwords as fast as it likes: each is refused, and the
// console shows a few lines a window and then counts the rest.
TEST_F(ClientConnectTest, AFloodOfWrongPasswordsIsRefusedAndPrintsAFewLines) {
    gameLocal.serverInfo.SetBool("si_usePass", true);
    cvarSystem->SetCVarString("g_password", "door");
    const std::string line = "Rejecting client guid from IP 127.0.0.1:27000: invalid password\n";
    auto count = [](const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
        return n;
    };
    gameLocal.gameTime = 50000;
    TestCommon().Clear();
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(Allow(0, "wrong"), 1) << i;
        ASSERT_STREQ(reason, "#str_107143");
    }
    EXPECT_EQ(count(TestCommon().printed, line), 8);
    EXPECT_EQ(Allow(0, "door"), 0);
    gameLocal.gameTime += 10000;
    TestCommon().Clear();
    EXPECT_EQ(Allow(0, "wrong"), 1);
    EXPECT_EQ(TestCommon().printed, "192 more clients with an invalid password not shown\n" + line);
    gameLocal.gameTime = 0;
}

// Anybody can send a connect: the GUID it names reaches the console without its control
// characters, which would break the line or drive the operator's terminal.
TEST_F(ClientConnectTest, ARefusedGuidPrintsWithoutControlCharacters) {
    gameLocal.serverInfo.SetBool("si_usePass", true);
    cvarSystem->SetCVarString("g_password", "door");
    // A window of its own, whatever the tests before left in the limit.
    gameLocal.gameTime = 500000;
    TestCommon().Clear();
    EXPECT_EQ(Allow(0, "wrong", "", "\x1b[2J\nAB\x07"), 1);
    EXPECT_NE(TestCommon().printed.find("Rejecting client [2JAB from IP 127.0.0.1:27000: invalid password\n"),
              std::string::npos)
        << TestCommon().printed;
    EXPECT_EQ(TestCommon().printed.find('\x1b'), std::string::npos);
    gameLocal.gameTime = 0;
}

// A password setting left empty refuses every client; the console and the players are told once a
// window, not once a connect, or a flood of connects would fill every player's reliable queue.
TEST_F(ClientConnectTest, AnEmptyPasswordSettingIsToldOnceAWindow) {
    struct Case {
        const char* key;
        const char* warning;
    };
    const Case cases[] = {
        {"si_privatePlayers", "hxGameLocal::ServerAllowClient() - si_privatePlayers > 0 with no g_privatePassword"},
        {"si_usePass", "si_usePass is set but g_password is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        gameLocal.serverInfo.SetInt(c.key, 1);
        gameLocal.gameTime = 80000;
        TestCommon().Clear();
        for (int i = 0; i < 50; i++) {
            ASSERT_EQ(Allow(0), 2) << i;
            ASSERT_STREQ(reason, "#str_107142");
        }
        int told = 0;
        for (const std::string& warning : TestCommon().warnings) told += warning.find(c.warning) != std::string::npos;
        EXPECT_EQ(told, 1);
        gameLocal.gameTime += 10000;
        TestCommon().Clear();
        EXPECT_EQ(Allow(0), 2);
        EXPECT_EQ(TestCommon().warnings.size(), 1u);
        gameLocal.serverInfo.SetInt(c.key, 0);
    }
    gameLocal.gameTime = 0;
}

// The relay's admission holds to the same: every viewer refused, a few lines a window.
TEST_F(ClientConnectTest, AViewerFloodIsRefusedAndPrintsAFewLines) {
    cvarSystem->SetCVarString("ri_maxViewers", "4");
    cvarSystem->SetCVarString("ri_useViewerPass", "1");
    auto allowViewer = [this](const char* password) {
        reason[0] = '\0';
        return gameLocal.RepeaterAllowClient(7, 0, "10.0.0.5:28100", "VIEWERGUID1", false, password, "", reason);
    };
    auto count = [](const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
        return n;
    };
    gameLocal.gameTime = 90000;
    TestCommon().Clear();
    for (int i = 0; i < 50; i++) ASSERT_EQ(allowViewer(""), 2) << i;
    EXPECT_STREQ(reason, "#str_107142");
    EXPECT_EQ(TestCommon().warnings.size(), 1u);

    cvarSystem->SetCVarString("g_viewerPassword", "glass");
    TestCommon().Clear();
    for (int i = 0; i < 50; i++) ASSERT_EQ(allowViewer("wrong"), 1) << i;
    EXPECT_STREQ(reason, "#str_107143");
    EXPECT_EQ(count(TestCommon().printed, "Rejecting viewer VIEWERGUID1 from IP 10.0.0.5:28100: invalid password\n"), 8);
    EXPECT_EQ(allowViewer("glass"), 0);
    for (const char* name : {"ri_maxViewers", "ri_useViewerPass", "g_viewerPassword"}) cvarSystem->SetCVarString(name, "");
    gameLocal.gameTime = 0;
}

TEST_F(ClientConnectTest, APureServerRefusesEverybodyUntilTheMatchRanAFrame) {
    gameLocal.serverInfo.SetInt("si_pure", 1);
    EXPECT_EQ(Allow(0), 2);
    EXPECT_STREQ(reason, "#str_107139");
    gameLocal.multiplayerGame.ranAFrame = true;
    EXPECT_EQ(Allow(0), 0);
    gameLocal.multiplayerGame.Reset();
    EXPECT_EQ(Allow(0), 2);
}

// A relay of a pure server runs no game frame: its client frame counts as the match's, or its
// viewers would be told for ever that the map is still starting.
TEST_F(ClientConnectTest, ARelayOfAPureServerAdmitsViewersOnceItsClientFrameRan) {
    cvarSystem->SetCVarString("ri_maxViewers", "4");
    gameLocal.serverInfo.SetInt("si_pure", 1);
    gameLocal.isMultiplayer = true;
    gameLocal.isRepeater = true;
    auto allowViewer = [this]() {
        reason[0] = '\0';
        return gameLocal.RepeaterAllowClient(7, 0, "10.0.0.5:28100", "VIEWERGUID1", false, "", "", reason);
    };
    EXPECT_EQ(allowViewer(), 2);
    EXPECT_STREQ(reason, "#str_107139");
    gameLocal.ClientRunMatchFrame();
    EXPECT_EQ(allowViewer(), 0);
    // A plain client's frame is no server's frame: a pure server still waits for its own.
    gameLocal.isRepeater = false;
    gameLocal.multiplayerGame.Reset();
    gameLocal.ClientRunMatchFrame();
    EXPECT_FALSE(gameLocal.multiplayerGame.ranAFrame);
    cvarSystem->SetCVarString("ri_maxViewers", "");
}

TEST_F(ClientConnectTest, BansComeFirstAndAServerWithoutSlotsRefuses) {
    gameLocal.banList.Append({hxStr("cheat"), hxStr("BadGuid")});
    EXPECT_EQ(Allow(16, "", "", "badguid"), 3);
    EXPECT_STREQ(reason, "#str_107239");
    EXPECT_EQ(Allow(16), 2);
    EXPECT_STREQ(reason, "#str_107141");
    gameLocal.serverInfo.SetInt("si_maxPlayers", 0);
    EXPECT_EQ(Allow(0), 2);
    EXPECT_STREQ(reason, "#str_107140");
}

// A listen server's host entering a map a saved game restored keeps the player that the save
// put in its slot: spawning another there would end the map.
TEST_F(ClientConnectTest, EnteringKeepsAPlayerAlreadyInTheSlot) {
    gameLocal.ServerClientConnect(0, "guid");
    gameLocal.ServerClientEnterGame(0);
    ASSERT_NE(gameLocal.entities[0], nullptr);
    hxEntity* restored = gameLocal.entities[0];
    const int32_t id = gameLocal.spawnIds[0];
    net.Clear();
    gameLocal.ServerClientEnterGame(0);
    EXPECT_EQ(gameLocal.entities[0], restored);
    EXPECT_EQ(gameLocal.spawnIds[0], id);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string());
    // Everybody still hears of it.
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].bytes[0], GAMEMSG_CLIENT_SLOT);
}

TEST_F(ClientConnectTest, EnteringSpawnsThePlayerAndTellsEverybodyItsSpawnIdentifier) {
    gameLocal.ServerClientConnect(0, "guid");
    EXPECT_NE(TestCommon().printed.find("client 0 connected.\n"), std::string::npos);
    gameLocal.ServerClientEnterGame(0);
    ASSERT_NE(gameLocal.entities[0], nullptr);
    ASSERT_TRUE(gameLocal.entities[0]->IsType(hxPlayer::Type));
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].target, -1);
    hxBitMsg read;
    read.Init(net.sent[0].bytes.data(), int(net.sent[0].bytes.size()));
    read.curSize = int(net.sent[0].bytes.size());
    read.BeginReading();
    EXPECT_EQ(read.ReadBits(8), GAMEMSG_CLIENT_SLOT);
    EXPECT_EQ(read.ReadBits(8), 0);
    EXPECT_EQ(read.ReadBits(32), gameLocal.spawnIds[0]);

    // A second client hears of the first in its initial messages, then the portals, the
    // match's player states and the server's settings.
    gameLocal.ServerClientEnterGame(1);
    net.Clear();
    gameLocal.ServerSendInitialMessages(1);
    ASSERT_EQ(net.sent.size(), 4u);
    EXPECT_EQ(net.sent[2].target, 1);
    EXPECT_EQ(net.sent[2].bytes[0], GAMEMSG_PLAYER_STATES);
    EXPECT_EQ(net.sent[3].target, 1);
    EXPECT_EQ(net.sent[3].bytes[0], GAMEMSG_SERVER_INFO);
    EXPECT_EQ(net.sent[0].target, 1);
    EXPECT_EQ(net.sent[0].bytes[0], GAMEMSG_CLIENT_SLOT);
    EXPECT_EQ(net.sent[0].bytes[1], 0);
    EXPECT_EQ(Bytes(1), std::string("\x0D\0\0\0\0", 5));

    // Dropping tells everybody to remove it by its handle, and the match deletes the player.
    net.Clear();
    const int32_t handle = gameLocal.GetSpawnId(gameLocal.entities[0]);
    gameLocal.ServerClientDrop(0);
    EXPECT_EQ(gameLocal.entities[0], nullptr);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].bytes[0], GAMEMSG_REMOVE_ENTITY);
    int32_t sentHandle = 0;
    std::memcpy(&sentHandle, net.sent[0].bytes.data() + 1, 4);
    EXPECT_EQ(sentHandle, handle);
}

// A tourney newcomer watches the first arena in play (arena 0 when none plays); in other games
// everybody enters instance 0.
TEST_F(ClientConnectTest, ATourneyNewcomerEntersTheFirstArenaInPlay) {
    const struct {
        const char* what;
        const char* gameType;
        int arenaStates[4];
        int instance;
    } cases[] = {
        {"no arena in play", "Tourney", {ARENA_STATE_NONE, ARENA_STATE_NONE, ARENA_STATE_NONE, ARENA_STATE_NONE}, 0},
        {"arenas done before it", "Tourney", {ARENA_STATE_DONE, ARENA_STATE_DONE, ARENA_STATE_GAMEON, ARENA_STATE_WARMUP}, 2},
        {"first arena in warmup", "Tourney", {ARENA_STATE_NONE, ARENA_STATE_WARMUP, ARENA_STATE_NONE, ARENA_STATE_GAMEON}, 1},
        {"deathmatch", "DM", {ARENA_STATE_NONE, ARENA_STATE_GAMEON, ARENA_STATE_NONE, ARENA_STATE_NONE}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.serverInfo.Set("si_gameType", c.gameType);
        gameLocal.multiplayerGame.SetGameType();
        gameLocal.gameType = std::string(c.gameType) == "Tourney" ? 2 : 1;
        if (wzTourneyGameState* tourney = gameLocal.multiplayerGame.TourneyState()) {
            for (int i = 0; i < 4; i++) tourney->arenas[i].state = c.arenaStates[i];
        }
        gameLocal.ServerClientConnect(1, "guid");
        gameLocal.ServerClientEnterGame(1);
        ASSERT_NE(gameLocal.entities[1], nullptr);
        auto* player = static_cast<hxPlayer*>(gameLocal.entities[1]);
        EXPECT_EQ(player->CurrentInstance(), c.instance);
        EXPECT_EQ(player->arena, c.instance);
        gameLocal.ServerClientDrop(1);
    }
    gameLocal.ClearInstances();
}

TEST_F(ClientConnectTest, GuidsAndFriends) {
    gameLocal.SetClientGuid(3, "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(gameLocal.GetClientGuid(3).text, "ABCDEFGHIJK");
    gameLocal.SetClientGuid(40, "x");
    EXPECT_STREQ(gameLocal.GetClientGuid(40).text, "");

    gameLocal.SetFriend(2, true);
    EXPECT_EQ(TestCommon().warnings.size(), 1u);
    gameLocal.localClientNum = 0;
    gameLocal.SpawnPlayer(0);
    auto* player = static_cast<hxPlayer*>(gameLocal.entities[0]);
    gameLocal.SetFriend(34, true);
    EXPECT_EQ(player->friendsMask, 4u);
    gameLocal.SetFriend(2, false);
    EXPECT_EQ(player->friendsMask, 0u);
}

TEST_F(ClientConnectTest, DroppingTheDemoSlotDeletesNoEntity) {
    hxEntity* kept = Spawn<hxEntity>({{"spawn_entnum", "32"}});
    ASSERT_NE(kept, nullptr);
    gameLocal.ServerClientDrop(32);
    EXPECT_EQ(gameLocal.entities[32], kept);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(ClientConnectTest, AClientFrameForATimeAlreadyReachedIsNotNew) {
    gameLocal.frameMsec = 16;
    gameLocal.sessionCommand = "nextMap";
    hxGameReturn ret = gameLocal.ClientRunFrame(0, nullptr, true, 0);
    EXPECT_TRUE(gameLocal.isClient);
    EXPECT_FALSE(gameLocal.isServer);
    EXPECT_TRUE(gameLocal.newFrame);
    EXPECT_EQ(gameLocal.gameTime, 16);
    EXPECT_STREQ(ret.sessionCommand, "nextMap");
    EXPECT_EQ(gameLocal.sessionCommand.Length(), 0);
    gameLocal.ClientRunFrame(0, nullptr, false, 0);
    EXPECT_TRUE(gameLocal.newFrame);
    // Prediction runs the same frames again after a snapshot set the clock back.
    gameLocal.gameTime = 0;
    gameLocal.ClientRunFrame(0, nullptr, false, 0);
    EXPECT_FALSE(gameLocal.newFrame);
    EXPECT_EQ(gameLocal.realClientTime, 32);
    gameLocal.ClientRunFrame(0, nullptr, false, 0);
    gameLocal.ClientRunFrame(0, nullptr, false, 0);
    EXPECT_TRUE(gameLocal.newFrame);
}

// The engine counts new frames and learns of the lag from the three flags the frame fills.
TEST_F(ClientConnectTest, AClientFrameReportsItsFlagsBack) {
    gameLocal.frameMsec = 16;
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(player, nullptr);
    net.timeSinceLastPacket = net_clientMaxPrediction.IntegerValue();
    uint8_t flags[3] = {9, 9, 9};
    gameLocal.ClientRunFrame(0, nullptr, true, flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 1);
    net.timeSinceLastPacket = 0;
    gameLocal.gameTime = 0;
    gameLocal.ClientRunFrame(0, nullptr, false, flags);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 0);
    // Without an array the frame runs all the same.
    gameLocal.ClientRunFrame(0, nullptr, false, nullptr);
    EXPECT_TRUE(gameLocal.newFrame);
}

TEST_F(ClientConnectTest, TheLastPredictedFrameIsTheGamesLastFrame) {
    gameLocal.frameMsec = 16;
    // Each frame's flag from the one before, either way, as a prediction run goes.
    const bool runs[] = {true, false, false, true, true, false};
    gameLocal.isLastFrame = !runs[0];
    for (bool last : runs) {
        gameLocal.ClientRunFrame(0, nullptr, last, 0);
        EXPECT_EQ(gameLocal.isLastFrame, last);
        EXPECT_EQ(gameLocal.lastPredictFrame, last);
    }
}

TEST_F(ClientConnectTest, AClientsOwnEntitiesStepOnEachNewFrameOnly) {
    gameLocal.frameMsec = 16;
    auto* entity = new SteppedClientEntity;
    entity->CallSpawn();
    ASSERT_GE(entity->entityNumber, 0);
    gameLocal.ClientRunFrame(0, nullptr, true, 0);
    gameLocal.ClientRunFrame(0, nullptr, true, 0);
    EXPECT_EQ(entity->steps, 2);
    // A re-predicted frame does not step them again.
    gameLocal.gameTime = 0;
    gameLocal.ClientRunFrame(0, nullptr, false, 0);
    EXPECT_EQ(entity->steps, 2);
    gameLocal.ClientRunFrame(0, nullptr, true, 0);
    gameLocal.ClientRunFrame(0, nullptr, true, 0);
    EXPECT_EQ(entity->steps, 3);
    delete entity;
}

TEST_F(ClientConnectTest, TheDebugHudShowsTheSnapshotCountsOnce) {
    gameLocal.frameMsec = 16;
    g_showDebugHud.SetInteger(1);
    gameLocal.snapshotEntityCount = 12;
    gameLocal.snapshotByteCount = 300;
    gameLocal.ClientRunFrame(0, nullptr, true, 0);
    g_showDebugHud.SetInteger(0);
    EXPECT_EQ(gameLocal.snapshotEntityCount, 0);
    EXPECT_EQ(gameLocal.snapshotByteCount, 0);
    // Without the HUD they add up until it shows them.
    gameLocal.snapshotEntityCount = 5;
    gameLocal.snapshotByteCount = 80;
    gameLocal.ClientRunFrame(0, nullptr, true, 0);
    EXPECT_EQ(gameLocal.snapshotEntityCount, 5);
}

// The counts a frame finds are kept for the page drawn after it, frame after frame: the debug
// HUD's frame ends with the client frame, so they are not written into a page cleared next.
TEST_F(ClientConnectTest, TheDebugHudKeepsEachFramesSnapshotCountsForTheDraw) {
    gameLocal.frameMsec = 16;
    debugHud.ClearMapState();
    g_showDebugHud.SetInteger(1);
    for (int frame = 1; frame <= 3; frame++) {
        SCOPED_TRACE(frame);
        gameLocal.snapshotEntityCount = frame * 10;
        gameLocal.snapshotByteCount = frame * 100;
        gameLocal.ClientRunFrame(0, nullptr, true, 0);
        EXPECT_EQ(debugHud.PendingState().GetInt("snap_ents", "0"), frame * 10);
        EXPECT_EQ(debugHud.PendingState().GetInt("snap_size", "0"), frame * 100);
    }
    // Between frames a value waits for the draw as well.
    debugHud.SetStateInt("ai_count", 4);
    EXPECT_EQ(debugHud.PendingState().GetInt("ai_count", "0"), 4);
    g_showDebugHud.SetInteger(0);
    debugHud.ClearMapState();
}

}  // namespace
