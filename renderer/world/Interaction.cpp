// Interactions: allocation from the world's pool, the two chains, the freeing of their surfaces, the
// light-facing and light-frustum cull data, and the memory report.
#include "renderer/world/Interaction.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/TriSurface.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Pairs one entity with one light and keeps what that pair needs for drawing: light surfaces,
// shadow volumes and cull data. Each pair sits on two doubly linked chains at once, the entity's
// and the light's, so either side can find and free it. Surfaces are built later than the pair
// itself, and numSurfaces is -1 until then. Cull data is filled on first request and kept until it
// is released, so it must be released before it can be computed anew. This counter covers the
// pairs of all worlds together.
int activeInteractions = 0;

// The least distance of the box's corners to the plane.
float BoundsMinDistance(const hxBounds& b, const hxPlane& p) {
    // Per axis the corner that lies furthest against the normal is taken, so one distance test
    // stands for all eight corners. A normal of (1, -1, 0) picks the low x, the high y and, as
    // zero counts as positive, the low z.
    const hxVec3 n = p.Normal();
    hxVec3 corner;
    for (int i = 0; i < 3; i++) corner[i] = n[i] >= 0.0f ? b[0][i] : b[1][i];
    return p.Distance(corner);
}

}  // namespace

// The order decides: the force flag is tested first, so a fog, blend or ambient light material
// that carries it still casts shadows, and it also beats the no-shadows flag.
bool hxMaterial::CastsShadows() const {
    if ((materialFlags & MATERIAL_FLAG_FORCE_SHADOWS) != 0) return true;
    if (fogLight || blendLight || ambientLight) return false;
    return (materialFlags & MATERIAL_FLAG_NO_SHADOWS) == 0;
}

// Takes a pair from the pool of the entity's world and puts it at the head of both chains. No
// search for an existing pair is made, so calling twice for the same entity and light links two.
hxInteraction* hxInteraction::AllocAndLink(hxRenderEntityLocal* entity, hxRenderLightLocal* light) {
    if (entity == nullptr || light == nullptr) hxLib::commonService->Error("hxInteraction::AllocAndLink: NULL parm");
    // Each world keeps its own pool, released with its map; an entity outside every world has none.
    auto* world = dynamic_cast<hxRenderWorldLocal*>(entity->world);
    if (world == nullptr) hxLib::commonService->Error("hxInteraction::AllocAndLink: entity %i has no world", entity->index);
    hxInteraction* inter = world->InteractionPool().Alloc();
    *inter = hxInteraction{};
    // Kept because UnlinkAndFree has to return the pair to this same world's pools.
    inter->world = world;
    activeInteractions++;
    inter->lightDef = light;
    inter->entityDef = entity;

    // The new head takes the old one as its next. The tail pointer changes only when the chain was
    // empty, since the first member is head and tail together.
    inter->lightNext = light->firstInteraction;
    inter->lightPrev = nullptr;
    light->firstInteraction = inter;
    if (inter->lightNext != nullptr) inter->lightNext->lightPrev = inter;
    else light->lastInteraction = inter;

    inter->entityNext = entity->firstInteraction;
    inter->entityPrev = nullptr;
    entity->firstInteraction = inter;
    if (inter->entityNext != nullptr) inter->entityNext->entityPrev = inter;
    else entity->lastInteraction = inter;
    return inter;
}

// Closes the gap in both chains, moving the owner's head or tail pointer where there is no
// neighbour. Call it only while linked: with null links the pair looks like the sole member, and a
// second call would empty the owner's chain. The entityDef and lightDef pointers stay set.
void hxInteraction::Unlink() {
    if (entityDef != nullptr) {
        if (entityPrev != nullptr) entityPrev->entityNext = entityNext;
        else entityDef->firstInteraction = entityNext;
        if (entityNext != nullptr) entityNext->entityPrev = entityPrev;
        else entityDef->lastInteraction = entityPrev;
    }
    entityNext = entityPrev = nullptr;
    if (lightDef != nullptr) {
        if (lightPrev != nullptr) lightPrev->lightNext = lightNext;
        else lightDef->firstInteraction = lightNext;
        if (lightNext != nullptr) lightNext->lightPrev = lightPrev;
        else lightDef->lastInteraction = lightPrev;
    }
    lightNext = lightPrev = nullptr;
}

