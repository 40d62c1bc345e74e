// The post-process special effects: creating them over their off-screen targets and materials,
// the fill passes a post-process command runs, the blur step at a 2D view and the light sprites
// after a 3D view's depth fill.
#include "renderer/backend/PostProcess.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/RenderTarget.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewDef.h"
#include "sys/QGL.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

// Draws two screen effects, a depth blur and light sprites, from effect objects held in these
// globals. Creation makes an effect's targets and registers or leaves its global null, and the
// later stages test for that. RB_PostProcessCommand fills each effect's depth target from the
// surfaces of a view, and RB_PostProcessSteps samples those targets while drawing to the window,
// so a fill has to come before the step that uses it. Both switch targets or states behind the
// renderer's caches, so they finish by resetting the cached texture state.
hxDepthBlurEffect* depthBlurEffect = nullptr;
hxLightSpriteEffect* lightSpriteEffect = nullptr;
const hxMaterial* lightSpriteMaterial = nullptr;

namespace {

constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));
constexpr std::align_val_t REGISTER_ALIGNMENT{16};

hxCommon* Common() { return hxLib::commonService; }

// Reported once per fill, as a fill walks every surface of the view.
bool reportedNoCache = false;

// At least one float is allotted even for a missing material, so null means only that memory ran
// out. The block must go back through FreeRegisters, because aligned new needs the matching
// aligned delete. Zeroing gives defined values to anything read before the first evaluation.
float* AllocRegisters(const hxMaterial* material) {
    const int n = material != nullptr && material->GetNumRegisters() > 0 ? material->GetNumRegisters() : 1;
    auto* registers = static_cast<float*>(::operator new[](static_cast<size_t>(n) * sizeof(float), REGISTER_ALIGNMENT,
                                                           std::nothrow));
    if (registers != nullptr) std::memset(registers, 0, static_cast<size_t>(n) * sizeof(float));
    return registers;
}

void FreeRegisters(float* registers) {
    if (registers != nullptr) ::operator delete[](registers, REGISTER_ALIGNMENT);
}

// The pbuffer image of that name at that size; null when its target cannot be made, which
// leaves the effect uncreated rather than failing at its first fill.
hxPBufferImage* CreateEffectTarget(const char* name, int size) {
    if (imageManager == nullptr) return nullptr;
    hxPBufferImage* image = imageManager->AllocPBufferImage(name);
    if (image == nullptr || image->pbuffer == nullptr) return nullptr;
    image->referencedThisLevel = true;
    image->textureType = TT_2D;
    image->uploadWidth = size;
    image->uploadHeight = size;
    if (!image->pbuffer->Create(size, size, 32, 8, 8, 8, 8, 24, 0,
                                PBUFFER_DEPTH_STENCIL | PBUFFER_TEXTURE_2D_MIPMAPS)) {
        return nullptr;
    }
    image->pbuffer->InitState();
    return image;
}

const hxMaterial* FindEffectMaterial(const char* name) {
    return declManager != nullptr ? declManager->FindMaterial(name) : nullptr;
}

// The GLSL stage of a material stage, or null when the material lacks it.
wzGLSLShaderStage* GLSLStageOf(const hxMaterial* material, int stage) {
    // A stage number past the end gives null, and so does a stage without a GLSL program, because
    // dynamic_cast passes null through. Callers then drop the whole pass.
    if (material == nullptr || stage >= material->GetNumStages()) return nullptr;
    return dynamic_cast<wzGLSLShaderStage*>(material->GetStage(stage)->newShaderStage);
}

void BindImage(hxImage* (hxImageManager::*which)()) {
    if (imageManager == nullptr) return;
    if (hxImage* image = (imageManager->*which)(); image != nullptr) image->BindTexture();
}

