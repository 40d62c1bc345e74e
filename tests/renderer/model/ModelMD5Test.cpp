// The md5mesh model: joints relative to their parents, weight records, the default model for a
// damaged file, and snapshots skinned for an entity's joints.
#include "renderer/model/ModelLocal.h"

#include "framework/console/CVarSystem.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "baselib/simd/Simd.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/RenderDefs.h"
#include "framework/Tools.h"
#include "framework/session/Session.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/ToolsRecorder.h"
#include "framework/GameBinding.h"
#include "matchmod/Game.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Root at (0, 0, 10); the arm at (0, 4, 10) turned 90 degrees about z; one triangle whose
// vertices hang off the arm by one weight each and one shared between both joints.
const char* const MESH = R"(MD5Version 10
commandline ""
numJoints 2
numMeshes 1
joints {
	"origin" -1 ( 0 0 10 ) ( 0 0 0 )
	"Arm" 0 ( 0 4 10 ) ( 0 0 0.7071068 )
}
mesh {
	name "body"
	shader "skin"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 1
	vert 2 ( 0 1 ) 2 2
	numtris 1
	tri 0 0 1 2
	numweights 4
	weight 0 1 1 ( 2 0 0 )
	weight 1 0 1 ( 0 0 -10 )
	weight 2 0 0.3 ( 1 0 0 )
	weight 3 1 0.7 ( 1 0 0 )
}
)";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class ModelMD5Test : public ModelTest {
protected:
    std::unique_ptr<hxRenderModelMD5> Load(const std::string& text, const std::string& path = "models/arm.md5mesh") {
        TestFileSystem().Put(path, text);
        auto model = std::make_unique<hxRenderModelMD5>();
        model->InitFromFile(path.c_str());
        return model;
    }
    // The model-space bind pose of the file, shifted by offset.
    static void BindPose(hxJointMat* joints, const hxVec3& offset) {
        hxJointQuat q[2];
        q[0].rotation.Set(0, 0, 0, 1);
        q[0].translation = hxVec3(0, 0, 10) + offset;
        q[1].rotation.Set(0, 0, 0.7071068f, 0.7071068f);
        q[1].translation = hxVec3(0, 4, 10) + offset;
        q[0].unused = q[1].unused = 0.0f;
        activeSIMD->ConvertJointQuatsToJointMats(joints, q, 2);
    }
    // Plain per-vertex skinning of the file's three vertices by those joints.
    static std::vector<hxVec3> Oracle(const hxJointMat* joints) {
        return {joints[1] * hxVec3(2, 0, 0), joints[0] * hxVec3(0, 0, -10),
                (joints[0] * hxVec3(1, 0, 0)) * 0.3f + (joints[1] * hxVec3(1, 0, 0)) * 0.7f};
    }
    void SetUp() override {
        ModelTest::SetUp();
        // drawn, so every snapshot keeps the mesh
        decls.Define("skin", "{ forceShadows }");
    }
};

TEST_F(ModelMD5Test, JointsPoseAndBoundsComeFromTheFile) {
    auto model = Load(MESH);
    ASSERT_FALSE(model->IsDefaulted());
    EXPECT_EQ(model->DynamicKind(), DM_CACHED);
    EXPECT_EQ(model->JointCount(), 2);
    EXPECT_STREQ(model->JointNameAt(1), "Arm");
    EXPECT_STREQ(model->JointNameAt(2), "<invalid joint>");
    EXPECT_STREQ(model->JointNameAt(-1), "<invalid joint>");
    EXPECT_EQ(model->JointParent(1), 0);
    EXPECT_EQ(model->JointParent(0), -1);
    EXPECT_EQ(model->FindJoint("arm"), 1);
    EXPECT_EQ(model->FindJoint("ORIGIN"), 0);
    EXPECT_EQ(model->FindJoint("leg"), -1);
    const hxJointQuat* pose = model->DefaultPose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose[0].translation, hxVec3(0, 0, 10));   // a root keeps its model-space pose
    EXPECT_NEAR(pose[1].translation.y, 4.0f, 1e-5f);
    EXPECT_NEAR(pose[1].translation.z, 0.0f, 1e-5f);
    EXPECT_NEAR(pose[1].rotation.z, 0.7071068f, 1e-6f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose) % 16, 0u);
    // The bind-pose bounds: the three vertices skinned by the file's joints.
    hxJointMat joints[2];
    BindPose(joints, hxVec3(0, 0, 0));
    hxBounds expected;
    expected.Clear();
    for (const hxVec3& p : Oracle(joints)) expected.AddPoint(p);
    const hxBounds b = model->GetBounds(nullptr);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(b[0][k], expected[0][k], 1e-5f);
        EXPECT_NEAR(b[1][k], expected[1][k], 1e-5f);
    }
    EXPECT_NEAR(b[1].z, 10.0f, 1e-5f);
    EXPECT_NEAR(b[0].z, 0.0f, 1e-5f);
    // An entity's own bounds answer for it.
    hxRenderEntityParms ent;
    ent.bounds = hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1));
    EXPECT_EQ(model->GetBounds(&ent)[1], hxVec3(1, 1, 1));
}