// Returns the pair to the unbuilt state, numSurfaces -1, which differs from 0, a built pair
// without surfaces.
void hxInteraction::FreeSurfaces() {
    if (surfaces == nullptr) {
        numSurfaces = -1;
        return;
    }
    for (int i = 0; i < numSurfaces; i++) {
        hxSurfaceInteraction& s = surfaces[i];
        // LIGHT_TRIS_DEFERRED is a marker value and not an allocated surface, so it must not reach
        // the free function.
        if (s.lightTris != nullptr && s.lightTris != LIGHT_TRIS_DEFERRED) R_FreeStaticTriSurf(s.lightTris);
        s.lightTris = nullptr;
        // Without its entity the shadow may be shared with a model that is gone: leave it.
        if (s.shadowTris != nullptr && entityDef != nullptr) {
            R_FreeStaticTriSurf(s.shadowTris);
            s.shadowTris = nullptr;
        }
        R_ReleaseInteractionCullInfo(s.cullInfo);
    }
    R_StaticRelease(surfaces);
    surfaces = nullptr;
    numSurfaces = -1;
}

// Unlink leaves entityDef in place, and FreeSurfaces relies on that to free the shadow volumes
// too. The pair itself goes back to the pool last, after its final member has been read.
void hxInteraction::UnlinkAndFree() {
    Unlink();
    FreeSurfaces();
    // Back to the pools of the world it was taken from, which is the light's as well: a pair is
    // only ever made within one world.
    hxRenderWorldLocal* owner = world;
    for (hxAreaNumRef* ref = frustumAreas; ref != nullptr;) {
        // The next pointer is read before the node returns to its pool, as its contents can't be
        // relied on afterwards.
        hxAreaNumRef* next = ref->next;
        owner->AreaNumberPool().Free(ref);
        ref = next;
    }
    frustumAreas = nullptr;
    owner->InteractionPool().Free(this);
    activeInteractions--;
}

int hxInteraction::ActiveCount() { return activeInteractions; }

// The two arrays come from different allocators, facing from aligned_alloc and cullBits from
// R_StaticAlloc, so each needs its own release call. Both end up null, which lets the compute
// functions run again.
void R_ReleaseInteractionCullInfo(hxSurfaceCullInfo& info) {
    if (info.facing != nullptr) std::free(info.facing);
    info.facing = nullptr;
    if (info.cullBits != nullptr && info.cullBits != LIGHT_CULL_ALL_FRONT) R_StaticRelease(info.cullBits);
    info.cullBits = nullptr;
}

// Writes one byte per triangle, 1 when the light origin, moved into model space, lies on or in
// front of the triangle's plane. Existing data is kept even if the light or entity has moved
// since.
void R_ComputeInteractionFacing(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                const hxRenderLightLocal* light, hxSurfaceCullInfo& info) {
    if (info.facing != nullptr) return;
    hxVec3 localLight;
    R_WorldPointToModel(entity->modelMatrix, light->globalLightOrigin, localLight);
    const int numFaces = tri->numIndexes / 3;
    if (tri->triPlanes == nullptr || !tri->planesValid) R_DeriveSurfacePlanes(tri);
    // Room for one extra entry, rounded up to a multiple of 16 as aligned_alloc expects: 20 faces
    // need 21 bytes and get 32.
    const size_t bytes = (static_cast<size_t>(numFaces) + 1 + 15) & ~size_t(15);
    info.facing = static_cast<uint8_t*>(std::aligned_alloc(16, bytes));
    for (int t = 0; t < numFaces; t++) {
        info.facing[t] = tri->triPlanes != nullptr && tri->triPlanes[t].Distance(localLight) >= 0.0f ? 1 : 0;
    }
    // The extra entry past the last triangle always reads as facing.
    info.facing[numFaces] = 1;
}

