// The player's HUD and GUI state: notices, ammo, hit percentage, location, tips, objectives, the
// scoreboard flags, the multiplayer HUD's start, the show-input overlay and the interactive cursor.
// The game reaches its GUIs only by state keys and named events, so every name here is part of the
// GUI files' interface. Numbers go in through the typed setters, which keep them as text.
#include "matchmod/player/Player.h"

#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/vehicle/Vehicle.h"
#include "renderer/RenderSystem.h"
#include "sys/Sys.h"

#include <cstdio>

namespace {

// Without the common system the text comes back untranslated, so a caller gets the string key
// itself instead of a null pointer.
const char* Localized(const char* text) { return common != nullptr ? common->GetLocalizedString(text) : text; }

}  // namespace

// =============================================================================================
// Notices
// =============================================================================================

void hxPlayer::SetMainNotice(const char* text, bool persist) {
    // Outside multiplayer, or before the multiplayer HUD exists, the notice is dropped; nothing
    // queues it for later.
    if (!gameLocal.isMultiplayer || mpHud == nullptr) return;
    mpHud->SetStateText("main_notice_text", text);
    mpHud->SetStateFlag("main_notice_persist", persist);
    // The text and the persist flag go in first and are announced before the event, so whatever
    // the event starts in the GUI finds the new values and not those of the previous notice.
    mpHud->NotifyStateChanged(gameLocal.gameTime);
    mpHud->ForwardNamedEvent("main_notice");
}

// Works like SetMainNotice but on its own keys and event, so a frag notice never overwrites the
// text of a main notice.
void hxPlayer::SetFragNotice(const char* text, bool persist) {
    if (!gameLocal.isMultiplayer || mpHud == nullptr) return;
    mpHud->SetStateText("frag_notice_text", text);
    mpHud->SetStateFlag("frag_notice_persist", persist);
    mpHud->NotifyStateChanged(gameLocal.gameTime);
    mpHud->ForwardNamedEvent("frag_notice");
}

// =============================================================================================
// Ammo, hit percentage and location
// =============================================================================================

void hxPlayer::UpdateHudAmmo(hxUserInterface* gui) {
    if (gui == nullptr || weapon == nullptr) return;
    const int ready = weapon->AmmoInClip();
    const int available = weapon->AmmoAvailable();
    const int clipSize = weapon->ClipSize();
    // A negative count means the weapon has no ammo to count: both numbers read -1 and the bar is
    // full. The empty flag at the end stays off in this case, since it tests for exactly zero.
    if (available < 0) {
        gui->SetStateText("player_ammo", "-1");
        gui->SetStateText("player_totalammo", "-1");
        gui->SetStateReal("player_ammopct", 1.0f);
    } else if (clipSize == 0 || gameLocal.isMultiplayer) {
        const int maximum = weapon->MaxAmmo();
        // A weapon without a maximum shows a full bar rather than dividing by zero.
        gui->SetStateReal("player_ammopct", maximum > 0 ? float(available) / float(maximum) : 1.0f);
        // No clip is shown here, either because the weapon has none or because the match is
        // multiplayer, so the whole supply goes into the total and player_ammo is -1. With 60
        // rounds of a maximum of 240 the bar stands at 0.25.
        gui->SetStateInteger("player_totalammo", available);
        gui->SetStateInteger("player_ammo", -1);
    } else {
        gui->SetStateInteger("player_clip_size", clipSize);
        gui->SetStateReal("player_ammopct", float(ready) / float(clipSize));
        // The total leaves out the rounds already in the clip: 12 ready of a 30-round clip with
        // 100 available shows 12 and 88, and a bar of 0.4. A clip of one is not subtracted, so a
        // single-shot weapon with 5 available shows 5, loaded or not.
        gui->SetStateInteger("player_totalammo", clipSize == 1 ? available : available - ready);
        gui->SetStateInteger("player_ammo", ready);
    }
    gui->SetStateFlag("player_ammo_empty", available == 0);
}

