// hxItem: spawning the trigger box and the particle physics, the pickup and its respawn, the
// spin and icon visuals, the highlight shell, the snapshot bit and the two item events.
#include "matchmod/mapents/Item.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/weapon/Weapon.h"
#include "collision/CollisionModel.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/ModelManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs pickups through their whole life: an item spawns with a touch box, waits, gives itself to a
// player, then hides until a respawn or is removed. Touch and trigger events lead to Pickup, which
// asks GiveToPlayer whether the player took the item and then queues either a removal or the
// respawn events. The server decides; clients follow through a visibility bit in the snapshot and
// two small event messages. hxItemPowerup adds timed and one-per-match powerups, while
// hxMoveableItem swaps the falling mover for a rigid body and creates dropped items. The flags
// visibleState, taken and simpleItem are shared by the pickup, respawn, drawing and snapshot code,
// so a change to one path usually needs its counterpart.
constinit const hxEventDef EV_DropToFloor(FAMILY_EVENT, "<dropToFloor>");
constinit const hxEventDef EV_Respawn(FAMILY_EVENT, "respawn");
constinit const hxEventDef EV_RespawnFx(FAMILY_EVENT, "<respawnFx>");
constinit const hxEventDef EV_ItemGetplayerpos(FAMILY_EVENT, "<getplayerpos>");
constinit const hxEventDef EV_Hideobjective(FAMILY_EVENT, "<hideobjective>", "e");
constinit const hxEventDef EV_Camshot(FAMILY_EVENT, "<camshot>");
constinit const hxEventDef EV_SetGravity(FAMILY_EVENT, "<setGravity>");
constinit const hxEventDef EV_Resetflag(FAMILY_EVENT, "<resetflag>");
constinit const hxEventDef EV_Linktrigger(FAMILY_EVENT, "<linktrigger>");
constinit const hxEventDef EV_Resetspawn(FAMILY_EVENT, "<resetspawn>");

namespace {
const hxEventDef* const itemEventList[] = {
    &EV_DropToFloor,
    &EV_Respawn,
    &EV_RespawnFx,
    &EV_ItemGetplayerpos,
    &EV_Hideobjective,
    &EV_Camshot,
    &EV_SetGravity,
    &EV_Resetflag,
    &EV_Linktrigger,
    &EV_Resetspawn,
};
}  // namespace

constinit const hxEventFamily hxItemEvents("hxItem", itemEventList);

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxItem)
HX_EVENT(EV_DropToFloor, hxItem::Event_DropToFloor)
HX_EVENT(EV_Touch, hxItem::Event_Touch)
HX_EVENT(EV_Activate, hxItem::Event_Trigger)
HX_EVENT(EV_Respawn, hxItem::Event_Respawn)
HX_EVENT(EV_RespawnFx, hxItem::Event_RespawnFx)
HX_EVENT(EV_SetGravity, hxItem::Event_SetGravity)
HX_END_CLASS
HX_CLASS_DECLARATION(hxItem, hxItemPowerup)
HX_CLASS_DECLARATION_EVENTS(hxItem, hxMoveableItem)
HX_EVENT(EV_Gib, hxMoveableItem::Event_Gib)
HX_END_CLASS

namespace {

constexpr int ITEM_SOUND_CHANNEL = 7;
// The render entity's view selector that keeps its shadow out of one view.
constexpr int SHADOW_SUPPRESS_SELECTOR = 1;
// The highlight shell's pulse: one cycle every 2 s while the item is looked at this squarely.
constexpr float SHELL_CYCLE_MS = 2000.0f;
// A cosine: 0.94 admits directions within about 20 degrees of the view axis.
constexpr float SHELL_VIEW_DOT = 0.94f;
// Together with shellCyclesAtExit = -1 this makes the first look at an item start a fresh pulse:
// at view time 0 the cycle count is already 0.5, which is above -1.
constexpr int SHELL_CYCLE_RESET = -1000;
// Drop keys longer than this are cut and then name nothing.
constexpr int MAX_DROP_KEY_CHARS = 256;
// The weapon-stay refusal notice is played at most once a second per player.
constexpr int NOACQUIRE_INTERVAL_MS = 1000;

bool Dropped(const hxDict& args) { return args.GetInt("dropped", "0") != 0; }

// Such a weapon is left in place when taken, so Pickup returns before hiding it. Dropped weapons
// are excluded and go through the usual removal.
bool StayingWeapon(const hxItem& item) {
    return gameLocal.isMultiplayer && !Dropped(item.spawnArgs) && item.spawnArgs.FindKey("weaponclass") != nullptr &&
           gameLocal.IsWeaponsStayOn();
}

int PvsAreaOf(const hxVec3& point) { return gameLocal.gamePVS.PointArea(point); }

// Each client's last item pickup (game ms): it only spaces the refusal notices, so a map load or
// a restored save starting the table afresh costs at most one notice.
int32_t lastPickupTime[MAX_CLIENTS] = {};

// An entity number outside the client range falls back to slot 0, so the returned reference stays
// inside the table.
int32_t& LastPickupTime(const hxPlayer* player) {
    const int slot = player->entityNumber >= 0 && player->entityNumber < MAX_CLIENTS ? player->entityNumber : 0;
    return lastPickupTime[slot];
}

}  // namespace

// =============================================================================================
// Construction and spawn
// =============================================================================================

hxItem::hxItem() { SetFlag(EF_NETWORK_SYNC, true); }

