// The monster classes' shared helpers: clamped key reading, action reporting, joint effects, and
// the combat-chatter chance of hxAI that every monster's lines go through.
#include "matchmod/monster/Monster.h"

#include "baselib/containers/Dict.h"
#include "matchmod/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

int32_t Monster_IntKey(const hxDict& args, const char* key, const char* defaultText) {
    const char* text = args.GetString(key, defaultText != nullptr ? defaultText : "0");
    // strtod, not atoi: a count written with a fraction or past int range must not wrap.
    const double value = std::strtod(text, nullptr);
    if (!std::isfinite(value)) return value > 0.0 ? INT32_MAX : (value < 0.0 ? INT32_MIN : 0);
    return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN),
                                           static_cast<double>(INT32_MAX)));
}

int32_t Monster_SecondsKeyMs(const hxDict& args, const char* key, const char* defaultText) {
    return AI_SecondsToMs(args.GetFloat(key, defaultText));
}

int32_t Monster_JointCountKey(const hxDict& args, const char* key, const char* defaultText, int arraySize) {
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
        if (animator->JointTransformAt(joint, gameLocal.gameTime, offset, axis)) {
            return entity.renderEntity.origin + offset * entity.renderEntity.axis;
        }
    }
    return entity.physics != nullptr ? entity.physics->CenterOfMassWorld() : entity.renderEntity.origin;
}

hxMat3 Monster_AxisAlong(const hxVec3& direction) { return direction.ToMat3(); }

bool hxAI::RollChatterChance(float chance) {
    if (aifl.dead) return false;
    if (speakTime != 0 && speakTime > gameLocal.gameTime) return false;
    if (IsActiveAF()) return false;
    if (combat.fl.noCombatChatter) return false;
    return chance > gameLocal.random.RandomFloat();
}
