// Client effects: the lifetime of a played effect in the render world, following the master,
// stopping and restarting, saving; and the crawl effect's hops along a skeleton.
#include "matchmod/entity/ClientEffect.h"

#include "framework/BSEManager.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/script/Event.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int GAME_SOUND_WORLD = 1;
// Play drops the oldest record before it appends once this many are held, so the list never grows
// past 1024 entries.
constexpr int PLAYED_KEPT = 1024;
constexpr float DEBUG_TEXT_SCALE = 0.1f;
constexpr float DEBUG_TEXT_RISE = 5.0f;
constexpr int CRAWL_JOINT_GRANULARITY = 16;

// The views the master is drawn in decide those the effect is drawn in.
void CopyViewNumbers(const hxEntity* master, hxRenderEffectParms& parms) {
    // Copied when the effect is played, not every frame: a later change of the master's selectors
    // reaches the effect only with another Play.
    parms.hideInViewId = master->renderEntity.viewSelectors[0];
    parms.showOnlyInViewId = master->renderEntity.viewSelectors[3];
    parms.depthHackViewId = master->renderEntity.viewSelector5;
}

// Gives the zero vector for a null entity or one that is not animated; callers treat a zero end
// origin as "no end point".
hxVec3 JointWorldOrigin(hxEntity* entity, int joint) {
    hxVec3 origin(0.0f, 0.0f, 0.0f);
    hxMat3 axis;
    if (entity != nullptr && entity->IsType(hxAnimatedEntity::Type)) {
        static_cast<hxAnimatedEntity*>(entity)->JointWorldTransform(joint, gameLocal.gameTime, origin, axis);
    }
    return origin;
}

// The direction from a to b as an axis; a zero direction is left as it is.
hxMat3 DirectionAxis(const hxVec3& a, const hxVec3& b) {
    // The two points coincide when, for example, a crawl list holds a single joint, so the
    // normalization has to be guarded against a zero length.
    hxVec3 direction = b - a;
    if (direction != hxVec3(0.0f, 0.0f, 0.0f)) direction.Normalize();
    return direction.ToMat3();
}

}  // namespace

HX_CLASS_DECLARATION(wzClientEntity, wzClientEffect)
HX_CLASS_DECLARATION(wzClientEffect, wzClientCrawlEffect)

hxList<wzClientEffect::Record>& wzClientEffect::Played() {
    // A function-local static is built on first use and shared by every effect, so the record
    // outlives the effects it describes.
    static hxList<Record> played;
    return played;
}

wzClientEffect::wzClientEffect(const wzDeclEffect* effect) {
    renderEffect.declEffect = effect;
    // A negative start time means "not armed": RunLifetime creates nothing until Play puts a real
    // time here.
    renderEffect.startTime = -1.0f;
    renderEffect.soundEmitter = -1;
    // The spawn arguments are still empty at this point, so Spawn places the effect at the zero
    // origin with the identity axis. Whoever made it has to place or bind it afterwards.
    Spawn();
}

// The emitter freed here is the one RunLifetime allocated for the effect's own sounds. It is
// separate from refSound's emitter, which the base destructor frees.
wzClientEffect::~wzClientEffect() {
    FreeEffect();
    if (soundSystem != nullptr && renderEffect.soundEmitter > 0) {
        soundSystem->FreeSoundEmitter(GAME_SOUND_WORLD, renderEffect.soundEmitter, true);
    }
    renderEffect.soundEmitter = -1;
}

