// The render entity as spawn arguments describe it: model (a model definition or a model file),
// skin, shader, placement, shader parameters, shadow flags and the GUIs of its surfaces.
#include "matchmod/entity/Entity.h"

#include "baselib/math/Angles.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/anim/DeclModelDef.h"
#include "renderer/ModelManager.h"

#include <cstdio>

namespace {

const char* const guiKeys[MAX_RENDERENTITY_GUI] = {"gui", "gui2", "gui3"};

// Components the text lacks read as 0, not as the identity's.
hxMat3 RotationOf(const char* text) {
    hxMat3 axis = hxMat3::ZERO;
    std::sscanf(text, "%f %f %f %f %f %f %f %f %f", &axis[0].x, &axis[0].y, &axis[0].z, &axis[1].x, &axis[1].y,
                &axis[1].z, &axis[2].x, &axis[2].y, &axis[2].z);
    return axis;
}

hxMat3 SpawnAxis(const hxDict& args) {
    if (const hxKeyValue* rotation = args.FindKey("rotation")) return RotationOf(rotation->Value().Text());
    // Two angles stand for straight up and straight down.
    const float angle = args.GetFloat("angle", "0");
    if (angle == -1.0f) return hxAngles(-90.0f, 0.0f, 0.0f).ToMat3();
    if (angle == -2.0f) return hxAngles(90.0f, 0.0f, 0.0f).ToMat3();
    if (angle == 0.0f) return hxMat3::IDENTITY;
    return hxAngles(0.0f, angle, 0.0f).ToMat3();
}

// A name without an extension may name a model definition; a file name never does.
const hxDeclModelDef* ModelDefNamed(const char* name) {
    if (declManager == nullptr || hxStr::FindChar(name, '.', 0) >= 0) return nullptr;
    return dynamic_cast<const hxDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name, false));
}

}  // namespace

void RenderEntityFromSpawnArgs(const hxDict& args, hxRenderEntityParms& out) {
    out = hxRenderEntityParms{};

    const char* modelName = args.GetString("model");
    const hxDeclModelDef* modelDef = nullptr;
    if (modelName[0] != '\0') {
        modelDef = ModelDefNamed(modelName);
        if (modelDef != nullptr) {
            hxRenderModel* model = modelDef->RenderModel();
            if (model != nullptr && !model->HasData()) model->LoadModelData();
            out.model = model;
        }
        if (out.model == nullptr && renderModelManager != nullptr) out.model = renderModelManager->LookupModel(modelName);
    }
    out.bounds = out.model != nullptr ? out.model->GetBounds(&out) : hxBounds::ZERO;

    const char* skin = args.GetString("skin");
    if (skin[0] != '\0') {
        if (declManager != nullptr) out.customSkin = declManager->FindSkin(skin, true);
    } else if (modelDef != nullptr) {
        out.customSkin = modelDef->DefaultSkin();
    }
    const char* shader = args.GetString("shader");
    if (shader[0] != '\0' && declManager != nullptr) out.customShader = declManager->FindMaterial(shader, true);

    args.GetVector("origin", "0 0 0", out.origin);
    out.axis = SpawnAxis(args);
    out.selector = -1;

    hxVec3 color;
    args.GetVector("_color", "1 1 1", color);
    for (int i = 0; i < 3; i++) out.shaderParms[i] = color[i];
    out.shaderParms[3] = args.GetFloat("shaderParm3", "1");
    for (int i = 4; i < MAX_ENTITY_SHADER_PARMS; i++) {
        char key[32];
        std::snprintf(key, sizeof(key), "shaderParm%d", i);
        out.shaderParms[i] = args.GetFloat(key, "0");
    }
    out.noDynamicInteractions = args.GetInt("noDynamicInteractions") != 0;
    out.noShadow = args.GetInt("noshadows") != 0;
    out.noSelfShadow = args.GetInt("noselfshadows") != 0;

    // Parms or a non-interactive state are this entity's own, so such a GUI is a private copy.
    const bool unique = args.MatchPrefix("gui_parm") != nullptr || args.GetInt("gui_noninteractive") != 0;
    for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
        const char* guiName = args.GetString(guiKeys[i]);
        if (guiName[0] == '\0' || uiManager == nullptr) continue;
        out.guis[i] = uiManager->LookupGui(guiName, true, unique, false);
        if (out.guis[i] != nullptr) hxEntity::ApplyGuiKeys(out.guis[i], args);
    }
}
