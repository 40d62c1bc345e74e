// The sample decoder against its peers on the same data: a stereo 44.1 kHz Ogg stream decoded
// through hxSampleDecoder next to vorbisfile's own ov_read_float loop, and 22050 Hz PCM decoded
// and up-sampled next to a plain conversion loop (aim at least 1x).
#include "framework/files/File.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "tests/support/OggMaker.h"

#include <benchmark/benchmark.h>

#include <vorbis/vorbisfile.h>

#include <chrono>
#include <vector>

namespace {

// Times the decoding of sound data into blocks of float values against plain loops over the same
// input. The two Ogg benchmarks share one stream and run apart, so they are set side by side by
// their values per second. The PCM benchmark runs both halves in one loop, times each with its own
// clock readings and reports their quotient. In all three only whole blocks of kRange values count
// as processed.
constexpr int kFrames = 44100 * 2;
constexpr int kRange = 4096;   // values per call, as one mixing block asks

const std::string& Stream() {
    // Encoded on the first call and kept; both Ogg benchmarks make that call before their timed
    // loop.
    static const std::string ogg = MakeOggTone(2, 44100, kFrames);
    return ogg;
}

void BM_OggDecoder(benchmark::State& state) {
    hxSampleDecoder::Init();
    // The sample holds a bare pointer to these bytes, so this copy has to outlive every Decode
    // call.
    std::string ogg = Stream();
    hxSoundSample sample;
    sample.formatTag = hxSoundSample::FORMAT_OGG;
    sample.compressed = true;
    sample.channels = 2;
    sample.samplesPerSec = 44100;
    // Counts values over both channels, not frames: 88200 * 2 = 176400. The positions passed to
    // Decode count the same way.
    sample.numSamples = kFrames * 2;
    sample.memSize = static_cast<int>(ogg.size());
    sample.data = ogg.data();
    sample.purged = false;
    std::vector<float> dest(kRange);
    int64_t values = 0;
    for (auto _ : state) {
        // A new decoder per iteration starts the stream from position 0, as the vorbisfile loop
        // opens its stream each time.
        hxSampleDecoder* decoder = hxSampleDecoder::Alloc();
        // Stops at the last whole block: 176400 / 4096 gives 43 blocks, and the last 272 values
        // are not asked for.
        for (int at = 0; at + kRange <= kFrames * 2; at += kRange) {
            decoder->Decode(&sample, at, kRange, dest.data());
            values += kRange;
        }
        benchmark::DoNotOptimize(dest.data());
        hxSampleDecoder::Free(decoder);
    }
    // The bytes belong to the string, so the sample drops the pointer before its destructor runs.
    sample.data = nullptr;
    hxSampleDecoder::Shutdown();
    state.SetItemsProcessed(values);
}
BENCHMARK(BM_OggDecoder)->Unit(benchmark::kMillisecond);

void BM_OggVorbisfile(benchmark::State& state) {
    const std::string& ogg = Stream();
    std::vector<float> dest(kRange);
    int64_t values = 0;
    for (auto _ : state) {
        hxFile_Memory file;
        file.SetData(ogg.data(), static_cast<int>(ogg.size()));
        OggVorbis_File vf;
        if (OpenOggStream(&file, &vf) < 0) {
            state.SkipWithError("stream does not open");
            break;
        }
        int filled = 0;
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            // The request is in frames of two values and never exceeds the room left, so dest
            // cannot overrun: with filled at 4000 it is (4096 - 4000) / 2 = 48. A full block
            // resets filled below, so the request never becomes zero.
            const long n = ov_read_float(&vf, &pcm, (kRange - filled) / 2, &section);
            // Zero marks the end of the stream and a negative result an error; both end the loop.
            if (n <= 0) break;
            for (long i = 0; i < n; ++i) {
                // vorbisfile returns one array per channel, nominally within -1 to 1. This
                // interleaves them and scales to the 16-bit range.
                dest[size_t(filled++)] = pcm[0][i] * 32768.0f;
                dest[size_t(filled++)] = pcm[1][i] * 32768.0f;
            }
            if (filled == kRange) {
                values += kRange;
                filled = 0;
            }
        }
        benchmark::DoNotOptimize(dest.data());
        ov_clear(&vf);
    }
    state.SetItemsProcessed(values);
}
BENCHMARK(BM_OggVorbisfile)->Unit(benchmark::kMillisecond);

std::vector<int16_t>& Pcm22k() {
    static std::vector<int16_t> values = [] {
        std::vector<int16_t> v(22050 * 2);
        uint32_t x = 12345;
        for (int16_t& s : v) {
            x = x * 1664525u + 1013904223u;
            // Takes the upper half of the state, as the low bits of such a generator repeat after
            // short periods.
            s = static_cast<int16_t>(x >> 16);
        }
        return v;
    }();
    return values;
}

// The decoder and the plain loop take turns on the same data in one loop, so their ratio holds
// on a busy machine. Above 1: the decoder is faster.
void BM_PcmDecoder22kBesidePlainLoop(benchmark::State& state) {
    std::vector<int16_t>& pcm = Pcm22k();
    hxSoundSample sample;
    sample.channels = 1;
    sample.samplesPerSec = 22050;
    sample.numSamples = static_cast<int>(pcm.size());
    sample.memSize = sample.numSamples * 2;
    sample.data = pcm.data();
    sample.purged = false;
    hxSampleDecoder* decoder = hxSampleDecoder::Alloc();
    std::vector<float> ours(kRange), theirs(kRange);
    // Output values after doubling the rate: 44100 stored samples become 88200.
    const int total = sample.numSamples * 2;
    double oursTime = 0.0, theirsTime = 0.0;
    int64_t values = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int at = 0; at + kRange <= total; at += kRange) {
            decoder->Decode(&sample, at, kRange, ours.data());
            benchmark::DoNotOptimize(ours.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int at = 0; at + kRange <= total; at += kRange) {
            // Each input sample yields two outputs, so output position 4096 starts at input 2048.
            const int16_t* in = pcm.data() + at / 2;
            for (int i = 0; i < kRange / 2; ++i) {
                const float v = in[i];
                theirs[size_t(2 * i)] = v;
                theirs[size_t(2 * i + 1)] = v;
            }
            benchmark::DoNotOptimize(theirs.data());
        }
        const auto t2 = std::chrono::steady_clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        theirsTime += std::chrono::duration<double>(t2 - t1).count();
        // Integer division drops the partial block: 88200 / 4096 * 4096 = 86016.
        values += total / kRange * kRange;
    }
    hxSampleDecoder::Free(decoder);
    sample.data = nullptr;
    state.SetItemsProcessed(values);
    // A quotient of summed times, so longer iterations weigh more than in a mean of ratios.
    state.counters["speedup"] = theirsTime / oursTime;
}
BENCHMARK(BM_PcmDecoder22kBesidePlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
