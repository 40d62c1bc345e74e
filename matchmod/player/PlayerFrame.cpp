// The player's frame on the server (and in a single-machine game): its client's command of this
// frame through the held-button mask, the respawn request, the impulse, speeds, view angles and
// the move, then triggers, state bits, a spectator's following, statistics and the death fade.
// The order is binding: later steps read what earlier ones wrote.
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/ClientAFEntity.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int BUTTON_ATTACK = 0x01;
constexpr int BUTTON_SCORES = 0x08;
constexpr int BUTTON_CENTER_VIEW = 0x10;
constexpr int CENTER_VIEW_MSEC = 200;
constexpr int FOLLOW_SWITCH_MSEC = 500;
// The shader parameter that holds the time the dead body began to dissolve.
constexpr int DEATH_FADE_PARM = 7;
constexpr int GAMETYPE_TOURNEY = 2;
constexpr int GAMETYPE_DEADZONE = 8;
// The game local's state while the map is still starting.
constexpr int GAME_STATE_STARTUP = GAMESTATE_STARTUP;
// Beyond this speed across gravity (units a second) the movement bits follow the command.
constexpr float MOVING_SPEED = 5.0f;
constexpr float MOVING_VELOCITY = 20.01f;
constexpr int RECENT_DAMAGE_MSEC = 500;

}  // namespace

