// hxAI's small operations: the four flags that scripts and actions override and put back, leaving
// scripted control, idle and passive anim names, ending speech, the held projectile, the muzzle,
// intercept offsets, the yaw still to turn and when the AI may go dormant.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/anim/Animator.h"

#include <cmath>

// Four booleans kept in different places are reached through one index by OverridableFlag and
// SetOverridableFlag. The word flagOverrides holds two bits per index: bit 2*index says an
// override is active, and bit 2*index+1 holds the value from before it. SetFlagOverride maintains
// both bits and RestoreOverriddenFlag reads them back. SetPassivePrefix has a similar split: it
// stores the prefix first, and FindAnimKeyPrefix then reads it for each of three lookups. The
// other methods are independent queries and small state changes, several of them going through
// entity handles that can be empty.
bool hxAI::OverridableFlag(int index) const {
    switch (index) {
        case AIFLAGOVERRIDE_DAMAGE: return HasFlag(EF_TAKEDAMAGE);
        case AIFLAGOVERRIDE_DISABLEPAIN: return painDisabled;
        case AIFLAGOVERRIDE_NOTURN: return move.fl.noTurn;
        case AIFLAGOVERRIDE_NOGRAVITY: return move.noGravity;
        default: return false;
    }
}

void hxAI::SetOverridableFlag(int index, bool value) {
    switch (index) {
        case AIFLAGOVERRIDE_DAMAGE: SetFlag(EF_TAKEDAMAGE, value); break;
        case AIFLAGOVERRIDE_DISABLEPAIN: painDisabled = value; break;
        case AIFLAGOVERRIDE_NOTURN: move.fl.noTurn = value; break;
        case AIFLAGOVERRIDE_NOGRAVITY: move.noGravity = value; break;
        default: break;
    }
}

void hxAI::SetFlagOverride(int index, bool value) {
    if (index < 0 || index >= AIFLAGOVERRIDE_MAX) return;
    const bool current = OverridableFlag(index);
    // A request for the value already in force records nothing, so the earlier bit cannot be
    // overwritten by a repeated call.
    if (value == current) return;
    const int active = 1 << (2 * index);
    const int earlier = 1 << (2 * index + 1);
    // Going back to the remembered value ends the override instead of starting a new one. For
    // index 1 the masks are 4 and 8: with painDisabled false, a request for true sets bit 4 and
    // clears bit 8; a later request for false matches the clear bit 8, so bit 4 is dropped.
    if ((flagOverrides & active) != 0 && value == ((flagOverrides & earlier) != 0)) {
        flagOverrides &= ~active;
    } else {
        flagOverrides = current ? (flagOverrides | earlier) : (flagOverrides & ~earlier);
        flagOverrides |= active;
    }
    SetOverridableFlag(index, value);
}

// Writes the remembered value back without touching flagOverrides, so calling it twice in a row
// gives the same result. An index with no active override is left alone.
void hxAI::RestoreOverriddenFlag(int index) {
    if (index < 0 || index >= AIFLAGOVERRIDE_MAX) return;
    if ((flagOverrides & (1 << (2 * index))) == 0) return;
    SetOverridableFlag(index, (flagOverrides & (1 << (2 * index + 1))) != 0);
}

void hxAI::ClearScripted() {
    dormantStart = 0;
    aifl.scripted = false;
}

void hxAI::ScriptedStop() {
    if (!aifl.scripted) return;
    aifl.resumeTactical = true;
    aifl.scripted = false;
    HaltMove(MOVE_STATUS_DONE);
}

const char* hxAI::IdleAnimName() const {
    if (enemy.ent.GetEntity() != nullptr && HasChannelAnim(0, "idle_alert")) return "idle_alert";
    return "idle";
}

// Looks for spawn arguments under the prefixed key first and falls back to the plain one. The
// result is true only when a second match follows the first, while key stays filled from one match
// on. False with a filled key therefore means exactly one match, and false with an empty key means
// none.
bool hxAI::FindAnimKeyPrefix(const char* suffix, hxStr& key) const {
    if (passive.prefix.Length() > 0) {
        key = hxStr("anim_") + passive.prefix + suffix;
        if (const hxKeyValue* kv = spawnArgs.MatchPrefix(key.Text())) return spawnArgs.MatchPrefix(key.Text(), kv) != nullptr;
    }
    key = hxStr("anim_") + suffix;
    if (const hxKeyValue* kv = spawnArgs.MatchPrefix(key.Text())) return spawnArgs.MatchPrefix(key.Text(), kv) != nullptr;
    key.SetEmpty();
    return false;
}

