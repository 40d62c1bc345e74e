// hxActor: the animated, damageable character that players, AI characters and vehicles derive
// from: team, view, eyes and field of view, enemies, three animation channels and a main state
// thread, head and attachments, damage zones and pain, death push, blinking, flashlight, seat.
// hxChannelAnimState, hxAnimChannels: the anim states of one channel and of a character's three.
// The behaviour is split by concern: Actor.cpp (core, spawn, save), ActorAnim.cpp, ActorHead.cpp,
// ActorDamage.cpp and ActorSight.cpp.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/anim/IK.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/StateThread.h"
#include "matchmod/vehicle/VehicleSeatRef.h"
#include "renderer/RenderDefs.h"

#include <vector>

// Pain switches that the AI's table binds as well.
extern const hxEventDef EV_EnablePain;
extern const hxEventDef EV_DisablePain;

class hxActor;
class hxClipModel;
class hxAnimator;
class hxAAS;
class hxSaveGame;
class hxRestoreGame;

// ---- Animation channels: the per-channel anim states (least form) -----------------------------
// One channel's queue of anim states, whether it plays its idle or is driven by a neighbour, and
// the blend frames (24 a second) its next anim starts with.
class hxChannelAnimState {
public:
    // Names the thread "%s_anim_%d" after the owner and makes the owner its state owner.
    void Init(hxEntity* owner, hxAnimator* animator, int channel);
    // Replaces the queue; an unknown name is the game error.
    void SetState(const char* name, int blendFrames, int flags = 0);
    void PostState(const char* name, int blendFrames = 0, int delay = 0, int flags = 0);
    void ClearQueue() { thread.Clear(true); }
    // False while disabled, else runs the queue once.
    bool Run();
    bool IsIdle() const { return disabled || idle; }
    // Plays (or loops) the anim number over the pending blend frames, which are then spent.
    void PlayAnim(int anim);
    void CycleAnim(int anim);
    // The channel's anim ends within the blend frames: never for a loop, at once with none.
    bool AnimDone(int blendFrames) const;
    // When disabled, or once its anim has ended, none; otherwise the playing anim's flags.
    int CurrentAnimFlags() const;
    void Enable(int blendFrames);
    void Disable() {
        disabled = true;
        idle = false;
    }

    hxEntity* owner = nullptr;
    hxAnimator* animator = nullptr;
    int32_t channel = 0;
    bool idle = true;
    bool disabled = true;
    int32_t blendFrames = 0;
    int32_t lastBlendFrames = 0;
    wzStateThread thread;
};

// The head, torso and legs channels of a character and the operations on them; the actor's own
// channel operations are these.
class hxAnimChannels {
public:
    void Init(hxEntity* owner, hxAnimator* animator);
    // The record of channel 1-3; otherwise the error and the torso's.
    hxChannelAnimState& State(int channel);
    // Clears the channel's queue (running state exits), wakes the other body channel when it
    // was disabled, then queues the state.
    void ChangeChannelState(int channel, const char* name, int blendFrames, int delay = 0);
    void PostChannelState(int channel, const char* name, int blendFrames, int delay = 0, int flags = 0);
    // The anim number of the name on the channel ("anim %s" keys remap it, the actor's prefix is
    // tried first); 0 when none. With exactPrefix a prefix that misses ends the lookup.
    int LookupChannelAnim(int channel, const char* name, bool exactPrefix = false) const;
    bool HasChannelAnim(int channel, const char* name, bool exactPrefix = false) const {
        return LookupChannelAnim(channel, name, exactPrefix) != 0;
    }
    // The length in ms of what then plays; 0 (after the warning) for a missing anim. A blend of -1
    // keeps the channel's own.
    int PlayChannelAnim(int channel, const char* name, int blendFrames);
    bool CycleChannelAnim(int channel, const char* name, int blendFrames);
    void SetBlendAndPlayIdle(int channel, const char* name, int blendFrames);
    // The channel's idle: 1, or 0 for a missing anim (the channel is idle all the same).
    bool PlayIdleOnChannel(int channel, const char* name);
    // Stops driving the channel itself: it takes its neighbour's anim.
    void DisableAnimChannel(int channel);
    // Copies what plays on one channel onto another over the blend frames.
    void SyncChannelFrom(int channel, int fromChannel, int blendFrames);
    bool IsChannelAnimFinished(int channel, int blendFrames) { return State(channel).AnimDone(blendFrames); }
    // Head, torso, then legs, each unless disabled.
    void UpdateAnimStates();

