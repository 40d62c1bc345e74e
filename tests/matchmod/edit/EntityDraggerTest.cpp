// The entity dragger: a grab under the crosshair while attack is held, the drag ended in the frame
// attack is released, the world never grabbed, a bound entity dragged through its master, a new
// ragdoll constraint numbered above the old ones, unbinding and deleting the selection.
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/edit/EntityDragger.h"
#include "tests/matchmod/af/AFFixture.h"
#include "tests/matchmod/edit/EditPlayerFixture.h"

#include "baselib/math/Angles.h"
#include "renderer/model/Model.h"

#include <string>

namespace {

// Presses and releases attack for the local player and checks what the entity dragger grabs,
// selects and lets go. Each call of the fixture's Update sets the button and runs the dragger for
// one frame, with boxes placed along the view taken in SetUp. The dragged entity is set only while
// a drag lasts, whereas the selection outlives the release and is what the console commands work
// on. The ragdoll fixture further down needs no view: it fills in the dragger's fields directly to
// test binding.
class EntityDraggerTest : public EditPlayerFixture {
protected:
    void SetUp() override {
        EditPlayerFixture::SetUp();
        // A failed assertion in the base SetUp returns only from that function, so this one still
        // runs and may find no player.
        if (player != nullptr) player->EyePositionAndAxis(eye, view);
    }
    // A solid box straight ahead of the eye.
    hxEntity* BoxAhead(const char* name, float distance) {
        // The first row of the view matrix points forward. The position is turned into text
        // because spawn arguments are strings.
        const hxVec3 at = eye + view[0] * distance;
        const std::string origin = at.ToString(2);
        return Spawn<hxEntity>({{"name", name}, {"origin", origin.c_str()}, {"mins", "-16 -16 -16"}, {"maxs", "16 16 16"}});
    }
    void Update(bool attack) {
        player->usercmd.buttons = attack ? 1 : 0;
        player->entityDragger.Update(player);
    }

    hxVec3 eye;
    hxMat3 view;
};

TEST_F(EntityDraggerTest, AttackGrabsTheEntityAheadAndReleaseEndsTheDragInThatFrame) {
    hxEntity* box = BoxAhead("crate", 100.0f);
    ASSERT_NE(box, nullptr);
    hxEntityDragger& dragger = player->entityDragger;

    // A frame without attack grabs nothing and makes no cursor. The cursor first appears with a
    // grab.
    Update(false);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    EXPECT_EQ(dragger.Cursor(), nullptr);

    Update(true);
    ASSERT_EQ(dragger.dragEntity.GetEntity(), box);
    EXPECT_EQ(dragger.Selected(), box);
    // A plain box has neither joints nor ragdoll bodies, hence joint -1 and an empty body name.
    EXPECT_EQ(dragger.joint, -1);
    EXPECT_EQ(dragger.bodyName, "");
    ASSERT_NE(dragger.Cursor(), nullptr);
    // The grabbed point lies on the box's near face, straight ahead in the view.
    EXPECT_NEAR(dragger.localPlayerPoint.x, 84.0f, 0.5f);
    EXPECT_NEAR(dragger.localPlayerPoint.y, 0.0f, 0.01f);
    // The box reaches 16 units each way from its centre, 100 units ahead. Its near face is
    // therefore 100 - 16 = 84 from the eye, and at x = -16 in the box's own space.
    EXPECT_NEAR(dragger.localEntityPoint.x, -16.0f, 0.5f);
    // Static physics is only marked, never pulled.
    EXPECT_EQ(dragger.Cursor()->thinkFlags & TH_THINK, 0u);

    // Held: the cursor follows the view and labels the entity.
    world.calls.clear();
    Update(true);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), box);
    bool labelled = false;
    // Only the text is searched for the name, so the check doesn't depend on how or where the
    // label is drawn.
    for (const std::string& call : world.calls) labelled |= call.find("crate") != std::string::npos;
    EXPECT_TRUE(labelled);

    // One update without attack is enough to end the drag, while the box stays selected.
    Update(false);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    EXPECT_EQ(dragger.Selected(), box);
    EXPECT_EQ(dragger.Cursor()->thinkFlags & TH_THINK, 0u);
}

TEST_F(EntityDraggerTest, NothingAheadOrTheWorldIsNeverGrabbed) {
    hxEntityDragger& dragger = player->entityDragger;
    // No box has been spawned in this test, so the level view meets no entity to grab.
    Update(true);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    // Looking down at the floor, which belongs to the world entity.
    player->viewAngles = hxAngles(80.0f, 0.0f, 0.0f);
    Update(true);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    // A hit on the world doesn't become the selection either, so the selection commands can't act
    // on the world.
    EXPECT_EQ(dragger.Selected(), nullptr);
}

