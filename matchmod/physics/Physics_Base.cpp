// The least physics base: placing, linking, the master that carries the body, stashing the
// state, and the lists of contacts and touching entities.
#include "matchmod/physics/Physics_Base.h"

#include "matchmod/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Force.h"

HX_CLASS_DECLARATION(hxPhysics, hxPhysics_Base)

hxPhysics_Base::hxPhysics_Base() { AssignGravity(gameLocal.GetGravity()); }

hxPhysics_Base::~hxPhysics_Base() {
    if (body.owner != nullptr && body.owner->physics == this) body.owner->InstallPhysics(nullptr);
    DropContacts();
    hxForce::NotifyPhysicsRemoved(this);
}

void hxPhysics_Base::SetClipModel(hxClipModel* model, float, int, bool freeOld) { body.SetClipModel(model, freeOld); }

bool hxPhysics_Base::Simulate(int, int endTimeMsec) {
    lastSimTime = endTimeMsec;
    return body.FollowMaster();
}

void hxPhysics_Base::ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const {
    if (info != nullptr) *info = hxImpactInfo{};
}

void hxPhysics_Base::SettleToRest() {
    resting = true;
    restTime = gameLocal.gameTime;
    linearVelocity.Zero();
    angularVelocity.Zero();
}

void hxPhysics_Base::StashState() {
    saved.pose = body.current;
    saved.linearVelocity = linearVelocity;
    saved.angularVelocity = angularVelocity;
}

void hxPhysics_Base::UnstashState() {
    body.current = saved.pose;
    linearVelocity = saved.linearVelocity;
    angularVelocity = saved.angularVelocity;
    body.Relink();
}

void hxPhysics_Base::AssignGravity(const hxVec3& newGravity) {
    gravityVector = newGravity;
    gravityNormal = newGravity;
    // A zero gravity still has a down.
    if (gravityNormal.Normalize() == 0.0f) gravityNormal.Set(0.0f, 0.0f, -1.0f);
}

void hxPhysics_Base::ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const {
    SweepTranslation(body.owner, body.clipModel, body.current.origin, body.current.axis, clipMask, results, translation,
                     model);
}

void hxPhysics_Base::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    SweepRotation(body.owner, body.clipModel, body.current.origin, body.current.axis, clipMask, results, rotation,
                  model);
}

int hxPhysics_Base::ContentsTouching(const hxClipModel* model) const {
    return ContentsTouchedBy(body.owner, body.clipModel, model);
}

const hxContactInfo& hxPhysics_Base::ContactAt(int index) const {
    if (index >= 0 && index < contacts.Num()) return contacts[index];
    noContact = hxContactInfo{};
    return noContact;
}

void hxPhysics_Base::DropContacts() {
    // The entities it touched stop counting it among theirs.
    for (int i = 0; i < contacts.Num(); i++) {
        const int n = contacts[i].entityNumber;
        hxEntity* touched = n >= 0 && n < MAX_GENTITIES ? gameLocal.entities[n] : nullptr;
        if (touched != nullptr && body.owner != nullptr) touched->ForgetContactEntity(body.owner);
    }
    contacts.Clear();
}

void hxPhysics_Base::NoteContactEntity(hxEntity* entity) {
    if (entity == nullptr) return;
    for (int i = contactEntities.Num() - 1; i >= 0; i--) {
        hxEntity* known = contactEntities[i].GetEntity();
        if (known == entity) return;
        if (known == nullptr) contactEntities.RemoveIndex(i);
    }
    contactEntities.Append(hxEntityHandle(entity));
}

void hxPhysics_Base::ForgetContactEntity(hxEntity* entity) {
    for (int i = contactEntities.Num() - 1; i >= 0; i--) {
        hxEntity* known = contactEntities[i].GetEntity();
        if (known == entity || known == nullptr) contactEntities.RemoveIndex(i);
    }
}

bool hxPhysics_Base::TouchesGround() const {
    for (int i = 0; i < contacts.Num(); i++) {
        if (contacts[i].normal * -gravityNormal > 0.0f) return true;
    }
    return false;
}

bool hxPhysics_Base::StandsOnEntity(int entityNum) const {
    for (int i = 0; i < contacts.Num(); i++) {
        if (contacts[i].entityNumber == entityNum && contacts[i].normal * -gravityNormal > 0.0f) return true;
    }
    return false;
}

bool hxPhysics_Base::StandsOnClipModel(int entityNum, int id) const {
    for (int i = 0; i < contacts.Num(); i++) {
        const hxContactInfo& c = contacts[i];
        if (c.entityNumber == entityNum && c.clipId == id && c.normal * -gravityNormal > 0.0f) return true;
    }
    return false;
}

