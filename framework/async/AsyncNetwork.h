// hxAsyncNetwork: the network layer's state that the engine core reads. Only the active flags and
// the demo state exist so far; the network layer grows here.
#pragma once

// The network demo's state word while a demo plays back.
constexpr int DEMO_PLAYING = 2;

class hxAsyncNetwork {
public:
    static bool serverActive;
    static bool clientActive;
    static int demoState;
};
