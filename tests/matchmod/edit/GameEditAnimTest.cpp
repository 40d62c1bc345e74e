// The game-edit interface's model and animation services: models and offsets by entity and
// model definition, anims by name and number, clip numbers (a missing or one-frame clip
// answering 0 instead of dividing by zero), posed joint frames and posed meshes.
#include "baselib/Exception.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/Game.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "tests/matchmod/anim/AnimatorFixture.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/NullRenderModel.h"
#include "renderer/RenderDefs.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A mesh of the skeleton's six joints whose posed copies record the joints they were posed with.
class PosedMesh final : public hxNullRenderModel {
public:
    PosedMesh() {
        const auto& joints = AnimatorJoints();
        // Sized before the loop, as the parent pointers aim into this list and must not see it
        // move.
        list.resize(joints.size());
        for (size_t i = 0; i < joints.size(); i++) {
            list[i].name = joints[i].name.c_str();
            list[i].parent = joints[i].parent >= 0 ? &list[size_t(joints[i].parent)] : nullptr;
        }
    }
    int JointCount() const override { return int(list.size()); }
    const hxMD5Joint* JointList() const override { return list.data(); }
    const char* Name() const override { return "models/posed.md5mesh"; }
    // Copies the joints into this mesh's record and hands back a new, empty mesh that the caller
    // owns. Tests therefore read poses from the mesh they passed in, not from the one returned.
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* ent, const hxViewDef*, hxRenderModel*,
                                           int) override {
        poses.emplace_back(ent->joints, ent->joints + ent->numJoints);
        return new PosedMesh;
    }
    std::vector<hxMD5Joint> list;
    std::vector<std::vector<hxJointMat>> poses;
};

// Holds the definitions the services search: entities in entityDefs, models in the skeleton, clips
// in the test file system. Expected clips are compared by pointer, so a service has to hand out
// the library's own clip and not an equal one.
class EditAnimServicesTest : public AnimClipFixture {
protected:
    void SetUp() override {
        AnimClipFixture::SetUp();
        savedDecls = declManager;
        // Goes in before the skeleton is built and comes out after it is gone, so the two are
        // undone in reverse order.
        declManager = &entityDefs;
        // The clips differ so that a position tells which one was played: walk moves the root 1 a
        // frame and run 2, both over 11 frames; pose has a single frame; slow has 30 frames at 10
        // a second; two belongs to a skeleton of two joints.
        Put("anim/walk.md5anim", SkeletonClip(11, 1.0f, 0.0f, 0.05f).Text());
        Put("anim/run.md5anim", SkeletonClip(11, 2.0f, 0.0f, 0.0f).Text());
        Put("anim/pose.md5anim", SkeletonClip(1, 0.0f, 0.0f, 0.0f).Text());
        Put("anim/slow.md5anim", SkeletonClip(30, 1.0f, 0.0f, 0.0f, 10).Text());
        Put("anim/two.md5anim", WalkingClip(3).Text());
        entityDefs.DefineEntity("ent", {{"model", "char"}});
        entityDefs.DefineEntity("slowent", {{"model", "slowchar"}});
        // Its model has no definition, so its anims can come from the "anim " keys or from file
        // names alone.
        entityDefs.DefineEntity("loose", {{"model", "models/loose"}, {"anim run", "anim/run.md5anim"}});
        // walk1 and walk2 share the base name "walk", which gives the random draw two clips to
        // choose from.
        skeleton = std::make_unique<hxTestSkeleton>(AnimatorJoints(), "char",
                                                    "offset ( 1 2 3 )\n"
                                                    "anim walk1 anim/walk.md5anim\n"
                                                    "anim walk2 anim/run.md5anim\n"
                                                    "anim pose anim/pose.md5anim\n");
        skeleton->Add("slowchar", AnimatorJoints(), "anim slow anim/slow.md5anim\n");
        // Marked as defaulted, this plays a model that exists by name but has nothing of its own
        // to show.
        skeleton->models.Define("models/broken").isDefault = true;
        edit = GameEditLocal();
    }
    void TearDown() override {
        skeleton.reset();
        declManager = savedDecls;
        AnimClipFixture::TearDown();
    }
    const hxDeclModelDef* ModelDef(const char* name) { return skeleton->decls.ModelDef(name); }
    const hxMD5Anim* Clip(const char* file) { return animationLib.GetClip(file); }
    static hxDict Args(const char* model) {
        hxDict args;
        args.Set("model", model);
        return args;
    }

    hxEntityDefDeclManager entityDefs;
    hxDeclManager* savedDecls = nullptr;
    std::unique_ptr<hxTestSkeleton> skeleton;
    hxGameEdit* edit = nullptr;
};

