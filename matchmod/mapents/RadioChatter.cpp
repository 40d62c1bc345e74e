// hxFuncRadioChatter. The class-wide handle of the last chatter is radioChatterEntity (Misc.h).
#include "matchmod/mapents/RadioChatter.h"

#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Thread.h"
#include "sound/SoundShader.h"

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxFuncRadioChatter)
HX_EVENT(EV_Activate, hxFuncRadioChatter::Event_Activate)
HX_EVENT(EV_Resetradiohud, hxFuncRadioChatter::Event_ResetRadioHud)
HX_EVENT(EV_IsActive, hxFuncRadioChatter::Event_IsActive)
HX_END_CLASS

namespace {

// The shader flag that marks a message of the other radio voice.
constexpr int SPECIAL_CHATTER_FLAG = 0x1000;
// Sound flag 8: heard everywhere.
constexpr int GLOBAL_SOUND_FLAG = 8;

hxPlayer* ChatterPlayer(hxEntity* entity) {
    if (entity != nullptr && entity->IsType(hxPlayer::Type)) return static_cast<hxPlayer*>(entity);
    return gameLocal.GetLocalPlayer();
}

// The HUD that shows the radio: the vehicle's while seated (none when that vehicle has none),
// else the player's own.
hxUserInterface* RadioHud(hxPlayer* player) {
    return player->vehicleSeat.IsInVehicle() ? player->vehicleSeat.GetVehicleHud() : player->hud;
}

// The player's own HUD and, in a seat, its vehicle's: the player forwards to the vehicle itself.
void RaiseRadioDisplay(hxPlayer* player) { player->RadioChatterUp(); }

void LowerRadioDisplay(hxPlayer* player) { player->RadioChatterDown(); }

}  // namespace

void hxFuncRadioChatter::Spawn() { duration = spawnArgs.GetFloat("time", "5.0"); }

void hxFuncRadioChatter::PlayMessage(hxEntity* activator) {
    radioChatterEntity = hxEntityHandle(this);
    hxPlayer* player = ChatterPlayer(activator);
    // Without any player (a dedicated server) the display time still runs and the targets fire.
    if (player != nullptr) RaiseRadioDisplay(player);
    playing = true;
    bool special = false;
    const char* soundName = spawnArgs.GetString("snd_radiochatter", "");
    if (soundName[0] != '\0' && player != nullptr && declManager != nullptr) {
        const hxSoundShader* shader = declManager->FindSound(soundName, true);
        special = shader != nullptr && (shader->ShaderParms()->soundShaderFlags & SPECIAL_CHATTER_FLAG) != 0;
        int length = 0;
        player->StartSoundShaderOnChannel(shader, RADIO_CHANNEL, GLOBAL_SOUND_FLAG, false, &length);
        // A sound of no length (sound off, or a shader without samples) would take the display
        // down at once, so how long a message shows would hang on the machine's sound: "time"
        // stands then.
        if (length > 0) duration = static_cast<float>(length + TAIL_MSEC) * 0.001f;
    }
    if (player != nullptr) {
        if (hxUserInterface* hud = RadioHud(player)) hud->SetStateFlag("rhinochatter", special);
    }
    PostEventAfterSec(&EV_Resetradiohud, duration, static_cast<hxEntity*>(player));
}

void hxFuncRadioChatter::ReplayPrevious() {
    // A replay is for the local player to hear; without one it would only fire the targets again.
    if (gameLocal.GetLocalPlayer() == nullptr) return;
    hxEntity* previous = radioChatterEntity.GetEntity();
    if (previous == nullptr || !previous->IsType(hxFuncRadioChatter::Type)) return;
    static_cast<hxFuncRadioChatter*>(previous)->PlayMessage(nullptr);
}

void hxFuncRadioChatter::Event_Activate(hxEntity* activator) { PlayMessage(activator); }

void hxFuncRadioChatter::Event_ResetRadioHud(hxEntity* player) {
    if (hxPlayer* shown = ChatterPlayer(player)) LowerRadioDisplay(shown);
    playing = false;
    FireTargets(player);
}

void hxFuncRadioChatter::Event_IsActive() { hxThread::ReturnInt(playing ? 1 : 0); }

void hxFuncRadioChatter::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(duration);
    savefile->WriteBool(playing);
    savefile->WriteInt(radioChatterEntity.GetSpawnId());
}

void hxFuncRadioChatter::Restore(hxRestoreGame* savefile) {
    int32_t previous = 0;
    savefile->ReadFloat(duration);
    savefile->ReadBool(playing);
    savefile->ReadInt(previous);
    radioChatterEntity.SetSpawnId(previous);
}
