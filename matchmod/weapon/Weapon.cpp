// The weapon's lookups of ammunition types by name and number, and its clip in snapshots.
#include "matchmod/weapon/Weapon.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/GameLocal.h"

#include <cstdlib>

namespace {
const hxDict* AmmoTypes() { return gameLocal.FindEntityDefDict("ammo_types", false); }

// -1 for a value that is no type number.
int TypeNumber(const hxStr& value) {
    const int type = std::atoi(value.Text());
    // MAX_AMMO_TYPES itself is already out of range.
    return type >= 0 && type < wzWeapon::MAX_AMMO_TYPES ? type : -1;
}
}  // namespace

// Searches the dictionary by value, so if two names share a number the first one found wins. The
// returned text belongs to the dictionary, and the caller must not free it.
const char* wzWeapon::AmmoNameForType(int type) {
    if (type < 0 || type >= MAX_AMMO_TYPES) return nullptr;
    const hxDict* types = AmmoTypes();
    if (types == nullptr) return nullptr;
    for (int i = 0; i < types->Count(); i++) {
        const hxKeyValue* pair = types->PairAt(i);
        if (TypeNumber(pair->Value()) == type) return pair->Key().Text();
    }
    return nullptr;
}

int wzWeapon::AmmoTypeForName(const char* ammoName) {
    const hxDict* types = AmmoTypes();
    const hxKeyValue* pair = types != nullptr && ammoName != nullptr ? types->FindKey(ammoName) : nullptr;
    const int type = pair != nullptr ? TypeNumber(pair->Value()) : -1;
    // A missing dictionary, a null or unknown name and an out-of-range number all end here. The 0
    // returned is also a valid type number, so it does not tell a caller that the lookup failed.
    if (type < 0) {
        gameLocal.Error("Unknown ammo type '%s'", ammoName != nullptr ? ammoName : "");
        return 0;
    }
    return type;
}

void wzWeapon::WriteToSnapshot(hxDeltaBitMsg& msg) const { msg.WriteBits(ammoClip, CLIP_SNAPSHOT_BITS); }

void wzWeapon::ReadFromSnapshot(hxDeltaBitMsg& msg) { ammoClip = msg.ReadBits(CLIP_SNAPSHOT_BITS); }

// Consumes the same width as ReadFromSnapshot without storing it, which keeps the fields that
// follow aligned.
void wzWeapon::SkipClipInSnapshot(hxDeltaBitMsg& msg) { msg.ReadBits(CLIP_SNAPSHOT_BITS); }
