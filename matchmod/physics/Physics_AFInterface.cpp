// hxPhysics_AF: how the figure answers the physics interface: its bodies' clip models, masses,
// bounds and velocities, impulses and forces, waking and resting, moving and turning, the
// master, pushes and the snapshot.
#include "matchmod/physics/Physics_AF.h"

#include "baselib/math/Math.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/SnapshotBits.h"

#include <vector>

// The snapshot code passes a literal 16 as the width of each packed velocity: 1 sign bit + 5
// exponent bits + 10 mantissa bits. Changing either constant alone would make the packed values
// and that width disagree.
static_assert(AF_VELOCITY_EXPONENT_BITS == 5 && AF_VELOCITY_MANTISSA_BITS == 10,
              "figure velocities travel as 16-bit floats with 5 exponent and 10 mantissa bits");

namespace {

// Shared by every figure and by both bounds methods. A whole-figure result is a reference to this
// object, so copy it before asking for another one.
hxBounds figureBounds;
const hxVec3 kZeroVector(0.0f, 0.0f, 0.0f);

// Packing loses precision: ten mantissa bits resolve about one part in 1024, so a velocity may
// come back slightly changed. VelocityOfPacked must use the same two bit counts to undo it.
int32_t PackedVelocity(float value) {
    return hxMath::FloatToBits(value, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
}
float VelocityOfPacked(int32_t code) {
    return hxMath::BitsToFloat(code, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
}

// Sends the float's exact bit pattern, so 1.0f travels as 0x3f800000 and comes back unchanged.
// Times, origins and axes go this way, unlike the velocities.
void WriteRaw(hxDeltaBitMsg& msg, float value) { msg.WriteBits(static_cast<int32_t>(hxMath::FloatRawBits(value)), 32); }
float ReadRaw(hxDeltaBitMsg& msg) { return hxMath::RawBitsFloat(static_cast<uint32_t>(msg.ReadBits(32))); }

// One body of a snapshot as read, before it is known to fit the figure.
struct SnapshotBody {
    hxVec3 origin;
    // Holds three quaternion components; the fourth follows from the unit length when the axis is
    // rebuilt.
    hxCQuat axis;
    hxVec6 velocity;
};

}  // namespace

// =============================================================================================
// Shapes, masses and bounds
// =============================================================================================

hxClipModel* hxPhysics_AF::ClipModelAt(int id) const {
    // Null means either an id out of range or a body that has no clip model.
    return id >= 0 && id < bodies.Num() ? bodies[id]->clipModel : nullptr;
}

// An id outside the list, such as -1, asks for the mass of the whole figure.
float hxPhysics_AF::MassOf(int id) const {
    return id >= 0 && id < bodies.Num() ? bodies[id]->mass : totalMass;
}

// A valid id changes that body alone, and any other id changes them all. With three bodies, id 1
// sets only the second, while -1 or 7 sets all three.
void hxPhysics_AF::AssignContents(int contents, int id) {
    for (int i = 0; i < bodies.Num(); i++) {
        if (id >= 0 && id < bodies.Num() && i != id) continue;
        hxClipModel* model = bodies[i]->clipModel;
        if (model == nullptr) continue;
        model->SetContents(contents);
    }
}

// For the whole figure the bodies' flags are merged, so contents 1 and 4 give 5. A valid id whose
// body has no clip model gives 0.
int hxPhysics_AF::ContentsOf(int id) const {
    if (id >= 0 && id < bodies.Num()) return bodies[id]->clipModel != nullptr ? bodies[id]->clipModel->contents : 0;
    int contents = 0;
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->clipModel != nullptr) contents |= bodies[i]->clipModel->contents;
    }
    return contents;
}

