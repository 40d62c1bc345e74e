// Entity network events and state: the message's layout, who sends it, the client side of the
// sound and effect events with their age limit and short payloads, declarations in payloads,
// the GUI and colour state, and an entity dropping out of the snapshots.
#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/decl/DeclEffect.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/Clip.h"
#include "sound/SoundShader.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/StateGui.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sound shaders and effects numbered in the order they are added, some of them implicit.
class NetDecls final : public hxNullDeclManager {
public:
    // Appends a declaration to the list of its type. The index is the list's size before the push,
    // so the first sound gets 0 and the second 1. The manager owns the object, and the returned
    // pointer stays valid while the list grows because each declaration has its own allocation.
    // Any type other than DECL_SOUND is stored as an effect.
    template <typename T>
    const T* Add(int type, const std::string& name, bool implicit) {
        auto base = std::make_unique<Base>(name, type, int(Count(type)), implicit);
        auto decl = std::make_unique<T>();
        // The declaration holds its base by raw pointer, so the base is kept in bases for as long
        // as the manager lives.
        decl->base = base.get();
        const T* made = decl.get();
        bases.push_back(std::move(base));
        (type == DECL_SOUND ? sounds : effects).push_back(std::move(decl));
        return made;
    }
    // Entity definitions from the game's manager: players make their weapon entities from them.
    hxDeclManager* entityDefs = nullptr;
    // Only entity definitions can be found by name, and only while entityDefs is set. Sounds and
    // effects are reached by index here.
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        if (entityDefs == nullptr || type != DECL_ENTITYDEF) return nullptr;
        return entityDefs->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return int(Count(type)); }
    // An index read from a message can be any 32-bit value, so both ends are checked: with two
    // sounds, 9 and -1 both give null. The error cases of the declaration test depend on that.
    hxDecl* DeclByIndex(int type, int index, bool) override {
        if (type != DECL_SOUND && type != DECL_EFFECT) return nullptr;
        auto& list = type == DECL_SOUND ? sounds : effects;
        return index >= 0 && index < int(list.size()) ? list[size_t(index)].get() : nullptr;
    }
    // The downcast holds because the sounds were added to this list as hxSoundShader. The effect
    // lookup below relies on the same pairing of type and list.
    const hxSoundShader* SoundByIndex(int index, bool parse) override {
        return static_cast<const hxSoundShader*>(DeclByIndex(DECL_SOUND, index, parse));
    }
    const wzDeclEffect* EffectByIndex(int index, bool parse) override {
        return static_cast<const wzDeclEffect*>(DeclByIndex(DECL_EFFECT, index, parse));
    }
    // These words appear in the expected error texts, such as "sound decl made_up".
    const char* GetDeclNameFromType(int type) const override {
        return type == DECL_SOUND ? "sound" : type == DECL_EFFECT ? "effect" : "";
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        Base(std::string declName, int declType, int declIndex, bool isImplicit)
            : name(std::move(declName)), type(declType), index(declIndex), implicit(isImplicit) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return type; }
        int Index() const override { return index; }
        bool IsImplicit() const override { return implicit; }

    private:
        std::string name;
        int type;
        int index;
        bool implicit;
    };
    // Like Add, this treats any type that is not DECL_SOUND as an effect, so the index given to a
    // new declaration matches its place in the list.
    size_t Count(int type) const { return type == DECL_SOUND ? sounds.size() : effects.size(); }
    // Declared before the two lists and therefore destroyed after them, so the base pointers held
    // by the declarations stay valid until the declarations are gone.
    std::vector<std::unique_ptr<Base>> bases;
    std::vector<std::unique_ptr<hxDecl>> sounds;
    std::vector<std::unique_ptr<hxDecl>> effects;
};

