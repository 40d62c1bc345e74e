// The player's lives: the first spawn from its definition, the choice of a spawn point and the
// placement there, the per-life reset, the respawn after a map restart, and a spectator's free
// view leaving the player it followed.
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/ClientAFEntity.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/TourneyArena.h"
#include "framework/decl/DeclManager.h"
#include "sound/SoundSystem.h"

#include <string>

namespace {

constexpr float COMMAND_ANGLE_STEP = 0.005493164f;   // 360 / 65536 degrees
constexpr int SPAWN_EFFECT_INTERVAL_MSEC = 1000;
constexpr int FOLLOW_SWITCH_MSEC = 500;
constexpr int SPAWN_KNOCKBACK_MSEC = 100;
// A spectator floats this far above the spot's standing height.
constexpr float SPECTATOR_LIFT = 25.0f;
constexpr int LOW_SKILL_HEALTH = 25;
constexpr int NEW_OBJECTIVES_DELAY_MSEC = 5000;
// The sound world the game plays in (the menus have the other).
constexpr int GAME_SOUND_WORLD = 1;

hxAngles CommandAngles(const hxUserCmd& cmd) {
    return hxAngles(float(cmd.angles[0]) * COMMAND_ANGLE_STEP, float(cmd.angles[1]) * COMMAND_ANGLE_STEP,
                    float(cmd.angles[2]) * COMMAND_ANGLE_STEP);
}

}  // namespace

