// View entities and draw surfaces: what one view keeps of each entity it shows and of each
// surface it draws, all in frame memory, dropped with the frame.
#include "renderer/world/ViewEntities.h"

#include "renderer/backend/Deform.h"

#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GuiSurface.h"
#include "renderer/image/Material.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"

#include <cmath>
#include <cstring>
#include <new>

// Builds what one view needs, working on the view in tr.viewDef. R_GetViewEntity gives an entity
// definition its record for the view, stamping the definition with tr_viewCount so that later
// calls find the same record. R_AppendDrawSurface takes such a record as a surface's space, then
// fills in the surface's sort, registers, deform, sky coordinates and GUI in that order.
// R_CreateLightInteractions walks a light's areas and calls R_GetViewEntity for entities the light
// reaches, so entities outside the view can join it through their shadows. The records point at
// one another freely because they live in frame memory and nothing here frees them.
extern hxCVar r_limitBatchSize, r_skipSuppress;

int tr_viewCount = 0;
float tr_sortOffset = 0.0f;

namespace {

constexpr int FIRST_DRAW_SURF_CAPACITY = 0x4000;
// Small enough that the accumulated offset stays minor beside the material sorts: 16384 surfaces
// add about 0.016 in all.
constexpr float SORT_OFFSET_STEP = 0.000001f;

// No destructor is run on the result, so T must not own anything that needs releasing.
template <typename T>
T* FrameNew() {
    return new (R_FrameAllocZeroed(static_cast<int>(sizeof(T)))) T();
}

bool VertexCacheRunning() { return vertexCache.vertexArena[vertexCache.frameParity] != nullptr; }

const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The per-frame block of three floats per vertex; null without a running cache.
vertCache_t* FrameTexCoords(const float* coords, int numVerts) {
    // Callers store the null straight into texGenCache, so a surface without a running cache
    // simply has no generated coordinates.
    if (!VertexCacheRunning() || numVerts <= 0) return nullptr;
    return vertexCache.AllocFrameTemp(coords, numVerts * 3 * static_cast<int>(sizeof(float)));
}

// A surface with no space is taken to have its vertices in world coordinates already.
const float* ModelMatrixOf(const hxDrawSurf* surf) {
    if (surf->space != nullptr) return surf->space->modelMatrix;
    return IDENTITY;
}

}  // namespace

hxViewEntity* R_GetViewEntity(hxRenderEntityLocal* def) {
    // The pointer may be left from an earlier view, whose frame memory can be gone, so it counts
    // only while the stamp matches tr_viewCount.
    if (def->viewCount == tr_viewCount && def->viewEntity != nullptr) return def->viewEntity;
    def->viewCount = tr_viewCount;
    auto* vEntity = FrameNew<hxViewEntity>();
    vEntity->entityDef = def;
    vEntity->scissor.Clear();
    vEntity->weaponDepthHack = def->parms.viewSelector5;
    vEntity->modelDepthHack = def->parms.modelDepthOffset;
    R_BuildModelMatrix(def->parms.axis, def->parms.origin, vEntity->modelMatrix);
    hxViewDef* view = tr.viewDef;
    // With no view the record is still made and remembered, but it joins no list and gets no view
    // matrix or distance.
    if (view != nullptr) {
        R_MultiplyMatrix4(vEntity->modelMatrix, view->worldSpace.modelViewMatrix, vEntity->modelViewMatrix);
        const hxVec3 eye(view->renderView.viewOrigin);
        vEntity->distanceSquared = (def->parms.origin - eye).LengthSqr();
        // Pushed at the head, so the list runs from the newest entity to the oldest.
        vEntity->next = view->viewEntitys;
        view->viewEntitys = vEntity;
        view->numViewEntitys++;
    }
    def->viewEntity = vEntity;
    return vEntity;
}

void R_ReferenceMaterialColour(const hxMaterial* reference, float* shaderParms, const hxViewDef* view,
                               int sound) {
    const int numStages = reference->GetNumStages();
    const int numRegisters = reference->GetNumRegisters();
    if (numStages <= 0 || numRegisters <= 0) return;
    auto* registers = static_cast<float*>(R_FrameAlloc(numRegisters * static_cast<int>(sizeof(float))));
    // The evaluation reads shaderParms before the colour is written over entries 0-2, so the
    // reference material sees the entity's own values.
    reference->EvaluateRegisters(registers, shaderParms, view, sound, nullptr);
    const hxMaterialStage* stage = reference->GetStage(numStages - 1);
    for (int i = 0; i < numStages; i++) {
        const hxMaterialStage* candidate = reference->GetStage(i);
        const int condition = candidate->conditionRegister;
        // A stage whose condition register is out of range counts as not holding, which also keeps
        // the read inside the array.
        if (condition >= 0 && condition < numRegisters && registers[condition] != 0.0f) {
            stage = candidate;
            break;
        }
    }
    for (int c = 0; c < 3; c++) {
        const int r = stage->colorRegisters[c];
        // A colour register out of range leaves that one parameter as the caller set it.
        if (r >= 0 && r < numRegisters) shaderParms[c] = registers[r];
    }
}

