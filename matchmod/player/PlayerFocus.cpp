// The crosshair focus: what the player's view rests on each shown frame (an in-world GUI, a
// character to talk to, a vehicle, a usable entity) and, in a match, the player under the
// crosshair whose name and team health the overlay shows.
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/vehicle/Vehicle.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Length of the line of sight in world units; the candidate box and the traces all span it. The
// reach of each kind of target is tested separately and is much shorter.
constexpr float FOCUS_LENGTH = 768.0f;
// Contents of the aim and vehicle traces (solid and bodies) and of the character trace (solid
// and render-model clip).
constexpr int MASK_AIM_TRACE = 257;
constexpr int MASK_CHARACTER_TRACE = 2049;
constexpr int MASK_ALL_CONTENTS = -1;
constexpr int MAX_FOCUS_CANDIDATES = 4096;
// A bit number, not a mask: UpdateAimTarget tests 1 << 3, which is 8, in the inventory's powerups.
constexpr int POWERUP_INVISIBILITY = 3;
constexpr int BUDDY_RANGE = 512;
constexpr float TALK_RANGE_FAR = 256.0f;
constexpr float USE_RANGE = 80.0f;
constexpr float GUI_BRACKET_RANGE = 300.0f;
// Vehicles and usable entities use this time as well. Each frame that still finds the target
// renews it, so the focus survives a crosshair that slips off for less than this.
constexpr int CHARACTER_FOCUS_MSEC = 200;
constexpr int GUI_FOCUS_MSEC = 300;
constexpr int BRACKET_FADE_MSEC = 2000;
// The mouse is first thrown off the GUI's corner, so that the move to the hit point is absolute.
constexpr int GUI_MOUSE_RESET = -2000;
constexpr float GUI_WIDTH = 640.0f;
constexpr float GUI_HEIGHT = 480.0f;

const char* Localized(const char* text) { return common != nullptr ? common->GetLocalizedString(text) : text; }

// True for 3, 4, 5, 6 and 8; type 7 is left out, which is why this is not one plain range.
bool IsTeamGameType(int type) { return (type >= 3 && type <= 6) || type == 8; }

// The AI character behind an attachment (a head), or null.
hxAI* AttachmentOwnerAI(hxEntity* entity) {
    if (!entity->IsType(hxAFAttachment::Type)) return nullptr;
    hxEntity* owner = static_cast<hxAFAttachment*>(entity)->OwnerBody();
    return owner != nullptr && owner->IsType(hxAI::Type) ? static_cast<hxAI*>(owner) : nullptr;
}

// Distance from the point to the entity's origin, less the radius of its bounds.
float FocusDistance(const hxEntity* entity, const hxVec3& start) {
    // An entity without physics counts as distance 0 and so passes every range test below.
    if (entity->physics == nullptr) return 0.0f;
    // The result is negative when the eye is inside the radius. An origin 100 units away with a
    // radius of 40 gives 60, within USE_RANGE; with a radius of 120 it gives -20.
    return (entity->physics->OriginOf() - start).Length() - entity->physics->LocalBoundsOf().GetRadius();
}

// A trace from start to end, made the first time a candidate needs it and shared by the rest.
class LazyTrace {
public:
    LazyTrace(const hxPlayer* player, const hxVec3& start, const hxVec3& end, int mask)
        : player(player), start(start), end(end), mask(mask) {}
    const hxTrace& Get() {
        if (!made) {
            // The result is preset to a miss before the trace fills it in. Later calls return the
            // stored result, so one object costs at most one trace however many candidates ask.
            made = true;
            result = hxTrace{};
            result.fraction = 1.0f;
            result.contact.entityNumber = NO_ENTITY_NUM;
            gameLocal.TracePoint(player, result, start, end, mask, player);
        }
        return result;
    }
    bool Hits(const hxEntity* entity) {
        // The entity must be the first thing the line meets under this mask; anything else in
        // front of it makes this false.
        const hxTrace& t = Get();
        return t.fraction < 1.0f && t.contact.entityNumber == entity->entityNumber;
    }

private:
    const hxPlayer* player;
    hxVec3 start;
    hxVec3 end;
    int mask;
    bool made = false;
    hxTrace result{};
};

