// The collision model's own records: vertices, edges, polygons, brushes and the axial node tree
// of hxCollisionModelLocal, the working record of a query, and the manager hxCollisionModelManagerLocal.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/geometry/Plane.h"
#include "baselib/geometry/TraceModel.h"
#include "baselib/geometry/Winding.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

class hxFile;
class hxLexer;
class hxMapBrush;
class hxMapPatch;
class hxSurface_Patch;

// Record sizes of the 32-bit design, which the memory figures and statistics are given in.
constexpr int CM_VERTEX_BYTES = 24;
constexpr int CM_EDGE_BYTES = 36;
constexpr int CM_POLYGON_BYTES = 88;
constexpr int CM_POLYGON_EDGE_BYTES = 4;
constexpr int CM_BRUSH_BYTES = 48;
constexpr int CM_BRUSH_PLANE_BYTES = 16;
constexpr int CM_NODE_BYTES = 28;
constexpr int CM_POLYGON_REF_BYTES = 8;
constexpr int CM_BRUSH_REF_BYTES = 8;

constexpr int CM_MAX_POLYGON_EDGES = 64;
constexpr int CM_MAX_WINDING_LIST = 128;
constexpr int CM_MAX_CHOP_PLANES = 64;
constexpr float CM_CLIP_EPSILON = 0.25f;
constexpr float CM_BOX_EPSILON = 1.0f;
constexpr float CM_MAX_TRACE_LENGTH_SQR = 16777216.0f;   // 4096 units

struct hxCollisionVertex {
    int visitStamp;
    hxVec3 position;
    uint32_t sideBits;
    uint32_t sideBitsSet;
};

struct hxCollisionEdge {
    int visitStamp;
    uint16_t internal;   // between two polygons that make no convex corner: never hit as an edge
    uint16_t useCount;
    uint32_t sideBits;
    uint32_t sideBitsSet;
    int vertexIndex[2];
    hxVec3 normal;       // points out of the model; zero until computed
};

struct hxCollisionPolygon {
    hxBounds bounds;
    hxVec2 texCoords[3];   // (s, t) at the bounds' min, max and min-with-longest-axis-from-max
    int visitStamp;
    int contents;
    const hxMaterial* material;
    int primitiveIndex;
    hxPlane plane;
    int numEdges;
    int* edges;   // signed; corners run counter-clockwise seen from the front
};

struct hxCollisionBrush {
    hxBounds bounds;
    int visitStamp;
    int contents;
    const hxMaterial* material;
    int primitiveIndex;
    int numPlanes;
    hxPlane* planes;   // the brush lies behind all of them
};

struct hxCollisionPolygonRef {
    hxCollisionPolygon* p;
    hxCollisionPolygonRef* next;
};

struct hxCollisionBrushRef {
    hxCollisionBrush* b;
    hxCollisionBrushRef* next;
};

struct hxCollisionNode {
    int splitAxis;   // -1 for a leaf
    float splitValue;
    hxCollisionPolygonRef* polygons;
    hxCollisionBrushRef* brushes;
    hxCollisionNode* parent;
    hxCollisionNode* children[2];   // [0] at or above splitValue, [1] at or below
};

// Items come from blocks of a size the caller names; freed items go back to a free list.
template <typename T>
class hxCMBlockList {
public:
    T* Alloc(int blockSize) {
        if (freeItems.empty()) {
            blocks.emplace_back(new T[blockSize]);
            for (int i = blockSize - 1; i >= 0; i--) freeItems.push_back(&blocks.back()[i]);
        }
        T* item = freeItems.back();
        freeItems.pop_back();
        return item;
    }
    void Free(T* item) { freeItems.push_back(item); }
    void Clear() {
        blocks.clear();
        freeItems.clear();
    }
    int NumBlocks() const { return static_cast<int>(blocks.size()); }

private:
    std::vector<std::unique_ptr<T[]>> blocks;
    std::vector<T*> freeItems;
};

class hxCollisionModelLocal final : public hxCollisionModel {
public:
    hxStr name;
    int refCount = 0;
    int sourceStamp = -1;   // map CRC, render-model time stamp, checked file CRC; -1 built at run time
    hxBounds bounds;
    int contents = 0;
    bool isTraceModel = false;
    bool convexHull = false;

