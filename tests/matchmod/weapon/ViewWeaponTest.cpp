// The view weapon: its GUI slots, foreshortened drawing, presentation while zoomed and while
// stale, events to the weapon, "callFunction", its save record, and its borrowed weapon pointer
// when the weapon is deleted in the middle of a frame.
#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/weapon/WeaponFixture.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestSkeleton.h"
#include "matchmod/anim/DeclModelDef.h"

#include <string>
#include <vector>

namespace {

class ViewWeaponTest : public WeaponFixture {};

// The slots are filled from "gui", "gui2" and "gui3" in turn, and the first gap ends the filling.
// With "gui2" absent or empty, "gui3" is ignored although it names a GUI, and without "gui" all
// three slots stay null.
TEST_F(ViewWeaponTest, GuiSlotsFillInOrderUntilOneIsMissing) {
    struct Case {
        Pairs keys;
        std::vector<const char*> slots;   // null: empty
    };
    const std::vector<Case> cases = {
        {{{"gui", "guis/a.gui"}, {"gui2", "guis/b.gui"}, {"gui3", "guis/c.gui"}}, {"guis/a.gui", "guis/b.gui", "guis/c.gui"}},
        {{{"gui", "guis/a.gui"}, {"gui3", "guis/c.gui"}}, {"guis/a.gui", nullptr, nullptr}},
        {{{"gui", "guis/a.gui"}, {"gui2", ""}, {"gui3", "guis/c.gui"}}, {"guis/a.gui", nullptr, nullptr}},
        {{{"gui2", "guis/b.gui"}}, {nullptr, nullptr, nullptr}},
    };
    for (size_t n = 0; n < cases.size(); n++) {
        SCOPED_TRACE(n);
        // Cleared for each case, so the flags checked below belong to this weapon alone.
        guis.privateCopies.clear();
        ASSERT_NE(Make("weapon_guis", cases[n].keys), nullptr);
        // Each weapon model's GUIs are its own copies.
        for (const bool privateCopy : guis.privateCopies) EXPECT_TRUE(privateCopy);
        for (int slot = 0; slot < 3; slot++) {
            hxUserInterface* gui = view->renderEntity.guis[slot];
            if (cases[n].slots[size_t(slot)] == nullptr) {
                EXPECT_EQ(gui, nullptr) << slot;
            } else {
                ASSERT_NE(gui, nullptr) << slot;
                // Compares with the object the test's GUI manager has under that name, so a GUI in
                // the wrong slot fails too.
                EXPECT_EQ(gui, guis.Gui(cases[n].slots[size_t(slot)])) << slot;
            }
        }
    }
}

TEST_F(ViewWeaponTest, TheVornakModelReplacesTheViewModelOnlyWhenItsKeyExists) {
    // Only the marine model has a "barrel" joint. The joint index therefore also tells which
    // skeleton the weapon looked its joints up in: 0 for the marine model, -1 for the other or for
    // none.
    hxTestSkeleton skeleton({{"barrel", -1, {0, 0, 0}}, {"flash", 0, {5, 0, 0}}}, "view_marine");
    skeleton.Add("view_vornak", {{"root", -1, {0, 0, 0}}});
    struct Case {
        bool vornak;
        Pairs keys;
        const char* model;   // null: none
        int barrel;
    };
    const std::vector<Case> cases = {
        {false, {{"model_view", "view_marine"}, {"model_view_vornak", "view_vornak"}}, "view_marine", 0},
        {true, {{"model_view", "view_marine"}, {"model_view_vornak", "view_vornak"}}, "view_vornak", -1},
        {true, {{"model_view", "view_marine"}}, "view_marine", 0},
        // Present and empty: no model at all.
        {true, {{"model_view", "view_marine"}, {"model_view_vornak", ""}}, nullptr, -1},
    };
    for (size_t n = 0; n < cases.size(); n++) {
        SCOPED_TRACE(n);
        ASSERT_NE(Make("weapon_models", cases[n].keys, cases[n].vornak), nullptr);
        // A freshly made weapon has not been raised yet, so its view model is still hidden.
        EXPECT_TRUE(view->IsConcealed());
        EXPECT_EQ(weapon->barrelJointView, cases[n].barrel);
        if (cases[n].model == nullptr) {
            EXPECT_EQ(view->renderEntity.model, nullptr);
            EXPECT_EQ(view->renderEntity.numJoints, 0);
            // There is no model definition to look at in this case, and the checks below would
            // follow a null pointer.
            continue;
        }
        ASSERT_NE(view->animator.ModelDef(), nullptr);
        EXPECT_STREQ(view->animator.ModelDef()->GetName(), cases[n].model);
        EXPECT_NE(view->renderEntity.model, nullptr);
    }
    // The skeleton is local and goes away at the end of this function, before the fixture's
    // teardown. The weapon is deleted first so that nothing is left using the test's models.
    delete weapon;
    weapon = nullptr;
}

TEST_F(ViewWeaponTest, ModificationSurfacesShowOnlyWithTheirModification) {
    const char* const surfaces[] = {"models/scope", "models/barrel", "models/stock", "models/grip"};
    for (const char* name : surfaces) materials.Define(name, "{ }");
    hxTestSkeleton skeleton;
    hxTestRenderModel& mesh = skeleton.Add("view_gun", {{"barrel", -1, {0, 0, 0}}});
    // One box for each material, added in the order of the names, so surface n of the mesh is bit
    // n of the mask.
    for (const char* name : surfaces) mesh.AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(1, 1, 1)), materials.FindMaterial(name, false));
    decls.DefineEntity("mod_scope", {{"mod_showsurface", "models/scope"}, {"mod_hidesurface", "models/barrel"}});
    const Pairs keys = {{"model_view", "view_gun"}, {"hidesurface", "models/stock"}, {"def_mod1", "mod_scope"}};
    struct Case {
        int mods;
        uint32_t hidden;   // bit per surface in the order above
    };
    // Without the modification its scope is hidden; with it the scope shows and its barrel goes.
    for (const Case& c : {Case{0, 0b0101u}, Case{1, 0b0110u}, Case{2, 0b0101u}}) {
        // Set before the weapon is made, because the mask is checked right after that without a
        // frame in between.
        player->inventory.weaponMods[0] = c.mods;
        ASSERT_NE(Make("weapon_modded", keys), nullptr);
        ASSERT_NE(view->renderEntity.model, nullptr);
        EXPECT_EQ(view->renderEntity.hideSurfaceMask, c.hidden) << c.mods;
    }
    // Deleted while the local skeleton and its mesh still exist.
    delete weapon;
    weapon = nullptr;
}

