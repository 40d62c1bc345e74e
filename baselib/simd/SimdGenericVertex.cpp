// The portable operations over render vertices: dot products and bounds of positions,
// skinning by weighted joint matrices, and the trace, decal and overlay point culls.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"

#include <bit>

namespace {

// The record size that marks a vertex's last weight.
constexpr int32_t LAST_WEIGHT_OFFSET = static_cast<int32_t>(sizeof(hxJointWeight));

inline const hxJointMat& JointAt(const hxJointMat* joints, int32_t byteOffset) {
    return *reinterpret_cast<const hxJointMat*>(reinterpret_cast<const uint8_t*>(joints) + byteOffset);
}

inline const hxJointWeight* NextRecord(const hxJointWeight* w, int32_t byteOffset) {
    return reinterpret_cast<const hxJointWeight*>(reinterpret_cast<const uint8_t*>(w) + byteOffset);
}

// Each row dotted with the whole 4-vector, so its w scales the translation column.
inline hxVec3 TransformVec4(const float* m, const hxVec4& v) {
    return hxVec3(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                  m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                  m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w);
}

// Half-sum and absolute difference in place of branches; equal to the plain minimum and
// maximum up to rounding.
inline void AddToBounds(hxBounds& bounds, const hxVec3& p) {
    for (int k = 0; k < 3; k++) {
        float h = (bounds[0][k] + p[k]) * 0.5f;
        bounds[0][k] = h - hxMath::Fabs(bounds[0][k] - h);
        h = (bounds[1][k] + p[k]) * 0.5f;
        bounds[1][k] = h + hxMath::Fabs(bounds[1][k] - h);
    }
}

inline uint32_t SignBit(float value) { return std::bit_cast<uint32_t>(value) >> 31; }

inline float PlaneValue(const hxPlane& plane, const hxVec3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

}  // namespace

void hxSIMD_Generic::Dot(float* dst, const hxVec3& constant, const hxDrawVert* src, const int count) {
    for (int i = 0; i < count; i++) {
        const hxVec3& p = src[i].position;
        dst[i] = constant.x * p.x + constant.y * p.y + constant.z * p.z;
    }
}

void hxSIMD_Generic::Dot(float* dst, const hxPlane& constant, const hxDrawVert* src, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = PlaneValue(constant, src[i].position);
    }
}

void hxSIMD_Generic::MinMax(hxVec3& min, hxVec3& max, const hxDrawVert* src, const int count) {
    min.Set(hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE);
    max.Set(-hxMath::INFINITE, -hxMath::INFINITE, -hxMath::INFINITE);
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) {
            const float v = src[i].position[k];
            min[k] = v < min[k] ? v : min[k];
            max[k] = v > max[k] ? v : max[k];
        }
    }
}

void hxSIMD_Generic::MinMax(hxVec3& min, hxVec3& max, const hxDrawVert* src, const int* indexes,
                            const int count) {
    min.Set(hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE);
    max.Set(-hxMath::INFINITE, -hxMath::INFINITE, -hxMath::INFINITE);
    for (int i = 0; i < count; i++) {
        const hxVec3& p = src[indexes[i]].position;
        for (int k = 0; k < 3; k++) {
            min[k] = p[k] < min[k] ? p[k] : min[k];
            max[k] = p[k] > max[k] ? p[k] : max[k];
        }
    }
}

// The weight is already inside the base vectors, one per weight record.
void hxSIMD_Generic::TransformVertsNew(hxDrawVert* verts, const int numVerts, hxBounds& bounds,
                                       const hxJointMat* joints, const hxVec4* base,
                                       const hxJointWeight* weights, const int) {
    bounds.Zero();
    int w = 0;
    for (int i = 0; i < numVerts; i++) {
        hxVec3 p = TransformVec4(JointAt(joints, weights[w].jointOffset).mat, base[w]);
        while (weights[w].nextVertexOffset != LAST_WEIGHT_OFFSET) {
            w++;
            p += TransformVec4(JointAt(joints, weights[w].jointOffset).mat, base[w]);
        }
        w++;
        verts[i].position = p;
        AddToBounds(bounds, p);
    }
}

