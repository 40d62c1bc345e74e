// wzBSEManagerLocal: the engine's effects manager as the game module reaches it. It shows no
// effects of its own yet; it keeps the game's frames so that what is played knows its frame.
#pragma once

#include "framework/BSEManager.h"

#include <cstdint>

class wzBSEManagerLocal final : public wzBSEManager {
public:
    void StartFrame() override;
    void EndFrame() override;

    // Game frames started so far, and whether one is open now.
    uint32_t FrameCount() const { return frameCount; }
    bool InFrame() const { return inFrame; }

private:
    uint32_t frameCount = 0;
    bool inFrame = false;
};

extern wzBSEManagerLocal bseManagerLocal;
// What the engine hands the game module in its import record.
extern wzBSEManager* bseManager;
