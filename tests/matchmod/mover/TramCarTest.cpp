// The tram car's tracks and speed: track letters, the ideal track from the keys and from
// "setIdealTrack", the frustum ahead and what it slows to, the next path at a junction, the
// backward list, and the save record's lists in order.
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/TramCar.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <string>

namespace {

// Builds small track layouts and checks which track and speed a tram chooses on them. Line writes
// the text of a straight three-knot curve, which Path turns into a spline path; the letter in the
// path's name, as in "track_a_01", says which track it belongs to. Tracks supplies the world
// entity holding the track count and has to run before Tram, since the ideal track is settled by
// the time the tram is spawned. Tests then call CheckTramsAhead or OnPathEnd directly, without
// frames. A "distAway" key on another mover is the sign that the tram's frustum saw it.
std::string Line(float x0, float y0, float x1, float y1) {
    std::string text = "3 (";
    for (int i = 0; i < 3; i++) {
        const float f = float(i) / 2.0f;
        text += " ( " + std::to_string(x0 + (x1 - x0) * f) + " " + std::to_string(y0 + (y1 - y0) * f) + " 0 )";
    }
    return text + " )";
}

class TramCarTest : public MoverFixture {
protected:
    void SetUp() override {
        MoverFixture::SetUp();
        TestFileSystem().Put("scripts/defs.script", "");
        gameLocal.program.BeginCompile();
        hxThread::Restart();
    }
    void TearDown() override {
        // The world entity is one of the fixture's own, so the global pointer is dropped before
        // the base teardown.
        gameLocal.world = nullptr;
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        MoverFixture::TearDown();
        TestFileSystem().Clear();
    }
    void Tracks(const char* count) {
        // The count is passed as text, like other spawn keys. A test that never calls this has no
        // world entity, and its tram counts one track.
        world = Make<hxStaticEntity>({{"name", "worldkeys"}, {"numTramCarTracks", count}});
        gameLocal.world = world;
    }
    hxSplinePath* Path(const char* name, float x0, float y0, float x1, float y1, const char* target = nullptr) {
        const std::string curve = Line(x0, y0, x1, y1);
        // Set only when given, so a path without a target carries no such key. A further target is
        // added by the test through "target1" and ResolveTargets.
        if (target != nullptr) gameLocal.spawnArgs.Set("target", target);
        hxSplinePath* path =
            SpawnWith<hxSplinePath>({{"origin", "0 0 0"}, {"name", name}}, {{"curve_CatmullRomSpline", curve.c_str()}});
        return path;
    }
    wzTramCar* Tram(const char* name, const char* origin, KeyPairs extra = {}) {
        wzTramCar* tram =
            SpawnWith<wzTramCar>({{"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"name", name}}, extra);
        EXPECT_NE(tram, nullptr);
        return tram;
    }
    template <typename T = wzSplineMover>
    T* Other(const char* name, const char* origin) {
        return SpawnWith<T>({{"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"name", name}}, {});
    }
    hxEntity* world = nullptr;
};

}  // namespace

// The index is the last character, in upper case, minus 'A' (65): 'c' gives 67 - 65 = 2, '0' gives
// 48 - 65 = -17, and the empty text's terminator gives -65. The function is static, so neither a
// tram nor the fixture is needed.
TEST(TramTrack, LettersGiveTrackIndicesAndOnlyTheLastCharacterCounts) {
    struct Case {
        const char* text;
        int index;
    };
    const Case cases[] = {{"A", 0}, {"a", 0}, {"c", 2}, {"C", 2}, {"0", -17}, {"", -65}, {"track_b", 1}, {"xB", 1}};
    for (const Case& c : cases) EXPECT_EQ(wzTramCar::TrackIndexOfText(c.text), c.index) << c.text;
}

TEST_F(TramCarTest, TheIdealTrackComesFromTheKeysAndStaysZeroOnOneTrack) {
    struct Case {
        const char* tracks;
        const char* ideal;
        int expect;   // -1: any track in range
    };
    // The first case has no world entity and so one track, which turns the "c" that would mean 2
    // into 0. With three tracks the same key gives 2.
    const Case cases[] = {{nullptr, "c", 0}, {"3", "c", 2}, {"3", "B", 1}, {"3", nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tracks ? c.tracks : "-") + " " + (c.ideal ? c.ideal : "-"));
        if (c.tracks != nullptr) Tracks(c.tracks);
        wzTramCar* tram = c.ideal != nullptr ? Tram("tram", "0 0 0", {{"idealTrack", c.ideal}}) : Tram("tram", "0 0 0");
        ASSERT_NE(tram, nullptr);
        if (c.expect >= 0) {
            EXPECT_EQ(tram->GetIdealTrack(), c.expect);
        } else {
            // "0" names no track: a random track in range is taken once.
            EXPECT_GE(tram->GetIdealTrack(), 0);
            EXPECT_LT(tram->GetIdealTrack(), 3);
            EXPECT_TRUE(tram->IdealTrackThread().CurrentStateIs("RandomTrack"));
        }
        // On one track the check ahead keeps it at 0.
        delete tram;
        // The global pointer is cleared before the entity it points to is deleted, and the next
        // case starts without a world. In the first case world is null, and deleting null does
        // nothing.
        gameLocal.world = nullptr;
        delete world;
        world = nullptr;
    }
}

TEST_F(TramCarTest, SetIdealTrackTakesTheLastLetterAndStoresATextThatNamesNoTrackAsNegative) {
    // Four tracks make the letters a to d valid, so "track_d" gives the highest index, 3.
    Tracks("4");
    wzTramCar* tram = Tram("tram", "0 0 0", {{"idealTrack", "b"}});
    struct Step {
        const char* text;
        int track;
    };
    // The letter's offset from 'A': an empty text's terminator and a digit fall below it.
    const Step steps[] = {{"track_d", 3}, {"", -65}, {"0", '0' - 'A'}, {"a", 0}};
    for (const Step& s : steps) {
        tram->ProcessEvent(&EV_SetIdealTrack, s.text);
        EXPECT_EQ(tram->GetIdealTrack(), s.track) << s.text;
        // The state is the assigned one even after a text that gave a negative track; it does not
        // fall back to a random track.
        EXPECT_TRUE(tram->IdealTrackThread().CurrentStateIs("AssignedTrack")) << s.text;
    }
}

TEST_F(TramCarTest, AnEmptyFrustumSeesNothingAndWritesNoDistance) {
    wzTramCar* tram = Tram("tram", "0 0 0", {{"collisionFov", "0 0 0 0"}});
    // Straight ahead at 100 units, where a frustum with any reach would meet it, so only the zero
    // "collisionFov" keeps it unseen.
    wzSplineMover* ahead = Other("ahead", "100 0 0");
    hxList<wzSplineMover*> list;
    EXPECT_FALSE(tram->FindMoversInFrustum(tram->CollisionFrustum(), list));
    EXPECT_EQ(list.Num(), 0);
    EXPECT_EQ(ahead->spawnArgs.FindKey("distAway"), nullptr);
}

TEST_F(TramCarTest, ThreeMoversAheadSlowItToAFractionOfTheFarthestOnesSpeed) {
    Tracks("2");
    hxSplinePath* track = Path("track_a_01", -100, 0, 1000, 0);
    hxSplinePath* other = Path("track_b_01", -100, 64, 1000, 64);
    // The second number is the far distance. At 500 it takes in the farthest mover, at 300.
    wzTramCar* tram = Tram("tram", "0 0 0", {{"collisionFov", "1 500 100 100"}, {"idealTrack", "a"}});
    tram->SetSpline(track);
    // The farthest mover is spawned second, so finding m1 at the head of the list shows an order
    // by distance, farthest first, and not by spawning.
    const char* origins[] = {"100 0 0", "300 0 0", "200 0 0"};
    const float speeds[] = {10.0f, 40.0f, 20.0f};
    for (int i = 0; i < 3; i++) {
        wzSplineMover* m = Other(("m" + std::to_string(i)).c_str(), origins[i]);
        m->SetSpline(track);
        // Written straight into the physics state, because no frame runs that would bring the
        // movers up to speed.
        m->physicsObj.MutableState().speed = speeds[i];
    }
    // Stands among the others in the tram's view, but its spline belongs to track b. It is
    // measured, yet left out of the list, which stays at three.
    wzSplineMover* side = Other("side", "150 0 0");
    side->SetSpline(other);
    hxList<wzSplineMover*> list;
    ASSERT_TRUE(tram->CheckTramsAhead(list));
    ASSERT_EQ(list.Num(), 3);
    EXPECT_STREQ(list[0]->NameText(), "m1");
    // Half to three quarters of the farthest mover's 40, so between 20 and 30. The factor varies,
    // hence a range and not one value.
    EXPECT_GE(tram->physicsObj.GetIdealSpeed(), 40.0f * 0.5f);
    EXPECT_LE(tram->physicsObj.GetIdealSpeed(), 40.0f * 0.75f);
    // The mover on the other track was seen all the same.
    EXPECT_NE(side->spawnArgs.FindKey("distAway"), nullptr);
    // One or two tracks on, modulo the two tracks.
    EXPECT_TRUE(tram->GetIdealTrack() == 0 || tram->GetIdealTrack() == 1) << tram->GetIdealTrack();
}

TEST_F(TramCarTest, AtAJunctionItSwingsTowardsItsIdealTrackUnlessTheSideLookSeesAMover) {
    Tracks("2");
    // The wanted letter is an upper-case one and is searched for case-sensitively.
    Path("track_A_02", 100, -64, 600, -64);
    Path("track_B_02", 100, 0, 600, 0);
    // Spawned after the two paths it leads to, so that both names can be found when ResolveTargets
    // turns them into handles.
    hxSplinePath* start = Path("track_B_01", -400, 0, 100, 0, "track_A_02");
    start->spawnArgs.Set("target1", "track_B_02");
    start->ResolveTargets();
    // The choice at a junction is made among active paths, so both targets are switched on by
    // hand.
    for (int i = 0; i < start->targets.Num(); i++) static_cast<hxSplinePath*>(start->targets[i].GetEntity())->active = true;
    // Track a is index 0 while the start path lies on B, so the tram has a reason to change track
    // at the junction.
    wzTramCar* tram = Tram("tram", "100 0 0", {{"collisionFov", "1 300 200 100"}, {"idealTrack", "a"}});
    tram->SetSpline(start);
    tram->OnPathEnd();
    ASSERT_NE(tram->GetSpline(), nullptr);
    EXPECT_STREQ(tram->GetSpline()->NameText(), "track_A_02");
    // A mover on the left side at +60 degrees: the path on A is not taken.
    tram->SetSpline(start);
    // Seen from the tram at (100, 0) it is 100 ahead and 150 to the side: about 180 units away,
    // within the reach of 300, at some 56 degrees, close to the middle of the side look.
    wzSplineMover* blocker = Other("blocker", "200 150 0");
    tram->OnPathEnd();
    EXPECT_NE(blocker->spawnArgs.FindKey("distAway"), nullptr);
    // Then a random active path: one of the two.
    ASSERT_NE(tram->GetSpline(), nullptr);
    EXPECT_NE(tram->GetSpline(), start);
}

TEST_F(TramCarTest, TheSaveRecordKeepsTheListsInOrderAndTheFrustum) {
    wzTramCar* tram = Tram("tram", "0 0 0", {{"collisionFov", "2 400 50 60"}});
    for (int i = 0; i < 3; i++) {
        hxEntityHandle h;
        // Made-up ids are enough, since the test compares the ids in the handles and never
        // resolves them. The two ranges keep occupants and weapons from being mistaken for each
        // other.
        h.SetSpawnId(1000 + i);
        tram->occupants.Append(h);
        h.SetSpawnId(2000 + i);
        tram->weapons.Append(h);
    }
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { tram->Save(&save); });
    // Spawned without "collisionFov", so the far distance of 400 read below must have come from
    // the record.
    wzTramCar* copy = Tram("copy", "0 0 0");
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->Restore(&restore); }));
    ASSERT_EQ(copy->occupants.Num(), 3);
    ASSERT_EQ(copy->weapons.Num(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(copy->occupants[i].GetSpawnId(), 1000 + i);
        EXPECT_EQ(copy->weapons[i].GetSpawnId(), 2000 + i);
    }
    EXPECT_EQ(copy->CollisionFrustum().farDistance, 400.0f);
    EXPECT_FLOAT_EQ(copy->CollisionFrustum().invFarDistance, 1.0f / 400.0f);
    // A count beyond what remains is refused and changes nothing.
    for (size_t cut = 0; cut < bytes.size(); cut += 11) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        wzTramCar* target = Tram("target", "0 0 0");
        EXPECT_FALSE(RestoredRecord(part, [&](hxRestoreGame& restore) { target->Restore(&restore); })) << cut;
        EXPECT_EQ(target->occupants.Num(), 0);
        delete target;
    }
}

TEST_F(TramCarTest, OnOneTrackTheIdealTrackStaysZeroBehindAnotherMover) {
    hxSplinePath* track = Path("track_a_01", -100, 0, 1000, 0);
    // "c" would be index 2, but no track count is set, so there is one track and the ideal track
    // is 0 from the start.
    wzTramCar* tram = Tram("tram", "0 0 0", {{"collisionFov", "1 500 100 100"}, {"idealTrack", "c"}});
    EXPECT_EQ(tram->TrackCount(), 1);
    EXPECT_EQ(tram->GetIdealTrack(), 0);
    tram->SetSpline(track);
    wzSplineMover* ahead = Other("ahead", "100 0 0");
    ahead->SetSpline(track);
    // Repeated because the step to another track is random, one or two on. Modulo one track both
    // give 0: (0 + 1) % 1 and (0 + 2) % 1.
    for (int i = 0; i < 10; i++) {
        hxList<wzSplineMover*> seen;
        EXPECT_TRUE(tram->CheckTramsAhead(seen));
        EXPECT_EQ(tram->GetIdealTrack(), 0);
    }
}