// The 2D space's full-screen quad, flipped in t so the targets read upright.
void FullScreenQuad() {
    qgl.qglBegin(GL_QUADS);
    qgl.qglTexCoord2f(0.0f, 1.0f);
    qgl.qglVertex2f(0.0f, 0.0f);
    qgl.qglTexCoord2f(1.0f, 1.0f);
    qgl.qglVertex2f(640.0f, 0.0f);
    qgl.qglTexCoord2f(1.0f, 0.0f);
    qgl.qglVertex2f(640.0f, 480.0f);
    qgl.qglTexCoord2f(0.0f, 0.0f);
    qgl.qglVertex2f(0.0f, 480.0f);
    qgl.qglEnd();
}

// After drawing into a target: every unit's texturing off and its cached bindings unknown, as
// the target's texture was bound behind the cache's back.
void ResetTextureUnits() {
    backEnd.glState.forceState = 1;
    GL_SelectTexture(1);
    GL_SelectTexture(0);
    for (int unit = 0; unit < MAX_CACHED_TEXTURE_UNITS; unit++) {
        GL_SelectTexture(unit);
        qgl.qglDisable(GL_TEXTURE_CUBE_MAP);
        qgl.qglDisable(GL_TEXTURE_3D);
        qgl.qglDisable(GL_TEXTURE_2D);
        hxTextureUnitState& state = backEnd.glState.units[unit];
        // The cache entries are spoiled before the white image is bound, since a matching entry
        // could let that bind be skipped. -1 is no texture number, so it matches none.
        state.current2DMap = state.current3DMap = state.currentCubeMap = -1;
        state.textureType = TT_DISABLED;
        BindImage(&hxImageManager::WhiteImage);
    }
}

