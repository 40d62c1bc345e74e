// Skinned MD5W meshes on the GPU: an instance drawn through its batches by the depth programs
// covers the pixels its CPU-posed copy covers, for a bent strip whose vertexes blend two joints;
// a posed biped's shadow volumes mark the stencil as the same volumes extruded on the CPU.
#include "renderer/backend/DrawSkinned.h"

#include "renderer/RenderDefs.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/model/PrimBatch.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/VertexBuffer.h"
#include "renderer/model/VertexLayout.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
#include "tests/renderer/backend/GLProgramText.h"
#include "tests/support/TestFileSystem.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A strip of columns x rows vertexes from x -0.8 to 0.8 (clip space), blending joint "root" at
// the origin into joint "tip" at x 0.5 as x grows; format is the vertex format's text.
std::string Strip(const char* format, bool weights) {
    const int columns = 9;
    std::string rows, indexes;
    int count = 0;
    for (int c = 0; c < columns; c++) {
        // Columns lie 0.2 apart: column 0 is at x -0.8, column 4 at 0 and column 8 at 0.8, while t
        // runs over the same columns from 0 to 1 in steps of 1/8.
        const float x = -0.8f + 1.6f * static_cast<float>(c) / (columns - 1);
        const float t = static_cast<float>(c) / (columns - 1);
        for (float y : {-0.3f, 0.3f}) {
            std::ostringstream row;
            // Blend-index word 256: local joints 0 and 1; the rigid form follows joint 1 past the middle.
            row << x << " " << y << " 0 ";
            // The two joint weights sum to 1, so the third stays 0 and nothing is left for a
            // fourth joint. Column 2 has t 0.25 and writes "256 0.75 0.25 0". In the rigid form
            // column 4, at t 0.5 exactly, still follows joint 0; columns 5 to 8 follow joint 1.
            if (weights) row << "256 " << 1.0f - t << " " << t << " 0";
            else row << (t > 0.5f ? 1 : 0);
            rows += "\t\t\t" + row.str() + "\n";
            count++;
        }
    }
    int triangles = 0;
    for (int c = 0; c + 1 < columns; c++) {
        // Column c owns vertex 2c at y -0.3 and 2c + 1 at y 0.3, in the order the loop above wrote
        // them. Each gap between columns becomes two triangles of the same winding: the first
        // gives 0 2 1 and 1 2 3.
        const int a = 2 * c;
        indexes += "\t\t\t" + std::to_string(a) + " " + std::to_string(a + 2) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + 1) + " " + std::to_string(a + 2) + " " + std::to_string(a + 3) + "\n";
        triangles += 2;
    }
    // For 9 columns these are 18 vertexes, 48 indexes and 16 triangles. The text carries the
    // counts ahead of the data, so they are taken from what the loops really wrote.
    const std::string n = std::to_string(count), m = std::to_string(3 * triangles), t = std::to_string(triangles);
    // The one batch lists both joints under Transform, so local joints 0 and 1 are the model's
    // joints 0 and 1. Silhouette trace and drawing name the same buffers and the same ranges,
    // which lets one set of vertexes serve both.
    return "MD5WVersion 1\n"
           "Joint[ 2 ]\n{\n\t\"root\" -1  0 0 0  0 0 0\n\t\"tip\" 0  0.5 0 0  0 0 0\n}\n"
           "VertexBuffer[ 1 ]\n{\n\tVertexBuffer\n\t{\n\t\tVertexFormat { " + std::string(format) +
           " }\n\t\tSystemMemory\n\t\tVideoMemory\n\t\tVertex[ " + n + " ]\n\t\t{\n" + rows +
           "\t\t}\n\t}\n}\n"
           "IndexBuffer[ 1 ]\n{\n\tIndexBuffer\n\t{\n\t\tSystemMemory\n\t\tVideoMemory\n\t\tIndex[ " + m +
           " ]\n\t\t{\n" + indexes + "\t\t}\n\t}\n}\n"
           "Mesh[ 1 ]\n{\n\tMesh\n\t{\n\t\tMaterial \"textures/solid\"\n\t\tSilTraceBuffers 0 0\n\t\tDrawBuffers 0 0\n"
           "\t\tPrimBatch[ 1 ]\n\t\t{\n\t\t\tPrimBatch\n\t\t\t{\n\t\t\t\tTransform[ 2 ]\n\t\t\t\t{\n\t\t\t\t\t0\n"
           "\t\t\t\t\t1\n\t\t\t\t}\n\t\t\t\tSilTraceIndexedTriList 0 " + n + " 0 " + t +
           "\n\t\t\t\tDrawIndexedTriList 0 " + n + " 0 " + t + "\n\t\t\t}\n\t\t}\n\t}\n}\n"
           "Bounds -1 -1 -1  1 1 1\n";
}

