// The model manager: canonical names, the built-in models, defaults, level-load purging and the
// model commands.
#include "renderer/model/ModelManager.h"
#include "renderer/model/ModelMD5W.h"
#include "collision/CollisionModel.h"

#include "collision/CollisionModelLocal.h"
#include "framework/console/CmdSystem.h"
#include "renderer/world/SurfaceTrace.h"
#include "framework/MemInfo.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/ModelLocal.h"
#include "framework/session/Session.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/NullRenderModel.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes four floats with the highest byte first, whatever the byte order of the machine. 2.0f has
// the bits 0x40000000 and so becomes the bytes 40 00 00 00; the whole text is 16 bytes long.
std::string Hill() {
    std::string bytes;
    for (float f : {2.0f, 3.0f, 2.0f, 3.0f}) {
        const uint32_t u = std::bit_cast<uint32_t>(f);
        for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
    return bytes;
}

// Starts and shuts down the manager around each test, so each one begins with just the three
// built-in models and the counts below can be exact.
class ModelManagerTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
    }
    void TearDown() override {
        // The manager goes down before the base fixture, the reverse of SetUp.
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    std::string Run(const char* command) {
        // The printed text is cleared first and the command runs before the call returns, so the
        // result holds this command's output and nothing older.
        TestCommon().Clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, command);
        return TestCommon().printed;
    }
};

TEST_F(ModelManagerTest, NamesAreLowerCaseWithForwardSlashes) {
    TestFileSystem().Put("models/hills/big.flt", Hill());
    hxRenderModel* a = renderModelManager->LookupModel("MODELS\\Hills\\Big.FLT");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->Name(), "models/hills/big.flt");
    EXPECT_FALSE(a->IsDefaulted());
    EXPECT_EQ(renderModelManager->LookupModel("models/hills/big.flt"), a);
    // The registered name is the lower-case one, so these other spellings have to lead to the same
    // object and must not load a second copy.
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("Models/Hills/big.flt"), a);
    EXPECT_TRUE(renderModelManager->ContainsModel(a));
    // An empty name and a null name give null here, even though this look-up otherwise falls back
    // to a default model.
    EXPECT_EQ(renderModelManager->LookupModel(""), nullptr);
    EXPECT_EQ(renderModelManager->LookupModel(nullptr), nullptr);
}

TEST_F(ModelManagerTest, AMissingFileIsADefaultCubeOnlyWhenOneIsAskedFor) {
    // The order matters: this look-up has to come before the cube is made, because afterwards the
    // name is registered and the same call finds it.
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("models/test/none.lwo"), nullptr);
    hxRenderModel* cube = renderModelManager->LookupModel("models/test/none.lwo");
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->IsDefaulted());
    EXPECT_TRUE(cube->CanReload());
    // Six sides with four vertexes each make 24, and two triangles to a side make 6 * 2 * 3 = 36
    // indexes.
    EXPECT_EQ(cube->SurfaceAt(0)->geometry->numVerts, 24);
    EXPECT_EQ(cube->SurfaceAt(0)->geometry->numIndexes, 36);
    // found before any loading, so the registered cube answers
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("models/test/none.lwo"), cube);

    TestCommon().Clear();
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("models/odd.xyz"), nullptr);
    EXPECT_TRUE(Warned("unknown model type 'models/odd.xyz'"));
    hxRenderModel* odd = renderModelManager->LookupModel("models/odd.xyz");
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(odd->IsDefaulted());
    // A missing file of a known type may be tried again, but a name whose type is unknown may not,
    // so this default model is not reloadable.
    EXPECT_FALSE(odd->CanReload());
}