void BeginTargetFill(hxPBufferImage* target) {
    target->pbuffer->MakeCurrent(0);
    qgl.qglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    qgl.qglClearDepth(1.0);
    qgl.qglDepthRange(0.0, 1.0);
    qgl.qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SetUpFillState(hxPBufferImage* target) {
    qgl.qglViewport(0, 0, target->pbuffer->Width(), target->pbuffer->Height());
    qgl.qglDisable(GL_BLEND);
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    GL_SelectTexture(1);
    GL_SelectTexture(0);
    BindImage(&hxImageManager::DefaultImage);
    BindImage(&hxImageManager::WhiteImage);
    GL_SelectTexture(0);
    GL_EnableArrays(GA_VERTEX | GA_TEXCOORD0);
    GL_State(0);
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglStencilFunc(GL_ALWAYS, 1, 255);
}

float Reg(const float* registers, int index) { return registers != nullptr && index >= 0 ? registers[index] : 1.0f; }

// The surface's own registers win, and the material's constant ones serve otherwise. A null result
// is still usable, as Reg then reads 1 for each index.
const float* RegistersOf(const hxDrawSurf* surf) {
    if (surf->shaderRegisters != nullptr) return surf->shaderRegisters;
    return surf->material != nullptr ? surf->material->ConstantRegisters() : nullptr;
}

// The depth fill into a target; diffuse gives each opaque surface's diffuse image to the
// light-sprite fill program.
void FillDepthTexture(const hxDrawSurf* surf, bool diffuse) {
    const hxTriangleSurface* tri = surf->geo;
    const hxMaterial* shader = surf->material;
    if (tri == nullptr || shader == nullptr) return;
    if (shader->GetNumStages() == 0 || tri->numIndexes == 0 || shader->GetCoverage() == hxMaterial::MC_TRANSLUCENT) {
        return;
    }
    if (tri->ambientCache == nullptr) {
        // Skinned meshes have no ambient cache and are not drawn into the targets.
        if (!reportedNoCache) Common()->Printf("RB_T_FillDepthTexture: !tri->ambientCache\n");
        reportedNoCache = true;
        return;
    }
    const float* regs = RegistersOf(surf);
    bool anyStage = false;
    // A surface whose stages are all switched off by their conditions is not visible and must not
    // leave depth in the target. One non-zero condition is enough to go on.
    for (int i = 0; i < shader->GetNumStages() && !anyStage; i++) {
        anyStage = Reg(regs, shader->GetStage(i)->conditionRegister) != 0.0f;
    }
    if (!anyStage) return;

    GL_MaterialPolygonOffset(shader->GetMaterialFlags(), shader->GetPolygonOffset(), true);
    const bool subview = shader->GetSort() == hxMaterial::SORT_SUBVIEW;
    float c = 0.0f;
    // A subview surface is multiplied with what the target already holds, and its c is then 1 /
    // overBright, 0.5 for an overBright of 2. Other surfaces get a colour of 0. The blend state is
    // put back at the end of the function.
    if (subview) {
        GL_State(GS_SRC_DST_COLOR | GS_DST_ZERO);
        c = 1.0f / backEnd.overBright;
    }
    qgl.qglColor4f(c, c, c, 1.0f);
    // The sum is made on an integer, so it also holds when Position yields an offset into a buffer
    // rather than a real address.
    const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
    qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, reinterpret_cast<const void*>(base));
    qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, reinterpret_cast<const void*>(base + offsetof(hxDrawVert, texCoords)));

    bool drawnPerforated = false;
    if (shader->GetCoverage() == hxMaterial::MC_PERFORATED) {
        qgl.qglEnable(GL_ALPHA_TEST);
        for (int i = 0; i < shader->GetNumStages(); i++) {
            const hxMaterialStage* stage = shader->GetStage(i);
            const bool dynamicSkipped = stage->dynamic == DI_XRAY_RENDER || stage->dynamic == DI_REFRACTION_RENDER;
            if (dynamicSkipped || !stage->hasAlphaTest || Reg(regs, stage->conditionRegister) == 0.0f) continue;
            // Set before the alpha check, so that a perforated surface faded to alpha 0 is left
            // out altogether; with the flag still false it would be drawn solid below. When no
            // alpha-tested stage is active the flag does stay false, and the solid draw takes
            // place.
            drawnPerforated = true;
            const float alpha = Reg(regs, stage->colorRegisters[3]);
            if (alpha <= 0.0f) continue;
            qgl.qglColor4f(c, c, c, alpha);
            // An alphaFunc of 0 falls back to GL_GREATER, which keeps texels above the register's
            // value: with 0.5, an alpha of 0.6 is drawn and one of 0.5 is not.
            const int func = stage->alphaFunc != 0 ? stage->alphaFunc : GL_GREATER;
            qgl.qglAlphaFunc(static_cast<GLenum>(func), Reg(regs, stage->alphaTestRegister));
            if (stage->image != nullptr) stage->image->BindTexture();
            RB_DrawTriangleElements(tri);
        }
        qgl.qglDisable(GL_ALPHA_TEST);
    }
    if (!drawnPerforated) {
        if (diffuse) {
            // The callback gets only a surface, so the program comes from the global material and
            // the registers from the global effect. The first diffuse stage supplies the image,
            // and the program is bound again for each surface because the image changes. Without
            // such a stage the surface is drawn with whatever was bound before.
            const hxMaterialStage* found = nullptr;
            for (int i = 0; i < shader->GetNumStages() && found == nullptr; i++) {
                if (shader->GetStage(i)->lighting == SL_DIFFUSE) found = shader->GetStage(i);
            }
            wzGLSLShaderStage* fill = GLSLStageOf(lightSpriteMaterial, 0);
            if (found != nullptr && fill != nullptr && lightSpriteEffect != nullptr) {
                fill->SetSamplerImage("Image", found->image);
                fill->Bind(lightSpriteEffect->registers, nullptr);
            }
        } else if (imageManager != nullptr && imageManager->WhiteImage() != nullptr) {
            imageManager->WhiteImage()->BindTexture();
        }
        RB_DrawTriangleElements(tri);
    }
    // The early returns all stand above the call that switched the offset on. A return added
    // between the two calls would leave it on for the next surface.
    GL_MaterialPolygonOffset(shader->GetMaterialFlags(), shader->GetPolygonOffset(), false);
    if (subview) GL_State(0);
}

void T_FillDepthTexture(const hxDrawSurf* surf) { FillDepthTexture(surf, false); }
void T_FillDepthTextureDiffuse(const hxDrawSurf* surf) { FillDepthTexture(surf, true); }

