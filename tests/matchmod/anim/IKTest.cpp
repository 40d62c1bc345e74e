// Inverse kinematics on a small biped actor: feet planted on a stair while the waist drops, the
// leg setup read from the keys, the pivot foot, the console switch, hands stopped by a wall and
// arms beyond their reach, the two-joint solve at its edges, and the save record.
#include "matchmod/anim/IK.h"

#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_Static.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Legs with a slight forward knee and arms with a slight elbow bend, so that the rest pose lies
// inside each limb's reach.
const std::vector<hxTestSkeleton::Joint>& BipedJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = {
        {"origin", -1, {0, 0, 0}},     {"waist", 0, {0, 0, 40}},      {"lhip", 1, {0, 5, 38}},
        {"lknee", 2, {2, 5, 20}},      {"lankle", 3, {0, 5, 3}},      {"lfoot", 4, {0, 5, 0}},
        {"rhip", 1, {0, -5, 38}},      {"rknee", 6, {2, -5, 20}},     {"rankle", 7, {0, -5, 3}},
        {"rfoot", 8, {0, -5, 0}},      {"chest", 1, {0, 0, 56}},      {"lshoulder", 10, {0, 9, 60}},
        {"lelbow", 11, {-1, 19, 60}},  {"lhand", 12, {0, 28, 60}},    {"rshoulder", 10, {0, -9, 60}},
        {"relbow", 14, {-1, -19, 60}}, {"rhand", 15, {0, -28, 60}}};
    return joints;
}
constexpr int LHAND = 13;

// A still clip of the biped; the left hand may be pushed out along y.
ClipText BipedClip(float handReach = 0.0f) {
    ClipText c;
    const auto& joints = BipedJoints();
    for (size_t i = 0; i < joints.size(); i++) {
        const auto& j = joints[i];
        hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
        if (int(i) == LHAND) t.y += handReach;
        c.joints.push_back({j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}});
    }
    c.frames.assign(2, {});
    return c;
}

// Touches the ground wherever it is placed, as a standing actor's physics does, until lifted.
class GroundedPhysics : public hxPhysics_Static {
public:
    bool TouchesGround() const override { return grounded; }
    bool grounded = true;
};

class IKTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        TestFileSystem().Put("anim/biped_pose.md5anim", BipedClip().Text());
        TestFileSystem().Put("anim/biped_far.md5anim", BipedClip(12.0f).Text());
        skeleton->Add("biped", BipedJoints(),
                      "anim ik_pose anim/biped_pose.md5anim\nanim idle anim/biped_pose.md5anim\n"
                      "anim far anim/biped_far.md5anim\n");
        ik_enable.SetInteger(1);
        gameLocal.newFrame = true;
    }
    void TearDown() override {
        ik_enable.SetInteger(1);
        ActorFixture::TearDown();
    }
    static constexpr std::pair<const char*, const char*> LEG_KEYS[] = {
        {"ik_numLegs", "2"},     {"ik_foot1", "lfoot"},   {"ik_ankle1", "lankle"}, {"ik_knee1", "lknee"},
        {"ik_hip1", "lhip"},     {"ik_foot2", "rfoot"},   {"ik_ankle2", "rankle"}, {"ik_knee2", "rknee"},
        {"ik_hip2", "rhip"},     {"ik_waist", "waist"},   {"ik_numArms", "2"},     {"ik_hand1", "lhand"},
        {"ik_elbow1", "lelbow"}, {"ik_shoulder1", "lshoulder"}, {"ik_hand2", "rhand"},
        {"ik_elbow2", "relbow"}, {"ik_shoulder2", "rshoulder"}};
    // The biped actor standing at the origin with the leg and arm keys and the extra pairs.
    hxActor* Biped(std::initializer_list<std::pair<const char*, const char*>> extra = {},
                   const hxVec3& origin = hxVec3(0, 0, 0)) {
        for (const auto& [key, value] : LEG_KEYS) gameLocal.spawnArgs.Set(key, value);
        for (const auto& [key, value] : extra) gameLocal.spawnArgs.Set(key, value);
        hxActor* actor = SpawnActor({{"model", "biped"}});
        if (actor == nullptr) return nullptr;
        actor->InstallPhysics(&ground);
        ground.PlaceOrigin(origin);
        actor->renderEntity.origin = origin;
        actor->renderEntity.axis = hxMat3::IDENTITY;
        hxAnimator* animator = actor->AnimatorOf();
        animator->CycleAnim(ANIMCHANNEL_ALL, animator->FindAnim("idle"), gameLocal.gameTime, 0);
        return actor;
    }
    // One game frame of an AI: last frame's modifiers go, then the animation update runs.
    static bool Frame(hxActor* actor) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        actor->walkIK.ResetJointMods();
        return actor->DriveJointControllers();
    }
    static hxVec3 JointWorld(hxActor* actor, const char* name) {
        hxAnimator* animator = actor->AnimatorOf();
        hxVec3 offset;
        hxMat3 axis;
        EXPECT_TRUE(animator->JointTransformAt(animator->FindJoint(name), gameLocal.gameTime, offset, axis)) << name;
        return actor->renderEntity.origin + offset * actor->renderEntity.axis;
    }
    hxEntity* SolidBox(const hxVec3& mins, const hxVec3& maxs) {
        hxEntity* box = Thing();
        PlaceBox(box, hxBounds(mins, maxs), CONTENTS_SOLID, hxVec3(0, 0, 0));
        return box;
    }

    GroundedPhysics ground;
};

