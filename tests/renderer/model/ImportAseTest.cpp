// The ASE reader: what it keeps of a text, the faults that stop it, and the bounds it holds.
#include "renderer/model/ModelImport.h"

#include "baselib/Exception.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <memory>
#include <string>

namespace {

using AseModel = std::unique_ptr<hxAseModel, void (*)(hxAseModel*)>;

// Ase_FreeModel rides along as the deleter, so a test that leaves early through an ASSERT still
// gives the model back. When Ase_ParseText throws, no AseModel exists and the exception passes
// straight to the caller.
AseModel Parse(const std::string& text) { return AseModel(Ase_ParseText(text.c_str(), false), Ase_FreeModel); }

// One object whose mesh block holds the given lines.
std::string Mesh(const std::string& body) { return "*GEOMOBJECT {\n*MESH {\n" + body + "}\n}\n"; }

// Stays open-ended: no closing brace for the mesh, so a test can append more mesh lines before
// Mesh() or its own text closes the block. Each count stands before its list because the lists are
// bounded by the counts. The face names corners 0, 1, 2 in file order.
const char* const kTriangle =
    "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
    "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n"
    "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n";

class ImportAseTest : public ModelTest {};

// Three ways to hold nothing: no characters at all, header keywords without objects, and white
// space alone. Each must give a model with empty lists, not a null pointer.
TEST_F(ImportAseTest, HeadersAndEmptyTextsGiveAnEmptyModel) {
    for (const char* text : {"", "*3DSMAX_ASCIIEXPORT 200\n*COMMENT \"made here\"\n", "   \n\t"}) {
        AseModel model = Parse(text);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->materials.empty()) << text;
        EXPECT_TRUE(model->objects.empty()) << text;
    }
    // The header keywords have to be recognised even though nothing is kept of them; dropping one
    // from the reader would make it print as unknown here.
    EXPECT_EQ(TestCommon().printed.find("Unknown token"), std::string::npos) << TestCommon().printed;
}

TEST_F(ImportAseTest, KeywordsAreCaseSensitive) {
    // An unknown keyword at block level is reported and reading goes on, unlike an unknown one
    // inside a vertex list, which throws. So the first block leaves no object, the lower-case
    // vertex count leaves 0, and the face count right after it still reads as 2.
    AseModel model = Parse("*geomobject {\n*NODE_NAME x\n}\n" + Mesh("*mesh_numvertex 4\n*MESH_NUMFACES 2\n"));
    EXPECT_NE(TestCommon().printed.find("Unknown token '*geomobject'"), std::string::npos) << TestCommon().printed;
    ASSERT_EQ(model->objects.size(), 1u);
    EXPECT_EQ(model->objects[0]->mesh.numVertexes, 0);
    EXPECT_EQ(model->objects[0]->mesh.numFaces, 2);
}

TEST_F(ImportAseTest, FacesAreStoredWithTheirWindingReversed) {
    AseModel model = Parse("*GEOMOBJECT {\n*NODE_NAME \"crate top\"\n*MATERIAL_REF 3\n*MESH {\n" + std::string(kTriangle) +
                           "*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0.25 0.75 0.0\n*MESH_TVERT 1 1 0 0\n}\n"
                           "*MESH_NUMTVFACES 1\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 1\n}\n}\n}\n");
    ASSERT_EQ(model->objects.size(), 1u);
    const hxAseObject& object = *model->objects[0];
    // The quotes are part of the stored name; code comparing node names has to expect them.
    EXPECT_EQ(object.nodeName, "\"crate top\"");
    EXPECT_EQ(object.materialRef, 3);
    const hxAseMesh& mesh = object.mesh;
    ASSERT_EQ(mesh.faces.size(), 1u);
    const hxAseFace& face = mesh.faces[0];
    // File corners A, B, C = 0, 1, 2 are stored as 0, 2, 1: the first corner stays and the other
    // two trade places, which turns the winding round. Anything else kept per corner must follow
    // the same swap to stay with its vertex.
    EXPECT_EQ(face.vertexIndexes[0], 0);
    EXPECT_EQ(face.vertexIndexes[1], 2);
    EXPECT_EQ(face.vertexIndexes[2], 1);
    EXPECT_EQ(face.tvertexIndexes[0], 0);
    EXPECT_EQ(face.tvertexIndexes[1], 1);
    EXPECT_EQ(face.tvertexIndexes[2], 1);
    ASSERT_EQ(mesh.tvertexes.size(), 2u);
    EXPECT_FLOAT_EQ(mesh.tvertexes[0].x, 0.25f);
    // V is flipped on reading: 1 - 0.75 = 0.25 here and 1 - 0 = 1 for the second entry, while U is
    // kept as written.
    EXPECT_FLOAT_EQ(mesh.tvertexes[0].y, 0.25f);
    EXPECT_FLOAT_EQ(mesh.tvertexes[1].y, 1.0f);
    EXPECT_EQ(mesh.vertexes[1], hxVec3(1, 0, 0));
}

