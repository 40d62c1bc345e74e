// hxSecurityCamera: a camera that sweeps, pauses and raises the alert.
#include "matchmod/mapents/SecurityCamera.h"

#include "baselib/math/Math.h"
#include "collision/CollisionModel.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

// Runs a camera as a cycle of posted events plus a check each frame. StartSweep queues the pause
// that ends the sweep, the pause queues the reversal, and the reversal starts the next sweep;
// FrameUpdate turns the model in between from the sweep's times. A sighted player breaks the
// cycle: the queued step is cancelled and an alert queued, which losing sight cancels in turn, and
// Event_ContinueSweep later picks the sweep up where it stopped. alertState and isSweeping tell
// these parts which step is in force. Once killed, the entity changes to a rigid body.
constinit const hxEventDef EV_ReverseSweep(FAMILY_EVENT, "<reverseSweep>");
constinit const hxEventDef EV_ContinueSweep(FAMILY_EVENT, "<continueSweep>");
constinit const hxEventDef EV_Pause(FAMILY_EVENT, "<pause>");
constinit const hxEventDef EV_Alert(FAMILY_EVENT, "<alert>");
constinit const hxEventDef EV_AddLight(FAMILY_EVENT, "<addLight>");

namespace {
const hxEventDef* const securityCameraEventList[] = {
    &EV_ReverseSweep,
    &EV_ContinueSweep,
    &EV_Pause,
    &EV_Alert,
    &EV_AddLight,
};
}  // namespace

constinit const hxEventFamily hxSecurityCameraEvents("hxSecurityCamera", securityCameraEventList);

// The trace model is saved as its raw bytes: the record's layout is pinned so the bytes mean the
// same on every build.
static_assert(sizeof(hxTraceModel) == 2828, "the saved trace model is 2828 bytes");

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxSecurityCamera)
HX_EVENT(EV_ReverseSweep, hxSecurityCamera::Event_ReverseSweep)
HX_EVENT(EV_ContinueSweep, hxSecurityCamera::Event_ContinueSweep)
HX_EVENT(EV_Pause, hxSecurityCamera::Event_Pause)
HX_EVENT(EV_Alert, hxSecurityCamera::Event_Alert)
HX_EVENT(EV_AddLight, hxSecurityCamera::Event_AddLight)
HX_END_CLASS

namespace {

constexpr int SECURITY_CAMERA_CLIP_MASK = 0x521;
constexpr int SECURITY_CAMERA_SIGHT_MASK = 0x10002;

// NaN is the one value unequal to itself and gives 0. The clamp runs in double, where both int
// limits are exact, so the cast cannot overflow; 5 seconds give 5000.
int RoundedMs(float seconds) {
    if (!(seconds == seconds)) return 0;
    return static_cast<int>(std::clamp(std::nearbyint(double(seconds) * 1000.0), -2147483648.0, 2147483647.0));
}

// A zero vector comes back unchanged instead of being divided by its length.
hxVec3 Normalised(const hxVec3& v) {
    hxVec3 n = v;
    if (n.LengthSqr() != 0.0f) n.Normalize();
    return n;
}

}  // namespace

// After OnKilled the entity's physics is the embedded debrisPhysics, which is destroyed right
// after this body, so the entity lets go of it first.
hxSecurityCamera::~hxSecurityCamera() { InstallPhysics(nullptr); }

