// Area reverb: the map's reverb table read against its EFX effects, and the four slots given
// to the listener's area and its nearest neighbours through portals.
#include "sound/SoundSystemLocal.h"

#include "tests/sound/SoundFixtures.h"
#include "tests/support/MediaRecorders.h"
#include "tests/support/PortalWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A square portal of side 2 centred at a point, in the plane x = centre.x.
hxWinding PortalAt(const hxVec3& centre) {
    // The corners run (-1,-1), (1,-1), (1,1), (-1,1) in y and z, so they go round the square in
    // order and no edge crosses another. With the centre on the x axis, as in the slot test, the
    // portal point nearest the origin is the centre itself, which makes the expected squared
    // distances exact.
    hxWinding w(4);
    w.SetNumPoints(4);
    const float dy[4] = {-1, 1, 1, -1};
    const float dz[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        w[i].x = centre.x;
        w[i].y = centre.y + dy[i];
        w[i].z = centre.z + dz[i];
    }
    return w;
}

// The sound system under test is a global that outlives the fixture, so SetUp fills in its state
// by hand and TearDown has to take all of that back before the next test.
class SoundReverbTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        world.Init();
        world.isInitialized = true;
        world.renderWorld = &areas;
        // The effects get the indices 0 hall, 1 cave and 2 hall. The repeated name lets a test
        // tell the first match from the last.
        TestFileSystem().Put("efxs/test.efx",
                             "Version 1\nreverb hall { \"room\" -100 }\nreverb cave { \"room\" -200 }\n"
                             "reverb hall { \"room\" -300 }\n");
        ASSERT_TRUE(world.efxFile.LoadFile("efxs/test.efx"));
        world.efxLoaded = true;
    }
    void TearDown() override {
        // The global world points at a member of this fixture, so the pointer is dropped before
        // the member is destroyed.
        world.renderWorld = nullptr;
        world.efxFile.Clear();
        world.efxLoaded = false;
        // The slot test marks slots usable by hand. Emptying them here keeps Shutdown and later
        // tests from finding those marks.
        for (int k = 0; k < 4; ++k) {
            world.slotUsable[k] = false;
            world.slotArea[k] = -1;
        }
        world.Shutdown();
        SoundFilesTest::TearDown();
    }
    std::string Warnings() const {
        std::string all;
        for (const std::string& w : TestCommon().warnings) all += w + "\n";
        return all;
    }
    hxSoundSystemLocal& world = soundSystemLocal;
    // Ten areas, numbered 0 to 9. The area counts expected below come from this number.
    hxPortalWorld areas{10};
};

