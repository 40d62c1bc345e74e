// hxCamera and its kinds: view cameras, animated cameras, portal skies and playback cameras.
#include "matchmod/mapents/Camera.h"

#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclPlayback.h"
#include "framework/files/FileSystem.h"
#include "matchmod/mapents/DeclCameraDef.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Thread.h"
#include "renderer/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Fills a render view record for several kinds of camera entity and turns map triggers, script
// events and the passing of time into starting, blending and ending them. A view is asked for
// through CameraViewOf, which passes the entity's record to the GetViewParms of the kind. View and
// animated cameras make themselves current through gameLocal.SetCamera and give that up in Stop,
// which also fires their targets. The animated camera is moved on from both FrameUpdate and
// GetViewParms; they share cycle, cycleStartTime and lastFrame, so either one may finish a cycle
// or stop the camera. Save and Restore must keep to the same field order.
constinit const hxEventDef EV_Getattachments(FAMILY_EVENT, "<getattachments>");
constinit const hxEventDef EV_SetFOV(FAMILY_EVENT, "setFOV", "f");
constinit const hxEventDef EV_GetFOV(FAMILY_EVENT, "getFOV", nullptr, 'f');
constinit const hxEventDef EV_BlendFOV(FAMILY_EVENT, "blendFOV", "fff");
constinit const hxEventDef EV_Start(FAMILY_EVENT, "start");
constinit const hxEventDef EV_Stop(FAMILY_EVENT, "stop");
constinit const hxEventDef EV_IsActive(FAMILY_EVENT, "isActive", "", 'd');

namespace {
const hxEventDef* const cameraEventList[] = {
    &EV_Getattachments,
    &EV_SetFOV,
    &EV_GetFOV,
    &EV_BlendFOV,
    &EV_Start,
    &EV_Stop,
    &EV_IsActive,
};

// A float of milliseconds into the int a save game keeps, truncated and clamped.
int32_t TruncatedMs(float ms) {
    // Only NaN differs from itself. It is caught first because clamp cannot order it and casting
    // it to an integer is undefined.
    if (!(ms == ms)) return 0;
    // The clamp runs in double because a float cannot hold 2147483647 exactly. 1999.9 becomes 1999
    // and 3e9 becomes 2147483647.
    return static_cast<int32_t>(std::clamp(std::trunc(double(ms)), -2147483648.0, 2147483647.0));
}

// Saturates instead of wrapping, so frame and time sums done in 64 bits stay ordered when they are
// stored as int.
int32_t ClampToInt(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The game stores its current camera as a plain entity, so the type is tested before the cast; an
// entity of another type counts as no camera.
hxCamera* CurrentCamera() {
    hxEntity* current = gameLocal.GetCamera();
    return current != nullptr && current->IsType(hxCamera::Type) ? static_cast<hxCamera*>(current) : nullptr;
}

}  // namespace

constinit const hxEventFamily hxCameraEvents("hxCamera", cameraEventList);

// ---- hxCamera ------------------------------------------------------------------------------------

HX_CLASS_TYPE(hxEntity, hxCamera, nullptr, hxClass::noStates)

hxClass* hxCamera::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "hxCamera");
    return nullptr;
}

hxRenderViewParms* hxCamera::CameraViewOf() {
    // A null record needs no test here, because each GetViewParms below returns at once on null.
    hxRenderViewParms* view = hxEntity::CameraViewOf();
    GetViewParms(view);
    return view;
}

// ---- hxCameraView --------------------------------------------------------------------------------

HX_CLASS_DECLARATION_EVENTS(hxCamera, hxCameraView)
HX_EVENT(EV_Activate, hxCameraView::Event_Activate)
HX_EVENT(EV_Getattachments, hxCameraView::Event_SetAttachments)
HX_EVENT(EV_SetFOV, hxCameraView::Event_SetFOV)
HX_EVENT(EV_BlendFOV, hxCameraView::Event_BlendFOV)
HX_EVENT(EV_GetFOV, hxCameraView::Event_GetFOV)
HX_END_CLASS

