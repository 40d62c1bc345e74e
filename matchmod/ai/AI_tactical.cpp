// hxAI's tactical selection: the candidate kinds for the situation, how each is judged, picked,
// set up and entered, and the re-evaluation the think and the combat states run.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/anim/Animator.h"

#include <bit>
#include <cstdint>

namespace {

// Picks what the AI does tactically from a bit mask of candidate kinds. UpdateTactical refreshes
// the enemy, filters the available kinds down to those the situation allows and hands over to
// SelectTactical, which takes them in order of preference, has CheckTactical judge each and either
// keeps the current kind or sets up a move and queues that kind's state. The remaining candidates
// stay in combat.tacticalMaskUpdate, so a round that waits for a goal search goes on in a later
// call. A tacticalUpdateTime of zero asks for a fresh choice.
constexpr int Bit(int kind) { return 1 << kind; }
constexpr int COVER_KINDS = Bit(AITACTICAL_COVER) | Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) |
                            Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH);

// The order a selection tries its candidates in; TURRET is what is left when none remains.
constexpr int SELECTION_ORDER[] = {
    AITACTICAL_MOVE_PLAYERPUSH, AITACTICAL_MOVE_FOLLOW,  AITACTICAL_COVER_ADVANCE, AITACTICAL_COVER_FLANK,
    AITACTICAL_COVER_RETREAT,   AITACTICAL_COVER_AMBUSH, AITACTICAL_COVER,         AITACTICAL_RANGED,
    AITACTICAL_MELEE,           AITACTICAL_MOVE_TETHER,  AITACTICAL_HIDE,          AITACTICAL_PASSIVE,
};

// NONE and TURRET are not in the order, so a mask holding only these comes out of FirstCandidate
// as TURRET.
constexpr int NUM_ORDERED = static_cast<int>(sizeof(SELECTION_ORDER) / sizeof(SELECTION_ORDER[0]));

// The kind masks re-ordered by preference, seven kinds at a time: bit i of the result is set when
// SELECTION_ORDER[i] is in the mask, so the lowest set bit is the first candidate. This runs for
// every candidate of every selection.
struct PreferenceTables {
    uint16_t low[128];
    uint16_t high[128];
};
constexpr PreferenceTables MakePreferenceTables() {
    PreferenceTables t{};
    for (int m = 0; m < 128; m++) {
        for (int i = 0; i < NUM_ORDERED; i++) {
            const int kind = SELECTION_ORDER[i];
            // Kind 9, for example, is bit 2 of the high table's index (9 - 7); what gets stored is
            // its place in the order, not its number.
            if (kind < 7 && (m & (1 << kind)) != 0) t.low[m] |= static_cast<uint16_t>(1 << i);
            if (kind >= 7 && (m & (1 << (kind - 7))) != 0) t.high[m] |= static_cast<uint16_t>(1 << i);
        }
    }
    return t;
}
constexpr PreferenceTables PREFERENCE = MakePreferenceTables();
// A fifteenth kind would be cut off by the & 127 in FirstCandidate and never be tried.
static_assert(AITACTICAL_MAX <= 14, "the preference tables cover fourteen kinds");

// The first kind of the mask in the selection's order; TURRET when none is left.
int FirstCandidate(int mask) {
    // RANGED and MELEE stand at places 7 and 8, so both together give 128 + 256 = 384, whose
    // lowest set bit picks RANGED. Zero is answered separately because it has no set bit to index
    // with.
    const unsigned ordered = PREFERENCE.low[mask & 127] | PREFERENCE.high[(mask >> 7) & 127];
    return ordered == 0 ? AITACTICAL_TURRET : SELECTION_ORDER[std::countr_zero(ordered)];
}

// Indexed by kind, so the entries must follow the enum's order; the five cover kinds share one
// state.
const char* const TACTICAL_STATES[AITACTICAL_MAX] = {
    "State_Combat",      "State_CombatMelee", "State_MoveFollow",  "State_MoveTether",   "State_MovePlayerPush",
    "State_CombatCover", "State_CombatCover", "State_CombatCover", "State_CombatCover",  "State_CombatCover",
    "State_CombatRanged", "State_CombatTurret", "State_CombatHide", "State_Passive",
};

// Handle 0 never resolves: the common empty tether, pusher or leader costs no slot lookup.
hxEntity* Live(const hxEntityHandle& handle) { return handle.GetSpawnId() == 0 ? nullptr : handle.GetEntity(); }

