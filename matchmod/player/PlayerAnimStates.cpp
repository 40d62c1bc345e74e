// The player's torso and legs anim states: the state table, every state function, the weapon's
// lowering and raising and the emotes.
#include "matchmod/player/Player.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"

namespace {

constexpr int TORSO = ANIMCHANNEL_TORSO;
constexpr int LEGS = ANIMCHANNEL_LEGS;
// Tested in usercmd.buttons to choose between the run and walk loops of a direction.
constexpr int RUN_BUTTON = 0x02;

// A walk or run direction: how the movement bits hold it, its two loops and their states.
struct LegsDirection {
    uint8_t held;      // the bit that must be set
    uint8_t against;   // the opposite bit, which must be clear
    bool lateral;      // strafing: forward and backward must also cancel out
    const char* walkAnim;
    const char* runAnim;
    const char* walkState;
    const char* runState;
};

// Row order matters twice. The LEGS_ indices below pick rows by position, and State_Legs_Idle
// takes the first row that matches, so forward with strafe left gives the forward loop. Moving the
// strafe rows up would change that choice.
constexpr LegsDirection LEGS_DIRECTIONS[] = {
    {PLAYER_MOVEMENT_FORWARD, PLAYER_MOVEMENT_BACKWARD, false, "walk_forward", "run_forward", "Legs_Walk_Forward",
     "Legs_Run_Forward"},
    {PLAYER_MOVEMENT_BACKWARD, PLAYER_MOVEMENT_FORWARD, false, "walk_backwards", "run_backwards",
     "Legs_Walk_Backward", "Legs_Run_Backward"},
    {PLAYER_MOVEMENT_STRAFE_LEFT, PLAYER_MOVEMENT_STRAFE_RIGHT, true, "walk_left", "run_strafe_left",
     "Legs_Walk_Left", "Legs_Run_Left"},
    {PLAYER_MOVEMENT_STRAFE_RIGHT, PLAYER_MOVEMENT_STRAFE_LEFT, true, "walk_right", "run_strafe_right",
     "Legs_Walk_Right", "Legs_Run_Right"},
};
// These are positions in LEGS_DIRECTIONS and must change together with its rows.
constexpr int LEGS_FORWARD = 0;
constexpr int LEGS_BACKWARD = 1;
constexpr int LEGS_LEFT = 2;
constexpr int LEGS_RIGHT = 3;

// True if at least one bit of the mask is set, not all of them; State_Legs_Land relies on this to
// test two landing bits at once.
bool Set(uint8_t byte, uint8_t mask) { return (byte & mask) != 0; }

}  // namespace

// Ties the names used when posting or changing a state to the functions that run them. A name here
// must match the posted string exactly, and the null row marks the end. The casts bring hxPlayer
// members to the common function type, so the entries may be called on an hxPlayer only.
const hxStateCallback hxPlayer::animStateTable[] = {
    {"Wait_Alive", static_cast<hxStateFunc>(&hxPlayer::State_Wait_Alive)},
    {"Wait_ReloadAnim", static_cast<hxStateFunc>(&hxPlayer::State_Wait_ReloadAnim)},
    {"Torso_Idle", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Idle)},
    {"Torso_IdleThink", static_cast<hxStateFunc>(&hxPlayer::State_Torso_IdleThink)},
    {"Torso_Teleport", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Teleport)},
    {"Torso_RaiseWeapon", static_cast<hxStateFunc>(&hxPlayer::State_Torso_RaiseWeapon)},
    {"Torso_LowerWeapon", static_cast<hxStateFunc>(&hxPlayer::State_Torso_LowerWeapon)},
    {"Torso_Fire", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Fire)},
    {"Torso_Fire_Windup", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Fire_Windup)},
    {"Torso_Reload", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Reload)},
    {"Torso_Pain", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Pain)},
    {"Torso_Dead", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Dead)},
    {"Torso_Emote", static_cast<hxStateFunc>(&hxPlayer::State_Torso_Emote)},
    {"Legs_Idle", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Idle)},
    {"Legs_Crouch", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Crouch)},
    {"Legs_Uncrouch", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Uncrouch)},
    {"Legs_Run_Forward", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Run_Forward)},
    {"Legs_Run_Backward", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Run_Backward)},
    {"Legs_Run_Left", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Run_Left)},
    {"Legs_Run_Right", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Run_Right)},
    {"Legs_Walk_Forward", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Walk_Forward)},
    {"Legs_Walk_Backward", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Walk_Backward)},
    {"Legs_Walk_Left", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Walk_Left)},
    {"Legs_Walk_Right", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Walk_Right)},
    {"Legs_Crouch_Idle", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Crouch_Idle)},
    {"Legs_Crouch_Forward", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Crouch_Forward)},
    {"Legs_Crouch_Backward", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Crouch_Backward)},
    {"Legs_Fall", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Fall)},
    {"Legs_Jump", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Jump)},
    {"Legs_Fall", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Fall)},   // twice; the first is found
    {"Legs_Land", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Land)},
    {"Legs_Dead", static_cast<hxStateFunc>(&hxPlayer::State_Legs_Dead)},
    // The actor's state, here while the player keeps the actor's channels itself.
    {nullptr, nullptr},
};

