// wzWeapon: the logic object behind the weapon a player holds. Not an entity: it is made by class
// name from its definition's "weaponclass", belongs to one player and drives the player's two
// weapon entities (the first-person view weapon and the world model) through entity handles.
// Its named states run on its own state thread. Split by concern: WeaponDef.cpp (creation,
// definition keys, ammunition), WeaponState.cpp (states and the frame update), WeaponSave.cpp.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/StateThread.h"
#include "renderer/RenderDefs.h"

#include <cstdint>
#include <vector>

class hxAnimator;
class hxBitMsg;
class hxDecl;
class hxDeltaBitMsg;
class hxPlayer;
class hxProjectile;
class hxUserInterface;
class wzClientEffect;
class wzViewWeapon;

// Status values.
constexpr int WP_READY = 0;
constexpr int WP_OUTOFAMMO = 1;
constexpr int WP_RELOAD = 2;
constexpr int WP_HOLSTERED = 3;
constexpr int WP_RISING = 4;
constexpr int WP_LOWERING = 5;
constexpr int WP_FLASHLIGHT = 6;

// flagsA: plain masks over an integer, so the save writes exactly the bits it names.
constexpr uint8_t WFA_ATTACK_HELD = 1u << 0;
constexpr uint8_t WFA_RELOAD_REQUESTED = 1u << 1;   // one frame
constexpr uint8_t WFA_NET_RELOAD = 1u << 2;
constexpr uint8_t WFA_NET_END_RELOAD = 1u << 3;
constexpr uint8_t WFA_RAISE_REQUESTED = 1u << 4;
constexpr uint8_t WFA_LOWER_REQUESTED = 1u << 5;
constexpr uint8_t WFA_FLASHLIGHT_REQUESTED = 1u << 6;   // one frame
constexpr uint8_t WFA_OWNER_ZOOMED = 1u << 7;
// flagsB; bit 7 and bits 9-15 carry nothing.
constexpr uint16_t WFB_ALT_HITSCAN = 1u << 0;
constexpr uint16_t WFB_HITSCAN = 1u << 1;
constexpr uint16_t WFB_HIDING = 1u << 2;
constexpr uint16_t WFB_IN_CINEMATIC = 1u << 3;
constexpr uint16_t WFB_BLOOD_SPLAT_DONE = 1u << 4;
constexpr uint16_t WFB_SILENT_FIRE = 1u << 5;
constexpr uint16_t WFB_ZOOM_HIDES_CROSSHAIR = 1u << 6;
constexpr uint16_t WFB_HAS_WINDUP = 1u << 8;

// The render entity's view selectors as the weapon entities fill them: a player's entity
// number + 1 names its view (the shadow light selector the entity number itself).
constexpr int VIEW_SUPPRESS_SURFACE = 0;
constexpr int VIEW_SUPPRESS_SHADOW = 1;
constexpr int VIEW_SUPPRESS_SHADOW_LIGHT = 2;
constexpr int VIEW_ALLOW_SURFACE = 3;

class wzWeapon : public hxClass {
    HX_CLASS_PROTOTYPE(wzWeapon)

public:
    static constexpr int MAX_AMMO_TYPES = 16;
    static constexpr int ANIM_CHANNELS = 5;
    // Light order: view muzzle flash, world muzzle flash, view flashlight, world flashlight, GUI.
    enum { LIGHT_VIEW_FLASH, LIGHT_WORLD_FLASH, LIGHT_VIEW_FLASHLIGHT, LIGHT_WORLD_FLASHLIGHT, LIGHT_GUI, NUM_LIGHTS };
    // Entity events of the view weapon that carry reloads to clients.
    static constexpr int EVENT_RELOAD = 5;
    static constexpr int EVENT_ENDRELOAD = 6;
    static constexpr int EVENT_CHANGESKIN = 7;
    // A reload event older than this when it arrives is stale.
    static constexpr int NET_RELOAD_MAX_AGE_MS = 999;
    // The clip count inside the owner's snapshot, a signed 7-bit field (-64..63).
    static constexpr int CLIP_SNAPSHOT_BITS = -7;
    static const hxStateCallback states[];

