// hxAI, the script-driven AI character with its records and enumerations, and wzAIRegistry, where
// actors meet: the team lists, the think queue, shots, destinations taken and blocked reachabilities.
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/LinkList.h"
#include "matchmod/YawAxis.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AICombatAction.h"
#include "matchmod/ai/AIMoveState.h"
#include "matchmod/ai/AIPredict.h"
#include "matchmod/physics/Physics_Monster.h"
#include "matchmod/script/ScriptFuncUtility.h"

#include <cstdint>
#include <memory>
#include <vector>

class wzAITether;
class wzAIHelper;
struct wzObstacleRoute;
class hxClipModel;
class wzAASTacticalSensor;
class hxPlayer;
class hxProjectile;
struct hxUserCmd;

// ---- Movement: the record and its enumerations live in AIMoveState.h -------------------------

// ---- The AI's enumerations ------------------------------------------------------------------------

enum hxAITalkState : int32_t {
    TALKSTATE_NONE = 0,
    TALKSTATE_DEAD,
    TALKSTATE_TALK,
    TALKSTATE_FOLLOW,
    TALKSTATE_BUSY,
    TALKSTATE_IGNORE,
    NUM_TALKSTATES
};

enum hxAIFocus : int32_t {
    AIFOCUS_NONE = 0,
    AIFOCUS_LEADER,
    AIFOCUS_TARGET,
    AIFOCUS_TALK,
    AIFOCUS_PLAYER,
    AIFOCUS_ENEMY,
    AIFOCUS_COVER,
    AIFOCUS_COVERLOOK,
    AIFOCUS_HELPER,
    AIFOCUS_TETHER,
    AIFOCUS_MAX
};
extern const char* const aiFocusNames[AIFOCUS_MAX];

enum hxAITactical : int32_t {
    AITACTICAL_NONE = 0,
    AITACTICAL_MELEE,
    AITACTICAL_MOVE_FOLLOW,
    AITACTICAL_MOVE_TETHER,
    AITACTICAL_MOVE_PLAYERPUSH,
    AITACTICAL_COVER,
    AITACTICAL_COVER_FLANK,
    AITACTICAL_COVER_ADVANCE,
    AITACTICAL_COVER_RETREAT,
    AITACTICAL_COVER_AMBUSH,
    AITACTICAL_RANGED,
    AITACTICAL_TURRET,
    AITACTICAL_HIDE,
    AITACTICAL_PASSIVE,
    AITACTICAL_MAX
};
extern const char* const aiTacticalNames[AITACTICAL_MAX];
inline constexpr bool AI_IsCoverKind(int kind) { return kind >= AITACTICAL_COVER && kind <= AITACTICAL_COVER_AMBUSH; }

// The script slots, in their order.
// The flags scripts and actions override: bit 2i active, bit 2i+1 the value before.
enum hxAIFlagOverride : int32_t {
    AIFLAGOVERRIDE_DAMAGE = 0,
    AIFLAGOVERRIDE_DISABLEPAIN,
    AIFLAGOVERRIDE_NOTURN,
    AIFLAGOVERRIDE_NOGRAVITY,
    AIFLAGOVERRIDE_MAX
};

enum hxAIScriptSlot : int32_t {
    AISCRIPT_FIRST_SIGHT = 0,
    AISCRIPT_SIGHT,
    AISCRIPT_PAIN,
    AISCRIPT_DAMAGE,
    AISCRIPT_DEATH,
    AISCRIPT_ATTACK,
    AISCRIPT_INIT,
    AISCRIPT_ONCLICK,
    AISCRIPT_LAUNCH_PROJECTILE,
    AISCRIPT_FOOTSTEP,
    AISCRIPT_MAX
};
extern const char* const aiScriptNames[AISCRIPT_MAX];

// Sound channels of the AI.
inline constexpr int AI_SND_CHANNEL_VOICE = 1;
inline constexpr int AI_SND_CHANNEL_AMBIENT = 11;
inline constexpr int AI_SND_CHANNEL_MELEE = 12;

// ---- Flag sets saved as raw bytes ------------------------------------------------------------------
// Each flag is a bool in memory; a mask names its saved byte (high byte) and bit (low byte), so
// the bytes stay bit for bit what earlier saves hold.

struct hxAIFlags {
    bool initialized = false;
    bool damage = false;
    bool pain = false;
    bool dead = false;
    bool activated = false;
    bool jump = false;
    bool hitEnemy = false;
    bool pushed = false;
    bool disableAttacks = false;
    bool resumeTactical = false;
    bool scriptedNoDormancy = false;   // the scripted commands keep the AI awake
    bool scripted = false;
    bool simpleThink = false;
    bool ignoreFlashlight = false;
    bool action = false;
    bool lookAtPlayer = false;
    bool noLook = false;
    bool undying = false;
    bool tetherFromLeaderMover = false;
    bool meleeSuperhero = false;
    bool killerGuard = false;

    static constexpr int BYTES = 3;
    struct Bit {
        bool hxAIFlags::*flag;
        uint16_t mask;   // byte << 8 | bit mask
    };
    static const Bit bits[];
    static const int numBits;
    void ToBytes(uint8_t out[BYTES]) const;
    void FromBytes(const uint8_t in[BYTES]);
    void Clear() { *this = hxAIFlags(); }
};

struct wzAICombatFlags {
    bool ignoreEnemies = false;
    bool aware = false;
    bool tetherNoBreak = false;
    bool seenEnemyDirectly = false;
    bool noCombatChatter = false;
    bool tetherFacingClear = false;
    // The AI would rather crouch when aware and facing its focus. No key sets it and the saved
    // flag set has no bit for it: it lives for the run only.
    bool preferCrouch = false;

    static constexpr int BYTES = 2;
    struct Bit {
        bool wzAICombatFlags::*flag;
        uint16_t mask;
    };
    static const Bit bits[];
    static const int numBits;
    void ToBytes(uint8_t out[BYTES]) const;
    void FromBytes(const uint8_t in[BYTES]);
};

struct wzAIEnemyFlags {
    bool lockedOrigin = false;
    // The last enemy was dropped because it died: allies do not take it, and the turret and the
    // vehicle AI read it as a request for a new look, which clears it.
    bool dead = false;
    bool inFov = false;
    bool sighted = false;
    bool visible = false;
    uint8_t ToByte() const;
    void FromByte(uint8_t byte);
};

