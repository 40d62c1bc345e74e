// The figures that burst into gibs (hxAFEntity_Gibbable) and the plain map figure
// (hxAFEntity_Generic) that loads at spawn, falls or rests, and is thrown by "activate".
#include "matchmod/af/AFEntity.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorld.h"

#include <bit>
#include <cstdint>

namespace {

// Damage must leave health below this for "gib" to tear the entity apart.
constexpr int GIB_HEALTH = -20;
// One gib burst for the whole game in this many ms, so a crowd gibbed at once stays cheap.
constexpr int GIB_SPACING_MS = 200;
// Scales the sum of the hit direction and the outward direction. With both of unit length, a gib
// leaves at anything from 0, when they cancel, to about 450, when they agree.
constexpr float GIB_SPEED = 225.0f;
constexpr float GIB_LIFE_SECONDS = 1.5f;
// Contents and clip mask of a solid gib: it is a corpse and hits solid.
constexpr int GIB_CONTENTS = 1024;
constexpr int GIB_CLIPMASK = 1;
// The shader parameter that starts the burn-away of gibs and of the gibbed look.
constexpr int SHADERPARM_GIBTIME = 7;

// The fast inverse square root with one refinement: the gibs' push directions are part of how
// they fly, so the approximation is kept as the figures always had it.
hxVec3 RoughNormal(const hxVec3& v) {
    const float q = v.LengthSqr();
    // A gib centred exactly on the body has no outward direction. It keeps the zero vector and
    // flies along the hit direction alone.
    if (q == 0.0f) return v;
    const uint32_t bits = 0x5f3759dfu - (std::bit_cast<uint32_t>(q) >> 1);
    float r = std::bit_cast<float>(bits);
    // One Newton step on the estimate of 1/sqrt(q). It brings the error under 0.2 percent, so
    // results are close to unit length but not exactly 1.
    r = r * (1.5f - 0.5f * q * r * r);
    return v * r;
}

// Contents and clip mask are cleared before the unlink, so the bodies neither block nor collide,
// and the rest comes last so that they stay where they are.
void MakeNonSolidAndRest(hxPhysics* physics) {
    physics->AssignContents(0, -1);
    physics->AssignClipMask(0, -1);
    physics->UnlinkClipModels();
    physics->SettleToRest();
}

// A null name is looked up as an empty one. Callers still test the result for null, so they do
// nothing further if Error returns.
const hxDict* DamageDefOrError(const char* damageDefName) {
    const char* name = damageDefName != nullptr ? damageDefName : "";
    const hxDict* def = gameLocal.FindEntityDefDict(name, false);
    if (def == nullptr) gameLocal.Error("Unknown damageDef '%s'", name);
    return def;
}

// Looked up at spawn and restore so that the first gib does not load it mid-frame.
void TouchGibDamageDef() {
    if (declManager != nullptr) declManager->FindType(DECL_ENTITYDEF, "damage_Gib", false);
}

}  // namespace

// =============================================================================================
// Gibbable figures
// =============================================================================================

hxAFEntity_Gibbable::~hxAFEntity_Gibbable() {
    // -1 means no definition was made. This handle belongs to the gib model alone, apart from the
    // one for the entity's normal model.
    if (gibModelDefHandle != -1) {
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(gibModelDefHandle);
        gibModelDefHandle = -1;
    }
}

void hxAFEntity_Gibbable::Spawn() {
    InitGibModel();
    gibbed = false;
    TouchGibDamageDef();
}

// Resets the handle without freeing anything, so call it just where no gib definition is live, as
// Spawn and Restore do. The handle is not saved; after a restore SubmitVisuals creates the
// definition afresh.
void hxAFEntity_Gibbable::InitGibModel() {
    gibModel = nullptr;
    gibModelDefHandle = -1;
    const hxStr name = spawnArgs.GetString("model_gib", "");
    if (name.Length() == 0) return;
    const hxDecl* decl = declManager != nullptr ? declManager->FindType(DECL_MODELDEF, name.Text(), false) : nullptr;
    // The key is tried as a model declaration first and as a plain render model second. A
    // declaration that is found decides the matter, even if it yields no model.
    if (decl != nullptr) {
        gibModel = static_cast<const hxDeclModelDef*>(decl)->RenderModel();
    } else if (renderModelManager != nullptr) {
        gibModel = renderModelManager->LookupModel(name.Text());
    }
    const hxRenderModel* model = renderEntity.model;
    // SubmitVisuals draws the gib model with a copy of the body's render entity, so a pose built
    // for one skeleton has to fit the other joint for joint.
    if (gibModel != nullptr && model != nullptr && gibModel->JointCount() != model->JointCount()) {
        gameLocal.Error("gib model '%s' has different number of joints than model '%s'", gibModel->Name(),
                        model->Name());
    }
}

