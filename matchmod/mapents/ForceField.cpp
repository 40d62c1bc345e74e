// The force-field entity: its field from the spawn keys and its per-frame evaluation.
#include "matchmod/mapents/ForceField.h"

#include "matchmod/GameLocal.h"
#include "matchmod/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

HX_CLASS_DECLARATION(hxEntity, hxForceField)

void hxForceField::Spawn() {
    hxVec3 uniform;
    float explosion = 0.0f;
    float implosion = 0.0f;
    if (spawnArgs.GetVector("uniform", "0 0 0", uniform)) {
        forceField.AssignUniform(uniform);
    } else if (spawnArgs.GetFloat("explosion", "0", explosion)) {
        forceField.AssignExplosion(explosion);
    } else if (spawnArgs.GetFloat("implosion", "0", implosion)) {
        forceField.AssignImplosion(implosion);
    }
    forceField.AssignRandomTorque(spawnArgs.GetFloat("randomTorque", "0"));
    if (spawnArgs.GetBool("applyForce", "0")) {
        forceField.applyType = APPLY_AS_FORCE;
    } else if (spawnArgs.GetBool("applyImpulse", "0")) {
        forceField.applyType = APPLY_AS_IMPULSE;
    } else {
        forceField.applyType = APPLY_AS_VELOCITY;
    }
    forceField.playerOnly = spawnArgs.GetInt("playerOnly", "0") != 0;
    forceField.monsterOnly = spawnArgs.GetInt("monsterOnly", "0") != 0;
    // Its volume is its own clip model's; an entity without one has a field that touches nothing.
    if (physics != nullptr && physics->ClipModelCount() > 0) {
        forceField.AssignClipModel(new hxClipModel(*physics->ClipModelAt(0)));
    }
    forceField.fieldOwner = this;
    EnableThinking(TH_THINK);
}

void hxForceField::FrameUpdate() {
    forceField.ActOnPhysics(gameLocal.gameTime);
    hxEntity::FrameUpdate();
}

void hxForceField::Save(hxSaveGame* savefile) const { savefile->WriteStaticObject(forceField); }

void hxForceField::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(forceField);
    forceField.fieldOwner = this;
}
