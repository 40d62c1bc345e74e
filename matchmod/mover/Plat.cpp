// hxPlat: the platform's keys and its top trigger, touches by living players, blocking that
// does not turn it back, trigger following and its save record.
#include "matchmod/mover/Plat.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

namespace {

// Runs a two-position platform whose upper position is where it was spawned and whose lower one is
// its resting place. Spawn works out both positions, hands them to the hxMover_Binary base and
// then builds a trigger volume unless "no_touch" is set. A touch of that volume by a living player
// calls UseMover, and the base carries out the move. The trigger is a clip model separate from the
// platform's own, so this class must move it along with a master, save it and delete it.
constexpr int PLAT_TRIGGER_ID = 255;
constexpr int CONTENTS_TRIGGER_BIT = 4096;
// The trigger is the top inset by this much on each side, reaching TRIGGER_REACH above it.
constexpr float TRIGGER_INSET = 33.0f;
constexpr float TRIGGER_REACH = 8.0f;
const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxMover_Binary, hxPlat)
HX_EVENT(EV_Touch, hxPlat::Event_Touch)
HX_EVENT(EV_Teamblocked, hxPlat::Event_TeamBlocked)
HX_EVENT(EV_Partblocked, hxPlat::Event_PartBlocked)
HX_END_CLASS

hxPlat::~hxPlat() {
    delete platTrigger;
    platTrigger = nullptr;
}

void hxPlat::Spawn() {
    const float speed = spawnArgs.GetFloat("speed", "100");
    damage = spawnArgs.GetFloat("damage", "0");
    wait = spawnArgs.GetFloat("wait", "1");
    const float lip = spawnArgs.GetFloat("lip", "8");
    const float accel = spawnArgs.GetFloat("accel_time", "0.25");
    const float decel = spawnArgs.GetFloat("decel_time", "0.25");
    float height = spawnArgs.GetFloat("height", "0");
    const bool noTouch = spawnArgs.GetBool("no_touch", "0");
    // Tests for the key and not its value, so an explicit height of 0 is kept. Without the key,
    // bounds from z 0 to 64 and a lip of 8 give a height of 56.
    if (spawnArgs.FindKey("height") == nullptr) {
        const hxBounds& local = physics->LocalBoundsOf(-1);
        height = (local[1].z - local[0].z) - lip;
    }
    const hxVec3 second = physics->OriginOf(0);
    const hxVec3 first = second - hxVec3(0.0f, 0.0f, height);
    // When both keys are given, "time" decides and "speed" is ignored.
    if (spawnArgs.FindKey("time") != nullptr) {
        InitTime(first, second, spawnArgs.GetFloat("time", "1"), accel, decel);
    } else {
        InitSpeed(first, second, speed, accel, decel);
    }
    EnterState(BINARY_AT_FIRST, gameLocal.gameTime);
    RefreshVisualsAndSound();
    // BuildTrigger links the trigger at the origin of that moment, so it follows the entry into
    // the first state.
    if (!noTouch) BuildTrigger();
}

void hxPlat::BuildTrigger() {
    const hxBounds& local = physics->LocalBoundsOf(-1);
    hxVec3 mins(local[0].x + TRIGGER_INSET, local[0].y + TRIGGER_INSET, local[0].z);
    hxVec3 maxs(local[1].x - TRIGGER_INSET, local[1].y - TRIGGER_INSET, local[1].z + TRIGGER_REACH);
    // Too narrow for the inset: a strip one unit wide from the middle.
    for (int axis = 0; axis < 2; axis++) {
        // A top 64 wide, from -32 to 32, gives mins 1 and maxs -1 after the inset; the strip then
        // runs from 0 to 1.
        if (mins[axis] >= maxs[axis]) {
            mins[axis] = (local[0][axis] + local[1][axis]) * 0.5f;
            maxs[axis] = mins[axis] + 1.0f;
        }
    }
    delete platTrigger;
    platTrigger = new hxClipModel(hxBounds(mins, maxs), CONTENTS_TRIGGER_BIT);
    platTrigger->LinkIntoSectors(this, PLAT_TRIGGER_ID, physics->OriginOf(0), hxMat3::IDENTITY);
    platTrigger->SetContents(CONTENTS_TRIGGER_BIT);
}

void hxPlat::Event_Touch(hxEntity* other, const hxTrace* trace) {
    if (other == nullptr || trace == nullptr || !other->IsType(hxPlayer::Type) || other->health <= 0) return;
    if (moverState != BINARY_AT_FIRST || platTrigger == nullptr) return;
    // Touching another clip model of the platform does not start it.
    if (trace->contact.clipId != platTrigger->clipId) return;
    UseMover(other);
}

void hxPlat::Event_TeamBlocked(hxEntity*, hxEntity*) {
    // Reversed and reversed again: the move goes on with its end time unchanged.
    UseMover(ActivatorEntity());
    UseMover(this);
}

void hxPlat::Event_PartBlocked(hxEntity* blockingEntity) {
    if (damage > 0.0f && blockingEntity != nullptr) {
        blockingEntity->ReceiveDamage(this, this, ZERO_VEC, "damage_moverCrush", damage, -1);
    }
}

void hxPlat::FrameUpdate() {
    hxMover_Binary::FrameUpdate();
    if ((thinkFlags & TH_PHYSICS) == 0 || platTrigger == nullptr || !IsAttached()) return;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    if (!MasterFrame(masterOrigin, masterAxis)) return;
    // Reverses the conversion in OnAttached: an offset of 64 above an unrotated master now at z
    // 120 links the trigger at z 184.
    platTrigger->LinkIntoSectors(this, PLAT_TRIGGER_ID, masterOrigin + triggerOriginInMaster * masterAxis,
                                 triggerAxisInMaster * masterAxis);
}

bool hxPlat::OwnsTriggerModel(const hxClipModel* model) const {
    // The null test matters for a platform without a trigger, where a null model would otherwise
    // compare equal.
    return (model != nullptr && model == platTrigger) || hxMover_Binary::OwnsTriggerModel(model);
}

void hxPlat::OnAttached(hxEntity* master) {
    hxMover_Binary::OnAttached(master);
    if (platTrigger == nullptr) return;
    hxVec3 masterOrigin(0.0f, 0.0f, 0.0f);
    hxMat3 masterAxis = hxMat3::IDENTITY;
    // Without a master frame the offsets are taken against the world origin and identity axis.
    if (!MasterFrame(masterOrigin, masterAxis)) {
        masterOrigin = ZERO_VEC;
        masterAxis = hxMat3::IDENTITY;
    }
    // The transpose of a rotation matrix is its inverse, so this turns the world offset into the
    // master's frame.
    triggerOriginInMaster = (platTrigger->origin - masterOrigin) * masterAxis.Transpose();
    triggerAxisInMaster = platTrigger->axis * masterAxis.Transpose();
}

void hxPlat::Save(hxSaveGame* savefile) const {
    savefile->WriteClipModel(platTrigger);
    savefile->WriteVec3(triggerOriginInMaster);
    savefile->WriteMat3(triggerAxisInMaster);
}

void hxPlat::Restore(hxRestoreGame* savefile) {
    // Frees a trigger this object may already hold before the pointer is overwritten. The reads
    // below follow the order in Save.
    delete platTrigger;
    platTrigger = nullptr;
    savefile->ReadClipModel(platTrigger);
    savefile->ReadVec3(triggerOriginInMaster);
    savefile->ReadMat3(triggerAxisInMaster);
}