// One effect's fill of its depth target with its material's stage 0.
void FillTarget(hxPBufferImage* target, const hxMaterial* material, float* registers, const float* parms,
                bool copyProjection, hxDrawSurfFunction draw) {
    const hxViewDef* view = backEnd.viewDef;
    wzGLSLShaderStage* stage = GLSLStageOf(material, 0);
    // Everything is checked before the target is made current, so a missing target or stage leaves
    // the window's context untouched.
    if (target == nullptr || target->pbuffer == nullptr || !target->pbuffer->Created() || stage == nullptr) return;
    BeginTargetFill(target);
    RB_StartViewDrawing();
    if (copyProjection) {
        std::memcpy(backEnd.projectionMatrix, view->projectionMatrix, sizeof(backEnd.projectionMatrix));
        backEnd.mvpOwner = nullptr;   // a product made with the projection before is stale
    }
    SetUpFillState(target);
    // The registers are evaluated ahead of Bind, which is handed them, so the program starts with
    // this view's values.
    if (material != nullptr && registers != nullptr) {
        material->EvaluateRegisters(registers, parms, view, 0, nullptr);
    }
    reportedNoCache = false;
    stage->Bind(registers, nullptr);
    RB_ForEachDrawSurf(view->drawSurfs, view->numDrawSurfs, draw);
    stage->Unbind();
    // The window's context must be current again before the texture units are reset, since the
    // reset is meant for the context that later drawing uses.
    target->pbuffer->RestoreContext(true);
    ResetTextureUnits();
}

void DepthBlurFill(hxDepthBlurEffect& effect) {
    backEnd.postProcessPending = true;
    FillTarget(effect.depthTarget, effect.material, effect.registers, effect.parms, false, T_FillDepthTexture);
    effect.fills++;
}

void LightSpriteFill(hxLightSpriteEffect& effect) {
    FillTarget(effect.depthTarget, effect.material, effect.registers, effect.parms, true, T_FillDepthTextureDiffuse);
    effect.fills++;
}

// The blur reads the frame so far: the view's rectangle goes into "_currentRender" first, and
// the stage's "FrameScale" constant (when the material has one) maps the quad onto it.
void CopyFrameForBlur(hxDepthBlurEffect& effect, wzGLSLShaderStage* blur) {
    hxImage* current = imageManager != nullptr ? imageManager->CurrentRenderImage() : nullptr;
    if (current == nullptr) return;
    const hxPixelRect& vp = backEnd.viewDef->viewport;
    // The viewport is inclusive, so 0 to 639 gives 640 pixels. When the image is 1024 by 512, a
    // view of 640 by 480 covers 0.625 by 0.9375 of it, and that pair is what FrameScale receives,
    // so the quad reads just the part that was copied.
    const int w = vp.x2 - vp.x1 + 1, h = vp.y2 - vp.y1 + 1;
    RB_CopyFramebufferToImage(*current, tr.viewportOffset[0] + vp.x1, tr.viewportOffset[1] + vp.y1, w, h);
    backEnd.glState.units[backEnd.glState.currentUnit].current2DMap = -1;
    if (current->uploadWidth <= 0 || current->uploadHeight <= 0) return;
    const float scale[2] = {static_cast<float>(w) / static_cast<float>(current->uploadWidth),
                            static_cast<float>(h) / static_cast<float>(current->uploadHeight)};
    blur->SetConstantValues(blur->UniformIndexOf("FrameScale"), effect.registers, scale, 2);
}

