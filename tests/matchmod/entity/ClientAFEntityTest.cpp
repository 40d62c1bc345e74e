// Client ragdolls and attachments: loading the figure, the bounce sound's volume and spacing,
// where impulses go with and without a figure, the clip-model number an attachment gives its
// body, and the joints it copies from the body.
#include "matchmod/entity/ClientAFEntity.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/Physics_Static.h"
#include "tests/support/AFFigures.h"
#include "tests/matchmod/af/AFFixture.h"
#include "tests/matchmod/entity/ClientFixture.h"
#include "tests/support/TestRenderModel.h"

#include <string>
#include <vector>
#include "tests/support/TestSkeleton.h"

namespace {

// Static physics that keeps the numbers pushes and queries arrive with.
class RecordingPhysics final : public hxPhysics_Static {
public:
    std::vector<int> impulses;
    std::vector<int> forces;
    // Mutable because ImpactInfoAt is const and still has to record the number it was asked with.
    mutable std::vector<int> queries;
    // Pushes are recorded and go no further, so they don't move anything. The vector and the point
    // are dropped, as the tests compare numbers and counts.
    void ApplyImpulseAt(int id, const hxVec3&, const hxVec3&) override { impulses.push_back(id); }
    void ApplyForceAt(int id, const hxVec3&, const hxVec3&) override { forces.push_back(id); }
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override {
        queries.push_back(id);
        // A query, unlike a push, is still answered by the base class, so that the caller's info
        // gets filled in.
        hxPhysics_Static::ImpactInfoAt(id, point, info);
    }
};

hxTrace HitAgainst(const hxVec3& normal) {
    // Value-initialised, so that fields other than the fraction and the normal are zero and not
    // leftover stack contents.
    hxTrace trace{};
    trace.fraction = 0.5f;
    trace.contact.normal = normal;
    return trace;
}

}  // namespace

// Spawns client entities by class name with key pairs. Ragdoll gives one without a loaded figure;
// LoadFigure adds one where a test needs it, without a figure declaration.
class ClientAFEntityTest : public ClientFixture {
protected:
    wzClientAFEntity* Ragdoll(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Make<wzClientAFEntity>("wzClientAFEntity", pairs);
    }
    wzClientAFAttachment* Head(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Make<wzClientAFAttachment>("wzClientAFAttachment", pairs);
    }
    // Gives the figure a body and loads it onto an owner, as a figure declaration would.
    void LoadFigure(wzClientAFEntity* ragdoll) {
        // One box body on joint 0 is enough for a figure; it becomes body 0, the number the
        // velocity checks ask for.
        ragdoll->af.AddBodyOnJoint(BoxBody("torso"), 0);
        // A failed ASSERT leaves just this helper, not the test that called it, so the caller
        // would run on with an unloaded figure.
        ASSERT_TRUE(ragdoll->af.LoadAssembled(Thing(), "ragdoll"));
    }
};

TEST_F(ClientAFEntityTest, WithoutItsKeyLoadAFLoadsNothing) {
    wzClientAFEntity* ragdoll = Ragdoll({{"origin", "5 0 0"}});
    EXPECT_EQ(ragdoll->spawnOrigin, hxVec3(5, 0, 0));
    // Null and the empty string fall back to the default key, which this entity doesn't have;
    // "af_other" is a named key it doesn't have either. The cast gives the null the same type as
    // the strings, which the braced list needs.
    for (const char* key : {static_cast<const char*>(nullptr), "", "af_other"}) {
        EXPECT_FALSE(ragdoll->LoadAF(key));
        EXPECT_FALSE(ragdoll->af.IsLoaded());
        EXPECT_FALSE(ragdoll->af.IsActive());
    }
    // Says what kind of entity this is, not whether a figure is loaded: it holds although the
    // loads above failed.
    EXPECT_TRUE(ragdoll->UsesArticulatedFigure());
    // The default key is "articulatedFigure"; a figure that does not load is a map error.
    wzClientAFEntity* named = Ragdoll({{"articulatedFigure", "ragdoll_body"}});
    // Here the key is present but names a figure that can't be loaded. That raises an error,
    // whereas a missing key just returns false.
    EXPECT_THROW(named->LoadAF(nullptr), hxException);
    EXPECT_NE(TestCommon().errors.back().find("Couldn't load af file 'ragdoll_body' on client entity"),
              std::string::npos);
}

