// The two turrets: their shield, their bursts, the flying one's fall and opening, and the
// effects and decal of their deaths.
#include "matchmod/monster/MonsterTurret.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

#include <algorithm>

namespace {
// Full white at full opacity, so the effects keep their own colours.
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// A one-shot effect of a spawn key at the physics origin, pointing up against gravity. The one
// attached to the turret goes to the clients too, as an entity's effect does on a server.
void PlayUpEffect(hxAI& ai, const char* key, bool attached) {
    const wzDeclEffect* effect = gameLocal.GetEffect(ai.spawnArgs, key, nullptr);
    // A turret without this effect key simply shows nothing.
    if (effect == nullptr) return;
    const hxVec3 origin = ai.physicsObj.OriginOf(0);
    // Up is taken from the turret's own gravity: a direction of (0, 0, -1) gives an axis along (0,
    // 0, 1), and a turret under turned gravity gets its effects turned with it.
    const hxMat3 axis = Monster_AxisAlong(-ai.physicsObj.GravityDirection());
    if (attached) {
        ai.PlayEffectAt(effect, origin, axis, false, hxVec3(0.0f, 0.0f, 0.0f), true, false, 0, WHITE);
    } else {
        gameLocal.PlayEffect(effect, origin, axis, false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, WHITE);
    }
}
}  // namespace

// Counts a hit against the shield and returns the effect key to play, or null once the shield is
// gone. It does not reduce the damage. A shield of 50 hit for 20 drops to 30 and gives the hit
// effect; a further 100 takes it to -70 and gives the break effect; the next hit gives null, so
// the break shows once.
const char* Monster_ShieldHit(int32_t& shieldHealth, int damage) {
    if (shieldHealth <= 0) return nullptr;
    // The subtraction is done in 64 bits and clamped, so an extreme damage value cannot wrap the
    // shield round.
    const int64_t left = static_cast<int64_t>(shieldHealth) - damage;
    shieldHealth = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    return shieldHealth <= 0 ? "fx_shieldBreak" : "fx_shieldHit";
}

// Picks a whole number from minShots to maxShots, both included, then scales it and drops the
// fraction. With 2 and 5, n is 4 and r is 0 to 3, giving 2 to 5; at an aggression of 1.5 a pick of
// 5 becomes 7.
int Monster_TurretBurst(int32_t minShots, int32_t maxShots, float aggression) {
    const int64_t n = static_cast<int64_t>(maxShots) - minShots + 1;
    int64_t r = 0;
    // A maximum one below the minimum makes n zero, and a remainder by zero is undefined; r then
    // stays 0 and the minimum is used.
    if (n != 0) {
        r = gameLocal.random.RandomInt() % n;
        // The remainder takes the sign of the random number, so a negative one is moved up into
        // the range from 0 to the size of n less one.
        if (r < 0) r += n < 0 ? -n : n;
    }
    const double scaled = static_cast<double>(minShots + r) * static_cast<double>(aggression);
    return static_cast<int>(std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// ---- wzMonsterTurret -----------------------------------------------------------------------------------

const hxStateCallback wzMonsterTurret::stateTable[] = {
    MONSTER_STATE(wzMonsterTurret, "State_Combat", State_Combat),
    MONSTER_STATE(wzMonsterTurret, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterTurret, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterTurret, wzMonsterTurret::stateTable)

void wzMonsterTurret::ReadSpawnKeys() {
    // Not saved, so Restore reads these again. With both at their default of 1, a burst is one
    // shot before the aggression scale.
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "1");
    minShots = Monster_IntKey(spawnArgs, "minShots", "1");
}

void wzMonsterTurret::Spawn() {
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    shieldHealth = Monster_IntKey(spawnArgs, "shieldHealth", "0");
    // The shield is extra health: 100 health and a shield of 50 make 150. Damage then comes off
    // health alone, while shieldHealth only tells when the shield's share is used up. Restore does
    // not repeat this addition.
    health = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(health) + shieldHealth, INT32_MIN, INT32_MAX));
    ReadSpawnKeys();
    shots = 0;
}

void wzMonsterTurret::Save(hxSaveGame* savefile) const {
    // Restore reads in this same order. The shots left are saved so that a burst can go on after a
    // load.
    savefile->WriteInt(shieldHealth);
    savefile->WriteInt(shots);
    actionBlasterAttack.Save(savefile);
}

