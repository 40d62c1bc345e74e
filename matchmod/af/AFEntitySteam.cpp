// The steam pipe and the four-finger claw.
#include "matchmod/af/AFEntitySteam.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/physics/AFConstraint.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorld.h"

#include <cstring>

// Runs two articulated figures. The pipe reads its keys and ties a force to one body in
// SetupSteam, which both Spawn and Restore use; while its think bit is set, a frame update pushes
// that body with a fresh random sideways force, and the steam model follows the body before the
// base update runs. The claw looks up four named hinges in Spawn and keeps plain pointers into the
// figure, through which two events set or freeze the steering target. Those pointers are not
// saved: Restore finds the hinges again by name before it reads their records.
HX_CLASS_DECLARATION(hxAFEntity_Base, hxAFEntity_SteamPipe)
HX_CLASS_DECLARATION_EVENTS(hxAFEntity_Base, hxAFEntity_ClawFourFingers)
HX_EVENT(EV_SetFingerAngle, hxAFEntity_ClawFourFingers::Event_SetFingerAngle)
HX_EVENT(EV_StopFingers, hxAFEntity_ClawFourFingers::Event_StopFingers)
HX_END_CLASS

namespace {

constexpr uint32_t TH_THINK_FLAG = 1;
constexpr float FINGER_STEER_SPEED = 0.5f;
// The order is part of the save format: Save writes the hinges by index without their names, so
// swapping two entries would give a finger another one's record.
const char* const FINGER_NAMES[hxAFEntity_ClawFourFingers::NUM_FINGERS] = {"claw1", "claw2", "claw3", "claw4"};

}  // namespace

// =============================================================================================
// The steam pipe
// =============================================================================================

hxAFEntity_SteamPipe::~hxAFEntity_SteamPipe() {
    if (steamModelDefHandle >= 0 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->FreeEntityDef(steamModelDefHandle);
    }
    steamModelDefHandle = -1;
}

void hxAFEntity_SteamPipe::Spawn() {
    LoadAF(nullptr);
    SetCombatModel();
    InstallPhysics(af.GetPhysics());
    SetFlag(EF_TAKEDAMAGE, true);
    SetupSteam();
}

void hxAFEntity_SteamPipe::SetupSteam() {
    steamForce = spawnArgs.GetFloat("steamForce", "2000");
    steamUpForce = spawnArgs.GetFloat("steamUpForce", "10");
    hxPhysics_AF* figure = af.GetPhysics();
    steamBody = figure->GetBodyId(spawnArgs.GetString("steamBody", ""));
    // The force's point is in the body's own frame: its origin, so the steam pushes the body's
    // centre wherever the body has swung to.
    force.AssignPosition(figure, steamBody, hxVec3(0.0f, 0.0f, 0.0f));

    // The old definition has to go before the handle is reset, or nothing could free it later and
    // a second steam model would stay in the world.
    if (steamModelDefHandle >= 0 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->FreeEntityDef(steamModelDefHandle);
    }
    steamModelDefHandle = -1;
    steamRenderEntity = hxRenderEntityParms();
    steamRenderEntity.shaderParms[0] = 1.0f;
    steamRenderEntity.shaderParms[1] = 1.0f;
    steamRenderEntity.shaderParms[2] = 1.0f;
    const hxStr steamModel = spawnArgs.GetString("model_steam", "");
    if (steamModel.Length() > 0) {
        const hxRenderModel* model = nullptr;
        // A name without a dot is tried as a model declaration first; one with a dot, such as
        // steam.lwo, goes straight to the model manager, which is also the fallback when the
        // declaration or its model is absent.
        if (std::strchr(steamModel.Text(), '.') == nullptr && declManager != nullptr) {
            if (const hxDecl* decl = declManager->FindType(DECL_MODELDEF, steamModel.Text(), false)) {
                model = static_cast<const hxDeclModelDef*>(decl)->RenderModel();
            }
        }
        if (model == nullptr && renderModelManager != nullptr) model = renderModelManager->LookupModel(steamModel.Text());
        steamRenderEntity.model = model;
        steamRenderEntity.bounds = model != nullptr ? model->GetBounds(&steamRenderEntity) : hxBounds::ZERO;
        steamRenderEntity.origin = figure->OriginOf(steamBody);
        steamRenderEntity.axis = figure->AxisOf(steamBody);
        if (gameLocal.renderWorld != nullptr) {
            steamModelDefHandle = gameLocal.renderWorld->CreateEntityDef(steamRenderEntity);
        }
    }
    EnableThinking(TH_THINK_FLAG);
}

