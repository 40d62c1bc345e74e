// The weapon's five render lights (the view and world muzzle flashes, the view and world
// flashlights and the light its model's GUI casts), built from the definition and kept in the
// render world while they apply; and the GUIs of the view model told about the ammunition and
// the crosshair.
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AI.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float LIGHT_DETAIL_LEVEL = 10.0f;
// Shared by the test that keeps the flashlight out of walls and the line of sight from the light
// to an AI.
constexpr int FLASHLIGHT_TRACE_MASK = 257;
// Used twice by UpdateFlashlight: how far behind the light its wall trace starts, and how far
// short of a wall the light is put.
constexpr float FLASHLIGHT_WALL_GAP = 8.0f;
constexpr float WORLD_FLASHLIGHT_REACH = 20.0f;
// Light identifiers above the owner's entity number, by light.
constexpr int LIGHT_ID_OFFSET[wzWeapon::NUM_LIGHTS] = {0, 100, 200, 300, 400};

// A point light carries no projection to take the beam's width from; its beam is this cone
// (cosine of a 25 degree half angle) out to the light's radius.
constexpr float POINT_FLASHLIGHT_BEAM_COS = 0.9063f;

// The cosine of the beam's half angle and its reach: a projected light's frustum gives both (the
// target is the axis and its length, the wider of up and right the spread at that length).
bool FlashlightBeam(const hxRenderLightParms& light, float& cosHalfAngle, float& reach) {
    if (light.pointLight) {
        reach = light.lightRadius.x;
        cosHalfAngle = POINT_FLASHLIGHT_BEAM_COS;
    } else {
        // A target 400 long with up 300 and right 200 gives a reach of 400 and a spread of 300, so
        // the cosine is 400 / 500 = 0.8. Taking the wider side makes the cone cover the longer of
        // the two.
        reach = light.target.Length();
        const float spread = std::max(light.right.Length(), light.up.Length());
        cosHalfAngle = reach > 0.0f ? reach / std::sqrt(reach * reach + spread * spread) : 1.0f;
    }
    // A light without reach has no beam; the caller must then not use the cone.
    return reach > 0.0f;
}

const hxMaterial* LightMaterial(const char* name) {
    // Without a declaration manager or a name the light gets a null material.
    return declManager != nullptr && name[0] != '\0' ? declManager->FindMaterial(name, false) : nullptr;
}

// The GUI's light colour: red, green and blue scaled by the fourth value.
void GuiLightColour(const hxUserInterface& gui, hxRenderLightParms& light) {
    // The rectangle's four values are read as a colour and its strength: (1, 0.5, 0) with 0.5
    // gives (0.5, 0.25, 0).
    const hxVec4 colour = gui.DesktopRect();
    light.shaderParms[0] = colour.x * colour.w;
    light.shaderParms[1] = colour.y * colour.w;
    light.shaderParms[2] = colour.z * colour.w;
}

// A point light or a projected one from the keys named by the prefix; the end equals the target.
void LightShape(const hxDict& args, const char* prefix, hxRenderLightParms& light) {
    const hxStr point = hxStr(prefix) + "PointLight";
    // With the key absent the light is a point light, so a projected one must set it to 0. The
    // three vectors are read in that case alone.
    light.pointLight = args.GetInt(point.Text(), "1") != 0;
    if (light.pointLight) return;
    args.GetVector((hxStr(prefix) + "Target").Text(), "0 0 0", light.target);
    args.GetVector((hxStr(prefix) + "Up").Text(), "0 0 0", light.up);
    args.GetVector((hxStr(prefix) + "Right").Text(), "0 0 0", light.right);
    light.end = light.target;
}

// The world's copy of a view light: every view but the owner's shows it.
void MakeWorldCopy(const hxRenderLightParms& view, int ownerNumber, int lightId, hxRenderLightParms& world) {
    // Copies everything first and then replaces the view fields, so the view light must be
    // complete before this is called. The added 1 keeps entity number 0 apart from the 0 that
    // means no particular view.
    world = view;
    world.suppressInViewId = ownerNumber + 1;
    world.allowInViewId = 0;
    world.lightId = lightId;
}

// A radius key read as an integer, as the definition gives it.
float IntegerRadius(const hxDict& args, const char* key) { return float(std::atoi(args.GetString(key, "0"))); }

}  // namespace

