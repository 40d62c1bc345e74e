// The static-multi physics of a glass of several shards: bodies added by identifier and trimmed,
// removal, rigid placing, the combined answers, the unsupported clip tests, following a master,
// the snapshot with differing body counts and its 8-bit count, and the save record.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_StaticMulti.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Most tests here use the glass as a bare object that knows its owner but isn't installed on it,
// so they call its methods directly.
class PhysicsStaticMultiTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // One slab with its top at z = 0. The shards hang at z = 50 and reach down only to 46, so
        // they stay clear of it.
        LoadWorld({{hxVec3(-512, -512, -16), hxVec3(512, 512, 0)}});
        owner = Spawn<hxEntity>();
    }
    static hxClipModel* Shard(int contents = CONTENTS_SOLID) {
        // Made with new because the glass takes the model over in SetClipModel. Where a model is
        // refused, the test still owns it and has to delete it.
        return new hxClipModel(hxBounds(hxVec3(-4, -1, -4), hxVec3(4, 1, 4)), contents);
    }
    // A glass of n shards, shard i at (10 i, 0, 50).
    void MakeGlass(hxPhysics_StaticMulti& glass, int n) {
        // The owner comes first, and each shard is added before it is placed, because PlaceOrigin
        // with an identifier that has no body does nothing.
        glass.SetOwnerEntity(owner);
        for (int i = 0; i < n; i++) {
            glass.SetClipModel(Shard(), 1.0f, i);
            glass.PlaceOrigin(hxVec3(10.0f * float(i), 0, 50), i);
        }
    }
    bool Warned(const char* text) const {
        // Searches the warnings collected so far for part of the text. A test that expects no
        // warning has to clear the list first, or an earlier one would match.
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hxEntity* owner = nullptr;
};

TEST_F(PhysicsStaticMultiTest, BodiesComeWithTheirIdentifierAndTrailingEmptyOnesGo) {
    hxPhysics_StaticMulti glass;
    glass.SetOwnerEntity(owner);
    // A new object already has one body, filled with the shared scratch box, so body 0 can be
    // asked about before a model is set.
    EXPECT_EQ(glass.ClipModelCount(), 1);
    EXPECT_EQ(glass.ClipModelAt(0), &hxClipModel::ScratchBoxModel());

    hxClipModel* shard = Shard();
    // Setting identifier 5 grows the list to 6 bodies. The gap from 1 to 4 is filled with the
    // scratch box and an identity pose, so a body's index stays equal to its identifier.
    glass.SetClipModel(shard, 1.0f, 5);
    EXPECT_EQ(glass.NumBodies(), 6);
    EXPECT_EQ(glass.ClipModelCount(), 6);
    EXPECT_EQ(shard->clipId, 5);
    for (int i = 1; i < 5; i++) {
        EXPECT_EQ(glass.ClipModelAt(i), &hxClipModel::ScratchBoxModel());
        EXPECT_EQ(glass.PoseAt(i).origin, hxVec3(0, 0, 0));
        EXPECT_EQ(glass.PoseAt(i).axis, hxMat3::IDENTITY);
    }
    // Emptying body 5 leaves nothing real behind body 0, so bodies 5 down to 1 are trimmed: 6
    // becomes 1. Body 0 stays even though it is empty too.
    glass.SetClipModel(nullptr, 1.0f, 5);
    EXPECT_EQ(glass.NumBodies(), 1);
    EXPECT_EQ(glass.ClipModelCount(), 1);

    // A negative identifier takes nothing and changes nothing.
    hxClipModel* stray = Shard();
    glass.SetClipModel(stray, 1.0f, -1);
    glass.SetClipModel(stray, 1.0f, -7);
    EXPECT_EQ(glass.NumBodies(), 1);
    EXPECT_EQ(glass.ClipModelAt(0), &hxClipModel::ScratchBoxModel());
    // The refused model was not taken over, so it is freed here.
    delete stray;
}

