// Client effects: playing, the lifetime without a renderer, stopping, and the crawl effect's hops
// along a skeleton, its save and the restore check of its joint indexes.
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/game/GameLocal.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "renderer/world/RenderWorld.h"
#include "tests/support/TestRenderModel.h"

#include <cmath>
#include "tests/support/TestSkeleton.h"
#include "framework/BSEManager.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sound/SoundSystem.h"
#include "tests/support/EffectDecls.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"

namespace {

// A render world whose effects live until told they ended, counting what the game asked.
class EffectWorld final : public hxRenderWorld {
public:
    int created = 0;
    int updated = 0;
    int stopped = 0;
    int freed = 0;
    bool ended = false;
    hxRenderEffectParms last;
    int CreateEffectDef(const hxRenderEffectParms& parms, int) override {
        last = parms;
        return created++;
    }
    bool UpdateEffectDef(int, const hxRenderEffectParms& parms, int) override {
        last = parms;
        updated++;
        return ended;
    }
    void StopEffectDef(int) override { stopped++; }
    void FreeEffectDef(int) override { freed++; }
};

}  // namespace

class ClientEffectTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        effect = decls.FindEffect("spark", true);
        wzClientEffect::Played().Clear();
    }
    void TearDown() override {
        wzClientEffect::Played().Clear();
        skeleton.reset();
        EntityFixture::TearDown();
    }
    // An animated entity whose three joints stand 10 units apart along x, each the parent of the
    // next one.
    hxAnimatedEntity* Skeleton() {
        hxAnimatedEntity* entity = Spawn<hxAnimatedEntity>({{"name", "body"}});
        skeleton = std::make_unique<hxTestSkeleton>(std::vector<hxTestSkeleton::Joint>{
            {"root", -1, {0, 0, 0}}, {"spine", 0, {10, 0, 0}}, {"head", 1, {20, 0, 0}}});
        skeleton->Bind(entity->animator);
        return entity;
    }
    const wzDeclEffect* effect = nullptr;
    std::unique_ptr<hxTestSkeleton> skeleton;
};

TEST_F(ClientEffectTest, PlayArmsTheEffectAndAnEndOriginOfZeroIsNone) {
    auto* played = new wzClientEffect(effect);
    EXPECT_GE(played->entityNumber, 0);
    // Registered at construction: a spawn through the class chain does not take a second slot.
    played->CallSpawn();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    EXPECT_EQ(played->renderEffect.startTime, -1.0f);
    gameLocal.gameTime = 2000;
    ASSERT_TRUE(played->Play(1500, false, hxVec3(0, 0, 0)));
    EXPECT_FALSE(played->renderEffect.hasEndOrigin);
    EXPECT_FLOAT_EQ(played->renderEffect.startTime, 1.5f);
    EXPECT_FLOAT_EQ(played->renderEffect.shaderParms[4], 2.0f);
    EXPECT_EQ(played->renderEffect.shaderParms[6], 1.0f);
    ASSERT_TRUE(played->Play(1500, true, hxVec3(0, 0, 1)));
    EXPECT_TRUE(played->renderEffect.hasEndOrigin);
    EXPECT_EQ(wzClientEffect::Played().Num(), 2);
    EXPECT_STREQ(played->EffectName(), "spark");

    auto* none = new wzClientEffect(nullptr);
    EXPECT_FALSE(none->Play(0, false, hxVec3(0, 0, 1)));
    EXPECT_EQ(none->renderEffect.startTime, -1.0f);
    EXPECT_STREQ(none->EffectName(), "unknown");
    EXPECT_EQ(none->EffectDeclIndex(), -1);
}

TEST_F(ClientEffectTest, WithoutARendererAPlayedEffectGoesOnItsFirstFrameAndAnUnplayedOneWaits) {
    auto* waiting = new wzClientEffect(effect);
    auto* played = new wzClientEffect(effect);
    played->AssignIntensity(0.25f);
    ASSERT_TRUE(played->Play(0, false, hxVec3(0, 0, 0)));
    gameLocal.RunClientEntityFrames();
    // The intensity assigned before creation does not survive it.
    EXPECT_EQ(played->renderEffect.attenuation, 1.0f);
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.First(), waiting);
    // Stopped before it was created it loses its declaration and goes at the next frame.
    waiting->Stop(false);
    gameLocal.RunClientEntityFrames();
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
}

