// The tactical sensor and its searches over compiled navigation files whose features the tests
// place: the near and look features, reservation and save, the flags every search refuses, the
// tether-facing score, the flood's area and feature cut-offs and its report line.
#include "baselib/containers/CmdArgs.h"
#include "framework/files/File.h"
#include "matchmod/game/GameCommands.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Load hands this one number both to the text it generates and to Init, so the two agree.
constexpr unsigned CRC = 6161;
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// A feature record; nx and ny are the encoded normal bytes (127 is 0, 254 is 1).
hxAASFeature Feature(int x, int y, int flags, int nx = 127, int ny = 254) {
    // Positions are stored as whole signed 16-bit units, so x and y must fit -32768 to 32767; the
    // largest one placed here is 64 * 19 + 32 = 1248. With the default bytes the normal points
    // along +y.
    hxAASFeature f;
    f.x = static_cast<int16_t>(x);
    f.y = static_cast<int16_t>(y);
    f.z = 0;
    f.flags = static_cast<uint16_t>(flags);
    f.bytes[0] = static_cast<uint8_t>(nx);
    f.bytes[1] = static_cast<uint8_t>(ny);
    f.bytes[2] = 64;
    return f;
}

// The map's keys are area numbers counted from 1 in the order of the cells, so key 1 is the first
// cell and key 1600 the last of 1600.
std::string WithFeatures(const std::vector<hxAASBoxCell>& cells, const std::map<int, std::vector<hxAASFeature>>& placed) {
    return AASCompileTextWithFeatures(cells, CRC, placed);
}

// A test calls Load first and AI after it, because AI copies the raw pointer of the file that is
// loaded at that moment. It then drives the sensor through Update or a search and compares the
// features it returns by address with those of the file.
class AASTacticalTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        // A fixed clock lets tests name exact times: the look time of 5000 and the "[      5000]"
        // in the report line both come from here.
        gameLocal.gameTime = 5000;
        // The manager is a global pointer, so the previous one is kept here and TearDown puts it
        // back.
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
    }
    void TearDown() override {
        ai_showTacticalFeatures.SetInteger(0);
        ai_debugTactical.SetInteger(0);
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        // The navigation file goes after the entities, because each AI made here holds a plain
        // pointer into it while this fixture owns it.
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    // It returns void because the ASSERT macros need that. Loading again destroys the previous
    // file, so owners made for that one have to be deleted first, as the flood test does.
    void Load(const std::vector<hxAASBoxCell>& cells, const std::map<int, std::vector<hxAASFeature>>& placed) {
        TestFileSystem().Put("maps/mp/tactical.aas48", WithFeatures(cells, placed));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/tactical.aas48", CRC));
        // A feature placed under a key that reached no area would otherwise show up only later, as
        // a search that finds nothing.
        ASSERT_GT(aas->AreaFile()->FeatureCount(), 0);
    }
    // The arena with the features in room A (area 1).
    void LoadRoomA(const std::vector<hxAASFeature>& features) { Load(AASArenaCells(), {{1, features}}); }
    // This is the record inside the loaded file, not a copy. Tests can therefore compare addresses
    // with what the sensor returns, and the flood test can rewrite normals in place.
    hxAASFeature* FeatureAt(int index) { return &aas->AreaFile()->FeatureAt(index); }
    // Builds an owner by hand instead of running its full set-up: a clip box, a place, health
    // above zero, the fixture's file and a sensor of its own. The owner holds the sensor through a
    // smart pointer, but the file stays the fixture's.
    hxAI* AI(const hxVec3& origin) {
        hxAI* ai = Spawn<hxAI>();
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        ai->aas = aas.get();
        ai->aasSensor.reset(wzAASTacticalSensor::Create(ai));
        return ai;
    }
    // The cast reaches figures that tests read from the local class, such as the look time, the
    // keep count and the name of the last search.
    static wzAASTacticalSensorLocal& Sensor(hxAI* ai) { return static_cast<wzAASTacticalSensorLocal&>(*ai->aasSensor); }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

// Taking and keeping use different limits at the same distance, so an owner standing on the edge
// does not flip between a feature and none. From x = -300 the first feature is 112 away and not
// taken; from -299 it is 111 away and taken.
TEST_F(AASTacticalTest, TheNearFeatureIsTakenBelow112AndKeptAtIt) {
    LoadRoomA({Feature(-188, 0, FEATURE_LEFT), Feature(-187, 0, FEATURE_LEFT)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->NearFeature(), nullptr) << "112 away is not near";
    ai->physics->PlaceOrigin(hxVec3(-299, 0, 0));
    ai->aasSensor->Update();
    // From -299 the second feature, at -187, is exactly 112 away, so the first is the one that
    // qualifies.
    hxAASFeature* first = FeatureAt(0);
    EXPECT_EQ(ai->aasSensor->NearFeature(), first);
    // Back at 112 from it (and 113 from the other): the current one stays.
    ai->physics->PlaceOrigin(hxVec3(-300, 0, 0));
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->NearFeature(), first);
    ai->physics->PlaceOrigin(hxVec3(-301, 0, 0));
    ai->aasSensor->Update();
    // At -301 the distances are 113 and 114, past the limit for keeping as well as for taking.
    EXPECT_EQ(ai->aasSensor->NearFeature(), nullptr);
}

TEST_F(AASTacticalTest, AnAreaSwitchedBackOnIsSeenByAnOwnerStandingStill) {
    Load(AASArenaCells(), {{2, {Feature(0, 40, FEATURE_LEFT)}}});
    hxAI* ai = AI(hxVec3(0, 0, 0));
    const hxBounds door(hxVec3(-8, -8, 8), hxVec3(8, 8, 16));
    // Passing true switches the area off and false switches it on again. The small box lies inside
    // the doorway, which is area 2, where the feature is placed.
    ASSERT_TRUE(aas->SetAreaStateInBounds(door, AREACONTENTS_CLUSTERPORTAL, true));
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->NearFeature(), nullptr) << "the door is off: the owner stands in no area";
    ASSERT_TRUE(aas->SetAreaStateInBounds(door, AREACONTENTS_CLUSTERPORTAL, false));
    // The owner has not moved since the last update, so a sensor that reused its result for an
    // unchanged origin would still report no feature. The feature is 40 units away, well under
    // 112.
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->NearFeature(), FeatureAt(0));
}

