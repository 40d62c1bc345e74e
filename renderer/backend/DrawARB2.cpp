// The ARB2 path: its start-up decides whether it may run and whether the card prefers another,
// its light loop draws each light's surfaces additively with the interaction programs.
#include "renderer/backend/DrawARB2.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawSkinned.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Sets up and runs lighting through vertex and fragment programs. R_ARB2_Init records in glConfig
// whether the path is allowed; the light loop then calls the list function, which binds the
// program pair and each surface's vertex source, and RB_ARB2_T_Interaction loads parameters and
// textures for a single draw. Skinned and ordinary surfaces may alternate in a chain, so the list
// tracks which kind came last and restores buffers and the vertex program when it changes back.
extern hxCVar r_testARBProgram, r_useSimpleInteraction;

namespace {

constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));

// Ignores case by lowering copies of both strings, so the spelling a driver uses for its name does
// not matter.
bool Contains(const std::string& haystack, const char* needle) {
    std::string lower = haystack;
    std::string wanted = needle;
    for (char& c : lower) c = static_cast<char>(hxStr::ToLower(c));
    for (char& c : wanted) c = static_cast<char>(hxStr::ToLower(c));
    return lower.find(wanted) != std::string::npos;
}

// Environment parameters are shared by all programs of a target, so the values survive a change of
// program and only a new write replaces them.
void Vertex(int index, const hxVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(index), f);
}
void Fragment(int index, const hxVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    qgl.qglProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(index), f);
}

// Leaves the unit selected even when the image is null; the unit then keeps the texture it had.
void BindOn(int unit, hxImage* image) {
    GL_SelectTexture(unit);
    if (image != nullptr) image->BindTexture();
}

}  // namespace

void R_ARB2_Init() {
    hxGLConfig& c = glConfig;
    // Cleared before the extension test, so that the early return leaves the path refused.
    c.allowARB2Path = false;
    c.preferNV20OverARB2 = false;
    hxLib::commonService->Printf("---------------- R_ARB2_Init ----------------\n");
    if (!c.ARBVertexProgramAvailable || !c.ARBFragmentProgramAvailable) {
        hxLib::commonService->Printf("Not available.\n");
        return;
    }
    hxLib::commonService->Printf("Available.\n");
    hxLib::commonService->Printf("---------------------------------------------\n");
    c.allowARB2Path = true;
    c.prefersSimpleLighting = false;
    const std::string renderer = c.renderer_string != nullptr ? c.renderer_string : "";
    // Family name and model number must both occur, so a number alone matches nothing. The
    // preference also needs allowNV20Path, which therefore has to be settled before this runs.
    if (Contains(renderer, "GeForce") && (Contains(renderer, "5200") || Contains(renderer, "5600"))) {
        if (c.allowNV20Path) c.preferNV20OverARB2 = true;
    } else if (Contains(renderer, "NVIDIA") && Contains(renderer, "NV34")) {
        if (c.allowNV20Path) c.preferNV20OverARB2 = true;
    } else if (Contains(renderer, "RADEON") && (Contains(renderer, "9700") || Contains(renderer, "9600"))) {
        hxLib::commonService->Printf("%s: prefers simple lighting\n", renderer.c_str());
        c.prefersSimpleLighting = true;
    }
}

void RB_ARB2_DrawAllLights() {
    static const hxLightLoopPath arb2{false, true, true, true, true};
    RB_DrawLightLoop(arb2, RB_ARB2_DrawInteractionList);
}