hxDrawSurf* R_AppendDrawSurface(const hxTriangleSurface* tri, hxViewEntity* space, const hxRenderEntityParms* parms,
                                const hxMaterial* material, const hxPixelRect& scissor, int32_t flags) {
    hxViewDef* view = tr.viewDef;
    if (view == nullptr || tri == nullptr || material == nullptr) return nullptr;
    const int limit = r_limitBatchSize.IntegerValue();
    // With a limit of 6, a quad of 6 indexes is dropped and a surface of 9 is kept; a limit of 0
    // turns the test off. Returning before anything is allocated leaves tr_sortOffset untouched.
    if (limit > 0 && tri->numIndexes <= limit && (flags & DSF_KEEP_SMALL_BATCH) == 0) return nullptr;

    auto* surf = FrameNew<hxDrawSurf>();
    surf->geo = tri;
    surf->space = space;
    surf->material = material;
    surf->scissor = scissor;
    surf->dynamicTexCoords = 0;
    surf->dsFlags = flags;
    // Two surfaces of sort 3 appended first in a row get 3.0 and 3.000001, so sorting by this
    // value keeps the first ahead.
    surf->sort = material->GetSort() + tr_sortOffset;
    tr_sortOffset += SORT_OFFSET_STEP;

    // The capacity goes 0, 16384, 32768 and so on. The outgrown list is left to the frame memory,
    // and since the list holds pointers, surfaces already handed out do not move.
    if (view->numDrawSurfs == view->maxDrawSurfs) {
        const int grown = view->maxDrawSurfs == 0 ? FIRST_DRAW_SURF_CAPACITY : view->maxDrawSurfs * 2;
        auto** list = static_cast<hxDrawSurf**>(R_FrameAlloc(grown * static_cast<int>(sizeof(hxDrawSurf*))));
        if (view->numDrawSurfs > 0) {
            std::memcpy(list, view->drawSurfs, sizeof(hxDrawSurf*) * static_cast<size_t>(view->numDrawSurfs));
        }
        view->drawSurfs = list;
        view->maxDrawSurfs = grown;
    }
    view->drawSurfs[view->numDrawSurfs++] = surf;

    if (const float* constant = material->ConstantRegisters(); constant != nullptr) {
        // Constant registers are shared with the material and not copied, so nothing may write to
        // them through the surface.
        surf->shaderRegisters = constant;
    } else if (material->GetNumRegisters() > 0) {
        auto* registers = static_cast<float*>(R_FrameAlloc(material->GetNumRegisters() * static_cast<int>(sizeof(float))));
        // A local copy, because the reference colour below overwrites the first three values and
        // must not change the entity's own parameters.
        float shaderParms[MAX_ENTITY_PARMS] = {};
        int sound = -1;
        if (parms != nullptr) {
            std::memcpy(shaderParms, parms->shaderParms, sizeof(shaderParms));
            sound = parms->selector;
            if (parms->material2 != nullptr) R_ReferenceMaterialColour(parms->material2, shaderParms, view, sound);
        } else {
            // With no entity the first four parameters are 1 and the rest 0, so a material that
            // multiplies by them keeps its own colour.
            for (int i = 0; i < 4; i++) shaderParms[i] = 1.0f;
        }
        material->EvaluateRegisters(registers, shaderParms, view, sound, nullptr);
        surf->shaderRegisters = registers;
    }

    // From here on the registers must be set: the wobbling sky reads its tilt, spin and rotate
    // from them. The sky coordinates come after the deform so that they are made from the geometry
    // it leaves in the surface.
    if (material->GetDeform() != hxMaterial::DFRM_NONE) R_ApplyDeform(surf);

    switch (material->FirstTexgen()) {
        case TG_SKYBOX_CUBE:
            R_SkyBoxTexCoords(surf, view->renderView.viewOrigin);
            break;
        case TG_WOBBLESKY_CUBE:
            R_WobbleSkyTexCoords(surf, view->renderView.viewOrigin);
            break;
        default:
            break;
    }
    // A GUI surface shows the entity's GUI its material names, else the material's own GUI,
    // unless it lies off screen.
    const int guiNumber = material->GetEntityGui();
    hxUserInterface* gui = nullptr;
    // GUI numbers count from 1, so number 1 reads guis[0], and 0 or less names no entity GUI.
    if (space != nullptr && space->entityDef != nullptr && parms != nullptr && guiNumber >= 1 &&
        guiNumber <= MAX_RENDERENTITY_GUI) {
        gui = parms->guis[guiNumber - 1];
    }
    if (gui == nullptr) gui = material->GlobalGui();
    if (gui != nullptr) {
        hxBounds ndc;
        // Only the culling result matters here; the bounds are filled in and then dropped.
        if (!R_CullSurfaceToScreen(surf, ndc)) R_DrawGuiOnSurface(gui, surf);
    }
    return surf;
}