TEST_F(ModelManagerTest, TheBuiltInModelsCannotBeFreed) {
    hxRenderModel* def = renderModelManager->DefaultModel();
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->Name(), "_DEFAULT");
    // FreeModel raises an error for a built-in model, which arrives here as an exception. The
    // model stays registered and can still be looked up.
    EXPECT_THROW(renderModelManager->FreeModel(def), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxRenderModelManager::FreeModel: can't free the default model");
    EXPECT_THROW(renderModelManager->FreeModel(renderModelManager->LookupModel("_beam")), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxRenderModelManager::FreeModel: can't free the beam model");
    EXPECT_EQ(renderModelManager->LookupModel("_SPRITE")->DynamicKind(), DM_CONTINUOUS);
    // an unregistered model is left alone by UnregisterModel and freed by FreeModel
    hxRenderModel* loose = renderModelManager->AllocModel();
    // The pointer stays valid after this call, since UnregisterModel does not delete the model.
    // FreeModel below does that.
    renderModelManager->UnregisterModel(loose);
    EXPECT_FALSE(renderModelManager->ContainsModel(loose));
    renderModelManager->FreeModel(loose);
}

TEST_F(ModelManagerTest, ALevelLoadPurgesExactlyTheUnusedReloadableModels) {
    TestFileSystem().Put("models/a.flt", Hill());
    TestFileSystem().Put("models/b.flt", Hill());
    hxRenderModel* a = renderModelManager->LookupModel("models/a.flt");
    hxRenderModel* b = renderModelManager->LookupModel("models/b.flt");
    hxRenderModel* box = renderModelManager->LookupModel("models/box.obj");   // not reloadable
    renderModelManager->StartLevelLoad();
    // Only look-ups made between the start and the end of the load count as use. Model b was
    // looked up earlier, which does not save it.
    renderModelManager->LookupModel("models/a.flt");
    renderModelManager->EndLevelLoad();
    EXPECT_TRUE(a->HasData());
    // Purging drops the data but keeps the object registered, so b can still be asked here.
    EXPECT_FALSE(b->HasData());
    EXPECT_TRUE(box->HasData());
    EXPECT_TRUE(renderModelManager->DefaultModel()->HasData());
    // One purged is b. The five kept are the three built-in models, a, and the box, which cannot
    // be reloaded and so is never purged.
    EXPECT_NE(TestCommon().printed.find("    1 models purged from previous level,     5 models kept.\n"), std::string::npos)
        << TestCommon().printed;
    // a purged model loads again when it is looked up
    EXPECT_EQ(renderModelManager->LookupModel("models/b.flt"), b);
    EXPECT_TRUE(b->HasData());
}

// A session that counts the load screen's updates.
class PacifiedSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    void LoadPacifier() override { updates++; }
    // Adds 1 for a refresh out of sequence and 100 for an ordinary one, so a total of 1 proves
    // both the number and the kind.
    void RefreshScreen(bool outOfSequence) override { refreshes += outOfSequence ? 1 : 100; }
    int updates = 0;
    int refreshes = 0;
};

// "touchModel" draws a screen before the look-up, which may take long; without a name it only
// prints its usage.
TEST_F(ModelManagerTest, TouchModelRefreshesTheScreenBeforeItsLookUp) {
    PacifiedSession counting;
    hxSession* const saved = session;
    session = &counting;
    Run("touchModel models/test/none.lwo");
    EXPECT_EQ(counting.refreshes, 1);
    Run("touchModel");
    session = saved;
    // Still 1: the call without a name returned before it drew a screen.
    EXPECT_EQ(counting.refreshes, 1);
}

// Reloading the purged models of a level keeps the load screen up: one update per 16 models.
TEST_F(ModelManagerTest, ALevelLoadUpdatesTheLoadScreenEverySixteenthModelItLoads) {
    std::vector<hxRenderModel*> hills;
    for (int i = 0; i < 33; i++) {
        const std::string name = "models/hill" + std::to_string(i) + ".flt";
        TestFileSystem().Put(name, Hill());
        hills.push_back(renderModelManager->LookupModel(name.c_str()));
    }
    renderModelManager->StartLevelLoad();
    // Nothing was looked up since the start of this load, so the height fields count as unused and
    // lose their data. The pointers in the list stay valid.
    renderModelManager->EndLevelLoad();   // all purged
    renderModelManager->StartLevelLoad();
    PacifiedSession counting;
    hxSession* const saved = session;
    session = &counting;
    // Marked for the level while purged: the end of the load reads them again.
    for (hxRenderModel* hill : hills) {
        ASSERT_FALSE(hill->HasData());
        // The mark is set directly because a look-up would load the model at once. It has to
        // follow StartLevelLoad, since use from before the start does not count.
        hill->SetUsedByLevel(true);
    }
    const int before = counting.updates;
    renderModelManager->EndLevelLoad();
    session = saved;
    // Of 33 models the 16th and the 32nd bring an update; the one left over brings none.
    EXPECT_EQ(counting.updates - before, 2);
    EXPECT_NE(TestCommon().printed.find("   33 new models loaded in"), std::string::npos) << TestCommon().printed;
}

