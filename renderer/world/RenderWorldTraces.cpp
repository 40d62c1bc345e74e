// The world's ray questions against what is drawn: a GUI surface's cursor position, the first
// triangle of one entity's model or of any entity's, the first solid leaf of the area tree; and
// points and bounds projected to the 640 x 480 virtual screen.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "renderer/backend/GuiSurface.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/ViewEntities.h"

#include <cstring>

namespace {

// Size of the area list TraceAllEntities keeps on the stack, and the limit it hands to
// CollectAreasInBounds, so the two stay equal.
constexpr int MAX_TRACE_AREAS = 128;
// The list ends with nullptr because Named stops there and takes no count; an entry added after
// the terminator would never be compared.
const char* const PLAYER_MODELS[] = {"models/md5/characters/player/kelb_spplayer.md5mesh",
                                     "models/md5/characters/player/head/kelb_head.md5mesh",
                                     "models/md5/weapons/pistol_world/worldpistol.md5mesh", nullptr};
const char* const PLAYER_MATERIALS[] = {"muzzlesmokepuff", nullptr};

// Exact, case-sensitive match, so a name must be spelled as it is in the list. The name must not
// be null, as strcmp reads it at once.
bool Named(const char* name, const char* const* list) {
    for (; *list != nullptr; list++) {
        if (std::strcmp(name, *list) == 0) return true;
    }
    return false;
}

// Turns a direction from model space to world space: each component weighs one row of the axis, so
// (0, 0, 1) gives axis[2]. No origin is added, which is why normals go through here and points
// through R_ModelPointToWorld.
hxVec3 RotateByAxis(const hxVec3& v, const hxMat3& axis) { return axis[0] * v.x + axis[1] * v.y + axis[2] * v.z; }

// The texture origin and two axes of a surface: a point of the surface is origin + s axis[0] +
// t axis[1], with the origin where the GUI is drawn (the repeat at the centre of the surface's
// texture coordinates), so a hit lands on the GUI in 0..1 even on a surface mapped onto 2..3.
bool SurfaceToTextureAxis(const hxTriangleSurface* tri, hxVec3& origin, hxVec3 axis[2]) {
    hxVec3 axes[3];
    // A surface drawn from an MD5W mesh has no vertices or indexes of its own: the mesh's first
    // batch gives the frame from its buffers and the positions it posed.
    if (tri->verts == nullptr || tri->indexes == nullptr) {
        if (tri->meshSource == nullptr || tri->skinnedPositions == nullptr) return false;
        if (!tri->meshSource->TextureAxis(origin, axes, tri->skinnedPositions)) return false;
    } else {
        R_SurfaceTextureFrame(tri, origin, axes);
    }
    // Without texture area the axes are zero and no point of the surface has a GUI position.
    if (axes[0] * axes[0] == 0.0f || axes[1] * axes[1] == 0.0f) return false;
    // The two axes are handed out only on success. The third one of the frame is dropped, as a GUI
    // position needs just two.
    axis[0] = axes[0];
    axis[1] = axes[1];
    return true;
}

// Maps device coordinates of -1..1 to virtual pixels and flips y, since device y grows upward and
// screen y downward: (-1, 1) gives (0, 0), (0, 0) gives (320, 240) and (1, -1) gives (640, 480).
// Nothing is clamped, so a point outside the view lands outside 640 x 480.
void ToScreen(const hxVec3& ndc, float& x, float& y) {
    x = 640.0f * (ndc.x + 1.0f) * 0.5f;
    y = 480.0f - 480.0f * (ndc.y + 1.0f) * 0.5f;
}

}  // namespace

hxScreenMatrices R_ScreenMatrices(const hxRenderViewParms& view) {
    hxScreenMatrices m{};
    float model[16] = {};
    R_BuildViewMatrix(view, model, m.modelView);
    // The projection is built for the fixed virtual screen, whatever the size of the view's own
    // rectangle, to agree with the scale in ToScreen.
    hxPixelRect viewport{0, 0, 640, 480, 0.0f, 1.0f};
    R_BuildProjectionMatrix(m.projection, view.fovX, view.fovY, viewport, view.cramZNear);
    return m;
}