// A payload as the raising operation builds it.
struct Payload {
    uint8_t bytes[ENTITY_EVENT_MAX_PAYLOAD] = {};
    hxBitMsg msg;
    Payload() {
        // The message writes into this object's own array. A copied Payload would carry a message
        // that still points at the first object's bytes, so payloads are built and used in place.
        msg.Init(bytes, sizeof(bytes));
        msg.BeginWriting();
    }
    // Returns the payload itself so that a test can chain the fields in the order in which the
    // event reads them.
    Payload& Bits(int32_t value, int bits) {
        msg.WriteBits(value, bits);
        return *this;
    }
    // Sends the float's bit pattern unchanged, so 1.0f travels as 0x3F800000 and the receiver can
    // be compared for exact equality.
    Payload& Float(float value) { return Bits(std::bit_cast<int32_t>(value), 32); }
    Payload& Vec3(const hxVec3& v) { return Float(v.x).Float(v.y).Float(v.z); }
    // A reader over the first `length` bytes, as the event queue hands it over.
    hxBitMsg Reader(int length = -1) {
        hxBitMsg reader;
        reader.Init(bytes, sizeof(bytes));
        // The size is in bytes. The default of -1 takes everything written, while 0 is a real
        // length and gives an empty reader. A smaller length cuts the payload short and leaves the
        // bytes behind it in the buffer.
        reader.curSize = length < 0 ? msg.curSize : length;
        reader.BeginReading();
        return reader;
    }
};

// Puts recording network, sound and declaration systems in place of the global ones for one test.
// The recorders are members, so the globals must be restored before the fixture dies.
class EntityNetworkTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedNet = networkSystem;
        savedSound = soundSystem;
        savedDecls = declManager;
        networkSystem = &net;
        soundSystem = &sound;
        declManager = &netDecls;
        // Definitions of entities still come from the manager that was installed before, because
        // spawning players needs them.
        netDecls.entityDefs = savedDecls;
        // The order fixes the indexes the tests use: "door_open" is sound 0, "made_up" is sound 1
        // and "sparks" is effect 0.
        shader = netDecls.Add<hxSoundShader>(DECL_SOUND, "door_open", false);
        implicitShader = netDecls.Add<hxSoundShader>(DECL_SOUND, "made_up", true);
        effect = netDecls.Add<wzDeclEffect>(DECL_EFFECT, "sparks", false);
        gameLocal.newFrame = true;
        // Server and client time start equal, so an event stamped 1000 has an age of 0.
        gameLocal.gameTime = 1000;
        gameLocal.realClientTime = 1000;
        // The record of played effects is static and would otherwise carry over from an earlier
        // test.
        wzClientEffect::Played().Clear();
    }
    // Flags and cvars are global state that outlives the test, so they are reset first. The
    // entities are deleted next, while the recorders are still installed, because their emitter
    // handles refer to the recording sound system. Only then are the saved systems put back and
    // the base fixture torn down.
    void TearDown() override {
        gameLocal.isServer = gameLocal.isClient = gameLocal.isMultiplayer = false;
        cvarSystem->SetCVarInteger("developer", 0);
        cvarSystem->SetCVarBool("g_predictedProjectiles", false);
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        while (wzClientEntity* entity = gameLocal.clientSpawnedEntities.First()) delete entity;
        networkSystem = savedNet;
        soundSystem = savedSound;
        declManager = savedDecls;
        EntityFixture::TearDown();
    }
    hxRecordingSoundEmitter* EmitterOf(const hxEntity* entity) const {
        return sound.Emitter(1, entity->refSound.emitterHandle);
    }
    // An entity that never started a sound may have no emitter, which counts as not playing.
    static bool Playing(const hxRecordingSoundEmitter* emitter, int channel) {
        return emitter != nullptr && emitter->IsChannelPlaying(channel);
    }
    // Reads a recorded message 18's header.
    struct Header {
        // All but the last are fields of the message. The last is the size of the whole message in
        // bits, payload included.
        int id, spawnId, event, time, length, bits;
    };
    // Reads the fields in wire order: 8 + 32 + 8 + 32 + 8 = 88 bits, or 11 bytes. The const_cast
    // is needed only because Init takes a writable pointer; the bytes are just read.
    static Header ReadHeader(const std::vector<uint8_t>& bytes) {
        hxBitMsg msg;
        msg.Init(const_cast<uint8_t*>(bytes.data()), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        Header h{};
        h.id = msg.ReadBits(8);
        h.spawnId = msg.ReadBits(32);
        h.event = msg.ReadBits(8);
        h.time = msg.ReadBits(32);
        h.length = msg.ReadBits(8);
        h.bits = int(bytes.size()) * 8;
        return h;
    }

    hxRecordingNetworkSystem net;
    hxRecordingSoundSystem sound;
    NetDecls netDecls;
    const hxSoundShader* shader = nullptr;
    const hxSoundShader* implicitShader = nullptr;
    const wzDeclEffect* effect = nullptr;

private:
    hxNetworkSystem* savedNet = nullptr;
    hxSoundSystem* savedSound = nullptr;
    hxDeclManager* savedDecls = nullptr;
};

