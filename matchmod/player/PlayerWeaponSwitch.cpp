// The player's weapon handling of each frame: what the buttons do with the weapon (fire, reload,
// lower it before a GUI, a vehicle, a usable entity or a character, give way to the editor's
// drag), the switch that selection asked for (put away, replace the object once holstered, raise),
// the two entities that show the weapon, and the range display.
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/ai/AI.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Sys.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// How long the view takes back to the default when a new weapon object ends a zoom.
constexpr float ZOOM_RESET_MSEC = 100.0f;

constexpr int BUTTON_ATTACK = 0x01;
constexpr const char* VIEW_WEAPON_DEF = "player_viewweapon";
constexpr const char* WORLD_WEAPON_DEF = "player_animatedentity";
constexpr const char* WEAPON_PREFIX = "weapon_";
constexpr int RANGE_TRACE_MASK = 257;
constexpr float RANGE_TRACE_LENGTH = 50000.0f;

const char* SlotDefName(const hxDict& args, int slot) {
    char key[24];
    hxStr::snPrintf(key, sizeof(key), "def_weapon%d", slot);
    return args.GetString(key);
}

// Every leading and trailing repetition of "weapon_" goes.
hxStr StripWeaponPrefix(const char* name) {
    const std::string_view prefix(WEAPON_PREFIX);
    std::string_view text(name);
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    while (text.ends_with(prefix)) text.remove_suffix(prefix.size());
    return hxStr(std::string(text).c_str());
}

// One weapon entity from its definition, named after the player, in the player's instance.
hxEntity* SpawnWeaponEntity(hxPlayer& player, const char* defName, const char* nameFormat, const char* failure) {
    const hxDecl* def = declManager != nullptr ? declManager->FindType(DECL_ENTITYDEF, defName, false, false) : nullptr;
    if (def == nullptr) {
        gameLocal.Error("entityDef not found: %s", defName);
        return nullptr;
    }
    char name[256];
    hxStr::snPrintf(name, sizeof(name), nameFormat, player.name.Text());
    hxDict args;
    args.Set("name", name);
    args.SetInt("instance", player.CurrentInstance());
    args.Set("classname", def->GetName());
    hxEntity* entity = nullptr;
    if (!gameLocal.SpawnEntityDef(args, &entity) || entity == nullptr) {
        gameLocal.Error("hxPlayer::SetupWeaponEntity: failed to spawn %s", failure);
        return nullptr;
    }
    entity->SetName(name);
    entity->SetInstance(player.CurrentInstance());
    return entity;
}

}  // namespace

void hxPlayer::StopAttack() {
    SetStateBit(PLAYER_STATEBIT_ATTACK_HELD | PLAYER_STATEBIT_WEAPON_FIRED | PLAYER_STATEBIT_TORSO_RELOAD, false);
    if (weapon != nullptr) weapon->ReleaseAttack();
}

// ---- The weapon entities and the weapon object --------------------------------------------------

void hxPlayer::SetupWeaponEntity() {
    if (gameLocal.isClient) return;
    if (weaponViewModel.GetEntity() != nullptr && weaponWorldModel.GetEntity() != nullptr) return;
    if (spectating) return;

    if (weaponViewModel.GetEntity() == nullptr) {
        hxEntity* view = SpawnWeaponEntity(*this, VIEW_WEAPON_DEF, "%s_weapon", "weaponViewModel");
        if (view == nullptr) return;
        weaponViewModel.Set(view);
    }
    if (weaponWorldModel.GetEntity() == nullptr) {
        hxEntity* world = SpawnWeaponEntity(*this, WORLD_WEAPON_DEF, "%s_weapon_world", "weaponWorldModel");
        if (world == nullptr) return;
        weaponWorldModel.Set(world);
        world->SetFlag(EF_NETWORK_SYNC, true);
    }

    currentWeapon = -1;
    for (hxEntityHandle* model : {&weaponViewModel, &weaponWorldModel}) {
        if (hxEntity* entity = model->GetEntity()) entity->SetFlag(EF_KEEP_ON_CLEAR, true);
    }
    for (int i = 0; i < MAX_WEAPONS; i++) {
        const char* defName = SlotDefName(spawnArgs, i);
        if (defName[0] != '\0') wzWeapon::PrecacheWeaponDef(defName);
    }
}

