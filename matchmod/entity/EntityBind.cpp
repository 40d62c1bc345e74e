// Binding an entity to a master and the bind team: the chain from the team master through
// teamChain, in which every member comes after its bind master and the members bound to an
// entity follow it without a gap; and the 24-bit bind state that snapshots carry.
#include "matchmod/entity/Entity.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/Game.h"

namespace {

// No bind chain is longer than the entity table; the walks stop there even if a chain of
// masters came to close on itself.
constexpr int MAX_BIND_DEPTH = MAX_GENTITIES;

}  // namespace

bool hxEntity::IsBoundTo(const hxEntity* other) const {
    int depth = 0;
    for (const hxEntity* master = AttachMaster(); master != nullptr && depth < MAX_BIND_DEPTH;
         master = master->AttachMaster(), depth++) {
        if (master == other) return true;
    }
    return false;
}

bool hxEntity::BeginBind(hxEntity* master) {
    if (master == this) {
        gameLocal.Error("Tried to bind an object to itself.");
        return false;
    }
    // Binding to what is bound to this entity would close the chain of masters on itself, and
    // every walk of the bind team would then run forever.
    if (master != nullptr && master->IsBoundTo(this)) {
        gameLocal.Error("Tried to bind an object to one bound to it.");
        return false;
    }
    if (this == gameLocal.world) {
        gameLocal.Error("Tried to bind world to another entity");
        return false;
    }
    Detach();
    if (master == nullptr) return false;
    // Bound to anything, the world included, a figure is held by its bind constraints.
    if (IsType(hxAFEntity_Base::Type)) static_cast<hxAFEntity_Base*>(this)->AddBindConstraints();
    return master != gameLocal.world;
}

void hxEntity::FinishBind(hxEntity* master, int joint, int body, bool orientated) {
    OnAttaching(master);
    bindJoint = joint;
    bindBody = body;
    bindMaster.Set(master);
    SetFlag(EF_BIND_ORIENTATED, orientated);
    CompleteBind();
    OnAttached(master);
}

void hxEntity::AttachTo(hxEntity* master, bool orientated) {
    if (BeginBind(master)) FinishBind(master, -1, -1, orientated);
}

void hxEntity::BindToJoint(hxEntity* master, const char* jointName, bool orientated) {
    if (!BeginBind(master)) return;
    const hxAnimator* animator = master->AnimatorOf();
    if (animator == nullptr) {
        gameLocal.Warning("hxEntity::BindToJoint: entity '%s' cannot support skeletal models.", master->NameText());
        return;
    }
    const int joint = animator->FindJoint(jointName);
    if (joint == -1) {
        gameLocal.Warning("hxEntity::BindToJoint: joint '%s' not found on entity '%s'.", jointName, master->NameText());
    }
    FinishBind(master, joint, -1, orientated);
}

void hxEntity::AttachToJointHandle(hxEntity* master, int joint, bool orientated) {
    if (BeginBind(master)) FinishBind(master, joint, -1, orientated);
}

void hxEntity::BindToBody(hxEntity* master, int body, bool orientated) {
    if (!BeginBind(master)) return;
    if (body < 0) gameLocal.Warning("hxEntity::BindToBody: body '%d' not found.", body);
    FinishBind(master, -1, body, orientated);
}