TEST_F(ImportAseTest, ColourFacesTakeTheirVertexColoursAsTruncatedBytes) {
    AseModel model = Parse(Mesh(std::string(kTriangle) +
                                "*MESH_NUMCVERTEX 2\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1.0 0.5 0.0\n"
                                "*MESH_VERTCOL 1 0.0 0.0 1.0\n}\n*MESH_NUMCVFACES 1\n"
                                "*MESH_CFACELIST {\n*MESH_CFACE 0 0 1 1\n}\n"));
    const hxAseMesh& mesh = model->objects[0]->mesh;
    EXPECT_TRUE(mesh.hasColors);
    const hxAseFace& face = mesh.faces[0];
    // The file's first colour goes to corner 0, its second to corner 2, its third to corner 1.
    EXPECT_EQ(face.vertexColors[0][0], 255);
    // Truncation shows in the half value: 0.5 * 255 = 127.5 is stored as 127, where rounding would
    // give 128.
    EXPECT_EQ(face.vertexColors[0][1], 127);
    EXPECT_EQ(face.vertexColors[0][2], 0);
    EXPECT_EQ(face.vertexColors[2][2], 255);
    EXPECT_EQ(face.vertexColors[1][0], 0);
}

TEST_F(ImportAseTest, MaterialsKeepTheirDiffuseMapsTransform) {
    AseModel model = Parse(
        "*MATERIAL_LIST {\n*MATERIAL_COUNT 2\n*MATERIAL 0 {\n*MAP_DIFFUSE {\n*UVW_U_OFFSET 0.5\n*UVW_V_TILING 2\n}\n}\n"
        "*MATERIAL 1 {\n*SUBMATERIAL 0 {\n*MAP_DIFFUSE {\n*UVW_ANGLE 1.5\n}\n}\n*MAP_BUMP {\n*UVW_U_TILING 9\n}\n}\n}\n");
    ASSERT_EQ(model->materials.size(), 2u);
    EXPECT_FLOAT_EQ(model->materials[0]->uOffset, 0.5f);
    EXPECT_FLOAT_EQ(model->materials[0]->vTiling, 2.0f);
    EXPECT_FLOAT_EQ(model->materials[0]->uTiling, 1.0f);
    // The diffuse map inside submaterial 0 lands on the enclosing material 1, so no third material
    // appears in the list. The bump map's tiling of 9 is passed over and uTiling keeps its default
    // of 1.
    EXPECT_FLOAT_EQ(model->materials[1]->angle, 1.5f);
    EXPECT_FLOAT_EQ(model->materials[1]->uTiling, 1.0f);
}

TEST_F(ImportAseTest, NormalsAreRotatedByTheNodeTransformAndNormalised) {
    AseModel model = Parse(
        "*GEOMOBJECT {\n*NODE_TM {\n*TM_ROW0 0 1 0\n*TM_ROW1 -1 0 0\n*TM_ROW2 0 0 1\n*TM_ROW3 5 5 5\n}\n*MESH {\n" +
        std::string(kTriangle) +
        "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 0\n*MESH_VERTEXNORMAL 0 2 0 0\n*MESH_VERTEXNORMAL 1 0 0 3\n}\n}\n}\n");
    // The transform's first three rows are the basis: the file normal (2, 0, 0) becomes 2 * row 0
    // = (0, 2, 0) and is scaled to (0, 1, 0). Row 3, the translation 5 5 5, must stay out of it,
    // or the normals would tilt.
    const hxAseFace& face = model->objects[0]->mesh.faces[0];
    EXPECT_TRUE(model->objects[0]->mesh.hasNormals);
    // A zero normal has no length to divide by and has to come out as zero, not as NaN.
    EXPECT_EQ(face.faceNormal, hxVec3(0, 0, 0));
    EXPECT_EQ(face.vertexNormals[0], hxVec3(0, 1, 0));
    // Vertex 1 is the stored face's third corner.
    EXPECT_EQ(face.vertexNormals[2], hxVec3(0, 0, 1));
}

