// wzMonsterBossBuddy: the shielded companion of the final boss. Its shield (raised by hits,
// drained by them and by time, refilled by the script), the HUD's shield bar, its action order
// and the rocket, slash and turn states.
#include "matchmod/monster/MonsterBossBuddy.h"

#include "baselib/containers/Dict.h"
#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>

// Runs a boss companion whose shield charge decides how much a hit hurts. ReceiveDamage raises the
// shield on a hit while charge remains, and drains it when it is already up; FrameUpdate drains it
// further and drops it after a quiet spell. DrainShield asks the map script for a recharge or a
// move when the charge runs low, and the script refills it through this event, whose float result
// says whether to go on. These paths share shieldHealth, shieldsUp, lastDamageTime and the two
// request marks. CheckCombatActions picks the attacks, and the states in the table below play
// them.
constinit const hxEventDef EV_RechargeShields(FAMILY_EVENT, "rechargeShields", "f", 'f');

namespace {
const hxEventDef* const monsterBossBuddyEventList[] = {
    &EV_RechargeShields,
};

int32_t Later(int64_t ms) {
    // The sum is clamped in 64 bits so that a late game time cannot wrap to a negative one, which
    // would read as long past.
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + ms, INT32_MIN, INT32_MAX));
}
}  // namespace

constinit const hxEventFamily wzMonsterBossBuddyEvents("wzMonsterBossBuddy", monsterBossBuddyEventList);

