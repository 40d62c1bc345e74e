// hxBrittleFracture after spawn: cracking and shattering, released shards and loose islands,
// their simulation and expiry, bullet-hole decals and the two events clients replay them from.
#include "matchmod/mapents/BrittleFracture.h"

#include "baselib/math/Math.h"
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "sound/SoundEmitter.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {

// Turns hits on the glass into released shards or decals and runs the shards until they expire.
// Impulses, forces and touches lead to ShatterAt, which cracks the pane if needed, releases the
// shards in reach and then lets ReleaseLooseIslands drop whatever no longer hangs from the border.
// The server sends each shatter and decal as an event, and HandleClientEvent runs the same methods
// on the client with the event's time. releaseTime is the shared state: it decides whether a shard
// belongs to the pane or to its own body, and FrameUpdate simulates, fades and deletes by it.
constexpr int EVENT_BYTES = 128;
constexpr float RELEASED_FRICTION = 0.6f;
constexpr int RELEASED_CONTENTS = 2048;
constexpr int RELEASED_CLIP_MASK = 0x21;

hxVec3 Direction(const hxVec3& v) {
    hxVec3 d = v;
    // A zero vector stays zero instead of being normalized, so a shatter without impulse has no
    // direction and gives neither push nor spin.
    if (d.LengthSqr() > 0.0f) d.Normalize();
    return d;
}

// Six raw 32-bit floats; false (nothing read into the vectors) when the message is short or a
// value is not finite.
bool ReadTwoVectors(const hxBitMsg& constMsg, hxVec3& a, hxVec3& b) {
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    // The length is checked up front: two vectors of three 32-bit values need 192 bits.
    if (msg.GetRemainingReadBits() < 6 * 32) return false;
    float values[6];
    for (float& value : values) value = std::bit_cast<float>(static_cast<int32_t>(msg.ReadBits(32)));
    for (float value : values) {
        if (!std::isfinite(value)) return false;
    }
    a.Set(values[0], values[1], values[2]);
    b.Set(values[3], values[4], values[5]);
    return true;
}

// The sign bit counts, so -0 lies outside.
int OutsideCode(float s, float t) {
    // Bits 1 and 2 mean below 0 in s and t, bits 4 and 8 above 1. For s = 1.2, t = 0.5 the code is
    // 4; s = 1 exactly still counts as inside.
    return (std::signbit(s) ? 1 : 0) | (std::signbit(t) ? 2 : 0) | (std::signbit(1.0f - s) ? 4 : 0) |
           (std::signbit(1.0f - t) ? 8 : 0);
}

}  // namespace

void hxBrittleFracture::SendGlassEvent(int event, const hxVec3& a, const hxVec3& b) const {
    uint8_t buffer[EVENT_BYTES];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    // Writes 24 bytes, well within the buffer. The order and raw bit form must match
    // ReadTwoVectors.
    for (const hxVec3* v : {&a, &b}) {
        for (int i = 0; i < 3; i++) msg.WriteBits(std::bit_cast<int32_t>((*v)[i]), 32);
    }
    ServerSendEvent(event, &msg, false, -1);
}

// ---- what reaches the glass ------------------------------------------------------------------

void hxBrittleFracture::OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    if (fractureDisabled) return;
    FireTargets(this);
    Crack();
}

void hxBrittleFracture::OnActivate(hxEntity*) {
    fractureDisabled = false;
    // A pane whose health ran out while it was disabled was ignored by OnKilled, so activation
    // cracks it now.
    if (health <= 0) Crack();
}

void hxBrittleFracture::ShowDamageEffect(const hxTrace& collision, const hxVec3&, const char* damageDefName,
                                         hxEntity*) {
    if (fractureDisabled) return;
    StampDecal(collision.contact.point, collision.contact.normal, gameLocal.gameTime, damageDefName);
}

