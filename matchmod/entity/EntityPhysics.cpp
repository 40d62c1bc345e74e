// The entity's physics glue: the default physics and its clip model from the spawn arguments,
// installing another physics object, what forwards to the physics, the physics script events,
// touching triggers, and the ground and gravity queries.
#include "matchmod/entity/Entity.h"

#include "baselib/geometry/TraceModel.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Thread.h"

#include <bit>
#include <cstdint>
#include <memory>

namespace {

// How many clip models one touch test gathers.
constexpr int MAX_GENTITY_CLIP_MODELS = MAX_GENTITIES;
// Cylinders and cones need at least this many sides.
constexpr int MIN_TRACE_MODEL_SIDES = 3;

// The vector with two decimals each, as the spawn errors name it (the library's text form drops
// trailing zeros).
const char* TwoDecimals(const hxVec3& v) {
    // The text lies in FormatTemp's temporary storage: use it at once or copy it.
    return FormatTemp("%.2f %.2f %.2f", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}

// 1 / sqrt(x) by the integer estimate and one Newton step, as the design computes it.
float ApproximateInverseSqrt(float x) {
    // Halving the float's bits roughly halves its exponent, which gives a first guess that the
    // Newton step below refines. For 4 the guess is about 0.4831 and the result about 0.4992,
    // where 0.5 is exact. Input must not be negative.
    const uint32_t bits = 0x5f3759dfu - (std::bit_cast<uint32_t>(x) >> 1);
    const float y = std::bit_cast<float>(bits);
    return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace

// =============================================================================================
// The default physics
// =============================================================================================

std::unique_ptr<hxClipModel> hxEntity::DefaultClipModelFromKeys(const hxDict& spawnArgs, const char* subject) {
    // The sources are tried in a fixed order: "clipmodel", then "mins" with "maxs", then "size",
    // then "model". Null is a valid result and means no clip model; it also follows a bounds
    // error, once that has been reported.
    std::unique_ptr<hxClipModel> clipModel;
    const char* collisionModel = spawnArgs.GetString("clipmodel");
    if (spawnArgs.FindKey("clipmodel") != nullptr) clipModel = std::make_unique<hxClipModel>(collisionModel);
    // "noclipmodel" stops the search through bounds and model, but an explicit "clipmodel" has
    // already been made by then and is still returned.
    if (spawnArgs.GetInt("noclipmodel", "0") != 0 || clipModel != nullptr) return clipModel;

    hxBounds bounds;
    bool haveBounds = false;
    // Both keys are needed; with only one of them the search goes on to "size".
    if (spawnArgs.FindKey("mins") != nullptr && spawnArgs.FindKey("maxs") != nullptr) {
        hxVec3 mins;
        hxVec3 maxs;
        spawnArgs.GetVector("mins", nullptr, mins);
        spawnArgs.GetVector("maxs", nullptr, maxs);
        // Equal values pass, so a box may be flat along an axis.
        if (mins.x > maxs.x || mins.y > maxs.y || mins.z > maxs.z) {
            // The first text is copied because the second TwoDecimals call, in the same statement,
            // uses the temporary storage again.
            const hxStr minsText(TwoDecimals(mins));
            gameLocal.Error("Invalid bounds '%s'-'%s' on %s", minsText.Text(), TwoDecimals(maxs), subject);
            return nullptr;
        }
        bounds = hxBounds(mins, maxs);
        haveBounds = true;
    } else if (spawnArgs.FindKey("size") != nullptr) {
        // A size of "32 32 64" gives the bounds (-16, -16, 0) to (16, 16, 64).
        hxVec3 size;
        spawnArgs.GetVector("size", nullptr, size);
        if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) {
            gameLocal.Error("Invalid size '%s' on %s", TwoDecimals(size), subject);
            return nullptr;
        }
        // The origin sits at the bottom centre.
        bounds = hxBounds(hxVec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f), hxVec3(size.x * 0.5f, size.y * 0.5f, size.z));
        haveBounds = true;
    }

    if (haveBounds) {
        hxTraceModel trm;
        int sides = 0;
        // The value is the number of sides, raised to 3 if lower: "2" makes a three-sided
        // cylinder. Zero or less is no cylinder, and the cone is asked next, then the
        // dodecahedron; a box is what remains.
        if (spawnArgs.GetInt("cylinder", "0", sides) && sides > 0) {
            trm.SetupCylinder(bounds, sides < MIN_TRACE_MODEL_SIDES ? MIN_TRACE_MODEL_SIDES : sides, false);
        } else if (spawnArgs.GetInt("cone", "0", sides) && sides > 0) {
            trm.SetupCone(bounds, sides < MIN_TRACE_MODEL_SIDES ? MIN_TRACE_MODEL_SIDES : sides);
        } else if (spawnArgs.GetInt("dodecahedron", "0") > 0) {
            trm.SetupDodecahedron(bounds);
        } else {
            trm.SetupBox(bounds);
        }
        return std::make_unique<hxClipModel>(trm);
    }
    if (spawnArgs.GetString("model")[0] != '\0') {
        hxStr modelName = spawnArgs.GetString("model");
        modelName.ToForwardSlashes();
        clipModel = std::make_unique<hxClipModel>();
        // Without the collision model there is no clip model, silently.
        if (!clipModel->LoadModel(modelName.Text())) clipModel.reset();
    }
    return clipModel;
}

void hxEntity::ClipModelFromSpawnArgs(const hxVec3& origin, const hxMat3& axis) {
    // A copy, since the helper may format vectors through FormatTemp while it still needs this
    // text for its error.
    const hxStr subject(FormatTemp("entity '%s'", name.Text()));
    std::unique_ptr<hxClipModel> clipModel = DefaultClipModelFromKeys(spawnArgs, subject.Text());
    defaultPhysicsObj.SetOwnerEntity(this);
    // release() hands the clip model to the physics object, which owns it from here on; it may be
    // null.
    defaultPhysicsObj.SetClipModel(clipModel.release(), 1.0f, 0, true);
    defaultPhysicsObj.PlaceOrigin(origin, -1);
    defaultPhysicsObj.PlaceAxis(axis, -1);
    physics = &defaultPhysicsObj;
}

void hxEntity::InstallPhysics(hxPhysics* newPhysics) {
    // The old physics drops its contacts while it is still the current one. It is not deleted, and
    // neither is newPhysics taken over: whoever made the object keeps it alive as long as it is
    // installed.
    if (physics != nullptr) physics->DropContacts();
    if (newPhysics != nullptr) {
        // The embedded physics gives up its clip model; it would otherwise collide where the
        // entity no longer is.
        defaultPhysicsObj.SetClipModel(nullptr, 1.0f, 0, true);
        physics = newPhysics;
        physics->WakeUp();
    } else {
        // Null goes back to the embedded physics. If another object had been installed before, the
        // clip model was given up then and does not return by itself.
        physics = &defaultPhysicsObj;
    }
    // The object now in use may never have run or may be behind, so it is brought to the current
    // time and then given the entity's present master.
    physics->SyncToTime(gameLocal.gameTime);
    physics->AttachToMaster(AttachMaster(), HasFlag(EF_BIND_ORIENTATED));
}

// =============================================================================================
// Forwarding
// =============================================================================================

bool hxEntity::HandleImpactEx(const hxTrace& trace, const hxVec3& velocity, bool& stopped) {
    stopped = false;
    return HandleImpact(trace, velocity);
}

void hxEntity::ImpactInfoAt(hxEntity*, int id, const hxVec3& point, hxImpactInfo* info) {
    physics->ImpactInfoAt(id, point, info);
}

void hxEntity::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    // An entity may swallow the impulse before its physics sees it. ApplyForceAt has no such
    // question.
    if (AbsorbsImpulseFrom(other, id)) return;
    physics->ApplyImpulseAt(id, point, impulse);
}

