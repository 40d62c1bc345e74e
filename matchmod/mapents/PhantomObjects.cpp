// hxPhantomObjects.
#include "matchmod/mapents/PhantomObjects.h"

#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/physics/Physics.h"

#include <algorithm>
#include <cmath>

// Shakes a group of target objects harder and harder, then throws each at a victim's eye point.
// Activation picks the victim, draws a launch time for each target and turns thinking on;
// activation while thinking turns it off. FrameUpdate works from two lists that run parallel to
// targets by index: launchTimes, where 0 marks an object with no throw left, and aimPositions, the
// last place the victim was seen from that object. Thinking ends when the victim dies or is gone,
// when the stop time passes, in a cinematic, or when no object is armed.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxPhantomObjects)
HX_EVENT(EV_Activate, hxPhantomObjects::Event_Activate)
HX_END_CLASS

namespace {

// The build whose save games carry no aim positions.
constexpr int32_t BUILD_WITHOUT_AIM_POSITIONS = 1262;
// How long a thrown moveable may hurt what it hits.
constexpr float THROWN_DAMAGE_SECONDS = 2.5f;

// Seconds to whole milliseconds, rounded and clamped so an absurd value cannot overflow.
int32_t RoundedMs(float seconds) {
    // A NaN would pass through the clamp, and lround has no defined result for it, so it becomes 0
    // here.
    if (!std::isfinite(seconds)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(seconds * 1000.0f, -1.0e9f, 1.0e9f)));
}

int32_t TruncatedMs(float ms) {
    if (!std::isfinite(ms)) return 0;
    // The clamp stops at 2.0e9, below the int32_t limit of about 2.147e9, so the cast stays in
    // range.
    return static_cast<int32_t>(std::trunc(std::clamp(ms, -2.0e9f, 2.0e9f)));
}

}  // namespace

hxPhantomObjects::hxPhantomObjects() {
    launchTimes.SetGranularity(16);
    aimPositions.SetGranularity(16);
    SetFlag(EF_NEVER_DORMANT, false);
}

void hxPhantomObjects::Spawn() {
    spreadDuration = spawnArgs.GetFloat("time", "5");
    launchSpeed = spawnArgs.GetFloat("speed", "1200");
    shakeLead = spawnArgs.GetFloat("shake_time", "1");
    // The "time" key covers the shake lead and the spread together: 5 with a lead of 1 leaves 4
    // seconds to spread the launches over. A lead longer than the whole time gives 0, and then all
    // objects launch at the same moment.
    spreadDuration = std::max(spreadDuration - shakeLead, 0.0f);
    rearmMin = RoundedMs(spawnArgs.GetFloat("min_wait", "1"));
    rearmMax = RoundedMs(spawnArgs.GetFloat("max_wait", "3"));
    spawnArgs.GetVector("shake_ang", "65 65 65", shakeRates);
    Conceal();
    physics->AssignContents(0, -1);
}

void hxPhantomObjects::Event_Activate(hxEntity* activator) {
    if ((thinkFlags & TH_THINK) != 0) {
        DisableThinking(TH_THINK);
        return;
    }
    PruneDeadTargets();
    const int n = targets.Num();
    if (n == 0) return;
    hxEntity* chosen = activator != nullptr && activator->IsType(hxActor::Type) ? activator
                                                                                 : gameLocal.GetLocalPlayer();
    // No one to throw at (a dedicated server, a non-actor activator): nothing happens.
    if (chosen == nullptr) {
        victim = hxEntityHandle();
        return;
    }
    victim = hxEntityHandle(chosen);
    const float endTime = spawnArgs.GetFloat("end_time", "0");
    // A stop time of 0 means no limit and one throw per object; any other value also makes
    // FrameUpdate re-arm an object after its throw.
    stopTime = endTime != 0.0f ? gameLocal.gameTime + RoundedMs(endTime) : 0;
    launchTimes.SetNum(n);
    aimPositions.SetNum(n);
    const hxVec3 victimPosition = chosen->EyePoint();
    float v = 0.0f;
    for (int i = 0; i < n; i++) {
        launchTimes[i] = RoundedMs(v);
        aimPositions[i] = victimPosition;
        const float u = gameLocal.random.RandomFloat();
        // The gaps shrink along the list, so the throws speed up. With 4 targets the gap after the
        // first is 0.6 to 1.1 and the gap after the last 0.225 to 0.35, before scaling.
        v += (1.0f - static_cast<float>(i) / static_cast<float>(n)) * ((u + 1.0f) * 0.5f) + 0.1f;
    }
    // Scales the drawn offsets to the spread. The sum includes the gap after the last object and
    // is at least 0.6, so the division is defined. With a sum of 2 and a spread of 4, an offset of
    // 500 ms becomes 1000 ms, counted from the end of the first shake lead.
    const float f = spreadDuration / v;
    const float first = static_cast<float>(gameLocal.gameTime + RoundedMs(shakeLead));
    for (int i = 0; i < n; i++) launchTimes[i] = TruncatedMs(first + static_cast<float>(launchTimes[i]) * f);
    EnableThinking(TH_THINK);
}

bool hxPhantomObjects::AimThrow(const hxPhysics* body, const hxVec3& target, float speed, const hxEntity* object,
                                const hxEntity* victim, hxVec3& direction) {
    // A body without clip models is passed to the solver with a null model.
    const hxClipModel* clipModel = body->ClipModelCount() > 0 ? body->ClipModelAt(0) : nullptr;
    return hxAI::AimBallistic(body->OriginOf(0), target, speed, body->GravityVector(), clipModel,
                              body->ClipMaskOf(-1), MAX_ARC_HEIGHT, object, victim, ai_debugTrajectory.IntegerValue(),
                              direction);
}