hxCameraView::hxCameraView() { ResetFov(g_fov.FloatValue()); }

void hxCameraView::ResetFov(float fov) {
    // A blend of zero length with equal ends: the value is fov at whatever time it is asked for,
    // and a blend still running is dropped.
    fovSetting.Init(static_cast<float>(gameLocal.gameTime), 0.0f, fov, fov);
}

float hxCameraView::CurrentFov() { return fovSetting.ValueAt(static_cast<float>(gameLocal.gameTime)); }

void hxCameraView::Spawn() {
    // A camera without a target key becomes its own target, under its own name.
    if (spawnArgs.GetString("cameraTarget", "")[0] == '\0') {
        spawnArgs.Set("cameraTarget", spawnArgs.GetString("name", ""));
    }
    // The default has to be given as text, so the cvar's value is formatted first; a "fov" key on
    // the entity overrides it.
    const float fov = spawnArgs.GetFloat("fov", FormatTemp("%f", g_fov.FloatValue()));
    ResetFov(fov);
    // The names in "attachedTo" and "attachedView" may belong to entities that spawn later, so the
    // lookup is left to an event instead of being made during Spawn.
    PostEventAfterMs(&EV_Getattachments, 0);
    ApplySpawnArgChanges(nullptr);
}

void hxCameraView::Save(hxSaveGame* savefile) const {
    // The blend is saved whole, so one in progress goes on after loading. Its times are floats in
    // memory but whole milliseconds in the file, and Restore reads them back through ints.
    savefile->WriteInt(TruncatedMs(fovSetting.duration));
    savefile->WriteInt(TruncatedMs(fovSetting.startTime));
    savefile->WriteFloat(fovSetting.startValue);
    savefile->WriteFloat(fovSetting.endValue);
    savefile->WriteObject(attachedTo.GetEntity());
    savefile->WriteObject(attachedView.GetEntity());
}

void hxCameraView::Restore(hxRestoreGame* savefile) {
    int32_t duration = 0;
    int32_t start = 0;
    savefile->ReadInt(duration);
    savefile->ReadInt(start);
    fovSetting.duration = static_cast<float>(duration);
    fovSetting.startTime = static_cast<float>(start);
    savefile->ReadFloat(fovSetting.startValue);
    savefile->ReadFloat(fovSetting.endValue);
    // The list order must match Save: carrier first, then the target looked at.
    for (hxEntityHandle* handle : {&attachedTo, &attachedView}) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        // A saved null, or an object that is not an entity, leaves the handle set to null, and the
        // view falls back to the camera itself.
        hxEntity* entity = object != nullptr && object->IsType(hxEntity::Type) ? static_cast<hxEntity*>(object) : nullptr;
        handle->Set(entity);
    }
}

void hxCameraView::Event_SetAttachments() {
    const char* carrier = spawnArgs.GetString("attachedTo", "");
    // An empty key leaves the handle alone, so GetViewParms uses the camera's own origin and axis.
    if (carrier[0] != '\0') attachedTo.Set(gameLocal.FindEntity(carrier));
    const char* target = spawnArgs.GetString("attachedView", "");
    if (target[0] != '\0') attachedView.Set(gameLocal.FindEntity(target));
}

void hxCameraView::Event_Activate(hxEntity*) {
    // Activation does nothing unless the map sets "trigger"; with it, each activation toggles the
    // camera.
    if (spawnArgs.GetInt("trigger", "0") == 0) return;
    if (gameLocal.GetCamera() == this) {
        if (g_debugCinematic.IntegerValue() != 0) gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNum, NameText());
        // Toggling off only clears the current camera. Unlike Stop, it does not fire the targets.
        gameLocal.SetCamera(nullptr);
    } else {
        if (g_debugCinematic.IntegerValue() != 0) gameLocal.Printf("%d: '%s' start\n", gameLocal.frameNum, NameText());
        gameLocal.SetCamera(this);
    }
}

