// The R200 path: one pass per interaction through the ATI fragment shader FPROG_FAST_PATH on
// six texture units, with the interaction vertex program giving its coordinate sets.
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
#include <cstring>

// Draws light interactions on cards with ATI fragment shaders, adding each one to the frame.
// R200_Init checks the extensions, builds the shader and only then allows the path.
// RB_R200_DrawAllLights hands the list function to the light loop; that function sets state,
// programs and vertex arrays for a chain, and each surface's interactions come back through
// RB_R200_T_Interaction. An interaction whose two maps need different coordinates is split there,
// and DrawOne loads rows, images and constants and draws. Shader registers, image units and
// coordinate sets depend on each other, so a change to one must be carried through to the rest.
extern hxCVar image_useNormalCompression;

namespace {

constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));
constexpr GLuint R200_VERTEX_PROGRAM = 4;

hxCommon* Common() { return hxLib::commonService; }

// The accessor comes as a member pointer so that it is called only once the image manager is known
// to exist. Without a manager the result is null, which BindOn accepts.
hxImage* Builtin(hxImage* (hxImageManager::*which)()) {
    return imageManager != nullptr ? (imageManager->*which)() : nullptr;
}

void BindOn(int unit, hxImage* image) {
    // The unit is selected even for a null image, which keeps whatever texture the unit had, so
    // the last unit named is the current one afterwards.
    GL_SelectTexture(unit);
    if (image != nullptr) image->BindTexture();
}

void Env(int index, const hxVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(index), f);
}

void ShaderConstant(GLuint which, const hxVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    qgl.qglSetFragmentShaderConstantATI(which, f);
}

void ColorOp1(GLenum op, GLuint dst, GLuint dstMask, GLuint arg, GLuint argRep, GLuint argMod) {
    qgl.qglColorFragmentOp1ATI(op, dst, dstMask, GL_NONE, arg, argRep, argMod);
}
void ColorOp2(GLenum op, GLuint dst, GLuint dstMod, GLuint a, GLuint aMod, GLuint b, GLuint bMod) {
    qgl.qglColorFragmentOp2ATI(op, dst, GL_NONE, dstMod, a, GL_NONE, aMod, b, GL_NONE, bMod);
}

