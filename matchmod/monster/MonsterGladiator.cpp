// wzMonsterGladiator: its shield (raised, worn down by electric hits, dropped at death), the
// railgun zone that destroys the gun, the turn-in-place states and the blaster fired from behind
// the shield.
#include "matchmod/monster/MonsterGladiator.h"

#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_AF.h"
#include "renderer/Material.h"

#include <algorithm>
#include <cmath>

// CheckCombatActions chooses among turning, shield and gun states, and those states play torso
// anims and raise or drop the shield. Damage feeds back through time stamps and counters:
// ReceiveDamage, ShowDamageEffect and ScaleByDamageZone write them, and the next combat check
// reads them. One shield entity is spawned at the first raise and afterwards concealed and
// revealed, with usingShield and animPrefix kept in step. Once railgunHealth is used up,
// DestroyRailgun rewrites ranges, actions and timers, and the tactics turn to close combat.
const hxStateCallback wzMonsterGladiator::stateTable[] = {
    MONSTER_STATE(wzMonsterGladiator, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterGladiator, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    MONSTER_STATE(wzMonsterGladiator, "Torso_RailgunAttack", State_Torso_RailgunAttack),
    MONSTER_STATE(wzMonsterGladiator, "Torso_ShieldStart", State_Torso_ShieldStart),
    MONSTER_STATE(wzMonsterGladiator, "Torso_ShieldEnd", State_Torso_ShieldEnd),
    MONSTER_STATE(wzMonsterGladiator, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterGladiator, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    MONSTER_STATE(wzMonsterGladiator, "Torso_ShieldFire", State_Torso_ShieldFire),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterGladiator, wzMonsterGladiator::stateTable)

namespace {
// Game time plus an offset, held inside int range.
int32_t Later(int64_t offset) {
    // Added in 64 bits and then clamped: at time 2147483000 an offset of 2000 gives 2147483647
    // instead of wrapping to a negative time.
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + offset, INT32_MIN, INT32_MAX));
}
// Milliseconds since a stamp, negative when the stamp lies ahead. A stamp of 0 reads as the whole
// game time, so a test such as more than 2000 fails during the first two seconds.
int32_t Since(int32_t time) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) - time, INT32_MIN, INT32_MAX));
}
// The clamp comes before the cast, since casting an out-of-range double is undefined. The fraction
// is cut toward zero, so 0.5 becomes 0.
int32_t ClampToInt(double value) {
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
}  // namespace

void wzMonsterGladiator::ReadSpawnKeys() {
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "1");
    minShots = Monster_IntKey(spawnArgs, "minShots", "1");
    shieldHitDelay = Monster_SecondsKeyMs(spawnArgs, "shieldHitDelay", "1");
}

void wzMonsterGladiator::Spawn() {
    nextShieldTime = 0;
    shieldHitTime = 0;
    shieldHealth = SHIELD_HEALTH;
    shieldHitCount = 0;
    shieldHitCountTime = 0;
    ReadSpawnKeys();
    shots = 0;
    lastShieldFireTime = 0;
    // Read here and not in ReadSpawnKeys, which Restore also runs: a reload must keep the saved
    // gun health, not refill it.
    railgunHealth = Monster_IntKey(spawnArgs, "railgunHealth", "100");
    railgunDestroyedTime = 0;
    actionRailgunAttack.Parse(spawnArgs, "action_railgunAttack", "Torso_RailgunAttack", AIACTION_PARSE_ATTACK);
    // Without the key the script stays uninitialised, which is why DestroyRailgun tests the
    // function name before calling it.
    if (const char* text = spawnArgs.GetString("script_postWeaponDestroyed", nullptr)) {
        scriptPostWeaponDestroyed.Init(text);
    }
}

