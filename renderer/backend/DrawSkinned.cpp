// The skinned-mesh passes of the ARB2 path: the program chosen by the mesh's vertex layout, the
// model-view-projection rows, then each batch's joint rows loaded and its triangles drawn from
// the mesh's buffers.
#include "renderer/backend/DrawSkinned.h"

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/VertexBuffer.h"
#include "renderer/model/VertexLayout.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"

#include <array>
#include <cmath>

namespace {

// Each vertex program constant down to PROGRAM_FOG is the first of three consecutive programs, and
// the layout index 0 to 2 is added to it: depth uses 24, 25 and 26, and 27 already starts the next
// group. The order within a group must therefore follow the order in LayoutsOf.
constexpr int PROGRAM_INTERACTION = 21;
constexpr int PROGRAM_DEPTH = 24;
constexpr int PROGRAM_STAGE_TEXTURE = 27;
constexpr int PROGRAM_SKY_BOX = 30;
constexpr int PROGRAM_DIFFUSE_CUBE = 33;
constexpr int PROGRAM_REFLECT_CUBE = 36;
constexpr int PROGRAM_BUMPY_REFLECT = 39;
constexpr int PROGRAM_FOG = 45;
// A single fragment program, with no layout index added, since skinning concerns only the vertex
// side.
constexpr int FRAGMENT_BUMPY_ENVIRONMENT = 13;
constexpr int PROGRAM_SHADOW = 42;
// The program that RB_ARB2_DrawSkinnedShadow binds again when it is done, for shadow volumes that
// are not skinned.
constexpr int PROGRAM_SHADOW_STATIC = 5;

using Layouts = std::array<wzVertexLayout, 3>;

const Layouts& LayoutsOf(hxSkinnedUse use) {
    using C = wzComponent;
    // Built once, on the first call. The outer array is indexed by the enum value, so its order
    // must follow hxSkinnedUse, and a new use needs an entry here as well.
    static const std::array<Layouts, 4> all = [] {
        const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
        const uint32_t joint = C::Bit(C::Position) | C::Bit(C::BlendIndex);
        const uint32_t weighted = joint | C::Bit(C::BlendWeight);
        const uint32_t surface = C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::DiffuseColor) | C::Bit(C::TexCoord);
        // After the flags come the counts of position values, weights and joint indexes: 3, 3, 4
        // is three weights for four joints, and 3, 0, 1 is one joint with no weight. Only the
        // one-joint interaction layout also asks for a binormal.
        const Layouts interaction = {wzVertexLayout(weighted | surface, 3, 3, 4, texDims),
                                     wzVertexLayout(joint | surface | C::Bit(C::Binormal), 3, 0, 1, texDims),
                                     wzVertexLayout(weighted | surface, 3, 4, 4, texDims)};
        const Layouts depth = {wzVertexLayout(weighted, 3, 3, 4, nullptr), wzVertexLayout(joint, 3, 0, 1, nullptr),
                               wzVertexLayout(weighted, 3, 4, 4, nullptr)};
        // The weighted shadow programs extrude by the position's w; the one-joint program reads the
        // near mark of the joint word, as rigid shadow vertexes have three position values.
        const Layouts shadow = {wzVertexLayout(weighted, 4, 3, 4, nullptr), wzVertexLayout(joint, 3, 0, 1, nullptr),
                                wzVertexLayout(weighted, 4, 4, 4, nullptr)};
        // Fog shares the depth layouts, as both need no more than position and skinning data.
        return std::array<Layouts, 4>{interaction, depth, shadow, depth};
    }();
    return all[static_cast<size_t>(use)];
}

const wzVertexBuffer* BufferOf(const hxDrawSurf* surf, hxSkinnedUse use) {
    // Callers lean on this chain of tests: a buffer that is not null proves that the surface, its
    // geometry and its mesh exist.
    if (surf == nullptr || surf->geo == nullptr || surf->geo->meshSource == nullptr) return nullptr;
    const wzMD5WMesh* mesh = surf->geo->meshSource;
    return use == SKINNED_SHADOW ? mesh->GetShadowVertexBuffer() : mesh->GetDrawVertexBuffer();
}

