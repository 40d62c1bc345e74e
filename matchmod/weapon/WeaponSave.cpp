// The weapon's save-game record: every field written by itself with a fixed width (the flag
// sets byte by byte from their masks, joints, lights and the owner field by field), and the
// restore that reads it back and rebuilds what the record does not carry.
#include "matchmod/weapon/Weapon.h"

#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "renderer/world/RenderWorld.h"

#include <cstdio>

namespace {

// The bits each saved flag byte carries, lowest byte first; a bit no mask names is not saved.
constexpr uint8_t FLAGS_A_MASKS[] = {WFA_ATTACK_HELD,     WFA_RELOAD_REQUESTED, WFA_NET_RELOAD,
                                     WFA_NET_END_RELOAD,  WFA_RAISE_REQUESTED,  WFA_LOWER_REQUESTED,
                                     WFA_FLASHLIGHT_REQUESTED, WFA_OWNER_ZOOMED};
// flagsB is handled as 16 bits, so Save splits its packed value over two bytes and Restore joins
// them again, while flagsA fits in one.
constexpr uint16_t FLAGS_B_MASKS[] = {WFB_ALT_HITSCAN,   WFB_HITSCAN,     WFB_HIDING,
                                      WFB_IN_CINEMATIC,  WFB_BLOOD_SPLAT_DONE, WFB_SILENT_FIRE,
                                      WFB_ZOOM_HIDES_CROSSHAIR, WFB_HAS_WINDUP};

// Bits stay at the positions their masks give them, nothing is renumbered: with masks 0x01 and
// 0x04, flags of 0x07 pack to 0x05, because no mask names 0x02. Changing the value of a mask
// therefore changes what an existing record means.
template <typename T, size_t N>
uint32_t PackMasks(T flags, const T (&masks)[N]) {
    uint32_t bits = 0;
    for (const T mask : masks) {
        if ((flags & mask) != 0) bits |= mask;
    }
    return bits;
}

// The same filter on the way in: a bit set in the record that no mask names is dropped. The result
// starts from 0 and replaces the old flags whole, so flags outside the table come back clear.
template <typename T, size_t N>
T UnpackMasks(uint32_t bits, const T (&masks)[N]) {
    T flags = 0;
    for (const T mask : masks) {
        if ((bits & mask) != 0) flags = T(flags | mask);
    }
    return flags;
}

// A GUI as the render entity's record names it: a presence flag, its file name and its state.
void WriteGui(hxSaveGame* savefile, const hxUserInterface* gui) {
    savefile->WriteBool(gui != nullptr);
    if (gui == nullptr) return;
    savefile->WriteString(gui->SourceName());
    savefile->WriteDict(&gui->State());
}

// Mirrors WriteGui. Once a GUI is marked present, name and state are both consumed before the
// checks for a missing manager, an empty name or a failed lookup, so giving up on the GUI still
// leaves the stream at the field that follows it.
hxUserInterface* ReadGui(hxRestoreGame* savefile) {
    bool present = false;
    savefile->ReadBool(present);
    if (!present || savefile->Failed()) return nullptr;
    hxStr name;
    hxDict state;
    savefile->ReadString(name);
    savefile->ReadDict(&state);
    if (savefile->Failed() || uiManager == nullptr || name.Length() == 0) return nullptr;
    hxUserInterface* gui = uiManager->LookupGui(name.Text(), true, false, false);
    if (gui == nullptr) return nullptr;
    // The state goes back pair by pair as text; a key the GUI holds but the record lacks is not
    // touched by this loop.
    for (int i = 0; i < state.Count(); i++) {
        const hxKeyValue* pair = state.PairAt(i);
        gui->SetStateText(pair->Key().Text(), pair->Value().Text());
    }
    return gui;
}

}  // namespace

