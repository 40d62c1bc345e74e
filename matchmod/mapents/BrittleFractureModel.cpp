// hxBrittleFracture's look: the visual update hands the render world a transform-free entity
// around the shards, and its model callback rebuilds the glass's own model from the shards and
// decals in world space, at most once per game time and only after a change.
#include "matchmod/mapents/BrittleFracture.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/simd/Simd.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>

namespace {

// Feeds the shards to the renderer in two halves. SubmitVisuals registers or updates the render
// entity and marks the snapshot dirty; ModelCallback finds the glass entity by number and has
// RebuildSnapshotModel fill one surface with glass and one with decals. Triangles are counted
// before anything is emitted, because each surface is allocated at a fixed size and EmitFan
// appends without checking for room. snapshotDirty and lastSnapshotTime are the state that joins
// the two halves.
uint8_t ColourByte(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
}

// A five-point winding gives 3 triangles; fewer than three points give 0. This must agree with the
// loop in EmitFan, since the surface sizes come from here.
int FanTriangles(const hxWinding& w) { return w.GetNumPoints() >= 3 ? w.GetNumPoints() - 2 : 0; }

// Filled once per shard and shared by its glass and its decals, which lie in the same plane; only
// backSides changes between the two.
struct hxFanStyle {
    const hxClipModel* clip;
    uint8_t colour[4];
    hxVec3 normal;
    hxVec3 tangents[2];
    bool backSides;
};

// Points 0, k - 1, k for every k, three vertices of their own each.
void EmitFan(hxTriangleSurface* tri, const hxWinding& w, const hxFanStyle& style) {
    for (int k = 2; k < w.GetNumPoints(); k++) {
        for (int corner : {0, k - 1, k}) {
            hxDrawVert& v = tri->verts[tri->numVerts++];
            v = hxDrawVert{};
            // Winding points are relative to the shard's centre, so the clip model's axis and
            // origin carry them into world space, and a falling shard takes its decals along.
            v.position = style.clip->origin + w[corner].ToVec3() * style.clip->axis;
            v.texCoords.Set(w[corner].s, w[corner].t);
            for (int c = 0; c < 4; c++) v.color[c] = style.colour[c];
            v.normal = style.normal;
            v.tangents[0] = style.tangents[0];
            v.tangents[1] = style.tangents[1];
        }
        const int n = tri->numVerts;
        tri->indexes[tri->numIndexes++] = n - 3;
        tri->indexes[tri->numIndexes++] = n - 2;
        tri->indexes[tri->numIndexes++] = n - 1;
        // The back triangle reuses the same three vertices with the first two swapped, which
        // reverses its facing without adding vertices.
        if (style.backSides) {
            tri->indexes[tri->numIndexes++] = n - 2;
            tri->indexes[tri->numIndexes++] = n - 3;
            tri->indexes[tri->numIndexes++] = n - 1;
        }
    }
}

hxTriangleSurface* NewSurface(int triangles, const hxMaterial* material) {
    const bool backSides = material != nullptr && material->ShouldCreateBackSides();
    // Three vertices per triangle, and twice the indexes when the material wants back sides,
    // matching what EmitFan writes.
    hxTriangleSurface* tri = renderModelManager->NewSurfaceTriangles(3 * triangles, (backSides ? 6 : 3) * triangles);
    if (tri != nullptr) {
        // EmitFan uses both counts as write positions, so they have to start at zero.
        tri->numVerts = 0;
        tri->numIndexes = 0;
    }
    return tri;
}

void FinishSurface(hxTriangleSurface* tri) {
    // EmitFan has already written normals and tangents to every vertex.
    tri->tangentsValid = 1;
    if (tri->numVerts > 0) {
        activeSIMD->MinMax(tri->bounds[0], tri->bounds[1], tri->verts, tri->numVerts);
    } else {
        tri->bounds.Zero();
    }
}

}  // namespace

float hxBrittleFracture::ShardFade(const hxGlassShard& shard, int now) {
    if (shard.releaseTime < 0) return 1.0f;
    const int since = now - shard.releaseTime;
    if (since <= FADE_START_MS) return 1.0f;
    // A shard released 3500 ms ago is 1500 ms into the 3000 ms fade and is drawn at 0.5.
    return std::max(0.0f, 1.0f - float(since - FADE_START_MS) / float(RELEASED_LIFE_MS - FADE_START_MS));
}