TEST_F(AASTacticalTest, ALookFeatureIsACornerJustPassedAndIsNotRetakenWithin3000Ms) {
    // Normals toward +y; moving along +x the motion's left is +y, so a right lean is open.
    LoadRoomA({Feature(-316, 0, FEATURE_RIGHT), Feature(-350, 0, FEATURE_RIGHT), Feature(-150, 0, FEATURE_RIGHT),
               Feature(-250, 0, FEATURE_LEFT)});
    // At -300 the distances to the four features are 16, 50, 150 and 50, so the first is the near
    // one.
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    ai->physics->AssignLinearVelocity(hxVec3(100, 0, 0));
    ai->move.fl.moving = true;
    ai->aasSensor->Update();
    ASSERT_EQ(ai->aasSensor->NearFeature(), FeatureAt(0));
    EXPECT_EQ(ai->aasSensor->LookFeature(), nullptr) << "16 units away is too close to look back at";

    ai->physics->PlaceOrigin(hxVec3(-299, 0, 0));   // 17 from the first
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->LookFeature(), FeatureAt(0));
    EXPECT_EQ(Sensor(ai).LookTime(), 5000);
    // The distance up to which the look feature is held is checked as a range, not as one value.
    EXPECT_GE(Sensor(ai).LookKeepDistance(), 48.0f);
    EXPECT_LE(Sensor(ai).LookKeepDistance(), 80.0f);

    // Far on, by the third: the first is dropped, the third is ahead, not behind.
    ai->physics->PlaceOrigin(hxVec3(-200, 0, 0));
    // The first feature is now 116 units behind, beyond the largest keep distance of 80, so it is
    // dropped whatever value was drawn.
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->LookFeature(), nullptr);
    ai->physics->PlaceOrigin(hxVec3(-120, 0, 0));   // the third 30 behind
    // The wait counts from the last taking, at 5000. At 8000 exactly 3000 ms have passed, which is
    // not enough; at 8001 it is.
    gameLocal.gameTime = 8000;
    ai->aasSensor->Update();
    ASSERT_EQ(ai->aasSensor->NearFeature(), FeatureAt(2));
    EXPECT_EQ(ai->aasSensor->LookFeature(), nullptr) << "3000 ms have not passed";
    gameLocal.gameTime = 8001;
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->LookFeature(), FeatureAt(2));

    // A left-only corner on the motion's left is closed toward it.
    ai->physics->PlaceOrigin(hxVec3(-230, 0, 0));
    gameLocal.gameTime = 20000;
    ai->aasSensor->Update();
    // At -230 the fourth feature is 20 behind and the third 80 ahead. Distance and time would both
    // allow the fourth, so its side is what rules it out.
    ASSERT_EQ(ai->aasSensor->NearFeature(), FeatureAt(3));
    EXPECT_NE(ai->aasSensor->LookFeature(), FeatureAt(3));
}