void Env(int index, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(index), v);
}

const float* ModelMatrix(const hxViewEntity* space) {
    // Without a space the model coordinates are taken to be world coordinates.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return space != nullptr ? space->modelMatrix : identity;
}

void UnbindBuffers() {
    // The entry point is null where buffer objects are not supported. Where they are, a buffer
    // left bound would make GL read later client-memory pointers as offsets into it.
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
        // An interaction needs exactly the same components and dimensions, while the other uses
        // accept a mesh that carries more than the program reads. The first match wins, so the
        // order of the layouts matters.
        const bool match = use == SKINNED_INTERACTION
                               ? l.componentFlags == meshLayout.componentFlags && l.dimensions == meshLayout.dimensions
                               : meshLayout.Covers(l) && sameWeighting;
        if (match) return i;
    }
    // Must be tested before it is added to a program base: 24 plus -1 would be 23, a program of
    // the interaction group.
    return -1;
}

bool RB_ARB2_CanDrawSkinned(const hxDrawSurf* surf, hxSkinnedUse use) {
    // The tests run left to right, so surf->geo is read only after BufferOf has shown it to be
    // there. The drawing functions below read the mesh without further tests once this function
    // has returned true.
    const wzVertexBuffer* buffer = BufferOf(surf, use);
    // The programs read the buffers through GL: a mesh held in system memory alone is not drawn here.
    return buffer != nullptr && (buffer->flags & wzVertexBuffer::VideoMemory) != 0 && buffer->glBuffer != 0 &&
           surf->geo->skinMatrices != nullptr && glConfig.ARBVertexProgramAvailable &&
           RB_ARB2_SkinnedLayout(use, buffer->format) >= 0;
}

void RB_ARB2_SetSkinnedMVP(const hxViewEntity* space) {
    // Without a space, rows 75 to 78 keep what they held.
    if (space == nullptr) return;
    // The product (by rows in backEnd.mvp) holds for the next surfaces of the same space; a view's
    // start and every change of the projection forget its owner.
    if (backEnd.mvpOwner != space) {
        // GL matrices are stored by columns: element (row r, column c) is m[4 c + r].
        const float* mv = space->modelViewMatrix;
        const float* p = backEnd.projectionMatrix;
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                float sum = 0.0f;
                // Sums projection (r, k) times model-view (k, c), with both read by columns and
                // the result stored by rows. For r 0 and c 3 this is p[0] * mv[12] + p[4] * mv[13]
                // + p[8] * mv[14] + p[12] * mv[15], stored in mvp[3].
                for (int k = 0; k < 4; k++) sum += p[4 * k + r] * mv[4 * c + k];
                backEnd.mvp[4 * r + c] = sum;
            }
        }
        backEnd.mvpOwner = space;
    }
    // Sent on every call, even when the product is reused: the owner test saves the
    // multiplication, not the upload.
    for (int r = 0; r < 4; r++) {
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(75 + r), backEnd.mvp + 4 * r);
    }
}

void RB_ARB2_DrawSkinnedDepth(const hxDrawSurf* surf) {
    if (!RB_ARB2_CanDrawSkinned(surf, SKINNED_DEPTH)) return;
    wzMD5WMesh* mesh = surf->geo->meshSource;
    // Cannot be -1 here, as RB_ARB2_CanDrawSkinned has already found a layout for the same buffer.
    const int layout = RB_ARB2_SkinnedLayout(SKINNED_DEPTH, mesh->GetDrawVertexBuffer()->format);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(PROGRAM_DEPTH + layout));
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    RB_ARB2_SetSkinnedMVP(surf->space);
    mesh->BindIndexBuffer(nullptr);
    // The colour comes from environment row 92, which this function does not set, so the caller
    // must have loaded it.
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
    // The program works on vertexes in model space, so the light origin is brought there first. It
    // goes to row 79, just after the four matrix rows.
    R_WorldPointToModel(surf->space->modelMatrix, backEnd.vLight->globalLightOrigin, local);
    const float origin[4] = {local.x, local.y, local.z, 0.0f};
    qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 79, origin);
    RB_ARB2_SetSkinnedMVP(surf->space);
    mesh->BindShadowIndexBuffer(nullptr);
    // A volume the mesh built from its batches carries a header of two counts per batch first.
    mesh->DrawShadows(tri->skinMatrices, tri->indexes, numIndexes >= tri->numIndexes);
    // Binds the static program instead of 0, so that the next volume that is not skinned finds the
    // program it expects.
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, PROGRAM_SHADOW_STATIC);
    if (!wasOn) qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    UnbindBuffers();
}

