// Thinking: the think flags and the active list, the per-frame think, the physics step that
// moves a whole bind team from its master and undoes it when a member is blocked, and dormancy.
#include "matchmod/entity/Entity.h"

#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Physics_Actor.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/physics/PushSolver.h"

namespace {

// The physics kinds for which switching physics on asks for gameLocal.sortPushers. Null physics
// counts as none of them.
bool MovesOthers(const hxPhysics* physics) {
    return physics != nullptr &&
           (physics->IsType(hxPhysics_Parametric::Type) || physics->IsType(hxPhysics_Actor::Type) ||
            physics->IsType(wzPhysics_Spline::Type));
}

}  // namespace

// =============================================================================================
// The think flags
// =============================================================================================

void hxEntity::EnableThinking(uint32_t flags) {
    // The flag is set on a bound member too, besides the call to its master: DisableThinking on
    // the master looks for exactly that flag along the chain before it lets the team's physics
    // stop.
    if ((flags & TH_PHYSICS) != 0) {
        if (teamMaster != nullptr && teamMaster != this) {
            // The master runs the team's physics.
            teamMaster->EnableThinking(TH_PHYSICS);
        } else if ((thinkFlags & TH_PHYSICS) == 0 && MovesOthers(physics)) {
            // Asked for only when the physics goes from off to on, so repeated calls on a mover
            // that already runs do not ask again.
            gameLocal.sortPushers = true;
        }
    }
    // The old value tells a fresh start from a return: an entity still on the active list with no
    // flags was counted for removal by DisableThinking, and that count has to be taken back.
    const uint32_t old = thinkFlags;
    thinkFlags |= flags;
    if (thinkFlags == 0) return;
    if (!IsActive()) {
        activeNode.AddToEnd(gameLocal.activeEntities);
    } else if (old == 0) {
        // It was to leave the list at the end of this frame.
        gameLocal.numEntitiesToDeactivate--;
    }
}

// Clears flags without unlinking the entity: when the last flag goes, it is only counted in
// numEntitiesToDeactivate and stays on the active list for now.
void hxEntity::DisableThinking(uint32_t flags) {
    if ((flags & TH_PHYSICS) != 0 && teamMaster == this) {
        // A master keeps its physics flag while any member still wants physics or hangs on one of
        // its joints, since no member steps on its own. The other flags in the call are still
        // cleared.
        for (const hxEntity* member = teamChain; member != nullptr; member = member->teamChain) {
            if ((member->thinkFlags & TH_PHYSICS) != 0 || (member->AttachMaster() == this && member->bindJoint != -1)) {
                flags &= ~TH_PHYSICS;
                break;
            }
        }
    }
    // The guard keeps the count right: a second call on an entity with no flags left must not
    // count it twice.
    if (thinkFlags != 0) {
        thinkFlags &= ~flags;
        if (thinkFlags == 0 && IsActive()) gameLocal.numEntitiesToDeactivate++;
    }
    // The last member to stop may have been all that kept a resting master running. The master's
    // own call walks the chain again, so it goes on if another member still needs it.
    if ((flags & TH_PHYSICS) != 0 && teamMaster != nullptr && teamMaster != this && teamMaster->PhysicsResting()) {
        teamMaster->DisableThinking(TH_PHYSICS);
    }
}

// =============================================================================================
// The think
// =============================================================================================

void hxEntity::FrameUpdate() {
    RunPhysicsStep();
    SubmitVisuals();
}

void hxEntity::PredictOnClient() {
    RunPhysicsStep();
    SubmitVisuals();
}