void hxEntity::ApplyForceAt(hxEntity*, int id, const hxVec3& point, const hxVec3& force) {
    physics->ApplyForceAt(id, point, force);
}

// These forwarders use physics without a test, so they need ClipModelFromSpawnArgs or
// InstallPhysics to have run. ForgetContactEntity does test it and can be called earlier.
void hxEntity::WakePhysics() { physics->WakeUp(); }
bool hxEntity::PhysicsResting() const { return physics->IsResting(); }
int hxEntity::PhysicsRestSince() const { return physics->RestSinceTime(); }
void hxEntity::NoteContactEntity(hxEntity* other) { physics->NoteContactEntity(other); }

void hxEntity::ForgetContactEntity(hxEntity* other) {
    if (physics != nullptr) physics->ForgetContactEntity(other);
}

hxVec3 hxEntity::EyePoint() const { return physics->OriginOf(0); }

hxBounds hxEntity::PhysicsWorldBounds() const { return physics->WorldBoundsOf(-1); }

// =============================================================================================
// Triggers, ground and gravity
// =============================================================================================

// The trigger reactions may remove this entity or the triggers it touches: the touched models
// are taken by owner handle and clip-model number first, and every model is found again through
// its owner's physics before it is used, so nothing freed is read.
bool hxEntity::FireTouchedTriggers(const hxClassType* filter) {
    // Nothing is actually traced. The touch event wants a trace, so it gets one that describes an
    // unhindered entity at its present place; the contact fields are filled in for each trigger
    // below.
    hxTrace trace{};
    trace.fraction = 1.0f;
    trace.endPosition = physics->OriginOf(0);
    trace.endOrientation = physics->AxisOf(0);

    std::unique_ptr<hxClipModel*[]> gathered(new hxClipModel*[MAX_GENTITY_CLIP_MODELS]);
    const int count = gameLocal.ClipModelsTouchingBounds(this, physics->WorldBoundsOf(-1), CONTENTS_TRIGGER,
                                                         gathered.get(), MAX_GENTITY_CLIP_MODELS);
    struct Touched {
        hxEntityHandle owner;
        int clipModelNumber;
        const hxClipModel* model;
    };
    std::unique_ptr<Touched[]> touched(new Touched[size_t(count > 0 ? count : 1)]);
    int numTouched = 0;
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = gathered[i];
        // Models without an entity, and this entity's own, are no triggers for it.
        if (model->entity == nullptr || model->entity == this) continue;
        touched[size_t(numTouched++)] = Touched{hxEntityHandle(model->entity), model->clipId, model};
    }

    const hxEntityHandle self(this);
    const bool simpleClip = spawnArgs.GetInt("useSimpleTriggerClip", "0") != 0;
    int numFired = 0;
    for (int i = 0; i < numTouched; i++) {
        hxEntity* trigger = touched[size_t(i)].owner.GetEntity();
        // A trigger an earlier reaction removed is passed over.
        if (trigger == nullptr) continue;
        // Only a model its owner still holds is read.
        if (!trigger->OwnsTriggerModel(touched[size_t(i)].model)) continue;
        const hxClipModel* model = touched[size_t(i)].model;
        // The address alone proves little: the owner could have freed this model and made a new
        // one in the same place. The number tells the two apart.
        if (model->clipId != touched[size_t(i)].clipModelNumber) continue;
        if (!trigger->RespondsTo(EV_Touch) && !trigger->HasSignalThreads(SIG_TOUCH)) continue;
        if (filter != nullptr && !trigger->IsType(*filter)) continue;
        // The gathering went by bounds only. Unless "useSimpleTriggerClip" is set, the real shapes
        // must touch as well.
        if (!simpleClip && physics->ContentsTouching(model) == 0) continue;

        trace.contact.contents = model->contents;
        trace.contact.entityNumber = trigger->entityNumber;
        trace.contact.clipId = model->clipId;
        // Counting is by model, so an entity with two touched trigger models is fired twice.
        numFired++;

        // The signal may already remove the trigger, so it is looked up again before the event is
        // sent.
        const hxEntityHandle triggerHandle(trigger);
        trigger->RaiseSignal(SIG_TOUCH);
        if (hxEntity* still = triggerHandle.GetEntity()) still->ProcessEvent(&EV_Touch, this, &trace);
        // Once this entity is gone its members may not be read, so the loop ends here. The result
        // is true because at least this trigger fired.
        if (self.GetEntity() != this) {
            gameLocal.Printf("entity was removed while touching triggers\n");
            return true;
        }
    }
    return numFired > 0;
}