// The calls pass bare values without names, so their order and types are the format, and Restore
// has to read the same types in the same order. A field added, removed or moved here needs the
// same change there, or the fields after it are read from the wrong bytes.
void wzWeapon::Save(hxSaveGame* savefile) const {
    savefile->WriteByte(uint8_t(PackMasks(flagsA, FLAGS_A_MASKS)));
    const uint32_t bitsB = PackMasks(flagsB, FLAGS_B_MASKS);
    // Packed bits of 0x0180 go out as 0x80 and then 0x01.
    savefile->WriteByte(uint8_t(bitsB & 0xFF));
    savefile->WriteByte(uint8_t(bitsB >> 8));

    savefile->WriteJoint(barrelJointView);
    savefile->WriteJoint(flashJointView);
    savefile->WriteJoint(ejectJointView);
    savefile->WriteJoint(guiLightJointView);
    savefile->WriteJoint(flashlightJointView);
    savefile->WriteJoint(flashJointWorld);
    savefile->WriteJoint(ejectJointWorld);
    savefile->WriteJoint(flashlightJointWorld);

    savefile->WriteInt(status);
    savefile->WriteInt(lastAttackTime);
    savefile->WriteInt(hideTime);
    savefile->WriteFloat(hideDistance);
    savefile->WriteInt(hideStartTime);
    savefile->WriteFloat(hideStart);
    savefile->WriteFloat(hideEnd);
    savefile->WriteFloat(hideOffset);

    savefile->WriteVec3(pushVelocity);
    savefile->WriteInt(kickEndTime);
    savefile->WriteInt(kickTime);
    savefile->WriteInt(kickMaxTime);
    savefile->WriteAngles(kickAngles);
    savefile->WriteVec3(kickOffset);
    savefile->WriteVec3(reservedVector);
    savefile->WriteMat3(reservedMatrix);

    savefile->WriteFloat(muzzleOffset);
    savefile->WriteInt(reservedHandle);
    savefile->WriteVec3(ejectOffset);
    savefile->WriteInt(fireRate);
    savefile->WriteFloat(spread);
    savefile->WriteFloat(meleeDistance);
    savefile->WriteInt(zoomFov);
    WriteGui(savefile, zoomGui);
    savefile->WriteFloat(zoomTime);

    // Both halves are needed: on restore the handle tells whether the light existed, -1 meaning it
    // did not, and the light's parameters are what a new one is made from.
    for (int i = 0; i < NUM_LIGHTS; i++) {
        savefile->WriteInt(lightHandles[i]);
        savefile->WriteRenderLight(lights[i]);
    }

    savefile->WriteVec3(guiLightOffset);
    savefile->WriteInt(muzzleFlashEnd);
    savefile->WriteInt(flashTime);
    savefile->WriteVec3(flashViewOffset);
    savefile->WriteVec3(flashlightViewOffset);
    savefile->WriteBool(reservedFlag);
    savefile->WriteVec3(flashlightViewOffset);

    savefile->WriteInt(ammoType);
    savefile->WriteInt(ammoRequired);
    savefile->WriteInt(clipSize);
    savefile->WriteInt(ammoClip);
    savefile->WriteInt(lowAmmo);
    savefile->WriteInt(maxAmmo);
    savefile->WriteInt(lastClipShotTime);

    savefile->WriteVec3(playerViewOrigin);
    savefile->WriteMat3(playerViewAxis);
    savefile->WriteVec3(viewModelOrigin);
    savefile->WriteMat3(viewModelAxis);
    savefile->WriteAngles(viewModelAngles);
    savefile->WriteVec3(viewModelOffset);

    savefile->WriteInt(weaponAngleOffsetAverages);
    savefile->WriteFloat(weaponAngleOffsetScale);
    savefile->WriteFloat(weaponAngleOffsetMax);
    savefile->WriteFloat(weaponOffsetTime);
    savefile->WriteFloat(weaponOffsetScale);

    savefile->WriteString(icon.Text());
    savefile->WriteBool(useVornakModel);
    savefile->WriteObject(owner);
    savefile->WriteInt(weaponIndex);
    savefile->WriteInt(mods);
    savefile->WriteFloat(foreshorten);

    stateThread.Save(savefile);

    // AnimDone compares the game time with these, so a state saved while it waits for an animation
    // goes on waiting for the same moment.
    for (const int32_t time : animDoneTime) savefile->WriteInt(time);
    savefile->WriteInt(reserved);
}