void DepthBlurStep(hxDepthBlurEffect& effect, bool hasViewEntities, bool start) {
    if (!start || hasViewEntities) return;
    wzGLSLShaderStage* blur = GLSLStageOf(effect.material, 1);
    wzGLSLShaderStage* compose = GLSLStageOf(effect.material, 2);
    hxPBufferImage* target = effect.blurTarget;
    if (blur == nullptr || compose == nullptr || target == nullptr || !target->pbuffer->Created()) return;
    effect.steps++;
    // The frame is copied while the window is still current; after MakeCurrent the read would come
    // from the blur target itself. Stage 1 then draws that copy into blurTarget, and stage 2
    // blends over the window with the blur and depth targets as its inputs.
    CopyFrameForBlur(effect, blur);
    blur->SetSamplerImage("Frame", imageManager->CurrentRenderImage());
    compose->SetSamplerImage("Blur", effect.blurTarget);
    compose->SetSamplerImage("Depth", effect.depthTarget);

    target->pbuffer->MakeCurrent(0);
    RB_Set2DProjection();
    qgl.qglViewport(0, 0, target->pbuffer->Width(), target->pbuffer->Height());
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    qgl.qglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    qgl.qglClearDepth(1.0);
    qgl.qglDepthRange(0.0, 1.0);
    qgl.qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qgl.qglDisable(GL_BLEND);
    GL_SelectTexture(1);
    GL_SelectTexture(0);
    BindImage(&hxImageManager::DefaultImage);
    BindImage(&hxImageManager::WhiteImage);
    blur->Bind(effect.registers, nullptr);
    FullScreenQuad();
    blur->Unbind();

    // The blur target has to be released before stage 2 samples it and draws to the window. The 2D
    // projection is then set up again for the restored context.
    target->pbuffer->RestoreContext(true);
    RB_Set2DProjection();
    qgl.qglBlendFunc(GL_ONE, GL_ZERO);
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    compose->Bind(effect.registers, nullptr);
    qgl.qglEnable(GL_BLEND);
    qgl.qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    FullScreenQuad();
    compose->Unbind();
    ResetTextureUnits();
}

void RestoreEffect3D() {
    const hxViewDef* view = backEnd.viewDef;
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadMatrixf(view->projectionMatrix);
    qgl.qglMatrixMode(GL_MODELVIEW);
    qgl.qglLoadIdentity();
    // The modelview matrix is now the identity and belongs to no surface, so the remembered space
    // is dropped and the next surface has to load its own.
    backEnd.currentSpace = nullptr;
    const int offsetX = tr.viewportOffset[0];
    const int offsetY = tr.viewportOffset[1];
    const hxPixelRect& viewport = view->viewport;
    const hxPixelRect& scissor = view->scissor;
    qgl.qglViewport(offsetX + viewport.x1, offsetY + viewport.y1, viewport.x2 + 1 - viewport.x1,
                    viewport.y2 + 1 - viewport.y1);
    // The scissor is relative to the viewport, which is itself relative to the window offset. With
    // offset 0, a viewport starting at 100 and a scissor from 10 to 109, the box begins at 110 and
    // is 100 pixels wide.
    qgl.qglScissor(offsetX + viewport.x1 + scissor.x1, offsetY + viewport.y1 + scissor.y1,
                   scissor.x2 + 1 - scissor.x1, scissor.y2 + 1 - scissor.y1);
    backEnd.currentScissor = scissor;
    GL_State(GS_DEPTHFUNC_ALWAYS);
    if (view->numViewEntitys > 0 || view->viewEntitys != nullptr) {
        qgl.qglEnable(GL_DEPTH_TEST);
        qgl.qglEnable(GL_STENCIL_TEST);
    } else {
        qgl.qglDisable(GL_DEPTH_TEST);
        qgl.qglDisable(GL_STENCIL_TEST);
    }
    // -1 is no culling mode, so the call below cannot take the wanted mode for one already set.
    backEnd.glState.faceCulling = -1;
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

void LightSpriteStep(hxLightSpriteEffect& effect, bool hasViewEntities, bool start) {
    if (start) return;
    // The stage and the indexes of its constants are looked up at each step and kept in the
    // effect, because RB_DrawLightSprite reads them from there. This has to happen before the
    // first sprite is drawn.
    effect.stage = GLSLStageOf(effect.material, 1);
    if (effect.stage == nullptr) return;
    effect.lightLocIndex = effect.stage->UniformIndexOf("LightLoc");
    effect.lightColorIndex = effect.stage->UniformIndexOf("LightColor");
    effect.lightSizeIndex = effect.stage->UniformIndexOf("LightSize");
    effect.lightMinDistanceIndex = effect.stage->UniformIndexOf("LightMinDistance");
    effect.stage->SetSamplerImage("Depth", effect.depthTarget);
    RB_Set2DProjection();
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Sprites are added onto the picture, so overlapping ones need no sorting. The depth test lets
    // everything through, and the program gets the depth target as a sampler instead.
    GL_State(GS_SRC_ONE | GS_DST_ONE | GS_DEPTHFUNC_ALWAYS);
    const bool skip = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("r_skipLightSprites");
    if (hasViewEntities && !skip) {
        effect.stage->Bind(effect.registers, nullptr);
        RB_DrawLightSprite(effect, hxVec3(0.0f, 0.0f, 0.0f), 200.0f, hxVec3(1.0f, 1.0f, 0.0f));
        for (int i = 0; i < effect.lightCount; i++) {
            const hxVec3 origin(effect.lightOrigin[i][0], effect.lightOrigin[i][1], effect.lightOrigin[i][2]);
            const hxVec3 colour(effect.lightColor[i][0], effect.lightColor[i][1], effect.lightColor[i][2]);
            RB_DrawLightSprite(effect, origin, effect.lightSize[i], colour);
        }
        effect.stage->Unbind();
    }
    // Done even when no sprite was drawn, because the 2D projection and the blend state set above
    // have to be undone either way.
    backEnd.glState.forceState = 1;
    ResetTextureUnits();
    RestoreEffect3D();
}

}  // namespace