// Builds the parameters of all five lights from the definition, but puts none in the render world;
// that happens in UpdateLight, when a light is first shown. A light that is skipped keeps its
// default parameters, and the flash and GUI code later takes a radius of 0 to mean there is no
// such light.
void wzWeapon::InitLights() {
    for (int i = 0; i < NUM_LIGHTS; i++) {
        // Freed before its parameters are reset, so no light built from the old ones stays in the
        // render world. The handle is then -1, and the next update creates the light anew.
        FreeLight(i);
        lights[i] = hxRenderLightParms();
    }
    const int ownerNumber = owner != nullptr ? owner->entityNumber : 0;

    const char* guiShader = spawnArgs.GetString("mtr_guiLightShader", "");
    wzViewWeapon* view = ViewModel();
    // The GUI light takes its colour from the view model's first GUI, so without one it is not set
    // up.
    if (guiShader[0] != '\0' && view != nullptr && view->renderEntity.guis[0] != nullptr) {
        hxRenderLightParms& light = lights[LIGHT_GUI];
        light.material = LightMaterial(guiShader);
        const float radius = spawnArgs.GetFloat("glightRadius", "3");
        light.lightRadius = hxVec3(radius, radius, radius);
        GuiLightColour(*view->renderEntity.guis[0], light);
        light.shaderParms[3] = 1.0f;
        light.pointLight = true;
        light.detailLevel = LIGHT_DETAIL_LEVEL;
        light.noShadows = true;
        light.allowInViewId = ownerNumber + 1;
        // The offsets lie 100 apart: owner 3 gets 3, 103, 203, 303 and 403. The numbers of two
        // owners stay distinct as long as entity numbers of owners are below 100.
        light.lightId = ownerNumber + LIGHT_ID_OFFSET[LIGHT_GUI];
        spawnArgs.GetVector("glightOffset", "0 0 0", guiLightOffset);
    }

    // A present but empty material key turns the light off; a missing one takes the default.
    const hxKeyValue* flashKey = spawnArgs.FindKey("mtr_flashShader");
    if (flashKey == nullptr || flashKey->Value().Length() != 0) {
        hxRenderLightParms& light = lights[LIGHT_VIEW_FLASH];
        light.material = LightMaterial(flashKey != nullptr ? flashKey->Value().Text() : "muzzleflash");
        hxVec4 colour;
        spawnArgs.GetVec4("flashColor", "0 0 0 0", colour);
        light.shaderParms[0] = colour.x;
        light.shaderParms[1] = colour.y;
        light.shaderParms[2] = colour.z;
        light.shaderParms[3] = 1.0f;
        // The fraction is dropped: "2.5" becomes 2, and "0.9" becomes 0, with which MuzzleFlash
        // shows nothing.
        const float radius = IntegerRadius(spawnArgs, "flashRadius");
        light.lightRadius = hxVec3(radius, radius, radius);
        light.detailLevel = LIGHT_DETAIL_LEVEL;
        light.noShadows = true;
        LightShape(spawnArgs, "flash", light);
        light.allowInViewId = ownerNumber + 1;
        light.lightId = ownerNumber + LIGHT_ID_OFFSET[LIGHT_VIEW_FLASH];
        flashTime = SecondsToMs(spawnArgs.GetFloat("flashTime", "0.25"));
        // No flash is running: UpdateMuzzleFlash shows one only while the game time is below this.
        muzzleFlashEnd = 0;
        spawnArgs.GetVector("flashViewOffset", "0 0 0", flashViewOffset);
    }
    // Copied outside the condition, so switching off the view flash switches off the world flash
    // with it.
    MakeWorldCopy(lights[LIGHT_VIEW_FLASH], ownerNumber, ownerNumber + LIGHT_ID_OFFSET[LIGHT_WORLD_FLASH],
                  lights[LIGHT_WORLD_FLASH]);

    const hxKeyValue* flashlightKey = spawnArgs.FindKey("mtr_flashlightShader");
    if (flashlightKey == nullptr || flashlightKey->Value().Length() != 0) {
        hxRenderLightParms& light = lights[LIGHT_VIEW_FLASHLIGHT];
        light.material = LightMaterial(flashlightKey != nullptr ? flashlightKey->Value().Text() : "lights/muzzleflash");
        hxVec4 colour;
        spawnArgs.GetVec4("flashlightColor", "0 0 0 0", colour);
        light.shaderParms[0] = colour.x;
        light.shaderParms[1] = colour.y;
        light.shaderParms[2] = colour.z;
        light.shaderParms[3] = 1.0f;
        const float radius = IntegerRadius(spawnArgs, "flashlightRadius");
        light.lightRadius = hxVec3(radius, radius, radius);
        light.detailLevel = LIGHT_DETAIL_LEVEL;
        // The flashlight casts shadows only when the machine setting is above 2; without a console
        // variable system it casts none.
        light.noShadows = cvarSystem == nullptr || cvarSystem->GetCVarInteger("com_machineSpec") <= 2;
        LightShape(spawnArgs, "flashlight", light);
        light.allowInViewId = ownerNumber + 1;
        light.lightId = ownerNumber + LIGHT_ID_OFFSET[LIGHT_VIEW_FLASHLIGHT];
        spawnArgs.GetVector("flashlightViewOffset", "0 0 0", flashlightViewOffset);
    }
    MakeWorldCopy(lights[LIGHT_VIEW_FLASHLIGHT], ownerNumber, ownerNumber + LIGHT_ID_OFFSET[LIGHT_WORLD_FLASHLIGHT],
                  lights[LIGHT_WORLD_FLASHLIGHT]);
}

