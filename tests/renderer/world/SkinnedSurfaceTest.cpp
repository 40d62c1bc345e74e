// Which skinned MD5W instance surfaces the back end poses through its programs, on a real
// context: a mesh in video memory whose material every skinned pass can draw, on the ARB2 path;
// a deform, a screen-coordinate stage, another path, a mesh held in system memory alone or a
// skinned program whose file is missing keep the CPU pose.
#include "renderer/world/SkinnedSurface.h"

#include "renderer/RenderDefs.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/backend/SceneSupport.h"
#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A square of two triangles, each vertex blending the two joints; memory is the buffers'
// memory keywords.
std::string Square(const char* memory) {
    // Each row lists its numbers in the order of the VertexFormat below, so a change to that
    // format means editing all four rows. The first two rows put the whole weight on one joint,
    // the last two split it 0.5 and 0.5.
    const char* rows[4] = {"-1 -1 0 256 1 0 0  0 0 1  1 0 0  4294967295 0 1", "-1 1 0 256 1 0 0  0 0 1  1 0 0  4294967295 0 0",
                           "1 1 0 256 0.5 0.5 0  0 0 1  1 0 0  4294967295 1 0",
                           "1 -1 0 256 0.5 0.5 0  0 0 1  1 0 0  4294967295 1 1"};
    std::string vertexes;
    for (const char* row : rows) vertexes += std::string("\t\t\t") + row + "\n";
    // The memory keywords are spliced in twice, before the vertexes and before the indexes, so
    // both buffers are held the same way. The counts in brackets must match what follows them: 2
    // joints, 4 vertexes, and 6 indexes for the two triangles.
    return std::string("MD5WVersion 1\n"
                       "Joint[ 2 ]\n{\n\t\"root\" -1  0 0 0  0 0 0\n\t\"tip\" 0  1 0 0  0 0 0\n}\n"
                       "VertexBuffer[ 1 ]\n{\n\tVertexBuffer\n\t{\n\t\tVertexFormat { Position 3 BlendIndex BlendWeight 3 4 "
                       "Normal Tangent DiffuseColor TexCoord 2 0 }\n") +
           memory + "\t\tVertex[ 4 ]\n\t\t{\n" + vertexes +
           "\t\t}\n\t}\n}\n"
           "IndexBuffer[ 1 ]\n{\n\tIndexBuffer\n\t{\n" + memory + "\t\tIndex[ 6 ]\n\t\t{\n\t\t\t0 1 2 0 2 3\n\t\t}\n\t}\n}\n"
           "Mesh[ 1 ]\n{\n\tMesh\n\t{\n\t\tMaterial \"textures/solid\"\n\t\tSilTraceBuffers 0 0\n\t\tDrawBuffers 0 0\n"
           "\t\tPrimBatch[ 1 ]\n\t\t{\n\t\t\tPrimBatch\n\t\t\t{\n\t\t\t\tTransform[ 2 ]\n\t\t\t\t{\n\t\t\t\t\t0\n"
           "\t\t\t\t\t1\n\t\t\t\t}\n\t\t\t\tSilTraceIndexedTriList 0 4 0 2\n\t\t\t\tDrawIndexedTriList 0 4 0 2\n"
           "\t\t\t}\n\t\t}\n\t}\n}\n"
           "Bounds -1 -1 -1  1 1 1\n";
}

// Saves the draw path in SetUp and restores it in TearDown, because the rows of the test overwrite
// the global tr.backEndRenderer.
class SkinnedSurfaceTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        // The mesh text names textures/solid, but the test hands the material under test straight
        // to the decision, so the three declared here need no mesh of their own.
        Load(std::string(SOLID_MATERIALS) +
             "textures/lit\n{\nbumpmap _flat\ndiffusemap _white\n{\nblend add\nmap _white\n}\n}\n"
             "textures/tubed\n{\ndeform tube\n{\nblend add\nmap _white\n}\n}\n"
             "textures/screened\n{\n{\nblend add\nmap _white\nscreen\n}\n}\n");
        // The program files have to be in the test file system before the reload that reads them.
        ASSERT_GT(scene::PutPrograms(), 0);
        R_ReloadARBPrograms();
        savedPath = tr.backEndRenderer;
    }
    void TearDown() override {
        tr.backEndRenderer = savedPath;
        GLMaterialFixture::TearDown();
    }
    int savedPath = 0;
};

}  // namespace

// The first row meets all the conditions and is the one that expects the programs. Each later row
// changes a single condition from it, so a wrong answer points at that condition.
TEST_F(SkinnedSurfaceTest, TheProgramsPoseWhatEverySkinnedPassCanDraw) {
    const char* videoAndSystem = "\t\tSystemMemory\n\t\tVideoMemory\n";
    const struct {
        const char* what;
        const char* memory;
        const char* material;
        int path;
        bool programs;
    } cases[] = {
        {"lit and shaded, ARB2", videoAndSystem, "textures/lit", DRAW_PATH_ARB2, true},
        {"a deform", videoAndSystem, "textures/tubed", DRAW_PATH_ARB2, false},
        {"screen coordinates", videoAndSystem, "textures/screened", DRAW_PATH_ARB2, false},
        {"the ARB path", videoAndSystem, "textures/lit", DRAW_PATH_ARB, false},
        {"system memory only", "\t\tSystemMemory\n", "textures/lit", DRAW_PATH_ARB2, false},
        {"an interaction program's file missing", videoAndSystem, "textures/lit", DRAW_PATH_ARB2, false},
    };
    ASSERT_TRUE(glConfig.allowARB2Path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is overwritten for each row and read by a new model, so the row's memory
        // keywords take effect.
        TestFileSystem().Put("models/square.md5w", Square(c.memory));
        auto model = std::make_unique<wzRenderModelMD5W>();
        model->InitFromFile("models/square.md5w");
        // Without this check a parse failure could pass for a correct refusal in the rows that
        // expect false.
        ASSERT_FALSE(model->IsDefaulted());
        hxJointMat joints[2];
        for (hxJointMat& j : joints) {
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 3; k++) j(i, k) = i == k ? 1.0f : 0.0f;
            j.SetTranslation(hxVec3(0, 0, 0));
        }
        // The second joint stands where the file places "tip", one unit along x from the root.
        joints[1].SetTranslation(hxVec3(1, 0, 0));
        hxRenderEntityParms entity;
        entity.joints = joints;
        entity.numJoints = 2;
        // Declared after the model, the instance is destroyed before it. The surface taken from it
        // below is borrowed and is not freed here.
        std::unique_ptr<hxRenderModel> instance(model->InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
        ASSERT_NE(instance, nullptr);
        hxTriangleSurface* tri = instance->SurfaceAt(0)->geometry;
        ASSERT_NE(tri->meshSource, nullptr);
        const hxMaterial* material = declManagerLocal.FindMaterial(c.material, false);
        ASSERT_NE(material, nullptr);
        tr.backEndRenderer = c.path;
        // Loading the one-joint interaction row again without its file.
        const bool missing = std::string(c.what).find("missing") != std::string::npos;
        // The step is chosen by the word "missing" in the row's description, so rewording that row
        // would switch it off. The row has to stay last: nothing puts the file back or compiles
        // the program again for a later one.
        if (missing) {
            TestFileSystem().RemoveFile("glprogs/md5wInteraction1.vp", nullptr);
            // Removing the file does not touch a program already loaded; the new compile is what
            // finds it gone.
            R_CompileARBProgram(11);
        }
        EXPECT_EQ(R_SkinnedMeshDrawnByPrograms(tri, material), c.programs);
    }
}
