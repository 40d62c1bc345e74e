// hxMover_Binary: the move team chain, the four-state machine with reversal and timed return,
// GUI "movestate", signals, portal, snapshot and save record.
#include "matchmod/mover/MoverBinary.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

namespace {

// Signals raised on entering each state, by state number.
constexpr int STATE_SIGNALS[4] = {6, 7, 8, 9};
constexpr int PORTAL_OPEN = 0;
constexpr int PORTAL_CLOSED = 7;
const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);
const hxAngles ZERO_ANG(0.0f, 0.0f, 0.0f);

// Seconds are first rounded to the nearest whole millisecond, so 0.25 becomes 250, and the result
// is then rounded up to frame time. A stored duration can therefore be a little longer than the
// one asked for.
int SecondsToFrameMs(float seconds) { return hxPhysics::RoundUpToFrameTime(int(std::lrintf(seconds * 1000.0f))); }

// Every key with the prefix names an entity that is sent "activate" with no delay.
void ActivateNamedBy(const hxDict& args, const char* prefix, hxEntity* activator) {
    // The previous pair is handed back to MatchPrefix to go on from, so several keys that share
    // the prefix are all served. A name that finds no entity is passed over without a message.
    for (const hxKeyValue* kv = args.MatchPrefix(prefix); kv != nullptr; kv = args.MatchPrefix(prefix, kv)) {
        if (hxEntity* ent = gameLocal.FindEntity(kv->Value().Text())) ent->PostEventAfterMs(&EV_Activate, 0, activator);
    }
}

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxMover_Binary)
HX_EVENT(EV_FindGuiTargets, hxMover_Binary::Event_FindGuiTargets)
HX_EVENT(EV_Script_setcallback, hxMover_Binary::Event_SetCallback)
HX_EVENT(EV_Returntopos1, hxMover_Binary::Event_ReturnToPos1)
HX_EVENT(EV_Activate, hxMover_Binary::Event_Use)
HX_EVENT(EV_Reachedpos, hxMover_Binary::Event_Reached_BinaryMover)
HX_EVENT(EV_Matchteam, hxMover_Binary::Event_MatchTeam)
HX_EVENT(EV_Enable, hxMover_Binary::Event_Enable)
HX_EVENT(EV_Disable, hxMover_Binary::Event_Disable)
HX_EVENT(EV_OpenPortal, hxMover_Binary::Event_OpenPortal)
HX_EVENT(EV_ClosePortal, hxMover_Binary::Event_ClosePortal)
HX_EVENT(EV_Initguitargets, hxMover_Binary::Event_InitGuiTargets)
HX_END_CLASS

hxMover_Binary::hxMover_Binary() {
    // A mover starts as a team of one that leads itself. The test moveLeader == this is how the
    // rest of the class recognises a leader, and Leader() stops on the same condition.
    moveLeader = this;
    activatedBy = hxEntityHandle(this);
    SetFlag(EF_NETWORK_SYNC, true);
}

hxMover_Binary::~hxMover_Binary() {
    // Leave the move team before anything goes.
    if (moveLeader == this) {
        // When the leader goes, the next member is promoted and the whole chain is pointed at it.
        // With A, B, C linked in that order, deleting A leaves B leading itself and C following B.
        for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) m->moveLeader = nextInTeam;
    } else if (moveLeader != nullptr) {
        // A follower is cut out by finding the member that links to it: in A, B, C, deleting B
        // makes A link straight to C. The others keep the same leader, so their moveLeader needs
        // no change.
        for (hxMover_Binary* m = moveLeader; m != nullptr; m = m->nextInTeam) {
            if (m->nextInTeam == this) {
                m->nextInTeam = nextInTeam;
                break;
            }
        }
    }
    moveLeader = nullptr;
    nextInTeam = nullptr;
    // physicsObj is a member and is destroyed before the base class destructor runs, so the entity
    // has to let go of it while it still exists.
    InstallPhysics(nullptr);
    guiTargets.Clear();
    buddyNames.Clear();
}

