// The physics base: gravity and its direction, the contact list with its ground tests, the list
// of entities touching this object, and its save record.
#include "matchmod/physics/Physics_Base.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Force.h"
#include "baselib/math/Rotation.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

// Keeps two kinds of record: the contacts this object found, which name entities by number, and
// handles of the entities touching it. Gathering appends contacts found along gravity, noting them
// tells each touched entity about the owner, and dropping them takes that back, so the drop has to
// run while the contacts are still listed. The ground tests judge the same contacts against
// gravityNormal, which is therefore kept at unit length or zero. Saving and restoring go through
// the fields in one fixed order.
HX_CLASS_DECLARATION(hxPhysics, hxPhysics_Base)

namespace {

// Lives as long as the program, because the neutral accessors below return it by reference and a
// local would dangle.
const hxVec3 kZeroVector(0.0f, 0.0f, 0.0f);
// Room the contact query gets per update, and how far along gravity it looks.
constexpr int GRAVITY_CONTACTS = 10;
constexpr float GRAVITY_CONTACT_DEPTH = 0.25f;
// How far outside the clip world a body may go before it counts as lost.
constexpr float OUTSIDE_WORLD_MARGIN = 128.0f;
// The least a saved contact takes: point and normal, seven 32-bit fields and two string lengths.
constexpr int MIN_SAVED_CONTACT_BYTES = 60;

// A number outside the entity table gives null, and so does an empty slot, so callers test the
// result before using it.
hxEntity* EntityByNumber(int number) {
    return number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
}

}  // namespace

hxPhysics_Base::hxPhysics_Base() {
    contacts.SetGranularity(16);
    contactEntities.SetGranularity(16);
    gravityVector = gameLocal.GetGravity();
    gravityNormal = gravityVector;
    if (gravityNormal.LengthSqr() != 0.0f) gravityNormal.Normalize();
    // The list is still empty, so no entity is told anything here, and a virtual call from a
    // constructor stops at this class's own version.
    DropContacts();
}

// The owner is touched only if it still uses this very object; one that has already moved on to
// other physics keeps it.
hxPhysics_Base::~hxPhysics_Base() {
    if (owner != nullptr && owner->physics == this) owner->InstallPhysics(nullptr);
    hxForce::NotifyPhysicsRemoved(this);
    // Must come before the lists are cleared, since it walks the contacts to find the entities
    // that have to forget the owner.
    DropContacts();
    contacts.Clear();
    contactEntities.Clear();
}

const hxVec3& hxPhysics_Base::OriginOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_Base::LinearVelocityOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_Base::AngularVelocityOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_Base::PushedLinearVelocity() const { return kZeroVector; }
const hxVec3& hxPhysics_Base::PushedAngularVelocity() const { return kZeroVector; }

void hxPhysics_Base::ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const {
    if (info != nullptr) *info = hxImpactInfo{};
}

// Contacts already listed are kept, so the ground tests judge them by the new direction from here
// on.
void hxPhysics_Base::AssignGravity(const hxVec3& newGravity) {
    gravityVector = newGravity;
    gravityNormal = newGravity;
    // A zero gravity has no direction: the normal stays zero and nothing is ground.
    if (gravityNormal.LengthSqr() != 0.0f) gravityNormal.Normalize();
}

void hxPhysics_Base::ClipTranslation(hxTrace& results, const hxVec3&, const hxClipModel*) const {
    results = hxTrace{};
    // Fraction 0 says the move was stopped at its very start; a clear path would be 1.
    results.fraction = 0.0f;
}

void hxPhysics_Base::ClipRotation(hxTrace& results, const hxRotation&, const hxClipModel*) const {
    results = hxTrace{};
    results.fraction = 0.0f;
}

// The index must lie from 0 to ContactCount() - 1; it is not checked here.
const hxContactInfo& hxPhysics_Base::ContactAt(int index) const { return contacts[index]; }

void hxPhysics_Base::DropContacts() {
    // The entities it touched stop counting it among theirs.
    for (int i = 0; i < contacts.Num(); i++) {
        hxEntity* touched = EntityByNumber(contacts[i].entityNumber);
        if (touched != nullptr) touched->ForgetContactEntity(owner);
    }
    contacts.SetNum(0, false);
}

// Clears out handles that no longer resolve while it looks for the entity, and appends it only
// when it is not listed yet.
void hxPhysics_Base::NoteContactEntity(hxEntity* entity) {
    bool found = false;
    for (int i = 0; i < contactEntities.Num();) {
        hxEntity* known = contactEntities[i].GetEntity();
        if (known == nullptr) {
            // The index stays put after a removal, because the next entry has moved into this
            // place and would otherwise be skipped.
            contactEntities.RemoveIndex(i);
        } else {
            i++;
        }
        if (known == entity) found = true;
    }
    if (!found) contactEntities.Append(hxEntityHandle(entity));
}

