// Arbitrary packets into a channel's Process (and its acknowledge-only form), each packet a
// length byte and its bytes; the reliable messages that complete are taken out as the owner would.
#include "baselib/Exception.h"
#include "framework/async/MsgChannel.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size < 1) return 0;
    static auto channel = std::make_unique<hxMsgChannel>();
    channel->Init(hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, 28004}, 7);
    const bool acknowledgeOnly = (data[0] & 1) != 0;
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    static uint8_t reliable[MAX_MESSAGE_SIZE];
    size_t at = 1;
    int time = 0;
    try {
        while (at < size) {
            // Lengths up to 255 * 8, so fragments of any size show up.
            size_t length = size_t(data[at++]) * 8;
            if (length > size - at) length = size - at;
            std::memcpy(buffer, data + at, length);
            at += length;
            hxBitMsg msg;
            msg.Init(buffer, MAX_MESSAGE_SIZE);
            msg.curSize = int(length);
            msg.BeginReading();
            const hxNetAddress from{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, uint16_t(28004 + (length & 1))};
            int sequence = 0;
            time += 16;
            const bool done = acknowledgeOnly ? channel->ProcessAcknowledgeOnly(from, time, msg, sequence)
                                              : channel->Process(from, time, msg, sequence);
            if (done) {
                char rest[64];
                msg.ReadData(rest, sizeof(rest));
            }
            hxBitMsg out;
            out.Init(reliable, sizeof(reliable));
            while (channel->GetReliableMessage(out)) {
            }
        }
    } catch (const hxException&) {
    }
    return 0;
}
