// The MD3 model over files the test writes: versions, surface names, frame interpolation, the
// vertex limit, bounds, and files whose offsets point outside themselves.
#include "renderer/model/ModelLocal.h"

#include "renderer/RenderDefs.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One surface to be written by Md3File. Each frame needs as many vertices as the first, since the
// count in the file is taken from frames[0] alone. A stored 64 is 1.0 and -128 is -2.0.
struct Md3Surface {
    std::string name = "body";
    std::string shader = "models/md3/skin";
    // Per frame, per vertex: x, y, z in 1/64 units.
    std::vector<std::vector<std::array<int16_t, 3>>> frames;
    // Vertex indexes, three to a triangle. The count written is the size divided by 3, so a
    // leftover index would go into the file uncounted.
    std::vector<int32_t> triangles;
};

// Builds the file image byte by byte, lowest byte first whatever the host's own order. Values are
// appended, and PutInt goes back to fill in an offset once its target has been reached.
class Writer {
public:
    void Int(int32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    }
    void Float(float v) { Int(std::bit_cast<int32_t>(v)); }
    // The cast to unsigned keeps the bit pattern of negative values: -128 is 0xFF80 and is written
    // as 80 FF.
    void Short(int16_t v) {
        bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
        bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
    }
    // Takes up exactly size bytes: longer text is cut, shorter text is filled with zeros. Text of
    // full length, such as the 4 bytes of "IDP3", gets no terminator.
    void Name(const std::string& text, size_t size) {
        std::string field = text.substr(0, size);
        field.resize(size, '\0');
        bytes += field;
    }
    // Overwrites four bytes that were already written; it does not grow the image, so at + 3 must
    // lie inside it.
    void PutInt(size_t at, int32_t v) {
        for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    std::string bytes;
};

// A whole file: the header, numFrames frames (the first with the box given), no tags, the surfaces.
std::string Md3File(const std::vector<Md3Surface>& surfaces, int numFrames = 2, int version = 15,
                    hxVec3 mins = hxVec3(-1, -2, -3), hxVec3 maxs = hxVec3(4, 5, 6)) {
    Writer w;
    w.Name("IDP3", 4);
    w.Int(version);
    w.Name("test", 64);
    w.Int(0);
    w.Int(numFrames);
    w.Int(0);   // tags
    w.Int(static_cast<int32_t>(surfaces.size()));
    w.Int(0);   // skins
    // The offsets begin at byte 92 (4 + 4 + 64 + 5 * 4) and the header ends at 108. They start as
    // zeros and are filled in below, in the order frames, tags, surfaces, end of file.
    const size_t offsets = w.bytes.size();
    for (int i = 0; i < 4; i++) w.Int(0);
    w.PutInt(offsets, static_cast<int32_t>(w.bytes.size()));   // frames
    for (int f = 0; f < numFrames; f++) {
        // Ten floats and a 16-byte name make 56 bytes a frame. Each frame is given the same box.
        for (float v : {mins.x, mins.y, mins.z, maxs.x, maxs.y, maxs.z, 0.0f, 0.0f, 0.0f, 10.0f}) w.Float(v);
        w.Name("frame", 16);
    }
    w.PutInt(offsets + 4, static_cast<int32_t>(w.bytes.size()));   // tags
    w.PutInt(offsets + 8, static_cast<int32_t>(w.bytes.size()));   // surfaces
    for (const Md3Surface& s : surfaces) {
        const size_t start = w.bytes.size();
        const int verts = s.frames.empty() ? 0 : static_cast<int>(s.frames[0].size());
        w.Name("IDP3", 4);
        w.Name(s.name, 64);
        w.Int(0);
        // This count comes from the surface, the header's from numFrames. The caller keeps the two
        // equal, as with the two frames of Triangle and the default of 2.
        w.Int(static_cast<int32_t>(s.frames.size()));
        w.Int(1);
        w.Int(verts);
        w.Int(static_cast<int32_t>(s.triangles.size() / 3));
        // Five offsets counted from the surface's own start, not from the file's: triangles,
        // shaders, texture coordinates, vertices and the surface's end. They lie 88 bytes into the
        // surface, and the triangles follow at 108.
        const size_t ofs = w.bytes.size();
        for (int i = 0; i < 5; i++) w.Int(0);
        w.PutInt(ofs, static_cast<int32_t>(w.bytes.size() - start));
        for (int32_t index : s.triangles) w.Int(index);
        w.PutInt(ofs + 4, static_cast<int32_t>(w.bytes.size() - start));
        w.Name(s.shader, 64);
        w.Int(0);
        w.PutInt(ofs + 8, static_cast<int32_t>(w.bytes.size() - start));
        for (int v = 0; v < verts; v++) {
            // Coordinates that differ by vertex, so that a mix-up shows: vertex 2 has (1.0, 0.25).
            w.Float(0.5f * static_cast<float>(v));
            w.Float(0.25f);
        }
        w.PutInt(ofs + 12, static_cast<int32_t>(w.bytes.size() - start));
        for (const auto& frame : s.frames) {
            for (const auto& p : frame) {
                w.Short(p[0]);
                w.Short(p[1]);
                w.Short(p[2]);
                w.Short(0);
            }
        }
        // The end offset is the surface's whole size, and the next surface starts there.
        w.PutInt(ofs + 16, static_cast<int32_t>(w.bytes.size() - start));
    }
    w.PutInt(offsets + 12, static_cast<int32_t>(w.bytes.size()));
    return w.bytes;
}

// In units, frame 0 is (1, -2, 0), (2, 0, 1), (0, 1, 0) and frame 1 is (0, 0, 0), (1, 1, 1), (-1,
// 0, 0). The expected values of the frame tests are worked out from these.
Md3Surface Triangle(const std::string& name = "body") {
    Md3Surface s;
    s.name = name;
    s.frames = {{{64, -128, 0}, {128, 0, 64}, {0, 64, 0}}, {{0, 0, 0}, {64, 64, 64}, {-64, 0, 0}}};
    s.triangles = {0, 1, 2};
    return s;
}

class ModelMD3Test : public ModelTest {
protected:
    // Does not check that the load succeeded: the tests of refused files need the model that comes
    // back.
    std::unique_ptr<hxRenderModelMD3> Load(const std::string& bytes, const std::string& path = "models/test.md3") {
        TestFileSystem().Put(path, bytes);
        auto model = std::make_unique<hxRenderModelMD3>();
        model->InitFromFile(path.c_str());
        return model;
    }
    // The entity's parameters 8, 9 and 10 carry the frame, the previous frame and the share of the
    // previous one. No cached model is passed in, so each call gives a new snapshot that the
    // caller owns.
    static std::unique_ptr<hxRenderModel> Snapshot(hxRenderModelMD3& model, float frame, float previous, float backLerp) {
        hxRenderEntityParms ent;
        ent.shaderParms[8] = frame;
        ent.shaderParms[9] = previous;
        ent.shaderParms[10] = backLerp;
        return std::unique_ptr<hxRenderModel>(model.InstantiateDynamicModel(&ent, nullptr, nullptr, 0));
    }
    static hxVec3 Vertex(const hxRenderModel& snapshot, int surface, int vertex) {
        return snapshot.SurfaceAt(surface)->geometry->verts[vertex].position;
    }
};

TEST_F(ModelMD3Test, AWrongVersionWarnsAndLeavesNoSurfaces) {
    auto model = Load(Md3File({Triangle()}, 2, 14));
    EXPECT_TRUE(Warned("has wrong version (14 should be 15)"));
    EXPECT_TRUE(model->fileImage.empty());
    // A refused file still gives a snapshot, an empty one and not null.
    auto snapshot = Snapshot(*model, 0, 0, 0);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->SurfaceCount(), 0);
    EXPECT_EQ(model->DynamicKind(), DM_CACHED);
}