TEST_F(EntityNetworkTest, TheMessageIs88BitsOfHeaderAndThePayloadBytes) {
    struct Case {
        int payloadBytes;   // -1: no payload at all
        int bits;
    } cases[] = {{-1, 88}, {0, 88}, {5, 88 + 40}, {ENTITY_EVENT_MAX_PAYLOAD, 88 + 1024}};
    for (const Case& c : cases) {
        Payload payload;
        // A pattern that differs from byte to byte, so a shifted or swapped payload shows up: byte
        // 0 is 1, byte 1 is 38, and byte 7 is 260 & 0xFF = 4.
        for (int i = 0; i < c.payloadBytes; i++) payload.Bits((i * 37 + 1) & 0xFF, 8);
        uint8_t buffer[ENTITY_EVENT_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        // A null payload and an empty one must give the same message, with a length of 0 and no
        // bytes after the header.
        hxEntity::WriteEventMessage(msg, 0x12345, 3, 77777, c.payloadBytes < 0 ? nullptr : &payload.msg);
        EXPECT_EQ(msg.GetNumBitsWritten(), c.bits) << c.payloadBytes;
        const Header h = ReadHeader(std::vector<uint8_t>(buffer, buffer + msg.curSize));
        EXPECT_EQ(h.id, GAMEMSG_ENTITY_EVENT);
        EXPECT_EQ(h.spawnId, 0x12345);
        EXPECT_EQ(h.event, 3);
        EXPECT_EQ(h.time, 77777);
        EXPECT_EQ(h.length, c.payloadBytes < 0 ? 0 : c.payloadBytes);
        // The payload starts at byte 11, right behind the 88 bits of header.
        for (int i = 0; i < c.payloadBytes; i++) EXPECT_EQ(buffer[11 + i], (i * 37 + 1) & 0xFF) << i;
    }
}

TEST_F(EntityNetworkTest, OnlyTheRightSideSendsAndSaveEventIsAnError) {
    hxStaticEntity* thing = Thing();
    const int32_t spawnId = gameLocal.GetSpawnId(thing);

    thing->ServerSendEvent(1, nullptr, false, -1);
    thing->ServerSendEventUnfiltered(1, nullptr, false, -1);
    EXPECT_TRUE(net.sent.empty()) << "not a server";
    gameLocal.isClient = true;
    // The client's own send needs isClient and, as the second call below shows, a new frame as
    // well.
    thing->ClientSendEvent(4, nullptr);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "client");
    EXPECT_EQ(ReadHeader(net.sent[0].bytes).event, 4);
    gameLocal.newFrame = false;
    thing->ClientSendEvent(4, nullptr);
    EXPECT_EQ(net.sent.size(), 1u) << "a re-run frame sends nothing";
    gameLocal.isClient = false;
    net.Clear();

    gameLocal.isServer = true;
    // A server's unfiltered event waits for a new frame; the filtered one does not.
    thing->ServerSendEventUnfiltered(2, nullptr, false, -1);
    EXPECT_TRUE(net.sent.empty());
    thing->ServerSendEvent(2, nullptr, false, -1);
    ASSERT_FALSE(net.sent.empty());
    const Header h = ReadHeader(net.sent[0].bytes);
    EXPECT_EQ(h.spawnId, spawnId);
    // The event carries the game time at which it was sent, which SetUp fixed at 1000.
    EXPECT_EQ(h.time, 1000);
    EXPECT_EQ(h.bits, 88);
    net.Clear();

    gameLocal.newFrame = true;
    thing->ServerSendEventUnfiltered(2, nullptr, false, -1);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "excluding");
    EXPECT_EQ(net.sent[0].target, -1) << "every client";
    net.Clear();

    // The message still goes out, then the game error follows.
    EXPECT_ANY_THROW(thing->ServerSendEvent(2, nullptr, true, -1));
    EXPECT_FALSE(net.sent.empty());
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Unsupported saveEvent == true in hxEntity::ServerSendEvent");
}