void hxPhantomObjects::FrameUpdate() {
    if (UpdateDormancy()) return;
    if ((thinkFlags & TH_THINK) == 0) {
        DisableThinking(~TH_THINK);
        return;
    }
    hxEntity* target = victim.GetEntity();
    if (target == nullptr || target->health <= 0 || (stopTime != 0 && stopTime < gameLocal.gameTime) ||
        gameLocal.inCinematic) {
        DisableThinking(TH_THINK);
        // A dead victim still has an eye point for the rest of this frame; a missing one has none,
        // so the method must leave here.
        if (target == nullptr) return;
    }
    const hxVec3 victimPosition = target->EyePoint();
    int armed = 0;
    const int n = std::min(targets.Num(), launchTimes.Num());
    for (int i = 0; i < n; i++) {
        hxEntity* object = targets[i].GetEntity();
        if (object == nullptr || object->IsConcealed() || launchTimes[i] == 0) continue;
        armed++;
        const float t = static_cast<float>(launchTimes[i] - gameLocal.gameTime) * 0.001f;
        // Until its lead begins an object is left alone, but it already counts as armed and keeps
        // the controller thinking.
        if (t > shakeLead) continue;
        hxPhysics* body = object->physics;
        const hxVec3 from = body->OriginOf(0);
        hxTrace trace{};
        gameLocal.TracePoint(this, trace, from, victimPosition, SIGHT_MASK, object);
        // The aim follows the victim only while the object has a clear line to it. Behind cover
        // the last seen position stays, and the throw goes there.
        if (trace.fraction >= 1.0f || gameLocal.GetTraceEntity(trace) == target) aimPositions[i] = victimPosition;
        if (t >= 0.0f) {
            const float r1 = gameLocal.random.RandomFloatSigned();
            const float r2 = gameLocal.random.RandomFloatSigned();
            const float r3 = gameLocal.random.RandomFloatSigned();
            // Growth runs from 0 at the start of the lead to 1 at launch: with a lead of 1 second
            // and 0.25 left it is 0.75. A zero lead would divide by zero, so it takes full
            // strength.
            const float growth = shakeLead != 0.0f ? 1.0f - t / shakeLead : 1.0f;
            body->AssignAngularVelocity(
                hxVec3(r3 * shakeRates.x, r2 * shakeRates.y, r1 * shakeRates.z) * growth, 0);
            continue;
        }
        hxVec3 direction;
        // The result is not tested: the object is thrown along the returned direction even when
        // the solver finds no clear arc.
        AimThrow(body, aimPositions[i], launchSpeed, object, target, direction);
        body->AssignLinearVelocity(direction * launchSpeed, 0);
        if (stopTime != 0) {
            // Equal waits give a span of 0, which must not reach the modulo. The upper wait is
            // exclusive: 1000 and 3000 give at most 2999 ms.
            const int span = rearmMax - rearmMin;
            launchTimes[i] = gameLocal.gameTime + rearmMin + (span != 0 ? gameLocal.random.RandomInt() % span : 0);
        } else {
            launchTimes[i] = 0;
        }
        if (object->IsType(hxMoveable::Type)) static_cast<hxMoveable*>(object)->AssignCanDamage(true, THROWN_DAMAGE_SECONDS);
    }
    // An object thrown for the last time was still counted this frame, so thinking ends on a later
    // one.
    if (armed == 0) DisableThinking(TH_THINK);
}

void hxPhantomObjects::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(stopTime);
    savefile->WriteFloat(spreadDuration);
    savefile->WriteFloat(shakeLead);
    savefile->WriteVec3(shakeRates);
    savefile->WriteFloat(launchSpeed);
    savefile->WriteInt(rearmMin);
    savefile->WriteInt(rearmMax);
    savefile->WriteInt(victim.GetSpawnId());
    savefile->WriteInt(launchTimes.Num());
    for (int i = 0; i < launchTimes.Num(); i++) savefile->WriteInt(launchTimes[i]);
    // Writes exactly one vector per launch time, padding with zeros, because Restore reads both
    // lists with the single count.
    for (int i = 0; i < launchTimes.Num(); i++) savefile->WriteVec3(i < aimPositions.Num() ? aimPositions[i] : hxVec3(0.0f, 0.0f, 0.0f));
}

void hxPhantomObjects::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(stopTime);
    savefile->ReadFloat(spreadDuration);
    savefile->ReadFloat(shakeLead);
    savefile->ReadVec3(shakeRates);
    savefile->ReadFloat(launchSpeed);
    savefile->ReadInt(rearmMin);
    savefile->ReadInt(rearmMax);
    int32_t victimId = 0;
    savefile->ReadInt(victimId);
    victim.SetSpawnId(victimId);
    const bool withAim = savefile->GetBuildNumber() != BUILD_WITHOUT_AIM_POSITIONS;
    // Each entry is an int, and a vector of three floats after it unless the build has none.
    const int count = savefile->ReadCount("hxPhantomObjects launch times", withAim ? 16 : 4);
    launchTimes.Clear();
    aimPositions.Clear();
    // A negative count leaves both lists empty, so FrameUpdate finds nothing armed and stops.
    if (count < 0) return;
    launchTimes.SetNum(count);
    aimPositions.SetNum(count);
    for (int i = 0; i < count; i++) savefile->ReadInt(launchTimes[i]);
    for (int i = 0; i < count; i++) {
        if (withAim) {
            savefile->ReadVec3(aimPositions[i]);
        } else {
            // The zero stands until FrameUpdate next sees the victim from this object during its
            // lead or at launch.
            aimPositions[i].Zero();
        }
    }
}
