// The Vornak tram car: its target from "enemy" (a spline mover only), keeping pace once the target
// shows in a side look, a little faster while the target is ahead, and its save record.
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/TramCarVornak.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <string>

namespace {

// Both trams and targets are found by name, so the fixture needs a script program to compile into
// and a fresh thread list before anything spawns. TearDown restarts the threads and drops pending
// events before it clears the program and the world.
class TramCarVornakTest : public MoverFixture {
protected:
    void SetUp() override {
        MoverFixture::SetUp();
        TestFileSystem().Put("scripts/defs.script", "");
        gameLocal.program.BeginCompile();
        hxThread::Restart();
    }
    void TearDown() override {
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        MoverFixture::TearDown();
        TestFileSystem().Clear();
    }
    // The pairs in extra are added to the defaults, so a test states just what it needs: without
    // an "enemy" key the tram starts with no target.
    wzTramCar_Vornak* Vornak(KeyPairs extra = {}) {
        wzTramCar_Vornak* tram = SpawnWith<wzTramCar_Vornak>(
            {{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"name", "tram_v"},
             {"collisionFov", "1 400 300 100"}},
            extra);
        // This is a non-fatal check because ASSERT_ macros work only in functions that return
        // void; a null tram is still handed to the caller.
        EXPECT_NE(tram, nullptr);
        return tram;
    }
};

}  // namespace

TEST_F(TramCarVornakTest, OnlyASplineMoverNamedByEnemyBecomesTheTarget) {
    struct Case {
        const char* what;
        bool mover;
        bool expectTarget;
    };
    for (const Case& c : {Case{"a mover", true, true}, Case{"a static entity", false, false}}) {
        SCOPED_TRACE(c.what);
        // The cast gives both arms of the conditional a common type, as the two entity classes do
        // not convert to each other.
        hxEntity* enemy = c.mover ? static_cast<hxEntity*>(Make<wzSplineMover>({{"name", "tram_m"}, {"origin", "100 100 0"},
                                                                               {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}}))
                                  : Make<hxStaticEntity>({{"name", "tram_m"}, {"origin", "100 100 0"}});
        ASSERT_NE(enemy, nullptr);
        wzTramCar_Vornak* tram = Vornak({{"enemy", "tram_m"}});
        // The target is read after the pending events have run, not straight after the spawn.
        hxEvent::ServiceEvents();
        EXPECT_EQ(tram->GetTarget() != nullptr, c.expectTarget);
        // The state is the same in both cases: having a target does not by itself count as seeing
        // it.
        EXPECT_TRUE(tram->TargetSearchThread().CurrentStateIs("LookingForTarget"));
        // Both passes use the names tram_v and tram_m, so the pair must be gone before the next
        // pass spawns its own.
        delete tram;
        delete enemy;
        hxEvent::ServiceEvents();
    }
}

TEST_F(TramCarVornakTest, ATargetInTheSideLookIsPacedAtItsIdealSpeedPlusUpToATenth) {
    hxSplinePath* track = SpawnWith<hxSplinePath>({{"origin", "0 0 0"}, {"name", "track_b_01"}},
                                                  {{"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 500 0 0 ) ( 1000 0 0 ) )"}});
    wzSplineMover* target = Make<wzSplineMover>({{"name", "tram_m"}, {"origin", "150 150 0"}, {"mins", "-8 -8 -8"},
                                                 {"maxs", "8 8 8"}, {"speed", "100"}});
    // The tram's own speed of 80 lies below the target's 100, so an ideal speed of 100 or more
    // cannot come from the tram's own key.
    wzTramCar_Vornak* tram = Vornak({{"enemy", "tram_m"}, {"speed", "80"}});
    hxEvent::ServiceEvents();
    tram->SetSpline(track);
    ASSERT_EQ(tram->GetTarget(), target);
    EXPECT_TRUE(tram->TargetInSight());
    tram->AvoidCollisions();
    EXPECT_TRUE(tram->TargetSearchThread().CurrentStateIs("TargetInSight"));
    EXPECT_EQ(tram->GetIdealTrack(), 1);
    // Ahead of the heading: the target's ideal speed and up to a tenth more.
    EXPECT_GE(tram->physicsObj.GetIdealSpeed(), 100.0f);
    // With a target speed of 100 the extra is at most 100 * 0.1 = 10, which gives the range 100 to
    // 110.
    EXPECT_LE(tram->physicsObj.GetIdealSpeed(), 110.0f);
    // Out of both looks the search starts again.
    target->physicsObj.PlaceOrigin(hxVec3(-900.0f, 0.0f, 0.0f));
    // The clock jumps three seconds without running a frame, so the single AvoidCollisions call
    // below has to notice the loss and change the state.
    gameLocal.gameTime += 3000;
    tram->AvoidCollisions();
    EXPECT_TRUE(tram->TargetSearchThread().CurrentStateIs("LookingForTarget"));
}

TEST_F(TramCarVornakTest, TheSaveRecordKeepsTheTargetAndTheSearchState) {
    wzSplineMover* target = Make<wzSplineMover>({{"name", "tram_m"}, {"origin", "150 150 0"}, {"mins", "-8 -8 -8"},
                                                 {"maxs", "8 8 8"}});
    wzTramCar_Vornak* tram = Vornak({{"enemy", "tram_m"}});
    hxEvent::ServiceEvents();
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { tram->Save(&save); });
    // The copy has no "enemy" key, so a target found after Restore must come from the record.
    wzTramCar_Vornak* copy = Vornak({{"name", "copy"}});
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->Restore(&restore); }));
    EXPECT_EQ(copy->GetTarget(), target);
    EXPECT_TRUE(copy->TargetSearchThread().CurrentStateIs("LookingForTarget"));
    // Two bytes cut the record short: Restore has to report failure and leave the target null.
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + 2);
    wzTramCar_Vornak* target2 = Vornak({{"name", "target2"}});
    EXPECT_FALSE(RestoredRecord(part, [&](hxRestoreGame& restore) { target2->Restore(&restore); }));
    EXPECT_EQ(target2->GetTarget(), nullptr);
}