TEST_F(ClientAFEntityTest, ALoadedFigureReadsTheEntitysKeysThroughTheProxyAndStartsActive) {
    // Makes the next spawn take the reserved entity slot. The proxy found there becomes the owner
    // of the client entity's figure.
    gameLocal.spawnArgs.SetInt("spawn_entnum", RESERVED_ENTITY_NUM);
    auto* proxy = new wzClientPhysics;
    proxy->CallSpawn();
    ASSERT_EQ(gameLocal.entities[RESERVED_ENTITY_NUM], proxy);
    // A marker key and the key count, taken before loading, show later whether the proxy's own
    // keys came back untouched.
    proxy->spawnArgs.Set("proxy_key", "kept");
    const int proxyKeys = proxy->spawnArgs.Count();

    // The clip has to be in the file system before the skeleton's definition, which names it, is
    // put to use.
    TestFileSystem().Put("anim/fig_pose.md5anim", FigureClip(1, 0.0f).Text());
    hxTestSkeleton skeleton(FigureJoints(), "fig", "anim af_pose anim/fig_pose.md5anim\n");
    skeleton.decls.DefineAF("corpse", FigureText("\tbody \"torso\" {\n\t\tjoint \"origin\"\n"
                                                 "\t\tmodel box( ( -4, -4, -4 ), ( 4, 4, 4 ) )\n"
                                                 "\t\tcontainedJoints \"*origin\"\n\t}\n"));
    // A "body" key gives a part's origin and then its angles: torso goes to (1, 2, 3) with angles
    // (0, 90, 0). The figure has no part called tail, so that key should end in a warning.
    wzClientAFEntity* ragdoll = Ragdoll({{"articulatedFigure", "corpse"}, {"body torso", "1 2 3 0 90 0"},
                                         {"body tail", "0 0 0 0 0 0"}});
    skeleton.Bind(ragdoll->animator);
    TestCommon().Clear();
    // An empty key name means the default "articulatedFigure", as null does.
    ASSERT_TRUE(ragdoll->LoadAF(""));
    EXPECT_TRUE(ragdoll->af.IsLoaded());
    EXPECT_TRUE(ragdoll->af.IsActive());
    EXPECT_EQ(ragdoll->af.GetOwner(), proxy);
    EXPECT_EQ(ragdoll->af.GetAnimator(), &ragdoll->animator);
    EXPECT_EQ(ragdoll->af.GetPhysics()->OriginOf(0), hxVec3(1, 2, 3));
    EXPECT_TRUE(Warned("Unknown body part tail in articulated figure corpse"));
    // The proxy has its own keys back.
    EXPECT_EQ(proxy->spawnArgs.Count(), proxyKeys);
    EXPECT_STREQ(proxy->spawnArgs.GetString("proxy_key"), "kept");
    // The key borrowed for loading must not stay behind on the proxy.
    EXPECT_EQ(proxy->spawnArgs.FindKey("articulatedFigure"), nullptr);
    EXPECT_EQ(ragdoll->PhysicsOf(), ragdoll->af.GetPhysics());
    hxVec3 offset;
    hxMat3 axis;
    EXPECT_TRUE(ragdoll->VisualOffset(offset, axis));

    // The pose goes over while the figure moves, and once when it comes to rest.
    EXPECT_TRUE(ragdoll->UpdateFromPhysics());
    ragdoll->af.GetPhysics()->SettleToRest();
    // The first call after coming to rest still answers true, so that the resting pose is carried
    // over; the next has nothing new and answers false.
    EXPECT_TRUE(ragdoll->UpdateFromPhysics());
    EXPECT_FALSE(ragdoll->UpdateFromPhysics());

    hxDict state;
    ragdoll->SaveState(state);
    // The state is written in the same form as the spawn key, so it can be read back as one.
    EXPECT_STREQ(state.GetString("body torso"), "1 2 3 0 90 0");
    // Gone, the figure leaves the proxy its own physics.
    ASSERT_EQ(proxy->physics, ragdoll->af.GetPhysics());
    delete ragdoll;
    // The proxy was using the figure's physics, which dies with the ragdoll. It must be back on
    // its own object by then, or it would keep a dangling pointer.
    EXPECT_EQ(proxy->physics, &proxy->defaultPhysicsObj);
}

