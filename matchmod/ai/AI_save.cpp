// hxAI's save level: its values in one fixed order, handles as their spawn ids, flag sets as the
// bytes their masks name. Restore reads the same order, checks every count against the bytes left
// (and the look joints against the model's joints), and rebuilds what is never written.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"

#include <vector>

namespace {

// Writes an AI to a savefile and reads it back as a plain sequence of values. No field names go
// with them, so Save and Restore must handle the same values with the same types in the same
// order; a value added on one side only shifts everything behind it. Restore first remakes what
// comes from spawnArgs or is built anew, then reads block by block and leaves at the next check
// once the savefile has failed. Navigation, the cover reservation and the combat model come last,
// since they build on the values read before.
void WriteHandle(hxSaveGame* savefile, const hxEntityHandle& handle) { savefile->WriteInt(handle.GetSpawnId()); }

// The id starts at 0, so the handle gets a defined value even if the read delivers nothing.
void ReadHandle(hxRestoreGame* savefile, hxEntityHandle& handle) {
    int32_t id = 0;
    savefile->ReadInt(id);
    handle.SetSpawnId(id);
}

// The smallest number of bytes one entry of the two lists takes.
constexpr int ATTACK_OFFSET_BYTES = 2 * 12;
// One joint number and three angles make 16 bytes, so with 160 bytes left a count above 10 cannot
// be genuine.
constexpr int LOOK_JOINT_BYTES = 4 + 12;

}  // namespace

// The playback pointers are not written, as an address means nothing in a later run.
void wzAIPlaybackState::Save(hxSaveGame* savefile) const {
    for (int32_t value : {lastUpdate, blendDuration, startTime, flags}) savefile->WriteInt(value);
    savefile->WriteVec3(offset);
    savefile->WriteInt(previousStartTime);
    savefile->WriteInt(previousFlags);
    savefile->WriteVec3(previousOffset);
}

void wzAIPlaybackState::Restore(hxRestoreGame* savefile) {
    for (int32_t* value : {&lastUpdate, &blendDuration, &startTime, &flags}) savefile->ReadInt(*value);
    savefile->ReadVec3(offset);
    savefile->ReadInt(previousStartTime);
    savefile->ReadInt(previousFlags);
    savefile->ReadVec3(previousOffset);
    // Cleared because the stream holds nothing for them; otherwise pointers from before the load
    // would sit beside restored times.
    playback = previousPlayback = nullptr;
}

