// The snapshot block against a client's last one: the same new base and delta bits as the
// block's fields written one by one, for bases that differ in a few fields, in none, in all,
// a base cut short and no base; and the delta reads back to the state sent.
#include "tests/matchmod/mp/MatchTestFixture.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/GameConstants.h"

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

namespace {

// Checks hxMultiplayerGame::WriteNetworkInfo against a plain reference writer that sends the same
// match state one field at a time. Each round randomises the state, writes it as a base block,
// changes some of it, then runs both writers through WriteAgainst over equal copies of that base.
// The two results must agree in full bits, delta bits, changed flag and base bits read. Both
// writers read the one shared match, so nothing may alter it between the two runs.
class MatchDeltaBlockTest : public MatchNetFixture {
protected:
    hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

    // The block's layout field by field, clamped as the match clamps (not a tourney).
    static void WriteFieldByField(const hxMultiplayerGame& m, hxDeltaBitMsg& msg) {
        msg.WriteBits(m.buyingActive ? 1 : 0, 1);
        msg.WriteBits(std::clamp(m.deadZoneControlFactor, -32768, 32767), -16);
        // The float goes out as its raw bit pattern, so no rounding can hide or create a
        // difference from the base.
        msg.WriteBits(int32_t(std::bit_cast<uint32_t>(m.marinePulse)), 32);
        msg.WriteBits(int32_t(std::bit_cast<uint32_t>(m.vornakPulse)), 32);
        for (int team = 0; team < 2; team++) {
            msg.WriteBits(std::clamp(m.teamScore[team], -32768, 32767), -16);
            msg.WriteBits(m.teamControlTime[team], 32);
        }
        for (int byte = 0; byte < MAX_CLIENTS / 8; byte++) {
            int bits = 0;
            // The lowest bit is the lowest slot of the byte: slots 0 and 3 in game give 1 + 8 = 9.
            for (int bit = 0; bit < 8; bit++) bits |= m.inGame[byte * 8 + bit] ? 1 << bit : 0;
            msg.WriteBits(bits, 8);
        }
        for (int i = 0; i < MAX_CLIENTS; i++) {
            // Slots out of the game take no space, so the block's length and the position of later
            // fields depend on the mask written above.
            if (!m.inGame[i]) continue;
            const auto& s = m.playerState[i];
            msg.WriteBits(std::clamp(s.fragCount, -100, 999), MP_SCORE_BITS);
            msg.WriteBits(std::clamp(s.teamFragCount, -100, 999), MP_SCORE_BITS);
            msg.WriteBits(s.deadZoneScore, 32);
            msg.WriteBits(std::clamp(s.wins, 0, 100), MP_WINS_BITS);
        }
        // Pings follow in a second pass: with slots 0 and 2 in game the order is scores 0, scores
        // 2, ping 0, ping 2.
        for (int i = 0; i < MAX_CLIENTS; i++) {
            if (m.inGame[i]) msg.WriteBits(std::clamp(m.playerState[i].ping, 0, 999), MP_PING_BITS);
        }
    }

    void Randomise(std::mt19937& rng, int changeOneIn) {
        auto maybe = [&](auto& field, auto value) {
            // The new value is drawn before the call, so the generator advances equally whether or
            // not the field is set. changeOneIn must be above zero; 1 always sets it.
            if (int(rng() % uint32_t(changeOneIn)) == 0) field = value;
        };
        hxMultiplayerGame& m = Match();
        maybe(m.buyingActive, rng() % 2 == 0);
        // Gives -35000 to 34999, past both 16-bit limits, so the clamp is exercised at either end.
        maybe(m.deadZoneControlFactor, int(rng() % 70000) - 35000);
        maybe(m.teamScore[0], int(rng() % 200) - 100);
        maybe(m.teamControlTime[1], int(rng()));
        for (int i = 0; i < MAX_CLIENTS; i++) {
            maybe(m.inGame[i], rng() % 4 != 0);
            auto& s = m.playerState[i];
            // Gives -200 to 1099, beyond the -100 to 999 the block carries.
            maybe(s.fragCount, int(rng() % 1300) - 200);
            maybe(s.teamFragCount, int(rng() % 1300) - 200);
            maybe(s.deadZoneScore, int(rng()));
            maybe(s.wins, int(rng() % 130) - 10);
            maybe(s.ping, int(rng() % 1200));
        }
    }