TEST_F(AASTacticalTest, AStillOwnerLosesItsLookFeatureUnlessItIsAMovingAI) {
    LoadRoomA({Feature(-350, 0, FEATURE_RIGHT)});
    struct Case {
        bool moving;
        bool kept;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        hxAI* ai = AI(hxVec3(-300, 0, 0));
        ai->physics->AssignLinearVelocity(hxVec3(100, 0, 0));
        // Moves the clock on by more than the 3000 ms wait before each case.
        gameLocal.gameTime += 5000;
        ai->aasSensor->Update();
        ASSERT_EQ(ai->aasSensor->LookFeature(), FeatureAt(0));
        // The feature is first taken at speed, then the velocity drops to zero. From there the
        // move's moving flag alone decides whether it is held.
        ai->physics->AssignLinearVelocity(hxVec3(0, 0, 0));
        ai->move.fl.moving = c.moving;
        ai->aasSensor->Update();
        EXPECT_EQ(ai->aasSensor->LookFeature() != nullptr, c.kept) << c.moving;
        delete ai;
    }
}

TEST_F(AASTacticalTest, ATeammateAtTheCornerKeepsItFromBeingTaken) {
    LoadRoomA({Feature(-350, 0, FEATURE_RIGHT)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    hxAI* mate = AI(hxVec3(-350, -100, 0));   // looking along the normal at the corner
    ai->team = mate->team = 0;
    // Both owners are entered in the registry's team list as well as given the same team number.
    aiRegistry.AddToTeam(ai);
    aiRegistry.AddToTeam(mate);
    ai->physics->AssignLinearVelocity(hxVec3(100, 0, 0));
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->LookFeature(), nullptr);
    // Nothing but the mate's health changes between the two updates, so a dead teammate no longer
    // holds the corner.
    mate->health = 0;
    ai->aasSensor->Update();
    EXPECT_EQ(ai->aasSensor->LookFeature(), FeatureAt(0));
}

TEST_F(AASTacticalTest, ReleasingKeepsTheOldOriginAndARestoreDropsReservationAndFound) {
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT), Feature(-200, 50, FEATURE_RIGHT)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    ai->aasSensor->SearchCover();
    ASSERT_EQ(ai->aasSensor->NumFeatures(), 2);
    ai->aasSensor->Reserve(FeatureAt(1));
    EXPECT_TRUE(ai->aasSensor->HasReserved());
    // Reserving null clears the feature but leaves the origin, so ReservedOrigin still answers
    // with the place last reserved, (-200, 50, 0).
    ai->aasSensor->Reserve(nullptr);
    EXPECT_EQ(ai->aasSensor->ReservedFeature(), nullptr);
    EXPECT_EQ(ai->aasSensor->ReservedOrigin(), hxVec3(-200, 50, 0));
    // Reserved again so that the saved sensor has both a reservation and a found list. Otherwise
    // the empty results after the restore would prove nothing.
    ai->aasSensor->Reserve(FeatureAt(0));

    hxFile_Memory out;
    std::vector<uint8_t> bytes;
    {
        hxSaveGame save(&out);
        ai->aasSensor->Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
        bytes.assign(data, data + out.Length());
    }
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&in);
    // The restore goes into the same sensor, which still holds a reservation and two found
    // features, so it has to clear them and not just leave them unset.
    ai->aasSensor->Restore(&restore);
    EXPECT_EQ(ai->aasSensor->ReservedFeature(), nullptr);
    EXPECT_EQ(ai->aasSensor->NumFeatures(), 0);
    EXPECT_STREQ(Sensor(ai).SearchName().Text(), "Cover");
    EXPECT_EQ(Sensor(ai).KeepCount(), 20);
    // 0xC0 is 0x40 | 0x80, the two flags every search refuses.
    EXPECT_EQ(Sensor(ai).NoneFlags(), 0xC0);
    EXPECT_EQ(in.Tell(), in.Length()) << "the restore reads what the save wrote";
    // The set-up came back: the feature beside the owner still passes.
    EXPECT_TRUE(ai->aasSensor->RevalidateFeature(FeatureAt(0)));
}

