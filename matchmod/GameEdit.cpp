// The game-edit interface: what the engine's memory reports read of the game, and the render
// entity and sound reference built from spawn arguments.
#include "framework/MemInfo.h"
#include "matchmod/Game.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Class.h"

#include "framework/Common.h"

#include <cstring>

namespace {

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
        if (out != nullptr && args != nullptr) ::RenderEntityFromSpawnArgs(*args, *out);
    }

    void ParseSpawnArgsToRefSound(const hxDict* args, hxRefSoundParms* out) override {
        if (args != nullptr && out != nullptr) RefSoundFromSpawnArgs(*args, *out);
    }
};

hxGameEditLocal gameEditLocal;

}  // namespace

hxGameEdit* GameEditLocal() { return &gameEditLocal; }
