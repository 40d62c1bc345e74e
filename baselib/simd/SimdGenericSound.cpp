// The portable sound operations: up-sampling of decoded sound to the mixer's 44100 Hz,
// mixing one block into two or six channels, and conversion of the mix to 16-bit samples.
#include "baselib/simd/SimdGeneric.h"
#include "baselib/simd/SimdWide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORVAN_UPSAMPLE_AVX2 1
#endif

namespace {

constexpr int FRAMES = hxSIMDProcessor::MIXBUFFER_FRAMES;
constexpr float RAMP_SCALE = 1.0f / static_cast<float>(FRAMES);

// Mono: every value R times. Stereo: whole (left, right) pairs only, each pair written R times;
// an odd last value has no partner and is dropped rather than read past. R is a constant so the
// compiler can turn the copies into vector stores.
#if defined(ORVAN_UPSAMPLE_AVX2)
// Where the processor has AVX2, eight values at a time with 32-byte stores: the store unit,
// which bounds this loop, does half the work. The copies are made on 16-bit words before the
// widening, so each value still converts exactly once.
__attribute__((target("avx2"))) inline void StoreWidened(float* out, __m128i words) {
    _mm256_storeu_ps(out, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(words)));
}

template <int R>
__attribute__((target("avx2"))) int UpSampleMonoPCMBlocksAVX2(float* dest, const int16_t* pcm, int numSamples) {
    int i = 0;
    for (; i + 8 <= numSamples; i += 8) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + i));
        float* out = dest + i * R;
        if constexpr (R == 1) {
            StoreWidened(out, raw);
        } else if constexpr (R == 2) {
            StoreWidened(out, _mm_unpacklo_epi16(raw, raw));
            StoreWidened(out + 8, _mm_unpackhi_epi16(raw, raw));
        } else {
            const __m128i lo = _mm_unpacklo_epi16(raw, raw);
            const __m128i hi = _mm_unpackhi_epi16(raw, raw);
            StoreWidened(out, _mm_unpacklo_epi32(lo, lo));
            StoreWidened(out + 8, _mm_unpackhi_epi32(lo, lo));
            StoreWidened(out + 16, _mm_unpacklo_epi32(hi, hi));
            StoreWidened(out + 24, _mm_unpackhi_epi32(hi, hi));
        }
    }
    return i;
}
#endif

// Mono 16-bit values each written R times, four at a time where SSE2 exists; the conversion
// and copies are exact, so the result is the plain loop's.
template <int R>
int UpSampleMonoPCMBlocks(float* dest, const int16_t* pcm, int numSamples) {
#if defined(ORVAN_UPSAMPLE_AVX2)
    if (hxSimdHasAVX2()) return UpSampleMonoPCMBlocksAVX2<R>(dest, pcm, numSamples);
#endif
#if defined(__SSE2__)
    const auto store = [](float* out, __m128 f) {
        if constexpr (R == 1) {
            _mm_storeu_ps(out, f);
        } else if constexpr (R == 2) {
            _mm_storeu_ps(out, _mm_unpacklo_ps(f, f));
            _mm_storeu_ps(out + 4, _mm_unpackhi_ps(f, f));
        } else {
            _mm_storeu_ps(out, _mm_shuffle_ps(f, f, 0x00));
            _mm_storeu_ps(out + 4, _mm_shuffle_ps(f, f, 0x55));
            _mm_storeu_ps(out + 8, _mm_shuffle_ps(f, f, 0xaa));
            _mm_storeu_ps(out + 12, _mm_shuffle_ps(f, f, 0xff));
        }
    };
    int i = 0;
    for (; i + 8 <= numSamples; i += 8) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + i));
        // Each value widened to 32 bits beside its sign word (all ones for a negative value).
        const __m128i sign = _mm_cmpgt_epi16(_mm_setzero_si128(), raw);
        store(dest + i * R, _mm_cvtepi32_ps(_mm_unpacklo_epi16(raw, sign)));
        store(dest + (i + 4) * R, _mm_cvtepi32_ps(_mm_unpackhi_epi16(raw, sign)));
    }
    return i;
