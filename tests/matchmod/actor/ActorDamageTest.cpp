// The actor's damage: zone scales, team scaling, the clamp and the gib line at death, the pain
// anim's fallbacks, damage over time on the event queue, and the joint crawl effect's repeats.
#include "matchmod/mapents/Item.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// An actor that notes whether its kill was a gibbing one.
class KillNotingActor : public hxActor {
    HX_CLASS_PROTOTYPE(KillNotingActor)

public:
    // The base class is not called, so a kill has no further effect here. The flag is copied at
    // this moment because the actor must decide on gibbing before it reports the kill; reading it
    // after the damage call would not show that order.
    void OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) override {
        kills++;
        gibbedAtKill = gibbed;
    }
    int kills = 0;
    bool gibbedAtKill = false;
};

// An actor that keeps the wounds projected onto it, then projects them as any actor does.
class WoundedActor : public hxActor {
    HX_CLASS_PROTOTYPE(WoundedActor)

public:
    // The base call has to stay: it is what carries the wound on to the bound parts.
    void ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size, const char* material) override {
        wounds.push_back(material);
        hxActor::ProjectDecalOnModel(point, direction, size, material);
    }
    std::vector<std::string> wounds;
};

// A part that keeps the wounds projected onto it.
class WoundedPart : public hxStaticEntity {
    HX_CLASS_PROTOTYPE(WoundedPart)

public:
    // Only notes the wound and passes nothing on, so a part's count comes solely from calls made
    // on that part.
    void ProjectDecalOnModel(const hxVec3&, const hxVec3&, float, const char* material) override {
        wounds.push_back(material);
    }
    std::vector<std::string> wounds;
};

}  // namespace

HX_CLASS_DECLARATION(hxActor, KillNotingActor)
HX_CLASS_DECLARATION(hxActor, WoundedActor)
HX_CLASS_DECLARATION(hxStaticEntity, WoundedPart)

namespace {

// Joint numbers as a hit reports them. They must stay the numbers of the joints "spine" and "leg"
// in the fixture's skeleton, which Victim puts into the zones "chest" and "legs".
constexpr int SPINE = 2;
constexpr int LEG = 5;

// Sets up the damage definitions the tests share, a victim with two damage zones, and a clock that
// serves the event queue. Most tests deal one hit through ReceiveDamage and then check health,
// flags or the events it posted.
class ActorDamageTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.gameTime = 1000;
        // This is also the step of Advance. The delays used here, 100, 200 and 1000 ms, are
        // multiples of it, so an event is served at its own time and not a frame late.
        gameLocal.frameMsec = 100;
        decls.DefineEntity("damage_ten", {{"damage", "10"}});
        decls.DefineEntity("damage_free", {{"damage", "10"}, {"teamScale", "0"}});
        decls.DefineEntity("damage_bullet", {{"damage", "1"}, {"pain", "bullet"}});
        decls.DefineEntity("damage_fire", {{"damage", "1"}, {"pain", "fire"}});
        // A base damage of 1 makes the scale passed to ReceiveDamage equal to the damage dealt.
        decls.DefineEntity("damage_gib", {{"damage", "1"}, {"gib", "1"}});
        decls.DefineEntity("damage_dot_forever", {{"damage", "1"}, {"dot_duration", "-1"}, {"dot_interval", "1"}});
        decls.DefineEntity("damage_dot_two", {{"damage", "1"}, {"dot_duration", "2"}, {"dot_interval", "1"}});
        // For ever at an interval of 0: unless the actor stops it, this chain would keep coming
        // due within a single frame.
        decls.DefineEntity("damage_dot_storm", {{"damage", "1"}, {"dot_duration", "-1"}, {"dot_interval", "0"}});
    }
    // T must be an actor class, since the flag and the health are set on it. They are set after
    // the spawn so that the tests start from known values whatever the spawn arguments gave.
    template <typename T = hxActor>
    T* Victim(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // Zone and scale belong together by the name after the space in their keys. They go into
        // the spawn arguments before SpawnActor, because the actor takes its zones from there when
        // it spawns.
        gameLocal.spawnArgs.Set("damage_zone chest", "spine");
        gameLocal.spawnArgs.Set("damage_scale chest", "1.5");
        gameLocal.spawnArgs.Set("damage_zone legs", "leg");
        gameLocal.spawnArgs.Set("damage_scale legs", "0.5");
        T* actor = SpawnActor<T>(pairs);
        if (actor != nullptr) {
            actor->SetFlag(EF_TAKEDAMAGE, true);
            actor->health = 100;
        }
        return actor;
    }
    // Time moves before the events are served, so an event due exactly at the end is included. A
    // span that is no multiple of the frame is rounded up: 250 ms would take three steps.
    static void Advance(int ms) {
        for (int t = 0; t < ms; t += gameLocal.frameMsec) {
            gameLocal.gameTime += gameLocal.frameMsec;
            hxEvent::ServiceEvents();
        }
    }
};

