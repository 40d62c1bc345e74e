// hxRenderModelDecal: one link of an entity's decal chain, a small fixed-capacity triangle
// surface of marks projected onto the entity's model, with per-vertex depth fades and per-index
// start times; and hxDecalProjection, the volume a decal is projected through.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "renderer/world/TriSurface.h"

#include <cstdint>

class hxFixedWinding;
class hxMaterial;
class hxRenderModel;
class hxWinding;

// The decal facing limit of materials that give none.
constexpr float DEFAULT_DECAL_FACING_LIMIT = 0.1f;

struct hxDecalProjection {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxBounds bounds;
    hxPlane clipPlanes[6]{};
    hxPlane fadePlanes[2]{};
    hxPlane texturePlanes[2]{};
    const hxMaterial* material = nullptr;
    bool parallel = false;
    float fadeDepth = 0.0f;
    int32_t startTime = 0;
    float facingLimit = DEFAULT_DECAL_FACING_LIMIT;
    bool force = false;
};

class hxRenderModelDecal {
public:
    static constexpr int MAX_DECAL_VERTS = 40;
    static constexpr int MAX_DECAL_INDEXES = 60;

    static hxRenderModelDecal* NewDecal();
    static void FreeDecal(hxRenderModelDecal* decal);
    // False (with a message) unless the winding has four points; also false for a winding whose
    // texture coordinates span no area, which would give infinite texture planes.
    static bool CreateProjectionInfo(hxDecalProjection& info, const hxFixedWinding& winding, const hxVec3& origin,
                                     bool parallel, float fadeDepth, const hxMaterial* material, int startTime);
    static void ProjectionToLocal(hxDecalProjection& local, const hxDecalProjection& world, const hxVec3& origin,
                                  const hxMat3& axis);
    // Live links, and windings appended, for the statistics.
    static int LiveDecals();
    static int DecalWindings();

    void AddDecal(const hxRenderModel* model, const hxDecalProjection& local);
    // Projects triangles given by indexes into positions (planes, when given, one per triangle).
    void AddTriangles(const hxVec3* positions, const int32_t* indexes, int numIndexes, const hxPlane* planes,
                      const hxDecalProjection& local);
    void AddFadeSplitWinding(const hxWinding& winding, const hxDecalProjection& local);
    void AppendWinding(const hxWinding& winding, const hxDecalProjection& local);

    const hxMaterial* material = nullptr;
    hxTriangleSurface geometry{};
    hxDrawVert verts[MAX_DECAL_VERTS];
    float vertDepthFade[MAX_DECAL_VERTS] = {};
    int32_t indexes[MAX_DECAL_INDEXES] = {};
    float indexStartTime[MAX_DECAL_INDEXES] = {};
    float vertExtra[MAX_DECAL_VERTS] = {};
    hxRenderModelDecal* nextDecal = nullptr;

private:
    hxRenderModelDecal() = default;
};
