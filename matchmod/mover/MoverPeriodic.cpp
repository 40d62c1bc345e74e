// The periodic movers: their spawn-time extrapolations, the rotater's and riser's activation,
// dormancy-aware frames, blocking, snapshots and saves.
#include "matchmod/mover/MoverPeriodic.h"

#include "baselib/math/Math.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/physics/ClipModel.h"

#include <cmath>

namespace {

// Moves entities along extrapolations of time instead of steering them frame by frame. A spawn
// method prepares physicsObj from the physics the entity was spawned with, stores a linear or
// angular extrapolation in it and then installs it as the entity's physics. That order matters,
// because the preparation reads the clip model, origin and axis through the physics pointer that
// the installation replaces. Afterwards the frame update runs the physics step, and the activation
// events change the motion by storing a new extrapolation that starts at the current game time.
const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);
const hxAngles ZERO_ANG(0.0f, 0.0f, 0.0f);
// A pendulum shorter than this swings as if this long.
constexpr float MIN_PENDULUM_LENGTH = 8.0f;

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxMover_Periodic)
HX_EVENT(EV_Teamblocked, hxMover_Periodic::Event_TeamBlocked)
HX_EVENT(EV_Partblocked, hxMover_Periodic::Event_PartBlocked)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxMover_Periodic, hxRotater)
HX_EVENT(EV_Activate, hxRotater::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION(hxMover_Periodic, hxBobber)
HX_CLASS_DECLARATION(hxMover_Periodic, hxPendulum)

HX_CLASS_DECLARATION_EVENTS(hxMover_Periodic, hxRiser)
HX_EVENT(EV_Activate, hxRiser::Event_Activate)
HX_END_CLASS

// ---- The base --------------------------------------------------------------------------------

hxMover_Periodic::hxMover_Periodic() { SetFlag(EF_NEVER_DORMANT, false); }

// physicsObj is a member, so it is destroyed before the hxEntity part of this object. Taking it
// out here keeps the base destructor from working with physics that no longer exists.
hxMover_Periodic::~hxMover_Periodic() { InstallPhysics(nullptr); }

void hxMover_Periodic::Spawn() {
    damage = spawnArgs.GetFloat("damage", "0");
    if (!spawnArgs.GetBool("solid", "1")) physics->AssignContents(0, -1);
}

// Must run before InstallPhysics(&physicsObj): the physics pointer still means the spawned physics
// here, and afterwards it would be physicsObj reading from itself. A missing clip model is passed
// on as null.
void hxMover_Periodic::SetUpPhysics() {
    physicsObj.SetOwnerEntity(this);
    const hxClipModel* spawned = physics->ClipModelAt(0);
    physicsObj.SetClipModel(spawned != nullptr ? new hxClipModel(*spawned) : nullptr, 1.0f, 0, true);
    physicsObj.PlaceOrigin(physics->OriginOf(0), -1);
    physicsObj.PlaceAxis(physics->AxisOf(0), -1);
    physicsObj.AssignClipMask(CONTENTS_SOLID, -1);
    if (!spawnArgs.GetBool("nopush", "0")) physicsObj.AssignPusher(0);
}

// With the default damage of 0 a blocker is not hurt.
void hxMover_Periodic::Event_PartBlocked(hxEntity* blockingEntity) {
    if (damage > 0.0f && blockingEntity != nullptr) {
        blockingEntity->ReceiveDamage(this, this, ZERO_VEC, "damage_moverCrush", damage, -1);
    }
}

void hxMover_Periodic::Event_TeamBlocked(hxEntity*, hxEntity* blockingEntity) {
    CrushOrRemoveBlocker(this, blockingEntity);
}

void hxMover_Periodic::FrameUpdate() {
    // Dormant, it is not simulated: the extrapolation says where it is once seen again.
    if (UpdateDormancy()) return;
    RunPhysicsStep();
    SubmitVisuals();
}

// UnpackSnapshot reads in this same order, physics first and bind state second; a change to one
// needs the same change in the other.
void hxMover_Periodic::PackSnapshot(hxDeltaBitMsg& msg) const {
    physicsObj.PackSnapshot(msg);
    PackBindState(msg);
}

void hxMover_Periodic::UnpackSnapshot(hxDeltaBitMsg& msg) {
    physicsObj.UnpackSnapshot(msg);
    UnpackBindState(msg);
    if (msg.HasChanged()) RefreshVisualsAndSound();
}

void hxMover_Periodic::Save(hxSaveGame* savefile) const {
    savefile->WriteStaticObject(physicsObj);
    savefile->WriteFloat(damage);
}

void hxMover_Periodic::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(physicsObj);
    // physicsObj is part of the entity, so the pointer to it is set again from the object's
    // present address and not taken from the save.
    StorePhysicsPointer(&physicsObj);
    savefile->ReadFloat(damage);
}

