// Conversions into MD5W models: a static model's surfaces become one-batch meshes over a
// trace, a draw and a shadow vertex buffer and two index buffers sized from its totals.
#include "renderer/model/ModelMD5W.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/math/Math.h"
#include "renderer/image/Material.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/TriSurface.h"

#include <bit>
#include <cmath>

namespace {

// The float bit pattern of a tangent that was never set.
constexpr uint32_t kUnsetTangent = 0xFFC00000u;

bool Unset(const hxVec3& v) {
    return std::bit_cast<uint32_t>(v.x) == kUnsetTangent || std::bit_cast<uint32_t>(v.y) == kUnsetTangent ||
           std::bit_cast<uint32_t>(v.z) == kUnsetTangent;
}

// Gives every vertex without tangents a frame perpendicular to its normal.
void FillMissingTangents(hxTriangleSurface* tri) {
    for (int32_t i = 0; i < tri->numVerts; i++) {
        hxDrawVert& v = tri->verts[i];
        if (!Unset(v.tangents[0]) && !Unset(v.tangents[1])) continue;
        const float x = v.normal.x, y = v.normal.y, z = v.normal.z;
        if (std::fabs(z) <= 0.7f) {
            const float length = x * x + y * y;
            const float k = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
            v.tangents[0].Set(-y * k, x * k, 0.0f);
            v.tangents[1].Set(-z * x * k, -z * y * k, length * k);
        } else {
            const float length = y * y + z * z;
            const float k = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
            v.tangents[0].Set(length * k, x * y * k, x * z * k);
            v.tangents[1].Set(0.0f, z * k, -y * k);
        }
    }
}

bool IsCollision(const hxMaterial* material) {
    return material != nullptr && (material->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0;
}

wzVertexLayout StaticLayout(uint32_t components) {
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    return wzVertexLayout(components, 4, 0, 0, texDims);
}

}  // namespace

bool wzRenderModelMD5W::ConvertFromStatic(hxRenderModelStatic& source, int32_t kind) {
    ReleaseSurfaces();
    StartEmpty(source.Name());
    sourceKind = kind;
    purged = false;
    reloadable = true;

    int32_t drawable = 0;
    for (const hxModelSurface& s : source.surfaces) {
        if (s.geometry != nullptr && !IsCollision(s.material)) drawable++;
    }
    // A model made only of collision surfaces converts them all.
    auto converted = [&](const hxModelSurface& s) {
        return s.geometry != nullptr && (drawable == 0 || !IsCollision(s.material));
    };
    int32_t vertexTotal = 0, indexTotal = 0, edgeTotal = 0, surfaceTotal = 0;
    for (const hxModelSurface& s : source.surfaces) {
        if (!converted(s)) continue;
        vertexTotal += s.geometry->numVerts;
        indexTotal += s.geometry->numIndexes;
        edgeTotal += s.geometry->numSilEdges;
        surfaceTotal++;
    }
    if (surfaceTotal == 0) {
        if (kind != MD5W_SOURCE_MAP_AREA) MakeDefaultModel();
        return false;
    }

    using C = wzComponent;
    const struct {
        uint32_t components;
        int32_t count;
        uint32_t flags;
    } vertexSpecs[3] = {
        {C::Bit(C::Position), vertexTotal, wzVertexBuffer::SystemMemory | wzVertexBuffer::RoleSilTrace},
        {C::Bit(C::Position) | C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::Binormal) | C::Bit(C::DiffuseColor) |
             C::Bit(C::TexCoord),
         vertexTotal, wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleDraw},
        {C::Bit(C::Position), 2 * vertexTotal, wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleShadow},
    };
    for (const auto& spec : vertexSpecs) {
        vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
        vertexBuffers.back()->Init(StaticLayout(spec.components), spec.count, spec.flags);
    }
    for (uint32_t flags : {wzIndexBuffer::SystemMemory, wzIndexBuffer::SystemMemory | wzIndexBuffer::VideoMemory}) {
        indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
        indexBuffers.back()->Init(indexTotal, flags);
    }
    silEdges.reserve(4 * static_cast<size_t>(edgeTotal));

    wzMD5WMeshBuffers buffers;
    buffers.silTraceVertex = 0;
    buffers.drawVertex = 1;
    buffers.shadowVertex = 2;
    buffers.silTraceIndex = 0;
    buffers.drawIndex = 1;
    for (const hxModelSurface& s : source.surfaces) {
        if (!converted(s)) continue;
        hxTriangleSurface* tri = s.geometry;
        int* remap = nullptr;
        if (tri->verts != nullptr && tri->numVerts > 0) {
            FillMissingTangents(tri);
            remap = R_BuildVertexRemapTable(tri);
        }
        meshes.push_back(std::make_unique<wzMD5WMesh>());
        meshes.back()->InitFromTriangleSurface(this, s, remap, buffers);
        meshes.back()->meshIndex = static_cast<int32_t>(meshes.size()) - 1;
        if (remap != nullptr) R_StaticRelease(remap);
    }
    BuildLevelLists(false);
    bounds = source.bounds;
    for (const auto& buffer : vertexBuffers) buffer->Resize(buffer->usedCount);
    for (const auto& buffer : indexBuffers) buffer->Resize(buffer->usedCount);
    SetHasSky(kind == MD5W_SOURCE_MAP_AREA ? source.HasSky() : false);
    return true;
}
