// The view passes shared by every draw path: the depth fill that the interactions test against
// with depth-equal, the material stages by sort range, texture-coordinate generation of stages,
// the copy of the frame for post-process stages, and the light-scale pass of overbright views.
#include "renderer/backend/DrawView.h"
#include "renderer/backend/DrawSkinned.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/backend/PostProcess.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/image/MegaTexture.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Draws one view in a fixed order: depth fill, lights, light scale, the low material sorts, fog
// and blend lights, the later sorts, then the debug tools. RB_DrawShaderPassRange filters the
// surface list by sort and hands each match to RB_T_RenderShaderPasses, which sends a stage to a
// GLSL, ARB program or plain path. The passes share state through backEnd: currentSpace tells
// whose matrices are loaded, currentScissor spares repeated scissor calls, and currentRenderCopied
// tells whether the frame has been copied. Helpers that change units, matrices or arrays put them
// back, because the next stage assumes unit 0 and modelview mode.
extern hxCVar r_portalsDistanceCull, r_showEditorImages, r_skipDecals, r_skipFogLights, r_skipAmbient, r_skipPostProcess, r_alphaToCoverage,
    r_multiSamples, r_skipSky, r_useScissor, r_skipNewAmbient, r_offsetfactor, r_offsetunits, r_skipLightScale,
    r_skipSuppress;

static_assert(sizeof(hxDrawVert) == 64, "the vertex arrays use a 64-byte stride");
// The second tangent has no member name of its own here; it is reached as tangents plus one
// hxVec3, 32 + 12 = 44. A change to the vertex layout must keep these offsets or change the
// attribute pointers of the draw paths with them.
static_assert(offsetof(hxDrawVert, position) == 0 && offsetof(hxDrawVert, color) == 12 &&
                  offsetof(hxDrawVert, normal) == 16 && offsetof(hxDrawVert, tangents) == 32 &&
                  offsetof(hxDrawVert, tangents) + sizeof(hxVec3) == 44 && offsetof(hxDrawVert, texCoords) == 56,
              "the attribute offsets the draw paths hand GL");

namespace {

constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));

// A missing register array or a negative index reads as 1.0, so a stage without a condition counts
// as on and a missing colour component is full. The upper end of the index is not checked; it must
// lie within the material's registers.
float Reg(const float* registers, int index) {
    return registers != nullptr && index >= 0 ? registers[index] : 1.0f;
}

// Registers evaluated for this surface win over the material's constant ones. The result can be
// null, which Reg turns into 1.0 for each lookup.
const float* RegistersOf(const hxDrawSurf* surf) {
    if (surf->shaderRegisters != nullptr) return surf->shaderRegisters;
    return surf->material != nullptr ? surf->material->ConstantRegisters() : nullptr;
}

// Takes the getter as a member pointer so that the test for a missing image manager sits in one
// place; callers have to cope with a null image.
hxImage* ManagerImage(hxImage* (hxImageManager::*which)()) {
    return imageManager != nullptr ? (imageManager->*which)() : nullptr;
}

// A null image leaves the unit's present texture bound instead of clearing it.
void Bind(hxImage* image) {
    if (image != nullptr) image->BindTexture();
}

// The ambient cache's vertices: a GL buffer offset or a memory address, held as an integer.
// Surfaces outside the cache (the GUI model's) draw from their own vertices in memory.
uintptr_t AmbientBase(const hxTriangleSurface* tri) {
    // Zero stands for no vertices here, but it can also be a valid buffer offset, so callers test
    // HasVertices beforehand and do not judge by this value.
    if (tri == nullptr) return 0;
    if (tri->ambientCache != nullptr) return reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
    if (tri->verts == nullptr) return 0;
    // While a buffer object is bound GL reads array pointers as offsets into it, so a plain memory
    // address needs the binding cleared first.
    if (qgl.qglBindBufferARB != nullptr && vertexCache.UsesBufferObjects()) qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return reinterpret_cast<uintptr_t>(tri->verts);
}

// A skinned surface counts as having vertices through its mesh source, even though AmbientBase may
// then give 0; its arrays come from the mesh's own buffers.
bool HasVertices(const hxTriangleSurface* tri) {
    return tri->ambientCache != nullptr || tri->meshSource != nullptr || tri->verts != nullptr;
}

// The sum is made on integers because the base may be a buffer offset, and pointer arithmetic on
// such a value would not be valid C++.
const void* At(uintptr_t base, size_t offset) { return reinterpret_cast<const void*>(base + offset); }

// GL records the bound array buffer at the moment of each pointer call, so this has to follow
// AmbientBase before another buffer is bound.
void SetVertexAndTexCoords(uintptr_t base) {
    qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, At(base, 0));
    qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, texCoords)));
}

bool DynamicSkipped(const hxMaterialStage* stage) {
    return stage->dynamic == DI_XRAY_RENDER || stage->dynamic == DI_REFRACTION_RENDER;
}

// GL's column-major product a * b.
void Multiply(const float* a, const float* b, float* out) {
    // Element (row r, column c) sits at index c * 4 + r. The product applies b first and then a,
    // so projection times modelview takes model space to clip space. The output is written while
    // the inputs are still being read, so it must not overlap either of them.
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            float v = 0.0f;
            for (int k = 0; k < 4; k++) v += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = v;
        }
    }
}

// Works on the texture unit selected at the time; null loads the identity. The matrix mode ends as
// modelview because other code here, such as the matrix load for a new space, sets no mode before
// loading.
void LoadTextureMatrix(const float* m) {
    qgl.qglMatrixMode(GL_TEXTURE);
    if (m != nullptr) qgl.qglLoadMatrixf(m);
    else qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_MODELVIEW);
}

void EnvParameter(GLenum target, int index, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    qgl.qglProgramEnvParameter4fvARB(target, static_cast<GLuint>(index), v);
}

// A surface without a space is taken to lie in world space.
const float* ModelMatrixOf(const hxViewEntity* space) {
    return space != nullptr ? space->modelMatrix : backEnd.viewDef->worldSpace.modelMatrix;
}

bool ARB2Running() { return tr.backEndRenderer == DRAW_PATH_ARB2; }

// The rectangle is relative to the viewport and includes both corners, hence the + 1: x1 = 0 and
// x2 = 639 give a width of 640. It is recorded in currentScissor so that the next surface with the
// same rectangle can skip the GL call; setting the scissor elsewhere without the record would
// defeat that comparison.
void SetScissorFor(const hxPixelRect& rect) {
    const hxPixelRect& viewport = backEnd.viewDef->viewport;
    backEnd.currentScissor = rect;
    qgl.qglScissor(viewport.x1 + rect.x1, viewport.y1 + rect.y1, rect.x2 + 1 - rect.x1, rect.y2 + 1 - rect.y1);
}