// Builds shader 255; the steps follow the register plan of the two passes.
void BuildFastPathShader() {
    // Bias takes away 0.5 and 2X then doubles, which turns a stored 0 to 1 value into a signed -1
    // to 1 one: 0.75 becomes 0.5, and 0.5 becomes 0.
    constexpr GLuint expand = GL_2X_BIT_ATI | GL_BIAS_BIT_ATI;
    qgl.qglBindFragmentShaderATI(FPROG_FAST_PATH);
    qgl.qglBeginFragmentShaderATI();
    // Pass 1: projected light x falloff x the diffuse dot product.
    qgl.qglSampleMapATI(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STQ_DQ_ATI);
    // The destination register also names the texture unit whose image is read; the second
    // argument is only the coordinate set. Register 4 below thus reads the bump image of unit 4
    // with coordinate set 2, which is why DrawOne's unit numbers follow the registers.
    qgl.qglSampleMapATI(GL_REG_1_ATI, GL_TEXTURE1_ARB, GL_SWIZZLE_STR_ATI);
    qgl.qglSampleMapATI(GL_REG_4_ATI, GL_TEXTURE2_ARB, GL_SWIZZLE_STR_ATI);
    qgl.qglSampleMapATI(GL_REG_5_ATI, GL_TEXTURE5_ARB, GL_SWIZZLE_STR_ATI);
    // In this mode the sample's alpha holds the component the dot products expect in red, so it is
    // moved there before register 4 is first used.
    if (image_useNormalCompression.IntegerValue() == 2) {
        ColorOp1(GL_MOV_ATI, GL_REG_4_ATI, GL_RED_BIT_ATI, GL_REG_4_ATI, GL_ALPHA, GL_NONE);
    }
    ColorOp2(GL_MUL_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_REG_1_ATI, GL_NONE);
    // The clamp holds the product at 0 for a normal turned away from the light.
    ColorOp2(GL_DOT3_ATI, GL_REG_1_ATI, GL_SATURATE_BIT_ATI, GL_REG_4_ATI, expand, GL_REG_5_ATI, expand);
    ColorOp2(GL_MUL_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_REG_1_ATI, GL_NONE);
    // Pass 2: the specular power, the surface colours and the vertex colour.
    qgl.qglPassTexCoordATI(GL_REG_0_ATI, GL_REG_0_ATI, GL_SWIZZLE_STR_ATI);
    qgl.qglSampleMapATI(GL_REG_2_ATI, GL_TEXTURE3_ARB, GL_SWIZZLE_STR_ATI);
    qgl.qglSampleMapATI(GL_REG_3_ATI, GL_TEXTURE3_ARB, GL_SWIZZLE_STR_ATI);
    // Carries the bump normal over from the first pass instead of sampling it again. It is still
    // in its stored 0 to 1 form, so the specular dot product expands it once more.
    qgl.qglPassTexCoordATI(GL_REG_4_ATI, GL_REG_4_ATI, GL_SWIZZLE_STR_ATI);
    // Register 5 is loaded anew from the same unit 5 image, now with coordinate set 4, for the
    // specular dot product.
    qgl.qglSampleMapATI(GL_REG_5_ATI, GL_TEXTURE4_ARB, GL_SWIZZLE_STR_ATI);
    ColorOp2(GL_DOT3_ATI, GL_REG_1_ATI, GL_SATURATE_BIT_ATI, GL_REG_4_ATI, expand, GL_REG_5_ATI, expand);
    // Set between begin and end, this constant belongs to the shader itself. Constants 0 and 1 are
    // set outside it by DrawOne and change with the interaction.
    ShaderConstant(GL_CON_5_ATI, hxVec4(0.75f, 0.75f, 0.75f, 0.75f));
    // Approximates a specular power: subtract 0.75, times 4, clamp, then square. A dot product of
    // 0.9 gives 0.6, then 0.36, and the 2X step makes it 0.72 times the specular map; 0.75 or less
    // gives no highlight.
    ColorOp2(GL_SUB_ATI, GL_REG_1_ATI, GL_4X_BIT_ATI | GL_SATURATE_BIT_ATI, GL_REG_1_ATI, GL_NONE, GL_CON_5_ATI,
             GL_NONE);
    ColorOp2(GL_MUL_ATI, GL_REG_1_ATI, GL_SATURATE_BIT_ATI, GL_REG_1_ATI, GL_NONE, GL_REG_1_ATI, GL_NONE);
    ColorOp2(GL_MUL_ATI, GL_REG_1_ATI, GL_2X_BIT_ATI | GL_SATURATE_BIT_ATI, GL_REG_1_ATI, GL_NONE, GL_REG_3_ATI,
             GL_NONE);
    ColorOp2(GL_MUL_ATI, GL_REG_2_ATI, GL_SATURATE_BIT_ATI, GL_REG_2_ATI, GL_NONE, GL_CON_0_ATI, GL_NONE);
    // Register 2 already holds diffuse map times diffuse colour. Adding highlight times specular
    // colour here lets the light product in register 0 scale both terms with one multiply.
    qgl.qglColorFragmentOp3ATI(GL_MAD_ATI, GL_REG_2_ATI, GL_NONE, GL_SATURATE_BIT_ATI, GL_REG_1_ATI, GL_NONE, GL_NONE,
                               GL_CON_1_ATI, GL_NONE, GL_NONE, GL_REG_2_ATI, GL_NONE, GL_NONE);
    ColorOp2(GL_MUL_ATI, GL_REG_0_ATI, GL_SATURATE_BIT_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_2_ATI, GL_NONE);
    ColorOp2(GL_MUL_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_PRIMARY_COLOR_ARB, GL_NONE);
    qgl.qglAlphaFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE);
    qgl.qglEndFragmentShaderATI();
}

bool SameMatrices(const hxDrawInteraction* din) {
    return std::memcmp(din->diffuseMatrix, din->specularMatrix, sizeof(din->diffuseMatrix)) == 0;
}

