// The tram car's crew, doors and damage: the driver, occupants and mounted weapons it spawns from
// position definitions and binds to itself, its two-part doors, voice lines, what damages it and
// its death.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/mover/TramCar.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/script/Thread.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Builds the tram's crew and doors from definitions, then passes activation, speech, door movement
// and damage on to them or to the tram. SpawnCrew runs once from SpawnTracks and fills the driver,
// occupant, weapon and door handles that the other methods use. Each door handle names the outer
// part, whose bind master is the hinge. Handles may be empty or go stale, so users fetch the
// entity and test it. Death switches damage off, posts the blast and then posts the tram's own
// removal.
constexpr int LEGS_CHANNEL = 2;

// Keeps each entity once. A null from a failed spawn is compared in the same way, so the list
// holds at most one empty handle.
void AppendUnlessListed(hxList<hxEntityHandle>& list, hxEntity* entity) {
    for (int i = 0; i < list.Num(); i++) {
        if (list[i].GetEntity() == entity) return;
    }
    list.Append(hxEntityHandle(entity));
}

hxEntity* SpawnMover(hxDict& args) {
    hxEntity* mover = gameLocal.SpawnEntityByDefName("func_mover", &args);
    // An entity of another class is removed and reported as null, so SpawnDoor gets a real mover
    // or nothing.
    if (mover != nullptr && !mover->IsType(hxMover::Type)) {
        mover->PostEventAfterMs(&EV_Remove, 0);
        return nullptr;
    }
    return mover;
}

}  // namespace

void wzTramCar::SpawnCrew() {
    // The driver's position definition names its character under "def_occupant", the same key that
    // ordinary occupants use.
    driver = hxEntityHandle(SpawnPositioned(spawnArgs.GetString("def_driver", ""), "def_occupant"));
    // Visits every key that begins with the prefix, so numbered keys each add one weapon; keys
    // with an empty value are skipped.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_weapon"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("def_weapon", kv)) {
        if (kv->Value().Length() == 0) continue;
        hxEntity* weapon = SpawnPositioned(kv->Value().Text(), "def_weapon");
        // Only weapons that are actors have a legs channel to put into the idle animation.
        if (weapon != nullptr && weapon->IsType(hxActor::Type)) {
            static_cast<hxActor*>(weapon)->SetBlendAndPlayIdle(LEGS_CHANNEL, "idle", 0);
        }
        AppendUnlessListed(weapons, weapon);
    }
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_occupant"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("def_occupant", kv)) {
        if (kv->Value().Length() == 0) continue;
        AppendUnlessListed(occupants, SpawnPositioned(kv->Value().Text(), "def_occupant"));
    }
    leftDoor = hxEntityHandle(SpawnDoor("clipModel_doorLeft"));
    rightDoor = hxEntityHandle(SpawnDoor("clipModel_doorRight"));
}

hxEntity* wzTramCar::SpawnPositioned(const char* positionDef, const char* key) {
    const hxDict* position = gameLocal.FindEntityDefDict(positionDef, false);
    if (position == nullptr) return nullptr;
    // A second look-up: the position definition says where to place something, and its entry under
    // the given key names what to spawn.
    const hxDict* def = gameLocal.FindEntityDefDict(position->GetString(key, ""), false);
    if (def == nullptr) return nullptr;
    // Copied because the keys set below belong to this one spawn and must not change the shared
    // definition.
    hxDict args(*def);
    char text[128];
    // Reduces "waitForTrigger" to "0" or "1" for the spawned entity's "trigger" key.
    std::snprintf(text, sizeof(text), "%i", spawnArgs.GetInt("waitForTrigger", "0") != 0 ? 1 : 0);
    args.Set("trigger", text);
    hxVec3 offset(0.0f, 0.0f, 0.0f);
    position->GetVector("spawn_offset", "0 0 0", offset);
    // The offset is in the tram's own axes, so it is turned by the tram's axis before being added
    // to its origin.
    const hxVec3 origin = physicsObj.OriginOf(0) + offset * physicsObj.AxisOf(0);
    args.Set("origin", origin.ToString(2));
    // Adds a whole number of degrees to the tram's "angle" key: 90 with an offset of 180 gives
    // 270. The key is used here, not the current physics axis.
    std::snprintf(text, sizeof(text), "%f",
                  spawnArgs.GetFloat("angle", "0") + static_cast<float>(position->GetInt("spawn_facing_offset", "0")));
    args.Set("angle", text);
    args.Set("bind", NameText());
    // Stays null if the spawn yields nothing, and callers test for that.
    hxEntity* entity = nullptr;
    gameLocal.SpawnEntityDef(args, &entity);
    return entity;
}

