// wzBSEManager: the engine's effects manager as the game reaches it through the import record.
// The least form filters nothing; an engine without one passes null and the game accepts every
// effect.
#pragma once

class wzBSEManager {
public:
    virtual ~wzBSEManager() = default;
    // True when effects of this name and category are not to be shown.
    virtual bool IsEffectFiltered(const char*, int) const { return false; }
    // Around the game's last frame of an engine pass, the one whose effects are drawn.
    virtual void StartFrame() {}
    virtual void EndFrame() {}
};
