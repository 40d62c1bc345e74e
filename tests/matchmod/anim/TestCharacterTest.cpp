// The generated test character (scripts/make_md5_test_data.py): its mesh, clips and model
// definitions read as the game reads them, every frame-command kind among its anims, and the
// walk cycle's commands run over one cycle and again over the next.
#include "matchmod/game/GameCvars.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/script/Program.h"
#include "renderer/model/ModelLocal.h"
#include "tests/support/NullRenderModel.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RenderDecls.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Loads a generated character through the engine's own mesh, anim, script and model-definition
// code and checks the result. The fixture saves the global model and declaration managers,
// installs its own, fills the test file system, compiles the script and then defines two models
// from one .def text. The tests fetch those models by name through Def and work on their anims.
// Tear-down drops definitions and anims before the saved managers go back.
const char* const CLIPS[] = {"idle", "walk", "run", "fire", "pain1", "pain2", "death", "af_pose", "still", "slide"};
const char* const MESH = "models/md5/testchar/testchar.md5mesh";

// Serves md5mesh models read from the test file system.
class MeshManager final : public hxNullRenderModelManager {
public:
    // Takes the same path as the look-up without a default, so a mesh that can't be read comes
    // back as null here too.
    hxRenderModel* LookupModel(const char* name) override { return LookupModelNoDefault(name); }
    // Reads a mesh on the first request and hands out the same pointer afterwards. The map owns
    // the mesh, so the pointer is good for as long as this manager lives.
    hxRenderModel* LookupModelNoDefault(const char* name) override {
        auto found = meshes.find(name);
        if (found != meshes.end()) return found->second.get();
        auto mesh = std::make_unique<hxRenderModelMD5>();
        mesh->InitFromFile(name);
        // A failed read isn't stored, so asking for the same name again tries the file again.
        if (mesh->IsDefaulted()) return nullptr;
        return (meshes[name] = std::move(mesh)).get();
    }

private:
    std::map<std::string, std::unique_ptr<hxRenderModelMD5>> meshes;
};

class TestCharacterTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // The anim library outlives a single test. Emptying it here and again in TearDown keeps
        // one test's clips from being found by the next.
        animationLib.FreeAll();
        savedModels = renderModelManager;
        savedDecls = declManager;
        renderModelManager = &meshes;
        declManager = &renderDecls;
        TestFileSystem().Put(MESH, TestMapText(MESH));
        for (const char* clip : CLIPS) {
            const std::string path = std::string("models/md5/testchar/") + clip + ".md5anim";
            TestFileSystem().Put(path, TestMapText(path));
        }
        // The character's script, on the print event its function calls.
        TestFileSystem().Put("scripts/defs.script", "scriptEvent void println(string text);\n");
        // The walk's commands call the script function testchar_step, so the script goes into the
        // program before the models are defined.
        program().BeginCompile();
        // A failed assertion leaves SetUp at once, but TearDown still runs. Both managers are
        // saved by now, so it can put them back.
        ASSERT_TRUE(program().CompileText("scripts/testchar.script", TestMapText("scripts/testchar.script").c_str(),
                                          false))
            << TestCommon().printed;
        defText = TestMapText("def/testchar.def");
        decls.DefineEntity("damage_testchar_punch", {{"damage", "5"}});
        // The walk test compares everything printed with an exact string, so output from the
        // set-up must be gone before a test starts.
        TestCommon().Clear();
        renderDecls.DefineModel("testchar", DeclBody(defText, "model testchar"));
        renderDecls.DefineModel("testchar_fast", DeclBody(defText, "model testchar_fast"));
    }
    // Definitions and anims are released while the managers they were loaded with are still
    // installed.
    void TearDown() override {
        g_showFrameCmds.SetInteger(0);
        renderDecls.ClearModelDefs();
        animationLib.FreeAll();
        renderModelManager = savedModels;
        declManager = savedDecls;
        EntityFixture::TearDown();
    }
    const hxDeclModelDef* Def(const char* name) { return renderDecls.ModelDef(name); }

    MeshManager meshes;
    hxRenderDeclManager renderDecls{&decls};
    hxRenderModelManager* savedModels = nullptr;
    hxDeclManager* savedDecls = nullptr;
    std::string defText;
};