TEST_F(ClientEffectTest, AnEffectFollowsItsMasterUntilStopped) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    auto* played = new wzClientEffect(effect);
    played->PlaceOrigin(hxVec3(0, 0, 16));
    played->Bind(master, -1, false);
    played->FollowBindMaster();
    EXPECT_EQ(played->renderEffect.origin, hxVec3(100, 0, 16));
    EXPECT_EQ(played->renderEffect.ownerEntityId, master->entityNumber + 1);
    // Stop without destroy on a running effect unbinds it.
    played->effectHandle = 0;
    played->Stop(false);
    played->effectHandle = -1;
    EXPECT_EQ(played->BindMasterEntity(), nullptr);
    master->PlaceAt(hxVec3(0, 0, 0));
    played->FollowBindMaster();
    EXPECT_EQ(played->renderEffect.origin, hxVec3(100, 0, 16));
    EXPECT_EQ(played->renderEffect.ownerEntityId, 0);
}

TEST_F(ClientEffectTest, DroppingTheMastersModelFreesTheBoundEffectsToo) {
    hxEntity* master = Thing({{"name", "master"}});
    auto* played = new wzClientEffect(effect);
    played->Bind(master, -1, false);
    played->effectHandle = 5;
    master->modelDefHandle = 2;
    master->DropModelDef();
    EXPECT_EQ(master->modelDefHandle, -1);
    EXPECT_EQ(played->effectHandle, -1);
    // Without a model of its own nothing is freed, the bound effects' handles included.
    played->effectHandle = 5;
    master->DropModelDef();
    EXPECT_EQ(played->effectHandle, 5);
    played->effectHandle = -1;
}

TEST_F(ClientEffectTest, ACrawlEffectHopsAlongTheJointsWithChildren) {
    hxAnimatedEntity* body = Skeleton();
    // Joints 2 to 1 with children: joint 1 only (0 and the leaf are left out).
    auto* crawl = new wzClientCrawlEffect(effect, body, 100, nullptr);
    ASSERT_EQ(crawl->crawlJoints.Num(), 1);
    EXPECT_EQ(crawl->crawlJoints[0], 1);

    hxList<int> joints;
    for (int j : {0, 1, 2}) joints.Append(j);
    gameLocal.gameTime = 1000;
    auto* given = new wzClientCrawlEffect(effect, body, 100, &joints);
    ASSERT_EQ(given->crawlJoints.Num(), 3);
    given->currentJoint = 2;
    given->crawlDirection = 1;
    given->nextCrawlTime = 1000;
    // Not strictly after the switch time: it stays.
    given->FrameUpdate();
    EXPECT_EQ(given->currentJoint, 2);
    gameLocal.gameTime = 1001;
    given->FrameUpdate();
    EXPECT_EQ(given->currentJoint, 0);
    EXPECT_EQ(given->nextJoint, 1);
    EXPECT_EQ(given->nextCrawlTime, 1101);
    EXPECT_EQ(given->worldOrigin, hxVec3(0, 0, 0));
    EXPECT_EQ(given->renderEffect.endOrigin, hxVec3(10, 0, 0));
    EXPECT_NEAR(given->worldAxis[0].x, 1.0f, 1e-5f);

    // Gone with the entity it crawls over.
    delete body;
    hxEvent::ServiceEvents();
    given->FrameUpdate();
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
}

TEST_F(ClientEffectTest, AnEntityWithOnlyARootGivesAnEmptyCrawl) {
    hxAnimatedEntity* body = Spawn<hxAnimatedEntity>({{"name", "stub"}});
    skeleton = std::make_unique<hxTestSkeleton>(std::vector<hxTestSkeleton::Joint>{{"root", -1}});
    skeleton->Bind(body->animator);
    auto* crawl = new wzClientCrawlEffect(effect, body, 100, nullptr);
    EXPECT_EQ(crawl->crawlJoints.Num(), 0);
    crawl->FrameUpdate();
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
}