// The copied flag is set after the copy and stays untouched when there is no image, so surfaces
// that need the copy are held back on the ARB2 path rather than drawn with an old one.
void CopyViewToCurrentRender() {
    hxImage* image = ManagerImage(&hxImageManager::CurrentRenderImage);
    if (image == nullptr) return;
    const hxPixelRect& vp = backEnd.viewDef->viewport;
    RB_CopyFramebufferToImage(*image, vp.x1, vp.y1, vp.x2 - vp.x1 + 1, vp.y2 - vp.y1 + 1);
    backEnd.currentRenderCopied = true;
}

// ---- the fixed-function colour combiners of vertex-coloured stages ----

void InverseModulateUnit0() {
    // Colours the texture by one minus the vertex colour: a vertex red of 0.25 lets 0.75 of the
    // texture's red through. It changes the selected unit, which has to be unit 0, and the caller
    // sets that unit back to GL_MODULATE after drawing.
    GL_TexEnv(GL_COMBINE_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_ONE_MINUS_SRC_COLOR);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1);
}

// An enabled colour array takes the place of the current colour, so the stage's own colour has to
// be multiplied in on a second unit, as a constant. The white image is there because a
// fixed-function unit without a texture passes its input through and would ignore the combiner.
// Unit 0 is selected again on return, but unit 1 stays active until the caller clears it.
void ConstantColourUnit1(const float colour[4]) {
    GL_SelectTexture(1);
    Bind(ManagerImage(&hxImageManager::WhiteImage));
    GL_TexEnv(GL_COMBINE_ARB);
    qgl.qglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_CONSTANT_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
    GL_SelectTexture(0);
}

// ---- the stage kinds of the shader passes ----

// The mega-texture maps itself from the surface's vertices and picks its levels for the view
// origin in the surface's space; the units and vertex parameters it names are handed to GL here.
void BindMegaTexture(hxMegaTexture& mega, const hxDrawSurf* surf, int localBase) {
    // The texture skips a record it saw last by address; this one lives on the stack, so it is
    // forgotten before and after (the mapping it set stays).
    mega.SetMappingForSurface(nullptr);
    const hxMegaSurface mapping{surf->geo->verts, surf->geo->numVerts};
    mega.SetMappingForSurface(&mapping);
    mega.SetMappingForSurface(nullptr);
    const float* modelMatrix = surf->space != nullptr ? surf->space->modelMatrix : backEnd.viewDef->worldSpace.modelMatrix;
    hxVec3 local;
    R_WorldPointToModel(modelMatrix, backEnd.viewDef->renderView.viewOrigin, local);
    const float origin[3] = {local.x, local.y, local.z};
    mega.BindForViewOrigin(origin);
    // Units without a level image keep what they had. The last unit used stays selected, so the
    // caller must select a unit itself before it binds or releases anything.
    for (int unit = 0; unit < 8; unit++) {
        if (mega.BoundImage(unit) == nullptr) continue;
        GL_SelectTexture(unit);
        Bind(mega.BoundImage(unit));
    }
    // The nine parameters take the locals from localBase to localBase + 8. DrawProgramStage writes
    // the stage's own vertex parameters afterwards from the same base, so those replace these
    // where both exist.
    for (int i = 0; i < 9; i++) {
        qgl.qglProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(localBase + i), mega.BoundParm(i));
    }
}

// A skinned surface takes the stage's skinned vertex program, which poses the mesh from its own
// buffers; a stage without one draws the mesh with its ordinary vertex program. Answers the
// first program local of the stage's vertex parameters.
int BindSkinnedProgramStage(const hxDrawSurf* surf, const hxProgramStage* ps) {
    wzMD5WMesh* mesh = surf->geo->meshSource;
    int localBase = 0;
    if (ps->md5wVertexProgram != 0) {
        qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(ps->md5wVertexProgram));
        RB_ARB2_SetSkinnedViewOrigin(surf->space);
        RB_ARB2_SetSkinnedMVP(surf->space);
        RB_ARB2_SetSkinnedProjection();
        RB_ARB2_SetSkinnedInverseRows(surf->space);
        // Each batch loads its joint rows into the low locals just before it draws: parameters
        // there would be overwritten.
        localBase = SKINNED_STAGE_LOCAL_BASE;
    } else {
        qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(ps->vertexProgram));
    }
    // Bound every time: a pass that bound the mesh and drew nothing (a light with no stage for
    // the material) unbinds the GL buffers but leaves the mesh marked bound.
    mesh->BindIndexBuffer(nullptr);
    return localBase;
}

// Draws nothing at all when the ARB2 path is not running or new stages are skipped; there is no
// plain version to fall back on. For ordinary surfaces the attribute pointers rely on the array
// buffer AmbientBase left bound.
void DrawProgramStage(const hxDrawSurf* surf, const hxMaterialStage* stage, const float* regs, uintptr_t base) {
    const hxProgramStage* ps = stage->programStage;
    if (!ARB2Running() || !glConfig.allowARB2Path || r_skipNewAmbient.BoolValue()) return;
    const bool skinned = surf->geo->meshSource != nullptr;
    int localBase = 0;
    if (skinned) {
        localBase = BindSkinnedProgramStage(surf, ps);
    } else {
        qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, At(base, offsetof(hxDrawVert, color)));
        qgl.qglVertexAttribPointerARB(9, 3, GL_FLOAT, GL_FALSE, STRIDE, At(base, offsetof(hxDrawVert, tangents)));
        qgl.qglVertexAttribPointerARB(10, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                      At(base, offsetof(hxDrawVert, tangents) + sizeof(hxVec3)));
        qgl.qglNormalPointer(GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, normal)));
        GL_EnableArrays(GA_COLOR | GA_ATTRIB9 | GA_ATTRIB10 | GA_NORMAL);
        qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(ps->vertexProgram));
    }
    GL_State(static_cast<uint32_t>(stage->drawStateBits));
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    if (ps->megaTexture != nullptr) BindMegaTexture(*ps->megaTexture, surf, localBase);
    // The tables hold register indexes, not values: each component is looked up on its own, and a
    // negative index gives 1.0. The vertex program must be bound by now because local parameters
    // belong to the program that is bound when they are set.
    for (int i = 0; i < ps->numVertexParms; i++) {
        const float parm[4] = {Reg(regs, ps->vertexParms[i][0]), Reg(regs, ps->vertexParms[i][1]),
                               Reg(regs, ps->vertexParms[i][2]), Reg(regs, ps->vertexParms[i][3])};
        qgl.qglProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(localBase + i), parm);
    }
    for (int i = 0; i < ps->numFragmentParms; i++) {
        const float parm[4] = {Reg(regs, ps->fragmentParms[i][0]), Reg(regs, ps->fragmentParms[i][1]),
                               Reg(regs, ps->fragmentParms[i][2]), Reg(regs, ps->fragmentParms[i][3])};
        qgl.qglProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(i), parm);
    }
    // This runs after the mega-texture has bound its levels, so a stage image on the same unit
    // replaces the level there.
    for (int i = 0; i < ps->numFragmentImages; i++) {
        if (ps->fragmentImages[i] == nullptr) continue;
        GL_SelectTexture(i);
        Bind(ps->fragmentImages[i]);
    }
    qgl.qglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(ps->fragmentProgram));
    qgl.qglEnable(GL_FRAGMENT_PROGRAM_ARB);
    RB_DrawTriangleElements(surf->geo);
    // Units above 0 are emptied because a texture left on one would be combined into later
    // fixed-function stages. Unit 0 keeps its image.
    for (int i = ps->numFragmentImages - 1; i >= 1; i--) {
        GL_SelectTexture(i);
        RB_BindNullTexture();
    }
    if (ps->megaTexture != nullptr) {
        // its level units, 1 and up, go back to no texture
        for (int unit = 7; unit >= 1; unit--) {
            if (ps->megaTexture->BoundImage(unit) == nullptr) continue;
            GL_SelectTexture(unit);
            RB_BindNullTexture();
        }
        ps->megaTexture->Unbind();
    }
    GL_SelectTexture(0);
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglDisable(GL_FRAGMENT_PROGRAM_ARB);
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    if (skinned) {
        // The mesh's arrays are left to the next surface's own set-up.
        GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
    } else {
        GL_DisableArrays(GA_COLOR | GA_ATTRIB9 | GA_ATTRIB10 | GA_NORMAL);
    }
}