TEST_F(ModelMD5Test, WeightsAreStoredHeaviestFirstWithTheirRunLengthsInBytes) {
    auto model = Load(MESH);
    ASSERT_EQ(model->NumMeshes(), 1);
    const hxMD5Mesh& mesh = model->MeshAt(0);
    EXPECT_EQ(mesh.NumWeights(), 4);
    const hxJointWeight* w = mesh.WeightIndex();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 16, 0u);
    // Vertex 2's run: 0.7 on the arm, then 0.3 on the root.
    EXPECT_FLOAT_EQ(w[2].weight, 0.7f);
    EXPECT_EQ(w[2].jointOffset, 1 * static_cast<int>(sizeof(hxJointMat)));
    EXPECT_EQ(w[2].nextVertexOffset, 2 * static_cast<int>(sizeof(hxJointWeight)));
    EXPECT_FLOAT_EQ(w[3].weight, 0.3f);
    EXPECT_EQ(w[3].jointOffset, 0);
    EXPECT_EQ(w[3].nextVertexOffset, static_cast<int>(sizeof(hxJointWeight)));
    EXPECT_EQ(w[0].nextVertexOffset, 12);
    // The scaled offset carries the weight in w.
    EXPECT_FLOAT_EQ(mesh.ScaledWeights()[2].x, 0.7f);
    EXPECT_FLOAT_EQ(mesh.ScaledWeights()[2].w, 0.7f);
    // The nearest joint of vertex 2 is its heaviest weight's.
    model->InstantiateDynamicModel(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(mesh.NearestJoint(2, -1, -1), 1);
    EXPECT_EQ(mesh.NearestJoint(-5, 1, 0), 0);
}

// A reader error is the engine error, which ends the load with the message; the model is left
// as the default cube, never half read. Weights past the end are warned about first.
TEST_F(ModelMD5Test, DamagedFilesRaiseTheirErrorAndLeaveTheDefaultCube) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {Replace(MESH, "MD5Version 10", "MD5Version 11"), "Invalid version 11.  Should be version 10"},
        {Replace(MESH, "\"Arm\" 0", "\"Arm\" 1"), "Invalid parent for joint 'Arm'"},
        {Replace(MESH, "numJoints 2", "numJoints -2"), "Invalid size: -2"},
        {Replace(MESH, "numJoints 2", "numJoints 900000"), "Invalid size: 900000"},
        {Replace(MESH, "tri 0 0 1 2", "tri 0 0 1 3"), "Invalid size: 3"},
        {Replace(MESH, "vert 2 ( 0 1 ) 2 2", "vert 2 ( 0 1 ) 2 9"), "Vertices reference out of range weights in model (11 of 4 weights)."},
        {Replace(MESH, "vert 1 ( 1 0 ) 1 1", "vert 1 ( 1 0 ) 1 0"), "Vertex without any joint weights."},
        {Replace(MESH, "weight 3 1", "weight 3 7"), "Joint Index out of range(2): 7"},
        {Replace(MESH, "numtris 1", "numtris -1"), "Invalid size: -1"},
        {std::string(MESH).substr(0, 200), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestCommon().Clear();
        TestFileSystem().Put("models/bad.md5mesh", c.text);
        auto model = std::make_unique<hxRenderModelMD5>();
        std::string raised;
        try {
            model->InitFromFile("models/bad.md5mesh");
        } catch (const hxException& e) {
            raised = e.GetError();
        }
        EXPECT_FALSE(raised.empty());
        EXPECT_TRUE(raised.find(c.message) != std::string::npos || Warned(c.message)) << raised;
        EXPECT_TRUE(model->IsDefaulted());
        EXPECT_EQ(model->JointCount(), 0);
        EXPECT_EQ(model->DefaultPose(), nullptr);
        ASSERT_EQ(model->SurfaceCount(), 1);
        EXPECT_EQ(model->SurfaceAt(0)->geometry->numVerts, 24);
    }
}

