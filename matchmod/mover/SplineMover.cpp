// wzPhysics_Spline, wzSplineMover and the tram cars that ride splines.
#include "matchmod/mover/SplineMover.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Carries an entity along spline paths and turns its movement into sounds, script calls and
// damage. Spawn gives physicsObj the entity's shape and pose, then posts EV_PostSpawn, whose
// handler picks a path from the targets and sets the speed. SetSpline passes the path's curve to
// the physics and prepares a stop if the path is marked as an end. EV_DoneMoving releases the
// waiting script thread, resets the deceleration and runs the path's script calls, which may
// choose the next path. Cruising starts a noise that keeps reposting itself until the mover stops.
constinit const hxEventDef EV_OnAcceleration(FAMILY_EVENT, "<onAcceleration>");
constinit const hxEventDef EV_OnDeceleration(FAMILY_EVENT, "<onDeceleration>");
constinit const hxEventDef EV_OnCruising(FAMILY_EVENT, "<onCruising>");
constinit const hxEventDef EV_OnStartMoving(FAMILY_EVENT, "<onStartMoving>");
constinit const hxEventDef EV_OnStopMoving(FAMILY_EVENT, "<onStopMoving>");
constinit const hxEventDef EV_SetSpline(FAMILY_EVENT, "setSpline", "E");
constinit const hxEventDef EV_SetAccel(FAMILY_EVENT, "setAccel", "f");
constinit const hxEventDef EV_SetDecel(FAMILY_EVENT, "setDecel", "f");
constinit const hxEventDef EV_SetSpeed(FAMILY_EVENT, "setSpeed", "f");
constinit const hxEventDef EV_GetSpeed(FAMILY_EVENT, "getSpeed", "", 'f');
constinit const hxEventDef EV_SetIdealSpeed(FAMILY_EVENT, "setIdealSpeed", "f");
constinit const hxEventDef EV_GetIdealSpeed(FAMILY_EVENT, "getIdealSpeed", "", 'f');
constinit const hxEventDef EV_ApplySpeedScale(FAMILY_EVENT, "applySpeedScale", "f");
constinit const hxEventDef EV_GetCurrentTrackInfo(FAMILY_EVENT, "getCurrentTrackInfo", "", 's');
constinit const hxEventDef EV_GetTrackInfo(FAMILY_EVENT, "getTrackInfo", "e", 's');
constinit const hxEventDef EV_DoneMoving(FAMILY_EVENT, "<doneMoving>", "", 'd');
// The argument letters must match OnStartSoundPeriodic: a string key, then the channel and the two
// delay bounds as integers.
constinit const hxEventDef EV_StartSoundPeriodic(FAMILY_EVENT, "<startSoundPeriodic>", "sddd");

wzTramCarList tramCarList;

constinit const hxEventDef EV_TramCar_radiusDamage(FAMILY_EVENT, "<tramCar_radiusDamage>", "vs");
constinit const hxEventDef EV_SetIdealTrack(FAMILY_EVENT, "setIdealTrack", "s");
constinit const hxEventDef EV_DriverSpeak(FAMILY_EVENT, "driverSpeak", "s", 'e');
constinit const hxEventDef EV_GetDriver(FAMILY_EVENT, "getDriver", "", 'E');
constinit const hxEventDef EV_OpenDoors(FAMILY_EVENT, "openDoors");
constinit const hxEventDef EV_CloseDoors(FAMILY_EVENT, "closeDoors");
constinit const hxEventDef EV_UseMountedGun(FAMILY_EVENT, "useMountedGun", "e");
constinit const hxEventDef EV_SetPlayerDamageEnt(FAMILY_EVENT, "setPlayerDamageEnt", "f");

namespace {
// The family below is built from this list, so an event defined above has to be entered here too.
const hxEventDef* const splineMoverEventList[] = {
    &EV_OnAcceleration,
    &EV_OnDeceleration,
    &EV_OnCruising,
    &EV_OnStartMoving,
    &EV_OnStopMoving,
    &EV_SetSpline,
    &EV_SetAccel,
    &EV_SetDecel,
    &EV_SetSpeed,
    &EV_GetSpeed,
    &EV_SetIdealSpeed,
    &EV_GetIdealSpeed,
    &EV_ApplySpeedScale,
    &EV_GetCurrentTrackInfo,
    &EV_GetTrackInfo,
    &EV_DoneMoving,
    &EV_StartSoundPeriodic,
    &EV_TramCar_radiusDamage,
    &EV_SetIdealTrack,
    &EV_DriverSpeak,
    &EV_GetDriver,
    &EV_OpenDoors,
    &EV_CloseDoors,
    &EV_UseMountedGun,
    &EV_SetPlayerDamageEnt,
};
}  // namespace

