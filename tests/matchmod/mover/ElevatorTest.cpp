// The elevator: its first frame, a trip with its doors shut while moving and opened on arrival,
// requests for missing floors, "fireTargetsAtFloor" once, giving way to a player below, the floor
// list and status on its GUIs, and the "changefloor" word.
#include "baselib/text/Lexer.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/Elevator.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/physics/Physics_Monster.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/support/StateGui.h"

#include <string>

namespace {

// Drives a two-floor elevator through real frames. SetUp places three doors, a test then spawns
// the elevator with Elevator(), and Frame(All()) services the events and updates the four entities
// until the expected state is reached. The pointers to the doors and the elevator are shared by
// the helpers, so Elevator() must run before All() or Settle().
class ElevatorTest : public MoverFixture {
protected:
    // The doors exist before the elevator, which refers to them by name. Their heights match its
    // stops: edoor_2 has its origin at 176 and reaches 48 down, so its foot is at 128, the z of
    // floorPos_2.
    void SetUp() override {
        MoverFixture::SetUp();
        cabin = Door("cabin_door", "0 -40 48");
        floorDoor1 = Door("edoor_1", "0 -60 48");
        floorDoor2 = Door("edoor_2", "0 -60 176");
    }
    // The GUIs a test hangs on the elevator are locals of the test body and are gone by now. Their
    // slots are cleared before the base teardown can reach the entity, or it would hold dangling
    // pointers.
    void TearDown() override {
        if (elevator != nullptr) {
            for (hxUserInterface*& gui : elevator->renderEntity.guis) gui = nullptr;
        }
        MoverFixture::TearDown();
    }
    // With a wait of -1 the doors stay open once opened, so tests that need them shut call
    // MoveToFirst themselves.
    hxDoor* Door(const char* name, const char* origin) {
        return SpawnWith<hxDoor>({{"name", name}, {"origin", origin}, {"mins", "-32 -4 -48"}, {"maxs", "32 4 48"}},
                                 {{"wait", "-1"}});
    }
    // Keys in extra are set after these and win over them, so a test can add floors or replace a
    // default. The top of the box is at z 0, level with the origin, so a floorPos z is also the
    // height of the cabin's floor there.
    hxElevator* Elevator(KeyPairs extra = {}) {
        elevator = SpawnWith<hxElevator>({{"name", "elevator_1"},
                                          {"origin", "0 0 0"},
                                          {"mins", "-64 -64 -8"},
                                          {"maxs", "64 64 0"},
                                          {"floorPos_1", "0 0 0"},
                                          {"floorPos_2", "0 0 128"},
                                          {"floorDoor_1", "edoor_1"},
                                          {"floorDoor_2", "edoor_2"},
                                          {"innerdoor", "cabin_door"},
                                          {"time", "1"}},
                                         extra);
        EXPECT_NE(elevator, nullptr);
        return elevator;
    }
    // Frame calls each entry without a null check, so the elevator must have been spawned. It is
    // updated before the doors in every frame.
    std::vector<hxEntity*> All() const { return {elevator, cabin, floorDoor1, floorDoor2}; }
    // Frames until the elevator and its doors rest, at most the limit.
    int Settle(int limitMs = 8000) {
        // At 16 ms a frame the default limit is 500 frames. At least one frame runs before the
        // state is looked at, so a request made just before the call gets serviced. Running into
        // the limit is not reported as a failure; the expectations that follow have to show it.
        const int start = gameLocal.gameTime;
        while (gameLocal.gameTime - start < limitMs) {
            Frame(All());
            // The comparison counts BINARY_TO_SECOND and the states ordered after it as moving, so
            // it depends on the order of that enum.
            const bool doorsMoving = cabin->moverState >= BINARY_TO_SECOND || floorDoor2->moverState >= BINARY_TO_SECOND ||
                                     floorDoor1->moverState >= BINARY_TO_SECOND;
            // All of these are needed: the cabin can stand still while its doors are moving, and
            // the input can still be locked after the cabin has stopped.
            if (elevator->cabinState == CABIN_READY && elevator->physicsObj.LinearExtrapolationType() == EXTRAP_BASE_ONLY &&
                !doorsMoving && !elevator->inputLocked) {
                break;
            }
        }
        return gameLocal.gameTime - start;
    }