// May be called repeatedly, since the handle is -1 after the first call. The declaration and start
// time are kept, so an armed effect is created again by the next RunLifetime unless the caller
// clears them or removes the entity.
void wzClientEffect::FreeEffect() {
    if (effectHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEffectDef(effectHandle);
    effectHandle = -1;
}

void wzClientEffect::FreeRenderHandles() { FreeEffect(); }

// The removal is posted as an event rather than done here, because callers such as RunLifetime are
// still running on this object.
void wzClientEffect::PostRemove() { PostEventAfterMs(&EV_Remove, 0); }

int wzClientEffect::EffectDeclIndex() const {
    return renderEffect.declEffect != nullptr ? renderEffect.declEffect->Index() : -1;
}

const char* wzClientEffect::EffectName() const {
    return renderEffect.declEffect != nullptr ? renderEffect.declEffect->GetName() : "unknown";
}

// Zero until RunLifetime has created the render world's effect; Play alone does not make the
// duration available.
float wzClientEffect::EffectDuration() const {
    if (effectHandle < 0 || bse == nullptr || gameLocal.renderWorld == nullptr) return 0.0f;
    return bse->EffectDuration(gameLocal.renderWorld->GetEffectDef(effectHandle));
}

// =============================================================================================
// Playing and stopping
// =============================================================================================

bool wzClientEffect::Play(int startTime, bool loop, const hxVec3& endOrigin) {
    // Play only fills in the parameters and the record. The render world's effect is created by
    // the next RunLifetime, and an effect already running gets the new values with its next
    // update.
    if (renderEffect.declEffect == nullptr) return false;
    if (const hxEntity* master = BindMasterEntity()) CopyViewNumbers(master, renderEffect);
    for (int i : {0, 1, 2, 3, 6}) renderEffect.shaderParms[i] = 1.0f;
    renderEffect.shaderParms[4] = static_cast<float>(gameLocal.gameTime) * 0.001f;
    // A zero end origin stands for "none", so an end point exactly at the world's zero point
    // cannot be expressed.
    renderEffect.hasEndOrigin = endOrigin != hxVec3(0.0f, 0.0f, 0.0f);
    renderEffect.endOrigin = endOrigin;
    renderEffect.loop = loop;
    // Milliseconds become seconds: a start time of 2500 is stored as 2.5.
    renderEffect.startTime = static_cast<float>(startTime) * 0.001f;

    hxList<Record>& played = Played();
    if (played.Num() >= PLAYED_KEPT) played.RemoveIndex(0);
    Record record;
    record.name = EffectName();
    record.origin = worldOrigin;
    record.endOrigin = endOrigin;
    record.axis = worldAxis;
    record.category = category;
    record.loop = loop;
    record.time = startTime;
    const hxEntity* master = BindMasterEntity();
    // The actual bind master wins; the number the caller left in boundTo is used only for an
    // effect that is not bound.
    record.boundTo = master != nullptr ? master->entityNumber : boundTo;
    played.Append(record);
    return true;
}

void wzClientEffect::Stop(bool destroy) {
    // Nothing was created yet, so there is nothing to fade or free. Clearing the declaration makes
    // the next RunLifetime post the removal, whatever destroy says.
    if (effectHandle < 0) {
        renderEffect.startTime = -1.0f;
        renderEffect.declEffect = nullptr;
        return;
    }
    if (destroy) {
        renderEffect.declEffect = nullptr;
        FreeEffect();
        PostRemove();
        return;
    }
    // The handle and the declaration stay, so RunLifetime goes on updating the effect until the
    // render world reports its end. Once unbound, it stays at its last world position instead of
    // following the master.
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->StopEffectDef(effectHandle);
    renderEffect.startTime = -1.0f;
    Unbind();
}

void wzClientEffect::Restart() {
    // Must come before Play: while a handle exists RunLifetime only updates, and the reloaded
    // declaration needs a newly created effect. Only a looping effect gets a new start time;
    // another one keeps the old.
    FreeEffect();
    if (renderEffect.loop && renderEffect.declEffect != nullptr) {
        Play(gameLocal.gameTime, true, renderEffect.endOrigin);
    }
}

// =============================================================================================
// Following and the lifetime
// =============================================================================================

void wzClientEffect::FollowBindMaster() {
    // The base brings worldOrigin and worldAxis up to date first; the render parameters below are
    // copies of them.
    wzClientEntity::FollowBindMaster();
    renderEffect.origin = worldOrigin;
    hxEntity* master = BindMasterEntity();
    // With an end joint the effect points from its own origin to that joint, and the bound axis is
    // not used.
    if (endJoint != -1 && master != nullptr) {
        renderEffect.endOrigin = JointWorldOrigin(master, endJoint);
        renderEffect.hasEndOrigin = renderEffect.endOrigin != hxVec3(0.0f, 0.0f, 0.0f);
        renderEffect.axis = DirectionAxis(worldOrigin, renderEffect.endOrigin);
    } else {
        renderEffect.axis = worldAxis;
    }
    // Shifted by one so that 0 can mean "no owner": entity 0 is passed as 1, entity 5 as 6.
    renderEffect.ownerEntityId = master != nullptr ? master->entityNumber + 1 : 0;
}

void wzClientEffect::RunLifetime() {
    // A hidden master: looping effects wait for it, others are let go.
    const hxEntity* master = BindMasterEntity();
    // Hidden means that the master has a model but no entry in the render world. A master with no
    // model at all does not count as hidden.
    if (master != nullptr && master->renderEntity.model != nullptr && master->modelDefHandle == -1) {
        // Returning here leaves a running loop without updates and an uncreated one uncreated,
        // until the master is shown again.
        if (renderEffect.loop) return;
        // A running effect is cut loose and falls through to the update below, so it can finish
        // where it is. One not yet created loses its declaration and is removed by the next block
        // in this same call.
        if (effectHandle >= 0) {
            if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->StopEffectDef(effectHandle);
            renderEffect.startTime = -1.0f;
            Unbind();
        } else {
            renderEffect.startTime = -1.0f;
            renderEffect.declEffect = nullptr;
        }
    }

    if (effectHandle < 0) {
        if (renderEffect.declEffect == nullptr) {
            PostRemove();
            return;
        }
        // Has a declaration but Play has not armed it: wait, without removing the entity.
        if (renderEffect.startTime < 0.0f) return;
        // The creation below reads renderEffect, so the pose has to be current before it.
        FollowBindMaster();
        // An intensity assigned before the creation is overwritten here; one assigned later is
        // passed on by the updates.
        renderEffect.attenuation = 1.0f;
        // Only the low eight bits are passed on: a category of 0x102 would arrive as 2.
        renderEffect.effectClass = category & 0xFF;
        hxRenderWorld* world = gameLocal.renderWorld;
        // An emitter from an earlier creation is reused. A new one is taken only when the render
        // world's check accepts the effect, so refused effects use up no emitter.
        if (renderEffect.soundEmitter <= 0) {
            renderEffect.soundEmitter = world != nullptr && soundSystem != nullptr && world->CheckEffectWithManager(renderEffect)
                                            ? soundSystem->AllocSoundEmitter(GAME_SOUND_WORLD)
                                            : -1;
        }
        // No renderer (a dedicated server) or a refused effect: the entity goes.
        effectHandle = world != nullptr ? world->CreateEffectDef(renderEffect, gameLocal.gameTime) : -1;
        // Any negative result is stored as -1, because FreeEffect compares with exactly that value
        // and would try to free any other.
        if (effectHandle < 0) {
            effectHandle = -1;
            PostRemove();
        }
        return;
    }

    // Creation above does not depend on newFrame, but updates run only when it is set.
    if (!gameLocal.newFrame) return;
    // Read again: a non-looping effect let go above has no master any more, and is seen as one.
    const hxEntity* following = BindMasterEntity();
    // An effect without a master has no entity to test and counts as connected.
    renderEffect.inConnectedPvs = following == nullptr || gameLocal.InPlayerConnectedArea(following);
    FollowBindMaster();
    // A true result from the update means the effect has ended, and the client entity goes with
    // it. The same happens when the render world itself is gone.
    if (gameLocal.renderWorld == nullptr ||
        gameLocal.renderWorld->UpdateEffectDef(effectHandle, renderEffect, gameLocal.gameTime)) {
        FreeEffect();
        PostRemove();
    }
}

void wzClientEffect::FrameUpdate() { RunLifetime(); }

void wzClientEffect::DrawDebug() {
    wzClientEntity::DrawDebug();
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || renderEffect.declEffect == nullptr || gameLocal.renderWorld == nullptr) return;
    // The text uses the local player's view axis, so it faces the viewer, and it is raised along
    // the view's up direction clear of the base class's label.
    const hxMat3 axis = local->viewAngles.ToMat3();
    gameLocal.renderWorld->DrawDebugText(EffectName(), worldOrigin + axis[2] * DEBUG_TEXT_RISE, DEBUG_TEXT_SCALE,
                                         hxVec4(1.0f, 1.0f, 1.0f, 1.0f), axis, 1, 0, false);
}

