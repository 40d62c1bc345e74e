// wzMonsterRepairBot: the timed repair, each arm's flickering beam and impact effects, and its
// run that starts and stops through their own transition anims.
#include "matchmod/monster/MonsterRepairBot.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"

#include <algorithm>
#include <cmath>

namespace {
// Runs a timed repair: the torso state sets repairEndTime, and the frame update compares game time
// with it to decide whether the two arms may show their beams. While the repair lasts, each arm
// follows its own random on/off schedule, traces ahead from its joint and places a beam and impact
// effects where the trace hits. Effects are held through handles and looked up again before use.
// The legs state is separate and wraps the run cycle in a start and a stop anim.
constexpr int REPAIR_TRACE_CONTENTS = 0x801;
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// A handle can outlast its effect, so callers look it up afresh and take null to mean that the
// effect is gone or is of another type.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// The handle is reset even if its effect has already ended, so the next update finds nothing there
// and can start a new one.
void StopEffect(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) effect->Stop(false);
    handle = hxEntityHandle();
}

// The sum is made in 64 bits and then clamped, so a very long delay ends at INT32_MAX instead of
// wrapping to a time in the past. At game time 2147483000, a delay of 1000 gives 2147483647.
int32_t Later(int64_t ms) { return static_cast<int32_t>(std::clamp<int64_t>(gameLocal.gameTime + ms, INT32_MIN, INT32_MAX)); }
}  // namespace

void wzRepairBotArm::StopEffects() {
    StopEffect(impactEffect);
    StopEffect(beamEffect);
    // With -1 the time test in UpdateArm passes as soon as the beam next hits something, so a new
    // contact opens with a burst. The on/off schedule is left as it was.
    nextImpactTime = -1;
}

// Restore must read these fields in the same order. The joint is left out because ReadSpawnKeys
// looks it up again.
void wzRepairBotArm::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(nextToggleTime);
    savefile->WriteBool(active);
    savefile->WriteInt(beamEffect.GetSpawnId());
    savefile->WriteInt(impactEffect.GetSpawnId());
    savefile->WriteInt(nextImpactTime);
}

void wzRepairBotArm::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(nextToggleTime);
    savefile->ReadBool(active);
    int32_t handle = 0;
    savefile->ReadInt(handle);
    beamEffect.SetSpawnId(handle);
    savefile->ReadInt(handle);
    impactEffect.SetSpawnId(handle);
    savefile->ReadInt(nextImpactTime);
}

const hxStateCallback wzMonsterRepairBot::stateTable[] = {
    MONSTER_STATE(wzMonsterRepairBot, "Legs_Move", State_Legs_Move),
    MONSTER_STATE(wzMonsterRepairBot, "TorsoAction_Repair", State_TorsoAction_Repair),
    MONSTER_STATE(wzMonsterRepairBot, "TorsoAction_RepairDone", State_TorsoAction_RepairDone),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterRepairBot, wzMonsterRepairBot::stateTable)

void wzMonsterRepairBot::ReadSpawnKeys() {
    const hxAnimator* animator = AnimatorOf();
    // Without an animator the joint becomes -1, and UpdateArm then leaves that arm alone.
    leftArm.joint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_arm_left", "l_fx")) : -1;
    rightArm.joint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_arm_right", "r_fx")) : -1;
    repairEffectDist = spawnArgs.GetFloat("repairEffectDist", "64");
}

void wzMonsterRepairBot::Spawn() { ReadSpawnKeys(); }

void wzMonsterRepairBot::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(repairEndTime);
    leftArm.Save(savefile);
    rightArm.Save(savefile);
}

void wzMonsterRepairBot::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(repairEndTime);
    leftArm.Restore(savefile);
    rightArm.Restore(savefile);
    // Joints and beam length are not in the save, so they are taken from the spawn args again.
    ReadSpawnKeys();
}

void wzMonsterRepairBot::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
}

void wzMonsterRepairBot::FrameUpdate() {
    hxAI::FrameUpdate();
    UpdateArm(leftArm);
    UpdateArm(rightArm);
}

void wzMonsterRepairBot::OnDeathCleanup() {
    // The arms are stopped here because their looping effects would otherwise depend on a later
    // UpdateArm call to end them.
    leftArm.StopEffects();
    rightArm.StopEffects();
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_death", nullptr)) {
        gameLocal.PlayEffect(effect, physicsObj.OriginOf(0), viewAxis, false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                             WHITE);
    }
    hxAI::OnDeathCleanup();
}

// The end time itself still counts as repairing, which matches the repair state: it finishes on
// the first frame past that time.
bool wzMonsterRepairBot::Repairing() const { return gameLocal.gameTime <= repairEndTime; }

