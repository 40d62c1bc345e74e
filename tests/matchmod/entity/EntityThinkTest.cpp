// Thinking: the think flags and the active list, the bind team's physics step with its blocked
// member and its reached events, the actor's view turning with its master, and dormancy.
#include "matchmod/actor/Actor.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/physics/Physics_Actor.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>
#include <vector>

namespace {

// A physics that moves its body by `step` each simulation, reports the blocker and move ends it
// is given, and counts its simulations.
class StepPhysics : public hxPhysics_Actor {
public:
    bool Simulate(int stepMsec, int endTimeMsec) override {
        simulations++;
        lastStep = stepMsec;
        hxPhysics_Base::Simulate(stepMsec, endTimeMsec);
        ShiftBy(step, -1);
        return true;
    }
    hxEntity* BlockerEntity() const override { return blocker; }
    int LinearMoveEndTime() const override { return linearEnd; }
    int AngularMoveEndTime() const override { return angularEnd; }
    bool IsResting() const override { return resting; }
    void SetMasterDeltaYaw(float yaw) { masterDeltaYaw = yaw; }

    hxVec3 step{1.0f, 0.0f, 0.0f};
    hxEntity* blocker = nullptr;
    int linearEnd = 0;
    int angularEnd = 0;
    int simulations = 0;
    int lastStep = 0;
    bool resting = true;
};

// An actor moved by a step physics that notes the blocked and reached events it receives.
class StepMover : public hxActor {
    HX_CLASS_PROTOTYPE(StepMover)

public:
    void Spawn() {
        moverPhysics.SetOwnerEntity(this);
        InstallPhysics(&moverPhysics);
    }
    void Event_TeamBlocked(hxEntity* part, hxEntity* blocker) {
        events.push_back(std::string("teamblocked ") + part->NameText() + " " + blocker->NameText());
    }
    void Event_PartBlocked(hxEntity* blocker) { events.push_back(std::string("partblocked ") + blocker->NameText()); }
    void Event_ReachedPos() { events.push_back("reachedpos"); }
    void Event_ReachedAng() { events.push_back("reachedang"); }

    StepPhysics moverPhysics;
    std::vector<std::string> events;
};

HX_CLASS_DECLARATION_EVENTS(hxActor, StepMover)
HX_EVENT(EV_Teamblocked, StepMover::Event_TeamBlocked)
HX_EVENT(EV_Partblocked, StepMover::Event_PartBlocked)
HX_EVENT(EV_Reachedpos, StepMover::Event_ReachedPos)
HX_EVENT(EV_Reachedang, StepMover::Event_ReachedAng)
HX_END_CLASS

// An entity whose dormancy permission the test sets, counting its dormancy hooks.
class Sleeper : public hxEntity {
    HX_CLASS_PROTOTYPE(Sleeper)

public:
    void Spawn() {}
    bool DormancyAllowed() const override { return allowed; }
    void OnDormancyStart() override { starts++; }
    void OnDormancyEnd() override { ends++; }

    bool allowed = true;
    int starts = 0;
    int ends = 0;
};

HX_CLASS_DECLARATION(hxEntity, Sleeper)

class EntityThinkTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.isServer = true;
        gameLocal.previousTime = 1000;
        gameLocal.gameTime = 1016;
    }
    StepMover* Mover(const char* name, float x = 0.0f) {
        StepMover* mover = Spawn<StepMover>({{"name", name}});
        mover->PlaceAt(hxVec3(x, 0.0f, 0.0f));
        return mover;
    }
    static float X(const hxEntity* e) { return e->physics->OriginOf(0).x; }
};

TEST_F(EntityThinkTest, TheActiveListCountsWhatLeavesItAtTheFramesEnd) {
    hxEntity* e = Spawn<hxStaticEntity>();
    e->DisableThinking(TH_ALL);
    gameLocal.SweepInactiveEntities();
    ASSERT_FALSE(e->IsActive());
    ASSERT_EQ(gameLocal.numEntitiesToDeactivate, 0);

    e->EnableThinking(TH_THINK);
    EXPECT_TRUE(e->IsActive());
    e->DisableThinking(TH_THINK);
    EXPECT_TRUE(e->IsActive());   // it stays linked until the sweep
    EXPECT_EQ(gameLocal.numEntitiesToDeactivate, 1);
    // Enabled again in the same frame: the pending removal is taken back.
    e->EnableThinking(TH_UPDATEVISUALS);
    EXPECT_EQ(gameLocal.numEntitiesToDeactivate, 0);
    gameLocal.SweepInactiveEntities();
    EXPECT_TRUE(e->IsActive());
    e->DisableThinking(TH_UPDATEVISUALS);
    gameLocal.SweepInactiveEntities();
    EXPECT_FALSE(e->IsActive());
    EXPECT_EQ(gameLocal.numEntitiesToDeactivate, 0);
}