// On false, out is left as it was, so the caller must test the result before reading it. The clip
// position is worked out first for its w alone; the device coordinates are then made from the
// point itself.
bool R_ViewPointToDeviceCoords(const hxRenderViewParms& view, const hxVec3& point, hxVec3& out) {
    const hxScreenMatrices m = R_ScreenMatrices(view);
    hxVec4 eye, clip;
    R_ModelPointToClip(point, m.modelView, m.projection, eye, clip);
    // At or behind the eye the division would mirror the point onto the screen.
    if (!(clip.w > 0.0f)) return false;
    R_ProjectToDeviceCoords(m.modelView, m.projection, point, out);
    return true;
}

// Takes the first GUI surface in model order that the line hits, not the nearest one: the loop
// stops at its first hit and compares no fractions. Every failure gives back a default hit, and
// only a bad handle or an empty slot prints a message.
hxGuiHit hxRenderWorldLocal::GuiTrace(int handle, const hxVec3& start, const hxVec3& end) const {
    hxGuiHit hit;
    if (handle < 0 || handle >= static_cast<int>(entityDefs.size())) {
        hxLib::commonService->Printf("hxRenderWorld::GuiTrace: invalid handle %i\n", handle);
        return hit;
    }
    hxRenderEntityLocal* def = entityDefs[static_cast<size_t>(handle)];
    if (def == nullptr) {
        hxLib::commonService->Printf("hxRenderWorld::GuiTrace: handle %i is NULL\n", handle);
        return hit;
    }
    const hxRenderModel* model = def->parms.model;
    if (model == nullptr) return hit;
    // Only a GUI of the entity's own takes the cursor; a shared one draws alike on every entity
    // that shows it. An interactive GUI is never shared (each look-up loads its own copy), so it
    // counts as the entity's own as a unique copy does.
    bool anyGui = false;
    for (hxUserInterface* gui : def->parms.guis)
        anyGui = anyGui || (gui != nullptr && (gui->IsUniqueGui() || gui->IsInteractive()));
    if (!anyGui) return hit;
    hxRenderModel* instance = nullptr;
    // A dynamic model is posed afresh just for this trace, with no view and no cached instance
    // passed in, so the entity's own snapshot is not touched. The instance belongs to this method,
    // and any new return after this point has to delete it.
    if (model->DynamicKind() != DM_STATIC) {
        // Bit 0x40 selects the collision-only surfaces: a model that has them is built from those
        // alone, any other from everything else.
        const int flags = model->HasCollisionOnlySurface(&def->parms) ? 0x40 : ~0x40;
        instance = const_cast<hxRenderModel*>(model)->InstantiateDynamicModel(&def->parms, nullptr, nullptr, flags);
        if (instance == nullptr) return hit;
        model = instance;
        if (def->parms.callback != nullptr) R_IssueEntityDefCallback(def);
    }
    hxVec3 localStart, localEnd;
    // The line is moved into model space once, so the surfaces can be tested with their vertices
    // as stored.
    R_WorldPointToModel(def->modelMatrix, start, localStart);
    R_WorldPointToModel(def->modelMatrix, end, localEnd);
    for (int i = 0; i < model->SurfaceCount(); i++) {
        const hxModelSurface* surf = model->SurfaceAt(i);
        if (surf == nullptr || surf->geometry == nullptr || surf->material == nullptr) continue;
        const hxMaterial* material = R_ResolveSurfaceMaterial(&def->parms, surf->material);
        if (material == nullptr || (material->GetEntityGui() == 0 && !material->HasGui())) continue;
        const hxLocalTrace local = R_LocalSurfaceTrace(localStart, localEnd, 0.0f, surf->geometry, material);
        // A fraction of 1 means the whole line was travelled without a hit.
        if (local.fraction >= 1.0f) continue;
        hxVec3 origin, axis[2];
        if (SurfaceToTextureAxis(surf->geometry, origin, axis)) {
            const hxVec3 cursor = local.point - origin;
            // The distance along each axis, divided by the axis's squared length, gives the GUI
            // coordinate. With an axis 64 units long and a hit 16 units along it, that is (16 *
            // 64) / (64 * 64) = 0.25. SurfaceToTextureAxis has already refused axes of zero
            // length, so the division is defined.
            hit.x = (cursor * axis[0]) / (axis[0] * axis[0]);
            hit.y = (cursor * axis[1]) / (axis[1] * axis[1]);
        }
        // Set even when the surface gave no texture frame, in which case x and y keep their
        // defaults. It is 0 for a material that has a GUI but no entity GUI number.
        hit.guiId = material->GetEntityGui();
        break;
    }
    // For a static model this is null, and deleting null does nothing.
    delete instance;
    return hit;
}

