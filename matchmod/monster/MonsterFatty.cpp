// wzMonsterFatty: the whip anim chosen by bearing, the hooks thrown out and pulled in by frame
// calls, the chain joints turned toward the enemy, and the hit effects it never shows.
#include "matchmod/monster/MonsterFatty.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

#include <cmath>

// The combat check starts the whip state, which picks an anim from the enemy's bearing and plays
// it on the torso, and the Frame_ entries work the chains while it runs. LaunchChain sets a
// chain's active flag and hook handle, DriveJointControllers reads the flag to aim that chain's
// base joint, and RetractChain clears both. The whip state's last stage retracts both sides. Joint
// indices and missHeight come from spawnArgs and are not saved, so Spawn and Restore both go
// through ReadSpawnKeys.
const hxStateCallback wzMonsterFatty::stateTable[] = {
    MONSTER_STATE(wzMonsterFatty, "Torso_WhipAttack", State_Torso_WhipAttack),
    MONSTER_STATE(wzMonsterFatty, "Frame_LeftChainOut", Frame_LeftChainOut),
    MONSTER_STATE(wzMonsterFatty, "Frame_LeftChainIn", Frame_LeftChainIn),
    MONSTER_STATE(wzMonsterFatty, "Frame_RightChainOut", Frame_RightChainOut),
    MONSTER_STATE(wzMonsterFatty, "Frame_RightChainIn", Frame_RightChainIn),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterFatty, wzMonsterFatty::stateTable)

wzMonsterFatty::~wzMonsterFatty() {
    // The hooks are separate entities riding the chains: they go with the Fatty.
    if (hxAnimator* animator = AnimatorOf()) animator->ClearAllJointMods();
    for (wzFattyChain& chain : chains) {
        chain.active = false;
        RemoveHook(chain);
    }
}

void wzMonsterFatty::ReadSpawnKeys() {
    hxAnimator* animator = AnimatorOf();
    // A lookup with no animator gives -1, which the chain code tests for before it uses an index.
    auto joint = [&](const char* key, const char* defaultName) {
        return animator != nullptr ? animator->FindJoint(spawnArgs.GetString(key, defaultName)) : -1;
    };
    chains[LEFT_CHAIN].chainJoint = joint("joint_leftChain", "chainb1");
    chains[LEFT_CHAIN].hookJoint = joint("joint_leftChainAttack", "hookb");
    chains[RIGHT_CHAIN].chainJoint = joint("joint_rightChain", "chaina1");
    chains[RIGHT_CHAIN].hookJoint = joint("joint_rightChainAttack", "hooka");
    missHeight = spawnArgs.GetFloat("missHeight", "72");
}

void wzMonsterFatty::Spawn() {
    // The state name given here has to match an entry in stateTable, or the action has no state to
    // start.
    actionWhipAttack.Parse(spawnArgs, "action_whipAttack", "Torso_WhipAttack", AIACTION_PARSE_ATTACK);
    for (wzFattyChain& chain : chains) {
        chain.active = false;
        chain.hook.SetSpawnId(0);
    }
    ReadSpawnKeys();
    // Checked once here: a chain-out without its projectile throws nothing, and says so once.
    const char* hookDef = spawnArgs.GetString("def_attack_hook", "");
    if (hookDef[0] == '\0' || gameLocal.FindEntityDefDict(hookDef, false) == nullptr) {
        gameLocal.Warning("monster '%s' has no projectile for its chain hooks (def_attack_hook '%s')", NameText(),
                          hookDef);
    }
}

void wzMonsterFatty::Save(hxSaveGame* savefile) const {
    actionWhipAttack.Save(savefile);
    // Restore reads the same fields in the same order, flag first and then the hook's spawn id, so
    // a change to one needs the same change in the other.
    for (const wzFattyChain& chain : chains) {
        savefile->WriteBool(chain.active);
        savefile->WriteInt(chain.hook.GetSpawnId());
    }
}

void wzMonsterFatty::Restore(hxRestoreGame* savefile) {
    actionWhipAttack.Restore(savefile);
    for (wzFattyChain& chain : chains) {
        savefile->ReadBool(chain.active);
        int32_t hookId = 0;
        savefile->ReadInt(hookId);
        chain.hook.SetSpawnId(hookId);
    }
    ReadSpawnKeys();
}

