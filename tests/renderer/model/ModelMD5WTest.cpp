// The MD5W model: its file read and written back, the skeleton's names and poses, the
// level-of-detail table and lists, and the queries by joint, material and surface.
#include "baselib/geometry/Box.h"
#include "renderer/model/ModelMD5W.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Winding.h"
#include "baselib/text/Lexer.h"
#include "framework/session/Session.h"
#include "framework/files/File.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/SkinnedSurface.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/ToolsRecorder.h"
#include "sys/QGL.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

namespace {

// Two joints (the second turned a quarter round z and moved), one vertex buffer, one index
// buffer, one mesh.
const char* const kSkeletal =
    "MD5WVersion 1\n"
    "CommandLine \"made by hand\"\n"
    "Joint[ 2 ]\n{\n\t\"origin\" -1  0 0 0  0 0 0\n\t\"hand\" 0  1 2 3  0 0 0.7071067812\n}\n"
    "VertexBuffer[ 1 ]\n{\n\tVertexBuffer\n\t{\n\t\tVertexFormat { Position 3 }\n\t\tSystemMemory\n"
    "\t\tVertex[ 3 ]\n\t\t{\n\t\t\t0 0 0 \n\t\t\t1 0 0 \n\t\t\t0 1 0 \n\t\t}\n\t}\n}\n"
    "IndexBuffer[ 1 ]\n{\n\tIndexBuffer\n\t{\n\t\tSystemMemory\n\t\tIndex[ 3 ]\n\t\t{\n\t\t\t0 1 2 \n\t\t}\n\t}\n}\n"
    "Mesh[ 1 ]\n{\n\tMesh\n\t{\n\t\tMaterial \"textures/skin\"\n\t\tDrawBuffers 0 0\n\t\tPrimBatch[ 1 ]\n\t\t{\n"
    "\t\t\tPrimBatch\n\t\t\t{\n\t\t\t\tTransform[ 2 ]\n\t\t\t\t{\n\t\t\t\t\t0\n\t\t\t\t\t1\n\t\t\t\t}\n"
    "\t\t\t\tDrawIndexedTriList 0 3 0 1\n\t\t\t}\n\t\t}\n\t}\n}\n"
    "Bounds 0 0 0  1 1 0\n";

// Builds the text of one mesh without batches, enough for tests that look only at materials and
// levels. A negative level leaves the LevelOfDetail line out, which gives a mesh that belongs to
// no level.
std::string Mesh(int level, const char* material) {
    std::string text = "\tMesh\n\t{\n";
    if (level >= 0) text += "\t\tLevelOfDetail " + std::to_string(level) + "\n";
    text += std::string("\t\tMaterial \"") + material + "\"\n\t\tPrimBatch[ 0 ]\n\t\t{\n\t\t}\n\t}\n";
    return text;
}

// Wraps mesh blocks in a file with no Joint section, so the model reads as static. The count is
// taken from the vector: three blocks give "Mesh[ 3 ]". An optional level table goes between the
// vertex buffers and the meshes.
std::string StaticModel(const std::vector<std::string>& meshes, const std::string& levels = "") {
    std::string text = "MD5WVersion 1\nVertexBuffer[ 0 ]\n{\n}\n" + levels + "Mesh[ " +
                       std::to_string(meshes.size()) + " ]\n{\n";
    for (const std::string& mesh : meshes) text += mesh;
    return text + "}\nBounds -1 -1 -1  1 1 1\n";
}

// Puts CPU buffer objects in place for the length of each test and restores the GL function table
// afterwards, so one test's table does not leak into the next.
class ModelMD5WTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The table is copied before the CPU buffer objects are set up. Copied later, it could
        // already hold their changes, and TearDown would put those back.
        savedGL = qgl;
        R_UseCpuBufferObjects();
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp: the CPU buffers are freed first, then the saved
        // table returns, and the base fixture goes last.
        R_FreeCpuBufferObjects();
        qgl = savedGL;
        ModelTest::TearDown();
    }
    static std::string Write(wzRenderModelMD5W& model) {
        // The version line is written here and WriteMD5W adds what follows it. Without that line
        // InitFromFile would not accept the text again.
        hxFile_Memory file("out");
        file.WriteFloatString("MD5WVersion %d\n", 1);
        model.WriteMD5W(&file, "", false);
        // The length is passed explicitly, so the string does not depend on a terminating zero,
        // and the bytes are copied before the memory file goes out of scope.
        return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
    }
    hxQGLTable savedGL;
};

}  // namespace