// The owner keeps its reservation apart from the sensor's record, as the feature's number in the
// navigation file: it comes back as the same feature, and a number the file lacks is refused.
TEST_F(AASTacticalTest, AReservationGoesBackByItsFeatureNumber) {
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT), Feature(-200, 50, FEATURE_RIGHT)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    // -1 stands for no reservation.
    EXPECT_EQ(ai->aasSensor->ReservedNumber(), -1);
    ai->aasSensor->Reserve(FeatureAt(1));
    ASSERT_EQ(ai->aasSensor->ReservedNumber(), 1);
    const hxVec3 origin = ai->aasSensor->ReservedOrigin();
    // Clearing first means that what is read back below can come only from RestoreReservation.
    ai->aasSensor->Clear();
    ASSERT_TRUE(ai->aasSensor->RestoreReservation(1, origin));
    EXPECT_EQ(ai->aasSensor->ReservedFeature(), FeatureAt(1));
    EXPECT_EQ(ai->aasSensor->ReservedOrigin(), origin);
    // -1 is a valid number to restore: the call succeeds, leaves nothing reserved and still takes
    // over the origin it is given.
    EXPECT_TRUE(ai->aasSensor->RestoreReservation(-1, hxVec3(1, 2, 3)));
    EXPECT_EQ(ai->aasSensor->ReservedFeature(), nullptr);
    EXPECT_EQ(ai->aasSensor->ReservedOrigin(), hxVec3(1, 2, 3)) << "the released origin stays";
    // The file has features 0 and 1, so 2 is the first number past the end, and -2 is negative
    // without being the -1 for none. A refused number leaves nothing reserved.
    for (const int32_t bad : {2, 1000, -2}) {
        EXPECT_FALSE(ai->aasSensor->RestoreReservation(bad, origin)) << bad;
        EXPECT_EQ(ai->aasSensor->ReservedFeature(), nullptr) << bad;
    }
    // Without a navigation file yet the number waits, and is taken once the owner has one.
    hxAAS* file = ai->aas;
    ai->aas = nullptr;
    // With no file to check the number against, the call accepts it and ReservedNumber reports it
    // as it was given.
    ASSERT_TRUE(ai->aasSensor->RestoreReservation(0, origin));
    EXPECT_EQ(ai->aasSensor->ReservedNumber(), 0);
    ai->aas = file;
    // No update runs in between: asking for the feature is enough to turn the waiting number into
    // a pointer once the file is there.
    EXPECT_EQ(ai->aasSensor->ReservedFeature(), FeatureAt(0));
}

TEST_F(AASTacticalTest, EverySearchRefusesFlags40And80AndHideRefusesOver) {
    // Features 0, 3 and 5 carry a lean or over flag and neither refused bit. Number 4 has just
    // 0x01 and is never found, so a feature needs more than the absence of the refused flags.
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT), Feature(-250, 40, FEATURE_LEFT | 0x40),
               Feature(-250, 80, FEATURE_RIGHT | 0x80), Feature(-250, -40, FEATURE_OVER), Feature(-250, -80, 0x01),
               Feature(-250, 120, FEATURE_OVER | FEATURE_LEFT)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    struct Case {
        const char* name;
        std::vector<int> found;   // feature numbers, in any order
    } cases[] = {{"Cover", {0, 3, 5}}, {"Radius", {0, 3, 5}}, {"Hide", {}}};
    for (const Case& c : cases) {
        const std::string name = c.name;
        if (name == "Cover") ai->aasSensor->SearchCover();
        if (name == "Radius") ai->aasSensor->SearchRadius(hxVec3(0, 0, 0), 0.0f, 1.0f);
        if (name == "Hide") ai->aasSensor->SearchHide(nullptr);
        std::vector<int> found;
        for (int i = 0; i < ai->aasSensor->NumFeatures(); i++) {
            // The sensor returns pointers into the file's feature array, so subtracting the first
            // record's address gives the feature's number.
            found.push_back(static_cast<int>(ai->aasSensor->FeatureAt(i) - FeatureAt(0)));
        }
        // Searches return their features by score, which is not the point here, so the numbers are
        // sorted before comparing.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_STREQ(Sensor(ai).SearchName().Text(), c.name);
    }
    // Hide keeps 0.4 to 2 units of distance: from afar the lean feature passes, the over ones never.
    ai->physics->PlaceOrigin(hxVec3(-500, 200, 0));
    ai->aasSensor->SearchHide(nullptr);
    ASSERT_EQ(ai->aasSensor->NumFeatures(), 0) << "under 0.4 units";
    ai->physics->PlaceOrigin(hxVec3(450, 0, 0));   // room B, a route through the door
    ai->aasSensor->SearchHide(nullptr);
    for (int i = 0; i < ai->aasSensor->NumFeatures(); i++) {
        EXPECT_EQ(ai->aasSensor->FeatureAt(i)->flags & FEATURE_OVER, 0);
    }
}

