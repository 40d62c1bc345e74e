// hxPlayer: the player entity: its movement, view, weapons and inventory, damage and death, team
// and match state, HUD, snapshots and prediction. Its clip world is the one last assigned.
#pragma once

#include "matchmod/physics/Physics_Player.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Interpolate.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/YawAxis.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Thread.h"
#include "framework/decl/DeclPlayerModel.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/player/Inventory.h"
#include "matchmod/player/PlayerFlags.h"
#include "matchmod/player/PlayerView.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/edit/EntityDragger.h"
#include "matchmod/vehicle/VehicleSeatRef.h"
#include "matchmod/weapon/Weapon.h"

class hxAAS;
class hxItem;
class hxMaterial;
class wzClientAFAttachment;

class hxPlayer : public hxActor {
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

    hxPlayer();
    bool IsActor() const override { return true; }

    int OwningClipWorld() const override { return clipWorld; }
    // Relinks its clip and combat models, its head's and its weapon models' in the new world.
    void AssignClipWorld(int id) override;

    // ---- Network (PlayerSnapshot.cpp, PlayerNetwork.cpp) ------------------------------------
    // The state only its owner, its spectators and relays receive: hit feedback, view smoothing,
    // the inventory's counts and the powerup timers. lastSnapshotFrame is the receiver's last
    // acknowledged snapshot.
    virtual void PackPrivateSnapshot(int lastSnapshotFrame, hxDeltaBitMsg& msg) const;
    virtual void UnpackPrivateSnapshot(hxDeltaBitMsg& msg);
    // Between snapshots on a client: the full prediction or the reduced one (PlayerPredict.cpp).
    void PredictOnClient() override;
    // Event 5 from its client: the impulse, with impulseFromClient set around it.
    bool HandleServerEvent(int event, int time, const hxBitMsg& msg) override;
    // Impulses 0-12 ask for that weapon slot; a client sends each impulse to the server first.
    void PerformImpulse(int impulse);
    // Message 38 with the game frame to its own client; the server's answer to a client's switch.
    void SendEventAck() const;
    // Kind 0-15 for the time in ms (-1 endless); the clients hear of it through event 8. False
    // for a kind out of range (PlayerPowerups.cpp).
    bool GrantPowerup(int kind, int time, bool teamBoost = false);

    static constexpr int PLAYER_EVENT_IMPULSE = 5;
    static constexpr int PLAYER_EVENT_POWERUP = 8;
    int lastDamageDef = 0;   // entity-definition index of the last damage taken
    hxVec3 lastDamageDir{0.0f, 0.0f, 0.0f};
    // The direction a snapshot last sent, packed and unpacked: it rarely changes between records.
    struct PackedDirection {
        bool known = false;
        int32_t packed = 0;
        hxVec3 direction{0.0f, 0.0f, 0.0f};
    } lastDamageDirRead;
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

    // Suicide ("kill"): the player deals itself "damage_suicide"; a delayed respawn waits the
    // definition's whole seconds of "respawn_delay". To the spectators it goes without dying.
    void KillSelf(bool delayRespawn = false, bool toSpectators = false);
    // The weapon in hand thrown down as an item: tossed at random by a dead player, thrown
    // forward (and taken from the inventory) by a living one.
    void DropWeapon();
    // Server: into the instance (made when missing), its arena noted, the instance's message to
    // its client. The current instance changes nothing (PlayerInstance.cpp).
    void JoinInstance(int id);
    // The arena it plays in; the local player of a tourney is told of a new one.
    void SetArena(int id);
    // Client: shown or hidden again when it or the local player changed instance.
    void ClientInstanceJoin();
    void ClientInstanceLeave();
    // Its "ui_name", or "?" without a number or user info.
    const char* ClientNameForLog() const;

    bool spectating = false;
    int followedClient = 0;   // the client a spectator follows
    uint32_t mutedClients = 0;   // bit per muted client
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
    // The weapon in hand, null without one; the actor keeps the seat it occupies.
    wzWeapon* weapon = nullptr;
    hxVec3 viewOrigin{0.0f, 0.0f, 0.0f};
    bool hidden = false;
    uint32_t friendsMask = 0;   // bit per client that is a friend
    bool lagged = false;        // the client heard nothing from the server for too long
    // The cheat toggles of the console commands.
    bool godmode = false;
    bool undying = false;
    bool noclip = false;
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
    // The destination of a teleport in progress (a relocation with a destination sets it, the
    // exit clears it), and the entity number that telefragged it meanwhile (-1 none): the damage
    // comes when it leaves.
    hxEntityHandle teleportEntity;
    int teleportKiller = -1;
    // The view origin and axis from its physics origin and angles, and the first-person eye the
    // render view starts from.
    void CalculateRenderView();
    // Rebuilds its render view for this frame from its view, or from the current camera's while
    // one runs; the view carries the game time it was built at.
    void BuildRenderView();
    // The view BuildRenderView last built (built now when there is none yet).
    hxRenderViewParms* CameraViewOf() override;

