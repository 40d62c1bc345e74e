// A frame of 32 tactical soldiers fighting over the arena's navigation areas, beside the same
// frame with their think and move turned off (aim: the AI share at most three times the rest of
// the frame, and under 1 ms). Health is held so the fight never ends while it is timed.
// With think and move off the bodies stand at rest, and each still takes the physics step that
// the move gives a standing soldier: its joint controllers (where the head looks) run and keep
// its animation going, so the rest of the frame is the frame's own and not a frozen one.
#include "matchmod/game/GameLocal.h"
#include "tests/matchmod/ai/ArenaFightFixture.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

constexpr int PER_TEAM = 16;
constexpr int WARM_UP_MS = 3000;
// Frames of the fight that the digest follows after its warm-up.
constexpr int DIGEST_FRAMES = 600;

// FNV-1a over each soldier's position, yaw, health, clip, posture and torso state after every
// frame: a change of the fight's course shows. The JSON output keeps every digit.
struct FightDigest {
    uint32_t hash = 2166136261u;
    void Word(uint32_t bits) {
        for (int k = 0; k < 4; k++) hash = (hash ^ ((bits >> (8 * k)) & 0xffu)) * 16777619u;
    }
    void Float(float value) { Word(std::bit_cast<uint32_t>(value)); }
    void Text(const char* text) {
        for (; *text != '\0'; text++) hash = (hash ^ static_cast<uint8_t>(*text)) * 16777619u;
    }
    void Soldier(const wzAITactical& ai) {
        const hxVec3 origin = ai.physicsObj.OriginOf(0);
        Float(origin.x);
        Float(origin.y);
        Float(origin.z);
        Float(ai.move.yaw_current);
        Word(static_cast<uint32_t>(ai.health));
        Word(static_cast<uint32_t>(ai.ammo));
        Word(static_cast<uint32_t>(ai.postureCurrent));
        const wzStateEntry* torso = ai.animChannels.torso.thread.FirstState();
        Text(torso != nullptr && torso->state != nullptr ? torso->state->name : "-");
    }
};

class ArenaFightWorld : public ArenaFightFixture {
public:
    ArenaFightWorld() { SetUp(); }
    ~ArenaFightWorld() override { TearDown(); }
    void TestBody() override {}

    // Four by four of each team: team 0 in room A, team 1 on room B's floor.
    std::vector<hxEntityHandle> Crowd() {
        Restart();
        std::vector<hxEntityHandle> crowd;
        for (int team = 0; team < 2; team++) {
            for (int i = 0; i < PER_TEAM; i++) {
                const float x = team == 0 ? -460.0f + 48.0f * static_cast<float>(i % 4) : 100.0f + 40.0f * static_cast<float>(i % 4);
                const hxVec3 at(x, -180.0f + 120.0f * static_cast<float>(i / 4), 0.0f);
                const hxStr name = hxStr(team == 0 ? "red_" : "blue_") + hxStr(i);
                crowd.emplace_back(Soldier(name.Text(), team, at));
            }
        }
        return crowd;
    }
    static void Frame(const std::vector<hxEntityHandle>& crowd, bool think = true) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MS;
        aiRegistry.RunFrame();
        for (const hxEntityHandle& handle : crowd) {
            if (wzAITactical* ai = At(handle)) {
                ai->health = 60;
                // A thinking soldier's move ends in this step; one that does not think would skip it.
                if (!think) ai->RunPhysicsStep();
                ai->FrameUpdate();
            }
        }
        hxEvent::ServiceEvents();
    }
    using ArenaFightFixture::At;
    using ArenaFightFixture::FRAME_MS;
};

// The digest of a fixed run from a fresh crowd, which the timed loop's varying length cannot give.
uint32_t DigestFight(ArenaFightWorld& world) {
    const std::vector<hxEntityHandle> crowd = world.Crowd();
    FightDigest digest;
    for (int ms = 0; ms < WARM_UP_MS; ms += ArenaFightWorld::FRAME_MS) ArenaFightWorld::Frame(crowd);
    for (int frame = 0; frame < DIGEST_FRAMES; frame++) {
        ArenaFightWorld::Frame(crowd);
        for (const hxEntityHandle& handle : crowd) {
            if (const wzAITactical* ai = ArenaFightWorld::At(handle)) digest.Soldier(*ai);
        }
    }
    return digest.hash;
}

void FightFrame(benchmark::State& state, bool think) {
    ArenaFightWorld world;
    const uint32_t digest = think ? DigestFight(world) : 0;
    const std::vector<hxEntityHandle> crowd = world.Crowd();
    for (const hxEntityHandle& handle : crowd) {
        if (ArenaFightWorld::At(handle) == nullptr) return state.SkipWithError("the soldiers did not spawn");
    }
    for (int ms = 0; ms < WARM_UP_MS; ms += ArenaFightWorld::FRAME_MS) ArenaFightWorld::Frame(crowd);
    if (!think) {
        for (const hxEntityHandle& handle : crowd) {
            if (wzAITactical* ai = ArenaFightWorld::At(handle)) {
                ai->physicsObj.SettleToRest();
                ai->thinkFlags &= ~TH_THINK;
            }
        }
    }
    for (auto _ : state) ArenaFightWorld::Frame(crowd, think);
    int fired = 0;
    for (const hxEntityHandle& handle : crowd) {
        const wzAITactical* ai = ArenaFightWorld::At(handle);
        fired += ai != nullptr && ai->ammo < 3;
    }
    state.counters["fired"] = fired;
    if (think) state.counters["fight_digest"] = double(digest);
}

void FightFrame32(benchmark::State& state) { FightFrame(state, true); }
void FightFrame32_NoThink(benchmark::State& state) { FightFrame(state, false); }

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_ArenaFight32Frame", FightFrame32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ArenaFight32Frame_NoThink", FightFrame32_NoThink)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