void hxBrittleFracture::ApplyImpulseAt(hxEntity*, int id, const hxVec3& point, const hxVec3& impulse) {
    // The id is the shard's index in shardList, both for intact shards and for released ones,
    // whose clip id ReleaseShard sets back to the index.
    if (id < 0 || id >= shardList.Num()) return;
    hxGlassShard* shard = shardList[id];
    if (shard->releaseTime >= 0) {
        // A released shard is a body of its own and takes the push directly; an intact one can
        // only answer by shattering the pane, and only once health is gone.
        shard->bodyPhysics.ApplyImpulseAt(0, point, impulse);
    } else if (health <= 0 && !fractureDisabled) {
        ShatterAt(point, impulse, gameLocal.gameTime);
    }
}

void hxBrittleFracture::ApplyForceAt(hxEntity*, int id, const hxVec3& point, const hxVec3& force) {
    if (id < 0 || id >= shardList.Num()) return;
    hxGlassShard* shard = shardList[id];
    if (shard->releaseTime >= 0) {
        shard->bodyPhysics.ApplyForceAt(0, point, force);
    } else if (health <= 0 && !fractureDisabled) {
        // The force vector is handed over as if it were an impulse, so its length sets the
        // strength of the push.
        ShatterAt(point, force, gameLocal.gameTime);
    }
}

void hxBrittleFracture::OnTouch(hxEntity* other, const hxTrace* trace) {
    if (!IsCracked() || other == nullptr || trace == nullptr || other->physics == nullptr) return;
    const int id = trace->contact.clipId;
    if (id < 0 || id >= shardList.Num() || shardList[id]->clipModel == nullptr) return;
    // Velocity times mass: a body of mass 80 moving at 200 brings an impulse of 16000.
    const hxVec3 impulse = other->physics->LinearVelocityOf(0) * other->physics->MassOf(-1);
    // Shattering around the shard's own origin puts it at distance 0, so the touched shard is
    // always within the radius.
    ShatterAt(shardList[id]->clipModel->origin, impulse, gameLocal.gameTime);
}

bool hxBrittleFracture::HandleClientEvent(int event, int time, const hxBitMsg& msg) {
    hxVec3 point;
    hxVec3 second;
    switch (event) {
        case GLASS_EVENT_DECAL:
            // No damage name travels with the event, so StampDecal falls back to the
            // snd_bullethole sound. A malformed message is dropped but still counts as handled.
            if (ReadTwoVectors(msg, point, second)) StampDecal(point, second, time, nullptr);
            return true;
        case GLASS_EVENT_SHATTER:
            if (ReadTwoVectors(msg, point, second)) ShatterAt(point, second, time);
            return true;
        default:
            return hxEntity::HandleClientEvent(event, time, msg);
    }
}

void hxBrittleFracture::PredictOnClient() {
    // Prediction can run without a new frame; the test keeps shards from being simulated more than
    // once for it.
    if (gameLocal.newFrame) FrameUpdate();
}

// ---- shattering ------------------------------------------------------------------------------

void hxBrittleFracture::ShatterAt(const hxVec3& point, const hxVec3& impulse, int time) {
    if (gameLocal.isServer) SendGlassEvent(GLASS_EVENT_SHATTER, point, impulse);
    // An event replayed 5 s or more late stays silent, as its shards have already used up their
    // lifetime.
    if (time > gameLocal.gameTime - RELEASED_LIFE_MS) StartSoundByKey("snd_shatter", SND_CHANNEL_ANY, 0, false, nullptr);
    if (HasFlag(EF_TAKEDAMAGE)) Crack();
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_shatter", nullptr)) {
        const hxMat3 axis = physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY;
        PlayEffectAt(effect, point, axis, false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                     hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }

    const hxVec3 dir = Direction(impulse);
    const float magnitude = impulse.Length();
    const float radiusSqr = shatterRadiusMax * shatterRadiusMax;
    for (int i = 0; i < shardList.Num(); i++) {
        hxGlassShard* shard = shardList[i];
        // Shards released by an earlier shatter keep their motion and their release time.
        if (shard->releaseTime >= 0 || shard->clipModel == nullptr) continue;
        if ((shard->clipModel->origin - point).LengthSqr() > radiusSqr) continue;
        ReleaseShard(shard, point, dir, magnitude, time);
    }
    // Has to follow the loop above, because only then do the neighbour lists show which shards
    // have lost their hold.
    ReleaseLooseIslands(point, impulse, time);
}