    // Its HUD and cinematic HUD (null without them); the cursor GUI is CursorGui's.
    hxUserInterface* hud = nullptr;
    hxUserInterface* cinematicHud = nullptr;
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
    // Notes a landing predicted on another player's own clock; false for one already heard.
    bool LandingIsNewOnRemoteClock();
    // After a snapshot: keeps the fall the client showed when the snapshot skips moves it never
    // predicted.
    void NoteSkippedFall(const hxVec3& shownOrigin, const hxVec3& shownVelocity, int shownTime);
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
    // Armour, team rules, knockback, feedback, statistics and damage over time, then pain or
    // death (PlayerDamage.cpp).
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
    float ZoomingWeaponFov() const;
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
    // Another player on a client lives on its own clock: the time of the snapshot it was put back
    // to, a frame on for each move predicted from there. A snapshot older than the moves already
    // predicted puts it back in the air, and its landing is predicted again: only a landing later
    // on that clock than the last one heard is heard.
    int32_t remoteMoveTime = 0;
    int32_t remoteLandingHeardTime = INT32_MIN;
    bool movingOnRemoteClock = false;
    // A snapshot newer than that clock skips moves the client never predicted: a fall it showed
    // may have ended in them. The next move judges its landing from where the fall was shown.
    bool remoteFallShown = false;
    hxVec3 remoteFallOrigin;
    hxVec3 remoteFallVelocity;
    // Landing thresholds of the delta: "fatal_fall_delta", "hard_fall_delta", "soft_fall_delta",
    // "no_fall_delta"; one of 0 or less is skipped.
    float fatalFallDelta = 65.0f;
    float hardFallDelta = 45.0f;
    float softFallDelta = 30.0f;
    float noFallDelta = 7.0f;
    int32_t lastDamageTime = 0;
    // The last time an AI's lethal melee blow on this player became a miss (the easy skills' mercy),
    // ms of game time; a new life starts without one.
    int32_t lastMeleeMercyTime = 0;
    bool weaponEnabled = true;
    // The command of this frame, which the move and the flags read.
    hxUserCmd usercmd{};
    // Powerup kind definitions, looked up once.
    const hxDecl* powerupDefCache[MAX_POWERUPS] = {};
    // The actor's side of a character, kept here for the player: the combat box flag (its clip
    // model is also hit by shots: contents bit 1) and the camera replacing its view. The pain
    // pacing and the blink time are the actor's own, which its pain reaction and blink read.
    bool combatBox = true;
    // The view height above the origin, eased toward the stance's: the player's own eye height,
    // not the eye offset an actor's joint gives.
    float eyeHeight = 0.0f;
    float EyeHeight() const { return eyeHeight; }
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
    // A direction and the game time it came: a start, stop or jump that kicks the weapon's view.
    struct TimedDirection {
        int32_t time = 0;
        hxVec3 direction{0.0f, 0.0f, 0.0f};
    };
    // The view: the command's angles in degrees, what is added to them, the view angles of
    // the last 64 frames (by frame number), the zoom and pitch eases, the wobbling and the fixed
    // field of view, and where and when it was last teleported to.
    hxAngles cmdAngles{0.0f, 0.0f, 0.0f};
    hxAngles deltaViewAngles{0.0f, 0.0f, 0.0f};
    static constexpr int VIEW_ANGLE_HISTORY = 64;
    hxAngles viewAngleHistory[VIEW_ANGLE_HISTORY]{};
    hxInterpolate<float> zoomFov;
    hxInterpolate<float> centerView;
    bool fxFov = false;
    float fixedFov = 0.0f;
    int32_t teleportFrame = 0;
    static constexpr int WEAPON_KICK_HISTORY = 16;
    TimedDirection weaponKicks[WEAPON_KICK_HISTORY];
    uint32_t weaponKickIndex = 0;   // counts kicks, wrapping; a life starts it at 0

    // ---- Model, head, spawn point and clip model (PlayerModel.cpp) --------------------------
    // "g_testPlayer" when set, "player_marine_mp" in a match, else the world's "player" keys.
    static hxStr PlayerDefName();
    // Chooses the model from the forcing variables, the user info and the defaults; the load
    // itself waits for LoadDeferredModel.
    void UpdateModelSetup(bool force);
    // The head as a client model in a match; outside one the player has no head of its own yet.
    void SetupHead(const char* headDefName, const hxVec3& headOffset) override;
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
    // A new model was chosen: the next frame update or prediction loads it.
    bool modelChanged = false;
    bool vornakModel = false;
    int headClientModel = 0;   // client-entity handle, 0 none
    const hxDeclSkin* headSkin = nullptr;
    const hxDeclSkin* bodySkin = nullptr;
    const hxDeclSkin* powerupSkin = nullptr;
    bool forceRespawn = false;
    // The head client model while it lives, and its removal (the handle becomes 0).
    wzClientAFAttachment* HeadClientModel() const;
    // The head the body wears: the client model in a match, the head entity otherwise; null for none.
    hxRenderEntityParms* HeadRenderEntity() const;
    void RemoveHeadClientModel();
    // The body's animator: its own, else the one its anim channels play on.
    hxAnimator* BodyAnimator();

