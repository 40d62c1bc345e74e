// hxEntity: the least game entity, with what the game-local object reads and writes of it: its
// number, name and spawn arguments, its place in the spawned list, its instance and clip world,
// the flag byte, and network pack and unpack that write nothing. hxWorldspawn is the world
// entity and wzClientPhysics the entity that lets client-side entities take part in clipping.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/LinkList.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/ScriptObject.h"

#include <cstdint>
#include <memory>

class hxBitMsg;
class hxBounds;
class hxMat3;
class hxVec3;
class hxVec4;
class wzClientEffect;
class wzDeclEffect;
struct hxTrace;
class hxClipModel;
class hxDeltaBitMsg;
struct hxPVSHandle;
class hxScriptFunction;
class hxThread;

constexpr int MAX_CLIENTS = 32;
constexpr int GENTITYNUM_BITS = 12;
constexpr int MAX_GENTITIES = 1 << GENTITYNUM_BITS;
constexpr int NO_ENTITY_NUM = MAX_GENTITIES - 1;       // 4095
constexpr int WORLD_ENTITY_NUM = MAX_GENTITIES - 2;    // 4094
constexpr int RESERVED_ENTITY_NUM = MAX_GENTITIES - 3; // 4093, the client-physics entity
constexpr int MAX_NORMAL_ENTITY_NUM = MAX_GENTITIES - 4;   // highest automatic number
constexpr int MAX_SPAWN_ID = 0xFFFFF;                  // spawn identifiers use 20 bits

// Bit 0 of an entity's flag byte: it stays when the map is cleared for an instance change.
constexpr uint8_t ENTITY_FLAG_KEEP_ON_CLEAR = 0x01;

// Script signals: each of 0-10 holds (thread, function) pairs that scripts register with
// "onSignal"; the trigger signal runs them when the entity is triggered.
constexpr int MAX_SIGNAL = 11;
constexpr int SIG_TRIGGER = 2;
constexpr int MAX_SIGNAL_THREADS = 16;

struct hxSignal {
    int threadNum;
    hxScriptFunction* function;
};

struct hxSignalList {
    hxList<hxSignal> signal[MAX_SIGNAL];
};

// Entity events that other classes answer too.
extern const hxEventDef EV_Activate;
extern const hxEventDef EV_SetShaderParm;
extern const hxEventDef EV_CacheSoundShader;

class hxEntity : public hxClass {
    HX_CLASS_PROTOTYPE(hxEntity)

public:
    hxEntity();
    // Leaves the name hash and the registry.
    ~hxEntity() override;

    // Registers the entity with the spawn arguments the game-local object holds, then takes its
    // name from them.
    void Spawn();

    // Takes, changes or drops (empty text) the name, keeping the name hash in step.
    void SetName(const char* newName);
    const char* NameText() const { return name.Text(); }
    // Its entity definition, "*unknown*" when none.
    const char* DefNameOf() const;

    int CurrentInstance() const { return instance; }
    // In multiplayer the clip world follows the instance.
    void SetInstance(int newInstance);
    virtual int OwningClipWorld() const { return clipWorld; }
    virtual void AssignClipWorld(int id) { clipWorld = id; }

    // The entity it is bound to, or null.
    hxEntity* AttachMaster() const { return bindMaster; }
    void BindTo(hxEntity* master) { bindMaster = master; }

    // The entity's think for one frame; the base has nothing to do.
    virtual void FrameUpdate() {}
    // Think flags: the entity is on the game's active list while any is set.
    void EnableThinking(int flagsToSet);
    void DisableThinking(int flagsToClear);

    // Nothing to send: entities that carry network state override these. Packing writes every
    // network field through the delta writer against the entity's acknowledged base.
    virtual void PackSnapshot(hxDeltaBitMsg& msg) const;
    virtual void UnpackSnapshot(hxDeltaBitMsg& msg);
    // A client stops receiving the entity; true asks for its deletion, false keeps it stale.
    virtual bool OnSnapshotStale() { return false; }
    // A stale entity is received again.
    virtual void OnSnapshotResumed() {}

    // The client side of an entity event; false when the entity does not handle it.
    virtual bool HandleClientEvent(int event, int time, const hxBitMsg& msg);
    // The server side of an event a client sent; false when the entity does not handle it.
    virtual bool HandleServerEvent(int, int, const hxBitMsg&) { return false; }
    // Frees its render model; entities have none yet.
    virtual void DropModelDef() {}

