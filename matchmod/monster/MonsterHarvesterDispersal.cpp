// wzMonsterHarvesterDispersal: a turret's tactics and no turning, its forward shots, and the
// spray scream that repeats spray, vent and target triggers until the enemy shows itself.
#include "matchmod/monster/MonsterHarvesterDispersal.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

// Runs a stationary shooter that picks between attacks according to whether its enemy has been
// seen lately. CheckCombatActions() offers the choices, and EnemySeen() splits them: attacks
// needing a visible enemy require it to be true, the spray scream requires it to be false. The
// chosen state is then called repeatedly, with parms.stage saying where it stands and the return
// value saying whether to wait, move to another stage or finish. Counters that must survive
// between those calls, such as shots and sprayLoops, are members and go into the save.
const hxStateCallback wzMonsterHarvesterDispersal::stateTable[] = {
    MONSTER_STATE(wzMonsterHarvesterDispersal, "Torso_RangedAttack", State_Torso_RangedAttack),
    MONSTER_STATE(wzMonsterHarvesterDispersal, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterHarvesterDispersal, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    MONSTER_STATE(wzMonsterHarvesterDispersal, "State_SprayScream", State_SprayScream),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterHarvesterDispersal, wzMonsterHarvesterDispersal::stateTable)

void wzMonsterHarvesterDispersal::ReadSpawnKeys() {
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "1");
    minShots = Monster_IntKey(spawnArgs, "minShots", "1");
}

void wzMonsterHarvesterDispersal::Spawn() {
    actionSprayScream.Parse(spawnArgs, "action_sprayScream", "State_SprayScream", AIACTION_PARSE_ATTACK);
    // The state named here is also an entry in stateTable, so the two strings have to change
    // together.
    ReadSpawnKeys();
    shots = 0;
}

void wzMonsterHarvesterDispersal::Save(hxSaveGame* savefile) const {
    actionSprayScream.Save(savefile);
    savefile->WriteInt(nextTurnTime);
    savefile->WriteInt(sprayLoops);
    savefile->WriteInt(shots);
}

// Reads must follow the order of the writes in Save(). The shot limits are not in the save, so
// they are read again from spawnArgs.
void wzMonsterHarvesterDispersal::Restore(hxRestoreGame* savefile) {
    actionSprayScream.Restore(savefile);
    savefile->ReadInt(nextTurnTime);
    savefile->ReadInt(sprayLoops);
    savefile->ReadInt(shots);
    ReadSpawnKeys();
}

void wzMonsterHarvesterDispersal::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_sprayScream", actionSprayScream);
}

bool wzMonsterHarvesterDispersal::AbsorbsImpulseFrom(hxEntity*, int) { return true; }

bool wzMonsterHarvesterDispersal::CanTurnNow() const { return false; }

// AITACTICAL_TURRET is a bit number, hence the shift. If the bit is missing from kinds, the result
// is 0 and no tactic is left.
int wzMonsterHarvesterDispersal::FilterTacticalFlags(int kinds) { return kinds & (1 << AITACTICAL_TURRET); }

// A sighting stays good for a limited time. With maxLostVisTime at 2000 and a last sighting at
// 1000, the enemy counts as seen at 2999 but not at 3000. A lastVisibleTime of 0 means no
// sighting, and the subtraction is done in 64 bits so it cannot overflow an int.
bool wzMonsterHarvesterDispersal::EnemySeen() const {
    if (enemy.ent.GetEntity() == nullptr || !combat.fl.seenEnemyDirectly || enemy.lastVisibleTime == 0) return false;
    return static_cast<int64_t>(gameLocal.gameTime) - enemy.lastVisibleTime < combat.maxLostVisTime;
}

