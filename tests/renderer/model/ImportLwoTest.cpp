// The LWO reader over files built here byte by byte: the IFF framing, its primitive fields, what
// each chunk keeps, the faults that refuse a file, and the conversion into model surfaces.
#include "renderer/model/ImportLwo.h"

#include "renderer/model/ModelLocal.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using LwoObject = std::unique_ptr<hxLwoObject, void (*)(hxLwoObject*)>;

// Big-endian field writers.
std::string U2(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// High half first: 66051 is 0x00010203 and is written as the bytes 00 01 02 03.
std::string U4(uint32_t v) { return U2(v >> 16) + U2(v & 0xFFFF); }
// Writes the bit pattern, not a converted number: 1.0f is 0x3F800000 and gives 3F 80 00 00.
std::string F4(float f) { return U4(std::bit_cast<uint32_t>(f)); }
std::string V3(float x, float y, float z) { return F4(x) + F4(y) + F4(z); }
// The terminator counts towards the even length: "abc" takes 4 bytes, "uv" takes 3 and a pad, and
// an empty string takes 2.
std::string S0(const std::string& s) {
    std::string out = s + '\0';
    if (out.size() & 1) out += '\0';
    return out;
}
// The length field holds the body's size without the pad: a three-byte body writes 3 but takes up
// four bytes. Exactly four characters of the id are copied, so a shorter name needs its trailing
// space, as in "KEY ".
std::string Chunk(const char* id, const std::string& body) {
    std::string out = std::string(id, 4) + U4(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1) out += '\0';
    return out;
}
// Same framing as Chunk with a two-byte length. U2 keeps the low 16 bits, so a body has to stay
// below 65536 bytes for its length to be right.
std::string Sub(const char* id, const std::string& body) {
    std::string out = std::string(id, 4) + U2(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1) out += '\0';
    return out;
}
// The form's size covers the four-byte type as well as the chunks, hence the + 4; the eight bytes
// before the type are not counted.
std::string Form(const char* type, const std::string& chunks) { return "FORM" + U4(static_cast<uint32_t>(chunks.size() + 4)) + type + chunks; }

const std::string kPoints = Chunk("PNTS", V3(0, 0, 0) + V3(1, 0, 0) + V3(0, 1, 0));
// One face of three points, each index a two-byte field. It carries no surface of its own; that
// comes from a PTAG chunk or from the default the reader picks.
const std::string kTriangle = Chunk("POLS", "FACE" + U2(3) + U2(0) + U2(1) + U2(2));

// Starts with failure values that no real fault gives, id 0 and position -1, so a test can tell a
// reported fault from an unreported one.
struct Result {
    LwoObject object{nullptr, Lwo_FreeObject};
    uint32_t failId = 0;
    int failPos = -1;
};

Result Parse(const std::string& bytes) {
    Result r;
    r.object.reset(Lwo_ParseBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r.failId, &r.failPos));
    return r;
}

// Undoes the packing of an id, whose first character sits in the top byte, so that a mismatch
// prints as letters.
std::string IdText(uint32_t id) { return {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id)}; }

class ImportLwoTest : public ModelTest {};

TEST_F(ImportLwoTest, AMinimalFileIsOneLayerWithOneUntaggedTriangle) {
    Result r = Parse(Form("LWO2", kPoints + kTriangle));
    ASSERT_NE(r.object, nullptr);
    const hxLwoObject& obj = *r.object;
    // The file has no LAYR chunk, yet the points and polygons need a home, so one layer is made
    // for them.
    EXPECT_EQ(obj.layerCount, 1);
    ASSERT_EQ(obj.layers.size(), 1u);
    const hxLwoLayer& layer = *obj.layers[0];
    ASSERT_EQ(layer.polygons.size(), 1u);
    const hxLwoPolygon& polygon = layer.polygons[0];
    // Without any tags there is no name to build a surface from, and the pointer stays null. Code
    // that walks polygons must allow for that.
    EXPECT_EQ(polygon.surface, nullptr);
    EXPECT_EQ(polygon.type, LwoId("FACE"));
    EXPECT_EQ(polygon.vertexCount, 3);
    // The normal follows from the point order: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). The box
    // below holds the three minimums first, then the three maximums, worked out from the points
    // since the file gives none.
    EXPECT_EQ(polygon.normal, hxVec3(0, 0, 1));
    const float bbox[6] = {0, 0, 0, 1, 1, 0};
    for (int k = 0; k < 6; k++) EXPECT_EQ(layer.bbox[k], bbox[k]) << k;
    EXPECT_TRUE(obj.surfaces.empty());
    // Every point knows the polygon that uses it.
    for (const hxLwoPoint& p : layer.points) EXPECT_EQ(p.polygonRefs, std::vector<int>{0});

    Result tagged = Parse(Form("LWO2", Chunk("TAGS", S0("wall")) + kPoints + kTriangle));
    ASSERT_NE(tagged.object, nullptr);
    ASSERT_EQ(tagged.object->surfaces.size(), 1u);
    const hxLwoSurface& s = *tagged.object->surfaces[0];
    EXPECT_EQ(s.name, "wall");
    // No PTAG chunk is present, so the polygon falls back on tag 0. Its surface is compared by
    // address: polygons point at the surfaces the object owns and are valid as long as the object
    // is.
    EXPECT_EQ(tagged.object->layers[0]->polygons[0].surface, &s);
    // No SURF chunk describes "wall", so every value from here down is a default the reader fills
    // in.
    EXPECT_FLOAT_EQ(s.color.x, 0.78431f);
    EXPECT_FLOAT_EQ(s.diffuse.value, 1.0f);
    EXPECT_FLOAT_EQ(s.glossiness.value, 0.4f);
    EXPECT_FLOAT_EQ(s.eta.value, 1.0f);
    EXPECT_FLOAT_EQ(s.bump.value, 1.0f);
    EXPECT_EQ(s.sidedness, 1);
}

