// The part framework: parts made from a seat's "def_part" keys, their place on the vehicle and
// side of its centre of mass, the seat's activation, stall and impulse order, and the save form.
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePart.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A part that counts what its seat calls.
class TestPartKind : public wzVehiclePart {
    // Gives the class an entry under its name, which is how "spawnclass" "TestPartKind" in the
    // definitions below finds it.
    HX_CLASS_PROTOTYPE(TestPartKind)

public:
    void Spawn() { spawned++; }
    // Only the marker is saved. The counters and the impulse list are not, so after a restore they
    // say nothing about the part that was saved.
    void Save(hxSaveGame* savefile) const { savefile->WriteInt(marker); }
    void Restore(hxRestoreGame* savefile) { savefile->ReadInt(marker); }
    void PreThink() override { preThinks++; }
    void ApplyForces() override { forces++; }
    void PostThink() override { postThinks++; }
    void Activate(bool on) override {
        // The base call keeps the state that IsActive reports. Without it the counters would move
        // but the part would never become active.
        wzVehiclePart::Activate(on);
        (on ? activations : deactivations)++;
    }
    void HandleImpulse(int impulse) override { impulses.push_back(impulse); }

    int spawned = 0;
    int preThinks = 0;
    int forces = 0;
    int postThinks = 0;
    int activations = 0;
    int deactivations = 0;
    int32_t marker = 0;
    std::vector<int> impulses;
};
// Names wzVehiclePart as the parent. The seat checks that ancestry before it takes a class as a
// part.
HX_CLASS_DECLARATION(wzVehiclePart, TestPartKind)

namespace {

// The vehicles here carry parts that only count calls, so a test can run one seat step by step and
// compare the counts. No frame loop runs: each test calls the seat's input and physics steps
// itself, in the order it wants to check.
class VehiclePartTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("part_plain", {{"spawnclass", "TestPartKind"}});
        // Forward is +x and left is +y, so this part sits behind and to the right of the centre.
        decls.DefineEntity("part_back_right", {{"spawnclass", "TestPartKind"}, {"offset", "-10 -10 0"}});
        // With "useCenterMass" the offset is measured from the centre of mass instead of the
        // vehicle's origin.
        decls.DefineEntity("part_centre_up", {{"spawnclass", "TestPartKind"}, {"offset", "0 0 16"},
                                              {"useCenterMass", "1"}});
        decls.DefineEntity("part_far", {{"spawnclass", "TestPartKind"}, {"offset", "500 0 0"}});
        decls.DefineEntity("part_wrong", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("seat_parts", {{"def_part", "part_plain"}, {"def_part2", "part_back_right"}});
        decls.DefineEntity("seat_none", {});
    }
    wzVehicle* Vehicle(const char* seat0, const char* seat1 = nullptr, const char* name = "buggy") {
        gameLocal.spawnArgs.Set("def_position", seat0);
        if (seat1 != nullptr) gameLocal.spawnArgs.Set("def_position2", seat1);
        gameLocal.spawnArgs.Set("name", name);
        // Away from the world origin, so a local offset mistaken for a world position gives
        // different numbers.
        gameLocal.spawnArgs.Set("origin", "100 0 0");
        return Spawn<wzVehicle>();
    }
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        return Spawn<hxActor>();
    }
    // The cast is unchecked, so use it only for seats whose parts are all TestPartKind.
    static TestPartKind* Kind(wzVehiclePart* part) { return static_cast<TestPartKind*>(part); }
};

TEST_F(VehiclePartTest, SeatPartsAreMadeSetUpAndInactive) {
    wzVehicle* v = Vehicle("seat_parts");
    ASSERT_NE(v, nullptr);
    wzVehiclePosition& seat = v->Position(0);
    ASSERT_EQ(seat.NumParts(), 2);
    EXPECT_EQ(seat.NumWeapons(), 0);
    for (int i = 0; i < 2; i++) {
        TestPartKind* part = Kind(seat.Part(i));
        EXPECT_EQ(part->spawned, 1);
        // Each part gets a channel of its own, counted from 16: the first has 16, the second 17.
        // Sounds on one part then don't cut off those of another.
        EXPECT_EQ(part->soundChannel, 16 + i);
        EXPECT_EQ(part->OwnerPosition(), &seat);
        EXPECT_EQ(part->vehicle.GetEntity(), v);
        EXPECT_FALSE(part->IsActive());
    }
    // Parts keep the order of their keys: "def_part2" is at index 1.
    EXPECT_STREQ(seat.Part(1)->spawnArgs.GetString("offset"), "-10 -10 0");
}