TEST_F(ModelMD5Test, TheSkeletonOnlySettingGivesAnEmptySnapshot) {
    auto model = Load(MESH);
    hxJointMat joints[2];
    BindPose(joints, hxVec3(0, 0, 0));
    hxRenderEntityParms ent;
    ent.joints = joints;
    ent.numJoints = 2;
    hxRealCVars::Set("r_showSkel", "2");
    hxRenderModel* snapshot = model->InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
    hxRealCVars::Set("r_showSkel", "0");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_STREQ(snapshot->Name(), "_MD5_Snapshot_");
    EXPECT_EQ(snapshot->SurfaceCount(), 0);
    delete snapshot;
}

// A mesh the entity hides is left out of its snapshot, unless the tools' model viewer is open.
TEST_F(ModelMD5Test, HiddenMeshesShowOnlyInTheToolsModelViewer) {
    auto model = Load(MESH);
    hxJointMat joints[2];
    BindPose(joints, hxVec3(0, 0, 0));
    hxRenderEntityParms ent;
    ent.joints = joints;
    ent.numJoints = 2;
    ent.hideSurfaceMask = 1;
    struct ModelViewer final : wzToolsStub {
        int IsToolActive(int flags) override { return flags & 0x2000; }
    } viewer;
    wzTools* const saved = editorTools;
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        editorTools = open ? &viewer : saved;
        hxRenderModel* snapshot = model->InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
        editorTools = saved;
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->SurfaceCount(), open ? 1 : 0);
        delete snapshot;
    }
}

TEST_F(ModelMD5Test, ASnapshotMatchesPlainPerVertexSkinning) {
    auto model = Load(MESH);
    for (const char* newSkinning : {"1", "0"}) {
        SCOPED_TRACE(newSkinning);
        hxRealCVars::Set("r_useNewSkinning", newSkinning);
        const hxVec3 shift(5, -3, 2);
        hxJointMat joints[2];
        BindPose(joints, shift);
        hxRenderEntityParms ent;
        ent.joints = joints;
        ent.numJoints = 2;
        tr.pc = hxFrontEndCounters{};
        hxRenderModel* snapshot = model->InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
        ASSERT_NE(snapshot, nullptr);
        ASSERT_EQ(snapshot->SurfaceCount(), 1);
        const hxTriangleSurface* tri = snapshot->SurfaceAt(0)->geometry;
        ASSERT_EQ(tri->numVerts, 3);
        // the frame counters count the snapshot and its deformed surface
        EXPECT_EQ(tr.pc.c_generateMd5, 1);
        EXPECT_EQ(tr.pc.c_deformedSurfaces, 1);
        EXPECT_EQ(tr.pc.c_deformedVerts, 3);
        EXPECT_EQ(tr.pc.c_deformedIndexes, tri->numIndexes);
        tr.pc = hxFrontEndCounters{};
        // the oracle: each weight's offset through its joint, summed by weight
        const std::vector<hxVec3> expected = Oracle(joints);
        for (int v = 0; v < 3; v++) {
            for (int k = 0; k < 3; k++) EXPECT_NEAR(tri->verts[v].position[k], expected[v][k], 1e-4f) << v;
        }
        EXPECT_TRUE(tri->sharedTopology);
        // the cached snapshot is updated in place
        hxRenderModel* again = model->InstantiateDynamicModel(&ent, nullptr, snapshot, 0);
        EXPECT_EQ(again, snapshot);
        delete again;
    }
    hxRealCVars::Set("r_useNewSkinning", "1");
    // an entity without joints, or with another count, gets nothing
    hxRenderEntityParms none;
    EXPECT_EQ(model->InstantiateDynamicModel(&none, nullptr, nullptr, 0), nullptr);
}

