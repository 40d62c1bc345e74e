// hxAsyncServer: the server port, its spawn, clocks and frame. Client slots, the handshake and
// the game frames' user commands are not here yet: a running server answers queries and the
// remote console, and tells connected-mode senders it has no slot for them.
#pragma once

#include "framework/async/ServerQueries.h"
#include "sys/Net.h"

#include <cstdint>

constexpr int SERVER_FIRST_PORT = 28004;
constexpr int SERVER_PORT_COUNT = 4;
constexpr int SERVER_MAP_RESTART_TIME = 43200000;   // twelve hours of server time
constexpr int SERVER_MAX_CLOCK_STEP = 100;

class hxAsyncServer {
public:
    hxAsyncServer();

    bool InitPort();
    void ClosePort();
    void Spawn();
    void Kill();
    void ExecuteMapChange();
    void RunFrame();
    void ProcessConnectionlessOnly();

    bool IsActive() const { return active; }
    int GetPort() const { return port.GetPort(); }
    int GetServerTime() const { return serverTime; }
    int GetGameFrame() const { return gameFrame; }
    int GetGameTime() const { return gameTime; }
    int GetGameInitId() const { return gameInitId; }
    int GetServerId() const { return serverId; }
    hxServerQueries& Queries() { return queries; }
    // Puts the server clock where a long run would have taken it.
    void SetServerTime(int time) { serverTime = time; }

    // The elapsed-milliseconds clock; tests put their own in.
    static int (*clock)();

private:
    // Advances the server clock by the elapsed time, at most 100 ms; returns the step.
    int UpdateTime();
    // True when a remote-console command ran.
    bool ProcessMessage(const hxNetAddress& from, hxBitMsg& msg);

    bool active = false;
    int realTime = 0;
    int serverTime = 0;
    hxNetAddress serverAddress{};
    hxUdpPort port;
    int serverId = 0;
    int gameInitId = 0;
    int gameFrame = 0;
    int gameTime = 0;
    int gameTimeResidual = 0;
    hxServerQueries queries;
};

extern hxAsyncServer asyncServer;
