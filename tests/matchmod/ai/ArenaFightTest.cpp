// Two tactical AIs of each team fight over the arena's navigation areas with cover features on
// both sides of the door: they take the cover, fire from it, reload, and each side loses a man;
// a seeded fight goes the same way twice.
#include "tests/matchmod/ai/ArenaFightFixture.h"

#include <vector>

namespace {

using ArenaFightTest = ArenaFightFixture;

TEST_F(ArenaFightTest, TwoAgainstTwoTakeTheCoverFireReloadAndFall) {
    Restart();
    const std::vector<hxEntityHandle> squads = Squads();
    for (const hxEntityHandle& handle : squads) ASSERT_NE(At(handle), nullptr);
    const Fight f = Run(squads, 120000);
    int reloaded = 0, atCover = 0, fallen[2] = {0, 0};
    for (size_t i = 0; i < squads.size(); i++) {
        reloaded += f.reloaded[i];
        atCover += f.atCover[i];
        fallen[i / 2] += f.fallen[i];
    }
    // Both sides shot and hit; the clip of three ran out and was filled again at least once.
    EXPECT_TRUE(f.fired[0] || f.fired[1]);
    EXPECT_TRUE(f.fired[2] || f.fired[3]);
    EXPECT_GE(fallen[0], 1);
    EXPECT_GE(fallen[1], 1);
    EXPECT_GE(reloaded, 1);
    EXPECT_GE(atCover, 2) << "the AIs took the features by the door in a cover posture";
}

// The same seed gives the same fight: the same AIs fall, the others stand where they stood.
TEST_F(ArenaFightTest, ASeededFightGoesTheSameWayTwice) {
    std::vector<Fight> runs;
    for (int run = 0; run < 2; run++) {
        Restart();
        runs.push_back(Run(Squads(), 60000));
    }
    EXPECT_EQ(runs[0].fellAt, runs[1].fellAt);
    EXPECT_EQ(runs[0].fallenTeam, runs[1].fallenTeam);
    EXPECT_EQ(runs[0].fallen, runs[1].fallen);
    EXPECT_EQ(runs[0].fired, runs[1].fired);
    for (size_t i = 0; i < runs[0].positions.size(); i++) {
        EXPECT_LT((runs[0].positions[i] - runs[1].positions[i]).Length(), 1.0f) << i;
    }
}

}  // namespace
