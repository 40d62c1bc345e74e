// Imported meshes into model surfaces: welding, corner matching, surface sharing, texture
// coordinates and colours, and the generated box through the static model's load.
#include "renderer/model/ModelImport.h"

#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "renderer/model/ModelLocal.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The tests write only r_mergeModelSurfaces, which the fixture sets back to true. The two slops
// are only read, to confirm the defaults that the test values are placed around.
extern hxCVar r_mergeModelSurfaces;
extern hxCVar r_slopVertex;
extern hxCVar r_slopNormal;

namespace {

using AseModel = std::unique_ptr<hxAseModel, void (*)(hxAseModel*)>;

// Ase_FreeModel goes along as the deleter, so a parsed model is released even when an ASSERT
// returns early or the conversion throws.
AseModel Parse(const std::string& text) { return AseModel(Ase_ParseText(text.c_str(), false), Ase_FreeModel); }

// One triangle's corners as indexes into the point list, in the order the importer should store
// them. Nothing checks their range here, which lets a test write an index such as -1 or 3 on
// purpose.
struct Tri {
    int a, b, c;
};

// An object with identity node rows; normals (one per corner, in stored order) when given.
std::string Object(const std::vector<hxVec3>& points, const std::vector<Tri>& tris, const std::string& extra = "",
                   const std::vector<hxVec3>& normals = {}) {
    std::ostringstream s;
    s << "*GEOMOBJECT {\n*NODE_TM {\n*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n*TM_ROW2 0 0 1\n}\n*MESH {\n";
    s << "*MESH_NUMVERTEX " << points.size() << "\n*MESH_NUMFACES " << tris.size() << "\n*MESH_VERTEX_LIST {\n";
    for (size_t i = 0; i < points.size(); i++) {
        s << "*MESH_VERTEX " << i << " " << points[i].x << " " << points[i].y << " " << points[i].z << "\n";
    }
    s << "}\n*MESH_FACE_LIST {\n";
    // Written A, C, B so that the stored corners are a, b, c; the rest of a face line is skipped,
    // so each has its edge flags.
    for (size_t i = 0; i < tris.size(); i++) {
        s << "*MESH_FACE " << i << ": A: " << tris[i].a << " B: " << tris[i].c << " C: " << tris[i].b << " AB: 1 BC: 1 CA: 1\n";
    }
    // The extra text lands inside the *MESH block, after the faces and before the normals, so it
    // has to be made of complete blocks with their braces closed.
    s << "}\n" << extra;
    if (!normals.empty()) {
        s << "*MESH_NORMALS {\n";
        // Three normals are needed for each triangle, as corner k of triangle i reads normals[i *
        // 3 + k]. A shorter list would be read past its end.
        for (size_t i = 0; i < tris.size(); i++) {
            // The normals follow the stored order a, b, c and not the order of the face line: for
            // {0, 1, 2} the rows are labelled 0, 1, 2 while the face says A: 0 B: 2 C: 1.
            const int corners[3] = {tris[i].a, tris[i].b, tris[i].c};
            s << "*MESH_FACENORMAL " << i << " 0 0 1\n";
            for (int k = 0; k < 3; k++) {
                const hxVec3& n = normals[i * 3 + static_cast<size_t>(k)];
                s << "*MESH_VERTEXNORMAL " << corners[k] << " " << n.x << " " << n.y << " " << n.z << "\n";
            }
        }
        s << "}\n";
    }
    s << "}\n}\n";
    return s.str();
}

// An object whose material reference is ref.
std::string WithMaterialRef(std::string object, int ref) {
    // The insertion point is the length of the object's opening line, so Object must keep starting
    // with exactly that text, or the reference would split another line.
    return object.insert(std::string("*GEOMOBJECT {\n").size(), "*MATERIAL_REF " + std::to_string(ref) + "\n");
}

// The corners are at least 10 units apart, far beyond the vertex slop, so they are not welded to
// each other.
const std::vector<hxVec3> kCorner = {hxVec3(0, 0, 0), hxVec3(10, 0, 0), hxVec3(0, 10, 0)};

// The tests share one static model per fixture and empty it with StartEmpty between conversions,
// so that surfaces[0] and the surface count belong to the latest text alone.
class ModelImportTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        r_mergeModelSurfaces.SetBool(true);
        // The name matters: the messages expected in the bad index test quote it.
        model.StartEmpty("models/test/import.ase");
    }
    void TearDown() override {
        // The model member is destroyed only after TearDown, so its surfaces are released here,
        // before ModelTest takes its set-up apart.
        model.ReleaseSurfaces();
        // The cvar is global and the merging test ends with it false, which would otherwise carry
        // over into later tests.
        r_mergeModelSurfaces.SetBool(true);
        ModelTest::TearDown();
    }
    // Converts a text and gives back the first surface's geometry, or null when there is none. The
    // geometry belongs to the model, so use it before the next StartEmpty. The parsed file is
    // freed on return, and the surfaces are read after that. The checks are EXPECTs because a
    // gtest ASSERT cannot be used in a function that returns a value.
    const hxTriangleSurface* Convert(const std::string& text) {
        AseModel ase = Parse(text);
        EXPECT_TRUE(ConvertASEToModelSurfaces(model, ase.get()));
        EXPECT_FALSE(model.surfaces.empty());
        return model.surfaces.empty() ? nullptr : model.surfaces[0].geometry;
    }
    hxRenderModelStatic model;
};