    int vertexCapacity = 0;
    int numVertices = 0;
    hxCollisionVertex* vertices = nullptr;
    int edgeCapacity = 0;
    int numEdges = 0;
    hxCollisionEdge* edges = nullptr;
    int polygonEdgeCapacity = 0;
    int numPolygonEdges = 0;
    int* polygonEdges = nullptr;
    int polygonCapacity = 0;
    int numPolygons = 0;
    hxCollisionPolygon* polygons = nullptr;
    int brushPlaneCapacity = 0;
    int numBrushPlanes = 0;
    hxPlane* brushPlanes = nullptr;
    int brushCapacity = 0;
    int numBrushes = 0;
    hxCollisionBrush* brushes = nullptr;

    int nodeCount = 0;
    hxCollisionNode* root = nullptr;
    // The polygon the last bounds check of a translation found near, asked first by the next: a
    // figure on the floor meets the same one step after step. Cleared with the tree.
    const hxCollisionPolygon* nearPolygonHint = nullptr;
    hxCMBlockList<hxCollisionNode> nodeBlocks;
    hxCMBlockList<hxCollisionPolygonRef> polygonRefBlocks;
    hxCMBlockList<hxCollisionBrushRef> brushRefBlocks;

    int numPrimitives = 0;
    int brushRefCount = 0;
    int polygonRefCount = 0;
    int internalEdgeCount = 0;
    int sharpEdgeCount = 0;
    int removedPolygonCount = 0;
    int mergedPolygonCount = 0;
    int memoryBytes = 0;

    hxCollisionModelLocal();
    ~hxCollisionModelLocal() override;

    const char* GetName() const override { return name.Text(); }
    bool GetBounds(hxBounds& out) const override;
    bool GetContents(int& out) const override;
    bool GetModelVertex(int vertexIndex, hxVec3& point) const override;
    bool GetModelEdge(int edgeNum, hxVec3& start, hxVec3& end) const override;
    bool GetModelPolygon(int polygonNum, hxFixedWinding& winding) const override;

    // Vertex at which a signed edge starts and ends as a polygon walks it.
    int EdgeStart(int edgeNum) const { return edgeNum > 0 ? edges[edgeNum].vertexIndex[0] : edges[-edgeNum].vertexIndex[1]; }
    int EdgeEnd(int edgeNum) const { return edgeNum > 0 ? edges[edgeNum].vertexIndex[1] : edges[-edgeNum].vertexIndex[0]; }
    bool PolygonInArray(const hxCollisionPolygon* p) const { return p >= polygons && p < polygons + polygonCapacity; }
    bool BrushInArray(const hxCollisionBrush* b) const { return b >= brushes && b < brushes + brushCapacity; }

    // Frees every record and resets the counters, keeping the name.
    void FreeData();
    void ComputeMemory();

    hxCollisionNode* AllocNode(int blockSize);
    hxCollisionPolygonRef* AllocPolygonRef() { return polygonRefBlocks.Alloc(numPolygons < 8 ? 8 : 256); }
    hxCollisionBrushRef* AllocBrushRef() { return brushRefBlocks.Alloc(numBrushes < 8 ? 8 : 256); }
    void GrowVertices();
    void GrowEdges();
};

// Plücker coordinates of a directed line.
// Up to four trm vertices' coordinates, one vertex a lane, for set-up loops worked four at a time.
// Lanes past count are zero: a short last group computes on nothing beyond the vertices given,
// which could raise an enabled floating-point exception the one-at-a-time loop never did.
// The largest and least of four lanes, as the scalar max and min take them; only for values
// whose largest or least is one float (no zeros of both signs).
[[gnu::always_inline]] inline float CMFoldMax(__m128 v) {
    const __m128 half = _mm_max_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_max_ss(half, _mm_shuffle_ps(half, half, 1)));
}
[[gnu::always_inline]] inline float CMFoldMin(__m128 v) {
    const __m128 half = _mm_min_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_min_ss(half, _mm_shuffle_ps(half, half, 1)));
}