// Works in two parts. The record is read first, in the order of Save; then what it lacks is
// rebuilt from the values just read: owner and weaponIndex lead to the definition, the owner to
// the models, and the light parameters to new handles.
void wzWeapon::Restore(hxRestoreGame* savefile) {
    uint8_t byte = 0;
    savefile->ReadByte(byte);
    flagsA = UnpackMasks(byte, FLAGS_A_MASKS);
    uint8_t low = 0;
    uint8_t high = 0;
    savefile->ReadByte(low);
    savefile->ReadByte(high);
    flagsB = UnpackMasks(uint32_t(low) | (uint32_t(high) << 8), FLAGS_B_MASKS);

    savefile->ReadJoint(barrelJointView);
    savefile->ReadJoint(flashJointView);
    savefile->ReadJoint(ejectJointView);
    savefile->ReadJoint(guiLightJointView);
    savefile->ReadJoint(flashlightJointView);
    savefile->ReadJoint(flashJointWorld);
    savefile->ReadJoint(ejectJointWorld);
    savefile->ReadJoint(flashlightJointWorld);

    savefile->ReadInt(status);
    savefile->ReadInt(lastAttackTime);
    savefile->ReadInt(hideTime);
    savefile->ReadFloat(hideDistance);
    savefile->ReadInt(hideStartTime);
    savefile->ReadFloat(hideStart);
    savefile->ReadFloat(hideEnd);
    savefile->ReadFloat(hideOffset);

    savefile->ReadVec3(pushVelocity);
    savefile->ReadInt(kickEndTime);
    savefile->ReadInt(kickTime);
    savefile->ReadInt(kickMaxTime);
    savefile->ReadAngles(kickAngles);
    savefile->ReadVec3(kickOffset);
    savefile->ReadVec3(reservedVector);
    savefile->ReadMat3(reservedMatrix);

    savefile->ReadFloat(muzzleOffset);
    savefile->ReadInt(reservedHandle);
    savefile->ReadVec3(ejectOffset);
    savefile->ReadInt(fireRate);
    savefile->ReadFloat(spread);
    // Not part of the record. With 0, the firing states' comparison with the game time no longer
    // holds a shot back after a restore.
    nextAttackTime = 0;
    savefile->ReadFloat(meleeDistance);
    savefile->ReadInt(zoomFov);
    zoomGui = ReadGui(savefile);
    savefile->ReadFloat(zoomTime);

    for (int i = 0; i < NUM_LIGHTS; i++) {
        savefile->ReadInt(lightHandles[i]);
        savefile->ReadRenderLight(lights[i]);
    }

    savefile->ReadVec3(guiLightOffset);
    savefile->ReadInt(muzzleFlashEnd);
    savefile->ReadInt(flashTime);
    savefile->ReadVec3(flashViewOffset);
    savefile->ReadVec3(flashlightViewOffset);
    savefile->ReadBool(reservedFlag);
    savefile->ReadVec3(flashlightViewOffset);

    savefile->ReadInt(ammoType);
    savefile->ReadInt(ammoRequired);
    savefile->ReadInt(clipSize);
    savefile->ReadInt(ammoClip);
    savefile->ReadInt(lowAmmo);
    savefile->ReadInt(maxAmmo);
    savefile->ReadInt(lastClipShotTime);

    savefile->ReadVec3(playerViewOrigin);
    savefile->ReadMat3(playerViewAxis);
    savefile->ReadVec3(viewModelOrigin);
    savefile->ReadMat3(viewModelAxis);
    savefile->ReadAngles(viewModelAngles);
    savefile->ReadVec3(viewModelOffset);

    savefile->ReadInt(weaponAngleOffsetAverages);
    savefile->ReadFloat(weaponAngleOffsetScale);
    savefile->ReadFloat(weaponAngleOffsetMax);
    savefile->ReadFloat(weaponOffsetTime);
    savefile->ReadFloat(weaponOffsetScale);

    savefile->ReadString(icon);
    savefile->ReadBool(useVornakModel);
    // Starting from null, a read that yields no object ends as a weapon without an owner, which
    // the rest of this function tests for before using it.
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    // Only a player owns a weapon; anything else in that place is a damaged record.
    owner = object != nullptr && object->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(object) : nullptr;
    savefile->ReadInt(weaponIndex);
    savefile->ReadInt(mods);
    savefile->ReadFloat(foreshorten);

    stateThread.Restore(savefile, this);

    for (int32_t& time : animDoneTime) savefile->ReadInt(time);
    savefile->ReadInt(reserved);

    // The record keeps neither the definition nor the spawn arguments: a weapon not bound again
    // before its restore finds them through its owner's slot, as the player made it.
    if (spawnArgs.Count() == 0 && owner != nullptr && weaponIndex >= 0 && weaponIndex < MAX_WEAPONS) {
        // Index 3 gives the key "def_weapon3". The largest int has ten digits, so 32 characters
        // are enough for whatever index passes the test above.
        char key[32];
        std::snprintf(key, sizeof(key), "def_weapon%d", weaponIndex);
        const char* defName = owner->spawnArgs.GetString(key);
        // An empty slot or a name that finds no definition skips Init, and the spawn arguments
        // stay empty.
        const hxDecl* def = defName[0] != '\0' ? gameLocal.FindEntityDef(defName, false) : nullptr;
        if (def != nullptr) {
            // mods has already been read from the record; it is kept aside and put back so that
            // the saved value wins over whatever Init leaves there.
            const int restoredMods = mods;
            Init(owner, def, weaponIndex, useVornakModel);
            mods = restoredMods;
        }
    }
    if (owner != nullptr) {
        // The weapon holds just handles to the models, and takes them from the restored player
        // instead of from the record. Without an owner both are reset.
        viewModel = hxEntityHandle(owner->weaponViewModel.GetEntity());
        worldModel = hxEntityHandle(owner->weaponWorldModel.GetEntity());
    } else {
        viewModel = hxEntityHandle();
        worldModel = hxEntityHandle();
    }
    altFireRate = fireRate;
    hitscanDefIndex = -1;
    RestoreAttackDefs();

    // The saved handles named lights of the world that was; each one is made again.
    for (int i = 0; i < NUM_LIGHTS; i++) {
        // A light that was absent when saved stays absent. Without a render world the others
        // become -1 as well, which the destructor reads as nothing to free.
        if (lightHandles[i] == -1) continue;
        lightHandles[i] = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->CreateLightDef(lights[i]) : -1;
    }
}