hxMover_Binary* hxMover_Binary::Leader() {
    // Climbs from member to leader. A null moveLeader ends the climb too, so a mover without a
    // leader gets itself back and callers need no null check.
    hxMover_Binary* leader = this;
    // A chain is at most as long as the entity table: a broken one cannot loop forever.
    for (int guard = 0; leader->moveLeader != nullptr && leader->moveLeader != leader && guard < MAX_GENTITIES; guard++) {
        leader = leader->moveLeader;
    }
    return leader;
}

void hxMover_Binary::Spawn() {
    waitingThread = 0;
    isEnabled = true;
    areaPortal = 0;
    nextInTeam = nullptr;
    moveLeader = this;
    wait = spawnArgs.GetFloat("wait", "0");
    updateStatus = spawnArgs.GetInt("updateStatus", "0");
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("buddy"); kv != nullptr; kv = spawnArgs.MatchPrefix("buddy", kv)) {
        buddyNames.Append(kv->Value());
    }

    team = spawnArgs.GetString("team", "");
    if (team.Length() > 0) {
        // The first mover in the list whose team name matches, ignoring case, becomes the leader.
        // If that is this mover itself, it stays its own leader and JoinTeam is not called.
        for (hxEntity* ent = gameLocal.spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
            if (ent->IsType(hxMover_Binary::Type) &&
                static_cast<hxMover_Binary*>(ent)->team.CompareNoCase(team.Text()) == 0) {
                moveLeader = static_cast<hxMover_Binary*>(ent);
                break;
            }
        }
        if (moveLeader != this) JoinTeam(moveLeader);
    }

    physicsObj.SetOwnerEntity(this);
    // The clip model and the starting pose come from the physics the entity already has, so these
    // reads must come before InstallPhysics puts physicsObj in its place. The clip model is
    // copied, which leaves the old physics with its own.
    const hxClipModel* spawned = physics->ClipModelAt(0);
    physicsObj.SetClipModel(spawned != nullptr ? new hxClipModel(*spawned) : nullptr, 1.0f, 0, true);
    physicsObj.PlaceOrigin(physics->OriginOf(0), -1);
    physicsObj.PlaceAxis(physics->AxisOf(0), -1);
    physicsObj.AssignClipMask(CONTENTS_SOLID, -1);
    if (!spawnArgs.GetBool("solid", "1")) physicsObj.AssignContents(0, -1);
    if (!spawnArgs.GetBool("nopush", "0")) physicsObj.AssignPusher(0);
    // Both extrapolations start as fixed poses without a duration, so the mover holds its spawn
    // pose until InitTime or InitSpeed supplies real rest positions.
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, 0, 0, physics->OriginOf(0), ZERO_VEC, ZERO_VEC);
    physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, 0, 0, physics->AxisOf(0).ToAngles(), ZERO_ANG, ZERO_ANG);
    InstallPhysics(&physicsObj);

    if (moveLeader != this) {
        // A new member goes in directly behind the leader, not at the end. If B and then C join A,
        // the chain reads A, C, B.
        nextInTeam = moveLeader->nextInTeam;
        moveLeader->nextInTeam = this;
    }
    // Inverted bounds are the empty start for AddBounds: the first box added replaces both
    // corners. The walk comes after this mover is linked and its physics installed, so its own box
    // counts, and the leader's sound origin moves to the centre of the team as it stands so far.
    hxBounds soundBounds(hxVec3(1e30f, 1e30f, 1e30f), hxVec3(-1e30f, -1e30f, -1e30f));
    for (hxMover_Binary* m = moveLeader; m != nullptr; m = m->nextInTeam) soundBounds.AddBounds(m->physics->WorldBoundsOf(-1));
    moveLeader->refSound.origin = soundBounds.GetCenter();

    if (spawnArgs.MatchPrefix("guiTarget") != nullptr) {
        // During map startup the named targets may not have spawned yet, so the search is put off
        // with an event. Later on it can run at once.
        if (gameLocal.GameState() == GAMESTATE_STARTUP) {
            PostEventAfterMs(&EV_FindGuiTargets, 0);
        } else {
            Event_FindGuiTargets();
        }
    }
}

