// hxAsyncNetwork: the network layer as the engine core reaches it: its start and stop, the
// frame, and the state flags the core reads. No client, server or relay exists yet; the
// network layer grows here.
#pragma once

// The network demo's state word while a demo plays back.
constexpr int DEMO_PLAYING = 2;

class hxAsyncNetwork {
public:
    static bool serverActive;
    static bool clientActive;
    static int demoState;

    static void Init();
    static void Shutdown();
    // Opens the server's port (net_port); nothing listens yet.
    static void StartServerPort();
    static void ShutdownClient();
    // One network frame. With nothing else to serve it waits on the terminal until the next
    // game tic is due, so an idle server sleeps and a typed line still ends the wait at once.
    static void RunFrame();
};