TEST_F(ModelMD3Test, SurfaceNamesAreLowerCasedAndLoseANumberedEnding) {
    // "Torso_2" loses the underscore and the digit. "ab_" has nothing after its underscore and
    // stays whole.
    auto model = Load(Md3File({Triangle("Torso_2"), Triangle("ab_"), Triangle("Head")}));
    ASSERT_FALSE(model->fileImage.empty());
    EXPECT_EQ(std::string(model->SurfaceName(0).Text()), "torso");
    EXPECT_EQ(std::string(model->SurfaceName(1).Text()), "ab_");
    EXPECT_EQ(std::string(model->SurfaceName(2).Text()), "head");
    EXPECT_EQ(model->dataSize, static_cast<int32_t>(Md3File({Triangle("Torso_2"), Triangle("ab_"), Triangle("Head")}).size()));
}

TEST_F(ModelMD3Test, FramesInterpolateByTheBackLerp) {
    auto model = Load(Md3File({Triangle()}));
    // With a back lerp of 0 the previous frame has no weight, so the vertices are those of frame 0
    // exactly.
    auto plain = Snapshot(*model, 0, 1, 0.0f);
    ASSERT_EQ(plain->SurfaceCount(), 1);
    const hxTriangleSurface* tri = plain->SurfaceAt(0)->geometry;
    ASSERT_EQ(tri->numVerts, 3);
    ASSERT_EQ(tri->numIndexes, 3);
    EXPECT_EQ(Vertex(*plain, 0, 0), hxVec3(1.0f, -2.0f, 0.0f));
    EXPECT_EQ(tri->indexes[1], 1);
    EXPECT_FLOAT_EQ(tri->verts[2].texCoords.x, 1.0f);
    EXPECT_FLOAT_EQ(tri->verts[2].texCoords.y, 0.25f);
    EXPECT_NE(plain->SurfaceAt(0)->material, nullptr);
    // A quarter of the previous frame (vertex 1: (2, 0, 1) now, (1, 1, 1) before).
    auto blended = Snapshot(*model, 0, 1, 0.25f);
    const hxVec3 v = Vertex(*blended, 0, 1);
    EXPECT_FLOAT_EQ(v.x, 0.75f * 2.0f + 0.25f * 1.0f);
    EXPECT_FLOAT_EQ(v.y, 0.25f);
    EXPECT_FLOAT_EQ(v.z, 1.0f);
    // The snapshot's box holds the surface's.
    EXPECT_FLOAT_EQ(plain->GetBounds(nullptr)[1].x, 2.0f);
    EXPECT_FLOAT_EQ(plain->GetBounds(nullptr)[0].y, -2.0f);
}