// Builds a joint matrix that turns about z, with the joint's place as its translation. All nine
// rotation entries and the translation are written, so nothing rests on what a default hxJointMat
// holds.
hxJointMat Turned(float degrees, const hxVec3& at) {
    const float r = degrees * 3.14159265358979f / 180.0f;
    hxJointMat m;
    const float rows[3][3] = {{std::cos(r), -std::sin(r), 0}, {std::sin(r), std::cos(r), 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) m(i, k) = rows[i][k];
    m.SetTranslation(at);
    return m;
}

// Loads the depth programs and sets a plain GL state in which a drawing shows up as red pixels,
// and reads those pixels back. The shadow test starts from this state too, then replaces the view
// and projection and switches to the stencil.
class SkinnedMeshReadBackTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // again for vertex programs or buffer objects.
        ASSERT_TRUE(glConfig.ARBVertexProgramAvailable);
        // A new context has every array off, whatever an earlier suite left in the cache.
        backEnd.glState.arrayBits = 0;
        ASSERT_NE(qgl.qglGenBuffersARB, nullptr);
        const char* forms[3] = {"4", "1", ""};
        for (int i = 0; i < 3; i++) {
            const std::string text = GLProgramText(std::string("md5wSimple") + forms[i] + ".vp");
            ASSERT_FALSE(text.empty());
            // Numbers 24, 25 and 26 receive md5wSimple4, md5wSimple1 and md5wSimple.
            // RB_ARB2_DrawSkinnedDepth is told no program by the tests, so numbers and order here
            // must agree with those it binds.
            qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(24 + i));
            qgl.qglProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                                    static_cast<GLsizei>(text.size()), text.data());
        }
        // Positions are clip coordinates: identity model-view and projection.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(space.modelViewMatrix, identity, sizeof(identity));
        std::memcpy(space.modelMatrix, identity, sizeof(identity));
        std::memcpy(backEnd.projectionMatrix, identity, sizeof(identity));
        qgl.qglViewport(0, 0, 640, 480);
        // The CPU copies are drawn by direct GL calls that see neither space nor backEnd, so GL's
        // own matrices must hold the same transforms or the two images could not be compared.
        qgl.qglMatrixMode(GL_PROJECTION);
        qgl.qglLoadIdentity();
        qgl.qglMatrixMode(GL_MODELVIEW);
        qgl.qglLoadIdentity();
        // With depth test and culling off, a triangle counts whichever way it faces and whatever
        // it overlaps; with blending and texturing off, the red arrives in the buffer unchanged.
        qgl.qglDisable(GL_DEPTH_TEST);
        qgl.qglDisable(GL_CULL_FACE);
        qgl.qglDisable(GL_STENCIL_TEST);
        qgl.qglDisable(GL_BLEND);
        qgl.qglDisable(GL_TEXTURE_2D);
        qgl.qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // The pixels the drawing covers (red above half).
    std::vector<bool> Covered() {
        qgl.qglFinish();
        std::vector<uint8_t> rgba(640 * 480 * 4);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<bool> covered(640 * 480);
        // Byte 4 * i is the red of pixel i, counted along rows of 640 from the bottom left. Drawn
        // red reads 255 and the cleared background 0, so the threshold has wide room on both
        // sides.
        for (size_t i = 0; i < covered.size(); i++) covered[i] = rgba[4 * i] > 128;
        return covered;
    }
    void Clear() {
        qgl.qglClearColor(0, 0, 0, 1);
        qgl.qglClear(GL_COLOR_BUFFER_BIT);
    }
    // Draw surfaces keep a pointer to this, so it is a member that outlives them. Its model matrix
    // stays identity in both tests; the shadow test changes only the model-view matrix.
    hxViewEntity space;
};

}  // namespace

