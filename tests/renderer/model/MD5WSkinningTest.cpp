// Skinned MD5W instances: the joint blocks a batch makes, the posed silhouette-trace positions,
// the posed drawn surface the CPU path draws, and the blocks loaded for the vertex programs.
#include "renderer/model/ModelMD5W.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Winding.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelOverlay.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two joints: "origin" at rest at the model origin, "hand" at (1, 2, 3) turned a quarter round z.
// One buffer serves as silhouette-trace and drawn list; each vertex names local joints 0 and 1
// (the blend-index word's bytes) and stores the first joint's weight, the second taking the rest.
std::string SkinnedModel(const std::vector<std::string>& rows) {
    std::string text =
        "MD5WVersion 1\n"
        "Joint[ 2 ]\n{\n\t\"origin\" -1  0 0 0  0 0 0\n\t\"hand\" 0  1 2 3  0 0 0.7071067812\n}\n"
        "VertexBuffer[ 1 ]\n{\n\tVertexBuffer\n\t{\n\t\tVertexFormat { Position 3 BlendIndex BlendWeight 1 2 }\n"
        "\t\tSystemMemory\n\t\tVertex[ " + std::to_string(rows.size()) + " ]\n\t\t{\n";
    for (const std::string& row : rows) text += "\t\t\t" + row + "\n";
    text += "\t\t}\n\t}\n}\n"
            "IndexBuffer[ 1 ]\n{\n\tIndexBuffer\n\t{\n\t\tSystemMemory\n\t\tIndex[ 3 ]\n\t\t{\n\t\t\t0 1 2 \n\t\t}\n\t}\n}\n"
            "Mesh[ 1 ]\n{\n\tMesh\n\t{\n\t\tMaterial \"textures/skin\"\n\t\tSilTraceBuffers 0 0\n\t\tDrawBuffers 0 0\n"
            "\t\tPrimBatch[ 1 ]\n\t\t{\n\t\t\tPrimBatch\n\t\t\t{\n\t\t\t\tTransform[ 2 ]\n\t\t\t\t{\n\t\t\t\t\t0\n\t\t\t\t\t1\n"
            "\t\t\t\t}\n\t\t\t\tSilTraceIndexedTriList 0 3 0 1\n\t\t\t\tDrawIndexedTriList 0 3 0 1\n\t\t\t}\n\t\t}\n\t}\n}\n"
            "Bounds -10 -10 -10  10 10 10\n";
    return text;
}

// A plain row-major 3x3 rotation, the test's own oracle of the joint arithmetic.
struct Rot {
    float m[3][3];
    hxVec3 operator*(const hxVec3& p) const {
        return hxVec3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                      m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z);
    }
    Rot operator*(const Rot& b) const {
        Rot c{};
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                for (int i = 0; i < 3; i++) c.m[r][k] += m[r][i] * b.m[i][k];
        return c;
    }
    Rot Transpose() const {
        Rot t{};
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) t.m[r][k] = m[k][r];
        return t;
    }
};

struct Rigid {
    Rot rotation;
    hxVec3 translation;
    hxVec3 operator*(const hxVec3& p) const { return rotation * p + translation; }
    Rigid Inverse() const {
        const Rot t = rotation.Transpose();
        return {t, -(t * translation)};
    }
};

const Rot kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

Rot TurnAboutZ(float degrees) {
    const float r = degrees * 3.14159265358979f / 180.0f;
    return {{{std::cos(r), -std::sin(r), 0}, {std::sin(r), std::cos(r), 0}, {0, 0, 1}}};
}
Rot TurnAboutX(float degrees) {
    const float r = degrees * 3.14159265358979f / 180.0f;
    return {{{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}}};
}

hxJointMat ToJointMat(const Rigid& rigid) {
    hxJointMat m;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m(r, c) = rigid.rotation.m[r][c];
    }
    m.SetTranslation(rigid.translation);
    return m;
}

class MD5WSkinningTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        savedGL = qgl;
        R_UseCpuBufferObjects();
        // An empty material would leave the mesh out of the instance as drawing nothing.
        decls.Define("textures/skin", "{ forceShadows }");
    }
    void TearDown() override {
        R_FreeCpuBufferObjects();
        qgl = savedGL;
        ModelTest::TearDown();
    }
    hxQGLTable savedGL;
};

}  // namespace

