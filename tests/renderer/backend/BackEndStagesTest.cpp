// Stage texturing and interaction set-up: translation wrapping, light scales, the image
// substitutions of a submitted interaction and the split of a material into interactions.
#include "renderer/backend/BackEndStages.h"
#include "tests/renderer/image/MaterialTestSupport.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/image/Image.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how the back end turns material stages into texture matrices, light scales and
// interactions. The set-up functions run on small hand-built views, lights and surfaces, and the
// interaction tests pass Record as the draw callback, so what would be drawn lands in seen. The
// fixture points the global backEnd at its own view and empties seen before a test starts.
// Evaluated registers are handed over as raw pointers into vectors, so those vectors have to stay
// alive until the back end call has returned.
struct hxSeen {
    hxImage* bump;
    hxImage* diffuse;
    hxImage* specular;
    hxVec4 diffuseColor;
};
std::vector<hxSeen> seen;
// Copies the images and the colour out at once, so an entry stays valid whatever happens to din
// after the callback returns.
void Record(const hxDrawInteraction* din) {
    seen.push_back({din->bumpImage, din->diffuseImage, din->specularImage, din->diffuseColor});
}

class BackEndStagesTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        seen.clear();
        // The global state keeps a pointer into this fixture, which is why TearDown sets it back
        // to null.
        backEnd.viewDef = &view;
        backEnd.lightScale = 1.0f;
        backEnd.currentSpace = nullptr;
        // Builds an identity matrix: elements 0, 5, 10 and 15 are the diagonal. With it the
        // surface's own space and the world coincide.
        for (float& m : space.modelMatrix) m = 0.0f;
        space.modelMatrix[0] = space.modelMatrix[5] = space.modelMatrix[10] = space.modelMatrix[15] = 1.0f;
    }
    void TearDown() override {
        backEnd.viewDef = nullptr;
        backEnd.vLight = nullptr;
        for (const char* name : {"r_skipBump", "r_skipDiffuse", "r_lightScale"}) {
            // The third character tells the names apart: it is 'l' in r_lightScale, which goes
            // back to 2, and 's' in the two skip variables, which go back to 0.
            hxRealCVars::Set(name, name[2] == 'l' ? "2" : "0");
        }
        MaterialFixture::TearDown();
    }

    hxViewDef view;
    hxViewEntity space;
};

