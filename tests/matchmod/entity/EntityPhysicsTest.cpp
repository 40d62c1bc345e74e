// The entity's physics glue: the default clip model from the spawn keys, installing another
// physics object, the forwarding, the physics script events, touching triggers (with the
// reactions that remove the toucher or a trigger) and the gravity distance.
#include "baselib/geometry/TraceModel.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A trigger that notes who touched it, and may remove the toucher or another trigger at once.
class TouchTrigger : public hxEntity {
    HX_CLASS_PROTOTYPE(TouchTrigger)

public:
    void Spawn() {}
    void Event_Touch(hxEntity* other, const hxTrace* trace) {
        touches.push_back(other->NameText());
        clipIds.push_back(trace->contact.clipId);
        if (removesToucher) delete other;
        if (removesTrigger != nullptr) {
            hxEntity* doomed = removesTrigger;
            removesTrigger = nullptr;
            delete doomed;
        }
    }

    std::vector<std::string> touches;
    std::vector<int> clipIds;
    bool removesToucher = false;
    hxEntity* removesTrigger = nullptr;
};

HX_CLASS_DECLARATION_EVENTS(hxEntity, TouchTrigger)
HX_EVENT(EV_Touch, TouchTrigger::Event_Touch)
HX_END_CLASS

// Records the impulses and forces its physics is handed, and absorbs the ones of one entity.
class ImpulsePhysics : public hxPhysics_RigidBody {
public:
    void ApplyImpulseAt(int id, const hxVec3&, const hxVec3& impulse) override {
        impulses.push_back(impulse);
        ids.push_back(id);
    }
    std::vector<hxVec3> impulses;
    std::vector<int> ids;
};

class Absorber : public hxEntity {
    HX_CLASS_PROTOTYPE(Absorber)

public:
    void Spawn() {}
    bool AbsorbsImpulseFrom(hxEntity* other, int) override { return other != nullptr && other == absorbed; }
    hxEntity* absorbed = nullptr;
};

HX_CLASS_DECLARATION(hxEntity, Absorber)

class EntityPhysicsTest : public EntityFixture {
protected:
    TouchTrigger* Trigger(const char* name, const hxVec3& mins, const hxVec3& maxs) {
        TouchTrigger* trigger = Spawn<TouchTrigger>({{"name", name}});
        PlaceBox(trigger, hxBounds(mins, maxs), CONTENTS_TRIGGER, hxVec3(0, 0, 0));
        return trigger;
    }
};

TEST_F(EntityPhysicsTest, TheSpawnKeysChooseTheClipModel) {
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> pairs;
        bool hasModel;
        hxTraceModelShape shape;
        int numVerts;   // -1: not checked
        hxBounds bounds;
    } cases[] = {
        {{{"size", "32 32 64"}}, true, SHAPE_BOX, 8, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64))},
        {{{"size", "8 8 8"}, {"cylinder", "2"}}, true, SHAPE_CYLINDER, 6, hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 8))},
        {{{"size", "8 8 8"}, {"cylinder", "0"}, {"cone", "5"}}, true, SHAPE_CONE, 6,
         hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 8))},
        {{{"mins", "-2 -2 -2"}, {"maxs", "2 2 2"}, {"dodecahedron", "1"}}, true, SHAPE_DODECAHEDRON, -1,
         hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2))},
        // "mins" without "maxs" is passed over for "size".
        {{{"mins", "-9 -9 -9"}, {"size", "2 2 2"}}, true, SHAPE_BOX, 8, hxBounds(hxVec3(-1, -1, 0), hxVec3(1, 1, 2))},
        {{{"mins", "-9 -9 -9"}}, false, SHAPE_INVALID, -1, hxBounds::ZERO},
        {{{"size", "8 8 8"}, {"noclipmodel", "1"}}, false, SHAPE_INVALID, -1, hxBounds::ZERO},
        // A collision model that cannot be loaded leaves the entity without one.
        {{{"model", "models\\crate.lwo"}}, false, SHAPE_INVALID, -1, hxBounds::ZERO},
    };
    for (const auto& c : cases) {
        hxEntity* entity = Thing(c.pairs);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->physics, &entity->defaultPhysicsObj);
        EXPECT_EQ(entity->physics->ClipModelCount(), c.hasModel ? 1 : 0) << c.pairs.begin()->second;
        if (c.hasModel) {
            const hxClipModel* model = entity->physics->ClipModelAt(0);
            ASSERT_NE(model->GetTraceModel(), nullptr);
            EXPECT_EQ(model->GetTraceModel()->type, c.shape);
            if (c.numVerts >= 0) {
                EXPECT_EQ(model->GetTraceModel()->numVerts, c.numVerts);
            }
            EXPECT_EQ(entity->physics->LocalBoundsOf(-1), c.bounds);
            EXPECT_TRUE(model->IsLinked());
            EXPECT_EQ(model->entity, entity);
        }
        delete entity;
    }
    // The model stands at the spawn origin (its linked bounds grown by the clip margin).
    hxEntity* placed = Thing({{"size", "2 2 2"}, {"origin", "10 0 5"}});
    EXPECT_EQ(placed->physics->WorldBoundsOf(-1),
              hxBounds(hxVec3(9, -1, 5) - CLIP_BOUNDS_MARGIN, hxVec3(11, 1, 7) + CLIP_BOUNDS_MARGIN));
    delete placed;
}

