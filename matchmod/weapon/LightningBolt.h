// wzLightningBolt: one bolt of the lightning gun's beam, from the previous point (the gun, or
// the bolt before it in a chain) to the entity it ends on, with its two effects. Saved as one
// block of 36 bytes written field by field.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxDict;
class hxSaveGame;
class hxRestoreGame;
class wzClientEffect;

class wzLightningBolt {
public:
    // The block as a save game holds it: target handle, point, direction, then the world and
    // impact effects as save-game object references (0 for none). The effect handles are
    // pointers in memory, so the block is pinned on what is written, not on sizeof.
    static constexpr int SAVE_FIELD_BYTES[] = {4, 3 * 4, 3 * 4, 4, 4};
    static constexpr int SaveBytes() {
        int total = 0;
        for (const int bytes : SAVE_FIELD_BYTES) total += bytes;
        return total;
    }
    static constexpr int SAVE_BYTES = 36;

    // The client effects while their handles resolve, else null.
    wzClientEffect* WorldEffect() const;
    wzClientEffect* ImpactEffect() const;
    // The third-person beam from the previous point to this bolt's point and the impact at its
    // end, made or moved; the effects are the weapon definition's.
    void UpdateEffects(const hxVec3& previousPoint, const hxDict& weaponDefArgs);
    // The world effect stopped and deleted at once, the impact stopped and removed after 1000 ms.
    void StopEffects();

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxEntityHandle target;
    hxVec3 point{0.0f, 0.0f, 0.0f};
    hxVec3 direction{0.0f, 0.0f, 0.0f};
    hxEntityHandle worldEffect;    // over the client-entity table; 0 none
    hxEntityHandle impactEffect;
};

static_assert(wzLightningBolt::SaveBytes() == wzLightningBolt::SAVE_BYTES, "a saved bolt is one block of 36 bytes");

// Client-effect helpers the beam shares: stop (it dies out), delete at once, and stop with
// removal after the effect has had 1000 ms to die out. Each clears the handle.
namespace lightning {
constexpr int IMPACT_REMOVE_DELAY_MS = 1000;
wzClientEffect* EffectOf(const hxEntityHandle& handle);
void StopEffect(hxEntityHandle& handle);
void StopAndDelete(hxEntityHandle& handle);
void StopAndRemoveLater(hxEntityHandle& handle);
}  // namespace lightning