TEST_F(BackEndStagesTest, LargeTranslationsLoseTheirIntegerPart) {
    // A value from -40 to 39.9 passes through whole, while 41.3 keeps only 0.3. The sign survives,
    // so -41.3 gives -0.3 and not 0.7.
    const float cases[][2] = {{41.3f, 0.3f}, {-41.3f, -0.3f}, {39.9f, 39.9f}, {-40.0f, -40.0f}, {0.5f, 0.5f}};
    for (const auto& c : cases) EXPECT_NEAR(RB_WrapStageTranslation(c[0]), c[1], 1e-5f) << c[0];

    hxMaterialStage stage;
    stage.hasMatrix = true;
    const float registers[6] = {2.0f, 0.5f, 41.3f, 0.25f, 3.0f, -41.3f};
    // The stage matrix holds register indexes, not values: entry [0][2] is 2, which selects
    // registers[2], the translation 41.3.
    stage.matrix[0][0] = 0;
    stage.matrix[0][1] = 1;
    stage.matrix[0][2] = 2;
    stage.matrix[1][0] = 3;
    stage.matrix[1][1] = 4;
    stage.matrix[1][2] = 5;
    float m[16];
    RB_StageTextureMatrix(registers, &stage, m);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    // The GL matrix is stored by columns, so the second entry of the first row is m[4] and the
    // translations of the two rows are m[12] and m[13].
    EXPECT_FLOAT_EQ(m[4], 0.5f);
    EXPECT_NEAR(m[12], 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(m[5], 3.0f);
    EXPECT_NEAR(m[13], -0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    hxImage* image = nullptr;
    hxVec4 rows[2];
    RB_SetInteractionStage(&stage, registers, &image, rows, nullptr);
    // The interaction rows hold the translation in w and wrap it the same way, 41.3 to 0.3. The z
    // component stays 0.
    EXPECT_NEAR(rows[0].w, 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(rows[1].y, 3.0f);
    EXPECT_FLOAT_EQ(rows[1].z, 0.0f);
}

TEST_F(BackEndStagesTest, LightScaleAndOverbrightFollowTheBrightestLight) {
    // The light's colour comes from parms 0 to 2, so the values given to Evaluate below set its
    // brightness for each case.
    const hxMaterial* light = Parse("{\n{\nmap textures/a.tga\nred parm0\ngreen parm1\nblue parm2\n}\n}", "lights/l");
    // With a light scale of 2 and a limit of 1, red 0.5 reaches 1 and fits, so nothing changes.
    // Red 3 reaches 6, so the scale drops to 2 / 6 and the overbright factor becomes 6; their
    // product is 2 in both cases.
    const struct {
        float red;
        float scale;
        float overBright;
    } cases[] = {{0.5f, 2.0f, 1.0f}, {3.0f, 2.0f / 6.0f, 6.0f}};
    const float savedMaximum = tr.backEndRendererMaxLight;
    tr.backEndRendererMaxLight = 1.0f;   // the older paths' limit
    for (const auto& c : cases) {
        SCOPED_TRACE(c.red);
        const std::vector<float> regs = Evaluate(light, 0.0f, {c.red, 0.1f, 0.1f, 1.0f});
        hxDrawSurf chain;
        hxViewLight vl;
        vl.lightShader = light;
        vl.shaderRegisters = regs.data();
        vl.localInteractions = &chain;
        view.viewLights = &vl;
        RB_ComputeLightScale();
        EXPECT_FLOAT_EQ(backEnd.lightScale, c.scale);
        EXPECT_FLOAT_EQ(backEnd.overBright, c.overBright);
        EXPECT_FLOAT_EQ(backEnd.pc.maxLightValue, std::max(1.0f, 2.0f * c.red));
        // vl, chain and regs end with this pass of the loop, so the view must not go on pointing
        // at them.
        view.viewLights = nullptr;
    }
    tr.backEndRendererMaxLight = savedMaximum;
}

TEST_F(BackEndStagesTest, SubmittedInteractionsTakeTheSubstituteImages) {
    hxImage* black = imageManager->BlackImage();
    hxImage* flat = imageManager->FlatNormalImage();
    hxImage* some = imageManager->WhiteImage();
    hxDrawInteraction din;
    din.diffuseColor = hxVec4(1, 1, 1, 1);
    RB_SubmitInteraction(&din, Record);   // no bump image: nothing
    EXPECT_TRUE(seen.empty());

    // The same image goes into all three slots, so a different image in seen can only be a
    // substitution.
    din.bumpImage = some;
    din.diffuseImage = some;
    din.specularImage = some;
    din.specularColor = hxVec4(1, 1, 1, 1);
    din.ambientLight = 1;
    hxRealCVars::Set("r_skipBump", "1");
    RB_SubmitInteraction(&din, Record);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bump, flat);
    EXPECT_EQ(seen[0].specular, black);   // an ambient light has no specular
    EXPECT_EQ(seen[0].diffuse, some);

    // Black diffuse and black specular leave nothing to draw.
    hxRealCVars::Set("r_skipDiffuse", "1");
    RB_SubmitInteraction(&din, Record);
    // Still one entry from the earlier call: the second submission never reached Record.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(BackEndStagesTest, ABumpAndTwoDiffuseStagesMakeTwoInteractions) {
    Load("lights/l\n{\n{\nmap textures/a.tga\nred 0.5\ngreen 0.5\nblue 0.5\n}\n}\n"
         "textures/s\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\ndiffusemap textures/d2.tga\n}\n");
    const hxMaterial* light = declManagerLocal.FindMaterial("lights/l", false);
    const hxMaterial* surface = declManagerLocal.FindMaterial("textures/s", false);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(surface, nullptr);
    // Stage 0 is the bump map, stages 1 and 2 are the diffuse maps; the image checks below depend
    // on this order.
    ASSERT_EQ(surface->GetNumStages(), 3);
    const std::vector<float> lightRegs = Evaluate(light);
    const std::vector<float> surfRegs = Evaluate(surface);

    hxViewLight vl;
    vl.lightShader = light;
    vl.shaderRegisters = lightRegs.data();
    backEnd.vLight = &vl;
    // An empty block is enough here: it gives the surface a non-null ambient cache handle, and
    // Record draws nothing from it.
    vertCache_t block{};
    hxTriangleSurface tri{};
    tri.ambientCache = &block;
    hxDrawSurf ds;
    ds.geo = &tri;
    ds.space = &space;
    ds.material = surface;
    ds.shaderRegisters = surfRegs.data();
    // Set by hand, because this test does not call RB_ComputeLightScale.
    backEnd.lightScale = 2.0f;
    {
        hxRecordingGLScope gl;
        RB_BuildSurfaceInteractions(&ds, Record);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bump, surface->GetStage(0)->image);
    EXPECT_EQ(seen[0].diffuse, surface->GetStage(1)->image);
    // The second diffuse stage starts an interaction of its own but keeps the bump map already
    // set.
    EXPECT_EQ(seen[1].bump, surface->GetStage(0)->image);
    EXPECT_EQ(seen[1].diffuse, surface->GetStage(2)->image);
    EXPECT_NE(seen[0].diffuse, seen[1].diffuse);
    // Stage colour 1 times the light colour 0.5 times the light scale 2.
    EXPECT_FLOAT_EQ(seen[0].diffuseColor.x, 1.0f);

    hxRealCVars::Set("r_skipInteractions", "1");
    seen.clear();
    {
        hxRecordingGLScope gl;
        RB_BuildSurfaceInteractions(&ds, Record);
    }
    EXPECT_TRUE(seen.empty());
    // TearDown does not reset this variable, so the test has to.
    hxRealCVars::Set("r_skipInteractions", "0");
}

}  // namespace

// The fixed-function stage set-up points a sky stage's coordinates at the sky directions the
// front end cached for the surface (3 floats, tightly packed), and the finish points them back
// at the vertices' 2-float coordinates.
TEST_F(BackEndStagesTest, SkyStagesTakeTheSurfacesCachedDirections) {
    // Three directions of three floats, one for each vertex.
    std::vector<float> directions(9, 1.0f);
    vertCache_t skyBlock{};
    skyBlock.memory = reinterpret_cast<uint8_t*>(directions.data());
    skyBlock.state = 2;
    std::vector<hxDrawVert> verts(3);
    vertCache_t ambientBlock{};
    ambientBlock.memory = reinterpret_cast<uint8_t*>(verts.data());
    ambientBlock.state = 2;
    hxTriangleSurface tri{};
    tri.numVerts = 3;
    tri.verts = verts.data();
    tri.ambientCache = &ambientBlock;
    hxDrawSurf surf;
    surf.geo = &tri;
    surf.texGenCache = &skyBlock;
    hxRecordingGLScope gl;
    for (const int texgen : {TG_SKYBOX_CUBE, TG_WOBBLESKY_CUBE}) {
        SCOPED_TRACE(texgen);
        hxMaterialStage stage;
        stage.texgen = texgen;
        // Cleared before each half, so the set-up and the finish are each checked for exactly one
        // pointer call.
        hxRecordingGLScope::Clear();
        RB_PrepareStageTexturing(&stage, &surf, nullptr);
        // Three components of GL_FLOAT (5126) with stride 0, which means tightly packed. The
        // address is recorded only as p, so the layout is what is compared.
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glTexCoordPointer"), std::vector<std::string>{"glTexCoordPointer 3 5126 0 p"});
        hxRecordingGLScope::Clear();
        RB_FinishStageTexturing(&stage, &surf);
        // The stride is now a whole vertex, since these coordinates sit inside the hxDrawVert
        // array.
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glTexCoordPointer"),
                  std::vector<std::string>{"glTexCoordPointer 2 5126 " + std::to_string(sizeof(hxDrawVert)) + " p"});
    }
}