void hxPlayer::CreateWeaponObject(int slot) {
    // The view the zoom shows now, taken while the old weapon still answers for it.
    const float zoomedFov = zoomed ? CalcFov(true) : 0.0f;
    if (weapon != nullptr) {
        if (slot == currentWeapon) return;
        // Cleared first: the weapon's destructor reaches back into the view weapon, not the player.
        wzWeapon* old = weapon;
        weapon = nullptr;
        delete old;
    }
    previousWeapon = currentWeapon;
    currentWeapon = slot;
    weaponGone = false;
    if (slot < 0) {
        weaponGone = true;
        return;
    }

    animPrefix = slot < MAX_WEAPONS ? SlotDefName(spawnArgs, slot) : "";
    weaponDef = WeaponDefForIndex(slot);
    if (weaponDef == nullptr) {
        gameLocal.Error("Weapon definition not found for weapon %d", slot);
        return;
    }
    // The class is asked of the registry before anything is made: a class that is no weapon is
    // refused, never cast.
    const auto* dict = &static_cast<const hxDeclEntityDef*>(weaponDef)->dict;
    const char* className = dict->GetString("weaponclass", "wzWeapon");
    const hxClassType* type = hxClass::GetClass(className);
    if (type == nullptr || !type->IsSubclassOf(wzWeapon::Type) || type->create == nullptr) {
        gameLocal.Error("Invalid weapon class '%s' specified for weapon '%s'", className, weaponDef->GetName());
        return;
    }
    const bool vornak = gameLocal.isMultiplayer ? vornakModel : spawnArgs.GetBool("vornak");
    weapon = wzWeapon::CreateWeapon(weaponDef, this, slot, vornak);
    if (weapon == nullptr) return;

    // A new weapon object starts unzoomed: the view eases back to the default in 100 ms.
    if (zoomed) {
        zoomFov.Init(float(gameLocal.gameTime), ZOOM_RESET_MSEC, zoomedFov, DefaultFov());
        zoomed = false;
    }
    RefreshWeaponDisplay(-1);
    animPrefix = StripWeaponPrefix(animPrefix.Text());

    if (!weaponEnabled) {
        weaponsDisabled = true;
        weapon->EnterCinematic();
        if (hxUserInterface* crosshair = CursorGui()) crosshair->ForwardNamedEvent("crossHide");
    }
}

// ---- The per-frame handling -----------------------------------------------------------------------

void hxPlayer::UpdateWeapon() {
    if (health < 1) return;
    // A client handles its weapon once both entities have come from the server.
    if (gameLocal.isClient && (weaponViewModel.GetEntity() == nullptr || weaponWorldModel.GetEntity() == nullptr)) {
        return;
    }
    if (weapon == nullptr) {
        if (idealWeapon == -1) return;
        CreateWeaponObject(idealWeapon);
        weaponResync = false;
        // A definition error that came back as a warning leaves no weapon to handle.
        if (weapon == nullptr) return;
    }

    const bool attack = (usercmd.buttons & BUTTON_ATTACK) != 0;
    if (weaponsDisabled && tipShown && attack) HideTip();

    if (g_dragEntity.BoolValue()) {
        StopAttack();
        combatActive = false;
        if (weapon != nullptr) weapon->BeginHide();
        entityDragger.Update(this);
        return;
    }

    switch (focusType) {
        case FOCUS_CHARACTER:
            RunWeaponTalk();
            break;
        case FOCUS_VEHICLE:
            EnterFocusVehicle();
            break;
        case FOCUS_USABLE:
        case FOCUS_USABLE_SEAT:
            ActivateFocusEntity();
            break;
        default:
            if (focusGui != nullptr) {
                RunWeaponGui();
            } else if (!weaponsDisabled) {
                combatActive = true;
                RunWeaponCombat();
            }
            break;
    }

    if (g_showRange.BoolValue()) DrawRangeDisplay();

    // The steps above may have replaced the weapon, or left none.
    if (weapon != nullptr) {
        if (weaponsDisabled) weapon->BeginHide();
        hxEntity* view = weaponViewModel.GetEntity();
        if (view != nullptr && view->IsType(wzViewWeapon::Type)) static_cast<wzViewWeapon*>(view)->PresentWeapon(showGun);
    }
}

bool hxPlayer::TryEnterVehicle(hxEntity* entity) {
    if (!hxActor::TryEnterVehicle(entity)) return false;
    if (weapon != nullptr) weapon->HideAndDropLights();
    return true;
}

bool hxPlayer::ExitVehicle(bool force) {
    if (!hxActor::ExitVehicle(force)) return false;
    // The view keeps looking along the exit direction whatever the command's angles are.
    hxAngles angles = viewAxis[0].ToAngles();
    angles.roll = 0.0f;
    viewAngles = angles;
    constexpr float COMMAND_ANGLE_STEP = 0.005493164f;   // 360 / 65536 degrees
    deltaViewAngles = angles - hxAngles(float(usercmd.angles[0]) * COMMAND_ANGLE_STEP,
                                        float(usercmd.angles[1]) * COMMAND_ANGLE_STEP,
                                        float(usercmd.angles[2]) * COMMAND_ANGLE_STEP);
    if (weapon != nullptr) weapon->ShowModels();
    if (weaponEnabled) {
        if (hxUserInterface* crosshair = CursorGui()) crosshair->ForwardNamedEvent("showCrossCombat");
        RefreshWeaponDisplay(-1);
    }
    return true;
}