[[gnu::always_inline]] inline void CMVertexLanes(const hxVec3* v, int count, __m128& x, __m128& y, __m128& z) {
    if (count >= 4) {
        x = _mm_setr_ps(v[0].x, v[1].x, v[2].x, v[3].x);
        y = _mm_setr_ps(v[0].y, v[1].y, v[2].y, v[3].y);
        z = _mm_setr_ps(v[0].z, v[1].z, v[2].z, v[3].z);
        return;
    }
    alignas(16) float lanes[3][4] = {};
    for (int j = 0; j < count; j++) {
        lanes[0][j] = v[j].x;
        lanes[1][j] = v[j].y;
        lanes[2][j] = v[j].z;
    }
    x = _mm_load_ps(lanes[0]);
    y = _mm_load_ps(lanes[1]);
    z = _mm_load_ps(lanes[2]);
}

struct hxPluecker {
    float p[6];

    void FromLine(const hxVec3& a, const hxVec3& b) {
        p[0] = a.x * b.y - b.x * a.y;
        p[1] = a.x * b.z - b.x * a.z;
        p[2] = a.x - b.x;
        p[3] = a.y * b.z - b.y * a.z;
        p[4] = a.z - b.z;
        p[5] = b.y - a.y;
    }
    void FromRay(const hxVec3& s, const hxVec3& d) {
        p[0] = s.x * d.y - s.y * d.x;
        p[1] = s.x * d.z - s.z * d.x;
        p[2] = -d.x;
        p[3] = s.y * d.z - s.z * d.y;
        p[4] = -d.z;
        p[5] = d.y;
    }
    float PermutedInnerProduct(const hxPluecker& b) const {
        return p[0] * b.p[4] + p[1] * b.p[5] + p[2] * b.p[3] + p[4] * b.p[0] + p[5] * b.p[1] + p[3] * b.p[2];
    }
    float operator[](int i) const { return p[i]; }
    float& operator[](int i) { return p[i]; }
};

// hxBounds::PlaneSide and PlaneDistance with the same arithmetic, inline: the feature tests ask
// them of every polygon and swept feature they meet.
inline void CMPlaneSpan(const hxBounds& bounds, const hxPlane& plane, float& d1, float& d2) {
    const hxVec3 center = (bounds[0] + bounds[1]) * 0.5f;
    d1 = plane.Distance(center);
    d2 = std::fabs((bounds[1].x - center.x) * plane.a) + std::fabs((bounds[1].y - center.y) * plane.b) +
         std::fabs((bounds[1].z - center.z) * plane.c);
}

inline int CMBoundsPlaneSide(const hxBounds& bounds, const hxPlane& plane, float epsilon) {
    float d1, d2;
    CMPlaneSpan(bounds, plane, d1, d2);
    if (d1 - d2 > epsilon) return PLANESIDE_FRONT;
    if (d1 + d2 < -epsilon) return PLANESIDE_BACK;
    return PLANESIDE_CROSS;
}

// Whether the segment's box and the bounds are apart on some axis: the edge tests pass over a
// model edge so far from the sweep.
inline bool CMSegmentMissesBounds(const hxVec3& a, const hxVec3& b, const hxBounds& bounds) {
    for (int k = 0; k < 3; k++) {
        if (std::max(a[k], b[k]) < bounds[0][k] || std::min(a[k], b[k]) > bounds[1][k]) return true;
    }
    return false;
}

inline float CMBoundsPlaneDistance(const hxBounds& bounds, const hxPlane& plane) {
    float d1, d2;
    CMPlaneSpan(bounds, plane, d1, d2);
    if (d1 - d2 > 0.0f) return d1 - d2;
    if (d1 + d2 < 0.0f) return d1 + d2;
    return 0.0f;
}

// Side 1 when the permuted inner product is negative.
inline uint32_t hxPlueckerSide(float product) { return std::signbit(product) ? 1u : 0u; }

struct hxTraceWorkVertex {
    hxVec3 p;
    int used;
    hxVec3 endPos;
    hxPluecker line;
    hxVec3 axisPoint;
    hxBounds arcBounds;
};

struct hxTraceWorkEdge {
    uint16_t used;
    uint16_t sideBit;
    hxVec3 moveCross;
    int vertexIndex[2];
    hxPluecker line;
    hxBounds arcBounds;
};

