// The figure entity base: loading at the spawn transform and in a stored pose, where impulses go,
// the state written for the map file, the constraint event, the combat model's switch and a save
// that restores into another entity.
#include "tests/matchmod/af/AFFixture.h"

#include "framework/files/File.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>


namespace {

// Loads a figure onto an entity and checks what reaches its physics, the dictionary written for
// the map and the bytes of a save. Spawned joins creation and loading, so a test holds either a
// loaded figure or null. Record and Restore are a pair: one turns an entity into bytes, the other
// feeds such bytes to a different entity. Both register the entity before its data passes, and
// that order has to stay the same on the two sides.
class AFEntityBaseTest : public AFFixture {
protected:
    hxAFEntity_Base* Spawned(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        if (Figure(pairs) == nullptr) return nullptr;
        // No name is passed, so the figure to load is taken from the "articulatedFigure" key.
        return figure->LoadAF(nullptr) ? figure : nullptr;
    }
    static std::vector<uint8_t> Record(const hxAFEntity_Base* entity) {
        hxFile_Memory file;
        std::vector<uint8_t> bytes;
        {
            hxSaveGame save(&file);
            save.AddObject(entity);
            entity->Save(&save);
            const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
            // The bytes are copied out because the data pointer belongs to the memory file, which
            // ends with this function.
            bytes.assign(data, data + file.Length());
        }
        return bytes;
    }
    static void Restore(hxAFEntity_Base* into, const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        // The target is registered first, just as Record registers its source, so it takes the
        // source's place in the list of objects.
        restore.AddObject(into);
        into->Restore(&restore);
    }
};

TEST_F(AFEntityBaseTest, LoadsAtTheSpawnTransformUnlessBodyKeysStoreAPose) {
    hxAFEntity_Base* e = Spawned({{"name", "figure"}, {"origin", "100 0 0"}, {"angle", "90"},
                                  {"articulatedFigure", "fig"}, {"body head", "7 8 9 0 0 0"}});
    ASSERT_NE(e, nullptr);
    const hxAF* af = e->GetAF();
    EXPECT_TRUE(af->IsActive());
    // Loading also makes the figure's physics the entity's own, replacing what it moved with
    // before.
    EXPECT_EQ(e->physics, af->GetPhysics());
    const hxPhysics_AF* physics = af->GetPhysics();
    // Turned a quarter: the chest stays above the pelvis, both over the spawn origin.
    EXPECT_TRUE(Near(physics->GetBody(0)->current->worldOrigin, hxVec3(100, 0, 40), 1e-3f));
    EXPECT_TRUE(Near(physics->FindBodyByName("chest")->current->worldOrigin, hxVec3(100, 0, 56), 1e-3f));
    // A yaw of 90 degrees turns the first axis from (1, 0, 0) to (0, 1, 0).
    EXPECT_NEAR(physics->GetBody(0)->current->worldAxis[0].y, 1.0f, 1e-5f);
    // A stored pose is in world space: the head stands at 7 8 9, not at 107 8 9, and ignores the
    // spawn origin and angle.
    EXPECT_TRUE(Near(physics->FindBodyByName("head")->current->worldOrigin, hxVec3(7, 8, 9), 1e-5f));

    // Without the key nothing loads and nothing is said.
    Figure({{"name", "plain"}});
    TestCommon().Clear();
    EXPECT_FALSE(figure->LoadAF(""));
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(AFEntityBaseTest, ImpulsesGoToTheActiveFigureOnly) {
    hxAFEntity_Base* e = Spawned({{"name", "figure"}, {"articulatedFigure", "fig"}});
    ASSERT_NE(e, nullptr);
    hxEntity* pusher = Thing({{"name", "pusher"}});
    e->ApplyImpulseAt(pusher, 0, e->GetAFPhysics()->OriginOf(0), hxVec3(0, 0, 10000));
    EXPECT_GT(e->GetAFPhysics()->LinearVelocityOf(0).z, 0.0f);
    // A joint handle reaches the body holding the joint.
    const int chest = e->GetAF()->FindBodyByName("chest");
    // Joints share the id parameter with bodies by going negative: joint 0 is -1 and joint 3 is
    // -4, while body ids start at 0.
    e->ApplyImpulseAt(pusher, -1 - Joint("chest"), e->GetAFPhysics()->OriginOf(chest), hxVec3(10000, 0, 0));
    EXPECT_GT(e->GetAFPhysics()->LinearVelocityOf(chest).x, 0.0f);
    hxVec3 offset;
    hxMat3 axis;
    ASSERT_TRUE(e->VisualOffset(offset, axis));
    // The first body stands 40 above the model's origin, so the model is drawn 40 below that body.
    EXPECT_EQ(offset, hxVec3(0, 0, -40));
}

TEST_F(AFEntityBaseTest, TheMapStateHoldsThePoseAndTheBindKeys) {
    hxAFEntity_Base* e = Spawned({{"name", "figure"}, {"articulatedFigure", "fig"},
                                  {"bindConstraint pin", "fixed chest"}, {"bindToJoint", "head"},
                                  {"bind", "master"}, {"other", "x"}});
    ASSERT_NE(e, nullptr);
    hxDict out;
    e->WriteStateToDict(out);
    EXPECT_STREQ(out.GetString("bindConstraint pin"), "fixed chest");
    EXPECT_STREQ(out.GetString("bindToJoint"), "head");
    EXPECT_STREQ(out.GetString("bind"), "master");
    // A bind key the entity does not have is left out, not written as an empty value.
    EXPECT_EQ(out.FindKey("bindToBody"), nullptr);
    EXPECT_EQ(out.FindKey("other"), nullptr);
    // Filled with ones so that the zeros expected below must really have been read from the text.
    float v[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(std::sscanf(out.GetString("body chest"), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              6);
    // The position comes first, then the angles, which are zero for a figure that was not turned.
    const float expected[6] = {0, 0, 56, 0, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(v[i], expected[i], 1e-5f) << i;
}

TEST_F(AFEntityBaseTest, TheConstraintEventMovesAWorldAnchor) {
    hxAFEntity_Base* e = Spawned({{"name", "figure"}, {"articulatedFigure", "fig"},
                                  {"bindConstraint hold", "ballAndSocket head head"}});
    ASSERT_NE(e, nullptr);
    // The event finds its constraint by name, so the key has to be bound before it is sent.
    e->AddBindConstraints();
    const hxVec3 to(1, 2, 3);
    ASSERT_TRUE(e->ProcessEvent(&EV_SetConstraintPosition, "hold", &to));
    const auto* hold =
        static_cast<const hxAFConstraint_BallAndSocketJoint*>(e->GetAFPhysics()->FindConstraintByName("hold"));
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(Near(hold->GetWorldAnchor(), to, 1e-4f));
}

TEST_F(AFEntityBaseTest, ASavedFigureRestoresIntoAnotherEntityAndSavesTheSameBytes) {
    hxAFEntity_Base* e = Spawned({{"name", "figure"}, {"articulatedFigure", "fig"}, {"origin", "0 0 8"}});
    ASSERT_NE(e, nullptr);
    // Moved by hand to a place that loading the figure would not give, so the copy can have it
    // from the save alone.
    e->GetAFPhysics()->GetBody(1)->current->worldOrigin = hxVec3(3, 4, 60);
    const std::vector<uint8_t> bytes = Record(e);

    // Has no "articulatedFigure" key and is not loaded: the figure itself has to come out of the
    // saved bytes.
    hxAFEntity_Base* copy = Figure({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    Restore(copy, bytes);
    EXPECT_TRUE(copy->GetAF()->IsLoaded());
    EXPECT_TRUE(copy->GetAF()->IsActive());
    EXPECT_EQ(copy->physics, copy->GetAFPhysics());
    EXPECT_EQ(copy->GetAFPhysics()->BodyCount(), 3);
    EXPECT_EQ(copy->GetAFPhysics()->GetBody(1)->current->worldOrigin, hxVec3(3, 4, 60));
    // Saving the copy again catches a field that is written but not restored, even one with no
    // check of its own here.
    EXPECT_EQ(Record(copy), bytes);
}

}  // namespace