// Follows the chain from entity definition to model name to model definition. A break at any of
// these points has to give null or a zero offset.
TEST_F(EditAnimServicesTest, ModelsAndOffsetsComeFromTheDefinitions) {
    EXPECT_EQ(edit->AnimModelFromEntityDefName("ent"), skeleton->model);
    EXPECT_EQ(edit->AnimModelFromEntityDefName("missing"), nullptr);
    EXPECT_EQ(edit->AnimModelOffsetFromEntityDef("ent"), hxVec3(1, 2, 3));
    EXPECT_EQ(edit->AnimModelOffsetFromEntityDef("loose"), hxVec3(0, 0, 0)) << "no model definition";
    EXPECT_EQ(edit->AnimModelOffsetFromEntityDef("missing"), hxVec3(0, 0, 0));

    const hxDict broken = Args("models/broken");
    EXPECT_EQ(edit->AnimModelFromSpawnArgs(&broken), nullptr) << "only the default model";
    // Asked for by name, the defaulted model is handed out; reached through spawn arguments, as
    // just above, it counts as no model.
    hxRenderModel* fallback = edit->AnimModelFromModelDefName("models/broken");
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->IsDefaulted());
    EXPECT_EQ(edit->AnimModelFromModelDefName("char"), skeleton->model);
    const hxDict byDef = Args("char");
    EXPECT_EQ(edit->AnimModelFromSpawnArgs(&byDef), skeleton->model);
}

TEST_F(EditAnimServicesTest, AnimsByNumberAndName) {
    const hxDict args = Args("char");
    const hxDeclModelDef* def = edit->AnimModelDefFromSpawnArgs(&args);
    ASSERT_EQ(def, ModelDef("char"));
    // Slot 0 holds no anim, so valid numbers run from 1 to the count less one. That is why 0, 4
    // and -1 below answer like a missing anim.
    EXPECT_EQ(def->AnimCount(), 4) << "three anims: numbers 1 .. 3";
    const hxDict none = Args("nothing");
    EXPECT_EQ(edit->AnimModelDefFromSpawnArgs(&none), nullptr);

    struct Case {
        int num;
        const char* name;
        const char* clip;
    };
    for (const Case& c : {Case{1, "walk1", "anim/walk.md5anim"}, Case{2, "walk2", "anim/run.md5anim"},
                          Case{3, "pose", "anim/pose.md5anim"}, Case{0, "", nullptr}, Case{4, "", nullptr},
                          Case{-1, "", nullptr}}) {
        // A bad number gives an empty string, not null, so callers can print the name without a
        // test.
        EXPECT_STREQ(edit->AnimNameFromSpawnArgs(&args, c.num), c.name) << c.num;
        // Answers the anim's name, "walk1" for number 1, and not the path of its clip.
        EXPECT_STREQ(edit->AnimFileNameByIndex(def, c.num), c.name) << c.num;
        EXPECT_EQ(edit->AnimFromModelDefObject(def, c.num), c.clip != nullptr ? Clip(c.clip) : nullptr) << c.num;
        // The rate is 1 for the bad numbers too.
        EXPECT_EQ(edit->AnimRate(def, c.num), 1.0f) << c.num;
    }
    EXPECT_STREQ(edit->AnimNameFromSpawnArgs(&none, 1), "");
    EXPECT_EQ(edit->AnimFromModelDefObject(nullptr, 1), nullptr);

    // A full name takes exactly that anim; a base name draws one of its anims from the game's
    // generator.
    EXPECT_EQ(edit->AnimFromEntityDef("ent", "walk2"), Clip("anim/run.md5anim"));
    EXPECT_EQ(edit->AnimFromEntityDef("ent", "walk3"), nullptr);
    EXPECT_EQ(edit->AnimFromEntityDef("missing", "walk"), nullptr);
    // Seeds are chosen so that both clips turn up: 0 gives 1 and 1234 gives an odd number, drawing
    // run, while 1 gives 69070 and 7 gives 483484, both even, drawing walk. The seed is set anew
    // each time because a draw moves the generator on.
    for (const int seed : {0, 1, 7, 1234}) {
        gameLocal.random.SetSeed(seed);
        // Unsigned arithmetic wraps where signed overflow would be undefined. The low 15 bits
        // modulo 2 then pick the first or second anim of that base name.
        const uint32_t next = uint32_t(seed) * 69069u + 1u;
        const char* expected = (next & 0x7fff) % 2 == 0 ? "anim/walk.md5anim" : "anim/run.md5anim";
        EXPECT_EQ(edit->AnimFromEntityDef("ent", "walk"), Clip(expected)) << seed;
    }
}

