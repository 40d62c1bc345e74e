// The NV20 path: ARB vertex programs make the texture coordinates and four register-combiner
// set-ups blend each interaction through destination alpha, recorded in display lists at
// start-up so a pass calls one list instead of issuing the combiner calls.
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <cstddef>
#include <cstdint>

// Draws each light interaction in two or three passes, with ARB vertex programs feeding register
// combiners. R_NV20_Init checks the hardware and records the combiner set-ups in display lists.
// For each light the list drawer sets up a surface's vertex arrays, and
// RB_BuildSurfaceInteractions is given RB_NV20_T_Interaction to draw with. That function uploads
// the parameters once, then runs a bump and light pass that leaves a mask in destination alpha,
// followed by colour passes that add through it. A monochrome light can be folded into the mask,
// which lets diffuse and specular share one pass.
extern hxCVar r_forceDiffuseOnly, r_useNV20MonoLights, r_useCombinerDisplayLists;

namespace {

constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));
// Overwrites destination alpha alone, so each interaction starts from a fresh mask.
constexpr uint32_t ALPHA_PASS = GS_SRC_ONE | GS_DST_ZERO | GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF;
// Adds colour scaled by the mask and keeps alpha unwritten, because the diffuse and specular
// passes both read the same mask.
constexpr uint32_t COLOR_PASS = GS_SRC_DST_ALPHA | GS_DST_ONE | GS_DEPTHMASK_OFF | GS_ALPHA_OFF;
// The passes' vertex programs in the ARB program table.
constexpr GLuint VP_BUMP_AND_LIGHT = 6;
constexpr GLuint VP_DIFFUSE_COLOR = 7;
constexpr GLuint VP_SPECULAR_COLOR = 8;
constexpr GLuint VP_DIFFUSE_AND_SPECULAR_COLOR = 9;
// Lists base+0 to base+3 hold the four set-ups, in the order of NV20_SETUPS.
constexpr int NV20_LISTS = 4;

// Zero means that no lists have been generated, and CallList then makes the set-ups issue their
// calls directly.
GLuint listBase = 0;

hxCommon* Common() { return hxLib::commonService; }

hxImage* Builtin(hxImage* (hxImageManager::*which)()) {
    return imageManager != nullptr ? (imageManager->*which)() : nullptr;
}

// A null image leaves the unit's previous texture bound.
void BindOn(int unit, hxImage* image) {
    GL_SelectTexture(unit);
    if (image != nullptr) image->BindTexture();
}

// Covers the RGB portion of a combiner. The one set-up that computes alpha issues its alpha inputs
// itself.
void Input(GLenum stage, GLenum variable, GLenum input, GLenum mapping, GLenum usage) {
    qgl.qglCombinerInputNV(stage, GL_RGB, variable, input, mapping, usage);
}

// The flag makes the A and B product a dot product. C and D are always multiplied per component,
// and their sum is an ordinary sum, not a mux.
void Output(GLenum stage, GLenum portion, GLenum ab, GLenum cd, GLenum sum, GLenum scale, GLenum bias, bool abDot) {
    qgl.qglCombinerOutputNV(stage, portion, ab, cd, sum, scale, bias, abDot ? GL_TRUE : GL_FALSE, GL_FALSE, GL_FALSE);
}

// The final combiner yields A*B + (1-A)*C + D for colour, with alpha taken from its own input. An
// input of GL_E_TIMES_F_NV needs FinalProducts to choose the two factors.
void Final(GLenum a, GLenum b, GLenum c, GLenum d, GLenum alpha, GLenum alphaUsage) {
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_A_NV, a, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_B_NV, b, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_C_NV, c, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_D_NV, d, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_G_NV, alpha, GL_UNSIGNED_IDENTITY_NV, alphaUsage);
}

void FinalProducts(GLenum e, GLenum f) {
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_E_NV, e, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_F_NV, f, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
}

// Each set-up calls its list while lists are on; the vertex-colour variants differ only in
// how the primary colour is mapped, and inverse modulation is issued directly.
bool CallList(int index, GLenum primaryMapping) {
    // A false return tells the set-up to issue its calls itself. The lists are recorded with the
    // identity mapping, so an inverted vertex colour cannot use them.
    if (listBase == 0 || !r_useCombinerDisplayLists.BoolValue() || primaryMapping != GL_UNSIGNED_IDENTITY_NV) {
        return false;
    }
    qgl.qglCallList(listBase + static_cast<GLuint>(index));
    return true;
}

}  // namespace