TEST_F(ClientEffectTest, ARestoredCrawlMustIndexItsJointList) {
    const struct {
        int current;
        int next;
        bool restores;
    } cases[] = {{0, 1, true}, {2, 0, true}, {3, 0, false}, {0, -1, false}, {-1, 1, false}};
    for (const auto& c : cases) {
        wzClientCrawlEffect saved;
        for (int j : {4, 5, 6}) saved.crawlJoints.Append(j);
        saved.crawlTime = 100;
        saved.currentJoint = c.current;
        saved.nextJoint = c.next;
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { saved.Save(&save); });
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        wzClientCrawlEffect restored;
        bool ok = true;
        try {
            restored.Restore(&restore);
        } catch (const hxException&) {
            ok = false;
        }
        EXPECT_EQ(ok && !restore.Failed(), c.restores) << c.current << " " << c.next;
        if (c.restores) {
            EXPECT_EQ(restored.crawlJoints.Num(), 3);
            EXPECT_EQ(restored.crawlJoints[2], 6);
            EXPECT_EQ(restored.currentJoint, c.current);
            EXPECT_EQ(restored.crawlTime, 100);
        }
    }
}

TEST_F(ClientEffectTest, ALoopingEffectWaitsWhileItsMasterIsHiddenAndAnotherIsLetGo) {
    EffectWorld world;
    gameLocal.renderWorld = &world;
    gameLocal.newFrame = true;
    hxTestRenderModel shape;
    hxEntity* master = Thing({{"name", "master"}, {"origin", "0 0 40"}});
    master->renderEntity.model = &shape;
    master->modelDefHandle = 3;   // shown

    auto* looping = new wzClientEffect(effect);
    looping->Bind(master, -1, false);
    ASSERT_TRUE(looping->Play(0, true, hxVec3(0, 0, 0)));
    looping->AssignIntensity(0.5f);
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.created, 1);
    EXPECT_EQ(world.last.attenuation, 1.0f);
    EXPECT_EQ(world.last.origin, hxVec3(0, 0, 40));
    EXPECT_EQ(world.last.ownerEntityId, master->entityNumber + 1);
    // Assigned after creation, the intensity reaches the world with the next update.
    looping->AssignIntensity(0.25f);
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.updated, 1);
    EXPECT_EQ(world.last.attenuation, 0.25f);

    master->modelDefHandle = -1;   // hidden
    for (int i = 0; i < 3; i++) gameLocal.RunClientEntityFrames();
    hxEvent::ServiceEvents();
    EXPECT_EQ(world.updated, 1);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    master->modelDefHandle = 3;
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.updated, 2);

    // A re-run frame updates nothing.
    gameLocal.newFrame = false;
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.updated, 2);
    gameLocal.newFrame = true;

    // A single run whose master is hidden before its first frame loses its declaration and goes.
    master->modelDefHandle = -1;
    auto* single = new wzClientEffect(effect);
    single->Bind(master, -1, false);
    ASSERT_TRUE(single->Play(0, false, hxVec3(0, 0, 0)));
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(single->renderEffect.declEffect, nullptr);
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    EXPECT_EQ(world.created, 1);

    // Restarting a looping effect frees and plays it again; the end the world reports removes it.
    master->modelDefHandle = 3;
    gameLocal.gameTime = 700;
    looping->Restart();
    EXPECT_EQ(world.freed, 1);
    EXPECT_FLOAT_EQ(looping->renderEffect.startTime, 0.7f);
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.created, 2);
    world.ended = true;
    gameLocal.RunClientEntityFrames();
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
    EXPECT_EQ(world.freed, 2);
    gameLocal.renderWorld = nullptr;
}