TEST_F(ClientAFEntityTest, TheBounceVolumeRisesFromEightyToTwoHundredAndWaitsHalfASecond) {
    // Volume is the speed's place between 80 and 200: (140 - 80) / 120 = 0.5, while 250 is capped
    // at 1. The bounce at 1001 blocks others up to and including 1501, so 1502 is the first that
    // plays. At 2100 the wait is over, but a speed of exactly 80 is not enough.
    const struct {
        int time;
        float speed;   // into the surface
        bool plays;
        float volume;
    } hits[] = {
        {1000, 60.0f, false, 0.0f},  {1001, 140.0f, true, 0.5f},  {1400, 250.0f, false, 0.0f},
        {1501, 250.0f, false, 0.0f}, {1502, 250.0f, true, 1.0f}, {2100, 80.0f, false, 0.0f},
    };
    wzClientAFEntity* ragdoll = Ragdoll({{"snd_bounce", "thud"}});
    // An inactive figure never bounces.
    gameLocal.gameTime = 900;
    ragdoll->HandleImpact(HitAgainst(hxVec3(0, 0, 1)), hxVec3(0, 0, -500));
    EXPECT_EQ(SoundStarts(ragdoll), 0);
    ragdoll->af.SetActive(true);
    gameLocal.gameTime = 950;
    ragdoll->HandleImpact(HitAgainst(hxVec3(0, 0, 1)), hxVec3(0, 0, -500));
    // The impact at 900 on the inactive figure started no wait, or this one 50 ms later would be
    // silent.
    EXPECT_EQ(SoundStarts(ragdoll), 1);
    EXPECT_EQ(EmitterOf(ragdoll)->channels.count(0), 1u);
    // The volume follows a started sound; the sound system's emitter reports none started, so
    // the table runs where a start is reported: a game time already presented.
    gameLocal.newFrame = false;
    // The table's first audible hit, at 1001, comes 51 ms after the one at 950 and would fall
    // within the half second without this reset.
    ragdoll->nextBounceSoundTime = 0;
    for (const auto& hit : hits) {
        gameLocal.gameTime = hit.time;
        // A value the code wouldn't set as a volume, so that an untouched field can be told from a
        // quiet sound.
        ragdoll->refSound.parms.volume = -1.0f;
        // Speed counts along the surface normal alone. The sideways 10 is there to prove it: with
        // it included, the last row's 80 would become about 80.6 and play.
        EXPECT_FALSE(ragdoll->HandleImpact(HitAgainst(hxVec3(0, 0, 1)), hxVec3(10, 0, -hit.speed)));
        EXPECT_FLOAT_EQ(ragdoll->refSound.parms.volume, hit.plays ? hit.volume : -1.0f) << hit.time;
    }
}