// A lastVisibleTime of 0 counts as never seen. The limit itself is already too old: seen at 8000
// and asked at 10000 with 2000 ms, the answer is no.
bool SeenDirectlyWithin(const hxAI& ai, int ms) {
    return ai.combat.fl.seenEnemyDirectly && ai.enemy.lastVisibleTime != 0 && gameLocal.gameTime - ai.enemy.lastVisibleTime < ms;
}

}  // namespace

const char* hxAI::TacticalStateName(int kind) {
    return kind >= 0 && kind < AITACTICAL_MAX ? TACTICAL_STATES[kind] : TACTICAL_STATES[AITACTICAL_NONE];
}

// ---- Re-evaluation ------------------------------------------------------------------------------------

bool hxAI::UpdateTactical(int minInterval) {
    // Simple thinking still runs the first choice and a round left open, but starts no new one.
    if (combat.tacticalUpdateTime != 0 && aifl.simpleThink && combat.tacticalMaskUpdate == 0) return false;
    if (pain.taken != 0.0f) return false;

    const bool timing = ai_speeds.BoolValue();
    if (timing) aiRegistry.enemyTimer.Start();
    if (!combat.fl.ignoreEnemies) {
        // Past 250 ms since the last search, the enemy is looked for with the second argument
        // true; in between, only when there is none or it has not been seen directly within
        // maxLostVisTime.
        if (gameLocal.gameTime - enemy.lastSearchTime > 250) {
            LookForEnemy(false, true);
        } else if (enemy.ent.GetEntity() == nullptr || !combat.fl.seenEnemyDirectly || enemy.lastVisibleTime == 0 ||
                   gameLocal.gameTime - enemy.lastVisibleTime >= combat.maxLostVisTime) {
            LookForEnemy(false, false);
        }
    }
    if (timing) aiRegistry.enemyTimer.Stop();

    if (enemy.ent.GetEntity() != nullptr && enemy.fl.visible && !enemy.fl.sighted) {
        BeginActionState("Torso_Sight", 4, true);
        return true;
    }

    if (combat.tacticalMaskUpdate != 0) {
        // An open round is narrowed by the present situation, never widened, so a kind already
        // tried does not return. It also skips the interval test below.
        combat.tacticalMaskUpdate &= FilterTacticalFlags(combat.tacticalMaskAvailable);
        if (combat.tacticalMaskUpdate == 0) return false;
    } else {
        const bool painReached = combat.tacticalPainThreshold != 0 && combat.tacticalPainTaken >= combat.tacticalPainThreshold;
        // The interval is passed over after enough pain, without an earlier choice, when an enemy
        // blocks the way or when minInterval is 0. Otherwise, with 500 ms and a choice at 10000, a
        // call at 10400 does nothing.
        if (!painReached && combat.tacticalUpdateTime != 0 && move.status != MOVE_STATUS_BLOCKED_BY_ENEMY &&
            minInterval != 0 && gameLocal.gameTime - combat.tacticalUpdateTime < minInterval) {
            return false;
        }
        // Must come before the filter, which reads IsTethered to decide which kinds are allowed.
        if (IsTethered()) {
            const wzAITether* t = static_cast<const wzAITether*>(tether.GetEntity());
            if (t->HasFlag(TETHER_AUTO_BREAK) && IsWithinTether()) tether = hxEntityHandle();
        }
        combat.tacticalMaskUpdate = FilterTacticalFlags(combat.tacticalMaskAvailable);
    }

    if (timing) aiRegistry.tacticalTimer.Start();
    const bool entered = SelectTactical();
    if (timing) aiRegistry.tacticalTimer.Stop();
    return entered;
}

// ---- Candidates ----------------------------------------------------------------------------------------

