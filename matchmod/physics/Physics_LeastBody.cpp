// The shared least body: rest, stashing, and the clip tests of its one clip model.
#include "matchmod/physics/Physics_LeastBody.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"

// Stops the body, keeps one pose and velocity pair aside, and passes clip tests to shared helpers
// together with the body's own owner, clip model and pose. Stashing leaves out the rest flag and
// rest time, and there is a single slot, so a second stash replaces the first.
void hxPhysics_LeastBody::SettleToRest() {
    resting = true;
    restTime = gameLocal.gameTime;
    linearVelocity.Zero();
    angularVelocity.Zero();
}

void hxPhysics_LeastBody::StashState() {
    saved.pose = body.current;
    saved.linearVelocity = linearVelocity;
    saved.angularVelocity = angularVelocity;
}

void hxPhysics_LeastBody::UnstashState() {
    body.current = saved.pose;
    linearVelocity = saved.linearVelocity;
    angularVelocity = saved.angularVelocity;
    // Comes last, so that the clip model is linked with the restored pose in place.
    body.Relink();
}

void hxPhysics_LeastBody::ClipTranslation(hxTrace& results, const hxVec3& translation,
                                          const hxClipModel* model) const {
    SweepTranslation(body.owner, body.clipModel, body.current.origin, body.current.axis, clipMask, results, translation,
                     model);
}

void hxPhysics_LeastBody::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    SweepRotation(body.owner, body.clipModel, body.current.origin, body.current.axis, clipMask, results, rotation,
                  model);
}

int hxPhysics_LeastBody::ContentsTouching(const hxClipModel* model) const {
    return ContentsTouchedBy(body.owner, body.clipModel, model);
}
