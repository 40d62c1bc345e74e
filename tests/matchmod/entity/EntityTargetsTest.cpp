// Targets and signals: the target list with its dead elements, its edits and random choice,
// firing the targets (the trigger signal, activate, the GUIs), and the signal table: one entry
// per thread, the seventeenth refused, firing once, the range checks.
#include "matchmod/mapents/Misc.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

// Records who activated it; may remove an entity when activated.
class Switch : public hxEntity {
    HX_CLASS_PROTOTYPE(Switch)

public:
    void Spawn() {}
    void Event_Activate(hxEntity* activator) {
        activators.push_back(activator);
        if (removeOnActivate != nullptr) {
            hxEntity* gone = removeOnActivate;
            removeOnActivate = nullptr;
            delete gone;
        }
    }
    std::vector<hxEntity*> activators;
    hxEntity* removeOnActivate = nullptr;
};

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, Switch)
HX_EVENT(EV_Activate, Switch::Event_Activate)
HX_END_CLASS

namespace {

class EntityTargetsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        ASSERT_TRUE(program().CompileText("signals",
                                          "float fired;\n"
                                          "float secondFired;\n"
                                          "void onFire() { fired = fired + 1; }\n"
                                          "void onSecond() { secondFired = secondFired + 1; }\n",
                                          false))
            << TestCommon().printed;
        onFire = program().FindFunction("onFire");
        onSecond = program().FindFunction("onSecond");
        ASSERT_NE(onFire, nullptr);
        ASSERT_NE(onSecond, nullptr);
    }
    hxEntity* Named(const char* name) { return Thing({{"name", name}}); }
    hxThread* Waiter() { return new hxThread(onFire); }
    static std::vector<std::string> Names(const hxEntity* entity) {
        std::vector<std::string> names;
        for (int i = 0; i < entity->targets.Num(); i++) {
            const hxEntity* target = entity->TargetAt(i);
            names.push_back(target != nullptr ? target->NameText() : "-");
        }
        return names;
    }

    hxScriptFunction* onFire = nullptr;
    hxScriptFunction* onSecond = nullptr;
};

TEST_F(EntityTargetsTest, TheListKeepsDeadElementsUntilAPrune) {
    hxEntity* a = Named("a");
    hxEntity* b = Named("b");
    Named("c");
    // "targetB" and "TARGET_x" count too; a name no entity has adds nothing.
    hxEntity* source = Thing({{"name", "source"}, {"target", "a"}, {"targetB", "nobody"}, {"TARGET_x", "b"},
                              {"target3", "c"}});
    EXPECT_EQ(Names(source), (std::vector<std::string>{"a", "b", "c"}));
    delete b;
    EXPECT_EQ(source->targets.Num(), 3);
    EXPECT_EQ(source->TargetAt(1), nullptr);
    EXPECT_EQ(source->TargetAt(3), nullptr);
    EXPECT_EQ(source->TargetAt(-1), nullptr);
    source->PruneDeadTargets();
    EXPECT_EQ(Names(source), (std::vector<std::string>{"a", "c"}));

    // Twice appended, two elements; removing takes only the first.
    EXPECT_EQ(source->AppendTarget(a), 2);
    EXPECT_EQ(Names(source), (std::vector<std::string>{"a", "c", "a"}));
    source->RemoveTarget(a);
    EXPECT_EQ(Names(source), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(source->AppendTarget(nullptr), -1);

    // The index is taken before the prune drops a dead element in front of it.
    hxEntity* d = Named("d");
    delete source->TargetAt(0);
    EXPECT_EQ(source->AppendTarget(d), 2);
    EXPECT_EQ(Names(source), (std::vector<std::string>{"a", "d"}));
    // Removing null takes the first dead element.
    delete a;
    source->RemoveTarget(nullptr);
    EXPECT_EQ(Names(source), (std::vector<std::string>{"d"}));
}

TEST_F(EntityTargetsTest, AnEntityTargetingItselfEndsTheMap) {
    EXPECT_EQ(Thing({{"name", "loop"}, {"target", "loop"}}), nullptr);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("Entity 'loop' is targeting itself"));
}