void hxMover_Binary::Event_FindGuiTargets() { gameLocal.GetTargets(spawnArgs, guiTargets, "guiTarget"); }

// ---- Binding ---------------------------------------------------------------------------------

void hxMover_Binary::OnAttaching(hxEntity*) {
    // Works as a pair with OnAttached: the rest positions go out to world space before the
    // attachment and into the master's space after it. Converting only one of the two positions,
    // or in only one of the two steps, would leave the mover travelling between points of
    // different frames.
    firstPosition = MasterPointToWorld(firstPosition);
    secondPosition = MasterPointToWorld(secondPosition);
}

void hxMover_Binary::OnAttached(hxEntity*) {
    firstPosition = WorldToMasterLocal(firstPosition);
    secondPosition = WorldToMasterLocal(secondPosition);
}

void hxMover_Binary::BindTeamTo(hxEntity* master) {
    // The walk only goes forward from this member, so it has to start at the leader to bind the
    // whole team.
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) m->AttachTo(master, true);
}

// ---- Set-up ----------------------------------------------------------------------------------

void hxMover_Binary::InitTime(const hxVec3& first, const hxVec3& second, float time, float accelTime,
                              float decelTime) {
    // Puts the mover at rest at the first position by setting the fields directly. EnterState is
    // not used, so no signal is raised and stateChangeTime keeps its value.
    firstPosition = first;
    secondPosition = second;
    accelDuration = SecondsToFrameMs(accelTime);
    decelDuration = SecondsToFrameMs(decelTime);
    moveDuration = SecondsToFrameMs(time);
    // The duration is kept at 1 ms or more, because EnterState divides by it and the reversals in
    // MoveToSecond and MoveToFirst compare the remaining time with it.
    if (moveDuration < 1) moveDuration = 1;
    moverState = BINARY_AT_FIRST;
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, 0, 0, firstPosition, ZERO_VEC, ZERO_VEC);
    physicsObj.AssignLinearInterpolation(0, 0, 0, 0, ZERO_VEC, ZERO_VEC);
    PlaceAt(firstPosition);
    // Posted and not called, so that a target search posted earlier by Spawn can fill guiTargets
    // first.
    PostEventAfterMs(&EV_Initguitargets, 0);
}

void hxMover_Binary::InitSpeed(const hxVec3& first, const hxVec3& second, float speed, float accelTime,
                               float decelTime) {
    // InitTime does the whole set-up with a move time of zero, and the duration is then replaced
    // by distance over speed. The order matters, since InitTime would overwrite a duration worked
    // out before it.
    InitTime(first, second, 0.0f, accelTime, decelTime);
    // A speed of zero would divide by zero in the next step and becomes 100 units a second. A
    // negative speed counts by its size. For example, 256 units at speed 100 take 2560 ms before
    // the rounding to frame time.
    if (speed == 0.0f) speed = 100.0f;
    const double ms = double((second - first).Length()) * 1000.0 / std::fabs(double(speed));
    // The cap is applied while the value is still a double, because converting one that is too
    // large for an int is undefined. Stopping at 1 << 30 also leaves room for the rounding up that
    // follows.
    const int truncated = ms >= double(1 << 30) ? (1 << 30) : int(ms);
    moveDuration = hxPhysics::RoundUpToFrameTime(truncated);
    if (moveDuration < 1) moveDuration = 1;
}

