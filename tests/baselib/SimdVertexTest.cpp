// The generic processor's skinning and point culls over exact-size heap arrays.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

hxSIMD_Generic generic;

// Builds a joint that rotates first and then translates. The quaternion should have unit length,
// which is why the random ones below are normalised first.
hxJointMat Joint(const hxQuat& q, const hxVec3& t) {
    hxJointMat m;
    m.SetRotation(q);
    m.SetTranslation(t);
    return m;
}

// The heap block ends exactly after the last element, while a vector may own spare capacity. A
// read past the end therefore leaves the allocation, where a memory checker can see it.
template <typename T>
std::unique_ptr<T[]> Copy(const std::vector<T>& v) {
    std::unique_ptr<T[]> p(new T[v.size()]);
    std::copy(v.begin(), v.end(), p.get());
    return p;
}

// Records for vertices with the given influence counts, nextVertexOffset 12n, ..., 12.
std::vector<hxJointWeight> Weights(const std::vector<std::vector<std::pair<int, float>>>& verts) {
    std::vector<hxJointWeight> out;
    for (const auto& v : verts) {
        for (size_t i = 0; i < v.size(); i++) {
            // A record holds the weight, the joint's offset in bytes rather than its index, and
            // the distance in bytes to the next vertex's first record. With three influences the
            // distances are 36, 24 and 12, so the jump from any record lands on the same place.
            out.push_back({v[i].second, static_cast<int32_t>(v[i].first * sizeof(hxJointMat)),
                           static_cast<int32_t>(12 * (v.size() - i))});
        }
    }
    return out;
}

void ExpectNear(const hxVec3& a, const hxVec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(SimdVertexTest, SkinningBoundsStartAtTheOrigin) {
    const int numJoints = 2;
    std::unique_ptr<hxJointMat[]> joints(new hxJointMat[numJoints]{
        Joint(hxQuat(0, 0, 0, 1), hxVec3(5, 6, 7)), Joint(hxQuat(0, 0, 0, 1), hxVec3(1, 1, 1))});
    hxBounds bounds(hxVec3(9, 9, 9), hxVec3(9, 9, 9));
    // With no vertices the null arrays must not be read, yet the bounds are still written: the old
    // (9, 9, 9) has to give way to the origin.
    generic.TransformVertsNew(nullptr, 0, bounds, joints.get(), nullptr, nullptr, 0);
    EXPECT_EQ(bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(0, 0, 0)));

    auto weights = Copy(Weights({{{0, 1.0f}}}));
    // The four vectors are position, normal and two tangents, as the tangent functions read them.
    // TransformVertsNew takes one vector per weight instead, so with a single weight it uses just
    // the first and the same array serves all three calls.
    std::unique_ptr<hxVec4[]> base(new hxVec4[4]{hxVec4(0, 0, 0, 1), hxVec4(0, 0, 1, 0), hxVec4(1, 0, 0, 0),
                                                  hxVec4(0, 1, 0, 0)});
    std::unique_ptr<hxDrawVert[]> verts(new hxDrawVert[1]);
    generic.TransformVertsNew(verts.get(), 1, bounds, joints.get(), base.get(), weights.get(), 1);
    EXPECT_EQ(verts[0].position, hxVec3(5, 6, 7));
    // The only vertex lies at (5, 6, 7), yet the minimum stays at 0: the bounds grow from the
    // origin and not from the first vertex.
    EXPECT_EQ(bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(5, 6, 7)));
    generic.TransformVertsAndTangents(verts.get(), 1, bounds, joints.get(), base.get(), weights.get(), 1);
    EXPECT_EQ(bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(5, 6, 7)));
    generic.TransformVertsAndTangentsFast(verts.get(), 1, bounds, joints.get(), base.get(), weights.get(), 1);
    EXPECT_EQ(bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(5, 6, 7)));
    EXPECT_EQ(verts[0].normal, hxVec3(0, 0, 1));   // w 0: rotated, not translated
}