    // ---- View placement (PlayerViewPlace.cpp) ------------------------------------------------
    void EyePositionAndAxis(hxVec3& origin, hxMat3& axis) const override;
    void PlaceFirstPersonView();
    void PlaceThirdPersonView(float angle, float range, float height, bool clip);
    void PlaceVehicleView(bool clip);
    // Fades a re-predicted frame's correction over "net_predictionErrorDecay" ms; once a frame.
    void UpdateErrorSmoothing();
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    // The actor's model offset and view axis are the player's: the axis holds the body's yaw.
    hxVec3 firstPersonViewOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 firstPersonViewAxis = hxMat3::ZERO;
    float vehicleCameraDistance = 0.0f;
    hxVec3 smoothedOrigin{0.0f, 0.0f, 0.0f};
    hxAngles smoothedAngles{0.0f, 0.0f, 0.0f};
    // The drawn body's turn by the smoothed yaw: every render refresh asks for it, and the yaw
    // changes only when a shown frame is predicted.
    mutable hxAxisOfAngles smoothedYawAxis;
    // The eye's turn and the lean's view axis: an older frame predicted again looks the same way.
    mutable hxAxisOfAngles eyeAxis;
    hxAxisOfAngles leanViewAxis;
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
    // The torso and legs anim states (PlayerAnimStates.cpp). The weapon lowering and raising
    // replace the torso's states and run the main state thread.
    static const hxStateCallback animStateTable[];
    void LowerWeaponAnim();
    void RaiseWeaponAnim();
    // Emote 1-5; the local client's own player tells the others (or the server) through event 10.
    void StartEmote(int newEmote);
    static constexpr int PLAYER_EVENT_EMOTE = 10;
    int32_t emote = 0;   // 0 none, 1-5 grab_a, grab_b, salute, cheer, taunt
    // Legs_Idle's memory of the ground bit and the frame before which the legs hold.
    bool legsWereOnGround = true;
    int32_t legsHoldFrame = 0;
    // The state functions, by their table names.
    int State_Wait_Alive(const hxStateParms& parms);
    int State_Wait_ReloadAnim(const hxStateParms& parms);
    int State_Torso_Idle(const hxStateParms& parms);
    int State_Torso_IdleThink(const hxStateParms& parms);
    int State_Torso_Teleport(const hxStateParms& parms);
    int State_Torso_RaiseWeapon(const hxStateParms& parms);
    int State_Torso_LowerWeapon(const hxStateParms& parms);
    int State_Torso_Fire(const hxStateParms& parms);
    int State_Torso_Fire_Windup(const hxStateParms& parms);
    int State_Torso_Reload(const hxStateParms& parms);
    int State_Torso_Pain(const hxStateParms& parms);
    int State_Torso_Dead(const hxStateParms& parms);
    int State_Torso_Emote(const hxStateParms& parms);
    int State_Legs_Idle(const hxStateParms& parms);
    int State_Legs_Crouch(const hxStateParms& parms);
    int State_Legs_Uncrouch(const hxStateParms& parms);
    int State_Legs_Run_Forward(const hxStateParms& parms);
    int State_Legs_Run_Backward(const hxStateParms& parms);
    int State_Legs_Run_Left(const hxStateParms& parms);
    int State_Legs_Run_Right(const hxStateParms& parms);
    int State_Legs_Walk_Forward(const hxStateParms& parms);
    int State_Legs_Walk_Backward(const hxStateParms& parms);
    int State_Legs_Walk_Left(const hxStateParms& parms);
    int State_Legs_Walk_Right(const hxStateParms& parms);
    int State_Legs_Crouch_Idle(const hxStateParms& parms);
    int State_Legs_Crouch_Forward(const hxStateParms& parms);
    int State_Legs_Crouch_Backward(const hxStateParms& parms);
    int State_Legs_Fall(const hxStateParms& parms);
    int State_Legs_Jump(const hxStateParms& parms);
    int State_Legs_Land(const hxStateParms& parms);
    int State_Legs_Dead(const hxStateParms& parms);
    // The torso's idle checks shared by Torso_Idle and Torso_IdleThink; true when one posted.
    bool PostTorsoIdleChange();
    // The legs' walk and run states: the direction still held and the loop of the other speed.
    int LegsMoveState(const hxStateParms& parms, int direction, bool running);

