// Chains: where the links hang, how a fixed and a dropping chain are joined, the models drawn
// per link, and a restore that builds the links again before their bodies come back.
#include "matchmod/af/AFEntityChain.h"

#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Spawns chains from their keys and reads the links back as bodies and constraints of the chain's
// figure physics. The links are stacked downwards from the spawn origin, and a body's origin is
// the middle of its link, which is where the expected heights come from. The restore test depends
// on order: the spawn keys must be in place first, because the links are built from them before
// the saved bodies are read into them.
class AFEntityChainTest : public AFFixture {
protected:
    hxChain* Chain(std::initializer_list<std::pair<const char*, const char*>> pairs) { return Spawn<hxChain>(pairs); }
};

TEST_F(AFEntityChainTest, LinksHangBelowTheOriginOneLengthApart) {
    hxChain* chain = Chain({{"name", "chain"}, {"origin", "0 0 200"}, {"links", "4"}});
    ASSERT_NE(chain, nullptr);
    const hxPhysics_AF* af = chain->FigurePhysics();
    EXPECT_EQ(chain->physics, af);
    ASSERT_EQ(af->BodyCount(), 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        // Links here are 32 long and the first middle is half a link down: 184, 152, 120 and 88
        // for the four.
        EXPECT_TRUE(Near(af->GetBody(i)->current->worldOrigin, hxVec3(0, 0, 200.0f - 16.0f - 32.0f * float(i)), 1e-4f));
        EXPECT_STREQ(af->GetBody(i)->name.Text(), ("link" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(af->ClipMaskOf(0), 0x101);
}

TEST_F(AFEntityChainTest, AFixedChainHangsOnUniversalJointsAndADroppingOneOnBallJoints) {
    struct Case {
        const char* drop;
        int constraints;
        int type;
        const char* firstName;
    };
    // Four links have three joints between them. The fixed chain adds one that ties the top link
    // to the world, which makes four and puts "link0" first; the dropping chain starts with
    // "joint1".
    for (const Case& c : {Case{"0", 4, CONSTRAINT_UNIVERSALJOINT, "link0"},
                          Case{"1", 3, CONSTRAINT_BALLANDSOCKETJOINT, "joint1"}}) {
        SCOPED_TRACE(c.drop);
        hxChain* chain = Chain({{"name", "chain"}, {"origin", "0 0 200"}, {"links", "4"}, {"drop", c.drop}});
        ASSERT_NE(chain, nullptr);
        const hxPhysics_AF* af = chain->FigurePhysics();
        ASSERT_EQ(af->ConstraintCount(), c.constraints);
        for (int i = 0; i < c.constraints; i++) EXPECT_EQ(af->GetConstraint(i)->type, c.type) << i;
        const hxAFConstraint* first = af->GetConstraint(0);
        EXPECT_STREQ(first->name.Text(), c.firstName);
        if (c.type == CONSTRAINT_UNIVERSALJOINT) {
            // The top link is tied to the world at the spawn origin.
            EXPECT_EQ(first->body1, af->GetBody(0));
            EXPECT_EQ(first->body2, nullptr);
        } else {
            EXPECT_EQ(first->body1, af->GetBody(0));
            EXPECT_EQ(first->body2, af->GetBody(1));
            // 168 is 200 less one link of 32: the lower end of the top link, where the second
            // begins.
            EXPECT_TRUE(Near(static_cast<const hxAFConstraint_BallAndSocketJoint*>(first)->GetWorldAnchor(),
                             hxVec3(0, 0, 168), 1e-3f));
        }
        // Both cases use the same entity name, so the first chain goes before the second is
        // spawned.
        delete chain;
    }
}

TEST_F(AFEntityChainTest, LengthAndModelKeysShapeTheLinks) {
    hxChain* chain = Chain({{"name", "chain"}, {"origin", "0 0 100"}, {"links", "2"}, {"length", "20"},
                            {"model", "models/link.lwo"}});
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->ModelCount(), 2);
    EXPECT_NE(chain->ModelAt(0), nullptr);
    // -1 marks a link that has a model but has not been handed to the render world.
    EXPECT_EQ(chain->ModelDefHandleAt(1), -1);
    // "length" is for the whole chain: 20 over two links gives 10 each, so the second middle is
    // 100 - 5 - 10 = 85.
    EXPECT_TRUE(Near(chain->FigurePhysics()->GetBody(1)->current->worldOrigin, hxVec3(0, 0, 85), 1e-4f));
    // No links at all builds nothing.
    hxChain* none = Chain({{"name", "none"}, {"links", "0"}});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->FigurePhysics()->BodyCount(), 0);
}

TEST_F(AFEntityChainTest, ARestoredChainBuildsItsLinksAgainAndTakesTheirSavedBodies) {
    hxChain* chain = Chain({{"name", "chain"}, {"origin", "0 0 200"}, {"links", "4"}, {"drop", "1"}});
    ASSERT_NE(chain, nullptr);
    // Away from the 120 where this link is built, so the position checked at the end must come
    // from the save and not from the rebuilding.
    chain->FigurePhysics()->GetBody(2)->current->worldOrigin = hxVec3(5, 6, 7);
    hxFile_Memory file;
    {
        hxSaveGame save(&file);
        save.AddObject(chain);
        // The qualified name runs the chain's own Save without virtual dispatch. Restore is called
        // the same way below, so that what is read matches what was written.
        chain->hxChain::Save(&save);
    }
    // An entity restores without its spawn: its figure is empty until the restore builds it.
    hxChain* copy = Chain({{"name", "copy"}, {"links", "0"}});
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->FigurePhysics()->BodyCount(), 0);
    // The keys are set by hand because the rebuilding reads them: with these values it makes four
    // links and three joints for the saved bodies to fill.
    copy->spawnArgs.Set("links", "4");
    copy->spawnArgs.Set("drop", "1");
    copy->spawnArgs.Set("origin", "0 0 200");
    hxFile_Memory in("save");
    in.SetData(file.GetDataPtr(), file.Length());
    hxRestoreGame restore(&in);
    restore.AddObject(copy);
    copy->hxChain::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    ASSERT_EQ(copy->FigurePhysics()->BodyCount(), 4);
    EXPECT_EQ(copy->FigurePhysics()->ConstraintCount(), 3);
    EXPECT_EQ(copy->FigurePhysics()->GetBody(2)->current->worldOrigin, hxVec3(5, 6, 7));
}

// The ragdoll test map's fixed chain: left to the physics, it hangs where it was built, every
// link straight below the one above it, and comes to rest there.
TEST_F(AFEntityChainTest, AFixedChainLeftToThePhysicsHangsWhereItWasBuilt) {
    hxChain* chain = Chain({{"name", "chain"}, {"origin", "0 0 200"}, {"links", "4"}});
    ASSERT_NE(chain, nullptr);
    hxPhysics_AF* af = chain->FigurePhysics();
    // A chain already at rest would end the loop below before its first step, and the test would
    // pass without simulating anything.
    af->WakeUp();
    // At most 600 steps of 16 ms, 9.6 seconds of game time.
    for (int frame = 0; frame < 600 && !af->IsResting(); frame++) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        af->Simulate(16, gameLocal.gameTime);
    }
    EXPECT_TRUE(af->IsResting());
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const hxVec3 at = af->GetBody(i)->current->worldOrigin;
        // The tolerance is one unit, far wider than for the freshly built chain, because the
        // solver may let the joints drift a little while settling.
        EXPECT_TRUE(Near(at, hxVec3(0, 0, 200.0f - 16.0f - 32.0f * float(i)), 1.0f)) << at.ToString(2);
    }
}

}  // namespace
