// hxAI's ranged attacks: an attack name to its definition, the volley (muzzle, first-shot miss,
// lead prediction, accuracy, yaw cone, spread, hitscan or projectile), the shot-at reaction and
// the retaliation rule, the single projectile launched from out of the body and the reaction to
// shots passing near.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"

#include <cmath>
#include <cstring>

namespace {

// "attack_<name><suffix>" spelled on the stack: a shot reads ten such keys. A name too long for
// the buffer is spelled on the heap instead, so any length reads its own keys.
class AttackKey {
public:
    AttackKey(const char* attackName, const char* suffix) {
        static constexpr char PREFIX[] = "attack_";
        constexpr size_t prefixLength = sizeof(PREFIX) - 1;
        const size_t nameLength = std::strlen(attackName);
        const size_t suffixLength = std::strlen(suffix);
        // Each length is checked alone first, so their sum can't wrap around. The prefix takes 7
        // characters, which leaves 56 for name and suffix together.
        if (nameLength < sizeof(buffer) && suffixLength < sizeof(buffer) &&
            prefixLength + nameLength + suffixLength < sizeof(buffer)) {
            std::memcpy(buffer, PREFIX, prefixLength);
            std::memcpy(buffer + prefixLength, attackName, nameLength);
            // The extra byte copies the suffix's terminating zero.
            std::memcpy(buffer + prefixLength + nameLength, suffix, suffixLength + 1);
            text = buffer;
        } else {
            longKey = hxStr(PREFIX) + attackName + suffix;
            text = longKey.Text();
        }
    }
    // text may point into the object's own buffer, and a copied pointer would still refer to the
    // first object's buffer.
    AttackKey(const AttackKey&) = delete;
    AttackKey& operator=(const AttackKey&) = delete;
    const char* Text() const { return text; }

private:
    char buffer[64];
    hxStr longKey;
    const char* text = buffer;
};

hxVec3 Unit(const hxVec3& v) {
    hxVec3 u = v;
    // A zero vector is returned unchanged, since it has no direction to normalize.
    if (u.LengthSqr() > 0.0f) u.Normalize();
    return u;
}

// A missing attack definition is a fault of one monster's data: it is reported once for each
// definition and attack name, and that attack fires nothing, rather than ending the match for
// every player. Plain words, not a container: the table outlives nothing and frees nothing.
constexpr int MAX_MISSING_ATTACK_WARNINGS = 64;
uint32_t missingAttackHashes[MAX_MISSING_ATTACK_WARNINGS];
int numMissingAttackHashes = 0;

bool FirstMissingAttackReport(const char* defName, const char* attackName) {
    // A 32-bit FNV-1a hash. The bar between the names keeps "ab" with "c" apart from "a" with
    // "bc".
    uint32_t hash = 2166136261u;
    for (const char* text : {defName, "|", attackName}) {
        for (const char* c = text; *c != '\0'; c++) hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    }
    for (int i = 0; i < numMissingAttackHashes; i++) {
        if (missingAttackHashes[i] == hash) return false;
    }
    // Once the table is full, a new pair is no longer remembered and is reported each time it is
    // met.
    if (numMissingAttackHashes < MAX_MISSING_ATTACK_WARNINGS) missingAttackHashes[numMissingAttackHashes++] = hash;
    return true;
}

}  // namespace

bool hxAI::LoadAttackDef(const char* attackName, int joint, hxEntity* target, const hxVec3& pushVelocity) {
    // A null name becomes the empty name, so the key lookups below always have a string.
    if (attackName == nullptr) attackName = "";
    const hxStr defKey = hxStr("def_attack_") + attackName;
    const char* defName = spawnArgs.GetString(defKey.Text(), "");
    // An empty definition name skips the search and ends in the same report as a name that isn't
    // found.
    const hxDict* def = defName[0] != '\0' ? gameLocal.FindEntityDefDict(defName, false) : nullptr;
    if (def == nullptr) {
        if (FirstMissingAttackReport(DefNameOf(), attackName)) {
            gameLocal.Warning("could not find attack entityDef 'def_attack_%s (%s)' on AI entity %s", attackName, defName,
                              NameText());
        }
        return false;
    }
    if (spawnArgs.GetInt(AttackKey(attackName, "_melee").Text(), "0") != 0) return MeleeAttackHit(attackName, def);
    // True means that a projectile was launched. PerformAttack returns null for a hitscan volley,
    // so that gives false although the shots were fired.
    return PerformAttack(attackName, def, joint, target, pushVelocity) != nullptr;
}