TEST_F(ImportAseTest, AnimationFramesAreMeshesOfTheirOwn) {
    AseModel model = Parse("*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n}\n*MESH_ANIMATION {\n"
                           "*MESH {\n*TIMEVALUE 160\n*MESH_NUMVERTEX 2\n}\n*MESH {\n*TIMEVALUE 320\n}\n}\n}\n");
    const hxAseObject& object = *model->objects[0];
    // A mesh block inside the animation block opens a new frame. Were it read into the object's
    // own mesh, the count of 1 would be overwritten by the frame's 2.
    EXPECT_EQ(object.mesh.numVertexes, 1);
    ASSERT_EQ(object.animationFrames.size(), 2u);
    EXPECT_EQ(object.animationFrames[0]->timeValue, 160);
    EXPECT_EQ(object.animationFrames[0]->numVertexes, 2);
    EXPECT_EQ(object.animationFrames[1]->timeValue, 320);
}

TEST_F(ImportAseTest, ALongTokenIsCutAtTheBuffer) {
    const std::string name(3000, 'n');
    AseModel model = Parse("*GEOMOBJECT {\n*NODE_NAME " + name + "\n*MATERIAL_REF 2\n}\n" + std::string(2000, 'x') + "\n");
    // The name is cut to 127 characters, while a token reported as unknown keeps 1023. The rest of
    // the long name must still be consumed, or the material reference after it would not read as
    // 2.
    EXPECT_EQ(model->objects[0]->nodeName, std::string(127, 'n'));
    EXPECT_EQ(model->objects[0]->materialRef, 2);
    EXPECT_NE(TestCommon().printed.find("Unknown token '" + std::string(1023, 'x') + "'"), std::string::npos);
}

