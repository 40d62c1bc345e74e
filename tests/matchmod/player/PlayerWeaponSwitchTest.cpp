// The player's weapon handling: its two weapon entities, the weapon object made for the
// requested slot (and never again for the same slot), the switch through put-away and holster,
// refused weapon classes, the attack button with and without ammunition or a pending switch,
// the editor's drag, a disabled weapon, the focus steps and the frame that runs it all.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/player/Player.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/weapon/TestWeapon.h"
#include "tests/support/EngineRecorders.h"

#include <cstdio>
#include <string>

// A weapon class that stops firing while another slot is asked for.
class wzSwitchStopTestWeapon : public wzTestWeapon {
    HX_CLASS_PROTOTYPE(wzSwitchStopTestWeapon)

public:
    // This override is the one difference from wzTestWeapon, so what a test sees with
    // "weapon_stop" and not with the plain class comes from this answer.
    bool StopsFireOnPendingSwitch() const override { return true; }
};
HX_CLASS_TYPE(wzTestWeapon, wzSwitchStopTestWeapon, nullptr, hxClass::noStates)
HX_CLASS_CREATE(wzSwitchStopTestWeapon)

namespace {

constexpr int BUTTON_ATTACK = 0x01;

// Most tests drive the weapon code one pass at a time through Handle, setting the weapon's status
// by hand between passes where a raise or put-away would have to finish first. Others call a
// single step, or FrameUpdate for the whole frame.
class PlayerWeaponSwitchTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // "ammo_shells" maps to 1, which is why the tests load shells through inventory.ammo[1].
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}});
        decls.DefineEntity("weapon_free", {{"weaponclass", "wzTestWeapon"}, {"inv_name", "Free"}});
        // Each shot costs one shell, so ammo[1] at 0 leaves this weapon without shots, while
        // "weapon_free" names no ammo type and can be raised with nothing loaded.
        decls.DefineEntity("weapon_shells",
                           {{"weaponclass", "wzTestWeapon"}, {"ammoType", "ammo_shells"}, {"ammoRequired", "1"}});
        decls.DefineEntity("weapon_stop", {{"weaponclass", "wzSwitchStopTestWeapon"}});
        decls.DefineEntity("weapon_blaster", {{"weaponclass", "wzTestWeapon"}});
        // Cleared last, so that whatever the setup reported can't satisfy a later search for an
        // error text.
        TestCommon().Clear();
    }
    void TearDown() override {
        // The drag setting is global and would otherwise carry over into the next test.
        g_dragEntity.SetBool(false);
        // Tests that run frames point this at an array local to their body, which is gone by now,
        // so it is dropped before the base teardown runs.
        gameLocal.frameUserCmds = nullptr;
        PlayerFixture::TearDown();
    }
    // A player whose slots hold the definitions, all carried, slot 0 requested.
    hxPlayer* Armed(std::initializer_list<std::pair<const char*, const char*>> keys) {
        // The keys have to be in gameLocal.spawnArgs before the spawn. Whatever is set there after
        // Armed returns is meant for the next entity, as the vehicle test does.
        for (const auto& [key, value] : keys) gameLocal.spawnArgs.Set(key, value);
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        if (player == nullptr) return nullptr;
        // 0xffff sets bits 0 to 15, so a request for any of those slots is not turned down for
        // want of carrying it.
        player->inventory.weapons = 0xffff;
        player->idealWeapon = 0;
        return player;
    }
    // The cast is unchecked and holds as long as the slot's "weaponclass" is wzTestWeapon or
    // derives from it, as in the definitions above. With no weapon made yet the result is null.
    static wzTestWeapon* Held(hxPlayer* player) { return static_cast<wzTestWeapon*>(player->weapon); }
    // One pass of the weapon handling with the buttons held now and in the previous command.
    void Handle(hxPlayer* player, int buttons = 0, int oldButtons = 0) {
        // The old time is kept before the clock moves, so the pass sees exactly one frame between
        // the two. Passing (BUTTON_ATTACK, 0) makes a new press, (BUTTON_ATTACK, BUTTON_ATTACK) a
        // button held since the command before.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        player->oldButtons = oldButtons;
        player->usercmd.buttons = uint16_t(buttons);
        player->UpdateWeapon();
    }
    // Matches part of an error, so callers need not know what surrounds it; it covers the errors
    // recorded since the last Clear.
    bool Errored(const std::string& text) const {
        for (const std::string& error : TestCommon().errors) {
            if (error.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(PlayerWeaponSwitchTest, WeaponEntitiesAreMadeOnceAndNamedAfterThePlayer) {
    hxPlayer* player = Armed({{"name", "alice"}});
    ASSERT_NE(player, nullptr);
    hxEntity* view = player->weaponViewModel.GetEntity();
    hxEntity* world = player->weaponWorldModel.GetEntity();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(view->IsType(wzViewWeapon::Type));
    EXPECT_STREQ(view->name.Text(), "alice_weapon");
    EXPECT_STREQ(world->name.Text(), "alice_weapon_world");
    EXPECT_TRUE(world->HasFlag(EF_NETWORK_SYNC));
    EXPECT_TRUE(view->HasFlag(EF_KEEP_ON_CLEAR));
    EXPECT_TRUE(world->HasFlag(EF_KEEP_ON_CLEAR));
    // Spawning makes the two entities but no weapon object: that waits for the first pass, so no
    // slot is current yet.
    EXPECT_EQ(player->currentWeapon, -1);

    // Both still there: nothing new is made, and the current slot is left alone.
    player->currentWeapon = 3;
    player->SetupWeaponEntity();
    EXPECT_EQ(player->weaponViewModel.GetEntity(), view);
    EXPECT_EQ(player->weaponWorldModel.GetEntity(), world);
    EXPECT_EQ(player->currentWeapon, 3);

    // One lost: only that one is made again.
    delete world;
    player->SetupWeaponEntity();
    EXPECT_EQ(player->weaponViewModel.GetEntity(), view);
    ASSERT_NE(player->weaponWorldModel.GetEntity(), nullptr);
    EXPECT_STREQ(player->weaponWorldModel.GetEntity()->name.Text(), "alice_weapon_world");
    // Remaking the world model alone is enough to reset the slot from 3 to -1.
    EXPECT_EQ(player->currentWeapon, -1);
}

TEST_F(PlayerWeaponSwitchTest, ClientsAndSpectatorsMakeNoWeaponEntities) {
    hxPlayer* player = Armed({});
    ASSERT_NE(player, nullptr);
    const struct {
        bool client;
        bool spectating;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        // Both entities go first, because setup leaves existing ones alone and the test would then
        // prove nothing. In the second round both pointers are already null, and deleting null
        // does nothing.
        delete player->weaponViewModel.GetEntity();
        delete player->weaponWorldModel.GetEntity();
        gameLocal.isClient = c.client;
        player->spectating = c.spectating;
        player->SetupWeaponEntity();
        EXPECT_EQ(player->weaponViewModel.GetEntity(), nullptr) << c.client;
        EXPECT_EQ(player->weaponWorldModel.GetEntity(), nullptr) << c.client;
    }
    gameLocal.isClient = false;
}

TEST_F(PlayerWeaponSwitchTest, TheRequestedSlotGetsOneObjectThatIsRaisedWhileHolstered) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"def_weapon1", "weapon_shells"}});
    ASSERT_NE(player, nullptr);
    // The current slot is -1 and slot 0 is requested, so this first pass makes the object.
    Handle(player);
    wzWeapon* first = player->weapon;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(player->currentWeapon, 0);
    EXPECT_EQ(first->weaponIndex, 0);
    EXPECT_EQ(first->owner, player);
    EXPECT_EQ(first->ViewModel(), player->weaponViewModel.GetEntity());
    EXPECT_STREQ(player->animPrefix.Text(), "free");
    // Holstered with shots: raised.
    EXPECT_TRUE(first->IsHolstered());
    EXPECT_NE(first->flagsA & WFA_RAISE_REQUESTED, 0);
    EXPECT_TRUE(player->animChannels.torso.thread.CurrentStateIs("Torso_RaiseWeapon"));

    // The same slot asked for again, even by the object maker itself, keeps the object.
    for (int i = 0; i < 3; i++) Handle(player);
    player->CreateWeaponObject(0);
    EXPECT_EQ(player->weapon, first);
    // Making the first weapon is no switch, and neither is asking for the same slot again, so no
    // previous slot is recorded.
    EXPECT_EQ(player->previousWeapon, -1);
}

