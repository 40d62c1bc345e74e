// hxItem and its relatives: pick-ups, power-ups, objectives and flags.
#include "matchmod/Item.h"

#include "matchmod/AFEntity.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/physics/ClipModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// constinit makes these definitions constant-initialized, so they are complete before any
// constructor of a global object runs.
constinit const hxEventDef EV_DropToFloor(FAMILY_EVENT, "<dropToFloor>");
constinit const hxEventDef EV_Respawn(FAMILY_EVENT, "respawn");
constinit const hxEventDef EV_RespawnFx(FAMILY_EVENT, "<respawnFx>");
constinit const hxEventDef EV_Getplayerpos(FAMILY_EVENT, "<getplayerpos>");
constinit const hxEventDef EV_Hideobjective(FAMILY_EVENT, "<hideobjective>", "e");
constinit const hxEventDef EV_Camshot(FAMILY_EVENT, "<camshot>");
constinit const hxEventDef EV_SetGravity(FAMILY_EVENT, "<setGravity>");
constinit const hxEventDef EV_Resetflag(FAMILY_EVENT, "<resetflag>");
constinit const hxEventDef EV_Linktrigger(FAMILY_EVENT, "<linktrigger>");
constinit const hxEventDef EV_Resetspawn(FAMILY_EVENT, "<resetspawn>");

