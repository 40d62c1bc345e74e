// The skinned-mesh passes of the ARB2 path: the program chosen by the mesh's vertex layout, the
// model-view-projection rows, then each batch's joint rows loaded and its triangles drawn from
// the mesh's buffers.
#include "renderer/backend/DrawSkinned.h"

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/VertexBuffer.h"
#include "renderer/model/VertexLayout.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"

#include <array>

namespace {

constexpr int PROGRAM_DEPTH = 24;
constexpr int PROGRAM_SHADOW = 42;
constexpr int PROGRAM_SHADOW_STATIC = 5;

using Layouts = std::array<wzVertexLayout, 3>;

const Layouts& LayoutsOf(hxSkinnedUse use) {
    using C = wzComponent;
    static const std::array<Layouts, 4> all = [] {
        const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
        const uint32_t joint = C::Bit(C::Position) | C::Bit(C::BlendIndex);
        const uint32_t weighted = joint | C::Bit(C::BlendWeight);
        const uint32_t surface = C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::DiffuseColor) | C::Bit(C::TexCoord);
        const Layouts interaction = {wzVertexLayout(weighted | surface, 3, 3, 4, texDims),
                                     wzVertexLayout(joint | surface | C::Bit(C::Binormal), 3, 0, 1, texDims),
                                     wzVertexLayout(weighted | surface, 3, 4, 4, texDims)};
        const Layouts depth = {wzVertexLayout(weighted, 3, 3, 4, nullptr), wzVertexLayout(joint, 3, 0, 1, nullptr),
                               wzVertexLayout(weighted, 3, 4, 4, nullptr)};
        // The weighted shadow programs extrude by the position's w; the one-joint program reads the
        // near mark of the joint word, as rigid shadow vertexes have three position values.
        const Layouts shadow = {wzVertexLayout(weighted, 4, 3, 4, nullptr), wzVertexLayout(joint, 3, 0, 1, nullptr),
                                wzVertexLayout(weighted, 4, 4, 4, nullptr)};
        return std::array<Layouts, 4>{interaction, depth, shadow, depth};
    }();
    return all[static_cast<size_t>(use)];
}

const wzVertexBuffer* BufferOf(const hxDrawSurf* surf, hxSkinnedUse use) {
    if (surf == nullptr || surf->geo == nullptr || surf->geo->meshSource == nullptr) return nullptr;
    const wzMD5WMesh* mesh = surf->geo->meshSource;
    return use == SKINNED_SHADOW ? mesh->GetShadowVertexBuffer() : mesh->GetDrawVertexBuffer();
}

void UnbindBuffers() {
    if (qgl.qglBindBufferARB == nullptr) return;
    qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

}  // namespace

int RB_ARB2_SkinnedLayout(hxSkinnedUse use, const wzVertexLayout& meshLayout) {
    const Layouts& layouts = LayoutsOf(use);
    for (int i = 0; i < 3; i++) {
        const wzVertexLayout& l = layouts[static_cast<size_t>(i)];
        // A one-joint program would drop a weighted mesh's blending, though the mesh covers its layout.
        const bool sameWeighting = l.Has(wzComponent::BlendWeight) == meshLayout.Has(wzComponent::BlendWeight);
        const bool match = use == SKINNED_INTERACTION
                               ? l.componentFlags == meshLayout.componentFlags && l.dimensions == meshLayout.dimensions
                               : meshLayout.Covers(l) && sameWeighting;
        if (match) return i;
    }
    return -1;
}

bool RB_ARB2_CanDrawSkinned(const hxDrawSurf* surf, hxSkinnedUse use) {
    const wzVertexBuffer* buffer = BufferOf(surf, use);
    // The programs read the buffers through GL: a mesh held in system memory alone is not drawn here.
    return buffer != nullptr && (buffer->flags & wzVertexBuffer::VideoMemory) != 0 && buffer->glBuffer != 0 &&
           surf->geo->skinMatrices != nullptr && glConfig.ARBVertexProgramAvailable &&
           RB_ARB2_SkinnedLayout(use, buffer->format) >= 0;
}

void RB_ARB2_SetSkinnedMVP(const hxViewEntity* space) {
    if (space == nullptr) return;
    // GL matrices are stored by columns: element (row r, column c) is m[4 c + r].
    const float* mv = space->modelViewMatrix;
    const float* p = backEnd.projectionMatrix;
    for (int r = 0; r < 4; r++) {
        float row[4];
        for (int c = 0; c < 4; c++) {
            row[c] = 0.0f;
            for (int k = 0; k < 4; k++) row[c] += p[4 * k + r] * mv[4 * c + k];
        }
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(75 + r), row);
    }
}

void RB_ARB2_DrawSkinnedDepth(const hxDrawSurf* surf) {
    if (!RB_ARB2_CanDrawSkinned(surf, SKINNED_DEPTH)) return;
    wzMD5WMesh* mesh = surf->geo->meshSource;
    const int layout = RB_ARB2_SkinnedLayout(SKINNED_DEPTH, mesh->GetDrawVertexBuffer()->format);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(PROGRAM_DEPTH + layout));
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    RB_ARB2_SetSkinnedMVP(surf->space);
    mesh->BindIndexBuffer(nullptr);
    GL_DisableArrays(GA_COLOR);
    mesh->DrawBatches(surf->geo->skinMatrices);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    UnbindBuffers();
}

void RB_ARB2_DrawSkinnedShadow(const hxDrawSurf* surf, int numIndexes) {
    if (!RB_ARB2_CanDrawSkinned(surf, SKINNED_SHADOW) || backEnd.vLight == nullptr) return;
    const hxTriangleSurface* tri = surf->geo;
    wzMD5WMesh* mesh = tri->meshSource;
    const int layout = RB_ARB2_SkinnedLayout(SKINNED_SHADOW, mesh->GetShadowVertexBuffer()->format);
    // The light loop has the shadow program on already where its path projects shadows with one.
    const bool wasOn = qgl.qglIsEnabled(GL_VERTEX_PROGRAM_ARB) == GL_TRUE;
    if (!wasOn) qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(PROGRAM_SHADOW + layout));
    hxVec3 local;
    R_WorldPointToModel(surf->space->modelMatrix, backEnd.vLight->globalLightOrigin, local);
    const float origin[4] = {local.x, local.y, local.z, 0.0f};
    qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 79, origin);
    RB_ARB2_SetSkinnedMVP(surf->space);
    mesh->BindShadowIndexBuffer(nullptr);
    // A volume the mesh built from its batches carries a header of two counts per batch first.
    mesh->DrawShadows(tri->skinMatrices, tri->indexes, numIndexes >= tri->numIndexes);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, PROGRAM_SHADOW_STATIC);
    if (!wasOn) qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    UnbindBuffers();
}
