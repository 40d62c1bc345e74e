// The vehicle's frame-side services: exit points, the clip and script events, the driver-wait
// state, the occupant bookkeeping of a frame and the seats' snapshot fields.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/StateThread.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A trigger that counts the touches it gets.
class VehicleTouchCounter : public hxEntity {
    HX_CLASS_PROTOTYPE(VehicleTouchCounter)

public:
    void Spawn() {}
    void Event_Touch(hxEntity*, const hxTrace*) { touches++; }
    int touches = 0;
};

// The event table routes EV_Touch to the counter, so a touch delivered as an event raises the
// count just as a real trigger would receive it.
HX_CLASS_DECLARATION_EVENTS(hxEntity, VehicleTouchCounter)
HX_EVENT(EV_Touch, VehicleTouchCounter::Event_Touch)
HX_END_CLASS

bool Near(const hxVec3& a, const hxVec3& b, float eps) { return (a - b).Length() < eps; }

// Spawning goes through gameLocal.spawnArgs: the helpers fill in the usual keys there and then
// call Spawn. Names and origins are fixed defaults, so a test that keeps two vehicles at once
// passes its own "name" in the extra keys.
class VehicleFrameTest : public ActorFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, since the definitions below are added to the decls it
        // provides.
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        // The 40-unit eye offset is what the bounds test and the eye position test measure
        // against.
        decls.DefineEntity("seat_hidden", {{"eyeOffset", "0 0 40"}});
        decls.DefineEntity("seat_visible", {{"driverVisible", "1"}, {"bindDriver", "0"}});
        // The position offset points along x and the axis offset is a quarter turn of yaw. A test
        // can therefore tell whether the offset was turned by the exit axis or added as it stands.
        decls.DefineEntity("seat_visible_exit",
                           {{"driverVisible", "1"}, {"bindDriver", "0"}, {"exitPosOffset", "64 0 0"},
                            {"exitAxisOffset", "0 90 0"}});
    }
    // Spawns a vehicle at (100, 0, 0) with the given definition as its first seat. Further seats
    // come in through the extra keys, such as "def_position2".
    wzVehicle* Vehicle(const char* seat, std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("def_position", seat);
        gameLocal.spawnArgs.Set("name", "buggy");
        gameLocal.spawnArgs.Set("origin", "100 0 0");
        return Spawn<wzVehicle>(more);
    }
    // The default origin lies 200 units along x from the vehicle, well clear of its box.
    hxActor* Rider(const char* name, const char* origin = "300 40 0") {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", origin);
        return Spawn<hxActor>();
    }
    // Looks the event up by its script name, so the tests go through ProcessEvent and the event
    // table instead of calling a handler directly.
    static hxEventDef const* Event(const char* name) { return hxEventDef::FindEvent(name); }
};

TEST_F(VehicleFrameTest, AVisibleOccupantLeavesAtItsOwnPlaceOrAtTheExitOffset) {
    {
        wzVehicle* v = Vehicle("seat_visible");
        ASSERT_NE(v, nullptr);
        hxVec3 origin;
        hxMat3 axis;
        EXPECT_FALSE(v->FindExitPoint(0, origin, axis));   // nobody seated
        // Only one seat exists, so index 3 is out of range and has to give false like an empty
        // seat.
        EXPECT_FALSE(v->FindExitPoint(3, origin, axis));
        hxActor* a = Rider("a");
        ASSERT_EQ(v->AddDriver(0, a), 0);
        ASSERT_TRUE(v->FindExitPoint(0, origin, axis));
        // The expected point is read from the actor after boarding, so whatever AddDriver did to
        // its origin is already included.
        EXPECT_TRUE(Near(origin, a->physics->OriginOf(0), 0.01f)) << origin.x << " " << origin.y;
        // Both are deleted before the second half, which spawns an actor and a vehicle under the
        // same names.
        delete a;
        delete v;
    }
    wzVehicle* v = Vehicle("seat_visible_exit");
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    hxVec3 origin;
    hxMat3 axis;
    ASSERT_TRUE(v->FindExitPoint(0, origin, axis));
    // The offset (64, 0, 0) turned by 90 degrees of yaw becomes (0, 64, 0). Added to the vehicle's
    // origin at (100, 0, 0), that puts the exit at (100, 64, 0).
    EXPECT_TRUE(Near(origin, v->physics->OriginOf(0) + hxVec3(0.0f, 64.0f, 0.0f), 0.01f))
        << origin.x << " " << origin.y << " " << origin.z;
    EXPECT_TRUE(Near(axis[0], hxVec3(0.0f, 1.0f, 0.0f), 0.001f));
}