// With derived bitangents each second tangent is normal x first tangent, on the side of the
// skinned one.
TEST_F(ModelMD5Test, DerivedBiTangentsAreNormalCrossTangentOnTheSkinnedSide) {
    auto model = Load(MESH);
    hxJointMat joints[2];
    BindPose(joints, hxVec3(1, 2, 3));
    hxRenderEntityParms ent;
    ent.joints = joints;
    ent.numJoints = 2;
    std::vector<hxDrawVert> skinned;
    for (const char* derive : {"0", "1"}) {
        hxRealCVars::Set("r_deriveBiTangents", derive);
        hxRenderModel* snapshot = model->InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
        ASSERT_NE(snapshot, nullptr);
        const hxTriangleSurface* tri = snapshot->SurfaceAt(0)->geometry;
        ASSERT_EQ(tri->numVerts, 3);
        if (skinned.empty()) {
            skinned.assign(tri->verts, tri->verts + 3);
        } else {
            for (int v = 0; v < 3; v++) {
                const hxDrawVert& was = skinned[static_cast<size_t>(v)];
                hxVec3 expected = was.normal.Cross(was.tangents[0]);
                if (expected * was.tangents[1] < 0.0f) expected = -expected;
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(tri->verts[v].tangents[1][k], expected[k], 1e-5f) << v;
                    EXPECT_FLOAT_EQ(tri->verts[v].tangents[0][k], was.tangents[0][k]) << v;
                }
            }
        }
        delete snapshot;
    }
    hxRealCVars::Set("r_deriveBiTangents", "0");
    bool differs = false;
    for (const hxDrawVert& was : skinned) {
        hxVec3 cross = was.normal.Cross(was.tangents[0]);
        if (cross * was.tangents[1] < 0.0f) cross = -cross;
        differs = differs || (cross - was.tangents[1]).Length() > 1e-3f;
    }
    EXPECT_TRUE(differs);   // the fixture's skinned bitangents are not already derived ones
}

// The animation level of detail: a small entity far off keeps its last skinned surface until the
// wait has run out; near, large, unknown or with the distance at 0 it is skinned every time.
TEST_F(ModelMD5Test, SmallFarEntitiesAreSkinnedLessOften) {
    auto model = Load(MESH);
    hxRealCVars::Set("r_lod_animations_wait", "0.1");
    hxRealCVars::Set("r_lod_animations_coverage", "0.05");
    const struct {
        const char* what;
        const char* distance;      // r_lod_animations_distance
        bool source;
        float sourceDistance, sourceCoverage;
        float timerBefore;
        bool rebuilt;
        float timerAfter;
        bool forced = false;       // the entity asks for a fresh pose
    } cases[] = {
        {"no source", "1000", false, 0, 0, 0.0f, true, 0.0f},
        {"level of detail off", "0", true, 2000, 0.01f, 0.0f, true, 0.0f},
        {"far and small", "1000", true, 2000, 0.01f, 0.0f, false, 0.25f},
        {"far and small, waited long enough", "1000", true, 2000, 0.01f, 0.15f, true, 0.0f},
        {"near", "1000", true, 500, 0.01f, 0.05f, true, 0.0f},
        {"far and large", "1000", true, 2000, 0.5f, 0.05f, true, 0.05f},
        {"far and small, forced", "1000", true, 2000, 0.01f, 0.05f, true, 0.05f, true},
    };
    tr.frameSeconds = 0.25f;
    for (const auto& c : cases) {
        hxRealCVars::Set("r_lod_animations_distance", c.distance);
        hxJointMat joints[2];
        BindPose(joints, hxVec3(0, 0, 0));
        hxRenderEntityParms ent;
        ent.joints = joints;
        ent.numJoints = 2;
        model->SetSourceHandle(nullptr);
        hxRenderModel* snapshot = model->InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
        ASSERT_NE(snapshot, nullptr) << c.what;
        const hxVec3 before = snapshot->SurfaceAt(0)->geometry->verts[0].position;
        // The entity has moved its joints since.
        BindPose(joints, hxVec3(0, 0, 30));
        ent.forceUpdate = c.forced;
        hxModelLodSource source;
        source.distance = c.sourceDistance;
        source.coverage = c.sourceCoverage;
        model->SetSourceHandle(c.source ? &source : nullptr);
        const_cast<hxMD5Mesh&>(model->MeshAt(0)).lodTimer = c.timerBefore;
        tr.pc = hxFrontEndCounters{};
        hxRenderModel* again = model->InstantiateDynamicModel(&ent, nullptr, snapshot, 0);
        ASSERT_EQ(again, snapshot) << c.what;
        const hxVec3 after = again->SurfaceAt(0)->geometry->verts[0].position;
        EXPECT_NEAR(after.z - before.z, c.rebuilt ? 30.0f : 0.0f, 1e-3f) << c.what;
        EXPECT_EQ(tr.pc.c_deformedSurfaces, c.rebuilt ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(model->MeshAt(0).lodTimer, c.timerAfter) << c.what;
        delete again;
    }
    model->SetSourceHandle(nullptr);
    tr.frameSeconds = 0.0f;
    hxRealCVars::Set("r_lod_animations_distance", "0.0");
}

}  // namespace