int hxAI::FilterTacticalFlags(int k) {
    hxEntity* enemyEntity = Live(enemy.ent);
    hxEntity* leaderEntity = Live(leader);
    if (enemyEntity != nullptr || combat.fl.aware) k &= ~Bit(AITACTICAL_PASSIVE);
    if (move.moveType == MOVETYPE_STATIC || move.fl.disabled) {
        return k & (Bit(AITACTICAL_NONE) | Bit(AITACTICAL_TURRET) | Bit(AITACTICAL_PASSIVE));
    }

    hxEntity* pusher = aifl.scripted ? nullptr : Live(pushedBy);
    if (aifl.scripted) {
        k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
    } else if (pusher != nullptr && pusher->IsType(hxPlayer::Type)) {
        // While the player keeps pushing this stays the sole candidate, and CheckTactical answers
        // 0 for it, so the way out is worked out again each round.
        if (combat.tacticalCurrent == AITACTICAL_MOVE_PLAYERPUSH) return Bit(AITACTICAL_MOVE_PLAYERPUSH);
        if (!ai_playerPushAlways.BoolValue()) {
            // Without the cvar only an AI with a leader gives way, and only while standing or
            // already heading for that leader.
            const bool movingElsewhere = move.fl.moving && Live(move.goalEntity) != leaderEntity;
            if (leaderEntity == nullptr || movingElsewhere) k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
        } else {
            const int busy = Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_MOVE_FOLLOW) | Bit(AITACTICAL_MOVE_TETHER) | COVER_KINDS |
                             Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE);
            // With the cvar an AI without a leader gives way too, unless its current kind is NONE,
            // TURRET or PASSIVE.
            if ((busy & Bit(combat.tacticalCurrent)) == 0 && leaderEntity == nullptr) k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
        }
    } else {
        // The push is over: the lone NONE bit makes FirstCandidate answer TURRET, which halts the
        // AI.
        if (combat.tacticalCurrent == AITACTICAL_MOVE_PLAYERPUSH) return Bit(AITACTICAL_NONE);
        k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
    }

    if (IsTethered()) {
        k &= ~(Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_MOVE_FOLLOW) | Bit(AITACTICAL_COVER_FLANK) |
               Bit(AITACTICAL_COVER_ADVANCE) | Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH) |
               Bit(AITACTICAL_HIDE));
    } else {
        k &= ~Bit(AITACTICAL_MOVE_TETHER);
        if (leaderEntity == nullptr) {
            k &= ~Bit(AITACTICAL_MOVE_FOLLOW);
        } else if (enemyEntity == nullptr) {
            k &= ~COVER_KINDS;
        } else if (enemy.fl.visible && enemy.range < 2.0f * move.followRange.y) {
            // With followRange.y at 200, a visible enemy nearer than 400 comes before following.
            k &= ~Bit(AITACTICAL_MOVE_FOLLOW);
        }
    }

    if (enemyEntity != nullptr) {
        k &= ~(Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH));
        // Flanking and advancing wait until direct sight has been gone for half of maxLostVisTime,
        // so 3000 ms of 6000.
        if (SeenDirectlyWithin(*this, combat.maxLostVisTime / 2)) {
            k &= ~(Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE));
        }
    } else {
        k &= ~(Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) |
               Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH) | Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE));
        if (!combat.fl.aware) k &= ~Bit(AITACTICAL_COVER);
    }
    if (ai_disableCover.BoolValue()) k &= ~COVER_KINDS;
    // Without an enemy, or with one beyond melee range, there is no threat: the test is skipped on
    // the selection's hot path.
    if (enemyEntity != nullptr && combat.meleeRange > enemy.range && EnemyMeleeThreat()) {
        k &= ~(Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) | Bit(AITACTICAL_COVER_RETREAT) |
               Bit(AITACTICAL_COVER_AMBUSH) | Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE));
    }
    return k;
}

