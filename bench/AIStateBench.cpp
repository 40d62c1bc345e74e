// AI state machinery beside its peers, over the movers' arena AIs: 64 AIs' four state threads,
// each calling one real waiting state a frame, beside Lua 5.4 coroutines resumed once a frame
// that call the same state functions (aim: at most 1x Lua's time); a game frame of 32 AIs in two
// teams thinking fully with all four threads on the real states (aim: under 1 ms); and the
// tactical selection of 32 AIs beside a plain loop over the same candidate filters and verdicts
// on plain records (aim: at most 2x).
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace {

// The movers' fixture, run outside a test: its set-up and tear-down by hand.
class AIStateWorld : public ArenaMoverFixture {
public:
    AIStateWorld() { SetUp(); }
    ~AIStateWorld() override { TearDown(); }
    void TestBody() override {}

    // Rows of eight in room A (and, for the second team, in room B), each still on its floor.
    std::vector<hxAI*> Place(int count, const char* prefix, int team = 0) {
        std::vector<hxAI*> out;
        for (int i = 0; i < count; i++) {
            const float x = team == 0 ? -470.0f + 48.0f * static_cast<float>(i % 8) : 90.0f + 20.0f * static_cast<float>(i % 8);
            const hxVec3 at(x, -200.0f + 50.0f * static_cast<float>(i / 8), 1.0f);
            gameLocal.spawnArgs.Set("team", team == 0 ? "0" : "1");
            const hxStr name = hxStr(prefix) + hxStr(i);
            hxAI* ai = AI(at, name.Text());
            if (ai == nullptr) break;
            ai->SetFlag(EF_NEVER_DORMANT, true);
            out.push_back(ai);
        }
        return out;
    }
    static void Advance() {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MS;
        gameLocal.frameNum++;
    }
};

// ---- State threads beside Lua coroutines -------------------------------------------------------

constexpr int STATE_AIS = 64;
constexpr int THREADS = 4;

// Each thread's real state, one that waits while the AI stands in its action: the main thread's
// action wait, the torso's wait on its cycling idle, the legs' idle (staged, then waiting while
// the AI does not move) and the action wait without pain on the head.
const char* const THREAD_STATES[THREADS] = {"Wait_Action", "Wait_TorsoAnim", "Legs_Idle", "Wait_ActionNoPain"};

// A Lua thread's call into its AI: the state (resolved like the thread's post) at a stage.
int L_CallState(lua_State* L) {
    auto* ai = static_cast<hxAI*>(lua_touserdata(L, 1));
    const auto* state = static_cast<const hxStateCallback*>(lua_touserdata(L, 2));
    hxStateParms parms;
    parms.blendFrames = 4;
    parms.time = gameLocal.gameTime;
    parms.stage = static_cast<int32_t>(lua_tointeger(L, 3));
    lua_pushinteger(L, ai->CallStateFunction(*state, parms));
    return 1;
}

// The thread's rules for the answers it meets here: a stage runs again at once, a wait yields
// until the next frame, done ends the queue (the thread then idles).
const char* const LUA_THREAD = R"(
function new_thread(ai, state)
  return coroutine.create(function()
    local stage = 0
    while true do
      local r = call_state(ai, state, stage)
      if r >= 6 and r <= 25 then
        stage = r - 6
      elseif r == 4 then
        coroutine.yield()
      else
        while true do coroutine.yield(false) end
      end
    end
  end)
end
)";

// The AI as both sides leave it: standing in an action, the idle cycling on torso and legs.
void Prepare(hxAI* ai) {
    ai->aifl.action = true;
    hxAnimator* animator = ai->AnimatorOf();
    const int idle = animator->FindAnim("idle");
    animator->CycleAnim(ANIMCHANNEL_TORSO, idle, gameLocal.gameTime - 100, 0);
    animator->CycleAnim(ANIMCHANNEL_LEGS, idle, gameLocal.gameTime - 100, 0);
    ai->animChannels.head.disabled = false;
}

