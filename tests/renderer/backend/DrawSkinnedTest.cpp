// Skinned meshes on the ARB2 path under the recording GL layer: the model-view-projection rows
// multiplied once for a run of surfaces in one space, and the bound mark of a mesh whose buffers
// the interaction list bound and let go again.
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/DrawSkinned.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "tests/renderer/model/MD5WTestMesh.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::array<std::array<float, 4>, 4>;

std::map<GLuint, std::array<float, 4>> vertexEnv;
int envLoads = 0;
void CaptureEnv(GLenum target, GLuint index, const GLfloat* v) {
    if (target != GL_VERTEX_PROGRAM_ARB) return;
    vertexEnv[index] = {v[0], v[1], v[2], v[3]};
    envLoads++;
}

// GL keeps matrices by columns: element (row r, column c) at 4 c + r.
void Store(const Rows& m, float out[16]) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[4 * c + r] = m[r][c];
}
Rows Product(const Rows& a, const Rows& b) {
    Rows p{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++) p[r][c] += a[r][k] * b[k][c];
    return p;
}

class DrawSkinnedTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        savedConfig = glConfig;
        glConfig.ARBVertexProgramAvailable = true;
        backEnd = hxBackEndState{};
        Store(projection, view.projectionMatrix);
        view.viewport = view.scissor = hxPixelRect{0, 0, 639, 479, 0.0f, 1.0f};
        std::copy(view.projectionMatrix, view.projectionMatrix + 16, backEnd.projectionMatrix);
        backEnd.viewDef = &view;
        vertexEnv.clear();
        envLoads = 0;
        qgl.qglProgramEnvParameter4fvARB = &CaptureEnv;
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        glConfig = savedConfig;
        backEnd = hxBackEndState{};
    }
    static void ExpectRows(const Rows& expected) {
        for (int r = 0; r < 4; r++) {
            ASSERT_EQ(vertexEnv.count(static_cast<GLuint>(75 + r)), 1u) << r;
            const std::array<float, 4>& row = vertexEnv[static_cast<GLuint>(75 + r)];
            for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(row[static_cast<size_t>(c)], expected[r][c]) << r << " " << c;
        }
    }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    hxViewDef view;
    const Rows projection = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, -1, -2}, {0, 0, -1, 0}}};
};

}  // namespace

