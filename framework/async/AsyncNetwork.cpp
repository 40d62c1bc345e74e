// The network layer's state flags and its least frame.
#include "framework/async/AsyncNetwork.h"

#include "framework/CVar.h"
#include "framework/Common.h"
#include "framework/async/DownloadServer.h"
#include "sys/Platform.h"

bool hxAsyncNetwork::serverActive = false;
bool hxAsyncNetwork::clientActive = false;
int hxAsyncNetwork::demoState = 0;

namespace {

hxCVar net_serverDedicated("net_serverDedicated", "1", CVF_SYSTEM | CVF_INTEGER | CVF_NOT_CHEAT,
                           "0 = listen server, 1 = dedicated server on the terminal, 2 = dedicated with a window",
                           0.0f, 2.0f);
hxCVar net_allowCheats("net_allowCheats", "0", CVF_SYSTEM | CVF_BOOL | CVF_NET_SYNC, "allow cheats in network games");

// When the previous network frame ended, for the wait up to the next tic.
int lastFrameEnd = 0;

}  // namespace

void hxAsyncNetwork::Init() { lastFrameEnd = Sys_ElapsedMs(); }

void hxAsyncNetwork::Shutdown() {
    ShutdownClient();
    serverActive = false;
    downloadServer.Close();
}

void hxAsyncNetwork::StartServerPort() {}

void hxAsyncNetwork::ShutdownClient() { clientActive = false; }

void hxAsyncNetwork::RunFrame() {
    downloadServer.RunFrame();
    const int ticMsec = hxLib::commonService->GetGameTicMsec();
    int wait = lastFrameEnd + ticMsec - Sys_ElapsedMs();
    if (wait > ticMsec) wait = ticMsec;   // the clock went back
    if (wait > 0) Sys_WaitConsoleInput(wait);
    lastFrameEnd = Sys_ElapsedMs();
}
