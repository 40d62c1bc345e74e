// User-command coding: bit costs of movement and whole commands, chains, truncated input, the
// server's fill-in rule and command equality.
#include "framework/async/UserCmdCoding.h"

#include "baselib/msg/BitMsg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Owns the bytes that a message is written into and hands out readers over what has been written
// so far.
struct Writer {
    uint8_t buffer[256] = {};
    hxBitMsg msg;
    Writer() {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
    }
    // Returns a copy set to reading from the start, so one written message can be read many times
    // and a test may shorten its copy without touching msg.
    hxBitMsg Reader() const {
        hxBitMsg in = msg;
        in.BeginReading();
        return in;
    }
};

// Takes plain ints and casts them, so callers can pass 0x8001 or -128 directly. Fields without a
// parameter, such as gameFrame and duplicateCount, are zero.
hxUserCmd Command(int buttons, int forward, int right, int up, int pitch, int yaw, int roll) {
    hxUserCmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    cmd.buttons = uint16_t(buttons);
    cmd.forwardmove = int8_t(forward);
    cmd.rightmove = int8_t(right);
    cmd.upmove = int8_t(up);
    cmd.angles[0] = int16_t(pitch);
    cmd.angles[1] = int16_t(yaw);
    cmd.angles[2] = int16_t(roll);
    return cmd;
}

}  // namespace

// Zero and full speed either way fit in the two-bit code; any other value adds eight bits. -128 is
// one of those, so it must not be folded into -127.
TEST(UserCmdCoding, MovementCodesCostTwoOrTenBits) {
    const struct {
        int value;
        int bits;
    } cases[] = {{0, 2}, {127, 2}, {-127, 2}, {1, 10}, {-1, 10}, {-128, 10}, {126, 10}};
    for (const auto& c : cases) {
        Writer w;
        WriteMovement(w.msg, c.value);
        EXPECT_EQ(w.msg.GetNumBitsWritten(), c.bits) << c.value;
        hxBitMsg in = w.Reader();
        // 99 is not among the cases, so a reader that reports success without storing a value is
        // caught.
        int8_t back = 99;
        ASSERT_TRUE(ReadMovement(in, back));
        EXPECT_EQ(back, c.value);
    }
    Writer empty;
    hxBitMsg in = empty.Reader();
    int8_t value;
    EXPECT_FALSE(ReadMovement(in, value));
}

TEST(UserCmdCoding, CommandBitCounts) {
    // Movement is never coded against the base: 10, -5 and 0 cost 10 + 10 + 2 = 22 bits even when
    // the base holds the same values.
    const hxUserCmd base = Command(0x8001, 10, -5, 0, 100, -200, 300);
    // The sums run in the order buttons, movement, angles. An unchanged field costs one bit and a
    // changed one 1 + 16 = 17. Without a base, buttons of 18 cost one bit, pitch and yaw take 16
    // bits each with no flag, and a zero roll costs one bit.
    const struct {
        const char* what;
        hxUserCmd cmd;
        bool withBase;
        int bits;
    } cases[] = {
        {"equal to its base, no movement", Command(0x8001, 0, 0, 0, 100, -200, 300), true, 1 + 6 + 3},
        {"equal to its base", base, true, 1 + 22 + 3},
        {"new buttons and yaw", Command(3, 0, 0, 0, 100, 5, 300), true, 17 + 6 + 1 + 17 + 1},
        {"no base, default buttons, no roll", Command(18, 0, 0, 0, 1, 2, 0), false, 1 + 6 + 32 + 1},
        {"no base, everything set", Command(7, 127, -127, 50, 1, 2, 3), false, 17 + 14 + 32 + 17},
    };
    for (const auto& c : cases) {
        Writer w;
        WriteUserCmdDelta(w.msg, c.cmd, c.withBase ? &base : nullptr);
        EXPECT_EQ(w.msg.GetNumBitsWritten(), c.bits) << c.what;
        hxBitMsg in = w.Reader();
        hxUserCmd back;
        // Filling with 0x5A shows up fields the reader leaves alone; gameFrame and duplicateCount
        // are not sent, yet must come back as zero.
        std::memset(&back, 0x5A, sizeof(back));
        ASSERT_TRUE(ReadUserCmdDelta(in, back, c.withBase ? &base : nullptr)) << c.what;
        EXPECT_FALSE(UserCmdsDiffer(back, c.cmd)) << c.what;
        EXPECT_EQ(back.gameFrame, 0);
        EXPECT_EQ(back.duplicateCount, 0);
    }
}

