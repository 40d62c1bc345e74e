// The NV10 path's start-up and the path itself: whole surfaces through two register combiners,
// walking the material's bump, diffuse and specular stages in order.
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
#include "renderer/backend/InteractionVectors.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <cstddef>
#include <cstdint>

// Lights a chain of surfaces by building a brightness mask in destination alpha and then adding
// colour scaled by that mask. RB_NV10_DrawAllLights hands the chain drawer to the shared light
// loop. For each surface the drawer moves the light of backEnd.vLight into model space and then
// walks the material stages. A bump stage writes the mask, a diffuse stage adds colour through it,
// and a specular stage first multiplies its highlight into the mask, which uses the mask up. Stage
// order in the material therefore matters, and the helpers share GL state that each pass must put
// back.
extern hxCVar r_forceDiffuseOnly, r_skipBump, r_skipSpecular, r_skipDiffuse;

namespace {

constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));
// Replaces destination alpha and leaves colour and depth untouched, so a new mask does not depend
// on what alpha held before.
constexpr uint32_t ALPHA_PASS = GS_SRC_ONE | GS_DST_ZERO | GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF;
// Adds source colour times destination alpha. Alpha writes are off so that the mask survives for
// further colour passes: source 0.5 through a mask of 0.4 adds 0.2.
constexpr uint32_t COLOR_PASS = GS_SRC_DST_ALPHA | GS_DST_ONE | GS_DEPTHMASK_OFF | GS_ALPHA_OFF;
// The render system's ambient light vector, packed as a colour.
constexpr float AMBIENT_LIGHT_VECTOR[4] = {0.5f, 0.115f, 0.8925f, 1.0f};

hxCommon* Common() { return hxLib::commonService; }

// A null register array or a negative index reads as 1. A stage without a condition register
// therefore counts as switched on, and a missing colour register leaves the product unchanged.
float Reg(const float* regs, int index) { return regs != nullptr && index >= 0 ? regs[index] : 1.0f; }

hxImage* Builtin(hxImage* (hxImageManager::*which)()) {
    return imageManager != nullptr ? (imageManager->*which)() : nullptr;
}

// Leaves the unit selected, which callers rely on for the calls that follow. A null image keeps
// whatever texture the unit had.
void BindOn(int unit, hxImage* image) {
    GL_SelectTexture(unit);
    if (image != nullptr) image->BindTexture();
}

// Generates a coordinate as a*x + b*y + c*z + d from the untransformed vertex, so the plane must
// already be in the surface's model space. Any coordinate other than S or T switches on Q.
void PlaneGen(GLenum coord, const hxPlane& p) {
    const float f[4] = {p.a, p.b, p.c, p.d};
    qgl.qglTexGenf(coord, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    qgl.qglTexGenfv(coord, GL_OBJECT_PLANE, f);
    qgl.qglEnable(coord == GL_S ? GL_TEXTURE_GEN_S : coord == GL_T ? GL_TEXTURE_GEN_T : GL_TEXTURE_GEN_Q);
}

// Acts on the selected unit, so the caller must select the unit that PlaneGen was used on first.
void GenOff() {
    qgl.qglDisable(GL_TEXTURE_GEN_S);
    qgl.qglDisable(GL_TEXTURE_GEN_T);
    qgl.qglDisable(GL_TEXTURE_GEN_Q);
}

void Combiners(int count) { qgl.qglCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, count); }

void Input(GLenum stage, GLenum portion, GLenum variable, GLenum input, GLenum mapping, GLenum usage) {
    qgl.qglCombinerInputNV(stage, portion, variable, input, mapping, usage);
}

// Final output: alpha from `alpha` (its blue for RGB sources), RGB zero.
void FinalAlpha(GLenum alpha, GLenum usage) {
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_A_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_B_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_D_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_G_NV, alpha, GL_UNSIGNED_IDENTITY_NV, usage);
}

