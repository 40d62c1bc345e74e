// The marine tram car: the player aboard or not, its HUD words, healing, the mounted gun, the
// driver's warnings and its save record.
#include "matchmod/mover/TramCarMarine.h"

#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/ai/AI.h"
#include "matchmod/vehicle/Vehicle.h"

#include <algorithm>
#include <cstdint>

const hxStateCallback wzTramCar_Marine::marineStates[] = {
    {"Occupied", static_cast<hxStateFunc>(&wzTramCar_Marine::State_Occupied)},
    {"NotOccupied", static_cast<hxStateFunc>(&wzTramCar_Marine::State_NotOccupied)},
    {"UsingMountedGun", static_cast<hxStateFunc>(&wzTramCar_Marine::State_UsingMountedGun)},
    {"NotUsingMountedGun", static_cast<hxStateFunc>(&wzTramCar_Marine::State_NotUsingMountedGun)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(wzTramCar, wzTramCar_Marine, wzTramCar_Marine::marineStates)
HX_EVENT(EV_UseMountedGun, wzTramCar_Marine::OnUseMountedGun)
HX_EVENT(EV_SetPlayerDamageEnt, wzTramCar_Marine::OnSetPlayerDamageEnt)
HX_END_CLASS

wzTramCar_Marine::wzTramCar_Marine() { warnedMovers.SetGranularity(16); }

wzTramCar_Marine::~wzTramCar_Marine() {
    occupationThread.Clear(true);
    mountedGunThread.Clear(true);
}

// The threads must be set up before they are given a first state. Both begin on the "not" side,
// and the occupation thread then finds out by itself whether the player is inside.
void wzTramCar_Marine::Spawn() {
    SetupStateThread(occupationThread, "PlayerOccupation");
    occupationThread.SetState("NotOccupied");
    SetupStateThread(mountedGunThread, "MountedGunInUse");
    mountedGunThread.SetState("NotUsingMountedGun");
    maxHealth = spawnArgs.GetInt("health", "0");
    healReferenceTime = 0;
    healDelay = spawnArgs.GetInt("heal_delay", "15");
    healAmount = spawnArgs.GetInt("heal_amount", "2");
}

// The HUD is picked anew on each call, because taking or leaving a seat changes which one applies.
// The result can be null, so callers test it.
hxUserInterface* wzTramCar_Marine::HudOf(const hxPlayer* player) {
    if (player == nullptr) return nullptr;
    if (player->vehicleSeat.IsInVehicle()) {
        if (hxUserInterface* hud = player->vehicleSeat.GetVehicleHud()) return hud;
    }
    return player->hud;
}

bool wzTramCar_Marine::PlayerAboard(const hxPlayer* player) const { return player != nullptr && IsEntityInside(player); }

// Avoidance, touched triggers and the speed sound run only for a moving car. Healing and the
// occupation thread also run at a standstill, so boarding a parked car is noticed.
void wzTramCar_Marine::UpdateTram() {
    if (!physicsObj.StoppedMoving()) {
        AvoidCollisions();
        FireTouchedTriggers();
        speedSoundThread.Execute();
    }
    // A "heal_delay" of 0 or less turns healing off. The sum is formed in 64 bits so that a large
    // delay cannot wrap around.
    if (healDelay > 0 && static_cast<int64_t>(gameLocal.gameTime) > static_cast<int64_t>(healReferenceTime) + healDelay &&
        health < maxHealth) {
        // Capped at maxHealth: at 99 of 100 with an amount of 2 the result is 100, not 101.
        health = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(health) + healAmount, maxHealth));
    }
    occupationThread.Execute();
}

// Stage 0 sends the HUD event once per entry and moves on to stage 1, which polls for the player.
// If there is no player or HUD at stage 0, the event is dropped, not kept for later.
int wzTramCar_Marine::State_NotOccupied(const hxStateParms& parms) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (parms.stage == 0) {
        if (hxUserInterface* hud = HudOf(player)) hud->ForwardNamedEvent("leaveTram");
        return SRESULT_STAGE(1);
    }
    if (player != nullptr && PlayerAboard(player)) {
        occupationThread.SetState("Occupied");
        // Paired with the reset in State_Occupied. A new way out of either state has to keep the
        // flag in step, or an empty car would go on taking damage.
        SetFlag(EF_TAKEDAMAGE, true);
        return SRESULT_DONE_WAIT;
    }
    return SRESULT_WAIT;
}