// Creates the light on its first use and updates it afterwards, so callers fill in the parameters
// and need not know whether it is already shown.
void wzWeapon::UpdateLight(int index) {
    if (index < 0 || index >= NUM_LIGHTS || gameLocal.renderWorld == nullptr) return;
    // A handle of -1 means the light is not in the render world.
    if (lightHandles[index] == -1) {
        lightHandles[index] = gameLocal.renderWorld->CreateLightDef(lights[index]);
    } else {
        gameLocal.renderWorld->UpdateLightDef(lightHandles[index], lights[index]);
    }
}

// May be called for a light that is not shown, which the update methods do on each frame a light
// is off.
void wzWeapon::FreeLight(int index) {
    if (index < 0 || index >= NUM_LIGHTS || lightHandles[index] == -1) return;
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandles[index]);
    // Cleared even when the render world is gone, so an old handle is not used on a later one.
    lightHandles[index] = -1;
}

// Starts a flash by stamping its start and end times; the placing is left to UpdateMuzzleFlash,
// which also takes the lights away when the time is over.
void wzWeapon::MuzzleFlash() {
    if (!g_muzzleFlash.BoolValue() || flashJointView == -1 || lights[LIGHT_VIEW_FLASH].lightRadius.x == 0.0f ||
        g_perfTest_weaponNoFX.BoolValue()) {
        return;
    }
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "MuzzleFlash");
    } else {
        const int now = gameLocal.gameTime;
        for (const int light : {LIGHT_VIEW_FLASH, LIGHT_WORLD_FLASH}) {
            // The start time in seconds, negated: a flash at 2500 ms stores -2.5.
            lights[light].shaderParms[4] = -(float(now) * 0.001f);
            lights[light].shaderParms[5] = view->renderEntity.shaderParms[5];
            lights[light].noShadows = true;
        }
        // Added in 64 bits and clamped, since a game time near the top of the 32-bit range plus
        // the flash time would overflow.
        muzzleFlashEnd = int32_t(std::clamp<int64_t>(int64_t(now) + flashTime, INT32_MIN, INT32_MAX));
    }
    UpdateMuzzleFlash();
}

void wzWeapon::UpdateMuzzleFlash() {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    // The end is exclusive: a flash begun at 1000 ms and lasting 250 is shown up to 1249. It is
    // also dropped when the local player is in another instance than the owner, or when either is
    // missing.
    if (gameLocal.gameTime < muzzleFlashEnd && local != nullptr && owner != nullptr &&
        owner->CurrentInstance() == local->CurrentInstance()) {
        hxRenderLightParms& viewFlash = lights[LIGHT_VIEW_FLASH];
        // The view flash sits at an offset from the eye along the view's own axes, while the world
        // flash below follows a joint of the world model.
        viewFlash.origin = playerViewOrigin + flashViewOffset.x * playerViewAxis[0] +
                           flashViewOffset.y * playerViewAxis[1] + flashViewOffset.z * playerViewAxis[2];
        viewFlash.axis = playerViewAxis;
        hxRenderLightParms& worldFlash = lights[LIGHT_WORLD_FLASH];
        JointTransform(JOINT_WORLD_MODEL, flashJointWorld, worldFlash.origin, worldFlash.axis, hxVec3(0.0f, 0.0f, 0.0f));
        UpdateLight(LIGHT_VIEW_FLASH);
        UpdateLight(LIGHT_WORLD_FLASH);
    } else {
        FreeLight(LIGHT_VIEW_FLASH);
        FreeLight(LIGHT_WORLD_FLASH);
    }
}