// The player is the panel's user: its own words get their turn before the panel's.
void RunGuiCommand(hxEntity* user, hxEntity* panel, const char* command) {
    // A null panel is accepted because SetFocus may find that the entity which carried the old GUI
    // no longer exists.
    if (panel != nullptr && command != nullptr && command[0] != '\0') user->HandleGuiCommands(panel, command);
}

}  // namespace

// Moves the focus in a fixed order: the old GUI is closed, the new one opened, the crosshair told,
// and only then are the focus fields overwritten, since the steps before compare against their old
// values. Calling it again with the same target merely renews the end time, without repeating
// activation, sounds or crosshair events.
void hxPlayer::SetFocus(int kind, int durationMsec, hxEntity* entity, hxUserInterface* gui) {
    const int now = gameLocal.gameTime;
    // Read before the handle is replaced below, because the closing GUI's commands must go to the
    // panel being left.
    hxEntity* const oldEntity = focusEntity.GetEntity();
    if (gui != focusGui) {
        if (focusGui != nullptr) {
            RunGuiCommand(this, oldEntity, focusGui->Activate(false, now));
            StartSoundByKey("snd_guiexit", 0, 0, false, nullptr);
        }
        if (gui != nullptr) {
            // The commands the panel's activation produced run at once.
            RunGuiCommand(this, entity, gui->Activate(true, now));
            StartSoundByKey("snd_guienter", 0, 0, false, nullptr);
        }
    }

    hxUserInterface* const cursorGui = CursorGui();
    // Going straight from one character to another leaves the kind unchanged, so the entity must
    // be compared too or the old name would stay on the cursor.
    const bool characterChanged = kind == FOCUS_CHARACTER && entity != oldEntity;
    if (cursorGui != nullptr && (characterChanged || kind != focusType)) {
        switch (kind) {
            case FOCUS_GUI:
                cursorGui->ForwardNamedEvent("showCrossGui");
                break;
            case FOCUS_VEHICLE:
            case FOCUS_USABLE_SEAT:
                cursorGui->ForwardNamedEvent("showCrossVehicle");
                break;
            case FOCUS_LOCKED:
                cursorGui->ForwardNamedEvent("showCrossVehicleLocked");
                break;
            case FOCUS_USABLE:
                cursorGui->ForwardNamedEvent("showCrossUsable");
                break;
            case FOCUS_CHARACTER:
                // ShowFocusCharacter writes to the cursor field directly and does nothing while it
                // is null; the CursorGui call above has already filled it.
                if (characterChanged) ShowFocusCharacter(entity);
                cursorGui->ForwardNamedEvent("showCrossTalk");
                break;
            default:
                cursorGui->ForwardNamedEvent(weaponEnabled ? "showCrossCombat" : "crossHide");
                break;
        }
    }

    // Only a vehicle's focus says what it allows; ShowVehicleFocus follows for those kinds.
    if (cursorGui != nullptr && kind != FOCUS_VEHICLE && kind != FOCUS_LOCKED) ShowVehicleFocus(VEHICLE_FOCUS_NONE);
    focusType = kind;
    focusEntity = hxEntityHandle();
    if (entity != nullptr) focusEntity.Set(entity);
    focusGui = gui;
    // Zero means that no focus is waiting to lapse. A focus set at 1000 for 200 msec ends at 1200,
    // and the first look at or after that time clears it.
    focusEndTime = kind != 0 ? now + durationMsec : 0;
}

void hxPlayer::ClearFocus() { SetFocus(0, 0, nullptr, nullptr); }

void hxPlayer::ShowVehicleFocus(int what) {
    if (hxUserInterface* cursorGui = CursorGui()) cursorGui->SetStateInteger("vehicle_focus", what);
}