// Running the state thread right after the change lets the new torso state act within this call
// instead of at the thread's next regular run.
void hxPlayer::LowerWeaponAnim() {
    ChangeChannelState(TORSO, "Torso_LowerWeapon", 3);
    RunStateThread();
}

void hxPlayer::RaiseWeaponAnim() {
    ChangeChannelState(TORSO, "Torso_RaiseWeapon", 2);
    RunStateThread();
}

// Records the emote for the torso to pick up the next time PostTorsoIdleChange gets down to it.
// Only the local player's emote goes over the network; for other players the number is just
// stored, so applying it does not send it again.
void hxPlayer::StartEmote(int newEmote) {
    emote = newEmote;
    if (!IsLocalClient()) return;
    uint8_t buffer[1];
    hxBitMsg payload;
    payload.Init(buffer, sizeof(buffer));
    // Only the low 8 bits travel, so 260 would arrive as 4, while the local field keeps the full
    // number.
    payload.WriteBits(newEmote & 0xFF, 8);
    if (gameLocal.isServer) {
        ServerSendEvent(PLAYER_EVENT_EMOTE, &payload, false, -1);
    } else if (gameLocal.isClient) {
        ClientSendEvent(PLAYER_EVENT_EMOTE, &payload);
    }
}

// Holds a channel for as long as the dead bit is set. Both dead states queue it ahead of an idle
// state.
int hxPlayer::State_Wait_Alive(const hxStateParms&) {
    return Set(stateFlags, PLAYER_STATE_DEAD) ? SRESULT_WAIT : SRESULT_DONE;
}