void hxAFEntity_Gibbable::SubmitVisuals() {
    if (!gameLocal.newFrame || (thinkFlags & TH_UPDATEVISUALS) == 0) return;
    if (gibbed && !IsConcealed() && gibModel != nullptr && gameLocal.renderWorld != nullptr) {
        // Copied each time, so the gib model follows the body's current position, pose and shader
        // parameters; the model is the one thing replaced. The body's normal model is still
        // submitted by the base call below.
        hxRenderEntityParms gibEntity = renderEntity;
        gibEntity.model = gibModel;
        if (gibModelDefHandle == -1) {
            gibModelDefHandle = gameLocal.renderWorld->CreateEntityDef(gibEntity);
        } else {
            gameLocal.renderWorld->UpdateEntityDef(gibModelDefHandle, gibEntity);
        }
    }
    hxAFEntity_Base::SubmitVisuals();
}

void hxAFEntity_Gibbable::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                        const char* damageDefName, float damageScale, int location) {
    if (!HasFlag(EF_TAKEDAMAGE)) return;
    hxAFEntity_Base::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    // Tested after the base class has applied the hit, so health already includes it. The
    // comparison is strict: a figure left at -20 stays whole, one left at -21 bursts if its "gib"
    // key is set.
    if (health < GIB_HEALTH && spawnArgs.GetInt("gib", "0") != 0) GibEffects(direction, damageDefName);
}

// Returns whether the steps ran, which lets the figure with a head hide that head at the right
// moment. True does not promise a burst: the decal setting or the spacing may have held the gibs
// back.
bool hxAFEntity_Gibbable::GibEffectsSteps(const hxVec3& direction, const char* damageDefName) {
    if (gibbed) return false;
    const hxDict* def = DamageDefOrError(damageDefName);
    if (def == nullptr) return false;
    if (def->GetInt("gibNonSolid", "0") != 0) {
        MakeNonSolidAndRest(af.GetPhysics());
    } else {
        af.GetPhysics()->AssignContents(GIB_CONTENTS, -1);
        af.GetPhysics()->AssignClipMask(GIB_CLIPMASK, -1);
    }
    UnlinkCombatModel();
    if (g_decals.IntegerValue() != 0) {
        // With gibs at time 1000 the next time becomes 1200. A figure gibbed at 1200 still drops
        // nothing and one at 1201 bursts, since the test is strict. The limit lives in gameLocal,
        // so all figures share it.
        if (gameLocal.gameTime > gameLocal.nextGibTime) {
            gameLocal.nextGibTime = gameLocal.gameTime + GIB_SPACING_MS;
            SpawnGibs(direction, damageDefName);
            renderEntity.noShadow = true;
            // The shader works in seconds, so a game time of 12500 ms is stored as 12.5. SpawnGibs
            // stamps the pieces in the same way.
            renderEntity.shaderParms[SHADERPARM_GIBTIME] = static_cast<float>(gameLocal.gameTime) * 0.001f;
            StartSoundByKey("snd_gibbed", 0, 0, false, nullptr);
            gibbed = true;
        }
    } else {
        gibbed = true;
    }
    // A single player keeps the player's gibbed body: the game over view still looks at it.
    if (gameLocal.isMultiplayer || !IsType(hxPlayer::Type)) {
        // Event_Gibbed deletes the entity, so it is posted and not called: the damage code that
        // led here is still using the object. Without "gibRemoveDelay" the delay is zero.
        PostEventAfterSec(&EV_Gibbed, spawnArgs.GetFloat("gibRemoveDelay", "0"));
    }
    return true;
}

void hxAFEntity_Gibbable::GibEffects(const hxVec3& direction, const char* damageDefName) {
    GibEffectsSteps(direction, damageDefName);
}

// Throws out the pieces named by the "gib" keys, articulated figures first and then items, and
// gives each its push, burn-away time and removal. They are entities of their own and outlive this
// one.
void hxAFEntity_Gibbable::SpawnGibs(const hxVec3& direction, const char* damageDefName) {
    const hxDict* def = DamageDefOrError(damageDefName);
    if (def == nullptr) return;
    std::vector<hxEntity*> dropped;
    hxAFEntity_Base::DropAFs(this, "gib", &dropped);
    hxList<hxEntity*> items;
    hxMoveableItem::SpawnDroppedItems(this, "gib", &items);
    // Both kinds go into one list so that the odd and even rule below runs across all the pieces
    // together.
    for (int i = 0; i < items.Num(); i++) dropped.push_back(items[i]);

    const hxVec3 centre = physics->WorldBoundsOf(-1).GetCenter();
    const bool nonSolid = def->GetInt("gibNonSolid", "0") != 0;
    for (size_t i = 0; i < dropped.size(); i++) {
        hxEntity* gib = dropped[i];
        if (gib->physics != nullptr) {
            if (nonSolid) {
                MakeNonSolidAndRest(gib->physics);
            } else {
                gib->physics->AssignContents(GIB_CONTENTS, -1);
                gib->physics->AssignClipMask(GIB_CLIPMASK, -1);
                const hxVec3 away = RoughNormal(gib->physics->WorldBoundsOf(-1).GetCenter() - centre);
                // Every other piece flies with the hit and the rest against it, which spreads the
                // burst. For direction (0,0,1) and a piece lying towards +x, an odd index gives
                // about (225,0,225) and an even one about (225,0,-225).
                const hxVec3 along = (i & 1) != 0 ? direction : -direction;
                gib->physics->AssignLinearVelocity((along + away) * GIB_SPEED, 0);
            }
        }
        gib->renderEntity.noShadow = true;
        gib->renderEntity.shaderParms[SHADERPARM_GIBTIME] = static_cast<float>(gameLocal.gameTime) * 0.001f;
        gib->PostEventAfterSec(&EV_Remove, GIB_LIFE_SECONDS);
    }
}