TEST_F(ActorDamageTest, ZonesScaleByTheCeilingAndOtherJointsDoNot) {
    hxActor* actor = Victim();
    ASSERT_NE(actor, nullptr);
    // 10 * 1.5 is 15, and 3 * 0.5 = 1.5 is rounded up to 2. The locations -1, 1 and 99 belong to
    // no zone: the damage stays at 10 and the zone name is an empty string, not null.
    const struct {
        int damage, location, expected;
        const char* zone;
    } cases[] = {{10, SPINE, 15, "chest"}, {3, LEG, 2, "legs"}, {10, -1, 10, ""}, {10, 1, 10, ""}, {10, 99, 10, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(actor->ScaleByDamageZone(c.damage, c.location), c.expected) << c.location;
        EXPECT_STREQ(actor->DamageZoneName(c.location), c.zone) << c.location;
    }
}

TEST_F(ActorDamageTest, ATeamMatesHitIsScaledDown) {
    hxActor* victim = Victim();
    hxActor* mate = SpawnActor({{"name", "mate"}});
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(mate, nullptr);
    // The victim is on team 0. A definition without "teamScale" deals a team mate half, so 10
    // takes 5; a "teamScale" of 0 takes nothing; from team 1 the full 10 lands.
    const struct {
        const char* def;
        int team;
        int health;
    } cases[] = {{"damage_ten", 0, 95}, {"damage_free", 0, 100}, {"damage_ten", 1, 90}};
    for (const auto& c : cases) {
        victim->health = 100;
        mate->team = c.team;
        victim->ReceiveDamage(mate, mate, hxVec3(1, 0, 0), c.def, 1.0f, -1);
        EXPECT_EQ(victim->health, c.health) << c.def << c.team;
    }
}

TEST_F(ActorDamageTest, DeathClampsHealthAndGibsOnlyBelowMinusTwenty) {
    // From 100 health, 121 damage leaves -21 and gibs, while 120 leaves exactly -20 and does not.
    // 1600 would leave -1500 and is held at -999.
    const struct {
        float scale;
        int health;
        bool gibs;
    } cases[] = {{121.0f, -21, true}, {120.0f, -20, false}, {1600.0f, -999, true}};
    for (const auto& c : cases) {
        // Gibbing is asked for on both sides: by this key on the actor and by the same key in the
        // damage definition.
        auto* actor = Victim<KillNotingActor>({{"gib", "1"}});
        ASSERT_NE(actor, nullptr);
        actor->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_gib", c.scale, -1);
        EXPECT_EQ(actor->health, c.health) << c.scale;
        EXPECT_EQ(actor->kills, 1);
        EXPECT_EQ(actor->gibbedAtKill, c.gibs) << c.scale;
        delete actor;
    }
}

TEST_F(ActorDamageTest, AGibbingDeathGibsTheFigureDropsFlaggedAttachmentsAndRemovesTheBody) {
    // The "remove" key is the flag that makes the attachment go with the body.
    decls.DefineEntity("prop_hat", {{"spawnclass", "hxStaticEntity"}, {"joint", "head"}, {"remove", "1"}});
    // A gib moves this time 200 ms ahead of the clock, so it is put back to 0 to keep an earlier
    // gib from holding this one off.
    gameLocal.nextGibTime = 0;
    hxActor* actor = Victim({{"gib", "1"}, {"def_attach", "prop_hat"}});
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->attachments.size(), 1u);
    // Both entities are gone by the end of the test. A handle then gives null, where a plain
    // pointer would be left dangling.
    const hxEntityHandle body(actor);
    const hxEntityHandle hat(actor->attachments[0].ent.GetEntity());
    ASSERT_NE(hat.GetEntity(), nullptr);
    actor->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_gib", 121.0f, -1);
    EXPECT_TRUE(actor->gibbed);
    EXPECT_EQ(gameLocal.nextGibTime, gameLocal.gameTime + 200);
    Advance(200);
    EXPECT_EQ(body.GetEntity(), nullptr);
    EXPECT_EQ(hat.GetEntity(), nullptr);
}

