// hxProjectile in flight: preparing and launching from the definition, the speed curve, the fuse
// at rest, the fly effect, the drawn orientation and the projectile's own light.
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Clip mask and contents bits a launched projectile uses.
constexpr int CLIP_ALWAYS = CONTENTS_SOLID | 0x1000000 /* projectileClip */ | CONTENTS_WATER | 0x200 /* shotClip */;
// Added to the clip mask by default; a definition with clipmask_rendermodel set to 0 gets
// CONTENTS_BODY in its place.
constexpr int CLIP_RENDERMODEL = 0x800;
constexpr int CLIP_LARGESHOT = 0x20000;
// The same bit that CLIP_ALWAYS tests for. As contents it is given only when no_contents is 0, and
// it then lets traces that look for this bit hit the projectile.
constexpr int CONTENTS_SHOTCLIP = 0x200;

// Seconds from a definition as milliseconds, clamped before the rounding: a huge or non-finite
// value would otherwise overflow the conversion.
int SecondsToClampedMs(float seconds) { return hxClass::SecondsToMs(seconds); }

// Quaternion composition a * b (b applied first).
hxQuat QuatProduct(const hxQuat& a, const hxQuat& b) {
    return hxQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// A zero vector comes back as zero instead of being normalized, so a projectile without velocity
// has no direction rather than an invalid one.
hxVec3 Direction(const hxVec3& v) {
    hxVec3 d = v;
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) d.Normalize();
    return d;
}

}  // namespace

// Puts the projectile in place, records who fired it and builds its light from the definition, but
// gives it no velocity. Launch reads the owner stored here, and it sets the position, axis and
// damage scale again from its own arguments.
void hxProjectile::PrepareToLaunch(hxEntity* ownerEntity, const hxVec3& start, const hxVec3& dir, hxEntity* launcher,
                                   hxEntity* ignore) {
    Detach();
    flightPhysics.PlaceOrigin(start);
    flightPhysics.PlaceAxis(dir.ToMat3());
    // The clip model belongs to the launcher when there is one, otherwise to the owner. The entity
    // in ignore is a separate matter and is handed to the physics as its pass entity.
    if (hxClipModel* model = flightPhysics.ClipModelAt(0)) model->owner = launcher != nullptr ? launcher : ownerEntity;
    flightPhysics.SetPassEntity(ignore);
    owner = hxEntityHandle(ownerEntity);

    lightParms = hxRenderLightParms();
    const char* shader = spawnArgs.GetString("mtr_light_shader", "");
    // Without a shader name the light block stays at its defaults. With a shader but no
    // light_radius the radius is 0, and FrameUpdate then creates no light, as it asks for a radius
    // above zero.
    if (shader[0] != '\0') {
        lightParms.material = declManager != nullptr ? declManager->FindMaterial(shader, false) : nullptr;
        lightParms.pointLight = true;
        const float radius = spawnArgs.GetFloat("light_radius", "0");
        lightParms.lightRadius = hxVec3(radius, radius, radius);
        hxVec3 color;
        spawnArgs.GetVector("light_color", "1 1 1", color);
        lightParms.shaderParms[0] = color.x;
        lightParms.shaderParms[1] = color.y;
        lightParms.shaderParms[2] = color.z;
        lightParms.shaderParms[3] = 1.0f;
        lightParms.detailLevel = 10.0f;
        lightParms.noShadows = cvarSystem != nullptr && cvarSystem->GetCVarInteger("com_machineSpec") <= 2;
    }
    spawnArgs.GetVector("light_offset", "0 0 0", lightOffset);
    lightFadeStart = 0;
    lightFadeEnd = 0;
    damageScale = 1.0f;
    RefreshVisualsAndSound();
    flightState = Prepared;
}