    // ---- HUD and GUI state, hit feedback and team rules -----------------------------------------
    // (PlayerHud.cpp, PlayerFeedback.cpp, PlayerTeam.cpp). The GUIs below are the manager's; the
    // player only points at them.
    hxUserInterface* mpHud = nullptr;
    hxUserInterface* temporaryGui = nullptr;
    int32_t temporaryGuiEndTime = 0;
    // A tip window and an objective notice are up: one flag each, saved, cleared by each new life,
    // read by the tip targets, the weapon, the vehicle HUD and the static entities.
    bool tipShown = false;
    bool objectiveShown = false;
    bool objectivesHidden = false;
    bool objectivesEnabled = true;
    bool newObjectivesAllowed = false;
    int32_t tourneyStatus = 0;   // 0-3 in a tourney
    hxEntityHandle bossEntity;
    int32_t lastGuiMouseX = 0;
    int32_t lastGuiMouseY = 0;
    int32_t minRespawnTime = 0;
    int32_t maxRespawnTime = 0;
    int32_t aimedClient = -1;   // the client under the crosshair, -1 none
    void SetMainNotice(const char* text, bool persist);
    void SetFragNotice(const char* text, bool persist);
    void UpdateHudAmmo(hxUserInterface* gui);
    void UpdateHudHitPercentage();
    void UpdateLocation();
    void ShowTip(const char* title, const char* text, bool autoHide);
    void HideTip();
    void ShowObjective(const char* eventName);
    void HideObjective();
    void UpdateObjectiveInfo();
    void FailObjective(const char* titleKey);
    void SetObjectivesVisible(bool visible) { objectivesHidden = !visible; }
    bool ObjectivesVisible() const { return !objectivesHidden; }
    void HideCrosshair();
    void CloseDatabaseEntry();
    void RadioChatterUp();
    void RadioChatterDown();
    void ShowBossBar(hxEntity* boss);
    void ShowSaveMessage();
    // The HUD's notice that the game was saved, after the save record.
    void ShowSavedGameNotice() const;
    void ToggleScoreboard() { showScores = !showScores; }
    const char* TourneyStatusText() const;
    void InitMultiplayerHud();
    void DrawShowInput() const;
    void FeedGuiCursor(hxUserInterface* gui);
    void SetTemporaryGui(hxUserInterface* gui, int duration);
    void AddProjectileHits(int count) { projectileHits += count; }
    // Hit feedback and the cursor's focus text.
    hxUserInterface* CursorGui();
    void ShowHitFeedback(bool armorHit);
    void ShowFocusCharacter(hxEntity* character);
    // Team balance, readiness, buying and team rules.
    bool ready = false;
    bool forcedReady = false;
    hxEntityHandle lastImpulsePlayer;
    int32_t lastImpulseTime = 0;
    bool BalanceTeam();
    bool CountsAsReady() const;
    bool CanBuy() const;
    static int BuyImpulseForItem(const char* itemName);
    // The item a buying impulse buys; null for any other impulse.
    static const char* BuyItemForImpulse(int impulse);
    // Runs the buying impulse of the item name (impulse 0 for an unknown one) while the match
    // allows buying now and the player is in play.
    void BuyItemByName(const char* itemName);
    void ClampCash(float minimum, float maximum);
    // Notes who moved it for the kill credit, then moves it.
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    // Outside a match an AI spares the players of its own team.
    bool DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    // The player whose push will be credited with a death in the world now; null for none.
    hxPlayer* ImpulseCreditNow() const;
    // Three talker slots (Talker above), each a client and when it was last heard: a talker in a
    // slot, or one that takes the last slot silent for more than 200 ms, is heard; otherwise
    // refused.
    bool NoteTalker(int talker);
    int32_t lastNewTalkerTime = 0;

private:
    hxUserInterface* cursor = nullptr;

public:
    // ---- The player object: state bits, owned objects, construction (PlayerObject.cpp) -------
    // The weapon entities, the weapon and the tactical sensor go with the player; a weapon
    // entity already removed is not deleted again.
    ~hxPlayer() override;
    // The 24 state bits as one integer: the movement byte is bits 0-7, the state byte 8-15 and
    // the third byte 16-23 (masks PLAYER_STATEBIT_* of PlayerFlags.h).
    uint32_t StateBits() const {
        return uint32_t(movementFlags) | (uint32_t(stateFlags) << 8) | (uint32_t(thirdFlags) << 16);
    }
    void SetStateBits(uint32_t bits) {
        movementFlags = uint8_t(bits & 0xffu);
        stateFlags = uint8_t((bits >> 8) & 0xffu);
        thirdFlags = uint8_t((bits >> 16) & 0xffu);
    }
    bool HasStateBit(uint32_t mask) const { return (StateBits() & mask) != 0; }
    void SetStateBit(uint32_t mask, bool on) { SetStateBits(on ? (StateBits() | mask) : (StateBits() & ~mask)); }
    // "inventory.armor", "inventory.weapons" and "inventory.powerups" after the entity's values.
    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    // False in a match while it has no health left; otherwise the entity's answer.
    virtual bool DamageReachable(const hxVec3& origin, hxVec3& damagePoint, const hxEntity* ignore) const;
    // Crouched and not bound, as its physics says: a player riding a mount does not count.
    bool IsCrouched() const override { return physicsObj.FlagZeroSetUnbound(); }
    // The ladder its physics found in front at the last move.
    bool OnLadder() const override { return physicsObj.LadderContact(); }
    // The elevator the physics stands on, followed up its bind masters; null for any other ground.
    hxEntity* ElevatorUnderfoot(const hxEntity* ignore = nullptr) const override;
    // The buy-mode credits it starts with: the server info's starting credits within its
    // minimum and maximum, the maximum applied last.
    static float StartingCash();
    hxEntityDragger entityDragger;
    wzAASTacticalSensor* tacticalSensor = nullptr;
    // The objectives screen, loaded at a single-player spawn: the one objective GUI that the
    // objective entities, the targets and the HUD code reach.
    hxUserInterface* wristcommGui = nullptr;
    hxList<int> powerupEffectJoints;
    hxAngles spawnAngles{0.0f, 0.0f, 0.0f};
    bool weaponsDisabled = false;
    bool respawnPending = false;
    bool wantSpectate = false;
    int lastTeam = -1;
    // The team whose colours the local player's HUD last took; -1 before any.
    int hudTeam = -1;
    // Server: the team was taken before the client's user info came, so its join is still to be
    // announced, under the name that info brings.
    bool teamJoinUnannounced = false;
    int hipsJoint = -1;
    int chestJoint = -1;
    int neckJoint = -1;
    int previousWeapon = -1;
    bool showGun = true;
    int lastSpawnEffectTime = -9999;
    // Held as a handle: the pusher may be removed before the credit runs out.
    hxEntityHandle lastPusher;
    int arena = 0;
    // The match's menus hide the HUD while they are open; the chat line is refused while set.
    bool disableHud = false;
    bool chatDisabled = false;
    // Its place in the match's ranking (-1 unranked), and whether it plays on in sudden death.
    int rank = -1;
    bool suddenDeathQualified = false;
    int pushCreditTime = 0;
    // Health and armour pulses of the decay and regeneration, and the air left in ms.
    int nextHealthPulse = 0;
    int nextArmorPulse = 0;
    int airLeft = 0;

    // ---- Giving and removing (PlayerInventory.cpp) -------------------------------------------
    // The player's front door for everything given: health, bonus health, armour and air within
    // its limits, weapon modifications; the rest goes to the inventory's stat table. A dead
    // player gets nothing.
    bool Give(const char* statName, const char* value, bool dropped = false);
    // Installs the named modification on its weapon's slot; warns for an unknown one.
    void GiveWeaponMod(const char* modName);
    // The weapon the spawn key names loses its bit, clip, ammunition and modifications.
    void RemoveWeapon(const char* keyName);
    // By class (index -1) or by slot; the weapon's ammunition type.
    int RemoveWeaponByIndex(const char* weaponClass, int weaponIndex);
    // Resolves the definition of every carried slot; a slot without one is no longer carried.
    void CacheWeapons();
    void Event_RefillAmmo();
    void Event_GetAmmoData(const char* ammoName);
    // ---- Spawning, user info, frame update and weapon selection ------------------------------
    // (PlayerSpawn.cpp, PlayerUserInfo.cpp, PlayerFrame.cpp, PlayerWeapons.cpp)