void hxBrittleFracture::ReleaseShard(hxGlassShard* shard, const hxVec3& point, const hxVec3& dir, float magnitude,
                                     int time) {
    shard->decalWindings.DeleteAll();
    for (int i1 = 0; i1 < shard->neighbourShards.Num(); i1++) {
        hxGlassShard* neighbour = shard->neighbourShards[i1];
        // Neighbour links run both ways. Removing this shard from the other lists as well keeps
        // the island search from crossing the gap it leaves.
        neighbour->neighbourShards.Remove(shard);
    }
    shard->neighbourShards.Clear();

    hxClipModel* clip = shard->clipModel;
    const int index = shardList.FindIndex(shard);
    // The pane's slot is emptied before the shard's body takes the same clip model, so the two
    // physics objects do not both hold it.
    intactPhysics.SetClipModel(nullptr, 1.0f, index, false);
    if (clip == nullptr) {
        shard->releaseTime = time;
        return;
    }
    clip->UnlinkFromSectors();
    const hxVec3 origin = clip->origin;
    const hxMat3 axis = clip->axis;
    // The event's time is used, not the current one: a shatter replayed 3000 ms late leaves its
    // shards 2000 ms before they expire.
    shard->releaseTime = time;

    hxVec3 away = origin - point;
    const float dist = away.LengthSqr() > 0.0f ? away.Normalize() : 0.0f;
    float spin = 1.0f;
    if (dist <= shatterRadiusMax) {
        // Spin grows from 0 at the inner radius to 1 at the outer. With radii 10 and 50, a shard
        // at distance 20 gets sqrt(10) / sqrt(40) = 0.5; beyond the outer radius it stays 1.
        spin = dist < shatterRadiusMin
                   ? 0.0f
                   : std::sqrt(dist - shatterRadiusMin) / std::sqrt(shatterRadiusMax - shatterRadiusMin);
        // Equal radii make the division 0 / 0 for a shard exactly at that distance, and the NaN
        // must not reach the body's angular velocity.
        if (!std::isfinite(spin)) spin = 0.0f;
    }

    hxPhysics_RigidBody& body = shard->bodyPhysics;
    body.SetOwnerEntity(this);
    body.SetClipModel(clip, pieceDensity, 0, true);
    body.AssignMass(pieceMass);
    // Origin and axis were copied before the body took over the clip model; setting them again
    // starts the shard exactly where it hung.
    body.PlaceOrigin(origin);
    body.PlaceAxis(axis);
    body.AssignBounciness(pieceBounce);
    body.AssignFriction(RELEASED_FRICTION, RELEASED_FRICTION, pieceFriction);
    body.AssignGravity(gameLocal.GetGravity());
    body.AssignContents(RELEASED_CONTENTS);
    body.AssignClipMask(RELEASED_CLIP_MASK);
    body.ApplyImpulseAt(0, origin, dir * (linearScale * magnitude));
    // The axis is perpendicular to both the push and the line from the impact, so a shard pushed
    // straight along that line does not spin. The impulse's strength plays no part here.
    body.AssignAngularVelocity(dir.Cross(away) * (spin * angularScale));
    // The body took the clip model under id 0. Its list index is put back so that later impulses
    // and traces still find this shard.
    clip->clipId = index;
    EnableThinking(TH_PHYSICS);
}