TEST_F(PlayerWeaponSwitchTest, ASwitchPutsAwayTheWeaponThenReplacesItOnceHolstered) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"def_weapon2", "weapon_shells"}});
    ASSERT_NE(player, nullptr);
    // Slot 2 needs shells to be raised at the end; with none, the pass would give it up and ask
    // for the best weapon instead.
    player->inventory.ammo[1] = 5;
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    wzWeapon* first = player->weapon;
    // The object starts out holstered, and a holstered weapon is replaced without being lowered.
    // Marking it ready makes the switch go through the put-away first.
    first->SetStatus(WP_READY);
    player->idealWeapon = 2;
    Handle(player);
    // Still in hand, going down.
    EXPECT_EQ(player->weapon, first);
    EXPECT_NE(first->flagsA & WFA_LOWER_REQUESTED, 0);
    EXPECT_EQ(player->currentWeapon, 0);

    // This ends the put-away by hand. The next pass finds the weapon holstered and slot 2 still
    // requested, so it replaces the object and records slot 0 as the previous one.
    first->SetStatus(WP_HOLSTERED);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    EXPECT_EQ(player->currentWeapon, 2);
    EXPECT_EQ(player->previousWeapon, 0);
    EXPECT_EQ(player->weapon->weaponIndex, 2);
    EXPECT_NE(player->weapon->flagsA & WFA_RAISE_REQUESTED, 0);
    // The view weapon now belongs to the new object.
    auto* view = static_cast<wzViewWeapon*>(player->weaponViewModel.GetEntity());
    EXPECT_EQ(view->weapon, player->weapon);
}