hxVec3 hxMover_Binary::MoveDirFromAngle(float angle) {
    // The values -1 and -2 are codes for straight up and straight down, and other values are a yaw
    // in degrees. A heading of exactly -1 degree therefore has to be written as 359.
    if (angle == -1.0f) return hxVec3(0.0f, 0.0f, 1.0f);
    if (angle == -2.0f) return hxVec3(0.0f, 0.0f, -1.0f);
    return hxAngles(0.0f, angle, 0.0f).ToForward();
}

// ---- GUIs, buddies, blocking -----------------------------------------------------------------

void hxMover_Binary::SetGuiState(const char* key, const char* value) {
    for (int i = 0; i < guiTargets.Num(); i++) {
        // A handle can outlive its entity, so it is resolved again on each call and an empty
        // result is skipped, as are empty GUI slots.
        hxEntity* target = guiTargets[i].GetEntity();
        if (target == nullptr) continue;
        for (hxUserInterface* gui : target->renderEntity.guis) {
            if (gui == nullptr) continue;
            gui->SetStateText(key, value);
            gui->SetActive(gameLocal.gameTime, true);
        }
        target->RefreshVisualsAndSound();
    }
}

void hxMover_Binary::SetTeamGuiState(const char* text) {
    // The values used for "movestate" are "1" at the first position, "2" at the second, "3" on the
    // way to the second and "4" on the way to the first. The walk covers this member and those
    // after it, so callers start at the leader to reach the whole team.
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) m->SetGuiState("movestate", text);
}

void hxMover_Binary::Event_InitGuiTargets() { SetGuiState("movestate", "1"); }

void hxMover_Binary::UpdateBuddies(int value) {
    // Buddies are looked up by name on each call, so one that no longer exists is simply passed
    // over. The mover's own shader parameter 7 gets the same value as theirs.
    for (int i = 0; i < buddyNames.Num(); i++) {
        if (hxEntity* buddy = gameLocal.FindEntity(buddyNames[i].Text())) {
            buddy->AssignShaderParm(7, float(value));
            buddy->RefreshVisualsAndSound();
        }
    }
    AssignShaderParm(7, float(value));
    RefreshVisualsAndSound();
}

void hxMover_Binary::SetTeamBlocked(bool flag) {
    hxMover_Binary* leader = Leader();
    // The flag goes to each member, and on blocking the member's own "triggerBlocked" keys fire
    // with the leader's activator as the cause. Clearing the flag fires nothing.
    for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) {
        m->isBlocked = flag;
        if (flag) ActivateNamedBy(m->spawnArgs, "triggerBlocked", leader->ActivatorEntity());
    }
}

// ---- The state machine -----------------------------------------------------------------------

void hxMover_Binary::EnterState(int state, int time) {
    // Changes this member alone; SetTeamState carries the change along the chain. The time passed
    // in is the start of the motion and may lie in the past, which is how a reversal picks up
    // partway along the path.
    moverState = state;
    // The thread number is forgotten here, so Event_Reached_BinaryMover has to notify the waiting
    // thread before it calls this method.
    waitingThread = 0;
    // Only the leader sounds, so a team of several parts is heard once.
    if (moveLeader == this) {
        if (state == BINARY_TO_SECOND) StartSoundByKey("snd_open", 0, 0, false, nullptr);
        if (state == BINARY_TO_FIRST) StartSoundByKey("snd_close", 0, 0, false, nullptr);
    }
    stateChangeTime = time;
    // The range check guards the signal table. A state outside 0 to 3 is stored but raises no
    // signal and leaves the physics as it was.
    if (state >= 0 && state < 4) RaiseSignal(STATE_SIGNALS[state]);
    switch (state) {
        case BINARY_AT_FIRST:
            physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, time, 0, firstPosition, ZERO_VEC, ZERO_VEC);
            break;
        case BINARY_AT_SECOND:
            physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, time, 0, secondPosition, ZERO_VEC, ZERO_VEC);
            break;
        case BINARY_TO_SECOND:
        case BINARY_TO_FIRST: {
            const bool toSecond = state == BINARY_TO_SECOND;
            const hxVec3& from = toSecond ? firstPosition : secondPosition;
            const hxVec3& to = toSecond ? secondPosition : firstPosition;
            // Velocity is in units per second while the duration is in milliseconds: 128 units in
            // 2000 ms give 128 * 1000 / 2000 = 64.
            const hxVec3 velocity = (to - from) * (1000.0f / float(moveDuration > 0 ? moveDuration : 1));
            physicsObj.AssignLinearExtrapolation(EXTRAP_LINEAR, time, moveDuration, from, velocity, ZERO_VEC);
            // With either ramp time set, an eased move over the same start time and duration is
            // set up as well. Otherwise a zero-length one is written, so that the ramps of an
            // earlier move are not left behind.
            if (accelDuration != 0 || decelDuration != 0) {
                physicsObj.AssignLinearInterpolation(time, accelDuration, decelDuration, moveDuration, from, to);
            } else {
                physicsObj.AssignLinearInterpolation(0, 0, 0, 0, firstPosition, secondPosition);
            }
            break;
        }
        default:
            break;
    }
}

