// hxAI under script control: the entry operations the script events call, the main-thread
// states that carry a command out, and the return to the AI's own tactics afterwards.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"

namespace {

// A playback runs while it holds a recording; the move advances both (hxAI::Move).
bool IsPlaying(const wzAIPlaybackState& playback) { return playback.IsRunning(); }

}  // namespace

// Each Scripted entry below except ScriptedBegin returns at once on a false result, which means
// the AI is dead and nothing was changed. On true the AI is awake, its old move is halted and its
// tactical choice is cleared, so the caller can start its own command. endFlag is kept in
// resumeTactical, which State_ScriptedStop reads when the command ends.
bool hxAI::ScriptedPrologue(bool endFlag, bool keepAwake) {
    if (aifl.dead) return false;
    WakeUp();
    combat.tacticalCurrent = AITACTICAL_NONE;
    aifl.resumeTactical = endFlag;
    aifl.scripted = true;
    aifl.scriptedNoDormancy = keepAwake;
    dormantStart = 0;
    HaltMove(MOVE_STATUS_DONE);
    move.fl.animMove = true;
    return true;
}

// The flag flips on the way: allowDormancy true becomes keepAwake false.
bool hxAI::ScriptedBegin(bool endFlag, bool allowDormancy) { return ScriptedPrologue(endFlag, !allowDormancy); }

void hxAI::ScriptedMove(hxEntity* entity, float range, bool endFlag) {
    if (!ScriptedPrologue(endFlag, true)) return;
    // Blocked reaches are lifted only around the start of the move, so a scripted move may begin
    // through a reach that is otherwise closed. The two registry calls must stay paired, with no
    // return between them.
    aiRegistry.UnblockAllReaches();
    StartMoveToEntity(entity, range);
    aiRegistry.ReblockAllReaches();
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
    // The move state runs first and the queued stop state follows once it reports done, which is
    // how script control gets released.
    ChangeState("State_ScriptedMove");
    QueueState("State_ScriptedStop");
}

void hxAI::ScriptedFace(hxEntity* entity, bool endFlag) {
    if (!ScriptedPrologue(endFlag, true)) return;
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
    FaceEntity(entity);
    ChangeState("State_ScriptedFace");
    QueueState("State_ScriptedStop");
}

void hxAI::ScriptedAnim(const char* animName, int blendFrames, bool loop, bool endFlag) {
    if (!ScriptedPrologue(endFlag, false)) return;
    SetIdealYaw(move.yaw_current);
    // A null name becomes an empty one, so the channel calls below never receive a null pointer.
    const char* anim = animName != nullptr ? animName : "";
    if (loop) {
        CycleChannelAnim(ANIMCHANNEL_TORSO, anim, blendFrames);
    } else {
        PlayChannelAnim(ANIMCHANNEL_TORSO, anim, blendFrames);
    }
    ChangeChannelState(ANIMCHANNEL_LEGS, "Wait_Frame", 0);
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_ScriptedAnim", 0);
    DisableAnimChannel(ANIMCHANNEL_LEGS);
    // The main thread only waits on the scripted flag here. State_Torso_ScriptedAnim clears that
    // flag when the torso anim finishes, and the queued stop state then runs.
    ChangeState("Wait_ScriptedDone");
    QueueState("State_ScriptedStop");
}

void hxAI::ScriptedPlaybackAim(const char* keyName, int flags, int numFrames) {
    // endFlag is fixed to false, so State_ScriptedStop ends this command without forcing a
    // tactical update.
    if (!ScriptedPrologue(false, true)) return;
    // A key that names no recording leaves nothing playing: the state then ends at once.
    playbackAim.Start(spawnArgs.GetString(keyName != nullptr ? keyName : "", ""), this, flags, numFrames);
    ChangeState("State_ScriptedPlaybackAim");
    QueueState("State_ScriptedStop");
}

void hxAI::ScriptedAction(hxEntity* entity, bool endFlag) {
    if (entity == nullptr) return;
    const char* action = entity->spawnArgs.GetString("action", "");
    // The action key is checked before the prologue, so an entity without one leaves the AI's
    // current move and tactics untouched.
    if (action[0] == '\0') {
        gameLocal.Error("missing action keyword on scripted action entity '%s' for ai '%s'", entity->name.Text(), name.Text());
        // In the editor the error returns as a warning: there is still no action to start.
        return;
    }
    if (!ScriptedPrologue(endFlag, true)) return;
    scriptedActionEntity.Set(entity);
    ChangeState("State_ScriptedStop");
    // The state name is built from the key: an action of "kick" starts "TorsoAction_kick".
    BeginActionState((hxStr("TorsoAction_") + action).Text(), 4, true);
}

