// The client's snapshot reader against the server's writer: snapshots written by the game as a
// server are read by the same map loaded as a client, and the client's entities match what the
// server sent (creation, updates, recycled slots, unchanged entities back at their base, stale
// entities, private player state and the game-wide state); then the reader's errors on broken
// snapshots, and the definition index that entities take when they spawn.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/LoadedMapFixture.h"
#include "tests/support/EngineRecorders.h"

#include <bit>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// An entity whose network state is one 32-bit value; it counts what the reader tells it.
class SnapThing : public hxEntity {
    HX_CLASS_PROTOTYPE(SnapThing)

public:
    void Spawn() {
        SetFlag(EF_NETWORK_SYNC, true);
        goneWhenStale = spawnArgs.GetBool("goneWhenStale");
    }
    void PackSnapshot(hxDeltaBitMsg& msg) const override { msg.WriteBits(value, 32); }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override { value = msg.ReadBits(32); }
    bool OnSnapshotStale() override {
        staleCalls++;
        return goneWhenStale;
    }
    void OnSnapshotResumed() override { resumedCalls++; }
    bool HandleClientEvent(int event, int time, const hxBitMsg&) override {
        events.push_back(event * 100000 + time);
        return true;
    }

    int32_t value = 0;
    bool goneWhenStale = false;
    int staleCalls = 0;
    int resumedCalls = 0;
    std::vector<int> events;   // event * 100000 + time
};
HX_CLASS_DECLARATION(hxEntity, SnapThing)

// Networked as SnapThing, but it leaves the synchronisation flag to whoever spawns it.
class SnapPlain : public hxEntity {
    HX_CLASS_PROTOTYPE(SnapPlain)

public:
    void PackSnapshot(hxDeltaBitMsg& msg) const override { msg.WriteBits(value, 32); }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override { value = msg.ReadBits(32); }
    int32_t value = 0;
};
HX_CLASS_DECLARATION(hxEntity, SnapPlain)

// A player whose private state is one byte.
class SnapPlayer : public hxPlayer {
    HX_CLASS_PROTOTYPE(SnapPlayer)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void PackPrivateSnapshot(int, hxDeltaBitMsg& msg) const override { msg.WriteBits(privateByte, 8); }
    void UnpackPrivateSnapshot(hxDeltaBitMsg& msg) override { privateByte = msg.ReadBits(8); }

    int privateByte = 0;
};
HX_CLASS_DECLARATION(hxPlayer, SnapPlayer)

namespace {

std::string HexText(int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

// What a client should hold of one server entity.
struct Held {
    int32_t spawnId;
    std::string def;
    int32_t value;
    bool operator==(const Held&) const = default;
};
using World = std::map<int, Held>;

class ClientSnapshotTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        decls.DefineEntity("snap_thing", {{"spawnclass", "SnapThing"}});
        decls.DefineEntity("snap_goner", {{"spawnclass", "SnapThing"}, {"goneWhenStale", "1"}});
        decls.DefineEntity("player_marine_mp", {{"spawnclass", "SnapPlayer"}});
        decls.DefineEntity("snap_broken", {{"spawnclass", "NoSuchClass"}});
    }

    SnapThing* SpawnThing(const char* def, int32_t value, int number = -1) {
        hxDict args;
        args.Set("classname", def);
        if (number >= 0) args.SetInt("spawn_entnum", number);
        hxEntity* ent = nullptr;
        EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
        SnapThing* thing = static_cast<SnapThing*>(ent);
        if (thing != nullptr) thing->value = value;
        return thing;
    }