// Finds the nearest hit over all the surfaces of one entity. A miss sets only the fraction, to 1;
// point, normal, material and the rest keep what the caller had in them, so they may be read only
// after true.
bool hxRenderWorldLocal::TraceEntityModel(hxModelTraceResult& result, int handle, const hxVec3& start,
                                          const hxVec3& end, float radius) const {
    result.fraction = 1.0f;
    if (handle < 0 || handle >= static_cast<int>(entityDefs.size())) return false;
    hxRenderEntityLocal* def = entityDefs[static_cast<size_t>(handle)];
    if (def == nullptr) return false;
    // This can run the entity's callback, which may change parms, so the matrix below is built
    // after it. The model returned is held by the entity and must not be deleted here, unlike the
    // instance in GuiTrace.
    const hxRenderModel* model = R_EntityDefDynamicModel(def);
    if (model == nullptr) return false;
    float modelMatrix[16];
    R_BuildModelMatrix(def->parms.axis, def->parms.origin, modelMatrix);
    hxVec3 localStart, localEnd;
    R_WorldPointToModel(modelMatrix, start, localStart);
    R_WorldPointToModel(modelMatrix, end, localEnd);
    // Chooses the surfaces for the whole loop: where the model has collision surfaces only those
    // count, otherwise the drawn, solid ones do.
    const bool collisionOnly = model->HasCollisionOnlySurface(&def->parms);
    for (int j = 0; j < model->SurfaceCount(); j++) {
        const hxModelSurface* surf = model->SurfaceAt(j);
        if (surf == nullptr || surf->surfaceId == -1) continue;
        const hxMaterial* material = R_ResolveSurfaceMaterial(&def->parms, surf->material);
        if (surf->geometry == nullptr || material == nullptr) continue;
        if (collisionOnly) {
            if ((material->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) == 0) continue;
        } else {
            // Translucent surfaces let the line through; opaque and perforated ones can stop it.
            const int coverage = material->GetCoverage();
            if (!material->IsDrawn() || (material->GetContentFlags() & hxMaterial::CONTENTS_SOLID) == 0 ||
                (coverage != hxMaterial::MC_OPAQUE && coverage != hxMaterial::MC_PERFORATED)) {
                continue;
            }
        }
        const hxLocalTrace local = R_LocalSurfaceTrace(localStart, localEnd, radius, surf->geometry, material);
        // Strictly nearer hits replace the result: with fractions 0.6, 0.3 and 0.3 the second
        // surface is kept. Written as a negated less-than, the test also drops a fraction that is
        // not a number.
        if (!(local.fraction < result.fraction)) continue;
        result.fraction = local.fraction;
        result.materialType = local.materialType;
        R_ModelPointToWorld(modelMatrix, local.point, result.point);
        result.normal = RotateByAxis(local.normal, def->parms.axis);
        result.material = material;
        // Points into the entity itself, so the result must not be used after the entity is freed.
        result.entity = &def->parms;
        result.jointNumber = def->parms.model->NearestJoint(j, local.triIndexes[0], local.triIndexes[1],
                                                            local.triIndexes[2]);
    }
    return result.fraction < 1.0f;
}