struct hxTraceWorkPolygon {
    hxPlane plane;
    int used;
    int numEdges;
    int edges[TRACE_MAX_POLYGON_EDGES];
    hxBounds arcBounds;
};

// The trace model's topology a work's set-up last wrote its topology records from (edge ends,
// polygon loops and, for a translation, which features lead): a trm with the same finds them
// written. Compared by content, as callers keep no count of changes to a trm; only the edge ends
// and loops are kept, as the records are made of nothing else, so boxes of other sizes (a
// figure's bodies one after another) find them too.
struct hxTrmTopologyMemo {
    bool valid = false;
    int numVerts = 0;
    int numEdges = 0;
    int numPolys = 0;
    bool isConvex = false;
    int32_t edgeEnds[TRACE_MAX_EDGES + 1][2];
    // Each polygon's edge count as the trm gives it, then its edge slots; only the first ones,
    // as many as the records take, are compared.
    int32_t loopCounts[TRACE_MAX_POLYGONS];
    int32_t loops[TRACE_MAX_POLYGONS][TRACE_MAX_POLYGON_EDGES];

    static int LoopLength(int32_t count) { return std::clamp(count, 0, TRACE_MAX_POLYGON_EDGES); }

    // Counts as the set-up clamped them.
    bool Matches(const hxTraceModel* trm, int nv, int ne, int np) const {
        if (!valid || nv != numVerts || ne != numEdges || np != numPolys || trm->isConvex != isConvex) return false;
        // Differences gathered without a branch an element, an edge's two ends and four loop
        // entries at a time: the topology nearly always matches.
        uint64_t differ = 0;
        for (int i = 1; i <= ne; i++) {
            uint64_t kept, given;
            std::memcpy(&kept, edgeEnds[i], sizeof(kept));
            std::memcpy(&given, trm->edges[i].v, sizeof(given));
            differ |= kept ^ given;
        }
        const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
        __m128i loopDiffer = _mm_setzero_si128();
        for (int i = 0; i < np; i++) {
            const hxTraceModelPoly& poly = trm->polys[i];
            if (loopCounts[i] != poly.numEdges) return false;
            const int length = LoopLength(poly.numEdges);
            for (int j = 0; j < length; j += 4) {
                const __m128i apart = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&loops[i][j])),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(&poly.edges[j])));
                // Entries past the loop's length are not its.
                const __m128i inLoop = _mm_cmpgt_epi32(_mm_set1_epi32(length - j), laneIndex);
                loopDiffer = _mm_or_si128(loopDiffer, _mm_and_si128(apart, inLoop));
            }
        }
        return differ == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(loopDiffer, _mm_setzero_si128())) == 0xffff;
    }
    void Keep(const hxTraceModel* trm, int nv, int ne, int np) {
        valid = true;
        numVerts = nv;
        numEdges = ne;
        numPolys = np;
        isConvex = trm->isConvex;
        for (int i = 1; i <= ne; i++) {
            edgeEnds[i][0] = trm->edges[i].v[0];
            edgeEnds[i][1] = trm->edges[i].v[1];
        }
        // Every slot of a loop, so that the comparison's four-entry groups read only set values.
        for (int i = 0; i < np; i++) {
            const hxTraceModelPoly& poly = trm->polys[i];
            loopCounts[i] = poly.numEdges;
            std::memcpy(loops[i], poly.edges, sizeof(loops[i]));
        }
    }
};