// Draws each strip three times, posed by the GPU, posed by the CPU and unposed, and compares the
// covered pixels. The third image proves that the pose moves enough pixels for the comparison to
// mean something.
TEST_F(SkinnedMeshReadBackTest, GpuSkinningCoversThePixelsOfTheCpuPose) {
    const struct {
        const char* what;
        const char* format;
        bool weights;
        int layout;
    } cases[] = {
        {"two joints blended", "Position 3 BlendIndex BlendWeight 3 4", true, 0},
        {"one joint per vertex", "Position 3 BlendIndex", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestFileSystem().Put("models/strip.md5w", Strip(c.format, c.weights));
        auto model = std::make_unique<wzRenderModelMD5W>();
        model->InitFromFile("models/strip.md5w");
        ASSERT_FALSE(model->IsDefaulted());
        wzMD5WMesh& mesh = *model->meshes[0];
        ASSERT_NE(mesh.GetDrawVertexBuffer(), nullptr);
        EXPECT_NE(mesh.GetDrawVertexBuffer()->glBuffer, 0u);
        // The layout chosen from the vertex format must be the expected one, since a wrong choice
        // could still draw something plausible.
        EXPECT_EQ(RB_ARB2_SkinnedLayout(SKINNED_DEPTH, mesh.GetDrawVertexBuffer()->format), c.layout);

        // The tip turned 40 degrees about its own place and lifted: the strip bends upwards.
        hxJointMat joints[2] = {Turned(0, hxVec3(0, 0, 0)), Turned(40, hxVec3(0.5f, 0.1f, 0))};
        hxRenderEntityParms entity;
        entity.joints = joints;
        entity.numJoints = 2;
        hxRenderModel* instance = model->InstantiateDynamicModel(&entity, nullptr, nullptr, 0);
        ASSERT_NE(instance, nullptr);
        hxTriangleSurface* tri = instance->SurfaceAt(0)->geometry;
        ASSERT_NE(tri->meshSource, nullptr);
        hxDrawSurf surf;
        surf.geo = tri;
        surf.space = &space;
        ASSERT_TRUE(RB_ARB2_CanDrawSkinned(&surf, SKINNED_DEPTH));

        // GPU: the mesh's own buffers posed by the program.
        Clear();
        const float red[4] = {1, 0, 0, 1};
        // Covered looks at red alone, so both ways of drawing must produce it: the program gets it
        // as an environment parameter, the plain arrays through qglColor4f.
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 92, red);
        RB_ARB2_DrawSkinnedDepth(&surf);
        const std::vector<bool> gpu = Covered();

        // CPU: the same batches posed into drawn vertexes, drawn as plain arrays.
        std::vector<hxDrawVert> verts(static_cast<size_t>(mesh.drawVertexCount));
        std::vector<int32_t> indexes(static_cast<size_t>(mesh.drawIndexCount));
        // Starts from the instance's own skinnedPositions, so this copy and the GPU drawing come
        // from the same joints. The arrays must hold the mesh's full draw counts, as sized above.
        mesh.SkinPrimBatches(verts.data(), indexes.data(), tri->skinnedPositions);
        Clear();
        GL_SetArrayState(GA_VERTEX);
        qgl.qglColor4f(1, 0, 0, 1);
        // The pointer is an address in client memory, so no vertex buffer may still be bound here:
        // GL would take the address as an offset into that buffer.
        qgl.qglVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(sizeof(hxDrawVert)), &verts[0].position);
        qgl.qglDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexes.size()), GL_UNSIGNED_INT, indexes.data());
        const std::vector<bool> cpu = Covered();

        // The bind pose, for a measure of what the pose changes.
        std::vector<hxDrawVert> rest(verts.size());
        std::vector<int32_t> restIndexes(indexes.size());
        mesh.WriteDrawSurface(rest.data(), restIndexes.data(), 0);
        Clear();
        // The vertex array and the red colour set for the posed copy are still in force, so only
        // the pointer changes.
        qgl.qglVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(sizeof(hxDrawVert)), &rest[0].position);
        qgl.qglDrawElements(GL_TRIANGLES, static_cast<GLsizei>(restIndexes.size()), GL_UNSIGNED_INT, restIndexes.data());
        const std::vector<bool> unposed = Covered();

        int differ = 0, cpuCount = 0, moved = 0;
        for (size_t i = 0; i < cpu.size(); i++) {
            cpuCount += cpu[i] ? 1 : 0;
            // Counts a pixel covered in either image but not in both, so missing and surplus
            // pixels weigh alike.
            differ += cpu[i] != gpu[i] ? 1 : 0;
            moved += cpu[i] != unposed[i] ? 1 : 0;
        }
        // Keeps two empty images from passing as equal. Unposed, the strip spans 512 by 144
        // pixels, about 73,700.
        EXPECT_GT(cpuCount, 20000);
        // If the GPU ignored the joints, its image would match the bind pose and differ would
        // equal moved, above 5000. The limit below cannot exceed 3072, a hundredth of 640 x 480,
        // so that failure is caught.
        EXPECT_GT(moved, 5000);
        // Edge pixels may round either way.
        EXPECT_LT(differ, cpuCount / 100) << "moved " << moved;
        // The caller owns the instance. It goes before the model, whose mesh it draws from and
        // which is destroyed at the end of this pass.
        delete instance;
    }
}

