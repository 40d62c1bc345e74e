/*
 * Defines the events that scripts and game code send to a player, groups them in one family and
 * binds them to the player's member functions. An event's definition fixes its name, argument
 * types and return type; the class table then picks the handler, which reads or changes player
 * state and answers a script through the thread's return value. The definition, the family list
 * and the table must therefore be changed together. The accessor at the end hands out the player's
 * render view.
 */
#include "matchmod/player/Player.h"

#include "gui/UserInterface.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/physics/Clip.h"

// constinit makes the compiler reject a definition that would need run-time initialisation, so
// these events exist before any dynamic initialiser runs.
constinit const hxEventDef EV_Zoomin(FAMILY_EVENT, "<zoomin>");
constinit const hxEventDef EV_Zoomout(FAMILY_EVENT, "<zoomout>");
// After the name come the argument types, nullptr for none, and then the return type.
constinit const hxEventDef EV_GetButtons(FAMILY_EVENT, "getButtons", nullptr, 'd');
// The vector carries the raw command, forwardmove, rightmove and upmove in that order, not a
// direction in the world.
constinit const hxEventDef EV_GetMove(FAMILY_EVENT, "getMove", nullptr, 'v');
constinit const hxEventDef EV_GetViewAngles(FAMILY_EVENT, "getViewAngles", nullptr, 'v');
// A "v" argument reaches the handler as a const hxVec3*, so the format and the handler's signature
// must change together.
constinit const hxEventDef EV_SetViewAngles(FAMILY_EVENT, "setViewAngles", "v");
// Clears only the wobble flag; a fixed field of view or a running zoom stays.
constinit const hxEventDef EV_StopFxFov(FAMILY_EVENT, "stopFxFov");
constinit const hxEventDef EV_EnableWeapon(FAMILY_EVENT, "enableWeapon");
constinit const hxEventDef EV_DisableWeapon(FAMILY_EVENT, "disableWeapon");
constinit const hxEventDef EV_GetCurrentWeapon(FAMILY_EVENT, "getCurrentWeapon", nullptr, 's');
constinit const hxEventDef EV_GetPreviousWeapon(FAMILY_EVENT, "getPreviousWeapon", nullptr, 's');
constinit const hxEventDef EV_SelectWeapon(FAMILY_EVENT, "selectWeapon", "s");
constinit const hxEventDef EV_GetWeaponEntity(FAMILY_EVENT, "getWeaponEntity", nullptr, 'e');
constinit const hxEventDef EV_ExitTeleporter(FAMILY_EVENT, "exitTeleporter");
constinit const hxEventDef EV_HideTip(FAMILY_EVENT, "hideTip");
constinit const hxEventDef EV_LevelTrigger(FAMILY_EVENT, "levelTrigger");
constinit const hxEventDef EV_SpectatorTouch(FAMILY_EVENT, "spectatorTouch", "et");
constinit const hxEventDef EV_GetViewPos(FAMILY_EVENT, "getViewPos", nullptr, 'v');
constinit const hxEventDef EV_FinishHearingLoss(FAMILY_EVENT, "<finishHearingLoss>", "f");
constinit const hxEventDef EV_GetAmmoData(FAMILY_EVENT, "getAmmoData", "s", 'v');
constinit const hxEventDef EV_RefillAmmo(FAMILY_EVENT, "refillAmmo");
constinit const hxEventDef EV_SetExtraProjPassEntity(FAMILY_EVENT, "setExtraProjPassEntity", "E");
constinit const hxEventDef EV_SetArmor(FAMILY_EVENT, "setArmor", "f");
constinit const hxEventDef EV_DamageEffect(FAMILY_EVENT, "damageEffect", "sE");
constinit const hxEventDef EV_AllowFallDamage(FAMILY_EVENT, "allowFallDamage", "d");
constinit const hxEventDef EV_EnableObjectives(FAMILY_EVENT, "enableObjectives");
constinit const hxEventDef EV_DisableObjectives(FAMILY_EVENT, "disableObjectives");
// Sets newObjectivesAllowed, which is separate from the objectivesEnabled flag of
// enableObjectives: sending one event does not imply the other.
constinit const hxEventDef EV_Allownewobjectives(FAMILY_EVENT, "<allownewobjectives>");

namespace {
// Holds addresses of static objects, which are constant expressions, so the family built from it
// can be constinit too. A new family event needs an entry here as well as its definition.
const hxEventDef* const playerEventList[] = {
    &EV_Zoomin,
    &EV_Zoomout,
    &EV_GetButtons,
    &EV_GetMove,
    &EV_GetViewAngles,
    &EV_SetViewAngles,
    &EV_StopFxFov,
    &EV_EnableWeapon,
    &EV_DisableWeapon,
    &EV_GetCurrentWeapon,
    &EV_GetPreviousWeapon,
    &EV_SelectWeapon,
    &EV_GetWeaponEntity,
    &EV_ExitTeleporter,
    &EV_HideTip,
    &EV_LevelTrigger,
    &EV_SpectatorTouch,
    &EV_GetViewPos,
    &EV_FinishHearingLoss,
    &EV_GetAmmoData,
    &EV_RefillAmmo,
    &EV_SetExtraProjPassEntity,
    &EV_SetArmor,
    &EV_DamageEffect,
    &EV_AllowFallDamage,
    &EV_EnableObjectives,
    &EV_DisableObjectives,
    &EV_Allownewobjectives,
};
}  // namespace