// A static model converted to an MD5W hands its surfaces to the collision models before they go.
TEST_F(ModelManagerTest, AConvertedStaticModelLeavesItsCollisionModelBehind) {
    // Has to be on before the look-up, because the conversion takes place while the model loads.
    hxRealCVars::Set("r_convertStaticToMD5W", "1");
    TestFileSystem().Put("models/collide.ase",
                         "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
                         "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 8 0 0\n*MESH_VERTEX 2 0 8 0\n}\n"
                         "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 "
                         "*MESH_MTLID 0\n}\n}\n}\n");
    // With no render model given, only a collision model already known by this name could answer.
    // Null here shows that the later answer comes from the conversion.
    ASSERT_EQ(collisionModelManager->LoadModel(static_cast<hxRenderModel*>(nullptr), "models/collide.ase"), nullptr);
    hxRenderModel* model = renderModelManager->LookupModel("models/collide.ase");
    // Switched off before the first check on the result, so a failed assertion does not leave it
    // on for other tests.
    hxRealCVars::Set("r_convertStaticToMD5W", "0");
    ASSERT_NE(model, nullptr);
    EXPECT_NE(dynamic_cast<wzRenderModelMD5W*>(model), nullptr);
    EXPECT_NE(collisionModelManager->LoadModel(static_cast<hxRenderModel*>(nullptr), "models/collide.ase"), nullptr);
}

TEST_F(ModelManagerTest, TheModelCommandsReportWhatIsRegistered) {
    TestFileSystem().Put("models/a.flt", Hill());
    renderModelManager->LookupModel("models/a.flt");
    const std::string list = Run("listModels");
    EXPECT_NE(list.find("_DEFAULT (DEFAULTED)\n"), std::string::npos) << list;
    EXPECT_NE(list.find("_BEAM (DM_CONTINUOUS)"), std::string::npos) << list;
    EXPECT_NE(list.find("_SPRITE (DM_CONTINUOUS)"), std::string::npos) << list;
    EXPECT_NE(list.find("models/a.flt"), std::string::npos) << list;
    // The three built-in models and the height field.
    EXPECT_NE(list.find("4 loaded models\n"), std::string::npos) << list;

    EXPECT_NE(Run("printModel models/a.flt").find("Static model.\n"), std::string::npos);
    // The command must not register a default cube for a missing file, as the last check of this
    // test confirms.
    EXPECT_NE(Run("printModel models/test/none.lwo").find("model \"models/test/none.lwo\" not found\n"), std::string::npos);
    EXPECT_NE(Run("printModel").find("usage: printModel <modelName>\n"), std::string::npos);
    EXPECT_NE(Run("touchModel models/test/none.lwo").find("touchModel models/test/none.lwo\n...not found\n"),
              std::string::npos);
    EXPECT_NE(Run("reloadModels").find("Checking for changed model files...\n"), std::string::npos);
    EXPECT_NE(Run("reloadModels all").find("Reloading all model files...\n"), std::string::npos);
    // the look-ups without a default kept nothing
    EXPECT_EQ(Run("listModels").find("none.lwo"), std::string::npos);
}

