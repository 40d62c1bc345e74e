// The entity's sound: the sound reference from spawn arguments, starting and stopping sounds on
// its emitter, and the entity events that mirror them to clients.
#include "baselib/msg/BitMsg.h"
#include "matchmod/Game.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/entity/SoundEntityFixture.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Follows an entity's sound through three stages: parsing its keys into a sound record, starting
// and stopping shaders on a recording emitter, and sending the events that repeat this for
// clients. Parse calls the conversion directly, while other tests spawn an entity and look at its
// emitter through EmitterOf and at the messages in network.sent, which Decode takes apart. The
// role flags in gameLocal, the frame state and the local player's instance decide whether a start
// plays here, is sent, or does neither. The message log is cumulative, so tests clear it between
// calls they judge separately.
class EntitySoundTest : public SoundEntityFixture {
protected:
    // Converts the pairs without spawning anything. The listener id starts out dirty, so the 0
    // that the test of an empty dictionary expects must come from the call itself.
    hxRefSoundParms Parse(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        hxDict args;
        for (const auto& [key, value] : pairs) args.Set(key, value);
        hxRefSoundParms out;
        out.listenerId = 99;   // cleared by the parse
        GameEditLocal()->ParseSpawnArgsToRefSound(&args, &out);
        return out;
    }
    // Message 18 as sent: number, handle, event, time, then the payload bytes.
    struct Event {
        int message, spawnId, event, time;
        std::vector<uint8_t> payload;
    };
    // Each read moves the cursor, so the order and widths here must match the writer's exactly.
    // The bytes are copied first because the message is set up over a writable buffer.
    static Event Decode(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> copy = bytes;
        hxBitMsg msg;
        msg.Init(copy.data(), static_cast<int32_t>(copy.size()));
        // The buffer already holds a full message, so its size is set by hand; the reads are
        // bounded by it.
        msg.curSize = static_cast<int32_t>(copy.size());
        msg.BeginReading();
        Event e;
        e.message = msg.ReadBits(8);
        e.spawnId = msg.ReadBits(32);
        e.event = msg.ReadBits(8);
        e.time = msg.ReadBits(32);
        // The fields so far and this size take 8 + 32 + 8 + 32 + 8 bits, 11 bytes in all, so the
        // payload starts on a byte boundary. Eight bits limit it to 255 bytes.
        const int size = msg.ReadBits(8);
        e.payload.resize(static_cast<size_t>(size));
        // An empty vector may have a null data pointer, so nothing is read for size 0.
        if (size > 0) msg.ReadData(e.payload.data(), size);
        return e;
    }
    // A server with no player of its own: starts have no listener on this machine but still go to
    // the network. The tests call this after spawning their entity, so the spawn runs in the role
    // the fixture set up.
    void DedicatedServer() {
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        gameLocal.isListenServer = false;
    }
};