namespace {

// The session's render world, keeping what the skeleton draws.
class MD5SkeletonWorld : public hxRenderWorld {
public:
    void DrawDebugLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int, bool) override {
        lines.push_back({start, end});
        lineColours.push_back(colour);
    }
    void DrawDebugBounds(const hxVec4&, const hxBounds&, const hxVec3&, int, bool) override { boxes++; }
    void DrawDebugBox(const hxVec4&, const hxBox&, int) override { boxes++; }
    void DrawDebugText(const char* text, const hxVec3& at, float, const hxVec4& colour, const hxMat3&, int, int,
                       bool) override {
        texts.push_back(text);
        textAt.push_back(at);
        textColours.push_back(colour);
    }
    struct Cone {
        hxVec4 colour;
        hxVec3 apex;
        hxVec3 direction;
        float apexRadius;
        float baseRadius;
    };
    void DrawDebugCone(const hxVec4& colour, const hxVec3& apex, const hxVec3& direction, float apexRadius,
                       float baseRadius, int) override {
        cones.push_back({colour, apex, direction, apexRadius, baseRadius});
    }
    std::vector<std::pair<hxVec3, hxVec3>> lines;
    std::vector<hxVec4> lineColours;
    std::vector<std::string> texts;
    std::vector<hxVec3> textAt;
    std::vector<hxVec4> textColours;
    std::vector<Cone> cones;
    int boxes = 0;
};

class MD5SkeletonSession : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    hxRenderWorld* RenderWorld() const override { return world; }
    hxRenderWorld* world = nullptr;
};

}  // namespace

// r_showSkel 1 draws the skeleton over the skinned snapshot: a line from the arm to its parent,
// three axes per joint, the bounds and, with the view near, the joint names raised along z; an
// entity suppressed in the view shows none of it while the suppressions are honoured.
TEST_F(ModelMD5Test, TheSkeletonIsDrawnWithTheModelUnlessSuppressedInTheView) {
    auto model = Load(MESH);
    hxJointMat joints[2];
    BindPose(joints, hxVec3(0, 0, 0));
    MD5SkeletonWorld world;
    MD5SkeletonSession drawing;
    drawing.world = &world;
    hxSession* saved = session;
    session = &drawing;
    hxRealCVars::Set("r_showSkel", "1");
    const struct {
        const char* skipSuppress;
        int suppressIn;
        size_t lines;
    } cases[] = {{"0", 0, 7}, {"1", 3, 0}, {"0", 3, 7}};
    for (const auto& c : cases) {
        hxRealCVars::Set("r_skipSuppress", c.skipSuppress);
        world = MD5SkeletonWorld();
        hxRenderEntityParms ent;
        ent.joints = joints;
        ent.numJoints = 2;
        ent.bounds = hxBounds(hxVec3(-20, -20, -20), hxVec3(20, 20, 20));
        ent.viewSelectors[VIEW_SELECTOR_SUPPRESS_SURFACE] = c.suppressIn;
        hxViewDef view;
        view.renderView.viewId = 3;
        view.renderView.viewOrigin = hxVec3(50, 0, 0);
        hxRenderModel* snapshot = model->InstantiateDynamicModel(&ent, &view, nullptr, 0);
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->SurfaceCount(), 1);
        ASSERT_EQ(world.lines.size(), c.lines) << c.skipSuppress;
        if (c.lines != 0) {
            EXPECT_NEAR((world.lines[3].first - hxVec3(0, 4, 10)).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR((world.lines[3].second - hxVec3(0, 0, 10)).Length(), 0.0f, 1e-4f);
            EXPECT_EQ(world.boxes, 1);
            ASSERT_EQ(world.texts.size(), 2u);
            EXPECT_EQ(world.texts[1], "Arm");
            EXPECT_NEAR(world.textAt[1].z, 10.5f, 1e-4f);
        }
        delete snapshot;
    }
    hxRealCVars::Set("r_showSkel", "0");
    hxRealCVars::Set("r_skipSuppress", "0");
    session = saved;
}