struct wzAICombatState {
    wzAICombatFlags fl;
    float reserved = 0.0f;
    float shotAtTime = 0.0f;
    float shotAtAngle = 0.0f;
    hxVec2 hideRange{0.0f, 0.0f};
    hxVec2 attackRange{0.0f, 0.0f};
    int32_t attackSightDelay = 0;
    float meleeRange = 0.0f;
    float aggressiveRange = 0.0f;
    float aggressiveScale = 1.0f;
    int32_t turnWaitTime = 0;
    float visStandHeight = 0.0f;
    float visCrouchHeight = 0.0f;
    float visRange = 0.0f;
    float earRange = 0.0f;
    float awareRange = 0.0f;
    int32_t tacticalMaskAvailable = 0;
    int32_t tacticalMaskUpdate = 0;
    int32_t tacticalCurrent = AITACTICAL_NONE;
    int32_t tacticalUpdateTime = 0;
    int32_t tacticalPainTaken = 0;
    int32_t tacticalPainThreshold = 0;
    int32_t tacticalCount = 0;
    float threatBase = 0.0f;
    float threatCurrent = 0.0f;
    int32_t maxLostVisTime = 0;
    int32_t coverValidTime = 0;
    int32_t maxInvalidCoverTime = 0;
};

struct wzAIPassiveState {
    struct Flags {
        bool multipleIdles = false;
        uint8_t ToByte() const { return multipleIdles ? 0x02 : 0; }
        void FromByte(uint8_t byte) { multipleIdles = (byte & 0x02) != 0; }
    } fl;
    hxStr animIdlePrefix;
    hxStr animFidgetPrefix;
    hxStr animTalkPrefix;
    hxStr prefix;
    hxStr idleAnim;
    int32_t idleAnimTime = 0;
    int32_t fidgetTime = 0;
    int32_t talkTime = 0;
};

struct wzAIEnemyState {
    wzAIEnemyFlags fl;
    hxEntityHandle ent;
    int32_t visibilityChangeTime = 0;
    hxVec3 lastOwnEyePosition{0.0f, 0.0f, 0.0f};
    hxVec3 lastEyePosition{0.0f, 0.0f, 0.0f};
    hxVec3 lastChestPosition{0.0f, 0.0f, 0.0f};
    int32_t lastVisibleTime = 0;
    hxVec3 smoothedVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 smoothedPushVelocity{0.0f, 0.0f, 0.0f};
    float smoothVelocityRate = 0.0f;
    hxVec3 lastKnownPosition{0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float ranged2d = 0.0f;
    int32_t changeTime = 0;
    int32_t lastSearchTime = 0;
};

struct wzAIPainState {
    float threshold = 0.0f;
    float taken = 0.0f;
    int32_t lastTakenTime = 0;
    int32_t loopEndTime = 0;
    hxStr loopType;
};

class hxCVar;

class hxAI;
class wzDeclPlayback;
struct wzPlaybackFrame;

// A recorded movement an AI follows (AI_playback.cpp): the running playback and the one it
// blends out of. The declarations are looked up by name, never saved: a restored state plays
// nothing until a playback is started again.
struct wzAIPlaybackState {
    int32_t lastUpdate = 0;
    int32_t blendDuration = 0;
    int32_t startTime = 0;
    // The reader's data bits, plus PLAYBACK_RELATIVE.
    int32_t flags = 0;
    const wzDeclPlayback* playback = nullptr;
    hxVec3 offset{0.0f, 0.0f, 0.0f};
    int32_t previousStartTime = 0;
    int32_t previousFlags = 0;
    const wzDeclPlayback* previousPlayback = nullptr;
    hxVec3 previousOffset{0.0f, 0.0f, 0.0f};

    // Plays the positions from where the AI stands rather than where they were recorded.
    static constexpr int32_t PLAYBACK_RELATIVE = 0x100;

    // An empty name stops both playbacks; otherwise the named one (the manager's default when
    // missing) plays, blending out of the one under way. Always true.
    bool Start(const char* name, hxAI* owner, int newFlags, int blendFrames);
    // This frame's sample, blended out of the previous playback; true when the running one ended.
    bool Advance(hxAI* owner, wzPlaybackFrame& sample);
    // A sample is still to be had: the running playback, or the one it blends out of.
    bool IsRunning() const { return playback != nullptr || previousPlayback != nullptr; }

    // Four ints, the offset, two ints and the previous offset.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
};

// One attack offset per animation: where the attack joint and the chest stand from the origin.
struct wzAIAttackOffset {
    hxVec3 attackJoint{0.0f, 0.0f, 0.0f};
    hxVec3 chestJoint{0.0f, 0.0f, 0.0f};
};

class hxAI : public hxActor {
    HX_CLASS_PROTOTYPE(hxAI)

public:
    hxAI();
    ~hxAI() override;
    void Spawn();
    // The AI's save level (AI_save.cpp), after the actor's.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void BecomePassive(int ignoreEnemies);
    void CacheAttackOffsets();

    static const hxStateCallback aiStateTable[];

    // ---- The object (AI.cpp) -------------------------------------------------------------------
    void OnDormancyStart() override;
    void OnDormancyEnd() override;
    void Conceal() override;
    void Reveal() override;
    bool AcceptsDamage() const override { return HasFlag(EF_TAKEDAMAGE); }
    bool AbsorbsImpulseFrom(hxEntity* entity, int body) override;
    void ApplyImpulseAt(hxEntity* entity, int id, const hxVec3& point, const hxVec3& impulse) override;
    void SubtractHealth(int32_t amount) override;
    void PlayFootstep() override;
    void OnFriendlyDamage(hxEntity* attacker) override;
    bool AllowsIdleChatter() const override;
    bool IsCrouching() const { return move.crouching; }
    bool IsCrouched() const override { return IsCrouching(); }

    virtual bool AllowsPain() const { return !painDisabled; }
    virtual bool CanTurnNow() const { return move.turnRate != 0.0f && !move.fl.noTurn && !move.fl.disabled; }
    // False while disabled or blocked; then true once blockTime has passed (AI_Move.cpp).
    virtual bool CanMoveNow() const;
    // The chatter's chance test: one draw of the game's generator unless dead, speaking,
    // ragdolled or set to "noCombatChatter".
    virtual bool RollChance(float chance);
    virtual bool IsExcludedFromTactics() const { return false; }
    virtual void PostThink();
    virtual void UpdateThreat();
    virtual bool IsTethered() const;
    virtual void OnDeathCleanup();
    virtual void OnEnemyChanged(hxEntity* previous);
    virtual void ClearGoalSearch();
    virtual void OnMoveBegin();
    // A player talks to the AI: the "onclick" script, then by talk state the follow toggle, the
    // next talk line or a busy line (AI_speech.cpp).
    virtual void SetLeaderAndSpeak(hxEntity* user);
    virtual void OnStopMove(int) {}
    // The rush line when the tactical kind changes while moving.
    virtual void AnnounceTactical(int kind) { AnnounceRush(kind); }
    virtual void OnWakeUp() {}
    virtual void ForceTacticalUpdate();
    virtual void ResetActionTimers();
    virtual void OnEnemyVisibilityChanged(bool) {}
    virtual void OnActionStarted() {}
    virtual void OnActionFinished() {}
    virtual void ApplySpawnFlag(const char* keyName);
    virtual bool CheckCombatActions();
    virtual bool CheckPainAction();
    virtual bool CheckEvadeLeftAction(const wzAICombatAction& action, int anim);
    virtual bool CheckEvadeRightAction(const wzAICombatAction& action, int anim);
    virtual bool CheckEnemyVisibleAction(const wzAICombatAction& action, int anim);
    virtual bool CheckFovAction(const wzAICombatAction& action, int anim);
    virtual bool CheckAnimMoveAction(const wzAICombatAction& action, int anim);
    bool CheckLeapAction(const wzAICombatAction& action, int anim);
    // Whether the anim's motion from here, predicted in 200 ms steps, meets no wall or ledge; the
    // motion in world space goes to outDelta.
    bool AnimMoveIsClear(int anim, const hxEntity* ignore = nullptr, hxVec3* outDelta = nullptr) const;
    // Whether the attack anim played from the origin moved by the offset can hit the enemy; up
    // close one eye-to-eye trace per game time answers for every anim.
    bool CanHitEnemyFromOffset(int anim, const hxVec3& offset);

