// The crosshair focus: the match overlay's aim target (never an invisible player, a team mate's
// health refreshed alone), GUIs in reach, out of reach and beyond the brackets, the talk cursor's
// edge at 80 units, vehicles and usable entities, the buddy crosshair, the focus's expiry and the
// cursor events of a change of kind.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/ai/AI.h"
#include "matchmod/vehicle/Vehicle.h"
#include "tests/support/GuiTraceRenderWorld.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// A box whose bounds' radius is exactly 13 units, so distances in the focus rules come out whole.
const hxBounds TARGET_BOUNDS(hxVec3(-3, -4, -12), hxVec3(3, 4, 12));
// The half extents of 3, 4 and 12 give sqrt(9 + 16 + 144) = 13. Ahead() adds this number to the
// distance it is given, so a change to the box has to be matched here or the edge cases at 80 and
// 81 units lose their meaning.
constexpr float TARGET_RADIUS = 13.0f;
constexpr int TARGET_CONTENTS = CONTENTS_SOLID | CONTENTS_BODY;

// Matches the whole event name, so "showBrackets" does not count towards "fadeBrackets".
int Count(const Events& events, const std::string& name) { return int(std::count(events.begin(), events.end(), name)); }

}  // namespace

// One player stands at the origin looking along +x, with a HUD and a cursor GUI whose states and
// events can be read back, and a render world whose GUI hits the test fills in. A test puts a
// target in front with Ahead or GuiAhead, moves the clock with Update, then reads the player's
// focus fields and what the GUIs were sent.
class PlayerFocusTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // The player spawned next takes entity number 0, so this makes it the local client's own.
        gameLocal.localClientNum = 0;
        player = SpawnPlayer(hxVec3(0, 0, 0.25f), 0);
        ASSERT_NE(player, nullptr);
        // Ahead() places its targets along +x, which is forward just as long as these angles stay
        // zero.
        player->viewAngles = hxAngles(0, 0, 0);
        player->spawnArgs.Set("cursor", "guis/cursor.gui");
        player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
        hud = guis.Gui("guis/hud.gui");
        // The result is dropped: the call has the player load the GUI named by the "cursor" key,
        // so that the next line can find it by its path. The key must therefore be set first.
        player->CursorGui();
        cursor = guis.Gui("guis/cursor.gui");
        ASSERT_NE(cursor, nullptr);
        gameLocal.renderWorld = &world;
        // The focus looks for targets on the last frame alone. Without this flag an Update would
        // find nothing in front of the player, as the table in OnlyTheFrameThatIsShownLooks shows.
        gameLocal.isLastFrame = true;
    }
    // These are globals that outlive the test. The render world matters most: it points at a
    // member of this fixture and would dangle once the fixture is destroyed. The crosshair
    // variable goes back to 1 because the buddy test sets it to 0.
    void TearDown() override {
        gameLocal.isLastFrame = false;
        gameLocal.lastPredictFrame = false;
        gameLocal.renderWorld = nullptr;
        gameLocal.gameType = 0;
        g_crosshairCharInfoFar.SetInteger(1);
        PlayerFixture::TearDown();
    }

    // An entity of type T straight ahead of the eye whose focus distance is the given one.
    template <typename T>
    T* Ahead(float distance, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        T* entity = Spawn<T>(pairs);
        if (entity == nullptr) return nullptr;
        // The focus distance is measured to the edge of the bounding sphere, so the centre goes
        // one radius further out: a distance of 50 puts it 63 units from the eye. A negative
        // distance puts the entity behind the player. The eye point is read at the time of the
        // call, so the player must not be moved afterwards.
        PlaceBox(entity, TARGET_BOUNDS, TARGET_CONTENTS, player->EyePoint() + hxVec3(distance + TARGET_RADIUS, 0, 0));
        return entity;
    }
    // An entity ahead whose first GUI the render world's trace hits at (0.5, 0.25).
    hxEntity* GuiAhead(float distance, hxStateGui& gui) {
        // The entity keeps a plain pointer to the caller's GUI. As the GUI is a local of the test,
        // the caller has to clear guis[0] before it goes out of scope.
        hxEntity* entity = Ahead<hxEntity>(distance, {{"gui_title", "#str_title"}});
        if (entity == nullptr) return nullptr;
        entity->renderEntity.guis[0] = &gui;
        // The handle is what links the entity to its hit: the next line files the hit under the
        // same number. Two such entities at once would share it.
        entity->modelDefHandle = 7;
        world.hits[7] = hxGuiHit{0.5f, 0.25f, 1};
        return entity;
    }
    // Advances the clock and runs the focus step alone, with no command, movement or weapon
    // update, so nothing in the scene shifts between calls. A larger step is used to let a focus
    // or a fade run out.
    void Update(int msec = FRAME_MSEC) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += msec;
        player->UpdateFocusTarget();
    }

    hxPlayer* player = nullptr;
    hxStateGui* hud = nullptr;
    hxStateGui* cursor = nullptr;
    hxGuiTraceRenderWorld world;
};

