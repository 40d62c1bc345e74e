// Skinned render meshes on the ARB2 path: the batches' joint matrices go to the "md5w" vertex
// programs, which pose the mesh's own buffers, so nothing is posed on the CPU.
#pragma once

class wzVertexLayout;
struct hxDrawSurf;
struct hxViewEntity;

// The uses the path keeps three skinning layouts for; each use's programs follow the order of its
// layouts (four weights, one joint, the mesh's own weights).
enum hxSkinnedUse { SKINNED_INTERACTION, SKINNED_DEPTH, SKINNED_SHADOW, SKINNED_FOG };

// The layout of the use that the mesh's layout matches (interactions: the same components and
// dimensions; the others: the first one the mesh's layout covers), or -1 for none.
int RB_ARB2_SkinnedLayout(hxSkinnedUse use, const wzVertexLayout& meshLayout);
// Whether the surface is a skinned mesh the path can draw with the programs of the use.
bool RB_ARB2_CanDrawSkinned(const hxDrawSurf* surf, hxSkinnedUse use);
// Rows 75-78 of the vertex environment: the space's model-view times the back end's projection.
void RB_ARB2_SetSkinnedMVP(const hxViewEntity* space);
// The whole mesh through the depth programs (their colour is environment 92).
void RB_ARB2_DrawSkinnedDepth(const hxDrawSurf* surf);
// A skinned shadow volume through the shadow programs; numIndexes selects the capped range
// when it is the volume's full count.
void RB_ARB2_DrawSkinnedShadow(const hxDrawSurf* surf, int numIndexes);