    // The server's writing for client 0 with its acknowledgement; the bytes are kept.
    void ServerSends(int sequence) {
        ASSERT_NO_FATAL_FAILURE(ServerWritesSnapshot(sequence));
        expected.push_back(Sent());
    }
    // Every networked entity of instance 0, as the server holds it.
    World Sent() const {
        World world;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (!e->HasFlag(EF_NETWORK_SYNC) || e->CurrentInstance() != 0) continue;
            const auto* thing = e->IsType(SnapThing::Type) ? static_cast<const SnapThing*>(e) : nullptr;
            world[e->entityNumber] = {gameLocal.spawnIds[e->entityNumber], e->DefNameOf(),
                                      thing != nullptr ? thing->value : 0};
        }
        return world;
    }
    // The networked entities the client holds and has not marked stale.
    World Held_() const {
        World world;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (!e->HasFlag(EF_NETWORK_SYNC) || e->HasFlag(EF_SNAPSHOT_STALE)) continue;
            const auto* thing = e->IsType(SnapThing::Type) ? static_cast<const SnapThing*>(e) : nullptr;
            world[e->entityNumber] = {gameLocal.spawnIds[e->entityNumber], e->DefNameOf(),
                                      thing != nullptr ? thing->value : 0};
        }
        return world;
    }

    // The client reads a kept snapshot and acknowledges it, as the engine's client does.
    void ClientReads(int sequence) {
        const int unread = ClientReadsSnapshot(sequence);
        EXPECT_EQ(unread, unread & 7) << "unread whole bytes";
        EXPECT_TRUE(game->ClientAckSnapshot(0, sequence));
    }

    // Server side done: the same map comes up as a client.
    void BecomeClient() {
        gameLocal.ShutdownMap();
        ASSERT_EQ(Load("maps/small", false), "");
    }

    SnapThing* Thing(int number) const {
        hxEntity* e = gameLocal.entities[number];
        return e != nullptr && e->IsType(SnapThing::Type) ? static_cast<SnapThing*>(e) : nullptr;
    }

    std::vector<World> expected;
};

TEST_F(ClientSnapshotTest, ServerWrittenSnapshotsReadByAClientReproduceTheServersEntities) {
    ASSERT_EQ(LoadSmallMap(true), "");
    gameLocal.SpawnPlayer(0);
    ASSERT_NE(gameLocal.entities[0], nullptr);
    static_cast<SnapPlayer*>(gameLocal.entities[0])->privateByte = 0x5A;
    SnapThing* a = SpawnThing("snap_thing", 1);
    SnapThing* b = SpawnThing("snap_thing", 2);
    SnapThing* goner = SpawnThing("snap_goner", 3);
    SnapThing* keeper = SpawnThing("snap_thing", 4);
    const int numA = a->entityNumber, numB = b->entityNumber;
    const int numGoner = goner->entityNumber, numKeeper = keeper->entityNumber;
    gameLocal.globalShaderParms[2] = 0.25f;
    ServerSends(1);

    // A changes; the rest is unchanged and travels as nothing.
    a->value = 10;
    ServerSends(2);

    // B's slot gets a new entity (a new spawn identifier); the goner and the keeper stop being
    // sent (another instance), and A is unchanged.
    delete b;
    b = SpawnThing("snap_thing", 20, numB);
    goner->instance = 1;
    keeper->instance = 1;
    ServerSends(3);

    // The keeper is back, unchanged since its acknowledged state.
    keeper->instance = 0;
    ServerSends(4);
    const int32_t spawnIdB = gameLocal.spawnIds[numB];

    BecomeClient();
    ClientReads(1);
    EXPECT_EQ(Held_(), expected[0]);
    ASSERT_NE(gameLocal.entities[0], nullptr);
    EXPECT_EQ(static_cast<SnapPlayer*>(gameLocal.entities[0])->privateByte, 0x5A);
    EXPECT_EQ(gameLocal.numClients, 1);
    EXPECT_EQ(gameLocal.globalShaderParms[2], 0.25f);
    EXPECT_EQ(gameLocal.frameNum, 101);
    EXPECT_EQ(gameLocal.gameTime, 1016);
    EXPECT_TRUE(gameLocal.isClient);
    EXPECT_GT(Thing(numA)->snapshotBits, 0);
    // The client's spawned name for what the server sent.
    EXPECT_STREQ(Thing(numA)->NameText(), ("entity" + std::to_string(numA)).c_str());

    // Client-side prediction moves A and the keeper; the next snapshots put them back.
    Thing(numKeeper)->value = 777;
    ClientReads(2);
    EXPECT_EQ(Held_(), expected[1]);
    SnapThing* clientB = Thing(numB);
    clientB->value = 999;
    Thing(numA)->value = 555;
    ClientReads(3);
    EXPECT_EQ(Held_(), expected[2]);
    EXPECT_EQ(Thing(numA)->value, 10);
    EXPECT_EQ(Thing(numA)->snapshotBits, 0);
    EXPECT_EQ(Thing(numA)->snapshotSequence, 3);
    // The recycled slot holds a new entity with the server's spawn identifier.
    EXPECT_EQ(gameLocal.spawnIds[numB], spawnIdB);
    EXPECT_EQ(Thing(numB)->value, 20);
    EXPECT_EQ(gameLocal.entities[numGoner], nullptr);
    ASSERT_NE(Thing(numKeeper), nullptr);
    EXPECT_TRUE(Thing(numKeeper)->HasFlag(EF_SNAPSHOT_STALE));
    EXPECT_EQ(Thing(numKeeper)->staleCalls, 1);
    // Only client entities warn when their slot is recycled.
    EXPECT_EQ(WarningsWith("recycling client entity"), 0);

    // Stale is told once; carried again unchanged it resumes at its base.
    Thing(numKeeper)->value = 888;
    ClientReads(4);
    EXPECT_EQ(Held_(), expected[3]);
    EXPECT_EQ(Thing(numKeeper)->staleCalls, 1);
    EXPECT_EQ(Thing(numKeeper)->resumedCalls, 1);
    EXPECT_EQ(Thing(numKeeper)->value, 4);
    EXPECT_FALSE(Thing(numKeeper)->HasFlag(EF_SNAPSHOT_STALE));
    // Every snapshot record went into the bases.
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 0);
    // The map's lights are in every snapshot's PVS, so they are on the snapshot list too.
    EXPECT_EQ(gameLocal.snapshotEntities.Num(), int(expected[3].size()) + 3);
}