TEST(UserCmdCoding, ChainsReadBackAndTruncatedChainsFail) {
    const hxUserCmd cmds[3] = {Command(18, 127, 0, 0, 10, 20, 0), Command(19, 127, 3, 0, 11, 20, 0),
                               Command(0xFFFF, -128, 3, -1, -32768, 32767, -1)};
    Writer w;
    // Each command is coded against the one before it, and the first has no base. The reader must
    // follow the same order with the commands it has itself decoded.
    for (int i = 0; i < 3; i++) WriteUserCmdDelta(w.msg, cmds[i], i == 0 ? nullptr : &cmds[i - 1]);
    const int bits = w.msg.GetNumBitsWritten();
    hxBitMsg in = w.Reader();
    hxUserCmd back[3];
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(ReadUserCmdDelta(in, back[i], i == 0 ? nullptr : &back[i - 1]));
        EXPECT_FALSE(UserCmdsDiffer(back[i], cmds[i])) << i;
    }
    // Every cut shorter than the whole chain is noticed.
    for (int cut = 0; cut < (bits + 7) / 8; cut++) {
        hxBitMsg part = w.Reader();
        part.curSize = cut;
        bool ok = true;
        // Stops at the first failure, so no command is decoded against a base that was only partly
        // read.
        for (int i = 0; i < 3 && ok; i++) ok = ReadUserCmdDelta(part, back[i], i == 0 ? nullptr : &back[i - 1]);
        EXPECT_FALSE(ok) << cut;
    }
}

TEST(UserCmdCoding, DuplicatesDecayAfterTwentyFive) {
    hxUserCmd previous = Command(0x0003, 127, -2, 100, 5, 6, 7);
    previous.gameFrame = 9;
    previous.gameTime = 900;
    hxUserCmd arrived = previous;
    arrived.gameTime = 1000;
    // The command already carries the requested time, 1000, so it counts as arrived and false
    // means that nothing was filled in.
    EXPECT_FALSE(DuplicateUserCmd(previous, arrived, 10, 1000));

    hxUserCmd current;
    std::memset(&current, 0, sizeof(current));
    for (int n = 1; n <= 27; n++) {
        // Clears the time left by the previous round, so the slot does not pass for an arrived
        // command.
        current.gameTime = 0;
        ASSERT_TRUE(DuplicateUserCmd(previous, current, 10 + n, 1000 + n * 100));
        EXPECT_EQ(current.duplicateCount, n);
        EXPECT_EQ(current.gameFrame, 10 + n);
        EXPECT_EQ(current.realTime, current.gameTime);
        // Up to 25 fill-ins in a row repeat the last input unchanged. The 26th drops the lowest
        // button bit, 3 to 2, and halves large movement: 127 to 63, 100 to 50.
        if (n <= 25) {
            EXPECT_EQ(current.buttons, 3);
            EXPECT_EQ(current.forwardmove, 127);
        } else if (n == 26) {
            EXPECT_EQ(current.buttons, 2);
            EXPECT_EQ(current.forwardmove, 63);
            EXPECT_EQ(current.upmove, 50);
        } else {
            EXPECT_EQ(current.forwardmove, 31);
        }
        EXPECT_EQ(current.rightmove, -2);   // small movement stays
        // The filled-in command becomes the next source, which is what makes the count climb and
        // the halving compound: 127, 63, 31.
        previous = current;
    }
}

// Fields that are not sent may differ freely, so a decoded command still equals its original. A
// single step in one angle, 7 to 8, is enough to make two commands differ.
TEST(UserCmdCoding, OnlyWireFieldsMakeCommandsDiffer) {
    hxUserCmd a = Command(1, 2, 3, 4, 5, 6, 7);
    hxUserCmd b = a;
    b.gameFrame = 99;
    b.mx = 4;
    b.impulse = 3;
    EXPECT_FALSE(UserCmdsDiffer(a, b));
    b.angles[2] = 8;
    EXPECT_TRUE(UserCmdsDiffer(a, b));
}