void hxPlayer::FrameUpdate() {
    // The character talked to stays the partner while it still speaks to this player, near by.
    if (const hxEntity* partner = talkPartner.GetEntity()) {
        constexpr float TALK_REACH = 256.0f;
        bool keep = false;
        if (partner->IsType(hxAI::Type)) {
            const auto* character = static_cast<const hxAI*>(partner);
            keep = character->talkTarget.GetEntity() == this && character->speakTime != 0 &&
                   character->speakTime > gameLocal.gameTime &&
                   (partner->physics->OriginOf(0) - physics->OriginOf(0)).LengthSqr() <= TALK_REACH * TALK_REACH;
        }
        if (!keep) talkPartner = hxEntityHandle();
    }
    const hxUserCmd* cmds = gameLocal.frameUserCmds;
    if (cmds == nullptr) return;
    const int now = gameLocal.gameTime;

    // An editor camera or a movement playback shows the view alone: the player's models go.
    // Movement playback is the local player's: other players' samples would interleave with it.
    constexpr int TOOLS_INPUT_CAMERA_EDITOR = 0x2000;
    hxGameEdit* edit = gameLocal.GetLocalPlayer() == this ? GameEditLocal() : nullptr;
    if ((gameLocal.toolsInput & TOOLS_INPUT_CAMERA_EDITOR) != 0 || (edit != nullptr && edit->StartPlaybackPlay())) {
        BuildRenderView();
        DropModelDef();
        if (weapon != nullptr) {
            if (wzViewWeapon* view = weapon->ViewModel()) view->DropModelDef();
        }
        if (hxEntity* headEntity = head.GetEntity()) headEntity->DropModelDef();
        if (wzClientAFAttachment* clientHead = HeadClientModel()) clientHead->FreeRenderHandles();
        return;
    }

    if (modelChanged) {
        LoadDeferredModel();
        modelChanged = false;
    }

    // The recorder takes the command the player moved by last frame.
    if (edit != nullptr) edit->RecordPlaybackFrame(usercmd, this);

    oldButtons = int32_t(int16_t(usercmd.buttons));
    oldForwardMove = usercmd.forwardmove;
    oldRightMove = usercmd.rightmove;

    // The relay viewer (4095) reads the record after the 32 client slots.
    if (entityNumber == NO_ENTITY_NUM) usercmd = cmds[MAX_CLIENTS];
    else if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) usercmd = cmds[entityNumber];

    // A held button counts again only once released.
    buttonMask &= usercmd.buttons;
    usercmd.buttons = uint16_t(usercmd.buttons & ~buttonMask);
    CheckObjectivesToggle();
    // The squad's AI reads the features near the player from its sensor.
    if (tacticalSensor != nullptr) tacticalSensor->Update();

    if (gameLocal.inCinematic && gameLocal.skipCinematic) {
        BuildRenderView();
        return;
    }

    // The feet are planted afresh from this frame's animation.
    walkIK.ResetJointMods();

    if (!spawnAnglesSet && gameLocal.GameState() != GAME_STATE_STARTUP) {
        spawnAnglesSet = true;
        // The delta is taken against the command of this frame.
        deltaViewAngles = spawnAngles - hxAngles(float(usercmd.angles[0]) * (360.0f / 65536.0f),
                                                 float(usercmd.angles[1]) * (360.0f / 65536.0f),
                                                 float(usercmd.angles[2]) * (360.0f / 65536.0f));
        viewAngles = spawnAngles;
        oldCmdFlags = usercmd.flags;
    }

    if (gameLocal.inCinematic || influenceLevel != 0 ||
        (gameLocal.gameType == GAMETYPE_DEADZONE && gameLocal.deadZoneFreeze)) {
        usercmd.forwardmove = 0;
        usercmd.rightmove = 0;
        usercmd.upmove = 0;
    }

    UpdateZoomRequest();

    // Seated, the command drives the seat: the player itself only rides along.
    if (vehicleSeat.Vehicle() != nullptr) {
        vehicleSeat.SetInput(usercmd, viewAngles);
        PlaceFirstPersonView();
        BuildRenderView();
        EnableThinking(TH_PHYSICS);
        RunPhysicsStep();
        if (health > 0) FireTouchedTriggers();
        UpdateLocation();
        if (IsConcealed()) {
            RefreshModel();
        } else {
            StepAnimation();
            SubmitVisuals();
            LinkCombatModel();
        }
        const bool attack = (usercmd.buttons & BUTTON_ATTACK) != 0;
        if ((thirdFlags & PLAYER_THIRD_OBJECTIVE_FAILED) != 0 &&
            ((now > minRespawnTime && attack) || now > maxRespawnTime)) {
            gameLocal.sessionCommand = "died";
        }
        return;
    }

    if (usercmd.forwardmove != oldForwardMove) {
        RecordWeaponKick(hxVec3(float(usercmd.forwardmove - oldForwardMove), 0.0f, 0.0f));
    }
    if (usercmd.rightmove != oldRightMove) {
        RecordWeaponKick(hxVec3(0.0f, float(usercmd.rightmove - oldRightMove), 0.0f));
    }

    if (((oldButtons ^ usercmd.buttons) & BUTTON_CENTER_VIEW) != 0) {
        centerView.Init(float(now), float(CENTER_VIEW_MSEC), viewAngles.pitch, 0.0f);
    }

    if (weapon != nullptr) weapon->SetPushVelocity(physicsObj.PushedLinearVelocity());

    const bool attack = (usercmd.buttons & BUTTON_ATTACK) != 0;
    if (HasStateBit(PLAYER_STATEBIT_DEAD) || (thirdFlags & PLAYER_THIRD_OBJECTIVE_FAILED) != 0) {
        if (inGame) {
            if ((now > minRespawnTime && attack) || now > maxRespawnTime) respawnPending = true;
        } else {
            Spectate(true);
        }
    }
    if (respawnPending && !gameLocal.isMultiplayer && !g_testDeath.BoolValue()) gameLocal.sessionCommand = "died";

    if (((usercmd.flags ^ oldCmdFlags) & 1) != 0) PerformImpulse(uint8_t(usercmd.impulse));

    if (forceScores && forceScoresEndTime != 0 && forceScoresEndTime < now) {
        forceScores = false;
        forceScoresEndTime = 0;
    }
    showScores = (usercmd.buttons & BUTTON_SCORES) != 0 || forceScores;
    oldCmdFlags = usercmd.flags;

    UpdateMoveSpeed();
    UpdateViewAngles();
    if (!noclip && !spectating) physicsObj.AssignGravity(gameLocal.GetCurrentGravity(this));
    Move();
    UpdateMovementFlags();

    if (!g_stopTime.BoolValue()) {
        if (noclip || spectating || health <= 0 || IsConcealed()) {
            // A spectator touches only the triggers that fire many times.
            const hxClassType* const multiple = hxClass::GetClass("hxTrigger_Multi");
            if (spectating && !noclip && multiple != nullptr) FireTouchedTriggers(multiple);
        } else {
            FireTouchedTriggers();
        }
        if (!gameLocal.isMultiplayer && g_useDynamicProtection.BoolValue() && dynamicProtection < 1.0f &&
            now - lastDamageTime > RECENT_DAMAGE_MSEC) {
            dynamicProtection = std::min(dynamicProtection + 0.05f, 1.0f);
        }
        UpdateFocusTarget();
        UpdateLocation();
        RunStateThread();
        UpdateMoveDirections();
        SetStateBit(PLAYER_STATEBIT_PAIN, false);
    }

    if (!IsActiveAF()) UpdateLegsYawAndAim();
    // The weapon aims along this view in the weapon update below.
    PlaceFirstPersonView();
    BuildRenderView();

    if (spectating && gameLocal.isMultiplayer) {
        CycleFollowedClient(attack);
    } else if (!spectating && health > 0 && !gameLocal.inCinematic) {
        UpdateWeapon();
    }

    UpdateAir();

    UpdateHudHitPercentage();

    UpdatePowerups();

    UpdateDeathFade();
    // The game frame marks only the player this machine views as its local view.
    UpdateSuppressionFields(true, entityNumber == gameLocal.localClientNum);

    if (!g_stopTime.BoolValue()) {
        // The body's frame commands (footsteps, body sounds) run only from this step.
        StepAnimation();
        SubmitVisuals();
        LinkCombatModel();
    }

    if ((thinkFlags & TH_THINK) == 0) gameLocal.DeveloperPrintf("player %d not thinking?\n", entityNumber);

    if (g_showEnemies.IntegerValue() != 0) {
        int count = 0;
        for (hxLinkNode<hxActor>* node = enemyList.Next(); node != &enemyList; node = node->Next()) {
            const hxActor* enemy = node->Owner();
            gameLocal.Printf("enemy (%d)'%s'\n", enemy->entityNumber, enemy->NameText());
            if (gameLocal.renderWorld != nullptr) {
                const hxBounds bounds = enemy->PhysicsWorldBounds();
                const hxBounds grown(bounds[0] - hxVec3(2.0f, 2.0f, 2.0f), bounds[1] + hxVec3(2.0f, 2.0f, 2.0f));
                gameLocal.renderWorld->DrawDebugBounds(redColor, grown, hxVec3(0.0f, 0.0f, 0.0f), 0, false);
            }
            count++;
        }
        gameLocal.Printf("%d: enemies\n", count);
    }

    if (!inBuyZoneThisFrame) inBuyZone = false;
    inBuyZoneThisFrame = false;
}