// =============================================================================================
// Save and restore
// =============================================================================================

void wzClientEffect::Save(hxSaveGame* savefile) const {
    // The render world handle is left out, since it means nothing after a load. The fields must be
    // written in the order Restore reads them.
    savefile->WriteRenderEffect(renderEffect);
    savefile->WriteJoint(endJoint);
}

void wzClientEffect::Restore(hxRestoreGame* savefile) {
    savefile->ReadRenderEffect(renderEffect);
    int32_t joint = -1;
    savefile->ReadJoint(joint);
    endJoint = joint;
    // A new render world effect is made at the next frame, from the same start time.
    effectHandle = -1;
}

// =============================================================================================
// The crawl effect
// =============================================================================================

wzClientCrawlEffect::wzClientCrawlEffect(const wzDeclEffect* effect, hxEntity* entity, int time,
                                         const hxList<int>* joints)
    : wzClientEffect(effect) {
    crawlJoints.SetGranularity(CRAWL_JOINT_GRANULARITY);
    // An entity that is not animated leaves the handle empty; the joint list then stays empty and
    // the first FrameUpdate posts the removal.
    if (entity != nullptr && entity->IsType(hxAnimatedEntity::Type)) crawlEntity.Set(entity);
    auto* crawled = static_cast<hxAnimatedEntity*>(crawlEntity.GetEntity());
    if (crawled != nullptr) {
        // An empty list is treated like a null one: both fall back to the joints of the model.
        if (joints != nullptr && joints->Num() > 0) {
            crawlJoints = *joints;
        } else {
            // Every joint with children, from the last down to joint 1.
            const hxAnimator& animator = crawled->animator;
            for (int i = animator.JointCount() - 1; i >= 1; i--) {
                if (animator.FirstChildJoint(i) != i) crawlJoints.Append(i);
            }
        }
    }
    const int count = crawlJoints.Num();
    if (count > 0) {
        // The mask keeps the random number from being negative, so the remainder is a valid index
        // from 0 to count - 1.
        currentJoint = (gameLocal.random.RandomInt() & 0x7fff) % count;
        crawlDirection = (gameLocal.random.RandomInt() & 1) != 0 ? 1 : -1;
        // Adding count keeps the sum from going negative before the remainder: with 5 joints,
        // index 0 and direction -1 give (0 - 1 + 5) % 5 = 4.
        nextJoint = (currentJoint + crawlDirection + count) % count;
        crawlTime = time;
        nextCrawlTime = gameLocal.gameTime + crawlTime;
    }
}

