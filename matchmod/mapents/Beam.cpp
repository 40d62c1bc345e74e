// hxBeam.
#include "matchmod/mapents/Beam.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

#include <bit>

// Pairs beams after spawning and keeps the drawn end point current. A beam starts concealed; the
// posted event runs LinkTarget, which takes the first beam among its targets, registers itself
// there as the source and, unless start_off is set, reveals itself. From then on the target's
// FrameUpdate pushes its own origin into the source through AimAt, so the visible beam does no
// tracking itself. Activation toggles between concealed and revealed.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxBeam)
HX_EVENT(EV_PostSpawn, hxBeam::LinkTarget)
HX_EVENT(EV_Activate, hxBeam::Event_Activate)
HX_END_CLASS

void hxBeam::Spawn() {
    if (spawnArgs.FindKey("width") != nullptr) renderEntity.shaderParms[PARM_WIDTH] = spawnArgs.GetFloat("width", "0");
    AssignModel("_BEAM");
    Conceal();
    // Linking waits for an event because a target may not have spawned yet at this point.
    PostEventAfterMs(&EV_PostSpawn, 0);
}

void hxBeam::LinkTarget() {
    // A beam without targets serves only as an end point; that is valid, unlike targets of which
    // none is a beam.
    if (targets.Num() == 0) return;
    hxBeam* target = nullptr;
    for (int i = 0; i < targets.Num() && target == nullptr; i++) {
        hxEntity* ent = targets[i].GetEntity();
        if (ent != nullptr && ent->IsType(hxBeam::Type)) target = static_cast<hxBeam*>(ent);
    }
    if (target == nullptr) {
        gameLocal.Error("Could not find valid beam target for '%s'", NameText());
        return;
    }
    targetBeam = hxEntityHandle(target);
    target->AttachSource(this);
    if (spawnArgs.GetInt("start_off", "0") == 0) Reveal();
}

void hxBeam::AttachSource(hxBeam* source) { sourceBeam = source != nullptr ? hxEntityHandle(source) : hxEntityHandle(); }

void hxBeam::AimAt(const hxVec3& point) {
    float* parms = renderEntity.shaderParms;
    if (parms[PARM_END_X] == point.x && parms[PARM_END_X + 1] == point.y && parms[PARM_END_X + 2] == point.z) return;
    parms[PARM_END_X] = point.x;
    parms[PARM_END_X + 1] = point.y;
    parms[PARM_END_X + 2] = point.z;
    RefreshVisualsAndSound();
}

void hxBeam::Reveal() {
    hxEntity::Reveal();
    // Sets the end point now rather than at the target's next FrameUpdate, so a newly shown beam
    // does not start with an old one.
    if (hxEntity* target = targetBeam.GetEntity()) AimAt(target->physics->OriginOf(0));
}

void hxBeam::Event_Activate(hxEntity*) {
    if (IsConcealed()) {
        Reveal();
    } else {
        Conceal();
    }
}

void hxBeam::FrameUpdate() {
    // Runs every frame, so a beam with no live target cannot stay revealed after an activation.
    if (!IsConcealed() && targetBeam.GetEntity() == nullptr) Conceal();
    RunPhysicsStep();
    // Each beam follows only its own source, so a cycle of beams is walked once per frame.
    if (hxEntity* source = sourceBeam.GetEntity(); source != nullptr && source->IsType(hxBeam::Type)) {
        static_cast<hxBeam*>(source)->AimAt(physics->OriginOf(0));
    }
    SubmitVisuals();
}

void hxBeam::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(targetBeam.GetSpawnId());
    savefile->WriteInt(sourceBeam.GetSpawnId());
}

void hxBeam::Restore(hxRestoreGame* savefile) {
    int32_t target = 0;
    int32_t source = 0;
    savefile->ReadInt(target);
    savefile->ReadInt(source);
    targetBeam.SetSpawnId(target);
    sourceBeam.SetSpawnId(source);
}

void hxBeam::PackSnapshot(hxDeltaBitMsg& msg) const {
    physics->PackSnapshot(msg);
    PackBindState(msg);
    PackColorState(msg);
    // Sent as raw bit patterns, so the client gets exactly the same floats; UnpackSnapshot must
    // read in this order.
    for (int i = 0; i < 3; i++) msg.WriteBits(std::bit_cast<int32_t>(renderEntity.shaderParms[PARM_END_X + i]), 32);
}

void hxBeam::UnpackSnapshot(hxDeltaBitMsg& msg) {
    physics->UnpackSnapshot(msg);
    UnpackBindState(msg);
    UnpackColorState(msg);
    for (int i = 0; i < 3; i++) renderEntity.shaderParms[PARM_END_X + i] = std::bit_cast<float>(msg.ReadBits(32));
    if (msg.HasChanged()) RefreshVisualsAndSound();
}
