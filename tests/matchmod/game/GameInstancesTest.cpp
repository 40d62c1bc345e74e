// Map instances: numbering from the recorded first numbers, the checksum of the number array
// against MD5 folds computed with Python's hashlib, the instance message, and a client that
// reproduces the server's numbers from it or ends the map on a mismatch or a bad message.
#include "matchmod/game/Instance.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/SmallMapFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Notes the two events population posts to every map entity.
class TargetProbe : public hxEntity {
    HX_CLASS_PROTOTYPE(TargetProbe)

public:
    void Event_FindTargets() { heard += "targets;"; }
    void Event_PostSpawn() { heard += "postspawn;"; }
    std::string heard;
};

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, TargetProbe)
HX_EVENT(EV_FindTargets, TargetProbe::Event_FindTargets)
HX_EVENT(EV_PostSpawn, TargetProbe::Event_PostSpawn)
HX_END_CLASS

namespace {

using smallmap::Pairs;

// hashlib.md5 of the little-endian 16-bit numbers, its four little-endian words XORed:
// [0xFFFF] + 32..71 and [0xFFFF] + 72..111.
constexpr uint32_t kInstance0Checksum = 0x38334977u;
constexpr uint32_t kInstance1Checksum = 0x53dec2a0u;

class GameInstancesTest : public SmallMapFixture {
protected:
    // The world and 40 entities: 39 lights l1..l39 and a spot named s.
    void PutFortyMap() {
        std::vector<Pairs> ents = {{{"classname", "worldspawn"}}};
        for (int i = 1; i <= 39; i++) ents.push_back({{"classname", "light"}, {"name", "l" + std::to_string(i)}});
        ents.push_back({{"classname", "info_player_deathmatch"}, {"name", "s"}});
        PutMap("forty", ents);
    }
    static std::vector<uint16_t> Numbers(const wzInstance* instance) {
        return std::vector<uint16_t>(instance->GetMapEntityNumbers(),
                                     instance->GetMapEntityNumbers() + instance->GetNumMapEntities());
    }
    static std::vector<uint8_t> Bytes(const hxBitMsg& msg) {
        return std::vector<uint8_t>(msg.writeData, msg.writeData + msg.curSize);
    }
    // A client's move into an instance: the map cleared, then the message (past its number and
    // identifier) read into instance 0.
    std::string ClientMoves(std::vector<uint8_t> bytes, int instanceId) {
        gameLocal.instances[0]->SetSpawnInstanceId(instanceId);
        gameLocal.ClearMapForInstance();
        gameLocal.firstFreeIndex = MAX_CLIENTS;
        hxBitMsg msg;
        msg.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
        msg.curSize = static_cast<int32_t>(bytes.size());
        msg.BeginReading();
        EXPECT_EQ(msg.ReadBits(8), GAMEMSG_SET_INSTANCE);
        EXPECT_EQ(msg.ReadBits(8), instanceId);
        return ErrorOf([&] { gameLocal.instances[0]->ReadFromMessage(msg); });
    }
    static std::vector<uint8_t> Message(int instanceId, int spawnCount, int firstIndex, uint32_t checksum) {
        std::vector<uint8_t> bytes(64);
        hxBitMsg msg;
        msg.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
        msg.BeginWriting();
        msg.WriteBits(GAMEMSG_SET_INSTANCE, 8);
        msg.WriteBits(instanceId, 8);
        msg.WriteBits(spawnCount, -16);
        msg.WriteBits(firstIndex, 32);
        msg.WriteBits(static_cast<int32_t>(checksum), 32);
        bytes.resize(static_cast<size_t>(msg.curSize));
        return bytes;
    }
};

TEST_F(GameInstancesTest, SecondInstanceStartsAfterTheFirstAndItsChecksumIsTheMD5Fold) {
    PutFortyMap();
    ASSERT_EQ(Load("maps/forty"), "");
    ASSERT_EQ(gameLocal.instances.Num(), 1);
    std::vector<uint16_t> expected = {MAP_ENTITY_NOT_SPAWNED};
    for (int n = 32; n < 72; n++) expected.push_back(static_cast<uint16_t>(n));
    EXPECT_EQ(Numbers(gameLocal.instances[0]), expected);
    EXPECT_EQ(gameLocal.instances[0]->MapEntityChecksum(), kInstance0Checksum);
    ASSERT_EQ(gameLocal.instanceFirstIndices.Num(), 1);
    EXPECT_EQ(gameLocal.instanceFirstIndices[0], 72);

    wzInstance* second = gameLocal.AddInstance(-1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetInstanceId(), 1);
    EXPECT_EQ(gameLocal.AddInstance(1), second);
    expected = {MAP_ENTITY_NOT_SPAWNED};
    for (int n = 72; n < 112; n++) expected.push_back(static_cast<uint16_t>(n));
    EXPECT_EQ(Numbers(second), expected);
    EXPECT_EQ(second->MapEntityChecksum(), kInstance1Checksum);
    EXPECT_EQ(NameAt(72), "l1_instance1");
    EXPECT_EQ(gameLocal.entities[72]->CurrentInstance(), 1);
    EXPECT_EQ(NameAt(111), "s_instance1");
    ASSERT_EQ(gameLocal.instanceFirstIndices.Num(), 2);
    EXPECT_EQ(gameLocal.instanceFirstIndices[1], 112);

    // The kept message: number, identifier, spawn count, first number, checksum.
    std::vector<uint8_t> bytes = Bytes(second->Message());
    hxBitMsg msg;
    msg.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    msg.curSize = static_cast<int32_t>(bytes.size());
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(8), GAMEMSG_SET_INSTANCE);
    EXPECT_EQ(msg.ReadBits(8), 1);
    EXPECT_EQ(msg.ReadBits(-16), second->GetSpawnCount());
    EXPECT_EQ(msg.ReadBits(32), 72);
    EXPECT_EQ(static_cast<uint32_t>(msg.ReadBits(32)), kInstance1Checksum);