void hxPlayer::UpdateHudHitPercentage() {
    if (hud == nullptr) return;
    // The counters are shown for the local client's own player, or for one whose entity number is
    // NO_ENTITY_NUM; other players leave the HUD untouched.
    if (entityNumber != gameLocal.localClientNum && entityNumber != NO_ENTITY_NUM) return;
    hud->SetStateInteger("g_showProjectilePct", g_showProjectilePct.IntegerValue());
    if (projectileShots > 0) {
        char text[64];
        // The cast comes before the division, which would otherwise be done in integers and give 0
        // for anything short of a perfect score. 3 hits from 8 shots become "Hit % 37.5".
        const double percent = double(projectileHits) / double(projectileShots) * 100.0;
        std::snprintf(text, sizeof(text), "Hit %% %.1f", percent);
        hud->SetStateText("projectilepct", text);
    } else {
        // This text is not a format string, so its percent sign is single where the one above is
        // doubled. The branch also keeps zero shots away from the division.
        hud->SetStateText("projectilepct", "Hit % 0.0");
    }
    hud->SetStateText("hudLag", lagged && gameLocal.isMultiplayer && IsLocalClient() ? "1" : "0");
}

void hxPlayer::UpdateLocation() {
    if (hud == nullptr) return;
    // The lookup uses the eye point, not the entity's origin. A point that lies in no location
    // gives null and shows the fallback name.
    const hxLocationEntity* location = gameLocal.LocationForPoint(EyePoint());
    hud->SetStateText("location", location != nullptr ? location->GetLocation() : "Unidentified");
}

// =============================================================================================
// Tips and objectives
// =============================================================================================

void hxPlayer::ShowTip(const char* title, const char* text, bool autoHide) {
    // One tip at a time: a second call is ignored, not queued, until HideTip clears tipShown.
    // Without a HUD the flag stays clear, so a later call can still show its tip.
    if (tipShown || hud == nullptr) return;
    hud->SetStateText("tip", text);
    hud->SetStateText("tiptitle", title);
    hud->ForwardNamedEvent("tipWindowUp");
    if (autoHide) PostEventAfterSec(&EV_HideTip, 5.0f);
    tipShown = true;
}

void hxPlayer::HideTip() {
    if (hud != nullptr) hud->ForwardNamedEvent("tipWindowDown");
    // Cleared even without a HUD, since a flag left set would make ShowTip refuse every later tip.
    tipShown = false;
}

// The caller picks the event, and with it what the GUI opens; HideObjective always closes with the
// same one. objectiveShown changes only when there is a GUI to receive the event.
void hxPlayer::ShowObjective(const char* eventName) {
    if (wristcommGui == nullptr) return;
    wristcommGui->ForwardNamedEvent(eventName);
    objectiveShown = true;
}

void hxPlayer::HideObjective() {
    if (wristcommGui == nullptr) return;
    wristcommGui->ForwardNamedEvent("closeObjective");
    objectiveShown = false;
}

void hxPlayer::UpdateObjectiveInfo() {
    if (wristcommGui == nullptr) return;
    // These three flags are emptied before the loop sets those in use to "1", so a list that has
    // become shorter does not leave an old entry marked among them.
    wristcommGui->SetStateText("objective1", "");
    wristcommGui->SetStateText("objective2", "");
    wristcommGui->SetStateText("objective3", "");
    const int count = inventory.objectives.Num();
    char key[40];
    // The newest objective is the last of the list and is shown as number 1.
    for (int i = 0; i < count; i++) {
        const hxObjectiveInfo& objective = inventory.objectives[i];
        // Counts down as the index goes up: with three objectives, index 0 becomes number 3 and
        // index 2 becomes number 1.
        const int number = count - i;
        std::snprintf(key, sizeof(key), "objective%i", number);
        wristcommGui->SetStateText(key, "1");
        std::snprintf(key, sizeof(key), "objectivetitle%i", number);
        wristcommGui->SetStateText(key, objective.title.Text());
        std::snprintf(key, sizeof(key), "objectivetext%i", number);
        wristcommGui->SetStateText(key, objective.text.Text());
        std::snprintf(key, sizeof(key), "objectiveLength%i", number);
        wristcommGui->SetStateInteger(key, objective.length);
        std::snprintf(key, sizeof(key), "objectiveshot%i", number);
        wristcommGui->SetStateText(key, objective.screenshot.Text());
    }
    // Set on every update, so the flag also goes off again once the list has an entry.
    wristcommGui->SetStateFlag("noObjective", count == 0);
    wristcommGui->NotifyStateChanged(gameLocal.gameTime);
}