TEST_F(ModelImportTest, PositionsWithinTheVertexSlopAreWelded) {
    // Six points are written, and only point 3 lies near another, at the given distance from point
    // 0. At 0.005 or 0 it falls within the slop of 0.01 and 5 vertices remain; at 0.02 it stays
    // apart and there are 6. With fastLoad even 0.005 gives 6, as no welding is done.
    struct Case {
        float apart;
        bool fastLoad;
        int verts;
    } cases[] = {{0.005f, false, 5}, {0.02f, false, 6}, {0.0f, false, 5}, {0.005f, true, 6}};
    ASSERT_FLOAT_EQ(r_slopVertex.FloatValue(), 0.01f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart);
        model.StartEmpty("models/test/weld.ase");
        model.fastLoad = c.fastLoad;
        std::vector<hxVec3> points = kCorner;
        points.push_back(hxVec3(c.apart, 0, 0));
        points.push_back(hxVec3(0, -10, 0));
        points.push_back(hxVec3(10, -10, 0));
        const hxTriangleSurface* tri = Convert(Object(points, {{0, 1, 2}, {3, 4, 5}}));
        ASSERT_NE(tri, nullptr);
        EXPECT_EQ(tri->numVerts, c.verts);
        ASSERT_EQ(tri->numIndexes, 6);
        // The second triangle's first index shows which vertex it got: 0 when point 3 was welded
        // to point 0, otherwise its own 3.
        EXPECT_EQ(tri->indexes[3], c.verts == 5 ? 0 : 3);
        EXPECT_TRUE(tri->deriveNormals);
        // A welded corner takes the earlier point's position exactly, not one between the two.
        EXPECT_EQ(tri->verts[tri->indexes[3]].position, points[static_cast<size_t>(c.verts == 5 ? 0 : 3)]);
        model.fastLoad = false;
    }
}

TEST_F(ModelImportTest, CornersShareAVertexOnlyWhenTheirNormalsAgree) {
    // A slop of 0.02 means that normals agree above a dot product of 1 - 0.02 = 0.98, and the two
    // cases lie on either side of it.
    ASSERT_FLOAT_EQ(r_slopNormal.FloatValue(), 0.02f);
    for (float dot : {0.97f, 0.99f}) {
        SCOPED_TRACE(dot);
        model.StartEmpty("models/test/normals.ase");
        const hxVec3 up(0, 0, 1);
        // A unit vector whose dot product with up is exactly dot: for 0.97, x is sqrt(1 - 0.9409),
        // about 0.243.
        const hxVec3 tilted(std::sqrt(1.0f - dot * dot), 0, dot);
        const std::vector<hxVec3> normals = {up, up, up, tilted, tilted, tilted};
        // Both triangles use the same three points, so the normals alone decide: at 0.99 the
        // second triangle reuses all 3 vertices, at 0.97 it adds 3 of its own.
        const hxTriangleSurface* tri = Convert(Object(kCorner, {{0, 1, 2}, {0, 1, 2}}, "", normals));
        ASSERT_NE(tri, nullptr);
        EXPECT_FALSE(tri->deriveNormals);
        EXPECT_EQ(tri->numVerts, dot > 0.98f ? 3 : 6);
        // A shared vertex keeps the normal of the corner that came first; an average with the
        // tilted one would fall below 1.
        EXPECT_NEAR(tri->verts[0].normal.z, 1.0f, 1e-6f);
    }
}