// A hand-made snapshot for client 0: framing, then the records, then the end. Against bases
// every field of a record is sent as changed and the game-wide state as unchanged.
class SnapshotBuilder {
public:
    explicit SnapshotBuilder(bool againstBases = false, int32_t check0 = 1234) : bases(againstBases), check(check0) {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(check, 32);
        msg.WriteBits(0, 16);   // no unreliable messages
        check = NextSnapshotCheck(check);
        msg.WriteBits(check, 32);
    }
    // A full record of a SnapThing or player (no base: every field plain).
    SnapshotBuilder& Entity(int number, int spawnId, int defIndex, int32_t value, bool goodCheck = true) {
        msg.WriteBits(number, GENTITYNUM_BITS);
        Field(spawnId, 20);
        Field(defIndex, -gameLocal.entityDefBits);
        if (number >= MAX_CLIENTS) {
            Field(value, 32);
        } else {
            PlayerRecord();
            Field(0, 1);
        }
        check = NextSnapshotCheck(check);
        msg.WriteBits(goodCheck ? check : check ^ 1, 32);
        return *this;
    }
    hxBitMsg& End(bool withTail = true) {
        msg.WriteBits(GAME_STATE_ENTITY_NUM, GENTITYNUM_BITS);
        if (withTail) {
            for (int i = 0; i < ENTITY_PVS_SIZE; i++) msg.WriteBits(0, 1);
            for (int i = 0; i < NUM_GLOBAL_SHADER_PARMS; i++) {
                if (bases) {
                    msg.WriteBits(0, 1);
                } else {
                    msg.WriteBits(0, 32);
                }
            }
        }
        msg.BeginReading();
        return msg;
    }
    hxBitMsg& Raw() {
        msg.BeginReading();
        return msg;
    }

    void Field(int32_t value, int bits) {
        if (bases) msg.WriteBits(1, 1);
        msg.WriteBits(value, bits);
    }
    void DeltaField(int32_t oldValue, int32_t value, int bits) {
        if (bases) msg.WriteBits(1, 1);
        msg.WriteDelta(oldValue, value, bits);
    }
    // A player's record opens with its physics': a body at rest at the origin.
    void PlayerPhysics() {
        for (int i = 0; i < 3; i++) Field(0, 32);                    // origin
        for (int i = 0; i < 10; i++) DeltaField(0, 0, 32);           // velocities, local origin, step rise
        Field(0, 3);                                                 // move type
        Field(0, 8);                                                 // move flags
        for (int i = 0; i < 2; i++) DeltaField(0, 0, 32);            // timers
    }
    // Then the player's own fields: unbound, no view offset, healthy, unarmed, following nobody.
    void PlayerRecord() {
        PlayerPhysics();
        Field(NO_ENTITY_NUM, 24);                                    // bind state
        for (int i = 0; i < 3; i++) DeltaField(0, 0, 32);            // delta view angles
        Field(100, -16);                                             // health
        Field(0, 8);                                                 // armor
        Field(0, gameLocal.entityDefBits);                           // last damage definition
        Field(0, 9);                                                 // last damage direction
        Field(0, -16);                                               // last damage location
        Field(-1, -5);                                               // ideal weapon
        Field(0, 16);                                                // weapons
        Field(0, 32);                                                // view weapon entity
        Field(0, 32);                                                // world weapon entity
        Field(63, 6);                                                // followed client: none
        for (int i = 0; i < 3; i++) Field(0, 1);                     // no weapon, lagged, chatting
        Field(0, 32);                                                // join time
        Field(255, 8);                                               // killer: none
        Field(0, 1);                                                 // no weapon object, so no clip
        Field(0, 1);                                                 // in buy zone
        Field(0, 32);                                                // cash
    }