TEST_F(VehicleFrameTest, AnOccupantWalledInOnEverySideLeavesAtTheNearestFreeSpot) {
    // The box is 64 units square around (100, 0, 0), so in the world it covers x from 68 to 132
    // and y from -32 to 32.
    wzVehicle* v = Vehicle("seat_hidden", {{"mins", "-32 -32 0"}, {"maxs", "32 32 32"}});
    ASSERT_NE(v, nullptr);
    // A walking occupant: its box meets what is solid.
    hxAI* a = Spawn<hxAI>({{"name", "a"}});
    ASSERT_NE(a, nullptr);
    a->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)), 1.0f);
    a->physics->PlaceOrigin(hxVec3(300, 40, 0));
    // The walls below get contents 1. If the occupant's clip mask lacked that bit, nothing would
    // block it and the test would pass without proving anything.
    ASSERT_NE(a->physics->ClipMaskOf(-1) & 1, 0);
    ASSERT_EQ(v->AddDriver(0, a), 0);
    // A wall against the middle of each side: every side's way out ends still inside the box.
    const char* walls[][2] = {{"132 -24 0", "140 24 96"}, {"60 -24 0", "68 24 96"},
                              {"76 32 0", "124 40 96"}, {"76 -40 0", "124 -32 96"}};
    std::vector<hxEntity*> made;
    // Each wall is spawned at the world origin, so its mins and maxs are world coordinates. The
    // first starts at x = 132, flush with the vehicle's side, and is 8 units thick.
    for (const auto& wall : walls) {
        gameLocal.spawnArgs.Set("name", ("wall" + std::to_string(made.size())).c_str());
        gameLocal.spawnArgs.Set("origin", "0 0 0");
        hxEntity* w = Spawn<hxEntity>({{"mins", wall[0]}, {"maxs", wall[1]}});
        ASSERT_NE(w, nullptr);
        w->physics->AssignContents(1, -1);
        made.push_back(w);
    }
    hxVec3 origin;
    hxMat3 axis;
    ASSERT_TRUE(v->FindExitPoint(0, origin, axis));
    const hxClipModel* box = a->physics->ClipModelAt(0);
    // The mask -1 has every bit set, so any contents at all in the occupant's box at the chosen
    // spot fails the check.
    EXPECT_EQ(gameLocal.Contents(a, origin, box, a->viewAxis, -1, a), 0) << origin.x << " " << origin.y;
    hxBounds placed;
    placed.FromTransformedBounds(a->physics->LocalBoundsOf(-1), origin, a->viewAxis);
    // The occupant's box is also compared with the vehicle's own bounds. To clear them along one
    // axis, the centres must be 32 + 16 = 48 units apart; a spot 48 out on both axes is about 68
    // units away, within the limit of 100 below.
    EXPECT_FALSE(placed.IntersectsBounds(v->physics->LocalBoundsOf(-1) + v->physics->OriginOf(0)));
    // Beside a corner, the nearest ring out.
    EXPECT_LT((origin - v->physics->OriginOf(0)).Length(), 100.0f);
    for (hxEntity* w : made) delete w;
}

TEST_F(VehicleFrameTest, EnableClipRestoresWhatDisableClipCaptured) {
    // A rigid body holds its contents on its own clip model.
    gameLocal.spawnArgs.Set("def_position", "seat_hidden");
    // Spawned directly, because the Vehicle helper creates a plain wzVehicle and this test needs
    // the rigid class.
    wzVehicle* v = Spawn<wzVehicleRigid>();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->physics, nullptr);
    // Two separate bits are set, so the whole mask has to come back and not just its lowest bit.
    v->physics->AssignContents(0x41, -1);
    ASSERT_TRUE(v->ProcessEvent(Event("disableClip")));
    EXPECT_EQ(v->physics->ContentsOf(-1), 0);
    // The old mask is kept in savedContents while the live contents are 0; enableClip relies on
    // it.
    EXPECT_EQ(v->savedContents, 0x41);
    ASSERT_TRUE(v->ProcessEvent(Event("enableClip")));
    EXPECT_EQ(v->physics->ContentsOf(-1), 0x41);
}

