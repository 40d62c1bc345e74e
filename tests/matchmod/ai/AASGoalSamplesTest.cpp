// The goal search's candidate points, held per area once the file loads, against the points the
// area test makes on the fly: the same points in the same order for every area the flood tests;
// and the reachability steps held for the walking flood.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestServices.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr unsigned CRC = 4243;
constexpr int JUMPER = TFL_WALK | TFL_AIR | TFL_JUMP | TFL_WALKOFFLEDGE | TFL_BARRIERJUMP;

// Accepts every area and refuses every point, writing down each area visit with its points.
class PointLog : public hxAASCallback {
public:
    bool TestArea(const hxAAS*, int areaNum, const hxAASArea&) override {
        visits.emplace_back(areaNum, std::vector<hxVec3>());
        return true;
    }
    bool TestPoint(const hxAAS*, const hxVec3& point, float) override {
        visits.back().second.push_back(point);
        return false;
    }
    std::vector<std::pair<int, std::vector<hxVec3>>> visits;
};

class AASGoalSamplesTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena_samples.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena_samples.aas48", CRC));
    }
    void TearDown() override {
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

TEST_F(AASGoalSamplesTest, TheFloodTestsEachAreasPointsAsTheAreaTestMakesThem) {
    const hxVec3 start(-300, 0, 1);
    const int startArea = aas->AreaAtPoint(start);
    ASSERT_GT(startArea, 0);
    for (const float minDistance : {0.0f, 200.0f}) {
        PointLog flood;
        hxAASGoal goal;
        EXPECT_FALSE(aas->FindNearestGoal(goal, startArea, start, start, JUMPER, minDistance, 0.0f, nullptr, 0, flood));
        ASSERT_GT(flood.visits.size(), 3u);
        ASSERT_EQ(flood.visits[0].first, startArea);
        size_t sampled = 0;
        for (size_t v = 0; v < flood.visits.size(); v++) {
            const auto& [area, seen] = flood.visits[v];
            PointLog single;
            hxAASGoal unused;
            // Only the first visit, of the start area, tries the caller's own point first.
            const hxVec3* own = v == 0 ? &start : nullptr;
            EXPECT_EQ(hxAASCallback::Test(single, aas.get(), area, start, minDistance, 0.0f, own, unused), 2);
            ASSERT_EQ(single.visits.size(), 1u);
            EXPECT_EQ(single.visits[0].second, seen) << "area " << area << ", window from " << minDistance;
            // More than the centre: the edge samples themselves were compared.
            if (seen.size() > 1) sampled++;
        }
        EXPECT_GT(sampled, 0u);
    }
}

// The walking flood's steps: reachabilities numbered by area and list order, each with the
// distances from its end to the ends of those leaving its target area.
TEST_F(AASGoalSamplesTest, ReachabilityNumbersFollowTheListsAndHoldTheStepsFromTheirEnds) {
    const hxAASFile* file = aas->AreaFile();
    int number = 0;
    int rows = 0;
    for (int a = 0; a < file->AreaCount(); a++) {
        ASSERT_EQ(aas->FirstReachNumber(a), number) << a;
        for (const hxAASReachability* r = file->AreaAt(a).reach; r != nullptr; r = r->next, number++) {
            const float* steps = aas->ReachEndDistances(number);
            ASSERT_NE(steps, nullptr) << "area " << a;
            int m = 0;
            for (const hxAASReachability* next = file->AreaAt(r->toAreaNum).reach; next != nullptr; next = next->next, m++) {
                EXPECT_EQ(steps[m], (r->end - next->end).Length()) << "area " << a << " to " << r->toAreaNum;
            }
            rows++;
        }
    }
    EXPECT_GT(rows, 4);
    EXPECT_EQ(aas->FirstReachNumber(-1), -1);
    EXPECT_EQ(aas->FirstReachNumber(file->AreaCount()), -1);
    EXPECT_EQ(aas->ReachEndDistances(-1), nullptr);
    EXPECT_EQ(aas->ReachEndDistances(number), nullptr);
    // An unloaded object holds none.
    aas->Shutdown();
    EXPECT_EQ(aas->FirstReachNumber(0), -1);
    EXPECT_EQ(aas->ReachEndDistances(0), nullptr);
}

}  // namespace
