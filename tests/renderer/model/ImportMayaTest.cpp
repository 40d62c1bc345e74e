// The Maya ASCII reader: axes, transform chains, faces, texture coordinates, colours, normals,
// materials through shading engines, and the faults that stop it.
#include "renderer/model/ModelImport.h"

#include "baselib/Exception.h"
#include "renderer/model/ModelLocal.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using MaModel = std::unique_ptr<hxMaModel, void (*)(hxMaModel*)>;

// The deleter hands the model to Ma_FreeModel when the pointer leaves scope, so a test that a
// failed ASSERT ends early still releases it. The name test.ma is the one quoted in the fault
// messages further down.
MaModel Parse(const std::string& text) { return MaModel(Ma_ParseText(text.c_str(), "test.ma", false), Ma_FreeModel); }

// A one-triangle mesh node: its vertexes as written, three hard edges and one face. The face
// list reads on to the next node, so it comes last.
std::string Mesh(const std::string& flags, const std::string& vertexes = "1 2 3 0 1 0 0 0 1", const std::string& extra = "",
                 const std::string& face = "f 3 0 1 2") {
    // The edges join vertexes 0-1, 1-2 and 2-0, and the 0 that closes each triple marks it as
    // hard. A face listing edges 0 1 2 therefore has its corners at vertexes 0, 1 and 2. The extra
    // text is joined in unchanged, so it must consist of whole setAttr lines that end in a
    // newline.
    return "createNode mesh " + flags + ";\n\tsetAttr -s 3 \".vt[0:2]\" " + vertexes +
           ";\n\tsetAttr -s 3 \".ed[0:2]\" 0 1 0 1 2 0 2 0 0;\n" + extra + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" " +
           face + ";\n";
}

// Adds nothing to ModelTest beyond a suite name of its own. The tests parse text from memory
// through Parse, except the last, which goes through the test file system and the model loader.
class ImportMayaTest : public ModelTest {};

// A file position (x, y, z) becomes (x, -z, y), so the first vertex 1 2 3 is expected at (1, -3,
// 2). With no parent there is no further transform to apply.
TEST_F(ImportMayaTest, AMeshWithoutParentKeepsItsConvertedAxes) {
    MaModel model = Parse("//Maya ASCII scene\nrequires maya \"8.5\";\n" + Mesh("-n \"triShape\""));
    ASSERT_EQ(model->objects.size(), 1u);
    const hxMaObject& object = *model->objects[0];
    EXPECT_EQ(object.name, "triShape");
    // No connectAttr names this mesh, and -1 stands for no material.
    EXPECT_EQ(object.materialRef, -1);
    ASSERT_EQ(object.vertexes.size(), 3u);
    EXPECT_EQ(object.vertexes[0], hxVec3(1, -3, 2));
    ASSERT_EQ(object.faces.size(), 1u);
    // Edges' first vertexes 0, 1, 2, then the winding is reversed.
    EXPECT_EQ(object.faces[0].vertexIndexes[0], 0);
    EXPECT_EQ(object.faces[0].vertexIndexes[1], 2);
    EXPECT_EQ(object.faces[0].vertexIndexes[2], 1);
    // The face text has no fc block, and its corners then hold -1 as their colour index.
    EXPECT_EQ(object.faces[0].colorIndexes[0], -1);
}

