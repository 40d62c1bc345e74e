// The back end's surface helpers shared by the draw paths and the debug tools: view set-up, the
// draw-surface walkers with their matrix, depth-hack and scissor upkeep, and the element draws.
#pragma once

struct hxDrawSurf;
struct hxTriangleSurface;

using hxDrawSurfFunction = void (*)(const hxDrawSurf* surf);

void RB_StartViewDrawing();
void RB_ForEachDrawSurf(hxDrawSurf* const* surfs, int count, hxDrawSurfFunction function);
void RB_ForEachDrawSurfInChain(const hxDrawSurf* first, hxDrawSurfFunction function);
void RB_SetWeaponDepthRange();
void RB_SetModelDepthOffset(float offset);
void RB_RestoreDepthRange();
void RB_DrawTriSurface(const hxTriangleSurface* tri);
void RB_DrawSurfGeometry(const hxDrawSurf* surf);
void RB_DrawTriangleElements(const hxTriangleSurface* tri);
void RB_DrawTrianglesImmediate(const hxTriangleSurface* tri);
void RB_DrawShadowElements(const hxDrawSurf* surf, int numIndexes);
// Makes the surface's space current (loading its matrix when it changed), sets its scissor and
// its depth hacks; true when a depth hack applied and must be undone after the surface.
bool RB_EnterSurfaceSpace(const hxDrawSurf* surf);