TEST_F(ActorDamageTest, AHurtActorSettlesItsLoadedFigureAndWakesItsPhysics) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        hxActor* actor = Victim({{"origin", "0 0 100"}});
        ASSERT_NE(actor, nullptr);
        hxAF* figure = actor->GetAF();
        if (loaded) {
            figure->AddBodyOnJoint(BoxBody("torso"), 0);
            ASSERT_TRUE(figure->LoadAssembled(actor, "ragdoll"));
            // The figure is woken on purpose and checked to be awake, or finding it at rest after
            // the hit would prove nothing.
            figure->GetPhysics()->WakeUp();
            ASSERT_FALSE(figure->GetPhysics()->IsResting());
        }
        // Physics thinking is switched off first, so the flag can only come back through the hit.
        // It does so only when a figure is loaded.
        actor->DisableThinking(TH_PHYSICS);
        actor->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_ten", 1.0f, -1);
        ASSERT_EQ(actor->health, 90);
        EXPECT_EQ((actor->thinkFlags & TH_PHYSICS) != 0, loaded);
        if (loaded) {
            EXPECT_TRUE(figure->GetPhysics()->IsResting());
        }
        delete actor;
    }
}

TEST_F(ActorDamageTest, ThePainAnimFallsBackFromKindAndZoneToPain) {
    hxActor* actor = Victim();
    ASSERT_NE(actor, nullptr);
    actor->painDisabled = false;
    // The names are tried from the most specific down. A bullet in the leg finds no
    // "pain_bullet_legs" and takes "pain_bullet"; fire in the chest has no anim of its own kind
    // and takes "pain_chest"; with neither kind nor zone to match, "pain" is left.
    const struct {
        const char* def;
        int location;
        const char* anim;
    } cases[] = {{"damage_bullet", SPINE, "pain_bullet_chest"},
                 {"damage_bullet", LEG, "pain_bullet"},
                 {"damage_fire", SPINE, "pain_chest"},
                 {"damage_fire", LEG, "pain"},
                 {"damage_fire", -1, "pain"}};
    for (const auto& c : cases) {
        // The clock stands still through these hits, so each one must choose its anim anew,
        // however soon it follows the last.
        actor->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), c.def, 1.0f, c.location);
        EXPECT_STREQ(actor->painAnim.Text(), c.anim) << c.def << c.location;
    }
    // Pain disabled: the anim is not chosen again.
    actor->painDisabled = true;
    // A marker no hit would choose, so any new choice would show.
    actor->painAnim = "none";
    actor->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, SPINE);
    EXPECT_STREQ(actor->painAnim.Text(), "none");
}

TEST_F(ActorDamageTest, DamageOverTimeTicksOnTheEventQueue) {
    // The endless one loses 1 at the hit and 1 at each second: 4 after three seconds, 7 after six.
    // The two-second one ticks at 1 and at 2 seconds, its end time included, then stays at 3.
    const struct {
        const char* def;
        int after3s;   // health lost by then: the hit and its ticks
        int after6s;
    } cases[] = {{"damage_dot_forever", 4, 7}, {"damage_dot_two", 3, 3}, {"damage_dot_storm", 2, 2}};
    // An interval of 0 ticks once rather than for ever within a frame.
    for (const auto& c : cases) {
        hxActor* actor = Victim();
        ASSERT_NE(actor, nullptr);
        actor->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), c.def, 1.0f, -1);
        Advance(3000);
        EXPECT_EQ(100 - actor->health, c.after3s) << c.def;
        Advance(3000);
        EXPECT_EQ(100 - actor->health, c.after6s) << c.def;
        delete actor;
    }
}

