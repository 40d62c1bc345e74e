// Conversion of MD5 mesh models to MD5W: batches of at most 25 joints with the vertices they
// share stored in each, buffers sized to what the batches store, the posed result against the
// MD5 model's own snapshot, and the refusal of a vertex with five weights.
#include "renderer/model/ModelMD5W.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/simd/Simd.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/TurboShadow.h"
#include "tests/renderer/world/ShadowTestSupport.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A chain of joints along x, joint i at (2i, 0, 0); vertex i hangs off joint i (and, with blend,
// off joint i + 1 too) and triangle t joins vertices t, t + 1, t + 2, so consecutive batches share
// the vertices at their seam.
std::string Chain(int joints, bool blend, int extraWeightsOnVertexZero = 0) {
    // The text is built in the order of an MD5 mesh file: header counts, joints, then the mesh
    // with its shader, vertices, triangles and weights. The shader is named skin, which SetUp
    // defines before any model is loaded.
    std::string text = "MD5Version 10\ncommandline \"\"\nnumJoints " + std::to_string(joints) + "\nnumMeshes 1\njoints {\n";
    for (int j = 0; j < joints; j++) {
        // Joint 0 is written with parent -1 and so is the root; every later joint names the one
        // before it.
        text += "\t\"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " ( " + std::to_string(2 * j) +
                " 0 0 ) ( 0 0 0 )\n";
    }
    text += "}\nmesh {\n\tshader \"skin\"\n\tnumverts " + std::to_string(joints) + "\n";
    // Weight lines are gathered apart because they follow the triangles in the file, while each
    // vert line already needs the number of its first weight and the numweights line needs the
    // total.
    std::string weights;
    int weightCount = 0;
    for (int v = 0; v < joints; v++) {
        // The last vertex has no joint after it to blend with, so it keeps a single weight even
        // when blend is set.
        const bool two = blend && v + 1 < joints;
        int count = two ? 2 : 1;
        if (v == 0) count += extraWeightsOnVertexZero;
        // Texture coordinates cycle through (0,0), (1,0), (0,1), (1,1). The three consecutive
        // vertices of a triangle therefore take three different corners of the square, and no
        // triangle is flat in the texture.
        const std::string st = std::to_string(v % 2) + " " + std::to_string((v / 2) % 2);
        text += "\tvert " + std::to_string(v) + " ( " + st + " ) " + std::to_string(weightCount) + " " +
                std::to_string(count) + "\n";
        // Every weight's offset puts the vertex at one bind position, (2v, v % 2, v % 3), as an
        // exported mesh's do.
        const float share = 1.0f / static_cast<float>(count);
        for (int k = 0; k < count; k++) {
            // Weight k goes to joint v + k, held at the last joint. The x offset makes up for the
            // joint's own place: vertex 3 on joint 4 gets 2 * (3 - 4) = -2, and 8 - 2 = 6 is the
            // same x that joint 3 gives it with offset 0.
            const int joint = std::min(v + k, joints - 1);
            weights += "\tweight " + std::to_string(weightCount++) + " " + std::to_string(joint) + " " +
                       std::to_string(share) + " ( " + std::to_string(2 * (v - joint)) + " " + std::to_string(v % 2) + " " +
                       std::to_string(v % 3) + " )\n";
        }
    }
    // Each triangle takes three consecutive vertices, so n joints give n - 2 triangles and a chain
    // needs at least three joints: Chain(4, false) has triangles 0 1 2 and 1 2 3.
    text += "\tnumtris " + std::to_string(joints - 2) + "\n";
    for (int t = 0; t + 2 < joints; t++) {
        text += "\ttri " + std::to_string(t) + " " + std::to_string(t) + " " + std::to_string(t + 1) + " " +
                std::to_string(t + 2) + "\n";
    }
    text += "\tnumweights " + std::to_string(weightCount) + "\n" + weights + "}\n";
    return text;
}

// Fixture for the conversion tests. It runs the model code on CPU buffer objects, so no GL context
// is needed, and undoes its changes to the GL table and the skinning cvar after each test.
class MD5WConvertTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The table is copied before the CPU buffer entries are installed; copied later, it would
        // hold those entries and TearDown could not bring back the earlier ones.
        savedGL = qgl;
        R_UseCpuBufferObjects();
        decls.Define("skin", "{ forceShadows }");
        // The fast loop follows each vertex's first weight only: the oracle weights them all.
        hxRealCVars::Set("r_useFastSkinning", "0");
    }
    void TearDown() override {
        hxRealCVars::Set("r_useFastSkinning", "1");
        // The CPU buffers are freed while their own entries are still in the table, and only then
        // is the saved table put back.
        R_FreeCpuBufferObjects();
        qgl = savedGL;
        ModelTest::TearDown();
    }
    // The generated 24-joint biped, its skin drawn: null when it does not read.
    std::unique_ptr<hxRenderModelMD5> LoadTestBiped() {
        // Opened in binary so that the text reaches the parser byte for byte. A file that cannot
        // be opened leaves the stream empty, which the check below turns into a null result.
        std::ifstream in(std::string(ORVAN_TEST_MAPS) + "/models/md5/testchar/testchar.md5mesh", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().empty()) return nullptr;
        // The mesh's material is declared before the model is loaded, as SetUp does with skin for
        // the chains.
        decls.Define("models/md5/testchar/skin", "{ forceShadows }");
        auto md5 = LoadMD5(text.str());
        // The move is spelled out because a local named inside a conditional expression is not
        // moved implicitly, and a unique_ptr cannot be copied.
        return md5->IsDefaulted() ? nullptr : std::move(md5);
    }
    // Whatever the text, it is stored under the one path models/chain.md5mesh and replaces what
    // was there. Warnings and exported files are looked up under that name, the biped's included.
    std::unique_ptr<hxRenderModelMD5> LoadMD5(const std::string& text) {
        TestFileSystem().Put("models/chain.md5mesh", text);
        auto model = std::make_unique<hxRenderModelMD5>();
        model->InitFromFile("models/chain.md5mesh");
        return model;
    }
    // Joint j of pose p: turned about z by an angle of its own and moved.
    static std::vector<hxJointMat> Pose(int joints, int p) {
        // Each joint is set directly rather than composed down the chain. The axis (0, 0.6, 0.8)
        // has length 1, so sine and cosine of the half angle give a unit quaternion. Joint 3 of
        // pose 2 turns by 0.3 * 2 + 0.11 * 3 = 0.93 radians and sits at (6, 2, 0).
        std::vector<hxJointQuat> q(static_cast<size_t>(joints));
        for (int j = 0; j < joints; j++) {
            const float half = 0.5f * (0.3f * static_cast<float>(p) + 0.11f * static_cast<float>(j));
            q[static_cast<size_t>(j)].rotation.Set(0, std::sin(half) * 0.6f, std::sin(half) * 0.8f, std::cos(half));
            q[static_cast<size_t>(j)].translation = hxVec3(2.0f * static_cast<float>(j), static_cast<float>(p), 0.5f * static_cast<float>(j % 3));
            q[static_cast<size_t>(j)].unused = 0.0f;
        }
        std::vector<hxJointMat> m(static_cast<size_t>(joints));
        // The conversion goes through the active SIMD processor, so the generic one is created if
        // none has been set yet.
        if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
        activeSIMD->ConvertJointQuatsToJointMats(m.data(), q.data(), joints);
        return m;
    }
    hxQGLTable savedGL;
};

}  // namespace

