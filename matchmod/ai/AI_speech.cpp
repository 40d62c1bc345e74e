// hxAI's voice lines: a line named by a spawn key, spoken by the head's lip sync when there is a
// head, else played on the voice channel.
#include "framework/decl/DeclManager.h"
#include "matchmod/AFEntity.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"

namespace {

// A name that names no sound plays nothing: a default shader made for every unknown name a map
// gives would only fill the declaration lists.
const hxSoundShader* VoiceLineSound(const char* lineName) {
    if (lineName == nullptr || lineName[0] == '\0' || declManager == nullptr) return nullptr;
    return declManager->FindSound(lineName, false);
}

}  // namespace

bool hxAI::SpeakLine(const char* lineName) {
    if (lineName == nullptr || lineName[0] == '\0') return false;
    hxEntity* headEntity = head.GetEntity();
    if (headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type)) {
        // The head's phrase plays the line's sound and moves the mouth with it.
        speakTime = BeginLipSyncPhrase(lineName) + gameLocal.gameTime;
        return true;
    }
    const hxSoundShader* shader = VoiceLineSound(lineName);
    if (shader == nullptr) return false;
    int length = 0;
    hxEntity* speaker = headEntity != nullptr ? headEntity : this;
    speakTime = 0;
    if (!speaker->StartSoundShaderOnChannel(shader, AI_SND_CHANNEL_VOICE, 8192, false, &length)) length = 0;
    speakTime = length + gameLocal.gameTime;
    return true;
}

bool hxAI::Speak(const char* lipsyncKey, bool random) {
    if (lipsyncKey == nullptr) return false;
    const char* line;
    if (random) {
        if (spawnArgs.MatchPrefix(lipsyncKey) == nullptr) return false;
        line = spawnArgs.RandomPrefixValue(lipsyncKey, gameLocal.random, "");
    } else {
        line = spawnArgs.GetString(lipsyncKey, "");
    }
    if (line == nullptr || line[0] == '\0') return false;
    return SpeakLine(line);
}
