// hxAI's voice lines: a line named by a spawn key, spoken on the head when there is one, else on
// the voice channel. The head's lip sync is a stand-in: the phrase plays as the head's sound.
#include "framework/decl/DeclManager.h"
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
    const hxSoundShader* shader = VoiceLineSound(lineName);
    if (shader == nullptr) return false;
    int length = 0;
    hxEntity* headEntity = head.GetEntity();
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