constinit const hxEventFamily wzSplineMoverEvents("wzSplineMover", splineMoverEventList);

// =============================================================================================
// wzSplineMover
// =============================================================================================

namespace {

constexpr const char* CRUSH_DAMAGE = "damage_moverCrush";

int SignOf(float x) { return x < 0.0f ? -1 : (x > 0.0f ? 1 : 0); }

// Milliseconds from a float of unknown range; out of the int range it is clamped.
int ToMs(float ms) {
    // Written as a negated comparison so that a NaN lands here as well and becomes 0. The bounds
    // are the floats next to the int limits; casting a float outside the int range would be
    // undefined.
    if (!(ms > -2147483520.0f)) return ms != ms ? 0 : INT32_MIN;
    if (ms >= 2147483520.0f) return INT32_MAX;
    return static_cast<int>(ms);
}

// Gives null both for no entity and for an entity of another type, so callers need only one test.
hxSplinePath* AsPath(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxSplinePath::Type) ? static_cast<hxSplinePath*>(entity) : nullptr;
}

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, wzSplineMover)
HX_EVENT(EV_PostSpawn, wzSplineMover::OnPostSpawn)
HX_EVENT(EV_Activate, wzSplineMover::OnActivate)
HX_EVENT(EV_SetSpline, wzSplineMover::OnSetSplineEvent)
HX_EVENT(EV_SetAccel, wzSplineMover::OnSetAccel)
HX_EVENT(EV_SetDecel, wzSplineMover::OnSetDecel)
HX_EVENT(EV_SetSpeed, wzSplineMover::OnSetSpeedEvent)
HX_EVENT(EV_GetSpeed, wzSplineMover::OnGetSpeed)
HX_EVENT(EV_Script_setcallback, wzSplineMover::OnSetCallback)
HX_EVENT(EV_DoneMoving, wzSplineMover::OnDoneMoving)
HX_EVENT(EV_GetSplineEntity, wzSplineMover::OnGetSplineEntity)
HX_EVENT(EV_GetCurrentTrackInfo, wzSplineMover::OnGetCurrentTrackInfo)
HX_EVENT(EV_GetTrackInfo, wzSplineMover::OnGetTrackInfo)
HX_EVENT(EV_SetIdealSpeed, wzSplineMover::OnSetIdealSpeed)
HX_EVENT(EV_GetIdealSpeed, wzSplineMover::OnGetIdealSpeed)
HX_EVENT(EV_ApplySpeedScale, wzSplineMover::OnApplySpeedScale)
HX_EVENT(EV_OnAcceleration, wzSplineMover::OnAcceleration)
HX_EVENT(EV_OnDeceleration, wzSplineMover::OnDeceleration)
HX_EVENT(EV_OnCruising, wzSplineMover::OnCruising)
HX_EVENT(EV_OnStartMoving, wzSplineMover::OnStartMoving)
HX_EVENT(EV_OnStopMoving, wzSplineMover::OnStopMoving)
HX_EVENT(EV_StartSoundPeriodic, wzSplineMover::OnStartSoundPeriodic)
HX_EVENT(EV_Partblocked, wzSplineMover::OnPartBlocked)
HX_END_CLASS

wzSplineMover::wzSplineMover() : splineMoverNode(nullptr) {}

// physicsObj is a member and dies with this object, so it is uninstalled first if it is still the
// active physics. Other physics installed in the meantime are left alone.
wzSplineMover::~wzSplineMover() {
    splineMoverNode.Remove();
    if (physics == &physicsObj) InstallPhysics(nullptr);
}

// Both Spawn and Restore call this; the InList test keeps a mover that is already linked at its
// place in the list.
void wzSplineMover::LinkMover() {
    splineMoverNode.SetOwner(this);
    if (!splineMoverNode.InList()) splineMoverNode.AddToEnd(tramCarList);
}