// itemPhysics is a member and dies before the base class destructor runs, so the entity has to let
// go of it here. The shell is a separate render world entry that would otherwise stay drawn after
// the item is gone.
hxItem::~hxItem() {
    if (shellHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(shellHandle);
    shellHandle = -1;
    trigger.reset();
    InstallPhysics(nullptr);
}

// Two ways to size the box. "triggerbounds" gives full sizes with the box standing on the origin:
// "32 32 48" becomes x and y from -16 to 16 and z from 0 to 48. Without it, "triggersize" is a
// half extent around the origin, so the default 16 makes a cube 32 units wide.
hxBounds hxItem::TriggerBoundsFromKeys(const hxDict& args) {
    if (args.FindKey("triggerbounds") != nullptr) {
        hxVec3 size(0.0f, 0.0f, 0.0f);
        args.GetVector("triggerbounds", "0 0 0", size);
        hxBounds bounds(hxVec3(0.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f));
        // The two opposite corners are enough, since AddPoint grows the box to hold both; x and y
        // are halved but the height is not.
        bounds.AddPoint(hxVec3(size.x / 2.0f, size.y / 2.0f, 0.0f));
        bounds.AddPoint(hxVec3(-size.x / 2.0f, -size.y / 2.0f, size.z));
        return bounds;
    }
    const float s = args.GetFloat("triggersize", "16.0");
    return hxBounds(hxVec3(-s, -s, -s), hxVec3(s, s, s));
}

void hxItem::Spawn() {
    // Position and axis are read from the physics the entity has at this point, because they must
    // be carried over to itemPhysics before InstallPhysics replaces it.
    const hxVec3 origin = physics->OriginOf(0);
    const hxMat3 axis = physics->AxisOf(0);

    hxTraceModel box;
    box.SetupBox(TriggerBoundsFromKeys(spawnArgs));
    trigger = std::make_unique<hxClipModel>(box);
    trigger->LinkIntoSectors(this, 0, origin, axis);

    // The physics takes a copy of the clip model the keys made, or none: it only falls, touching
    // nothing. The pickup box is no stand-in, being centred on the origin: an item standing on
    // the floor would reach into it and be reported in solid instead of dropping.
    const hxClipModel* own = physics->ClipModelCount() > 0 ? physics->ClipModelAt(0) : nullptr;
    // The mover is filled in completely before it is installed, so the entity does not run on a
    // half-configured one.
    itemPhysics.SetOwnerEntity(this);
    itemPhysics.SetClipModel(own != nullptr ? new hxClipModel(*own) : nullptr, 1.0f);
    itemPhysics.PlaceOrigin(origin);
    itemPhysics.PlaceAxis(axis);
    itemPhysics.AssignGravity(gameLocal.GetGravity());
    itemPhysics.AssignContents(0);
    itemPhysics.AssignClipMask(CONTENTS_SOLID);
    itemPhysics.AssignFriction(0.0f, 0.0f, 6.0f);
    InstallPhysics(&itemPhysics);

    if (spawnArgs.GetInt("start_off", "0") != 0) {
        SetTriggerContents(0);
        Conceal();
    } else {
        SetTriggerContents(ITEM_TRIGGER_CONTENTS);
    }

    const char* ownerName = spawnArgs.GetString("owner", "");
    // An item with an owner is handed over by a posted touch instead of a direct call: Event_Touch
    // tests canPickUp, which is set only further down in this method.
    if (ownerName[0] != '\0') {
        hxEntity* owner = gameLocal.FindEntity(ownerName);
        if (owner == nullptr) {
            gameLocal.Error("Item couldn't find owner '%s'", ownerName);
            return;
        }
        PostEventAfterMs(&EV_Touch, 0, owner, static_cast<const hxTrace*>(nullptr));
    }

    // In multiplayer all items spin, whatever their "spin" key says. Spinning needs the think flag
    // because the angle is worked out from the game time frame by frame.
    if (spawnArgs.GetInt("spin", "0") != 0 || gameLocal.isMultiplayer) {
        spin = true;
        EnableThinking(TH_THINK);
    }
    shellVisible = false;
    homeOrigin = origin;
    // Either key blocks pickup by touch. "triggerFirst" items are armed by their first activation,
    // while "no_touch" items stay closed to touch and are taken through Event_Trigger.
    canPickUp = !(spawnArgs.GetInt("triggerFirst", "0") != 0 || spawnArgs.GetInt("no_touch", "0") != 0);

    shellCycleStart = SHELL_CYCLE_RESET;
    shellCyclesAtExit = -1;
    shellHandle = -1;
    shellMaterial = declManager != nullptr ? declManager->FindMaterial(spawnArgs.GetString("mtr_highlight", "_default"))
                                           : nullptr;

    // Settling is left to an event, so it happens after the rest of this method, including the
    // clip mask change at its end.
    PostEventAfterMs(&EV_SetGravity, 0);

    if (const hxKeyValue* kv = spawnArgs.FindKey("skin"); kv != nullptr && declManager != nullptr) {
        skin = declManager->FindSkin(kv->Value().Text(), false);
        if (skin != nullptr) {
            AssignSkin(skin);
            visibleState = 1;
        }
    }
    if (const hxKeyValue* kv = spawnArgs.FindKey("skin_pickup"); kv != nullptr && declManager != nullptr) {
        pickupSkin = declManager->FindSkin(kv->Value().Text(), false);
    }
    syncPhysics = spawnArgs.GetInt("net_syncPhysics", "0") != 0;
    // -1 means nothing has decided the state yet. Conceal and the skin branch above may already
    // have done so, and their choice is kept.
    if (visibleState == -1) visibleState = IsConcealed() ? 0 : 1;

    if (gameLocal.isMultiplayer) {
        if (trigger->contents != 0) SetTriggerContents(trigger->contents);
        // Pickup sends its network event with this area, taken once from the spawn origin.
        area = PvsAreaOf(origin);
    } else {
        area = 0;
    }

    simpleIconScale = spawnArgs.GetFloat("simple_icon_scale", "20.0");
    // CTF flags keep their model even when simple icons are on, and single player has no icons at
    // all.
    ApplySimpleItemVisuals(g_simpleItems.IntegerValue() != 0 && gameLocal.isMultiplayer &&
                           !IsType(wzItemCTFFlag::Type));

    // With this bit the mover also meets things marked as items, which is the contact HandleImpact
    // looks for.
    itemPhysics.AssignClipMask(itemPhysics.ClipMaskOf() | ITEM_CONTENTS);
    taken = false;
}

// Switches between the flat icon and the normal model at spawn. The icon gets a new set of render
// parms, so nothing of the model's skin, callback or parms leaks into it; just the entity number
// and origin are carried over.
void hxItem::ApplySimpleItemVisuals(bool simple) {
    simpleItem = simple;
    if (simple) {
        StopEffectByKey("fx_idle", true);
        idleEffect = 0;
        hxRenderEntityParms fresh;
        fresh.entityNum = renderEntity.entityNum;
        fresh.origin = renderEntity.origin;
        fresh.axis = hxMat3::IDENTITY;
        for (int i = 0; i < 4; i++) fresh.shaderParms[i] = 1.0f;
        fresh.shaderParms[8] = simpleIconScale;
        fresh.shaderParms[9] = simpleIconScale;
        fresh.model = renderModelManager != nullptr ? renderModelManager->LookupModel("_sprite") : nullptr;
        fresh.callback = nullptr;
        fresh.customSkin = nullptr;
        fresh.customShader =
            declManager != nullptr ? declManager->FindMaterial(spawnArgs.GetString("mtr_simple_icon")) : nullptr;
        fresh.noShadow = true;
        fresh.noSelfShadow = true;
        // Bounds come last because the model is asked for them with the parms filled in so far.
        fresh.bounds = fresh.model != nullptr ? fresh.model->GetBounds(&fresh) : hxBounds::ZERO;
        renderEntity = fresh;
        OrientTo(hxMat3::IDENTITY);
        return;
    }
    StartIdleEffect();
}

// Starts the looping effect and remembers it by spawn id, not by pointer; 0 stands for none. It
// does not stop an effect that is already running, so a caller that may have one has to stop it
// first, as UnpackSnapshot does.
void hxItem::StartIdleEffect() {
    idleEffect = 0;
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_idle", nullptr);
    if (effect == nullptr) return;
    // The effect is placed from the render entity, so its transform must be brought up to date
    // before it is read.
    SyncRenderTransform();
    wzClientEffect* idle = PlayEffectAt(effect, renderEntity.origin, renderEntity.axis, true, renderEntity.origin, false,
                                        false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    idleEffect = idle != nullptr ? gameLocal.ClientEntityHandle(idle).GetSpawnId() : 0;
}

void hxItem::SetTriggerContents(int contents) {
    // Callers may arrive with no trigger box, for which there is nothing to set.
    if (trigger == nullptr) return;
    // The match's item bit goes with every touchable trigger, also after a respawn: cleared at
    // the first conceal and never given back, an item would collide as an item only until it
    // was first taken. A hidden trigger holds nothing, start-off items' included.
    const int keep = gameLocal.isMultiplayer && contents != 0 ? ITEM_CONTENTS : 0;
    trigger->SetContents(contents | keep);
}

// =============================================================================================
// Frame, visuals
// =============================================================================================

void hxItem::FrameUpdate() {
    // A moving item has to take its pickup box along, or players would have to touch the place it
    // fell from.
    if ((thinkFlags & TH_PHYSICS) != 0) {
        RunPhysicsStep();
        if (trigger != nullptr) trigger->LinkIntoSectors(this, 0, physics->OriginOf(0), hxMat3::IDENTITY);
    }
    const bool skipShadows = gameLocal.isMultiplayer && g_skipItemShadowsMP.IntegerValue() != 0;
    // The selector holds a client number plus one, so that 0 can mean nobody: local client 0 is
    // stored as 1.
    renderEntity.viewSelectors[SHADOW_SUPPRESS_SELECTOR] = skipShadows ? gameLocal.localClientNum + 1 : 0;
    // A taken icon has had its model def dropped and is not submitted again until taken is cleared
    // by a respawn or a snapshot.
    if (simpleItem && taken) return;
    RefreshVisualsAndSound();
    SubmitVisuals();
}

// Gives the extra offset and axis for drawing; false leaves the item undisturbed. Icons turn to
// the viewer, while models spin and bob. It is worked out from the game time and changes no state,
// so the physics position and the pickup box stay still.
bool hxItem::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    if (simpleItem) {
        axis = hxMat3::IDENTITY;
        if (hxPlayer* local = gameLocal.GetLocalPlayer()) {
            hxPlayer* viewer = local;
            // A spectator who follows someone sees through that player's camera, so the icon must
            // face that view instead of the spectator's own.
            if (local->spectating && local->followedClient != local->entityNumber && local->followedClient >= 0 &&
                local->followedClient < MAX_CLIENTS) {
                hxEntity* followed = gameLocal.entities[local->followedClient];
                if (followed != nullptr && followed->IsType(hxPlayer::Type)) viewer = static_cast<hxPlayer*>(followed);
            }
            if (const hxRenderViewParms* view = viewer->CameraViewOf()) axis = view->viewAxis;
        }
        // Raised by half its scale, 10 units at the default of 20.
        origin = hxVec3(0.0f, 0.0f, simpleIconScale / 2.0f);
        return true;
    }
    // A dedicated server draws nothing, so it skips the sums.
    if (!spin || (gameLocal.isServer && !gameLocal.isListenServer)) return false;
    // One turn takes 4096 ms: at 1024 ms the yaw is -90 degrees. The mask wraps the time before it
    // becomes a float, which keeps the angle exact enough however long the game has run.
    const float yaw = -float(uint32_t(gameLocal.gameTime) & 4095u) * 360.0f / 4096.0f;
    axis = hxAngles(0.0f, yaw, 0.0f).ToMat3() * physics->AxisOf(0);
    // The entity number shifts the phase so that neighbouring items do not bob in step. One bob
    // takes about 1257 ms, and the height below runs from 0 to 8 units, never under the resting
    // place.
    const float phase = float(entityNumber) * 0.685145f + float(gameLocal.gameTime + 1000) * 0.005f;
    const float height = 4.0f * std::cos(phase) + 4.0f;
    origin = physics->AxisOf(0)[2] * height;
    return true;
}

// Draws the highlight as a second render entity on top of the item. It copies the item's parms
// each time, so it follows the spin and bob, and differs in its material and in the callback that
// sets the pulse.
void hxItem::SubmitVisuals() {
    hxEntity::SubmitVisuals();
    if (!shellVisible || IsConcealed() || gameLocal.renderWorld == nullptr) return;
    hxRenderEntityParms shell = renderEntity;
    shell.entityNum = entityNumber;
    shell.callback = ModelCallback;
    shell.customShader = shellMaterial;
    // -1 means no shell exists yet. Code that frees the shell must put -1 back, or the update here
    // would use a dead handle.
    if (shellHandle == -1) {
        shellHandle = gameLocal.renderWorld->CreateEntityDef(shell);
    } else {
        gameLocal.renderWorld->UpdateEntityDef(shellHandle, shell);
    }
}

void hxItem::RequestVisualUpdate() {
    hxEntity::RequestVisualUpdate();
    SyncRenderTransform();
    if (!simpleItem) StartIdleEffect();
}

void hxItem::ReleaseVisuals() {
    hxEntity::ReleaseVisuals();
    StopEffectByKey("fx_idle", true);
}

// Also shuts the trigger, so a hidden item cannot be touched. visibleState is what the snapshot
// bit is made from.
void hxItem::Conceal() {
    visibleState = 0;
    hxEntity::Conceal();
    SetTriggerContents(0);
}

void hxItem::Reveal() {
    visibleState = 1;
    hxEntity::Reveal();
    SetTriggerContents(ITEM_TRIGGER_CONTENTS);
}

// In multiplayer an item that runs into something marked as an item but owned by another kind of
// entity is removed. Hitting a real item does nothing. Removal is posted, so the object outlives
// this call, and the collision is never claimed as handled.
bool hxItem::HandleImpact(const hxTrace& collision, const hxVec3&) {
    if (!gameLocal.isMultiplayer || (collision.contact.contents & ITEM_CONTENTS) == 0) return false;
    const int number = collision.contact.entityNumber;
    hxEntity* other = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (other != nullptr && !other->IsType(hxItem::Type)) PostEventAfterMs(&EV_Remove, 0);
    return false;
}

void hxItem::PredictOnClient() {
    // Prediction may run the same frame again; only a frame marked new advances the item.
    if (gameLocal.newFrame) FrameUpdate();
}

// Sets the highlight's brightness for one view. The pulse starts when the player looks at the item
// and, once he looks away, runs on to the end of its current cycle instead of cutting off.
bool hxItem::ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view) {
    if (view == nullptr || renderEntity == nullptr) return false;
    const int number = renderEntity->entityNum;
    hxEntity* entity = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (entity == nullptr || !entity->IsType(hxItem::Type)) {
        gameLocal.Error("hxItem::ModelCallback: callback with NULL game entity");
        return false;
    }
    hxItem* item = static_cast<hxItem*>(entity);
    // A second call with the same view time leaves the parms and the cycle state alone.
    if (item->simpleItem || view->time == item->shellLastViewTime) return false;
    item->shellLastViewTime = view->time;

    hxVec3 dir = renderEntity->origin - view->viewOrigin;
    dir.Normalize();
    // Counted in whole and part cycles since the start: 2600 ms gives 1.3.
    float cycles = float(view->time - item->shellCycleStart) / SHELL_CYCLE_MS;
    if (dir * view->viewAxis[0] > SHELL_VIEW_DOT) {
        if (!item->shellInView) {
            item->shellInView = true;
            // Looking back after the last pulse has ended starts a new one from zero. Looking back
            // earlier lets the running pulse continue, so a flickering glance does not restart it.
            if (cycles > float(item->shellCyclesAtExit)) {
                item->shellCycleStart = view->time;
                cycles = 0.0f;
            }
        }
    } else if (item->shellInView) {
        item->shellInView = false;
        // Rounding up marks the end of the running cycle: leaving at 1.3 stores 2, so the pulse
        // goes on until the count passes 2. The clamp matters because converting a float outside
        // the int range is undefined.
        item->shellCyclesAtExit = int(std::clamp(std::ceil(cycles), -2.0e9f, 2.0e9f));
    }

    float pulse = 0.0f;
    // The first 600 ms of the 2000 ms cycle are lit: rising for 200, full for 200, falling for
    // 200, then dark. A fraction of 0.05 gives 0.5, and 0.25 gives 0.5 on the way down.
    if (item->shellInView || cycles <= float(item->shellCyclesAtExit)) {
        const float f = cycles - std::floor(cycles);
        if (f < 0.1f) {
            pulse = f * 10.0f;
        } else if (f < 0.2f) {
            pulse = 1.0f;
        } else if (f < 0.3f) {
            pulse = 1.0f - (f - 0.2f) * 10.0f;
        }
    }
    renderEntity->shaderParms[4] = pulse;
    return true;
}