TEST_F(EntityThinkTest, AMasterKeepsItsPhysicsWhileAMemberNeedsIt) {
    StepMover* master = Mover("master");
    StepMover* member = Mover("member");
    member->AttachTo(master, true);
    EXPECT_NE(master->thinkFlags & TH_PHYSICS, 0u);   // the bind runs the team master's physics

    // A member with physics of its own keeps the master's.
    member->thinkFlags |= TH_PHYSICS;
    master->DisableThinking(TH_PHYSICS);
    EXPECT_NE(master->thinkFlags & TH_PHYSICS, 0u);
    // So does a member bound to one of the master's joints.
    member->thinkFlags &= ~TH_PHYSICS;
    member->bindJoint = 2;
    master->DisableThinking(TH_PHYSICS);
    EXPECT_NE(master->thinkFlags & TH_PHYSICS, 0u);
    member->bindJoint = -1;

    // A member that stops stops a resting master too, not a moving one.
    master->moverPhysics.resting = false;
    member->DisableThinking(TH_PHYSICS);
    EXPECT_NE(master->thinkFlags & TH_PHYSICS, 0u);
    master->moverPhysics.resting = true;
    member->DisableThinking(TH_PHYSICS);
    EXPECT_EQ(master->thinkFlags & TH_PHYSICS, 0u);
}

TEST_F(EntityThinkTest, ABlockedSecondMemberUndoesTheMasterAndStopsTheRest) {
    hxEntity* wall = Spawn<hxStaticEntity>({{"name", "wall"}});
    for (bool client : {false, true}) {
        SCOPED_TRACE(client);
        gameLocal.isClient = client;
        gameLocal.isServer = !client;
        StepMover* master = Mover("m", 0.0f);
        StepMover* second = Mover("second", 100.0f);
        StepMover* third = Mover("third", 200.0f);
        second->JoinTeam(master);
        third->JoinTeam(master);
        master->EnableThinking(TH_PHYSICS);
        second->moverPhysics.blocker = wall;
        master->pendingPhysicsTime = 4;

        EXPECT_FALSE(master->RunPhysicsStep());
        EXPECT_EQ(master->moverPhysics.lastStep, 16 + 4);
        EXPECT_EQ(master->pendingPhysicsTime, 0);
        EXPECT_EQ(X(master), 0.0f);       // undone
        EXPECT_EQ(X(second), 101.0f);     // keeps the state in which it met the wall
        EXPECT_EQ(X(third), 200.0f);      // never ran
        EXPECT_EQ(third->moverPhysics.simulations, 0);
        EXPECT_EQ(third->physics->LastSimTime(), gameLocal.gameTime);
        const std::vector<std::string> serverEvents{"teamblocked second wall"};
        EXPECT_EQ(master->events, client ? std::vector<std::string>{} : serverEvents);
        EXPECT_EQ(second->events, client ? std::vector<std::string>{} : std::vector<std::string>{"partblocked wall"});
        EXPECT_TRUE(third->events.empty());
        delete third;
        delete second;
        delete master;
    }
}

TEST_F(EntityThinkTest, AMoveEndingAtTheFramesEndIsReachedInThatFrame) {
    const struct {
        int linearEnd;
        int angularEnd;
        std::vector<std::string> events;
    } cases[] = {
        {1016, 0, {"reachedpos"}},           // ends at the frame's end
        {1000, 1016, {"reachedang"}},        // the linear move ended at its start
        {1008, 1012, {"reachedpos", "reachedang"}},
        {1017, 999, {}},
    };
    for (const auto& c : cases) {
        StepMover* mover = Mover("mover");
        mover->EnableThinking(TH_PHYSICS);
        mover->moverPhysics.linearEnd = c.linearEnd;
        mover->moverPhysics.angularEnd = c.angularEnd;
        EXPECT_TRUE(mover->RunPhysicsStep());
        EXPECT_EQ(mover->events, c.events) << c.linearEnd << " " << c.angularEnd;
        // A client produces none.
        mover->events.clear();
        gameLocal.isClient = true;
        EXPECT_TRUE(mover->RunPhysicsStep());
        EXPECT_TRUE(mover->events.empty());
        gameLocal.isClient = false;
        delete mover;
    }
}