void hxEntity::BindFromSpawnArgs() {
    const hxKeyValue* bind = spawnArgs.FindKey("bind");
    if (bind == nullptr) return;
    hxEntity* master = hxStr::CompareNoCase(bind->Value().Text(), "worldspawn") == 0
                           ? gameLocal.world
                           : gameLocal.FindEntity(bind->Value().Text());
    if (master == nullptr) return;
    const bool orientated = spawnArgs.GetInt("bindOrientated", "1") != 0;

    const char* jointName = spawnArgs.GetString("bindToJoint");
    if (jointName[0] != '\0') {
        hxAnimator* animator = master->AnimatorOf();
        if (animator == nullptr) {
            gameLocal.Error("Cannot bind to joint '%s' on '%s'.  Entity does not support skeletal models.", jointName,
                            name.Text());
            return;
        }
        if (animator->FindJoint(jointName) == -1) {
            gameLocal.Error("Joint '%s' not found for bind on '%s'", jointName, name.Text());
            return;
        }
        // The master may name a pose to bind in; an empty "bindanim" stops the fall back to "anim".
        const char* animName = master->spawnArgs.FindKey("bindanim") != nullptr
                                   ? master->spawnArgs.GetString("bindanim")
                                   : master->spawnArgs.GetString("anim");
        if (animName[0] == '\0') {
            BindToJoint(master, jointName, orientated);
            return;
        }
        const int animNum = animator->FindAnim(animName);
        const hxAnim* anim = animNum != 0 ? animator->AnimAt(animNum) : nullptr;
        if (anim == nullptr) {
            gameLocal.Error("Anim '%s' not found for bind on '%s'", animName, name.Text());
            return;
        }
        // The joint's frame is taken from the master posed at the anim's start.
        master->SyncRenderTransform();
        animator->BuildFrame(gameLocal.gameTime, true);
        const hxVec3 offset = animator->ModelDef() != nullptr ? animator->ModelDef()->ModelOffset() : hxVec3(0, 0, 0);
        if (hxGameEdit* edit = GameEditLocal()) {
            edit->ANIM_CreateAnimFrame(animator->RenderModel(), anim->MD5AnimAt(0), master->renderEntity.numJoints,
                                       master->renderEntity.joints, 0, offset, animator->StripsOriginOffset());
        }
        BindToJoint(master, jointName, orientated);
        // The next frame builds the joints from the master's own animation again.
        animator->MarkJointsDirty();
        return;
    }
    if (spawnArgs.FindKey("bindToBody") != nullptr) {
        BindToBody(master, spawnArgs.GetInt("bindToBody"), orientated);
        return;
    }
    AttachTo(master, orientated);
}

void hxEntity::Detach() {
    if (IsType(hxAFEntity_Base::Type)) static_cast<hxAFEntity_Base*>(this)->DropBindConstraints();
    if (!IsAttached()) return;
    if (teamMaster == nullptr) {
        bindMaster = hxEntityHandle();
        return;
    }
    OnDetaching();
    if (physics != nullptr) physics->AttachToMaster(nullptr, HasFlag(EF_BIND_ORIENTATED));

    // The run after this entity that is bound to it, directly or through its masters, stays with
    // it; the chain is cut after that run.
    hxEntity* last = this;
    while (last->teamChain != nullptr && last->teamChain->IsBoundTo(this)) {
        last = last->teamChain;
        last->teamMaster = this;
    }
    hxEntity* rest = last->teamChain;
    last->teamChain = nullptr;

    hxEntity* oldMaster = teamMaster;
    if (oldMaster != this) {
        hxEntity* previous = oldMaster;
        while (previous != nullptr && previous->teamChain != this) previous = previous->teamChain;
        if (previous != nullptr) {
            previous->teamChain = rest;
            if (rest == nullptr && previous == oldMaster) oldMaster->teamMaster = nullptr;
        }
    } else if (rest != nullptr) {
        for (hxEntity* member = rest; member != nullptr; member = member->teamChain) member->teamMaster = rest;
    }
    teamMaster = teamChain != nullptr ? this : nullptr;
    // The entities bound to it follow it only while its team's physics runs, as a bind enables
    // the new team's master.
    if (teamMaster == this) EnableThinking(TH_PHYSICS);

    bindJoint = -1;
    bindBody = -1;
    bindMaster = hxEntityHandle();
    OnDetached();
}

void hxEntity::JoinTeam(hxEntity* teamMember) {
    // A member leaves alone, what followed it staying in the old team; a team master keeps its
    // chain and brings it along.
    if (teamMaster != nullptr && teamMaster != this) QuitTeam();
    if (teamMember == this) {
        teamMaster = this;
        return;
    }

    hxEntity* master;
    hxEntity* previous;
    if (teamMember->teamMaster == nullptr) {
        master = teamMember;
        teamMember->teamMaster = teamMember;
        previous = teamMember;
    } else {
        master = teamMember->teamMaster;
        if (IsAttached()) {
            // Right after the member and the run bound to it.
            previous = teamMember;
            while (previous->teamChain != nullptr && previous->teamChain->IsBoundTo(teamMember)) {
                previous = previous->teamChain;
            }
        } else {
            previous = master;
            while (previous->teamChain != nullptr) previous = previous->teamChain;
        }
    }
    hxEntity* last = this;
    for (hxEntity* member = this; member != nullptr; member = member->teamChain) {
        member->teamMaster = master;
        last = member;
    }
    last->teamChain = previous->teamChain;
    previous->teamChain = this;
    gameLocal.sortBindTeams = true;
}