TEST_F(ClientAFEntityTest, ImpulsesReachThePhysicsTheFigureOrBothAsTheFigureStands) {
    // A loaded figure gets the push whether active or not; the entity's own physics gets it
    // whenever the figure isn't active. A loaded figure at rest therefore passes it to both.
    const struct {
        const char* name;
        bool loaded;
        bool active;
        bool toPhysics;
        bool toFigure;
    } cases[] = {
        {"no figure", false, false, true, false},
        {"a loaded, active figure", true, true, false, true},
        {"a loaded figure at rest", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wzClientAFEntity* ragdoll = Ragdoll();
        RecordingPhysics recorder;
        // The pointer is swapped directly, so the entity's own physics object stays in place for
        // the return below.
        ragdoll->physics = &recorder;
        if (c.loaded) LoadFigure(ragdoll);
        ragdoll->af.SetActive(c.active);
        // Above the figure's impulse threshold; the torso box weighs 512.
        ragdoll->ApplyImpulseAt(nullptr, 0, hxVec3(0, 0, 0), hxVec3(0, 0, 2048));
        ragdoll->ApplyForceAt(nullptr, 0, hxVec3(0, 0, 0), hxVec3(0, 0, 4));
        EXPECT_EQ(recorder.impulses.size(), c.toPhysics ? 1u : 0u);
        EXPECT_EQ(recorder.forces.size(), c.toPhysics ? 1u : 0u);
        // The impulse of 2048 on a mass of 512 gives a speed of 4. The force adds nothing here,
        // since no physics step is run to integrate it.
        EXPECT_EQ(ragdoll->af.GetPhysics()->LinearVelocityOf(0), c.toFigure ? hxVec3(0, 0, 4) : hxVec3(0, 0, 0));
        hxImpactInfo info;
        ragdoll->ImpactInfoAt(nullptr, 0, hxVec3(0, 0, 0), &info);
        // Queries go to one side only and depend on the active flag alone: the loaded figure at
        // rest leaves the answer to the physics.
        EXPECT_EQ(recorder.queries.size(), c.active ? 0u : 1u);
        // The recorder belongs to this round of the loop, so the entity gets its own physics back
        // before it is destroyed.
        ragdoll->physics = &ragdoll->defaultPhysicsObj;
        delete ragdoll;
    }
}

TEST_F(ClientAFEntityTest, AnAttachmentSpeaksToItsBodyWithTheComplementOfItsJoint) {
    hxEntity* player = Thing({{"name", "player"}, {"bleed", "1"}});
    RecordingPhysics bodyPhysics;
    player->InstallPhysics(&bodyPhysics);
    wzClientAFAttachment* head = Head();
    RecordingPhysics own;
    head->physics = &own;
    // The last argument is the joint on the body, and that joint later decides which number the
    // body is addressed with.
    head->BindToOwner(player, "", 7);
    EXPECT_EQ(head->OwnerBody(), player);
    // The body's "bleed" key is copied to the attachment; with no body, further down, it becomes
    // "0".
    EXPECT_STREQ(head->spawnArgs.GetString("bleed"), "1");

    hxImpactInfo info;
    head->ApplyImpulseAt(nullptr, 3, hxVec3(0, 0, 0), hxVec3(1, 0, 0));
    head->ApplyForceAt(nullptr, 3, hxVec3(0, 0, 0), hxVec3(1, 0, 0));
    head->ImpactInfoAt(nullptr, 3, hxVec3(0, 0, 0), &info);
    // The complement of joint 7 is -8 (~7), which keeps joints apart from body numbers of 0 and
    // up. The 3 that was passed in is dropped.
    EXPECT_EQ(bodyPhysics.impulses, std::vector<int>{-8});
    EXPECT_EQ(bodyPhysics.forces, std::vector<int>{-8});
    EXPECT_EQ(bodyPhysics.queries, std::vector<int>{-8});
    EXPECT_TRUE(own.impulses.empty());

    // With the body gone, the attachment answers itself with the number unchanged.
    head->ClearBody();
    EXPECT_EQ(head->attachJoint, -1);
    head->ImpactInfoAt(nullptr, 3, hxVec3(0, 0, 0), &info);
    head->ApplyImpulseAt(nullptr, 3, hxVec3(0, 0, 0), hxVec3(1, 0, 0));
    EXPECT_EQ(own.queries, std::vector<int>{3});
    EXPECT_EQ(own.impulses, std::vector<int>{3});
    // Still the single impulse from before: nothing reaches the former body after ClearBody.
    EXPECT_EQ(bodyPhysics.impulses.size(), 1u);
    head->BindToOwner(nullptr, "", 2);
    EXPECT_STREQ(head->spawnArgs.GetString("bleed"), "0");
    // Both recorders live on this test's stack, so neither entity may be left pointing to one.
    head->physics = &head->defaultPhysicsObj;
    player->InstallPhysics(nullptr);
}

TEST_F(ClientAFEntityTest, CopyJointsTakeTheWorldKeyThenTheLocalKeyThenTheSameNameAndSkipUnknownJoints) {
    hxTestSkeleton skeletons;
    skeletons.Add("body", {{"origin", -1}, {"neck", 0}, {"spine_top", 0}, {"jaw_body", 0}});
    skeletons.Add("head", {{"origin", -1}, {"neck", 0}, {"jaw", 0}, {"origin_head", 0}, {"eye", 0}});
    // The body's keys map a head joint to a body joint: "neck" follows spine_top in world space
    // even though the body has a neck of its own, and "jaw" follows jaw_body relative to its
    // parent.
    hxAnimatedEntity* player = Spawn<hxAnimatedEntity>({{"name", "player"},
                                                        {"copy_joint_world neck", "spine_top"},
                                                        {"copy_joint jaw", "jaw_body"}});
    skeletons.Bind(player->animator, "body");

    // One key for each outcome: neck by the world key, jaw by the local key, origin by its own
    // name, brow and eye unknown, and an empty value that adds neither an entry nor a warning.
    wzClientAFAttachment* head = Head({{"copy_joint1", "neck"},
                                       {"copy_joint2", "jaw"},
                                       {"copy_joint3", "origin"},
                                       {"copy_joint4", "brow"},
                                       {"copy_joint5", "eye"},
                                       {"copy_joint6", ""}});
    skeletons.Bind(head->animator, "head");
    head->BindToOwner(player, "", 1);
    // Bound again after BindToOwner, so that the animator has the head's joints when
    // SetupCopyJoints looks up the names.
    skeletons.Bind(head->animator, "head");
    // The exact count of two warnings further down should cover SetupCopyJoints and nothing before
    // it.
    TestCommon().Clear();
    head->SetupCopyJoints();
    const struct {
        int mode;
        const char* from;
        const char* to;
    } expected[] = {
        {JOINTMOD_WORLD_OVERRIDE, "spine_top", "neck"},
        {JOINTMOD_LOCAL_OVERRIDE, "jaw_body", "jaw"},
        {JOINTMOD_LOCAL_OVERRIDE, "origin", "origin"},
    };
    ASSERT_EQ(head->copyJoints.Num(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].to);
        EXPECT_EQ(head->copyJoints[i].mode, expected[i].mode);
        // The two indices belong to different skeletons: from counts in the body's, to in the
        // head's. For the jaw that is 3 and 2.
        EXPECT_EQ(head->copyJoints[i].from, player->animator.FindJoint(expected[i].from));
        EXPECT_EQ(head->copyJoints[i].to, head->animator.FindJoint(expected[i].to));
    }
    // "brow" is on neither model: the body's look-up warns first; "eye" only the head has.
    const std::string number = std::to_string(head->entityNumber);
    EXPECT_TRUE(Warned("Unknown copy_joint 'brow' on client entity " + number));
    EXPECT_TRUE(Warned("Unknown copy_joint 'eye' on client entity " + number));
    EXPECT_EQ(TestCommon().warnings.size(), 2u);

    // A joint only the body has is the head's to miss.
    skeletons.Add("body", {{"origin", -1}, {"neck", 0}, {"spine_top", 0}, {"jaw_body", 0}, {"eye", 0}});
    skeletons.Bind(player->animator, "body");
    skeletons.Add("head", {{"origin", -1}, {"neck", 0}, {"jaw", 0}});
    skeletons.Bind(head->animator, "head");
    TestCommon().Clear();
    // Emptied so that the three entries counted next come from this second run.
    head->copyJoints.Clear();
    head->SetupCopyJoints();
    EXPECT_EQ(head->copyJoints.Num(), 3);
    EXPECT_TRUE(Warned("Unknown copy_joint 'eye' on head of entity " + number));

    // Every frame the local copy takes the body joint's pose relative to its parent.
    player->animator.SetJointOffset(3, JOINTMOD_WORLD_OVERRIDE, hxVec3(0, 4, 60));
    head->CopyJointsFromBody();
    hxVec3 offset;
    hxMat3 axis;
    ASSERT_TRUE(head->animator.JointTransformAt(2, gameLocal.gameTime, offset, axis));
    EXPECT_EQ(offset, hxVec3(0, 4, 60));
}

