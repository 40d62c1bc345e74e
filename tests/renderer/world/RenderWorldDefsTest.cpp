// The render world's definitions by handle: slot reuse and growth, what an update changes, the
// push lists that rebuild area references once, and the messages of bad handles.
#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "framework/files/DemoFile.h"
#include "renderer/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern hxCVar r_suppressMultipleUpdates;
extern hxCVar r_showUpdates;
extern hxCVar r_skipUpdates;
extern hxCVar bse_enabled;
extern hxCVar r_useLightPortalFlow;
void R_BuildLightProjection(const hxVec3& origin, const hxVec3& target, const hxVec3& right, const hxVec3& up,
                            const hxVec3& start, const hxVec3& end, hxPlane out[4]);

namespace {

// One area on each side of x = 0, joined by a portal.
const char kTwoRooms[] =
    "PROC 4 0 model { \"_area0\" 0 0 } model { \"_area1\" 0 0 }\n"
    "interAreaPortals { 2 1 4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 ) }\n"
    "nodes { 1 ( 1 0 0 0 ) -1 -2 }\n";

// Three rooms along x, split at 100 and 200; the first window is near y = 50, the second far off
// to the side of it, out of sight of a point in the first room through the first window.
const char kRowOfRooms[] =
    "PROC 4 0 model { \"_area0\" 0 0 } model { \"_area1\" 0 0 } model { \"_area2\" 0 0 }\n"
    "interAreaPortals { 3 2\n"
    "4 0 1 ( 100 45 45 ) ( 100 55 45 ) ( 100 55 55 ) ( 100 45 55 )\n"
    "4 1 2 ( 200 150 45 ) ( 200 160 45 ) ( 200 160 55 ) ( 200 150 55 )\n"
    "}\n"
    "nodes { 4 ( 1 0 0 0 ) 1 0 ( -1 0 0 300 ) 2 0 ( 1 0 0 -100 ) 3 -1 ( 1 0 0 -200 ) -3 -2 }\n";

class RenderWorldDefsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
        r_suppressMultipleUpdates.SetBool(true);
        bse_enabled.SetBool(true);
        modelA = renderModelManager->AllocModel();
        modelA->StartEmpty("models/a");
        modelB = renderModelManager->AllocModel();
        modelB->StartEmpty("models/b");
        parms.model = modelA;
        parms.bounds = hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4));
        parms.origin = hxVec3(10, 0, 0);
    }
    void TearDown() override {
        world.reset();
        renderModelManager->FreeModel(modelA);
        renderModelManager->FreeModel(modelB);
        renderModelManager->Shutdown();
        r_suppressMultipleUpdates.SetBool(true);
        ModelTest::TearDown();
    }
    void LoadRooms() {
        TestFileSystem().Put("maps/rooms.proc", kTwoRooms);
        ASSERT_TRUE(world->InitFromMap("maps/rooms"));
        base = world->NumEntityDefs();
    }
    // Areas referencing the entity, in chain order.
    std::vector<int> AreasOf(int handle) const {
        std::vector<int> areas;
        for (const hxAreaReference* r = world->EntityDef(handle)->entityRefs; r != nullptr; r = r->ownerNext) {
            areas.push_back(r->area->areaNum);
        }
        return areas;
    }
    std::string ErrorOf(void (*call)(hxRenderWorldLocal&, hxRenderEntityParms&), hxRenderEntityParms p) {
        try {
            call(*world, p);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }

    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
    hxRenderModel* modelA = nullptr;
    hxRenderModel* modelB = nullptr;
    hxRenderEntityParms parms;
    int base = 0;
};

TEST_F(RenderWorldDefsTest, HandlesAreTheLowestFreeSlots) {
    EXPECT_EQ(world->CreateEntityDef(parms), 0);
    EXPECT_EQ(world->CreateEntityDef(parms), 1);
    EXPECT_EQ(world->CreateEntityDef(parms), 2);
    world->FreeEntityDef(1);
    EXPECT_EQ(world->GetRenderEntity(1), nullptr);
    EXPECT_EQ(world->CreateEntityDef(parms), 1);
    EXPECT_EQ(world->CreateEntityDef(parms), 3);
    // The world keeps its own copy.
    parms.entityNum = 77;
    EXPECT_NE(world->GetRenderEntity(0)->entityNum, 77);

    // Handle 10000 grows the list; 10001 is an error naming the limit.
    hxRenderWorldLocal grown;
    grown.UpdateEntityDef(10000, parms);
    EXPECT_EQ(grown.NumEntityDefs(), 1);
    EXPECT_NE(grown.GetRenderEntity(10000), nullptr);
    EXPECT_EQ(grown.EntityDef(9999), nullptr);
    EXPECT_EQ(ErrorOf([](hxRenderWorldLocal& w, hxRenderEntityParms& p) { w.UpdateEntityDef(10001, p); }, parms),
              "hxRenderWorld::UpdateEntityDef: index 10001 greater than 10000 for render model models/a");
    EXPECT_EQ(ErrorOf([](hxRenderWorldLocal& w, hxRenderEntityParms& p) { w.UpdateEntityDef(-1, p); }, parms),
              "hxRenderWorld::UpdateEntityDef: index -1 greater than 10000 for render model models/a");
    hxRenderEntityParms empty;
    EXPECT_EQ(ErrorOf([](hxRenderWorldLocal& w, hxRenderEntityParms& p) { w.UpdateEntityDef(0, p); }, empty),
              "hxRenderWorld::UpdateEntityDef: NULL hModel");
}