    // Inserts the entity (the AI without one) as parameter 0, calls, removes it again.
    bool ExecScriptFunc(int slot, hxEntity* entity = nullptr);
    void SetScript(const char* name, const char* text);
    void SetTalkState(int state);
    int GetTalkState() const;
    void SetSpawner(hxEntity* entity) { spawner.Set(entity); }
    hxEntity* GetSpawner() const { return spawner.GetEntity(); }
    hxEntity* GetTether() const { return tether.GetEntity(); }
    bool IsWithinTether() const;
    // The seat's vehicle takes the command; nothing when the AI sits in none.
    void SendVehicleInput(const hxUserCmd& cmd, const hxAngles& angles);
    // A voice line: a random value of the keys beginning with the name (the key itself without
    // random); true when a line started (AI_speech.cpp).
    bool Speak(const char* lipsyncKey, bool random);
    // The line itself; false when it names no sound.
    bool SpeakLine(const char* lineName);
    void BecomeNonSolid();
    void BecomeSolid();

    // ---- Buddy chatter (AIChatter.cpp) -----------------------------------------------------------
    // Each call-out speaks at most one line; the per-team clocks live in the registry.
    void AnnounceRush(int tactical);
    void AnnounceEnemyPosition();
    void AnnounceCheckFire(hxEntity* attacker);
    // The two lines of an AI's death: praise for the killer, then a buddy's man-down line.
    static void AnnounceKillPraise(hxAI* victim, hxEntity* killer, hxEntity* inflictor);
    static void AnnounceManDown(hxAI* victim, hxEntity* killer);
    void AnnounceVictory(hxEntity* killed);
    void AnnounceNeedHelp();
    void AnnounceGrenade();
    void AnnounceThrowGrenade();
    void AnnounceCloseCall(hxEntity* attacker);

    // ---- Snapshots (AI_network.cpp) -----------------------------------------------------------
    // The monster physics' record, then the AI's own: view angles, health, death and the
    // animator's channels.
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    // The server thinks for it: a client only poses and shows what the snapshots bring, and lets
    // a ragdoll fall.
    void PredictOnClient() override;
    // On a client: the death the server's record reports.
    void ShowDeathFromSnapshot(bool ragdoll);

    // ---- Frame update (AI_frame.cpp) -----------------------------------------------------------
    void FrameUpdate() override;
    bool CheckCoverValid();
    void RunStateStep();
    void UpdateChatter();
    void PushTouchingEntities();
    // True when it began the sight reaction or queued a new kind's state (AI_tactical.cpp).
    bool UpdateTactical(int minInterval);
    // Follows the nearest combat helper while moving, and takes or drops the tether of the mover
    // the leader stands on (AITether.cpp).
    virtual void UpdateHelperAndTether();
    // The tactical display over the AI under ai_debugTactical (AI_debug.cpp).
    void DrawDebugInfo() const;
    // The debug values of the HUD and the editor (AI_debug.cpp), after the actor's.
    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    // The route of the current move, through the navigation's path display.
    void DrawMoveDebug();

    // ---- Enemy (AI_enemy.cpp) -------------------------------------------------------------------
    static constexpr int REACTION_NOTICE = 1;
    static constexpr int REACTION_HOSTILE = 4;
    int ReactionTo(const hxEntity* other) const;
    virtual float ThreatOf(hxEntity* other) const;
    void UpdateEnemy();
    // Whether the enemy's last known position lies in the AI's own field of view.
    bool EnemyPositionInFieldOfView();
    void UpdateEnemyVisibility();
    void UpdateEnemyPosition(bool force);
    bool SetEnemy(hxEntity* newEnemy);
    void ClearEnemy(bool died);
    hxEntity* FindEnemy(bool useFov, bool fallBack);
    bool LookForEnemy(bool, bool force);
    // The alert step and a sight search, without the allies step.
    bool HearOrFindEnemy();
    bool TakeEnemyFromAllies();
    // A touch.
    virtual void ConsiderEnemy(hxActor* toucher);
    void Activate(hxEntity* activator);
    // Activation by a flashlight falling on the AI; an AI that ignores flashlights stays as it is.
    void ActivateFromFlashlight(hxEntity* activator);
    // Its own projectile hurts it half; a hit on its enemy is marked for the state step.
    void NoteDamageDealt(hxEntity* victim, hxEntity* inflictor, int& damage) override;
    bool CanHitEnemy();
    // An unknown joint is reported and answers false.
    bool CanHitEnemyFromJoint(const char* jointName);
    bool EnemyMeleeThreat() const;
    // At its cover point with the move done and an action running.
    bool HoldsCover() const;
    hxEntity* Enemy() const { return enemy.ent.GetEntity(); }

    // ---- Focus (AI_focus.cpp) ----------------------------------------------------------------------
    // At its cover point: the move done and an action running or within 4 units of the feature.
    bool AtCover() const;
    // The focus kind by priority, and how long it holds.
    void ChooseFocus();
    // The focus point for the kind chosen; the answer is the eye point it was worked out from.
    hxVec3 UpdateFocus(const hxMat3& baseAxis);
    // Eases the look and eye joints toward the focus point over the body animation.
    bool DriveJointControllers() override;

