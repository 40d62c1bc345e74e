// The AI's debug values for the debug HUD and the editor, its route display and its tactical
// display over the AI.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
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

// The range is tested before the table is indexed, so a bad command gives an empty string. Two
// valid commands give an empty string as well, so a blank value does not prove that the command
// was out of range.
const char* AI_MoveCommandName(int command) {
    if (command < 0 || command >= NUM_MOVE_COMMANDS || command == MOVE_STRAIGHT_TO_POSITION || command == MOVE_PLAYBACK) {
        return "";
    }
    return aiMoveCommandNames[command];
}

namespace {

// Like the three lookups below, this returns an empty string for a value outside its table, so a
// corrupt value cannot read past the end while being displayed.
const char* StatusName(int status) { return status >= 0 && status < NUM_MOVE_STATUS ? aiMoveStatusNames[status] : ""; }
const char* DirName(int dir) { return dir >= 0 && dir < NUM_MOVEDIRS ? aiMoveDirNames[dir] : ""; }
const char* FocusName(int focus) { return focus >= 0 && focus < AIFOCUS_MAX ? aiFocusNames[focus] : ""; }
const char* TacticalName(int kind) { return kind >= 0 && kind < AITACTICAL_MAX ? aiTacticalNames[kind] : ""; }

}  // namespace

// Reports the base class's values first, then the AI's own as group, name and value text, handing
// data through to the callback untouched. It only reads state, so the values are those left by the
// latest think.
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
    // This is a point on the game clock, while maxLostVisTime below is a duration. Subtract this
    // from the current game time before comparing the two.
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
    // Reported apart from the tether's name because DrawDebugInfo goes by this test, not by the
    // handle alone.
    callback(g, "IsTethered()", Flag(IsTethered()), data);
    callback(g, "lookTarget", EntityName(lookTarget), data);
    callback(g, "talkTarget", EntityName(talkTarget), data);
    callback(g, "focusType", FocusName(focusType), data);
    callback(g, "look.yaw", FormatTemp("%g", static_cast<double>(look.yaw)), data);
    callback(g, "look.pitch", FormatTemp("%g", static_cast<double>(look.pitch)), data);
    callback(g, "combat.attackRangeMin", FormatTemp("%g", static_cast<double>(combat.attackRange.x)), data);
    // This upper end is also the limit PerformCombatAction uses for an action whose maxRange is
    // -1.
    callback(g, "combat.attackRangeMax", FormatTemp("%g", static_cast<double>(combat.attackRange.y)), data);
    callback(g, "combat.tacticalCurrent", TacticalName(combat.tacticalCurrent), data);
    // The statuses tell why each action was last refused, or that it started. An action that was
    // not reached, because an earlier one started or cover allowed only the ranged attack, keeps
    // its older status.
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
        // Without the common object the raw spawn value is shown instead of the localized text.
        callback(g, "npc_name", common != nullptr ? common->GetLocalizedString(npcName) : npcName, data);
    }
}

// Draws the route from the AI's origin to its destination. An area number of 0 is taken as no goal
// area, and nothing is drawn for it.
void hxAI::DrawMoveDebug() {
    if (aas == nullptr || move.toAreaNum == 0) return;
    // These commands return before any route is drawn, even if toAreaNum still holds an area.
    if (move.command == MOVE_NONE || move.command == MOVE_FACE_ENEMY || move.command == MOVE_FACE_ENTITY ||
        move.command == MOVE_WANDER) {
        return;
    }
    // Flying and walking AIs use different path displays, so the choice follows the current move
    // type.
    if (move.moveType == MOVETYPE_FLY) {
        aas->DebugShowFlyPath(physicsObj.OriginOf(0), move.toAreaNum, move.moveDest);
    } else {
        aas->DebugShowWalkPath(physicsObj.OriginOf(0), move.toAreaNum, move.moveDest);
    }
}

// ---- The tactical display ------------------------------------------------------------------------

