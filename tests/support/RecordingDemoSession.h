// The session of a client recording a render world: its world and the render demo being written.
#pragma once

#include "framework/session/Session.h"

class hxDemoFile;
class hxRenderWorld;

class hxRecordingDemoSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    hxRenderWorld* RenderWorld() const override { return world; }
    hxDemoFile* RenderDemoBeingWritten() const override { return demo; }
    hxRenderWorld* world = nullptr;
    hxDemoFile* demo = nullptr;
};