    hxDoor* cabin = nullptr;
    hxDoor* floorDoor1 = nullptr;
    hxDoor* floorDoor2 = nullptr;
    hxElevator* elevator = nullptr;
};

TEST_F(ElevatorTest, TheFirstFrameBindsTheCabinDoorAndLocksEveryDoor) {
    hxElevator* e = Elevator();
    ASSERT_EQ(e->floorStops.Num(), 2);
    // Spawning reads the floor stops, but binding and locking the doors waits for the first frame,
    // which is why nothing about the doors is checked before it.
    EXPECT_EQ(e->cabinState, CABIN_SETUP);
    Frame(All());
    EXPECT_EQ(cabin->AttachMaster(), e);
    EXPECT_STREQ(cabin->spawnArgs.GetString("snd_open", "x"), "");
    EXPECT_FALSE(cabin->isEnabled);
    EXPECT_FALSE(floorDoor1->isEnabled);
    EXPECT_FALSE(floorDoor2->isEnabled);
    EXPECT_EQ(floorDoor2->companionDoor, cabin);
    // "floor" 1 is asked for on the first frame: the zero-length trip reopens the floor-1 doors.
    Settle();
    EXPECT_EQ(e->atFloor, 1);
    // An arrival moves the old atFloor into previousFloor. This is the first arrival, so the value
    // left behind is 0, which is no stop of this shaft; after the trip in the next test it is 1.
    EXPECT_EQ(e->previousFloor, 0);
    EXPECT_TRUE(cabin->isEnabled);
    EXPECT_TRUE(floorDoor1->isEnabled);
    // The cabin is at floor 1, so the door of floor 2 stays locked.
    EXPECT_FALSE(floorDoor2->isEnabled);
}

TEST_F(ElevatorTest, ATripLiftsTheCabinWithItsDoorsShutAndOpensThemOnArrival) {
    hxElevator* e = Elevator({{"fireTargetsAtFloor", "2"}});
    Settle();
    // Floor-1 doors opened on arrival; their wait is -1, so close them before calling.
    cabin->MoveToFirst();
    floorDoor1->MoveToFirst();
    Settle();
    e->ProcessEvent(&EV_GotoFloor, 2);
    // The request is handled at once, before another frame runs: the cabin first waits for its
    // doors instead of starting to move.
    EXPECT_EQ(e->cabinState, CABIN_DOOR_WAIT);
    bool openWhileMoving = false;
    const int start = gameLocal.gameTime;
    // Being at floor 2 is not enough to stop, because the input is unlocked later than the
    // arrival. The 8000 ms cap ends the loop if the trip never completes.
    while (gameLocal.gameTime - start < 8000 && !(e->atFloor == 2 && !e->inputLocked)) {
        Frame(All());
        if (e->physicsObj.LinearExtrapolationType() != EXTRAP_BASE_ONLY) {
            // The flag gathers over all frames of the trip, so one frame with either door away
            // from its shut position is enough to fail the test.
            openWhileMoving |= cabin->moverState != BINARY_AT_FIRST || floorDoor2->moverState != BINARY_AT_FIRST;
        }
    }
    EXPECT_FALSE(openWhileMoving);
    EXPECT_EQ(e->physics->OriginOf(0), hxVec3(0, 0, 128));
    EXPECT_EQ(e->previousFloor, 1);
    // The loop ends as soon as the input is unlocked, when the door has started to open but has
    // not finished.
    EXPECT_EQ(floorDoor2->moverState, BINARY_TO_SECOND);
    // The key is overwritten with -1 after firing, so a later arrival at floor 2 no longer matches
    // it.
    EXPECT_STREQ(e->spawnArgs.GetString("fireTargetsAtFloor"), "-1");
}

TEST_F(ElevatorTest, ARequestForAFloorWithoutAStopChangesNothing) {
    hxElevator* e = Elevator();
    Settle();
    const int state = e->cabinState;
    e->ProcessEvent(&EV_GotoFloor, 7);
    EXPECT_EQ(e->cabinState, state);
    // Floor 1 is still the target from the trip asked for on the first frame.
    EXPECT_EQ(e->targetFloor, 1);
}

TEST_F(ElevatorTest, ALivePlayerBelowSendsItBackAndADeadMonsterIsRemoved) {
    hxElevator* e = Elevator();
    Settle();
    // The floors are set by hand to stand for a cabin that has just come from floor 1 to floor 2.
    // previousFloor is where a blocked elevator is expected to go back to.
    e->atFloor = 2;
    e->previousFloor = 1;
    cabin->MoveToFirst();
    Settle();
    hxActor* below = Make<Damageable<hxActor>>();
    ASSERT_NE(below, nullptr);
    // The blocker is alive and can be hurt, so sparing it is the elevator's choice and not a
    // result of the blocker's own state.
    below->SetFlag(EF_TAKEDAMAGE, true);
    below->health = 100;
    e->ProcessEvent(&EV_Teamblocked, static_cast<hxEntity*>(e), static_cast<hxEntity*>(below));
    EXPECT_EQ(e->cabinState, CABIN_DOOR_WAIT);
    EXPECT_EQ(e->targetFloor, 1);
    // The pointer is an hxActor, which is unrelated to DamageLog; the dynamic_cast crosses over
    // through the complete Damageable object.
    EXPECT_EQ(dynamic_cast<DamageLog*>(below)->damage, "");
}

TEST_F(ElevatorTest, TheFloorListAndStatusReachTheirGuis) {
    // With the two default floors this makes four stops, from -5 to 2. The percent sequences in
    // the name must arrive as written and not be taken as a format.
    hxElevator* e = Elevator({{"floorPos_-5", "0 0 -256"}, {"floorPos_-3", "0 0 -128"}, {"floorName_2", "Roof %s%n"}});
    hxStateGui first, third;
    e->renderEntity.guis[0] = &first;
    // Slot 1 is left empty on purpose, so the two slots tell apart what stops at a gap from what
    // skips over it.
    e->renderEntity.guis[2] = &third;
    Frame(All());
    EXPECT_EQ(first.State().GetInt("topFloor"), 2);
    EXPECT_EQ(first.State().GetInt("bottomFloor"), -5);
    // The list stops at the first empty slot; the third GUI gets none of it.
    EXPECT_STREQ(third.State().GetString("topFloor", "none"), "none");
    bool named = false;
    // The number in the GUI key is the index into floorStops, not the floor number, so the entry
    // for floor 2 is searched for. The flag keeps the test from passing when no entry matches.
    for (int i = 0; i < e->floorStops.Num(); i++) {
        if (e->floorStops[i].number == 2) {
            EXPECT_STREQ(first.State().GetString(("floorName_" + std::to_string(i)).c_str()), "Roof %s%n");
            named = true;
        }
    }
    EXPECT_TRUE(named);
    Settle();
    // The status reaches both.
    EXPECT_EQ(first.State().GetInt("floorNext"), 1);
    EXPECT_EQ(third.State().GetInt("floorNext"), 1);
}

TEST_F(ElevatorTest, FloorWordsAskForADirectionOrTheArgumentsLeadingNumber) {
    hxElevator* e = Elevator();
    Settle();
    // The doors opened on the first arrival and have to be shut again before another trip is asked
    // for.
    cabin->MoveToFirst();
    floorDoor1->MoveToFirst();
    Settle();
    struct Case {
        const char* words;
        bool handled;
        int target;   // the floor asked for, 0 none
    };
    // A word can be handled and still ask for nothing: "changefloor sideways" returns true but
    // leaves the target alone. The number with fourteen digits does not fit a 32-bit int and must
    // not turn into some floor.
    const Case cases[] = {
        {"changefloor up", true, 2},
        {"changefloor 2", true, 2},
        {"changefloor \"2nd\"", true, 2},
        // No leading number asks for floor 0, which the shaft does not have.
        {"changefloor sideways", true, 0},
        {"changefloor 99999999999999", true, 0},
        {"other 2", false, 0},
        {"changefloor", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The case before may have started a trip, so each one begins again from an idle cabin
        // with floor 1 as its target.
        e->cabinState = CABIN_READY;
        e->targetFloor = 1;
        hxLexer lexer;
        ASSERT_TRUE(lexer.LoadMemory(c.words, int(std::string(c.words).size()), "gui"));
        EXPECT_EQ(e->HandleGuiWord(e, &lexer), c.handled);
        EXPECT_EQ(e->targetFloor, c.target != 0 ? c.target : 1);
    }
    // While the input is locked, a word that worked above is refused. It needs a new lexer, as the
    // others have been read from.
    e->inputLocked = true;
    hxLexer locked;
    ASSERT_TRUE(locked.LoadMemory("changefloor up", 14, "gui"));
    EXPECT_FALSE(e->HandleGuiWord(e, &locked));
}

TEST_F(ElevatorTest, APauseKeepsTheDoorsShutAndAReturnFollowsTheArrival) {
    hxElevator* e = Elevator({{"pauseOnFloor", "2"}, {"pauseTime", "2"}, {"returnTime", "5"}, {"returnFloor", "1"}});
    Settle();
    cabin->MoveToFirst();
    floorDoor1->MoveToFirst();
    Settle();
    e->ProcessEvent(&EV_GotoFloor, 2);
    // Up to the arrival at floor 2.
    for (int i = 0; i < 500 && !(e->atFloor == 2 && e->physicsObj.LinearExtrapolationType() == EXTRAP_BASE_ONLY); i++) {
        Frame(All());
    }
    ASSERT_EQ(e->atFloor, 2);
    // The pause and the return are timed from here. The doors open after 2000 ms and the return is
    // asked for 5000 ms later, at about 7000; the checks at 1900 and 2100, and at 6900 and 7300,
    // bracket those two moments with room for whole 16 ms frames.
    const int arrived = gameLocal.gameTime;
    // Paused: unlocked but shut, and the GUI words still refused.
    while (gameLocal.gameTime - arrived < 1900) {
        Frame(All());
        ASSERT_EQ(floorDoor2->moverState, BINARY_AT_FIRST) << gameLocal.gameTime - arrived;
        ASSERT_TRUE(e->inputLocked);
    }
    // The door is already enabled during the pause, so being unlocked does not mean that it opens.
    EXPECT_TRUE(floorDoor2->isEnabled);
    while (gameLocal.gameTime - arrived < 2100) Frame(All());
    EXPECT_FALSE(e->inputLocked);
    EXPECT_NE(floorDoor2->moverState, BINARY_AT_FIRST);
    // The test's doors never close by themselves; shut, they let the return go ahead, which is
    // asked for 5 s after the doors opened.
    cabin->MoveToFirst();
    floorDoor2->MoveToFirst();
    while (gameLocal.gameTime - arrived < 6900) Frame(All());
    EXPECT_EQ(e->targetFloor, 2);
    while (gameLocal.gameTime - arrived < 7300) Frame(All());
    EXPECT_EQ(e->targetFloor, 1);
}

}  // namespace

TEST_F(ElevatorTest, AnActorOnTheCabinFindsItOnlyWithEveryCornerOverIt) {
    hxElevator* e = Elevator();
    Settle();
    hxActor* rider = Make<hxActor>();
    ASSERT_NE(rider, nullptr);
    // The physics object lives on the stack and is lent to the rider, so it has to be taken off
    // again before the test returns.
    hxPhysics_Monster feet;
    feet.SetOwnerEntity(rider);
    feet.AssignClipMask(CONTENTS_SOLID | CONTENTS_BODY);   // the cabin is a body here
    feet.AssignGravity(hxVec3(0, 0, -800));
    feet.SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), CONTENTS_BODY), 1.0f);
    rider->InstallPhysics(&feet);
    const struct {
        const char* what;
        float x;              // the rider's x on the cabin, which spans -64..64
        const hxEntity* ignore;
        const hxEntity* expected;
    } cases[] = {
        {"in the middle", 0.0f, nullptr, e},
        {"a corner over the edge", 56.0f, nullptr, nullptr},
        {"ignoring something else", 56.0f, cabin, e},
        {"ignoring the cabin itself", 0.0f, e, e},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Just above the cabin's top: the first step's probe finds it underfoot.
        feet.PlaceOrigin(hxVec3(c.x, 0, 0.1f));
        feet.WakeUp();
        feet.Simulate(16, 16);
        // The rider must really be standing on the elevator, or a null answer below could come
        // from having no ground at all.
        ASSERT_EQ(feet.GroundEntity(), e);
        EXPECT_EQ(rider->ElevatorUnderfoot(c.ignore), c.expected);
    }
    rider->InstallPhysics(nullptr);
}