void hxSecurityCamera::Spawn() {
    sweepAngle = spawnArgs.GetFloat("sweepAngle", "90");
    health = spawnArgs.GetInt("health", "100");
    scanFov = spawnArgs.GetFloat("scanFov", "90");
    scanDist = spawnArgs.GetFloat("scanDist", "200");
    flipAxis = spawnArgs.GetInt("flipAxis", "0") != 0;
    modelAxis = spawnArgs.GetInt("modelAxis", "0");
    if (modelAxis < 0 || modelAxis > 2) modelAxis = 0;
    spawnArgs.GetVector("viewOffset", "0 0 0", viewOffset);

    if (spawnArgs.GetInt("spotLight", "0") != 0) PostEventAfterMs(&EV_AddLight, 0);

    // The sign of the key picks the first direction and the rest is cut to whole degrees: -45.7
    // turns towards larger yaw by 45, while 90 turns towards smaller yaw by 90.
    turnPositive = sweepAngle < 0.0f;
    sweepAngle = std::trunc(std::fabs(sweepAngle));
    // scanFov is the full angle in degrees, so dividing by 360 gives half of it in radians: 90
    // stores cos 45, about 0.707, which SeesPlayer compares with a dot product.
    scanFovCos = std::cos(scanFov * hxMath::PI / 360.0f);
    // Yaw is measured from here during the sweep, so this has to be read before the first frame
    // turns the model.
    baseYaw = physics->AxisOf(0).ToAngles().yaw;
    StartSweep();
    AssignAlertState(CAMERA_SCANNING);
    EnableThinking(TH_THINK);
    if (health != 0) SetFlag(EF_TAKEDAMAGE, true);
    cameraArea = gameLocal.gamePVS.PointArea(physics->OriginOf(0));
    if (spawnArgs.GetString("cameraTarget", "")[0] == '\0') {
        spawnArgs.Set("cameraTarget", spawnArgs.GetString("name", ""));
    }

    const char* modelName = spawnArgs.GetString("clipmodel", "");
    if (modelName[0] == '\0') modelName = spawnArgs.GetString("model", "");
    const hxStr model(modelName);
    // The shape is loaded now but not used until OnKilled builds the falling body from it. On
    // failure the contents and clip mask below are not assigned.
    if (collisionModelManager == nullptr ||
        !collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), model.Text(), debrisShape)) {
        gameLocal.Error("hxSecurityCamera '%s': cannot load collision model %s", NameText(), model.Text());
        return;
    }
    physics->AssignContents(CONTENTS_SOLID);
    physics->AssignClipMask(SECURITY_CAMERA_CLIP_MASK);
    ApplySpawnArgChanges(nullptr);
}

// The model may look along any row of its axis, so modelAxis picks the row and flipAxis reverses
// it. With an unrotated model, modelAxis 1 and flipAxis set give (0, -1, 0).
hxVec3 hxSecurityCamera::ViewDirection() const {
    const int axis = modelAxis >= 0 && modelAxis <= 2 ? modelAxis : 0;
    const hxVec3 dir = physics->AxisOf(0)[axis];
    return flipAxis ? -dir : dir;
}

// Despite the key's name this is the length of one sweep in seconds, so a larger value turns more
// slowly: 90 degrees at 5 is 18 degrees a second.
float hxSecurityCamera::SweepSeconds() const { return spawnArgs.GetFloat("sweepSpeed", "5"); }

// The unsigned comparison rejects negative values along with those that are too large. A rejected
// state leaves the old one in place, which is then written to the shader parameter again.
void hxSecurityCamera::AssignAlertState(int state) {
    if (static_cast<unsigned>(state) <= static_cast<unsigned>(CAMERA_TRIGGERED)) alertState = state;
    renderEntity.shaderParms[7] = static_cast<float>(alertState);
    RefreshVisualsAndSound();
}

// Needs baseYaw and turnPositive set for the new sweep. The pause is queued with the same rounded
// length that sets sweepEndTime, so the event and the turning end together.
void hxSecurityCamera::StartSweep() {
    isSweeping = true;
    sweepStartTime = static_cast<float>(gameLocal.gameTime);
    const int ms = RoundedMs(SweepSeconds());
    sweepEndTime = sweepStartTime + static_cast<float>(ms);
    PostEventAfterMs(&EV_Pause, ms);
    StartSoundByKey("snd_moving", 3, 0, false, nullptr);
}