TEST_F(SoundReverbTest, TableEntriesNameEffectsOfTheLevel) {
    // The bad entry for area 99 stands before a good one for area 4, so the test also shows that
    // reading goes on after an entry is refused.
    TestFileSystem().Put("maps/test.reverb", "reverb {\n { 3 cave }\n { 99 hall }\n { 4 hall } { 5 nowhere } }\n");
    world.LoadReverbFile("maps/test.map");
    EXPECT_EQ(world.ReverbAreaCount(), 10);
    EXPECT_EQ(world.ReverbForArea(3), 1);
    EXPECT_EQ(world.ReverbForArea(4), 0);   // the first "hall"
    // An unknown effect name leaves 0, which is also the index of the first "hall" and the value
    // of an area with no entry. The value alone can't show the failure, hence the check for the
    // warning below.
    EXPECT_EQ(world.ReverbForArea(5), 0);
    EXPECT_EQ(world.ReverbForArea(99), 0);
    const std::string said = Warnings();
    EXPECT_NE(said.find("Invalid reverb area number 99 [0,10] in 'maps/test.reverb'"), std::string::npos) << said;
    EXPECT_NE(said.find("Unknown reverb type 'nowhere' in 'maps/test.reverb'"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("Loaded reverb file 'maps/test.reverb'"), std::string::npos);
    EXPECT_STREQ(world.FindReverbEffect(2), "hall");
    // Three effects were loaded, so 2 is the last index and 3 is answered with null.
    EXPECT_EQ(world.FindReverbEffect(3), nullptr);
}

TEST_F(SoundReverbTest, MalformedFilesKeepWhatWasRead) {
    const struct {
        const char* text;
        const char* warning;
        int area2;
    } cases[] = {
        {"reverb { { 2 cave { 3 cave } }", "Malformed reverb file 'maps/bad.reverb' line 1", 1},
        {"reverbs { }", "Malformed reverb file header in 'maps/bad.reverb'", 0},
        {"reverb { { 2 cave } junk }", "Malformed reverb file 'maps/bad.reverb' line 1", 1},
    };
    for (const auto& k : cases) {
        TestCommon().Clear();
        TestFileSystem().Put("maps/bad.reverb", k.text);
        world.LoadReverbFile("maps/bad.map");
        EXPECT_NE(Warnings().find(k.warning), std::string::npos) << k.text << "\n" << Warnings();
        // One world reads all the cases in turn. The second expects area 2 back at 0 after the
        // first set it to 1, so a load must clear the earlier table even when its own header is
        // bad.
        EXPECT_EQ(world.ReverbForArea(2), k.area2) << k.text;
        // In the first case the inner "3 cave" is never taken, because reading stops at the nested
        // brace.
        EXPECT_EQ(world.ReverbForArea(3), 0) << k.text;
    }
    // A map without a table: areas at 0, nothing said.
    TestCommon().Clear();
    world.LoadReverbFile("maps/none.map");
    EXPECT_EQ(world.ReverbAreaCount(), 10);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(SoundReverbTest, LevelLoadFindsTheMapsReverbsOrTheDefault) {
    // Without this the effects loaded by SetUp would still be in the table. The effect file is
    // looked up by the map's bare name, efxs/boxroom.efx, while the reverb table keeps the map's
    // directory, maps/mp/boxroom.reverb.
    world.efxFile.Clear();
    TestFileSystem().Put("efxs/boxroom.efx", "Version 1 reverb boxroom { \"room\" -5 }");
    TestFileSystem().Put("maps/mp/boxroom.reverb", "reverb { { 1 boxroom } }");
    world.FinishSoundLevelLoad("maps/mp/boxroom.map");
    EXPECT_NE(TestCommon().printed.find("sound: found efxs/boxroom.efx\n"), std::string::npos) << TestCommon().printed;
    EXPECT_TRUE(world.efxLoaded);
    EXPECT_STREQ(world.FindReverbEffect(0), "boxroom");
    EXPECT_EQ(world.ReverbAreaCount(), 10);

    // Starting another level load must drop the previous map's effects, otherwise the failed
    // search below would leave boxroom in place.
    world.StartSoundLevelLoad(0);
    EXPECT_FALSE(world.efxLoaded);
    EXPECT_EQ(world.FindReverbEffect(0), nullptr);
    TestCommon().Clear();
    world.FinishSoundLevelLoad("maps/mp/other.map");
    EXPECT_NE(TestCommon().printed.find("sound: missing efxs/other.efx and efxs/default.efx\n"), std::string::npos);
    EXPECT_FALSE(world.efxLoaded);
}

TEST_F(SoundReverbTest, ABuildRunLoadsTheMapsListedSounds) {
    // The recorder is a local, so the global pointer must be put back before the test returns. The
    // checks in between are EXPECTs, which don't leave the function early.
    hxMediaDeclManager decls;
    hxDeclManager* saved = declManager;
    declManager = &decls;
    TestCVars().Set("com_makingBuild", "2");
    TestFileSystem().Put("precache/sound/boxroom.lst", "boxroom/tone440\nweapons/fire\n");
    world.FinishSoundLevelLoad("maps/mp/boxroom.map");
    EXPECT_TRUE(decls.Found("sound boxroom/tone440"));
    EXPECT_TRUE(decls.Found("sound weapons/fire"));
    declManager = saved;
}

TEST_F(SoundReverbTest, ListenerAreaAndNearestNeighboursTakeTheSlots) {
    areas.AddPortal(0, 7, PortalAt(hxVec3(20, 0, 0)));   // squared distance 400
    areas.AddPortal(0, 5, PortalAt(hxVec3(10, 0, 0)));   // 100
    world.listenerArea = 0;
    world.listenerPos = hxVec3(0, 0, 0);
    hxSoundSystemLocal::hxReverbCandidate c[4];
    world.ReverbCandidates(c);
    EXPECT_EQ(c[0].area, 0);
    // Area 7 was added first and takes entry 1, although area 5's portal is nearer, so the entries
    // are not in ascending distance.
    EXPECT_EQ(c[1].area, 7);
    EXPECT_FLOAT_EQ(c[1].distance, 400.0f);
    EXPECT_EQ(c[2].area, 5);
    EXPECT_EQ(c[3].area, -1);
    for (int k = 0; k < 4; ++k) {
        world.slotUsable[k] = true;
        world.slotArea[k] = -1;
    }
    int slots[4];
    world.AssignReverbSlots(c, slots);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 1);
    EXPECT_EQ(slots[2], 2);
    EXPECT_EQ(slots[3], -1);
    EXPECT_EQ(world.primarySlot, 0);
    EXPECT_EQ(world.SlotForArea(5), 2);

    // Moving into area 5: it keeps its slot, and becomes primary.
    world.listenerArea = 5;
    hxSoundSystemLocal::hxReverbCandidate moved[4];
    moved[0].area = 5;
    moved[1].area = 0;
    world.AssignReverbSlots(moved, slots);
    // The result is indexed by candidate, not by slot: candidate 0 is area 5, which already held
    // slot 2, and candidate 1 is area 0, still in slot 0. The primary slot follows candidate 0.
    EXPECT_EQ(slots[0], 2);
    EXPECT_EQ(slots[1], 0);
    EXPECT_EQ(world.primarySlot, 2);
}

}  // namespace