    uint8_t buffer[4096];
    hxBitMsg msg;
    bool bases;
    int32_t check;
};

// The error text of reading the message as client 0, or "" when it read through.
std::string ReadAsClient0(hxGame* game, hxBitMsg& msg, int sequence = 1) {
    try {
        game->ClientReadSnapshot(0, sequence, 1, 16, 0, 0, &msg);
    } catch (const hxException&) {
        return TestCommon().LastErrorText();
    }
    return "";
}

TEST_F(ClientSnapshotTest, BrokenSnapshotsEndTheMapWithTheirError) {
    const int thing = decls.IndexOf("snap_thing");
    const int numDefs = decls.GetNumDecls(DECL_ENTITYDEF);
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"check after the unreliable messages", "error after read unreliable"},
        {"check after an entity", "write to and read from snapshot out of sync for classname 'snap_thing'\n"},
        {"definition index beyond the client's",
         "server has " + std::to_string(numDefs + 1) + " entityDefs instead of " + std::to_string(numDefs)},
        {"no definition", "server has 0 entityDefs instead of " + std::to_string(numDefs)},
        {"definition that cannot spawn", "Failed to spawn entity with classname 'snap_broken' of type 'NoSuchClass'"},
        {"no end marker", "ClientReadSnapshot: snapshot ends inside its entity records"},
    };
    for (size_t c = 0; c < std::size(cases); c++) {
        SCOPED_TRACE(cases[c].name);
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        ASSERT_EQ(LoadSmallMap(false), "");
        SnapshotBuilder b;
        switch (c) {
            case 0:
                b.msg.RestoreWriteState(4, 0);
                b.msg.WriteBits(0, 16);
                b.msg.WriteBits(NextSnapshotCheck(b.check) ^ 2, 32);
                b.msg.WriteBits(GAME_STATE_ENTITY_NUM, GENTITYNUM_BITS);
                break;
            case 1: b.Entity(100, 7, thing, 1, false); break;
            case 2: b.Entity(100, 7, numDefs, 1); break;
            case 3: b.Entity(100, 7, -1, 1); break;
            case 4: b.Entity(100, 7, decls.IndexOf("snap_broken"), 1); break;
            default: b.Entity(100, 7, thing, 1); break;
        }
        hxBitMsg& msg = c == 0 || c == 5 ? b.Raw() : b.End();
        EXPECT_EQ(ReadAsClient0(game, msg), cases[c].error);
    }
}

TEST_F(ClientSnapshotTest, SpawnIdentifierMismatchRespawnsUnderTheSameNumberAndClientSlotsWarn) {
    ASSERT_EQ(LoadSmallMap(false), "");
    const int thing = decls.IndexOf("snap_thing");
    const int player = decls.IndexOf("player_marine_mp");
    {
        SnapshotBuilder b;
        hxBitMsg& msg = b.Entity(0, 40, player, 0).Entity(200, 41, thing, 5).End();
        ASSERT_EQ(ReadAsClient0(game, msg, 1), "");
    }
    ASSERT_NE(Thing(200), nullptr);
    EXPECT_EQ(gameLocal.spawnIds[200], 41);
    EXPECT_EQ(gameLocal.spawnIds[0], 40);
    EXPECT_EQ(gameLocal.numClients, 1);
    ASSERT_TRUE(game->ClientAckSnapshot(0, 1));

    // Same numbers, new identifiers: both slots are spawned again; only the client slot warns.
    {
        SnapshotBuilder b(true);
        hxBitMsg& msg = b.Entity(0, 50, player, 0).Entity(200, 51, thing, 6).End();
        ASSERT_EQ(ReadAsClient0(game, msg, 2), "");
    }
    EXPECT_EQ(gameLocal.spawnIds[200], 51);
    EXPECT_EQ(gameLocal.spawnIds[0], 50);
    EXPECT_EQ(Thing(200)->value, 6);
    EXPECT_EQ(Thing(200)->staleCalls, 0);
    EXPECT_EQ(WarningsWith("ClientReadSnapshot: recycling client entity 0"), 1);
    EXPECT_EQ(WarningsWith("recycling"), 1);
}

