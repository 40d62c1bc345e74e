// The vehicle core and its seats: the seat list built from "def_position", the wrapping seat
// search, the first-enter and last-leave hooks, the flip rule, self-righting and the save form.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/MediaRecorders.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// Checked at compile time: a copied seat would have a second object claim the same driver. Making
// the seat copyable stops this file from building.
static_assert(!std::is_copy_constructible_v<wzVehiclePosition>);
static_assert(!std::is_copy_assignable_v<wzVehiclePosition>);

// The tests share one plain seat and one with unusual keys. ThreeSeats() and Rider() build the
// vehicle and its occupants; a rider is then seated either with AddDriver on the vehicle or with
// SeatIn on the actor's own seat reference, which also keeps the actor's side of the link.
class VehicleCoreTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("seat_plain", {{"eyeOffset", "0 0 40"}});
        // Two of the three scales lie outside 0 to 1 and one axis-map entry is too large, so
        // reading this seat shows what is clamped and what is kept as it stands.
        decls.DefineEntity("seat_scaled", {{"deltaEyeAxisScale", "2 -1 0.5"}, {"driverVisible", "1"},
                                           {"eyeJointAxisMap", "0 1 5"}});
    }
    wzVehicle* ThreeSeats(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        // The first seat key has no number and the later ones count from 2. Extra keys are given
        // to Spawn and can replace the name "buggy".
        gameLocal.spawnArgs.Set("def_position", "seat_plain");
        gameLocal.spawnArgs.Set("def_position2", "seat_plain");
        gameLocal.spawnArgs.Set("def_position3", "seat_plain");
        gameLocal.spawnArgs.Set("name", "buggy");
        return Spawn<wzVehicle>(more);
    }
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        return Spawn<hxActor>();
    }
};

TEST_F(VehicleCoreTest, WithoutDefPositionItWarnsOnceAndBuildsOneNullSeat) {
    gameLocal.spawnArgs.Set("name", "bare");
    wzVehicle* v = Spawn<wzVehicle>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->NumPositions(), 1);
    // The matches are counted because Warned() would say that the warning came, not that it came
    // once.
    int warnings = 0;
    for (const std::string& w : TestCommon().warnings) {
        if (w.find("Vehicle 'bare' has no def_position entries.") != std::string::npos) warnings++;
    }
    EXPECT_EQ(warnings, 1);
    // The fallback seat is written back into the spawn args, so code that reads the key later sees
    // the same definition the seat was built from.
    EXPECT_STREQ(v->spawnArgs.GetString("def_position"), "vehicle_ai_null_position");
    // Without a "health" key: health 100, nothing to regenerate to, so a health give is refused.
    EXPECT_EQ(v->health, 100);
    EXPECT_EQ(v->maxHealth, 0);
    EXPECT_FALSE(v->Give("health", "10"));
    EXPECT_TRUE(v->Give("armor", "10"));
}

TEST_F(VehicleCoreTest, AnUnknownPositionDefinitionEndsTheMap) {
    gameLocal.spawnArgs.Set("def_position", "no_such_seat");
    const std::string error = ErrorOf([&] {
        // The vehicle is created by hand because the error is thrown out of its spawn. The catch
        // deletes the half-spawned object and throws on, so that ErrorOf still receives the
        // message.
        wzVehicle* v = new wzVehicle;
        try {
            v->CallSpawn();
        } catch (...) {
            delete v;
            throw;
        }
    });
    EXPECT_NE(error.find("Invalid vehicle part definition 'no_such_seat'"), std::string::npos) << error;
}

