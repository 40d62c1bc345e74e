// wzAITactical: the tactical AI's class record, spawn, postures (the table of animation sets, the
// choice each frame and the transition state), health regeneration, the near-cover prefix, debug
// values and save. Its combat lives in AITacticalStates.cpp.
#include "matchmod/ai/AITactical.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Chooses how the AI holds itself and turns that choice into animPrefix, the string its animation
// lookups depend on. Spawning and loading first fill postureInfo, because the choice is checked
// against it. UpdatePosture writes postureIdeal; when that differs from postureCurrent,
// FrameUpdate starts Torso_SetPosture, which makes the ideal current once the transition animation
// is over. CanTurnNow and CanMoveNow read postureCurrent, so the old posture's limits hold until
// then. ApplyPosture, BuildPostureInfo and UpdateNearCoverPrefix all write animPrefix, so a change
// to one has to respect the other two.
constinit const hxEventDef EV_ForcePosture(FAMILY_EVENT, "forcePosture", "d");

namespace {
const hxEventDef* const aITacticalEventList[] = {
    &EV_ForcePosture,
};
}  // namespace

constinit const hxEventFamily wzAITacticalEvents("wzAITactical", aITacticalEventList);

// Indexed by wzAIPosture, so the order must follow the enum. The strings do three jobs: they are
// matched against the forcePosture key, used as animation prefixes, and joined into transition
// names such as "stand_to_crouch". Renaming one therefore means renaming animations and map keys
// too.
const char* const aiPostureNames[AIPOSTURE_MAX] = {
    "stand",        "crouch", "cover_left", "cover_right", "crouch_cover", "crouch_cover_left", "crouch_cover_right",
    "relaxed",      "unarmed", "at_attention",
};