TEST_F(ViewWeaponTest, ForeshorteningScalesTheForwardAxisOnly) {
    ASSERT_NE(Make("weapon_short", {{"foreshorten", "0.5"}}), nullptr);
    view->physics->PlaceOrigin(hxVec3(100, 0, 50));
    view->physics->PlaceAxis(hxMat3::IDENTITY);
    // Carries the placement from the physics object over to the render entity. The scaling shows
    // up in the render entity's axis.
    view->SyncRenderTransform();
    EXPECT_EQ(view->renderEntity.origin, hxVec3(100, 0, 50));
    EXPECT_EQ(view->renderEntity.axis[0], hxVec3(0.5f, 0, 0));
    EXPECT_EQ(view->renderEntity.axis[1], hxVec3(0, 1, 0));
    // A joint 20 ahead and 4 up sits 10 ahead: the muzzle follows the drawn model.
    hxVec3 point(20, 0, 4);
    hxMat3 axis = hxMat3::IDENTITY;
    // 100 + 20 * 0.5 = 110 ahead and 50 + 4 = 54 up. The axis passed in must come back without the
    // scale, or whatever is attached to the joint would be squashed as well.
    view->ModelToWorld(point, axis);
    EXPECT_EQ(point, hxVec3(110, 0, 54));
    EXPECT_EQ(axis, hxMat3::IDENTITY);

    hxVec3 origin;
    hxMat3 renderAxis;
    // The transform handed to callers is unscaled, unlike the axis stored in the render entity.
    view->RenderTransform(origin, renderAxis);
    EXPECT_EQ(renderAxis, hxMat3::IDENTITY);
}

