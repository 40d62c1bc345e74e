// hxEntity: the base class of every object in a running map. Its members, flags and the order of
// its virtual operations are declared here; the behaviour lives in files by concern: Entity.cpp
// (the event table, construction, spawning and teardown), EntityThink.cpp (thinking, the bind
// team's physics step and dormancy), EntityPhysics.cpp (the default physics and what forwards to
// physics), EntityPlace.cpp (placement and master frames), EntityVisuals.cpp, EntityRender.cpp
// and EntitySound.cpp (the render entity, from spawn arguments, and the sound). wzClientPhysics is
// the entity that lets client-side entities take part in clipping.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/LinkList.h"
#include "matchmod/physics/Physics_Static.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/ScriptObject.h"
#include "renderer/RenderDefs.h"
#include "sound/SoundEmitter.h"

#include <cstdint>
#include <memory>

class hxAnimator;
class hxBitMsg;
class hxBounds;
class hxEntity;
class hxMat3;
class hxPlane;
class hxLexer;
class hxVec4;
class wzClientEffect;
class wzClientEntity;
class wzDeclEffect;
struct hxTrace;
class hxClipModel;
class hxDeclSkin;
class hxDecl;
class hxDeltaBitMsg;
struct hxPVSHandle;
class hxScriptFunction;
class hxDeclSkin;
template <class T>
class hxCurve_Spline;
class hxSoundShader;
class hxThread;
class hxUserInterface;

constexpr int MAX_CLIENTS = 32;
constexpr int GENTITYNUM_BITS = 12;
constexpr int MAX_GENTITIES = 1 << GENTITYNUM_BITS;
constexpr int NO_ENTITY_NUM = MAX_GENTITIES - 1;       // 4095
constexpr int WORLD_ENTITY_NUM = MAX_GENTITIES - 2;    // 4094
constexpr int RESERVED_ENTITY_NUM = MAX_GENTITIES - 3; // 4093, the client-physics entity
constexpr int MAX_NORMAL_ENTITY_NUM = MAX_GENTITIES - 4;   // highest automatic number
constexpr int MAX_SPAWN_ID = 0xFFFFF;                  // spawn identifiers use 20 bits

// Think flags: an entity stays in the game's active list while any is set.
constexpr uint32_t TH_THINK = 1;           // the subclass's own per-frame work
constexpr uint32_t TH_PHYSICS = 2;         // the physics step
constexpr uint32_t TH_ANIMATE = 4;         // animation controllers
constexpr uint32_t TH_UPDATEVISUALS = 8;   // present the visuals this frame
constexpr uint32_t TH_ALL = 0xFFFFFFFFu;

// The entity's flags live in three bytes that save games write raw, so each flag is named by its
// byte (the high byte of the value) and its bit mask in that byte (the low byte); never
// bit-fields, whose layout the compiler chooses.
enum hxEntityFlag : uint16_t {
    EF_NOTARGET = 0x0001,
    // Damage does not push it: no use in the entity base; actors spawn with it, a player's death
    // sets it and each life at a spawn spot clears it.
    EF_NOKNOCKBACK = 0x0002,
    EF_TAKEDAMAGE = 0x0004,
    EF_HIDDEN = 0x0008,
    EF_BIND_ORIENTATED = 0x0010,
    EF_SOLID_FOR_TEAM = 0x0020,
    EF_FORCE_VISUAL_UPDATE = 0x0040,
    EF_NEVER_DORMANT = 0x0101,
    EF_IS_DORMANT = 0x0102,
    EF_HAS_AWAKENED = 0x0104,
    EF_NETWORK_SYNC = 0x0108,
    EF_SNAPSHOT_STALE = 0x0110,
    EF_TRIGGER_ANIM = 0x0120,
    EF_USABLE = 0x0140,
    EF_IS_AI_OBSTACLE = 0x0180,
    EF_KEEP_ON_CLEAR = 0x0201,
    EF_ALLOW_AUTO_BLINK = 0x0202,   // an actor's eyelids blink by themselves
    EF_QUICK_BURN_DEATH = 0x0204,   // an actor's last death was a quick burn
    // Its think runs on the server alone: every sound start and stop and every effect it plays
    // goes to the clients as an entity event.
    EF_EVENTS_TO_CLIENTS = 0x0208,
};
constexpr int ENTITY_FLAG_BYTES = 3;
constexpr int EntityFlagByte(hxEntityFlag flag) { return flag >> 8; }
constexpr uint8_t EntityFlagMask(hxEntityFlag flag) { return static_cast<uint8_t>(flag & 0xFF); }

// How long an entity must be allowed dormancy before it sleeps.
constexpr int DELAY_DORMANT_TIME = 3000;

// PVS areas an entity is counted in.
constexpr int MAX_PVS_AREAS = 4;

// Script signals: each of 0-10 holds (thread, function) pairs that scripts register with
// "onSignal"; the entity base raises touch, trigger, removed and blocked.
constexpr int MAX_SIGNAL = 11;
constexpr int SIG_TOUCH = 0;
constexpr int SIG_TRIGGER = 2;
constexpr int SIG_REMOVED = 3;
constexpr int SIG_BLOCKED = 5;
constexpr int MAX_SIGNAL_THREADS = 16;

