// Snapshot writing and acknowledgement: the layout with its check values, delta coding against
// the acknowledged bases, the 64-sequence window, the snapshot PVS, private player state, the
// demo slot 32 and the records a dropped client gives back.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/game/GameFixture.h"

#include <bit>
#include <string>
#include <vector>

// An entity whose network state is one 32-bit value.
class NetTestEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(NetTestEntity)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void PackSnapshot(hxDeltaBitMsg& msg) const override { msg.WriteBits(value, 32); }

    int32_t value = 0;
};
HX_CLASS_DECLARATION(hxEntity, NetTestEntity)

// A player whose private state is one byte.
class NetTestPlayer : public hxPlayer {
    HX_CLASS_PROTOTYPE(NetTestPlayer)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void PackPrivateSnapshot(int, hxDeltaBitMsg& msg) const override { msg.WriteBits(0x5A, 8); }
};
HX_CLASS_DECLARATION(hxPlayer, NetTestPlayer)

namespace {

struct DecodedEntity {
    int number;
    int spawnId;
    int defIndex;
    int32_t value;     // NetTestEntity only
    int privateFlag;   // numbers 0-31 only, else -1
    int privateByte;   // when the flag is 1 and the entity is a NetTestPlayer
    int privateAmmo0;  // when the flag is 1 and the entity is a plain player: its ammo of type 0
};

struct Decoded {
    int check0 = 0;
    int queueBytes = 0;
    std::string queue;
    bool checksInSequence = true;
    std::vector<DecodedEntity> entities;
    uint32_t pvs[ENTITY_PVS_SIZE] = {};
    float shaderParms[NUM_GLOBAL_SHADER_PARMS] = {};
    int bitsLeft = 0;
};

class GameSnapshotTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.ResetNetworkState();
        // No map's render geometry: one area that everything is in.
        gameLocal.gamePVS.Init(nullptr);
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        gameLocal.FreeNetworkState();
        GameFixture::TearDown();
    }

    NetTestEntity* SpawnNet(int32_t value, int instance = 0) {
        NetTestEntity* ent = Spawn<NetTestEntity>();
        ent->value = value;
        ent->instance = instance;
        return ent;
    }
    // The records counted here are the test's own entities: the weapon entities every player
    // makes for itself go before a snapshot is written.
    void DropPlayerWeaponEntities() {
        for (hxEntity* entity : gameLocal.entities) {
            if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
            auto* player = static_cast<hxPlayer*>(entity);
            delete player->weaponViewModel.GetEntity();
            delete player->weaponWorldModel.GetEntity();
        }
    }
    NetTestPlayer* SpawnPlayer(int number) {
        NetTestPlayer* player = Spawn<NetTestPlayer>({{"spawn_entnum", std::to_string(number).c_str()}});
        DropPlayerWeaponEntities();
        return player;
    }

    // Writes a snapshot for the client into the buffer; the message is left ready to read.
    hxBitMsg Write(int client, int sequence, unsigned* inPVS = nullptr) {
        DropPlayerWeaponEntities();
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        unsigned words[1] = {0};
        gameLocal.ServerWriteClientSnapshot(client, sequence, &msg, inPVS != nullptr ? inPVS : words, 32, 0);
        msg.BeginReading();
        return msg;
    }

    // Reads the layout back against the slot's acknowledged bases, as a client would.
    Decoded Decode(int slotNum, hxBitMsg& in) {
        hxClientSnapshotState& slot = gameSnapshots.Slot(slotNum);
        Decoded out;
        out.check0 = in.ReadBits(32);
        out.queueBytes = in.ReadBits(16);
        std::vector<char> bytes(size_t(out.queueBytes) + 1);
        in.ReadData(bytes.data(), out.queueBytes);
        out.queue.assign(bytes.data(), size_t(out.queueBytes));
        int check = NextSnapshotCheck(out.check0);
        if (in.ReadBits(32) != check) out.checksInSequence = false;
        for (;;) {
            const int num = in.ReadBits(GENTITYNUM_BITS);
            if (num == GAME_STATE_ENTITY_NUM || num < 0) break;
            hxEntityState* base = slot.entityStates[num];
            if (base != nullptr) base->state.BeginReading();
            hxDeltaBitMsg delta;
            delta.Init(base != nullptr ? &base->state : nullptr, nullptr, nullptr, &in);
            DecodedEntity e{num, delta.ReadBits(20), delta.ReadBits(-gameLocal.entityDefBits), 0, -1, -1, -2};
            hxEntity* ent = gameLocal.entities[num];
            if (ent != nullptr && ent->IsType(NetTestEntity::Type)) e.value = delta.ReadBits(32);
            // A player's record, read into a player that is not in the game.
            if (ent != nullptr && ent->IsType(hxPlayer::Type)) {
                hxPlayer scratch;
                scratch.UnpackSnapshot(delta);
            }
            if (num < MAX_CLIENTS) {
                e.privateFlag = delta.ReadBits(1);
                if (e.privateFlag == 1 && ent != nullptr && ent->IsType(NetTestPlayer::Type)) {
                    e.privateByte = delta.ReadBits(8);
                } else if (e.privateFlag == 1 && ent != nullptr && ent->IsType(hxPlayer::Type)) {
                    hxPlayer scratch;
                    scratch.UnpackPrivateSnapshot(delta);
                    e.privateAmmo0 = scratch.inventory.ammo[0];
                }
            }
            out.entities.push_back(e);
            check = NextSnapshotCheck(check);
            if (in.ReadBits(32) != check) out.checksInSequence = false;
        }
        for (int i = 0; i < ENTITY_PVS_SIZE; i++) out.pvs[i] = uint32_t(in.ReadDelta(int32_t(slot.pvs[i]), 32));
        hxEntityState* base = slot.entityStates[GAME_STATE_ENTITY_NUM];
        if (base != nullptr) base->state.BeginReading();
        hxDeltaBitMsg delta;
        delta.Init(base != nullptr ? &base->state : nullptr, nullptr, nullptr, &in);
        for (float& parm : out.shaderParms) parm = std::bit_cast<float>(delta.ReadBits(32));
        out.bitsLeft = in.GetNumBitsWritten() - in.GetNumBitsRead();
        return out;
    }

    uint8_t buffer[16384];
    hxBitMsg msg;
};

