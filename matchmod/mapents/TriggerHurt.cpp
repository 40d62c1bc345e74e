// hxTrigger_Hurt deals a damage declaration to what touches it at the trigger's own cadence;
// hxTrigger_Fade fades the local player's view and fires its targets when the fade is done.
#include "matchmod/mapents/Trigger.h"

#include "baselib/math/Vector.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"

HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_Hurt)
HX_EVENT(EV_Touch, hxTrigger_Hurt::Event_Touch)
HX_EVENT(EV_Activate, hxTrigger_Hurt::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_Fade)
HX_EVENT(EV_Activate, hxTrigger_Fade::Event_Activate)
HX_END_CLASS

void hxTrigger_Hurt::Spawn() {
    on = spawnArgs.GetBool("on", "1");
    delay = spawnArgs.GetFloat("delay", "1.0");
    playerOnly = spawnArgs.GetBool("playerOnly", "0");
    nextTime = gameLocal.gameTime;
    Enable();
}

void hxTrigger_Hurt::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(on);
    savefile->WriteFloat(delay);
    savefile->WriteInt(nextTime);
    savefile->WriteBool(playerOnly);
}

void hxTrigger_Hurt::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(on);
    savefile->ReadFloat(delay);
    savefile->ReadInt(nextTime);
    savefile->ReadBool(playerOnly);
}

void hxTrigger_Hurt::Event_Touch(hxEntity* other, const hxTrace*) {
    if (other == nullptr || (playerOnly && !other->IsType(hxPlayer::Type)) || !on) return;
    const int now = gameLocal.gameTime;
    if (now < nextTime) return;
    const hxStr damage = spawnArgs.GetString("def_damage", "damage_painTrigger");
    const hxEntityHandle victim(other);
    other->ReceiveDamage(this, nullptr, hxVec3(0.0f, 0.0f, 0.0f), damage.Text(), 1.0f, -1);
    // The damage may have removed the victim; its handle tells.
    hxEntity* still = victim.GetEntity();
    FireTargets(still);
    CallScript(still);
    nextTime = now + SecondsToGameMs(delay);
}

void hxTrigger_Fade::Event_Activate(hxEntity* activator) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // "%f %f %f %f" reading: a comma ends it after the first number, as maps have come to expect.
    hxVec4 colour(0.0f, 0.0f, 0.0f, 0.0f);
    spawnArgs.GetVec4("fadeColor", "0 0 0 1", colour);
    const int ms = SecondsToGameMs(spawnArgs.GetFloat("fadeTime", "0.5"));
    player->playerView.StartFade(colour.x, colour.y, colour.z, colour.w, ms);
    PostEventAfterMs(&EV_ActivateTargets, ms, activator);
}
