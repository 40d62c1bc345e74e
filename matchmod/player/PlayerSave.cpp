// The player's level of a saved game: its record after the entity's, in a fixed order, and what
// the restore rebuilds instead of reading. The three flag bytes go as they are, every bit of
// them; entity references as handles or object indexes, never as pointers; every count is
// checked against what is left of the file.
#include "matchmod/player/Player.h"

#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Thread.h"

namespace {

// An (area, point) pair: the least bytes a navigation location takes in the file.
constexpr int NAVIGATION_LOCATION_BYTES = 4 + 3 * 4;

// Counterpart of the WriteInt(handle.GetSpawnId()) calls in Save. What comes from the file is a
// number, not an object, so no type check is made at this point; a reference written with
// WriteObject must go through ReadEntityObject instead.
void ReadHandle(hxRestoreGame* savefile, hxEntityHandle& handle) {
    int32_t value = 0;
    savefile->ReadInt(value);
    handle.SetSpawnId(value);
}

// The object read as an entity (or null); anything else is a damaged file.
hxEntity* ReadEntityObject(hxRestoreGame* savefile, const char* what) {
    // Starts null so that the test below has a defined value to look at whatever the read does.
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    // Null is tested before IsType, which would otherwise be called through a null pointer. A null
    // result has two meanings, no entity saved or a failed read, so Restore asks Failed() after
    // each call to tell them apart.
    if (object == nullptr || savefile->Failed()) return nullptr;
    if (!object->IsType(hxEntity::Type)) {
        // Returning null here keeps an object of another class from reaching the cast below, where
        // its memory would be used as an entity's.
        savefile->Error("hxPlayer::Restore: %s is a %s", what, object->GetClassname());
        return nullptr;
    }
    // The IsType test above is what makes this downcast valid.
    return static_cast<hxEntity*>(object);
}

}  // namespace

// =============================================================================================
// The record
// =============================================================================================