// A GLSL stage binds its own program, constants and samplers; the surface's arrays are all
// enabled, as the program may read any of them.
void DrawGLSLStage(const hxDrawSurf* surf, const hxMaterialStage* stage, const float* regs, uintptr_t base, int s) {
    wzNewShaderStage* glsl = stage->newShaderStage;
    if (!glsl->IsValid() || r_skipNewAmbient.BoolValue()) return;
    // A GLSL program cannot pose a mesh (its joint rows go to ARB program locals only): drawn
    // from the mesh's buffers it would show the bind pose, so skinned surfaces are left out.
    if (surf->geo->meshSource != nullptr) return;
    if (stage->hasMatrix) RB_LoadStageTextureMatrix(regs, stage);
    const bool stageColours = (surf->dsFlags & DSF_STAGE_COLORS) != 0;
    float colour[4];
    // With per-stage vertex colours the array already carries the colour, so the constant becomes
    // 1 and is not applied a second time.
    for (int k = 0; k < 4; k++) colour[k] = stageColours ? 1.0f : Reg(regs, stage->colorRegisters[k]);
    qgl.qglNormalPointer(GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, normal)));
    qgl.qglVertexAttribPointerARB(9, 3, GL_FLOAT, GL_FALSE, STRIDE, At(base, offsetof(hxDrawVert, tangents)));
    qgl.qglVertexAttribPointerARB(10, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                  At(base, offsetof(hxDrawVert, tangents) + sizeof(hxVec3)));
    GL_EnableArrays(GA_VERTEX | GA_NORMAL | GA_TEXCOORD0 | GA_ATTRIB9 | GA_ATTRIB10);
    const bool vertexColour = stage->vertexColor != 0;
    if (vertexColour) {
        // A colour array overrides the current colour, so it is on only with vertex colours.
        GL_EnableArrays(GA_COLOR);
        if (stageColours) {
            // The ambient vertices take 64 bytes each, 16 groups of 4, and after them comes one
            // block of 4-byte colours per stage. With 100 vertices, stage 2 starts at 4 * 100 * 18
            // = 7200, which is 6400 bytes of vertices plus two blocks of 400. The index s is the
            // stage's place in the material, so skipped stages still count.
            const size_t block = 4u * static_cast<size_t>(surf->geo->numVerts) * static_cast<size_t>(16 + s);
            qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, 4, At(base, block));
        } else {
            qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, At(base, offsetof(hxDrawVert, color)));
        }
    } else {
        qgl.qglColor4f(colour[0], colour[1], colour[2], colour[3]);
    }
    GL_State(static_cast<uint32_t>(stage->drawStateBits));
    // Just the surface and the vertex colour mode are filled in; the images stay null and the
    // light and matrix values zero, as no light takes part in these passes.
    hxDrawInteraction din;
    din.surf = surf;
    din.vertexColor = stage->vertexColor;
    glsl->Bind(regs, &din);
    // A program that failed to load just now must not leave fixed-function texturing to draw.
    if (glsl->IsValid()) {
        RB_DrawTriangleElements(surf->geo);
        glsl->Unbind();
    }
    GL_SelectTexture(0);
    // The colour array is turned off even if this stage did not turn it on. The vertex and
    // texture-coordinate arrays stay enabled, because RB_T_RenderShaderPasses sets them up once
    // for the whole surface.
    GL_DisableArrays(GA_COLOR | GA_NORMAL | GA_ATTRIB9 | GA_ATTRIB10);
    if (stage->hasMatrix) LoadTextureMatrix(nullptr);
}

// A plain stage of a skinned mesh: its program colours the vertexes from rows 91 and 92, and the
// texture units combine as for other surfaces.
void DrawSkinnedPlainStage(const hxDrawSurf* surf, const hxMaterialStage* stage, const float* regs,
                           const float colour[4], bool stageColours) {
    RB_BindStageImage(stage, regs);
    GL_State(static_cast<uint32_t>(stage->drawStateBits));
    // This test comes before the combiners are changed, so a stage that cannot begin leaves no
    // unit 0 or unit 1 set-up behind.
    if (!RB_ARB2_BeginSkinnedStage(stage, surf, false, colour, regs)) return;
    const bool vertexColour = stage->vertexColor != 0;
    if (vertexColour) {
        if (stage->vertexColor == 2) InverseModulateUnit0();
        const bool allOne = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
        if (!allOne || stageColours) ConstantColourUnit1(colour);
    }
    RB_ARB2_DrawSkinnedBatches(surf);
    RB_ARB2_EndSkinnedStage(stage, surf);
    // Both units are put back for each vertex-coloured stage, whether or not unit 1 was used, so
    // this need not repeat the tests made above. Unit 0 is handled last and stays selected.
    if (vertexColour) {
        GL_SelectTexture(1);
        GL_TexEnv(GL_MODULATE);
        RB_BindNullTexture();
        GL_SelectTexture(0);
        GL_TexEnv(GL_MODULATE);
    }
}

