// The portable sound operations: up-sampling of decoded sound to the mixer's 44100 Hz,
// mixing one block into two or six channels, and conversion of the mix to 16-bit samples.
#include "baselib/simd/SimdGeneric.h"

namespace {

constexpr int FRAMES = hxSIMDProcessor::MIXBUFFER_FRAMES;
constexpr float RAMP_SCALE = 1.0f / static_cast<float>(FRAMES);

// Mono: every value `repeat` times. Stereo: whole (left, right) pairs only, each pair written
// `repeat` times; an odd last value has no partner and is dropped rather than read past.
template <typename Source>
void UpSample(float* dest, Source source, int numSamples, int repeat, bool stereo) {
    if (!stereo) {
        for (int i = 0; i < numSamples; i++) {
            float v = source(0, i);
            for (int k = 0; k < repeat; k++) {
                *dest++ = v;
            }
        }
        return;
    }
    for (int f = 0; f < numSamples / 2; f++) {
        float l = source(0, f);
        float r = source(1, f);
        for (int k = 0; k < repeat; k++) {
            *dest++ = l;
            *dest++ = r;
        }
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
    } else {
        UpSample(dest, [pcm](int, int i) { return static_cast<float>(pcm[i]); }, numSamples, repeat, false);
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
