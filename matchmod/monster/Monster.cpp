// The monster classes' shared helpers: clamped key reading, action reporting, joint effects, and
// the combat-chatter chance of hxAI that every monster's lines go through.
#include "matchmod/monster/Monster.h"

#include "baselib/containers/Dict.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

// Gives the monster classes free functions for reading spawn keys, placing effects on joints,
// doing game-time arithmetic and running the stages their torso states have in common. Number
// helpers compute in 64 bits or double and clamp before narrowing. The stage functions return a
// state result for the caller to hand back, and they keep their progress in counters the caller
// owns (sprayLoops, shots, stallTime), so nothing is held here between frames.
int32_t Monster_IntKey(const hxDict& args, const char* key, const char* defaultText) {
    const char* text = args.GetString(key, defaultText != nullptr ? defaultText : "0");
    // strtod, not atoi: a count written with a fraction or past int range must not wrap.
    const double value = std::strtod(text, nullptr);
    // Text such as "inf" or "1e999" lands on an end of the range, and NaN fails both comparisons
    // and gives 0. Finite text is cut toward zero, so "2.9" reads as 2, and "3000000000" is held
    // at 2147483647.
    if (!std::isfinite(value)) return value > 0.0 ? INT32_MAX : (value < 0.0 ? INT32_MIN : 0);
    return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN),
                                           static_cast<double>(INT32_MAX)));
}

int32_t Monster_SecondsKeyMs(const hxDict& args, const char* key, const char* defaultText) {
    return AI_SecondsToMs(args.GetFloat(key, defaultText));
}

int32_t Monster_JointCountKey(const hxDict& args, const char* key, const char* defaultText, int arraySize) {
    // A negative arraySize is raised to 0 first, because std::clamp needs its upper bound no lower
    // than its lower one.
    return std::clamp(Monster_IntKey(args, key, defaultText), 0, std::max(arraySize, 0));
}

void Monster_ReportAction(hxDebugValueCallback callback, void* data, const char* prefix, const char* key,
                          const wzAICombatAction& action) {
    callback(prefix, key, wzAICombatAction::StatusText(action.status), data);
}

const char* Monster_FlagText(bool value) { return value ? "true" : "false"; }

