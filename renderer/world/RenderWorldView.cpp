// The front end's view of a loaded world: the view record with its matrices and frustum, the
// areas the view reaches through open portals (each portal narrowing the frustum), the entities
// and lights of those areas as view entities and view lights, and the surfaces to draw sorted by
// their materials' sort. The back end draws what this leaves in frame memory.
#include "renderer/world/ViewEntities.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/decl/DeclSkin.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelOverlay.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/SkinnedSurface.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewDef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

extern hxCVar r_checkBounds, r_skipDecals, r_skipOverlays, r_shadows, r_skipSuppress;

int tr_entityDefCallbacks = 0;

namespace {

// Nearer than this to a portal's plane the view can't narrow through it: it passes the planes on.
constexpr float PORTAL_NEAR_DISTANCE = 1.5f;
constexpr float PORTAL_BACK_EPSILON = -0.1f;
constexpr float VIEW_NEAR_DISTANCE = 3.0f;

template <typename T>
T* FrameNew() {
    return new (R_FrameAllocZeroed(static_cast<int>(sizeof(T)))) T();
}

bool VertexCacheRunning() { return vertexCache.vertexArena[vertexCache.frameParity] != nullptr; }

// The planes bounding what can be seen through one chain of portals, all facing out.
struct hxPortalStack {
    const hxPortalStack* prev = nullptr;
    int area = -1;
    std::vector<hxPlane> planes;
};

bool OnStack(const hxPortalStack* stack, int area) {
    for (; stack != nullptr; stack = stack->prev) {
        if (stack->area == area) return true;
    }
    return false;
}

void FloodViewThroughArea(const hxRenderWorldLocal& world, const hxVec3& origin, int area, const hxPortalStack& stack,
                          uint8_t* visible) {
    visible[area] = 1;
    for (const hxPortal* p = world.Area(area).portals; p != nullptr; p = p->next) {
        if ((p->interAreaPortal->blockingBits & PS_BLOCK_VIEW) != 0) continue;
        const float d = p->plane.Distance(origin);
        if (d < PORTAL_BACK_EPSILON) continue;
        if (OnStack(&stack, p->intoArea)) continue;
        hxPortalStack next;
        next.prev = &stack;
        next.area = p->intoArea;
        if (d < PORTAL_NEAR_DISTANCE) {
            // Too near to narrow; the portal must still lie inside the current volume.
            hxWinding w(p->winding);
            bool empty = false;
            for (const hxPlane& plane : stack.planes) {
                if (!w.ClipSelf(hxPlane(-plane.a, -plane.b, -plane.c, -plane.d), 0.0f)) {
                    empty = true;
                    break;
                }
            }
            if (empty) continue;
            next.planes = stack.planes;
            FloodViewThroughArea(world, origin, p->intoArea, next, visible);
            continue;
        }
        hxWinding w(p->winding);
        bool empty = w.GetNumPoints() < 3;
        for (size_t i = 0; i < stack.planes.size() && !empty; i++) {
            const hxPlane& plane = stack.planes[i];
            if (!w.ClipSelf(hxPlane(-plane.a, -plane.b, -plane.c, -plane.d), 0.0f)) empty = true;
        }
        if (empty || w.GetNumPoints() < 3) continue;
        const hxVec3 centre = w.GetCenter();
        for (int i = 0; i < w.GetNumPoints(); i++) {
            const hxVec3 a = w[i].ToVec3() - origin;
            const hxVec3 b = w[(i + 1) % w.GetNumPoints()].ToVec3() - origin;
            hxVec3 n = a.Cross(b);
            if (n.Normalize() < 1e-6f) continue;
            hxPlane plane(n, -(n * origin));
            if (plane.Distance(centre) > 0.0f) plane = hxPlane(-plane.a, -plane.b, -plane.c, -plane.d);
            next.planes.push_back(plane);
        }
        // The portal's own plane: what lies on the viewer's side of it is not seen through it.
        next.planes.push_back(p->plane);
        FloodViewThroughArea(world, origin, p->intoArea, next, visible);
    }
}

void SetupViewFrustum(hxViewDef& view) {
    const hxRenderViewParms& rv = view.renderView;
    const hxVec3& forward = rv.viewAxis[0];
    const hxVec3& left = rv.viewAxis[1];
    const hxVec3& up = rv.viewAxis[2];
    const float ax = rv.fovX * hxMath::PI / 360.0f;
    const float ay = rv.fovY * hxMath::PI / 360.0f;
    const hxVec3 normals[4] = {
        -(forward * std::sin(ax) + left * std::cos(ax)),
        -(forward * std::sin(ax) - left * std::cos(ax)),
        -(forward * std::sin(ay) + up * std::cos(ay)),
        -(forward * std::sin(ay) - up * std::cos(ay)),
    };
    for (int i = 0; i < 4; i++) view.frustum[i] = hxPlane(normals[i], -(normals[i] * rv.viewOrigin));
    const hxVec3 back = -forward;
    view.frustum[4] = hxPlane(back, -(back * (rv.viewOrigin + forward * VIEW_NEAR_DISTANCE)));
}

bool ViewSuppressesEntity(const hxRenderEntityParms& parms, int viewId) {
    const int suppress = parms.viewSelectors[VIEW_SELECTOR_SUPPRESS_SURFACE];
    const int allow = parms.viewSelectors[VIEW_SELECTOR_ALLOW_SURFACE];
    if (suppress != 0 && suppress == viewId) return true;
    return allow != 0 && allow != viewId;
}

// A light kept to one view (a weapon's flash in its owner's eyes) or kept out of one (the same
// flash as the others see it) lights nothing in the other views.
bool ViewSuppressesLight(const hxRenderLightParms& parms, int viewId) {
    if (parms.suppressInViewId != 0 && parms.suppressInViewId == viewId) return true;
    return parms.allowInViewId != 0 && parms.allowInViewId != viewId;
}

const hxMaterial* SurfaceMaterial(const hxRenderEntityParms& parms, const hxModelSurface& surf) {
    const hxMaterial* material = parms.customShader != nullptr ? parms.customShader : surf.material;
    if (parms.customShader == nullptr && parms.customSkin != nullptr) material = parms.customSkin->RemapShader(material);
    return material;
}

void EnsureAmbientCache(hxTriangleSurface* tri) {
    if (tri->ambientCache != nullptr || tri->verts == nullptr || tri->numVerts <= 0 || !VertexCacheRunning()) return;
    vertexCache.Alloc(tri->verts, tri->numVerts * static_cast<int>(sizeof(hxDrawVert)), &tri->ambientCache);
}

// What is left of a decal's life at time now: 1 when fresh (or not started), 0 when gone. A
// material that gives no stay time keeps its decals.
float DecalLifeLeft(float startTime, int now, int stayTime) {
    if (stayTime <= 0) return 1.0f;
    const float left = 1.0f - (static_cast<float>(now) - startTime) / static_cast<float>(stayTime);
    return left < 0.0f ? 0.0f : left > 1.0f ? 1.0f : left;
}

// The entity's decal links as draw surfaces over its model. Each is copied into frame memory with
// its expired triangles left out and every vertex coloured by its depth fade times the life its
// decal has left, so marks fade at their edges and over time; the link itself is never changed.
void AddDecalSurfaces(hxRenderEntityLocal* def, hxViewEntity* vEntity, hxViewDef& view) {
    if (r_skipDecals.BoolValue()) return;
    const int now = view.renderView.time;
    for (const hxRenderModelDecal* link = def->decals; link != nullptr; link = link->nextDecal) {
        const hxMaterial* material = link->material;
        const hxTriangleSurface& geo = link->geometry;
        if (material == nullptr || geo.numIndexes < 3 || geo.numVerts <= 0) continue;
        const int stay = material->GetDecalStayTime();
        float life[hxRenderModelDecal::MAX_DECAL_VERTS] = {};
        auto* indexes = static_cast<int32_t*>(R_FrameAlloc(geo.numIndexes * static_cast<int>(sizeof(int32_t))));
        int numIndexes = 0;
        for (int i = 0; i + 2 < geo.numIndexes; i += 3) {
            const float left = DecalLifeLeft(link->indexStartTime[i], now, stay);
            if (left <= 0.0f) continue;
            for (int k = 0; k < 3; k++) {
                const int32_t v = link->indexes[i + k];
                life[v] = std::max(life[v], left);
                indexes[numIndexes++] = v;
            }
        }
        if (numIndexes == 0) continue;
        auto* tri = FrameNew<hxTriangleSurface>();
        tri->verts = static_cast<hxDrawVert*>(R_FrameAlloc(geo.numVerts * static_cast<int>(sizeof(hxDrawVert))));
        tri->numVerts = geo.numVerts;
        tri->indexes = indexes;
        tri->numIndexes = numIndexes;
        for (int v = 0; v < geo.numVerts; v++) {
            tri->verts[v] = link->verts[v];
            const float shade = std::clamp(link->vertDepthFade[v] * life[v], 0.0f, 1.0f);
            const auto byte = static_cast<uint8_t>(std::lround(shade * 255.0f));
            for (uint8_t& c : tri->verts[v].color) c = byte;
        }
        R_ComputeSurfaceBounds(tri);
        if (R_LocalBoxOutsidePlanes(tri->bounds, vEntity->modelMatrix, 5, view.frustum)) continue;
        if (VertexCacheRunning()) {
            tri->ambientCache =
                vertexCache.AllocFrameTemp(tri->verts, tri->numVerts * static_cast<int>(sizeof(hxDrawVert)));
        }
        R_AppendDrawSurface(tri, vEntity, &def->parms, material, view.scissor, 0);
        tr.pc.c_decals++;
    }
}

void AddEntitySurfaces(hxRenderEntityLocal* def, hxViewDef& view) {
    if (ViewSuppressesEntity(def->parms, view.renderView.viewId)) return;
    if (R_LocalBoxOutsidePlanes(def->referenceBounds, def->modelMatrix, 5, view.frustum)) {
        tr.pc.c_boxCullOut++;
        return;
    }
    tr.pc.c_boxCullIn++;
    tr.pc.c_visibleViewEntities++;
    hxViewEntity* vEntity = R_GetViewEntity(def);
    vEntity->scissor = view.scissor;
    const hxRenderModel* model = R_EntityDefDynamicModel(def);
    if (model == nullptr) return;
    for (int i = 0; i < model->SurfaceCount(); i++) {
        if (i < 32 && (def->parms.hideSurfaceMask & (1u << i)) != 0) continue;
        const hxModelSurface* surf = model->SurfaceAt(i);
        if (surf == nullptr || surf->geometry == nullptr) continue;
        const hxMaterial* material = SurfaceMaterial(def->parms, *surf);
        if (material == nullptr || !material->IsDrawn() || surf->geometry->numIndexes <= 0) continue;
        if (R_LocalBoxOutsidePlanes(surf->geometry->bounds, vEntity->modelMatrix, 5, view.frustum)) continue;
        // A deform skins a mesh surface into its own vertexes, so such a surface goes unposed.
        hxTriangleSurface* tri = R_SkinnedMeshDrawnByPrograms(surf->geometry, material) ||
                                         material->GetDeform() != hxMaterial::DFRM_NONE
                                     ? surf->geometry
                                     : R_SkinnedMeshSurface(surf->geometry);
        if (tri == nullptr) continue;
        EnsureAmbientCache(tri);
        R_AppendDrawSurface(tri, vEntity, &def->parms, material, view.scissor, 0);
    }
    AddDecalSurfaces(def, vEntity, view);
}

bool SurfaceCastsShadows(const hxMaterial& material) {
    const int flags = material.GetMaterialFlags();
    if ((flags & hxMaterial::MATERIAL_FLAG_FORCE_SHADOWS) != 0) return true;
    return (flags & hxMaterial::MATERIAL_FLAG_NO_SHADOWS) == 0 && material.GetCoverage() != hxMaterial::MC_TRANSLUCENT;
}

bool EntityCastsShadows(const hxRenderEntityLocal& def, const hxRenderLightLocal& light, const hxViewDef& view) {
    if (def.parms.noShadow) return false;
    if (light.parms.noDynamicShadows && def.dynamicModel != nullptr) return false;
    if (r_skipSuppress.BoolValue()) return true;
    const int suppressView = def.parms.viewSelectors[VIEW_SELECTOR_SUPPRESS_SHADOW_VIEW];
    const int suppressLight = def.parms.viewSelectors[VIEW_SELECTOR_SUPPRESS_SHADOW_LIGHT];
    return !(suppressView != 0 && suppressView == view.renderView.viewId) &&
           !(suppressLight != 0 && suppressLight == light.parms.lightId);
}

// A shadow volume on one of the view light's shadow chains, its vertexes in the vertex cache: its
// own, or for a volume of indexes only the source surface's vertexes paired with w 1 and w 0.
void AddShadowSurface(hxTriangleSurface* volume, hxTriangleSurface* source, const hxViewEntity* space,
                      const hxViewDef& view, const hxDrawSurf** chain) {
    if (VertexCacheRunning()) {
        if (volume->shadowVerts != nullptr) {
            if (volume->shadowCache == nullptr) {
                vertexCache.Alloc(volume->shadowVerts, volume->numVerts * static_cast<int>(sizeof(hxVec4)),
                                  &volume->shadowCache);
            }
        } else if (volume->meshSource == nullptr && source->verts != nullptr) {
            if (source->shadowCache == nullptr) {
                // The upload waits for the back end, so the pairs live in the frame's memory.
                const int bytes = 2 * source->numVerts * static_cast<int>(sizeof(hxVec4));
                auto* pairs = static_cast<hxVec4*>(R_FrameAlloc(bytes));
                for (int v = 0; v < source->numVerts; v++) {
                    const hxVec3& p = source->verts[v].position;
                    pairs[2 * v] = hxVec4(p.x, p.y, p.z, 1.0f);
                    pairs[2 * v + 1] = hxVec4(p.x, p.y, p.z, 0.0f);
                }
                vertexCache.Alloc(pairs, bytes, &source->shadowCache);
            }
            volume->shadowCache = source->shadowCache;
        }
    }
    auto* ds = FrameNew<hxDrawSurf>();
    ds->geo = volume;
    ds->space = space;
    ds->scissor = view.scissor;
    // Whether the view is inside the volume is not worked out: the caps are always drawn for it.
    ds->dsFlags = DSF_VIEW_INSIDE_SHADOW;
    ds->nextOnLight = *chain;
    *chain = ds;
}

// The interaction surfaces of a light with the entities in the view: each lit surface of each
// entity whose model surface the light's volume reaches, chained on the view light.
void AddLightSurfaces(hxRenderLightLocal* light, hxViewDef& view) {
    if (!light->derived) light->DeriveData();
    const hxMaterial* lightShader = light->lightShader;
    if (lightShader == nullptr) return;
    R_CreateLightInteractions(light);

    auto* vLight = FrameNew<hxViewLight>();
    vLight->globalLightOrigin = light->globalLightOrigin;
    vLight->lightDef = light;
    for (int i = 0; i < 4; i++) vLight->lightProject[i] = hxPlane(light->lightProject[i][0], light->lightProject[i][1],
                                                                  light->lightProject[i][2], light->lightProject[i][3]);
    vLight->lightShader = lightShader;
    vLight->falloffImage = lightShader->GetLightFalloffImage();
    // A material without a falloff of its own takes the default light material's.
    if (vLight->falloffImage == nullptr && declManager != nullptr) {
        const hxMaterial* fallback = declManager->FindMaterial(
            light->parms.pointLight ? "lights/defaultPointLight" : "lights/defaultProjectedLight", true);
        if (fallback != nullptr) vLight->falloffImage = fallback->GetLightFalloffImage();
    }
    // Fog and blend lights draw their volume: its triangles need the vertex cache, and the fog
    // fades from the frustum's fourth plane.
    vLight->frustumTris = light->frustumTris;
    vLight->fogPlane = light->frustum[3];
    if ((lightShader->IsFogLight() || lightShader->IsBlendLight()) && light->frustumTris != nullptr) {
        EnsureAmbientCache(light->frustumTris);
    }
    if (const float* constant = lightShader->ConstantRegisters(); constant != nullptr) {
        vLight->shaderRegisters = constant;
    } else if (lightShader->GetNumRegisters() > 0) {
        auto* regs = static_cast<float*>(R_FrameAlloc(lightShader->GetNumRegisters() * static_cast<int>(sizeof(float))));
        float parms[MAX_ENTITY_PARMS] = {};
        std::memcpy(parms, light->parms.shaderParms, sizeof(float) * std::min<size_t>(MAX_ENTITY_PARMS,
                                                                                        std::size(light->parms.shaderParms)));
        lightShader->EvaluateRegisters(regs, parms, &view, -1, nullptr);
        vLight->shaderRegisters = regs;
    }

    // The view's origin against the light's volume: outside it no clipped shadow volume can hold
    // the view, and the back end draws those without their caps.
    const hxVec3 eye(view.renderView.viewOrigin);
    vLight->viewInsideLight = true;
    for (const hxPlane& plane : light->frustum) vLight->viewInsideLight &= plane.Distance(eye) <= 0.0f;
    vLight->viewSeesShadowPlaneBits = 63;
    const bool lightShadows = r_shadows.BoolValue() && !light->parms.noShadows && lightShader->CastsShadows();

    bool any = false;
    for (hxInteraction* inter = light->firstInteraction; inter != nullptr; inter = inter->lightNext) {
        hxRenderEntityLocal* def = inter->entityDef;
        if (def->viewCount != tr_viewCount || def->viewEntity == nullptr) continue;
        const hxRenderModel* model = def->dynamicModel != nullptr ? def->dynamicModel : def->parms.model;
        if (model == nullptr || ViewSuppressesEntity(def->parms, view.renderView.viewId)) continue;
        const bool entityShadows = lightShadows && EntityCastsShadows(*def, *light, view);
        const bool selfShadow = !def->parms.noSelfShadow;
        for (int i = 0; i < model->SurfaceCount(); i++) {
            if (i < 32 && (def->parms.hideSurfaceMask & (1u << i)) != 0) continue;
            const hxModelSurface* surf = model->SurfaceAt(i);
            if (surf == nullptr || surf->geometry == nullptr || surf->geometry->numIndexes <= 0) continue;
            const hxMaterial* material = SurfaceMaterial(def->parms, *surf);
            if (material == nullptr) continue;
            if (R_LocalBoxOutsidePlanes(surf->geometry->bounds, def->viewEntity->modelMatrix, 6, light->frustum)) continue;
            // Shadows reach the view from surfaces outside it, so only the light's volume culls them.
            if (entityShadows && SurfaceCastsShadows(*material)) {
                hxTriangleSurface* volume = R_InteractionShadowVolume(inter, i, model->SurfaceCount(), surf->geometry);
                if (volume != nullptr) {
                    AddShadowSurface(volume, surf->geometry, def->viewEntity, view,
                                     selfShadow ? &vLight->globalShadows : &vLight->localShadows);
                    any = true;
                }
            }
            if (material->GetNumStages() <= material->GetNumAmbientStages()) continue;
            if (R_LocalBoxOutsidePlanes(surf->geometry->bounds, def->viewEntity->modelMatrix, 5, view.frustum)) continue;
            hxTriangleSurface* tri = R_SkinnedMeshDrawnByPrograms(surf->geometry, material)
                                         ? surf->geometry
                                         : R_SkinnedMeshSurface(surf->geometry);
            if (tri == nullptr) continue;
            EnsureAmbientCache(tri);
            auto* ds = FrameNew<hxDrawSurf>();
            ds->geo = tri;
            ds->space = def->viewEntity;
            ds->material = material;
            ds->sort = material->GetSort();
            ds->scissor = view.scissor;
            if (const float* constant = material->ConstantRegisters(); constant != nullptr) {
                ds->shaderRegisters = constant;
            } else if (material->GetNumRegisters() > 0) {
                auto* regs = static_cast<float*>(R_FrameAlloc(material->GetNumRegisters() * static_cast<int>(sizeof(float))));
                material->EvaluateRegisters(regs, def->parms.shaderParms, &view, def->parms.selector, nullptr);
                ds->shaderRegisters = regs;
            }
            // A surface its own entity does not shadow is lit before that entity's shadows are drawn.
            const hxDrawSurf** chain = material->GetCoverage() == hxMaterial::MC_TRANSLUCENT ? &vLight->translucentInteractions
                                       : selfShadow ? &vLight->globalInteractions
                                                    : &vLight->localInteractions;
            ds->nextOnLight = *chain;
            *chain = ds;
            any = true;
        }
    }
    if (!any) return;
    light->viewCount = tr_viewCount;
    tr.pc.c_viewLights++;
    vLight->next = view.viewLights;
    view.viewLights = vLight;
}

}  // namespace