    hxChannelAnimState head;
    hxChannelAnimState torso;
    hxChannelAnimState legs;

private:
    void Sync(hxChannelAnimState& to, const hxChannelAnimState& from, int frames);
    bool PreventsIdleOverride(const hxChannelAnimState& state) const;
    void MissingAnim(int channel, const char* name);
    // The prefix of the owner when it is an actor; empty otherwise.
    const char* Prefix() const;
    hxEntity* owner = nullptr;
    // A state asks for its animation every frame: each missing one is reported once.
    std::vector<hxStr> reportedMissing;
};

// A joint mounted light and the keys it was read from.
struct hxActorFlashlight {
    hxRenderLightParms light;
    int32_t handle = -1;   // render-world light; -1 none
    int32_t joint = -1;
    hxVec3 offset{0.0f, 0.0f, 0.0f};
};

// One entity bound to a joint and the animation channel the joint belongs to.
struct hxActorAttachment {
    hxEntityHandle ent;
    int32_t channel = 0;
};

class hxActor : public hxAFEntity_Gibbable {
    HX_CLASS_PROTOTYPE(hxActor)

public:
    hxActor();
    // The flashlight, the head, the attachments and the combat model go with the actor; it leaves
    // every list it is on first.
    ~hxActor() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    bool IsActor() const override { return true; }

    // Subtracts from the health, held at the ends of its range rather than wrapping.
    virtual void SubtractHealth(int32_t amount);
    // Whether it crouches, as a squad mate following it asks; a plain actor never does.
    virtual bool IsCrouched() const { return false; }
    // Whether a ladder is in front of it; an actor climbs none.
    virtual bool OnLadder() const { return false; }
    // The entity's values, then the main and channel states and the anims the channels play.
    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    // The entity's view, seen from the eyes along the view axis.
    hxRenderViewParms* CameraViewOf() override;

    // ---- Main state thread ------------------------------------------------------------------
    // An unknown name leaves the queue empty, silently.
    void ChangeState(const char* stateName, int flags = 0);
    // An unknown name is the game error.
    void QueueState(const char* stateName, int delay = 0, int flags = 0);
    void InterruptWithState(const char* stateName, int delay = 0, int flags = 0);
    virtual void OnStateChange(const char*, int) {}

    virtual void CompleteSpawnSetup();
    void FinishBodySetup();
    void RelocateTo(const hxVec3& origin, const hxAngles& angles, hxEntity* destination) override;
    void NoteGuidedThreat(hxEntity* projectile) override;
    bool AbsorbsImpulseFrom(hxEntity* entity, int body) override;
    int AnimChannelCount() const override { return 3; }
    // The figure's pose while it is active; otherwise the walk IK when it is usable.
    bool DriveJointControllers() override;
    hxEntity* StandingOn() const;
    // The elevator it stands on (the ground followed up its bind masters), when all four corners
    // of its bounds are over it; another entity under a corner is answered instead, null when a
    // corner is over nothing. An ignored entity other than the ground answers the ground at once.
    virtual hxEntity* ElevatorUnderfoot(const hxEntity* ignore = nullptr) const;