// Poses both models with the same joints and compares them corner by corner. The MD5 snapshot is
// the reference, and the converted mesh's batches are expanded into plain vertices and indexes to
// be measured against it.
TEST_F(MD5WConvertTest, ConvertedModelsPoseAsTheMD5ModelDoes) {
    // 25 joints just fill one batch and 30 need a second. Taken in order, blended triangle t needs
    // joints t to t + 3, so with 60 joints the batches span joints 0 to 24, 22 to 46 and 44 to 59,
    // which makes three.
    const struct {
        int joints;
        bool blend;
        int batches;
    } cases[] = {{25, false, 1}, {25, true, 1}, {30, false, 2}, {30, true, 2}, {60, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.joints) + (c.blend ? " blended" : " rigid"));
        // Emptied for each case, so that the check for errors further down speaks of this case
        // alone.
        TestCommon().Clear();
        auto md5 = LoadMD5(Chain(c.joints, c.blend));
        ASSERT_FALSE(md5->IsDefaulted());
        wzRenderModelMD5W model;
        ASSERT_TRUE(model.ConvertFromMD5(*md5));
        ASSERT_EQ(model.meshes.size(), 1u);
        wzMD5WMesh& mesh = *model.meshes[0];
        EXPECT_EQ(mesh.batchCount, c.batches);
        EXPECT_EQ(model.JointCount(), c.joints);
        EXPECT_EQ(model.VertexBufferCount(), 3);
        for (int b = 0; b < mesh.batchCount; b++) EXPECT_LE(mesh.batches[b].transformCount, 25);
        // Batches repeat the vertices at their seams; every buffer holds exactly what they store.
        if (c.batches > 1) {
            // The chain has one vertex per joint, so c.joints is also the source's vertex count.
            // More stored than that means some are repeated: the rigid chain of 30 ends one batch
            // with the triangle 22 23 24 and starts the next with 23 24 25.
            EXPECT_GT(mesh.drawVertexCount, c.joints);
        }
        EXPECT_EQ(mesh.GetDrawVertexBuffer()->vertexCount, mesh.drawVertexCount);
        EXPECT_EQ(mesh.GetDrawVertexBuffer()->usedCount, mesh.drawVertexCount);
        // The shadow buffer holds two vertices for each silhouette trace vertex, hence the factor
        // of 2.
        EXPECT_EQ(model.VertexBuffer(mesh.shadowVertexBuffer)->usedCount, 2 * mesh.silTraceVertexCount);
        EXPECT_TRUE(TestCommon().errors.empty());

        for (int p = 0; p < 5; p++) {
            // The entity keeps only a pointer to these matrices, so the vector has to outlive both
            // instantiations below.
            std::vector<hxJointMat> joints = Pose(c.joints, p);
            hxRenderEntityParms entity;
            entity.joints = joints.data();
            entity.numJoints = c.joints;
            hxRenderModel* snapshot = md5->InstantiateDynamicModel(&entity, nullptr, nullptr, 0);
            hxRenderModel* instance = model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0);
            ASSERT_NE(snapshot, nullptr);
            ASSERT_NE(instance, nullptr);
            const hxTriangleSurface* expected = snapshot->SurfaceAt(0)->geometry;
            const hxTriangleSurface* skinned = instance->SurfaceAt(0)->geometry;
            std::vector<hxDrawVert> verts(static_cast<size_t>(mesh.drawVertexCount));
            std::vector<int32_t> indexes(static_cast<size_t>(mesh.drawIndexCount));
            // The instance supplies only the skinned positions; the mesh turns them into drawn
            // vertices and indexes, in arrays sized by its own counts.
            mesh.SkinPrimBatches(verts.data(), indexes.data(), skinned->skinnedPositions);
            ASSERT_EQ(mesh.drawIndexCount, expected->numIndexes);
            float worst = 0.0f;
            // Corners are matched through the index lists, not by vertex number. Batches repeat
            // vertices and so renumber them, but triangle order is kept, so entry i names the same
            // corner in both lists.
            for (int i = 0; i < expected->numIndexes; i++) {
                const hxVec3 a = expected->verts[expected->indexes[i]].position;
                const hxVec3 b = verts[static_cast<size_t>(indexes[static_cast<size_t>(i)])].position;
                worst = std::max(worst, (a - b).Length());
            }
            EXPECT_LT(worst, 1e-4f) << "pose " << p;
            // With no earlier instance passed in, each call hands back a model that the test has
            // to delete.
            delete snapshot;
            delete instance;
        }
    }
}