bool R_IssueEntityDefCallback(hxRenderEntityLocal* def) {
    const bool checkBounds = r_checkBounds.BoolValue();
    const hxBounds oldBounds = def->referenceBounds;
    def->archived = true;
    tr_entityDefCallbacks++;
    tr.pc.c_entityDefCallbacks++;
    const hxRenderViewParms* view = tr.viewDef != nullptr ? &tr.viewDef->renderView : nullptr;
    const bool update = def->parms.callback(&def->parms, view);
    if (def->parms.model == nullptr) {
        hxLib::commonService->Error("R_IssueEntityDefCallback: dynamic entity callback didn't set model");
        return false;
    }
    // What the callback made (the joints of an animated model) is what playback must show.
    if (auto* world = dynamic_cast<hxRenderWorldLocal*>(def->world); update && world != nullptr) {
        if (hxDemoFile* demo = world->RecordingDemo()) {
            world->WriteHandleRecordTo(demo, DC_UPDATE_ENTITYDEF, 3, def->index);
            world->WriteEntityDefRecord(demo, def->index, def->parms);
        }
    }
    if (checkBounds) {
        const hxBounds& b = def->parms.bounds;
        for (int axis = 0; axis < 3; axis++) {
            if (b[0][axis] + 1.0f < oldBounds[0][axis] || b[1][axis] - 1.0f > oldBounds[1][axis]) {
                hxLib::commonService->Printf("entity %i callback extended reference bounds\n", def->index);
                break;
            }
        }
    }
    return update;
}

