// The destination test inside a search, where the bodies are read once into a table, gives the
// answers of the walk over the team lists, whatever was moved, hidden, killed or removed first,
// and a team-list edit or a freed actor in the middle of a search is seen by its next question.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_moveDestinations.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIMoveDestinationsTest : public EntityFixture {
public:
    void SetUp() override {
        EntityFixture::SetUp();
        Respawn();
    }
    void TearDown() override {
        for (hxAI* ai : bodies) delete ai;
        bodies.clear();
        aiRegistry.Clear();
        EntityFixture::TearDown();
    }
    void Respawn() {
        for (hxAI* ai : bodies) delete ai;
        bodies.clear();
        aiRegistry.Clear();
        // Two rows of three, 80 apart, the teams alternating.
        for (int i = 0; i < 6; i++) {
            const std::string name = "body" + std::to_string(i);
            const std::string origin = std::to_string(80 * (i % 3)) + " " + std::to_string(80 * (i / 3)) + " 0";
            hxAI* ai = Spawn<hxAI>({{"name", name.c_str()}, {"origin", origin.c_str()}});
            ASSERT_NE(ai, nullptr);
            ai->physics->AssignClipBox(BOX, 1.0f);
            ai->physics->PlaceOrigin(hxVec3(80.0f * float(i % 3), 80.0f * float(i / 3), 0.0f));
            ai->health = 100;
            ai->team = i % 2;
            aiRegistry.AddToTeam(ai);
            bodies.push_back(ai);
        }
        aiRegistry.AddAvoid(hxVec3(40, 200, 0), 30.0f, -1);
    }

    // Every question over a grid about the block, asked by each body that is still there, with
    // and without itself, ignoring nobody or its neighbour.
    std::vector<bool> Answers() const {
        std::vector<bool> answers;
        for (size_t a = 0; a < bodies.size(); a++) {
            if (bodies[a] == nullptr) continue;
            const hxAI* ignored = bodies[(a + 1) % bodies.size()];
            for (float x = -60.0f; x <= 260.0f; x += 20.0f) {
                for (float y = -60.0f; y <= 240.0f; y += 20.0f) {
                    for (int k = 0; k < 4; k++) {
                        answers.push_back(aiRegistry.CheckDestinationFree(bodies[a], hxVec3(x, y, 0.0f), (k & 1) != 0,
                                                                          (k & 2) != 0 ? ignored : nullptr));
                    }
                }
            }
        }
        return answers;
    }
    void Free(int i) {
        delete bodies[static_cast<size_t>(i)];
        bodies[static_cast<size_t>(i)] = nullptr;
    }

    std::vector<hxAI*> bodies;
};

TEST_F(AIMoveDestinationsTest, TheTableInASearchAnswersAsTheWalkWhateverChangedBefore) {
    const struct {
        const char* name;
        std::function<void(AIMoveDestinationsTest&)> change;
    } cases[] = {
        {"as spawned", [](AIMoveDestinationsTest&) {}},
        {"moved", [](AIMoveDestinationsTest& t) { t.bodies[1]->physics->PlaceOrigin(hxVec3(120, 40, 0)); }},
        {"to a destination",
         [](AIMoveDestinationsTest& t) {
             t.bodies[2]->move.command = MOVE_TO_POSITION;
             t.bodies[2]->move.moveDest = hxVec3(200, 180, 0);
         }},
        {"facing with a destination",
         [](AIMoveDestinationsTest& t) {
             t.bodies[2]->move.command = MOVE_FACE_ENTITY;
             t.bodies[2]->move.moveDest = hxVec3(200, 180, 0);
         }},
        {"hidden", [](AIMoveDestinationsTest& t) { t.bodies[3]->Conceal(); }},
        {"hidden and shown", [](AIMoveDestinationsTest& t) {
             t.bodies[3]->Conceal();
             t.bodies[3]->Reveal();
         }},
        {"changed team",
         [](AIMoveDestinationsTest& t) {
             aiRegistry.Remove(t.bodies[4]);
             t.bodies[4]->team = 1;
             aiRegistry.AddToTeam(t.bodies[4]);
         }},
        {"left the lists", [](AIMoveDestinationsTest& t) { t.bodies[0]->teamNode.Remove(); }},
        {"killed", [](AIMoveDestinationsTest& t) { t.bodies[5]->OnKilled(nullptr, nullptr, 100, hxVec3(1, 0, 0), -1); }},
        {"removed", [](AIMoveDestinationsTest& t) { t.Free(1); }},
    };
    for (const auto& c : cases) {
        Respawn();
        c.change(*this);
        const std::vector<bool> walked = Answers();
        std::vector<bool> tabled;
        {
            const wzDestinationSearch search;
            tabled = Answers();
        }
        EXPECT_EQ(tabled, walked) << c.name;
        // Both kinds of answer occur, or the comparison shows nothing.
        EXPECT_NE(std::count(walked.begin(), walked.end(), true), 0) << c.name;
        EXPECT_NE(std::count(walked.begin(), walked.end(), false), 0) << c.name;
    }
}

TEST_F(AIMoveDestinationsTest, ATeamEditOrAFreedActorDuringASearchIsSeenByTheNextQuestion) {
    using Change = std::function<void(AIMoveDestinationsTest&)>;
    const struct {
        const char* name;
        Change before;   // outside the search
        Change during;   // after the search's first questions
    } cases[] = {
        {"removed from its team", [](AIMoveDestinationsTest&) {},
         [](AIMoveDestinationsTest& t) { aiRegistry.Remove(t.bodies[1]); }},
        {"joined a team", [](AIMoveDestinationsTest& t) { aiRegistry.Remove(t.bodies[1]); },
         [](AIMoveDestinationsTest& t) { aiRegistry.AddToTeam(t.bodies[1]); }},
        {"freed", [](AIMoveDestinationsTest&) {}, [](AIMoveDestinationsTest& t) { t.Free(4); }},
        {"freed in an inner search", [](AIMoveDestinationsTest&) {},
         [](AIMoveDestinationsTest& t) {
             const wzDestinationSearch inner;
             EXPECT_FALSE(t.Answers().empty());
             t.Free(4);
         }},
    };
    for (const auto& c : cases) {
        Respawn();
        c.before(*this);
        std::vector<bool> first, next;
        {
            const wzDestinationSearch search;
            first = Answers();
            c.during(*this);
            next = Answers();
        }
        EXPECT_EQ(next, Answers()) << c.name;
        // With every asker still there, the change shows in the answers.
        if (first.size() == next.size()) {
            EXPECT_NE(first, next) << c.name;
        }
    }
}

TEST_F(AIMoveDestinationsTest, ATableIsMadeAtTheSecondQuestionAndServesOnlyItsRegistry) {
    wzAIRegistry other;
    const wzDestinationSearch search;
    // The first question walks; the second makes the table.
    EXPECT_EQ(wzDestinationSearch::BodiesOf(aiRegistry), nullptr);
    ASSERT_NE(wzDestinationSearch::BodiesOf(aiRegistry), nullptr);
    EXPECT_EQ(wzDestinationSearch::BodiesOf(aiRegistry)->size(), 6u);
    EXPECT_EQ(wzDestinationSearch::BodiesOf(other), nullptr);
    // The other registry walks its own (empty) lists: the spot of a body is free there.
    EXPECT_TRUE(other.CheckDestinationFree(bodies[0], hxVec3(80, 0, 0), false, nullptr));
    EXPECT_FALSE(aiRegistry.CheckDestinationFree(bodies[0], hxVec3(80, 0, 0), false, nullptr));
}

}  // namespace