void DrawOne(const hxDrawInteraction* din) {
    Env(4, din->localLightOrigin);
    Env(5, din->localViewOrigin);
    for (int i = 0; i < 4; i++) Env(6 + i, din->lightProjection[i]);
    Env(10, din->bumpMatrix[0]);
    Env(11, din->bumpMatrix[1]);
    Env(12, din->diffuseMatrix[0]);
    Env(13, din->diffuseMatrix[1]);
    // The shader reads diffuse and specular through one coordinate set.
    Env(14, din->diffuseMatrix[0]);
    Env(15, din->diffuseMatrix[1]);
    static const hxVec4 colourModes[3] = {hxVec4(0, 1, 0, 0), hxVec4(1, 0, 0, 0), hxVec4(-1, 1, 0, 0)};
    // A mode outside 0 to 2 falls back to entry 0, so a vertexColor of 3 sends (0, 1, 0, 0).
    const int mode = din->vertexColor >= 0 && din->vertexColor <= 2 ? din->vertexColor : 0;
    Env(16, colourModes[mode]);

    const hxViewLight* light = backEnd.vLight;
    const bool ambient = light != nullptr && light->lightShader != nullptr && light->lightShader->IsAmbientLight();
    // An ambient light swaps the cube map for the ambient normal image. Binding runs from unit 5
    // down to 0 so that unit 0 is the selected one when the triangles are drawn.
    BindOn(5, ambient ? Builtin(&hxImageManager::AmbientNormalImage) : Builtin(&hxImageManager::NormalCubeMapImage));
    BindOn(4, din->bumpImage);
    BindOn(3, din->specularImage);
    BindOn(2, din->diffuseImage);
    BindOn(1, din->lightFalloffImage);
    BindOn(0, din->lightImage);
    ShaderConstant(GL_CON_0_ATI, din->diffuseColor);
    ShaderConstant(GL_CON_1_ATI, din->specularColor);
    // The colour pointer was set for this surface by RB_R200_DrawInteractionList, so only the
    // array needs switching on.
    if (din->vertexColor != 0) GL_EnableArrays(GA_COLOR);
    RB_DrawTriangleElements(din->surf->geo);
    if (din->vertexColor != 0) {
        GL_DisableArrays(GA_COLOR);
        // GL leaves the current colour undefined after a draw with the colour array on, so white
        // is set again for later interactions that draw without it.
        qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

}  // namespace

void R200_Init() {
    hxGLConfig& c = glConfig;
    // Cleared first and set only on the last line, so the early return leaves the path off.
    c.allowR200Path = false;
    Common()->Printf("----------------- R200_Init -----------------\n");
    if (!c.atiFragmentShaderAvailable || !c.ARBVertexProgramAvailable || !c.ARBVertexBufferObjectAvailable) {
        Common()->Printf("Not available.\n");
        return;
    }
    GL_CheckErrors();
    static const struct {
        GLenum name;
        const char* format;
    } limits[8] = {
        {GL_NUM_FRAGMENT_REGISTERS_ATI, "GL_NUM_FRAGMENT_REGISTERS_ATI: %i\n"},
        {GL_NUM_FRAGMENT_CONSTANTS_ATI, "GL_NUM_FRAGMENT_CONSTANTS_ATI: %i\n"},
        {GL_NUM_PASSES_ATI, "GL_NUM_PASSES_ATI: %i\n"},
        {GL_NUM_INSTRUCTIONS_PER_PASS_ATI, "GL_NUM_INSTRUCTIONS_PER_PASS_ATI: %i\n"},
        {GL_NUM_INSTRUCTIONS_TOTAL_ATI, "GL_NUM_INSTRUCTIONS_TOTAL_ATI: %i\n"},
        {GL_COLOR_ALPHA_PAIRING_ATI, "GL_COLOR_ALPHA_PAIRING_ATI: %i\n"},
        {GL_NUM_LOOPBACK_COMPONENTS_ATI, "GL_NUM_LOOPBACK_COMPONENTS_ATI: %i\n"},
        {GL_NUM_INPUT_INTERPOLATOR_COMPONENTS_ATI, "GL_NUM_INPUT_INTERPOLATOR_COMPONENTS_ATI: %i\n"},
    };
    // The limits are only printed; none of them decides whether the path is allowed.
    for (const auto& limit : limits) {
        GLint value = 0;
        qgl.qglGetIntegerv(limit.name, &value);
        Common()->Printf(limit.format, value);
    }
    Common()->Printf("FPROG_FAST_PATH\n");
    BuildFastPathShader();
    Common()->Printf("---------------------\n");
    c.allowR200Path = true;
}

void RB_R200_T_Interaction(const hxDrawInteraction* din) {
    if (din == nullptr || din->surf == nullptr || din->surf->material == nullptr || din->surf->geo == nullptr) return;
    const hxMaterial* material = din->surf->material;
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), true);
    hxImage* black = Builtin(&hxImageManager::BlackImage);
    if (din->diffuseImage != black && din->specularImage != black && !SameMatrices(din)) {
        // One coordinate set serves both maps: each term gets a pass of its own.
        hxDrawInteraction specularOnly = *din;
        // DrawOne sends diffuseMatrix for both terms, so the specular rows must be moved into it
        // for this pass. The black diffuse map then leaves the specular term alone.
        specularOnly.diffuseImage = black;
        specularOnly.diffuseMatrix[0] = din->specularMatrix[0];
        specularOnly.diffuseMatrix[1] = din->specularMatrix[1];
        DrawOne(&specularOnly);
        hxDrawInteraction diffuseOnly = *din;
        // With additive blending the two passes sum to the light times diffuse plus specular, as a
        // single pass would give.
        diffuseOnly.specularImage = black;
        DrawOne(&diffuseOnly);
    } else {
        DrawOne(din);
    }
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), false);
}

