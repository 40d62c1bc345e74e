// The physics interface's own operations and the static physics: following a master, placing in
// master terms, owning the clip model, the answers without one, and the snapshot round trip.
#include "baselib/math/Angles.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/physics/PushSolver.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cstdint>
#include <vector>

namespace {

using PhysicsStaticTest = EntityFixture;

TEST_F(PhysicsStaticTest, TimesRoundUpToTheFrame) {
    // Fixes the frame length so that the expected multiples of 16 hold.
    gameLocal.frameMsec = 16;
    // 16 stays as it is, while 17 goes up to 32. Negative times come out as 0: for -20, plain
    // rounding up would give -16 instead.
    const int cases[][2] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {-20, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(hxPhysics::RoundUpToFrameTime(c[0]), c[1]) << c[0];
}

TEST_F(PhysicsStaticTest, ABoundBodyFollowsItsMaster) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    hxEntity* child = Thing({{"name", "child"}, {"origin", "110 0 0"}});
    // Bound without orientation: the master's turning carries the position but leaves the child's
    // own axis alone.
    child->AttachTo(master, false);
    const auto& pose = child->defaultPhysicsObj.Pose();
    // The attach stores the offset in master terms: 110 - 100 = 10 along x, as the master isn't
    // turned yet.
    EXPECT_EQ(pose.localOrigin, hxVec3(10, 0, 0));
    master->PlaceAt(hxVec3(200, 0, 0));
    // Moving the master doesn't move the child by itself; the child's next step does, and it
    // reports true because the pose changed.
    EXPECT_TRUE(child->physics->Simulate(16, 16));
    EXPECT_EQ(child->physics->OriginOf(0), hxVec3(210, 0, 0));
    // The master hasn't moved since the last step, so this one reports no change.
    EXPECT_FALSE(child->physics->Simulate(16, 32));

    // Unorientated, the axis stays while the master turns.
    master->OrientToAngles(hxAngles(0, 90, 0));
    child->physics->Simulate(16, 48);
    EXPECT_EQ(child->physics->AxisOf(0), hxMat3::IDENTITY);
    // A second attach while bound changes nothing, not even the orientation.
    child->physics->AttachToMaster(master, true);
    EXPECT_FALSE(child->defaultPhysicsObj.IsOrientated());
    // Placing while bound is in master terms (the master now turned 90 degrees).
    child->physics->PlaceOrigin(hxVec3(10, 0, 0), -1);
    // The local (10, 0, 0) turned by 90 degrees is (0, 10, 0), and with the master at (200, 0, 0)
    // the child ends at (200, 10, 0).
    EXPECT_NEAR(child->physics->OriginOf(0).x, 200.0f, 1e-4f);
    EXPECT_NEAR(child->physics->OriginOf(0).y, 10.0f, 1e-4f);

    // Orientated, the axis turns with the master.
    hxEntity* turning = Thing({{"name", "turning"}, {"origin", "200 0 0"}});
    turning->AttachTo(master, true);
    master->OrientToAngles(hxAngles(0, 180, 0));
    turning->physics->Simulate(16, 64);
    // The binding was made with the master at 90 degrees and the child unturned. Going to 180
    // turns the master by another 90, so the child's forward row now points along +y.
    EXPECT_NEAR(turning->physics->AxisOf(0)[0].y, 1.0f, 1e-5f);
    // Released, it stays where it was carried.
    turning->physics->AttachToMaster(nullptr, true);
    EXPECT_FALSE(turning->defaultPhysicsObj.IsBound());
    EXPECT_FALSE(turning->physics->Simulate(16, 80));
}

TEST_F(PhysicsStaticTest, TheBodyOwnsItsClipModel) {
    hxEntity* e = Thing({{"origin", "1 2 3"}});
    hxPhysics* physics = e->physics;
    // Without a clip model: the point at the origin, no contents, the shared box as model 0.
    EXPECT_EQ(physics->ClipModelCount(), 0);
    EXPECT_EQ(physics->WorldBoundsOf(-1), hxBounds(hxVec3(1, 2, 3)));
    EXPECT_EQ(physics->LocalBoundsOf(-1), hxBounds::ZERO);
    EXPECT_EQ(physics->ContentsOf(-1), 0);
    EXPECT_EQ(physics->ClipModelAt(0), &hxClipModel::ScratchBoxModel());

    // Made with new and handed over: from SetClipModel on, the body decides when the model is
    // freed.
    hxClipModel* model = new hxClipModel(hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), CONTENTS_SOLID);
    physics->SetClipModel(model, 1.0f, 0, true);
    // The same model again with the free flag is kept.
    physics->SetClipModel(model, 1.0f, 0, true);
    EXPECT_EQ(physics->ClipModelAt(0), model);
    EXPECT_TRUE(model->IsLinked());
    // Linked bounds carry the clip margin.
    EXPECT_EQ(physics->WorldBoundsOf(-1),
              hxBounds(hxVec3(0, 1, 2) - CLIP_BOUNDS_MARGIN, hxVec3(2, 3, 4) + CLIP_BOUNDS_MARGIN));
    // A box twice leaves one model, the first one gone.
    physics->AssignClipBox(hxBounds(hxVec3(0, 0, 0), hxVec3(4, 4, 4)), 1.0f);
    physics->AssignClipBox(hxBounds(hxVec3(0, 0, 0), hxVec3(2, 2, 2)), 1.0f);
    EXPECT_EQ(physics->ClipModelCount(), 1);
    // Counts the models linked in the clip world. Had the first box, or the model before it,
    // stayed linked, this would be more than 1.
    EXPECT_EQ(gameLocal.clipWorlds[0]->NumLinked(), 1);
    // The local bounds are the bare box, without the margin that the linked world bounds carry.
    EXPECT_EQ(physics->LocalBoundsOf(-1), hxBounds(hxVec3(0, 0, 0), hxVec3(2, 2, 2)));
    physics->AssignContents(CONTENTS_TRIGGER, -1);
    EXPECT_EQ(physics->ClipModelAt(0)->contents, CONTENTS_TRIGGER);
    // Switched off, the model is no longer found.
    physics->ClipOff();
    hxClipModel* found[4];
    EXPECT_EQ(gameLocal.ClipModelsTouchingBounds(e, physics->WorldBoundsOf(-1), -1, found, 4), 0);
    physics->ClipOn();
    // The same query as before finds the model again, so the 0 above came from switching it off
    // and not from the choice of bounds.
    EXPECT_EQ(gameLocal.ClipModelsTouchingBounds(e, physics->WorldBoundsOf(-1), -1, found, 4), 1);