// Narrows in steps from areas to entity boxes to surface boxes, and traces triangles only for what
// is left. Each hit shortens the line used by the box tests, so later entities are rejected
// sooner.
bool hxRenderWorldLocal::TraceAllEntities(hxModelTraceResult& result, const hxVec3& start, const hxVec3& end,
                                          float radius, bool skipDynamic, bool skipPlayer) const {
    result.fraction = 1.0f;
    // Also the far end of the line in the box tests below, so it must be set before the loops. On
    // a miss it stays at end.
    result.point = end;
    hxBounds traceBounds;
    traceBounds.Clear();
    traceBounds.AddPoint(start);
    traceBounds.AddPoint(end);
    int areas[MAX_TRACE_AREAS];
    const int numAreas = CollectAreasInBounds(traceBounds, areas, MAX_TRACE_AREAS);
    for (int a = 0; a < numAreas; a++) {
        // Keeps a number outside the world's areas from indexing portalAreas.
        if (areas[a] < 0 || areas[a] >= NumAreas()) continue;
        const hxPortalArea& area = portalAreas[static_cast<size_t>(areas[a])];
        // The references form a ring whose head is the area's own entityRefs, so the walk ends on
        // coming back to it, and an empty area ends at once. An entity standing in several areas
        // is met again in each, but the same hit is no nearer the second time and changes nothing.
        for (const hxAreaReference* ref = area.entityRefs.areaNext; ref != &area.entityRefs; ref = ref->areaNext) {
            hxRenderEntityLocal* def = ref->entity;
            if (def == nullptr || def->parms.model == nullptr) continue;
            const hxRenderModel* model = def->parms.model;
            if (model->DynamicKind() != DM_STATIC) {
                // Both skips come before the snapshot is asked for, so no skipped entity is posed.
                // They apply to dynamic models only; a static model goes on to the tests below
                // with either flag set.
                if (skipDynamic) continue;
                if (skipPlayer && Named(model->Name(), PLAYER_MODELS)) continue;
                model = R_EntityDefDynamicModel(def);
                if (model == nullptr) continue;
            }
            hxBounds modelBounds;
            modelBounds.FromTransformedBounds(model->GetBounds(&def->parms), def->parms.origin, def->parms.axis);
            if (!modelBounds.IntersectsBounds(traceBounds) || !modelBounds.LineIntersection(start, result.point)) {
                continue;
            }
            float modelMatrix[16];
            R_BuildModelMatrix(def->parms.axis, def->parms.origin, modelMatrix);
            for (int j = 0; j < model->SurfaceCount(); j++) {
                const hxModelSurface* surf = model->SurfaceAt(j);
                if (surf == nullptr) continue;
                const hxMaterial* material = R_ResolveSurfaceMaterial(&def->parms, surf->material);
                if (surf->geometry == nullptr || material == nullptr) continue;
                if (skipPlayer && Named(material->GetName(), PLAYER_MATERIALS)) continue;
                hxBounds surfBounds;
                surfBounds.FromTransformedBounds(surf->geometry->bounds, def->parms.origin, def->parms.axis);
                if (!surfBounds.IntersectsBounds(traceBounds) || !surfBounds.LineIntersection(start, result.point)) {
                    continue;
                }
                hxVec3 localStart, localEnd;
                R_WorldPointToModel(modelMatrix, start, localStart);
                // The line runs to the full end, not to the nearest hit so far. Fractions of all
                // surfaces are then measured on the same length and can be compared.
                R_WorldPointToModel(modelMatrix, end, localEnd);
                // The trace gets the surface's own material where there is one, while the skip
                // test above and the reported material use the resolved one.
                const hxLocalTrace local = R_LocalSurfaceTrace(localStart, localEnd, radius, surf->geometry,
                                                               surf->material != nullptr ? surf->material : material);
                if (!(local.fraction < result.fraction)) continue;
                result.fraction = local.fraction;
                result.materialType = local.materialType;
                R_ModelPointToWorld(modelMatrix, local.point, result.point);
                result.normal = RotateByAxis(local.normal, def->parms.axis);
                result.material = material;
                result.entity = &def->parms;
                result.jointNumber = model->NearestJoint(j, local.triIndexes[0], local.triIndexes[1], local.triIndexes[2]);
                // Shrinks the box to the part of the line before the hit. On a line from x = 0 to
                // 100 hit at 0.25 it now covers 0 to 25, and anything wholly beyond is rejected
                // without a trace.
                traceBounds.Clear();
                traceBounds.AddPoint(start);
                traceBounds.AddPoint(start + (end - start) * result.fraction);
            }
        }
    }
    return result.fraction < 1.0f;
}