TEST_F(ImportLwoTest, FramingAndPrimitiveFieldsReadAsTheFormDefines) {
    // An odd chunk is followed by its pad; the next chunk is found after it.
    Result padded = Parse(Form("LWO2", Chunk("XTRA", "abc") + kPoints + kTriangle));
    ASSERT_NE(padded.object, nullptr);
    EXPECT_EQ(padded.object->layers[0]->polygons.size(), 1u);

    // VX in both widths, as envelope indexes.
    Result vx = Parse(Form("LWO2", Chunk("ENVL", "\xFF\x01\x02\x03") + Chunk("ENVL", "\x01\x02")));
    ASSERT_NE(vx.object, nullptr);
    ASSERT_EQ(vx.object->envelopes.size(), 2u);
    // A first byte of 0xFF marks the four-byte form, and the index is the other three bytes: 1 *
    // 65536 + 2 * 256 + 3 = 66051. Otherwise two bytes are the whole index: 1 * 256 + 2 = 258.
    EXPECT_EQ(vx.object->envelopes[0]->index, 66051);
    EXPECT_EQ(vx.object->envelopes[1]->index, 258);

    // "abc" takes four bytes and the empty source name two: the sub-chunk after them is found,
    // and its denormal float reads as 0.
    const std::string surf = S0("abc") + S0("") + Sub("DIFF", U4(1) + U2(0)) + Sub("SMAN", F4(0.5f));
    // Guards on the builder itself: if S0 padded differently, the sub-chunk after the strings
    // would start elsewhere and the test would no longer check the reader.
    ASSERT_EQ(S0("abc").size(), 4u);
    ASSERT_EQ(S0("").size(), 2u);
    Result s = Parse(Form("LWO2", Chunk("SURF", surf)));
    ASSERT_NE(s.object, nullptr);
    ASSERT_EQ(s.object->surfaces.size(), 1u);
    EXPECT_EQ(s.object->surfaces[0]->name, "abc");
    EXPECT_TRUE(s.object->surfaces[0]->sourceName.empty());
    EXPECT_EQ(s.object->surfaces[0]->diffuse.value, 0.0f);
    // Reading this value proves that the sub-chunk before it was stepped over by its full length.
    EXPECT_FLOAT_EQ(s.object->surfaces[0]->smoothingAngle, 0.5f);
}

TEST_F(ImportLwoTest, LaterPointChunksAppendAndPolygonsCountFromTheirOwnChunk) {
    const std::string second = Chunk("PNTS", V3(5, 0, 0) + V3(6, 0, 0) + V3(5, 1, 0));
    const std::string tags = Chunk("PTAG", "COLR" + U2(0) + U2(0));   // an unknown tag kind is passed over
    // The polygons come after both point chunks, so their indexes 0, 1, 2 count from the second
    // one, which starts at point 3: they are stored as 3, 4, 5. Counting from the start of the
    // layer would silently pick the wrong points.
    Result r = Parse(Form("LWO2", Chunk("LAYR", U2(1) + U2(0) + V3(0, 0, 0) + S0("top")) + kPoints + second + kTriangle + tags));
    ASSERT_NE(r.object, nullptr);
    const hxLwoLayer& layer = *r.object->layers[0];
    EXPECT_EQ(layer.name, "top");
    EXPECT_EQ(layer.index, 1);
    ASSERT_EQ(layer.points.size(), 6u);
    EXPECT_EQ(layer.points[3].position, hxVec3(5, 0, 0));
    ASSERT_EQ(layer.polygons.size(), 1u);
    EXPECT_EQ(layer.polygonVertices[0].pointIndex, 3);
    EXPECT_EQ(layer.polygonVertices[2].pointIndex, 5);
    // The back references use the shifted indexes too, so the first chunk's points stay unused.
    EXPECT_TRUE(layer.points[0].polygonRefs.empty());
}