// The second model is read from the text the first one wrote and is then written again, so
// something lost in reading or in writing shows up as a difference between the two.
TEST_F(ModelMD5WTest, SkeletalFileReadsItsJointsAndWritesThemBack) {
    TestFileSystem().Put("models/hand.md5w", kSkeletal);
    wzRenderModelMD5W model;
    model.InitFromFile("models/hand.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    EXPECT_EQ(model.JointCount(), 2);
    EXPECT_EQ(model.DynamicKind(), DM_CACHED);
    // Joint names are matched without regard to case. An unknown name gives -1, not a default
    // joint.
    EXPECT_EQ(model.FindJoint("Origin"), 0);
    EXPECT_EQ(model.FindJoint("HAND"), 1);
    EXPECT_EQ(model.FindJoint("foot"), -1);
    // An index outside 0 to JointCount() - 1 gives a fixed text and does not read beyond the list.
    // Since -1 is also FindJoint's answer for an unknown name, its result can be passed on
    // unchecked.
    EXPECT_STREQ(model.JointNameAt(-1), "<invalid joint>");
    EXPECT_STREQ(model.JointNameAt(2), "<invalid joint>");
    // The parent is a pointer into the same list; the file's index 0 has become the address of
    // entry 0. Code that moves or resizes the list has to set these pointers again.
    EXPECT_EQ(model.JointList()[1].parent, &model.JointList()[0]);
    // The hand relative to the origin joint (at rest) is its model-space pose.
    EXPECT_NEAR(model.DefaultPose()[1].translation.y, 2.0f, 1e-6f);
    // A quarter turn round z is stored as the sine of half the angle: sin 45 degrees is
    // 0.7071067812.
    EXPECT_NEAR(model.DefaultPose()[1].rotation.z, 0.7071067812f, 1e-6f);
    // The inverted bind pose takes the hand's position back to the origin.
    const hxVec3 back = model.invertedBindPose[1] * hxVec3(1, 2, 3);
    EXPECT_NEAR(back.Length(), 0.0f, 1e-5f);
    EXPECT_EQ(model.meshes[0]->batches[0].transformCount, 2);

    const std::string written = Write(model);
    // The 0 after the name is the parent's index, so writing has turned the parent pointer back
    // into a position in the list.
    EXPECT_NE(written.find("\t\"hand\" 0  "), std::string::npos) << written;
    EXPECT_EQ(written.find("CommandLine"), std::string::npos);
    TestFileSystem().Put("models/again.md5w", written);
    wzRenderModelMD5W again;
    again.InitFromFile("models/again.md5w");
    ASSERT_FALSE(again.IsDefaulted());
    // Written from the inverted bind pose, the joints come back within float rounding.
    for (int j = 0; j < 2; j++) {
        // Three rotation components are compared because the file holds just three; the fourth of
        // a unit quaternion follows from them.
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(again.DefaultPose()[j].translation[k], model.DefaultPose()[j].translation[k], 1e-5f);
            EXPECT_NEAR(again.DefaultPose()[j].rotation[k], model.DefaultPose()[j].rotation[k], 1e-5f);
        }
    }
    // The joint lines may differ in their last digits after the inversion, so the two texts are
    // compared only from the vertex buffers on, where they have to match exactly.
    const std::string tail = written.substr(written.find("VertexBuffer["));
    EXPECT_EQ(Write(again).substr(Write(again).find("VertexBuffer[")), tail);
}

