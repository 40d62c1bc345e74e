// The game-edit interface: what the engine's memory reports read of the game, and the render
// entity and sound reference built from spawn arguments.
#include "baselib/math/Math.h"
#include "framework/MemInfo.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "renderer/ModelManager.h"
#include "matchmod/Game.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/script/Class.h"

#include "framework/Common.h"

#include <cstring>

namespace {

// Sound volumes above this linear scale (about 13.93 dB) are unreasonable.
constexpr float MAX_SOUND_VOLUME = 5.0f;

hxMat3 SpawnAxis(const hxDict& args) {
    hxMat3 axis = hxMat3::IDENTITY;
    if (args.FindKey("rotation") != nullptr) {
        args.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis);
        return axis;
    }
    // Two angles stand for straight up and straight down.
    const float angle = args.GetFloat("angle", "0");
    if (angle == -1.0f) return hxAngles(-90.0f, 0.0f, 0.0f).ToMat3();
    if (angle == -2.0f) return hxAngles(90.0f, 0.0f, 0.0f).ToMat3();
    if (angle == 0.0f) return axis;
    return hxAngles(0.0f, angle, 0.0f).ToMat3();
}


class hxGameEditLocal final : public hxGameEdit {
public:
    void GetGameMemoryStats(hxMemInfo* stats) override {
        for (int i = 0; i < gameLocal.aasList.Num(); i++) {
            const hxAASLocal* aas = gameLocal.aasList[i];
            if (aas == nullptr || !aas->IsValid()) continue;
            stats->aasBytes += aas->MemorySize();
            stats->aasItemCount++;
        }
        // The animation manager holds no animations yet, so its figures stay as they are.
    }

    int PrintScriptMemory(const hxCmdArgs&) override { return gameLocal.program.MemoryReport(); }

    int PrintClassMemory(const hxCmdArgs&) override {
        const int kilobytes = hxClass::ObjectBytes() / 1024;
        common->Printf("Classes         - %dK\n", kilobytes);
        return kilobytes;
    }

    int PrintEntityMemory(const hxCmdArgs&) override {
        const int kilobytes = gameLocal.EntityMemoryEstimate() / 1024;
        common->Printf("CL & SV ents    - %dK\n", kilobytes);
        return kilobytes;
    }

    void RenderEntityFromSpawnArgs(hxRenderEntityParms* out, const hxDict* args) override {
        if (out == nullptr || args == nullptr) return;
        *out = hxRenderEntityParms{};
        const char* modelName = args->GetString("model");
        if (modelName[0] != '\0' && renderModelManager != nullptr) {
            out->hModel = renderModelManager->LookupModel(modelName);
        }
        out->bounds = out->hModel != nullptr ? out->hModel->GetBounds() : hxBounds::ZERO;
        const char* skin = args->GetString("skin");
        if (skin[0] != '\0' && declManager != nullptr) out->customSkin = declManager->FindSkin(skin, true);
        const char* shader = args->GetString("shader");
        if (shader[0] != '\0' && declManager != nullptr) out->customShader = declManager->FindMaterial(shader, true);
        args->GetVector("origin", "0 0 0", out->origin);
        out->axis = SpawnAxis(*args);
        out->selector = -1;
        hxVec3 color;
        args->GetVector("_color", "1 1 1", color);
        for (int i = 0; i < 3; i++) out->shaderParms[i] = color[i];
        out->shaderParms[3] = args->GetFloat("shaderParm3", "1");
        for (int i = 4; i < MAX_ENTITY_SHADER_PARMS; i++) {
            out->shaderParms[i] = args->GetFloat(FormatTemp("shaderParm%d", i), "0");
        }
        out->noDynamicInteractions = args->GetInt("noDynamicInteractions") != 0;
        out->noShadow = args->GetInt("noshadows") != 0;
        out->noSelfShadow = args->GetInt("noselfshadows") != 0;

        static const char* const guiKeys[MAX_RENDERENTITY_GUI] = {"gui", "gui2", "gui3"};
        const bool unique = args->MatchPrefix("gui_parm") != nullptr || args->GetInt("gui_noninteractive") != 0;
        for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
            const char* guiName = args->GetString(guiKeys[i]);
            if (guiName[0] == '\0' || uiManager == nullptr) continue;
            out->gui[i] = uiManager->LookupGui(guiName, true, unique, false);
            if (out->gui[i] != nullptr) hxEntity::ApplyGuiKeys(out->gui[i], *args);
        }
    }

    void ParseSpawnArgsToRefSound(const hxDict* args, hxRefSoundParms* out) override {
        if (args == nullptr || out == nullptr) return;
        *out = hxRefSoundParms{};
        out->emitterHandle = -1;
        out->parms.minDistance = args->GetFloat("s_mindistance");
        out->parms.maxDistance = args->GetFloat("s_maxdistance");
        const float decibels = args->GetFloat("s_volume", "0");
        if (decibels != 0.0f) {
            float volume = DecibelsToScale(decibels);
            if (volume < 0.0f || volume > MAX_SOUND_VOLUME) {
                common->DeveloperWarning("Unreasonable volume (%g) on entity '%s'", static_cast<double>(volume),
                                         args->GetString("name"));
                volume = MAX_SOUND_VOLUME;
            }
            out->parms.volume = volume;
        }
        out->parms.shakes = args->GetFloat("s_shakes");
        args->GetVector("origin", "0 0 0", out->origin);
        out->diversity = args->GetFloat("s_diversity", "-1");
        out->waitForTrigger = args->GetInt("s_waitfortrigger") != 0;
        static const struct {
            const char* key;
            int bit;
        } flagKeys[] = {{"s_omni", SSF_OMNIDIRECTIONAL}, {"s_looping", SSF_LOOPING}, {"s_occlusion", SSF_NO_OCCLUSION},
                        {"s_global", SSF_GLOBAL},        {"s_unclamped", SSF_UNCLAMPED}, {"s_center", SSF_CENTER}};
        for (const auto& flag : flagKeys) {
            if (args->GetInt(flag.key, "0") != 0) out->parms.soundShaderFlags |= flag.bit;
        }
        out->parms.soundClass = args->GetInt("s_soundClass");
        const char* shader = args->GetString("s_shader");
        if (shader[0] != '\0' && declManager != nullptr) out->shader = declManager->FindSound(shader, true);
        if (out->parms.minDistance > out->parms.maxDistance) {
            common->DeveloperWarning("ParseSpawnArgsToRefSound: Max distance less than min distance for entity '%s'",
                                     args->GetString("name", "*unknown*"));
        }
    }
};

hxGameEditLocal gameEditLocal;

}  // namespace

hxGameEdit* GameEditLocal() { return &gameEditLocal; }
