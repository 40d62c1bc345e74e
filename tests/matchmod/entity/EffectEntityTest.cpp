// The effect entity: starting at spawn, "activate" toggling and firing its targets, "start",
// "isActive", "earthorvan", aiming at a null target, the missing "fx", the event a server sends
// when it starts, and its save record.
#include "baselib/msg/BitMsg.h"
#include "matchmod/mapents/Effect.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEffect.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>
#include <vector>

namespace {

// Counts its activations.
class Lever : public hxEntity {
    // Declares the class to the engine's type and event system; HX_CLASS_DECLARATION_EVENTS
    // further down is its counterpart.
    HX_CLASS_PROTOTYPE(Lever)

public:
    void Spawn() {}
    // Stores the pointer it was called with instead of a bare count, so a test can compare who
    // activated it as well as how often.
    void Event_Activate(hxEntity* activator) { activators.push_back(activator); }
    std::vector<hxEntity*> activators;
};

}  // namespace

// Routes EV_Activate to the recording handler, so a target fired by an effect ends up in the
// lever's list.
HX_CLASS_DECLARATION_EVENTS(hxEntity, Lever)
HX_EVENT(EV_Activate, Lever::Event_Activate)
HX_END_CLASS

namespace {

// Swaps the global network system for a recording one during each test. The recorder is a member,
// so the global must stop pointing at it before the fixture is destroyed.
class EffectEntityTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.newFrame = true;
        savedNetwork = networkSystem;
        networkSystem = &network;
        // The list of played effects is shared by all tests in the process, so it is emptied here
        // to let counts start from zero.
        wzClientEffect::Played().Clear();
        TestCommon().Clear();
    }
    void TearDown() override {
        // Tests here turn these flags on and leave them on; clearing them keeps the next test a
        // single player game.
        gameLocal.isMultiplayer = false;
        gameLocal.isServer = false;
        networkSystem = savedNetwork;
        wzClientEffect::Played().Clear();
        EntityFixture::TearDown();
    }
    // Puts the common keys into the shared spawn arguments first, so a caller lists just what
    // differs. The tests that need "fx" absent call Spawn directly.
    wzEffect* Effect(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        gameLocal.spawnArgs.Set("name", "fire");
        gameLocal.spawnArgs.Set("fx", "flame");
        return Spawn<wzEffect>(pairs);
    }
    static bool Activate(hxEntity* entity, hxEntity* activator) { return entity->ProcessEvent(&EV_Activate, activator); }
    // The event answers 0 while the effect runs and 1 while it is idle, so expectations built on
    // this read the opposite way from EffectRunning.
    static float IsActive(wzEffect* entity) {
        entity->ProcessEvent(hxEventDef::FindEvent("isActive"));
        return ReturnedFloat();
    }
    // A client-entity frame: effects told to stop without a renderer end there.
    static void ClientFrame() {
        // Events are serviced after the client frames, so whatever a frame posts for now is
        // handled before this returns.
        gameLocal.RunClientEntityFrames();
        hxEvent::ServiceEvents();
    }

    hxRecordingNetworkSystem network;

private:
    hxNetworkSystem* savedNetwork = nullptr;
};

// "start_on" wins over "loop" in both directions: loop 0 with start_on 1 runs, loop 1 with
// start_on 0 stays idle. Without it, "loop" decides.
TEST_F(EffectEntityTest, ALoopStartsAtSpawnUnlessStartOnSaysOtherwise) {
    const struct {
        const char* loop;
        const char* startOn;   // null: no key
        bool running;
    } cases[] = {
        {"1", nullptr, true},
        {"0", nullptr, false},
        {"0", "1", true},
        {"1", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("loop ") + c.loop + " start_on " + (c.startOn != nullptr ? c.startOn : "-"));
        // A null entry leaves the key out altogether, which is a different case from passing it as
        // "0".
        wzEffect* fire = c.startOn != nullptr ? Effect({{"loop", c.loop}, {"start_on", c.startOn}}) : Effect({{"loop", c.loop}});
        ASSERT_NE(fire, nullptr);
        EXPECT_EQ(fire->EffectRunning(), c.running);
        EXPECT_EQ(fire->RunningEffect() != nullptr, c.running);
        EXPECT_EQ(IsActive(fire), c.running ? 0.0f : 1.0f);
        if (c.running) {
            // A running effect is bound to its entity, so it moves along with it, and the entity
            // keeps thinking while it runs.
            EXPECT_EQ(fire->RunningEffect()->BindMasterEntity(), fire);
            EXPECT_TRUE(fire->RunningEffect()->renderEffect.fromEffectEntity);
            EXPECT_TRUE(fire->thinkFlags & TH_THINK);
        }
        // The next round spawns another entity under the same name, so this one has to go first.
        delete fire;
    }
}