// =============================================================================================
// Giving and the pickup
// =============================================================================================

void hxItem::GetAttributes(hxDict& attributes) const {
    for (int i = 0; i < spawnArgs.Count(); i++) {
        const hxKeyValue* kv = spawnArgs.PairAt(i);
        // Only keys with this prefix describe what the player gets, and the prefix is cut off:
        // "inv_weapon" is stored as "weapon".
        if (std::strncmp(kv->Key().Text(), "inv_", 4) != 0) continue;
        attributes.Set(kv->Key().Text() + 4, kv->Value().Text());
    }
}

// Returns whether the player took the item; on false, Pickup leaves it where it is. "inv_carry" is
// tested first and wins over the ammo key.
bool hxItem::GiveToPlayer(hxPlayer* player) {
    if (player == nullptr) return false;
    if (spawnArgs.GetInt("inv_carry", "0") != 0) return player->GiveInventoryItem(&spawnArgs);
    if (spawnArgs.GetInt("item_currentWeaponAmmo", "0") == 0) return player->GiveItem(this);

    wzWeapon* weapon = player->weapon;
    if (weapon == nullptr) return false;
    const char* ammoName = wzWeapon::AmmoNameForType(weapon->AmmoType());
    // An ammo item is refused when it would be wasted: the weapon in hand is full, or needs no
    // ammo.
    if (ammoName == nullptr || weapon->AmmoAvailable() == weapon->MaxAmmo() || weapon->AmmoRequired() == 0) return false;
    player->GiveItemByName(ammoName);
    player->GiveInventoryItem(&spawnArgs);
    return true;
}