TEST_F(EntityNetworkTest, TheServersEventGoesOnlyToClientsInTheEntitysInstance) {
    hxPlayer* players[3];
    for (int i = 0; i < 3; i++) {
        // The spawn_entnum key puts the players at entity numbers 0 to 2, which are also their
        // client numbers.
        players[i] = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(i).c_str()}});
        ASSERT_NE(players[i], nullptr);
    }
    // Players 0 and 2 stay in instance 0 with the entity, and player 1 is alone in instance 1.
    players[1]->instance = 1;
    gameLocal.numClients = 3;
    gameLocal.isServer = true;
    hxStaticEntity* thing = Thing();
    // Collects the targets of one kind of send in the order they were recorded. It reads net.sent
    // when called, so each step clears the record first.
    auto Targets = [&](const char* kind) {
        std::vector<int> targets;
        for (const auto& sent : net.sent) {
            if (sent.kind == kind) targets.push_back(sent.target);
        }
        return targets;
    };

    thing->ServerSendEvent(0, nullptr, false, -1);
    EXPECT_EQ(Targets("server"), (std::vector<int>{0, 2, MAX_CLIENTS})) << "instance 0 also goes to the relay";
    EXPECT_EQ(Targets("relay"), std::vector<int>{-1});
    net.Clear();
    // The last argument is the client to leave out. Client 2 drops from the direct sends, and the
    // relay gets a 2 where it got -1 before.
    thing->ServerSendEvent(0, nullptr, false, 2);
    EXPECT_EQ(Targets("server"), (std::vector<int>{0, MAX_CLIENTS}));
    EXPECT_EQ(Targets("relay"), std::vector<int>{2}) << "the relay hears whom to leave out";
    net.Clear();

    thing->instance = 1;
    thing->ServerSendEvent(0, nullptr, false, -1);
    // From instance 1 only player 1 hears the event, and neither the relay nor the MAX_CLIENTS
    // target gets it.
    EXPECT_EQ(Targets("server"), std::vector<int>{1});
    EXPECT_TRUE(Targets("relay").empty());
    net.Clear();
    // The unfiltered form ignores instances.
    thing->ServerSendEventUnfiltered(0, nullptr, false, 0);
    // A single send that names the excluded client takes the place of one send per client.
    EXPECT_EQ(Targets("excluding"), std::vector<int>{0});
    EXPECT_TRUE(Targets("server").empty());
}

TEST_F(EntityNetworkTest, AStartSoundOlderThan300MsIsDroppedButHandled) {
    cvarSystem->SetCVarInteger("developer", 1);
    struct Case {
        // Milliseconds before the client's time of 1000. At 300 the event is stamped 700 and still
        // plays; at 301 it is stamped 699 and is dropped. At -50 it is stamped 1050, ahead of the
        // client's clock, and plays.
        int age;
        bool plays;
    } cases[] = {{0, true}, {300, true}, {301, false}, {-50, true}};
    for (const Case& c : cases) {
        // A new entity for each case, so a sound started by an earlier one cannot pass for this
        // one.
        hxStaticEntity* thing = Thing();
        TestCommon().printed.clear();
        Payload payload;
        // The shader index takes 32 bits and the channel 8, which makes 5 bytes.
        payload.Bits(shader->Index(), 32).Bits(3, 8);
        hxBitMsg reader = payload.Reader();
        // A sound that is too old still returns true: the event was recognised, and false is kept
        // for events the entity does not know.
        EXPECT_TRUE(thing->HandleClientEvent(ENTITY_EVENT_START_SOUND, 1000 - c.age, reader)) << c.age;
        EXPECT_EQ(Playing(EmitterOf(thing), 3), c.plays) << c.age;
        const bool reported = TestCommon().printed.find("start sound shader too old (301 ms)") != std::string::npos;
        EXPECT_EQ(reported, !c.plays) << c.age << ": " << TestCommon().printed;
        if (c.plays) {
            EXPECT_EQ(EmitterOf(thing)->channels.at(3), shader);
        }
        delete thing;
    }
}

