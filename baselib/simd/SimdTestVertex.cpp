// SIMD checks of the skinning, point-cull, tangent, light-vector, shadow-cache, up-sampling
// and mixing operations.
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/simd/MeshRecords.h"
#include "baselib/simd/SimdTestCase.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace hxSIMDTestDetail;

namespace {

// Vertex fields a check does not set are zero, the same bytes in both processors' arrays.
std::vector<hxDrawVert> ZeroedVerts(int n) {
    // Clearing raw memory is valid here as long as hxDrawVert stays a plain record without virtual
    // functions or owning members.
    std::vector<hxDrawVert> v(n);
    std::memset(v.data(), 0, sizeof(hxDrawVert) * n);
    return v;
}

bool DiffersVec3(const hxVec3& a, const hxVec3& b, float tolerance) { return DiffersAny(&a.x, &b.x, 3, tolerance); }

// Compares the coefficients as they are, so a plane and its negation differ although they contain
// the same points.
bool DiffersPlane(const hxPlane& a, const hxPlane& b, float tolerance) {
    return Differs(a.d, b.d, tolerance) || Differs(a.a, b.a, tolerance) || Differs(a.b, b.b, tolerance) ||
           Differs(a.c, b.c, tolerance);
}

// Takes the vectors by value, so normalizing leaves the arrays under test as they were. Just the
// direction counts: (0, 0, 2) and (0, 0, 5) compare as equal.
bool DiffersNormalized(hxVec3 a, hxVec3 b, float tolerance) {
    a.Normalize();
    b.Normalize();
    return DiffersVec3(a, b, tolerance);
}

// Triangle i is vertices i, i + 1 and i + 2, wrapping at COUNT.
std::vector<int> TriangleList() {
    // The last entries show the wrap: triangle 1022 is 1022, 1023, 0 and triangle 1023 is 1023, 0,
    // 1. Each vertex is thus used by three triangles, and no vertex is left out.
    std::vector<int> indexes(COUNT * 3);
    for (int i = 0; i < COUNT; i++) {
        indexes[i * 3 + 0] = i;
        indexes[i * 3 + 1] = (i + 1) % COUNT;
        indexes[i * 3 + 2] = (i + 2) % COUNT;
    }
    return indexes;
}

void RandomPositions(hxRandom& random, std::vector<hxDrawVert>& verts, float scale) {
    for (hxDrawVert& v : verts) {
        for (int k = 0; k < 3; k++) {
            v.position[k] = RandomSigned(random, scale);
        }
    }
}

}  // namespace