    wzWeapon();
    // Frees the lights, silences the view weapon and clears its pointer back to this weapon.
    ~wzWeapon() override;

    // ---- Virtual operations, in their slot order ---------------------------------------------
    // The class values, then "state" with the head of the state queue ("<none>" when empty).
    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    virtual void Think();
    virtual void StopWeaponEffects() {}
    virtual void WriteToSnapshot(hxDeltaBitMsg& msg) const;
    virtual void ReadFromSnapshot(hxDeltaBitMsg& msg);
    // Reload events of the view weapon on a client; false for an event it does not know.
    virtual bool ReceiveOwnerEvent(int event, int eventTime, const hxBitMsg& msg);
    virtual void StopLoopingEffects() {}
    virtual void StartIdleSound() {}
    // One volley; a class may override it and call the base (WeaponFire.cpp).
    virtual void FireShots(bool altFire, int shots, float spread, float fuseOffset, float power);
    virtual void ResetForNewViewer() {}
    virtual bool StopsFireOnPendingSwitch() const { return false; }
    virtual void SuspendForCinematic() {}
    virtual void ResumeAfterCinematic() {}
    virtual void OnProjectileLaunched(hxProjectile* projectile);

    // ---- Creation and definition (WeaponDef.cpp) ---------------------------------------------
    // The weapon object the definition's "weaponclass" names, bound to the owner, spawned; null
    // with a warning when the class is unknown or no weapon class.
    static wzWeapon* CreateWeapon(const hxDecl* weaponDef, hxPlayer* owner, int weaponIndex, bool useVornak);
    void Init(hxPlayer* newOwner, const hxDecl* def, int index, bool useVornak);
    void Spawn();
    static void PrecacheWeaponDef(const char* defName);
    // The ammunition types are the entity definition "ammo_types": each key a name, its value
    // the type number 0-15.
    static int AmmoTypeForName(const char* ammoName);
    // Null for a number no key carries; the first key in order when several do.
    static const char* AmmoNameForType(int type);
    bool HasDropItem() const;
    void ViewStyle(hxVec3& offset, hxAngles& angles) const;
    // The definition's own dictionary (without modifications); an empty one without a definition.
    const hxDict& DefinitionDict() const;

    // ---- Ammunition and clip -------------------------------------------------------------------
    int AmmoAvailable() const;
    int ReadyAmmo() const { return clipSize != 0 ? ammoClip : AmmoAvailable(); }
    int TotalAmmoCount() const;
    int AmmoType() const { return ammoType; }
    int AmmoRequired() const { return ammoRequired; }
    int LowAmmo() const { return lowAmmo; }
    int ClipSize() const { return clipSize; }
    int AmmoInClip() const { return ammoClip; }
    // The most ammunition it can hold (the HUD's bar).
    int MaxAmmo() const { return maxAmmo; }
    // A wind-up weapon spins up while the attack is held.
    bool IsWindupWeapon() const { return (flagsB & WFB_HAS_WINDUP) != 0; }
    void UseAmmo(int shots);
    void AddToClip(int rounds);
    void SetClip(int rounds);
    void ResetAmmoClip() { ammoClip = -1; }
    // The clip count of the owner's snapshot record, read with the record's other fields.
    void TakeClipFromSnapshot(int clip) { ammoClip = clip; }