// A valid id gives the body's bounds in its own clip model's space. Any other id gives bounds
// around all the bodies, expressed in the frame of the first body, which serves as the figure's
// origin.
const hxBounds& hxPhysics_AF::LocalBoundsOf(int id) const {
    if (id >= 0 && id < bodies.Num()) {
        return bodies[id]->clipModel != nullptr ? bodies[id]->clipModel->bounds : hxBounds::ZERO;
    }
    // Without a shape on the first body the result is zero bounds, even if other bodies have
    // shapes.
    if (bodies.Num() == 0 || bodies[0]->clipModel == nullptr) {
        figureBounds = hxBounds::ZERO;
        return figureBounds;
    }
    const hxAFBodyState& first = *bodies[0]->current;
    figureBounds = bodies[0]->clipModel->bounds;
    for (int i = 1; i < bodies.Num(); i++) {
        const hxAFBody* b = bodies[i];
        if (b->clipModel == nullptr) continue;
        hxBounds placed;
        // Each further body is placed relative to the first: its offset is turned into the first
        // body's frame and its axis is multiplied by the transpose of the first one's. The first
        // body's bounds therefore need no transform.
        placed.FromTransformedBounds(b->clipModel->bounds,
                                     hxAFAxisTimes(first.worldAxis, b->current->worldOrigin - first.worldOrigin),
                                     b->current->worldAxis * first.worldAxis.Transpose());
        figureBounds.AddBounds(placed);
    }
    return figureBounds;
}

// Uses the clip models' absolute bounds, so the result is only as recent as their last linking.
const hxBounds& hxPhysics_AF::WorldBoundsOf(int id) const {
    if (id >= 0 && id < bodies.Num()) {
        return bodies[id]->clipModel != nullptr ? bodies[id]->clipModel->absoluteBounds : hxBounds::ZERO;
    }
    figureBounds = hxBounds::ZERO;
    // The first shape replaces the zero bounds instead of being added to them. Adding would pull
    // in the world origin: a span of 100 to 110 would become 0 to 110.
    bool first = true;
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->clipModel == nullptr) continue;
        if (first) {
            figureBounds = bodies[i]->clipModel->absoluteBounds;
            first = false;
        } else {
            figureBounds.AddBounds(bodies[i]->clipModel->absoluteBounds);
        }
    }
    return figureBounds;
}

// Answers with the present game time; no time of the figure's own is kept for this.
int hxPhysics_AF::LastSimTime() const { return gameLocal.gameTime; }

// =============================================================================================
// Impulses and forces
// =============================================================================================

void hxPhysics_AF::ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const {
    // An id out of range yields a default-constructed result, so the caller's struct is still
    // written.
    if (id < 0 || id >= bodies.Num()) {
        *info = hxImpactInfo();
        return;
    }
    const hxAFBody* b = bodies[id];
    const hxAFBodyState& cur = *b->current;
    info->inverseMass = b->inverseMass;
    // The inverse inertia is stored in the body's own frame; multiplying by the axis on both sides
    // turns it into world space.
    info->inverseInertiaTensor = cur.worldAxis.Transpose() * b->inverseInertiaTensor * cur.worldAxis;
    info->position = point - cur.worldOrigin;
    // The velocity is that of the point, not of the body's origin. An angular velocity of (0, 0,
    // 2) at offset (3, 0, 0) adds (0, 6, 0) to the linear part.
    info->velocity = b->LinearVelocity() + b->AngularVelocity().Cross(info->position);
}

// Changes the velocity at once, without waiting for a step. An impulse below the threshold is
// dropped before WakeUp, so it cannot rouse a resting figure. Squares are compared to avoid a
// root: with a threshold of 10, a length of 9 gives 81 against 100 and is ignored.
void hxPhysics_AF::ApplyImpulseAt(int id, const hxVec3& point, const hxVec3& impulse) {
    if (id < 0 || id >= bodies.Num() || noImpact) return;
    // One exactly at the threshold is applied.
    if (impulseThreshold * impulseThreshold > impulse.LengthSqr()) return;
    hxAFBody* b = bodies[id];
    hxAFBodyState& cur = *b->current;
    const hxMat3 inverseWorldInertia = cur.worldAxis.Transpose() * b->inverseInertiaTensor * cur.worldAxis;
    const hxVec3 linear = impulse * b->inverseMass;
    const hxVec3 angular = hxAFAxisTimes(inverseWorldInertia, (point - cur.worldOrigin).Cross(impulse));
    // The spatial velocity holds the linear part in elements 0 to 2 and the angular part in 3 to
    // 5.
    for (int k = 0; k < 3; k++) {
        cur.spatialVelocity[k] += linear[k];
        cur.spatialVelocity[3 + k] += angular[k];
    }
    WakeUp();
}

// The force is handed to the body rather than turned into velocity here. If the figure was at
// rest, WakeUp then adds the weights on top of it. There is no threshold as there is for impulses.
void hxPhysics_AF::ApplyForceAt(int id, const hxVec3& point, const hxVec3& force) {
    if (noImpact || id < 0 || id >= bodies.Num()) return;
    bodies[id]->AddForce(point, force);
    WakeUp();
}