TEST_F(PhysicsStaticMultiTest, RemovingABodyMovesTheLaterOnesDown) {
    hxPhysics_StaticMulti glass;
    MakeGlass(glass, 2);
    // Fetched before the removal, to show that the same model moves down and isn't replaced by a
    // new one.
    hxClipModel* second = glass.ClipModelAt(1);
    glass.RemoveClipModelAt(0, true);
    EXPECT_EQ(glass.NumBodies(), 1);
    EXPECT_EQ(glass.ClipModelAt(0), second);
    // The pose moves down along with the model: body 0 now has the (10, 0, 50) that belonged to
    // body 1.
    EXPECT_EQ(glass.OriginOf(0), hxVec3(10, 0, 50));
    glass.RemoveClipModelAt(3, true);   // out of range
    glass.RemoveClipModelAt(-1, true);
    EXPECT_EQ(glass.NumBodies(), 1);

    // With every body gone the whole-object placings do nothing; the getters fall back.
    glass.RemoveClipModelAt(0, true);
    // Removal can go down to no bodies at all, unlike SetClipModel with null, which keeps body 0.
    EXPECT_EQ(glass.NumBodies(), 0);
    // The identifier -1 means the whole object, which is placed relative to body 0. With no body
    // there is nothing to measure from, so the call must return early.
    glass.PlaceOrigin(hxVec3(1, 2, 3), -1);
    glass.PlaceAxis(hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), -1);
    glass.ShiftBy(hxVec3(1, 1, 1), -1);
    EXPECT_EQ(glass.OriginOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(glass.AxisOf(0), hxMat3::IDENTITY);
    EXPECT_EQ(glass.ContentsOf(-1), 0);
}

TEST_F(PhysicsStaticMultiTest, PlacingMovesOneBodyOrAllRigidly) {
    hxPhysics_StaticMulti glass;
    MakeGlass(glass, 3);
    // Body 0 goes to the given point and the others get the same shift, here (100, 0, 10): body 2
    // goes from (20, 0, 50) to (120, 0, 60).
    glass.PlaceOrigin(hxVec3(100, 0, 60), -1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(glass.OriginOf(i), hxVec3(100 + 10.0f * float(i), 0, 60)) << i;
    glass.PlaceOrigin(hxVec3(0, 0, 0), 1);
    EXPECT_EQ(glass.OriginOf(1), hxVec3(0, 0, 0));
    EXPECT_EQ(glass.OriginOf(2), hxVec3(120, 0, 60));
    // The clip model has to move with the pose, or collisions would still happen at the old place.
    EXPECT_EQ(glass.ClipModelAt(1)->origin, hxVec3(0, 0, 0));
    // Puts body 1 back in the row, so that the turn below starts from evenly spaced shards.
    glass.PlaceOrigin(hxVec3(110, 0, 60), 1);

    // Turning all of them 90 degrees about z keeps them in place around body 0.
    const hxMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // Offsets from body 0 turn along with the axes: body 2 at (120, 0, 60) has the offset (20, 0,
    // 0), which becomes (0, 20, 0) and puts it at (100, 20, 60).
    glass.PlaceAxis(quarter, -1);
    for (int i = 0; i < 3; i++) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) EXPECT_NEAR(glass.AxisOf(i)[r][c], quarter[r][c], 1e-5f);
        }
        EXPECT_NEAR(glass.OriginOf(i).x, 100.0f, 1e-3f);
        EXPECT_NEAR(glass.OriginOf(i).y, 10.0f * float(i), 1e-3f);
    }
    glass.PlaceOrigin(hxVec3(1, 1, 1), 7);   // another identifier does nothing
    EXPECT_NEAR(glass.OriginOf(0).x, 100.0f, 1e-3f);
}

