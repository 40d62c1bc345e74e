// A light's derived data: its material, its projection and bounding planes and the point it
// shines from, as the area references of the render world need them.
#include "renderer/world/RenderDefs.h"
#include "renderer/world/TriSurface.h"

#include "framework/decl/DeclManager.h"
#include "renderer/world/RenderTransforms.h"

#include <cmath>

namespace {

// Turns a light's parameters into planes used as functions of a point: s, t, the divisor q and the
// falloff, where s/q, t/q and the falloff run from 0 to 1 inside the light. The six bounding
// planes follow from those limits, first in light space, then in world space, where they are cut
// into the frustum's triangles and faces. DeriveData runs the steps in that order, as each needs
// the planes of the one before.
constexpr float PARALLEL_LIGHT_DISTANCE = 100000.0f;

hxPlane PlaneOf(const hxVec3& normal, const hxVec3& through) { return hxPlane(normal, -(through * normal)); }

hxPlane Scaled(const hxPlane& p, float f) { return hxPlane(p.a * f, p.b * f, p.c * f, p.d * f); }

hxPlane Sum(const hxPlane& p, const hxPlane& q) { return hxPlane(p.a + q.a, p.b + q.b, p.c + q.c, p.d + q.d); }

float Dot4(const hxPlane& p, const hxVec3& point) { return p.Distance(point); }

}  // namespace

void R_BuildLightProjection(const hxVec3& origin, const hxVec3& target, const hxVec3& rightVector,
                            const hxVec3& upVector, const hxVec3& start, const hxVec3& end, hxPlane out[4]) {
    hxVec3 right = rightVector;
    const float rLen = right.Normalize();
    hxVec3 up = upVector;
    const float uLen = up.Normalize();
    hxVec3 normal = up.Cross(right);
    normal.Normalize();
    float dist = target * normal;
    // Turning the normal toward the target makes q positive on the lit side, whichever way round
    // right and up are given.
    if (dist < 0.0f) {
        dist = -dist;
        normal = -normal;
    }
    out[2] = PlaneOf(normal, origin);
    // The scale lets right span half the image at the target's distance. With dist 100 and a right
    // of length 50 the factor is 1, so a point 50 to the right there has s/q = 0.5, which the
    // centring below makes 1. t is negated and so falls toward up.
    out[0] = PlaneOf(right * (0.5f * dist / rLen), origin);
    out[1] = PlaneOf(up * (-(0.5f * dist / uLen)), origin);
    const hxVec3 t = target + origin;
    // Adding k times q to s adds k to s/q everywhere; this k puts the target at exactly 0.5 even
    // when it lies off the normal.
    out[0] = Sum(out[0], Scaled(out[2], 0.5f - Dot4(out[0], t) / Dot4(out[2], t)));
    out[1] = Sum(out[1], Scaled(out[2], 0.5f - Dot4(out[1], t) / Dot4(out[2], t)));
    hxVec3 fall = end - start;
    float len = fall.Length();
    // Direction over length makes the falloff 0 at start and 1 at end. If the two coincide the
    // normal stays zero and nothing is divided by zero.
    if (len != 0.0f) fall *= 1.0f / len;
    if (len <= 0.0f) len = 1.0f;
    const hxVec3 n = fall * (1.0f / len);
    out[3] = PlaneOf(n, start + origin);
}

void R_BuildLightFrustum(const hxPlane projection[4], hxPlane frustum[6]) {
    frustum[0] = projection[0];
    frustum[1] = projection[1];
    // Until the loop turns them outward, the six are positive inside: s, t, q - s, q - t, f and 1
    // - f.
    frustum[2] = Sum(projection[2], Scaled(projection[0], -1.0f));
    frustum[3] = Sum(projection[2], Scaled(projection[1], -1.0f));
    frustum[4] = projection[3];
    frustum[5] = projection[3];
    frustum[5].d -= 1.0f;
    frustum[5] = Scaled(frustum[5], -1.0f);
    for (int i = 0; i < 6; i++) {
        hxPlane& plane = frustum[i];
        plane = Scaled(plane, -1.0f);
        const float d = plane.d;
        const float length = plane.Normalize();
        // d is divided by the normal's length too, so distances come out in units of length: for a
        // radius of 200, 0.0025x + 0.5 ends as -x - 200, positive beyond x = -200.
        plane.d = length != 0.0f ? d / length : d;
    }
}

void hxRenderLightLocal::DeriveData() {
    lightShader = parms.material;
    if (lightShader == nullptr && declManager != nullptr) {
        lightShader = declManager->FindMaterial(parms.pointLight ? "lights/defaultPointLight" : "lights/defaultProjectedLight",
                                                true);
    }
    if (parms.pointLight) {
        const hxVec3& r = parms.lightRadius;
        lightProjection[0] = hxPlane(0.5f / r.x, 0.0f, 0.0f, 0.5f);
        lightProjection[1] = hxPlane(0.0f, 0.5f / r.y, 0.0f, 0.5f);
        lightProjection[2] = hxPlane(0.0f, 0.0f, 0.0f, 1.0f);
        lightProjection[3] = hxPlane(0.0f, 0.0f, 0.5f / r.z, 0.5f);
    } else {
        R_BuildLightProjection(hxVec3(0.0f, 0.0f, 0.0f), parms.target, parms.right, parms.up, parms.start, parms.end,
                               lightProjection);
    }
    hxPlane localFrustum[6];
    R_BuildLightFrustum(lightProjection, localFrustum);
    R_BuildModelMatrix(parms.axis, parms.origin, modelMatrix);
    for (int i = 0; i < 6; i++) R_LocalPlaneToGlobal(modelMatrix, localFrustum[i], frustum[i]);
    for (int i = 0; i < 4; i++) {
        hxPlane global;
        R_LocalPlaneToGlobal(modelMatrix, lightProjection[i], global);
        for (int k = 0; k < 4; k++) lightProject[i][k] = global[k];
    }
    if (parms.parallel) {
        hxVec3 direction = parms.lightCenter;
        if (direction.Normalize() == 0.0f) direction = hxVec3(0.0f, 0.0f, 1.0f);
        globalLightOrigin = parms.origin + direction * PARALLEL_LIGHT_DISTANCE;
    } else {
        const hxVec3& c = parms.lightCenter;
        globalLightOrigin = parms.origin + parms.axis[0] * c.x + parms.axis[1] * c.y + parms.axis[2] * c.z;
    }
    // FreeDerivedData(true) leaves the old triangles and faces in place, so they are freed here
    // before the pointers are overwritten.
    R_FreeLightFrustum(this);
    frustumTris = R_PolytopeSurface(6, frustum, frustumWindings);
    numShadowFrustums = R_BuildShadowFrustums(this, shadowFrustums);
    derived = true;
}
