// Texts read in place against a byte-by-byte reader over random messages: the same characters,
// the same cut to the buffer, the same position after, whatever the bits read before.
#include "baselib/msg/BitMsg.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The reader as eight-bit reads: a NUL, 255 or the end ends the text.
int32_t ByteReadString(hxBitMsg& msg, char* buffer, int32_t bufferSize) {
    msg.readBit = 0;
    int32_t stored = 0;
    for (;;) {
        const int32_t c = msg.ReadBits(8);
        if (c == -1 || c == 0 || c == 255) break;
        if (buffer != nullptr && stored < bufferSize - 1) buffer[stored++] = c == '%' ? '.' : char(c);
    }
    if (buffer != nullptr && bufferSize >= 1) buffer[stored] = '\0';
    return stored;
}

TEST(BitMsgReadStringTest, MatchesByteReadsOnRandomMessages) {
    std::mt19937 rng(11);
    // Bytes drawn mostly from letters, with terminators and '%' now and then.
    const std::string alphabet = std::string("abcXYZ09%/._") + std::string(1, '\0') + std::string(1, char(255));
    for (int round = 0; round < 400; round++) {
        SCOPED_TRACE(round);
        const int maxSize = 1 + int(rng() % 48);
        std::vector<uint8_t> bytes(static_cast<size_t>(maxSize));
        for (uint8_t& b : bytes) b = uint8_t(alphabet[rng() % alphabet.size()]);
        // Some messages claim fewer bytes than the buffer holds, a few more.
        const int curSize = int(rng() % 6) == 0 ? maxSize + 3 : int(rng() % uint32_t(maxSize + 1));
        const int skipBits = int(rng() % 12);
        const int bufferSize = int(rng() % 10);
        hxBitMsg fast;
        hxBitMsg slow;
        for (hxBitMsg* msg : {&fast, &slow}) {
            msg->Init(bytes.data(), maxSize);
            msg->curSize = curSize;
            msg->BeginReading();
            if (skipBits > 0) msg->ReadBits(skipBits);
        }
        for (int text = 0; text < 4; text++) {
            char a[16] = "untouched";
            char b[16] = "untouched";
            const bool noBuffer = bufferSize == 9;
            EXPECT_EQ(fast.ReadString(noBuffer ? nullptr : a, bufferSize),
                      ByteReadString(slow, noBuffer ? nullptr : b, bufferSize));
            EXPECT_EQ(std::string(a), std::string(b));
            EXPECT_EQ(fast.readCount, slow.readCount);
            EXPECT_EQ(fast.readBit, slow.readBit);
            EXPECT_EQ(fast.GetRemainingReadBits(), slow.GetRemainingReadBits());
        }
    }
}

}  // namespace
