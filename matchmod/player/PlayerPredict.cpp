// The player on a client between snapshots: the full prediction of the player whose view the
// client shows, a reduced one for every other player, and the fading of the corrections that a
// re-prediction makes to what was already drawn.
// A snapshot puts the player back at the server's state of an older frame and the client replays
// its commands from there; only the newest of those frames is new, so impulses, sounds and
// powerups happen there alone.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "renderer/RenderSystem.h"

#include <cstdint>

namespace {

constexpr int BUTTON_ATTACK = 0x01;
constexpr int BUTTON_SCORES = 0x08;
// A correction this far is a jump (a teleport, a respawn): it is shown at once, not faded.
constexpr float SNAP_ERROR = 64.0f;

const hxPlayer* AsPlayer(const hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<const hxPlayer*>(entity) : nullptr;
}

}  // namespace

void hxPlayer::PredictOnClient() {
    if (modelChanged) {
        LoadDeferredModel();
        modelChanged = false;
    }
    const int followed = gameLocal.GetFollowedClient();
    if (entityNumber == followed || entityNumber == gameLocal.localClientNum || entityNumber == NO_ENTITY_NUM) {
        PredictLocal();
        return;
    }
    // A spectator sees through the eyes of the player it follows: that one is predicted fully.
    const hxPlayer* local = AsPlayer(gameLocal.GetClientByNum(gameLocal.localClientNum));
    if (local != nullptr && local->spectating && local->followedClient == entityNumber) {
        PredictLocal();
    } else {
        PredictRemote();
    }
}

void hxPlayer::PredictLocal() {
    const hxUserCmd* const cmds = gameLocal.clientUserCmds;
    if (cmds == nullptr) return;
    const bool newFrame = gameLocal.newFrame;

    // The command still held is the previous one, whichever frame is replayed now.
    oldCmdFlags = usercmd.flags;
    oldButtons = int32_t(int16_t(usercmd.buttons));
    if (entityNumber == NO_ENTITY_NUM) usercmd = cmds[MAX_CLIENTS];
    else if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) usercmd = cmds[entityNumber];
    buttonMask &= usercmd.buttons;
    usercmd.buttons = uint16_t(usercmd.buttons & ~buttonMask);
    // The old weapon never fires while the switch is on its way.
    if (currentWeapon != idealWeapon) usercmd.buttons = uint16_t(usercmd.buttons & ~BUTTON_ATTACK);
    // The feet are planted afresh from this frame's animation, as on the server.
    walkIK.ResetJointMods();

    if (newFrame && ((usercmd.flags ^ oldCmdFlags) & 1) != 0) PerformImpulse(uint8_t(usercmd.impulse));

    if (forceScores && forceScoresEndTime != 0 && forceScoresEndTime < gameLocal.gameTime) {
        forceScores = false;
        forceScoresEndTime = 0;
    }
    showScores = (usercmd.buttons & BUTTON_SCORES) != 0 || forceScores;
    UpdateZoomRequest(false);

    // Seated, the seat takes the command, as on the server.
    if (vehicleSeat.Vehicle() != nullptr) {
        vehicleSeat.SetInput(usercmd, viewAngles);
        PlaceFirstPersonView();
        BuildRenderView();
        UpdateLocation();
        if (!IsConcealed()) {
            StepAnimation();
            SubmitVisuals();
        }
        return;
    }

    UpdateMoveSpeed();
    UpdateViewAngles();
    if (!lagged) {
        smoothedThisFrame = false;
        // The server's gravity rule, so that the replayed move is the server's move.
        if (!noclip && !spectating) physicsObj.AssignGravity(gameLocal.GetCurrentGravity(this));
        Move();
        UpdateMovementFlags();
        if (!noclip && !spectating && health > 0 && !IsConcealed()) {
            if (const hxClassType* items = hxClass::GetClass("hxItem")) FireTouchedTriggers(items);
        } else if (spectating && !noclip) {
            if (const hxClassType* multiple = hxClass::GetClass("hxTrigger_Multi")) FireTouchedTriggers(multiple);
        }
        // The eye below starts from the shown body, so the correction is decided before it.
        UpdateErrorSmoothing();
    }
    UpdateFocusTarget();
    // The client's own HUD names where it stands: the server's answer never reaches it.
    UpdateLocation();

    if (!g_stopTime.BoolValue()) {
        UpdateMoveDirections();
        SetStateBit(PLAYER_STATEBIT_PAIN, false);
    }
    // A body lying in its figure turns no legs.
    if (!IsActiveAF()) UpdateLegsYawAndAim();
    PlaceFirstPersonView();
    BuildRenderView();

    if (entityNumber == NO_ENTITY_NUM && spectating && gameLocal.isMultiplayer) {
        CycleFollowedClient((usercmd.buttons & BUTTON_ATTACK) != 0);
    }
    if (!gameLocal.inCinematic && weaponViewModel.GetEntity() != nullptr && health > 0 &&
        (!gameLocal.isMultiplayer || !spectating)) {
        UpdateWeapon();
    }
    UpdateHudHitPercentage();
    if (newFrame) UpdatePowerups();
    UpdateDeathFade();
    // A predicted body is drawn as this machine's own view.
    UpdateSuppressionFields(true, true);
    // Sounds of the body's frame commands start only on the new frame (the entity's sound start
    // sees to it), so a re-predicted frame repeats none.
    if (!gameLocal.inCinematic) StepAnimation();
    // A stopped clock holds the movement, not the picture: the predicted body is still drawn.
    SubmitVisuals();
    // Shots traced on this machine meet the body where it is drawn.
    LinkCombatModel();
}