void hxPlayer::Save(hxSaveGame* savefile) const {
    // The order of the calls is the file format: no call passes a field name, so Restore must make
    // the matching reads in the same order and with the same types. A field added, dropped or
    // moved on one side alone shifts everything read after it.
    savefile->WriteUserCmd(usercmd);
    playerView.Save(savefile);

    savefile->WriteBool(noclip);
    savefile->WriteBool(godmode);
    savefile->WriteInt(godmodeDamage);
    savefile->WriteBool(undying);

    savefile->WriteAngles(spawnAngles);
    savefile->WriteAngles(viewAngles);
    savefile->WriteAngles(cmdAngles);

    savefile->WriteInt(buttonMask);
    savefile->WriteInt(oldButtons);
    savefile->WriteInt(oldCmdFlags);
    // Two zero placeholders. Restore reads both into a scratch variable and drops them, but they
    // hold their place in the record: removing them here alone would make saveOnlyValue and all
    // that follows read from the wrong position.
    savefile->WriteInt(0);
    savefile->WriteInt(0);
    savefile->WriteInt(saveOnlyValue);

    // All 24 bits: a hearing loss, a pain or a reload under way goes on after the load.
    const uint8_t flagBytes[3] = {movementFlags, stateFlags, thirdFlags};
    // Restore takes the bytes back by index: 0 is movementFlags, 1 stateFlags, 2 thirdFlags.
    savefile->Write(flagBytes, 3);

    inventory.Save(savefile);

    // The spawn id identifies the weapon entity by number; the entity itself is not written as
    // part of this record.
    savefile->WriteInt(weaponViewModel.GetSpawnId());
    savefile->WriteInt(weaponWorldModel.GetSpawnId());

    savefile->WriteUserInterface(hud);
    savefile->WriteUserInterface(wristcommGui);
    savefile->WriteUserInterface(cinematicHud);

    savefile->WriteBool(wristcommOpen);
    savefile->WriteBool(objectivesHidden);
    savefile->WriteInt(lastDamageTime);
    savefile->WriteInt(combatModelRemovalTime);
    savefile->WriteBool(deathFadeStarted);
    savefile->WriteInt(nextHealthPulse);
    savefile->WriteInt(nextArmorPulse);
    savefile->WriteBool(weaponsDisabled);

    savefile->WriteInt(minRespawnTime);
    savefile->WriteInt(maxRespawnTime);

    savefile->WriteVec3(firstPersonViewOrigin);
    savefile->WriteMat3(firstPersonViewAxis);
    savefile->WriteVec3(squadDirection);

    savefile->WriteFloat(vehicleCameraDistance);
    savefile->WriteJoint(hipsJoint);
    savefile->WriteJoint(chestJoint);
    savefile->WriteJoint(headJoint);

    // The physics object is a member of the player, so its state is written in place here and read
    // back into the same member, not into a new object.
    savefile->WriteStaticObject(physicsObj);

    // The count goes first because Restore has to size its list before it reads the elements. Each
    // element is an area of 4 bytes and a point of 3 * 4, so 3 locations add 48 bytes after the
    // count.
    savefile->WriteInt(navigationLocations.Num());
    for (int i = 0; i < navigationLocations.Num(); i++) {
        savefile->WriteInt(navigationLocations[i].area);
        savefile->WriteVec3(navigationLocations[i].point);
    }

    savefile->WriteString(modelName.Text());

    savefile->WriteInt(bobFoot);
    savefile->WriteFloat(bobFraction);
    savefile->WriteFloat(bobFracSin);
    // Stored as a full integer, unlike in the private snapshot, where the bob cycle is cut to 8
    // bits.
    savefile->WriteInt(bobCycle);
    savefile->WriteFloat(xySpeed);
    savefile->WriteInt(stepUpTime);
    savefile->WriteFloat(stepUpDelta);

    savefile->WriteFloat(idealLegsYaw);
    savefile->WriteFloat(legsYaw);
    savefile->WriteBool(legsForward);
    savefile->WriteFloat(oldViewYaw);

    savefile->WriteAngles(viewBobAngles);
    savefile->WriteVec3(viewBob);

    savefile->WriteInt(landingOffset);
    savefile->WriteInt(landingTime);

    savefile->WriteFloat(fatalFallDelta);
    savefile->WriteFloat(hardFallDelta);
    savefile->WriteFloat(softFallDelta);
    savefile->WriteFloat(noFallDelta);

    // Current and ideal weapon are both kept because they differ while a switch is under way; in
    // that state the client prediction strips the attack button from the command.
    savefile->WriteInt(currentWeapon);
    savefile->WriteInt(idealWeapon);
    savefile->WriteInt(previousWeapon);
    savefile->WriteInt(weaponSwitchTime);

    savefile->WriteBool(weaponEnabled);
    savefile->WriteBool(flashlightOn);
    savefile->WriteBool(zoomed);
    // A model load still pending survives as this flag: PredictOnClient does the deferred load
    // when it finds the flag set, then clears it.
    savefile->WriteBool(modelChanged);

    savefile->WriteSkin(bodySkin);
    savefile->WriteSkin(powerupSkin);
    savefile->WriteSkin(gibSkin);

    savefile->WriteInt(projectileShots);
    savefile->WriteInt(projectileHits);

    savefile->WriteBool(airless);
    savefile->WriteInt(airLeft);
    savefile->WriteInt(lastAirDamage);

    savefile->WriteBool(gibDeath);
    savefile->WriteBool(gibsLaunched);
    savefile->WriteVec3(gibsDir);

    savefile->WriteBool(vornakModel);

    savefile->WriteInterpolate(zoomFov);
    savefile->WriteInterpolate(centerView);

    savefile->WriteBool(fxFov);
    savefile->WriteFloat(fixedFov);
    savefile->WriteInt(influenceLevel);

    // Written as an object reference, not as a spawn id, so Restore must read it with
    // ReadEntityObject. Null is a legal value here and comes back as no entity.
    savefile->WriteObject(influenceEntity.GetEntity());
    savefile->WriteMaterial(influenceMaterial);
    savefile->WriteFloat(influenceRadius);
    savefile->WriteSkin(influenceSkin);
    savefile->WriteObject(cameraViewEntity.GetEntity());

    // No count is written. Restore loops over its own array without resizing it, so the number of
    // entries is part of the format, and changing it changes the layout of the record.
    for (const hxAngles& angles : viewAngleHistory) savefile->WriteAngles(angles);

    // As with the angle history, the number of kicks is implied by the array; each one is its time
    // followed by its direction.
    for (const TimedDirection& kick : weaponKicks) {
        savefile->WriteInt(kick.time);
        savefile->WriteVec3(kick.direction);
    }
    // The index is unsigned in the player and signed in the file. The cast back in Restore undoes
    // this one exactly, even for large values: 4294967295 is written as -1 and returns as
    // 4294967295.
    savefile->WriteInt(static_cast<int32_t>(weaponKickIndex));

    savefile->WriteUserInterface(focusGui);
    savefile->WriteInt(focusEndTime);
    savefile->WriteInt(focusType);
    savefile->WriteInt(focusEntity.GetSpawnId());
    savefile->WriteUserInterface(bracketGui);
    savefile->WriteInt(bracketFadeEndTime);
    savefile->WriteInt(talkPartner.GetSpawnId());
    savefile->WriteInt(extraProjPassEntity.GetSpawnId());
    // A flag stored as an integer of 0 or 1, unlike the flags that go through WriteBool. Restore
    // reads an integer here too, and the two must stay alike.
    savefile->WriteInt(talkCursor ? 1 : 0);
    savefile->WriteUserInterface(cursor);
    savefile->WriteUserInterface(temporaryGui);
    savefile->WriteInt(temporaryGuiEndTime);
    savefile->WriteBool(buddyInView);

    savefile->WriteInt(lastGuiMouseX);
    savefile->WriteInt(lastGuiMouseY);

    savefile->WriteBool(tipShown);
    savefile->WriteBool(objectiveShown);

    savefile->WriteFloat(damageCodeValue);

    savefile->WriteInt(lastDamageDef);
    savefile->WriteVec3(lastDamageDir);
    savefile->WriteInt(lastDamageLocation);

    // The next seven fields are the state of UpdateErrorSmoothing and belong together: the frame
    // last shown, what was shown on it, and the error with the time it was measured. On a client
    // the error's weight falls with time since errorTime: with a decay of 100 ms, 40 ms later it
    // is (100 - 40) / 100 = 0.6.
    savefile->WriteInt(teleportFrame);
    savefile->WriteVec3(smoothedOrigin);
    savefile->WriteAngles(smoothedAngles);
    savefile->WriteBool(smoothedThisFrame);
    savefile->WriteVec3(originError);
    savefile->WriteAngles(angleError);
    savefile->WriteInt(errorTime);

    savefile->WriteInt(lastImpulseTime);
    savefile->WriteInt(bossEntity.GetSpawnId());

    savefile->WriteBool(displayRefreshed);
    savefile->WriteBool(newObjectivesAllowed);
    savefile->WriteBool(objectivesEnabled);
    savefile->WriteBool(combatActive);

    // The one change a save makes: the HUD says the game was saved.
    ShowSavedGameNotice();
}