TEST_F(ImportLwoTest, EnvelopeKeysStaySortedWithEqualTimesInFileOrder) {
    const std::string key = "KEY ";
    // Keys arrive at times 2, 1, 1 with values 20, 10, 11 and must end as 10, 11, 20. An insert
    // that placed an equal time before the existing key would swap 10 and 11.
    Result r = Parse(Form("LWO2", Chunk("ENVL", U2(1) + Sub("KEY ", F4(2) + F4(20)) + Sub("KEY ", F4(1) + F4(10)) +
                                                    Sub("KEY ", F4(1) + F4(11)) + Sub("SPAN", "TCB " + F4(0.5f) + F4(0.25f) + F4(0.125f)) +
                                                    Sub("NAME", S0("Position.X")))));
    ASSERT_NE(r.object, nullptr);
    const hxLwoEnvelope& env = *r.object->envelopes[0];
    EXPECT_EQ(env.name, "Position.X");
    ASSERT_EQ(env.keys.size(), 3u);
    EXPECT_EQ(env.keys[0].value, 10.0f);
    EXPECT_EQ(env.keys[1].value, 11.0f);
    EXPECT_EQ(env.keys[2].value, 20.0f);
    // The span belongs to the key read last.
    EXPECT_EQ(env.keys[1].shape, LwoId("TCB "));
    // The last key read sits at index 1 after sorting, not at the end, so the reader has to
    // remember which key it inserted. Of the three span numbers 0.5, 0.25, 0.125 the second is the
    // continuity.
    EXPECT_EQ(env.keys[1].continuity, 0.25f);
    EXPECT_EQ(env.keys[0].shape, 0u);
}