// Gathers the entities near the line of sight and gives the focus to the first one that qualifies,
// in the order the query returns them. For each candidate a character is tried first, then a
// vehicle or usable entity, then an in-world GUI. The crosshair's buddy sign, the HUD brackets and
// the talk cursor are settled after the loop from what it left behind.
void hxPlayer::UpdateFocusTarget() {
    // Only the frame whose result is shown looks (a server's last catch-up frame, a client's last
    // predicted one); a cinematic has no crosshair.
    if (gameLocal.inCinematic) return;
    if (!gameLocal.isLastFrame) return;
    const int now = gameLocal.gameTime;

    // The lapse comes before the search, so a stale focus no longer blocks the buddy test, which
    // needs focusType 0, and a target found in this frame can still take its place.
    if (focusEndTime != 0 && focusEndTime <= now) ClearFocus();
    if (spectating || g_perfTest_noPlayerFocus.IntegerValue() != 0) return;

    if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("pm_isZoomed", zoomed ? pm_zoomedSlow.IntegerValue() : 0, 0);

    // A finished fade must be forgotten before bracketAtStart is taken; otherwise a GUI found in
    // this same frame would look like a continuing one and get no showBrackets event.
    if (bracketFadeEndTime != 0 && bracketFadeEndTime <= now) {
        bracketGui = nullptr;
        bracketFadeEndTime = 0;
    }
    hxUserInterface* const bracketAtStart = bracketGui;
    const bool talkCursorBefore = talkCursor;
    talkCursor = false;

    const hxVec3 start = EyePoint();
    const hxVec3 end = start + viewAngles.ToForward() * FOCUS_LENGTH;
    // In a match the server runs this for remote players too; the overlay target is worked out
    // only for the player viewed here or for the relay viewer.
    const bool watchedHere = entityNumber == gameLocal.localClientNum || entityNumber == NO_ENTITY_NUM;

    if (gameLocal.isMultiplayer && watchedHere) UpdateAimTarget(start, end);

    // The box encloses the whole line, so a diagonal view takes in much that is far from the
    // crosshair. That is why candidates must also pass a trace.
    hxBounds segment;
    segment.Clear();
    segment.AddPoint(start);
    segment.AddPoint(end);
    // Kept between frames: every player looks every frame.
    static std::vector<hxClipModel*> candidates(MAX_FOCUS_CANDIDATES);
    const int count = gameLocal.ClipModelsTouchingBounds(this, segment, MASK_ALL_CONTENTS, candidates.data(),
                                                         MAX_FOCUS_CANDIDATES);
    // The three traces differ in what stops them, so a candidate must ask the one that fits its
    // kind.
    LazyTrace characterTrace(this, start, end, MASK_CHARACTER_TRACE);
    LazyTrace vehicleTrace(this, start, end, MASK_AIM_TRACE);
    LazyTrace useTrace(this, start, end, MASK_ALL_CONTENTS);

    const bool hadBuddy = buddyInView;
    buddyInView = false;
    const bool farTalk = g_crosshairCharInfoFar.IntegerValue() != 0;
    for (int i = 0; i < count; i++) {
        hxEntity* ent = candidates[i] != nullptr ? candidates[i]->entity : nullptr;
        if (ent == nullptr || ent == this || ent->IsConcealed()) continue;
        float distance = FocusDistance(ent, start);
        hxAI* const ownerAI = AttachmentOwnerAI(ent);
        // A head is measured by its body here, so that aiming at either gives the same range.
        if (!gameLocal.isMultiplayer && ownerAI != nullptr) distance = FocusDistance(ownerAI, start);
        hxAI* const ai = ent->IsType(hxAI::Type) ? static_cast<hxAI*>(ent) : nullptr;
        const bool isFriend = (ai != nullptr && ai->team == team) || (ownerAI != nullptr && ownerAI->team == team);

        // The buddy sign shows only while nothing holds the focus. It does not end the loop: this
        // candidate or a later one may still take the focus. The event goes out just on the first
        // frame the friend comes into view.
        if (!gameLocal.isMultiplayer && focusType == 0 && !farTalk && distance < float(BUDDY_RANGE) && isFriend &&
            characterTrace.Hits(ent)) {
            buddyInView = true;
            hxUserInterface* cursorGui = CursorGui();
            if (!hadBuddy && cursorGui != nullptr) cursorGui->ForwardNamedEvent("showCrossBuddy");
        }

        if (distance < (farTalk ? TALK_RANGE_FAR : USE_RANGE)) {
            hxAI* character = ownerAI;
            // A candidate that is itself an AI must be ready to talk; one below TALKSTATE_TALK
            // yields no character.
            if (ai != nullptr) character = ai->GetTalkState() >= TALKSTATE_TALK ? ai : nullptr;
            if (character != nullptr && characterTrace.Hits(character)) {
                SetFocus(FOCUS_CHARACTER, CHARACTER_FOCUS_MSEC, character, nullptr);
                // With far info on, a character at 200 units gets the focus and its name shown,
                // but the talk cursor still waits for less than 80.
                if (distance < USE_RANGE) talkCursor = true;
                break;
            }
            // An AI in range that did not take the focus is passed over entirely, so the vehicle,
            // usable and GUI tests below do not see it.
            if (ai != nullptr) continue;
        }

        if (distance < USE_RANGE) {
            if (ent->IsType(wzVehicle::Type) && !vehicleSeat.IsInVehicle() && vehicleTrace.Hits(ent)) {
                const float reach = ent->spawnArgs.GetFloat("focus_length_enter", "60");
                // Reach is measured to the point the trace struck on the vehicle, not by the
                // bounds distance above, which can be small or negative for a large hull. Get
                // returns the trace that Hits has just made.
                if ((vehicleTrace.Get().endPosition - start).Length() < reach) {
                    const wzVehicle::EntryRefusal refusal = static_cast<const wzVehicle*>(ent)->RefusesEntry();
                    SetFocus(refusal != wzVehicle::ENTRY_OPEN ? FOCUS_LOCKED : FOCUS_VEHICLE, CHARACTER_FOCUS_MSEC,
                             ent, nullptr);
                    // SetFocus leaves this value alone for both vehicle kinds, so it has to be set
                    // here. Full seats and a lock share the locked crosshair and are told apart
                    // only by this number.
                    ShowVehicleFocus(refusal == wzVehicle::ENTRY_SEATS_TAKEN ? VEHICLE_FOCUS_SEATS_TAKEN
                                     : refusal == wzVehicle::ENTRY_LOCKED   ? VEHICLE_FOCUS_LOCKED
                                                                            : VEHICLE_FOCUS_ENTER);
                    break;
                }
            }
            if (ent->spawnArgs.GetInt("unusable_vehicle") != 0 && useTrace.Hits(ent)) {
                SetFocus(FOCUS_LOCKED, CHARACTER_FOCUS_MSEC, ent, nullptr);
                ShowVehicleFocus(VEHICLE_FOCUS_LOCKED);
                break;
            }
            if (ent->HasFlag(EF_USABLE) && useTrace.Hits(ent)) {
                const bool seat = ent->spawnArgs.GetInt("crosshair_vehicle") != 0;
                SetFocus(seat ? FOCUS_USABLE_SEAT : FOCUS_USABLE, CHARACTER_FOCUS_MSEC, ent, nullptr);
                break;
            }
        }

        hxUserInterface* const firstGui = ent->renderEntity.guis[0];
        if (firstGui == nullptr || !firstGui->IsInteractive() || ent->spawnArgs.GetInt("inv_item") != 0) continue;
        if (gameLocal.renderWorld == nullptr) continue;
        const hxGuiHit hit = gameLocal.renderWorld->GuiTrace(ent->modelDefHandle, start, end);
        // An x of -1 marks a miss. GUI ids count from 1 while the slots count from 0, so id 2
        // means guis[1].
        if (hit.x == -1.0f || hit.guiId < 1 || hit.guiId > MAX_RENDERENTITY_GUI) continue;
        hxUserInterface* const gui = ent->renderEntity.guis[hit.guiId - 1];
        if (gui == nullptr || !gui->IsInteractive()) continue;
        // Remembered whatever the distance; the bracket step after the loop decides from focusType
        // whether to show or fade.
        bracketGui = gui;
        // Beyond 300 units a GUI gets no focus, above 80 and up to 300 it gets brackets only, and
        // from 80 down it can be used. At 150 units the brackets show but the GUI receives no
        // mouse.
        if (distance > GUI_BRACKET_RANGE) {
            ClearFocus();
        } else if (distance > USE_RANGE) {
            ClearFocus();
            // Must follow ClearFocus, which resets both the kind and the end time to 0.
            focusType = FOCUS_GUI_OUT_OF_REACH;
            // It lapses like a GUI in reach: without an end time the brackets would never fade.
            focusEndTime = now + GUI_FOCUS_MSEC;
        } else {
            // Done before SetFocus activates the GUI, so that its values are in place by then, and
            // skipped while the same entity stays in focus.
            if (focusEntity.GetEntity() != ent) FillFocusGui(ent, gui);
            if (sys != nullptr) {
                const hxSysEvent reset = sys->BuildMouseMoveEvent(GUI_MOUSE_RESET, GUI_MOUSE_RESET);
                RunGuiCommand(this, ent, gui->ProcessEvent(&reset, now));
                // The hit is a fraction of the panel, scaled to its 640 by 480 space: (0.25, 0.5)
                // becomes a move of 160, 240.
                const hxSysEvent move = sys->BuildMouseMoveEvent(int(hit.x * GUI_WIDTH), int(hit.y * GUI_HEIGHT));
                RunGuiCommand(this, ent, gui->ProcessEvent(&move, now));
            }
            SetFocus(FOCUS_GUI, GUI_FOCUS_MSEC, ent, gui);
        }
        break;
    }

    // When another focus took over from the buddy, SetFocus has already changed the crosshair.
    // Only a buddy lost to nothing needs the normal crosshair restored here.
    if ((!gameLocal.isMultiplayer || watchedHere) && hadBuddy && !buddyInView && focusType == 0) {
        if (hxUserInterface* cursorGui = CursorGui()) cursorGui->ForwardNamedEvent(weaponEnabled ? "showCrossCombat" : "crossHide");
    }

    if (bracketGui != nullptr && hud != nullptr) {
        if (focusType == FOCUS_GUI || focusType == FOCUS_GUI_OUT_OF_REACH) {
            // The event is sent when the brackets first appear or when they return in the middle
            // of a fade; brackets already steady are left alone.
            if (bracketAtStart == nullptr || bracketFadeEndTime != 0) hud->ForwardNamedEvent("showBrackets");
            bracketFadeEndTime = 0;
        } else if (bracketFadeEndTime == 0) {
            // Started once: renewed every frame, the fade would never end.
            hud->ForwardNamedEvent("fadeBrackets");
            bracketFadeEndTime = now + BRACKET_FADE_MSEC;
        }
        // Set on each look while a bracket GUI is held, fading included; DrawFocusBrackets reads
        // the flag to learn whether the GUI was drawn.
        bracketGui->SetStateFlag("2d_calc", true);
    }

    if (talkCursor != talkCursorBefore) {
        if (hxUserInterface* cursorGui = CursorGui()) cursorGui->SetStateInteger("talkcursor", talkCursor ? 1 : 0);
    }
}

