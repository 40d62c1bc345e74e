// Stage texturing and interaction set-up: what a stage binds and how its coordinates are made,
// the light scale of the view, and the draw interactions of one light on one surface.
#include "renderer/backend/BackEndStages.h"

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Turns material and light stages into GL texture state and draw interactions. For plain stages,
// RB_PrepareStageTexturing and RB_FinishStageTexturing go in a pair around the draw, since the
// first changes texture coordinates, generation and matrix and the second puts them back. For lit
// surfaces, RB_ComputeLightScale has to run after the view is set and leaves its result in
// backEnd. RB_BuildSurfaceInteractions then reads that scale and backEnd.vLight, gathers stages
// into one hxDrawInteraction and passes it to the draw callback through RB_SubmitInteraction.
extern hxCVar r_skipDynamicTextures, r_skipTextures, r_lightScale, r_skipDiffuse, r_skipSpecular, r_skipBump,
    r_skipInteractions;

namespace {

constexpr int DRAW_VERT_STRIDE = static_cast<int>(sizeof(hxDrawVert));

// Missing registers or a negative index read as 0, so a stage with such a condition counts as off
// and such a colour as black. There is no upper check: the index must lie within the register
// array.
float Reg(const float* registers, int index) { return registers != nullptr && index >= 0 ? registers[index] : 0.0f; }

// A null image leaves whatever texture was bound before in place.
void Bind(hxImage* image) {
    if (image != nullptr) image->BindTexture();
}

hxImage* Black() { return imageManager != nullptr ? imageManager->BlackImage() : nullptr; }
hxImage* Flat() { return imageManager != nullptr ? imageManager->FlatNormalImage() : nullptr; }

const uint8_t* AmbientBase(const hxDrawSurf* surf) {
    if (surf->geo == nullptr || surf->geo->ambientCache == nullptr) return nullptr;
    return static_cast<const uint8_t*>(vertexCache.Position(surf->geo->ambientCache));
}

void LoadIdentityTextureMatrix() {
    qgl.qglMatrixMode(GL_TEXTURE);
    qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_MODELVIEW);
}

}  // namespace

// Past the limit only the signed fraction is kept: if 100.25 is beyond it, the result is 0.25, and
// -100.25 gives -0.25. On a repeating texture a whole-number shift changes nothing, while a small
// value keeps more float precision for scrolling. Values within the limit pass unchanged, whole
// part included.
float RB_WrapStageTranslation(float v) {
    if (v < -STAGE_TRANSLATION_WRAP || v > STAGE_TRANSLATION_WRAP) v -= std::trunc(v);
    return v;
}

// Cinematic stages are settled first and return, so r_skipTextures affects still images only. The
// registers argument is not used.
void RB_BindStageImage(const hxMaterialStage* stage, const float*) {
    if (stage->cinematic != nullptr) {
        if (r_skipDynamicTextures.BoolValue()) {
            if (imageManager != nullptr) Bind(imageManager->DefaultImage());
            return;
        }
        const hxViewDef* view = backEnd.viewDef;
        const double seconds =
            view != nullptr ? static_cast<double>(view->floatTime) + view->renderView.shaderParms[11] : 0.0;
        // Converting a double outside the int range is undefined, so the time is clamped first. A
        // view time of 1.5 seconds with 0.25 in parameter 11 asks for the frame at 1750 ms.
        const double ms = std::clamp(std::trunc(1000.0 * seconds), -2147483648.0, 2147483647.0);
        const hxCinematicFrame frame = stage->cinematic->FrameForTime(static_cast<int>(ms));
        if (frame.image != nullptr && imageManager != nullptr) {
            imageManager->UploadScratchImage(frame.image, frame.width, frame.height);
        } else {
            // No frame is available for this time, so black is bound and the previous stage's
            // texture does not show through.
            Bind(Black());
        }
        return;
    }
    if (r_skipTextures.BoolValue()) {
        if (imageManager != nullptr) Bind(imageManager->DefaultImage());
        return;
    }
    Bind(stage->image);
}