void hxPlayer::FailObjective(const char* titleKey) {
    // The command is the word, a space and the translated title. A null key is replaced by an
    // empty string before the lookup.
    gameLocal.sessionCommand = "objectiveFailed ";
    gameLocal.sessionCommand.AppendText(Localized(titleKey != nullptr ? titleKey : ""));
    if (wristcommGui != nullptr) {
        wristcommGui->ForwardNamedEvent("closeObjective");
        wristcommGui->ForwardNamedEvent("objectiveFailed");
    }
    // Cleared with or without a GUI, unlike in HideObjective, which returns before its flag when
    // there is none.
    objectiveShown = false;
    // Everyone aboard is asked to get out, without forcing a seat that refuses.
    if (hxEntity* vehicle = vehicleSeat.Vehicle(); vehicle != nullptr && vehicle->IsType(wzVehicle::Type)) {
        static_cast<wzVehicle*>(vehicle)->EjectAllDrivers(false);
    }
    SetFlag(EF_TAKEDAMAGE, true);
    thirdFlags |= PLAYER_THIRD_OBJECTIVE_FAILED;
    playerView.StartFade(0.0f, 0.0f, 0.0f, 1.0f, 12000);
    // Both ends of the respawn window count from the current game time in milliseconds: a failure
    // at 50000 gives 53000 and 63000.
    minRespawnTime = gameLocal.gameTime + 3000;
    maxRespawnTime = gameLocal.gameTime + 13000;
}

// =============================================================================================
// Cross-hair, database, radio, boss and save
// =============================================================================================

void hxPlayer::HideCrosshair() {
    if (hxUserInterface* gui = CursorGui()) gui->ForwardNamedEvent("crossHide");
}

void hxPlayer::CloseDatabaseEntry() {
    if (hud != nullptr) hud->ForwardNamedEvent("closeDatabaseEntry");
}

void hxPlayer::RadioChatterUp() {
    if (hud != nullptr) hud->ForwardNamedEvent("radioChatterUp");
    // A seated player's vehicle is told as well as the player's own HUD, not instead of it.
    // RadioChatterDown mirrors this, so both get the closing event too.
    if (vehicleSeat.IsInVehicle()) vehicleSeat.RadioChatterUp();
}

void hxPlayer::RadioChatterDown() {
    if (hud != nullptr) hud->ForwardNamedEvent("radioChatterDown");
    if (vehicleSeat.IsInVehicle()) vehicleSeat.RadioChatterDown();
}

void hxPlayer::ShowBossBar(hxEntity* boss) {
    // The handle is stored before any GUI is looked for, because UpdateBossBar reads the boss's
    // health through it on later frames. A null boss empties the handle, and the next
    // UpdateBossBar then hides a bar still showing.
    bossEntity = boss != nullptr ? hxEntityHandle(boss) : hxEntityHandle();
    if (boss == nullptr) return;
    // While seated the bar belongs to the vehicle's HUD, the same choice DrawHud makes when it
    // updates the bar.
    hxUserInterface* gui = vehicleSeat.IsInVehicle() ? vehicleSeat.GetVehicleHud() : hud;
    if (gui == nullptr) return;
    // The boss's health at this moment becomes the bar's maximum, so a boss already hurt when the
    // bar appears starts with it full.
    gui->SetStateInteger("boss_maxhealth", boss->health);
    gui->ForwardNamedEvent("showBossBar");
}