TEST_F(ModelMD5WTest, BadFilesGiveTheDefaultModel) {
    const std::string skeletal = kSkeletal;
    struct Case {
        std::string text;
        const char* warning;
    };
    // Each text breaks one rule. The first keeps the good body and swaps only its version line.
    // The next two leave out a section that has to be there. In the fourth, joint 'a' at index 0
    // names parent 1, which comes after it in the list. The last gives a negative count.
    const Case cases[] = {
        {"MD5WVersion 2\n" + skeletal.substr(skeletal.find('\n') + 1), "Invalid version 2.  Should be version 1"},
        {"MD5WVersion 1\nMesh[ 0 ]\n{\n}\nBounds 0 0 0 0 0 0\n", "Expected VertexBuffer keyword"},
        {"MD5WVersion 1\nVertexBuffer[ 0 ]\n{\n}\nBounds 0 0 0 0 0 0\n", "Expected Mesh keyword"},
        {"MD5WVersion 1\nJoint[ 2 ]\n{\n\"a\" 1 0 0 0 0 0 0\n\"b\" -1 0 0 0 0 0 0\n}\n", "Invalid parent for joint 'a'"},
        {"MD5WVersion 1\nVertexBuffer[ -3 ]\n{\n}\n", "Invalid count -3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, since a warning left from an earlier text could otherwise satisfy
        // the check below.
        TestCommon().Clear();
        TestFileSystem().Put("models/bad.md5w", c.text);
        wzRenderModelMD5W model;
        model.InitFromFile("models/bad.md5w");
        EXPECT_TRUE(model.IsDefaulted());
        // This matters most for the invalid parent: the count of 2 has been read by then, yet the
        // failed model must not keep a half-built skeleton.
        EXPECT_EQ(model.JointCount(), 0);
        EXPECT_TRUE(Warned(c.warning)) << c.warning;
    }
}

TEST_F(ModelMD5WTest, StaticModelIgnoresTheEntityBounds) {
    TestFileSystem().Put("models/box.md5w", StaticModel({Mesh(-1, "a")}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/box.md5w");
    ASSERT_FALSE(model.IsDefaulted());
    EXPECT_EQ(model.DynamicKind(), DM_STATIC);
    hxRenderEntityParms entity;
    entity.bounds.Clear();
    // After Clear the bounds hold just this point, so the 1 expected below can only come from the
    // file's own Bounds line.
    entity.bounds.AddPoint(hxVec3(50, 50, 50));
    EXPECT_EQ(model.GetBounds(&entity)[1].x, 1.0f);
    // A static model is drawn as it is, so there is no instance to build and the answer is null.
    EXPECT_EQ(model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0), nullptr);
}

TEST_F(ModelMD5WTest, LevelsDefaultToDoublingDistancesAndPickByDistance) {
    // The highest level named is 2, so the default table gets three entries, with distances 500,
    // 1000 and 2000. The meshes name their levels out of order, which shows that the lists go by
    // level and not by place in the file.
    TestFileSystem().Put("models/lod.md5w", StaticModel({Mesh(0, "a"), Mesh(2, "b"), Mesh(-1, "c"), Mesh(1, "d")}));
    wzRenderModelMD5W model;
    model.InitFromFile("models/lod.md5w");
    ASSERT_EQ(model.levelsOfDetail.size(), 3u);
    EXPECT_EQ(model.levelsOfDetail[2].distance, 2000.0f);
    // ChooseLevel takes the squared distance, so the callers here square it first: 499 is still
    // below the 500 of level 0.
    EXPECT_EQ(model.ChooseLevel(499.0f * 499.0f), 0);
    EXPECT_EQ(model.ChooseLevel(500.0f * 500.0f), 1);   // a level is used strictly below its distance
    // Beyond the last distance the answer is the number of levels, here 3. That is no index into
    // levelsOfDetail, so it must be checked before it is used as one.
    EXPECT_EQ(model.ChooseLevel(2500.0f * 2500.0f), 3);
    EXPECT_EQ(model.levelsOfDetail[2].meshes, model.meshes[1].get());
    // A mesh that names no level is kept on a list of its own and is not put into level 0.
    EXPECT_EQ(model.meshesWithoutLevel, model.meshes[2].get());
    // The default table is not written; it is rebuilt on reading.
    EXPECT_EQ(Write(model).find("LevelOfDetail["), std::string::npos);

    // This table has four entries with distances that differ from the defaults, and only level 3
    // has meshes. Unlike a default table it has to be written back, with the same text.
    const std::string levels = "LevelOfDetail[ 4 ]\n{\n\t100\n\t200\n\t400\n\t800\n}\n";
    TestFileSystem().Put("models/own.md5w", StaticModel({Mesh(3, "a"), Mesh(3, "b")}, levels));
    wzRenderModelMD5W own;
    own.InitFromFile("models/own.md5w");
    ASSERT_EQ(own.levelsOfDetail.size(), 4u);
    EXPECT_EQ(own.levelsOfDetail[3].meshes, own.meshes[1].get());   // lists run in reverse mesh order
    EXPECT_EQ(own.levelsOfDetail[3].meshes->nextInList, own.meshes[0].get());
    EXPECT_NE(Write(own).find(levels), std::string::npos) << Write(own);
}

// Mesh i answers with bit i % 32, so 34 meshes make the last two wrap round. Meshes 0 and 32 both
// use "shared" and both land on bit 0, hence the mask 1. A set bit means that at least one of the
// meshes folded onto it uses the material, not which one.
TEST_F(ModelMD5WTest, MaterialMaskFoldsMeshesModuloThirtyTwo) {
    std::vector<std::string> meshes;
    for (int i = 0; i < 34; i++) meshes.push_back(Mesh(-1, i == 0 || i == 32 ? "shared" : "other"));
    TestFileSystem().Put("models/many.md5w", StaticModel(meshes));
    wzRenderModelMD5W model;
    model.InitFromFile("models/many.md5w");
    ASSERT_EQ(model.meshes.size(), 34u);
    EXPECT_EQ(model.SurfaceUsesMaterial("SHARED"), 1u);
    EXPECT_EQ(model.SurfaceUsesMaterial("none"), 0u);
    EXPECT_EQ(model.SurfaceUsesMaterial("other") & 2u, 2u);   // mesh 33 folds onto bit 1
}

// A new model goes to the head of the list, so the second stands before the first. Its destructor
// at the closing brace takes it off again; otherwise the list would keep a pointer to a dead
// object.
TEST_F(ModelMD5WTest, EveryModelIsOnTheList) {
    wzRenderModelMD5W first;
    {
        wzRenderModelMD5W second;
        EXPECT_EQ(wzRenderModelMD5W::FirstModel(), &second);
        EXPECT_EQ(second.NextModel(), &first);
    }
    EXPECT_EQ(wzRenderModelMD5W::FirstModel(), &first);
}

TEST_F(ModelMD5WTest, ManagerLoadsMD5WFilesByExtension) {
    TestFileSystem().Put("models/hand.md5w", kSkeletal);
    // This fixture does not start the manager, so the test does it after placing the file and
    // shuts it down itself before TearDown frees the CPU buffers.
    renderModelManager->Init();
    hxRenderModel* model = renderModelManager->LookupModelNoDefault("models/Hand.md5w");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsMD5WModel());
    EXPECT_EQ(model->JointCount(), 2);
    // A name of another kind finds the converted model once it is loaded.
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("models/hand.md5mesh"), model);
    renderModelManager->Shutdown();
}