namespace {

// The cast turns a wzAITactical member pointer into the state type of the table, so these entries
// may only be run on an object that really is a wzAITactical.
#define TACTICAL_STATE(name, function) {name, static_cast<hxStateFunc>(&wzAITactical::function)}

// The prefix the AI walks with close to its cover; a posture prefix always wins over it.
constexpr const char* NEAR_COVER_PREFIX = "nearcover";

// A scaled value held in int range: the skill scaling multiplies keys a map may set large.
int32_t ClampToInt(double value) {
    // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
    // is caught first.
    if (std::isnan(value)) return 0;
    // Truncates toward zero before clamping: 2.5 becomes 2, and 2147483647 * 1.5 stays at
    // INT32_MAX.
    return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

const char* Flag(bool value) { return value ? "true" : "false"; }

// Unlike PosturePrefix this gives "stand" for posture 0, which the transition names need. An index
// outside the table reads as "none".
const char* PostureName(int posture) {
    return posture >= 0 && posture < AIPOSTURE_MAX ? aiPostureNames[posture] : "none";
}

}  // namespace

HX_CLASS_DECLARATION_EVENTS_STATES(hxAI, wzAITactical, wzAITactical::tacticalStateTable)
HX_EVENT(EV_ForcePosture, wzAITactical::Event_ForcePosture)
HX_END_CLASS

const hxStateCallback wzAITactical::tacticalStateTable[] = {
    TACTICAL_STATE("Torso_SetPosture", State_Torso_SetPosture),
    TACTICAL_STATE("Torso_RangedAttack", State_Torso_RangedAttack),
    TACTICAL_STATE("Torso_MovingRangedAttack", State_Torso_MovingRangedAttack),
    TACTICAL_STATE("Torso_Cover_LeanAttack", State_Torso_Cover_LeanAttack),
    TACTICAL_STATE("Torso_Cover_LeanLeftAttack", State_Torso_Cover_LeanSideAttack),
    TACTICAL_STATE("Torso_Cover_LeanRightAttack", State_Torso_Cover_LeanSideAttack),
    TACTICAL_STATE("Torso_Cover_Peek", State_Torso_Cover_Peek),
    TACTICAL_STATE("Torso_Reload", State_Torso_Reload),
    TACTICAL_STATE("Frame_Peek", State_Frame_Peek),
    {nullptr, nullptr},
};

wzAITactical::wzAITactical() {
    actionTimerPeek.Clear();
    shots = 0;
    nextWallTraceTime = 0;
}

int wzAITactical::PostureByName(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    for (int i = 0; i < AIPOSTURE_MAX; i++) {
        if (hxStr::CompareNoCase(name, aiPostureNames[i]) == 0) return i;
    }
    return -1;
}

const char* wzAITactical::PosturePrefix(int posture) {
    if (posture <= AIPOSTURE_STAND || posture >= AIPOSTURE_MAX) return "";
    return aiPostureNames[posture];
}

// ---- Spawn, post-spawn and the posture table ------------------------------------------------------------

void wzAITactical::BuildPostureInfo() {
    // The lookups below take no posture argument and go by animPrefix, so each posture's prefix is
    // swapped in for its queries. The caller's prefix must come back afterwards, or the AI would
    // be left with that of the last posture in the table.
    const hxStr saved = animPrefix;
    for (int p = 0; p < AIPOSTURE_MAX; p++) {
        animPrefix = PosturePrefix(p);
        wzAIPostureInfo& info = postureInfo[p];
        info.hasRun = HasChannelAnim(ANIMCHANNEL_TORSO, "run", true);
        info.hasRangeAttack = HasChannelAnim(ANIMCHANNEL_TORSO, "range_attack", true);
        info.hasPeek = HasChannelAnim(ANIMCHANNEL_TORSO, "peek", true);
        info.hasReload = HasChannelAnim(ANIMCHANNEL_TORSO, "reload", true);
        info.hasKillswitch = HasChannelAnim(ANIMCHANNEL_TORSO, "killswitch", true);
        // The one entry not read from the animations: turning on the spot is a fixed property of
        // the three upright, open stances.
        info.canTurn = p == AIPOSTURE_STAND || p == AIPOSTURE_RELAXED || p == AIPOSTURE_UNARMED;
    }
    animPrefix = saved;
}

// Shared by Spawn and Restore: these values are not written by Save, so a loaded AI takes them
// from its spawn arguments again.
void wzAITactical::ReadUnsavedKeys() {
    BuildPostureInfo();
    maxShots = spawnArgs.GetInt("maxShots", "1");
    minShots = spawnArgs.GetInt("minShots", "1");
    fireRate = AI_SecondsToMs(spawnArgs.GetFloat("fireRate", "1"));
    healthRegen = spawnArgs.GetInt("healthRegen", "2");
    healthRegenEnabled = spawnArgs.GetBool("healthRegenEnabled", "0");
}

void wzAITactical::Spawn() {
    ReadUnsavedKeys();
    forcePosture = PostureByName(spawnArgs.GetString("forcePosture", ""));
    // Needs the posture table that ReadUnsavedKeys has just built. The result is adopted directly
    // below, so a fresh AI starts in its posture without playing a transition.
    UpdatePosture();
    postureCurrent = postureIdeal;
    ApplyPosture();
    ammo = AI_ClipFromKey(spawnArgs.GetInt("ammo", "-1"));
    actionElbowAttack.Parse(spawnArgs, "action_elbowAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionKillswitchAttack.Parse(spawnArgs, "action_killswitchAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionTimerPeek.ParseRate(spawnArgs, "actionTimer_peek");
    healthRegenNextTime = 0;
    // Taken before OnPostSpawn scales health, so this is the unscaled value and the ceiling for
    // regeneration.
    maxHealth = health;
}

void wzAITactical::OnPostSpawn() {
    hxAI::OnPostSpawn();
    if (team != 0 || !healthRegenEnabled) return;
    if (!IsObjectiveCritical()) return;
    // maxHealth stays: regeneration brings the scaled health back to the spawn value.
    const int skill = g_skill.IntegerValue();
    // Skill 3 and up scales both values by 1.5, skill 2 by 1.2 and 1.25, and lower skills change
    // nothing. Fractions are dropped: a healthRegen of 2 becomes 3 at skill 3, but 2 * 1.25 = 2.5
    // stays 2 at skill 2.
    if (skill > 2) {
        health = ClampToInt(static_cast<double>(health) * 1.5);
        healthRegen = ClampToInt(static_cast<double>(healthRegen) * 1.5);
    } else if (skill == 2) {
        health = ClampToInt(static_cast<double>(health) * 1.2);
        healthRegen = ClampToInt(static_cast<double>(healthRegen) * 1.25);
    }
}

void wzAITactical::ApplyPosture() { animPrefix = PosturePrefix(postureCurrent); }

// ---- Posture choice ---------------------------------------------------------------------------------------

bool wzAITactical::IsCrouched() const {
    // Goes by postureCurrent, not postureIdeal, so the answer changes when a transition ends.
    // Postures outside this list fall back to the movement's own crouch state.
    if (postureCurrent == AIPOSTURE_CROUCH || postureCurrent == AIPOSTURE_CROUCH_COVER ||
        postureCurrent == AIPOSTURE_CROUCH_COVER_LEFT || postureCurrent == AIPOSTURE_CROUCH_COVER_RIGHT) {
        return true;
    }
    return IsCrouching();
}

bool wzAITactical::EnemyInSight() const {
    // A lastVisibleTime of 0 counts as never seen, whatever the clock says.
    if (enemy.ent.GetEntity() == nullptr || !combat.fl.seenEnemyDirectly || enemy.lastVisibleTime == 0) return false;
    // Widened to 64 bits so the subtraction cannot overflow. The limit itself is excluded: with a
    // maxLostVisTime of 3000, an age of 2999 passes and 3000 does not.
    return static_cast<int64_t>(gameLocal.gameTime) - enemy.lastVisibleTime < combat.maxLostVisTime;
}

// Holds only for a living enemy that is itself an hxAI in its melee tactic and nearer than this
// AI's own meleeRange. The type check has to come before the cast; an enemy of another class gives
// false.
bool wzAITactical::EnemyMeleeRush() const {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->health <= 0 || !enemyEntity->IsType(hxAI::Type)) return false;
    return static_cast<const hxAI*>(enemyEntity)->combat.tacticalCurrent == AITACTICAL_MELEE && enemy.range < combat.meleeRange;
}

// Decides in layers: a forced posture first, else cover or open ground with a melee rush
// overriding both, and last the limits of the animation set. Those limits bind a forced posture
// too, while the melee rush does not.
bool wzAITactical::UpdatePosture() {
    int ideal = AIPOSTURE_STAND;
    if (forcePosture != -1) {
        ideal = forcePosture;
    } else {
        const hxAASFeature* feature = aasSensor != nullptr ? aasSensor->ReservedFeature() : nullptr;
        if (AtCover() && feature != nullptr) {
            const hxVec3 normal = FeatureNormal(*feature);
            // Sideways direction along the cover. With a normal of (1,0,0) and gravity (0,0,-1) it
            // is (0,1,0), so an enemy offset of (5,3,0) gives a product of 3 and sets side.
            const hxVec3 left = normal.Cross(physicsObj.GravityDirection());
            const hxVec3 origin = physicsObj.OriginOf(0);
            bool side = false;
            const hxEntity* tetherEntity = tether.GetEntity();
            if (enemy.ent.GetEntity() != nullptr) {
                // Uses the last known position, so the lean does not depend on the enemy being
                // visible now. Without an enemy the tether's forward axis decides; with neither,
                // side stays false and the right is preferred.
                side = left * (enemy.lastKnownPosition - origin) > 0.0f;
            } else if (tetherEntity != nullptr && tetherEntity->physics != nullptr) {
                side = left * tetherEntity->physics->AxisOf(0)[0] > 0.0f;
            }
            const int flags = feature->flags;
            // Cover that can be fired over has a neutral crouch to fall back on: with OVER and
            // LEFT but the enemy to the right, the result is crouch_cover.
            if ((flags & FEATURE_OVER) != 0) {
                if ((flags & FEATURE_LEFT) != 0 && side) {
                    ideal = AIPOSTURE_CROUCH_COVER_LEFT;
                } else if ((flags & FEATURE_RIGHT) != 0 && !side) {
                    ideal = AIPOSTURE_CROUCH_COVER_RIGHT;
                } else {
                    ideal = AIPOSTURE_CROUCH_COVER;
                }
            } else if ((flags & FEATURE_LEFT) != 0 && side) {
                ideal = AIPOSTURE_COVER_LEFT;
            } else if ((flags & FEATURE_RIGHT) != 0 && !side) {
                ideal = AIPOSTURE_COVER_RIGHT;
            } else {
                // No neutral pose exists for standing cover, so the edge the feature has is used
                // even when the enemy is on the other side. With neither flag set this gives
                // cover_right.
                ideal = (flags & FEATURE_LEFT) != 0 ? AIPOSTURE_COVER_LEFT : AIPOSTURE_COVER_RIGHT;
            }
        } else {
            bool crouch = false;
            // Crouching is considered only once the AI is aware and already faces its goal or has
            // its focus in view. It then copies a crouched leader or follows preferCrouch.
            if (combat.fl.aware &&
                (IsFacingIdealYaw() || PointInFieldOfView(focusPosition))) {
                const hxEntity* leaderEntity = leader.GetEntity();
                crouch = (leaderEntity != nullptr && leaderEntity->IsActor() &&
                          static_cast<const hxActor*>(leaderEntity)->IsCrouched()) ||
                         combat.fl.preferCrouch;
            }
            if (crouch) {
                ideal = AIPOSTURE_CROUCH;
            } else if (!combat.fl.aware ||
                       (enemy.ent.GetEntity() == nullptr && focusType == AIFOCUS_PLAYER && gameLocal.gameTime < focusEndTime &&
                        talkState != 2 && !move.fl.moving && !IsCrouching())) {
                ideal = AIPOSTURE_RELAXED;
            }
        }
        if (EnemyMeleeRush()) ideal = AIPOSTURE_STAND;
    }
    // Event_ForcePosture stores its number unchecked, so this must come before postureInfo is
    // indexed. A forced 10 or -5 ends up as stand.
    if (ideal < 0 || ideal >= AIPOSTURE_MAX) ideal = AIPOSTURE_STAND;
    // Stand is the last resort and is not checked itself: it stays chosen even if its own run
    // animation is missing.
    if (move.fl.moving && !postureInfo[ideal].hasRun) {
        ideal = AIPOSTURE_STAND;
    } else if ((move.command == MOVE_FACE_ENEMY || move.command == MOVE_FACE_ENTITY) && !postureInfo[ideal].canTurn) {
        ideal = AIPOSTURE_STAND;
    }
    postureIdeal = ideal;
    return postureIdeal != postureCurrent;
}

bool wzAITactical::CanTurnNow() const {
    // A moving AI may turn in any posture; canTurn restricts only turning on the spot.
    return hxAI::CanTurnNow() && (move.fl.moving || postureInfo[postureCurrent].canTurn);
}

bool wzAITactical::CanMoveNow() const { return postureInfo[postureCurrent].hasRun && hxAI::CanMoveNow(); }

// ---- Frame ---------------------------------------------------------------------------------------------------

void wzAITactical::FrameUpdate() {
    hxAI::FrameUpdate();
    // UpdatePosture comes last so that it is skipped when an earlier test fails, leaving
    // postureIdeal as it was. Regeneration and the near-cover prefix below run regardless of these
    // tests.
    if ((!aifl.scripted || move.command != MOVE_NONE) && aifl.initialized && !aifl.simpleThink && !aifl.action &&
        !aifl.dead && UpdatePosture()) {
        BeginActionState("Torso_SetPosture", 4, true);
    }
    UpdateHealthRegen();
    UpdateNearCoverPrefix();
}

void wzAITactical::UpdateHealthRegen() {
    // A rate of 0 or below heals nothing: a negative key never drains the AI.
    if (health <= 0 || !healthRegenEnabled || healthRegen <= 0 || gameLocal.gameTime < healthRegenNextTime) return;
    const int64_t next = static_cast<int64_t>(health) + healthRegen;
    // The sum is made in 64 bits and then capped: 99 + 2 with a maxHealth of 100 gives 100. Health
    // scaled above the cap drops to it in a single step, so 150 + 3 also gives 100.
    health = static_cast<int32_t>(std::clamp<int64_t>(next, 0, std::max<int32_t>(maxHealth, 0)));
    healthRegenNextTime = gameLocal.gameTime + 1000;
}

void wzAITactical::UpdateNearCoverPrefix() {
    if (move.fl.moving && AI_IsCoverKind(combat.tacticalCurrent) && aasSensor != nullptr && aasSensor->HasReserved() &&
        combat.fl.aware) {
        const hxVec3 origin = physicsObj.OriginOf(0);
        // Within twice walkRange of the reserved spot no trace is needed. The prefix is set only
        // when empty, which keeps a posture's prefix in place.
        if ((origin - aasSensor->ReservedOrigin()).Length() < 2.0f * move.walkRange) {
            if (animPrefix.Length() == 0) animPrefix = NEAR_COVER_PREFIX;
            return;
        }
        // Between traces the last result stands. Falling through to the end instead would clear
        // the prefix on the frames without a trace.
        if (gameLocal.gameTime <= nextWallTraceTime) return;
        // The random remainder is below 750, which spreads the traces of several AIs over
        // different frames: a draw of 1000 adds 250, for a wait of 1000.
        nextWallTraceTime = gameLocal.gameTime + 750 + gameLocal.random.RandomInt() % 750;
        hxVec3 start;
        hxVec3 forward;
        hxMat3 axis;
        // Looks along the neck joint when there is one, otherwise along the view from 8 units in
        // front of the eye. A solid within 32 units then counts as near cover.
        if (neckLookJoint != -1 && JointWorldTransform(neckLookJoint, gameLocal.gameTime, start, axis)) {
            forward = axis[0];
        } else {
            forward = viewAxis[0];
            start = EyePoint() + forward * 8.0f;
        }
        hxTrace trace;
        gameLocal.TracePoint(this, trace, start, start + forward * 32.0f, CONTENTS_SOLID, this);
        if (trace.fraction < 1.0f) {
            if (animPrefix.Length() == 0) animPrefix = NEAR_COVER_PREFIX;
            return;
        }
    }
    // Reached when the AI is not running to reserved cover or the trace hit nothing. The
    // comparison keeps this from wiping a posture's prefix.
    if (animPrefix == NEAR_COVER_PREFIX) animPrefix = "";
}

// ---- The posture transition -----------------------------------------------------------------------------

int wzAITactical::State_Torso_SetPosture(const hxStateParms& parms) {
    hxStateParms& stage = const_cast<hxStateParms&>(parms);
    // Reads postureIdeal at the moment it runs, so a choice changed during the transition is the
    // one that takes effect.
    auto finish = [this]() {
        postureCurrent = postureIdeal;
        ApplyPosture();
        return SRESULT_DONE;
    };
    switch (stage.stage) {
        case 0: {
            const hxStr name = hxStr(PostureName(postureCurrent)) + "_to_" + PostureName(postureIdeal);
            // The old posture's prefix is still active for this lookup. Without an animation, for
            // example "crouch_to_cover_left", the posture switches at once.
            if (!HasChannelAnim(ANIMCHANNEL_TORSO, name.Text())) return finish();
            if (!IsCoverPosture(postureCurrent)) {
                move.fl.animMove = false;
            } else if (postureIdeal == AIPOSTURE_STAND || postureIdeal == AIPOSTURE_CROUCH ||
                       postureIdeal == AIPOSTURE_RELAXED) {
                // Leaving cover the transition's own movement carries the AI out.
                if (aifl.scripted) return finish();
            } else {
                move.fl.animMove = false;
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, name.Text(), parms.blendFrames);
            // Cover to relaxed takes two animations: "cover_left_to_relaxed" first, then
            // "stand_to_relaxed" in stage 1 if it exists. Other transitions go straight to the
            // final wait.
            const bool viaStand = IsCoverPosture(postureCurrent) && postureIdeal == AIPOSTURE_RELAXED;
            return SRESULT_STAGE(viaStand ? 1 : 2);
        }
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            if (HasChannelAnim(ANIMCHANNEL_TORSO, "stand_to_relaxed")) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "stand_to_relaxed", parms.blendFrames);
            }
            return SRESULT_STAGE(2);
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            return finish();
        default:
            return SRESULT_ERROR;
    }
}