TEST_F(EntityNetworkTest, AStopSoundStopsTheChannelUnlessTheLocalPlayerIsElsewhere) {
    hxPlayer* local = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_EQ(gameLocal.GetLocalPlayer(), local);
    gameLocal.isMultiplayer = true;
    // The sound stops only if the entity shares the local player's instance 0 and the frame is
    // new. The second and third cases each break one of these conditions.
    struct Case {
        int instance;
        bool newFrame;
        bool stopped;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        hxStaticEntity* thing = Thing();
        thing->instance = c.instance;
        // Starting the sound gets a new frame in every case; the case's own value is set only
        // after the sound is known to play.
        gameLocal.newFrame = true;
        local->instance = c.instance;   // the start plays only where the local player is
        ASSERT_TRUE(thing->StartSoundShaderOnChannel(shader, 2, 0, false, nullptr));
        // The player returns to instance 0, so in the second case the entity is left behind in
        // instance 1.
        local->instance = 0;
        ASSERT_TRUE(Playing(EmitterOf(thing), 2));
        gameLocal.newFrame = c.newFrame;
        Payload payload;
        payload.Bits(2, 8);
        hxBitMsg reader = payload.Reader();
        EXPECT_TRUE(thing->HandleClientEvent(ENTITY_EVENT_STOP_SOUND, 1000, reader));
        // The channel is read even when the stop is ignored, so the reader always ends up past the
        // payload.
        EXPECT_EQ(reader.GetNumBitsRead(), 8);
        EXPECT_EQ(Playing(EmitterOf(thing), 2), !c.stopped) << c.instance << " " << c.newFrame;
        delete thing;
    }
    // Without an emitter there is nothing to stop.
    hxStaticEntity* silent = Thing();
    Payload payload;
    payload.Bits(2, 8);
    hxBitMsg reader = payload.Reader();
    EXPECT_TRUE(silent->HandleClientEvent(ENTITY_EVENT_STOP_SOUND, 1000, reader));
}

TEST_F(EntityNetworkTest, APayloadShorterThanItsEventIsDroppedUnread) {
    hxStaticEntity* thing = Thing();
    // What each event reads, in bytes rounded up.
    struct Case {
        int event;
        int bytes;
    } cases[] = {{ENTITY_EVENT_START_SOUND, 5}, {ENTITY_EVENT_STOP_SOUND, 1}, {ENTITY_EVENT_EFFECT, 42},
                 {ENTITY_EVENT_EFFECT_ON_JOINT, 22}};
    for (const Case& c : cases) {
        // Tries an empty payload and one that is a single byte short. For the stop-sound event,
        // which needs 1 byte, both lengths are 0.
        for (int length : {0, c.bytes - 1}) {
            TestCommon().warnings.clear();
            Payload payload;
            // The buffer is filled to its maximum, so readable bytes do exist behind the shortened
            // length. Only the reader's size tells the handler that the payload is too short.
            for (int i = 0; i < ENTITY_EVENT_MAX_PAYLOAD; i++) payload.Bits(0, 8);
            hxBitMsg reader = payload.Reader(length);
            EXPECT_TRUE(thing->HandleClientEvent(c.event, 1000, reader)) << c.event;
            // The size is checked before the first field is read, so no event acts on half its
            // data.
            EXPECT_EQ(reader.GetNumBitsRead(), 0) << c.event << " " << length;
            ASSERT_EQ(TestCommon().warnings.size(), 1u) << c.event << " " << length;
            EXPECT_NE(TestCommon().warnings[0].find("invalid param size"), std::string::npos);
            EXPECT_NE(TestCommon().warnings[0].find("event " + std::to_string(c.event)), std::string::npos);
        }
    }
    EXPECT_EQ(EmitterOf(thing), nullptr);
    EXPECT_EQ(wzClientEffect::Played().Num(), 0);
    // Event 4 is nobody's in the base.
    Payload payload;
    hxBitMsg reader = payload.Reader();
    // False means the event is unknown here, whereas the dropped events above returned true.
    EXPECT_FALSE(thing->HandleClientEvent(4, 1000, reader));
}