// Waits out the torso anim, but a shot cuts the wait short. The fired bit stays set on purpose:
// Torso_Idle finds it and moves on to Torso_Fire, which clears it.
int hxPlayer::State_Wait_ReloadAnim(const hxStateParms& parms) {
    if (Set(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED)) {
        ChangeChannelState(TORSO, "Torso_Idle", parms.blendFrames);
        return SRESULT_DONE;
    }
    return IsChannelAnimFinished(TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
}

// ---- Torso --------------------------------------------------------------------------------------

bool hxPlayer::PostTorsoIdleChange() {
    // The order of the tests is the priority, and at most one state is posted per call. A request
    // that loses keeps its bit: if a shot and a pain arrive together, Torso_Fire goes first and
    // the pain is taken on a later idle check if its bit is still set then. Returns false when
    // nothing wants the torso, which lets the idle go on.
    const bool attackHeld = Set(movementFlags, PLAYER_MOVEMENT_ATTACK_HELD);
    if (Set(thirdFlags, PLAYER_THIRD_TELEPORTED)) {
        PostChannelState(TORSO, "Torso_Teleport", 0);
    } else if (Set(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED)) {
        // The fired bit is left for Torso_Fire to clear in its first stage.
        PostChannelState(TORSO, "Torso_Fire", 0);
    } else if (attackHeld && weapon != nullptr && weapon->IsWindupWeapon()) {
        PostChannelState(TORSO, "Torso_Fire_Windup", 0);
    } else if (attackHeld && HasChannelAnim(TORSO, "startfire")) {
        // No state of its own exists for a "startfire" anim: the plain fire state serves it.
        PostChannelState(TORSO, "Torso_Fire", 2);
    } else if (Set(stateFlags, PLAYER_STATE_PAIN)) {
        PostChannelState(TORSO, "Torso_Pain", 0);
    } else if (emote != 0) {
        PostChannelState(TORSO, "Torso_Emote", 5);
    } else {
        return false;
    }
    return true;
}

// Pending requests are looked at before the idle anim is started, so a torso that passes through
// here between two shots does not flash the idle pose. Otherwise the idle starts once and
// Torso_IdleThink takes over the polling.
int hxPlayer::State_Torso_Idle(const hxStateParms& parms) {
    if (!PostTorsoIdleChange()) {
        SetBlendAndPlayIdle(TORSO, "idle", parms.blendFrames);
        PostChannelState(TORSO, "Torso_IdleThink", parms.blendFrames);
    }
    return SRESULT_DONE;
}

// Polls without touching the anim. Polling from Torso_Idle itself would restart the idle each
// time.
int hxPlayer::State_Torso_IdleThink(const hxStateParms&) {
    return PostTorsoIdleChange() ? SRESULT_DONE : SRESULT_WAIT;
}

int hxPlayer::State_Torso_Teleport(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // Cleared on entry, since the teleport test comes first in PostTorsoIdleChange: a flag
            // still set when the torso returns to idle would start this state over and over.
            SetPlayerFlag(thirdFlags, PLAYER_THIRD_TELEPORTED, false);
            PlayChannelAnim(TORSO, "teleport", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(TORSO, 4)) return SRESULT_WAIT;
            PostChannelState(TORSO, "Torso_Idle", 4);
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

// The three steps run in order: the anim starts now, the queued wait holds the torso until it
// ends, and then the idle takes over.
int hxPlayer::State_Torso_RaiseWeapon(const hxStateParms& parms) {
    PlayChannelAnim(TORSO, "raise", parms.blendFrames);
    PostChannelState(TORSO, "Wait_TorsoAnim", 3);
    PostChannelState(TORSO, "Torso_Idle", 3);
    return SRESULT_DONE;
}

// No idle is queued after the wait, unlike in the raise: the torso stays with the lowered weapon
// until something such as RaiseWeaponAnim sets its next state.
int hxPlayer::State_Torso_LowerWeapon(const hxStateParms& parms) {
    PlayChannelAnim(TORSO, "lower", parms.blendFrames);
    PostChannelState(TORSO, "Wait_TorsoAnim", 3);
    return SRESULT_DONE;
}

int hxPlayer::State_Torso_Fire(const hxStateParms& parms) {
    // Read before the first stage clears the bit, and used in later stages, where it therefore
    // means a further shot.
    const bool fired = Set(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED);
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(TORSO, "fire", parms.blendFrames);
            // Without this the next stage would take the shot that started this state for a new
            // one and restart the anim at once.
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED, false);
            return SRESULT_STAGE(1);
        case 1:
            // A new shot is tested before the end of the anim, so rapid fire restarts the anim
            // without waiting for it or passing through idle.
            if (fired) {
                PostChannelState(TORSO, "Torso_Fire", parms.blendFrames);
                return SRESULT_DONE;
            }
            if (!IsChannelAnimFinished(TORSO, parms.blendFrames)) return SRESULT_WAIT;
            PostChannelState(TORSO, "Torso_Idle", parms.blendFrames);
            return SRESULT_DONE;
        case 2:
            PlayChannelAnim(TORSO, "aim", 3);
            return SRESULT_STAGE(3);
        case 3:
            if (fired) {
                PostChannelState(TORSO, "Torso_Fire", 3);
            } else if (Set(movementFlags, PLAYER_MOVEMENT_ATTACK_HELD)) {
                return SRESULT_WAIT;
            } else {
                PostChannelState(TORSO, "Torso_Idle", parms.blendFrames);
            }
            return SRESULT_DONE;
        default: return SRESULT_DONE;
    }
}