// Every branch must write the same layout, since Restore has no means of knowing which one was
// taken. State that Restore takes from spawnArgs or rebuilds is left out.
void hxAI::Save(hxSaveGame* savefile) const {
    move.Save(savefile);
    savedMove.Save(savefile);
    savefile->WriteStaticObject(physicsObj);
    // The physics pointer is saved as a yes or no: whether the AI was using its own physics
    // object.
    savefile->WriteBool(physics == &physicsObj);
    savefile->WriteBool(lastHitCheckResult);
    savefile->WriteInt(lastHitCheckTime);
    savefile->WriteInt(lastAttackTime);
    savefile->WriteFloat(projectileHeightToDistanceRatio);

    // The count goes ahead of the entries so that Restore can check it before it sizes the list.
    savefile->WriteInt(attackOffsets.Num());
    for (int i = 0; i < attackOffsets.Num(); i++) {
        savefile->WriteVec3(attackOffsets[i].attackJoint);
        savefile->WriteVec3(attackOffsets[i].chestJoint);
    }

    WriteHandle(savefile, heldProjectile);
    savefile->WriteInt(chatterTime);
    savefile->WriteInt(talkState);
    WriteHandle(savefile, talkTarget);
    savefile->WriteInt(talkCount);
    savefile->WriteInt(busyCount);
    savefile->WriteInt(speakTime);
    WriteHandle(savefile, lookTarget);
    savefile->WriteInt(focusType);
    WriteHandle(savefile, lookAtEntity);
    savefile->WriteFloat(focusRange);
    savefile->WriteInt(focusAlignTime);
    savefile->WriteInt(focusEndTime);
    savefile->WriteVec3(focusPosition);
    savefile->WriteBool(focusEnabled);
    savefile->WriteInt(lookAtTime);
    savefile->WriteInt(lookAtBlendTime);
    for (const hxAngles* a : {&eyeAngles, &look, &reservedAngles, &lookMin, &lookMax}) savefile->WriteAngles(*a);

    savefile->WriteInt(lookJoints.Num());
    for (int i = 0; i < lookJoints.Num(); i++) {
        savefile->WriteJoint(lookJoints[i]);
        // The angle list may be shorter than the joint list; zero angles fill the gap so that each
        // joint still takes its full entry.
        savefile->WriteAngles(i < lookJointAngles.Num() ? lookJointAngles[i] : hxAngles(0.0f, 0.0f, 0.0f));
    }

    for (float f : {eyeVerticalOffset, eyeHorizontalOffset, headFocusRate, eyeFocusRate}) savefile->WriteFloat(f);
    savefile->WriteAngles(eyeTurnMin);
    savefile->WriteAngles(eyeTurnMax);
    savefile->WriteJoint(orientationJoint);
    WriteHandle(savefile, pushedBy);
    WriteHandle(savefile, scriptedActionEntity);

    // Flags go through a byte array of fixed size, so the layout in the file follows ToBytes and
    // not how the compiler places the bits.
    uint8_t flagBytes[hxAIFlags::BYTES];
    aifl.ToBytes(flagBytes);
    savefile->Write(flagBytes, hxAIFlags::BYTES);
    for (int32_t value : {actionAnim, actionTime, actionSkipTime, flagOverrides}) savefile->WriteInt(value);

    uint8_t combatBytes[wzAICombatFlags::BYTES];
    combat.fl.ToBytes(combatBytes);
    savefile->Write(combatBytes, wzAICombatFlags::BYTES);
    for (float f : {combat.reserved, combat.shotAtTime, combat.shotAtAngle}) savefile->WriteFloat(f);
    savefile->WriteVec2(combat.hideRange);
    savefile->WriteVec2(combat.attackRange);
    savefile->WriteInt(combat.attackSightDelay);
    for (float f : {combat.meleeRange, combat.aggressiveRange, combat.aggressiveScale}) savefile->WriteFloat(f);
    savefile->WriteInt(combat.turnWaitTime);
    for (float f : {combat.visStandHeight, combat.visCrouchHeight, combat.visRange, combat.earRange, combat.awareRange}) {
        savefile->WriteFloat(f);
    }
    for (int32_t value : {combat.tacticalMaskAvailable, combat.tacticalCurrent, combat.tacticalUpdateTime,
                          combat.tacticalPainTaken, combat.tacticalPainThreshold, combat.tacticalCount,
                          combat.maxLostVisTime}) {
        savefile->WriteInt(value);
    }
    savefile->WriteFloat(combat.threatBase);
    savefile->WriteFloat(combat.threatCurrent);
    savefile->WriteInt(combat.coverValidTime);
    savefile->WriteInt(combat.maxInvalidCoverTime);

    for (const hxStr* text : {&passive.prefix, &passive.animFidgetPrefix, &passive.animIdlePrefix,
                              &passive.animTalkPrefix, &passive.idleAnim}) {
        savefile->WriteString(text->Text());
    }
    for (int32_t value : {passive.idleAnimTime, passive.fidgetTime, passive.talkTime}) savefile->WriteInt(value);
    savefile->WriteByte(passive.fl.ToByte());

    WriteHandle(savefile, enemy.ent);
    savefile->WriteByte(enemy.fl.ToByte());
    savefile->WriteInt(enemy.visibilityChangeTime);
    for (const hxVec3* v : {&enemy.lastKnownPosition, &enemy.smoothedVelocity, &enemy.smoothedPushVelocity,
                            &enemy.lastEyePosition, &enemy.lastChestPosition, &enemy.lastOwnEyePosition}) {
        savefile->WriteVec3(*v);
    }
    savefile->WriteInt(enemy.lastVisibleTime);
    savefile->WriteFloat(enemy.range);
    savefile->WriteFloat(enemy.ranged2d);
    savefile->WriteInt(enemy.changeTime);
    savefile->WriteInt(enemy.lastSearchTime);

    savefile->WriteFloat(pain.threshold);
    savefile->WriteFloat(pain.taken);
    savefile->WriteInt(pain.lastTakenTime);
    savefile->WriteInt(pain.loopEndTime);
    savefile->WriteString(pain.loopType.Text());

    // No count is written for the scripts, so saving and loading must walk the same number of
    // them.
    for (const wzScriptFuncUtility& script : scripts) script.Save(savefile);
    playbackMove.Save(savefile);
    playbackAim.Save(savefile);
    // The sensor is made in Spawn and Restore; an AI without one writes an empty sensor's record.
    if (aasSensor != nullptr) {
        aasSensor->Save(savefile);
    } else {
        // Restore always makes a sensor and reads its record, so leaving the record out would
        // shift all that follows. The temporary sensor is freed at the end of this block; the cast
        // is needed because Create takes a non-const AI.
        std::unique_ptr<wzAASTacticalSensor> empty(wzAASTacticalSensor::Create(const_cast<hxAI*>(this)));
        empty->Save(savefile);
    }
    for (const hxEntityHandle* handle : {&tether, &helperNearest, &helperInUse, &leader, &spawner}) {
        WriteHandle(savefile, *handle);
    }
    for (const wzAIRateTimer* timer :
         {&actionTimerRangedAttack, &actionTimerEvade, &actionTimerSpecialAttack, &actionTimerPain}) {
        timer->Save(savefile);
    }
    for (const wzAICombatAction* action : {&actionEvadeLeft, &actionEvadeRight, &actionRangedAttack,
                                           &actionMeleeAttack, &actionLeapAttack, &actionJumpBack}) {
        action->Save(savefile);
    }
    // The sensor's own record drops its reservation; the AI keeps it as the feature's number, so
    // a loaded AI holds or reaches the cover it had.
    savefile->WriteInt(aasSensor != nullptr ? aasSensor->ReservedNumber() : -1);
    // The origin follows the number because RestoreReservation takes both; without a sensor the
    // pair is -1 and a zero vector.
    savefile->WriteVec3(aasSensor != nullptr ? aasSensor->ReservedOrigin() : hxVec3(0.0f, 0.0f, 0.0f));
}