void DrawPlainStage(const hxDrawSurf* surf, const hxMaterialStage* stage, const float* regs, uintptr_t base, int s) {
    const bool stageColours = (surf->dsFlags & DSF_STAGE_COLORS) != 0;
    float colour[4];
    for (int k = 0; k < 4; k++) colour[k] = stageColours ? 1.0f : Reg(regs, stage->colorRegisters[k]);
    const uint32_t blend = static_cast<uint32_t>(stage->drawStateBits) & (GS_SRCBLEND_BITS | GS_DSTBLEND_BITS);
    // Stages that cannot change a pixel are left out.
    if (blend == (GS_SRC_ONE | GS_DST_ONE) && colour[0] <= 0.0f && colour[1] <= 0.0f && colour[2] <= 0.0f) return;
    // An alpha of 0 gives source x 0 + destination x 1, which is the destination itself, just as
    // black adds nothing in the additive case above. Under per-stage vertex colours the constant
    // is 1, so these tests do not drop such a stage even if its vertices are black.
    if (blend == (GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA) && colour[3] <= 0.0f) return;

    const bool vertexColour = stage->vertexColor != 0;
    if (surf->geo->meshSource != nullptr) {
        DrawSkinnedPlainStage(surf, stage, regs, colour, stageColours);
        return;
    }
    GL_EnableArrays(GA_VERTEX | GA_TEXCOORD0);
    if (vertexColour) {
        GL_EnableArrays(GA_COLOR);
        if (stageColours) {
            const size_t block = 4u * static_cast<size_t>(surf->geo->numVerts) * static_cast<size_t>(16 + s);
            qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, 4, At(base, block));
        } else {
            qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, At(base, offsetof(hxDrawVert, color)));
        }
        if (stage->vertexColor == 2) InverseModulateUnit0();
        // Multiplying by white changes nothing, so unit 1 is spared for a stage with a white
        // constant, unless the surface carries per-stage colours.
        const bool allOne = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
        if (!allOne || stageColours) ConstantColourUnit1(colour);
    } else {
        qgl.qglColor4f(colour[0], colour[1], colour[2], colour[3]);
    }
    RB_BindStageImage(stage, regs);
    GL_State(static_cast<uint32_t>(stage->drawStateBits));
    // The begin and end calls must bracket the draw with the same stage, surface and base. The
    // begin call may swap the coordinate pointer, load a texture matrix, enable programs or set a
    // polygon offset, and the end call undoes what that stage's settings called for.
    RB_BeginStageTexgen(stage, surf, reinterpret_cast<const uint8_t*>(base), false);
    RB_DrawTriangleElements(surf->geo);
    RB_EndStageTexgen(stage, surf, reinterpret_cast<const uint8_t*>(base), false);
    if (vertexColour) {
        GL_DisableArrays(GA_COLOR);
        GL_SelectTexture(1);
        GL_TexEnv(GL_MODULATE);
        RB_BindNullTexture();
        GL_SelectTexture(0);
        GL_TexEnv(GL_MODULATE);
    }
}

}  // namespace

// Accepts a null view, which counts as empty. A view without entities gets no depth fill, and
// r_skipAmbient does not remove its later material passes.
bool RB_ViewHasEntities(const hxViewDef* view) {
    return view != nullptr && (view->numViewEntitys > 0 || view->viewEntitys != nullptr);
}

void RB_DrawViewStandard() {
    const hxViewDef* view = backEnd.viewDef;
    backEnd.depthFunc = GS_DEPTHFUNC_EQUAL;
    const bool entities = RB_ViewHasEntities(view);
    RB_PostProcessSteps(entities, true);
    RB_StartViewDrawing();
    hxDrawSurf* const* surfs = view->drawSurfs;
    const int count = surfs != nullptr ? view->numDrawSurfs : 0;

    if (!r_showEditorImages.BoolValue()) {
        RB_ComputeLightScale();
        RB_FillDepthBufferPass(surfs, count);
        // The second call, with false, comes after the depth fill; the first, with true, ran
        // before view drawing started. With editor images shown the second one is left out along
        // with the lights.
        RB_PostProcessSteps(entities, false);
        RB_DrawLightsForPath(tr.backEndRenderer);
    } else {
        RB_ForEachDrawSurf(surfs, count, RB_DrawSurfEditorImage);
    }
    // With GL_ALWAYS the test passes whatever the lights left in the stencil buffer, so the
    // material passes below are not masked by it.
    qgl.qglStencilFunc(GL_ALWAYS, 128, 255);
    // The scaling multiplies what is in the frame buffer by now, which is the depth fill and the
    // lights. Moved further down it would also brighten the material stages and the fog.
    RB_ApplyLightScale();
    if (r_portalsDistanceCull.FloatValue() != 0.0f && entities && view->renderWorld != nullptr) {
        view->renderWorld->DrawPortalDebug();
    }
    // Both ends of a range count as inside. A sort that falls between the ranges, such as 3.5 or
    // 50, is drawn by none of these three calls.
    if (!r_skipDecals.BoolValue()) RB_DrawShaderPassRange(surfs, count, -10000, 3);
    if (!r_skipFogLights.BoolValue()) RB_FogAndBlendLights();
    // r_skipAmbient takes effect just for views with entities, so views without them, such as
    // full-screen GUIs, stay visible.
    if (!(r_skipAmbient.BoolValue() && entities)) RB_DrawShaderPassRange(surfs, count, 4, 7);
    if (!r_skipPostProcess.BoolValue()) RB_DrawShaderPassRange(surfs, count, 100, 10000);
    RB_RenderDebugTools(surfs, count);
}

void RB_FillDepthBufferPass(hxDrawSurf* const* surfs, int count) {
    const hxViewDef* view = backEnd.viewDef;
    if (!RB_ViewHasEntities(view)) return;
    const bool clipping = view->numClipPlanes > 0;
    // Unit 1 carries the notch image that cuts the surfaces at the clip plane. Its S coordinate is
    // generated from the vertex's distance to the plane, set per space in RB_T_FillDepthBuffer;
    // with the coordinate array off, T comes from the fixed 0.5.
    if (clipping) {
        GL_SelectTexture(1);
        Bind(ManagerImage(&hxImageManager::AlphaNotchImage));
        GL_DisableArrays(GA_TEXCOORD(1));
        qgl.qglEnable(GL_TEXTURE_GEN_S);
        qgl.qglMultiTexCoord2fARB(GL_TEXTURE1_ARB, 1.0f, 0.5f);
    }
    GL_SelectTexture(0);
    GL_EnableArrays(GA_TEXCOORD0);
    GL_State(0);
    qgl.qglEnable(GL_STENCIL_TEST);
    qgl.qglStencilFunc(GL_ALWAYS, 1, 255);
    RB_ForEachDrawSurf(surfs, count, RB_T_FillDepthBuffer);
    if (clipping) {
        GL_SelectTexture(1);
        RB_BindNullTexture();
        qgl.qglDisable(GL_TEXTURE_GEN_S);
        GL_SelectTexture(0);
        qgl.qglDisable(GL_CLIP_PLANE0);
    }
}