void hxPlayer::Spawn() {
    // A player is a client's (or the demo viewer's at 4095): any other slot is a map's mistake.
    if (entityNumber >= MAX_CLIENTS && entityNumber != NO_ENTITY_NUM) {
        gameLocal.Error("entityNum > MAX_CLIENTS for player.  Player may only be spawned with a client.");
        return;
    }
    health = spawnArgs.GetInt("health", "100");
    inventory.Clear();

    physicsObj.SetOwnerEntity(this);
    physicsObj.AssignGravity(gameLocal.GetGravity());
    SetClipModel(false);
    // The same gravity again leaves the axis alone, so the new box is aligned here.
    physicsObj.AlignClipModelToGravity();
    // A mass of 0 or below would make the inverse mass infinite: the default stands instead.
    const float mass = spawnArgs.GetFloat("mass", "100");
    physicsObj.AssignMass(mass > 0.0f ? mass : 100.0f);
    physicsObj.AssignClipMask(MASK_PLAYERSOLID);
    // The player's think runs the view and the cinematic's skip key: it goes on while others freeze.
    cinematic = true;
    // Every player of a match starts among the spectators, a client's copy too: the server
    // tells a client only of a switch (or of the other players' states when it enters), so a
    // copy that started in play would predict a waiting spectator as a player who falls.
    if (gameLocal.isMultiplayer) spectating = true;
    // The body box takes the shots (contents bit 1): the separate combat model is never linked.
    combatBox = true;
    useCombatBounds = true;
    physicsObj.AssignStepHeight(pm_stepsize.FloatValue());
    physicsObj.AssignJumpHeight(pm_jumpheight.FloatValue());
    InstallPhysics(&physicsObj);
    // The skin the entity spawn gave the body; the model setup may choose another later.
    bodySkin = SkinOf();
    SetNavigationLocations();
    eyeHeight = pm_normalviewheight.FloatValue();
    playerView.AttachPlayer(this);
    // The player's own view does not draw its body, which stands about the eye.
    renderEntity.viewSelectors[VIEW_SUPPRESS_SURFACE] = entityNumber + 1;
    renderEntity.noSelfShadow = true;
    // The head as the body (a head set up later gets them from the frame's suppression fields).
    if (hxRenderEntityParms* head = HeadRenderEntity()) {
        head->viewSelectors[VIEW_SUPPRESS_SURFACE] = entityNumber + 1;
        head->noSelfShadow = true;
    }

    // The HUDs belong to the player this machine views; a dedicated server views none.
    if (IsLocalClient() && uiManager != nullptr) {
        const char* hudName = spawnArgs.GetString("hud");
        if (hudName[0] != '\0') hud = uiManager->LookupGui(hudName, true, false, false);
        else gameLocal.Warning("hxPlayer::Spawn() - No hud for player.");
        if (gameLocal.isMultiplayer) {
            const char* overlayName = spawnArgs.GetString("mphud");
            if (overlayName[0] != '\0') mpHud = uiManager->LookupGui(overlayName, true, false, false);
            else gameLocal.Warning("hxPlayer::Spawn() - No MP hud overlay while in MP.");
        }
        for (hxUserInterface* gui : {hud, mpHud}) {
            if (gui != nullptr) gui->SetActivated(true, gameLocal.gameTime);
        }
        const char* cinematicName = spawnArgs.GetString("cinematicHud");
        if (cinematicName[0] != '\0') cinematicHud = uiManager->LookupGui(cinematicName, true, false, false);
        if (hxUserInterface* cursorGui = CursorGui()) cursorGui->SetActivated(true, gameLocal.gameTime);
        temporaryGui = nullptr;
        temporaryGuiEndTime = 0;
        if (!gameLocal.isMultiplayer) {
            wristcommGui = uiManager->LookupGui(spawnArgs.GetString("wristcomm", "guis/wristcomm.gui"), true, false, false);
            wristcommOpen = false;
        }
        if (gameLocal.isMultiplayer) gameLocal.multiplayerGame.ClearVoteNotices(entityNumber);
    }

    if (declManager != nullptr) declManager->FindSound("player_sounds_hitArmor", true);
    // The physics carries the body: the animation's own travel stays out of its frames.
    if (hxAnimator* animator = AnimatorOf()) animator->SetStripOriginOffset(true);

    if (gameLocal.isClient || IsLocalClient() || (gameLocal.isServer && gameLocal.IsClientInGame(entityNumber))) {
        UpdateUserInfo();
    }
    SetupCombatModel();

    SetFlag(EF_NETWORK_SYNC, true);
    EnableThinking(TH_PHYSICS | TH_THINK);
    SetupAnimChannels(AnimatorOf());
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);

    if (gameLocal.isMultiplayer) {
        Init();
        // Hidden until its first life; a client's copy shows as the server's snapshots say.
        if (gameLocal.isServer) Conceal();
        // A client's copy of a player in another instance than the local player's neither blocks
        // nor is blocked by anything here.
        if (gameLocal.isClient) {
            const hxPlayer* local = gameLocal.GetLocalPlayer();
            if (local != nullptr && local != this && local->CurrentInstance() != CurrentInstance()) {
                physicsObj.AssignContents(0);
                physicsObj.AssignMovementType(PLAYER_MOVE_SPECTATOR);
                physicsObj.AssignClipMask(CONTENTS_SOLID | CONTENTS_PLAYERCLIP);
            }
        }
    }
    if (!gameLocal.isMultiplayer || gameLocal.isServer) {
        SetupWeaponEntity();
        SpawnAtSpawnPoint();
        if (gameLocal.isMultiplayer) {
            followedClient = entityNumber;
            respawnPending = true;
        }
    }
    // A map started with "devmap" lets its "devmap" entity set up the player's test start.
    if (!gameLocal.isMultiplayer && gameLocal.serverInfo.FindKey("devmap") != nullptr) {
        if (hxEntity* devmap = gameLocal.FindEntity("devmap")) devmap->FireTargets(this);
    }

    // Weapons off for the whole map: only a blaster slot may still be asked for.
    weaponsDisabled = false;
    if (gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons")) {
        weaponsDisabled = true;
        idealWeapon = -1;
        for (int i = 0; i < MAX_WEAPONS; i++) {
            char key[16];
            hxStr::snPrintf(key, sizeof(key), "def_weapon%d", i);
            if (hxStr::Compare(spawnArgs.GetString(key), "weapon_blaster") == 0) {
                idealWeapon = i;
                break;
            }
        }
        weaponEnabled = false;
        if (weapon != nullptr) {
            weapon->BeginHide();
            weapon->EnterCinematic();
        }
        if (hxUserInterface* crosshair = CursorGui()) crosshair->ForwardNamedEvent("crossHide");
    }
    if (hud != nullptr) {
        RefreshWeaponDisplay(-1);
        hud->NotifyStateChanged(gameLocal.gameTime);
    }
    tipShown = false;
    objectiveShown = false;
    aiRegistry.AddToTeam(this);
    // The triggers carried from earlier maps fire for this one.
    if (inventory.levelTriggers.Num() > 0) {
        if (const hxEventDef* levelTrigger = hxEventDef::FindEvent("levelTrigger")) PostEventAfterMs(levelTrigger, 0);
    }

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
    const char* gibSkinName = spawnArgs.GetString("skin_gibskin");
    gibSkin = gibSkinName[0] != '\0' && declManager != nullptr ? declManager->FindSkin(gibSkinName, false) : nullptr;
    // Looked up now so that the first landing or death finds them loaded.
    for (const char* damage : {"damage_fatalfall", "damage_hardfall", "damage_softfall", "damage_noair", "damage_suicide",
                               "damage_telefrag", "dmg_shellshock", "dmg_shellshock_nohl"}) {
        gameLocal.FindEntityDef(damage, false);
    }

    dynamicProtection = 1.0f;
    if (!gameLocal.isMultiplayer && g_skill.IntegerValue() <= 1 && health < LOW_SKILL_HEALTH) health = LOW_SKILL_HEALTH;

    // New objectives are let in only once the map's own have been given.
    objectivesEnabled = true;
    if (const hxEventDef* allow = hxEventDef::FindEvent("<allownewobjectives>")) PostEventAfterMs(allow, NEW_OBJECTIVES_DELAY_MSEC);

    // The joints the powerups' crawl effect runs over.
    powerupEffectJoints.Clear();
    if (const hxAnimator* animator = AnimatorOf(); animator != nullptr && animator->ModelDef() != nullptr) {
        const std::string names = spawnArgs.GetString("powerup_effect_joints");
        size_t at = 0;
        while ((at = names.find_first_not_of(" \t,", at)) != std::string::npos) {
            const size_t end = names.find_first_of(" \t,", at);
            const int joint = animator->FindJoint(names.substr(at, end - at).c_str());
            if (joint >= 0) powerupEffectJoints.Append(joint);
            at = end;
        }
    }

    tourneyStatus = 0;
    originError = hxVec3(0.0f, 0.0f, 0.0f);
    angleError = hxAngles(0.0f, 0.0f, 0.0f);
    // A client's own player that has no view angles from a command yet looks as its spawn set it.
    if (gameLocal.isClient && IsLocalClient() && usercmd.angles[0] == 0 && usercmd.angles[1] == 0 &&
        usercmd.angles[2] == 0) {
        deltaViewAngles = hxAngles(0.0f, 0.0f, 0.0f);
    }
    respawnWeapon = currentWeapon;
    buyCarryOver = 0;
    itemCostConstants = gameLocal.FindEntityDefDict("ItemCostConstants", false);
}

