// hxPlayer: the least player entity: team, spectating, health, friends and the time it entered,
// and a user-info application that corrects nothing. Its clip world is the one last assigned.
#pragma once

#include "matchmod/physics/Physics_Player.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/Inventory.h"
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
    // Hands this frame's command of its client to the physics before the step.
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
    hxAngles deltaViewAngles{0.0f, 0.0f, 0.0f};   // added to the command's angles for the view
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
    int bobCycle = 0;   // 0-255
    int stepUpTime = 0;
    float stepUpDelta = 0.0f;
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
    // The colour its instant-hit effects take, and the damage scale its powerups give (kind 1).
    hxVec4 hitscanTint{1.0f, 1.0f, 1.0f, 1.0f};
    float PowerupModifier(int) const { return 1.0f; }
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
    // A cinematic camera drives its view.
    void EnterCinematic() { inCinematic = true; }
    void ExitCinematic() { inCinematic = false; }
    bool inCinematic = false;

    // Its HUD and cinematic HUD (null without them), and its cursor GUI, made on the first
    // request from its "cursor" spawn argument (null when it has none).
    hxUserInterface* hud = nullptr;
    hxUserInterface* cinematicHud = nullptr;
    hxUserInterface* GetCursorGui();
    hxEntityHandle vehicle;   // the vehicle it occupies
    hxAngles viewAngles{0.0f, 0.0f, 0.0f};
    int32_t influenceLevel = 0;   // 0 while no influence is active
    hxPhysics_Player physicsObj;

private:
    hxUserInterface* cursor = nullptr;
};