// Each coordinate is the vector from the eye to the vertex in model space: an eye at (0, 0, 64)
// and a vertex at (100, 0, 64) give (100, 0, 0). A surface with a mesh source gets a matrix
// carrying the eye position instead, and its vertices are not walked.
void R_SkyBoxTexCoords(hxDrawSurf* surf, const hxVec3& viewOrigin) {
    hxVec3 local;
    R_WorldPointToModel(ModelMatrixOf(surf), viewOrigin, local);
    const hxTriangleSurface* tri = surf->geo;
    if (tri->meshSource != nullptr) {
        auto* m = static_cast<float*>(R_FrameAlloc(16 * static_cast<int>(sizeof(float))));
        std::memcpy(m, IDENTITY, sizeof(IDENTITY));
        m[12] = local.x;
        m[13] = local.y;
        m[14] = local.z;
        surf->texGenCache = nullptr;
        surf->texGenMatrix = m;
        return;
    }
    if (tri->numVerts <= 0 || tri->verts == nullptr) return;
    auto* coords = static_cast<float*>(R_FrameAlloc(tri->numVerts * 3 * static_cast<int>(sizeof(float))));
    for (int i = 0; i < tri->numVerts; i++) {
        const hxVec3 d = tri->verts[i].position - local;
        coords[3 * i + 0] = d.x;
        coords[3 * i + 1] = d.y;
        coords[3 * i + 2] = d.z;
    }
    surf->texGenCache = FrameTexCoords(coords, tri->numVerts);
}

// Tilt is in degrees, spin and rotate in turns per minute: a spin of 1 makes a by 2 pi in 60
// seconds. Spin carries the tilted axis2 round the z axis, while rotate turns the other two axes
// about axis2. With all three at 0 the axes are x, y and z, so nothing turns.
void R_WobbleSkyTransform(float tilt, float spin, float rotate, float t, float out[16]) {
    const float w = tilt * hxMath::PI / 180.0f;
    const float a = spin * hxMath::PI / 30.0f * t;
    const float r = rotate * hxMath::PI / 30.0f * t;
    const float sinW = std::sin(w), cosW = std::cos(w);
    const hxVec3 axis2(std::cos(a) * sinW, std::sin(a) * sinW, cosW);
    const float s2 = std::sin(2.0f * a) * sinW;
    const float s3 = std::sin(a) * sinW * sinW;
    // The sum can pass 1: at a tilt of 90 and a spin angle of 60 degrees it is 0.75 + 0.75 = 1.5.
    // The clamp below keeps the square root from giving a NaN that would spread to every axis.
    const float under = 1.0f - (s2 * s2 + s3 * s3);
    hxVec3 axis1(-s2, std::sqrt(under > 0.0f ? under : 0.0f), -s3);
    // Takes out the part of axis1 that lies along axis2, so that after normalizing the cross
    // product yields a third unit axis at right angles to both.
    axis1 -= axis2 * (axis1 * axis2);
    if (axis1.Length() != 0.0f) axis1.Normalize();
    const hxVec3 axis0 = axis1.Cross(axis2);
    const hxVec3 col0 = axis0 * std::cos(r) + axis1 * std::sin(r);
    const hxVec3 col1 = axis1 * std::cos(r) - axis0 * std::sin(r);
    // Elements 12-15 stay 0, so the transform only rotates; a caller that needs a translation puts
    // it in its own copy.
    std::memset(out, 0, 16 * sizeof(float));
    for (int row = 0; row < 3; row++) {
        out[4 * row + 0] = col0[row];
        out[4 * row + 1] = col1[row];
        out[4 * row + 2] = axis2[row];
    }
}