    // A restart of every instance gives each its numbers again.
    gameLocal.MapRestart(-1);
    EXPECT_EQ(NameAt(32), "l1");
    EXPECT_EQ(NameAt(72), "l1_instance1");
    EXPECT_EQ(gameLocal.instances[1]->MapEntityChecksum(), kInstance1Checksum);

    // The console command prints the numbers of the instance it names, instance 0 without one.
    gameLocal.InitConsoleCommands();
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listMapEntities");
    EXPECT_EQ(TestCommon().printed.rfind("Instance: 0\nNum Map Entities: 41\n65535\n32\n33\n", 0), 0u);
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listMapEntities 1");
    EXPECT_EQ(TestCommon().printed.rfind("Instance: 1\nNum Map Entities: 41\n65535\n72\n", 0), 0u);
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listMapEntities 7");
    EXPECT_EQ(TestCommon().printed, "Instance 7 does not exist\n");
    gameLocal.ShutdownConsoleCommands();
}

// A tourney keeps the numbers below 32 + 8 x the map's entities for its arenas: an instance made
// in play goes right after the last one, however high the entities spawned in play (the players'
// weapons, which a client may hold at other numbers than the server) lie.
TEST_F(GameInstancesTest, ATourneysInstanceTakesItsNumbersBelowTheEntitiesOfPlay) {
    PutFortyMap();
    gameLocal.serverInfo.Set("si_gameType", "Tourney");
    ASSERT_EQ(Load("maps/forty"), "");
    const int floor = MAX_CLIENTS + 8 * 41;
    EXPECT_EQ(gameLocal.minFreeEntityIndex, floor);
    hxDict args;
    args.Set("classname", "light");
    args.Set("name", "in_play");
    hxEntity* spawned = nullptr;
    ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &spawned));
    ASSERT_NE(spawned, nullptr);
    EXPECT_GE(spawned->entityNumber, floor);

    wzInstance* second = gameLocal.AddInstance(1);
    ASSERT_NE(second, nullptr);
    std::vector<uint16_t> expected = {MAP_ENTITY_NOT_SPAWNED};
    for (int n = 72; n < 112; n++) expected.push_back(static_cast<uint16_t>(n));
    EXPECT_EQ(Numbers(second), expected);
    EXPECT_EQ(second->MapEntityChecksum(), kInstance1Checksum);
    EXPECT_EQ(gameLocal.minFreeEntityIndex, floor);
    // Outside a tourney nothing is kept for instances: the next one goes past everything in use.
    gameLocal.ShutdownMap();
    gameLocal.serverInfo.Set("si_gameType", "DM");
    ASSERT_EQ(Load("maps/forty"), "");
    spawned = nullptr;
    ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &spawned));
    ASSERT_NE(spawned, nullptr);
    second = gameLocal.AddInstance(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetMapEntityNumbers()[1], spawned->entityNumber + 1);
}