TEST_F(PlayerFocusTest, AnInvisiblePlayerIsNeverTheAimTarget) {
    gameLocal.isMultiplayer = true;
    player->mpHud = guis.LookupGui("guis/mphud.gui", true, false, false);
    hxStateGui* mpHud = guis.Gui("guis/mphud.gui");
    // The origin is lowered by 60 units because it lies at the feet; the body then crosses the
    // line of sight 100 units ahead.
    hxPlayer* other = SpawnPlayer(player->EyePoint() + hxVec3(100, 0, -60), 1);
    ASSERT_NE(other, nullptr);
    gameLocal.userInfo[1].Set("ui_name", "Bella");
    gameLocal.userInfo[1].Set("ui_clan", "Wolves");
    other->inventory.powerups = 1 << 3;
    // Several frames, so that an overlay that came up late would be caught as well.
    for (int i = 0; i < 3; i++) Update();
    EXPECT_EQ(player->aimedClient, -1);
    EXPECT_EQ(Count(mpHud->namedEvents, "aim_text"), 0);
    EXPECT_GE(Count(cursor->namedEvents, "clearTarget"), 1);

    other->inventory.powerups = 0;
    Update();
    EXPECT_EQ(player->aimedClient, 1);
    EXPECT_STREQ(mpHud->state.GetString("aim_text"), "Bella\nWolves");
    EXPECT_STREQ(mpHud->state.GetString("aim_teammate_health"), "") << "not a team game";

    // Turning invisible while aimed at fades the overlay once.
    other->inventory.powerups = 1 << 3;
    // Drops the events of the earlier aiming, so that the comparison below covers the two updates
    // that follow and a fade sent twice would fail it.
    mpHud->namedEvents.clear();
    Update();
    Update();
    EXPECT_EQ(player->aimedClient, -1);
    EXPECT_EQ(mpHud->namedEvents, Events{"aim_fade"});
}