// Each case puts the mesh under a node B and checks where its first vertex lands. The order of the
// chain matters: x = 1 scaled by 2 and then moved by 10 gives 12, while moving first would give
// 22.
TEST_F(ImportMayaTest, TransformsApplyFromTheMeshUpTheChain) {
    // The nodes text comes before the mesh so that the parent exists when the chain is followed.
    // The expected point is in converted axes: in the rotation case (0, 1, 0) turns by 90 degrees
    // about x to (0, 0, 1) in file axes, which converts to (0, -1, 0).
    struct Case {
        std::string nodes;
        std::string vertexes;
        hxVec3 first;
    } cases[] = {
        // B scales by 2 before A moves by 10 along x.
        {"createNode transform -n \"A\";\n\tsetAttr \".t\" -type \"double3\" 10 0 0;\n"
         "createNode transform -n \"B\" -p \"A\";\n\tsetAttr \".s\" -type \"double3\" 2 2 2;\n",
         "1 0 0 0 1 0 0 0 1", hxVec3(12, 0, 0)},
        {"createNode transform -n \"B\";\n\tsetAttr \".r\" -type \"double3\" 90 0 0;\n", "0 1 0 0 1 0 0 0 1",
         hxVec3(0, -1, 0)},
        // Attribute names are read whatever their case.
        {"createNode transform -n \"A\";\n\tsetAttr \".T\" -type \"double3\" 10 0 0;\n"
         "createNode transform -n \"B\" -p \"A\";\n\tsetAttr \".S\" -type \"double3\" 2 2 2;\n",
         "1 0 0 0 1 0 0 0 1", hxVec3(12, 0, 0)},
        // The parent's name differs in case: not found, no transform.
        {"createNode transform -n \"b\";\n\tsetAttr \".t\" -type \"double3\" 5 5 5;\n", "1 2 3 0 1 0 0 0 1",
         hxVec3(1, -3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        MaModel model = Parse(c.nodes + Mesh("-n \"shape\" -p \"B\"", c.vertexes));
        ASSERT_EQ(model->objects.size(), 1u);
        const hxVec3& p = model->objects[0]->vertexes[0];
        // The rotation goes through sines and cosines, so the result is compared within a
        // tolerance rather than exactly.
        EXPECT_NEAR(p.x, c.first.x, 1e-5f);
        EXPECT_NEAR(p.y, c.first.y, 1e-5f);
        EXPECT_NEAR(p.z, c.first.z, 1e-5f);
    }
}

TEST_F(ImportMayaTest, TextureCoordinatesColoursAndTweaksAreRead) {
    const std::string extra =
        "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n"
        "\tsetAttr -s 2 \".uvst[0].uvsp[0:1]\" -type \"float2\" 0.25 0.75 1 0;\n"
        "\tsetAttr -s 1 \".clr[0]\" 1 0.5 0 1;\n"
        "\tsetAttr -s 1 \".pt[2]\" -type \"float3\" 0 0 1;\n";
    // The face carries the texture coordinate indexes 0 1 1 after mu and the colour indexes 0 -1
    // -999 after fc. Both lists are given in the corner order of the file, before the winding is
    // reversed.
    MaModel model = Parse(Mesh("-n \"Shape\"", "1 2 3 0 1 0 0 0 1", extra, "f 3 0 1 2 mu 0 3 0 1 1 fc 3 0 -1 -999"));
    // The node type ignores case.
    MaModel capital = Parse("createNode Mesh -n \"M\";\n");
    // A mesh node with no attributes at all still yields an object.
    EXPECT_EQ(capital->objects.size(), 1u);
    const hxMaObject& object = *model->objects[0];
    ASSERT_EQ(object.tvertexes.size(), 2u);
    EXPECT_FLOAT_EQ(object.tvertexes[0].x, 0.25f);
    // The second coordinate is flipped on reading: 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(object.tvertexes[0].y, 0.25f);
    ASSERT_EQ(object.colors.size(), 1u);
    EXPECT_EQ(object.colors[0][0], 255);
    // Colour channels scale by 255 and drop the fraction, so 0.5 gives 127.5 and is stored as 127.
    EXPECT_EQ(object.colors[0][1], 127);
    EXPECT_EQ(object.colors[0][2], 0);
    // The tweak's file offset (0, 0, 1) is (0, -1, 0) here, added to vertex 2.
    EXPECT_EQ(object.vertexes[2], hxVec3(0, -2, 0));
    const hxMaFace& face = object.faces[0];
    EXPECT_EQ(face.tvertexIndexes[0], 0);
    EXPECT_EQ(face.tvertexIndexes[1], 1);
    EXPECT_EQ(face.tvertexIndexes[2], 1);
    // Corners 1 and 2 change places along with their colour indexes, so -999, written last, ends
    // up at corner 1. Negative indexes come through the parser unchanged.
    EXPECT_EQ(face.colorIndexes[1], -999);
    EXPECT_EQ(face.colorIndexes[2], -1);
}

// Normals are handed out one after another as the face's corners are read, and not looked up by
// vertex. All three edges are hard here, so the three corners use up the three normals in turn.
TEST_F(ImportMayaTest, HardCornersTakeTheNextNormalInFaceOrder) {
    const std::string normals = "\tsetAttr -s 3 \".n[0:2]\" -type \"float3\" 0 0 2 0 1 0 1 0 0;\n";
    MaModel model = Parse(Mesh("-n \"Shape\"", "1 2 3 0 1 0 0 0 1", normals));
    const hxMaObject& object = *model->objects[0];
    EXPECT_TRUE(object.hasNormals);
    const hxMaFace& face = object.faces[0];
    // Normals (x, -z, y), normalised; corners 1 and 2 swapped afterwards.
    EXPECT_EQ(face.vertexNormals[0], hxVec3(0, -1, 0));
    // The second normal, 0 1 0 in the file, converts to (0, 0, 1). It was taken by corner 1 and
    // moved to corner 2 when the winding was reversed.
    EXPECT_EQ(face.vertexNormals[2], hxVec3(0, 0, 1));
    EXPECT_EQ(face.vertexNormals[1], hxVec3(1, 0, 0));
}

// The link runs from the mesh to its shading engine, from there to the lambert surface and on to
// the file node that feeds its colour. Meshes a and b share such an engine, while the engine of c
// has nothing connected behind it.
TEST_F(ImportMayaTest, MaterialsComeFromFileTexturesBehindShadingEngines) {
    const std::string scene =
        Mesh("-n \"a\"") + Mesh("-n \"b\"") + Mesh("-n \"c\"") +
        "createNode lambert -n \"skin\";\ncreateNode shadingEngine -n \"skinSG\";\n"
        "createNode shadingEngine -n \"plainSG\";\n"
        "createNode file -n \"skinFile\";\n\tsetAttr \".ftn\" -type \"string\" \"C:/orvan/zvbase/textures/skin.tga\";\n"
        "connectAttr \"skinFile.oc\" \"skin.c\";\nconnectAttr \"skin.oc\" \"skinSG.ss\";\n"
        "connectAttr \"a.iog\" \"skinSG.dsm\" -na;\nconnectAttr \"b.iog\" \"skinSG.dsm\" -na;\n"
        "connectAttr \"c.iog\" \"plainSG.dsm\" -na;\n";
    MaModel model = Parse(scene);
    ASSERT_EQ(model->objects.size(), 3u);
    EXPECT_EQ(model->objects[0]->materialName, "skinSG");
    EXPECT_EQ(model->objects[0]->materialRef, 0);
    // Sharing an engine does not share the material entry: a gets 0 and b gets 1, which makes two
    // materials in the list.
    EXPECT_EQ(model->objects[1]->materialRef, 1);
    // No file texture is found behind plainSG, so c stays without a material.
    EXPECT_EQ(model->objects[2]->materialRef, -1);
    EXPECT_EQ(model->materials.size(), 2u);
    // The count is asserted first because looking up a missing name with operator[] would add an
    // empty entry, and the next line would then dereference it.
    ASSERT_EQ(model->fileNodes.count("skinFile"), 1u);
    EXPECT_EQ(model->fileNodes["skinFile"]->path, "C:/orvan/zvbase/textures/skin.tga");
}

// Messages are compared whole, including the source name. In the normals case three hard corners
// ask for normals 0, 1 and 2 while the array holds two, so the third corner raises the fault.
TEST_F(ImportMayaTest, FaultsThrowNamingTheSource) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"createNode mesh -n \"m\";\n\tsetAttr \".fc[0]\" -type \"polyFaces\" f 4 0 1 2 3;\n",
         "Maya Loader 'test.ma': Face is not a triangle."},
        {"createNode mesh -n \"m\";\n\tsetAttr -s 1 \".fc[0]\" f 3 0 1 2 mf 2 0 1;\n",
         "Maya Loader 'test.ma': Invalid texture coordinates."},
        {"createNode mesh -n \"m\";\n\tsetAttr -s 1 \".fc[0]\" f 3 0 1 2 fc 4 0 1 2 3;\n",
         "Maya Loader 'test.ma': Invalid vertex color."},
        {"createNode transform -n \"t\";\n\tsetAttr \".t\" 1 2 3;\n", "Maya Loader 'test.ma': Invalid Vec3"},
        {"connectAttr \"nodot\" \"b.c\";\n", "Maya Loader 'test.ma': Invalid Connect Attribute."},
        {Mesh("-n \"m\"", "1 2 3 0 1 0 0 0 1", "\tsetAttr -s 2 \".n[0:1]\" 0 0 1 0 0 1;\n"),
         "Maya Loader 'test.ma': Invalid Normals Index."},
        // Ranges, edges and vertexes past their arrays, and counts past the text.
        {"createNode mesh -n \"m\";\n\tsetAttr -s 2 \".vt[0:2]\" 0 0 0 0 0 0 0 0 0;\n",
         "Maya Loader 'test.ma': Index out of range."},
        {"createNode mesh -n \"m\";\n\tsetAttr -s 2000000000 \".vt[0:1]\" 0 0 0 0 0 0;\n",
         "Maya Loader 'test.ma': Invalid element count."},
        {"createNode mesh -n \"m\";\n\tsetAttr -s 1 \".vt[0]\" 0 0 0;\n\tsetAttr -s 1 \".ed[0]\" 0 5 0;\n"
         "\tsetAttr -s 1 \".fc[0]\" f 3 0 -1 1;\n",
         "Maya Loader 'test.ma': Index out of range."},
        {"createNode mesh -n \"m\";\n\tsetAttr -s 1 \".fc[0:1]\" f 3 0 0 0 f 3 0 0 0;\n",
         "Maya Loader 'test.ma': Index out of range."},
        {"createNode mesh -n \"m\";\n\tsetAttr -s 1 \".pt[0:1]\" 0 0 1 0 0 1;\n",
         "Maya Loader 'test.ma': Too many vertex tweaks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Parse(c.text);
            // Reached when the parse returns normally, so a fault that goes unnoticed fails the
            // test instead of passing silently.
            ADD_FAILURE() << "no exception";
        } catch (const hxException& e) {
            EXPECT_EQ(std::string(e.GetError()), c.message);
        }
    }
}