void RB_T_FillDepthBuffer(const hxDrawSurf* surf) {
    const hxViewDef* view = backEnd.viewDef;
    const hxTriangleSurface* tri = surf->geo;
    const hxMaterial* shader = surf->material;
    if (tri == nullptr || shader == nullptr) return;
    // The generating plane is given in model coordinates, so it has to be worked out again
    // whenever the space changes.
    if (view->numClipPlanes > 0 && surf->space != backEnd.currentSpace) {
        hxPlane plane;
        R_WorldPlaneToModel(ModelMatrixOf(surf->space), view->clipPlanes[0], plane);
        // Moves the plane itself to the middle of the notch texture: a vertex on the plane gets S
        // = 0.5, one half a unit behind it gets 0 and one half a unit in front gets 1.
        plane.d += 0.5f;
        const float s[4] = {plane.a, plane.b, plane.c, plane.d};
        GL_SelectTexture(1);
        qgl.qglTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        GL_SelectTexture(0);
        const double clip[4] = {view->clipPlanes[0].a, view->clipPlanes[0].b, view->clipPlanes[0].c,
                                view->clipPlanes[0].d};
        qgl.qglClipPlane(GL_CLIP_PLANE0, clip);
        qgl.qglEnable(GL_CLIP_PLANE0);
    }
    // A translucent surface must not write depth, or it would hide what has to be seen through it.
    if (shader->GetNumStages() == 0 || tri->numIndexes == 0 || shader->GetCoverage() == hxMaterial::MC_TRANSLUCENT) {
        return;
    }
    if (!HasVertices(tri)) {
        hxLib::commonService->Printf("RB_T_FillDepthBuffer: !tri->ambientCache\n");
        return;
    }
    const float* regs = RegistersOf(surf);
    bool anyStage = false;
    // A condition of 0 turns a stage off. When that holds for the whole material the surface is
    // invisible now and must leave no depth either.
    for (int i = 0; i < shader->GetNumStages() && !anyStage; i++) {
        anyStage = Reg(regs, shader->GetStage(i)->conditionRegister) != 0.0f;
    }
    if (!anyStage) return;

    // The early returns all lie above this line. A return added below it would skip the matching
    // call at the end and leave the offset on for the next surface.
    GL_MaterialPolygonOffset(shader->GetMaterialFlags(), shader->GetPolygonOffset(), true);
    // A subview surface already has its rendered image in the frame buffer, so it is multiplied
    // instead of painted black. The factor 1 / overBright cancels the later light scale: with
    // overBright 2 a pixel of 0.8 becomes 0.4 here and 0.8 again after RB_ApplyLightScale.
    const bool subview = shader->GetSort() == hxMaterial::SORT_SUBVIEW;
    float c = 0.0f;
    if (subview) {
        GL_State(GS_SRC_DST_COLOR | GS_DST_ZERO);
        c = 1.0f / backEnd.overBright;
    }
    qgl.qglColor4f(c, c, c, 1.0f);
    const uintptr_t base = AmbientBase(tri);
    if (tri->meshSource == nullptr) SetVertexAndTexCoords(base);

    bool drawnPerforated = false;
    if (shader->GetCoverage() == hxMaterial::MC_PERFORATED) {
        qgl.qglEnable(GL_ALPHA_TEST);
        const bool coverageAllowed = r_alphaToCoverage.BoolValue() && r_multiSamples.IntegerValue() >= 1;
        bool toCoverage = false;
        for (int i = 0; i < shader->GetNumStages(); i++) {
            const hxMaterialStage* stage = shader->GetStage(i);
            if (DynamicSkipped(stage) || !stage->hasAlphaTest || Reg(regs, stage->conditionRegister) == 0.0f) continue;
            // A qualifying stage means the surface is not drawn opaque, even when this one is skipped.
            drawnPerforated = true;
            // A fully faded stage writes nothing, yet drawnPerforated is already set, so the
            // surface is not filled in as solid further down.
            const float alpha = Reg(regs, stage->colorRegisters[3]);
            if (alpha <= 0.0f) continue;
            qgl.qglColor4f(c, c, c, alpha);
            // A stage that names no comparison uses GL_GREATER.
            const int func = stage->alphaFunc != 0 ? stage->alphaFunc : GL_GREATER;
            const float reference = Reg(regs, stage->alphaTestRegister);
            // Alpha to coverage has no threshold of its own, so it stands in just for "greater"
            // tests with a reference near one half. GL_GREATER with 0.5 may use it; 0.3, or
            // GL_LESS with 0.5, keeps the ordinary alpha test.
            const bool useCoverage = coverageAllowed && (func == GL_GREATER || func == GL_GEQUAL) &&
                                     reference >= 0.4f && reference < 0.6f;
            // Exactly one of the two modes is on during the loop, and toCoverage tells which. It
            // starts false to match the alpha test enabled above, and the disable after the loop
            // relies on it to turn off the right one.
            if (useCoverage != toCoverage) {
                qgl.qglDisable(toCoverage ? GL_SAMPLE_ALPHA_TO_COVERAGE_ARB : GL_ALPHA_TEST);
                qgl.qglEnable(useCoverage ? GL_SAMPLE_ALPHA_TO_COVERAGE_ARB : GL_ALPHA_TEST);
                toCoverage = useCoverage;
            }
            if (!useCoverage) qgl.qglAlphaFunc(static_cast<GLenum>(func), reference);
            RB_BindStageImage(stage, regs);
            if (tri->meshSource != nullptr) {
                const float shade[4] = {c, c, c, alpha};
                // Posing needs the ARB2 programs; on another path the stage draws nothing. The end
                // call is made just when the begin call succeeded.
                if (ARB2Running() && RB_ARB2_BeginSkinnedStage(stage, surf, true, shade, regs)) {
                    RB_ARB2_DrawSkinnedBatches(surf);
                    RB_ARB2_EndSkinnedStage(stage, surf);
                }
                continue;
            }
            GL_EnableArrays(GA_VERTEX | GA_TEXCOORD0);
            RB_BeginStageTexgen(stage, surf, reinterpret_cast<const uint8_t*>(base), true);
            RB_DrawTriangleElements(tri);
            RB_EndStageTexgen(stage, surf, reinterpret_cast<const uint8_t*>(base), true);
        }
        qgl.qglDisable(toCoverage ? GL_SAMPLE_ALPHA_TO_COVERAGE_ARB : GL_ALPHA_TEST);
    }
    // Reached by opaque materials and by perforated ones whose alpha-tested stages are all
    // switched off or dynamic. The surface is drawn solid, with the white image so that the colour
    // alone decides the result.
    if (!drawnPerforated) {
        qgl.qglColor4f(c, c, c, 1.0f);
        Bind(ManagerImage(&hxImageManager::WhiteImage));
        if (tri->meshSource == nullptr) {
            GL_EnableArrays(GA_VERTEX | GA_TEXCOORD0);
            RB_DrawTriangleElements(tri);
        } else if (ARB2Running()) {
            // The depth colour of the sort: black, or the overbright share of a subview.
            const float shade[4] = {c, c, c, 1.0f};
            const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 91, none);
            qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 92, shade);
            RB_ARB2_DrawSkinnedDepth(surf);
            GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
        }
    }
    GL_MaterialPolygonOffset(shader->GetMaterialFlags(), shader->GetPolygonOffset(), false);
    // Just the subview case changed the blend state, and the other surfaces count on the state set
    // once at the start of the pass.
    if (subview) GL_State(0);
}