// Replays the fire anim while the attack is held. Stage 0 starts it, 1 waits for its end, 2 starts
// the next pass and 3 repeats itself pass after pass. Letting go in stages 1 to 3 leads to 4,
// which returns to idle.
int hxPlayer::State_Torso_Fire_Windup(const hxStateParms& parms) {
    const bool attackHeld = Set(movementFlags, PLAYER_MOVEMENT_ATTACK_HELD);
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(TORSO, "fire", 4);
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED, false);
            return SRESULT_STAGE(1);
        case 1:
            if (!attackHeld) return SRESULT_STAGE(4);
            return IsChannelAnimFinished(TORSO, parms.blendFrames) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        // A fire anim that cannot play leaves the ended one to be found ended at once, and the
        // held attack brings the idle straight back here: stage 5 ends the wind-up for this frame
        // so that the two never run away within one.
        case 2:
            if (!attackHeld) return SRESULT_STAGE(4);
            return PlayChannelAnim(TORSO, "fire", parms.blendFrames) != 0 ? SRESULT_STAGE(3) : SRESULT_STAGE(5);
        case 3:
            if (!attackHeld) return SRESULT_STAGE(4);
            if (!IsChannelAnimFinished(TORSO, parms.blendFrames)) return SRESULT_WAIT;
            // Returning to stage 3 from stage 3 is the loop: one more pass has begun and its end
            // is now awaited.
            return PlayChannelAnim(TORSO, "fire", parms.blendFrames) != 0 ? SRESULT_STAGE(3) : SRESULT_STAGE(5);
        case 4:
        case 5:
            PostChannelState(TORSO, "Torso_Idle", 4);
            // Shots made during the wind-up set the fired bit too. Left set, it would make the
            // idle that follows play one more Torso_Fire after the button is released.
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED, false);
            return parms.stage == 5 ? SRESULT_DONE_WAIT : SRESULT_DONE;
        default: return SRESULT_DONE;
    }
}

// Handles two kinds of reload. With a "reload_start" anim the stages go 0, 1, 2, 3, 2, 3 and so on
// until the reloading bit drops, then 5 and 4. Without one, a single "reload" anim goes from 0
// straight to 4. A shot ends either kind early through Torso_Idle, which sees the fired bit still
// set.
int hxPlayer::State_Torso_Reload(const hxStateParms& parms) {
    const bool fired = Set(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED);
    switch (parms.stage) {
        case 0:
            if (HasChannelAnim(TORSO, "reload_start")) {
                PlayChannelAnim(TORSO, "reload_start", parms.blendFrames);
                return SRESULT_STAGE(1);
            }
            PlayChannelAnim(TORSO, "reload", parms.blendFrames);
            return SRESULT_STAGE(4);
        // The start anim and every pass of the loop end the same way, back in stage 2, which
        // decides whether another pass is due. The end is tested before the shot, so a shot seen
        // just as an anim ends is dealt with by a later stage.
        case 1:
        case 3:
            if (IsChannelAnimFinished(TORSO, 0)) return SRESULT_STAGE(2);
            if (!fired) return SRESULT_WAIT;
            PostChannelState(TORSO, "Torso_Idle", 3);
            return SRESULT_DONE;
        case 2:
            // As in the wind-up: a loop anim that cannot play ends the loop.
            if (!Set(stateFlags, PLAYER_STATE_RELOADING)) return SRESULT_STAGE(5);
            return PlayChannelAnim(TORSO, "reload_loop", 0) != 0 ? SRESULT_STAGE(3) : SRESULT_STAGE(5);
        // Shared by the single reload anim and "reload_end": both lead to idle when they finish or
        // when a shot interrupts them.
        case 4:
            if (!fired && !IsChannelAnimFinished(TORSO, 3)) return SRESULT_WAIT;
            PostChannelState(TORSO, "Torso_Idle", 3);
            return SRESULT_DONE;
        case 5:
            // A shot skips the closing anim altogether.
            if (fired) {
                PostChannelState(TORSO, "Torso_Idle", 3);
                return SRESULT_DONE;
            }
            PlayChannelAnim(TORSO, "reload_end", 3);
            return SRESULT_STAGE(4);
        default: return SRESULT_DONE;
    }
}