// A definition made while updates are refused keeps its handle: the next one gets another, freeing
// one leaves the other, and the first accepted update fills the held slot.
TEST_F(RenderWorldDefsTest, DefinitionsMadeWhileUpdatesAreRefusedKeepTheirHandles) {
    hxRenderLightParms light;
    light.pointLight = true;
    light.lightRadius = hxVec3(100, 100, 100);
    light.material = decls.FindMaterial("lights/round", true);
    r_skipUpdates.SetBool(true);
    const int e1 = world->CreateEntityDef(parms);
    const int e2 = world->CreateEntityDef(parms);
    const int l1 = world->CreateLightDef(light);
    const int l2 = world->CreateLightDef(light);
    r_skipUpdates.SetBool(false);
    EXPECT_NE(e1, e2);
    EXPECT_NE(l1, l2);
    EXPECT_EQ(world->NumEntityDefs(), 0);
    EXPECT_EQ(world->NumLightDefs(), 0);
    TestCommon().Clear();
    world->FreeEntityDef(e1);   // quietly: the handle was the caller's
    world->FreeLightDef(l1);
    EXPECT_EQ(TestCommon().printed, "");
    world->UpdateEntityDef(e2, parms);
    world->UpdateLightDef(l2, light);
    EXPECT_NE(world->GetRenderEntity(e2), nullptr);
    EXPECT_NE(world->GetRenderLight(l2), nullptr);
    // the freed handles are free again, the filled ones taken
    EXPECT_EQ(world->CreateEntityDef(parms), e1);
    EXPECT_EQ(world->CreateLightDef(light), l1);
    const int e3 = world->CreateEntityDef(parms);
    EXPECT_NE(e3, e1);
    EXPECT_NE(e3, e2);
}

TEST_F(RenderWorldDefsTest, BadHandlesPrintAndDoNothing) {
    world->CreateEntityDef(parms);
    const struct {
        int handle;
        const char* text;
    } cases[] = {{-1, "hxRenderWorld::GetRenderEntity: invalid handle -1 >= 1\n"},
                 {5, "hxRenderWorld::GetRenderEntity: invalid handle 5 >= 1\n"}};
    for (const auto& c : cases) {
        TestCommon().Clear();
        EXPECT_EQ(world->GetRenderEntity(c.handle), nullptr);
        EXPECT_EQ(TestCommon().printed, c.text);
    }
    world->CreateEntityDef(parms);
    world->FreeEntityDef(0);
    TestCommon().Clear();
    EXPECT_EQ(world->GetRenderEntity(0), nullptr);
    EXPECT_EQ(TestCommon().printed, "hxRenderWorld::GetRenderEntity: handle 0 [0, 2] is NULL\n");
    TestCommon().Clear();
    world->FreeEntityDef(0);
    EXPECT_EQ(TestCommon().printed, "hxRenderWorld::FreeEntityDef: handle 0 [0, 2] is NULL\n");
    TestCommon().Clear();
    world->FreeLightDef(3);
    EXPECT_EQ(TestCommon().printed, "hxRenderWorld::FreeLightDef: invalid handle 3 >= 0\n");

    // A negative light handle warns and is refused.
    TestCommon().Clear();
    hxRenderLightParms light;
    world->UpdateLightDef(-2, light);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("hxRenderWorld::UpdateLightDef: index = -2"), std::string::npos);
    EXPECT_EQ(world->NumLightDefs(), 0);
}