hxEntity* wzTramCar::SpawnDoor(const char* tramKey) {
    const hxDict* door = gameLocal.FindEntityDefDict(spawnArgs.GetString(tramKey, ""), false);
    if (door == nullptr) return nullptr;
    hxDict args;
    // The motion keys go onto the spawned parts because OperateDoor later reads them from the door
    // entity, not from this definition.
    for (const char* key : {"open_rotation", "close_rotation", "open_dir", "close_dir", "distExt"}) {
        args.Set(key, door->GetString(key, ""));
    }
    hxVec3 offset(0.0f, 0.0f, 0.0f);
    door->GetVector("offset", "0 0 0", offset);
    args.Set("origin", (physicsObj.OriginOf(0) + offset * physicsObj.AxisOf(0)).ToString(2));
    args.Set("rotation", physicsObj.AxisOf(0).ToString(2));
    args.Set("clipModel", door->GetString("clipModel", ""));
    args.Set("bind", NameText());
    hxEntity* hinge = SpawnMover(args);
    // Without a hinge the extension has nothing to ride on: no unbound door part is spawned.
    if (hinge == nullptr) return nullptr;
    // The same arguments serve for the second part, so both start at one origin and rotation; only
    // the clip model and the bind parent differ.
    args.Set("clipModel", door->GetString("clipModelExt", ""));
    args.Set("bind", hinge->NameText());
    return SpawnMover(args);
}

void wzTramCar::OperateDoor(const char* action, hxEntity* door) {
    if (door == nullptr) return;
    const hxStr rotationKey = hxStr(action) + "_rotation";
    const hxStr dirKey = hxStr(action) + "_dir";
    // The door is bound to its hinge, so its attach master is the part to turn. The action forms
    // the key names: "open" reads "open_rotation" and "open_dir".
    if (hxEntity* hinge = door->AttachMaster()) {
        hxAngles angles(0.0f, 0.0f, 0.0f);
        door->spawnArgs.GetAngles(rotationKey.Text(), "0 0 0", angles);
        const hxVec3 turn(angles.pitch, angles.yaw, angles.roll);
        hinge->ProcessEvent(&EV_RotateOnce, &turn);
    }
    hxVec3 dir(0.0f, 0.0f, 0.0f);
    door->spawnArgs.GetVector(dirKey.Text(), "0 0 0", dir);
    // A zero direction is left alone, which makes the slide zero as well.
    if (dir.LengthSqr() > 0.0f) dir.Normalize();
    // Only the direction of the vector counts: "0 2 0" with a "distExt" of 40 slides by 0 40 0.
    const hxVec3 move = dir * door->spawnArgs.GetFloat("distExt", "0");
    // The slide is posted half a second after the hinge is told to turn.
    door->PostEventAfterMs(&EV_MoveAlongVector, 500, &move);
}

void wzTramCar::OpenDoors() {
    if (animator.ModelDef() != nullptr) {
        const int anim = animator.FindAnim("open");
        // Index 0 means that no such animation exists. The doors are operated either way.
        if (anim != 0) animator.PlayAnim(0, anim, gameLocal.gameTime, 0);
    }
    OperateDoor("open", leftDoor.GetEntity());
    OperateDoor("open", rightDoor.GetEntity());
}

void wzTramCar::CloseDoors() {
    if (animator.ModelDef() != nullptr) {
        const int anim = animator.FindAnim("close");
        if (anim != 0) animator.PlayAnim(0, anim, gameLocal.gameTime, 0);
    }
    OperateDoor("close", leftDoor.GetEntity());
    OperateDoor("close", rightDoor.GetEntity());
}

hxEntity* wzTramCar::DriverSpeak(const char* key, bool random) {
    hxEntity* entity = driver.GetEntity();
    if (entity == nullptr || !entity->IsType(hxAI::Type)) return nullptr;
    hxAI* ai = static_cast<hxAI*>(entity);
    // A driver who is still speaking is not interrupted. Null tells the caller that nothing was
    // said; otherwise the speaker is returned.
    if (ai->speakTime != 0 && ai->speakTime > gameLocal.gameTime) return nullptr;
    ai->Speak(key, random);
    return ai;
}

hxEntity* wzTramCar::OccupantSpeak(const char* key, bool random) {
    // An empty list would make the random range 0 to -1.
    if (occupants.Num() == 0) return nullptr;
    // One occupant is drawn, and there is no second try if that one is gone, is not an AI or is
    // still speaking.
    hxEntity* entity = occupants[RandomIntRange(0, occupants.Num() - 1)].GetEntity();
    if (entity == nullptr || !entity->IsType(hxAI::Type)) return nullptr;
    hxAI* ai = static_cast<hxAI*>(entity);
    if (ai->speakTime != 0 && ai->speakTime > gameLocal.gameTime) return nullptr;
    ai->Speak(key, random);
    return ai;
}

float wzTramCar::HealthFraction() const {
    const float most = spawnArgs.GetFloat("health", "0");
    // Avoids dividing by a missing or near-zero "health" key; such a tram counts as undamaged.
    if (std::fabs(most) <= 0.001f) return 1.0f;
    // 150 of 200 gives 0.75, hence a DamageScale of 0.25. The result is not clamped, so health
    // below zero gives a negative fraction.
    return static_cast<float>(health) / most;
}

