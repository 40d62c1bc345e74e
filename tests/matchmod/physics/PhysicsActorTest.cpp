// The actor physics: the clip-model axis along gravity, its mass, pushing while bound, the
// ground entity's handle, and the save record with a short one refused.
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_Actor.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <vector>

namespace {

class OpenActor : public hxPhysics_Actor {
public:
    void StandOn(const hxEntity* entity) { groundEntity.Set(entity); }
};

class PhysicsActorTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-512, -512, -16), hxVec3(512, 512, 0)}});
    }
};

TEST_F(PhysicsActorTest, TheClipModelAxisFollowsGravity) {
    struct Case {
        hxVec3 gravity;
        hxMat3 axis;
    };
    const Case cases[] = {
        {hxVec3(0, 0, -800), hxMat3::IDENTITY},
        {hxVec3(0, 0, 0), hxMat3::IDENTITY},
        {hxVec3(0, 0, 1), hxMat3(1, 0, 0, 0, -1, 0, 0, 0, -1)},
        {hxVec3(-3, 0, 0), hxMat3(0, 1, 0, 0, 0, 1, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gravity.x << " " << c.gravity.z);
        OpenActor actor;
        actor.AssignGravity(c.gravity);
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) EXPECT_NEAR(actor.GravityAxis()[row][col], c.axis[row][col], 1e-5f);
        }
    }
}

TEST_F(PhysicsActorTest, MassBindingAndGround) {
    OpenActor actor;
    EXPECT_EQ(actor.MassOf(-1), 100.0f);
    actor.AssignMass(50.0f, -1);
    EXPECT_EQ(actor.MassOf(-1), 50.0f);

    hxEntity* owner = Spawn<hxEntity>();
    hxEntity* master = Spawn<hxEntity>();
    actor.SetOwnerEntity(owner);
    EXPECT_TRUE(actor.CanBePushed());
    actor.AttachToMaster(master, false);
    EXPECT_FALSE(actor.CanBePushed());
    actor.AttachToMaster(nullptr, false);
    EXPECT_TRUE(actor.CanBePushed());

    // The same clip model with the free flag stays; a different one replaces it.
    auto* model = new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)), CONTENTS_SOLID);
    actor.SetClipModel(model, 1.0f, 0, true);
    actor.SetClipModel(model, 1.0f, 0, true);
    EXPECT_EQ(actor.ClipModelAt(0), model);
    EXPECT_TRUE(model->IsLinked());

    hxEntity* floor = Spawn<hxEntity>();
    actor.StandOn(floor);
    EXPECT_EQ(actor.GroundEntity(), floor);
    delete floor;
    EXPECT_EQ(actor.GroundEntity(), nullptr);
}

// The actor's pose is its clip model's own: where the model lies, its sweeps start and it is
// linked again; the clip-model axis from gravity does not turn the sweeps.
TEST_F(PhysicsActorTest, ThePoseAndClipTestsAreTheClipModels) {
    hxEntity* owner = Spawn<hxEntity>();
    OpenActor actor;
    EXPECT_EQ(actor.ClipModelCount(), 1);
    actor.SetOwnerEntity(owner);
    actor.AssignClipMask(CONTENTS_SOLID);
    auto* model = new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)), CONTENTS_BODY);
    actor.SetClipModel(model, 1.0f, 0, true);
    model->LinkIntoSectors(owner, 0, hxVec3(5, 0, 1), hxMat3::IDENTITY);
    EXPECT_EQ(actor.OriginOf(0), hxVec3(5, 0, 1));
    // Down onto the floor at z 0 from z 1 (sweeps stop a quarter unit short).
    hxTrace trace;
    actor.ClipTranslation(trace, hxVec3(0, 0, -10), nullptr);
    EXPECT_LT(trace.fraction, 0.1f);
    EXPECT_NEAR(trace.endPosition.x, 5.0f, 1e-4f);
    actor.UnlinkClipModels();
    EXPECT_FALSE(model->IsLinked());
    actor.LinkClipModels();
    EXPECT_TRUE(model->IsLinked());
    EXPECT_EQ(model->origin, hxVec3(5, 0, 1));
}

TEST_F(PhysicsActorTest, TheSaveRecordRoundTrips) {
    hxEntity* master = Spawn<hxEntity>();
    hxEntity* floor = Spawn<hxEntity>();
    OpenActor actor;
    actor.AssignMass(80.0f, -1);
    actor.AssignGravity(hxVec3(0, 0, 1));
    actor.AttachToMaster(master, false);
    actor.StandOn(floor);
    hxFile_Memory out;
    std::vector<char> bytes;
    {
        hxSaveGame save(&out);
        save.AddObject(master);
        actor.Save(&save);
        bytes.assign(out.GetDataPtr(), out.GetDataPtr() + out.Length());
    }
    auto RestoreInto = [&](const std::vector<char>& data, OpenActor& target) {
        hxFile_Memory in("save");
        in.SetData(data.data(), int(data.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(master);
        try {
            target.Restore(&restore);
        } catch (const hxException&) {
            return false;
        }
        return !restore.Failed();
    };
    OpenActor back;
    ASSERT_TRUE(RestoreInto(bytes, back));
    EXPECT_EQ(back.MassOf(-1), 80.0f);
    EXPECT_EQ(back.GravityAxis(), actor.GravityAxis());
    EXPECT_FALSE(back.CanBePushed());
    EXPECT_EQ(back.GroundEntity(), floor);

    OpenActor untouched;
    ASSERT_FALSE(RestoreInto(std::vector<char>(bytes.begin(), bytes.end() - 1), untouched));
    EXPECT_EQ(untouched.MassOf(-1), 100.0f);
    EXPECT_TRUE(untouched.CanBePushed());
}

TEST_F(PhysicsActorTest, AMasterThatIsNoEntityRefusesTheRecordAndFreesTheClipModelReadForIt) {
    hxEntity* master = Spawn<hxEntity>();
    OpenActor actor;
    actor.SetClipModel(new hxClipModel(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)), CONTENTS_BODY), 1.0f);
    actor.AttachToMaster(master, false);
    hxFile_Memory out;
    std::vector<char> bytes;
    {
        hxSaveGame save(&out);
        save.AddObject(master);
        actor.Save(&save);
        bytes.assign(out.GetDataPtr(), out.GetDataPtr() + out.Length());
    }
    // Object 1 of the load is no entity: the record is refused with its error, and the clip model
    // read before the check must not outlive it (the leak check at exit would say so).
    OpenActor notAnEntity;
    OpenActor target;
    hxFile_Memory in("save");
    in.SetData(bytes.data(), int(bytes.size()));
    hxRestoreGame restore(&in);
    restore.AddObject(&notAnEntity);
    const hxClipModel* before = target.ClipModelAt(0);
    EXPECT_THROW(target.Restore(&restore), hxException);
    EXPECT_TRUE(restore.Failed());
    // Its own clip model stays.
    EXPECT_EQ(target.ClipModelAt(0), before);
}

}  // namespace