TEST_F(EditAnimServicesTest, ClipNumbersWithoutAClipOrWithOneFrame) {
    const hxMD5Anim* walk = edit->AnimFindAnim("anim/walk.md5anim");
    const hxMD5Anim* pose = edit->AnimFindAnim("anim/pose.md5anim");
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(edit->AnimFindAnim("anim/missing.md5anim"), nullptr);

    struct Case {
        const hxMD5Anim* clip;
        int length, frames;
        const char* name;
        int frameTime3, frameTime13, frameAt500;
    };
    // 11 frames at 24 a second loop over 10 spans: frame 3's middle is 125 + 20 ms, 500 ms wraps
    // into frame 12 - 10.
    for (const Case& c : {Case{walk, 417, 11, "anim/walk.md5anim", 145, 145, 2},
                          Case{pose, 0, 1, "anim/pose.md5anim", 0, 0, 0}, Case{nullptr, 0, 0, "", 0, 0, 0}}) {
        // Ten spans of 1000 / 24 ms make 416.67, which rounds up to 417. A single frame has no
        // span, so its length is 0.
        EXPECT_EQ(edit->AnimLength(c.clip), c.length) << c.name;
        EXPECT_EQ(edit->AnimNumFrames(c.clip), c.frames) << c.name;
        EXPECT_STREQ(edit->AnimName(c.clip), c.name);
        EXPECT_EQ(edit->AnimFrameTime(c.clip, 3), c.frameTime3) << c.name;
        // Frame 13 wraps over the ten spans to 13 - 10 = 3 and so shares frame 3's time. With one
        // frame there are no spans to wrap over, and the answer has to be 0.
        EXPECT_EQ(edit->AnimFrameTime(c.clip, 13), c.frameTime13) << c.name;
        EXPECT_EQ(edit->AnimTimeToFrame(c.clip, 500), c.frameAt500) << c.name;
    }
}

// Unlike the frame numbers of the test before, posing does not loop: a time beyond the end holds
// the last frame.
TEST_F(EditAnimServicesTest, FramesHoldTheLastPoseAndPlaceTheOffset) {
    const hxMD5Anim* walk = Clip("anim/walk.md5anim");
    hxJointMat joints[ANIMATOR_JOINTS];
    const hxVec3 offset(5, 0, 7);

    // Past the end the root stays at frame 10 (x 10); the hips ride on it one unit up.
    edit->ANIM_CreateAnimFrame(skeleton->model, walk, ANIMATOR_JOINTS, joints, 5000, offset, false);
    EXPECT_EQ(joints[0].GetTranslation(), hxVec3(15, 0, 7));
    EXPECT_EQ(joints[1].GetTranslation(), hxVec3(15, 0, 8));
    // With the last argument true the root's own travel is dropped, so it sits exactly at the
    // offset. Joint 4 stands 3.5 above the root, hence 7 + 3.5 = 10.5.
    edit->ANIM_CreateAnimFrame(skeleton->model, walk, ANIMATOR_JOINTS, joints, 5000, offset, true);
    EXPECT_EQ(joints[0].GetTranslation(), offset);
    EXPECT_EQ(joints[4].GetTranslation(), hxVec3(5, 0, 10.5f));

    // A clip of another skeleton: a warning and every joint at the offset, unturned.
    TestCommon().Clear();
    edit->ANIM_CreateAnimFrame(skeleton->model, Clip("anim/two.md5anim"), ANIMATOR_JOINTS, joints, 0, offset, false);
    EXPECT_TRUE(HasWarning("Model 'models/char.md5mesh' has different # of joints (6) than anim 'anim/two.md5anim' (2)"));
    for (const hxJointMat& m : joints) {
        EXPECT_EQ(m.GetTranslation(), offset);
        // The diagonal of a rotation matrix adds up to 3 just when there is no turn at all, so one
        // sum checks the whole rotation.
        EXPECT_EQ(m(0, 0) + m(1, 1) + m(2, 2), 3.0f);
    }

    // The joint count of the record must be the model's, and there must be a frame to fill.
    EXPECT_THROW(edit->ANIM_CreateAnimFrame(skeleton->model, walk, 5, joints, 0, offset, false), hxException);
    EXPECT_THROW(edit->ANIM_CreateAnimFrame(skeleton->model, walk, ANIMATOR_JOINTS, nullptr, 0, offset, false),
                 hxException);
    // Nothing to pose: the frame is left alone.
    joints[0].SetTranslation(hxVec3(9, 9, 9));
    // The mark of nines set just above survives both calls, which shows that neither wrote to the
    // frame.
    edit->ANIM_CreateAnimFrame(nullptr, walk, ANIMATOR_JOINTS, joints, 0, offset, false);
    edit->ANIM_CreateAnimFrame(skeleton->model, nullptr, ANIMATOR_JOINTS, joints, 0, offset, false);
    EXPECT_EQ(joints[0].GetTranslation(), hxVec3(9, 9, 9));
}