// The order here is the order Restore reads in. The shield goes out as a spawn id, and the values
// ReadSpawnKeys supplies are left out.
void wzMonsterGladiator::Save(hxSaveGame* savefile) const {
    actionRailgunAttack.Save(savefile);
    savefile->WriteInt(shots);
    savefile->WriteInt(lastShieldFireTime);
    savefile->WriteBool(usingShield);
    savefile->WriteInt(shield.GetSpawnId());
    savefile->WriteInt(shieldHitTime);
    savefile->WriteInt(nextShieldTime);
    savefile->WriteInt(shieldHealth);
    savefile->WriteInt(shieldHitCount);
    savefile->WriteInt(shieldHitCountTime);
    savefile->WriteInt(railgunHealth);
    savefile->WriteInt(railgunDestroyedTime);
    savefile->WriteInt(nextTurnTime);
    scriptPostWeaponDestroyed.Save(savefile);
}

void wzMonsterGladiator::Restore(hxRestoreGame* savefile) {
    actionRailgunAttack.Restore(savefile);
    savefile->ReadInt(shots);
    savefile->ReadInt(lastShieldFireTime);
    savefile->ReadBool(usingShield);
    int32_t shieldId = 0;
    savefile->ReadInt(shieldId);
    shield.SetSpawnId(shieldId);
    savefile->ReadInt(shieldHitTime);
    savefile->ReadInt(nextShieldTime);
    savefile->ReadInt(shieldHealth);
    savefile->ReadInt(shieldHitCount);
    savefile->ReadInt(shieldHitCountTime);
    savefile->ReadInt(railgunHealth);
    savefile->ReadInt(railgunDestroyedTime);
    savefile->ReadInt(nextTurnTime);
    scriptPostWeaponDestroyed.Restore(savefile);
    ReadSpawnKeys();
}

void wzMonsterGladiator::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_RailgunAttack", actionRailgunAttack);
}

// ---- Shield -------------------------------------------------------------------------------------------

hxEntity* wzMonsterGladiator::ShieldUp() const {
    // A concealed shield counts as down, so callers get null both before the first raise and after
    // a drop.
    hxEntity* entity = shield.GetEntity();
    return entity != nullptr && !entity->IsConcealed() ? entity : nullptr;
}

// The first call spawns the shield hidden and goes on to reveal it; later calls skip the spawning
// and reveal the same entity. With the shield already up nothing changes, so its health is not
// refilled.
void wzMonsterGladiator::RaiseShield() {
    if (shield.GetEntity() == nullptr) {
        const char* defName = spawnArgs.GetString("def_shield", "");
        if (defName[0] != '\0' && gameLocal.FindEntityDefDict(defName, false) != nullptr) {
            hxDict args;
            args.Set("classname", defName);
            hxEntity* entity = nullptr;
            if (gameLocal.SpawnEntityDef(args, &entity) && entity != nullptr) {
                shield.Set(entity);
                if (entity->physics != nullptr) {
                    // With an empty clip mask the shield itself is blocked by nothing as it moves
                    // with the body; its contents are what others can hit.
                    entity->physics->AssignClipMask(0, -1);
                    entity->physics->AssignContents(2048, -1);
                    // Its own shots pass the shield it holds.
                    if (hxClipModel* clip = entity->physics->ClipModelAt(0)) clip->owner = this;
                }
                // Hung on the joint its definition names; without one that the model has (where
                // attaching would be a map-ending error) it rides the gladiator whole.
                hxAnimator* animator = AnimatorOf();
                const char* jointName = entity->spawnArgs.GetString("joint", "");
                if (jointName[0] != '\0' && animator != nullptr && animator->FindJoint(jointName) >= 0) {
                    AttachEntity(entity);
                } else {
                    entity->AttachTo(this, true);
                }
                if (entity->IsType(hxAFAttachment::Type)) {
                    // The definition cannot be null here, because the same name was found before
                    // the spawn. The joint name comes from the shield's definition but is looked
                    // up on the gladiator's model.
                    const hxDict* def = gameLocal.FindEntityDefDict(defName, false);
                    const int joint = animator != nullptr ? animator->FindJoint(def->GetString("joint", "")) : -1;
                    static_cast<hxAFAttachment*>(entity)->BindToOwner(this, def->GetString("model", ""), joint);
                }
                // A new shield waits hidden for the raise below.
                entity->Conceal();
            }
        }
    }
    hxEntity* entity = shield.GetEntity();
    // Covers two cases: no shield could be spawned, or it is already showing. Both leave
    // usingShield and the anim prefix as they were.
    if (entity == nullptr || !entity->IsConcealed()) return;
    usingShield = true;
    nextShieldTime = 0;
    // The prefix changes which anims are found, so "start" becomes "shield_start" while the shield
    // is up. DropShield empties it again.
    animPrefix = "shield";
    // Counting the raise as a hit keeps the shield up for at least two seconds before
    // CheckCombatActions may choose to lower it.
    shieldHitTime = gameLocal.gameTime;
    shieldHealth = SHIELD_HEALTH;
    shieldHitCount = 0;
    shieldHitCountTime = 0;
    entity->AssignShaderParm(7, 0.0f);
    StartSoundByKey("snd_shield_loop", SND_CHANNEL_SHIELD, 0, false, nullptr);
    entity->Reveal();
    // Holds a time two seconds ahead, set on the gladiator and not on the shield; the shield-start
    // state puts it back to 0 when its anim is done.
    AssignShaderParm(6, static_cast<float>(Later(2000)));
}