void hxEntity::QuitTeam() {
    if (teamMaster == nullptr) return;
    if (teamMaster == this) {
        hxEntity* next = teamChain;
        if (next != nullptr) {
            if (next->teamChain == nullptr) {
                next->teamMaster = nullptr;
            } else {
                for (hxEntity* member = next; member != nullptr; member = member->teamChain) member->teamMaster = next;
            }
        }
    } else {
        hxEntity* oldMaster = teamMaster;
        for (hxEntity* previous = oldMaster; previous != nullptr; previous = previous->teamChain) {
            if (previous->teamChain != this) continue;
            previous->teamChain = teamChain;
            break;
        }
        if (oldMaster->teamChain == nullptr) oldMaster->teamMaster = nullptr;
    }
    teamMaster = nullptr;
    teamChain = nullptr;
}

void hxEntity::RemoveBinds() {
    for (hxEntity* member = teamChain; member != nullptr;) {
        if (member->AttachMaster() != this) {
            member = member->teamChain;
            continue;
        }
        member->Detach();
        member->PostEventAfterMs(&EV_Remove, 0);
        // The unbind changed the chain.
        member = teamChain;
    }
}

void hxEntity::UnbindTargets() {
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) target->Detach();
    }
}

// =============================================================================================
// The bind state of snapshots
// =============================================================================================

int32_t hxEntity::PackedBindState() const {
    const hxEntity* master = AttachMaster();
    if (master == nullptr) return NO_ENTITY_NUM;
    int32_t state = master->entityNumber & (MAX_GENTITIES - 1);
    if (HasFlag(EF_BIND_ORIENTATED)) state |= BIND_STATE_ORIENTATED;
    if (bindJoint != -1) {
        state |= BIND_STATE_JOINT | (bindJoint & BIND_STATE_INDEX_MASK) << BIND_STATE_INDEX_SHIFT;
    } else if (bindBody != -1) {
        state |= BIND_STATE_BODY | (bindBody & BIND_STATE_INDEX_MASK) << BIND_STATE_INDEX_SHIFT;
    }
    return state;
}

void hxEntity::ApplyBindState(int32_t state) {
    state &= (1 << BIND_STATE_BITS) - 1;
    const int masterNum = state & (MAX_GENTITIES - 1);
    if (masterNum == NO_ENTITY_NUM) {
        if (IsAttached()) Detach();
        return;
    }
    // The number comes from the server: a slot this side holds nothing in, this entity itself,
    // or an entity bound to this one leaves it unbound rather than bound to nothing, to itself
    // or in a closed chain of masters.
    hxEntity* master = gameLocal.entities[masterNum];
    if (master == nullptr || master == this || master->IsBoundTo(this)) {
        Detach();
        return;
    }
    const bool orientated = (state & BIND_STATE_ORIENTATED) != 0;
    const int index = (state >> BIND_STATE_INDEX_SHIFT) & BIND_STATE_INDEX_MASK;
    switch (state & (BIND_STATE_JOINT | BIND_STATE_BODY)) {
        case BIND_STATE_JOINT: AttachToJointHandle(master, index, orientated); break;
        case BIND_STATE_BODY: BindToBody(master, index, orientated); break;
        default: AttachTo(master, orientated); break;
    }
}

void hxEntity::PackBindState(hxDeltaBitMsg& msg) const { msg.WriteBits(PackedBindState(), BIND_STATE_BITS); }

void hxEntity::UnpackBindState(hxDeltaBitMsg& msg) { ApplyBindState(msg.ReadBits(BIND_STATE_BITS)); }