// Tests run from cheap to costly: visible areas, distance, cone, and last the trace. Distance and
// cone are measured to the player's origin, but the trace goes to the eyes.
bool hxSecurityCamera::SeesPlayer() {
    const hxPVSHandle handle = gameLocal.gamePVS.AllocCurrentPVS(cameraArea, PVS_DEFAULT);
    bool seen = false;
    const hxVec3 origin = physics->OriginOf(0);
    const hxVec3 forward = ViewDirection();
    for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS && !seen; i++) {
        hxEntity* ent = gameLocal.entities[i];
        if (ent == nullptr || ent->HasFlag(EF_NOTARGET)) continue;
        if (!gameLocal.gamePVS.InCurrentPVS(handle, ent->PvsAreaList(), ent->PvsAreaCount())) continue;
        hxVec3 dir = ent->physics->OriginOf(0) - origin;
        // Normalize returns the old length and leaves dir a unit vector, which the cone test
        // needs. A player exactly at the camera's origin keeps a zero dir, whose dot product of 0
        // fails a 90 degree cone.
        const float distance = dir.LengthSqr() != 0.0f ? dir.Normalize() : 0.0f;
        if (distance > scanDist) continue;
        // With a 90 degree cone, a player 30 degrees off the view direction gives 0.866 and
        // passes; one 50 degrees off gives 0.643 and is skipped.
        if (dir * forward < scanFovCos) continue;
        hxTrace tr;
        gameLocal.TracePoint(this, tr, origin, ent->EyePoint(), SECURITY_CAMERA_SIGHT_MASK, this);
        if (tr.fraction == 1.0f || gameLocal.GetTraceEntity(tr) == ent) seen = true;
    }
    // One exit, so the slot goes back whether or not anyone was seen.
    gameLocal.gamePVS.FreeCurrentPVS(handle);
    return seen;
}

// Sight is acted on in two states: scanning turns to alerted when a player appears, and alerted to
// losing sight when none is left. In the other two the camera holds still and waits for
// Event_ContinueSweep.
void hxSecurityCamera::FrameUpdate() {
    if (thinkFlags & TH_THINK) {
        if (g_showEntityInfo.IntegerValue() != 0) DrawViewCone();
        // Ends the watching, not the entity's frames: with the flag clear, later calls still step
        // the physics and submit the visuals.
        if (health <= 0) {
            DisableThinking(TH_THINK);
            return;
        }
    }
    RunPhysicsStep();
    if ((thinkFlags & TH_THINK) == 0) {
        SubmitVisuals();
        return;
    }
    if (SeesPlayer()) {
        if (alertState == CAMERA_SCANNING) {
            AssignAlertState(CAMERA_ALERTED);
            sightStartTime = static_cast<float>(gameLocal.gameTime);
            // A running sweep has its pause queued and a resting camera its reversal, so
            // isSweeping must be read before it is cleared. Left in the queue, that event would
            // carry on the cycle during the alert.
            CancelEvents(isSweeping ? &EV_Pause : &EV_ReverseSweep);
            isSweeping = false;
            HaltSoundChannel(0, false);
            StartSoundByKey("snd_sight", 3, 0, false, nullptr);
            // The player has to stay in view for this long, since losing sight cancels the event.
            PostEventAfterSec(&EV_Alert, spawnArgs.GetFloat("sightTime", "5"));
        }
    } else {
        if (alertState == CAMERA_ALERTED) {
            AssignAlertState(CAMERA_LOSING_SIGHT);
            CancelEvents(&EV_Alert);
            PostEventAfterSec(&EV_ContinueSweep, spawnArgs.GetFloat("sightResume", "1.5"));
        }
        if (isSweeping) {
            hxAngles angles = physics->AxisOf(0).ToAngles();
            const float duration = sweepEndTime - sweepStartTime;
            // A sweep of no duration is already complete.
            const float fraction =
                duration > 0.0f ? (static_cast<float>(gameLocal.gameTime) - sweepStartTime) / duration : 1.0f;
            const float travel = fraction * sweepAngle;
            // Halfway through a 90 degree sweep from yaw 0, travel is 45 and the yaw is 45 or -45
            // by direction. Pitch and roll keep their current values.
            angles.yaw = turnPositive ? baseYaw + travel : baseYaw - travel;
            OrientToAngles(angles);
        }
    }
    SubmitVisuals();
}

