// hxAsyncNetwork: the network layer as the engine core reaches it: its start and stop, the
// frame, the layer's console commands and variables, the master-server and message-of-the-day
// addresses, and the state flags the core reads. No client, server or relay runs yet.
#pragma once

#include "sys/NetAddress.h"

#include <cstdint>

// The network demo's state word while a demo plays back.
constexpr int DEMO_PLAYING = 2;

// The protocol this build speaks: major 2 in the high 16 bits, minor 86 in the low. Not a
// constant: the file system's start-up check for the German edition's pak changes the minor
// number, and every handshake, query and demo then uses the changed word.
constexpr uint32_t ASYNC_PROTOCOL_BASE_VERSION = 0x00020056;
inline uint32_t ASYNC_PROTOCOL_VERSION = ASYNC_PROTOCOL_BASE_VERSION;
constexpr int MAX_MASTER_SERVERS = 5;
constexpr int MASTER_SERVER_PORT = 27650;
constexpr int MOTD_SERVER_PORT = 27700;

class hxAsyncNetwork {
public:
    static bool serverActive;
    static bool clientActive;
    static int demoState;

    // Registers the console commands; takes the system proxy when net_httpProxyMode is 1.
    static void Init();
    static void Shutdown();
    // Opens the server's port (net_port); nothing listens yet.
    static void StartServerPort();
    static void ShutdownClient();
    // One network frame. With nothing else to serve it waits on the terminal until the next
    // game tic is due, so an idle server sleeps and a typed line still ends the wait at once.
    static void RunFrame();
    // The session command a game frame returned: "nextMap" changes the server's map.
    static void ExecuteSessionCommand(const char* command);
    // Whether the engine times game frames now: "com_speeds", or the game's debug HUD.
    static bool GameFramesTimed();
    // Adds what a role's game frames took to the engine's game-frame time ("com_speeds" prints it).
    static void AddGameFrameTime(int ms);

    // False when the master's variable is empty or its text does not resolve; a failed
    // lookup is reported once and kept until the variable changes.
    static bool GetMasterAddress(int index, hxNetAddress& address);
    // The stored address of master 0 after a lookup, whatever its result.
    static hxNetAddress GetMasterAddress0();
    // The empty address when "net_motd" is empty or does not resolve.
    static hxNetAddress GetMOTDAddress();
};