TEST_F(MD5WConvertTest, AVertexWithFiveWeightsRefusesTheConversion) {
    // Vertex 0 gets its one weight and four more, spread over joints 0 to 4 with a share of 0.2
    // each. The MD5 model itself loads with them; only the conversion turns them down.
    auto md5 = LoadMD5(Chain(8, false, 4));
    ASSERT_FALSE(md5->IsDefaulted());
    // Cleared after the load, so the warnings looked for below can only come from the conversion.
    TestCommon().Clear();
    wzRenderModelMD5W model;
    EXPECT_FALSE(model.ConvertFromMD5(*md5));
    // A refused conversion leaves neither meshes nor joints behind, so the model is not half
    // built.
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.JointCount(), 0);
    EXPECT_TRUE(Warned("Vertex 0 in models/chain.md5mesh is weighted to 5 transforms"));
    EXPECT_TRUE(Warned("Unable to convert MD5 mesh models/chain.md5mesh - too many bones per vertex: 5"));
}

TEST_F(MD5WConvertTest, TheManagerConvertsMD5MeshesAndPrefersAConvertedFile) {
    // The source goes into the test file system first, because the manager looks the model up by
    // path and later reloads it from there.
    TestFileSystem().Put("models/chain.md5mesh", Chain(6, true));
    hxRealCVars::Set("r_convertMD5toMD5W", "1");
    // A dedicated server never converts: it draws nothing.
    const int dedicated = hxLib::cvarService->GetCVarInteger("net_serverDedicated");
    // Cvars outlive a single test. The old value was read just above and is put back after the
    // manager shuts down, as the conversion switch is.
    hxRealCVars::Set("net_serverDedicated", "0");
    renderModelManager->Init();
    hxRenderModel* model = renderModelManager->LookupModelNoDefault("models/chain.md5mesh");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->IsMD5WModel());
    EXPECT_EQ(model->JointCount(), 6);
    // A model converted in memory keeps the path it was asked for. One loaded from a converted
    // file, further down, carries the name of that file instead.
    EXPECT_STREQ(model->Name(), "models/chain.md5mesh");
    // Purged and reloaded, it converts again from its source file.
    model->ReleaseSurfaces();
    model->LoadModelData();
    EXPECT_FALSE(model->IsDefaulted());
    // The cast rests on the IsMD5WModel assertion above. One mesh with triangles shows that the
    // reload rebuilt the geometry and did not merely clear the defaulted state.
    EXPECT_EQ(static_cast<wzRenderModelMD5W*>(model)->meshes.size(), 1u);
    EXPECT_GT(static_cast<wzRenderModelMD5W*>(model)->meshes[0]->drawTriangleCount, 0);
    renderModelManager->Shutdown();
    hxRealCVars::Set("r_convertMD5toMD5W", "0");
    hxRealCVars::Set("net_serverDedicated", std::to_string(dedicated).c_str());

    // Without conversion, a converted file beside the mesh is loaded in its place, unless
    // conversion is forced.
    TestFileSystem().Put("models/arm.md5mesh", Chain(4, false));
    // The smallest converted file this test needs: no buffers, no meshes, only bounds. It is told
    // apart from the source by its type and name, not by its geometry.
    TestFileSystem().Put("models/arm.md5w", "MD5WVersion 1\nVertexBuffer[ 0 ]\n{\n}\nMesh[ 0 ]\n{\n}\nBounds 0 0 0  1 1 1\n");
    renderModelManager->Init();
    hxRenderModel* fromFile = renderModelManager->LookupModelNoDefault("models/arm.md5mesh");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_TRUE(fromFile->IsMD5WModel());
    EXPECT_STREQ(fromFile->Name(), "models/arm.md5w");
    // The same path is looked up again below and has to give another kind of model, so the manager
    // is shut down and started anew between the two lookups.
    renderModelManager->Shutdown();
    hxRealCVars::Set("r_forceConvertMD5W", "1");
    renderModelManager->Init();
    hxRenderModel* forced = renderModelManager->LookupModelNoDefault("models/arm.md5mesh");
    ASSERT_NE(forced, nullptr);
    // Forcing passes over the converted file, and since r_convertMD5toMD5W is still 0, nothing is
    // converted either: the plain MD5 model comes back.
    EXPECT_FALSE(forced->IsMD5WModel());
    renderModelManager->Shutdown();
    hxRealCVars::Set("r_forceConvertMD5W", "0");
}