void wzMonsterTurret::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(shieldHealth);
    savefile->ReadInt(shots);
    actionBlasterAttack.Restore(savefile);
    ReadSpawnKeys();
}

bool wzMonsterTurret::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                  int location) {
    // The shield only chooses an effect here; the full damage still goes on to the base reaction.
    if (const char* key = Monster_ShieldHit(shieldHealth, damage)) PlayUpEffect(*this, key, true);
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

bool wzMonsterTurret::CheckCombatActions() {
    if (PerformCombatAction(actionBlasterAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    return hxAI::CheckCombatActions();
}

// It searches only while it has no enemy, and it waits every time, so the same state runs again
// and again; nothing in it moves the turret from its place.
int wzMonsterTurret::State_Combat(const hxStateParms&) {
    if (enemy.ent.GetEntity() == nullptr) LookForEnemy(false, false);
    FaceEnemyPosition();
    TryCombatActions();
    return SRESULT_WAIT;
}

int wzMonsterTurret::State_Killed(const hxStateParms& parms) {
    // Played unattached, so the effect is the world's and not the dying turret's.
    PlayUpEffect(*this, "fx_death", false);
    return hxAI::State_Killed(parms);
}

int wzMonsterTurret::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // The count is drawn once per attack; stages 1 and 2 then repeat for each shot.
            shots = Monster_TurretBurst(minShots, maxShots, combat.aggressiveScale);
            return SRESULT_STAGE(1);
        case 1:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack", 2);
            return SRESULT_STAGE(2);
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 2)) return SRESULT_WAIT;
            shots--;
            // The count is tested after the shot, so even a burst scaled down to 0 fires once: 1
            // shot at an aggression of 0.5 gives 0, the animation plays, and -1 ends the attack.
            return shots > 0 ? SRESULT_STAGE(1) : SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

// ---- wzMonsterTurretFlying -----------------------------------------------------------------------------

const hxStateCallback wzMonsterTurretFlying::stateTable[] = {
    MONSTER_STATE(wzMonsterTurretFlying, "State_Combat", State_Combat),
    MONSTER_STATE(wzMonsterTurretFlying, "State_Fall", State_Fall),
    MONSTER_STATE(wzMonsterTurretFlying, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterTurretFlying, "Torso_Idle", State_Torso_Idle),
    MONSTER_STATE(wzMonsterTurretFlying, "Legs_Idle", State_Legs_Idle),
    MONSTER_STATE(wzMonsterTurretFlying, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterTurretFlying, wzMonsterTurretFlying::stateTable)

void wzMonsterTurretFlying::ReadSpawnKeys() {
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "1");
    minShots = Monster_IntKey(spawnArgs, "minShots", "1");
}

// Unlike the standing turret, the shield is not added to health here but when the turret opens.
// Until then it takes no damage.
void wzMonsterTurretFlying::Spawn() {
    shieldHealth = Monster_IntKey(spawnArgs, "shieldHealth", "0");
    ReadSpawnKeys();
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    shots = 0;
    opened = false;
    SetFlag(EF_TAKEDAMAGE, false);
}

void wzMonsterTurretFlying::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(shieldHealth);
    savefile->WriteInt(shots);
    actionBlasterAttack.Save(savefile);
    savefile->WriteBool(opened);
}

void wzMonsterTurretFlying::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(shieldHealth);
    savefile->ReadInt(shots);
    actionBlasterAttack.Restore(savefile);
    // Without this a loaded turret would go back through the opening and add its shield to its
    // health again.
    savefile->ReadBool(opened);
    ReadSpawnKeys();
}