void hxPlayer::RunWeaponCombat() {
    if (influenceLevel != 0 || !weaponEnabled || gameLocal.inCinematic || cameraViewEntity.GetEntity() != nullptr) {
        return;
    }

    if (weapon != nullptr) {
        weapon->RaiseWeapon();
        if (weapon->IsReloading()) {
            if (!HasStateBit(PLAYER_STATEBIT_TORSO_RELOAD)) {
                SetStateBit(PLAYER_STATEBIT_TORSO_RELOAD, true);
                ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Reload", 4);
                RunStateThread();
            }
        } else {
            SetStateBit(PLAYER_STATEBIT_TORSO_RELOAD, false);
        }
    }

    if (idealWeapon == currentWeapon) {
        weaponGone = false;
        if (weapon != nullptr && weapon->IsHolstered()) {
            if (weapon->AmmoAvailable() != 0) {
                weapon->Raise();
                ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_RaiseWeapon", 3);
            } else {
                // The best rule itself does nothing on a client or while weapons are taken away.
                SwitchToBestWeapon();
            }
        }
    } else if (weapon == nullptr || weaponResync) {
        weaponGone = false;
        CreateWeaponObject(idealWeapon);
        if (weapon != nullptr) {
            weapon->BeginNetCatchup();
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
            ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
            RunStateThread();
        }
    } else if (weapon->IsReady() || weapon->IsReloading()) {
        weapon->PutAway();
    } else if (weapon->IsHolstered() && weaponViewModel.GetEntity() != nullptr) {
        CreateWeaponObject(idealWeapon);
        if (weapon != nullptr) weapon->Raise();
    }

    weaponResync = false;
    SetStateBit(PLAYER_STATEBIT_WEAPON_FIRED, false);

    if (influenceLevel == 0) {
        if ((usercmd.buttons & BUTTON_ATTACK) != 0 && !weaponGone) {
            HandleAttackButton();
        } else if ((oldButtons & BUTTON_ATTACK) != 0) {
            SetStateBit(PLAYER_STATEBIT_ATTACK_HELD, false);
            if (weapon != nullptr) weapon->ReleaseAttack();
        }
    }

    UpdateWeaponAmmoDisplay();
}

void hxPlayer::HandleAttackButton() {
    constexpr int GAMETYPE_DEADZONE = 8;
    if (gameLocal.gameType == GAMETYPE_DEADZONE && gameLocal.deadZoneFreeze) return;
    if (cameraViewEntity.GetEntity() != nullptr) return;
    // In an edit mode the attack selects along the view instead of firing, hit or not.
    if (g_editEntityMode.BoolValue()) {
        hxVec3 forward;
        viewAngles.ToVectors(&forward, nullptr, nullptr);
        EntitySelector().SelectEntity(EyePoint(), forward, this);
        return;
    }

    if (!weaponsDisabled && weapon != nullptr && weapon->IsReady()) {
        if (gameLocal.isMultiplayer && idealWeapon != currentWeapon && weapon->StopsFireOnPendingSwitch()) {
            StopAttack();
        } else if (weapon->ReadyAmmo() != 0 || weapon->AmmoAvailable() != 0) {
            SetStateBit(PLAYER_STATEBIT_ATTACK_HELD, true);
            weapon->BeginAttack();
        } else {
            StopAttack();
            SwitchToBestWeapon();
        }
    } else if (weapon != nullptr && weapon->IsReloading()) {
        weapon->SetAttackHeld();
    }

    SendWeaponFireNotice();
}

// ---- The focus steps ---------------------------------------------------------------------------

void hxPlayer::EnterFocusVehicle() {
    combatActive = false;
    StopAttack();
    if (weapon != nullptr) weapon->BeginHide();
    if ((usercmd.buttons & BUTTON_ATTACK) == 0 || (oldButtons & BUTTON_ATTACK) != 0) return;
    hxEntity* vehicleEntity = focusEntity.GetEntity();
    const hxEventDef* enter = hxEventDef::FindEvent("enterVehicle");
    if (vehicleEntity != nullptr && enter != nullptr) ProcessEvent(enter, vehicleEntity);
    ClearFocus();
}