struct hxTraceWork {
    hxTraceWorkVertex vertices[TRACE_MAX_VERTICES];
    // The translation's trm vertices' start points a coordinate a row, as its set-up works them
    // four at a time: a polygon's test takes the vertices' plane fractions four at a time from
    // them and the move.
    alignas(16) float vertexLanes[3][TRACE_MAX_VERTICES];
    // The rotation's trm vertices' arc bounds (rows 0-2 the low corner, 3-5 the high) a
    // coordinate a row, as its set-up works them: a polygon's test passes over the vertices
    // whose arcs miss it four at a time.
    alignas(16) float arcLanes[6][TRACE_MAX_VERTICES];
    // The rotation's trm vertices' start points (rows 0-2), end points (3-5) and feet on the
    // axis (6-8) as its set-up works them, with bit i of turnMoves for a vertex that moves: the
    // vertex records are written from them for the first test that reads one.
    alignas(16) float turnLanes[9][TRACE_MAX_VERTICES];
    uint32_t turnMoves;
    hxTraceWorkEdge edges[TRACE_MAX_EDGES + 1];
    hxTraceWorkPolygon polys[TRACE_MAX_POLYGONS];
    int numVerts;
    int numEdges;
    int numPolys;
    hxVec3 start;
    hxVec3 end;
    hxVec3 dir;
    hxBounds bounds;
    hxBounds size;
    hxVec3 extents;
    int contents;
    hxCollisionModelLocal* model;
    hxPlane guidePlane1;
    hxPlane guidePlane2;
    float guideReach1;
    float guideReach2;
    // How far every trace-model vertex a leading edge ends at lies from the guide planes, with
    // the box margin; a negative value when an edge ends at a vertex the model does not have.
    float edgeReach1;
    float edgeReach2;
    hxVec3 origin;
    hxVec3 axis;
    hxMat3 matrix;
    float angle;
    float bestTan;
    float radius;
    float maxError;
    hxRotation reverseRotation;
    bool rotation;
    bool pointSweep;
    bool placeTest;
    bool convexTrm;
    bool axisThroughTrm;
    bool collecting;
    bool stopNow;
    // The rotation's axisThroughTrm is worked out (it waits for a feature behind a polygon).
    bool axisThroughTrmKnown;
    // The edge lines are worked out, with the translation's planes (they wait for a polygon
    // that needs them).
    bool edgeLinesReady;
    // The translation's or rotation's vertex records are written from its lanes (they wait for
    // a polygon that needs them, as the edge lines do).
    bool vertexRecordsReady = false;
    // The translation's vertex records written so far, a bit each: a polygon's vertex test
    // writes only those of the vertices that reach its plane.
    uint32_t vertexRecordsMade = 0;
    // The translation's guide planes and reaches and its vertices' end points are worked out
    // (they wait for a polygon that needs them, as the edge lines do).
    bool guidesReady = false;
    // The rotation's frame about its axis is worked out (it waits for a polygon's tests).
    bool frameReady = false;
    const hxTraceModel* trm;
    // The rotation's trm polygons' bounds are worked out (they wait for a model vertex).
    bool polyBoundsReady;
    // The rotation's trm edges' used marks and arc bounds are worked out (they wait for an edge
    // test or the polygons' bounds).
    bool edgeBoundsReady = false;
    // The rotation's trm polygons' planes are worked out (they wait for a model vertex or the
    // axis test), from the trm's axis in the model's space and, for a piece that starts part of
    // the way round, the start turn.
    bool polyPlanesReady;
    bool planesTurn;
    hxMat3 planeAxis;
    hxMat3 planeTurn;
    hxTrace trace;
    hxContactInfo* contacts;
    int maxContacts;
    int numContacts;
    hxPluecker edgeLineCache[CM_MAX_POLYGON_EDGES];
    hxPluecker vertexRayCache[CM_MAX_POLYGON_EDGES + 1];
    // What the edge and polygon records' topology came from; only the work's own set-up writes
    // that topology.
    hxTrmTopologyMemo topology;
    // The translation's leading polygons (a bit each) the records were written for, the leading
    // vertices and edges, and whether a leading edge ends at a vertex the trm does not have.
    uint32_t memoLeadingPolys = 0;
    uint32_t memoLeadingVerts = 0;
    uint64_t memoLeadingEdges = 0;
    bool memoEdgeOutside = false;
    // The rotation's edges in the order of their first place in the polygons' loops, their ends
    // (a bit each), and whether one ends at a vertex the trm does not have.
    int memoNumMergeOrder = 0;
    uint8_t memoMergeOrder[TRACE_MAX_EDGES];
    uint32_t memoMergeVerts = 0;
    bool memoMergeOutside = false;

    // The polygon's edge lines into edgeLineCache, edge by edge.
    void CacheEdgeLines(const hxCollisionModelLocal* model, const hxCollisionPolygon* poly) {
        const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
        for (int i = 0; i < n; i++) {
            const hxCollisionEdge& e = model->edges[std::abs(poly->edges[i])];
            edgeLineCache[i].FromLine(model->vertices[e.vertexIndex[0]].position,
                                      model->vertices[e.vertexIndex[1]].position);
        }
    }
};