hxDepthBlurEffect* R_CreateDepthBlurEffect() {
    // A second call returns the effect that already exists. With no effect yet and the ARB2 path
    // not allowed, the result is null.
    if (depthBlurEffect != nullptr || !glConfig.allowARB2Path) return depthBlurEffect;
    auto* effect = new (std::nothrow) hxDepthBlurEffect;
    if (effect == nullptr) return nullptr;
    effect->depthTarget = CreateEffectTarget("DepthTexture", DEPTH_BLUR_TARGET_SIZE);
    effect->blurTarget = effect->depthTarget != nullptr ? CreateEffectTarget("BlurTexture1", DEPTH_BLUR_TARGET_SIZE)
                                                        : nullptr;
    if (effect->blurTarget == nullptr) {
        delete effect;
        return nullptr;
    }
    // A material that is not found does not stop creation: the registers still hold one float, and
    // GLSLStageOf later gives null, so the fills and steps draw nothing.
    effect->material = FindEffectMaterial("hs/MedLabs");
    effect->registers = AllocRegisters(effect->material);
    if (effect->registers == nullptr) {
        delete effect;
        return nullptr;
    }
    depthBlurEffect = effect;
    return effect;
}

void R_StoreEffectLights(hxLightSpriteEffect& effect, const hxRenderWorld* world) {
    effect.lightCount = 0;
    // The count was reset before this cast, so a null world or one of another class leaves the
    // effect with no lights rather than with old ones.
    const auto* local = dynamic_cast<const hxRenderWorldLocal*>(world);
    if (local == nullptr) return;
    // Empty slots use up no sprite, so n can fall behind i. Once MAX_LIGHT_SPRITES lights are
    // stored the loop ends, and the lights in later slots get no sprite.
    for (int i = 0; i < local->LightDefSlots() && effect.lightCount < MAX_LIGHT_SPRITES; i++) {
        const hxRenderLightLocal* light = local->LightDef(i);
        if (light == nullptr) continue;
        const int n = effect.lightCount++;
        // A light not derived yet has no global origin: its own origin stands in.
        const hxVec3& origin = light->derived ? light->globalLightOrigin : light->parms.origin;
        effect.lightOrigin[n][0] = origin.x;
        effect.lightOrigin[n][1] = origin.y;
        effect.lightOrigin[n][2] = origin.z;
        float c[3] = {light->parms.shaderParms[0], light->parms.shaderParms[1], light->parms.shaderParms[2]};
        // The brightness is dropped and the proportions are kept: (3, 4, 0) has length 5 and
        // becomes (0.6, 0.8, 0). Black has length 0 and is stored unchanged, which avoids a
        // division by zero.
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int k = 0; k < 3; k++) effect.lightColor[n][k] = length != 0.0f ? c[k] / length : c[k];
        effect.lightSize[n] = LIGHT_SPRITE_SIZE;
    }
}

