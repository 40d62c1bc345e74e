// Static entities, emitters and splats: collision from "solid", "inline" and "hide", the colour
// fade, the activation toggles, the emitter's stop time, the splat's sounds, and the snapshot
// records.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/mapents/StaticEntity.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/entity/ClientFixture.h"

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Spawns static entities, emitters and splats from key/value pairs and checks them while the test
// itself moves gameLocal.gameTime. The clock starts at 2000 ms, so the expected times and shader
// values can be worked out exactly. Make fills the shared gameLocal.spawnArgs and spawns from it,
// Activate sends the trigger event with no activator, and Starts reads how often the recording
// emitter was started. The last test packs one entity into a delta message and unpacks it into a
// second one, which stands for the client.
class StaticEntityTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        gameLocal.gameTime = 2000;
    }
    // The loop asks for the first entity afresh on each pass, so it ends only because a deleted
    // entity leaves the list. It runs before the base fixture goes down, while the game state the
    // entities belong to still stands.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        ClientFixture::TearDown();
    }
    // The default bounds go in before the caller's pairs, so a pair with the key "mins" or "maxs"
    // replaces them. Clearing first keeps keys of an earlier spawn out of this one.
    template <typename T>
    T* Make(const Pairs& pairs) {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("mins", "-8 -8 -8");
        gameLocal.spawnArgs.Set("maxs", "8 8 8");
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        hxClass* object = T::Type.create();
        // Spawning reads the shared arguments, so it must come after they are filled and before
        // another Make clears them.
        object->CallSpawn();
        return static_cast<T*>(object);
    }
    static void Activate(hxEntity* entity) { entity->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    // A missing emitter counts as zero starts, so a sound that was never begun needs no separate
    // check.
    int Starts(const hxEntity* entity) const {
        const hxRecordingSoundEmitter* emitter = sound.Emitter(1, entity->refSound.emitterHandle);
        return emitter != nullptr ? emitter->starts : 0;
    }
};