void RB_R200_DrawInteractionList(const hxDrawSurf* chain) {
    if (chain == nullptr) return;
    // The first surface's material picks the depth test for the whole chain, so translucent and
    // other surfaces must not share one.
    const bool translucent =
        chain->material != nullptr && chain->material->GetCoverage() == hxMaterial::MC_TRANSLUCENT;
    GL_State(GS_SRC_ONE | GS_DST_ONE | GS_DEPTHMASK_OFF | (translucent ? 0u : static_cast<uint32_t>(GS_DEPTHFUNC_EQUAL)));
    qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, R200_VERTEX_PROGRAM);
    qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglBindFragmentShaderATI(FPROG_FAST_PATH);
    qgl.qglEnable(GL_FRAGMENT_SHADER_ATI);
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (int unit = 1; unit <= 3; unit++) {
        GL_SelectTexture(unit);
        GL_EnableArrays(GA_TEXCOORD(unit));
    }
    backEnd.currentSpace = nullptr;
    for (const hxDrawSurf* surf = chain; surf != nullptr; surf = surf->nextOnLight) {
        const hxTriangleSurface* tri = surf->geo;
        // Surfaces with a meshSource keep their vertexes in the mesh's own buffers, so the cache
        // pointers set below do not fit them.
        if (tri == nullptr || tri->meshSource != nullptr || tri->ambientCache == nullptr) continue;
        const bool hacked = RB_EnterSurfaceSpace(surf);
        backEnd.currentSpace = surf->space;
        const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
        const auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
        qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, at(offsetof(hxDrawVert, color)));
        GL_SelectTexture(3);
        qgl.qglTexCoordPointer(3, GL_FLOAT, STRIDE, at(offsetof(hxDrawVert, normal)));
        GL_SelectTexture(2);
        // The second tangent vector lies one hxVec3 into the tangents array. Units 1, 2 and 3 thus
        // carry first tangent, second tangent and normal, and unit 0 comes last so that it stays
        // selected.
        qgl.qglTexCoordPointer(3, GL_FLOAT, STRIDE, at(offsetof(hxDrawVert, tangents) + sizeof(hxVec3)));
        GL_SelectTexture(1);
        qgl.qglTexCoordPointer(3, GL_FLOAT, STRIDE, at(offsetof(hxDrawVert, tangents)));
        GL_SelectTexture(0);
        qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, at(offsetof(hxDrawVert, texCoords)));
        qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, at(0));
        RB_BuildSurfaceInteractions(surf, RB_R200_T_Interaction);
        if (hacked) RB_RestoreDepthRange();
    }
    // Units 4 and 5 had images but no coordinate array from this function; units 1 to 3 had both.
    // Unit 0 keeps its image and is selected again below.
    for (int unit = 5; unit >= 1; unit--) {
        GL_SelectTexture(unit);
        RB_BindNullTexture();
        GL_DisableArrays(GA_TEXCOORD(unit));
    }
    GL_SelectTexture(0);
    qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    qgl.qglDisable(GL_FRAGMENT_SHADER_ATI);
}

void RB_R200_DrawAllLights() {
    static const hxLightLoopPath r200{true, false, true, false, false};
    RB_DrawLightLoop(r200, RB_R200_DrawInteractionList);
}