// =============================================================================================
// Rest
// =============================================================================================

void hxPhysics_AF::WakeUp() {
    // Only a figure at rest gets its weight added. The rest time becomes -1 below, so a second
    // call before the next rest does not add the weight twice.
    if (current.restTime >= 0) {
        // A resting figure got no gravity from its last step.
        for (int i = 0; i < bodies.Num(); i++) {
            hxAFBody* b = bodies[i];
            const hxVec3 weight = gravityVector * b->mass;
            for (int k = 0; k < 3; k++) b->current->externalForce[k] += weight[k];
        }
        current.activeTime = 0.0f;
    }
    current.restTime = -1;
    // Reset on every call, even when the figure was already awake, so each disturbance restarts
    // the count of time without movement. The active time restarts only when the figure leaves
    // rest.
    current.noMoveTime = 0.0f;
    if (owner != nullptr) owner->EnableThinking(TH_PHYSICS);
}

// Velocities and external forces are cleared so that nothing left over acts on the figure when it
// wakes; WakeUp relies on this when it adds the weights. The rest time records when the figure
// settled, and the owner stops its physics thinking.
void hxPhysics_AF::SettleToRest() {
    current.restTime = gameLocal.gameTime;
    for (int i = 0; i < bodies.Num(); i++) {
        bodies[i]->current->spatialVelocity.Zero();
        bodies[i]->current->externalForce.Zero();
    }
    if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
}

// Saves the figure's state and each body's state as one set. NotePushed measures from the saved
// body pose, so this has to be called before the move it is to measure.
void hxPhysics_AF::StashState() {
    saved = current;
    for (int i = 0; i < bodies.Num(); i++) bodies[i]->saved = *bodies[i]->current;
}

void hxPhysics_AF::UnstashState() {
    current = saved;
    for (int i = 0; i < bodies.Num(); i++) *bodies[i]->current = bodies[i]->saved;
    // Contacts depend on where the bodies are, so they are refreshed only after every body is back
    // in place.
    RefreshContacts();
}

// =============================================================================================
// Moving and turning
// =============================================================================================

void hxPhysics_AF::PlaceOrigin(const hxVec3& origin, int) {
    // The whole figure is shifted until its first body stands on the given origin; the id plays no
    // part.
    if (bodies.Num() == 0) return;
    hxVec3 target = origin;
    if (masterBody != nullptr) {
        // With a master, the origin is given in master space. For an unturned master at (100, 0,
        // 0), an origin of (10, 0, 0) means (110, 0, 0) in the world; a first body at (90, 0, 0)
        // then makes the figure shift by (20, 0, 0).
        target = masterBody->current->worldOrigin + origin * masterBody->current->worldAxis;
    }
    ShiftBy(target - bodies[0]->current->worldOrigin, -1);
}

void hxPhysics_AF::PlaceAxis(const hxMat3& axis, int) {
    if (bodies.Num() == 0) return;
    const hxMat3 target = masterBody != nullptr ? axis * masterBody->current->worldAxis : axis;
    // The turn still needed: the first body's present axis times this matrix gives the target
    // axis.
    const hxMat3 relative = bodies[0]->current->worldAxis.Transpose() * target;
    hxRotation rotation = relative.ToRotation();
    // Turning about the first body's origin leaves that body in place while the others swing
    // around it.
    rotation.SetOrigin(bodies[0]->current->worldOrigin);
    TurnBy(rotation, -1);
}

void hxPhysics_AF::ShiftBy(const hxVec3& translation, int) {
    // When locked, the constraints keep their world-held data and only the bodies move. Otherwise
    // both move by the same amount, so the constraints are not strained.
    if (!worldConstraintsLocked) {
        for (int i = 0; i < constraints.Num(); i++) constraints[i]->Translate(translation);
    }
    for (int i = 0; i < bodies.Num(); i++) bodies[i]->current->worldOrigin += translation;
    WakeUp();
    // The clip models are relinked only once all bodies have their new poses. TurnBy keeps the
    // same order.
    RelinkAllBodies();
}