TEST_F(DrawSkinnedTest, TheProductIsMadeOnceForARunOfSurfacesInOneSpace) {
    const Rows turned = {{{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}};
    const Rows moved = {{{1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    hxViewEntity first, second;
    Store(turned, first.modelViewMatrix);
    Store(moved, second.modelViewMatrix);

    RB_ARB2_SetSkinnedMVP(&first);
    ExpectRows(Product(projection, turned));
    // The next surface of the same space loads the rows it made: the matrix changed under it
    // here (the front end never changes a space within a view) shows no new product.
    Store(moved, first.modelViewMatrix);
    envLoads = 0;
    RB_ARB2_SetSkinnedMVP(&first);
    EXPECT_EQ(envLoads, 4);
    ExpectRows(Product(projection, turned));

    RB_ARB2_SetSkinnedMVP(&second);
    ExpectRows(Product(projection, moved));
    // A weapon's depth range changes the projection: the space's product is made again.
    RB_SetWeaponDepthRange();
    Rows weapon = projection;
    weapon[2][3] *= 0.25f;
    RB_ARB2_SetSkinnedMVP(&second);
    ExpectRows(Product(weapon, moved));
    RB_RestoreDepthRange();
    RB_ARB2_SetSkinnedMVP(&second);
    ExpectRows(Product(projection, moved));

    // A new view may reuse the frame memory of a space: its first surface starts afresh.
    Store(turned, second.modelViewMatrix);
    hxDrawViewCommand next{{RCMD_DRAW_VIEW, nullptr}, &view};
    RB_DrawViewCommand(next);
    RB_ARB2_SetSkinnedMVP(&second);
    ExpectRows(Product(projection, turned));
}

// The interaction list binds a skinned mesh's buffers before it splits the surface into
// interactions; where none is drawn (a light whose material draws nothing here) the list still
// unbinds the buffers, and the mesh must not stay marked as bound, or its next draw would trust
// the mark and draw from no buffer.
TEST_F(DrawSkinnedTest, AMeshTheInteractionListBoundAndLetGoIsNotLeftMarkedBound) {
    std::vector<hxDrawVert> quad;
    for (int i = 0; i < 4; i++) quad.push_back(hxTestMD5WMesh::Vert(hxVec3(static_cast<float>(i), 0, 0), 0, 0));
    const std::string layout = "{ Position 3 BlendIndex BlendWeight 3 4 Normal Tangent DiffuseColor TexCoord 2 0 }";
    const uint32_t storage = wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory;
    hxTestMD5WMesh first(quad, storage, layout);
    hxTestMD5WMesh second(quad, storage, layout);
    ASSERT_TRUE(first.parsed);
    ASSERT_TRUE(second.parsed);
    ASSERT_EQ(RB_ARB2_SkinnedLayout(SKINNED_INTERACTION, first.mesh.GetDrawVertexBuffer()->format), 0);
    float blocks[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    first.tri.skinMatrices = second.tri.skinMatrices = blocks;

    hxViewEntity space;
    Store({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, space.modelViewMatrix);
    std::copy(space.modelViewMatrix, space.modelViewMatrix + 16, space.modelMatrix);
    hxDrawVert plainVerts[3];
    int32_t plainIndexes[3] = {0, 1, 2};
    hxTriangleSurface plainTri{};
    plainTri.numVerts = 3;
    plainTri.verts = plainVerts;
    plainTri.numIndexes = 3;
    plainTri.indexes = plainIndexes;
    vertCache_t block{};
    block.memory = reinterpret_cast<uint8_t*>(plainVerts);
    block.state = 2;
    plainTri.ambientCache = &block;
    hxDrawSurf a, again, b, plain;
    a.geo = again.geo = &first.tri;
    b.geo = &second.tri;
    plain.geo = &plainTri;
    for (hxDrawSurf* s : {&a, &again, &b, &plain}) {
        s->space = &space;
        s->scissor = view.scissor;
    }
    hxViewLight light;   // no light material: no interaction is drawn
    backEnd.vLight = &light;

    const struct {
        const char* what;
        std::vector<hxDrawSurf*> chain;
    } cases[] = {{"a skinned surface alone", {&a}},
                 {"a skinned surface, then a plain one", {&a, &plain}},
                 {"two meshes in a row", {&a, &b}},
                 {"one mesh in two surfaces", {&a, &again}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.chain.size(); i++) {
            c.chain[i]->nextOnLight = i + 1 < c.chain.size() ? c.chain[i + 1] : nullptr;
        }
        hxRecordingGLScope::Clear();
        RB_ARB2_DrawInteractionList(c.chain[0]);
        ASSERT_GE(hxRecordingGLScope::CallsOf("glBindBufferARB 34963 ").size(), 2u);
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glBindBufferARB 34963 ").back(), "glBindBufferARB 34963 0");
        EXPECT_FALSE(first.mesh.buffersBound);
        EXPECT_FALSE(second.mesh.buffersBound);
        for (hxDrawSurf* s : c.chain) s->nextOnLight = nullptr;
    }

    // The mesh's next draw binds its own buffers before it draws.
    hxRecordingGLScope::Clear();
    RB_DrawTriangleElements(&first.tri);
    const std::vector<std::string> calls = hxRecordingGLScope::Calls();
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("glDrawElements", 0) == 0; });
    ASSERT_NE(draw, calls.end());
    const auto bind = std::find_if(calls.begin(), draw, [](const std::string& call) {
        return call.rfind("glBindBufferARB 34963 ", 0) == 0 && call != "glBindBufferARB 34963 0";
    });
    EXPECT_NE(bind, draw);
    backEnd.vLight = nullptr;
}