void R_ClearEntityDynamicModel(hxRenderEntityLocal* def) {
    // Lit surfaces were cut from the instance that goes; the walk ends at the first empty interaction.
    for (hxInteraction* inter = def->firstInteraction; inter != nullptr && inter->numSurfaces != 0;
         inter = inter->entityNext) {
        inter->FreeSurfaces();
    }
    def->dynamicModel = nullptr;
    def->collisionInstance = nullptr;
}

const hxModelLodSource* R_EntityLodSource(hxRenderEntityLocal* def) {
    const hxViewDef* view = tr.viewDef;
    if (view == nullptr) return nullptr;
    const hxVec3 toEntity = def->parms.origin - view->renderView.viewOrigin;
    const float distance = toEntity.Length();
    const hxBounds& b = def->referenceBounds;
    const float radius = b[0].x > b[1].x ? 0.0f : (b[1] - b[0]).Length() * 0.5f;
    // The width of the view at the entity's distance against the entity's width, squared.
    const float halfFov = view->renderView.fovX * 0.5f * hxMath::PI / 180.0f;
    const float viewWidth = 2.0f * distance * std::tan(halfFov);
    float coverage = 1.0f;
    if (viewWidth > 0.0f && std::isfinite(viewWidth)) {
        const float share = 2.0f * radius / viewWidth;
        coverage = std::min(share * share, 1.0f);
    }
    def->lodSource.distance = distance;
    def->lodSource.coverage = coverage;
    return &def->lodSource;
}