// Turns the definition into flight: speed curve, behaviour flags, clip masks, physics, fuse,
// sounds and effects. Random draws for speed, fuse, tracer and shader spin come from the game's
// shared generator, so their order and number affect every later draw.
void hxProjectile::Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity, float timeSinceFire,
                          float power) {
    const hxDict& def = spawnArgs;
    hxEntity* ownerEntity = OwnerEntity();
    // Only an owner that is not a player passes on its cinematic state; with a player or no owner
    // the projectile is not cinematic.
    cinematic = ownerEntity != nullptr && !ownerEntity->IsType(hxPlayer::Type) ? ownerEntity->cinematic : false;
    damageScale = power;

    float speed;
    if (def.FindKey("speed") != nullptr) {
        speed = def.GetFloat("speed");
        if (def.FindKey("speedRandom") != nullptr) {
            // Maps a draw from 0..1 to -1..1. With speed 1000, speedRandom 100 and a draw of 0.25
            // the result is 1000 - 0.5 * 100 = 950.
            speed += (2.0f * gameLocal.random.RandomFloat() - 1.0f) * def.GetFloat("speedRandom");
        }
    } else {
        hxVec3 velocity;
        def.GetVector("velocity", "0 0 0", velocity);
        speed = velocity.x;
    }
    // Without speed_end the curve starts and ends at the same speed, so it never becomes active
    // here and the physics alone decides the speed after launch.
    const float endSpeed = def.FindKey("speed_end") != nullptr ? def.GetFloat("speed_end") : speed;
    const int curveMs = SecondsToClampedMs(def.GetFloat("speed_duration", "0"));
    speedCurve.Init(static_cast<float>(gameLocal.gameTime), static_cast<float>(curveMs), speed, endSpeed);
    if (curveMs > 0 && endSpeed != speed) speedCurveActive = true;
    launchSpeed = speed;

    def.GetAngles("angular_velocity", "0 0 0", spinRate);
    const float linearFriction = def.GetFloat("linear_friction", "0");
    const float angularFriction = def.GetFloat("angular_friction", "0");
    const float contactFriction = def.GetFloat("contact_friction", "0");
    const float bounce = def.GetFloat("bounce", "0");
    const float mass = def.GetFloat("mass", "0");
    const float gravityScale = def.GetFloat("gravity", "0");
    // The random part only lengthens the fuse: fuse 2, fuse_random 1 and a draw of 0.5 give 2.5
    // seconds.
    const float fuse = def.GetFloat("fuse", "0") + gameLocal.random.RandomFloat() * def.GetFloat("fuse_random", "0");
    // -1, the default, means unlimited bounces; HandleImpactEx counts any other value down.
    bouncesLeft = def.GetInt("bounce_count", "-1");
    impactEntityDef = def.GetString("def_impactEntity", "");
    impactEntityCount = def.GetInt("numImpactEntities", "0");
    impactPitchMin = def.GetInt("ieMinPitch", "0");
    impactPitchMax = def.GetInt("ieMaxPitch", "0");
    impactSliceFraction = def.GetFloat("ieSlicePercentage", "0.0");
    // Clears all flags except TRACER before reading the definition, so flags from an earlier
    // launch do not carry over.
    behaviourFlags = static_cast<uint8_t>(behaviourFlags & TRACER);
    if (def.GetInt("detonate_on_world", "0") != 0) behaviourFlags |= DETONATE_ON_WORLD;
    if (def.GetInt("detonate_on_actor", "0") != 0) behaviourFlags |= DETONATE_ON_ACTOR;
    if (def.GetInt("detonate_on_bounce", "0") != 0) behaviourFlags |= DETONATE_ON_BOUNCE;
    if (def.GetInt("random_shader_spin", "0") != 0) behaviourFlags |= RANDOM_SHADER_SPIN;
    lightFadeStart = 0;
    lightFadeEnd = 0;
    if (health != 0) SetFlag(EF_TAKEDAMAGE, true);

    hxVec3 gravityVector(0.0f, 0.0f, 0.0f);
    if (std::fabs(gravityScale) > 0.001f) gravityVector = gameLocal.GetCurrentGravity(this) * gravityScale;

    Detach();
    int clipMask = CLIP_ALWAYS;
    clipMask |= def.GetInt("clipmask_rendermodel", "1") != 0 ? CLIP_RENDERMODEL : CONTENTS_BODY;
    if (def.GetInt("clipmask_largeshot", "1") != 0) clipMask |= CLIP_LARGESHOT;
    if (def.GetInt("clipmask_moveable", "0") != 0) clipMask |= CONTENTS_MOVEABLECLIP;
    if (def.GetInt("clipmask_monsterclip", "0") != 0) clipMask |= CONTENTS_MONSTERCLIP;
    int contents = 0;
    if (def.GetInt("detonate_on_trigger", "0") != 0) contents |= CONTENTS_TRIGGER;
    if (def.GetInt("no_contents", "1") == 0) contents |= CONTENTS_SHOTCLIP;

    bool tracer = false;
    // The draw is made only when the definition allows tracers, and about half of such launches
    // get the tracer model and sound.
    if (def.GetInt("tracers", "0") != 0 && gameLocal.random.RandomFloat() > 0.5f) {
        AssignModel(def.GetString("model_tracer", ""));
        behaviourFlags |= TRACER;
        tracer = true;
    }

    flightPhysics.AssignMass(mass);
    flightPhysics.AssignFriction(linearFriction, angularFriction, contactFriction);
    // A projectile that detonates on bounce passes false as the second argument. The flags must
    // therefore be read from the definition before this call.
    flightPhysics.AssignBounciness(bounce, (behaviourFlags & DETONATE_ON_BOUNCE) == 0);
    flightPhysics.AssignGravity(gravityVector);
    flightPhysics.AssignContents(contents);
    flightPhysics.AssignClipMask(clipMask);

    // The push velocity is added once, on top of the curve's speed. While the curve is active,
    // FrameUpdate resets the speed to the curve's value and keeps only the resulting direction.
    flightPhysics.AssignLinearVelocity(dir * speedCurve.ValueAt(static_cast<float>(gameLocal.gameTime)) + pushVelocity);
    flightPhysics.PlaceOrigin(start);
    flightPhysics.PlaceAxis(dir.ToMat3());

    if (!gameLocal.isClient) {
        if (fuse > 0.0f) {
            // Time already passed since the shot is taken off the fuse: 3 seconds with 0.2 elapsed
            // leaves 2800 ms. A shot older than its fuse gets a delay of 0, not a negative one.
            const int delay = std::max(0, SecondsToClampedMs(fuse - timeSinceFire));
            PostEventAfterMs(def.GetInt("detonate_on_fuse", "0") != 0 ? &EV_Explode : &EV_Fizzle, delay);
        } else {
            // Without a fuse the first physics step runs at once instead of waiting for
            // FrameUpdate, and the entity is scheduled for removal after remove_time, 1500 ms by
            // default.
            RunPhysicsStep();
            PostEventAfterMs(&EV_Remove, def.GetInt("remove_time", "1500"));
        }
    }

    const hxQuat facing = dir.ToMat3().ToQuat();
    // Start and target are the same and the duration is zero, so UpdateVisualAxis and VisualOffset
    // have a valid orientation to read from the first frame on.
    visualOrientation.Init(static_cast<float>(gameLocal.gameTime), 0.0f, facing, facing);

    StartSoundByKey(tracer ? "snd_tracer" : "snd_fly", CHANNEL_FLY, 0, false, nullptr);
    if ((behaviourFlags & RANDOM_SHADER_SPIN) != 0) renderEntity.shaderParms[5] = gameLocal.random.RandomFloat() * 0.5f;
    RefreshVisualsAndSound();

    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    PlayEffectAt(gameLocal.GetEffect(def, "fx_launch", nullptr), renderEntity.origin, renderEntity.axis, false,
                 hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, white);
    wzClientEffect* fly = PlayEffectAt(gameLocal.GetEffect(def, "fx_fly", nullptr), renderEntity.origin,
                                       renderEntity.axis, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, white);
    // Only a handle is kept, because the effect can disappear before the projectile does;
    // FrameUpdate resolves it again each time it needs it.
    flyEffect = fly != nullptr ? gameLocal.ClientEntityHandle(fly) : hxEntityHandle();
    flyEffectAttenuateSpeed = def.GetFloat("flyEffectAttenuateSpeed", "0");

    flightState = Launched;
    actorHits = 0;
    pendingPhysicsTime = predictTime;

    // delay_emit_damage turns the repeating damage on and sets its interval, while
    // wait_emit_damage sets the wait before the first one. The projectile passes itself as the
    // entity to ignore.
    if (def.GetFloat("delay_emit_damage", "0") > 0.0f) {
        PostEventAfterMs(&EV_Emitdmg, SecondsToClampedMs(def.GetFloat("wait_emit_damage", "0")),
                         static_cast<const hxEntity*>(this));
    }

    // The server records time, origin and direction as the start of the flight. A predicting
    // client instead simulates the time since launch in one go, to catch up with the shot.
    if (!gameLocal.isClient) {
        launchTime = gameLocal.gameTime;
        launchOrigin = flightPhysics.OriginOf(0);
        launchDir = dir;
    } else if (clientPredicted) {
        flightPhysics.Simulate(MsSinceLaunch(), gameLocal.gameTime);
    }

    if (g_perfTest_noProjectiles.IntegerValue() != 0) PostEventAfterMs(&EV_Remove, 0);
}