    // ---- Status and requests ---------------------------------------------------------------------
    bool IsReloading() const { return status == WP_RELOAD; }
    bool IsHolstered() const { return status == WP_HOLSTERED; }
    bool IsReady() const;
    bool IsHidden() const;
    void BeginAttack();
    void SetAttackHeld() { flagsA |= WFA_ATTACK_HELD; }
    void ReleaseAttack() { flagsA &= uint8_t(~WFA_ATTACK_HELD); }
    void RequestReload() {
        if (clipSize != 0) flagsA |= WFA_RELOAD_REQUESTED;
    }
    void RequestFlashlight() { flagsA |= WFA_FLASHLIGHT_REQUESTED; }
    bool HasZoom() const { return zoomFov != -1; }
    bool ShowsCrosshair() const;
    void SetPushVelocity(const hxVec3& velocity) { pushVelocity = velocity; }
    void AngleOffsetParams(int& averages, float& scale, float& max) const {
        averages = weaponAngleOffsetAverages;
        scale = weaponAngleOffsetScale;
        max = weaponAngleOffsetMax;
    }
    void TimeOffsetParams(float& time, float& scale) const {
        time = weaponOffsetTime;
        scale = weaponOffsetScale;
    }
    bool Hiding() const { return (flagsB & WFB_HIDING) != 0; }
    bool InCinematic() const { return (flagsB & WFB_IN_CINEMATIC) != 0; }

    // ---- Models ---------------------------------------------------------------------------------
    void HideWorldModel();
    void ShowWorldModel();
    void ShowModels();
    void HideAndDropLights();
    // The view weapon entity while its handle resolves to one, else null.
    wzViewWeapon* ViewModel() const;
    hxEntity* WorldModel() const { return worldModel.GetEntity(); }
    // Dresses the view weapon for this weapon (ViewWeapon.cpp).
    void InitViewModel();

    // ---- States and the frame update (WeaponState.cpp) ---------------------------------------
    void SetState(const char* stateName, int blendFrames);
    void PostState(const char* stateName, int blendFrames);
    void ExecuteState(const char* stateName);
    void SetStatus(int newStatus);
    void Raise();
    void PutAway();
    void BeginHide();
    void RaiseWeapon();
    void EnterCinematic();
    void ExitCinematic();
    void OwnerDied();
    void BeginNetCatchup();
    void PlayAnim(int channel, const char* animName, int blendFrames);
    void PlayCycle(int channel, const char* animName, int blendFrames);
    bool AnimDone(int channel, int blendFrames) const;
    bool StartSound(const char* soundKey, int channel, int soundFlags, bool broadcast, int* length);
    void StopSound(int channel, bool broadcast);
    wzClientEffect* PlayEffect(const char* effectKey, int joint, bool loop, const hxVec3& endOrigin, bool broadcast);
    void ApplyMuzzleKick(hxVec3& origin, hxMat3& axis) const;
    static int SkipClipInSnapshot(hxDeltaBitMsg& msg);
    void NetReload();
    void NetEndReload();
    // The GUI events wait on the view weapon until the GUI update delivers them.
    void UpdateGUI();
    void PostGUIEvent(const char* eventName, const char* caller);