TEST_F(IKTest, FeetStandOnTheStepTopsWhileTheWaistDrops) {
    // The lower floor's top at 0, a step 8 up under the left foot; the actor stands on the step.
    SolidBox(hxVec3(-64, -64, -16), hxVec3(64, 64, 0));
    SolidBox(hxVec3(-64, 0, 0), hxVec3(64, 64, 8));
    hxActor* actor = Biped({}, hxVec3(0, 0, 8));
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->walkIK.IsUsable());
    EXPECT_EQ(actor->walkIK.LegMask(), 3);

    // The first evaluation only measures heights.
    EXPECT_TRUE(Frame(actor));
    EXPECT_FALSE(actor->walkIK.ModsApplied());
    for (int f = 0; f < 60; f++) Frame(actor);
    EXPECT_TRUE(actor->walkIK.ModsApplied());

    EXPECT_NEAR(JointWorld(actor, "lfoot").z, 8.0f, 1.0f);
    EXPECT_NEAR(JointWorld(actor, "rfoot").z, 0.0f, 1.0f);
    // The waist follows the lower foot down by the step.
    EXPECT_NEAR(JointWorld(actor, "waist").z, 40.0f, 1.0f);
    EXPECT_NEAR(actor->walkIK.WaistDisplacement().z, -8.0f, 1.0f);
    // Both legs keep their bones: the knees lie a thigh below the hips.
    for (const auto& [hip, knee] : {std::pair{"lhip", "lknee"}, std::pair{"rhip", "rknee"}}) {
        EXPECT_NEAR((JointWorld(actor, knee) - JointWorld(actor, hip)).Length(), std::sqrt(4.0f + 18.0f * 18.0f), 0.05f);
    }

    // Off the ground every shift is 0: the animated heights come back.
    ground.grounded = false;
    for (int f = 0; f < 60; f++) Frame(actor);
    EXPECT_NEAR(JointWorld(actor, "rfoot").z, 8.0f, 0.1f);
    EXPECT_NEAR(JointWorld(actor, "waist").z, 48.0f, 0.1f);
}

TEST_F(IKTest, LegSetupComesFromTheKeys) {
    // Twelve legs read as eight, keys 1 to 8; leg 9's keys are never looked at.
    std::vector<std::pair<std::string, std::string>> eight;
    for (int n = 1; n <= 8; n++) {
        for (const char* part : {"foot", "ankle", "knee", "hip"}) {
            eight.emplace_back("ik_" + std::string(part) + std::to_string(n), std::string(n % 2 ? "l" : "r") + part);
        }
    }
    for (const auto& [key, value] : eight) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
    hxActor* many = Biped({{"ik_numLegs", "12"}, {"ik_foot9", "nosuchjoint"}});
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->walkIK.NumLegs(), 8);
    EXPECT_EQ(many->walkIK.LegMask(), 255);
    // Without a direction joint the bend is the model's forward axis in the hip's frame.
    EXPECT_TRUE(Near(many->walkIK.HipBendLocal(0), hxVec3(1, 0, 0), 1e-5f));
    delete many;

    // No legs: the object answers true and stays inactive.
    hxActor* none = Biped({{"ik_numLegs", "0"}});
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->walkIK.IsUsable());
    EXPECT_FALSE(none->DriveJointControllers());
    delete none;

    // A negative count is no legs too, so its save restores.
    hxActor* negative = Biped({{"ik_numLegs", "-2"}});
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->walkIK.NumLegs(), 0);
    EXPECT_FALSE(negative->walkIK.IsUsable());
    delete negative;

    // A required joint the model lacks ends the spawn.
    EXPECT_EQ(Biped({{"ik_knee2", "shin"}}), nullptr);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("hxIK_Walk::Init: invalid knee joint 'shin'"), std::string::npos)
        << TestCommon().LastErrorText();

    // A foot size of 0 makes no foot clip model.
    hxActor* bare = Biped({{"ik_footSize", "0"}});
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->walkIK.FootClip(), nullptr);
}