int wzTramCar_Marine::State_Occupied(const hxStateParms& parms) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (parms.stage == 0) {
        if (hxUserInterface* hud = HudOf(player)) hud->ForwardNamedEvent("enterTram");
        return SRESULT_STAGE(1);
    }
    // Having no local player is not treated as the player getting off: the car stays occupied,
    // damage flag included, until there is a player to test.
    if (player == nullptr) return SRESULT_WAIT;
    if (PlayerAboard(player)) {
        // This is the one place the gun thread runs, so its state stands still while the player is
        // off the car and catches up after the next boarding.
        mountedGunThread.Execute();
        if (hxUserInterface* hud = HudOf(player)) hud->SetStateReal("tram_healthpct", HealthFraction());
        return SRESULT_WAIT;
    }
    occupationThread.SetState("NotOccupied");
    SetFlag(EF_TAKEDAMAGE, false);
    return SRESULT_DONE_WAIT;
}

int wzTramCar_Marine::State_UsingMountedGun(const hxStateParms& parms) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (parms.stage == 0) {
        // The event of State_Occupied is sent again because HudOf now prefers the seat's HUD,
        // which may not have been the one told at boarding.
        if (hxUserInterface* hud = HudOf(player)) hud->ForwardNamedEvent("enterTram");
        return SRESULT_STAGE(1);
    }
    if (player != nullptr && !player->vehicleSeat.IsInVehicle()) mountedGunThread.SetState("NotUsingMountedGun");
    return SRESULT_WAIT;
}

int wzTramCar_Marine::State_NotUsingMountedGun(const hxStateParms&) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player != nullptr && player->vehicleSeat.IsInVehicle()) mountedGunThread.SetState("UsingMountedGun");
    return SRESULT_WAIT;
}

// The first weapon is taken as the mounted gun. An entity that is not a player, a car not in
// "Occupied" or a weapon already gone leaves everything as it was.
void wzTramCar_Marine::UseMountedGun(hxEntity* entity) {
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    if (!occupationThread.CurrentStateIs("Occupied") || !IsEntityInside(entity) || weapons.Num() == 0) return;
    hxEntity* gun = weapons[0].GetEntity();
    if (gun == nullptr) return;
    static_cast<hxPlayer*>(entity)->TryEnterVehicle(gun);
    if (gun->IsType(wzVehicle::Type)) static_cast<wzVehicle*>(gun)->Lock();
}

void wzTramCar_Marine::OpenDoors() {
    wzTramCar::OpenDoors();
    if (weapons.Num() == 0) return;
    hxEntity* gun = weapons[0].GetEntity();
    if (gun == nullptr || !gun->IsType(wzVehicle::Type)) return;
    wzVehicle* vehicle = static_cast<wzVehicle*>(gun);
    // Undoes the Lock of CloseDoors and UseMountedGun, ahead of the ejection, so the drivers are
    // put out of a vehicle that is already unlocked.
    vehicle->Unlock();
    vehicle->EjectAllDrivers(true);
}

void wzTramCar_Marine::CloseDoors() {
    wzTramCar::CloseDoors();
    hxPlayer* player = gameLocal.GetLocalPlayer();
    // The thread's state dates from its last run, while PlayerAboard tests the present position.
    // Asking both keeps a player who has just stepped off from being seated at the gun.
    if (player == nullptr || !occupationThread.CurrentStateIs("Occupied") || !PlayerAboard(player) ||
        weapons.Num() == 0) {
        return;
    }
    hxEntity* gun = weapons[0].GetEntity();
    if (gun == nullptr) return;
    player->TryEnterVehicle(gun);
    if (gun->IsType(wzVehicle::Type)) static_cast<wzVehicle*>(gun)->Lock();
}

// All new movers of the look are recorded, so three arriving together cause one warning. Entries
// are not taken out when a mover drops out of view, so it is not announced again on its return.
bool wzTramCar_Marine::NoteNewMovers(float yaw) {
    hxList<wzSplineMover*> seen;
    SideLook(yaw, seen);
    bool added = false;
    for (int i = seen.Num() - 1; i >= 0; i--) {
        bool known = false;
        for (int j = 0; j < warnedMovers.Num() && !known; j++) known = warnedMovers[j].GetEntity() == seen[i];
        if (known) continue;
        warnedMovers.Append(hxEntityHandle(seen[i]));
        added = true;
    }
    return added;
}

