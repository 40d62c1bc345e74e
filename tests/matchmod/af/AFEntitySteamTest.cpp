// The steam pipe and the four-finger claw: the steam force and where it acts, the restore that
// keeps the bodies, the claw's fingers steered and frozen, and a claw that lacks a finger.
#include "matchmod/af/AFEntitySteam.h"

#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Four hinges: three between the bodies and one holding the head to the world.
std::string ClawConstraints(bool withThird) {
    // The first two hinges chain pelvis, chest and head. The third ties head to pelvis directly,
    // about x instead of y, and so closes the chain into a loop.
    std::string s = "\thinge \"claw1\" {\n\t\tbody1 \"chest\"\n\t\tbody2 \"pelvis\"\n\t\tanchor ( 0, 0, 48 )\n"
                    "\t\taxis ( 0, 1, 0 )\n\t}\n"
                    "\thinge \"claw2\" {\n\t\tbody1 \"head\"\n\t\tbody2 \"chest\"\n\t\tanchor ( 0, 0, 62 )\n"
                    "\t\taxis ( 0, 1, 0 )\n\t}\n";
    // Leaving out just this one keeps the other three names in place, so a failed lookup can only
    // be about "claw3".
    if (withThird) {
        s += "\thinge \"claw3\" {\n\t\tbody1 \"head\"\n\t\tbody2 \"pelvis\"\n\t\tanchor ( 0, 0, 60 )\n"
             "\t\taxis ( 1, 0, 0 )\n\t}\n";
    }
    s += "\thinge \"claw4\" {\n\t\tbody1 \"head\"\n\t\tanchor ( 0, 0, 72 )\n\t\taxis ( 0, 1, 0 )\n\t}\n";
    return s;
}

class AFEntitySteamTest : public AFFixture {
protected:
    void SetUp() override {
        AFFixture::SetUp();
        skeleton->decls.DefineAF("claw", FigureText(FigureBodies(), ClawConstraints(true)));
        skeleton->decls.DefineAF("claw_short", FigureText(FigureBodies(), ClawConstraints(false)));
        gameLocal.gameTime = 1000;
    }
    // The figure's name is a separate argument because the model stays the same while the tests
    // switch between the plain figure and the two claws. Both keys must be in the spawn args
    // before Spawn runs.
    template <typename T>
    T* Make(std::initializer_list<std::pair<const char*, const char*>> pairs, const char* figureName) {
        gameLocal.spawnArgs.Set("model", "fig");
        gameLocal.spawnArgs.Set("articulatedFigure", figureName);
        return Spawn<T>(pairs);
    }
};

TEST_F(AFEntitySteamTest, WithoutSideForceTheSteamPushesStraightUpAtTheBodysCentre) {
    auto* pipe = Make<hxAFEntity_SteamPipe>({{"name", "pipe"}, {"steamBody", "head"}, {"steamForce", "0"},
                                             {"steamUpForce", "25"}},
                                            "fig");
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->physics, pipe->GetAFPhysics());
    EXPECT_EQ(pipe->SteamBody(), pipe->GetAF()->FindBodyByName("head"));
    EXPECT_TRUE(pipe->AcceptsDamage());
    // The lowest think flag has to be set by the spawn itself, since the steam force is worked out
    // in the frame update.
    EXPECT_NE(pipe->thinkFlags & 1u, 0u);
    EXPECT_EQ(pipe->SteamModelDefHandle(), -1);   // no "model_steam"
    pipe->FrameUpdate();
    // Read only after a frame update. With "steamForce" at 0 no sideways part is left, and the 25
    // of "steamUpForce" is the whole vector.
    EXPECT_EQ(pipe->SteamForce().ForceVector(), hxVec3(0, 0, 25));
    // It acts at the body's own origin, wherever the body has swung to.
    EXPECT_EQ(pipe->SteamForce().BodyIndex(), pipe->SteamBody());
    EXPECT_EQ(pipe->SteamForce().LocalPoint(), hxVec3(0, 0, 0));
}

TEST_F(AFEntitySteamTest, ARestoredPipeKeepsItsBodiesAndFindsItsSteamBodyAgain) {
    auto* pipe = Make<hxAFEntity_SteamPipe>({{"name", "pipe"}, {"steamBody", "chest"}}, "fig");
    ASSERT_NE(pipe, nullptr);
    const int chest = pipe->SteamBody();
    // Puts the chest where no spawn would place it. If the restore loaded the figure afresh, the
    // body would jump back and the last check would notice.
    pipe->GetAFPhysics()->GetBody(chest)->current->worldOrigin = hxVec3(1, 2, 3);
    // The level reads nothing.
    hxFile_Memory file("save");
    // An empty file makes any read in this level count as a failure, so it must find the steam
    // body from what the entity already has.
    file.SetData("", 0);
    hxRestoreGame restore(&file);
    pipe->hxAFEntity_SteamPipe::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(pipe->SteamBody(), chest);
    EXPECT_EQ(pipe->GetAFPhysics()->GetBody(chest)->current->worldOrigin, hxVec3(1, 2, 3));
}

