// Binding: the bind team as entities join, detach and are removed, the refused binds, the
// figure's bind constraints, the 24-bit bind state and what a received one may name, and the
// joint frame of a handle the master's model does not have.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mapents/Worldspawn.h"
#include "tests/support/AFFigures.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestRenderModel.h"

#include <string>
#include <vector>
#include "tests/support/TestSkeleton.h"

namespace {

// An entity with an animator of its own, so that others can be bound to its joints without a full
// model entity.
class BindPuppet : public hxEntity {
    HX_CLASS_PROTOTYPE(BindPuppet)

public:
    void Spawn() {}
    // Joint binds reach the skeleton through this override; a plain entity from Named has none set
    // up.
    hxAnimator* AnimatorOf() override { return &animator; }
    hxAnimator animator;
};

HX_CLASS_DECLARATION(hxEntity, BindPuppet)

class EntityBindTest : public EntityFixture {
protected:
    hxEntity* Named(const char* name) { return Thing({{"name", name}}); }

    // The team from its master, by name.
    static std::vector<std::string> Chain(const hxEntity* master) {
        // Follows the team links from the entity given, so starting anywhere but at the master
        // would list just the tail.
        std::vector<std::string> names;
        for (const hxEntity* member = master; member != nullptr; member = member->NextTeamMember()) {
            names.push_back(member->NameText());
        }
        return names;
    }
    // Checks the order and also that every member, the master included, names the same team
    // master. A broken back link would not show in the order alone.
    static void ExpectTeam(const hxEntity* master, const std::vector<std::string>& names) {
        EXPECT_EQ(Chain(master), names);
        for (const hxEntity* member = master; member != nullptr; member = member->NextTeamMember()) {
            EXPECT_EQ(member->TeamMaster(), master) << member->NameText();
        }
    }
    // An entity outside a team has a null team master, whereas the master of a real team points to
    // itself.
    static void ExpectAlone(const hxEntity* entity) {
        EXPECT_EQ(entity->TeamMaster(), nullptr) << entity->NameText();
        EXPECT_EQ(entity->NextTeamMember(), nullptr) << entity->NameText();
    }