void RB_DrawShaderPassRange(hxDrawSurf* const* surfs, int count, int minSort, int maxSort) {
    const hxViewDef* view = backEnd.viewDef;
    // A lower limit of 100 marks the post-process range. In a main view the frame is copied once
    // before that range, and just when an earlier range has seen a surface that will want it.
    if (minSort == 100 && !view->isSubview && backEnd.postProcessPending) {
        backEnd.postProcessPending = false;
        if (!r_skipPostProcess.BoolValue() && glConfig.allowARB2Path && (view->flags & VIEW_FLAG_POST_PROCESS) != 0 &&
            ARB2Running()) {
            CopyViewToCurrentRender();
        }
    }
    GL_SelectTexture(1);
    RB_BindNullTexture();
    GL_SelectTexture(0);
    GL_EnableArrays(GA_TEXCOORD0);
    RB_SetWindowProgramEnv();
    // Forgets the last space so that the first surface with a space loads its matrix and program
    // parameters; the passes before this one may have loaded others.
    backEnd.currentSpace = nullptr;
    const float low = static_cast<float>(minSort);
    const float high = static_cast<float>(maxSort);
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        const hxMaterial* material = surf->material;
        if (material == nullptr) continue;
        // A material kept out of subviews still draws in the view itself.
        if (material->SuppressInSubview() && view->isSubview && !r_skipSuppress.BoolValue()) continue;
        const float sort = material->GetSort();
        if (sort >= low && sort <= high) {
            // Surfaces of the post-process range read the copied frame, so without a copy they are
            // left out.
            if (minSort == 100) {
                if (backEnd.currentRenderCopied) RB_T_RenderShaderPasses(surf);
            } else {
                const bool needs = (material->GetMaterialFlags() & hxMaterial::MATERIAL_FLAG_NEED_CURRENT_RENDER) != 0;
                // A surface in an earlier range that reads the frame gets the copy on demand,
                // holding what has been drawn so far. Later surfaces share that copy because the
                // flag stays set.
                if (needs && !backEnd.currentRenderCopied) RB_CaptureCurrentRender(true);
                // On the ARB2 path a surface that needs the copy is dropped when the copy could
                // not be made; on other paths it is drawn without one.
                if (!needs || backEnd.currentRenderCopied || !ARB2Running() || !glConfig.allowARB2Path) {
                    RB_T_RenderShaderPasses(surf);
                }
            }
        }
        // Noted for each surface that gets this far, also those outside the current range: that is
        // how the ranges below 100 announce that a frame copy will be wanted.
        if (sort >= 100.0f) backEnd.postProcessPending = true;
    }
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
}

void RB_CaptureCurrentRender(bool force) {
    const hxViewDef* view = backEnd.viewDef;
    // The request counts as handled even when one of the tests below prevents the copy. The force
    // argument overrides the view's flag alone, not the console variable or the need for the ARB2
    // path.
    backEnd.postProcessPending = false;
    if (r_skipPostProcess.BoolValue() || !glConfig.allowARB2Path) return;
    if ((view->flags & VIEW_FLAG_POST_PROCESS) == 0 && !force) return;
    if (!ARB2Running()) return;
    CopyViewToCurrentRender();
}