// ---- Debug values ------------------------------------------------------------------------------------------

void wzAITactical::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    hxAI::EnumDebugValues(callback, data);
    const char* g = "wzAITactical";
    callback(g, "postureIdeal", PostureName(postureIdeal), data);
    callback(g, "postureCurrent", PostureName(postureCurrent), data);
    callback(g, "healthRegen", FormatTemp("%d", healthRegen), data);
    callback(g, "healthRegenEnabled", Flag(healthRegenEnabled), data);
    callback(g, "healthRegenNextTime", FormatTemp("%d", healthRegenNextTime), data);
    callback(g, "maxHealth", FormatTemp("%d", maxHealth), data);
    callback(g, "nextWallTraceTime", FormatTemp("%d", nextWallTraceTime), data);
    callback("hxAI", "action_killswitchAttack", wzAICombatAction::StatusText(actionKillswitchAttack.status), data);
}

// ---- Save ------------------------------------------------------------------------------------------------------

void wzAITactical::Save(hxSaveGame* savefile) const {
    savefile->WriteSyncId();
    // Restore picks these values out by position, so the order and the count of eight must change
    // in both places together.
    for (int32_t value : {ammo, shots, postureIdeal, postureCurrent, forcePosture, healthRegenNextTime, maxHealth,
                          nextWallTraceTime}) {
        savefile->WriteInt(value);
    }
    actionElbowAttack.Save(savefile);
    actionKillswitchAttack.Save(savefile);
    actionTimerPeek.Save(savefile);
}