TEST_F(PlayerFocusTest, ATeamMateUnderTheCrosshairRefreshesOnlyItsHealth) {
    gameLocal.isMultiplayer = true;
    // Game type 3 is played in teams, which is what brings the health line in; the test above
    // leaves the type alone and expects that line to be empty.
    gameLocal.gameType = 3;
    player->mpHud = guis.LookupGui("guis/mphud.gui", true, false, false);
    hxStateGui* mpHud = guis.Gui("guis/mphud.gui");
    hxPlayer* mate = SpawnPlayer(player->EyePoint() + hxVec3(100, 0, -60), 1);
    ASSERT_NE(mate, nullptr);
    player->team = 1;
    mate->team = 1;
    mate->health = 100;
    mate->inventory.armor = 25;
    Update();
    EXPECT_EQ(player->aimedClient, 1);
    EXPECT_EQ(mpHud->state.GetInt("aim_player_team"), 1);
    // The line is built from the mate's health, then its armor, each behind its own icon code.
    EXPECT_STREQ(mpHud->state.GetString("aim_teammate_health"), "^iteh 100 / ^itea 25");
    EXPECT_EQ(Count(mpHud->namedEvents, "aim_text"), 1);
    EXPECT_EQ(Count(cursor->namedEvents, "targetFriendly"), 1);

    // Emptying the state and both event lists makes each later write visible. While the same
    // client stays under the crosshair, three updates may leave exactly one key behind, the health
    // line, and send no event.
    mpHud->state.Clear();
    mpHud->namedEvents.clear();
    cursor->namedEvents.clear();
    mate->health = 40;
    for (int i = 0; i < 3; i++) Update();
    ASSERT_EQ(mpHud->state.Count(), 1);
    EXPECT_STREQ(mpHud->state.GetString("aim_teammate_health"), "^iteh 40 / ^itea 25");
    EXPECT_TRUE(mpHud->namedEvents.empty());
    EXPECT_EQ(Count(cursor->namedEvents, "targetFriendly"), 0);

    // An opponent shows no health.
    mate->team = 0;
    // Forgetting the aimed client makes the next update treat player 1 as newly aimed at, so the
    // overlay is filled afresh for an opponent and the cursor is told again. Otherwise the
    // unchanged client number could hide the change of team.
    player->aimedClient = -1;
    Update();
    EXPECT_STREQ(mpHud->state.GetString("aim_teammate_health"), "");
    EXPECT_EQ(Count(cursor->namedEvents, "clearTarget"), 1);
}

TEST_F(PlayerFocusTest, AGuiFarAwayGetsBracketsAndACloseOneTheMouse) {
    struct Case {
        float distance;
        int kind;
        bool bracketed;
        bool mouse;
    };
    // At 50 units the GUI is in reach (kind 1) and gets brackets and the mouse. At 150 it is out
    // of reach (kind 2) and gets brackets alone. At 310 there is no focus (kind 0), yet the GUI is
    // still remembered as the bracket GUI, and the HUD is told to fade the brackets instead of
    // showing them.
    const Case cases[] = {{150.0f, 2, true, false}, {50.0f, 1, true, true}, {310.0f, 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        hxStateGui screen;
        hxEntity* terminal = GuiAhead(c.distance, screen);
        ASSERT_NE(terminal, nullptr);
        hud->namedEvents.clear();
        Update();
        EXPECT_EQ(player->focusType, c.kind);
        EXPECT_EQ(player->bracketGui == &screen, c.bracketed);
        // The request for the GUI's screen rectangle is made in all three bands, since even fading
        // brackets need to know where to be drawn.
        EXPECT_EQ(screen.state.GetInt("2d_calc"), 1);
        const char* bracketEvent = c.kind != 0 ? "showBrackets" : "fadeBrackets";
        EXPECT_EQ(Count(hud->namedEvents, bracketEvent), 1);
        if (c.mouse) {
            const std::string at = " at " + std::to_string(gameLocal.gameTime);
            // The pointer is first sent far off the panel and then to the hit point. The hit at
            // (0.5, 0.25) on a 640 by 480 GUI gives 320 and 120. Both events carry the time of the
            // same frame, and their order is part of the check.
            EXPECT_EQ(screen.inputEvents, (Events{"3 -2000 -2000" + at, "3 320 120" + at}));
            EXPECT_EQ(player->FocusGui(), &screen);
            EXPECT_EQ(player->focusEntity.GetEntity(), terminal);
            EXPECT_EQ(player->focusEndTime, gameLocal.gameTime + 300);
            EXPECT_TRUE(screen.IsActivated());
        } else {
            EXPECT_TRUE(screen.inputEvents.empty());
            EXPECT_EQ(player->FocusGui(), nullptr);
        }
        // The screen is a local of the loop body, so the focus, the bracket pointer and the entity
        // all have to let go of it before the next case. Clearing the fade time keeps a running
        // fade from swallowing the next case's bracket event.
        player->ClearFocus();
        player->bracketGui = nullptr;
        player->bracketFadeEndTime = 0;
        terminal->renderEntity.guis[0] = nullptr;
        delete terminal;
    }
}

// The player is the panel's user: a word the panel answers to the pointer is the player's to take.
TEST_F(PlayerFocusTest, WhatAPanelAnswersThePointerIsRunByThePlayer) {
    hxStateGui screen;
    // One answer for each of the two pointer events of a fresh focus: nothing for the move off the
    // panel, the word for the move to the hit point.
    screen.answers = {"", "addhealth"};
    hxEntity* terminal = GuiAhead(50.0f, screen);
    ASSERT_NE(terminal, nullptr);
    terminal->spawnArgs.Set("gui_parm1", "10");
    player->health = 50;
    Update();
    // The amount comes from the entity's gui_parm1: 50 + 10 = 60. The parameter then reads 0, so
    // the same panel cannot give the health a second time.
    EXPECT_EQ(player->health, 60);
    EXPECT_EQ(terminal->spawnArgs.GetInt("gui_parm1"), 0);
    player->ClearFocus();
    terminal->renderEntity.guis[0] = nullptr;
    delete terminal;
}

// A press that changes the panel's look has the entity showing it present it again.
TEST_F(PlayerFocusTest, APressThatChangesThePanelsLookRefreshesTheEntityShowingIt) {
    constexpr uint16_t ATTACK = 1;
    for (const bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "look changed" : "look kept");
        hxEntity* terminal = Spawn<hxEntity>();
        ASSERT_NE(terminal, nullptr);
        hxStateGui panel;
        panel.visualsChange = changes;
        // The focus is set directly, so this test needs no trace, no placed box and no Update.
        player->SetFocus(hxPlayer::FOCUS_GUI, 300, terminal, &panel);
        // Spawning or focusing may already have asked for a visual update. The bit is cleared so
        // that finding it set below can be put down to the press.
        terminal->thinkFlags &= ~TH_UPDATEVISUALS;
        gameLocal.newFrame = false;
        // With no buttons held on the previous frame, the attack button counts as newly pressed
        // and reaches the panel as one input event.
        player->oldButtons = 0;
        player->usercmd.buttons = ATTACK;
        player->RunWeaponGui();
        EXPECT_EQ(panel.inputEvents.size(), 1u);
        EXPECT_EQ((terminal->thinkFlags & TH_UPDATEVISUALS) != 0, changes);
        // The focus is dropped while the panel and the entity still exist, because it refers to
        // both.
        player->ClearFocus();
        delete terminal;
    }
}