bool RB_ARB2_BindSkinnedInteraction(const hxDrawSurf* surf) {
    // Returns before any GL call, so a refused surface leaves the state as it was. On success the
    // program and buffers stay bound for RB_ARB2_DrawSkinnedBatches, and enabling vertex programs
    // is left to the caller.
    if (!RB_ARB2_CanDrawSkinned(surf, SKINNED_INTERACTION)) return false;
    wzMD5WMesh* mesh = surf->geo->meshSource;
    const int layout = RB_ARB2_SkinnedLayout(SKINNED_INTERACTION, mesh->GetDrawVertexBuffer()->format);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(PROGRAM_INTERACTION + layout));
    mesh->BindIndexBuffer(nullptr);
    return true;
}

void RB_ARB2_DrawSkinnedBatches(const hxDrawSurf* surf) {
    // Checks only that there is a mesh. The program must already be bound by
    // RB_ARB2_BindSkinnedInteraction or RB_ARB2_BeginSkinnedStage.
    if (surf == nullptr || surf->geo == nullptr || surf->geo->meshSource == nullptr) return;
    wzMD5WMesh* mesh = surf->geo->meshSource;
    // Bound for every draw: the passes between two draws of a surface unbind the buffers.
    mesh->BindIndexBuffer(nullptr);
    mesh->DrawBatches(surf->geo->skinMatrices);
}

void RB_ARB2_SetSkinnedTexMatrix(const hxMaterialStage* stage, const float* registers) {
    if (stage == nullptr || !stage->hasMatrix) {
        Env(85, 1, 0, 0, 0);
        Env(86, 0, 1, 0, 0);
        return;
    }
    // The matrix is stored by columns, so the new s is m[0] * s + m[4] * t + m[12]. With an
    // identity matrix but for m[12] at 0.25, an s of 0.5 becomes 0.75. The m[8] and m[9] terms
    // meet a zero and add nothing.
    float m[16];
    RB_StageTextureMatrix(registers, stage, m);
    // The texture coordinate reaches the program as (s, t, 0, 1).
    Env(85, m[0], m[4], m[8], m[12]);
    Env(86, m[1], m[5], m[9], m[13]);
}

void RB_ARB2_SetSkinnedViewOrigin(const hxViewEntity* space) {
    if (backEnd.viewDef == nullptr) return;
    hxVec3 local;
    R_WorldPointToModel(ModelMatrix(space), backEnd.viewDef->renderView.viewOrigin, local);
    Env(80, local.x, local.y, local.z, 1.0f);
}

void RB_ARB2_SetSkinnedModelRows(const hxViewEntity* space) {
    const float* m = ModelMatrix(space);
    // Picks rows out of column storage, with the translation as each row's last value. The fourth
    // row of a model matrix is 0, 0, 0, 1 and is not sent.
    for (int row = 0; row < 3; row++) Env(87 + row, m[row], m[4 + row], m[8 + row], m[12 + row]);
}

void RB_ARB2_SetSkinnedProjection() {
    const float* p = backEnd.projectionMatrix;
    // Rows 81 to 83 are also written by the sky case of RB_ARB2_BeginSkinnedStage, so the
    // projection has to be loaded again after a sky stage before a program reads it.
    for (int row = 0; row < 4; row++) Env(81 + row, p[row], p[4 + row], p[8 + row], p[12 + row]);
}

