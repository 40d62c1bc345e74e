// The player's HUD as the view draws it each frame: which of its GUIs are refreshed and redrawn,
// and the statistics pushed into a HUD-like GUI. Values the HUD keeps a copy of are written only
// when they change, so the GUI's change events fire once per change.
#include "matchmod/player/Player.h"

#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The lowest health the HUD shows.
constexpr int HUD_HEALTH_FLOOR = -100;
// The crosshair comes in steps of this size.
constexpr int CROSSHAIR_STEP = 8;
// Powerup kinds 4-6 are the flags, which share one marker instead of a slot.
constexpr int FIRST_FLAG_POWERUP = 4;
constexpr int LAST_FLAG_POWERUP = 6;

// A number's "%d" text, without the format parse.
const char* IntText(char (&text)[32], int value) {
    *std::to_chars(text, text + sizeof(text) - 1, value).ptr = '\0';
    return text;
}

float Fraction(int value, int maximum) {
    if (maximum <= 0) return value > 0 ? 1.0f : 0.0f;
    return std::clamp(float(value) / float(maximum), 0.0f, 1.0f);
}

}  // namespace

int hxPlayer::CrosshairSizeStep() {
    // Towards zero, to a multiple of the step; written back so the variable shows what is drawn.
    const int size = (g_crosshairSize.IntegerValue() / CROSSHAIR_STEP) * CROSSHAIR_STEP;
    g_crosshairSize.SetInteger(size);
    return size;
}

void hxPlayer::UpdateBossBar(hxUserInterface* gui) {
    hxEntity* boss = bossEntity.GetEntity();
    const int bossHealth = boss != nullptr ? boss->health : -1;
    if (gui->State().GetInt("boss_health", "-1") == bossHealth) return;
    if (boss != nullptr && bossHealth > 0) {
        gui->SetStateInteger("boss_health", bossHealth);
        gui->ForwardNamedEvent("updateBossBar");
    } else {
        bossEntity = hxEntityHandle();
        gui->SetStateInteger("boss_health", -1);
        gui->ForwardNamedEvent("hideBossBar");
        gui->ForwardNamedEvent("hideBossShieldBar");
    }
}

void hxPlayer::UpdateHudStats(hxUserInterface* gui) {
    if (gui == nullptr) return;
    const int now = gameLocal.gameTime;

    const int oldHealth = gui->State().GetInt("player_health", "-1");
    // Compared with what the HUD shows: a health below the floor, held, would otherwise differ
    // from the floor shown every frame and flash the same damage again each time.
    const int shownHealth = std::max(health, HUD_HEALTH_FLOOR);
    if (oldHealth != shownHealth) {
        gui->SetStateInteger("player_healthDelta", oldHealth == -1 ? 0 : oldHealth - health);
        gui->SetStateInteger("player_health", shownHealth);
        gui->SetStateReal("player_healthpct", Fraction(health, inventory.maxHealth));
        gui->ForwardNamedEvent("updateHealth");
    }
    const int armor = inventory.armor;
    const int oldArmor = gui->State().GetInt("player_armor", "-1");
    if (oldArmor != armor) {
        gui->SetStateInteger("player_armorDelta", oldArmor == -1 ? 0 : oldArmor - armor);
        gui->SetStateInteger("player_armor", armor);
        gui->SetStateReal("player_armorpct", Fraction(armor, inventory.maxArmor));
        gui->ForwardNamedEvent("updateArmor");
    }

    UpdateBossBar(gui);

    char text[32];
    gui->SetStateText("player_god", godmode && g_showGodDamage.IntegerValue() != 0 ? "1" : "0");
    gui->SetStateText("player_god_damage", IntText(text, godmodeDamage));

    const hxVec3 local(lastDamageDir * viewAxis[0], lastDamageDir * viewAxis[1], lastDamageDir * viewAxis[2]);
    gui->SetStateReal("hitdir", 180.0f + local.ToYaw());

    if (weapon != nullptr) {
        const int ready = weapon->ReadyAmmo();
        const int avail = weapon->AmmoAvailable();
        const int clip = weapon->ClipSize();
        if (avail < 0) {
            gui->SetStateText("player_ammo", "-1");
            gui->SetStateText("player_totalammo", "-1");
            gui->SetStateReal("player_ammopct", 1.0f);
        } else if (clip == 0 || gameLocal.isMultiplayer) {
            gui->SetStateReal("player_ammopct", weapon->MaxAmmo() > 0 ? float(avail) / float(weapon->MaxAmmo()) : 0.0f);
            gui->SetStateInteger("player_totalammo", avail);
            gui->SetStateInteger("player_ammo", -1);
        } else {
            gui->SetStateInteger("player_clip_size", clip);
            gui->SetStateReal("player_ammopct", float(ready) / float(clip));
            gui->SetStateInteger("player_totalammo", clip == 1 ? avail : avail - ready);
            gui->SetStateInteger("player_ammo", ready);
        }
        gui->SetStateFlag("player_ammo_empty", avail == 0);
    }

    gui->ForwardNamedEvent("clearPowerups");
    int slot = 0;
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        if ((inventory.powerups & (1 << kind)) == 0) continue;
        const int end = inventory.powerupEndTime[kind];
        if (end != -1 && end <= now) continue;
        if (kind >= FIRST_FLAG_POWERUP && kind <= LAST_FLAG_POWERUP) {
            gui->SetStateInteger("powerup_flag_visible", 1);
            continue;
        }
        char key[32];
        const hxDecl* decl = PowerupDef(kind);
        const hxDict* def = decl != nullptr ? &static_cast<const hxDeclEntityDef*>(decl)->dict : nullptr;
        std::snprintf(key, sizeof(key), "powerup%d_icon", slot);
        gui->SetStateText(key, def != nullptr ? def->GetString("inv_icon") : "");
        std::snprintf(key, sizeof(key), "powerup%d_time", slot);
        if (end == -1) {
            gui->SetStateText(key, "");
        } else {
            gui->SetStateText(key, IntText(text, int(float(end - now) * 0.001f) + 1));
        }
        std::snprintf(key, sizeof(key), "powerup%d_visible", slot);
        gui->SetStateInteger(key, 1);
        slot++;
    }

    if (hud_showSpeed.IntegerValue() != 0) {
        const hxVec3 velocity = physicsObj.LinearVelocityOf(0);
        std::snprintf(text, sizeof(text), "%d ups", int(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y)));
        gui->SetStateText("player_speed", text);
    }
    if (hud_showInput.IntegerValue() != 0) DrawShowInput();
    gui->NotifyStateChanged(now);
}