TEST_F(VehicleFrameTest, TheSwitchAndScriptEvents) {
    wzVehicle* v = Vehicle("seat_hidden");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ProcessEvent(Event("disableWeapon")));
    ASSERT_TRUE(v->ProcessEvent(Event("disableMovement")));
    // The two low bits of controlFlags hold the weapon and movement switches, and 0x03 means both
    // are disabled.
    EXPECT_EQ(v->controlFlags & 0x03, 0x03);
    ASSERT_TRUE(v->ProcessEvent(Event("enableWeapon")));
    // Enabling the weapon must clear its own bit only, so the movement bit is still set here.
    EXPECT_EQ(v->controlFlags & 0x03, wzVehicle::VC_MOVEMENT_DISABLED);
    ASSERT_TRUE(v->ProcessEvent(Event("enableMovement")));
    EXPECT_EQ(v->controlFlags & 0x03, 0);

    // The script name is matched without regard to case. An unknown name still counts as a handled
    // event: ProcessEvent returns true and the problem shows up only as a warning.
    ASSERT_TRUE(v->ProcessEvent(Event("setScript"), "ENTER", "on_enter 1"));
    ASSERT_TRUE(v->ProcessEvent(Event("setScript"), "exit", ""));   // empty text does nothing
    ASSERT_TRUE(v->ProcessEvent(Event("setScript"), "board", "f"));
    // "ENTER" took the text: its first word, naming no function, became the result key.
    EXPECT_STREQ(v->enterScript.ResultKey(), "on_enter");
    // No parameter texts and an empty result key mean the empty text left the exit script as it
    // was after spawning.
    EXPECT_EQ(v->exitScript.NumParmTexts(), 0);
    EXPECT_STREQ(v->exitScript.ResultKey(), "");
    EXPECT_TRUE(Warned("unknown script 'board' specified on vehicle 'buggy'"));

    // The float is cut to a whole number, not rounded: 42.9 gives 42.
    ASSERT_TRUE(v->ProcessEvent(Event("setHealth"), 42.9f));
    EXPECT_EQ(v->health, 42);
}

TEST_F(VehicleFrameTest, WaitDriverHoldsUntilADriverIsPresentAndNotStalled) {
    wzVehicle* v = Vehicle("seat_hidden");
    ASSERT_NE(v, nullptr);
    hxStateParms parms;
    EXPECT_EQ(v->InvokeStateFunction("Wait_Driver", parms), SRESULT_WAIT);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    // No frame runs in this test, so the input flags are refreshed by hand between boarding and
    // asking the state again.
    v->UpdateInputFlags();
    EXPECT_EQ(v->InvokeStateFunction("Wait_Driver", parms), SRESULT_DONE);
    // The driver stays seated, so the stalled flag alone turns the answer from done back to wait.
    v->statusFlags |= wzVehicle::VT_STALLED;
    EXPECT_EQ(v->InvokeStateFunction("Wait_Driver", parms), SRESULT_WAIT);
}

TEST_F(VehicleFrameTest, AFrameCarriesTheOccupantsNoTargetAndBounds) {
    wzVehicle* v = Vehicle("seat_hidden");
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    a->SetFlag(EF_NOTARGET, true);
    v->EnableThinking(TH_THINK);
    // The box starts with its top at z = 1, so a top near 40 after the frame can only come from
    // the occupant's eye.
    v->renderEntity.bounds = hxBounds(hxVec3(-1.0f, -1.0f, -1.0f), hxVec3(1.0f, 1.0f, 1.0f));
    v->FrameUpdate();
    EXPECT_TRUE(v->HasFlag(EF_NOTARGET));
    EXPECT_NE(v->stateFlags & wzVehicle::VS_DRIVER_PRESENT, 0);
    // The eye sits 40 units up: the bounds grew to take it in.
    EXPECT_GE(v->renderEntity.bounds[1].z, 39.0f);
    // A second frame with the flag cleared shows that the vehicle follows its occupant both ways
    // and doesn't hold on to the flag once set.
    a->SetFlag(EF_NOTARGET, false);
    v->FrameUpdate();
    EXPECT_FALSE(v->HasFlag(EF_NOTARGET));
}

// The seats' snapshot field: 3 bits each, -1 travelling masked as 7 and read back as no weapon.
std::vector<uint8_t> Packed(const wzVehicle& v) {
    uint8_t deltaBytes[64] = {};
    uint8_t baseBytes[64] = {};
    hxBitMsg delta, newBase;
    delta.Init(deltaBytes, sizeof(deltaBytes));
    newBase.Init(baseBytes, sizeof(baseBytes));
    delta.BeginWriting();
    newBase.BeginWriting();
    hxDeltaBitMsg msg;
    // Packing passes no old base and no reader, only the new base and the outgoing delta. Unpack
    // leaves the outgoing slot null and fills the last one instead.
    msg.Init(nullptr, &newBase, &delta, nullptr);
    v.PackSnapshot(msg);
    // Only the bytes written are copied out, as the buffers are local arrays that end with the
    // call.
    return std::vector<uint8_t>(deltaBytes, deltaBytes + delta.curSize);
}

