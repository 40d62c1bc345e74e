// The generic sound operations: up-sampling by repetition, the per-frame volume ramps of the
// mixers and the clamped conversion to 16-bit samples.
#include "baselib/simd/SimdGeneric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int FRAMES = hxSIMDProcessor::MIXBUFFER_FRAMES;
constexpr float SENTINEL = -12345.0f;

// The four ramped mixers: output width, input kind and the input channel each output takes.
struct MixCase {
    int width;
    bool stereoInput;
    int channelInput[6];  // 0 left (or mono), 1 right
};
const MixCase MIX_CASES[4] = {{2, false, {0, 0}}, {2, true, {0, 1}}, {6, false, {0, 0, 0, 0, 0, 0}},
                              {6, true, {0, 1, 0, 0, 0, 1}}};

void RunMixer(hxSIMD_Generic& simd, const MixCase& c, float* mix, const float* in, const float last[6],
              const float current[6]) {
    if (c.width == 2 && c.stereoInput) {
        simd.MixSoundTwoSpeakerStereo(mix, in, 0, last, current);
    } else if (c.width == 2) {
        simd.MixSoundTwoSpeakerMono(mix, in, 0, last, current);
    } else if (c.stereoInput) {
        simd.MixSoundSixSpeakerStereo(mix, in, 0, last, current);
    } else {
        simd.MixSoundSixSpeakerMono(mix, in, 0, last, current);
    }
}

}  // namespace

TEST(SimdSoundTest, UpSamplingExamples) {
    hxSIMD_Generic simd;
    std::vector<float> out(16, SENTINEL);
    const int16_t mono[2] = {100, -200};
    simd.UpSamplePCMTo44kHz(out.data(), mono, 2, 11025, 1);
    const float expectMono[9] = {100, 100, 100, 100, -200, -200, -200, -200, SENTINEL};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(out[i], expectMono[i]) << i;
    }

    out.assign(16, SENTINEL);
    const int16_t stereo[4] = {1, 2, 3, 4};
    simd.UpSamplePCMTo44kHz(out.data(), stereo, 4, 22050, 2);
    const float expectStereo[9] = {1, 2, 1, 2, 3, 4, 3, 4, SENTINEL};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(out[i], expectStereo[i]) << i;
    }

    const float left[3] = {0.5f, -1.0f, 0.25f};
    const float right[3] = {0.25f, 1.0f, 0.5f};
    const float* channels[2] = {left, right};
    for (int rate : {48000, 8000, 0}) {
        out.assign(16, SENTINEL);
        simd.UpSamplePCMTo44kHz(out.data(), stereo, 4, rate, 2);
        simd.UpSampleOGGTo44kHz(out.data(), channels, 3, rate, 1);
        EXPECT_EQ(out[0], SENTINEL) << rate;
    }

    // Two channels, three values: one whole frame.
    out.assign(16, SENTINEL);
    simd.UpSampleOGGTo44kHz(out.data(), channels, 3, 44100, 2);
    EXPECT_EQ(out[0], 16384.0f);
    EXPECT_EQ(out[1], 8192.0f);
    EXPECT_EQ(out[2], SENTINEL);

    out.assign(16, SENTINEL);
    simd.UpSampleOGGTo44kHz(out.data(), channels, 3, 22050, 1);
    const float expectOgg[7] = {16384, 16384, -32768, -32768, 8192, 8192, SENTINEL};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(out[i], expectOgg[i]) << i;
    }
}