namespace {

constexpr float DEBUG_TEXT_SCALE = 0.12f;
// Used for the gap between lines and also for the starting height in DrawDebugInfo; the two must
// stay equal for the first line to land at the intended height.
constexpr float DEBUG_LINE_STEP = 5.0f;
// Only AIs this near the local player show their view cone.
constexpr float FOV_SHOW_RANGE = 500.0f;
// How long the cone is drawn, separate from the distance at which the player gets to see it.
constexpr float FOV_SHOW_LENGTH = 300.0f;

// The text lines stack upward over the AI, each one step above the last.
class DebugTextStack {
public:
    // The world pointer is borrowed and used without a test, so the caller must rule out null
    // first.
    DebugTextStack(hxRenderWorld* world_, const hxVec3& start, const hxVec3& up_, const hxMat3& axis_)
        : world(world_), at(start), up(up_), axis(axis_) {}
    // Called by itself, this leaves an empty row in the stack.
    void Raise() { at += up * DEBUG_LINE_STEP; }
    // Moves up before drawing, so the start position itself stays empty and the first text appears
    // one step above it.
    void Line(const char* text, const hxVec4& colour) {
        Raise();
        world->DrawDebugText(text, at, DEBUG_TEXT_SCALE, colour, axis, 1, 0, false);
    }

private:
    hxRenderWorld* world;
    hxVec3 at;
    hxVec3 up;
    hxMat3 axis;
};

// Team 0 green, team 1 red; another side is drawn white.
const hxVec4& TeamColor(int team) {
    if (team == 0) return greenColor;
    if (team == 1) return redColor;
    return whiteColor;
}

}  // namespace