// The bytes are taken by value: the message needs a writable buffer, and the caller's copy stays
// unchanged.
void Unpack(wzVehicle& v, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> baseBytes(64);
    hxBitMsg delta, readBase;
    delta.Init(bytes.data(), int(bytes.size()));
    // The readable length is set separately from the buffer's size, and it marks where reading has
    // to stop.
    delta.curSize = int(bytes.size());
    delta.BeginReading();
    readBase.Init(baseBytes.data(), int(baseBytes.size()));
    // The new base is opened for writing because unpacking a delta also stores the values it read
    // as the next base.
    readBase.BeginWriting();
    hxDeltaBitMsg msg;
    msg.Init(nullptr, &readBase, nullptr, &delta);
    v.UnpackSnapshot(msg);
}

TEST_F(VehicleFrameTest, SeatSnapshotsTravelWithoutOverflow) {
    wzVehicle* v = Vehicle("seat_hidden", {{"def_position2", "seat_hidden"}});
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->NumPositions(), 2);
    v->Position(0).currentWeapon = -1;
    v->Position(1).currentWeapon = 5;
    // Warnings raised while spawning come before this mark, so only those from packing are
    // searched.
    const size_t before = TestCommon().warnings.size();
    const std::vector<uint8_t> bytes = Packed(*v);
    for (size_t i = before; i < TestCommon().warnings.size(); i++) {
        EXPECT_EQ(TestCommon().warnings[i].find("overflow"), std::string::npos) << TestCommon().warnings[i];
    }
    // Both seats are cleared first, so the values checked below have to come from the message.
    v->Position(0).currentWeapon = 0;
    v->Position(1).currentWeapon = 0;
    Unpack(*v, bytes);
    // In 3 bits -1 becomes 7, and it is read back unsigned as 7. The seat has no weapon at that
    // index, so it resolves to no weapon part.
    EXPECT_EQ(v->Position(0).currentWeapon, 7);
    EXPECT_EQ(v->Position(1).currentWeapon, 5);
    EXPECT_EQ(v->Position(0).CurrentWeaponPart(), nullptr);
    // A message cut short is never read past its end, and no seat reads a weapon it lacks.
    wzVehicle* three = Vehicle("seat_hidden", {{"def_position2", "seat_hidden"}, {"def_position3", "seat_hidden"},
                                               {"name", "three"}});
    ASSERT_EQ(three->NumPositions(), 3);
    // Three seats need 3 * 3 = 9 bits and one byte holds 8. The first two fields read as 7 and the
    // third runs past the end.
    Unpack(*three, {0xff});
    for (int i = 0; i < 3; i++) EXPECT_EQ(three->Position(i).CurrentWeaponPart(), nullptr) << i;
}

}  // namespace

