// hxProjectile as an entity: its class record and events, construction, spawning, teardown, the
// save record and the helpers that read flight parameters from a definition.
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

// Sets a projectile up as an entity and carries it through a save game. The constructor gives
// members a valid resting state, Spawn then moves the entity onto its own flightPhysics member,
// and the destructor detaches that member again. Save and Restore form a pair that must read and
// write the same fields in the same order, with the owner packed by RawHandle and unpacked by
// HandleFromRaw. The light is held by a handle where -1 means none, a rule shared by DropLightDef,
// Restore and the destructor.
constinit const hxEventDef EV_Explode(FAMILY_EVENT, "<explode>");
constinit const hxEventDef EV_Fizzle(FAMILY_EVENT, "<fizzle>");
constinit const hxEventDef EV_Radiusdmg(FAMILY_EVENT, "<radiusdmg>", "E");
constinit const hxEventDef EV_Residualdmg(FAMILY_EVENT, "<residualdmg>", "E");
constinit const hxEventDef EV_Emitdmg(FAMILY_EVENT, "<emitdmg>", "E");
constinit const hxEventDef EV_LaunchWarheads(FAMILY_EVENT, "launchWarheads");

namespace {
// EV_Touch is handled by the class but defined elsewhere, so it is not listed here.
const hxEventDef* const projectileEventList[] = {
    &EV_Explode,
    &EV_Fizzle,
    &EV_Radiusdmg,
    &EV_Residualdmg,
    &EV_Emitdmg,
    &EV_LaunchWarheads,
};
}  // namespace

constinit const hxEventFamily hxProjectileEvents("hxProjectile", projectileEventList);

// EV_LaunchWarheads has no handler at this level; wzMIRVProjectile binds it in its own table.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxProjectile)
HX_EVENT(EV_Explode, hxProjectile::Event_Explode)
HX_EVENT(EV_Fizzle, hxProjectile::Event_Fizzle)
HX_EVENT(EV_Touch, hxProjectile::Event_Touch)
HX_EVENT(EV_Radiusdmg, hxProjectile::Event_RadiusDamage)
HX_EVENT(EV_Residualdmg, hxProjectile::Event_ResidualDamage)
HX_EVENT(EV_Emitdmg, hxProjectile::Event_EmitDamage)
HX_END_CLASS

float hxProjectile::OrientationEase(float t) {
    // NaN fails this test and gives 0. Inside the range, t = 0.25 is 30 degrees and gives 0.5,
    // while t = 0.5 is 60 degrees and already gives about 0.87, so most of the turn happens early.
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return std::sin(LerpThreePoint(0.0f, 60.0f, 90.0f, t) * hxMath::DEG_TO_RAD);
}

hxProjectile::hxProjectile() {
    visualOrientation.shapeFunc = &OrientationEase;
    const hxQuat identity(0.0f, 0.0f, 0.0f, 1.0f);
    // Zero duration between two equal rotations: no turn until a real one is set.
    visualOrientation.Init(0.0f, 0.0f, identity, identity);
    // Replicated unless the definition's "networkSync" says otherwise.
    SetFlag(EF_NETWORK_SYNC, true);
}

hxProjectile::~hxProjectile() {
    HaltSoundChannel(CHANNEL_BODY, false);
    DropLightDef();
    // flightPhysics is a member and is destroyed before the hxEntity destructor runs, so the
    // entity must let go of it here.
    InstallPhysics(nullptr);
}

void hxProjectile::Spawn() {
    flightPhysics.SetOwnerEntity(this);
    hxClipModel* current = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
    // The clip model is copied from the physics the entity had so far, so this has to come before
    // InstallPhysics replaces it. An entity without one flies with a null clip model.
    flightPhysics.SetClipModel(current != nullptr ? new hxClipModel(*current) : nullptr, 1.0f, 0, true);
    // Zero contents and clip mask leave the projectile touching nothing while it is only spawned.
    flightPhysics.AssignContents(0);
    flightPhysics.AssignClipMask(0);
    flightPhysics.SettleToRest();
    InstallPhysics(&flightPhysics);

    predictTime = spawnArgs.GetInt("predictTime", "0");
    syncPhysics = spawnArgs.GetInt("net_syncPhysics", "0") != 0;
    if (gameLocal.isClient) Conceal();
    clientPredicted = g_predictedProjectiles.IntegerValue() != 0;
}

hxEntity* hxProjectile::OwnerEntity() const { return owner.GetEntity(); }

hxVec3 hxProjectile::VelocityFromDef(const hxDict* def) {
    if (def == nullptr) return hxVec3(0.0f, 0.0f, 0.0f);
    // "speed" wins over "velocity" when both are present and is taken along the x axis: a speed of
    // 900 gives (900, 0, 0).
    if (def->FindKey("speed") != nullptr) return hxVec3(def->GetFloat("speed"), 0.0f, 0.0f);
    hxVec3 velocity;
    def->GetVector("velocity", "0 0 0", velocity);
    return velocity;
}

hxVec3 hxProjectile::GravityFromDef(const hxDict* def) {
    if (def == nullptr) return hxVec3(0.0f, 0.0f, 0.0f);
    // The key is a multiple of the game's gravity, not an acceleration: 0.5 falls at half
    // strength, and a definition without it flies straight.
    return gameLocal.GetGravity() * def->GetFloat("gravity", "0");
}

void hxProjectile::DropLightDef() {
    if (lightHandle == -1) return;
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandle);
    // Resetting the handle makes a second call harmless, which matters because the destructor
    // calls this whether or not the light was dropped before.
    lightHandle = -1;
}

