// Bit-message writes and reads of mixed 1-32-bit fields; bytes/s counts payload bits / 8.
// The memcpy baseline in the same run is the scale.
#include "baselib/msg/BitMsg.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times bit-packed messages against block copies, with two kinds of load: random fields of mixed
// widths, and a record per entity shaped like a game snapshot. The packed stream is read back with
// the same widths, order and delta bases that wrote it, so each writer and its reader have to
// change together. The read benchmarks write their message once before the timed loop, and so time
// only the reading.
struct Fields {
    std::vector<int32_t> values;
    std::vector<int32_t> widths;
    int64_t bits = 0;
};

const Fields& MixedFields() {
    // Built once on first use from a fixed seed, so the write and read benchmarks share the same
    // fields and runs can be compared.
    static const Fields fields = [] {
        Fields f;
        std::mt19937 rng(17);
        for (int i = 0; i < 4096; i++) {
            const int32_t n = 1 + int32_t(rng() % 32);
            f.widths.push_back(n);
            // Keeps the top n bits of a 32-bit random number, so the value fits its width: n = 5
            // shifts by 27 and leaves 0 to 31. As n is at least 1, the shift never reaches 32,
            // which would be undefined.
            f.values.push_back(int32_t(uint32_t(rng()) >> (32 - n)));
            f.bits += n;
        }
        return f;
    }();
    return fields;
}

}  // namespace

static void BM_BitMsgWriteMixed(benchmark::State& state) {
    const Fields& f = MixedFields();
    // The division drops up to 7 bits; the 16 spare bytes make up for them.
    std::vector<uint8_t> buffer(f.bits / 8 + 16);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    for (auto _ : state) {
        // The buffer has room for one pass, so each iteration starts the message over.
        msg.BeginWriting();
        for (size_t i = 0; i < f.values.size(); i++) msg.WriteBits(f.values[i], f.widths[i]);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * f.bits / 8);
}
BENCHMARK(BM_BitMsgWriteMixed);

static void BM_BitMsgReadMixed(benchmark::State& state) {
    const Fields& f = MixedFields();
    std::vector<uint8_t> buffer(f.bits / 8 + 16);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    msg.BeginWriting();
    for (size_t i = 0; i < f.values.size(); i++) msg.WriteBits(f.values[i], f.widths[i]);
    for (auto _ : state) {
        msg.BeginReading();
        int32_t sum = 0;
        for (size_t i = 0; i < f.widths.size(); i++) sum += msg.ReadBits(f.widths[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * f.bits / 8);
}
BENCHMARK(BM_BitMsgReadMixed);

namespace {

// A snapshot-like record per entity: its number, a changed flag, then the fields that changed as
// deltas (origin and angles as floats' bits, small counters and flags), and a text now and then.
void WriteSnapshotLike(hxBitMsg& msg, int32_t frame) {
    for (int32_t e = 0; e < 128; e++) {
        msg.WriteBits(e, 10);
        msg.WriteBits(1, 1);
        for (int32_t k = 0; k < 3; k++) {
            // The product is unsigned, since e converts to the constant's type, so it wraps
            // instead of overflowing. The base is 0 here and in the reader.
            msg.WriteDelta(0, int32_t(uint32_t(e * 2654435761u + uint32_t(k) + uint32_t(frame))), 32);
        }
        msg.WriteBits((e + frame) & 0xFF, 8);
        // The values run from 0 down to -15, within the -16 to 15 of a signed 5-bit field.
        msg.WriteBits(-(e & 15), -5);
        // The base is the frame number, so the reader needs the same frame to get the counter
        // back: frame 3 and entity 127 give 130 against a base of 3.
        msg.WriteCounterDelta16(frame, frame + e);
        msg.WriteBits(e & 1, 1);
        msg.WriteBits((e * 37) & 0xFFFF, 16);
    }
    msg.WriteString("snapshot");
}

int32_t ReadSnapshotLike(hxBitMsg& msg, int32_t frame) {
    int32_t sum = 0;
    for (int32_t e = 0; e < 128; e++) {
        sum += msg.ReadBits(10);
        sum += msg.ReadBits(1);
        for (int32_t k = 0; k < 3; k++) sum += msg.ReadDelta(0, 32);
        sum += msg.ReadBits(8);
        sum += msg.ReadBits(-5);
        sum += msg.ReadCounterDelta16(frame);
        sum += msg.ReadBits(1);
        sum += msg.ReadBits(16);
    }
    char text[16];
    // The text is 8 characters and its terminator, which fits the 16 bytes.
    sum += msg.ReadString(text, sizeof(text));
    return sum;
}

}  // namespace

static void BM_BitMsgWriteSnapshotLike(benchmark::State& state) {
    std::vector<uint8_t> buffer(16384);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    int32_t frame = 0;
    for (auto _ : state) {
        msg.BeginWriting();
        // The frame cycles through 0 to 7, so successive messages differ in content.
        WriteSnapshotLike(msg, frame++ & 7);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * msg.curSize);
}
BENCHMARK(BM_BitMsgWriteSnapshotLike);

static void BM_BitMsgReadSnapshotLike(benchmark::State& state) {
    std::vector<uint8_t> buffer(16384);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    msg.BeginWriting();
    WriteSnapshotLike(msg, 3);
    for (auto _ : state) {
        msg.BeginReading();
        benchmark::DoNotOptimize(ReadSnapshotLike(msg, 3));
    }
    state.SetBytesProcessed(state.iterations() * msg.curSize);
}
BENCHMARK(BM_BitMsgReadSnapshotLike);

// The peer: the same number of bytes copied as a block.
static void BM_SnapshotBytesCopy(benchmark::State& state) {
    std::vector<uint8_t> buffer(16384);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    msg.BeginWriting();
    WriteSnapshotLike(msg, 3);
    // Copies just the bytes the message fills, so this rate stands directly beside that of the
    // snapshot read, which uses the same frame 3.
    const size_t size = size_t(msg.curSize);
    std::vector<uint8_t> copy(size);
    for (auto _ : state) {
        std::memcpy(copy.data(), buffer.data(), size);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_SnapshotBytesCopy);