void hxPlayer::DrawHud(hxUserInterface* gui) {
    const int now = gameLocal.gameTime;
    // The colours follow the player drawn (for a spectator, the one it follows), once its team
    // is known, not the user info that names the team to come.
    if (hxPlayer* local = gameLocal.GetLocalPlayer(); local != nullptr && gui != nullptr && team != local->hudTeam) {
        gui->ForwardNamedEvent(team != 0 ? "setTeam_vornak" : "setTeam_marine");
        local->hudTeam = team;
    }
    // A spectator following this player aims with its own crosshair, in combat form, and reads
    // the match (clock, team scores) on its own overlay: the followed player's is not drawn here.
    hxUserInterface* crosshair = CursorGui();
    hxUserInterface* matchHud = mpHud;
    if (hxPlayer* local = gameLocal.GetLocalPlayer();
        local != nullptr && local != this && local->spectating && local->followedClient == entityNumber) {
        crosshair = local->CursorGui();
        if (crosshair != nullptr) crosshair->ForwardNamedEvent("showCrossCombat");
        if (local->mpHud != nullptr) matchHud = local->mpHud;
    }
    // A hidden HUD (the scoreboard or a menu is up) draws none of its parts: over the scoreboard
    // the health and the crosshair would cover its rows.
    if (gui == nullptr || disableHud || influenceLevel != 0 || cameraViewEntity.GetEntity() != nullptr) return;
    if (!g_showHud.BoolValue()) return;

    // A zoomed weapon's sight, unless the crosshair rests on a GUI.
    const auto drawZoomSight = [this, now] {
        if (focusType != FOCUS_GUI && zoomed && weapon != nullptr && weapon->zoomGui != nullptr) {
            weapon->zoomGui->DrawFrame(now);
        }
    };
    // The objectives screen covers the HUD; a pending objective notice does not.
    if (wristcommOpen) {
        drawZoomSight();
        return;
    }
    gui->SetStateFlag("mp", true);
    if (gameLocal.GetCamera() != nullptr) {
        constexpr int TOOLS_INPUT_CAMERA_EDITOR = 0x2000;
        if ((gameLocal.toolsInput & TOOLS_INPUT_CAMERA_EDITOR) == 0 && cinematicHud != nullptr) cinematicHud->DrawFrame(now);
        return;
    }
    if (vehicleSeat.IsInVehicle()) {
        hxEntity* seat = vehicleSeat.Vehicle();
        wzVehicle* vehicle = seat != nullptr && seat->IsType(wzVehicle::Type) ? static_cast<wzVehicle*>(seat) : nullptr;
        if (g_showDebugHud.IntegerValue() == 0) vehicleSeat.DrawHud();
        if (crosshair != nullptr && health > 0) {
            crosshair->SetStateInteger("g_crosshairSize", CrosshairSizeStep());
            crosshair->SetStateFlag("vehiclecursor", true);
            if (vehicle != nullptr) vehicle->UpdateCursorGui(vehicleSeat.position, crosshair);
            crosshair->DrawFrame(now);
        }
        // The boss bar moves to the vehicle's HUD while seated.
        hxUserInterface* vehicleHud = vehicleSeat.GetVehicleHud();
        UpdateBossBar(vehicleHud != nullptr ? vehicleHud : gui);
        return;
    }
    if (crosshair != nullptr) crosshair->SetStateFlag("vehiclecursor", false);
    gui->SetStateInteger("s_debug", cvarSystem != nullptr ? cvarSystem->GetCVarInteger("s_showLevelMeter") : 0);
    if (!spectating && g_showDebugHud.IntegerValue() == 0) {
        drawZoomSight();
        if (crosshair != nullptr && health > 0) {
            crosshair->SetStateInteger("g_crosshairSize", CrosshairSizeStep());
            crosshair->DrawFrame(now);
        }
        UpdateHudStats(gui);
        DrawFocusBrackets(gui);
        // The HUD's own animations run on the newest time reached, so that a client re-running
        // older frames does not draw it back in time; never below the frame's own time.
        gui->DrawFrame(std::max(gameLocal.realClientTime, gameLocal.gameTime));
    }
    // The match's overlay: its state, then this player's powerups on it.
    if (gameLocal.isMultiplayer && matchHud != nullptr) {
        gameLocal.multiplayerGame.UpdateHud(matchHud);
        UpdatePowerupHud(matchHud);
        matchHud->DrawFrame(now);
    }

    if (temporaryGui != nullptr && temporaryGuiEndTime != 0 && temporaryGuiEndTime > now) {
        temporaryGui->DrawFrame(now);
    } else {
        temporaryGui = nullptr;
        temporaryGuiEndTime = 0;
    }
}