struct hxCollisionProcNode {
    hxPlane plane;
    int children[2];   // above 0 a node, 0 the solid void, below 0 an area
};

// A list of windings being cut against the brushes of a model.
struct hxCMWindingList {
    int numWindings = 0;
    hxFixedWinding w[CM_MAX_WINDING_LIST];
    hxBounds bounds;
    hxVec3 origin;
    float radius = 0.0f;
    hxVec3 normal;
    int contents = 0;
    int primitiveNum = 0;
};

class hxCollisionModelManagerLocal final : public hxCollisionModelManager {
public:
    hxCollisionModelManagerLocal();
    ~hxCollisionModelManagerLocal() override;

    void Init() override;
    void Shutdown() override;
    void LoadMap(const hxMapFile* mapFile, bool forceReload) override;
    void FreeMap(const char* mapName) override;
    hxCollisionModelHandle LoadModel(const char* mapName, const char* modelName) override;
    hxCollisionModelHandle LoadModel(hxRenderModel* renderModel, const char* modelName) override;
    void PreCacheModel(const char* mapName, const char* modelName) override;
    void ReleaseModel(hxCollisionModelHandle model) override;
    void PurgeModels() override;
    hxCollisionModelHandle ModelFromTraceModel(const char* mapName, const char* modelName, const hxTraceModel& trm,
                                               const hxMaterial* material) override;
    bool TrmFromModel(const char* mapName, const char* modelName, hxTraceModel& trm) override;
    int CompoundTrmFromModel(const char* mapName, const char* modelName, hxTraceModel* trms, int maxTrms) override;
    void Translation(hxTrace* results, const hxVec3& start, const hxVec3& end, const hxTraceModel* trm,
                     const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model, const hxVec3& modelOrigin,
                     const hxMat3& modelAxis) override;
    void TraceRotation(hxTrace* results, const hxVec3& start, const hxRotation& rotation, const hxTraceModel* trm,
                       const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                       const hxVec3& modelOrigin, const hxMat3& modelAxis) override;
    int ContentsInVolume(const hxVec3& start, const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                         hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) override;
    int ContactsInVolume(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& dir,
                         float depth, const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                         hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) override;
    void DebugOutput(const hxVec3& viewOrigin, const hxMat3& viewAxis) override;
    void DrawModel(hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis,
                   const hxVec3& viewOrigin, const hxMat3& viewAxis, float radius) override;
    void ListModels() override;
    void ModelInfo(int index) override;
    void WriteMemoryReport(hxMemInfo* report) override;
    bool IsLoaded() const override { return mapLoaded != 0; }
    bool WriteCollisionModelForMapEntity(const hxMapEntity* mapEnt, const char* fileName, bool testTraceModel) override;

    // ---- bookkeeping (CollisionModelData.cpp) ----
    int NumModels() const { return models.Num(); }
    hxCollisionModelLocal* ModelAt(int index) const { return models[index]; }
    hxCollisionModelLocal* FindModel(const char* name) const;
    // Reuses (freeing its data) or appends the model of that name.
    hxCollisionModelLocal* AllocModelNamed(const char* name);
    void ResetModel(hxCollisionModelLocal* model);
    void Clear();
    void NameForModel(const char* mapName, const char* modelName, hxStr& out) const;
    void FileNode(hxCollisionModelLocal* model, hxCollisionNode* node, hxCollisionPolygon* p);
    void FileNode(hxCollisionModelLocal* model, hxCollisionNode* node, hxCollisionBrush* b);
    void FileNodeRef(hxCollisionModelLocal* model, hxCollisionNode* node, hxCollisionPolygonRef* ref);
    void FileNodeRef(hxCollisionModelLocal* model, hxCollisionNode* node, hxCollisionBrushRef* ref);
    void FinishModelBounds(hxCollisionModelLocal* model);
    void PrintModelStats(const hxCollisionModelLocal* model) const;
    void SumModelStats(hxCollisionModelLocal& sum) const;
    hxCollisionPolygon* AllocPolygon(int numEdges);
    hxCollisionBrush* AllocBrush(int numPlanes);
    void FreePolygon(hxCollisionModelLocal* model, hxCollisionPolygon* p);
    // A long-running server passes 2^31 queries: the count wraps as unsigned does (a signed
    // overflow is undefined) and skips 0, the stamp of what was never visited.
    int NextVisitStamp() {
        visitStamp = static_cast<int>(static_cast<unsigned>(visitStamp) + 1u);
        if (visitStamp == 0) visitStamp = 1;
        return visitStamp;
    }