    // ---- Attachments and head (ActorHead.cpp) -----------------------------------------------
    // Binds the entity to the joint its "joint" key names; an unknown joint is the game error.
    void AttachEntity(hxEntity* entity);
    // The first attachment still there whose name begins with "hxAFAttachment_" and the name.
    hxEntity* FindAttachmentNamed(const char* name) const;
    void HideAttachment(const char* name);
    void ShowAttachment(const char* name);
    void RemoveFlaggedAttachments();
    // On death: the local player's objective fails or completes by the actor's objective keys.
    void ReportObjectiveOutcome();
    virtual void SetupHead(const char* headName, const hxVec3& offset);
    hxEntity* Head() const { return head.GetEntity(); }
    // Starts the line's lip sync on the head: the phrase's sound length in ms; 0 without a head
    // that syncs its lips.
    int BeginLipSyncPhrase(const char* lipSyncName);
    void Conceal() override;
    // The head entity to hide and show with the body: none when the handle names an actor.
    hxEntity* HeadToFollow() const;
    void Reveal() override;
    // The flashlight record from the keys; at spawn.
    void SetupFlashlight();
    void SetFlashlight(bool on);
    void RefreshFlashlight(bool switchingOn);
    void SubmitVisuals() override;

    const hxAngles& ViewAngleDelta() const { return viewAngleDelta; }
    void SetViewAngleDelta(const hxAngles& delta) { viewAngleDelta = delta; }

    // The entity it fights; resolves to nothing while it has none.
    hxEntityHandle enemy;
    int32_t team = 0;
    int32_t rank = 0;
    // An entity with actor physics keeps its orientation here, the spawn axis included.
    hxMat3 viewAxis = hxMat3::IDENTITY;
    // The entities attached to it (heads, props), in the order they were attached.
    std::vector<hxActorAttachment> attachments;

    // ---- Animation channels and the state threads (ActorAnim.cpp) ----------------------------
    static const hxStateCallback actorStateTable[];
    // Sets the channels up on this actor and the animator.
    void SetupAnimChannels(hxAnimator* animator) {
        animChannels.Init(this, animator);
        stateThread.SetOwner(this);
        stateThread.SetName(name.Text());
    }
    hxChannelAnimState& GetAnimState(int channel) { return animChannels.State(channel); }
    void ChangeChannelState(int channel, const char* state, int blendFrames, int delay = 0) {
        animChannels.ChangeChannelState(channel, state, blendFrames, delay);
    }
    void PostChannelState(int channel, const char* state, int blendFrames, int delay = 0, int flags = 0) {
        animChannels.PostChannelState(channel, state, blendFrames, delay, flags);
    }
    void ClearChannelState(int channel) { animChannels.State(channel).ClearQueue(); }
    void ClearAllChannelStates() {
        animChannels.head.ClearQueue();
        animChannels.torso.ClearQueue();
        animChannels.legs.ClearQueue();
    }
    int LookupChannelAnim(int channel, const char* anim, bool exactPrefix = false) const {
        return animChannels.LookupChannelAnim(channel, anim, exactPrefix);
    }
    int PlayChannelAnim(int channel, const char* anim, int blendFrames) {
        return animChannels.PlayChannelAnim(channel, anim, blendFrames);
    }
    bool CycleChannelAnim(int channel, const char* anim, int blendFrames) {
        return animChannels.CycleChannelAnim(channel, anim, blendFrames);
    }
    bool PlayIdleOnChannel(int channel, const char* anim) { return animChannels.PlayIdleOnChannel(channel, anim); }
    void SetBlendAndPlayIdle(int channel, const char* anim, int blendFrames) {
        animChannels.SetBlendAndPlayIdle(channel, anim, blendFrames);
    }
    void DisableAnimChannel(int channel) { animChannels.DisableAnimChannel(channel); }
    void SyncChannelFrom(int channel, int fromChannel, int blendFrames) {
        animChannels.SyncChannelFrom(channel, fromChannel, blendFrames);
    }
    bool IsChannelAnimFinished(int channel, int blendFrames) {
        return animChannels.IsChannelAnimFinished(channel, blendFrames);
    }
    bool HasChannelAnim(int channel, const char* anim, bool exactPrefix = false) const {
        return animChannels.HasChannelAnim(channel, anim, exactPrefix);
    }
    void StopChannelAnim(int channel, int frames);
    void EnableChannelDefaultBlend(int channel);
    void UpdateAnimStates() { animChannels.UpdateAnimStates(); }
    // Sets allow eye focus; every channel but the head also ends the pain-disabled state.
    virtual void OnChannelStateSet(int channel);
    // The main state thread once; 5 when nothing is queued.
    int RunStateThread() { return stateThread.Execute(); }
    int State_Wait_Frame(const hxStateParms& parms);
    // Wait until the torso's (legs') anim ends within the blend frames; a loop waits for ever.
    int State_Wait_TorsoAnim(const hxStateParms& parms);
    int State_Wait_LegsAnim(const hxStateParms& parms);
    // Plays "blink" on the eyelids when it is due.
    virtual void UpdateEyelidBlink();
    void ScheduleBlink();
    virtual void PlayFootstep();
    hxAnimChannels animChannels;
    wzStateThread stateThread;
    hxStr animPrefix;
    hxStr painKind;   // the "pain" of the last damage definition that hurt it
    hxStr painAnim;   // the pain anim now asked for; empty for the plain "pain"
    int32_t blinkAnim = 0;
    int32_t blinkTime = 0;
    int32_t blinkMin = 0;
    int32_t blinkMax = 0;
    // Plants the feet on the floor each animation update while it is usable.
    hxIK_Walk walkIK;