// dot(normal cube, bump) x falloff x light into destination alpha.
void RB_NV20_SetBumpLightCombiners() {
    // This set-up does not read the vertex colour, so the identity mapping is passed just to
    // satisfy the list test.
    if (CallList(0, GL_UNSIGNED_IDENTITY_NV)) return;
    qgl.qglCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 3);
    Input(GL_COMBINER0_NV, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    Output(GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, true);
    // The second combiner multiplies falloff and unit 3, the third multiplies that by the dot
    // product. With a dot of 0.5, a falloff of 0.8 and white on unit 3 the mask is 0.4.
    Input(GL_COMBINER1_NV, GL_VARIABLE_A_NV, GL_TEXTURE2_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER1_NV, GL_VARIABLE_B_NV, GL_TEXTURE3_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Output(GL_COMBINER1_NV, GL_RGB, GL_SPARE1_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, false);
    Input(GL_COMBINER2_NV, GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_B_NV, GL_SPARE1_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Output(GL_COMBINER2_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, false);
    // The product is computed again in the alpha portion because alpha is what the pass writes. It
    // reads blue, so a light image on unit 3 contributes just its blue channel.
    qgl.qglCombinerInputNV(GL_COMBINER2_NV, GL_ALPHA, GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_BLUE);
    qgl.qglCombinerInputNV(GL_COMBINER2_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_SPARE1_NV, GL_UNSIGNED_IDENTITY_NV, GL_BLUE);
    Output(GL_COMBINER2_NV, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, false);
    Final(GL_ZERO, GL_ZERO, GL_ZERO, GL_SPARE0_NV, GL_SPARE0_NV, GL_ALPHA);
}

// constant 0 x diffuse x vertex colour x light image.
void RB_NV20_SetDiffuseCombiners(unsigned primaryMapping) {
    if (CallList(1, primaryMapping)) return;
    qgl.qglCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 1);
    Input(GL_COMBINER0_NV, GL_VARIABLE_A_NV, GL_TEXTURE0_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, primaryMapping, GL_RGB);
    // The result goes back into the TEXTURE0 register, which the final combiner then reads as the
    // modulated diffuse colour. One general combiner is enough because E*F and A*B supply the
    // other two multiplications.
    Output(GL_COMBINER0_NV, GL_RGB, GL_TEXTURE0_ARB, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, false);
    Final(GL_CONSTANT_COLOR0_NV, GL_E_TIMES_F_NV, GL_ZERO, GL_ZERO, GL_ZERO, GL_ALPHA);
    FinalProducts(GL_TEXTURE0_ARB, GL_TEXTURE1_ARB);
}

// The specular power from dot(half angle, bump), times the light image, the specular map,
// constant 1 and the vertex colour.
void RB_NV20_SetSpecularCombiners(unsigned primaryMapping) {
    if (CallList(2, primaryMapping)) return;
    qgl.qglCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 4);
    Input(GL_COMBINER0_NV, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    // Maps the dot d to 2d - 1; the next combiner squares that and maps it again. A dot of 0.95
    // becomes 0.9, then 0.81, then 0.62. Negative results are clamped to 0 by the unsigned mapping
    // when they are read.
    Output(GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_SCALE_BY_TWO_NV,
           GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, true);
    Input(GL_COMBINER1_NV, GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER1_NV, GL_VARIABLE_B_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Output(GL_COMBINER1_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_SCALE_BY_TWO_NV,
           GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, false);
    Input(GL_COMBINER2_NV, GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_B_NV, GL_TEXTURE3_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_C_NV, GL_CONSTANT_COLOR1_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_D_NV, GL_TEXTURE2_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    // Two products leave this stage: highlight times light image in SPARE0, and constant 1 times
    // the specular map in the secondary colour. The vertex colour is then multiplied into the
    // second one.
    Output(GL_COMBINER2_NV, GL_RGB, GL_SPARE0_NV, GL_SECONDARY_COLOR_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, false);
    Input(GL_COMBINER3_NV, GL_VARIABLE_A_NV, GL_SECONDARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER3_NV, GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, primaryMapping, GL_RGB);
    Output(GL_COMBINER3_NV, GL_RGB, GL_SECONDARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, false);
    // A x B + D with D = E x F: the product twice.
    Final(GL_SPARE0_NV, GL_SECONDARY_COLOR_NV, GL_ZERO, GL_E_TIMES_F_NV, GL_ZERO, GL_ALPHA);
    FinalProducts(GL_SPARE0_NV, GL_SECONDARY_COLOR_NV);
}

// For monochrome lights: diffuse and specular in one pass over the alpha the bump/light pass
// left, the light image already in it.
void RB_NV20_SetDiffuseSpecularCombiners() {
    if (CallList(3, GL_UNSIGNED_IDENTITY_NV)) return;
    qgl.qglCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 3);
    Input(GL_COMBINER0_NV, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    // The same sharpening steps as in the specular set-up, kept in the secondary colour instead of
    // SPARE0. A change to the curve has to be made in both, or highlights would differ between
    // monochrome and coloured lights.
    Output(GL_COMBINER0_NV, GL_RGB, GL_SECONDARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_SCALE_BY_TWO_NV,
           GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, true);
    Input(GL_COMBINER1_NV, GL_VARIABLE_A_NV, GL_SECONDARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER1_NV, GL_VARIABLE_B_NV, GL_SECONDARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Output(GL_COMBINER1_NV, GL_RGB, GL_SECONDARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_SCALE_BY_TWO_NV,
           GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, false);
    Input(GL_COMBINER2_NV, GL_VARIABLE_A_NV, GL_SECONDARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_B_NV, GL_TEXTURE3_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_RGB);
    Input(GL_COMBINER2_NV, GL_VARIABLE_D_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_RGB);
    // The doubling here matches the doubled product of the separate specular pass: a highlight of
    // 0.3 with a specular map of 0.5 gives 0.3.
    Output(GL_COMBINER2_NV, GL_RGB, GL_SECONDARY_COLOR_NV, GL_SPARE0_NV, GL_DISCARD_NV, GL_SCALE_BY_TWO_NV, GL_NONE,
           false);
    // Adds specular times constant 1 to diffuse map times constant 0. The vertex colour is not
    // read, so this set-up suits only interactions without one.
    Final(GL_SECONDARY_COLOR_NV, GL_CONSTANT_COLOR1_NV, GL_ZERO, GL_E_TIMES_F_NV, GL_ZERO, GL_ALPHA);
    FinalProducts(GL_TEXTURE2_ARB, GL_CONSTANT_COLOR0_NV);
}

namespace {

void SetVertexProgram(GLuint program) { qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, program); }

// The inverted mapping also keeps CallList from using a recorded list, so these interactions issue
// their combiner calls directly.
GLenum PrimaryMapping(const hxDrawInteraction* din) {
    return din->vertexColor == 2 ? GL_UNSIGNED_INVERT_NV : GL_UNSIGNED_IDENTITY_NV;
}

// Reports false when the light or its shader is missing, which selects the ordinary normal cube
// map.
bool AmbientLight() {
    const hxViewLight* light = backEnd.vLight;
    return light != nullptr && light->lightShader != nullptr && light->lightShader->IsAmbientLight();
}

// Writes the mask that the colour passes of the same interaction blend with. The caller picks unit
// 3: white keeps the light image out of the mask, while the light image itself folds it in.
void BumpLightPass(const hxDrawInteraction* din, hxImage* unit3) {
    GL_State(ALPHA_PASS | backEnd.depthFunc);
    BindOn(0, AmbientLight() ? Builtin(&hxImageManager::AmbientNormalImage)
                             : Builtin(&hxImageManager::NormalCubeMapImage));
    BindOn(1, din->bumpImage);
    BindOn(2, din->lightFalloffImage);
    BindOn(3, unit3);
    SetVertexProgram(VP_BUMP_AND_LIGHT);
    RB_NV20_SetBumpLightCombiners();
    RB_DrawTriangleElements(din->surf->geo);
}

// Replaces the textures on units 0 and 1, which the bump and light pass had used for the cube map
// and the bump map.
void DiffusePass(const hxDrawInteraction* din) {
    GL_State(COLOR_PASS | backEnd.depthFunc);
    BindOn(0, din->diffuseImage);
    BindOn(1, din->lightImage);
    SetVertexProgram(VP_DIFFUSE_COLOR);
    RB_NV20_SetDiffuseCombiners(PrimaryMapping(din));
    RB_DrawTriangleElements(din->surf->geo);
}

void SpecularPass(const hxDrawInteraction* din) {
    GL_State(COLOR_PASS | backEnd.depthFunc);
    // Bound again because DiffusePass has just taken units 0 and 1 for its own images.
    BindOn(0, Builtin(&hxImageManager::NormalCubeMapImage));
    BindOn(1, din->bumpImage);
    BindOn(2, din->specularImage);
    BindOn(3, din->lightImage);
    SetVertexProgram(VP_SPECULAR_COLOR);
    RB_NV20_SetSpecularCombiners(PrimaryMapping(din));
    RB_DrawTriangleElements(din->surf->geo);
}

// Units 0 and 1 keep the bump/light pass's normal cube and bump map.
void DiffuseSpecularPass(const hxDrawInteraction* din) {
    // Alpha writes are not masked here, but the set-up outputs an alpha of 0 and the destination
    // factor is one, so the stored mask stays as it was.
    GL_State(GS_SRC_DST_ALPHA | GS_DST_ONE | GS_DEPTHMASK_OFF | backEnd.depthFunc);
    BindOn(2, din->diffuseImage);
    BindOn(3, din->specularImage);
    SetVertexProgram(VP_DIFFUSE_AND_SPECULAR_COLOR);
    RB_NV20_SetDiffuseSpecularCombiners();
    RB_DrawTriangleElements(din->surf->geo);
}

// Sets an environment parameter, which the vertex programs share. One upload per interaction
// therefore lasts through a change of program between passes.
void Vertex(int index, const hxVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(index), f);
}

void Constant(GLenum which, const hxVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    qgl.qglCombinerParameterfvNV(which, f);
}

}  // namespace

// Permission is withdrawn first and granted at the end, so an early return leaves the path
// disabled. The function can run again: lists from an earlier run are deleted before new ones are
// generated.
void R_NV20_Init() {
    hxGLConfig& c = glConfig;
    c.allowNV20Path = false;
    Common()->Printf("---------------- R_NV20_Init ----------------\n");
    // Four texture units are required because the bump and light pass binds units 0 to 3 at once.
    if (!c.registerCombinersAvailable || !c.ARBVertexProgramAvailable || c.maxTextureUnits < 4) {
        Common()->Printf("Not available.\n");
        return;
    }
    GL_CheckErrors();
    if (listBase != 0 && qgl.qglDeleteLists != nullptr) qgl.qglDeleteLists(listBase, NV20_LISTS);
    listBase = qgl.qglGenLists(NV20_LISTS);
    // Recording issues the calls themselves, not a call of the list being recorded.
    const int saved = r_useCombinerDisplayLists.IntegerValue();
    // listBase is already set at this point, so the variable at 0 is what makes CallList return
    // false and the set-ups issue real calls into the list.
    r_useCombinerDisplayLists.SetInteger(0);
    for (int i = 0; i < NV20_LISTS; i++) {
        qgl.qglNewList(listBase + static_cast<GLuint>(i), GL_COMPILE);
        // The case numbers must agree with the index each set-up passes to CallList, or a pass
        // would run with another pass's combiners.
        switch (i) {
            case 0: RB_NV20_SetBumpLightCombiners(); break;
            case 1: RB_NV20_SetDiffuseCombiners(GL_UNSIGNED_IDENTITY_NV); break;
            case 2: RB_NV20_SetSpecularCombiners(GL_UNSIGNED_IDENTITY_NV); break;
            default: RB_NV20_SetDiffuseSpecularCombiners(); break;
        }
        qgl.qglEndList();
    }
    // Puts back the user's setting, which was changed just for the recording.
    r_useCombinerDisplayLists.SetInteger(saved);
    Common()->Printf("---------------------------------------------\n");
    c.allowNV20Path = true;
}

// Draws one interaction and is called back for the surface set up by RB_NV20_DrawInteractionList.
// It depends on that function's vertex arrays and enabled modes, and adds the colour array itself
// when needed.
void RB_NV20_T_Interaction(const hxDrawInteraction* din) {
    if (din == nullptr || din->surf == nullptr || din->surf->material == nullptr || din->surf->geo == nullptr) return;
    // Parameters 4 to 15 form the contract with the vertex programs, and the loop fills 6 to 9.
    // Renumbering one here means changing the programs too.
    Vertex(4, din->localLightOrigin);
    Vertex(5, din->localViewOrigin);
    for (int i = 0; i < 4; i++) Vertex(6 + i, din->lightProjection[i]);
    Vertex(10, din->bumpMatrix[0]);
    Vertex(11, din->bumpMatrix[1]);
    Vertex(12, din->diffuseMatrix[0]);
    Vertex(13, din->diffuseMatrix[1]);
    Vertex(14, din->specularMatrix[0]);
    Vertex(15, din->specularMatrix[1]);
    // The constants are set outside the recorded lists, which is why the same lists work for
    // interactions of different colours.
    Constant(GL_CONSTANT_COLOR0_NV, din->diffuseColor);
    Constant(GL_CONSTANT_COLOR1_NV, din->specularColor);
    const hxMaterial* material = din->surf->material;
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), true);
    const bool diffuseOnly = r_forceDiffuseOnly.BoolValue();
    hxImage* white = Builtin(&hxImageManager::WhiteImage);
    // Vertex colours force separate diffuse and specular passes, since the combined set-up has no
    // input for them. The mask must be drawn before either colour pass.
    if (din->vertexColor != 0) {
        GL_EnableArrays(GA_COLOR);
        if (!diffuseOnly) BumpLightPass(din, white);
        DiffusePass(din);
        if (!diffuseOnly) SpecularPass(din);
        GL_DisableArrays(GA_COLOR);
    } else {
        // With the array off, the diffuse and specular set-ups still multiply by the primary
        // colour, so white makes that factor 1.
        qgl.qglColor3f(1.0f, 1.0f, 1.0f);
        const int mono = r_useNV20MonoLights.IntegerValue();
        const bool monochrome = din->lightImage != nullptr && din->lightImage->isMonochrome;
        // The mask holds one number per pixel, so the light image fits in it without loss when its
        // channels are equal: (0.6, 0.6, 0.6) becomes 0.6. A value of 2 forces this for any light,
        // 0 turns it off, and other values apply it to images marked monochrome.
        if (mono == 2 || (mono != 0 && monochrome)) {
            if (diffuseOnly) {
                DiffusePass(din);
            } else {
                // The light image rides in the alpha pass, so one colour pass draws both terms.
                BumpLightPass(din, din->lightImage);
                DiffuseSpecularPass(din);
            }
        } else {
            if (!diffuseOnly) BumpLightPass(din, white);
            DiffusePass(din);
            if (!diffuseOnly) SpecularPass(din);
        }
    }
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), false);
}

