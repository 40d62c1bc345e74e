// GUIs drawn onto model surfaces through the surfaces' texture coordinates, and the renderer's
// GUI console commands.
#pragma once

#include "baselib/math/Vector.h"

struct hxDrawSurf;
struct hxPixelRect;
struct hxTriangleSurface;
class hxUserInterface;

// Surface GUIs drawn inside one another stop at this depth.
constexpr int MAX_GUI_NESTING = 4;

// The surface's texture frame: axis 0 is the world change per unit of s, axis 1 per unit of t,
// axis 2 the unit normal; the origin is where the texture repeat nearest the surface's centre
// starts. A first triangle without texture area gives zero axes and the first vertex as origin.
void R_SurfaceTextureFrame(const hxTriangleSurface* tri, hxVec3& origin, hxVec3 axis[3]);
// The GUI's 640 x 480 screen onto the surface: the column-major matrix mapping GUI units to the
// surface's model space.
void R_GuiSurfaceMatrix(const hxVec3& origin, const hxVec3 axis[3], float out[16]);
// Draws the GUI onto the surface of an entity with that model matrix at the view's time; false
// when skipped (r_skipGuiShaders 1, or nested too deep).
bool R_DrawGuiOnSurface(hxUserInterface* gui, const hxTriangleSurface* tri, const float entityModelMatrix[16], int time,
                        bool depthHack);
// The front end's call for a GUI surface of the current view: drawn in the surface's space at the
// view's time; a GUI whose state asks with "2d_calc" then learns the surface's screen rectangle
// in 640 x 480 units ("2d_min_x" ... "2d_max_y").
bool R_DrawGuiOnSurface(hxUserInterface* gui, const hxDrawSurf* surf);
// The surface's vertices projected into the current view's viewport, in pixels.
hxPixelRect R_SurfaceScreenRect(const hxDrawSurf* surf);
int R_GuiNestingLevel();
// Surface GUIs drawn since the last frame start, which clears both.
int R_GuiSurfaceCount();
void R_ResetGuiSurfaces();
void R_RegisterGuiCommands();