// The multiplayer overlay's target: the client under the crosshair, never an invisible one.
void hxPlayer::UpdateAimTarget(const hxVec3& start, const hxVec3& end) {
    hxTrace trace{};
    trace.fraction = 1.0f;
    trace.contact.entityNumber = NO_ENTITY_NUM;
    gameLocal.TracePoint(this, trace, start, end, MASK_AIM_TRACE, this);
    hxPlayer* target = nullptr;
    const int n = trace.contact.entityNumber;
    // Entity numbers below MAX_CLIENTS are the client slots, so the same number can index userInfo
    // further down.
    if (trace.fraction < 1.0f && n >= 0 && n < MAX_CLIENTS) {
        hxEntity* hitEntity = gameLocal.entities[n];
        if (hitEntity != nullptr && hitEntity->IsType(hxPlayer::Type)) target = static_cast<hxPlayer*>(hitEntity);
    }
    // Treated exactly like no target, so a player who turns invisible under the crosshair also
    // loses the name already shown.
    if (target != nullptr && (target->inventory.powerups & (1 << POWERUP_INVISIBILITY)) != 0) target = nullptr;
    hxUserInterface* const cursorGui = CursorGui();
    if (target == nullptr) {
        // The fade is sent once, when a target is lost; aimedClient at -1 keeps it from repeating.
        if (aimedClient != -1) {
            if (mpHud != nullptr) mpHud->ForwardNamedEvent("aim_fade");
            aimedClient = -1;
        }
        if (cursorGui != nullptr) cursorGui->ForwardNamedEvent("clearTarget");
        return;
    }

    const bool teamGame = IsTeamGameType(gameLocal.gameType);
    const bool mate = teamGame && target->team == team;
    // Stays empty for anyone but a team mate, and is still written to the overlay so that the
    // health of an earlier mate disappears.
    char health[64] = "";
    if (mate) std::snprintf(health, sizeof(health), "^iteh %d / ^itea %d", target->health, target->inventory.armor);
    // For an unchanged target only the health is refreshed; sending aim_text again each frame
    // would restart the display.
    if (n == aimedClient) {
        if (mpHud != nullptr) mpHud->SetStateText("aim_teammate_health", health);
        return;
    }
    if (mpHud != nullptr) {
        char text[512];
        std::snprintf(text, sizeof(text), "%s\n%s", gameLocal.userInfo[n].GetString("ui_name"),
                      gameLocal.userInfo[n].GetString("ui_clan"));
        mpHud->SetStateText("aim_text", text);
        if (teamGame) mpHud->SetStateInteger("aim_player_team", target->team);
        mpHud->SetStateText("aim_teammate_health", health);
        mpHud->ForwardNamedEvent("aim_text");
    }
    if (teamGame && cursorGui != nullptr) cursorGui->ForwardNamedEvent(mate ? "targetFriendly" : "clearTarget");
    // ShowHitFeedback also reads this: it sends aim_hit only while it is not -1.
    aimedClient = n;
}