void hxCameraView::Event_BlendFOV(float beginFov, float endFov, float seconds) {
    // Scripts give seconds while the blend runs on game time, so 1.5 becomes 1500 ms, rounded to a
    // whole millisecond.
    const double ms = std::nearbyint(double(seconds) * 1000.0);
    fovSetting.Init(static_cast<float>(gameLocal.gameTime), static_cast<float>(ms), beginFov, endFov);
}

void hxCameraView::Event_GetFOV() { hxThread::ReturnFloat(CurrentFov()); }

void hxCameraView::Stop() {
    if (g_debugCinematic.IntegerValue() != 0) gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNum, NameText());
    // The camera is cleared before the targets fire. In the other order, a target that starts
    // another camera would have it cleared again at once.
    gameLocal.SetCamera(nullptr);
    FireTargets(gameLocal.GetLocalPlayer());
}

void hxCameraView::GetViewParms(hxRenderViewParms* view) {
    if (view == nullptr) return;
    hxEntity* carrier = attachedTo.GetEntity();
    // A carrier replaces the camera as the source of both origin and axis; the camera's own
    // placement then has no effect.
    const hxEntity* source = carrier != nullptr ? carrier : this;
    view->viewOrigin = source->physics->OriginOf(0);
    if (hxEntity* target = attachedView.GetEntity()) {
        hxVec3 dir = target->physics->OriginOf(0) - view->viewOrigin;
        // When target and source share an origin, the direction has no length to divide by, so it
        // is not normalized.
        if (dir.LengthSqr() != 0.0f) dir.Normalize();
        view->viewAxis = dir.ToMat3();
    } else {
        view->viewAxis = source->physics->AxisOf(0);
    }
    gameLocal.CalcFov(CurrentFov(), view->fovX, view->fovY);
}

// ---- wzCameraPortalSky ---------------------------------------------------------------------------

HX_CLASS_DECLARATION(hxCamera, wzCameraPortalSky)

void wzCameraPortalSky::Spawn() {
    // The registered sky counts whether or not it is seen this frame.
    if (gameLocal.portalSkyEntity != nullptr && gameLocal.portalSkyEntity != this) {
        gameLocal.Error("Only one portal sky camera allowed");
        return;
    }
    // Restore calls Spawn too, so a loaded sky registers again; the check above lets the same
    // entity through.
    gameLocal.SetPortalSky(this);
}

void wzCameraPortalSky::GetViewParms(hxRenderViewParms* view) {
    if (view == nullptr) return;
    // Only the origin and viewId are written. The axis and the fields of view stay as the record
    // had them.
    view->viewOrigin = physics->OriginOf(0);
    view->viewId = -1;
}

// ---- wzCameraPlayback ----------------------------------------------------------------------------

HX_CLASS_DECLARATION(hxCamera, wzCameraPlayback)

void wzCameraPlayback::Spawn() {
    // Restore runs Spawn, so after loading the playback begins again from its start instead of
    // where it was saved.
    pathStartTime = gameLocal.gameTime;
    playback = declManager != nullptr ? declManager->PlaybackByIndex(g_currentPlayback.IntegerValue(), true) : nullptr;
}

void wzCameraPlayback::GetViewParms(hxRenderViewParms* view) {
    if (view == nullptr) return;
    wzPlaybackFrame sample{};
    const int t = gameLocal.gameTime - pathStartTime;
    const bool ended = declManager == nullptr ||
                       declManager->GetPlaybackData(const_cast<wzDeclPlayback*>(playback), 0x41, t, t, &sample);
    // When the data reports its end, the start moves to the present, so the next view samples from
    // time 0 and the path loops. This view still uses the sample just read.
    if (ended) pathStartTime = gameLocal.gameTime;
    view->viewOrigin = sample.origin;
    view->viewAxis = sample.angles.ToMat3();
    gameLocal.CalcFov(g_fov.FloatValue(), view->fovX, view->fovY);
}

