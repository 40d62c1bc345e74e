// A door closing down onto an actor standing on the floor, through the physics step and the
// push solver: the door's team is blocked and the door turns back, unless it is a crusher.
#include "matchmod/actor/Actor.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/physics/Physics_Actor.h"
#include "tests/matchmod/mover/MoverFixture.h"

#include <memory>
#include <vector>

namespace {

const hxBounds ACTOR_BOUNDS(hxVec3(-16, -16, 0), hxVec3(16, 16, 72));
constexpr float FLOOR = -2048.0f;

class DoorBlockTest : public MoverFixture {
protected:
    // The physics go before their owners, which the fixture removes.
    void TearDown() override {
        bodies.clear();
        MoverFixture::TearDown();
    }
    hxActor* Actor(const hxVec3& origin) {
        hxActor* actor = Make<Damageable<hxActor>>();
        auto physics = std::make_unique<hxPhysics_Actor>();
        actor->AssignClipWorld(0);
        physics->SetOwnerEntity(actor);
        actor->InstallPhysics(physics.get());
        physics->AssignClipMask(CONTENTS_SOLID | CONTENTS_BODY);
        PlaceBox(actor, ACTOR_BOUNDS, CONTENTS_BODY, origin);
        actor->SetFlag(EF_TAKEDAMAGE, true);
        actor->health = 100;
        bodies.push_back(std::move(physics));
        return actor;
    }
    std::vector<std::unique_ptr<hxPhysics>> bodies;
};

TEST_F(DoorBlockTest, AnActorUnderAClosingDoorTurnsItBackUnlessItCrushes) {
    const struct {
        const char* crusher;
        int stateAfter;
    } cases[] = {{"0", BINARY_TO_FIRST}, {"1", BINARY_TO_SECOND}};
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crusher);
        // The door's underside 40 above the actor's head, moving 88 down.
        const std::string origin = std::to_string(int(x)) + " 0 " + std::to_string(int(FLOOR + 72 + 40 + 48));
        hxDoor* door = SpawnWith<hxDoor>({{"origin", origin.c_str()}, {"mins", "-32 -32 -48"}, {"maxs", "32 32 48"}},
                                         {{"movedir", "-2"}, {"crusher", c.crusher}, {"wait", "-1"}, {"speed", "200"}});
        ASSERT_NE(door, nullptr);
        Actor(hxVec3(x, 0, FLOOR));
        x += 400.0f;
        Frames({door}, 2);
        door->ProcessEvent(&EV_Open);
        bool blocked = false;
        for (int i = 0; i < 40 && !blocked; i++) {
            Frame({door});
            blocked = door->isBlocked;
        }
        EXPECT_TRUE(blocked);
        EXPECT_EQ(door->moverState, c.stateAfter);
        // It never went into the actor.
        EXPECT_GE(door->physics->WorldBoundsOf(-1)[0].z, FLOOR + 72.0f - 1.0f);
    }
}

}  // namespace