// A delay for the current game type comes first, from a key made of "respawn_" and the type's
// name. -1 marks that key as absent and leads to the general "respawn" key, then to 5 seconds. A
// delay of 0 is a real value and makes Pickup remove the item.
float hxItem::RespawnDelay() const {
    char key[64];
    std::snprintf(key, sizeof(key), "respawn_%s", gameLocal.serverInfo.GetString("si_gameType"));
    float delay = spawnArgs.GetFloat(key, "-1.0");
    if (delay == -1.0f) delay = spawnArgs.GetFloat("respawn", "5.0");
    return delay;
}

void hxItem::SendItemEvent(int event, int playerNumber, int pvsArea) const {
    if (!gameLocal.isServer) return;
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // The order and widths here must match the reader. The fixed part takes 48 bits, and just the
    // pickup event adds a player number, which HandleClientEvent reads back with the same width.
    msg.WriteBits(UNRELIABLE_EVENT, 8);
    msg.WriteBits(gameLocal.GetSpawnId(this), 32);
    msg.WriteBits(event, 8);
    if (event == ITEM_EVENT_PICKUP) msg.WriteBits(playerNumber, ITEM_PICKUP_PLAYER_BITS);
    gameLocal.SendUnreliableMessagePVS(msg, this, pvsArea, -1);
}