TEST_F(EntityDraggerTest, ABoundEntityIsDraggedThroughItsMaster) {
    // The master stands off to the side, out of the line of sight, so only the child can be hit.
    hxEntity* master = Spawn<hxEntity>({{"name", "cart"}, {"origin", "0 300 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    hxEntity* child = BoxAhead("load", 100.0f);
    ASSERT_TRUE(master != nullptr && child != nullptr);
    child->AttachTo(master, true);
    Update(true);
    EXPECT_EQ(player->entityDragger.dragEntity.GetEntity(), master);
    // The selection moves to the master as well, not just the drag.
    EXPECT_EQ(player->entityDragger.Selected(), master);
}

TEST_F(EntityDraggerTest, SettingOrDeletingTheSelectionStopsTheDrag) {
    hxEntity* box = BoxAhead("crate", 100.0f);
    ASSERT_NE(box, nullptr);
    hxEntityDragger& dragger = player->entityDragger;
    Update(true);
    ASSERT_EQ(dragger.dragEntity.GetEntity(), box);
    // Clearing the selection ends the drag too, so the two can't be left pointing at different
    // things.
    dragger.SetSelected(nullptr);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    EXPECT_EQ(dragger.Selected(), nullptr);

    // Attack is still held from before, and the next frame grabs the box again without a release
    // in between.
    Update(true);
    ASSERT_EQ(dragger.Selected(), box);
    // The number is kept because the box pointer can't be used once the entity is deleted. The
    // check looks at its slot in the entity list instead.
    const int number = box->entityNumber;
    dragger.DeleteSelected();
    EXPECT_EQ(gameLocal.entities[number], nullptr);
    EXPECT_EQ(dragger.Selected(), nullptr);
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    // Nothing selected: deleting again does nothing.
    dragger.DeleteSelected();
}

TEST_F(EntityDraggerTest, TheConsoleCommandsActOnTheLocalPlayersDragger) {
    // Registers the game's commands for this test, and the matching shutdown at the end removes
    // them again.
    gameLocal.InitConsoleCommands();
    developer.SetInteger(1);
    player->health = 100;
    hxEntity* box = BoxAhead("crate", 100.0f);
    ASSERT_NE(box, nullptr);
    const int number = box->entityNumber;
    TestCommon().Clear();
    // CMDMODE_NOW runs the command inside this call, so its output can be checked on the next
    // line.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "saveSelected");
    EXPECT_NE(TestCommon().printed.find("no entity selected, set g_dragShowSelection 1"), std::string::npos);
    // One frame pressed and one released leave the box selected with no drag running, which is the
    // state the command then meets.
    Update(true);
    Update(false);
    ASSERT_EQ(player->entityDragger.Selected(), box);
    cmdSystem->BufferCommandText(CMDMODE_NOW, "deleteSelected");
    EXPECT_EQ(gameLocal.entities[number], nullptr);
    EXPECT_EQ(player->entityDragger.Selected(), nullptr);
    developer.SetInteger(0);
    gameLocal.ShutdownConsoleCommands();
}

TEST_F(EntityDraggerTest, ResetKeepsTheCursor) {
    ASSERT_NE(BoxAhead("crate", 100.0f), nullptr);
    hxEntityDragger& dragger = player->entityDragger;
    Update(true);
    hxCursor3D* cursor = dragger.Cursor();
    ASSERT_NE(cursor, nullptr);
    dragger.Reset();
    EXPECT_EQ(dragger.dragEntity.GetEntity(), nullptr);
    EXPECT_EQ(dragger.Selected(), nullptr);
    EXPECT_EQ(dragger.joint, -1);
    // The same pointer comes back after the reset, so a later grab has its cursor already and
    // needs no second one.
    EXPECT_EQ(dragger.Cursor(), cursor);
}

class EntityDraggerRagdollTest : public AFFixture {
protected:
    // The dragger as after grabbing the figure by the named body, without a joint.
    void GrabBody(const char* bodyName) {
        dragger.dragEntity.Set(figure);
        dragger.selected.Set(figure);
        dragger.body = figure->GetAFPhysics()->GetBodyId(bodyName);
        // With no joint chosen, BindSelected has to write the model's name for joint -1, which the
        // first test below looks for.
        dragger.joint = -1;
    }
    hxEntityDragger dragger;
};

TEST_F(EntityDraggerRagdollTest, BindingNumbersAboveTheOldConstraintsAndReplacesTheBodysOwn) {
    ASSERT_NE(Loaded({{"name", "figure"},
                      {"bindConstraint bind2", "ballAndSocket chest origin"},
                      {"bindConstraint bind1", "ballAndSocket head head"}}),
              nullptr);
    // The highest number in use is 2, so the new constraint becomes bind3. The chest's old bind2
    // is removed, while the head's bind1 belongs to another body and stays.
    GrabBody("chest");
    dragger.BindSelected();
    const hxDict& args = figure->spawnArgs;
    EXPECT_EQ(args.FindKey("bindConstraint bind2"), nullptr);
    ASSERT_NE(args.FindKey("bindConstraint bind3"), nullptr);
    // The expected joint name is taken from the model, so the test doesn't fix what joint -1 is
    // called.
    const std::string invalid = figure->GetAnimator()->RenderModel()->JointNameAt(-1);
    EXPECT_EQ(std::string(args.GetString("bindConstraint bind3")), "ballAndSocket chest " + invalid);
    EXPECT_STREQ(args.GetString("bindConstraint bind1"), "ballAndSocket head head");
    EXPECT_STREQ(args.GetString("bind"), "worldspawn");

    // Unbinding drops every binding key.
    dragger.UnbindSelected();
    // The prefix covers each numbered constraint, so the head's bind1 from the spawn arguments
    // must be gone too, not only the bind3 just added.
    EXPECT_EQ(args.MatchPrefix("bindConstraint "), nullptr);
    EXPECT_EQ(args.FindKey("bind"), nullptr);
}

TEST_F(EntityDraggerRagdollTest, OnlyALoadedFigureIsBound) {
    hxEntity* plain = Spawn<hxEntity>({{"name", "plain"}});
    ASSERT_NE(plain, nullptr);
    dragger.dragEntity.Set(plain);
    dragger.selected.Set(plain);
    dragger.BindSelected();
    // An entity that is no ragdoll is left as it was, without a bind key.
    EXPECT_EQ(plain->spawnArgs.FindKey("bind"), nullptr);
    ASSERT_NE(Figure(), nullptr);
    dragger.dragEntity.Set(figure);
    dragger.BindSelected();
    EXPECT_EQ(figure->spawnArgs.FindKey("bind"), nullptr);
}

}  // namespace