// A scripted gib has no hit behind it, so straight up stands in for the direction.
void hxAFEntity_Gibbable::Event_Gib(const char* damageDefName) {
    GibEffects(hxVec3(0.0f, 0.0f, 1.0f), damageDefName != nullptr ? damageDefName : "");
}

void hxAFEntity_Gibbable::Event_Gibbed() { delete this; }

// The combat model is saved as a mere yes or no. Restore builds it again from the restored entity,
// and must read the two flags in this order.
void hxAFEntity_Gibbable::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(gibbed);
    savefile->WriteBool(combatModel != nullptr);
}

void hxAFEntity_Gibbable::Restore(hxRestoreGame* savefile) {
    bool hasCombatModel = false;
    savefile->ReadBool(gibbed);
    savefile->ReadBool(hasCombatModel);
    // Stops before anything is built from flags that may not have been read.
    if (savefile->Failed()) return;
    InitGibModel();
    if (hasCombatModel) {
        SetCombatModel();
        LinkCombatModel();
    }
    TouchGibDamageDef();
}

// =============================================================================================
// The generic map figure
// =============================================================================================

void hxAFEntity_Generic::Spawn() {
    if (!LoadAF(nullptr)) {
        gameLocal.Error("Couldn't load af file on entity '%s'", NameText());
        return;
    }
    SetCombatModel();
    InstallPhysics(af.GetPhysics());
    // The figure starts at rest and is then woken to fall, unless "nodrop" is set, in which case
    // it holds its pose until something such as "activate" wakes it.
    physics->SettleToRest();
    if (spawnArgs.GetInt("nodrop", "0") == 0) physics->WakeUp();
    SetFlag(EF_TAKEDAMAGE, true);
}

void hxAFEntity_Generic::FrameUpdate() {
    hxAFEntity_Base::FrameUpdate();
    // Set after the base update, so physics stays enabled for the next frame even if that update
    // switched it off.
    if (keepRunningPhysics) EnableThinking(TH_PHYSICS);
}

void hxAFEntity_Generic::Event_Activate(hxEntity*) { ActivateMapFigure(this); }

// Takes the base type so that any articulated figure can share it. The figure is shown, opened to
// impacts and woken before it gets a velocity.
void ActivateMapFigure(hxAFEntity_Base* figure) {
    figure->Reveal();
    figure->GetAFPhysics()->AllowImpacts();
    figure->GetAFPhysics()->WakeUp();
    const hxDict& args = figure->spawnArgs;
    hxVec3 velocity;
    hxVec3 angularVelocity;
    args.GetVector("init_velocity", "0 0 0", velocity);
    args.GetVector("init_avelocity", "0 0 0", angularVelocity);
    const float delay = args.GetFloat("init_velocityDelay", "0");
    // Written so that a delay that is not a number also waits, as the comparison is false.
    if (!(delay == 0.0f)) {
        figure->PostEventAfterSec(&EV_SetLinearVelocity, delay, velocity);
    } else {
        figure->physics->AssignLinearVelocity(velocity, 0);
    }
    // The angular part has its own delay in seconds. A figure can be thrown at once and start to
    // spin later, or the other way round.
    const float angularDelay = args.GetFloat("init_avelocityDelay", "0");
    if (!(angularDelay == 0.0f)) {
        figure->PostEventAfterSec(&EV_SetAngularVelocity, angularDelay, angularVelocity);
    } else {
        figure->physics->AssignAngularVelocity(angularVelocity, 0);
    }
}

void hxAFEntity_Generic::Save(hxSaveGame* savefile) const { savefile->WriteBool(keepRunningPhysics); }

void hxAFEntity_Generic::Restore(hxRestoreGame* savefile) { savefile->ReadBool(keepRunningPhysics); }