// Places both flashlights afresh on each call, or removes them when the owner is gone or has
// switched them off.
void wzWeapon::UpdateFlashlight() {
    if (owner == nullptr || !owner->flashlightOn) {
        FreeLight(LIGHT_VIEW_FLASHLIGHT);
        FreeLight(LIGHT_WORLD_FLASHLIGHT);
        return;
    }
    hxRenderLightParms& viewLight = lights[LIGHT_VIEW_FLASHLIGHT];
    JointTransform(JOINT_VIEW_MODEL, flashlightJointView, viewLight.origin, viewLight.axis, flashlightViewOffset);
    // Against a wall the light sits a little short of it, on the viewer's side.
    hxTrace trace{};
    // The trace starts 8 units behind the light, so a wall is met even when the light's joint has
    // gone through it. If the wall is 3 units from that start, the light ends 3 - 8 = -5 along the
    // aim, which is 5 units behind the start.
    const hxVec3 from = viewLight.origin - FLASHLIGHT_WALL_GAP * playerViewAxis[0];
    gameLocal.TracePoint(owner, trace, from, viewLight.origin, FLASHLIGHT_TRACE_MASK, owner);
    viewLight.origin =
        trace.fraction < 1.0f ? trace.endPosition - FLASHLIGHT_WALL_GAP * playerViewAxis[0] : trace.endPosition;

    hxRenderLightParms& worldLight = lights[LIGHT_WORLD_FLASHLIGHT];
    // Without a joint on the world model the light is put ahead of the owner's eye instead.
    if (flashlightJointWorld == -1) {
        worldLight.origin = playerViewOrigin + WORLD_FLASHLIGHT_REACH * playerViewAxis[0];
        worldLight.axis = playerViewAxis;
    } else {
        JointTransform(JOINT_WORLD_MODEL, flashlightJointWorld, worldLight.origin, worldLight.axis,
                       hxVec3(0.0f, 0.0f, 0.0f));
    }
    UpdateLight(LIGHT_VIEW_FLASHLIGHT);
    UpdateLight(LIGHT_WORLD_FLASHLIGHT);
    // Comes after the world light is placed, because its origin is where the beam starts. Clients
    // skip it and leave the waking of AIs to the game that runs them.
    if (!gameLocal.isClient) LightUpAIs(worldLight);
}

// The beam is a cone from the world flashlight along the owner's aim, as far as the light
// reaches; an AI whose body centre lies in it, with nothing solid between, is lit.
void wzWeapon::LightUpAIs(const hxRenderLightParms& light) {
    float cosHalfAngle = 1.0f;
    float reach = 0.0f;
    // With no reach the cone was not given useful values, and nothing can be lit.
    if (!FlashlightBeam(light, cosHalfAngle, reach)) return;
    const hxVec3& aim = playerViewAxis[0];
    for (hxEntity* ent = gameLocal.spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
        // The type test must come before the cast below, and the physics object is needed for the
        // body's centre.
        if (!ent->IsType(hxAI::Type) || ent->IsConcealed() || ent->physics == nullptr) continue;
        hxAI* ai = static_cast<hxAI*>(ent);
        if (ai->aifl.ignoreFlashlight || ai->aifl.dead) continue;
        const hxVec3 centre = ai->physics->WorldBoundsOf(-1).GetCenter();
        const hxVec3 toward = centre - light.origin;
        const float distance = toward.Length();
        if (distance > reach) continue;
        // The product of the two vectors is the distance along the aim, so comparing it with
        // cosine times distance needs no division. At 100 units a point light's beam takes in a
        // centre at least 90.63 along the aim. A centre exactly at the light counts as inside.
        if (distance > 0.0f && toward * aim < cosHalfAngle * distance) continue;
        hxTrace trace{};
        gameLocal.TracePoint(owner, trace, light.origin, centre, FLASHLIGHT_TRACE_MASK, owner);
        // The trace may end on the AI's own body, which still counts as a clear line; a hit on
        // something else blocks the light.
        if (trace.fraction < 1.0f && gameLocal.GetTraceEntity(trace) != ai) continue;
        ai->ActivateFromFlashlight(owner);
    }
}

void wzWeapon::UpdateGuiLight() {
    hxRenderLightParms& light = lights[LIGHT_GUI];
    // A radius of 0 means InitLights set up no GUI light; without a joint there is nowhere to put
    // one.
    if (light.lightRadius.x == 0.0f || guiLightJointView == -1) return;
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "Think");
        return;
    }
    // Read again on each call, so the light follows the GUI as its colour changes.
    if (view->renderEntity.guis[0] != nullptr) GuiLightColour(*view->renderEntity.guis[0], light);
    JointTransform(JOINT_VIEW_MODEL, guiLightJointView, light.origin, light.axis, guiLightOffset);
    UpdateLight(LIGHT_GUI);
}

