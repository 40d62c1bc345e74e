// Articulated figures built in code: a body per box trace model, posed where the test wants it.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/TraceModel.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/ClipModel.h"

// A new body of a box with the half size about its origin; the caller hands it to a figure.
inline hxAFBody* BoxBody(const char* name, const hxVec3& origin = hxVec3(0.0f, 0.0f, 0.0f), float half = 4.0f,
                         float density = 1.0f, const hxMat3& axis = hxMat3::IDENTITY) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
    auto* model = new hxClipModel(trm);
    model->origin = origin;
    model->axis = axis;
    return new hxAFBody(name, model, density);
}