// Entity events of the entity base; subclasses number theirs from 4 on (animated entities 5).
constexpr int ENTITY_EVENT_START_SOUND = 0;
constexpr int ENTITY_EVENT_STOP_SOUND = 1;
constexpr int ENTITY_EVENT_EFFECT = 2;
constexpr int ENTITY_EVENT_EFFECT_ON_JOINT = 3;
// The bit message an event message is built in, and the largest payload.
constexpr int ENTITY_EVENT_MESSAGE_SIZE = 8192;
constexpr int ENTITY_EVENT_MAX_PAYLOAD = 128;
// A start-sound event older than this (behind the latest predicted time) is not played.
constexpr int ENTITY_EVENT_SOUND_MAX_AGE_MS = 300;

struct hxSignal {
    int threadNum;
    hxScriptFunction* function;
};

struct hxSignalList {
    hxList<hxSignal> signal[MAX_SIGNAL];
};

// The entity events of the entity base (message 18); subclasses number theirs above.
constexpr int EVENT_STARTSOUNDSHADER = 0;
constexpr int EVENT_STOPSOUNDSHADER = 1;

// The render entity and the sound reference as spawn arguments describe them: what the game-edit
// interface offers the engine, and what every entity's spawn starts from. Both clear the whole
// record first.
void RenderEntityFromSpawnArgs(const hxDict& args, hxRenderEntityParms& out);
void RefSoundFromSpawnArgs(const hxDict& args, hxRefSoundParms& out);
// The render light as a light's spawn arguments describe it; false (after a warning) when they
// describe no usable light. The record is written in every case.
bool RenderLightFromSpawnArgs(const hxDict& args, hxRenderLightParms& out);
// The name of a material's surface type ("none", "metal", "stone", ...), as spawn keys spell it.
const char* SurfaceTypeName(int surfaceType);

// Entity events that other classes answer too.
extern const hxEventDef EV_Activate;
extern const hxEventDef EV_StopSound;
extern const hxEventDef EV_PostSpawn;
extern const hxEventDef EV_ActivateTargets;
extern const hxEventDef EV_Earthorvan;
extern const hxEventDef EV_SetShaderParm;
extern const hxEventDef EV_CacheSoundShader;
extern const hxEventDef EV_Touch;
extern const hxEventDef EV_Teamblocked;
extern const hxEventDef EV_Partblocked;
extern const hxEventDef EV_Reachedpos;
extern const hxEventDef EV_Reachedang;
extern const hxEventDef EV_Hide;
extern const hxEventDef EV_Show;
extern const hxEventDef EV_Spawnbind;
extern const hxEventDef EV_UpdateCameraTarget;
extern const hxEventDef EV_SetContents;
extern const hxEventDef EV_SetLinearVelocity;
extern const hxEventDef EV_GetLinearVelocity;
extern const hxEventDef EV_SetAngularVelocity;
extern const hxEventDef EV_GetAngularVelocity;
extern const hxEventDef EV_GetMins;
extern const hxEventDef EV_GetMaxs;
extern const hxEventDef EV_GetSize;
extern const hxEventDef EV_SetSize;
extern const hxEventDef EV_ApplyImpulse;
extern const hxEventDef EV_Touches;
extern const hxEventDef EV_GetLastBlocker;
extern const hxEventDef EV_SetOrigin;
extern const hxEventDef EV_SetWorldOrigin;
extern const hxEventDef EV_GetOrigin;
extern const hxEventDef EV_GetWorldOrigin;
extern const hxEventDef EV_SetAngles;
extern const hxEventDef EV_GetAngles;
extern const hxEventDef EV_SetKey;
extern const hxEventDef EV_RestorePosition;
// The joint events that animated entities answer.
extern const hxEventDef EV_GetJointHandle;
extern const hxEventDef EV_ClearAllJoints;
extern const hxEventDef EV_ClearJoint;
extern const hxEventDef EV_SetJointPos;
extern const hxEventDef EV_SetJointAngle;
extern const hxEventDef EV_GetJointPos;
extern const hxEventDef EV_GetJointAngle;
extern const hxEventDef EV_SetJointAngularVelocity;
extern const hxEventDef EV_CollapseJoints;

// A 32-bit entity reference: the spawn identifier of the slot above the entity number. Handle 0
// never resolves, as spawn identifiers start at 1.
class hxEntityHandle {
public:
    hxEntityHandle() = default;
    explicit hxEntityHandle(const hxEntity* entity) { Set(entity); }

    void Set(const hxEntity* entity);
    void SetSpawnId(int32_t id) { spawnId = id; }
    int32_t GetSpawnId() const { return spawnId; }
    int EntityNum() const { return spawnId & (MAX_GENTITIES - 1); }
    // The entity while its slot still holds the same spawn identifier, else null.
    hxEntity* GetEntity() const;
    bool operator==(const hxEntityHandle& other) const { return spawnId == other.spawnId; }

private:
    int32_t spawnId = 0;
};

class hxEntity : public hxClass {
    HX_CLASS_PROTOTYPE(hxEntity)

public:
    hxEntity();
    // Runs the script destructor, leaves every list, team and table, and frees what it owns.
    ~hxEntity() override;