TEST_F(IKTest, ThePivotFootStaysWhileTheBodyTurnsThirtyDegrees) {
    SolidBox(hxVec3(-64, -64, -16), hxVec3(64, 64, 0));
    struct Case {
        float yaw;
        bool kept;
    };
    for (const Case& c : {Case{30.0f, true}, Case{30.5f, false}, Case{-30.0f, true}, Case{-31.0f, false}}) {
        SCOPED_TRACE(c.yaw);
        hxActor* actor = Biped({{"ik_usePivot", "1"}});
        ASSERT_NE(actor, nullptr);
        Frame(actor);
        EXPECT_EQ(actor->walkIK.PivotLeg(), 0);
        const hxVec3 placed = actor->walkIK.PivotPoint();
        actor->renderEntity.axis = hxAngles(0.0f, c.yaw, 0.0f).ToMat3();
        Frame(actor);
        // Re-placed, the pivot is the left foot (the first of two equally low) turned with the body.
        const hxVec3 expected = c.kept ? placed : hxVec3(0, 5, 0) * actor->renderEntity.axis;
        EXPECT_TRUE(Near(actor->walkIK.PivotPoint(), expected, 1e-4f));
        EXPECT_EQ(Near(actor->walkIK.PivotPoint(), placed, 0.1f), c.kept);
        delete actor;
    }
}

TEST_F(IKTest, TheConsoleSwitchStopsEvaluationButKeepsWrittenModifiers) {
    SolidBox(hxVec3(-64, -64, -16), hxVec3(64, 64, 0));
    hxActor* actor = Biped({}, hxVec3(0, 0, 4));
    ASSERT_NE(actor, nullptr);
    Frame(actor);
    Frame(actor);
    ASSERT_TRUE(actor->walkIK.ModsApplied());
    const int mods = actor->AnimatorOf()->JointModifierCount();
    EXPECT_EQ(mods, 7);

    ik_enable.SetInteger(0);
    EXPECT_FALSE(actor->walkIK.IsUsable());
    gameLocal.gameTime += 16;
    EXPECT_FALSE(actor->DriveJointControllers());
    EXPECT_TRUE(actor->walkIK.ModsApplied());
    actor->walkIK.ResetJointMods();
    EXPECT_FALSE(actor->walkIK.ModsApplied());
    const hxJointModifier* waist = actor->AnimatorOf()->FindJointModifier(actor->AnimatorOf()->FindJoint("waist"));
    ASSERT_NE(waist, nullptr);
    EXPECT_EQ(waist->rotationMode, JOINTMOD_NONE);
    EXPECT_EQ(waist->positionMode, JOINTMOD_NONE);

    // The leg switches: disabling all clears the history, one leg keeps it.
    ik_enable.SetInteger(1);
    Frame(actor);
    actor->walkIK.DisableOneLeg(1);
    EXPECT_EQ(actor->walkIK.LegMask(), 1);
    EXPECT_TRUE(actor->walkIK.HistoryValid());
    actor->walkIK.EnableOneLeg(33);
    EXPECT_EQ(actor->walkIK.LegMask(), 3);
    actor->walkIK.DisableAllLegs();
    EXPECT_FALSE(actor->walkIK.HistoryValid());
    EXPECT_TRUE(Frame(actor));
    EXPECT_FALSE(actor->walkIK.ModsApplied());
}