TEST_F(ImportAseTest, StructuralFaultsStopTheLoadWithTheirMessage) {
    // A std::string copy, because two character pointers or literals cannot be joined with +.
    const std::string tri = kTriangle;
    // The message is compared in full, so rewording an error in the reader breaks its row. Limits
    // are tried at the first bad value: three declared vertexes and a fourth line, one face and an
    // index of 1. The counts of 2000000000 and -1 are refused even though their lists are empty.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {Mesh("*MESH_NUMFACES 1\n*MESH_NUMCVFACES 2\n"), "MESH_NUMCVFACES != MESH_NUMFACES"},
        {Mesh("*MESH_NUMFACES 1\n*MESH_NUMTVFACES 0\n"), "MESH_NUMTVFACES != MESH_NUMFACES"},
        {Mesh("*MESH_NUMVERTEX 3\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 0 0 0\n"
              "*MESH_VERTEX 2 0 0 0\n*MESH_VERTEX 3 0 0 0\n}\n"),
         "ase.currentVertex >= pMesh->numVertexes"},
        {Mesh("*MESH_NUMTVERTEX 0\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n}\n"), "ase.currentVertex > pMesh->numTVertexes"},
        {Mesh("*MESH_TFACELIST {\n}\n"), "*MESH_TFACELIST before *MESH_FACE_LIST"},
        {Mesh("*MESH_CFACELIST {\n}\n"), "*MESH_CFACELIST before *MESH_FACE_LIST"},
        {Mesh("*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEXX 0 0 0 0\n}\n"),
         "Unknown token '*MESH_VERTEXX' while parsing MESH_VERTEX_LIST"},
        {"*GEOMOBJECT {\n*MESH_ANIMATION {\n*MESHES {\n}\n}\n}\n", "Unknown token '*MESHES' while parsing MESH_ANIMATION"},
        {"*SCENE }\n", "Unexpected '}'"},
        {"*GEOMOBJECT {\n*MESH }\n}\n", "Unexpected '}'"},
        {Mesh(tri + "*MESH_NORMALS {\n*MESH_FACENORMAL 1 0 0 1\n}\n"), "MESH_NORMALS face index out of range: 1"},
        {Mesh(tri + "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 5 0 0 1\n}\n"),
         "MESH_NORMALS vertex index out of range: 5"},
        // Lines past the declared counts and indexes past the lists are refused too.
        {Mesh(tri + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1\n*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1\n}\n"),
         "ase.currentFace >= pMesh->numFaces in MESH_FACE_LIST"},
        {Mesh(tri + "*MESH_TFACELIST {\n*MESH_TFACE 0 0 0 0\n*MESH_TFACE 1 0 0 0\n}\n"),
         "ase.currentFace >= pMesh->numFaces in MESH_TFACELIST"},
        {Mesh(tri + "*MESH_NUMCVERTEX 1\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1 1 1\n}\n"
                    "*MESH_CFACELIST {\n*MESH_CFACE 0 0 1 0\n}\n"),
         "MESH_CFACE colour vertex index out of range: 1"},
        {Mesh("*MESH_NUMVERTEX 2000000000\n*MESH_VERTEX_LIST {\n}\n"), "MESH_NUMVERTEX count 2000000000 out of range"},
        {Mesh("*MESH_NUMFACES -1\n*MESH_FACE_LIST {\n}\n"), "MESH_NUMFACES count -1 out of range"},
        // Skipping the final white space inside a list yields one empty token.
        {"*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n  ", "Unknown token '' while parsing MESH_VERTEX_LIST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clearing comes before the parse so that the error text compared below belongs to this
        // row and not to the one before.
        TestCommon().Clear();
        EXPECT_THROW(Parse(c.text), hxException);
        EXPECT_EQ(TestCommon().LastErrorText(), std::string(c.message));
    }
}

TEST_F(ImportAseTest, FaultsTheReaderLeavesAloneDoNotStopIt) {
    // A vertex normal with no face normal before it, a normals block without faces, a text
    // ending inside a mesh and a second face list.
    const std::string tri = kTriangle;
    AseModel normals = Parse(Mesh(tri + "*MESH_NORMALS {\n*MESH_VERTEXNORMAL 0 0 0 1\n}\n"));
    // With no face normal read first there is no current face to receive the vertex normal, so the
    // corner keeps its zero.
    EXPECT_EQ(normals->objects[0]->mesh.faces[0].vertexNormals[0], hxVec3(0, 0, 0));
    AseModel noFaces = Parse(Mesh("*MESH_NUMFACES 1\n*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n}\n"));
    EXPECT_TRUE(Warned("*MESH_NORMALS before *MESH_FACE_LIST"));
    // Declaring one face does not create it; the faces come with the face list, so the normals
    // block has nothing to write to and is answered with a warning.
    EXPECT_TRUE(noFaces->objects[0]->mesh.faces.empty());
    AseModel cut = Parse("*GEOMOBJECT {\n*MESH {\n*MESH_NUMFACES 4\n");
    EXPECT_EQ(cut->objects[0]->mesh.numFaces, 4);
    AseModel again = Parse(Mesh(tri + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 2 B: 1 C: 0 AB: 1\n}\n"));
    // The second list starts again at face 0 and replaces it: corner 0 was 0 and is now A = 2.
    // Counting on from the first list would exceed the declared single face.
    EXPECT_EQ(again->objects[0]->mesh.faces[0].vertexIndexes[0], 2);
}

TEST_F(ImportAseTest, LoadingAFileKeepsItsTimeStamp) {
    TestFileSystem().Put("models/t.ase", Mesh(kTriangle), 77);
    AseModel model(Ase_LoadModel("models/t.ase"), Ase_FreeModel);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->timeStamp, 77u);
    EXPECT_EQ(model->objects.size(), 1u);
    // A missing file gives null, not an exception, so callers have to test the pointer.
    EXPECT_EQ(Ase_LoadModel("models/none.ase"), nullptr);
}

}  // namespace