void R_WobbleSkyTexCoords(hxDrawSurf* surf, const hxVec3& viewOrigin) {
    const hxMaterial* material = surf->material;
    const float* r = surf->shaderRegisters;
    const hxViewDef* view = tr.viewDef;
    auto reg = [&](int i) {
        // A missing or out-of-range register reads as 0, which means no tilt or no turning.
        const int index = material->GetTexGenRegister(i);
        return r != nullptr && index >= 0 && index < material->GetNumRegisters() ? r[index] : 0.0f;
    };
    float transform[16];
    R_WobbleSkyTransform(reg(0), reg(1), reg(2), view != nullptr ? view->floatTime : 0.0f, transform);

    hxVec3 local;
    R_WorldPointToModel(ModelMatrixOf(surf), viewOrigin, local);
    const hxTriangleSurface* tri = surf->geo;
    if (tri->meshSource != nullptr) {
        auto* m = static_cast<float*>(R_FrameAlloc(16 * static_cast<int>(sizeof(float))));
        // The transform is a stack array, so the surface needs a copy that lasts as long as the
        // frame.
        std::memcpy(m, transform, sizeof(transform));
        m[12] = local.x;
        m[13] = local.y;
        m[14] = local.z;
        m[15] = 1.0f;
        surf->texGenCache = nullptr;
        surf->texGenMatrix = m;
        return;
    }
    if (tri->numVerts <= 0 || tri->verts == nullptr) return;
    auto* coords = static_cast<float*>(R_FrameAlloc(tri->numVerts * 3 * static_cast<int>(sizeof(float))));
    for (int i = 0; i < tri->numVerts; i++) {
        hxVec3 out;
        // The eye is subtracted before the rotation, so the sky turns about the viewer and not
        // about the model's origin.
        R_ModelPointToWorld(transform, tri->verts[i].position - local, out);
        coords[3 * i + 0] = out.x;
        coords[3 * i + 1] = out.y;
        coords[3 * i + 2] = out.z;
    }
    surf->texGenCache = FrameTexCoords(coords, tri->numVerts);
}

void R_CreateLightInteractions(hxRenderLightLocal* light) {
    const hxViewDef* view = tr.viewDef;
    for (hxAreaReference* lref = light->references; lref != nullptr; lref = lref->ownerNext) {
        hxPortalArea* area = lref->area;
        if (area == nullptr) continue;
        // The entity references form a ring with the area's own entityRefs as its head, so the
        // walk ends on coming back to the head, not on null.
        for (hxAreaReference* eref = area->entityRefs.areaNext; eref != &area->entityRefs; eref = eref->areaNext) {
            hxRenderEntityLocal* def = eref->entity;
            if (def == nullptr) continue;
            // An entity outside the view can matter only through its shadow, so it is passed over
            // when the light casts none or when a selector suppresses that shadow. A selector of 0
            // suppresses nothing.
            if (view != nullptr && def->viewCount != tr_viewCount) {
                if (light->lightShader != nullptr && !light->lightShader->CastsShadows()) continue;
                if (!r_skipSuppress.BoolValue()) {
                    const int suppressView = def->parms.viewSelectors[VIEW_SELECTOR_SUPPRESS_SHADOW_VIEW];
                    const int suppressLight = def->parms.viewSelectors[VIEW_SELECTOR_SUPPRESS_SHADOW_LIGHT];
                    if (suppressView != 0 && suppressView == view->renderView.viewId) continue;
                    if (suppressLight != 0 && suppressLight == light->parms.lightId) continue;
                }
            }
            const auto* world = static_cast<const hxRenderWorldLocal*>(def->world);
            if (def->parms.noDynamicInteractions && world != nullptr && world->GenerateAllInteractionsCalled()) continue;

            // A light and an entity that share several areas meet once in each, and this search
            // keeps the pair from getting a second interaction.
            hxInteraction* existing = nullptr;
            for (hxInteraction* inter = def->firstInteraction; inter != nullptr; inter = inter->entityNext) {
                if (inter->lightDef == light) {
                    existing = inter;
                    break;
                }
            }
            // An entity out of the view that its shadow brings in counts as a shadow entity.
            const bool shadowOnly = view != nullptr && def->viewCount != tr_viewCount;
            if (existing != nullptr) {
                // An interaction known to have no surfaces is kept but does not bring its entity
                // into the view.
                if (existing->numSurfaces != 0) {
                    if (shadowOnly) tr.pc.c_shadowViewEntities++;
                    R_GetViewEntity(def);
                }
                continue;
            }
            float built[16];
            const float* modelMatrix = built;
            // Uses the matrix already built for this view, or else a local one; calling
            // R_GetViewEntity here would add the entity to the view before the frustum test could
            // reject it.
            if (def->viewCount == tr_viewCount && def->viewEntity != nullptr) {
                modelMatrix = def->viewEntity->modelMatrix;
            } else {
                R_BuildModelMatrix(def->parms.axis, def->parms.origin, built);
            }
            // A rejected pair leaves no interaction behind, so it is tested again on the next
            // call.
            if (R_LocalBoxOutsidePlanes(def->referenceBounds, modelMatrix, 6, light->frustum)) continue;
            hxInteraction::AllocAndLink(def, light);
            tr.pc.c_createInteractions++;
            // R_GetViewEntity stamps the entity as in the view, so a later light no longer counts
            // it as shadow-only.
            if (shadowOnly) tr.pc.c_shadowViewEntities++;
            R_GetViewEntity(def);
        }
    }
}