void hxPlayer::PredictRemote() {
    const hxUserCmd* const cmds = gameLocal.clientUserCmds;
    if (cmds == nullptr) return;
    const bool newFrame = gameLocal.newFrame;
    const bool lastFrame = gameLocal.lastPredictFrame;

    oldCmdFlags = usercmd.flags;
    oldButtons = int32_t(int16_t(usercmd.buttons));
    if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) usercmd = cmds[entityNumber];
    buttonMask &= usercmd.buttons;
    usercmd.buttons = uint16_t(usercmd.buttons & ~buttonMask);
    if (currentWeapon != idealWeapon) usercmd.buttons = uint16_t(usercmd.buttons & ~BUTTON_ATTACK);
    walkIK.ResetJointMods();
    // No impulse of another player is performed here: a client would send it to the server as
    // its own, and the other player's weapon comes with its snapshot.

    if (forceScores && forceScoresEndTime != 0 && forceScoresEndTime < gameLocal.gameTime) {
        forceScores = false;
        forceScoresEndTime = 0;
    }
    showScores = (usercmd.buttons & BUTTON_SCORES) != 0 || forceScores;
    UpdateZoomRequest(false);

    UpdateMoveSpeed();
    UpdateViewAngles();
    if (!lagged) {
        smoothedThisFrame = false;
        if (newFrame) {
            if (!noclip && !spectating) physicsObj.AssignGravity(gameLocal.GetCurrentGravity(this));
            remoteMoveTime += gameLocal.frameMsec;
            movingOnRemoteClock = true;
            Move();
            movingOnRemoteClock = false;
            UpdateMovementFlags();
        }
        UpdateErrorSmoothing();
    }

    if (!g_stopTime.BoolValue()) {
        UpdateMoveDirections();
        SetStateBit(PLAYER_STATEBIT_PAIN, false);
    }
    // A body lying in its figure turns no legs.
    if (!IsActiveAF()) UpdateLegsYawAndAim();
    PlaceFirstPersonView();

    if (!gameLocal.inCinematic && weaponViewModel.GetEntity() != nullptr && health > 0 &&
        (!gameLocal.isMultiplayer || !spectating)) {
        UpdateWeapon();
    }
    if (lastFrame) {
        BuildRenderView();
        UpdateHudHitPercentage();
        UpdatePowerups();
    }
    UpdateDeathFade();
    // A remote player's head stays in its own view: this machine never looks through it. Its
    // body and head are marked as the local view all the same, as a predicted body is.
    UpdateSuppressionFields(false, true);
    if (!gameLocal.inCinematic) StepAnimation();
    // A stopped clock holds the movement, not the picture: the predicted body is still drawn.
    SubmitVisuals();
    // Shots traced on this machine meet the body where it is drawn.
    LinkCombatModel();
}

// =============================================================================================
// The correction of a re-predicted frame
// =============================================================================================

// The frame last shown is teleportFrame (a teleport also names its frame, so that its jump
// shows at once). Replaying that frame measures how far the shown body was off; the frames after
// it fade that error out over "net_predictionErrorDecay" ms; older replayed frames are never
// drawn. smoothedThisFrame keeps it to once a predicted frame; the prediction clears it.
void hxPlayer::UpdateErrorSmoothing() {
    if (smoothedThisFrame) return;
    const float decay = net_predictionErrorDecay.FloatValue();
    // Where the body shows: wanted only for a frame that is drawn, not for an older one replayed.
    const auto shownOrigin = [this] {
        return physicsObj.OriginOf(0) + modelOffset * (viewAxis * physicsObj.AxisOf(0));
    };
    // A server predicts nothing and shows its bodies where they are: fading its own view angles
    // after a short relocation would bend the authoritative aim, and its frame turns the legs.
    if (!gameLocal.isClient || decay <= 0.0f) {
        smoothedOrigin = shownOrigin();
        smoothedAngles = viewAngles;
        return;
    }
    const int frame = gameLocal.frameNum;
    // Frame numbers start over with a new map: the newest frame is then the shown one.
    const bool restarted = frame < teleportFrame && gameLocal.lastPredictFrame && gameLocal.newFrame;
    if (frame >= teleportFrame || restarted) {
        const hxVec3 shown = shownOrigin();
        if (frame == teleportFrame) {
            originError = smoothedOrigin - shown;
            angleError = (smoothedAngles - viewAngles).WrapTo180();
            errorTime = gameLocal.gameTime;
            // The graph of the error of the one player asked for.
            const bool plotted = net_showPredictionError.IntegerValue() == entityNumber && renderSystem != nullptr;
            if (originError.Length() > SNAP_ERROR) {
                if (plotted) renderSystem->PlotDebugGraphValue(1.0f, 0.0f, 1.0f, redColor);
                smoothedOrigin = shown;
                smoothedAngles = viewAngles;
                teleportFrame = frame;
                return;
            }
            if (plotted) {
                const float angleLength = hxVec3(angleError.pitch, angleError.yaw, angleError.roll).Length();
                renderSystem->PlotDebugGraphValue(originError.Length(), 0.0f, 100.0f, greenColor);
                renderSystem->PlotDebugGraphValue(angleLength, 0.0f, 180.0f, blueColor);
            }
        }
        const float w = (decay - float(gameLocal.gameTime - errorTime)) / decay;
        if (w > 0.0f && w < 1.0f) {
            smoothedOrigin = shown + w * originError;
            smoothedAngles = (viewAngles + w * angleError).WrapTo180();
        } else {
            smoothedOrigin = shown;
            smoothedAngles = viewAngles;
        }
        teleportFrame = frame;
    }
    // An older frame predicted again shows what was shown.
    viewAngles = smoothedAngles;
    UpdateLegsYawAndAim();
    smoothedThisFrame = true;
}
