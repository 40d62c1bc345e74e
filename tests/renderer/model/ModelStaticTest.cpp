// The static model: the default cube, loading by extension, bounds, height fields, surfaces by
// identifier.
#include "renderer/model/ModelLocal.h"

#include "tests/renderer/model/ModelTestSupport.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds static models by hand or loads them by name, then reads back their bounds, counts,
// identifiers and materials. A test that loads a height field first puts its bytes, made by the
// helper here, into the test file system. Hand-built geometry is appended as surfaces, and its
// bounds and material areas are checked after CompleteSurfaces. The models are locals of the test
// bodies, so they are destroyed before the fixture's TearDown shuts down the frame data and puts
// the globals back.
std::string HeightField(const std::vector<float>& samples) {
    std::string bytes;
    for (float f : samples) {
        const uint32_t u = std::bit_cast<uint32_t>(f);
        // High byte first, whatever the host's order: 1.0f is 0x3F800000 and goes out as 3F 80 00
        // 00. Nothing but samples is written, so a square field of side n is n * n * 4 bytes, 36
        // for 3 x 3.
        for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
    return bytes;
}

class ModelStaticTest : public ModelTest {};

TEST_F(ModelStaticTest, TheDefaultCubeSpansSixteenUnits) {
    hxRenderModelStatic model;
    model.StartEmpty("cube");
    model.MakeDefaultModel();
    EXPECT_TRUE(model.IsDefaulted());
    ASSERT_EQ(model.SurfaceCount(), 1);
    const hxTriangleSurface* tri = model.SurfaceAt(0)->geometry;
    // Six faces with four vertices of their own make 24, where shared corners would give 8; two
    // triangles a face make 6 * 2 * 3 = 36 indexes.
    EXPECT_EQ(tri->numVerts, 24);
    EXPECT_EQ(tri->numIndexes, 36);
    EXPECT_TRUE(tri->closedHull);
    // The fixture points declManager at decls, so a material the model looks up and one looked up
    // here are the same object and can be compared by pointer.
    EXPECT_EQ(model.SurfaceAt(0)->material, decls.FindMaterial("_default", true));
    EXPECT_EQ(model.GetBounds(nullptr)[0], hxVec3(-8, -8, -8));
    EXPECT_EQ(model.GetBounds(nullptr)[1], hxVec3(8, 8, 8));
    TestCommon().Clear();
    model.PrintListLine();
    EXPECT_NE(TestCommon().printed.find("cube (DEFAULTED)\n"), std::string::npos) << TestCommon().printed;
}

TEST_F(ModelStaticTest, OnlyALowerCaseAreaPrefixMakesAWorldModel) {
    struct Case {
        const char* name;
        // The prefix is matched by case and in full: "_area" alone is enough, while "_are" is one
        // letter short.
        bool world;
    } cases[] = {{"_area0", true}, {"_area", true}, {"_AREA0", false}, {"area0", false}, {"_are", false}};
    for (const Case& c : cases) {
        hxRenderModelStatic model;
        model.StartEmpty(c.name);
        EXPECT_EQ(model.IsWorldModel(), c.world) << c.name;
        // A model begun with StartEmpty has no file behind it to read again, whatever its name.
        EXPECT_FALSE(model.CanReload());
    }
}

TEST_F(ModelStaticTest, TheExtensionChoosesTheReaderAndWhetherTheModelReloads) {
    struct Case {
        const char* name;
        bool unknownType;
        // None of these files exists, as SetUp cleared the file system, so every load ends in the
        // default model. The columns tell the two failures apart: an extension without a reader
        // also warns of the type and is not reloadable, while a missing file of a known type stays
        // reloadable. BOX.ASE shows that the extension's case does not matter.
        bool reloadable;
    } cases[] = {{"models/a.obj", true, false}, {"models/none.lwo", false, true}, {"models/BOX.ASE", false, true},
                 {"models/none.ma", false, true}, {"models/none.flt", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings pile up until cleared; without this the "unknown type" warning of the first
        // case would still be found in the later ones.
        TestCommon().Clear();
        hxRenderModelStatic model;
        model.InitFromFile(c.name);
        EXPECT_TRUE(model.IsDefaulted());
        EXPECT_EQ(model.CanReload(), c.reloadable);
        EXPECT_EQ(Warned("unknown type for model"), c.unknownType);
        EXPECT_TRUE(Warned(std::string("Couldn't load model: '") + c.name + "'"));
    }
}

TEST_F(ModelStaticTest, AFlatTriangleIsWidenedByOneOnEverySide) {
    hxRenderModelStatic model;
    model.StartEmpty("flat");
    hxTriangleSurface* tri = model.AllocSurfaceTriangles(3, 3);
    const hxVec3 corners[3] = {hxVec3(100, 100, 0), hxVec3(110, 100, 0), hxVec3(100, 110, 0)};
    for (int i = 0; i < 3; i++) {
        // Zeroes the whole vertex, so that no field but the position set next holds leftover data.
        std::memset(static_cast<void*>(&tri->verts[i]), 0, sizeof(hxDrawVert));
        tri->verts[i].position = corners[i];
        tri->indexes[i] = i;
    }
    // The counts are set by hand once the arrays are filled, and R_ComputeSurfaceBounds needs them
    // and the positions in place.
    tri->numVerts = tri->numIndexes = 3;
    tri->deriveNormals = 1;
    R_ComputeSurfaceBounds(tri);
    hxModelSurface surface;
    surface.geometry = tri;
    surface.material = decls.FindMaterial("wall", true);
    model.AppendSurface(surface);
    // before completion the zero bounds of StartEmpty still reach the origin
    EXPECT_EQ(model.GetBounds(nullptr)[0], hxVec3(0, 0, 0));
    model.CompleteSurfaces();
    // Completion drops the origin and works from the surface alone: x runs from 100 to 110 and
    // becomes 99 to 111, and the flat z of 0 becomes -1 to 1, so the box has volume.
    EXPECT_EQ(model.GetBounds(nullptr)[0], hxVec3(99, 99, -1));
    EXPECT_EQ(model.GetBounds(nullptr)[1], hxVec3(111, 111, 1));
}

// Each completed surface adds its triangles' area to its material, model after model.
TEST_F(ModelStaticTest, CompletedSurfacesAddTheirAreaToTheirMaterial) {
    // Looked up once outside the loop, because the sums belong to the material and outlive the
    // model destroyed at the end of each round.
    const hxMaterial* slab = decls.FindMaterial("slab", true);
    for (int round = 1; round <= 2; round++) {
        hxRenderModelStatic model;
        model.StartEmpty("slab");
        hxTriangleSurface* tri = model.AllocSurfaceTriangles(4, 6);
        const hxVec3 corners[4] = {hxVec3(0, 0, 0), hxVec3(10, 0, 0), hxVec3(0, 10, 0), hxVec3(0, 0, 4)};
        const int indexes[6] = {0, 1, 2, 0, 2, 3};   // 50 and 20 square units
        for (int i = 0; i < 4; i++) {
            std::memset(static_cast<void*>(&tri->verts[i]), 0, sizeof(hxDrawVert));
            tri->verts[i].position = corners[i];
        }
        for (int i = 0; i < 6; i++) tri->indexes[i] = indexes[i];
        tri->numVerts = 4;
        tri->numIndexes = 6;
        tri->deriveNormals = 1;
        R_ComputeSurfaceBounds(tri);
        hxModelSurface surface;
        surface.geometry = tri;
        surface.material = slab;
        model.AppendSurface(surface);
        model.CompleteSurfaces();
        // The two right triangles give 10 * 10 / 2 + 10 * 4 / 2 = 70, so the total is 70 after the
        // first model and 140 after the second, with the count going up by one per surface.
        EXPECT_FLOAT_EQ(slab->GetSurfaceArea(), 70.0f * static_cast<float>(round));
        EXPECT_EQ(slab->GetSurfaceAreaCount(), round);
    }
}

TEST_F(ModelStaticTest, AHeightFieldIsMeshedWithoutItsEmptyBorder) {
    // 3 x 3 of samples above 1.0
    TestFileSystem().Put("models/hill.flt", HeightField({2, 3, 2, 3, 4, 3, 2, 3, 2}));
    hxRenderModelStatic hill;
    hill.InitFromFile("models/hill.flt");
    ASSERT_FALSE(hill.IsDefaulted());
    const hxTriangleSurface* tri = hill.SurfaceAt(0)->geometry;
    EXPECT_EQ(tri->numVerts, 9);
    // Nine samples span 2 x 2 cells, each of two triangles: 4 * 2 * 3 = 24 indexes.
    EXPECT_EQ(tri->numIndexes, 24);
    // Vertex 4 is the middle sample, column 1 of row 1: columns step 10 along x, rows step 10 down
    // y, and the sample itself is the height. Its s is 1 / 2, halfway across the field.
    EXPECT_EQ(tri->verts[4].position, hxVec3(10, -10, 4));
    EXPECT_FLOAT_EQ(tri->verts[4].texCoords.x, 0.5f);

    // a 4 x 4 field whose first row and last column are at or below 1.0 keeps 3 x 3
    TestFileSystem().Put("models/edge.flt", HeightField({0, 1, 0, 0, 5, 5, 5, 1, 5, -9999, 5, 0, 5, 5, 5, 1}));
    hxRenderModelStatic edge;
    edge.InitFromFile("models/edge.flt");
    ASSERT_FALSE(edge.IsDefaulted());
    EXPECT_EQ(edge.SurfaceAt(0)->geometry->numVerts, 9);
    EXPECT_EQ(edge.SurfaceAt(0)->geometry->verts[4].position.z, 0.0f);   // the missing sample reads 0

    // nothing above 1.0: a failed load
    TestFileSystem().Put("models/flat.flt", HeightField({1, 0, 1, 0}));
    hxRenderModelStatic flat;
    flat.InitFromFile("models/flat.flt");
    EXPECT_TRUE(flat.IsDefaulted());
}

TEST_F(ModelStaticTest, SurfacesWithNegativeIdentifiersAreRemovedInOrder) {
    hxRenderModelStatic model;
    model.StartEmpty("ids");
    // Two negative surfaces sit side by side between the kept ones, so a removal that skips the
    // entry after a deleted one would leave -2 behind.
    for (int id : {0, -1, -2, 3}) {
        hxModelSurface s;
        s.surfaceId = id;
        s.geometry = model.AllocSurfaceTriangles(0, 0);
        model.AppendSurface(s);
    }
    int found = -1;
    EXPECT_TRUE(model.FindSurfaceWithId(-2, found));
    // The result is the index in the surface list, not the identifier; found starts at -1 so that
    // an unwritten value would show.
    EXPECT_EQ(found, 2);
    model.DeleteSurfacesWithNegativeId();
    ASSERT_EQ(model.SurfaceCount(), 2);
    EXPECT_EQ(model.SurfaceAt(0)->surfaceId, 0);
    // Surface 3 moves from index 3 to 1, so an index taken before the removal no longer holds.
    EXPECT_EQ(model.SurfaceAt(1)->surfaceId, 3);
    EXPECT_TRUE(model.DeleteSurfaceWithId(3));
    // The second call finds nothing left under that identifier and reports it by returning false.
    EXPECT_FALSE(model.DeleteSurfaceWithId(3));
    EXPECT_EQ(model.BaseSurfaceCount(), 1);
}

TEST_F(ModelStaticTest, SurfaceMasksNameMaterialsThatExist) {
    hxRenderModelStatic model;
    model.StartEmpty("masks");
    const hxMaterial* glass = decls.FindMaterial("glass", true);
    for (int i = 0; i < 34; i++) {
        hxModelSurface s;
        s.material = i == 3 ? decls.FindMaterial("frame", true) : glass;
        model.AppendSurface(s);
    }
    EXPECT_EQ(model.SurfaceUsesMaterial("frame"), 1u << 3);
    // Surfaces 0 to 33 except 3 use glass, so the mask is 0xfffffff7. The bit is the index modulo
    // 32, which means a set bit can stand for more than one surface once a model has over 32.
    EXPECT_EQ(model.SurfaceUsesMaterial("glass"), 0xffffffffu & ~(1u << 3));   // 32 and 33 fold onto 0 and 1
    EXPECT_EQ(model.SurfaceUsesMaterial("nothing"), 0u);
}

}  // namespace