TEST_F(ModelManagerTest, TheMemoryReportListsLoadedModelsLargestFirst) {
    TestFileSystem().Put("models/a.flt", Hill());
    std::string larger;
    // Four times the 16 bytes make a file of 64, so this height field takes more memory than the
    // other.
    for (int i = 0; i < 4; i++) larger += Hill();
    TestFileSystem().Put("models/big.flt", larger);
    hxRenderModel* a = renderModelManager->LookupModel("models/a.flt");
    hxRenderModel* big = renderModelManager->LookupModel("models/big.flt");
    // The report's order could not be told if the two had the same size, so this is checked first.
    ASSERT_GT(big->MemoryBytes(), a->MemoryBytes());
    const int registered = 5;   // the three built-in models and the two height fields
    // A purged model is counted but not listed.
    renderModelManager->StartLevelLoad();
    renderModelManager->LookupModel("models/big.flt");
    // Ends the load with only the larger field looked up, so the smaller one is purged but stays
    // registered.
    renderModelManager->EndLevelLoad();
    ASSERT_FALSE(a->HasData());

    hxMemInfo info;
    info.fileName = "maps/arena";
    renderModelManager->WriteModelMemoryReport(&info);
    const auto file = TestFileSystem().files.find("maps/arena_models.txt");
    ASSERT_NE(file, TestFileSystem().files.end());
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    // The file writes text lines with carriage returns.
    std::string text(file->second.data->begin(), file->second.data->end());
    // Left in, a carriage return would end each name, and the blank line that closes the list
    // would not count as empty.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // Lines of "bytes name", largest first, until the blank line before the total.
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> names;
    // Starts at the largest value, so the first line passes the comparison whatever its size.
    int previous = INT32_MAX;
    while (std::getline(lines, line) && !line.empty()) {
        // The last space parts the size from the name, since the size may be padded or grouped.
        // The loop below keeps only its digits, so "1,234" reads as 1234.
        const size_t split = line.rfind(' ');
        std::string digits;
        for (char c : line.substr(0, split)) {
            if (c >= '0' && c <= '9') digits += c;
        }
        // Checked before the conversion, because std::stoi throws on a text without digits.
        ASSERT_FALSE(digits.empty()) << line;
        const int bytes = std::stoi(digits);
        // Equal sizes may follow each other; only a larger one after a smaller one is wrong.
        EXPECT_LE(bytes, previous) << text;
        previous = bytes;
        names.push_back(line.substr(split + 1));
    }
    // Four of the five registered models have data. The purged one is missing here but is still
    // part of the item count below.
    EXPECT_EQ(names.size(), 4u) << text;
    EXPECT_NE(std::find(names.begin(), names.end(), "models/big.flt"), names.end()) << text;
    EXPECT_EQ(std::find(names.begin(), names.end(), "models/a.flt"), names.end()) << text;
    EXPECT_EQ(info.modelBytes, renderModelManager->TotalModelBytes());
    EXPECT_EQ(info.modelItemCount, registered);
    // Built with the same number formatting as the report, so the check does not depend on how
    // digits are grouped. The temporaries live until the whole expression is done, so the text
    // pointers stay valid while they are read.
    const std::string total = "\nTotal model bytes allocated: " + std::string(hxStr::FormatNumber(info.modelBytes).Text()) +
                              " (" + hxStr::FormatNumber(registered).Text() + " items)\n";
    EXPECT_NE(text.find(total), std::string::npos) << text;

    // No file, no report.
    hxMemInfo refused;
    refused.fileName = "maps/other";
    TestFileSystem().refuseWrites = true;
    renderModelManager->WriteModelMemoryReport(&refused);
    TestFileSystem().refuseWrites = false;
    // The count keeps its starting value, which shows that the report stops before it adds the
    // totals when its file cannot be opened.
    EXPECT_EQ(refused.modelItemCount, 0);
    EXPECT_EQ(TestFileSystem().files.count("maps/other_models.txt"), 0u);

    // The render system's memory report holds the models' share too.
    hxMemInfo system;
    system.fileName = "maps/whole";
    tr.ReportMemoryUse(system);
    EXPECT_EQ(system.modelItemCount, registered);
    EXPECT_EQ(TestFileSystem().files.count("maps/whole_models.txt"), 1u);
}

