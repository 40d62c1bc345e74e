// The definition objects: what their constructors set and what the effect's destructor frees.
#include "framework/decl/DeclManager.h"
#include "renderer/world/RenderDefs.h"
#include "tests/support/TestDeclManager.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderDefsTest, ConstructorsStartFromTheirDocumentedValues) {
    hxRenderEntityLocal entity;
    EXPECT_EQ(entity.GetIndex(), 0);
    EXPECT_EQ(entity.world, nullptr);
    // The matrix starts as all zeros, not as identity, so it is unusable until it has been built.
    for (float value : entity.modelMatrix) EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(entity.referenceBounds[0], hxBounds::ZERO[0]);
    EXPECT_EQ(entity.referenceBounds[1], hxBounds::ZERO[1]);

    hxRenderLightLocal light;
    EXPECT_EQ(light.GetParms()->detailLevel, 10.0f);
    // Starts with non-zero values so that the check can tell a written zero from an untouched
    // argument.
    hxVec3 origin(1.0f, 2.0f, 3.0f);
    light.GetGlobalLightOrigin(origin);
    EXPECT_EQ(origin, hxVec3::ZERO);
    EXPECT_EQ(light.GetAreaReferenceCount(), 0);
    // Compares addresses: GetParms gives the light's own parms, not a copy.
    EXPECT_EQ(light.GetParms(), &light.parms);

    wzRenderEffectLocal effect;
    EXPECT_EQ(effect.GetIndex(), 0);
    EXPECT_EQ(effect.state, nullptr);
}

TEST(RenderDefsTest, TheLightsDerivedOriginFollowsItsParmsUntilFreed) {
    // The light resolves its default material.
    hxTestDeclManager decls;
    hxDeclManager* saved = declManager;
    // Must be in place before DeriveData looks up the material, and is put back at the end because
    // decls is local to this test.
    declManager = &decls;
    hxRenderLightLocal light;
    light.parms.origin = hxVec3(4.0f, 5.0f, 6.0f);
    // Set by hand to tell the two calls apart: FreeDerivedData(true) keeps the 3, while false
    // resets it to 0. The material stays set after both.
    light.areaReferenceCount = 3;
    light.DeriveData();
    hxVec3 origin;
    light.GetGlobalLightOrigin(origin);
    EXPECT_EQ(origin, hxVec3(4.0f, 5.0f, 6.0f));
    light.FreeDerivedData(true);
    EXPECT_EQ(light.GetAreaReferenceCount(), 3);
    light.FreeDerivedData(false);
    EXPECT_EQ(light.GetAreaReferenceCount(), 0);
    EXPECT_NE(light.lightShader, nullptr);
    declManager = saved;
}

TEST(RenderDefsTest, AnEffectDeletesTheStateItOwns) {
    // Static because a local struct's destructor cannot use an automatic variable; it is therefore
    // reset below for repeated runs.
    static int deleted = 0;
    struct CountedState : wzRenderEffectLocal::hxEffectState {
        ~CountedState() override { deleted++; }
    };
    deleted = 0;
    {
        wzRenderEffectLocal effect;
        effect.state = new CountedState;
    }
    EXPECT_EQ(deleted, 1);
    wzRenderEffectLocal freed;
    freed.state = new CountedState;
    freed.FreeRenderEffect();
    EXPECT_EQ(deleted, 2);
    // The null pointer keeps the effect's destructor from deleting the state a second time.
    EXPECT_EQ(freed.state, nullptr);
}

}  // namespace