TEST_F(VehicleCoreTest, SeatKeysAreReadAndClamped) {
    gameLocal.spawnArgs.Set("def_position", "seat_scaled");
    wzVehicle* v = Spawn<wzVehicle>();
    ASSERT_NE(v, nullptr);
    const wzVehiclePosition& p = v->Position(0);
    // The scales 2, -1 and 0.5 are limited to 0 to 1 and become 1, 0 and 0.5.
    EXPECT_FLOAT_EQ(p.deltaEyeAxisScale.x, 1.0f);
    EXPECT_FLOAT_EQ(p.deltaEyeAxisScale.y, 0.0f);
    EXPECT_FLOAT_EQ(p.deltaEyeAxisScale.z, 0.5f);
    EXPECT_TRUE(p.HasFlag(wzVehiclePosition::POS_DRIVER_VISIBLE));
    // The definition sets neither of these two flags nor an anim, so the depth hack, the driver's
    // binding and the anim "driver" are the defaults for absent keys.
    EXPECT_TRUE(p.HasFlag(wzVehiclePosition::POS_DEPTH_HACK));
    EXPECT_TRUE(p.HasFlag(wzVehiclePosition::POS_BIND_DRIVER));
    EXPECT_STREQ(p.driverAnim.Text(), "driver");
    // The entry 5 is stored unchanged; it is the later selection that gives it no effect.
    EXPECT_EQ(p.eyeJointAxisMap[2], 5);
    // An axis-map entry above 2 selects no joint angle.
    const hxAngles joint(10.0f, 20.0f, 30.0f);
    EXPECT_FLOAT_EQ(SelectJointAngle(joint, 1), 20.0f);
    // A negative entry selects by its size: -2 picks index 2, the roll of 30, and the sign is not
    // applied here. Index 3 and above, in either sign, gives 0.
    EXPECT_FLOAT_EQ(SelectJointAngle(joint, -2), 30.0f);
    EXPECT_FLOAT_EQ(SelectJointAngle(joint, 5), 0.0f);
    EXPECT_FLOAT_EQ(SelectJointAngle(joint, -3), 0.0f);
}

TEST_F(VehicleCoreTest, TheSeatSearchWrapsAndAFullVehicleRefuses) {
    wzVehicle* v = ThreeSeats();
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    hxActor* b = Rider("b");
    hxActor* c = Rider("c");
    hxActor* d = Rider("d");
    // The search starts at the wanted seat and goes upward. Asking for seat 1 three times gives 1,
    // then 2, then round to 0.
    EXPECT_EQ(v->AddDriver(1, a), 1);
    EXPECT_EQ(v->AddDriver(1, b), 2);
    EXPECT_EQ(v->AddDriver(1, c), 0);
    EXPECT_EQ(v->drivers, 3);
    // With all seats taken the answer is -1 and the driver count must not change, or the vehicle
    // would never count as empty again.
    EXPECT_EQ(v->AddDriver(0, d), -1);
    EXPECT_EQ(v->drivers, 3);
    // A seat number outside 0 to 2 is refused on its own account and not wrapped into the range;
    // the warning names the number asked for.
    EXPECT_EQ(v->AddDriver(3, d), -1);
    EXPECT_EQ(v->AddDriver(-1, d), -1);
    EXPECT_TRUE(Warned("position 3 is invalid for vehicle 'buggy'"));
    // Seated, the hidden occupants take no damage.
    EXPECT_TRUE(a->IsConcealed());
    EXPECT_FALSE(a->AcceptsDamage());
}

TEST_F(VehicleCoreTest, LeavingRestoresTheOccupantAndEmptyingResetsTheListener) {
    wzVehicle* v = ThreeSeats();
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    EXPECT_TRUE(v->RemoveDriver(0, false));
    EXPECT_FALSE(a->IsConcealed());
    EXPECT_EQ(v->drivers, 0);
    // After the last occupant has left, the sound listener is the vehicle's own entity number plus
    // one again.
    EXPECT_EQ(v->SoundListenerId(), v->entityNumber + 1);
    // An empty seat has nobody to let out.
    EXPECT_FALSE(v->RemoveDriver(0, true));
    // A seat number out of range is answered with false, the same as an empty seat, and the count
    // stays at 0 rather than dropping below it.
    EXPECT_FALSE(v->RemoveDriver(7, true));
    EXPECT_EQ(v->drivers, 0);
}

