// Feeds a message queue from arbitrary input: a received block, then adds, takes and raw reads
// chosen by the input. Every record taken out must fit what was stored.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/MsgQueue.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The first byte says how many operation bytes follow, capped at what the input holds; the
// remainder is the received block. With 10 bytes and a first byte of 4, bytes 1 to 4 are
// operations and 5 to 9 the block. The queue reads the block first, then runs the operations, and
// is written out last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    if (size < 1) return 0;
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    std::vector<uint8_t> bytes(data + 1 + opCount, data + size);

    static uint8_t none[1];
    hxBitMsg msg;
    // An empty vector may give a null data pointer, so a one-byte array takes its place.
    msg.Init(bytes.empty() ? none : bytes.data(), int32_t(bytes.size()));
    msg.curSize = int32_t(bytes.size());
    msg.BeginReading();

    static auto queue = std::make_unique<hxMsgQueue>();
    hxMsgQueue& q = *queue;
    // The queue object outlives the call, so it is initialised again for each input.
    q.Init(0);
    static uint8_t out[hxMsgQueue::kRingSize];
    try {
        q.ReadFrom(msg);
        if (q.GetTotalSize() > hxMsgQueue::kRingMask) __builtin_trap();
        for (size_t i = 0; i < opCount; i++) {
            const uint8_t op = ops[i];
            int32_t length = 0;
            const int32_t before = q.GetTotalSize();
            switch (op & 3) {
                case 0:
                    // A record counts as its length plus at least 2 bytes: taking out 10 bytes
                    // needs 12 stored before.
                    if (q.Get(out, sizeof(out), length, false) && length + 2 > before) __builtin_trap();
                    break;
                case 1: q.Get(nullptr, 0, length, (op & 4) != 0); break;
                // Adds op * 64 bytes but never reads past the input: op 6 asks for 384, and a
                // 100-byte input gives 100.
                case 2: q.Add(data, std::min<int32_t>(int32_t(size), int32_t(op) * 64), (op & 4) != 0); break;
                case 3: q.Get(out, op, length, false); break;  // may refuse: destination too small
            }
            if (q.GetTotalSize() > hxMsgQueue::kRingMask || q.startIndex < 0 || q.endIndex < 0) __builtin_trap();
        }
        uint8_t wire[hxMsgQueue::kRingSize + 8];
        hxBitMsg back;
        back.Init(wire, sizeof(wire));
        back.BeginWriting();
        q.WriteTo(back);
    } catch (const hxException&) {
    }
    return 0;
}