// Starts a new curve from the speed the old one has right now, so the speed does not jump when a
// change lasts some time. The old value is read before Init replaces the curve. The direction of
// flight is kept, and a projectile with zero velocity stays still.
void hxProjectile::ChangeSpeed(float speed, int durationMs) {
    const hxVec3 dir = Direction(flightPhysics.LinearVelocityOf(0));
    const float now = static_cast<float>(gameLocal.gameTime);
    speedCurve.Init(now, static_cast<float>(durationMs), speedCurve.ValueAt(now), speed);
    speedCurveActive = durationMs > 0;
    flightPhysics.AssignLinearVelocity(dir * speedCurve.ValueAt(now));
}

void hxProjectile::FrameUpdate() {
    if ((thinkFlags & TH_PHYSICS) != 0) {
        const float now = static_cast<float>(gameLocal.gameTime);
        if (speedCurveActive) {
            // The speed is set before the physics step so that the step moves with it. Gravity or
            // friction can still turn the path while the curve runs, but their effect on the speed
            // is overwritten on the next update.
            flightPhysics.AssignLinearVelocity(Direction(flightPhysics.LinearVelocityOf(0)) * speedCurve.ValueAt(now));
            // Tested after the velocity was set, so the curve's end value is applied once before
            // the physics takes over the speed.
            if (now >= speedCurve.startTime + speedCurve.duration) speedCurveActive = false;
        }
        RunPhysicsStep();

        const float fuseAtRest = spawnArgs.GetFloat("fuse_atrest", "0");
        if (flightPhysics.IsResting() && fuseAtRest > 0.0f) {
            const hxEventDef* fuseEvent = spawnArgs.GetInt("detonate_on_fuse", "0") != 0 ? &EV_Explode : &EV_Fizzle;
            // Replaces the fuse set at launch, which uses the same event, and keeps repeated
            // passes at rest from piling up several events.
            CancelEvents(fuseEvent);
            PostEventAfterMs(fuseEvent, SecondsToClampedMs(fuseAtRest));
        }

        if (flyEffectAttenuateSpeed > 0.0f) {
            if (auto* effect = dynamic_cast<wzClientEffect*>(gameLocal.ClientEntityFromHandle(flyEffect))) {
                if (flightPhysics.IsResting()) {
                    effect->Stop(false);
                    flyEffect = hxEntityHandle();
                } else {
                    const float speed = flightPhysics.LinearVelocityOf(0).Length();
                    // Intensity is the speed as a share of flyEffectAttenuateSpeed, limited to
                    // 0..1: with a setting of 400, a speed of 100 gives 0.25 and 600 gives 1. The
                    // check for a setting above zero also guards this division.
                    effect->AssignIntensity(std::min(std::max(speed, 0.0f), flyEffectAttenuateSpeed) /
                                            flyEffectAttenuateSpeed);
                }
            }
        }
        UpdateVisualAxis();
    }

    SubmitVisuals();
    if (lightParms.lightRadius.x > 0.0f && g_projectileLights.IntegerValue() != 0) {
        const hxMat3& axis = flightPhysics.AxisOf(0);
        // The offset is given in the projectile's own axes, so it is rotated by the physics axis
        // and turns with the projectile. The drawn orientation plays no part in it.
        lightParms.origin = flightPhysics.OriginOf(0) + lightOffset * axis;
        lightParms.axis = axis;
        if (gameLocal.renderWorld != nullptr) {
            // -1 marks that no light exists yet. Later frames update the one light under its
            // handle instead of creating another.
            if (lightHandle == -1) {
                lightHandle = gameLocal.renderWorld->CreateLightDef(lightParms);
            } else {
                gameLocal.renderWorld->UpdateLightDef(lightHandle, lightParms);
            }
        }
    }
}