void hxAFEntity_SteamPipe::FrameUpdate() {
    if ((thinkFlags & TH_THINK_FLAG) != 0) {
        const float r1 = gameLocal.random.RandomFloat();
        const float r2 = gameLocal.random.RandomFloat();
        // Maps each draw from 0..1 to -1..1 before scaling, while the third component stays
        // constant. With steamForce 2000 and steamUpForce 10, draws of 0.75 and 0.25 give (1000,
        // -1000, 10).
        force.AssignForce(hxVec3((r1 - 0.5f) * 2.0f * steamForce, (r2 - 0.5f) * 2.0f * steamForce, steamUpForce));
        force.ActOnPhysics(gameLocal.gameTime);
    }
    if (steamModelDefHandle >= 0 && gameLocal.renderWorld != nullptr) {
        steamRenderEntity.origin = af.GetPhysics()->OriginOf(steamBody);
        steamRenderEntity.axis = af.GetPhysics()->AxisOf(steamBody);
        gameLocal.renderWorld->UpdateEntityDef(steamModelDefHandle, steamRenderEntity);
    }
    hxAFEntity_Base::FrameUpdate();
}

// =============================================================================================
// The claw
// =============================================================================================

void hxAFEntity_ClawFourFingers::Spawn() {
    LoadAF(nullptr);
    SetCombatModel();
    hxPhysics_AF* figure = af.GetPhysics();
    figure->worldConstraintsLocked = true;
    figure->forcePushable = true;
    InstallPhysics(figure);
    SetFlag(EF_TAKEDAMAGE, true);
    for (int i = 0; i < NUM_FINGERS; i++) {
        hxAFConstraint* c = figure->FindConstraintByName(FINGER_NAMES[i]);
        // The type is checked before the cast, since only a hinge may be used through these
        // pointers. On an error the remaining fingers stay null, which the events test for.
        if (c == nullptr || c->type != CONSTRAINT_HINGE) {
            gameLocal.Error("hxClaw_FourFingers '%s': can't find claw constraint '%s'", NameText(), FINGER_NAMES[i]);
            return;
        }
        fingers[i] = static_cast<hxAFConstraint_Hinge*>(c);
    }
}

void hxAFEntity_ClawFourFingers::Event_SetFingerAngle(float angle) {
    for (hxAFConstraint_Hinge* finger : fingers) {
        if (finger == nullptr) continue;
        finger->SetSteerAngle(angle);
        finger->SetSteerSpeed(FINGER_STEER_SPEED);
    }
    // A figure at rest has to be woken, or the new target would not move the fingers.
    af.GetPhysics()->WakeUp();
}

void hxAFEntity_ClawFourFingers::Event_StopFingers() {
    for (hxAFConstraint_Hinge* finger : fingers) {
        // The target becomes the angle reached so far: a finger at 20 on its way to 45 now holds
        // 20. The steer speed stays as it was.
        if (finger != nullptr) finger->SetSteerAngle(finger->GetAngle());
    }
}

void hxAFEntity_ClawFourFingers::Save(hxSaveGame* savefile) const {
    for (const hxAFConstraint_Hinge* finger : fingers) {
        if (finger != nullptr) finger->Save(savefile);
    }
}

void hxAFEntity_ClawFourFingers::Restore(hxRestoreGame* savefile) {
    for (int i = 0; i < NUM_FINGERS; i++) {
        hxAFConstraint* c = af.GetPhysics()->FindConstraintByName(FINGER_NAMES[i]);
        // A figure without the finger would read another record in its place: stop there.
        if (c == nullptr || c->type != CONSTRAINT_HINGE) {
            savefile->Error("hxClaw_FourFingers '%s': can't find claw constraint '%s'", NameText(), FINGER_NAMES[i]);
            return;
        }
        fingers[i] = static_cast<hxAFConstraint_Hinge*>(c);
        fingers[i]->Restore(savefile);
        // A failed read ends the loop, so later fingers are not filled from a broken stream.
        if (savefile->Failed()) return;
    }
    SetCombatModel();
    LinkCombatModel();
}