void hxMover_Binary::SetTeamState(int state, int time) {
    // UseMover sets openPending on the leader only, so clearing it on the member where the walk
    // starts is enough when that member is the leader.
    openPending = false;
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) m->EnterState(state, time);
}

void hxMover_Binary::MoveToSecond() {
    hxMover_Binary* leader = Leader();
    leader->SetTeamGuiState("3");
    if (leader->moverState == BINARY_AT_FIRST) {
        leader->SetTeamState(BINARY_TO_SECOND, gameLocal.gameTime);
        leader->ProcessEvent(&EV_OpenPortal);
    } else if (leader->moverState == BINARY_TO_FIRST) {
        const int last = leader->physicsObj.LastSimTime();
        int remaining = leader->physicsObj.LinearMoveEndTime() - last;
        if (remaining < 0) remaining = 0;
        // Backdating the start makes the new move begin where the mover stands. If a 1000 ms move
        // to the first position began at 5000 and is reversed at 5300, 700 ms remain, so the start
        // becomes 4600. The new move is then 700 ms old, and 7/10 of the way from the first
        // position is just where the mover is.
        leader->SetTeamState(BINARY_TO_SECOND, last - remaining);
        // With the full duration still remaining, the reversal came as the move was starting. The
        // new move is then already over, so the arrival is handled at once.
        if (remaining >= leader->moveDuration) leader->Event_Reached_BinaryMover();
    }
}

void hxMover_Binary::MoveToFirst() {
    hxMover_Binary* leader = Leader();
    leader->SetTeamGuiState("4");
    if (leader->moverState == BINARY_AT_SECOND) {
        // Pending timed returns are dropped on each member first, so that none of them restarts
        // the move after the return begun here. A "toggle" mover is not started from this branch;
        // UseMover posts its return.
        for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) m->CancelEvents(&EV_Returntopos1);
        if (!leader->spawnArgs.GetBool("toggle", "0")) leader->ProcessEvent(&EV_Returntopos1);
    } else if (leader->moverState == BINARY_TO_SECOND) {
        const int last = leader->physicsObj.LastSimTime();
        int remaining = leader->physicsObj.LinearMoveEndTime() - last;
        if (remaining < 0) remaining = 0;
        // The mirror of the reversal in MoveToSecond: with 400 of 1000 ms left on the way to the
        // second position, the start goes back by 400 ms and the mover sets off 4/10 of the way
        // from the second position.
        leader->SetTeamState(BINARY_TO_FIRST, last - remaining);
        if (remaining >= leader->moveDuration) leader->Event_Reached_BinaryMover();
    }
}