// Stops at the first match, which is enough because NoteContactEntity does not add an entity that
// is already listed. Dead handles met on the way go too.
void hxPhysics_Base::ForgetContactEntity(hxEntity* entity) {
    for (int i = 0; i < contactEntities.Num();) {
        hxEntity* known = contactEntities[i].GetEntity();
        if (known == nullptr) {
            contactEntities.RemoveIndex(i);
            continue;
        }
        if (known == entity) {
            contactEntities.RemoveIndex(i);
            return;
        }
        i++;
    }
}

// Steepness does not matter here: with gravity along (0, 0, -1), a contact normal of (0.8, 0, 0.6)
// gives 0.6 and counts as ground, while a vertical wall gives 0 and does not. Under zero gravity
// the product is 0 for each contact, so the answer is false.
bool hxPhysics_Base::TouchesGround() const {
    for (int i = 0; i < contacts.Num(); i++) {
        if (IsGroundContact(contacts[i])) return true;
    }
    return false;
}

bool hxPhysics_Base::StandsOnEntity(int entityNum) const {
    for (int i = 0; i < contacts.Num(); i++) {
        if (contacts[i].entityNumber == entityNum && IsGroundContact(contacts[i])) return true;
    }
    return false;
}

// Narrower than StandsOnEntity: the contact must also name the given clip model of that entity.
bool hxPhysics_Base::StandsOnClipModel(int entityNum, int id) const {
    for (int i = 0; i < contacts.Num(); i++) {
        const hxContactInfo& c = contacts[i];
        if (c.entityNumber == entityNum && c.clipId == id && IsGroundContact(c)) return true;
    }
    return false;
}

// Through the virtual count and accessor, so kinds keeping their contacts elsewhere are served.
hxVec3 hxPhysics_Base::AverageContactNormal() const {
    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < ContactCount(); i++) sum += ContactAt(i).normal;
    // Opposite normals can cancel, as (1, 0, 0) and (-1, 0, 0) do, and an empty list sums to
    // nothing; the result is then the zero vector. Normals (0, 0, 1) and (1, 0, 0) give about
    // (0.71, 0, 0.71).
    if (sum.LengthSqr() != 0.0f) sum.Normalize();
    return sum;
}

// Walls and ceilings are left out of the sum, so a zero result can mean that no contact is ground.
hxVec3 hxPhysics_Base::AverageGroundNormal() const {
    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < ContactCount(); i++) {
        const hxContactInfo& c = ContactAt(i);
        if (IsGroundContact(c)) sum += c.normal;
    }
    if (sum.LengthSqr() != 0.0f) sum.Normalize();
    return sum;
}

// Adds to what is already listed, so a caller that wants only fresh contacts drops the old ones
// first.
void hxPhysics_Base::GatherGravityContacts(const hxClipModel* model) {
    if (model == nullptr) return;
    const int n = contacts.Num();
    // The list grows before the address of its new tail is taken, since growing may move the
    // storage.
    contacts.SetNum(n + GRAVITY_CONTACTS, false);
    const int found = gameLocal.Contacts(owner, &contacts[n], GRAVITY_CONTACTS, model->origin, gravityNormal,
                                         GRAVITY_CONTACT_DEPTH, model, model->axis, clipMask, owner);
    // Cuts the unused room off again: with 3 contacts before and 2 found, the list goes from 3 to
    // 13 and then to 5. A count of zero or less brings it back to 3.
    contacts.SetNum(n + (found > 0 ? std::min(found, GRAVITY_CONTACTS) : 0), false);
}

// Runs after gathering. The owner is left out, or it would be listed as touching itself and wake
// itself through WakeContactEntities.
void hxPhysics_Base::NoteContactEntitiesOfContacts() {
    for (int i = 0; i < contacts.Num(); i++) {
        hxEntity* touched = EntityByNumber(contacts[i].entityNumber);
        if (touched != nullptr && touched != owner) touched->NoteContactEntity(owner);
    }
}

void hxPhysics_Base::WakeContactEntities() {
    for (int i = 0; i < contactEntities.Num();) {
        hxEntity* known = contactEntities[i].GetEntity();
        if (known == nullptr) {
            contactEntities.RemoveIndex(i);
            continue;
        }
        known->WakePhysics();
        i++;
    }
}

// One separated axis is enough. With a world that ends at x = 4096, the limit becomes 4224: a body
// whose lowest x is 4200 still counts as inside, one at 4230 is lost. The body's bounds must be
// wholly past the limit, not just cross it.
bool hxPhysics_Base::LiesOutsideWorld() const {
    const hxBounds& b = WorldBoundsOf(-1);
    hxBounds w = gameLocal.GetWorldBounds(owner);
    for (int axis = 0; axis < 3; axis++) {
        w[0][axis] -= OUTSIDE_WORLD_MARGIN;
        w[1][axis] += OUTSIDE_WORLD_MARGIN;
    }
    for (int axis = 0; axis < 3; axis++) {
        if (w[0][axis] > b[1][axis] || b[0][axis] > w[1][axis]) return true;
    }
    return false;
}