namespace {

// A quad of two triangles at height z, cleaned up so that it has silhouette data.
hxTriangleSurface* Quad(float z) {
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    // These calls make room for 4 vertexes and 6 indexes. The counts start at zero and grow as the
    // entries are filled in below, so they must not run past these sizes.
    R_AllocSurfaceVertices(tri, 4);
    R_AllocSurfaceIndices(tri, 6);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        hxDrawVert& v = tri->verts[tri->numVerts++];
        // Clears the fields that are not set below, which would otherwise hold whatever the
        // allocation left there. The cast to void tells the compiler that writing bytes over a
        // class type is intended.
        std::memset(static_cast<void*>(&v), 0, sizeof(v));
        v.position.Set(c[0], c[1], z);
        // Texture coordinates equal x and y, so the texture's axes are the model's x and y axes.
        // The texture frame test relies on this.
        v.texCoords.Set(c[0], c[1]);
    }
    // Both triangles share the edge between corners 0 and 2 and run counter-clockwise seen from
    // above, so their normal by the right-hand rule is +z.
    for (int i : {0, 1, 2, 0, 2, 3}) tri->indexes[tri->numIndexes++] = i;
    R_CleanupTriangles(tri, true, true, false);
    return tri;
}

}  // namespace

TEST_F(ModelMD5WTest, StaticConversionLeavesCollisionSurfacesOutUnlessAllAre) {
    decls.Define("textures/clip", "{ collision }");
    struct Case {
        std::vector<const char*> materials;
        size_t meshes;
    };
    // In the first case the clip surface is dropped and two of three meshes remain. In the second,
    // dropping the collision surfaces would leave nothing, so both are kept.
    const Case cases[] = {
        {{"textures/wall", "textures/clip", "textures/floor"}, 2},
        {{"textures/clip", "textures/clip"}, 2},
    };
    for (const Case& c : cases) {
        hxRenderModelStatic* source = R_NewStaticModel();
        source->StartEmpty("models/room.ase");
        for (size_t i = 0; i < c.materials.size(); i++) {
            hxModelSurface surface;
            surface.surfaceId = static_cast<int32_t>(i);
            surface.material = declManager->FindMaterial(c.materials[i], true);
            // Each quad lies at a height of its own, surface i at z = i.
            surface.geometry = Quad(static_cast<float>(i));
            source->AppendSurface(surface);
        }
        wzRenderModelMD5W model;
        ASSERT_TRUE(model.ConvertFromStatic(*source, MD5W_SOURCE_STATIC));
        EXPECT_EQ(model.meshes.size(), c.meshes);
        EXPECT_EQ(model.sourceKind, MD5W_SOURCE_STATIC);
        EXPECT_EQ(model.DynamicKind(), DM_STATIC);
        // Buffers trimmed to what the meshes hold: 4 drawn and trace vertices per quad.
        EXPECT_EQ(model.vertexBuffers[1]->vertexCount, static_cast<int32_t>(4 * c.meshes));
        EXPECT_EQ(model.vertexBuffers[0]->vertexCount, static_cast<int32_t>(4 * c.meshes));
        EXPECT_EQ(model.indexBuffers[1]->indexCount, static_cast<int32_t>(6 * c.meshes));
        // The second mesh begins at vertex 4, right after the first quad's four in the shared
        // buffer. Its 8 shadow vertexes are two for each of the quad's four corners.
        EXPECT_EQ(model.meshes[1]->batches[0].drawFirstVertex, 4);
        EXPECT_EQ(model.meshes[1]->batches[0].shadowVertexCount, 8);
        // Written and read back, the converted model is the same model.
        const std::string written = Write(model);
        TestFileSystem().Put("models/room_static.md5w", written);
        wzRenderModelMD5W again;
        again.InitFromFile("models/room_static.md5w");
        ASSERT_FALSE(again.IsDefaulted()) << written;
        // The text has to match from end to end. A static model has no joint poses, so there is no
        // inversion to cause rounding differences.
        EXPECT_EQ(Write(again), written);
        delete source;
    }
}