    // One life starts at the spot the match chooses (respawnPending when there is none), at the
    // place given, or again after a map restart.
    void SpawnAtSpawnPoint();
    void SpawnAt(const hxVec3& origin, const hxAngles& angles);
    void Init();
    // Init's look-up of "joint_hips", "joint_chest", "joint_head" and "joint_neckLean".
    void LookUpBodyJoints();
    void Restart();
    // A spectator's free view moves to a spawn point or next to the player it followed; unless
    // forced, at most once in 500 ms.
    void StopFollowing(bool force);
    // The match moves the player between the spectators and play.
    void Spectate(bool spectate, bool force = false);
    void SwitchSpectating(bool spectate);
    // Applies the user info of its client; true when it corrected the dictionary.
    bool UpdateUserInfo();
    // The hitscan tint of "ui_hitscanTint" text (hue, saturation, value, alpha); the default for
    // text that does not read as four finite numbers.
    static hxVec4 HitscanTintFromText(const char* text);
    // Weapon selection (impulses 0-15, 51, the best rule, by name, the flashlight).
    void SelectWeaponSlot(int slot, bool force);
    void CycleWeaponForward() { CycleWeapon(1); }
    void CycleWeaponBackward() { CycleWeapon(-1); }
    void SwitchToBestWeapon();
    void SelectWeaponByName(const char* weaponName);
    void ToggleFlashlight();
    // True when the slot has a shot of ammunition (or needs none); weaker: any ammunition at all.
    bool WeaponHasAmmo(int slot, bool anyAmmo = false);
    // The weapon display follows the requested slot; the display itself is the HUD's.
    void RefreshWeaponDisplay(int displaySlot);
    void Event_getPreviousWeapon();
    void Event_enableWeapon();
    // The actor's entry, then the weapon's models hidden and its lights put out for the ride.
    bool TryEnterVehicle(hxEntity* entity) override;
    // The actor's exit, then the view turned to the exit direction and the weapon shown again.
    bool ExitVehicle(bool force) override;
    void Event_selectWeapon(const char* weaponName) { SelectWeaponByName(weaponName); }

    bool spawning = false;
    bool isReady = false;
    bool inGame = true;   // clear: a dead player spectates instead of waiting to respawn
    bool spawnAnglesSet = true;   // nothing to apply before the first SpawnAt
    bool showScores = false;
    bool forceScores = false;
    int32_t forceScoresEndTime = 0;
    float handicap = 1.0f;
    float dynamicProtection = 1.0f;
    int32_t weaponSelectTime = 0;
    int32_t switchAckFrame = -1;
    int32_t nextFollowTime = 0;
    int32_t oldButtons = 0;
    int32_t buttonMask = 0;
    int32_t oldCmdFlags = 0;
    int32_t oldForwardMove = 0;
    int32_t oldRightMove = 0;
    int32_t projectileShots = 0;
    int32_t projectileHits = 0;
    int32_t deathFadeTime = 0;
    bool deathFadeStarted = false;
    bool deathFadeEarly = false;
    int32_t combatModelRemovalTime = 0;
    bool inBuyZoneThisFrame = false;

private:
    void CycleWeapon(int step);
    // The spawn-point selection and placement of SpawnAtSpawnPoint; false when there is none.
    bool PlaceAtSpawnPoint(hxVec3& origin, hxAngles& angles);
    // ---- Script events, overrides, save record and powerup effects ------------------------------
    // (PlayerScript.cpp, PlayerSave.cpp, PlayerEffects.cpp)
public:
    // The player's type record, for is-a tests against players.
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Conceal() override;
    void Reveal() override;
    // Forwarded to the head client model while its handle resolves.
    void ProjectDecalOnClientModel(const hxVec3& point, const hxVec3& direction, float size, const char* material) override;
    bool IsCrouching() const { return (physicsObj.State().moveFlags & MOVE_FLAG_CROUCHED) != 0; }
    // The stored location of that navigation file; area 0 at the origin for a file not the game's.
    void NavigationLocation(const hxAAS* aas, hxVec3& point, int& area) const override;
    void StopAttack();
    void SelectPreviousWeapon();
    void UpdateWeapon();
    void HideWeaponIfShown();
    void ShowWeaponIfHidden();
    void SetTelefragger(int entityNum) { teleportKiller = entityNum; }
    bool IsFollowedByLocalPlayer() const;
    bool ShowGun() const { return showGun; }
    void SetFlashlightOn(bool on) { flashlightOn = on; }
    hxUserInterface* FocusGui() const { return focusGui; }
    // Hue 0-360, saturation 0-1 and value 0.75-1 (each clamped first) as red, green, blue.
    static hxVec3 TintFromHsv(float hue, float saturation, float value);
    bool PredictionErrorDecayActive() const;
    void UpdateGravity();
    // Every "pm_" spawn argument into the console variable of its name.
    void ApplyMovementCvars();
    void SetNavigationLocations();
    void UpdateNavigationLocations();
    void SmoothMoveDirection(const hxVec3& direction, float weight);
    void UpdateDeathSkin(bool flag);

    void Event_DisableWeapon();
    void Event_GetWeaponEntity();
    void Event_EnableObjectives() { objectivesEnabled = true; }
    void Event_DisableObjectives();
    // The wrist computer's objectives screen (PlayerObjectives.cpp).
    void ToggleObjectives();
    void GiveObjective(const char* title, const char* text, const char* screenshot);
    void CompleteObjective(const char* title);
    // Button 3 opens the screen and its release closes it; a cinematic closes it too.
    void CheckObjectivesToggle();
    void FillObjectivesScreen();
    // An open screen filled again without closing.
    void RefreshObjectivesScreen();
    void Event_AllowNewObjectives() { newObjectivesAllowed = true; }
    void Event_EnableTarget() { SetFlag(EF_NOTARGET, false); }
    void Event_DisableTarget() { SetFlag(EF_NOTARGET, true); }
    void Event_ApplyImpulse(hxEntity* unused, const hxVec3* point, const hxVec3* impulse);
    void Event_SetHealth(float value);
    void Event_SetArmor(float value);
    void Event_SetExtraProjPassEntity(hxEntity* entity);
    void Event_DamageOverTimeEffect(int endTime, int interval, const char* damageDefName);

    // The signs of a powerup kind 0-15: effects, overlay, skin, sound and flag models.
    void StartPowerupEffects(int kind);
    // The buy-mode signs granted while the player was dead start with its new life.
    void StartWaitingPowerupEffects();
    // A client model of the definition bound to the player, unseen in its own view and casting
    // no shadow; its client-entity handle, 0 when none was made.
    int AttachClientModel(const char* defName, const char* shaderName);
    void RemoveClientModel(const char* defName);
    void RemoveClientModels();
    // Every bound client model of the definition (any case), or all of them for null.
    void RemoveBoundClientModels(const char* defName);
    void OnSnapshotResumed() override;

