// The tram car's crew, doors and damage: crew placed along the tram's own axes and bound to it,
// the trigger flag passed on, two occupants from one definition, doors of two movers, attackers
// inside the tram doing nothing, death and the removal of the crew with the tram.
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/TramCar.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/mover/MoverFixture.h"

#include <cmath>
#include <string>

namespace {

// Spawns tram cars from key pairs and checks the entities they create for crew, weapons and doors.
// SetUp registers the definitions those keys name, so a test only picks values, and Tram spawns
// the car at (100, 0, 0). The tram's public handles then lead to the spawned entities. Binding is
// posted rather than done during the spawn, so a test that reads AttachMaster must run
// hxEvent::ServiceEvents first. The damage and death tests call the tram's methods directly and
// run no frames.
class TramCarCrewTest : public MoverFixture {
protected:
    void SetUp() override {
        MoverFixture::SetUp();
        TestFileSystem().Put("scripts/defs.script", "");
        gameLocal.program.BeginCompile();
        hxThread::Restart();
        decls.DefineEntity("crew_grunt", {{"classname", "crew_grunt"}, {"spawnclass", "hxStaticEntity"},
                                          {"mins", "-4 -4 -4"}, {"maxs", "4 4 4"}});
        // A seat definition: it has no spawnclass of its own and names the entity to seat through
        // "def_occupant". Its offset of 10 and facing of 30 are the source of the 10 and 120 that
        // the first test expects.
        decls.DefineEntity("pos_front", {{"classname", "pos_front"}, {"def_occupant", "crew_grunt"},
                                         {"spawn_offset", "10 0 0"}, {"spawn_facing_offset", "30"}});
        decls.DefineEntity("pos_gun", {{"classname", "pos_gun"}, {"def_weapon", "crew_grunt"}});
        // Door hinges are spawned from this name. The test of a hinge that is no mover redefines
        // it with another spawnclass, so renaming it here breaks both door tests.
        decls.DefineEntity("func_mover", {{"classname", "func_mover"}, {"spawnclass", "hxMover"},
                                          {"mins", "-4 -4 -4"}, {"maxs", "4 4 4"}});
        decls.DefineEntity("door_left", {{"classname", "door_left"}, {"offset", "0 32 0"},
                                         {"open_rotation", "0 90 0"}, {"open_dir", "2 0 0"}});
        decls.DefineEntity("not_a_mover", {{"classname", "not_a_mover"}, {"spawnclass", "hxStaticEntity"}});
    }
    void TearDown() override {
        // Threads and queued events are dropped while the program and the fixture's entities still
        // exist; the base teardown follows only after the program is cleared.
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        MoverFixture::TearDown();
        TestFileSystem().Clear();
    }
    wzTramCar* Tram(KeyPairs extra = {}) {
        wzTramCar* tram = SpawnWith<wzTramCar>(
            {{"origin", "100 0 0"}, {"mins", "-64 -32 -16"}, {"maxs", "64 32 16"}, {"name", "tram"}}, extra);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns one. A null tram still reaches the caller.
        EXPECT_NE(tram, nullptr);
        return tram;
    }
};

}  // namespace

TEST_F(TramCarCrewTest, TheCrewSitsAlongTheTramsForwardBoundToItAndFacesByTheOffset) {
    struct Case {
        const char* trigger;
        const char* expectTrigger;
    };
    for (const Case& c : {Case{"1", "1"}, Case{"0", "0"}}) {
        SCOPED_TRACE(c.trigger);
        wzTramCar* tram = Tram({{"angle", "90"}, {"def_driver", "pos_front"}, {"waitForTrigger", c.trigger}});
        ASSERT_NE(tram, nullptr);
        hxEvent::ServiceEvents();   // the posted binds
        hxEntity* driver = tram->driver.GetEntity();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->AttachMaster(), tram);
        // 10 along the tram's forward, which is world +Y at yaw 90.
        const hxVec3 at = driver->physics->OriginOf(0);
        EXPECT_NEAR(at.x, 100.0f, 0.01f);
        EXPECT_NEAR(at.y, 10.0f, 0.01f);
        // The tram's yaw of 90 plus the seat's "spawn_facing_offset" of 30 gives 120.
        EXPECT_NEAR(driver->spawnArgs.GetFloat("angle", "0"), 120.0f, 0.01f);
        EXPECT_STREQ(driver->spawnArgs.GetString("trigger", ""), c.expectTrigger);
        delete tram;
        // Runs what the deletion posted, so the first case leaves nothing queued when the second
        // spawns its tram.
        hxEvent::ServiceEvents();
    }
}