const hxStateCallback wzMonsterBossBuddy::stateTable[] = {
    MONSTER_STATE(wzMonsterBossBuddy, "Torso_RocketAttack", State_Torso_RocketAttack),
    MONSTER_STATE(wzMonsterBossBuddy, "Torso_SlashAttack", State_Torso_SlashAttack),
    MONSTER_STATE(wzMonsterBossBuddy, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterBossBuddy, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    {nullptr, nullptr},
};

namespace {

// The shield's seconds as milliseconds, truncated rather than rounded; clamped to int32.
int32_t ShieldDurationMs(const hxDict& args) {
    // The default of 6 seconds gives 6000, and 1.2345 seconds gives 1234.
    const float ms = args.GetFloat("mShieldsLastFor", "6") * 1000.0f;
    // NaN would fail both range tests below and reach the cast, whose result is then undefined.
    if (std::isnan(ms)) return 0;
    // As a float this limit is 2147483648, the first value an int32 cannot hold, so the test has
    // to be "at least" and not "greater than".
    if (ms >= 2147483647.0f) return INT32_MAX;
    if (ms <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(ms);
}

}  // namespace

HX_CLASS_DECLARATION_EVENTS_STATES(hxAI, wzMonsterBossBuddy, wzMonsterBossBuddy::stateTable)
HX_EVENT(EV_RechargeShields, wzMonsterBossBuddy::Event_RechargeShields)
HX_END_CLASS

void wzMonsterBossBuddy::Spawn() {
    const int opts = AIACTION_PARSE_ATTACK;
    actionRocketAttack.Parse(spawnArgs, "action_rocketAttack", nullptr, opts);
    actionLightningAttack.Parse(spawnArgs, "action_lightningAttack", nullptr, opts);
    actionDmgAttack.Parse(spawnArgs, "action_dmgAttack", nullptr, opts);
    actionMeleeMoveAttack.Parse(spawnArgs, "action_meleeMoveAttack", nullptr, opts);
    actionSlashMoveAttack.Parse(spawnArgs, "action_slashMoveAttack", nullptr, opts);
    actionMeleeAttack.Parse(spawnArgs, "action_meleeAttack", nullptr, opts);
    shieldDuration = ShieldDurationMs(spawnArgs);
    shieldHealthMax = SHIELD_MAX;
    // The charge starts full while the force field surface is hidden; the first hit that counts
    // brings it up.
    shieldHealth = SHIELD_MAX;
    // Both scripts are optional. One whose key is absent is not initialised, and RunScript passes
    // over a function that is not bound.
    if (const char* text = spawnArgs.GetString("requestRecharge", nullptr)) scriptRequestRecharge.Init(text);
    if (const char* text = spawnArgs.GetString("requestZoneMove", nullptr)) scriptRequestZoneMove.Init(text);
    HideSurfaceNamed(FORCEFIELD_SURFACE);
}

void wzMonsterBossBuddy::Save(hxSaveGame* savefile) const {
    // Restore depends on this order. shieldDuration is left out because Restore works it out again
    // from the spawn keys.
    savefile->WriteInt(loopCount);
    savefile->WriteInt(shieldHealth);
    savefile->WriteInt(shieldHealthMax);
    savefile->WriteInt(lastDamageTime);
    savefile->WriteBool(shieldsUp);
    savefile->WriteBool(zoneMoveRequested);
    savefile->WriteBool(shieldWarned);
    actionRocketAttack.Save(savefile);
    actionLightningAttack.Save(savefile);
    actionDmgAttack.Save(savefile);
    actionMeleeMoveAttack.Save(savefile);
    actionMeleeAttack.Save(savefile);
    actionSlashMoveAttack.Save(savefile);
    scriptRequestRecharge.Save(savefile);
    scriptRequestZoneMove.Save(savefile);
}

void wzMonsterBossBuddy::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(loopCount);
    savefile->ReadInt(shieldHealth);
    savefile->ReadInt(shieldHealthMax);
    savefile->ReadInt(lastDamageTime);
    savefile->ReadBool(shieldsUp);
    savefile->ReadBool(zoneMoveRequested);
    savefile->ReadBool(shieldWarned);
    actionRocketAttack.Restore(savefile);
    actionLightningAttack.Restore(savefile);
    actionDmgAttack.Restore(savefile);
    actionMeleeMoveAttack.Restore(savefile);
    actionMeleeAttack.Restore(savefile);
    actionSlashMoveAttack.Restore(savefile);
    scriptRequestRecharge.Restore(savefile);
    scriptRequestZoneMove.Restore(savefile);
    shieldDuration = ShieldDurationMs(spawnArgs);
    // The saved maximum is still read above to keep the stream in step, then replaced, so the
    // clamp below works against the present limit.
    shieldHealthMax = SHIELD_MAX;
    // A saved charge outside the shield's range is held inside it.
    shieldHealth = std::clamp(shieldHealth, 0, shieldHealthMax);
}

void wzMonsterBossBuddy::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    // The debug key here differs from the spawn key, which is action_dmgAttack.
    Monster_ReportAction(callback, data, "hxAI", "action_darkMatterAttack", actionDmgAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_rocketAttack", actionRocketAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_meleeMoveAttack", actionMeleeMoveAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_lightningAttack", actionLightningAttack);
}

// ---- Shield -------------------------------------------------------------------------------------------

hxUserInterface* wzMonsterBossBuddy::Hud() {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    // Null when there is no local player or the player has no HUD, so the callers test the result
    // before sending events.
    return player != nullptr ? player->hud : nullptr;
}

void wzMonsterBossBuddy::RunScript(wzScriptFuncUtility& func) {
    if (func.BoundFunction() == nullptr) return;
    // The monster goes in as the first argument for this call only. Taking it out afterwards keeps
    // the stored arguments from growing by one entity with each run.
    func.InsertEntity(this, 0);
    func.CallFunc(&spawnArgs);
    func.RemoveIndex(0);
}

void wzMonsterBossBuddy::RaiseShields() {
    // Surface, sound and HUD event belong to the change from down to up. Hits that ignore shields
    // can call this while the shield is already up, and must not replay them.
    if (!shieldsUp) {
        ShowSurfaceNamed(FORCEFIELD_SURFACE);
        StartSoundByKey("snd_enable_shields", 0, 0, false, nullptr);
        if (hxUserInterface* hud = Hud()) hud->ForwardNamedEvent("showBossShieldBar");
    }
    shieldsUp = true;
}

void wzMonsterBossBuddy::DropShields() {
    // The charge is left as it is, so a shield dropped for idleness can rise again on the next
    // hit. A second call in the same frame does nothing.
    if (shieldsUp) {
        HideSurfaceNamed(FORCEFIELD_SURFACE);
        StartSoundByKey("snd_disable_shields", 0, 0, false, nullptr);
    }
    shieldsUp = false;
}

void wzMonsterBossBuddy::DrainShield(int64_t amount) {
    // 64-bit and held in 0..max: eight times a huge hit must not wrap the charge back up.
    shieldHealth = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(shieldHealth) - amount, 0,
                                                            shieldHealthMax));
    // ReceiveDamage stamps lastDamageTime just before it drains, so the idle half of this test is
    // there for the drain from FrameUpdate.
    if (shieldHealth <= 0 || static_cast<int64_t>(lastDamageTime) + SHIELD_IDLE_DROP_MS < gameLocal.gameTime) {
        DropShields();
    }
    // The recharge request takes precedence: a hit that carries the charge from above both limits
    // to below WARN_BELOW asks for a recharge and not for a move. Each request goes out once,
    // until a full recharge clears its mark.
    if (shieldHealth < WARN_BELOW) {
        if (!shieldWarned) {
            // Marked before the script runs: a script that recharges at once clears the marks,
            // and the next drain must ask again.
            shieldWarned = true;
            if (hxUserInterface* hud = Hud()) hud->ForwardNamedEvent("showBossShieldWarn");
            RunScript(scriptRequestRecharge);
        }
    } else if (shieldHealth < ZONE_MOVE_BELOW && !zoneMoveRequested) {
        zoneMoveRequested = true;
        RunScript(scriptRequestZoneMove);
    }
}