// The delay is in milliseconds until another raise may be considered. With the shield already down
// the call returns early and leaves a running delay as it is.
void wzMonsterGladiator::DropShield(int delay) {
    hxEntity* entity = ShieldUp();
    if (entity == nullptr) return;
    usingShield = false;
    animPrefix = "";
    // Dropped at time 10000 with a delay of 2000, this is 12000. The check in CheckCombatActions
    // is strict, so the earliest raise is at 12001.
    nextShieldTime = Later(delay);
    shieldHealth = 0;
    shieldHitCount = 0;
    shieldHitCountTime = 0;
    entity->AssignShaderParm(7, 0.0f);
    HaltSoundChannel(SND_CHANNEL_SHIELD, false);
    entity->Conceal();
}

// ---- Damage -------------------------------------------------------------------------------------------

void wzMonsterGladiator::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                       const char* damageDefName, float damageScale, int location) {
    // A null or unknown damage name gives no definition; the shield code is then skipped and the
    // hit goes straight to the base class.
    const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
    const char* zone = DamageZoneName(location);
    if (def != nullptr && usingShield) {
        // The key's presence decides, whatever its value.
        const bool electric = def->FindKey("filter_electricity") != nullptr;
        if (!electric) {
            // The window runs from the latest hit, not the first, so steady fire keeps the count
            // growing. Hits on any zone count while the shield is in use.
            if (Since(shieldHitCountTime) > SHIELD_HIT_WINDOW_MS) shieldHitCount = 0;
            shieldHitCount++;
            shieldHitCountTime = gameLocal.gameTime;
            // An unfinished move or melee tactics hold the advance back but leave the count
            // standing, so a later hit can still set it off.
            if (shieldHitCount > SHIELD_HIT_BURST && combat.tacticalCurrent != AITACTICAL_MELEE && move.fl.done) {
                // Pinned down behind the shield, it advances on its enemy.
                combat.tacticalUpdateTime = gameLocal.gameTime;
                MoveToEnemy();
                shieldHitCount = 0;
            }
        }
        if (hxStr::CompareNoCase(zone, "shield") == 0) {
            // An ordinary hit on the shield zone ends here and takes health from neither the body
            // nor the shield.
            if (!electric) return;
            // Worked in double so that large damage cannot overflow. With 30 left, 25 damage at
            // scale 1.5 leaves -7.5, which is stored as -7 and brings the shield down.
            const double left = static_cast<double>(shieldHealth) -
                                static_cast<double>(def->GetInt("damage", "0")) * static_cast<double>(damageScale);
            shieldHealth = ClampToInt(left);
            if (hxEntity* entity = shield.GetEntity()) {
                // The flicker parameter is a time between one and two seconds ahead, so repeated
                // hits keep moving it on.
                entity->AssignShaderParm(7, static_cast<float>(Later(1000 + gameLocal.random.RandomInt() % 1000)));
            }
            StartSoundByKey("snd_shield_flicker", 0, 0, false, nullptr);
            if (shieldHealth <= 0) {
                // The drop comes before the pain state, so the pain anim is looked up without the
                // shield prefix. Another raise is held off for 2000 to 4999 ms.
                DropShield(2000 + gameLocal.random.RandomInt() % 3000);
                painAnim = "pain_con";
                BeginTurn(0.0f, true);
                BeginActionState("Torso_Pain", 2, true);
            }
            // Stamped here because the return skips the base class's damage handling.
            // CheckCombatActions measures recent danger from this time.
            combat.shotAtTime = static_cast<float>(gameLocal.gameTime);
            return;
        }
    }
    hxAI::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    // Tested after the base call, which is what can set the pain flag for this hit. Pain while
    // shielded makes it close in at once, without waiting for a burst of hits.
    if (aifl.pain && usingShield) {
        combat.tacticalUpdateTime = gameLocal.gameTime;
        MoveToEnemy();
        shieldHitCount = 0;
    }
}