    // ---- building from primitives (CollisionBuild.cpp) ----
    void PrepareWorkLists();
    void ReleaseWorkLists();
    void ResetLookups(const hxBounds& hashBounds);
    int FindOrAddVertex(hxCollisionModelLocal* model, const hxVec3& point, bool& found);
    int FindOrAddEdge(hxCollisionModelLocal* model, const hxVec3& p, const hxVec3& q, int knownV1, bool& found);
    void CreatePolygon(hxCollisionModelLocal* model, const hxFixedWinding& w, const hxPlane& plane,
                       const hxMaterial* material, int primitiveNum);
    void PolygonFromWinding(hxCollisionModelLocal* model, const hxFixedWinding& w, const hxPlane& plane,
                            const hxMaterial* material, int primitiveNum);
    void ChopWindingListWithBrush(hxCMWindingList* list, hxCollisionBrush* b);
    void CutWindingsWithTreeBrushes(hxCMWindingList* list, hxCollisionNode* node);
    bool WindingOutsideProcTree(const hxFixedWinding& w, const hxPlane& plane, int contents);
    void AddCollisionBrush(hxCollisionModelLocal* model, const hxMapBrush* brush, int primitiveNum);
    void AddBrushSidePolygons(hxCollisionModelLocal* model, const hxMapBrush* brush, int primitiveNum);
    void AddPatch(hxCollisionModelLocal* model, const hxMapPatch* patch, int primitiveNum);
    void AddPatchPolygons(hxCollisionModelLocal* model, const hxSurface_Patch& mesh, const hxMaterial* material,
                          int primitiveNum);
    void EstimateCapacity(const hxMapEntity* entity, int& vertexCapacity, int& edgeCapacity) const;

    // ---- tree and finishing (CollisionTree.cpp) ----
    hxCollisionNode* BuildNodeTree(hxCollisionModelLocal* model, hxCollisionNode* node, const hxBounds& bounds);
    void CompleteModel(hxCollisionModelLocal* model, bool mergeAcrossPrimitives);
    void ComputeEdgeNormals(hxCollisionModelLocal* model);
    void ReleaseTree(hxCollisionModelLocal* model);

    // ---- maps (CollisionLoad.cpp) ----
    hxCollisionModelLocal* BuildEntityModel(const hxMapFile* mapFile, const hxMapEntity* entity, int entityIndex);
    bool LoadProcBSP(const char* name, uint32_t crc);
    void FreeProcNodes();
    hxCollisionModelLocal* BuildRenderModel(hxRenderModel* renderModel, const char* name, bool generate);
    hxCollisionModelLocal* LoadedModel(const char* name);
    bool TrmFromModelLocal(const hxCollisionModelLocal* model, hxTraceModel& trm);
    int CompoundTrmFromModelLocal(const hxCollisionModelLocal* model, hxTraceModel* trms, int maxTrms);

    // ---- files (CollisionFile.cpp) ----
    void WriteCollisionModelsToFile(const char* name, uint32_t crc);
    void WriteModelBlock(hxFile* f, hxCollisionModelLocal* model);
    bool LoadCollisionModelFile(const char* name, uint32_t crc);