// Spreads the stage's two rows of three registers over a column-major GL matrix, with the third
// entry of each row as the translation in m[12] and m[13]. With a first row of 1, 0, 0.25, an s of
// 0.5 becomes 0.75. The r and q rows stay those of the identity.
void RB_StageTextureMatrix(const float* registers, const hxMaterialStage* stage, float m[16]) {
    m[0] = Reg(registers, stage->matrix[0][0]);
    m[4] = Reg(registers, stage->matrix[0][1]);
    m[8] = 0.0f;
    m[12] = RB_WrapStageTranslation(Reg(registers, stage->matrix[0][2]));
    m[1] = Reg(registers, stage->matrix[1][0]);
    m[5] = Reg(registers, stage->matrix[1][1]);
    m[9] = 0.0f;
    m[13] = RB_WrapStageTranslation(Reg(registers, stage->matrix[1][2]));
    m[2] = m[6] = m[14] = 0.0f;
    m[10] = 1.0f;
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

void RB_LoadStageTextureMatrix(const float* registers, const hxMaterialStage* stage) {
    float m[16];
    RB_StageTextureMatrix(registers, stage, m);
    qgl.qglMatrixMode(GL_TEXTURE);
    qgl.qglLoadMatrixf(m);
    qgl.qglMatrixMode(GL_MODELVIEW);
}

void RB_PrepareStageTexturing(const hxMaterialStage* stage, const hxDrawSurf* surf, const float* registers) {
    RB_BindStageImage(stage, registers);
    const uint8_t* base = AmbientBase(surf);
    if (stage->texgen == TG_DIFFUSE_CUBE && base != nullptr) {
        // The vertex normal itself serves as a three-part cube map direction, read in place from
        // the interleaved vertices, hence the full vertex stride.
        qgl.qglTexCoordPointer(3, GL_FLOAT, DRAW_VERT_STRIDE, base + offsetof(hxDrawVert, normal));
    }
    // The front end wrote the sky's per-vertex directions into the vertex cache, tightly packed.
    if ((stage->texgen == TG_SKYBOX_CUBE || stage->texgen == TG_WOBBLESKY_CUBE) && surf->texGenCache != nullptr) {
        qgl.qglTexCoordPointer(3, GL_FLOAT, 0, vertexCache.Position(surf->texGenCache));
    }
    if (stage->texgen == TG_REFLECT_CUBE) {
        const float mode = static_cast<float>(GL_REFLECTION_MAP_ARB);
        qgl.qglEnable(GL_TEXTURE_GEN_S);
        qgl.qglEnable(GL_TEXTURE_GEN_T);
        qgl.qglEnable(GL_TEXTURE_GEN_R);
        qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, mode);
        qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, mode);
        qgl.qglTexGenf(GL_R, GL_TEXTURE_GEN_MODE, mode);
        GL_EnableArrays(GA_NORMAL);
        if (base != nullptr) qgl.qglNormalPointer(GL_FLOAT, DRAW_VERT_STRIDE, base + offsetof(hxDrawVert, normal));
        float transposed[16];
        // GL generates reflection vectors in eye space. The transpose of the view's rotation is
        // its inverse, so it turns them back to world axes, in which the cube map is looked up.
        // The translation moves to the fourth row and leaves s, t and r alone. backEnd.viewDef
        // must be set by now.
        R_TransposeMatrix4(backEnd.viewDef->worldSpace.modelViewMatrix, transposed);
        qgl.qglMatrixMode(GL_TEXTURE);
        qgl.qglLoadMatrixf(transposed);
        qgl.qglMatrixMode(GL_MODELVIEW);
    }
    if (stage->hasMatrix) RB_LoadStageTextureMatrix(registers, stage);
}

