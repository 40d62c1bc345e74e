// Arbitrary bytes as the body of a server's "downloadInfo" answer to the client's outstanding
// download request: the reply type and the list entries with their names, addresses and sizes.
// The first byte picks the requested game pak (none or one) and how many paks were missing.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncClient.h"
#include "fuzz/support/FuzzChannel.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>

namespace {

hxNetAddress serverAddress{};

void Start() {
    FuzzStartLibrary();
    cmdSystem->Init();
    cvarSystem->Init();
    hxLib::cvarService = cvarSystem;
    hxCVar::RegisterStaticVars();
    cvarSystem->SetCVarString("net_ip", "127.0.0.1");
    // Every list is kept without a question, so the whole of it is read.
    cvarSystem->SetCVarString("net_clientDownload", "2");
    fileSystem = &TestFileSystem();
    // The discard port of the loopback: what the client sends goes nowhere.
    Sys_TextToAddress("127.0.0.1:9", serverAddress, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        Start();
    }
    if (size < 1 || size > 8000) return 0;
    try {
        asyncClient.ConnectToServer(serverAddress);
        static const int32_t missing[CLIENT_MAX_PURE_PAKS] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        const int id = asyncClient.ComputeDownloadRequestId(missing, (data[0] >> 1) & 7, (data[0] & 1) ? 0x1234 : 0);
        FuzzOutOfBand(
            "downloadInfo",
            [&](hxBitMsg& m) {
                m.WriteBits(id, 32);
                m.WriteData(data + 1, int(size - 1));
            },
            [](hxBitMsg& msg) { asyncClient.ProcessMessage(serverAddress, msg); });
    } catch (const hxException&) {
    }
    // The next input starts from an empty list.
    asyncClient.DisconnectFromServer();
    asyncClient.Clear();
    return 0;
}
