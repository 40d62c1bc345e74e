// The front end's 4x4 transforms: element (r, c) at index 4r + c; a model matrix holds the axis
// in rows 0-2 and the origin in row 3, and points are row vectors multiplied from the left.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "renderer/world/RenderMemory.h"

struct hxRenderViewParms;

void R_MultiplyMatrix4(const float* a, const float* b, float* out);
void R_TransposeMatrix4(const float* in, float* out);
void R_BuildModelMatrix(const hxMat3& axis, const hxVec3& origin, float* out);
void R_ModelPointToWorld(const float* modelMatrix, const hxVec3& p, hxVec3& out);
void R_WorldPointToModel(const float* modelMatrix, const hxVec3& p, hxVec3& out);
void R_WorldVectorToModel(const float* modelMatrix, const hxVec3& v, hxVec3& out);
void R_LocalPlaneToGlobal(const float* modelMatrix, const hxPlane& in, hxPlane& out);
void R_WorldPlaneToModel(const float* modelMatrix, const hxPlane& in, hxPlane& out);
// True when the box lies wholly outside one of the planes.
bool R_LocalBoxOutsidePlanes(const hxBounds& bounds, const float* modelMatrix, int numPlanes, const hxPlane* planes);
void R_ModelPointToClip(const hxVec3& p, const float* modelView, const float* projection, hxVec4& eye, hxVec4& clip);
void R_ClipToDevice(const hxVec4& clip, hxVec3& out);
// Device x and y, and a depth in 0-1.
void R_ProjectToDeviceCoords(const float* modelView, const float* projection, const hxVec3& p, hxVec3& out);
void R_BuildViewMatrix(const hxRenderViewParms& view, float* modelMatrix, float* viewMatrix);
// Infinite far plane.
void R_BuildProjectionMatrix(float* out, float fovX, float fovY, const hxPixelRect& viewport, bool cramZNear);

// A render view's matrices over the 640 x 480 virtual screen.
struct hxScreenMatrices {
    float modelView[16];
    float projection[16];
};
hxScreenMatrices R_ScreenMatrices(const hxRenderViewParms& view);
// The point in the view's device coordinates (depth 0-1); false for a point at or behind the eye.
bool R_ViewPointToDeviceCoords(const hxRenderViewParms& view, const hxVec3& point, hxVec3& out);
