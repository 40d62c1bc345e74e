// The tangent-space light and half-angle vectors of the fixed-function interaction passes,
// made through the vector processor from the model-space light and view origins.
#include "renderer/backend/InteractionVectors.h"

#include "baselib/simd/Simd.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <vector>

namespace {

hxSIMDProcessor* Simd() {
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    return activeSIMD;
}

// The processor writes only the vertices a triangle names; the rest (never drawn) and every
// vertex of a surface without vertices or indexes point straight out of the surface.
bool Computable(const hxTriangleSurface* tri) {
    return tri->verts != nullptr && tri->indexes != nullptr && tri->numIndexes > 0;
}

}  // namespace

const hxVec3* RB_CreateLightVectors(const hxTriangleSurface* tri, const hxVec3& localLightOrigin) {
    static std::vector<hxVec3> lightVectors;
    const size_t count = tri->numVerts > 0 ? static_cast<size_t>(tri->numVerts) : 0;
    lightVectors.assign(count, hxVec3(0.0f, 0.0f, 1.0f));
    if (count > 0 && Computable(tri)) {
        Simd()->CreateTextureSpaceLightVectors(lightVectors.data(), localLightOrigin, tri->verts, tri->numVerts,
                                               tri->indexes, tri->numIndexes);
    }
    return lightVectors.data();
}

const hxVec4* RB_CreateHalfAngleVectors(const hxTriangleSurface* tri, const hxVec3& localLightOrigin,
                                        const hxVec3& localViewOrigin) {
    static std::vector<hxVec4> halfAngles;
    const size_t count = tri->numVerts > 0 ? static_cast<size_t>(tri->numVerts) : 0;
    halfAngles.assign(count, hxVec4(0.0f, 0.0f, 1.0f, 1.0f));
    if (count > 0 && Computable(tri)) {
        Simd()->CreateSpecularTextureCoords(halfAngles.data(), localLightOrigin, localViewOrigin, tri->verts,
                                            tri->numVerts, tri->indexes, tri->numIndexes);
    }
    return halfAngles.data();
}

void RB_ClientTexCoordPointer(int components, int stride, const void* data) {
    // A bound vertex buffer would take the address for an offset into itself.
    if (vertexCache.UsesBufferObjects() && qgl.qglBindBufferARB != nullptr) {
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
    qgl.qglTexCoordPointer(components, GL_FLOAT, stride, data);
}
