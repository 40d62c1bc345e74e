// wzMonsterSentry: its two action sets (blaster and strafe before, the kamikaze attack after the
// switch), the velocity kicks of its strafes and evades, and the explosion.
#include "matchmod/monster/MonsterSentry.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

#include <algorithm>

// Drives a flying attacker that has two modes, told apart by whether kamakaziHealth is still above
// zero. In the first it fires bursts, circles its enemy and dodges sideways; pain that leaves its
// health under the limit zeroes the field and switches mode for good. From then on a blocked move
// or its attack state sets off Explode, as death does in either mode. Strafes and dodges share
// strafeTime, where a nonzero value means that a strafe is under way.
const hxStateCallback wzMonsterSentry::stateTable[] = {
    MONSTER_STATE(wzMonsterSentry, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    MONSTER_STATE(wzMonsterSentry, "Torso_KamakaziAttack", State_Torso_KamakaziAttack),
    MONSTER_STATE(wzMonsterSentry, "State_CircleStrafe", State_CircleStrafe),
    MONSTER_STATE(wzMonsterSentry, "State_Action_CircleStrafe", State_Action_CircleStrafe),
    MONSTER_STATE(wzMonsterSentry, "Torso_EvadeLeft", State_Torso_EvadeLeft),
    MONSTER_STATE(wzMonsterSentry, "Torso_EvadeRight", State_Torso_EvadeRight),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterSentry, wzMonsterSentry::stateTable)

void wzMonsterSentry::ReadShotKeys() {
    minShots = Monster_IntKey(spawnArgs, "minShots", "0");
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "0");
}

void wzMonsterSentry::Spawn() {
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    actionKamakaziAttack.Parse(spawnArgs, "action_kamakaziAttack", "Torso_KamakaziAttack", AIACTION_PARSE_ATTACK);
    actionCircleStrafe.Parse(spawnArgs, "action_circleStrafe", "State_Action_CircleStrafe", AIACTION_PARSE_ATTACK);
    ReadShotKeys();
    // The default limit is half of health, so health must already hold its starting value. With
    // 100 health the limit is 50, and the switch comes at 49 or less. A limit of zero makes the
    // sentry a kamikaze from the start.
    kamakaziHealth = Monster_IntKey(spawnArgs, "kamakazi_Health", FormatTemp("%d", health / 2));
    nextChatterTime = 0;
}

void wzMonsterSentry::Save(hxSaveGame* savefile) const {
    actionBlasterAttack.Save(savefile);
    actionKamakaziAttack.Save(savefile);
    actionCircleStrafe.Save(savefile);
    savefile->WriteInt(shots);
    // This has to be saved, not read from the spawn args again, because zero records that the
    // switch has happened.
    savefile->WriteInt(kamakaziHealth);
    savefile->WriteInt(strafeTime);
    savefile->WriteBool(strafeRight);
    savefile->WriteInt(nextChatterTime);
}

void wzMonsterSentry::Restore(hxRestoreGame* savefile) {
    actionBlasterAttack.Restore(savefile);
    actionKamakaziAttack.Restore(savefile);
    actionCircleStrafe.Restore(savefile);
    savefile->ReadInt(shots);
    savefile->ReadInt(kamakaziHealth);
    savefile->ReadInt(strafeTime);
    savefile->ReadBool(strafeRight);
    savefile->ReadInt(nextChatterTime);
    // The shot limits do not change during play, so they are read from the spawn args instead of
    // the save.
    ReadShotKeys();
}

void wzMonsterSentry::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterAttack", actionBlasterAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_kamakaziAttack", actionKamakaziAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_circleStrafe", actionCircleStrafe);
    callback("wzMonsterSentry", "strafeRight", Monster_FlagText(strafeRight), data);
    callback("wzMonsterSentry", "strafeTime", FormatTemp("%d", strafeTime), data);
    callback("wzMonsterSentry", "nextChatterTime", FormatTemp("%d", nextChatterTime), data);
}

// ---- Hooks ---------------------------------------------------------------------------------------------