TEST_F(GameInstancesTest, MapEntitiesHearFindTargetsThenPostSpawn) {
    decls.DefineEntity("probe", {{"spawnclass", "TargetProbe"}});
    PutMap("probes", {{{"classname", "worldspawn"}},
                      {{"classname", "probe"}, {"name", "p"}},
                      {{"classname", "info_player_deathmatch"}, {"name", "s"}}});
    ASSERT_EQ(Load("maps/probes"), "");
    // The map load services them before it ends.
    EXPECT_EQ(static_cast<TargetProbe*>(gameLocal.entities[32])->heard, "targets;postspawn;");
    gameLocal.AddInstance(1);
    auto* copy = static_cast<TargetProbe*>(gameLocal.FindEntity("p_instance1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->heard, "");
    EXPECT_TRUE(hxEvent::EventIsPosted(copy, &EV_FindTargets));
    hxEvent::ServiceEvents();
    EXPECT_EQ(copy->heard, "targets;postspawn;");
    EXPECT_EQ(static_cast<TargetProbe*>(gameLocal.entities[32])->heard, "targets;postspawn;");
}

TEST_F(GameInstancesTest, InhibitedEntityLeavesItsSlotEmptyAndUsesItsNumber) {
    PutMap("inhibit", {{{"classname", "worldspawn"}},
                       {{"classname", "light"}, {"name", "a"}},
                       {{"classname", "light"}, {"name", "b"}, {"not_multiplayer", "1"}},
                       {{"classname", "info_player_deathmatch"}, {"name", "s"}}});
    ASSERT_EQ(Load("maps/inhibit"), "");
    EXPECT_EQ(Numbers(gameLocal.instances[0]), (std::vector<uint16_t>{MAP_ENTITY_NOT_SPAWNED, 32,
                                                                       MAP_ENTITY_NOT_SPAWNED, 34}));
}

TEST_F(GameInstancesTest, AnInstanceWhosePopulationEndsTheMapIsFreedWithIt) {
    // Unnamed entities of a second instance all take the name "_instance1".
    PutMap("unnamed", {{{"classname", "worldspawn"}}, {{"classname", "light"}}, {{"classname", "light"}},
                       {{"classname", "info_player_deathmatch"}, {"name", "s"}}});
    ASSERT_EQ(Load("maps/unnamed"), "");
    EXPECT_EQ(ErrorOf([] { gameLocal.AddInstance(1); }), "Multiple entities named '_instance1'");
    ASSERT_EQ(gameLocal.instances.Num(), 2);
    EXPECT_NE(gameLocal.instances[1], nullptr);
    gameLocal.ShutdownMap();
    EXPECT_EQ(gameLocal.instances.Num(), 0);
}

TEST_F(GameInstancesTest, ClientReproducesTheServersNumbersOrEndsTheMap) {
    PutFortyMap();
    ASSERT_EQ(Load("maps/forty"), "");
    wzInstance* second = gameLocal.AddInstance(1);
    const std::vector<uint8_t> message = Bytes(second->Message());
    std::vector<int32_t> serverIds;
    for (int n = 72; n < 112; n++) serverIds.push_back(gameLocal.spawnIds[n]);
    gameLocal.ShutdownMap();

    ASSERT_EQ(Load("maps/forty", true), "");
    EXPECT_TRUE(gameLocal.isClient);
    EXPECT_EQ(NameAt(32), "l1");
    // A kept entity (a player's weapon) stays through the move; everything else of the map goes.
    gameLocal.entities[40]->SetFlag(EF_KEEP_ON_CLEAR, true);
    gameLocal.entities[40]->SetName("");
    ASSERT_EQ(ClientMoves(message, 1), "");
    EXPECT_EQ(NameAt(32), "<none>");
    EXPECT_NE(gameLocal.entities[40], nullptr);
    std::vector<int32_t> clientIds;
    for (int n = 72; n < 112; n++) clientIds.push_back(gameLocal.spawnIds[n]);
    EXPECT_EQ(clientIds, serverIds);
    EXPECT_EQ(NameAt(72), "l1_instance1");
    EXPECT_EQ(gameLocal.instances[0]->MapEntityChecksum(), kInstance1Checksum);
    EXPECT_EQ(gameLocal.clientInstanceFirstIndex, 72);
    gameLocal.ShutdownMap();
    EXPECT_EQ(gameLocal.clientInstanceFirstIndex, MAX_CLIENTS);

    // A filter the server did not use inhibits an entity: the numbers differ.
    PutMap("forty2", {{{"classname", "worldspawn"}},
                      {{"classname", "light"}, {"name", "a"}},
                      {{"classname", "light"}, {"name", "b"}, {"filter_dm", "1"}},
                      {{"classname", "info_player_deathmatch"}, {"name", "s"}}});
    ASSERT_EQ(Load("maps/forty2"), "");
    second = gameLocal.AddInstance(1);
    const std::vector<uint8_t> filtered = Bytes(second->Message());
    const uint32_t serverChecksum = second->MapEntityChecksum();
    gameLocal.ShutdownMap();
    gameLocal.serverInfo.Set("si_entityFilter", "ctf");
    ASSERT_EQ(Load("maps/forty2", true), "");
    char text[128];
    std::snprintf(text, sizeof(text), "doesn't match server's ( 0x%x )", serverChecksum);
    const std::string error = ClientMoves(filtered, 1);
    EXPECT_EQ(error.rfind("client side map populate checksum ( 0x", 0), 0u) << error;
    EXPECT_NE(error.find(text), std::string::npos) << error;
}

// The server removes the weapon entities of a player who goes to spectate and numbers the map's
// entities without them; a playing player's weapons it keeps, as the client does.
TEST_F(GameInstancesTest, AClientsMoveDropsTheWeaponsOfPlayersWhoSpectate) {
    PutFortyMap();
    ASSERT_EQ(Load("maps/forty"), "");
    const std::vector<uint8_t> message = Bytes(gameLocal.instances[0]->Message());
    gameLocal.ShutdownMap();
    for (const bool spectating : {true, false}) {
        SCOPED_TRACE(spectating ? "spectating" : "playing");
        ASSERT_EQ(Load("maps/forty", true), "");
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
        ASSERT_NE(player, nullptr);
        // Its weapon model, kept over clears, where the map's first entity went.
        delete gameLocal.entities[32];
        hxEntity* model = Spawn<hxEntity>({{"spawn_entnum", "32"}});
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->entityNumber, 32);
        model->SetFlag(EF_KEEP_ON_CLEAR, true);
        player->weaponWorldModel = hxEntityHandle(model);
        player->spectating = spectating;
        delete player->weapon;
        player->weapon = nullptr;
        const std::string error = ClientMoves(message, 0);
        if (spectating) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(NameAt(32), "l1");
            EXPECT_EQ(player->weaponWorldModel.GetEntity(), nullptr);
        } else {
            EXPECT_NE(error.find("doesn't match server's"), std::string::npos) << error;
            EXPECT_EQ(gameLocal.entities[32], model);
            EXPECT_EQ(player->weaponWorldModel.GetEntity(), model);
        }
        gameLocal.ShutdownMap();
    }
}