    // ---- queries (CollisionTrace.cpp, CollisionContents.cpp, CollisionRotate.cpp) ----
    void SweepModel(hxTraceWork* tw);
    void SweepNode(hxTraceWork* tw, const hxCollisionNode* node, float f1, float f2, const hxVec3& p1,
                   const hxVec3& p2);
    void SweepLeaf(hxTraceWork* tw, const hxCollisionNode* node);
    int ContentsFull(hxTrace* results, const hxVec3& start, const hxTraceModel* trm, const hxMat3& trmAxis,
                     int contentMask, hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    int ContentsAtWorldPoint(const hxVec3& point, const hxCollisionModelLocal* model, const hxVec3& modelOrigin,
                             const hxMat3& modelAxis) const;
    int ContentsAtPoint(const hxVec3& p, const hxCollisionModelLocal* model) const;

private:
    friend struct hxCMBuildAccess;
    bool TranslatePolygon(hxTraceWork* tw, hxCollisionPolygon* poly);
    bool RotatePolygon(hxTraceWork* tw, hxCollisionPolygon* poly);
    bool BrushPositionTest(hxTraceWork* tw, hxCollisionBrush* b);
    bool PolygonPositionTest(hxTraceWork* tw, hxCollisionPolygon* poly);
    void RotateUnder180(hxTrace* results, const hxVec3& rorg, const hxVec3& axis, float startAngle, float endAngle,
                        const hxVec3& start, const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                        hxCollisionModelLocal* model, const hxVec3& modelOrigin, const hxMat3& modelAxis);

    int mapLoaded = 0;
    hxList<hxCollisionModelLocal*> models;
    int visitStamp = 0;
    // Contact gathering of ContactsInVolume.
    bool getContacts = false;
    hxContactInfo* contacts = nullptr;
    int maxContacts = 0;
    int numContacts = 0;
    int numProcNodes = 0;
    hxCollisionProcNode* procNodes = nullptr;
    std::unique_ptr<hxCMWindingList> cutList;
    std::unique_ptr<hxCMWindingList> keptList;
    std::unique_ptr<hxCMWindingList> scratchList;
    std::unique_ptr<hxHashIndex> vertexLookup;
    std::unique_ptr<hxHashIndex> edgeLookup;
    hxBounds hashBounds;
};

// True when the bounds straddle the split of the node and of every node below it.
bool CMStraddlesEverySplit(const hxCollisionNode* node, const hxBounds& bounds);
void CMTexCoordReferencePoints(const hxBounds& b, hxVec3 points[3]);
bool CMTriangleWeights(const hxVec3& normal, const hxVec3& a, const hxVec3& b, const hxVec3& c, const hxVec3& p,
                       float weights[3]);

// Shared pieces of the queries.
bool CMIsRotated(const hxMat3& m);
// Fraction of from-to at which a point stops the margin short of the plane; 1 when it does not
// reach it. Inline: the vertex tests ask it for every vertex and polygon they meet.
inline float CMPlaneFraction(const hxPlane& plane, const hxVec3& from, const hxVec3& to) {
    const float d2 = plane.Distance(to);
    if (!(d2 < CM_CLIP_EPSILON)) return 1.0f;
    const float d1 = plane.Distance(from);
    if (d1 < 0.0f) return 1.0f;
    if (d1 <= d2) return 1.0f;
    return (d1 - CM_CLIP_EPSILON) / (d1 - d2);
}
void CMResetTrace(hxTraceWork* tw);
int CMPolygonIndex(const hxCollisionModelLocal* model, const hxCollisionPolygon* p);
void CMSetContactMaterialType(hxTraceWork* tw, const hxCollisionPolygon* p);

// The one manager behind collisionModelManager.
hxCollisionModelManagerLocal& CollisionModelManagerLocal();

// Walks that must touch every polygon or brush of a tree once.
template <typename F>
void hxCMForEachPolygon(const hxCollisionNode* node, int stamp, F&& f) {
    while (node != nullptr) {
        for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
            if (r->p->visitStamp == stamp) continue;
            r->p->visitStamp = stamp;
            f(r->p);
        }
        if (node->splitAxis == -1) break;
        hxCMForEachPolygon(node->children[0], stamp, f);
        node = node->children[1];
    }
}

template <typename F>
void hxCMForEachBrush(const hxCollisionNode* node, int stamp, F&& f) {
    while (node != nullptr) {
        for (hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
            if (r->b->visitStamp == stamp) continue;
            r->b->visitStamp = stamp;
            f(r->b);
        }
        if (node->splitAxis == -1) break;
        hxCMForEachBrush(node->children[0], stamp, f);
        node = node->children[1];
    }
}