void hxMover_Binary::UseMover(hxEntity* activator) {
    hxMover_Binary* leader = Leader();
    // The leader's flag decides for the team, whichever member was used. A refused use also leaves
    // the earlier activator in place.
    if (!leader->isEnabled) return;
    leader->activatedBy = hxEntityHandle(activator);
    switch (leader->moverState) {
        case BINARY_AT_FIRST: {
            // Further uses during the "openWait" delay are ignored, or each one would post another
            // start.
            if (leader->openPending) return;
            const int delay = int(std::lrintf(leader->spawnArgs.GetFloat("openWait", "0") * 1000.0f));
            leader->openPending = true;
            // The event carries its own due time as the start of the move: with "openWait" 0.5 at
            // time 3000, the team starts at 3500. The GUI state, the portal and the
            // "triggerOnOpen" entities do not wait for that and act at once.
            leader->PostEventAfterMs(&EV_Matchteam, delay, int(BINARY_TO_SECOND), gameLocal.gameTime + delay);
            leader->SetTeamGuiState("3");
            leader->ProcessEvent(&EV_OpenPortal);
            ActivateNamedBy(leader->spawnArgs, "triggerOnOpen", leader->ActivatorEntity());
            break;
        }
        case BINARY_AT_SECOND: {
            // A wait of -1 means the mover stays at the second position, even when it is used
            // again.
            if (leader->wait == -1.0f) return;
            leader->SetTeamGuiState("4");
            const bool toggle = leader->spawnArgs.GetBool("toggle", "0");
            for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) {
                // Cancelling before posting restarts the countdown, so using an open mover holds
                // it open for another full wait. With "toggle" the delay is zero and the same use
                // sends it back.
                m->CancelEvents(&EV_Returntopos1);
                m->PostEventAfterSec(&EV_Returntopos1, toggle ? 0.0f : leader->wait);
            }
            break;
        }
        case BINARY_TO_FIRST:
            MoveToSecond();
            break;
        case BINARY_TO_SECOND:
            MoveToFirst();
            break;
        default:
            break;
    }
}

void hxMover_Binary::Event_Reached_BinaryMover() {
    hxMover_Binary* leader = Leader();
    if (moverState == BINARY_TO_SECOND) {
        // The thread must be told before its number is cleared, and both must come before
        // EnterState, which clears the number as well.
        hxThread::ObjectMoveDone(waitingThread, this);
        waitingThread = 0;
        if (moveLeader == this) StartSoundByKey("snd_opened", 0, 0, false, nullptr);
        EnterState(BINARY_AT_SECOND, gameLocal.gameTime);
        SetTeamGuiState("2");
        // The timed return is armed on arrival and by the member's own wait. A negative wait or
        // "toggle" leaves the mover at the second position until something else moves it.
        if (isEnabled && wait >= 0.0f && !spawnArgs.GetBool("toggle", "0")) {
            PostEventAfterSec(&EV_Returntopos1, wait);
        }
        FireTargets(leader->ActivatorEntity());
        // One member's arrival clears the blocked flag of the whole team.
        for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) m->isBlocked = false;
    } else if (moverState == BINARY_TO_FIRST) {
        hxThread::ObjectMoveDone(waitingThread, this);
        waitingThread = 0;
        EnterState(BINARY_AT_FIRST, gameLocal.gameTime);
        SetTeamGuiState("1");
        if (moveLeader == this) {
            StartSoundByKey("snd_closed", 0, 0, false, nullptr);
            ProcessEvent(&EV_ClosePortal);
        }
        // A "continuous" mover activates itself after the wait, which sends it off again from the
        // first position with itself as activator.
        if (isEnabled && wait >= 0.0f && spawnArgs.GetBool("continuous", "0")) {
            PostEventAfterSec(&EV_Activate, wait, static_cast<hxEntity*>(this));
        }
        for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) m->isBlocked = false;
    } else {
        // An arrival only makes sense during a move, so a call in a rest state is an error.
        gameLocal.Error("Event_Reached_BinaryMover: bad moverState");
    }
}

// ---- Events ----------------------------------------------------------------------------------

