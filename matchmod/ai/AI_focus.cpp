// hxAI's focus: which thing it looks at by a fixed priority, how long that holds, and the point
// it turns into. Turning the look joints toward it comes with the joint driver.
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"

bool hxAI::AtCover() const {
    if (!AI_IsCoverKind(combat.tacticalCurrent) || aasSensor == nullptr || !aasSensor->HasReserved() || !move.fl.done) {
        return false;
    }
    return aifl.action || DistanceAcrossGravity(aasSensor->ReservedOrigin()) < 4.0f;
}

void hxAI::ChooseFocus() {
    const int now = gameLocal.gameTime;
    auto set = [this, now](int kind, int ms) {
        focusType = kind;
        focusEndTime = now + ms;
    };
    auto drop = [this, now]() {
        focusType = AIFOCUS_NONE;
        focusEndTime = now;
    };
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    const bool seenLately = enemyEntity != nullptr && combat.fl.seenEnemyDirectly && enemy.lastVisibleTime != 0;
    const hxVec3 origin = physicsObj.OriginOf(0);
    const bool atCover = AtCover();
    if (!focusEnabled || !allowEyeFocus) return drop();
    if (atCover && !aifl.action && (speakTime == 0 || speakTime <= now)) return drop();
    if (!aifl.scripted && ((seenLately && now - enemy.lastVisibleTime < 2 * combat.maxLostVisTime) || now - lastAttackTime <= 999)) {
        return set(AIFOCUS_ENEMY, 1000);
    }
    if (move.fl.moving && AI_IsCoverKind(combat.tacticalCurrent) && aasSensor != nullptr && aasSensor->HasReserved() &&
        (aasSensor->ReservedOrigin() - origin).Length() < 2.0f * move.range) {
        return set(AIFOCUS_COVER, 1000);
    }
    if (talkTarget.GetEntity() != nullptr && now < passive.talkTime) return set(AIFOCUS_TALK, 100);
    if (lookTarget.GetEntity() != nullptr) return set(AIFOCUS_TARGET, 100);
    if (!atCover && tether.GetEntity() != nullptr && (move.moveDest - origin).Length() < 2.0f * move.range) {
        return set(AIFOCUS_TETHER, 100);
    }
    if (IsTethered() && (move.fl.moving || atCover)) return drop();
    if (aifl.scripted || move.fl.moving) return;
    hxEntity* candidate = nullptr;
    int kind = AIFOCUS_NONE;
    if (hxEntity* leaderEntity = leader.GetEntity()) {
        if ((leaderEntity->physics->OriginOf(0) - origin) * viewAxis[0] <= 0.0f) {
            if (focusType == AIFOCUS_LEADER) drop();
            return;
        }
        candidate = leaderEntity;
        kind = AIFOCUS_LEADER;
    } else {
        if (!aifl.lookAtPlayer) return;
        candidate = gameLocal.GetLocalPlayer();
        kind = AIFOCUS_PLAYER;
    }
    if (candidate == nullptr || candidate->physics == nullptr) return;
    const hxVec3 where = candidate->physics->OriginOf(0);
    if ((where - origin).Length() < focusRange && PointInFieldOfView(where, -1.0f)) set(kind, 1000);
}

void hxAI::UpdateFocus(const hxMat3& baseAxis) {
    ChooseFocus();
    const hxVec3 ahead = EyePoint() + baseAxis[0] * 64.0f;
    if ((focusType == AIFOCUS_COVERLOOK) || (focusType == AIFOCUS_COVER && (aasSensor == nullptr || !aasSensor->HasReserved())) ||
        (focusType == AIFOCUS_HELPER && helperNearest.GetEntity() == nullptr) ||
        (focusType == AIFOCUS_TETHER && tether.GetEntity() == nullptr)) {
        // No near features are found yet: the cover look has nothing to look along.
        focusType = AIFOCUS_NONE;
        focusPosition = ahead;
        return;
    }
    if (focusType == AIFOCUS_NONE || focusEndTime < gameLocal.gameTime) {
        focusType = AIFOCUS_NONE;
        focusPosition = ahead;
        return;
    }
    hxEntity* subject = nullptr;
    switch (focusType) {
        case AIFOCUS_LEADER: subject = leader.GetEntity(); break;
        case AIFOCUS_TARGET: subject = lookTarget.GetEntity(); break;
        case AIFOCUS_TALK: subject = talkTarget.GetEntity(); break;
        case AIFOCUS_PLAYER: subject = gameLocal.GetLocalPlayer(); break;
        case AIFOCUS_ENEMY: focusPosition = enemy.lastEyePosition; return;
        case AIFOCUS_COVER: focusPosition = ahead; return;
        case AIFOCUS_HELPER: focusPosition = helperNearest.GetEntity()->physics->OriginOf(0); return;
        case AIFOCUS_TETHER: focusPosition = EyePoint() + tether.GetEntity()->physics->AxisOf(0)[0] * 64.0f; return;
        default: focusPosition = ahead; return;
    }
    if (subject == nullptr) {
        focusPosition = ahead;
    } else if (!subject->IsActor()) {
        focusPosition = subject->physics->OriginOf(0);
    } else {
        focusPosition = subject->EyePoint() - subject->physics->GravityDirection() * eyeVerticalOffset;
    }
}
