// The particle physics: the step (master following, the floor drop, flight with bounces, the
// ground slide with contact friction), the slide with its water rule, the snapshot and the save
// record.
#include "matchmod/physics/Physics_Particle.h"

#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/SlideHelpers.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <bit>

HX_CLASS_DECLARATION(hxPhysics_Base, wzPhysics_Particle)

namespace {

// Each step's ground probe looks a quarter unit along gravity.
constexpr float GROUND_PROBE_DEPTH = 0.25f;
// Least cosine between the surface normal and straight up, about 45 degrees of slope. A 60 degree
// slope gives 0.5 and is not ground.
constexpr float GROUND_MIN_NORMAL = 0.7f;
// Length of one step's drop in floor-drop mode, not a limit on the whole fall. A floor 300 units
// below is reached in the third step, and a later sweep that cannot move at all ends the drop.
constexpr float FLOOR_DROP_DEPTH = 128.0f;
// Velocity kept on entering water.
constexpr float WATER_VELOCITY_SCALE = 0.4f;

// Floats cross the snapshot as their raw bit patterns, so the reader gets exactly the written
// value back, with no rounding.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }
float Float(int32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

// A rest time of -1 means moving, so a new object is simulated until it settles.
wzPhysics_Particle::wzPhysics_Particle() {
    clipMask = CONTENTS_SOLID;
    current.restTime = -1;
    saved.restTime = -1;
    // No ground until the owner gives a gravity; it still falls with the game's.
    gravityNormal.Zero();
}

wzPhysics_Particle::~wzPhysics_Particle() {
    delete clipModel;
    clipModel = nullptr;
}

void wzPhysics_Particle::AssignFriction(float linear, float angular, float contact) {
    linearFriction = linear;
    angularFriction = angular;
    contactFriction = contact;
}

// A value outside 0 to 1 leaves the old bounciness in place, but the allow flag is taken either
// way: (1.5, true) turns bouncing on with the previous strength.
void wzPhysics_Particle::AssignBounciness(float newBounciness, bool allow) {
    allowBounce = allow;
    if (newBounciness >= 0.0f && newBounciness <= 1.0f) bounciness = newBounciness;
}

// Keeps the axis the clip model already has, as the world axis is stored there and not in the
// state. Without a clip model this does nothing.
void wzPhysics_Particle::LinkAt(const hxVec3& origin) {
    if (clipModel != nullptr) clipModel->LinkIntoSectors(owner, 0, origin, clipModel->axis, -1);
}

// Passing the current model again only relinks it. With freeOld false the caller has to delete the
// old one. Null is accepted and leaves a point object without contents.
void wzPhysics_Particle::SetClipModel(hxClipModel* model, float, int, bool freeOld) {
    if (clipModel != nullptr && clipModel != model && freeOld) delete clipModel;
    clipModel = model;
    LinkAt(current.origin);
}

void wzPhysics_Particle::AssignContents(int contents, int) {
    if (clipModel == nullptr) return;
    clipModel->SetContents(contents);
}

int wzPhysics_Particle::ContentsOf(int) const { return clipModel != nullptr ? clipModel->contents : 0; }

const hxBounds& wzPhysics_Particle::LocalBoundsOf(int) const {
    return clipModel != nullptr ? clipModel->bounds : hxBounds::ZERO;
}

// Without a clip model the result is a box of no size at the origin, kept in one member that the
// next call overwrites.
const hxBounds& wzPhysics_Particle::WorldBoundsOf(int) const {
    if (clipModel != nullptr) return clipModel->absoluteBounds;
    pointBounds = hxBounds(current.origin);
    return pointBounds;
}

int wzPhysics_Particle::LastSimTime() const { return gameLocal.gameTime; }

// Simulate skips an unbound object whose rest time is 0 or more, so both the time and the owner's
// thinking flag have to change for motion to resume.
void wzPhysics_Particle::WakeUp() {
    current.restTime = -1;
    if (owner != nullptr) owner->EnableThinking(TH_PHYSICS);
}

// Velocity is lost here, so a later WakeUp starts the object from standstill.
void wzPhysics_Particle::SettleToRest() {
    current.restTime = gameLocal.gameTime;
    current.velocity.Zero();
    if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
}

// Copying the state does not move the clip model. It is linked again first, and then the contacts,
// which are not part of the state, are gathered anew.
void wzPhysics_Particle::UnstashState() {
    current = saved;
    LinkAt(current.origin);
    RefreshContacts();
}

// The fallback of zero origin and identity axis lets callers apply the transform without testing
// the result: a local origin then equals the world one.
bool wzPhysics_Particle::MasterFrameOf(hxVec3& origin, hxMat3& axis) const {
    if (owner != nullptr && owner->MasterFrame(origin, axis)) return true;
    origin.Zero();
    axis = hxMat3::IDENTITY;
    return false;
}

// For a bound object the argument is relative to the master. With the master at (100, 0, 0) and
// unrotated, (10, 0, 0) puts the object at (110, 0, 0).
void wzPhysics_Particle::PlaceOrigin(const hxVec3& origin, int) {
    current.localOrigin = origin;
    if (hasMaster) {
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        current.origin = mo + origin * ma;
    } else {
        current.origin = origin;
    }
    LinkAt(current.origin);
    WakeUp();
}

void wzPhysics_Particle::PlaceAxis(const hxMat3& axis, int) {
    // The bound step reads this one and multiplies it by the master's axis.
    current.localAxis = axis;
    if (clipModel != nullptr) clipModel->LinkIntoSectors(owner, 0, clipModel->origin, axis, -1);
    WakeUp();
}

void wzPhysics_Particle::ShiftBy(const hxVec3& translation, int) {
    current.localOrigin += translation;
    current.origin += translation;
    LinkAt(current.origin);
    WakeUp();
}

// Turns the origin about the rotation's own centre, not about the object, so an object away from
// that centre also changes place.
void wzPhysics_Particle::TurnBy(const hxRotation& rotation, int) {
    const hxMat3& r = rotation.ToMat3();
    current.origin = (current.origin - rotation.GetOrigin()) * r + rotation.GetOrigin();
    if (hasMaster) {
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        // Inverse of the mapping in PlaceOrigin. The transpose serves as the inverse because a
        // rotation matrix is orthonormal.
        current.localOrigin = (current.origin - mo) * ma.Transpose();
    } else {
        current.localOrigin = current.origin;
    }
    if (clipModel != nullptr) clipModel->LinkIntoSectors(owner, 0, current.origin, clipModel->axis * r, -1);
    WakeUp();
}

// With a clip model this is the place where it was last linked. A change to current.origin does
// not show here until LinkAt has run.
const hxVec3& wzPhysics_Particle::OriginOf(int) const {
    return clipModel != nullptr ? clipModel->origin : current.origin;
}

const hxMat3& wzPhysics_Particle::AxisOf(int) const {
    return clipModel != nullptr ? clipModel->axis : hxMat3::IDENTITY;
}

void wzPhysics_Particle::AssignLinearVelocity(const hxVec3& velocity, int) {
    current.velocity = velocity;
    WakeUp();
}

void wzPhysics_Particle::ClipTranslation(hxTrace& results, const hxVec3& translation,
                                         const hxClipModel* model) const {
    SweepTranslation(owner, clipModel, current.origin, AxisOf(0), clipMask, results, translation, model);
}

void wzPhysics_Particle::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    SweepRotation(owner, clipModel, current.origin, AxisOf(0), clipMask, results, rotation, model);
}

// Null tests against everything in the world, otherwise against the one model given. Only contents
// in clipMask count, and a point object touches nothing.
int wzPhysics_Particle::ContentsTouching(const hxClipModel* model) const {
    if (clipModel == nullptr) return 0;
    if (model == nullptr) return gameLocal.Contents(owner, clipModel->origin, clipModel, clipModel->axis, clipMask, owner);
    return gameLocal.ContentsModel(owner, clipModel->origin, clipModel, clipModel->axis, clipMask,
                                   model->GetCollisionModel(), model->origin, model->axis);
}

void wzPhysics_Particle::ClipOff() {
    if (clipModel != nullptr) clipModel->enabled = false;
}

void wzPhysics_Particle::ClipOn() {
    if (clipModel != nullptr) clipModel->enabled = true;
}

void wzPhysics_Particle::UnlinkClipModels() {
    if (clipModel != nullptr) clipModel->UnlinkFromSectors();
}

void wzPhysics_Particle::LinkClipModels() { LinkAt(current.origin); }

// Rebuilds the list from nothing and returns whether there is any contact. Callers that have moved
// the object link the clip model beforehand.
bool wzPhysics_Particle::RefreshContacts() {
    DropContacts();
    GatherGravityContacts(clipModel);
    NoteContactEntitiesOfContacts();
    return contacts.Num() != 0;
}

void wzPhysics_Particle::AttachToMaster(hxEntity* master, bool) {
    if (master != nullptr) {
        // The local origin is taken only on the change from unbound to bound, from the current
        // world place, so binding does not make the object jump. A call while already bound just
        // drops the contacts.
        if (!hasMaster) {
            hxVec3 mo;
            hxMat3 ma;
            MasterFrameOf(mo, ma);
            current.localOrigin = (current.origin - mo) * ma.Transpose();
            hasMaster = true;
        }
        DropContacts();
    } else if (hasMaster) {
        hasMaster = false;
        // The object may have come to rest before it was bound. Without the wake-up it would hang
        // in the air where the master left it.
        WakeUp();
    }
}

// Velocity given by a pusher: the distance from the saved origin over the push time. Two units in
// 50 ms make 40 units per second. The saved state must therefore hold the pose from before the
// push. A time of zero or less would break the division and leaves the old value.
void wzPhysics_Particle::NotePushed(int deltaTimeMsec) {
    if (deltaTimeMsec <= 0) return;
    current.pushVelocity = (current.origin - saved.origin) / (static_cast<float>(deltaTimeMsec) * 0.001f);
}

void wzPhysics_Particle::Sweep(hxTrace& trace, const hxVec3& start, const hxVec3& end, const hxEntity* pass2) const {
    gameLocal.Translation(owner, trace, start, end, clipModel, AxisOf(0), clipMask, owner, pass2);
}

void wzPhysics_Particle::ProbeGround() {
    wzParticleState& s = current;
    // Without a gravity direction there is no down to probe.
    if (IsZeroVector(gravityNormal)) {
        s.onGround = false;
        return;
    }
    hxTrace trace{};
    Sweep(trace, s.origin, s.origin + gravityNormal * GROUND_PROBE_DEPTH, nullptr);
    // A client's entity is never ground.
    s.onGround = trace.fraction < 1.0f && -(gravityNormal * trace.contact.normal) >= GROUND_MIN_NORMAL &&
                 trace.contact.entityNumber >= MAX_CLIENTS;
}

// Moves up to the first obstacle and changes the velocity for what was hit. The rest of the move
// is dropped, except at water, where the loop sweeps again from the point of contact. The order of
// the cases matters: water, own bounciness, bouncy material, then the plain stop.
void wzPhysics_Particle::SlideMove(hxVec3& origin, hxVec3& velocity, const hxVec3& delta) {
    hxVec3 move = delta;
    for (int waterRetries = 0;; waterRetries++) {
        hxTrace trace{};
        Sweep(trace, origin, origin + move, passEntity.GetEntity());
        origin = trace.endPosition;
        if (trace.fraction == 1.0f) return;

        bool stopped = false;
        // The owner is told before any bounce is worked out, so it sees the incoming velocity. It
        // is also told of water, and it can set stopped to prevent the reflection below.
        const bool handled = owner != nullptr && owner->HandleImpactEx(trace, velocity, stopped);
        const hxVec3& normal = trace.contact.normal;

        const hxEntity* hit = EntityAtNumber(trace.contact.entityNumber);
        if (hit != nullptr && hit->physics != nullptr && (hit->physics->ContentsOf(-1) & CONTENTS_WATER) != 0) {
            // With the water bit gone from the mask, the next sweep can enter the volume instead
            // of stopping at its surface again. The velocity drops from 100 to 40, for example.
            clipMask &= ~CONTENTS_WATER;
            current.inWater = true;
            velocity *= WATER_VELOCITY_SCALE;
            move = ClipAgainstSurface(move, normal);
            // Only an entity mixing water with solid bits can be hit again; that is bounded.
            if (waterRetries == MAX_WATER_RETRIES) return;
            continue;
        }
        if (!current.inWater && allowBounce && bounciness != 0.0f) {
            // Mirrors the velocity at the surface, then scales all of it. With bounciness 0.5 and
            // a floor normal of (0, 0, 1), (100, 0, -200) becomes (100, 0, 200) and then (50, 0,
            // 100).
            if (!stopped) velocity = (velocity - normal * (2.0f * (velocity * normal))) * bounciness;
            return;
        }
        if (allowBounce && trace.contact.material != nullptr &&
            (trace.contact.material->GetSurfaceFlags() & hxMaterial::SURF_BOUNCE) != 0) {
            // A bouncy material reflects without loss. This is reached only in water or with a
            // bounciness of zero, since the case above returns.
            velocity -= normal * (2.0f * (velocity * normal));
            return;
        }
        // Only an impact the owner reported as handled takes away the velocity into the surface.
        // Otherwise the velocity stays as it is.
        if (handled) velocity = ClipAgainstSurface(velocity, normal);
        return;
    }
}

// Takes the first case that applies: following the master, resting, dropping to the floor, or
// ordinary motion. False comes only from the resting or zero-length step. A bound object follows
// its master even if its rest time is set.
bool wzPhysics_Particle::Simulate(int stepMsec, int) {
    const float t = static_cast<float>(stepMsec) * 0.001f;
    wzParticleState& s = current;

    if (hasMaster) {
        const hxVec3 oldOrigin = s.origin;
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        s.origin = mo + s.localOrigin * ma;
        const hxMat3 axis = s.localAxis * ma;
        if (clipModel != nullptr) clipModel->LinkIntoSectors(owner, 0, s.origin, axis, -1);
        hxTrace trace{};
        // The object already stands at its new place. This sweep from the old one only finds
        // something to report to the owner and does not hold the object back.
        gameLocal.Translation(owner, trace, oldOrigin, s.origin, clipModel, axis, clipMask, owner);
        if (trace.fraction < 1.0f && owner != nullptr) owner->HandleImpact(trace, s.origin - oldOrigin);
        DrawDebug();
        return true;
    }
    if (s.restTime >= 0 || !(t > 0.0f)) {
        DrawDebug();
        return false;
    }

    // Floor-drop mode ignores velocity and friction. It goes on over as many steps as needed and
    // ends at rest, on the floor, in solid or outside the world.
    if (dropToFloor) {
        bool settle = false;
        if (testSolid) {
            // Cleared before the test, so the start position is checked once and not on each step
            // of the drop. An object that starts in solid settles where it is.
            testSolid = false;
            if (ContentsTouching(nullptr) != 0) {
                gameLocal.DeveloperWarning("entity in solid '%s' type '%s' at (%s)",
                                           owner != nullptr ? owner->NameText() : "",
                                           owner != nullptr ? owner->GetClassname() : "", s.origin.ToString(0));
                settle = true;
            }
        }
        if (!settle) {
            hxTrace trace{};
            Sweep(trace, s.origin, s.origin + gravityNormal * FLOOR_DROP_DEPTH, nullptr);
            s.origin = trace.endPosition;
            LinkAt(s.origin);
            // No movement at all means the floor is reached. A sweep that was merely cut short has
            // moved the object, and the next step confirms the landing.
            if (trace.fraction == 0.0f) {
                SettleToRest();
                RefreshContacts();
                dropToFloor = false;
                return true;
            }
            if (!LiesOutsideWorld()) return true;
            gameLocal.Warning("entity outside world bounds '%s' type '%s' at (%s)",
                              owner != nullptr ? owner->NameText() : "", owner != nullptr ? owner->GetClassname() : "",
                              s.origin.ToString(0));
        }
        SettleToRest();
        dropToFloor = false;
        return true;
    }

    // From here to LinkAt below the clip model is in no sector, and the sweeps use the state's
    // origin. A return added in between would leave the object unlinked.
    if (clipModel != nullptr) clipModel->UnlinkFromSectors();
    ProbeGround();
    // Positive when moving against gravity. With no gravity direction the z axis stands in for up.
    const float upSpeed = IsZeroVector(gravityNormal) ? s.velocity.z : -(s.velocity * gravityNormal);
    // An object with some bounciness that falls faster than 10 units per second takes the flight
    // branch, where contact friction does not slow it. In water, or with no bounciness, it may
    // slide at any falling speed.
    const bool bouncesOnImpact = bounciness > 0.0f && upSpeed < -10.0f && !s.inWater;

    if (s.onGround && upSpeed <= 1.0f && !bouncesOnImpact) {
        const float d = s.velocity * gravityNormal;
        const float speed = (s.velocity + gravityNormal * d).Length();
        // Scaling alone would shrink the velocity for ever without reaching zero, so below this
        // limit only the part along gravity is kept.
        if (speed < 1.0f) {
            s.velocity = gravityNormal * d;
        } else {
            // Works out to the factor 1 - contactFriction * t, not below zero, so strong friction
            // or a long step cannot reverse the motion. A friction of 5 over 0.02 s keeps 0.9 of
            // the velocity. The division is fine because speed is at least 1 here.
            s.velocity *= std::max(0.0f, speed - speed * contactFriction * t) / speed;
        }
        // Taken before the gravity part is removed below, so this step still presses the object to
        // the ground, while the velocity does not carry that part into the next one.
        const hxVec3 move = s.velocity * t;
        s.velocity -= gravityNormal * (s.velocity * gravityNormal);
        // Rest needs a move of zero. An object with only a little downward velocity left makes one
        // more short slide, and settles in the next step if that impact gave it no new velocity.
        if (IsZeroVector(move)) {
            SettleToRest();
        } else {
            SlideMove(s.origin, s.velocity, move);
        }
    } else {
        // An object that is leaving the ground must not count as standing, or it would miss the
        // gravity below.
        if (upSpeed > 0.0f) s.onGround = false;
        SlideMove(s.origin, s.velocity, s.velocity * t);
        if (s.onGround && upSpeed < 10.0f) {
            s.velocity -= gravityNormal * (s.velocity * gravityNormal);
        } else {
            // Added after the move, so it takes effect in the next step. With a gravity of 1000
            // and steps of 0.016 s, an object dropped from standstill stays put in the first step,
            // gains 16 units per second and then falls about 0.26 units.
            s.velocity += gravityVector * t;
        }
    }

    LinkAt(s.origin);
    DrawDebug();
    RefreshContacts();
    // A push counts for one ordinary step only.
    s.pushVelocity.Zero();

    if (LiesOutsideWorld()) {
        gameLocal.Warning("clip model outside world bounds for entity '%s' at (%s)",
                          owner != nullptr ? owner->NameText() : "", s.origin.ToString(0));
        // Stops an object that has left the world from falling without end.
        SettleToRest();
    }
    return true;
}

void wzPhysics_Particle::DrawDebug() const {
    if (clipModel != nullptr && collisionModelManager != nullptr &&
        (rb_showBodies.BoolValue() || (rb_showActive.BoolValue() && current.restTime < 0))) {
        hxCollisionModelHandle model = clipModel->GetCollisionModel();
        if (model != nullptr) {
            collisionModelManager->DrawModel(model, clipModel->origin, clipModel->axis, hxVec3(0, 0, 0),
                                             hxMat3::IDENTITY, 0.0f);
        }
    }
    if (!rb_showContacts.BoolValue() || gameLocal.renderWorld == nullptr) return;
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < contacts.Num(); i++) {
        const hxVec3& p = contacts[i].point;
        const hxVec3& n = contacts[i].normal;
        // Horizontal direction at right angles to the normal. For a floor or ceiling it has no
        // length and cannot be normalized, so the x axis is used instead.
        hxVec3 x(-n.y, n.x, 0.0f);
        if (x.LengthSqr() != 0.0f) {
            x.Normalize();
        } else {
            x.Set(1.0f, 0.0f, 0.0f);
        }
        const hxVec3 y = x.Cross(n);
        gameLocal.renderWorld->DrawDebugLine(white, p, p + n * 6.0f, 0, false);
        gameLocal.renderWorld->DrawDebugLine(white, p - x * 2.0f, p + x * 2.0f, 0, false);
        gameLocal.renderWorld->DrawDebugLine(white, p - y * 2.0f, p + y * 2.0f, 0, false);
    }
}