TEST_F(RenderWorldDefsTest, AnIdenticalUpdateChangesNothing) {
    LoadRooms();
    const int h = world->CreateEntityDef(parms);
    EXPECT_EQ(world->EntityPushList(), std::vector<int>({h}));
    world->PushEntityDefs();
    EXPECT_TRUE(world->EntityPushList().empty());
    EXPECT_EQ(AreasOf(h), std::vector<int>({0}));
    tr.pc = hxFrontEndCounters{};
    world->UpdateEntityDef(h, parms);
    EXPECT_TRUE(world->EntityPushList().empty());
    EXPECT_EQ(AreasOf(h), std::vector<int>({0}));
    // Still an update asked for, so still counted.
    EXPECT_EQ(tr.pc.c_entityUpdates, 1);
    // Forced, the same record frees the references and queues the handle.
    hxRenderEntityParms forced = parms;
    forced.forceUpdate = true;
    world->UpdateEntityDef(h, forced);
    EXPECT_TRUE(AreasOf(h).empty());
    EXPECT_EQ(world->EntityPushList(), std::vector<int>({h}));
    // Any field change is seen: one shader parameter, one GUI slot.
    world->PushEntityDefs();
    for (int field = 0; field < 2; field++) {
        hxRenderEntityParms changed = forced;
        if (field == 0) changed.shaderParms[11] = -0.0f;
        if (field == 1) changed.guis[2] = reinterpret_cast<hxUserInterface*>(&changed);
        world->UpdateEntityDef(h, changed);
        EXPECT_EQ(world->EntityPushList(), std::vector<int>({h})) << field;
        world->PushEntityDefs();
        world->UpdateEntityDef(h, forced);
        world->PushEntityDefs();
    }
}

TEST_F(RenderWorldDefsTest, ANewModelFreesTheCachedInstance) {
    const int h = world->CreateEntityDef(parms);
    world->EntityDef(h)->cachedDynamicModel = renderModelManager->AllocModel();
    parms.origin = hxVec3(20, 0, 0);
    world->UpdateEntityDef(h, parms);
    EXPECT_NE(world->EntityDef(h)->cachedDynamicModel, nullptr);
    parms.model = modelB;
    world->UpdateEntityDef(h, parms);
    EXPECT_EQ(world->EntityDef(h)->cachedDynamicModel, nullptr);
}

TEST_F(RenderWorldDefsTest, PushListsKeepEachHandleOnce) {
    LoadRooms();
    for (int i = 0; i < 6; i++) world->CreateEntityDef(parms);
    world->PushEntityDefs();
    const int first = base;
    for (int h : {first + 3, first + 5, first + 3}) {
        parms.origin.y += 1.0f;
        world->UpdateEntityDef(h, parms);
    }
    EXPECT_EQ(world->EntityPushList(), std::vector<int>({first + 3, first + 5}));
    tr.pc = hxFrontEndCounters{};
    world->PushEntityDefs();
    EXPECT_EQ(tr.pc.c_entityPushListLength, 2);
    EXPECT_EQ(tr.pc.c_entityPushes, 2);
    // Updated twice and freed: nothing is rebuilt.
    for (int i = 0; i < 2; i++) {
        parms.origin.y += 1.0f;
        world->UpdateEntityDef(first + 2, parms);
    }
    world->FreeEntityDef(first + 2);
    EXPECT_TRUE(world->EntityPushList().empty());
    // Cleared bounds reference no area; a callback entity's bounds are its record's.
    parms.callback = [](hxRenderEntityParms*, const hxRenderViewParms*) { return false; };
    parms.bounds.Clear();
    world->UpdateEntityDef(first, parms);
    world->PushEntityDefs();
    EXPECT_TRUE(AreasOf(first).empty());
    // Without the lists, an update builds its references at once and the push does nothing.
    r_suppressMultipleUpdates.SetBool(false);
    parms.bounds = hxBounds(hxVec3(-20, -1, -1), hxVec3(1, 1, 1));
    world->UpdateEntityDef(first + 1, parms);
    EXPECT_TRUE(world->EntityPushList().empty());
    // Newest first: the front side is walked before the back.
    EXPECT_EQ(AreasOf(first + 1), std::vector<int>({1, 0}));
    world->PushEntityDefs();
    EXPECT_EQ(AreasOf(first + 1).size(), 2u);
}