void wzMonsterRepairBot::UpdateArm(wzRepairBotArm& arm) {
    if (arm.joint < 0) return;
    // Stopping the effects does not change active or nextToggleTime. An arm that was lit when one
    // repair ended therefore begins the next with a short dark spell, once its old toggle time has
    // passed.
    if (!Repairing()) {
        arm.StopEffects();
        return;
    }
    if (gameLocal.gameTime > arm.nextToggleTime) {
        if (arm.active) {
            arm.StopEffects();
            // Dark spells last less than 500 ms and lit ones less than 2500 ms, so the beam is on
            // for most of the repair.
            arm.nextToggleTime = Later(gameLocal.random.RandomInt() % OFF_MAX_MS);
            arm.active = false;
            return;
        }
        arm.nextToggleTime = Later(gameLocal.random.RandomInt() % ON_MAX_MS);
        arm.active = true;
    }
    if (!arm.active) return;

    hxVec3 origin;
    hxMat3 axis;
    if (!JointWorldTransform(arm.joint, gameLocal.gameTime, origin, axis)) return;
    hxTrace trace;
    gameLocal.TracePoint(this, trace, origin, origin + axis[0] * repairEffectDist, REPAIR_TRACE_CONTENTS, this);
    // Nothing lies within repairEffectDist, so there is no point to aim at. The arm stays active,
    // and the effects return once a later trace hits within the same lit spell.
    if (trace.fraction >= 1.0f) {
        arm.StopEffects();
        return;
    }
    const hxVec3 end = trace.endPosition;
    wzClientEffect* beam = EffectOf(arm.beamEffect);
    // The beam is created once and then kept; later frames just move its end point.
    if (beam == nullptr) {
        const wzDeclEffect* decl = gameLocal.GetEffect(spawnArgs, "fx_repair", nullptr);
        if (decl != nullptr) {
            const hxVec3 none(0.0f, 0.0f, 0.0f);
            beam = PlayEffectOnJoint(decl, arm.joint, none, hxMat3::IDENTITY, true, none, false, false, 0, WHITE);
            arm.beamEffect = gameLocal.ClientEntityHandle(beam);
        }
    }
    if (beam != nullptr) {
        beam->renderEffect.endOrigin = end;
        // An end point at exactly the world origin is treated as no end point.
        beam->renderEffect.hasEndOrigin = !(end.x == 0.0f && end.y == 0.0f && end.z == 0.0f);
    }
    const hxMat3 impactAxis = trace.contact.normal.ToMat3();
    if (wzClientEffect* impact = EffectOf(arm.impactEffect)) {
        // The hit point is turned from world space into the bot's own frame by projecting its
        // offset on the three axes. With the bot at (100, 0, 0) and unrotated, a hit at (150, 0,
        // 0) becomes (50, 0, 0).
        const hxVec3 delta = end - renderEntity.origin;
        const hxMat3& frame = renderEntity.axis;
        impact->PlaceOrigin(hxVec3(delta * frame[0], delta * frame[1], delta * frame[2]));
        impact->PlaceAxis(impactAxis * frame.Transpose());
    } else if (const wzDeclEffect* decl = gameLocal.GetEffect(spawnArgs, "fx_repair_impact", nullptr)) {
        arm.impactEffect = gameLocal.ClientEntityHandle(
            PlayEffectAt(decl, end, impactAxis, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, WHITE));
    }
    if (gameLocal.gameTime > arm.nextImpactTime) {
        if (const wzDeclEffect* decl = gameLocal.GetEffect(spawnArgs, "fx_repair_impact_periodic", nullptr)) {
            gameLocal.PlayEffect(decl, end, impactAxis, false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, WHITE);
        }
        hxVec2 range(1.0f, 1.0f);
        spawnArgs.GetVec2("impact_fx_delay_range", "1 1", range);
        // The range is in seconds: a pick of 0.73 gives 730 ms. The time is set even when there is
        // no periodic effect to play.
        const double delay = std::round(1000.0 * static_cast<double>(RandomFloatInRange(range)));
        arm.nextImpactTime = Later(static_cast<int64_t>(std::clamp(delay, 0.0, static_cast<double>(INT32_MAX))));
    }
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterRepairBot::State_TorsoAction_Repair(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            CycleChannelAnim(ANIMCHANNEL_TORSO, "repair", 4);
            const hxEntity* action = scriptedActionEntity.GetEntity();
            const int seconds = action != nullptr ? action->spawnArgs.GetInt("duration", "5") : 5;
            // The product is formed in 64 bits, so a large "duration" cannot overflow before Later
            // clamps it. A duration of 5 at game time 20000 ends the repair at 25000.
            repairEndTime = Later(1000 * static_cast<int64_t>(seconds));
            // The follow-up state is posted now, while the repair still has to run, and stops both
            // arms when its turn comes.
            PostChannelState(ANIMCHANNEL_TORSO, "TorsoAction_RepairDone", 0);
            return SRESULT_STAGE(1);
        }
        case 1:
            return gameLocal.gameTime > repairEndTime ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterRepairBot::State_TorsoAction_RepairDone(const hxStateParms&) {
    leftArm.StopEffects();
    rightArm.StopEffects();
    return SRESULT_DONE;
}

int wzMonsterRepairBot::State_Legs_Move(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(ANIMCHANNEL_LEGS, "idle_to_run", 4);
            return SRESULT_STAGE(1);
        case 1:
            // Stopping during the start anim does not cut it short; movement is first tested in
            // stage 3, after the run cycle has begun.
            return IsChannelAnimFinished(ANIMCHANNEL_LEGS, 4) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            CycleChannelAnim(ANIMCHANNEL_LEGS, "run", 4);
            return SRESULT_STAGE(3);
        case 3:
            return move.fl.moving && CanMoveNow() ? SRESULT_WAIT : SRESULT_STAGE(4);
        case 4:
            PlayChannelAnim(ANIMCHANNEL_LEGS, "run_to_idle", 4);
            return SRESULT_STAGE(5);
        case 5:
            // Movement is not tested again here, so the stop anim plays out before the legs go to
            // idle, even if the bot has started moving meanwhile.
            if (!IsChannelAnimFinished(ANIMCHANNEL_LEGS, 4)) return SRESULT_WAIT;
            PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}