// ---- Ammunition and crosshair GUIs ------------------------------------------------------------

int wzWeapon::GuiAmmo() const {
    // A weapon without a clip shows all the ammunition its owner has for it.
    if (clipSize != 0) return ammoClip;
    return owner != nullptr ? AmmoAvailable() : 0;
}

void wzWeapon::PushAmmoToGui(hxUserInterface* gui) const {
    const int ammo = GuiAmmo();
    // The full amount that matches GuiAmmo: the clip size, or the most that can be carried when
    // there is no clip. A clip of 60 holding 15 gives 0.25, and a size of 0 gives 0 without
    // dividing.
    const int size = clipSize != 0 ? clipSize : maxAmmo;
    gui->SetStateInteger("player_ammo", ammo);
    gui->SetStateReal("player_ammopct", size != 0 ? float(ammo) / float(size) : 0.0f);
    gui->SetStateInteger("player_clip_size", size);
    // UpdateGUI compares with this value to see whether the GUI is out of date.
    gui->SetStateInteger("player_cachedammo", ammo);
    // Sent after the values are set, so the GUI's handler finds the new ones.
    gui->ForwardNamedEvent("weapon_ammo");
}

// Pushes without comparing with the cached number, unlike UpdateGUI.
void wzWeapon::PushAmmoToAllGuis() {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) return;
    for (hxUserInterface* gui : view->renderEntity.guis) {
        // The GUIs fill the array from the front, so the first null ends them.
        if (gui == nullptr) break;
        PushAmmoToGui(gui);
    }
}

void wzWeapon::UpdateGUI() {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "UpdateGUI");
        return;
    }
    if (view->renderEntity.guis[0] == nullptr || status == WP_HOLSTERED) return;

    hxUserInterface* last = nullptr;
    const int ammo = GuiAmmo();
    for (hxUserInterface* gui : view->renderEntity.guis) {
        if (gui == nullptr) break;
        if (owner == nullptr || !owner->IsLocalClient()) {
            // Another player's weapon shows only to a spectator following it; the events wait.
            const hxPlayer* local = gameLocal.GetLocalPlayer();
            if (local == nullptr || !local->spectating || owner == nullptr ||
                local->followedClient != owner->entityNumber) {
                return;
            }
        }
        // A GUI that was never told reads back -1, which differs from any valid amount, so it gets
        // its first push here. A negative amount is not shown.
        if (ammo >= 0 && ammo != gui->State().GetInt("player_cachedammo", "-1")) PushAmmoToGui(gui);
        last = gui;
    }
    if (last == nullptr) return;
    // The queued events go to the last GUI alone, and the queue is then emptied so that none is
    // sent twice.
    for (int i = 0; i < view->pendingGuiEvents.Num(); i++) last->ForwardNamedEvent(view->pendingGuiEvents[i].Text());
    view->pendingGuiEvents.Clear();
}

void wzWeapon::UpdateCrosshairGUI(hxUserInterface* gui) const {
    if (gui == nullptr) return;
    const char* image = g_crosshairCustom.IntegerValue() != 0 ? g_crosshairCustomFile.StringValue()
                                                               : spawnArgs.GetString("mtr_crosshair", "");
    gui->SetStateText("crossImage", image);
    if (declManager != nullptr) {
        if (const hxMaterial* material = declManager->FindMaterial(image, true)) {
            // The sort is changed on the material itself, which is why const is cast away; it
            // holds wherever this material is used, not just in this GUI.
            const_cast<hxMaterial*>(material)->sort = -2.0f;
        }
    }
    gui->SetStateText("crossColor", g_crosshairColor.StringValue());
    gui->SetStateInteger("crossOffsetX", spawnArgs.GetInt("crosshairOffsetX", "0"));
    gui->SetStateInteger("crossOffsetY", spawnArgs.GetInt("crosshairOffsetY", "0"));
    // Called last, so that the GUI takes in all the values set above together.
    gui->NotifyStateChanged(gameLocal.gameTime);
}

bool wzWeapon::AutoReloadEnabled() const {
    // Answers no on a client and for a weapon without an owner; otherwise the owner's own user
    // info decides, with a missing setting read as off.
    if (gameLocal.isClient || owner == nullptr) return false;
    const hxDict* info = gameLocal.GetClientUserInfo(owner->entityNumber);
    return info != nullptr && info->GetInt("ui_autoReload", "0") != 0;
}