TEST_F(PlayerWeaponSwitchTest, AResyncRebuildsTheWeaponAtOnceAndCatchesUp) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"def_weapon1", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    // A ready weapon would normally be lowered first, as in the test above. With weaponResync set,
    // the same request is met within a single pass.
    player->weapon->SetStatus(WP_READY);
    player->idealWeapon = 1;
    player->weaponResync = true;
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    EXPECT_EQ(player->currentWeapon, 1);
    // "NetCatchup" ran at once and handed over to the class's idle.
    EXPECT_STREQ(Held(player)->LastState(), "Idle");
    // The flag is used up by the rebuild, so the next switch takes the ordinary way through the
    // holster.
    EXPECT_FALSE(player->weaponResync);
}

TEST_F(PlayerWeaponSwitchTest, AWeaponClassThatIsNoWeaponIsRefusedByName) {
    // One name that is no known class, one real class that isn't a weapon, and the player's own
    // class: finding a class by name is not enough, it has to be a weapon.
    const char* classes[] = {"wzNoSuchWeapon", "hxAnimatedEntity", "hxPlayer"};
    for (const char* className : classes) {
        // Defined again under the same name each round, so only the class differs while the
        // expected message keeps 'weapon_odd'.
        decls.DefineEntity("weapon_odd", {{"weaponclass", className}});
        hxPlayer* player = Armed({{"def_weapon0", "weapon_odd"}});
        ASSERT_NE(player, nullptr);
        TestCommon().Clear();
        EXPECT_THROW(Handle(player), hxException);
        EXPECT_TRUE(Errored(std::string("Invalid weapon class '") + className +
                            "' specified for weapon 'weapon_odd'"))
            << className;
        EXPECT_EQ(player->weapon, nullptr);
        // Each round spawns its player into client slot 0, so the last one has to leave first.
        delete player;
    }
}

TEST_F(PlayerWeaponSwitchTest, MissingSlotDefinitionsEndTheMap) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_gone"}});
    ASSERT_NE(player, nullptr);
    // The slot names a definition that doesn't exist, so the error carries that name. Slot 5 below
    // has no name to report, so its error carries the slot number.
    EXPECT_THROW(Handle(player), hxException);
    EXPECT_TRUE(Errored("Could not find weapon definition 'weapon_gone'"));
    // A slot with no definition name at all.
    player->idealWeapon = 5;
    TestCommon().Clear();
    EXPECT_THROW(Handle(player), hxException);
    EXPECT_TRUE(Errored("Weapon definition not found for weapon 5"));
    EXPECT_EQ(player->weapon, nullptr);
}

TEST_F(PlayerWeaponSwitchTest, TheAttackButtonFiresOnlyAReadyWeaponWithShots) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_shells"}, {"weapon0_best", "1"},
                              {"def_weapon3", "weapon_shells"}, {"weapon3_best", "1"},
                              {"def_weapon5", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    struct Case {
        // The status given to the weapon by hand, together with the shells left in ammo[1].
        int status;
        int ammo;
        bool held;          // attack bit of the weapon and state bit 4
        int idealAfter;     // -2: unchanged
    };
    // Empty with no shells: the best rule finds no slot with shots (5 is not best) and takes 0.
    const Case cases[] = {{WP_READY, 3, true, -2}, {WP_OUTOFAMMO, 0, false, 0}, {WP_RISING, 3, false, -2},
                          {WP_RELOAD, 3, true, -2}};
    for (const Case& c : cases) {
        player->idealWeapon = 3;
        // CreateWeaponObject keeps the object when the slot is already current, so the old one is
        // deleted and the slot reset; otherwise every case after the first would reuse the same
        // weapon.
        player->currentWeapon = -1;
        delete player->weapon;
        player->weapon = nullptr;
        player->inventory.ammo[1] = c.ammo;
        player->CreateWeaponObject(3);
        ASSERT_NE(player->weapon, nullptr);
        // In view, as the combat step brings it before the button is handled.
        player->weapon->RaiseWeapon();
        player->weapon->SetStatus(c.status);
        // Both attack marks start cleared, so finding them set afterwards can only be the work of
        // HandleAttackButton.
        player->weapon->ReleaseAttack();
        player->SetStateBit(PLAYER_STATEBIT_ATTACK_HELD, false);
        const int before = player->weapon->lastAttackTime;
        player->HandleAttackButton();
        EXPECT_EQ((player->weapon->flagsA & WFA_ATTACK_HELD) != 0, c.held) << c.status;
        // A reloading weapon holds the attack without taking the time or the state bit.
        const bool reloading = c.status == WP_RELOAD;
        EXPECT_EQ(player->HasStateBit(PLAYER_STATEBIT_ATTACK_HELD), c.held && !reloading) << c.status;
        EXPECT_EQ(player->weapon->lastAttackTime, c.held && !reloading ? gameLocal.gameTime : before) << c.status;
        // For the empty weapon the request moves from 3 to 0; in the other three cases it stays at
        // 3, the slot asked for at the top of the loop.
        EXPECT_EQ(player->idealWeapon, c.idealAfter == -2 ? 3 : c.idealAfter) << c.status;
    }
}

