// Skinned render meshes on the ARB2 path: the batches' joint matrices go to the "md5w" vertex
// programs, which pose the mesh's own buffers, so nothing is posed on the CPU.
#pragma once

class wzVertexLayout;
struct hxDrawSurf;
struct hxMaterialStage;
struct hxViewEntity;

// The uses the path keeps three skinning layouts for; each use's programs follow the order of its
// layouts (four weights, one joint, the mesh's own weights).
enum hxSkinnedUse { SKINNED_INTERACTION, SKINNED_DEPTH, SKINNED_SHADOW, SKINNED_FOG };

// The layout of the use that the mesh's layout matches (interactions: the same components and
// dimensions; the others: the first one the mesh's layout covers), or -1 for none.
int RB_ARB2_SkinnedLayout(hxSkinnedUse use, const wzVertexLayout& meshLayout);
// Whether the surface is a skinned mesh the path can draw with the programs of the use.
bool RB_ARB2_CanDrawSkinned(const hxDrawSurf* surf, hxSkinnedUse use);
// Rows 75-78 of the vertex environment: the space's model-view times the back end's projection,
// multiplied once for a run of surfaces in the same space.
void RB_ARB2_SetSkinnedMVP(const hxViewEntity* space);
// The whole mesh through the depth programs (their colour is environment 92).
void RB_ARB2_DrawSkinnedDepth(const hxDrawSurf* surf);
// A skinned shadow volume through the shadow programs; numIndexes selects the capped range
// when it is the volume's full count.
void RB_ARB2_DrawSkinnedShadow(const hxDrawSurf* surf, int numIndexes);

// The interaction program of the mesh's layout bound, with the mesh's draw buffers; false when
// the surface is not one the interaction programs can draw.
bool RB_ARB2_BindSkinnedInteraction(const hxDrawSurf* surf);
// Every batch of the surface's mesh, its joint rows loaded, from the mesh's draw buffers, bound
// here.
void RB_ARB2_DrawSkinnedBatches(const hxDrawSurf* surf);

// A material stage's vertex program, colour and texture-matrix rows for a skinned surface;
// colour is the stage's (white with per-stage colours) and only its alpha counts in the depth
// fill. False, with nothing set up, when the mesh has no interaction layout or the stage's
// texture coordinates have no skinned program (screen coordinates).
bool RB_ARB2_BeginSkinnedStage(const hxMaterialStage* stage, const hxDrawSurf* surf, bool depthFill,
                               const float colour[4], const float* registers);
void RB_ARB2_EndSkinnedStage(const hxMaterialStage* stage, const hxDrawSurf* surf);

// The fog program of the mesh's layout with the fog's four texture planes in the surface's
// model space (distance, its constant row, entry and entry distance, as the fixed-function
// fog pass generates them).
void RB_ARB2_DrawSkinnedFog(const hxDrawSurf* surf, const float modelPlanes[4][4]);

// Rows 85 and 86: the stage's texture matrix, or the identity rows without one.
void RB_ARB2_SetSkinnedTexMatrix(const hxMaterialStage* stage, const float* registers);
// Row 80: the view origin in the space's model coordinates with w 1.
void RB_ARB2_SetSkinnedViewOrigin(const hxViewEntity* space);
// Rows 87-89: the first three rows of the space's model matrix.
void RB_ARB2_SetSkinnedModelRows(const hxViewEntity* space);
// Rows 81-84: the rows of the back end's projection, for stage programs that work in eye space.
void RB_ARB2_SetSkinnedProjection();
// Rows 97-99: the first three rows of the inverse of the space's model matrix (world to model
// space); a singular matrix leaves the identity rows.
void RB_ARB2_SetSkinnedInverseRows(const hxViewEntity* space);

// A material program stage's skinned vertex program reads the stage's vertex parameters from
// this program local on, as locals 0-74 carry the batch's joint rows.
constexpr int SKINNED_STAGE_LOCAL_BASE = 75;
