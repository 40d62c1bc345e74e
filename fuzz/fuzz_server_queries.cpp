// Arbitrary out-of-band packets into the server's dispatcher, with and without a map running;
// answers go to a closed port.
#include "baselib/msg/BitMsg.h"
#include "framework/async/ServerQueries.h"
#include "fuzz/support/FuzzServices.h"
#include "sys/Net.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size < 2 || size > 16383) return 0;
    static hxUdpPort closed;
    static auto queries = std::make_unique<hxServerQueries>(closed);
    queries->mapRunning = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    hxBitMsg msg;
    msg.Init(bytes.data(), int(bytes.size()));
    msg.curSize = int(bytes.size());
    msg.BeginReading();
    const hxNetAddress from{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, 28004};
    queries->ProcessConnectionlessMessage(from, msg, int(data[0]) * 100);
    return 0;
}