// Walks the part of the line from p1 to p2, which lie at fractions f1 and f2 of the whole. The
// first test ends a part that starts at or beyond a hit already found, and a negative node, which
// is an open leaf.
void hxRenderWorldLocal::TraceAreaNode(hxModelTraceResult& result, int parent, int node, float f1, float f2,
                                       const hxVec3& p1, const hxVec3& p2) const {
    if (!(result.fraction > f1) || node < 0) return;
    // Number 0 is both the root and the mark of a solid leaf. Only the first call passes parent
    // -1, and that tells the two apart.
    if (node == 0 && parent != -1) {
        // The line enters the solid where this part begins, so a line starting in solid gives
        // fraction 0 and its own start point.
        result.fraction = f1;
        result.point = p1;
        result.normal = areaNodes[static_cast<size_t>(parent)].plane.Normal();
        return;
    }
    if (node >= static_cast<int>(areaNodes.size())) return;
    const hxAreaNode& n = areaNodes[static_cast<size_t>(node)];
    const float d1 = n.plane.Distance(p1), d2 = n.plane.Distance(p2);
    if (d1 >= 0.0f && d2 >= 0.0f) {
        TraceAreaNode(result, node, n.children[0], f1, f2, p1, p2);
        return;
    }
    if (d1 < 0.0f && d2 < 0.0f) {
        TraceAreaNode(result, node, n.children[1], f1, f2, p1, p2);
        return;
    }
    // The ends lie on different sides here, so d1 - d2 can't be zero. With d1 = 30 and d2 = -10
    // the near side is child 0 and t = 30 / 40 = 0.75; over the whole line, fmid is 0.75 too. With
    // d1 = -5 and d2 = 15 the near side is child 1 and t = 0.25.
    const int side = d1 < d2 ? 1 : 0;
    const float t = d1 / (d1 - d2);
    const hxVec3 mid = p1 + (p2 - p1) * t;
    const float fmid = f1 + t * (f2 - f1);
    // The half holding p1 must go first: a hit in it lies no further than fmid, so the second call
    // returns at its first test and the nearest solid wins.
    TraceAreaNode(result, node, n.children[side], f1, fmid, p1, mid);
    TraceAreaNode(result, node, n.children[1 - side], fmid, f2, mid, p2);
}

bool hxRenderWorldLocal::TraceWorldAreas(hxModelTraceResult& result, const hxVec3& start, const hxVec3& end) const {
    // The whole result is reset here, so a miss leaves no values from an earlier trace, unlike in
    // the entity traces.
    result = hxModelTraceResult{};
    result.jointNumber = 0;
    result.fraction = 1.0f;
    if (areaNodes.empty()) return false;
    // Parent -1 keeps root node 0 from being taken for a solid leaf.
    TraceAreaNode(result, -1, 0, 0.0f, 1.0f, start, end);
    return result.fraction < 1.0f;
}

// For callers that need only whether something solid is in the way; the details are dropped.
bool hxRenderWorldLocal::TraceWorldAreas(const hxVec3& start, const hxVec3& end) const {
    hxModelTraceResult result;
    return TraceWorldAreas(result, start, end);
}

// Expects a point in front of the eye, as w is not tested here. A null view leaves out unchanged.
void hxRenderWorldLocal::ProjectPointToScreen(const hxRenderViewParms* view, const hxVec3& point, hxVec3& out) const {
    if (view == nullptr) return;
    const hxScreenMatrices m = R_ScreenMatrices(*view);
    hxVec3 ndc;
    R_ProjectToDeviceCoords(m.modelView, m.projection, point, ndc);
    ToScreen(ndc, out.x, out.y);
    // Depth stays in device units; only x and y are scaled to the virtual screen.
    out.z = ndc.z;
}

void hxRenderWorldLocal::ProjectBoundsToScreen(const hxRenderViewParms* view, const hxBounds& bounds,
                                               hxBounds& out) const {
    if (view == nullptr) return;
    const hxScreenMatrices m = R_ScreenMatrices(*view);
    // The matrices are captured, so they are built once for all eight corners.
    auto project = [&](const hxVec3& p, float& x, float& y, float& depth) {
        hxVec3 ndc;
        R_ProjectToDeviceCoords(m.modelView, m.projection, p, ndc);
        ToScreen(ndc, x, y);
        depth = ndc.z;
    };
    const hxVec3& lo = bounds[0];
    const hxVec3& hi = bounds[1];
    project(lo, out[0].x, out[0].y, out[0].z);
    project(hi, out[1].x, out[1].y, out[1].z);
    // With lo and hi these make up the eight corners of the box. All are projected because, once
    // the view is turned and perspective applied, any of them can be outermost on the screen.
    const hxVec3 others[6] = {{lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {hi.x, lo.y, lo.z},
                              {lo.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, hi.z}};
    for (const hxVec3& corner : others) {
        float x, y, depth;
        project(corner, x, y, depth);
        if (x > out[1].x) out[1].x = x;
        else if (x < out[0].x) out[0].x = x;
        if (y > out[1].y) out[1].y = y;
        else if (y < out[0].y) out[0].y = y;
    }
}
