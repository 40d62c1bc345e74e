// The engine's effects manager: the game's frames, the class limit, a declaration's timeline
// shown through render entities and lights, stopping (a looping effect ends once what it shows
// has finished), freeing (its entities, lights and sounds go) and the end of a level load.
#include "renderer/BSEManagerLocal.h"

#include "framework/console/CVar.h"
#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/EffectDecls.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"
#include "tests/support/RecordingDemoSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern hxCVar bse_maxEffectsPerClass;
extern hxCVar bse_enabled;
extern hxCVar r_suppressMultipleUpdates;
extern hxCVar r_skipUpdates;

TEST(BSEManagerTest, TheGamesFramesOpenAndCloseThroughItsInterface) {
    wzBSEManager* bse = bseManager;
    ASSERT_EQ(bse, &bseManagerLocal);
    const uint32_t before = bseManagerLocal.FrameCount();
    bse->StartFrame();
    EXPECT_TRUE(bseManagerLocal.InFrame());
    bse->EndFrame();
    EXPECT_FALSE(bseManagerLocal.InFrame());
    bse->StartFrame();
    bse->StartFrame();
    EXPECT_TRUE(bseManagerLocal.InFrame());
    bse->EndFrame();
    EXPECT_EQ(bseManagerLocal.FrameCount() - before, 3u);
    // Nothing is filtered by this manager.
    EXPECT_FALSE(bse->IsEffectFiltered("effects/any", 1));
}

namespace {

// A flash of one sprite for 0.2 s and a light for 0.5 s, with a sound at the start.
const char kFlash[] =
    "{ sprite { duration 0.2 size 16 color 1 0.8 0.2 fade 0.1 }"
    "  light { start 0.1 duration 0.4 size 120 color 1 0.5 0 }"
    "  sound { shader sounds/test duration 0.1 } }";
// A burst of six particles over 0.3 s in a loop of 1 s.
const char kBurst[] = "{ length 1 particles { start 0.5 duration 0.3 count 6 spread 40 size 4 1 } }";

class BSEManagerWorldTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        declManager = &effectDecls;
        renderModelManager->Init();
        r_suppressMultipleUpdates.SetBool(true);
        bse_enabled.SetBool(true);
        savedSound = soundSystem;
        soundSystem = &sound;
        bseManagerLocal.Init();
        entities = world->NumEntityDefs();
    }
    void TearDown() override {
        world.reset();
        bseManagerLocal.Shutdown();
        bse_maxEffectsPerClass.SetInteger(128);
        r_skipUpdates.SetBool(false);
        soundSystem = savedSound;
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    hxRenderEffectParms Parms(const wzDeclEffect& decl, bool loop, int effectClass = 0) const {
        hxRenderEffectParms parms;
        parms.declEffect = &decl;
        parms.startTime = 1.0f;
        parms.loop = loop;
        parms.effectClass = effectClass;
        parms.attenuation = 1.0f;   // as the game creates every effect
        parms.origin.Set(10, 20, 30);
        for (int i = 0; i < 4; i++) parms.shaderParms[i] = 1.0f;
        return parms;
    }
    int ShownEntities() const { return world->NumEntityDefs() - entities; }

    hxEffectDeclManager effectDecls;
    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = nullptr;
    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
    hxTestEffect flash{"effects/test/flash", kFlash};
    hxTestEffect burst{"effects/test/burst", kBurst};
    int entities = 0;
};

}  // namespace

TEST_F(BSEManagerWorldTest, DeclarationsParseTheirTimeline) {
    ASSERT_TRUE(flash.parsed);
    ASSERT_EQ(flash.decl.Segments().Num(), 3);
    EXPECT_EQ(flash.decl.Segments()[1].kind, EFFECT_SEGMENT_LIGHT);
    EXPECT_FLOAT_EQ(flash.decl.Segments()[1].size[1], 120.0f);   // one size holds at both ends
    EXPECT_FLOAT_EQ(flash.decl.Length(), 0.5f);
    EXPECT_TRUE(flash.decl.NeedsSound());
    ASSERT_TRUE(burst.parsed);
    EXPECT_FLOAT_EQ(burst.decl.Length(), 1.0f);   // declared, longer than its segments
    EXPECT_FLOAT_EQ(burst.decl.Segments()[0].size[1], 1.0f);
    EXPECT_FALSE(burst.decl.NeedsSound());

    // Texts that are refused leave an empty effect.
    const char* broken[] = {
        "{ sprite { duration -1 } }",        // a negative time
        "{ smoke { } }",                     // an unknown segment
        "{ sprite { wobble 3 } }",           // an unknown setting
        "{ model { duration 1 } }",          // a model segment without its model
        "{ sprite { duration 1 ",            // no closing brace
    };
    for (const char* text : broken) {
        hxTestEffect bad("effects/test/bad", text);
        EXPECT_FALSE(bad.parsed) << text;
        EXPECT_EQ(bad.decl.Segments().Num(), 0) << text;
    }
    EXPECT_FLOAT_EQ(bseManagerLocal.EffectDuration(nullptr), 0.0f);
}