// Flood-fills the intact shards over their neighbour links. A group in which no shard touches the
// border has nothing to hang from and is released whole.
void hxBrittleFracture::ReleaseLooseIslands(const hxVec3& point, const hxVec3& impulse, int time) {
    const hxVec3 dir = Direction(impulse);
    for (int i2 = 0; i2 < shardList.Num(); i2++) {
        hxGlassShard* shard = shardList[i2];
        // Marks left from an earlier shatter would make the search skip shards.
        shard->islandMark = 0;
    }
    int islands = 0;
    std::vector<hxGlassShard*> queue;
    queue.reserve(size_t(shardList.Num()));
    for (int i = 0; i < shardList.Num(); i++) {
        hxGlassShard* start = shardList[i];
        if (start->releaseTime >= 0 || start->islandMark != 0) continue;
        islands++;
        start->islandMark = islands;
        bool border = start->touchesBorder;
        queue.clear();
        queue.push_back(start);
        // The queue grows while it is walked, and entries stay in it, so at the end it holds the
        // complete island.
        for (size_t head = 0; head < queue.size(); head++) {
            for (int i3 = 0; i3 < queue[head]->neighbourShards.Num(); i3++) {
                hxGlassShard* neighbour = queue[head]->neighbourShards[i3];
                if (neighbour->releaseTime >= 0 || neighbour->islandMark != 0) continue;
                neighbour->islandMark = islands;
                queue.push_back(neighbour);
                border = border || neighbour->touchesBorder;
            }
        }
        if (border) continue;
        // Releasing waits until the island is complete, since ReleaseShard clears the very
        // neighbour lists the search walks. Magnitude 0 means no push: the pieces drop under
        // gravity, though they may still spin.
        for (hxGlassShard* shard : queue) ReleaseShard(shard, point, dir, 0.0f, time);
    }
}

// ---- the frame -------------------------------------------------------------------------------

void hxBrittleFracture::FrameUpdate() {
    const int now = gameLocal.gameTime;
    bool fading = false;
    for (int i = 0; i < shardList.Num();) {
        hxGlassShard* shard = shardList[i];
        if (shard->releaseTime >= 0) {
            fading = true;
            if (now - shard->releaseTime > RELEASED_LIFE_MS) {
                DeleteShard(i);
                // The index stays put because the next shard moves into the freed slot.
                continue;
            }
        }
        i++;
    }
    if (shardList.Num() == 0) {
        // With the last shard gone the entity asks for its own removal and skips the rest of the
        // frame.
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }

    bool recomputed = false;
    if ((thinkFlags & TH_PHYSICS) != 0) {
        bool resting = true;
        for (int i4 = 0; i4 < shardList.Num(); i4++) {
            hxGlassShard* shard = shardList[i4];
            if (shard->releaseTime < 0) continue;
            shard->bodyPhysics.Simulate(now - gameLocal.previousTime, now);
            resting = resting && shard->bodyPhysics.IsResting();
        }
        // Also true when no shard is released. Physics thinking then stops until ReleaseShard
        // turns it on again.
        if (resting) {
            DisableThinking(TH_PHYSICS);
        } else {
            EnableThinking(TH_PHYSICS);
            RecomputeShardBounds();
            recomputed = true;
        }
    }
    // A minimum above the maximum marks bounds that hold nothing yet, so they are computed even
    // when no shard moved.
    if (!recomputed && shardBounds[0].x > shardBounds[1].x) RecomputeShardBounds();

    if (fading) {
        // Opacity depends on the time since release, so the model must be rebuilt each frame even
        // after the pieces come to rest.
        EnableThinking(TH_THINK | TH_UPDATEVISUALS);
    } else {
        DisableThinking(TH_THINK);
    }
    RunPhysicsStep();
    // Comes last so that the render entity gets this frame's bounds.
    SubmitVisuals();
}

// ---- decals ----------------------------------------------------------------------------------