void wzMonsterBossBuddy::Event_RechargeShields(float amount) {
    // Truncated as an integer, held inside the charge's range whatever the script passes.
    const double added = std::isfinite(amount) ? std::trunc(static_cast<double>(amount)) : (amount > 0 ? 1e18 : -1e18);
    // A negative amount lowers the charge, but not below 0. NaN was turned into a huge negative
    // amount above and so empties it.
    const double charged = std::clamp(static_cast<double>(shieldHealth) + added, 0.0, 1e18);
    if (charged < static_cast<double>(shieldHealthMax)) {
        shieldHealth = static_cast<int32_t>(charged);
        // 1 tells the script that the shield is not yet full, 0 that it is. A charge of 300 given
        // 50.9 becomes 350 and answers 1 while the maximum is higher.
        hxThread::ReturnFloat(1.0f);
        return;
    }
    shieldHealth = shieldHealthMax;
    // The marks are cleared only at a full charge. After a partial one they stay set, so the
    // script is not asked again while it is still recharging.
    zoneMoveRequested = false;
    shieldWarned = false;
    if (hxUserInterface* hud = Hud()) hud->ForwardNamedEvent("hideBossShieldWarn");
    hxThread::ReturnFloat(0.0f);
}

void wzMonsterBossBuddy::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                       const char* damageDefName, float damageScale, int location) {
    const char* name = damageDefName != nullptr ? damageDefName : "";
    const hxDict* def = gameLocal.FindEntityDefDict(name, false);
    if (def == nullptr) {
        gameLocal.Error("Unknown damageDef '%s'\n", name);
        return;
    }
    const bool ignore = def->GetInt("ignoreShields", "0") != 0;
    if (ignore) {
        // A damage type that ignores shields also loses its hit location. It is the only kind of
        // damage the monster can do to itself, as its other hits on itself end in the branch
        // below.
        location = -1;
    } else if (attacker == this) {
        return;
    }
    // Stamped before the shield is looked at, so hits that are swallowed or that ignore the shield
    // also put off the idle drop.
    lastDamageTime = gameLocal.gameTime;
    if (shieldsUp && !ignore) {
        // With the shield up, a hit without a location is absorbed whole and costs no charge.
        if (location < 0) return;
        // The cost comes from the damage definition alone and damageScale plays no part in it.
        // Widening before the multiplication keeps a huge damage value from overflowing.
        DrainShield(static_cast<int64_t>(SHIELD_COST_PER_DAMAGE) * def->GetInt("damage", "0"));
        // The branch was chosen before the drain, so the hit that empties the shield is still
        // reduced.
        damageScale *= SHIELDED_DAMAGE_SCALE;
    } else if (shieldHealth > 0) {
        // The hit that raises the shield goes through at its full scale; only later ones are
        // reduced.
        RaiseShields();
    }
    hxActor::ReceiveDamage(inflictor, attacker, direction, name, damageScale, location);
}

bool wzMonsterBossBuddy::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                     int location) {
    // Small hits stop here, with neither the crawl effect nor the base pain reaction.
    if (damage <= PAIN_MIN_DAMAGE) return false;
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_shieldcrawl", nullptr)) {
        // The default of .2 seconds becomes 200 ms.
        const int crawlTime = Monster_SecondsKeyMs(spawnArgs, "shieldCrawlTime", ".2");
        auto* crawl = new wzClientCrawlEffect(effect, this, crawlTime, nullptr);
        crawl->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
    }
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

// ---- Frame and actions ----------------------------------------------------------------------------------

void wzMonsterBossBuddy::FrameUpdate() {
    // A hidden, dormant or dead monster neither loses charge nor updates the HUD.
    if (!IsConcealed() && !HasFlag(EF_IS_DORMANT) && (thinkFlags & TH_THINK) != 0 && !aifl.dead) {
        if (shieldsUp) {
            // One point goes per frame, not per unit of time, so 600 frames with the shield up
            // cost 600 points.
            DrainShield(1);
            // This second idle limit comes from the mShieldsLastFor key. Together with the fixed
            // one in DrainShield, the shorter of the two decides.
            if (static_cast<int64_t>(lastDamageTime) + shieldDuration < gameLocal.gameTime) DropShields();
        }
        if (hxUserInterface* hud = Hud()) {
            // The value is a fraction from 0 to 1. Both sides are cast because an integer division
            // would give 0 for anything short of full.
            hud->SetStateReal("boss_shield_percent", static_cast<float>(shieldHealth) / static_cast<float>(shieldHealthMax));
            hud->ForwardNamedEvent("updateBossShield");
        }
    }
    if (move.obstacle.GetEntity() != nullptr) {
        // Something in the way gets a slash attempt here, ahead of the base frame. It uses the
        // same timer as the attempt in CheckCombatActions, so the two share one pace.
        PerformCombatAction(actionSlashMoveAttack, &hxAI::CheckFovAction, &actionTimerSpecialAttack);
    }
    hxAI::FrameUpdate();
}