#else
    (void)dest;
    (void)pcm;
    (void)numSamples;
    return 0;
#endif
}

template <int R, typename Source>
void UpSampleBy(float* dest, Source source, int numSamples, bool stereo, int done = 0) {
    if (!stereo) {
        for (int i = done; i < numSamples; i++) {
            const float v = source(0, i);
            for (int k = 0; k < R; k++) dest[i * R + k] = v;
        }
        return;
    }
    for (int f = 0; f < numSamples / 2; f++) {
        const float l = source(0, f);
        const float r = source(1, f);
        for (int k = 0; k < R; k++) {
            dest[(f * R + k) * 2] = l;
            dest[(f * R + k) * 2 + 1] = r;
        }
    }
}

template <typename Source>
void UpSample(float* dest, Source source, int numSamples, int repeat, bool stereo) {
    switch (repeat) {
        case 1: UpSampleBy<1>(dest, source, numSamples, stereo); break;
        case 2: UpSampleBy<2>(dest, source, numSamples, stereo); break;
        case 4: UpSampleBy<4>(dest, source, numSamples, stereo); break;
        default: break;
    }
}

int RepeatForRate(int kHz) {
    switch (kHz) {
        case 11025: return 4;
        case 22050: return 2;
        case 44100: return 1;
        default: return 0;
    }
}

// channelOf[c] is the input channel (0 left or mono, 1 right) feeding output channel c; the
// volume of frame j is start + j * step by repeated addition, so the end volume itself belongs
// to the next block.
template <int W>
void MixRamp(float* mix, const float* samples, int inputWidth, const int (&channelOf)[W],
             const float* lastV, const float* currentV) {
    float v[W];
    float step[W];
    for (int c = 0; c < W; c++) {
        v[c] = lastV[c];
        step[c] = (currentV[c] - lastV[c]) * RAMP_SCALE;
    }
    bool steady = true;
    for (int c = 0; c < W; c++) steady = steady && step[c] == 0.0f;
    if (steady) {
        // Adding a zero step leaves a gain as it is (a -0 turns +0 after the first frame), so
        // a block at a steady volume has no chain of additions to wait on.
        int from[W];
        float gain[W];
        for (int c = 0; c < W; c++) {
            from[c] = channelOf[c];
            mix[c] += v[c] * samples[from[c]];
            gain[c] = v[c] + step[c];
        }
        float* __restrict out = mix;
        const float* __restrict in = samples;
        int j = 1;
#if defined(__SSE2__)
        // A mono sound into two speakers, two frames per vector: the same products and sums.
        if constexpr (W == 2) {
            if (inputWidth == 1 && from[0] == 0 && from[1] == 0) {
                for (; j < 4; j++) {
                    for (int c = 0; c < W; c++) out[j * W + c] += gain[c] * in[j];
                }
                const __m128 g = _mm_setr_ps(gain[0], gain[1], gain[0], gain[1]);
                for (; j + 4 <= FRAMES; j += 4) {
                    const __m128 x = _mm_loadu_ps(in + j);
                    float* o = out + j * W;
                    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(g, _mm_unpacklo_ps(x, x))));
                    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(g, _mm_unpackhi_ps(x, x))));
                }
            }
        }
#endif
        for (; j < FRAMES; j++) {
            for (int c = 0; c < W; c++) out[j * W + c] += gain[c] * in[j * inputWidth + from[c]];
        }
        return;
    }
    for (int j = 0; j < FRAMES; j++) {
        const float* in = samples + j * inputWidth;
        for (int c = 0; c < W; c++) {
            mix[j * W + c] += v[c] * in[channelOf[c]];
        }
        for (int c = 0; c < W; c++) {
            v[c] += step[c];
        }
    }
}

void MixDirect(float* mix, const float* samples, int width) {
    for (int j = 0; j < FRAMES; j++) {
        mix[j * width + 0] += samples[j];
        mix[j * width + 1] += samples[j];
    }
}

}  // namespace