void hxSecurityCamera::Event_Pause() {
    isSweeping = false;
    HaltSoundChannel(0, false);
    StartSoundByKey("snd_stop", 3, 0, false, nullptr);
    PostEventAfterSec(&EV_ReverseSweep, spawnArgs.GetFloat("sweepWait", "0.5"));
}

void hxSecurityCamera::Event_ReverseSweep() {
    // The next sweep starts from the yaw actually reached, so the model does not jump when it
    // turns back.
    baseYaw = physics->AxisOf(0).ToAngles().yaw;
    turnPositive = !turnPositive;
    StartSweep();
}

// The triggered state lasts for "wait" seconds whether or not the player stays in view. Scanning
// then resumes, and a player still there starts a new alert.
void hxSecurityCamera::Event_Alert() {
    AssignAlertState(CAMERA_TRIGGERED);
    HaltSoundChannel(0, false);
    StartSoundByKey("snd_activate", 3, 0, false, nullptr);
    FireTargets(this);
    CancelEvents(&EV_ContinueSweep);
    PostEventAfterSec(&EV_ContinueSweep, spawnArgs.GetFloat("wait", "20"));
}

// Moves the start time so that the sweep has the same fraction behind it as at the sighting. A
// sweep from 1000 to 6000 sighted at 3500 is half done; resumed at 10000, it runs from 7500 to
// 12500 and pauses in 2500 ms.
void hxSecurityCamera::Event_ContinueSweep() {
    const float duration = sweepEndTime - sweepStartTime;
    const float fraction = duration > 0.0f ? (sightStartTime - sweepStartTime) / duration : 1.0f;
    sweepStartTime = static_cast<float>(gameLocal.gameTime) - duration * fraction;
    const int ms = RoundedMs(SweepSeconds());
    sweepEndTime = sweepStartTime + static_cast<float>(ms);
    // A sighting during the pause gives a fraction above 1: 250 ms after a 5000 ms sweep it is
    // 1.05 and the remainder about -250, which the clamp turns into an immediate pause.
    const double remaining = std::trunc(double(ms) * (1.0 - double(fraction)));
    PostEventAfterMs(&EV_Pause, static_cast<int>(std::clamp(remaining, 0.0, 2147483647.0)));
    StartSoundByKey("snd_moving", 3, 0, false, nullptr);
    alertState = CAMERA_SCANNING;
    renderEntity.shaderParms[7] = 0.0f;
    RefreshVisualsAndSound();
    isSweeping = true;
}

// right is horizontal and square to forward. A forward of (1, 0, 0) gives right (0, 1, 0) and up
// (0, 0, -1). A vertical forward has no horizontal part to build on, so a fixed right is used.
void hxSecurityCamera::ViewFrame(hxVec3& forward, hxVec3& right, hxVec3& up) const {
    forward = ViewDirection();
    if (forward.x * forward.x + forward.y * forward.y != 0.0f) {
        right = Normalised(hxVec3(-forward.y, forward.x, 0.0f));
    } else {
        right = hxVec3(1.0f, 0.0f, 0.0f);
    }
    up = right.Cross(forward);
}