TEST_F(EffectEntityTest, ActivateTwiceStartsThenStopsAndFiresTheTargetsBothTimes) {
    Lever* lever = Spawn<Lever>({{"name", "lever"}});
    hxEntity* user = Thing({{"name", "user"}});
    // With start_on 0 the looping effect begins idle, so the first activation is a start and the
    // second a stop. The "_alpha" value is expected back in shader parameter 3.
    wzEffect* fire = Effect({{"loop", "1"}, {"start_on", "0"}, {"target", "lever"}, {"_alpha", "0.5"}});
    ASSERT_TRUE(lever && user && fire);
    // Turns the "target" key into the lever entity; the lever was spawned beforehand so that the
    // name can be found.
    fire->ResolveTargets();
    EXPECT_EQ(IsActive(fire), 1.0f);

    ASSERT_TRUE(Activate(fire, user));
    ASSERT_NE(fire->RunningEffect(), nullptr);
    EXPECT_EQ(fire->RunningEffect()->renderEffect.shaderParms[3], 0.5f);
    EXPECT_EQ(IsActive(fire), 0.0f);
    EXPECT_EQ(wzClientEffect::Played().Num(), 1);
    // "start" on a running effect does nothing.
    fire->ProcessEvent(hxEventDef::FindEvent("start"));
    EXPECT_EQ(wzClientEffect::Played().Num(), 1);

    ASSERT_TRUE(Activate(fire, user));
    // The second activation merely tells the effect to stop. It takes this frame for it to end, so
    // checking EffectRunning earlier could still see it.
    ClientFrame();
    EXPECT_FALSE(fire->EffectRunning());
    EXPECT_EQ(IsActive(fire), 1.0f);
    EXPECT_EQ(wzClientEffect::Played().Num(), 1);
    // Two entries, one from the start and one from the stop, and both carry the user on as
    // activator, not the effect entity.
    EXPECT_EQ(lever->activators, (std::vector<hxEntity*>{user, user}));
    // Once idle its think ends.
    fire->FrameUpdate();
    EXPECT_FALSE(fire->thinkFlags & TH_THINK);
    delete fire;
}

TEST_F(EffectEntityTest, EarthorvanActivatesOnlyWithAChanceAndASight) {
    wzEffect* without = Effect({});
    ASSERT_NE(without, nullptr);
    // Repeated twenty times because a single try could miss a small chance that is not zero.
    for (int i = 0; i < 20; i++) without->ProcessEvent(&EV_Earthorvan, 0.0f);
    EXPECT_FALSE(without->EffectRunning());
    delete without;

    // A chance of 1 removes the randomness, so one event is enough to start it.
    wzEffect* sure = Effect({{"orvanChance", "1"}});
    ASSERT_NE(sure, nullptr);
    sure->ProcessEvent(&EV_Earthorvan, 0.0f);
    EXPECT_TRUE(sure->EffectRunning());
    // The event toggles as an activation does: the first started the effect, this one stops it.
    sure->ProcessEvent(&EV_Earthorvan, 0.0f);
    ClientFrame();
    EXPECT_FALSE(sure->EffectRunning());

    // A line-of-sight check with no local player (a dedicated server) has no one to see it.
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    ASSERT_EQ(gameLocal.GetLocalPlayer(), nullptr);
    network.Clear();
    // The argument 1 asks for the sight check that the earlier calls with 0 skipped.
    sure->ProcessEvent(&EV_Earthorvan, 1.0f);
    EXPECT_FALSE(sure->EffectRunning());
    // A server keeps no client effect for an activation, so the empty send list is the stronger
    // proof that nothing was started.
    EXPECT_TRUE(network.sent.empty());
    delete sure;
}

