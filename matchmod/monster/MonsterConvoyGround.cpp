// wzMonsterConvoyGround: the shield of the closed mode, the open and close moves, the blaster
// bursts, the slope-following run rate and the drop into the map.
#include "matchmod/monster/MonsterConvoyGround.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"

// Runs an AI monster with two modes, told apart by isOpen. Closed, it may turn and move but loses
// health only to hits whose damage def sets vehicle_collision; open, it stands still, can be hurt
// and fires. CheckCombatActions starts the Torso states that open, close or attack, and those
// states flip isOpen, which the turn, move, idle, pain and health checks read back. ReceiveDamage
// leaves its verdict on the hit in vehicleCollision for SubtractHealth. The run and fall states
// share lastOrigin, so they must not run at the same time.
const hxStateCallback wzMonsterConvoyGround::stateTable[] = {
    MONSTER_STATE(wzMonsterConvoyGround, "State_Fall", State_Fall),
    MONSTER_STATE(wzMonsterConvoyGround, "Torso_Open", State_Torso_Open),
    MONSTER_STATE(wzMonsterConvoyGround, "Torso_Close", State_Torso_Close),
    MONSTER_STATE(wzMonsterConvoyGround, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    MONSTER_STATE(wzMonsterConvoyGround, "Torso_Pain", State_Torso_Pain),
    MONSTER_STATE(wzMonsterConvoyGround, "Legs_Move", State_Legs_Move),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterConvoyGround, wzMonsterConvoyGround::stateTable)

namespace {
// The run loop and the falling sound have a channel each, so halting one does not cut the other.
constexpr int SND_CHANNEL_MOVE = 5;
constexpr int SND_CHANNEL_FALL = 1;
}  // namespace

void wzMonsterConvoyGround::ReadSpawnKeys() {
    minShots = Monster_IntKey(spawnArgs, "minShots", "0");
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "0");
    moveAccelRate = spawnArgs.GetFloat("moveAccelRate", ".1");
    moveMinAnimRate = spawnArgs.GetFloat("moveMinAnimRate", "1");
    // Kept as the span above the minimum, so moveMinAnimRate has to be read first. The defaults 1
    // and 10 give a range of 9.
    moveAnimRateRange = spawnArgs.GetFloat("moveMaxAnimRate", "10") - moveMinAnimRate;
}

void wzMonsterConvoyGround::Spawn() {
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    ReadSpawnKeys();
    // noLook goes with the closed mode: set here, cleared by Torso_Open and set again when
    // Torso_Close ends.
    aifl.noLook = true;
    landed = true;
}

// Restore reads in exactly this order; a field added here needs the same place there.
void wzMonsterConvoyGround::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(shots);
    savefile->WriteBool(isOpen);
    savefile->WriteBool(vehicleCollision);
    savefile->WriteBool(landed);
    savefile->WriteFloat(moveAnimRate);
    savefile->WriteVec3(lastOrigin);
    savefile->WriteVec3(painDirection);
    actionBlasterAttack.Save(savefile);
}

void wzMonsterConvoyGround::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(shots);
    savefile->ReadBool(isOpen);
    savefile->ReadBool(vehicleCollision);
    savefile->ReadBool(landed);
    savefile->ReadFloat(moveAnimRate);
    savefile->ReadVec3(lastOrigin);
    savefile->ReadVec3(painDirection);
    actionBlasterAttack.Restore(savefile);
    ReadSpawnKeys();
}

void wzMonsterConvoyGround::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterAttack", actionBlasterAttack);
    callback("wzMonsterConvoyGround", "moveAnimRate", FormatTemp("%g", moveAnimRate), data);
    callback("wzMonsterConvoyGround", "isOpen", Monster_FlagText(isOpen), data);
}

// ---- Damage -------------------------------------------------------------------------------------------

void wzMonsterConvoyGround::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                          const char* damageDefName, float damageScale, int location) {
    // The flag belongs to this one hit. Clearing it first makes a null or unknown def name count
    // as no collision instead of keeping the answer of the hit before, and it is settled ahead of
    // the base call so that SubtractHealth finds it ready.
    vehicleCollision = false;
    if (damageDefName != nullptr) {
        if (const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false)) {
            vehicleCollision = def->GetInt("vehicle_collision", "0") != 0;
        }
    }
    hxAI::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
}