// A mesh drawn by programs has no vertexes of its own: its texture frame (which GUI traces on
// it read) comes from its first batch over the buffers and the positions it stands on.
TEST_F(ModelMD5WTest, AStaticMeshGivesItsTextureFrameFromItsBuffers) {
    hxRenderModelStatic* source = R_NewStaticModel();
    source->StartEmpty("models/panel.ase");
    hxModelSurface surface;
    surface.surfaceId = 0;
    surface.material = declManager->FindMaterial("textures/wall", true);
    surface.geometry = Quad(5.0f);
    source->AppendSurface(surface);
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromStatic(*source, MD5W_SOURCE_STATIC));
    // The source goes before the queries, so the answers below have to come from the model's own
    // buffers.
    delete source;
    const hxTriangleSurface* tri = model.SurfaceAt(0)->geometry;
    ASSERT_NE(tri, nullptr);
    ASSERT_NE(tri->meshSource, nullptr);
    // The origin starts at a value the quad cannot give, so a call that returned true without
    // writing it would be noticed.
    hxVec3 origin(9, 9, 9), axes[3];
    ASSERT_TRUE(tri->meshSource->TextureAxis(origin, axes, tri->skinnedPositions));
    // The corner with texture coordinates (0, 0) lies at (0, 0, 5), which is the frame's origin.
    // The first two axes point the way the two texture coordinates grow.
    EXPECT_EQ(origin, hxVec3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(axes[0], hxVec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(axes[1], hxVec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(axes[2].x, 0.0f);
    EXPECT_EQ(axes[2].y, 0.0f);
    // The third axis stands at right angles to the quad; the test leaves open which of its two
    // sides it points to.
    EXPECT_EQ(std::fabs(axes[2].z), 1.0f);
}

TEST_F(ModelMD5WTest, StaticModelWithoutSurfacesDoesNotConvert) {
    hxRenderModelStatic* source = R_NewStaticModel();
    source->StartEmpty("models/empty.ase");
    wzRenderModelMD5W model;
    EXPECT_FALSE(model.ConvertFromStatic(*source, MD5W_SOURCE_STATIC));
    // Both kinds of source refuse to convert a model without surfaces, but they leave different
    // states behind: a static source makes the model a default one, while a map area, checked
    // below, does not.
    EXPECT_TRUE(model.IsDefaulted());
    wzRenderModelMD5W area;
    EXPECT_FALSE(area.ConvertFromStatic(*source, MD5W_SOURCE_MAP_AREA));
    EXPECT_FALSE(area.IsDefaulted());
    delete source;
}

TEST_F(ModelMD5WTest, StaticModelsStandForTheirMeshesWithSurfacesThatDraw) {
    hxRenderModelStatic* source = R_NewStaticModel();
    source->StartEmpty("models/slab.ase");
    for (int i = 0; i < 2; i++) {
        hxModelSurface surface;
        surface.surfaceId = i;
        surface.material = declManager->FindMaterial(i == 0 ? "textures/wall" : "textures/floor", true);
        // The quads lie at z = 1 and z = 4. A mesh that read the other one's part of the shared
        // buffers would show the wrong height in the checks below.
        surface.geometry = Quad(static_cast<float>(3 * i + 1));
        source->AppendSurface(surface);
    }
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromStatic(*source, MD5W_SOURCE_STATIC));
    delete source;
    // Written and read back too, every mesh has its surface over the buffers.
    TestFileSystem().Put("models/slab_static.md5w", Write(model));
    wzRenderModelMD5W read;
    read.InitFromFile("models/slab_static.md5w");
    // The same checks run on the model as converted and on the one read from its text, so both
    // ways of building the surfaces must end in the same state.
    for (wzRenderModelMD5W* m : {&model, &read}) {
        ASSERT_EQ(m->SurfaceCount(), 2);
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            const hxModelSurface* surface = m->SurfaceAt(i);
            EXPECT_EQ(surface->surfaceId, i);
            EXPECT_EQ(m->meshes[static_cast<size_t>(i)]->surfaceNumber, i);
            EXPECT_EQ(surface->material, m->meshes[static_cast<size_t>(i)]->material);
            hxTriangleSurface* tri = surface->geometry;
            ASSERT_NE(tri, nullptr);
            // The surface points back to its mesh. This link marks it as standing for buffers, and
            // it is what R_SkinnedMeshSurface has to resolve below.
            EXPECT_EQ(tri->meshSource, m->meshes[static_cast<size_t>(i)].get());
            ASSERT_EQ(tri->numVerts, 4);
            EXPECT_EQ(tri->numIndexes, 6);
            ASSERT_NE(tri->skinnedPositions, nullptr);
            const float z = static_cast<float>(3 * i + 1);
            for (int v = 0; v < 4; v++) EXPECT_EQ(tri->skinnedPositions[v].z, z);
            // A flat quad has the same z in both corners of its bounds, and x runs from 0 to 1.
            EXPECT_EQ(tri->bounds[0].z, z);
            EXPECT_EQ(tri->bounds[1].x, 1.0f);
            // The CPU drawing path: an ordinary surface of the drawn vertexes.
            const hxTriangleSurface* drawn = R_SkinnedMeshSurface(tri);
            ASSERT_NE(drawn, nullptr);
            // The result has to be a separate surface without a mesh source, so that code which
            // reads vertexes directly can use it.
            ASSERT_NE(drawn, tri);
            EXPECT_EQ(drawn->meshSource, nullptr);
            ASSERT_EQ(drawn->numVerts, 4);
            ASSERT_EQ(drawn->numIndexes, 6);
            for (int k = 0; k < 6; k++) {
                // The indexes count from the surface's own first vertex. The second mesh lies at
                // vertex 4 of the shared buffer, yet its indexes must still run from 0 to 3.
                ASSERT_GE(drawn->indexes[k], 0);
                ASSERT_LT(drawn->indexes[k], 4);
                EXPECT_EQ(drawn->verts[drawn->indexes[k]].position.z, z);
            }
        }
    }
}