void BM_AIStateThreads64BesideLuaCoroutines(benchmark::State& state) {
    AIStateWorld world;
    const std::vector<hxAI*> ours = world.Place(STATE_AIS, "ours_");
    const std::vector<hxAI*> theirs = world.Place(STATE_AIS, "theirs_");
    if (ours.size() != STATE_AIS || theirs.size() != STATE_AIS) return state.SkipWithError("the AIs did not spawn");
    for (hxAI* ai : ours) {
        Prepare(ai);
        ai->stateThread.SetState(THREAD_STATES[0], 4);
        ai->animChannels.PostChannelState(ANIMCHANNEL_TORSO, THREAD_STATES[1], 4);
        ai->animChannels.PostChannelState(ANIMCHANNEL_LEGS, THREAD_STATES[2], 4);
        ai->animChannels.PostChannelState(ANIMCHANNEL_HEAD, THREAD_STATES[3], 4);
    }

    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_register(lua, "call_state", L_CallState);
    bool luaFailed = luaL_dostring(lua, LUA_THREAD) != LUA_OK;
    std::vector<lua_State*> coroutines;
    for (hxAI* ai : theirs) {
        if (luaFailed) break;
        Prepare(ai);
        for (const char* name : THREAD_STATES) {
            const hxStateCallback* found = ai->FindStateFunction(name);
            if (found == nullptr) {
                luaFailed = true;
                break;
            }
            lua_getglobal(lua, "new_thread");
            lua_pushlightuserdata(lua, ai);
            lua_pushlightuserdata(lua, const_cast<hxStateCallback*>(found));
            if (lua_pcall(lua, 2, 1, 0) != LUA_OK) {
                luaFailed = true;
                break;
            }
            coroutines.push_back(lua_tothread(lua, -1));
            luaL_ref(lua, LUA_REGISTRYINDEX);
        }
    }
    if (luaFailed) {
        lua_close(lua);
        return state.SkipWithError("the Lua threads were not made");
    }

    double ourTime = 0.0;
    double theirTime = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        AIStateWorld::Advance();
        const auto t0 = std::chrono::steady_clock::now();
        for (hxAI* ai : ours) {
            ai->RunStateThread();
            ai->UpdateAnimStates();
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (lua_State* co : coroutines) {
            int results = 0;
            if (lua_resume(co, lua, 0, &results) != LUA_YIELD) luaFailed = true;
            lua_pop(co, results);
        }
        const auto t2 = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(t1 - t0).count();
        theirTime += std::chrono::duration<double>(t2 - t1).count();
        frames++;
    }
    // Every thread on both sides still waits in its state: each frame made one call on each.
    int idle = 0;
    for (hxAI* ai : ours) {
        idle += ai->stateThread.NumStates() != 1 || ai->stateThread.LastResult() != SRESULT_WAIT;
        for (const hxChannelAnimState* channel : {&ai->animChannels.torso, &ai->animChannels.legs, &ai->animChannels.head}) {
            idle += channel->thread.NumStates() != 1 || channel->thread.LastResult() != SRESULT_WAIT;
        }
    }
    for (lua_State* co : coroutines) idle += lua_gettop(co) != 0;
    lua_close(lua);
    if (luaFailed) return state.SkipWithError("a Lua thread stopped");
    if (idle != 0) return state.SkipWithError("a thread left its waiting state");
    state.counters["state_frames/s"] = double(frames) / ourTime;
    state.counters["lua_frames/s"] = double(frames) / theirTime;
    // The state threads over Lua's coroutines: at most 1 is the aim.
    state.counters["time_ratio"] = ourTime / theirTime;
}
BENCHMARK(BM_AIStateThreads64BesideLuaCoroutines);

// ---- A game frame of 32 AIs --------------------------------------------------------------------

constexpr int FRAME_AIS = 32;

