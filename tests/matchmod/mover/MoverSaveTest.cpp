// The movers' own save levels read back byte for byte into fresh objects, team pointers saved
// as object indices, and counts the rest of a save cannot hold refused as corrupt.
#include "matchmod/mover/Door.h"
#include "matchmod/mover/Elevator.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/mover/MoverPeriodic.h"
#include "matchmod/mover/Plat.h"
#include "matchmod/mover/Pusher.h"
#include "matchmod/mover/SplinePath.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Saves movers, restores them into new objects and compares the bytes of a second save with the
// first. ExpectRoundTrip does this for one class level at a time, while the later tests restore by
// hand to look at single fields or to damage the record. Pointers travel as indices, so the
// objects must be added in the same order for saving and for restoring. The copies are built with
// plain new and not spawned, so what they hold after a restore comes from their constructor or the
// record.
class MoverSaveTest : public MoverFixture {
protected:
    // The class level of T saved from the live object, restored into a fresh one and saved again.
    // The live object is always in the object list (its clip models name it as their entity);
    // in the restore the fresh copy takes its place.
    template <typename T>
    void ExpectRoundTrip(T* live, std::vector<hxClass*> objects = {}) {
        // A caller that gives its own list decides the place of the live object; otherwise it goes
        // to the front.
        if (std::find(objects.begin(), objects.end(), live) == objects.end()) objects.insert(objects.begin(), live);
        const std::vector<uint8_t> first = SavedRecord([&](hxSaveGame& save) {
            for (hxClass* o : objects) save.AddObject(o);
            // The qualified call bypasses virtual dispatch, so just the level named by T is
            // written, even when the object is of a derived class.
            live->T::Save(&save);
        });
        ASSERT_FALSE(first.empty());
        std::unique_ptr<T> copy(new T);
        ASSERT_TRUE(RestoredRecord(first, [&](hxRestoreGame& restore) {
            // The copy takes the live object's index, so a saved pointer to the mover itself comes
            // back pointing at the copy.
            for (hxClass* o : objects) restore.AddObject(o == live ? copy.get() : o);
            copy->T::Restore(&restore);
        }));
        const std::vector<uint8_t> second = SavedRecord([&](hxSaveGame& save) {
            for (hxClass* o : objects) save.AddObject(o == live ? copy.get() : o);
            copy->T::Save(&save);
        });
        // Sizes are compared first because the loop below indexes both records by the length of
        // the first.
        ASSERT_EQ(first.size(), second.size()) << live->GetClassname();
        for (size_t i = 0; i < first.size(); i++) {
            ASSERT_EQ(first[i], second[i]) << live->GetClassname() << " differs at byte " << i;
        }
    }
};