TEST_F(BSEManagerWorldTest, AClassAtItsLimitRefusesTheNext) {
    bse_maxEffectsPerClass.SetInteger(2);
    const int a = world->CreateEffectDef(Parms(burst.decl, true, 3), 1000);
    EXPECT_TRUE(bseManager->CanPlayEffect(3));
    const int b = world->CreateEffectDef(Parms(burst.decl, true, 3), 1000);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(bseManagerLocal.LiveEffectsOfClass(3), 2);
    EXPECT_FALSE(bseManager->CanPlayEffect(3));
    // Another class, and the same class in its 8 bits, are counted apart.
    EXPECT_TRUE(bseManager->CanPlayEffect(4));
    EXPECT_FALSE(bseManager->CanPlayEffect(3 + 256));
    world->FreeEffectDef(a);
    EXPECT_TRUE(bseManager->CanPlayEffect(3));
    world->FreeEffectDef(b);
    EXPECT_EQ(bseManagerLocal.LiveEffectsOfClass(3), 0);
}

TEST_F(BSEManagerWorldTest, TheTimelineShowsEachSegmentInItsTime) {
    hxRenderEffectParms parms = Parms(flash.decl, false);
    parms.soundEmitter = sound.AllocSoundEmitter(1);
    EXPECT_TRUE(world->CheckEffectWithManager(parms));
    EXPECT_FALSE(world->CheckEffectWithManager(Parms(burst.decl, false)));
    const int h = world->CreateEffectDef(parms, 1000);
    ASSERT_GE(h, 0);
    EXPECT_FLOAT_EQ(bseManager->EffectDuration(world->GetEffectDef(h)), 0.5f);
    // (time, sprites shown, lights shown)
    struct Step {
        int time;
        int sprites;
        int lights;
        bool ended;
    };
    const Step steps[] = {{1050, 1, 0, false}, {1150, 1, 1, false}, {1300, 0, 1, false}, {1499, 0, 1, false},
                          {1500, 0, 0, true}};
    for (const Step& s : steps) {
        EXPECT_EQ(world->UpdateEffectDef(h, parms, s.time), s.ended) << s.time;
        EXPECT_EQ(ShownEntities(), s.sprites) << s.time;
        EXPECT_EQ(world->NumLightDefs(), s.lights) << s.time;
    }
    const hxRecordingSoundEmitter* emitter = sound.Emitter(1, parms.soundEmitter);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->starts, 1);   // once, not every update
    world->FreeEffectDef(h);
}

// A moved effect has its references rebuilt, unless the update finds it finished.
TEST_F(BSEManagerWorldTest, AFinishedEffectIsNotQueuedForItsReferences) {
    hxRenderEffectParms parms = Parms(flash.decl, false);
    const int h = world->CreateEffectDef(parms, 1000);
    ASSERT_GE(h, 0);
    world->PushEntityDefs();
    parms.origin.x += 5.0f;
    EXPECT_FALSE(world->UpdateEffectDef(h, parms, 1100));
    EXPECT_EQ(world->EffectPushList(), std::vector<int>({h}));
    const int savedFrame = tr.frameCount;
    tr.frameCount = 23;
    tr.pc = hxFrontEndCounters{};
    world->PushEntityDefs();
    EXPECT_EQ(world->GetEffectDef(h)->lastModifiedFrameNum, 23);   // stamped by the push
    EXPECT_EQ(tr.pc.c_effectPushes, 1);
    EXPECT_GE(tr.pc.c_entityPushes, 1);
    tr.frameCount = savedFrame;
    parms.origin.x += 5.0f;
    EXPECT_TRUE(world->UpdateEffectDef(h, parms, 1500));
    EXPECT_TRUE(world->EffectPushList().empty());
    world->FreeEffectDef(h);
}