TEST_F(ClientEffectTest, AToolRemovingADeclarationsEffectsEndsThemForGoodAndLeavesTheOthers) {
    EffectWorld world;
    gameLocal.renderWorld = &world;
    gameLocal.newFrame = true;
    const wzDeclEffect* other = decls.FindEffect("smoke", true);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->Index(), effect->Index());
    auto* looping = new wzClientEffect(effect);
    auto* single = new wzClientEffect(effect);
    auto* kept = new wzClientEffect(other);
    ASSERT_TRUE(looping->Play(0, true, hxVec3(0, 0, 0)));
    ASSERT_TRUE(single->Play(0, false, hxVec3(0, 0, 0)));
    ASSERT_TRUE(kept->Play(0, true, hxVec3(0, 0, 0)));
    gameLocal.RunClientEntityFrames();
    ASSERT_EQ(world.created, 3);
    // One of the declaration not yet shown goes too.
    auto* waiting = new wzClientEffect(effect);
    ASSERT_TRUE(waiting->Play(5000, true, hxVec3(0, 0, 0)));

    GameEditLocal()->RemoveEffectsOfDecl(effect);
    EXPECT_EQ(world.freed, 2);
    for (int i = 0; i < 3; i++) gameLocal.RunClientEntityFrames();
    hxEvent::ServiceEvents();
    EXPECT_EQ(world.created, 3) << "nothing of the declaration shows again";
    ASSERT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.First(), kept);
    GameEditLocal()->RemoveEffectsOfDecl(nullptr);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    delete kept;
    gameLocal.renderWorld = nullptr;
}

// A running single effect whose master is hidden is let go that frame: it stops where it was,
// unbound, and from that frame on counts as seen, as an effect without a master does; while it
// follows a master outside the player's areas it does not.
TEST_F(ClientEffectTest, AnEffectLetGoByItsHiddenMasterCountsAsSeenFromThatFrame) {
    EffectWorld world;
    gameLocal.renderWorld = &world;
    gameLocal.newFrame = true;
    hxTestRenderModel shape;
    hxEntity* master = Thing({{"name", "master"}, {"origin", "0 0 40"}});
    master->renderEntity.model = &shape;
    master->modelDefHandle = 3;
    auto* single = new wzClientEffect(effect);
    single->Bind(master, -1, false);
    ASSERT_TRUE(single->Play(0, false, hxVec3(0, 0, 0)));
    gameLocal.RunClientEntityFrames();
    ASSERT_EQ(world.created, 1);
    gameLocal.RunClientEntityFrames();
    ASSERT_EQ(world.updated, 1);
    EXPECT_FALSE(world.last.inConnectedPvs);   // no player's areas hold the master

    master->modelDefHandle = -1;
    master->PlaceAt(hxVec3(0, 0, 400));
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.stopped, 1);
    EXPECT_EQ(single->BindMasterEntity(), nullptr);
    ASSERT_EQ(world.updated, 2);
    EXPECT_TRUE(world.last.inConnectedPvs);
    EXPECT_EQ(world.last.origin, hxVec3(0, 0, 40));
    EXPECT_EQ(world.last.ownerEntityId, 0);
    gameLocal.renderWorld = nullptr;
}

TEST_F(ClientEffectTest, ARestoredEffectIsCreatedAgainFromItsStartTime) {
    EffectWorld world;
    gameLocal.renderWorld = &world;
    auto* played = new wzClientEffect(effect);
    played->PlaceOrigin(hxVec3(4, 5, 6));
    ASSERT_TRUE(played->Play(1200, false, hxVec3(1, 0, 0)));
    played->endJoint = 2;
    gameLocal.RunClientEntityFrames();
    ASSERT_EQ(world.created, 1);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { played->Save(&save); });

    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    auto* restored = new wzClientEffect;
    restored->Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(restored->effectHandle, -1);
    EXPECT_EQ(restored->renderEffect.declEffect, effect);
    EXPECT_FLOAT_EQ(restored->renderEffect.startTime, 1.2f);
    EXPECT_EQ(restored->renderEffect.endOrigin, hxVec3(1, 0, 0));
    EXPECT_TRUE(restored->renderEffect.hasEndOrigin);
    EXPECT_EQ(restored->endJoint, 2);
    // What the game core does when it puts a restored client entity back in the table.
    gameLocal.RegisterClientEntity(restored);
    gameLocal.RunClientEntityFrames();
    EXPECT_EQ(world.created, 2);
    EXPECT_FLOAT_EQ(world.last.startTime, 1.2f);
    gameLocal.renderWorld = nullptr;
}

