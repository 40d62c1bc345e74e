// hxProjectile on the wire: the small launch record the server sends instead of a position, and
// the client's copy rebuilt from it, placed on a line or flown by its own physics.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {
// Three bits carry 0 to 7. PackSnapshot and UnpackSnapshot must use the same widths, since nothing
// in the record marks where a field begins.
constexpr int STATE_BITS = 3;
constexpr int DIRECTION_BITS = 24;
constexpr int CLIENT_BITS = 6;
// Sent in place of an owner that is not a client. It lies just past the last client number, so the
// reader's range check turns it into no owner, and it has to fit in CLIENT_BITS.
constexpr int32_t NO_OWNER_CLIENT = MAX_CLIENTS;
constexpr int32_t LAST_STATE = hxProjectile::ExplodedPredicted;

// Carries the float's exact bit pattern through an integer field. A plain conversion would turn
// 1.5 into 1, whereas this sends 0x3FC00000 and BitsFloat gets 1.5 back.
int32_t FloatBits(float value) { return std::bit_cast<int32_t>(value); }
float BitsFloat(int32_t bits) { return std::bit_cast<float>(bits); }
}  // namespace

int32_t hxProjectile::MsSinceLaunch() const {
    // The launch time comes from the server's record: any value, so the difference saturates.
    const int64_t elapsed = int64_t(gameLocal.gameTime) - int64_t(launchTime);
    // With a game time of 2000000000 and a launch time of -2000000000 the difference is
    // 4000000000, which comes back as 2147483647 instead of wrapping negative.
    return int32_t(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
}

// Works from the launch values on each call, so skipped frames add no error. Launched at 1000 with
// speed 400, at game time 1250 the projectile sits 0.25 * 400 = 100 units along launchDir. A
// launch time still ahead of the game clock gives a negative distance, behind the launch origin.
void hxProjectile::PlaceOnLaunchLine() {
    const float seconds = float(MsSinceLaunch()) / 1000.0f;
    flightPhysics.PlaceAxis(launchDir.ToMat3());
    flightPhysics.PlaceOrigin(launchOrigin + launchDir * (launchSpeed * seconds));
    flightPhysics.AssignLinearVelocity(launchDir * launchSpeed);
}

// Rewinds to the launch point and hands the whole elapsed time to the physics in one call. Axis,
// origin and velocity must all be reset first, or the run would start from wherever the previous
// flight had got to.
void hxProjectile::ResimulateFromLaunch() {
    flightPhysics.PlaceAxis(launchDir.ToMat3());
    flightPhysics.PlaceOrigin(launchOrigin);
    flightPhysics.AssignLinearVelocity(launchDir * launchSpeed);
    flightPhysics.Simulate(MsSinceLaunch(), gameLocal.gameTime);
}

void hxProjectile::PackSnapshot(hxDeltaBitMsg& msg) const {
    if (syncPhysics) flightPhysics.PackSnapshot(msg);
    msg.WriteBits(flightState, STATE_BITS);
    // Before launch there is nothing to rebuild, so the record ends here, and UnpackSnapshot stops
    // at the same test. Leaving the physics aside, that is 3 bits against 3 + 32 + 96 + 24 + 6 =
    // 161 for a launched projectile.
    if (flightState < Launched) return;
    msg.WriteBits(launchTime, 32);
    msg.WriteBits(FloatBits(launchOrigin.x), 32);
    msg.WriteBits(FloatBits(launchOrigin.y), 32);
    msg.WriteBits(FloatBits(launchOrigin.z), 32);
    msg.WriteBits(hxBitMsg::PackDirection(launchDir, DIRECTION_BITS), DIRECTION_BITS);
    const hxEntity* ownerEntity = OwnerEntity();
    const bool ownerIsClient =
        ownerEntity != nullptr && ownerEntity->entityNumber >= 0 && ownerEntity->entityNumber < MAX_CLIENTS;
    msg.WriteBits(ownerIsClient ? ownerEntity->entityNumber : NO_OWNER_CLIENT, CLIENT_BITS);
}

void hxProjectile::UnpackSnapshot(hxDeltaBitMsg& msg) {
    if (syncPhysics) flightPhysics.UnpackSnapshot(msg);
    const int32_t state = msg.ReadBits(STATE_BITS);
    if (state < Launched) {
        // The launch fields keep their old values, because none were sent for this state.
        ApplySnapshotState(msg, state, nullptr);
        return;
    }
    const int32_t time = msg.ReadBits(32);
    // One read per statement: the fields come in order.
    hxVec3 origin;
    origin.x = BitsFloat(msg.ReadBits(32));
    origin.y = BitsFloat(msg.ReadBits(32));
    origin.z = BitsFloat(msg.ReadBits(32));
    const hxVec3 dir = hxBitMsg::UnpackDirection(msg.ReadBits(DIRECTION_BITS), DIRECTION_BITS);
    const int32_t client = msg.ReadBits(CLIENT_BITS);
    // The field carries 3 bits; values past the last life state name nothing and change nothing.
    if (state > LAST_STATE) return;
    // Stored after the whole record has been read and its state checked, and before
    // ApplySnapshotState, which launches from these members.
    launchOrigin = origin;
    launchDir = dir;
    hxEntity* snapshotOwner = nullptr;
    if (client >= 0 && client < MAX_CLIENTS) {
        // The slot is checked again on this side: an empty one, or one that holds no player,
        // leaves the owner null.
        hxEntity* entity = gameLocal.entities[client];
        if (entity != nullptr && entity->IsType(hxPlayer::Type)) snapshotOwner = entity;
    }
    if (clientPredicted) {
        // A changed launch time means the predicted flight started from the wrong moment, so a
        // projectile in flight on both sides is flown again from the launch point. With
        // syncPhysics the physics has already been read from the message and is left alone.
        if (time != launchTime) {
            launchTime = time;
            if (flightState == Launched && state == Launched) {
                if (!syncPhysics) ResimulateFromLaunch();
                Reveal();
            }
            RefreshVisualsAndSound();
        }
    } else {
        launchTime = time;
    }
    ApplySnapshotState(msg, state, snapshotOwner);
}

// Brings the local projectile to the received state. A predicted one goes through the ordinary
// Launch, Fizzle and Explode calls; any other is launched the same way but ended quietly here.
void hxProjectile::ApplySnapshotState(const hxDeltaBitMsg& msg, int32_t state, hxEntity* snapshotOwner) {
    if (clientPredicted) {
        if (msg.HasChanged() && !syncPhysics && flightState == Launched && state == Launched) ResimulateFromLaunch();
        RefreshVisualsAndSound();
        if (state == flightState) return;
        // The received state may already be past flight, for example Exploded while the local copy
        // is still Spawned. The launch steps run first in that case too, so the ending below acts
        // on a projectile that was launched.
        if ((flightState == Spawned || flightState == Prepared) && state >= Launched) {
            PrepareToLaunch(snapshotOwner, launchOrigin, launchDir, nullptr, nullptr);
            Launch(launchOrigin, launchDir, hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
            Reveal();
        }
        if (state == Fizzled) {
            Fizzle();
        } else if (state == Exploded || state == ExplodedPredicted) {
            Explode(nullptr, flightState == Exploded, nullptr, "snd_explode");
        }
        return;
    }

    if (state != flightState) {
        if (state == Launched) {
            PrepareToLaunch(nullptr, launchOrigin, launchDir, nullptr, nullptr);
            Launch(launchOrigin, launchDir, hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
            Reveal();
        } else if ((state == Fizzled || state == Exploded) && flightState != Exploded) {
            // The server's own effects and sounds reach the client through their broadcasts.
            HaltSoundChannel(CHANNEL_FLY, false);
            StopAllClientEffects(false);
            Conceal();
            DropLightDef();
            // Both endings are stored as Exploded. A later snapshot that still says Fizzled
            // differs from flightState, but the test above then keeps the teardown from running
            // twice.
            flightState = Exploded;
        }
    }
    if (syncPhysics) {
        RefreshVisualsAndSound();
    } else if (flightState == Launched) {
        // The launch values may just have changed, so the position is worked out again before the
        // visuals are refreshed.
        PlaceOnLaunchLine();
        RefreshVisualsAndSound();
    }
}

void hxProjectile::PredictOnClient() {
    // With no model and no place in the clientEntities list, the frame's work is skipped.
    if (renderEntity.model == nullptr && !clientEntities.InList()) return;
    if (!syncPhysics && flightState == Launched) PlaceOnLaunchLine();
    FrameUpdate();
}

bool hxProjectile::OnSnapshotStale() {
    StopAllClientEffects(false);
    return true;
}