// A callback entity updated in place keeps its references, but what was lit from its instance
// goes with the instance: the next one is lit anew.
TEST_F(RenderWorldDefsTest, ACallbackUpdateInPlaceDropsTheLitSurfaces) {
    LoadRooms();
    parms.callback = [](hxRenderEntityParms*, const hxRenderViewParms*) { return false; };
    const int h = world->CreateEntityDef(parms);
    world->PushEntityDefs();
    hxRenderEntityLocal* def = world->EntityDef(h);
    ASSERT_EQ(AreasOf(h), std::vector<int>({0}));
    hxRenderLightLocal light;
    hxInteraction* inter = hxInteraction::AllocAndLink(def, &light);
    inter->numSurfaces = 1;
    inter->surfaces = static_cast<hxSurfaceInteraction*>(R_StaticAlloc(sizeof(hxSurfaceInteraction)));
    new (&inter->surfaces[0]) hxSurfaceInteraction();
    def->dynamicModel = modelB;
    tr.pc = hxFrontEndCounters{};
    parms.shaderParms[0] = 0.25f;
    world->UpdateEntityDef(h, parms);
    EXPECT_EQ(def->dynamicModel, nullptr);
    EXPECT_EQ(inter->numSurfaces, -1);
    EXPECT_EQ(inter->surfaces, nullptr);
    EXPECT_EQ(tr.pc.c_callbackUpdates, 1);
    EXPECT_EQ(tr.pc.c_entityUpdates, 1);
    EXPECT_EQ(def->parms.shaderParms[0], 0.25f);
    EXPECT_TRUE(world->EntityPushList().empty());
    EXPECT_EQ(AreasOf(h), std::vector<int>({0}));
    R_FreeEntityInteractions(def);
}

// An update stamps the definition with the render system's frame, however often it came before.
TEST_F(RenderWorldDefsTest, AnUpdateStampsTheFrameItCameIn) {
    const int savedFrame = tr.frameCount;
    hxRenderLightParms light;
    light.pointLight = true;
    light.lightRadius = hxVec3(50, 50, 50);
    tr.frameCount = 41;
    const int e = world->CreateEntityDef(parms);
    const int l = world->CreateLightDef(light);
    EXPECT_EQ(world->EntityDef(e)->lastModifiedFrameNum, 41);
    EXPECT_EQ(world->LightDef(l)->lastModifiedFrameNum, 41);
    tr.frameCount = 7;
    parms.origin.x += 1.0f;
    light.origin.x += 1.0f;
    world->UpdateEntityDef(e, parms);
    world->UpdateLightDef(l, light);
    EXPECT_EQ(world->EntityDef(e)->lastModifiedFrameNum, 7);
    EXPECT_EQ(world->LightDef(l)->lastModifiedFrameNum, 7);
    tr.frameCount = savedFrame;
}

TEST_F(RenderWorldDefsTest, ALightUpdateOfShaderParametersOnlyKeepsItsReferences) {
    LoadRooms();
    hxRenderLightParms light;
    light.pointLight = true;
    light.origin = hxVec3(50, 0, 4);
    light.lightRadius = hxVec3(2000, 2000, 2000);
    // Compared with the material the light resolved, so a light of its own material keeps it.
    light.material = decls.FindMaterial("lights/round", true);
    const int h = world->CreateLightDef(light);
    tr.pc = hxFrontEndCounters{};
    world->PushEntityDefs();
    EXPECT_EQ(world->LightDef(h)->numAreaReferences, 2);
    EXPECT_EQ(tr.pc.c_entityPushes, 1);   // a light's push is a push of the tree too
    light.shaderParms[0] = 0.5f;
    world->UpdateLightDef(h, light);
    EXPECT_TRUE(world->LightPushList().empty());
    EXPECT_EQ(world->LightDef(h)->numAreaReferences, 2);
    EXPECT_EQ(world->GetRenderLight(h)->shaderParms[0], 0.5f);
    light.origin.x = 60;
    world->UpdateLightDef(h, light);
    EXPECT_EQ(world->LightPushList(), std::vector<int>({h}));
    EXPECT_EQ(world->LightDef(h)->numAreaReferences, 0);
}