void hxPlayer::ShowSaveMessage() {
    // The message goes to one HUD, the vehicle's or the player's, but to the wristcomm GUI in
    // either case.
    hxUserInterface* gui = vehicleSeat.IsInVehicle() ? vehicleSeat.GetVehicleHud() : hud;
    if (gui != nullptr) gui->ForwardNamedEvent("saveMessage");
    if (wristcommGui != nullptr) wristcommGui->ForwardNamedEvent("saveMessage");
}

void hxPlayer::ShowSavedGameNotice() const {
    if (hud == nullptr) return;
    hud->SetStateText("message", Localized("#str_102916"));
    hud->ForwardNamedEvent("Message");
}

// =============================================================================================
// Tourney status and the multiplayer HUD
// =============================================================================================

const char* hxPlayer::TourneyStatusText() const {
    // Indexed directly by tourneyStatus. The string numbers are not in sequence, so the order of
    // the entries matters: status 0 is #str_107739 and status 3 is #str_107728.
    static const char* const texts[] = {"#str_107739", "#str_107740", "#str_107729", "#str_107728"};
    // Keeps the index inside the four entries; a status of -1 or 4 gives this fixed text, which is
    // not translated.
    if (tourneyStatus < 0 || tourneyStatus > 3) return "UNKNOWN TOURNEY STATUS";
    return Localized(texts[tourneyStatus]);
}

void hxPlayer::InitMultiplayerHud() {
    if (!gameLocal.isMultiplayer || !IsLocalClient() || mpHud == nullptr) return;
    const hxMultiplayerGame& match = gameLocal.multiplayerGame;
    // The game type is set on both HUDs before InitHud is sent, so the GUI's start-up can already
    // depend on it.
    mpHud->SetStateInteger("gametype", gameLocal.gameType);
    if (hud != nullptr) hud->SetStateInteger("gametype", gameLocal.gameType);
    mpHud->ForwardNamedEvent("InitHud");
    mpHud->ForwardNamedEvent("TeamChange");
    if (hxMultiplayerGame::IsFlagGame(gameLocal.gameType)) {
        mpHud->SetStateReal("ap", float(match.assaultPointCount));
        for (int team = 0; team < 2; team++) {
            // Replays the current flag state as events, so a HUD started in mid-match shows flags
            // that were dropped or taken earlier. The team key is written before each event
            // because every case shares it.
            switch (match.flagState[team]) {
            case hxMultiplayerGame::FLAG_DROPPED:
                mpHud->SetStateInteger("team", team);
                mpHud->ForwardNamedEvent("flagDrop");
                break;
            case hxMultiplayerGame::FLAG_TAKEN:
                mpHud->SetStateInteger("team", team);
                mpHud->ForwardNamedEvent("flagTaken");
                break;
            // States 4 and 3 name the team by themselves: 4 always reports team 0 and 3 always
            // reports team 1, whichever entry of the array holds them.
            case 4:
                mpHud->SetStateInteger("team", 0);
                mpHud->ForwardNamedEvent("flagTaken");
                break;
            case 3:
                mpHud->SetStateInteger("team", 1);
                mpHud->ForwardNamedEvent("flagTaken");
                break;
            default:
                // A return is announced only when no client carries the flag; a carrier of 0 or
                // above sends nothing.
                if (match.flagCarrier[team] < 0) {
                    mpHud->SetStateInteger("team", team);
                    mpHud->ForwardNamedEvent("flagReturn");
                }
                break;
            }
        }
        for (int point = 0; point < match.assaultPointCount; point++) {
            mpHud->SetStateReal("apindex", float(point));
            // All points share the apindex key, so each index is announced before its event. With
            // three points the event goes out three times, with 0, 1 and 2.
            mpHud->NotifyStateChanged(gameLocal.gameTime);
            mpHud->ForwardNamedEvent("APCaptured");
        }
    }
    mpHud->NotifyStateChanged(gameLocal.gameTime);
}

// =============================================================================================
// The show-input overlay, the interactive cursor and the temporary GUI
// =============================================================================================