void hxPhysics_AF::TurnBy(const hxRotation& rotation, int) {
    if (!worldConstraintsLocked) {
        for (int i = 0; i < constraints.Num(); i++) constraints[i]->Rotate(rotation);
    }
    const hxMat3& turn = rotation.ToMat3();
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBodyState& cur = *bodies[i]->current;
        // The origin turns around the rotation's centre. In a half turn about a vertical line
        // through (10, 0, 0), a body at (14, 0, 0) goes to (6, 0, 0).
        cur.worldOrigin = rotation.GetOrigin() + (cur.worldOrigin - rotation.GetOrigin()) * turn;
        cur.worldAxis = cur.worldAxis * turn;
    }
    WakeUp();
    RelinkAllBodies();
}

// Sets one body's velocity and leaves the others alone; an id out of range does nothing, so -1
// does not mean the whole figure here. Even a zero velocity wakes the figure.
void hxPhysics_AF::AssignLinearVelocity(const hxVec3& velocity, int id) {
    if (id < 0 || id >= bodies.Num()) return;
    for (int k = 0; k < 3; k++) bodies[id]->current->spatialVelocity[k] = velocity[k];
    WakeUp();
}

void hxPhysics_AF::AssignAngularVelocity(const hxVec3& velocity, int id) {
    if (id < 0 || id >= bodies.Num()) return;
    for (int k = 0; k < 3; k++) bodies[id]->current->spatialVelocity[3 + k] = velocity[k];
    WakeUp();
}

// The result refers to a scratch vector that PushedLinearVelocity also writes. Copy it before the
// next call, or two references will both show the later value. The angular pair shares its own
// scratch vector in the same way.
const hxVec3& hxPhysics_AF::LinearVelocityOf(int id) const {
    if (id < 0 || id >= bodies.Num()) return kZeroVector;
    linearScratch = bodies[id]->LinearVelocity();
    return linearScratch;
}

const hxVec3& hxPhysics_AF::AngularVelocityOf(int id) const {
    if (id < 0 || id >= bodies.Num()) return kZeroVector;
    angularScratch = bodies[id]->AngularVelocity();
    return angularScratch;
}

// =============================================================================================
// Clipping
// =============================================================================================

void hxPhysics_AF::ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const {
    results = hxTrace{};
    // Starting from 1 lets any blocked sweep win and leaves a full, unblocked move when none is.
    results.fraction = 1.0f;
    for (int i = 0; i < bodies.Num(); i++) {
        const hxAFBody* b = bodies[i];
        if (b->clipModel == nullptr || b->clipModel->GetTraceModel() == nullptr) continue;
        hxTrace trace{};
        SweepTranslation(owner, b->clipModel, b->current->worldOrigin, b->current->worldAxis, b->clipMask, trace,
                         translation, model);
        // The comparison is strict, so on a tie the earlier body's hit stays.
        if (trace.fraction < results.fraction) results = trace;
    }
    if (bodies.Num() > 0) {
        // The winning trace ends at the body that was hit, so the end pose is rewritten for the
        // first body. With fractions 0.75 and 0.25 and a move of (40, 0, 0), it ends 10 units
        // along, while the contact details stay those of the blocked body.
        results.endPosition = bodies[0]->current->worldOrigin + results.fraction * translation;
        results.endOrientation = bodies[0]->current->worldAxis;
    }
}

// Works as ClipTranslation does, with each body swept around the rotation's own centre.
void hxPhysics_AF::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    results = hxTrace{};
    results.fraction = 1.0f;
    for (int i = 0; i < bodies.Num(); i++) {
        const hxAFBody* b = bodies[i];
        if (b->clipModel == nullptr || b->clipModel->GetTraceModel() == nullptr) continue;
        hxTrace trace{};
        SweepRotation(owner, b->clipModel, b->current->worldOrigin, b->current->worldAxis, b->clipMask, trace,
                      rotation, model);
        if (trace.fraction < results.fraction) results = trace;
    }
    if (bodies.Num() > 0) {
        hxRotation partial = rotation;
        // The angle is cut to the part that was free: 90 degrees at a fraction of 0.5 leaves 45.
        // The first body's end pose is then computed from this partial turn.
        partial.SetAngle(rotation.GetAngle() * results.fraction);
        const hxAFBodyState& first = *bodies[0]->current;
        results.endPosition = partial.GetOrigin() + (first.worldOrigin - partial.GetOrigin()) * partial.ToMat3();
        results.endOrientation = first.worldAxis * partial.ToMat3();
    }
}