TEST_F(PlayerWeaponSwitchTest, APendingSwitchStopsTheFireOfAClassThatAsksForIt) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_stop"}, {"def_weapon1", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    gameLocal.isMultiplayer = true;
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    player->weapon->SetStatus(WP_READY);
    // With no switch pending even this class fires. That sets the attack bit, so the second call
    // has something to release.
    player->HandleAttackButton();
    EXPECT_NE(player->weapon->flagsA & WFA_ATTACK_HELD, 0);
    // The current slot is still 0, so requesting 1 leaves a switch pending, and the same button
    // call now releases the attack and clears the player's state bit.
    player->idealWeapon = 1;
    player->HandleAttackButton();
    EXPECT_EQ(player->weapon->flagsA & WFA_ATTACK_HELD, 0);
    EXPECT_FALSE(player->HasStateBit(PLAYER_STATEBIT_ATTACK_HELD));
}

TEST_F(PlayerWeaponSwitchTest, TheDeadZoneFreezeHoldsTheAttackOnlyInADeadZoneGame) {
    // Type 8 is the dead zone game. The attack is held back only when type and freeze agree: 8
    // without the freeze fires, and so does type 1 with the freeze left on.
    const struct {
        int gameType;
        bool freeze;
        bool fires;
    } cases[] = {{8, true, false}, {8, false, true}, {1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameType);
        hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}});
        ASSERT_NE(player, nullptr);
        Handle(player);
        ASSERT_NE(player->weapon, nullptr);
        player->weapon->SetStatus(WP_READY);
        gameLocal.gameType = c.gameType;
        gameLocal.deadZoneFreeze = c.freeze;
        player->HandleAttackButton();
        EXPECT_EQ((player->weapon->flagsA & WFA_ATTACK_HELD) != 0, c.fires);
        EXPECT_EQ(player->HasStateBit(PLAYER_STATEBIT_ATTACK_HELD), c.fires);
        // Both are set back so that the next round spawns its player and raises its weapon in an
        // ordinary game.
        gameLocal.gameType = 0;
        gameLocal.deadZoneFreeze = false;
        delete player;
    }
}

TEST_F(PlayerWeaponSwitchTest, BoardingAVehicleHidesTheWeaponsModelsAndLeavingShowsThemAgain) {
    decls.DefineEntity("vehicle_ai_null_position", {});
    // A seat that leaves its occupant in view: only the boarding hides the weapon.
    decls.DefineEntity("seat_open", {{"driverVisible", "1"}});
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    // The models exist from the spawn, but a pass is needed to put a weapon in hand before
    // boarding.
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    hxEntity* view = player->weaponViewModel.GetEntity();
    hxEntity* world = player->weaponWorldModel.GetEntity();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(world, nullptr);
    // The player is already spawned, so these keys reach the vehicle: its one position uses the
    // open seat.
    gameLocal.spawnArgs.Set("def_position", "seat_open");
    gameLocal.spawnArgs.Set("name", "buggy");
    auto* vehicle = Spawn<wzVehicle>({{"origin", "200 0 1"}});
    ASSERT_NE(vehicle, nullptr);
    ASSERT_TRUE(player->TryEnterVehicle(vehicle));
    EXPECT_TRUE(view->IsConcealed());
    EXPECT_TRUE(world->IsConcealed());
    ASSERT_TRUE(player->ExitVehicle(true));
    EXPECT_FALSE(view->IsConcealed());
    EXPECT_FALSE(world->IsConcealed());
    delete vehicle;
    delete player;
}

TEST_F(PlayerWeaponSwitchTest, AHolsteredWeaponWithoutShotsAsksForTheBestWeapon) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"def_weapon4", "weapon_shells"},
                              {"weapon4_best", "1"}});
    ASSERT_NE(player, nullptr);
    // Slot 4 is marked best but has no shells, so it can't be chosen again. Its object is still
    // made, and the request has moved to 0 by the end of the same pass.
    player->idealWeapon = 4;
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    // No shells: not raised, and slot 0 is taken since no best slot has shots.
    EXPECT_EQ(player->idealWeapon, 0);
    EXPECT_EQ(player->weapon->flagsA & WFA_RAISE_REQUESTED, 0);
}