    // Parts of the per-life reset: the model and head, the skins, the match HUD's notices.
    void SetLifeModel();
    void SetLifeSkin();
    void ClearLifeNotices();

    // Save-record state that no other concern of the player keeps.
    int32_t godmodeDamage = 0;
    // Carried from a load to the next save after the button fields, read by nothing else.
    int32_t saveOnlyValue = 0;
    int32_t headJoint = -1;
    struct NavigationSpot {
        int32_t area = 0;
        hxVec3 point{0.0f, 0.0f, 0.0f};
    };
    hxList<NavigationSpot> navigationLocations;
    float bobFraction = 0.0f;
    int32_t weaponSwitchTime = 0;
    // The skin a gibbed body shows ("skin_gibskin"), none when the key is empty.
    const hxDeclSkin* gibSkin = nullptr;
    bool airless = false;
    int32_t lastAirDamage = 0;
    bool gibDeath = false;
    bool gibsLaunched = false;
    hxVec3 gibsDir{0.0f, 0.0f, 0.0f};
    hxEntityHandle influenceEntity;
    const hxMaterial* influenceMaterial = nullptr;
    float influenceRadius = 0.0f;
    const hxDeclSkin* influenceSkin = nullptr;
    // Crosshair focus (PlayerFocus.cpp): the GUI driven through the crosshair and when the focus
    // lapses (0 with none); the GUI the HUD outlines with brackets and when their fade ends.
    hxUserInterface* focusGui = nullptr;
    int32_t focusEndTime = 0;
    hxUserInterface* bracketGui = nullptr;
    int32_t bracketFadeEndTime = 0;
    hxEntityHandle extraProjPassEntity;
    // A friendly character is under the crosshair this frame.
    bool buddyInView = false;
    // Changes the focus (kinds FOCUS_* below); any argument may be 0 or null, kind 0 ends it.
    void SetFocus(int kind, int durationMsec, hxEntity* entity, hxUserInterface* gui);
    // The look along the view for what the crosshair rests on, once a shown frame.
    void UpdateFocusTarget();
    void UpdateAimTarget(const hxVec3& start, const hxVec3& end);
    void FillFocusGui(const hxEntity* entity, hxUserInterface* gui);
    // The HUD's brackets around the bracket GUI, from the screen rectangle its drawing left.
    void DrawFocusBrackets(hxUserInterface* hudGui);
    float damageCodeValue = 0.0f;
    bool weaponSelectFlag = false;
    hxVec3 smoothedMoveDirection{0.0f, 0.0f, 0.0f};