// The variable is boolean, so only its reporting can be shown: 2 reads as 1.
TEST_F(RenderWorldDefsTest, BigLightsAndEntitiesArePrinted) {
    LoadRooms();
    hxRenderLightParms light;
    light.pointLight = true;
    light.origin = hxVec3(50, 0, 4);
    light.lightRadius = hxVec3(1000, 1000, 1000);
    r_showUpdates.SetBool(true);
    TestCommon().Clear();
    const int h = world->CreateLightDef(light);
    parms.callback = [](hxRenderEntityParms*, const hxRenderViewParms*) { return false; };
    parms.bounds = hxBounds(hxVec3(-600, -10, -10), hxVec3(600, 10, 10));
    world->CreateEntityDef(parms);
    world->PushEntityDefs();
    // The size is the polytope's, whose corners are cut from planes: near the radius, not on it.
    auto bigLight = [](float* x, float* y) {
        const size_t at = TestCommon().printed.find("big lightRef: ");
        return at != std::string::npos && std::sscanf(TestCommon().printed.c_str() + at, "big lightRef: %f,%f", x, y) == 2;
    };
    float x = 0, y = 0;
    ASSERT_TRUE(bigLight(&x, &y)) << TestCommon().printed;
    EXPECT_NEAR(x, 2000.0f, 0.01f);
    EXPECT_NEAR(y, 2000.0f, 0.01f);
    EXPECT_NE(TestCommon().printed.find("big entityRef: 1200.000000,20.000000\n"), std::string::npos);
    EXPECT_EQ(world->LightDef(h)->numAreaReferences, 2);

    // A point light's size is its polytope's, turned with its axis: a 1000 by 1000 light turned
    // by 45 degrees spans 1414 on x and y, its radius around the origin only 1000.
    const float c = std::sqrt(0.5f);
    const struct {
        hxVec3 radius;
        bool big;
    } cases[] = {{hxVec3(500, 500, 10), true}, {hxVec3(600, 100, 10), false}};
    for (const auto& turned : cases) {
        TestCommon().Clear();
        light.lightRadius = turned.radius;
        light.axis = hxMat3(c, c, 0, -c, c, 0, 0, 0, 1);
        world->UpdateLightDef(h, light);
        world->PushEntityDefs();
        EXPECT_EQ(bigLight(&x, &y), turned.big) << TestCommon().printed;
        if (turned.big) {
            EXPECT_NEAR(x, 1414.21f, 0.01f);
            EXPECT_NEAR(y, 1414.21f, 0.01f);
        }
        EXPECT_GE(world->LightDef(h)->numAreaReferences, 1);
    }
    r_showUpdates.SetBool(false);
}

TEST_F(RenderWorldDefsTest, EffectsNeverBeginWithoutTheManager) {
    hxRenderEffectParms effect;
    tr.pc.c_effectUpdates = 0;
    EXPECT_EQ(world->CreateEffectDef(effect, 0), -1);
    EXPECT_EQ(tr.pc.c_effectUpdates, 1);   // a start that fails is still an update
    bse_enabled.SetBool(false);
    EXPECT_EQ(world->CreateEffectDef(effect, 0), -1);
    EXPECT_TRUE(world->UpdateEffectDef(0, effect, 0));
    EXPECT_EQ(tr.pc.c_effectUpdates, 1);
    bse_enabled.SetBool(true);
    TestCommon().Clear();
    EXPECT_EQ(world->GetEffectDef(0), nullptr);
    EXPECT_EQ(TestCommon().printed, "hxRenderWorld::GetEffectDef: handle 0 [0, 1] is NULL\n");
}

// The area references' blocks go with the map that needed them.
TEST_F(RenderWorldDefsTest, FreeingTheWorldReleasesTheReferenceBlocks) {
    LoadRooms();
    for (int i = 0; i < 1100; i++) world->CreateEntityDef(parms);
    world->PushEntityDefs();
    EXPECT_GT(world->ReferenceBlockCount(), 1u);
    ASSERT_TRUE(world->InitFromMap(""));
    EXPECT_EQ(world->ReferenceBlockCount(), 0u);
    // A world loaded again takes new blocks as it needs them.
    LoadRooms();
    const int h = world->CreateEntityDef(parms);
    world->PushEntityDefs();
    EXPECT_EQ(AreasOf(h), std::vector<int>({0}));
    EXPECT_EQ(world->ReferenceBlockCount(), 1u);
}

