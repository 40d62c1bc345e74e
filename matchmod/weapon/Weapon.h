// wzWeapon: the least weapon, with what the game core asks of it: its index among the
// player's weapons, the names of its ammunition types, the cinematic pause around a save and
// around a camera cinematic, and the clip count its owner's snapshot carries.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>

class hxDeltaBitMsg;

class wzWeapon {
public:
    static constexpr int MAX_AMMO_TYPES = 16;

    // The ammunition types are the entity definition "ammo_types": each key an ammunition name,
    // its value the type number 0-15.
    // The name of a type; null for a type no name has (and for one outside 0-15).
    static const char* AmmoNameForType(int type);
    // The type of a name; an unlisted name (or a number outside 0-15) is an error and type 0.
    static int AmmoTypeForName(const char* ammoName);
    // The least weapon has no animation or sound to hold.
    void SuspendForCinematic() {}
    void ResumeAfterCinematic() {}
    // A cinematic (or an influence) takes the weapon away and gives it back: the state it posts
    // for its state thread, and whether it is hiding.
    void EnterCinematic() {
        postedState = "EnterCinematic";
        hiding = true;
    }
    void ExitCinematic() { postedState = "ExitCinematic"; }

    const char* postedState = "";
    bool hiding = false;
    // What the player's view asks of the weapon: how long a kick lasts (ms) and how far it
    // goes, and how many frames of view the lag averages, scaled and held within the limit.
    // The field of view it zooms the view to.
    float zoomFov = 90.0f;
    // The attack the player holds; a camera taking the view lets it go.
    void ReleaseAttack() { attackHeld = false; }
    bool attackHeld = false;
    int kickTime = 0;
    float kickAmplitude = 0.0f;
    int lagSamples = 0;
    float lagScale = 0.0f;
    float lagLimit = 0.0f;

    // The clip count inside the owner's snapshot, a signed 7-bit field (-64..63); a client
    // without the weapon object yet still consumes the field.
    static constexpr int CLIP_SNAPSHOT_BITS = -7;
    void WriteToSnapshot(hxDeltaBitMsg& msg) const;
    void ReadFromSnapshot(hxDeltaBitMsg& msg);
    static void SkipClipInSnapshot(hxDeltaBitMsg& msg);

    int weaponIndex = -1;
    int ammoClip = 0;
    // Flag byte: bit 0 a wind-up weapon (it spins up while the attack is held).
    static constexpr uint8_t WEAPON_FLAG_WINDUP = 0x01;
    uint8_t weaponFlags = 0;
    bool IsWindupWeapon() const { return (weaponFlags & WEAPON_FLAG_WINDUP) != 0; }

    // What the HUD asks of the weapon: the ammo ready in the clip, the ammo it may still use
    // (-1 unlimited), its clip size (0 without a clip) and the most ammo it can hold.
    int AmmoInClip() const { return ammoClip; }
    int AmmoAvailable() const { return ammoAvailable; }
    int ClipSize() const { return clipSize; }
    int MaxAmmo() const { return maxAmmo; }
    int ammoAvailable = 0;
    int clipSize = 0;
    int maxAmmo = 0;
};