// Each kind resolves only the entities and the origin it reads: this runs for every candidate of
// every selection.
int hxAI::CheckTactical(int kind) {
    // The answers: 0 means the kind has to be set up, 1 that it needs nothing now and the next
    // candidate is tried, 2 that its conditions already hold, which keeps it if it is current.
    if (kind == AITACTICAL_NONE || kind == AITACTICAL_TURRET || kind == AITACTICAL_PASSIVE) return move.fl.moving ? 0 : 2;
    if (IsTethered()) {
        const wzAITether* t = static_cast<const wzAITether*>(tether.GetEntity());
        // While moving under this same kind the destination is what must lie inside the tether,
        // since the AI may still be on its way in; otherwise its own position counts.
        const bool movingUnderKind = move.fl.moving && combat.tacticalCurrent == kind;
        if (!t->IsInside(this, movingUnderKind ? move.moveDest : physicsObj.OriginOf(0))) return 0;
    }
    // The exclusion is a virtual hook: asked only of a kind that would otherwise keep or pass.
    const int verdict = [&]() {
        switch (kind) {
            case AITACTICAL_MELEE: {
                if (!move.fl.moving || move.command != MOVE_TO_ENEMY) return 0;
                hxEntity* enemyEntity = Live(enemy.ent);
                // A live entity has one handle: equal handles name it, no second lookup needed.
                return enemyEntity != nullptr && move.goalEntity == enemy.ent ? 2 : 0;
            }
            case AITACTICAL_MOVE_FOLLOW: {
                hxEntity* leaderEntity = Live(leader);
                if (move.fl.moving) {
                    return move.command == MOVE_TO_ENTITY && leaderEntity != nullptr && move.goalEntity == leader ? 2 : 0;
                }
                // Standing closer than followRange.y gives 1: at 150 with a range of 200 the AI is
                // near enough and another kind gets its turn, at 250 it has to set off.
                return leaderEntity != nullptr &&
                               (leaderEntity->physics->OriginOf(0) - physicsObj.OriginOf(0)).Length() < move.followRange.y
                           ? 1
                           : 0;
            }
            case AITACTICAL_MOVE_TETHER:
                return move.fl.moving ? 2 : 1;
            case AITACTICAL_MOVE_PLAYERPUSH:
                return 0;
            case AITACTICAL_COVER:
            case AITACTICAL_COVER_FLANK:
            case AITACTICAL_COVER_ADVANCE:
            case AITACTICAL_COVER_RETREAT:
            case AITACTICAL_COVER_AMBUSH:
                // ClearGoalSearch and ForceTacticalUpdate zero this time, so after them neither
                // cover nor ranged is kept without a new set-up.
                if (combat.tacticalUpdateTime == 0) return 0;
                if (Live(enemy.ent) != nullptr && !SeenDirectlyWithin(*this, combat.maxLostVisTime)) return 0;
                if (!AtCover()) return 0;
                if (combat.coverValidTime == 0 || gameLocal.gameTime - combat.coverValidTime >= combat.maxInvalidCoverTime) return 0;
                return 2;
            case AITACTICAL_RANGED: {
                // A running attack search answers 0 so that SelectTactical calls
                // MoveToAttackPosition again and can take up the result.
                if (pendingGoalSearch != nullptr && dynamic_cast<wzAASFindGoalForAttack*>(pendingGoalSearch.get()) != nullptr) return 0;
                if (combat.tacticalUpdateTime == 0 || Live(enemy.ent) == nullptr) return 0;
                if (!SeenDirectlyWithin(*this, combat.maxLostVisTime)) return 0;
                if (move.fl.moving) {
                    // On the move only the far limit matters, measured from the destination to the
                    // last known position; standing, the enemy must be inside both limits and seen
                    // within the last 2000 ms.
                    return (move.moveDest - enemy.lastKnownPosition).Length() <= combat.attackRange[1] ? 2 : 0;
                }
                const bool inRange = enemy.range >= combat.attackRange[0] && enemy.range <= combat.attackRange[1];
                return inRange && gameLocal.gameTime - enemy.lastVisibleTime <= 2000 ? 2 : 0;
            }
            default:
                return 0;
        }
    }();
    return verdict != 0 && IsExcludedFromTactics() ? 0 : verdict;
}

// ---- Choosing and entering ---------------------------------------------------------------------------------