// Returns true once the player has been given the item, whatever happens to the item afterwards.
// The steps run in order: refusal notice, giving, messages and targets, hiding, then removal or
// respawn.
bool hxItem::Pickup(hxPlayer* player) {
    const bool dropped = Dropped(spawnArgs);

    if (player != nullptr && StayingWeapon(*this) &&
        LastPickupTime(player) + NOACQUIRE_INTERVAL_MS < gameLocal.gameTime) {
        hxDict attributes;
        GetAttributes(attributes);
        if (const hxKeyValue* weaponKv = attributes.FindKey("weapon")) {
            if (!player->inventory.Give(player, player->spawnArgs, "weapon", weaponKv->Value().Text(), nullptr, false,
                                        false, true)) {
                StartSoundByKey("snd_noacquire", ITEM_SOUND_CHANNEL, 0, false, nullptr);
            }
        }
    }
    // Clients get no further than the notice above. The giving is done by the server, and its
    // pickup event brings the result back.
    if (gameLocal.isClient) return false;

    const int givenTo = spawnArgs.GetInt("givenToPlayer", "-1");
    // -1 leaves the item open to anyone; otherwise only the player with that entity number may
    // have it.
    if (player == nullptr || (givenTo != -1 && givenTo != player->entityNumber)) return false;
    if (!GiveToPlayer(player)) return false;

    if (gameLocal.isServer) SendItemEvent(ITEM_EVENT_PICKUP, player->entityNumber, area);

    if (gameLocal.isMultiplayer && spawnArgs.GetInt("globalAcquireSound", "0") != 0) {
        gameLocal.multiplayerGame.PlayGlobalItemAcquireSound(entityDefNumber);
    } else {
        StartSoundByKey("snd_acquire", ITEM_SOUND_CHANNEL, 0, false, nullptr);
    }
    // Fired targets can do anything, including removing this item. The handle shows whether it
    // still exists before members are touched again; the answer is still true because the item was
    // already given.
    const hxEntityHandle self(this);
    FireTargets(player);
    if (self.GetEntity() != this) return true;
    LastPickupTime(player) = gameLocal.gameTime;

    if (StayingWeapon(*this)) return true;

    itemPhysics.AssignContents(0);
    // With a pickup skin the item stays in view in its taken look and visibleState alone records
    // that it is gone. Without one it is hidden and stops thinking.
    if (pickupSkin != nullptr) {
        AssignSkin(pickupSkin);
        visibleState = 0;
    } else {
        Conceal();
        DisableThinking(TH_THINK);
    }
    taken = true;
    if (simpleItem) {
        DropModelDef();
        RefreshVisualsAndSound();
    }
    // A taken item no longer updates its shell, so the last highlight would stay on screen if it
    // were not freed.
    if (shellHandle != -1) {
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(shellHandle);
        shellHandle = -1;
    }

    const float delay = RespawnDelay();
    const bool noRespawn = spawnArgs.GetInt("no_respawn", "0") != 0;
    const bool boughtOne = gameLocal.multiplayerGame.IsBuyingEnabled() && givenTo != -1;
    // Everything that does not come back ends here: single player items, bought items, dropped
    // items and those with no delay or "no_respawn".
    if (!gameLocal.isMultiplayer || boughtOne || delay == 0.0f || dropped || noRespawn) {
        // Objective, carried and "no_respawn" items remain as hidden entities instead of being
        // removed. Unique powerups rely on this, since they set "no_respawn" and later bring
        // themselves back.
        const bool keep = spawnArgs.GetInt("inv_objective", "0") != 0 || noRespawn ||
                          spawnArgs.GetInt("inv_carry", "0") != 0;
        if (!keep) PostEventAfterMs(&EV_Remove, ITEM_REMOVE_DELAY_MS);
    } else {
        const char* respawnFx = spawnArgs.GetString("fx_Respawn", "");
        // The effect leads the item by half a second: with the default delay it plays at 4.5 s and
        // the item returns at 5 s.
        if (respawnFx[0] != '\0') PostEventAfterSec(&EV_RespawnFx, delay - 0.5f);
        PostEventAfterSec(&EV_Respawn, delay);
    }
    // The pickup skin branch does not go through Conceal, so without this line its trigger would
    // stay open and the item could be taken again.
    SetTriggerContents(0);
    StopEffectByKey("fx_idle", false);
    return true;
}

// =============================================================================================
// Events
// =============================================================================================

void hxItem::Event_DropToFloor() {
    // An item attached to a master goes where the master goes and must not fall away from it.
    if (AttachMaster() != nullptr) return;
    itemPhysics.DropToFloor();
}

void hxItem::Event_Touch(hxEntity* other, const hxTrace*) {
    if (other == nullptr || !other->IsType(hxPlayer::Type) || !canPickUp) return;
    Pickup(static_cast<hxPlayer*>(other));
}

// For a "triggerFirst" item the first activation merely arms it, whoever sent it; a later one by a
// player picks it up. "no_touch" items skip the arming and are taken at once.
void hxItem::Event_Trigger(hxEntity* activator) {
    if (!canPickUp && spawnArgs.GetInt("triggerFirst", "0") != 0) {
        canPickUp = true;
        return;
    }
    if (activator != nullptr && activator->IsType(hxPlayer::Type)) Pickup(static_cast<hxPlayer*>(activator));
}

// Undoes what Pickup did, for both looks: restored skin or Reveal, then the flags, the highlight
// cycle, the trigger and the place.
void hxItem::Event_Respawn() {
    if (pickupSkin != nullptr) {
        visibleState = 1;
        if (!simpleItem) AssignSkin(skin);
    } else {
        EnableThinking(TH_THINK);
        Reveal();
    }
    // An icon lost its model def at pickup whichever branch was taken there, so it needs the
    // reveal even when a pickup skin exists.
    if (simpleItem) Reveal();
    taken = false;
    shellCycleStart = SHELL_CYCLE_RESET;
    shellCyclesAtExit = -1;
    // Needed for the pickup skin branch, which has not gone through Reveal.
    SetTriggerContents(ITEM_TRIGGER_CONTENTS);

    // The item may have moved since it spawned. It goes back to its first position and is then
    // settled again by the gravity event below.
    PlaceAt(homeOrigin);
    StartSoundByKey("snd_respawn", ITEM_SOUND_CHANNEL, 0, false, nullptr);
    // Further respawns may be waiting, as hxItemPowerup::FrameUpdate can post one per frame; left
    // queued, they would respawn an item that is already back.
    CancelEvents(&EV_Respawn);
    PostEventAfterMs(&EV_SetGravity, 0);
    if (!simpleItem) StartIdleEffect();
}