TEST_F(PhysicsStaticMultiTest, CombinedContentsAndBounds) {
    hxPhysics_StaticMulti glass;
    // With only the empty body there is nothing to enclose, so the bounds come back inverted,
    // minimum above maximum. Adding a point to such bounds gives just that point.
    EXPECT_EQ(glass.WorldBoundsOf(-1)[0], hxVec3(1e30f, 1e30f, 1e30f));
    EXPECT_EQ(glass.WorldBoundsOf(-1)[1], hxVec3(-1e30f, -1e30f, -1e30f));
    glass.SetOwnerEntity(owner);
    glass.SetClipModel(Shard(CONTENTS_SOLID), 1.0f, 0);
    // Skips identifier 1 on purpose, which leaves an empty body in the middle that must answer 0
    // for its contents.
    glass.SetClipModel(Shard(CONTENTS_WATER), 1.0f, 2);
    glass.PlaceOrigin(hxVec3(20, 0, 50), 2);
    EXPECT_EQ(glass.ContentsOf(-1), CONTENTS_SOLID | CONTENTS_WATER);
    EXPECT_EQ(glass.ContentsOf(1), 0);
    EXPECT_EQ(glass.ContentsOf(9), 0);
    glass.PlaceOrigin(hxVec3(0, 0, 50), 0);
    const hxBounds world = glass.WorldBoundsOf(-1);
    // Body 2 stands 20 units further along x with the same y, z and size, so the lower corner of
    // the union comes from body 0 and the upper corner from body 2.
    EXPECT_EQ(world[0], glass.ClipModelAt(0)->absoluteBounds[0]);
    EXPECT_EQ(world[1], glass.ClipModelAt(2)->absoluteBounds[1]);
    const hxBounds local = glass.LocalBoundsOf(-1);   // less body 0's origin
    EXPECT_EQ(local[0], world[0] - hxVec3(0, 0, 50));
    EXPECT_EQ(local[1], world[1] - hxVec3(0, 0, 50));
    glass.AssignContents(CONTENTS_BODY, -1);
    // The new contents replace the old ones in the bodies with models; the solid and water bits
    // are gone from the combined answer.
    EXPECT_EQ(glass.ContentsOf(-1), CONTENTS_BODY);
}

TEST_F(PhysicsStaticMultiTest, ClipTestsAreRefusedWithAWarning) {
    hxPhysics_StaticMulti glass;
    MakeGlass(glass, 1);
    hxTrace trace;
    // Set to a full move first, so the 0 read afterwards must have been written by the call. A
    // fraction of 0 tells the caller that nothing could move.
    trace.fraction = 1.0f;
    glass.ClipTranslation(trace, hxVec3(0, 0, -100), nullptr);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_TRUE(Warned("hxPhysics_StaticMulti::ClipTranslation called"));
    trace.fraction = 1.0f;
    glass.ClipRotation(trace, hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 90.0f), nullptr);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_TRUE(Warned("hxPhysics_StaticMulti::ClipRotation called"));
}

TEST_F(PhysicsStaticMultiTest, ABoundGlassFollowsItsMaster) {
    hxEntity* master = Spawn<hxEntity>();
    master->PlaceAt(hxVec3(0, 0, 0));
    hxPhysics_StaticMulti glass;
    MakeGlass(glass, 2);
    // Without a master there is nothing to follow, so the step reports no movement.
    EXPECT_FALSE(glass.Simulate(16, 16));
    // The entity and the glass are bound separately, because this glass isn't the owner's
    // installed physics and wouldn't hear of the entity's binding.
    owner->AttachTo(master, true);
    glass.AttachToMaster(master, true);
    EXPECT_TRUE(glass.Simulate(16, 16));   // true though the master did not move
    master->PlaceAt(hxVec3(0, 100, 0));
    EXPECT_TRUE(glass.Simulate(16, 32));
    // Body 1 keeps its offset from the master: (10, 0, 50) plus the master's move of (0, 100, 0).
    EXPECT_EQ(glass.OriginOf(1), hxVec3(10, 100, 50));
    EXPECT_EQ(glass.ClipModelAt(1)->origin, hxVec3(10, 100, 50));
}

// Packs one glass's snapshot followed by a marker and reads it into another; the marker read.
int32_t RoundTrip(const hxPhysics_StaticMulti& from, hxPhysics_StaticMulti& to) {
    SnapshotPipe pipe(1 << 16);
    from.PackSnapshot(pipe.Writer());
    // The marker sits directly behind the snapshot. If the reader takes one bit too few or too
    // many, the 16 bits read afterwards no longer line up with it.
    pipe.Writer().WriteBits(0x5A5A, 16);
    hxDeltaBitMsg& reader = pipe.Reader();
    to.UnpackSnapshot(reader);
    return reader.ReadBits(16);
}