void RB_T_RenderShaderPasses(const hxDrawSurf* surf) {
    const hxMaterial* shader = surf->material;
    const hxTriangleSurface* tri = surf->geo;
    const hxViewDef* view = backEnd.viewDef;
    if (shader == nullptr || tri == nullptr) return;
    if (shader->GetNumAmbientStages() == 0 || shader->IsPortalSky()) return;
    if (r_skipSky.BoolValue() && shader->GetNumStages() > 0 && shader->GetStage(0)->texgen == TG_SKYBOX_CUBE) return;

    // RB_SetSpaceProgramEnv reads backEnd.currentSpace, so that has to be assigned before the
    // call. A null space loads no matrix and keeps the one in use.
    if (surf->space != backEnd.currentSpace) {
        if (surf->space != nullptr) qgl.qglLoadMatrixf(surf->space->modelViewMatrix);
        backEnd.currentSpace = surf->space;
        RB_SetSpaceProgramEnv();
        // After a skinned surface the space is forgotten, so a following surface reloads its
        // matrix and parameters even if it belongs to the same entity.
        if (tri->meshSource != nullptr) backEnd.currentSpace = nullptr;
    }
    if (R_UseScissor() && !backEnd.currentScissor.Equals(surf->scissor)) SetScissorFor(surf->scissor);
    if (tri->numIndexes == 0) return;
    if (!HasVertices(tri)) {
        hxLib::commonService->Printf("RB_T_RenderShaderPasses: !tri->ambientCache\n");
        return;
    }

    GL_SetFaceCulling(shader->GetCullType());
    GL_MaterialPolygonOffset(shader->GetMaterialFlags(), shader->GetPolygonOffset(), true);
    bool hacked = false;
    // The weapon depth range applies just in the view whose number the entity carries: with
    // weaponDepthHack 3 it is used in view 3, while a mirror drawn as view 4 shows the same weapon
    // at its normal depth.
    if (surf->space != nullptr && surf->space->weaponDepthHack != 0 && surf->space->weaponDepthHack == view->viewId) {
        RB_SetWeaponDepthRange();
        hacked = true;
    }
    // Applied after the weapon range, so it has the last word when an entity asks for both. One
    // restore at the end serves either case.
    if (surf->space != nullptr && surf->space->modelDepthHack != 0.0f) {
        RB_SetModelDepthOffset(surf->space->modelDepthHack);
        hacked = true;
    }
    const uintptr_t base = AmbientBase(tri);
    if (tri->meshSource == nullptr) {
        SetVertexAndTexCoords(base);
        GL_EnableArrays(GA_VERTEX | GA_TEXCOORD0);
    }
    const float* regs = RegistersOf(surf);
    for (int s = 0; s < shader->GetNumStages(); s++) {
        const hxMaterialStage* stage = shader->GetStage(s);
        // Stages with other lighting kinds are not drawn by these passes, and a condition of 0
        // switches a stage off.
        if (DynamicSkipped(stage) || Reg(regs, stage->conditionRegister) == 0.0f || stage->lighting != SL_AMBIENT) {
            continue;
        }
        const uint32_t blend = static_cast<uint32_t>(stage->drawStateBits) & (GS_SRCBLEND_BITS | GS_DSTBLEND_BITS);
        // Zero times the source plus the destination leaves the colour unchanged, so the stage can
        // be dropped before a path is chosen.
        if (blend == (GS_SRC_ZERO | GS_DST_ONE)) continue;
        // The order decides for a stage that has several kinds: GLSL first, then ARB programs,
        // then the plain path. A GLSL stage whose program is not valid draws nothing and does not
        // pass on to the others.
        if (stage->newShaderStage != nullptr) {
            DrawGLSLStage(surf, stage, regs, base, s);
            continue;
        }
        if (stage->programStage != nullptr) {
            DrawProgramStage(surf, stage, regs, base);
            continue;
        }
        // Skinned meshes have stage programs on the ARB2 path only.
        if (tri->meshSource != nullptr && !ARB2Running()) continue;
        DrawPlainStage(surf, stage, regs, base, s);
    }
    GL_MaterialPolygonOffset(shader->GetMaterialFlags(), shader->GetPolygonOffset(), false);
    if (hacked) RB_RestoreDepthRange();
    // With an index buffer still bound GL would take a later index pointer in plain memory for an
    // offset into that buffer.
    if (qgl.qglBindBufferARB != nullptr && vertexCache.UsesBufferObjects()) {
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
}

void RB_BeginStageTexgen(const hxMaterialStage* stage, const hxDrawSurf* surf, const uint8_t* vertexBase, bool) {
    // The base may be a buffer offset dressed as a pointer, so it is only ever added to and must
    // not be read through.
    const auto base = reinterpret_cast<uintptr_t>(vertexBase);
    if (stage->privatePolygonOffset != 0.0f) {
        GL_SetPolygonOffset(true, r_offsetfactor.FloatValue(), stage->privatePolygonOffset * r_offsetunits.FloatValue());
    }
    if (stage->hasMatrix) RB_LoadStageTextureMatrix(RegistersOf(surf), stage);
    switch (stage->texgen) {
        case TG_DIFFUSE_CUBE:
            // The cube lookup takes the three components of the normal as its direction, in place
            // of the two ordinary coordinates.
            qgl.qglTexCoordPointer(3, GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, normal)));
            break;
        case TG_SKYBOX_CUBE:
        case TG_WOBBLESKY_CUBE:
            // The generated coordinates are tightly packed triples, hence the stride of 0. Without
            // them the surface keeps the pointer to its ordinary coordinates.
            if (surf->texGenCache != nullptr) {
                qgl.qglTexCoordPointer(3, GL_FLOAT, 0, vertexCache.Position(surf->texGenCache));
            }
            break;
        case TG_SCREEN: {
            float mvp[16];
            const float* modelView =
                surf->space != nullptr ? surf->space->modelViewMatrix : backEnd.viewDef->worldSpace.modelViewMatrix;
            Multiply(backEnd.viewDef->projectionMatrix, modelView, mvp);
            // The planes are rows 0, 1 and 3 of the product, which turn a model-space position
            // into clip x, y and w. Storage is by columns, so row 0 is at 0, 4, 8 and 12. GL
            // divides by Q: clip values x = 2, y = 1, w = 4 give 0.5 and 0.25 before the texture
            // matrix is applied.
            const float s[4] = {mvp[0], mvp[4], mvp[8], mvp[12]};
            const float t[4] = {mvp[1], mvp[5], mvp[9], mvp[13]};
            const float q[4] = {mvp[3], mvp[7], mvp[11], mvp[15]};
            qgl.qglTexGenfv(GL_S, GL_OBJECT_PLANE, s);
            qgl.qglTexGenfv(GL_T, GL_OBJECT_PLANE, t);
            qgl.qglTexGenfv(GL_Q, GL_OBJECT_PLANE, q);
            qgl.qglEnable(GL_TEXTURE_GEN_S);
            qgl.qglEnable(GL_TEXTURE_GEN_T);
            qgl.qglEnable(GL_TEXTURE_GEN_Q);
            break;
        }
        case TG_REFLECT_CUBE:
            if (ARB2Running() && glConfig.allowARB2Path) {
                qgl.qglNormalPointer(GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, normal)));
                GL_EnableArrays(GA_NORMAL);
                const hxMaterialStage* bump = surf->material->FirstBumpStage();
                // With a bump stage the bump image goes on unit 1 and the program pair gets both
                // tangents as attributes 9 and 10; otherwise a pair is used that is given the
                // normal alone.
                if (bump != nullptr) {
                    GL_SelectTexture(1);
                    Bind(bump->image);
                    GL_SelectTexture(0);
                    qgl.qglVertexAttribPointerARB(9, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                                  At(base, offsetof(hxDrawVert, tangents)));
                    qgl.qglVertexAttribPointerARB(10, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                                  At(base, offsetof(hxDrawVert, tangents) + sizeof(hxVec3)));
                    GL_EnableArrays(GA_ATTRIB9 | GA_ATTRIB10);
                    qgl.qglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 13);
                    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 3);
                } else {
                    qgl.qglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 12);
                    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 2);
                }
                qgl.qglEnable(GL_FRAGMENT_PROGRAM_ARB);
                qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
            } else {
                const float mode = static_cast<float>(GL_REFLECTION_MAP_ARB);
                qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, mode);
                qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, mode);
                qgl.qglTexGenf(GL_R, GL_TEXTURE_GEN_MODE, mode);
                qgl.qglEnable(GL_TEXTURE_GEN_S);
                qgl.qglEnable(GL_TEXTURE_GEN_T);
                qgl.qglEnable(GL_TEXTURE_GEN_R);
                qgl.qglNormalPointer(GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, normal)));
                GL_EnableArrays(GA_NORMAL);
                float transposed[16];
                // GL generates reflection vectors in eye space, and the transpose of the view's
                // rotation turns them back to world space. The translation ends up in the Q row,
                // which a cube lookup does not use. This replaces a stage matrix loaded above.
                R_TransposeMatrix4(backEnd.viewDef->worldSpace.modelViewMatrix, transposed);
                LoadTextureMatrix(transposed);
            }
            break;
        default: break;
    }
}

void RB_EndStageTexgen(const hxMaterialStage* stage, const hxDrawSurf* surf, const uint8_t* vertexBase, bool) {
    const auto base = reinterpret_cast<uintptr_t>(vertexBase);
    // The offset is not switched off for a material that has one of its own, since that one spans
    // the whole surface and is ended by the caller.
    if (stage->privatePolygonOffset != 0.0f &&
        (surf->material->GetMaterialFlags() & hxMaterial::MATERIAL_FLAG_POLYGON_OFFSET) == 0) {
        GL_SetPolygonOffset(false, 0.0f, 0.0f);
    }
    switch (stage->texgen) {
        case TG_SKYBOX_CUBE:
        case TG_WOBBLESKY_CUBE:
            // The sky's coordinates came from another buffer: the ambient one is bound again.
            if (surf->texGenCache != nullptr && surf->geo != nullptr && surf->geo->ambientCache != nullptr) {
                vertexCache.Position(surf->geo->ambientCache);
            }
            // The pointer is set after the buffer has been bound again, because GL ties it to the
            // buffer bound at that moment.
            [[fallthrough]];
        case TG_DIFFUSE_CUBE:
            qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, texCoords)));
            break;
        case TG_SCREEN:
            qgl.qglDisable(GL_TEXTURE_GEN_S);
            qgl.qglDisable(GL_TEXTURE_GEN_T);
            qgl.qglDisable(GL_TEXTURE_GEN_Q);
            break;
        case TG_REFLECT_CUBE:
            // The same test as in RB_BeginStageTexgen, so that the state undone is the state that
            // was set; the two conditions have to be changed together.
            if (ARB2Running() && glConfig.allowARB2Path) {
                GL_DisableArrays(GA_NORMAL | GA_ATTRIB9 | GA_ATTRIB10);
                if (surf->material->FirstBumpStage() != nullptr) {
                    GL_SelectTexture(1);
                    RB_BindNullTexture();
                    GL_SelectTexture(0);
                }
                qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
                qgl.qglDisable(GL_FRAGMENT_PROGRAM_ARB);
                qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
            } else {
                qgl.qglDisable(GL_TEXTURE_GEN_S);
                qgl.qglDisable(GL_TEXTURE_GEN_T);
                qgl.qglDisable(GL_TEXTURE_GEN_R);
                const float mode = static_cast<float>(GL_EYE_LINEAR);
                qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, mode);
                qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, mode);
                qgl.qglTexGenf(GL_R, GL_TEXTURE_GEN_MODE, mode);
                GL_DisableArrays(GA_NORMAL);
                LoadTextureMatrix(nullptr);
            }
            break;
        default: break;
    }
    // A stage without a matrix loads none, so one left here would carry over to the stages that
    // follow.
    if (stage->hasMatrix) LoadTextureMatrix(nullptr);
}