TEST_F(EditAnimServicesTest, MeshesArePosedAtTheFrameOverTwentyFour) {
    // This local mesh records the poses, whichever model the entity definition names; the
    // definition supplies the anim and the offset.
    PosedMesh mesh;
    // Frame 48 is 2000 ms: frame 20 of a clip at 10 a second.
    std::unique_ptr<hxRenderModel> posed(edit->AnimCreateMeshForAnim(&mesh, "slowent", "slow", 48, false));
    ASSERT_NE(posed, nullptr);
    ASSERT_EQ(mesh.poses.size(), 1u);
    ASSERT_EQ(mesh.poses[0].size(), size_t(ANIMATOR_JOINTS));
    // Slow moves its root 1 a frame, so frame 20 stands at x 20. Taking the frame number as one of
    // the clip's own frames would run past its 30 frames and hold the last, at x 29.
    EXPECT_EQ(mesh.poses[0][0].GetTranslation(), hxVec3(20, 0, 0));
    EXPECT_EQ(mesh.poses[0][1].GetTranslation(), hxVec3(20, 0, 1));

    // The definition's model offset goes onto the root.
    std::unique_ptr<hxRenderModel> offset(edit->AnimCreateMeshForAnim(&mesh, "ent", "pose", 0, false));
    ASSERT_NE(offset, nullptr);
    // The pose clip's root is at zero, so what is left is the offset of "char" alone.
    EXPECT_EQ(mesh.poses.back()[0].GetTranslation(), hxVec3(1, 2, 3));

    // Without a model definition the anim is a file name, or the file of its "anim" key.
    std::unique_ptr<hxRenderModel> byKey(edit->AnimCreateMeshForAnim(&mesh, "loose", "run", 24, false));
    ASSERT_NE(byKey, nullptr);
    // Frame 24 is one second, well past run's 417 ms. Its last frame is number 10 at 2 units a
    // frame, so x is 20.
    EXPECT_EQ(mesh.poses.back()[0].GetTranslation(), hxVec3(20, 0, 0)) << "1000 ms holds the last frame";
    std::unique_ptr<hxRenderModel> byFile(edit->AnimCreateMeshForAnim(&mesh, "loose", "anim/walk.md5anim", 0, false));
    EXPECT_NE(byFile, nullptr);

    EXPECT_EQ(edit->AnimCreateMeshForAnim(&mesh, "loose", "walk", 0, false), nullptr) << "no such key";
    EXPECT_EQ(edit->AnimCreateMeshForAnim(&mesh, "ent", "sprint", 0, false), nullptr);
    // "walk1" is a good anim of "ent", so the missing entity is the one reason for null here.
    EXPECT_EQ(edit->AnimCreateMeshForAnim(&mesh, "missing", "walk1", 0, false), nullptr);
    EXPECT_EQ(edit->AnimCreateMeshForAnim(nullptr, "ent", "walk1", 0, false), nullptr);
    // The four successful calls are recorded and nothing else: a refused call must give up before
    // it poses the mesh.
    EXPECT_EQ(mesh.poses.size(), 4u);
}

}  // namespace

namespace {

// The console command writes the same lines to two places, but the rule above the list and the
// count below it go to the console alone.
TEST_F(EditAnimServicesTest, ListAnimsOfADefinitionPrintsAndAppendsEachAnimsClips) {
    gameLocal.InitConsoleCommands();
    // The file starts with a line of its own, so the check below can tell appending from
    // overwriting.
    TestFileSystem().Put("animations.txt", "earlier\n");
    TestCommon().Clear();
    // Runs the command at once instead of queueing it, so its output is there for the next check.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listAnims ent");
    const std::string lines = "walk1\tanim/walk.md5anim\nwalk2\tanim/run.md5anim\npose\tanim/pose.md5anim\n";
    // The count printed is the definition's own, which includes the empty slot 0: 4 for three
    // listed anims.
    EXPECT_EQ(TestCommon().printed, "----------------\n" + lines + "4 anims\n");
    // The file's Printf writes its line ends as carriage return and line feed.
    EXPECT_EQ(TestFileSystem().Get("animations.txt"),
              "earlier\nwalk1\tanim/walk.md5anim\r\nwalk2\tanim/run.md5anim\r\npose\tanim/pose.md5anim\r\n");
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_basepath");

    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listAnims missing");
    EXPECT_EQ(TestCommon().printed, "Entitydef 'missing' not found\n");
    gameLocal.ShutdownConsoleCommands();
}

}  // namespace