// Two teams of 16 across the door, each AI's main thread entering combat and its channels on
// their idles; every think runs in full (enemy search, tactics, states, move, animation).
void BM_AIFrame32FourThreads(benchmark::State& state) {
    AIStateWorld world;
    std::vector<hxAI*> ais = world.Place(FRAME_AIS / 2, "red_", 0);
    const std::vector<hxAI*> blue = world.Place(FRAME_AIS / 2, "blue_", 1);
    ais.insert(ais.end(), blue.begin(), blue.end());
    if (ais.size() != FRAME_AIS) return state.SkipWithError("the AIs did not spawn");
    for (hxAI* ai : ais) {
        ai->animChannels.head.disabled = false;
        ai->stateThread.SetState("State_Combat", 4);
        ai->animChannels.PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
        ai->animChannels.PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
        ai->animChannels.PostChannelState(ANIMCHANNEL_HEAD, "Head_Idle", 4);
    }
    for (int i = 0; i < FRAME_AIS / 2; i++) {
        ais[size_t(i)]->SetEnemy(blue[size_t(i)]);
        blue[size_t(i)]->SetEnemy(ais[size_t(i)]);
    }
    // Past the start-up, so that the frames measured are the steady ones.
    for (int i = 0; i < 64; i++) {
        AIStateWorld::Advance();
        for (hxAI* ai : ais) ai->FrameUpdate();
    }
    double seconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        AIStateWorld::Advance();
        const auto t0 = std::chrono::steady_clock::now();
        for (hxAI* ai : ais) ai->FrameUpdate();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames++;
    }
    int withEnemy = 0;
    int running = 0;
    for (hxAI* ai : ais) {
        withEnemy += ai->Enemy() != nullptr;
        running += !ai->stateThread.IsIdle();
    }
    state.counters["frame_ms"] = 1000.0 * seconds / double(std::max<int64_t>(frames, 1));
    state.counters["with_enemy"] = withEnemy;
    state.counters["main_threads_running"] = running;
}
BENCHMARK(BM_AIFrame32FourThreads);

// ---- Tactical selection beside a plain loop ----------------------------------------------------

constexpr int TACTICAL_AIS = 32;
constexpr int Bit(int kind) { return 1 << kind; }
constexpr int COVER_BITS = Bit(AITACTICAL_COVER) | Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) |
                           Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH);
constexpr int ORDER[] = {
    AITACTICAL_MOVE_PLAYERPUSH, AITACTICAL_MOVE_FOLLOW,  AITACTICAL_COVER_ADVANCE, AITACTICAL_COVER_FLANK,
    AITACTICAL_COVER_RETREAT,   AITACTICAL_COVER_AMBUSH, AITACTICAL_COVER,         AITACTICAL_RANGED,
    AITACTICAL_MELEE,           AITACTICAL_MOVE_TETHER,  AITACTICAL_HIDE,          AITACTICAL_PASSIVE,
};

// What the filters and verdicts read of an AI and of the game, copied once into plain fields:
// every rule of the selection, with the tether, the pusher, the cvars and the set-ups reduced to
// the facts they answer for these AIs (no tether entity, no pusher, no cover sensor, no goal
// search).
struct PlainAI {
    int available;
    int current;
    int updateTime;
    bool hasEnemy;
    bool aware;
    bool hasLeader;
    bool enemyVisible;
    bool moving;
    bool seenDirectly;
    bool goalIsLeader;
    bool goalIsEnemy;
    bool staticMove;
    bool scripted;
    bool pushedByPlayer;
    bool tethered;
    bool excluded;
    bool atCover;
    int command;
    int lastVisibleTime;
    int maxLostVisTime;
    int coverValidTime;
    int maxInvalidCoverTime;
    float enemyRange;
    float followFar;
    float attackNear;
    float attackFar;
    float leaderDistance;
    float moveDestToEnemy;
    bool enemyMeleeThreat;
    bool disableCover;
    bool playerPushAlways;
    bool stationaryTest;
};

