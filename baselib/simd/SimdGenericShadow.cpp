// The portable tangent, light-vector and shadow-volume operations: triangle planes, vertex
// tangent frames, light and half-angle vectors in tangent space, shadow caches and indexes.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"
#include "baselib/heap/Heap.h"
#include "baselib/math/Math.h"
#include "baselib/simd/MeshRecords.h"

#include <alloca.h>
#include <bit>
#include <cstring>

namespace {

inline float Dot3(const hxVec3& a, const hxVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline hxVec3 Scaled(const hxVec3& v, float s) { return hxVec3(v.x * s, v.y * s, v.z * s); }

// d1 x d0 of the triangle's edges d0 = b - a, d1 = c - a.
inline hxVec3 TriNormal(const hxVec3& d0, const hxVec3& d1) {
    return hxVec3(d0.z * d1.y - d0.y * d1.z, d0.x * d1.z - d0.z * d1.x, d0.y * d1.x - d0.x * d1.y);
}

// The single-step reciprocal square root throughout, so every processor normalises alike;
// a zero vector stays zero because RSqrt(0) is finite.
inline hxVec3 RSqrtNormalized(const hxVec3& v) { return Scaled(v, hxMath::RSqrt(Dot3(v, v))); }

inline hxPlane PlaneThrough(const hxVec3& normal, const hxVec3& point) {
    return hxPlane(normal.x, normal.y, normal.z, -Dot3(normal, point));
}

// Per-vertex scratch flags for one call, one byte per vertex, all clear. They live on the stack
// for ordinary meshes; above MAX_STACK_VERTEX_FLAGS vertices they come from the heap, since a
// block that grows with the vertex count would overrun a thread's stack on a large mesh.
constexpr size_t MAX_STACK_VERTEX_FLAGS = 65536;

class hxHeapVertexFlags {
public:
    explicit hxHeapVertexFlags(size_t size)
        : block(size > MAX_STACK_VERTEX_FLAGS ? static_cast<uint8_t*>(MemoryAlloc(size, 0)) : nullptr) {}
    ~hxHeapVertexFlags() { MemoryFree(block); }
    hxHeapVertexFlags(const hxHeapVertexFlags&) = delete;
    hxHeapVertexFlags& operator=(const hxHeapVertexFlags&) = delete;

    uint8_t* const block;
};

// alloca must run in the calling operation's own frame, hence a macro.
#define HX_VERTEX_FLAGS(name, numVerts)                                                  \
    const size_t name##Size = (numVerts) > 0 ? static_cast<size_t>(numVerts) : 1;       \
    hxHeapVertexFlags name##Heap(name##Size);                                            \
    uint8_t* name = name##Heap.block != nullptr ? name##Heap.block                       \
                                                : static_cast<uint8_t*>(alloca(name##Size)); \
    std::memset(name, 0, name##Size)

}  // namespace

void hxSIMD_Generic::DeriveTriPlanes(hxPlane* planes, const hxDrawVert* verts, const int /*numVerts*/,
                                     const int* indexes, const int numIndexes) {
    for (int i = 0; i < numIndexes; i += 3) {
        const hxVec3& a = verts[indexes[i + 0]].position;
        const hxVec3& b = verts[indexes[i + 1]].position;
        const hxVec3& c = verts[indexes[i + 2]].position;
        hxVec3 n = RSqrtNormalized(TriNormal(b - a, c - a));
        *planes++ = PlaneThrough(n, a);
    }
}

void hxSIMD_Generic::DeriveTangents(hxPlane* planes, hxDrawVert* verts, const int numVerts,
                                    const int* indexes, const int numIndexes) {
    HX_VERTEX_FLAGS(used, numVerts);
    for (int i = 0; i < numIndexes; i += 3) {
        int corners[3] = {indexes[i + 0], indexes[i + 1], indexes[i + 2]};
        const hxDrawVert& a = verts[corners[0]];
        const hxDrawVert& b = verts[corners[1]];
        const hxDrawVert& c = verts[corners[2]];

        hxVec3 d0 = b.position - a.position;
        hxVec3 d1 = c.position - a.position;
        float d0s = b.texCoords.x - a.texCoords.x;
        float d0t = b.texCoords.y - a.texCoords.y;
        float d1s = c.texCoords.x - a.texCoords.x;
        float d1t = c.texCoords.y - a.texCoords.y;

        hxVec3 n = RSqrtNormalized(TriNormal(d0, d1));
        *planes++ = PlaneThrough(n, a.position);

        // A mirrored texture mapping flips both tangents: the area's sign bit goes into the
        // scale factors, -0.0 included.
        float area = d0s * d1t - d1s * d0t;
        uint32_t sign = std::bit_cast<uint32_t>(area) & 0x80000000u;

        hxVec3 u(d0.x * d1t - d1.x * d0t, d0.y * d1t - d1.y * d0t, d0.z * d1t - d1.z * d0t);
        float su = std::bit_cast<float>(std::bit_cast<uint32_t>(hxMath::RSqrt(Dot3(u, u))) ^ sign);
        u = Scaled(u, su);

        hxVec3 v(d1.x * d0s - d0.x * d1s, d1.y * d0s - d0.y * d1s, d1.z * d0s - d0.z * d1s);
        float sv = std::bit_cast<float>(std::bit_cast<uint32_t>(hxMath::RSqrt(Dot3(v, v))) ^ sign);
        v = Scaled(v, sv);

        for (int k = 0; k < 3; k++) {
            hxDrawVert& corner = verts[corners[k]];
            if (!used[corners[k]]) {
                corner.normal = n;
                corner.tangents[0] = u;
                corner.tangents[1] = v;
                used[corners[k]] = 1;
            } else {
                corner.normal += n;
                corner.tangents[0] += u;
                corner.tangents[1] += v;
            }
        }
    }
}

// The scales carry the normalisation, so no square root is taken.
void hxSIMD_Generic::DeriveUnsmoothedTangents(hxDrawVert* verts, const hxDominantTri* dominantTris,
                                              const int numVerts) {
    for (int i = 0; i < numVerts; i++) {
        const hxDominantTri& dt = dominantTris[i];
        const hxDrawVert& v0 = verts[i];
        const hxDrawVert& v1 = verts[dt.cornerB];
        const hxDrawVert& v2 = verts[dt.cornerC];

        hxVec3 d0 = v1.position - v0.position;
        hxVec3 d1 = v2.position - v0.position;
        float d0t = v1.texCoords.y - v0.texCoords.y;
        float d1t = v2.texCoords.y - v0.texCoords.y;

        hxVec3 n(d0.z * d1.y - d1.z * d0.y, d0.x * d1.z - d0.z * d1.x, d0.y * d1.x - d0.x * d1.y);
        n = Scaled(n, dt.scales[2]);
        hxVec3 u(d0.x * d1t - d1.x * d0t, d0.y * d1t - d1.y * d0t, d0.z * d1t - d0t * d1.z);
        u = Scaled(u, dt.scales[0]);
        hxVec3 t(n.z * u.y - n.y * u.z, n.x * u.z - n.z * u.x, n.y * u.x - u.y * n.x);
        t = Scaled(t, dt.scales[1]);

        hxDrawVert& out = verts[i];
        out.normal = n;
        out.tangents[0] = u;
        out.tangents[1] = t;
    }
}

void hxSIMD_Generic::NormalizeTangents(hxDrawVert* verts, const int numVerts) {
    for (int i = 0; i < numVerts; i++) {
        hxVec3 n = RSqrtNormalized(verts[i].normal);
        verts[i].normal = n;
        for (int k = 0; k < 2; k++) {
            hxVec3 t = verts[i].tangents[k];
            t -= Scaled(n, Dot3(t, n));
            verts[i].tangents[k] = RSqrtNormalized(t);
        }
    }
}

void hxSIMD_Generic::CreateTextureSpaceLightVectors(hxVec3* lightVectors, const hxVec3& lightOrigin,
                                                    const hxDrawVert* verts, const int numVerts,
                                                    const int* indexes, const int numIndexes) {
    HX_VERTEX_FLAGS(used, numVerts);
    for (int i = 0; i < numIndexes; i++) {
        used[indexes[i]] = 1;
    }
    for (int i = 0; i < numVerts; i++) {
        if (!used[i]) {
            continue;
        }
        const hxDrawVert& v = verts[i];
        hxVec3 d = lightOrigin - v.position;
        lightVectors[i].Set(Dot3(d, v.tangents[0]), Dot3(d, v.tangents[1]), Dot3(d, v.normal));
    }
}

void hxSIMD_Generic::CreateSpecularTextureCoords(hxVec4* texCoords, const hxVec3& lightOrigin,
                                                 const hxVec3& viewOrigin, const hxDrawVert* verts,
                                                 const int numVerts, const int* indexes,
                                                 const int numIndexes) {
    HX_VERTEX_FLAGS(used, numVerts);
    for (int i = 0; i < numIndexes; i++) {
        used[indexes[i]] = 1;
    }
    for (int i = 0; i < numVerts; i++) {
        if (!used[i]) {
            continue;
        }
        const hxDrawVert& v = verts[i];
        hxVec3 l = RSqrtNormalized(lightOrigin - v.position);
        hxVec3 e = RSqrtNormalized(viewOrigin - v.position);
        hxVec3 h = l + e;
        texCoords[i].Set(Dot3(h, v.tangents[0]), Dot3(h, v.tangents[1]), Dot3(h, v.normal), 1.0f);
    }
}

int hxSIMD_Generic::CreateShadowCache(hxVec4* vertexCache, int* vertRemap, const hxVec3& lightOrigin,
                                      const hxDrawVert* verts, const int numVerts) {
    int outVerts = 0;
    for (int i = 0; i < numVerts; i++) {
        if (vertRemap[i] != 0) {
            continue;
        }
        const hxVec3& p = verts[i].position;
        vertexCache[outVerts + 0].Set(p.x, p.y, p.z, 1.0f);
        // w = 0 puts the far copy at infinity along the direction away from the light.
        vertexCache[outVerts + 1].Set(p.x - lightOrigin.x, p.y - lightOrigin.y, p.z - lightOrigin.z, 0.0f);
        vertRemap[i] = outVerts;
        outVerts += 2;
    }
    return outVerts;
}

// The vertex program moves the far copy away from the light itself.
int hxSIMD_Generic::CreateVertexProgramShadowCache(hxVec4* vertexCache, const hxDrawVert* verts,
                                                   const int numVerts) {
    for (int i = 0; i < numVerts; i++) {
        const hxVec3& p = verts[i].position;
        vertexCache[i * 2 + 0].Set(p.x, p.y, p.z, 1.0f);
        vertexCache[i * 2 + 1].Set(p.x, p.y, p.z, 0.0f);
    }
    return numVerts * 2;
}

int hxSIMD_Generic::CountFacing(const uint8_t* facing, const int numFaces) {
    int n = 0;
    for (int i = 0; i < numFaces; i++) {
        n += facing[i];
    }
    return n;
}

// A triangle whose three corners lie beyond one and the same plane casts no visible shadow
// side, so it is treated as facing.
int hxSIMD_Generic::CountFacingCull(uint8_t* facing, const int numFaces, const int* indexes,
                                    const uint8_t* cull) {
    int n = 0;
    for (int i = 0; i < numFaces; i++, indexes += 3) {
        if (facing[i] == 0) {
            if ((cull[indexes[0]] & cull[indexes[1]] & cull[indexes[2]]) == 0) {
                continue;
            }
            facing[i] = 1;
        }
        n++;
    }
    return n;
}

// The facing bits pick near or far copies by exclusive or, which keeps both triangles of the
// quad wound outward whichever triangle faces the light.
int hxSIMD_Generic::CreateSilhouetteQuads(int* shadowIndexes, const uint8_t* facing,
                                          const hxSilhouetteEdge* silEdges, const int numSilEdges) {
    int* out = shadowIndexes;
    for (int i = 0; i < numSilEdges; i++) {
        const hxSilhouetteEdge& e = silEdges[i];
        int f1 = facing[e.triangle1];
        int f2 = facing[e.triangle2];
        if (f1 == f2) {
            continue;
        }
        int v1 = e.vertex1 << 1;
        int v2 = e.vertex2 << 1;
        out[0] = v1;
        out[1] = v2 ^ f1;
        out[2] = v2 ^ f2;
        out[3] = v1 ^ f2;
        out[4] = v1 ^ f1;
        out[5] = v2 ^ 1;
        out += 6;
    }
    return static_cast<int>(out - shadowIndexes);
}

int hxSIMD_Generic::CreateCapTriangles(int* shadowIndexes, const uint8_t* facing, const int* indexes,
                                       const int numIndexes) {
    int* out = shadowIndexes;
    for (int i = 0, t = 0; i < numIndexes; i += 3, t++) {
        if (facing[t] != 0) {
            continue;
        }
        int a = indexes[i + 0] << 1;
        int b = indexes[i + 1] << 1;
        int c = indexes[i + 2] << 1;
        // Near cap with reversed winding, far cap as given.
        out[0] = c;
        out[1] = b;
        out[2] = a;
        out[3] = a + 1;
        out[4] = b + 1;
        out[5] = c + 1;
        out += 6;
    }
    return static_cast<int>(out - shadowIndexes);
}