hxLightSpriteEffect* R_CreateLightSpriteEffect(const hxRenderWorld* world) {
    if (lightSpriteEffect != nullptr || !glConfig.allowARB2Path) return lightSpriteEffect;
    auto* effect = new (std::nothrow) hxLightSpriteEffect;
    if (effect == nullptr) return nullptr;
    effect->depthTarget = CreateEffectTarget("DepthTexture", LIGHT_SPRITE_TARGET_SIZE);
    effect->blurTarget = effect->depthTarget != nullptr ? CreateEffectTarget("BlurTexture1", LIGHT_SPRITE_TARGET_SIZE)
                                                        : nullptr;
    if (effect->blurTarget == nullptr) {
        delete effect;
        return nullptr;
    }
    effect->material = FindEffectMaterial("hs/ALSetup");
    effect->registers = AllocRegisters(effect->material);
    if (effect->registers == nullptr) {
        delete effect;
        return nullptr;
    }
    lightSpriteMaterial = effect->material;
    R_StoreEffectLights(*effect, world);
    lightSpriteEffect = effect;
    return effect;
}

void R_FreePostProcessEffects() {
    if (depthBlurEffect != nullptr) {
        // The registers go first, as their pointer lives in the effect and is lost once that is
        // deleted. The targets and the material are not deleted here, because they were obtained
        // from the image and declaration managers.
        FreeRegisters(depthBlurEffect->registers);
        delete depthBlurEffect;
        depthBlurEffect = nullptr;
    }
    if (lightSpriteEffect != nullptr) {
        FreeRegisters(lightSpriteEffect->registers);
        delete lightSpriteEffect;
        lightSpriteEffect = nullptr;
    }
    tr.effectBits = 0;
}

bool R_PostProcessEffectsExist() { return depthBlurEffect != nullptr || lightSpriteEffect != nullptr; }

void RB_PostProcessCommand(const hxPostProcessCommand& cmd) {
    // Stored before the checks, since the fills read the view from backEnd. A view without
    // surfaces ends the command here, and the targets keep what they held.
    backEnd.viewDef = cmd.viewDef;
    if (cmd.viewDef == nullptr || cmd.viewDef->numDrawSurfs == 0 || cmd.viewDef->drawSurfs == nullptr) return;
    if (depthBlurEffect != nullptr) DepthBlurFill(*depthBlurEffect);
    if (lightSpriteEffect != nullptr) LightSpriteFill(*lightSpriteEffect);
}

void RB_PostProcessSteps(bool hasViewEntities, bool start) {
    if ((tr.effectBits & EFFECT_DEPTH_BLUR) != 0 && depthBlurEffect != nullptr) {
        DepthBlurStep(*depthBlurEffect, hasViewEntities, start);
    }
    if ((tr.effectBits & EFFECT_LIGHT_SPRITES) != 0 && lightSpriteEffect != nullptr) {
        LightSpriteStep(*lightSpriteEffect, hasViewEntities, start);
    }
}