void hxSecurityCamera::Event_AddLight() {
    hxVec3 forward, right, up;
    ViewFrame(forward, right, up);
    const hxVec3 origin = physics->OriginOf(0);
    const hxVec3 target = origin + forward * scanDist;
    const float t = std::tan(scanFov * hxMath::PI / 360.0f);
    // Both vectors run from the target to the edge of the scan cone at scanDist. For 90 degrees
    // and 200 units, lightUp is about 141 along up and 59 back along forward.
    const hxVec3 lightUp = origin + Normalised(forward + up * t) * scanDist - target;
    const hxVec3 lightRight = origin + Normalised(forward + right * t) * scanDist - target;
    hxVec3 lightOffset;
    spawnArgs.GetVector("lightOffset", "0 0 0", lightOffset);

    hxDict args;
    args.Set("origin", (origin + lightOffset).ToString(2));
    args.Set("light_target", target.ToString(2));
    args.Set("light_right", lightRight.ToString(2));
    args.Set("light_up", lightUp.ToString(2));
    args.Set("angle", FormatTemp("%f", physics->AxisOf(0)[0].ToYaw()));
    hxEntity* light = gameLocal.SpawnEntityType(hxLight::Type, &args);
    if (light == nullptr) return;
    // The light is placed just once, so it is attached to follow the camera's turning.
    light->AttachTo(this, true);
    light->RefreshVisualsAndSound();
}

hxRenderViewParms* hxSecurityCamera::CameraViewOf() {
    hxRenderViewParms* view = hxEntity::CameraViewOf();
    view->fovX = scanFov;
    view->fovY = scanFov;
    view->viewAxis = ViewDirection().ToAngles().ToMat3();
    // viewOffset is added in world axes and does not turn with the camera.
    view->viewOrigin = physics->OriginOf(0) + viewOffset;
    return view;
}

void hxSecurityCamera::SubmitVisuals() {
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    // Clearing the flag first means one submission per request. The remote view is then filled in
    // before the render entity is handed over, so the renderer receives both together.
    DisableThinking(TH_UPDATEVISUALS);
    if (hxEntity* target = cameraTarget.GetEntity()) renderEntity.remoteRenderView = target->CameraViewOf();
    if (renderEntity.model == nullptr || IsConcealed() || gameLocal.renderWorld == nullptr) return;
    if (modelDefHandle != -1) {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    } else {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    }
}

bool hxSecurityCamera::ReactToPain(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_damage", nullptr)) {
        PlayEffectAt(effect, renderEntity.origin, renderEntity.axis, false, hxVec3(0, 0, 0), false, false, 0,
                     hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    return true;
}

// The effect and the debris take their place from the current physics, so both come before
// InstallPhysics, after which physics means debrisPhysics. Clearing isSweeping keeps FrameUpdate
// from turning the body.
void hxSecurityCamera::OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    isSweeping = false;
    HaltSoundChannel(0, false);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_destroyed", nullptr)) {
        gameLocal.PlayEffect(effect, physics->OriginOf(0), physics->AxisOf(0), false, hxVec3(0, 0, 0), false, false, 0,
                             hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    debrisPhysics.SetOwnerEntity(this);
    debrisPhysics.SetClipModel(new hxClipModel(debrisShape), 0.02f, 0, true);
    debrisPhysics.PlaceOrigin(physics->OriginOf(0));
    debrisPhysics.PlaceAxis(physics->AxisOf(0));
    debrisPhysics.AssignBounciness(0.2f);
    debrisPhysics.AssignFriction(0.6f, 0.6f, 0.2f);
    debrisPhysics.AssignGravity(gameLocal.GetGravity());
    debrisPhysics.AssignContents(CONTENTS_SOLID);
    debrisPhysics.AssignClipMask(SECURITY_CAMERA_CLIP_MASK);
    InstallPhysics(&debrisPhysics);
    debrisPhysics.RequestDropToFloor();
}

void hxSecurityCamera::DrawViewCone() const {
    if (gameLocal.renderWorld == nullptr) return;
    hxVec3 forward, right, up;
    ViewFrame(forward, right, up);
    const float t = std::tan(scanFov * hxMath::PI / 360.0f);
    const float half = t * 0.5f;
    const hxVec3 origin = physics->OriginOf(0);
    // Points lie at scanDist from the camera, whatever the spread. At 90 degrees the outer rim is
    // 45 degrees off the view direction and the inner, with half the tangent, about 27.
    auto rim = [&](float angle, float spread) {
        return origin + Normalised(forward + up * (std::cos(angle) * spread) + right * (std::sin(angle) * spread)) * scanDist;
    };
    const hxVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const hxVec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    hxVec3 outerPrev = rim(0.0f, t);
    hxVec3 innerPrev = rim(0.0f, half);
    const hxVec3 centre = origin + forward * scanDist;
    for (int i = 1; i <= 11; i++) {
        const float angle = static_cast<float>(i) * hxMath::TWO_PI / 12.0f;
        const hxVec3 outer = rim(angle, t);
        const hxVec3 inner = rim(angle, half);
        gameLocal.renderWorld->DrawDebugLine(red, outerPrev, outer, 0, false);
        gameLocal.renderWorld->DrawDebugLine(red, origin, outer, 0, false);
        gameLocal.renderWorld->DrawDebugLine(blue, outer, inner, 0, false);
        gameLocal.renderWorld->DrawDebugLine(blue, innerPrev, inner, 0, false);
        gameLocal.renderWorld->DrawDebugLine(blue, inner, centre, 0, false);
        outerPrev = outer;
        innerPrev = inner;
    }
}

// Restore reads these fields back in exactly this order and with the same types, so a change here
// needs the same change there.
void hxSecurityCamera::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(baseYaw);
    savefile->WriteFloat(sweepAngle);
    savefile->WriteInt(modelAxis);
    savefile->WriteBool(flipAxis);
    savefile->WriteFloat(scanDist);
    savefile->WriteFloat(scanFov);
    savefile->WriteFloat(sweepStartTime);
    savefile->WriteFloat(sweepEndTime);
    savefile->WriteBool(turnPositive);
    savefile->WriteBool(isSweeping);
    savefile->WriteInt(alertState);
    savefile->WriteFloat(sightStartTime);
    savefile->WriteFloat(scanFovCos);
    savefile->WriteVec3(viewOffset);
    savefile->WriteInt(cameraArea);
    savefile->WriteStaticObject(debrisPhysics);
    savefile->Write(&debrisShape, static_cast<int>(sizeof(debrisShape)));
}