// Checks the three skinning operations on one set of joints, base vectors and weights. The inputs
// are random and need not form a sensible pose; what counts is that both processors read the same
// arrays and write to their own vertices and bounds.
void CheckTransformVerts() {
    constexpr int NUM_JOINTS = 64;
    constexpr int NUM_BASE = 6144;
    constexpr int NUM_WEIGHTS = 2048;
    hxRandom random(RANDOM_SEED);
    std::vector<hxJointMat> joints(NUM_JOINTS);
    for (hxJointMat& j : joints) {
        hxAngles angles;
        angles.pitch = RandomSigned(random, 180.0f);
        angles.yaw = RandomSigned(random, 180.0f);
        angles.roll = RandomSigned(random, 180.0f);
        hxMat3 m = angles.ToMat3();
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                // Swaps the indices, so that the first index of m becomes the column of the joint
                // matrix.
                j(r, c) = m[c][r];
            }
        }
        for (int r = 0; r < 3; r++) {
            j(r, 3) = RandomSigned(random, 2.0f);
        }
    }
    std::vector<hxVec4> base(NUM_BASE);
    for (hxVec4& b : base) {
        b.x = RandomSigned(random, 2.0f);
        b.y = RandomSigned(random, 2.0f);
        b.z = RandomSigned(random, 2.0f);
        // The fourth component has its own scale of 1, half that of the other three.
        b.w = RandomSigned(random, 1.0f);
    }
    std::vector<hxJointWeight> weights(NUM_WEIGHTS);
    for (int i = 0; i < NUM_WEIGHTS; i++) {
        weights[i].weight = RandomSigned(random, 1.0f);
        // Stored as a byte offset, not an index. Each joint serves 32 consecutive weights: entry
        // 100 gives 100 / 32 = 3, so three times the size of a joint matrix. With 2048 weights the
        // last entry gives 63, the highest joint, and the min would hold the offset inside the
        // array if there were more weights.
        weights[i].jointOffset = std::min(i / 32, NUM_JOINTS - 1) * static_cast<int32_t>(sizeof(hxJointMat));
        // The value alternates by parity, so the 2048 entries form 1024 pairs, as many as there
        // are vertices.
        weights[i].nextVertexOffset = (i & 1) == 0 ? 24 : 12;
    }
    std::vector<hxDrawVert> verts[2] = {ZeroedVerts(COUNT), ZeroedVerts(COUNT)};
    hxBounds bounds[2];
    bounds[0].Zero();
    bounds[1].Zero();

    // Shared by the three cases. The flag adds the normal and first tangent for the operations
    // that produce them; the position gets the widest tolerance.
    auto failed = [&](bool tangents) {
        for (int i = 0; i < COUNT; i++) {
            const hxDrawVert& a = verts[0][i];
            const hxDrawVert& b = verts[1][i];
            if (DiffersVec3(a.position, b.position, 0.5f)) {
                return true;
            }
            if (tangents && (DiffersVec3(a.normal, b.normal, 0.1f) || DiffersVec3(a.tangents[0], b.tangents[0], 0.1f))) {
                return true;
            }
        }
        // Compares the two corners of the bounds, far more tightly than the positions.
        for (int k = 0; k < 2; k++) {
            if (DiffersVec3(bounds[0][k], bounds[1][k], 1e-4f)) {
                return true;
            }
        }
        return false;
    };
    // The vertex arrays carry over from case to case. This first case leaves the frame vectors out
    // of its comparison, hence the false.
    RunCase("TransformVertsNew()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->TransformVertsNew(verts[k].data(), COUNT, bounds[k], joints.data(), base.data(), weights.data(), NUM_WEIGHTS);
            },
            [&] { return failed(false); });
    RunCase("TransformVertsAndTangents()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->TransformVertsAndTangents(verts[k].data(), COUNT, bounds[k], joints.data(), base.data(), weights.data(),
                                             NUM_WEIGHTS);
            },
            [&] { return failed(true); });
    RunCase("TransformVertsAndTangentsFast()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->TransformVertsAndTangentsFast(verts[k].data(), COUNT, bounds[k], joints.data(), base.data(),
                                                 weights.data(), NUM_WEIGHTS);
            },
            [&] { return failed(true); });
}

// The cull result is a byte per vertex plus one combined byte, and all must match exactly. A
// single bit that comes out differently for a point near a plane fails the case.
void CheckTracePointCull() {
    // The planes form two opposed pairs: planes[1] is planes[0] with all four numbers negated. A
    // point in front of one is therefore behind the other, at the same distance, which exercises
    // both signs for each vertex.
    const hxPlane planes[4] = {hxPlane(1, 0, 0, -5.3f), hxPlane(-1, 0, 0, 5.3f), hxPlane(0, 1, 0, -3.4f),
                               hxPlane(0, -1, 0, 3.4f)};
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts = ZeroedVerts(COUNT);
    RandomPositions(random, verts, 10.0f);
    std::vector<uint8_t> cull[2] = {std::vector<uint8_t>(COUNT), std::vector<uint8_t>(COUNT)};
    uint8_t totalOr[2] = {0, 0};
    RunCase("TracePointCull()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->TracePointCull(cull[k].data(), totalOr[k], 0.0f, planes, verts.data(), COUNT); },
            [&] { return cull[0] != cull[1] || totalOr[0] != totalOr[1]; });
}

