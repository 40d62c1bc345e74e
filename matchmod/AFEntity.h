// The entities articulated figures move, in their least form (the figure itself, hxAF, is
// matchmod/af/AF.h): hxAFEntity_Base, an animated entity moved by a figure; hxAFEntity_Gibbable,
// one that can burst into gibs (the base of actors); hxAFAttachment, a part such as a head that
// belongs to the entity of a figure.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/af/AF.h"
#include "matchmod/physics/Physics_AF.h"

#include <vector>

class hxClipModel;

// An animated entity that carries a figure and a combat clip model shaped from its render model:
// it loads the figure at its spawn transform, routes impacts, impulses and forces to the figure
// while the figure is its physics, plays bounce sounds and saves the figure.
class hxAFEntity_Base : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(hxAFEntity_Base)

public:
    hxAFEntity_Base() { af.SetAnimator(&animator); }
    ~hxAFEntity_Base() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void DropModelDef() override;
    bool DriveJointControllers() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) override;
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) override;
    void OpenEditorTool() override;

    // ---- Appended virtual operations, in slot order
    // Loads the figure the key names ("articulatedFigure" for none or "") at the spawn transform
    // and makes it the physics; false without the key.
    virtual bool LoadAF(const char* keyName);
    virtual void LinkCombatModel();
    virtual void UnlinkCombatModel();

    hxAnimator* GetAnimator() { return &animator; }
    hxAF* GetAF() { return &af; }
    hxPhysics_AF* GetAFPhysics() { return af.GetPhysics(); }
    bool IsActiveAF() const { return af.IsActive(); }
    void SetActiveAF(bool on) { af.SetActive(on); }
    int ResolveBodyId(int bodyId) const { return af.ResolveBodyId(bodyId); }
    // Every bind starts by adding them and every unbind by removing them.
    void AddBindConstraints() { af.AddBindConstraints(); }
    void DropBindConstraints() { af.DropBindConstraints(); }

    // Made from the render model, or re-shaped from it; not linked.
    void SetCombatModel();
    hxClipModel* CombatModel() const { return combatModel; }
    // Off keeps the contents aside; on gives them back. Needs a combat model.
    void EnableCombatModel(bool enable);
    // The figure's pose, its "bindConstraint " keys and the bind keys, for the map file.
    void WriteStateToDict(hxDict& out) const;
    void ReadStateFromDict(const hxDict& in) { af.ReadPoseFromDict(in); }
    // The bind-team master's rule when that is another figure entity, else this one's.
    bool TeamNoPlayerImpactFX() const;
    bool NoPlayerImpactFX() const { return noPlayerImpactFX; }
    // Spawns the figures of the keys "def_drop<kind>AF" posed as ent's animation, then gives ent
    // its "skin_drop<kind>" skin.
    static void DropAFs(hxEntity* ent, const char* kind, std::vector<hxEntity*>* out);

    void Event_SetConstraintPosition(const char* name, const hxVec3* position);
    // The least gib keeps the damage definition it was given; nothing breaks apart yet.
    void Event_Gib(const char* damageDefName) {
        gibbed = true;
        gibDamageDef = damageDefName != nullptr ? damageDefName : "";
    }
    bool gibbed = false;
    hxStr gibDamageDef;

protected:
    hxAF af;
    hxClipModel* combatModel = nullptr;   // owned
    int combatModelContents = 0;
    hxVec3 spawnOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 spawnAxis = hxMat3::IDENTITY;
    int nextSoundTime = 0;
    bool noPlayerImpactFX = false;

private:
    // The master's rule when bound to another figure entity.
    const hxAFEntity_Base* FigureMaster() const;
};

// A figure's entity that can burst into gibs. The least form adds only its type record: the gib
// flag and the damage definition that set it are the base's.
class hxAFEntity_Gibbable : public hxAFEntity_Base {
    HX_CLASS_PROTOTYPE(hxAFEntity_Gibbable)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
};

extern const hxEventDef EV_Gib;
extern const hxEventDef EV_SetConstraintPosition;

// A part of a figure's entity that is an entity of its own (a head): damage to it goes to the
// body it belongs to.
class hxAFAttachment : public hxEntity {
    HX_CLASS_PROTOTYPE(hxAFAttachment)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    void SetOwnerBody(hxEntity* bodyEntity) { body.Set(bodyEntity); }
    // The body entity it belongs to, or null once that is gone.
    hxEntity* OwnerBody() const { return body.GetEntity(); }

private:
    hxEntityHandle body;
};