TEST_F(EntityPhysicsTest, InstallingAPhysicsTakesTheDefaultsClipModelAway) {
    hxEntity* master = Thing({{"name", "master"}});
    hxEntity* crate = Thing({{"name", "crate"}, {"size", "4 4 4"}});
    crate->AttachTo(master, true);
    ASSERT_EQ(gameLocal.clipWorlds[0]->NumLinked(), 1);
    gameLocal.gameTime = 4321;
    {
        hxPhysics_RigidBody body;
        body.SetOwnerEntity(crate);
        body.SettleToRest();
        crate->InstallPhysics(&body);
        EXPECT_EQ(crate->physics, &body);
        EXPECT_EQ(crate->defaultPhysicsObj.ClipModelCount(), 0);
        EXPECT_EQ(gameLocal.clipWorlds[0]->NumLinked(), 0);
        EXPECT_FALSE(body.IsResting());          // woken
        EXPECT_EQ(body.LastSimTime(), 4321);     // at the game's time
        // Bound to the master: placing is master-relative now.
        master->PlaceAt(hxVec3(100, 0, 0));
        body.Simulate(16, 4337);
        EXPECT_EQ(body.OriginOf(0), hxVec3(100, 0, 0));
    }
    // The installed physics went away: the entity is back on its own.
    EXPECT_EQ(crate->physics, &crate->defaultPhysicsObj);
    delete crate;
    delete master;
}

TEST_F(EntityPhysicsTest, ImpulsesGoToThePhysicsUnlessAbsorbed) {
    Absorber* target = Spawn<Absorber>({{"name", "target"}});
    hxEntity* shooter = Thing({{"name", "shooter"}});
    hxEntity* other = Thing({{"name", "other"}});
    ImpulsePhysics body;
    body.SetOwnerEntity(target);
    target->InstallPhysics(&body);
    target->absorbed = shooter;
    target->ApplyImpulseAt(shooter, 0, hxVec3(0, 0, 0), hxVec3(1, 0, 0));
    target->ApplyImpulseAt(other, 2, hxVec3(0, 0, 0), hxVec3(0, 5, 0));
    // The script event takes body 0.
    target->ProcessEvent(&EV_ApplyImpulse, other, hxVec3(0, 0, 0), hxVec3(0, 0, 7));
    EXPECT_EQ(body.impulses, (std::vector<hxVec3>{hxVec3(0, 5, 0), hxVec3(0, 0, 7)}));
    EXPECT_EQ(body.ids, (std::vector<int>{2, 0}));
    target->InstallPhysics(nullptr);
}

TEST_F(EntityPhysicsTest, BoundsEventsAndTouches) {
    hxEntity* a = Thing({{"name", "a"}, {"mins", "-1 -2 -3"}, {"maxs", "4 5 6"}});
    a->ProcessEvent(&EV_GetMins);
    EXPECT_EQ(ReturnedVector(), hxVec3(-1, -2, -3));
    a->ProcessEvent(&EV_GetMaxs);
    EXPECT_EQ(ReturnedVector(), hxVec3(4, 5, 6));
    a->ProcessEvent(&EV_GetSize);
    EXPECT_EQ(ReturnedVector(), hxVec3(5, 7, 9));
    a->ProcessEvent(&EV_SetSize, hxVec3(0, 0, 0), hxVec3(2, 2, 2));
    EXPECT_EQ(a->physics->ClipModelCount(), 1);
    EXPECT_EQ(gameLocal.clipWorlds[0]->NumLinked(), 1);   // the old model is gone
    a->ProcessEvent(&EV_GetSize);
    EXPECT_EQ(ReturnedVector(), hxVec3(2, 2, 2));

    // Bounds that only share a face touch; none does not.
    hxEntity* b = Thing({{"name", "b"}, {"mins", "2 0 0"}, {"maxs", "3 1 1"}});
    hxEntity* c = Thing({{"name", "c"}, {"mins", "5 0 0"}, {"maxs", "6 1 1"}});
    const struct {
        hxEntity* other;
        float expected;
    } touches[] = {{b, 1.0f}, {c, 0.0f}, {nullptr, 0.0f}};
    for (const auto& t : touches) {
        a->ProcessEvent(&EV_Touches, t.other);
        EXPECT_EQ(ReturnedFloat(), t.expected);
    }

    // A plain entity is its own last blocker.
    a->ProcessEvent(&EV_GetLastBlocker);
    EXPECT_EQ(program().ReturnedEntity(), a);

    a->ProcessEvent(&EV_SetContents, CONTENTS_TRIGGER);
    EXPECT_EQ(a->physics->ContentsOf(-1), CONTENTS_TRIGGER);
}

