// hxPlayer: the least player entity: team, spectating, health, friends and the time it entered,
// and a user-info application that corrects nothing. Its clip world is the one last assigned.
#pragma once

#include "matchmod/physics/Physics_Player.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Interpolate.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Thread.h"
#include "framework/decl/DeclPlayerModel.h"
#include "matchmod/Inventory.h"
#include "matchmod/PlayerFlags.h"
#include "matchmod/PlayerView.h"
#include "matchmod/vehicle/VehicleSeatRef.h"
#include "matchmod/weapon/Weapon.h"

class hxPlayer : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPlayer)

public:
    // A player without a "health" key starts healthy, with an empty inventory. It moves with its
    // own player physics and a box of the definition's "mins" and "maxs", from the spot the game
    // picks for it.
    void Spawn();
    // Takes this frame's command of its client, then the view angles, the move speed, the move
    // step and the movement flags.
    void FrameUpdate() override;
    // The physics' record comes first.
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    // True when it corrected a value of the user info.
    bool ApplyUserInfo(const hxDict& userInfo);

    hxPlayer() {
        SetFlag(EF_TAKEDAMAGE, true);
        health = 100;
    }
    bool IsActor() const override { return true; }

    int OwningClipWorld() const override { return clipWorld; }
    void AssignClipWorld(int id) override { clipWorld = id; }

    // ---- Network (PlayerSnapshot.cpp, PlayerNetwork.cpp) ------------------------------------
    // The state only its owner, its spectators and relays receive: hit feedback, view smoothing,
    // the inventory's counts and the powerup timers. lastSnapshotFrame is the receiver's last
    // acknowledged snapshot.
    virtual void PackPrivateSnapshot(int lastSnapshotFrame, hxDeltaBitMsg& msg) const;
    virtual void UnpackPrivateSnapshot(hxDeltaBitMsg& msg);
    // The move of FrameUpdate, run on a client from the commands it predicts with.
    void PredictOnClient() override;
    // Event 5 from its client: the impulse, with impulseFromClient set around it.
    bool HandleServerEvent(int event, int time, const hxBitMsg& msg) override;
    // Impulses 0-12 ask for that weapon slot; a client sends each impulse to the server first.
    void PerformImpulse(int impulse);
    // Message 38 with the game frame to its own client; the server's answer to a client's switch.
    void SendEventAck() const;
    // Kind 0-15 for the time in ms (-1 endless); the clients hear of it through event 8.
    void GrantPowerup(int kind, int time);

    static constexpr int PLAYER_EVENT_IMPULSE = 5;
    static constexpr int PLAYER_EVENT_POWERUP = 8;
    int lastDamageDef = 0;   // entity-definition index of the last damage taken
    hxVec3 lastDamageDir{0.0f, 0.0f, 0.0f};
    int lastDamageLocation = 0;
    int idealWeapon = -1;   // the slot it holds or switches to
    hxEntityHandle weaponViewModel;
    hxEntityHandle weaponWorldModel;
    bool weaponGone = false;   // it holds no weapon
    bool isChatting = false;
    bool inBuyZone = false;
    float cash = 0.0f;
    int lastHitFeedbackFrame = 0;
    bool lastHitWasArmor = false;
    bool impulseFromClient = false;

    // Three talker slots, each a client and when it was last heard: a talker in a slot, or one
    // that takes the last slot silent for more than 200 ms, is heard; otherwise refused.
    bool AcceptTalker(int talker, int now);

    // Drops its powerups and dies: the least player has none and only loses its health.
    void KillSelf() { health = 0; }
    // The current weapon thrown down as an item; the least player carries none.
    void DropWeapon() {}
    // The instance it plays in, and the clip world with it.
    void JoinInstance(int id) { SetInstance(id); }

    int team = 0;
    bool spectating = false;
    int followedClient = -1;   // the client a spectator follows
    uint32_t voiceMuteMask = 0;   // bit per muted client
    struct Talker {
        int client = -1;
        int lastHeard = 0;
    };
    Talker talkers[3];
    // The entity that last killed this player; spawn spots are chosen away from it.
    hxEntityHandle lastKiller;
    int enterGameTime = 0;
    bool IsDead() const { return health <= 0; }
    // The colour its instant-hit effects take.
    hxVec4 hitscanTint{1.0f, 1.0f, 1.0f, 1.0f};
    int currentWeapon = -1;
    // The weapon in hand, null without one; the seat it occupies, never a vehicle's yet.
    wzWeapon* weapon = nullptr;
    wzVehicleSeatRef vehicleSeat;
    hxVec3 viewOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 viewAxis = hxMat3::IDENTITY;
    bool hidden = false;
    uint32_t friendsMask = 0;   // bit per client that is a friend
    bool lagged = false;        // the client heard nothing from the server for too long
    // The cheat toggles of the console commands.
    bool godmode = false;
    bool undying = false;
    bool noclip = false;
    bool notarget = false;
    hxPlayerView playerView;
    // What it carries; the operations on it that need the player are in PlayerInventory.cpp
    // and PlayerPersistent.cpp.
    hxInventory inventory;
    // Null until the slot's definition is looked up.
    const hxDecl* weaponDefCache[MAX_WEAPONS] = {};
    bool GiveInventoryItem(const hxDict* itemArgs);
    // The first carried item of that "inv_name" (any case); null when none.
    const hxDict* FindInventoryItem(const char* itemName) const;
    void RemoveInventoryItem(const hxDict* item);
    // The first owned slot (any slot for SlotForWeaponDef) whose "def_weapon%d" is the name; -1 none.
    int SlotForWeapon(const char* weaponDefName) const;
    int SlotForWeaponDef(const char* weaponDefName) const;
    const hxDecl* WeaponDefForIndex(int weaponIndex);
    bool GiveWeaponMods(int weaponIndex, int bits);
    bool GiveWeaponModsToCurrent(int bits);
    void CountSecretArea() { inventory.secretAreasFound++; }
    void AddLevelTrigger(const char* levelName, const char* triggerName);
    // The value of "def_weapon%d" of the current slot, empty without one.
    const char* CurrentWeaponDefName() const;
    // "getCurrentWeapon": that name as the thread's string result.
    void Event_GetCurrentWeapon();
    // The client's persistent dictionary written afresh from the inventory, health and weapon;
    // RestorePersistentInfo reads those keys back.
    void SavePersistentInfo();
    void RestorePersistentInfo(const hxDict& info);
    // The teleporter it is passing through, and the entity number that telefragged it there
    // (-1 none): the damage comes when it leaves.
    hxEntityHandle teleportEntity;
    int teleportKiller = -1;
    // Moves the player (its physics and clip model) to the origin facing the angles; the least
    // player has no teleport effects, so the destination only names where it went.
    void Teleport(const hxVec3& origin, const hxAngles& angles, hxEntity* destination);
    // The view recomputed from its physics origin and angles: the least view is the view origin
    // and axis.
    void CalculateRenderView();
    // Rebuilds its render view for this frame from its view, or from the current camera's while
    // one runs; the view carries the game time it was built at.
    void BuildRenderView();
    // The view BuildRenderView last built (built now when there is none yet).
    hxRenderViewParms* CameraViewOf() override;

    // Its HUD and cinematic HUD (null without them), and its cursor GUI, made on the first
    // request from its "cursor" spawn argument (null when it has none).
    hxUserInterface* hud = nullptr;
    hxUserInterface* cinematicHud = nullptr;
    hxUserInterface* GetCursorGui();
    hxEntityHandle vehicle;   // the vehicle it occupies
    hxAngles viewAngles{0.0f, 0.0f, 0.0f};
    int32_t influenceLevel = 0;   // 0 while no influence is active
    hxPhysics_Player physicsObj;

    // ---- The player in play -------------------------------------------------------------------
    // Cinematics and influence (PlayerCinematic.cpp): a camera cinematic hides, freezes and
    // disarms the player and may show an overlay; leaving gives it all back.
    void EnterCinematic();
    void ExitCinematic();
    // Plays "snd_skipcinematic" and answers the game's skip.
    bool SkipCinematic();
    // False at once while no camera cinematic runs.
    bool SkipCinematicIfActive();
    // Any level takes the weapon and ends every projectile in flight; the same level again does
    // nothing.
    void SetInfluenceLevel(int level);
    // Movement flags and landing (PlayerLanding.cpp).
    void UpdateMovementFlags();
    // After the move, from the origin and velocity before it.
    void CheckLanding(const hxVec3& oldOrigin, const hxVec3& oldVelocity);
    // Powerups (PlayerPowerups.cpp): the modifier types and the tag are those of PlayerRules.h.
    bool PowerupActive(int kind) const;
    float PowerupModifier(int type) const;
    const char* PowerupTag() const;
    // The entity definition "powerup_types" names for the kind; null (after the error) for none.
    const hxDecl* PowerupDef(int kind);
    // The walk and crouch speeds of the next move from the command, powerups and influence.
    void UpdateMoveSpeed();
    // The move step (PlayerMove.cpp): the command through the physics, eye height, flags,
    // jump and ladder sounds, squad direction, view bob and the landing check.
    void Move();
    void UpdateViewBob(const hxVec3& pushedVelocity);
    void UpdateSquadDirection();
    // The weapon fired: a blink, the fired bit, the squad direction along the view.
    void WeaponFireFeedback(const hxDict* weaponArgs);
    // Touches what it ran into; never stops the move.
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    // Notes when it was last hurt; the movement flags follow the body for a while after.
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;

    // Script event allowFallDamage: 0 stops every landing (no bits, dip, damage or sound),
    // anything else lets them come again.
    void Event_AllowFallDamage(int allow);
    // View angles and field of view (PlayerView.cpp): the view follows the command plus the
    // delta, held by cinematics and cameras, eased at influence level 3, limited in pitch.
    void UpdateViewAngles();
    // The view looks along the angles from now on, whatever the command says.
    void ForceViewAngles(const hxAngles& angles);
    void SetDeltaFromAngles(const hxAngles& angles);
    // A teleport: placed a little above the spot (25.25 for a spectator), still, facing the
    // angles; what stands there dies unless it is a client, no-clip or a spectator.
    void RelocateTo(const hxVec3& origin, const hxAngles& angles, hxEntity* destination) override;
    float CalcFov(bool honourZoom);
    // "g_fov", held to 90-175 in multiplayer.
    float DefaultFov() const;
    // Replaces every other field of view while non-zero.
    void SetFixedFov(float degrees) { fixedFov = degrees; }
    // The weapon's offsets from the view: its lag behind the recent view angles and the sum of
    // its fading kicks; zero without a weapon.
    hxVec3 WeaponLagOffset() const;
    hxVec3 WeaponKickOffset() const;
    // The weapon kicked the view along the direction now.
    void RecordWeaponKick(const hxVec3& direction);
    // The eye above the origin by the eye height, against gravity.
    hxVec3 EyePoint() const override;
    // Faces the other entity when given and not itself, else the entity, else keeps facing its
    // view's way; level, by yaw alone.
    void TurnTowards(const hxEntity* entity, const hxEntity* other);
    void Event_SetViewAngles(const hxVec3* angles);
    void Event_GetButtons() { hxThread::ReturnFloat(float(usercmd.buttons)); }
    void Event_GetMove() {
        hxThread::ReturnVector(hxVec3(float(usercmd.forwardmove), float(usercmd.rightmove), float(usercmd.upmove)));
    }
    void Event_GetViewAngles();
    void Event_StopFxFov() { fxFov = false; }

    // The movement, state and third flag bytes (masks in PlayerFlags.h).
    uint8_t movementFlags = 0;
    uint8_t stateFlags = 0;
    uint8_t thirdFlags = 0;
    // The view dip of the last landing (-32, -24, -16 or -8) and when it was.
    int32_t landingOffset = 0;
    int32_t landingTime = 0;
    // Landing thresholds of the delta: "fatal_fall_delta", "hard_fall_delta", "soft_fall_delta",
    // "no_fall_delta"; one of 0 or less is skipped.
    float fatalFallDelta = 65.0f;
    float hardFallDelta = 45.0f;
    float softFallDelta = 30.0f;
    float noFallDelta = 7.0f;
    int32_t lastDamageTime = 0;
    bool weaponEnabled = true;
    // The command of this frame, which the move and the flags read.
    hxUserCmd usercmd{};
    // Powerup kind definitions, looked up once.
    const hxDecl* powerupDefCache[MAX_POWERUPS] = {};
    // The actor's side of a character, kept here for the player: eye height above the origin,
    // when pain may come again and how long it waits, when it blinks next, the combat box flag
    // (its clip model is also hit by shots: contents bit 1) and the camera replacing its view.
    float eyeHeight = 0.0f;
    int32_t painDebounceTime = 0;
    int32_t painDelay = 0;
    int32_t blinkTime = 0;
    bool combatBox = true;
    hxEntityHandle cameraViewEntity;
    bool flashlightOn = false;
    bool zoomed = false;
    // View bob and the squad direction.
    float runFraction = 0.0f;   // 0 walking, 1 running
    float xySpeed = 0.0f;
    int32_t bobCycle = 0;
    int32_t bobFoot = 0;
    float bobFracSin = 0.0f;
    int32_t stepUpTime = 0;
    float stepUpDelta = 0.0f;
    hxAngles viewBobAngles{0.0f, 0.0f, 0.0f};
    hxVec3 viewBob{0.0f, 0.0f, 0.0f};
    hxVec3 squadDirection{0.0f, 0.0f, 0.0f};
    // A direction and the game time it came: the view's accelerations and the weapon's kicks.
    struct TimedDirection {
        int32_t time = 0;
        hxVec3 direction{0.0f, 0.0f, 0.0f};
    };
    static constexpr int VIEW_ACCEL_RING = 16;
    TimedDirection accelRing[VIEW_ACCEL_RING];
    int32_t accelCount = 0;
    // The area remembered per navigation file from the ground under it (0 for none).
    hxList<int> navigationAreas;
    // The view: the command's angles in degrees, what is added to them, the view angles of
    // the last 64 frames (by frame number), the zoom and pitch eases, the wobbling and the fixed
    // field of view, and where and when it was last teleported to.
    hxAngles cmdAngles{0.0f, 0.0f, 0.0f};
    hxAngles deltaViewAngles{0.0f, 0.0f, 0.0f};
    static constexpr int VIEW_ANGLE_HISTORY = 64;
    hxAngles viewAngleHistory[VIEW_ANGLE_HISTORY];
    hxInterpolate<float> zoomFov;
    hxInterpolate<float> centerView;
    bool fxFov = false;
    float fixedFov = 0.0f;
    int32_t teleportFrame = 0;
    hxEntityHandle teleportDestination;
    static constexpr int WEAPON_KICK_HISTORY = 16;
    TimedDirection weaponKicks[WEAPON_KICK_HISTORY];
    uint32_t weaponKickIndex = 0;   // counts kicks, wrapping

    // ---- Model, head, spawn point and clip model (PlayerModel.cpp) --------------------------
    // "g_testPlayer" when set, "player_marine_mp" in a match, else the world's "player" keys.
    static hxStr PlayerDefName();
    // Chooses the model from the forcing variables, the user info and the defaults; the load
    // itself waits for LoadDeferredModel.
    void UpdateModelSetup(bool force);
    // The head as a client model in a match; outside one the player has no head of its own yet.
    void SetupHead(const char* headDefName, const hxVec3& headOffset);
    bool SelectInitialSpawnPoint(hxVec3& origin, hxAngles& angles);
    // The standing box (or the spectator cube) as a cylinder or a box, as "pm_usecylinder" says.
    void SetClipModel(bool forceSpectatorBox);
    void SetInstance(int newInstance) override;
    void LoadDeferredModel();
    // The user info of its client; null for entity number 4095 and out of range.
    hxDict* UserInfo() const;
    bool IsLocalClient() const;
    hxStr modelName;
    const wzDeclPlayerModel* modelDecl = nullptr;
    bool modelChanged = false;
    bool vornakModel = false;
    int headClientModel = 0;   // client-entity handle, 0 none
    const hxDeclSkin* headSkin = nullptr;
    const hxDeclSkin* bodySkin = nullptr;
    const hxDeclSkin* powerupSkin = nullptr;
    bool forceRespawn = false;

    // ---- View placement (PlayerViewPlace.cpp) ------------------------------------------------
    void EyePositionAndAxis(hxVec3& origin, hxMat3& axis) const;
    void PlaceFirstPersonView();
    void PlaceThirdPersonView(float angle, float range, float height, bool clip);
    void PlaceVehicleView(bool clip);
    // Fades a re-predicted frame's correction over "net_predictionErrorDecay" ms; once a frame.
    void UpdateErrorSmoothing();
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    // The actor's side kept here: the model's offset from the origin and the body's yaw axis.
    hxVec3 modelOffset{0.0f, 0.0f, 0.0f};
    hxMat3 actorViewAxis = hxMat3::IDENTITY;
    hxVec3 firstPersonViewOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 firstPersonViewAxis = hxMat3::ZERO;
    float vehicleCameraDistance = 0.0f;
    hxVec3 smoothedOrigin{0.0f, 0.0f, 0.0f};
    hxAngles smoothedAngles{0.0f, 0.0f, 0.0f};
    bool smoothedThisFrame = false;
    hxVec3 originError{0.0f, 0.0f, 0.0f};
    hxAngles angleError{0.0f, 0.0f, 0.0f};
    int32_t errorTime = 0;

    // ---- Animation (PlayerAnim.cpp) ------------------------------------------------------------
    // True when the crouched bit equals the flag, on the ground and not moving.
    bool IsStandingStill(bool crouched) const;
    // The legs follow the move within 45 degrees of the view, the chest leans into the speed,
    // and the aim weights follow the pitch.
    void UpdateLegsYawAndAim();
    float legsYaw = 0.0f;
    float idealLegsYaw = 0.0f;
    bool legsForward = true;
    float oldViewYaw = 0.0f;
    hxVec3 leanVector{0.0f, 0.0f, 0.0f};
    float leanPitch = 0.0f;
    // Blend weights 0-2 of the torso's and legs' current anims: up, level, down.
    float aimWeights[3] = {0.0f, 1.0f, 0.0f};
    // The lean keys of the definition, read at spawn.
    float leanMaxSpeed = 500.0f;
    float leanBlendRatio = 0.9f;
    float leanMaxLateralAngle = 30.0f;
    float leanMaxForwardAngle = 50.0f;
    float leanHeadRatio = -0.5f;
    float leanHipRatio = 0.5f;

private:
    hxUserInterface* cursor = nullptr;

    // Weapon object hooks
public:
    // The torso follows the weapon in hand: raising or holstered, and lowering. Until the
    // torso's channel states exist the state asked for and its blend frames are kept here.
    void OnWeaponRising() {
        weaponTorsoState = "Torso_RaiseWeapon";
        weaponTorsoBlendFrames = 2;
    }
    void OnWeaponLowering() {
        weaponTorsoState = "Torso_LowerWeapon";
        weaponTorsoBlendFrames = 3;
    }
    const char* weaponTorsoState = "";
    int weaponTorsoBlendFrames = 0;
};

// The player's script events that other code processes or tests.
extern const hxEventDef EV_SpectatorTouch;
extern const hxEventDef EV_AllowFallDamage;
extern const hxEventDef EV_SetViewAngles;
extern const hxEventDef EV_StopFxFov;