// The first action accepted ends the search, so pain goes before the base class attacks and the
// scream is tried last.
bool wzMonsterHarvesterDispersal::CheckCombatActions() {
    if (CheckPainAction()) return true;
    if (hxAI::CheckCombatActions()) return true;
    return PerformCombatAction(actionSprayScream,
                               static_cast<ActionCheck>(&wzMonsterHarvesterDispersal::CheckSprayScream), nullptr);
}

bool wzMonsterHarvesterDispersal::CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) {
    if (!EnemySeen() || !enemy.fl.inFov) return false;
    return hxAI::CheckEnemyVisibleAction(action, anim);
}

// Being in the field of view is not the same as being seen: this accepts an enemy that is in view
// by angle but has no recent sighting. It can therefore never pass at the same moment as
// CheckEnemyVisibleAction().
bool wzMonsterHarvesterDispersal::CheckSprayScream(const wzAICombatAction&, int) {
    if (enemy.ent.GetEntity() == nullptr || !enemy.fl.inFov) return false;
    return !EnemySeen();
}

// ---- States -------------------------------------------------------------------------------------------

int wzMonsterHarvesterDispersal::State_SprayScream(const hxStateParms& parms) {
    // A sighting cuts the scream short only up to stage 3. From stage 4 the vent and both target
    // triggers run to the end, and the test applies again once stage 5 returns to stage 0.
    // EnemySeen() is also false without an enemy, so losing it does not end the loop.
    if (parms.stage >= 0 && parms.stage <= 3 && EnemySeen()) {
        ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
        return SRESULT_DONE;
    }
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // Each pass comes back through this stage, so the count handed to
            // Monster_SprayLoopStage() starts afresh.
            sprayLoops = 0;
            lookTarget.Set(enemy.ent.GetEntity());
            PlayChannelAnim(ANIMCHANNEL_TORSO, "fire_forward_spray_start", 0);
            return SRESULT_STAGE(1);
        case 1:
        case 2:
            return Monster_SprayLoopStage(*this, parms.stage, sprayLoops);
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(4) : SRESULT_WAIT;
        case 4:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            FireTargets(this);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "dispersal_vent", 0);
            return SRESULT_STAGE(5);
        case 5:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // Targets fire a second time in each pass, now that the vent animation has finished;
            // the first time was just before it began.
            FireTargets(this);
            return SRESULT_STAGE(0);
    }
    return SRESULT_ERROR;
}

// The count is tested after the animation, so at least one shot is played even for a roll of 0. A
// roll of 3 plays, drops to 2, plays, drops to 1, plays, drops to 0 and finishes.
int wzMonsterHarvesterDispersal::State_Torso_RangedAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            shots = Monster_RollShots(minShots, maxShots, combat.aggressiveScale);
            return SRESULT_STAGE(1);
        case 1:
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            // The legs channel is left alone while moving, so the walk is not interrupted by the
            // shot.
            if (!move.fl.moving) DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "fire_forward", parms.blendFrames);
            return SRESULT_STAGE(2);
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            shots--;
            // Only an enemy that exists but has left the field of view stops the salvo here; one
            // that is gone is caught when stage 1 runs again.
            if (enemy.ent.GetEntity() != nullptr && !enemy.fl.inFov) return SRESULT_DONE;
            return shots > 0 ? SRESULT_STAGE(1) : SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterHarvesterDispersal::TurnState(const hxStateParms& parms, const char* anim) {
    const int result = Monster_TurnStage(*this, parms, anim, true);
    // The pause is counted from the end of the turn, as results other than SRESULT_DONE leave
    // nextTurnTime untouched.
    if (result == SRESULT_DONE) nextTurnTime = Monster_TimeAfter(TURN_PAUSE_MS);
    return result;
}

int wzMonsterHarvesterDispersal::State_Torso_TurnRight90(const hxStateParms& parms) {
    return TurnState(parms, "turn_90_rt");
}

int wzMonsterHarvesterDispersal::State_Torso_TurnLeft90(const hxStateParms& parms) {
    return TurnState(parms, "turn_90_lt");
}