// The whole chain, entity first: the entity's level puts its own physics back, the figure's
// level brings the active figure's physics, its bodies where they were and the combat model.
TEST_F(AFEntitySteamTest, AWholeRestoreKeepsTheFiguresPhysicsBodiesAndDamage) {
    auto* pipe = Make<hxAFEntity_SteamPipe>({{"name", "pipe"}, {"steamBody", "chest"}, {"origin", "100 20 0"}}, "fig");
    ASSERT_NE(pipe, nullptr);
    const int chest = pipe->SteamBody();
    // Noted before the save, as the same pipe is saved and then restored over itself.
    const hxVec3 where = pipe->GetAFPhysics()->GetBody(chest)->current->worldOrigin;
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        save.AddObject(pipe);
        // Saves every level of the class chain, starting from the object's real type; the restore
        // below has to walk the same chain to stay in step with the record.
        save.CallSave_r(pipe->GetClassType(), pipe);
    }
    // Changed after the save, so that the flag seen at the end can only have been set by the
    // restore.
    pipe->SetFlag(EF_TAKEDAMAGE, false);
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    restore.AddObject(pipe);
    restore.CallRestore_r(pipe->GetClassType(), pipe);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(pipe->physics, pipe->GetAFPhysics());
    EXPECT_TRUE(pipe->AcceptsDamage());
    EXPECT_NE(pipe->CombatModel(), nullptr);
    EXPECT_EQ(pipe->SteamBody(), chest);
    // Not moved by the spawn origin a second time.
    EXPECT_EQ(pipe->GetAFPhysics()->GetBody(chest)->current->worldOrigin, where);
}

// Finger i is the constraint named "claw" plus i + 1, so finger 0 is "claw1". One event steers all
// four and another stops them.
TEST_F(AFEntitySteamTest, FingersSteerToAnAngleAndFreezeWhereTheyAre) {
    auto* claw = Make<hxAFEntity_ClawFourFingers>({{"name", "claw"}}, "claw");
    ASSERT_NE(claw, nullptr);
    EXPECT_TRUE(claw->GetAFPhysics()->worldConstraintsLocked);
    EXPECT_TRUE(claw->GetAFPhysics()->forcePushable);
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(claw->Finger(i), nullptr) << i;
        EXPECT_STREQ(claw->Finger(i)->name.Text(), ("claw" + std::to_string(i + 1)).c_str());
    }
    // The figure is put to rest first, so that finding it awake after the event shows that
    // steering wakes it. A resting figure would not follow the new angle.
    claw->GetAFPhysics()->SettleToRest();
    ASSERT_TRUE(claw->ProcessEvent(&EV_SetFingerAngle, 30.0f));
    EXPECT_FALSE(claw->GetAFPhysics()->IsResting());
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(claw->Finger(i)->steering, nullptr) << i;
        EXPECT_EQ(claw->Finger(i)->steering->steerAngle, 30.0f) << i;
        EXPECT_EQ(claw->Finger(i)->steering->steerSpeed, 0.5f) << i;
    }
    ASSERT_TRUE(claw->ProcessEvent(&EV_StopFingers));
    for (int i = 0; i < 4; i++) {
        // Stopping makes the present hinge angle the new target. No physics step runs between the
        // two events, so the hinges haven't reached 30 and the target must have changed.
        EXPECT_EQ(claw->Finger(i)->steering->steerAngle, claw->Finger(i)->GetAngle()) << i;
        EXPECT_NE(claw->Finger(i)->steering->steerAngle, 30.0f) << i;
    }
}

TEST_F(AFEntitySteamTest, AClawWithoutItsThirdFingerDoesNotSpawn) {
    TestCommon().Clear();
    EXPECT_EQ(Make<hxAFEntity_ClawFourFingers>({{"name", "broken"}}, "claw_short"), nullptr);
    ASSERT_FALSE(TestCommon().errors.empty());
    // The message uses a class name that differs from the C++ one, so a rename in the code must
    // leave this text alone or change both.
    EXPECT_NE(TestCommon().errors.back().find("hxClaw_FourFingers 'broken': can't find claw constraint 'claw3'"),
              std::string::npos);
}

TEST_F(AFEntitySteamTest, TheClawsFingersComeBackFromTheSave) {
    auto* claw = Make<hxAFEntity_ClawFourFingers>({{"name", "claw"}}, "claw");
    ASSERT_NE(claw, nullptr);
    claw->ProcessEvent(&EV_SetFingerAngle, 12.0f);
    hxFile_Memory file;
    {
        hxSaveGame save(&file);
        save.AddObject(claw);
        claw->hxAFEntity_ClawFourFingers::Save(&save);
    }
    auto* copy = Make<hxAFEntity_ClawFourFingers>({{"name", "copy"}}, "claw");
    ASSERT_NE(copy, nullptr);
    hxFile_Memory in("save");
    in.SetData(file.GetDataPtr(), file.Length());
    hxRestoreGame restore(&in);
    restore.AddObject(copy);
    copy->hxAFEntity_ClawFourFingers::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    // Claw and copy have constraints of the same names. The finger must point into the copy's own
    // physics, as a pointer to the first claw's hinge would dangle once that claw is gone.
    EXPECT_EQ(copy->Finger(0), copy->GetAFPhysics()->FindConstraintByName("claw1"));
    EXPECT_NE(copy->CombatModel(), nullptr);
}

}  // namespace