// Interactions and the area lists they keep come from the pools of their own world, which go
// with its map: freeing one world leaves another's interactions whole.
TEST_F(RenderWorldDefsTest, EachWorldsInteractionsComeFromItsOwnPools) {
    LoadRooms();
    auto other = std::make_unique<hxRenderWorldLocal>();
    ASSERT_TRUE(other->InitFromMap("maps/rooms"));
    hxRenderLightParms lightParms;
    lightParms.pointLight = true;
    lightParms.lightRadius = hxVec3(50, 50, 50);
    lightParms.origin = hxVec3(10, 0, 0);
    struct Made {
        hxRenderWorldLocal* w;
        int entity, light;
        hxInteraction* inter;
    };
    std::vector<Made> made;
    for (hxRenderWorldLocal* w : {world.get(), other.get()}) {
        for (int i = 0; i < 2; i++) {
            Made m{w, w->CreateEntityDef(parms), w->CreateLightDef(lightParms), nullptr};
            w->PushEntityDefs();
            m.inter = hxInteraction::AllocAndLink(w->EntityDef(m.entity), w->LightDef(m.light));
            for (int area = 0; area < 2; area++) {
                hxAreaNumRef* ref = w->AreaNumberPool().Alloc();
                ref->areaNum = area;
                ref->next = m.inter->frustumAreas;
                m.inter->frustumAreas = ref;
            }
            made.push_back(m);
        }
    }
    for (const hxRenderWorldLocal* w : {world.get(), other.get()}) {
        EXPECT_EQ(w->InteractionPool().GetAllocCount(), 2);
        EXPECT_EQ(w->InteractionPool().GetTotalCount(), INTERACTIONS_PER_BLOCK);
        EXPECT_EQ(w->AreaNumberPool().GetAllocCount(), 4);
        EXPECT_EQ(w->AreaNumberPool().GetTotalCount(), 1024);
    }

    ASSERT_TRUE(world->InitFromMap(""));
    EXPECT_EQ(world->InteractionPool().GetTotalCount(), 0);
    EXPECT_EQ(world->AreaNumberPool().GetTotalCount(), 0);
    EXPECT_EQ(world->ReferenceBlockCount(), 0u);
    for (const Made& m : made) {
        if (m.w != other.get()) continue;
        hxRenderEntityLocal* def = other->EntityDef(m.entity);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->firstInteraction, m.inter);
        EXPECT_EQ(m.inter->entityDef, def);
        EXPECT_EQ(m.inter->lightDef, other->LightDef(m.light));
        ASSERT_NE(m.inter->frustumAreas, nullptr);
        EXPECT_EQ(m.inter->frustumAreas->areaNum, 1);
        ASSERT_NE(m.inter->frustumAreas->next, nullptr);
        EXPECT_EQ(m.inter->frustumAreas->next->areaNum, 0);
    }
    EXPECT_EQ(other->InteractionPool().GetAllocCount(), 2);
    EXPECT_EQ(other->AreaNumberPool().GetAllocCount(), 4);

    // Freed one by one they go back to their world's pools, which keep the blocks for the map.
    for (const Made& m : made) {
        if (m.w == other.get()) other->FreeLightDef(m.light);
    }
    EXPECT_EQ(other->InteractionPool().GetAllocCount(), 0);
    EXPECT_EQ(other->AreaNumberPool().GetAllocCount(), 0);
    EXPECT_EQ(other->InteractionPool().GetTotalCount(), INTERACTIONS_PER_BLOCK);
    ASSERT_TRUE(other->InitFromMap(""));
    EXPECT_EQ(other->InteractionPool().GetTotalCount(), 0);
    EXPECT_EQ(other->AreaNumberPool().GetTotalCount(), 0);
}

TEST_F(RenderWorldDefsTest, ANewMapFreesTheDefinitions) {
    LoadRooms();
    world->CreateEntityDef(parms);
    hxRenderLightParms light;
    world->CreateLightDef(light);
    world->PushEntityDefs();
    TestFileSystem().Put("maps/rooms.proc", kTwoRooms, 9);
    ASSERT_TRUE(world->InitFromMap("maps/rooms"));
    EXPECT_EQ(world->NumEntityDefs(), 2);   // the two area models' entities
    EXPECT_EQ(world->NumLightDefs(), 0);
    EXPECT_EQ(world->ActiveAreaReferences(), 2);
}

TEST_F(RenderWorldDefsTest, TheLightRecordReadsBackEveryStoredField) {
    hxRenderLightParms light;
    light.axis = hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    light.origin = hxVec3(1, 2, 3);
    light.suppressInViewId = 4;
    light.allowInViewId = 5;
    light.detailLevel = 0.25f;
    light.noShadows = true;
    light.parallel = true;
    light.lightRadius = hxVec3(100, 200, 300);
    light.end = hxVec3(-7, 8, 9);
    light.prelightModel = modelA;
    light.lightId = 42;
    light.material = decls.FindMaterial("lights/round", true);
    for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) light.shaderParms[i] = 0.5f * float(i);
    light.soundEmitter = -1;
    light.noDynamicShadows = true;   // not stored
    {
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting("demos/light.demo"));
        world->SaveRenderLightToFile(&out, light);
        out.Close();
    }
    hxDemoFile in;
    ASSERT_TRUE(in.OpenForReading("demos/light.demo"));
    hxRenderLightParms back;
    back.noDynamicShadows = false;
    world->LoadRenderLightFromFile(&in, back);
    EXPECT_EQ(back.axis, light.axis);
    EXPECT_EQ(back.origin, light.origin);
    EXPECT_EQ(back.suppressInViewId, 4);
    EXPECT_EQ(back.allowInViewId, 5);
    EXPECT_EQ(back.detailLevel, 0.25f);
    EXPECT_TRUE(back.noShadows);
    EXPECT_FALSE(back.noSpecular);
    EXPECT_TRUE(back.parallel);
    EXPECT_EQ(back.lightRadius, light.lightRadius);
    EXPECT_EQ(back.end, light.end);
    EXPECT_EQ(back.lightId, 42);
    ASSERT_NE(back.prelightModel, nullptr);
    EXPECT_STREQ(back.prelightModel->Name(), "models/a");
    EXPECT_EQ(back.material, light.material);
    EXPECT_EQ(back.shaderParms[11], 5.5f);
    EXPECT_EQ(back.soundEmitter, -1);
    EXPECT_FALSE(back.noDynamicShadows);
}

}  // namespace