// ---- hxCameraAnim --------------------------------------------------------------------------------

HX_CLASS_DECLARATION_EVENTS(hxCamera, hxCameraAnim)
HX_EVENT(EV_Start, hxCameraAnim::Event_Start)
HX_EVENT(EV_Stop, hxCameraAnim::Event_Stop)
HX_EVENT(EV_Activate, hxCameraAnim::Event_Activate)
HX_EVENT(EV_IsActive, hxCameraAnim::Event_IsActive)
HX_EVENT(EV_Script_setcallback, hxCameraAnim::Event_SetCallback)
HX_END_CLASS

hxCameraAnim::~hxCameraAnim() {
    // Keeps the game from holding a pointer to a destroyed camera. No targets are fired here,
    // since Stop is not called.
    if (gameLocal.GetCamera() == this) gameLocal.SetCamera(nullptr);
}

const hxMD5CameraAnim* hxCameraAnim::Animation() const {
    return cameraDef != nullptr && cameraDef->anims.Num() > 0 ? cameraDef->anims[0] : nullptr;
}

bool hxCameraAnim::IsPlaying() const {
    if (gameLocal.GetCamera() == this) return true;
    // The game keeps no current camera without a local player, yet the cinematic still runs its
    // course there: it prints, wakes its thread and fires its targets when it ends.
    return (thinkFlags & TH_THINK) != 0 && gameLocal.GetLocalPlayer() == nullptr;
}

void hxCameraAnim::LookUpDefinition() {
    const char* name = spawnArgs.GetString("camera", "");
    hxDecl* decl = declManager != nullptr ? declManager->FindType(DECL_CAMERADEF, name, false) : nullptr;
    // The cast gives null both for a missing declaration and for one of another type. GetViewParms
    // warns when it finds no definition.
    cameraDef = dynamic_cast<const hxDeclCameraDef*>(decl);
}

void hxCameraAnim::Spawn() {
    if (spawnArgs.FindKey("old_origin") != nullptr) {
        hxVec3 oldOrigin;
        spawnArgs.GetVector("old_origin", "0 0 0", oldOrigin);
        // For an animation recorded around one place and moved to another: with "old_origin" 60 0
        // 0 and the entity at 100 0 0, the offset is 40 0 0, added to every frame's position.
        offset = physics->OriginOf(0) - oldOrigin;
    } else {
        offset = hxVec3(0.0f, 0.0f, 0.0f);
    }
    // SetCamera passes over entities with this flag when it removes others for a cinematic.
    cinematic = true;
    LookUpDefinition();
    // With both cvars set, map foo and camera cam1 give cinematics/foo_cam1.cincmd. The file is
    // opened and closed without being read, and a missing one is ignored.
    if (cvarSystem->GetCVarBool("com_makingBuild") && cvarSystem->GetCVarBool("com_Bundler") &&
        hxLib::fileService != nullptr) {
        hxStr mapBase = gameLocal.mapFileName;
        mapBase.RemoveDirectory();
        mapBase.RemoveExtension();
        hxStr path = FormatTemp("cinematics/%s_%s.cincmd", mapBase.Text(), NameText());
        if (hxFile* file = hxLib::fileService->OpenFileRead(path.Text(), true, nullptr)) {
            hxLib::fileService->CloseFile(file);
        }
    }
}

void hxCameraAnim::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(threadNum);
    savefile->WriteVec3(offset);
    savefile->WriteInt(cycleStartTime);
    savefile->WriteInt(cycle);
    savefile->WriteInt(lastFrame);
    // The activator is written as a spawn id, not as an object. cameraDef is not written at all:
    // Restore finds it again from the "camera" key.
    savefile->WriteInt(activator.GetSpawnId());
}