TEST_F(ModelManagerTest, TheGeneratedBoxPrintsAsOneSurfaceOfTwelveTriangles) {
    // Read from disk in binary mode, so the line ends reach the test file system unchanged.
    std::ifstream file(std::string(ORVAN_TEST_MODELS) + "/models/test/box.ase", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    TestFileSystem().Put("models/test/box.ase", bytes.str());
    hxRenderModel* box = renderModelManager->LookupModel("models/test/box.ase");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsDefaulted());
    const std::string info = Run("printModel models/test/box.ase");
    EXPECT_NE(info.find("Static model.\n"), std::string::npos) << info;
    // Surface 0 has 20 vertexes and 12 triangles, two for each side of the box. The check after
    // this one shows that there is no surface 1.
    EXPECT_NE(info.find(" 0:    20    12 "), std::string::npos) << info;
    EXPECT_EQ(info.find(" 1: "), std::string::npos) << info;
}

// The box's sides face out: traces from outside stop at the near side, against its render surface
// and against the collision model built from that surface, as a func_static of it gets.
TEST_F(ModelManagerTest, TheGeneratedBoxBlocksTracesAtItsNearSide) {
    std::ifstream file(std::string(ORVAN_TEST_MODELS) + "/models/test/box.ase", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    TestFileSystem().Put("models/test/box.ase", bytes.str());
    hxTriangleSurface* tri = renderModelManager->LookupModel("models/test/box.ase")->SurfaceAt(0)->geometry;
    // The trace below works on the surface's planes, so they are derived before it runs.
    R_DeriveSurfacePlanes(tri);
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    cm.Init();
    const hxCollisionModelHandle handle = cm.LoadModel("maps/none", "models/test/box.ase");
    ASSERT_NE(handle, nullptr);
    const struct {
        hxVec3 start, end;
        float fraction;
    } cases[] = {{{-40, 0, 0}, {40, 0, 0}, 0.4f}, {{0, 40, 4}, {0, -40, 4}, 0.4f}, {{2, 3, 48}, {2, 3, -32}, 0.5f},
                 {{-40, 20, 0}, {40, 20, 0}, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << " " << c.start.z);
        EXPECT_NEAR(R_LocalSurfaceTrace(c.start, c.end, 0.0f, tri, nullptr).fraction, c.fraction, 1e-5f);
        hxTrace t;
        // Without a trace model this moves a single point. The mask -1 has all its bits set, so no
        // kind of contents is left out.
        cm.Translation(&t, c.start, c.end, nullptr, hxMat3::IDENTITY, -1, handle, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        // The collision trace stops just short of the side.
        EXPECT_NEAR(t.fraction, c.fraction, 1e-2f);
        // Stopping a little early is allowed, but the trace must not end beyond the side. For the
        // trace that misses, both values are 1.
        EXPECT_LE(t.fraction, c.fraction);
    }
    cm.Shutdown();
}

}  // namespace

namespace {

// A manager that lists every model, so a model can be deleted while listed without leaving the
// real list holding a freed model.
class ListingEverything : public hxNullRenderModelManager {
public:
    bool ContainsModel(hxRenderModel*) const override { return true; }
};

}  // namespace

// A model deleted while the manager still lists it is reported; one taken off first is not.
TEST_F(ModelManagerTest, FreeingAListedModelWarns) {
    // The two managers differ in their answer to ContainsModel, which is what decides whether the
    // warning is given.
    ListingEverything listing;
    hxNullRenderModelManager empty;
    hxRenderModelManager* const managers[] = {&listing, &empty};
    for (hxRenderModelManager* manager : managers) {
        TestCommon().Clear();
        hxRenderModel* model = R_NewStaticModel();
        model->StartEmpty("models/loose.ase");
        hxRenderModelManager* saved = renderModelManager;
        // The manager is swapped only around the delete, as the model's destructor asks the global
        // one. The real manager has to be back before TearDown shuts it down.
        renderModelManager = manager;
        delete model;
        renderModelManager = saved;
        // The warning is expected for the first manager only; with the empty one the same delete
        // must stay silent.
        EXPECT_EQ(Warned("BAD!: MODEL freed while still in the list"), manager == managers[0]);
    }
}