    // What instant-hit shots ask of what they strike. The least entities take no damage and
    // ignore pushes; actors and movers say so.
    virtual bool IsActor() const { return false; }
    virtual bool IsMover() const { return false; }
    virtual void ApplyImpulseAt(hxEntity*, int, const hxVec3&, const hxVec3&) {}
    virtual void ApplyDamagePush(hxEntity*, int, const hxVec3&, const hxVec3&, const hxDict&) {}
    virtual void ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char*, float, int) {}
    virtual void ShowDamageEffect(const hxTrace&, const hxVec3&, const char*, hxEntity*) {}
    // The entity that takes this one's damage (a part forwards to its whole); itself when none.
    virtual hxEntity* DamageForwardTarget() { return this; }
    // Whether damage from the point can get to it; the least entities stand in the open.
    virtual bool ReachableForDamage(const hxVec3&, const hxEntity*) const { return true; }
    // Whether a shot of the one may hurt the other; the least match has no friendly fire rule.
    static bool DamageAllowedBetween(const hxEntity*, const hxEntity*) { return true; }
    // An effect bound to this entity.
    wzClientEffect* PlayEffectAt(const wzDeclEffect* effect, const hxVec3& origin, const hxMat3& axis, bool loop,
                                 const hxVec3& endOrigin, int category, const hxVec4& tint);

    // Whether any entity of its bind team has an area in the current PVS. Entities carry no
    // areas yet, so this is whether the PVS handle is valid.
    bool TeamInPVS(hxPVSHandle handle) const;
    // The world bounds of its physics: its clip model's box, else the point at the origin.
    hxBounds PhysicsWorldBounds() const;

    // Signals (EntitySignals.cpp). SetSignal replaces the thread's function on that signal or adds
    // an entry; a full list is the thread's error. ClearSignal empties the list, then runs each
    // listed function on its thread with this entity as self (on a new thread when the listed
    // one is the thread raising the signal).
    void SetSignal(int signalNum, hxThread* thread, hxScriptFunction* function);
    void ClearSignal(int signalNum);
    void ClearSignalThread(int signalNum, const hxThread* thread);
    void ClearSignalAllThreads(const hxThread* thread, int signalNum);
    int NumSignalEntries(int signalNum) const;
    // Tells its GUIs that their state changed; entities carry no GUIs yet.
    void NotifyGuisChanged() {}

    // The script object's teardown and release; there are no script objects yet.
    void TearDownScriptObject() {}
    void FreeScriptObject() {}

    int entityNumber = NO_ENTITY_NUM;
    hxStr name;
    // The script-side half: the type its "scriptobject" key names, with its fields.
    hxScriptObject scriptObject;
    hxDict spawnArgs;
    hxLinkNode<hxEntity> spawnNode;   // in the game-local object's spawned-entity list
    hxLinkNode<hxEntity> activeNode;  // in its active list while it thinks
    int thinkFlags = 0;
    bool takesPartInCinematics = false;
    int instance = 0;
    int clipWorld = 0;
    uint8_t flags = 0;
    bool networkSync = false;          // sent in snapshots
    int entityDefNumber = -1;          // the entity definition it was spawned from
    bool takesDamage = false;
    hxClipModel* clipModel = nullptr;  // owned by the entity; its box in the clip world
    // Client: the last snapshot that carried it, the bits it used there (0 when unchanged), its
    // place in the game's list of entities in that snapshot, and whether the server stopped
    // sending it.
    int snapshotSequence = -1;
    int snapshotBits = 0;
    hxLinkNode<hxEntity> snapshotNode;
    bool snapshotStale = false;
    // Made on the first registration.
    std::unique_ptr<hxSignalList> signals;

private:
    hxEntity* bindMaster = nullptr;
};

class hxWorldspawn : public hxEntity {
    HX_CLASS_PROTOTYPE(hxWorldspawn)

public:
    ~hxWorldspawn() override;
    void Spawn();
};

class wzClientPhysics : public hxEntity {
    HX_CLASS_PROTOTYPE(wzClientPhysics)

public:
    void Spawn() {}
};

// A 32-bit entity reference: the spawn identifier of the slot above the entity number.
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

private:
    int32_t spawnId = 0;
};