// Call it after the draw with the same stage and surface that RB_PrepareStageTexturing was given,
// because the same texgen and hasMatrix tests decide what is undone. Without it, the next surface
// would inherit three-part coordinates, generated coordinates or a foreign texture matrix.
void RB_FinishStageTexturing(const hxMaterialStage* stage, const hxDrawSurf* surf) {
    const uint8_t* base = AmbientBase(surf);
    if ((stage->texgen == TG_DIFFUSE_CUBE || stage->texgen == TG_SKYBOX_CUBE ||
         stage->texgen == TG_WOBBLESKY_CUBE) && base != nullptr) {
        qgl.qglTexCoordPointer(2, GL_FLOAT, DRAW_VERT_STRIDE, base + offsetof(hxDrawVert, texCoords));
    }
    if (stage->texgen == TG_REFLECT_CUBE) {
        qgl.qglDisable(GL_TEXTURE_GEN_S);
        qgl.qglDisable(GL_TEXTURE_GEN_T);
        qgl.qglDisable(GL_TEXTURE_GEN_R);
        const float mode = static_cast<float>(GL_OBJECT_LINEAR);
        qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, mode);
        qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, mode);
        qgl.qglTexGenf(GL_R, GL_TEXTURE_GEN_MODE, mode);
        GL_DisableArrays(GA_NORMAL);
        LoadIdentityTextureMatrix();
    }
    if (stage->hasMatrix) LoadIdentityTextureMatrix();
}

// Finds the brightest scaled colour part of the view's lights and, if it exceeds the renderer's
// limit, splits the scale in two. With scale 2, a brightest register of 3 and a limit of 4, the
// peak is 6, so lightScale becomes 2 * 4 / 6 = 1.33 and overBright 1.5. The light then peaks at 3
// * 1.33 = 4, and the two factors still multiply to 2.
void RB_ComputeLightScale() {
    float maxValue = 1.0f;
    const float scale = r_lightScale.FloatValue();
    const hxViewDef* view = backEnd.viewDef;
    for (const hxViewLight* light = view != nullptr ? view->viewLights : nullptr; light != nullptr;
         light = light->next) {
        // A light that touches no surface is left out, so its brightness cannot lower the scale
        // for the lights that are drawn.
        if (light->globalInteractions == nullptr && light->localInteractions == nullptr &&
            light->translucentInteractions == nullptr) {
            continue;
        }
        const hxMaterial* material = light->lightShader;
        if (material == nullptr) continue;
        for (int i = 0; i < material->GetNumStages(); i++) {
            const hxMaterialStage* stage = material->GetStage(i);
            // Alpha is left out of the peak; only the three colour parts count.
            for (int k = 0; k < 3; k++) {
                const float v = scale * Reg(light->shaderRegisters, stage->colorRegisters[k]);
                if (v > maxValue) maxValue = v;
            }
        }
    }
    backEnd.pc.maxLightValue = maxValue;
    const float limit = tr.backEndRendererMaxLight;
    if (maxValue <= limit) {
        backEnd.lightScale = scale;
        backEnd.overBright = 1.0f;
    } else {
        backEnd.lightScale = scale * limit / maxValue;
        backEnd.overBright = maxValue / limit;
    }
}

// Gives the texture matrix as two rows to be dotted with (s, t, 0, 1), which is why the
// translation sits in the fourth part. Without a stage matrix the rows are the identity. Colours
// are clamped to 0 to 1, and a caller that needs none, as for a bump stage, passes null.
void RB_SetInteractionStage(const hxMaterialStage* stage, const float* registers, hxImage** image,
                            hxVec4 matrix[2], float* colour) {
    *image = stage->image;
    if (stage->hasMatrix) {
        matrix[0] = hxVec4(Reg(registers, stage->matrix[0][0]), Reg(registers, stage->matrix[0][1]), 0.0f,
                           RB_WrapStageTranslation(Reg(registers, stage->matrix[0][2])));
        matrix[1] = hxVec4(Reg(registers, stage->matrix[1][0]), Reg(registers, stage->matrix[1][1]), 0.0f,
                           RB_WrapStageTranslation(Reg(registers, stage->matrix[1][2])));
    } else {
        matrix[0] = hxVec4(1.0f, 0.0f, 0.0f, 0.0f);
        matrix[1] = hxVec4(0.0f, 1.0f, 0.0f, 0.0f);
    }
    if (colour != nullptr) {
        for (int k = 0; k < 4; k++) colour[k] = std::clamp(Reg(registers, stage->colorRegisters[k]), 0.0f, 1.0f);
    }
}

