// The per-view records of the front end: view entities, draw surfaces appended with their
// material registers and sort, the generated sky texture coordinates, and the interactions a
// visible light makes with the entities of its areas; and the view the world prepares from a
// render view for the back end.
#pragma once

#include "baselib/math/Vector.h"
#include "renderer/backend/BackEnd.h"

class hxMaterial;
class hxRenderEntityLocal;
class hxRenderLightLocal;
class hxRenderWorldLocal;
struct hxModelLodSource;
struct hxRenderEntityParms;
struct hxRenderViewParms;
struct hxTriangleSurface;

// The entity parameters' view selectors.
constexpr int VIEW_SELECTOR_SUPPRESS_SURFACE = 0;
constexpr int VIEW_SELECTOR_SUPPRESS_SHADOW_VIEW = 1;
constexpr int VIEW_SELECTOR_SUPPRESS_SHADOW_LIGHT = 2;
constexpr int VIEW_SELECTOR_ALLOW_SURFACE = 3;

// Advanced for every view prepared: a definition whose viewCount equals it is in the view.
extern int tr_viewCount;
// Added to every appended surface's sort, then grown, so equal sorts keep submission order.
extern float tr_sortOffset;

hxViewEntity* R_GetViewEntity(hxRenderEntityLocal* def);
// Surface flag bit 2 keeps a surface that r_limitBatchSize would drop.
constexpr int32_t DSF_KEEP_SMALL_BATCH = 4;
// Returns the new draw surface, or null when nothing was added.
hxDrawSurf* R_AppendDrawSurface(const hxTriangleSurface* tri, hxViewEntity* space, const hxRenderEntityParms* parms,
                                const hxMaterial* material, const hxPixelRect& scissor, int32_t flags);
// Shader parameters 0-2 from a reference material's colour: evaluated with the same inputs, its
// first stage whose condition holds (the last when none does) gives the three colour registers.
// shaderParms holds the entity's twelve parameters.
void R_ReferenceMaterialColour(const hxMaterial* reference, float* shaderParms, const hxViewDef* view,
                               int sound);
void R_SkyBoxTexCoords(hxDrawSurf* surf, const hxVec3& viewOrigin);
void R_WobbleSkyTexCoords(hxDrawSurf* surf, const hxVec3& viewOrigin);
// The wobbling sky's 4x4 transform for the material registers' tilt, spin and rotate values at
// time t in seconds.
void R_WobbleSkyTransform(float tilt, float spin, float rotate, float t, float out[16]);
void R_CreateLightInteractions(hxRenderLightLocal* light);
// The model the entity shows now, after its model callback has run: its own static model, or its
// dynamic model's snapshot, made on first need after each update (and each render frame for
// continuous models), with the entity's overlays added. With collisionOnly, a model that has
// collision-only surfaces gives an instance of just those.
// The entity's distance and screen share in the view being built; null with no view.
const hxModelLodSource* R_EntityLodSource(hxRenderEntityLocal* def);
const class hxRenderModel* R_EntityDefDynamicModel(hxRenderEntityLocal* def, bool collisionOnly = false);
// Runs the entity's model callback; true when the callback asks for a new instance.
bool R_IssueEntityDefCallback(hxRenderEntityLocal* def);
// Drops the entity's instance for this frame; the cached one is reused by the next.
void R_ClearEntityDynamicModel(hxRenderEntityLocal* def);
// Model callbacks run, for the statistics.
extern int tr_entityDefCallbacks;
// Frees the entity's decal chain, and its overlay (RenderWorldDecals.cpp).
void R_FreeEntityDecals(hxRenderEntityLocal* def);
void R_FreeEntityOverlay(hxRenderEntityLocal* def);

// The view of the world from a render view, in frame memory: its matrices, frustum, viewport,
// the areas it reaches, its view entities, lights and sorted draw surfaces. Null for a null view.
hxViewDef* R_PrepareWorldView(hxRenderWorldLocal& world, const hxRenderViewParms& renderView, int flags);