// An odd count of interleaved stereo values has no partner for its last value; the input is
// an exact-size heap array so that any read past it shows under the address sanitizer.
TEST(SimdSoundTest, OddStereoCountStaysInsideTheInput) {
    hxSIMD_Generic simd;
    for (int rate : {11025, 22050, 44100}) {
        std::unique_ptr<int16_t[]> pcm(new int16_t[5]{10, 20, 30, 40, 50});
        std::vector<float> out(32, SENTINEL);
        simd.UpSamplePCMTo44kHz(out.data(), pcm.get(), 5, rate, 2);
        int repeat = 44100 / rate;
        if (repeat == 1) {
            for (int i = 0; i < 5; i++) {
                EXPECT_EQ(out[i], pcm[i]);
            }
            EXPECT_EQ(out[5], SENTINEL);
            continue;
        }
        for (int i = 0; i < 4 * repeat; i++) {
            EXPECT_EQ(out[i], static_cast<float>(pcm[(i / (2 * repeat)) * 2 + (i & 1)])) << rate << " " << i;
        }
        EXPECT_EQ(out[4 * repeat], SENTINEL) << rate;
    }
}

// A sine keeps its frequency and amplitude at the output rate: counted zero crossings over the
// output's duration and the peak are the input's.
TEST(SimdSoundTest, UpSampledSineKeepsFrequencyAndAmplitude) {
    hxSIMD_Generic simd;
    const double frequency = 441.0;
    const double amplitude = 12000.0;
    for (int rate : {11025, 22050, 44100}) {
        for (int channels : {1, 2}) {
            int frames = rate / 2;  // half a second
            std::vector<int16_t> pcm(frames * channels);
            std::vector<float> left(frames), right(frames);
            for (int f = 0; f < frames; f++) {
                double v = amplitude * std::sin(2.0 * M_PI * frequency * (f + 0.25) / rate);
                for (int c = 0; c < channels; c++) {
                    pcm[f * channels + c] = static_cast<int16_t>(std::lround(c == 0 ? v : -v));
                }
                left[f] = static_cast<float>(v / 32768.0);
                right[f] = static_cast<float>(-v / 32768.0);
            }
            const float* ogg[2] = {left.data(), right.data()};
            int outFrames = frames * (44100 / rate);
            for (int form = 0; form < 2; form++) {
                std::vector<float> out(outFrames * channels + 1, SENTINEL);
                if (form == 0) {
                    simd.UpSamplePCMTo44kHz(out.data(), pcm.data(), frames * channels, rate, channels);
                } else {
                    simd.UpSampleOGGTo44kHz(out.data(), ogg, frames * channels, rate, channels);
                }
                EXPECT_EQ(out[outFrames * channels], SENTINEL);
                for (int c = 0; c < channels; c++) {
                    int crossings = 0;
                    float peak = 0.0f;
                    for (int j = 0; j < outFrames; j++) {
                        float v = out[j * channels + c];
                        peak = std::max(peak, std::fabs(v));
                        if (j > 0 && (v < 0.0f) != (out[(j - 1) * channels + c] < 0.0f)) {
                            crossings++;
                        }
                    }
                    double measured = crossings / 2.0 / (outFrames / 44100.0);
                    EXPECT_NEAR(measured, frequency, 3.0) << rate << " " << channels << " " << form;
                    EXPECT_NEAR(peak, amplitude, amplitude * 0.01) << rate << " " << channels << " " << form;
                }
            }
        }
    }
}