// Runs on both sides: the server tells the clients and plays the effect itself, and a client gets
// here from HandleClientEvent, where the server test stops it from sending again.
void hxItem::Event_RespawnFx() {
    if (gameLocal.isServer) SendItemEvent(ITEM_EVENT_RESPAWN_FX, 0, PvsAreaOf(physics->OriginOf(0)));
    const char* effectName = spawnArgs.GetString("fx_respawn", "");
    // Icons show no particle effect. They play a sound in its place, and only for this one effect
    // name.
    if (simpleItem) {
        if (hxStr::CompareNoCase(effectName, "effects/mp/itemrespawn.fx") == 0 && declManager != nullptr) {
            StartSoundShaderOnChannel(declManager->FindSound("mp_item_respawn"), ITEM_SOUND_CHANNEL, 0, false, nullptr);
        }
        return;
    }
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_respawn", nullptr);
    if (effect == nullptr) return;
    hxMat3 axis = hxMat3::IDENTITY;
    axis[0] = hxVec3(0.0f, 0.0f, 1.0f);
    gameLocal.PlayEffect(effect, physics->OriginOf(0), axis, false, physics->OriginOf(0), false, false, 0,
                         hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

// Decides how the item comes to rest. Dropped items are left to their own motion, "nodrop" items
// stay exactly where they were placed, and the rest fall through a further event.
void hxItem::Event_SetGravity() {
    if (Dropped(spawnArgs)) return;
    if (spawnArgs.GetInt("nodrop", "0") != 0) {
        itemPhysics.SettleToRest();
        return;
    }
    PostEventAfterMs(&EV_DropToFloor, 0);
}

// =============================================================================================
// Network
// =============================================================================================

void hxItem::PackSnapshot(hxDeltaBitMsg& msg) const {
    if (syncPhysics) itemPhysics.PackSnapshot(msg);
    // The optional physics state comes first and this bit after it. Both ends take syncPhysics
    // from the "net_syncPhysics" key, so the key must agree or the reader would lose its place.
    msg.WriteBits(visibleState == 1 ? 1 : 0, 1);
}

void hxItem::UnpackSnapshot(hxDeltaBitMsg& msg) {
    // Must be read before the early return below, or the bits after it would be taken from the
    // wrong place.
    if (syncPhysics) itemPhysics.UnpackSnapshot(msg);
    const int bit = msg.ReadBits(1);
    // Only a change of the bit does any work. Otherwise each snapshot would restart the idle
    // effect and reset the skin.
    if (bit == lastSnapshotBit) return;
    lastSnapshotBit = bit;
    if (bit != 0) {
        AssignSkin(skin);
        if (pickupSkin != nullptr) {
            visibleState = 1;
        } else {
            Reveal();
        }
        if (simpleItem) RefreshVisualsAndSound();
        taken = false;
        // Stopping first prevents a second idle effect when one is still running from spawn or a
        // resumed snapshot.
        StopEffectByKey("fx_idle", true);
        if (!simpleItem) StartIdleEffect();
    } else {
        if (pickupSkin != nullptr) {
            AssignSkin(pickupSkin);
            visibleState = 0;
        } else {
            Conceal();
        }
        if (simpleItem) {
            DropModelDef();
            RefreshVisualsAndSound();
        }
        taken = true;
        StopEffectByKey("fx_idle", false);
        idleEffect = 0;
    }
}

bool hxItem::HandleClientEvent(int event, int time, const hxBitMsg& constMsg) {
    if (event == ITEM_EVENT_RESPAWN_FX) {
        Event_RespawnFx();
        return true;
    }
    if (event != ITEM_EVENT_PICKUP) return hxEntity::HandleClientEvent(event, time, constMsg);
    // A short message is consumed unread: only the bits the event carries are taken.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    if (msg.GetRemainingReadBits() < ITEM_PICKUP_PLAYER_BITS) return true;
    const int number = msg.ReadBits(ITEM_PICKUP_PLAYER_BITS);
    // The number comes from the network and indexes the entity table below, so values beyond the
    // client range are dropped.
    if (number >= MAX_CLIENTS) return true;
    // Items with the global sound are announced by the server through multiplayerGame, and playing
    // the local sound too would double it.
    if (spawnArgs.GetInt("globalAcquireSound", "0") == 0) {
        StartSoundByKey("snd_acquire", ITEM_SOUND_CHANNEL, 0, false, nullptr);
    }
    // Everyone in range hears the pickup, but only the client whose player took the item applies
    // it to its own copy of that player.
    if (number == gameLocal.localClientNum) {
        hxEntity* entity = gameLocal.entities[number];
        if (entity != nullptr && entity->IsType(hxPlayer::Type)) {
            hxPlayer* local = static_cast<hxPlayer*>(entity);
            LastPickupTime(local) = gameLocal.gameTime;
            local->GiveItem(this);
        }
    }
    return true;
}

// The pickup box is held apart from the physics, so the base class has to be told that it belongs
// to this entity.
bool hxItem::OwnsTriggerModel(const hxClipModel* model) const {
    return (model != nullptr && model == trigger.get()) || hxEntity::OwnsTriggerModel(model);
}

bool hxItem::OnSnapshotStale() {
    const bool result = hxEntity::OnSnapshotStale();
    // The effect is stopped while the entity gets no updates; OnSnapshotResumed starts it again at
    // the synced position.
    StopEffectByKey("fx_idle", false);
    return result;
}

void hxItem::OnSnapshotResumed() {
    hxEntity::OnSnapshotResumed();
    SyncRenderTransform();
    if (!simpleItem) StartIdleEffect();
}

// =============================================================================================
// Save and restore
// =============================================================================================

void hxItem::Save(hxSaveGame* savefile) const {
    // Restore reads the same values in this same order, so a field added here must be added there
    // at the same place.
    savefile->WriteClipModel(trigger.get());
    savefile->WriteBool(spin);
    savefile->WriteSkin(skin);
    savefile->WriteSkin(pickupSkin);
    savefile->WriteVec3(homeOrigin);
    savefile->WriteBool(shellVisible);
    savefile->WriteBool(canPickUp);
    savefile->WriteStaticObject(itemPhysics);
    savefile->WriteMaterial(shellMaterial);
    savefile->WriteBool(shellInView);
    savefile->WriteInt(shellCycleStart);
    savefile->WriteInt(shellCyclesAtExit);
    savefile->WriteInt(shellLastViewTime);
}

void hxItem::Restore(hxRestoreGame* savefile) {
    hxClipModel* restored = nullptr;
    savefile->ReadClipModel(restored);
    trigger.reset(restored);
    savefile->ReadBool(spin);
    savefile->ReadSkin(skin);
    savefile->ReadSkin(pickupSkin);
    savefile->ReadVec3(homeOrigin);
    savefile->ReadBool(shellVisible);
    savefile->ReadBool(canPickUp);
    savefile->ReadStaticObject(itemPhysics);
    // The saved data holds the mover's state, not its address, so the entity's physics pointer and
    // the mover's owner are both set again.
    StorePhysicsPointer(&itemPhysics);
    itemPhysics.SetOwnerEntity(this);
    savefile->ReadMaterial(shellMaterial);
    savefile->ReadBool(shellInView);
    savefile->ReadInt(shellCycleStart);
    savefile->ReadInt(shellCyclesAtExit);
    savefile->ReadInt(shellLastViewTime);
    // A render handle means nothing after a load; -1 makes SubmitVisuals create a new shell when
    // one is wanted.
    shellHandle = -1;
}

// =============================================================================================
// hxItemPowerup
// =============================================================================================

int32_t hxItemPowerup::DurationMsec(double seconds) {
    // NaN is caught up front because it would pass through the clamps and make the integer
    // conversion undefined.
    if (std::isnan(seconds)) return 0;
    const double whole = std::trunc(std::clamp(seconds, double(INT32_MIN), double(INT32_MAX)));
    // -1 is a marker, not a duration, and passes unscaled so that Spawn can recognise it. "30.7"
    // gives 30000, "-1.5" is cut to -1 and so counts as the marker, and 3000000 seconds stops at
    // INT32_MAX.
    if (whole == -1.0) return -1;
    return int32_t(std::clamp(whole * 1000.0, double(INT32_MIN), double(INT32_MAX)));
}

void hxItemPowerup::Spawn() {
    time = DurationMsec(std::atof(spawnArgs.GetString("time", "30")));
    kind = spawnArgs.GetInt("type", "0");
    deadline = 0;
    // A dropped powerup keeps running down on the floor. With 12000 ms left at game time 50000 the
    // deadline is 62000, so a player who takes it at 55000 gets 7000 ms. The entity is removed at
    // the same moment.
    if (Dropped(spawnArgs) && time != -1) {
        // The sum is made in 64 bits, since a clamped time plus the game time can exceed 32.
        deadline = int32_t(std::clamp<int64_t>(int64_t(time) + gameLocal.gameTime, INT32_MIN, INT32_MAX));
        PostEventAfterMs(&EV_Remove, std::max(time, 0));
    }
    unique = spawnArgs.GetInt("unique", "0") != 0;
    // Stops hxItem::Pickup from queuing a timed respawn while keeping the entity alive;
    // FrameUpdate decides when it returns.
    if (unique) spawnArgs.Set("no_respawn", "1");
    const char* teamName = spawnArgs.GetString("team", "");
    // -1 means no team, and GiveToPlayer then applies no team test.
    team = hxStr::CompareNoCase(teamName, "vornak") == 0 ? 1 : (hxStr::CompareNoCase(teamName, "marine") == 0 ? 0 : -1);
}

bool hxItemPowerup::GiveToPlayer(hxPlayer* player) {
    if (player == nullptr || player->spectating) return false;
    // Powerups in this range exclude one another: a player who holds one of them, even the same
    // kind, is refused.
    if (kind >= EXCLUSIVE_KIND_FIRST && kind <= EXCLUSIVE_KIND_LAST) {
        for (int other = EXCLUSIVE_KIND_FIRST; other <= EXCLUSIVE_KIND_LAST; other++) {
            if (player->PowerupActive(other)) return false;
        }
    }
    const int type = gameLocal.gameType;
    const bool teamFiltered = type == 3 || type == 4 || type == 5 || type == 6 || type == 8;
    if (gameLocal.isMultiplayer && teamFiltered && team >= 0 && team != player->team) return false;

    // A deadline of 0 means the powerup was not dropped, and the full time is granted.
    const int duration = deadline > 0 ? deadline - gameLocal.gameTime : time;
    player->GrantPowerup(kind, duration);

    // The inventory part never decides: the powerup itself was given.
    if (spawnArgs.GetInt("inv_carry", "0") != 0) {
        player->GiveInventoryItem(&spawnArgs);
    } else if (spawnArgs.GetInt("item_currentWeaponAmmo", "0") == 0) {
        player->GiveItem(this);
    } else if (wzWeapon* weapon = player->weapon) {
        const char* ammoName = wzWeapon::AmmoNameForType(weapon->AmmoType());
        if (ammoName != nullptr && weapon->AmmoAvailable() != weapon->MaxAmmo() && weapon->AmmoRequired() != 0) {
            player->GiveItemByName(ammoName);
            player->GiveInventoryItem(&spawnArgs);
        }
    }
    return true;
}

bool hxItemPowerup::Pickup(hxPlayer* player) {
    if (gameLocal.isClient) return false;
    const bool result = hxItem::Pickup(player);
    // The base class turns thinking off when it hides the item, but a unique powerup has to keep
    // thinking to notice when its holder loses it.
    if (unique) EnableThinking(TH_THINK);
    return result;
}

void hxItemPowerup::FrameUpdate() {
    // A powerup is waiting once it is hidden and, where it has a pickup skin, wears it; until then
    // it behaves like any other item.
    const bool waiting = IsConcealed() && (pickupSkin == nullptr || SkinOf() == pickupSkin);
    if (!waiting) {
        hxItem::FrameUpdate();
        return;
    }
    // Ordinary powerups come back through the event queued in Pickup, so there is nothing to
    // watch.
    if (!unique) return;
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        const hxPlayer* holder = static_cast<const hxPlayer*>(entity);
        // The powerup stays away while a player of its team still has it. The first frame with no
        // such player posts the respawn.
        if (holder->PowerupActive(kind) && holder->team == team) return;
    }
    PostEventAfterMs(&EV_Respawn, 0);
}

void hxItemPowerup::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(time);
    savefile->WriteInt(kind);
    savefile->WriteInt(deadline);
}