void RB_ARB2_SetSkinnedInverseRows(const hxViewEntity* space) {
    const float* m = ModelMatrix(space);
    // a[r][c] is the model matrix's rotation part (GL stores it by columns), t its translation.
    float a[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a[r][c] = m[4 * c + r];
    float t[3] = {m[12], m[13], m[14]};
    // The transposed cofactors, divided by the determinant below. Unlike a plain transpose this
    // also holds for scaled or sheared models.
    float inv[3][3] = {{a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                        a[0][1] * a[1][2] - a[0][2] * a[1][1]},
                       {a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
                        a[0][2] * a[1][0] - a[0][0] * a[1][2]},
                       {a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                        a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
    // First row of the matrix times first column of the cofactor table, which reuses products
    // already worked out.
    const float det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    if (det == 0.0f || !std::isfinite(det)) {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) inv[r][c] = r == c ? 1.0f : 0.0f;
        // The translation is cleared as well; otherwise the fallback rows would still shift
        // points.
        t[0] = t[1] = t[2] = 0.0f;
    } else {
        for (auto& row : inv)
            for (float& v : row) v /= det;
    }
    // The inverse takes a world point p to inv (p - t).
    for (int r = 0; r < 3; r++) {
        // With a uniform scale of 2 and a translation of 10 along x, the inverse has 0.5 on its
        // diagonal and d is -5, so world x 14 becomes 7 - 5 = 2, the same as (14 - 10) / 2.
        const float d = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
        Env(97 + r, inv[r][0], inv[r][1], inv[r][2], d);
    }
}

bool RB_ARB2_BeginSkinnedStage(const hxMaterialStage* stage, const hxDrawSurf* surf, bool depthFill,
                               const float colour[4], const float* registers) {
    // The stage programs use the interaction layouts, so the layout index found for interactions
    // also picks among each stage group's three programs.
    if (stage == nullptr || !RB_ARB2_CanDrawSkinned(surf, SKINNED_INTERACTION)) return false;
    wzMD5WMesh* mesh = surf->geo->meshSource;
    const int layout = RB_ARB2_SkinnedLayout(SKINNED_INTERACTION, mesh->GetDrawVertexBuffer()->format);
    int program = 0;
    switch (stage->texgen) {
        case TG_EXPLICIT: program = PROGRAM_STAGE_TEXTURE + layout; break;
        case TG_DIFFUSE_CUBE: program = PROGRAM_DIFFUSE_CUBE + layout; break;
        case TG_REFLECT_CUBE: {
            const hxMaterialStage* bump = surf->material != nullptr ? surf->material->FirstBumpStage() : nullptr;
            if (bump != nullptr) {
                // The bump image goes on unit 1 for the fragment program, and unit 0 is selected
                // again at once so that later texture calls act on the stage's own image.
                // RB_ARB2_EndSkinnedStage clears unit 1 under the same condition.
                GL_SelectTexture(1);
                if (bump->image != nullptr) bump->image->BindTexture();
                GL_SelectTexture(0);
                qgl.qglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, FRAGMENT_BUMPY_ENVIRONMENT);
                qgl.qglEnable(GL_FRAGMENT_PROGRAM_ARB);
                program = PROGRAM_BUMPY_REFLECT + layout;
                RB_ARB2_SetSkinnedModelRows(surf->space);
            } else {
                program = PROGRAM_REFLECT_CUBE + layout;
            }
            RB_ARB2_SetSkinnedViewOrigin(surf->space);
            break;
        }
        case TG_SKYBOX_CUBE:
        case TG_WOBBLESKY_CUBE: {
            program = PROGRAM_SKY_BOX + layout;
            // The sky matrix's rows 3, 0, 1 and 2, in GL element order.
            static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            const float* m = surf->texGenMatrix != nullptr ? surf->texGenMatrix : identity;
            // Row 3 goes to environment row 80, and rows 0, 1 and 2 to rows 81, 82 and 83. This
            // overwrites a view origin left in row 80, which the reflecting stages load anew.
            const int rows[4] = {3, 0, 1, 2};
            for (int i = 0; i < 4; i++) {
                const int r = rows[i];
                Env(80 + i, m[r], m[4 + r], m[8 + r], m[12 + r]);
            }
            break;
        }
        // Reached before any state is changed, so the caller may draw the stage another way
        // without calling RB_ARB2_EndSkinnedStage.
        default: return false;
    }
    if (stage->privatePolygonOffset != 0.0f) {
        // The stage's offset scales only the units: with r_offsetunits at 100, an offset of 2
        // gives 200. The factor is the console variable as it stands.
        GL_SetPolygonOffset(true, r_offsetfactor.FloatValue(), stage->privatePolygonOffset * r_offsetunits.FloatValue());
    }
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(program));
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    // The programs colour a vertex as its colour times row 91 plus row 92.
    if (depthFill) {
        // The zero scale and zero colour make the surface black whatever its vertexes hold; the
        // alpha is kept.
        Env(91, 0, 0, 0, 0);
        Env(92, 0, 0, 0, colour[3]);
    } else if (stage->vertexColor != 0) {
        Env(91, 1, 1, 1, 1);
        Env(92, 0, 0, 0, 0);
    } else {
        // The zero scale drops the vertex colour, leaving the stage colour as a constant.
        Env(91, 0, 0, 0, 0);
        Env(92, colour[0], colour[1], colour[2], colour[3]);
    }
    RB_ARB2_SetSkinnedMVP(surf->space);
    RB_ARB2_SetSkinnedTexMatrix(stage, registers);
    return true;
}