    EXPECT_FALSE(physics->CanBePushed());
    EXPECT_TRUE(physics->IsResting());
    EXPECT_EQ(physics->AverageContactNormal(), hxVec3(0, 0, 0));
    EXPECT_EQ(physics->AverageGroundNormal(), hxVec3(0, 0, 0));
    EXPECT_EQ(physics->BlockerEntity(), nullptr);
}

TEST_F(PhysicsStaticTest, APoseSurvivesTheSnapshot) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "5 0 0"}});
    hxEntity* sent = Thing({{"name", "sent"}, {"origin", "12.5 -3 7"}, {"angle", "33"}});
    // The unbound pass has to come first, because the entity is attached in the second and stays
    // so until the Detach at the end.
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound);
        if (bound) sent->AttachTo(master, true);
        // A new receiver for each pass, so the bound result can't pass on values left from the
        // unbound one.
        hxPhysics_Static received;
        SnapshotRoundTrip(*sent->physics, received);
        EXPECT_EQ(received.OriginOf(0), sent->physics->OriginOf(0));
        // In the second pass this differs from the world origin: with the master at x = 5 the
        // local x is 12.5 - 5 = 7.5.
        EXPECT_EQ(received.Pose().localOrigin, sent->defaultPhysicsObj.Pose().localOrigin);
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) {
                // The origins have to match exactly, but the axis of the entity turned by 33
                // degrees is allowed a small rounding error.
                EXPECT_NEAR(received.AxisOf(0)[row][col], sent->physics->AxisOf(0)[row][col], 1e-5f);
            }
        }
    }
    sent->Detach();
}

TEST_F(PhysicsStaticTest, TheKindsKeepTheirValuesWithinRange) {
    hxPhysics_RigidBody body;
    body.AssignBounciness(0.25f);
    // A value out of range is ignored and not clamped: the bounciness stays at 0.25 and doesn't
    // become 1.
    body.AssignBounciness(1.5f);
    EXPECT_EQ(body.Bounciness(), 0.25f);
    body.AssignFriction(0.1f, 0.2f, 0.3f);
    // One bad value refuses the whole call. The two 0.5 values are in range by themselves but
    // aren't taken over either, so the three frictions change together or not at all.
    body.AssignFriction(0.5f, -0.1f, 0.5f);
    EXPECT_EQ(body.LinearFriction(), 0.1f);
    EXPECT_EQ(body.AngularFriction(), 0.2f);
    EXPECT_EQ(body.ContactFriction(), 0.3f);
    hxPhysics_Parametric mover;
    EXPECT_FALSE(mover.IsPusher());
    mover.AssignPusher(2);
    EXPECT_TRUE(mover.IsPusher());
    // IsType also answers true for a base class, but not for another kind of physics derived from
    // it.
    EXPECT_TRUE(mover.IsType(hxPhysics::Type));
    EXPECT_FALSE(mover.IsType(hxPhysics_Static::Type));
}

