// Every registered class made bare and deleted again, and the ladder query the player's movement
// asks of an actor: a virtual of the actor base that every derived class's table must carry.
#include "matchmod/player/Player.h"
#include "matchmod/script/Class.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <memory>

namespace {

class ActorClassesTest : public MonsterFixture {};

// A class whose table a header change left behind, or an object sized for an older layout, fails
// here under the sanitizers rather than on a map.
TEST_F(ActorClassesTest, EveryClassIsMadeAndDeletedAgain) {
    int made = 0;
    for (int n = 0; n < hxClass::NumTypes(); n++) {
        const hxClassType* type = hxClass::TypeByNumber(n);
        ASSERT_NE(type, nullptr) << n;
        SCOPED_TRACE(type->className);
        hxClass* object = nullptr;
        try {
            object = type->create();
        } catch (const hxException&) {
            // An abstract class refuses with the game error.
            continue;
        }
        if (object == nullptr) continue;
        EXPECT_EQ(object->GetClassType(), type);
        if (object->IsType(hxActor::Type)) {
            // Answered through the table: false for every actor but the player, whose physics
            // has found no ladder yet.
            EXPECT_FALSE(static_cast<hxActor*>(object)->OnLadder());
        }
        delete object;
        made++;
    }
    EXPECT_GT(made, 100);
}

}  // namespace