TEST_F(EntityNetworkTest, AnOversizedPayloadReachesTheHandlerAsNoPayload) {
    hxStaticEntity* thing = Thing();
    // A start-sound message whose length byte claims 200 bytes, followed by a valid payload.
    uint8_t buffer[256] = {};
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // The 8-bit message id is left out, because ReadEntityNetEvent starts reading at the spawn id.
    msg.WriteBits(gameLocal.GetSpawnId(thing), 32);
    msg.WriteBits(ENTITY_EVENT_START_SOUND, 8);
    msg.WriteBits(1000, 32);
    // 200 is above the maximum payload of 1024 / 8 = 128 bytes. The five valid bytes that follow
    // would start a sound on channel 3 if the length were not checked.
    msg.WriteBits(200, 8);
    msg.WriteBits(shader->Index(), 32);
    msg.WriteBits(3, 8);
    msg.BeginReading();
    // Reading only puts the event in the queue; the next call hands it to the entity.
    gameLocal.ReadEntityNetEvent(-1, msg);
    gameLocal.ClientProcessEntityNetworkEventQueue();
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
    EXPECT_FALSE(Playing(EmitterOf(thing), 3));
    int invalid = 0;
    for (const std::string& w : TestCommon().warnings) invalid += w.find("invalid param size") != std::string::npos;
    // The queue warns about the length and passes the event on with an empty payload, which the
    // start-sound handler then finds too short for its 5 bytes.
    EXPECT_EQ(invalid, 2) << "once by the queue, once by the handler";
}

TEST_F(EntityNetworkTest, DeclarationsTravelAsIndexesAndImplicitOnesAreErrors) {
    // Writing.
    Payload written;
    EXPECT_TRUE(hxEntity::WriteDecl(written.msg, DECL_SOUND, shader));
    EXPECT_EQ(written.msg.GetNumBitsWritten(), 32);
    EXPECT_EQ(written.Reader().ReadBits(32), shader->Index());
    Payload refused;
    // The check comes before the write, so a refused declaration leaves the message at 0 bits.
    EXPECT_ANY_THROW(hxEntity::WriteDecl(refused.msg, DECL_SOUND, implicitShader));
    EXPECT_EQ(TestCommon().errors.back(), "WriteDecl: sound decl made_up ( index 1 ) is implicit");
    EXPECT_EQ(refused.msg.GetNumBitsWritten(), 0);

    // Reading, through the start-sound event.
    hxStaticEntity* thing = Thing();
    // Index 1 exists but is implicit, 9 lies past the two sounds, and -1 survives the trip as a
    // signed 32-bit value.
    struct Case {
        int index;
        const char* error;
    } cases[] = {{1, "ReadDecl: sound decl made_up ( index 1 ) is implicit"},
                 {9, "ReadDecl: NULL sound decl at index 9"},
                 {-1, "ReadDecl: NULL sound decl at index -1"}};
    for (const Case& c : cases) {
        Payload payload;
        payload.Bits(c.index, 32).Bits(1, 8);
        hxBitMsg reader = payload.Reader();
        EXPECT_ANY_THROW(thing->HandleClientEvent(ENTITY_EVENT_START_SOUND, 1000, reader));
        EXPECT_EQ(TestCommon().errors.back(), c.error);
        EXPECT_FALSE(Playing(EmitterOf(thing), 1));
    }
    // With an editor running the error is a warning: the event is still not played.
    TestCommon().editorActive = true;
    Payload payload;
    payload.Bits(1, 32).Bits(1, 8);
    hxBitMsg reader = payload.Reader();
    // The lookup now returns instead of throwing, so the handler itself has to skip the sound and
    // still report the event as handled.
    EXPECT_TRUE(thing->HandleClientEvent(ENTITY_EVENT_START_SOUND, 1000, reader));
    EXPECT_FALSE(Playing(EmitterOf(thing), 1));
    TestCommon().editorActive = false;
}