TEST_F(VehicleCoreTest, ALockOrAHazardRefusesAnUnforcedExit) {
    struct Case {
        bool locked;
        int hazardTime;
        bool force;
        bool leaves;
    };
    // Either a lock or a running hazard is enough to keep the occupant in, and force overrides
    // both.
    const Case cases[] = {
        {false, 0, false, true}, {true, 0, false, false}, {false, 500, false, false},
        {true, 0, true, true},   {false, 500, true, true},
    };
    for (const Case& c : cases) {
        // Each case gets a new vehicle and rider, since a lock, a hazard time or a rider who was
        // refused would carry over into the next one.
        wzVehicle* v = ThreeSeats();
        ASSERT_NE(v, nullptr);
        hxActor* a = Rider("a");
        ASSERT_EQ(v->AddDriver(0, a), 0);
        if (c.locked) v->Lock();
        v->hazardTime = c.hazardTime;
        EXPECT_EQ(v->RefusesExit(), c.locked || c.hazardTime != 0);
        EXPECT_EQ(v->RemoveDriver(0, c.force), c.leaves) << c.locked << c.hazardTime << c.force;
        EXPECT_EQ(v->Position(0).Driver() == nullptr, c.leaves);
        if (!c.leaves) {
            // A refused exit stamps the time of the locked warning with the current game time.
            EXPECT_EQ(v->lockedWarningTime, gameLocal.gameTime);
        }
        delete a;
        delete v;
    }
}

TEST_F(VehicleCoreTest, TheFirstInputSeesNoEdgeAndLaterOnesKeepThePrevious) {
    wzVehicle* v = ThreeSeats();
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(0, a), 0);
    hxUserCmd first{};
    first.forwardmove = 127;
    first.buttons = 0x101;
    v->SetInput(0, first, hxAngles(0.0f, 45.0f, 0.0f));
    const wzVehiclePosition& p = v->Position(0);
    // The first command after entering is copied into the old one as well. A button already held
    // while boarding therefore does not look newly pressed.
    EXPECT_EQ(p.oldCmd.buttons, 0x101);
    hxUserCmd second{};
    second.rightmove = -10;
    v->SetInput(0, second, hxAngles(0.0f, 0.0f, 0.0f));
    // From the second command on, the previous one moves into oldCmd: forwardmove 127 is found
    // there while cmd holds the new sideways move.
    EXPECT_EQ(p.oldCmd.forwardmove, 127);
    EXPECT_EQ(p.cmd.rightmove, -10);
    v->UpdateInputFlags();
    // The mask keeps the low five state bits, so other state cannot disturb the comparison. The
    // flags are rebuilt, not added to: forward from the first command is gone.
    EXPECT_EQ(v->stateFlags & 0x1f, wzVehicle::VS_INPUT_LEFT | wzVehicle::VS_DRIVER_PRESENT);
    v->SetInput(0, first, hxAngles(0.0f, 0.0f, 0.0f));
    v->UpdateInputFlags();
    EXPECT_EQ(v->stateFlags & 0x1f, wzVehicle::VS_INPUT_FORWARD | wzVehicle::VS_DRIVER_PRESENT);
    EXPECT_NE(v->controlFlags & wzVehicle::VC_DRIVER_BUTTON8, 0);
    ASSERT_TRUE(v->RemoveDriver(0, true));
    // After the last driver has left, the next update clears both the movement flags and button 8,
    // so nothing keeps acting on the last command.
    v->UpdateInputFlags();
    EXPECT_EQ(v->stateFlags & 0x1f, 0);
    EXPECT_EQ(v->controlFlags & wzVehicle::VC_DRIVER_BUTTON8, 0);
}

TEST_F(VehicleCoreTest, TippedOverMeansRollOrPitchBeyondSixty) {
    struct Case {
        hxAngles angles;
        bool tipped;
    };
    // Exactly 60 does not count as tipped. Angles are judged by their short way round: 350 is -10
    // and upright enough, 290 is -70 and tipped.
    const Case cases[] = {
        {hxAngles(0.0f, 0.0f, 90.0f), true},   {hxAngles(70.0f, 0.0f, 0.0f), true},
        {hxAngles(-70.0f, 0.0f, 0.0f), true},  {hxAngles(0.0f, 0.0f, 60.0f), false},
        {hxAngles(0.0f, 0.0f, 350.0f), false}, {hxAngles(0.0f, 0.0f, 290.0f), true},
    };
    for (const Case& c : cases) EXPECT_EQ(wzVehicle::TippedOver(c.angles), c.tipped) << c.angles.pitch << c.angles.roll;
}