// ---- Damage and actions ---------------------------------------------------------------------------------

void wzMonsterFatty::ShowDamageEffect(const hxTrace&, const hxVec3&, const char*, hxEntity*) {}

bool wzMonsterFatty::DamageAllowedBetween(const hxEntity*, const hxEntity*) const { return false; }

// Adds just one condition, an enemy with health above zero; the action and anim arguments are
// ignored.
bool wzMonsterFatty::CheckWhipAttackAction(const wzAICombatAction&, int) {
    const hxEntity* target = enemy.ent.GetEntity();
    return target != nullptr && target->health > 0;
}

bool wzMonsterFatty::CheckCombatActions() {
    // A pointer to a member of the derived class does not convert to the base's type by itself,
    // hence the cast. It holds because the check is called on this same object.
    const ActionCheck whip = static_cast<ActionCheck>(&wzMonsterFatty::CheckWhipAttackAction);
    if (PerformCombatAction(actionWhipAttack, whip, nullptr)) return true;
    return hxAI::CheckCombatActions();
}

// Expects a yaw from -180 to 180. The comparisons are strict, so a value on a bound falls into the
// next band: -45 gives attack3b and 45 gives attack1b. Dead ahead, from -5 up to but not including
// 5, is attack5.
const char* wzMonsterFatty::WhipAnimForYaw(float yaw) {
    if (yaw < -45.0f) return "attack4b";
    if (yaw < -20.0f) return "attack3b";
    if (yaw < -5.0f) return "attack5r";
    if (yaw < 5.0f) return "attack5";
    if (yaw < 20.0f) return "attack5l";
    if (yaw < 45.0f) return "attack2b";
    return "attack1b";
}

const char* wzMonsterFatty::WhipAnimForPoint(const hxVec3& point) const {
    hxVec3 dir = point - physicsObj.OriginOf(0);
    dir.Normalize();
    // Dot products with the three view axes turn the world direction into the monster's own frame,
    // so yaw 0 is straight ahead.
    const hxVec3 local(dir * viewAxis[0], dir * viewAxis[1], dir * viewAxis[2]);
    float yaw = local.ToAngles().yaw;
    // Brings the yaw into 0 to 360, then the next step into -180 to 180. A yaw of 350 becomes -10
    // and picks attack5r; unwrapped it would pass each bound and end as attack1b.
    if (yaw >= 360.0f || yaw < 0.0f) yaw -= 360.0f * std::floor(yaw / 360.0f);
    if (yaw > 180.0f) yaw -= 360.0f;
    return WhipAnimForYaw(yaw);
}

// ---- Chains -----------------------------------------------------------------------------------------------

void wzMonsterFatty::RemoveHook(wzFattyChain& chain) {
    // A handle that no longer resolves means the hook is already gone, so a second retract of the
    // same chain deletes nothing.
    if (hxEntity* hook = chain.hook.GetEntity()) {
        delete hook;
        chain.hook.SetSpawnId(0);
    }
}

void wzMonsterFatty::LaunchChain(int index) {
    if (index < 0 || index >= NUM_CHAINS) return;
    wzFattyChain& chain = chains[index];
    const char* defName = spawnArgs.GetString("def_attack_hook", "");
    if (defName[0] == '\0' || gameLocal.FindEntityDefDict(defName, false) == nullptr) return;
    hxDict args;
    args.Set("classname", defName);
    hxEntity* spawned = nullptr;
    if (!gameLocal.SpawnEntityDef(args, &spawned) || spawned == nullptr) return;
    // The static_cast below relies on this test, and an entity of another type would otherwise
    // stay in the map with nobody holding it.
    if (!spawned->IsType(hxProjectile::Type)) {
        delete spawned;
        return;
    }
    // Set once a projectile exists, so a launch that fails earlier does not turn the flag on and
    // the joint is not aimed for a missing hook.
    chain.active = true;
    auto* hook = static_cast<hxProjectile*>(spawned);
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    const hxVec3 up(0.0f, 0.0f, 1.0f);
    hook->PrepareToLaunch(this, zero, up, nullptr, nullptr);
    hook->Launch(zero, up, zero, 0.0f, 1.0f);
    chain.hook.Set(hook);
    // A model without the hook joint carries the hook on the Fatty itself.
    if (chain.hookJoint >= 0) {
        hook->AttachToJointHandle(this, chain.hookJoint, false);
    } else {
        hook->AttachTo(this, false);
    }
    // The launch used zero as a mere placeholder. Placing comes after the attach, so that the zero
    // offset and identity rotation apply to what the hook rides.
    hook->PlaceAt(zero);
    hook->OrientTo(hxMat3::IDENTITY);
}