int32_t hxProjectile::RawHandle(const hxEntityHandle& handle) {
    const uint32_t number = static_cast<uint32_t>(handle.EntityNum());
    // The spawn id already carries the entity number in its low bits; shifting those out leaves
    // the bare spawn identifier. Entity 5 with identifier 3 packs to 3 * 4096 + 5 = 12293.
    const uint32_t spawn = static_cast<uint32_t>(handle.GetSpawnId()) >> GENTITYNUM_BITS;
    return static_cast<int32_t>((spawn << GENTITYNUM_BITS) | number);
}

hxEntityHandle hxProjectile::HandleFromRaw(int32_t raw) {
    hxEntityHandle handle;
    const uint32_t bits = static_cast<uint32_t>(raw);
    // The mask keeps the low bits only, so 12293 splits back into entity 5 and identifier 3.
    const int64_t number = static_cast<int64_t>(bits & (MAX_GENTITIES - 1));
    const uint32_t spawn = bits >> GENTITYNUM_BITS;
    // A damaged record must not name a slot outside the entity table.
    if (raw == 0 || number < 0 || number >= MAX_GENTITIES || spawn == 0 || spawn > MAX_SPAWN_ID) return handle;
    handle.SetSpawnId(static_cast<int32_t>((spawn << GENTITYNUM_BITS) | static_cast<uint32_t>(number)));
    return handle;
}

namespace {
void WriteAnglesAsFloats(hxSaveGame* savefile, const hxAngles& angles) {
    savefile->WriteFloat(angles.pitch);
    savefile->WriteFloat(angles.yaw);
    savefile->WriteFloat(angles.roll);
}
void ReadAnglesAsFloats(hxRestoreGame* savefile, hxAngles& angles) {
    savefile->ReadFloat(angles.pitch);
    savefile->ReadFloat(angles.yaw);
    savefile->ReadFloat(angles.roll);
}
}  // namespace

// Fields carry no names or tags in the calls here, so adding, dropping or moving one means the
// same change in Restore.
void hxProjectile::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(statWeaponIndex);
    savefile->WriteInt(RawHandle(owner));
    savefile->WriteByte(behaviourFlags);
    savefile->WriteFloat(damageScale);
    savefile->WriteRenderLight(lightParms);
    savefile->WriteInt(lightHandle);
    savefile->WriteVec3(lightOffset);
    savefile->WriteInt(lightFadeStart);
    savefile->WriteInt(lightFadeEnd);
    savefile->WriteVec3(lightColor);
    savefile->WriteStaticObject(flightPhysics);
    WriteAnglesAsFloats(savefile, spinAngles);
    WriteAnglesAsFloats(savefile, spinRate);
    savefile->WriteBool(speedCurveActive);
    savefile->WriteFloat(speedCurve.startTime);
    savefile->WriteFloat(speedCurve.duration);
    savefile->WriteFloat(speedCurve.startValue);
    savefile->WriteFloat(speedCurve.endValue);
    savefile->WriteInt(flyEffect.GetSpawnId());
    savefile->WriteFloat(flyEffectAttenuateSpeed);
    savefile->WriteInt(bouncesLeft);
    savefile->WriteInt(actorHits);
    savefile->WriteInt(flightState);
}

void hxProjectile::Restore(hxRestoreGame* savefile) {
    int32_t rawOwner = 0;
    int32_t flyEffectId = 0;
    float curve[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    savefile->ReadInt(statWeaponIndex);
    savefile->ReadInt(rawOwner);
    owner = HandleFromRaw(rawOwner);
    savefile->ReadByte(behaviourFlags);
    savefile->ReadFloat(damageScale);
    savefile->ReadRenderLight(lightParms);
    savefile->ReadInt(lightHandle);
    savefile->ReadVec3(lightOffset);
    savefile->ReadInt(lightFadeStart);
    savefile->ReadInt(lightFadeEnd);
    savefile->ReadVec3(lightColor);
    savefile->ReadStaticObject(flightPhysics);
    // The entity's physics pointer is not part of this record, so it is aimed at the member just
    // read.
    StorePhysicsPointer(&flightPhysics);
    ReadAnglesAsFloats(savefile, spinAngles);
    ReadAnglesAsFloats(savefile, spinRate);
    savefile->ReadBool(speedCurveActive);
    for (float& value : curve) savefile->ReadFloat(value);
    // The four floats arrive as start time, duration, start value and end value, the order Save
    // wrote them.
    speedCurve.Init(curve[0], curve[1], curve[2], curve[3]);
    savefile->ReadInt(flyEffectId);
    flyEffect.SetSpawnId(flyEffectId);
    savefile->ReadFloat(flyEffectAttenuateSpeed);
    savefile->ReadInt(bouncesLeft);
    savefile->ReadInt(actorHits);
    savefile->ReadInt(flightState);
    // A state outside the table would make every later test of it meaningless.
    if (flightState < Spawned || flightState > ExplodedPredicted) flightState = Spawned;

    if (savefile->Failed()) {
        // After a failed read the handle may be any number, and DropLightDef would later free a
        // light this projectile does not own.
        lightHandle = -1;
        return;
    }
    // The saved handle belonged to the render world of the saving session, so it only tells that
    // there was a light. A new one is created from the restored lightParms, or none when there is
    // no render world.
    if (lightHandle != -1) {
        lightHandle = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->CreateLightDef(lightParms) : -1;
    }
}