void RB_ARB2_EndSkinnedStage(const hxMaterialStage* stage, const hxDrawSurf* surf) {
    // The offset is not switched off when the material asks for one itself, as that would also
    // take it from whatever is still drawn with the material.
    if (stage != nullptr && stage->privatePolygonOffset != 0.0f &&
        (surf->material == nullptr ||
         (surf->material->GetMaterialFlags() & hxMaterial::MATERIAL_FLAG_POLYGON_OFFSET) == 0)) {
        GL_SetPolygonOffset(false, 0.0f, 0.0f);
    }
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    // Disabled without asking whether the bumpy reflection turned it on; disabling a state that is
    // already off has no effect in GL.
    qgl.qglDisable(GL_FRAGMENT_PROGRAM_ARB);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    UnbindBuffers();
    // The same test that made RB_ARB2_BeginSkinnedStage bind a bump image, so unit 1 is touched
    // only when it was used. The two conditions must be changed together.
    if (stage != nullptr && stage->texgen == TG_REFLECT_CUBE && surf->material != nullptr &&
        surf->material->FirstBumpStage() != nullptr) {
        GL_SelectTexture(1);
        RB_BindNullTexture();
        GL_SelectTexture(0);
    }
    // The mesh's arrays are left to the next surface's own set-up.
    GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
}

void RB_ARB2_DrawSkinnedFog(const hxDrawSurf* surf, const float modelPlanes[4][4]) {
    if (!RB_ARB2_CanDrawSkinned(surf, SKINNED_FOG)) return;
    wzMD5WMesh* mesh = surf->geo->meshSource;
    const int layout = RB_ARB2_SkinnedLayout(SKINNED_FOG, mesh->GetDrawVertexBuffer()->format);
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(PROGRAM_FOG + layout));
    mesh->BindIndexBuffer(nullptr);
    RB_ARB2_SetSkinnedMVP(surf->space);
    for (int i = 0; i < 4; i++) {
        // Planes 0 to 3 go to rows 93 to 96, right below the inverse model rows that start at 97,
        // so a fifth plane would overwrite the first of those.
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(93 + i), modelPlanes[i]);
    }
    // The fog programs colour every vertex white: the fog colour comes from the texture stages.
    GL_DisableArrays(GA_COLOR);
    mesh->DrawBatches(surf->geo->skinMatrices);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    UnbindBuffers();
    GL_SetArrayState(GA_VERTEX);
}