void wzMonsterFatty::RetractChain(int index) {
    if (index < 0 || index >= NUM_CHAINS) return;
    // Stops further aiming of this chain but leaves its joint's last rotation alone; RetractChains
    // is what clears joint mods.
    chains[index].active = false;
    RemoveHook(chains[index]);
}

void wzMonsterFatty::RetractChains() {
    if (hxAnimator* animator = AnimatorOf()) animator->ClearAllJointMods();
    for (int i = 0; i < NUM_CHAINS; i++) RetractChain(i);
}

// Writes target just when it returns true. Actors are aimed at by their eye point, other entities
// by their physics origin.
bool wzMonsterFatty::ChainTarget(hxVec3& target) const {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    target = enemyEntity->IsActor() ? enemyEntity->EyePoint() : enemyEntity->physics->OriginOf(0);
    // Unseen, the chains reach above where it was.
    if (!enemy.fl.visible) target -= enemyEntity->physics->GravityDirection() * missHeight;
    return true;
}

bool wzMonsterFatty::DriveJointControllers() {
    if (!hxAI::DriveJointControllers()) return false;
    // A dead or ragdolled Fatty aims no chains.
    if (aifl.dead || IsActiveAF()) return true;
    hxAnimator* animator = AnimatorOf();
    hxVec3 target;
    // The view test uses the enemy's last known position, not the raised target. Returning true
    // here still reports the base class's work, even though no chain was aimed.
    if (animator == nullptr || !ChainTarget(target) || !PointInFieldOfView(enemy.lastKnownPosition, -1.0f)) return true;
    for (const wzFattyChain& chain : chains) {
        if (!chain.active || chain.chainJoint < 0) continue;
        // Cleared before the joint is read, so the transform below is the animated pose. Otherwise
        // each frame's aim would build on the rotation set the frame before.
        animator->ClearJointMod(chain.chainJoint);
        hxVec3 origin;
        hxMat3 axis;
        if (!JointWorldTransform(chain.chainJoint, gameLocal.gameTime, origin, axis)) continue;
        hxVec3 dir = target - origin;
        // Normalize returns the old length; zero means the target sits on the joint and gives no
        // direction, so the joint keeps its animated pose.
        if (dir.Normalize() == 0.0f) continue;
        // The direction is expressed in the joint's own axes because the rotation is applied as
        // JOINTMOD_LOCAL.
        const hxVec3 local(dir * axis[0], dir * axis[1], dir * axis[2]);
        animator->SetJointRotation(chain.chainJoint, JOINTMOD_LOCAL, local.ToMat3());
    }
    return true;
}

// ---- States ----------------------------------------------------------------------------------------------

int wzMonsterFatty::State_Torso_WhipAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            hxEntity* enemyEntity = enemy.ent.GetEntity();
            if (enemyEntity == nullptr) return SRESULT_DONE;
            PlayChannelAnim(ANIMCHANNEL_TORSO, WhipAnimForPoint(enemyEntity->EyePoint()), parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            // A skipped chain-in frame must not leave a hook or a turned joint behind.
            RetractChains();
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

// The frame entries have no stages: they act at once on one side and return 0. Both chains can be
// out together, as each index has its own flag and handle.
int wzMonsterFatty::Frame_LeftChainOut(const hxStateParms&) {
    LaunchChain(LEFT_CHAIN);
    return 0;
}

int wzMonsterFatty::Frame_LeftChainIn(const hxStateParms&) {
    RetractChain(LEFT_CHAIN);
    return 0;
}

int wzMonsterFatty::Frame_RightChainOut(const hxStateParms&) {
    LaunchChain(RIGHT_CHAIN);
    return 0;
}

int wzMonsterFatty::Frame_RightChainIn(const hxStateParms&) {
    RetractChain(RIGHT_CHAIN);
    return 0;
}