// The same scheme as the trace test with a third opposed pair along z, so six planes decide each
// byte. There is no combined byte to compare.
void CheckDecalPointCull() {
    const hxPlane planes[6] = {hxPlane(1, 0, 0, -5.3f), hxPlane(-1, 0, 0, 5.3f), hxPlane(0, 1, 0, -4.4f),
                               hxPlane(0, -1, 0, 4.4f), hxPlane(0, 0, 1, -3.5f), hxPlane(0, 0, -1, 3.5f)};
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts = ZeroedVerts(COUNT);
    RandomPositions(random, verts, 10.0f);
    std::vector<uint8_t> cull[2] = {std::vector<uint8_t>(COUNT), std::vector<uint8_t>(COUNT)};
    RunCase("DecalPointCull()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->DecalPointCull(cull[k].data(), planes, verts.data(), COUNT); },
            [&] { return cull[0] != cull[1]; });
}

// Two slanted planes with no zero coefficient, so all three coordinates of a position enter each
// distance. Besides the cull byte each vertex gets a texture coordinate pair.
void CheckOverlayPointCull() {
    const hxPlane planes[2] = {hxPlane(0.3f, 0.2f, 0.9f, -5.3f), hxPlane(0.9f, 0.2f, 0.3f, -4.3f)};
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts = ZeroedVerts(COUNT);
    RandomPositions(random, verts, 10.0f);
    std::vector<uint8_t> cull[2] = {std::vector<uint8_t>(COUNT), std::vector<uint8_t>(COUNT)};
    std::vector<hxVec2> tex[2] = {std::vector<hxVec2>(COUNT), std::vector<hxVec2>(COUNT)};
    RunCase("OverlayPointCull()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->OverlayPointCull(cull[k].data(), tex[k].data(), planes, verts.data(), COUNT); },
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    // The cull bytes must be identical, whereas the texture coordinates are
                    // allowed to differ by rounding.
                    if (cull[0][i] != cull[1][i] || Differs(tex[0][i].x, tex[1][i].x, 1e-4f) ||
                        Differs(tex[0][i].y, tex[1][i].y, 1e-4f)) {
                        return true;
                    }
                }
                return false;
            });
}

namespace {

// Positions s x 10 and texture coordinates s, for both processors alike.
void RandomTexturedVerts(hxRandom& random, std::vector<hxDrawVert> (&verts)[2]) {
    // The parameter type fixes the array at two vectors. Values are drawn once, in the order x, y,
    // z, then the two texture coordinates.
    for (int i = 0; i < COUNT; i++) {
        hxDrawVert& v = verts[0][i];
        for (int k = 0; k < 3; k++) {
            v.position[k] = RandomSigned(random, 10.0f);
        }
        v.texCoords.x = RandomSigned(random, 1.0f);
        v.texCoords.y = RandomSigned(random, 1.0f);
        // Copies the whole vertex, so the second set does not consume random numbers of its own
        // and both processors start from equal data.
        verts[1][i] = v;
    }
}

// Compares the normal and both tangents of vertex i by direction alone, so processors may leave
// the vectors at different lengths.
bool DiffersFrames(const std::vector<hxDrawVert> (&verts)[2], int i, float tolerance) {
    const hxDrawVert& a = verts[0][i];
    const hxDrawVert& b = verts[1][i];
    return DiffersNormalized(a.normal, b.normal, tolerance) || DiffersNormalized(a.tangents[0], b.tangents[0], tolerance) ||
           DiffersNormalized(a.tangents[1], b.tangents[1], tolerance);
}

}  // namespace

// Derives one plane for each triangle. The list holds COUNT * 3 indexes, hence COUNT triangles and
// COUNT planes on each side.
void CheckDeriveTriPlanes() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts[2] = {ZeroedVerts(COUNT), ZeroedVerts(COUNT)};
    RandomTexturedVerts(random, verts);
    std::vector<int> indexes = TriangleList();
    std::vector<hxPlane> planes[2] = {std::vector<hxPlane>(COUNT), std::vector<hxPlane>(COUNT)};
    RunCase("DeriveTriPlanes()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->DeriveTriPlanes(planes[k].data(), verts[k].data(), COUNT, indexes.data(), COUNT * 3);
            },
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    if (DiffersPlane(planes[0][i], planes[1][i], 0.1f)) {
                        return true;
                    }
                }
                return false;
            });
}