    // ---- The animator's channels in a snapshot (ActorNetwork.cpp) ------------------------------
    // What plays on each channel: its anim, whether it loops and its blend in ms as one field,
    // its start time as another, so that a channel playing on costs two change bits.
    static constexpr int SNAPSHOT_ANIM_BITS = 12;
    static constexpr int SNAPSHOT_BLEND_BITS = 16;
    static constexpr int SNAPSHOT_PLAY_BITS = SNAPSHOT_ANIM_BITS + 1 + SNAPSHOT_BLEND_BITS;
    struct SnapshotAnim {
        int32_t anim = 0;
        int32_t start = 0;
        int32_t blend = 0;
        bool loop = false;
    };
    void PackAnimChannels(hxDeltaBitMsg& msg) const;
    // Starts on the client what the server started, at the server's start time, so both show the
    // same frame; an anim the client's model lacks leaves its channel as it was.
    void UnpackAnimChannels(hxDeltaBitMsg& msg);
    // What the client last took from a snapshot, channel by channel: a repeat starts nothing.
    SnapshotAnim snapshotAnims[ANIM_NUM_ANIM_CHANNELS];

    // ---- The combat model (ActorHead.cpp) -----------------------------------------------------
    // The box that shots hit: the physics' bounds with a render model's clip contents, linked where the actor
    // stands. Made on the first call, reshaped on later ones; nothing without a physics.
    void SetupCombatModel();
    // On gives the box back the contents it had and links it; off keeps them and clears them.
    void EnableCombatModel(bool on);
    // Links the box where the actor stands, unless it is switched off.
    void LinkCombatModel() override;
    void UnlinkCombatModel() override;
    hxClipModel* combatModel = nullptr;
    int32_t combatModelContents = 0;
    // The switch-off flag: while set the combat model is not linked.
    bool disableCombatModel = false;
    // "use_combat_bbox": the combat model is never linked.
    bool useCombatBounds = false;