void hxCameraAnim::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(threadNum);
    savefile->ReadVec3(offset);
    savefile->ReadInt(cycleStartTime);
    savefile->ReadInt(cycle);
    savefile->ReadInt(lastFrame);
    int32_t handle = 0;
    savefile->ReadInt(handle);
    activator.SetSpawnId(handle);
    LookUpDefinition();
}

int hxCameraAnim::CycleMs(const hxMD5CameraAnim& anim) const {
    // Zero tells the callers that the cycle cannot be repeated; it also avoids dividing by a zero
    // rate.
    if (anim.frameRate <= 0) return 0;
    // A cut skips a frame without taking time, so it is left out: 92 frames with 2 cuts at 30
    // frames a second last 3000 ms.
    return ClampToInt(int64_t(anim.NumFrames() - anim.NumCuts()) * 1000 / anim.frameRate);
}

void hxCameraAnim::FrameAt(int gameTime, int& rawFrame, float& blend) const {
    rawFrame = 0;
    blend = 0.0f;
    const hxMD5CameraAnim* anim = Animation();
    if (anim == nullptr || anim->frameRate <= 0) return;
    const int64_t dt = int64_t(gameTime) - cycleStartTime;
    // At equal rates each tic shows one whole frame without blending. If frameMsec were 16 at 60
    // tics, 160 ms would give frame 10, where the general sum below gives frame 9 and a blend of
    // 0.6.
    if (anim->frameRate == gameLocal.ticRate && gameLocal.frameMsec > 0) {
        rawFrame = ClampToInt(dt / gameLocal.frameMsec);
        return;
    }
    // Milliseconds times rate counts thousandths of a frame. At 24 frames a second, 100 ms gives
    // 2400: frame 2, blended 0.4 towards frame 3.
    const int64_t t = dt * anim->frameRate;
    rawFrame = ClampToInt(t / 1000);
    blend = static_cast<float>(t % 1000) * 0.001f;
}

void hxCameraAnim::Start() {
    cycle = spawnArgs.GetInt("cycle", "0");
    // A missing or zero "cycle" plays once. A negative one is never counted down and so repeats
    // until something stops the camera.
    if (cycle == 0) cycle = 1;
    if (g_debugCinematic.IntegerValue() != 0) gameLocal.Printf("%d: '%s' start\n", gameLocal.frameNum, NameText());
    // No frame has been shown yet, so the first view sees a change of frame and runs the frame
    // commands.
    lastFrame = -1;
    cycleStartTime = gameLocal.gameTime;
    gameLocal.SetCamera(this);
    // Without a local player SetCamera returns without storing the camera, and this flag alone
    // then marks it as playing.
    EnableThinking(TH_THINK);
    if (const hxMD5CameraAnim* anim = Animation(); anim != nullptr && renderSystem != nullptr) {
        renderSystem->TrackTextureUsage(0, anim->frameRate, NameText());
    }
    hxPlayer* player = gameLocal.GetLocalPlayer();
    // The player's view for this game time may already be built. Building it again shows the
    // camera in this frame rather than the next.
    if (player != nullptr && player->renderView && player->renderView->time == gameLocal.gameTime) {
        player->BuildRenderView();
    }
}

void hxCameraAnim::Stop() {
    // A camera that is not playing returns here, so it wakes no thread and fires no targets.
    if (!IsPlaying()) return;
    if (g_debugCinematic.IntegerValue() != 0) gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNum, NameText());
    DisableThinking(TH_THINK);
    // The camera is given up before the thread is told and the targets fire, so a camera that a
    // target starts is not cleared afterwards.
    gameLocal.SetCamera(nullptr);
    if (threadNum != 0) {
        hxThread::ObjectMoveDone(threadNum, this);
        // Zero means no thread waits, which Event_SetCallback requires before it accepts another.
        threadNum = 0;
    }
    FireTargets(activator.GetEntity());
    if (const hxMD5CameraAnim* anim = Animation(); anim != nullptr && renderSystem != nullptr) {
        renderSystem->TrackTextureUsage(2, anim->frameRate, nullptr);
    }
}