    // Registers the entity with the spawn arguments the game-local object holds and builds it
    // from them.
    void Spawn();
    // The entity level of a save game (EntitySave.cpp); the restore runs on a constructed entity
    // that did not spawn.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- The virtual operations, in their slot order ----------------------------------------
    // Re-reads "cameraTarget" and the GUI keys from the dictionary (null: its own arguments).
    virtual void ApplySpawnArgChanges(const hxDict* source = nullptr);
    // A view from the physics origin and axis, made on first use.
    virtual hxRenderViewParms* CameraViewOf();
    // The per-frame think: the bind team's physics step, then the visuals.
    virtual void FrameUpdate();
    virtual void OnDormancyStart() {}
    virtual void OnDormancyEnd() {}
    virtual void RenderTransform(hxVec3& origin, hxMat3& axis) const;
    // Pitch and yaw of the physics axis's forward row; the master's frame does not enter it.
    virtual hxAngles FacingAngles() const;
    // Hands the render entity to the render world when the frame and the think flags call for it.
    virtual void SubmitVisuals();
    virtual void RequestVisualUpdate();
    virtual void ReleaseVisuals();
    virtual void AssignModel(const char* modelName);
    virtual void AssignColorRGB(float red, float green, float blue);
    virtual void AssignColorVec3(const hxVec3& color);
    virtual hxVec3 ColorVec3() const;
    virtual void AssignColorVec4(const hxVec4& color);
    virtual hxVec4 ColorVec4() const;
    virtual void DropModelDef();
    virtual void DropLightDef() {}
    virtual void Conceal();
    virtual void Reveal();
    virtual void SyncRenderTransform();
    virtual void HookModelCallback() {}
    virtual const hxAnimator* AnimatorConst() const { return nullptr; }
    // A wound decal on its own animated model, at a random turn about the direction.
    virtual void ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size, const char* materialName);
    // True when animation controllers need TH_ANIMATE; the base has none.
    virtual bool DriveJointControllers() { return false; }
    virtual hxAnimator* AnimatorOf() { return nullptr; }
    virtual bool AllowsIdleChatter() const { return true; }
    virtual bool AcceptsDamage() const { return HasFlag(EF_TAKEDAMAGE); }
    virtual void OnAttaching(hxEntity*) {}
    virtual void OnAttached(hxEntity*) {}
    virtual void OnDetaching() {}
    virtual void OnDetached() {}
    virtual void ModelToWorld(hxVec3& point, hxMat3& axis);
    // The frame the entity is bound in (its master, one of its joints or bodies); false with
    // origin zero and the identity when unbound.
    virtual bool MasterFrame(hxVec3& origin, hxMat3& axis) const;
    virtual bool VisualOffset(hxVec3&, hxMat3&) const { return false; }
    virtual bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const;
    // True when the collision stops a mover; the base lets it go on.
    virtual bool HandleImpact(const hxTrace&, const hxVec3&) { return false; }
    virtual bool HandleImpactEx(const hxTrace& trace, const hxVec3& velocity, bool& stopped);
    virtual void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info);
    virtual void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse);
    virtual void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force);
    virtual void WakePhysics();
    virtual bool PhysicsResting() const;
    virtual int PhysicsRestSince() const;
    virtual void NoteContactEntity(hxEntity* other);
    virtual void ForgetContactEntity(hxEntity* other);
    virtual void SpareHook() {}
    virtual int LastBlockerNumber() const { return -1; }
    // The debug view in the render world: its box coloured by contents (or the colour given),
    // its name, number and axis. Nothing outside the area; no text or axis outside the text area.
    virtual void DrawEntityDebug(const hxBounds* area = nullptr, const hxBounds* textArea = nullptr,
                                 const hxVec4* color = nullptr);
    virtual hxVec3 EyePoint() const;
    // ---- Damage (EntityDamage.cpp) ------------------------------------------------------------
    virtual bool AbsorbsImpulseFrom(hxEntity*, int) { return false; }
    // The direction times the definition's "push" (5000 by default), as an impulse at the point.
    virtual void ApplyDamagePush(hxEntity* pusher, int id, const hxVec3& point, const hxVec3& direction,
                                 const hxDict& damageDef);
    // The entity that takes this one's damage (a part forwards to its whole); itself when none.
    virtual hxEntity* DamageForwardTarget();
    // Whether an explosion at the origin has a clear line to it: seven point traces towards the
    // centre of its bounds; the first clear one gives the damage point.
    virtual bool ReachableForDamage(const hxVec3& origin, hxVec3& damagePoint, const hxEntity* ignore) const;
    // Forwarded first; then, when it takes damage, the definition's "damage" off its health, the
    // attacker told before, pain or death after.
    virtual void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                               const char* damageDefName, float damageScale, int location);
    // The impact sound of the surface and a wound decal, when the damage definition bleeds.
    virtual void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                  hxEntity* attacker);
    // Told on the attacker before its damage lands; may change the amount.
    virtual void NoteDamageDealt(hxEntity*, hxEntity*, int&) {}
    // Asked of the entity struck (the target) before impact effects play on it: team mates in a
    // team game without team damage may not hurt each other. Classes that refuse effects override.
    virtual bool DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const;
    // It survived damage.
    virtual bool ReactToPain(hxEntity*, hxEntity*, int, const hxVec3&, int) { return false; }
    // Damage brought its health to 0 or below.
    virtual void OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {}
    virtual bool WantsScriptObjectOnSpawn() const { return true; }
    // Starts a thread on the script object's constructor after 0 ms; null without one.
    virtual hxThread* BuildScriptObject();
    // Runs the script object's destructor at once, unless the map is being torn down.
    virtual void TearDownScriptObject();
    // A class's own GUI command words, read from the lexer; false (nothing read) when the word
    // is not its own.
    virtual bool HandleGuiWord(hxEntity*, hxLexer*) { return false; }
    // The target list from the keys that begin with "target".
    virtual void ResolveTargets();
    virtual void PruneDeadTargets();
    virtual void FireTargets(hxEntity* activator);
    virtual void RelocateTo(const hxVec3& origin, const hxAngles& angles, hxEntity* destination);
    virtual void OpenEditorTool() {}
    virtual void PredictOnClient();
    // Nothing to send: entities that carry network state override these. Packing writes every
    // network field through the delta writer against the entity's acknowledged base.
    virtual void PackSnapshot(hxDeltaBitMsg& msg) const;
    virtual void UnpackSnapshot(hxDeltaBitMsg& msg);
    // The server side of an event a client sent; false when the entity does not handle it.
    virtual bool HandleServerEvent(int, int, const hxBitMsg&) { return false; }
    // The client side of an entity event; false when the entity does not handle it.
    virtual bool HandleClientEvent(int event, int time, const hxBitMsg& msg);
    // A client stops receiving the entity; true asks for its deletion, false keeps it stale (out
    // of the render world and of clipping, to be presented again).
    virtual bool OnSnapshotStale();
    // A stale entity is received again.
    virtual void OnSnapshotResumed() {}
    virtual int ObjectSize() const { return static_cast<int>(sizeof(hxEntity)); }
    // On a server the clip world follows the instance.
    virtual void SetInstance(int newInstance);
    virtual int CurrentInstance() const { return instance; }
    virtual int OwningClipWorld() const { return clipWorld; }
    // Moves the installed physics' clip models into that clip world.
    virtual void AssignClipWorld(int id);
    virtual int SoundFlags() const { return refSound.parms.soundShaderFlags; }
    virtual void AssignSoundFlags(int flags) { refSound.parms.soundShaderFlags = flags; }
    virtual void NoteGuidedThreat(hxEntity*) {}
    // May the entity be dormant now.
    virtual bool DormancyAllowed() const;

    // What instant-hit shots ask of what they strike.
    virtual bool IsActor() const { return false; }
    virtual bool IsMover() const { return false; }

    // The class registry's listing, then the entity's own values (EntityDebug.cpp).
    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;

    // ---- Flags --------------------------------------------------------------------------------
    bool HasFlag(hxEntityFlag flag) const {
        return (entityFlags[EntityFlagByte(flag)] & EntityFlagMask(flag)) != 0;
    }
    void SetFlag(hxEntityFlag flag, bool on) {
        uint8_t& byte = entityFlags[EntityFlagByte(flag)];
        byte = static_cast<uint8_t>(on ? byte | EntityFlagMask(flag) : byte & ~EntityFlagMask(flag));
    }

    // ---- Names --------------------------------------------------------------------------------
    // Takes, changes or drops (empty text) the name, keeping the name hash and the script global
    // of that name in step; "NULL" and "null_entity" are the script's own and end the map.
    void SetName(const char* newName);
    const char* NameText() const { return name.Text(); }
    // Its entity definition, "*unknown*" when none.
    const char* DefNameOf() const;

    // ---- Thinking (EntityThink.cpp) -----------------------------------------------------------
    // Sets the flags and enters the active list; TH_PHYSICS goes to the bind-team master first.
    void EnableThinking(uint32_t flags);
    // Clears the flags; the entity leaves the active list at the end of the frame. A team master
    // keeps TH_PHYSICS while a member needs it.
    void DisableThinking(uint32_t flags);
    bool IsActive() const { return activeNode.InList(); }
    // The bind team's physics for this frame; true when it ran to the end without a blocked
    // member. Only the team master runs it.
    bool RunPhysicsStep();
    // True while dormant; subclasses call it from their think and skip their work then.
    bool UpdateDormancy();
    // The physics part of a bind: the master installed in the physics object, the team joined,
    // and the team master's physics running.
    void CompleteBind();

    // ---- Binding and the bind team ------------------------------------------------------------
    void AttachTo(hxEntity* master, bool orientated);
    // A joint the master's model lacks makes it a plain bind.
    void BindToJoint(hxEntity* master, const char* jointName, bool orientated);
    void AttachToJointHandle(hxEntity* master, int joint, bool orientated);
    void BindToBody(hxEntity* master, int body, bool orientated);
    void Detach();
    // The bind its "bind", "bindOrientated", "bindToJoint" and "bindToBody" keys ask for.
    void BindFromSpawnArgs();
    // Walking up from its bind master: whether the other entity is met.
    bool IsBoundTo(const hxEntity* other) const;
    // The entity bindMaster resolves to, or null.
    hxEntity* AttachMaster() const { return bindMaster.GetEntity(); }
    bool IsAttached() const { return AttachMaster() != nullptr; }
    void JoinTeam(hxEntity* teamMember);
    void QuitTeam();
    // Unbinds and removes every member bound to this entity directly.
    void RemoveBinds();
    hxEntity* TeamMaster() const { return teamMaster; }
    hxEntity* NextTeamMember() const { return teamChain; }
    int BindJointOf() const { return bindJoint; }
    int BindBodyOf() const { return bindBody; }
    // Unbinds every entity of its target list that still exists.
    void UnbindTargets();

    // The bind state snapshots carry: 24 bits, least significant first. Bits 0-11 the master's
    // entity number (NO_ENTITY_NUM when unbound, all else 0), bit 12 orientated, bit 13 a joint
    // bind, bit 14 a body bind (only without bit 13), bits 15-23 the joint or body (low 9 bits).
    static constexpr int BIND_STATE_BITS = 24;
    static constexpr int32_t BIND_STATE_ORIENTATED = 1 << 12;
    static constexpr int32_t BIND_STATE_JOINT = 1 << 13;
    static constexpr int32_t BIND_STATE_BODY = 1 << 14;
    static constexpr int BIND_STATE_INDEX_SHIFT = 15;
    static constexpr int32_t BIND_STATE_INDEX_MASK = (1 << 9) - 1;
    // The 24-bit value of the current bind.
    int32_t PackedBindState() const;
    // Binds as a received value says; a master number naming an empty slot, this entity or an
    // entity bound to it unbinds instead.
    void ApplyBindState(int32_t state);
    void PackBindState(hxDeltaBitMsg& msg) const;
    void UnpackBindState(hxDeltaBitMsg& msg);

    // ---- Physics (EntityPhysics.cpp) ----------------------------------------------------------
    // The default physics and its clip model from the spawn arguments.
    // The clip model the keys describe ("clipmodel", "noclipmodel", "mins"/"maxs" or "size" with
    // "cylinder", "cone", "dodecahedron", else "model"); none for no keys or a map error, whose
    // message names the subject ("entity 'x'").
    static std::unique_ptr<hxClipModel> DefaultClipModelFromKeys(const hxDict& spawnArgs, const char* subject);
    void ClipModelFromSpawnArgs(const hxVec3& origin, const hxMat3& axis);
    // Null reinstalls the embedded static physics.
    void InstallPhysics(hxPhysics* newPhysics);
    // Stores the pointer and does nothing else.
    void StorePhysicsPointer(hxPhysics* newPhysics) { physics = newPhysics; }
    // Touches every trigger its clip model overlaps; true when at least one was touched.
    bool FireTouchedTriggers(const hxClassType* filter = nullptr);
    // True when the model is one of this entity's own: its physics' models, or a trigger box
    // the entity links beside its physics (a door's or platform's touch box, an item's pickup box).
    virtual bool OwnsTriggerModel(const hxClipModel* model) const;
    bool GroundPointWithin(float distance, hxVec3& point) const;
    // The distance to the point across gravity (the horizontal distance).
    float DistanceAcrossGravity(const hxVec3& point) const;
    // The world bounds of its physics (the point at the origin before it has physics).
    hxBounds PhysicsWorldBounds() const;

    // ---- Placement (EntityPlace.cpp) ----------------------------------------------------------
    void PlaceAt(const hxVec3& origin);
    // Actor physics keeps the axis as the actor's view axis.
    void OrientTo(const hxMat3& axis);
    void OrientToAngles(const hxAngles& angles);
    // Unchanged when unbound.
    hxVec3 WorldToMasterLocal(const hxVec3& point) const;
    hxVec3 MasterPointToWorld(const hxVec3& point) const;
    hxVec3 WorldVectorToMasterLocal(const hxVec3& vector) const;
    hxVec3 MasterLocalVectorToWorld(const hxVec3& vector) const;
    void WorldVelocities(hxVec3& linear, hxVec3& angular) const;

    // ---- Visuals (EntityVisuals.cpp) and sound (EntitySound.cpp) -------------------------------
    // The refresh after every placement or visual change: render transform, model callback, PVS
    // areas to recompute, TH_UPDATEVISUALS, sound emitter.
    void RefreshVisualsAndSound();
    // The same refresh without the sound emitter.
    void RefreshModel();
    void HideSurfaceNamed(const char* surfaceName);
    void ShowSurfaceNamed(const char* surfaceName);
    void AssignSkin(const hxDeclSkin* skin);
    const hxDeclSkin* SkinOf() const { return renderEntity.customSkin; }
    // An index outside 0-11 (negative included) warns and changes nothing.
    void AssignShaderParm(int index, float value);
    bool IsConcealed() const { return HasFlag(EF_HIDDEN); }
    // The refresh after a physics step moved it; a bound actor's view turns with its master's
    // yaw change (taken back when undo is set).
    void SyncFromPhysics(bool undo);
    // The render world's callback for animated models: the animator builds the frame for the
    // game time; true when the joints changed.
    static bool ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);
    // The length in ms goes to length when given. True also when nothing was to be played (a
    // frame predicted again); false without a shader or where the entity is not heard.
    bool StartSoundShaderOnChannel(const hxSoundShader* shader, int channel, int flags, bool broadcast,
                                   int* length);
    // The shader the spawn key names; false for a missing or empty key.
    bool StartSoundByKey(const char* key, int channel, int flags, bool broadcast, int* length);
    void HaltSoundChannel(int channel, bool broadcast);
    void RefreshSoundEmitter();
    int FreeSoundEmitter(bool immediate);
    int SoundEmitterHandle() const { return refSound.emitterHandle; }
    int SoundListenerId() const { return refSound.listenerId; }
    // A linear scale for its next sounds.
    void AssignSoundVolume(float volume) { refSound.parms.volume = volume; }
    // Tells its GUIs that their state changed.
    void NotifyGuisChanged();
    // Runs the command text of the GUI entity's GUI for this entity, its user (EntityGuis.cpp);
    // true when the text closes the GUI.
    bool HandleGuiCommands(hxEntity* guiEntity, const char* commands);
    // The GUI takes the keys beginning with "gui_parm" (localised) and "gui_noninteractive" into
    // its state, and hears of the change at the game time, without redraw.
    static void ApplyGuiKeys(hxUserInterface* gui, const hxDict& args);

    // ---- Targets (EntityTargets.cpp) ----------------------------------------------------------
    // Appends the entity's handle and prunes the dead; the index it was appended at (before the
    // prune), -1 for null.
    int AppendTarget(hxEntity* entity);
    // Removes the first element resolving to the entity (null: the first dead one), then prunes.
    void RemoveTarget(hxEntity* entity);
    // With destroy, every live target is posted its removal, the last first.
    void ClearTargetList(bool destroy);
    // The entity at the index; null outside the list or for a dead element.
    hxEntity* TargetAt(int index) const;
    // A target chosen by the game's generator after a prune, never the one of that name while
    // there are two or more; null when none is left.
    hxEntity* RandomTarget(const char* ignoreName);

    // ---- Signals (EntitySignals.cpp) ----------------------------------------------------------
    // Replaces the thread's function on that signal or adds an entry; a 17th entry is the
    // thread's error.
    void SetSignal(int signalNum, hxThread* thread, hxScriptFunction* function);
    void ClearSignalThread(int signalNum, const hxThread* thread);
    // Empties one signal's list without running anything.
    void DropSignalThreads(int signalNum);
    bool HasSignalThreads(int signalNum) const { return NumSignalEntries(signalNum) > 0; }
    int NumSignalEntries(int signalNum) const;
    // Fires the signal: empties its list, then runs each listed function on its thread with this
    // entity as self. The entity's own raises pass their constants; a number outside the table
    // does nothing.
    void RaiseSignal(int signalNum);
    // The same after the range check that ends the map.
    void FireSignal(int signalNum);

    // ---- PVS areas and the camera view (EntityPvs.cpp) ----------------------------------------
    // The render-world areas it counts in (at most MAX_PVS_AREAS), recomputed on use after a move
    // or a model change.
    int PvsAreaCount();
    const int* PvsAreaList();
    void InvalidatePvsAreas() { numPVSAreas = -1; }
    // From the render bounds at the render transform; a cube around the render origin instead
    // when those touch more areas than it keeps.
    void RefreshPvsAreas();
    void PvsAreasAtPoint(const hxVec3& point);
    // Whether it, or any member of its bind team, has an area in the current PVS.
    bool TeamInCurrentPvs(hxPVSHandle handle);

    // ---- Script interface (EntityEvents.cpp) ------------------------------------------------
    // The curve its first "curve_" key describes: a count, then "(" and that many "( x y z )"
    // points, then ")". Null without such a key, when the text cannot hold the count or when the
    // lexer finds an error; the caller owns the curve.
    hxCurve_Spline<hxVec3>* CurveFromSpawnArgs() const { return CurveFromSpawnArgs(spawnArgs); }
    static hxCurve_Spline<hxVec3>* CurveFromSpawnArgs(const hxDict& args);
    // Stop the client effects bound to it: those of the key's effect, or all of them.
    void StopEffectByKey(const char* key, bool immediate);
    void StopAllClientEffects(bool immediate);

    // ---- Network events and state (EntityNetwork.cpp) -----------------------------------------
    // Message 18 to the clients in the entity's instance (and relays in instance 0) but the
    // excluded one (-1 none); only a server sends. saveEvent must be false.
    void ServerSendEvent(int eventId, const hxBitMsg* payload, bool saveEvent, int excluded) const;
    // Message 18 to every client but the excluded one, whatever their instance; a server's new
    // frames only.
    void ServerSendEventUnfiltered(int eventId, const hxBitMsg* payload, bool saveEvent, int excluded) const;
    // Message 18 to the server; a client's new frames only.
    void ClientSendEvent(int eventId, const hxBitMsg* payload) const;
    // The whole message: number, handle, event, time, payload length and bytes (0 without one).
    static void WriteEventMessage(hxBitMsg& msg, int32_t spawnId, int eventId, int time, const hxBitMsg* payload);
    // The first GUI's "networkState" in 8 bits; on reading, a new value is set and announced.
    void PackGuiNetworkState(hxDeltaBitMsg& msg) const;
    void UnpackGuiNetworkState(hxDeltaBitMsg& msg);
    // Shader parms 0-3 as one colour word; reading does not refresh the render entity.
    void PackColorState(hxDeltaBitMsg& msg) const;
    void UnpackColorState(hxDeltaBitMsg& msg);
    // A declaration in a payload: its 32-bit index within its type. An implicit declaration
    // (whose index differs between machines) is a game error both ways; reading also fails on
    // a missing one and on a payload too short for the index. Null after an error.
    static bool WriteDecl(hxBitMsg& msg, int type, const hxDecl* decl);
    static const hxDecl* ReadDecl(hxBitMsg& msg, int type);

    // ---- Effects (EntityEffects.cpp) ----------------------------------------------------------
    // An effect bound to this entity at a world place, kept in its render frame; with broadcast a
    // server tells clients (event 2). Null where nothing is shown or nothing played.
    wzClientEffect* PlayEffectAt(const wzDeclEffect* effect, const hxVec3& origin, const hxMat3& axis, bool loop,
                                 const hxVec3& endOrigin, bool broadcast, bool predicted, int category,
                                 const hxVec4& tint);
    // The same on a joint (event 3); the offsets stay on this machine.
    wzClientEffect* PlayEffectOnJoint(const wzDeclEffect* effect, int joint, const hxVec3& originOffset,
                                      const hxMat3& axisOffset, bool loop, const hxVec3& endOrigin, bool broadcast,
                                      bool predicted, int category, const hxVec4& tint);
    // The local half of both, and of the client's events: the effect made, placed in the entity's
    // frame (or the joint's), bound and played from the start time.
    wzClientEffect* PresentBoundEffect(const wzDeclEffect* effect, const hxVec3& localOrigin, const hxMat3& localAxis,
                                       int joint, bool loop, const hxVec3& endOrigin, int startTime, int category,
                                       const hxVec4& tint);
    void StopEffectByDecl(const wzDeclEffect* effect, bool immediate);
    // Unbinds and deletes every client entity bound to it.
    void DeleteClientEntities();
    // The two texture planes of a decal of that size centred on the point, turned by the angle
    // about the direction, in the model's space; false for size 0.
    bool WoundDecalPlanes(const hxVec3& point, const hxVec3& direction, float size, float angle,
                          hxPlane planes[2]) const;

    // The script object's data, freed.
    void FreeScriptObject() { scriptObject.Free(); }

    // ---- Animation (AnimatedEntity.cpp) -------------------------------------------------------
    // Builds the animator's frame at the game time; false without an animator or while a
    // cinematic is skipped.
    bool BuildAnimatorFrame();
    // The skin of the animator's model definition (null without one), then the refresh.
    void RestoreDefaultSkin();

    // ---- Members -------------------------------------------------------------------------------
    // First, beside the virtual table pointer, what the frame's walk and a think read first: the
    // active link, the think flags, the physics and the team. Entity lines are cold by the time
    // the walk reaches them, and this keeps those reads in the object's first line or two.
    hxLinkNode<hxEntity> activeNode;    // in its active list while it thinks
    uint32_t thinkFlags = 0;
    int entityNumber = NO_ENTITY_NUM;
    hxPhysics* physics = nullptr;   // not owned; the embedded static physics when no other
    hxEntity* teamMaster = nullptr;
    hxEntity* teamChain = nullptr;
    // The rest in the design's order.
    int entityDefNumber = -1;           // the entity definition it was spawned from
    hxLinkNode<hxEntity> spawnNode;     // in the game-local object's spawned-entity list
    // Client: its place in the game's list of entities in the last snapshot read, that
    // snapshot's sequence and the bits the entity used there (0 when unchanged).
    hxLinkNode<hxEntity> snapshotNode;
    int snapshotSequence = -1;
    int snapshotBits = 0;
    hxStr name;
    hxDict spawnArgs;
    // The script-side half: the type its "scriptobject" key names, with its fields.
    hxScriptObject scriptObject;
    int dormantStart = 0;     // game time it began to be allowed dormancy; 0 not counting
    bool cinematic = false;   // keeps thinking while a cinematic runs
    std::unique_ptr<hxRenderViewParms> renderView;
    // The entity whose view its GUIs show. A handle, resolved at each use: a removed target
    // simply stops resolving.
    hxEntityHandle cameraTarget;
    hxList<hxEntityHandle> targets;
    int health = 0;
    int pendingPhysicsTime = 0;   // added to the next physics step once
    hxLinkNode<wzClientEntity> clientEntities;   // client entities bound to it
    int debugThinkUntil = 0;
    hxVec4 debugThinkColor{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t entityFlags[ENTITY_FLAG_BYTES] = {0, 0, 0};
    hxRenderEntityParms renderEntity;
    int modelDefHandle = -1;
    hxRefSoundParms refSound;
    hxEntityHandle forwardDamageEnt;
    hxEntityHandle bindMaster;
    int bindJoint = -1;
    hxPhysics_Static defaultPhysicsObj;
    int bindBody = -1;
    int numPVSAreas = -1;   // -1: to be recomputed
    int pvsAreas[MAX_PVS_AREAS] = {0, 0, 0, 0};
    // Made on the first registration.
    std::unique_ptr<hxSignalList> signals;
    int guiNetworkState = -1;
    int instance = 0;
    int clipWorld = 0;

private:
    // The checks and the unbind every bind starts with; true when a bind is to follow.
    bool BeginBind(hxEntity* master);
    // The bind procedure after its checks: the fields set and the bind completed.
    void FinishBind(hxEntity* master, int joint, int body, bool orientated);

    void Event_FindTargets();
    void Event_SpawnBind() { BindFromSpawnArgs(); }
    void Event_UpdateCameraTarget();
    void Event_Hide() { Conceal(); }
    void Event_Show() { Reveal(); }
    void Event_SetContents(int contents);
    void Event_SetLinearVelocity(const hxVec3* velocity);
    void Event_GetLinearVelocity();
    void Event_SetAngularVelocity(const hxVec3* velocity);
    void Event_GetAngularVelocity();
    void Event_GetMins();
    void Event_GetMaxs();
    void Event_GetSize();
    void Event_SetSize(const hxVec3* mins, const hxVec3* maxs);
    void Event_ApplyImpulse(hxEntity* other, const hxVec3* point, const hxVec3* impulse);
    void Event_Touches(hxEntity* other);
    void Event_GetLastBlocker();
    void Event_SetOrigin(const hxVec3* origin);
    void Event_SetWorldOrigin(const hxVec3* origin);
    void Event_GetOrigin();
    void Event_GetWorldOrigin();
    void Event_SetAngles(const hxVec3* angles);
    void Event_GetAngles();
    void Event_RestorePosition();

    // The script events of EntityEvents.cpp.
    void Event_GetName();
    void Event_SetName(const char* newName) { SetName(newName); }
    void Event_ActivateTargets(hxEntity* activator) { FireTargets(activator); }
    void Event_NumTargets();
    void Event_GetTarget(float index);
    void Event_RandomTarget(const char* ignore);
    void Event_BindToJoint(hxEntity* master, const char* jointName, float orientated);
    void Event_RemoveBinds() { RemoveBinds(); }
    void Event_Bind(hxEntity* master) { AttachTo(master, true); }
    void Event_BindPosition(hxEntity* master) { AttachTo(master, false); }
    void Event_Unbind() { Detach(); }
    void Event_SetOwner(hxEntity* owner);
    void Event_SetModel(const char* modelName) { AssignModel(modelName); }
    void Event_SetSkin(const char* skinName);
    void Event_GetShaderParm(int index);
    void Event_SetShaderParm(int index, float value) { AssignShaderParm(index, value); }
    void Event_SetShaderParms(float parm0, float parm1, float parm2, float parm3);
    void Event_SetColor(float red, float green, float blue) { AssignColorRGB(red, green, blue); }
    void Event_GetColor();
    void Event_IsHidden();
    void Event_CacheSoundShader(const char* shaderName);
    void Event_StartSoundShader(const char* shaderName, int channel);
    void Event_StartSound(const char* key, int channel, int netSync);
    void Event_StopSound(int channel, int netSync) { HaltSoundChannel(channel, netSync != 0); }
    void Event_FadeSound(int channel, float to, float over);
    void Event_SetGuiParm(const char* key, const char* value);
    void Event_SetGuiFloat(const char* key, float value);
    void Event_GetNextKey(const char* prefix, const char* lastKey);
    void Event_SetKey(const char* key, const char* value);
    void Event_GetKey(const char* key);
    void Event_GetIntKey(const char* key);
    void Event_GetFloatKey(const char* key);
    void Event_GetVectorKey(const char* key);
    void Event_GetEntityKey(const char* key);
    void Event_DistanceTo(hxEntity* other);
    void Event_DistanceToPoint(const hxVec3* point);
    void Event_StartFx(const char*) {}
    void Event_WaitFrame();
    void Event_Wait(float seconds);
    void Event_HasFunction(const char* functionName);
    void Event_CallFunction(const char* functionName);
    void Event_SetNeverDormant(int enable);
    void Event_ClearSkin() { RestoreDefaultSkin(); }
    void Event_PlayEffect(const char* key, const char* jointName, int loop);
    void Event_StopEffect(const char* key) { StopEffectByKey(key, false); }
    void Event_StopAllEffects() { StopAllClientEffects(false); }
    void Event_GetHealth();
    void Event_SetHealth(float value);
    void Event_HideSurface(const char* surfaceName) { HideSurfaceNamed(surfaceName); }
    void Event_ShowSurface(const char* surfaceName) { ShowSurfaceNamed(surfaceName); }
    void Event_GuiEvent(const char* eventName);
    void Event_PlaybackCallback(int type, int a, int b);
    void Event_GetBindMaster();
    void Event_RemoveNullTargets() { PruneDeadTargets(); }
    void Event_IsA(const char* defName);
    void Event_IsSameTypeAs(hxEntity* other);
    void Event_MatchPrefix(const char* prefix, const char* lastKey) { Event_GetNextKey(prefix, lastKey); }
    void Event_ClearTargetList(float destroy) { ClearTargetList(destroy != 0.0f); }
    void Event_AppendTarget(hxEntity* target);
    void Event_RemoveTarget(hxEntity* target) { RemoveTarget(target); }
};