void hxPlayer::ActivateFocusEntity() {
    combatActive = false;
    StopAttack();
    if (weapon != nullptr) weapon->BeginHide();
    if ((usercmd.buttons & BUTTON_ATTACK) == 0 || (oldButtons & BUTTON_ATTACK) != 0) return;
    if (hxEntity* target = focusEntity.GetEntity()) target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
    ClearFocus();
}

void hxPlayer::RunWeaponGui() {
    combatActive = false;
    if (!wristcommOpen) {
        // A pending switch completes before the weapon goes down.
        if (idealWeapon != currentWeapon) RunWeaponCombat();
        StopAttack();
        if (weapon != nullptr) weapon->BeginHide();
    }
    if (gameLocal.isClient && !net_clientPredictGUI.BoolValue()) return;

    hxUserInterface* gui = focusGui;
    if (gui == nullptr || ((usercmd.buttons ^ oldButtons) & BUTTON_ATTACK) == 0) return;
    if (sys == nullptr) return;
    const hxSysEvent event = sys->BuildMouseButtonEvent(1, (usercmd.buttons & BUTTON_ATTACK) != 0);
    bool visualsChanged = false;
    const char* command = gui->ProcessEvent(&event, gameLocal.gameTime, &visualsChanged);
    // The entity showing the panel presents its new look, unless the event moved the focus away.
    if (visualsChanged && focusGui == gui) {
        if (hxEntity* shown = focusEntity.GetEntity()) shown->RequestVisualUpdate();
    }
    if (gameLocal.isClient || command == nullptr || command[0] == '\0') return;
    hxEntity* target = focusEntity.GetEntity();
    if (target == nullptr) target = this;
    // The player is the panel's user: its own words ("heal", "addhealth") get their turn first.
    HandleGuiCommands(target, command);
}

void hxPlayer::RunWeaponTalk() {
    combatActive = false;
    if (idealWeapon != currentWeapon) RunWeaponCombat();
    if (currentWeapon != 0) StopAttack();

    hxEntity* character = focusEntity.GetEntity();
    if (character == nullptr || character->health <= 0) {
        ClearFocus();
        return;
    }
    const bool attack = (usercmd.buttons & BUTTON_ATTACK) != 0;
    if (!talkCursor || !attack || (oldButtons & BUTTON_ATTACK) != 0) {
        for (int i = 0; i < MAX_WEAPONS; i++) {
            if (std::strcmp(SlotDefName(spawnArgs, i), "weapon_blaster") != 0) continue;
            if (i == currentWeapon) RunWeaponCombat();
            break;
        }
        return;
    }
    // A new press within talking range; the conversation itself is the character's.
    buttonMask |= BUTTON_ATTACK;
    if (talkPartner.GetEntity() == nullptr) {
        if (character->IsType(hxAI::Type)) static_cast<hxAI*>(character)->SetLeaderAndSpeak(this);
        talkPartner.Set(character);
    }
}

// ---- The range display ---------------------------------------------------------------------------

void hxPlayer::DrawRangeDisplay() {
    if (gameLocal.renderWorld == nullptr) return;
    hxVec3 eye;
    hxMat3 axis;
    EyePositionAndAxis(eye, axis);
    hxTrace trace{};
    trace.fraction = 1.0f;
    const hxVec3 end = eye + RANGE_TRACE_LENGTH * axis[0];
    trace.endPosition = end;
    gameLocal.TracePoint(this, trace, eye, end, RANGE_TRACE_MASK, this);

    const hxVec3 toEnd = trace.endPosition - eye;
    const int distance = int(toEnd.Length());
    // Measured across gravity from the player's origin.
    hxVec3 flat = trace.endPosition - physicsObj.OriginOf();
    const hxVec3& down = physicsObj.GravityDirection();
    flat -= (flat * down) * down;
    const int flatDistance = int(flat.Length());

    const hxVec4 cyan(0.0f, 1.0f, 1.0f, 1.0f);
    // Ahead and to the right of the aim; axis[1] points left.
    hxVec3 at = eye + 100.0f * axis[0] - 25.0f * axis[1];
    char text[64];
    hxStr::snPrintf(text, sizeof(text), "%d qu", distance);
    gameLocal.renderWorld->DrawDebugText(text, at, 0.2f, cyan, axis, 1, 0, false);
    at -= 6.0f * axis[2];
    hxStr::snPrintf(text, sizeof(text), "%d m", distance);
    gameLocal.renderWorld->DrawDebugText(text, at, 0.2f, cyan, axis, 1, 0, false);
    at -= 6.0f * axis[2];
    hxStr::snPrintf(text, sizeof(text), "%d 2d", flatDistance);
    gameLocal.renderWorld->DrawDebugText(text, at, 0.2f, cyan, axis, 1, 0, false);
}