void hxCameraAnim::Event_Activate(hxEntity* activatedBy) {
    // Kept on every activation, including one that stops the camera, because Stop passes it to the
    // targets.
    activator.Set(activatedBy);
    if (thinkFlags & TH_THINK) {
        Stop();
    } else {
        Start();
    }
}

void hxCameraAnim::Event_IsActive() {
    // Any current camera counts here, not just this one.
    hxThread::ReturnInt(gameLocal.GetCamera() != nullptr || IsPlaying() ? 1 : 0);
}

void hxCameraAnim::Event_SetCallback() {
    // One thread at a time can wait for the end. The answer 1 means it was registered and Stop
    // will report to it; 0 means it was not.
    if (IsPlaying() && threadNum == 0) {
        threadNum = hxThread::CurrentThreadNum();
        hxThread::ReturnInt(1);
    } else {
        hxThread::ReturnInt(0);
    }
}

void hxCameraAnim::FrameUpdate() {
    if ((thinkFlags & TH_THINK) == 0 || gameLocal.skipCinematic) return;
    const hxMD5CameraAnim* anim = Animation();
    // An animation of one frame has no end to reach, so it is left running until something stops
    // it.
    if (anim == nullptr || anim->NumFrames() < 2) return;
    int rawFrame = 0;
    float blend = 0.0f;
    FrameAt(gameLocal.gameTime, rawFrame, blend);
    if (rawFrame <= anim->NumFrames() + anim->NumCuts() - 2) return;
    // Counts down only positive values: 1 reaches 0 and stops, while a negative count never does.
    if (cycle > 0) cycle--;
    lastFrame = -1;
    const int cycleMs = CycleMs(*anim);
    // A cycle that rounds to no time at all could never end: the camera stops instead.
    if (cycle == 0 || cycleMs <= 0) {
        Stop();
    } else {
        // Adding the cycle's length, rather than taking the present time, keeps any overshoot, so
        // repeated cycles do not drift.
        cycleStartTime += cycleMs;
    }
}