// Each mesh gives back its drawn triangles as a surface of its own, counting from its first
// vertex however far into the shared buffers the mesh lies.
TEST_F(ModelMD5WTest, MeshTrianglesAreTheMeshsDrawnVerticesAndIndexes) {
    hxRenderModelStatic* source = R_NewStaticModel();
    source->StartEmpty("models/pair.ase");
    for (int i = 0; i < 2; i++) {
        hxModelSurface surface;
        surface.surfaceId = i;
        surface.material = declManager->FindMaterial(i == 0 ? "textures/wall" : "textures/floor", true);
        surface.geometry = Quad(static_cast<float>(3 * i + 1));
        source->AppendSurface(surface);
    }
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromStatic(*source, MD5W_SOURCE_STATIC));
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(m);
        // The source stays alive until the end, because its quads are what the result is compared
        // with.
        const hxTriangleSurface* quad = source->SurfaceAt(m)->geometry;
        hxTriangleSurface* tri = model.MeshTriangles(m);
        ASSERT_NE(tri, nullptr);
        ASSERT_EQ(tri->numVerts, quad->numVerts);
        ASSERT_EQ(tri->numIndexes, quad->numIndexes);
        for (int i = 0; i < tri->numIndexes; i++) {
            // Corners are compared through each surface's own indexes, so the two may keep their
            // vertexes in a different order and still be the same triangles.
            EXPECT_EQ(tri->verts[tri->indexes[i]].position, quad->verts[quad->indexes[i]].position);
            EXPECT_EQ(tri->verts[tri->indexes[i]].texCoords, quad->verts[quad->indexes[i]].texCoords);
        }
        EXPECT_EQ(tri->bounds[0], quad->bounds[0]);
        EXPECT_EQ(tri->bounds[1], quad->bounds[1]);
        // The caller owns the surface that MeshTriangles returns and has to free it.
        R_FreeStaticTriSurf(tri);
    }
    // The meshes are 0 and 1. A number on either side of that range gives null.
    EXPECT_EQ(model.MeshTriangles(2), nullptr);
    EXPECT_EQ(model.MeshTriangles(-1), nullptr);
    delete source;
}

TEST_F(ModelMD5WTest, CollisionPolygonsAreTheDrawnTrianglesOfTheCollidingMeshes) {
    decls.Define("textures/portal", "{ areaportal }");
    decls.Define("textures/ghost", "{ nonsolid }");
    hxRenderModelStatic* source = R_NewStaticModel();
    source->StartEmpty("models/stack.ase");
    const char* const materials[] = {"textures/wall", "textures/portal", "textures/ghost", "textures/floor"};
    for (int i = 0; i < 4; i++) {
        hxModelSurface surface;
        surface.surfaceId = i;
        surface.material = declManager->FindMaterial(materials[i], true);
        surface.geometry = Quad(static_cast<float>(i));
        source->AppendSurface(surface);
    }
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromStatic(*source, MD5W_SOURCE_STATIC));
    struct Polygon {
        hxVec3 points[3];
        hxPlane plane;
        const hxMaterial* material;
    };
    std::vector<Polygon> polygons;
    model.AddCollisionPolygons([&](const hxFixedWinding& w, const hxPlane& plane, const hxMaterial* material) {
        // The assertion returns from the callback only. A winding of the wrong size is then not
        // stored, and the count below fails as well.
        ASSERT_EQ(w.GetNumPoints(), 3);
        // The winding is handed over by reference for the length of the call, so its points are
        // copied before they are kept.
        Polygon p{{w[0].ToVec3(), w[1].ToVec3(), w[2].ToVec3()}, plane, material};
        polygons.push_back(p);
    });
    // The portal-only and the non-solid meshes give nothing; the others their two triangles.
    ASSERT_EQ(polygons.size(), 4u);
    for (size_t p = 0; p < polygons.size(); p++) {
        SCOPED_TRACE(p);
        // Polygons 0 and 1 belong to surface 0, and 2 and 3 to surface 3. Within a quad p % 2
        // picks the triangle: polygon 3 takes the floor's indexes from position 3 on.
        const hxTriangleSurface* quad = source->SurfaceAt(p < 2 ? 0 : 3)->geometry;
        const int* corners = quad->indexes + 3 * (p % 2);
        // Corners in reverse order; the plane faces down the quad's normal, as the static
        // model's collision polygons do.
        for (int k = 0; k < 3; k++) EXPECT_EQ(polygons[p].points[k], quad->verts[corners[2 - k]].position);
        EXPECT_EQ(polygons[p].plane.Normal(), hxVec3(0.0f, 0.0f, -1.0f));
        EXPECT_EQ(polygons[p].material, source->SurfaceAt(p < 2 ? 0 : 3)->material);
    }
    delete source;
}