    // Powerup signs: overlays by kind 0-3 and the effects' client-entity handles (0 none).
    const hxMaterial* overlayMaterials[4] = {nullptr, nullptr, nullptr, nullptr};
    const hxMaterial* powerupOverlay = nullptr;
    const wzDeclEffect* crawlEffect = nullptr;
    int32_t crawlEffectTime = 0;
    int32_t crawlEffectKind = 0;
    hxEntityHandle hasteEffect;
    hxEntityHandle flagEffect;
    hxEntityHandle arenaPowerupEffect;
    hxEntityHandle regenEffect;
    bool regenEffectPending = false;
    hxEntityHandle ammoRegenEffect;
    bool ammoRegenEffectPending = false;
    hxEntityHandle damageBoostEffect;
    bool damageBoostEffectPending = false;
    // Cameras, influence, sound origin and shadows of the view (PlayerCamera.cpp)
    // A scripted influence: the material and skin by name (empty for none), the radius, and
    // the entity kept only for a radius above 0.
    void SetInfluence(const char* materialName, const char* skinName, float radius, hxEntity* entity);
    // A camera replaces the view: the player stops attacking and is hidden; null shows it again.
    void SetCameraViewEntity(hxEntity* camera);
    // At a camera's view while one is set or the game runs one; else the entity's own.
    bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const override;
    // The seat's frame while in a vehicle; else the bind master's.
    bool MasterFrame(hxVec3& origin, hxMat3& axis) const override;
    // Which view the player's own shadow (and the extra entity's) is left out of.
    void UpdateShadowSuppression(hxRenderEntityParms* extra);
    // The field of view wobbles for the seconds.
    void StartFxFov(float seconds);
    void Event_GetViewPos();
    // The hearing loss ends: the sounds fade back in over the seconds, then its sound stops.
    void Event_FinishHearingLoss(float seconds);
    // Weapon object hooks
public:
    // The torso follows the weapon in hand: raising or holstered, and lowering.
    void OnWeaponRising() { RaiseWeaponAnim(); }
    void OnWeaponLowering() { LowerWeaponAnim(); }
    // ---- Damage, healing, death, gibbing and suicide (PlayerDamage.cpp, PlayerDeath.cpp) -------
    // The health damage and armour save a hit of the definition would give, without applying
    // them (god mode still counts what it swallows).
    void ComputeDamageAndArmor(hxEntity* inflictor, hxEntity* attacker, const hxDict& damageDef, float damageScale,
                               int location, int& healthDamage, int& armorSave);
    // View kick, hit direction and hearing loss of a hit; never on a dedicated server.
    void PlayDamageFeedback(const hxDict& damageDef, const hxVec3& direction, int damage);
    // "damageEffect": the feedback of the definition without its damage.
    void DamageEffectEvent(const char* damageDefName, hxEntity* source);
    // The colour of this player's instant-hit effects: by team in a team game, else its own.
    const hxVec4& GetHitscanTint() const;
    // "addhealth", "ready" and "heal" from a GUI.
    bool HandleGuiWord(hxEntity* guiEntity, hxLexer* parser) override;
    // The body becomes a corpse: the frag is scored, the weapon and powerups go, and the respawn
    // window opens.
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                  int location) override;
    // Hides the body, throws its debris and plays "fx_gib", when its definition allows "gib".
    void GibBody(const hxVec3& direction);
    // In the flag games a carried flag drops at the player: on death, and on leaving play for the
    // spectators (a team change, a disconnect).
    void DropCarriedFlag(hxPlayer* killer, hxEntity* attacker);
    // Every held powerup removed, each removal sent to the clients as event 8.
    void ClearPowerups();
    // Every droppable powerup thrown down as an item with its time left; the caller clears them.
    void DropPowerups();
    // The carried flags (kinds 4 and 5) laid down at the player's centre as reset items with their
    // time left, without a toss.
    void DropFlags();
    // Buy-mode cash, held within the server's minimum and maximum credits.
    void GiveCash(float amount);
    // The killing blow was a telefrag; the death is scored as one.
    bool telefragged = false;
    // Buy mode: the weapon it held and the weapons it carried when it died, for the next life.
    int32_t respawnWeapon = -1;
    int32_t buyCarryOver = 0;
    // How many ms one knockback unit holds the movement, within these bounds.
    static constexpr int KNOCKBACK_MIN_MSEC = 50;
    static constexpr int KNOCKBACK_MAX_MSEC = 200;

    // ---- Weapon switching, combat, the weapon entities and the weapon display ---------------------
    // (PlayerWeaponSwitch.cpp, PlayerWeaponDisplay.cpp)
    // The combat step: reload animation, switching, the attack button, the ammunition display.
    void RunWeaponCombat();
    // While the crosshair rests on a GUI, and on a character.
    void RunWeaponGui();
    void RunWeaponTalk();
    void HandleAttackButton();
    // The weapon object for the slot in place of the one in hand; none for a slot below 0.
    void CreateWeaponObject(int slot);
    // The view weapon and the world model, when they do not exist yet (server only).
    void SetupWeaponEntity();
    // A new attack press on the focused vehicle or usable entity.
    void EnterFocusVehicle();
    void ActivateFocusEntity();
    // What the crosshair rests on is forgotten.
    void ClearFocus();
    // The cursor's "vehicle_focus": what the vehicle under the crosshair allows.
    static constexpr int VEHICLE_FOCUS_NONE = 0;
    static constexpr int VEHICLE_FOCUS_ENTER = 1;
    static constexpr int VEHICLE_FOCUS_SEATS_TAKEN = 2;
    static constexpr int VEHICLE_FOCUS_LOCKED = 3;
    void ShowVehicleFocus(int what);
    // "g_showRange": the distance along the view, as debug text before the eye.
    void DrawRangeDisplay();
    // The last step of the combat step: the clip count kept and the HUD's ammunition.
    void UpdateWeaponAmmoDisplay();
    // "weaponFire" to the HUD once after each refresh of the display.
    void SendWeaponFireNotice();
    // The focus kinds the weapon handling answers.
    static constexpr int FOCUS_GUI = 1;
    static constexpr int FOCUS_GUI_OUT_OF_REACH = 2;
    static constexpr int FOCUS_VEHICLE = 3;
    static constexpr int FOCUS_LOCKED = 4;
    static constexpr int FOCUS_USABLE = 5;
    static constexpr int FOCUS_USABLE_SEAT = 6;
    static constexpr int FOCUS_CHARACTER = 7;
    const hxDecl* weaponDef = nullptr;
    bool combatActive = false;
    bool weaponResync = false;
    hxStr animPrefix;
    bool displayRefreshed = false;
    int focusType = 0;
    hxEntityHandle focusEntity;
    hxEntityHandle talkPartner;
    bool talkCursor = false;
    bool wristcommOpen = false;

    // ---- What the match state sets on a player ----
    // The next game-on keeps the main notice on the HUD.
    bool keepMainNotice = false;
    // Credits back to the starting amount.
    void ResetCash() { cash = StartingCash(); }

    // ---- Items given and dropped (PlayerItems.cpp) ----
    // The item's "inv_" keys as gives, with the HUD's pick-up feedback; true when used up.
    bool GiveItem(hxItem* item);
    // Applies a bought or handed-out item: buy-mode bits, and an item spawned for this player.
    void GiveItemByName(const char* name);
    void RemoveInventoryItemByName(const char* name);
    // "levelTrigger": this map's level triggers are activated, newest first.
    void Event_LevelTrigger();
    // A "dropped" item of the definition at the body's centre, moving with the velocity (a
    // random toss when zero); null when nothing spawned.
    hxEntity* DropItem(const char* defName, const hxDict& extraArgs, const hxVec3& velocity);
    // ---- Powerups: removal, team boosts and the upkeep each frame (PlayerPowerups.cpp) ----
    // One powerup removed, the clients told through event 8, and its signs stopped.
    void ClearPowerup(int kind);
    // The overlay and the quad hum when nothing keeps them, then the signs of the kind.
    void StopPowerupEffects(int kind);
    // "ammo_regen", "health_regen" or "damage_boost" for the player's team; false for others.
    bool GiveTeamPowerup(const char* itemName);
    // The team's pending boosts to its members; unless all, members holding the kind are skipped.
    void ApplyPendingTeamPowerups(bool all);
    // Expiry, the wear-off tick, regeneration and decay, ammunition regeneration and the signs.
    void UpdatePowerups();
    // The local player plays in this player's instance (a demo's or repeater's viewer watches 0).
    bool PowerupInView() const;
    void QueuePowerupAnnouncement(int sound);
    // No longer in the snapshots: the signs stop, the bits stay, the player is hidden.
    bool OnSnapshotStale() override;
    // Per ammunition type, when it regenerates next.
    int32_t nextAmmoRegenTime[MAX_AMMO] = {};
    // ---- Spectating and buy-mode cash (PlayerSpectate.cpp, PlayerCash.cpp) ----
    static constexpr int PLAYER_EVENT_SPECTATE = 9;
    // "ItemCostConstants" as last priced; null when the definition is missing.
    const hxDict* itemCostConstants = nullptr;
    void SetCash(float value);
    int ItemCost(const char* itemName);
    // 0 can be bought now, 1 not available, 2 already owned or full, 3 not enough credits.
    int ItemBuyStatus(const char* itemName);
    bool CanBuyItem(const char* itemName) { return ItemBuyStatus(itemName) == 0; }
    bool AttemptToBuyItem(const char* itemName);
    // Why the item cannot be bought now (held already, too dear, not sold here), or null.
    const char* BuyRefusal(const char* itemName);
    // The whole credits of the balance, clamped to the int range.
    int32_t WholeCash() const;
    // ---- Render view (PlayerViewRender.cpp) ----
    // The own view: the eye, a third-person offset or the vehicle's, into the record.
    void BuildOwnView(hxRenderViewParms* view);
    // Eases the axis towards a followed client's view angles between its commands.
    void SmoothFollowedView(hxMat3& axis);
    void ResetFollowSmoothing();
    int32_t followSmoothStart = 0;
    hxAngles followBaseAngles{0.0f, 0.0f, 0.0f};
    // ---- Player events, the client's reading of the record, the owner's private block ----
    // (PlayerNetwork.cpp, PlayerPrivate.cpp)
    static constexpr int PLAYER_EVENT_EXIT_TELEPORTER = 6;
    static constexpr int PLAYER_EVENT_STOP_FOLLOW = 7;
    static constexpr int PLAYER_EVENT_JUMP_SOUND = 11;
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;
    // Reads the block the server writes only for the owner and a client following it.
    void ReadPrivateState(hxDeltaBitMsg& msg);
    // A hit this player dealt: the feedback once a game frame, never for a team mate.
    void NoteDamageDealt(hxEntity* victim, hxEntity* inflictor, int& damage) override;
    // The teleporter exit's effects (PlayerAir.cpp).
    void Event_ExitTeleporter();
    int32_t lastSnapshotSequenceRead = 0;
    int32_t lastKnownWeaponMask = 0;