namespace {

// The local player as the game's edit interface gives it: looking along +y.
class MD5SkeletonPlayer final : public hxGameEdit {
public:
    bool PlayerIsValid() override { return true; }
    void PlayerGetAxis(hxMat3& axis) override {
        axis = hxMat3(hxVec3(0, 1, 0), hxVec3(-1, 0, 0), hxVec3(0, 0, 1));
        asked++;
    }
    int asked = 0;
};

}  // namespace

// With the model viewer open, its marks change the skeleton: the selected arm gets a yellow
// marker along the player's view sized from the bounds, a yellow line to its parent and a yellow
// name; the hidden root loses its axes but keeps its cyan name. Closed, the marks are not read.
// r_showSkel 2 leaves out the white parent lines, never the selected joint's yellow one.
TEST_F(ModelMD5Test, TheModelViewersJointMarksShowInTheSkeleton) {
    auto model = Load(MESH);
    hxJointMat joints[2];
    BindPose(joints, hxVec3(0, 0, 0));
    MD5SkeletonWorld world;
    MD5SkeletonSession drawing;
    drawing.world = &world;
    hxSession* savedSession = session;
    session = &drawing;
    hxToolsRecorder tools;
    tools.jointFlags = {{0, JOINT_FLAG_HIDDEN}, {1, JOINT_FLAG_SELECTED | JOINT_FLAG_HIDDEN}};
    MD5SkeletonPlayer player;
    hxGameEdit* savedEdit = gameEdit;
    gameEdit = &player;
    const hxVec4 yellow(1, 1, 0, 1), white(1, 1, 1, 1), cyan(0, 1, 1, 1);
    const struct {
        int open;
        const char* showSkel;
        size_t lines;    // three axes per shown joint, then the parent lines
        bool marked;
    } cases[] = {{0, "1", 7, false}, {TOOL_MODEL_VIEWER, "1", 4, true}, {0, "2", 6, false}, {TOOL_MODEL_VIEWER, "2", 4, true}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.showSkel) + (c.open != 0 ? " open" : " closed");
        tools.open = c.open;
        hxRealCVars::Set("r_showSkel", c.showSkel);
        world = MD5SkeletonWorld();
        hxRenderEntityParms ent;
        ent.joints = joints;
        ent.numJoints = 2;
        ent.bounds = hxBounds(hxVec3(-20, -20, -20), hxVec3(20, 20, 20));
        hxViewDef view;
        view.renderView.viewOrigin = hxVec3(50, 0, 0);
        delete model->InstantiateDynamicModel(&ent, &view, nullptr, 0);
        ASSERT_EQ(world.lines.size(), c.lines) << what;
        ASSERT_EQ(world.texts.size(), 2u) << what;
        EXPECT_EQ(world.texts[0], "origin") << what;
        EXPECT_EQ(world.textColours[0], cyan) << what;
        EXPECT_EQ(world.textColours[1], c.marked ? yellow : cyan) << what;
        if (!c.marked) {
            EXPECT_TRUE(world.cones.empty()) << what;
            if (c.lines == 7) {
                EXPECT_EQ(world.lineColours[3], white) << what;
            }
            continue;
        }
        // The arm: its marker, its yellow line, then its axes; nothing of the root.
        ASSERT_EQ(world.cones.size(), 1u) << what;
        const float size = ent.bounds.GetRadius() * 0.02f;
        EXPECT_EQ(world.cones[0].colour, yellow);
        EXPECT_NEAR((world.cones[0].apex - hxVec3(0, 4, 10)).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR((world.cones[0].direction - hxVec3(0, size, 0)).Length(), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(world.cones[0].apexRadius, 0.0f);
        EXPECT_FLOAT_EQ(world.cones[0].baseRadius, size * 0.25f);
        EXPECT_EQ(world.lineColours[0], yellow) << what;
        EXPECT_NEAR((world.lines[0].first - hxVec3(0, 4, 10)).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR((world.lines[0].second - hxVec3(0, 0, 10)).Length(), 0.0f, 1e-4f);
        for (size_t i = 1; i < 4; i++) {
            EXPECT_NEAR((world.lines[i].first - hxVec3(0, 4, 10)).Length(), 0.0f, 1e-4f) << what << " " << i;
        }
    }
    EXPECT_EQ(player.asked, 2);   // once a drawing, and only while a joint is selected
    gameEdit = savedEdit;
    hxRealCVars::Set("r_showSkel", "0");
    session = savedSession;
}