// ---- Rotater ---------------------------------------------------------------------------------

hxRotater::hxRotater() { activatedBy = hxEntityHandle(this); }

// The rotater starts with an angular speed of zero and stands still until activated. "start_on"
// sends the ordinary activation event with the rotater as its own activator, after the
// installation, so it goes through the same toggle as a later activation.
void hxRotater::Spawn() {
    SetUpPhysics();
    const int now = gameLocal.gameTime;
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, now, 0, physicsObj.OriginOf(0), ZERO_VEC, ZERO_VEC);
    physicsObj.AssignAngularExtrapolation(EXTRAP_LINEAR | EXTRAP_NO_STOP, now, 0, physicsObj.AxisOf(0).ToAngles(),
                                          ZERO_ANG, ZERO_ANG);
    InstallPhysics(&physicsObj);
    if (spawnArgs.GetBool("start_on", "0")) ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
}

void hxRotater::Event_Activate(hxEntity* activator) {
    activatedBy = hxEntityHandle(activator);
    hxAngles speed(0.0f, 0.0f, 0.0f);
    // The on/off state lives in the "rotate" key of spawnArgs: each activation reads it and writes
    // the opposite. Switching off leaves speed at zero.
    if (spawnArgs.GetBool("rotate", "0")) {
        spawnArgs.Set("rotate", "0");
    } else {
        spawnArgs.Set("rotate", "1");
        const float degrees = spawnArgs.GetFloat("speed", "100");
        if (spawnArgs.GetBool("x_axis", "0")) {
            speed.roll = degrees;
        } else if (spawnArgs.GetBool("y_axis", "0")) {
            speed.pitch = degrees;
        } else {
            speed.yaw = degrees;
        }
    }
    // Starting again from the present axis and time makes the change of speed begin at the angle
    // already reached, without a jump. With "speed" 100 and neither axis key set, the new speed is
    // 100 degrees of yaw.
    physicsObj.AssignAngularExtrapolation(EXTRAP_LINEAR | EXTRAP_NO_STOP, gameLocal.gameTime, 0,
                                          physicsObj.AxisOf(0).ToAngles(), speed, ZERO_ANG);
}

void hxRotater::Save(hxSaveGame* savefile) const { savefile->WriteInt(activatedBy.GetSpawnId()); }

void hxRotater::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    activatedBy.SetSpawnId(id);
}

// ---- Bobber ----------------------------------------------------------------------------------

void hxBobber::Spawn() {
    const float speed = spawnArgs.GetFloat("speed", "4");
    const float height = spawnArgs.GetFloat("height", "32");
    const float phase = spawnArgs.GetFloat("phase", "0");
    // The bob is vertical unless an axis key is set, and "x_axis" wins when both are.
    hxVec3 delta(0.0f, 0.0f, height);
    if (spawnArgs.GetBool("x_axis", "0")) {
        delta = hxVec3(height, 0.0f, 0.0f);
    } else if (spawnArgs.GetBool("y_axis", "0")) {
        delta = hxVec3(0.0f, height, 0.0f);
    }
    SetUpPhysics();
    // With "speed" 4 the duration is 2000 ms, and with "height" 32 the speed argument is 64. The
    // start time comes from "phase" alone, 0.5 giving 500 ms, and not from the current time, so
    // bobbers with equal keys keep in step whenever they were spawned.
    physicsObj.AssignLinearExtrapolation(EXTRAP_DECEL_SINE | EXTRAP_NO_STOP, int(phase * 1000.0f), int(speed * 500.0f),
                                         physicsObj.OriginOf(0), delta * 2.0f, ZERO_VEC);
    InstallPhysics(&physicsObj);
}