// The rest time, ground flag and origin plainly; velocities against zero; the local pose only
// while bound, its origin against the world one.
void wzPhysics_Particle::PackSnapshot(hxDeltaBitMsg& msg) const {
    const wzParticleState& s = current;
    msg.WriteBits(s.restTime, 32);
    msg.WriteBits(s.onGround ? 1 : 0, 1);
    for (int i = 0; i < 3; i++) msg.WriteBits(Bits(s.origin[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(s.velocity[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(s.pushVelocity[i]), 32);
    msg.WriteBits(hasMaster ? 1 : 0, 1);
    if (!hasMaster) return;
    // Three components are enough, as the reader rebuilds the fourth of a unit quaternion.
    const hxCQuat q = s.localAxis.ToCompactQuat();
    msg.WriteBits(Bits(q.x), 32);
    msg.WriteBits(Bits(q.y), 32);
    msg.WriteBits(Bits(q.z), 32);
    // The reader needs the same base value, so the world origin has to go out earlier in the
    // message.
    for (int i = 0; i < 3; i++) msg.WriteDelta(Bits(s.origin[i]), Bits(s.localOrigin[i]), 32);
}

// Must read the same fields in the same order and widths as PackSnapshot, or everything after the
// first difference is garbage.
void wzPhysics_Particle::UnpackSnapshot(hxDeltaBitMsg& msg) {
    wzParticleState& s = current;
    s.restTime = msg.ReadBits(32);
    s.onGround = msg.ReadBits(1) != 0;
    // The raw bits are kept because they are the base for the local origin's delta further down.
    int32_t origin[3];
    for (int i = 0; i < 3; i++) {
        origin[i] = msg.ReadBits(32);
        s.origin[i] = Float(origin[i]);
    }
    for (int i = 0; i < 3; i++) s.velocity[i] = Float(msg.ReadDelta(0, 32));
    for (int i = 0; i < 3; i++) s.pushVelocity[i] = Float(msg.ReadDelta(0, 32));
    // This bit only tells whether a local pose follows. It does not change hasMaster, which
    // AttachToMaster sets.
    if (msg.ReadBits(1) != 0) {
        const float qx = Float(msg.ReadBits(32));
        const float qy = Float(msg.ReadBits(32));
        const float qz = Float(msg.ReadBits(32));
        s.localAxis = hxCQuat(qx, qy, qz).ToMat3();
        for (int i = 0; i < 3; i++) s.localOrigin[i] = Float(msg.ReadDelta(origin[i], 32));
    }
    LinkAt(s.origin);
}

namespace {

// The order of the calls is the record's format and has to match ReadState. A new field needs a
// place in both.
void WriteState(hxSaveGame* savefile, const wzParticleState& s) {
    savefile->WriteInt(s.restTime);
    savefile->WriteVec3(s.localOrigin);
    savefile->WriteMat3(s.localAxis);
    savefile->WriteVec3(s.pushVelocity);
    savefile->WriteVec3(s.origin);
    savefile->WriteVec3(s.velocity);
    savefile->WriteBool(s.onGround);
    savefile->WriteBool(s.inWater);
}

void ReadState(hxRestoreGame* savefile, wzParticleState& s) {
    savefile->ReadInt(s.restTime);
    savefile->ReadVec3(s.localOrigin);
    savefile->ReadMat3(s.localAxis);
    savefile->ReadVec3(s.pushVelocity);
    savefile->ReadVec3(s.origin);
    savefile->ReadVec3(s.velocity);
    savefile->ReadBool(s.onGround);
    savefile->ReadBool(s.inWater);
}

}  // namespace

void wzPhysics_Particle::Save(hxSaveGame* savefile) const {
    WriteState(savefile, current);
    WriteState(savefile, saved);
    savefile->WriteFloat(linearFriction);
    savefile->WriteFloat(angularFriction);
    savefile->WriteFloat(contactFriction);
    savefile->WriteFloat(bounciness);
    savefile->WriteBool(allowBounce);
    // Written even without a clip model, so the record keeps the same layout. Restore reads the
    // bounds and discards them.
    savefile->WriteBounds(clipModel != nullptr ? clipModel->bounds : hxBounds::ZERO);
    savefile->WriteBool(dropToFloor);
    savefile->WriteBool(testSolid);
    savefile->WriteBool(hasMaster);
    savefile->WriteBool(reserved);
    // The entity is stored by its spawn id, as a pointer would mean nothing after loading.
    savefile->WriteInt(passEntity.GetSpawnId());
    savefile->WriteClipModel(clipModel);
}

// Reads everything into locals and assigns only at the end, so a record that fails part way leaves
// the object as it was.
void wzPhysics_Particle::Restore(hxRestoreGame* savefile) {
    wzParticleState readCurrent;
    wzParticleState readSaved;
    float friction[3] = {0.0f, 0.0f, 0.0f};
    float readBounciness = 0.0f;
    bool readAllowBounce = false;
    hxBounds unusedBounds;
    // In the order of Save: dropToFloor, testSolid, hasMaster, reserved.
    bool flags[4] = {false, false, false, false};
    int32_t pass = 0;
    hxClipModel* model = nullptr;
    ReadState(savefile, readCurrent);
    ReadState(savefile, readSaved);
    for (float& f : friction) savefile->ReadFloat(f);
    savefile->ReadFloat(readBounciness);
    savefile->ReadBool(readAllowBounce);
    savefile->ReadBounds(unusedBounds);
    for (bool& flag : flags) savefile->ReadBool(flag);
    savefile->ReadInt(pass);
    // Checked before the clip model, so none is built from a record that is already broken.
    if (savefile->Failed()) return;
    savefile->ReadClipModel(model);
    if (savefile->Failed()) {
        // Until it is assigned below, the model belongs to this function, which has to free it on
        // failure.
        delete model;
        return;
    }
    current = readCurrent;
    saved = readSaved;
    linearFriction = friction[0];
    angularFriction = friction[1];
    contactFriction = friction[2];
    bounciness = readBounciness;
    allowBounce = readAllowBounce;
    dropToFloor = flags[0];
    testSolid = flags[1];
    hasMaster = flags[2];
    reserved = flags[3];
    passEntity.SetSpawnId(pass);
    // The object owns its clip model, so the replaced one is deleted, unless both are the same.
    if (clipModel != model) delete clipModel;
    clipModel = model;
}
