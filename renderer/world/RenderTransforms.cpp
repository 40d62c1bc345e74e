// The front end's 4x4 transforms (element (r, c) at 4r + c, points as row vectors), box culling
// against planes, the view and projection matrices, and the surface of a convex polytope.
#include "renderer/world/RenderTransforms.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Math.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/RenderDefs.h"
#include "renderer/world/TriSurface.h"

#include <cmath>
#include <cstring>

// Moves points, vectors and planes between model, world, eye, clip and device space, and builds
// the matrices that do it. With row vectors the matrix applied first stands on the left, a model
// matrix holds its axes in the first three rows and its origin in the fourth, and the inverse
// functions multiply by the transposed axes instead of inverting. Planes face outward for both the
// box culling and the polytope: a positive distance means outside.
extern hxCVar r_useCulling;
extern hxCVar r_znear;
extern hxCVar r_jitter;

// Applies a first, then b. out must be neither input, as it is written while both are still being
// read.
void R_MultiplyMatrix4(const float* a, const float* b, float* out) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            out[4 * i + j] = a[4 * i + 0] * b[0 + j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                             a[4 * i + 3] * b[12 + j];
        }
    }
}

void R_TransposeMatrix4(const float* in, float* out) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) out[4 * r + c] = in[4 * c + r];
    }
}

void R_BuildModelMatrix(const hxMat3& axis, const hxVec3& origin, float* out) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[4 * r + c] = axis[r][c];
        out[4 * r + 3] = 0.0f;
    }
    out[12] = origin.x;
    out[13] = origin.y;
    out[14] = origin.z;
    out[15] = 1.0f;
}