    // ---- Eyes, sight, enemies and vehicles (ActorSight.cpp) ----------------------------------
    // The eye offset's z: what a joint or the "eye_height" key put there.
    float EyeHeight() const { return eyeOffset.z; }
    void SetEyeHeight(float height);
    void SetChestHeight(float height);
    void SetFieldOfView(float fov, float closeFov);
    void SetupEyesAndChannels();
    hxVec3 EyePoint() const override;
    virtual hxVec3 ChestPosition() const;
    virtual void EyePositionAndAxis(hxVec3& origin, hxMat3& axis) const;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const override;
    // fov -1 uses the actor's own; an explicit one takes the close fov near by.
    bool PointInFieldOfView(const hxVec3& point, float fov = -1.0f) const;
    virtual bool CanSeeEntity(const hxEntity* entity, bool useFov) const;
    virtual bool CanSeeFrom(const hxVec3& eye, const hxEntity* entity, bool useFov) const;
    virtual bool PointVisibleFrom(const hxVec3& eye, const hxVec3& point, bool useFov) const;
    bool HasVisibleEnemies() const;
    // The first visible enemy at or after from in the list (from the list head without one).
    hxActor* NextVisibleEnemy(hxEntity* from) const;
    hxActor* ClosestEnemyToPoint(const hxVec3& point) const;
    hxActor* ClosestEnemyWithin(const hxVec3& point, float maxDistance, bool firstOnly, bool usePvs) const;
    hxActor* HealthiestEnemy() const;
    // Appends the other actor to this one's enemy list (leaving the list it was in).
    void AddEnemy(hxActor* other) { other->enemyNode.AddToEnd(enemyList); }
    virtual bool TryEnterVehicle(hxEntity* entity);
    virtual bool ExitVehicle(bool force);
    virtual void NavigationLocation(const hxAAS* aas, hxVec3& point, int& area) const;
    float fovDot = 0.0f;
    float closeFovDot = 0.0f;
    float closeFovRange = 0.0f;
    hxVec3 eyeOffset{0.0f, 0.0f, 0.0f};
    hxVec3 chestOffset{0.0f, 0.0f, 0.0f};
    hxVec3 modelOffset{0.0f, 0.0f, 0.0f};
    int32_t leftEyeJoint = -1;
    int32_t rightEyeJoint = -1;
    int32_t soundJoint = -1;
    int32_t eyeOffsetJoint = -1;
    int32_t chestOffsetJoint = -1;
    int32_t neckLookJoint = -1;
    int32_t headLookJoint = -1;
    // The link by which this actor sits in another's enemy list, and this actor's own list.
    hxLinkNode<hxActor> enemyNode{this};
    hxLinkNode<hxActor> enemyList;
    wzVehicleSeatRef vehicleSeat;

    // The head attachment, none until a head is set up.
    hxEntityHandle head;
    // When a lightning hit's effect started and how many of its flashes ran.
    int32_t lightningEffectTime = 0;
    int32_t lightningEffectCount = 0;
    // Set while a damage-over-time tick applies its damage.
    bool damageOverTimeTick = false;
    bool allowEyeFocus = false;
    bool finalBoss = false;
    hxActorFlashlight flashlight;

