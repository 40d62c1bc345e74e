// The entity's effects: bound in its render frame, stopped by declaration, the world entity's
// going to the game's world effects, and the damage effect's wound decal: its material chosen
// among the prefixed keys, its planes, and the animated-model rule.
#include "baselib/geometry/Plane.h"
#include "matchmod/GameCvars.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestRenderModel.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Keeps one entity definition and records the overlays projected on it.
class OverlayWorld final : public hxRenderWorld {
public:
    int CreateEntityDef(const hxRenderEntityParms&) override { return 0; }
    void ProjectOverlay(int handle, const hxPlane* planes, const hxMaterial* material) override {
        (void)handle;
        materials.push_back(material != nullptr ? material->GetName() : "<none>");
        last[0] = planes[0];
        last[1] = planes[1];
    }
    std::vector<std::string> materials;
    hxPlane last[2];
};

class EntityEffectsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.newFrame = true;
        wzClientEffect::Played().Clear();
        surfaces.Define("skin", "{ flesh }");
        hxDeclManager* saved = declManager;
        declManager = &surfaces;
        flesh = surfaces.FindMaterial("skin", false);
        declManager = saved;
        ASSERT_NE(flesh, nullptr);
        ASSERT_EQ(flesh->GetSurfaceType(), 3);
        decls.DefineEntity("damage_bullet", {{"bleed", "1"}});
        decls.DefineEntity("damage_dry", {{"bleed", "0"}, {"mtr_wound_flesh", "dry"}});
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        declManager = &decls;
        wzClientEffect::Played().Clear();
        EntityFixture::TearDown();
    }
    // An entity with an animated model in the overlay world, hit on its flesh.
    hxEntity* Target(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        hxEntity* entity = Thing(pairs);
        model.dynamicKind = DM_CACHED;
        entity->renderEntity.model = &model;
        entity->modelDefHandle = 0;
        return entity;
    }
    hxTrace FleshHit(const hxVec3& point) const {
        hxTrace trace{};
        trace.fraction = 0.5f;
        trace.endPosition = point;
        trace.contact.material = flesh;
        return trace;
    }

    hxTestDeclManager surfaces;
    const hxMaterial* flesh = nullptr;
    hxTestRenderModel model;
    OverlayWorld world;
};

TEST_F(EntityEffectsTest, TheWoundIsChosenAmongThePrefixedKeysAboutHalfEach) {
    hxRecordingDeclManager recording(&decls);
    declManager = &recording;
    gameLocal.renderWorld = &world;
    g_decals.SetBool(true);
    hxEntity* body = Target({{"mtr_wound_flesh1", "cut"}, {"mtr_wound_flesh2", "bruise"}});
    // Each hit draws twice from the game's generator, whose low bit alternates: the choice
    // varies with the game's state, here the seed it starts from.
    for (int i = 0; i < 400; i++) {
        gameLocal.random.SetSeed(i * 7919);
        body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    }
    std::map<std::string, int> counts;
    for (const std::string& name : world.materials) counts[name]++;
    ASSERT_EQ(world.materials.size(), 400u);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_GT(counts["cut"], 150);
    EXPECT_GT(counts["bruise"], 150);

    // No bleeding, no decals, a static model: nothing is projected.
    world.materials.clear();
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_dry", nullptr);
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_missing", nullptr);
    g_decals.SetBool(false);
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    g_decals.SetBool(true);
    model.dynamicKind = DM_STATIC;
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    EXPECT_TRUE(world.materials.empty());
    delete body;
}

TEST_F(EntityEffectsTest, AVerticalDirectionTakesTheFirstAxisAsItsTangent) {
    hxEntity* body = Thing({{"origin", "0 0 0"}});
    hxPlane planes[2];
    ASSERT_TRUE(body->WoundDecalPlanes(hxVec3(10, 4, 0), hxVec3(0, 0, -1), 20.0f, 0.0f, planes));
    // Tangent (1, 0, 0); the second axis is the tangent crossed with the normal, negated.
    EXPECT_FLOAT_EQ(planes[0].a, 0.05f);
    EXPECT_FLOAT_EQ(planes[0].b, 0.0f);
    EXPECT_FLOAT_EQ(planes[0].c, 0.0f);
    EXPECT_FLOAT_EQ(planes[0].d, 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(planes[1].a, 0.0f);
    EXPECT_FLOAT_EQ(planes[1].b, 0.05f);
    EXPECT_FLOAT_EQ(planes[1].d, 0.5f - 0.2f);
    // A sideways direction is not vertical: its tangent lies across it.
    ASSERT_TRUE(body->WoundDecalPlanes(hxVec3(0, 0, 0), hxVec3(0, 1, 0), 10.0f, 0.0f, planes));
    EXPECT_FLOAT_EQ(planes[0].a, 0.1f);
    EXPECT_FLOAT_EQ(planes[0].b, 0.0f);
    EXPECT_FALSE(body->WoundDecalPlanes(hxVec3(0, 0, 0), hxVec3(0, 1, 0), 0.0f, 0.0f, planes));
    delete body;
}

TEST_F(EntityEffectsTest, AnEffectIsKeptInTheEntitysFrameAndStoppedByItsDeclaration) {
    hxEntity* holder = Thing({{"origin", "100 0 0"}});
    const wzDeclEffect* spark = decls.FindEffect("spark", true);
    const wzDeclEffect* smoke = decls.FindEffect("smoke", true);
    wzClientEffect* first = holder->PlayEffectAt(spark, hxVec3(100, 0, 16), hxMat3::IDENTITY, true, hxVec3(0, 0, 0),
                                                 false, false, 0, hxVec4(0.5f, 1, 1, 1));
    wzClientEffect* second = holder->PlayEffectAt(smoke, hxVec3(90, 0, 0), hxMat3::IDENTITY, true, hxVec3(0, 0, 0),
                                                  false, false, 0, hxVec4(1, 1, 1, 1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->BindMasterEntity(), holder);
    EXPECT_EQ(first->renderEffect.shaderParms[0], 0.5f);
    first->FollowBindMaster();
    EXPECT_EQ(first->renderEffect.origin, hxVec3(100, 0, 16));
    EXPECT_EQ(holder->clientEntities.Num(), 2);
    // Without a renderer a stop takes the declaration away; the effect goes at its next frame.
    holder->StopEffectByDecl(spark, true);
    EXPECT_EQ(first->renderEffect.declEffect, nullptr);
    EXPECT_EQ(second->renderEffect.declEffect, smoke);
    holder->DeleteClientEntities();
    EXPECT_EQ(holder->clientEntities.Num(), 0);
    // Nothing to play, or a frame played again: nothing.
    EXPECT_EQ(holder->PlayEffectAt(nullptr, hxVec3(0, 0, 0), hxMat3::IDENTITY, false, hxVec3(0, 0, 0), false, false, 0,
                                   hxVec4(1, 1, 1, 1)),
              nullptr);
    gameLocal.newFrame = false;
    EXPECT_EQ(holder->PlayEffectAt(spark, hxVec3(0, 0, 0), hxMat3::IDENTITY, false, hxVec3(0, 0, 0), false, false, 0,
                                   hxVec4(1, 1, 1, 1)),
              nullptr);
    delete holder;
}

}  // namespace