    // ---- Ranged attacks (AI_attackRanged.cpp) -----------------------------------------------------
    // The attack entry: true when a projectile left (a hitscan volley reports false).
    virtual bool LoadAttackDef(const char* attackName, int joint, hxEntity* target, const hxVec3& pushVelocity);
    virtual hxEntity* PerformAttack(const char* attackName, const hxDict* def, int joint, hxEntity* target,
                                    const hxVec3& pushVelocity);
    // Always writes a direction (the muzzle forward when no trial ran).
    bool PredictAimDirection(const hxVec3& muzzle, hxEntity* target, const hxDict* def, hxEntity* ignore, hxVec3& dir,
                             float aimOffset, float predict);
    // The held projectile, or a new one of the definition, prepared at start.
    hxProjectile* CreateProjectile(const hxDict* def, const hxVec3& start, const hxVec3& dir);
    // One projectile of the definition from start along the angles, launched from out of the body:
    // a wall between the body and start stops it on the body's side.
    virtual hxProjectile* SpawnAttackProjectile(const hxDict* def, const hxVec3& start, const hxAngles& angles);
    // The rule by which an AI shot at or hurt may turn on its attacker; true when it switched.
    bool Retaliate(hxEntity* attacker);
    // The retaliation rule for an attacker, a concealed rider counting as its vehicle.
    bool ConsiderAttacker(hxEntity* attacker);
    // A shot passed near: when and from which side, and the shooter as a possible enemy.
    void ReactToShot(hxEntity* shooter, const hxVec3& start, const hxVec3& dir);
    hxVec3 ViewForwardInGravity() const;

    // ---- Melee (AI_attackMelee.cpp) ------------------------------------------------------------------
    // One blow at the enemy; true when it landed.
    virtual bool MeleeAttackHit(const char* attackName, const hxDict* def);
    bool TestMelee() const;
    void DirectDamage(const char* damageDefName, hxEntity* target);
    // The definition's "kickDir", given in the AI's view frame.
    hxVec3 KickDirection(const hxDict& def) const;
    float MeleeDamageScale(const hxEntity* target) const;

    // ---- Flag overrides and utilities (AI_utility.cpp) -------------------------------------------
    bool OverridableFlag(int index) const;
    void SetOverridableFlag(int index, bool value);
    // Named for the operation that scripts reach as OverrideFlag.
    void SetFlagOverride(int index, bool value);
    void OverrideFlag(int index, bool value) { SetFlagOverride(index, value); }
    void RestoreOverriddenFlag(int index);
    void ClearScripted();
    void ScriptedStop();
    virtual const char* IdleAnimName() const;
    // True when a second key matches; key stays set when one does.
    bool FindAnimKeyPrefix(const char* suffix, hxStr& key) const;
    void SetPassivePrefix(const char* prefix);
    void StopSpeaking(bool clearHeadAnims);
    // The full name of the channel's anim of that name, from the head's animator on the head
    // channel; empty when there is none.
    const char* ChannelAnimFullName(int channel, const char* name) const;
    void DiscardHeldProjectile();
    static hxVec3 PredictInterceptOffset(const hxVec3& start, const hxVec3& target, float speed, const hxVec3& v);
    float IdealYawDelta() const;
    bool DormancyAllowed() const override;

    // ---- Threat and helpers (AI_threat.cpp) ------------------------------------------------------
    void UpdateCombatHelpers();
    hxEntity* CurrentCombatHelper() const;

    // ---- Movers (AI_movers.cpp) -------------------------------------------------------------------
    // The per-frame move: hands the frame to the mover of the move type.
    void Move();
    // The move of MOVETYPE_STATIC: turns toward its goal, never translates.
    void StaticMove();
    // The walk of MOVETYPE_ANIM: steers along the route and moves by the legs animation's delta.
    void AnimMove();
    void FlyMove();
    void SlideMove();
    virtual void DeadMove();
    // The physics step of the dead move: the timed push, the animation's delta, the step and the
    // on-ground flag. Classes carried by velocity alone replace it.
    virtual void RunMovePhysics();
    void PlaybackMove();
    // Each playback step's sample, after the AI stands at it; a hook for the monster classes.
    virtual void OnPlaybackStep(const wzPlaybackFrame&) {}
    // True when the AI is alive, the variable is on and the AI-name filter is empty or names it.
    bool DebugFilter(const hxCVar& var) const;
    // Flight steering: the seek step (goal - (lead x velocity + origin)) x frame seconds.
    hxVec3 SeekVelocityDelta(const hxVec3& velocity, const hxVec3& origin, const hxVec3& goal, float lead) const;
    void FlySeekGoal(hxVec3& velocity, const hxVec3& goal) const;
    void AddFlyBob(hxVec3& vector) const;
    void AdjustFlyHeight(hxVec3& velocity, const hxVec3& goal);
    void RampFlySpeed(hxVec3& velocity) const;
    // This frame's animation movement in world space by newAxis, pivoted about the model offset,
    // in the physics' gravity frame.
    void MoveDeltaFromAnim(const hxMat3& oldAxis, const hxMat3& newAxis, hxVec3& delta) const;
    // The master walk mover of ai_useWZMasterMove (AI_masterMove.cpp): its own corner route.
    void MasterMove();
    // Where to steer now (AI_goals.cpp); true when the point comes from the route or the wander
    // direction. reach, when given, receives the route's reachability.
    bool ComputeSeekPos(hxVec3& seekPos, const hxAASReachability** reach);
    // Starts the move parked in savedMove again from where the AI stands now.
    void ReissueSavedMove();
    bool FaceEnemy();
    bool FaceEntity(hxEntity* entity);
    // Facing (AI_face.cpp): the face commands wait facing their goal; the directional rule faces
    // the focus while walking along direction_ideal; UpdateFacing is the fly move's facing step.
    bool FaceEnemyPosition();
    bool FacePointDirectional(const hxVec3& point);
    void UpdateFacing();
    // A buddy without an enemy looks where its leader looks when the way there is open.
    bool LookAlongLeaderView(bool focusIsLeader);
    virtual bool MoveToEnemy();
    // Hooks of AIs that move otherwise: the move of move type 6 (vehicle), and the last word on the
    // move type once the first think chose it from the keys.
    virtual void MoveCustom() {}
    virtual void ChooseMoveType() {}
    bool StartWander();

    // ---- Move control and navigation queries (AI_Move.cpp) --------------------------------------
    void ChangeMoveType(int moveType);
    // Ends the move with the status; OnStopMove hears of a command that was running.
    void HaltMove(int status);
    // Whether the AI's death fails an objective.
    bool IsObjectiveCritical() const;
    // The navigation of "use_aas", null when it names none with a file.
    void SetAAS();
    // The area at the point for the navigation's agent box scaled by boxScale; 0 without one.
    int ReachableAreaAt(const hxVec3& point, float boxScale) const;
    bool PathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin);
    bool ReachedPos(const hxVec3& pos, int command, float range) const;
    // The horizontal distance without navigation or within one area, else the route's travel
    // time; -1 where either point has no area or no route joins them.
    float TravelDistance(const hxVec3& start, const hxVec3& end) const;
    float TravelDistance(const hxVec3& end) const;
    float TravelDistance(const hxEntity* entity) const;
    float TravelDistance(const hxEntity* from, const hxEntity* to) const;
    // Area flags of the move type's area queries.
    int MoveAreaFlags() const;

