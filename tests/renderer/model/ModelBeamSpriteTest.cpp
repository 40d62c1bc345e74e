// The beam and sprite models: quads shaped and coloured by the entity's shader parameters.
#include "renderer/model/ModelLocal.h"

#include "renderer/RenderDefs.h"
#include "renderer/backend/BackEnd.h"
#include "tests/renderer/model/ModelTestSupport.h"

namespace {

class ModelBeamSpriteTest : public ModelTest {};

TEST_F(ModelBeamSpriteTest, ABeamFacesTheViewerAndItsBoundsHoldTheOrigin) {
    hxRenderModelBeam beam;
    beam.StartEmpty("_BEAM");
    hxRenderEntityParms ent;
    ent.shaderParms[0] = 1.0f;
    ent.shaderParms[1] = 0.5f;
    ent.shaderParms[8] = 100.0f;
    ent.shaderParms[11] = 4.0f;
    const hxBounds b = beam.GetBounds(&ent);
    EXPECT_EQ(b[0], hxVec3(-2, -2, -2));
    EXPECT_EQ(b[1], hxVec3(102, 2, 2));
    EXPECT_EQ(beam.GetBounds(nullptr)[1], hxVec3(8, 8, 8));
    EXPECT_EQ(beam.InstantiateDynamicModel(&ent, nullptr, nullptr, 0), nullptr);

    hxViewDef view;
    view.viewOrigin[2] = 50.0f;   // above the beam's middle
    hxRenderModel* snapshot = beam.InstantiateDynamicModel(&ent, &view, nullptr, 0);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_STREQ(snapshot->Name(), "_beam_Snapshot_");
    const hxTriangleSurface* tri = snapshot->SurfaceAt(0)->geometry;
    ASSERT_EQ(tri->numVerts, 4);
    // t x (t/2 - v) is along y; four units wide with parameter 11 at 4
    EXPECT_NEAR(tri->verts[0].position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(tri->verts[3].position.x, 100.0f, 1e-5f);
    EXPECT_NEAR(tri->verts[3].position.y, -2.0f, 1e-5f);
    EXPECT_EQ(tri->verts[2].color[0], 255);
    EXPECT_EQ(tri->verts[2].color[1], 128);   // 127.5 rounds to even
    EXPECT_EQ(tri->indexes[1], 2);
    delete snapshot;

    // the viewer on the beam's line: a quad of no width, nothing divided by zero
    view.viewOrigin[0] = 50.0f;
    view.viewOrigin[2] = 0.0f;
    snapshot = beam.InstantiateDynamicModel(&ent, &view, nullptr, 0);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->SurfaceAt(0)->geometry->verts[0].position, hxVec3(0, 0, 0));
    delete snapshot;
}

TEST_F(ModelBeamSpriteTest, ASpriteSpansItsWidthAndHeightAndReusesItsSnapshot) {
    hxRenderModelSprite sprite;
    sprite.StartEmpty("_SPRITE");
    hxRenderEntityParms ent;
    ent.shaderParms[8] = 10.0f;
    ent.shaderParms[9] = 4.0f;
    EXPECT_EQ(sprite.GetBounds(&ent)[1], hxVec3(5, 5, 5));
    hxViewDef view;
    hxRenderModel* snapshot = sprite.InstantiateDynamicModel(&ent, &view, nullptr, 0);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_STREQ(snapshot->Name(), "_sprite_Snapshot_");
    const hxBounds b = snapshot->GetBounds(nullptr);
    EXPECT_EQ(b[0], hxVec3(0, -5, -2));
    EXPECT_EQ(b[1], hxVec3(0, 5, 2));
    EXPECT_EQ(snapshot->SurfaceAt(0)->geometry->verts[0].normal, hxVec3(1, 0, 0));
    EXPECT_EQ(sprite.InstantiateDynamicModel(&ent, &view, snapshot, 0), snapshot);
    delete snapshot;
}

}  // namespace