// Fills the gaps in place before drawing: a missing or skipped diffuse or specular image becomes
// black, and an ambient light gets no specular. The caller's struct keeps these substitutes
// afterwards. Without a bump image nothing is drawn or changed.
void RB_SubmitInteraction(hxDrawInteraction* din, hxDrawInteractionFunction draw) {
    if (din->bumpImage == nullptr) return;
    const bool skipTextures = r_skipTextures.BoolValue();
    if (din->diffuseImage == nullptr || r_skipDiffuse.BoolValue() || skipTextures) din->diffuseImage = Black();
    if (din->specularImage == nullptr || r_skipSpecular.BoolValue() || din->ambientLight != 0 || skipTextures) {
        din->specularImage = Black();
    }
    if (r_skipBump.BoolValue() || skipTextures) din->bumpImage = Flat();

    const hxImage* black = Black();
    // A part counts only if it has a positive colour and an image other than black. The image test
    // matters because a colour may be left over from an earlier group whose image has since been
    // replaced by black. If neither part counts, the draw is skipped.
    const bool diffuse = (din->diffuseColor.x > 0.0f || din->diffuseColor.y > 0.0f || din->diffuseColor.z > 0.0f) &&
                         din->diffuseImage != black;
    const bool specular =
        (din->specularColor.x > 0.0f || din->specularColor.y > 0.0f || din->specularColor.z > 0.0f) &&
        din->specularImage != black;
    if (diffuse || specular) draw(din);
}