// The movement-direction bits from the command (or, just after damage, from the velocity), the
// valid and dead bits, and the animation states that follow them.
void hxPlayer::UpdateMoveDirections() {
    const int now = gameLocal.gameTime;
    // A body lying in its figure has no moves to show and no anims to run.
    if (!spectating && !IsActiveAF()) {
        const hxVec3 velocity = physicsObj.LinearVelocityOf() - physicsObj.PushedLinearVelocity();
        const bool onGround = physicsObj.IsWalking();
        uint32_t directions = 0;
        if (influenceLevel == 0) {
            if (now - lastDamageTime > RECENT_DAMAGE_MSEC - 1) {
                if (xySpeed > MOVING_SPEED && onGround) {
                    if (usercmd.forwardmove > 0) directions |= PLAYER_STATEBIT_FORWARD;
                    if (usercmd.forwardmove < 0) directions |= PLAYER_STATEBIT_BACKWARD;
                    if (usercmd.rightmove < 0) directions |= PLAYER_STATEBIT_STRAFE_LEFT;
                    if (usercmd.rightmove > 0) directions |= PLAYER_STATEBIT_STRAFE_RIGHT;
                }
            } else if (onGround) {
                const hxMat3 axis = viewAngles.ToMat3();
                const float forward = velocity * axis[0];
                const float left = velocity * axis[1];
                if (forward > MOVING_VELOCITY) directions |= PLAYER_STATEBIT_FORWARD;
                if (forward < -MOVING_VELOCITY) directions |= PLAYER_STATEBIT_BACKWARD;
                if (left > MOVING_VELOCITY) directions |= PLAYER_STATEBIT_STRAFE_LEFT;
                if (left < -MOVING_VELOCITY) directions |= PLAYER_STATEBIT_STRAFE_RIGHT;
            }
        }
        const uint32_t moveDirections = PLAYER_STATEBIT_FORWARD | PLAYER_STATEBIT_BACKWARD |
                                        PLAYER_STATEBIT_STRAFE_LEFT | PLAYER_STATEBIT_STRAFE_RIGHT;
        SetStateBits((StateBits() & ~moveDirections) | directions | PLAYER_STATEBIT_ANIM_VALID);
        SetStateBit(PLAYER_STATEBIT_DEAD, health < 1);
        // The torso and legs follow the bits just set.
        UpdateAnimStates();
        UpdateEyelidBlink();
    }
}