// Uses the data of the plane test, but here the normals and tangents of the vertices are results
// too. Each processor therefore needs its own vertex set, and both the frames and the planes are
// compared.
void CheckDeriveTangents() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts[2] = {ZeroedVerts(COUNT), ZeroedVerts(COUNT)};
    RandomTexturedVerts(random, verts);
    std::vector<int> indexes = TriangleList();
    std::vector<hxPlane> planes[2] = {std::vector<hxPlane>(COUNT), std::vector<hxPlane>(COUNT)};
    RunCase("DeriveTangents()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->DeriveTangents(planes[k].data(), verts[k].data(), COUNT, indexes.data(), COUNT * 3);
            },
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    if (DiffersFrames(verts, i, 0.1f) || DiffersPlane(planes[0][i], planes[1][i], 0.1f)) {
                        return true;
                    }
                }
                return false;
            });
}

// Checks the variant that takes the frame of each vertex from one chosen triangle. The draws for
// vertices and corners are interleaved, so filling the vertices with RandomTexturedVerts first
// would change the test data.
void CheckDeriveUnsmoothedTangents() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts[2] = {ZeroedVerts(COUNT), ZeroedVerts(COUNT)};
    std::vector<hxDominantTri> dominant(COUNT);
    for (int i = 0; i < COUNT; i++) {
        hxDrawVert& v = verts[0][i];
        for (int k = 0; k < 3; k++) {
            v.position[k] = RandomSigned(random, 10.0f);
        }
        v.texCoords.x = RandomSigned(random, 1.0f);
        v.texCoords.y = RandomSigned(random, 1.0f);
        verts[1][i] = v;
        // Corner B lies 1 to 8 places after vertex i and corner C 9 to 16 places after it, so the
        // three corners differ from each other. For i = 1020 and a remainder of 5, B is 1026 %
        // 1024 = 2 and C is 1034 % 1024 = 10.
        dominant[i].cornerB = (i + 1 + random.RandomInt() % 8) % COUNT;
        dominant[i].cornerC = (i + 9 + random.RandomInt() % 8) % COUNT;
        for (int k = 0; k < 3; k++) {
            dominant[i].scales[k] = RandomSigned(random, 1.0f);
        }
    }
    RunCase("DeriveUnsmoothedTangents()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->DeriveUnsmoothedTangents(verts[k].data(), dominant.data(), COUNT); },
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    if (DiffersFrames(verts, i, 0.1f)) {
                        return true;
                    }
                }
                return false;
            });
}

// Normalizes the normals and tangents in place. Unlike the derivation tests it compares the
// vectors as they stand, so their length has to be right as well as their direction.
void CheckNormalizeTangents() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts[2] = {ZeroedVerts(COUNT), ZeroedVerts(COUNT)};
    for (int i = 0; i < COUNT; i++) {
        hxDrawVert& v = verts[0][i];
        for (int k = 0; k < 3; k++) {
            v.normal[k] = RandomSigned(random, 10.0f);
            v.tangents[0][k] = RandomSigned(random, 10.0f);
            v.tangents[1][k] = RandomSigned(random, 10.0f);
        }
        verts[1][i] = v;
    }
    // The vertices are not restored between runs. Runs after the first receive vectors already
    // normalized, and the comparison looks at the state after the last run on each side.
    RunCase("NormalizeTangents()", COUNT, [&](hxSIMDProcessor* s, int k) { s->NormalizeTangents(verts[k].data(), COUNT); },
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    const hxDrawVert& a = verts[0][i];
                    const hxDrawVert& b = verts[1][i];
                    // The positions were zeroed and are not inputs of interest; comparing them
                    // catches a processor that writes over neighbouring fields.
                    if (DiffersVec3(a.normal, b.normal, 0.01f) || DiffersVec3(a.tangents[0], b.tangents[0], 0.01f) ||
                        DiffersVec3(a.tangents[1], b.tangents[1], 0.01f) || DiffersVec3(a.position, b.position, 0.01f)) {
                        return true;
                    }
                }
                return false;
            });
}