// Enables both modes for the whole chain and puts the array and texture state back after it. A
// surface that cannot be drawn is skipped without ending the chain.
void RB_NV20_DrawInteractionList(const hxDrawSurf* chain) {
    if (chain == nullptr) return;
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglEnable(GL_REGISTER_COMBINERS_NV);
    backEnd.currentSpace = nullptr;
    for (const hxDrawSurf* surf = chain; surf != nullptr; surf = surf->nextOnLight) {
        const hxTriangleSurface* tri = surf->geo;
        // Skinned meshes have no NV20 programs of their own.
        if (tri == nullptr || tri->meshSource != nullptr || tri->ambientCache == nullptr) continue;
        const bool hacked = RB_EnterSurfaceSpace(surf);
        backEnd.currentSpace = surf->space;
        const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
        // Adds a member's offset to the cache position as an integer, and each array then steps by
        // one whole vertex.
        const auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
        qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, at(offsetof(hxDrawVert, color)));
        qgl.qglVertexAttribPointerARB(11, 3, GL_FLOAT, GL_FALSE, STRIDE, at(offsetof(hxDrawVert, normal)));
        // The two tangents lie one after the other in the vertex, so the second starts one hxVec3
        // after the first.
        qgl.qglVertexAttribPointerARB(10, 3, GL_FLOAT, GL_FALSE, STRIDE,
                                      at(offsetof(hxDrawVert, tangents) + sizeof(hxVec3)));
        qgl.qglVertexAttribPointerARB(9, 3, GL_FLOAT, GL_FALSE, STRIDE, at(offsetof(hxDrawVert, tangents)));
        qgl.qglVertexAttribPointerARB(8, 2, GL_FLOAT, GL_FALSE, STRIDE, at(offsetof(hxDrawVert, texCoords)));
        qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, at(0));
        // The colour array is left out of this set because RB_NV20_T_Interaction enables it just
        // for interactions that use vertex colours.
        GL_SetArrayState(GA_VERTEX | GA_ATTRIB8 | GA_ATTRIB9 | GA_ATTRIB10 | GA_ATTRIB11);
        RB_BuildSurfaceInteractions(surf, RB_NV20_T_Interaction);
        if (hacked) RB_RestoreDepthRange();
    }
    GL_SetArrayState(GA_VERTEX);
    // Counting down clears the upper units the passes used and leaves unit 0 to be selected last,
    // ready for its coordinate array.
    for (int unit = 3; unit >= 1; unit--) {
        GL_SelectTexture(unit);
        RB_BindNullTexture();
    }
    GL_SelectTexture(0);
    GL_EnableArrays(GA_TEXCOORD0);
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglDisable(GL_REGISTER_COMBINERS_NV);
}

void RB_NV20_DrawAllLights() {
    static const hxLightLoopPath nv20{false, true, true, true, false};
    RB_DrawLightLoop(nv20, RB_NV20_DrawInteractionList);
}