TEST_F(VehiclePartTest, AClassThatIsNoVehiclePartEndsTheMap) {
    decls.DefineEntity("seat_wrong", {{"def_part", "part_wrong"}});
    decls.DefineEntity("seat_missing", {{"def_part", "no_such_part"}});
    struct Case {
        const char* seat;
        const char* error;
    };
    const Case cases[] = {{"seat_wrong", "Class 'hxStaticEntity' is not a vehicle part"},
                          {"seat_missing", "Invalid vehicle part definition 'no_such_part'"}};
    for (const Case& c : cases) {
        gameLocal.spawnArgs.Set("def_position", c.seat);
        const std::string error = ErrorOf([&] {
            // Built with new and CallSpawn rather than the fixture's Spawn, because the spawn
            // throws halfway and the test needs the pointer to delete the vehicle. The exception
            // is thrown on so that ErrorOf can read its text.
            wzVehicle* v = new wzVehicle;
            try {
                v->CallSpawn();
            } catch (...) {
                delete v;
                throw;
            }
            delete v;
        });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The base class is abstract and has no instance to give, so asking for one is an error too.
    EXPECT_NE(ErrorOf([] { wzVehiclePart::CreateInstance(); }).find("Cannot instanciate abstract class wzVehiclePart."),
              std::string::npos);
}

TEST_F(VehiclePartTest, PlaceAndSideOfTheCentreOfMass) {
    decls.DefineEntity("seat_places", {{"def_part", "part_plain"},
                                       {"def_part2", "part_back_right"},
                                       {"def_part3", "part_centre_up"},
                                       {"def_part4", "part_far"}});
    wzVehicle* v = Vehicle("seat_places");
    ASSERT_NE(v, nullptr);
    wzVehiclePosition& seat = v->Position(0);
    ASSERT_EQ(seat.NumParts(), 4);
    // On the centre line: neither side bit.
    EXPECT_FALSE(seat.Part(0)->HasFlag(wzVehiclePart::VP_BEHIND_CENTER));
    EXPECT_FALSE(seat.Part(0)->HasFlag(wzVehiclePart::VP_RIGHT_OF_CENTER));
    EXPECT_TRUE(seat.Part(1)->HasFlag(wzVehiclePart::VP_BEHIND_CENTER));
    EXPECT_TRUE(seat.Part(1)->HasFlag(wzVehiclePart::VP_RIGHT_OF_CENTER));
    // The vehicle is still upright here, so an offset of 16 along its own up axis is 16 along
    // world z.
    const hxVec3 centre = v->physics->CenterOfMassWorld();
    EXPECT_LT((seat.Part(2)->origin - (centre + hxVec3(0.0f, 0.0f, 16.0f))).Length(), 0.01f);
    // Rolled onto its side, the offset follows the vehicle's up axis.
    v->physics->PlaceAxis(hxAngles(0.0f, 0.0f, 90.0f).ToMat3());
    // No frame runs in this test, so the part's place is worked out again by hand after the turn.
    seat.Part(2)->UpdateTransform();
    // Row 2 of the axis matrix is the vehicle's up direction. After a roll of 90 degrees it lies
    // level, so a part that still used world z would miss the expected point.
    const hxVec3 up = v->physics->AxisOf(0)[2];
    EXPECT_LT((seat.Part(2)->origin - (v->physics->CenterOfMassWorld() + up * 16.0f)).Length(), 0.01f);
    // A part beyond the model widened the bounds; the bounds never shrink back.
    EXPECT_GE(v->renderEntity.bounds[1].x, 499.0f);
    // The far part moves back to the middle and its transform is updated. The bounds must still
    // reach past 499, as they only grow.
    seat.Part(3)->offset.Zero();
    seat.Part(3)->UpdateTransform();
    EXPECT_GE(v->renderEntity.bounds[1].x, 499.0f);
}

TEST_F(VehiclePartTest, TheSeatActivatesOnFirstInputAndDeactivatesOnExit) {
    wzVehicle* v = Vehicle("seat_parts");
    ASSERT_NE(v, nullptr);
    wzVehiclePosition& seat = v->Position(0);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    EXPECT_EQ(Kind(seat.Part(0))->activations, 0);   // parts wait for the first input
    hxUserCmd cmd{};
    // The same input is sent twice. Only the first may activate the parts, so the count stays at
    // 1.
    v->SetInput(0, cmd, hxAngles(0.0f, 0.0f, 0.0f));
    v->SetInput(0, cmd, hxAngles(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(Kind(seat.Part(i))->activations, 1);
        EXPECT_TRUE(seat.Part(i)->IsActive());
    }
    ASSERT_TRUE(v->RemoveDriver(0, true));
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(Kind(seat.Part(i))->deactivations, 1);
        EXPECT_FALSE(seat.Part(i)->IsActive());
    }
}

// The counts, step by step: the first input activates once, and one normal run thinks and pushes
// once. Two stalled runs deactivate once and think no further. Two runs after the stall activate a
// second time and think twice more, which makes three.
TEST_F(VehiclePartTest, AStallDeactivatesOnceAndSkipsThinkingUntilItEnds) {
    wzVehicle* v = Vehicle("seat_parts");
    ASSERT_NE(v, nullptr);
    wzVehiclePosition& seat = v->Position(0);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    v->SetInput(0, hxUserCmd{}, hxAngles(0.0f, 0.0f, 0.0f));
    TestPartKind* part = Kind(seat.Part(0));
    seat.RunPrePhysics();
    EXPECT_EQ(part->preThinks, 1);
    EXPECT_EQ(part->forces, 1);
    v->statusFlags |= wzVehicle::VT_STALLED;
    // The stall is noticed in RunPrePhysics and not when the flag is set, so the first of these
    // runs switches the parts off and the second finds them off already.
    seat.RunPrePhysics();
    seat.RunPrePhysics();
    EXPECT_EQ(part->deactivations, 1);
    EXPECT_EQ(part->preThinks, 1);
    seat.RunPostPhysics();   // post-think still runs while stalled
    EXPECT_EQ(part->postThinks, 1);
    // The complement is an int, so it is cast back to the flags' byte type.
    v->statusFlags &= static_cast<uint8_t>(~wzVehicle::VT_STALLED);
    // The run that ends the stall activates the parts and lets them think in the same call, so no
    // frame is lost.
    seat.RunPrePhysics();
    seat.RunPrePhysics();
    EXPECT_EQ(part->activations, 2);
    EXPECT_EQ(part->preThinks, 3);
}

TEST_F(VehiclePartTest, ANewImpulseReachesEveryPartOnce) {
    wzVehicle* v = Vehicle("seat_parts");
    ASSERT_NE(v, nullptr);
    wzVehiclePosition& seat = v->Position(0);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    hxUserCmd cmd{};
    v->SetInput(0, cmd, hxAngles(0.0f, 0.0f, 0.0f));
    // Runs once with the sequence bit at 0, so the change to 1 below counts as a new impulse.
    seat.RunPostPhysics();
    cmd.impulse = 50;
    cmd.flags = 1;   // the sequence bit toggles on a new impulse
    v->SetInput(0, cmd, hxAngles(0.0f, 0.0f, 0.0f));
    seat.RunPostPhysics();
    seat.RunPostPhysics();   // the same impulse is not new again
    // One entry in each part's list: the impulse went to both, and the second post-physics run did
    // not repeat it.
    for (int i = 0; i < 2; i++) EXPECT_EQ(Kind(seat.Part(i))->impulses, std::vector<int>{50});
}

TEST_F(VehiclePartTest, PartsOnTheSecondSeatRestoreToTheSecondSeat) {
    wzVehicle* v = Vehicle("seat_none", "seat_parts");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Position(1).NumParts(), 2);
    // Each part is given a different mark: the first is active, the second holds 77. Parts
    // restored in the wrong order would show it.
    Kind(v->Position(1).Part(1))->marker = 77;
    v->Position(1).Part(0)->Activate(true);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });

    // Spawned with the same seat layout as the saved vehicle, so the restore finds matching seats.
    wzVehicle* copy = Vehicle("seat_none", "seat_parts", "copy");
    ASSERT_NE(copy, nullptr);
    // The saved parts name the first vehicle; aim them at the copy as a restored world would.
    std::vector<uint8_t> aimed = bytes;
    const int32_t from = hxEntityHandle(v).GetSpawnId();
    const int32_t to = hxEntityHandle(copy).GetSpawnId();
    // Saved values need not lie on 4-byte boundaries, so each byte offset is tried and the word is
    // copied out instead of read in place. The bound stops at the last full word, and a buffer
    // shorter than 4 bytes is never read.
    for (size_t i = 0; i + 4 <= aimed.size(); i++) {
        int32_t word = 0;
        std::copy_n(aimed.data() + i, 4, reinterpret_cast<uint8_t*>(&word));
        if (word == from) std::copy_n(reinterpret_cast<const uint8_t*>(&to), 4, aimed.data() + i);
    }
    {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(aimed.data()), static_cast<int>(aimed.size()));
        hxRestoreGame restore(&file);
        copy->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    ASSERT_EQ(copy->Position(1).NumParts(), 2);
    // The owner must be the copy's own second seat, not its first and not the seat of the vehicle
    // that was saved.
    EXPECT_EQ(copy->Position(1).Part(0)->OwnerPosition(), &copy->Position(1));
    EXPECT_EQ(copy->Position(1).Part(1)->OwnerPosition(), &copy->Position(1));
    EXPECT_TRUE(copy->Position(1).Part(0)->IsActive());
    EXPECT_EQ(Kind(copy->Position(1).Part(1))->marker, 77);
    // The empty first seat must stay empty and not pick up the parts saved after it.
    EXPECT_EQ(copy->Position(0).NumParts(), 0);

    // A part class name that is no vehicle part is refused.
    std::vector<uint8_t> wrong = bytes;
    const std::string kind = "TestPartKind";
    // Both names have 12 letters, so the overwrite moves no later byte and the rest of the save
    // still reads as before. Only the first occurrence changes, and one bad part class is enough
    // to end the restore.
    const std::string other = "hxProjectile";
    auto at = std::search(wrong.begin(), wrong.end(), kind.begin(), kind.end());
    ASSERT_NE(at, wrong.end());
    std::copy(other.begin(), other.end(), at);
    const std::string error = ErrorOf([&] {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(wrong.data()), static_cast<int>(wrong.size()));
        hxRestoreGame restore(&file);
        copy->Restore(&restore);
    });
    EXPECT_NE(error.find("Class 'hxProjectile' is not a vehicle part"), std::string::npos) << error;
}

}  // namespace