bool wzTramCar::IsEntityInside(const hxEntity* entity) const {
    if (entity == nullptr || entity->physics == nullptr) return false;
    // Only the centre of the entity has to lie within the tram's world bounds, and a centre
    // exactly on a face counts as inside.
    const hxVec3 centre = entity->physics->WorldBoundsOf().GetCenter();
    const hxBounds& ours = physicsObj.WorldBoundsOf();
    for (int i = 0; i < 3; i++) {
        if (centre[i] < ours[0][i] || centre[i] > ours[1][i]) return false;
    }
    return true;
}

void wzTramCar::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                              const char* damageDefName, float damageScale, int location) {
    if (attacker != nullptr && attacker->physics != nullptr) {
        const hxBounds& theirs = attacker->physics->WorldBoundsOf();
        const hxBounds& ours = physicsObj.WorldBoundsOf();
        bool inside = true;
        for (int i = 0; i < 3; i++) {
            // Stricter than IsEntityInside: the attacker's whole box must fit within the tram's on
            // all three axes, so someone who sticks out on one axis still does damage.
            if (theirs[1][i] > ours[1][i] || theirs[0][i] < ours[0][i]) inside = false;
        }
        // A crew member firing from inside does the tram no harm.
        if (inside) return;
    }
    if (g_debugVehicle.IntegerValue() == 3 && attacker != nullptr) {
        gameLocal.Printf("Was damaged by %s.  Current damage scale: %f\n", attacker->NameText(), DamageScale());
    }
    wzSplineMover::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
}

void wzTramCar::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                 hxEntity* attacker) {
    wzSplineMover::ShowDamageEffect(collision, direction, damageDefName, attacker);
    // No extra effect until half the health is gone; after that it shows on about one hit in four
    // with the default frequency.
    if (DamageScale() < 0.5f || RandomFraction() > spawnArgs.GetFloat("damageEffectFreq", "0.25")) return;
    hxVec3 d = physicsObj.WorldBoundsOf().GetCenter() - collision.endPosition;
    if (d.LengthSqr() > 0.0f) d.Normalize();
    // The sign tells which side was hit. With the centre at 0 0 0 and a hit at 100 0 0, a normal
    // of -1 0 0 faces the centre and gives 1, so the internal effect is used; a normal of 1 0 0
    // gives the external one.
    const char* key = d * collision.contact.normal > 0.0f ? "fx_damage_internal" : "fx_damage_external";
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, key, nullptr);
    if (effect == nullptr) return;
    PlayEffectAt(effect, collision.endPosition, collision.contact.normal.ToMat3WithAxis(2), false,
                 hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void wzTramCar::OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    const hxVec3 centre = physicsObj.WorldBoundsOf().GetCenter();
    // Cleared first, so the tram no longer takes damage by the time its own blast goes off.
    SetFlag(EF_TAKEDAMAGE, false);
    for (int channel = 0; channel < 8; channel++) HaltSoundChannel(channel, false);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_explode", nullptr)) {
        gameLocal.PlayEffect(effect, physicsObj.OriginOf(0), physicsObj.AxisOf(0), false, hxVec3(0.0f, 0.0f, 0.0f),
                             false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    const hxStr damage = spawnArgs.GetString("def_damage_explode", "");
    // Posted ahead of EV_Remove, because the handler runs on this tram and needs it to exist. The
    // centre was taken at the top, before the tram is concealed.
    PostEventAfterMs(&EV_TramCar_radiusDamage, 0, &centre, damage.Text());
    Conceal();
    PostEventAfterMs(&EV_Remove, 0);
}

// ---- Events ----------------------------------------------------------------------------------------

void wzTramCar::OnDriverSpeak(const char* key) { hxThread::ReturnEntity(DriverSpeak(key, false)); }

// Hands the script a null entity when the tram has no living driver handle.
void wzTramCar::OnGetDriver() { hxThread::ReturnEntity(driver.GetEntity()); }

void wzTramCar::OnTramActivate(hxEntity* activator) {
    // A spawner's activation only registers the tram with that spawner; the crew is not woken by
    // it.
    if (activator != nullptr && activator->IsType(wzSpawner::Type)) {
        static_cast<wzSpawner*>(activator)->AddActiveEntity(this);
        return;
    }
    if (hxEntity* entity = driver.GetEntity()) entity->ProcessEvent(&EV_Activate, activator);
    // Stale handles are dropped first, from the end so that the indices stay valid. The next loop
    // still tests each entity, since activating one occupant may affect another.
    for (int i = occupants.Num() - 1; i >= 0; i--) {
        if (occupants[i].GetEntity() == nullptr) occupants.RemoveIndex(i);
    }
    for (int i = occupants.Num() - 1; i >= 0; i--) {
        if (hxEntity* entity = occupants[i].GetEntity()) entity->ProcessEvent(&EV_Activate, activator);
    }
}

void wzTramCar::OnRadiusDamage(const hxVec3* origin, const char* damageDefName) {
    if (origin == nullptr) return;
    // The tram itself fills all four entity arguments, so the blast is credited to it.
    gameLocal.RadiusDamage(*origin, this, this, this, this, damageDefName, 1.0f);
}