TEST_F(EntityNetworkTest, AnEffectEventPlaysTheEffectBoundToTheEntity) {
    hxStaticEntity* thing = Thing();
    const hxVec3 origin(1.5f, -2.0f, 8.0f);
    const hxVec3 endOrigin(3.0f, 4.0f, 5.0f);
    Payload payload;
    // The fields are the effect index (32 bits), the origin (96), three zero floats (96), the loop
    // flag (1), the end origin (96) and the category (8). That makes 329 bits, which round up to
    // 42 bytes.
    payload.Bits(effect->Index(), 32).Vec3(origin).Float(0.0f).Float(0.0f).Float(0.0f).Bits(1, 1).Vec3(endOrigin).Bits(
        6, 8);
    EXPECT_EQ(payload.msg.curSize, 42);
    hxBitMsg reader = payload.Reader();
    EXPECT_TRUE(thing->HandleClientEvent(ENTITY_EVENT_EFFECT, 1000, reader));
    EXPECT_EQ(reader.GetNumBitsRead(), 329);
    ASSERT_EQ(wzClientEffect::Played().Num(), 1);
    const wzClientEffect::Record& played = wzClientEffect::Played()[0];
    EXPECT_EQ(played.name, "sparks");
    // Exact comparison works because the coordinates travel as raw float bits.
    EXPECT_EQ(played.origin, origin);
    EXPECT_EQ(played.endOrigin, endOrigin);
    EXPECT_TRUE(played.loop);
    EXPECT_EQ(played.category, 6);
    EXPECT_EQ(played.boundTo, thing->entityNumber);
}

TEST_F(EntityNetworkTest, AJointEffectNeedsAJointOfTheEntitysModel) {
    hxStaticEntity* thing = Thing();
    // The first joint index, a negative one and one far beyond any joint list must all be refused
    // without reading out of range.
    for (int joint : {0, -1, 1 << 30}) {
        Payload payload;
        payload.Bits(effect->Index(), 32).Bits(joint, 32).Vec3(hxVec3(0, 0, 0)).Bits(0, 8).Bits(0, 1).Bits(0, 1);
        EXPECT_EQ(payload.msg.curSize, 22);
        hxBitMsg reader = payload.Reader();
        EXPECT_TRUE(thing->HandleClientEvent(ENTITY_EVENT_EFFECT_ON_JOINT, 1000, reader)) << joint;
        // 32 + 32 + 96 + 8 + 1 + 1 = 170 bits, or 22 bytes rounded up. The whole payload is read
        // although no effect is played.
        EXPECT_EQ(reader.GetNumBitsRead(), 170);
    }
    EXPECT_EQ(wzClientEffect::Played().Num(), 0) << "a static entity has no joints";
}

TEST_F(EntityNetworkTest, TheGuiNetworkStateFiresOnlyOnAChange) {
    hxStaticEntity* thing = Thing();
    hxStateGui gui;
    uint8_t baseBytes[16];
    uint8_t deltaBytes[16];
    // Packs the state of one entity and unpacks it into the other through the same delta bytes.
    // Both sides work without an earlier base, so the 8 bits are written on every trip, even when
    // the value has not changed. Whether the GUI fires therefore depends on the receiver's own
    // comparison with guiNetworkState.
    auto RoundTrip = [&](hxEntity* from, hxEntity* to) {
        hxBitMsg newBase, delta;
        newBase.Init(baseBytes, sizeof(baseBytes));
        newBase.BeginWriting();
        delta.Init(deltaBytes, sizeof(deltaBytes));
        delta.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &newBase, &delta, nullptr);
        from->PackGuiNetworkState(writer);
        EXPECT_EQ(delta.GetNumBitsWritten(), 8);
        delta.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &delta);
        to->UnpackGuiNetworkState(reader);
    };
    hxStaticEntity* server = Thing();
    hxStateGui serverGui;
    server->renderEntity.guis[0] = &serverGui;
    thing->renderEntity.guis[0] = &gui;

    // No key: 0, which is new to a client that starts at -1.
    RoundTrip(server, thing);
    EXPECT_EQ(gui.namedEvents, std::vector<std::string>{"networkState"});
    EXPECT_EQ(thing->guiNetworkState, 0);
    RoundTrip(server, thing);
    EXPECT_EQ(gui.namedEvents.size(), 1u) << "the same value again";

    serverGui.state.Set("networkState", "5");
    RoundTrip(server, thing);
    // The second trip repeats the 5 and must not fire again, so the total is 2: one event for the
    // 0 and one for the 5.
    RoundTrip(server, thing);
    EXPECT_EQ(gui.namedEvents.size(), 2u);
    EXPECT_EQ(thing->guiNetworkState, 5);
    EXPECT_EQ(gui.state.GetInt("networkState"), 5);

    // Without a GUI the bits are still read, and nothing else happens.
    thing->renderEntity.guis[0] = nullptr;
    serverGui.state.Set("networkState", "7");
    RoundTrip(server, thing);
    // The 7 was read from the message but not stored, so the client keeps its 5.
    EXPECT_EQ(thing->guiNetworkState, 5);
    server->renderEntity.guis[0] = nullptr;
    thing->renderEntity.guis[0] = &gui;
    RoundTrip(server, thing);
    // Going back from 5 to 0 is a change like any other, so the client takes it over.
    EXPECT_EQ(thing->guiNetworkState, 0) << "a server entity without a GUI sends 0";
    // The GUIs are locals while the entities live until TearDown, so no entity may keep a pointer
    // to them.
    thing->renderEntity.guis[0] = nullptr;
}