namespace {

TEST_F(VehicleFrameTest, ASeatWithoutAnEyeJointLooksWhereTheVehicleFaces) {
    wzVehicle* v = Vehicle("seat_hidden");
    ASSERT_NE(v, nullptr);
    // The turn is made after spawning, so the eye has to read the vehicle's present axis and not
    // one kept from the spawn.
    v->physics->PlaceAxis(hxAngles(0.0f, 30.0f, 0.0f).ToMat3());
    hxVec3 eye;
    hxMat3 axis;
    v->Position(0).GetEyePosition(eye, axis);
    EXPECT_TRUE(Near(axis[0], v->physics->AxisOf(0)[0], 0.001f)) << axis[0].x << " " << axis[0].y;
    // The eye offset points straight up, so a turn about the vertical axis leaves it unchanged at
    // (0, 0, 40).
    EXPECT_TRUE(Near(eye, v->physics->OriginOf(0) + hxVec3(0.0f, 0.0f, 40.0f), 0.01f));
}

// The frame touches the triggers the vehicle overlaps while its "touchtriggers" key says so: the
// key as spawned, as a script's "setKey" or a spawn-argument update leaves it, and as a restore
// finds it.
TEST_F(VehicleFrameTest, TheFrameTouchesTriggersByTheKeyAsItStandsNow) {
    // Each way of changing the key is tried from off to on and from on to off, so a value
    // remembered from the spawn fails in one direction or the other.
    enum class Change { None, SetKey, Update, Restore };
    const struct {
        const char* spawned;
        Change change;
        const char* changed;
        int touches;
    } cases[] = {
        {"1", Change::None, "", 1},       {"0", Change::None, "", 0},       {"0", Change::SetKey, "1", 1},
        {"1", Change::SetKey, "0", 0},    {"0", Change::Update, "1", 1},    {"1", Change::Update, "0", 0},
        {"0", Change::Restore, "1", 1},   {"1", Change::Restore, "0", 0},
    };
    // One record serves both restore cases. The vehicle saved had no "touchtriggers" key, so the
    // outcome depends on the key standing in spawnArgs when Restore runs.
    const std::vector<uint8_t> record = [&] {
        wzVehicle* v = Vehicle("seat_hidden", {{"name", "saved"}});
        std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });
        delete v;
        return bytes;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spawned << " " << static_cast<int>(c.change) << " " << c.changed);
        VehicleTouchCounter* trigger = Spawn<VehicleTouchCounter>({{"name", "zone"}});
        // The zone covers x from 80 to 120 and y from -20 to 20. The vehicle's box, 84 to 116 by
        // -16 to 16, lies wholly inside it, so only the key decides whether there is a touch.
        PlaceBox(trigger, hxBounds(hxVec3(80, -20, 0), hxVec3(120, 20, 40)), CONTENTS_TRIGGER, hxVec3(0, 0, 0));
        wzVehicle* v = Vehicle("seat_hidden", {{"mins", "-16 -16 0"}, {"maxs", "16 16 32"}, {"touchtriggers", c.spawned}});
        ASSERT_NE(v, nullptr);
        switch (c.change) {
        case Change::None:
            break;
        case Change::SetKey:
            ASSERT_TRUE(v->ProcessEvent(Event("setKey"), "touchtriggers", c.changed));
            break;
        case Change::Update:
            // As a GUI's "setkeyval" does: the key, then the update.
            v->spawnArgs.Set("touchtriggers", c.changed);
            v->ApplySpawnArgChanges(&v->spawnArgs);
            break;
        case Change::Restore: {
            // The entity's own record brings the keys back before the vehicle's.
            v->spawnArgs.Set("touchtriggers", c.changed);
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(record.data()), static_cast<int>(record.size()));
            hxRestoreGame restore(&file);
            v->Restore(&restore);
            break;
        }
        }
        // Exactly one frame runs, which is why an enabled key gives a count of 1.
        v->FrameUpdate();
        EXPECT_EQ(trigger->touches, c.touches);
        delete v;
        // Vehicle and trigger are both removed, as the next case spawns them again at the same
        // place and under the same names.
        delete trigger;
    }
}

TEST_F(VehicleFrameTest, ABrokenRecordNeverRestoresPastItsEnd) {
    decls.DefineEntity("part_light_cut", {{"spawnclass", "wzVehicleLight"}});
    decls.DefineEntity("seat_lit", {{"def_part", "part_light_cut"}});
    wzVehicle* v = Vehicle("seat_hidden", {{"def_position2", "seat_lit"}});
    ASSERT_NE(v, nullptr);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });
    // Every cut of the record, and one whose part count claims more than the file holds.
    std::vector<std::vector<uint8_t>> broken;
    // The cuts start with an empty record and stop short of the whole one. Steps of 7 land on
    // every offset within a four-byte word: 0, 7, 14 and 21 leave remainders of 0, 3, 2 and 1.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) broken.emplace_back(bytes.begin(), bytes.begin() + cut);
    std::vector<uint8_t> huge = bytes;
    const std::string kind = "wzVehicleLight";
    // The class name is stored as plain text in the record, which makes it a landmark for finding
    // the words in front of it.
    auto at = std::search(huge.begin(), huge.end(), kind.begin(), kind.end());
    ASSERT_NE(at, huge.end());
    // The count word sits before the class name's length word.
    const auto count = at - 8;
    // Four bytes of 0x7f make 0x7f7f7f7f, a count above two billion. It is positive as a signed
    // number and the same in either byte order.
    std::fill(count, count + 4, 0x7f);
    broken.push_back(huge);
    for (const std::vector<uint8_t>& record : broken) {
        wzVehicle* copy = Vehicle("seat_hidden", {{"def_position2", "seat_lit"}, {"name", "copy"}});
        ASSERT_NE(copy, nullptr);
        // The error text is dropped because it may differ from cut to cut. What counts is the
        // state the vehicle is left in.
        ErrorOf([&] {
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(record.data()), static_cast<int>(record.size()));
            hxRestoreGame restore(&file);
            copy->Restore(&restore);
        });
        EXPECT_EQ(copy->NumPositions(), 2);
        // The second seat was spawned with one part. A failed restore may leave it with none, but
        // never with more.
        EXPECT_LE(copy->Position(1).NumParts(), 1);
        delete copy;
    }
    // Whole, the record's parts name the first vehicle's seat: another vehicle refuses them.
    wzVehicle* other = Vehicle("seat_hidden", {{"def_position2", "seat_lit"}, {"name", "other"}});
    ASSERT_NE(other, nullptr);
    const std::string error = ErrorOf([&] {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        other->Restore(&restore);
    });
    EXPECT_NE(error.find("vehicle part 'wzVehicleLight' names another seat"), std::string::npos) << error;
}

}  // namespace