PlainAI Plain(hxAI* ai) {
    const hxEntity* leader = ai->leader.GetEntity();
    const hxEntity* enemy = ai->enemy.ent.GetEntity();
    const hxEntity* pusher = ai->pushedBy.GetEntity();
    PlainAI p{};
    p.available = ai->combat.tacticalMaskAvailable;
    p.current = ai->combat.tacticalCurrent;
    p.updateTime = ai->combat.tacticalUpdateTime;
    p.hasEnemy = enemy != nullptr;
    p.aware = ai->combat.fl.aware;
    p.hasLeader = leader != nullptr;
    p.enemyVisible = ai->enemy.fl.visible;
    p.moving = ai->move.fl.moving;
    p.seenDirectly = ai->combat.fl.seenEnemyDirectly;
    p.goalIsLeader = leader != nullptr && ai->move.goalEntity.GetEntity() == leader;
    p.goalIsEnemy = enemy != nullptr && ai->move.goalEntity.GetEntity() == enemy;
    p.staticMove = ai->move.moveType == MOVETYPE_STATIC || ai->move.fl.disabled;
    p.scripted = ai->aifl.scripted;
    p.pushedByPlayer = pusher != nullptr && pusher->IsType(hxPlayer::Type);
    p.tethered = ai->IsTethered();
    p.excluded = ai->IsExcludedFromTactics();
    p.atCover = ai->AtCover();
    p.command = ai->move.command;
    p.lastVisibleTime = ai->enemy.lastVisibleTime;
    p.maxLostVisTime = ai->combat.maxLostVisTime;
    p.coverValidTime = ai->combat.coverValidTime;
    p.maxInvalidCoverTime = ai->combat.maxInvalidCoverTime;
    p.enemyRange = ai->enemy.range;
    p.followFar = ai->move.followRange.y;
    p.attackNear = ai->combat.attackRange[0];
    p.attackFar = ai->combat.attackRange[1];
    p.leaderDistance = leader != nullptr ? (leader->physics->OriginOf(0) - ai->physicsObj.OriginOf(0)).Length() : 0.0f;
    p.moveDestToEnemy = (ai->move.moveDest - ai->enemy.lastKnownPosition).Length();
    p.enemyMeleeThreat = ai->EnemyMeleeThreat();
    p.disableCover = ai_disableCover.BoolValue();
    p.playerPushAlways = ai_playerPushAlways.BoolValue();
    p.stationaryTest = g_perfTest_aiStationary.BoolValue();
    return p;
}

bool PlainSeenWithin(const PlainAI& p, int now, int ms) {
    return p.seenDirectly && p.lastVisibleTime != 0 && now - p.lastVisibleTime < ms;
}

int PlainFilter(const PlainAI& p, int now) {
    int k = p.available;
    if (p.hasEnemy || p.aware) k &= ~Bit(AITACTICAL_PASSIVE);
    if (p.staticMove) return k & (Bit(AITACTICAL_NONE) | Bit(AITACTICAL_TURRET) | Bit(AITACTICAL_PASSIVE));
    if (p.scripted) {
        k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
    } else if (p.pushedByPlayer) {
        if (p.current == AITACTICAL_MOVE_PLAYERPUSH) return Bit(AITACTICAL_MOVE_PLAYERPUSH);
        if (!p.playerPushAlways) {
            if (!p.hasLeader || (p.moving && !p.goalIsLeader)) k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
        } else {
            const int busy = Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_MOVE_FOLLOW) | Bit(AITACTICAL_MOVE_TETHER) | COVER_BITS |
                             Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE);
            if ((busy & Bit(p.current)) == 0 && !p.hasLeader) k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
        }
    } else {
        if (p.current == AITACTICAL_MOVE_PLAYERPUSH) return Bit(AITACTICAL_NONE);
        k &= ~Bit(AITACTICAL_MOVE_PLAYERPUSH);
    }
    if (p.tethered) {
        k &= ~(Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_MOVE_FOLLOW) | Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) |
               Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH) | Bit(AITACTICAL_HIDE));
    } else {
        k &= ~Bit(AITACTICAL_MOVE_TETHER);
        if (!p.hasLeader) {
            k &= ~Bit(AITACTICAL_MOVE_FOLLOW);
        } else if (!p.hasEnemy) {
            k &= ~COVER_BITS;
        } else if (p.enemyVisible && p.enemyRange < 2.0f * p.followFar) {
            k &= ~Bit(AITACTICAL_MOVE_FOLLOW);
        }
    }
    if (p.hasEnemy) {
        k &= ~(Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH));
        if (PlainSeenWithin(p, now, p.maxLostVisTime / 2)) k &= ~(Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE));
    } else {
        k &= ~(Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) |
               Bit(AITACTICAL_COVER_RETREAT) | Bit(AITACTICAL_COVER_AMBUSH) | Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE));
        if (!p.aware) k &= ~Bit(AITACTICAL_COVER);
    }
    if (p.disableCover) k &= ~COVER_BITS;
    if (p.enemyMeleeThreat) {
        k &= ~(Bit(AITACTICAL_COVER_FLANK) | Bit(AITACTICAL_COVER_ADVANCE) | Bit(AITACTICAL_COVER_RETREAT) |
               Bit(AITACTICAL_COVER_AMBUSH) | Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE));
    }
    return k;
}