TEST_F(PlayerWeaponSwitchTest, DraggingEntitiesLowersTheWeaponAndNeverFires) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    player->weapon->SetStatus(WP_READY);
    g_dragEntity.SetBool(true);
    // The button is down on every pass, so an attack bit that stays clear is due to the dragging
    // and not to a lack of input.
    for (int i = 0; i < 3; i++) Handle(player, BUTTON_ATTACK, BUTTON_ATTACK);
    EXPECT_TRUE(player->weapon->Hiding());
    EXPECT_EQ(player->weapon->flagsA & WFA_ATTACK_HELD, 0);
    EXPECT_FALSE(player->combatActive);
}

// With the weapons disabled, a tip stands in their place: attack takes it down; with them
// enabled attack fires and the tip stays.
TEST_F(PlayerWeaponSwitchTest, AttackTakesATipDownOnlyWhileTheWeaponsAreDisabled) {
    for (const bool disabled : {true, false}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        // The first round's player is not deleted, so the second takes client slot 1 and stands
        // 200 units away: disabled gives slot 0 at x = 0, enabled gives slot 1 at x = 200.
        const int slot = disabled ? 0 : 1;
        gameLocal.spawnArgs.Set("def_weapon0", "weapon_free");
        hxPlayer* player = SpawnPlayer(hxVec3(200.0f * float(slot), 0, 1), slot);
        ASSERT_NE(player, nullptr);
        player->inventory.weapons = 0xffff;
        player->idealWeapon = 0;
        // Set before the first pass, which is what brings weaponsDisabled into line with it.
        player->weaponEnabled = !disabled;
        Handle(player);
        ASSERT_NE(player->weapon, nullptr);
        ASSERT_EQ(player->weaponsDisabled, disabled);
        player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
        player->ShowTip("title", "the gun is gone", false);
        ASSERT_TRUE(player->tipShown);
        // The previous buttons default to 0, so this is a new press.
        Handle(player, BUTTON_ATTACK);
        EXPECT_EQ(player->tipShown, !disabled);
        hxStateGui* hud = guis.Gui("guis/hud.gui");
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->namedEvents.back(), disabled ? "tipWindowDown" : "tipWindowUp");
        // Both rounds look up the same gui by name, so the events of the first must not be left
        // for the second to find.
        hud->namedEvents.clear();
    }
}

TEST_F(PlayerWeaponSwitchTest, ADisabledWeaponStartsHiddenInItsCinematic) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"cursor", "guis/cursor.gui"}});
    ASSERT_NE(player, nullptr);
    // weaponEnabled is the wish and weaponsDisabled the state the pass derives from it, so one
    // pass is enough to make the weapon, start its cinematic state and hide the crosshair.
    player->weaponEnabled = false;
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    EXPECT_TRUE(player->weaponsDisabled);
    EXPECT_TRUE(player->weapon->InCinematic());
    EXPECT_TRUE(player->weapon->Hiding());
    EXPECT_STREQ(Held(player)->LastState(), "EnterCinematic");
    hxStateGui* cursor = guis.Gui("guis/cursor.gui");
    ASSERT_NE(cursor, nullptr);
    ASSERT_FALSE(cursor->namedEvents.empty());
    EXPECT_EQ(cursor->namedEvents.back(), "crossHide");
}

TEST_F(PlayerWeaponSwitchTest, WithTheWeaponsAwayTheAttackButtonClosesATargetsTip) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"hud", "guis/hud.gui"}});
    ASSERT_NE(player, nullptr);
    hxStateGui* hud = guis.Gui("guis/hud.gui");
    ASSERT_NE(hud, nullptr);
    player->weaponEnabled = false;
    Handle(player);
    ASSERT_TRUE(player->weaponsDisabled);
    player->ShowTip("Doors", "Press use", false);
    ASSERT_TRUE(player->tipShown);
    // A pass without the button shows that time alone doesn't take the tip down; the press that
    // follows does.
    Handle(player);
    EXPECT_TRUE(player->tipShown);
    Handle(player, BUTTON_ATTACK);
    EXPECT_FALSE(player->tipShown);
    ASSERT_FALSE(hud->namedEvents.empty());
    EXPECT_EQ(hud->namedEvents.back(), "tipWindowDown");
    // Closed, the next tip shows.
    player->ShowTip("Lifts", "Stand still", false);
    EXPECT_TRUE(player->tipShown);
    EXPECT_EQ(hud->namedEvents.back(), "tipWindowUp");
}