void hxCameraAnim::GetViewParms(hxRenderViewParms* view) {
    if (view == nullptr) return;
    if (cameraDef == nullptr) {
        gameLocal.Warning("Invalid cameraDef in GetViewParms");
        return;
    }
    const hxMD5CameraAnim* anim = Animation();
    // With nothing to show, the record is left as it was.
    if (anim == nullptr || anim->NumFrames() == 0) return;
    const int numFrames = anim->NumFrames();
    const int tic = gameLocal.frameMsec;

    int rawFrame = 0;
    float blend = 0.0f;
    hxVec3 position;
    hxMat3 axis;
    float fov = 0.0f;
    auto showFrame = [&](int index) {
        const hxCameraFrame& f = anim->frames[static_cast<size_t>(index)];
        axis = f.q.ToMat3();
        position = f.t + offset;
        fov = f.fov;
    };
    // Passing the last frame starts the next cycle over on the same view: a loop, as many
    // cycles as the time asks for.
    for (;;) {
        // Read again on each turn, because the turn before may have moved cycleStartTime.
        FrameAt(gameLocal.gameTime, rawFrame, blend);
        int frame = rawFrame;
        int cutsPassed = 0;
        // Turns the raw frame into an index into frames, one further for each cut passed; the cuts
        // have to be in rising order. With cuts at 10 and 20, raw 9 stays 9, raw 10 becomes 11 and
        // raw 19 becomes 21. No blend therefore starts at a cut frame and runs across the jump.
        for (int cut : anim->cameraCuts) {
            if (frame >= cut) {
                frame++;
                cutsPassed++;
            }
        }
        if (frame != lastFrame) {
            // Gets both the previous and the new frame, so lastFrame may be updated only after the
            // call.
            anim->CallFrameCommands(this, lastFrame, frame);
            lastFrame = frame;
        }
        if (g_debugCinematic.IntegerValue() != 0 && anim->frameRate > 0) {
            // Repeats the mapping for one tic earlier; a different count of cuts means that one
            // was passed during this tic.
            const int64_t before = (int64_t(gameLocal.gameTime) - cycleStartTime - tic) * anim->frameRate / 1000;
            int64_t previous = before;
            int cutsBefore = 0;
            for (int cut : anim->cameraCuts) {
                if (previous >= cut) {
                    previous++;
                    cutsBefore++;
                }
            }
            if (cutsBefore != cutsPassed) {
                gameLocal.Printf("%d: '%s' cut %d\n", gameLocal.frameNum, NameText(), cutsPassed);
            }
        }
        // A time before the cycle's start, or a single frame, holds the first frame and never ends
        // the cycle.
        if (frame < 0 || numFrames == 1) {
            showFrame(0);
            break;
        }
        // The last frame has none after it to blend towards. Of 100 frames, 98 is the last start
        // of a blend, and reaching 99 ends the cycle.
        if (frame > numFrames - 2) {
            if (cycle > 0) cycle--;
            const int cycleMs = CycleMs(*anim);
            if (cycle != 0 && cycleMs > 0) {
                cycleStartTime += cycleMs;
                // Far behind (a restored camera, a long pause): whole cycles that no view will
                // show are passed over at once rather than one loop turn each.
                const int64_t behind = (int64_t(gameLocal.gameTime) - cycleStartTime) / cycleMs - 1;
                if (behind > 0) {
                    // With cycles of 1000 ms and the new start 5300 ms back, behind is 4; if 3
                    // cycles are left, only 2 are skipped. At least one always remains, so the
                    // loop still ends through the normal path.
                    const int64_t skipped = cycle > 0 ? std::min<int64_t>(behind, cycle - 1) : behind;
                    cycleStartTime = ClampToInt(int64_t(cycleStartTime) + skipped * cycleMs);
                    if (cycle > 0) cycle -= static_cast<int>(skipped);
                }
                continue;
            }
            // A cycle of no length cannot be repeated: it ends like the last one.
            if (cycle != 0) cycle = 0;
            Stop();
            // The targets fired by Stop may have started another camera, which then supplies this
            // view. Otherwise the last frame is shown.
            hxCamera* other = CurrentCamera();
            if (other != nullptr && other != this) {
                other->GetViewParms(view);
                return;
            }
            showFrame(numFrames - 1);
            break;
        }
        // The end test above guarantees that frame + 1 exists. Rotation is slerped, while position
        // and fov blend linearly: fov 80 to 100 at 0.25 gives 85.
        if (blend != 0.0f) {
            const hxCameraFrame& a = anim->frames[static_cast<size_t>(frame)];
            const hxCameraFrame& b = anim->frames[static_cast<size_t>(frame + 1)];
            hxQuat q;
            q.Slerp(a.q.ToQuat(), b.q.ToQuat(), blend);
            axis = q.ToMat3();
            position = a.t * (1.0f - blend) + b.t * blend + offset;
            fov = a.fov * (1.0f - blend) + b.fov * blend;
        } else {
            showFrame(frame);
        }
        break;
    }

    view->viewOrigin = position;
    view->viewAxis = axis;
    view->fovX = fov;
    gameLocal.CalcFov(fov, view->fovX, view->fovY);
    PvsAreasAtPoint(view->viewOrigin);
    if (g_showcamerainfo.IntegerValue() != 0) {
        // Counts from one and leaves the cuts out of both numbers.
        gameLocal.Printf("^5Frame: ^7%d/%d\n\n\n", rawFrame + 1, numFrames - anim->NumCuts());
    }
    if (renderSystem != nullptr) renderSystem->TrackTextureUsage(1, rawFrame, nullptr);
}