    // ---- Yaw and turning (AI_Move.cpp) --------------------------------------------------------
    // Each answers the facing test: true within 0.01 degree (or with turnRate 0).
    bool SetIdealYaw(float yaw);
    bool IsFacingIdealYaw();
    bool FacePoint(const hxVec3& point);
    void BeginTurn(float angle, bool fullAngle);
    void Turn();
    // hxYawAxis(yaw), kept for the next frame at the same yaw.
    const hxMat3& ViewAxisOfYaw(float yaw) {
        return viewYawAxis.Of(hxAngles(0.0f, yaw, 0.0f), [](const hxAngles& a) { return hxYawAxis(a.yaw); });
    }
    void UpdateFlyTilt();

    // ---- Move prediction and ballistic trajectories (AI_predict.cpp) ------------------------------
    // True when a requested stop ended the simulated move early; a frameTime of 0 or less is one
    // game frame and totalTime is capped at 60 s.
    static bool PredictMovePath(const hxEntity* entity, const hxAAS* aas, const hxVec3& start, const hxVec3& velocity,
                                int totalTime, int frameTime, int stopOn, hxMovePrediction& prediction,
                                const hxEntity* ignoreEntity = nullptr);
    // True when it met a ledge or obstacle stop and wrote it into the prediction.
    static bool TraceMoveSegment(const hxEntity* entity, const hxAAS* aas, const hxVec3& start, const hxVec3& end,
                                 int stopOn, hxMoveTrace& trace, hxMovePrediction& prediction,
                                 const hxEntity* ignoreEntity);
    static float TrajectoryApexHeight(const hxVec3& start, float zVel, float gravity);
    static bool IsTrajectoryClear(const hxVec3& start, const hxVec3& end, float zVel, float gravity, float time,
                                  float maxHeight, const hxClipModel* clipModel, int clipMask,
                                  const hxEntity* ignoreEntity, const hxEntity* targetEntity, int drawTime);
    // The launch direction in aimDir and whether the arc is clear; an unreachable target gives
    // false with aimDir straight at it.
    static bool AimBallistic(const hxVec3& firePos, const hxVec3& target, float speed, const hxVec3& gravity,
                             const hxClipModel* clipModel, int clipMask, float maxHeight, const hxEntity* ignoreEntity,
                             const hxEntity* targetEntity, int drawTime, hxVec3& aimDir);

    // ---- Obstacles, blocking teammates, kicking and moved entities (AI_obstacles.cpp) ------------
    // The point to steer to around the obstacles between start and seek; true when the goal can
    // be reached around them (and without navigation).
    static bool RouteAroundObstacles(const hxPhysics* physics, const hxAAS* aas, const hxEntity* ignoreEntity,
                                     const hxVec3& startPos, const hxVec3& seekPos, wzObstacleRoute& route);
    void CheckObstacleAvoidance(const hxVec3& goalPos, hxVec3& steerPos, const hxAASReachability* reach);
    void CheckTeammatesInPath();
    void KickObstacles(const hxVec3& direction, float force, hxEntity* blocker);
    // Enters an entity that moved this frame in the moved-entity table (50 at most, numbers 0-4095).
    static void TrackMovedEntity(hxEntity* entity);
    static void ResetMoveTracking();
    // Segments a and b crossed in x and y; the crossing's z follows segment a.
    static bool SegmentIntersection2D(const hxVec3& a1, const hxVec3& a2, const hxVec3& b1, const hxVec3& b2, hxVec3& out);

    // ---- Combat actions (AI_combat.cpp) ----------------------------------------------------------
    using ActionCheck = bool (hxAI::*)(const wzAICombatAction&, int);
    bool PerformCombatAction(wzAICombatAction& action, ActionCheck check, wzAIRateTimer* sharedTimer);
    void BeginActionState(const char* stateName, int blendFrames, bool noPain);
    bool TryCombatActions() { return aifl.action ? false : CheckCombatActions(); }

    // ---- Tactical selection (AI_tactical.cpp) ---------------------------------------------------
    virtual int FilterTacticalFlags(int kinds);
    // 0 the kind needs setting up, 1 skip it, 2 it holds as things are.
    virtual int CheckTactical(int kind);
    bool SelectTactical();
    // The move set-ups the kinds use (AI_goals.cpp); each refusal leaves the running move as it was.
    bool MoveToCover(float minRange, float maxRange, int kind);
    bool MoveToHide();
    // A routed move to the point (AI_goals.cpp); false without a route, leaving the move as it was.
    bool MoveToPosition(const hxVec3& pos, float range);
    // Wandering (AI_goals.cpp): one second's walk (or flight) along the yaw is clear; the
    // eight-direction choice toward dest; a slide to pos over the seconds.
    bool TryWanderYaw(float yaw);
    bool PickWanderDirection(const hxVec3& dest);
    bool SlideToPosition(const hxVec3& pos, float seconds);
    bool MoveToAttackPosition(hxEntity* target, int anim);
    // Searched goal moves (AI_goals.cpp). The maximum distance comes first. An attack search
    // that has not yet accepted a candidate answers false and stays in pendingGoalSearch.
    bool SeekPositionOutOfRange(hxEntity* from, float maxDistance, float minDistance);
    bool StartMoveToEntity(hxEntity* entity, float range);
    bool MoveToTether(wzAITether* tetherEntity);
    bool MoveGoalReached(const hxVec3& goal, int command, float range) const;
    // Straight-line following: a move toward the leader while it stands beyond the follow range.
    void KeepNearLeader(bool lookAtLeader);
    // The state bound to the kind (an entry of the state table).
    static const char* TacticalStateName(int kind);

    // ---- Channel and wait states (AI_statesChannel.cpp) -----------------------------------------
    // Sets or clears move.fl.run; true when the legs must change their anim.
    virtual bool UpdateMoveMode();
    int State_Wait_Action(const hxStateParms& parms);
    int State_Wait_ActionNoPain(const hxStateParms& parms);
    int State_Torso_Idle(const hxStateParms& parms);
    int State_Torso_CustomCycle(const hxStateParms& parms);
    int State_Torso_Action(const hxStateParms& parms);
    int State_Torso_FinishAction(const hxStateParms& parms);
    int State_Torso_Sight(const hxStateParms& parms);
    int State_Torso_Pain(const hxStateParms& parms);
    int State_Torso_PassiveIdle(const hxStateParms& parms);
    int State_Torso_PassiveFidget(const hxStateParms& parms);
    int State_Legs_Idle(const hxStateParms& parms);
    int State_Legs_Move(const hxStateParms& parms);
    int State_Legs_MoveThink(const hxStateParms& parms);
    int State_Legs_ChangeDirection(const hxStateParms& parms);
    int State_Legs_Turn(const hxStateParms& parms);
    int State_Head_Idle(const hxStateParms& parms);

