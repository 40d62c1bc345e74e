// The navigation objects' small queries: a set whose file failed to load, the walking bounds, the
// feature score order, the tethers' forward offset, and the two tether kinds that save nothing of
// their own yet restore through the class chain.
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AITether.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Exercises small queries on navigation sets, tactical features, sensors and tethers. The fixture
// installs the test file manager in the global AASFileManager before a set is initialised, and
// puts the old one back once the entities are gone. The sets are given CRC both when the map text
// is compiled and when Init reads it, so the two agree. The tethers are saved to a memory file and
// restored onto themselves.
constexpr unsigned CRC = 6204;

class AASAccessorsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // Restored only after the entities are deleted, so their destructors still run with the
        // manager they lived under.
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    hxAASFileManager* savedManager = nullptr;
};

TEST_F(AASAccessorsTest, ASetWithoutItsFileIsInvalidAndHasNoFile) {
    hxAASLocal missing;
    EXPECT_FALSE(missing.Init("maps/mp/nowhere.aas48", CRC));
    // After a failed Init the object stays usable for queries: all three agree that there is no
    // file.
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetFile(), nullptr);
    EXPECT_FALSE(missing.HasFile());

    TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
    hxAASLocal loaded;
    ASSERT_TRUE(loaded.Init("maps/mp/arena.aas48", CRC));
    EXPECT_TRUE(loaded.IsValid());
    ASSERT_NE(loaded.GetFile(), nullptr);
    EXPECT_EQ(loaded.AreaFile(), loaded.GetFile());
    // The walker's box of the file's settings: 48 wide, 82 high.
    EXPECT_EQ(loaded.SettingsBounds(), hxBounds(hxVec3(-24, -24, 0), hxVec3(24, 24, 82)));
    // Shutdown drops the file but not the object, which then answers like a set that never loaded.
    loaded.Shutdown();
    EXPECT_FALSE(loaded.IsValid());
    EXPECT_EQ(loaded.GetFile(), nullptr);
}

TEST(FeatureScoreOrder, HigherScoresFirstAndNoTwoFeaturesCompareEqual) {
    hxAASFeature f[4];
    // 200 and 128 lie above 127 on purpose: read as a signed byte, 200 would be -56 and sort
    // behind 10.
    const uint8_t scores[] = {10, 200, 10, 128};
    for (int i = 0; i < 4; i++) f[i].bytes[FEATURE_BYTE_SCORE] = scores[i];
    const struct {
        int a, b, expected;
    } cases[] = {{1, 0, -1}, {0, 1, 1}, {0, 2, 1}, {2, 0, 1}, {3, 3, 1}};
    // A tie gives 1 in both directions, and even for a feature against itself, so 1 means "not
    // higher" and not "lower".
    for (const auto& c : cases) {
        EXPECT_EQ(wzAASTacticalSensorLocal::CompareFeatureScores(&f[c.a], &f[c.b]), c.expected) << c.a << " " << c.b;
    }
    std::vector<hxAASFeature*> list = {&f[0], &f[1], &f[2], &f[3]};
    // Testing for below 0 makes a valid ordering of this: tied features are then less in neither
    // direction. The result is 200, 128, 10, 10, with the two tens in their first order.
    std::stable_sort(list.begin(), list.end(), [](const hxAASFeature* a, const hxAASFeature* b) {
        return wzAASTacticalSensorLocal::CompareFeatureScores(a, b) < 0;
    });
    for (size_t i = 1; i < list.size(); i++) EXPECT_GE(list[i - 1]->bytes[FEATURE_BYTE_SCORE], list[i]->bytes[FEATURE_BYTE_SCORE]);
}

TEST_F(AASAccessorsTest, ASensorWithNothingFoundAnswersEmptyAndNull) {
    wzAASTacticalSensorLocal sensor(nullptr);
    EXPECT_EQ(sensor.NumFeatures(), 0);
    EXPECT_EQ(sensor.NearestFeature(), nullptr);
    EXPECT_EQ(sensor.FeatureAhead(), nullptr);
    EXPECT_EQ(sensor.ReservedFeature(), nullptr);
    // The zero vector is also a possible place, so HasReserved is what tells whether a reservation
    // exists.
    EXPECT_EQ(sensor.ReservedPosition(), hxVec3(0, 0, 0));
    // Compares addresses: both accessors return a reference to the same stored vector, not equal
    // copies.
    EXPECT_EQ(&sensor.ReservedOrigin(), &sensor.ReservedPosition());
    EXPECT_FALSE(sensor.HasReserved());
}

TEST_F(AASAccessorsTest, EveryTetherKindOffsetsEightAndTheShapesRestoreThroughTheClassChain) {
    wzAITether* plain = Spawn<wzAITether>({{"location", "0"}});
    wzAITetherBehind* behind = Spawn<wzAITetherBehind>({{"location", "0"}, {"range", "96"}});
    wzAITetherRadius* radius = Spawn<wzAITetherRadius>({{"location", "0"}, {"radius", "64"}});
    wzAITetherClear* clear = Spawn<wzAITetherClear>({{"location", "0"}});
    // Called through the base class, so each kind answers as code holding a plain wzAITether
    // pointer would see it.
    for (const wzAITether* t : std::vector<const wzAITether*>{plain, behind, radius, clear}) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ForwardOffset(), 8.0f);
    }

    // Each level saves between its sync marks; a shape that saved nothing while restoring its
    // level would leave the reader out of step.
    for (wzAITether* tether : std::vector<wzAITether*>{behind, radius}) {
        hxFile_Memory file;
        std::vector<uint8_t> bytes;
        {
            hxSaveGame save(&file);
            // The tether is registered before its data is written, and the reader below repeats
            // the same order.
            save.AddObject(tether);
            save.CallSave_r(tether->GetClassType(), tether);
            const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
            // Copied out so that the reader works on its own buffer, independent of the file
            // written to.
            bytes.assign(data, data + file.Length());
        }
        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(tether);
        restore.CallRestore_r(tether->GetClassType(), tether);
        // A level that reads more or less than was saved misses the next sync mark, which shows up
        // here as a failure.
        EXPECT_FALSE(restore.Failed()) << tether->GetClassType()->className;
    }
    // The restore wrote over the same live objects, so these values show that no misread data
    // replaced them. The radius is kept squared: 64 becomes 4096.
    EXPECT_EQ(behind->range, 96.0f);
    EXPECT_EQ(radius->radiusSquared, 64.0f * 64.0f);
}

}  // namespace