TEST_F(AASTacticalTest, ATetheredCoverScoresByTheTetherFacingAndRefusesPast60Degrees) {
    // x bytes: 254 is dot 1, 222 is 0.748, 191 is 0.504, 190 is 0.496 (just past 60 degrees).
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT, 254, 127), Feature(-250, 40, FEATURE_LEFT, 222, 127),
               Feature(-250, 80, FEATURE_LEFT, 191, 127), Feature(-250, 120, FEATURE_LEFT, 190, 127)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    gameLocal.spawnArgs.Set("name", "leash");
    // The tether is the source of the facing that scores the features. Its radius of 1000 takes in
    // all four of them, so distance refuses none at first.
    auto* leash = Spawn<wzAITetherRadius>({{"radius", "1000"}, {"origin", "-300 0 0"}});
    ai->tether.Set(leash);
    ai->aasSensor->SearchCover();
    ASSERT_EQ(ai->aasSensor->NumFeatures(), 3);
    // The score is 255 * (dot - 0.5) / 0.5, cut to a whole number. Byte 222 gives dot 95 / 127 =
    // 0.748 and 126.49, so 126; byte 191 gives 64 / 127 = 0.504 and 2.007, so 2. Byte 190 would be
    // negative, and that feature is refused.
    const int expected[3] = {255, 126, 2};
    for (int i = 0; i < 3; i++) {
        const hxAASFeature* f = ai->aasSensor->FeatureAt(i);
        EXPECT_EQ(f, FeatureAt(i)) << "best first";
        const float dot = FeatureNormal(*f).x;
        EXPECT_EQ(f->bytes[FEATURE_BYTE_SCORE], static_cast<int>(255.0f * (dot - 0.5f) / 0.5f));
        EXPECT_EQ(f->bytes[FEATURE_BYTE_SCORE], expected[i]);
    }
    // Outside the tether the best one is refused.
    leash->radiusSquared = 40.0f * 40.0f;
    ai->aasSensor->SearchCover();
    EXPECT_EQ(ai->aasSensor->NumFeatures(), 0);
}

TEST_F(AASTacticalTest, TheFloodStopsAt450AreasAnd100FeaturesKeepingTheBest20) {
    // 40 by 40 cells of 16 units: 1600 areas, all within the path cost of 650.
    std::vector<hxAASBoxCell> cells;
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 40; x++) {
            hxAASBoxCell c;
            c.box = hxBounds(hxVec3(16.0f * x, 16.0f * y, 0), hxVec3(16.0f * (x + 1), 16.0f * (y + 1), 128));
            cells.push_back(c);
        }
    }
    // Area 1600 is the last cell, in the far corner. Its feature is about 441 units from the owner
    // in the middle, within the path cost, so the limit on areas is what keeps it out.
    Load(cells, {{1600, {Feature(632, 632, FEATURE_LEFT)}}});
    hxAI* ai = AI(hxVec3(320, 320, 0));
    ai->aasSensor->SearchRadius(hxVec3(0, 0, 0), 0.0f, 100.0f);
    EXPECT_EQ(wzAASTacticalSensorLocal::LastExpandedAreas(), 450);
    EXPECT_EQ(ai->aasSensor->NumFeatures(), 0) << "the far corner lies past the 450th area";
    // The owner goes before the file it points into, and both go before the second Load.
    delete ai;
    aas.reset();

    // One feature per area of a 20 by 20 grid; normals vary so the scores do.
    std::map<int, std::vector<hxAASFeature>> placed;
    for (int area = 1; area <= 400; area++) {
        // Area numbers start at 1 and run along x first: area 1 is cell (0, 0) and area 21 is cell
        // (0, 1), whose feature lies at (32, 96).
        const int cx = (area - 1) % 20, cy = (area - 1) / 20;
        placed[area] = {Feature(64 * cx + 32, 64 * cy + 32, FEATURE_LEFT, 127 + area % 120, 127)};
    }
    Load(AASGridCells(20, 20), placed);
    ai = AI(hxVec3(640, 640, 0));
    // Scored by the facing of a tether toward +x: feature normals' x.
    gameLocal.spawnArgs.Set("name", "leash");
    auto* leash = Spawn<wzAITetherRadius>({{"radius", "5000"}, {"origin", "640 640 0"}});
    ai->tether.Set(leash);
    // Wide enough that the tether turns no feature of this 1280-unit grid away by distance.
    leash->radiusSquared = 1e9f;
    for (int area = 1; area <= 400; area++) {
        // Bytes 191 to 250 keep each normal within 60 degrees of +x, so no feature is refused and
        // scores run from 2 to 238. That makes the flood count one feature per area and end at 100
        // areas.
        FeatureAt(area - 1)->bytes[0] = static_cast<uint8_t>(191 + area % 60);
    }
    ai->aasSensor->SearchCover();
    EXPECT_EQ(wzAASTacticalSensorLocal::LastExpandedAreas(), 100) << "the 100th feature ends the flood";
    ASSERT_EQ(ai->aasSensor->NumFeatures(), 20);
    for (int i = 1; i < 20; i++) {
        EXPECT_GE(ai->aasSensor->FeatureAt(i - 1)->bytes[FEATURE_BYTE_SCORE],
                  ai->aasSensor->FeatureAt(i)->bytes[FEATURE_BYTE_SCORE]);
    }
    // Features of areas past the path cost of 650 were never reached.
    for (int i = 0; i < 20; i++) {
        EXPECT_LT((FeatureOrigin(*ai->aasSensor->FeatureAt(i)) - hxVec3(640, 640, 0)).Length(), 650.0f);
    }
}