hxVec3 hxAI::ViewForwardInGravity() const { return viewAxis[0] * physicsObj.GravityAxis(); }

namespace {

// The aim of PredictAimDirection. A caller that keeps only the direction passes wantClear false:
// the last trial of a straight shot then aims without its trace, whose answer would only be the
// return value (the direction is the straight one either way). A shot under gravity, or one drawn
// for debugging, traces as ever.
bool AimAt(hxAI& ai, const hxVec3& muzzle, hxEntity* target, const hxDict* def, hxEntity* ignore, hxVec3& dir,
           float aimOffset, float predict, bool wantClear) {
    if (target == nullptr) {
        dir = ai.ViewForwardInGravity();
        return false;
    }
    const float s = hxProjectile::VelocityFromDef(def).Length();
    hxVec3 chest, eye, own(0.0f, 0.0f, 0.0f), push(0.0f, 0.0f, 0.0f);
    // The current enemy is aimed at through its stored positions and smoothed velocities, not its
    // live ones. An object that isn't an actor is aimed at by the centre of its box and gets no
    // lead.
    if (target == ai.enemy.ent.GetEntity()) {
        chest = ai.enemy.lastChestPosition;
        eye = ai.enemy.lastEyePosition;
        own = ai.enemy.smoothedVelocity;
        push = ai.enemy.smoothedPushVelocity;
    } else if (!target->IsActor()) {
        chest = eye = target->physics->WorldBoundsOf(-1).GetCenter();
    } else {
        eye = target->EyePoint();
        chest = static_cast<hxActor*>(target)->ChestPosition();
        push = target->physics->PushedLinearVelocity();
        // The push of whatever carries the target is taken out here, so that predict scales only
        // the target's own movement and the push counts in full.
        own = target->physics->LinearVelocityOf(0) - push;
    }
    hxVec3 lead(0.0f, 0.0f, 0.0f);
    // A projectile with speed is led to the point where it meets the target. Without speed the
    // lead is own * (predict - 1): predict 1 aims at the target itself, while 0.8 against a speed
    // of 100 aims 20 units behind it.
    if (s != 0.0f) {
        lead = hxAI::PredictInterceptOffset(muzzle, chest, s, own * predict + push);
    } else {
        lead = own * (predict - 1.0f);
    }
    const hxVec3 gravity = hxProjectile::GravityFromDef(def);
    // The 4 unit trace box is built on first use and kept on the AI for later shots.
    if (ai.projectileClipModel == nullptr) {
        hxTraceModel box;
        box.SetupBox(hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)));
        ai.projectileClipModel = std::make_unique<hxClipModel>(box);
    }
    const int drawTime = ai_debugTrajectory.BoolValue() ? 1000 : 0;
    const bool straight = s <= 0.0f || (gravity.x == 0.0f && gravity.y == 0.0f && gravity.z == 0.0f);
    const bool actor = target->IsActor();
    // Both trials skipped leave the muzzle forward: never an unset direction.
    dir = ai.ViewForwardInGravity();
    // The chest is tried first and the eyes second, so a target whose chest is covered can still
    // be shot in the head.
    const hxVec3 points[2] = {chest, eye};
    for (int trial = 0; trial < 2; trial++) {
        const hxVec3 p = points[trial] + lead;
        const hxVec3 d = p - muzzle;
        const float length = d.Length();
        const float h = (length + aimOffset) * ai.projectileHeightToDistanceRatio;
        // Written as a negated test so that a NaN height is skipped too. The zero length test
        // protects the division below.
        if (!(h > 0.0f) || length == 0.0f) continue;
        // aimOffset moves the aim point along the line of fire: 10 on a target 100 away aims at
        // 110, and a negative value falls short.
        const hxVec3 end = p + d * (aimOffset / length);
        // An actor's chest is always traced, because the answer decides whether the eyes are
        // tried. Only the last trial can go without.
        if (!wantClear && straight && drawTime == 0 && (trial == 1 || !actor)) {
            dir = end - muzzle;
            if (dir.LengthSqr() > 0.0f) dir.Normalize();
            return false;
        }
        // A shot under gravity is lobbed over what stands between; without gravity it flies straight.
        if (hxAI::AimBallistic(muzzle, end, s, gravity, ai.projectileClipModel.get(), 2049, h, ignore, target, drawTime,
                               dir)) {
            return true;
        }
        // Chest and eyes are the same point for a target that isn't an actor, so a second trial
        // would repeat the first.
        if (!actor) return false;
    }
    return false;
}

}  // namespace

