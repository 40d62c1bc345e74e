// The least forms of movers, moveables, targets, triggers, tram cars and actors: each class is
// made through its type record under its superclass and goes again with what it collected, and
// the one-line operations answer as the classes say.
#include "matchmod/actor/Actor.h"
#include "matchmod/Mover.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/mover/TramCar.h"
#include "tests/matchmod/game/GameFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Entities are made here straight from a type record and a few keys, without an entity def.
class MapEntitiesLeastTest : public GameFixture {
protected:
    // An unknown class name gives null rather than a dereferenced record, so callers have to check
    // the result. The type is found by name at run time, and the caller casts to the class it
    // asked for.
    hxEntity* Make(const char* className, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        const hxClassType* type = hxClass::GetClass(className);
        if (type == nullptr) return nullptr;
        hxDict args;
        for (const auto& [key, value] : pairs) args.Set(key, value);
        return gameLocal.SpawnEntityType(*type, &args);
    }
};

// hxElevator is listed with floors and without, so both the filled and the empty list pass through
// spawn and delete. Rows with keys give a class something to collect, and the delete at the end of
// each round makes it release that.
TEST_F(MapEntitiesLeastTest, EveryClassIsMadeUnderItsSuperclassAndGoesWithWhatItHolds) {
    const struct {
        const char* name;
        const char* superclass;
        std::vector<std::pair<const char*, const char*>> pairs;
    } cases[] = {
        {"hxElevator", "hxMover", {{"floorPos_1", "0 0 0"}, {"floorDoor_1", "door_a"}, {"floorPos_2", "0 0 128"}}},
        {"hxElevator", "hxMover", {}},
        {"hxRiser", "hxMover_Periodic", {}},
        {"hxPendulum", "hxMover_Periodic", {}},
        {"hxBobber", "hxMover_Periodic", {}},
        {"hxRotater", "hxMover_Periodic", {}},
        {"wzConveyor", "hxEntity", {}},
        {"hxTarget_SetInfluence", "hxTarget", {{"snd_flashin", "in"}, {"snd_flashout", "out"}}},
        {"hxTarget_SetFov", "hxTarget", {}},
        {"wzTarget_AmmoStash", "hxTarget", {}},
        {"hxTarget_Remove", "hxTarget", {}},
        {"hxTarget_FadeSoundClass", "hxTarget", {}},
        {"wzTarget_Nailable", "hxTarget", {}},
        {"hxTrigger_Timer", "hxTrigger", {{"onName", "on"}, {"offName", "off"}}},
        {"hxTrigger_EntityName", "hxTrigger", {{"entityname", "player1"}}},
        {"hxTrigger_Multi", "hxTrigger", {{"requires", "keycard"}}},
        {"hxTrigger_Fade", "hxTrigger", {}},
        {"hxTrigger_Hurt", "hxTrigger", {}},
        {"hxTrigger_Count", "hxTrigger", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hxClassType* type = hxClass::GetClass(c.name);
        ASSERT_NE(type, nullptr);
        // The record holds the superclass as a name, while the IsType check below follows the real
        // type chain. Both must agree.
        EXPECT_STREQ(type->superclassName, c.superclass);
        hxDict args;
        for (const auto& [key, value] : c.pairs) args.Set(key, value);
        hxEntity* entity = gameLocal.SpawnEntityType(*type, &args);
        ASSERT_NE(entity, nullptr);
        EXPECT_TRUE(entity->IsType(*hxClass::GetClass(c.superclass)));
        // The movers run on their own parametric physics; the others keep the default one.
        const bool ownPhysics = entity->IsType(hxMover::Type) || entity->IsType(hxMover_Periodic::Type);
        hxPhysics* installed = entity->physics;
        // The comparison works both ways: a mover still on the default object fails, and so does
        // another class that installs its own.
        EXPECT_EQ(installed == &entity->defaultPhysicsObj, !ownPhysics);
        delete entity;
    }
    // The 35 targets are all there.
    int targets = 0;
    // Only classes that name hxTarget as their direct superclass are counted, so a class derived
    // from one of the targets would not change the number.
    for (int i = 0; i < hxClass::NumTypes(); i++) {
        const hxClassType* type = hxClass::TypeByNumber(i);
        if (type != nullptr && hxStr::Compare(type->superclassName, "hxTarget") == 0) targets++;
    }
    EXPECT_EQ(targets, 35);
}

// The speed is not cached: each change to spawnArgs shows in the next call. A missing key and a
// text that is no number both give 0. The exact comparisons hold because 300 and 120.5 have exact
// float values.
TEST_F(MapEntitiesLeastTest, ATramCarReadsItsReferenceSpeedAnewOnEveryCall) {
    hxEntity* entity = Make("wzTramCar");
    ASSERT_NE(entity, nullptr);
    auto* car = static_cast<wzTramCar*>(entity);
    EXPECT_EQ(car->ReferenceSpeed(), 0.0f);
    car->spawnArgs.Set("normalSpeed", "300");
    EXPECT_EQ(car->ReferenceSpeed(), 300.0f);
    car->spawnArgs.Set("normalSpeed", "120.5");
    EXPECT_EQ(car->ReferenceSpeed(), 120.5f);
    car->spawnArgs.Set("normalSpeed", "fast");
    EXPECT_EQ(car->ReferenceSpeed(), 0.0f);
    delete car;
}

// Health may go below zero, and a negative amount adds: 5 minus -20 is 25. At the ends the result
// is held instead of overflowing. 0 minus INT_MIN would be one above INT_MAX and is held there,
// while -1 minus INT_MAX is exactly INT_MIN and needs no holding.
TEST_F(MapEntitiesLeastTest, SubtractingHealthHoldsAtTheEndsOfTheRange) {
    const struct {
        int health;
        int amount;
        int expected;
    } cases[] = {
        {100, 30, 70},
        {10, 30, -20},
        {5, -20, 25},
        {INT_MIN + 5, 10, INT_MIN},
        {INT_MAX - 5, -10, INT_MAX},
        {0, INT_MIN, INT_MAX},
        {-1, INT_MAX, INT_MIN},
    };
    hxActor* actor = Spawn<hxActor>();
    ASSERT_NE(actor, nullptr);
    for (const auto& c : cases) {
        // One actor serves all the cases, so its health is set anew before each subtraction.
        actor->health = c.health;
        actor->SubtractHealth(c.amount);
        EXPECT_EQ(actor->health, c.expected) << c.health << " - " << c.amount;
    }
    EXPECT_FALSE(actor->IsCrouched());
    delete actor;
}

}  // namespace