const hxRenderModel* R_EntityDefDynamicModel(hxRenderEntityLocal* def, bool collisionOnly) {
    const bool callbackUpdate = def->parms.callback != nullptr && R_IssueEntityDefCallback(def);
    const hxRenderModel* model = def->parms.model;
    if (model == nullptr) {
        hxLib::commonService->Error("R_EntityDefDynamicModel: NULL model");
        return nullptr;
    }
    if (model->DynamicKind() == DM_STATIC) {
        def->dynamicModel = nullptr;
        def->dynamicModelFrameCount = 0;
        def->collisionInstance = nullptr;
        return model;
    }
    if (callbackUpdate || (model->DynamicKind() == DM_CONTINUOUS && def->dynamicModelFrameCount != tr.frameCount)) {
        R_ClearEntityDynamicModel(def);
    }
    constexpr int COLLISION_SURFACES = 0x40;
    if (collisionOnly && model->HasCollisionOnlySurface(&def->parms)) {
        if (def->collisionInstance == nullptr) {
            def->cachedCollisionInstance = const_cast<hxRenderModel*>(model)->InstantiateDynamicModel(
                &def->parms, tr.viewDef, def->cachedCollisionInstance, COLLISION_SURFACES);
            def->collisionInstance = def->cachedCollisionInstance;
        }
        return def->collisionInstance;
    }
    if (def->dynamicModel == nullptr) {
        // Every surface but the collision-only ones; the snapshot is handed back as the cached
        // instance of the next one, which reuses or deletes it.
        constexpr int DRAWN_SURFACES = ~COLLISION_SURFACES;
        // Handed over before the instance is made, so the test reads this entity and not the one
        // the model was last instantiated for; taken back after, as the record dies with the entity.
        auto* shared = const_cast<hxRenderModel*>(model);
        shared->SetSourceHandle(R_EntityLodSource(def));
        hxRenderModel* instance =
            shared->InstantiateDynamicModel(&def->parms, tr.viewDef, def->cachedDynamicModel, DRAWN_SURFACES);
        shared->SetSourceHandle(nullptr);
        def->cachedDynamicModel = instance;
        if (instance != nullptr) {
            // Overlays go only onto static snapshots; anything else has no overlay surfaces.
            if (instance->DynamicKind() == DM_STATIC) {
                if (def->overlay != nullptr && !r_skipOverlays.BoolValue()) {
                    def->overlay->AddOverlaySurfacesToModel(instance);
                } else {
                    hxRenderModelOverlay::RemoveOverlaySurfacesFromModel(instance);
                }
            }
            if (r_checkBounds.BoolValue()) {
                const hxBounds b = instance->GetBounds(&def->parms);
                for (int axis = 0; axis < 3; axis++) {
                    if (b[0][axis] + 1.0f < def->referenceBounds[0][axis] ||
                        b[1][axis] - 1.0f > def->referenceBounds[1][axis]) {
                        hxLib::commonService->Printf("entity %i dynamic model exceeded reference bounds\n", def->index);
                        break;
                    }
                }
            }
        }
        def->dynamicModel = instance;
        def->dynamicModelFrameCount = tr.frameCount;
        if (instance == nullptr) return nullptr;
    }
    if (model->DepthOffset() != 0.0f && tr.viewDef != nullptr) {
        hxVec4 eye, clip;
        R_ModelPointToClip(def->parms.origin, tr.viewDef->worldSpace.modelViewMatrix, tr.viewDef->projectionMatrix, eye,
                           clip);
        hxVec3 device;
        R_ClipToDevice(clip, device);
        def->parms.modelDepthOffset = model->DepthOffset() * (1.0f - device.z);
    }
    return def->dynamicModel;
}

