// Where the player's eye is: first person, the model's camera joint, the third-person orbit and
// the vehicle chase camera; and the body drawn where the client's correction fading shows it.
#include "matchmod/player/Player.h"

#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/YawAxis.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int MASK_CAMERA = 1;   // solid only
constexpr float CAMERA_BOX = 4.0f;
constexpr float CAMERA_RISE = 32.0f;

// Pitch that looks from the view at the focus; a focus straight above counts 1 unit away.
float PitchTowards(const hxVec3& view, const hxVec3& focus) {
    const hxVec3 d = focus - view;
    const float dist = std::max(std::sqrt(d.x * d.x + d.y * d.y), 1.0f);
    return -std::atan2(d.z, dist) * hxMath::RAD_TO_DEG;
}
}  // namespace

void hxPlayer::EyePositionAndAxis(hxVec3& origin, hxMat3& axis) const {
    if (health <= 0) {
        axis = hxAngles(-15.0f, viewAngles.yaw, 40.0f).ToMat3();
        origin = EyePoint();
        return;
    }
    hxVec3 shakeOrigin;
    hxAngles shakeAngles;
    playerView.ShakeView(shakeOrigin, shakeAngles, physicsObj.WorldBoundsOf());
    // Seated, the eye is the seat's: shaken and kicked, but no bob and no nodal offsets.
    if (vehicleSeat.Vehicle() != nullptr) {
        hxMat3 seatAxis;
        vehicleSeat.GetSeatTransform(origin, seatAxis);
        origin += shakeOrigin;
        axis = (shakeAngles + playerView.KickAngles()).ToMat3() * seatAxis;
        return;
    }
    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    origin = EyePoint() + viewBob + shakeOrigin;
    const hxAngles angles = viewAngles + viewBobAngles + shakeAngles + playerView.KickAngles();
    axis = eyeAxis.Of(angles, [](const hxAngles& a) { return a.ToMat3(); }) * gravityAxis;
    // The neck pivot.
    origin += g_viewNodalZ.FloatValue() * physicsObj.GravityDirection();
    origin += g_viewNodalZ.FloatValue() * axis[2] + g_viewNodalX.FloatValue() * axis[0];
}

void hxPlayer::PlaceFirstPersonView() {
    const int modelView = pm_modelView.IntegerValue();
    if (modelView != 1 && !(modelView == 2 && health <= 0)) {
        EyePositionAndAxis(firstPersonViewOrigin, firstPersonViewAxis);
        return;
    }
    hxAngles angles = viewBobAngles + playerView.KickAngles();
    angles.yaw += viewAxis[0].ToYaw();
    hxVec3 jointOffset(0.0f, 0.0f, 0.0f);
    hxMat3 jointAxis = hxMat3::IDENTITY;
    if (hxAnimator* animator = AnimatorOf()) {
        animator->JointTransformAt(animator->FindJoint("camera"), gameLocal.gameTime, jointOffset, jointAxis);
    }
    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    const hxMat3 m = viewAxis * gravityAxis;
    firstPersonViewOrigin = (jointOffset + modelOffset) * m + physicsObj.OriginOf(0) + viewBob;
    firstPersonViewAxis = jointAxis * angles.ToMat3() * gravityAxis;
}

void hxPlayer::PlaceThirdPersonView(float angle, float range, float height, bool clip) {
    if (!renderView) renderView = std::make_unique<hxRenderViewParms>();
    hxAngles angles = viewAngles;
    hxVec3 eye;
    hxMat3 eyeAxis;
    EyePositionAndAxis(eye, eyeAxis);
    if (angle != 0.0f) angles.pitch = 0.0f;
    angles.pitch = std::min(angles.pitch, 45.0f);

    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    const hxVec3 up = gravityAxis[2];
    hxVec3 focus = eye + 512.0f * angles.ToForward();
    focus.z += height;
    hxVec3 view = eye + (height + 8.0f) * up;

    angles.pitch *= 0.5f;
    const hxMat3 axis = angles.ToMat3() * gravityAxis;
    const float radians = angle * hxMath::DEG_TO_RAD;
    view -= axis[0] * (range * std::cos(radians));
    view += axis[1] * (range * std::sin(radians));

    if (clip) {
        const hxBounds box(hxVec3(-CAMERA_BOX, -CAMERA_BOX, -CAMERA_BOX), hxVec3(CAMERA_BOX, CAMERA_BOX, CAMERA_BOX));
        hxTrace trace{};
        gameLocal.TraceBounds(this, trace, eye, view, box, MASK_CAMERA, this);
        if (trace.fraction != 1.0f) {
            view = trace.endPosition + (1.0f - trace.fraction) * CAMERA_RISE * up;
            gameLocal.TraceBounds(this, trace, eye, view, box, MASK_CAMERA, this);
            view = trace.endPosition;
        }
    }
    angles.pitch = PitchTowards(view, focus);
    angles.yaw -= angle;
    renderView->viewOrigin = view;
    renderView->viewAxis = angles.ToMat3() * gravityAxis;
    renderView->viewId = 0;
}