TEST_F(BSEManagerWorldTest, AStoppedLoopingEffectFinishesWhatItShowsAndEnds) {
    hxRenderEffectParms parms = Parms(burst.decl, true);
    const int h = world->CreateEffectDef(parms, 1000);
    ASSERT_GE(h, 0);
    // The burst shows from 0.5 to 0.8 s of every turn of the loop, for as long as it runs.
    for (int turn = 0; turn < 4; turn++) {
        const int base = 1000 + turn * 1000;
        EXPECT_FALSE(world->UpdateEffectDef(h, parms, base + 100));
        EXPECT_EQ(ShownEntities(), 0) << turn;
        EXPECT_FALSE(world->UpdateEffectDef(h, parms, base + 600));
        EXPECT_EQ(ShownEntities(), 6) << turn;
    }
    // Stopped in the middle of a burst: the burst finishes, no new one begins, and it ends.
    world->StopEffectDef(h);
    parms.startTime = -1.0f;
    EXPECT_FALSE(world->UpdateEffectDef(h, parms, 4700));
    EXPECT_EQ(ShownEntities(), 6);
    EXPECT_TRUE(world->UpdateEffectDef(h, parms, 4850));
    EXPECT_EQ(ShownEntities(), 0);
    EXPECT_TRUE(world->UpdateEffectDef(h, parms, 5600));
    EXPECT_EQ(ShownEntities(), 0);
    world->FreeEffectDef(h);
}

TEST_F(BSEManagerWorldTest, AFreedEffectReleasesItsEntitiesLightsAndSounds) {
    hxRenderEffectParms parms = Parms(flash.decl, true);
    parms.soundEmitter = sound.AllocSoundEmitter(1);
    const int h = world->CreateEffectDef(parms, 1000);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(world->UpdateEffectDef(h, parms, 1150));
    EXPECT_EQ(ShownEntities(), 1);
    EXPECT_EQ(world->NumLightDefs(), 1);
    const hxRecordingSoundEmitter* emitter = sound.Emitter(1, parms.soundEmitter);
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsChannelPlaying(0));
    world->FreeEffectDef(h);
    EXPECT_EQ(ShownEntities(), 0);
    EXPECT_EQ(world->NumLightDefs(), 0);
    EXPECT_FALSE(emitter->IsChannelPlaying(0));
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 0);
    EXPECT_EQ(world->GetEffectDef(h), nullptr);
}

TEST_F(BSEManagerWorldTest, NothingIsShownWhenTheManagerDoesNotRunOrTheDeclarationGoes) {
    bseManagerLocal.Shutdown();
    EXPECT_EQ(world->CreateEffectDef(Parms(burst.decl, true), 1000), -1);
    bseManagerLocal.Init();
    // An effect that has nothing to show ends at once.
    hxTestEffect empty("effects/test/empty", "{ }");
    EXPECT_EQ(world->CreateEffectDef(Parms(empty.decl, false), 1000), -1);
    {
        hxTestEffect gone("effects/test/gone", kBurst);
        hxRenderEffectParms parms = Parms(gone.decl, true);
        const int h = world->CreateEffectDef(parms, 1000);
        ASSERT_GE(h, 0);
        world->UpdateEffectDef(h, parms, 1600);
        EXPECT_EQ(ShownEntities(), 6);
        // The declaration goes while its effect runs (handle h stays with the world).
        parms.declEffect = nullptr;
    }
    EXPECT_EQ(ShownEntities(), 0);
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 1);
}