TEST_F(PlayerFocusTest, AGuiInReachIsFilledOncePerNewFocusEntity) {
    TestCommon().languageStrings["#str_title"] = "Airlock";
    TestCommon().languageStrings["#str_keycard"] = "Keycard";
    auto* item = new hxDict;
    item->Set("inv_name", "#str_keycard");
    item->Set("inv_icon", "gfx/keycard");
    item->Set("inv_id", "card7");
    player->inventory.items.Append(item);
    // Each name in this list turns up in the GUI's state as a key of its own with the value 1, so
    // a GUI can ask for a code by name.
    player->inventory.nameLists[0].Append("airlock_code");
    player->inventory.nameLists[0].Append("reactor_code");
    player->health = 73;
    player->inventory.armor = 12;
    hxStateGui screen;
    hxEntity* terminal = GuiAhead(50.0f, screen);
    ASSERT_NE(terminal, nullptr);
    Update();
    EXPECT_EQ(screen.state.GetInt("inv_count"), 1);
    EXPECT_STREQ(screen.state.GetString("inv_name_0"), "Keycard");
    EXPECT_STREQ(screen.state.GetString("inv_icon_0"), "gfx/keycard");
    EXPECT_STREQ(screen.state.GetString("inv_id_0"), "card7");
    // An item is listed twice: by index under inv_name_0, inv_icon_0 and inv_id_0, and under its
    // translated name. The key is "Keycard" and not "#str_keycard", so it changes with the
    // language.
    EXPECT_EQ(screen.state.GetInt("Keycard"), 1);
    EXPECT_EQ(screen.state.GetInt("airlock_code"), 1);
    EXPECT_EQ(screen.state.GetInt("reactor_code"), 1);
    EXPECT_STREQ(screen.state.GetString("player_health"), "73");
    EXPECT_STREQ(screen.state.GetString("player_armor"), "12%");
    // The entity's own gui_ keys are passed on too, with "#str_title" looked up in the language
    // table on the way.
    EXPECT_STREQ(screen.state.GetString("gui_title"), "Airlock");

    // With the state emptied, an inv_count found after the next update could come from nothing but
    // a second filling.
    screen.state.Clear();
    Update();
    EXPECT_EQ(player->focusType, hxPlayer::FOCUS_GUI);
    EXPECT_EQ(screen.state.FindKey("inv_count"), nullptr) << "the same entity is not filled again";
    terminal->renderEntity.guis[0] = nullptr;
}