TEST_F(ClientAFEntityTest, AnAttachmentCyclesItsIdleAnimOnlyWhenAnotherPlays) {
    TestFileSystem().Put("anim/fig_pose.md5anim", FigureClip(1, 0.0f).Text());
    hxTestSkeleton skeleton(FigureJoints(), "fig", "anim idle anim/fig_pose.md5anim\n");
    wzClientAFAttachment* head = Head();
    ASSERT_NE(head, nullptr);
    skeleton.Bind(head->animator);
    // Without an idle anim nothing starts.
    head->PlayIdleAnim(0, 0);
    // Index 0 means that no animation is playing, which is why the ASSERT below insists that the
    // idle anim has another number.
    EXPECT_EQ(head->animator.CurrentAnim(0)->AnimIndex(), 0);
    head->idleAnim = head->animator.FindAnim("idle");
    ASSERT_NE(head->idleAnim, 0);
    gameLocal.gameTime = 1000;
    head->PlayIdleAnim(0, 0);
    EXPECT_EQ(head->animator.CurrentAnim(0)->AnimIndex(), head->idleAnim);
    const int started = head->animator.CurrentAnim(0)->BeginTime();
    // Already idling: the cycle is not restarted.
    gameLocal.gameTime = 2000;
    // A second later and with a different blend time, so a restart would show as a later begin
    // time.
    head->PlayIdleAnim(0, 4);
    EXPECT_EQ(head->animator.CurrentAnim(0)->BeginTime(), started);
}