TEST_F(ModelImportTest, ObjectsWithOneMaterialShareASurfaceWhenMerging) {
    const std::string materials = "*MATERIAL_LIST {\n*MATERIAL 0 {\n}\n*MATERIAL 1 {\n}\n}\n";
    const std::string text = materials + Object(kCorner, {{0, 1, 2}}) + Object(kCorner, {{0, 2, 1}}) +
                             WithMaterialRef(Object(kCorner, {{1, 2, 0}}), 7);
    // Every material here is named by its empty bitmap, so the first two share; the third's
    // reference is past the list and it takes the default material.
    struct Case {
        // Merged, the first two objects put 3 + 3 indexes into one surface and the third has its
        // own. Unmerged, there are three surfaces with 3 indexes each.
        bool merge;
        size_t surfaces;
        int firstIndexes;
    } cases[] = {{true, 2, 6}, {false, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        r_mergeModelSurfaces.SetBool(c.merge);
        model.StartEmpty("models/test/merge.ase");
        Convert(text);
        ASSERT_EQ(model.surfaces.size(), c.surfaces);
        EXPECT_EQ(model.surfaces[0].geometry->numIndexes, c.firstIndexes);
        // Surface ids count up from 0 without gaps, whether or not objects were merged.
        for (size_t i = 0; i < model.surfaces.size(); i++) EXPECT_EQ(model.surfaces[i].surfaceId, static_cast<int>(i));
        EXPECT_EQ(model.surfaces.back().material, decls.FindMaterial("_default", true));
        EXPECT_EQ(model.surfaces[0].text, nullptr);
    }
}

TEST_F(ModelImportTest, AModelWithoutMaterialsHasOneDefaultSurface) {
    // With no material list, a reference such as 3 has nothing to select, so both objects end in
    // the same surface: two triangles, 6 indexes.
    Convert(Object(kCorner, {{0, 1, 2}}) + WithMaterialRef(Object(kCorner, {{0, 2, 1}}), 3));
    ASSERT_EQ(model.surfaces.size(), 1u);
    EXPECT_EQ(model.surfaces[0].surfaceId, 0);
    EXPECT_EQ(model.surfaces[0].material, decls.FindMaterial("_default", true));
    EXPECT_EQ(model.surfaces[0].geometry->numIndexes, 6);
}

TEST_F(ModelImportTest, TextureCoordinatesGoThroughTheMaterialsTransform) {
    const std::string text =
        "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MAP_DIFFUSE {\n*UVW_U_OFFSET 0.5\n*UVW_V_OFFSET 0.125\n"
        "*UVW_U_TILING 2\n*UVW_V_TILING 1\n*UVW_ANGLE 0\n}\n}\n}\n" +
        Object(kCorner, {{0, 1, 2}},
               "*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0.25 0.75 0\n*MESH_TVERT 1 1 1 0\n}\n"
               "*MESH_NUMTVFACES 1\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 1\n}\n");
    const hxTriangleSurface* tri = Convert(text);
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->numVerts, 3);
    // (0.25, 0.25) stored; u' = 2 * 0.25 - 0.5, v' = 0.25 + 0.125.
    EXPECT_NEAR(tri->verts[0].texCoords.x, 0.0f, 1e-6f);
    EXPECT_NEAR(tri->verts[0].texCoords.y, 0.375f, 1e-6f);
    // Vertex 1 uses the entry (1, 1), stored as (1, 0) because v is flipped: u' = 2 * 1 - 0.5 and
    // v' = 0 + 0.125.
    EXPECT_NEAR(tri->verts[1].texCoords.x, 1.5f, 1e-6f);
    EXPECT_NEAR(tri->verts[1].texCoords.y, 0.125f, 1e-6f);
}