// 2 keeps the kind, 1 passes it over, 0 asks for a set-up, which fails for every kind here but
// the three standing ones (no cover sensor, no goal search, no tether).
int PlainVerdict(const PlainAI& p, int kind, int now) {
    if (kind == AITACTICAL_NONE || kind == AITACTICAL_TURRET || kind == AITACTICAL_PASSIVE) return p.moving ? 0 : 2;
    if (p.excluded) return 0;
    switch (kind) {
        case AITACTICAL_MELEE:
            return p.moving && p.command == MOVE_TO_ENEMY && p.goalIsEnemy ? 2 : 0;
        case AITACTICAL_MOVE_FOLLOW:
            if (p.moving) return p.command == MOVE_TO_ENTITY && p.goalIsLeader ? 2 : 0;
            return p.hasLeader && p.leaderDistance < p.followFar ? 1 : 0;
        case AITACTICAL_MOVE_TETHER:
            return p.moving ? 2 : 1;
        case AITACTICAL_COVER:
        case AITACTICAL_COVER_FLANK:
        case AITACTICAL_COVER_ADVANCE:
        case AITACTICAL_COVER_RETREAT:
        case AITACTICAL_COVER_AMBUSH:
            if (p.updateTime == 0 || (p.hasEnemy && !PlainSeenWithin(p, now, p.maxLostVisTime)) || !p.atCover) return 0;
            return p.coverValidTime != 0 && now - p.coverValidTime < p.maxInvalidCoverTime ? 2 : 0;
        case AITACTICAL_RANGED: {
            if (p.updateTime == 0 || !p.hasEnemy || !PlainSeenWithin(p, now, p.maxLostVisTime)) return 0;
            if (p.moving) return p.moveDestToEnemy <= p.attackFar ? 2 : 0;
            const bool inRange = p.enemyRange >= p.attackNear && p.enemyRange <= p.attackFar;
            return inRange && now - p.lastVisibleTime <= 2000 ? 2 : 0;
        }
        default:
            return 0;
    }
}

// The kind the plain selection keeps or enters.
int PlainSelect(const PlainAI& p, int now) {
    if (p.stationaryTest) return p.current;
    int mask = PlainFilter(p, now);
    for (;;) {
        int kind = AITACTICAL_TURRET;
        for (int candidate : ORDER) {
            if ((mask & Bit(candidate)) != 0) {
                kind = candidate;
                break;
            }
        }
        mask &= ~Bit(kind);
        const int verdict = PlainVerdict(p, kind, now);
        if (verdict == 2) return kind;
        if (verdict == 1) continue;
        if (kind == AITACTICAL_NONE || kind == AITACTICAL_TURRET || kind == AITACTICAL_PASSIVE) return kind;
    }
}

