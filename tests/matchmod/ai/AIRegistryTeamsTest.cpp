// The AI registry's team lists: actors join the list of their team once, the enemy list of a
// team is the other team's, and an actor leaves its list when removed or destroyed.
#include "matchmod/ai/AI.h"
#include "tests/matchmod/game/GameFixture.h"

#include <memory>
#include <vector>

namespace {

std::vector<const hxActor*> ListFrom(hxActor* first) {
    std::vector<const hxActor*> actors;
    for (hxActor* a = first; a != nullptr; a = a->teamNode.NextOwner()) actors.push_back(a);
    return actors;
}

class AIRegistryTeamsTest : public GameFixture {};

TEST_F(AIRegistryTeamsTest, ActorsJoinTheirTeamOnceAndTheEnemyListIsTheOtherTeams) {
    wzAIRegistry registry;
    auto marine = std::make_unique<hxActor>();
    auto vornak = std::make_unique<hxActor>();
    auto vornak2 = std::make_unique<hxActor>();
    auto neutral = std::make_unique<hxActor>();
    vornak->team = vornak2->team = 1;
    neutral->team = 2;
    for (hxActor* a : {marine.get(), vornak.get(), vornak2.get(), vornak.get(), neutral.get()}) registry.AddToTeam(a);
    EXPECT_EQ(ListFrom(registry.FirstEnemyOfTeam(0)), (std::vector<const hxActor*>{vornak.get(), vornak2.get()}));
    EXPECT_EQ(ListFrom(registry.FirstEnemyOfTeam(1)), std::vector<const hxActor*>{marine.get()});
    EXPECT_EQ(registry.FirstEnemyOfTeam(2), nullptr);
    EXPECT_EQ(registry.FirstEnemyOfTeam(-1), nullptr);
    EXPECT_FALSE(neutral->teamNode.InList());
    registry.Remove(vornak.get());
    EXPECT_EQ(ListFrom(registry.FirstEnemyOfTeam(0)), std::vector<const hxActor*>{vornak2.get()});
    vornak2.reset();
    EXPECT_EQ(registry.FirstEnemyOfTeam(0), nullptr);
    EXPECT_EQ(registry.FirstOfTeam(0), marine.get());
}

}  // namespace