void wzTramCar_Marine::AvoidCollisions() {
    wzTramCar::AvoidCollisions();
    hxEntity* entity = driver.GetEntity();
    if (entity == nullptr || !entity->IsType(hxAI::Type)) return;
    hxAI* ai = static_cast<hxAI*>(entity);
    // This has to come before the side looks: NoteNewMovers marks what it finds, and a mover
    // marked while the driver is still talking would lose its warning.
    if (ai->speakTime != 0 && ai->speakTime > gameLocal.gameTime) return;
    // The driver points at the side the new traffic came from: no blend, once, ends its script wait.
    if (NoteNewMovers(-120.0f)) {
        DriverSpeak("lipsync_warningLeft", true);
        ai->ScriptedAnim("point_left", 0, false, true);
        // The right side is not looked at in this call, so its new movers stay unmarked and can
        // still get their warning in a later one.
        return;
    }
    if (NoteNewMovers(120.0f)) {
        DriverSpeak("lipsync_warningRight", true);
        ai->ScriptedAnim("point_right", 0, false, true);
    }
}

void wzTramCar_Marine::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                     const char* damageDefName, float damageScale, int location) {
    wzTramCar::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    if (attacker != nullptr && attacker == gameLocal.GetLocalPlayer()) return;
    // A car that accepts damage stays silent while DamageScale() is below 0.35; one that does not
    // accept it goes straight to the random test. There, with a frequency of 0.2, a draw of 0.15
    // speaks and one of 0.6 does not.
    if (AcceptsDamage() && DamageScale() < 0.35f) return;
    if (RandomFraction() > spawnArgs.GetFloat("damageWarningFreq", "0.2")) return;
    DriverSpeak("lipsync_damageWarning", true);
}

void wzTramCar_Marine::OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir, int location) {
    occupationThread.Execute();
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player != nullptr && PlayerAboard(player)) {
        // The player is released before the base class handles the death: damage forwarding stops
        // naming this car, then the seat is left.
        player->forwardDamageEnt = hxEntityHandle();
        player->ExitVehicle(true);
    }
    wzTramCar::OnKilled(inflictor, attacker, damage, dir, location);
}

void wzTramCar_Marine::OnSetPlayerDamageEnt(float on) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    player->forwardDamageEnt = on != 0.0f ? hxEntityHandle(this) : hxEntityHandle();
}

void wzTramCar_Marine::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(warnedMovers.Num());
    // Ids go out from last to first and Restore fills its list the same way: [a, b, c] is stored
    // as 3, c, b, a, and c lands at index 2 again. Change both loops together.
    for (int i = warnedMovers.Num() - 1; i >= 0; i--) savefile->WriteInt(warnedMovers[i].GetSpawnId());
    occupationThread.Save(savefile);
    mountedGunThread.Save(savefile);
    savefile->WriteInt(healReferenceTime);
    savefile->WriteInt(healDelay);
    savefile->WriteInt(healAmount);
}

void wzTramCar_Marine::Restore(hxRestoreGame* savefile) {
    const int count = savefile->ReadCount("tram warned movers", 4);
    if (count < 0 || savefile->Failed()) return;
    hxList<hxEntityHandle> warned;
    warned.SetNum(count);
    for (int i = count - 1; i >= 0; i--) {
        int32_t id = 0;
        savefile->ReadInt(id);
        warned[i].SetSpawnId(id);
    }
    occupationThread.Restore(savefile, this);
    mountedGunThread.Restore(savefile, this);
    int32_t reference = 0;
    int32_t delay = 0;
    int32_t amount = 0;
    savefile->ReadInt(reference);
    savefile->ReadInt(delay);
    savefile->ReadInt(amount);
    // The list and the healing values are taken over only once the whole record has been read, so
    // a failed load leaves them alone. The two threads have been restored in place by then.
    if (savefile->Failed()) return;
    warnedMovers = warned;
    healReferenceTime = reference;
    healDelay = delay;
    healAmount = amount;
    maxHealth = spawnArgs.GetInt("health", "0");
}
