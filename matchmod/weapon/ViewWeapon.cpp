// wzViewWeapon: the first-person view model entity, its reset, model, foreshortened drawing,
// presentation each frame, network events and save record; and the weapon's dressing of it
// (wzWeapon::InitViewModel).
#include "matchmod/weapon/ViewWeapon.h"

#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/world/RenderWorld.h"

#include <cstdio>

// Presents the first-person weapon model and passes work between that entity and the weapon it
// currently shows. A weapon dresses the entity through InitViewModel, which clears it, binds a
// model, hides surfaces and looks up joints, in that order. PresentWeapon then runs the weapon's
// think each frame and submits or drops the visuals. The two share the weapon pointer, the render
// entity and the animator, and with no weapon the transform and event methods fall back to the
// animated entity's behaviour.
HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, wzViewWeapon)
HX_EVENT(EV_CallFunction, wzViewWeapon::Event_CallFunction)
HX_END_CLASS

namespace {

constexpr int PENDING_GUI_EVENT_GRANULARITY = 16;
// A saved name is at least its length word.
constexpr int SAVED_NAME_MIN_BYTES = 4;

}  // namespace

wzViewWeapon::wzViewWeapon() {
    pendingGuiEvents.SetGranularity(PENDING_GUI_EVENT_GRANULARITY);
    // The handle and the weapon pointer are set before Clear, which drops the model def and looks
    // through the weapon for a listener.
    modelDefHandle = -1;
    weapon = nullptr;
    Clear();
    SetFlag(EF_NETWORK_SYNC, true);
}

wzViewWeapon::~wzViewWeapon() {
    Clear();
    weapon = nullptr;
}

void wzViewWeapon::Spawn() {
    physics->AssignContents(0);
    physics->AssignClipMask(0);
    physics->SetClipModel(nullptr, 1.0f, 0, true);
}

void wzViewWeapon::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    hxEntity::EnumDebugValues(callback, data);
    if (weapon != nullptr) weapon->EnumDebugValues(callback, data);
}

// Returns the entity to an undressed state so that the next weapon inherits nothing. The script
// object is torn down before it is freed, and the model def is dropped last. Fields set on the
// render entity beforehand are lost, so dressing has to come after this call.
void wzViewWeapon::Clear() {
    TearDownScriptObject();
    FreeScriptObject();
    StopAllClientEffects(false);
    HaltSoundChannel(0, false);

    renderEntity = hxRenderEntityParms{};
    renderEntity.entityNum = entityNumber;
    renderEntity.noSelfShadow = true;
    renderEntity.noShadow = true;
    renderEntity.customSkin = nullptr;
    for (int i = 0; i < 4; i++) renderEntity.shaderParms[i] = 1.0f;
    for (int i = 4; i < 8; i++) renderEntity.shaderParms[i] = 0.0f;

    // The emitter is freed rather than forgotten, which would leave it in the sound world.
    FreeSoundEmitter(true);
    // This record holds the emitter handle, so the emitter has to be freed before the record is
    // overwritten; -1 then marks that there is none.
    refSound = hxRefSoundParms{};
    refSound.emitterHandle = -1;
    refSound.diversity = -1.0f;
    // In the constructor there is no weapon yet, and the listener id keeps its default.
    if (weapon != nullptr && weapon->owner != nullptr) refSound.listenerId = weapon->owner->SoundListenerId();

    animator.ClearAllChannels(gameLocal.gameTime, 0);
    DropModelDef();
}