bool RB_DrawLightSprite(hxLightSpriteEffect& effect, const hxVec3& position, float size, const hxVec3& colour) {
    const hxViewDef* view = backEnd.viewDef;
    const hxViewDef* primary = tr_primaryView != nullptr ? tr_primaryView : view;
    if (view == nullptr || primary == nullptr) return false;
    // The frustum planes face outwards, so a distance above size means that a sphere of that
    // radius lies wholly outside. With size 200, a sprite 150 beyond a plane is still drawn and
    // one 250 beyond it is not.
    for (int i = 0; i < 5; i++) {
        if (view->frustum[i].Distance(position) > size) return false;
    }
    // The primary view's copy of the render view: the game's stored record may be rewritten by
    // the main thread while a back-end thread draws.
    const hxRenderViewParms& rv = primary->renderView;
    // size is half the sprite's extent: the corners at plus and minus left and up are projected
    // and span a screen rectangle that faces the viewer.
    const hxVec3 left = rv.viewAxis[1] * size;
    const hxVec3 up = rv.viewAxis[2] * size;
    hxVec3 p, q;
    R_ProjectToDeviceCoords(primary->worldSpace.modelViewMatrix, primary->projectionMatrix, position + left + up, p);
    R_ProjectToDeviceCoords(primary->worldSpace.modelViewMatrix, primary->projectionMatrix, position - left - up, q);
    const float x1 = static_cast<float>(view->viewport.x1), x2 = static_cast<float>(view->viewport.x2);
    const float y1 = static_cast<float>(view->viewport.y1), y2 = static_cast<float>(view->viewport.y2);
    // Device coordinates run from -1 to 1 with y pointing up, while the 2D space counts y
    // downwards. With a viewport of 0 to 639 by 0 to 479, a p.x of 0 gives 319.5 and a p.y of 1
    // gives 0, the top edge.
    float xa = (x2 - x1) * (p.x + 1.0f) * 0.5f, ya = y2 - (y2 - y1) * (p.y + 1.0f) * 0.5f;
    float xc = (x2 - x1) * (q.x + 1.0f) * 0.5f, yc = y2 - (y2 - y1) * (q.y + 1.0f) * 0.5f;
    if (xa > xc) {
        xa = x2 - xa;
        xc = x2 - xc;
    }
    if (ya > yc) {
        ya = y2 - ya;
        yc = y2 - yc;
    }

    const float* m = primary->worldSpace.modelMatrix;
    const float loc[3] = {m[0] * position.x + m[4] * position.y + m[8] * position.z + m[12],
                          m[1] * position.x + m[5] * position.y + m[9] * position.z + m[13],
                          m[2] * position.x + m[6] * position.y + m[10] * position.z + m[14]};
    hxVec3 n = rv.viewAxis[1].Cross(rv.viewAxis[2]);
    n.Normalize();
    // An axis-aligned normal keeps its other components exactly 0.
    for (int k = 0; k < 3; k++) {
        if (n[k] == 1.0f || n[k] == -1.0f) {
            n[(k + 1) % 3] = 0.0f;
            n[(k + 2) % 3] = 0.0f;
        }
    }
    // The distance from the eye to the sprite's plane, measured along the normal. With n = (1, 0,
    // 0), a sprite at x 300 and an eye at x 100 it is 200, and moving the sprite sideways does not
    // change it.
    const float minDistance = n * position - n * rv.viewOrigin;
    const float rgb[3] = {colour.x, colour.y, colour.z};
    wzGLSLShaderStage* stage = effect.stage;
    // LightSpriteStep binds the program once, and each sprite only changes its constants. They
    // have to be sent before glBegin, since GL does not allow such changes until glEnd.
    if (stage != nullptr) {
        stage->SetConstantValues(effect.lightLocIndex, effect.registers, loc, 3);
        stage->SetConstantValues(effect.lightColorIndex, effect.registers, rgb, 3);
        stage->SetConstantValues(effect.lightSizeIndex, effect.registers, &size, 1);
        stage->SetConstantValues(effect.lightMinDistanceIndex, effect.registers, &minDistance, 1);
        stage->UpdateConstants(effect.registers, nullptr);
    }
    const float corners[4][2] = {{xa, ya}, {xc, ya}, {xc, yc}, {xa, yc}};
    const float unit1[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    qgl.qglBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        // Unit 0 addresses the screen-sized depth image, so x 319.5 reads at 0.5, and t is turned
        // round because y runs down. Unit 1 runs from 0 to 1 across the sprite itself.
        qgl.qglMultiTexCoord2fARB(GL_TEXTURE0_ARB, corners[i][0] / 639.0f, 1.0f - corners[i][1] / 479.0f);
        qgl.qglMultiTexCoord2fARB(GL_TEXTURE1_ARB, unit1[i][0], unit1[i][1]);
        qgl.qglVertex2f(corners[i][0], corners[i][1]);
    }
    qgl.qglEnd();
    effect.sprites++;
    return true;
}