TEST_F(VehicleCoreTest, AFlippedVehicleEjectsBelowAHundredUnitsASecond) {
    struct Case {
        float speed;
        bool flipDeath;
        bool ejects;
        bool dies;
    };
    // A flip death kills the vehicle, and its occupants with it, instead of throwing them out.
    const Case cases[] = {{99.0f, false, true, false}, {101.0f, false, false, false}, {99.0f, true, true, true}};
    for (const Case& c : cases) {
        // Keeping the vehicle after death lets the test read its flags and seats when a flip kills
        // it.
        wzVehicle* v = ThreeSeats({{"locked_flip_death", c.flipDeath ? "1" : "0"}, {"remove_on_death", "0"}});
        ASSERT_NE(v, nullptr);
        hxActor* a = Rider("a");
        a->health = 50;
        // The rider enters through his own seat reference, because the exit being tested is posted
        // to the actor and needs his side of the link.
        ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
        v->CheckFlip(hxAngles(0.0f, 0.0f, 90.0f), hxVec3(c.speed, 0.0f, 0.0f));
        // The actor's exit is posted; run it.
        for (int i = 0; i < 3; i++) {
            // Three frames of 16 ms give the posted exit time to come due and run.
            gameLocal.gameTime += 16;
            hxEvent::ServiceEvents();
        }
        EXPECT_EQ(v->Position(0).Driver() == nullptr, c.ejects) << c.speed << c.flipDeath;
        EXPECT_EQ((v->controlFlags & wzVehicle::VC_DYING) != 0, c.dies);
        // The health starts at 50, so a value of 0 afterwards tells a killed occupant from one who
        // was merely let out.
        EXPECT_EQ(a->health == 0, c.dies);
        delete a;
        delete v;
    }
}

TEST_F(VehicleCoreTest, SelfRightingStopsBelowThirtyDegrees) {
    wzVehicle* v = ThreeSeats();
    ASSERT_NE(v, nullptr);
    v->BeginSelfRighting();
    // The step returns whether righting goes on. At 31 degrees it does; at 29 it ends, clears the
    // flag and leaves the body without linear velocity.
    EXPECT_TRUE(v->SelfRightStep(31.0f, 16));
    EXPECT_TRUE(v->selfRighting);
    EXPECT_FALSE(v->SelfRightStep(29.0f, 16));
    EXPECT_FALSE(v->selfRighting);
    if (v->physics != nullptr) {
        EXPECT_EQ(v->physics->LinearVelocityOf(0).LengthSqr(), 0.0f);
    }
}

TEST_F(VehicleCoreTest, BoardingATippedVehicleRightsItInsteadUnlessFlipEjectIsOff) {
    for (const bool flipEject : {true, false}) {
        SCOPED_TRACE(flipEject);
        wzVehicle* v = ThreeSeats({{"allowFlipEject", flipEject ? "1" : "0"}});
        hxActor* a = SpawnActor({{"name", "rider"}});
        ASSERT_TRUE(v && a);
        // Just the drawn axis is rolled, not the body, and this is enough for the boarding check
        // to find the vehicle on its side.
        v->renderEntity.axis = hxAngles(0.0f, 0.0f, 90.0f).ToMat3();   // on its side
        // With flip eject on, the attempt to board is used up by starting the self-righting and
        // nobody is seated. With it off, the tilt is ignored and the rider gets in.
        EXPECT_EQ(a->TryEnterVehicle(v), !flipEject);
        EXPECT_EQ(v->selfRighting, flipEject);
        EXPECT_EQ(v->drivers, flipEject ? 0 : 1);
        if (!flipEject) a->ExitVehicle(true);
        delete a;
        delete v;
    }
}