void hxPlayer::PlaceVehicleView(bool clip) {
    hxEntity* v = vehicleSeat.Vehicle();
    if (v == nullptr || v->physics == nullptr) return;
    if (!renderView) renderView = std::make_unique<hxRenderViewParms>();
    // The camera follows the vehicle as it is drawn.
    const hxVec3 o = v->renderEntity.origin;
    hxAngles angles = v->renderEntity.axis.ToAngles();
    angles.yaw += pm_thirdPersonAngle.FloatValue();
    angles.pitch += 25.0f;

    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    const hxVec3 up = gravityAxis[2];
    const hxVec3 focus = o + 512.0f * angles.ToForward();
    hxVec3 view = o + 8.0f * up;
    const hxMat3 axis = angles.ToMat3() * gravityAxis;

    const float speed = std::fabs(v->physics->LinearVelocityOf(0) * v->physics->AxisOf(0)[0]);
    const float target =
        std::min(pm_vehicleCameraScaleMax.FloatValue(), speed * pm_vehicleCameraSpeedScale.FloatValue()) +
        pm_vehicleCameraMinDist.FloatValue();
    vehicleCameraDistance += (float(gameLocal.frameMsec) * 0.001f) * (target - vehicleCameraDistance);
    view -= axis[0] * vehicleCameraDistance;

    if (clip) {
        // The box turns with the vehicle; what the vehicle rides on does not stop the camera.
        // The clip model lives on the stack, so it goes on every path.
        const hxClipModel box(hxBounds(hxVec3(-CAMERA_BOX, -CAMERA_BOX, -CAMERA_BOX),
                                       hxVec3(CAMERA_BOX, CAMERA_BOX, CAMERA_BOX)),
                              0);
        const hxMat3& boxAxis = v->physics->AxisOf(0);
        const hxEntity* master = v->AttachMaster();
        hxTrace trace{};
        gameLocal.Translation(v, trace, o, view, &box, boxAxis, MASK_CAMERA, v, master);
        if (trace.fraction != 1.0f) {
            view = trace.endPosition + (1.0f - trace.fraction) * CAMERA_RISE * up;
            gameLocal.Translation(v, trace, o, view, &box, boxAxis, MASK_CAMERA, v, master);
            view = trace.endPosition;
        }
    }
    angles.pitch = PitchTowards(view, focus);
    renderView->viewOrigin = view;
    renderView->viewAxis = angles.ToMat3() * gravityAxis;
    renderView->viewId = 0;
}

bool hxPlayer::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    // A ragdoll is drawn where its figure's base lies.
    if (IsActiveAF()) {
        const_cast<hxPlayer*>(this)->GetAF()->GetBaseOffsetAndAxis(origin, axis);
        return true;
    }
    // Seated, the body turns with its seat; it is placed by its bind, so no offset.
    if (vehicleSeat.Vehicle() != nullptr) {
        hxVec3 seatOrigin;
        vehicleSeat.GetPositionTransform(seatOrigin, axis);
        origin.Zero();
        return true;
    }
    // The entity's render update asks through its const interface; the player itself is
    // never const, and the smoothing runs once per frame whoever asks first.
    const_cast<hxPlayer*>(this)->UpdateErrorSmoothing();
    if (gameLocal.frameNum >= teleportFrame && PredictionErrorDecayActive()) {
        axis = smoothedYawAxis.Of(hxAngles(0.0f, smoothedAngles.yaw, 0.0f),
                                  [](const hxAngles& yawOnly) { return hxYawAxis(yawOnly.yaw); });
        const hxVec3 e = smoothedOrigin - physicsObj.OriginOf(0);
        origin = hxVec3(e * axis[0], e * axis[1], e * axis[2]);
    } else {
        origin = modelOffset;
        axis = viewAxis;
    }
    return true;
}
