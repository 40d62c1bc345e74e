// The conveyor's direction from its angle, its axis or a pair of markers (the first removed),
// and the pusher finding its anchor by name when it appears and again after it goes.
#include "matchmod/mover/Pusher.h"
#include "tests/matchmod/mover/MoverFixture.h"

namespace {

// Spawns conveyors and a pusher together with the plain entities that they look up by name, then
// reads the direction or the anchor that results. Marker and Conveyor both work through the shared
// spawn arguments, so a key set there belongs to the next entity spawned. Lookups are checked
// after frames have run, not straight after the spawn.
class PusherTest : public MoverFixture {
protected:
    hxEntity* Marker(const char* name, const char* origin, const char* target = nullptr) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", origin);
        // The target key is left out entirely when there is none, so the marker without a target
        // has no such key.
        if (target != nullptr) gameLocal.spawnArgs.Set("target", target);
        return Spawn<hxEntity>();
    }
    wzConveyor* Conveyor(KeyPairs extra) {
        return SpawnWith<wzConveyor>({{"origin", "0 0 0"}, {"mins", "-64 -64 -4"}, {"maxs", "64 64 4"}}, extra);
    }
};

TEST_F(PusherTest, TheBeltRunsAlongItsAngleItsAxisOrFromTheFirstMarkerToTheSecond) {
    struct Case {
        const char* what;
        KeyPairs keys;
        const char* aOrigin;   // null: no markers
        const char* bOrigin;
        hxVec3 direction;
        bool markerRemoved;
    };
    // The pair runs from the origin to (30, 0, 40), 50 units long, so the unit direction is (0.6,
    // 0, 0.8), and it wins over moveAngle. Markers at one point have no direction and give the
    // zero vector, not a division by zero, yet the first is still removed. A marker without a
    // target is ignored and kept.
    const Case cases[] = {
        {"move angle", {{"moveAngle", "90"}}, nullptr, nullptr, hxVec3(0, 1, 0), false},
        {"its own axis", {{"angle", "180"}}, nullptr, nullptr, hxVec3(-1, 0, 0), false},
        {"a marker pair", {{"moveAngle", "90"}}, "0 0 0", "30 0 40", hxVec3(0.6f, 0, 0.8f), true},
        {"coincident markers", {}, "5 5 5", "5 5 5", hxVec3(0, 0, 0), true},
        {"a marker without a target", {{"angle", "90"}}, "0 0 0", nullptr, hxVec3(0, 1, 0), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names are numbered per row because second markers are not deleted here and would
        // otherwise be found by later rows.
        const std::string a = "a" + std::to_string(n);
        const std::string b = "b" + std::to_string(n++);
        hxEntityHandle marker;
        if (c.aOrigin != nullptr) {
            if (c.bOrigin != nullptr) {
                ASSERT_NE(Marker(b.c_str(), c.bOrigin), nullptr);
            }
            // A handle is kept because the conveyor may remove the marker, and reading a raw
            // pointer afterwards would be invalid.
            marker = hxEntityHandle(Marker(a.c_str(), c.aOrigin, c.bOrigin != nullptr ? b.c_str() : nullptr));
        }
        // This has to come after both markers are spawned and right before the conveyor, which is
        // the entity meant to receive the key.
        if (c.aOrigin != nullptr) gameLocal.spawnArgs.Set("target", a.c_str());
        wzConveyor* conveyor = Conveyor(c.keys);
        ASSERT_NE(conveyor, nullptr);
        Frames({}, 2);
        EXPECT_NEAR(conveyor->beltDirection.x, c.direction.x, 1e-5f);
        EXPECT_NEAR(conveyor->beltDirection.y, c.direction.y, 1e-5f);
        EXPECT_NEAR(conveyor->beltDirection.z, c.direction.z, 1e-5f);
        if (c.aOrigin != nullptr) {
            EXPECT_EQ(marker.GetEntity() == nullptr, c.markerRemoved);
        }
        EXPECT_EQ(conveyor->beltSpeed, 100.0f);
        delete conveyor;
    }
}

TEST_F(PusherTest, APusherFindsItsAnchorWhenItAppearsAndAgainAfterItGoes) {
    wzPusher* pusher = SpawnWith<wzPusher>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}},
                                           {{"attachedEntity", "arm"}});
    ASSERT_NE(pusher, nullptr);
    Frame({pusher});
    // A missing anchor is not an error: the pusher stays unattached and looks again in a later
    // frame.
    EXPECT_EQ(pusher->anchorEntity.GetEntity(), nullptr);
    hxEntity* arm = Marker("arm", "100 0 0");
    ASSERT_NE(arm, nullptr);
    Frame({pusher});
    EXPECT_EQ(pusher->anchorEntity.GetEntity(), arm);
    // Without an animator or "attachedBone" it follows nothing.
    EXPECT_EQ(pusher->physics->OriginOf(0), hxVec3(0, 0, 0));
    delete arm;
    // No frame runs between the deletion and this check, so the handle itself must notice that its
    // entity is gone.
    EXPECT_EQ(pusher->anchorEntity.GetEntity(), nullptr);
    hxEntity* again = Marker("arm", "200 0 0");
    Frame({pusher});
    // The new entity has the same name but is another object, so the pusher must have searched by
    // name again.
    EXPECT_EQ(pusher->anchorEntity.GetEntity(), again);
}

}  // namespace