TEST_F(ViewWeaponTest, AZoomedOwnerWithAZoomGuiSeesNoModelButTheWeaponThinks) {
    wzTestWeapon* test = MakeTest({{"gui_zoom", "guis/zoom.gui"}});
    ASSERT_NE(test, nullptr);
    ASSERT_NE(test->zoomGui, nullptr);
    // A state waiting to run serves as the probe: if it runs, the weapon has had its think.
    test->SetState("Fire", 0);
    test->status = WP_READY;
    player->zoomed = true;
    view->PresentWeapon(true);
    // No model has been put in the render world, while the line below shows that the weapon ran
    // its state exactly once.
    EXPECT_EQ(view->modelDefHandle, -1);
    EXPECT_EQ(test->ran, std::vector<std::string>{"Fire"});
    // The selectors use the owner's entity number plus one, so even entity 0 gives a value other
    // than 0.
    EXPECT_EQ(view->renderEntity.viewSelectors[VIEW_ALLOW_SURFACE], player->entityNumber + 1);
    EXPECT_EQ(view->renderEntity.viewSelector5, player->entityNumber + 1);
    EXPECT_FALSE(test->ShowsCrosshair());
    player->zoomed = false;
    view->PresentWeapon(true);
    EXPECT_TRUE(test->ShowsCrosshair());
}

// Counts the requests to stop looping effects and otherwise behaves like the test weapon.
class LoopingWeapon final : public wzTestWeapon {
public:
    void StopLoopingEffects() override { stops++; }
    int stops = 0;
};

TEST_F(ViewWeaponTest, AStaleViewWeaponPresentsNothing) {
    LoopingWeapon looping;
    decls.DefineEntity("weapon_looping", {{"weaponclass", "wzTestWeapon"}});
    // Initialised directly on a stack object and not through the fixture's Make, because the test
    // needs this subclass. Init also attaches the weapon to the player's view weapon, as the next
    // line checks.
    looping.Init(player, gameLocal.FindEntityDef("weapon_looping", false), 0, false);
    ASSERT_EQ(view->weapon, &looping);
    // Going stale stops the looping effects once, as nothing would update them afterwards.
    EXPECT_FALSE(view->OnSnapshotStale());
    EXPECT_EQ(looping.stops, 1);
    view->SetFlag(EF_SNAPSHOT_STALE, true);
    // The stale flag counts only on a client. There the waiting "Fire" state must not run, and
    // once isClient is false again the same state runs although the flag is still set.
    gameLocal.isClient = true;
    looping.SetState("Fire", 0);
    view->PresentWeapon(true);
    EXPECT_TRUE(looping.ran.empty());
    gameLocal.isClient = false;
    view->PresentWeapon(true);
    EXPECT_EQ(looping.ran, std::vector<std::string>{"Fire"});
}

TEST_F(ViewWeaponTest, EventsAndFunctionsReachTheWeapon) {
    wzTestWeapon* test = MakeTest({});
    ASSERT_NE(test, nullptr);
    hxBitMsg empty;
    // The reload event needs no payload, so an empty message will do. It marks the weapon with
    // WFA_NET_RELOAD, while an unknown number such as 42 is reported as not handled.
    EXPECT_TRUE(view->HandleClientEvent(wzWeapon::EVENT_RELOAD, gameLocal.gameTime, empty));
    EXPECT_NE(test->flagsA & WFA_NET_RELOAD, 0);
    EXPECT_FALSE(view->HandleClientEvent(42, gameLocal.gameTime, empty));

    // The function name is looked up among the weapon's states and runs at once, without waiting
    // for a frame.
    view->ProcessEvent(&EV_CallFunction, "OwnerDied");
    EXPECT_EQ(test->ran, std::vector<std::string>{"OwnerDied"});
    // An unknown name is an error that names both the function and the entity, so a misspelt
    // script call does not pass silently.
    EXPECT_THROW(view->ProcessEvent(&EV_CallFunction, "NoSuchState"), hxException);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("Unknown function 'NoSuchState' on entity 'player1_weapon'"));
}