TEST_F(AASTacticalTest, ThirdShowLevelReportsEachSearch) {
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    ai->name = "grunt_1";
    // Drops what loading printed, so the comparisons below see the searches' output alone.
    TestCommon().printed.clear();
    ai->aasSensor->SearchCover();
    EXPECT_EQ(TestCommon().printed, "");
    ai_showTacticalFeatures.SetInteger(3);
    ai->aasSensor->SearchFlank();
    // The time is padded to ten characters, and a search that finds nothing is reported too.
    EXPECT_EQ(TestCommon().printed, "[      5000] SearchFlank Found 0 Features For grunt_1\n");
}

// The found list, with its indexes, belongs to the first show level alone; the reserved feature
// is drawn at every level, once, and the list does not draw it a second time.
TEST_F(AASTacticalTest, FoundFeaturesAreDrawnAtTheFirstShowLevelOnlyAndTheReservedOneOnce) {
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT), Feature(-200, 50, FEATURE_RIGHT)});
    // From -400 the features are 150 and about 206 units away, so neither becomes the near feature
    // and adds drawing of its own to the counts.
    hxAI* ai = AI(hxVec3(-400, 0, 0));
    ai->aasSensor->SearchCover();
    ASSERT_EQ(ai->aasSensor->NumFeatures(), 2);
    ai->aasSensor->Reserve(FeatureAt(1));
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    ai_debugTactical.SetInteger(1);
    struct Case {
        int show;
        int texts;   // the search name, then an index and a score for each found feature
        int arrows;  // the four references at the first level, and the one to the reserved feature
    };
    // At level 1 the five texts are the search name plus two for each of the two found features,
    // and the five arrows are the four references plus the reserved one.
    for (const Case c : {Case{0, 0, 1}, Case{1, 5, 5}}) {
        world.calls.clear();
        ai_showTacticalFeatures.SetInteger(c.show);
        ai->aasSensor->Update();
        ASSERT_EQ(ai->aasSensor->NearFeature(), nullptr);
        int texts = 0, arrows = 0, reservedRises = 0;
        for (const std::string& call : world.calls) {
            if (call.rfind("text ", 0) == 0) texts++;
            if (call.rfind("arrow ", 0) == 0) arrows++;
            // The line from the reserved feature's foot straight up.
            if (call.rfind("line ", 0) == 0 && call.find("| -200 50 1 | -200 50 ") != std::string::npos) reservedRises++;
        }
        EXPECT_EQ(texts, c.texts) << "show level " << c.show;
        EXPECT_EQ(arrows, c.arrows) << "show level " << c.show;
        EXPECT_EQ(reservedRises, 1) << "show level " << c.show;
    }
    // The recorder is a local object, so the game must stop pointing at it before the test ends.
    gameLocal.renderWorld = savedWorld;
}

TEST_F(AASTacticalTest, WithoutFeaturesASearchKeepsTheLastList) {
    Load(AASArenaCells(), {{1, {Feature(-250, 0, FEATURE_LEFT)}}});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    ai->aasSensor->SearchCover();
    ASSERT_EQ(ai->aasSensor->NumFeatures(), 1);
    ai->aas = nullptr;
    // Without a file the search still records its name but leaves the found list as the previous
    // search made it. A caller therefore cannot tell from the count alone that nothing was
    // searched.
    ai->aasSensor->SearchAdvance();
    EXPECT_EQ(ai->aasSensor->NumFeatures(), 1);
    EXPECT_STREQ(Sensor(ai).SearchName().Text(), "Advance");
}

// ---- Goal moves over the sensor ---------------------------------------------------------------------------

TEST_F(AASTacticalTest, ACoverMoveReservesTheBestFeatureWithRange2ForEveryPlainKind) {
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT), Feature(-450, 100, FEATURE_RIGHT)});
    const int kinds[] = {AITACTICAL_COVER, AITACTICAL_RANGED, AITACTICAL_TURRET};
    for (int kind : kinds) {
        // A new owner for each kind, so no move or reservation carries over from the one before.
        hxAI* ai = AI(hxVec3(-300, 0, 0));
        ASSERT_TRUE(ai->MoveToCover(0.0f, 0.0f, kind)) << kind;
        EXPECT_STREQ(Sensor(ai).SearchName().Text(), "Cover") << kind;
        EXPECT_EQ(ai->move.command, MOVE_TO_COVER);
        EXPECT_EQ(ai->move.status, MOVE_STATUS_MOVING);
        EXPECT_FLOAT_EQ(ai->move.range, 2.0f);
        EXPECT_TRUE(ai->move.fl.moving);
        EXPECT_FALSE(ai->move.fl.done);
        // The list is ordered best first, so entry 0 is the one the move reserves and heads for.
        EXPECT_EQ(ai->aasSensor->ReservedFeature(), ai->aasSensor->FeatureAt(0));
        EXPECT_EQ(ai->move.moveDest.x, ai->aasSensor->ReservedOrigin().x);
        EXPECT_EQ(ai->move.moveDest.y, ai->aasSensor->ReservedOrigin().y);
        EXPECT_EQ(ai->combat.coverValidTime, gameLocal.gameTime);
        delete ai;
    }
    const struct {
        int kind;
        const char* search;
    } named[] = {{AITACTICAL_COVER_FLANK, "Flank"},     {AITACTICAL_COVER_ADVANCE, "Advance"},
                 {AITACTICAL_COVER_RETREAT, "Retreat"}, {AITACTICAL_COVER_AMBUSH, "Ambush"},
                 {AITACTICAL_HIDE, "Hide"}};
    for (const auto& c : named) {
        hxAI* ai = AI(hxVec3(-300, 0, 0));
        // The result is not checked, because some of these searches may find nothing here; the
        // recorded name shows which search the kind chose.
        ai->MoveToCover(0.0f, 0.0f, c.kind);
        EXPECT_STREQ(Sensor(ai).SearchName().Text(), c.search);
        delete ai;
    }
}