    // The state as the snapshot writer puts it: 24 bits and nothing else.
    static int32_t Written(const hxEntity* entity) {
        uint8_t buffer[16] = {};
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        hxDeltaBitMsg delta;
        // The message is handed over as the writing side with no base to compare against, so the
        // state is written in full.
        delta.Init(nullptr, nullptr, &out, nullptr);
        entity->PackBindState(delta);
        // The count matters as much as the value: one bit more or less would shift everything a
        // reader takes after it.
        EXPECT_EQ(out.GetNumBitsWritten(), hxEntity::BIND_STATE_BITS);
        out.BeginReading();
        return out.ReadBits(hxEntity::BIND_STATE_BITS);
    }
    // The reverse of Written. It takes a raw number instead of a bound entity, so tests can also
    // deliver states that no entity would write.
    static void Received(hxEntity* entity, int32_t state) {
        uint8_t buffer[16] = {};
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.WriteBits(state, hxEntity::BIND_STATE_BITS);
        out.BeginReading();
        hxDeltaBitMsg delta;
        // Here the message goes in the last place, the reading side.
        delta.Init(nullptr, nullptr, nullptr, &out);
        entity->UnpackBindState(delta);
    }
};

TEST_F(EntityBindTest, BindsFormTeamsMasterFirstAndMembersJoinAfterTheirMastersRun) {
    hxEntity* e1 = Named("e1");
    hxEntity* e2 = Named("e2");
    hxEntity* e3 = Named("e3");
    // e3 binds to e2, which already belongs to e1's team, so e3 joins that team instead of
    // starting one under e2.
    e2->AttachTo(e1, true);
    e3->AttachTo(e2, true);
    ExpectTeam(e1, {"e1", "e2", "e3"});
    EXPECT_NE(e1->thinkFlags & TH_PHYSICS, 0u);
    // The question is answered through the chain of masters, e3 to e2 to e1, and it holds in one
    // direction.
    EXPECT_TRUE(e3->IsBoundTo(e1));
    EXPECT_FALSE(e1->IsBoundTo(e3));

    // An unbound entity joining goes to the end; a bound one right after its master's run.
    hxEntity* e4 = Named("e4");
    e4->JoinTeam(e1);
    ExpectTeam(e1, {"e1", "e2", "e3", "e4"});
    hxEntity* e5 = Named("e5");
    // The run of e2 is e2 and e3, so e5 goes in after e3 and ahead of e4, which joined without a
    // bind.
    e5->AttachTo(e2, false);
    ExpectTeam(e1, {"e1", "e2", "e3", "e5", "e4"});
    EXPECT_TRUE(gameLocal.sortBindTeams);

    // A team master that binds brings its chain along.
    hxEntity* top = Named("top");
    hxEntity* rider = Named("rider");
    rider->AttachTo(top, true);
    // The run of e5 is e5 alone, so top and its rider are placed together straight after it, still
    // ahead of e4.
    top->AttachTo(e5, true);
    ExpectTeam(e1, {"e1", "e2", "e3", "e5", "top", "rider", "e4"});
}

// Detaching from the middle divides a team by binds, not by position: what is bound to the leaver
// goes with it, and the others remain with the old master.
TEST_F(EntityBindTest, DetachingSplitsTheTeam) {
    const struct {
        bool withUnboundMember;   // e4 joined the team at its end without a bind
        std::vector<std::string> left;
    } cases[] = {{false, {}}, {true, {"e1", "e4"}}};
    for (const auto& c : cases) {
        hxEntity* e1 = Named("e1");
        hxEntity* e2 = Named("e2");
        hxEntity* e3 = Named("e3");
        hxEntity* e4 = Named("e4");
        e2->AttachTo(e1, true);
        e3->AttachTo(e2, true);
        if (c.withUnboundMember) e4->JoinTeam(e1);

        // In e1, e2, e3, e4 this takes out e2 and e3 and has to link e1 to e4 across the gap.
        e2->Detach();
        EXPECT_FALSE(e2->IsAttached());
        EXPECT_EQ(e3->AttachMaster(), e2);   // still bound, and following e2 now
        ExpectTeam(e2, {"e2", "e3"});
        // If nobody is left beside e1 its team is dissolved, so it must not remain as a team of
        // one.
        if (c.left.empty()) {
            ExpectAlone(e1);
            ExpectAlone(e4);
        } else {
            ExpectTeam(e1, c.left);
        }
        // The next round uses the same names again, and the links were all checked before anything
        // is deleted.
        for (hxEntity* entity : {e1, e2, e3, e4}) delete entity;
    }

    // A member whose followers are not bound to it leaves them in the old team, in order.
    hxEntity* master = Named("master");
    hxEntity* a = Named("a");
    hxEntity* b = Named("b");
    hxEntity* c = Named("c");
    for (hxEntity* member : {a, b, c}) member->AttachTo(master, true);
    ExpectTeam(master, {"master", "a", "b", "c"});
    // b and c come after a in the chain but are bound to the master, so a leaves by itself.
    a->Detach();
    ExpectAlone(a);
    ExpectTeam(master, {"master", "b", "c"});

    // The team master detaching from nothing keeps its team.
    master->Detach();
    ExpectTeam(master, {"master", "b", "c"});
}

TEST_F(EntityBindTest, AMemberThatLetGoCarriesWhatIsBoundToIt) {
    hxEntity* e1 = Thing({{"name", "e1"}, {"origin", "100 0 0"}});
    hxEntity* e2 = Named("e2");
    hxEntity* e3 = Named("e3");
    e2->AttachTo(e1, true);
    e3->AttachTo(e2, true);
    // For a bound entity this origin is relative to its master, so e3 sits 10 above e2 from here
    // on.
    e3->ProcessEvent(&EV_SetOrigin, hxVec3(0, 0, 10));
    e2->Detach();
    e2->ProcessEvent(&EV_SetWorldOrigin, hxVec3(0, 50, 0));
    // Moving e2 does not by itself have to place e3; the physics step of the new team master
    // brings it along.
    e2->RunPhysicsStep();
    e3->ProcessEvent(&EV_GetWorldOrigin);
    // The new place of e2, (0, 50, 0), plus the offset (0, 0, 10). Had e3 kept following the old
    // team it would not be there.
    EXPECT_EQ(ReturnedVector(), hxVec3(0, 50, 10));
    e2->ProcessEvent(&EV_SetWorldOrigin, hxVec3(0, 80, 0));
    // The same check through the full frame update, the path a running game takes, where the step
    // above was called directly.
    e2->FrameUpdate();
    e3->ProcessEvent(&EV_GetWorldOrigin);
    EXPECT_EQ(ReturnedVector(), hxVec3(0, 80, 10));
}

TEST_F(EntityBindTest, RemoveBindsTakesOnlyTheDirectBinds) {
    hxEntity* master = Named("master");
    hxEntity* first = Named("first");
    hxEntity* second = Named("second");
    hxEntity* grandchild = Named("grandchild");
    first->AttachTo(master, true);
    grandchild->AttachTo(first, true);
    second->AttachTo(master, true);
    ExpectTeam(master, {"master", "first", "grandchild", "second"});

    // Each direct rider is detached and has its removal posted. Nothing is deleted during the
    // call, so the entities can still be examined below.
    master->RemoveBinds();
    EXPECT_FALSE(first->IsAttached());
    EXPECT_FALSE(second->IsAttached());
    EXPECT_TRUE(first->EventIsPosted(&EV_Remove));
    EXPECT_TRUE(second->EventIsPosted(&EV_Remove));
    // The grandchild went with its own master and was not touched.
    EXPECT_EQ(grandchild->AttachMaster(), first);
    EXPECT_FALSE(grandchild->EventIsPosted(&EV_Remove));
    ExpectTeam(first, {"first", "grandchild"});
    ExpectAlone(master);
    ExpectAlone(second);
}

TEST_F(EntityBindTest, RefusedBindsChangeNothingAndTheWorldOnlyUnbinds) {
    hxEntity* master = Named("master");
    hxEntity* rider = Named("rider");
    // An existing bind, there to show that a refused one leaves it in place.
    rider->AttachTo(master, true);

    TestCommon().Clear();
    // The error is raised before anything is changed; if the old bind were dropped first, the
    // check on the master below would fail.
    EXPECT_THROW(rider->AttachTo(rider, true), hxException);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("Tried to bind an object to itself."));
    EXPECT_EQ(rider->AttachMaster(), master);