bool wzMonsterConvoyGround::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                        int location) {
    // Torso_Pain turns against this direction, so it is stored before the base call can lead to a
    // pain state.
    painDirection = direction;
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

// While closed the whole amount is dropped and only the shield effect shows. Torso_Open sets
// isOpen at its start and Torso_Close clears it at its end, so health can be lost during both
// moves.
void wzMonsterConvoyGround::SubtractHealth(int32_t amount) {
    if (isOpen || vehicleCollision) {
        hxAI::SubtractHealth(amount);
        return;
    }
    Monster_EffectOnJoint(*this, "fx_shieldHit", "axis", false);
}

bool wzMonsterConvoyGround::CanTurnNow() const { return !isOpen && hxAI::CanTurnNow(); }

// State_Legs_Move asks this on each pass, so opening also ends a run that is still going.
bool wzMonsterConvoyGround::CanMoveNow() const { return !isOpen && hxAI::CanMoveNow(); }

const char* wzMonsterConvoyGround::IdleAnimName() const { return isOpen ? "idle_open" : "idle"; }

void wzMonsterConvoyGround::OnDeathCleanup() {
    // The joint position is taken before the base cleanup runs. With no fx_death effect, only that
    // cleanup happens.
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_death", nullptr)) {
        gameLocal.PlayEffect(effect, Monster_JointOrigin(*this, "axis"), Monster_AxisAlong(hxVec3(0.0f, 0.0f, 1.0f)),
                             false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    hxAI::OnDeathCleanup();
}

// ---- Actions --------------------------------------------------------------------------------------------

bool wzMonsterConvoyGround::CheckCombatActions() {
    // A wish to move wins over shooting: it starts Torso_Close and returns before the blaster is
    // tried. CanMoveNow keeps refusing until that state has cleared isOpen, so the drive begins
    // only once the legs are in.
    if (isOpen) {
        if (move.fl.moving) {
            StartSoundByKey("snd_prepare", 0, 0, false, nullptr);
            BeginActionState("Torso_Close", 4, true);
            return true;
        }
        if (PerformCombatAction(actionBlasterAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) {
            return true;
        }
        return hxAI::CheckCombatActions();
    }
    const bool legsFree = animChannels.State(ANIMCHANNEL_LEGS).IsIdle();
    // Opening rules out turning and moving, so it waits until the craft stands on the ground with
    // idle legs, an enemy and no move under way.
    if (!move.fl.moving && physicsObj.TouchesGround() && enemy.ent.GetEntity() != nullptr && legsFree &&
        CheckTactical(AITACTICAL_RANGED) == 2) {
        StartSoundByKey("snd_prepare", 0, 0, false, nullptr);
        BeginActionState("Torso_Open", 4, true);
        return true;
    }
    return hxAI::CheckCombatActions();
}

// No pain action starts while open, which also covers the opening, a burst and the closing up to
// its last frame.
bool wzMonsterConvoyGround::CheckPainAction() { return !isOpen && hxAI::CheckPainAction(); }

// ---- States ------------------------------------------------------------------------------------------------

int wzMonsterConvoyGround::State_Torso_Open(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "extend_legs", parms.blendFrames);
            // Set as the anim starts, not when it ends: the shield is gone and the craft is held
            // in place while the legs still extend.
            isOpen = true;
            aifl.noLook = false;
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterConvoyGround::State_Torso_Close(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "retract_legs", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // Only now does the craft count as closed. Clearing this in stage 0 would raise the
            // shield and allow movement while the legs are still retracting.
            isOpen = false;
            aifl.noLook = true;
            ClearGoalSearch();
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterConvoyGround::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            int count = minShots;
            // Equal keys must skip the draw, since a span of 0 would divide by zero. Otherwise
            // maxShots itself is not drawn: 2 and 5 give span 3, a draw of 7 leaves 1 and the
            // count is 3, with 2 to 4 possible. A draw of -4 leaves -1, which is lifted to 2. Keys
            // in reverse order, 5 and 2, give counts from 5 to 7.
            if (maxShots != minShots) {
                // The span is taken in 64 bits: keys at the ends of int range must not overflow it.
                const int64_t span = static_cast<int64_t>(maxShots) - minShots;
                const int64_t draw = gameLocal.random.RandomInt();
                int64_t pick = draw % span;
                if (pick < 0) pick += span < 0 ? -span : span;
                count = static_cast<int32_t>(std::clamp<int64_t>(minShots + pick, INT32_MIN, INT32_MAX));
            }
            const double scaled = static_cast<double>(count) * static_cast<double>(combat.aggressiveScale);
            // The clamp comes before the cast because converting a double outside the int32 range
            // is undefined. The cast drops the fraction: 3 shots at scale 1.5 become 4.
            shots = static_cast<int32_t>(std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
            return SRESULT_STAGE(1);
        }
        case 1:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack", parms.blendFrames);
            // Counted down here and again when the anim ends, so each pass takes two: a count of 5
            // falls to 3, 1 and -1 and plays three anims. A count of 0 or less still plays one.
            shots--;
            return SRESULT_STAGE(2);
        case 2: {
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            shots--;
            if (shots <= 0) return SRESULT_DONE;
            // An open craft cannot turn, so the burst stops when the enemy is in sight but outside
            // the field of view. An enemy that is hidden does not stop it.
            if (enemy.ent.GetEntity() != nullptr && enemy.fl.visible && !enemy.fl.inFov) return SRESULT_DONE;
            return SRESULT_STAGE(1);
        }
    }
    return SRESULT_ERROR;
}

int wzMonsterConvoyGround::State_Torso_Pain(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            SetFlagOverride(AIFLAGOVERRIDE_NOTURN, true);
            // The point lies 128 units back along the blow: a direction of (1, 0, 0) puts it at x
            // - 128. Copying yaw_ideal to yaw_current makes the craft face it at once instead of
            // turning over time.
            FacePoint(physicsObj.OriginOf(0) - painDirection * 128.0f);
            move.yaw_current = move.yaw_ideal;
            // The fallback is stored in the member, so it stays there after this state ends.
            if (painAnim.Length() == 0) painAnim = "pain";
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, painAnim.Text(), parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterConvoyGround::State_Legs_Move(const hxStateParms& parms) {
    const hxVec3 origin = physicsObj.OriginOf(0);
    switch (parms.stage) {
        case 0:
            move.fl.animMove = true;
            move.fl.changingDirection = false;
            move.fl.runAnim = true;
            move.direction_current = MOVEDIR_FORWARD;
            // Starting from the present origin keeps a position left by an earlier run or fall out
            // of the first delta.
            lastOrigin = origin;
            CycleChannelAnim(ANIMCHANNEL_LEGS, "run", 0);
            StartSoundByKey("snd_move", SND_CHANNEL_MOVE, 0, false, nullptr);
            return SRESULT_STAGE(1);
        case 1: {
            if (!move.fl.moving || !CanMoveNow()) {
                HaltSoundChannel(SND_CHANNEL_MOVE, false);
                PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
                return SRESULT_DONE;
            }
            if (ai_debugHelpers.IntegerValue() == 0 && physicsObj.TouchesGround()) {
                float target = moveMinAnimRate;
                // Closer than walkRange to the destination the target stays at the minimum, so the
                // run slows before it stops.
                if ((move.moveDest - origin).Length() >= move.walkRange) {
                    const hxVec3 delta = origin - lastOrigin;
                    // A zero delta has no direction to normalise. It gets the middle of the range,
                    // 5.5 with the default keys, the same as level ground.
                    if (delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f) {
                        target = moveMinAnimRate + 0.5f * moveAnimRateRange;
                    } else {
                        hxVec3 dir = delta;
                        dir.Normalize();
                        // The dot product is 1 for travel straight down, 0 for level and -1 for
                        // straight up. It is scaled so that 0.7, a slope of about 44 degrees,
                        // already gives the full effect: downhill is faster, uphill slower. With
                        // minimum 1 and range 9, s = 0.35 gives a = 0.5 and a target of 7.75,
                        // while s = -0.7 gives 1.
                        const float s = dir * physicsObj.GravityDirection();
                        const float a = s < -0.7f ? -1.0f : (s > 0.7f ? 1.0f : s / 0.7f);
                        target = moveMinAnimRate + (a + 1.0f) * moveAnimRateRange * 0.5f;
                    }
                }
                // Each pass closes a fixed share of the gap, whatever time has gone by: from 1
                // toward 5.5 at .1 the rate becomes 1.45, then 1.855. Stage 0 does not reset it,
                // so a new run starts from the last rate.
                moveAnimRate += (target - moveAnimRate) * moveAccelRate;
                if (hxAnimBlend* blend = AnimatorOf() != nullptr ? AnimatorOf()->CurrentAnim(ANIMCHANNEL_LEGS) : nullptr) {
                    blend->ChangeRate(gameLocal.gameTime, moveAnimRate);
                }
            }
            // Updated in the air too, so the next pass on the ground measures one step and not the
            // whole flight.
            lastOrigin = origin;
            return SRESULT_WAIT;
        }
    }
    return SRESULT_ERROR;
}

int wzMonsterConvoyGround::State_Fall(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            HaltMove(MOVE_STATUS_DONE);
            // With both channel states cleared, no earlier Torso or Legs state plays over the
            // fall, and Legs_Move cannot overwrite lastOrigin, which marks the start of the drop
            // until stage 2.
            ClearChannelState(ANIMCHANNEL_LEGS);
            ClearChannelState(ANIMCHANNEL_TORSO);
            StartSoundByKey("snd_falling", SND_CHANNEL_FALL, 0, false, nullptr);
            Monster_EffectOnJoint(*this, "fx_droptrail", "origin", true);
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            CycleChannelAnim(ANIMCHANNEL_TORSO, "idle", 0);
            lastOrigin = physicsObj.OriginOf(0);
            return SRESULT_STAGE(1);
        case 1:
            return physicsObj.TouchesGround() ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2: {
            HaltSoundChannel(SND_CHANNEL_FALL, false);
            StopEffectByKey("fx_droptrail", false);
            const hxVec3 origin = physicsObj.OriginOf(0);
            if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_landing", nullptr)) {
                PlayEffectAt(effect, origin, Monster_AxisAlong(-physicsObj.GravityDirection()), false,
                             hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            }
            // The distance is the whole way from the start, sideways included. A drop of 100 units
            // gives 10000 and skips the anim; 150 gives 22500 and plays it.
            if ((origin - lastOrigin).LengthSqr() > LAND_ANIM_DISTANCE_SQR) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "land", 0);
                return SRESULT_STAGE(3);
            }
            return SRESULT_STAGE(4);
        }
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_STAGE(4) : SRESULT_WAIT;
        case 4:
            landed = true;
            // Stage 0 left both channels without a state, so each is handed an idle one here.
            ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}