void hxPlayer::DrawShowInput() const {
    if (renderSystem == nullptr) return;
    float x = 500.0f;
    float y = 90.0f;
    // Both numbers must parse. If only the first does, x has already been overwritten, so the pair
    // is put back to the default together.
    if (std::sscanf(hud_inputPosition.StringValue(), "%f %f", &x, &y) != 2) {
        x = 500.0f;
        y = 90.0f;
    }
    float active[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    // The count is not checked here: a component that does not parse keeps its 1.0, so "1 0" gives
    // red 1, green 0, blue 1. Alpha is not read from the variable and stays 0.8.
    std::sscanf(hud_inputColor.StringValue(), "%f %f %f", &active[0], &active[1], &active[2]);
    // The up and down pictures follow the movement physics' flags, while the four directions below
    // follow the user command. A direction lights only at full deflection, 127 or -127, so a
    // partial move of 64 leaves it plain; forward and right together light two pictures.
    const bool jumpHeld = (physicsObj.State().moveFlags & MOVE_FLAG_JUMP_HELD) != 0;
    const bool crouched = (physicsObj.State().moveFlags & MOVE_FLAG_CROUCHED) != 0;
    const struct {
        const char* material;
        float dx, dy, size;
        bool active;
    } pictures[] = {
        {"gfx/guis/showinput/hud_showinput_center", 10, 10, 10, false},
        {"gfx/guis/showinput/hud_showinput_forward", 10, 0, 10, usercmd.forwardmove == 127},
        {"gfx/guis/showinput/hud_showinput_back", 10, 20, 10, usercmd.forwardmove == -127},
        {"gfx/guis/showinput/hud_showinput_moveleft", 0, 10, 10, usercmd.rightmove == -127},
        {"gfx/guis/showinput/hud_showinput_moveright", 20, 10, 10, usercmd.rightmove == 127},
        {"gfx/guis/showinput/hud_showinput_moveup", 36, 0, 14, jumpHeld},
        {"gfx/guis/showinput/hud_showinput_movedown", 36, 17, 14, crouched},
    };
    for (const auto& picture : pictures) {
        // The colour is set again for every picture, since it stays in the renderer from one draw
        // to the next. The centre picture is never active and always gets the plain white.
        if (picture.active) renderSystem->SetDrawColor(active[0], active[1], active[2], active[3]);
        else renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 0.8f);
        const hxMaterial* material =
            declManager != nullptr ? declManager->FindMaterial(picture.material, true) : nullptr;
        renderSystem->DrawImageRect(x + picture.dx, y + picture.dy, picture.size, picture.size, 0.0f, 0.0f, 1.0f, 1.0f,
                                    material);
    }
}

void hxPlayer::FeedGuiCursor(hxUserInterface* gui) {
    if (gui == nullptr || sys == nullptr) return;
    // The user command carries running mouse positions, so the GUI is sent the difference: from
    // 100 to 120 is a move of 20. An unchanged position sends no event.
    if (usercmd.mx == lastGuiMouseX && usercmd.my == lastGuiMouseY) return;
    const hxSysEvent event = sys->BuildMouseMoveEvent(usercmd.mx - lastGuiMouseX, usercmd.my - lastGuiMouseY);
    gui->ProcessEvent(&event, gameLocal.gameTime);
    // Remembered only after the event is sent. The early return for a missing GUI leaves the old
    // position, so the next GUI fed gets the whole movement since then.
    lastGuiMouseX = usercmd.mx;
    lastGuiMouseY = usercmd.my;
}

// Nothing is drawn here: DrawHud draws the GUI while the end time lies ahead of the game time,
// then clears both fields. At time 10000 a duration of 3000 ends at 13000, and a duration of 0 is
// never drawn. Only the pointer is kept, so the GUI must outlive that span, and a second call
// replaces the first.
void hxPlayer::SetTemporaryGui(hxUserInterface* gui, int duration) {
    temporaryGui = gui;
    temporaryGuiEndTime = gameLocal.gameTime + duration;
}