void wzMonsterGladiator::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                          hxEntity* inflictor) {
    const hxMaterial* material = collision.contact.material;
    // A surface flagged SURF_NODAMAGE shows no effect and is handled as a hit on the shield below;
    // a missing material counts as an ordinary surface.
    if (material == nullptr || (material->GetSurfaceFlags() & hxMaterial::SURF_NODAMAGE) == 0) {
        hxAI::ShowDamageEffect(collision, direction, damageDefName, inflictor);
        return;
    }
    // Pushes the next ranged attack back by shieldHitDelay from now. The hit time set with it
    // keeps the shield from being lowered for two seconds; ReceiveDamage does not touch that
    // stamp.
    actionRangedAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
    actionRangedAttack.timer.Extend(shieldHitDelay, 0.0f, gameLocal.random);
    shieldHitTime = gameLocal.gameTime;
}

int wzMonsterGladiator::ScaleByDamageZone(int damage, int location) const {
    if (hxStr::CompareNoCase(DamageZoneName(location), "gun") != 0) return hxAI::ScaleByDamageZone(damage, location);
    // The zone scaling is the one place a hit's location is known: the gun takes it, the body none.
    auto* self = const_cast<wzMonsterGladiator*>(this);
    // Asking for the scaled damage therefore changes the gun, so this must run once per hit. With
    // 100 health, hits of 60 and 50 leave 40 and then -10, and the second destroys it. Later gun
    // hits skip this block and still return 0.
    if (self->railgunHealth > 0) {
        self->railgunHealth = ClampToInt(static_cast<double>(self->railgunHealth) - damage);
        if (self->railgunHealth <= 0) self->DestroyRailgun();
    }
    return 0;
}