    // ---- Save game (WeaponSave.cpp) ------------------------------------------------------------
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- Members, in the design's order ----------------------------------------------------------
    uint8_t flagsA = 0;
    uint16_t flagsB = 0;
    // View joints barrel, flash, eject, GUI light, flashlight; world joints flash, eject,
    // flashlight. -1 none.
    int32_t barrelJointView = -1;
    int32_t flashJointView = -1;
    int32_t ejectJointView = -1;
    int32_t guiLightJointView = -1;
    int32_t flashlightJointView = -1;
    int32_t flashJointWorld = -1;
    int32_t ejectJointWorld = -1;
    int32_t flashlightJointWorld = -1;
    int32_t status = WP_HOLSTERED;
    int32_t lastAttackTime = 0;
    int32_t hideTime = 0;
    float hideDistance = 0.0f;
    int32_t hideStartTime = 0;
    float hideStart = 0.0f;
    float hideEnd = 0.0f;
    float hideOffset = 0.0f;
    hxVec3 pushVelocity{0.0f, 0.0f, 0.0f};
    int32_t kickEndTime = 0;
    int32_t kickTime = 0;
    int32_t kickMaxTime = 0;
    hxAngles kickAngles{0.0f, 0.0f, 0.0f};
    hxVec3 kickOffset{0.0f, 0.0f, 0.0f};
    hxVec3 reservedVector{0.0f, 0.0f, 0.0f};
    hxMat3 reservedMatrix = hxMat3::IDENTITY;
    float muzzleOffset = 0.0f;
    int32_t reservedHandle = 0;
    hxVec3 ejectOffset{0.0f, 0.0f, 0.0f};
    int32_t fireRate = 0;
    int32_t altFireRate = 0;
    float spread = 0.0f;
    int32_t nextAttackTime = 0;
    hxDict altProjectileDict;
    hxDict projectileDict;
    hxDict brassDict;
    const hxDecl* meleeDef = nullptr;
    float meleeDistance = 0.0f;
    int32_t zoomFov = -1;
    hxUserInterface* zoomGui = nullptr;
    float zoomTime = 0.0f;
    hxRenderLightParms lights[NUM_LIGHTS];
    int32_t lightHandles[NUM_LIGHTS] = {-1, -1, -1, -1, -1};
    hxVec3 guiLightOffset{0.0f, 0.0f, 0.0f};
    int32_t muzzleFlashEnd = 0;
    int32_t flashTime = 0;
    hxVec3 flashViewOffset{0.0f, 0.0f, 0.0f};
    bool reservedFlag = false;
    hxVec3 flashlightViewOffset{0.0f, 0.0f, 0.0f};
    int32_t ammoType = 0;
    int32_t ammoRequired = 0;
    int32_t clipSize = 0;
    int32_t ammoClip = 0;
    int32_t lowAmmo = 0;
    int32_t maxAmmo = 0;
    int32_t lastClipShotTime = 0;
    hxVec3 playerViewOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 playerViewAxis = hxMat3::IDENTITY;
    hxVec3 viewModelOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 viewModelAxis = hxMat3::IDENTITY;
    hxAngles viewModelAngles{0.0f, 0.0f, 0.0f};
    hxVec3 viewModelOffset{0.0f, 0.0f, 0.0f};
    int32_t weaponAngleOffsetAverages = 0;
    float weaponAngleOffsetScale = 0.0f;
    float weaponAngleOffsetMax = 0.0f;
    float weaponOffsetTime = 0.0f;
    float weaponOffsetScale = 0.0f;
    hxStr icon;
    bool useVornakModel = false;
    bool ammoGuiRefreshPending = false;
    hxDict spawnArgs;
    hxEntityHandle viewModel;
    hxAnimator* viewAnimator = nullptr;
    hxEntityHandle worldModel;
    hxAnimator* worldAnimator = nullptr;
    const hxDecl* weaponDef = nullptr;
    hxPlayer* owner = nullptr;
    int32_t weaponIndex = -1;
    int32_t mods = 0;
    float foreshorten = 1.0f;
    wzStateThread stateThread;
    int32_t animDoneTime[ANIM_CHANNELS] = {0, 0, 0, 0, 0};
    int32_t reserved = 0;
    int32_t hitscanDefIndex = -1;

private:
    void LoadAttackDefs();
    void InitWorldModel();
    // Rebuilt from spawnArgs after a restore: no class checks, no messages.
    void RestoreAttackDefs();
    void StartHideSlide(float from, float to);
    // The GUI events after a clip change.
    void PostAmmoEvents(const char* caller);

    int State_Raise(const hxStateParms& parms);
    int State_Lower(const hxStateParms& parms);
    int State_ExitCinematic(const hxStateParms& parms);
    int State_NetCatchup(const hxStateParms& parms);
    int State_EjectBrass(const hxStateParms& parms);

