// The AI's debug values for the debug HUD and the editor, its route display and its tactical
// display over the AI.
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

namespace {

const char* Flag(bool value) { return value ? "true" : "false"; }

// Names go through "%s" only: an entity name is outside text.
const char* EntityName(const hxEntityHandle& handle) {
    const hxEntity* entity = handle.GetEntity();
    return entity != nullptr ? FormatTemp("%s", entity->NameText()) : "<none>";
}

}  // namespace

const char* AI_MoveCommandName(int command) {
    if (command < 0 || command >= NUM_MOVE_COMMANDS || command == MOVE_STRAIGHT_TO_POSITION || command == MOVE_PLAYBACK) {
        return "";
    }
    return aiMoveCommandNames[command];
}

namespace {

const char* StatusName(int status) { return status >= 0 && status < NUM_MOVE_STATUS ? aiMoveStatusNames[status] : ""; }
const char* DirName(int dir) { return dir >= 0 && dir < NUM_MOVEDIRS ? aiMoveDirNames[dir] : ""; }
const char* FocusName(int focus) { return focus >= 0 && focus < AIFOCUS_MAX ? aiFocusNames[focus] : ""; }
const char* TacticalName(int kind) { return kind >= 0 && kind < AITACTICAL_MAX ? aiTacticalNames[kind] : ""; }

}  // namespace