void hxSIMD_Generic::UpSamplePCMTo44kHz(float* dest, const int16_t* pcm, const int numSamples, const int kHz,
                                        const int numChannels) {
    int repeat = RepeatForRate(kHz);
    if (repeat == 0) {
        return;
    }
    // At the output rate every value is converted once, whatever the channel count.
    bool stereo = numChannels != 1 && repeat > 1;
    if (stereo) {
        UpSample(dest, [pcm](int c, int f) { return static_cast<float>(pcm[f * 2 + c]); }, numSamples, repeat, true);
        return;
    }
    const auto value = [pcm](int, int i) { return static_cast<float>(pcm[i]); };
    switch (repeat) {
        case 1: UpSampleBy<1>(dest, value, numSamples, false, UpSampleMonoPCMBlocks<1>(dest, pcm, numSamples)); break;
        case 2: UpSampleBy<2>(dest, value, numSamples, false, UpSampleMonoPCMBlocks<2>(dest, pcm, numSamples)); break;
        default: UpSampleBy<4>(dest, value, numSamples, false, UpSampleMonoPCMBlocks<4>(dest, pcm, numSamples)); break;
    }
}

// The decoder gives floats in [-1, 1], one array per channel.
void hxSIMD_Generic::UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int numSamples,
                                        const int kHz, const int numChannels) {
    int repeat = RepeatForRate(kHz);
    if (repeat == 0) {
        return;
    }
    UpSample(dest, [ogg](int c, int i) { return ogg[c][i] * 32768.0f; }, numSamples, repeat, numChannels != 1);
}

void hxSIMD_Generic::MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int /*numSamples*/,
                                            const float lastV[2], const float currentV[2]) {
    static const int channelOf[2] = {0, 0};
    MixRamp<2>(mixBuffer, samples, 1, channelOf, lastV, currentV);
}

void hxSIMD_Generic::MixSoundTwoSpeakerMonoDirect(float* mixBuffer, const float* samples) {
    MixDirect(mixBuffer, samples, 2);
}

void hxSIMD_Generic::MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int /*numSamples*/,
                                              const float lastV[2], const float currentV[2]) {
    static const int channelOf[2] = {0, 1};
    MixRamp<2>(mixBuffer, samples, 2, channelOf, lastV, currentV);
}

void hxSIMD_Generic::MixSoundSixSpeakerMono(float* mixBuffer, const float* samples, const int /*numSamples*/,
                                            const float lastV[6], const float currentV[6]) {
    static const int channelOf[6] = {0, 0, 0, 0, 0, 0};
    MixRamp<6>(mixBuffer, samples, 1, channelOf, lastV, currentV);
}

// Only left and right receive the sound; channels 2 to 5 are left untouched.
void hxSIMD_Generic::MixSoundSixSpeakerMonoDirect(float* mixBuffer, const float* samples) {
    MixDirect(mixBuffer, samples, 6);
}

// Left feeds left, center, low-frequency effects and back left; right feeds right and back right.
void hxSIMD_Generic::MixSoundSixSpeakerStereo(float* mixBuffer, const float* samples, const int /*numSamples*/,
                                              const float lastV[6], const float currentV[6]) {
    static const int channelOf[6] = {0, 1, 0, 0, 0, 1};
    MixRamp<6>(mixBuffer, samples, 2, channelOf, lastV, currentV);
}

// A value that is not a number has no sample; it becomes silence rather than an undefined
// conversion.
void hxSIMD_Generic::MixedSoundToSamples(int16_t* samples, const float* mixBuffer, const int numSamples) {
    for (int i = 0; i < numSamples; i++) {
        float x = mixBuffer[i];
        if (x <= -32768.0f) {
            samples[i] = -32768;
        } else if (x >= 32767.0f) {
            samples[i] = 32767;
        } else if (x != x) {
            samples[i] = 0;
        } else {
            samples[i] = static_cast<int16_t>(x);
        }
    }
}