TEST_F(PlayerWeaponSwitchTest, OnlyANewPressUsesTheFocusedEntity) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    // Focus type and entity are set by hand, so a plain animated entity serves for all three
    // kinds.
    hxEntity* target = Spawn<hxAnimatedEntity>({{"name", "door"}});
    ASSERT_NE(target, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    const int kinds[] = {hxPlayer::FOCUS_VEHICLE, hxPlayer::FOCUS_USABLE, hxPlayer::FOCUS_USABLE_SEAT};
    for (int kind : kinds) {
        player->focusType = kind;
        player->focusEntity.Set(target);
        // Held since the previous command: the weapon goes down, the focus stays.
        Handle(player, BUTTON_ATTACK, BUTTON_ATTACK);
        EXPECT_EQ(player->focusType, kind);
        EXPECT_TRUE(player->weapon->Hiding());
        EXPECT_FALSE(player->combatActive);
        // A new press: used once, and the focus is gone.
        Handle(player, BUTTON_ATTACK, 0);
        EXPECT_EQ(player->focusType, 0) << kind;
        EXPECT_EQ(player->focusEntity.GetEntity(), nullptr) << kind;
        // Back to combat: the weapon comes up again.
        Handle(player, BUTTON_ATTACK, BUTTON_ATTACK);
        EXPECT_TRUE(player->combatActive);
        EXPECT_FALSE(player->weapon->Hiding());
    }
}

TEST_F(PlayerWeaponSwitchTest, TalkingStartsOnlyOnANewPressWithinRange) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_blaster"}});
    ASSERT_NE(player, nullptr);
    hxEntity* character = Spawn<hxAnimatedEntity>({{"name", "marine"}});
    ASSERT_NE(character, nullptr);
    // A focused character needs health above zero; the end of the test takes it away to show the
    // focus being dropped.
    character->health = 50;
    Handle(player);
    player->focusType = hxPlayer::FOCUS_CHARACTER;
    player->focusEntity.Set(character);
    // Set by hand to say that the character is within talking range, so what differs between the
    // next two passes is the press alone.
    player->talkCursor = true;

    Handle(player, BUTTON_ATTACK, BUTTON_ATTACK);
    EXPECT_EQ(player->talkPartner.GetEntity(), nullptr);
    Handle(player, BUTTON_ATTACK, 0);
    EXPECT_EQ(player->talkPartner.GetEntity(), character);
    EXPECT_NE(player->buttonMask & BUTTON_ATTACK, 0);

    // A character without health is no focus any more.
    character->health = 0;
    Handle(player, BUTTON_ATTACK, 0);
    EXPECT_EQ(player->focusType, 0);
}

// The new press talks to the AI: a follower takes the player as its leader, once a partner.
TEST_F(PlayerWeaponSwitchTest, APressWithinRangeTalksToTheAI) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_blaster"}});
    ASSERT_NE(player, nullptr);
    // Spawn is called without keys here, so the name is set in gameLocal.spawnArgs beforehand.
    gameLocal.spawnArgs.Set("name", "buddy");
    hxAI* ai = Spawn<hxAI>();
    ASSERT_NE(ai, nullptr);
    ai->health = 50;
    // In this talk state a talk makes the player the leader, which gives the test something to see
    // on the AI's side as well as the player's.
    ai->talkState = TALKSTATE_FOLLOW;
    Handle(player);
    player->focusType = hxPlayer::FOCUS_CHARACTER;
    player->focusEntity.Set(ai);
    player->talkCursor = true;
    Handle(player, BUTTON_ATTACK, 0);
    EXPECT_EQ(player->talkPartner.GetEntity(), ai);
    EXPECT_EQ(ai->leader.GetEntity(), player);
    // While the partner resolves, another press starts nothing: the leader stays.
    Handle(player, BUTTON_ATTACK, 0);
    EXPECT_EQ(ai->leader.GetEntity(), player);
}

TEST_F(PlayerWeaponSwitchTest, ReloadingStartsTheTorsoReloadOnce) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    player->weapon->SetStatus(WP_RELOAD);
    Handle(player);
    EXPECT_TRUE(player->HasStateBit(PLAYER_STATEBIT_TORSO_RELOAD));
    // The state bit lasts as long as the weapon reports a reload, so the first pass after it is
    // ready again clears the bit.
    player->weapon->SetStatus(WP_READY);
    Handle(player);
    EXPECT_FALSE(player->HasStateBit(PLAYER_STATEBIT_TORSO_RELOAD));
}