// The end of a level load looks up what the level's parsed effects show, through the interface
// the session calls; an effect the level never parsed is left alone, as is everything while the
// manager does not run and on a dedicated server.
TEST_F(BSEManagerWorldTest, TheEndOfALevelLoadLooksUpWhatTheLevelsEffectsShow) {
    hxTestEffect ring("effects/test/ring",
                      "{ model { model models/ring.lwo material textures/ring } decal { material textures/scorch } }");
    hxTestEffect unused("effects/test/unused", "{ model { model models/unused.lwo } sound { shader sounds/unused } }");
    unused.base.state = DECL_STATE_UNPARSED;
    effectDecls.effects = {&flash.decl, &unused.decl, &ring.decl, &burst.decl};
    hxTestModelManager models;
    hxRenderModelManager* savedModels = renderModelManager;
    renderModelManager = &models;
    effectDecls.materialLookups.clear();
    effectDecls.soundLookups.clear();

    bseManagerLocal.Shutdown();
    bseManager->FinishLevelLoad();
    EXPECT_TRUE(models.lookups.empty());
    EXPECT_TRUE(effectDecls.materialLookups.empty());
    bseManagerLocal.Init();
    hxRealCVars::Set("net_serverDedicated", "1");
    bseManager->FinishLevelLoad();
    hxRealCVars::Set("net_serverDedicated", "0");
    EXPECT_TRUE(models.lookups.empty());
    EXPECT_TRUE(effectDecls.soundLookups.empty());

    bseManager->StartLevelLoad();
    EXPECT_TRUE(models.lookups.empty());
    bseManager->FinishLevelLoad();
    const std::set<std::string> modelsSeen(models.lookups.begin(), models.lookups.end());
    EXPECT_EQ(modelsSeen, (std::set<std::string>{"_SPRITE", "models/ring.lwo"}));
    // (A model made for a name that has none may ask for its own default material.)
    std::set<std::string> materialsSeen(effectDecls.materialLookups.begin(), effectDecls.materialLookups.end());
    materialsSeen.erase("_default");
    EXPECT_EQ(materialsSeen, (std::set<std::string>{"effects/sprites/glow", "textures/ring", "textures/scorch"}));
    EXPECT_EQ(effectDecls.soundLookups, (std::vector<std::string>{"sounds/test"}));
    // Nothing is shown by looking up.
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 0);
    EXPECT_EQ(ShownEntities(), 0);
    renderModelManager = savedModels;
}

// The game's intensity scales what an effect shows: an explicit 0, like the record's own 0, shows
// nothing; values outside 0..1 are held to it.
TEST_F(BSEManagerWorldTest, TheIntensityScalesWhatShowsAndZeroShowsNothing) {
    hxTestEffect glow("effects/test/glow", "{ sprite { duration 1 size 8 } light { duration 1 size 100 } }");
    const struct {
        float attenuation;
        float shown;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const auto& c : cases) {
        hxRenderEffectParms parms = Parms(glow.decl, false);
        parms.attenuation = c.attenuation;
        const int h = world->CreateEffectDef(parms, 1000);
        ASSERT_GE(h, 0) << c.attenuation;
        ASSERT_FALSE(world->UpdateEffectDef(h, parms, 1100)) << c.attenuation;
        const hxRenderEntityLocal* sprite = nullptr;
        for (int i = 0; i < world->EntityDefSlots(); i++) {
            if (world->EntityDef(i) != nullptr) sprite = world->EntityDef(i);
        }
        ASSERT_NE(sprite, nullptr) << c.attenuation;
        EXPECT_FLOAT_EQ(sprite->parms.shaderParms[3], c.shown) << c.attenuation;
        EXPECT_FLOAT_EQ(sprite->parms.shaderParms[0], c.shown) << c.attenuation;
        ASSERT_EQ(world->NumLightDefs(), 1) << c.attenuation;
        const hxRenderLightLocal* light = nullptr;
        for (int i = 0; light == nullptr && i < 16; i++) light = world->LightDef(i);
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->parms.shaderParms[1], c.shown) << c.attenuation;
        world->FreeEffectDef(h);
    }
}

