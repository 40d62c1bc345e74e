// Surface deforms: the view-dependent triangle surfaces that replace a draw surface's own for
// one frame (sprites, tubes, flares, expand, move, turbulent texture coordinates, eyeballs).
#pragma once

#include <cstddef>

struct hxDrawSurf;
struct hxTriangleSurface;

// A material's deform, applied when the front end adds its draw surface.
void R_ApplyDeform(hxDrawSurf* surf);

void R_AutospriteDeform(hxDrawSurf* surf, bool square);
void R_TubeDeform(hxDrawSurf* surf);
void R_FlareDeform(hxDrawSurf* surf);
void R_ExpandDeform(hxDrawSurf* surf);
void R_MoveDeform(hxDrawSurf* surf);
void R_EyeballDeform(hxDrawSurf* surf);
void R_TurbulentDeform(hxDrawSurf* surf);

// The surface's outline walked along its open edges from the first index; `out` holds room for
// the surface's vertex count. Returns the number of outline vertexes found.
int R_FindQuadOutline(const hxTriangleSurface* tri, int* out);

// The largest surface a deform rebuilds: its temporary vertexes fit one frame-memory block.
size_t R_DeformVertexBytes(int numVerts);
bool R_DeformFitsFrameBlock(int numVerts);