// Draws the tactical state in the world: view cone, enemy memory, cover, sight heights and move
// goal, with text stacked over the AI. The stack's position carries on through the whole method,
// so the order of the text calls is the order from bottom to top.
void hxAI::DrawDebugInfo() const {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr || !DebugFilter(ai_debugTactical)) return;
    const int now = gameLocal.gameTime;
    // There may be no local player. The text then uses the identity axis and the view cone is left
    // out.
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    const hxVec3 origin = physicsObj.OriginOf(0);
    const hxVec3 down = physicsObj.GravityDirection();
    // Up is taken from gravity instead of the world's z axis, so the display stays over the AI
    // when its gravity points elsewhere.
    const hxVec3 up = -down;
    const hxBounds& bounds = physicsObj.LocalBoundsOf(-1);
    // Starts one step low to make up for the raise before each line. With bounds from 0 to 74 the
    // start is 69, and the first line sits at 74.
    DebugTextStack text(world, origin + up * (bounds[1].z - bounds[0].z - DEBUG_LINE_STEP), up,
                        player != nullptr ? player->viewAxis : hxMat3::IDENTITY);

    // Team 0 AIs show no cone. Comparing squares, 250000 for a range of 500, avoids a square root.
    if (team != 0 && player != nullptr && (player->physics->OriginOf(0) - origin).LengthSqr() <= FOV_SHOW_RANGE * FOV_SHOW_RANGE) {
        const hxVec3 apex = origin + down * 5.0f;
        if (combat.fl.aware && combat.fl.seenEnemyDirectly) {
            // A lost-sight clock of 0 would divide by zero: the cone is then at its faintest.
            float alpha = 0.1f;
            if (combat.maxLostVisTime > 0) {
                const float lost = static_cast<float>(now - enemy.lastVisibleTime) / static_cast<float>(combat.maxLostVisTime);
                // The cone fades as the enemy stays out of sight, but not below 0.1. With a limit
                // of 2000, 500 lost gives 0.35 * 0.75 = 0.2625, while 1500 gives 0.0875 and is
                // raised to 0.1.
                alpha = std::max(0.35f * (1.0f - lost), 0.1f);
            }
            world->DrawDebugFrustumShape(darkGreyColor, apex, viewAxis, -1.0f, combat.awareRange, fovDot, FOV_SHOW_LENGTH,
                                         alpha, 0);
        } else if (combat.fl.aware) {
            world->DrawDebugFrustumShape(mediumGreyColor, apex, viewAxis, -1.0f, combat.awareRange, fovDot,
                                         FOV_SHOW_LENGTH, 0.3f, 0);
        } else {
            // An AI that is not yet aware is drawn with its close view values, where the two aware
            // cases pass -1 and awareRange.
            world->DrawDebugFrustumShape(lightGreyColor, apex, viewAxis, closeFovDot, closeFovRange, fovDot,
                                         FOV_SHOW_LENGTH, 0.3f, 0);
        }
    }

    if (const hxEntity* enemyEntity = enemy.ent.GetEntity()) {
        // Leaves a gap below the lost time, and does so even when the enemy has never been seen
        // and no time is written.
        text.Raise();
        if (enemy.lastVisibleTime != 0) {
            const int lost = now - enemy.lastVisibleTime;
            // With a limit of 3000 the text is green up to 1500, yellow up to 3000 and red from
            // 3001. CheckEnemyVisibleAction already refuses at exactly 3000, while the text is
            // still yellow.
            const hxVec4& colour = lost > combat.maxLostVisTime       ? redColor
                                   : lost > combat.maxLostVisTime / 2 ? yellowColor
                                                                      : greenColor;
            text.Line(FormatTemp("losttime: %d", lost), colour);
        }
        const hxVec4& colour = TeamColor(team);
        // Shifts the lines by 2 units per team, so those of a team 1 AI and a team 0 AI that
        // target each other do not cover one another.
        const hxVec3 raise = up * (2.0f * static_cast<float>(team));
        const hxVec3 current = enemyEntity->IsActor() ? enemyEntity->EyePoint() : enemyEntity->physics->OriginOf(0);
        world->DrawDebugLine(colour, EyePoint() + raise, enemy.lastKnownPosition + raise, 0, true);
        // The lines form a chain from the AI's eye to the last known position, then the last seen
        // eye position, then where the enemy really is. When the last two are equal the middle
        // line is skipped and the arrow starts at the last known position.
        hxVec3 from = enemy.lastKnownPosition;
        if (enemy.lastEyePosition != current) {
            world->DrawDebugLine(colour, from + raise, enemy.lastEyePosition + raise, 0, true);
            from = enemy.lastEyePosition;
        }
        world->DrawDebugArrow(colour, from + raise, current + raise, 4, 0);
    }

    // Close to the cover test in CheckCombatActions, but not the same: this takes the straight
    // distance and accepts exactly 4 units, while that one uses DistanceAcrossGravity and needs
    // less than 4.
    if (AI_IsCoverKind(combat.tacticalCurrent) && aasSensor != nullptr && aasSensor->HasReserved() && move.fl.done &&
        (aifl.action || (origin - aasSensor->ReservedOrigin()).LengthSqr() <= 16.0f)) {
        // A coverValidTime of 0 means no time is set. The text gives how long ago it ran out: 8200
        // at time 9000 shows 800.
        if (combat.coverValidTime != 0 && combat.coverValidTime < now) {
            text.Line(FormatTemp("invalid cover time: %d", now - combat.coverValidTime), redColor);
        }
    }

    const hxVec3 forward = viewAxis[0] * 16.0f;
    // Two arrows along the view direction mark the crouching and standing sight heights above the
    // origin.
    for (const float height : {combat.visCrouchHeight, combat.visStandHeight}) {
        const hxVec3 start = origin + up * height;
        world->DrawDebugArrow(brownColor, start, start + forward, 10, 0);
    }

    // 1 is the neutral scale, at which attack timers are not changed, so only other values take up
    // a line.
    if (combat.aggressiveScale != 1.0f) {
        text.Line(FormatTemp("aggressive: %g", static_cast<double>(combat.aggressiveScale)), yellowColor);
    }
    if (animPrefix.Length() > 0) text.Line(FormatTemp("anim: %s", animPrefix.Text()), cyanColor);
    if (focusType != AIFOCUS_NONE) text.Line(FocusName(focusType), cyanColor);
    // This line and the name are not conditional, so the name always ends up on top of the stack.
    text.Line(TacticalName(combat.tacticalCurrent), yellowColor);
    text.Line(FormatTemp("%s", NameText()), whiteColor);
    // The static_cast checks nothing at run time, so the IsTethered test must stay in front of it.
    if (IsTethered()) static_cast<const wzAITether*>(tether.GetEntity())->DrawDebug();
    if (!move.fl.done) world->DrawDebugArrow(magentaColor, origin, move.moveDest, 5, 0);
}