TEST_F(MD5WSkinningTest, PosedVertexesLandWhereTheirJointsPutThem) {
    // Vertex rows: position, blend-index word (byte 0 local joint 0, byte 1 local joint 1), the
    // first joint's weight. 256 = joints (0, 1).
    const std::vector<std::string> rows = {"0 0 0 256 1", "1 2 4 256 0", "2 1 3 256 0.25"};
    TestFileSystem().Put("models/arm.md5w", SkinnedModel(rows));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    ASSERT_EQ(model.JointCount(), 2);

    // The pose: the origin joint lifted 10 along z, the hand turned about x and moved.
    // The hand's bind rotation in the joint matrices' own convention, from its quaternion.
    hxJointMat handAtRest;
    handAtRest.SetRotation(hxQuat(0, 0, 0.7071067812f, std::sqrt(1.0f - 0.7071067812f * 0.7071067812f)));
    Rot handRotation{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) handRotation.m[r][c] = handAtRest(r, c);
    const Rigid bind[2] = {{kIdentity, hxVec3(0, 0, 0)}, {handRotation, hxVec3(1, 2, 3)}};
    const Rigid pose[2] = {{kIdentity, hxVec3(0, 0, 10)}, {TurnAboutX(90) * TurnAboutZ(30), hxVec3(5, 0, 0)}};
    hxJointMat joints[2] = {ToJointMat(pose[0]), ToJointMat(pose[1])};
    hxRenderEntityParms entity;
    entity.joints = joints;
    entity.numJoints = 2;

    const int32_t surfacesBefore = tr.pc.c_deformedSurfaces, vertsBefore = tr.pc.c_deformedVerts;
    const int32_t indexesBefore = tr.pc.c_deformedIndexes;
    hxRenderModel* instance = model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->SurfaceCount(), 1);
    const hxTriangleSurface* tri = instance->SurfaceAt(0)->geometry;
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->meshSource, model.meshes[0].get());
    // Each skinned mesh counts in the renderer's statistics with its trace vertexes and indexes.
    EXPECT_EQ(tr.pc.c_deformedSurfaces, surfacesBefore + 1);
    EXPECT_EQ(tr.pc.c_deformedVerts, vertsBefore + 3);
    EXPECT_EQ(tr.pc.c_deformedIndexes, indexesBefore + 3);
    ASSERT_EQ(tri->numVerts, 3);
    ASSERT_NE(tri->skinnedPositions, nullptr);

    const hxVec3 source[3] = {hxVec3(0, 0, 0), hxVec3(1, 2, 4), hxVec3(2, 1, 3)};
    const float firstWeight[3] = {1.0f, 0.0f, 0.25f};
    hxVec3 expected[3];
    for (int v = 0; v < 3; v++) {
        const hxVec3 byOrigin = pose[0] * (bind[0].Inverse() * source[v]);
        const hxVec3 byHand = pose[1] * (bind[1].Inverse() * source[v]);
        expected[v] = byOrigin * firstWeight[v] + byHand * (1.0f - firstWeight[v]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(tri->skinnedPositions[v][k], expected[v][k], 1e-4f) << v << " " << k;
    }
    // The hand's own vertex (one unit above it at rest) sits one unit along the posed hand's z.
    EXPECT_NEAR((expected[1] - hxVec3(5, 0, 0) - pose[1].rotation * hxVec3(0, 0, 1)).Length(), 0.0f, 1e-4f);
    for (int k = 0; k < 3; k++) {
        EXPECT_LE(tri->bounds[0][k], std::min({expected[0][k], expected[1][k], expected[2][k]}) + 1e-4f);
        EXPECT_GE(tri->bounds[1][k], std::max({expected[0][k], expected[1][k], expected[2][k]}) - 1e-4f);
    }

    // The blocks the vertex programs get: block k's rows are entity joint x inverted bind pose.
    ASSERT_NE(tri->skinMatrices, nullptr);
    const Rigid handBlock = {pose[1].rotation * bind[1].Inverse().rotation, pose[1] * bind[1].Inverse().translation};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(tri->skinMatrices[16 + 4 * r + c], handBlock.rotation.m[r][c], 1e-5f);
        EXPECT_NEAR(tri->skinMatrices[16 + 4 * r + 3], handBlock.translation[r], 1e-5f);
    }

    // The CPU path: the drawn vertexes with the posed positions, the indexes as drawn.
    wzMD5WMesh& mesh = *model.meshes[0];
    std::vector<hxDrawVert> verts(static_cast<size_t>(mesh.drawVertexCount));
    std::vector<int32_t> indexes(static_cast<size_t>(mesh.drawIndexCount));
    mesh.SkinPrimBatches(verts.data(), indexes.data(), tri->skinnedPositions);
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2}));
    for (int v = 0; v < 3; v++) EXPECT_NEAR((verts[static_cast<size_t>(v)].position - expected[v]).Length(), 0.0f, 1e-4f);

    // Posed again from the cached instance, the same surface follows the new pose.
    joints[0] = ToJointMat({kIdentity, hxVec3(0, 0, -3)});
    hxRenderModel* again = model.InstantiateDynamicModel(&entity, nullptr, instance, 0);
    ASSERT_EQ(again, instance);
    EXPECT_EQ(again->SurfaceAt(0)->geometry, tri);
    EXPECT_NEAR(again->SurfaceAt(0)->geometry->skinnedPositions[0].z, -3.0f, 1e-5f);
    delete again;
}