// While updates are refused each new effect still gets a handle of its own, and begins with the
// first update accepted; freeing one leaves the other's definition alone.
TEST_F(BSEManagerWorldTest, EffectsMadeWhileUpdatesAreRefusedKeepHandlesOfTheirOwn) {
    r_skipUpdates.SetBool(true);
    hxRenderEffectParms parms = Parms(burst.decl, true);
    const int a = world->CreateEffectDef(parms, 1000);
    const int b = world->CreateEffectDef(parms, 1000);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_FALSE(world->UpdateEffectDef(a, parms, 1600));
    EXPECT_EQ(ShownEntities(), 0);
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 0);
    r_skipUpdates.SetBool(false);

    EXPECT_FALSE(world->UpdateEffectDef(a, parms, 1600));
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 1);
    EXPECT_EQ(ShownEntities(), 6);
    EXPECT_FALSE(world->UpdateEffectDef(b, parms, 1600));
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 2);
    EXPECT_EQ(ShownEntities(), 12);
    world->FreeEffectDef(a);
    EXPECT_EQ(ShownEntities(), 6);
    ASSERT_NE(world->GetEffectDef(b), nullptr);
    // A third effect takes the freed handle, not the one still in use.
    const int c = world->CreateEffectDef(parms, 1700);
    EXPECT_EQ(c, a);
    world->FreeEffectDef(b);
    world->FreeEffectDef(c);
    EXPECT_EQ(bseManagerLocal.LiveEffects(), 0);

    // Held while refused, an effect the manager cannot show is refused at its first update.
    r_skipUpdates.SetBool(true);
    hxTestEffect empty("effects/test/empty", "{ }");
    const int d = world->CreateEffectDef(Parms(empty.decl, false), 1000);
    ASSERT_GE(d, 0);
    r_skipUpdates.SetBool(false);
    EXPECT_TRUE(world->UpdateEffectDef(d, Parms(empty.decl, false), 1100));
    world->FreeEffectDef(d);
    EXPECT_EQ(world->GetEffectDef(d), nullptr);
}

// A recorded effect plays back as large as it was recorded: its bounds come from the demo even
// though its declaration has changed since, and the manager does not run it again (what it
// showed comes back as the demo's own entity), so the records after it still read in order.
TEST_F(BSEManagerWorldTest, APlayedBackEffectTakesItsBoundsFromTheDemo) {
    effectDecls.effects = {&flash.decl};
    hxRecordingDemoSession recording;
    recording.world = world.get();
    hxSession* savedSession = session;
    session = &recording;
    int h = -1;
    {
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting("demos/effect.demo"));
        recording.demo = &out;
        h = world->CreateEffectDef(Parms(flash.decl, false), 1050);
        out.WriteChar(1);
        out.WriteChar(char(DC_END_FRAME));
        recording.demo = nullptr;
        out.Close();
    }
    session = savedSession;
    ASSERT_GE(h, 0);
    ASSERT_EQ(ShownEntities(), 1);   // the flash's sprite
    const hxBounds recorded = world->GetEffectDef(h)->bounds;

    // The same name now holds a small sprite, whose bounds would be the least the manager gives.
    hxTestEffect changed("effects/test/flash", "{ sprite { duration 1 size 4 } }");
    effectDecls.effects = {&changed.decl};
    const hxBounds fromChanged(hxVec3(-8, -8, -8), hxVec3(8, 8, 8));
    ASSERT_NE(recorded, fromChanged);
    hxRenderWorldLocal played;
    hxDemoFile in;
    ASSERT_TRUE(in.OpenForReading("demos/effect.demo"));
    hxRenderViewParms view;
    hxRenderViewParms sky;
    view.time = 1050;
    bool ended = false;
    for (int i = 0; i < 16 && !ended; i++) {
        char stream = 0;
        ASSERT_EQ(in.ReadChar(stream), 1);
        ASSERT_EQ(stream, 1);
        ended = played.PlayDemoCommand(&in, &view, &sky, nullptr);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(played.PlaybackDemo(), nullptr);   // only while a record is read
    const wzRenderEffectLocal* back = played.GetEffectDef(h);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->parms.declEffect, &changed.decl);
    EXPECT_EQ(back->bounds, recorded);
    // The sprite the recording showed, once.
    EXPECT_EQ(played.NumEntityDefs(), 1);

    // Outside playback the same world asks the manager, which shows the changed sprite itself.
    hxRenderEffectParms parms = Parms(changed.decl, false);
    EXPECT_FALSE(played.UpdateEffectDef(h + 1, parms, 1050));
    EXPECT_EQ(played.GetEffectDef(h + 1)->bounds, fromChanged);
    EXPECT_EQ(played.NumEntityDefs(), 2);
    played.FreeEffectDef(h + 1);
    played.FreeEffectDef(h);
    world->FreeEffectDef(h);
}
