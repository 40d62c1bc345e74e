// The test model commands: the model name looked up (".ase" added to a bare name, "_" names as
// they are), no argument removing the current model, shader parameters in and out of range,
// keeping the model, and a restored test model posting its own removal.
#include "baselib/containers/CmdArgs.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/edit/TestModel.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/MediaRecorders.h"

#include <string>

namespace {

// Runs the test-model console commands against a spawned player and checks the three things they
// leave behind: the printed text, the current test model and the model's own fields. Run builds
// the arguments from one line and calls the command function directly. The commands share
// hxTestModel::Current() from one call to the next, so the order of Run calls within a test
// matters. The global renderModelManager points at a recording member of the fixture between SetUp
// and TearDown, which is how lookups can be read back.
class TestModelTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedModels = renderModelManager;
        renderModelManager = &models;
        developer.SetInteger(1);
        player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        ASSERT_NE(player, nullptr);
        gameLocal.localClientNum = 0;
        decls.DefineEntity("test_crate", {{"model", ""}, {"mins", "-8 -8 0"}, {"maxs", "8 8 16"}});
        // Cleared last, so that text printed while the world was being set up can't satisfy a
        // test's search.
        TestCommon().printed.clear();
    }
    void TearDown() override {
        // Comes first, while the player and the recording manager still exist. The command is
        // refused when the player is dead, so a test that kills the player has to revive it before
        // it ends.
        Run("testModel");
        delete player;
        developer.SetInteger(0);
        renderModelManager = savedModels;
        PlayerFixture::TearDown();
    }
    static void Run(const char* line) {
        // The whole line is split into arguments, so Argv(0) is the command name. A name that
        // matches none of the comparisons below runs nothing and reports nothing.
        const hxCmdArgs args(line, false);
        const std::string name = args.Argv(0);
        if (name == "testModel") TestModel_f(args);
        if (name == "testShaderParm") TestShaderParm_f(args);
        if (name == "testSkin") TestSkin_f(args);
        if (name == "keepTestModel") KeepTestModel_f(args);
        if (name == "nextFrame") NextFrame_f(args);
        if (name == "testAnim") TestAnim_f(args);
    }
    std::string Printed() const { return TestCommon().printed; }

    hxRecordingModelManager models;
    hxRenderModelManager* savedModels = nullptr;
    hxPlayer* player = nullptr;
};

}  // namespace

TEST_F(TestModelTest, ABareNameIsLookedUpWithAseAndAnUnderscoreNameAsItIs) {
    Run("testModel models/crate");
    Run("testModel _sprite");
    Run("testModel models/crate.lwo");
    ASSERT_EQ(models.lookups.size(), 3u);
    EXPECT_EQ(models.lookups[0], "models/crate.ase");
    EXPECT_EQ(models.lookups[1], "_sprite");
    EXPECT_EQ(models.lookups[2], "models/crate.lwo");
    // None of the three names yields a model here, so no test model becomes current.
    EXPECT_NE(Printed().find("Can't register model\n"), std::string::npos);
    EXPECT_EQ(hxTestModel::Current(), nullptr);
}

TEST_F(TestModelTest, AModellingToolSceneIsLookedUpAsTheMeshItsExportWrites) {
    Run("testModel models/crate.ma");
    // The extension is matched without regard to case: ".MB" is swapped for ".md5mesh" just as
    // ".ma" is.
    Run("testModel models/crate.MB");
    ASSERT_EQ(models.lookups.size(), 2u);
    EXPECT_EQ(models.lookups[0], "models/crate.md5mesh");
    EXPECT_EQ(models.lookups[1], "models/crate.md5mesh");
    // Each is exported first; with no scene in the import folder the export fails and says so.
    EXPECT_NE(Printed().find("Failed to export 'models/crate.ma' : could not open source file"), std::string::npos);
    EXPECT_NE(Printed().find("Failed to export 'models/crate.MB' : could not open source file"), std::string::npos);
}

TEST_F(TestModelTest, ADefinitionIsPlacedAheadOfThePlayerAndNoArgumentRemovesIt) {
    Run("testModel test_crate");
    hxTestModel* model = hxTestModel::Current();
    ASSERT_NE(model, nullptr);
    EXPECT_NE(Printed().find("Added testmodel at origin = '"), std::string::npos);
    // The distance is measured between the two origins, so the 100 units include any height
    // difference.
    const hxVec3 ahead = model->physics->OriginOf(0) - player->physics->OriginOf(0);
    EXPECT_NEAR(ahead.Length(), 100.0f, 0.01f);
    EXPECT_EQ(model->physics, &model->parametric);

    // The removal destroys the entity, so the raw pointer can't be used afterwards. The handle
    // can, and gives null once the entity is gone.
    const hxEntityHandle handle(model);
    Run("testModel");
    EXPECT_EQ(handle.GetEntity(), nullptr);
    EXPECT_EQ(hxTestModel::Current(), nullptr);
    EXPECT_NE(Printed().find("Removing testmodel"), std::string::npos);
}