bool hxPlayer::PlaceAtSpawnPoint(hxVec3& origin, hxAngles& angles) {
    if (gameLocal.isMultiplayer) {
        // A game of no known type, or a map without spots, has nothing to choose from.
        if (gameLocal.spawnSpots.Num() == 0 || gameLocal.gameType < 1 || gameLocal.gameType > 8) return false;
    } else {
        // Looked for first: a map without a start leaves the player where it is.
        bool found = false;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr && !found;
             entity = entity->spawnNode.NextOwner()) {
            found = hxStr::CompareNoCase(entity->DefNameOf(), "info_player_start") == 0 &&
                    entity->IsType(hxPlayerStart::Type);
        }
        if (!found) return false;
    }
    return SelectInitialSpawnPoint(origin, angles);
}

void hxPlayer::SpawnAtSpawnPoint() {
    hxVec3 origin;
    hxAngles angles;
    if (!PlaceAtSpawnPoint(origin, angles)) {
        respawnPending = true;
        return;
    }
    SpawnAt(origin, angles);
}

void hxPlayer::SpawnAt(const hxVec3& origin, const hxAngles& angles) {
    // Buying: the weapons carried into this life come back after it; the bought-while-dead bits stay.
    constexpr int32_t CARRIED_WEAPON_BITS = 0x0fffffff;
    const bool buying = gameLocal.multiplayerGame.IsBuyingEnabled();
    if (buying) buyCarryOver = (buyCarryOver & ~CARRIED_WEAPON_BITS) | (inventory.weapons & CARRIED_WEAPON_BITS);
    spawning = true;
    Init();
    // A life that starts above its limits decays from a second after the spawn.
    constexpr int OVER_LIMIT_PULSE_DELAY_MSEC = 1000;
    if (health > inventory.maxHealth) nextHealthPulse = gameLocal.gameTime + OVER_LIMIT_PULSE_DELAY_MSEC;
    if (inventory.armor > inventory.maxArmor) nextArmorPulse = gameLocal.gameTime + OVER_LIMIT_PULSE_DELAY_MSEC;
    // A spawned player is one of its team's actors for the AI until it dies.
    if (!spectating) aiRegistry.AddToTeam(this);
    // In a match the combat model is switched off as well.
    if (gameLocal.isMultiplayer) {
        disableCombatModel = true;
        UnlinkCombatModel();
    }

    SetFlag(EF_NOKNOCKBACK, false);
    // A body that died in its figure and respawns without passing through the spectators would
    // otherwise stay drawn at the figure's base and never start a new figure at its next death.
    StopRagdoll();
    InstallPhysics(&physicsObj);
    // The box follows the life it starts: a spectator's small cube, or the standing body.
    SetClipModel(false);
    physicsObj.AssignGravity(gameLocal.GetCurrentGravity(this));
    physicsObj.AlignClipModelToGravity();
    physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
    if (spectating) {
        PlaceAt(origin + hxVec3(0.0f, 0.0f, pm_normalheight.FloatValue() + SPECTATOR_LIFT));
    } else {
        PlaceAt(origin);
    }
    viewOrigin = physicsObj.OriginOf();

    deltaViewAngles = hxAngles(0.0f, 0.0f, 0.0f);
    deltaViewAngles = angles - CommandAngles(usercmd);
    viewAngles = angles;
    spawnAngles = angles;
    spawnAnglesSet = false;
    legsYaw = 0.0f;
    idealLegsYaw = 0.0f;
    legsForward = true;
    oldViewYaw = viewAngles.yaw;
    leanVector = hxVec3(0.0f, 0.0f, 0.0f);

    if (spectating) Conceal();
    else Reveal();

    if (gameLocal.isMultiplayer) {
        if (!spectating && gameLocal.gameTime - lastSpawnEffectTime > SPAWN_EFFECT_INTERVAL_MSEC) {
            if (const hxDict* def = gameLocal.FindEntityDefDict(DefNameOf(), false)) {
                if (const wzDeclEffect* effect = gameLocal.GetEffect(*def, "fx_spawn", nullptr)) {
                    // The effect's owner is this player, however the spawn was reached: it picks
                    // the instance whose clients are sent the effect.
                    hxEntity* previous = gameLocal.currentThinkingEntity;
                    gameLocal.currentThinkingEntity = this;
                    gameLocal.PlayEffect(effect, physicsObj.OriginOf(), hxVec3(0.0f, 0.0f, 1.0f).ToMat3(), false,
                                         hxVec3(0.0f, 0.0f, 0.0f), true, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
                    gameLocal.currentThinkingEntity = previous;
                }
            }
            lastSpawnEffectTime = gameLocal.gameTime;
        }
        if (mpHud != nullptr) mpHud->ForwardNamedEvent("respawnNotice");
        SetStateBit(PLAYER_STATEBIT_TELEPORT_IN, true);
    } else {
        SetStateBit(PLAYER_STATEBIT_TELEPORT_IN, false);
    }

    if (!spectating) {
        physicsObj.AssignClipMask(MASK_PLAYERSOLID);
        if (gameLocal.isMultiplayer) gameLocal.Telefrag(this, false);
    }

    physicsObj.StartKnockback(SPAWN_KNOCKBACK_MSEC);
    minRespawnTime = gameLocal.gameTime;
    maxRespawnTime = gameLocal.gameTime;
    if (!spectating) respawnPending = false;
    cameraViewEntity = hxEntityHandle();

    if (buying && gameLocal.isMultiplayer) {
        inventory.weapons |= buyCarryOver & CARRIED_WEAPON_BITS;
        for (int i = 0; i < MAX_WEAPONS; i++) {
            if ((inventory.weapons & (1 << i)) == 0) continue;
            const int type = inventory.AmmoIndexForWeaponIndex(i);
            if (type >= 0 && type < MAX_AMMO) inventory.ammo[type] = inventory.StartingAmmoForWeaponIndex(i);
        }
        // What was bought while dead arrives now.
        const struct {
            int32_t bit;
            const char* item;
        } bought[] = {{1 << 29, "item_armor_small"}, {1 << 28, "item_armor_large"}, {1 << 30, "ammorefill"}};
        for (const auto& b : bought) {
            if ((buyCarryOver & b.bit) == 0) continue;
            GiveItemByName(b.item);
            buyCarryOver &= ~b.bit;
        }
        gameLocal.multiplayerGame.RenewTeamPowerups(team);
        ApplyPendingTeamPowerups(false);
    }

    EnableThinking(TH_THINK);
    FrameUpdate();

    spawning = false;
    telefragged = false;
    lagged = false;
    isChatting = false;
    // A push of the last life (a corpse can still be pushed) credits no death of this one.
    lastImpulsePlayer = hxEntityHandle();
    lastImpulseTime = 0;
}

void hxPlayer::Init() {
    Conceal();
    playerView.ClearEffects();
    noclip = false;
    ResetFollowSmoothing();
    godmode = false;
    godmodeDamage = 0;
    undying = g_forceUndying.BoolValue() && !gameLocal.isMultiplayer;
    oldButtons = 0;
    oldCmdFlags = 0;
    currentWeapon = -1;
    idealWeapon = -1;
    previousWeapon = -1;
    weaponSelectTime = 0;
    weaponEnabled = true;

    if (entityNumber == NO_ENTITY_NUM) showGun = ui_showGun.BoolValue();
    else if (const hxDict* info = UserInfo()) showGun = info->GetBool("ui_showGun", "0");

    lastHitFeedbackFrame = 0;
    lastHitWasArmor = false;
    // Zeroed, so the weapons this life gets back refresh the display as new ones.
    lastKnownWeaponMask = 0;
    lastDamageTime = 0;
    lastMeleeMercyTime = 0;
    bobCycle = 0;
    runFraction = 0.0f;
    landingOffset = 0;
    landingTime = 0;
    zoomFov.Init(0.0f, 0.0f, 0.0f, 0.0f);
    centerView.Init(0.0f, 0.0f, 0.0f, 0.0f);
    fxFov = false;
    fixedFov = 0.0f;
    influenceLevel = 0;
    influenceRadius = 0.0f;
    influenceEntity = hxEntityHandle();
    influenceMaterial = nullptr;
    influenceSkin = nullptr;
    weaponKickIndex = 0;
    focusEndTime = 0;
    focusGui = nullptr;
    focusType = 0;
    focusEntity = hxEntityHandle();
    bracketGui = nullptr;
    bracketFadeEndTime = 0;
    talkPartner = hxEntityHandle();
    talkCursor = false;
    lightningEffectTime = 0;
    lightningEffectCount = 0;
    modelName.SetEmpty();
    // A fade the last life started (an influence, a hearing loss) does not outlive it. The fade
    // is of what this machine hears: another player's new life leaves it alone.
    if (soundSystem != nullptr && IsLocalClient()) soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, 0, 0.0f, 0.0f);
    SetFlag(EF_TAKEDAMAGE, true);
    painTime = 0;
    // A debounce the last life left in the future (a hard landing) would hold back this one's
    // first pain.
    ResetPainDebounce();
    forcedReady = false;
    tipShown = false;
    objectiveShown = false;
    suddenDeathQualified = false;
    lastSnapshotSequenceRead = 0;

    if (entityNumber != NO_ENTITY_NUM) {
        RestorePersistentInfo();
    }

    SetupWeaponEntity();
    currentWeapon = -1;
    previousWeapon = -1;
    flashlightOn = false;
    legsYaw = 0.0f;
    idealLegsYaw = 0.0f;
    legsForward = true;
    oldViewYaw = 0.0f;
    leanVector = hxVec3(0.0f, 0.0f, 0.0f);
    // The idle legs start their wait afresh and count as standing, and no vehicle view is half
    // blended into the new life's.
    legsHoldFrame = 0;
    legsWereOnGround = true;
    vehicleCameraDistance = 0.0f;

    ApplyMovementCvars();

    // A new life breathes a full supply, and the last one's gibbing is not this one's.
    airLeft = pm_air.IntegerValue();
    airless = false;
    gibDeath = false;
    gibsLaunched = false;
    gibsDir = hxVec3(0.0f, 0.0f, 0.0f);
    UpdateGravity();
    stepUpTime = 0;
    stepUpDelta = 0.0f;
    viewBobAngles = hxAngles(0.0f, 0.0f, 0.0f);
    viewBob = hxVec3(0.0f, 0.0f, 0.0f);
    eyeHeight = pm_normalviewheight.FloatValue();

    SetLifeModel();

    if (hxUserInterface* crosshair = CursorGui()) {
        crosshair->SetStateInteger("talkcursor", 0);
        crosshair->ForwardNamedEvent("showCrossCombat");
    }

    SetLifeSkin();
    LookUpBodyJoints();

    SetStateBits(PLAYER_STATEBIT_ON_GROUND);
    if (animChannels.torso.animator != nullptr) {
        ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
        ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    }
    forceScores = false;
    forceScoresEndTime = 0;
    nextFollowTime = 0;
    // lastSpawnEffectTime outlives the life: it keeps two spawns within a second to one effect.
    weaponsDisabled = false;
    teleportEntity = hxEntityHandle();
    lastKiller = hxEntityHandle();
    teleportKiller = -1;
    cameraViewEntity = hxEntityHandle();
    if (!spectating) Reveal();
    if (!gameLocal.isMultiplayer) vornakModel = spawnArgs.GetBool("vornak", "0");
    aimedClient = -1;
    if (mpHud != nullptr) mpHud->ForwardNamedEvent("aim_fade");
    isChatting = false;
    // The overlay learns the game type and the flags here: without it the team games' parts of
    // the overlay, keyed on "gametype", never showed.
    InitMultiplayerHud();
    emote = 0;
    crawlEffectTime = 0;
    crawlEffect = nullptr;
    crawlEffectKind = 0;
    hasteEffect = hxEntityHandle();
    flagEffect = hxEntityHandle();
    arenaPowerupEffect = hxEntityHandle();

    // Quad damage, haste, regeneration and invisibility show through these while they last.
    const char* const overlayKeys[4] = {"mtr_quaddamage_overlay", "mtr_haste_overlay", "mtr_regeneration_overlay",
                                        "mtr_invisibility_overlay"};
    for (int i = 0; i < 4; i++) {
        const char* name = spawnArgs.GetString(overlayKeys[i]);
        overlayMaterials[i] = name[0] != '\0' && declManager != nullptr ? declManager->FindMaterial(name, true) : nullptr;
    }
    powerupOverlay = nullptr;

    ClearLifeNotices();

    deathFadeTime = 0;
    deathFadeEarly = false;
    switchAckFrame = -1;
    impulseFromClient = false;
    StartWaitingPowerupEffects();
}