namespace {

// The session's render world, keeping what the skeleton draws.
class SkeletonWorld : public hxRenderWorld {
public:
    void DrawDebugLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int, bool) override {
        lines.push_back({colour, start, end});
    }
    void DrawDebugBounds(const hxVec4&, const hxBounds& b, const hxVec3& origin, int, bool) override {
        // Moves the bounds to the origin they are drawn at, so this call and the box call below
        // record world positions in the same list.
        bounds.push_back(hxBounds(b[0] + origin, b[1] + origin));
    }
    // The entities drawn here are unturned: the box's corners are its bounds.
    void DrawDebugBox(const hxVec4&, const hxBox& box, int) override {
        bounds.push_back(hxBounds(box.center - box.extents, box.center + box.extents));
    }
    void DrawDebugText(const char* text, const hxVec3&, float, const hxVec4&, const hxMat3&, int, int, bool) override {
        texts.push_back(text);
    }
    struct Line {
        hxVec4 colour;
        hxVec3 start, end;
    };
    std::vector<Line> lines;
    std::vector<hxBounds> bounds;
    std::vector<std::string> texts;
};

class SkeletonSession : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    hxRenderWorld* RenderWorld() const override { return world; }
    // Not owned. A test points it at its own recording world before it makes this the current
    // session.
    hxRenderWorld* world = nullptr;
};

}  // namespace

TEST_F(ModelMD5WTest, TheSkeletonDrawsBonesAxesBoundsAndNamesNearTheView) {
    TestFileSystem().Put("models/arm.md5w", kSkeletal);
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_EQ(model.JointCount(), 2);
    // The joints in their bind pose, the entity moved along x.
    hxJointMat posed[2];
    for (int j = 0; j < 2; j++) {
        // The model keeps only the inverted poses, so each is inverted again here. For a turn and
        // a move this needs no general inverse: the rotation is transposed and the translation
        // becomes minus the transposed rotation times the old one. For the hand this gives back
        // (1, 2, 3).
        posed[j] = model.invertedBindPose[static_cast<size_t>(j)];
        const float* m = posed[j].mat;
        const hxVec3 t(m[3], m[7], m[11]);
        hxJointMat bind;
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) bind(r, c) = posed[j](c, r);
        }
        bind.SetTranslation(hxVec3(-(m[0] * t.x + m[4] * t.y + m[8] * t.z), -(m[1] * t.x + m[5] * t.y + m[9] * t.z),
                                   -(m[2] * t.x + m[6] * t.y + m[10] * t.z)));
        // Stored only now, because m points into posed[j] and is read until the translation has
        // been worked out.
        posed[j] = bind;
    }
    hxRenderEntityParms entity;
    entity.joints = posed;
    entity.numJoints = 2;
    entity.origin = hxVec3(100.0f, 0.0f, 0.0f);
    entity.bounds = hxBounds(hxVec3(-10.0f, -10.0f, -10.0f), hxVec3(10.0f, 10.0f, 10.0f));
    SkeletonWorld world;
    SkeletonSession drawing;
    drawing.world = &world;
    hxSession* saved = session;
    session = &drawing;
    // The entity stands at x = 100, so the views are 100 and 300 units away. Names are drawn for
    // both joints at the nearer distance and for neither at the farther one.
    const struct {
        hxVec3 viewOrigin;
        size_t names;
    } cases[] = {{hxVec3(200.0f, 0.0f, 0.0f), 2}, {hxVec3(400.0f, 0.0f, 0.0f), 0}};
    for (const auto& c : cases) {
        world.lines.clear();
        world.texts.clear();
        world.bounds.clear();
        hxViewDef view;
        view.renderView.viewOrigin = c.viewOrigin;
        model.DrawSkeleton(&entity, &view);
        // One bone, three axes per joint; the bone runs from the hand to the origin joint.
        ASSERT_EQ(world.lines.size(), 7u);
        const auto& bone = world.lines[3];
        EXPECT_NEAR((bone.start - hxVec3(101.0f, 2.0f, 3.0f)).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR((bone.end - hxVec3(100.0f, 0.0f, 0.0f)).Length(), 0.0f, 1e-4f);
        // The hand is turned a quarter round z: its x axis points along y, 0.04 of the radius long.
        const auto& handX = world.lines[4];
        const hxVec3 along = handX.end - handX.start;
        EXPECT_NEAR(along.x, 0.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(along.y), 0.04f * entity.bounds.GetRadius(), 1e-4f);
        ASSERT_EQ(world.bounds.size(), 1u);
        // The box is recorded in world space: the entity's x of 100 less the 10 of its bounds.
        EXPECT_EQ(world.bounds[0][0].x, 90.0f);
        EXPECT_EQ(world.texts.size(), c.names);
    }
    // The model viewer hides the origin joint: its axes and its name go, the bone to it stays.
    {
        hxToolsRecorder tools;
        tools.open = TOOL_MODEL_VIEWER;
        tools.jointFlags = {{0, JOINT_FLAG_HIDDEN}};
        world.lines.clear();
        world.texts.clear();
        hxViewDef view;
        view.renderView.viewOrigin = hxVec3(200.0f, 0.0f, 0.0f);
        model.DrawSkeleton(&entity, &view);
        ASSERT_EQ(world.lines.size(), 4u);
        EXPECT_NEAR((world.lines[0].end - hxVec3(100.0f, 0.0f, 0.0f)).Length(), 0.0f, 1e-4f);
        ASSERT_EQ(world.texts.size(), 1u);
    }
    session = saved;
}