bool hxAI::PredictAimDirection(const hxVec3& muzzle, hxEntity* target, const hxDict* def, hxEntity* ignore, hxVec3& dir,
                               float aimOffset, float predict) {
    // Callers of this version may rely on the returned answer, so the trace is never skipped for
    // them.
    return AimAt(*this, muzzle, target, def, ignore, dir, aimOffset, predict, true);
}

// Finds the muzzle, picks one direction for the whole volley, disturbs it by accuracy, limits it
// to the cone, and then spreads each shot around it. It returns the last projectile launched, or
// null if there was none.
hxEntity* hxAI::PerformAttack(const char* attackName, const hxDict* def, int joint, hxEntity* target,
                              const hxVec3& pushVelocity) {
    float accuracy = spawnArgs.GetFloat(AttackKey(attackName, "_accuracy").Text(), "7");
    const float cone = spawnArgs.GetFloat(AttackKey(attackName, "_cone").Text(), "75");
    const float spread = spawnArgs.GetFloat(AttackKey(attackName, "_spread").Text(), "0");
    const int count = spawnArgs.GetInt(AttackKey(attackName, "_count").Text(), "1");
    const bool hitscan = spawnArgs.GetInt(AttackKey(attackName, "_hitscan").Text(), "0") != 0;
    const float predict = spawnArgs.GetFloat(AttackKey(attackName, "_predict").Text(), "0");
    const float pullback = spawnArgs.GetFloat(AttackKey(attackName, "_pullback").Text(), "0");
    // Kept as a variable because the key is used twice: to read the setting and to switch it off
    // once spent.
    const AttackKey missKey(attackName, "_missFirstShot");
    const bool lockToJoint = spawnArgs.GetInt(AttackKey(attackName, "_lockToJoint").Text(), "0") != 0;
    const float aimOffset = spawnArgs.GetFloat(AttackKey(attackName, "_aimoffset").Text(), "0");
    const bool traceToNextJoint = spawnArgs.GetInt(AttackKey(attackName, "_traceToNextJoint").Text(), "0") != 0;

    hxVec3 muzzle;
    hxVec3 forward;
    hxMat3 jointAxis;
    if (joint >= 0 && JointWorldTransform(joint, gameLocal.gameTime, muzzle, jointAxis)) {
        forward = jointAxis[0];
    } else {
        forward = ViewForwardInGravity();
        // Without a usable joint the shot starts 14 units ahead of the origin, raised against
        // gravity by half the height of the box top.
        muzzle = physicsObj.OriginOf(0) + forward * 14.0f -
                 physicsObj.GravityDirection() * (0.5f * physicsObj.LocalBoundsOf(-1)[1].z);
    }
    // Starting further back keeps the muzzle from poking through something the AI stands close to.
    if (pullback != 0.0f) muzzle -= forward * pullback;

    hxEntity* enemyEntity = enemy.ent.GetEntity();
    hxVec3 dir = forward;
    bool aimed = false;
    if (enemyEntity != nullptr && target == enemyEntity && target == gameLocal.GetLocalPlayer() &&
        spawnArgs.GetInt(missKey.Text(), "0") != 0) {
        // An even chance. When it fails the key stays set, so a later attack draws again.
        if (gameLocal.random.RandomFloat() >= 0.5f) {
            const hxVec3 f = viewAxis[0];
            const hxVec3 right(f.y, -f.x, 0.0f);
            const hxVec3 enemyForward =
                target->IsActor() ? static_cast<hxActor*>(target)->viewAxis[0] : target->physics->AxisOf(0)[0];
            // Of the two sides, the one lying toward the enemy's view is taken, so the missing
            // shot passes where the player can see it.
            const hxVec3 side = enemyForward * right > 0.0f ? right : -right;
            // The shot passes 8 to 16 units beside the eyes.
            const float d = 8.0f + 8.0f * gameLocal.random.RandomFloat();
            dir = Unit(enemy.lastEyePosition + side * d - muzzle);
            spawnArgs.Set(missKey.Text(), "0");
            // The random error is switched off, or it could turn the planned miss into a hit.
            accuracy = 0.0f;
            aimed = true;
        }
    }
    // A shot locked to its joint keeps the joint's direction, whatever the target does.
    if (!aimed && target != nullptr && !lockToJoint) {
        AimAt(*this, muzzle, target, def, this, dir, aimOffset, predict, false);
    } else if (!aimed && lockToJoint && traceToNextJoint && joint >= 0) {
        // Along the bone the muzzle joint heads, not its axis.
        const hxAnimator* animator = AnimatorOf();
        const int child = animator != nullptr ? animator->FirstChildJoint(joint) : -1;
        hxVec3 childOrigin;
        hxMat3 childAxis;
        if (child >= 0 && child != joint && JointWorldTransform(child, gameLocal.gameTime, childOrigin, childAxis)) {
            dir = Unit(childOrigin - muzzle);
        }
    }

    hxAngles angles = dir.ToAngles();
    angles.roll = 0.0f;
    const float r1 = gameLocal.random.RandomFloat();
    const float r2 = gameLocal.random.RandomFloat();
    // Drawn once per volley, so all its shots share this error. The default accuracy of 7 gives up
    // to 7 degrees either way in pitch and in yaw.
    angles.pitch += (r1 - 0.5f) * 2.0f * accuracy;
    angles.yaw += (r2 - 0.5f) * 2.0f * accuracy;
    // Keeps the shot from leaving sideways out of a body that hasn't turned far enough. With the
    // body at 170, the aim at -100 and a cone of 75, the difference is 90, so the yaw becomes 245.
    // A cone of 0 sets no limit.
    if (cone != 0.0f) {
        const float d = AI_NormalizeYaw180(angles.yaw - move.yaw_current);
        if (d > cone) {
            angles.yaw = move.yaw_current + cone;
        } else if (d < -cone) {
            angles.yaw = move.yaw_current - cone;
        }
    }
    // Brings each angle into 0 to 360, as the cone and the random error may have pushed it out.
    for (float* a : {&angles.pitch, &angles.yaw, &angles.roll}) *a -= std::floor(*a / 360.0f) * 360.0f;
    const hxMat3 axis = angles.ToMat3();

    hxEntity* last = nullptr;
    for (int shot = 0; shot < count; shot++) {
        const float s1 = gameLocal.random.RandomFloat();
        const float s2 = gameLocal.random.RandomFloat();
        // spread is the largest angle in degrees off the axis, and the second draw picks the
        // direction around it. With a spread of 10 and a draw of 0.5 the shot leaves 5 degrees
        // off.
        const float s = std::sin(s1 * spread * (hxMath::PI / 180.0f));
        const float a = s2 * 2.0f * hxMath::PI;
        const hxVec3 shotDir = Unit(axis[0] + axis[2] * (std::sin(a) * s) - axis[1] * (std::cos(a) * s));
        if (hitscan) {
            gameLocal.HitScan(*def, muzzle, shotDir, muzzle, this, combat.aggressiveScale, nullptr, nullptr);
            continue;
        }
        hxProjectile* projectile = CreateProjectile(def, muzzle, shotDir);
        // A failed spawn ends the volley; shots already launched fly on.
        if (projectile == nullptr) break;
        projectile->Launch(muzzle, shotDir, pushVelocity, 0.0f, combat.aggressiveScale);
        ExecScriptFunc(AISCRIPT_LAUNCH_PROJECTILE, projectile);
        // Let go after each launch, or CreateProjectile would take the flying projectile again for
        // the next shot.
        heldProjectile = hxEntityHandle();
        last = projectile;
    }
    lastAttackTime = gameLocal.gameTime;

    if (enemyEntity != nullptr && enemyEntity->IsType(hxAI::Type) && !g_perfTest_aiNoDodge.BoolValue()) {
        hxAI* shotAt = static_cast<hxAI*>(enemyEntity);
        const hxVec3 eo = shotAt->physicsObj.OriginOf(0);
        const hxVec3 row0 = axis[0];
        // The point on the line of fire nearest to the enemy's origin. Its bearing, relative to
        // the enemy's own yaw, tells the enemy on which side the shot passes.
        const hxVec3 p = muzzle + row0 * (((eo - muzzle) * row0) / (row0 * row0));
        hxVec3 v = p - eo;
        v.z = 0.0f;
        shotAt->combat.shotAtTime = static_cast<float>(gameLocal.gameTime);
        shotAt->combat.shotAtAngle = AI_NormalizeYaw180(v.ToYaw() - shotAt->move.yaw_current);
        hxEntity* attacker = this;
        // An AI hidden inside a vehicle is not itself a target to turn on, so the vehicle takes
        // the blame.
        if (hxEntity* vehicle = vehicleSeat.Vehicle(); vehicle != nullptr && IsConcealed()) attacker = vehicle;
        shotAt->Retaliate(attacker);
    }
    return last;
}

