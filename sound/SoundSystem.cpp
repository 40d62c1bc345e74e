// The least sound system of the dedicated server: no device, nothing mixed.
#include "sound/SoundSystem.h"

#include "baselib/Lib.h"
#include "framework/CVar.h"
#include "framework/Common.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundShader.h"

namespace {

hxCVar s_noSound("s_noSound", "1", CVF_BOOL | CVF_SOUND | CVF_READ_ONLY, "");
hxCVar s_maxSoundsPerShader("s_maxSoundsPerShader", "0", CVF_INTEGER | CVF_SOUND | CVF_ARCHIVE,
                             "max number of samples per shader, 0 for no limit", 0, 10);
hxCVar s_numberOfSpeakers("s_numberOfSpeakers", "2", CVF_SOUND | CVF_ARCHIVE, "number of speakers");

class hxSoundSystemLocal final : public hxSoundSystem {
public:
    void RegisterCommands() override {}
    void Shutdown() override {}
    void StopEmittersByIndex(int) override {}
    void RefreshVolumeFromCvar() override {}
    void MixSamples(int) override {}
    void TickAndWriteSound(int) override {}
    void SetMute(bool) override {}
    void StartVoiceInput() override {}
    void StopVoiceInput() override {}
    void ActivateSoundWorld(bool) override {}
    void ResetListener() override {}
    void StopAllEmitterSounds() override {}
    void FadeSoundClasses(int, int, float, float) override {}
    // Sound is never active here.
    void RestartEmitterByIndex(int, const char*, int) override {}
    int AllocSoundEmitter(int world) override { return emitters.Alloc(world); }
    hxSoundEmitter* EmitterForIndex(int world, int index) override { return emitters.ForIndex(world, index); }
    int FreeSoundEmitter(int world, int index, bool) override {
        if (emitters.ForIndex(world, index) == nullptr) return 0;
        emitters.Free(world, index);
        return index;
    }

private:
    hxSoundEmitterTable emitters;
};

hxSoundSystemLocal soundSystemLocal;

}  // namespace

bool hxSoundSystem::ValidateShaderDistances(hxSoundShader* shader) {
    if (!shader || shader->MinDistance() <= shader->MaxDistance()) return true;
    if (hxLib::commonService)
        hxLib::commonService->DeveloperWarning("max distance less than min distance for '%s'", shader->GetName());
    shader->MakeDefault();
    return false;
}

hxSoundSystem* soundSystem = &soundSystemLocal;
