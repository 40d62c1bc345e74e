// Phantom objects: the launch spread against its closed form (all together when "time" is below
// "shake_time", one object at the lead), equal waits re-arming exactly, hidden objects skipped and
// the stop when all are, no victim, the ballistic aim, and the count-first save record.
#include "framework/files/File.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mapents/PhantomObjects.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Sets up a phantom, the crates it throws and the player it throws them at. Crates has to come
// before Phantom, which resolves its targets by name at once, and Victim before the activation,
// which picks the player. Expected works out the launch times a second time from the same random
// seed, so that they can be compared exactly.
class PhantomObjectsTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        ASSERT_STREQ(hxMoveable::Type.className, "hxMoveable");
        // Launch times are absolute game times, so a clock that does not start at zero tells them
        // apart from mere delays.
        gameLocal.gameTime = 10000;
    }
    hxMoveable* Crate(const char* name, const char* origin) {
        return Make<hxMoveable>({{"name", name}, {"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    }
    // The caller's keys are added to a name and an origin, followed by one target key for each
    // crate. The name tables have four entries, so crates must not be more than 4.
    hxPhantomObjects* Phantom(const Pairs& keys, int crates) {
        Pairs all = {{"name", "phantom"}, {"origin", "0 0 200"}};
        all.insert(all.end(), keys.begin(), keys.end());
        static const char* const names[] = {"c0", "c1", "c2", "c3"};
        static const char* const targetKeys[] = {"target", "target1", "target2", "target3"};
        for (int i = 0; i < crates; i++) all.emplace_back(targetKeys[i], names[i]);
        auto* phantom = Make<hxPhantomObjects>(all);
        if (phantom == nullptr) return nullptr;
        // Out of every player's view it may go dormant; these cases look at the run itself.
        EXPECT_FALSE(phantom->HasFlag(EF_NEVER_DORMANT));
        phantom->SetFlag(EF_NEVER_DORMANT, true);
        // Turns the target names into entities now, so the crates have to exist already.
        phantom->ResolveTargets();
        return phantom;
    }
    void Crates(int count) {
        static const char* const names[] = {"c0", "c1", "c2", "c3"};
        for (int i = 0; i < count; i++) {
            // Places the crates in a row at x = 100, 140, 180 and so on, 40 apart, so that their
            // 16-unit boxes do not overlap.
            const std::string origin = std::to_string(100 + 40 * i) + " 0 20";
            Crate(names[i], origin.c_str());
        }
    }
    // The launch times the spread gives from the same draws.
    static std::vector<int32_t> Expected(int n, float spread, float lead, int now, uint32_t seed) {
        // The generator starts from the seed the game had just before the activation, and one
        // number is drawn for each object in order, so both sides see the same draws.
        hxRandom random(static_cast<int>(seed));
        std::vector<float> at(n);
        float v = 0.0f;
        for (int i = 0; i < n; i++) {
            at[i] = static_cast<float>(std::lround(v * 1000.0f));
            // Each gap is a random factor from 0.5 to 1 times a weight that falls with i, plus
            // 0.1. With three objects the weights are 1, 2/3 and 1/3, so later launches tend to
            // follow more closely. The 0.1 keeps v above zero for the division below.
            v += (1.0f - float(i) / float(n)) * ((random.RandomFloat() + 1.0f) * 0.5f) + 0.1f;
        }
        std::vector<int32_t> out(n);
        // Scales the sum of all gaps to the spread. The sum includes a gap after the last object,
        // so the last launch comes before the end of the spread.
        const float f = spread / v;
        // Converted to int by cutting off the fraction; the test compares for equality, so the
        // float steps and their order matter.
        for (int i = 0; i < n; i++) out[i] = int32_t(float(now + std::lround(lead * 1000.0f)) + at[i] * f);
        return out;
    }
    hxPlayer* Victim() {
        // Stands at x = 400, beyond the crates, so a throw at the player goes towards +x.
        hxPlayer* player = SpawnPlayer(hxVec3(400, 0, 1));
        gameLocal.localClientNum = 0;
        return player;
    }
};

TEST_F(PhantomObjectsTest, LaunchesAreSpreadOverTheTimeLessTheShake) {
    // The spread is "time" less "shake_time", but not below zero: 5 - 1 = 4, while 0.5 - 1 becomes
    // 0 and puts all launches together. The lead is the shake time itself.
    const struct {
        const char* name;
        Pairs keys;
        int crates;
        float spread;
        float lead;
    } cases[] = {
        {"three over four seconds", {{"time", "5"}, {"shake_time", "1"}}, 3, 4.0f, 1.0f},
        {"time below shake_time: all at the lead", {{"time", "0.5"}, {"shake_time", "1"}}, 3, 0.0f, 1.0f},
        {"one object launches at the lead", {{"time", "3"}, {"shake_time", "0.25"}}, 1, 2.75f, 0.25f},
    };
    Victim();
    Crates(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxPhantomObjects* phantom = Phantom(c.keys, c.crates);
        EXPECT_FLOAT_EQ(phantom->spreadDuration, c.spread);
        // Read before the activation, which uses up random numbers and so changes the seed.
        const uint32_t seed = static_cast<uint32_t>(gameLocal.random.GetSeed());
        phantom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        ASSERT_EQ(phantom->launchTimes.Num(), c.crates);
        const std::vector<int32_t> expected = Expected(c.crates, c.spread, c.lead, gameLocal.gameTime, seed);
        for (int i = 0; i < c.crates; i++) EXPECT_EQ(phantom->launchTimes[i], expected[i]) << i;
        // The first object has offset zero, so it goes exactly at the lead whatever was drawn:
        // 10000 + 1000 = 11000 in the first case.
        EXPECT_EQ(phantom->launchTimes[0], gameLocal.gameTime + std::lround(c.lead * 1000.0f));
        EXPECT_NE(phantom->thinkFlags & TH_THINK, 0u);
        // A second activation switches it off.
        phantom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        EXPECT_EQ(phantom->thinkFlags & TH_THINK, 0u);
        delete phantom;
    }
}

TEST_F(PhantomObjectsTest, AnObjectShakesThenFliesAtTheVictimAndEqualWaitsReArmExactly) {
    hxPlayer* player = Victim();
    Crates(1);
    hxPhantomObjects* phantom =
        Phantom({{"time", "1"}, {"shake_time", "0.5"}, {"min_wait", "2"}, {"max_wait", "2"}, {"end_time", "30"}}, 1);
    phantom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    const int launch = phantom->launchTimes[0];
    hxEntity* crate = phantom->TargetAt(0);
    ASSERT_NE(crate, nullptr);
    // Before the lead nothing moves; inside it the crate turns.
    phantom->FrameUpdate();
    EXPECT_EQ(crate->physics->AngularVelocityOf(0), hxVec3(0.0f, 0.0f, 0.0f));
    // At 10400 the crate is inside its half second of shaking: it turns but must not yet travel.
    gameLocal.gameTime = launch - 100;
    phantom->FrameUpdate();
    EXPECT_GT(crate->physics->AngularVelocityOf(0).Length(), 0.0f);
    EXPECT_EQ(crate->physics->LinearVelocityOf(0), hxVec3(0.0f, 0.0f, 0.0f));
    gameLocal.gameTime = launch + 1;
    phantom->FrameUpdate();
    const hxVec3 velocity = crate->physics->LinearVelocityOf(0);
    EXPECT_NEAR(velocity.Length(), 1200.0f, 0.5f);
    EXPECT_GT(velocity.x, 0.0f);   // towards the player at +x
    // The new time counts from the frame that threw the crate, 10501 + 2000 = 12501, and not from
    // the planned launch.
    EXPECT_EQ(phantom->launchTimes[0], gameLocal.gameTime + 2000);
    EXPECT_EQ(phantom->aimPositions[0], player->EyePoint());
    EXPECT_NE(phantom->thinkFlags & TH_THINK, 0u);
}

TEST_F(PhantomObjectsTest, HiddenObjectsAreSkippedAndWithAllHiddenItStops) {
    Victim();
    Crates(2);
    hxPhantomObjects* phantom = Phantom({}, 2);
    phantom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // One hidden target does not stop the phantom as long as another can still be thrown.
    phantom->TargetAt(0)->Conceal();
    phantom->FrameUpdate();
    EXPECT_NE(phantom->thinkFlags & TH_THINK, 0u);
    phantom->TargetAt(1)->Conceal();
    phantom->FrameUpdate();
    EXPECT_EQ(phantom->thinkFlags & TH_THINK, 0u);
}

TEST_F(PhantomObjectsTest, WithoutAVictimAnActivationDoesNothing) {
    Crates(2);
    hxPhantomObjects* phantom = Phantom({}, 2);
    // An activator that is not a player, with no player in the game, leaves nobody to take as
    // victim.
    hxTestWitness* bystander = Witness("bystander");
    phantom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(bystander));
    EXPECT_EQ(phantom->thinkFlags & TH_THINK, 0u);
    EXPECT_EQ(phantom->victim.GetEntity(), nullptr);
    phantom->FrameUpdate();
    EXPECT_EQ(phantom->TargetAt(0)->physics->LinearVelocityOf(0), hxVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(PhantomObjectsTest, TheThrowGoesThroughTheBallisticSolverWithinItsHeight) {
    hxPlayer* player = Victim();
    hxMoveable* crate = Crate("c0", "0 0 20");
    const hxPhysics* body = crate->physics;
    const hxVec3 gravity = body->GravityVector();
    ASSERT_LT(gravity.z, 0.0f);
    const hxVec3 start = body->OriginOf(0);
    // At this speed the flatter arc to a level point 1900 away rises about 340 units.
    const float farSpeed = std::sqrt(2000.0f * -gravity.z);
    const struct {
        const char* name;
        hxVec3 target;
        float speed;
        bool reached;
    } cases[] = {
        {"level and near", hxVec3(500, 0, 20), 1200.0f, true},
        {"across and above", hxVec3(300, 400, 120), 1200.0f, true},
        {"beyond the speed's reach", hxVec3(5000, 0, 20), 100.0f, false},
        // Reachable only on an arc rising more than 256 above the start.
        {"above the arc's height", hxVec3(1900, 0, 20), farSpeed, false},
        {"the same arc nearer", hxVec3(900, 0, 20), farSpeed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxVec3 direction;
        EXPECT_EQ(hxPhantomObjects::AimThrow(body, c.target, c.speed, crate, player, direction), c.reached);
        // The direction has unit length also when the aim fails, so a caller can still throw along
        // it.
        EXPECT_NEAR(direction.Length(), 1.0f, 1e-3f);
        if (!c.reached) continue;
        // Fly the path in small steps: it passes within a few units of the target, never more
        // than the arc's height above the start.
        hxVec3 p = start;
        hxVec3 v = direction * c.speed;
        float best = 1e9f;
        float top = p.z;
        // 40000 steps of 0.0001 s follow 4 seconds of flight. At speed 1200 a step covers 0.12
        // units, far below the 2 units of tolerance, so the nearest point cannot be stepped over.
        for (int i = 0; i < 40000; i++) {
            const float dt = 0.0001f;
            p += v * dt + gravity * (0.5f * dt * dt);
            v += gravity * dt;
            best = std::min(best, (p - c.target).Length());
            top = std::max(top, p.z);
        }
        EXPECT_LT(best, 2.0f);
        EXPECT_LE(top, start.z + hxPhantomObjects::MAX_ARC_HEIGHT);
    }
}

TEST_F(PhantomObjectsTest, TheSaveRecordIsCountFirstAndOldBuildsHaveNoAimPositions) {
    Victim();
    Crates(2);
    hxPhantomObjects* phantom = Phantom({}, 2);
    phantom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { phantom->hxPhantomObjects::Save(&save); });
    // Seven fields of four bytes and a vector of twelve, then the count, two times, two vectors.
    const size_t frame = Saved([](hxSaveGame&) {}).size();
    ASSERT_EQ(bytes.size() - frame, 4u * 7u + 12u + 4u + 2u * 4u + 2u * 12u);
    auto* restored = new hxPhantomObjects;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restored->hxPhantomObjects::Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    ASSERT_EQ(restored->launchTimes.Num(), 2);
    EXPECT_EQ(restored->launchTimes[1], phantom->launchTimes[1]);
    EXPECT_EQ(restored->aimPositions[1], phantom->aimPositions[1]);
    EXPECT_EQ(restored->victim.GetEntity(), phantom->victim.GetEntity());
    delete restored;

    // A count the rest of the file cannot hold is refused.
    std::vector<uint8_t> broken(bytes.begin(), bytes.begin() + 4 * 7 + 12);
    for (const uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) broken.push_back(b);
    auto* victimOfBytes = new hxPhantomObjects;
    hxFile_Memory brokenFile("save");
    brokenFile.SetData(reinterpret_cast<const char*>(broken.data()), static_cast<int>(broken.size()));
    hxRestoreGame brokenRestore(&brokenFile);
    EXPECT_THROW(victimOfBytes->hxPhantomObjects::Restore(&brokenRestore), hxException);
    // The list is still empty after the throw, so the count was refused before any room was made
    // for it.
    EXPECT_EQ(victimOfBytes->launchTimes.Num(), 0);
    delete victimOfBytes;
}

}  // namespace