bool hxEntity::OwnsTriggerModel(const hxClipModel* model) const {
    if (model == nullptr || physics == nullptr) return false;
    // The pointer is only compared, never followed, so a model that no longer exists can be asked
    // about.
    for (int j = 0; j < physics->ClipModelCount(); j++) {
        if (physics->ClipModelAt(j) == model) return true;
    }
    return false;
}

bool hxEntity::GroundPointWithin(float distance, hxVec3& point) const {
    if (physics->TouchesGround()) {
        point = physics->OriginOf(0);
        return true;
    }
    hxTrace trace{};
    // In the air, the clip shape is moved along gravity by distance. A fraction below 1 means it
    // hit something, and the point is where the entity's origin would then be, not the contact. On
    // a miss the point is the present origin.
    physics->ClipTranslation(trace, physics->GravityDirection() * distance, nullptr);
    if (trace.fraction < 1.0f) {
        point = trace.endPosition;
        return true;
    }
    point = physics->OriginOf(0);
    return false;
}

float hxEntity::DistanceAcrossGravity(const hxVec3& point) const {
    const hxVec3& g = physics->GravityDirection();
    const hxVec3& o = physics->OriginOf(0);
    // The part of each position along gravity is removed before subtracting, which needs a unit
    // gravity direction. With gravity (0, 0, -1), origin (0, 0, 100) and point (3, 4, 0), delta is
    // (-3, -4, 0), x is 25 and the result about 5.
    const hxVec3 delta = (o - g * (o * g)) - (point - g * (point * g));
    const float x = delta.LengthSqr();
    // x times 1 / sqrt(x) is sqrt(x). For x = 0 the estimate is large but finite, so the product
    // is 0.
    return x * ApproximateInverseSqrt(x);
}