// Builds a six-bit mask per vertex, bit i set when the vertex is less than LIGHT_CLIP_EPSILON in
// front of light plane i. The bounding box is tested first, so planes the whole box clears cost no
// vertex work.
void R_ComputeInteractionCullBits(const hxRenderEntityLocal* entity, const hxTriangleSurface* tri,
                                  const hxRenderLightLocal* light, hxSurfaceCullInfo& info) {
    if (info.cullBits != nullptr) return;
    int frontBits = 0;
    for (int i = 0; i < 6; i++) {
        const hxPlane negated(-light->frustum[i].a, -light->frustum[i].b, -light->frustum[i].c, -light->frustum[i].d);
        R_WorldPlaneToModel(entity->modelMatrix, negated, info.localClipPlanes[i]);
        if (BoundsMinDistance(tri->bounds, info.localClipPlanes[i]) >= LIGHT_CLIP_EPSILON) frontBits |= 1 << i;
    }
    // 63 is all six bits. The marker replaces an array of zeros, and the six local planes are
    // already stored by then.
    if (frontBits == 63) {
        info.cullBits = LIGHT_CULL_ALL_FRONT;
        return;
    }
    const int numVerts = tri->numVerts > 0 ? tri->numVerts : 0;
    // At least one byte is requested, so a surface without vertices still gets an array.
    info.cullBits = static_cast<uint8_t*>(R_StaticAlloc(numVerts > 0 ? numVerts : 1));
    std::memset(info.cullBits, 0, static_cast<size_t>(numVerts > 0 ? numVerts : 1));
    for (int i = 0; i < 6; i++) {
        // With frontBits at 61 only plane 1 is left to test, and a vertex failing it gets the
        // value 2.
        if ((frontBits & (1 << i)) != 0) continue;
        const hxPlane& plane = info.localClipPlanes[i];
        for (int v = 0; v < numVerts; v++) {
            const hxVec3 p = tri->skinnedPositions != nullptr ? hxVec3(tri->skinnedPositions[v].x, tri->skinnedPositions[v].y, tri->skinnedPositions[v].z) : tri->verts[v].position;
            if (plane.Distance(p) < LIGHT_CLIP_EPSILON) info.cullBits[v] |= static_cast<uint8_t>(1 << i);
        }
    }
}

// An unbuilt pair has numSurfaces -1, so the loop does not run and it counts as 0 bytes.
int R_InteractionMemoryBytes(const hxInteraction* inter) {
    int total = 0;
    for (int i = 0; i < inter->numSurfaces; i++) {
        total += R_SurfaceMemoryBytes(inter->surfaces[i].lightTris);
        total += R_SurfaceMemoryBytes(inter->surfaces[i].shadowTris);
    }
    return total;
}