TEST_F(ImportLwoTest, FaultsRefuseTheFileNamingTheChunk) {
    // Two names make 0 and 1 the valid tag indexes; the rows use 2 to hit the first value past
    // them.
    const std::string twoTags = Chunk("TAGS", S0("a") + S0("b"));
    // Every row breaks one bound, and the expected id is that of the enclosing chunk: a DIFF
    // sub-chunk that claims 40 bytes with 4 present is reported as SURF. Index faults use the
    // first value out of range, such as point 3 of three points, to catch a comparison that is off
    // by one.
    struct Case {
        const char* what;
        std::string bytes;
        const char* chunk;
    } cases[] = {
        {"span before any key", Form("LWO2", Chunk("ENVL", U2(1) + Sub("SPAN", "TCB " + F4(0)))), "ENVL"},
        {"surface tag equal to the tag count", Form("LWO2", twoTags + kPoints + kTriangle + Chunk("PTAG", "SURF" + U2(0) + U2(2))), "PTAG"},
        {"polygon point past the points", Form("LWO2", kPoints + Chunk("POLS", "FACE" + U2(3) + U2(0) + U2(1) + U2(3))), "POLS"},
        {"polygon tag past the polygons", Form("LWO2", twoTags + kPoints + kTriangle + Chunk("PTAG", "SURF" + U2(1) + U2(0))), "PTAG"},
        {"vertex map point past the points", Form("LWO2", kPoints + Chunk("VMAP", "TXUV" + U2(2) + S0("uv") + U2(3) + F4(0) + F4(0))), "VMAP"},
        {"per-polygon map past the polygons", Form("LWO2", kPoints + kTriangle + Chunk("VMAD", "TXUV" + U2(2) + S0("uv") + U2(0) + U2(1) + F4(0) + F4(0))), "VMAD"},
        {"chunk longer than the file", Form("LWO2", std::string("PNTS") + U4(400) + V3(0, 0, 0)), "PNTS"},
        {"polygon cut short", Form("LWO2", kPoints + Chunk("POLS", "FACE" + U2(3) + U2(0) + U2(1))), "POLS"},
        {"surface sub-chunk past its surface", Form("LWO2", Chunk("SURF", S0("s") + S0("") + "DIFF" + U2(40) + F4(1))), "SURF"},
        {"string without its end", Form("LWO2", Chunk("TAGS", "abcd")), "TAGS"},
        {"LWOB texture sub-chunk past its surface", Form("LWOB", Chunk("SURF", S0("s") + "CTEX" + U2(90))), "SURF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Parse(c.bytes);
        // A refused file gives no object at all, not one filled up to the fault.
        EXPECT_EQ(r.object, nullptr);
        // The tag fault is found after reading, where the last chunk header read stands.
        EXPECT_EQ(IdText(r.failId), c.chunk);
    }
    Result wrongType = Parse("FORM" + U4(4) + "ILBM");
    EXPECT_EQ(wrongType.object, nullptr);
    // The form's id, size and type take 4 + 4 + 4 = 12 bytes, and the position stands right after
    // them. A wrong outer id is reported at the same place.
    EXPECT_EQ(wrongType.failPos, 12);
    Result notForm = Parse("LIST" + U4(4) + "LWO2");
    EXPECT_EQ(notForm.failPos, 12);
    Result tiny = Parse("FORM");
    EXPECT_EQ(tiny.object, nullptr);
    // Four bytes cannot hold the header, and the position reads -1, the value Result starts with.
    EXPECT_EQ(tiny.failPos, -1);
}

TEST_F(ImportLwoTest, SmoothingAddsNeighboursWithinTheAngleAndGroup) {
    // Two triangles folded 90 degrees along the edge from (0,0,0) to (1,0,0).
    const std::string points = Chunk("PNTS", V3(0, 0, 0) + V3(1, 0, 0) + V3(0, 1, 0) + V3(0, 0, 1));
    // The second triangle runs 1, 0, 3, against the first one's direction along the shared edge.
    // That makes its normal (-1, 0, 0) cross (-1, 0, 1) = (0, 1, 0), at a right angle to the
    // first.
    const std::string polys = Chunk("POLS", "FACE" + U2(3) + U2(0) + U2(1) + U2(2) + U2(3) + U2(1) + U2(0) + U2(3));
    // A right angle is about 1.571 radians, so 1.6 lets the neighbour in and 1.5 keeps it out.
    // Only the second triangle gets a group from the file; the first stays in group 0, so a second
    // group of 1 parts them even at 1.6.
    struct Case {
        float angle;
        uint32_t secondGroup;
        bool smoothed;
    } cases[] = {{1.6f, 0, true}, {1.5f, 0, false}, {1.6f, 1, false}, {0.0f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        SCOPED_TRACE(c.secondGroup);
        Result r = Parse(Form("LWO2", Chunk("TAGS", S0("s") + S0("g1")) + points + polys + Chunk("PTAG", "SMGP" + U2(1) + U2(c.secondGroup)) +
                                          Chunk("SURF", S0("s") + S0("") + Sub("SMAN", F4(c.angle)))));
        ASSERT_NE(r.object, nullptr);
        const hxLwoLayer& layer = *r.object->layers[0];
        EXPECT_EQ(layer.polygons[0].normal, hxVec3(0, 0, 1));
        EXPECT_EQ(layer.polygons[1].normal, hxVec3(0, 1, 0));
        // The shared point's corner in the first triangle; the unshared corner keeps its own.
        const hxVec3 shared = layer.polygonVertices[0].normal;
        // The two unit normals add up to (0, 1, 1), whose length is the root of 2, so y and z both
        // come to about 0.7071.
        const float h = std::sqrt(0.5f);
        EXPECT_NEAR(shared.y, c.smoothed ? h : 0.0f, 1e-6f);
        EXPECT_NEAR(shared.z, c.smoothed ? h : 1.0f, 1e-6f);
        // Point 2 belongs to the first triangle alone, so there is no neighbour to blend with
        // whatever the angle.
        EXPECT_EQ(layer.polygonVertices[2].normal, hxVec3(0, 0, 1));
        EXPECT_EQ(r.object->surfaces.size(), 2u);   // "g1" has no surface chunk: a default one
    }
}

TEST_F(ImportLwoTest, VertexMapsReachTheirPointsAndCorners) {
    const std::string uv = Chunk("VMAP", "TXUV" + U2(2) + S0("uv") + U2(1) + F4(0.25f) + F4(0.75f));
    const std::string vmad = Chunk("VMAD", "TXUV" + U2(2) + S0("uv") + U2(2) + U2(0) + F4(0.5f) + F4(0.5f) + U2(1) + U2(0) + F4(1) + F4(1));
    Result r = Parse(Form("LWO2", kPoints + kTriangle + uv + vmad));
    ASSERT_NE(r.object, nullptr);
    const hxLwoLayer& layer = *r.object->layers[0];
    // Both maps have the same type and name but stay separate entries, since one is indexed by
    // point and the other by point and polygon.
    ASSERT_EQ(layer.vmaps.size(), 2u);
    EXPECT_TRUE(layer.vmaps[1].perPolygon);
    EXPECT_EQ(layer.vmaps[0].values, (std::vector<float>{0.25f, 0.75f}));
    ASSERT_EQ(layer.points[1].vmapRefs.size(), 1u);
    // References are index pairs, the map's place in the layer and the entry within it, so they do
    // not depend on where the maps lie in memory.
    EXPECT_EQ(layer.points[1].vmapRefs[0].map, 0);
    EXPECT_TRUE(layer.points[0].vmapRefs.empty());
    EXPECT_EQ(layer.polygonVertices[2].vmadRefs.size(), 1u);
    EXPECT_EQ(layer.polygonVertices[1].vmadRefs.size(), 1u);
    // The entries name points 2 and 1 in that order, so corner 1 holds entry 1. Corner 0 is named
    // by neither and takes no reference.
    EXPECT_EQ(layer.polygonVertices[1].vmadRefs[0].entry, 1);
    EXPECT_TRUE(layer.polygonVertices[0].vmadRefs.empty());
}

TEST_F(ImportLwoTest, BlocksSortByOrdinalIntoTheirChannels) {
    // The ordinal opens the block's header and is a string whose bytes are compared for the order.
    // The header's sub-chunks follow it, while anything in rest stands beside the header, not in
    // it.
    auto block = [](const char* kind, const std::string& ordinal, const char* channel, const std::string& rest) {
        return Sub("BLOK", Sub(kind, S0(ordinal) + Sub("CHAN", channel) + Sub("OPAC", U2(1) + F4(0.5f) + U2(0))) + rest);
    };
    // After the plug-in name and its pad, the bytes left in the FUNC sub-chunk are the shader's
    // own data and are kept unread.
    const std::string shader = Sub("BLOK", Sub("SHDR", S0("\x80") + Sub("ENAB", U2(1))) + Sub("FUNC", S0("fx") + "zz"));
    const std::string surf = S0("s") + S0("src") + block("IMAP", "\x90", "COLR", Sub("IMAG", U2(2)) + Sub("TMAP", Sub("SIZE", V3(2, 3, 4) + U2(0)))) +
                             block("PROC", "\x80", "COLR", Sub("VALU", F4(1) + F4(2))) + block("GRAD", "\x70", "ZZZZ", "") +
                             block("IMAP", "\x90", "COLR", Sub("PROJ", U2(2))) + shader;
    Result r = Parse(Form("LWO2", Chunk("SURF", surf)));
    ASSERT_NE(r.object, nullptr);
    const hxLwoSurface& s = *r.object->surfaces[0];
    ASSERT_EQ(s.colorTextures.size(), 3u);   // the unknown channel is dropped
    // File order is 0x90, 0x80, 0x70, 0x90. The 0x70 block has no known channel, so the 0x80
    // procedural one moves to the front. The ordinals are bytes above 0x7F, but among themselves
    // they sort the same way.
    EXPECT_EQ(s.colorTextures[0].type, LwoId("PROC"));
    EXPECT_EQ(s.colorTextures[0].procValue[1], 2.0f);
    // The sub-chunk holds two floats where there is room for three; the last stays at 0 instead of
    // being read past the end.
    EXPECT_EQ(s.colorTextures[0].procValue[2], 0.0f);
    EXPECT_EQ(s.colorTextures[1].clipIndex, 2);   // equal ordinals keep file order
    EXPECT_EQ(s.colorTextures[1].tmap.size, hxVec3(2, 3, 4));
    EXPECT_EQ(s.colorTextures[1].opacity, 0.5f);
    EXPECT_EQ(s.colorTextures[2].projection, 2);
    // A shader block goes to a list of its own and does not count among the colour textures.
    ASSERT_EQ(s.shaders.size(), 1u);
    EXPECT_EQ(s.shaders[0].name, "fx");
    EXPECT_EQ(s.shaders[0].flags, 1);
    EXPECT_EQ(std::string(s.shaders[0].data.begin(), s.shaders[0].data.end()), "zz");
}

TEST_F(ImportLwoTest, OlderFormReadsItsSurfacesTexturesAndClips) {
    const std::string points = Chunk("PNTS", V3(0, 0, 0) + V3(1, 0, 0) + V3(0, 1, 0));
    // One polygon on surface 1 with no details, one on surface 2 announcing a detail count.
    const std::string polys = Chunk("POLS", U2(3) + U2(0) + U2(1) + U2(2) + U2(1) + U2(3) + U2(2) + U2(1) + U2(0) + U2(0xFFFE) + U2(0));
    // Texture fields belong to the texture opened last, so order matters: the first TFLG precedes
    // any texture and has none to change, those after CTEX fill the colour texture, and TAMP falls
    // to the bump texture. The colour bytes need the explicit length 4 because they contain zeros.
    const std::string surf = S0("one") + Sub("TFLG", U2(1)) + Sub("COLR", std::string("\xFF\x00\x80\x00", 4)) + Sub("FLAG", U2(0x104)) +
                             Sub("DIFF", U2(128)) + Sub("CTEX", "Planar Image Map (Front)") + Sub("TFLG", U2(0x3)) +
                             Sub("TCTR", V3(1, 2, 3)) + Sub("TVEL", V3(1, 0, 0)) + Sub("TIMG", S0("images/pic (sequence)")) +
                             Sub("BTEX", "Fractal Noise") + Sub("TAMP", F4(9));
    Result r = Parse(Form("LWOB", Chunk("SRFS", S0("one") + S0("two")) + points + polys + Chunk("SURF", surf)));
    ASSERT_NE(r.object, nullptr);
    const hxLwoObject& obj = *r.object;
    EXPECT_EQ(obj.timeStamp, 0u);
    const hxLwoLayer& layer = *obj.layers[0];
    ASSERT_EQ(layer.polygons.size(), 2u);
    ASSERT_EQ(obj.surfaces.size(), 2u);
    EXPECT_EQ(layer.polygons[0].surface, obj.surfaces[0].get());
    EXPECT_EQ(layer.polygons[1].surface->name, "two");
    const hxLwoSurface& s = *obj.surfaces[0];
    EXPECT_FLOAT_EQ(s.color.y, 0.0f);
    // Colour bytes are divided by 255, but the diffuse word of 128 gives 0.5 below, so its scale
    // is 256.
    EXPECT_FLOAT_EQ(s.color.z, 128.0f / 255.0f);
    // No sub-chunk here gives an angle or a sidedness directly; both come from the bits of the
    // FLAG word 0x104.
    EXPECT_FLOAT_EQ(s.smoothingAngle, 1.56207f);
    EXPECT_EQ(s.sidedness, 3);
    EXPECT_FLOAT_EQ(s.diffuse.value, 0.5f);
    ASSERT_EQ(s.colorTextures.size(), 1u);
    const hxLwoTexture& t = s.colorTextures[0];
    EXPECT_EQ(t.type, LwoId("IMAP"));
    EXPECT_EQ(t.projection, 0);   // "Planar" is tested first
    EXPECT_EQ(t.imageAxis, 1);
    // Clip numbers start at 1, so 1 refers to clips[0], the clip made from the TIMG name.
    EXPECT_EQ(t.clipIndex, 1);
    ASSERT_EQ(obj.clips.size(), 1u);
    // The "(sequence)" ending turns the image into a sequence clip and is cut from the prefix
    // together with the space before it.
    EXPECT_EQ(obj.clips[0]->type, LwoId("ISEQ"));
    EXPECT_EQ(obj.clips[0]->prefix, "images/pic");
    // The velocity's three envelopes, the centre's first of them.
    ASSERT_EQ(obj.envelopes.size(), 3u);
    EXPECT_EQ(t.tmap.centerEnvelope, 1);
    EXPECT_EQ(obj.envelopes[1]->name, "Position.Y");
    // Motion becomes one envelope per axis with a start key and a later key at centre + 30 *
    // velocity: x gives 1 + 30 * 1 = 31, and z, which does not move, gives 3 + 30 * 0 = 3.
    EXPECT_EQ(obj.envelopes[0]->keys[1].value, 31.0f);
    EXPECT_EQ(obj.envelopes[2]->keys[1].value, 3.0f);
    // A procedural texture keeps its name and passes over the image-only amplitude.
    ASSERT_EQ(s.bump.textures.size(), 1u);
    EXPECT_EQ(s.bump.textures[0].procName, "Fractal Noise");
    EXPECT_EQ(s.bump.textures[0].amplitude, 0.0f);
}

// Objects built by hand for the conversion: one layer, the given points and triangles.
struct Built {
    // Must be declared before layer: members are initialised in declaration order, and the
    // reference below binds to a layer inside this object.
    std::unique_ptr<hxLwoObject> object = std::make_unique<hxLwoObject>();
    hxLwoLayer& layer;
    Built() : layer(*object->layers.emplace_back(std::make_unique<hxLwoLayer>())) {}
    // The returned reference stays valid while more surfaces are added, because the vector holds
    // pointers and the surfaces themselves do not move. AddPolygon relies on that when it stores
    // the address.
    hxLwoSurface& AddSurface(const std::string& name) {
        hxLwoSurface& s = *object->surfaces.emplace_back(std::make_unique<hxLwoSurface>());
        s.name = name;
        return s;
    }
    void AddPoint(hxVec3 p) { layer.points.push_back(hxLwoPoint{p, {}, {}}); }
    void AddPolygon(const hxLwoSurface& s, const std::vector<int>& points, hxVec3 normal) {
        hxLwoPolygon polygon;
        polygon.surface = &s;
        polygon.vertexCount = static_cast<int>(points.size());
        // Taken before the corners are appended, so it is the index of this polygon's first one.
        // The same normal goes to every corner; the polygon's own normal is left at its default.
        polygon.firstVertex = static_cast<int>(layer.polygonVertices.size());
        for (int p : points) layer.polygonVertices.push_back(hxLwoPolygonVertex{p, normal, {}});
        layer.polygons.push_back(polygon);
    }
};

class ConvertLwoTest : public ImportLwoTest {
protected:
    hxRenderModelStatic model;
};

TEST_F(ConvertLwoTest, PointsSwapTheirAxesAndNormalsSnapToExactAxes) {
    // The normal's y and z trade places as the points' do, then near-axis cases are made exact.
    // (0, 0.5, 0) becomes (0, 0, 0.5) and is lengthened to 1; (1, 0, 0.2) becomes (1, 0.2, 0) and
    // loses its y; a zero normal becomes (0, 0, -1). The last row only swaps.
    struct Case {
        hxVec3 fileNormal;
        hxVec3 normal;
    } cases[] = {{{0, 0.5f, 0}, {0, 0, 1}}, {{1, 0, 0.2f}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, -1}}, {{0.6f, 0.8f, 0}, {0.6f, 0, 0.8f}}};
    for (const Case& c : cases) {
        // Empties the model for each row, so that the surface count of 1 below holds every time.
        model.StartEmpty("models/test/c.lwo");
        Built b;
        hxLwoSurface& s = b.AddSurface("textures/plain.tga");
        s.color = hxVec3(1.0f, 0.5f, 0.0f);
        b.AddPoint(hxVec3(1, 2, 3));
        b.AddPoint(hxVec3(4, 5, 6));
        b.AddPoint(hxVec3(7, 8, 9));
        b.AddPolygon(s, {0, 1, 2}, c.fileNormal);
        ASSERT_TRUE(ConvertLWOToModelSurfaces(model, b.object.get()));
        ASSERT_EQ(model.surfaces.size(), 1u);
        // The material is looked up by the surface name without its extension.
        EXPECT_STREQ(model.surfaces[0].material->GetName(), "textures/plain");
        const hxTriangleSurface* tri = model.surfaces[0].geometry;
        ASSERT_EQ(tri->numVerts, 3);
        EXPECT_EQ(tri->verts[0].position, hxVec3(1, 3, 2));
        EXPECT_EQ(tri->verts[0].normal, c.normal);
        EXPECT_EQ(tri->verts[0].color[0], 255);
        // With no colour map the surface colour is used, and 0.5 * 255 = 127.5 is cut to 127.
        // Alpha has no source and is full.
        EXPECT_EQ(tri->verts[0].color[1], 127);
        EXPECT_EQ(tri->verts[0].color[3], 255);
        EXPECT_TRUE(Warned("has bad or missing uv data"));
    }
}

TEST_F(ConvertLwoTest, CornersTakeTheirMapsTheCornersOwnWinning) {
    model.StartEmpty("models/test/maps.lwo");
    Built b;
    hxLwoSurface& s = b.AddSurface("s");
    for (int i = 0; i < 4; i++) b.AddPoint(hxVec3(static_cast<float>(i), 0, static_cast<float>(i & 1)));
    b.AddPolygon(s, {0, 1, 2}, hxVec3(0, 0, 1));
    b.AddPolygon(s, {0, 1, 2, 3}, hxVec3(0, 0, 1));   // not a triangle: skipped
    // One uv pair per point, in point order, so entry p belongs to point p. The colour map below
    // has a single entry, for point 1 in polygon 0.
    hxLwoVMap uv{.name = "uv", .type = LwoId("TXUV"), .dimension = 2, .perPolygon = false, .pointIndexes = {0, 1, 2}, .polygonIndexes = {},
                 .values = {0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f}};
    hxLwoVMap rgba{.name = "c", .type = LwoId("RGBA"), .dimension = 4, .perPolygon = true, .pointIndexes = {1}, .polygonIndexes = {0},
                   .values = {0.0f, 1.0f, 0.5f, 0.25f}};
    b.layer.vmaps = {uv, rgba};
    // These references are normally filled in by the reader; built by hand, a map without them
    // would not reach any vertex. The pair is map and entry: {0, p} for the uv map here, {1, 0}
    // for the corner's colour.
    for (int p = 0; p < 3; p++) b.layer.points[static_cast<size_t>(p)].vmapRefs.push_back({0, p});
    b.layer.polygonVertices[1].vmadRefs.push_back({1, 0});
    ASSERT_TRUE(ConvertLWOToModelSurfaces(model, b.object.get()));
    EXPECT_TRUE(Warned("has too many verts for a poly! Make sure you triplet it down"));
    const hxTriangleSurface* tri = model.surfaces[0].geometry;
    // Three indexes and not six or seven: the quad is left out as a whole, not split into
    // triangles.
    ASSERT_EQ(tri->numIndexes, 3);
    EXPECT_FLOAT_EQ(tri->verts[0].texCoords.x, 0.25f);
    // V is flipped on conversion: 1 - 0.25 = 0.75 at vertex 0 and 1 - 0.75 = 0.25 at vertex 2.
    EXPECT_FLOAT_EQ(tri->verts[0].texCoords.y, 0.75f);
    EXPECT_FLOAT_EQ(tri->verts[2].texCoords.y, 0.25f);
    EXPECT_EQ(tri->verts[1].color[1], 255);
    EXPECT_EQ(tri->verts[1].color[2], 127);
    // 0.25 * 255 = 63.75 is cut to 63. Vertex 0 has no colour entry and keeps full alpha.
    EXPECT_EQ(tri->verts[1].color[3], 63);
    EXPECT_EQ(tri->verts[0].color[3], 255);
}

TEST_F(ConvertLwoTest, EmptyInputsAppendNothingOrWarn) {
    model.StartEmpty("models/test/e.lwo");
    EXPECT_FALSE(ConvertLWOToModelSurfaces(model, nullptr));
    Built none;
    // An object with a layer but no surfaces is turned away before anything is added to the model.
    EXPECT_FALSE(ConvertLWOToModelSurfaces(model, none.object.get()));
    EXPECT_TRUE(model.surfaces.empty());
    Built pointless;
    pointless.AddSurface("s");
    EXPECT_FALSE(ConvertLWOToModelSurfaces(model, pointless.object.get()));
    EXPECT_TRUE(Warned("model 'models/test/e.lwo' has bad or missing vertex data"));
    // A false result therefore does not promise an untouched model: callers may find a surface
    // already added.
    EXPECT_EQ(model.surfaces.size(), 1u);   // assigned before the points were looked at
}

TEST_F(ConvertLwoTest, AFileLoadsThroughTheStaticModel) {
    // Gives all three points a uv pair, entries 0, 1 and 2 in order, each a point index followed
    // by two floats.
    const std::string uv = Chunk("VMAP", "TXUV" + U2(2) + S0("uv") + U2(0) + F4(0) + F4(0) + U2(1) + F4(1) + F4(0) + U2(2) + F4(0) + F4(1));
    TestFileSystem().Put("models/test/tri.lwo", Form("LWO2", Chunk("TAGS", S0("s")) + kPoints + kTriangle + uv), 77);
    // Nine bytes, too short for the twelve-byte form header, so the reader gives no object.
    TestFileSystem().Put("models/test/junk.lwo", "FORM junk");
    hxRenderModelStatic tri;
    tri.InitFromFile("models/test/tri.lwo");
    EXPECT_FALSE(tri.IsDefaulted());
    EXPECT_EQ(tri.FileTimestamp(), 77u);
    ASSERT_EQ(tri.SurfaceCount(), 1);
    EXPECT_EQ(tri.SurfaceAt(0)->geometry->numIndexes, 3);
    // File point (0, 1, 0) with y and z swapped, which shows that the load went through the
    // conversion.
    EXPECT_EQ(tri.SurfaceAt(0)->geometry->verts[2].position, hxVec3(0, 0, 1));
    hxRenderModelStatic junk;
    junk.InitFromFile("models/test/junk.lwo");
    // A file that cannot be read leaves a default model in its place, and InitFromFile does not
    // throw.
    EXPECT_TRUE(junk.IsDefaulted());
}

}  // namespace