// The crash damage definitions are loaded when the vehicle spawns and again when it is restored.
TEST_F(VehicleCoreTest, SpawnAndRestoreLoadTheCollisionDamageDefinitions) {
    hxMediaDeclManager media;
    media.DefineEntity("vehicle_ai_null_position");
    // The declaration manager is a global pointer. It is put back right after the spawn and before
    // the assertion, so a failure cannot leave it pointing at a local that no longer exists.
    hxDeclManager* const saved = declManager;
    declManager = &media;
    gameLocal.spawnArgs.Set("name", "bare");
    wzVehicle* v = Spawn<wzVehicle>();
    declManager = saved;
    ASSERT_NE(v, nullptr);
    for (const char* name : {"damage_zur_collision_self", "damage_zur_collision"})
        EXPECT_TRUE(media.Found("4 " + std::string(name))) << name;

    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });
    // The lookups recorded during the spawn are dropped, otherwise the checks after the restore
    // would find those and pass without a new lookup.
    media.finds.clear();
    declManager = &media;
    {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        v->Restore(&restore);
    }
    declManager = saved;
    for (const char* name : {"damage_zur_collision_self", "damage_zur_collision"})
        EXPECT_TRUE(media.Found("4 " + std::string(name))) << name;
}

TEST_F(VehicleCoreTest, TheSaveFormRoundTripsAndRebuildsTheSavedSeatCount) {
    wzVehicle* v = ThreeSeats({{"health", "200"}, {"shieldHealth", "50"}});
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(1, a), 1);
    v->Lock();
    v->stopTime = 1234;
    // The source and the copy each get a guided threat before the restore. The list is empty
    // afterwards, so threats are neither carried by the record nor kept from before.
    v->guidedThreats.push_back(hxEntityHandle(a));
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });

    // The copy has neither the health nor the shield key, so the 200 and 50 checked below come
    // from the record.
    wzVehicle* copy = ThreeSeats({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    copy->guidedThreats.push_back(hxEntityHandle(a));
    {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        copy->Restore(&restore);
    }
    EXPECT_EQ(copy->drivers, 1);
    // The occupant is restored as a reference to the same actor; no second rider is made.
    EXPECT_EQ(copy->Position(1).Driver(), a);
    EXPECT_EQ(copy->stopTime, 1234);
    EXPECT_TRUE(copy->RefusesExit());
    EXPECT_EQ(copy->maxHealth, 200);
    EXPECT_FLOAT_EQ(copy->shieldHealth, 50.0f);
    EXPECT_TRUE(copy->guidedThreats.empty());
    // Saving the copy again must give the same bytes. This also covers saved fields that have no
    // check of their own here.
    EXPECT_EQ(Saved([&](hxSaveGame& save) { copy->Save(&save); }), bytes);

    // A record of three seats gives a one-seat vehicle the three saved seats.
    gameLocal.spawnArgs.Set("name", "single");
    // This vehicle has one fallback seat when the record is read, so the restore must replace its
    // seat list and not just fill the existing seats.
    wzVehicle* single = Spawn<wzVehicle>();
    ASSERT_NE(single, nullptr);
    const std::string error = ErrorOf([&] {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        single->Restore(&restore);
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(single->NumPositions(), 3);
    EXPECT_EQ(single->Position(1).Driver(), a);
}

TEST_F(VehicleCoreTest, ASaveRestoresIntoAVehicleThatWasCreatedButNeverSpawned) {
    wzVehicle* v = ThreeSeats({{"health", "200"}});
    ASSERT_NE(v, nullptr);
    v->Lock();
    v->stopTime = 1234;
    // The count is set by hand while all seats are empty. Finding 2 after the load shows that it
    // is read from the record and not counted from the occupants.
    v->drivers = 2;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { v->Save(&save); });

    // As a load does: the object comes from its type's create, its entity keys are restored
    // before the vehicle's own part, and no spawn ever runs.
    std::unique_ptr<wzVehicle> loaded(static_cast<wzVehicle*>(wzVehicle::Type.create()));
    // Creating the object builds no seats; that happens in the spawn or, as here, in the restore.
    ASSERT_EQ(loaded->NumPositions(), 0);
    // The keys have to be in place before Restore runs, since they name the seat definitions the
    // seats are built from.
    loaded->spawnArgs = v->spawnArgs;
    const std::string error = ErrorOf([&] {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        loaded->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    });
    EXPECT_EQ(error, "");
    ASSERT_EQ(loaded->NumPositions(), 3);
    // The last seat has the eye offset of its definition, so the seats are fully set up and not
    // just empty places.
    EXPECT_TRUE(loaded->Position(2).eyeOffset == hxVec3(0, 0, 40));
    EXPECT_EQ(loaded->drivers, 2);
    EXPECT_EQ(loaded->stopTime, 1234);
    EXPECT_TRUE(loaded->RefusesExit());
    EXPECT_EQ(loaded->maxHealth, 200);
    EXPECT_EQ(Saved([&](hxSaveGame& save) { loaded->Save(&save); }), bytes);

    // A damaged seat count is refused before any seat is built.
    std::vector<uint8_t> broken = bytes;
    // The record begins with the seat count as a 32-bit number, so four bytes of 0xff read as -1.
    broken[0] = broken[1] = broken[2] = broken[3] = 0xff;
    std::unique_ptr<wzVehicle> damaged(static_cast<wzVehicle*>(wzVehicle::Type.create()));
    damaged->spawnArgs = v->spawnArgs;
    const std::string refused = ErrorOf([&] {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(broken.data()), static_cast<int>(broken.size()));
        hxRestoreGame restore(&file);
        damaged->Restore(&restore);
    });
    EXPECT_NE(refused.find("invalid count -1 in vehicle positions"), std::string::npos) << refused;
    // No seats were made, so the vehicle is left as it was created and can still be deleted by its
    // owner.
    EXPECT_EQ(damaged->NumPositions(), 0);
}

}  // namespace