TEST_F(ActorDamageTest, ATickOfADefinitionNoLongerKnownDoesNothing) {
    hxActor* actor = Victim();
    ASSERT_NE(actor, nullptr);
    hxEntity* world = gameLocal.world;
    const hxVec3 along(1, 0, 0);
    // The event is called directly with an end of -1, so nothing but the unknown definition can
    // stop the chain: no damage is dealt and no further tick is posted.
    actor->DamageOverTimeEvent(-1, 1000, world, world, &along, "damage_gone", 1.0f, -1);
    EXPECT_EQ(actor->health, 100);
    EXPECT_FALSE(hxEvent::EventIsPosted(actor, hxEventDef::FindEvent("damageOverTime")));
}

TEST_F(ActorDamageTest, TheJointCrawlEffectRepeatsEveryTenthOfASecond) {
    hxActor* actor = Victim();
    ASSERT_NE(actor, nullptr);
    const hxEventDef* crawl = hxEventDef::FindEvent("jointCrawlEffect");
    ASSERT_NE(crawl, nullptr);
    // The counts fit a tenth coming off at each play, with less than a tenth left posting nothing
    // more: 0.35 leaves 0.25, 0.15 and 0.05, three plays in all, while 0.15 leaves 0.05 at once.
    // Even 0.05 plays one time.
    const struct {
        float seconds;
        int plays;
    } cases[] = {{0.35f, 3}, {0.15f, 1}, {0.05f, 1}};
    for (const auto& c : cases) {
        // Starts at 1 because the direct call is itself the first play. The limit of 10 in the
        // loop ends the test if the effect never stops reposting.
        int plays = 1;
        actor->Event_JointCrawlEffect("fx_crawl", c.seconds);
        while (hxEvent::EventIsPosted(actor, crawl) && plays < 10) {
            Advance(100);
            plays++;
        }
        EXPECT_EQ(plays, c.plays) << c.seconds;
    }
}

}  // namespace

TEST_F(ActorDamageTest, TheRagdollStartsLiftedAndScattersTheDeathDrops) {
    decls.DefineEntity("item_moveable", {{"spawnclass", "hxMoveableItem"}, {"inv_armor", "5"}});
    // Scans every spawned entity, not just what this actor dropped, so drops must not survive from
    // one pass to the next.
    auto dropsOf = [](const hxActor* actor) {
        std::vector<hxEntity*> drops;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (e != actor && e->IsType(hxMoveableItem::Type)) drops.push_back(e);
        }
        return drops;
    };
    for (bool gib : {false, true}) {
        SCOPED_TRACE(gib);
        hxActor* actor = Victim({{"origin", "0 0 100"}, {"def_dropDeathItem", "item_moveable"}});
        ASSERT_NE(actor, nullptr);
        // No figure loaded: no ragdoll, nothing dropped.
        EXPECT_FALSE(actor->StartRagdollPhysics());
        EXPECT_TRUE(dropsOf(actor).empty());

        hxAF* figure = actor->GetAF();
        figure->AddBodyOnJoint(BoxBody("torso"), 0);
        ASSERT_TRUE(figure->LoadAssembled(actor, "ragdoll"));
        // Set by hand without a kill; for the drops it decides between merely spinning and being
        // thrown as well.
        actor->gibbed = gib;
        // Both are taken before the start, because afterwards actor->physics is the figure's and
        // the lift can only be read from the physics object the actor had until then.
        const hxVec3 before = actor->physics->OriginOf(0);
        hxPhysics* walking = actor->physics;
        ASSERT_TRUE(actor->StartRagdollPhysics());
        EXPECT_TRUE(figure->IsActive());
        EXPECT_EQ(actor->physics, figure->GetPhysics());
        // Lifted 5 against gravity before the figure took over.
        EXPECT_NEAR(walking->OriginOf(0).z - before.z, 5.0f, 1e-3f);

        const std::vector<hxEntity*> drops = dropsOf(actor);
        ASSERT_EQ(drops.size(), 1u);
        const hxVec3 spin = drops[0]->physics->AngularVelocityOf(0);
        const hxVec3 throw_ = drops[0]->physics->LinearVelocityOf(0);
        // Always set spinning (the body's inertia shapes the rate it reports).
        EXPECT_NE(spin.x, 0.0f);
        EXPECT_NE(spin.y, 0.0f);
        EXPECT_NE(spin.z, 0.0f);
        if (!gib) {
            EXPECT_EQ(throw_, hxVec3(0, 0, 0));
        } else {
            // Thrown up and out, to the same sides it spins about.
            EXPECT_GT(throw_.x * spin.x, 0.0f);
            EXPECT_GT(throw_.y * spin.y, 0.0f);
            // The sideways speed is random in size and sign, so its absolute value is checked
            // against 50 to 250; the upward speed is always positive, from 100 to 400.
            EXPECT_GE(std::fabs(throw_.x), 50.0f);
            EXPECT_LE(std::fabs(throw_.x), 250.0f);
            EXPECT_GE(throw_.z, 100.0f);
            EXPECT_LE(throw_.z, 400.0f);
        }
        // Already running: true again, and nothing more drops.
        EXPECT_TRUE(actor->StartRagdollPhysics());
        EXPECT_EQ(dropsOf(actor).size(), 1u);
        // Left in place, these would be counted by dropsOf in the second pass.
        for (hxEntity* drop : drops) delete drop;
        delete actor;
    }
}