// A GUI newly in focus learns what the player carries and the entity's "gui_" keys.
void hxPlayer::FillFocusGui(const hxEntity* entity, hxUserInterface* gui) {
    char key[64];
    char value[64];
    // Counts empty slots too. The keys below carry the slot index, so a null item leaves a gap in
    // the numbering instead of shifting the later ones.
    gui->SetStateInteger("inv_count", inventory.items.Num());
    for (int i = 0; i < inventory.items.Num(); i++) {
        const hxDict* item = inventory.items[i];
        if (item == nullptr) continue;
        const char* name = Localized(item->GetString("inv_name"));
        std::snprintf(key, sizeof(key), "inv_name_%i", i);
        gui->SetStateText(key, name);
        std::snprintf(key, sizeof(key), "inv_icon_%i", i);
        gui->SetStateText(key, item->GetString("inv_icon"));
        std::snprintf(key, sizeof(key), "inv_text_%i", i);
        gui->SetStateText(key, item->GetString("inv_text"));
        if (const hxKeyValue* id = item->FindKey("inv_id")) {
            std::snprintf(key, sizeof(key), "inv_id_%i", i);
            gui->SetStateText(key, id->Value().Text());
        }
        // The displayed name itself becomes a key set to 1, so the GUI can test for an item by
        // name as well as by index.
        gui->SetStateInteger(name, 1);
    }
    for (int i = 0; i < inventory.nameLists[0].Num(); i++) gui->SetStateInteger(inventory.nameLists[0][i].Text(), 1);
    std::snprintf(value, sizeof(value), "%i", health);
    gui->SetStateText("player_health", value);
    std::snprintf(value, sizeof(value), "%i%%", inventory.armor);
    gui->SetStateText("player_armor", value);
    // Passing the previous match makes the search go on from there; it ends at null when no
    // further key has the prefix.
    for (const hxKeyValue* kv = entity->spawnArgs.MatchPrefix("gui_"); kv != nullptr;
         kv = entity->spawnArgs.MatchPrefix("gui_", kv)) {
        gui->SetStateText(kv->Key().Text(), Localized(kv->Value().Text()));
    }
}