// Half rangers holding their ranged kind at an enemy in view and in range, half followers walking
// to their leader: every re-evaluation keeps the kind, so each pass is the same work.
void BM_AITacticalSelect32BesidePlainLoop(benchmark::State& state) {
    AIStateWorld world;
    const std::vector<hxAI*> rangers = world.Place(TACTICAL_AIS / 2, "ranger_", 0);
    const std::vector<hxAI*> targets = world.Place(TACTICAL_AIS / 2, "target_", 1);
    const std::vector<hxAI*> followers = world.Place(TACTICAL_AIS / 2, "follower_", 0);
    if (rangers.size() + followers.size() != TACTICAL_AIS || targets.size() != TACTICAL_AIS / 2) {
        return state.SkipWithError("the AIs did not spawn");
    }
    const int now = gameLocal.gameTime;
    for (size_t i = 0; i < rangers.size(); i++) {
        hxAI* ai = rangers[i];
        ai->enemy.ent.Set(targets[i]);
        ai->enemy.fl.visible = true;
        ai->enemy.lastVisibleTime = now;
        ai->combat.fl.seenEnemyDirectly = true;
        ai->enemy.range = 0.5f * (ai->combat.attackRange[0] + ai->combat.attackRange[1]);
        // The arena's test model has no ranged attack of its own: the kind is offered by hand.
        ai->combat.tacticalMaskAvailable |= Bit(AITACTICAL_RANGED);
        ai->combat.tacticalCurrent = AITACTICAL_RANGED;
        ai->combat.tacticalUpdateTime = now - 100;
        ai->move.fl.moving = false;
    }
    for (size_t i = 0; i < followers.size(); i++) {
        hxAI* ai = followers[i];
        ai->leader.Set(rangers[i]);
        ai->move.goalEntity.Set(rangers[i]);
        ai->move.command = MOVE_TO_ENTITY;
        ai->move.fl.moving = true;
        ai->combat.tacticalCurrent = AITACTICAL_MOVE_FOLLOW;
        ai->combat.tacticalUpdateTime = now - 100;
    }
    std::vector<hxAI*> ais = rangers;
    ais.insert(ais.end(), followers.begin(), followers.end());
    std::vector<PlainAI> plain;
    for (hxAI* ai : ais) plain.push_back(Plain(ai));

    double ourTime = 0.0;
    double plainTime = 0.0;
    int differing = 0;
    std::array<int, TACTICAL_AIS> plainKinds{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (hxAI* ai : ais) {
            ai->combat.tacticalMaskUpdate = ai->FilterTacticalFlags(ai->combat.tacticalMaskAvailable);
            benchmark::DoNotOptimize(ai->SelectTactical());
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < plain.size(); i++) plainKinds[i] = PlainSelect(plain[i], now);
        benchmark::DoNotOptimize(plainKinds.data());
        const auto t2 = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(t1 - t0).count();
        plainTime += std::chrono::duration<double>(t2 - t1).count();
    }
    for (size_t i = 0; i < ais.size(); i++) differing += ais[i]->combat.tacticalCurrent != plainKinds[i];
    differing += rangers[0]->combat.tacticalCurrent != AITACTICAL_RANGED;
    differing += followers[0]->combat.tacticalCurrent != AITACTICAL_MOVE_FOLLOW;
    if (differing != 0) return state.SkipWithError("the plain loop chose otherwise than the selection");
    state.counters["select_ns_per_ai"] = 1e9 * ourTime / double(std::max<int64_t>(state.iterations(), 1) * TACTICAL_AIS);
    state.counters["plain_ns_per_ai"] = 1e9 * plainTime / double(std::max<int64_t>(state.iterations(), 1) * TACTICAL_AIS);
    // The selection over the plain loop: at most 2 is the aim.
    state.counters["time_ratio"] = ourTime / plainTime;
}
BENCHMARK(BM_AITacticalSelect32BesidePlainLoop);

}  // namespace
