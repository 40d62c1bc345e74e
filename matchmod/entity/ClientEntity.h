// wzClientEntity: the base of every object that exists on one machine only (effects, debris,
// models) and is never sent over the network, kept in the game's client-entity table; and
// wzClientPhysics, the one game entity (number 4093) through which their physics is stepped, as
// the physics code knows only game entities.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/LinkList.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Static.h"
#include "matchmod/script/Class.h"
#include "sound/SoundEmitter.h"

class hxRestoreGame;
class hxSaveGame;
class hxSoundShader;
struct hxTrace;

class wzClientEntity : public hxClass {
    HX_CLASS_PROTOTYPE(wzClientEntity)

public:
    wzClientEntity();
    // Unbinds, leaves the table, frees its sound emitter and physics and both lists.
    ~wzClientEntity() override;

    // Registers the entity (taking over the game's spawn dictionary) and builds its physics.
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- The virtual operations, in their slot order ----------------------------------------
    bool IsClientSideObject() const override { return true; }
    virtual void SubmitVisuals() {}
    // Follows the bind master, moves the sound emitter, then submits the visuals.
    virtual void FrameUpdate();
    virtual hxPhysics* PhysicsOf() const { return physics; }
    virtual bool HandleImpact(const hxTrace&, const hxVec3&) { return false; }
    virtual void DrawDebug();
    // Its size in bytes for the memory statistics; subclasses do not count their own part.
    virtual int ObjectSize() const { return static_cast<int>(sizeof(wzClientEntity)); }
    virtual void FreeRenderHandles() {}
    virtual void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info);
    virtual void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse);
    virtual void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force);
    virtual bool UpdateFromPhysics() { return false; }
    // World placement from the master; a master that is gone, or a joint frame that cannot be
    // had, leaves the last placement.
    virtual void FollowBindMaster();

    // ---- Placement and binding ----------------------------------------------------------------
    // Follows the master, or one joint of it when joint is not -1; master must not be null.
    void Bind(hxEntity* master, int joint, bool orientated);
    void Unbind();
    hxEntity* BindMasterEntity() const { return bindMaster.GetEntity(); }
    // Relative to the master while bound.
    void PlaceOrigin(const hxVec3& origin);
    void PlaceAxis(const hxMat3& axis);

    // ---- Physics --------------------------------------------------------------------------------
    // Steps the physics over the game frame through the shared client-physics entity.
    void RunPhysics();
    void InitDefaultPhysics(const hxVec3& origin, const hxMat3& axis);

    // ---- Sound ----------------------------------------------------------------------------------
    bool StartSound(const char* key, int channel, int flags, bool unused, int* length);
    bool StartSoundShader(const hxSoundShader* shader, int channel, int flags);
    void UpdateSoundEmitter();
    void AssignSoundVolume(float volume) { refSound.parms.volume = volume; }

    // ---- Members, in the design's order -------------------------------------------------------
    int entityNumber = -1;
    hxLinkNode<wzClientEntity> spawnNode;   // in the game's list of client entities
    hxLinkNode<wzClientEntity> bindNode;    // in its bind master's clientEntities
    hxDict spawnArgs;
    hxPhysics_Static defaultPhysicsObj;
    hxPhysics* physics = nullptr;
    hxVec3 worldOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 worldVelocity{0.0f, 0.0f, 0.0f};
    hxMat3 worldAxis = hxMat3::IDENTITY;
    hxEntityHandle bindMaster;
    hxVec3 bindOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 bindAxis = hxMat3::IDENTITY;
    int bindJoint = -1;
    bool bindOrientated = false;
    hxRefSoundParms refSound;

private:
    // The emitter of refSound in sound world 1 moved to the world origin; null without one.
    hxSoundEmitter* MoveSoundEmitter();
    // Steps 6-8 of a start: an emitter made when needed, moved, and the shader started.
    bool StartOnEmitter(const hxSoundShader* shader, int channel, int flags);
};

class wzClientPhysics : public hxEntity {
    HX_CLASS_PROTOTYPE(wzClientPhysics)

public:
    void Spawn() { savedOrientated = false; }

    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    bool OnSnapshotStale() override { return false; }
    void OnSnapshotResumed() override {}

    // Takes the client entity's bind for the step and gives its own back afterwards.
    virtual void BorrowBind(hxEntity* master, int joint, bool orientated);
    virtual void RestoreBind();
    // Places the physics object at the client entity's pose and back.
    virtual void AdoptPose(const hxVec3& origin, const hxMat3& axis);
    virtual void RestorePose();

    int clientEntityNumber = -1;
    hxEntity* borrowedMaster = nullptr;
    int borrowedJoint = -1;
    hxVec3 savedOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 savedAxis = hxMat3::IDENTITY;
    bool savedOrientated = false;
};