TEST_F(ModelMD3Test, FramesOutsideTheSurfacesAreClampedAndACachedSnapshotIsReplaced) {
    auto model = Load(Md3File({Triangle()}));
    auto high = Snapshot(*model, 99, 1, 0.0f);
    EXPECT_EQ(Vertex(*high, 0, 2), hxVec3(-1.0f, 0.0f, 0.0f));   // the last frame
    auto low = Snapshot(*model, -5, 0, 0.0f);
    EXPECT_EQ(Vertex(*low, 0, 0), hxVec3(1.0f, -2.0f, 0.0f));
    // A NaN fails every comparison, so limits alone would not catch it; it has to end at frame 0.
    auto nan = Snapshot(*model, std::nanf(""), 0, 0.0f);
    EXPECT_EQ(Vertex(*nan, 0, 0), hxVec3(1.0f, -2.0f, 0.0f));
    hxRenderEntityParms ent;
    // Raw pointers on purpose: the second call deletes the model it is given as cached, and a
    // unique_ptr holding it would delete it again.
    hxRenderModel* first = model->InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
    hxRenderModel* second = model->InstantiateDynamicModel(&ent, nullptr, first, 0);   // deletes the first
    ASSERT_NE(second, nullptr);
    delete second;
}

TEST_F(ModelMD3Test, BoundsAreTheFirstFramesBoxOrTenUnitsWithoutAnEntity) {
    auto model = Load(Md3File({Triangle()}));
    const hxBounds none = model->GetBounds(nullptr);
    EXPECT_EQ(none[0], hxVec3(-10, -10, -10));
    EXPECT_EQ(none[1], hxVec3(10, 10, 10));
    hxRenderEntityParms ent;
    ent.shaderParms[8] = 1;
    const hxBounds box = model->GetBounds(&ent);
    EXPECT_EQ(box[0], hxVec3(-1, -2, -3));
    EXPECT_EQ(box[1], hxVec3(4, 5, 6));
    // A file that does not exist falls back to the ten-unit box even with an entity, and gives no
    // warning.
    auto missing = std::make_unique<hxRenderModelMD3>();
    missing->InitFromFile("models/none.md3");
    EXPECT_EQ(missing->GetBounds(&ent)[1], hxVec3(10, 10, 10));
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(ModelMD3Test, MoreThanAThousandVerticesOnASurfaceEndTheLoad) {
    Md3Surface big;
    // One vertex over the limit of 1000. The file has a single frame, so numFrames is passed as 1
    // to match.
    big.frames.assign(1, std::vector<std::array<int16_t, 3>>(1001, {0, 0, 0}));
    big.triangles = {0, 1, 2};
    TestFileSystem().Put("models/big.md3", Md3File({big}, 1));
    hxRenderModelMD3 model;
    EXPECT_THROW(model.InitFromFile("models/big.md3"), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("has more than 1000 verts on a surface (1001)"), std::string::npos);
    EXPECT_TRUE(model.fileImage.empty());
}

TEST_F(ModelMD3Test, OffsetsOutsideTheFileAreRefusedWhole) {
    const std::string good = Md3File({Triangle()});
    struct Case {
        const char* what;
        size_t at;       // byte offset of a 32-bit field to overwrite
        int32_t value;
    };
    // The first surface follows the 108-byte header and two frames of 56 bytes, at byte 220.
    // Within it, 84 is the triangle count, 100 the vertex offset, 104 the size and 108 the first
    // index. In the header, 84 is the surface count, 92 the frames offset and 100 the surfaces
    // offset. A change to Md3File's layout moves all of these.
    const size_t surface = static_cast<size_t>(108 + 2 * 56);
    // Each case spoils one field of a good file: 5 surfaces where one was written, index 7 among 3
    // vertices, or a size of 0, which would keep a walk over the surfaces on the same one.
    for (const Case& c : {Case{"frames offset", 92, 1 << 30}, Case{"surface offset", 100, -4},
                          Case{"surface count", 84, 5}, Case{"vertex offset", surface + 100, 1 << 20},
                          Case{"triangle index", surface + 108, 7}, Case{"surface size", surface + 104, 0},
                          Case{"negative triangles", surface + 84, -1}}) {
        std::string bad = good;
        for (int i = 0; i < 4; i++) bad[c.at + i] = static_cast<char>((static_cast<uint32_t>(c.value) >> (8 * i)) & 0xFF);
        TestCommon().Clear();
        auto model = Load(bad);
        EXPECT_TRUE(Warned("is damaged")) << c.what;
        EXPECT_TRUE(model->fileImage.empty()) << c.what;
        // A back lerp of 0.5 asks for a blend of frames, and the refused model must still draw
        // nothing.
        auto snapshot = Snapshot(*model, 0, 0, 0.5f);
        EXPECT_EQ(snapshot->SurfaceCount(), 0) << c.what;
    }
    // No frames: the warning, and the image stays without surfaces to draw.
    TestCommon().Clear();
    auto noFrames = Load(Md3File({}, 0));
    EXPECT_TRUE(Warned("has no frames"));
    EXPECT_EQ(Snapshot(*noFrames, 0, 0, 0)->SurfaceCount(), 0);
}

}  // namespace