void wzAITactical::Restore(hxRestoreGame* savefile) {
    // Runs before anything can fail, so the posture table is filled even when the record turns out
    // unreadable.
    ReadUnsavedKeys();
    savefile->ReadSyncId("wzAITactical", "wzAITactical");
    int32_t values[8] = {};
    for (int32_t& value : values) savefile->ReadInt(value);
    // Values go into a local array first, so a failed read or a bad posture leaves the saved
    // members untouched.
    if (savefile->Failed()) return;
    // A posture outside the table is a damaged save, not an index to trust.
    for (int i : {2, 3}) {
        if (values[i] < 0 || values[i] >= AIPOSTURE_MAX) {
            savefile->Error("wzAITactical::Restore: posture %d out of range", values[i]);
            return;
        }
    }
    // Corrected instead of rejected, since the event can store any number and an odd value need
    // not mean damage. -1 is legal and means nothing is forced.
    if (values[4] < -1 || values[4] >= AIPOSTURE_MAX) values[4] = -1;
    ammo = values[0];
    shots = values[1];
    postureIdeal = values[2];
    postureCurrent = values[3];
    forcePosture = values[4];
    healthRegenNextTime = values[5];
    maxHealth = values[6];
    nextWallTraceTime = values[7];
    actionElbowAttack.Restore(savefile);
    actionKillswitchAttack.Restore(savefile);
    actionTimerPeek.Restore(savefile);
    // The actor's record brought the prefix back: a near-cover one stands in for standing's
    // empty prefix and is kept, or a loaded AI would run its next steps with other anims.
    const bool nearCover = animPrefix == NEAR_COVER_PREFIX;
    ApplyPosture();
    if (nearCover && animPrefix.Length() == 0) animPrefix = NEAR_COVER_PREFIX;
}