// Loads the state in Save's order. Each early return relies on the guard below to take the AI out
// of the registry, so a new failure path must also leave the savefile failed.
void hxAI::Restore(hxRestoreGame* savefile) {
    // A restore that stops part way leaves the AI out of the registry; a whole one keeps the place
    // in the think queue that the registry's restore, which comes first, gave it.
    struct UnlinkUnlessDone {
        hxAI* ai;
        hxRestoreGame* savefile;
        // The destructor runs at every return, which spares each failure path its own cleanup.
        ~UnlinkUnlessDone() {
            if (savefile->Failed()) ai->registryNode.Remove();
        }
    } unlinkOnFailure{this, savefile};
    // Made before any read, because the sensor is used further down without a null test.
    aasSensor.reset(wzAASTacticalSensor::Create(this));
    // A goal search still pending from before the load is dropped; nothing in the stream describes
    // one.
    pendingGoalSearch.reset();
    registryNode.SetOwner(this);

    // The chatter rates are tuning values from spawnArgs and not part of the save, so they have to
    // be derived again here.
    chatterRateIdle = AI_SecondsToMs(spawnArgs.GetFloat("chatter_rate_idle", "0"));
    chatterRateCombat = AI_SecondsToMs(spawnArgs.GetFloat("chatter_rate_combat", "0"));
    // Only a starting value: the saved time replaces it below if the restore gets that far.
    chatterTime = 0;
    // Not in the stream, so it starts again from 0.
    combat.tacticalMaskUpdate = 0;
    enemy.smoothVelocityRate = spawnArgs.GetFloat("smoothVelocityRate", "0.1");
    // Never saved: taken again as Spawn takes it, or a restored AI would announce at rate 0.
    announceRate = spawnArgs.GetFloat("announceRate", "0");
    // A missing key and an explicit 0 both end up as 0.2.
    if (announceRate == 0.0f) announceRate = 0.2f;

    move.Restore(savefile);
    savedMove.Restore(savefile);
    // Checked before the physics object is read, so a damaged move record does not feed into it.
    if (savefile->Failed()) return;
    savefile->ReadStaticObject(physicsObj);
    if (savefile->Failed()) return;
    bool usesOwnPhysics = false;
    savefile->ReadBool(usesOwnPhysics);
    if (savefile->Failed()) return;
    // The pointer is set only when the AI used its own physics; otherwise it is left as it stands.
    if (usesOwnPhysics) StorePhysicsPointer(&physicsObj);
    savefile->ReadBool(lastHitCheckResult);
    savefile->ReadInt(lastHitCheckTime);
    savefile->ReadInt(lastAttackTime);
    savefile->ReadFloat(projectileHeightToDistanceRatio);

    const int numOffsets = savefile->ReadCount("AI attack offsets", ATTACK_OFFSET_BYTES);
    // The count has to pass before SetNum, or a damaged save could ask for a huge list.
    if (savefile->Failed()) return;
    attackOffsets.SetGranularity(1);
    // Emptied first so that no entry from before the load survives the resize.
    attackOffsets.Clear();
    attackOffsets.SetNum(numOffsets);
    for (int i = 0; i < numOffsets; i++) {
        savefile->ReadVec3(attackOffsets[i].attackJoint);
        savefile->ReadVec3(attackOffsets[i].chestJoint);
    }

    ReadHandle(savefile, heldProjectile);
    savefile->ReadInt(chatterTime);
    savefile->ReadInt(talkState);
    ReadHandle(savefile, talkTarget);
    savefile->ReadInt(talkCount);
    savefile->ReadInt(busyCount);
    savefile->ReadInt(speakTime);
    ReadHandle(savefile, lookTarget);
    savefile->ReadInt(focusType);
    ReadHandle(savefile, lookAtEntity);
    savefile->ReadFloat(focusRange);
    savefile->ReadInt(focusAlignTime);
    savefile->ReadInt(focusEndTime);
    savefile->ReadVec3(focusPosition);
    savefile->ReadBool(focusEnabled);
    savefile->ReadInt(lookAtTime);
    savefile->ReadInt(lookAtBlendTime);
    for (hxAngles* a : {&eyeAngles, &look, &reservedAngles, &lookMin, &lookMax}) savefile->ReadAngles(*a);
    // The range tests below need values that were really read, so a failed read leaves here and is
    // not reported as a bad enumeration.
    if (savefile->Failed()) return;
    // Enumerations index name tables: one outside its table is a damaged save.
    if (talkState < 0 || talkState >= NUM_TALKSTATES) {
        savefile->Error("hxAI::Restore: talk state %d of '%s' out of range", talkState, name.Text());
        return;
    }
    // AIFOCUS_MAX itself is already out of range, as the valid kinds run from 0 to one below it.
    if (focusType < 0 || focusType >= AIFOCUS_MAX) {
        savefile->Error("hxAI::Restore: focus %d of '%s' out of range", focusType, name.Text());
        return;
    }

    const int numLookJoints = savefile->ReadCount("AI look joints", LOOK_JOINT_BYTES);
    if (savefile->Failed()) return;
    // The limit comes from the loaded model, so the animator must have its model before this
    // point.
    const int modelJoints = animator.JointCount();
    // A count can fit the bytes left and still be wrong: 41 look joints for a model of 40 are
    // refused here.
    if (numLookJoints > modelJoints) {
        savefile->Error("hxAI::Restore: %d look joints for the %d joints of '%s'", numLookJoints, modelJoints,
                        name.Text());
        return;
    }
    lookJoints.SetGranularity(1);
    lookJointAngles.SetGranularity(1);
    lookJoints.Clear();
    lookJointAngles.Clear();
    lookJoints.SetNum(numLookJoints);
    // Both lists get the same length, so from here on a joint's angles are found under the joint's
    // own index.
    lookJointAngles.SetNum(numLookJoints);
    for (int i = 0; i < numLookJoints; i++) {
        savefile->ReadJoint(lookJoints[i]);
        savefile->ReadAngles(lookJointAngles[i]);
        // Checked in each round, so a joint number that was never read is not judged by the range
        // test.
        if (savefile->Failed()) return;
        // For a model of 40 joints the valid numbers are 0 to 39; a number outside would later
        // index past the joints.
        if (lookJoints[i] < 0 || lookJoints[i] >= modelJoints) {
            savefile->Error("hxAI::Restore: look joint %d of '%s' is not a joint of its model", lookJoints[i],
                            name.Text());
            return;
        }
    }

    for (float* f : {&eyeVerticalOffset, &eyeHorizontalOffset, &headFocusRate, &eyeFocusRate}) savefile->ReadFloat(*f);
    savefile->ReadAngles(eyeTurnMin);
    savefile->ReadAngles(eyeTurnMax);
    savefile->ReadJoint(orientationJoint);
    ReadHandle(savefile, pushedBy);
    ReadHandle(savefile, scriptedActionEntity);

    // Zeroed first, so a read that delivers nothing clears the flags instead of filling them from
    // stray memory.
    uint8_t flagBytes[hxAIFlags::BYTES] = {};
    savefile->Read(flagBytes, hxAIFlags::BYTES);
    aifl.FromBytes(flagBytes);
    for (int32_t* value : {&actionAnim, &actionTime, &actionSkipTime, &flagOverrides}) savefile->ReadInt(*value);

    // The size comes from the same constant that Save uses; if the flag set grows by a byte, both
    // sides change together.
    uint8_t combatBytes[wzAICombatFlags::BYTES] = {};
    savefile->Read(combatBytes, wzAICombatFlags::BYTES);
    combat.fl.FromBytes(combatBytes);
    for (float* f : {&combat.reserved, &combat.shotAtTime, &combat.shotAtAngle}) savefile->ReadFloat(*f);
    savefile->ReadVec2(combat.hideRange);
    savefile->ReadVec2(combat.attackRange);
    savefile->ReadInt(combat.attackSightDelay);
    for (float* f : {&combat.meleeRange, &combat.aggressiveRange, &combat.aggressiveScale}) savefile->ReadFloat(*f);
    savefile->ReadInt(combat.turnWaitTime);
    for (float* f : {&combat.visStandHeight, &combat.visCrouchHeight, &combat.visRange, &combat.earRange,
                     &combat.awareRange}) {
        savefile->ReadFloat(*f);
    }
    // The order of this list is the file's order, not that of the struct, and must match the list
    // in Save entry by entry.
    for (int32_t* value : {&combat.tacticalMaskAvailable, &combat.tacticalCurrent, &combat.tacticalUpdateTime,
                           &combat.tacticalPainTaken, &combat.tacticalPainThreshold, &combat.tacticalCount,
                           &combat.maxLostVisTime}) {
        savefile->ReadInt(*value);
    }
    savefile->ReadFloat(combat.threatBase);
    savefile->ReadFloat(combat.threatCurrent);
    savefile->ReadInt(combat.coverValidTime);
    savefile->ReadInt(combat.maxInvalidCoverTime);
    if (savefile->Failed()) return;
    // Tested as soon as the block is complete, for the same reason as the talk state and the
    // focus.
    if (combat.tacticalCurrent < 0 || combat.tacticalCurrent >= AITACTICAL_MAX) {
        savefile->Error("hxAI::Restore: tactical kind %d of '%s' out of range", combat.tacticalCurrent, name.Text());
        return;
    }

    for (hxStr* text : {&passive.prefix, &passive.animFidgetPrefix, &passive.animIdlePrefix, &passive.animTalkPrefix,
                        &passive.idleAnim}) {
        // Emptied first so that text from before the load cannot remain if the read fails.
        text->SetEmpty();
        savefile->ReadString(*text);
    }
    for (int32_t* value : {&passive.idleAnimTime, &passive.fidgetTime, &passive.talkTime}) savefile->ReadInt(*value);
    uint8_t byte = 0;
    savefile->ReadByte(byte);
    passive.fl.FromByte(byte);

    ReadHandle(savefile, enemy.ent);
    // The variable still holds the passive flags; without the reset a failed read could hand them
    // to the enemy flags.
    byte = 0;
    savefile->ReadByte(byte);
    enemy.fl.FromByte(byte);
    savefile->ReadInt(enemy.visibilityChangeTime);
    for (hxVec3* v : {&enemy.lastKnownPosition, &enemy.smoothedVelocity, &enemy.smoothedPushVelocity,
                      &enemy.lastEyePosition, &enemy.lastChestPosition, &enemy.lastOwnEyePosition}) {
        savefile->ReadVec3(*v);
    }
    savefile->ReadInt(enemy.lastVisibleTime);
    savefile->ReadFloat(enemy.range);
    savefile->ReadFloat(enemy.ranged2d);
    savefile->ReadInt(enemy.changeTime);
    savefile->ReadInt(enemy.lastSearchTime);

    savefile->ReadFloat(pain.threshold);
    savefile->ReadFloat(pain.taken);
    savefile->ReadInt(pain.lastTakenTime);
    savefile->ReadInt(pain.loopEndTime);
    // Cleared like the passive texts, so an old loop type does not outlive a failed read.
    pain.loopType.SetEmpty();
    savefile->ReadString(pain.loopType);
    if (savefile->Failed()) return;

    for (wzScriptFuncUtility& script : scripts) {
        script.Restore(savefile);
        // Stops at the first script that fails, so the remaining ones are not restored from a
        // stream that is already out of step.
        if (savefile->Failed()) return;
    }
    playbackMove.Restore(savefile);
    playbackAim.Restore(savefile);
    // Reads the sensor's own record only; the reserved cover is put back at the end, once
    // navigation is chosen.
    aasSensor->Restore(savefile);
    // The handles carry no labels, so swapping two names in this list would silently exchange,
    // say, leader and spawner.
    for (hxEntityHandle* handle : {&tether, &helperNearest, &helperInUse, &leader, &spawner}) ReadHandle(savefile, *handle);
    for (wzAIRateTimer* timer : {&actionTimerRangedAttack, &actionTimerEvade, &actionTimerSpecialAttack, &actionTimerPain}) {
        timer->Restore(savefile);
    }
    for (wzAICombatAction* action : {&actionEvadeLeft, &actionEvadeRight, &actionRangedAttack, &actionMeleeAttack,
                                     &actionLeapAttack, &actionJumpBack}) {
        action->Restore(savefile);
        // Checked per action, so a broken one ends the restore before the next action reads on.
        if (savefile->Failed()) return;
    }
    if (savefile->Failed()) return;

    // Navigation only under the gravity the map gives every walker.
    hxVec3 gravityDir;
    spawnArgs.GetVector("gravityDir", "0 0 -1", gravityDir);
    // Direction times strength gives this AI's own gravity: with a strength of 1000, the default 0
    // 0 -1 becomes (0, 0, -1000).
    const hxVec3 ownGravity = gravityDir * g_gravity.FloatValue();
    // Cleared first, so an AI whose gravity differs ends up without navigation and does not keep
    // an old pointer.
    aas = nullptr;
    // All three components must match exactly: an AI with gravityDir 0 0 1 under a downward map
    // gravity gets no navigation.
    if (ownGravity == gameLocal.GetGravity()) SetAAS();

    // The same -1 that Save writes for an AI without a sensor, so a read that delivers nothing
    // means no reservation.
    int32_t reserved = -1;
    hxVec3 reservedOrigin(0.0f, 0.0f, 0.0f);
    savefile->ReadInt(reserved);
    savefile->ReadVec3(reservedOrigin);
    if (savefile->Failed()) return;
    // Runs after SetAAS, because the number refers to a feature of the navigation file and has no
    // meaning without it. A refusal is treated as a damaged save.
    if (!aasSensor->RestoreReservation(reserved, reservedOrigin)) {
        savefile->Error("hxAI::Restore: reserved feature %d of '%s' is not in its navigation file", reserved, name.Text());
        return;
    }

    // The combat model is built and linked only after every check has passed, so a restore that
    // failed part way never links one.
    SetupCombatModel();
    LinkCombatModel();
}
