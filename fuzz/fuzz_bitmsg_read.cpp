// Reads every kind of bit-message field, in an order chosen by the input, over the input's bytes.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The input is two control bytes, then the ops, then the message itself. With 10 bytes and a first
// byte of 3, three ops read a five-byte message; a first byte of 200 is capped at 8 ops and leaves
// the message empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    if (size < 2) return 0;
    // Byte 0: length of the op stream; byte 1: how curSize relates to the buffer.
    const size_t opCount = std::min<size_t>(data[0], size - 2);
    const uint8_t* ops = data + 2;
    std::vector<uint8_t> bytes(data + 2 + opCount, data + size);  // exact size: overreads are caught

    // An empty vector's data() may be null, so an empty message gets this address instead, with a
    // size of 0.
    static uint8_t none[1];
    hxBitMsg msg;
    msg.Init(bytes.empty() ? none : bytes.data(), int32_t(bytes.size()));
    // The offset runs from -3 to 3, so an empty message can start with a curSize of -3.
    msg.curSize = int32_t(bytes.size()) + int32_t(data[1] % 7) - 3;  // also past either end
    msg.BeginReading();

    char text[64];
    uint8_t block[80];
    hxNetAddress address;
    try {
        for (size_t i = 0; i < opCount; i++) {
            const uint8_t op = ops[i];
            const int32_t width = int32_t(op >> 3) + 1;  // 1..32
            switch (op % 10) {
                case 0: msg.ReadBits(width); break;
                case 1: msg.ReadBits(-std::min(width, 31)); break;
                // Ops reaching this case give lengths from -6 (op 2) to 64 (op 72), which stay
                // within the 80-byte block.
                case 2: msg.ReadData(block, int32_t(op % 80) - 8); break;  // negative and oversized
                // The size passed is at most 1 + 31 * 2 = 63, inside the 64-byte text buffer.
                case 3: msg.ReadString(text, 1 + (op >> 3) * 2); break;
                case 4: msg.ReadDelta(int32_t(op) * 77, op & 8 ? width : -std::min(width, 31)); break;
                case 5:
                    msg.ReadCounterDelta8(op);
                    msg.ReadCounterDelta16(op * 123);
                    msg.ReadCounterDelta32(op * 0x10001);
                    break;
                case 6: msg.ReadAddress(address); break;
                case 7: msg.ReadData(nullptr, op); break;
                case 8: {
                    hxDict base, dict;
                    base.Set("name", "player");
                    msg.ReadDictDelta(dict, op & 1 ? &base : nullptr);
                    break;
                }
                case 9: {
                    // Ops ending in 9 give 6 bits (op 189) up to 31 (op 79).
                    const int32_t bits = 6 + op % 27;
                    const hxVec3 d = hxBitMsg::UnpackDirection(msg.ReadBits(bits), bits);
                    // The negated form also traps on NaN, for which every comparison is false.
                    if (!(std::fabs(d.x) <= 2.0f && std::fabs(d.y) <= 2.0f && std::fabs(d.z) <= 2.0f)) __builtin_trap();
                    break;
                }
            }
            // The bound is maxSize and not curSize, since curSize may have been set beyond the
            // buffer.
            if (msg.readCount > msg.maxSize || msg.readCount < 0) __builtin_trap();
        }
    } catch (const hxException&) {
    }
    return 0;
}