// Steps the whole team from its master. True means the step went through, even if nothing moved;
// false means it was blocked, or that this entity had no step of its own to run.
bool hxEntity::RunPhysicsStep() {
    if ((thinkFlags & TH_PHYSICS) == 0) {
        if (DriveJointControllers()) EnableThinking(TH_ANIMATE);
        physics->DrawDebug();
        return false;
    }
    if (teamMaster != nullptr && teamMaster != this) return false;

    const int start = gameLocal.previousTime;
    const int end = gameLocal.gameTime;
    // The push solver's saved positions must belong to this step alone, since they are what a
    // blocked step puts back.
    gameLocal.push.ClearSavedPositions();

    for (hxEntity* part = this; part != nullptr; part = part->teamChain) {
        if (part->physics == nullptr) continue;
        // Members are taken out of clipping before any of them moves, so that the parts of one
        // team do not block each other. The stashed state is what a blocked step returns to.
        if (!part->HasFlag(EF_SOLID_FOR_TEAM)) part->physics->ClipOff();
        part->physics->StashState();
    }

    bool moved = false;
    hxEntity* blockedPart = nullptr;
    hxEntity* blocker = nullptr;
    for (hxEntity* part = this; part != nullptr; part = part->teamChain) {
        if (part->physics == nullptr) continue;
        // Time left pending is added to the frame's: from 1000 to 1016 with 32 pending, the part
        // simulates 48 ms, still ending at 1016.
        moved = part->physics->Simulate(end + part->pendingPhysicsTime - start, end);
        part->pendingPhysicsTime = 0;
        blocker = part->physics->BlockerEntity();
        if (blocker != nullptr) {
            blockedPart = part;
            break;
        }
        if (moved || part->HasFlag(EF_FORCE_VISUAL_UPDATE)) {
            part->SyncFromPhysics(false);
        }
        if (part->DriveJointControllers()) part->EnableThinking(TH_ANIMATE);
    }

    // Covers the whole chain, also after a block, because clipping was switched off for members
    // that never got to move.
    for (hxEntity* part = this; part != nullptr; part = part->teamChain) {
        if (part->physics != nullptr && !part->HasFlag(EF_SOLID_FOR_TEAM)) part->physics->ClipOn();
    }
    if (ai_useWZMasterMove.IntegerValue() != 0 && moved && HasFlag(EF_IS_AI_OBSTACLE)) hxAI::TrackMovedEntity(this);

    if (blockedPart == nullptr) {
        for (int i = 0; i < gameLocal.push.SavedCount(); i++) {
            if (hxEntity* pushed = gameLocal.push.SavedEntityAt(i)) pushed->physics->NotePushed(end - start);
        }
        if (gameLocal.isClient) return true;
        // A reaction may remove members: the team is taken by handle before any runs. Most
        // teams are one entity or a few; only a large one needs the heap.
        constexpr int SMALL_TEAM = 8;
        hxEntityHandle smallTeam[SMALL_TEAM];
        hxList<hxEntityHandle> largeTeam;
        int members = 0;
        for (hxEntity* part = this; part != nullptr; part = part->teamChain) {
            if (members < SMALL_TEAM) {
                smallTeam[members] = hxEntityHandle(part);
            } else {
                largeTeam.Append(hxEntityHandle(part));
            }
            members++;
        }
        for (int i = 0; i < members; i++) {
            // Index 9 of a large team is largeTeam[1], the first eight being in the array.
            const hxEntityHandle& member = i < SMALL_TEAM ? smallTeam[i] : largeTeam[i - SMALL_TEAM];
            hxEntity* part = member.GetEntity();
            if (part == nullptr || part->physics == nullptr) continue;
            const int linearEnd = part->physics->LinearMoveEndTime();
            // Open at the start and closed at the end, so a move is reported once: one ending at
            // 1016 is reported by the step 1000 to 1016 and not by a following step that starts at
            // 1016.
            if (start < linearEnd && linearEnd <= end) part->ProcessEvent(&EV_Reachedpos);
            // Resolved again, as the event just run may have removed the member.
            part = member.GetEntity();
            if (part == nullptr || part->physics == nullptr) continue;
            const int angularEnd = part->physics->AngularMoveEndTime();
            if (start < angularEnd && angularEnd <= end) part->ProcessEvent(&EV_Reachedang);
        }
        return true;
    }

    // Every member before the blocked one goes back; the blocked one keeps the state in which it
    // met the blocker, and those after it never ran.
    for (hxEntity* part = this; part != blockedPart; part = part->teamChain) {
        if (part->physics == nullptr) continue;
        part->physics->UnstashState();
        part->SyncFromPhysics(true);
    }
    for (hxEntity* part = this; part != nullptr; part = part->teamChain) {
        // The blocked member and those that never ran get the end time as well, so the team stays
        // on one clock.
        if (part->physics != nullptr) part->physics->SyncToTime(end);
    }
    gameLocal.push.RestoreSavedPositions();
    if (gameLocal.isClient) return false;

    // Taken before the signal, whose scripts may remove either entity; each event then gets
    // whatever still resolves.
    const hxEntityHandle blockedHandle(blockedPart);
    const hxEntityHandle blockerHandle(blocker);
    RaiseSignal(SIG_BLOCKED);
    ProcessEvent(&EV_Teamblocked, blockedHandle.GetEntity(), blockerHandle.GetEntity());
    if (hxEntity* part = blockedHandle.GetEntity()) part->ProcessEvent(&EV_Partblocked, blockerHandle.GetEntity());
    return false;
}

// Physics is told of the master first, even when there is none. JoinTeam has to come before the
// last line, which relies on the team master being set to start the physics that carries the new
// member.
void hxEntity::CompleteBind() {
    hxEntity* master = AttachMaster();
    if (physics != nullptr) physics->AttachToMaster(master, HasFlag(EF_BIND_ORIENTATED));
    if (master == nullptr) return;
    JoinTeam(master);
    if (!IsType(hxPlayer::Type)) cinematic = master->cinematic;
    if (teamMaster != nullptr) teamMaster->EnableThinking(TH_PHYSICS);
}

// =============================================================================================
// Dormancy
// =============================================================================================

bool hxEntity::DormancyAllowed() const {
    if (HasFlag(EF_NEVER_DORMANT)) return false;
    if (gameLocal.inCinematic && cinematic) return false;
    // Until it has been awake once, an entity must be in a player's PVS to stay awake; after that
    // a connected area is enough.
    if (gameLocal.InPlayerConnectedArea(this) && (HasFlag(EF_HAS_AWAKENED) || gameLocal.InPlayerPVS(this))) {
        return false;
    }
    return true;
}

// Dormancy starts only after it has been allowed without a break for DELAY_DORMANT_TIME: a count
// begun at 5000 is dropped if the entity is needed at 5100, and the next one starts from zero.
bool hxEntity::UpdateDormancy() {
    if (DormancyAllowed()) {
        // 0 means not counting.
        if (dormantStart == 0) dormantStart = gameLocal.gameTime;
        if (gameLocal.gameTime - dormantStart >= DELAY_DORMANT_TIME) {
            if (!HasFlag(EF_IS_DORMANT)) {
                SetFlag(EF_IS_DORMANT, true);
                OnDormancyStart();
            }
            return true;
        }
    } else {
        dormantStart = 0;
        SetFlag(EF_HAS_AWAKENED, true);
    }
    // Also reached while a count is still running, so the start and end calls stay paired with the
    // flag.
    if (HasFlag(EF_IS_DORMANT)) {
        SetFlag(EF_IS_DORMANT, false);
        OnDormancyEnd();
    }
    return false;
}