void hxBrittleFracture::StampDecal(const hxVec3& point, const hxVec3& direction, int time, const char* damageDefName) {
    // Sent before the instance test below, so clients receive the hole even if the listen server's
    // own player is elsewhere and nothing is drawn or played here.
    if (gameLocal.isServer) SendGlassEvent(GLASS_EVENT_DECAL, point, direction);
    if (gameLocal.isListenServer) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        if (local != nullptr && CurrentInstance() != local->CurrentInstance()) return;
    }

    // Only a hit at the current game time or later makes a sound; a decal replayed from the past
    // appears silently.
    if (time >= gameLocal.gameTime) {
        const hxSoundShader* shader = nullptr;
        if (damageDefName != nullptr) {
            if (const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false)) {
                shader = declManager->FindSound(def->GetString("snd_shatter", ""));
            }
        }
        if (shader == nullptr || !StartSoundShaderOnChannel(shader, SND_CHANNEL_ANY, 0, false, nullptr)) {
            StartSoundByKey("snd_bullethole", SND_CHANNEL_ANY, 0, false, nullptr);
        }
    }

    // The hole is turned by a random angle. The event carries only point and direction, so the
    // angle is not shared with clients.
    const float theta = gameLocal.random.RandomFloat() * hxMath::TWO_PI;
    const hxVec3 w = -Direction(direction);
    hxVec3 u(1.0f, 0.0f, 0.0f);
    // For a direction with a horizontal part, u is the horizontal unit vector perpendicular to it.
    // A vertical direction has none, so u stays on the x axis.
    const float lenXY = w.x * w.x + w.y * w.y;
    if (lenXY != 0.0f) {
        const float inv = 1.0f / std::sqrt(lenXY);
        u.Set(-w.y * inv, w.x * inv, 0.0f);
    }
    const hxVec3 v = u.Cross(w);
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    const float scale = holeSize != 0.0f ? 1.0f / holeSize : 0.0f;
    // S and T span the plane across the hit direction, scaled so that holeSize units cover one
    // texture width. The 0.5 added below centres the hole: with holeSize 4, a point 1 unit along S
    // gets s = 0.75.
    const hxVec3 S = (u * cs - v * sn) * scale;
    const hxVec3 T = (u * -sn - v * cs) * scale;
    const float s0 = S * point;
    const float t0 = T * point;

    for (int i5 = 0; i5 < shardList.Num(); i5++) {
        hxGlassShard* shard = shardList[i5];
        if (shard->clipModel == nullptr) continue;
        const hxFixedWinding& winding = shard->shardWinding;
        const int points = winding.GetNumPoints();
        if (points == 0) continue;
        float st[MAX_POINTS_ON_WINDING][2];
        int code = 0xf;
        for (int i = 0; i < points; i++) {
            const hxVec3 q = shard->clipModel->origin + winding[i].ToVec3() * shard->clipModel->axis;
            st[i][0] = S * q - s0 + 0.5f;
            st[i][1] = T * q - t0 + 0.5f;
            // The AND keeps only sides that all points share, so a shard is skipped only when it
            // lies wholly beyond one side of the hole. Points at s = 1.2, 1.5 and 1.3 leave bit 4
            // set; points at s = -1 and s = 2 cancel out, as the hole may lie between them.
            code &= OutsideCode(st[i][0], st[i][1]);
        }
        if (code != 0) continue;
        hxFixedWinding* decal = new hxFixedWinding;
        decal->SetNumPoints(points);
        // The decal copies the whole shard outline in local points and changes only the texture
        // coordinates, which may run outside 0 to 1.
        for (int i = 0; i < points; i++) {
            (*decal)[i] = winding[i];
            (*decal)[i].s = st[i][0];
            (*decal)[i].t = st[i][1];
        }
        shard->decalWindings.Append(decal);
    }
    // Makes the next SubmitVisuals mark the snapshot dirty; without it the new decal would not be
    // drawn.
    EnableThinking(TH_UPDATEVISUALS);
}
