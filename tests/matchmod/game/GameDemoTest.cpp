// The game's network state in a demo: a client's acknowledged bases, client entities and stored
// snapshots written when recording starts rebuild, on a fresh map, the entities that client saw,
// and the next recorded acknowledgement still finds its snapshot; a server recording carries no
// entity states and frees slot 32 when it ends; counts that do not fit refuse the demo.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/LoadedMapFixture.h"

#include <map>
#include <string>
#include <vector>

// An entity whose network state is one 32-bit value.
class DemoThing : public hxEntity {
    HX_CLASS_PROTOTYPE(DemoThing)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void PackSnapshot(hxDeltaBitMsg& msg) const override { msg.WriteBits(value, 32); }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override { value = msg.ReadBits(32); }
    int32_t value = 0;
};
HX_CLASS_DECLARATION(hxEntity, DemoThing)

// A player the snapshots carry.
class DemoPlayer : public hxPlayer {
    HX_CLASS_PROTOTYPE(DemoPlayer)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
};
HX_CLASS_DECLARATION(hxPlayer, DemoPlayer)

namespace {

constexpr int DEMO_RECORDING = 1;
constexpr int DEMO_PLAYING = 2;

std::string Word(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

using World = std::map<int, std::pair<int32_t, int32_t>>;   // number -> (spawn id, value)

class GameDemoTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        decls.DefineEntity("demo_thing", {{"spawnclass", "DemoThing"}});
        decls.DefineEntity("player_marine_mp", {{"spawnclass", "DemoPlayer"}});
    }
    void TearDown() override {
        gameLocal.demoState = 0;
        gameLocal.serverDemo = false;
        LoadedMapFixture::TearDown();
    }

    DemoThing* Spawn(int32_t value) {
        hxDict args;
        args.Set("classname", "demo_thing");
        hxEntity* ent = nullptr;
        EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
        auto* thing = static_cast<DemoThing*>(ent);
        if (thing != nullptr) thing->value = value;
        return thing;
    }
    World Things() const {
        World world;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (!e->IsType(DemoThing::Type) || e->HasFlag(EF_SNAPSHOT_STALE)) continue;
            world[e->entityNumber] = {gameLocal.spawnIds[e->entityNumber], static_cast<DemoThing*>(e)->value};
        }
        return world;
    }
    void ServerSends(int sequence) {
        ASSERT_NO_FATAL_FAILURE(ServerWritesSnapshot(sequence));
        seen.push_back(Things());
    }
    void ClientReads(int sequence, bool ack) {
        ClientReadsSnapshot(sequence);
        if (ack) {
            EXPECT_TRUE(game->ClientAckSnapshot(0, sequence));
        }
    }
    std::string Written(int clientNum) {
        hxFile* out = TestFileSystem().OpenFileWrite("state.bin", "fs_savepath", false);
        gameLocal.WriteDemoNetworkState(out, clientNum);
        TestFileSystem().CloseFile(out);
        return TestFileSystem().Get("state.bin");
    }
    void Read(const std::string& bytes, int gameTime, int clientNum) {
        TestFileSystem().Put("state.bin", bytes);
        hxFile* in = TestFileSystem().OpenFileRead("state.bin", true, nullptr);
        gameLocal.ReadDemoNetworkState(gameTime, in, clientNum);
        TestFileSystem().CloseFile(in);
    }
    void Fresh() {
        gameLocal.ShutdownMap();
        ASSERT_EQ(Load("maps/small", false), "");
    }

    std::vector<World> seen;
};

}  // namespace