hxProjectile* hxAI::CreateProjectile(const hxDict* def, const hxVec3& start, const hxVec3& dir) {
    // A projectile already held is prepared again and def is ignored; only an empty handle spawns
    // a new one.
    hxEntity* held = heldProjectile.GetEntity();
    if (held == nullptr) {
        if (def == nullptr) return nullptr;
        if (!gameLocal.SpawnEntityDef(*def, &held) || held == nullptr) {
            gameLocal.Error("Could not spawn entityDef '%s'", def->GetString("classname", ""));
            return nullptr;
        }
        if (!held->IsType(hxProjectile::Type)) {
            gameLocal.Error("'%s' is not an hxProjectile", held->GetClassname());
            return nullptr;
        }
        // Remembered before launching, so the callers must clear the handle once the projectile is
        // on its way.
        heldProjectile.Set(held);
    }
    hxProjectile* projectile = static_cast<hxProjectile*>(held);
    projectile->PrepareToLaunch(this, start, dir, nullptr, nullptr);
    return projectile;
}

hxProjectile* hxAI::SpawnAttackProjectile(const hxDict* def, const hxVec3& start, const hxAngles& angles) {
    if (def == nullptr) {
        gameLocal.Warning("%s (%s) doesn't have a projectile specified", NameText(), DefNameOf());
        return nullptr;
    }
    const hxMat3 axis = angles.ToMat3();
    hxProjectile* projectile = CreateProjectile(def, start, axis[0]);
    if (projectile == nullptr) return nullptr;

    // Trace out of the body to the muzzle, so a wall between them stops the shot on this side.
    const hxClipModel* clip = projectile->physics != nullptr ? projectile->physics->ClipModelAt(0) : nullptr;
    hxBounds body = physicsObj.WorldBoundsOf(-1);
    hxVec3 traceStart = body.GetCenter();
    if (clip != nullptr) {
        hxBounds shot;
        shot.FromTransformedBounds(clip->bounds, hxVec3(0.0f, 0.0f, 0.0f), clip->axis);
        const hxVec3 bodySize = body[1] - body[0];
        const hxVec3 shotSize = shot[1] - shot[0];
        // Only a shot smaller than the body on all three axes can start inside it. Otherwise the
        // sweep starts at the body's centre.
        if (bodySize.x > shotSize.x && bodySize.y > shotSize.y && bodySize.z > shotSize.z) {
            // The centres at which the shot fits inside the body.
            const hxBounds fits(body[0] + shot[1], body[1] + shot[0]);
            float scale = 0.0f;
            // The start lies on the line of view through the muzzle, so the sweep runs the way the
            // AI looks. If that line misses the box, the centre is used.
            traceStart = fits.RayIntersection(start, viewAxis[0], scale) ? start + viewAxis[0] * scale : body.GetCenter();
        }
        hxTrace trace;
        gameLocal.Translation(this, trace, traceStart, start, clip, clip->axis, 2049, this);
        // Launched from where the sweep ended: the muzzle when the way is free, or the near side
        // of whatever was in the way.
        projectile->Launch(trace.endPosition, axis[0], hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    } else {
        // Without a clip model there is nothing to sweep, so the projectile starts right at the
        // muzzle.
        projectile->Launch(start, axis[0], hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    }
    heldProjectile = hxEntityHandle();
    lastAttackTime = gameLocal.gameTime;
    return projectile;
}

bool hxAI::ConsiderAttacker(hxEntity* attacker) {
    if (attacker != nullptr && attacker->IsActor()) {
        hxActor* actor = static_cast<hxActor*>(attacker);
        // A hidden occupant is replaced by its vehicle, as in PerformAttack, before the rules of
        // Retaliate are applied.
        if (hxEntity* vehicle = actor->vehicleSeat.Vehicle(); vehicle != nullptr && actor->IsConcealed()) attacker = vehicle;
    }
    return Retaliate(attacker);
}

void hxAI::ReactToShot(hxEntity* shooter, const hxVec3& start, const hxVec3& dir) {
    if (g_perfTest_aiNoDodge.BoolValue()) return;
    const hxVec3 origin = physicsObj.OriginOf(0);
    const float lengthSqr = dir * dir;
    // The same nearest point as in PerformAttack, but dir need not have unit length. A zero dir
    // falls back to the start, which avoids dividing by zero.
    const hxVec3 nearest = lengthSqr > 0.0f ? start + dir * (((origin - start) * dir) / lengthSqr) : start;
    hxVec3 toward = nearest - origin;
    toward.z = 0.0f;
    combat.shotAtTime = static_cast<float>(gameLocal.gameTime);
    combat.shotAtAngle = AI_NormalizeYaw180(toward.ToYaw() - move.yaw_current);
    // Without a known shooter the time and angle are still recorded, but no enemy is chosen.
    if (shooter != nullptr) ConsiderAttacker(shooter);
}

bool hxAI::Retaliate(hxEntity* attacker) {
    if (attacker == nullptr || combat.fl.ignoreEnemies || enemy.ent.GetEntity() == attacker) return false;
    // Team mates are never turned on; an attacker that isn't an actor has no team to compare.
    if (attacker->IsActor() && static_cast<hxActor*>(attacker)->team == team) return false;
    if (hxEntity* current = enemy.ent.GetEntity()) {
        // At least a second must pass between changes of enemy, so that two attackers can't make
        // the AI flip back and forth.
        if (gameLocal.gameTime - enemy.changeTime < 1000) return false;
        // The present enemy is kept if it is at least as great a threat, was seen directly, and
        // was visible within a quarter of maxLostVisTime. With 8000 that is under 2000 ms; after
        // that even a weaker attacker takes its place.
        if (!(ThreatOf(attacker) > ThreatOf(current)) && combat.fl.seenEnemyDirectly && enemy.lastVisibleTime != 0 &&
            static_cast<float>(gameLocal.gameTime - enemy.lastVisibleTime) < 0.25f * static_cast<float>(combat.maxLostVisTime)) {
            return false;
        }
    }
    SetEnemy(attacker);
    return true;
}