// Merges what each shape touches in its present pose, without any movement. Bodies lacking a trace
// model add nothing.
int hxPhysics_AF::ContentsTouching(const hxClipModel* model) const {
    int contents = 0;
    for (int i = 0; i < bodies.Num(); i++) {
        const hxClipModel* shape = bodies[i]->clipModel;
        if (shape == nullptr || shape->GetTraceModel() == nullptr) continue;
        contents |= ContentsTouchedBy(owner, shape, model);
    }
    return contents;
}

// Only clears the enabled flag; unlike UnlinkClipModels it leaves the models linked in their
// sectors.
void hxPhysics_AF::ClipOff() {
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->clipModel != nullptr) bodies[i]->clipModel->enabled = false;
    }
}

void hxPhysics_AF::ClipOn() {
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->clipModel != nullptr) bodies[i]->clipModel->enabled = true;
    }
}

void hxPhysics_AF::UnlinkClipModels() {
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->clipModel != nullptr) bodies[i]->clipModel->UnlinkFromSectors();
    }
}

// =============================================================================================
// Master and pushes
// =============================================================================================

void hxPhysics_AF::AttachToMaster(hxEntity* master, bool) {
    // The master argument only decides between attaching and detaching; the frame itself is asked
    // of the owner. Without an owner, the frame is the world origin with an identity axis.
    if (master != nullptr) {
        hxVec3 masterOrigin(0.0f, 0.0f, 0.0f);
        hxMat3 masterAxis = hxMat3::IDENTITY;
        if (owner != nullptr) owner->MasterFrame(masterOrigin, masterAxis);
        // The conversion into master space happens once, when the master body is created. Calling
        // again with a master already present only updates its pose; converting again would offset
        // the constraints twice.
        if (masterBody == nullptr) {
            masterBody = new hxAFBody();
            // World-held data of constraints without a second body moves into master space.
            hxRotation rotation = masterAxis.Transpose().ToRotation();
            for (int i = 0; i < constraints.Num(); i++) {
                if (constraints[i]->body2 != nullptr) continue;
                constraints[i]->Translate(-masterOrigin);
                constraints[i]->Rotate(rotation);
            }
            WakeUp();
        }
        masterBody->current->worldOrigin = masterOrigin;
        masterBody->current->worldAxis = masterAxis;
    } else if (masterBody != nullptr) {
        // Undoes the attach in reverse order, turning first and then moving. With an unturned
        // master at (100, 0, 0), a point at (130, 0, 0) was held as (30, 0, 0) and returns to 130.
        // Had the master body's pose since been updated to 150, the point would come out at 180.
        hxRotation rotation = masterBody->current->worldAxis.ToRotation();
        for (int i = 0; i < constraints.Num(); i++) {
            if (constraints[i]->body2 != nullptr) continue;
            constraints[i]->Rotate(rotation);
            constraints[i]->Translate(masterBody->current->worldOrigin);
        }
        // The figure owns the master body, and its pose is needed until the loop above is done.
        delete masterBody;
        masterBody = nullptr;
        WakeUp();
    }
}

void hxPhysics_AF::NotePushed(int deltaTimeMsec) {
    // A push of no duration gives no velocity.
    if (bodies.Num() == 0 || deltaTimeMsec == 0) return;
    const hxAFBody* b = bodies[0];
    // The turn from the saved axis to the present one, found by multiplying the saved axis's
    // transpose with it.
    const hxRotation rotation = (b->saved.worldAxis.Transpose() * b->current->worldAxis).ToRotation();
    // Milliseconds become a rate per second: 50 ms gives 20, so a move of 2 units counts as 40
    // units per second.
    const float s = 1.0f / (static_cast<float>(deltaTimeMsec) * 0.001f);
    const hxVec3 linear = (b->current->worldOrigin - b->saved.worldOrigin) * s;
    // The factor 0.017453292 turns degrees into radians, and the minus sign reverses the sense of
    // the rotation's angle.
    const hxVec3 angular = rotation.GetVec() * (-rotation.GetAngle() * 0.017453292f) * s;
    for (int k = 0; k < 3; k++) {
        // Pushes add up, so several noted in turn give the sum of their velocities.
        current.pushVelocity[k] += linear[k];
        current.pushVelocity[3 + k] += angular[k];
    }
}

const hxVec3& hxPhysics_AF::PushedLinearVelocity() const {
    linearScratch.Set(current.pushVelocity[0], current.pushVelocity[1], current.pushVelocity[2]);
    return linearScratch;
}