TEST_F(AASTacticalTest, ACoverMoveFindingNothingLeavesTheMoveAlone) {
    LoadRoomA({Feature(-250, 0, 0x01)});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    // A command set beforehand shows that a failed cover move leaves the current one running.
    ai->move.command = MOVE_WANDER;
    EXPECT_FALSE(ai->MoveToCover(0.0f, 0.0f, AITACTICAL_COVER));
    EXPECT_EQ(ai->move.command, MOVE_WANDER);
    ai->aas = nullptr;
    EXPECT_FALSE(ai->MoveToCover(0.0f, 0.0f, AITACTICAL_COVER));
}

TEST_F(AASTacticalTest, APositionMoveNeedsARouteAndReleasesTheReservation) {
    std::vector<hxAASBoxCell> cells = AASArenaCells();
    hxAASBoxCell island;
    // This cell touches none of the arena's cells, so it is an area a point can lie in but no
    // route leads to.
    island.box = hxBounds(hxVec3(1000, 1000, 0), hxVec3(1200, 1200, 128));
    cells.push_back(island);
    Load(cells, {{1, {Feature(-250, 0, FEATURE_LEFT)}}});
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    ASSERT_TRUE(ai->MoveToCover(0.0f, 0.0f, AITACTICAL_COVER));
    EXPECT_FALSE(ai->MoveToPosition(hxVec3(1100, 1100, 0), 0.0f)) << "the island has no route";
    // Failure is found before anything changes: the cover move and its reservation both stand.
    EXPECT_EQ(ai->move.command, MOVE_TO_COVER);
    EXPECT_TRUE(ai->aasSensor->HasReserved());
    EXPECT_FALSE(ai->MoveToPosition(hxVec3(-300, 0, -5000), 0.0f)) << "no area there";

    ASSERT_TRUE(ai->MoveToPosition(hxVec3(150, 100, 0), 0.0f));
    EXPECT_EQ(ai->move.command, MOVE_TO_POSITION);
    EXPECT_FLOAT_EQ(ai->move.range, 0.0f);
    EXPECT_GT(ai->move.toAreaNum, 0);
    // The reservation is given up once the new move is accepted, so the feature is not held for a
    // place the owner no longer heads for.
    EXPECT_FALSE(ai->aasSensor->HasReserved());
    // Already there: halted as done.
    ASSERT_TRUE(ai->MoveToPosition(hxVec3(-300, 0, 0), 0.0f));
    // Asking for the place where the owner already stands succeeds, but it ends the move instead
    // of starting one.
    EXPECT_EQ(ai->move.command, MOVE_NONE);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
}

TEST_F(AASTacticalTest, ExtractTacticalSearchesCoverAroundTheLocalPlayer) {
    LoadRoomA({Feature(-250, 0, FEATURE_LEFT), Feature(-250, 40, 0x80)});
    hxCmdFunction extract = nullptr;
    // The command is looked up by name in the game's table and called directly, without going
    // through the console.
    for (int i = 0; i < NumGameCommands(); i++) {
        if (std::string(GameCommandAt(i).name) == "extract_tactical") extract = GameCommandAt(i).function;
    }
    ASSERT_NE(extract, nullptr);
    hxCmdArgs args("extract_tactical", false);
    extract(args);   // no local player: nothing happens
    // Entity number 0 has to match the local client number set below, or GetLocalPlayer would not
    // return this player.
    gameLocal.spawnArgs.Set("spawn_entnum", "0");
    hxPlayer* player = Spawn<hxPlayer>();
    gameLocal.numClients = 1;
    gameLocal.localClientNum = 0;
    gameLocal.aasList.Append(aas.get());
    player->physics->PlaceOrigin(hxVec3(-300, 0, 1));
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    extract(args);
    const auto& sensor = static_cast<wzAASTacticalSensorLocal&>(*player->tacticalSensor);
    EXPECT_STREQ(sensor.SearchName().Text(), "Cover");
    // The second feature carries 0x80, which every search refuses, so one of the two is left.
    ASSERT_EQ(player->tacticalSensor->NumFeatures(), 1);
    EXPECT_EQ(player->tacticalSensor->FeatureAt(0), FeatureAt(0));
    // Clear, not DeleteAll: the list borrowed the file, and the fixture's unique_ptr still has to
    // free it. The client numbers are put back so that no local player is left behind.
    gameLocal.aasList.Clear();
    gameLocal.localClientNum = -1;
    gameLocal.numClients = 0;
}

}  // namespace