// For each surface, counts the faces of its shadow volume over all pixels twice, once extruded by
// the vertex program and once from vertexes extruded here, and compares the two sums.
TEST_F(SkinnedMeshReadBackTest, GpuShadowVolumesMarkTheStencilOfTheirCpuExtrusion) {
    std::ifstream in(std::string(ORVAN_TEST_MAPS) + "/models/md5/testchar/testchar.md5mesh", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Also catches a file that could not be opened, which leaves the text empty.
    ASSERT_FALSE(text.str().empty());
    Load("models/md5/testchar/skin\n{\nforceShadows\n}\n");
    TestFileSystem().Put("models/biped.md5mesh", text.str());
    hxRenderModelMD5 md5;
    md5.InitFromFile("models/biped.md5mesh");
    ASSERT_FALSE(md5.IsDefaulted());
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromMD5(md5));
    const char* forms[3] = {"4", "1", ""};
    for (int i = 0; i < 3; i++) {
        const std::string program = GLProgramText(std::string("md5wShadow") + forms[i] + ".vp");
        // Numbers 42, 43 and 44 receive the shadow programs in the same order of forms as the
        // depth programs in SetUp.
        qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(42 + i));
        qgl.qglProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                                static_cast<GLsizei>(program.size()), program.data());
    }
    // Every joint turned a little about z at its own place: a posed, not a bind-pose, volume.
    std::vector<hxJointMat> joints(static_cast<size_t>(model.JointCount()));
    // The angles repeat 0, 3, 6, 9 and 12 degrees, so joint 7 turns by 6.
    for (size_t j = 0; j < joints.size(); j++) joints[j] = Turned(3.0f * static_cast<float>(j % 5), hxVec3(0, 0, 0));
    hxRenderEntityParms parms;
    parms.joints = joints.data();
    parms.numJoints = model.JointCount();
    // Declared after the model and the joints, so it is destroyed before them.
    std::unique_ptr<hxRenderModel> instance(model.InstantiateDynamicModel(&parms, nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);

    hxRenderEntityLocal entity;
    // The model matrix is the identity, so model and world space coincide and the light's global
    // origin can be used directly on model-space vertexes below.
    std::memcpy(entity.modelMatrix, space.modelMatrix, sizeof(entity.modelMatrix));
    hxRenderLightLocal light;
    light.parms.pointLight = true;
    light.parms.origin = hxVec3(30, 60, 120);
    light.parms.lightRadius = hxVec3(1000, 1000, 1000);
    // Must come before globalLightOrigin is read for vLight.
    light.DeriveData();
    hxViewLight vLight;
    vLight.globalLightOrigin = light.globalLightOrigin;
    backEnd.vLight = &vLight;
    // Seen from 300 units along -y of the model, z up, through a projection with no far plane.
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, -40, -300, 1};
    // The matrix is stored by columns: a point (x, y, z) becomes (x, z - 40, -y - 300) before the
    // eye, so (0, 0, 40) lands in the middle of the screen, 300 units away.
    std::memcpy(space.modelViewMatrix, view, sizeof(view));
    const float n = 1.0f;
    const float projection[16] = {1.5f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, -1, -1, 0, 0, -2 * n, 0};
    // Clip z is -z - 2w and clip w is -z, for eye z and the vertex's own w. A vertex extruded to
    // infinity has w 0, so both are equal and it lies exactly at depth 1, not clipped away. A
    // point at distance 1 gets -1, the near plane.
    std::memcpy(backEnd.projectionMatrix, projection, sizeof(projection));
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadMatrixf(projection);
    qgl.qglMatrixMode(GL_MODELVIEW);
    qgl.qglLoadMatrixf(view);
    qgl.qglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Every face counts, wherever it lies.
    qgl.qglDisable(GL_SCISSOR_TEST);
    qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_CULL_FACE);
    qgl.qglStencilMask(255);
    qgl.qglEnable(GL_STENCIL_TEST);
    qgl.qglStencilFunc(GL_ALWAYS, 0, 255);
    // With the depth test off each fragment takes the third operation, so front and back faces
    // both add one and cannot cancel out. GL_INCR stops at the buffer's highest value and does not
    // wrap.
    qgl.qglStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    // Sums the stencil over the screen: a pixel crossed by three faces adds 3. Rows of 640 single
    // bytes are a multiple of four, so GL's default packing adds no padding.
    auto stencilSum = [] {
        qgl.qglFinish();
        std::vector<uint8_t> stencil(640 * 480);
        qgl.qglReadPixels(0, 0, 640, 480, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        int64_t sum = 0;
        for (uint8_t v : stencil) sum += v;
        return sum;
    };

    int drawn = 0;
    for (int s = 0; s < instance->SurfaceCount(); s++) {
        hxTriangleSurface* tri = instance->SurfaceAt(s)->geometry;
        ASSERT_NE(tri->meshSource, nullptr);
        hxSurfaceCullInfo info;
        hxTriangleSurface* volume = R_CreateShadowVolume(&entity, tri, &light, 0, info);
        // Released before the null check, so surfaces without a volume give back their cull data
        // too.
        R_ReleaseInteractionCullInfo(info);
        // A surface may yield no volume. The count of drawn volumes at the end keeps the test from
        // passing with all of them skipped.
        if (volume == nullptr) continue;
        ASSERT_EQ(volume->meshSource, tri->meshSource);
        hxDrawSurf surf;
        surf.geo = volume;
        surf.space = &space;
        ASSERT_TRUE(RB_ARB2_CanDrawSkinned(&surf, SKINNED_SHADOW));
        qgl.qglClearStencil(0);
        qgl.qglClear(GL_STENCIL_BUFFER_BIT);
        RB_ARB2_DrawSkinnedShadow(&surf, volume->numIndexes);
        GL_SetArrayState(GA_VERTEX);
        const int64_t gpu = stencilSum();

        // The same indexes over shadow vertexes made here: each posed silhouette-trace vertex, then
        // its extrusion away from the light to infinity.
        wzMD5WMesh& mesh = *tri->meshSource;
        // Sized and numbered like the mesh's shadow vertex buffer, because the volume's indexes
        // refer to that numbering.
        std::vector<hxVec4> shadow(static_cast<size_t>(mesh.GetShadowVertexBuffer()->vertexCount));
        const hxVec4* posed = tri->skinnedPositions;
        for (int b = 0; b < mesh.batchCount; b++) {
            const wzMD5WPrimBatch& batch = mesh.batches[b];
            for (int v = 0; v < batch.silTraceVertexCount; v++) {
                const hxVec4& p = posed[v];
                // Near and far vertexes alternate: with shadowFirstVertex 100, trace vertex 3
                // fills 106 and 107.
                shadow[static_cast<size_t>(batch.shadowFirstVertex + 2 * v)] = hxVec4(p.x, p.y, p.z, 1.0f);
                const hxVec3 away = hxVec3(p.x, p.y, p.z) - light.globalLightOrigin;
                // With w 0 the vector is a direction, so its length does not matter. For a light
                // at (30, 60, 120), a vertex at (30, 60, 20) gives (0, 0, -100, 0), straight down.
                shadow[static_cast<size_t>(batch.shadowFirstVertex + 2 * v + 1)] = hxVec4(away.x, away.y, away.z, 0.0f);
            }
            // Posed positions lie packed batch after batch, so the pointer moves on by this
            // batch's count; the shadow vertexes are placed by shadowFirstVertex instead.
            posed += batch.silTraceVertexCount;
        }
        qgl.qglClear(GL_STENCIL_BUFFER_BIT);
        qgl.qglVertexPointer(4, GL_FLOAT, 0, shadow.data());
        // The index array opens with two values per batch that are not vertex indexes; with 3
        // batches the triangles begin at entry 6. numIndexes does not include these leading
        // entries.
        qgl.qglDrawElements(GL_TRIANGLES, volume->numIndexes, GL_UNSIGNED_INT, volume->indexes + 2 * mesh.batchCount);
        const int64_t cpu = stencilSum();
        EXPECT_GT(cpu, 10000) << "surface " << s;
        // Allows one percent for edges that round differently: a sum of 20,000 may be off by 200.
        EXPECT_NEAR(static_cast<double>(gpu), static_cast<double>(cpu), 0.01 * static_cast<double>(cpu)) << "surface " << s;
        drawn++;
        // The volume shares this mesh with the instance's surface, so the pointer is cleared first
        // and freeing the volume sees no mesh.
        volume->meshSource = nullptr;
        R_FreeStaticTriSurfNow(volume);
    }
    EXPECT_GT(drawn, 0);
    // vLight is a local of this test while backEnd outlives it, so the pointer must not stay
    // behind.
    backEnd.vLight = nullptr;
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Checks the choice of layout from the vertex components alone, with no GL fixture. The result is
// a layout number, or -1 where no program fits.
TEST(SkinnedLayoutTest, EachUseTakesTheLayoutItsProgramsRead) {
    using C = wzComponent;
    // One texture coordinate set of two values; the other six are absent.
    const int32_t tex[7] = {2, 0, 0, 0, 0, 0, 0};
    const uint32_t joint = C::Bit(C::Position) | C::Bit(C::BlendIndex);
    const uint32_t weighted = joint | C::Bit(C::BlendWeight);
    const uint32_t surface = C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::DiffuseColor) | C::Bit(C::TexCoord);
    const struct {
        const char* what;
        hxSkinnedUse use;
        wzVertexLayout layout;
        int expected;
    } cases[] = {
        {"blended drawn vertexes, depth", SKINNED_DEPTH, wzVertexLayout(weighted | surface, 3, 3, 4, tex), 0},
        {"blended drawn vertexes, interactions", SKINNED_INTERACTION, wzVertexLayout(weighted | surface, 3, 3, 4, tex), 0},
        {"rigid drawn vertexes, depth", SKINNED_DEPTH, wzVertexLayout(joint | surface | C::Bit(C::Binormal), 3, 0, 1, tex), 1},
        // Covered by the one-joint layout too, which would lose the blending.
        {"four stored weights, depth", SKINNED_DEPTH, wzVertexLayout(weighted, 3, 4, 4, nullptr), 2},
        // Interactions want every component the programs read, not a cover.
        {"positions and joints only, interactions", SKINNED_INTERACTION, wzVertexLayout(weighted, 3, 3, 4, nullptr), -1},
        {"blended shadow vertexes", SKINNED_SHADOW, wzVertexLayout(weighted, 4, 3, 4, nullptr), 0},
        {"rigid shadow vertexes of three values", SKINNED_SHADOW, wzVertexLayout(joint, 3, 0, 1, nullptr), 1},
        // Without a w the weighted shadow programs could not tell the far vertexes.
        {"blended shadow vertexes of three values", SKINNED_SHADOW, wzVertexLayout(weighted, 3, 3, 4, nullptr), -1},
        {"no joints", SKINNED_DEPTH, wzVertexLayout(C::Bit(C::Position), 3, 0, 0, nullptr), -1},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's text tells which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(RB_ARB2_SkinnedLayout(c.use, c.layout), c.expected) << c.what;
}
