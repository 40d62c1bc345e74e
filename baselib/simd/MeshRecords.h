// hxDominantTri and hxSilhouetteEdge: the per-vertex and per-edge mesh records that the
// tangent and shadow-volume operations of the SIMD processor read.
#pragma once

#include <cstddef>
#include <cstdint>

// The triangle that gives a vertex its unsmoothed tangent frame; the vertex is its first corner.
struct hxDominantTri {
    int32_t cornerB;
    int32_t cornerC;
    float scales[3];  // first tangent, second tangent, normal
};

// An edge two triangles share, a silhouette edge when their facing differs.
struct hxSilhouetteEdge {
    int32_t triangle1;
    int32_t triangle2;
    int32_t vertex1;
    int32_t vertex2;
};

// Mesh arrays of these are built and read by fixed strides.
static_assert(sizeof(hxDominantTri) == 20 && offsetof(hxDominantTri, scales) == 8);
static_assert(sizeof(hxSilhouetteEdge) == 16 && offsetof(hxSilhouetteEdge, vertex1) == 8);