TEST_F(ClientSnapshotTest, SnapshotsNeverAcknowledgedAreKeptForSixtyFourSequences) {
    ASSERT_EQ(LoadSmallMap(false), "");
    for (int sequence = 1; sequence <= 70; sequence++) {
        SnapshotBuilder b;
        ASSERT_EQ(ReadAsClient0(game, b.End(), sequence), "");
    }
    // 6 (= 70 - 64) is the oldest kept, as on the writing side.
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 65);
    EXPECT_FALSE(game->ClientAckSnapshot(0, 5));
    EXPECT_TRUE(game->ClientAckSnapshot(0, 6));
}

// A networked map entity the server stops sending, while the client's own view holds it.
TEST_F(ClientSnapshotTest, StaleMapEntityWarnsOnceOrEverySnapshotByNetWarnStale) {
    const struct {
        int warnStale;
        int warnings;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warnStale);
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        PutMap("stale", {{{"classname", "worldspawn"}}, {{"classname", "snap_thing"}, {"name", "mover"}}});
        ASSERT_EQ(Load("maps/stale", false), "");
        hxEntity* mover = gameLocal.FindEntity("mover");
        ASSERT_NE(mover, nullptr);
        net_warnStale.SetInteger(c.warnStale);
        TestCommon().Clear();
        for (int sequence = 1; sequence <= 3; sequence++) {
            SnapshotBuilder b;
            ASSERT_EQ(ReadAsClient0(game, b.End(), sequence), "");
        }
        const std::string text = "client thinks map entity 0x" + HexText(mover->entityNumber) + " (mover) is stale";
        EXPECT_EQ(WarningsWith(text), c.warnings);
        EXPECT_EQ(static_cast<SnapThing*>(mover)->staleCalls, 1);
        EXPECT_TRUE(mover->HasFlag(EF_SNAPSHOT_STALE));
    }
    net_warnStale.SetInteger(1);
}

// An ambient light is never sent, yet the client's snapshot holds it: its fades and colour run on.
TEST_F(ClientSnapshotTest, AnAmbientLightIsPresentInEverySnapshot) {
    PutMap("ambient", {{{"classname", "worldspawn"}}, {{"classname", "snap_thing"}, {"name", "lamp"}}});
    ASSERT_EQ(Load("maps/ambient", false), "");
    hxEntity* lamp = gameLocal.FindEntity("lamp");
    ASSERT_NE(lamp, nullptr);
    lamp->SetFlag(EF_NETWORK_SYNC, false);
    gameLocal.ambientLightEntities.Append(lamp);
    for (int sequence = 1; sequence <= 2; sequence++) {
        SnapshotBuilder b;
        ASSERT_EQ(ReadAsClient0(game, b.End(), sequence), "");
        EXPECT_TRUE(lamp->snapshotNode.InList()) << sequence;
        EXPECT_FALSE(lamp->HasFlag(EF_SNAPSHOT_STALE)) << sequence;
    }
    gameLocal.ambientLightEntities.Clear();
}

// A relay reads its source as client 32: its own spectator in slot 4095, and each snapshot takes
// the one before it as acknowledged, since the relay never acknowledges its source.
TEST_F(ClientSnapshotTest, RelaySourceSnapshotsSpawnTheRelaysPlayerAndApplyThePreviousOne) {
    ASSERT_EQ(LoadSmallMap(false), "");
    const int thing = decls.IndexOf("snap_thing");
    auto read = [&](SnapshotBuilder& b, int sequence) {
        try {
            game->RepeaterReadServerSnapshot(sequence, sequence, sequence * 16, &b.End());
        } catch (const hxException&) {
            return std::string(TestCommon().LastErrorText());
        }
        return std::string();
    };
    SnapshotBuilder first;
    ASSERT_EQ(read(first.Entity(300, 9, thing, 1), 1), "");
    EXPECT_EQ(gameLocal.localClientNum, MAX_CLIENTS);
    ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);
    EXPECT_EQ(gameLocal.GetLocalPlayer()->entityNumber, NO_ENTITY_NUM);
    EXPECT_EQ(gameSnapshots.Slot(MAX_CLIENTS).entityStates[300], nullptr);

    // Read against the bases of snapshot 1, which reading 2 applied first.
    SnapshotBuilder second(true);
    ASSERT_EQ(read(second.Entity(300, 9, thing, 2), 2), "");
    EXPECT_NE(gameSnapshots.Slot(MAX_CLIENTS).entityStates[300], nullptr);
    EXPECT_EQ(Thing(300)->value, 2);
    EXPECT_EQ(gameSnapshots.SnapshotsInUse(), 1);
}