// Covers the path from a stored file to drawable surfaces. The 9 given to Put is the timestamp the
// model must report.
TEST_F(ImportMayaTest, AMayaFileLoadsIntoAStaticModel) {
    TestFileSystem().Put("models/test/tri.ma", Mesh("-n \"m\"", "0 0 0 10 0 0 0 10 0"), 9);
    hxRenderModelStatic model;
    model.InitFromFile("models/test/tri.ma");
    EXPECT_FALSE(model.IsDefaulted());
    EXPECT_EQ(model.FileTimestamp(), 9u);
    ASSERT_EQ(model.SurfaceCount(), 1);
    // The mesh has no material reference, so its surface falls back to the default material.
    EXPECT_EQ(model.SurfaceAt(0)->material, decls.FindMaterial("_default", true));
    EXPECT_EQ(model.SurfaceAt(0)->geometry->numIndexes, 3);

    TestFileSystem().Put("models/test/colour.ma",
                         Mesh("-n \"m\"", "1 2 3 0 1 0 0 0 1", "\tsetAttr -s 1 \".clr[0]\" 1 1 1 1;\n", "f 3 0 1 2 fc 3 0 4 0"));
    hxRenderModelStatic bad;
    // Clears the last error so that the text checked below can come from this load alone.
    TestCommon().Clear();
    // Colour index 4 with a single colour passes the parser and is caught when the mesh is
    // converted to surfaces, which is why the message names the conversion and the file.
    EXPECT_THROW(bad.InitFromFile("models/test/colour.ma"), hxException);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("ConvertMAToModelSurfaces: bad color index in MA file models/test/colour.ma"));
}

}  // namespace