namespace {

// Positions s x 100 and the three frame vectors s, component by component.
std::vector<hxDrawVert> RandomFramedVerts(hxRandom& random) {
    std::vector<hxDrawVert> verts = ZeroedVerts(COUNT);
    for (hxDrawVert& v : verts) {
        // The draws go component by component through all four vectors, so position.x is followed
        // by normal.x and not by position.y. The frame vectors are neither unit length nor at
        // right angles to each other.
        for (int k = 0; k < 3; k++) {
            v.position[k] = RandomSigned(random, 100.0f);
            v.normal[k] = RandomSigned(random, 1.0f);
            v.tangents[0][k] = RandomSigned(random, 1.0f);
            v.tangents[1][k] = RandomSigned(random, 1.0f);
        }
    }
    return verts;
}

// Uses the same range as the vertex positions, so the point may fall anywhere among them.
hxVec3 RandomOrigin(hxRandom& random) {
    hxVec3 o;
    for (int k = 0; k < 3; k++) {
        o[k] = RandomSigned(random, 100.0f);
    }
    return o;
}

}  // namespace

// Computes one light vector per vertex from the vertex frame and the light origin. The vertices
// are read by both processors and stay unchanged, so one set is enough.
void CheckCreateTextureSpaceLightVectors() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts = RandomFramedVerts(random);
    hxVec3 light = RandomOrigin(random);
    std::vector<int> indexes = TriangleList();
    // The results start at zero on both sides, so an entry that neither processor writes compares
    // as equal.
    std::vector<hxVec3> out[2] = {std::vector<hxVec3>(COUNT, hxVec3(0, 0, 0)), std::vector<hxVec3>(COUNT, hxVec3(0, 0, 0))};
    RunCase("CreateTextureSpaceLightVectors()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->CreateTextureSpaceLightVectors(out[k].data(), light, verts.data(), COUNT, indexes.data(), COUNT * 3);
            },
            [&] { return DiffersAny(&out[0][0].x, &out[1][0].x, COUNT * 3, 1e-4f); });
}

// Needs a view origin besides the light. The light is drawn first, so swapping the two lines would
// exchange their values.
void CheckCreateSpecularTextureCoords() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts = RandomFramedVerts(random);
    hxVec3 light = RandomOrigin(random);
    hxVec3 view = RandomOrigin(random);
    std::vector<int> indexes = TriangleList();
    std::vector<hxVec4> out[2] = {std::vector<hxVec4>(COUNT, hxVec4(0, 0, 0, 0)), std::vector<hxVec4>(COUNT, hxVec4(0, 0, 0, 0))};
    RunCase("CreateSpecularTextureCoords()", COUNT,
            [&](hxSIMDProcessor* s, int k) {
                s->CreateSpecularTextureCoords(out[k].data(), light, view, verts.data(), COUNT, indexes.data(), COUNT * 3);
            },
            [&] { return DiffersAny(&out[0][0].x, &out[1][0].x, COUNT * 4, 0.01f); });
}

