// Damage over time: a hit whose definition lasts ("dot_duration", "dot_interval") ticks again
// through the actor's "damageOverTime" event until its end time, for ever at -1, and a tick never
// starts a second chain; the actor's own effect event reposts itself the same way.
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>
#include <vector>

namespace {

// What one call of the damage entry saw.
struct DamageCall {
    bool inTick;
    std::string defName;
    hxVec3 direction;
    float scale;
    int location;
    hxEntity* inflictor;
    hxEntity* attacker;
};

std::vector<DamageCall> damageCalls;

// An actor that only writes down the damage it is dealt.
class DamageRecordingActor : public hxActor {
    HX_CLASS_PROTOTYPE(DamageRecordingActor)

public:
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override {
        damageCalls.push_back({damageOverTimeTick, damageDefName != nullptr ? damageDefName : "", direction,
                               damageScale, location, inflictor, attacker});
    }
};

}  // namespace

HX_CLASS_DECLARATION(hxActor, DamageRecordingActor)

namespace {

class ActorDamageOverTimeTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.gameType = 1;
        damageCalls.clear();
    }
    void TearDown() override {
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    static const hxEventDef* Event(const char* name) {
        const hxEventDef* event = hxEventDef::FindEvent(name);
        EXPECT_NE(event, nullptr) << name;
        return event;
    }
    // Game time forward in steps, serving the events due at each.
    static void Advance(int msec, int step = 100) {
        for (int t = 0; t < msec; t += step) {
            gameLocal.gameTime += step;
            hxEvent::ServiceEvents();
        }
    }
    hxPlayer* Victim() {
        hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f), 0);
        if (player == nullptr) return nullptr;
        // Whatever the spawn itself queued goes first, so the queue holds only what damage posts.
        hxEvent::ServiceEvents();
        player->health = 100;
        player->inventory.armor = 0;
        return player;
    }
};

TEST_F(ActorDamageOverTimeTest, AHitThatLastsTicksUntilItsEndTimeOrForEver) {
    const struct {
        const char* duration;
        const char* interval;
        int watchMsec;
        int ticks;          // further hits after the first within the watch
        bool stillPosted;   // a tick is still due at the end of the watch
    } cases[] = {
        {"2", "0.5", 5000, 4, false},
        {"-1", "0.5", 5000, 10, true},
        {"-1", "1", 8000, 8, true},
        {"1", "0.25", 3000, 4, false},
        // Ends before its first interval: no tick at all.
        {"0.4", "0.5", 3000, 0, false},
        {"0", "0.5", 3000, 0, false},
        // An interval of 0 ticks once, at once, rather than for ever within one frame.
        {"2", "0", 3000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.duration) + " every " + c.interval);
        decls.DefineEntity("damage_dot", {{"damage", "1"}, {"dot_duration", c.duration}, {"dot_interval", c.interval}});
        hxPlayer* victim = Victim();
        ASSERT_NE(victim, nullptr);
        const hxEventDef* tick = Event("damageOverTime");
        const int queued = hxEvent::NumQueued();
        victim->ReceiveDamage(victim, victim, hxVec3(1.0f, 0.0f, 0.0f), "damage_dot", 1.0f, -1);
        EXPECT_EQ(victim->health, 99);
        int mostQueued = hxEvent::NumQueued();
        // Steps that divide every interval: a tick is served at its own time.
        for (int t = 0; t < c.watchMsec; t += 50) {
            Advance(50, 50);
            mostQueued = std::max(mostQueued, hxEvent::NumQueued());
        }
        EXPECT_EQ(victim->health, 99 - c.ticks);
        EXPECT_EQ(victim->EventIsPosted(tick), c.stillPosted);
        // One chain at a time: the ticks' own damage never posts another.
        EXPECT_LE(mostQueued, queued + 1);
        EXPECT_FALSE(victim->damageOverTimeTick);
        hxEvent::CancelEvents(victim);
        delete victim;
    }
}