TEST_F(TestCharacterTest, TheDefinitionsParseWithEveryClipChannelAndCommandKind) {
    const hxDeclModelDef* def = Def("testchar");
    // The message checks for an empty list because a definition can fail without a warning. The
    // next check needs no such guard: its message is built only on failure, when there is at least
    // one warning.
    ASSERT_EQ(def->GetState(), DECL_STATE_PARSED) << (TestCommon().warnings.empty() ? "" : TestCommon().warnings[0]);
    EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
    ASSERT_NE(def->RenderModel(), nullptr);
    EXPECT_EQ(def->JointCount(), 24);
    // Every joint on one of the four named channels.
    int onChannels = 0;
    // A joint on none of these channels leaves the sum short of the 24 joints, and an empty
    // channel fails on its own.
    for (int channel = ANIMCHANNEL_TORSO; channel <= ANIMCHANNEL_EYELIDS; channel++) {
        EXPECT_GT(def->NumJointsOnChannel(channel), 0) << channel;
        onChannels += def->NumJointsOnChannel(channel);
    }
    EXPECT_EQ(onChannels, 24);
    EXPECT_EQ(def->NumJointsOnChannel(ANIMCHANNEL_EYELIDS), 1);

    // Index 0 is not a clip, so ten clips give a count of 11 and the loop below starts at 1.
    ASSERT_EQ(def->AnimCount(), int(std::size(CLIPS)) + 1);
    // The set folds repeats together, so its size reaches FC_NUM_TYPES only when the clips between
    // them use that many different kinds.
    std::set<int> kinds;
    for (int n = 1; n < def->AnimCount(); n++) {
        for (const hxFrameCommand& command : def->AnimAt(n)->FrameCommands()) kinds.insert(command.Type());
    }
    EXPECT_EQ(int(kinds.size()), FC_NUM_TYPES);

    // The clips: one pose frame, one with nothing animated, one moving only the root on x.
    const hxAnim* pose = def->AnimAt(def->AnimByName("af_pose"));
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->FrameCount(), 1);
    const hxAnim* slide = def->AnimAt(def->AnimByName("slide"));
    ASSERT_NE(slide, nullptr);
    EXPECT_GT(slide->TotalDelta().x, 0.0f);
    EXPECT_EQ(slide->TotalDelta().y, 0.0f);
    EXPECT_EQ(slide->TotalDelta().z, 0.0f);
    const hxAnim* still = def->AnimAt(def->AnimByName("still"));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->TotalDelta().x, 0.0f);

    // The inheriting definition replaces the walk and keeps the rest.
    const hxDeclModelDef* fast = Def("testchar_fast");
    ASSERT_EQ(fast->GetState(), DECL_STATE_PARSED);
    // An equal count shows that the new walk took the place of the inherited one and wasn't added
    // beside it.
    EXPECT_EQ(fast->AnimCount(), def->AnimCount());
    const hxAnim* fastWalk = fast->AnimAt(fast->AnimByName("walk"));
    ASSERT_NE(fastWalk, nullptr);
    // The commands go with the anim they were declared on: the base walk runs six in a cycle, the
    // replacement has one.
    EXPECT_EQ(fastWalk->FrameCommands().size(), 1u);
    EXPECT_EQ(fastWalk->Duration(), def->AnimAt(def->AnimByName("run"))->Duration());
}

// What the animtest map's walker shows each cycle with the debug variable set.
TEST_F(TestCharacterTest, TheWalkCycleRunsItsCommandsInDeclarationOrderEachCycle) {
    const hxDeclModelDef* def = Def("testchar");
    ASSERT_EQ(def->GetState(), DECL_STATE_PARSED);
    const hxAnim* walk = def->AnimAt(def->AnimByName("walk"));
    ASSERT_NE(walk, nullptr);
    // The frame numbers passed below rely on this length: with 25 frames the last index is 24.
    ASSERT_EQ(walk->FrameCount(), 25);
    hxEntity* walker = Thing({{"name", "testchar_1"}});
    g_showFrameCmds.SetInteger(1);
    const std::string cycle =
        "framecmd: anim=walk frame=1 cmd=call parm=testchar_step\n"
        "testchar step\n"
        "framecmd: anim=walk frame=1 cmd=footstep parm=???\n"
        "framecmd: anim=walk frame=7 cmd=leftfoot parm=???\n"
        "framecmd: anim=walk frame=7 cmd=sound_body parm=snd_footstep\n"
        "framecmd: anim=walk frame=19 cmd=rightfoot parm=???\n"
        "framecmd: anim=walk frame=19 cmd=sound_body parm=snd_footstep\n";
    // The start, then the rest of the cycle in two steps, and the next cycle across the wrap.
    walk->ExecuteFrameCommands(walker, -1, 3);
    walk->ExecuteFrameCommands(walker, 3, 18);
    // Each call starts from the frame the one before ended on. A command run again or skipped at
    // such a seam would change the printed text.
    walk->ExecuteFrameCommands(walker, 18, 24);
    // The end lies before the start, so this call passes the last frame, begins again at the first
    // and runs the whole second cycle in one go.
    walk->ExecuteFrameCommands(walker, 24, 23);
    // Comparing the full text checks order and number together. The script's own line stands
    // between the two commands of frame 1, so the call has finished before the footstep runs.
    EXPECT_EQ(TestCommon().printed, cycle + cycle);
}

// The walker's and drop pod's model: every anim their states play, walking that moves the root.
TEST_F(TestCharacterTest, TheVehicleModelHasEveryAnimOfTheWalkersGaitAndThePod) {
    // Defined here and not in SetUp, as no other test uses this model.
    renderDecls.DefineModel("testchar_vehicle", DeclBody(defText, "model testchar_vehicle"));
    const hxDeclModelDef* def = Def("testchar_vehicle");
    ASSERT_EQ(def->GetState(), DECL_STATE_PARSED);
    for (const char* name : {"idle", "idle_offline", "start", "stop", "forward_start", "forward",
                             "forward_stop_leftmid", "forward_stop_left", "forward_stop_right", "backward_start",
                             "backward", "backward_stop_leftmid", "backward_stop_left", "backward_stop_right",
                             "turn_left", "turn_right", "walk", "open"}) {
        // AnimByName answers 0 for a name it doesn't know, which is why index 0 holds no clip.
        EXPECT_NE(def->AnimByName(name), 0) << name;
    }
    const hxAnim* forward = def->AnimAt(def->AnimByName("forward"));
    ASSERT_NE(forward, nullptr);
    EXPECT_GT(forward->TotalDelta().x, 0.0f);
    const hxAnim* stop = def->AnimAt(def->AnimByName("forward_stop_leftmid"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->TotalDelta().x, 0.0f);
}

}  // namespace
