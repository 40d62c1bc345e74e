// A figure's contacts with a real clip world: a body above the floor finds the floor in the
// direction it is heading, near-copies of one contact are merged, bodies that do not collide
// and figures evaluated fast find none, and the contacts become contact constraints.
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <memory>

class AFContactsTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-256, -256, -16), hxVec3(256, 256, 0)}});
        owner = Spawn<hxEntity>({{"name", "ragdoll"}});
        owner->AssignClipWorld(0);
        figure = std::make_unique<hxPhysics_AF>();
        figure->SetOwnerEntity(owner);
        figure->AssignClipMask(CONTENTS_SOLID);
    }
    void TearDown() override {
        figure.reset();
        ClipFixture::TearDown();
    }
    hxAFBody* Drop(const char* name, const hxVec3& origin) {
        hxAFBody* b = BoxBody(name, origin, 4.0f);
        figure->AddBody(b);
        // Falling: before its first step a figure's last step may be of no length, so the
        // heading comes from the velocity.
        b->current->spatialVelocity = hxVec6(0, 0, -10, 0, 0, 0);
        return b;
    }

    hxEntity* owner = nullptr;
    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFContactsTest, ABodyAboveTheFloorTouchesItInTheDirectionItHeads) {
    Drop("low", hxVec3(0, 0, 5));
    Drop("high", hxVec3(40, 0, 50));
    figure->BuildTrees();
    ASSERT_TRUE(figure->RefreshContacts());
    const int n = figure->ContactCount();
    // Only the low body reaches the floor. The clip world finds its face's corners, all alike:
    // three are kept.
    const hxAFBody* low = figure->GetBody(0);
    hxContactInfo raw[10];
    const int found = gameLocal.Contacts(owner, raw, 10, low->current->worldOrigin, hxVec3(0, 0, -1), 2.0f,
                                         low->clipModel, low->current->worldAxis, CONTENTS_SOLID, nullptr);
    ASSERT_GT(found, 3);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(figure->ContactBodyOf(i), 0);
        EXPECT_NEAR(figure->ContactAt(i).normal.z, 1.0f, 1e-5f);
        for (int j = 0; j < i; j++) {
            EXPECT_GE((figure->ContactAt(i).point - figure->ContactAt(j).point).LengthSqr(), 4.0f);
        }
    }
    // Every contact is with the world: a contact constraint without body2.
    figure->SetupContactConstraints();
    ASSERT_EQ(figure->ContactConstraintCount(), n);
    EXPECT_EQ(figure->GetContactConstraint(0)->body1, figure->GetBody(0));
    EXPECT_EQ(figure->GetContactConstraint(0)->body2, nullptr);
    EXPECT_EQ(figure->GetContactConstraint(0)->physics, figure.get());

    // Heading up, away from the floor, it finds nothing.
    figure->GetBody(0)->current->spatialVelocity = hxVec6(0, 0, 10, 0, 0, 0);
    EXPECT_FALSE(figure->RefreshContacts());
}

TEST_F(AFContactsTest, BodiesThatDoNotCollideAndFastFiguresFindNoContacts) {
    hxAFBody* low = Drop("low", hxVec3(0, 0, 5));
    figure->BuildTrees();
    low->clipMask = 0;
    EXPECT_FALSE(figure->RefreshContacts());
    EXPECT_EQ(figure->ContactCount(), 0);
    low->clipMask = CONTENTS_SOLID;
    figure->fastEval = true;
    EXPECT_FALSE(figure->RefreshContacts());
    figure->fastEval = false;
    EXPECT_TRUE(figure->RefreshContacts());
    // Refreshing again replaces the contacts rather than adding to them.
    const int n = figure->ContactCount();
    EXPECT_TRUE(figure->RefreshContacts());
    EXPECT_EQ(figure->ContactCount(), n);
}

// A body does not touch the bodies joined to it by a constraint without collisions, and a
// constraint taken away between steps lets them touch from the next step on.
TEST_F(AFContactsTest, JoinedBodiesTouchOnlyOnceTheirJointIsGone) {
    Drop("low", hxVec3(0, 0, 5));
    hxAFBody* high = Drop("high", hxVec3(0, 0, 14.5f));
    auto* joint = new hxAFConstraint_BallAndSocketJoint("joint", high, figure->GetBody(0));
    figure->AddConstraint(joint);
    joint->SetAnchor(hxVec3(0, 0, 9.75f));
    figure->AssignContents(CONTENTS_SOLID);
    const auto highTouchesLow = [&] {
        high->current->spatialVelocity = hxVec6(0, 0, -10, 0, 0, 0);
        figure->RefreshContacts();
        for (int i = 0; i < figure->ContactCount(); i++) {
            const hxContactInfo& c = figure->ContactAt(i);
            if (figure->ContactBodyOf(i) == 1 && c.entityNumber == owner->entityNumber && c.clipId == 0) return true;
        }
        return false;
    };
    const auto step = [&] {
        gameLocal.gameTime += 16;
        figure->Simulate(16, gameLocal.gameTime);
    };
    step();
    EXPECT_FALSE(highTouchesLow());
    figure->DeleteConstraint("joint");
    step();
    EXPECT_TRUE(highTouchesLow());
}