// An entity event that came before its entity runs after the snapshot that spawns it; a later
// one waits for its time.
TEST_F(ClientSnapshotTest, DueEntityEventsRunAfterTheSnapshot) {
    ASSERT_EQ(LoadSmallMap(false), "");
    auto queueEvent = [&](int event, int time) {
        uint8_t bytes[16];
        hxBitMsg m;
        m.Init(bytes, sizeof(bytes));
        m.BeginWriting();
        m.WriteBits((41 << GENTITYNUM_BITS) | 200, 32);
        m.WriteBits(event, 8);
        m.WriteBits(time, 32);
        m.BeginReading();
        gameLocal.ReadEntityNetEvent(-1, m);
    };
    queueEvent(3, 10);
    queueEvent(4, 500);
    SnapshotBuilder b;
    // ReadAsClient0 reads at game time 16.
    ASSERT_EQ(ReadAsClient0(game, b.Entity(200, 41, decls.IndexOf("snap_thing"), 5).End()), "");
    ASSERT_NE(Thing(200), nullptr);
    EXPECT_EQ(Thing(200)->events, (std::vector<int>{3 * 100000 + 10}));
}

// Each snapshot read drops the debug drawings that ended by the last snapshot's time.
TEST_F(ClientSnapshotTest, ASnapshotDropsDebugDrawingsOlderThanTheLastGameTime) {
    ASSERT_EQ(LoadSmallMap(false), "");
    SnapshotBuilder first;
    ASSERT_EQ(ReadAsClient0(game, first.End()), "");
    const hxVec4 red(1, 0, 0, 1);
    TestCommon().debugDraw = true;
    renderWorld.DrawDebugLine(red, hxVec3(0, 0, 0), hxVec3(8, 0, 0), 0, false);
    renderWorld.DrawDebugLine(red, hxVec3(0, 0, 0), hxVec3(0, 8, 0), 100, false);
    ASSERT_EQ(renderWorld.DebugLines().size(), 2u);
    // The second read, at game time 16 again, clears what ended by 16: the line of lifetime 0.
    SnapshotBuilder second;
    ASSERT_EQ(ReadAsClient0(game, second.End(), 2), "");
    ASSERT_EQ(renderWorld.DebugLines().size(), 1u);
    EXPECT_EQ(renderWorld.DebugLines()[0].end, hxVec3(0, 8, 0));
    TestCommon().debugDraw = false;
}

// A client whose server went quiet predicted on, seconds past the snapshots; the first one back
// puts the game time back, and the frames after it are new again, not re-predictions of frames
// it reached while alone. Within a prediction's reach the latest time reached stays.
TEST_F(ClientSnapshotTest, TheFirstSnapshotAfterAStallMakesTheFramesAfterItNew) {
    ASSERT_EQ(LoadSmallMap(false), "");
    gameLocal.frameMsec = 16;
    const struct {
        int reached;
        bool newAfter;
        int reachedAfter;
    } cases[] = {{16 + 7000, true, 32}, {16 + 1001, true, 32}, {16 + 900, false, 16 + 900}};
    int sequence = 1;
    for (const auto& c : cases) {
        gameLocal.realClientTime = c.reached;
        SnapshotBuilder snapshot;
        ASSERT_EQ(ReadAsClient0(game, snapshot.End(), sequence++), "") << c.reached;
        game->ClientRunFrame(0, nullptr, true, 0);
        EXPECT_EQ(gameLocal.newFrame, c.newAfter) << c.reached;
        EXPECT_EQ(gameLocal.realClientTime, c.reachedAfter) << c.reached;
    }
}