// Returns the shadow volume for one surface of the pair, making it on first use and reusing it
// while the source surface stays the same. The result stays owned by the pair and may be null.
hxTriangleSurface* R_InteractionShadowVolume(hxInteraction* inter, int surfaceNum, int numSurfaces,
                                             hxTriangleSurface* tri) {
    if (inter == nullptr || tri == nullptr || surfaceNum < 0 || surfaceNum >= numSurfaces) return nullptr;
    hxRenderEntityLocal* def = inter->entityDef;
    const bool dynamic = def->dynamicModel != nullptr;
    // A fresh pair always enters here, as -1 never equals a valid count. A dynamic model also
    // drops all its surfaces whenever its frame count has moved on.
    if (inter->numSurfaces != numSurfaces ||
        (dynamic && inter->dynamicModelFrameCount != def->dynamicModelFrameCount)) {
        inter->FreeSurfaces();
        inter->surfaces = static_cast<hxSurfaceInteraction*>(
            R_StaticAlloc(numSurfaces * static_cast<int>(sizeof(hxSurfaceInteraction))));
        // The storage is raw, so each element is constructed in place before its pointers are
        // read.
        for (int i = 0; i < numSurfaces; i++) new (&inter->surfaces[i]) hxSurfaceInteraction();
        inter->numSurfaces = numSurfaces;
        inter->dynamicModelFrameCount = def->dynamicModelFrameCount;
    }
    hxSurfaceInteraction& s = inter->surfaces[surfaceNum];
    // The surface the volume was made from: a volume of another one is stale.
    if (s.ambientTris == tri) return s.shadowTris;
    if (s.shadowTris != nullptr) R_FreeStaticTriSurf(s.shadowTris);
    // Facing and cull bits belong to the old surface, and the compute functions would keep them if
    // they were still set.
    R_ReleaseInteractionCullInfo(s.cullInfo);
    // Recorded before the build, so a null result is remembered as well and not retried for the
    // same surface.
    s.ambientTris = tri;
    // Made while the game runs: a dynamic shadow, so the turbo forms may take it.
    s.shadowTris = R_CreateShadowVolume(def, tri, inter->lightDef, 0, s.cullInfo);
    if (s.shadowTris != nullptr) tr.pc.c_createShadowVolumes++;
    return s.shadowTris;
}

// Each pass removes the current head from both chains, so the loop ends when the entity's chain is
// empty.
void R_FreeEntityInteractions(hxRenderEntityLocal* entity) {
    while (entity->firstInteraction != nullptr) entity->firstInteraction->UnlinkAndFree();
}

void R_FreeLightInteractions(hxRenderLightLocal* light) {
    while (light->firstInteraction != nullptr) light->firstInteraction->UnlinkAndFree();
}

// Walks the primary world by entity chain, which meets each pair once; following the light chains
// too would count it twice.
void R_ShowInteractionMemory() {
    const auto* world = dynamic_cast<const hxRenderWorldLocal*>(tr.primaryWorld);
    if (world == nullptr) return;
    int entities = 0, interactions = 0, bytes = 0, deferred = 0, empty = 0;
    int lightIndexes = 0, lightVerts = 0, lightSurfs = 0, shadowIndexes = 0, shadowVerts = 0, shadowSurfs = 0;
    for (int h = 0; h < world->EntityDefSlots(); h++) {
        const hxRenderEntityLocal* def = world->EntityDef(h);
        if (def == nullptr || def->firstInteraction == nullptr) continue;
        entities++;
        for (const hxInteraction* inter = def->firstInteraction; inter != nullptr; inter = inter->entityNext) {
            interactions++;
            bytes += R_InteractionMemoryBytes(inter);
            if (inter->numSurfaces == -1) deferred++;
            if (inter->numSurfaces == 0) empty++;
            for (int i = 0; i < inter->numSurfaces; i++) {
                const hxSurfaceInteraction& s = inter->surfaces[i];
                if (s.lightTris != nullptr && s.lightTris != LIGHT_TRIS_DEFERRED) {
                    lightIndexes += s.lightTris->numIndexes;
                    lightVerts += s.lightTris->numVerts;
                    lightSurfs++;
                }
                if (s.shadowTris != nullptr) {
                    shadowIndexes += s.shadowTris->numIndexes;
                    shadowVerts += s.shadowTris->numVerts;
                    shadowSurfs++;
                }
            }
        }
    }
    // The size is cut to whole kilobytes, so 2047 bytes print as 1k.
    hxLib::commonService->Printf("%i entities with %i total interactions totalling %ik\n", entities, interactions, bytes / 1024);
    hxLib::commonService->Printf("%i deferred interactions, %i empty interactions\n", deferred, empty);
    hxLib::commonService->Printf("%5i indexes %5i verts in %5i light tris\n", lightIndexes, lightVerts, lightSurfs);
    hxLib::commonService->Printf("%5i indexes %5i verts in %5i shadow tris\n", shadowIndexes, shadowVerts, shadowSurfs);
}