TEST_F(EntityThinkTest, OnlyTheTeamMasterSteps) {
    StepMover* master = Mover("master");
    StepMover* member = Mover("member");
    member->AttachTo(master, true);
    member->thinkFlags |= TH_PHYSICS;
    EXPECT_FALSE(member->RunPhysicsStep());
    EXPECT_EQ(member->moverPhysics.simulations, 0);
    EXPECT_TRUE(master->RunPhysicsStep());
    EXPECT_EQ(master->moverPhysics.simulations, 1);
    EXPECT_EQ(member->moverPhysics.simulations, 1);
}

TEST_F(EntityThinkTest, ABoundActorTurnsWithItsMastersYaw) {
    StepMover* master = Mover("master");
    StepMover* rider = Mover("rider");
    rider->AttachTo(master, true);
    rider->moverPhysics.SetMasterDeltaYaw(15.0f);
    EXPECT_TRUE(master->RunPhysicsStep());
    EXPECT_EQ(rider->ViewAngleDelta().yaw, 15.0f);
    // A blocked step takes the turn back from the members before the blocked one.
    hxEntity* wall = Spawn<hxStaticEntity>({{"name", "wall"}});
    StepMover* last = Mover("last");
    last->AttachTo(master, true);
    last->moverPhysics.blocker = wall;
    EXPECT_FALSE(master->RunPhysicsStep());
    EXPECT_EQ(rider->ViewAngleDelta().yaw, 15.0f);
}

TEST_F(EntityThinkTest, ASleeperAllowedFromItsSpawnSleepsAfterFiveFrames) {
    gameLocal.frameMsec = 16;
    Sleeper* sleeper = Spawn<Sleeper>();
    for (int frame = 1; frame <= 5; frame++) {
        gameLocal.gameTime += 16;
        EXPECT_EQ(sleeper->UpdateDormancy(), frame == 5) << frame;
    }
    EXPECT_TRUE(sleeper->HasFlag(EF_IS_DORMANT));
    EXPECT_EQ(sleeper->starts, 1);
    gameLocal.gameTime += 16;
    EXPECT_TRUE(sleeper->UpdateDormancy());
    EXPECT_EQ(sleeper->starts, 1);

    // Found not allowed, it wakes, and then waits the whole delay.
    sleeper->allowed = false;
    EXPECT_FALSE(sleeper->UpdateDormancy());
    EXPECT_EQ(sleeper->ends, 1);
    EXPECT_TRUE(sleeper->HasFlag(EF_HAS_AWAKENED));
    EXPECT_EQ(sleeper->dormantStart, 0);
    sleeper->allowed = true;
    const int since = gameLocal.gameTime;
    while (gameLocal.gameTime - since < DELAY_DORMANT_TIME) {
        EXPECT_FALSE(sleeper->UpdateDormancy()) << gameLocal.gameTime - since;
        gameLocal.gameTime += 16;
    }
    EXPECT_TRUE(sleeper->UpdateDormancy());
    EXPECT_EQ(sleeper->starts, 2);
}

TEST_F(EntityThinkTest, TheBaseRuleKeepsNeverDormantAndCinematicEntitiesAwake) {
    hxEntity* e = Spawn<hxStaticEntity>();
    EXPECT_TRUE(e->DormancyAllowed());   // no player sees anything here
    e->SetFlag(EF_NEVER_DORMANT, true);
    EXPECT_FALSE(e->DormancyAllowed());
    e->SetFlag(EF_NEVER_DORMANT, false);
    e->cinematic = true;
    gameLocal.inCinematic = true;
    EXPECT_FALSE(e->DormancyAllowed());
    gameLocal.inCinematic = false;
    EXPECT_TRUE(e->DormancyAllowed());
}

}  // namespace
