/*
 * Sets up the player entity, runs its frame and builds the view it is rendered from. Spawn reads
 * the definition's keys, gives the player its own physics and, on a match's server, places it
 * through Teleport. FrameUpdate then carries the client's command through view, speed, move and
 * flags. The physics origin and viewAngles are the state both halves share: BuildRenderView turns
 * them into the renderView that CameraViewOf hands out. The event tables connect script event
 * names to the methods that answer them.
 */
#include "matchmod/Player.h"

#include "gui/UserInterface.h"
#include "matchmod/Camera.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Misc.h"
#include "matchmod/physics/Clip.h"

// The strings after the name give the argument types and the last character the result type, so
// getMove takes nothing and returns a 'v', while getAmmoData takes an "s" and returns a 'v'. A
// null argument string only fills the place before a result. Being constinit, the definitions are
// ready before any dynamic initialiser runs.
constinit const hxEventDef EV_Zoomin(FAMILY_EVENT, "<zoomin>");
constinit const hxEventDef EV_Zoomout(FAMILY_EVENT, "<zoomout>");
constinit const hxEventDef EV_GetButtons(FAMILY_EVENT, "getButtons", nullptr, 'd');
constinit const hxEventDef EV_GetMove(FAMILY_EVENT, "getMove", nullptr, 'v');
constinit const hxEventDef EV_GetViewAngles(FAMILY_EVENT, "getViewAngles", nullptr, 'v');
constinit const hxEventDef EV_SetViewAngles(FAMILY_EVENT, "setViewAngles", "v");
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
constinit const hxEventDef EV_Allownewobjectives(FAMILY_EVENT, "<allownewobjectives>");