namespace {

// Who sits where travels after the seats' own fields: a client seats the occupant the server
// names, moves it when the server moved it, and lets it go when the seat is empty again.
TEST_F(VehicleFrameTest, TheOccupantsTravelAndSeatTheClientsActors) {
    wzVehicle* server = Vehicle("seat_visible", {{"def_position2", "seat_visible"}});
    wzVehicle* client = Vehicle("seat_visible", {{"def_position2", "seat_visible"}, {"name", "buggy_client"}});
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(server->AddDriver(1, a), 1);
    // An unusual health value shows that the vehicle's own health travels in the same message as
    // the occupants.
    server->health = 77;
    // The client's actor is the same entity here; the server's seat lets go of it first.
    const std::vector<uint8_t> seated = Packed(*server);
    ASSERT_TRUE(server->RemoveDriver(1, true));
    Unpack(*client, seated);
    EXPECT_EQ(client->health, 77);
    EXPECT_EQ(client->Position(1).Driver(), a);
    EXPECT_EQ(client->Position(0).Driver(), nullptr);
    EXPECT_EQ(client->drivers, 1);
    EXPECT_TRUE(a->vehicleSeat.IsInVehicle());
    // The link is kept on both sides, so the actor's seat has to name the client and the index as
    // well as the client's seat naming the actor.
    EXPECT_EQ(a->vehicleSeat.Vehicle(), client);
    EXPECT_EQ(a->vehicleSeat.position, 1);

    // Moved to the driver's seat on the server.
    ASSERT_EQ(server->AddDriver(0, a), 0);
    const std::vector<uint8_t> moved = Packed(*server);
    ASSERT_TRUE(server->RemoveDriver(0, true));
    Unpack(*client, moved);
    EXPECT_EQ(client->Position(0).Driver(), a);
    // The old seat has to be empty too, or the actor would sit in two seats at once.
    EXPECT_EQ(client->Position(1).Driver(), nullptr);
    EXPECT_EQ(a->vehicleSeat.position, 0);

    // The server's seats are both empty by now, so this message names no occupant and the client
    // has to let its actor go.
    Unpack(*client, Packed(*server));
    EXPECT_EQ(client->Position(0).Driver(), nullptr);
    EXPECT_EQ(client->drivers, 0);
    EXPECT_FALSE(a->vehicleSeat.IsInVehicle());

    // A seat naming the vehicle itself, or another vehicle, seats nobody.
    std::vector<uint8_t> self(64);
    hxBitMsg raw;
    raw.Init(self.data(), int(self.size()));
    raw.BeginWriting();
    // The message is built by hand in the order the vehicle reads it: two 3-bit weapons, a 16-bit
    // signed value and two 32-bit occupants. That makes 86 bits, which take up 11 bytes.
    for (int i = 0; i < 2; i++) raw.WriteBits(0, 3);
    raw.WriteBits(10, -16);
    // Both ids belong to entities that exist, so the lookup can succeed and the refusal has to
    // come from what kind of entity they name.
    raw.WriteBits(gameLocal.GetSpawnId(client), 32);
    raw.WriteBits(gameLocal.GetSpawnId(server), 32);
    Unpack(*client, std::vector<uint8_t>(self.begin(), self.begin() + raw.curSize));
    EXPECT_EQ(client->Position(0).Driver(), nullptr);
    EXPECT_EQ(client->Position(1).Driver(), nullptr);
}

}  // namespace