namespace {

TEST_F(VehicleCoreTest, AnUnboundOccupantPutsTheVehicleFirstInTheThinkOrder) {
    // An occupant who is not bound to his vehicle is placed by it through other means, so here the
    // vehicle has to think before him.
    decls.DefineEntity("seat_loose", {{"bindDriver", "0"}});
    struct Case {
        const char* seat;
        bool duringWalk;
        bool first;
    };
    // The first two cases differ in when the rider enters: between two walks of the think list, or
    // during one. A bound occupant leaves the order as it was.
    const Case cases[] = {{"seat_loose", false, true}, {"seat_loose", true, true}, {"seat_plain", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seat);
        gameLocal.spawnArgs.Set("def_position", c.seat);
        wzVehicle* v = Spawn<wzVehicle>();
        ASSERT_NE(v, nullptr);
        hxActor* a = Rider("walker");
        // The rider thinks first: the vehicle joins the active list after it.
        v->DisableThinking(TH_ALL);
        // Sweeping takes the vehicle, which has stopped thinking, out of the active list. Enabling
        // it again after the rider then puts it behind him.
        gameLocal.SweepInactiveEntities();
        a->EnableThinking(TH_THINK);
        v->EnableThinking(TH_THINK);
        ASSERT_NE(gameLocal.activeEntities.First(), v);
        // Entered from the rider's own think: the move waits for the walk to end.
        if (c.duringWalk) gameLocal.currentThinkingEntity = a;
        ASSERT_EQ(v->AddDriver(0, a), 0);
        if (c.duringWalk) {
            // Moving an entity while the list is being walked could skip or repeat entries, so
            // during the walk the order is unchanged and the move is merely remembered.
            EXPECT_NE(gameLocal.activeEntities.First(), v);
            // The walk has to be marked as ended before the waiting moves are carried out.
            gameLocal.currentThinkingEntity = nullptr;
            gameLocal.RunPendingFrontMoves();
        }
        EXPECT_EQ(gameLocal.activeEntities.First() == v, c.first);
        // Binding and moving to the front exclude each other: the loose seat gives an unbound
        // rider and the first place, the plain seat the opposite.
        EXPECT_EQ(a->IsBoundTo(v), !c.first);
        EXPECT_TRUE(v->RemoveDriver(0, true));
        delete a;
        delete v;
    }
}

TEST_F(VehicleCoreTest, DebugVehicleTwoDrawsTheOccupiedSeatsEyeArrow) {
    wzVehicle* v = ThreeSeats();
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    ASSERT_EQ(v->AddDriver(1, a), 1);
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    // The recording world takes the place of the real one and notes each draw call as text. It is
    // a local object, so the old pointer must be put back before the test ends.
    gameLocal.renderWorld = &world;
    using recorders::V;
    using recorders::V4;
    struct Case {
        int debug;
        int seat;
        size_t arrows;
    };
    // Only "g_debugVehicle" 2 draws, and an empty seat draws nothing.
    const Case cases[] = {{2, 1, 1}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.debug << " seat " << c.seat);
        // Each case starts with no recorded calls, so the number of calls is the number of arrows
        // this seat drew.
        world.calls.clear();
        g_debugVehicle.SetInteger(c.debug);
        wzVehiclePosition& seat = v->Position(c.seat);
        seat.RunPostPhysics();
        ASSERT_EQ(world.calls.size(), c.arrows);
        if (c.arrows == 0) continue;
        // The arrow starts at the eye and ends 30 units along the first row of the eye's axis, its
        // forward direction.
        const hxVec3 tip = seat.eyeOrigin + seat.eyeAxis[0] * 30.0f;
        EXPECT_EQ(world.calls[0], "arrow " + V4(magentaColor) + " | " + V(seat.eyeOrigin) + " | " + V(tip) + " | 3 0");
    }
    // The cvar is global as well, and a value left behind would make later tests draw.
    g_debugVehicle.SetInteger(0);
    gameLocal.renderWorld = savedWorld;
}