    // ---- Combat and movement states (AI_statesCombat.cpp) ---------------------------------------
    int State_Combat(const hxStateParms& parms);
    int State_CombatCover(const hxStateParms& parms);
    int State_CombatMelee(const hxStateParms& parms);
    int State_CombatRanged(const hxStateParms& parms);
    int State_CombatTurret(const hxStateParms& parms);
    virtual int State_CombatHide(const hxStateParms& parms);
    int State_MoveTether(const hxStateParms& parms);
    int State_MoveFollow(const hxStateParms& parms);
    int State_MovePlayerPush(const hxStateParms& parms);
    int State_Passive(const hxStateParms& parms);
    // The leader keeping of the passive and turret states.
    void KeepLeader();

    // ---- Pain and death (AI_pain.cpp) -------------------------------------------------------------
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    // A random "lipsync_death" line, else the "snd_death" sound.
    void SpeakDeathLine();
    // The "def_drops" items, at most 16; the count spawned.
    int DropItems(hxEntity* inflictor);
    // Only a tactical AI gives up its cover to rush once its pain threshold is passed.
    virtual bool IsRushCapable() const { return false; }

    // ---- Scripted control (AI_scripted.cpp) -------------------------------------------------------
    // The common start of every command; false for a dead AI. keepAwake holds off dormancy.
    bool ScriptedPrologue(bool endFlag, bool keepAwake);
    bool ScriptedBegin(bool endFlag, bool allowDormancy);
    void ScriptedMove(hxEntity* entity, float range, bool endFlag);
    void ScriptedFace(hxEntity* entity, bool endFlag);
    void ScriptedAnim(const char* animName, int blendFrames, bool loop, bool endFlag);
    // Follows the recorded movement named by the spawn key; false, out of scripted mode again,
    // when nothing plays (AI_playback.cpp).
    bool StartScriptedPlaybackMove(const char* keyName, int flags, int option);
    void ScriptedPlaybackAim(const char* keyName, int flags, int numFrames);
    void ScriptedAction(hxEntity* entity, bool endFlag);
    int State_ScriptedMove(const hxStateParms& parms);
    int State_ScriptedFace(const hxStateParms& parms);
    int State_Wait_ScriptedDone(const hxStateParms& parms);
    int State_Torso_ScriptedAnim(const hxStateParms& parms);
    int State_ScriptedPlaybackMove(const hxStateParms& parms);
    int State_ScriptedPlaybackAim(const hxStateParms& parms);
    int State_ScriptedStop(const hxStateParms& parms);
    int State_ScriptedJumpDown(const hxStateParms& parms);

    // ---- Script events (AI_events.cpp) -----------------------------------------------------------
    // Difficulty scaling of the health, on "<postspawn>".
    virtual void OnPostSpawn();
    void Event_Activate(hxEntity* activator);
    void Event_Touch(hxEntity* toucher, const hxTrace* trace);
    void Event_EnableClip();
    void Event_DisableClip();
    void Event_EnableGravity();
    void Event_DisableGravity();
    void Event_EnableAFPush();
    void Event_DisableAFPush();
    void Event_EnableDamage();
    void Event_DisableDamage();
    void Event_EnablePain();
    void Event_DisablePain();
    void Event_EnableTarget();
    void Event_DisableTarget();
    void Event_TakeDamage(float on);
    void Event_SetUndying(float on);
    void Event_EnableAutoBlink();
    void Event_DisableAutoBlink();
    void Event_ScriptedMove(hxEntity* entity, float range, int endFlag);
    void Event_ScriptedFace(hxEntity* entity, int endFlag);
    void Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int endFlag);
    void Event_ScriptedAction(hxEntity* entity, int endFlag);
    void Event_ScriptedPlaybackMove(const char* key, int flags, int frames);
    void Event_ScriptedPlaybackAim(const char* key, int flags, int frames);
    void Event_ScriptedDone();
    void Event_ScriptedStop();
    void Event_ScriptedJumpDown(float yaw);
    void Event_SetTalkState(int state);
    void Event_SetLeader(hxEntity* entity);
    void Event_GetLeader();
    void Event_SetEnemy(hxEntity* entity);
    void Event_GetEnemy();
    void Event_GetAngles();
    void Event_SetAngles(const hxVec3* angles);
    void Event_SetScript(const char* slot, const char* text);
    void Event_SetMoveSpeed(int speed);
    void Event_SetPassivePrefix(const char* prefix);
    void Event_Attack(const char* attackName, const char* jointName);
    void Event_AttackMelee(const char* attackName);
    void Event_LookAt(hxEntity* entity);
    void Event_DirectDamage(hxEntity* victim, const char* damageDefName);
    void Event_RadiusDamageFromJoint(const char* jointName, const char* damageDefName);
    void Event_CanBecomeSolid();
    void Event_BecomeSolid();
    void Event_BecomeNonSolid();
    void Event_BecomeRagdoll();
    void Event_BecomePassive(int ignoreEnemies);
    void Event_BecomeAggressive();
    void Event_StopRagdoll();
    void Event_SetHealth(float value);
    void Event_FaceEnemy();
    void Event_FaceEntity(hxEntity* entity);
    void Event_StopThinking();
    void Event_LockEnemyOrigin();
    void Event_Jumpframe();
    void Event_DeferredKill();
    void Event_Kill();
    void Event_RemoveUpdateSpawner();
    void Event_AllowHiddenMovement(int allow);
    void Event_Speak(const char* key);
    void Event_SpeakRandom(const char* key);
    void Event_IsSpeaking();
    void Event_IsTethered();
    void Event_IsWithinTether();
    void Event_IsMoving();
    void Event_FindEnemy(float unused);
    void Event_SetKey(const char* key, const char* value);
    void Event_PostSpawn();

    // ---- Wake-up and death states (AI_statesLife.cpp) --------------------------------------------
    // Once: move type, wake-up targets, enemy, leader, team and the init script.
    void WakeUp();
    void ActivateWakeupTargets();
    // A leader that is no actor is the game error; a change drops the goal search.
    void SetLeader(hxEntity* newLeader);
    // Nothing else stands where the AI's box is.
    bool CanBecomeSolid() const;
    int State_Wait_Activated(const hxStateParms& parms);
    int State_WakeUp(const hxStateParms& parms);
    int State_TriggerAnim(const hxStateParms& parms);
    int State_Wander(const hxStateParms& parms);
    int State_Killed(const hxStateParms& parms);
    int State_Dead(const hxStateParms& parms);
    int State_LightningDeath(const hxStateParms& parms);
    int State_Burn(const hxStateParms& parms);
    int State_Remove(const hxStateParms& parms);

private:
    void RecordEnemyPositions(hxEntity* enemyEntity);
    bool TraceHitsEnemy(const hxVec3& start, hxEntity* enemyEntity, bool otherSideCounts = false);