// out must not be p itself: its x would be overwritten before y and z are computed from it.
void R_ModelPointToWorld(const float* m, const hxVec3& p, hxVec3& out) {
    for (int c = 0; c < 3; c++) out[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
}

// Undoes R_ModelPointToWorld as long as the axes are orthonormal, since dotting with each axis
// stands in for the inverse. The copy in d allows out to be p.
void R_WorldPointToModel(const float* m, const hxVec3& p, hxVec3& out) {
    const hxVec3 d(p.x - m[12], p.y - m[13], p.z - m[14]);
    for (int r = 0; r < 3; r++) out[r] = d.x * m[4 * r] + d.y * m[4 * r + 1] + d.z * m[4 * r + 2];
}

void R_WorldVectorToModel(const float* m, const hxVec3& v, hxVec3& out) {
    for (int r = 0; r < 3; r++) out[r] = v.x * m[4 * r] + v.y * m[4 * r + 1] + v.z * m[4 * r + 2];
}

void R_LocalPlaneToGlobal(const float* m, const hxPlane& in, hxPlane& out) {
    hxVec3 n;
    for (int c = 0; c < 3; c++) n[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c];
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
    // The offset moves with the origin: the plane x = 5 (d = -5) of a model at x = 10 with
    // unrotated axes gets d = -15, which is x = 15. R_WorldPlaneToModel adds the 10 back.
    out[3] = in[3] - (m[12] * n.x + m[13] * n.y + m[14] * n.z);
}

void R_WorldPlaneToModel(const float* m, const hxPlane& in, hxPlane& out) {
    hxVec3 n;
    for (int r = 0; r < 3; r++) n[r] = in[0] * m[4 * r] + in[1] * m[4 * r + 1] + in[2] * m[4 * r + 2];
    // Taken before out is written, because it needs the world normal and in and out may be the
    // same plane.
    const float d = in[3] + (m[12] * in[0] + m[13] * in[1] + m[14] * in[2]);
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
    out[3] = d;
}

// True when the box lies wholly in front of one plane. False does not prove it visible: a box
// outside near a corner may still straddle each plane. With r_useCulling at 0 nothing is culled.
bool R_LocalBoxOutsidePlanes(const hxBounds& bounds, const float* m, int numPlanes, const hxPlane* planes) {
    if (r_useCulling.IntegerValue() == 0) return false;
    const hxVec3 centre = (bounds[0] + bounds[1]) * 0.5f;
    const hxVec3 extents = bounds[1] - centre;
    const float r2 = extents * extents;
    hxVec3 world;
    R_ModelPointToWorld(m, centre, world);
    for (int i = 0; i < numPlanes; i++) {
        const hxPlane& plane = planes[i];
        const float dist = plane.Distance(world);
        if (dist <= 0.0f) continue;
        // The bounding sphere settles the clear cases without the costlier projection. For extents
        // (1, 1, 1) r2 is 3, so a distance of 2 is out at once, while 1.5 goes on to the exact
        // test.
        if (dist * dist > r2) return true;
        const hxVec3 n = plane.Normal();
        // The half size of the turned box along the plane normal, one term per box axis. For an
        // aligned unit-extent box it is 1, so the centre at distance 1.5 leaves 0.5 in front and
        // the box is out.
        const float radius = hxMath::Fabs(extents.x * (n.x * m[0] + n.y * m[1] + n.z * m[2])) +
                             hxMath::Fabs(extents.y * (n.x * m[4] + n.y * m[5] + n.z * m[6])) +
                             hxMath::Fabs(extents.z * (n.x * m[8] + n.y * m[9] + n.z * m[10]));
        if (dist - radius > 0.0f) return true;
    }
    return false;
}

void R_ModelPointToClip(const hxVec3& p, const float* modelView, const float* projection, hxVec4& eye, hxVec4& clip) {
    for (int c = 0; c < 4; c++) {
        eye[c] = p.x * modelView[c] + p.y * modelView[4 + c] + p.z * modelView[8 + c] + modelView[12 + c];
    }
    for (int c = 0; c < 4; c++) {
        clip[c] = eye[0] * projection[c] + eye[1] * projection[4 + c] + eye[2] * projection[8 + c] +
                  eye[3] * projection[12 + c];
    }
}

void R_ClipToDevice(const hxVec4& clip, hxVec3& out) {
    out.x = clip.x / clip.w;
    out.y = clip.y / clip.w;
    out.z = clip.z / clip.w;
}

void R_ProjectToDeviceCoords(const float* modelView, const float* projection, const hxVec3& p, hxVec3& out) {
    hxVec4 eye, clip;
    R_ModelPointToClip(p, modelView, projection, eye, clip);
    out.x = clip.x / clip.w;
    out.y = clip.y / clip.w;
    // Depth is remapped from -1..1 to 0..1, unlike in R_ClipToDevice, while x and y keep -1..1.
    out.z = (clip.w + clip.z) / (2.0f * clip.w);
}

void R_BuildViewMatrix(const hxRenderViewParms& view, float* modelMatrix, float* viewMatrix) {
    // Just these three entries are written; the others stay as the caller left them.
    if (modelMatrix != nullptr) modelMatrix[0] = modelMatrix[5] = modelMatrix[10] = 1.0f;
    if (viewMatrix == nullptr) return;
    float w[16] = {};
    for (int r = 0; r < 3; r++) {
        // The axes go into the columns, the transpose of a model matrix, so a world point is
        // dotted with forward, left and up. The fourth row then takes the view origin to zero.
        for (int c = 0; c < 3; c++) w[4 * r + c] = view.viewAxis[c][r];
    }
    for (int c = 0; c < 3; c++) w[12 + c] = -(view.viewOrigin * view.viewAxis[c]);
    w[15] = 1.0f;
    // The engine's forward, left, up into the drawing interface's eye space.
    static const float flip[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    R_MultiplyMatrix4(w, flip, viewMatrix);
}

void R_BuildProjectionMatrix(float* out, float fovX, float fovY, const hxPixelRect& viewport, bool cramZNear) {
    static uint32_t state = 0;
    float jx = 0.0f, jy = 0.0f;
    if (r_jitter.BoolValue()) {
        // Two steps of one generator taken from the same state: s2 is what s1 * 69069 + 1 would
        // give. The state outlives the call and advances only while r_jitter is on.
        const uint32_t s1 = state * 69069u + 1u;
        const uint32_t s2 = state * 475559465u + 69070u;
        state = s2;
        jx = static_cast<float>(s1 & 0x7FFF) / 32768.0f;
        jy = static_cast<float>(s2 & 0x7FFF) / 32768.0f;
    }
    float zNear = r_znear.FloatValue();
    if (cramZNear) zNear *= 0.25f;
    // The field of view is a full angle in degrees, so dividing by 360 gives half of it in
    // radians.
    const float xmax = zNear * std::tan(fovX * hxMath::PI / 360.0f);
    const float width = 2.0f * xmax;
    // Shifts by a fraction of one pixel as measured on the near plane. The + 1 is there because x2
    // is itself a pixel of the viewport.
    const float offsetX = jx * width / static_cast<float>(viewport.x2 - viewport.x1 + 1);
    const float ymax = zNear * std::tan(fovY * hxMath::PI / 360.0f);
    const float height = 2.0f * ymax;
    const float offsetY = jy * height / static_cast<float>(viewport.y2 - viewport.y1 + 1);
    std::memset(out, 0, 16 * sizeof(float));
    // zNear cancels out here, leaving 1 / tan(fovX / 2), which is 1 at 90 degrees; the near
    // distance matters only in out[14].
    out[0] = 2.0f * zNear / width;
    out[8] = 2.0f * offsetX / width;
    out[5] = 2.0f * zNear / height;
    out[9] = 2.0f * offsetY / height;
    // There is no far plane: at eye distance d the device depth is 0.999 - 2 * zNear / d, which
    // stays below 1 however far the point is.
    out[10] = -0.999f;
    out[11] = -1.0f;
    out[14] = -2.0f * zNear;
}

hxTriangleSurface* R_PolytopeSurface(int numPlanes, const hxPlane* planes, hxWinding** windings) {
    constexpr int MAX_POLYTOPE_PLANES = 6;
    if (numPlanes > MAX_POLYTOPE_PLANES) {
        hxLib::commonService->Error("R_PolytopeSurface: more than %d planes", MAX_POLYTOPE_PLANES);
        return nullptr;
    }
    hxFixedWinding planeWindings[MAX_POLYTOPE_PLANES];
    int numVerts = 0;
    int numIndexes = 0;
    for (int i = 0; i < numPlanes; i++) {
        hxFixedWinding& w = planeWindings[i];
        w.InitFromPlane(planes[i].Normal(), -planes[i][3]);
        for (int j = 0; j < numPlanes && w.GetNumPoints() != 0; j++) {
            if (j == i) continue;
            // The other planes face outward, so each is turned round to keep the part of the
            // winding that lies inside.
            const hxPlane turned(-planes[j][0], -planes[j][1], -planes[j][2], -planes[j][3]);
            if (!w.ClipSelf(turned, 0.1f)) break;
        }
        // A plane that adds no face is skipped here and again in the filling loop; the two tests
        // must agree, as the arrays are sized by this count.
        if (w.GetNumPoints() < 3) continue;
        numVerts += w.GetNumPoints();
        numIndexes += (w.GetNumPoints() - 2) * 3;
    }
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, numVerts);
    R_AllocSurfaceIndices(tri, numIndexes);
    for (int i = 0; i < numPlanes; i++) {
        const hxFixedWinding& w = planeWindings[i];
        if (w.GetNumPoints() < 3) continue;
        const int first = tri->numVerts;
        for (int k = 0; k < w.GetNumPoints(); k++) {
            // Faces share no vertices, so a box gets 24 vertices and 36 indexes.
            hxDrawVert& v = tri->verts[tri->numVerts++];
            std::memset(static_cast<void*>(&v), 0, sizeof(v));
            v.position.Set(w[k].x, w[k].y, w[k].z);
        }
        // A fan from the face's first point: four points give (0, 1, 2) and (0, 2, 3), offset by
        // first.
        for (int k = 1; k < w.GetNumPoints() - 1; k++) {
            tri->indexes[tri->numIndexes++] = first;
            tri->indexes[tri->numIndexes++] = first + k;
            tri->indexes[tri->numIndexes++] = first + k + 1;
        }
        // The caller owns the copies; R_FreeLightFrustum deletes a light's. The entry of a skipped
        // plane is not touched, so it should be null beforehand.
        if (windings != nullptr) windings[i] = w.Copy();
    }
    R_ComputeSurfaceBounds(tri);
    return tri;
}