void wzMonsterGladiator::DestroyRailgun() {
    HideSurfaceNamed("models/monsters/gladiator/glad_railgun");
    // A fixed value below zero marks the gun as gone; the tactics and combat checks test for
    // health above zero.
    railgunHealth = -1;
    const char* jointName = spawnArgs.GetString("joint_railgun_explode", "gun_main_jt");
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_railgun_explode", nullptr)) {
        // The blast takes the gun joint's own orientation in the world.
        hxMat3 axis = renderEntity.axis;
        const int joint = animator.FindJoint(jointName);
        hxVec3 offset;
        hxMat3 jointAxis;
        if (joint >= 0 && animator.JointTransformAt(joint, gameLocal.gameTime, offset, jointAxis)) {
            // The joint's axis is relative to the model, so it is multiplied by the model's axis
            // to reach world space. Without the joint the blast keeps the body's own orientation.
            axis = jointAxis * renderEntity.axis;
        }
        gameLocal.PlayEffect(effect, Monster_JointOrigin(*this, jointName), axis, false, hxVec3(0.0f, 0.0f, 0.0f), false,
                             false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    Monster_EffectOnJoint(*this, "fx_railgun_burn", jointName, true);
    // The broken gun collides with nothing, and a reload of the figure keeps it so.
    if (hxPhysics_AF* figure = GetAFPhysics()) {
        if (hxAFBody* gun = figure->FindBodyByName("b_railgun")) {
            gun->clipMask = 0;
            gun->SetFlag(AF_BODY_CLIP_MASK_SET, true);
        }
    }
    // Raises the pain to its threshold and stamps the time, which CheckCombatActions takes as a
    // reason to raise the shield during the next 1500 ms.
    pain.taken = pain.threshold;
    pain.lastTakenTime = gameLocal.gameTime;
    DisableAnimChannel(ANIMCHANNEL_LEGS);
    painAnim = "pain_big";
    // The pain state replaces what the torso was doing, and idle is queued behind it so the
    // channel has a state to go to afterwards.
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Pain", 0);
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    railgunDestroyedTime = gameLocal.gameTime;
    actionRailgunAttack.fl.disabled = true;
    // A close-range fighter from now on.
    combat.attackRange[1] = 200.0f;
    combat.aggressiveRange = 400.0f;
    // Parse reads its values from spawnArgs, so the new rate must be written before it. The fail
    // rate and chance are set after it, so that parsing cannot overwrite them.
    spawnArgs.Set("action_meleeAttack_rate", FormatTemp("%f", 0.3f));
    actionMeleeAttack.Parse(spawnArgs, "action_meleeAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionMeleeAttack.failRate = 200;
    actionMeleeAttack.chance = 1.0f;
    actionRangedAttack.chance = 0.25f;
    actionRangedAttack.maxRange = 400.0f;
    maxShots = 15;
    minShots = 5;
    combat.tacticalMaskAvailable &= ~(1 << AITACTICAL_HIDE);
    // Both the ranged action's own timer and the shared ranged timer are held back, for the same
    // span in which FilterTacticalFlags allows melee alone. The melee timer is reset to start from
    // now.
    actionRangedAttack.timer.Extend(MELEE_ONLY_MS, 0.0f, gameLocal.random);
    actionTimerRangedAttack.Extend(MELEE_ONLY_MS, 0.0f, gameLocal.random);
    actionMeleeAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
    if (scriptPostWeaponDestroyed.FunctionName() != nullptr && scriptPostWeaponDestroyed.FunctionName()[0] != '\0') {
        // The name is added to a local copy, so the stored script keeps its own parameter list.
        wzScriptFuncUtility call(scriptPostWeaponDestroyed);
        call.InsertParm(NameText(), 0);
        call.CallFunc(nullptr);
    }
}

// ---- Movement and tactics -----------------------------------------------------------------------------

bool wzMonsterGladiator::CanTurnNow() const {
    if (move.turnRate == 0.0f || move.fl.noTurn || move.fl.disabled) return false;
    // Standing still it turns only through its turn states.
    return move.animTurnAngle != 0.0f || move.fl.moving;
}

// Sets the wanted gait and returns whether it differs from the current one. Running with the
// shield up gives run false and returns true; once it walks, the result is false. The melee charge
// is tested first and so overrides the shield's walk.
bool wzMonsterGladiator::UpdateMoveMode() {
    if (combat.tacticalCurrent == AITACTICAL_MELEE && move.direction_current == MOVEDIR_FORWARD) {
        move.fl.run = true;
        return !move.fl.running;
    }
    if (usingShield) {
        move.fl.run = false;
        return move.fl.running;
    }
    return hxAI::UpdateMoveMode();
}

int wzMonsterGladiator::FilterTacticalFlags(int kinds) {
    if (railgunHealth > 0) {
        // With the gun working, either melee or ranged is struck out. For an awareRange of 300, an
        // enemy at 500 removes melee and one at 200 removes ranged; a range of 0 is treated like a
        // distant enemy.
        if (enemy.range == 0.0f || enemy.range > combat.awareRange) {
            kinds &= ~(1 << AITACTICAL_MELEE);
        } else {
            kinds &= ~(1 << AITACTICAL_RANGED);
        }
    } else if (Since(railgunDestroyedTime) < MELEE_ONLY_MS) {
        // Replaces the whole set instead of masking it, so melee is offered even if it was not
        // among the kinds passed in. When the span is over, the kinds reach the base class
        // unchanged.
        kinds = 1 << AITACTICAL_MELEE;
    }
    return hxAI::FilterTacticalFlags(kinds);
}

// ---- Actions --------------------------------------------------------------------------------------------

bool wzMonsterGladiator::CheckCombatActions() {
    const int32_t now = gameLocal.gameTime;
    if (!move.fl.moving && now > nextTurnTime) {
        // The sign picks the side and the size decides whether to turn. With a look limit of 80
        // the threshold is 60: an offset of 65 turns right in any case, one of 10 only when the
        // enemy is out of view, and 0 not at all.
        const float d = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
        const float lookYaw = lookMax[1];
        if (d > 0.75f * lookYaw || (d > 0.0f && !enemy.fl.inFov)) {
            BeginActionState("Torso_TurnRight90", 4, true);
            return true;
        }
        if (d < -0.75f * lookYaw || (d < 0.0f && !enemy.fl.inFov)) {
            BeginActionState("Torso_TurnLeft90", 4, true);
            return true;
        }
    }
    if (CheckPainAction()) return true;
    const int32_t sincePain = Since(pain.lastTakenTime);
    const double sinceDanger = static_cast<double>(now) - combat.shotAtTime;
    if (usingShield) {
        if (railgunHealth > 0 &&
            PerformCombatAction(actionRailgunAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerSpecialAttack)) {
            return true;
        }
        // Firing from behind the shield needs an advance in progress and 1500 ms since the last
        // such shot, and then still hangs on an even chance at each check.
        if (move.command == MOVE_TO_ENEMY && move.fl.moving && Since(lastShieldFireTime) > 1500 &&
            (gameLocal.random.RandomInt() & 1) == 0) {
            BeginActionState("Torso_ShieldFire", 0, true);
            return true;
        }
        if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr) ||
            PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) {
            nextShieldTime = 0;
            return true;
        }
        if (railgunHealth > 0 && Since(shieldHitTime) > 2000 && sincePain > 500 && sinceDanger > 300.0 &&
            Since(shieldHitCountTime) > 500 &&
            PerformCombatAction(actionRailgunAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerSpecialAttack)) {
            nextShieldTime = 0;
            return true;
        }
        // Lowering needs quiet on several counts: 2000 ms without a shield hit, 1500 ms without
        // pain, and an enemy that is out of sight or has not troubled it lately. One fresh hit on
        // the shield surface starts the wait again.
        if (Since(shieldHitTime) > 2000 &&
            (!enemy.fl.visible || (sinceDanger > 1000.0 && Since(shieldHitCountTime) > 1500)) && sincePain > 1500) {
            BeginActionState("Torso_ShieldEnd", 4, true);
            return true;
        }
        // Ends the check here, so the base class's actions are not tried while the shield is in
        // use.
        return false;
    }
    if ((combat.tacticalCurrent != AITACTICAL_MELEE || move.fl.done) && enemy.fl.visible && enemy.fl.inFov &&
        combat.fl.aware && nextShieldTime < now) {
        // Recent pain, a very recent shot with a negative angle, or a 1 in 20 roll gives the
        // reason, and a 1 in 5 roll must follow. Without the first two the chance is about 1 in
        // 100 per check.
        const bool reason = sincePain <= 1500 || (combat.shotAtAngle < 0.0f && sinceDanger < 100.0) ||
                            gameLocal.random.RandomInt() % 20 == 0;
        if (reason && gameLocal.random.RandomInt() % 5 == 0) {
            BeginActionState("Torso_ShieldStart", 4, true);
            return true;
        }
    }
    if (railgunHealth > 0) {
        // With a working gun the railgun is the one attack tried unshielded; the base class's
        // actions come in after the gun is destroyed.
        return PerformCombatAction(actionRailgunAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerSpecialAttack);
    }
    return hxAI::CheckCombatActions();
}