    // ---- Damage zones, pain, death push and ragdoll (ActorDamage.cpp) -------------------------
    void BuildDamageZones();
    // The zone of the joint; empty outside the list.
    const char* DamageZoneName(int location) const;
    // ceil(damage x the joint's scale) for a valid joint, else the damage unchanged.
    virtual int ScaleByDamageZone(int damage, int location) const;
    void ResetPainDebounce() { painDebounceTime = 0; }
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    virtual void OnFriendlyDamage(hxEntity*) {}
    // Outside multiplayer a hit from a team-mate leaves no wound.
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* source) override;
    // The actor's own decal, then the same on each directly bound part that takes damage and bleeds.
    void ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size, const char* material) override;
    // The pain sound and the pain anim chosen; true when an anim was chosen.
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    virtual bool LoadRagdollFigure(const char* key, bool purge);
    // False without a loaded figure; otherwise the figure becomes the physics, moving as the
    // animation moved over the last frame (true also when it already was the physics).
    virtual bool StartRagdollPhysics();
    virtual void StopRagdoll();
    // A definition with a "deathPush" above 0 pushes the body with a force drawn between
    // "deathPushMin" and "deathPushMax" (forward, up), times the scale, for that many ms.
    void SetupDeathPush(const hxVec3& direction, int location, const hxDict* damageDef, float pushScale);
    // The player's least death push: its velocity changes by a strength drawn between
    // "deathPushMin" and "deathPushMax", times the scale.
    virtual void ApplyDeathPush(const hxVec3& direction, int location, const hxDict* damageDef, float scale);
    // Each frame while the push lasts: half of gravity cancelled and the push force applied.
    void ApplyTimedPush();
    void SpawnGibs(const hxVec3& direction, const char* damageDefName) override;
    void GibEffects(const hxVec3& direction, const char* damageDefName) override;
    int32_t painDebounceTime = 0;
    int32_t painDelay = 0;
    int32_t painTime = 0;
    bool painDisabled = true;
    std::vector<hxStr> damageGroups;
    std::vector<float> damageScales;
    int32_t deathPushTime = 0;
    hxVec3 deathPushForce{0.0f, 0.0f, 0.0f};
    int32_t deathPushJoint = -1;

    // ---- Script events -----------------------------------------------------------------------
    void Event_EnableEyeFocus();
    void Event_DisableEyeFocus();
    void Event_EnableBlinking() { ScheduleBlink(); }
    void Event_DisableBlinking() { blinkTime = INT32_MAX; }
    void Event_Footstep() { PlayFootstep(); }
    void Event_EnableWalkIK() { walkIK.EnableAllLegs(); }
    void Event_DisableWalkIK() { walkIK.DisableAllLegs(); }
    void Event_EnableLegIK(int leg) { walkIK.EnableOneLeg(leg); }
    void Event_DisableLegIK(int leg) { walkIK.DisableOneLeg(leg); }
    void Event_PreventPain(float seconds);
    void Event_DisablePain() { painDisabled = true; }
    void Event_EnablePain() { painDisabled = false; }
    void Event_SetAnimPrefix(const char* prefix) { animPrefix = prefix != nullptr ? prefix : ""; }
    void Event_SetSyncedAnimWeight(int channel, int anim, float weight);
    void Event_SetBlendFrames(int channel, int frames);
    void Event_GetBlendFrames(int channel);
    void Event_OverrideAnim(int channel) { DisableAnimChannel(channel); }
    void Event_EnableAnim(int channel, int frames);
    void Event_HasEnemies();
    void Event_NextEnemy(hxEntity* from);
    void Event_ClosestEnemyToPoint(const hxVec3* point);
    void Event_StopSound(int channel, int broadcast);
    void Event_GetHead();
    void Event_Flashlight(int on) { SetFlashlight(on != 0); }
    void Event_Teleport(const hxVec3* origin, const hxVec3* direction);
    void Event_EnterVehicle(hxEntity* vehicle);
    void Event_ExitVehicle(int force);
    void Event_DeferredExitVehicle(int force);
    void Event_SetAnimRate(float rate);
    void Event_PlayAnim(int channel, const char* anim);
    void Event_JointCrawlEffect(const char* effectKey, float seconds);

private:
    hxAngles viewAngleDelta{0.0f, 0.0f, 0.0f};

public:
    // The AI registry's team lists: the link of this actor into the list of its team.
    hxLinkNode<hxActor> teamNode{this};

    // ---- Damage over time: the repeating tick and its effect ----------------------------------
    // One tick: the same damage again with the tick flag set (so it starts no chain of its own),
    // then posted again after the interval while the end time (-1 never) is not before now +
    // interval. A non-positive interval ticks once: it would repost within the same frame. A
    // definition no longer known does nothing.
    void DamageOverTimeEvent(int endTime, int interval, hxEntity* inflictor, hxEntity* attacker,
                             const hxVec3* direction, const char* damageDefName, float damageScale, int location);
    // The definition's "fx_dot" crawls over the actor for one interval, again each interval until
    // the end time; the player shows it on its view weapon instead.
    void Event_damageOverTimeEffect(int endTime, int interval, const char* damageDefName);
};