TEST_F(PlayerFocusTest, TheTalkCursorNeedsACharacterCloserThan80Units) {
    struct Case {
        float distance;
        int talkState;
        bool focus;
        bool talkCursor;
    };
    // The talk cursor's limit is strict: talk state 2 at exactly 80 units gets the focus without
    // the cursor, at 79 both. Talk state 1 gets no focus even at 79. The last two rows put the
    // outer limit of the character focus between 255 and 257 units; state 3 is in focus there but
    // shows no talk cursor.
    const Case cases[] = {{80.0f, 2, true, false}, {79.0f, 2, true, true}, {79.0f, 1, false, false},
                          {255.0f, 3, true, false}, {257.0f, 3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " talk state " + std::to_string(c.talkState));
        hxAI* character = Ahead<hxAI>(c.distance);
        ASSERT_NE(character, nullptr);
        character->talkState = c.talkState;
        // Removes the value left by the case before; a missing "talkcursor" reads as 0.
        cursor->state.Clear();
        Update();
        EXPECT_EQ(player->focusType, c.focus ? hxPlayer::FOCUS_CHARACTER : 0);
        EXPECT_EQ(player->talkCursor, c.talkCursor);
        EXPECT_EQ(cursor->state.GetInt("talkcursor"), c.talkCursor ? 1 : 0);
        if (c.focus) {
            EXPECT_EQ(player->focusEntity.GetEntity(), character);
        }
        delete character;
        // The focus outlives the character only until it lapses.
        Update(200);
        EXPECT_EQ(player->focusType, 0);
        // Reset by hand, so that a case expecting no talk cursor does not inherit one.
        player->talkCursor = false;
    }
}