TEST_F(StaticEntityTest, CollisionFollowsSolidInlineAndHide) {
    const struct {
        const char* name;
        Pairs pairs;
        bool hidden;
        int contents;
        // Contents are checked a second time because activation changes them only in the rows that
        // carry a "hide" key.
        int contentsAfterActivation;
    } cases[] = {
        {"plain", {}, false, 0, 0},
        {"solid", {{"solid", "1"}}, false, CONTENTS_SOLID, CONTENTS_SOLID},
        {"inline solid stays hidden and solid", {{"inline", "1"}, {"solid", "1"}}, true, CONTENTS_SOLID, CONTENTS_SOLID},
        {"inline without solid has no collision", {{"inline", "1"}}, true, 0, 0},
        {"hide 0 is solid but activation toggles it", {{"hide", "0"}, {"solid", "1"}}, false, CONTENTS_SOLID, 0},
        {"hide 1 spawns without collision", {{"hide", "1"}, {"solid", "1"}}, true, 0, CONTENTS_SOLID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxStaticEntity* thing = Make<hxStaticEntity>(c.pairs);
        EXPECT_EQ(thing->IsConcealed(), c.hidden);
        EXPECT_EQ(thing->physics->ContentsOf(-1), c.contents);
        Activate(thing);
        EXPECT_EQ(thing->physics->ContentsOf(-1), c.contentsAfterActivation);
        delete thing;
    }
}

TEST_F(StaticEntityTest, ActivationTogglesParameterSevenAndRewritesTheTimeOffset) {
    hxStaticEntity* thing = Make<hxStaticEntity>({});
    // Points into the live render entity, so each later read sees what the latest activation
    // wrote.
    const float* parms = thing->renderEntity.shaderParms;
    const struct {
        int time;
        float toggle;
        float flip;
    } steps[] = {{3000, 1.0f, 1.0f}, {4500, 0.0f, 0.0f}, {5000, 1.0f, 1.0f}};
    for (const auto& s : steps) {
        gameLocal.gameTime = s.time;
        Activate(thing);
        // The offset is the negated activation time in seconds: at 4500 ms it is -4.5, so clock
        // time plus offset is zero at the moment of the trigger.
        EXPECT_FLOAT_EQ(parms[hxStaticEntity::PARM_TIME_OFFSET], -static_cast<float>(s.time) * 0.001f);
        EXPECT_EQ(parms[hxStaticEntity::PARM_TOGGLE], s.toggle);
        EXPECT_EQ(parms[hxStaticEntity::PARM_FLIP], s.flip);
        EXPECT_EQ(thing->toggleTime, s.time);
        EXPECT_NE(thing->thinkFlags & TH_UPDATEVISUALS, 0u);
    }
}

// The entity starts white and opaque. A fade of 1 s begun at 2000 ms ends at 3000, and thinking
// has to be on for the blend to advance.
TEST_F(StaticEntityTest, AFadeBlendsTheColourAndAZeroFadeEndsOnTheNextFrame) {
    hxStaticEntity* thing = Make<hxStaticEntity>({});
    thing->FadeTo(hxVec4(0.0f, 0.5f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(thing->fadeFinishTime, 3000);
    EXPECT_NE(thing->thinkFlags & TH_THINK, 0u);
    gameLocal.gameTime = 2250;
    thing->FrameUpdate();
    const hxVec4 quarter = thing->ColorVec4();
    // At 2250 ms a quarter of the fade is done: red goes from 1 towards 0 and stands at 0.75,
    // green goes from 1 towards 0.5 and stands at 0.875.
    EXPECT_NEAR(quarter.x, 0.75f, 1e-5f);
    EXPECT_NEAR(quarter.y, 0.875f, 1e-5f);
    EXPECT_NEAR(quarter.w, 0.75f, 1e-5f);
    gameLocal.gameTime = 3000;
    thing->FrameUpdate();
    // The comparison is exact: at the end time the destination itself must be stored, with no
    // rounding left over from the blend. The finish time drops back to 0 and thinking stops.
    EXPECT_EQ(thing->ColorVec4(), hxVec4(0.0f, 0.5f, 1.0f, 0.0f));
    EXPECT_EQ(thing->fadeFinishTime, 0);
    EXPECT_EQ(thing->thinkFlags & TH_THINK, 0u);

    thing->FadeTo(hxVec4(1.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    // The clock still stands at 3000, so a fade of zero length has to finish on a frame with no
    // time passed.
    thing->FrameUpdate();
    EXPECT_EQ(thing->ColorVec4(), hxVec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(thing->thinkFlags & TH_THINK, 0u);
}

TEST_F(StaticEntityTest, AnEmitterStopsAndRestartsAndACycleTriggerNeverStops) {
    hxFuncEmitter* off = Make<hxFuncEmitter>({{"start_off", "1"}});
    EXPECT_TRUE(off->emitterOff);
    // A running emitter has a stop time of 0, so one that starts off needs a value other than 0;
    // it gets 0.001.
    EXPECT_FLOAT_EQ(off->renderEntity.shaderParms[hxStaticEntity::PARM_PARTICLE_STOP], 0.001f);
    Activate(off);
    EXPECT_FALSE(off->emitterOff);
    EXPECT_EQ(off->renderEntity.shaderParms[hxStaticEntity::PARM_PARTICLE_STOP], 0.0f);
    // Restarting at 2000 ms sets the offset to -2, so the particles count from this activation.
    EXPECT_FLOAT_EQ(off->renderEntity.shaderParms[hxStaticEntity::PARM_TIME_OFFSET], -2.0f);
    gameLocal.gameTime = 2500;
    Activate(off);
    EXPECT_TRUE(off->emitterOff);
    // Switching off stores the present time in seconds, 2500 ms as 2.5.
    EXPECT_FLOAT_EQ(off->renderEntity.shaderParms[hxStaticEntity::PARM_PARTICLE_STOP], 2.5f);

    hxFuncEmitter* cycling = Make<hxFuncEmitter>({{"cycleTrigger", "1"}});
    for (int i = 0; i < 3; i++) {
        Activate(cycling);
        EXPECT_FALSE(cycling->emitterOff) << i;
    }
}

TEST_F(StaticEntityTest, ASplatWithoutMaterialsStillPlaysItsSoundsAfterTheDelay) {
    // No material keys are given, so the sounds must not depend on a decal being there.
    hxFuncSplat* splat = Make<hxFuncSplat>({{"snd_spurt", "clank"}, {"snd_splat", "clank"}, {"splatDelay", "0.5"}});
    Activate(splat);
    EXPECT_EQ(Starts(splat), 1);
    gameLocal.gameTime = 2400;
    hxEvent::ServiceEvents();
    // The delay of 0.5 s from 2000 ms falls due at 2500. At 2400 the event is still waiting, so
    // only the first sound has started.
    EXPECT_EQ(Starts(splat), 1);
    gameLocal.gameTime = 2500;
    hxEvent::ServiceEvents();
    EXPECT_EQ(Starts(splat), 2);
}

TEST_F(StaticEntityTest, SnapshotsCarryColourAndHiddenForStaticsAndTheStopTimeForEmitters) {
    uint8_t baseBytes[512];
    uint8_t deltaBytes[512];
    // Writer and reader both work without a base, so the two sides agree on what the deltas are
    // measured against. The byte buffers are shared by all calls; each call starts writing from
    // the beginning again.
    auto RoundTrip = [&](hxEntity* from, hxEntity* to) {
        hxBitMsg newBase, delta;
        newBase.Init(baseBytes, sizeof(baseBytes));
        newBase.BeginWriting();
        delta.Init(deltaBytes, sizeof(deltaBytes));
        delta.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &newBase, &delta, nullptr);
        from->PackSnapshot(writer);
        delta.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &delta);
        to->UnpackSnapshot(reader);
    };
    hxStaticEntity* server = Make<hxStaticEntity>({{"solid", "1"}});
    hxStaticEntity* client = Make<hxStaticEntity>({{"solid", "1"}});
    server->AssignColorVec4(hxVec4(1.0f, 0.0f, 0.0f, 1.0f));
    server->Conceal();
    RoundTrip(server, client);
    EXPECT_TRUE(client->IsConcealed());
    // Hiding must take the collision away on the receiving side as well, or the client would bump
    // into something it can't see.
    EXPECT_EQ(client->physics->ContentsOf(-1), 0);
    // The tolerance is one step of an 8-bit colour channel.
    EXPECT_NEAR(client->ColorVec4().x, 1.0f, 1.0f / 255.0f);
    EXPECT_NEAR(client->ColorVec4().y, 0.0f, 1.0f / 255.0f);
    server->Reveal();
    RoundTrip(server, client);
    EXPECT_FALSE(client->IsConcealed());
    EXPECT_EQ(client->physics->ContentsOf(-1), CONTENTS_SOLID);

    hxFuncEmitter* emitterServer = Make<hxFuncEmitter>({});
    hxFuncEmitter* emitterClient = Make<hxFuncEmitter>({});
    gameLocal.gameTime = 7250;
    Activate(emitterServer);
    RoundTrip(emitterServer, emitterClient);
    EXPECT_TRUE(emitterClient->emitterOff);
    // The stop time is compared exactly, unlike the colour. It was written at 7250 ms, and the
    // receiver must take over that value rather than derive one of its own.
    EXPECT_EQ(emitterClient->renderEntity.shaderParms[hxStaticEntity::PARM_PARTICLE_STOP],
              emitterServer->renderEntity.shaderParms[hxStaticEntity::PARM_PARTICLE_STOP]);
}

}  // namespace