TEST_F(PlayerWeaponSwitchTest, TheFrameHandlesTheWeaponOfALivingPlayerOnly) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"def_weapon1", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    // FrameUpdate takes its command from this array, indexed by client, and zeroed entries mean no
    // buttons and no impulse. TearDown drops the pointer to it.
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    gameLocal.frameUserCmds = cmds;
    const struct {
        int health;
        bool spectating;
        bool made;
    } cases[] = {{0, false, false}, {100, true, false}, {100, false, true}};
    for (const auto& c : cases) {
        // Each round starts with no object and no current slot, so a weapon found afterwards was
        // made by that very frame.
        delete player->weapon;
        player->weapon = nullptr;
        player->currentWeapon = -1;
        player->health = c.health;
        player->spectating = c.spectating;
        gameLocal.gameTime += FRAME_MSEC;
        player->FrameUpdate();
        EXPECT_EQ(player->weapon != nullptr, c.made) << c.health << " " << c.spectating;
    }
    // An impulse selects a carried slot, and the frames that follow bring it up.
    cmds[0].impulse = 1;
    // An impulse counts as new when this bit differs from the player's last flags, so it is
    // flipped: 0 becomes 1, 1 becomes 0. The command then stays the same, so the frames below
    // carry one impulse and not three.
    cmds[0].flags = uint8_t(player->oldCmdFlags ^ 1);
    // More than one frame, since selecting the slot and replacing the weapon need not fall in the
    // same one.
    for (int i = 0; i < 3; i++) {
        gameLocal.gameTime += FRAME_MSEC;
        player->FrameUpdate();
    }
    EXPECT_EQ(player->idealWeapon, 1);
    EXPECT_EQ(player->currentWeapon, 1);
    ASSERT_NE(player->weapon, nullptr);
    EXPECT_EQ(player->weapon->weaponIndex, 1);
}

TEST_F(PlayerWeaponSwitchTest, TheFrameRunsTheTorsoAndLegsStatesOfAPlayerInPlayOnly) {
    hxPlayer* player = Armed({});
    ASSERT_NE(player, nullptr);
    // Unarmed: no raise of a weapon changes the torso after the states ran.
    player->idealWeapon = -1;
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    gameLocal.frameUserCmds = cmds;
    for (bool spectating : {true, false}) {
        // Put back to idle each round, so the think state can be reached only if this frame ran
        // the torso's states.
        player->ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
        player->spectating = spectating;
        gameLocal.gameTime += FRAME_MSEC;
        player->FrameUpdate();
        // The idle state ran and handed over to its think state, or waits unrun.
        EXPECT_EQ(player->animChannels.torso.thread.CurrentStateIs("Torso_IdleThink"), !spectating) << spectating;
    }
}

