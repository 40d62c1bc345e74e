// wzBSEManager: the engine's effects manager as the game reaches it through the import record.
// An engine without one passes null and the game accepts every effect.
#pragma once

class wzRenderEffectLocal;

class wzBSEManager {
public:
    virtual ~wzBSEManager() = default;
    // True when effects of this name and category are not to be shown.
    virtual bool IsEffectFiltered(const char*, int) const { return false; }
    // Around the game's last frame of an engine pass, the one whose effects are drawn.
    virtual void StartFrame() {}
    virtual void EndFrame() {}
    // The session starts the manager with its render world and stops it before the world goes.
    virtual void Init() {}
    virtual void Shutdown() {}
    // Around a new map's load, before the render system ends its own: the start does nothing;
    // the end looks up what the effects the level parsed show, while the load screen is up.
    virtual void StartLevelLoad() {}
    virtual void FinishLevelLoad() {}
    // True when another effect of this 8-bit class may be started now.
    virtual bool CanPlayEffect(int) { return true; }
    // The effect's length in seconds, from its declaration; 0 for none.
    virtual float EffectDuration(const wzRenderEffectLocal*) const { return 0.0f; }
};