// Four base vectors a vertex: position, normal and the two tangents, each multiplied as a
// 4-vector by the weighted sum of the vertex's joint matrices.
void hxSIMD_Generic::TransformVertsAndTangents(hxDrawVert* verts, const int numVerts, hxBounds& bounds,
                                               const hxJointMat* joints, const hxVec4* base,
                                               const hxJointWeight* weights, const int) {
    bounds.Zero();
    int w = 0;
    for (int i = 0; i < numVerts; i++) {
        float blend[12];
        const float* m = JointAt(joints, weights[w].jointOffset).mat;
        for (int k = 0; k < 12; k++) {
            blend[k] = weights[w].weight * m[k];
        }
        while (weights[w].nextVertexOffset != LAST_WEIGHT_OFFSET) {
            w++;
            m = JointAt(joints, weights[w].jointOffset).mat;
            for (int k = 0; k < 12; k++) {
                blend[k] += weights[w].weight * m[k];
            }
        }
        w++;
        const hxVec4* b = base + 4 * i;
        verts[i].position = TransformVec4(blend, b[0]);
        verts[i].normal = TransformVec4(blend, b[1]);
        verts[i].tangents[0] = TransformVec4(blend, b[2]);
        verts[i].tangents[1] = TransformVec4(blend, b[3]);
        AddToBounds(bounds, verts[i].position);
    }
}

// Only the first record of each vertex, with the full influence; the walk jumps by its offset.
void hxSIMD_Generic::TransformVertsAndTangentsFast(hxDrawVert* verts, const int numVerts, hxBounds& bounds,
                                                   const hxJointMat* joints, const hxVec4* base,
                                                   const hxJointWeight* weights, const int) {
    bounds.Zero();
    const hxJointWeight* w = weights;
    for (int i = 0; i < numVerts; i++) {
        const float* m = JointAt(joints, w->jointOffset).mat;
        w = NextRecord(w, w->nextVertexOffset);
        const hxVec4* b = base + 4 * i;
        verts[i].position = TransformVec4(m, b[0]);
        verts[i].normal = TransformVec4(m, b[1]);
        verts[i].tangents[0] = TransformVec4(m, b[2]);
        verts[i].tangents[1] = TransformVec4(m, b[3]);
        AddToBounds(bounds, verts[i].position);
    }
}

// Bits 0-3: the sphere reaches the front of plane k (d + r not negative); bits 4-7: it
// reaches the back (d - r negative). -0.0 counts as negative.
void hxSIMD_Generic::TracePointCull(uint8_t* cullBits, uint8_t& totalOr, const float radius,
                                    const hxPlane* planes, const hxDrawVert* verts, const int numVerts) {
    uint32_t all = 0;
    for (int i = 0; i < numVerts; i++) {
        uint32_t bits = 0;
        for (int k = 0; k < 4; k++) {
            const float d = PlaneValue(planes[k], verts[i].position);
            bits |= SignBit(d + radius) << k;
            bits |= SignBit(d - radius) << (4 + k);
        }
        bits ^= 0x0F;
        cullBits[i] = static_cast<uint8_t>(bits);
        all |= bits;
    }
    totalOr = static_cast<uint8_t>(all);
}

void hxSIMD_Generic::DecalPointCull(uint8_t* cullBits, const hxPlane* planes, const hxDrawVert* verts,
                                    const int numVerts) {
    for (int i = 0; i < numVerts; i++) {
        uint32_t bits = 0;
        for (int k = 0; k < 6; k++) {
            bits |= SignBit(PlaneValue(planes[k], verts[i].position)) << k;
        }
        cullBits[i] = static_cast<uint8_t>(bits ^ 0x3F);
    }
}

void hxSIMD_Generic::OverlayPointCull(uint8_t* cullBits, hxVec2* texCoords, const hxPlane* planes,
                                      const hxDrawVert* verts, const int numVerts) {
    for (int i = 0; i < numVerts; i++) {
        const float s = PlaneValue(planes[0], verts[i].position);
        const float t = PlaneValue(planes[1], verts[i].position);
        texCoords[i].Set(s, t);
        cullBits[i] = static_cast<uint8_t>(SignBit(s) | (SignBit(t) << 1) | (SignBit(1.0f - s) << 2) |
                                           (SignBit(1.0f - t) << 3));
    }
}