TEST_F(ActorDamageOverTimeTest, ATickDealsTheSameDamageAgainInsideTheTickFlag) {
    // A tick of a definition no longer known does nothing: this one is known.
    decls.DefineEntity("damage_burning", {{"damage", "1"}});
    DamageRecordingActor* actor = Spawn<DamageRecordingActor>();
    ASSERT_NE(actor, nullptr);
    hxPlayer* attacker = Victim();
    ASSERT_NE(attacker, nullptr);
    const hxEventDef* tick = Event("damageOverTime");
    const hxVec3 direction(0.0f, 3.0f, 0.0f);
    const int end = gameLocal.gameTime + 1000;
    ASSERT_TRUE(actor->ProcessEvent(tick, end, 500, attacker, attacker, &direction, "damage_burning", 0.5f, 7));
    ASSERT_EQ(damageCalls.size(), 1u);
    EXPECT_TRUE(damageCalls[0].inTick);
    EXPECT_EQ(damageCalls[0].defName, "damage_burning");
    EXPECT_EQ(damageCalls[0].direction, direction);
    EXPECT_FLOAT_EQ(damageCalls[0].scale, 0.5f);
    EXPECT_EQ(damageCalls[0].location, 7);
    EXPECT_EQ(damageCalls[0].inflictor, attacker);
    EXPECT_EQ(damageCalls[0].attacker, attacker);
    EXPECT_FALSE(actor->damageOverTimeTick);
    EXPECT_TRUE(actor->EventIsPosted(tick));

    // The reposted ticks carry the same arguments; a gone attacker arrives as none.
    Advance(500);
    ASSERT_EQ(damageCalls.size(), 2u);
    EXPECT_EQ(damageCalls[1].defName, "damage_burning");
    EXPECT_EQ(damageCalls[1].direction, direction);
    EXPECT_EQ(damageCalls[1].location, 7);
    EXPECT_EQ(damageCalls[1].attacker, attacker);
    delete attacker;
    Advance(500);
    ASSERT_EQ(damageCalls.size(), 3u);
    EXPECT_EQ(damageCalls[2].attacker, nullptr);
    EXPECT_EQ(damageCalls[2].inflictor, nullptr);
    // The end time is reached: no more.
    EXPECT_FALSE(actor->EventIsPosted(tick));
    Advance(2000);
    EXPECT_EQ(damageCalls.size(), 3u);
}

TEST_F(ActorDamageOverTimeTest, TheActorsEffectRepostsUntilItsEndTime) {
    decls.DefineEntity("damage_dot_fx", {{"fx_dot", "effects/dot"}});
    DamageRecordingActor* actor = Spawn<DamageRecordingActor>();
    ASSERT_NE(actor, nullptr);
    const hxEventDef* effect = Event("damageOverTimeEffect");
    const struct {
        const char* def;
        int endOffset;   // -1 for ever
        int interval;
        int posts;       // 1000 ms frames after which it is still posted (at most 5)
    } cases[] = {
        {"damage_dot_fx", -1, 1000, 5},
        {"damage_dot_fx", 2500, 1000, 2},
        {"damage_dot_fx", 500, 1000, 0},
        {"damage_dot_fx", -1, 0, 0},
        {"no_such_damage", -1, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.def) + " " + std::to_string(c.endOffset) + "/" + std::to_string(c.interval));
        hxEvent::CancelEvents(actor);
        const int end = c.endOffset == -1 ? -1 : gameLocal.gameTime + c.endOffset;
        ASSERT_TRUE(actor->ProcessEvent(effect, end, c.interval, c.def));
        int posted = 0;
        for (int frame = 0; frame < 5 && actor->EventIsPosted(effect); frame++) {
            posted++;
            Advance(1000, 1000);
        }
        EXPECT_EQ(posted, c.posts);
    }
    hxEvent::CancelEvents(actor);
    EXPECT_TRUE(damageCalls.empty());
}

}  // namespace
