// Contents changed through every kind of physics reach the clip sectors at once: a query in a
// world where nothing else relinks (no player moving) finds a model the moment it gains a bit,
// and stops finding it once the bit is gone.
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_Particle.h"
#include "matchmod/physics/Physics_Player.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/physics/Physics_Static.h"
#include "matchmod/physics/Physics_StaticMulti.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <functional>
#include <memory>

namespace {

const hxVec3 AT(1040, 1050, 50);
const hxBounds BOX(hxVec3(-8, -8, -8), hxVec3(8, 8, 8));

class PhysicsContentsTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // Sectors of 100 units: the model sits well inside one.
        LoadWorld({{hxVec3(0, 0, -16), hxVec3(6400, 6400, 0)}});
        owner = Spawn<hxEntity>();
    }
    void TearDown() override {
        physics.reset();
        ClipFixture::TearDown();
    }
    // A physics of the kind holding one body box of bodies' contents at AT.
    void PlaceOne(std::unique_ptr<hxPhysics> made) {
        physics = std::move(made);
        physics->SetOwnerEntity(owner);
        physics->SetClipModel(new hxClipModel(BOX, CONTENTS_BODY), 1.0f);
        physics->PlaceOrigin(AT);
    }
    void PlaceFigure() {
        auto figure = std::make_unique<hxPhysics_AF>();
        figure->SetOwnerEntity(owner);
        auto* clip = new hxClipModel(BOX, CONTENTS_BODY);
        clip->LinkIntoSectors(owner, 0, AT, hxMat3::IDENTITY);
        figure->AddBody(new hxAFBody("torso", clip, 1.0f));
        physics = std::move(figure);
    }
    const hxEntity* SolidHit() {
        hxTrace trace;
        Clip().TraceTranslation(trace, AT - hxVec3(900, 0, 0), AT + hxVec3(900, 0, 0), nullptr, hxMat3::IDENTITY,
                                CONTENTS_SOLID, nullptr);
        const int n = trace.contact.entityNumber;
        return trace.fraction < 1.0f && n >= 0 && n < MAX_GENTITIES ? gameLocal.entities[n] : nullptr;
    }
    int SolidTouching() {
        hxClipModel* list[4];
        return Clip().ClipModelsTouchingBounds(hxBounds(AT - hxVec3(50, 50, 50), AT + hxVec3(50, 50, 50)),
                                               CONTENTS_SOLID, list, 4);
    }

    hxEntity* owner = nullptr;
    std::unique_ptr<hxPhysics> physics;
};

TEST_F(PhysicsContentsTest, EveryKindOfPhysicsMakesABodySolidAndNonSolidWhereQueriesLook) {
    const struct {
        const char* kind;
        std::function<void()> make;
        bool touches;   // a parametric mover answers no touched contents, as the base does
    } kinds[] = {
        {"static", [this] { PlaceOne(std::make_unique<hxPhysics_Static>()); }, true},
        {"static multi", [this] { PlaceOne(std::make_unique<hxPhysics_StaticMulti>()); }, true},
        {"rigid body", [this] { PlaceOne(std::make_unique<hxPhysics_RigidBody>()); }, true},
        {"parametric", [this] { PlaceOne(std::make_unique<hxPhysics_Parametric>()); }, false},
        {"spline", [this] { PlaceOne(std::make_unique<wzPhysics_Spline>()); }, true},
        {"particle", [this] { PlaceOne(std::make_unique<wzPhysics_Particle>()); }, true},
        {"player", [this] { PlaceOne(std::make_unique<hxPhysics_Player>()); }, true},
        {"figure", [this] { PlaceFigure(); }, true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        k.make();
        ASSERT_TRUE(physics->ClipModelAt(0)->IsLinked());
        EXPECT_EQ(SolidHit(), nullptr);
        EXPECT_EQ(SolidTouching(), 0);
        // A body turned solid, then the same again (which must not lose it), then a corpse
        // that no longer blocks, then solid once more.
        const struct {
            int contents;
            const hxEntity* hit;
            int touching;
        } steps[] = {{CONTENTS_SOLID | CONTENTS_BODY, owner, 1},
                     {CONTENTS_SOLID | CONTENTS_BODY, owner, 1},
                     {CONTENTS_CORPSE, nullptr, 0},
                     {CONTENTS_SOLID, owner, 1}};
        for (const auto& s : steps) {
            physics->AssignContents(s.contents, -1);
            EXPECT_EQ(physics->ContentsOf(-1), s.contents);
            EXPECT_EQ(SolidHit(), s.hit) << s.contents;
            EXPECT_EQ(SolidTouching(), s.touching) << s.contents;
            EXPECT_EQ(Clip().SectorRange(physics->ClipModelAt(0)->absoluteBounds).minX, 10);
        }
        // What touches a box at the body, and nothing for a model without collision geometry.
        hxClipModel probe(BOX, CONTENTS_SOLID);
        probe.origin = AT + hxVec3(4, 0, 0);
        probe.axis = hxMat3::IDENTITY;
        hxClipModel shapeless;
        shapeless.origin = AT;
        shapeless.axis = hxMat3::IDENTITY;
        EXPECT_EQ(physics->ContentsTouching(&probe) != 0, k.touches);
        EXPECT_EQ(physics->ContentsTouching(&shapeless), 0);
        physics.reset();
        EXPECT_EQ(SolidTouching(), 0);
    }
}

// The sectors' summaries are what their models hold, bit for bit, after a gain, a repeat and a loss.
TEST_F(PhysicsContentsTest, SectorSummariesFollowEachChangeOfAModelsContents) {
    BoxThing(BOX, AT, CONTENTS_BODY);
    hxClipModel& first = LastModel();
    BoxThing(BOX, AT + hxVec3(20, 0, 0), CONTENTS_WATER);
    hxClipModel& second = LastModel();
    const int x = Clip().SectorRange(first.absoluteBounds).minX;
    const int y = Clip().SectorRange(first.absoluteBounds).minY;
    ASSERT_EQ(Clip().SectorRange(second.absoluteBounds).minX, x);
    const struct {
        hxClipModel* model;
        int contents;
        int sector;
    } steps[] = {{&first, CONTENTS_BODY | CONTENTS_SOLID, CONTENTS_BODY | CONTENTS_SOLID | CONTENTS_WATER},
                 {&first, CONTENTS_BODY | CONTENTS_SOLID, CONTENTS_BODY | CONTENTS_SOLID | CONTENTS_WATER},
                 {&second, 0, CONTENTS_BODY | CONTENTS_SOLID},
                 {&first, CONTENTS_TRIGGER, CONTENTS_TRIGGER},
                 {&second, CONTENTS_WATER | CONTENTS_TRIGGER, CONTENTS_WATER | CONTENTS_TRIGGER}};
    for (const auto& s : steps) {
        s.model->SetContents(s.contents);
        EXPECT_EQ(s.model->contents, s.contents);
        EXPECT_EQ(Clip().SectorAt(x, y)->contents, s.sector) << s.contents;
    }
}

}  // namespace
