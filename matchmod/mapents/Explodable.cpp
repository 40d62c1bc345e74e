// hxExplodable.
#include "matchmod/mapents/Explodable.h"

#include "matchmod/game/GameLocal.h"

// Spawn hides the entity and a single activation handler does everything else, posting the removal
// with a delay so that the visuals outlive the call.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxExplodable)
HX_EVENT(EV_Activate, hxExplodable::Event_Activate)
HX_END_CLASS

void hxExplodable::Spawn() { Conceal(); }

void hxExplodable::Event_Activate(hxEntity* activator) {
    if (const hxKeyValue* damage = spawnArgs.FindKey("def_damage")) {
        gameLocal.RadiusDamage(physics->OriginOf(0), activator, activator, this, this, damage->Value().Text(), 1.0f);
    }
    StartSoundByKey("snd_explode", 0, 0, false, nullptr);
    float* parms = renderEntity.shaderParms;
    parms[0] = parms[1] = parms[2] = parms[3] = 1.0f;
    // The negated activation time in seconds: 5000 ms gives -5.
    parms[4] = -static_cast<float>(gameLocal.gameTime) / 1000.0f;
    parms[5] = 0.0f;
    Reveal();
    PostEventAfterMs(&EV_Remove, REMOVE_DELAY_MSEC);
    FireTargets(activator);
}