private:
    void SendEmoteOn() const;
    void OnSnapshotHit(bool gap, int damage, int sentDamageDef);
    void OnSnapshotRespawn();
    void OnSnapshotDeath(bool gap, int damage);
    // The owner, a relay, or the player the local spectator follows: it knows the ammunition.
    bool IsWatchedHere() const;

public:
    // The local spectator now follows another client: the tourney bracket and the followed
    // player's weapon display catch up.
    void NewFollowedClient();
    // ---- Client-side prediction (PlayerPredict.cpp) and the frame steps it shares ----
    // The full prediction of the player whose view the client shows, and the reduced one of
    // every other player.
    void PredictLocal();
    void PredictRemote();
    void UpdateMoveDirections();
    void CycleFollowedClient(bool attack);
    void UpdateDeathFade();
    // The head's skin, the view that does not draw the head (when asked), the shadow
    // suppression of body and head, and their local-view flag.
    void UpdateSuppressionFields(bool hideHeadInOwnView, bool localView);
    // The step of a map restart before the map's entities spawn again (PlayerRestart.cpp).
    void PrepareForRestart();
    // The powerup list of a HUD-like GUI: "clearPowerups", then a slot per running powerup
    // (PlayerPowerupHud.cpp).
    void UpdatePowerupHud(hxUserInterface* gui);
    // ---- Weapon zoom and the view weapon's place (PlayerZoom.cpp, PlayerWeaponView.cpp) ----
    // The frame's zoom request: button 2 with a weapon that can zoom runs "<zoomin>"/"<zoomout>".
    // The prediction leaves "pm_isZoomed" to the server's frame (setZoomCvar false).
    void UpdateZoomRequest(bool setZoomCvar = true);
    void Event_zoomIn();
    void Event_zoomOut();
    // The zoom time's share from the current field of view to the target's, 0 when the target
    // is the default; milliseconds clamped before the rounding.
    static int ZoomDurationMs(float share, float zoomTimeSeconds);
    // Where the first-person weapon sits and how it is turned, from the first-person view.
    void WeaponViewPosition(hxVec3& origin, hxMat3& axis);
    // ---- Tourney arenas: a spectator's arena switch, the scoreboard a finished tourney forces ----
public:
    int arenaSwitchTime = 0;
    // Holds the scoreboard up until that time (the frame clears it then).
    void ForceScoreboard(int untilTime) {
        forceScores = true;
        forceScoresEndTime = untilTime;
    }
    // ---- The HUD drawn over the player's view, air and the teleporter exit ----
    // (PlayerHudDraw.cpp, PlayerAir.cpp)
public:
    void DrawHud(hxUserInterface* gui);
    // Health, armour, boss, ammunition and powerups into a HUD-like GUI.
    void UpdateHudStats(hxUserInterface* gui);
    // The boss's health bar on a HUD-like GUI; hidden (and the boss forgotten) once it is gone.
    void UpdateBossBar(hxUserInterface* gui);
    // "g_crosshairSize" towards zero to a step of 8, written back.
    static int CrosshairSizeStep();
    // Drains the air in areas connected to the map's airless area and refills it elsewhere.
    void UpdateAir();
    bool InAirlessArea();
    // The ms between suffocation hits, from "damage_noair".
    static int AirDamageInterval();
    // What a restore rebuilds instead of reading it (PlayerPersistent.cpp).
    void RebuildAfterRestore();
    // The client's persistent info into the spawn arguments and the player, as Init reads it.
    void RestorePersistentInfo();

    // The pitch of the chest's lean turn, kept with the bits of the axis and angle it was made
    // from: a replayed frame leans as the one before, and the legs run twice in a smoothed one.
    // Last, out of the way of the fields that each snapshot and frame go through.
    struct LeanTurnPitch {
        bool known = false;
        uint32_t bits[3] = {};
        float pitch = 0.0f;
    } leanTurnPitch;
};


// The player's script events that other code processes or tests.
extern const hxEventDef EV_SpectatorTouch;
extern const hxEventDef EV_AllowFallDamage;
extern const hxEventDef EV_SetViewAngles;
extern const hxEventDef EV_StopFxFov;
extern const hxEventDef EV_FinishHearingLoss;
extern const hxEventDef EV_HideTip;
extern const hxEventDef EV_DisableObjectives;