TEST_F(GameSnapshotTest, NewEntityIsWrittenInFullAndOnceAcknowledgedUnchangedCostsNothing) {
    NetTestEntity* ent = SpawnNet(1234567);
    gameLocal.globalShaderParms[3] = 0.5f;
    gameLocal.random.SetSeed(99);

    hxBitMsg first = Write(5, 1);
    hxRandom expected(99);
    const Decoded a = Decode(5, first);
    EXPECT_EQ(a.check0, expected.RandomInt());
    EXPECT_TRUE(a.checksInSequence);
    EXPECT_EQ(a.queueBytes, 0);
    ASSERT_EQ(a.entities.size(), 1u);
    EXPECT_EQ(a.entities[0].number, ent->entityNumber);
    EXPECT_EQ(a.entities[0].spawnId, gameLocal.spawnIds[ent->entityNumber]);
    EXPECT_EQ(a.entities[0].defIndex, -1);
    EXPECT_EQ(a.entities[0].value, 1234567);
    EXPECT_EQ(a.pvs[ent->entityNumber >> 5], 1u << (ent->entityNumber & 31));
    EXPECT_EQ(a.shaderParms[3], 0.5f);
    EXPECT_EQ(a.bitsLeft, 0);

    ASSERT_TRUE(gameLocal.ServerAckSnapshot(5, 1));
    hxBitMsg second = Write(5, 2);
    // Framing only: two check values and the empty queue, the end marker, 128 unchanged PVS
    // words and twelve unchanged shader parameters.
    EXPECT_EQ(second.GetNumBitsWritten(), 32 + 16 + 32 + 12 + 128 + 12);
    const Decoded b = Decode(5, second);
    EXPECT_TRUE(b.entities.empty());
    EXPECT_EQ(b.pvs[ent->entityNumber >> 5], 1u << (ent->entityNumber & 31));
    EXPECT_EQ(b.shaderParms[3], 0.5f);

    // A change travels as the changed field alone behind the unchanged ones' zero bits.
    ent->value = -3;
    ASSERT_TRUE(gameLocal.ServerAckSnapshot(5, 2));
    hxBitMsg third = Write(5, 3);
    const Decoded c = Decode(5, third);
    ASSERT_EQ(c.entities.size(), 1u);
    EXPECT_EQ(c.entities[0].value, -3);
    EXPECT_TRUE(c.checksInSequence);
    EXPECT_EQ(third.GetNumBitsWritten(), 32 + 16 + 32 + (12 + 1 + 1 + 33 + 32) + 12 + 128 + 12);
}

TEST_F(GameSnapshotTest, UnacknowledgedSnapshotsKeepSixtyFourSequencesAndAcknowledgementFreesOlderOnes) {
    SpawnNet(7);
    for (int s = 1; s <= 70; s++) Write(2, s);
    // After writing 70, 5 (= 70 - 65) is gone and 6 (= 70 - 64) is kept.
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 65);
    EXPECT_FALSE(gameLocal.ServerAckSnapshot(2, 5));
    EXPECT_TRUE(gameLocal.ServerAckSnapshot(2, 6));
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 64);

    // A sequence that is not stored still frees everything below it, bases unchanged.
    hxEntityState* base = gameSnapshots.Slot(2).entityStates[MAX_CLIENTS];
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(gameLocal.ServerAckSnapshot(2, 1000));
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 0);
    EXPECT_EQ(gameSnapshots.Slot(2).entityStates[MAX_CLIENTS], base);
}