TEST_F(TestModelTest, ShaderParametersOutsideZeroToElevenAreRefused) {
    Run("testShaderParm 4 1");
    EXPECT_NE(Printed().find("No active testModel\n"), std::string::npos);
    Run("testModel test_crate");
    hxTestModel* model = hxTestModel::Current();
    ASSERT_NE(model, nullptr);
    // Twelve is the first number past the valid range of 0 to 11.
    Run("testShaderParm 12 1");
    EXPECT_NE(Printed().find("parmNum 12 out of range\n"), std::string::npos);
    Run("testShaderParm 3 0.5");
    EXPECT_FLOAT_EQ(model->renderEntity.shaderParms[3], 0.5f);
    // The word stands for minus the game time in seconds: 2500 ms gives -2.5. Upper case is
    // accepted although the usage text shows "time".
    gameLocal.gameTime = 2500;
    Run("testShaderParm 4 TIME");
    EXPECT_FLOAT_EQ(model->renderEntity.shaderParms[4], -2.5f);
    // A number without a value gets the usage line.
    Run("testShaderParm 4");
    EXPECT_NE(Printed().find("USAGE: testShaderParm <parmNum> <float | \"time\">\n"), std::string::npos);
}

// Placing or removing a model, its skin and its shader parameters ask for a living player.
TEST_F(TestModelTest, ADeadPlayerPlacesNoModelAndChangesNoneOfItsLooks) {
    Run("testModel test_crate");
    hxTestModel* model = hxTestModel::Current();
    ASSERT_NE(model, nullptr);
    const hxEntityHandle handle(model);
    player->health = 0;
    struct Case {
        const char* line;
    };
    const Case cases[] = {{"testShaderParm 3 0.5"}, {"testSkin skins/red"}, {"testModel test_crate"}, {"testModel"}};
    for (const Case& c : cases) {
        // Emptied for each command, so that the refusal found below was printed by this command
        // and not by an earlier one.
        TestCommon().printed.clear();
        Run(c.line);
        EXPECT_NE(Printed().find("You must be alive to use this command.\n"), std::string::npos) << c.line;
        // A refused "testModel" must neither replace nor remove the model, hence the same pointer
        // through the handle and through Current().
        EXPECT_EQ(handle.GetEntity(), model) << c.line;
        EXPECT_EQ(hxTestModel::Current(), model) << c.line;
    }
    EXPECT_NE(model->renderEntity.shaderParms[3], 0.5f);
    EXPECT_EQ(model->renderEntity.customSkin, nullptr);
    // Alive again, or the "testModel" in TearDown would be refused and leave the model in place.
    player->health = 100;
}

TEST_F(TestModelTest, AKeptModelStaysWhenTheNextOneIsPlaced) {
    Run("testModel test_crate");
    const hxEntityHandle kept(hxTestModel::Current());
    ASSERT_NE(kept.GetEntity(), nullptr);
    Run("keepTestModel");
    EXPECT_NE(Printed().find(" kept\n"), std::string::npos);
    // Keeping a model only lets go of it as the current one; the entity itself lives on, as the
    // handle shows after the next model is placed.
    EXPECT_EQ(hxTestModel::Current(), nullptr);
    Run("testModel test_crate");
    EXPECT_NE(kept.GetEntity(), nullptr);
    EXPECT_NE(hxTestModel::Current(), kept.GetEntity());
    // A kept model is no longer reached by "testModel", so TearDown wouldn't remove it.
    delete kept.GetEntity();
}

TEST_F(TestModelTest, FramesStepOnlyInTheFrameByFrameModesAndAMissingAnimIsNamed) {
    Run("testModel test_crate");
    hxTestModel* model = hxTestModel::Current();
    ASSERT_NE(model, nullptr);
    // The anim number is set by hand because test_crate brings no animation to choose by name.
    model->anim = 1;
    g_testModelAnimate.SetInteger(0);
    Run("nextFrame");
    EXPECT_EQ(model->frame, 1);
    Run("testAnim run");
    EXPECT_NE(Printed().find("Animation 'run' not found.\n"), std::string::npos);
    Run("testAnim");
    EXPECT_NE(Printed().find("usage: testanim <animname>\n"), std::string::npos);
}

TEST_F(TestModelTest, ARestoredTestModelPostsItsOwnRemoval) {
    Run("testModel test_crate");
    hxTestModel* model = hxTestModel::Current();
    ASSERT_NE(model, nullptr);
    const hxEntityHandle handle(model);
    // No save game is passed, so this path can't depend on reading one. The removal is posted as
    // an event and not done on the spot: the entity is still there until the events are serviced.
    model->Restore(nullptr);
    EXPECT_NE(handle.GetEntity(), nullptr);
    EXPECT_TRUE(hxEvent::EventIsPosted(model, &EV_Remove));
    hxEvent::ServiceEvents();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

// The feet of an animation's frame commands reach the test model as they reach an actor.
TEST_F(TestModelTest, TheFootEventsAreTheActorsOwn) {
    for (const char* name : {"leftFoot", "rightFoot"}) {
        const hxEventDef* foot = hxEventDef::FindEvent(name);
        ASSERT_NE(foot, nullptr) << name;
        EXPECT_NE(foot->GetEventNum(), 0) << name;
        EXPECT_TRUE(hxTestModel::Type.RespondsTo(*foot)) << name;
    }
    // A counterexample, so that the checks above can't pass merely because the type answers yes to
    // every event.
    EXPECT_FALSE(hxTestModel::Type.RespondsTo(*hxEventDef::EventAt(0)));
}