// Checks two shadow cache builders that write into the same cache arrays, each with room for two
// vectors per vertex. The first one also updates a remap table and returns a count.
void CheckCreateShadowCache() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxDrawVert> verts = ZeroedVerts(COUNT);
    std::vector<int> savedRemap(COUNT);
    for (int i = 0; i < COUNT; i++) {
        for (int k = 0; k < 3; k++) {
            verts[i].position[k] = RandomSigned(random, 100.0f);
        }
        // A positive draw gives -1, zero or a negative one gives 0, so about half of the vertices
        // carry each mark.
        savedRemap[i] = RandomSigned(random, 1.0f) > 0.0f ? -1 : 0;
    }
    hxVec3 light = RandomOrigin(random);
    std::vector<hxVec4> cache[2] = {std::vector<hxVec4>(COUNT * 2, hxVec4(0, 0, 0, 0)),
                                    std::vector<hxVec4>(COUNT * 2, hxVec4(0, 0, 0, 0))};
    std::vector<int> remap[2] = {savedRemap, savedRemap};
    int count[2] = {0, 0};
    // The table is both input and result, so each run must start from the saved marks and not from
    // what the previous run wrote.
    RunCase("CreateShadowCache()", COUNT, [&](int k) { remap[k] = savedRemap; },
            [&](hxSIMDProcessor* s, int k) { count[k] = s->CreateShadowCache(cache[k].data(), remap[k].data(), light, verts.data(), COUNT); },
            [] {},
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    // The cache is compared just as far as the reference filled it: a count of
                    // 1000 means 500 pairs, and eight floats are the two vectors of pair i. The
                    // remap table is compared for all vertices.
                    if (i < count[0] / 2 && DiffersAny(&cache[0][i * 2].x, &cache[1][i * 2].x, 8, 0.01f)) {
                        return true;
                    }
                    if (remap[0][i] != remap[1][i]) {
                        return true;
                    }
                }
                // Checked last, after the contents; a different count fails the case even when the
                // shared part agrees.
                return count[0] != count[1];
            });
    // This builder takes no remap table and returns nothing, so the whole cache is compared: 1024
    // * 2 * 4 = 8192 floats.
    RunCase("CreateVertexProgramShadowCache()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->CreateVertexProgramShadowCache(cache[k].data(), verts.data(), COUNT); },
            [&] { return DiffersAny(&cache[0][0].x, &cache[1][0].x, COUNT * 2 * 4, 0.01f); });
}

// Converts 16-bit and float input to 44.1 kHz for three rates in mono and stereo. The outer loop
// picks the input form, so twelve cases run in all.
void CheckUpSampling() {
    // Must be at least twice MIXBUFFER_FRAMES, because stereo at the full rate reads and writes
    // that many values.
    constexpr int NUM_SAMPLES = 8192;
    hxRandom random(RANDOM_SEED);
    std::vector<int16_t> pcm(NUM_SAMPLES);
    std::vector<float> left(NUM_SAMPLES), right(NUM_SAMPLES);
    for (int i = 0; i < NUM_SAMPLES; i++) {
        pcm[i] = static_cast<int16_t>(random.RandomInt() - 32768);
        left[i] = random.RandomFloat();
        right[i] = random.RandomFloat();
    }
    // The float form takes an array of channel pointers, whereas the 16-bit form takes a single
    // buffer.
    const float* ogg[2] = {left.data(), right.data()};
    std::vector<float> out[2] = {std::vector<float>(NUM_SAMPLES, 0.0f), std::vector<float>(NUM_SAMPLES, 0.0f)};
    struct Configuration {
        int channels;
        int rate;
    };
    const Configuration configurations[6] = {{1, 11025}, {1, 22050}, {1, 44100}, {2, 11025}, {2, 22050}, {2, 44100}};
    for (int form = 0; form < 2; form++) {
        for (const Configuration& c : configurations) {
            // The number of input values that fills one mix buffer. Stereo at 22050 gives 2 *
            // 22050 / 44100 = 1 times MIXBUFFER_FRAMES, mono at 11025 a quarter of it. The
            // multiplication has to come first, since 22050 / 44100 is 0 in integers.
            int n = c.channels * c.rate * hxSIMDProcessor::MIXBUFFER_FRAMES / 44100;
            const char* word = FormatTemp(form == 0 ? "UpSamplePCMTo44kHz( %d, %d )" : "UpSampleOGGTo44kHz( %d, %d )", c.rate,
                                          c.channels);
            RunCase(word, n,
                    [&](hxSIMDProcessor* s, int k) {
                        if (form == 0) {
                            s->UpSamplePCMTo44kHz(out[k].data(), pcm.data(), n, c.rate, c.channels);
                        } else {
                            s->UpSampleOGGTo44kHz(out[k].data(), ogg, n, c.rate, c.channels);
                        }
                    },
                    [&] { return DiffersAny(out[0].data(), out[1].data(), hxSIMDProcessor::MIXBUFFER_FRAMES * c.channels, 1.0f); });
        }
    }
}

