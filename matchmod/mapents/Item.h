// hxItem, a pick-up that a player takes by touching its trigger box (or by activating it), and
// its relatives: hxItemPowerup, the pick-up of a powerup kind, and hxMoveableItem, an item that
// moves as a body and breaks apart on "gib".
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "baselib/containers/List.h"
#include "matchmod/physics/Physics_Particle.h"
#include "matchmod/physics/Physics_RigidBody.h"

#include <memory>

class hxClipModel;
class hxMaterial;
class hxPlayer;
struct hxTrace;

// "respawn": a taken item shows again at its home origin.
extern const hxEventDef EV_Respawn;
extern const hxEventDef EV_RespawnFx;
extern const hxEventDef EV_DropToFloor;
extern const hxEventDef EV_SetGravity;
// "<resetspawn>": the dead-zone artefact jumps to another hidden spot.
extern const hxEventDef EV_Resetspawn;
extern const hxEventDef EV_Resetflag;
extern const hxEventDef EV_Linktrigger;
// The objective entities' own steps.
extern const hxEventDef EV_ItemGetplayerpos;
extern const hxEventDef EV_Hideobjective;
extern const hxEventDef EV_Camshot;

// The item events of the unreliable entity-event message; the pickup carries 8 bits of the
// player's entity number, the respawn effect nothing.
constexpr int ITEM_EVENT_PICKUP = 5;
constexpr int ITEM_EVENT_RESPAWN_FX = 6;
constexpr int ITEM_PICKUP_PLAYER_BITS = 8;

// The clip world's bits: players' movement touches the first; in a match every item collides
// with what carries the second.
constexpr int ITEM_TRIGGER_CONTENTS = 0x1000;
constexpr int ITEM_CONTENTS = 0x800000;

// An item that never respawns goes this long after its pickup (objective and carried items stay).
constexpr int ITEM_REMOVE_DELAY_MS = 5000;

class hxItem : public hxEntity {
    HX_CLASS_PROTOTYPE(hxItem)

public:
    hxItem();
    ~hxItem() override;
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void SubmitVisuals() override;
    void RequestVisualUpdate() override;
    void ReleaseVisuals() override;
    void Conceal() override;
    void Reveal() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    bool HandleImpact(const hxTrace& collision, const hxVec3& velocity) override;
    void PredictOnClient() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;
    bool OnSnapshotStale() override;
    void OnSnapshotResumed() override;
    bool OwnsTriggerModel(const hxClipModel* model) const override;

    // Moves the item's contents into the player; false when nothing was given.
    virtual bool GiveToPlayer(hxPlayer* player);
    // The whole pickup; false when nothing happened.
    virtual bool Pickup(hxPlayer* player);

    // The render callback of the highlight shell: its pulse in shader parameter 4.
    static bool ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);
    // Every spawn key beginning "inv_", without the prefix.
    void GetAttributes(hxDict& attributes) const;

    // The trigger box the keys ask for: "triggerbounds" (x, y, z) spans (-x/2, -y/2, 0) to
    // (x/2, y/2, z); otherwise the cube of half-size "triggersize" (16).
    static hxBounds TriggerBoundsFromKeys(const hxDict& args);
    // The respawn delay in seconds: "respawn_" + the game type, or "respawn" when that is -1.
    float RespawnDelay() const;
    // Points the render entity at the sprite icon (simple) or back at the model; the match's
    // simple-item switch calls it too.
    void ApplySimpleItemVisuals(bool simple);

    void Event_DropToFloor();
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_Trigger(hxEntity* activator);
    void Event_Respawn();
    void Event_RespawnFx();
    void Event_SetGravity();

    const hxClipModel* TriggerModel() const { return trigger.get(); }

    // ---- Members, in the design's order -------------------------------------------------------
    int32_t idleEffect = 0;   // spawn id of the looping "fx_idle" client effect, 0 none
    bool simpleItem = false;
    float simpleIconScale = 20.0f;
    bool taken = false;
    const hxDeclSkin* pickupSkin = nullptr;
    std::unique_ptr<hxClipModel> trigger;
    bool spin = false;
    bool syncPhysics = false;
    bool shellVisible = false;
    bool canPickUp = true;
    const hxDeclSkin* skin = nullptr;
    hxVec3 homeOrigin{0.0f, 0.0f, 0.0f};
    wzPhysics_Particle itemPhysics;
    int shellHandle = -1;
    const hxMaterial* shellMaterial = nullptr;
    bool shellInView = false;
    int shellCycleStart = 0;
    int shellCyclesAtExit = 0;
    int shellLastViewTime = -1;
    // -1 unset, 1 shown, 0 taken while showing the pickup skin.
    int visibleState = -1;
    int lastSnapshotBit = -1;
    int area = 0;

private:
    void SetTriggerContents(int contents);
    void StartIdleEffect();
    void SendItemEvent(int event, int playerNumber, int pvsArea) const;
};

// A pick-up that grants a powerup kind ("type") for "time" seconds (-1 endless) to a player of
// its "team" (any when none); a dropped one carries the time that was left and vanishes when it
// runs out; a "unique" one comes back only when nobody of its team holds the kind.
class hxItemPowerup : public hxItem {
    HX_CLASS_PROTOTYPE(hxItemPowerup)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;
    bool GiveToPlayer(hxPlayer* player) override;
    bool Pickup(hxPlayer* player) override;
    // Whole seconds ("2.5" reads as 2) as ms; -1 stays endless; held within the int range.
    static int32_t DurationMsec(double seconds);

    // The kinds of which a player holds at most one.
    static constexpr int EXCLUSIVE_KIND_FIRST = 7;
    static constexpr int EXCLUSIVE_KIND_LAST = 10;

    int32_t time = 0;
    int32_t kind = 0;
    int32_t deadline = 0;
    int32_t team = -1;
    bool unique = false;
};

// A pick-up that tumbles as a rigid body; also the spawner of the items entities drop.
class hxMoveableItem : public hxItem {
    HX_CLASS_PROTOTYPE(hxMoveableItem)

public:
    ~hxMoveableItem() override;
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    // An item of the definition, dropped: touchable after the activate delay (at once for 0),
    // removed after the remove delay (five minutes for 0). Null when nothing spawned.
    static hxEntity* DropItem(const char* defName, const hxVec3& origin, const hxMat3& axis, const hxVec3& velocity,
                              int activateDelayMs, int removeDelayMs);
    // Every "def_drop<kind>Item..." key of the entity dropped at its joint, offset and rotation;
    // the spawned items are appended to the list when one is given.
    static void SpawnDroppedItems(hxEntity* entity, const char* kind, hxList<hxEntity*>* list);

    // A gib takes the item away; the damage definition is not used.
    void Event_Gib(const char*) { PostEventAfterMs(&EV_Remove, 0); }

    static constexpr int DROPPED_LIFETIME_MS = 300000;
    // The clip world's bits of a moveable item's body and of what it collides with.
    static constexpr int MOVEABLE_ITEM_CONTENTS = 0x800;
    static constexpr int MOVEABLE_ITEM_CLIP_MASK = 0x21;

    hxPhysics_RigidBody rigidBody;
};

// The flags of the flag games.
#include "matchmod/mapents/ItemCTFFlag.h"