// A client effect shown by the engine's render world and effects manager: its first frame makes
// the render world's effect (with a sound emitter, as the declaration has a sound), which shows
// its sprite and light; it reports its declaration's length; deleting it releases the emitter and
// everything the effect showed.
TEST_F(ClientEffectTest, AShownEffectReleasesItsEmitterAndWhatItShowsWhenItGoes) {
    R_InitFrameData();
    hxTestModelManager models;
    hxRenderModelManager* savedModels = renderModelManager;
    renderModelManager = &models;
    auto world = std::make_unique<hxRenderWorldLocal>();
    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = soundSystem;
    wzBSEManager* savedBse = bse;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    soundSystem = &sound;
    bse = &bseManagerLocal;
    bseManagerLocal.Init();
    gameLocal.renderWorld = world.get();
    gameLocal.newFrame = true;
    {
        hxTestEffect flare("effects/test/flare",
                           "{ sprite { duration 2 size 8 } light { duration 2 size 100 } sound { shader a duration 1 } }");
        auto* shown = new wzClientEffect(&flare.decl);
        shown->PlaceOrigin(hxVec3(5, 6, 7));
        gameLocal.gameTime = 1000;
        ASSERT_TRUE(shown->Play(1000, false, hxVec3(0, 0, 0)));
        EXPECT_FLOAT_EQ(shown->EffectDuration(), 0.0f);   // not created yet
        const int base = world->NumEntityDefs();
        shown->FrameUpdate();
        gameLocal.gameTime = 1100;
        shown->FrameUpdate();
        ASSERT_GE(shown->effectHandle, 0);
        EXPECT_GT(shown->renderEffect.soundEmitter, 0);
        EXPECT_EQ(sound.emitters.NumLive(1), 1);
        EXPECT_FLOAT_EQ(shown->EffectDuration(), 2.0f);
        EXPECT_EQ(world->NumEntityDefs() - base, 1);
        EXPECT_EQ(world->NumLightDefs(), 1);
        delete shown;
        EXPECT_EQ(sound.emitters.NumLive(1), 0);
        EXPECT_EQ(world->NumEntityDefs(), base);
        EXPECT_EQ(world->NumLightDefs(), 0);
        EXPECT_EQ(bseManagerLocal.LiveEffects(), 0);
    }
    gameLocal.renderWorld = savedWorld;
    world.reset();
    bseManagerLocal.Shutdown();
    bse = savedBse;
    soundSystem = savedSound;
    renderModelManager = savedModels;
    R_ShutdownFrameData();
}

// The script's playEffect: on the named joint when the entity's model has it, else at the
// entity's own place.
TEST_F(ClientEffectTest, ThePlayEffectEventTakesTheNamedJoint) {
    hxAnimatedEntity* body = Skeleton();
    body->spawnArgs.Set("fx_spark", "spark");
    const hxEventDef* playEffect = hxEventDef::FindEvent("playEffect");
    ASSERT_NE(playEffect, nullptr);
    gameLocal.newFrame = true;
    const struct {
        const char* joint;
        int bound;
    } cases[] = {{"spine", 1}, {"nosuchjoint", -1}, {"", -1}};
    for (const auto& c : cases) {
        const int before = gameLocal.clientSpawnedEntities.Num();
        body->ProcessEvent(playEffect, "fx_spark", c.joint, 0);
        ASSERT_EQ(gameLocal.clientSpawnedEntities.Num(), before + 1) << c.joint;
        wzClientEntity* made = nullptr;
        for (wzClientEntity* e = gameLocal.clientSpawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) made = e;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->bindJoint, c.bound) << c.joint;
        EXPECT_EQ(made->BindMasterEntity(), body) << c.joint;
    }
}