TEST_F(PhysicsStaticMultiTest, TheSnapshotReaderDecodesExactlyTheCountItReads) {
    const struct {
        int written;
        // The number of bodies in the receiver, which may be fewer or more than the snapshot
        // carries.
        int held;
    } cases[] = {{3, 3}, {3, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " read by " << c.held);
        hxPhysics_StaticMulti from;
        MakeGlass(from, c.written);
        from.PlaceOrigin(hxVec3(5, 5, 5), -1);
        hxPhysics_StaticMulti to;
        MakeGlass(to, c.held);
        // Lifts the receiver 1000 units away from the sent poses, so a body that wasn't updated
        // can be told from one that was.
        to.ShiftBy(hxVec3(0, 0, 1000), -1);
        EXPECT_EQ(RoundTrip(from, to), 0x5A5A);   // nothing left over, nothing read beyond
        // A snapshot updates poses but doesn't add or remove bodies. With 3 sent and 2 held, the
        // third pose is still read from the stream and then dropped.
        ASSERT_EQ(to.NumBodies(), c.held);
        for (int i = 0; i < c.held; i++) {
            // With 2 sent and 3 held, body 2 keeps its own pose: x = 20 and z = 50 + 1000 = 1050.
            const hxVec3 expected = i < c.written ? from.OriginOf(i) : hxVec3(10.0f * float(i), 0, 1050);
            EXPECT_EQ(to.OriginOf(i), expected) << i;
        }
    }
}

TEST_F(PhysicsStaticMultiTest, AtMost255PosesTravel) {
    hxPhysics_StaticMulti from;
    // An 8-bit count ends at 255. Of 300 bodies, those with index 0 to 254 are sent and the last
    // 45 are not.
    MakeGlass(from, 300);
    hxPhysics_StaticMulti to;
    MakeGlass(to, 300);
    to.ShiftBy(hxVec3(0, 0, 1000), -1);
    // Building the two glasses may have warned already, and the check below is about the round
    // trip alone.
    TestCommon().warnings.clear();
    EXPECT_EQ(RoundTrip(from, to), 0x5A5A);
    EXPECT_FALSE(Warned("overflow"));
    EXPECT_EQ(to.OriginOf(254), from.OriginOf(254));
    // The first body past the limit is untouched: x = 10 * 255 = 2550, at the lifted height of
    // 1050.
    EXPECT_EQ(to.OriginOf(255), hxVec3(2550, 0, 1050));
}

TEST_F(PhysicsStaticMultiTest, TheSaveRecordKeepsPosesAndClipModels) {
    hxPhysics_StaticMulti glass;
    MakeGlass(glass, 3);
    // Empties the middle body. It isn't trimmed because body 2 behind it still has a model, so the
    // record has to carry an empty slot.
    glass.SetClipModel(nullptr, 1.0f, 1);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) {
        // The owner has to be known to the save before the glass refers to it, and the restore
        // below registers it in the same order so that the reference finds the same entity.
        save.AddObject(owner);
        glass.Save(&save);
    });
    hxPhysics_StaticMulti back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) {
        restore.AddObject(owner);
        back.Restore(&restore);
    }));
    ASSERT_EQ(back.NumBodies(), 3);
    EXPECT_EQ(back.OwnerEntity(), owner);
    EXPECT_EQ(back.ClipModelAt(1), &hxClipModel::ScratchBoxModel());
    EXPECT_EQ(back.OriginOf(2), hxVec3(20, 0, 50));
    ASSERT_NE(back.ClipModelAt(2), &hxClipModel::ScratchBoxModel());
    // The same index means that the restored model uses the same trace model as the one that was
    // saved.
    EXPECT_EQ(back.ClipModelAt(2)->traceModelIndex, glass.ClipModelAt(2)->traceModelIndex);

    // A short record, and counts larger than the file, leave the target as it was.
    std::vector<std::vector<uint8_t>> damaged{std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)};
    std::vector<uint8_t> hugePoses = bytes;
    // Overwrites the stored pose count with 1 << 28, or 268435456, far more poses than the
    // record's bytes could hold. The reader has to measure the count against the file before it
    // relies on it.
    PutRecordInt(hugePoses, 4, 1 << 28);
    damaged.push_back(hugePoses);
    std::vector<uint8_t> negativePoses = bytes;
    PutRecordInt(negativePoses, 4, -3);
    damaged.push_back(negativePoses);
    for (const auto& record : damaged) {
        hxPhysics_StaticMulti untouched;
        EXPECT_FALSE(RestoredRecord(record, [&](hxRestoreGame& restore) {
            restore.AddObject(owner);
            untouched.Restore(&restore);
        }));
        // One body and no owner is the state of a new object, so the refused restore wrote neither
        // the poses nor the owner before it gave up.
        EXPECT_EQ(untouched.NumBodies(), 1);
        EXPECT_EQ(untouched.OwnerEntity(), nullptr);
    }
}

}  // namespace