bool wzMonsterBossBuddy::CanTurnNow() const {
    return move.turnRate != 0.0f && !move.fl.noTurn && !move.fl.disabled;
}

void wzMonsterBossBuddy::OnWakeUp() {
    // The attack timers start again from the moment of waking, before the base wake-up runs.
    actionDmgAttack.timer.Reset(actionTime, actionDmgAttack.diversity, 1.0f, gameLocal.random);
    actionRocketAttack.timer.Reset(actionTime, actionDmgAttack.diversity, 1.0f, gameLocal.random);
    hxAI::OnWakeUp();
}

bool wzMonsterBossBuddy::CheckCombatActions() {
    // Close attacks are tried before ranged ones, and the base actions come last. The first to
    // start ends the search.
    if (PerformCombatAction(actionMeleeMoveAttack, &hxAI::CheckFovAction, nullptr)) return true;
    if (PerformCombatAction(actionSlashMoveAttack, &hxAI::CheckFovAction, &actionTimerSpecialAttack)) return true;
    // The order of this list is the priority among the ranged attacks, which share one timer.
    for (wzAICombatAction* action : {&actionDmgAttack, &actionRocketAttack, &actionLightningAttack}) {
        if (PerformCombatAction(*action, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    }
    return hxAI::CheckCombatActions();
}

// ---- States ---------------------------------------------------------------------------------------------

int wzMonsterBossBuddy::State_Torso_RocketAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "attack_rocket2start", parms.blendFrames);
            // The mask keeps the draw from being negative, so the remainder is 0 to 2 and the base
            // count 2 to 4. A draw of 7 gives 3 loops, and an aggressiveScale of 1.5 makes that
            // 4.5, cut to 4.
            const int r = gameLocal.random.RandomInt() & 0x7fff;
            const double loops = static_cast<double>(r % 3 + 2) * static_cast<double>(combat.aggressiveScale);
            loopCount = static_cast<int32_t>(std::clamp(std::trunc(loops), 0.0, static_cast<double>(INT32_MAX)));
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "attack_rocket2loop2", 0);
            return SRESULT_STAGE(3);
        case 3: {
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // Counted after the loop has played, so even a loopCount of 0 fires one loop.
            loopCount--;
            bool end = loopCount <= 0;
            if (!end) {
                hxEntity* enemyEntity = enemy.ent.GetEntity();
                // The draw is made only when the enemy is gone or out of sight, and a result above
                // 7 ends the attack. Otherwise an enemy that still exists, seen or not, ends it by
                // coming within ROCKET_CLOSE_RANGE.
                if ((enemyEntity == nullptr || !enemy.fl.visible) && RandomIntRange(0, 10) > 7) {
                    end = true;
                } else if (enemyEntity != nullptr) {
                    const float range = (enemyEntity->physics->OriginOf(0) - physicsObj.OriginOf(0)).Length();
                    end = range < ROCKET_CLOSE_RANGE;
                }
            }
            if (!end) return SRESULT_STAGE(2);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "attack_rocket2end", 0);
            return SRESULT_STAGE(4);
        }
        case 4:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterBossBuddy::State_Torso_SlashAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "melee_move_attack", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // The same anim is played a second time, so one attack makes two passes before it is
            // done.
            PlayChannelAnim(ANIMCHANNEL_TORSO, "melee_move_attack", parms.blendFrames);
            return SRESULT_STAGE(2);
        case 2:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterBossBuddy::TurnState(const hxStateParms& parms, const char* anim) {
    // With false as the last argument, a change of torso anim does not end the turn by itself.
    const int result = Monster_TurnStage(*this, parms, anim, false);
    // Only a finished turn sets the pause: one that ends at 10000 sets turnWaitTime to 10250. Wait
    // and error results pass through and leave it alone.
    if (result == SRESULT_DONE) combat.turnWaitTime = Later(250);
    return result;
}

int wzMonsterBossBuddy::State_Torso_TurnRight90(const hxStateParms& parms) { return TurnState(parms, "turn_right"); }

int wzMonsterBossBuddy::State_Torso_TurnLeft90(const hxStateParms& parms) { return TurnState(parms, "turn_left"); }