TEST_F(MoverSaveTest, EveryMoverLevelReadsBackByteForByte) {
    hxMover* mover = SpawnWith<hxMover>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}}, {});
    ASSERT_NE(mover, nullptr);
    mover->ProcessEvent(&EV_Time, 1.0f);
    mover->ProcessEvent(&EV_AccelTime, 0.25f);
    mover->ProcessEvent(&EV_Move, -1.0f, 64.0f);
    // Three frames into a move of about a second the profile is still running, so the record holds
    // a move in flight and not just resting values.
    Frames({mover}, 3);
    ExpectRoundTrip(mover);

    hxRotater* rotater = SpawnWith<hxRotater>({{"origin", "100 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}},
                                              {{"start_on", "1"}});
    ASSERT_NE(rotater, nullptr);
    // The periodic level is checked through a rotater, first on its own and then as part of the
    // derived class.
    ExpectRoundTrip<hxMover_Periodic>(rotater);
    ExpectRoundTrip(rotater);

    hxPlat* plat = SpawnWith<hxPlat>({{"origin", "300 0 100"}, {"mins", "-64 -64 -8"}, {"maxs", "64 64 8"}}, {});
    ASSERT_NE(plat, nullptr);
    ExpectRoundTrip(plat);

    wzConveyor* conveyor = SpawnWith<wzConveyor>(
        {{"origin", "0 300 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}}, {{"moveAngle", "90"}, {"speed", "100"}});
    ASSERT_NE(conveyor, nullptr);
    EXPECT_NEAR(conveyor->beltDirection.y, 1.0f, 1e-6f);
    ExpectRoundTrip(conveyor);

    hxElevator* elevator = SpawnWith<hxElevator>({{"origin", "0 600 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"},
                                                  {"floorPos_1", "0 600 0"}, {"floorPos_2", "0 600 128"},
                                                  {"floorDoor_2", "edoor"}},
                                                 {});
    ASSERT_NE(elevator, nullptr);
    ExpectRoundTrip(elevator);
}

TEST_F(MoverSaveTest, ATeamKeepsItsChainThroughObjectIndices) {
    hxDoor* d1 = SpawnWith<hxDoor>({{"origin", "0 0 48"}, {"mins", "-32 -4 -48"}, {"maxs", "32 4 48"}},
                                   {{"team", "gate"}});
    hxDoor* d2 = SpawnWith<hxDoor>({{"origin", "-64 0 48"}, {"mins", "-32 -4 -48"}, {"maxs", "32 4 48"}},
                                   {{"team", "gate"}, {"buddy", "lamp"}});
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d2, nullptr);
    Frames({d1, d2}, 2);
    // Both doors go into the list so that d2's pointer to its leader has an index to be saved
    // under.
    ExpectRoundTrip<hxMover_Binary>(d2, {d1, d2});
    ExpectRoundTrip<hxDoor>(d2, {d1, d2});

    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) {
        save.AddObject(d1);
        save.AddObject(d2);
        d2->hxMover_Binary::Save(&save);
    });
    // A plain hxMover_Binary stands in d2's place at the second index, since this record holds
    // just that level.
    std::unique_ptr<hxMover_Binary> copy(new hxMover_Binary);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) {
        restore.AddObject(d1);
        restore.AddObject(copy.get());
        copy->Restore(&restore);
    }));
    // d1 was spawned first and leads, and d2 is the end of the chain, so its next pointer must
    // come back null.
    EXPECT_EQ(copy->moveLeader, d1);
    EXPECT_EQ(copy->nextInTeam, nullptr);
    EXPECT_EQ(copy->buddyNames.Num(), 1);
}

TEST_F(MoverSaveTest, CountsBeyondWhatRemainsAreRefused) {
    hxElevator* elevator = SpawnWith<hxElevator>(
        {{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"floorPos_1", "0 0 0"}}, {});
    ASSERT_NE(elevator, nullptr);
    std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { elevator->hxElevator::Save(&save); });
    // A million stops cannot fit in the few bytes that follow, so the restore must fail before it
    // fills the list.
    PutRecordInt(bytes, 4, 1000000);   // the stop count after the cabin state
    std::unique_ptr<hxElevator> copy(new hxElevator);
    EXPECT_FALSE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->hxElevator::Restore(&restore); }));
    EXPECT_EQ(copy->floorStops.Num(), 0);

    // The spline path's samples are not saved: a restored path answers -1.
    hxSplinePath* path = SpawnWith<hxSplinePath>(
        {{"origin", "0 0 0"}}, {{"curve_path", "2 ( ( 0 0 0 ) ( 200 0 0 ) )"}});
    ASSERT_NE(path, nullptr);
    // Samples must exist before the save; otherwise the -1 below would prove nothing about the
    // restore.
    ASSERT_GT(path->timeSampleCount, 0);
    const std::vector<uint8_t> pathBytes = SavedRecord([&](hxSaveGame& save) { path->hxSplinePath::Save(&save); });
    std::unique_ptr<hxSplinePath> restored(new hxSplinePath);
    ASSERT_TRUE(RestoredRecord(pathBytes, [&](hxRestoreGame& restore) { restored->hxSplinePath::Restore(&restore); }));
    EXPECT_EQ(restored->TimeForDistance(50.0f), -1.0f);
}

}  // namespace