// Walks every active light stage over every active surface stage. A bump stage opens a group, and
// the diffuse and specular stages after it fill that group until something forces it out. Diffuse
// or specular stages ahead of the first bump stage are therefore not drawn. The struct is a reused
// local, so the draw callback must be finished with it when it returns.
void RB_BuildSurfaceInteractions(const hxDrawSurf* surf, hxDrawInteractionFunction draw) {
    const hxViewLight* light = backEnd.vLight;
    if (r_skipInteractions.BoolValue() || light == nullptr || surf->geo == nullptr) return;
    // A surface without an ambient cache is still accepted if it has a mesh source.
    if (surf->geo->ambientCache == nullptr && surf->geo->meshSource == nullptr) return;
    const hxMaterial* lightShader = light->lightShader;
    const hxMaterial* material = surf->material;
    if (lightShader == nullptr || material == nullptr) return;

    // The early returns all come before this call, so the depth range it may change is always put
    // back at the end.
    const bool hacked = RB_EnterSurfaceSpace(surf);
    backEnd.currentSpace = surf->space;
    // A surface without a space of its own is taken to be in the view's world space. Light origin,
    // view origin and light planes are all moved into this one model space, so they can be used
    // with untransformed vertices.
    const float* modelMatrix = surf->space != nullptr ? surf->space->modelMatrix : backEnd.viewDef->worldSpace.modelMatrix;

    hxDrawInteraction din;
    din.surf = surf;
    din.lightFalloffImage = light->falloffImage;
    hxVec3 local;
    R_WorldPointToModel(modelMatrix, light->globalLightOrigin, local);
    din.localLightOrigin = hxVec4(local.x, local.y, local.z, 0.0f);
    R_WorldPointToModel(modelMatrix, backEnd.viewDef->renderView.viewOrigin, local);
    din.localViewOrigin = hxVec4(local.x, local.y, local.z, 1.0f);
    din.ambientLight = lightShader->IsAmbientLight() ? 1 : 0;
    hxVec4 planes[4];
    for (int i = 0; i < 4; i++) {
        hxPlane p;
        R_WorldPlaneToModel(modelMatrix, light->lightProject[i], p);
        planes[i] = hxVec4(p.a, p.b, p.c, p.d);
    }

    const float* lightRegs = light->shaderRegisters;
    const float* surfRegs = surf->shaderRegisters;
    for (int ls = 0; ls < lightShader->GetNumStages(); ls++) {
        const hxMaterialStage* lightStage = lightShader->GetStage(ls);
        if (Reg(lightRegs, lightStage->conditionRegister) == 0.0f) continue;
        din.lightImage = lightStage->image;
        // The planes are copied afresh for each light stage, so a texture matrix baked in for one
        // stage does not carry over to the next.
        for (int i = 0; i < 4; i++) din.lightProjection[i] = planes[i];
        if (lightStage->hasMatrix) {
            // The matrix is built in the shared back-end state because RB_BakeTextureMatrix gets
            // only the planes as arguments, so it has to be filled before that call. The fourth
            // plane is not handed over.
            float* m = backEnd.lightTextureMatrix;
            RB_StageTextureMatrix(lightRegs, lightStage, m);
            RB_BakeTextureMatrix(din.lightProjection[0].ToFloatPtr(), din.lightProjection[1].ToFloatPtr(),
                                 din.lightProjection[2].ToFloatPtr());
        }
        // Each light stage starts with an empty group, so nothing gathered under the previous
        // light stage is drawn with this one's image.
        din.bumpImage = din.diffuseImage = din.specularImage = nullptr;
        din.diffuseColor = din.specularColor = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
        // The light scale applies to red, green and blue only; alpha keeps its register value.
        const float lightColor[4] = {backEnd.lightScale * Reg(lightRegs, lightStage->colorRegisters[0]),
                                     backEnd.lightScale * Reg(lightRegs, lightStage->colorRegisters[1]),
                                     backEnd.lightScale * Reg(lightRegs, lightStage->colorRegisters[2]),
                                     Reg(lightRegs, lightStage->colorRegisters[3])};

        for (int ss = 0; ss < material->GetNumStages(); ss++) {
            const hxMaterialStage* stage = material->GetStage(ss);
            if (stage->lighting == SL_AMBIENT || Reg(surfRegs, stage->conditionRegister) == 0.0f) continue;
            if (stage->lighting == SL_BUMP) {
                // A new bump stage closes the group before it. For the first bump stage there is
                // no bump image yet, so this call does nothing.
                RB_SubmitInteraction(&din, draw);
                din.diffuseImage = din.specularImage = nullptr;
                RB_SetInteractionStage(stage, surfRegs, &din.bumpImage, din.bumpMatrix, nullptr);
            } else if (stage->lighting == SL_DIFFUSE || stage->lighting == SL_SPECULAR) {
                const bool isDiffuse = stage->lighting == SL_DIFFUSE;
                hxImage*& image = isDiffuse ? din.diffuseImage : din.specularImage;
                hxVec4* matrix = isDiffuse ? din.diffuseMatrix : din.specularMatrix;
                hxVec4& colour = isDiffuse ? din.diffuseColor : din.specularColor;
                // The slot is already taken, so what has been gathered is drawn before this stage
                // overwrites it.
                if (image != nullptr) RB_SubmitInteraction(&din, draw);
                float c[4];
                RB_SetInteractionStage(stage, surfRegs, &image, matrix, c);
                // Only the surface factor was clamped, so the product can pass 1. A surface colour
                // of 0.5 with a light register of 1.5 and a light scale of 2 gives 1.5.
                colour = hxVec4(c[0] * lightColor[0], c[1] * lightColor[1], c[2] * lightColor[2], c[3] * lightColor[3]);
                // One setting serves the whole interaction, so the last diffuse or specular stage
                // before the draw decides it.
                din.vertexColor = stage->vertexColor;
            }
        }
        // Inside the loop a group is drawn only when a later stage pushes it out, so the last one
        // has to be submitted here.
        RB_SubmitInteraction(&din, draw);
    }
    if (hacked) RB_RestoreDepthRange();
}