const hxVec3& hxPhysics_AF::PushedAngularVelocity() const {
    angularScratch.Set(current.pushVelocity[3], current.pushVelocity[4], current.pushVelocity[5]);
    return angularScratch;
}

// The caller's array must hold at least maximum entries; the search stops once that many are
// found. A contact counts whichever of its two sides the body is on.
int hxPhysics_AF::ContactConstraintsOfBody(int bodyId, hxAFConstraint** out, int maximum) const {
    if (bodyId < 0 || bodyId >= bodies.Num() || maximum <= 0) return 0;
    const hxAFBody* body = bodies[bodyId];
    int found = 0;
    for (int i = 0; i < contactConstraintCount && found < maximum; i++) {
        hxAFConstraint_Contact* c = contactConstraints[i];
        if (c->body1 == body || c->body2 == body) out[found++] = c;
    }
    return found;
}

// =============================================================================================
// Snapshot
// =============================================================================================

void hxPhysics_AF::PackSnapshot(hxDeltaBitMsg& msg) const {
    const int32_t packedZero = PackedVelocity(0.0f);
    // All 32 bits are sent, so the -1 of an awake figure survives.
    msg.WriteBits(current.restTime, 32);
    WriteRaw(msg, current.noMoveTime);
    WriteRaw(msg, current.activeTime);
    // Each velocity is coded against a packed zero, and UnpackSnapshot must use the same base to
    // rebuild it. The order and width of every field here must match the reads there.
    for (int k = 0; k < 6; k++) msg.WriteDelta(packedZero, PackedVelocity(current.pushVelocity[k]), 16);
    // AddBody keeps the count within 8 bits.
    msg.WriteBits(bodies.Num(), 8);
    for (int i = 0; i < bodies.Num(); i++) {
        const hxAFBodyState& cur = *bodies[i]->current;
        const hxCQuat q = cur.worldAxis.ToCompactQuat();
        WriteRaw(msg, cur.worldOrigin.x);
        WriteRaw(msg, cur.worldOrigin.y);
        WriteRaw(msg, cur.worldOrigin.z);
        WriteRaw(msg, q.x);
        WriteRaw(msg, q.y);
        WriteRaw(msg, q.z);
        for (int k = 0; k < 6; k++) msg.WriteDelta(packedZero, PackedVelocity(cur.spatialVelocity[k]), 16);
    }
}

void hxPhysics_AF::UnpackSnapshot(hxDeltaBitMsg& msg) {
    const int32_t packedZero = PackedVelocity(0.0f);
    // Values are read into a copy, so a dropped snapshot leaves the figure untouched, and fields
    // that are not sent keep their present values.
    hxAFFigureState state = current;
    state.restTime = msg.ReadBits(32);
    state.noMoveTime = ReadRaw(msg);
    state.activeTime = ReadRaw(msg);
    for (int k = 0; k < 6; k++) state.pushVelocity[k] = VelocityOfPacked(msg.ReadDelta(packedZero, 16));

    // The sender's records are read whole, so the message stays in step whatever the count.
    const int count = msg.ReadBits(8) & 0xff;
    std::vector<SnapshotBody> records(static_cast<size_t>(count));
    for (SnapshotBody& r : records) {
        r.origin.x = ReadRaw(msg);
        r.origin.y = ReadRaw(msg);
        r.origin.z = ReadRaw(msg);
        r.axis.x = ReadRaw(msg);
        r.axis.y = ReadRaw(msg);
        r.axis.z = ReadRaw(msg);
        for (int k = 0; k < 6; k++) r.velocity[k] = VelocityOfPacked(msg.ReadDelta(packedZero, 16));
    }
    if (count != bodies.Num()) {
        // The warning is given once per figure; later mismatches are dropped silently.
        if (!warnedSnapshotCount) {
            gameLocal.DeveloperWarning("articulated figure snapshot with %d bodies dropped for entity '%s' which has %d",
                                       count, OwnerName(), bodies.Num());
            warnedSnapshotCount = true;
        }
        return;
    }

    // The rest time comes from the sender, so WakeUp is not called: it would overwrite that time
    // and could add the weights.
    current = state;
    for (int i = 0; i < count; i++) {
        hxAFBodyState& cur = *bodies[i]->current;
        const SnapshotBody& r = records[static_cast<size_t>(i)];
        cur.worldOrigin = r.origin;
        cur.worldAxis = r.axis.ToMat3();
        cur.spatialVelocity = r.velocity;
    }
    RelinkAllBodies();
}