TEST_F(EntityTargetsTest, ClearingTheListRemovesTheTargetsOnlyWhenAsked) {
    hxEntity* a = Named("a");
    hxEntity* b = Named("b");
    hxEntity* source = Thing({{"name", "source"}, {"target", "a"}, {"target2", "b"}});
    source->ClearTargetList(false);
    EXPECT_EQ(source->targets.Num(), 0);
    EXPECT_FALSE(a->EventIsPosted(&EV_Remove));
    source->AppendTarget(a);
    source->AppendTarget(b);
    source->ClearTargetList(true);
    EXPECT_EQ(source->targets.Num(), 0);
    EXPECT_TRUE(a->EventIsPosted(&EV_Remove));
    EXPECT_TRUE(b->EventIsPosted(&EV_Remove));
}

TEST_F(EntityTargetsTest, ARandomTargetIsNeverTheExcludedOneOfTwoOrMore) {
    hxEntity* source = Named("source");
    EXPECT_EQ(source->RandomTarget(""), nullptr);
    hxEntity* first = Named("first");
    hxEntity* second = Named("second");
    hxEntity* third = Named("third");
    source->AppendTarget(first);
    // One target: the exclusion needs two.
    EXPECT_EQ(source->RandomTarget("first"), first);
    source->AppendTarget(second);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(source->RandomTarget("first"), second);
        EXPECT_EQ(source->RandomTarget("second"), first);
    }
    // Three: the other two both come up, the excluded one never; the draw is the game's.
    source->AppendTarget(third);
    const int seed = gameLocal.random.GetSeed();
    hxRandom oracle(seed);
    bool seen[2] = {false, false};
    for (int i = 0; i < 40; i++) {
        const hxEntity* chosen = source->RandomTarget("second");
        const int expected = oracle.RandomIntBelow(2);
        EXPECT_EQ(chosen, expected == 0 ? first : third);
        seen[expected] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    // A name that is not among them: any of the three.
    hxRandom again(gameLocal.random.GetSeed());
    EXPECT_EQ(source->RandomTarget("nobody"), source->TargetAt(again.RandomIntBelow(3)));
}

TEST_F(EntityTargetsTest, FiringRaisesTheTriggerSignalActivatesAndTellsTheGuis) {
    Switch* lever = Spawn<Switch>({{"name", "lever"}});
    hxEntity* waiting = Named("waiting");
    hxEntity* plain = Named("plain");
    hxStateGui gui;
    plain->renderEntity.guis[1] = &gui;
    hxEntity* activator = Named("activator");
    hxEntity* source = Thing({{"name", "source"}, {"target", "lever"}, {"target2", "waiting"}, {"target3", "plain"}});
    waiting->SetSignal(SIG_TRIGGER, Waiter(), onFire);
    gameLocal.gameTime = 1234;

    source->FireTargets(activator);
    EXPECT_EQ(lever->activators, (std::vector<hxEntity*>{activator}));
    EXPECT_EQ(Float("fired"), 1.0f);
    EXPECT_EQ(gui.stateTime, 1234);
    // The GUI is told of the change, not triggered (that is a spline path's firing).
    EXPECT_TRUE(gui.triggers.empty());
    // The thread ran once: the signal waits for a new registration.
    gameLocal.gameTime = 1250;
    source->FireTargets(activator);
    EXPECT_EQ(Float("fired"), 1.0f);
    EXPECT_EQ(lever->activators.size(), 2u);
    EXPECT_EQ(gui.stateTime, 1250);
    plain->renderEntity.guis[1] = nullptr;
}