// What the passes need to know about one surface and one light, filled once by
// RB_NV10_DrawSurfaceInteractions. The pointers are borrowed for the length of that call. Planes 0
// to 2 give S, T and Q of the light projection, and plane 3 gives S of the falloff image.
struct hxNV10Surface {
    const hxDrawSurf* surf;
    const hxTriangleSurface* tri;
    const hxViewLight* light;
    bool ambient;
    hxPlane planes[4];
    // The light and view origins in the surface's model space, for the cube-map vectors.
    hxVec3 localLightOrigin;
    hxVec3 localViewOrigin;
};

// Leaves the unit selected with S generation on and its coordinate array off. The caller has to
// undo both after drawing, or later passes on that unit would get falloff coordinates.
void FalloffOn(int unit, const hxNV10Surface& s) {
    GL_SelectTexture(unit);
    GL_DisableArrays(GA_TEXCOORD(unit));
    PlaneGen(GL_S, s.planes[3]);
    qgl.qglTexCoord2f(0.0f, 0.5f);
    if (s.light->falloffImage != nullptr) s.light->falloffImage->BindTexture();
}

// Skipping bump swaps in a flat normal map instead of dropping the pass, because the mask is still
// needed by the colour passes.
hxImage* BumpImage(const hxMaterialStage* stage) {
    return r_skipBump.BoolValue() ? Builtin(&hxImageManager::FlatNormalImage) : stage->image;
}

// Fills destination alpha with the mask for the stages after it. An ambient light takes one pass
// with a fixed light vector; other lights take two, first the falloff and then the per-vertex
// light vector. Both ways end with unit 0 selected.
void BumpPasses(const hxNV10Surface& s, const hxMaterialStage* bump) {
    if (s.ambient) {
        GL_State(ALPHA_PASS | backEnd.depthFunc);
        BindOn(0, BumpImage(bump));
        FalloffOn(1, s);
        qgl.qglCombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, AMBIENT_LIGHT_VECTOR);
        Combiners(2);
        // The expand mapping turns a stored component c into 2c - 1, so the constant (0.5, 0.115,
        // 0.8925) enters the dot product as (0, -0.77, 0.785).
        Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV, GL_CONSTANT_COLOR0_NV, GL_EXPAND_NORMAL_NV, GL_RGB);
        Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
        qgl.qglCombinerOutputNV(GL_COMBINER0_NV, GL_RGB, GL_PRIMARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE,
                                GL_NONE, GL_TRUE, GL_FALSE, GL_FALSE);
        // A dot product puts the same value in red, green and blue, so blue can carry it into the
        // alpha portion. The unsigned mapping clamps a negative dot to 0. A dot of 0.5 with a
        // falloff of 0.5 gives a mask of 0.25.
        Input(GL_COMBINER1_NV, GL_ALPHA, GL_VARIABLE_A_NV, GL_PRIMARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_BLUE);
        Input(GL_COMBINER1_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA);
        qgl.qglCombinerOutputNV(GL_COMBINER1_NV, GL_ALPHA, GL_PRIMARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE,
                                GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE);
        FinalAlpha(GL_PRIMARY_COLOR_NV, GL_ALPHA);
        RB_DrawTriangleElements(s.tri);
        GL_SelectTexture(1);
        GenOff();
        RB_BindNullTexture();
        GL_SelectTexture(0);
        return;
    }
    // The falloff alone into destination alpha.
    GL_State(ALPHA_PASS | backEnd.depthFunc);
    // Unit 0 gives up its vertex coordinates for this pass, which is why they are enabled again
    // before the bump map is bound to it.
    FalloffOn(0, s);
    Combiners(1);
    // The final combiner reads the texture directly, so what the one general combiner computes has
    // no effect here.
    FinalAlpha(GL_TEXTURE0_ARB, GL_ALPHA);
    RB_DrawTriangleElements(s.tri);
    GenOff();
    GL_EnableArrays(GA_TEXCOORD0);
    // Then times dot(bump, light vector).
    GL_State(GS_SRC_DST_ALPHA | GS_DST_ZERO | GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF |
             backEnd.depthFunc);
    BindOn(0, BumpImage(bump));
    BindOn(1, Builtin(&hxImageManager::NormalCubeMapImage));
    // Light vectors held in the vertex cache are preferred; otherwise they are computed now from
    // the model-space light origin. Both are three tightly packed floats, hence the stride of 12.
    // BindOn has left unit 1 selected for them.
    if (s.tri->lightCache != nullptr) {
        qgl.qglTexCoordPointer(3, GL_FLOAT, 12, vertexCache.Position(s.tri->lightCache));
    } else {
        RB_ClientTexCoordPointer(3, 12, RB_CreateLightVectors(s.tri, s.localLightOrigin));
    }
    GL_EnableArrays(GA_TEXCOORD(1));
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    qgl.qglCombinerOutputNV(GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE,
                            GL_TRUE, GL_FALSE, GL_FALSE);
    // The unsigned mapping clamps a negative dot to 0, so parts of the surface that face away from
    // the light get an empty mask.
    FinalAlpha(GL_SPARE0_NV, GL_BLUE);
    RB_DrawTriangleElements(s.tri);
    GL_DisableArrays(GA_TEXCOORD(1));
    RB_BindNullTexture();
    GL_SelectTexture(0);
}