void wzSplineMover::Spawn() {
    waitThreadNum = -1;
    physicsObj.SetOwnerEntity(this);
    // The clip model is copied from the physics the entity has so far, so physicsObj gets a shape
    // of its own. Without one it is given null.
    const hxClipModel* spawned = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
    physicsObj.SetClipModel(spawned != nullptr ? new hxClipModel(*spawned) : nullptr, 1.0f, 0, true);
    physicsObj.AssignContents(spawnArgs.GetInt("solid", "1") != 0 ? CONTENTS_SOLID : 0);
    physicsObj.AssignClipMask(spawnArgs.GetInt("solidClip", "0") != 0 ? CONTENTS_SOLID : 0);
    physicsObj.SetAcceleration(spawnArgs.GetFloat("accel", "50"));
    physicsObj.SetDeceleration(spawnArgs.GetFloat("decel", "50"));
    // The pose has to be carried over before InstallPhysics makes physicsObj the entity's physics.
    if (physics != nullptr) {
        const hxMat3 axis = physics->AxisOf(0);
        const hxVec3 origin = physics->OriginOf(0);
        physicsObj.PlaceAxis(axis);
        physicsObj.PlaceOrigin(origin);
    }
    InstallPhysics(&physicsObj);
    LinkMover();
    DisableThinking(TH_PHYSICS);
    EnableThinking(TH_PHYSICS);
    if (animator.ModelDef() != nullptr) {
        const int idle = animator.FindAnim("idle");
        if (idle != 0) animator.PlayAnim(0, idle, gameLocal.gameTime, 0);
    }
    // Path and speed wait for this event, because OnPostSpawn needs the target list.
    PostEventAfterMs(&EV_PostSpawn, 0);
}

void wzSplineMover::OnPostSpawn() {
    // Searched from the end: with several paths among the targets, the last one is taken.
    for (int i = targets.Num() - 1; i >= 0; i--) {
        hxSplinePath* path = AsPath(targets[i].GetEntity());
        if (path != nullptr) {
            SetSpline(path);
            break;
        }
    }
    // Comes after SetSpline, so this speed replaces a zero that CheckSplineEnd may have set. A
    // mover that waits for its trigger keeps its path but gets speed 0.
    if (spawnArgs.GetInt("waitForTrigger", "0") != 0) {
        SetIdealSpeed(0.0f);
    } else {
        SetIdealSpeed(spawnArgs.GetFloat("speed", "50"));
    }
}

// A mover that is being attached to a master gives up its path.
void wzSplineMover::OnAttaching(hxEntity* master) {
    hxAnimatedEntity::OnAttaching(master);
    SetSpline(nullptr);
}

// Only the physics state goes into the snapshot; idealSpeed and the waiting thread are not part of
// it.
void wzSplineMover::PackSnapshot(hxDeltaBitMsg& msg) const { physicsObj.PackSnapshot(msg); }
void wzSplineMover::UnpackSnapshot(hxDeltaBitMsg& msg) { physicsObj.UnpackSnapshot(msg); }

void wzSplineMover::SetSpeed(float speed) { physicsObj.SetSpeed(speed); }
float wzSplineMover::GetSpeed() const { return physicsObj.GetSpeed(); }

// Keeps the requested value for GetIdealSpeed and passes the same value on to the physics.
void wzSplineMover::SetIdealSpeed(float speed) {
    idealSpeed = speed;
    SetSpeed(speed);
}

float wzSplineMover::GetIdealSpeed() const { return idealSpeed; }

// A null path clears both the path entity and the curve. The curve is built anew from the path's
// keys on every call and handed to physicsObj; it is not freed here.
void wzSplineMover::SetSpline(hxSplinePath* path) {
    physicsObj.SetSplineEntityHandle(path);
    hxCurve_Spline<hxVec3>* curve = path != nullptr ? hxEntity::CurveFromSpawnArgs(path->spawnArgs) : nullptr;
    physicsObj.SetSpline(curve);
    CheckSplineEnd(physicsObj.GetSpline(), path != nullptr ? &path->spawnArgs : nullptr);
}

hxSplinePath* wzSplineMover::GetSpline() const { return AsPath(physicsObj.GetSplineEntity()); }
const hxEntity* wzSplineMover::GetSplineEntity() const { return physicsObj.GetSplineEntity(); }

void wzSplineMover::SetAcceleration(float accel) { physicsObj.SetAcceleration(accel); }
void wzSplineMover::SetDeceleration(float decel) { physicsObj.SetDeceleration(decel); }