TEST_F(PlayerFocusTest, ACharacterIsTalkedToByTheTalkStateItShows) {
    struct Case {
        const char* what;
        bool dead;
        bool scripted;
        bool focus;
    };
    // A dead talker shows TALKSTATE_DEAD; a scripted one is busy, and still in focus.
    const Case cases[] = {{"talker", false, false, true}, {"dead", true, false, false}, {"scripted", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxAI* character = Ahead<hxAI>(60.0f);
        ASSERT_NE(character, nullptr);
        // All cases start from the same talk state and distance, so the dead character's missing
        // focus is owed to the flag set below and to nothing else.
        character->talkState = TALKSTATE_TALK;
        character->aifl.dead = c.dead;
        character->aifl.scripted = c.scripted;
        Update();
        EXPECT_EQ(player->focusType, c.focus ? hxPlayer::FOCUS_CHARACTER : 0);
        delete character;
        Update(200);
        player->talkCursor = false;
    }
}

TEST_F(PlayerFocusTest, VehiclesAndUsableEntitiesWithinReach) {
    struct Case {
        const char* what;
        float distance;
        bool vehicle;
        bool closed;
        std::vector<std::pair<const char*, const char*>> keys;
        bool usable;
        int kind;
        const char* cursorEvent;
        bool seatsTaken = false;
        bool locked = false;
        // What the crosshair's text says of it ("vehicle_focus").
        int vehicleFocus = hxPlayer::VEHICLE_FOCUS_NONE;
    };
    // Entering depends on the vehicle's own focus_length_enter: 30 units is within 60, while 70 is
    // beyond 40 and gives no focus. Closed, locked and full vehicles share kind 4 and one cursor
    // event, and differ just in vehicle_focus. An entity flagged usable is kind 5, or 6 with
    // crosshair_vehicle set; it is found at 30 units and not at 81.
    const Case cases[] = {
        {"an open vehicle", 30.0f, true, false, {{"focus_length_enter", "60"}}, false, 3, "showCrossVehicle", false,
         false, hxPlayer::VEHICLE_FOCUS_ENTER},
        {"a closed vehicle", 30.0f, true, true, {}, false, 4, "showCrossVehicleLocked", false, false,
         hxPlayer::VEHICLE_FOCUS_LOCKED},
        {"a locked vehicle", 30.0f, true, false, {}, false, 4, "showCrossVehicleLocked", false, true,
         hxPlayer::VEHICLE_FOCUS_LOCKED},
        {"a vehicle whose seats are all taken", 30.0f, true, false, {}, false, 4, "showCrossVehicleLocked", true, false,
         hxPlayer::VEHICLE_FOCUS_SEATS_TAKEN},
        {"a vehicle entered from too far", 70.0f, true, false, {{"focus_length_enter", "40"}}, false, 0, nullptr},
        {"an unusable vehicle", 30.0f, false, false, {{"unusable_vehicle", "1"}}, false, 4, "showCrossVehicleLocked",
         false, false, hxPlayer::VEHICLE_FOCUS_LOCKED},
        {"a usable entity", 30.0f, false, false, {}, true, 5, "showCrossUsable"},
        {"a usable seat", 30.0f, false, false, {{"crosshair_vehicle", "1"}}, true, 6, "showCrossVehicle"},
        {"a usable entity out of reach", 81.0f, false, false, {}, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxEntity* target = c.vehicle ? static_cast<hxEntity*>(Ahead<wzVehicle>(c.distance)) : Ahead<hxEntity>(c.distance);
        ASSERT_NE(target, nullptr);
        for (const auto& [key, value] : c.keys) target->spawnArgs.Set(key, value);
        hxEntity* rider = nullptr;
        if (c.vehicle) {
            auto* vehicle = static_cast<wzVehicle*>(target);
            vehicle->closedToEntering = c.closed;
            if (c.locked) vehicle->Lock();
            if (c.seatsTaken) {
                // The rider goes behind the player, where it cannot come into view and take the
                // focus from the vehicle.
                rider = Ahead<hxEntity>(-400.0f);
                ASSERT_NE(rider, nullptr);
                // One entity stands in for the driver of every position. A single free seat would
                // leave the vehicle open to entering.
                for (int i = 0; i < vehicle->NumPositions(); i++) vehicle->Position(i).driver = hxEntityHandle(rider);
            }
        }
        if (c.usable) target->SetFlag(EF_USABLE, true);
        cursor->namedEvents.clear();
        // Starting from -1 shows that the update wrote the key itself, even where the expected
        // value is VEHICLE_FOCUS_NONE.
        cursor->state.SetInt("vehicle_focus", -1);
        Update();
        EXPECT_EQ(player->focusType, c.kind);
        if (c.kind != 0) {
            EXPECT_EQ(cursor->state.GetInt("vehicle_focus", "-1"), c.vehicleFocus);
        }
        if (c.cursorEvent != nullptr) {
            EXPECT_EQ(cursor->namedEvents, Events{c.cursorEvent});
            // These kinds last 200 ms, where a GUI's focus lasts 300.
            EXPECT_EQ(player->focusEndTime, gameLocal.gameTime + 200);
        }
        // The same focus again sends nothing new.
        cursor->namedEvents.clear();
        // One frame later the focus has not lapsed and is found again with the same kind, so the
        // cursor must stay quiet.
        Update();
        if (c.kind != 0) {
            EXPECT_TRUE(cursor->namedEvents.empty());
        }
        if (c.vehicle) {
            auto* vehicle = static_cast<wzVehicle*>(target);
            // The seats are emptied before anything is deleted, so that neither the rider nor the
            // vehicle goes away while the two are still linked. In cases without a rider, the
            // delete below gets a null pointer and does nothing.
            for (int i = 0; i < vehicle->NumPositions(); i++) vehicle->Position(i).driver = hxEntityHandle();
        }
        delete rider;
        delete target;
        player->ClearFocus();
    }
}

TEST_F(PlayerFocusTest, TheBuddyCrosshairOnlyAloneAndOutsideAMatch) {
    g_crosshairCharInfoFar.SetInteger(0);
    // The same team number on both sides makes the character a buddy; moving it to team 1 further
    // down turns the crosshair back to the combat one.
    player->team = 0;
    hxAI* buddy = Ahead<hxAI>(200.0f);
    ASSERT_NE(buddy, nullptr);
    buddy->team = 0;
    Update();
    EXPECT_TRUE(player->buddyInView);
    Update();
    EXPECT_EQ(cursor->namedEvents, Events{"showCrossBuddy"}) << "once while it stays";
    cursor->namedEvents.clear();
    buddy->team = 1;
    Update();
    EXPECT_FALSE(player->buddyInView);
    EXPECT_EQ(cursor->namedEvents, Events{"showCrossCombat"});

    // With something else in focus there is no buddy crosshair.
    buddy->team = 0;
    // The 5000 ms keep this focus alive through the next update, although it names no entity that
    // could be found again.
    player->SetFocus(hxPlayer::FOCUS_USABLE, 5000, nullptr, nullptr);
    Update();
    EXPECT_FALSE(player->buddyInView);

    // Nor in a match.
    player->ClearFocus();
    // The character is still ahead and on the player's team, so the match flag alone has to keep
    // the buddy crosshair away.
    gameLocal.isMultiplayer = true;
    Update();
    EXPECT_FALSE(player->buddyInView);
    delete buddy;
}

TEST_F(PlayerFocusTest, ChangingTheKindTellsTheCursorAndTheGuiHearsItsOpeningAndClosing) {
    player->spawnArgs.Set("snd_guienter", "enter");
    player->spawnArgs.Set("snd_guiexit", "exit");
    hxStateGui screen;
    player->SetFocus(hxPlayer::FOCUS_GUI, 300, nullptr, &screen);
    // Repeating the same focus must have no effect: the cursor event, the GUI's activation and the
    // enter sound are each expected once for the two calls.
    player->SetFocus(hxPlayer::FOCUS_GUI, 300, nullptr, &screen);
    EXPECT_EQ(cursor->namedEvents, Events{"showCrossGui"});
    EXPECT_EQ(screen.activationLog, Events{"on " + std::to_string(gameLocal.gameTime)});
    // With the weapon disabled, the end of the focus hides the crosshair, hence crossHide. The
    // flag is put back at the end of the test.
    player->weaponEnabled = false;
    player->ClearFocus();
    EXPECT_EQ(cursor->namedEvents, (Events{"showCrossGui", "crossHide"}));
    EXPECT_EQ(screen.activationLog.back(), "off " + std::to_string(gameLocal.gameTime));
    EXPECT_EQ(player->focusEndTime, 0);
    EXPECT_EQ(SoundsNamed("enter"), 1);
    EXPECT_EQ(SoundsNamed("exit"), 1);
    player->weaponEnabled = true;
}

TEST_F(PlayerFocusTest, BracketsFadeOnceAndAreForgottenWhenTheFadeEnds) {
    hxStateGui screen;
    hxEntity* terminal = GuiAhead(150.0f, screen);
    ASSERT_NE(terminal, nullptr);
    Update();
    ASSERT_EQ(player->bracketGui, &screen);
    EXPECT_EQ(player->focusEndTime, gameLocal.gameTime + 300);
    // Looking away: the out-of-reach focus lapses, then one fade, not renewed while it runs.
    player->viewAngles = hxAngles(0, 90, 0);
    // Drops the showBrackets of the first look, leaving room for the fade alone.
    hud->namedEvents.clear();
    // Thirty frames have to outlast the 300 ms of the focus, or it would not have lapsed by the
    // check below. They also run on into the fade, where a fade sent on each frame would show up
    // as extra events.
    for (int i = 0; i < 30; i++) Update();
    EXPECT_EQ(player->focusType, 0);
    EXPECT_EQ(hud->namedEvents, Events{"fadeBrackets"});
    // A single long step carries the clock past the end of the fade, which is when the bracket
    // pointer is let go.
    Update(2000);
    EXPECT_EQ(player->bracketGui, nullptr);
    terminal->renderEntity.guis[0] = nullptr;
}

// The crosshair looks only on the frame that is shown: a server's catch-up frames before its last
// one and a client's replayed predictions find nothing, though the panel is in view.
TEST_F(PlayerFocusTest, OnlyTheFrameThatIsShownLooks) {
    hxStateGui screen;
    hxEntity* terminal = GuiAhead(150.0f, screen);
    ASSERT_NE(terminal, nullptr);
    // Server, client and single game each come with and without the last-frame flag; it alone
    // decides whether the panel is found.
    const struct {
        const char* what;
        bool server;
        bool client;
        bool last;
    } cases[] = {
        {"server catch-up", true, false, false}, {"server last", true, false, true},
        {"single game tic", false, false, false}, {"single game last", false, false, true},
        {"client replay", false, true, false},   {"client last", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that looks leaves a focus that would still be alive one frame later, and a
        // bracket pointer too. Without this reset the next case, which must find nothing, would
        // see the leftovers.
        player->ClearFocus();
        player->bracketGui = nullptr;
        player->bracketFadeEndTime = 0;
        gameLocal.isServer = c.server;
        gameLocal.isClient = c.client;
        gameLocal.isLastFrame = c.last;
        // Set for the client's last frame alone, alongside isLastFrame; a server or a single game
        // does not use a prediction frame here.
        gameLocal.lastPredictFrame = c.client && c.last;
        Update();
        EXPECT_EQ(player->bracketGui, c.last ? &screen : nullptr);
        EXPECT_EQ(player->focusType, c.last ? hxPlayer::FOCUS_GUI_OUT_OF_REACH : 0);
    }
    gameLocal.isServer = false;
    gameLocal.isClient = false;
    terminal->renderEntity.guis[0] = nullptr;
}

TEST_F(PlayerFocusTest, TheHudOutlinesTheBracketGuiWhereItsDrawingLeftIt) {
    hxStateGui screen;
    player->bracketGui = &screen;
    // A fade end in the future keeps the brackets alive for the first draw and makes the reset to
    // 0 checked below visible.
    player->bracketFadeEndTime = gameLocal.gameTime + 500;
    // Drawn in the world: the flag cleared and the rectangle left behind.
    screen.state.Set("2d_calc", "0");
    screen.state.Set("2d_min_x", "100");
    screen.state.Set("2d_min_y", "40");
    screen.state.Set("2d_max_x", "260");
    screen.state.Set("2d_max_y", "160");
    player->DrawFocusBrackets(player->hud);
    EXPECT_STREQ(hud->state.GetString("bracket_left"), "100");
    EXPECT_STREQ(hud->state.GetString("bracket_top"), "40");
    // The HUD gets a corner and a size instead of two corners: 260 - 100 = 160 wide and 160 - 40 =
    // 120 high.
    EXPECT_FLOAT_EQ(hud->state.GetFloat("bracket_width"), 160.0f);
    EXPECT_FLOAT_EQ(hud->state.GetFloat("bracket_height"), 120.0f);
    EXPECT_EQ(player->bracketGui, &screen);

    // Not drawn since the focus set the flag: the brackets go.
    screen.state.Set("2d_calc", "1");
    // The flag works as a handshake: the focus sets 2d_calc to 1 and the GUI's drawing sets it
    // back to 0. Finding it still 1 means that the rectangle is stale, so the old numbers are not
    // used; the bracket GUI is dropped, its flag cleared and the HUD told to hide.
    player->DrawFocusBrackets(player->hud);
    EXPECT_EQ(player->bracketGui, nullptr);
    EXPECT_EQ(player->bracketFadeEndTime, 0);
    EXPECT_EQ(screen.state.GetInt("2d_calc"), 0);
    EXPECT_EQ(hud->namedEvents, Events{"hideBrackets"});
}