// Six decibels double the scale, as in 2^(dB/6): 6 gives 2, -6 gives 0.5 and 13.9 about 4.98, just
// under the limit. 14 gives about 5.04 and is cut to 5 with a warning. A value of "0" reads like a
// missing key and gives 0, not the 1 of the formula, and -61 falls to silence.
TEST_F(EntitySoundTest, VolumesInDecibelsBecomeLinearScalesUpToFive) {
    // The warning quotes the scale before it is cut, about 5.04. It is computed in float and
    // printed with %g here as well, so that the digits agree.
    char loud[128];
    std::snprintf(loud, sizeof(loud), "Unreasonable volume (%g) on entity 'horn'",
                  static_cast<double>(std::pow(2.0f, 14.0f / 6.0f)));
    const struct {
        const char* decibels;   // null: no key
        float volume;
        const char* warning;    // null: none
    } cases[] = {
        {nullptr, 0.0f, nullptr},
        {"0", 0.0f, nullptr},
        {"-61", 0.0f, nullptr},
        {"6", 2.0f, nullptr},
        {"-6", 0.5f, nullptr},
        {"13.9", std::pow(2.0f, 13.9f / 6.0f), nullptr},
        {"14", 5.0f, loud},
        // No comparison orders a volume that is not a number: it is as unreasonable as 14 dB.
        {"nan", 5.0f, "Unreasonable volume (nan) on entity 'horn'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decibels != nullptr ? c.decibels : "none");
        // Warnings pile up across calls, and the count below is for this case alone.
        TestCommon().Clear();
        const hxRefSoundParms out =
            c.decibels != nullptr ? Parse({{"name", "horn"}, {"s_volume", c.decibels}}) : Parse({{"name", "horn"}});
        EXPECT_FLOAT_EQ(out.parms.volume, c.volume);
        ASSERT_EQ(TestCommon().warnings.size(), c.warning != nullptr ? 1u : 0u);
        if (c.warning != nullptr) {
            // Searches within the warning, so text around the expected part does not matter.
            EXPECT_NE(TestCommon().warnings[0].find(c.warning), std::string::npos) << TestCommon().warnings[0];
        }
    }
}

TEST_F(EntitySoundTest, TheParseFillsTheRecordFromItsKeys) {
    const hxRefSoundParms plain = Parse({});
    // -1 stands for no emitter, since 0 could be a valid index. The diversity of -1 likewise means
    // that none was given, and each start then draws its own.
    EXPECT_EQ(plain.emitterHandle, -1);
    EXPECT_EQ(plain.listenerId, 0);
    EXPECT_EQ(plain.diversity, -1.0f);
    EXPECT_FALSE(plain.waitForTrigger);
    EXPECT_EQ(plain.shader, nullptr);
    EXPECT_EQ(plain.parms.soundShaderFlags, 0);

    const hxRefSoundParms keyed =
        Parse({{"s_mindistance", "10"}, {"s_maxdistance", "200"}, {"s_shakes", "0.5"}, {"origin", "1 2 3"},
               {"s_diversity", "0.5"}, {"s_waitfortrigger", "1"}, {"s_soundClass", "3"}, {"s_shader", "hum"}});
    EXPECT_EQ(keyed.parms.minDistance, 10.0f);
    EXPECT_EQ(keyed.parms.maxDistance, 200.0f);
    EXPECT_EQ(keyed.parms.shakes, 0.5f);
    EXPECT_EQ(keyed.origin, hxVec3(1, 2, 3));
    EXPECT_EQ(keyed.velocity, hxVec3(0, 0, 0));
    EXPECT_EQ(keyed.diversity, 0.5f);
    EXPECT_TRUE(keyed.waitForTrigger);
    EXPECT_EQ(keyed.parms.soundClass, 3);
    ASSERT_NE(keyed.shader, nullptr);
    EXPECT_STREQ(keyed.shader->GetName(), "hum");
    // The "default" shows that a shader name without a declaration gets a default one and not
    // null.
    EXPECT_EQ(renderDecls.finds.back(), "sound hum default");
    EXPECT_TRUE(TestCommon().warnings.empty());

    const struct {
        const char* key;
        int bit;
    } flags[] = {{"s_occlusion", 4}, {"s_global", 8},      {"s_omni", 16},
                 {"s_looping", 32},  {"s_unclamped", 128}, {"s_center", 0x8000}};
    int all = 0;
    // Each key is tried alone first, so a key tied to the wrong bit cannot hide behind the others.
    for (const auto& f : flags) {
        EXPECT_EQ(Parse({{f.key, "1"}}).parms.soundShaderFlags, f.bit) << f.key;
        EXPECT_EQ(Parse({{f.key, "0"}}).parms.soundShaderFlags, 0) << f.key;
        all |= f.bit;
    }
    // All six together must give 4 + 8 + 16 + 32 + 128 + 0x8000, which is 0x80BC. The "2" and "-1"
    // show that nonzero values other than 1 also set a flag.
    EXPECT_EQ(Parse({{"s_occlusion", "1"}, {"s_global", "2"}, {"s_omni", "-1"}, {"s_looping", "1"},
                     {"s_unclamped", "1"}, {"s_center", "1"}})
                  .parms.soundShaderFlags,
              all);
}

TEST_F(EntitySoundTest, InvertedDistancesWarnAndStayAsGiven) {
    // The casts give both elements the same type, which the braced list needs. Null stands for a
    // dictionary without a "name", which the warning reports as *unknown*.
    for (const char* name : {static_cast<const char*>("siren"), static_cast<const char*>(nullptr)}) {
        TestCommon().Clear();
        const hxRefSoundParms out = name != nullptr
                                        ? Parse({{"name", name}, {"s_mindistance", "500"}, {"s_maxdistance", "100"}})
                                        : Parse({{"s_mindistance", "500"}, {"s_maxdistance", "100"}});
        // The two distances are neither swapped nor clamped; the warning is the only effect.
        EXPECT_EQ(out.parms.minDistance, 500.0f);
        EXPECT_EQ(out.parms.maxDistance, 100.0f);
        ASSERT_EQ(TestCommon().warnings.size(), 1u);
        const std::string expected = std::string("ParseSpawnArgsToRefSound: Max distance less than min distance for entity '") +
                                     (name != nullptr ? name : "*unknown*") + "'";
        EXPECT_NE(TestCommon().warnings[0].find(expected), std::string::npos) << TestCommon().warnings[0];
    }
}

TEST_F(EntitySoundTest, AStartPlacesTheEmitterAndMarksTheRenderEntity) {
    hxEntity* entity = Thing({{"origin", "4 5 6"}, {"s_diversity", "0.5"}, {"s_volume", "6"}});
    EXPECT_EQ(entity->renderEntity.selector, -1);
    const hxSoundShader* hum = renderDecls.FindSound("hum", true);
    // Starts at -1 so that the 0 expected afterwards must have been written by the call.
    int length = -1;
    ASSERT_TRUE(entity->StartSoundShaderOnChannel(hum, 2, SSF_LOOPING, false, &length));
    EXPECT_EQ(length, 0);
    hxRecordingSoundEmitter* emitter = EmitterOf(entity);
    ASSERT_NE(emitter, nullptr);
    // The emitter's index is kept in two places, the entity's sound handle and the selector of its
    // render record, and a start must set both.
    EXPECT_EQ(entity->SoundEmitterHandle(), emitter->Index());
    EXPECT_EQ(entity->renderEntity.selector, emitter->Index());
    EXPECT_EQ(emitter->channels[2], hum);
    EXPECT_EQ(emitter->startFlags[2], SSF_LOOPING);
    EXPECT_EQ(emitter->diversities[2], 0.5f);
    EXPECT_EQ(emitter->origin, hxVec3(4, 5, 6));
    EXPECT_EQ(emitter->listenerId, entity->SoundListenerId());
    // "s_volume" is in decibels: the 6 arrives at the emitter as a scale of 2.
    EXPECT_EQ(emitter->parms.volume, 2.0f);
    // The same emitter for the next sound.
    ASSERT_TRUE(entity->StartSoundShaderOnChannel(hum, 3, 0, false, nullptr));
    EXPECT_EQ(sound.emitters.NumLive(1), 1);
    // No shader: false, and the length is still cleared.
    length = -1;
    EXPECT_FALSE(entity->StartSoundShaderOnChannel(nullptr, 2, 0, false, &length));
    EXPECT_EQ(length, 0);

    // Stops one channel only; the sound on channel 3 of the same emitter goes on.
    entity->HaltSoundChannel(2, false);
    EXPECT_FALSE(emitter->IsChannelPlaying(2));
    EXPECT_TRUE(emitter->IsChannelPlaying(3));
    delete entity;
}

TEST_F(EntitySoundTest, WithoutADiversityEachStartDrawsFromTheGamesGenerator) {
    hxEntity* entity = Thing();
    const hxSoundShader* hum = renderDecls.FindSound("hum", true);
    // Seeded after the spawn, so that draws made while spawning cannot shift the sequence.
    gameLocal.random.SetSeed(1234);
    // A second generator with the same seed foretells the values. They agree only if each start
    // draws exactly once and in order; an extra draw would already move the second value.
    hxRandom oracle(1234);
    ASSERT_TRUE(entity->StartSoundShaderOnChannel(hum, 1, 0, false, nullptr));
    ASSERT_TRUE(entity->StartSoundShaderOnChannel(hum, 2, 0, false, nullptr));
    const float first = oracle.RandomFloat();
    const float second = oracle.RandomFloat();
    EXPECT_EQ(EmitterOf(entity)->diversities[1], first);
    EXPECT_EQ(EmitterOf(entity)->diversities[2], second);
    // Without this, a generator stuck on one value would pass the checks above.
    EXPECT_NE(first, second);
    delete entity;
}

// A missing key and an empty value are refused alike, before an emitter is allocated, so the
// handle is still -1 after both. The length is cleared on refusal too.
TEST_F(EntitySoundTest, SoundsByKeyNeedAKeyWithAValue) {
    hxEntity* entity = Thing({{"snd_open", "door_open"}, {"snd_none", ""}});
    int length = -1;
    EXPECT_FALSE(entity->StartSoundByKey("snd_missing", 1, 0, false, &length));
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(entity->StartSoundByKey("snd_none", 1, 0, false, nullptr));
    EXPECT_EQ(entity->SoundEmitterHandle(), -1);
    ASSERT_TRUE(entity->StartSoundByKey("snd_open", 1, 0, false, nullptr));
    ASSERT_NE(EmitterOf(entity), nullptr);
    EXPECT_STREQ(EmitterOf(entity)->channels[1]->GetName(), "door_open");
    delete entity;
}

TEST_F(EntitySoundTest, AFramePredictedAgainStartsAndStopsNothing) {
    hxEntity* entity = Thing();
    const hxSoundShader* hum = renderDecls.FindSound("hum", true);
    // Played in a new frame, so that there is a running sound for the later stop to leave alone.
    ASSERT_TRUE(entity->StartSoundShaderOnChannel(hum, 1, 0, false, nullptr));
    gameLocal.isServer = true;
    // Marks the frame as one that is run again. Starts then report true without playing, so the
    // caller takes the same branch as before, and even a broadcast on a server sends nothing.
    gameLocal.newFrame = false;
    EXPECT_TRUE(entity->StartSoundShaderOnChannel(hum, 2, 0, true, nullptr));
    // The key is looked up before the frame state matters, so a start by an unknown key stays
    // false.
    EXPECT_TRUE(entity->StartSoundByKey("s_shader", 2, 0, true, nullptr) == false);   // no such key
    entity->HaltSoundChannel(1, true);
    EXPECT_TRUE(EmitterOf(entity)->IsChannelPlaying(1));
    EXPECT_FALSE(EmitterOf(entity)->IsChannelPlaying(2));
    EXPECT_TRUE(network.sent.empty());
    delete entity;
}

TEST_F(EntitySoundTest, ADedicatedServerSendsTheStartButAllocatesNoEmitter) {
    // The false makes this a declared sound and not an implicit one, which could not be broadcast.
    renderDecls.DefineSound("alarm", false);
    const hxSoundShader* alarm = renderDecls.FindSound("alarm", true);
    hxEntity* entity = Thing({{"name", "klaxon"}});
    DedicatedServer();
    gameLocal.gameTime = 4200;
    int length = -1;
    // The result tells whether a sound started on this machine, not whether it was sent: it is
    // false here although the message goes out.
    EXPECT_FALSE(entity->StartSoundShaderOnChannel(alarm, 7, 0, true, &length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(entity->SoundEmitterHandle(), -1);
    EXPECT_EQ(sound.emitters.NumLive(1), 0);
    EXPECT_EQ(entity->renderEntity.selector, -1);

    // Instance 0 and no clients: the repeater's slot and the relay.
    ASSERT_FALSE(network.sent.empty());
    // The same event is sent more than once, and checking the first message is enough.
    const Event start = Decode(network.sent[0].bytes);
    EXPECT_EQ(start.message, GAMEMSG_ENTITY_EVENT);
    EXPECT_EQ(start.spawnId, gameLocal.GetSpawnId(entity));
    EXPECT_EQ(start.event, EVENT_STARTSOUNDSHADER);
    EXPECT_EQ(start.time, 4200);
    // The shader goes as its declaration index, never as the pointer's bytes.
    const int index = alarm->Index();
    // Four index bytes, lowest first, and then the channel. They are built with shifts, so the
    // expectation does not depend on the byte order of the machine.
    const std::vector<uint8_t> payload = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16),
                                          uint8_t(index >> 24), 7};
    EXPECT_EQ(start.payload, payload);

    network.Clear();
    entity->HaltSoundChannel(7, true);
    ASSERT_FALSE(network.sent.empty());
    const Event stop = Decode(network.sent[0].bytes);
    EXPECT_EQ(stop.event, EVENT_STOPSOUNDSHADER);
    // A stop names no shader, so its payload is the channel alone.
    EXPECT_EQ(stop.payload, std::vector<uint8_t>{7});

    // Without broadcast nothing is sent.
    network.Clear();
    EXPECT_FALSE(entity->StartSoundShaderOnChannel(alarm, 7, 0, false, nullptr));
    EXPECT_TRUE(network.sent.empty());
    delete entity;
}

// Starts and stops are carried out only when the local player and the entity are in the same
// instance. A refused start returns false and allocates no emitter; a refused stop leaves the
// sound running.
TEST_F(EntitySoundTest, ALocalPlayerInAnotherInstanceNeitherHearsNorStops) {
    hxPlayer* local = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"instance", "1"}});
    ASSERT_NE(local, nullptr);
    // Matches the entity number 0 that the player was spawned with, which makes it the local
    // player.
    gameLocal.SetLocalClientNum(0);
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    const hxSoundShader* hum = renderDecls.FindSound("hum", true);
    hxEntity* here = Thing({{"instance", "1"}});
    hxEntity* elsewhere = Thing({{"instance", "0"}});
    EXPECT_TRUE(here->StartSoundShaderOnChannel(hum, 1, 0, false, nullptr));
    EXPECT_FALSE(elsewhere->StartSoundShaderOnChannel(hum, 1, 0, false, nullptr));
    EXPECT_EQ(elsewhere->SoundEmitterHandle(), -1);

    // Its sound started while the player was with it keeps playing once the player has gone.
    local->SetInstance(0);
    // The player had to move to instance 0 for this start. Moving back to 1 before the stop sets
    // up the mismatch.
    ASSERT_TRUE(elsewhere->StartSoundShaderOnChannel(hum, 1, 0, false, nullptr));
    local->SetInstance(1);
    elsewhere->HaltSoundChannel(1, false);
    EXPECT_TRUE(EmitterOf(elsewhere)->IsChannelPlaying(1));
    // The counterpart: in the player's own instance the same call does stop the sound.
    here->HaltSoundChannel(1, false);
    EXPECT_FALSE(EmitterOf(here)->IsChannelPlaying(1));
    delete here;
    delete elsewhere;
    delete local;
}

