// wzClientEffect: one running particle effect that exists on this machine only; it creates the
// render world's effect once played, follows its bind master, stops, restarts and removes itself
// when the effect has ended. wzClientCrawlEffect hops along the joints of an animated entity.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/ClientEntity.h"
#include "renderer/RenderDefs.h"

class hxEntity;
class wzDeclEffect;

class wzClientEffect : public wzClientEntity {
    HX_CLASS_PROTOTYPE(wzClientEffect)

public:
    // What the class registry makes for a restore: no declaration, not registered (the restore
    // puts it in its slot).
    wzClientEffect() = default;
    // Registers at once: the effect is in the client-entity table as soon as it exists.
    explicit wzClientEffect(const wzDeclEffect* effect);
    // Frees the render world's effect and the sound emitter.
    ~wzClientEffect() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void DrawDebug() override;
    void FreeRenderHandles() override;
    void FollowBindMaster() override;

    // Arms the effect at the start time (ms); false, changing nothing, without a declaration.
    bool Play(int startTime, bool loop, const hxVec3& endOrigin);
    // Stops it; with destroy, frees it and removes the client entity.
    void Stop(bool destroy);
    void AssignIntensity(float value) { renderEffect.attenuation = value; }
    // After the declaration was reloaded.
    void Restart();
    int EffectDeclIndex() const;
    const char* EffectName() const;
    float EffectDuration() const;

    // What was played, oldest first (the last 1024): a record for tests and tools.
    struct Record {
        hxStr name;
        hxVec3 origin;
        hxVec3 endOrigin;
        hxMat3 axis;
        int category = 0;
        bool loop = false;
        int time = 0;
        int boundTo = -1;   // entity number, -1 in the world
    };
    static hxList<Record>& Played();

    hxRenderEffectParms renderEffect;
    int effectHandle = -1;
    int endJoint = -1;
    // What the record shows of the caller: its effect category and the entity it was played on.
    int category = 0;
    int boundTo = -1;

    // Stops the effect at once (the game-edit interface frees every effect of a declaration).
    void FreeEffect();

protected:
    // The lifetime steps shared with the crawl effect.
    void RunLifetime();
    void PostRemove();
};

class wzClientCrawlEffect : public wzClientEffect {
    HX_CLASS_PROTOTYPE(wzClientCrawlEffect)

public:
    wzClientCrawlEffect() = default;
    // Crawls over the entity's joints (the given ones, or every joint with children).
    wzClientCrawlEffect(const wzDeclEffect* effect, hxEntity* entity, int crawlTime, const hxList<int>* joints);
    ~wzClientCrawlEffect() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;

    hxList<int> crawlJoints;
    int crawlTime = 0;
    int nextCrawlTime = 0;
    int currentJoint = 0;
    int nextJoint = 0;
    int crawlDirection = 1;
    hxEntityHandle crawlEntity;
};