bool hxAI::SelectTactical() {
    if (g_perfTest_aiStationary.BoolValue()) return false;
    const int previous = combat.tacticalCurrent;
    // Setting up and entering a kind is the rare path, kept out of line so that the usual keeping
    // of the current kind stays lean. 0: try the next candidate; 1: stop, nothing entered;
    // 2: entered.
    const auto enter = [this, previous](int kind, int verdict) __attribute__((noinline)) -> int {
        // The caller has dealt with the current kind, so 2 here belongs to another one whose
        // conditions already hold: halting is enough.
        if (verdict == 2) {
            HaltMove(MOVE_STATUS_DONE);
        } else {
            hxEntity* enemyEntity = enemy.ent.GetEntity();
            bool ok = true;
            switch (kind) {
                case AITACTICAL_NONE:
                    break;
                case AITACTICAL_MELEE:
                    ok = MoveToEnemy();
                    break;
                case AITACTICAL_MOVE_FOLLOW:
                    // Following runs in to followRange.x, while CheckTactical skips it for an AI
                    // standing within followRange.y; the gap, say 100 to 200, keeps small steps of
                    // the leader from restarting it.
                    ok = StartMoveToEntity(leader.GetEntity(), move.followRange.x);
                    break;
                case AITACTICAL_MOVE_TETHER:
                    ok = MoveToTether(static_cast<wzAITether*>(tether.GetEntity()));
                    break;
                case AITACTICAL_MOVE_PLAYERPUSH: {
                    const float range = (move.followRange.x + move.followRange.y) / 2.0f;
                    ok = SeekPositionOutOfRange(pushedBy.GetEntity(), range, 0.0f);
                    break;
                }
                case AITACTICAL_RANGED: {
                    const int anim = animator.FindAnim("ranged_attack");
                    ok = MoveToAttackPosition(enemyEntity, anim);
                    if (!ok && pendingGoalSearch != nullptr) {
                        // The loop has already taken this bit out; putting it back keeps the round
                        // open, so the next UpdateTactical comes back to the pending search
                        // instead of waiting for its interval.
                        combat.tacticalMaskUpdate |= Bit(AITACTICAL_RANGED);
                        return 1;
                    }
                    break;
                }
                case AITACTICAL_TURRET:
                case AITACTICAL_PASSIVE:
                    HaltMove(MOVE_STATUS_DONE);
                    break;
                case AITACTICAL_HIDE:
                    ok = (combat.tacticalMaskAvailable & Bit(AITACTICAL_COVER)) != 0 &&
                         MoveToCover(combat.attackRange[1], 5000.0f, AITACTICAL_COVER);
                    if (!ok) ok = MoveToHide();
                    if (!ok && enemyEntity != nullptr) ok = SeekPositionOutOfRange(enemyEntity, combat.hideRange[1], combat.hideRange[0]);
                    break;
                default:
                    ok = MoveToCover(combat.attackRange[0], combat.attackRange[1], kind);
                    break;
            }
            if (!ok) return 0;
            if (MoveGoalReached(move.moveDest, move.command, move.range)) HaltMove(MOVE_STATUS_DONE);
        }

        pendingGoalSearch.reset();
        combat.tacticalUpdateTime = gameLocal.gameTime;
        combat.tacticalCurrent = kind;
        if (kind != previous) AnnounceTactical(kind);
        combat.tacticalPainTaken = 0;
        combat.tacticalCount = 0;
        combat.tacticalMaskUpdate = 0;
        // Legs are reset only when disabled, so a move just begun keeps its leg state.
        if (GetAnimState(ANIMCHANNEL_LEGS).disabled) ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
        ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
        if (head.GetEntity() != nullptr) ChangeChannelState(ANIMCHANNEL_HEAD, "Head_Idle", 4);
        QueueState(TacticalStateName(kind));
        return 2;
    };
    // Each pass takes one bit out, and once no ordered kind is left TURRET comes up, which is
    // either kept or entered without fail, so the loop ends.
    for (;;) {
        const int kind = FirstCandidate(combat.tacticalMaskUpdate);
        combat.tacticalMaskUpdate &= ~Bit(kind);

        const int verdict = CheckTactical(kind);
        if (verdict == 1) continue;
        if (verdict == 2 && kind == combat.tacticalCurrent) {
            // Keeping the current kind restarts the interval and drops the other candidates, but
            // queues no state, so the running one is undisturbed.
            combat.tacticalUpdateTime = gameLocal.gameTime;
            combat.tacticalMaskUpdate = 0;
            return false;
        }
        const int outcome = enter(kind, verdict);
        if (outcome != 0) return outcome == 2;
    }
}

// ---- Move set-ups (least forms over the straight-line movement) ---------------------------------------------


bool hxAI::MoveGoalReached(const hxVec3& goal, int command, float range) const {
    if (command == MOVE_NONE) return true;
    hxVec3 d = goal - physicsObj.OriginOf(0);
    // Height is left out: a goal 30 and 40 away sideways and 100 up counts as 50.
    d.z = 0.0f;
    return d.Length() <= range;
}

// Starts following beyond followRange.y and stops within followRange.x; between the two a standing
// AI stays put and turns to the leader if asked.
void hxAI::KeepNearLeader(bool lookAtLeader) {
    hxEntity* leaderEntity = leader.GetEntity();
    if (leaderEntity == nullptr || leaderEntity->physics == nullptr) return;
    const hxVec3 target = leaderEntity->physics->OriginOf(0);
    const float distance = (target - physicsObj.OriginOf(0)).Length();
    if (move.fl.moving && move.command == MOVE_TO_ENTITY && move.goalEntity.GetEntity() == leaderEntity) {
        // The leader may have walked on since the move began, so the destination is refreshed in
        // each call.
        move.moveDest = target;
        if (distance <= move.followRange.x) HaltMove(MOVE_STATUS_DONE);
    } else if (distance > move.followRange.y) {
        StartMoveToEntity(leaderEntity, move.followRange.x);
    } else if (lookAtLeader) {
        FacePoint(target);
    }
}