TEST_F(IKTest, HandsStopAtAWallAndArmsBeyondTheirSpanBendAtTheMidpoint) {
    hxActor* actor = Biped();
    ASSERT_NE(actor, nullptr);
    hxIK_Reach reach;
    ASSERT_TRUE(reach.Init(actor, "ik_pose", hxVec3(0, 0, 0)));
    ASSERT_TRUE(reach.IsUsable());
    EXPECT_EQ(reach.NumArms(), 2);
    EXPECT_TRUE(Near(reach.ShoulderBendLocal(0), hxVec3(-1, 0, 0), 1e-5f));

    // A wall at y = 24 between the left shoulder (y 9) and its animated hand (y 28): the hand
    // reaches the point the wall stops it at.
    hxEntity* wall = SolidBox(hxVec3(-16, 24, 0), hxVec3(16, 40, 80));
    gameLocal.gameTime += 16;
    hxTrace stop{};
    gameLocal.TracePoint(actor, stop, hxVec3(0, 9, 60), hxVec3(0, 28, 60), CONTENTS_SOLID, actor);
    ASSERT_LT(stop.fraction, 1.0f);
    reach.Evaluate();
    EXPECT_TRUE(reach.ModsApplied());
    EXPECT_TRUE(Near(JointWorld(actor, "lhand"), stop.endPosition, 0.01f));
    EXPECT_LT(JointWorld(actor, "lelbow").x, -1.0f);
    // The right arm meets nothing and keeps its animated hand.
    EXPECT_TRUE(Near(JointWorld(actor, "rhand"), hxVec3(0, -28, 60), 0.01f));

    // The hand pushed 12 further out, beyond the span: the elbow is solved at the midpoint, so
    // the upper arm points straight at the hand.
    reach.ResetJointMods();
    delete wall;
    hxAnimator* animator = actor->AnimatorOf();
    animator->CycleAnim(ANIMCHANNEL_ALL, animator->FindAnim("far"), gameLocal.gameTime, 0);
    gameLocal.gameTime += 16;
    reach.Evaluate();
    const float upper = std::sqrt(101.0f);
    EXPECT_TRUE(Near(JointWorld(actor, "lelbow"), hxVec3(0, 9 + upper, 60), 0.01f));

    // Resetting clears the hand's modifier too, though evaluation never sets one.
    animator->SetJointRotation(LHAND, JOINTMOD_WORLD, hxMat3::IDENTITY);
    reach.ResetJointMods();
    EXPECT_EQ(animator->FindJointModifier(LHAND)->rotationMode, JOINTMOD_NONE);
    EXPECT_FALSE(reach.ModsApplied());
}

TEST(IKSolveTest, TheMiddleJointMeetsBothLengthsOrFallsBackToTheMidpoint) {
    struct Case {
        hxVec3 end;
        float len0, len1;
        bool reached;
    };
    const hxVec3 start(1, 2, 3);
    const hxVec3 dir(0, 0, 1);
    for (const Case& c : {Case{{11, 2, 3}, 6, 6, true}, Case{{21, 2, 3}, 6, 6, false}, Case{{2, 2, 3}, 10, 2, false},
                          Case{{1, 2, 3}, 5, 5, false}, Case{{13, 2, 3}, 6, 6, true}, Case{{5, 2, 3}, 3, 5, true}}) {
        hxVec3 middle;
        const bool reached = hxIK::SolveMiddleJoint(start, c.end, dir, c.len0, c.len1, middle);
        EXPECT_EQ(reached, c.reached) << c.end.x;
        ASSERT_FALSE(std::isnan(middle.x) || std::isnan(middle.z));
        if (reached) {
            EXPECT_NEAR((middle - start).Length(), c.len0, 1e-3f);
            EXPECT_NEAR((c.end - middle).Length(), c.len1, 1e-3f);
            EXPECT_GE(middle.z, start.z);
        } else {
            EXPECT_TRUE(Near(middle, (start + c.end) * 0.5f, 1e-5f));
        }
    }
    hxMat3 frame;
    EXPECT_FLOAT_EQ(hxIK::BoneFrame(hxVec3(0, 0, 0), hxVec3(0, 0, 4), hxVec3(1, 0, 1), frame), 4.0f);
    EXPECT_TRUE(Near(frame, hxMat3(0, 0, 1, 1, 0, 0, 0, -1, 0), 1e-6f));
    EXPECT_EQ(hxIK::BoneFrame(hxVec3(1, 1, 1), hxVec3(1, 1, 1), hxVec3(1, 0, 0), frame), 0.0f);
}