void hxMover_Binary::Event_SetCallback() {
    // A thread is remembered only while a move is under way, since at rest no arrival would follow
    // to wake it. The returned 1 or 0 tells the script which case applies.
    if (moverState == BINARY_TO_SECOND || moverState == BINARY_TO_FIRST) {
        waitingThread = hxThread::CurrentThreadNum();
        hxThread::ReturnInt(1);
    } else {
        hxThread::ReturnInt(0);
    }
}

// Starts from this member, not from the leader. The return is posted to several members, and each
// event then covers its own member and those after it.
void hxMover_Binary::Event_ReturnToPos1() { SetTeamState(BINARY_TO_FIRST, gameLocal.gameTime); }

// "enable" makes the team answer activation again (it is the opposite of "disable").
void hxMover_Binary::Event_Enable() {
    // UseMover reads the leader's flag, while the timed return and the continuous restart read the
    // member's own, so the whole chain is kept alike.
    for (hxMover_Binary* m = Leader(); m != nullptr; m = m->nextInTeam) m->isEnabled = true;
}

void hxMover_Binary::Event_Disable() {
    for (hxMover_Binary* m = Leader(); m != nullptr; m = m->nextInTeam) m->isEnabled = false;
}

void hxMover_Binary::Event_OpenPortal() {
    for (hxMover_Binary* m = Leader(); m != nullptr; m = m->nextInTeam) {
        if (m->areaPortal != 0) gameLocal.SetPortalState(m->areaPortal, PORTAL_OPEN);
    }
}

void hxMover_Binary::Event_ClosePortal() {
    for (hxMover_Binary* m = Leader(); m != nullptr; m = m->nextInTeam) {
        // A concealed member leaves its portal as it is, as does one whose areaPortal is 0, the
        // value for no portal.
        if (!m->IsConcealed() && m->areaPortal != 0) gameLocal.SetPortalState(m->areaPortal, PORTAL_CLOSED);
    }
}

// ---- Snapshots -------------------------------------------------------------------------------

void hxMover_Binary::PackSnapshot(hxDeltaBitMsg& msg) const {
    // UnpackSnapshot must read the same fields in the same order and widths. Three bits hold 0 to
    // 7, which covers the four states.
    physicsObj.PackSnapshot(msg);
    msg.WriteBits(moverState, 3);
    PackBindState(msg);
}

void hxMover_Binary::UnpackSnapshot(hxDeltaBitMsg& msg) {
    const int oldState = moverState;
    physicsObj.UnpackSnapshot(msg);
    // The state is stored directly and not through EnterState, so no signals are raised here. The
    // motion itself comes from the physics part of the message.
    moverState = msg.ReadBits(3);
    UnpackBindState(msg);
    if (!msg.HasChanged()) return;
    // The old state was taken before the read so that an open or close sound starts once per
    // change and not with each message.
    if (moverState != oldState && moveLeader == this) {
        if (moverState == BINARY_TO_SECOND) StartSoundByKey("snd_open", 0, 0, false, nullptr);
        if (moverState == BINARY_TO_FIRST) StartSoundByKey("snd_close", 0, 0, false, nullptr);
    }
    RefreshVisualsAndSound();
}

// ---- Save games ------------------------------------------------------------------------------