// Copies the rectangle of the bracketed GUI to the HUD. It has to run after the world view is
// drawn, since that drawing answers the flag set by UpdateFocusTarget.
void hxPlayer::DrawFocusBrackets(hxUserInterface* hudGui) {
    if (bracketGui == nullptr || hudGui == nullptr) return;
    // Drawing the GUI in the world clears the flag and leaves its rectangle; still set, it was
    // not drawn this frame.
    if (std::atoi(bracketGui->StateText("2d_calc")) != 0) {
        bracketGui->SetStateFlag("2d_calc", false);
        // With the GUI forgotten and the fade cancelled, the next look that finds one starts
        // afresh and sends showBrackets again.
        bracketGui = nullptr;
        bracketFadeEndTime = 0;
        hudGui->ForwardNamedEvent("hideBrackets");
        return;
    }
    const float minX = float(std::atof(bracketGui->StateText("2d_min_x")));
    const float minY = float(std::atof(bracketGui->StateText("2d_min_y")));
    hudGui->SetStateText("bracket_left", bracketGui->StateText("2d_min_x"));
    hudGui->SetStateText("bracket_top", bracketGui->StateText("2d_min_y"));
    // The GUI reports edges while the HUD wants sizes: a left edge of 100 and a right edge of 340
    // give a width of 240.
    hudGui->SetStateReal("bracket_width", float(std::atof(bracketGui->StateText("2d_max_x"))) - minX);
    hudGui->SetStateReal("bracket_height", float(std::atof(bracketGui->StateText("2d_max_y"))) - minY);
}