    hxWorldspawn* world = Spawn<hxWorldspawn>({{"name", "world"}});
    ASSERT_NE(world, nullptr);
    // The binds below concern the entity held in gameLocal.world, so this has to be the one just
    // spawned.
    ASSERT_EQ(gameLocal.world, world);
    EXPECT_THROW(world->AttachTo(master, true), hxException);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("Tried to bind world to another entity"));
    EXPECT_FALSE(world->IsAttached());

    // Unlike the two cases above this is no error: the rider loses its old master and gets no new
    // one, and the old team is dissolved.
    rider->AttachTo(world, true);
    EXPECT_FALSE(rider->IsAttached());
    ExpectAlone(rider);
    ExpectAlone(master);
    // Bound again so that the null bind on the next line has something to undo.
    rider->AttachTo(master, true);
    rider->AttachTo(nullptr, true);
    EXPECT_FALSE(rider->IsAttached());
}

TEST_F(EntityBindTest, AFigureIsHeldByItsBindConstraintsWhileBound) {
    hxEntity* master = Named("master");
    // Each key is the prefix "bindConstraint " and a name; the value gives the type, the body and
    // at times a joint. The second key repeats the prefix at the front and back, yet the
    // constraint is found as "hand", so every repeat is stripped.
    hxAFEntity_Base* figure =
        Spawn<hxAFEntity_Base>({{"name", "figure"},
                                {"bindConstraint pin", "fixed torso"},
                                {"bindConstraint bindConstraint handbindConstraint ", "ballAndSocket arm wrist"},
                                {"bindConstraint lost", "hinge tail"},
                                {"bindConstraint odd", "spring torso"}});
    ASSERT_NE(figure, nullptr);
    // Two joints suffice: the bodies sit on joints 0 and 1, and "wrist" is the joint the socket
    // constraint names.
    const hxTestSkeleton skeleton({{"origin", -1}, {"wrist", 0}});
    skeleton.Bind(*figure->GetAnimator());
    figure->GetAF()->AddBodyOnJoint(BoxBody("torso"), 0);
    figure->GetAF()->AddBodyOnJoint(BoxBody("arm"), 1);
    const hxPhysics_AF* physics = figure->GetAF()->GetPhysics();
    // Not loaded yet: nothing is added.
    figure->AddBindConstraints();
    EXPECT_EQ(physics->ConstraintCount(), 0);
    // Marks the figure as loaded. Before this AddBindConstraints does nothing, as the zero count
    // above shows.
    ASSERT_TRUE(figure->GetAF()->LoadAssembled(figure, "figure"));
    const hxAF* af = figure->GetAF();

    // Bound to the world, the figure stays unbound but pinned.
    hxWorldspawn* world = Spawn<hxWorldspawn>({{"name", "world"}});
    ASSERT_NE(world, nullptr);
    TestCommon().Clear();
    figure->AttachTo(world, true);
    EXPECT_FALSE(figure->IsAttached());
    // Two of the four keys give a constraint: "lost" names a body that does not exist and "odd" a
    // type that is unknown.
    EXPECT_EQ(physics->ConstraintCount(), 2);
    // The bind to the world has already warned about the same keys; clearing lets the count of 2
    // below stand for one bind.
    TestCommon().Clear();
    figure->AttachTo(master, true);
    EXPECT_TRUE(figure->IsAttached());
    EXPECT_TRUE(af->HasBindConstraints());
    ASSERT_EQ(physics->ConstraintCount(), 2);
    const hxAFConstraint* pin = physics->FindConstraintByName("pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->type, CONSTRAINT_FIXED);
    EXPECT_EQ(pin->body1, physics->GetBody(0));
    // With no second body, the torso is held without being tied to another body of the figure.
    EXPECT_EQ(pin->body2, nullptr);
    const hxAFConstraint* hand = physics->FindConstraintByName("hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->type, CONSTRAINT_BALLANDSOCKETJOINT);
    EXPECT_EQ(hand->body1, physics->GetBody(1));
    EXPECT_EQ(TestCommon().warnings.size(), 2u);   // the missing body, the unknown type
    bool missingBody = false;
    for (const std::string& w : TestCommon().warnings) {
        // Gathered over all warnings, so the test does not depend on which of the two comes first.
        missingBody |= w.find("body 'tail' not found on entity 'figure'") != std::string::npos;
    }
    EXPECT_TRUE(missingBody);

    // Binding again removes and adds them once more; unbinding removes them.
    figure->AttachTo(master, false);
    // Still 2 and not 4: the old constraints were removed before the new ones went in.
    EXPECT_EQ(physics->ConstraintCount(), 2);
    figure->Detach();
    EXPECT_EQ(physics->ConstraintCount(), 0);
    EXPECT_FALSE(af->HasBindConstraints());
}

TEST_F(EntityBindTest, TheBindStatePacksInTwentyFourBitsAndRoundTrips) {
    // The entity number is part of the packed state, so it is fixed at 17 to let the expected
    // values be written out.
    BindPuppet* master = Spawn<BindPuppet>({{"name", "master"}, {"spawn_entnum", "17"}});
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->entityNumber, 17);
    // Six joints make 5, used in the joint row, the last valid handle.
    const hxTestSkeleton skeleton({{"j0", -1}, {"j1", 0}, {"j2", 0}, {"j3", 0}, {"j4", 0}, {"j5", 0}});
    skeleton.Bind(master->animator);
    hxEntity* rider = Named("rider");
    hxEntity* copy = Named("copy");

    // The number takes the low 12 bits, then come one bit each for orientated (4096), joint (8192)
    // and body (16384), and the index starts at 32768. That leaves 9 of the 24 bits for the index.
    // Unbound is 4095, all 12 number bits set.
    const struct {
        const char* bind;   // "", "plain", "joint", "body"
        bool orientated;
        int32_t state;
    } cases[] = {
        {"", false, 4095},
        {"plain", true, 4113},             // 17 + 4096
        {"joint", false, 172049},          // 17 + 8192 + 5 * 32768
        {"body", true, 86033},             // 17 + 4096 + 16384 + 2 * 32768
        {"plain", false, 17},
    };
    for (const auto& c : cases) {
        const std::string bind = c.bind;
        // The rows run in order on the same rider, so each bind replaces the one before. The last
        // row proves that the body index and the orientated bit of the previous row are gone.
        if (bind == "plain") rider->AttachTo(master, c.orientated);
        if (bind == "joint") rider->AttachToJointHandle(master, 5, c.orientated);
        if (bind == "body") rider->BindToBody(master, 2, c.orientated);
        if (bind.empty()) rider->Detach();
        EXPECT_EQ(rider->PackedBindState(), c.state) << c.bind;
        EXPECT_EQ(Written(rider), c.state) << c.bind;

        // The copy also still carries the previous row's bind, so receiving has to clear old state
        // as well as set the new.
        Received(copy, c.state);
        EXPECT_EQ(copy->PackedBindState(), c.state) << c.bind;
        EXPECT_EQ(copy->AttachMaster(), bind.empty() ? nullptr : master) << c.bind;
        // -1 stands for no joint and no body, since 0 is a valid index for both.
        EXPECT_EQ(copy->BindJointOf(), bind == "joint" ? 5 : -1) << c.bind;
        EXPECT_EQ(copy->BindBodyOf(), bind == "body" ? 2 : -1) << c.bind;
        EXPECT_EQ(copy->HasFlag(EF_BIND_ORIENTATED), c.orientated) << c.bind;
    }
    // Both kind bits: a plain bind.
    Received(copy, 17 | hxEntity::BIND_STATE_JOINT | hxEntity::BIND_STATE_BODY | 3 << 15);
    // The master is taken from the number, while the index 3 sent along is dropped because the two
    // kinds contradict each other.
    EXPECT_EQ(copy->AttachMaster(), master);
    EXPECT_EQ(copy->BindJointOf(), -1);
    EXPECT_EQ(copy->BindBodyOf(), -1);
}

TEST_F(EntityBindTest, AReceivedStateNamingNoOneItselfOrItsRiderUnbinds) {
    hxEntity* master = Named("master");
    hxEntity* entity = Named("entity");
    hxEntity* rider = Named("rider");
    rider->AttachTo(entity, true);
    // The first number below must refer to an empty slot for the case to mean anything.
    ASSERT_EQ(gameLocal.entities[100], nullptr);
    // In order: a slot without an entity, the entity itself, its own rider, which would close a
    // loop of masters, and the number for no entity.
    const int32_t named[] = {100, entity->entityNumber, rider->entityNumber, NO_ENTITY_NUM};
    for (int32_t number : named) {
        // Bound afresh in each round, so there is a bind that the received state must take away.
        entity->AttachTo(master, true);
        TestCommon().Clear();
        // AttachTo raises a game error on a bind to itself. A received state has to be turned down
        // before it gets that far, so neither an exception nor an error may appear.
        ASSERT_NO_THROW(Received(entity, number | hxEntity::BIND_STATE_ORIENTATED)) << number;
        EXPECT_FALSE(entity->IsAttached()) << number;
        // The orientated bit was sent with each number but must not survive: 4095 has it clear.
        EXPECT_EQ(entity->PackedBindState(), 4095) << number;
        EXPECT_TRUE(TestCommon().errors.empty()) << number;
        // What it carries stays with it.
        EXPECT_EQ(rider->AttachMaster(), entity) << number;
    }
}

TEST_F(EntityBindTest, AJointTheMastersModelLacksIsNoFrame) {
    BindPuppet* puppet = Spawn<BindPuppet>({{"name", "puppet"}, {"origin", "0 0 50"}});
    // The hand lies 5 along y and the puppet stands at z 50, which gives the frame origin (0, 5,
    // 50) expected below.
    const hxTestSkeleton skeleton({{"root", -1}, {"hand", 0, {0, 5, 0}}});
    skeleton.Bind(puppet->animator);
    hxEntity* held = Named("held");
    // The model has joints 0 and 1, so 2 is the first handle past the end. -1 is left out because
    // it means no joint at all.
    const struct {
        int joint;
        bool frame;
    } cases[] = {{1, true}, {2, false}, {511, false}, {-2, false}, {0x7fffffff, false}};
    for (const auto& c : cases) {
        held->AttachToJointHandle(puppet, c.joint, true);
        // Filled with values that are neither the right answer nor the fallback, so a failed call
        // that left its outputs untouched would be noticed.
        hxVec3 origin(9, 9, 9);
        hxMat3 axis = hxAngles(0, 90, 0).ToMat3();
        EXPECT_EQ(held->MasterFrame(origin, axis), c.frame) << c.joint;
        if (c.frame) {
            EXPECT_EQ(origin, hxVec3(0, 5, 50));
        } else {
            // On failure the outputs are still written, as zero and identity, so a caller that
            // ignores the result gets a neutral frame.
            EXPECT_EQ(origin, hxVec3(0, 0, 0)) << c.joint;
            EXPECT_EQ(axis, hxMat3::IDENTITY) << c.joint;
            // The conversions take it as unbound.
            EXPECT_EQ(held->WorldToMasterLocal(hxVec3(1, 2, 3)), hxVec3(1, 2, 3)) << c.joint;
        }
    }
}

TEST_F(EntityBindTest, TheSpawnKeysBindOnceTheMapsEntitiesExist) {
    ASSERT_NE(Spawn<hxWorldspawn>({{"name", "world"}}), nullptr);
    hxEntity* master = Named("master");
    // The "bind" key is not acted on during spawn. It posts an event, so a master that appears
    // later in the map can still be found.
    hxEntity* plain = Thing({{"name", "plain"}, {"bind", "master"}});
    // Orientated is the default when "bindOrientated" is missing, as the entity above shows; "0"
    // turns it off.
    hxEntity* loose = Thing({{"name", "loose"}, {"bind", "master"}, {"bindOrientated", "0"}});
    hxEntity* worldly = Thing({{"name", "worldly"}, {"bind", "WorldSpawn"}});
    hxEntity* lost = Thing({{"name", "lost"}, {"bind", "nobody"}});
    EXPECT_FALSE(plain->IsAttached());   // the bind waits for the posted event
    // Cleared after the spawns, so the checks at the end cover the bind event alone.
    TestCommon().Clear();
    hxEvent::ServiceEvents();
    EXPECT_EQ(plain->AttachMaster(), master);
    EXPECT_TRUE(plain->HasFlag(EF_BIND_ORIENTATED));
    EXPECT_EQ(loose->AttachMaster(), master);
    EXPECT_FALSE(loose->HasFlag(EF_BIND_ORIENTATED));
    // Naming the world and naming nobody both end unbound, and as checked below neither gives a
    // warning.
    for (const hxEntity* unbound : {worldly, lost}) {
        EXPECT_FALSE(unbound->IsAttached()) << unbound->NameText();
        ExpectAlone(unbound);
    }
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(EntityBindTest, UnbindTargetsUnbindsTheLiveTargets) {
    hxEntity* master = Named("master");
    hxEntity* a = Named("a");
    hxEntity* b = Named("b");
    hxEntity* breaker = Thing({{"name", "breaker"}, {"target", "a"}, {"target2", "b"}});
    a->AttachTo(master, true);
    b->AttachTo(master, true);
    // One of the two targets is gone before the call, which must pass over it and still reach b.
    delete a;
    breaker->UnbindTargets();
    EXPECT_FALSE(b->IsAttached());
}

}  // namespace

// A joint bind from the spawn keys poses the master at the start of its bind anim ("bindanim",
// else "anim"; an empty "bindanim" asks for none) and needs that anim to exist.
TEST_F(EntityBindTest, TheSpawnKeysBindToAJointInTheMastersBindPose) {
    // The clip puts the hand at y 9 and the skeleton below at y 5, so the height of the hand tells
    // whether the bind posed the master.
    ClipText pose;
    pose.joints = {{"root", -1, 0, 0, {0, 0, 0}, {0, 0, 0}}, {"hand", 0, 0, 0, {0, 9, 0}, {0, 0, 0}}};
    pose.frames = {{}};
    // The file has to be in place before the skeleton's definition refers to it in its "anim hold"
    // line.
    TestFileSystem().Put("anim/bindpose.md5anim", pose.Text());
    const hxTestSkeleton skeleton({{"root", -1}, {"hand", 0, {0, 5, 0}}}, "bindpuppet",
                                  "anim hold anim/bindpose.md5anim\n");
    const struct {
        const char* key;
        const char* value;
        const char* error;   // null when the bind is made
        float handY;         // the master's hand after the bind
    } cases[] = {{"bindanim", "hold", nullptr, 9.0f},
                 {"anim", "hold", nullptr, 9.0f},
                 {"bindanim", "", nullptr, 5.0f},
                 {"bindanim", "wave", "Anim 'wave' not found for bind on 'held'", 5.0f},
                 {"anim", "wave", "Anim 'wave' not found for bind on 'held'", 5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        BindPuppet* puppet = Spawn<BindPuppet>({{"name", "puppet"}});
        ASSERT_NE(skeleton.Bind(puppet->animator), nullptr);
        // Gives the render entity the animator's joints, which is where the hand's height is read
        // at the end.
        puppet->animator.JointFrame(puppet->renderEntity.numJoints, puppet->renderEntity.joints);
        // Builds the pose once before the bind, so rows that ask for no anim have the 5 of the
        // skeleton to keep.
        puppet->animator.BuildFrame(gameLocal.gameTime, true);
        // Set after the puppet's spawn yet in time, since the keys are read when the bind event
        // runs.
        puppet->spawnArgs.Set(c.key, c.value);
        // Every "bindanim" row also gets an "anim" that does not exist. If the empty value fell
        // back to "anim", that row would fail with an error.
        if (hxStr::Compare(c.key, "bindanim") == 0) puppet->spawnArgs.Set("anim", "wave");
        hxEntity* held = Thing({{"name", "held"}, {"bind", "puppet"}, {"bindToJoint", "hand"}});
        TestCommon().Clear();
        if (c.error != nullptr) {
            // The error comes out of the event queue, not out of the spawn of "held", because the
            // bind is posted.
            EXPECT_THROW(hxEvent::ServiceEvents(), hxException);
            EXPECT_EQ(std::string(TestCommon().LastErrorText()), c.error);
            EXPECT_FALSE(held->IsAttached());
        } else {
            hxEvent::ServiceEvents();
            EXPECT_EQ(held->AttachMaster(), puppet);
            EXPECT_TRUE(TestCommon().errors.empty());
        }
        // Joint 1 is the hand. In the error rows it must still be at 5: a failed bind does not
        // leave the master posed.
        EXPECT_FLOAT_EQ(puppet->renderEntity.joints[1].GetTranslation().y, c.handY);
        // The bound entity goes before its master, and the model definition is released before the
        // puppet that holds the animator.
        delete held;
        puppet->animator.BindModelDef(nullptr);
        delete puppet;
    }
}