void hxItemPowerup::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(time);
    savefile->ReadInt(kind);
    savefile->ReadInt(deadline);
}

// =============================================================================================
// hxMoveableItem
// =============================================================================================

hxMoveableItem::~hxMoveableItem() { InstallPhysics(nullptr); }

void hxMoveableItem::Spawn() {
    // The lower limit keeps the density above zero, so the body always has some mass.
    const float density = std::clamp(spawnArgs.GetFloat("density", "0.5"), 0.001f, 1000.0f);
    const float friction = std::clamp(spawnArgs.GetFloat("friction", "0.05"), 0.0f, 1.0f);
    const float bounciness = std::clamp(spawnArgs.GetFloat("bouncyness", "0.6"), 0.0f, 1.0f);
    rigidBody.SetOwnerEntity(this);

    // Three sources for the body's shape, in order: the named collision model, a copy of the clip
    // model the physics already has, and the pickup box as the last resort. A name that cannot be
    // loaded falls through to the other two.
    hxClipModel* model = nullptr;
    const char* clipName = spawnArgs.GetString("itemclipmodel", "");
    hxTraceModel shape;
    if (clipName[0] != '\0' && collisionModelManager != nullptr &&
        collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), clipName, shape)) {
        if (spawnArgs.GetInt("clipshrink", "0") != 0) shape.Shrink(0.25f);
        model = new hxClipModel(shape);
    } else {
        const hxClipModel* own = physics->ClipModelCount() > 0 ? physics->ClipModelAt(0) : nullptr;
        model = own != nullptr ? new hxClipModel(*own) : new hxClipModel(TriggerBoundsFromKeys(spawnArgs), 0);
    }
    // Read before InstallPhysics below swaps the mover, so the body starts where the entity
    // stands.
    const hxVec3 origin = physics->OriginOf(0);
    const hxMat3 axis = physics->AxisOf(0);
    rigidBody.SetClipModel(model, density);
    rigidBody.PlaceOrigin(origin);
    rigidBody.PlaceAxis(axis);
    rigidBody.AssignBounciness(bounciness);
    rigidBody.AssignFriction(0.6f, 0.6f, friction);
    rigidBody.AssignGravity(gameLocal.GetGravity());
    rigidBody.AssignContents(MOVEABLE_ITEM_CONTENTS);
    rigidBody.AssignClipMask(MOVEABLE_ITEM_CLIP_MASK);
    InstallPhysics(&rigidBody);
    if (spawnArgs.GetInt("noimpact", "0") != 0 || spawnArgs.GetInt("notPushable", "0") != 0) rigidBody.IgnoreImpacts();
}

// Replaces the base version: the rigid body is stepped without testing the physics think flag, and
// the pickup box is linked again at its new place so that it follows a tumbling item.
void hxMoveableItem::FrameUpdate() {
    RunPhysicsStep();
    if (trigger != nullptr) trigger->LinkIntoSectors(this, 0, physics->OriginOf(0), hxMat3::IDENTITY);
    SubmitVisuals();
}

