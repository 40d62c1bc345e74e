// The player's render view: a camera's, its own first-person eye or a third-person offset,
// smoothed while a followed client's view is shown, with the field of view of the moment.
#include "matchmod/player/Player.h"

#include "framework/Common.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"

#include <string>

namespace {
constexpr int VIRTUAL_WIDTH = 640;
constexpr int VIRTUAL_HEIGHT = 480;

// The camera's own view, or where a plain entity stands looking along its axis.
void FillFromCamera(hxEntity* camera, hxRenderViewParms* view) {
    // A camera that sets no field of view of its own shows the default one.
    gameLocal.CalcFov(g_fov.FloatValue(), view->fovX, view->fovY);
    if (camera->IsType(hxCamera::Type)) {
        static_cast<hxCamera*>(camera)->GetViewParms(view);
        return;
    }
    view->viewOrigin = camera->physics->OriginOf(0);
    view->viewAxis = camera->physics->AxisOf(0);
}
}  // namespace

void hxPlayer::CalculateRenderView() {
    if (physics->ClipModelCount() > 0) viewOrigin = physics->OriginOf(0);
    // The eye the own view starts from; without a body there is no eye but the view itself.
    if (physics->ClipModelCount() > 0) {
        PlaceFirstPersonView();
    } else {
        firstPersonViewOrigin = viewOrigin;
        firstPersonViewAxis = viewAngles.ToMat3();
    }
}

void hxPlayer::ResetFollowSmoothing() {
    followSmoothStart = 0;
    followBaseAngles = hxAngles(0.0f, 0.0f, 0.0f);
}

void hxPlayer::SmoothFollowedView(hxMat3& axis) {
    if (gameLocal.GetFollowedClient() < 0) return;
    const int32_t elapsed = usercmd.gameTime - followSmoothStart;
    const int32_t span = usercmd.realTime - followSmoothStart;
    if (elapsed < 0 || span <= 0 || elapsed >= span) return;
    const hxAngles unsmoothed = axis.ToAngles();
    hxAngles delta = unsmoothed - followBaseAngles;
    delta.WrapTo180();
    axis = (followBaseAngles + delta * (float(elapsed) / float(span))).ToMat3();
    if (usercmd.realTime < usercmd.gameTime + gameLocal.frameMsec) {
        followSmoothStart = usercmd.realTime;
        followBaseAngles = unsmoothed;
    }
}

void hxPlayer::BuildRenderView() {
    CalculateRenderView();
    if (!renderView) renderView = std::make_unique<hxRenderViewParms>();
    *renderView = hxRenderViewParms{};
    hxRenderViewParms* view = renderView.get();
    for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) view->shaderParms[i] = gameLocal.globalShaderParms[i];
    view->globalMaterial = gameLocal.GetGlobalMaterial();
    view->time = gameLocal.gameTime;
    view->x = 0;
    view->y = 0;
    view->width = VIRTUAL_WIDTH;
    view->height = VIRTUAL_HEIGHT;
    view->viewId = 0;

    hxEntity* gameCamera = gameLocal.GetCamera();
    hxEntity* privateCamera = cameraViewEntity.GetEntity();
    if (!noclip && gameCamera != nullptr) {
        FillFromCamera(privateCamera != nullptr ? privateCamera : gameCamera, view);
    } else if (gameCamera == nullptr && privateCamera != nullptr) {
        FillFromCamera(privateCamera, view);
    } else {
        BuildOwnView(view);
        gameLocal.CalcFov(CalcFov(true), view->fovX, view->fovY);
    }

    if (view->fovY == 0.0f) {
        common->Error("renderView->fov_y == 0");
        return;
    }
    if (g_showviewpos.IntegerValue() != 0) {
        const std::string origin = view->viewOrigin.ToString(2);
        const std::string angles = view->viewAxis.ToAngles().ToString(2);
        gameLocal.Printf("%s : %s\n", origin.c_str(), angles.c_str());
    }
}

void hxPlayer::BuildOwnView(hxRenderViewParms* view) {
    const int ownViewId = entityNumber + 1;
    if (g_stopTime.IntegerValue() != 0) {
        view->viewOrigin = firstPersonViewOrigin;
        view->viewAxis = firstPersonViewAxis;
        SmoothFollowedView(view->viewAxis);
        firstPersonViewAxis = view->viewAxis;
        if (pm_thirdPerson.IntegerValue() == 0) view->viewId = ownViewId;
        return;
    }
    const bool clip = pm_thirdPersonClip.IntegerValue() != 0;
    if (pm_thirdPerson.IntegerValue() != 0 && vehicleSeat.IsInVehicle()) {
        PlaceVehicleView(clip);
    } else if (pm_thirdPerson.IntegerValue() != 0) {
        PlaceThirdPersonView(pm_thirdPersonAngle.FloatValue(), pm_thirdPersonRange.FloatValue(),
                             pm_thirdPersonHeight.FloatValue(), clip);
    } else if (pm_thirdPersonDeath.IntegerValue() != 0) {
        const int32_t now = gameLocal.gameTime;
        const float range = now < minRespawnTime ? float(now - minRespawnTime + 3000) * 0.04f + 20.0f : 140.0f;
        PlaceThirdPersonView(0.0f, range, 0.0f, false);
    } else {
        view->viewOrigin = firstPersonViewOrigin;
        view->viewAxis = firstPersonViewAxis;
        SmoothFollowedView(view->viewAxis);
        firstPersonViewAxis = view->viewAxis;
        view->viewId = ownViewId;
        return;
    }
    // The offset views wrote the record themselves; they keep view identifier 0.
    SmoothFollowedView(view->viewAxis);
}