namespace {

TEST_F(RenderWorldDefsTest, ThePointLightProjectionScalesByTheRadius) {
    hxRenderLightLocal light;
    light.parms.pointLight = true;
    light.parms.lightRadius = hxVec3(100, 200, 300);
    light.DeriveData();
    const float expected[4][4] = {{0.005f, 0, 0, 0.5f}, {0, 0.0025f, 0, 0.5f}, {0, 0, 0, 1}, {0, 0, 0.0016666667f, 0.5f}};
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(light.lightProjection[i][k], expected[i][k]) << i << " " << k;
    }
    // Its bounding planes face out of the box of the radius.
    EXPECT_NEAR(light.frustum[0].Distance(hxVec3(-101, 0, 0)), 1.0f, 1e-3f);
    EXPECT_NEAR(light.frustum[5].Distance(hxVec3(0, 0, 301)), 1.0f, 1e-3f);
    EXPECT_LT(light.frustum[0].Distance(hxVec3(0, 0, 0)), 0.0f);
}

TEST_F(RenderWorldDefsTest, WhereALightShinesFrom) {
    hxRenderLightLocal parallel;
    parallel.parms.pointLight = true;
    parallel.parms.parallel = true;
    parallel.parms.lightRadius = hxVec3(10, 10, 10);
    parallel.parms.origin = hxVec3(1, 2, 3);
    parallel.DeriveData();
    hxVec3 origin;
    parallel.GetGlobalLightOrigin(origin);
    EXPECT_EQ(origin, hxVec3(1, 2, 100003));
    // A centre is turned with the light's axis.
    hxRenderLightLocal turned;
    turned.parms.pointLight = true;
    turned.parms.lightRadius = hxVec3(10, 10, 10);
    turned.parms.axis = hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    turned.parms.lightCenter = hxVec3(5, 0, 0);
    turned.DeriveData();
    turned.GetGlobalLightOrigin(origin);
    EXPECT_EQ(origin, hxVec3(0, 5, 0));
    // A projected light whose end is its start has no falloff direction.
    hxPlane planes[4];
    R_BuildLightProjection(hxVec3(0, 0, 0), hxVec3(0, 0, -100), hxVec3(50, 0, 0), hxVec3(0, 50, 0), hxVec3(0, 0, -10),
                           hxVec3(0, 0, -10), planes);
    EXPECT_EQ(planes[3].Normal(), hxVec3(0, 0, 0));
}