void RB_ARB2_DrawInteractionList(const hxDrawSurf* chain) {
    if (chain == nullptr) return;
    backEnd.currentSpace = nullptr;
    GL_State(GS_SRC_ONE | GS_DST_ONE | GS_DEPTHMASK_OFF | backEnd.depthFunc);
    GLuint vertexProgram = 1, fragmentProgram = 11;
    // The test setting wins when both are on. The pair is chosen once, and vertexProgram is kept
    // for rebinding after skinned surfaces.
    if (r_testARBProgram.BoolValue()) {
        vertexProgram = 10;
        fragmentProgram = 14;
    } else if (r_useSimpleInteraction.BoolValue()) {
        vertexProgram = 19;
        fragmentProgram = 20;
    }
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
    qgl.qglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglEnable(GL_FRAGMENT_PROGRAM_ARB);
    const hxViewLight* light = backEnd.vLight;
    const bool ambient = light != nullptr && light->lightShader != nullptr && light->lightShader->IsAmbientLight();
    if (imageManager != nullptr) {
        // Depends on the light alone, so it is bound once for the list; the interactions use units
        // 1 to 5 and leave unit 0 as it is.
        BindOn(0, ambient ? imageManager->AmbientNormalImage() : imageManager->NormalCubeMapImage());
    }
    bool lastSkinned = false;
    // The mesh whose buffers the list bound last. A surface that draws no interaction leaves it
    // marked as bound; the mark goes wherever its buffers do, or a later draw of the mesh would
    // trust it and read no buffer.
    wzMD5WMesh* boundMesh = nullptr;
    const auto forgetBoundMesh = [&boundMesh] {
        if (boundMesh != nullptr) boundMesh->buffersBound = false;
        boundMesh = nullptr;
    };
    for (const hxDrawSurf* surf = chain; surf != nullptr; surf = surf->nextOnLight) {
        const hxTriangleSurface* tri = surf->geo;
        if (tri == nullptr) continue;
        // Skinned meshes are posed by the interaction program of their layout from their own
        // buffers; one that none of them reads is left out rather than drawn unposed.
        if (tri->meshSource != nullptr) {
            // A run of surfaces from one mesh keeps its mark; only a change of mesh drops it.
            if (tri->meshSource != boundMesh) forgetBoundMesh();
            // On failure lastSkinned keeps its value, so state left by an earlier skinned surface
            // is still undone later.
            if (!RB_ARB2_BindSkinnedInteraction(surf)) continue;
            boundMesh = tri->meshSource;
            lastSkinned = true;
            RB_BuildSurfaceInteractions(surf, RB_ARB2_T_Interaction);
            continue;
        }
        if (tri->ambientCache == nullptr) continue;
        // Runs only on the step from skinned to ordinary: in the order skinned, ordinary,
        // ordinary, the second surface restores and the third does not. With a buffer still bound,
        // GL would read plain vertex or index pointers as offsets into it, so the unbinding comes
        // before the cache position is asked for.
        if (lastSkinned) {
            if (qgl.qglBindBufferARB != nullptr) {
                qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
                qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            }
            forgetBoundMesh();
            qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
            lastSkinned = false;
        }
        const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
        const auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
        qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, at(offsetof(hxDrawVert, color)));
        qgl.qglVertexAttribPointerARB(ARB2_ATTRIB_NORMAL, 3, GL_FLOAT, GL_FALSE, STRIDE, at(offsetof(hxDrawVert, normal)));
        // The two tangents lie one after the other in the vertex, so the second starts one hxVec3
        // further on.
        qgl.qglVertexAttribPointerARB(ARB2_ATTRIB_TANGENT1, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                      at(offsetof(hxDrawVert, tangents) + sizeof(hxVec3)));
        qgl.qglVertexAttribPointerARB(ARB2_ATTRIB_TANGENT0, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                      at(offsetof(hxDrawVert, tangents)));
        qgl.qglVertexAttribPointerARB(ARB2_ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, STRIDE,
                                      at(offsetof(hxDrawVert, texCoords)));
        qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, at(0));
        GL_SetArrayState(GA_VERTEX | GA_COLOR | GA_ATTRIB8 | GA_ATTRIB9 | GA_ATTRIB10 | GA_ATTRIB11);
        RB_BuildSurfaceInteractions(surf, RB_ARB2_T_Interaction);
    }
    GL_SetArrayState(GA_VERTEX);
    // A chain that ends on a skinned surface never reaches the restore inside the loop, so its
    // buffers are released here.
    if (lastSkinned && qgl.qglBindBufferARB != nullptr) {
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    forgetBoundMesh();
    for (int unit = 5; unit >= 1; unit--) {
        GL_SelectTexture(unit);
        RB_BindNullTexture();
    }
    GL_SelectTexture(0);
    // Fixed-function drawing is ignored while these are enabled, so later stages need them off.
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglDisable(GL_FRAGMENT_PROGRAM_ARB);
}

void RB_ARB2_T_Interaction(const hxDrawInteraction* din) {
    // The skinned programs keep their parameters 75 higher, after their model-view-projection rows.
    const bool skinned = din->surf->geo->meshSource != nullptr;
    // The light origin goes to slot 4 for ordinary surfaces and 79 for skinned ones, the colour
    // mode to 16 or 91. Fragment slots are the same for both.
    const int b = skinned ? 75 : 0;
    if (skinned) RB_ARB2_SetSkinnedMVP(din->surf->space);
    Vertex(b + 4, din->localLightOrigin);
    Vertex(b + 5, din->localViewOrigin);
    for (int i = 0; i < 4; i++) Vertex(b + 6 + i, din->lightProjection[i]);
    Vertex(b + 10, din->bumpMatrix[0]);
    Vertex(b + 11, din->bumpMatrix[1]);
    Vertex(b + 12, din->diffuseMatrix[0]);
    Vertex(b + 13, din->diffuseMatrix[1]);
    Vertex(b + 14, din->specularMatrix[0]);
    Vertex(b + 15, din->specularMatrix[1]);
    // Taken as a factor x and an addend y on a vertex colour c, the rows give 1, c and 1 - c; for
    // c = 0.25 that is 1, 0.25 and 0.75.
    static const hxVec4 colourModes[3] = {hxVec4(0, 1, 0, 0), hxVec4(1, 0, 0, 0), hxVec4(-1, 1, 0, 0)};
    // Keeps the table index in range: a value such as 3 or -1 falls back to row 0.
    const int mode = din->vertexColor >= 0 && din->vertexColor <= 2 ? din->vertexColor : 0;
    Vertex(b + 16, colourModes[mode]);
    Fragment(0, din->diffuseColor);
    // Environment parameters are not clamped to 0..1, so a specular component of 0.6 arrives as
    // 1.2.
    Fragment(1, hxVec4(din->specularColor.x * 2.0f, din->specularColor.y * 2.0f, din->specularColor.z * 2.0f,
                       din->specularColor.w * 2.0f));
    // Tests the same setting that selects the program pair in the list function, so the two checks
    // have to stay in step.
    if (r_testARBProgram.BoolValue()) {
        Fragment(2, din->localLightOrigin);
        Fragment(3, din->localViewOrigin);
    }
    const hxMaterial* material = din->surf->material;
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), true);
    BindOn(1, din->bumpImage);
    BindOn(2, din->lightFalloffImage);
    BindOn(3, din->lightImage);
    BindOn(4, din->diffuseImage);
    BindOn(5, din->specularImage);
    if (skinned) {
        RB_ARB2_DrawSkinnedBatches(din->surf);
    } else {
        RB_DrawTriangleElements(din->surf->geo);
    }
    // Takes the offset off again after each draw, so that it does not reach the next surface's
    // material.
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), false);
}