// Entities spawned from a definition carry its index; in a match the "_mp" one's.
TEST_F(ClientSnapshotTest, SpawnedEntitiesCarryTheirDefinitionsIndex) {
    decls.DefineEntity("snap_thing_mp", {{"spawnclass", "SnapThing"}});
    ASSERT_EQ(LoadSmallMap(true), "");
    SnapThing* mp = SpawnThing("snap_thing", 1);
    SnapThing* plain = SpawnThing("snap_goner", 1);
    ASSERT_NE(mp, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(mp->entityDefNumber, decls.IndexOf("snap_thing_mp"));
    EXPECT_EQ(plain->entityDefNumber, decls.IndexOf("snap_goner"));
    EXPECT_EQ(gameLocal.world->entityDefNumber, decls.IndexOf("worldspawn"));
    // Without a definition it stays -1.
    hxEntity* bare = Spawn<SnapThing>();
    EXPECT_EQ(bare->entityDefNumber, -1);
}

// The server sends only what it synchronises; the client's copy is synchronised too, so the next
// snapshot that carries it unchanged keeps its base (the server keeps its own).
TEST_F(ClientSnapshotTest, EntitiesSpawnedFromASnapshotAreNetworkSyncedAndKeepTheirBase) {
    decls.DefineEntity("snap_plain", {{"spawnclass", "SnapPlain"}});
    ASSERT_EQ(LoadSmallMap(false), "");
    constexpr int number = 200;
    {
        SnapshotBuilder b;
        b.Entity(number, 41, decls.IndexOf("snap_plain"), 5).End(false);
        // The entity is in the client's view from now on.
        for (int i = 0; i < ENTITY_PVS_SIZE; i++) {
            b.msg.WriteBits(i == number >> 5 ? 1 : 0, 1);
            if (i == number >> 5) b.msg.WriteBits(1 << (number & 31), 32);
        }
        for (int i = 0; i < NUM_GLOBAL_SHADER_PARMS; i++) b.msg.WriteBits(0, 32);
        ASSERT_EQ(ReadAsClient0(game, b.Raw(), 1), "");
    }
    ASSERT_NE(gameLocal.entities[number], nullptr);
    EXPECT_TRUE(gameLocal.entities[number]->HasFlag(EF_NETWORK_SYNC));
    ASSERT_TRUE(game->ClientAckSnapshot(0, 1));
    {
        SnapshotBuilder b(true);
        ASSERT_EQ(ReadAsClient0(game, b.End(), 2), "");
    }
    EXPECT_EQ(WarningsWith("is not networkSync"), 0);
    EXPECT_NE(gameSnapshots.Slot(0).entityStates[number], nullptr);
}


// The lag meter takes a sample of each snapshot of this client's own play; a demo played back for
// a server, a time demo or a relay viewer's playback has no lag of its own to sample.
TEST_F(ClientSnapshotTest, TheLagMeterSamplesOnlyThisClientsOwnPlay) {
    ASSERT_EQ(LoadSmallMap(false), "");
    hxRecordingRenderSystem render;
    hxRenderSystem* const savedRender = renderSystem;
    renderSystem = &render;
    net_clientLagOMeter.SetBool(true);
    const struct {
        const char* what;
        bool demo, serverDemo, timeDemo, repeater;
        bool sampled;
    } cases[] = {
        {"play", false, false, false, false, true},
        {"relay viewer, live", false, false, false, true, true},
        {"server demo", true, true, false, false, false},
        {"time demo", true, false, true, false, false},
        {"relay viewer's playback", true, false, false, true, false},
        {"client demo", true, false, false, false, true},
    };
    int sequence = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.demoState = c.demo ? 2 : 0;
        gameLocal.serverDemo = c.serverDemo;
        gameLocal.timeDemo = c.timeDemo;
        gameLocal.isRepeaterClient = c.repeater;
        const int head = gameLocal.netGraph.head;
        SnapshotBuilder snapshot;
        EXPECT_EQ(ReadAsClient0(game, snapshot.End(), sequence++), "");
        EXPECT_EQ(gameLocal.netGraph.head != head, c.sampled);
    }
    gameLocal.demoState = 0;
    gameLocal.isRepeaterClient = false;
    net_clientLagOMeter.SetBool(false);
    renderSystem = savedRender;
}

}  // namespace