void hxSecurityCamera::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(baseYaw);
    savefile->ReadFloat(sweepAngle);
    savefile->ReadInt(modelAxis);
    // An axis row outside the matrix would be read past it.
    if (modelAxis < 0 || modelAxis > 2) modelAxis = 0;
    savefile->ReadBool(flipAxis);
    savefile->ReadFloat(scanDist);
    savefile->ReadFloat(scanFov);
    savefile->ReadFloat(sweepStartTime);
    savefile->ReadFloat(sweepEndTime);
    savefile->ReadBool(turnPositive);
    savefile->ReadBool(isSweeping);
    savefile->ReadInt(alertState);
    if (static_cast<unsigned>(alertState) > static_cast<unsigned>(CAMERA_TRIGGERED)) alertState = CAMERA_SCANNING;
    savefile->ReadFloat(sightStartTime);
    savefile->ReadFloat(scanFovCos);
    savefile->ReadVec3(viewOffset);
    savefile->ReadInt(cameraArea);
    savefile->ReadStaticObject(debrisPhysics);
    // Read into a local, so debrisShape does not take on counts that have not been checked.
    hxTraceModel shape;
    savefile->Read(&shape, static_cast<int>(sizeof(shape)));
    // Counts that do not fit their arrays would index past them: such a shape is dropped.
    bool countsFit = shape.numVerts >= 0 && shape.numVerts <= TRACE_MAX_VERTICES && shape.numEdges >= 0 &&
                     shape.numEdges <= TRACE_MAX_EDGES && shape.numPolys >= 0 && shape.numPolys <= TRACE_MAX_POLYGONS;
    // countsFit guards the loop from its first step, so a bad numPolys is not used to index polys.
    for (int p = 0; countsFit && p < shape.numPolys; p++) {
        const hxTraceModelPoly& poly = shape.polys[p];
        countsFit = poly.numEdges >= 0 && poly.numEdges <= TRACE_MAX_POLYGON_EDGES;
    }
    debrisShape = countsFit ? shape : hxTraceModel();
}