TEST_F(PhysicsStaticTest, ThePushSolverPutsWhatItMovedBack) {
    hxEntity* crate = Thing({{"name", "crate"}});
    {
        // Lives only within this block, so that its destruction while still installed on the crate
        // can be checked after the brace.
        hxPhysics_RigidBody body;
        body.SetOwnerEntity(crate);
        crate->InstallPhysics(&body);
        crate->PlaceAt(hxVec3(1, 1, 1));
        // The push solver is shared through gameLocal, so leftovers from earlier use would spoil
        // the count below.
        gameLocal.push.ClearSavedPositions();
        gameLocal.push.SaveEntityPosition(crate);
        // The second save of the same entity is ignored. The position kept is the one from before
        // the step, which is the one to go back to if the push fails.
        gameLocal.push.SaveEntityPosition(crate);   // once per step
        EXPECT_EQ(gameLocal.push.SavedCount(), 1);
        crate->PlaceAt(hxVec3(9, 9, 9));
        gameLocal.push.RestoreSavedPositions();
        EXPECT_EQ(crate->physics->OriginOf(0), hxVec3(1, 1, 1));
        // Restoring goes through to the render entity as well, so the crate is drawn where its
        // physics stands.
        EXPECT_EQ(crate->renderEntity.origin, hxVec3(1, 1, 1));
    }
    // The body went with its scope, and the entity fell back on its own physics.
    EXPECT_EQ(crate->physics, &crate->defaultPhysicsObj);
    delete crate;
    // The slot itself remains but its entity reads as null, so code that walks the saved positions
    // has to expect null there.
    EXPECT_EQ(gameLocal.push.SavedEntityAt(0), nullptr);   // a removed entity is no longer named
    gameLocal.push.ClearSavedPositions();
}

}  // namespace

namespace {

TEST_F(PhysicsStaticTest, TheSaveRecordKeepsPoseClipModelAndBinding) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    hxEntity* child = Thing({{"name", "child"}, {"origin", "110 0 4"}, {"angle", "30"}});
    child->AttachTo(master, true);
    hxFile_Memory out;
    std::vector<char> bytes;
    {
        hxSaveGame save(&out);
        // Registers the child first, so the owner reference in the record can be resolved; the
        // restore registers the same entity for the same reason.
        save.AddObject(child);
        child->defaultPhysicsObj.Save(&save);
        // Copies the bytes out, so they can be restored in full and cut short later without
        // depending on the file object.
        bytes.assign(out.GetDataPtr(), out.GetDataPtr() + out.Length());
    }

    // Reads the bytes into the target and returns false for either kind of failure: an exception
    // thrown on the way, or the restore's own failed flag set without one.
    auto RestoreInto = [&](const std::vector<char>& data, hxPhysics_Static& target) {
        hxFile_Memory in("save");
        in.SetData(data.data(), int(data.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(child);
        try {
            target.Restore(&restore);
        } catch (const hxException&) {
            return false;
        }
        return !restore.Failed();
    };
    hxPhysics_Static back;
    ASSERT_TRUE(RestoreInto(bytes, back));
    EXPECT_EQ(back.OwnerEntity(), child);
    EXPECT_EQ(back.OriginOf(0), child->physics->OriginOf(0));
    EXPECT_EQ(back.AxisOf(0), child->physics->AxisOf(0));
    // The local offset is 110 - 100 = 10 along x and 4 along z. The child's own angle of 30 plays
    // no part, because the offset is in terms of the unturned master.
    EXPECT_EQ(back.Pose().localOrigin, hxVec3(10, 0, 4));
    EXPECT_TRUE(back.IsBound());
    EXPECT_TRUE(back.IsOrientated());
    EXPECT_EQ(back.ClipModelCount(), child->physics->ClipModelCount());

    // Cut short, the record changes nothing of the target.
    hxPhysics_Static untouched;
    // A single missing byte is enough to refuse the record, even though the values before it could
    // all be read.
    ASSERT_FALSE(RestoreInto(std::vector<char>(bytes.begin(), bytes.end() - 1), untouched));
    // The target still has the state of a new object, so the restored values may be taken over
    // only once the whole record has been read.
    EXPECT_EQ(untouched.OriginOf(0), hxVec3(0, 0, 0));
    EXPECT_FALSE(untouched.IsBound());
    EXPECT_EQ(untouched.OwnerEntity(), nullptr);
    child->Detach();
}

}  // namespace
