// Arbitrary info answers into the server browser during a LAN or a master scan, with a browser
// GUI writing the rows and re-sorting them by a column the input picks. The first byte picks the
// scan, whether the answer carries the current scan number, and the column.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVarSystem.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/ServerBrowserLists.h"
#include "fuzz/support/FuzzServices.h"
#include "sys/Net.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SilentScanQueries.h"
#include "tests/support/StateGui.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int fuzzClock = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxSilentScanQueries silent;
    static hxStateGui* gui = new hxStateGui;
    static wzServerScanGUI* lists = new wzServerScanGUI;
    static wzServerScan* browser = [] {
        hxRealCVars::Start();
        auto* made = new wzServerScan;
        made->queries = &silent;
        serverScan = made;
        wzServerScan::clock = [] { return fuzzClock; };
        lists->SetUp(gui, "serverlist", "friendslist");
        return made;
    }();
    if (size < 1 || size > 16384) return 0;
    const uint8_t control = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    hxBitMsg msg;
    msg.Init(bytes.data(), int(bytes.size()));
    msg.curSize = int(bytes.size());
    msg.BeginReading();

    // A fresh scan now and then keeps the list small.
    const bool lan = (control & 1) != 0;
    if (browser->NumServers() >= 64 || browser->GetState() == SCAN_IDLE || (control & 2) != 0) {
        if (lan) {
            browser->StartLANScan();
        } else {
            browser->StartInternetScan("", "");
            browser->AddServer("10.1.2.3:28004");
            browser->RunFrame();
        }
    }
    try {
        static wzServerEntry& entry = *new wzServerEntry;
        entry.serverInfo.Clear();
        Sys_TextToAddress(lan ? "10.1.2.3:28005" : "10.1.2.3:28004", entry.address, false);
        entry.address.port = uint16_t(entry.address.port + (lan ? browser->NumServers() : 0));
        uint32_t protocol = 0;
        if (ReadInfoAnswer(msg, entry, protocol)) {
            if (entry.numPlayers < 0 || entry.numPlayers > SCAN_MAX_PLAYERS) std::abort();
            if ((control & 4) != 0) entry.challenge = browser->GetChallenge();
            const int before = browser->NumServers();
            const int index = browser->AddActiveServer(entry);
            if (index >= 0 && (index != before || browser->NumServers() != before + 1)) std::abort();
            if (index < 0 && browser->NumServers() != before) std::abort();
        }
        lists->Sort(int(control >> 4) - 1);
        if (lists->NumRows() > browser->NumServers()) std::abort();
    } catch (const hxException&) {
    }
    fuzzClock += 5;
    return 0;
}