TEST_F(GameInstancesTest, ReceivedNumbersOutsideTheMapRangeEndTheMap) {
    PutFortyMap();
    ASSERT_EQ(Load("maps/forty", true), "");
    const struct {
        int spawnCount;
        int firstIndex;
    } cases[] = {{5, 31}, {5, 4093}, {5, -1}, {5, 5000}, {0, 72}, {-3, 72}};
    for (const auto& c : cases) {
        const std::string error = ClientMoves(Message(1, c.spawnCount, c.firstIndex, 0x1234u), 1);
        EXPECT_EQ(error, "client side map populate checksum ( 0x0 ) doesn't match server's ( 0x1234 )")
            << c.spawnCount << " " << c.firstIndex;
        int entities = 0;
        for (int n = MAX_CLIENTS; n < MAX_GENTITIES; n++) entities += gameLocal.entities[n] != nullptr ? 1 : 0;
        EXPECT_EQ(entities, 0) << c.firstIndex;
    }
    // The edges of the range are taken.
    EXPECT_EQ(ClientMoves(Message(1, 1, 32, 0), 1), "");
    EXPECT_EQ(NameAt(32), "l1_instance1");
}

TEST_F(GameInstancesTest, PopulatingAnInstanceTellsItsPlayersOnly) {
    hxRecordingNetworkSystem net;
    struct Restore {
        hxNetworkSystem* saved = networkSystem;
        ~Restore() { networkSystem = saved; }
    } restore;
    networkSystem = &net;
    PutFortyMap();
    ASSERT_EQ(Load("maps/forty"), "");
    hxPlayer* players[3];
    for (int i = 0; i < 3; i++) {
        gameLocal.spawnArgs.Set("spawn_entnum", std::to_string(i).c_str());
        players[i] = Spawn<hxPlayer>();
        ASSERT_NE(players[i], nullptr);
    }
    gameLocal.AddClipWorld(1);
    players[0]->SetInstance(1);
    players[2]->SetInstance(1);
    net.Clear();
    wzInstance* second = gameLocal.AddInstance(1);
    const std::vector<uint8_t> message = Bytes(second->Message());
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_EQ(net.sent[0].target, 0);
    EXPECT_EQ(net.sent[1].target, 2);
    EXPECT_EQ(net.sent[0].bytes, message);
    EXPECT_EQ(net.sent[0].kind, "server");
    // Sent again on its own, to one player.
    net.Clear();
    second->SendMessageTo(players[1]);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].target, 1);
    EXPECT_EQ(net.sent[0].bytes, message);
    // A listen server's own player gets no message: the entities of other instances leave its view.
    hxEntity* other = nullptr;
    for (int i = MAX_CLIENTS; i < MAX_GENTITIES && other == nullptr; i++) {
        if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->CurrentInstance() == 0) other = gameLocal.entities[i];
    }
    ASSERT_NE(other, nullptr);
    other->EnableThinking(TH_UPDATEVISUALS);
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.isListenServer = true;
    gameLocal.localClientNum = 1;
    net.Clear();
    second->SendMessageTo(players[1]);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(other->thinkFlags & TH_UPDATEVISUALS, 0u);
    gameLocal.isListenServer = false;
    gameLocal.localClientNum = savedLocal;
    gameLocal.ShutdownMap();
}

}  // namespace