TEST_F(EntityPhysicsTest, TouchingTriggersSurvivesWhatTheReactionsRemove) {
    TouchTrigger* first = Trigger("first", hxVec3(-8, -8, -8), hxVec3(8, 8, 8));
    TouchTrigger* second = Trigger("second", hxVec3(-8, -8, -8), hxVec3(8, 8, 8));
    TouchTrigger* far = Trigger("far", hxVec3(100, 100, 100), hxVec3(110, 110, 110));
    hxEntity* walker = Thing({{"name", "walker"}, {"mins", "-1 -1 -1"}, {"maxs", "1 1 1"}});
    EXPECT_TRUE(walker->FireTouchedTriggers());
    EXPECT_EQ(first->touches, (std::vector<std::string>{"walker"}));
    EXPECT_EQ(second->touches, (std::vector<std::string>{"walker"}));
    EXPECT_TRUE(far->touches.empty());
    // A filter leaves out the other classes.
    EXPECT_FALSE(walker->FireTouchedTriggers(&hxPlayerStart::Type));

    // The first reaction removes the second trigger: it is passed over.
    first->removesTrigger = second;
    EXPECT_TRUE(walker->FireTouchedTriggers());
    EXPECT_EQ(first->touches.size(), 2u);

    // The reaction removes the walker: the walk stops at once, even at the first trigger.
    first->removesToucher = true;
    TestCommon().Clear();
    EXPECT_TRUE(walker->FireTouchedTriggers());
    EXPECT_NE(TestCommon().printed.find("entity was removed while touching triggers\n"), std::string::npos);
    EXPECT_EQ(gameLocal.FindEntity("walker"), nullptr);
}

TEST_F(EntityPhysicsTest, SimpleTriggerClipCountsTheBoxesOverlap) {
    // The trigger's model is a box the walker's shape only touches through the bounds' margin.
    TouchTrigger* trigger = Trigger("edge", hxVec3(1.5f, -1, -1), hxVec3(3, 1, 1));
    hxEntity* strict = Thing({{"name", "strict"}, {"mins", "-1 -1 -1"}, {"maxs", "1 1 1"}});
    EXPECT_FALSE(strict->FireTouchedTriggers());
    hxEntity* simple = Thing({{"name", "simple"}, {"mins", "-1 -1 -1"}, {"maxs", "1 1 1"}, {"useSimpleTriggerClip", "1"}});
    EXPECT_TRUE(simple->FireTouchedTriggers());
    EXPECT_EQ(trigger->touches, (std::vector<std::string>{"simple"}));
}

TEST_F(EntityPhysicsTest, TheDistanceAcrossGravityLeavesTheHeightOut) {
    hxEntity* e = Thing({{"origin", "3 0 100"}});
    const struct {
        hxVec3 point;
        float expected;
    } cases[] = {
        {hxVec3(3, 4, 0), 4.0f}, {hxVec3(0, 0, -50), 3.0f}, {hxVec3(3, 0, 7), 0.0f}, {hxVec3(-997, 0, 100), 1000.0f},
    };
    for (const auto& c : cases) {
        // The estimate with one Newton step is within a part in a thousand.
        EXPECT_NEAR(e->DistanceAcrossGravity(c.point), c.expected, c.expected * 2e-3f + 1e-6f) << c.point.ToString();
    }
    hxVec3 ground;
    EXPECT_FALSE(e->GroundPointWithin(64.0f, ground));   // nothing below without a world
    EXPECT_EQ(ground, hxVec3(3, 0, 100));
}

}  // namespace