bool wzMonsterTurretFlying::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                        int location) {
    // Same tally as the standing turret: the shield picks the effect and the base class gets the
    // whole damage.
    if (const char* key = Monster_ShieldHit(shieldHealth, damage)) PlayUpEffect(*this, key, true);
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

bool wzMonsterTurretFlying::CheckCombatActions() {
    if (PerformCombatAction(actionBlasterAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    return hxAI::CheckCombatActions();
}

// Combat needs the turret both grounded and opened; otherwise it hands over to the fall state,
// which queues combat again at its end.
int wzMonsterTurretFlying::State_Combat(const hxStateParms&) {
    // Not yet opened means it was placed on the ground: it opens where it stands.
    if (!move.fl.onGround || !opened) {
        QueueState("State_Fall");
        return SRESULT_DONE;
    }
    if (enemy.ent.GetEntity() != nullptr && !enemy.fl.dead) {
        TryCombatActions();
    } else {
        // The dead mark belongs to the old enemy and is cleared before the search, so it does not
        // stick to a new one.
        enemy.fl.dead = false;
        LookForEnemy(false, false);
        TryCombatActions();
    }
    return SRESULT_WAIT;
}

// The stages are: start the fall, wait for the ground, land, wait for the opening animation, then
// go into combat. A turret placed on the ground jumps from the first straight to the fourth, so it
// has no falling sound, trail or landing effect.
int wzMonsterTurretFlying::State_Fall(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            HaltMove(MOVE_STATUS_DONE);
            if (move.fl.onGround && !opened) {
                // Placed on the ground: no fall, the landing's opening only.
                PlayChannelAnim(ANIMCHANNEL_TORSO, "open", 2);
                return SRESULT_STAGE(3);
            }
            StartSoundByKey("snd_falling", SND_CHANNEL_FALL, 0, false, nullptr);
            Monster_EffectOnJoint(*this, "fx_droptrail", "origin", true);
            CycleChannelAnim(ANIMCHANNEL_TORSO, "idle_closed", 0);
            return SRESULT_STAGE(1);
        case 1:
            return move.fl.onGround ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            // The sound and the trail were started in stage 0 and run until stopped, so the
            // landing ends both.
            HaltSoundChannel(SND_CHANNEL_FALL, false);
            StopEffectByKey("fx_droptrail", false);
            PlayUpEffect(*this, "fx_landing", true);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "open", 2);
            return SRESULT_STAGE(3);
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(4) : SRESULT_WAIT;
        case 4:
            // Only now can it be hurt; a turret still falling or opening keeps this flag off.
            SetFlag(EF_TAKEDAMAGE, true);
            opened = true;
            // The shield joins the health as the turret opens, 100 and 50 making 150, with the sum
            // made in 64 bits and clamped.
            health = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(health) + shieldHealth, INT32_MIN, INT32_MAX));
            PlayUpEffect(*this, "fx_shieldOpen", true);
            // The turret is on the ground by now, so the idle state picks the open animation.
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 2);
            QueueState("State_Combat");
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterTurretFlying::State_Killed(const hxStateParms& parms) {
    PlayUpEffect(*this, "fx_death", false);
    const hxVec3 gravity = physicsObj.GravityVector();
    // Without gravity there is no direction in which to project the mark, so the decal is left
    // out.
    if (gravity.LengthSqr() > 0.0f) {
        gameLocal.ProjectDecal(physicsObj.OriginOf(0), gravity, 128.0f, true, 96.0f, "textures/decals/genericdamage",
                               gameLocal.random.RandomFloat() * 360.0f);
    }
    return hxAI::State_Killed(parms);
}

int wzMonsterTurretFlying::State_Torso_Idle(const hxStateParms& parms) {
    // The choice rests on ground contact, not on the opened flag.
    SetBlendAndPlayIdle(ANIMCHANNEL_TORSO, move.fl.onGround ? "idle_open" : "idle_closed", parms.blendFrames);
    return SRESULT_DONE;
}

// Ends at once, leaving the legs channel without an idle animation of its own.
int wzMonsterTurretFlying::State_Legs_Idle(const hxStateParms&) { return SRESULT_DONE; }

int wzMonsterTurretFlying::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            shots = Monster_TurretBurst(minShots, maxShots, combat.aggressiveScale);
            return SRESULT_STAGE(1);
        case 1:
            // The barrels alternate as the count falls: 3 shots go top, bottom, top, and 4 begin
            // at the bottom. The shot at count 1 is odd, so a burst of one or more ends on top.
            PlayChannelAnim(ANIMCHANNEL_TORSO, (shots & 1) != 0 ? "range_attack_top" : "range_attack_bottom", 2);
            return SRESULT_STAGE(2);
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 2)) return SRESULT_WAIT;
            shots--;
            // Tested after the shot, as with the standing turret, so a count of 0 still fires
            // once, from the bottom.
            return shots > 0 ? SRESULT_STAGE(1) : SRESULT_DONE;
    }
    return SRESULT_ERROR;
}
