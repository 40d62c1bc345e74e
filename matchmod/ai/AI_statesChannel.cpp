// hxAI's states of the three anim channels (torso, legs, head), the main thread's wait states while
// an action runs, and the run-or-walk choice the legs consult.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"

#include <cmath>

namespace {

// Whether the channel is idle or disabled and already plays an anim of the base name.
bool PlaysIdleNamed(hxAI& ai, int channel, const char* name) {
    // The idle states ask this first so that an idle already running is left alone instead of
    // being started again.
    if (!ai.GetAnimState(channel).IsIdle()) return false;
    hxAnimBlend* current = ai.animator.CurrentAnim(channel);
    // Anim index 0 counts as playing nothing, even when the channel has a blend.
    if (current == nullptr || current->AnimIndex() == 0) return false;
    const char* base = current->AnimBaseName();
    return base != nullptr && hxStr::CompareNoCase(base, name) == 0;
}

// Plays the anim once on the torso when the torso has it.
bool PlayIfPresent(hxAI& ai, const hxStr& name, int blendFrames) {
    // On false the channel is untouched, so a caller can use the result to skip an optional
    // "_start" or "_end" anim and choose its next stage.
    if (name.Length() == 0 || !ai.HasChannelAnim(ANIMCHANNEL_TORSO, name.Text())) return false;
    ai.PlayChannelAnim(ANIMCHANNEL_TORSO, name.Text(), blendFrames);
    return true;
}

// The default is text in seconds, written as the spawn key itself would be.
int32_t SecondsKeyMs(const hxDict& args, const char* key, const char* defaultText) {
    return AI_SecondsToMs(args.GetFloat(key, defaultText));
}

}  // namespace

// ---- Main-thread wait states ----------------------------------------------------------------------

int hxAI::State_Wait_Action(const hxStateParms&) {
    // When CheckPainAction() returns true the wait ends here even if aifl.action is still set, and
    // actionTime takes the value of actionSkipTime. Otherwise the wait lasts until aifl.action is
    // cleared, as State_Torso_FinishAction does.
    if (CheckPainAction()) {
        actionTime = actionSkipTime;
        return SRESULT_DONE;
    }
    return aifl.action ? SRESULT_WAIT : SRESULT_DONE;
}

// The same wait without the pain check, for actions that pain must not cut short.
int hxAI::State_Wait_ActionNoPain(const hxStateParms&) { return aifl.action ? SRESULT_WAIT : SRESULT_DONE; }

// ---- Torso ------------------------------------------------------------------------------------------

int hxAI::State_Torso_Idle(const hxStateParms& parms) {
    // A passive AI with an idle prefix has its own idle cycle. This state only hands over to it,
    // passing the blend on, and ends.
    if (combat.tacticalCurrent == AITACTICAL_PASSIVE && passive.animIdlePrefix.Length() > 0) {
        PostChannelState(ANIMCHANNEL_TORSO, "Torso_PassiveIdle", parms.blendFrames);
        return SRESULT_DONE;
    }
    // Sight, pain and talk anims disable the legs to take the whole body. This is where the legs
    // get their own state back once the torso returns to idle.
    if (GetAnimState(ANIMCHANNEL_LEGS).disabled) ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    const char* name = IdleAnimName();
    if (!PlaysIdleNamed(*this, ANIMCHANNEL_TORSO, name)) SetBlendAndPlayIdle(ANIMCHANNEL_TORSO, name, parms.blendFrames);
    return SRESULT_DONE;
}

// Ends at once and starts nothing, so the anim already on the torso carries on.
int hxAI::State_Torso_CustomCycle(const hxStateParms&) { return SRESULT_DONE; }

int hxAI::State_Torso_Action(const hxStateParms& parms) {
    // An actionAnim of -1 means no anim was chosen: nothing is played and no wait is posted.
    if (actionAnim != -1) {
        // PlayChannelAnim takes a name, so the index is turned back into the anim's full name
        // first.
        const char* full = animator.AnimFullName(actionAnim);
        PlayChannelAnim(ANIMCHANNEL_TORSO, full != nullptr ? full : "", parms.blendFrames);
        PostChannelState(ANIMCHANNEL_TORSO, "Wait_TorsoAnim", parms.blendFrames);
    }
    return SRESULT_DONE_WAIT;
}