// Multiplies a highlight term into the mask that BumpPasses left, so it must run after it with the
// same bump stage. Afterwards alpha no longer holds the plain mask, and a diffuse pass could not
// use it.
void SpecularAlphaPass(const hxNV10Surface& s, const hxMaterialStage* bump) {
    // Source times destination plus destination times source doubles the product: a mask of 0.4
    // and a highlight of 0.25 leave 0.2, not 0.1.
    GL_State(GS_SRC_DST_ALPHA | GS_DST_SRC_ALPHA | GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF |
             backEnd.depthFunc);
    BindOn(0, BumpImage(bump));
    BindOn(1, Builtin(&hxImageManager::NormalCubeMapImage));
    RB_ClientTexCoordPointer(4, 0, RB_CreateHalfAngleVectors(s.tri, s.localLightOrigin, s.localViewOrigin));
    GL_EnableArrays(GA_TEXCOORD(1));
    Combiners(2);
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
    // Subtracting a half and doubling maps x to 2x - 1. The next combiner squares the result and
    // applies the same step again, which sharpens the highlight without a power function: a dot of
    // 0.9 becomes 0.8, then 0.64, then 0.28. Values that go negative are clamped to 0 on the next
    // read.
    qgl.qglCombinerOutputNV(GL_COMBINER0_NV, GL_RGB, GL_PRIMARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV,
                            GL_SCALE_BY_TWO_NV, GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, GL_TRUE, GL_FALSE, GL_FALSE);
    Input(GL_COMBINER1_NV, GL_ALPHA, GL_VARIABLE_A_NV, GL_PRIMARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_BLUE);
    Input(GL_COMBINER1_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_BLUE);
    qgl.qglCombinerOutputNV(GL_COMBINER1_NV, GL_ALPHA, GL_PRIMARY_COLOR_NV, GL_DISCARD_NV, GL_DISCARD_NV,
                            GL_SCALE_BY_TWO_NV, GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, GL_FALSE, GL_FALSE, GL_FALSE);
    FinalAlpha(GL_PRIMARY_COLOR_NV, GL_ALPHA);
    RB_DrawTriangleElements(s.tri);
    GL_DisableArrays(GA_TEXCOORD(1));
    RB_BindNullTexture();
    GL_SelectTexture(0);
}