TEST_F(GameSnapshotTest, SnapshotPVSHoldsMapAndSyncedEntitiesOfTheClientsInstanceOnly) {
    NetTestEntity* synced = SpawnNet(1);
    NetTestEntity* other = SpawnNet(2, 1);
    hxEntity* mapEntity = Spawn<hxEntity>();
    gameLocal.mapSpawnedFlags[mapEntity->entityNumber] = 1;
    hxEntity* plain = Spawn<hxEntity>();
    NetTestPlayer* player3 = SpawnPlayer(3);

    unsigned inPVS[1] = {0};
    hxBitMsg m = Write(0, 1, inPVS);
    const Decoded d = Decode(0, m);
    std::vector<int> sent;
    for (const DecodedEntity& e : d.entities) sent.push_back(e.number);
    EXPECT_EQ(sent, (std::vector<int>{synced->entityNumber, player3->entityNumber}));
    auto bit = [&](const hxEntity* e) { return (d.pvs[e->entityNumber >> 5] >> (e->entityNumber & 31)) & 1u; };
    EXPECT_EQ(bit(synced), 1u);
    EXPECT_EQ(bit(mapEntity), 1u);
    EXPECT_EQ(bit(other), 0u);
    EXPECT_EQ(bit(plain), 0u);
    // The engine learns which clients are in view from the first word.
    EXPECT_EQ(inPVS[0], 1u << 3);
}

TEST_F(GameSnapshotTest, SpectatorGetsTheFollowedPlayersPrivateStateAndItsOwn) {
    NetTestPlayer* spectator = SpawnPlayer(0);
    SpawnPlayer(1);
    SpawnPlayer(2);
    spectator->spectating = true;
    spectator->followedClient = 1;

    hxBitMsg m = Write(0, 1);
    const Decoded d = Decode(0, m);
    ASSERT_EQ(d.entities.size(), 3u);
    for (const DecodedEntity& e : d.entities) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(e.privateFlag, e.number == 2 ? 0 : 1);
        EXPECT_EQ(e.privateByte, e.number == 2 ? -1 : 0x5A);
    }
    EXPECT_TRUE(d.checksInSequence);
}

TEST_F(GameSnapshotTest, APlayersOwnBlockGoesOnlyToItsClient) {
    hxPlayer* first = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    hxPlayer* second = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    first->inventory.ammo[0] = 77;
    second->inventory.ammo[0] = 88;
    hxBitMsg m = Write(0, 1);
    const Decoded d = Decode(0, m);
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(d.entities[0].privateFlag, 1);
    EXPECT_EQ(d.entities[0].privateAmmo0, 77);
    EXPECT_EQ(d.entities[1].privateFlag, 0);
    EXPECT_EQ(d.entities[1].privateAmmo0, -2);
    EXPECT_TRUE(d.checksInSequence);
    EXPECT_EQ(d.bitsLeft, 0);
}

TEST_F(GameSnapshotTest, DemoSlotTakesEveryInstanceZeroEntityAndTheWrittenSnapshotAsAcknowledged) {
    NetTestEntity* a = SpawnNet(10);
    SpawnNet(20, 1);
    SpawnPlayer(4);

    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    gameLocal.ServerWriteRepeaterSnapshot(1, &msg, 0);
    msg.BeginReading();
    const Decoded first = Decode(SNAPSHOT_SLOT_REPEATER, msg);
    ASSERT_EQ(first.entities.size(), 2u);
    EXPECT_EQ(first.entities[0].number, a->entityNumber);
    EXPECT_EQ(first.entities[1].privateFlag, 1);

    // Nobody acknowledges slot 32: writing 2 applies 1, so nothing unchanged is sent again.
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    gameLocal.ServerWriteRepeaterSnapshot(2, &msg, 0);
    msg.BeginReading();
    EXPECT_TRUE(Decode(SNAPSHOT_SLOT_REPEATER, msg).entities.empty());
}