hxViewDef* R_PrepareWorldView(hxRenderWorldLocal& world, const hxRenderViewParms& renderView, int flags) {
    auto* view = FrameNew<hxViewDef>();
    view->renderView = renderView;
    view->flags = flags | 1;
    view->viewId = renderView.viewId;
    for (int i = 0; i < 3; i++) view->viewOrigin[i] = renderView.viewOrigin[i];
    view->floatTime = static_cast<float>(renderView.time) * 0.001f;
    std::memcpy(view->shaderParms, renderView.shaderParms, sizeof(view->shaderParms));
    view->renderWorld = &world;
    R_RenderViewToViewport(view->renderView, view->viewport);
    view->viewport.zmin = 0.0f;
    view->viewport.zmax = 1.0f;
    view->scissor.x1 = 0;
    view->scissor.y1 = 0;
    view->scissor.x2 = static_cast<int16_t>(view->viewport.x2 - view->viewport.x1);
    view->scissor.y2 = static_cast<int16_t>(view->viewport.y2 - view->viewport.y1);
    view->scissor.zmin = 0.0f;
    view->scissor.zmax = 1.0f;
    R_BuildViewMatrix(view->renderView, view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix);
    view->worldSpace.scissor = view->scissor;
    R_BuildProjectionMatrix(view->projectionMatrix, renderView.fovX, renderView.fovY, view->viewport,
                            renderView.cramZNear);
    SetupViewFrustum(*view);

    const int numAreas = world.NumAreas();
    view->connectedAreas = static_cast<uint8_t*>(R_FrameAllocZeroed(numAreas > 0 ? numAreas : 1));
    view->areaNum = world.PointInArea(renderView.viewOrigin);
    if (view->areaNum < 0) {
        // Outside every area (in the void or a wall): everything may be seen.
        std::fill(view->connectedAreas, view->connectedAreas + numAreas, uint8_t{1});
    } else if (view->areaNum < numAreas) {
        hxPortalStack stack;
        stack.area = view->areaNum;
        // The side planes only: a portal nearer than the near plane still shows what is beyond it.
        stack.planes.assign(view->frustum, view->frustum + 4);
        FloodViewThroughArea(world, renderView.viewOrigin, view->areaNum, stack, view->connectedAreas);
    }

    hxViewDef* saved = tr.viewDef;
    tr.viewDef = view;
    tr_viewCount++;
    tr_sortOffset = 0.0f;
    for (int a = 0; a < numAreas; a++) {
        if (view->connectedAreas[a] == 0) continue;
        const hxPortalArea& area = world.Area(a);
        for (const hxAreaReference* ref = area.entityRefs.areaNext; ref != &area.entityRefs; ref = ref->areaNext) {
            hxRenderEntityLocal* def = ref->entity;
            if (def == nullptr || def->viewCount == tr_viewCount) continue;
            AddEntitySurfaces(def, *view);
        }
    }
    for (int a = 0; a < numAreas; a++) {
        if (view->connectedAreas[a] == 0) continue;
        const hxPortalArea& area = world.Area(a);
        for (const hxAreaReference* ref = area.lightRefs.areaNext; ref != &area.lightRefs; ref = ref->areaNext) {
            hxRenderLightLocal* light = ref->light;
            if (light == nullptr || light->viewCount == tr_viewCount) continue;
            if (ViewSuppressesLight(light->parms, view->renderView.viewId)) continue;
            AddLightSurfaces(light, *view);
            light->viewCount = tr_viewCount;
        }
    }
    std::sort(view->drawSurfs, view->drawSurfs + view->numDrawSurfs,
              [](const hxDrawSurf* a, const hxDrawSurf* b) { return a->sort < b->sort; });
    tr.viewDef = saved;
    return view;
}