// Checks the four speaker mixers and then the conversion of the mix to 16-bit samples. The restore
// and compare steps are shared by capturing the buffers by reference.
void CheckSoundMixing() {
    constexpr int FRAMES = hxSIMDProcessor::MIXBUFFER_FRAMES;
    // Six values for each frame, the size the six-speaker mixers need. The same buffers serve the
    // two-speaker ones, and the comparison always covers the whole buffer, so writes past their
    // part would show.
    constexpr int MIX_VALUES = FRAMES * 6;
    hxRandom random(RANDOM_SEED);
    // One set of six values each for last and current, drawn alternately and used unchanged by all
    // four mixers.
    float last[6], current[6];
    for (int i = 0; i < 6; i++) {
        last[i] = RandomSigned(random, 1.0f);
        current[i] = RandomSigned(random, 1.0f);
    }
    std::vector<float> saved(MIX_VALUES), samples(MIX_VALUES);
    for (int i = 0; i < MIX_VALUES; i++) {
        saved[i] = RandomSigned(random, 1.0f);
        samples[i] = static_cast<float>(random.RandomInt() - 32768);
    }
    std::vector<float> mix[2] = {saved, saved};
    // Puts the starting contents back before each run, so that whatever a mixer adds to the buffer
    // does not build up over the runs.
    auto restore = [&](int k) { std::memcpy(mix[k].data(), saved.data(), sizeof(float) * MIX_VALUES); };
    // The samples run into the tens of thousands, so 2.0 is a small relative error.
    auto failed = [&] { return DiffersAny(mix[0].data(), mix[1].data(), MIX_VALUES, 2.0f); };
    using Mixer = void (hxSIMDProcessor::*)(float*, const float*, const int, const float*, const float*);
    // The four mixers share one signature, which lets a member pointer select them in the loop
    // below.
    struct Case {
        const char* word;
        Mixer mixer;
    };
    const Case cases[4] = {
        {"MixSoundTwoSpeakerMono()", &hxSIMDProcessor::MixSoundTwoSpeakerMono},
        {"MixSoundTwoSpeakerStereo()", &hxSIMDProcessor::MixSoundTwoSpeakerStereo},
        {"MixSoundSixSpeakerMono()", &hxSIMDProcessor::MixSoundSixSpeakerMono},
        {"MixSoundSixSpeakerStereo()", &hxSIMDProcessor::MixSoundSixSpeakerStereo},
    };
    for (const Case& c : cases) {
        RunCase(c.word, FRAMES, restore,
                [&](hxSIMDProcessor* s, int k) { (s->*c.mixer)(mix[k].data(), samples.data(), FRAMES, last, current); }, [] {},
                failed);
    }

    // All below the 16-bit range, so a correct conversion gives -32768 throughout.
    for (int i = 0; i < MIX_VALUES; i++) {
        // The highest draw that fits the rule above is 32767, which gives -32769, one below the
        // smallest 16-bit value.
        saved[i] = static_cast<float>(random.RandomInt() - 65536);
    }
    std::vector<int16_t> out[2] = {std::vector<int16_t>(MIX_VALUES), std::vector<int16_t>(MIX_VALUES)};
    // The processor receives the number of values, six per frame, while the timing lines report
    // frames. Integer samples leave no room for rounding, so the outputs must be identical.
    RunCase("MixedSoundToSamples()", FRAMES, restore,
            [&](hxSIMDProcessor* s, int k) { s->MixedSoundToSamples(out[k].data(), mix[k].data(), MIX_VALUES); }, [] {},
            [&] { return out[0] != out[1]; });
}