// Ramps from 0 to 1 and from 1 to 0 use exactly j/4096 and 1 - j/4096 at frame j, since the
// step 1/4096 and its multiples are exact; equal volumes stay constant.
TEST(SimdSoundTest, MixersFollowVolumeRampsExactly) {
    hxSIMD_Generic simd;
    auto rampAt = [](int channel, int j) {
        switch (channel % 3) {
            case 0: return static_cast<float>(j) / FRAMES;
            case 1: return 1.0f - static_cast<float>(j) / FRAMES;
            default: return 0.75f;
        }
    };
    const float last[6] = {0, 1, 0.75f, 0, 1, 0.75f};
    const float current[6] = {1, 0, 0.75f, 1, 0, 0.75f};

    std::vector<float> mono(FRAMES), stereo(FRAMES * 2);
    for (int j = 0; j < FRAMES; j++) {
        mono[j] = static_cast<float>(j % 7 + 1);
        stereo[j * 2] = static_cast<float>(j % 5 + 1);
        stereo[j * 2 + 1] = static_cast<float>(-(j % 3) - 1) * 256.0f;
    }
    for (int k = 0; k < 4; k++) {
        const MixCase& c = MIX_CASES[k];
        std::vector<float> mix(FRAMES * 6);
        for (size_t i = 0; i < mix.size(); i++) {
            mix[i] = static_cast<float>(i % 11) * 0.5f;
        }
        std::vector<float> before = mix;
        const float* in = c.stereoInput ? stereo.data() : mono.data();
        RunMixer(simd, c, mix.data(), in, last, current);
        int mismatches = 0;
        for (int j = 0; j < FRAMES; j++) {
            for (int ch = 0; ch < c.width; ch++) {
                float sample = c.stereoInput ? stereo[j * 2 + c.channelInput[ch]] : mono[j];
                float expected = before[j * c.width + ch] + rampAt(ch, j) * sample;
                mismatches += mix[j * c.width + ch] != expected;
            }
        }
        EXPECT_EQ(mismatches, 0) << k;
        for (size_t i = FRAMES * c.width; i < mix.size(); i++) {
            ASSERT_EQ(mix[i], before[i]) << k;
        }
    }
    EXPECT_EQ(rampAt(0, 2048), 0.5f);
    EXPECT_EQ(rampAt(0, 4095), 0.999755859375f);
}

// With volumes that are not multiples of 1/4096 the rounding shows how the ramp advances: frame
// j uses the volume of frame j - 1 plus the step, rounded at each addition, which drifts from
// start + j * step. Every channel has its own ramp, so a volume given to the wrong channel shows.
TEST(SimdSoundTest, RampsAdvanceByRepeatedAddition) {
    hxSIMD_Generic simd;
    const float last[6] = {0.1f, 0.7f, 0.3f, 0.9f, 0.05f, 0.6f};
    const float current[6] = {0.7f, 0.2f, 0.35f, 0.1f, 0.95f, 0.6f};
    std::vector<float> mono(FRAMES), stereo(FRAMES * 2);
    for (int j = 0; j < FRAMES; j++) {
        mono[j] = static_cast<float>(j % 13) - 6.0f;
        stereo[j * 2] = static_cast<float>(j % 7) * 3.0f;
        stereo[j * 2 + 1] = static_cast<float>(j % 5) * -11.0f;
    }
    int drifted = 0;
    for (int k = 0; k < 4; k++) {
        const MixCase& c = MIX_CASES[k];
        std::vector<float> mix(FRAMES * c.width, 1.0f);
        const float* in = c.stereoInput ? stereo.data() : mono.data();
        RunMixer(simd, c, mix.data(), in, last, current);
        int mismatches = 0;
        for (int ch = 0; ch < c.width; ch++) {
            const float step = (current[ch] - last[ch]) * (1.0f / FRAMES);
            float v = last[ch];
            for (int j = 0; j < FRAMES; j++, v += step) {
                float sample = c.stereoInput ? stereo[j * 2 + c.channelInput[ch]] : mono[j];
                mismatches += mix[j * c.width + ch] != 1.0f + v * sample;
                drifted += v != last[ch] + static_cast<float>(j) * step;
            }
        }
        EXPECT_EQ(mismatches, 0) << k;
    }
    EXPECT_GT(drifted, 0);
}

TEST(SimdSoundTest, DirectMixersAddToLeftAndRightOnly) {
    hxSIMD_Generic simd;
    std::vector<float> samples(FRAMES);
    for (int j = 0; j < FRAMES; j++) {
        samples[j] = static_cast<float>(j);
    }
    std::vector<float> two(FRAMES * 2, 1.0f);
    simd.MixSoundTwoSpeakerMonoDirect(two.data(), samples.data());
    std::vector<float> six(FRAMES * 6, 2.0f);
    simd.MixSoundSixSpeakerMonoDirect(six.data(), samples.data());
    for (int j = 0; j < FRAMES; j++) {
        ASSERT_EQ(two[j * 2], 1.0f + j);
        ASSERT_EQ(two[j * 2 + 1], 1.0f + j);
        ASSERT_EQ(six[j * 6], 2.0f + j);
        ASSERT_EQ(six[j * 6 + 1], 2.0f + j);
        for (int c = 2; c < 6; c++) {
            ASSERT_EQ(six[j * 6 + c], 2.0f);
        }
    }
}