TEST_F(EffectEntityTest, LookAtTargetAimsOnlyAtANullTarget) {
    // A target null is known by its definition.
    decls.DefineEntity("target_null", {});
    // Targets are spawned ahead of the effects, because a looping effect has started, and is
    // aimed, by the time Spawn returns.
    Thing({{"name", "crate"}, {"origin", "0 0 100"}});
    Thing({{"name", "aim"}, {"classname", "target_null"}, {"origin", "0 100 0"}});
    wzEffect* plain = Effect({{"loop", "1"}, {"target", "crate"}});
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->RunningEffect(), nullptr);
    EXPECT_FALSE(plain->RunningEffect()->renderEffect.hasEndOrigin);
    delete plain;

    // The crate comes first in the target list, so the aim must be found by looking past a target
    // that does not qualify.
    wzEffect* aimed = Effect({{"loop", "1"}, {"target", "crate"}, {"target2", "aim"}});
    ASSERT_NE(aimed, nullptr);
    ASSERT_NE(aimed->RunningEffect(), nullptr);
    EXPECT_TRUE(aimed->RunningEffect()->renderEffect.hasEndOrigin);
    EXPECT_EQ(aimed->RunningEffect()->renderEffect.endOrigin, hxVec3(0, 100, 0));
    delete aimed;
}

TEST_F(EffectEntityTest, WithoutAnEffectItWarnsAndRemovesItself) {
    gameLocal.spawnArgs.Set("name", "empty");
    wzEffect* empty = Spawn<wzEffect>({});
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("no effect file specified on effect entity 'empty'"), std::string::npos);
    // The number is copied while the entity still exists; after the events have run the pointer
    // may no longer be used.
    const int number = empty->entityNumber;
    // Removal is posted, not done inside Spawn, which is why the entity could still be inspected
    // above and its slot empties here.
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.entities[number], nullptr);
}

// While the effects editor runs, an entity without an effect stays to be given one.
TEST_F(EffectEntityTest, WithoutAnEffectInTheEffectsEditorItStays) {
    gameLocal.toolsInput = 0x400;
    gameLocal.spawnArgs.Set("name", "empty");
    wzEffect* empty = Spawn<wzEffect>({});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(TestCommon().warnings.empty());
    const int number = empty->entityNumber;
    hxEvent::ServiceEvents();
    // Events were serviced just as in the test before, so a posted removal would have emptied this
    // slot.
    EXPECT_EQ(gameLocal.entities[number], empty);
    gameLocal.toolsInput = 0;
}

// A server's activate sends event 2 with its 42 bytes and keeps no client effect itself.
TEST_F(EffectEntityTest, AServerActivateSendsTheEffectEvent) {
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    wzEffect* fire = Effect({{"origin", "10 20 30"}, {"loop", "1"}, {"start_on", "0"}});
    ASSERT_NE(fire, nullptr);
    // Drops whatever the spawn sent, so that the first recorded message is the one from the
    // activation.
    network.Clear();
    gameLocal.gameTime = 700;
    Activate(fire, fire);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
    ASSERT_FALSE(network.sent.empty());
    std::vector<uint8_t> copy = network.sent[0].bytes;
    hxBitMsg msg;
    msg.Init(copy.data(), static_cast<int32_t>(copy.size()));
    // The bytes were not written through this message object, so it has to be told how many of
    // them are valid before reading.
    msg.curSize = static_cast<int32_t>(copy.size());
    msg.BeginReading();
    // Reads must follow the order of writing: 8 bits of type, 32 of spawn id, 8 of event, 32 of
    // time and 8 of length, 11 bytes before the payload.
    EXPECT_EQ(msg.ReadBits(8), GAMEMSG_ENTITY_EVENT);
    EXPECT_EQ(msg.ReadBits(32), gameLocal.GetSpawnId(fire));
    EXPECT_EQ(msg.ReadBits(8), ENTITY_EVENT_EFFECT);
    EXPECT_EQ(msg.ReadBits(32), 700);
    EXPECT_EQ(msg.ReadBits(8), 42);
    // The payload opens with the effect's index and three origin components, 16 of its 42 bytes;
    // the rest is not examined here.
    EXPECT_EQ(msg.ReadBits(32), fire->effect->Index());
    // On the entity itself: the origin in its frame is zero.
    for (int i = 0; i < 3; i++) EXPECT_EQ(msg.ReadBits(32), 0);
    delete fire;
}

TEST_F(EffectEntityTest, ItsSaveRecordRoundTrips) {
    wzEffect* fire = Effect({{"loop", "1"}, {"lookAtTarget", "1"}, {"endOrigin", "1 2 3"}});
    ASSERT_NE(fire, nullptr);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& s) { fire->Save(&s); });
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // Never spawned, so the values checked below can come from nowhere but the record or the
    // constructor.
    wzEffect copy;
    copy.Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_TRUE(copy.loop);
    EXPECT_TRUE(copy.lookAtTarget);
    EXPECT_EQ(copy.effect, fire->effect);
    EXPECT_EQ(copy.endOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(copy.clientEffect, fire->clientEffect);
    // Deleted last, since the comparisons above still read the original.
    delete fire;
}

}  // namespace