void wzViewWeapon::SetViewModel(const char* modelName, int) {
    // Blood splats on the old model go with it.
    if (modelDefHandle >= 0 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->ClearEntityDecals(modelDefHandle);
    // When no model is bound, the skin, callback and joints are cleared with it, so the render
    // entity never pairs a missing model with the previous model's joints.
    renderEntity.model = animator.BindModelDef(modelName);
    if (renderEntity.model != nullptr) {
        const hxDeclModelDef* def = animator.ModelDef();
        renderEntity.customSkin = def != nullptr ? def->DefaultSkin() : nullptr;
        // Joint count and joint pointer are filled together from the animator, and they must stay
        // a matching pair.
        animator.JointFrame(renderEntity.numJoints, renderEntity.joints);
    } else {
        renderEntity.customSkin = nullptr;
        renderEntity.callback = nullptr;
        renderEntity.numJoints = 0;
        renderEntity.joints = nullptr;
    }
    // Both outcomes end concealed, so binding a model does not by itself bring it into view.
    Conceal();
}

void wzViewWeapon::RenderTransform(hxVec3& origin, hxMat3& axis) const {
    origin = physics->OriginOf(0);
    // This is the unscaled axis; foreshortening is applied in SyncRenderTransform and ModelToWorld
    // instead.
    axis = physics->AxisOf(0);
}

// Needs a weapon: the pointer is not tested here, and SyncRenderTransform tests it before calling.
// A foreshorten of 0.5 halves the model's depth and leaves its width and height alone.
hxMat3 wzViewWeapon::ForeshortenedAxis() const {
    hxMat3 axis = physics->AxisOf(0);
    axis[0] *= weapon->foreshorten;
    return axis;
}

void wzViewWeapon::SyncRenderTransform() {
    if (weapon == nullptr) {
        hxAnimatedEntity::SyncRenderTransform();
        return;
    }
    const hxMat3 axis = ForeshortenedAxis();
    const hxVec3& origin = physics->OriginOf(0);
    hxVec3 offset;
    hxMat3 offsetAxis;
    if (VisualOffset(offset, offsetAxis)) {
        // The axis is set first because the origin uses it, so the offset is foreshortened as
        // well. With unrotated axes and a foreshorten of 0.5, an offset of (10, 2, 0) moves the
        // model by (5, 2, 0).
        renderEntity.axis = offsetAxis * axis;
        renderEntity.origin = origin + offset * renderEntity.axis;
    } else {
        renderEntity.axis = axis;
        renderEntity.origin = origin;
    }
}

// Converts in place, matching the foreshortened drawing. With a foreshorten of 0.5, unrotated axes
// and an origin of (100, 0, 0), the point (20, 3, 1) becomes (110, 3, 1).
void wzViewWeapon::ModelToWorld(hxVec3& point, hxMat3& axis) {
    if (weapon == nullptr) {
        hxAnimatedEntity::ModelToWorld(point, axis);
        return;
    }
    const hxMat3& physicsAxis = physics->AxisOf(0);
    point = physics->OriginOf(0) + point.x * weapon->foreshorten * physicsAxis[0] + point.y * physicsAxis[1] +
            point.z * physicsAxis[2];
    // The axis takes the unscaled physics axis, so a direction built from it is not squashed.
    axis = axis * physicsAxis;
}

bool wzViewWeapon::HandleClientEvent(int event, int time, const hxBitMsg& msg) {
    // The weapon's reload events share their numbers with the animated entity's damage effect
    // (5): with a weapon they are the weapon's, or a reload would be read as a wound. A view
    // weapon takes no damage.
    const bool weaponEvent = event >= wzWeapon::EVENT_RELOAD && event <= wzWeapon::EVENT_CHANGESKIN;
    if (weapon != nullptr && weaponEvent) return weapon->ReceiveOwnerEvent(event, time, msg);
    // Outside the reload range the animated entity has first claim, and the weapon sees what it
    // did not handle.
    if (hxAnimatedEntity::HandleClientEvent(event, time, msg)) return true;
    return weapon != nullptr && weapon->ReceiveOwnerEvent(event, time, msg);
}

bool wzViewWeapon::OnSnapshotStale() {
    HaltSoundChannel(0, false);
    if (weapon != nullptr) weapon->StopLoopingEffects();
    // The base's answer is dropped; this entity returns false whatever the base says.
    hxAnimatedEntity::OnSnapshotStale();
    return false;
}

void wzViewWeapon::PresentWeapon(bool showViewModel) {
    // A stale or cinematic frame stops everything below, the weapon's think included.
    if ((gameLocal.isClient && HasFlag(EF_SNAPSHOT_STALE)) || gameLocal.inCinematic) return;
    if (weapon != nullptr && weapon->owner != nullptr) {
        // Drawn only in the owner's own view.
        const int ownerView = weapon->owner->entityNumber + 1;
        // View numbers here are one above entity numbers: the player with entity number 0 gets
        // view 1.
        renderEntity.viewSelectors[VIEW_ALLOW_SURFACE] = ownerView;
        renderEntity.viewSelector5 = ownerView;
    }
    if (weapon != nullptr) weapon->Think();
    // The weapon may be gone after its think: the pointer is read again.
    const bool zoomedWithGui =
        weapon != nullptr && (weapon->flagsA & WFA_OWNER_ZOOMED) != 0 && weapon->zoomGui != nullptr;
    // A zoomed weapon without a zoom gui is still drawn. Hiding the model affects drawing alone,
    // since the think has already run and the sound emitter is refreshed either way.
    if (showViewModel && !zoomedWithGui) {
        SubmitVisuals();
    } else {
        DropModelDef();
    }
    RefreshSoundEmitter();
}

void wzViewWeapon::SetSkin(const hxDeclSkin* skin) {
    renderEntity.customSkin = skin;
    RefreshVisualsAndSound();
    if (weapon != nullptr) {
        // The world model, where there is one, gets the same skin so that both views of the weapon
        // agree.
        if (hxEntity* world = weapon->WorldModel()) world->AssignSkin(skin);
    }
}

void wzViewWeapon::SetSkinByName(const char* skinName) {
    // A null or empty name, or no declaration manager, gives a null skin, which clears the custom
    // skin.
    const hxDeclSkin* skin = skinName != nullptr && skinName[0] != '\0' && declManager != nullptr
                                 ? declManager->FindSkin(skinName, true)
                                 : nullptr;
    SetSkin(skin);
}

void wzViewWeapon::Event_CallFunction(const char* functionName) {
    if (weapon == nullptr) return;
    // The name is looked up among the weapon's state functions, and the one found is called
    // directly from this event.
    const hxStateCallback* state = weapon->FindStateFunction(functionName);
    if (state == nullptr) {
        gameLocal.Error("Unknown function '%s' on entity '%s'", functionName, NameText());
        return;
    }
    hxStateParms parms;
    parms.time = 0;
    weapon->CallStateFunction(*state, parms);
}

void wzViewWeapon::Save(hxSaveGame* savefile) const {
    // The count goes first, then the names, and Restore reads them in that order. The weapon
    // pointer is not part of the record.
    savefile->WriteInt(pendingGuiEvents.Num());
    for (int i = 0; i < pendingGuiEvents.Num(); i++) savefile->WriteString(pendingGuiEvents[i].Text());
}

void wzViewWeapon::Restore(hxRestoreGame* savefile) {
    const int count = savefile->ReadCount("pendingGuiEvents", SAVED_NAME_MIN_BYTES);
    // A negative count leaves the list as it was and reads no names.
    if (count < 0) return;
    pendingGuiEvents.SetNum(count);
    for (int i = 0; i < count; i++) savefile->ReadString(pendingGuiEvents[i]);
}

// ---- The weapon's dressing of its view model ------------------------------------------------------

void wzWeapon::InitViewModel() {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) return;
    // Comes before any dressing, because it replaces the whole render entity, guis and skin
    // included.
    view->Clear();

    // Slots 0-2; the chain stops at the first slot left empty.
    constexpr int GUI_SLOTS = 3;
    if (spawnArgs.FindKey("gui") != nullptr && uiManager != nullptr) {
        view->renderEntity.guis[0] = uiManager->LookupGui(spawnArgs.GetString("gui"), true, true, false);
        for (int slot = 1; slot < GUI_SLOTS && view->renderEntity.guis[slot - 1] != nullptr; slot++) {
            char key[24];
            // Slot 0 uses the plain key "gui"; slots 1 and 2 use "gui2" and "gui3".
            std::snprintf(key, sizeof(key), "gui%d", slot + 1);
            const char* name = spawnArgs.GetString(key);
            if (name[0] == '\0') break;
            view->renderEntity.guis[slot] = uiManager->LookupGui(name, true, true, false);
        }
    }

    // From here on, the view's own key lookups are answered by the weapon's definition.
    view->spawnArgs = DefinitionDict();

    const char* modelName = spawnArgs.GetString("model_view");
    // The alternative model needs both the flag and the key; otherwise model_view stands.
    if (useVornakModel && spawnArgs.FindKey("model_view_vornak") != nullptr) {
        modelName = spawnArgs.GetString("model_view_vornak");
    }
    view->SetViewModel(modelName, mods);

    for (int i = 0; i < spawnArgs.Count(); i++) {
        const hxKeyValue* pair = spawnArgs.PairAt(i);
        // Compares the first 11 letters without regard to case, so "hidesurface2" counts too, and
        // a weapon can list several surfaces.
        if (hxStr::CompareNoCaseLimited(pair->Key().Text(), "hidesurface", 11) != 0) continue;
        view->ProcessEvent(&EV_HideSurface, pair->Value().Text());
    }
    // Modification n is bit n - 1 of mods. With mods at 5, def_mod1 and def_mod3 are fitted and
    // hide their mod_hidesurface entries, while the other two hide their mod_showsurface entries.
    for (int n = 1; n <= 4; n++) {
        char key[24];
        std::snprintf(key, sizeof(key), "def_mod%d", n);
        const char* modName = spawnArgs.GetString(key);
        const hxDict* mod = modName[0] != '\0' ? gameLocal.FindEntityDefDict(modName, false) : nullptr;
        if (mod == nullptr) continue;
        // A surface that shows only with the modification is hidden without it.
        const char* prefix = (mods & (1 << (n - 1))) != 0 ? "mod_hidesurface" : "mod_showsurface";
        for (const hxKeyValue* pair = mod->MatchPrefix(prefix); pair != nullptr; pair = mod->MatchPrefix(prefix, pair)) {
            view->ProcessEvent(&EV_HideSurface, pair->Value().Text());
        }
    }

    // Joints are looked up after SetViewModel because they belong to the model bound there;
    // another model needs the lookups again. The animator is borrowed from the view entity.
    viewAnimator = &view->animator;
    barrelJointView = viewAnimator->FindJoint(spawnArgs.GetString("joint_view_barrel", "barrel"));
    flashJointView = viewAnimator->FindJoint(spawnArgs.GetString("joint_view_flash", "flash"));
    ejectJointView = viewAnimator->FindJoint(spawnArgs.GetString("joint_view_eject", "eject"));
    guiLightJointView = viewAnimator->FindJoint(spawnArgs.GetString("joint_view_guiLight", "guiLight"));
    flashlightJointView = viewAnimator->FindJoint(spawnArgs.GetString("joint_view_flashlight", "flashlight"));

    spawnArgs.GetVector("ejectOffset", "0 0 0", ejectOffset);
    if (spawnArgs.FindKey("skin") != nullptr && declManager != nullptr) {
        // Follows SetViewModel, which would otherwise overwrite it with the model's default skin.
        // It is written straight to the render entity, so the world model is not touched.
        view->renderEntity.customSkin = declManager->FindSkin(spawnArgs.GetString("skin"), true);
    }
}