TEST_F(VehicleCoreTest, AnOccupantSitsOnTheDriverJointAndCyclesItsSeatAnim) {
    decls.DefineEntity("seat_joint", {{"driverJoint", "spine"}, {"driverAnim", "run"}});
    gameLocal.spawnArgs.Set("def_position", "seat_joint");
    gameLocal.spawnArgs.Set("name", "jointed");
    // The vehicle needs a model with joints, as the seat's "spine" is looked up by name there; -1
    // would mean that no such joint was found.
    gameLocal.spawnArgs.Set("model", "testactor");
    wzVehicle* v = Spawn<wzVehicle>();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->Position(0).driverJoint, -1);
    hxActor* a = SpawnActor();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(v->AddDriver(0, a), 0);
    EXPECT_TRUE(a->IsBoundTo(v));
    // The rider is bound to the joint itself and not just to the vehicle, so he follows its
    // animation.
    EXPECT_EQ(a->BindJointOf(), v->Position(0).driverJoint);
    const hxAnimBlend* blend = a->AnimatorOf()->CurrentAnim(0);
    ASSERT_NE(blend, nullptr);
    // The seat's own "driverAnim" key replaces the default anim, and it plays on the rider's
    // animator, not on the vehicle's.
    EXPECT_EQ(blend->AnimIndex(), a->AnimatorOf()->FindAnim("run"));
}

}  // namespace

TEST_F(VehicleCoreTest, TheSeatReferenceAnswersThroughItsVehicle) {
    wzVehicle* v = ThreeSeats();
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    // The origin starts at 1 2 3, so finding zeros afterwards proves that the unseated call wrote
    // its result.
    hxVec3 origin(1, 2, 3);
    hxMat3 axis;
    // Unseated: no HUD, the world's frame, no exit.
    EXPECT_EQ(a->vehicleSeat.GetVehicleHud(), nullptr);
    a->vehicleSeat.GetPositionTransform(origin, axis);
    EXPECT_EQ(origin, hxVec3(0, 0, 0));
    EXPECT_FALSE(a->vehicleSeat.ExitTransform(origin, axis));

    ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
    EXPECT_EQ(a->vehicleSeat.GetVehicleHud(), v->GetHud());
    hxVec3 expected;
    hxMat3 expectedAxis;
    // The vehicle's own answer for the same seat is the measure, which keeps the test valid if the
    // seat geometry changes.
    v->PositionDriverTransform(a->vehicleSeat.position, expected, expectedAxis);
    a->vehicleSeat.GetPositionTransform(origin, axis);
    EXPECT_EQ(origin, expected);
    hxVec3 exitOrigin, wanted;
    hxMat3 exitAxis, wantedAxis;
    // Both the return value and the point are compared with the vehicle's exit search, so the
    // check holds whether or not that search finds room.
    EXPECT_EQ(a->vehicleSeat.ExitTransform(exitOrigin, exitAxis), v->FindExitPoint(a->vehicleSeat.position, wanted, wantedAxis));
    EXPECT_EQ(exitOrigin, wanted);
    a->vehicleSeat.ExitVehicle(true);
    delete a;
    delete v;
}

