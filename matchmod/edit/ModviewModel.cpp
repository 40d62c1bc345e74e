// The model viewer's actor and its one event.
#include "matchmod/edit/ModviewModel.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/EventFamilies.h"

// Binds the speak event to a handler that looks its line up in the spawn arguments at the moment
// of the call.
extern const hxEventDef EV_Speak;

HX_CLASS_DECLARATION_EVENTS(hxActor, wzModviewModel)
HX_EVENT(EV_Speak, wzModviewModel::Event_Speak)
HX_END_CLASS

void wzModviewModel::Event_Speak(const char* key) {
    const char* line = spawnArgs.GetString(key != nullptr ? key : "");
    // An empty line ends the event silently, before either way of speaking is tried.
    if (line[0] == '\0') return;
    if (Head() != nullptr) {
        BeginLipSyncPhrase(line);
        return;
    }
    const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(line, true) : nullptr;
    constexpr int SPEECH_CHANNEL = 1;
    StartSoundShaderOnChannel(shader, SPEECH_CHANNEL, 0, false, nullptr);
}