// The model of a new life: a match lets the model setup choose; a single game takes the key as
// it stands, and the head follows "def_head".
void hxPlayer::SetLifeModel() {
    if (gameLocal.isMultiplayer) {
        UpdateModelSetup(false);
        return;
    }
    const char* model = spawnArgs.GetString("model");
    const hxAnimator* animator = AnimatorOf();
    const bool bound = animator != nullptr && animator->ModelDef() != nullptr &&
                       hxStr::Compare(animator->ModelDef()->GetName(), model) == 0;
    // Binding the same model again would only drop the pose the body has.
    if (model[0] != '\0' && !bound) AssignModel(model);
    const char* headDef = spawnArgs.GetString("def_head");
    const hxEntity* current = head.GetEntity();
    const char* currentDef = current != nullptr ? current->spawnArgs.GetString("classname") : "";
    if (hxStr::Compare(currentDef, headDef) != 0) SetupHead(headDef, hxVec3(0.0f, 0.0f, 0.0f));
}

// The skins of a new life: a match's body and head keep what the model setup chose; a single
// game's body wears its death skin while that shows, else the spawn point's skin.
void hxPlayer::SetLifeSkin() {
    if (gameLocal.isMultiplayer) {
        AssignSkin(bodySkin);
        if (wzClientAFAttachment* headModel = HeadClientModel()) headModel->renderEntity.customSkin = headSkin;
        if (hxEntity* view = weaponViewModel.GetEntity()) view->AssignSkin(nullptr);
        return;
    }
    if (g_testDeath.BoolValue() && bodySkin != nullptr) {
        AssignSkin(bodySkin);
        return;
    }
    // Without a spawn skin the body keeps the skin its definition gave it.
    const char* skinName = spawnArgs.GetString("spawn_skin");
    if (skinName[0] != '\0' && declManager != nullptr) bodySkin = declManager->FindSkin(skinName, false);
    AssignSkin(bodySkin);
}