// Undoes what an action set up. The overridden flags are restored first, then aifl.action is
// cleared, which releases the main thread's Wait_Action states, and OnActionFinished() runs last,
// when the AI no longer counts as acting.
int hxAI::State_Torso_FinishAction(const hxStateParms&) {
    for (int index : {AIFLAGOVERRIDE_DISABLEPAIN, AIFLAGOVERRIDE_DAMAGE, AIFLAGOVERRIDE_NOTURN, AIFLAGOVERRIDE_NOGRAVITY}) {
        RestoreOverriddenFlag(index);
    }
    enemy.fl.lockedOrigin = false;
    aifl.action = false;
    OnActionFinished();
    return SRESULT_DONE;
}

int hxAI::State_Torso_Sight(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            // The range test must come first, as the team indexes a two-entry array. The clock is
            // shared by the team: a line at 5000 keeps its other members from speaking theirs
            // until 6000. An AI of another team skips the line but still runs the scripts and the
            // anim below.
            if (team >= 0 && team <= 1 && gameLocal.gameTime >= aiTeamLines.nextSightTime[team]) {
                Speak("lipsync_sight", true);
                aiTeamLines.nextSightTime[team] = gameLocal.gameTime + 1000;
            }
            // The first-sight script runs only while the sighted flag is clear; the plain sight
            // script runs on every pass through this stage.
            if (!enemy.fl.sighted) {
                enemy.fl.sighted = true;
                ExecScriptFunc(AISCRIPT_FIRST_SIGHT);
            }
            ExecScriptFunc(AISCRIPT_SIGHT);
            // "anim_sight" wins over "sight_anim". With neither, or with an anim the torso lacks,
            // the state ends before it disables the legs.
            hxStr name = spawnArgs.GetString("anim_sight", spawnArgs.GetString("sight_anim", ""));
            if (name.Length() == 0 || !HasChannelAnim(ANIMCHANNEL_TORSO, name.Text())) return SRESULT_DONE;
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, name.Text(), parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_Torso_Pain(const hxStateParms& parms) {
    // Worked out anew on each run, because later stages need the name stage 0 settled on. An empty
    // painAnim reads as "pain".
    const char* type = painAnim.Length() > 0 ? painAnim.Text() : "pain";
    switch (parms.stage) {
        case 0: {
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // The sum is made in 64 bits and clamped, so a huge key value can't wrap the end time
            // into the past. With the default of one second, pain starting at 30000 may loop until
            // 31000.
            const int64_t end = static_cast<int64_t>(gameLocal.gameTime) +
                                SecondsKeyMs(spawnArgs, "pain_maxLoopTime", "1");
            pain.loopEndTime = static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
            if (painAnim.Length() == 0) painAnim = "pain";
            // With a "_start" anim the stages run start, loop, end (1 to 4) and then 5; without
            // one the pain anim plays once and only stage 5 waits for it.
            if (PlayIfPresent(*this, painAnim + "_start", parms.blendFrames)) return SRESULT_STAGE(1);
            PlayChannelAnim(ANIMCHANNEL_TORSO, painAnim.Text(), parms.blendFrames);
            return SRESULT_STAGE(5);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 1) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            CycleChannelAnim(ANIMCHANNEL_TORSO, type, 1);
            return SRESULT_STAGE(3);
        case 3:
            // The loop holds while the last pain is at most 200 ms old and the end time isn't
            // reached. With pain last taken at 10000 and an end at 10900, it stops on the first
            // run after 10200; fresh pain prolongs it, but never past 10900.
            if (gameLocal.gameTime - pain.lastTakenTime <= 200 && pain.loopEndTime != 0 &&
                gameLocal.gameTime < pain.loopEndTime) {
                return SRESULT_WAIT;
            }
            return SRESULT_STAGE(4);
        case 4:
            PlayChannelAnim(ANIMCHANNEL_TORSO, (hxStr(type) + "_end").Text(), 1);
            return SRESULT_STAGE(5);
        case 5:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_Torso_PassiveIdle(const hxStateParms& parms) {
    const int now = gameLocal.gameTime;
    // Checked on every run, so a line that begins during an idle is noticed in stage 3 without
    // waiting for the anim to end.
    const bool talking = passive.animTalkPrefix.Length() > 0 && passive.talkTime > now;
    switch (parms.stage) {
        case 0: {
            // Talking comes before fidgets and idles. talkTime is set by SetLeaderAndSpeak to the
            // end of the spoken line.
            if (passive.talkTime > now) {
                hxStr suffix;
                if (talkCount <= 0) {
                    suffix = "None";
                } else if (talkCount == 1) {
                    suffix = "primary";
                } else if (talkCount == 2) {
                    suffix = "secondary";
                } else {
                    // Matches the stage names of the voice lines, so gesture and line belong
                    // together: a count of 3 gives "loop1", 4 would give "loop2".
                    suffix = hxStr("loop") + hxStr(talkCount - 2);
                }
                hxStr key = passive.animTalkPrefix + "_" + suffix;
                // The key for the stage is tried first, then the bare talk prefix as a gesture for
                // all stages. If both are empty the code goes on to the ordinary idle.
                hxStr name = spawnArgs.GetString(key.Text(), spawnArgs.GetString(passive.animTalkPrefix.Text(), ""));
                if (name.Length() > 0) {
                    DisableAnimChannel(ANIMCHANNEL_LEGS);
                    CycleChannelAnim(ANIMCHANNEL_TORSO, name.Text(), parms.blendFrames);
                    return SRESULT_STAGE(6);
                }
            }
            // A fidgetTime of 0 means no fidget is scheduled. The first pass only sets the time,
            // by default 20 * 1000 ms ahead; a later pass that finds it due starts the fidget.
            if (passive.animFidgetPrefix.Length() > 0) {
                if (passive.fidgetTime == 0) {
                    const int64_t due = static_cast<int64_t>(now) + static_cast<int64_t>(spawnArgs.GetInt("fidget_rate", "20")) * 1000;
                    passive.fidgetTime = static_cast<int32_t>(std::clamp<int64_t>(due, INT32_MIN, INT32_MAX));
                } else if (passive.fidgetTime <= now) {
                    PostChannelState(ANIMCHANNEL_TORSO, "Torso_PassiveFidget", 4);
                    // Posted behind the fidget so that the passive idle takes over again when the
                    // fidget ends.
                    PostChannelState(ANIMCHANNEL_TORSO, "Torso_PassiveIdle", 4);
                    return SRESULT_DONE;
                }
            }
            passive.idleAnim = spawnArgs.RandomPrefixValue(passive.animIdlePrefix.Text(), gameLocal.random, "");
            // Only an AI with several idles gets a time to change; 0 turns the change off, and
            // stage 3 tests for it.
            if (passive.fl.multipleIdles) {
                const int64_t change = static_cast<int64_t>(now) + SecondsKeyMs(spawnArgs, "idle_change_rate", "10");
                passive.idleAnimTime = static_cast<int32_t>(std::clamp<int64_t>(change, INT32_MIN, INT32_MAX));
            } else {
                passive.idleAnimTime = 0;
            }
            if (PlayIfPresent(*this, passive.idleAnim + "_start", parms.blendFrames)) return SRESULT_STAGE(1);
            PlayChannelAnim(ANIMCHANNEL_TORSO, passive.idleAnim.Text(), parms.blendFrames);
            return SRESULT_STAGE(3);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            // The idle is played once per round instead of cycled, so that stage 3 gets an end at
            // which it can look for a due change or fidget.
            PlayChannelAnim(ANIMCHANNEL_TORSO, passive.idleAnim.Text(), 0);
            return SRESULT_STAGE(3);
        case 3: {
            // Talk breaks into the idle at once, while a due idle change or fidget waits until the
            // current play has finished.
            if (talking) return SRESULT_STAGE(4);
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            const bool idleDue = passive.idleAnimTime != 0 && passive.idleAnimTime <= now;
            const bool fidgetDue = passive.fidgetTime != 0 && passive.fidgetTime <= now;
            return idleDue || fidgetDue ? SRESULT_STAGE(4) : SRESULT_STAGE(2);
        }
        case 4:
            // Leaving an idle goes through its "_end" anim when there is one. Both ways lead to
            // stage 0, which chooses afresh between talk, fidget and idle.
            if (PlayIfPresent(*this, passive.idleAnim + "_end", parms.blendFrames)) return SRESULT_STAGE(5);
            return SRESULT_STAGE(0);
        case 5:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(0) : SRESULT_WAIT;
        case 6:
            // The talk gesture cycles until the line's time is over.
            return passive.talkTime > now ? SRESULT_WAIT : SRESULT_STAGE(0);
    }
    return SRESULT_ERROR;
}

int hxAI::State_Torso_PassiveFidget(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            // Cleared even if no fidget is found below, so the next passive idle schedules a new
            // one instead of coming straight back here.
            passive.fidgetTime = 0;
            // The passive prefix sits inside the key: a prefix of "sit_" would look for keys
            // starting with "anim_sit_fidget". Only when that gives nothing are the general
            // "anim_fidget" keys tried.
            const hxStr prefixed = hxStr("anim_") + passive.prefix + "fidget";
            hxStr name = spawnArgs.RandomPrefixValue(prefixed.Text(), gameLocal.random, "");
            if (name.Length() == 0) name = spawnArgs.RandomPrefixValue("anim_fidget", gameLocal.random, "");
            // A result of 0 or less from PlayChannelAnim counts as not played, and the state ends
            // without waiting.
            if (name.Length() > 0 && HasChannelAnim(ANIMCHANNEL_TORSO, name.Text()) &&
                PlayChannelAnim(ANIMCHANNEL_TORSO, name.Text(), parms.blendFrames) > 0) {
                return SRESULT_STAGE(1);
            }
            return SRESULT_DONE;
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// ---- Legs and head ------------------------------------------------------------------------------------

int hxAI::State_Legs_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            move.fl.animMove = false;
            const char* name = IdleAnimName();
            if (!PlaysIdleNamed(*this, ANIMCHANNEL_LEGS, name)) SetBlendAndPlayIdle(ANIMCHANNEL_LEGS, name, parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            // Moving alone isn't enough to leave the idle: CanMoveNow() must agree and the legs'
            // GetAnimCount must be zero.
            if (animator.GetAnimCount(ANIMCHANNEL_LEGS, gameLocal.gameTime) || !move.fl.moving || !CanMoveNow()) {
                return SRESULT_WAIT;
            }
            PostChannelState(ANIMCHANNEL_LEGS, "Legs_Move", 2);
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int hxAI::State_Legs_Move(const hxStateParms& parms) {
    move.fl.animMove = true;
    move.fl.changingDirection = false;
    if (!move.fl.moving || !CanMoveNow()) {
        PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", parms.blendFrames);
        return SRESULT_DONE;
    }
    // Must be compared before direction_current is overwritten below. The direction state is
    // posted ahead of Legs_MoveThink, so it runs first and keeps the legs until the AI faces its
    // ideal yaw.
    if (move.direction_ideal != move.direction_current) PostChannelState(ANIMCHANNEL_LEGS, "Legs_ChangeDirection", parms.blendFrames);
    UpdateMoveMode();
    // Walking needs both the run flag clear and a "walk" anim; otherwise the legs run. The
    // direction is added to that name, so a walk to the left plays "walk_left", and forward adds
    // nothing.
    hxStr name = !move.fl.run && HasChannelAnim(ANIMCHANNEL_TORSO, "walk") ? "walk" : "run";
    switch (move.direction_ideal) {
        case MOVEDIR_LEFT: name.AppendText("_left"); break;
        case MOVEDIR_RIGHT: name.AppendText("_right"); break;
        case MOVEDIR_BACKWARD: name.AppendText("_backwards"); break;
        default: break;
    }
    // Remembers which mode the anim was chosen for. UpdateMoveMode() compares against this to tell
    // when the legs must choose again.
    move.fl.runAnim = move.fl.run;
    move.fl.running = move.fl.run;
    move.direction_current = move.direction_ideal;
    CycleChannelAnim(ANIMCHANNEL_LEGS, name.Text(), parms.blendFrames);
    PostChannelState(ANIMCHANNEL_LEGS, "Legs_MoveThink", parms.blendFrames);
    return SRESULT_DONE;
}

int hxAI::State_Legs_MoveThink(const hxStateParms& parms) {
    move.fl.animMove = true;
    move.fl.animMoveAlongPath = false;
    move.fl.changingDirection = false;
    if (!move.fl.moving || !CanMoveNow()) {
        PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", parms.blendFrames);
        return SRESULT_DONE;
    }
    // UpdateMoveMode() stands first so that the run flag is refreshed on each run, whatever the
    // direction test says. A change of either goes back to Legs_Move, which picks a new anim.
    if (UpdateMoveMode() || move.direction_ideal != move.direction_current) {
        PostChannelState(ANIMCHANNEL_LEGS, "Legs_Move", 4);
        return SRESULT_DONE;
    }
    return SRESULT_WAIT;
}

int hxAI::State_Legs_ChangeDirection(const hxStateParms&) {
    // Also gives up when the wanted direction changes again, leaving the next state to deal with
    // the new one.
    if (IsFacingIdealYaw() || move.direction_ideal != move.direction_current) return SRESULT_DONE;
    // The walk keeps its speed from the animation while its direction follows the path.
    move.fl.animMove = false;
    move.fl.animMoveAlongPath = true;
    move.fl.changingDirection = true;
    return SRESULT_WAIT;
}

int hxAI::State_Legs_Turn(const hxStateParms& parms) {
    // Serves left and right alike: the state starts no turn anim, it only waits for the one on the
    // legs to finish.
    if (!IsChannelAnimFinished(ANIMCHANNEL_LEGS, parms.blendFrames)) return SRESULT_WAIT;
    PostChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", parms.blendFrames);
    return SRESULT_DONE;
}

// Ends at once and leaves the head as it is.
int hxAI::State_Head_Idle(const hxStateParms&) { return SRESULT_DONE; }

// ---- Run or walk ----------------------------------------------------------------------------------------

bool hxAI::UpdateMoveMode() {
    // Returns true for run and false for walk. The rules are tried in order and the first that
    // applies decides, so moving one changes which wins.
    auto decide = [this]() -> bool {
        if (!move.fl.moving || !CanMoveNow()) return false;
        // Walks the last stretch. With walkRange 130, range 30 and 150 units to go, 150 - 30 = 120
        // is below 130, so the AI walks. It comes before the tether and force flags and therefore
        // beats them.
        if (move.walkRange != 0.0f && !ai_useWZMasterMove.BoolValue() && move.command != MOVE_TO_ENEMY &&
            move.walkRange > (physicsObj.OriginOf(0) - move.moveDest).Length() - move.range) {
            return false;
        }
        // A tether's orders outrank the move's own force flags, and its run order outranks its
        // walk order.
        if (IsTethered()) {
            const wzAITether* t = static_cast<const wzAITether*>(tether.GetEntity());
            if (t->HasFlag(TETHER_FORCE_RUN)) return true;
            if (t->HasFlag(TETHER_FORCE_WALK)) return false;
        }
        if (move.fl.forceRun) return true;
        if (move.fl.forceWalk) return false;
        // Without a walkRange the AI runs unless something above said otherwise; the tests below
        // are never reached.
        if (move.walkRange == 0.0f) return true;
        if (move.fl.obstacleInPath) return false;
        // An alert AI passing a feature it could use advances with care, unless its enemy was in
        // sight a moment ago.
        const bool seenLately = enemy.ent.GetEntity() != nullptr && combat.fl.seenEnemyDirectly &&
                                enemy.lastVisibleTime != 0 &&
                                static_cast<float>(gameLocal.gameTime - enemy.lastVisibleTime) <
                                    0.2f * static_cast<float>(combat.maxLostVisTime);
        // With a maxLostVisTime of 5000, an enemy seen less than 1000 ms ago lifts this caution
        // and the AI may run.
        if (!HoldsCover() && !aifl.action && combat.fl.aware && aasSensor != nullptr && aasSensor->NearFeature() != nullptr &&
            combat.tacticalCurrent != AITACTICAL_MELEE && combat.tacticalCurrent != AITACTICAL_HIDE && !seenLately) {
            return false;
        }
        // A sharp turn is walked: with walkTurn 60, a yaw delta of -75 gives a walk. An AI allowed
        // to move in other directions than it faces is exempt.
        if (!ai_useWZMasterMove.BoolValue() && move.walkTurn != 0.0f && !move.fl.allowDirectional &&
            std::fabs(IdealYawDelta()) > move.walkTurn) {
            return false;
        }
        return true;
    };
    move.fl.run = decide();
    // Compares with the anim being played, not with the last decision, so it keeps returning true
    // until Legs_Move has taken up the new mode.
    return move.fl.run != move.fl.runAnim;
}