wzClientEffect* Monster_EffectOnJoint(hxEntity& entity, const char* key, const char* jointName, bool loop) {
    const wzDeclEffect* effect = gameLocal.GetEffect(entity.spawnArgs, key, nullptr);
    hxAnimator* animator = entity.AnimatorOf();
    if (effect == nullptr || animator == nullptr) return nullptr;
    const int joint = animator->FindJoint(jointName);
    if (joint < 0) return nullptr;
    const hxVec3 none(0.0f, 0.0f, 0.0f);
    return entity.PlayEffectOnJoint(effect, joint, none, hxMat3::IDENTITY, loop, none, false, false, 0,
                                    hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

hxVec3 Monster_JointOrigin(hxEntity& entity, const char* jointName) {
    hxAnimator* animator = entity.AnimatorOf();
    const int joint = animator != nullptr ? animator->FindJoint(jointName) : -1;
    if (joint >= 0) {
        hxVec3 offset;
        hxMat3 axis;
        // The joint's offset is relative to the model, so the render axis turns it into world
        // directions before the origin is added. A failed transform falls through to the same
        // fallback as a missing joint.
        if (animator->JointTransformAt(joint, gameLocal.gameTime, offset, axis)) {
            return entity.renderEntity.origin + offset * entity.renderEntity.axis;
        }
    }
    return entity.physics != nullptr ? entity.physics->CenterOfMassWorld() : entity.renderEntity.origin;
}

hxMat3 Monster_AxisAlong(const hxVec3& direction) { return direction.ToMat3(); }

int32_t Monster_TimeAfter(int64_t offset) {
    // The sum is made in 64 bits: 2147483000 plus 2500 would pass the int limit, and is held at
    // 2147483647 instead of wrapping to a negative time.
    const int64_t time = static_cast<int64_t>(gameLocal.gameTime) + offset;
    return static_cast<int32_t>(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX));
}

int32_t Monster_RollShots(int32_t minShots, int32_t maxShots, float aggressiveScale) {
    const int64_t span = static_cast<int64_t>(maxShots) - minShots + 1;
    int64_t count = minShots;
    // Both ends can be drawn. With 2 to 4 shots the span is 3, so a draw of 7 adds 1 and gives 3;
    // a scale of 1.5 makes that 4.5, cut to 4.
    if (span > 0) count += gameLocal.random.RandomInt() % span;
    const double scaled = std::trunc(static_cast<double>(count) * static_cast<double>(aggressiveScale));
    if (!std::isfinite(scaled)) return 0;
    return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

bool Monster_TorsoAnimIs(hxEntity& entity, const char* anim, bool contains) {
    hxAnimator* animator = entity.AnimatorOf();
    const hxAnimBlend* current = animator != nullptr ? animator->CurrentAnim(ANIMCHANNEL_TORSO) : nullptr;
    const hxAnim* playing = current != nullptr ? animator->AnimAt(current->AnimIndex()) : nullptr;
    if (playing == nullptr) return false;
    const hxStr name(playing->BaseName());
    return contains ? name.FindText(anim, false) >= 0 : name.CompareNoCase(anim) == 0;
}

int Monster_SprayLoopStage(hxAI& ai, int stage, int32_t& sprayLoops) {
    if (!ai.IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
    if (stage == 1) {
        sprayLoops++;
        ai.PlayChannelAnim(ANIMCHANNEL_TORSO, "fire_forward_spray_loop", 0);
        return SRESULT_STAGE(2);
    }
    // sprayLoops counts the loops begun, so after the third it is 3 and the end anim follows
    // whatever the draw. The caller has to start it at 0 for that limit to hold.
    if (ai.enemy.fl.inFov && sprayLoops <= 2 && (gameLocal.random.RandomInt() & 1) != 0) return SRESULT_STAGE(1);
    ai.PlayChannelAnim(ANIMCHANNEL_TORSO, "fire_forward_spray_end", 0);
    return SRESULT_STAGE(3);
}

int Monster_TurnStage(hxAI& ai, const hxStateParms& parms, const char* anim, bool whileAnimPlays) {
    switch (parms.stage) {
        case 0:
            ai.DisableAnimChannel(ANIMCHANNEL_LEGS);
            ai.PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            ai.BeginTurn(90.0f, true);
            return SRESULT_STAGE(1);
        case 1:
            // The wait lasts only while all of these hold, so an AI that is moving leaves the turn
            // at once, before its anim has finished.
            if (!ai.move.fl.moving && !ai.IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) &&
                (!whileAnimPlays || Monster_TorsoAnimIs(ai, anim, true))) {
                return SRESULT_WAIT;
            }
            ai.BeginTurn(0.0f, true);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int Monster_ShotLoopStage(hxAI& ai, int stage, int32_t& shots, const char* loop, const char* end) {
    switch (stage) {
        case 1:
            return ai.IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            ai.PlayChannelAnim(ANIMCHANNEL_TORSO, loop, 0);
            return SRESULT_STAGE(3);
        case 3:
            if (!ai.IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // The count drops after a loop has played, so 3 shots play three loops, and a count of
            // 0 or less still plays one.
            shots--;
            // Only an enemy that is visible but outside the field of view cuts the burst short; a
            // lost or hidden one does not.
            if (shots > 0 && (ai.enemy.ent.GetEntity() == nullptr || !ai.enemy.fl.visible || ai.enemy.fl.inFov)) {
                return SRESULT_STAGE(2);
            }
            ai.PlayChannelAnim(ANIMCHANNEL_TORSO, end, 0);
            return SRESULT_STAGE(4);
        case 4:
            return ai.IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

bool Monster_MeleeStalled(hxAI& ai, int32_t& stallTime) {
    constexpr int64_t MELEE_STALL_MS = 2500;
    const int status = ai.actionMeleeAttack.status;
    if (status == AIACTIONSTATUS_FAILED_TIMER || status == AIACTIONSTATUS_FAILED_EXTERNALTIMER ||
        status == AIACTIONSTATUS_FAILED_CHANCE || ai.combat.tacticalCurrent != AITACTICAL_MELEE || ai.move.fl.moving) {
        return false;
    }
    // Zero doubles as "no stand begun", so the first qualifying call only stamps the time.
    if (stallTime == 0) {
        stallTime = gameLocal.gameTime;
        return false;
    }
    // The comparison is strict: a stand begun at 10000 first answers true at 12501.
    return static_cast<int64_t>(stallTime) + MELEE_STALL_MS < gameLocal.gameTime;
}