// ---- States -------------------------------------------------------------------------------------------

int hxAI::State_ScriptedMove(const hxStateParms&) {
    // Ends on either condition: the move is done, or something else has already cleared the
    // scripted flag.
    return !aifl.scripted || move.fl.done ? SRESULT_DONE : SRESULT_WAIT;
}

int hxAI::State_ScriptedFace(const hxStateParms&) {
    return aifl.scripted && !IsFacingIdealYaw() ? SRESULT_WAIT : SRESULT_DONE;
}

int hxAI::State_Wait_ScriptedDone(const hxStateParms&) { return aifl.scripted ? SRESULT_WAIT : SRESULT_DONE; }

int hxAI::State_Torso_ScriptedAnim(const hxStateParms& parms) {
    if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
    // Dropping the flag is what releases State_Wait_ScriptedDone on the main thread.
    aifl.scripted = false;
    return SRESULT_DONE;
}

// Unlike the move and face states, the two playback states watch only their recording and ignore
// the scripted flag.
int hxAI::State_ScriptedPlaybackMove(const hxStateParms&) { return IsPlaying(playbackMove) ? SRESULT_WAIT : SRESULT_DONE; }

int hxAI::State_ScriptedPlaybackAim(const hxStateParms&) { return IsPlaying(playbackAim) ? SRESULT_WAIT : SRESULT_DONE; }

int hxAI::State_ScriptedStop(const hxStateParms&) {
    ClearScripted();
    // With resumeTactical false the AI leaves script control but gets no immediate tactical choice
    // from here.
    if (!aifl.resumeTactical) return SRESULT_DONE;
    ForceTacticalUpdate();
    UpdateTactical(0);
    return SRESULT_DONE;
}

// On the ground the stages run 0 to 7 in order: turn, start anim, launch, fall, land, resume. An
// AI already airborne goes from 0 straight to 4, and a model without "jumpdown_start" goes from 2
// to 4.
int hxAI::State_ScriptedJumpDown(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            aifl.scripted = true;
            // The copy must be taken before the halt and the command change below, since stage 7
            // reissues this saved move.
            savedMove = move;
            HaltMove(MOVE_STATUS_DONE);
            move.command = MOVE_NONE;
            move.fl.allowDirectional = false;
            return move.fl.onGround ? SRESULT_STAGE(1) : SRESULT_STAGE(4);
        case 1:
            return IsFacingIdealYaw() ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            animator.Clear(ANIMCHANNEL_TORSO, gameLocal.gameTime, 0);
            animator.Clear(ANIMCHANNEL_LEGS, gameLocal.gameTime, 0);
            if (HasChannelAnim(ANIMCHANNEL_TORSO, "jumpdown_start")) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "jumpdown_start", 4);
                move.fl.animMove = true;
                // Gravity stays off while the start anim moves the body. Stage 4 turns it back on,
                // and every route to the fall passes through that stage.
                move.noGravity = true;
                return SRESULT_STAGE(3);
            }
            return SRESULT_STAGE(4);
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 2) ? SRESULT_STAGE(4) : SRESULT_WAIT;
        case 4:
            // The push is 200 units along the facing in the horizontal plane and 50 down, so a
            // facing of (1, 0, 0) gives (200, 0, -50).
            physicsObj.AssignLinearVelocity(hxVec3(200.0f * viewAxis[0].x, 200.0f * viewAxis[0].y, -50.0f));
            PlayChannelAnim(ANIMCHANNEL_TORSO, "jumpdown_loop", 4);
            move.fl.animMove = false;
            move.noGravity = false;
            return SRESULT_STAGE(5);
        case 5:
            // The loop anim plays until physics reports ground contact, however long the drop is.
            if (!physicsObj.OnGround()) return SRESULT_WAIT;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "jumpdown_end", 0);
            move.fl.animMove = true;
            return SRESULT_STAGE(6);
        case 6:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(7) : SRESULT_WAIT;
        case 7:
            ReissueSavedMove();
            ChangeState("State_Combat");
            aifl.scripted = false;
            return SRESULT_DONE;
    }
    // Reached only for a stage number outside 0 to 7.
    return SRESULT_ERROR;
}