// An empty value and an unknown name differ: the empty "def_occupant3" adds no entry, so two
// occupants remain, while "missing" in "def_weapon2" still takes a place in the weapons list.
TEST_F(TramCarCrewTest, TwoOccupantKeysNamingOneDefinitionSpawnTwoAndTheyGoWithTheTram) {
    wzTramCar* tram = Tram({{"def_occupant", "pos_front"}, {"def_occupant2", "pos_front"}, {"def_occupant3", ""},
                            {"def_weapon", "pos_gun"}, {"def_weapon2", "missing"}});
    ASSERT_EQ(tram->occupants.Num(), 2);
    hxEntity* a = tram->occupants[0].GetEntity();
    hxEntity* b = tram->occupants[1].GetEntity();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A failed spawn leaves one handle that resolves to nothing.
    ASSERT_EQ(tram->weapons.Num(), 2);
    EXPECT_NE(tram->weapons[0].GetEntity(), nullptr);
    EXPECT_EQ(tram->weapons[1].GetEntity(), nullptr);
    // The handles are copied because the lists go with the tram; the copies can still be asked
    // afterwards whether the entities exist.
    const hxEntityHandle ha = tram->occupants[0];
    const hxEntityHandle hw = tram->weapons[0];
    delete tram;
    hxEvent::ServiceEvents();
    EXPECT_EQ(ha.GetEntity(), nullptr);
    EXPECT_EQ(hw.GetEntity(), nullptr);
}

TEST_F(TramCarCrewTest, ADoorIsAHingeOnTheTramAndAnExtensionOnTheHinge) {
    wzTramCar* tram = Tram({{"clipModel_doorLeft", "door_left"}, {"clipModel_doorRight", "missing"}});
    hxEvent::ServiceEvents();   // the posted binds
    // The door handle holds the extension, the outer end of the chain. The hinge is reached only
    // as the extension's master, and the tram as the hinge's.
    hxEntity* extension = tram->leftDoor.GetEntity();
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->IsType(hxMover::Type));
    hxEntity* hinge = extension->AttachMaster();
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->AttachMaster(), tram);
    EXPECT_EQ(tram->rightDoor.GetEntity(), nullptr);
    // The tram stands at y 0 with no turn, so the definition's offset of "0 32 0" puts the hinge
    // at y 32.
    EXPECT_NEAR(hinge->physics->OriginOf(0).y, 32.0f, 0.01f);
    tram->ProcessEvent(&EV_OpenDoors);
    EXPECT_TRUE(extension->EventIsPosted(&EV_MoveAlongVector));
}

TEST_F(TramCarCrewTest, AHingeThatIsNoMoverLeavesNoDoor) {
    decls.DefineEntity("func_mover", {{"classname", "func_mover"}, {"spawnclass", "hxStaticEntity"}});
    auto count = [] {
        int n = 0;
        for (const hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) n++;
        return n;
    };
    const int before = count();
    wzTramCar* tram = Tram({{"clipModel_doorLeft", "door_left"}});
    EXPECT_EQ(tram->leftDoor.GetEntity(), nullptr);
    // Must run before the count, so that an entity whose removal was only posted is no longer in
    // the list.
    hxEvent::ServiceEvents();
    // Only the tram is new: the refused hinge went, no extension was made.
    EXPECT_EQ(count(), before + 1);
}

TEST_F(TramCarCrewTest, AnAttackerInsideTheTramDoesNoDamageAndTheHealthFractionFollowsTheKey) {
    wzTramCar* tram = Tram({{"health", "100"}});
    tram->health = 100;
    EXPECT_TRUE(tram->AcceptsDamage());
    // An 8-unit box at the tram's own origin, so it lies wholly within the tram's bounds.
    auto* inside = Make<hxStaticEntity>({{"origin", "100 0 0"}, {"mins", "-4 -4 -4"}, {"maxs", "4 4 4"}});
    tram->ReceiveDamage(inside, inside, hxVec3(1, 0, 0), "damage_none", 1.0f, -1);
    EXPECT_EQ(tram->health, 100);
    EXPECT_FLOAT_EQ(tram->HealthFraction(), 1.0f);
    tram->health = 25;
    // 25 left of the key's 100 is 0.25, and the damage scale is the remaining 0.75.
    EXPECT_FLOAT_EQ(tram->HealthFraction(), 0.25f);
    EXPECT_FLOAT_EQ(tram->DamageScale(), 0.75f);
    // Without a "health" key the tram takes no damage and counts as whole.
    wzTramCar* plain = Tram({{"name", "plain"}});
    EXPECT_FALSE(plain->AcceptsDamage());
    EXPECT_FLOAT_EQ(plain->HealthFraction(), 1.0f);
}

TEST_F(TramCarCrewTest, DeathHidesTheTramAndPostsTheBlastAndTheRemoval) {
    wzTramCar* tram = Tram({{"health", "10"}});
    // Called directly, without any damage first. The blast and the removal are only queued, and no
    // events are serviced here, so the tram can still be read below.
    tram->OnKilled(nullptr, nullptr, 10, hxVec3(0, 0, 0), -1);
    EXPECT_FALSE(tram->AcceptsDamage());
    EXPECT_TRUE(tram->IsConcealed());
    EXPECT_TRUE(tram->EventIsPosted(&EV_TramCar_radiusDamage));
    EXPECT_TRUE(tram->EventIsPosted(&EV_Remove));
}