TEST(SimdVertexTest, SkinningWalksTheWeightRecordsOfEveryVertex) {
    hxRandom random(61);
    const int numJoints = 4;
    std::unique_ptr<hxJointMat[]> joints(new hxJointMat[numJoints]);
    for (int j = 0; j < numJoints; j++) {
        // The fixed w of 1 keeps the length at 1 or more, so the normalisation below can't divide
        // by zero.
        hxQuat q(random.RandomFloatSigned(), random.RandomFloatSigned(), random.RandomFloatSigned(), 1.0f);
        q = q * (1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w));
        joints[j] = Joint(q, hxVec3(j, -2.0f * j, 0.5f));
    }
    // Vertex 0: one joint; vertex 1: two halves; vertex 2: three; vertex 3: all weights zero.
    const std::vector<std::vector<std::pair<int, float>>> influences = {
        {{2, 1.0f}}, {{0, 0.5f}, {3, 0.5f}}, {{1, 0.2f}, {2, 0.3f}, {3, 0.5f}}, {{1, 0.0f}, {0, 0.0f}}};
    auto weightVector = Weights(influences);
    auto weights = Copy(weightVector);
    const int numVerts = static_cast<int>(influences.size());
    const int numWeights = static_cast<int>(weightVector.size());

    std::vector<hxVec3> points(numVerts);
    std::unique_ptr<hxVec4[]> perWeight(new hxVec4[numWeights]);
    std::unique_ptr<hxVec4[]> perVertex(new hxVec4[4 * numVerts]);
    // Counts records across all vertices and is not reset per vertex, matching the single run of
    // weight records.
    int w = 0;
    for (int v = 0; v < numVerts; v++) {
        points[v].Set(random.RandomFloatSigned() * 3, random.RandomFloatSigned() * 3, random.RandomFloatSigned() * 3);
        for (size_t i = 0; i < influences[v].size(); i++, w++) {
            float f = influences[v][i].second;
            // TransformVertsNew expects positions already multiplied by the weight. With w equal
            // to f the translation is scaled too: a weight of 0.5 adds half of the joint's offset.
            perWeight[w] = hxVec4(f * points[v].x, f * points[v].y, f * points[v].z, f);
        }
        // The tangent functions take unweighted vectors, four per vertex, and apply the weights to
        // the joints instead.
        perVertex[4 * v] = hxVec4(points[v].x, points[v].y, points[v].z, 1.0f);
        perVertex[4 * v + 1] = hxVec4(0, 0, 1, 0);
        perVertex[4 * v + 2] = hxVec4(1, 0, 0, 1);   // w 1: translated too
        perVertex[4 * v + 3] = hxVec4(0, 1, 0, 0);
    }

    std::unique_ptr<hxDrawVert[]> verts(new hxDrawVert[numVerts]);
    // A known byte pattern shows afterwards which fields were written.
    std::memset(verts.get(), 0x5A, sizeof(hxDrawVert) * numVerts);
    hxBounds bounds;
    generic.TransformVertsNew(verts.get(), numVerts, bounds, joints.get(), perWeight.get(), weights.get(), numWeights);
    for (int v = 0; v < numVerts; v++) {
        hxVec3 expected(0, 0, 0);
        // The reference sums the weighted results of each joint, which equals transforming by the
        // weighted sum of the matrices up to rounding.
        for (const auto& [joint, f] : influences[v]) expected += f * (joints[joint] * points[v]);
        ExpectNear(verts[v].position, expected);
        EXPECT_EQ(verts[v].color[0], 0x5A);   // other fields untouched
        // The pattern 0x5A5A5A5A is a finite float and no NaN, so an exact comparison works.
        EXPECT_EQ(verts[v].normal.x, std::bit_cast<float>(0x5A5A5A5Au));
    }
    for (int k = 0; k < 3; k++) {
        // Starting at 0 repeats the rule that the origin always belongs to the bounds.
        float lo = 0, hi = 0;
        for (int v = 0; v < numVerts; v++) {
            lo = std::fmin(lo, verts[v].position[k]);
            hi = std::fmax(hi, verts[v].position[k]);
        }
        EXPECT_NEAR(bounds[0][k], lo, 1e-5f);
        EXPECT_NEAR(bounds[1][k], hi, 1e-5f);
    }

    generic.TransformVertsAndTangents(verts.get(), numVerts, bounds, joints.get(), perVertex.get(), weights.get(),
                                      numWeights);
    for (int v = 0; v < numVerts; v++) {
        hxVec3 position(0, 0, 0), normal(0, 0, 0), tangent(0, 0, 0);
        for (const auto& [joint, f] : influences[v]) {
            const hxJointMat& m = joints[joint];
            position += f * (m * points[v]);
            // The base normal is (0, 0, 1) with w 0, so each joint contributes its third column
            // and no translation.
            normal += f * hxVec3(m(0, 2), m(1, 2), m(2, 2));
            // The matrix is applied as to a point, translation included, because the base tangent
            // was given w 1 above.
            tangent += f * (m * hxVec3(1, 0, 0));
        }
        ExpectNear(verts[v].position, position);
        ExpectNear(verts[v].normal, normal);
        ExpectNear(verts[v].tangents[0], tangent);
    }
    EXPECT_EQ(verts[3].position, hxVec3(0, 0, 0));   // weights all zero: the zero matrix
    EXPECT_EQ(verts[3].tangents[0], hxVec3(0, 0, 0));

    generic.TransformVertsAndTangentsFast(verts.get(), numVerts, bounds, joints.get(), perVertex.get(),
                                          weights.get(), numWeights);
    for (int v = 0; v < numVerts; v++) {
        // The fast version uses the first record's joint at full strength. Vertex 1 follows joint
        // 0 alone instead of the mean of joints 0 and 3, and vertex 3 follows joint 1 although its
        // weight is 0.
        const hxJointMat& first = joints[influences[v][0].first];   // whatever the weight
        ExpectNear(verts[v].position, first * points[v]);
        ExpectNear(verts[v].tangents[0], first * hxVec3(1, 0, 0));
        // The second tangent has the base (0, 1, 0) with w 0, which picks out the joint's second
        // column.
        ExpectNear(verts[v].tangents[1], hxVec3(first(0, 1), first(1, 1), first(2, 1)));
    }
}