// =============================================================================================
// Script events
// =============================================================================================

void hxEntity::Event_SetContents(int contents) { physics->AssignContents(contents, -1); }
void hxEntity::Event_SetLinearVelocity(const hxVec3* velocity) { physics->AssignLinearVelocity(*velocity, 0); }
void hxEntity::Event_GetLinearVelocity() { hxThread::ReturnVector(physics->LinearVelocityOf(0)); }
void hxEntity::Event_SetAngularVelocity(const hxVec3* velocity) { physics->AssignAngularVelocity(*velocity, 0); }
void hxEntity::Event_GetAngularVelocity() { hxThread::ReturnVector(physics->AngularVelocityOf(0)); }
// Local bounds are relative to the entity's origin: [0] is the lower corner, [1] the upper.
void hxEntity::Event_GetMins() { hxThread::ReturnVector(physics->LocalBoundsOf(-1)[0]); }
void hxEntity::Event_GetMaxs() { hxThread::ReturnVector(physics->LocalBoundsOf(-1)[1]); }

void hxEntity::Event_GetSize() {
    const hxBounds& bounds = physics->LocalBoundsOf(-1);
    hxThread::ReturnVector(bounds[1] - bounds[0]);
}

void hxEntity::Event_SetSize(const hxVec3* mins, const hxVec3* maxs) {
    physics->AssignClipBox(hxBounds(*mins, *maxs), 1.0f);
}

void hxEntity::Event_ApplyImpulse(hxEntity* other, const hxVec3* point, const hxVec3* impulse) {
    // Going through ApplyImpulseAt lets the entity absorb a script's impulse like any other.
    ApplyImpulseAt(other, 0, *point, *impulse);
}

void hxEntity::Event_Touches(hxEntity* other) {
    if (other == nullptr) {
        hxThread::ReturnInt(0);
        return;
    }
    const hxBounds& mine = physics->WorldBoundsOf(-1);
    // Bounds are compared, not shapes: two round models near each other's corners can count as
    // touching.
    hxThread::ReturnInt(mine.IntersectsBounds(other->physics->WorldBoundsOf(-1)) ? 1 : 0);
}

void hxEntity::Event_GetLastBlocker() {
    const int number = LastBlockerNumber();
    // The number is checked before it indexes the entity table. No blocker, the world and an
    // emptied slot all end the same way: the script gets this entity back, never null.
    hxEntity* blocker = number >= 0 && number < MAX_GENTITIES && number != WORLD_ENTITY_NUM ? gameLocal.entities[number]
                                                                                              : nullptr;
    hxThread::ReturnEntity(blocker != nullptr ? blocker : this);
}