void hxRenderWorldLocal::RenderScene(const hxRenderViewParms* renderView, int flags) {
    if (renderView == nullptr) return;
    // The engine's own scenes (a GUI's model window) are drawn over the 2D drawn before them,
    // its backdrop included, so that 2D goes to the back end first; the game's views, drawn
    // before their HUD, keep the one 2D pass at the frame's end.
    if (flags == 0 && glConfig.isInitialized) {
        tr.guiModel.EmitFullScreen();
        tr.guiModel.Clear();
    }
    // A recorded scene: the primary view's record, or the portal sky's, which the game draws
    // before it; the engine's other views are not played back.
    if (hxDemoFile* demo = RecordingDemo()) {
        constexpr int NOT_PRIMARY_VIEW = 0x20;
        constexpr int PORTAL_SKY_VIEW = 0x40;
        if ((flags & PORTAL_SKY_VIEW) != 0) {
            WriteRenderView(demo, DC_PORTALSKY_RENDERVIEW, *renderView);
        } else if ((flags & NOT_PRIMARY_VIEW) == 0) {
            WriteRenderView(demo, DC_RENDERVIEW, *renderView);
        }
    }
    hxViewDef* view = R_PrepareWorldView(*this, *renderView, flags);
    tr.primaryWorld = this;
    if ((flags & 0x20) == 0) {
        // A copy that outlives the frame memory: later frames' tools read its view and time.
        static hxViewDef primaryView;
        primaryView = *view;
        primaryView.drawSurfs = nullptr;
        primaryView.numDrawSurfs = primaryView.maxDrawSurfs = 0;
        primaryView.viewEntitys = nullptr;
        primaryView.viewLights = nullptr;
        primaryView.connectedAreas = nullptr;
        tr_primaryView = &primaryView;
        ShowSurfaceInfo(*view);
    }
    R_AddDrawViewCmd(view, false);
}