// The match HUD's notices of the life before go, unless the match or the player's arena is
// in warmup or sudden death, where they tell what comes, or the game state keeps the main notice
// (a tourney arena's header, drawn just before the arena's players are spawned into it) into the
// arena's play. A kept notice stays in warmup too: a client may still hold the match's warmup
// when its arena's players spawn, and clearing it there would take the header away as the fight
// it names begins.
void hxPlayer::ClearLifeNotices() {
    if (!gameLocal.isMultiplayer || mpHud == nullptr || !IsLocalClient()) return;
    const int state = gameLocal.multiplayerGame.CurrentMatchState();
    bool keep = state == GAMESTATE_WARMUP || state == GAMESTATE_SUDDENDEATH;
    if (const wzTourneyGameState* tourney = gameLocal.multiplayerGame.TourneyState()) {
        if (tourney->arenas != nullptr && arena >= 0 && arena < wzTourneyGameState::MAX_ARENAS) {
            const int arenaState = tourney->arenas[arena].state;
            keep = keep || arenaState == ARENA_STATE_WARMUP || arenaState == ARENA_STATE_SUDDENDEATH;
        }
    }
    if (keep || keepMainNotice) return;
    SetMainNotice("", false);
    SetFragNotice("", false);
}

// The joints the body's turning and lean drive; a model without one of them cannot carry a player.
void hxPlayer::LookUpBodyJoints() {
    const hxAnimator* animator = AnimatorOf();
    // A body without a model (nothing to animate) has no joints to look for.
    if (animator == nullptr || animator->ModelDef() == nullptr) return;
    const struct {
        int* joint;
        const char* key;
        const char* defaultName;
        const char* missing;
    } joints[] = {{&hipsJoint, "joint_hips", "", "Joint '%s' not found for 'joint_hips' on '%s'"},
                  {&chestJoint, "joint_chest", "", "Joint '%s' not found for 'joint_chest' on '%s'"},
                  {&headJoint, "joint_head", "", "Joint '%s' not found for 'joint_head' on '%s'"},
                  {&neckJoint, "joint_neckLean", "neckcontrol", "Joint '%s' not found for 'joint_neck' on '%s'"}};
    for (const auto& j : joints) {
        const char* jointName = spawnArgs.GetString(j.key, j.defaultName);
        *j.joint = animator->FindJoint(jointName);
        if (*j.joint < 0) {
            gameLocal.Error(j.missing, jointName, name.Text());
            return;
        }
    }
}