TEST_F(ModelImportTest, ColoursComeFromTheFaceOrAreWhite) {
    const std::string colours =
        "*MESH_NUMCVERTEX 1\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1 0.5 0\n}\n"
        "*MESH_CFACELIST {\n*MESH_CFACE 0 0 0 0\n}\n";
    const hxTriangleSurface* tri = Convert(Object(kCorner, {{0, 1, 2}}, colours));
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->verts[0].color[0], 255);
    // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded up. The file gives no alpha, so
    // the fourth byte is 255.
    EXPECT_EQ(tri->verts[0].color[1], 127);
    EXPECT_EQ(tri->verts[0].color[2], 0);
    EXPECT_EQ(tri->verts[0].color[3], 255);
    model.StartEmpty("models/test/white.ase");
    tri = Convert(Object(kCorner, {{0, 1, 2}}));
    for (int k = 0; k < 4; k++) EXPECT_EQ(tri->verts[2].color[k], 255);
}

TEST_F(ModelImportTest, IndexesOutsideTheListsEndTheLoadNamingTheModel) {
    const std::string tverts = "*MESH_NUMTVERTEX 1\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n}\n*MESH_NUMTVFACES 1\n";
    // The mesh has three points, so 3 is the first index past the end and -1 lies below the start.
    // The third case has good vertices, but its face names texture coordinate 1 where only entry 0
    // exists.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {Object(kCorner, {{0, 1, 3}}), "ConvertASEToModelSurfaces: bad vertex index in ASE file models/test/import.ase"},
        {Object(kCorner, {{-1, 1, 2}}), "ConvertASEToModelSurfaces: bad vertex index in ASE file models/test/import.ase"},
        {Object(kCorner, {{0, 1, 2}}, tverts + "*MESH_TFACELIST {\n*MESH_TFACE 0 0 0 1\n}\n"),
         "ConvertASEToModelSurfaces: bad tex coord index in ASE file models/test/import.ase"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        AseModel ase = Parse(c.text);
        EXPECT_THROW(ConvertASEToModelSurfaces(model, ase.get()), hxException);
        EXPECT_EQ(TestCommon().LastErrorText(), std::string(c.message));
        // A conversion that threw may have left surfaces behind, so the model is emptied before
        // the next case.
        model.StartEmpty("models/test/import.ase");
    }
    // An object without a mesh gives an empty surface.
    AseModel bare = Parse("*GEOMOBJECT {\n*NODE_NAME bare\n}\n");
    ASSERT_TRUE(ConvertASEToModelSurfaces(model, bare.get()));
    ASSERT_EQ(model.surfaces.size(), 1u);
    EXPECT_EQ(model.surfaces[0].geometry->numIndexes, 0);
    model.StartEmpty("models/test/import.ase");
    AseModel empty = Parse("");
    EXPECT_FALSE(ConvertASEToModelSurfaces(model, empty.get()));
    EXPECT_FALSE(ConvertASEToModelSurfaces(model, nullptr));
    EXPECT_TRUE(model.surfaces.empty());
}

TEST_F(ModelImportTest, TheGeneratedBoxLoadsAsOneSurfaceOfTwelveTriangles) {
    std::ifstream file(std::string(ORVAN_TEST_MODELS) + "/models/test/box.ase", std::ios::binary);
    // Stops here if the box is not on disk, as the load below would otherwise be judged on an
    // empty text.
    ASSERT_TRUE(file.good());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // The bytes go into the test file system unchanged, with a timestamp of 42 that the model must
    // report back.
    TestFileSystem().Put("models/test/box.ase", bytes.str(), 42);
    hxRenderModelStatic box;
    box.InitFromFile("models/test/box.ase");
    EXPECT_FALSE(box.IsDefaulted());
    EXPECT_EQ(box.FileTimestamp(), 42u);
    ASSERT_EQ(box.SurfaceCount(), 1);
    const hxTriangleSurface* tri = box.SurfaceAt(0)->geometry;
    // Twelve triangles of three corners each.
    EXPECT_EQ(tri->numIndexes, 36);
    // One vertex per distinct corner and texture coordinate of the generator's sides.
    EXPECT_EQ(tri->numVerts, 20);
    EXPECT_EQ(box.GetBounds(nullptr)[0], hxVec3(-8, -8, -8));
    EXPECT_EQ(box.GetBounds(nullptr)[1], hxVec3(8, 8, 8));
}

}  // namespace