TEST_F(EntitySoundTest, AnImplicitShaderCannotBeBroadcast) {
    // The true marks the sound as implicit, made up and not declared.
    renderDecls.DefineSound("made_up", true);
    const hxSoundShader* madeUp = renderDecls.FindSound("made_up", true);
    hxEntity* entity = Thing();
    DedicatedServer();
    // Raised while the shader is being written, before the message goes out, so the log below
    // stays empty.
    EXPECT_THROW(entity->StartSoundShaderOnChannel(madeUp, 1, 0, true, nullptr), hxException);
    EXPECT_EQ(std::string(TestCommon().LastErrorText()),
              "WriteDecl: sound decl made_up ( index " + std::to_string(madeUp->Index()) + " ) is implicit");
    EXPECT_TRUE(network.sent.empty());
    delete entity;
}

// An entity whose think runs on the server alone sends its sounds unasked, its starts and its
// stops; a shader the clients cannot find by index is only not sent, where an asked-for broadcast
// of one is the error.
TEST_F(EntitySoundTest, AServerDrivenEntitySendsItsSoundsUnasked) {
    renderDecls.DefineSound("growl", false);
    renderDecls.DefineSound("made_up_growl", true);
    const hxSoundShader* growl = renderDecls.FindSound("growl", true);
    const hxSoundShader* madeUp = renderDecls.FindSound("made_up_growl", true);
    hxEntity* entity = Thing({{"name", "beast"}});
    // This flag alone causes the sends, since each call below passes false for broadcast.
    entity->SetFlag(EF_EVENTS_TO_CLIENTS, true);
    DedicatedServer();
    // The result is not checked: on a dedicated server nothing plays here, and only the message
    // matters.
    entity->StartSoundShaderOnChannel(growl, 3, 0, false, nullptr);
    ASSERT_FALSE(network.sent.empty());
    EXPECT_EQ(Decode(network.sent[0].bytes).event, EVENT_STARTSOUNDSHADER);
    network.Clear();
    entity->HaltSoundChannel(3, false);
    ASSERT_FALSE(network.sent.empty());
    EXPECT_EQ(Decode(network.sent[0].bytes).event, EVENT_STOPSOUNDSHADER);
    network.Clear();
    EXPECT_NO_THROW(entity->StartSoundShaderOnChannel(madeUp, 3, 0, false, nullptr));
    EXPECT_TRUE(network.sent.empty());
    // Without the flag the same calls send nothing.
    entity->SetFlag(EF_EVENTS_TO_CLIENTS, false);
    entity->StartSoundShaderOnChannel(growl, 3, 0, false, nullptr);
    entity->HaltSoundChannel(3, false);
    EXPECT_TRUE(network.sent.empty());
    delete entity;
}