TEST_F(GameSnapshotTest, QueuedUnreliableMessagesRideTheNextSnapshotOnceAndADropReturnsEveryRecord) {
    SpawnNet(1);
    const uint8_t bytes[3] = {'a', 'b', 'c'};
    gameSnapshots.Slot(1).unreliableMessages.Add(bytes, 3, false);
    hxBitMsg m = Write(1, 1);
    const Decoded d = Decode(1, m);
    EXPECT_EQ(d.queueBytes, 5);   // its 16-bit length and the three bytes
    EXPECT_EQ(d.queue.substr(2), "abc");
    EXPECT_EQ(gameSnapshots.Slot(1).unreliableMessages.GetTotalSize(), 0);

    gameLocal.ServerAckSnapshot(1, 1);
    Write(1, 2);
    EXPECT_GT(gameSnapshots.EntityStatesInUse(), 0);
    gameLocal.ServerClientDrop(1);
    EXPECT_EQ(gameSnapshots.EntityStatesInUse(), 0);
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 0);
    EXPECT_FALSE(gameLocal.ServerAckSnapshot(1, 2));
}

TEST_F(GameSnapshotTest, ClientNumbersOutsideTheSlotsWriteAndAcknowledgeNothing) {
    SpawnNet(1);
    for (int client : {-1, 32, 33}) {
        SCOPED_TRACE(client);
        hxBitMsg m = Write(client, 1);
        EXPECT_EQ(m.GetNumBitsWritten(), 0);
    }
    EXPECT_FALSE(gameLocal.ServerAckSnapshot(-1, 1));
    EXPECT_FALSE(gameLocal.ServerAckSnapshot(33, 1));
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 0);
}

}  // namespace

namespace {

TEST_F(GameSnapshotTest, RelayViewersSeeTheFollowedPlayersPrivateStateAndOnlyInstanceZero) {
    gameSnapshots.SetNumViewers(2);
    gameSnapshots.SetViewerIsRepeater(1, true);
    SpawnPlayer(1);
    SpawnPlayer(2);
    SpawnNet(5, 1);
    const hxPlayerViewPoint followsOne{hxVec3(0.0f, 0.0f, 0.0f), 1};

    auto writeViewer = [&](int viewer, int sequence) {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        unsigned inPVS[1] = {0};
        gameLocal.RepeaterWriteViewerSnapshot(viewer, sequence, &msg, inPVS, 32, &followsOne, 0);
        msg.BeginReading();
    };
    auto flags = [](const Decoded& d) {
        std::vector<int> out;
        for (const DecodedEntity& e : d.entities) out.push_back(e.privateFlag);
        return out;
    };

    writeViewer(0, 1);
    hxClientSnapshotState* viewer0 = gameSnapshots.Viewer(0);
    ASSERT_NE(viewer0, nullptr);
    // Decode reads a slot's bases; a viewer's are its own, and it has none yet.
    Decoded d = Decode(SNAPSHOT_SLOT_REPEATER, msg);
    EXPECT_EQ(flags(d), (std::vector<int>{1, 0}));
    EXPECT_TRUE(gameLocal.RepeaterAckViewerSnapshot(0, 1));
    EXPECT_NE(viewer0->entityStates[1], nullptr);
    // A viewer connecting into the number keeps none of them.
    cvarSystem->SetCVarInteger("ri_maxViewers", 2);
    gameLocal.RepeaterViewerConnect(0);
    viewer0 = gameSnapshots.Viewer(0);
    ASSERT_NE(viewer0, nullptr);
    EXPECT_EQ(viewer0->entityStates[1], nullptr);
    writeViewer(0, 2);
    EXPECT_TRUE(gameLocal.RepeaterAckViewerSnapshot(0, 2));
    gameLocal.RepeaterViewerDrop(0);
    cvarSystem->SetCVarInteger("ri_maxViewers", 0);

    // A viewer that is a relay itself gets everything of instance 0, private states included.
    writeViewer(1, 1);
    d = Decode(SNAPSHOT_SLOT_REPEATER, msg);
    EXPECT_EQ(flags(d), (std::vector<int>{1, 1}));

    writeViewer(2, 1);
    EXPECT_EQ(msg.GetNumBitsWritten(), 0);
    EXPECT_FALSE(gameLocal.RepeaterAckViewerSnapshot(2, 1));
    EXPECT_FALSE(gameLocal.RepeaterAckViewerSnapshot(-1, 1));
}

}  // namespace

namespace {

// floor(log2(n)) + 2 bits for n entity definitions; a game without any still gets two.
TEST_F(GameSnapshotTest, EntityDefinitionIndexWidthFollowsTheDefinitionCount) {
    const struct {
        int defs;
        int bits;
    } cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 3}, {4, 4}, {1000, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defs);
        decls.Clear();
        for (int i = 0; i < c.defs; i++) decls.DefineEntity("def" + std::to_string(i), {});
        gameLocal.ResetNetworkState();
        EXPECT_EQ(gameLocal.entityDefBits, c.bits);
    }
}

}  // namespace