void hxPhysics_Base::Save(hxSaveGame* savefile) const {
    savefile->WriteObject(owner);
    savefile->WriteInt(clipMask);
    savefile->WriteVec3(gravityVector);
    savefile->WriteVec3(gravityNormal);
    savefile->WriteInt(contacts.Num());
    for (int i = 0; i < contacts.Num(); i++) savefile->WriteContact(contacts[i]);
    savefile->WriteInt(contactEntities.Num());
    // Spawn ids are written because a pointer would mean nothing in a later run; Restore turns
    // them back into handles.
    for (int i = 0; i < contactEntities.Num(); i++) savefile->WriteInt(contactEntities[i].GetSpawnId());
}

void hxPhysics_Base::Restore(hxRestoreGame* savefile) {
    // Read aside first, so a refused record changes nothing.
    hxClass* ownerObject = nullptr;
    int32_t mask = 0;
    hxVec3 gravity;
    hxVec3 normal;
    savefile->ReadObject(ownerObject);
    savefile->ReadInt(mask);
    savefile->ReadVec3(gravity);
    savefile->ReadVec3(normal);
    // Checked here because the cast to hxEntity further down is unchecked. A null owner is
    // accepted.
    if (!savefile->Failed() && ownerObject != nullptr && !ownerObject->IsType(hxEntity::Type)) {
        savefile->Error("hxPhysics_Base::Restore: owner is not an entity");
    }
    if (savefile->Failed()) return;
    // Each count is checked against what the file still holds before anything is allocated.
    const int numContacts = savefile->ReadCount("hxPhysics_Base::Restore contacts", MIN_SAVED_CONTACT_BYTES);
    if (numContacts < 0) return;
    hxList<hxContactInfo> readContacts;
    readContacts.SetNum(numContacts);
    for (int i = 0; i < numContacts; i++) savefile->ReadContact(readContacts[i]);
    if (savefile->Failed()) return;
    const int numEntities = savefile->ReadCount("hxPhysics_Base::Restore contact entities", 4);
    if (numEntities < 0) return;
    hxList<hxEntityHandle> readEntities;
    readEntities.SetNum(numEntities);
    for (int i = 0; i < numEntities; i++) {
        int32_t id = 0;
        savefile->ReadInt(id);
        readEntities[i].SetSpawnId(id);
    }
    if (savefile->Failed()) return;
    // Nothing below can fail, so the object takes over the whole record at once.
    owner = static_cast<hxEntity*>(ownerObject);
    clipMask = mask;
    gravityVector = gravity;
    gravityNormal = normal;
    contacts.SetNum(numContacts, false);
    for (int i = 0; i < numContacts; i++) contacts[i] = readContacts[i];
    contactEntities.SetNum(numEntities, false);
    for (int i = 0; i < numEntities; i++) contactEntities[i] = readEntities[i];
}

void hxPhysics_Base::DrawVelocityArrows(int id, float linearScale, float angularScale) const {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    const hxVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const hxVec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    const hxVec3 origin = OriginOf(id);
    hxVec3 linear = LinearVelocityOf(id) * linearScale;
    const float lengthSqr = linear.LengthSqr();
    if (lengthSqr > 0.01f) {
        // Shortens without turning: a scaled velocity 25 long has the square 625 and is multiplied
        // by 10 / 25, which leaves 10.
        if (lengthSqr > 100.0f) linear *= 10.0f / std::sqrt(lengthSqr);
        world->DrawDebugArrow(red, origin, origin + linear, 1, 0);
    }

    hxVec3 axis = AngularVelocityOf(id);
    // Normalize returns the former length, so the arc comes from the spin speed while axis is left
    // as a unit direction.
    float arc = axis.Normalize() * angularScale;
    // Written as a negated test so that a NaN is turned away too.
    if (!(arc > 0.1f)) return;
    // Degrees of arc: at least a sixth of a turn, at most one turn.
    arc = std::clamp(arc, 60.0f, 360.0f);
    const hxMat3& bodyAxis = AxisOf(id);
    // A spoke parallel to the spin axis would not sweep any arc, so the body's first axis stands
    // in when its third lies within about 8 degrees of the spin axis.
    hxVec3 spoke = std::fabs(axis * bodyAxis[2]) > 0.99f ? bodyAxis[0] : bodyAxis[2];
    spoke.Normalize();
    spoke *= 4.0f;
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    hxVec3 start = origin + spoke;
    // Straight pieces of 20 degrees, with the rest left for the arrow: an arc of 70 draws lines to
    // 20, 40 and 60, then the arrow from 60 to 70. Each end is turned from the original spoke, so
    // rounding does not build up.
    for (float t = 20.0f; t < arc; t += 20.0f) {
        const hxVec3 end = origin + spoke * hxRotation(zero, axis, -t).ToMat3();
        world->DrawDebugLine(blue, start, end, 1, false);
        start = end;
    }
    world->DrawDebugArrow(blue, start, origin + spoke * hxRotation(zero, axis, -arc).ToMat3(), 1, 0);
}