// The sign of "end_spline" tells in which direction of travel the path is an end: 1 stops a mover
// with positive speed, -1 one with negative speed. A mover going the other way, or standing at
// speed 0, passes the test unchanged.
void wzSplineMover::CheckSplineEnd(const hxCurve_Spline<hxVec3>* curve, const hxDict* args) {
    if (curve == nullptr || args == nullptr) return;
    const int end = args->GetInt("end_spline", "0");
    if (end == 0) return;
    if (SignOf(static_cast<float>(end)) != SignOf(GetSpeed())) return;
    // The stopping deceleration is asked for before the speed request changes to 0. It overwrites
    // the mover's normal value, which NotifyMoveDone resets through ResetDeceleration.
    physicsObj.SetDeceleration(physicsObj.DecelerationToStop());
    SetIdealSpeed(0.0f);
}

void wzSplineMover::ResetDeceleration(const hxDict* args) {
    if (args == nullptr) return;
    physicsObj.SetDeceleration(args->GetFloat("decel", "0"));
}

// Returns the one character before the last underscore of the entity's name: "track_b_12" gives
// "b". No path, no underscore, or an underscore only at the very start gives an empty string.
hxStr wzSplineMover::GetTrackInfo(const hxEntity* path) const {
    if (path == nullptr) return hxStr("");
    const char* text = path->NameText();
    const char* underscore = std::strrchr(text, '_');
    if (underscore == nullptr || underscore == text) return hxStr("");
    const char letter[2] = {underscore[-1], '\0'};
    return hxStr(letter);
}

// Clearing the number frees the slot, so OnSetCallback can accept a thread for the next move.
void wzSplineMover::NotifyMoveDone() {
    if (waitThreadNum >= 0) {
        hxThread::ObjectMoveDone(waitThreadNum, this);
        waitThreadNum = -1;
    }
    ResetDeceleration(&spawnArgs);
}

// Runs each script function named by a path key that begins with "call_doneMoving", passing the
// path and this mover as its first two entities.
void wzSplineMover::OnPathEnd() {
    hxEntity* path = physicsObj.GetSplineEntity();
    if (path == nullptr) return;
    // A called function may remove the path: the keys are copied first.
    const hxDict keys = path->spawnArgs;
    // The handle is resolved again for every call, since an earlier function may have removed the
    // path.
    const hxEntityHandle pathHandle(path);
    for (const hxKeyValue* kv = keys.MatchPrefix("call_doneMoving"); kv != nullptr;
         kv = keys.MatchPrefix("call_doneMoving", kv)) {
        // Empty values and calls that Init does not accept are skipped; the remaining keys still
        // run.
        if (kv->Value().Length() == 0) continue;
        wzScriptFuncUtility call;
        if (call.Init(kv->Value().Text()) <= 0) continue;
        call.InsertEntity(pathHandle.GetEntity(), 0);
        call.InsertEntity(this, 1);
        call.CallFunc(&spawnArgs);
    }
}

void wzSplineMover::OnSetSplineEvent(hxEntity* path) { SetSpline(AsPath(path)); }

void wzSplineMover::OnSetSpeedEvent(float value) {
    SetIdealSpeed(value);
    SetSpeed(value);
}

void wzSplineMover::OnGetSpeed() { hxThread::ReturnFloat(GetSpeed()); }

// Only one thread can wait at a time. The first gets 1 and is remembered; another one gets 0 until
// NotifyMoveDone has cleared the slot.
void wzSplineMover::OnSetCallback() {
    if (waitThreadNum >= 0) {
        hxThread::ReturnInt(0);
        return;
    }
    waitThreadNum = hxThread::CurrentThreadNum();
    hxThread::ReturnInt(1);
}

// The order matters: the path's functions run before the answer is formed, so a new spline set by
// one of them counts. The result is 0 with a valid spline and 1 without.
void wzSplineMover::OnDoneMoving() {
    NotifyMoveDone();
    OnPathEnd();
    hxThread::ReturnInt(physicsObj.HasValidSpline() ? 0 : 1);
}

void wzSplineMover::OnGetSplineEntity() { hxThread::ReturnEntity(GetSplineEntity()); }

void wzSplineMover::OnGetCurrentTrackInfo() { hxThread::ReturnString(GetTrackInfo(GetSpline()).Text()); }

void wzSplineMover::OnGetTrackInfo(hxEntity* path) { hxThread::ReturnString(GetTrackInfo(AsPath(path)).Text()); }

