// hxAI's spawn: its keys into the records, its own monster physics, facing, scripts, combat
// actions and timers, tactical kinds, talk state and the first states.
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/FrameCommand.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_AF.h"

#include <cstdio>

namespace {


// Lets the spawn keys be written in seconds while the fields hold milliseconds: a value of "10" is
// stored as 10000. The default is text because it goes through the same dictionary lookup.
int32_t SecondsKey(const hxDict& spawnArgs, const char* key, const char* defaultText) {
    return AI_SecondsToMs(spawnArgs.GetFloat(key, defaultText));
}

}  // namespace

// Order matters throughout: flags are cleared before keys fill them, the old physics object is
// read before the AI's own replaces it, and the first states are queued last.
void hxAI::Spawn() {
    if (g_monsters.IntegerValue() == 0) {
        // With monsters turned off the entity only posts its own removal and returns, so none of
        // the setup below has run when that event arrives.
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    aasSensor.reset(wzAASTacticalSensor::Create(this));
    pendingGoalSearch.reset();
    registryNode.Remove();

    chatterRateIdle = SecondsKey(spawnArgs, "chatter_rate_idle", "0");
    chatterRateCombat = SecondsKey(spawnArgs, "chatter_rate_combat", "0");
    chatterTime = 0;
    combat.tacticalMaskUpdate = 0;
    enemy.smoothVelocityRate = spawnArgs.GetFloat("smoothVelocityRate", "0.1");

    team = spawnArgs.GetInt("team", "1");
    rank = spawnArgs.GetInt("rank", "0");
    animPrefix = spawnArgs.GetString("animPrefix", "");

    SetFlag(EF_NOTARGET, spawnArgs.GetBool("notarget", "0"));
    SetFlag(EF_QUICK_BURN_DEATH, false);
    // The clear has to come before the key reads below, or it would wipe the flags they set.
    aifl.Clear();
    flagOverrides = 0;

    aifl.ignoreFlashlight = spawnArgs.GetBool("ignore_flashlight", "1");
    aifl.lookAtPlayer = spawnArgs.GetBool("lookAtPlayer", "0");
    aifl.noLook = spawnArgs.GetBool("noLook", "0");
    aifl.undying = spawnArgs.GetBool("undying", "0");
    aifl.killerGuard = spawnArgs.GetBool("killer_guard", "0");
    // Tactics resume by default; each scripted command overwrites this with its own end flag.
    aifl.resumeTactical = true;

    move.ReadSpawnArgs(spawnArgs);

    pain.threshold = static_cast<float>(spawnArgs.GetInt("painThreshold", "0"));
    pain.taken = 0.0f;
    // An ambush AI starts out aware, but a nonzero "passive" key clears this again through
    // BecomePassive further down.
    combat.fl.aware = spawnArgs.GetBool("ambush", "0");
    combat.fl.tetherNoBreak = spawnArgs.GetBool("tetherNoBreak", "0");
    combat.fl.noCombatChatter = spawnArgs.GetBool("noCombatChatter", "0");
    spawnArgs.GetVec2("hideRange", "150 750", combat.hideRange);
    spawnArgs.GetVec2("attackRange", "0 1000", combat.attackRange);
    combat.attackSightDelay = SecondsKey(spawnArgs, "attackSightDelay", "1");
    combat.visRange = spawnArgs.GetFloat("visRange", "2048");
    combat.visStandHeight = spawnArgs.GetFloat("visStandHeight", "68");
    combat.visCrouchHeight = spawnArgs.GetFloat("visCrouchHeight", "48");
    combat.earRange = spawnArgs.GetFloat("earRange", "2048");
    combat.awareRange = spawnArgs.GetFloat("awareRange", "150");
    combat.aggressiveRange = spawnArgs.GetFloat("aggressiveRange", "0");
    combat.maxLostVisTime = SecondsKey(spawnArgs, "maxLostVisTime", "10");
    char quarterHealth[16];
    // The fallback pain threshold is a quarter of the spawn health in whole points, passed as text
    // because the lookup takes its default that way. A health of 150 gives "37".
    std::snprintf(quarterHealth, sizeof(quarterHealth), "%d", health / 4);
    combat.tacticalPainThreshold = spawnArgs.GetInt("tactical_painThreshold", quarterHealth);
    combat.coverValidTime = 0;
    combat.maxInvalidCoverTime = SecondsKey(spawnArgs, "maxInvalidCoverTime", "1");
    combat.threatBase = spawnArgs.GetFloat("threatBase", "1");
    combat.threatCurrent = combat.threatBase;

    SetPassivePrefix(spawnArgs.GetString("passivePrefix", ""));

    painDisabled = spawnArgs.GetBool("nopain", "0");
    combat.meleeRange = spawnArgs.GetFloat("melee_range", "64");
    projectileHeightToDistanceRatio = spawnArgs.GetFloat("projectile_height_to_distance_ratio", "1");
    // The flag needs the "objectivetitle_failed" key to be present; once it is, "meleeSuperhero"
    // defaults to on and can only switch it off.
    aifl.meleeSuperhero = spawnArgs.FindKey("objectivetitle_failed") != nullptr && spawnArgs.GetBool("meleeSuperhero", "1");
    announceRate = spawnArgs.GetFloat("announceRate", "0");
    // Zero counts as unset, so a rate of exactly 0 cannot be chosen through the key.
    if (announceRate == 0.0f) announceRate = 0.2f;
    SetFlag(EF_TAKEDAMAGE, !spawnArgs.GetBool("noDamage", "0"));

    animator.SetStripOriginOffset(true);
    SetupCombatModel();

    spawnArgs.GetAngles("look_min", "-80 -75 0", lookMin);
    spawnArgs.GetAngles("look_max", "80 75 0", lookMax);
    // Both lists are appended to together below, so an index into one finds the matching entry in
    // the other. Granularity 1 keeps them from reserving room beyond the few joints they hold.
    lookJoints.SetGranularity(1);
    lookJointAngles.SetGranularity(1);
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("look_joint"); kv != nullptr; kv = spawnArgs.MatchPrefix("look_joint", kv)) {
        // The joint is the key less its "look_joint " head; a key without the space names itself.
        const char* jointName = kv->Key().Text();
        // The head is 11 characters with its space, so "look_joint neck" looks up the joint
        // "neck".
        if (hxStr::CompareLimited(jointName, "look_joint ", 11) == 0) jointName += 11;
        const int joint = animator.FindJoint(jointName);
        if (joint < 0) {
            gameLocal.Warning("Unknown look_joint '%s' on entity %s", jointName, NameText());
            continue;
        }
        hxAngles share;
        spawnArgs.GetAngles(kv->Key().Text(), "0 0 0", share);
        // A joint with no pitch and no yaw share would add nothing to the look, so it is left out
        // of both lists. Roll is not considered, and is stored as zero for the joints that are
        // kept.
        if (share.pitch == 0.0f && share.yaw == 0.0f) continue;
        lookJoints.Append(joint);
        lookJointAngles.Append(hxAngles(share.pitch, share.yaw, 0.0f));
    }

    // Runs after the animator has been set to strip the origin offset, and leaves that setting on
    // when it returns.
    CacheAttackOffsets();

    spawnArgs.GetAngles("eye_turn_min", "-10 -30 0", eyeTurnMin);
    spawnArgs.GetAngles("eye_turn_max", "10 30 0", eyeTurnMax);
    eyeVerticalOffset = spawnArgs.GetFloat("eye_verticle_offset", "5");
    eyeHorizontalOffset = spawnArgs.GetFloat("eye_horizontal_offset", "-8");
    headFocusRate = spawnArgs.GetFloat("head_focus_rate", "0.06");
    eyeFocusRate = spawnArgs.GetFloat("eye_focus_rate", "0.5");
    focusRange = spawnArgs.GetFloat("focus_range", "0");
    focusAlignTime = SecondsKey(spawnArgs, "focus_align_time", "1");

    // Both optional joints follow one rule: an empty key leaves the field as it was, and a name
    // the model lacks is warned about and stored as -1.
    for (auto [key, target] : {std::pair<const char*, int32_t*>{"joint_orientation", &orientationJoint},
                               std::pair<const char*, int32_t*>{"joint_flytilt", &move.flyTiltJoint}}) {
        const char* jointName = spawnArgs.GetString(key, "");
        if (jointName[0] == '\0') continue;
        *target = animator.FindJoint(jointName);
        if (*target < 0) {
            *target = -1;
            gameLocal.Warning("Joint '%s' not found on '%s'", jointName, NameText());
        }
    }

    physicsObj.SetOwnerEntity(this);
    // The clip model and, below, the origin come from the physics object the entity has had so
    // far, so both must be read before InstallPhysics replaces it.
    const hxClipModel* current = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
    // The new physics gets its own copy of the clip model instead of sharing the old one. Without
    // an old physics object or model it gets none.
    physicsObj.SetClipModel(current != nullptr ? new hxClipModel(*current) : nullptr, 1.0f, 0, true);
    physicsObj.AssignMass(spawnArgs.GetFloat("mass", "100"), -1);
    // A big monster has no contents, and its clip mask lacks the 0x100 bit that other AIs carry in
    // their contents. It therefore does not clip against them, nor they against it.
    if (spawnArgs.GetBool("big_monster", "0")) {
        physicsObj.AssignContents(0);
        physicsObj.AssignClipMask(0x11);
    } else {
        physicsObj.AssignContents(IsType(hxPlayer::Type) ? 0x101 : 0x100);
        physicsObj.AssignClipMask(0x111);
    }
    const hxVec3 startOrigin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    // The quarter unit of lift starts the body slightly clear of the floor, so that it does not
    // begin in contact with it.
    physicsObj.PlaceOrigin(startOrigin + hxVec3(0.0f, 0.0f, 0.25f));
    hxVec3 gravityDir;
    spawnArgs.GetVector("gravityDir", "0 0 -1", gravityDir);
    // The key supplies the direction and the cvar the strength: "0 0 -1" with a g_gravity of 800
    // gives (0, 0, -800).
    physicsObj.AssignGravity(gravityDir * g_gravity.FloatValue());
    InstallPhysics(&physicsObj);

    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    const hxVec3 forward = viewAxis[0];
    // Dot products with the gravity axes express the facing in the gravity frame, so the yaw is
    // right even when gravity does not point straight down. With upright axes, a facing of (0, 1,
    // 0) gives a yaw of 90.
    const hxVec3 local(forward * gravityAxis[0], forward * gravityAxis[1], forward * gravityAxis[2]);
    move.yaw_current = local.ToYaw();
    // Ideal and current yaw start out equal, so the AI does not turn as soon as it spawns.
    SetIdealYaw(move.yaw_current);
    look = hxAngles(0.0f, move.yaw_current, 0.0f);
    SetAAS();
    HaltMove(MOVE_STATUS_DONE);

    heldProjectile = hxEntityHandle();
    projectileClipModel.reset();

    // A hidden start overrides the damage flag and the contents set earlier, so this block must
    // stay after both. The ambient sound starts only for an AI that is visible from the outset.
    if (spawnArgs.GetBool("hide", "0") || spawnArgs.GetBool("trigger_anim", "0")) {
        SetFlag(EF_TAKEDAMAGE, false);
        physicsObj.AssignContents(0);
        physicsObj.UnlinkClipModels();
        Conceal();
    } else {
        StartSoundByKey("snd_ambient", AI_SND_CHANNEL_AMBIENT, 0, false, nullptr);
    }

    if (health <= 0) {
        gameLocal.Warning("entity '%s' doesn't have health set", NameText());
        // One point keeps a figure without a health key from entering play already at zero.
        health = 1;
    }
    EnableThinking(TH_THINK);
    // A figure that pushes what it touches needs its bodies where the anim has them, and solid.
    if (move.fl.allowPushMovables) {
        af.PoseBodiesFromAnim(this, gameLocal.gameTime);
        if (hxPhysics_AF* figure = af.GetPhysics()) figure->ClipOn();
    }
    HaltMove(MOVE_STATUS_DONE);

    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("script_"); kv != nullptr; kv = spawnArgs.MatchPrefix("script_", kv)) {
        if (kv->Value().Length() == 0) continue;
        // Skipping the 7 characters of "script_" leaves the script's own name, so "script_death"
        // sets the script "death". Keys with an empty value were passed over above.
        SetScript(kv->Key().Text() + 7, kv->Value().Text());
    }

    actionEvadeLeft.Parse(spawnArgs, "action_evadeLeft", nullptr, 0);
    actionEvadeRight.Parse(spawnArgs, "action_evadeRight", nullptr, 0);
    // The parse flags mark which actions are attacks, and the melee attack carries both the attack
    // and the melee bit. Evades and the jump back pass 0.
    actionRangedAttack.Parse(spawnArgs, "action_rangedAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionMeleeAttack.Parse(spawnArgs, "action_meleeAttack", nullptr, AIACTION_PARSE_ATTACK | AIACTION_PARSE_MELEE);
    actionLeapAttack.Parse(spawnArgs, "action_leapAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionJumpBack.Parse(spawnArgs, "action_jumpBack", nullptr, 0);
    actionTimerRangedAttack.ParseRate(spawnArgs, "actionTimer_RangedAttack");
    actionTimerEvade.ParseRate(spawnArgs, "actionTimer_Evade");
    actionTimerSpecialAttack.ParseRate(spawnArgs, "actionTimer_SpecialAttack");
    actionTimerPain.ParseRate(spawnArgs, "actionTimer_pain");

    combat.tacticalUpdateTime = 0;
    combat.tacticalCurrent = AITACTICAL_NONE;
    combat.tacticalMaskUpdate = 0;
    // Following, tethering and turret use are available to every AI. The keys below can only add
    // kinds to this mask, never take these away.
    combat.tacticalMaskAvailable =
        (1 << AITACTICAL_MOVE_FOLLOW) | (1 << AITACTICAL_MOVE_TETHER) | (1 << AITACTICAL_TURRET);
    struct TacticalKey {
        const char* key;
        int kinds;
    };
    // One key may switch on several kinds: "tactical_cover" enables plain cover together with its
    // flank, advance, retreat and ambush forms.
    const TacticalKey tacticalKeys[] = {
        {"tactical_cover", (1 << AITACTICAL_COVER) | (1 << AITACTICAL_COVER_FLANK) | (1 << AITACTICAL_COVER_ADVANCE) |
                               (1 << AITACTICAL_COVER_RETREAT) | (1 << AITACTICAL_COVER_AMBUSH)},
        {"tactical_ranged", 1 << AITACTICAL_RANGED},
        {"tactical_hide", 1 << AITACTICAL_HIDE},
        {"tactical_rush", 1 << AITACTICAL_MELEE},
        {"tactical_passive", 1 << AITACTICAL_PASSIVE},
        {"allowPlayerPush", 1 << AITACTICAL_MOVE_PLAYERPUSH},
    };
    // Each key defaults to off, so a kind is offered only when the spawn arguments ask for it.
    for (const TacticalKey& t : tacticalKeys) {
        if (spawnArgs.GetBool(t.key, "0")) combat.tacticalMaskAvailable |= t.kinds;
    }

    talkState = TALKSTATE_NONE;
    // Only a named character gets a talk state. "follows" wins over "talks"; otherwise 1 means
    // talk, 2 means ignore, and any other number, including the default 0, means busy.
    if (spawnArgs.GetString("npc_name", "")[0] != '\0') {
        if (spawnArgs.GetBool("follows", "0")) {
            talkState = TALKSTATE_FOLLOW;
        } else {
            const int talks = spawnArgs.GetInt("talks", "0");
            talkState = talks == 1 ? TALKSTATE_TALK : talks == 2 ? TALKSTATE_IGNORE : TALKSTATE_BUSY;
        }
    }

    const int passiveKey = spawnArgs.GetInt("passive", "0");
    if (passiveKey != 0) {
        // Must come after the combat keys are read, because it clears the awareness that "ambush"
        // may have set.
        BecomePassive(1);
        // A value of 1 makes the AI passive only; 2 or more also stops it looking around, whatever
        // "noLook" said.
        if (passiveKey > 1) aifl.noLook = true;
    }

    // The warning is limited to map startup and to AIs that no hide or trigger key holds back,
    // since those think from the first frame on.
    if (gameLocal.GameState() == GAMESTATE_STARTUP && !spawnArgs.GetBool("hide", "0") &&
        !spawnArgs.GetBool("trigger_anim", "0") && !spawnArgs.GetBool("trigger_cover", "0") &&
        !spawnArgs.GetBool("trigger_move", "0")) {
        gameLocal.Warning("Unhidden AI placed in map (will be constantly active): %s (%s)", NameText(),
                          physicsObj.OriginOf(0).ToString(2));
    }

    const bool hasWalk = HasChannelAnim(ANIMCHANNEL_LEGS, "walk");
    const bool hasRun = HasChannelAnim(ANIMCHANNEL_LEGS, "run");
    // A model with only one of the two gaits is held to it, so the move code never asks for the
    // missing anim. With both or neither, the flags stay as they were.
    if (hasWalk && !hasRun) move.fl.forceWalk = true;
    if (hasRun && !hasWalk) move.fl.forceRun = true;

    if (spawnArgs.FindKey("trigger_anim") != nullptr || spawnArgs.GetBool("hide", "0")) {
        Conceal();
        // Queued ahead of State_WakeUp, so a concealed AI waits for its activation before it
        // wakes.
        QueueState("Wait_Activated");
    }
    // The "wait" key is a delay in seconds, so "2" holds the wake-up back by 2000 ms.
    QueueState("State_WakeUp", SecondsKey(spawnArgs, "wait", "0"));
    // Posted as an event with no delay instead of being called here, so it is handled after Spawn
    // has returned.
    PostEventAfterMs(&EV_PostSpawn, 0);
}

// The steps of the "becomePassive" event, which a passive start shares: the AI drops its enemy and
// stops being aware, so its tactical choice falls back to the idle kinds.
void hxAI::BecomePassive(int ignoreEnemies) {
    combat.fl.ignoreEnemies = ignoreEnemies != 0;
    combat.fl.aware = false;
    SetEnemy(nullptr);
    // The forced tactical update's steps, done directly and not through the virtual operation.
    combat.tacticalUpdateTime = 0;
    // A pending mask update or goal search belongs to the choice being dropped, so both are
    // discarded along with the update time.
    combat.tacticalMaskUpdate = 0;
    pendingGoalSearch.reset();
}

// Records, for each anim with an attack frame command, where the attack joint and the chest joint
// are at that frame. The table is indexed by anim number, and an anim without such a command keeps
// a default entry.
void hxAI::CacheAttackOffsets() {
    const hxDeclModelDef* modelDef = animator.ModelDef();
    // Returning here is harmless to the animator, because the origin offset setting has not been
    // changed yet.
    if (modelDef == nullptr) return;
    // Positions from the model origin itself, as the far-range hit test places them.
    animator.SetStripOriginOffset(false);
    const int count = animator.AnimSlotCount();
    attackOffsets.Clear();
    attackOffsets.SetNum(count);
    for (int i = 0; i < count; i++) attackOffsets[i] = wzAIAttackOffset();
    // Starts at 1, so slot 0 keeps its default entry.
    for (int anim = 1; anim < count; anim++) {
        const hxAnim* entry = animator.AnimAt(anim);
        const hxFrameCommand* command = nullptr;
        const int frame = entry != nullptr ? entry->FindFrameOfCommand(FC_AI_ATTACK, &command) : -1;
        if (frame < 0 || command == nullptr) continue;
        const char* jointName = command->joint != nullptr ? command->joint->Text() : "";
        const int joint = animator.FindJoint(jointName);
        if (joint < 0) {
            gameLocal.Error("Invalid joint '%s' on 'ai_attack' frame command on frame %d of model '%s'", jointName, frame,
                            modelDef->GetName());
            // If the error call returns, this anim keeps its default entry and the scan goes on
            // with the next one.
            continue;
        }
        // Anim frames run at 24 per second and the division drops the fraction: frame 12 is 500
        // ms, frame 10 is 416 ms.
        const int time = frame * 1000 / 24;
        hxMat3 axis;
        JointTransformForAnim(joint, anim, time, attackOffsets[anim].attackJoint, axis);
        // The chest position is sampled at the same moment as the attack joint, so the two can be
        // compared. A model without a chest joint leaves that part at its default.
        if (chestOffsetJoint >= 0) JointTransformForAnim(chestOffsetJoint, anim, time, attackOffsets[anim].chestJoint, axis);
    }
    // Restores the setting Spawn made. Every path that turned it off reaches this line, because
    // failures inside the loop continue instead of returning.
    animator.SetStripOriginOffset(true);
}