TEST_F(EntityNetworkTest, TheColourStateClampsEachChannelToItsByte) {
    struct Case {
        float in[4];
        // The channels packed one byte each, with the first in the lowest byte. In the second case
        // 2.0 and 1.0 both become 0xFF, and -3.0 and 0.0 become 0, which gives 0x0000FFFF. Without
        // the clamp, 1.5 * 255 = 382 would not fit its byte.
        uint32_t word;
        float out[4];
    } cases[] = {
        {{1.5f, -0.5f, 0.0f, 1.0f}, 0xFF0000FFu, {1.0f, 0.0f, 0.0f, 1.0f}},
        {{2.0f, 1.0f, -3.0f, 0.0f}, 0x0000FFFFu, {1.0f, 1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        hxStaticEntity* from = Thing();
        hxStaticEntity* to = Thing();
        for (int i = 0; i < 4; i++) from->renderEntity.shaderParms[i] = c.in[i];
        uint8_t baseBytes[8];
        uint8_t deltaBytes[8];
        hxBitMsg newBase, delta;
        newBase.Init(baseBytes, sizeof(baseBytes));
        newBase.BeginWriting();
        delta.Init(deltaBytes, sizeof(deltaBytes));
        delta.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &newBase, &delta, nullptr);
        from->PackColorState(writer);
        delta.BeginReading();
        EXPECT_EQ(static_cast<uint32_t>(delta.ReadBits(32)), c.word);
        // Rewinds the message, because the check above has already consumed the 32 bits.
        delta.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &delta);
        to->UnpackColorState(reader);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(to->renderEntity.shaderParms[i], c.out[i]) << i;
    }
}

TEST_F(EntityNetworkTest, AStaleEntityLeavesClippingAndIsKept) {
    hxStaticEntity* thing = Thing();
    // The box spans 95 to 105 in x, well inside the bounds searched below.
    PlaceBox(thing, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)), CONTENTS_SOLID, hxVec3(100, 0, 0));
    hxClip* clip = gameLocal.GetEntityClipWorld(thing);
    ASSERT_NE(clip, nullptr);
    hxClipModel* found[4];
    const hxBounds around(hxVec3(90, -10, -10), hxVec3(110, 10, 10));
    // Finding the box first proves that it was linked, so the 0 after the call is the work of
    // OnSnapshotStale.
    ASSERT_EQ(clip->ClipModelsTouchingBounds(around, -1, found, 4), 1);
    // Sets a PVS count other than -1 and clears the visual update flag, so that both changes made
    // by the call can be seen.
    thing->numPVSAreas = 2;
    thing->DisableThinking(TH_UPDATEVISUALS);

    // False goes with an entity that is kept: the object is still used below and is still active,
    // though it no longer takes part in clipping.
    EXPECT_FALSE(thing->OnSnapshotStale());
    EXPECT_EQ(clip->ClipModelsTouchingBounds(around, -1, found, 4), 0);
    // -1 replaces the old count of areas, so the 2 from before is no longer taken as current.
    EXPECT_EQ(thing->numPVSAreas, -1);
    EXPECT_NE(thing->thinkFlags & TH_UPDATEVISUALS, 0u);
    EXPECT_TRUE(thing->IsActive());
    EXPECT_EQ(thing->modelDefHandle, -1);
}

}  // namespace