    // ---- Firing: volleys, hitscan shots and their message, launches, blood splat (WeaponFire.cpp)
public:
    // The model a joint belongs to.
    enum JointModel { JOINT_VIEW_MODEL, JOINT_WORLD_MODEL };
    // Header bits of the hitscan message: number, definition, owner, two origins.
    static constexpr int HITSCAN_HEADER_BITS = 8 + 32 + 6 + 3 * 32 + 3 * 32;
    static constexpr int HITSCAN_DIRECTION_BITS = 24;
    void LaunchProjectiles(hxDict& dict, const hxVec3& muzzleOrigin, const hxMat3& muzzleAxis, int shots, float spread,
                           float fuseOffset, float power);
    void Hitscan(const hxDict& dict, const hxVec3& muzzleOrigin, const hxMat3& muzzleAxis, int shots, float spread);
    // One hitscan shot's unit direction, its random fractions drawn; ringRadii are the volley's
    // two truncated shotgun ring radii.
    hxVec3 HitscanShotDirection(const hxVec3& muzzleOrigin, int shot, int shots, float spread,
                                const int ringRadii[2]) const;
    // The volley's shotgun ring radii, truncations of 14 x spread and 6 x spread.
    static void ShotgunRingRadii(float spread, int ringRadii[2]);
    bool JointTransform(JointModel model, int joint, hxVec3& origin, hxMat3& axis, const hxVec3& offset) const;
    bool BloodSplat(float size);
    void MuzzleFlash();
    // The blood splat's decal material.
    static constexpr const char* BLOOD_SPLAT_MATERIAL = "textures/decals/weaponsplat";

    // Missing animations: a state may ask for one every frame, so each is reported once a state.
    bool FirstMissingAnimReport(const char* animName);
    std::vector<hxStr> reportedMissingAnims;

    // ---- Lights and the ammunition and crosshair GUIs (WeaponLights.cpp) -----------------------
    void InitLights();
    // Into the render world when not there yet, else updated; out of it again.
    void UpdateLight(int index);
    void FreeLight(int index);
    void UpdateMuzzleFlash();
    void UpdateFlashlight();
    // Wakes every AI the lit flashlight's beam falls on.
    void LightUpAIs(const hxRenderLightParms& light);
    void UpdateGuiLight();
    // The clip, or the shots available without a clip (0 without an owner).
    int GuiAmmo() const;
    void PushAmmoToGui(hxUserInterface* gui) const;
    void PushAmmoToAllGuis();
    void UpdateCrosshairGUI(hxUserInterface* gui) const;
    bool AutoReloadEnabled() const;
    // ---- Steps the weapon classes share (WeaponClassSteps.cpp) ---------------------------------
public:
    // Next attack time = now + the rate (alternate or normal) x the owner's fire-rate modifier.
    void SetFireInterval(bool altRate);
    // The idle check's second stage: lower, fire, reload or wait.
    int IdleCheck();
    // The reload check alone: net reload, or a request with rounds beyond the clip's.
    bool ReloadWanted() const;
    // Raising: the channel's "raise", then idle, or lowering when asked for meanwhile.
    int RaiseSteps(const hxStateParms& parms, int channel, int blendFrames);
    // Lowering: the animation, then holstered until a raise is asked for.
    int LowerSteps(const hxStateParms& parms, int channel, const char* animName);
    // The one-animation reload.
    int SingleAnimReload(const hxStateParms& parms, bool stopHumOnLower);
    // The flashlight toggle.
    int FlashlightToggle(const hxStateParms& parms);
    // The flare surface of both models shown or hidden after the owner's flashlight flag.
    void ShowFlashlightFlare(bool on);
    // The view model's animator; null without a view model.
    hxAnimator* ViewAnimator() const;
    int FindViewJoint(const char* jointKey) const;
    // A joint of the view model's skeleton; a restored record may name any number.
    bool ValidViewJoint(int joint) const;
    // PlayAnim at a rate for this weapon's playing only: the shared animation keeps its own.
    void PlayAnimAtRate(int channel, const char* animName, int blendFrames, float rate);
    void AssignViewShaderParm(int index, float value);
    bool AttackHeld() const { return (flagsA & WFA_ATTACK_HELD) != 0; }
    bool LowerRequested() const { return (flagsA & WFA_LOWER_REQUESTED) != 0; }
    bool Zoomed() const { return (flagsA & WFA_OWNER_ZOOMED) != 0; }
    static constexpr const char* FLASHLIGHT_FLARE_SURFACE = "models/weapons/blaster/flare";
};