namespace {
// Holds addresses, not copies. An event defined above belongs to the family only if it is entered
// here as well.
const hxEventDef* const itemEventList[] = {
    &EV_DropToFloor,
    &EV_Respawn,
    &EV_RespawnFx,
    &EV_Getplayerpos,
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
HX_EVENT(EV_Touch, hxItem::Event_Touch)
HX_EVENT(EV_Respawn, hxItem::Event_Respawn)
HX_EVENT(EV_Activate, hxItem::Event_Trigger)
HX_END_CLASS
HX_CLASS_DECLARATION(hxItem, hxItemPowerup)
HX_CLASS_DECLARATION_EVENTS(hxItem, hxMoveableItem)
HX_EVENT(EV_Gib, hxMoveableItem::Event_Gib)
HX_END_CLASS

namespace {

// The pick-up box of an item without a clip model of its own.
const hxBounds ITEM_BOUNDS(hxVec3(-16.0f, -16.0f, 0.0f), hxVec3(16.0f, 16.0f, 32.0f));
// The item itself has trigger contents, while its movement is clipped against solid contents only.
constexpr int ITEM_CLIP_MASK = CONTENTS_SOLID;

}  // namespace

// =============================================================================================
// hxItem
// =============================================================================================

void hxItem::Spawn() {
    // The shape and the origin are taken from the physics the entity has now. Both must be read
    // before InstallPhysics puts itemPhysics in its place.
    const hxClipModel* own = physics != nullptr && physics->ClipModelCount() > 0 ? physics->ClipModelAt(0) : nullptr;
    const hxBounds bounds = own != nullptr ? own->bounds : ITEM_BOUNDS;
    const hxVec3 origin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    itemPhysics.SetOwnerEntity(this);
    itemPhysics.SetClipModel(new hxClipModel(bounds, CONTENTS_TRIGGER), 1.0f, 0, true);
    itemPhysics.AssignContents(CONTENTS_TRIGGER);
    itemPhysics.AssignClipMask(ITEM_CLIP_MASK);
    itemPhysics.AssignGravity(gameLocal.GetGravity());
    itemPhysics.PlaceOrigin(origin);
    InstallPhysics(&itemPhysics);
    EnableThinking(TH_PHYSICS);

    // Without a "respawn" key this is 0, which Pickup takes to mean that the item does not come
    // back.
    respawnMsec = SecondsToMs(spawnArgs.GetFloat("respawn", "0"));
    waitingForTrigger = spawnArgs.GetInt("triggerFirst", "0") != 0;

    // Bought or handed out: only that player takes it, and at once.
    if (const hxKeyValue* given = spawnArgs.FindKey("givenToPlayer")) {
        // The number indexes the entity table, so it must lie within the client slots, and the
        // entity found there must really be a player.
        const int number = std::atoi(given->Value().Text());
        hxEntity* entity = number >= 0 && number < MAX_CLIENTS ? gameLocal.entities[number] : nullptr;
        // Comes last because Pickup reads respawnMsec and waitingForTrigger, which are set just
        // above.
        if (entity != nullptr && entity->IsType(hxPlayer::Type)) Pickup(static_cast<hxPlayer*>(entity));
    }
}

// itemPhysics is a member and is gone before the base class destructor runs, so the entity has to
// let go of it first.
hxItem::~hxItem() { InstallPhysics(nullptr); }

void hxItem::GetAttributes(hxDict& attributes) const {
    for (int i = 0; i < spawnArgs.Count(); i++) {
        const hxKeyValue* kv = spawnArgs.PairAt(i);
        // Other keys are passed over. "inv_armor" is handed on as "armor", four characters
        // shorter.
        if (std::strncmp(kv->Key().Text(), "inv_", 4) != 0) continue;
        attributes.Set(kv->Key().Text() + 4, kv->Value().Text());
    }
}

bool hxItem::GiveToPlayer(hxPlayer* player) { return player != nullptr && player->GiveItem(this); }

bool hxItem::Pickup(hxPlayer* player) {
    // All refusals come before GiveToPlayer, which changes the player. Whenever false is returned
    // the item stays where it is.
    if (player == nullptr || player->health <= 0 || player->spectating) return false;
    if (IsConcealed() || waitingForTrigger) return false;
    if (const hxKeyValue* given = spawnArgs.FindKey("givenToPlayer")) {
        if (std::atoi(given->Value().Text()) != player->entityNumber) return false;
    }
    if (!GiveToPlayer(player)) return false;
    // A client only shows the pick-up; the server hides or removes the item.
    if (gameLocal.isClient) return true;
    if (gameLocal.isMultiplayer && entityDefNumber >= 0) {
        gameLocal.multiplayerGame.PlayGlobalItemAcquireSound(entityDefNumber);
    }

    // Three kinds of item are taken for good: dropped ones, those given to one player, and those
    // without a respawn time.
    if (spawnArgs.GetInt("dropped", "0") != 0 || spawnArgs.FindKey("givenToPlayer") != nullptr || respawnMsec <= 0) {
        itemPhysics.AssignContents(0);
        Conceal();
        // Removal is posted rather than done here, because this method, and perhaps Spawn or a
        // touch, is still running on the object.
        PostEventAfterMs(&EV_Remove, 0);
        return true;
    }
    itemPhysics.AssignContents(0);
    Conceal();
    // With "respawn" at 20 the item returns after 20000 ms. Contents of 0 keep it from being
    // touched until then.
    PostEventAfterMs(&EV_Respawn, respawnMsec);
    return true;
}

void hxItem::Event_Touch(hxEntity* other, const hxTrace*) {
    if (other == nullptr || !other->IsType(hxPlayer::Type)) return;
    Pickup(static_cast<hxPlayer*>(other));
}

void hxItem::Event_Respawn() {
    // Undoes both steps of Pickup: the trigger contents make the item touchable again and Reveal
    // shows it.
    itemPhysics.AssignContents(CONTENTS_TRIGGER);
    Reveal();
}

void hxItem::Event_Trigger(hxEntity*) { waitingForTrigger = false; }

// =============================================================================================
// hxItemPowerup
// =============================================================================================

int32_t hxItemPowerup::DurationMsec(double seconds) {
    // Tested before scaling, since -1 would otherwise turn into -1000 ms and lose its meaning of
    // endless.
    if (seconds == -1.0) return -1;
    if (std::isnan(seconds)) return 0;
    const double ms = std::round(seconds * 1000.0);
    // The clamp works on the double, because converting a value outside the int range is
    // undefined. 2.5 seconds give 2500.
    return int32_t(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

void hxItemPowerup::Spawn() {
    time = DurationMsec(std::atof(spawnArgs.GetString("time", "30")));
    kind = spawnArgs.GetInt("type", "0");
    deadline = 0;
    // Only a dropped powerup with an end gets a deadline; 0 means none. Dropped at game time 50000
    // with 12 seconds left, it gets 62000 and is removed at that same moment.
    if (spawnArgs.GetInt("dropped", "0") != 0 && time != -1) {
        deadline = int32_t(std::clamp<int64_t>(int64_t(time) + gameLocal.gameTime, INT32_MIN, INT32_MAX));
        PostEventAfterMs(&EV_Remove, std::max(time, 0));
    }
}

bool hxItemPowerup::GiveToPlayer(hxPlayer* player) {
    if (player == nullptr || player->spectating) return false;
    if (kind < 0 || kind >= MAX_POWERUPS) return false;
    int duration = time;
    // The time spent lying on the floor is lost: with a deadline of 62000, a pick-up at 55000
    // grants 7000 ms. Other powerups grant their full time, and -1 passes through as endless.
    if (deadline > 0) duration = std::max(0, deadline - gameLocal.gameTime);
    if (!gameLocal.isClient) player->GrantPowerup(kind, duration);
    // The result is not looked at: once the kind is valid the powerup counts as used, so Pickup
    // goes on to hide or remove it.
    player->GiveItem(this);
    return true;
}