TEST_F(GameDemoTest, AClientDemoRebuildsTheEntitiesTheClientSaw) {
    ASSERT_EQ(LoadSmallMap(true), "");
    gameLocal.SpawnPlayer(0);
    DemoThing* a = Spawn(1);
    DemoThing* b = Spawn(2);
    ServerSends(1);
    a->value = 10;
    ServerSends(2);
    b->value = 20;
    ServerSends(3);
    a->value = 30;
    ServerSends(4);

    // The client: 1 and 2 acknowledged, 3 read and waiting for its acknowledgement.
    Fresh();
    ClientReads(1, true);
    ClientReads(2, true);
    ClientReads(3, false);
    gameLocal.demoState = DEMO_RECORDING;
    ASSERT_NE(gameLocal.entities[0], nullptr);
    ASSERT_NE(gameSnapshots.Slot(0).entityStates[0], nullptr);
    const std::string state = Written(0);
    gameLocal.demoState = 0;

    // Playback on a fresh map: the bases come back as entities with the server's numbers.
    Fresh();
    EXPECT_TRUE(Things().empty());
    gameLocal.SetDemoState(DEMO_PLAYING, false, false);
    Read(state, 2000, 0);
    EXPECT_EQ(Things(), seen[1]);
    EXPECT_TRUE(gameLocal.isClient);
    EXPECT_EQ(gameLocal.localClientNum, 0);
    EXPECT_EQ(gameLocal.gameTime, 2000);
    ASSERT_NE(gameLocal.entities[0], nullptr);
    EXPECT_EQ(gameLocal.numClients, 1);
    // The stored snapshot is there for the recorded acknowledgement, and what follows reads.
    EXPECT_TRUE(game->ClientAckSnapshot(0, 3));
    ClientReads(4, true);
    EXPECT_EQ(Things(), seen[3]);
}

TEST_F(GameDemoTest, AServerDemoCarriesOnlyClientsAndItsEndFreesSlot32) {
    ASSERT_EQ(LoadSmallMap(true), "");
    gameLocal.SpawnPlayer(0);
    Spawn(5);
    gameLocal.SetDemoState(DEMO_RECORDING, true, false);
    uint8_t buffer[16384];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    gameLocal.ServerWriteRepeaterSnapshot(1, &msg, 0);
    const int statesInUse = gameSnapshots.EntityStatesInUse();
    EXPECT_GT(statesInUse, 0);
    const std::string state = Written(SNAPSHOT_SLOT_REPEATER);
    // The client count, one pair, no bases, PVS words or snapshots; then the match's player
    // states, their byte count and the bytes, and the match state's record the same way.
    const std::string clients = Word(1) + Word(0) + Word(gameLocal.spawnIds[0]);
    ASSERT_GE(state.size(), clients.size() + 8);
    EXPECT_EQ(state.substr(0, clients.size()), clients);
    const std::string playersCount = state.substr(clients.size(), 4);
    const int players = uint8_t(playersCount[0]) | uint8_t(playersCount[1]) << 8;
    const size_t stateRecord = clients.size() + 4 + size_t(players);
    ASSERT_GE(state.size(), stateRecord + 4);
    EXPECT_EQ(state.substr(stateRecord, 4), Word(int(state.size() - stateRecord - 4)));
    gameLocal.SetDemoState(0, false, false);
    EXPECT_LT(gameSnapshots.EntityStatesInUse(), statesInUse);
    EXPECT_EQ(gameSnapshots.Slot(SNAPSHOT_SLOT_REPEATER).snapshots, nullptr);

    // Read back as a server demo: the client entity and no other.
    Fresh();
    gameLocal.SetDemoState(DEMO_PLAYING, true, false);
    Read(state, 500, SNAPSHOT_SLOT_REPEATER);
    EXPECT_NE(gameLocal.entities[0], nullptr);
    EXPECT_NE(gameLocal.entities[NO_ENTITY_NUM], nullptr);   // the demo viewer's own player
    EXPECT_TRUE(Things().empty());
    EXPECT_EQ(gameLocal.demoProtocol, 0);
    EXPECT_TRUE(gameLocal.ValidateDemoProtocol(86, 86));
    EXPECT_FALSE(gameLocal.ValidateDemoProtocol(86, 85));
    EXPECT_EQ(gameLocal.demoProtocol, 85);
}