int hxPlayer::State_Torso_Pain(const hxStateParms& parms) {
    // The pain is taken: without a pain anim the wait ends at once, and the idle must not find the
    // bit again before the frame clears it (a state loop that ends the map).
    SetStateBit(PLAYER_STATEBIT_PAIN, false);
    // An empty painAnim falls back to the plain "pain" anim.
    PlayChannelAnim(TORSO, painAnim.Length() > 0 ? painAnim.Text() : "pain", parms.blendFrames);
    PostChannelState(TORSO, "Wait_TorsoAnim", 4);
    PostChannelState(TORSO, "Torso_Idle", 4);
    return SRESULT_DONE;
}

// Queues the wait for life and then the idle, so the torso comes back by itself once the dead bit
// clears.
int hxPlayer::State_Torso_Dead(const hxStateParms&) {
    PostChannelState(TORSO, "Wait_Alive", 0);
    PostChannelState(TORSO, "Torso_Idle", 0);
    return SRESULT_DONE;
}

int hxPlayer::State_Torso_Emote(const hxStateParms& parms) {
    static const char* const EMOTE_ANIMS[] = {"grab_a", "grab_b", "salute", "cheer", "taunt"};
    switch (parms.stage) {
        case 0: {
            int length = 0;
            // Emotes count from 1 and the array from 0: emote 3 plays "salute". Numbers outside 1
            // to 5 leave the length at 0.
            if (emote >= 1 && emote <= 5) length = PlayChannelAnim(TORSO, EMOTE_ANIMS[emote - 1], parms.blendFrames);
            // Cleared once read, whether or not an anim played; otherwise the idle would post this
            // state again for the same emote.
            emote = 0;
            // Nothing played (an unknown emote, or a model without the anim): waiting for the
            // looping idle to end would hold the torso for good.
            if (length == 0) {
                PostChannelState(TORSO, "Torso_Idle", parms.blendFrames);
                return SRESULT_DONE;
            }
            return SRESULT_STAGE(1);
        }
        case 1:
            if (!IsChannelAnimFinished(TORSO, parms.blendFrames)) return SRESULT_WAIT;
            PostChannelState(TORSO, "Torso_Idle", parms.blendFrames);
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

// ---- Legs ---------------------------------------------------------------------------------------

int hxPlayer::State_Legs_Idle(const hxStateParms& parms) {
    // This state is the crossroads of the legs: the walk, run, land and uncrouch states end here,
    // and stage 1 picks what comes next. Stage 0 sends a crouched player on before the standing
    // idle can start.
    const bool crouched = Set(movementFlags, PLAYER_MOVEMENT_CROUCHED);
    switch (parms.stage) {
        case 0:
            if (crouched) {
                PostChannelState(LEGS, "Legs_Crouch", parms.blendFrames);
                return SRESULT_DONE;
            }
            SetBlendAndPlayIdle(LEGS, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1: {
            const bool onGround = Set(stateFlags, PLAYER_STATE_ON_GROUND);
            // Only a change of ground contact sets the hold. Walking off a ledge at frame 100 sets
            // it to 105, so the legs wait through frame 104 and choose again at 105. A short drop
            // can thus end before Legs_Fall is ever posted.
            if (onGround != legsWereOnGround) {
                legsWereOnGround = onGround;
                // Walking off a ledge (or landing) holds the legs a moment; a jump does not.
                if (onGround || usercmd.upmove <= 0) legsHoldFrame = gameLocal.frameNum + 5;
            }
            // A hold further off than its length is one from before the frame count restarted.
            if (gameLocal.frameNum < legsHoldFrame && legsHoldFrame - gameLocal.frameNum <= 5) return SRESULT_WAIT;
            // Crouching wins over a jump, and a jump must be tested before the missing ground: a
            // jumping player is soon in the air too and would otherwise get the fall anim.
            if (crouched) {
                PostChannelState(LEGS, "Legs_Crouch", 4);
            } else if (Set(movementFlags, PLAYER_MOVEMENT_JUMPED)) {
                PostChannelState(LEGS, "Legs_Jump", 4);
            } else if (!onGround) {
                PostChannelState(LEGS, "Legs_Fall", 4);
            } else {
                const bool running = (usercmd.buttons & RUN_BUTTON) != 0;
                // The lateral field needs no test here. The strafe rows are reached only when
                // forward and backward are both up or both down, because otherwise one of the
                // first two rows has already matched. Opposite keys cancel out, and with nothing
                // left over the legs stay idle.
                for (const LegsDirection& d : LEGS_DIRECTIONS) {
                    if (!Set(movementFlags, d.held) || Set(movementFlags, d.against)) continue;
                    // The loop is started here because the walk and run states do not start one
                    // themselves; LegsMoveState only watches for the moment to leave.
                    CycleChannelAnim(LEGS, running ? d.runAnim : d.walkAnim, parms.blendFrames);
                    PostChannelState(LEGS, running ? d.runState : d.walkState, parms.blendFrames);
                    return SRESULT_DONE;
                }
                return SRESULT_WAIT;
            }
            return SRESULT_DONE;
        }
        default: return SRESULT_ERROR;
    }
}

// Shared body of the eight walk and run states. It expects the loop for its direction to be
// playing already, so whoever posts one of these states must start the anim first. When the
// movement no longer fits, it goes back to Legs_Idle, which picks the new direction.
int hxPlayer::LegsMoveState(const hxStateParms& parms, int direction, bool running) {
    const LegsDirection& d = LEGS_DIRECTIONS[direction];
    const bool forward = Set(movementFlags, PLAYER_MOVEMENT_FORWARD);
    const bool backward = Set(movementFlags, PLAYER_MOVEMENT_BACKWARD);
    // Despite its name, this is true while the legs are still moving in this direction. Adding a
    // strafe to a forward run keeps it, but adding forward to a strafe ends it, so that Legs_Idle
    // can switch to the forward row.
    const bool still = !Set(movementFlags, PLAYER_MOVEMENT_JUMPED) && Set(stateFlags, PLAYER_STATE_ON_GROUND) &&
                       !Set(movementFlags, PLAYER_MOVEMENT_CROUCHED) && (!d.lateral || forward == backward) &&
                       Set(movementFlags, d.held) && !Set(movementFlags, d.against);
    if (!still) {
        PostChannelState(LEGS, "Legs_Idle", parms.blendFrames);
        return SRESULT_DONE;
    }
    const bool runButton = (usercmd.buttons & RUN_BUTTON) != 0;
    // With the direction unchanged, only the run button matters. If it differs from the gait of
    // this state, the other loop starts and its state is posted directly, without a stop in the
    // idle.
    if (runButton == running) return SRESULT_WAIT;
    CycleChannelAnim(LEGS, runButton ? d.runAnim : d.walkAnim, parms.blendFrames);
    PostChannelState(LEGS, runButton ? d.runState : d.walkState, parms.blendFrames);
    return SRESULT_DONE;
}

// The last argument must agree with the gait in the state's name. If a run state passed false, a
// held run button would look like a change on each run, and the state would restart its anim and
// post itself again.
int hxPlayer::State_Legs_Run_Forward(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_FORWARD, true); }
int hxPlayer::State_Legs_Run_Backward(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_BACKWARD, true); }
int hxPlayer::State_Legs_Run_Left(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_LEFT, true); }
int hxPlayer::State_Legs_Run_Right(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_RIGHT, true); }
int hxPlayer::State_Legs_Walk_Forward(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_FORWARD, false); }
int hxPlayer::State_Legs_Walk_Backward(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_BACKWARD, false); }
int hxPlayer::State_Legs_Walk_Left(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_LEFT, false); }
int hxPlayer::State_Legs_Walk_Right(const hxStateParms& parms) { return LegsMoveState(parms, LEGS_RIGHT, false); }