TEST_F(ActorDamageTest, OutsideMultiplayerATeamMateLeavesNoWound) {
    decls.DefineEntity("damage_bleed", {{"damage", "1"}, {"bleed", "1"}});
    auto* victim = SpawnActor<WoundedActor>({{"bleed", "1"}, {"mtr_wound", "wound_cut"}});
    hxActor* mate = SpawnActor({{"name", "mate"}});
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(mate, nullptr);
    hxTrace trace{};
    trace.endPosition = hxVec3(0, 0, 10);
    // The victim is on team 0. Outside multiplayer a hit from team 0 leaves no wound and one from
    // team 1 does; in multiplayer a shared team makes no difference.
    const struct {
        bool multiplayer;
        int mateTeam;
        size_t wounds;
    } cases[] = {{false, 0, 0}, {false, 1, 1}, {true, 0, 1}};
    for (const auto& c : cases) {
        victim->wounds.clear();
        gameLocal.isMultiplayer = c.multiplayer;
        mate->team = c.mateTeam;
        victim->ShowDamageEffect(trace, hxVec3(1, 0, 0), "damage_bleed", mate);
        EXPECT_EQ(victim->wounds.size(), c.wounds) << c.multiplayer << c.mateTeam;
    }
    // gameLocal outlives the test, so the flag is put back. It also brings back the rule that
    // spares team mates for the last check, where the source has no team at all.
    gameLocal.isMultiplayer = false;
    // A source that is no actor still wounds.
    victim->wounds.clear();
    victim->ShowDamageEffect(trace, hxVec3(1, 0, 0), "damage_bleed", Thing({{"name", "rock"}}));
    EXPECT_EQ(victim->wounds.size(), 1u);
}

TEST_F(ActorDamageTest, AWoundAlsoMarksTheDirectlyBoundPartsThatTakeDamageAndBleed) {
    auto* actor = SpawnActor<WoundedActor>();
    ASSERT_NE(actor, nullptr);
    // One row for each condition: "arm" meets them all, "armour" takes no damage, "pack" does not
    // bleed, and "hand" is bound to another part. "arm" must stay first, since "hand" is attached
    // to parts.front().
    const struct {
        const char* name;
        bool takesDamage;
        const char* bleed;
        bool onActor;
        size_t wounds;
    } cases[] = {{"arm", true, "1", true, 1},
                 {"armour", false, "1", true, 0},
                 {"pack", true, "0", true, 0},
                 {"hand", true, "1", false, 0}};
    std::vector<WoundedPart*> parts;
    for (const auto& c : cases) {
        auto* part = Spawn<WoundedPart>({{"name", c.name}, {"bleed", c.bleed}});
        ASSERT_NE(part, nullptr);
        part->SetFlag(EF_TAKEDAMAGE, c.takesDamage);
        // The last is bound to the first part, so it is on the actor's team but not bound to it.
        part->AttachTo(c.onActor ? static_cast<hxEntity*>(actor) : parts.front(), false);
        parts.push_back(part);
    }
    actor->ProjectDecalOnModel(hxVec3(0, 0, 10), hxVec3(1, 0, 0), 8.0f, "wound_cut");
    // The actor's own list holds the wound once: marking the parts must not project it onto the
    // actor again.
    EXPECT_EQ(actor->wounds, std::vector<std::string>{"wound_cut"});
    for (size_t i = 0; i < parts.size(); i++) {
        EXPECT_EQ(parts[i]->wounds.size(), cases[i].wounds) << cases[i].name;
    }
}