void wzSplineMover::OnGetIdealSpeed() { hxThread::ReturnFloat(GetIdealSpeed()); }

// Scales the "speed" key and not the current speed, so repeated calls do not add up: with speed
// 50, a scale of 0.5 gives 25 however often it is applied.
void wzSplineMover::OnApplySpeedScale(float scale) { SetIdealSpeed(spawnArgs.GetFloat("speed", "50") * scale); }

void wzSplineMover::OnAcceleration() { StartSoundByKey("snd_accel", 0, 0, false, nullptr); }

void wzSplineMover::OnDeceleration() { StartSoundByKey("snd_decel", 0, 0, false, nullptr); }

// "noisePeriodRange" is in seconds and the event takes milliseconds: "2 5" becomes 2000 and 5000.
void wzSplineMover::OnCruising() {
    hxVec2 range(0.0f, 0.0f);
    spawnArgs.GetVec2("noisePeriodRange", "0 0", range);
    const float least = range.x * 1000.0f;
    const float greatest = range.y * 1000.0f;
    // A noise that is already scheduled keeps its timing; cruising again does not start a second
    // chain.
    if (EventIsPosted(&EV_StartSoundPeriodic)) return;
    // A range of zero, which is also the default, means no periodic noise.
    if (std::sqrt(least * least + greatest * greatest) <= 0.001f) return;
    ProcessEvent(&EV_StartSoundPeriodic, "snd_noise", 0, ToMs(least), ToMs(greatest));
}

// Both steps are needed: halting the channel ends the current sound, cancelling the event prevents
// the next one.
void wzSplineMover::OnStopMoving() {
    HaltSoundChannel(0, false);
    CancelEvents(&EV_StartSoundPeriodic);
}

// Plays the sound once and posts itself again. Pending copies are cancelled first, so only one
// chain runs.
void wzSplineMover::OnStartSoundPeriodic(const char* key, int channel, int least, int greatest) {
    CancelEvents(&EV_StartSoundPeriodic);
    // The chain ends here once the wanted and the actual speed are both about zero. A mover that
    // stands but has a wanted speed keeps its noise.
    if (std::fabs(physicsObj.GetIdealSpeed()) < 0.001f && std::fabs(physicsObj.GetSpeed()) < 0.001f) return;
    int length = 0;
    if (!StartSoundByKey(key, channel, 0, false, &length)) length = 0;
    // A reversed range counts as the same range.
    const int low = std::min(least, greatest);
    const int high = std::max(least, greatest);
    // The next start never comes before the sound is over: a 3000 ms sound with a random pick of
    // 2400 waits 3000 ms. If the sound did not start, its length counts as 0 and the pick decides
    // alone.
    const int delay = std::max(length, RandomIntRange(low, high));
    const hxStr held(key);
    PostEventAfterMs(&EV_StartSoundPeriodic, delay, held.Text(), channel, least, greatest);
}

// The "damage" key scales the crush damage; without it a blocker is not hurt.
void wzSplineMover::OnPartBlocked(hxEntity* blocker) {
    const float scale = spawnArgs.GetFloat("damage", "0");
    if (scale > 0.0f && blocker != nullptr) {
        blocker->ReceiveDamage(this, this, hxVec3(0.0f, 0.0f, 0.0f), CRUSH_DAMAGE, scale, -1);
    }
    if (g_debugMover.IntegerValue() != 0) {
        gameLocal.Printf("%d: '%s' blocked by '%s'\n", gameLocal.gameTime, NameText(),
                         blocker != nullptr ? blocker->NameText() : "");
    }
}

// ---- Save record ------------------------------------------------------------------------------

void wzSplineMover::Save(hxSaveGame* savefile) const {
    // Restore reads these in the same order, so a change here needs the same change there.
    savefile->WriteStaticObject(physicsObj);
    savefile->WriteFloat(idealSpeed);
    savefile->WriteInt(waitThreadNum);
}

void wzSplineMover::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(physicsObj);
    // Points the entity's physics at the member object again.
    StorePhysicsPointer(&physicsObj);
    // Read into locals first, so that a failed read leaves the fields as they were.
    float speed = 0.0f;
    int32_t thread = -1;
    savefile->ReadFloat(speed);
    savefile->ReadInt(thread);
    if (savefile->Failed()) return;
    idealSpeed = speed;
    waitThreadNum = thread;
    // List membership is not in the save record, so the mover is linked again here.
    LinkMover();
}