// ---- Pendulum --------------------------------------------------------------------------------

float hxPendulum::FrequencyForLength(float length) {
    // The limit also keeps a length of 0 from dividing by zero below.
    if (length < MIN_PENDULUM_LENGTH) length = MIN_PENDULUM_LENGTH;
    const float gravity = gameLocal.isMultiplayer ? g_mp_gravity.FloatValue() : g_gravity.FloatValue();
    // With gravity 1200 and length 100 the root is 2 and the result about 0.32 swings per second.
    // Four times the length halves it.
    return (1.0f / hxMath::TWO_PI) * std::sqrt(gravity / (3.0f * length));
}

void hxPendulum::Spawn() {
    float freq = 0.0f;
    if (spawnArgs.FindKey("freq") != nullptr) {
        freq = spawnArgs.GetFloat("freq", "0");
        // Written as a negation so that not-a-number is refused along with zero and negative
        // values; 500.0f / freq below depends on it.
        if (!(freq > 0.0f)) {
            gameLocal.Error("Invalid frequency on entity '%s'", NameText());
            return;
        }
    } else {
        // The length is how far the bounds reach below the origin: a lowest z of -100 gives 100.
        freq = FrequencyForLength(std::fabs(physics->LocalBoundsOf(-1)[0].z));
    }
    const float speed = spawnArgs.GetFloat("speed", "30");
    const float phase = spawnArgs.GetFloat("phase", "0");
    SetUpPhysics();
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, physicsObj.OriginOf(0), ZERO_VEC,
                                         ZERO_VEC);
    // A "freq" of 0.5 gives a duration of 1000 ms, and the default "speed" of 30 gives a roll
    // argument of 60. As with the bobber, the start time is the phase alone.
    physicsObj.AssignAngularExtrapolation(EXTRAP_DECEL_SINE | EXTRAP_NO_STOP, int(phase * 1000.0f),
                                          int(500.0f / freq), physicsObj.AxisOf(0).ToAngles(),
                                          hxAngles(0.0f, 0.0f, speed * 2.0f), ZERO_ANG);
    InstallPhysics(&physicsObj);
}

// ---- Riser -----------------------------------------------------------------------------------

void hxRiser::Spawn() {
    physicsObj.SetOwnerEntity(this);
    const hxClipModel* spawned = physics->ClipModelAt(0);
    physicsObj.SetClipModel(spawned != nullptr ? new hxClipModel(*spawned) : nullptr, 1.0f, 0, true);
    physicsObj.PlaceOrigin(physics->OriginOf(0), -1);
    physicsObj.PlaceAxis(physics->AxisOf(0), -1);
    physicsObj.AssignClipMask(CONTENTS_SOLID, -1);
    if (!spawnArgs.GetBool("solid", "1")) physicsObj.AssignContents(0, -1);
    if (!spawnArgs.GetBool("nopush", "0")) physicsObj.AssignPusher(0);
    // Holds the riser at its spawned origin until an activation replaces this extrapolation.
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, physicsObj.OriginOf(0), ZERO_VEC,
                                         ZERO_VEC);
    InstallPhysics(&physicsObj);
}

void hxRiser::Event_Activate(hxEntity*) {
    // A visible riser with "hide" set is concealed and does not climb on this activation; the next
    // one finds it concealed, reveals it and starts the climb.
    if (!IsConcealed() && spawnArgs.GetBool("hide", "0")) {
        Conceal();
        return;
    }
    Reveal();
    const float time = spawnArgs.GetFloat("time", "4");
    const float height = spawnArgs.GetFloat("height", "32");
    // The climb starts from the origin at this moment, not the spawned one, so a repeated
    // activation continues from the height reached. A "time" of 4 becomes 4000 ms.
    physicsObj.AssignLinearExtrapolation(EXTRAP_LINEAR, gameLocal.gameTime, int(time * 1000.0f),
                                         physicsObj.OriginOf(0), hxVec3(0.0f, 0.0f, height), ZERO_VEC);
}