// A spectator's following: stops when the followed player is gone or spectates, on a jump, and
// with attack moves on to the next playing client (never in tourney).
void hxPlayer::CycleFollowedClient(bool attack) {
    const int now = gameLocal.gameTime;
    hxEntity* followedEntity = gameLocal.GetClientByNum(followedClient);
    const hxPlayer* followed = followedEntity != nullptr && followedEntity->IsType(hxPlayer::Type)
                                   ? static_cast<const hxPlayer*>(followedEntity)
                                   : nullptr;
    if (followed == nullptr || (followed != this && followed->spectating)) {
        StopFollowing(true);
    } else if (usercmd.upmove > 0 && followed != this) {
        StopFollowing(false);
    } else if (attack && gameLocal.gameType != GAMETYPE_TOURNEY && now > nextFollowTime) {
        const int first = gameLocal.GetNextClientNum(followedClient);
        int candidate = first;
        hxEntity* next = gameLocal.GetClientByNum(candidate);
        if (next == nullptr) {
            StopFollowing(true);
        } else {
            followedClient = candidate;
            // One pass over the slots: every other client may be a spectator.
            while (next != nullptr && next->IsType(hxPlayer::Type) && static_cast<hxPlayer*>(next)->spectating) {
                candidate = gameLocal.GetNextClientNum(candidate);
                if (candidate == first) break;
                next = gameLocal.GetClientByNum(candidate);
                followedClient = candidate;
            }
            nextFollowTime = now + FOLLOW_SWITCH_MSEC;
            if (next == nullptr || !next->IsType(hxPlayer::Type) || static_cast<hxPlayer*>(next)->spectating) {
                StopFollowing(true);
            } else {
                auto* nextPlayer = static_cast<hxPlayer*>(next);
                nextPlayer->RefreshWeaponDisplay(nextPlayer->currentWeapon);
            }
        }
    }
}

void hxPlayer::UpdateDeathFade() {
    UpdateDeathSkin(false);
    const int now = gameLocal.gameTime;
    if (!deathFadeStarted && deathFadeTime != 0 && deathFadeTime < now) {
        deathFadeTime = 0;
        combatModelRemovalTime = spawnArgs.GetInt("deathSkinTime", "0");
        deathFadeStarted = true;
        const float start = float(now) * 0.001f - (deathFadeEarly ? 2.0f : 0.0f);
        renderEntity.shaderParms[DEATH_FADE_PARM] = start;
        renderEntity.noShadow = true;
        if (hxRenderEntityParms* head = HeadRenderEntity()) {
            head->shaderParms[DEATH_FADE_PARM] = start;
            head->noShadow = true;
        }
        RefreshVisualsAndSound();
    }
}

void hxPlayer::UpdateSuppressionFields(bool hideHeadInOwnView, bool localView) {
    hxRenderEntityParms* head = HeadRenderEntity();
    if (head != nullptr) {
        head->customSkin = powerupSkin != nullptr ? powerupSkin : influenceSkin != nullptr ? influenceSkin : headSkin;
        if (hideHeadInOwnView) head->viewSelectors[VIEW_SUPPRESS_SURFACE] = entityNumber + 1;
        head->viewSelectors[VIEW_SUPPRESS_SHADOW_LIGHT] = entityNumber;
        head->noSelfShadow = true;   // as the body's
    }
    UpdateShadowSuppression(head);
    renderEntity.viewSelectors[VIEW_SUPPRESS_SHADOW_LIGHT] = entityNumber;
    renderEntity.localView = localView;
    if (head != nullptr) head->localView = localView;
}