TEST_F(IKTest, TheWalkRecordRestoresAndRefusesMoreThanEightLegs) {
    hxActor* actor = Biped({{"ik_usePivot", "1"}, {"ik_smoothing", "0.5"}});
    ASSERT_NE(actor, nullptr);
    Frame(actor);
    Frame(actor);
    hxFile_Memory out;
    std::vector<uint8_t> bytes;
    {
        hxSaveGame save(&out);
        save.AddObject(actor);
        actor->walkIK.Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
        bytes.assign(data, data + out.Length());
    }
    const auto restore = [&](const std::vector<uint8_t>& record, hxIK_Walk& into) {
        hxFile_Memory in("ik");
        in.SetData(reinterpret_cast<const char*>(record.data()), int(record.size()));
        hxRestoreGame restoreGame(&in);
        restoreGame.AddObject(actor);
        into.Restore(&restoreGame);
        return restoreGame.Remaining();
    };
    hxIK_Walk copy;
    EXPECT_EQ(restore(bytes, copy), 0);
    EXPECT_EQ(copy.NumLegs(), 2);
    EXPECT_EQ(copy.LegMask(), 3);
    EXPECT_EQ(copy.FootJoint(1), actor->AnimatorOf()->FindJoint("rfoot"));
    EXPECT_EQ(copy.PivotLeg(), actor->walkIK.PivotLeg());
    EXPECT_TRUE(Near(copy.WaistDisplacement(), actor->walkIK.WaistDisplacement(), 0.0f));
    EXPECT_TRUE(copy.IsUsable());
    EXPECT_NE(copy.FootClip(), nullptr);

    // The leg count (2, then the mask 3) read back as 12 ends the restore with no legs.
    const uint8_t legs[8] = {2, 0, 0, 0, 3, 0, 0, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), legs, legs + 8);
    ASSERT_NE(at, bytes.end());
    *at = 12;
    hxIK_Walk broken;
    EXPECT_NE(ErrorOf([&] { restore(bytes, broken); }).find("12 legs"), std::string::npos);
    EXPECT_EQ(broken.NumLegs(), 0);

    // A negative count is no count of legs either.
    std::fill(at, at + 4, uint8_t(0xFF));
    hxIK_Walk negative;
    EXPECT_NE(ErrorOf([&] { restore(bytes, negative); }).find("-1 legs"), std::string::npos);
    EXPECT_EQ(negative.NumLegs(), 0);
}

TEST_F(IKTest, TheReachRecordRestoresItsArmsAndRefusesCountsItCannotHold) {
    hxActor* actor = Biped();
    ASSERT_NE(actor, nullptr);
    hxIK_Reach reach;
    ASSERT_TRUE(reach.Init(actor, "ik_pose", hxVec3(0, 0, 0)));
    hxFile_Memory out;
    std::vector<uint8_t> bytes;
    {
        hxSaveGame save(&out);
        save.AddObject(actor);
        reach.Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
        bytes.assign(data, data + out.Length());
    }
    // The arm count 2 and its mask 3, followed by the arms' joints.
    const uint8_t arms[8] = {2, 0, 0, 0, 3, 0, 0, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), arms, arms + 8);
    ASSERT_NE(at, bytes.end());
    const size_t offset = size_t(at - bytes.begin());
    struct Case {
        uint8_t count[4];
        int numArms;
        const char* error;
    };
    const Case cases[] = {{{2, 0, 0, 0}, 2, ""}, {{3, 0, 0, 0}, 0, "3 arms"}, {{0xFF, 0xFF, 0xFF, 0xFF}, 0, "-1 arms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numArms);
        std::vector<uint8_t> record = bytes;
        std::copy(c.count, c.count + 4, record.begin() + std::ptrdiff_t(offset));
        hxIK_Reach copy;
        const std::string error = ErrorOf([&] {
            hxFile_Memory in("ik");
            in.SetData(reinterpret_cast<const char*>(record.data()), int(record.size()));
            hxRestoreGame restoreGame(&in);
            restoreGame.AddObject(actor);
            copy.Restore(&restoreGame);
        });
        EXPECT_EQ(copy.NumArms(), c.numArms);
        if (c.error[0] == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(copy.IsUsable());
            EXPECT_EQ(copy.ArmMask(), 3);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

}  // namespace
