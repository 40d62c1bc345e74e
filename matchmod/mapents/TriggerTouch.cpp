// hxTrigger_Touch: takes its shape out of the clip world and, each frame while switched on,
// searches that volume itself, firing its targets and script calls for everything inside (or
// only for the AI characters of one team).
#include "matchmod/mapents/Trigger.h"

#include "baselib/text/Str.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/ClipModel.h"

#include <memory>

// Spawn keeps a private copy of the trigger's shape, and TouchEntities tests that copy against the
// world whenever FrameUpdate finds TH_THINK set. That think flag is the on switch, flipped by
// Event_Activate and by Enable and Disable. A search first narrows candidates by bounding box,
// then confirms contact against the real shape, and only then fires. Firing may remove entities,
// so what must outlive it is held by handle instead of by pointer.
HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_Touch)
HX_EVENT(EV_Activate, hxTrigger_Touch::Event_Activate)
HX_END_CLASS

namespace {

constexpr int MAX_TOUCHED_CLIP_MODELS = 4096;

}  // namespace

hxTrigger_Touch::~hxTrigger_Touch() {
    delete clipModel;
    clipModel = nullptr;
}

void hxTrigger_Touch::Spawn() {
    if (physics->ClipModelCount() > 0 && physics->ClipModelAt(0) != nullptr) {
        // The copy has to be made before the physics object gives up its own model; this object
        // owns it and deletes it.
        clipModel = new hxClipModel(*physics->ClipModelAt(0));
        physics->SetClipModel(nullptr, 1.0f, 0, true);
    }
    if (spawnArgs.GetBool("start_on", "0")) EnableThinking(TH_THINK);
    // -1 means no filter, and any team name other than the two below, in whatever case, leaves it
    // so.
    filterTeam = -1;
    const char* team = spawnArgs.GetString("filterTeam", "");
    if (hxStr::CompareNoCase(team, "marine") == 0) {
        filterTeam = 0;
    } else if (hxStr::CompareNoCase(team, "vornak") == 0) {
        filterTeam = 1;
    }
}

void hxTrigger_Touch::Save(hxSaveGame* savefile) const {
    savefile->WriteClipModel(clipModel);
    savefile->WriteInt(filterTeam);
}

void hxTrigger_Touch::Restore(hxRestoreGame* savefile) {
    // Frees the shape already held, since the read replaces the pointer.
    delete clipModel;
    clipModel = nullptr;
    savefile->ReadClipModel(clipModel);
    savefile->ReadInt(filterTeam);
}

void hxTrigger_Touch::FrameUpdate() {
    if ((thinkFlags & TH_THINK) != 0) TouchEntities();
    hxEntity::FrameUpdate();
}

void hxTrigger_Touch::Event_Activate(hxEntity*) {
    if ((thinkFlags & TH_THINK) != 0) {
        DisableThinking(TH_THINK);
    } else {
        EnableThinking(TH_THINK);
    }
}

void hxTrigger_Touch::TouchEntities() {
    // Targets alone do not cause a search: without script calls nothing is fired either.
    if (clipModel == nullptr || scriptFunctions.Num() == 0) return;
    hxVec3 origin = clipModel->origin;
    hxMat3 axis = clipModel->axis;
    // The copy keeps the pose it was made with, so when attached to a master the current pose is
    // taken from the physics object.
    if (AttachMaster() != nullptr) {
        origin = physics->OriginOf(0);
        axis = physics->AxisOf(0);
    }
    hxBounds box;
    // An axis-aligned box around the rotated shape, so it can take in things that the contact test
    // then rejects.
    box.FromTransformedBounds(clipModel->bounds, origin, axis);
    auto inContact = [&](const hxClipModel* cm) {
        return gameLocal.ContentsModel(this, cm->origin, cm, cm->axis, -1, clipModel->GetCollisionModel(), origin,
                                       axis) != 0;
    };
    // A fired target or call may remove what was found; each is looked up again by handle.
    auto fire = [&](const hxEntityHandle& handle) {
        if (hxEntity* e = handle.GetEntity()) FireTargets(e);
        if (hxEntity* e = handle.GetEntity()) CallScript(e);
    };

    if (filterTeam == -1) {
        std::unique_ptr<hxClipModel*[]> found(new hxClipModel*[MAX_TOUCHED_CLIP_MODELS]);
        const int count = gameLocal.ClipModelsTouchingBounds(this, box, -1, found.get(), MAX_TOUCHED_CLIP_MODELS);
        std::unique_ptr<hxEntityHandle[]> hits(new hxEntityHandle[count > 0 ? count : 1]);
        int numHits = 0;
        for (int i = 0; i < count; i++) {
            const hxClipModel* cm = found[i];
            if (cm->traceModelIndex == -1 || cm->entity == nullptr) continue;
            if (!inContact(cm)) continue;
            // Hits are gathered before any is fired, because firing could invalidate the raw
            // pointers still waiting in the found list. An entity with several touching clip
            // models is entered, and fired, once for each.
            hits[numHits++] = hxEntityHandle(cm->entity);
        }
        for (int i = 0; i < numHits; i++) fire(hits[i]);
        return;
    }
    for (hxActor* actor = aiRegistry.FirstOfTeam(filterTeam); actor != nullptr;) {
        // Taken before firing, which may remove this actor and its link to the next. If the next
        // one is removed as well, its handle gives null and the walk ends for this frame.
        const hxEntityHandle next(actor->teamNode.NextOwner());
        // A concealed character still counts while it sits in a vehicle.
        if (actor->IsType(hxAI::Type) && !actor->HasFlag(EF_NOTARGET) && !actor->HasFlag(EF_IS_DORMANT) &&
            (!actor->IsConcealed() || actor->vehicleSeat.Vehicle() != nullptr) && actor->physics != nullptr) {
            const hxBounds& ab = actor->physics->WorldBoundsOf(-1);
            bool overlap = true;
            // The boxes must meet on all three axes, and merely touching faces count: 0 to 10
            // against 10 to 20 overlaps.
            for (int a = 0; a < 3; a++) overlap = overlap && ab[0][a] <= box[1][a] && box[0][a] <= ab[1][a];
            const hxClipModel* cm = actor->physics->ClipModelCount() > 0 ? actor->physics->ClipModelAt(0) : nullptr;
            if (overlap && cm != nullptr && cm->traceModelIndex != -1 && inContact(cm)) fire(hxEntityHandle(actor));
        }
        hxEntity* following = next.GetEntity();
        actor = following != nullptr ? static_cast<hxActor*>(following) : nullptr;
    }
}