void hxPlayer::Restore(hxRestoreGame* savefile) {
    // Scratch for integers that are not read straight into a field: the two placeholders, the kick
    // index, the focus type and the talk cursor flag.
    int32_t value = 0;
    savefile->ReadUserCmd(usercmd);
    playerView.Restore(savefile);
    // Takes no savefile, so it consumes nothing from the record and has no counterpart in Save.
    ResetFollowSmoothing();

    savefile->ReadBool(noclip);
    savefile->ReadBool(godmode);
    savefile->ReadInt(godmodeDamage);
    savefile->ReadBool(undying);

    savefile->ReadAngles(spawnAngles);
    savefile->ReadAngles(viewAngles);
    savefile->ReadAngles(cmdAngles);

    savefile->ReadInt(buttonMask);
    savefile->ReadInt(oldButtons);
    savefile->ReadInt(oldCmdFlags);
    // The two placeholder zeros of Save, read to move past them; the second overwrites the first
    // and neither is used.
    savefile->ReadInt(value);
    savefile->ReadInt(value);
    savefile->ReadInt(saveOnlyValue);

    // Zeroed first, because the bytes are copied into the flags before the failure test below: a
    // read that delivers nothing then leaves cleared flags, not indeterminate ones.
    uint8_t flagBytes[3] = {0, 0, 0};
    savefile->Read(flagBytes, 3);
    movementFlags = flagBytes[0];
    stateFlags = flagBytes[1];
    thirdFlags = flagBytes[2];
    // The tests of Failed() divide the record into stretches. A return from one leaves the player
    // partly restored, with the fields before it already overwritten and RebuildAfterRestore not
    // run.
    if (savefile->Failed()) return;

    inventory.Restore(savefile);
    if (savefile->Failed()) return;

    ReadHandle(savefile, weaponViewModel);
    ReadHandle(savefile, weaponWorldModel);

    savefile->ReadUserInterface(hud);
    savefile->ReadUserInterface(wristcommGui);
    savefile->ReadUserInterface(cinematicHud);
    if (savefile->Failed()) return;

    savefile->ReadBool(wristcommOpen);
    savefile->ReadBool(objectivesHidden);
    savefile->ReadInt(lastDamageTime);
    savefile->ReadInt(combatModelRemovalTime);
    savefile->ReadBool(deathFadeStarted);
    savefile->ReadInt(nextHealthPulse);
    savefile->ReadInt(nextArmorPulse);
    savefile->ReadBool(weaponsDisabled);

    savefile->ReadInt(minRespawnTime);
    savefile->ReadInt(maxRespawnTime);

    savefile->ReadVec3(firstPersonViewOrigin);
    savefile->ReadMat3(firstPersonViewAxis);
    savefile->ReadVec3(squadDirection);

    savefile->ReadFloat(vehicleCameraDistance);
    savefile->ReadJoint(hipsJoint);
    savefile->ReadJoint(chestJoint);
    savefile->ReadJoint(headJoint);
    if (savefile->Failed()) return;

    savefile->ReadStaticObject(physicsObj);
    if (savefile->Failed()) return;

    // The second argument is the least number of bytes one element can take, which bounds a
    // believable count: with 160 bytes left, no more than 160 / 16 = 10 locations can follow.
    const int locations = savefile->ReadCount("navigation locations", NAVIGATION_LOCATION_BYTES);
    // Tested before the count is used, so that a rejected one never sizes the list.
    if (savefile->Failed()) return;
    // Drops the locations the player held before the load; SetNum then makes the indexes the loop
    // writes to valid. A count of zero leaves the list empty.
    navigationLocations.Clear();
    navigationLocations.SetNum(locations);
    for (int i = 0; i < locations; i++) {
        savefile->ReadInt(navigationLocations[i].area);
        savefile->ReadVec3(navigationLocations[i].point);
    }

    savefile->ReadString(modelName);

    savefile->ReadInt(bobFoot);
    savefile->ReadFloat(bobFraction);
    savefile->ReadFloat(bobFracSin);
    savefile->ReadInt(bobCycle);
    savefile->ReadFloat(xySpeed);
    savefile->ReadInt(stepUpTime);
    savefile->ReadFloat(stepUpDelta);

    savefile->ReadFloat(idealLegsYaw);
    savefile->ReadFloat(legsYaw);
    savefile->ReadBool(legsForward);
    savefile->ReadFloat(oldViewYaw);

    savefile->ReadAngles(viewBobAngles);
    savefile->ReadVec3(viewBob);

    savefile->ReadInt(landingOffset);
    savefile->ReadInt(landingTime);

    savefile->ReadFloat(fatalFallDelta);
    savefile->ReadFloat(hardFallDelta);
    savefile->ReadFloat(softFallDelta);
    savefile->ReadFloat(noFallDelta);

    savefile->ReadInt(currentWeapon);
    savefile->ReadInt(idealWeapon);
    savefile->ReadInt(previousWeapon);
    savefile->ReadInt(weaponSwitchTime);

    savefile->ReadBool(weaponEnabled);
    savefile->ReadBool(flashlightOn);
    savefile->ReadBool(zoomed);
    savefile->ReadBool(modelChanged);

    savefile->ReadSkin(bodySkin);
    savefile->ReadSkin(powerupSkin);
    savefile->ReadSkin(gibSkin);

    savefile->ReadInt(projectileShots);
    savefile->ReadInt(projectileHits);

    savefile->ReadBool(airless);
    savefile->ReadInt(airLeft);
    savefile->ReadInt(lastAirDamage);

    savefile->ReadBool(gibDeath);
    savefile->ReadBool(gibsLaunched);
    savefile->ReadVec3(gibsDir);

    savefile->ReadBool(vornakModel);

    savefile->ReadInterpolate(zoomFov);
    savefile->ReadInterpolate(centerView);

    savefile->ReadBool(fxFov);
    savefile->ReadFloat(fixedFov);
    savefile->ReadInt(influenceLevel);
    if (savefile->Failed()) return;

    // The failure test after this call is needed because a null result alone may just mean that no
    // influence entity was saved.
    influenceEntity.Set(ReadEntityObject(savefile, "the influence entity"));
    if (savefile->Failed()) return;
    savefile->ReadMaterial(influenceMaterial);
    savefile->ReadFloat(influenceRadius);
    savefile->ReadSkin(influenceSkin);
    cameraViewEntity.Set(ReadEntityObject(savefile, "the camera view entity"));
    if (savefile->Failed()) return;

    // Fills the existing entries in place, as many as Save wrote from an array of the same length.
    for (hxAngles& angles : viewAngleHistory) savefile->ReadAngles(angles);

    for (TimedDirection& kick : weaponKicks) {
        savefile->ReadInt(kick.time);
        savefile->ReadVec3(kick.direction);
    }
    savefile->ReadInt(value);
    // Turns the signed number of the file back into the unsigned index, bit for bit.
    weaponKickIndex = static_cast<uint32_t>(value);

    savefile->ReadUserInterface(focusGui);
    savefile->ReadInt(focusEndTime);
    savefile->ReadInt(value);
    focusType = value;
    ReadHandle(savefile, focusEntity);
    savefile->ReadUserInterface(bracketGui);
    savefile->ReadInt(bracketFadeEndTime);
    ReadHandle(savefile, talkPartner);
    ReadHandle(savefile, extraProjPassEntity);
    savefile->ReadInt(value);
    // Any nonzero number counts as true, though Save writes just 0 or 1.
    talkCursor = value != 0;
    savefile->ReadUserInterface(cursor);
    savefile->ReadUserInterface(temporaryGui);
    savefile->ReadInt(temporaryGuiEndTime);
    savefile->ReadBool(buddyInView);
    if (savefile->Failed()) return;

    savefile->ReadInt(lastGuiMouseX);
    savefile->ReadInt(lastGuiMouseY);

    savefile->ReadBool(tipShown);
    savefile->ReadBool(objectiveShown);

    savefile->ReadFloat(damageCodeValue);

    savefile->ReadInt(lastDamageDef);
    savefile->ReadVec3(lastDamageDir);
    savefile->ReadInt(lastDamageLocation);

    savefile->ReadInt(teleportFrame);
    savefile->ReadVec3(smoothedOrigin);
    savefile->ReadAngles(smoothedAngles);
    savefile->ReadBool(smoothedThisFrame);
    savefile->ReadVec3(originError);
    savefile->ReadAngles(angleError);
    savefile->ReadInt(errorTime);

    // The pusher itself is not kept: a death after the load is credited to nobody.
    savefile->ReadInt(lastImpulseTime);
    ReadHandle(savefile, bossEntity);

    savefile->ReadBool(displayRefreshed);
    savefile->ReadBool(newObjectivesAllowed);
    savefile->ReadBool(objectivesEnabled);
    savefile->ReadBool(combatActive);
    // The last gate: what follows runs only when the whole record was read, so the rebuild starts
    // from complete fields. It must stay after the final read, since the rebuild is meant to work
    // from restored values.
    if (savefile->Failed()) return;
    // Not in the record: a loaded player starts with no mercy window, as at a spawn.
    lastMeleeMercyTime = 0;

    // What is rebuilt rather than read (PlayerPersistent.cpp).
    RebuildAfterRestore();
}