// Without spin the drawn axis follows the velocity directly. With spin it moves in segments of one
// frame, each a further turn by spinRate on top of the flight direction.
void hxProjectile::UpdateVisualAxis() {
    const hxVec3& velocity = flightPhysics.LinearVelocityOf(0);
    const float now = static_cast<float>(gameLocal.gameTime);
    const bool spins = std::fabs(spinRate.pitch) > 0.001f || std::fabs(spinRate.yaw) > 0.001f ||
                       std::fabs(spinRate.roll) > 0.001f;
    if (!spins) {
        const hxQuat target = Direction(velocity).ToMat3().ToQuat();
        visualOrientation.Init(now, 0.0f, visualOrientation.ValueAt(now), target);
        return;
    }
    // A spinning projectile gets no new segment while it touches something, while the last segment
    // still runs, or at a speed of 200 or less. This leaves the settling turn started by
    // HandleImpactEx to finish undisturbed.
    if (flightPhysics.ContactCount() > 0) return;
    if (now < visualOrientation.startTime + visualOrientation.duration) return;
    if (velocity.Length() <= 200.0f) return;
    // spinRate is added whole for each segment and not scaled by time, so the visible spin depends
    // on the frame length.
    spinAngles += spinRate;
    const hxQuat target = QuatProduct(spinAngles.ToQuat(), Direction(velocity).ToMat3().ToQuat());
    visualOrientation.Init(now, static_cast<float>(gameLocal.frameMsec), visualOrientation.ValueAt(now), target);
}

// Gives the drawn orientation relative to the physics axis. Multiplying the result by that axis
// cancels the transpose and leaves the interpolated orientation; the position is not shifted.
bool hxProjectile::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    origin.Set(0.0f, 0.0f, 0.0f);
    // The interpolation caches its last answer, so asking is not a change of state.
    wzSphericalInterpolate& orientation = const_cast<wzSphericalInterpolate&>(visualOrientation);
    axis = orientation.ValueAt(static_cast<float>(gameLocal.gameTime)).ToMat3() * flightPhysics.AxisOf(0).Transpose();
    return true;
}