TEST_F(ViewWeaponTest, DeletingTheWeaponMidFrameLeavesTheBaseBehaviour) {
    wzTestWeapon* test = MakeTest({{"foreshorten", "0.5"}});
    ASSERT_NE(test, nullptr);
    ASSERT_EQ(view->weapon, test);
    player->firstPersonViewOrigin = hxVec3(8, 0, 0);
    player->firstPersonViewAxis = hxMat3::IDENTITY;
    // In noclip the gun does not sway: it sits exactly at the eye.
    player->noclip = true;
    // A full frame with the weapon in place first, so there is state from it that could wrongly
    // live on after the deletion.
    view->PresentWeapon(true);
    // The player drops its weapon between two steps of its frame.
    delete weapon;
    weapon = nullptr;
    // Destroying the weapon clears the view weapon's borrowed pointer. Every call below depends on
    // that, as it would otherwise reach a deleted object.
    EXPECT_EQ(view->weapon, nullptr);

    view->PresentWeapon(true);
    view->SyncRenderTransform();
    // The foreshortening of 0.5 belonged to the weapon and is gone with it: the joint 20 ahead of
    // the eye at 8 now lies at 8 + 20 = 28, not at 18.
    EXPECT_EQ(view->renderEntity.axis, hxMat3::IDENTITY);
    hxVec3 point(20, 0, 0);
    hxMat3 axis = hxMat3::IDENTITY;
    view->ModelToWorld(point, axis);
    EXPECT_EQ(point, hxVec3(28, 0, 0));
    EXPECT_EQ(view->physics->OriginOf(0), hxVec3(8, 0, 0));
    // Neither call has a weapon to pass on to. Both must return quietly, and the function call
    // must not throw as it does for an unknown name.
    view->OnSnapshotStale();
    view->ProcessEvent(&EV_CallFunction, "Idle");
    int values = 0;
    // The counter travels through the data pointer, as the lambda captures nothing. Only values
    // listed under the weapon's class are counted, and without a weapon there are none.
    view->EnumDebugValues([](const char* className, const char*, const char*, void* data) {
        if (std::string(className) == "wzWeapon") ++*static_cast<int*>(data);
    }, &values);
    EXPECT_EQ(values, 0);
}

TEST_F(ViewWeaponTest, PendingGuiEventsSurviveASave) {
    // No weapon has been made in this test, so the events stay queued in the view weapon.
    view->PostGUIEvent("weapon_init");
    view->PostGUIEvent("weapon_ammo");
    const std::vector<uint8_t> bytes = Saved([this](hxSaveGame& save) { view->Save(&save); });
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    wzViewWeapon copy;
    hxRestoreGame restore(&file);
    copy.Restore(&restore);
    ASSERT_EQ(copy.pendingGuiEvents.Num(), 2);
    // The second entry is the second event posted: the order must survive, since the GUI gets the
    // events one after the other.
    EXPECT_STREQ(copy.pendingGuiEvents[1].Text(), "weapon_ammo");

    // A count beyond what the record holds is refused before anything is made.
    const int32_t huge = 1 << 28;
    hxFile_Memory bad("bad");
    // The record starts with the number of events. These four bytes are all there is, so the count
    // promises entries that cannot follow, and the restore throws with the queue still empty.
    bad.SetData(reinterpret_cast<const char*>(&huge), 4);
    hxRestoreGame damaged(&bad);
    wzViewWeapon other;
    EXPECT_THROW(other.Restore(&damaged), hxException);
    EXPECT_EQ(other.pendingGuiEvents.Num(), 0);
}

}  // namespace