TEST_F(PlayerWeaponSwitchTest, LeavingAVehicleTurnsTheViewToTheExitAndShowsTheWeaponAgain) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}});
    ASSERT_NE(player, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    // The key is added after the spawn, and asking for CursorGui below makes sure the gui exists
    // before its events are read.
    player->spawnArgs.Set("cursor", "guis/cursor.gui");
    ASSERT_NE(player->CursorGui(), nullptr);
    hxStateGui& cross = *guis.Gui("guis/cursor.gui");
    // Cleared so that front() below is the first event sent by leaving the vehicle.
    cross.namedEvents.clear();
    hxEntity* view = player->weaponViewModel.GetEntity();
    ASSERT_NE(view, nullptr);
    // No real vehicle is boarded here, so the model is hidden by hand to give the exit something
    // to show again.
    view->Conceal();
    // Out of a vehicle without an exit place: the exit faces along the body's axis.
    player->vehicleSeat.seated = true;
    player->vehicleSeat.hasExit = true;
    player->viewAngles = hxAngles(20.0f, 135.0f, 5.0f);
    player->usercmd.angles[0] = 0;
    // Command angles are 16-bit fractions of a turn: 16384 / 65536 * 360 = 90. The view must end
    // at yaw 0, so the delta has to cancel the command: 0 - 90 = -90.
    player->usercmd.angles[1] = 16384;   // 90 degrees
    player->usercmd.angles[2] = 0;
    EXPECT_TRUE(player->ExitVehicle(false));
    EXPECT_FALSE(player->vehicleSeat.IsInVehicle());
    EXPECT_EQ(player->viewAngles, hxAngles(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(player->deltaViewAngles.yaw, -90.0f);
    EXPECT_FALSE(view->IsConcealed());
    ASSERT_FALSE(cross.namedEvents.empty());
    EXPECT_EQ(cross.namedEvents.front(), "showCrossCombat");
    // Not in a vehicle: nothing to leave.
    EXPECT_FALSE(player->ExitVehicle(true));
}

TEST_F(PlayerWeaponSwitchTest, TheFlashlightAndReloadImpulsesReachTheWeaponInHandThroughTheirGates) {
    decls.DefineEntity("weapon_lamp", {{"weaponclass", "wzTestWeapon"}, {"clipSize", "10"}});
    hxPlayer* player = Armed({{"def_weapon0", "weapon_lamp"}, {"weapon0_flashlight", "1"}});
    ASSERT_NE(player, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    ASSERT_EQ(player->currentWeapon, 0);
    // The lamp is in hand already: it toggles its own light.
    player->PerformImpulse(50);
    EXPECT_NE(player->weapon->flagsA & WFA_FLASHLIGHT_REQUESTED, 0);

    // The first row passes every gate and each other row closes just one, so a refused reload
    // names the gate that refused it.
    const struct {
        const char* what;
        bool client, spectating, cinematic;
        int influence;
        bool reloads;
    } cases[] = {
        {"in play", false, false, false, 0, true},
        {"on a client", true, false, false, 0, false},
        {"spectating", false, true, false, 0, false},
        {"in a cinematic", false, false, true, 0, false},
        {"under an influence", false, false, false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the flashlight request from above and the reload request of the round before, so
        // the bit tested below belongs to this impulse.
        player->weapon->flagsA = 0;
        gameLocal.isClient = c.client;
        player->spectating = c.spectating;
        gameLocal.inCinematic = c.cinematic;
        player->influenceLevel = c.influence;
        player->PerformImpulse(13);
        EXPECT_EQ((player->weapon->flagsA & WFA_RELOAD_REQUESTED) != 0, c.reloads);
    }
    // gameLocal outlives this test's player, so its flags are set back by hand.
    gameLocal.isClient = false;
    gameLocal.inCinematic = false;
    player->spectating = false;
    player->influenceLevel = 0;
}

// A new weapon object ends a zoom: the view eases from where it was back to the default in 100 ms,
// whatever zoom the new weapon has.
TEST_F(PlayerWeaponSwitchTest, ANewWeaponObjectEasesTheZoomBackInATenthOfASecond) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"def_weapon1", "weapon_shells"}});
    ASSERT_NE(player, nullptr);
    Handle(player);
    ASSERT_NE(player->weapon, nullptr);
    // Fixes the default view that the ease has to end at, the 90 expected below.
    g_fov.SetString("90");
    player->weapon->zoomFov = 30;
    player->zoomed = true;
    // Start and end are both 30 over no time, so the zoom reads 30 whenever it is sampled, and
    // that is the value the ease must start from.
    player->zoomFov.Init(0.0f, 0.0f, 30.0f, 30.0f);
    // Slot 0 is current, so asking for 1 really makes a new object; the same slot would keep the
    // old one and leave the zoom alone.
    player->CreateWeaponObject(1);
    EXPECT_FALSE(player->zoomed);
    EXPECT_EQ(player->zoomFov.startTime, float(gameLocal.gameTime));
    EXPECT_EQ(player->zoomFov.duration, 100.0f);
    EXPECT_EQ(player->zoomFov.startValue, 30.0f);
    EXPECT_EQ(player->zoomFov.endValue, 90.0f);
}

// The range readout stands ahead of the aim and to its right, whichever way the player looks.
TEST_F(PlayerWeaponSwitchTest, TheRangeReadoutStandsToTheRightOfTheAim) {
    // Records the draw calls as text. It is a local, so gameLocal gets its own render world back
    // before the test ends.
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    for (const float yaw : {0.0f, 90.0f, -135.0f}) {
        SCOPED_TRACE(yaw);
        player->viewAngles = hxAngles(0.0f, yaw, 0.0f);
        world.calls.clear();
        player->DrawRangeDisplay();
        hxVec3 eye;
        hxMat3 axis;
        player->EyePositionAndAxis(eye, axis);
        // axis[1] points left, so right is its negative. At yaw 0 forward is (1, 0, 0) and right
        // is (0, -1, 0), which puts the readout at eye + (100, -25, 0).
        const hxVec3 right = -axis[1];
        const hxVec3 at = eye + 100.0f * axis[0] + 25.0f * right;
        std::string first;
        for (const std::string& call : world.calls) {
            // rfind with position 0 can match only at the start, so this picks the first call that
            // draws text.
            if (call.rfind("text ", 0) == 0) {
                first = call;
                break;
            }
        }
        ASSERT_FALSE(first.empty());
        // The fields are separated by " | ", three characters, hence the + 3. The origin is the
        // second field, cut off at the next separator.
        const size_t from = first.find(" | ") + 3;
        const std::string origin = first.substr(from, first.find(" | ", from) - from);
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(origin.c_str(), "%f %f %f", &x, &y, &z), 3);
        // The product of two vectors is their dot product. The 100 units ahead are at right angles
        // to the right vector and add nothing, so 25 remains; a readout on the left would give
        // -25.
        EXPECT_NEAR((hxVec3(x, y, z) - eye) * right, 25.0f, 0.01f);
        EXPECT_NEAR(x, at.x, 0.01f);
        EXPECT_NEAR(y, at.y, 0.01f);
        EXPECT_NEAR(z, at.z, 0.01f);
    }
    gameLocal.renderWorld = savedWorld;
    delete player;
}