void hxBrittleFracture::SubmitVisuals() {
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    DisableThinking(TH_UPDATEVISUALS);
    renderEntity.bounds = shardBounds;
    // The vertices are already in world space, so any other origin or axis would move the glass
    // twice.
    renderEntity.origin.Zero();
    renderEntity.axis = hxMat3::IDENTITY;
    renderEntity.forceUpdate = true;
    if (gameLocal.renderWorld != nullptr) {
        if (modelDefHandle == -1) {
            modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
        } else {
            gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
        }
    }
    snapshotDirty = true;
}

bool hxBrittleFracture::ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view) {
    const int number = renderEntity != nullptr ? renderEntity->entityNum : -1;
    // The number is range-checked before it indexes the entity table, and the type is checked
    // before the cast below.
    hxEntity* entity = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (entity == nullptr || !entity->IsType(hxBrittleFracture::Type)) {
        gameLocal.Error("hxBrittleFracture::ModelCallback: callback with NULL game entity");
        return false;
    }
    return static_cast<hxBrittleFracture*>(entity)->RebuildSnapshotModel(renderEntity, view);
}

bool hxBrittleFracture::RebuildSnapshotModel(hxRenderEntityParms* parms, const hxRenderViewParms* view) {
    const int now = gameLocal.gameTime;
    // A change made after this game time's rebuild leaves snapshotDirty set, so it is picked up at
    // a later game time.
    if (view == nullptr || lastSnapshotTime == now || !snapshotDirty || snapshotModel == nullptr) return false;
    lastSnapshotTime = now;
    snapshotDirty = false;

    int glassTriangles = 0;
    int decalTriangles = 0;
    for (int i1 = 0; i1 < shardList.Num(); i1++) {
        const hxGlassShard* shard = shardList[i1];
        // Shards without a clip model are counted here but skipped when emitting, so the surfaces
        // can be larger than needed but never too small.
        glassTriangles += FanTriangles(shard->shardWinding);
        for (int i2 = 0; i2 < shard->decalWindings.Num(); i2++) {
            const hxFixedWinding* decal = shard->decalWindings[i2];
            decalTriangles += FanTriangles(*decal);
        }
    }

    snapshotModel->StartEmpty(SNAPSHOT_MODEL_NAME);
    hxTriangleSurface* glass = NewSurface(glassTriangles, surfaceMaterial);
    hxTriangleSurface* decals = NewSurface(decalTriangles, holeMaterial);
    if (glass == nullptr || decals == nullptr) {
        // Neither surface has been attached to the model yet, so whichever one was obtained has to
        // be released here.
        if (glass != nullptr) renderModelManager->ReleaseSurfaceTriangles(glass);
        if (decals != nullptr) renderModelManager->ReleaseSurfaceTriangles(decals);
        return false;
    }

    for (int i3 = 0; i3 < shardList.Num(); i3++) {
        const hxGlassShard* shard = shardList[i3];
        if (shard->clipModel == nullptr) continue;
        const float fade = ShardFade(*shard, now);
        hxFanStyle style{};
        style.clip = shard->clipModel;
        // Colour is scaled by fade as well as alpha: with fade 0.5 and a parameter of 0.8, the
        // colour byte is 102 and the alpha byte 128.
        for (int c = 0; c < 3; c++) style.colour[c] = ColourByte(fade * parms->shaderParms[c]);
        style.colour[3] = ColourByte(fade);
        hxPlane plane;
        shard->shardWinding.GetPlane(plane);
        // One flat normal serves the whole shard, turned by the clip model's axis so that it
        // follows a tumbling piece.
        style.normal = plane.Normal() * shard->clipModel->axis;
        const hxMat3 frame = style.normal.ToMat3();
        style.tangents[0] = frame[1];
        style.tangents[1] = frame[2];
        style.backSides = surfaceMaterial != nullptr && surfaceMaterial->ShouldCreateBackSides();
        EmitFan(glass, shard->shardWinding, style);
        // Each backSides test must use the same material as that surface's NewSurface call, or the
        // index array would be too short.
        style.backSides = holeMaterial != nullptr && holeMaterial->ShouldCreateBackSides();
        for (int i4 = 0; i4 < shard->decalWindings.Num(); i4++) {
            const hxFixedWinding* decal = shard->decalWindings[i4];
            EmitFan(decals, *decal, style);
        }
    }
    FinishSurface(glass);
    FinishSurface(decals);

    hxModelSurface surface;
    surface.surfaceId = 0;
    surface.material = surfaceMaterial;
    surface.geometry = glass;
    snapshotModel->AppendSurface(surface);
    surface.surfaceId = 1;
    surface.material = holeMaterial;
    surface.geometry = decals;
    snapshotModel->AppendSurface(surface);
    return true;
}