int hxPlayer::State_Legs_Crouch(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(LEGS, "crouch_down", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // The anim is worth waiting for only while the player crouches on the ground without
            // moving. Moving, standing up or losing the ground cuts it short, and Legs_Crouch_Idle
            // sorts out what follows.
            if (IsStandingStill(true) && !IsChannelAnimFinished(LEGS, 4)) return SRESULT_WAIT;
            PostChannelState(LEGS, "Legs_Crouch_Idle", parms.blendFrames);
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

// The hub of the crouched legs, as Legs_Idle is for the standing ones. Stage 0 tests the crouch
// again, since the player may have stood up while the crouch anim was ending.
int hxPlayer::State_Legs_Crouch_Idle(const hxStateParms& parms) {
    const bool crouched = Set(movementFlags, PLAYER_MOVEMENT_CROUCHED);
    switch (parms.stage) {
        case 0:
            if (!crouched) {
                PostChannelState(LEGS, "Legs_Uncrouch", parms.blendFrames);
                return SRESULT_DONE;
            }
            CycleChannelAnim(LEGS, "crouch", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1: {
            // The jump bit is not cleared here. It lasts through Legs_Uncrouch to Legs_Idle, which
            // turns it into Legs_Jump once the crouch is over.
            if (!crouched || Set(movementFlags, PLAYER_MOVEMENT_JUMPED)) {
                PostChannelState(LEGS, "Legs_Uncrouch", 4);
                return SRESULT_DONE;
            }
            const bool forward = Set(movementFlags, PLAYER_MOVEMENT_FORWARD);
            const bool backward = Set(movementFlags, PLAYER_MOVEMENT_BACKWARD);
            // Left and right held together cancel out, hence the test for a difference.
            const bool sideways =
                Set(movementFlags, PLAYER_MOVEMENT_STRAFE_LEFT) != Set(movementFlags, PLAYER_MOVEMENT_STRAFE_RIGHT);
            // There is no crouched strafe anim, so sideways movement uses the forward walk. That
            // includes backward with a strafe, because this test comes before the backward one.
            if ((forward && !backward) || sideways) {
                PostChannelState(LEGS, "Legs_Crouch_Forward", parms.blendFrames);
            } else if (backward && !forward) {
                PostChannelState(LEGS, "Legs_Crouch_Backward", parms.blendFrames);
            } else {
                return SRESULT_WAIT;
            }
            return SRESULT_DONE;
        }
        default: return SRESULT_ERROR;
    }
}

int hxPlayer::State_Legs_Crouch_Forward(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            CycleChannelAnim(LEGS, "crouch_walk", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1: {
            const bool forward = Set(movementFlags, PLAYER_MOVEMENT_FORWARD);
            const bool backward = Set(movementFlags, PLAYER_MOVEMENT_BACKWARD);
            const bool sideways =
                Set(movementFlags, PLAYER_MOVEMENT_STRAFE_LEFT) != Set(movementFlags, PLAYER_MOVEMENT_STRAFE_RIGHT);
            // Backward with a strafe still counts as staying, as it does when the state is chosen.
            // Any other change goes through Legs_Crouch_Idle.
            if (!Set(movementFlags, PLAYER_MOVEMENT_JUMPED) && Set(stateFlags, PLAYER_STATE_ON_GROUND) &&
                Set(movementFlags, PLAYER_MOVEMENT_CROUCHED) && ((forward && !backward) || sideways)) {
                return SRESULT_WAIT;
            }
            PostChannelState(LEGS, "Legs_Crouch_Idle", 2);
            return SRESULT_DONE;
        }
        default: return SRESULT_DONE;
    }
}

int hxPlayer::State_Legs_Crouch_Backward(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            CycleChannelAnim(LEGS, "crouch_walk_backward", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Strafing is not looked at, so the result depends on the order of the keys: backward
            // first and then left stays in the backward walk, while both pressed together from the
            // crouch idle give the forward one.
            if (!Set(movementFlags, PLAYER_MOVEMENT_JUMPED) && Set(stateFlags, PLAYER_STATE_ON_GROUND) &&
                Set(movementFlags, PLAYER_MOVEMENT_CROUCHED) && Set(movementFlags, PLAYER_MOVEMENT_BACKWARD) &&
                !Set(movementFlags, PLAYER_MOVEMENT_FORWARD)) {
                return SRESULT_WAIT;
            }
            PostChannelState(LEGS, "Legs_Crouch_Idle", parms.blendFrames);
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

int hxPlayer::State_Legs_Uncrouch(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(LEGS, "crouch_up", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Any movement, a new crouch or a loss of ground ends the standing-up anim early, so
            // the legs do not slide along while it plays out.
            if (IsStandingStill(false) && !IsChannelAnimFinished(LEGS, 4)) return SRESULT_WAIT;
            PostChannelState(LEGS, "Legs_Idle", 4);
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

int hxPlayer::State_Legs_Jump(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // The jump is used up here. A bit left set would make Legs_Idle start another jump
            // after the landing, and would throw the walk and run states back to idle.
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_JUMPED, false);
            // The choice of anim follows the player's run state bit, not the run button that the
            // walk and run loops go by.
            PlayChannelAnim(LEGS, Set(stateFlags, PLAYER_STATE_RUN) ? "run_jump" : "jump", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // The ground is tested before the end of the anim, so a short hop lands in the middle
            // of its jump anim.
            if (Set(stateFlags, PLAYER_STATE_ON_GROUND)) {
                PostChannelState(LEGS, "Legs_Land", 4);
            } else if (IsChannelAnimFinished(LEGS, 4)) {
                // The jump anim ran out in the air: a crouched player goes to the crouch, others
                // to the fall loop.
                PostChannelState(LEGS, Set(movementFlags, PLAYER_MOVEMENT_CROUCHED) ? "Legs_Crouch" : "Legs_Fall", 4);
            } else {
                return SRESULT_WAIT;
            }
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

int hxPlayer::State_Legs_Fall(const hxStateParms& parms) {
    const bool onGround = Set(stateFlags, PLAYER_STATE_ON_GROUND);
    switch (parms.stage) {
        case 0:
            // The player may have touched down between the posting and the first run of this
            // state; the fall loop is then skipped.
            if (onGround) {
                PostChannelState(LEGS, "Legs_Land", 2);
                return SRESULT_DONE;
            }
            CycleChannelAnim(LEGS, "fall", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // The fall anim cycles, so its end is not awaited: only the ground or a crouch leads
            // out of this stage.
            if (onGround) {
                PostChannelState(LEGS, "Legs_Land", 2);
            } else if (Set(movementFlags, PLAYER_MOVEMENT_CROUCHED)) {
                PostChannelState(LEGS, "Legs_Crouch", 2);
            } else {
                return SRESULT_WAIT;
            }
            return SRESULT_DONE;
        default: return SRESULT_DONE;
    }
}

int hxPlayer::State_Legs_Land(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            const bool landed = Set(stateFlags, PLAYER_STATE_HARD_LANDING | PLAYER_STATE_SOFT_LANDING);
            // A player who lands moving, or lands without either landing bit, goes straight to
            // Legs_Idle, so a run goes on without a landing anim in between.
            if (!IsStandingStill(false) || !landed) {
                PostChannelState(LEGS, "Legs_Idle", 4);
                return SRESULT_DONE;
            }
            // If both landing bits are set, the hard landing wins.
            PlayChannelAnim(LEGS, Set(stateFlags, PLAYER_STATE_HARD_LANDING) ? "hard_land" : "soft_land",
                            parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            // Starting to move, crouching or leaving the ground cuts the landing anim short.
            if (IsStandingStill(false) && !IsChannelAnimFinished(LEGS, parms.blendFrames)) return SRESULT_WAIT;
            PostChannelState(LEGS, "Legs_Idle", parms.blendFrames);
            return SRESULT_DONE;
        default: return SRESULT_ERROR;
    }
}

// Works as Torso_Dead does: the legs wait until the dead bit clears and then go idle without
// another call.
int hxPlayer::State_Legs_Dead(const hxStateParms&) {
    PostChannelState(LEGS, "Wait_Alive", 0);
    PostChannelState(LEGS, "Legs_Idle", 0);
    return SRESULT_DONE;
}
