// wzClientMoveable: debris that exists on this machine only (gibs, shell casings, broken parts):
// a model on its own rigid body that plays a bounce sound, drags an optional trail effect, grows
// from a start scale to full size and is removed after the fade its creator schedules. Also the
// spawner that turns an entity's "def_" keys into such debris.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Interpolate.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "renderer/RenderDefs.h"

class hxSoundShader;

// "<fadeOut>" (milliseconds)
extern const hxEventDef EV_FadeOut;
extern const hxEventDef EV_ClearDepthHack;

class wzClientMoveable : public wzClientEntity {
    HX_CLASS_PROTOTYPE(wzClientMoveable)

public:
    wzClientMoveable();
    // Frees the render entity, lets the trail finish on its own, then the rigid body goes.
    ~wzClientMoveable() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    hxPhysics* PhysicsOf() const override { return const_cast<hxPhysics_RigidBody*>(&rigidBody); }
    // The bounce sound; never stops the physics response.
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    void FreeRenderHandles() override;
    // Reads its keys after the base spawn; a subclass may replace it.
    virtual void Spawn();

    // The base placement, and the same value for every body.
    void PlaceOrigin(const hxVec3& origin);
    void PlaceAxis(const hxMat3& axis);
    // The entity both owns and is the entity of the clip model (shells skip their shooter).
    void AssignClipOwner(hxEntity* entity);

    void Event_FadeOut(int duration);
    // Starts the fade of the model's material: shader parameter 7 holds the reference time.
    void MarkFading(float referenceSeconds);
    void Event_ClearDepthHack();

    // Spawns debris for each of the entity's "def_" keys followed by the prefix, at the joint a
    // "_joint" key names on an animated entity, else at its physics origin.
    static void SpawnClientMoveables(hxEntity* entity, const char* prefix, hxList<wzClientMoveable*>* list);

    hxRenderEntityParms renderEntity;
    int modelDefHandle = -1;
    hxEntityHandle trailEffect;
    float trailAttenuateSpeed = 200.0f;
    hxPhysics_RigidBody rigidBody;
    int nextBounceTime = 0;
    const hxSoundShader* bounceSound = nullptr;
    bool bounceSoundOnce = false;
    bool bounceSoundPlayed = false;
    hxInterpolate<float> scaleInterpolation;
    bool fading = false;

private:
    void StopTrail();
};

// The polygon of the trace model of ejected brass whose clip model is "simpletri".
extern const hxVec3 simpleTriPoints[3];