void wzMonsterSentry::FrameUpdate() {
    // For a kamikaze, being blocked counts as contact. The base update is skipped on such a frame,
    // whether or not there is health left to explode with.
    if (IsKamakazi() && physicsObj.LastBlocker() != nullptr) {
        if (health > 0) Explode();
        return;
    }
    hxAI::FrameUpdate();
}

bool wzMonsterSentry::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                  int location) {
    if (kamakaziHealth > 0 && health < kamakaziHealth) {
        // Zeroing the limit is what makes IsKamakazi true, and it also keeps this block from
        // running a second time. The speed and turn rate keep their current values when their keys
        // are absent, while the two pitch values fall back to 0.
        kamakaziHealth = 0;
        move.fly_speed = spawnArgs.GetFloat("kamakazi_fly_speed", FormatTemp("%g", move.fly_speed));
        move.speed = move.fly_speed;
        move.turnRate = spawnArgs.GetFloat("kamakazi_turn_rate", FormatTemp("%g", move.turnRate));
        move.fly_pitch_max = spawnArgs.GetFloat("kamakazi_fly_pitch_max", "0");
        move.fly_pitch_scale = spawnArgs.GetFloat("kamakazi_fly_pitch_scale", "0");
    }
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

int wzMonsterSentry::FilterTacticalFlags(int kinds) {
    // After the switch just the melee and turret bits can survive, and the base filter is not
    // asked. Before it, melee is removed and the base decides on the rest.
    if (IsKamakazi()) return kinds & ((1 << AITACTICAL_MELEE) | (1 << AITACTICAL_TURRET));
    return hxAI::FilterTacticalFlags(kinds & ~(1 << AITACTICAL_MELEE));
}

void wzMonsterSentry::OnDeathCleanup() {
    hxAI::OnDeathCleanup();
    // A death caused by Explode arrives here with exploding set and stops. A death from other
    // damage finds it clear and sets off the blast.
    if (!exploding) Explode();
}

void wzMonsterSentry::Explode() {
    // The flag must be set before any damage is dealt, since the gibbing below can lead back into
    // OnDeathCleanup. It is cleared before the call returns, so it has no place in the save.
    exploding = true;
    // A sentry without the key still explodes through the radius damage, which warns of the
    // missing definition once and harms nothing.
    gameLocal.RadiusDamage(physicsObj.OriginOf(0), this, this, this, this, spawnArgs.GetString("def_kamakazi_damage", ""),
                           1.0f);
    ReceiveDamage(this, this, viewAxis[0], "damage_gib", 1.0f, -1);
    exploding = false;
}

bool wzMonsterSentry::CheckStrafeAction(const wzAICombatAction&, int) {
    return enemy.fl.visible && enemy.fl.inFov && move.fl.done;
}

bool wzMonsterSentry::CheckCombatActions() {
    if (IsKamakazi()) {
        // No timer is passed, so the kamikaze attack does not wait on the ranged timer that the
        // blaster uses.
        if (PerformCombatAction(actionKamakaziAttack, &hxAI::CheckFovAction, nullptr)) return true;
        return hxAI::CheckCombatActions();
    }
    if (PerformCombatAction(actionBlasterAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    // The cast is needed because a pointer to a derived class's method does not convert to a base
    // class's method pointer by itself.
    if (PerformCombatAction(actionCircleStrafe, static_cast<ActionCheck>(&wzMonsterSentry::CheckStrafeAction),
                            nullptr)) {
        return true;
    }
    return hxAI::CheckCombatActions();
}

// The upper limit is left out of the draw: limits of 2 and 5 give 2, 3 or 4. Equal limits skip the
// draw, which also avoids a division by zero.
int wzMonsterSentry::RollShotCount() {
    int64_t count = minShots;
    if (maxShots != minShots) {
        const int64_t span = static_cast<int64_t>(maxShots) - minShots;
        int64_t pick = gameLocal.random.RandomInt() % span;
        // A negative remainder is moved up by the size of the span, so the count does not fall
        // below minShots. This holds for reversed limits too: 5 and 2 give 5, 6 or 7.
        if (pick < 0) pick += span < 0 ? -span : span;
        count += pick;
    }
    // The scaled count is clamped before the cast, because converting an out-of-range double to
    // int is undefined. The cast drops the fraction, so 3 shots at a scale of 1.5 become 4.
    const double scaled = static_cast<double>(count) * static_cast<double>(combat.aggressiveScale);
    return static_cast<int>(std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterSentry::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            shots = RollShotCount();
            return SRESULT_STAGE(1);
        case 1:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack", parms.blendFrames);
            shots--;
            return SRESULT_STAGE(2);
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // Together with stage 1, a pass takes two off the count. A roll of 5 goes to 3, 1 and
            // then -1, so the anim plays three times; a roll of 0 still plays it once.
            shots--;
            if (shots <= 0) return SRESULT_DONE;
            // The burst breaks off if the enemy is in sight but outside the field of view. A
            // hidden enemy does not end it.
            if (enemy.ent.GetEntity() != nullptr && enemy.fl.visible && !enemy.fl.inFov) return SRESULT_DONE;
            return SRESULT_STAGE(1);
    }
    return SRESULT_ERROR;
}

int wzMonsterSentry::State_Torso_KamakaziAttack(const hxStateParms&) {
    if (health > 0) Explode();
    return SRESULT_DONE;
}

int wzMonsterSentry::State_Action_CircleStrafe(const hxStateParms&) {
    // The action just hands over to the main strafe state and ends at once.
    ChangeState("State_CircleStrafe");
    return SRESULT_DONE;
}

int wzMonsterSentry::State_CircleStrafe(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // A nonzero strafeTime means this strafe was chosen again while one was running, which
            // the TryCombatActions call below makes possible. The side flips and at least 2000 ms
            // remain: at time 10000, an end of 11000 moves to 12000, while 17000 stays.
            if (strafeTime != 0) {
                const int64_t extended = static_cast<int64_t>(gameLocal.gameTime) + STRAFE_EXTEND_MS;
                strafeTime = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(strafeTime, extended), INT32_MAX));
                strafeRight = !strafeRight;
            } else {
                strafeTime = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + STRAFE_MS, INT32_MAX));
                strafeRight = gameLocal.random.RandomFloat() > 0.5f;
            }
            return SRESULT_STAGE(1);
        case 1:
            if (enemy.ent.GetEntity() != nullptr && gameLocal.gameTime < strafeTime && enemy.fl.visible &&
                enemy.fl.inFov) {
                // The sideways push is added to the current velocity, and the sum is scaled back
                // to 200, so the path bends sideways without gaining speed. Flying forward at 200
                // and pushed left, the sentry moves at about 141 each way. A zero sum has no
                // direction and is left alone.
                hxVec3 velocity = physicsObj.LinearVelocityOf(0) + viewAxis[1] * (strafeRight ? -STRAFE_SPEED : STRAFE_SPEED);
                if (velocity.Normalize() != 0.0f) velocity *= STRAFE_SPEED;
                physicsObj.AssignUseVelocityMove(true);
                physicsObj.AssignLinearVelocity(velocity);
                FacePoint(enemy.lastKnownPosition);
                TryCombatActions();
                return SRESULT_WAIT;
            }
            // This must return to zero, or the next strafe would count as an extension and Evade
            // would go on treating the sentry as strafing.
            strafeTime = 0;
            ChangeState("State_Combat");
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterSentry::Evade(bool right) {
    // During a strafe a dodge just chooses the side, because the strafe state sets the velocity
    // anew on its next run. Otherwise the push of 400 is added in full, with no limit on the
    // resulting speed.
    if (strafeTime != 0) {
        strafeRight = right;
        return SRESULT_DONE;
    }
    const hxVec3 velocity = physicsObj.LinearVelocityOf(0) + viewAxis[1] * (right ? -EVADE_SPEED : EVADE_SPEED);
    physicsObj.AssignUseVelocityMove(true);
    physicsObj.AssignLinearVelocity(velocity);
    return SRESULT_DONE;
}

int wzMonsterSentry::State_Torso_EvadeLeft(const hxStateParms&) { return Evade(false); }
int wzMonsterSentry::State_Torso_EvadeRight(const hxStateParms&) { return Evade(true); }