// With "calm" the stored prefix becomes "calm_", and the idle lookup tries "anim_calm_idle" before
// "anim_idle". The prefix has to be complete before the three lookups, which read it. Null counts
// as no prefix.
void hxAI::SetPassivePrefix(const char* prefix) {
    passive.prefix = prefix != nullptr ? prefix : "";
    if (passive.prefix.Length() > 0) passive.prefix = passive.prefix + "_";
    passive.idleAnimTime = 0;
    passive.fidgetTime = 0;
    passive.talkTime = 0;
    passive.fl.multipleIdles = FindAnimKeyPrefix("idle", passive.animIdlePrefix);
    FindAnimKeyPrefix("fidget", passive.animFidgetPrefix);
    FindAnimKeyPrefix("talk", passive.animTalkPrefix);
}

// The voice channel is halted on the body and on the separate head entity, since either can carry
// the sound. Without a head, clearHeadAnims has no effect.
void hxAI::StopSpeaking(bool clearHeadAnims) {
    speakTime = 0;
    HaltSoundChannel(AI_SND_CHANNEL_VOICE, false);
    hxEntity* headEntity = head.GetEntity();
    if (headEntity == nullptr) return;
    headEntity->HaltSoundChannel(AI_SND_CHANNEL_VOICE, false);
    if (!clearHeadAnims) return;
    if (hxAnimator* headAnimator = headEntity->AnimatorOf()) headAnimator->ClearAllChannels(gameLocal.gameTime, 100);
}

const char* hxAI::ChannelAnimFullName(int channel, const char* name) const {
    const int anim = LookupChannelAnim(channel, name);
    if (anim == 0) return "";
    // An anim number found for the head channel belongs to the head entity's animator, so it must
    // not be looked up in the body's. Every failure gives an empty string, never null.
    if (channel != ANIMCHANNEL_HEAD) {
        const char* full = animator.AnimFullName(anim);
        return full != nullptr ? full : "";
    }
    hxEntity* headEntity = head.GetEntity();
    const hxAnimator* headAnimator = headEntity != nullptr ? headEntity->AnimatorConst() : nullptr;
    if (headAnimator == nullptr) return "";
    const char* full = headAnimator->AnimFullName(anim);
    return full != nullptr ? full : "";
}

void hxAI::DiscardHeldProjectile() {
    // Removal is posted as an event rather than done here, while the handle is emptied at once, so
    // this AI no longer refers to the projectile.
    if (hxEntity* held = heldProjectile.GetEntity()) held->PostEventAfterMs(&EV_Remove, 0);
    heldProjectile = hxEntityHandle();
}

// Solves |d + v*t| = speed*t for the time t and returns how far the target moves by then, to be
// added to its position. With d = (300,0,0), v = (0,30,0) and speed 50: a = -1600, b = 0, c =
// 90000, the roots are -7.5 and 7.5, and the offset is (0,225,0).
hxVec3 hxAI::PredictInterceptOffset(const hxVec3& start, const hxVec3& target, float speed, const hxVec3& v) {
    const float vv = v.LengthSqr();
    if (vv == 0.0f) return hxVec3(0.0f, 0.0f, 0.0f);
    const hxVec3 d = target - start;
    const float a = vv - speed * speed;
    const float b = 2.0f * (v * d);
    const float c = d.LengthSqr();
    const float disc = b * b - 4.0f * a * c;
    float t = 0.0f;
    // Without a real root, or when both speeds are equal and a is 0, t stays 0 and the offset is
    // zero. Of two usable roots the earlier meeting wins; negative times are ignored.
    if (disc >= 0.0f && a != 0.0f) {
        const float root = std::sqrt(disc);
        const float t1 = (root - b) / (2.0f * a);
        const float t2 = (-b - root) / (2.0f * a);
        if (t1 >= 0.0f && t2 >= 0.0f) {
            t = std::min(t1, t2);
        } else if (t1 >= 0.0f) {
            t = t1;
        } else if (t2 >= 0.0f) {
            t = t2;
        }
    }
    return v * t;
}

float hxAI::IdealYawDelta() const {
    if (move.turnRate == 0.0f) return 0.0f;
    // The difference is wrapped so that the turn takes the short way: ideal 350 and current 10
    // give 340, which becomes -20.
    return AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
}

// Each test here can only forbid dormancy; when none does, hxActor decides. A player as leader
// forbids it, and so does standing outside the tether.
bool hxAI::DormancyAllowed() const {
    if (aifl.scripted && aifl.scriptedNoDormancy) return false;
    if (hxEntity* leaderEntity = leader.GetEntity(); leaderEntity != nullptr && leaderEntity->IsType(hxPlayer::Type)) return false;
    if (IsTethered()) {
        const wzAITether* t = static_cast<const wzAITether*>(tether.GetEntity());
        if (!t->IsInside(this, physicsObj.OriginOf(0))) return false;
    }
    return hxActor::DormancyAllowed();
}