TEST_F(EntityTargetsTest, FiringStopsWhenATargetRemovesTheFiringEntity) {
    Switch* lever = Spawn<Switch>({{"name", "lever"}});
    Switch* later = Spawn<Switch>({{"name", "later"}});
    hxEntity* source = Thing({{"name", "source"}, {"target", "lever"}, {"target2", "later"}});
    lever->removeOnActivate = source;
    source->FireTargets(nullptr);
    EXPECT_EQ(lever->activators.size(), 1u);
    EXPECT_TRUE(later->activators.empty());

    // A target that removes a later target: that one is skipped.
    hxEntity* other = Thing({{"name", "other"}, {"target", "lever"}, {"target2", "later"}});
    lever->removeOnActivate = later;
    ASSERT_NO_THROW(other->FireTargets(nullptr));
    EXPECT_EQ(lever->activators.size(), 2u);
    EXPECT_EQ(other->TargetAt(1), nullptr);
}

TEST_F(EntityTargetsTest, ASignalHoldsOneEntryPerThreadAndFiresOnce) {
    hxEntity* box = Named("box");
    // Without a table nothing happens.
    box->RaiseSignal(SIG_TRIGGER);
    box->FireSignal(SIG_REMOVED);
    EXPECT_FALSE(box->HasSignalThreads(SIG_TRIGGER));

    hxThread* thread = Waiter();
    box->SetSignal(SIG_TRIGGER, thread, onFire);
    box->SetSignal(SIG_TRIGGER, thread, onSecond);
    EXPECT_EQ(box->NumSignalEntries(SIG_TRIGGER), 1);
    box->FireSignal(SIG_TRIGGER);
    box->FireSignal(SIG_TRIGGER);
    EXPECT_EQ(Float("fired"), 0.0f);
    EXPECT_EQ(Float("secondFired"), 1.0f);

    // Dropping empties the list without running; clearing one thread keeps the others.
    hxThread* first = Waiter();
    hxThread* second = Waiter();
    box->SetSignal(1, first, onFire);
    box->SetSignal(1, second, onFire);
    box->ClearSignalThread(1, first);
    EXPECT_EQ(box->NumSignalEntries(1), 1);
    box->DropSignalThreads(1);
    EXPECT_FALSE(box->HasSignalThreads(1));
    box->FireSignal(1);
    EXPECT_EQ(Float("fired"), 0.0f);
}

TEST_F(EntityTargetsTest, TheSeventeenthEntryIsTheThreadsError) {
    hxEntity* box = Named("box");
    for (int i = 0; i < MAX_SIGNAL_THREADS; i++) box->SetSignal(4, Waiter(), onFire);
    EXPECT_EQ(box->NumSignalEntries(4), 16);
    TestCommon().Clear();
    EXPECT_THROW(box->SetSignal(4, Waiter(), onFire), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Exceeded maximum number of signals per object"),
              std::string::npos)
        << TestCommon().LastErrorText();
    EXPECT_EQ(box->NumSignalEntries(4), 16);
}

TEST_F(EntityTargetsTest, SignalNumbersOutsideTheTableAreRefused) {
    hxEntity* box = Named("box");
    box->SetSignal(SIG_TOUCH, Waiter(), onFire);
    for (int number : {MAX_SIGNAL, -1}) {
        TestCommon().Clear();
        EXPECT_THROW(box->FireSignal(number), hxException) << number;
        EXPECT_EQ(TestCommon().LastErrorText(), std::string("Signal out of range"));
        EXPECT_THROW(box->DropSignalThreads(number), hxException) << number;
        EXPECT_THROW(box->SetSignal(number, Waiter(), onFire), hxException) << number;
        // The entity's own raises never index past the table.
        EXPECT_NO_THROW(box->RaiseSignal(number)) << number;
        EXPECT_EQ(box->NumSignalEntries(number), 0) << number;
    }
    EXPECT_EQ(Float("fired"), 0.0f);
}

}  // namespace