void hxAI::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    hxActor::EnumDebugValues(callback, data);
    const char* g = "hxAI";
    callback(g, "aifl.damage", Flag(aifl.damage), data);
    callback(g, "aifl.undying", Flag(aifl.undying), data);
    callback(g, "aifl.pain", Flag(aifl.pain), data);
    callback(g, "aifl.dead", Flag(aifl.dead), data);
    callback(g, "aifl.activated", Flag(aifl.activated), data);
    callback(g, "aifl.jump", Flag(aifl.jump), data);
    callback(g, "aifl.hitEnemy", Flag(aifl.hitEnemy), data);
    callback(g, "aifl.pushed", Flag(aifl.pushed), data);
    callback(g, "aifl.lookAtPlayer", Flag(aifl.lookAtPlayer), data);
    callback(g, "aifl.disableAttacks", Flag(aifl.disableAttacks), data);
    callback(g, "aifl.simpleThink", Flag(aifl.simpleThink), data);
    callback(g, "aifl.action", Flag(aifl.action), data);
    callback(g, "aifl.scripted", Flag(aifl.scripted), data);
    callback(g, "leader", EntityName(leader), data);
    callback(g, "move.followRangeMin", FormatTemp("%g", static_cast<double>(move.followRange.x)), data);
    callback(g, "move.followRangeMax", FormatTemp("%g", static_cast<double>(move.followRange.y)), data);
    callback(g, "combat.fl.aware", Flag(combat.fl.aware), data);
    callback(g, "combat.fl.ignoreEnemies", Flag(combat.fl.ignoreEnemies), data);
    callback(g, "enemy", EntityName(enemy.ent), data);
    callback(g, "enemy.fl.inFov", Flag(enemy.fl.inFov), data);
    callback(g, "enemy.fl.visible", Flag(enemy.fl.visible), data);
    callback(g, "combat.fl.seenEnemyDirectly", Flag(combat.fl.seenEnemyDirectly), data);
    callback(g, "enemy.lastVisibleTime", FormatTemp("%d", enemy.lastVisibleTime), data);
    callback(g, "combat.maxLostVisTime", FormatTemp("%d", combat.maxLostVisTime), data);
    callback(g, "enemy.range", FormatTemp("%g", static_cast<double>(enemy.range)), data);
    callback(g, "enemy.ranged2d", FormatTemp("%g", static_cast<double>(enemy.ranged2d)), data);
    callback(g, "lastAttackTime", FormatTemp("%d", lastAttackTime), data);
    callback(g, "move.fl.done", Flag(move.fl.done), data);
    callback(g, "move.fl.disabled", Flag(move.fl.disabled), data);
    callback(g, "move.fl.onGround", Flag(move.fl.onGround), data);
    callback(g, "move.fl.blocked", Flag(move.fl.blocked), data);
    callback(g, "move.fl.obstacleInPath", Flag(move.fl.obstacleInPath), data);
    callback(g, "move.fl.goalUnreachable", Flag(move.fl.goalUnreachable), data);
    callback(g, "move.fl.moving", Flag(move.fl.moving), data);
    callback(g, "move.command", AI_MoveCommandName(move.command), data);
    callback(g, "move.status", StatusName(move.status), data);
    callback(g, "move.fl.allowDirectional", Flag(move.fl.allowDirectional), data);
    callback(g, "move.direction_ideal", DirName(move.direction_ideal), data);
    callback(g, "move.direction_current", DirName(move.direction_current), data);
    // Truncated toward zero and clamped: a yaw is finite and small, the clamp keeps a bad one defined.
    auto yaw = [](float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f)) : 0; };
    callback(g, "move.yaw_ideal", FormatTemp("%d", yaw(move.yaw_ideal)), data);
    callback(g, "move.yaw_current", FormatTemp("%d", yaw(move.yaw_current)), data);
    callback(g, "move.fly_roll", FormatTemp("%g", static_cast<double>(move.fly_roll)), data);
    callback(g, "move.fly_pitch", FormatTemp("%g", static_cast<double>(move.fly_pitch)), data);
    callback(g, "tether", EntityName(tether), data);
    callback(g, "IsTethered()", Flag(IsTethered()), data);
    callback(g, "lookTarget", EntityName(lookTarget), data);
    callback(g, "talkTarget", EntityName(talkTarget), data);
    callback(g, "focusType", FocusName(focusType), data);
    callback(g, "look.yaw", FormatTemp("%g", static_cast<double>(look.yaw)), data);
    callback(g, "look.pitch", FormatTemp("%g", static_cast<double>(look.pitch)), data);
    callback(g, "combat.attackRangeMin", FormatTemp("%g", static_cast<double>(combat.attackRange.x)), data);
    callback(g, "combat.attackRangeMax", FormatTemp("%g", static_cast<double>(combat.attackRange.y)), data);
    callback(g, "combat.tacticalCurrent", TacticalName(combat.tacticalCurrent), data);
    callback(g, "action_rangedAttack", wzAICombatAction::StatusText(actionRangedAttack.status), data);
    callback(g, "action_meleeAttack", wzAICombatAction::StatusText(actionMeleeAttack.status), data);
    callback(g, "action_leapAttack", wzAICombatAction::StatusText(actionLeapAttack.status), data);
    callback(g, "action_jumpBack", wzAICombatAction::StatusText(actionJumpBack.status), data);
    callback(g, "action_evadeLeft", wzAICombatAction::StatusText(actionEvadeLeft.status), data);
    callback(g, "action_evadeRight", wzAICombatAction::StatusText(actionEvadeRight.status), data);
    const char* npcName = spawnArgs.GetString("npc_name", "");
    if (spawnArgs.FindKey("npc_name") == nullptr) {
        callback(g, "npc_name", "<none>", data);
    } else {
        callback(g, "npc_name", common != nullptr ? common->GetLocalizedString(npcName) : npcName, data);
    }
}

void hxAI::DrawMoveDebug() {
    if (aas == nullptr || move.toAreaNum == 0) return;
    if (move.command == MOVE_NONE || move.command == MOVE_FACE_ENEMY || move.command == MOVE_FACE_ENTITY ||
        move.command == MOVE_WANDER) {
        return;
    }
    if (move.moveType == MOVETYPE_FLY) {
        aas->DebugShowFlyPath(physicsObj.OriginOf(0), move.toAreaNum, move.moveDest);
    } else {
        aas->DebugShowWalkPath(physicsObj.OriginOf(0), move.toAreaNum, move.moveDest);
    }
}
