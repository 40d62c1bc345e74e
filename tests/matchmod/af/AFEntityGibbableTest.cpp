// Gibbable figures and the generic map figure: the health that gibs, the game-wide spacing of
// gib bursts, gibbing without decals, the directions gibs fly in, "activate" with and without
// delays, and the saved gib state.
#include "tests/matchmod/af/AFFixture.h"

#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Spawns generic figures, gibs them through damage, the gib event or direct calls, and checks
// their flags, contents, velocities and posted events. SetUp supplies the damage and gib
// definitions and sets the clock and the gib spacing, which are shared game state that one gibbing
// changes for the next. Removal is mostly checked as a posted event, since the tests do not run
// the event queue. The longest test steps a figure frame by frame until it rests.
class AFEntityGibbableTest : public AFFixture {
protected:
    void SetUp() override {
        AFFixture::SetUp();
        decls.DefineEntity("damage_Gib", {{"damage", "1000"}});
        decls.DefineEntity("damage_soft", {{"damage", "1000"}, {"gibNonSolid", "1"}});
        decls.DefineEntity("gib_piece", {{"spawnclass", "hxAFEntity_Generic"}, {"model", "fig"},
                                         {"articulatedFigure", "fig"}, {"nodrop", "1"}});
        decls.DefineEntity("not_a_figure", {{"spawnclass", "hxStaticEntity"}});
        // A gib is refused while the clock is below nextGibTime, so with 1000 against 0 the first
        // one in a test gets through.
        gameLocal.gameTime = 1000;
        gameLocal.nextGibTime = 0;
        g_decals.SetInteger(1);
    }
    void TearDown() override {
        // The cvar outlives the test, and the test without decals leaves it at 0.
        g_decals.SetInteger(1);
        AFFixture::TearDown();
    }
    // A generic figure of the test skeleton spawned from the pairs (with its figure and model).
    hxAFEntity_Generic* Generic(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        // The caller's pairs cannot be joined to the fixed ones in one initializer list, so they
        // are put into the game's spawn arguments first and Spawn adds its own two.
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        return Spawn<hxAFEntity_Generic>({{"model", "fig"}, {"articulatedFigure", "fig"}});
    }
    // The damage definition that takes exactly this much health.
    void DefineDamage(int amount) { decls.DefineEntity("damage_test", {{"damage", FormatTemp("%d", amount)}}); }
};

TEST_F(AFEntityGibbableTest, DamageGibsOnlyBelowMinusTwentyAndWithTheKey) {
    struct Case {
        const char* gibKey;
        int damage;
        bool gibs;
    };
    // From 10 health, 30 damage leaves -20, which is not yet low enough, and 31 leaves -21, which
    // is. The same -21 without the key does not gib, nor does a hit that leaves 5.
    const Case cases[] = {{"1", 30, false}, {"1", 31, true}, {"0", 31, false}, {"1", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gib " << c.gibKey << " damage " << c.damage);
        // The gibbing case moves this to 1200 while the clock stays at 1000; without the reset the
        // case after it could be refused for the spacing and not for its missing key.
        gameLocal.nextGibTime = 0;
        hxAFEntity_Generic* e = Generic({{"name", "victim"}, {"health", "10"}, {"gib", c.gibKey}});
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->AcceptsDamage());
        DefineDamage(c.damage);
        e->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_test", 1.0f, -1);
        EXPECT_EQ(e->health, 10 - c.damage);
        EXPECT_EQ(e->gibbed, c.gibs);
        // Gibbing does not delete the entity at once. It posts the event that will, so the figure
        // can still be examined here.
        EXPECT_EQ(hxEvent::EventIsPosted(e, &EV_Gibbed), c.gibs);
        if (c.gibs) {
            // A corpse now, hit only by solid.
            EXPECT_EQ(e->GetAFPhysics()->ContentsOf(0), 1024);
            EXPECT_EQ(e->GetAFPhysics()->ClipMaskOf(0), 1);
            EXPECT_TRUE(e->renderEntity.noShadow);
            EXPECT_FLOAT_EQ(e->renderEntity.shaderParms[7], 1.0f);
        }
        delete e;
    }
}