public:
    // ---- Registry, navigation and physics --------------------------------------------------------
    // The link of the registry's think list; it unlinks itself when the AI goes.
    hxLinkNode<hxAI> registryNode{this};
    hxAAS* aas = nullptr;
    int32_t travelFlags = 0;
    // A goal search spanning frames; it goes with the AI.
    std::unique_ptr<hxAASCallback> pendingGoalSearch;
    hxAIMoveState move;
    hxAIMoveState savedMove;
    hxPhysics_Monster physicsObj;

    // ---- Attack bookkeeping ----------------------------------------------------------------------
    bool lastHitCheckResult = false;
    int32_t lastHitCheckTime = 0;
    int32_t lastAttackTime = 0;
    float projectileHeightToDistanceRatio = 1.0f;
    hxList<wzAIAttackOffset> attackOffsets;
    std::unique_ptr<hxClipModel> projectileClipModel;
    hxEntityHandle heldProjectile;

    // ---- Chatter, talk and speech ----------------------------------------------------------------
    int32_t chatterTime = 0;
    int32_t chatterRateCombat = 0;
    int32_t chatterRateIdle = 0;
    int32_t talkState = TALKSTATE_NONE;
    hxEntityHandle talkTarget;
    int32_t talkCount = 0;
    int32_t busyCount = 0;
    int32_t speakTime = 0;

    // ---- Look and focus ---------------------------------------------------------------------------
    hxEntityHandle lookTarget;
    int32_t focusType = AIFOCUS_NONE;
    hxEntityHandle lookAtEntity;
    float focusRange = 0.0f;
    int32_t focusAlignTime = 0;
    int32_t focusEndTime = 0;
    hxVec3 focusPosition{0.0f, 0.0f, 0.0f};
    bool focusEnabled = true;
    int32_t lookAtTime = 0;
    int32_t lookAtBlendTime = 0;
    hxAngles eyeAngles{0.0f, 0.0f, 0.0f};
    hxAngles look{0.0f, 0.0f, 0.0f};
    hxAngles reservedAngles{0.0f, 0.0f, 0.0f};
    hxAngles lookMin{0.0f, 0.0f, 0.0f};
    hxAngles lookMax{0.0f, 0.0f, 0.0f};
    hxList<int32_t> lookJoints;
    hxList<hxAngles> lookJointAngles;
    float eyeVerticalOffset = 0.0f;
    float eyeHorizontalOffset = 0.0f;
    float headFocusRate = 0.0f;
    float eyeFocusRate = 0.0f;
    hxAngles eyeTurnMin{0.0f, 0.0f, 0.0f};
    hxAngles eyeTurnMax{0.0f, 0.0f, 0.0f};
    int32_t orientationJoint = -1;
    // The look goal of the last joint drive and the points it was taken from: an AI that has not
    // moved, before a focus that has not moved, takes the same angles again without the arc
    // tangents. Not saved: a restored AI takes them afresh from the same points.
    struct LookGoalCache {
        bool valid = false;
        bool lookAtFocus = false;
        hxVec3 focus{0.0f, 0.0f, 0.0f};
        hxVec3 origin{0.0f, 0.0f, 0.0f};
        hxVec3 eye{0.0f, 0.0f, 0.0f};
        hxVec3 forward{0.0f, 0.0f, 0.0f};
        hxVec3 left{0.0f, 0.0f, 0.0f};
        hxVec3 up{0.0f, 0.0f, 0.0f};
        float yaw = 0.0f;
        float pitch = 0.0f;
    } lookGoal;
    // The last easing step of the head and eyes, from its inputs (goal, base yaw, rates, limits
    // and the angles it started from) to the angles it left, bit for bit: most frames of an AI
    // that holds its look start where the last one ended, and take the same step again. Not
    // saved: a restored AI eases afresh.
    struct LookEaseCache {
        bool valid = false;
        bool settled = false;
        // What the step read.
        hxAngles lookIn{0.0f, 0.0f, 0.0f};
        hxAngles eyeIn{0.0f, 0.0f, 0.0f};
        float goalYaw = 0.0f;
        float goalPitch = 0.0f;
        float baseYaw = 0.0f;
        float rate = 0.0f;
        float eyeRate = 0.0f;
        hxAngles lookMin{0.0f, 0.0f, 0.0f};
        hxAngles lookMax{0.0f, 0.0f, 0.0f};
        hxAngles eyeMin{0.0f, 0.0f, 0.0f};
        hxAngles eyeMax{0.0f, 0.0f, 0.0f};
        // What it left.
        hxAngles look{0.0f, 0.0f, 0.0f};
        hxAngles eye{0.0f, 0.0f, 0.0f};
        hxAngles eyeOffset{0.0f, 0.0f, 0.0f};
    } lookEase;
    // The yaw-only view axis of the last yaw it was made for: an AI that has not turned takes it
    // again without the sine and cosine. Not saved: a restored AI makes it afresh.
    hxAxisOfAngles viewYawAxis;
    // The field-of-view answer for the enemy's last known position and the points it was taken
    // from: an AI that has neither moved nor turned, before a position that has not moved, takes
    // it again without the square root. Not saved: a restored AI takes it afresh.
    struct EnemyFovCache {
        bool valid = false;
        bool inFov = false;
        float fovDot = 0.0f;
        hxVec3 point{0.0f, 0.0f, 0.0f};
        hxVec3 eye{0.0f, 0.0f, 0.0f};
        hxVec3 gravity{0.0f, 0.0f, 0.0f};
        hxVec3 forward{0.0f, 0.0f, 0.0f};
    } enemyFov;
    hxEntityHandle pushedBy;
    hxEntityHandle scriptedActionEntity;

    // ---- Flags and action clock --------------------------------------------------------------------
    hxAIFlags aifl;
    int32_t actionAnim = 0;
    int32_t actionTime = 0;
    int32_t actionSkipTime = 0;
    int32_t flagOverrides = 0;
    float announceRate = 0.0f;

    wzAICombatState combat;
    wzAIPassiveState passive;
    wzAIEnemyState enemy;
    wzAIPainState pain;

    wzScriptFuncUtility scripts[AISCRIPT_MAX];
    wzAIPlaybackState playbackMove;
    wzAIPlaybackState playbackAim;
    std::unique_ptr<wzAASTacticalSensor> aasSensor;
    hxEntityHandle tether;
    hxEntityHandle helperNearest;
    hxEntityHandle helperInUse;
    hxEntityHandle leader;
    hxEntityHandle spawner;

    wzAIRateTimer actionTimerRangedAttack;
    wzAIRateTimer actionTimerEvade;
    wzAIRateTimer actionTimerSpecialAttack;
    wzAIRateTimer actionTimerPain;
    wzAICombatAction actionEvadeLeft;
    wzAICombatAction actionEvadeRight;
    wzAICombatAction actionRangedAttack;
    wzAICombatAction actionMeleeAttack;
    wzAICombatAction actionLeapAttack;
    wzAICombatAction actionJumpBack;

    // ---- What the registry reads of an AI -----------------------------------------------------
    // Null or a clear tether drops the tether; an AI without navigation data cannot take one.
    virtual void SetTether(wzAITether* newTether);
};