// With 5 to 15 shots the span is 11, so the roll gives 5 to 15; an aggressiveScale of 1.5 turns
// that into 7 to 22 after the fraction is cut. If maxShots is below minShots, minShots is used
// without a roll.
int32_t wzMonsterGladiator::RollShots() {
    int64_t count = minShots;
    const int64_t span = static_cast<int64_t>(maxShots) - minShots + 1;
    if (span > 1) count += gameLocal.random.RandomInt() % span;
    return ClampToInt(static_cast<double>(count) * static_cast<double>(combat.aggressiveScale));
}

// Keeps a state from waiting for an anim that will not finish: no animator, no current anim, a
// negative finish time or a different anim on the torso all count as done. The name is not
// prefixed here, so callers pass it in full.
bool wzMonsterGladiator::TorsoAnimDone(const char* anim, int blendFrames) {
    if (IsChannelAnimFinished(ANIMCHANNEL_TORSO, blendFrames)) return true;
    hxAnimator* animator = AnimatorOf();
    if (animator == nullptr) return true;
    const hxAnimBlend* current = animator->CurrentAnim(ANIMCHANNEL_TORSO);
    if (current == nullptr || current->FinishTime() < 0) return true;
    const hxAnim* playing = animator->AnimAt(current->AnimIndex());
    const hxAnim* wanted = animator->AnimAt(animator->FindAnim(anim));
    return playing == nullptr || playing != wanted;
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterGladiator::TurnState(const hxStateParms& parms, const char* anim) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            BeginTurn(90.0f, false);
            return SRESULT_STAGE(1);
        case 1:
            // Starting to move ends the turn early, even if the anim still plays.
            if (!move.fl.moving && !TorsoAnimDone(anim, 0)) return SRESULT_WAIT;
            BeginTurn(0.0f, false);
            // Without the pause the next combat check could start another turn straight away while
            // some offset remains.
            nextTurnTime = Later(TURN_PAUSE_MS);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterGladiator::State_Torso_TurnRight90(const hxStateParms& parms) { return TurnState(parms, "turn_right"); }

int wzMonsterGladiator::State_Torso_TurnLeft90(const hxStateParms& parms) { return TurnState(parms, "turn_left"); }

int wzMonsterGladiator::State_Torso_RailgunAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (usingShield) {
                // The shield comes down before the railgun fires.
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_ShieldEnd", parms.blendFrames);
                // Queues itself behind the shield's lowering. By the second run Torso_ShieldEnd
                // has dropped the shield, so usingShield is false and the attack goes on. Swapping
                // the two posts would break that.
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_RailgunAttack", parms.blendFrames);
                return SRESULT_DONE;
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "railgun_attack", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return TorsoAnimDone("railgun_attack", parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterGladiator::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "blaster_start", parms.blendFrames);
            shots = RollShots();
            return SRESULT_STAGE(1);
        case 1:
            return TorsoAnimDone("blaster_start", 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "blaster_loop", 0);
            return SRESULT_STAGE(3);
        case 3:
            if (!TorsoAnimDone("blaster_loop", 0)) return SRESULT_WAIT;
            // Counted after the loop anim has played, so a roll of 3 plays it three times and a
            // roll of 0 still plays it once. Losing sight of the enemy or taking damage cuts the
            // burst short.
            shots--;
            if (shots > 0 && enemy.fl.inFov && !aifl.damage) return SRESULT_STAGE(2);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "blaster_end", 0);
            return SRESULT_STAGE(4);
        case 4:
            return TorsoAnimDone("blaster_end", 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterGladiator::State_Torso_ShieldStart(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // Has to come before the anim is played, because it sets the prefix that turns "start"
            // into "shield_start".
            RaiseShield();
            PlayChannelAnim(ANIMCHANNEL_TORSO, "start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1: {
            // The anim stage 0 started, as the prefix found it: once anything else plays, it is done.
            const hxStr prefixed = animPrefix.Length() > 0 ? hxStr(animPrefix) + "_start" : hxStr("start");
            const hxAnimator* body = AnimatorOf();
            // FindAnim gives 0 for a name the model lacks, and the wait then falls back to the
            // plain name.
            const char* started = body != nullptr && body->FindAnim(prefixed.Text()) != 0 ? prefixed.Text() : "start";
            if (!TorsoAnimDone(started, 0)) return SRESULT_WAIT;
            AssignShaderParm(6, 0.0f);
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
            PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
            return SRESULT_DONE;
        }
    }
    return SRESULT_ERROR;
}

int wzMonsterGladiator::State_Torso_ShieldEnd(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "end", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Stage 0 asked for "end" under the shield prefix, so the full name is checked here.
            // The shield stays up until this anim is nearly over, and the prefix goes with it in
            // DropShield.
            if (!TorsoAnimDone("shield_end", 2)) return SRESULT_WAIT;
            if (ShieldUp() != nullptr) DropShield(2000);
            // Restarts the attack timers, among them the ranged one that ShowDamageEffect pushes
            // back on shield hits.
            actionRailgunAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
            actionMeleeAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
            actionRangedAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
            actionTimerRangedAttack.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 2);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterGladiator::State_Torso_ShieldFire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            shots = RollShots();
            // Unlike the other attacks it leaves the leg channel enabled, since the shots are
            // fired while walking.
            CycleChannelAnim(ANIMCHANNEL_TORSO, "walk_aim", 1);
            return SRESULT_STAGE(1);
        case 1: {
            const int joint = AnimatorOf() != nullptr ? AnimatorOf()->FindJoint("lft_wrist_jt") : -1;
            LoadAttackDef("blaster", joint, enemy.ent.GetEntity(), hxVec3(0.0f, 0.0f, 0.0f));
            Monster_EffectOnJoint(*this, "fx_blaster_flash", "lft_wrist_jt", false);
            // Paces the shots within this burst and also starts the 1500 ms that
            // CheckCombatActions waits before the next one.
            lastShieldFireTime = gameLocal.gameTime;
            return SRESULT_STAGE(2);
        }
        case 2:
            // Reaching the goal ends the burst, whatever shots are left.
            if (move.fl.done) return SRESULT_DONE;
            // One shot per 250 ms: a roll of 3 fires at about 0, 250 and 500 ms, and the walk anim
            // comes back at about 750.
            if (Since(lastShieldFireTime) < 250) return SRESULT_WAIT;
            shots--;
            if (enemy.ent.GetEntity() != nullptr && shots > 0) return SRESULT_STAGE(1);
            CycleChannelAnim(ANIMCHANNEL_TORSO, "walk", 1);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterGladiator::State_Killed(const hxStateParms& parms) {
    // Done before the base class takes over the death, so that the shield is hidden and its
    // looping sound stopped.
    if (ShieldUp() != nullptr) DropShield(0);
    return hxAI::State_Killed(parms);
}