// The local player of a played demo spectates as its user info asks, through the spectate switch
// (which also makes a spectator follow itself); the viewer of a server demo always spectates.
TEST_F(GameDemoTest, TheLocalPlayerOfADemoSpectatesAsItsUserInfoAsks) {
    ASSERT_EQ(LoadSmallMap(true), "");
    gameLocal.SpawnPlayer(0);
    ServerSends(1);
    Fresh();
    ClientReads(1, true);
    gameLocal.demoState = DEMO_RECORDING;
    const std::string state = Written(0);
    gameLocal.demoState = 0;

    Fresh();
    gameLocal.SetDemoState(DEMO_PLAYING, false, false);
    gameLocal.userInfo[0].Set("ui_spectate", "Play");
    Read(state, 1000, 0);
    ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    EXPECT_FALSE(local->spectating);
    local->followedClient = 3;
    gameLocal.userInfo[0].Set("ui_spectate", "Spectate");
    Read(state, 1100, 0);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), local);
    EXPECT_TRUE(local->spectating);
    EXPECT_EQ(local->followedClient, 0);
    gameLocal.userInfo[0].Clear();

    // A server demo's viewer, entity 4095, whatever a client's user info says.
    gameLocal.SetDemoState(DEMO_RECORDING, true, false);
    const std::string serverState = Written(SNAPSHOT_SLOT_REPEATER);
    gameLocal.SetDemoState(0, false, false);
    Fresh();
    gameLocal.SetDemoState(DEMO_PLAYING, true, false);
    Read(serverState, 500, SNAPSHOT_SLOT_REPEATER);
    hxPlayer* viewer = gameLocal.GetLocalPlayer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->entityNumber, NO_ENTITY_NUM);
    viewer->spectating = false;
    Read(serverState, 600, SNAPSHOT_SLOT_REPEATER);
    EXPECT_TRUE(viewer->spectating);
}

TEST_F(GameDemoTest, CountsThatDoNotFitRefuseTheDemo) {
    ASSERT_EQ(LoadSmallMap(false), "");
    // A client demo's block: 4096 presence flags (base 7 present), 32 x 128 PVS words, the
    // clients, the snapshots.
    auto block = [](const std::string& base, const std::string& clients, const std::string& snapshots) {
        std::string bytes;
        for (int i = 0; i < MAX_GENTITIES; i++) bytes += i == 7 ? "\x01" + base : std::string(1, '\0');
        bytes += std::string(MAX_CLIENTS * ENTITY_PVS_SIZE * 4, '\0');
        return bytes + clients + snapshots;
    };
    const std::string goodBase = Word(7) + Word(4) + "abcd";
    const struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {block(Word(7) + Word(513) + std::string(513, 'x'), Word(0), Word(0)), "entity state size 513 is outside 0..512"},
        {block(Word(4096) + Word(4), Word(0), Word(0)), "entity number 4096 is outside 0..4095"},
        {block(Word(8) + Word(4) + "abcd", Word(0), Word(0)), "a base state is stored under another entity number"},
        {block(goodBase, Word(33), Word(0)), "client entity count 33 is outside 0..32"},
        {block(goodBase, Word(1) + Word(32) + Word(1), Word(0)), "client number 32 is outside 0..31"},
        {block(goodBase, Word(0), Word(100000)), "snapshot count 100000 does not fit the file"},
        {block(goodBase, Word(0), Word(1) + Word(9) + Word(5000) + std::string(512, '\0')),
         "snapshot entity count 5000 is outside 0..4096"},
        {block(goodBase, Word(0), Word(1) + Word(9) + Word(100) + std::string(512, '\0')),
         "snapshot entity count 100 does not fit the file"},
        {std::string(100, '\0'), "the file ends inside the network state"},
    };
    gameLocal.SetDemoState(DEMO_PLAYING, false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestCommon().Clear();
        Read(c.bytes, 100, 0);
        EXPECT_TRUE(Printed(std::string("network demo refused: ") + c.message)) << TestCommon().printed;
        EXPECT_TRUE(Things().empty());
    }
    TestCommon().Clear();
    Read(std::string(), 100, 40);
    EXPECT_TRUE(Printed("network demo refused: its client number is outside 0..32"));
}