// A light with a precomputed shadow model reaches only the rooms its volume sees through the
// portals; without the flow (or without a shadow model) its box references every room it covers.
TEST_F(RenderWorldDefsTest, ALightFlowsOnlyThroughThePortalsItSees) {
    TestFileSystem().Put("maps/row.proc", kRowOfRooms);
    ASSERT_TRUE(world->InitFromMap("maps/row"));
    ASSERT_EQ(world->NumAreas(), 3);
    hxRenderLightParms light;
    light.pointLight = true;
    light.origin = hxVec3(50, 50, 50);
    light.lightRadius = hxVec3(400, 400, 400);
    decls.Define("lights/shadowing", "{ forceShadows { map _white } }");
    light.material = decls.FindMaterial("lights/shadowing", true);
    ASSERT_TRUE(light.material->CastsShadows());
    const auto areasOf = [&](int h) {
        std::vector<int> areas;
        for (const hxAreaReference* r = world->LightDef(h)->references; r != nullptr; r = r->ownerNext) {
            areas.push_back(r->area->areaNum);
        }
        std::sort(areas.begin(), areas.end());
        return areas;
    };
    const struct {
        const char* what;
        bool shadowModel;
        bool flow;
        std::vector<int> areas;
    } cases[] = {
        {"flowed", true, true, {0, 1}},
        {"flow switched off", true, false, {0, 1, 2}},
        {"no shadow model", false, true, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        r_useLightPortalFlow.SetBool(c.flow);
        light.prelightModel = c.shadowModel ? modelA : nullptr;
        const int h = world->CreateLightDef(light);
        world->PushEntityDefs();
        EXPECT_EQ(areasOf(h), c.areas) << c.what;
        EXPECT_EQ(world->LightDef(h)->numAreaReferences, static_cast<int>(c.areas.size())) << c.what;
        world->FreeLightDef(h);
    }
    r_useLightPortalFlow.SetBool(true);
}

// The load-time pass makes every light's interactions at once, once OpenGL runs, and from then on
// an entity that asks for no dynamic interactions gets none.
TEST_F(RenderWorldDefsTest, AllInteractionsAreMadeOnceTheMapIsLoaded) {
    LoadRooms();
    hxRenderLightParms light;
    light.pointLight = true;
    light.origin = hxVec3(20, 0, 4);
    light.lightRadius = hxVec3(100, 100, 100);
    const int l = world->CreateLightDef(light);
    const int lit = world->CreateEntityDef(parms);
    world->PushEntityDefs();
    world->LightDef(l)->DeriveData();
    TestCommon().Clear();
    const bool wasInitialized = glConfig.isInitialized;
    glConfig.isInitialized = false;
    world->GenerateAllInteractions();
    EXPECT_FALSE(world->GenerateAllInteractionsCalled());
    EXPECT_EQ(world->EntityDef(lit)->firstInteraction, nullptr);
    EXPECT_EQ(TestCommon().printed.find("GenerateAllInteractions"), std::string::npos);

    glConfig.isInitialized = true;
    world->GenerateAllInteractions();
    EXPECT_TRUE(world->GenerateAllInteractionsCalled());
    ASSERT_NE(world->EntityDef(lit)->firstInteraction, nullptr);
    EXPECT_EQ(world->EntityDef(lit)->firstInteraction->lightDef, world->LightDef(l));
    EXPECT_NE(TestCommon().printed.find("hxRenderWorld::GenerateAllInteractions, msec = "), std::string::npos);
    EXPECT_NE(TestCommon().printed.find(", staticAllocCount = 0.\n"), std::string::npos);

    hxRenderEntityParms still = parms;
    still.noDynamicInteractions = true;
    const int late = world->CreateEntityDef(still);
    const int dynamic = world->CreateEntityDef(parms);
    world->PushEntityDefs();
    R_CreateLightInteractions(world->LightDef(l));
    EXPECT_EQ(world->EntityDef(late)->firstInteraction, nullptr);
    EXPECT_NE(world->EntityDef(dynamic)->firstInteraction, nullptr);
    glConfig.isInitialized = wasInitialized;
}

// The render system's light projection is the six world planes the light's derived data holds.
TEST_F(RenderWorldDefsTest, TheLightProjectionOfTheRenderSystemIsTheLightsFrustum) {
    hxRenderLightParms parms;
    parms.pointLight = false;
    parms.origin = hxVec3(10, 20, 30);
    parms.target = hxVec3(0, 0, -100);
    parms.right = hxVec3(50, 0, 0);
    parms.up = hxVec3(0, 50, 0);
    parms.end = hxVec3(0, 0, -100);
    hxRenderLightLocal light;
    light.parms = parms;
    light.DeriveData();
    hxPlane planes[6];
    tr.ComputeLightProjection(parms, planes);
    for (int i = 0; i < 6; i++) {
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(planes[i][k], light.frustum[i][k]) << i << " " << k;
    }
    // The point straight below the light, half way down, is inside all six.
    for (const hxPlane& p : planes) EXPECT_LT(p.Distance(hxVec3(10, 20, -20)), 0.0f);
}

TEST_F(RenderWorldDefsTest, AStoredRenderViewBecomesThePrimaryOne) {
    hxRenderViewParms view;
    view.time = 4321;
    view.viewOrigin = hxVec3(1, 2, 3);
    world->StoreRenderView(&view);
    EXPECT_EQ(tr.primaryRenderView.time, 4321);
    EXPECT_EQ(tr.primaryRenderView.viewOrigin, hxVec3(1, 2, 3));
    world->StoreRenderView(nullptr);
    EXPECT_EQ(tr.primaryRenderView.time, 4321);
}

}  // namespace

namespace {

// A world the render system keeps frees every model of its map when it goes, each taken from the
// manager; freeing one must not disturb the world's walk over the others.
TEST_F(RenderWorldDefsTest, AWorldOfTheRenderSystemFreesAllItsAreaModels) {
    TestFileSystem().Put("maps/row.proc", kRowOfRooms);
    auto* kept = static_cast<hxRenderWorldLocal*>(tr.CreateRenderWorld());
    ASSERT_TRUE(kept->InitFromMap("maps/row"));
    ASSERT_EQ(kept->LocalModels().size(), 3u);
    std::vector<const hxRenderModel*> models(kept->LocalModels().begin(), kept->LocalModels().end());
    for (const hxRenderModel* m : models) EXPECT_TRUE(renderModelManager->ContainsModel(const_cast<hxRenderModel*>(m)));
    tr.DestroyRenderWorld(kept);
    for (const char* name : {"_area0", "_area1", "_area2"}) {
        EXPECT_EQ(renderModelManager->LookupModelNoDefault(name), nullptr) << name;
    }
}

}  // namespace