TEST_F(EntitySoundTest, ASavedEventIsSentAndThenRefused) {
    hxEntity* entity = Thing();
    gameLocal.isServer = true;
    // The event is sent first and the error raised afterwards, so a caller that catches the
    // exception must not take it to mean that nothing went out.
    EXPECT_THROW(entity->ServerSendEvent(EVENT_STOPSOUNDSHADER, nullptr, true, -1), hxException);
    EXPECT_STREQ(TestCommon().LastErrorText(), "Unsupported saveEvent == true in hxEntity::ServerSendEvent");
    EXPECT_FALSE(network.sent.empty());
    // Only a server sends.
    network.Clear();
    gameLocal.isServer = false;
    // Off the server the call returns quietly, neither sending nor raising an error.
    entity->ServerSendEvent(EVENT_STOPSOUNDSHADER, nullptr, false, -1);
    EXPECT_TRUE(network.sent.empty());
    delete entity;
}

}  // namespace

// An actor's "stopSound" on its voice channel reaches its head, which speaks for it.
TEST_F(EntitySoundTest, AnActorsStopSoundOnTheVoiceChannelStopsItsHeadToo) {
    hxActor* actor = Spawn<hxActor>();
    hxEntity* headEntity = Thing();
    ASSERT_TRUE(actor && headEntity);
    // The head is a separate entity with an emitter of its own, linked to the actor by a handle.
    actor->head.Set(headEntity);
    const hxSoundShader* hum = renderDecls.FindSound("hum", true);
    // Both channels play on both entities, so each stop below also shows what it left running.
    for (int channel : {1, 2}) {
        ASSERT_TRUE(headEntity->StartSoundShaderOnChannel(hum, channel, 0, false, nullptr));
        ASSERT_TRUE(actor->StartSoundShaderOnChannel(hum, channel, 0, false, nullptr));
    }
    // Channel 2 is not the voice channel, so only the actor falls silent. Channel 1 is, and
    // stopping it reaches the head as well.
    actor->ProcessEvent(&EV_StopSound, 2, 0);
    EXPECT_TRUE(EmitterOf(headEntity)->IsChannelPlaying(2));
    EXPECT_FALSE(EmitterOf(actor)->IsChannelPlaying(2));
    actor->ProcessEvent(&EV_StopSound, 1, 0);
    EXPECT_FALSE(EmitterOf(headEntity)->IsChannelPlaying(1));
    EXPECT_FALSE(EmitterOf(actor)->IsChannelPlaying(1));
    delete actor;
    delete headEntity;
}