TEST(SimdVertexTest, PointCullsTakeSignBitsWithNegativeZeroAsNegative) {
    std::unique_ptr<hxPlane[]> planes(new hxPlane[6]{
        hxPlane(1, 0, 0, 0), hxPlane(0, 1, 0, 0), hxPlane(0, 0, 1, 0),
        hxPlane(-1, 0, 0, 0), hxPlane(0, -1, 0, 0), hxPlane(0, 0, -1, 0)});
    // The many zero coordinates put points exactly on planes, where the sign of zero decides the
    // bit.
    const hxVec3 points[] = {hxVec3(2, 0, 0), hxVec3(-3, 5, -1), hxVec3(0.5f, -0.5f, 0.25f), hxVec3(0, 0, 0)};
    const int n = 4;
    std::unique_ptr<hxDrawVert[]> verts(new hxDrawVert[n]);
    for (int i = 0; i < n; i++) verts[i].position = points[i];

    std::unique_ptr<uint8_t[]> bits(new uint8_t[n]);
    // Starting from all ones shows that the total is overwritten and not merely combined with its
    // old value.
    uint8_t total = 0xFF;
    generic.TracePointCull(bits.get(), total, 2.0f, planes.get(), verts.get(), n);
    uint8_t all = 0;
    for (int i = 0; i < n; i++) {
        uint8_t expected = 0;
        for (int k = 0; k < 4; k++) {
            float d = planes[k].Distance(points[i]);
            // The low four bits mark points not behind the plane moved back by the radius, the
            // high four those behind the plane moved forward by it. For (-3, 5, -1) the distances
            // are -3, 5, -1 and 3: bits 1, 2 and 3 are set below and bits 4 and 6 above, giving
            // 0x5E.
            if (!std::signbit(d + 2.0f)) expected |= 1 << k;
            if (std::signbit(d - 2.0f)) expected |= 1 << (4 + k);
        }
        EXPECT_EQ(bits[i], expected) << i;
        all |= expected;
    }
    // The total is the OR over all vertices, so a bit is clear in it only if no vertex has it.
    EXPECT_EQ(total, all);
    // d0 = r exactly: d0 - r is +0, so bit 4 stays clear and bit 0 is set.
    EXPECT_EQ(bits[0] & 0x11, 0x01);
    total = 0xFF;
    // With no vertices a null output array is accepted and the total becomes 0.
    generic.TracePointCull(nullptr, total, 2.0f, planes.get(), verts.get(), 0);
    EXPECT_EQ(total, 0);

    // At the origin the first three planes give +0.0 and set their bits; the last three,
    // every term -0.0, give -0.0 and leave theirs clear.
    std::unique_ptr<hxPlane[]> decal(new hxPlane[6]{
        hxPlane(1, 0, 0, 0), hxPlane(0, 1, 0, 0), hxPlane(0, 0, 1, 0),
        hxPlane(-1, -1, -1, -0.0f), hxPlane(-2, -1, -1, -0.0f), hxPlane(-1, -1, -3, -0.0f)});
    generic.DecalPointCull(bits.get(), decal.get(), verts.get(), n);
    EXPECT_EQ(bits[3], 0x07);
    for (int i = 0; i < n; i++) {
        uint8_t expected = 0;
        for (int k = 0; k < 6; k++) {
            // One bit per plane for all six, without a radius. std::signbit is used because a
            // comparison with 0 treats -0.0 and +0.0 alike.
            if (!std::signbit(decal[k].Distance(points[i]))) expected |= 1 << k;
        }
        EXPECT_EQ(bits[i], expected) << i;
    }
    EXPECT_EQ(bits[0], 0x07);   // x = 2 in front of plane 0; y and z +0.0 on planes 1 and 2

    std::unique_ptr<hxPlane[]> st(new hxPlane[2]{hxPlane(1, 0, 0, 0), hxPlane(0, 1, 0, 0)});
    std::unique_ptr<hxVec2[]> coords(new hxVec2[n]);
    // These positions replace the earlier ones, so the step has to follow the checks that read
    // points.
    verts[0].position.Set(0.5f, 1.5f, 0);
    verts[1].position.Set(-0.25f, 0.5f, 0);
    // The distances to the two planes become the texture coordinates. Here a set bit marks a
    // coordinate outside 0 to 1, the reverse of the decal sense: 1.5 in the second sets bit 3, and
    // -0.25 in the first sets bit 0.
    generic.OverlayPointCull(bits.get(), coords.get(), st.get(), verts.get(), 2);
    EXPECT_EQ(bits[0], 0x08);
    EXPECT_EQ(bits[1], 0x01);
    EXPECT_EQ(coords[0].x, 0.5f);
    EXPECT_EQ(coords[0].y, 1.5f);
    EXPECT_EQ(coords[1].x, -0.25f);
}
