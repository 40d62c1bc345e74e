// hxTraceModel: the fixed-size convex shape (box, octahedron, dodecahedron, cylinder, cone,
// bone, polygon) that clip models and physics bodies carry, with its mass properties and queries.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

#include <cstddef>
#include <cstdint>

class hxWinding;

enum hxTraceModelShape : int32_t {
    SHAPE_INVALID = 0,
    SHAPE_BOX = 1,
    SHAPE_OCTAHEDRON = 2,
    SHAPE_DODECAHEDRON = 3,
    SHAPE_CYLINDER = 4,
    SHAPE_CONE = 5,
    SHAPE_BONE = 6,
    SHAPE_POLYGON = 7,
    SHAPE_POLYGON_VOLUME = 8,
    SHAPE_CUSTOM = 9,
};

constexpr int TRACE_MAX_VERTICES = 32;
constexpr int TRACE_MAX_EDGES = 32;
constexpr int TRACE_MAX_POLYGONS = 16;
constexpr int TRACE_MAX_POLYGON_EDGES = 16;

// Edge numbers are 1-based; a polygon walks edge e forwards as +e and backwards as -e.
struct hxTraceModelEdge {
    int32_t v[2];
    hxVec3 normal;
};

struct hxTraceModelPoly {
    hxVec3 normal;  // outward; normal * p - dist > 0 is outside
    float dist;
    hxBounds bounds;
    int32_t numEdges;
    int32_t edges[TRACE_MAX_POLYGON_EDGES];
};

// Integrals over one polygon's projection onto the plane of axes a and b.
struct hxProjectionIntegrals {
    float P1, Pa, Pb, Paa, Pab, Pbb, Paaa, Paab, Pabb, Pbbb;
};

// The same integrals over the polygon itself (c the projection axis).
struct hxPolygonIntegrals {
    float Fa, Fb, Fc, Faa, Fbb, Fcc, Faaa, Fbbb, Fccc, Faab, Fbbc, Fcca;
};

struct hxVolumeIntegrals {
    float T0;
    hxVec3 T1;
    hxVec3 T2;
    hxVec3 TP;
};

// Saved raw in save games: every byte, the slots beyond the counts and the padding included,
// is part of the record, so the constructor zeroes all of them.
class hxTraceModel {
public:
    hxTraceModelShape type = SHAPE_INVALID;
    int32_t numVerts = 0;
    hxVec3 verts[TRACE_MAX_VERTICES] = {};
    int32_t numEdges = 0;
    hxTraceModelEdge edges[TRACE_MAX_EDGES + 1] = {};
    int32_t numPolys = 0;
    hxTraceModelPoly polys[TRACE_MAX_POLYGONS] = {};
    hxVec3 offset = {};
    hxBounds bounds = {};
    bool isConvex = false;
    uint8_t padding[3] = {};

    hxTraceModel() = default;

    // Shape builders.
    void InitBox();
    void SetupBox(const hxBounds& boxBounds);
    void SetupBox(float size);
    void InitOctahedron();
    void SetupOctahedron(const hxBounds& octBounds);
    void SetupOctahedron(float size);
    void InitDodecahedron();
    void SetupDodecahedron(const hxBounds& dodBounds);
    void SetupDodecahedron(float size);
    void SetupCylinder(const hxBounds& cylBounds, int numSides, bool halfSideTurn);
    void SetupCylinder(float height, float width, int numSides);
    void SetupCone(const hxBounds& coneBounds, int numSides);
    void SetupCone(float height, float width, int numSides);
    void InitBone();
    void SetupBone(float length, float width);
    // Fewer than three points make no plane: the record is left unchanged with a warning.
    void SetupPolygon(const hxVec3* points, int count);
    void SetupPolygon(const hxWinding& w);

    // Record upkeep.
    int GenerateEdgeNormals();  // returns the number of sharp edges
    void ClearUnused();
    bool IsClosedSurface() const;
    void TestConvexity();
    bool VerifyPolygonPlanes() const;

    // Transforms and queries.
    void Translate(const hxVec3& translation);
    void Rotate(const hxMat3& rotation);
    void Shrink(float margin);
    bool Equals(const hxTraceModel& trm) const;
    bool operator==(const hxTraceModel& trm) const { return Equals(trm); }
    bool operator!=(const hxTraceModel& trm) const { return !Equals(trm); }
    float GetPolygonArea(int polyNum) const;
    int SilhouetteEdgesSeenFrom(const hxVec3& projectionOrigin, int silEdges[TRACE_MAX_EDGES]) const;
    int SilhouetteEdgesAlong(const hxVec3& projectionDir, int silEdges[TRACE_MAX_EDGES]) const;
    int OrderSilhouetteEdges(const int edgeIsSilEdge[TRACE_MAX_EDGES + 1], int silEdges[TRACE_MAX_EDGES]) const;

    // Mass properties.
    void VolumeFromPolygon(hxTraceModel& trm, float thickness) const;
    hxProjectionIntegrals ProjectionIntegrals(int polyNum, int a, int b) const;
    hxPolygonIntegrals PolygonIntegrals(int polyNum, int a, int b, int c) const;
    hxVolumeIntegrals VolumeIntegrals() const;
    void GetMassProperties(float density, float& mass, hxVec3& centerOfMass, hxMat3& inertiaTensor) const;

    // Start and end vertex of a signed edge number as a polygon walks it.
    int EdgeStart(int signedEdge) const { return signedEdge > 0 ? edges[signedEdge].v[0] : edges[-signedEdge].v[1]; }
    int EdgeEnd(int signedEdge) const { return signedEdge > 0 ? edges[signedEdge].v[1] : edges[-signedEdge].v[0]; }

private:
    void SetLoopPlane(hxTraceModelPoly& poly) const;
};

// The save format's layout, fixed whatever the build.
static_assert(sizeof(hxTraceModelEdge) == 20 && offsetof(hxTraceModelEdge, normal) == 8);
static_assert(sizeof(hxTraceModelPoly) == 108);
static_assert(offsetof(hxTraceModelPoly, dist) == 12 && offsetof(hxTraceModelPoly, bounds) == 16);
static_assert(offsetof(hxTraceModelPoly, numEdges) == 40 && offsetof(hxTraceModelPoly, edges) == 44);
static_assert(sizeof(hxTraceModel) == 2828);
static_assert(offsetof(hxTraceModel, numVerts) == 4 && offsetof(hxTraceModel, verts) == 8);
static_assert(offsetof(hxTraceModel, numEdges) == 392 && offsetof(hxTraceModel, edges) == 396);
static_assert(offsetof(hxTraceModel, numPolys) == 1056 && offsetof(hxTraceModel, polys) == 1060);
static_assert(offsetof(hxTraceModel, offset) == 2788 && offsetof(hxTraceModel, bounds) == 2800);
static_assert(offsetof(hxTraceModel, isConvex) == 2824 && offsetof(hxTraceModel, padding) == 2825);
static_assert(sizeof(bool) == 1);