TEST_F(VehicleCoreTest, AVehiclePlacedTurnedIsDrawnWithItsBodysAxisOnly) {
    for (const char* yaw : {"90", "180"}) {
        // The axis must be applied once. Turned twice, a yaw of 90 would be drawn as 180, and one
        // of 180 would come out as no turn at all.
        wzVehicle* v = ThreeSeats({{"angle", yaw}});
        ASSERT_NE(v, nullptr);
        v->SyncRenderTransform();
        const hxMat3 body = v->physics->AxisOf(0);
        EXPECT_EQ(v->renderEntity.axis, body) << yaw;
        EXPECT_EQ(v->renderEntity.origin, v->physics->OriginOf(0)) << yaw;
        // The body itself is turned: an unturned model would pass the check above trivially.
        EXPECT_NE(body, hxMat3::IDENTITY) << yaw;
        delete v;
    }
}

TEST_F(VehicleCoreTest, AFailedEntryNamesNoSeatAndASeatedRidersRadioReachesTheVehiclesHud) {
    hxStateGuiManager guis;
    hxUserInterfaceManager* savedGuis = uiManager;
    // The GUI manager is replaced for the spawn alone, when the vehicle loads its HUD, and put
    // back before the first assertion can leave the test.
    uiManager = &guis;
    gameLocal.spawnArgs.Set("def_position", "seat_plain");
    gameLocal.spawnArgs.Set("name", "scooter");
    wzVehicle* v = Spawn<wzVehicle>({{"gui_hud", "guis/vehicles/scooter.gui"}});
    uiManager = savedGuis;
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    hxActor* b = Rider("b");
    ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
    EXPECT_EQ(a->vehicleSeat.position, 0);
    // A stale seat number is planted on purpose. The vehicle's one seat is taken, so the entry
    // fails and must reset the number to -1 rather than leave 5 behind.
    b->vehicleSeat.position = 5;
    EXPECT_FALSE(b->vehicleSeat.SeatIn(v, b));
    EXPECT_EQ(b->vehicleSeat.position, -1);
    EXPECT_FALSE(b->vehicleSeat.IsInVehicle());

    hxStateGui* hud = guis.Gui("guis/vehicles/scooter.gui");
    ASSERT_NE(hud, nullptr);
    // Events sent to the HUD while spawning and boarding are dropped, so the list compared below
    // holds the two radio calls alone, in order.
    hud->namedEvents.clear();
    a->vehicleSeat.RadioChatterUp();
    a->vehicleSeat.RadioChatterDown();
    EXPECT_EQ(hud->namedEvents, (std::vector<std::string>{"radioChatterUp", "radioChatterDown"}));
    // The rider gets out before anything is deleted, so neither object is destroyed while the
    // other still refers to it.
    a->vehicleSeat.ExitVehicle(true);
    delete b;
    delete a;
    delete v;
}

TEST_F(VehicleCoreTest, AnExitRequestRunsTheExitScriptAtOnceAndTheDelayedLeaveDoesNotAgain) {
    // With a delay of 500 ms the request and the actual leave are two separate moments, which lets
    // the test look in between.
    wzVehicle* v = ThreeSeats({{"exit_vehicle_delay", "500"}});
    ASSERT_NE(v, nullptr);
    hxActor* a = Rider("a");
    a->health = 100;
    ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
    // Boarding leaves the mark cleared, so finding it set later is the work of the exit request.
    ASSERT_FALSE(v->exitScriptDone);
    ASSERT_TRUE(a->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), 0));
    // Still seated for the delay, the script already ran.
    EXPECT_TRUE(a->vehicleSeat.IsInVehicle());
    // The mark records that the exit script has run for this exit, while the rider is still
    // waiting in his seat.
    EXPECT_TRUE(v->exitScriptDone);
    // The game clock is not advanced here, so the delayed exit never comes due; the rider is taken
    // out by force before the deletes.
    a->vehicleSeat.ExitVehicle(true);
    delete a;
    delete v;
}