TEST_F(AFEntityGibbableTest, ASecondGibWithinTwoHundredMsIsRefusedButStillRemoved) {
    hxAFEntity_Generic* first = Generic({{"name", "first"}, {"gibRemoveDelay", "2"}});
    hxAFEntity_Generic* second = Generic({{"name", "second"}, {"gibRemoveDelay", "2"}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->ProcessEvent(&EV_Gib, "damage_Gib");
    // 1150 is still below the 1200 that the first gib set.
    gameLocal.gameTime += 150;
    second->ProcessEvent(&EV_Gib, "damage_Gib");
    EXPECT_TRUE(first->gibbed);
    EXPECT_FALSE(second->gibbed);
    EXPECT_TRUE(hxEvent::EventIsPosted(first, &EV_Gibbed));
    EXPECT_TRUE(hxEvent::EventIsPosted(second, &EV_Gibbed));
    // 1000 + 200. The refused attempt at 1150 did not push it further.
    EXPECT_EQ(gameLocal.nextGibTime, 1200);
    // Past the spacing the second can still gib, and a gibbed one never gibs again.
    gameLocal.gameTime = 1201;
    second->ProcessEvent(&EV_Gib, "damage_Gib");
    EXPECT_TRUE(second->gibbed);
    // 1201 + 200: a gib that gets through starts the spacing again.
    EXPECT_EQ(gameLocal.nextGibTime, 1401);
    gameLocal.gameTime = 1500;
    first->ProcessEvent(&EV_Gib, "damage_Gib");
    // At 1500 the spacing is over, so the flag on the first figure is what stops it, and an
    // unchanged time shows that it did.
    EXPECT_EQ(gameLocal.nextGibTime, 1401);
}

TEST_F(AFEntityGibbableTest, WithoutDecalsAFigureGibsWithoutGibsOrLook) {
    g_decals.SetInteger(0);
    hxAFEntity_Generic* e = Generic({{"name", "victim"}, {"def_dropgibAF", "gib_piece"}});
    ASSERT_NE(e, nullptr);
    const int before = gameLocal.spawnedEntities.Num();
    e->ProcessEvent(&EV_Gib, "damage_Gib");
    EXPECT_TRUE(e->gibbed);
    // The figure has a gib definition, so an unchanged count means its pieces were held back.
    EXPECT_EQ(gameLocal.spawnedEntities.Num(), before);
    EXPECT_FALSE(e->renderEntity.noShadow);
    // No burst took place, so no spacing is claimed and another figure could gib at once.
    EXPECT_EQ(gameLocal.nextGibTime, 0);
    EXPECT_TRUE(hxEvent::EventIsPosted(e, &EV_Gibbed));
}

TEST_F(AFEntityGibbableTest, GibsFlyAgainstThenAlongTheDirectionAwayFromTheCentre) {
    hxAFEntity_Generic* e = Generic({{"name", "victim"}, {"def_dropgibAF_a", "gib_piece"},
                                     {"def_dropgibAF_b", "gib_piece"}, {"def_dropgibAF_c", "not_a_figure"}});
    // Keys that share the prefix all count, whatever their ending. The third names an entity that
    // is not a figure: it is spawned but not thrown.
    ASSERT_NE(e, nullptr);
    const int firstNew = gameLocal.spawnedEntities.Num();
    const hxVec3 dir(1, 0, 0);
    // Taken before the gibs exist; -1 asks for the bounds of the whole figure and not of one body.
    const hxVec3 centre = e->physics->WorldBoundsOf(-1).GetCenter();
    e->SpawnGibs(dir, "damage_Gib");
    std::vector<hxEntity*> gibs;
    for (hxEntity* ent = gameLocal.spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
        // The victim is a generic figure too and has to be kept out of the list.
        if (ent != e && ent->IsType(hxAFEntity_Generic::Type)) gibs.push_back(ent);
    }
    ASSERT_EQ(gibs.size(), 2u);
    // Three entities were spawned though two figures were found: the static one is the third.
    EXPECT_EQ(gameLocal.spawnedEntities.Num(), firstNew + 3);
    // The direction depends on the order of spawning, which the entity numbers give and the list
    // need not.
    std::sort(gibs.begin(), gibs.end(), [](hxEntity* a, hxEntity* b) { return a->entityNumber < b->entityNumber; });
    for (size_t i = 0; i < gibs.size(); i++) {
        SCOPED_TRACE(i);
        hxEntity* gib = gibs[i];
        hxVec3 away = gib->physics->WorldBoundsOf(-1).GetCenter() - centre;
        const float length = away.Length();
        // A gib right at the centre has no direction away from it; the zero vector is kept, as
        // dividing by its length would spoil the expected value.
        if (length > 0.0f) away = away * (1.0f / length);
        const hxVec3 along = i % 2 == 1 ? dir : -dir;
        // With a gib straight above the centre, the first would get (-1, 0, 1) * 225 = (-225, 0,
        // 225) and the second (225, 0, 225).
        const hxVec3 expected = (along + away) * 225.0f;
        EXPECT_TRUE(Near(gib->physics->LinearVelocityOf(0), expected, 0.5f));
        EXPECT_EQ(gib->physics->ContentsOf(0), 1024);
        EXPECT_TRUE(gib->renderEntity.noShadow);
        EXPECT_TRUE(hxEvent::EventIsPosted(gib, &EV_Remove));
    }
}

TEST_F(AFEntityGibbableTest, NonSolidGibbingPutsTheFigureToRest) {
    // Spawned without "nodrop", so it starts awake and the rest checked below comes from the
    // gibbing.
    hxAFEntity_Generic* e = Generic({{"name", "victim"}});
    ASSERT_NE(e, nullptr);
    e->ProcessEvent(&EV_Gib, "damage_soft");
    EXPECT_TRUE(e->gibbed);
    // Here the figure loses its contents and clip mask altogether, where an ordinary gibbing
    // leaves it a corpse that still meets solid. With nothing to land on it would fall on, so it
    // is put to rest.
    EXPECT_EQ(e->GetAFPhysics()->ContentsOf(0), 0);
    EXPECT_EQ(e->GetAFPhysics()->ClipMaskOf(0), 0);
    EXPECT_TRUE(e->GetAFPhysics()->IsResting());
}

TEST_F(AFEntityGibbableTest, AnUnknownDamageDefinitionIsAGameError) {
    hxAFEntity_Generic* e = Generic({{"name", "victim"}});
    ASSERT_NE(e, nullptr);
    EXPECT_THROW(e->GibEffects(hxVec3(0, 0, 1), "no_such_damage"), hxException);
    // The lookup fails before the flag is set, so the figure can still gib later with a valid
    // definition.
    EXPECT_FALSE(e->gibbed);
}

TEST_F(AFEntityGibbableTest, TheGibbedEventDeletesTheEntity) {
    hxAFEntity_Generic* e = Generic({{"name", "victim"}});
    ASSERT_NE(e, nullptr);
    // The event deletes the entity, after which the plain pointer must not be used; the handle
    // then gives null.
    const hxEntityHandle handle(e);
    e->ProcessEvent(&EV_Gibbed);
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(AFEntityGibbableTest, TheGenericFigureFallsUnlessNoDropAndActivatesWithDelays) {
    hxAFEntity_Generic* falling = Generic({{"name", "falling"}});
    hxAFEntity_Generic* resting = Generic({{"name", "resting"}, {"nodrop", "1"}});
    ASSERT_NE(falling, nullptr);
    ASSERT_NE(resting, nullptr);
    EXPECT_EQ(falling->physics, falling->GetAFPhysics());
    EXPECT_NE(falling->CombatModel(), nullptr);
    EXPECT_FALSE(falling->GetAFPhysics()->IsResting());
    EXPECT_TRUE(resting->GetAFPhysics()->IsResting());

    struct Case {
        const char* delay;
        bool posted;
    };
    for (const Case& c : {Case{"0", false}, Case{"0.5", true}}) {
        SCOPED_TRACE(c.delay);
        // "nodrop" has it start at rest, so being awake after the event is the work of the
        // activation.
        hxAFEntity_Generic* e = Generic({{"name", "thrown"}, {"nodrop", "1"}, {"init_velocity", "10 0 0"},
                                         {"init_avelocity", "0 0 3"}, {"init_velocityDelay", c.delay}});
        ASSERT_NE(e, nullptr);
        // The cast gives the null the entity pointer type that the event's argument needs.
        e->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        EXPECT_FALSE(e->GetAFPhysics()->IsResting());
        EXPECT_EQ(hxEvent::EventIsPosted(e, &EV_SetLinearVelocity), c.posted);
        // Without a delay the push is there at once. With 0.5 it waits in a posted event, so the
        // velocity is still 0.
        EXPECT_EQ(e->physics->LinearVelocityOf(0).x, c.posted ? 0.0f : 10.0f);
        // The angular velocity has no delay: it arrives at once either way.
        EXPECT_FALSE(hxEvent::EventIsPosted(e, &EV_SetAngularVelocity));
        EXPECT_EQ(e->physics->AngularVelocityOf(0).z, 3.0f);
        delete e;
    }
}

// A generic figure dropped on a floor and run a server frame at a time: once its physics rests,
// the frame's visual update clears the last think flag and the figure leaves the active list.
TEST_F(AFEntityGibbableTest, ADroppedGenericFigureLeavesTheActiveListOnceItRests) {
    hxStaticEntity* floor = Thing({{"name", "floor"}});
    ASSERT_NE(floor, nullptr);
    // Its top face is at z 0, which the heights checked at the end are measured from.
    hxClipModel slab(hxBounds(hxVec3(-512, -512, -16), hxVec3(512, 512, 0)), CONTENTS_SOLID);
    slab.LinkIntoSectors(floor, 0, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    // These belong to the shared game object and are put back after the loop, ahead of the checks
    // on its results, since a failing ASSERT leaves the function.
    const bool wasNewFrame = gameLocal.newFrame;
    const bool wasLastFrame = gameLocal.isLastFrame;
    const hxVec3 wasGravity = gameLocal.gravity;
    gameLocal.newFrame = true;
    gameLocal.isLastFrame = true;
    gameLocal.gravity.Set(0.0f, 0.0f, -1066.0f);

    hxAFEntity_Generic* e = Generic({{"name", "dropped"}, {"origin", "0 0 64"}, {"angle", "90"}});
    ASSERT_NE(e, nullptr);
    hxPhysics_AF* af = e->GetAFPhysics();
    EXPECT_TRUE(e->IsActive());
    // The figure's own rest rules: at most a few windows of one second past the landing.
    constexpr int MAX_FRAMES = 6000 / 16;
    int restFrame = -1;
    int inactiveFrame = -1;
    for (int frame = 0; frame < MAX_FRAMES && inactiveFrame < 0; frame++) {
        // The previous time is taken before the clock moves, so the frame spans the full 16 ms.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        e->FrameUpdate();
        // The update clears the think flags, but it is the sweep that takes the figure off the
        // active list, so it has to follow before IsActive is asked.
        gameLocal.SweepInactiveEntities();
        if (restFrame < 0 && af->IsResting()) restFrame = frame;
        if (!e->IsActive()) inactiveFrame = frame;
    }
    gameLocal.newFrame = wasNewFrame;
    gameLocal.isLastFrame = wasLastFrame;
    gameLocal.gravity = wasGravity;
    // The slab is a local object, so the sectors must let go of it before the test ends.
    slab.UnlinkFromSectors();

    ASSERT_GE(restFrame, 0) << "the figure never came to rest";
    EXPECT_GT(af->GetBody(0)->current->worldOrigin.z, 0.0f);
    // Built upright, this body is 40 above the figure's origin; below 20 the figure has fallen
    // over and lies on the floor.
    EXPECT_LT(af->GetBody(0)->current->worldOrigin.z, 20.0f);
    // The fall of 64 units alone takes 22 frames.
    EXPECT_GT(restFrame, 22) << "it rested before it landed";
    EXPECT_EQ(inactiveFrame, restFrame) << "thinking on with flags " << e->thinkFlags;
}

TEST_F(AFEntityGibbableTest, TheGibStateAndTheEditorFlagAreSaved) {
    hxAFEntity_Generic* e = Generic({{"name", "victim"}});
    ASSERT_NE(e, nullptr);
    // Set directly, so that saving is tested without the other changes a real gibbing makes.
    e->gibbed = true;
    e->keepRunningPhysics = true;
    hxFile_Memory file;
    {
        hxSaveGame save(&file);
        save.AddObject(e);
        // The two class levels are saved one after the other and must be restored in the same
        // order, as the file is read straight through.
        e->hxAFEntity_Gibbable::Save(&save);
        e->hxAFEntity_Generic::Save(&save);
    }
    hxAFEntity_Generic* copy = Generic({{"name", "copy"}, {"nodrop", "1"}});
    ASSERT_NE(copy, nullptr);
    hxFile_Memory in("save");
    in.SetData(file.GetDataPtr(), file.Length());
    hxRestoreGame restore(&in);
    restore.AddObject(copy);
    copy->hxAFEntity_Gibbable::Restore(&restore);
    copy->hxAFEntity_Generic::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_TRUE(copy->gibbed);
    EXPECT_TRUE(copy->keepRunningPhysics);
    EXPECT_NE(copy->CombatModel(), nullptr);
}

}  // namespace