void hxMover_Binary::Save(hxSaveGame* savefile) const {
    // The order, the types and the conditions here must match Restore exactly, because the values
    // carry no names in the record.
    savefile->WriteVec3(firstPosition);
    savefile->WriteVec3(secondPosition);
    savefile->WriteInt(moverState);
    // Object indices, never pointers.
    savefile->WriteObject(moveLeader);
    savefile->WriteObject(nextInTeam);
    for (int32_t word : reservedSounds) savefile->WriteInt(word);
    savefile->WriteFloat(wait);
    savefile->WriteFloat(damage);
    savefile->WriteInt(moveDuration);
    savefile->WriteInt(accelDuration);
    savefile->WriteInt(decelDuration);
    savefile->WriteInt(activatedBy.GetSpawnId());
    savefile->WriteInt(stateChangeTime);
    savefile->WriteString(team.Text());
    savefile->WriteBool(isEnabled);
    savefile->WriteBool(openPending);
    savefile->WriteInt(waitingThread);
    savefile->WriteInt(updateStatus);
    savefile->WriteInt(buddyNames.Num());
    for (int i = 0; i < buddyNames.Num(); i++) savefile->WriteString(buddyNames[i].Text());
    savefile->WriteStaticObject(physicsObj);
    savefile->WriteInt(areaPortal);
    // The portal state is written only when there is a portal. Restore makes the same test on the
    // areaPortal it has just read; if the two tests differed, the values after it would be read
    // from the wrong place.
    if (areaPortal != 0) {
        savefile->WriteInt(gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->GetPortalState(areaPortal) : 0);
    }
    savefile->WriteBool(isBlocked);
    savefile->WriteInt(guiTargets.Num());
    for (int i = 0; i < guiTargets.Num(); i++) savefile->WriteInt(guiTargets[i].GetSpawnId());
}

void hxMover_Binary::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(firstPosition);
    savefile->ReadVec3(secondPosition);
    savefile->ReadInt(moverState);
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    // The type is checked before the cast. An absent or foreign object makes the mover its own
    // leader, which keeps Leader() working, while the next link below falls back to the end of the
    // chain.
    moveLeader = object != nullptr && object->IsType(hxMover_Binary::Type) ? static_cast<hxMover_Binary*>(object)
                                                                             : this;
    object = nullptr;
    savefile->ReadObject(object);
    nextInTeam = object != nullptr && object->IsType(hxMover_Binary::Type) ? static_cast<hxMover_Binary*>(object)
                                                                             : nullptr;
    for (int32_t& word : reservedSounds) savefile->ReadInt(word);
    savefile->ReadFloat(wait);
    savefile->ReadFloat(damage);
    savefile->ReadInt(moveDuration);
    savefile->ReadInt(accelDuration);
    savefile->ReadInt(decelDuration);
    int32_t id = 0;
    savefile->ReadInt(id);
    activatedBy.SetSpawnId(id);
    savefile->ReadInt(stateChangeTime);
    savefile->ReadString(team);
    savefile->ReadBool(isEnabled);
    savefile->ReadBool(openPending);
    savefile->ReadInt(waitingThread);
    savefile->ReadInt(updateStatus);
    // A string is at least its length word.
    const int names = savefile->ReadCount("buddyNames", 4);
    // After a failed read the count cannot be relied on, so nothing further is read.
    if (savefile->Failed()) return;
    for (int i = 0; i < names; i++) {
        hxStr name;
        savefile->ReadString(name);
        buddyNames.Append(name);
    }
    savefile->ReadStaticObject(physicsObj);
    // The base class pointer has to be aimed at the member again, since the saved record holds the
    // state of physicsObj and not its address.
    StorePhysicsPointer(&physicsObj);
    savefile->ReadInt(areaPortal);
    if (areaPortal != 0) {
        int portalState = 0;
        savefile->ReadInt(portalState);
        // The saved portal state is applied again to the render world, so a portal that was open
        // when the game was saved does not depend on the next move to open it.
        gameLocal.SetPortalState(areaPortal, portalState);
    }
    savefile->ReadBool(isBlocked);
    const int count = savefile->ReadCount("guiTargets", 4);
    if (savefile->Failed()) return;
    // The list is sized first and then filled by index. The entries are spawn ids, resolved only
    // when SetGuiState asks for the entity.
    guiTargets.SetNum(count);
    for (int i = 0; i < count; i++) {
        int32_t handle = 0;
        savefile->ReadInt(handle);
        guiTargets[i].SetSpawnId(handle);
    }
}