constinit const hxEventFamily hxPlayerEvents("hxPlayer", playerEventList);


// Events the player answers that other classes' families define first: not in the player's
// family, so the registry stays as it is; each takes the number of the first of its name.
extern const hxEventDef EV_PlayerSetHealth;
// A const at namespace scope has internal linkage by default; declaring these extern first lets
// other files link to them.
extern const hxEventDef EV_PlayerEnableTarget;
extern const hxEventDef EV_PlayerDisableTarget;
extern const hxEventDef EV_PlayerDamageOverTimeEffect;
// Without constinit nothing guarantees that these four are ready while another file's dynamic
// initialisers run, so do not use them from one.
const hxEventDef EV_PlayerSetHealth("setHealth", "f");
// The flag has the opposite sense to the name: enableTarget clears EF_NOTARGET and disableTarget
// sets it.
const hxEventDef EV_PlayerEnableTarget("enableTarget");
const hxEventDef EV_PlayerDisableTarget("disableTarget");
// "dds" is the end time, the interval and the damage definition's name, in the handler's parameter
// order.
const hxEventDef EV_PlayerDamageOverTimeEffect("damageOverTimeEffect", "dds");

// A handler's parameters must match its event's format, as "s" does const char* for selectWeapon.
// HideTip and DamageEffectEvent are ordinary methods bound directly, so changing their signatures
// affects the events too.
HX_CLASS_DECLARATION_EVENTS_STATES(hxActor, hxPlayer, hxPlayer::animStateTable)
HX_EVENT(EV_GetCurrentWeapon, hxPlayer::Event_GetCurrentWeapon)
HX_EVENT(EV_GetButtons, hxPlayer::Event_GetButtons)
HX_EVENT(EV_GetMove, hxPlayer::Event_GetMove)
HX_EVENT(EV_GetViewAngles, hxPlayer::Event_GetViewAngles)
HX_EVENT(EV_SetViewAngles, hxPlayer::Event_SetViewAngles)
HX_EVENT(EV_StopFxFov, hxPlayer::Event_StopFxFov)
HX_EVENT(EV_AllowFallDamage, hxPlayer::Event_AllowFallDamage)
HX_EVENT(EV_RefillAmmo, hxPlayer::Event_RefillAmmo)
HX_EVENT(EV_GetAmmoData, hxPlayer::Event_GetAmmoData)
HX_EVENT(EV_SelectWeapon, hxPlayer::Event_selectWeapon)
HX_EVENT(EV_EnableWeapon, hxPlayer::Event_enableWeapon)
HX_EVENT(EV_GetPreviousWeapon, hxPlayer::Event_getPreviousWeapon)
// Script events and overrides (PlayerScript.cpp).
HX_EVENT(EV_DisableWeapon, hxPlayer::Event_DisableWeapon)
HX_EVENT(EV_GetWeaponEntity, hxPlayer::Event_GetWeaponEntity)
HX_EVENT(EV_EnableObjectives, hxPlayer::Event_EnableObjectives)
HX_EVENT(EV_DisableObjectives, hxPlayer::Event_DisableObjectives)
HX_EVENT(EV_Allownewobjectives, hxPlayer::Event_AllowNewObjectives)
HX_EVENT(EV_PlayerEnableTarget, hxPlayer::Event_EnableTarget)
HX_EVENT(EV_PlayerDisableTarget, hxPlayer::Event_DisableTarget)
HX_EVENT(EV_ApplyImpulse, hxPlayer::Event_ApplyImpulse)
HX_EVENT(EV_PlayerSetHealth, hxPlayer::Event_SetHealth)
HX_EVENT(EV_SetArmor, hxPlayer::Event_SetArmor)
HX_EVENT(EV_SetExtraProjPassEntity, hxPlayer::Event_SetExtraProjPassEntity)
HX_EVENT(EV_PlayerDamageOverTimeEffect, hxPlayer::Event_DamageOverTimeEffect)
HX_EVENT(EV_GetViewPos, hxPlayer::Event_GetViewPos)
HX_EVENT(EV_FinishHearingLoss, hxPlayer::Event_FinishHearingLoss)
HX_EVENT(EV_HideTip, hxPlayer::HideTip)
HX_EVENT(EV_DamageEffect, hxPlayer::DamageEffectEvent)
// Teleporter exit (PlayerAir.cpp).
HX_EVENT(EV_ExitTeleporter, hxPlayer::Event_ExitTeleporter)
// Items given and dropped (PlayerItems.cpp).
HX_EVENT(EV_LevelTrigger, hxPlayer::Event_LevelTrigger)
// Weapon zoom (PlayerZoom.cpp).
HX_EVENT(EV_Zoomin, hxPlayer::Event_zoomIn)
HX_EVENT(EV_Zoomout, hxPlayer::Event_zoomOut)
HX_END_CLASS

hxRenderViewParms* hxPlayer::CameraViewOf() {
    // Builds only when no view exists yet. Later calls return the last one built, perhaps from an
    // earlier frame, so a caller needing the present frame must run BuildRenderView first. The
    // player keeps ownership of the returned pointer.
    if (!renderView) BuildRenderView();
    return renderView.get();
}