// Sends the body alone, without hxItem's visibility bit; UnpackSnapshot below reads exactly that.
void hxMoveableItem::PackSnapshot(hxDeltaBitMsg& msg) const { rigidBody.PackSnapshot(msg); }

void hxMoveableItem::UnpackSnapshot(hxDeltaBitMsg& msg) {
    rigidBody.UnpackSnapshot(msg);
    // Visuals are refreshed only when the snapshot brought something new.
    if (msg.HasChanged()) RefreshVisualsAndSound();
}

void hxMoveableItem::Save(hxSaveGame* savefile) const { savefile->WriteStaticObject(rigidBody); }

void hxMoveableItem::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(rigidBody);
    // hxItem::Restore points the entity at itemPhysics, so this has to run after it for the rigid
    // body to be the one in use.
    StorePhysicsPointer(&rigidBody);
}

// Spawns an item from a definition name and throws it. Returns null when the spawn fails. The
// caller needs no cleanup, because a removal is queued in either case: after removeDelayMs, or
// after DROPPED_LIFETIME_MS when that is 0.
hxEntity* hxMoveableItem::DropItem(const char* defName, const hxVec3& origin, const hxMat3& axis,
                                   const hxVec3& velocity, int activateDelayMs, int removeDelayMs) {
    hxDict args;
    args.Set("classname", defName != nullptr ? defName : "");
    // This key makes Pickup remove the item instead of respawning it, and "nodrop" below keeps it
    // from being set on the floor.
    args.Set("dropped", "1");
    args.Set("nodrop", "1");
    if (activateDelayMs != 0) args.Set("triggerFirst", "1");
    hxEntity* item = nullptr;
    if (!gameLocal.SpawnEntityDef(args, &item) || item == nullptr) return nullptr;
    item->physics->PlaceOrigin(origin);
    item->physics->PlaceAxis(axis);
    item->physics->AssignLinearVelocity(velocity, 0);
    item->RefreshVisualsAndSound();
    // The item activates itself after the delay. Since "triggerFirst" is set and the activator is
    // no player, Event_Trigger only arms it; until then touches are refused, so whoever threw it
    // does not catch it at once.
    if (activateDelayMs != 0) item->PostEventAfterMs(&EV_Activate, activateDelayMs, item);
    item->PostEventAfterMs(&EV_Remove, removeDelayMs != 0 ? removeDelayMs : DROPPED_LIFETIME_MS);
    return item;
}

namespace {

bool EndsWithNoCase(const char* text, const char* suffix) {
    const size_t length = std::strlen(text);
    const size_t tail = std::strlen(suffix);
    // The length test comes first so that the pointer arithmetic cannot step in front of the text.
    return length >= tail && hxStr::CompareNoCase(text + length - tail, suffix) == 0;
}

}  // namespace

// Drops what an entity's keys name for one kind. With kind "Body", the key "def_dropBodyItem"
// names the item, and "dropBodyItemJoint", "dropBodyItemRotation" and "dropBodyItemOffset" place
// it. New items are appended to the list, which may be null and is not emptied first.
void hxMoveableItem::SpawnDroppedItems(hxEntity* entity, const char* kind, hxList<hxEntity*>* list) {
    if (entity == nullptr || kind == nullptr) return;
    char prefix[MAX_DROP_KEY_CHARS];
    std::snprintf(prefix, sizeof(prefix), "def_drop%sItem", kind);
    for (const hxKeyValue* kv = entity->spawnArgs.MatchPrefix(prefix); kv != nullptr;
         kv = entity->spawnArgs.MatchPrefix(prefix, kv)) {
        const char* key = kv->Key().Text();
        // The prefix also matches helper keys that belong to an item, and these must not be
        // spawned as items themselves.
        if (EndsWithNoCase(key, "Joint") || EndsWithNoCase(key, "Rotation")) continue;
        // Skips "def_", leaving the stem from which the helper keys are built.
        const hxStr base(key + 4);
        char name[MAX_DROP_KEY_CHARS];

        std::snprintf(name, sizeof(name), "%sJoint", base.Text());
        const hxStr jointName(entity->spawnArgs.GetString(name, ""));
        hxVec3 origin = entity->physics->OriginOf(0);
        hxMat3 axis = entity->physics->AxisOf(0);
        const hxAnimator* animator = entity->AnimatorOf();
        const int joint = animator != nullptr ? animator->FindJoint(jointName.Text()) : -1;
        // The joint position goes into separate variables, so a failed lookup leaves the entity's
        // own origin and axis in use. The warning is then given, but the item still drops.
        hxVec3 jointOrigin;
        hxMat3 jointAxis;
        if (joint >= 0 && entity->IsType(hxAnimatedEntity::Type) &&
            static_cast<hxAnimatedEntity*>(entity)->JointWorldTransform(joint, gameLocal.gameTime, jointOrigin,
                                                                        jointAxis)) {
            origin = jointOrigin;
            axis = jointAxis;
        } else {
            gameLocal.Warning("%s refers to invalid joint '%s' on entity '%s'\n", name, jointName.Text(),
                              entity->NameText());
        }

        hxAngles angles(0.0f, 0.0f, 0.0f);
        const char* rotation = g_dropItemRotation.StringValue();
        // A rotation set in the cvar overrides the keys of each item. Numbers missing from the
        // text leave their angles at 0.
        if (rotation != nullptr && rotation[0] != '\0') {
            std::sscanf(rotation, "%f %f %f", &angles.pitch, &angles.yaw, &angles.roll);
        } else {
            std::snprintf(name, sizeof(name), "%sRotation", base.Text());
            entity->spawnArgs.GetAngles(name, "0 0 0", angles);
        }
        const hxMat3 dropAxis = angles.ToMat3() * axis;

        std::snprintf(name, sizeof(name), "%sOffset", base.Text());
        hxVec3 offset(0.0f, 0.0f, 0.0f);
        entity->spawnArgs.GetVector(name, "0 0 0", offset);

        // The offset is added in world axes and does not turn with the joint. The zeros make the
        // item touchable at once and give it the default lifetime.
        hxEntity* item = DropItem(kv->Value().Text(), origin + offset, dropAxis, hxVec3(0.0f, 0.0f, 0.0f), 0, 0);
        if (item != nullptr && list != nullptr) list->Append(item);
    }
    char skinKey[MAX_DROP_KEY_CHARS];
    // This skin is for the entity that dropped the items, and it is applied once after the loop,
    // even when nothing was spawned.
    std::snprintf(skinKey, sizeof(skinKey), "skin_drop%s", kind);
    const char* skinName = entity->spawnArgs.GetString(skinKey, "");
    if (skinName[0] != '\0' && declManager != nullptr) entity->AssignSkin(declManager->FindSkin(skinName));
}