wzClientCrawlEffect::~wzClientCrawlEffect() { crawlJoints.Clear(); }

void wzClientCrawlEffect::FrameUpdate() {
    hxEntity* entity = crawlEntity.GetEntity();
    const int count = crawlJoints.Num();
    if (entity == nullptr || count == 0) {
        PostRemove();
        return;
    }
    // At most one hop per call. The next time is counted from now and not from the missed
    // deadline, so a long frame does not cause a burst of hops.
    if (gameLocal.gameTime > nextCrawlTime) {
        // The same step that produced nextJoint, so the effect moves on to the joint it was
        // pointing at.
        currentJoint = (crawlDirection + currentJoint + count) % count;
        nextJoint = (currentJoint + crawlDirection + count) % count;
        nextCrawlTime = gameLocal.gameTime + crawlTime;
    }
    const hxVec3 a = JointWorldOrigin(entity, crawlJoints[currentJoint]);
    // Origin, end and axis must be set before RunLifetime, which copies the world pose into the
    // render parameters and then creates or updates the effect.
    PlaceOrigin(a);
    const hxVec3 b = JointWorldOrigin(entity, crawlJoints[nextJoint]);
    renderEffect.endOrigin = b;
    renderEffect.hasEndOrigin = b != hxVec3(0.0f, 0.0f, 0.0f);
    PlaceAxis(DirectionAxis(a, b));
    RunLifetime();
}

void wzClientCrawlEffect::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(crawlJoints.Num());
    for (int i = 0; i < crawlJoints.Num(); i++) savefile->WriteJoint(crawlJoints[i]);
    savefile->WriteInt(crawlTime);
    savefile->WriteInt(nextCrawlTime);
    savefile->WriteInt(currentJoint);
    savefile->WriteInt(nextJoint);
    savefile->WriteInt(crawlDirection);
    savefile->WriteInt(crawlEntity.GetSpawnId());
}

void wzClientCrawlEffect::Restore(hxRestoreGame* savefile) {
    const int count = savefile->ReadCount("crawl joints", 4);
    crawlJoints.Clear();
    for (int i = 0; i < count; i++) {
        int32_t joint = 0;
        savefile->ReadJoint(joint);
        crawlJoints.Append(joint);
    }
    // Read in the order Save writes them after the joints: crawl time, next crawl time, current
    // joint, next joint, direction, entity spawn id.
    int32_t values[6] = {0, 0, 0, 0, 1, 0};
    for (int32_t& value : values) savefile->ReadInt(value);
    crawlTime = values[0];
    nextCrawlTime = values[1];
    currentJoint = values[2];
    nextJoint = values[3];
    crawlDirection = values[4];
    crawlEntity.SetSpawnId(values[5]);
    // The frame indexes the joint list with both: they must name entries of it.
    const int num = crawlJoints.Num();
    // An empty list needs no check, because FrameUpdate posts the removal before it would use an
    // index.
    if (num > 0 && (currentJoint < 0 || currentJoint >= num || nextJoint < 0 || nextJoint >= num)) {
        savefile->Error("wzClientCrawlEffect::Restore: joint index %d or %d outside the %d crawl joints", currentJoint,
                        nextJoint, num);
        return;
    }
    // The direction steps the indexes by one each hop.
    if (crawlDirection != 1 && crawlDirection != -1) crawlDirection = 1;
}