TEST_F(MD5WConvertTest, ExportWritesConvertedModelsThatReadBackAndPoseAlike) {
    auto md5 = LoadMD5(Chain(30, true));
    wzRenderModelMD5W converted;
    ASSERT_TRUE(converted.ConvertFromMD5(*md5));
    // A file on disk newer than its source is left as it is; an older one is written again.
    TestFileSystem().files["models/chain.md5mesh"].time = 5;
    // The text is no valid model, so finding it unchanged proves that the export did not touch the
    // file.
    TestFileSystem().Put("models/chain.md5w", "stale");
    TestFileSystem().files["models/chain.md5w"].time = 9;
    EXPECT_TRUE(wzRenderModelMD5W::ExportConvertedModels(false));
    EXPECT_EQ(TestFileSystem().Get("models/chain.md5w"), "stale");
    // Only the time changes, from 9 to 2 against the source's 5, so it is the comparison of times
    // that brings about the rewrite.
    TestFileSystem().files["models/chain.md5w"].time = 2;
    // Drops what the first export printed; the message searched for next must come from the
    // second.
    TestCommon().Clear();
    EXPECT_TRUE(wzRenderModelMD5W::ExportConvertedModels(false));
    EXPECT_NE(TestCommon().printed.find("writing models/chain.md5w\n"), std::string::npos);
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    const std::string written = TestFileSystem().Get("models/chain.md5w");
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix. On failure the first 40 characters are shown.
    ASSERT_EQ(written.rfind("MD5WVersion 1\n", 0), 0u) << written.substr(0, 40);

    wzRenderModelMD5W read;
    read.InitFromFile("models/chain.md5w");
    ASSERT_FALSE(read.IsDefaulted());
    ASSERT_EQ(read.JointCount(), 30);
    ASSERT_EQ(read.meshes.size(), 1u);
    EXPECT_EQ(read.meshes[0]->batchCount, converted.meshes[0]->batchCount);
    std::vector<hxJointMat> joints = Pose(30, 3);
    hxRenderEntityParms entity;
    entity.joints = joints.data();
    entity.numJoints = 30;
    std::unique_ptr<hxRenderModel> a(converted.InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    std::unique_ptr<hxRenderModel> b(read.InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const hxTriangleSurface* ta = a->SurfaceAt(0)->geometry;
    const hxTriangleSurface* tb = b->SurfaceAt(0)->geometry;
    ASSERT_EQ(ta->numVerts, tb->numVerts);
    // Here vertices are compared by number, since the file stores the batches as they were built
    // and both models share one order. The tolerance leaves room for floats that went through
    // text.
    for (int v = 0; v < ta->numVerts; v++) {
        for (int k = 0; k < 3; k++) EXPECT_NEAR(ta->skinnedPositions[v][k], tb->skinnedPositions[v][k], 1e-4f);
    }
}

// Lit, every triangle's texture has to span it, or its tangents are undefined and it is drawn
// black: boxes whose faces shared corners mapped some faces onto a line of the texture.
TEST_F(MD5WConvertTest, EveryTriangleOfThePosedTestBipedSpansItsTextureAndHasAWholeTangentFrame) {
    auto md5 = LoadTestBiped();
    ASSERT_NE(md5, nullptr);
    const int joints = md5->JointCount();
    std::vector<hxJointMat> pose = Pose(joints, 2);
    hxRenderEntityParms entity;
    entity.joints = pose.data();
    entity.numJoints = joints;
    std::unique_ptr<hxRenderModel> snapshot(md5->InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(snapshot, nullptr);
    ASSERT_GT(snapshot->SurfaceCount(), 0);
    // Problems are counted over the whole model and checked once at the end, so a bad asset gives
    // three totals instead of a failure for every triangle.
    int flat = 0, broken = 0, triangles = 0;
    for (int s = 0; s < snapshot->SurfaceCount(); s++) {
        const hxTriangleSurface* tri = snapshot->SurfaceAt(s)->geometry;
        for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
            const hxVec2& a = tri->verts[tri->indexes[i]].texCoords;
            const hxVec2& b = tri->verts[tri->indexes[i + 1]].texCoords;
            const hxVec2& c = tri->verts[tri->indexes[i + 2]].texCoords;
            // Twice the signed area of the triangle in the texture: corners (0,0), (1,0), (0,1)
            // give 1, while (0,0), (1,0), (2,0) lie on a line and give 0. A mirrored mapping is
            // negative, hence the absolute value.
            const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (std::fabs(area) < 1e-6f) flat++;
            triangles++;
        }
        for (int v = 0; v < tri->numVerts; v++) {
            const hxDrawVert& d = tri->verts[v];
            // A frame is whole when both tangents are perpendicular to the normal and all three
            // axes have length 1, each within 0.01. A NaN fails these comparisons, so it counts as
            // broken.
            bool whole = std::fabs(d.normal * d.tangents[0]) < 0.01f && std::fabs(d.normal * d.tangents[1]) < 0.01f;
            for (const hxVec3& axis : {d.normal, d.tangents[0], d.tangents[1]}) {
                const float length = axis.Length();
                whole = whole && std::isfinite(length) && std::fabs(length - 1.0f) < 0.01f;
            }
            if (!whole) broken++;
        }
    }
    // Twelve triangles a box, a box a joint.
    EXPECT_EQ(triangles, 12 * joints);
    // Zero flat triangles would also be the result of visiting none; the triangle total checked
    // before this rules that out.
    EXPECT_EQ(flat, 0);
    EXPECT_EQ(broken, 0);
}

TEST_F(MD5WConvertTest, TheConvertedTestBipedPosesAsItsMD5Model) {
    auto md5 = LoadTestBiped();
    ASSERT_NE(md5, nullptr);
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromMD5(*md5));
    // The count is pinned because the check on the batches depends on it: 24 joints stay under the
    // limit of 25, so each mesh must fit in one batch.
    ASSERT_EQ(model.JointCount(), 24);
    const int joints = model.JointCount();
    for (size_t m = 0; m < model.meshes.size(); m++) EXPECT_EQ(model.meshes[m]->batchCount, 1);
    for (int p = 0; p < 5; p++) {
        std::vector<hxJointMat> pose = Pose(joints, p);
        hxRenderEntityParms entity;
        entity.joints = pose.data();
        entity.numJoints = joints;
        std::unique_ptr<hxRenderModel> snapshot(md5->InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
        std::unique_ptr<hxRenderModel> instance(model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
        ASSERT_NE(snapshot, nullptr);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(snapshot->SurfaceCount(), instance->SurfaceCount());
        for (int s = 0; s < instance->SurfaceCount(); s++) {
            // The instance's surface leads back to its mesh through surfaceId, while the reference
            // is taken by position. The two models must therefore list their surfaces in the same
            // order.
            wzMD5WMesh& mesh = *model.meshes[static_cast<size_t>(instance->SurfaceAt(s)->surfaceId)];
            const hxTriangleSurface* expected = snapshot->SurfaceAt(s)->geometry;
            std::vector<hxDrawVert> verts(static_cast<size_t>(mesh.drawVertexCount));
            std::vector<int32_t> indexes(static_cast<size_t>(mesh.drawIndexCount));
            mesh.SkinPrimBatches(verts.data(), indexes.data(), instance->SurfaceAt(s)->geometry->skinnedPositions);
            ASSERT_EQ(mesh.drawIndexCount, expected->numIndexes);
            float worst = 0.0f;
            // As with the chains, corners are matched through the indexes, because the two vertex
            // numberings need not agree.
            for (int i = 0; i < expected->numIndexes; i++) {
                const hxVec3 a = expected->verts[expected->indexes[i]].position;
                worst = std::max(worst, (a - verts[static_cast<size_t>(indexes[static_cast<size_t>(i)])].position).Length());
            }
            EXPECT_LT(worst, 1e-4f) << "pose " << p;
        }
    }
}

TEST_F(MD5WConvertTest, TheTestBipedsShadowVolumesAreClosed) {
    auto md5 = LoadTestBiped();
    ASSERT_NE(md5, nullptr);
    std::vector<hxJointMat> pose = Pose(md5->JointCount(), 2);
    hxRenderEntityParms entity;
    entity.joints = pose.data();
    entity.numJoints = md5->JointCount();
    std::unique_ptr<hxRenderModel> snapshot(md5->InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(snapshot, nullptr);
    ASSERT_GT(snapshot->SurfaceCount(), 0);
    // Three directions, along x, along y and from above, so that the silhouette runs over
    // different edges each time.
    const hxVec3 lights[] = {hxVec3(200.0f, 30.0f, 60.0f), hxVec3(-50.0f, -300.0f, 10.0f), hxVec3(0.0f, 0.0f, 500.0f)};
    int volumes = 0;
    for (int s = 0; s < snapshot->SurfaceCount(); s++) {
        hxTriangleSurface* tri = snapshot->SurfaceAt(s)->geometry;
        ASSERT_NE(tri, nullptr);
        for (const hxVec3& light : lights) {
            // A triangle faces the light when the light is on the side its corners wind around.
            std::vector<uint8_t> facing;
            for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
                const hxVec3& a = tri->verts[tri->indexes[i]].position;
                // The cross product of two edges gives the side the winding faces. For corners
                // (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), and a light at (0,0,500) gives 500, so
                // the triangle faces it. A light exactly in the plane counts as facing too.
                const hxVec3 n = (tri->verts[tri->indexes[i + 1]].position - a).Cross(tri->verts[tri->indexes[i + 2]].position - a);
                facing.push_back(n * (light - a) >= 0.0f ? 1 : 0);
            }
            // One entry beyond the triangles, set to facing; it stands for no triangle of the
            // surface.
            facing.push_back(1);
            hxTriangleSurface* volume = R_BuildTurboShadowVolume(tri, light, facing.data(), nullptr);
            // A surface may yield no volume for a light, which is not a failure here. The count at
            // the end makes sure that at least one volume was really examined.
            if (volume == nullptr) continue;
            volumes++;
            EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes)) << "surface " << s;
            R_FreeStaticTriSurfNow(volume);
        }
    }
    EXPECT_GT(volumes, 0);
}