// Colour += stage texture x projected light x stage and light colours, per light stage.
void ColorPass(const hxNV10Surface& s, const hxMaterialStage* stage, bool diffuse) {
    GL_State(COLOR_PASS | backEnd.depthFunc);
    // A skipped term still draws, with a black texture that adds nothing. Specular stages are
    // already dropped by the caller when r_skipSpecular is set, so this matters for diffuse.
    const bool skip = diffuse ? r_skipDiffuse.BoolValue() : r_skipSpecular.BoolValue();
    const float* surfRegs = s.surf->shaderRegisters;
    GL_SelectTexture(0);
    // The stage's own texturing (cinematic frame, cube coordinates, texture matrix) on unit 0.
    if (skip) BindOn(0, Builtin(&hxImageManager::BlackImage));
    else RB_PrepareStageTexturing(stage, s.surf, surfRegs);
    GL_SelectTexture(1);
    GL_DisableArrays(GA_TEXCOORD(1));
    // S, T and Q come from the light projection planes, and the texture lookup divides S and T by
    // Q, which projects the light image onto the surface.
    PlaneGen(GL_S, s.planes[0]);
    PlaneGen(GL_T, s.planes[1]);
    PlaneGen(GL_Q, s.planes[2]);
    GL_SelectTexture(0);
    Combiners(1);
    // A vertexColor of 2 uses one minus the vertex colour, so 0.25 modulates by 0.75. Other
    // nonzero values use the colour as it is, and 0 feeds an inverted zero, a constant 1.
    const GLenum mapping = stage->vertexColor == 2 ? GL_UNSIGNED_INVERT_NV : GL_UNSIGNED_IDENTITY_NV;
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV, GL_TEXTURE0_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    if (stage->vertexColor != 0) {
        GL_EnableArrays(GA_COLOR);
        Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, mapping, GL_RGB);
    } else {
        Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_RGB);
    }
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_C_NV, GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    Input(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_D_NV, GL_CONSTANT_COLOR1_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    // One combiner yields two products: texture times vertex colour in SPARE0 and light image
    // times constant 1 in SPARE1. The final combiner computes A*B + (1-A)*C + D, and with C and D
    // at zero it multiplies the two.
    qgl.qglCombinerOutputNV(GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_SPARE1_NV, GL_DISCARD_NV, GL_NONE, GL_NONE,
                            GL_FALSE, GL_FALSE, GL_FALSE);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_A_NV, GL_SPARE1_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_B_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_D_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.qglFinalCombinerInputNV(GL_VARIABLE_G_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA);

    const hxMaterial* lightShader = s.light->lightShader;
    const float* lightRegs = s.light->shaderRegisters;
    for (int i = 0; i < lightShader->GetNumStages(); i++) {
        const hxMaterialStage* lightStage = lightShader->GetStage(i);
        if (Reg(lightRegs, lightStage->conditionRegister) == 0.0f) continue;
        float colour[4];
        for (int k = 0; k < 3; k++) {
            // With a light register of 0.5, a surface register of 0.8 and a light scale of 2, the
            // component becomes 0.8.
            colour[k] = Reg(lightRegs, lightStage->colorRegisters[k]) * Reg(surfRegs, stage->colorRegisters[k]) *
                        backEnd.lightScale;
        }
        colour[3] = 1.0f;
        // The blend is additive, so a black product cannot change the picture and the draw is
        // saved.
        if (colour[0] == 0.0f && colour[1] == 0.0f && colour[2] == 0.0f) continue;
        qgl.qglCombinerParameterfvNV(GL_CONSTANT_COLOR1_NV, colour);
        GL_SelectTexture(1);
        RB_BindStageImage(lightStage, lightRegs);
        GL_SelectTexture(0);
        RB_DrawTriangleElements(s.tri);
    }
    if (stage->vertexColor != 0) GL_DisableArrays(GA_COLOR);
    // Generation must go off on unit 1, where it was set up, before unit 0 is selected again.
    GL_SelectTexture(1);
    GenOff();
    RB_BindNullTexture();
    GL_SelectTexture(0);
    // Pairs with RB_PrepareStageTexturing, which did not run when the stage was skipped.
    if (!skip) RB_FinishStageTexturing(stage, s.surf);
}

}  // namespace

void R_NV10_Init() { glConfig.allowNV10Path = glConfig.registerCombinersAvailable; }