namespace {
// Holds pointers to the definitions above, in the same order. An event defined above but left out
// here does not reach hxPlayerEvents.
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


// Binds handlers to eight of the 28 events above; defining an event and listing it in the family
// does not by itself give it a handler here.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxPlayer)
HX_EVENT(EV_GetCurrentWeapon, hxPlayer::Event_GetCurrentWeapon)
HX_EVENT(EV_GetButtons, hxPlayer::Event_GetButtons)
HX_EVENT(EV_GetMove, hxPlayer::Event_GetMove)
HX_EVENT(EV_GetViewAngles, hxPlayer::Event_GetViewAngles)
HX_EVENT(EV_SetViewAngles, hxPlayer::Event_SetViewAngles)
HX_EVENT(EV_StopFxFov, hxPlayer::Event_StopFxFov)
HX_EVENT(EV_AllowFallDamage, hxPlayer::Event_AllowFallDamage)
HX_EVENT(EV_HideTip, hxPlayer::HideTip)
HX_END_CLASS

void hxPlayer::Spawn() {
    health = spawnArgs.GetInt("health", "100");
    inventory.Clear();

    // Without the keys the box is 32 by 32 units and 77 high, and the origin sits at the centre of
    // its base because mins z is 0.
    hxVec3 mins;
    hxVec3 maxs;
    spawnArgs.GetVector("mins", "-16 -16 0", mins);
    spawnArgs.GetVector("maxs", "16 16 77", maxs);
    physicsObj.SetOwnerEntity(this);
    physicsObj.AssignGravity(gameLocal.GetGravity());
    physicsObj.SetClipModel(new hxClipModel(hxBounds(mins, maxs), CONTENTS_BODY), 1.0f, 0, true);
    physicsObj.AssignClipMask(MASK_PLAYERSOLID);
    physicsObj.AssignStepHeight(pm_stepsize.FloatValue());
    physicsObj.AssignJumpHeight(pm_jumpheight.FloatValue());
    // The physics object is a member, so the pointer installed here stays valid as long as the
    // player does. It is installed once its box, mask, gravity and heights are set.
    InstallPhysics(&physicsObj);
    eyeHeight = pm_normalviewheight.FloatValue();
    // The defaults descend from fatal to none: a delta of 50 lies above the hard threshold of 45
    // and below the fatal one of 65.
    fatalFallDelta = spawnArgs.GetFloat("fatal_fall_delta", "65");
    hardFallDelta = spawnArgs.GetFloat("hard_fall_delta", "45");
    softFallDelta = spawnArgs.GetFloat("soft_fall_delta", "30");
    noFallDelta = spawnArgs.GetFloat("no_fall_delta", "7");
    leanMaxSpeed = spawnArgs.GetFloat("lean_maxSpeed", "500");
    leanBlendRatio = spawnArgs.GetFloat("lean_blendRatio", "0.9");
    leanMaxLateralAngle = spawnArgs.GetFloat("lean_maxLateralAngle", "30");
    leanMaxForwardAngle = spawnArgs.GetFloat("lean_maxForwardAngle", "50");
    leanHeadRatio = spawnArgs.GetFloat("lean_headRatio", "-0.5");
    leanHipRatio = spawnArgs.GetFloat("lean_hipRatio", "0.5");
    // Looked up now so that the first landing finds them loaded.
    for (const char* damage : {"damage_fatalfall", "damage_hardfall", "damage_softfall"}) {
        gameLocal.FindEntityDef(damage, false);
    }
    SetFlag(EF_NETWORK_SYNC, true);
    EnableThinking(TH_PHYSICS);

    // The match's server places it; a client learns where it is from the snapshots. Outside a
    // match the player stays where it spawned until the player issues place it.
    // A game of no known type has no spawn list to choose from.
    if (gameLocal.isClient || !gameLocal.isMultiplayer || gameLocal.spawnSpots.Num() == 0) return;
    // Types 1 to 8 go on; 0 or 9 ends the spawn here, with physics and thinking set up but the
    // player not moved.
    if (gameLocal.gameType < 1 || gameLocal.gameType > 8) return;
    // With no spot chosen the player keeps its spawn position.
    if (hxPlayerStart* spot = gameLocal.SelectSpawnPoint(this)) {
        // Only the yaw comes from the spot; pitch and roll are zero, so the player starts level.
        const hxAngles angles(0.0f, spot->spawnArgs.GetFloat("angle"), 0.0f);
        Teleport(spot->physics->OriginOf(0), angles, spot);
    }
}

void hxPlayer::FrameUpdate() {
    const hxUserCmd* cmds = gameLocal.frameUserCmds;
    // The entity number doubles as the client's index into the commands. Without a command array,
    // or with a number outside it, usercmd keeps its previous value and the steps below run on
    // that.
    if (cmds != nullptr && entityNumber >= 0 && entityNumber < MAX_CLIENTS) {
        usercmd = cmds[entityNumber];
    }
    // The order matters: the speeds must be set before Move uses them, the flags describe the
    // state the move left, and the visuals go last so that they show this frame's position.
    UpdateViewAngles();
    UpdateMoveSpeed();
    Move();
    UpdateMovementFlags();
    SubmitVisuals();
}

// Ignores the dictionary and reports that nothing was corrected.
bool hxPlayer::ApplyUserInfo(const hxDict&) { return false; }

void hxPlayer::Teleport(const hxVec3& origin, const hxAngles& angles, hxEntity*) {
    viewAngles = angles;
    PlaceAt(origin);
    // Set directly so that the view origin is right before the next CalculateRenderView; viewAxis
    // follows the new angles only when that runs.
    viewOrigin = origin;
}

void hxPlayer::CalculateRenderView() {
    // Without a clip model the last view origin is kept, for example the one Teleport stored.
    if (physics->ClipModelCount() > 0) viewOrigin = physics->OriginOf(0);
    viewAxis = viewAngles.ToMat3();
}

void hxPlayer::BuildRenderView() {
    CalculateRenderView();
    // Allocated once and then reused, so a pointer from CameraViewOf stays valid across rebuilds.
    // The contents are reset each time, so no field survives from an earlier view.
    if (!renderView) renderView = std::make_unique<hxRenderViewParms>();
    *renderView = hxRenderViewParms{};
    hxEntity* camera = gameLocal.GetCamera();
    // An entity that is no camera class stands where it is, looking along its axis.
    renderView->viewOrigin = camera != nullptr ? camera->physics->OriginOf(0) : viewOrigin;
    renderView->viewAxis = camera != nullptr ? camera->physics->AxisOf(0) : viewAxis;
    // The field of view comes straight from g_fov; the player's own zoom and fixed field of view
    // play no part here.
    gameLocal.CalcFov(g_fov.FloatValue(), renderView->fovX, renderView->fovY);
    for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) renderView->shaderParms[i] = gameLocal.globalShaderParms[i];
    renderView->globalMaterial = gameLocal.GetGlobalMaterial();
    renderView->time = gameLocal.gameTime;
    // Runs last because a real camera receives the filled view and can replace what was set above,
    // while an entity of another class keeps the origin and axis taken from its physics.
    if (camera != nullptr && camera->IsType(hxCamera::Type)) static_cast<hxCamera*>(camera)->GetViewParms(renderView.get());
}

hxRenderViewParms* hxPlayer::CameraViewOf() {
    // Builds only when there is no view yet; later calls return the existing one, which may date
    // from an earlier frame until BuildRenderView runs again. The player keeps ownership.
    if (!renderView) BuildRenderView();
    return renderView.get();
}