// A jointed model keeps no surfaces of its own: its meshes' materials answer the question.
TEST_F(ModelMD5WTest, AJointedModelFindsItsCollisionOnlyMeshes) {
    decls.Define("textures/clip", "{ collision noShadows }");
    const struct {
        const char* material;
        bool collisionOnly;
    } cases[] = {{"textures/clip", true}, {"textures/skin", false}};
    for (const auto& c : cases) {
        std::string text = kSkeletal;
        // Only the material name in the shared text changes, so the two cases differ in nothing
        // else.
        text.replace(text.find("textures/skin"), std::strlen("textures/skin"), c.material);
        TestFileSystem().Put("models/arm.md5w", text);
        wzRenderModelMD5W model;
        model.InitFromFile("models/arm.md5w");
        ASSERT_EQ(model.JointCount(), 2);
        hxRenderEntityParms entity;
        EXPECT_EQ(model.HasCollisionOnlySurface(&entity), c.collisionOnly) << c.material;
    }
}

// With r_showSkel 1 an instantiation in a view draws the skeleton, unless the suppressions are
// honoured (r_skipSuppress) and the entity is suppressed in that view; each one is counted.
TEST_F(ModelMD5WTest, InstantiationDrawsTheSkeletonUnlessSuppressedInTheView) {
    TestFileSystem().Put("models/arm.md5w", kSkeletal);
    wzRenderModelMD5W model;
    model.InitFromFile("models/arm.md5w");
    ASSERT_EQ(model.JointCount(), 2);
    hxJointMat posed[2];
    // The inverted bind poses serve as plain joint matrices here. The test asks only whether lines
    // were drawn, not where.
    for (int j = 0; j < 2; j++) posed[j] = model.invertedBindPose[static_cast<size_t>(j)];
    SkeletonWorld world;
    SkeletonSession drawing;
    drawing.world = &world;
    hxSession* saved = session;
    session = &drawing;
    // The first case shows that the suppression is ignored while r_skipSuppress is 0. In the
    // third, 0 equals the view's id but means no suppression, so the skeleton is drawn. In the
    // last, the entity is suppressed in view 5 and seen from view 6.
    const struct {
        const char* skipSuppress;
        int suppressIn;
        int viewId;
        bool drawn;
    } cases[] = {{"0", 5, 5, true}, {"1", 5, 5, false}, {"1", 0, 0, true}, {"1", 5, 6, true}};
    hxRealCVars::Set("r_showSkel", "1");
    for (const auto& c : cases) {
        hxRealCVars::Set("r_skipSuppress", c.skipSuppress);
        world.lines.clear();
        hxRenderEntityParms entity;
        entity.joints = posed;
        entity.numJoints = 2;
        entity.bounds = hxBounds(hxVec3(-10.0f, -10.0f, -10.0f), hxVec3(10.0f, 10.0f, 10.0f));
        entity.viewSelectors[VIEW_SELECTOR_SUPPRESS_SURFACE] = c.suppressIn;
        hxViewDef view;
        view.renderView.viewId = c.viewId;
        // The counter is compared with its value just before the call, as it runs on from case to
        // case.
        const int counted = tr.pc.c_generateMd5;
        hxRenderModel* instance = model.InstantiateDynamicModel(&entity, &view, nullptr, 0);
        EXPECT_EQ(tr.pc.c_generateMd5, counted + 1);
        EXPECT_EQ(!world.lines.empty(), c.drawn) << c.skipSuppress << " " << c.suppressIn << " " << c.viewId;
        // No earlier instance is passed in, so the one returned belongs to the test.
        delete instance;
    }
    // Console variables outlive the test, so they go back to 0 for the tests that follow.
    hxRealCVars::Set("r_showSkel", "0");
    hxRealCVars::Set("r_skipSuppress", "0");
    session = saved;
}