// Draws one surface for the light in backEnd.vLight. The null checks come before any state is
// changed, so an early return has nothing to restore.
void RB_NV10_DrawSurfaceInteractions(const hxDrawSurf* surf) {
    const hxViewLight* light = backEnd.vLight;
    const hxTriangleSurface* tri = surf->geo;
    const hxMaterial* material = surf->material;
    if (light == nullptr || light->lightShader == nullptr || tri == nullptr || material == nullptr) return;
    if (tri->ambientCache == nullptr) return;
    hxNV10Surface s{surf, tri, light, light->lightShader->IsAmbientLight(), {}, {}, {}};
    // A surface without a space of its own is placed with the world's matrix.
    const float* model = surf->space != nullptr ? surf->space->modelMatrix : backEnd.viewDef->worldSpace.modelMatrix;
    for (int i = 0; i < 4; i++) R_WorldPlaneToModel(model, light->lightProject[i], s.planes[i]);
    R_WorldPointToModel(model, light->globalLightOrigin, s.localLightOrigin);
    R_WorldPointToModel(model, backEnd.viewDef->renderView.viewOrigin, s.localViewOrigin);
    // The result is kept so that the depth range is restored at the end just for surfaces that ask
    // for it.
    const bool hacked = RB_EnterSurfaceSpace(surf);
    backEnd.currentSpace = surf->space;
    const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
    qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, reinterpret_cast<const void*>(base));
    qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, reinterpret_cast<const void*>(base + offsetof(hxDrawVert, texCoords)));
    qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, reinterpret_cast<const void*>(base + offsetof(hxDrawVert, color)));
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), true);

    const float* regs = surf->shaderRegisters;
    const bool diffuseOnly = r_forceDiffuseOnly.BoolValue();
    // The bump stage whose mask is still in destination alpha, or null when there is none or a
    // specular stage has used it up.
    const hxMaterialStage* bumpStage = nullptr;
    for (int i = 0; i < material->GetNumStages(); i++) {
        const hxMaterialStage* stage = material->GetStage(i);
        if (stage->lighting == SL_AMBIENT || Reg(regs, stage->conditionRegister) == 0.0f) continue;
        if (diffuseOnly && stage->lighting != SL_DIFFUSE) continue;
        switch (stage->lighting) {
            case SL_BUMP:
                if (stage->vertexColor != 0) {
                    Common()->Printf("shader %s: vertexColor on a bump stage\n", material->GetName());
                }
                bumpStage = stage;
                BumpPasses(s, stage);
                break;
            case SL_SPECULAR:
                // Breaking here leaves bumpStage set, so a diffuse stage that follows can still
                // use the untouched mask.
                if (r_skipSpecular.BoolValue() || s.ambient) break;
                if (bumpStage == nullptr) {
                    Common()->Printf("shader %s: specular stage without a preceeding bumpmap stage\n",
                                     material->GetName());
                    break;
                }
                SpecularAlphaPass(s, bumpStage);
                // The mask is spent. A material ordered bump, diffuse, specular draws both terms;
                // with bump, specular, diffuse the diffuse stage is reported and dropped unless
                // another bump stage comes between.
                bumpStage = nullptr;
                ColorPass(s, stage, false);
                break;
            case SL_DIFFUSE:
                // Diffuse-only mode skips bump stages, so a missing one is no error there. The
                // stage leaves the mask alone, and several diffuse stages may share one bump
                // stage.
                if (bumpStage == nullptr && !diffuseOnly) {
                    Common()->Printf("shader %s: diffuse stage without a preceeding bumpmap stage\n",
                                     material->GetName());
                    break;
                }
                ColorPass(s, stage, true);
                break;
            default:
                break;
        }
    }
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), false);
    if (hacked) RB_RestoreDepthRange();
}

// Register combiners are on just for this chain, so code after it gets ordinary texturing back.
void RB_NV10_DrawInteractionList(const hxDrawSurf* chain) {
    if (chain == nullptr) return;
    qgl.qglEnable(GL_REGISTER_COMBINERS_NV);
    backEnd.currentSpace = nullptr;
    for (const hxDrawSurf* surf = chain; surf != nullptr; surf = surf->nextOnLight) {
        RB_NV10_DrawSurfaceInteractions(surf);
    }
    qgl.qglDisable(GL_REGISTER_COMBINERS_NV);
}

void RB_NV10_DrawAllLights() {
    static const hxLightLoopPath nv10{true, false, false, false, false};
    RB_DrawLightLoop(nv10, RB_NV10_DrawInteractionList);
}