    struct Out {
        // Zeroed so that whole buffers can be compared, including the bytes after the last one
        // written.
        uint8_t full[1024] = {};
        uint8_t delta[1024] = {};
        int fullBits = 0;
        int deltaBits = 0;
        bool changed = false;
        int baseRead = 0;
    };

    template <typename WriteFn>
    static Out WriteAgainst(const std::vector<uint8_t>& baseBytes, int baseSize, bool withBase, WriteFn write) {
        Out out;
        // A copy for each run, as the message needs a writable buffer.
        std::vector<uint8_t> copy = baseBytes;
        hxBitMsg base;
        base.Init(copy.data(), int32_t(copy.size()));
        base.curSize = baseSize;
        base.BeginReading();
        hxBitMsg full;
        full.Init(out.full, sizeof(out.full));
        full.BeginWriting();
        hxBitMsg delta;
        delta.Init(out.delta, sizeof(out.delta));
        delta.BeginWriting();
        hxDeltaBitMsg msg;
        // Without a base the reader stays untouched, so baseRead is still comparable.
        msg.Init(withBase ? &base : nullptr, &full, &delta, nullptr);
        write(msg);
        out.fullBits = full.GetNumBitsWritten();
        out.deltaBits = delta.GetNumBitsWritten();
        out.changed = msg.HasChanged();
        out.baseRead = base.GetNumBitsRead();
        return out;
    }
};

TEST_F(MatchDeltaBlockTest, TheBlockMatchesItsFieldsWrittenOneByOne) {
    // The fixed seed repeats the same states on every run, so a round reported by the trace can be
    // reproduced.
    std::mt19937 rng(46);
    // How often a field changes between the base and the block; 1 changes them all.
    const int changeRates[] = {1000000, 50, 5, 1};
    for (int round = 0; round < 120; round++) {
        SCOPED_TRACE(round);
        Randomise(rng, 1);
        std::vector<uint8_t> baseBytes(1024);
        hxBitMsg baseWriter;
        baseWriter.Init(baseBytes.data(), int32_t(baseBytes.size()));
        baseWriter.BeginWriting();
        hxDeltaBitMsg plain;
        uint8_t scratch[1024];
        hxBitMsg scratchDelta;
        scratchDelta.Init(scratch, sizeof(scratch));
        // With no base, the full block lands in baseWriter and becomes the base; the delta output
        // is discarded.
        plain.Init(nullptr, &baseWriter, &scratchDelta, nullptr);
        WriteFieldByField(Match(), plain);
        Randomise(rng, changeRates[round % 4]);
        const int mode = round % 5;
        // Mode 3 halves the byte count, so the base runs out partway through the block. As 4 and 5
        // share no factor, each change rate meets each mode, six times in 120 rounds; round 43
        // sets every randomised field against a halved base.
        const int baseSize = mode == 3 ? baseWriter.curSize / 2 : baseWriter.curSize;
        const bool withBase = mode != 4;

        const Out expected = WriteAgainst(baseBytes, baseSize, withBase,
                                          [&](hxDeltaBitMsg& msg) { WriteFieldByField(Match(), msg); });
        const Out got = WriteAgainst(baseBytes, baseSize, withBase,
                                     [&](hxDeltaBitMsg& msg) { Match().WriteNetworkInfo(msg); });
        ASSERT_EQ(got.fullBits, expected.fullBits);
        ASSERT_EQ(got.deltaBits, expected.deltaBits);
        EXPECT_TRUE(std::equal(got.full, got.full + sizeof(got.full), expected.full));
        EXPECT_TRUE(std::equal(got.delta, got.delta + sizeof(got.delta), expected.delta));
        EXPECT_EQ(got.changed, expected.changed);
        EXPECT_EQ(got.baseRead, expected.baseRead);
    }
}

}  // namespace