// The render system's mesh transform poses every mesh's drawn vertexes on the CPU, as an
// instance's drawn surface holds them; too few joints or another kind of model leave the output.
TEST_F(MD5WSkinningTest, TheRenderSystemsMeshTransformWritesThePosedDrawnVertexes) {
    TestFileSystem().Put("models/arm.md5w", SkinnedModel({"0 0 0 256 1", "1 2 4 256 0", "2 1 3 256 0.5"}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    ASSERT_EQ(model.meshes.size(), 1u);
    ASSERT_EQ(model.meshes[0]->drawVertexCount, 3);
    // The origin joint lifted 10 along z, the hand at rest: its own vertex stays where it is.
    hxJointMat handAtRest;
    handAtRest.SetRotation(hxQuat(0, 0, 0.7071067812f, std::sqrt(1.0f - 0.7071067812f * 0.7071067812f)));
    handAtRest.SetTranslation(hxVec3(1, 2, 3));
    const hxJointMat joints[2] = {ToJointMat({kIdentity, hxVec3(0, 0, 10)}), handAtRest};
    const hxVec3 posed[3] = {hxVec3(0, 0, 10), hxVec3(1, 2, 4), hxVec3(2, 1, 8)};
    const hxVec3 untouched(-7, -7, -7);
    hxRenderModelStatic other;
    const struct {
        const char* what;
        const hxRenderModel* model;
        int numJoints;
        bool writes;
    } cases[] = {{"every joint", &model, 2, true}, {"more joints than the model's", &model, 3, true},
                 {"too few joints", &model, 1, false}, {"a model of another kind", &other, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<hxDrawVert> out(4);
        for (hxDrawVert& v : out) v.position = untouched;
        hxJointMat spare[3] = {joints[0], joints[1], joints[1]};
        tr.TransformMD5WMesh(c.model, spare, c.numJoints, out.data());
        for (int v = 0; v < 3; v++) {
            const hxVec3 expected = c.writes ? posed[v] : untouched;
            EXPECT_NEAR((out[static_cast<size_t>(v)].position - expected).Length(), 0.0f, 1e-4f) << v;
        }
        // Nothing past the mesh's drawn vertexes.
        EXPECT_EQ(out[3].position, untouched);
    }
}

TEST_F(MD5WSkinningTest, EntitiesThatCannotBePosedGetNoInstance) {
    TestFileSystem().Put("models/arm.md5w", SkinnedModel({"0 0 0 256 1", "1 0 0 256 1", "0 1 0 256 1"}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    hxJointMat joints[2] = {ToJointMat({TurnAboutZ(0), hxVec3(0, 0, 0)}), ToJointMat({TurnAboutZ(0), hxVec3(0, 0, 0)})};
    hxRenderEntityParms noJoints;
    EXPECT_EQ(model.InstantiateDynamicModel(&noJoints, nullptr, nullptr, 0), nullptr);
    hxRenderEntityParms wrongCount;
    wrongCount.joints = joints;
    wrongCount.numJoints = 1;
    EXPECT_EQ(model.InstantiateDynamicModel(&wrongCount, nullptr, nullptr, 0), nullptr);
    // A hidden mesh leaves the instance without its surface.
    hxRenderEntityParms hidden;
    hidden.joints = joints;
    hidden.numJoints = 2;
    hidden.hideSurfaceMask = 1;
    hxRenderModel* instance = model.InstantiateDynamicModel(&hidden, nullptr, nullptr, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->SurfaceCount(), 0);
    EXPECT_EQ(model.meshes[0]->surfaceNumber, -1);
    delete instance;
}

TEST_F(MD5WSkinningTest, ScreenRectanglesStartAtTheViewportsCorner) {
    TestFileSystem().Put("models/arm.md5w", SkinnedModel({"0 0 0 256 1", "0.5 -0.5 0 256 1", "0 0 0 256 1"}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    const wzMD5WMesh& mesh = *model.meshes[0];
    const hxVec4 positions[3] = {hxVec4(0, 0, 0, 1), hxVec4(0.5f, -0.5f, 0, 1), hxVec4(0, 0, 0, 1)};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Device coordinates are the positions themselves; the viewport starts 100 pixels in.
    hxPixelRect viewport;
    viewport.x1 = 100;
    viewport.y1 = 0;
    viewport.x2 = 300;
    viewport.y2 = 200;
    hxPixelRect rect;
    rect.Clear();
    mesh.AddPositionsToScreenRect(rect, identity, identity, identity, viewport, positions);
    EXPECT_EQ(rect.x1, 200);
    EXPECT_EQ(rect.x2, 250);
    EXPECT_EQ(rect.y1, 100);
    EXPECT_EQ(rect.y2, 150);
}

TEST_F(MD5WSkinningTest, TracesHitThePosedTriangleFromItsFrontOnly) {
    TestFileSystem().Put("models/arm.md5w", SkinnedModel({"0 0 0 256 1", "4 0 0 256 1", "0 4 0 256 0"}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    // The origin joint lifts its vertexes 10 along z; the third follows the turned hand.
    hxJointMat joints[2] = {ToJointMat({kIdentity, hxVec3(0, 0, 10)}), ToJointMat({TurnAboutX(90), hxVec3(0, 0, 10)})};
    hxRenderEntityParms entity;
    entity.joints = joints;
    entity.numJoints = 2;
    std::unique_ptr<hxRenderModel> instance(model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);
    hxTriangleSurface* tri = instance->SurfaceAt(0)->geometry;
    ASSERT_NE(tri->meshSource, nullptr);
    hxVec3 posed[3];
    for (int v = 0; v < 3; v++) posed[v] = hxVec3(tri->skinnedPositions[v].x, tri->skinnedPositions[v].y, tri->skinnedPositions[v].z);
    // Not the bind pose: the triangle now lies off the z = 0 plane.
    EXPECT_NEAR(posed[0].z, 10.0f, 1e-4f);
    const hxVec3 centre = (posed[0] + posed[1] + posed[2]) * (1.0f / 3.0f);
    hxVec3 normal = (posed[1] - posed[0]).Cross(posed[2] - posed[0]);
    normal.Normalize();
    const hxMaterial* material = instance->SurfaceAt(0)->material;

    const hxLocalTrace one = R_LocalSurfaceTrace(centre + normal * 5.0f, centre - normal * 5.0f, 0.0f, tri, material);
    const hxLocalTrace other = R_LocalSurfaceTrace(centre - normal * 5.0f, centre + normal * 5.0f, 0.0f, tri, material);
    // A segment must cross from the front of the plane to its back: exactly one way hits.
    ASSERT_NE(one.fraction < 1.0f, other.fraction < 1.0f);
    const hxLocalTrace& hit = one.fraction < 1.0f ? one : other;
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-4f);
    EXPECT_NEAR((hit.point - centre).Length(), 0.0f, 1e-3f);
    // The planes are normalised with a single-step reciprocal square root, as plain surfaces are.
    EXPECT_NEAR(std::fabs(hit.normal * normal), 1.0f, 5e-3f);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(hit.triIndexes[k], k);
        EXPECT_EQ(hit.drawVertexNumbers[k], k);
        for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(hit.triPositions[3 * k + axis], posed[k][axis], 1e-4f);
    }
    EXPECT_EQ(hit.materialType, material->GetMaterialType());

    // Beside the triangle, thin: no hit; widened enough to reach its edge: a hit.
    hxVec3 out = posed[0] + (posed[1] - posed[0]) * 0.5f;
    const hxVec3 away = (out - centre) * (1.0f / (out - centre).Length());
    out += away * 0.5f;
    const hxVec3 from = one.fraction < 1.0f ? normal : -normal;
    EXPECT_EQ(R_LocalSurfaceTrace(out + from * 5.0f, out - from * 5.0f, 0.0f, tri, material).fraction, 1.0f);
    EXPECT_LT(R_LocalSurfaceTrace(out + from * 5.0f, out - from * 5.0f, 1.0f, tri, material).fraction, 1.0f);
}

TEST_F(MD5WSkinningTest, DecalsProjectOntoThePosedTriangles) {
    TestFileSystem().Put("models/arm.md5w", SkinnedModel({"0 0 0 256 1", "4 0 0 256 1", "0 4 0 256 1"}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    // Every vertex follows the origin joint, lifted 10 along z: the bind pose lies outside the projection.
    hxJointMat joints[2] = {ToJointMat({kIdentity, hxVec3(0, 0, 10)}), ToJointMat({kIdentity, hxVec3(0, 0, 10)})};
    hxRenderEntityParms entity;
    entity.joints = joints;
    entity.numJoints = 2;
    std::unique_ptr<hxRenderModel> instance(model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->SurfaceAt(0)->geometry->meshSource, nullptr);
    const hxMaterial* decalMaterial = declManager->FindMaterial("decals/test", true);
    int taken = 0;
    for (bool flipped : {false, true}) {
        hxFixedWinding w;
        w.SetNumPoints(4);
        const float corners[4][4] = {{-8, -8, 0, 0}, {-8, 8, 0, 1}, {8, 8, 1, 1}, {8, -8, 1, 0}};
        for (int k = 0; k < 4; k++) {
            const float* c = corners[flipped ? 3 - k : k];
            w[k] = hxVec5(c[0], c[1], 10.0f, c[2], c[3]);
        }
        hxPlane plane;
        w.GetPlane(plane);
        hxDecalProjection info;
        ASSERT_TRUE(hxRenderModelDecal::CreateProjectionInfo(info, w, hxVec3(0, 0, 10) + plane.Normal() * 10.0f, true,
                                                             2.0f, decalMaterial, 0));
        // The fixture's mesh material has no stages, which would keep ordinary decals off it.
        info.force = true;
        hxRenderModelDecal* decal = hxRenderModelDecal::NewDecal();
        decal->AddDecal(instance.get(), info);
        if (decal->geometry.numIndexes > 0) {
            taken++;
            EXPECT_EQ(decal->geometry.numIndexes, 3);
            for (int v = 0; v < decal->geometry.numVerts; v++) {
                EXPECT_NEAR(decal->geometry.verts[v].position.z, 10.0f, 1e-4f);
            }
        }
        hxRenderModelDecal::FreeDecal(decal);
    }
    // The triangle faces one of the two projections only.
    EXPECT_EQ(taken, 1);
}

TEST_F(MD5WSkinningTest, OverlaysFollowThePosedTriangles) {
    TestFileSystem().Put("models/arm.md5w", SkinnedModel({"0 0 0 256 1", "4 0 0 256 1", "0 4 0 256 1"}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    hxJointMat joints[2] = {ToJointMat({kIdentity, hxVec3(0, 0, 10)}), ToJointMat({kIdentity, hxVec3(0, 0, 10)})};
    hxRenderEntityParms entity;
    entity.joints = joints;
    entity.numJoints = 2;
    std::unique_ptr<hxRenderModel> instance(model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);
    auto* posed = dynamic_cast<hxRenderModelStatic*>(instance.get());
    ASSERT_NE(posed, nullptr);
    // The fixture's mesh material has no stages, which would keep overlays off it.
    decls.Define("textures/skinLit", "{ { blend diffusemap map _white } }");
    posed->surfaces[0].material = declManager->FindMaterial("textures/skinLit", true);
    ASSERT_TRUE(posed->surfaces[0].material->AllowOverlays());
    // s runs 0-1 over x 0-8, t over y 0-8.
    const hxPlane planes[2] = {hxPlane(0.125f, 0, 0, 0), hxPlane(0, 0.125f, 0, 0)};
    hxRenderModelOverlay* overlay = hxRenderModelOverlay::NewOverlay();
    overlay->AddOverlay(instance.get(), planes, declManager->FindMaterial("decals/blood", true));
    overlay->AddOverlaySurfacesToModel(instance.get());
    const hxTriangleSurface* added = nullptr;
    for (int s = 0; s < instance->SurfaceCount(); s++) {
        if (instance->SurfaceAt(s)->surfaceId < 0) added = instance->SurfaceAt(s)->geometry;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->numIndexes, 3);
    ASSERT_EQ(added->numVerts, 3);
    for (int v = 0; v < 3; v++) {
        EXPECT_NEAR(added->verts[v].position.z, 10.0f, 1e-4f);
        EXPECT_NEAR(added->verts[v].texCoords.x, added->verts[v].position.x * 0.125f, 1e-5f);
        EXPECT_NEAR(added->verts[v].texCoords.y, added->verts[v].position.y * 0.125f, 1e-5f);
    }
    hxRenderModelOverlay::RemoveOverlaySurfacesFromModel(instance.get());
    hxRenderModelOverlay::FreeOverlay(overlay);
}