// ---- The search's results on a fixed grid --------------------------------------------------------

// The features a search kept, in its order, as "number:score" words.
std::string Chosen(const wzAASTacticalSensor& sensor, const hxAASFeature* first) {
    std::string out;
    for (int i = 0; i < sensor.NumFeatures(); i++) {
        const hxAASFeature* f = sensor.FeatureAt(i);
        // The list is not sorted here, so a change in the order of the features fails the
        // comparison just as a changed score does.
        out += (i != 0 ? " " : "") + std::to_string(f - first) + ":" + std::to_string(f->bytes[FEATURE_BYTE_SCORE]);
    }
    return out;
}

// A 32 by 32 grid of 24-unit cells with a feature in every fifth area, normals and sides varying:
// the chosen features and scores of cover and hide searches, with and without an enemy, from a
// still searcher twice and after a step, are fixed. The flood and the walk-path test may get
// faster; these lists must not change.
TEST_F(AASTacticalTest, SearchesOnAFixedGridChooseTheSameFeatures) {
    std::vector<hxAASBoxCell> cells;
    std::map<int, std::vector<hxAASFeature>> placed;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            hxAASBoxCell c;
            c.box = hxBounds(hxVec3(24.0f * x, 24.0f * y, 0), hxVec3(24.0f * (x + 1), 24.0f * (y + 1), 128));
            cells.push_back(c);
            const int area = static_cast<int>(cells.size());
            // Feature n belongs to area 5 * (n + 1). Feature 98, the best in the first case, is in
            // area 495, which is cell (14, 15) with its centre at (348, 372), about 32 units from
            // the searcher.
            if (area % 5 != 0) continue;
            const int flags = area % 3 == 0 ? FEATURE_LEFT : area % 3 == 1 ? FEATURE_RIGHT : FEATURE_LEFT | FEATURE_RIGHT;
            // The remainder by 255 gives bytes from 0 to 254, the range of the normal encoding,
            // and repeatable values that look scattered.
            placed[area] = {Feature(24 * x + 12, 24 * y + 12, flags, (area * 37) % 255, (area * 91) % 255)};
        }
    }
    Load(cells, placed);
    hxAI* ai = AI(hxVec3(379, 381, 1));
    gameLocal.spawnArgs.Set("name", "foe");
    hxAI* foe = AI(hxVec3(700, 500, 1));
    const struct {
        const char* name;
        bool enemy;
        hxVec3 from;
        const char* chosen;
    } cases[] = {
        {"cover", false, hxVec3(379, 381, 1),
         "98:242 92:240 111:239 105:237 79:223 85:223 104:223 117:222 86:221 124:220 99:219 118:219 91:212 73:210 130:209 112:208 72:203 123:202 110:202 66:202"},
        {"cover again", false, hxVec3(379, 381, 1),
         "98:242 92:240 111:239 105:237 79:223 85:223 104:223 117:222 86:221 124:220 99:219 118:219 91:212 73:210 130:209 112:208 72:203 123:202 110:202 66:202"},
        {"cover with enemy", true, hxVec3(379, 381, 1), "112:218 123:192 98:189 156:188 65:181 55:154 138:149 163:133"},
        {"cover after a step", true, hxVec3(390, 375, 1), "112:220 123:188 98:186 156:186 65:180 55:158 138:150 163:132"},
        {"hide", true, hxVec3(390, 375, 1), ""},
    };
    // The cases share one owner and run in order. Once set, the enemy is never cleared, so cases
    // without one have to come before those with one.
    for (const auto& c : cases) {
        ai->physics->PlaceOrigin(c.from);
        if (c.enemy) {
            ai->enemy.ent.Set(foe);
            ai->enemy.lastKnownPosition = foe->physics->OriginOf(0);
        }
        if (std::string(c.name) == "hide") {
            ai->aasSensor->SearchHide(foe);
        } else {
            ai->aasSensor->SearchCover();
        }
        EXPECT_EQ(Chosen(*ai->aasSensor, FeatureAt(0)), c.chosen) << c.name;
    }
    delete foe;
    delete ai;
}