TEST(SimdSoundTest, ConversionTo16BitClamps) {
    hxSIMD_Generic simd;
    const float mix[] = {40000.0f, -40000.0f, 32767.0f, -32768.0f, 32766.7f, -0.9f, -1.5f, 1e30f, -1e30f, NAN,
                         32767.5f, -32767.9f};
    const int16_t expected[] = {32767, -32768, 32767, -32768, 32766, 0, -1, 32767, -32768, 0, 32767, -32767};
    constexpr int n = sizeof(mix) / sizeof(mix[0]);
    std::unique_ptr<int16_t[]> out(new int16_t[n]);
    simd.MixedSoundToSamples(out.get(), mix, n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
}

// Steady volumes (last equal to current) take a path of their own: every frame is the plain
// product and sum, for gains that are not exact binary fractions too.
TEST(SimdSoundTest, MixersAtASteadyVolumeAddThePlainProducts) {
    hxSIMD_Generic simd;
    const float gains[6] = {0.3f, 0.7f, 1.0f / 3.0f, 0.0f, 2.5f, 0.1f};
    std::vector<float> mono(FRAMES), stereo(FRAMES * 2);
    uint32_t x = 7;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(x >> 16) - 32768) * 0.75f;
    };
    for (float& v : mono) v = next();
    for (float& v : stereo) v = next();
    for (const MixCase& c : MIX_CASES) {
        std::vector<float> mix(FRAMES * 6 + 8);
        for (float& v : mix) v = next();
        const std::vector<float> before = mix;
        RunMixer(simd, c, mix.data(), c.stereoInput ? stereo.data() : mono.data(), gains, gains);
        int mismatches = 0;
        for (int j = 0; j < FRAMES; j++) {
            for (int ch = 0; ch < c.width; ch++) {
                const float sample = c.stereoInput ? stereo[j * 2 + c.channelInput[ch]] : mono[j];
                mismatches += mix[j * c.width + ch] != before[j * c.width + ch] + gains[ch] * sample;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.width << (c.stereoInput ? " stereo" : " mono");
        for (size_t i = FRAMES * c.width; i < mix.size(); i++) ASSERT_EQ(mix[i], before[i]);
    }
}

// Mono values are converted in blocks where the processor allows: every count, including those
// that end inside a block, gives the plain loop's values and writes nothing past them, from
// aligned and unaligned input and output alike.
TEST(SimdSoundTest, MonoUpSamplingMatchesThePlainLoopAtEveryCount) {
    hxSIMD_Generic simd;
    std::vector<int16_t> pcm(52);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = static_cast<int16_t>((i * 2731) % 65536 - 32768);
    pcm[3] = 32767;
    pcm[4] = -32768;
    pcm[44] = -1;
    for (int rate : {11025, 22050, 44100}) {
        const int repeat = 44100 / rate;
        for (int count : {1, 7, 8, 9, 15, 16, 17, 23, 33, 40, 47}) {
            for (int skew : {0, 3}) {
                const int16_t* in = pcm.data() + skew;
                std::vector<float> out(size_t(count * repeat + 4 + skew), SENTINEL);
                float* dest = out.data() + skew;
                simd.UpSamplePCMTo44kHz(dest, in, count, rate, 1);
                for (int i = 0; i < skew; i++) ASSERT_EQ(out[size_t(i)], SENTINEL) << rate << " " << count;
                for (int i = 0; i < count * repeat; i++)
                    ASSERT_EQ(dest[i], static_cast<float>(in[i / repeat])) << rate << " " << count << " " << skew << " " << i;
                for (int i = count * repeat; i < count * repeat + 4; i++)
                    ASSERT_EQ(dest[i], SENTINEL) << rate << " " << count << " " << skew;
            }
        }
    }
}