void hxPlayer::Restart() {
    // The body is set up again as at spawn: head, flashlight, eye and chest joints.
    hxActor::CompleteSpawnSetup();
    if (gameLocal.isClient) {
        Init();
        if (!spectating) Reveal();
    } else {
        SpawnAtSpawnPoint();
    }
    lastKiller = hxEntityHandle();
}

void hxPlayer::StopFollowing(bool force) {
    if (!force && gameLocal.gameTime < nextFollowTime) return;
    hxEntity* followedEntity = gameLocal.GetClientByNum(followedClient);
    followedClient = entityNumber;
    const hxPlayer* followed = followedEntity != nullptr && followedEntity->IsType(hxPlayer::Type)
                                   ? static_cast<const hxPlayer*>(followedEntity)
                                   : nullptr;
    if (followed == nullptr || followed == this || followed->spectating ||
        followed->teleportEntity.GetEntity() != nullptr) {
        hxVec3 origin;
        hxAngles angles;
        if (!PlaceAtSpawnPoint(origin, angles)) {
            respawnPending = true;
            return;
        }
        // The spot's origin was raised by 5; the free view floats at the eye above it.
        PlaceAt(origin + hxVec3(0.0f, 0.0f, pm_normalviewheight.FloatValue() + SPECTATOR_LIFT));
        viewAngles = angles;
        deltaViewAngles = angles - CommandAngles(usercmd);
    } else {
        const float viewHeight = (followed->movementFlags & PLAYER_MOVEMENT_CROUCHED) != 0
                                     ? pm_crouchviewheight.FloatValue()
                                     : pm_normalviewheight.FloatValue();
        // A box of the spectator's size from just above the followed player's feet up to its
        // eye: the view stops below any ceiling.
        const float half = pm_spectatebbox.FloatValue() * 0.5f;
        const hxBounds box(hxVec3(-half, -half, -half), hxVec3(half, half, half));
        const hxVec3 base = followed->physicsObj.OriginOf();
        const hxVec3 start = base + hxVec3(0.0f, 0.0f, half);
        const hxVec3 end = base + hxVec3(0.0f, 0.0f, viewHeight + SPECTATOR_LIFT);
        hxTrace trace{};
        trace.fraction = 1.0f;
        trace.endPosition = end;
        gameLocal.TraceBounds(this, trace, start, end, box, MASK_PLAYERSOLID, followed);
        PlaceAt(trace.endPosition);
        viewAngles = hxAngles(followed->viewAngles.pitch, followed->viewAngles.yaw, 0.0f);
        deltaViewAngles = viewAngles - CommandAngles(usercmd);
    }
    viewOrigin = physicsObj.OriginOf();
    nextFollowTime = gameLocal.gameTime + FOLLOW_SWITCH_MSEC;
}