void RB_SetWindowProgramEnv() {
    if (!glConfig.ARBVertexProgramAvailable || qgl.qglProgramEnvParameter4fvARB == nullptr) return;
    const hxViewDef* view = backEnd.viewDef;
    const float w = static_cast<float>(view->viewport.x2 - view->viewport.x1 + 1);
    const float h = static_cast<float>(view->viewport.y2 - view->viewport.y1 + 1);
    const hxImage* current = ManagerImage(&hxImageManager::CurrentRenderImage);
    // The copied frame may sit in a larger texture, and the ratio scales window coordinates to the
    // part in use: a 640 x 480 view in a 1024 x 512 image gives 0.625 and 0.9375. Without a known
    // upload size the ratio is 1.
    const float uw = current != nullptr && current->uploadWidth > 0 ? static_cast<float>(current->uploadWidth) : w;
    const float uh = current != nullptr && current->uploadHeight > 0 ? static_cast<float>(current->uploadHeight) : h;
    EnvParameter(GL_VERTEX_PROGRAM_ARB, 0, w / uw, h / uh, 0.0f, 1.0f);
    if (glConfig.ARBFragmentProgramAvailable) {
        EnvParameter(GL_FRAGMENT_PROGRAM_ARB, 0, w / uw, h / uh, 0.0f, 1.0f);
        // Takes a fragment position to 0 to 1 across the view. With the ratio of parameter 0 that
        // makes a coordinate in the copy: x = 320 of 640 gives 0.5, times 0.625 is 0.3125, the
        // same as 320 / 1024.
        EnvParameter(GL_FRAGMENT_PROGRAM_ARB, 1, 1.0f / w, 1.0f / h, 0.0f, 1.0f);
    }
    const hxVec3& origin = view->renderView.viewOrigin;
    EnvParameter(GL_VERTEX_PROGRAM_ARB, 1, origin.x, origin.y, origin.z, 1.0f);
}

void RB_SetSpaceProgramEnv() {
    if (!glConfig.ARBVertexProgramAvailable || qgl.qglProgramEnvParameter4fvARB == nullptr) return;
    // Reads the space from backEnd, not from an argument, so the caller has to store the new space
    // first.
    const float* m = ModelMatrixOf(backEnd.currentSpace);
    hxVec3 local;
    R_WorldPointToModel(m, backEnd.viewDef->renderView.viewOrigin, local);
    EnvParameter(GL_VERTEX_PROGRAM_ARB, 5, local.x, local.y, local.z, 1.0f);
    // Sends the first three rows of the model-to-world matrix, picked from column storage, as
    // parameters 6 to 8. A program can then get each world coordinate with one four-component dot
    // product.
    for (int row = 0; row < 3; row++) EnvParameter(GL_VERTEX_PROGRAM_ARB, 6 + row, m[row], m[4 + row], m[8 + row], m[12 + row]);
}

// Folds the light's texture matrix into the S and T planes, for programs that get planes and no
// texture matrix. The offsets are scaled by q because the result is divided by q later: with a
// scale of 2 and an offset of 0.25, s / q becomes 2 * (s / q) + 0.25. The old s and t are kept
// first, as each new value needs both.
void RB_BakeTextureMatrix(float s[4], float t[4], const float q[4]) {
    const float* m = backEnd.lightTextureMatrix;
    for (int i = 0; i < 4; i++) {
        const float si = s[i];
        const float ti = t[i];
        s[i] = m[0] * si + m[4] * ti + m[12] * q[i];
        t[i] = m[1] * si + m[5] * ti + m[13] * q[i];
    }
}

void RB_ApplyLightScale() {
    const float overBright = backEnd.overBright;
    if (overBright == 1.0f || r_skipLightScale.BoolValue()) return;
    // The last light may have left a small scissor, and the quads have to cover the whole view.
    if (R_UseScissor()) SetScissorFor(backEnd.viewDef->scissor);
    qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglPushMatrix();
    qgl.qglLoadIdentity();
    // Maps the unit square to the full viewport, so the corners 0 and 1 below fill it whatever its
    // size.
    qgl.qglOrtho(0, 1, 0, 1, -1, 1);
    GL_State(GS_SRC_DST_COLOR | GS_DST_SRC_COLOR);
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    RB_BindNullTexture();
    qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_STENCIL_TEST);
    float v = 1.0f;
    // Each quad at most doubles (dst x src + src x dst), so large factors take several.
    for (int guard = 0; std::fabs(overBright - v) > 0.01f && guard < 32; guard++) {
        // For overBright 3 the first quad has s = 1 and doubles the frame, so v = 2; the second
        // has s = 3 / 2 * 0.5 = 0.75 and multiplies by 1.5, so v = 3 and the loop ends. Factors
        // below 1 take one quad, and the guard bounds the loop if v never comes close.
        const float s = std::min(overBright / v * 0.5f, 1.0f);
        qgl.qglColor3f(s, s, s);
        qgl.qglBegin(GL_QUADS);
        qgl.qglVertex2f(0, 0);
        qgl.qglVertex2f(0, 1);
        qgl.qglVertex2f(1, 1);
        qgl.qglVertex2f(1, 0);
        qgl.qglEnd();
        v *= s * 2.0f;
    }
    // The pop has to happen while projection mode is still selected. The stencil test is not
    // turned on again, unlike the depth test.
    qgl.qglPopMatrix();
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglMatrixMode(GL_MODELVIEW);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
    // The modelview matrix is now the identity, so the space is forgotten to make the next surface
    // load its own.
    backEnd.currentSpace = nullptr;
}