// Per-team lines shared by all AIs of a team: the sight line.
struct wzAITeamLines {
    // The next time an AI of the team may speak its sight line.
    int32_t nextSightTime[2] = {0, 0};
};
extern wzAITeamLines aiTeamLines;

// The chatter clocks shared by every AI of either team: never saved, 0 at module start.
struct wzAIChatterClocks {
    int32_t lastGrenadeTime = 0;
    int32_t lastThrowGrenadeTime = 0;
    int32_t lastCloseCallTime = 0;
};
extern wzAIChatterClocks aiChatterClocks;
// The registry's per-team chatter clocks by line.
inline constexpr int AI_CHATTER_RUSH = 0;
inline constexpr int AI_CHATTER_CHECKFIRE = 3;
inline constexpr int AI_CHATTER_ENEMY_POSITION = 5;

// A place AI characters must not choose as a destination; team -1 applies to every team.
struct wzAIAvoidSphere {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    int32_t team = -1;
};

struct hxAASReachability;
class hxAAS;
class hxSaveGame;
class hxRestoreGame;

// A reachability switched off because actors stand in it, and where each stood.
struct wzAIBlockedReach {
    hxAAS* aas = nullptr;
    hxAASReachability* reach = nullptr;
    int32_t expireTime = 0;
    std::vector<hxEntityHandle> blockers;
    std::vector<hxVec3> blockerOrigins;
};

// The blocked entries last this long from the moment they are made.
inline constexpr int AI_BLOCKED_REACH_MSEC = 5000;
inline constexpr int AI_CHATTER_LINES = 12;

class wzAIRegistry {
public:
    wzAIRegistry() = default;
    wzAIRegistry(const wzAIRegistry&) = delete;
    wzAIRegistry& operator=(const wzAIRegistry&) = delete;
    ~wzAIRegistry() { Shutdown(); }

    // Not multiplayer: only then do avoids fill and the frame step run.
    static bool IsActive();
    // Timers, counts, blocked entries, think queue, avoids and chatter clocks; the team lists
    // stay (actors leave them themselves). Blocked reachabilities are not switched on again.
    void Clear();
    // Clear, and every actor unlinked.
    void Shutdown();

    // ---- Teams -----------------------------------------------------------------------------
    // The team lists hold actors (players and AI characters). AddToTeam appends the actor to
    // the list of its team (0 or 1) when its link is free.
    void AddToTeam(hxActor* actor);
    void Remove(hxActor* actor);
    // The first actor of team 0 or 1, null when it has none (or for another team).
    hxActor* FirstOfTeam(int team) const;
    // The first actor of the other team's list (team 0 <-> 1), null when it is empty or the team
    // is neither; each actor's teamNode leads to the next of its list.
    hxActor* FirstEnemyOfTeam(int team) const;

    // ---- Queries ---------------------------------------------------------------------------
    // False when another body stands (or is about to) where the actor's box, moved to the point
    // and grown by 16, would be (touching counts), or the point lies inside an avoid sphere.
    bool CheckDestinationFree(const hxActor* actor, const hxVec3& point, bool includeSelf,
                              const hxActor* ignoreActor) const;
    bool IsBehind(const hxActor* other, const hxActor* actor) const;
    // The enemy of the nearest live ally within range (strictly nearer than the best so far);
    // ally receives that ally. An AI ally offers its current enemy, another its healthiest one.
    hxEntity* FindAllyEnemy(const hxAI* ai, float range, bool requireInFov, bool requireVisible,
                            hxActor*& ally) const;
    // The live member of the actor's team nearest the point, below maxDistance.
    hxActor* NearestTeammate(const hxActor* actor, const hxVec3& point, bool excludePlayers, float maxDistance,
                             bool requireFov, bool requireVisible) const;
    // Whether the actor, or a teammate within teamRange of it, has an enemy within enemyRange.
    bool TeamEngagedNear(const hxActor* actor, float teamRange, float enemyRange, bool usePvs) const;
    void AddAvoid(const hxVec3& origin, float radius, int team);

    // ---- Shots and thinking ----------------------------------------------------------------
    // Every AI of the other side whose grown bounds the shot segment touches reacts.
    void ReactToShot(hxActor* shooter, const hxVec3& start, const hxVec3& dir);
    // True when another AI stands before it in the think queue (the AI joins the queue first).
    bool IsSimpleThink(hxAI* ai);

    // ---- Helpers (AIHelper.cpp) -------------------------------------------------------------
    // A helper is on while its link is in this list; a helper entity that goes unlinks only
    // itself, so the others stay listed whichever one heads the list.
    void AddHelper(wzAIHelper* helper);
    void RemoveHelper(wzAIHelper* helper);
    // The listed helper nearest the point, null when none is on.
    wzAIHelper* NearestHelper(const hxVec3& point) const;
    hxEntity* NearestCombatHelper(const hxVec3& point) const;
    // Every AI of both teams that is not hidden re-picks its nearest helper.
    void UpdateAllHelpers();
    hxLinkNode<wzAIHelper> helpers;

    // ---- Blocked reachabilities ------------------------------------------------------------
    // Switches the link off when a blocker at rest (or slower than 50 units a second) stands in
    // it; nothing for a link already off.
    void MarkReachBlocked(hxAAS* aas, hxAASReachability* reach, const std::vector<hxEntity*>& blockers);
    void UnblockAllReaches();
    void ReblockAllReaches();
    // Switches the first listed link whose block has ended on again (at most one a frame).
    void ReleaseBlockedReach();

    // Once a frame before the entities think, outside multiplayer.
    void RunFrame();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The speed statistics: think ("all"), tactical ("t"), enemy ("e") and move ("m").
    hxTimer thinkTimer, tacticalTimer, enemyTimer, moveTimer;
    int32_t thinkCount = 0;
    int32_t secondCount = 0;
    std::vector<wzAIBlockedReach> blockedReaches;
    hxLinkNode<hxAI> thinkQueue;
    hxLinkNode<hxActor> teams[2];
    int32_t chatterTimes[2][AI_CHATTER_LINES] = {};
    // Per team: no AI of the team answers a talk before this time.
    int32_t nextTalkTime[2] = {0, 0};
    hxList<wzAIAvoidSphere> avoids;

private:
    // Whether the entry's blockers still hold it; false releases it.
    bool StillBlocked(const wzAIBlockedReach& entry) const;
};

extern wzAIRegistry aiRegistry;

// Releases the pooled nodes of the obstacle-avoidance path trees.
void AI_FreeObstacleAvoidanceNodes();
